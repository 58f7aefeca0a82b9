// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: message boxes printed and answered, and every way a queued answer can
// fail to fit the dialog that came, reported with the dialog's caption and text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"

namespace mt = marvitel::testing;

namespace {

struct CaptureFailures {
  CaptureFailures() : saved(headless::responder().on_failure) {
    headless::responder().on_failure = [this](const std::string& m) { messages.push_back(m); };
  }
  ~CaptureFailures() { headless::responder().on_failure = saved; }
  bool said(size_t i, const std::string& part) const {
    return i < messages.size() && messages[i].find(part) != std::string::npos;
  }
  std::function<void(const std::string&)> saved;
  std::vector<std::string> messages;
};

TEST(Headless, MessageBoxIsPrintedWithItsCaptionAndAnswered) {
  mt::respond_message(ui::mrYes, "change variable");
  testing::internal::CaptureStdout();
  int r = Application.message_box("About to change the env variable DOZERU.\n change variable?", "guarda", ui::mbYesNo);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, ui::mrYes);
  EXPECT_EQ(out, "[guarda] About to change the env variable DOZERU.\n change variable?\n");
}

TEST(Headless, DialogsWithoutAFittingAnswerFailLoudly) {
  CaptureFailures f;
  testing::internal::CaptureStdout();
  // Nothing queued: the failure names caption and text; the box gives its harmless button.
  EXPECT_EQ(Application.message_box("errore con new", "guarda", ui::mbYesNo), ui::mrNo);
  // Wrong kind queued.
  mt::respond_open_file("x");
  EXPECT_EQ(Application.message_box("file not found", "guarda", ui::mbOkCancel), ui::mrCancel);
  // Right kind, wrong text or a button the box does not have.
  mt::respond_message(ui::mrOk, "something else");
  Application.message_box("file not found", "guarda");
  mt::respond_message(ui::mrYes);
  EXPECT_EQ(Application.message_box("file not found", "guarda", ui::mbOk), ui::mrOk);
  testing::internal::GetCapturedStdout();

  ASSERT_EQ(f.messages.size(), 4u);
  EXPECT_TRUE(f.said(0, "guarda")) << f.messages[0];
  EXPECT_TRUE(f.said(0, "errore con new")) << f.messages[0];
  EXPECT_TRUE(f.said(1, "open dialog")) << f.messages[1];
  EXPECT_TRUE(f.said(2, "something else")) << f.messages[2];
  EXPECT_TRUE(f.said(3, "not a button")) << f.messages[3];
  EXPECT_TRUE(mt::unused_answers().empty());
}

TEST(Headless, ModalFormsWithoutAFittingAnswerAreCancelled) {
  CaptureFailures f;
  auto* form = new ui::Form(&Application);
  form->SetName("quest_form");
  form->SetCaption("quest_form");
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_TRUE(f.said(0, "quest_form")) << f.messages[0];

  mt::respond_modal("optionmask", nullptr, ui::mrOk);
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_TRUE(f.said(1, "optionmask")) << f.messages[1];

  // A typed answer for a form of another class.
  mt::respond_modal<ui::Form>("", [](ui::Form&) {}, ui::mrOk);  // fits any form
  EXPECT_EQ(form->ShowModal(), ui::mrOk);
  mt::respond_modal<ui::PopupMenu>("quest_form", [](ui::PopupMenu&) { ADD_FAILURE() << "wrong class filled"; }, ui::mrOk);
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_TRUE(f.said(2, "not of the class")) << f.messages.back();

  // An answer that leaves the form open (its close is refused) ends the run as Cancel.
  form->OnCloseQuery = [](ui::Component*, bool& can) { can = false; };
  mt::respond_modal("", nullptr, ui::mrOk);
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_TRUE(f.said(3, "still open")) << f.messages.back();
  EXPECT_FALSE(form->Modal());
  form->Free();
}

TEST(Headless, PressClicksTheButtonWithTheResult) {
  auto* form = new ui::Form(&Application);
  auto* panel = new ui::Panel(form);
  auto* apply = new ui::Button(form);
  apply->SetParent(panel);
  apply->SetModalResult(ui::mrYes);
  int clicks = 0;
  apply->OnClick = [&](ui::Component*) { ++clicks; };
  mt::respond_modal("", nullptr, ui::mrYes);
  EXPECT_EQ(form->ShowModal(), ui::mrYes);
  EXPECT_EQ(clicks, 1) << "the button's handler runs, as when a user presses it";
  mt::respond_modal("", nullptr, ui::mrAbort);  // no such button: the result is set directly
  EXPECT_EQ(form->ShowModal(), ui::mrAbort);
  EXPECT_EQ(clicks, 1);
  form->Free();
}

TEST(Headless, LenientModeCancelsUnansweredDialogsWithoutFailing) {
  headless::Responder& r = headless::responder();
  r.strict = false;
  CaptureFailures f;
  testing::internal::CaptureStdout();
  int yes_no = Application.message_box("overwrite?", "guarda", ui::mbYesNoCancel);
  ui::OpenDialog d(nullptr);
  bool opened = d.Execute();
  std::string out = testing::internal::GetCapturedStdout();
  r.strict = true;
  EXPECT_EQ(yes_no, ui::mrCancel);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(f.messages.empty());
  EXPECT_NE(out.find("[guarda] overwrite?"), std::string::npos);
  EXPECT_NE(out.find("cancelled"), std::string::npos);
}

TEST(Headless, UnusedAnswersAreListed) {
  mt::respond_message(ui::mrOk, "done");
  mt::respond_modal("quest_form", nullptr, ui::mrOk);
  std::string unused = mt::unused_answers();
  mt::clear_answers();
  EXPECT_NE(unused.find("message box"), std::string::npos);
  EXPECT_NE(unused.find("quest_form"), std::string::npos);
  EXPECT_TRUE(mt::unused_answers().empty());
}

}  // namespace
