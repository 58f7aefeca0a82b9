// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialogs: their first look, the check-box helpers, and the way commands use them
// (fill, run modally, read back on Ok, do nothing on Cancel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mainwindow/quest_form.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_modal;

namespace {

// A fresh question dialog shows its first two fields, each holding "0" and with an empty label,
// and hides the last two; each command sets captions and texts itself before showing it.
TEST(QuestForm, NewDialogShowsTwoZeroFieldsNoCheckBoxesAndTwoButtons) {
  quest_form = new Tquest_form(&Application);
  EXPECT_EQ(quest_form->Name(), "quest_form");
  EXPECT_EQ(quest_form->Caption(), "quest_form");
  EXPECT_EQ(quest_form->Owner(), &Application);
  ui::MaskEdit* answers[] = {quest_form->answer1, quest_form->answer2, quest_form->answer3, quest_form->answer4};
  ui::Label* questions[] = {quest_form->question1, quest_form->question2, quest_form->question3,
                            quest_form->question4};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i]->Text(), "0");
    EXPECT_EQ(answers[i]->Visible(), i < 2);
    EXPECT_EQ(questions[i]->Visible(), i < 2);
    EXPECT_EQ(questions[i]->Caption(), "") << "a field the command leaves uncaptioned shows no name";
  }
  // The five check boxes sit in one row 65 apart, starting at 40: box 4 is at 40 + 65 * 4 = 300.
  for (int i = 0; i < 5; ++i) {
    ui::CheckBox* c = quest_form->checks[i];
    std::string name = "boxx" + std::to_string(i);
    EXPECT_EQ(c->Name(), name);
    EXPECT_EQ(c->Caption(), name);
    EXPECT_EQ(c->Top(), 208);
    EXPECT_EQ(c->Left(), 40 + 65 * i);
    EXPECT_FALSE(c->Visible());
    // Find by name must return the same object as checks[i], so code that reaches a box either way
    // changes the same control.
    EXPECT_EQ(quest_form->Find<ui::CheckBox>(name), c);
  }
  EXPECT_EQ(quest_form->checks[0], quest_form->CheckBox1);
  EXPECT_EQ(quest_form->checks[4], quest_form->CheckBox5);
  EXPECT_EQ(quest_form->button_cancel->Caption(), "Cancel");
  EXPECT_EQ(quest_form->button_cancel->ModalResult(), ui::mrCancel);
  EXPECT_EQ(quest_form->button_ok->Caption(), "Ok");
  EXPECT_EQ(quest_form->button_ok->ModalResult(), ui::mrOk);
  EXPECT_TRUE(quest_form->button_ok->Visible());
}

// Enter answers Ok and Escape answers Cancel in both question dialogs, typed in a field.
TEST(QuestForm, EnterAnswersOkAndEscapeCancel) {
  // Each case says which dialog to build, which key to type into answer1, and the modal result
  // that key must give.
  struct key_case {
    bool second_dialog;
    unsigned short key;
    int result;
  };
  for (const key_case& c : {key_case{false, ui::VK_RETURN, ui::mrOk}, key_case{false, ui::VK_ESCAPE, ui::mrCancel},
                            key_case{true, ui::VK_RETURN, ui::mrOk}, key_case{true, ui::VK_ESCAPE, ui::mrCancel}}) {
    SCOPED_TRACE(std::to_string(c.key) + (c.second_dialog ? " quest_f2" : " quest_form"));
    // Both branches are cast to ui::Form* so the conditional has one type; the test then uses only
    // what the two dialogs share.
    ui::Form* dialog = c.second_dialog ? static_cast<ui::Form*>(new Tquest_f2(&Application))
                                       : static_cast<ui::Form*>(new Tquest_form(&Application));
    // The handler is registered before ShowModal and answers with mrNone, so the key alone must
    // close the dialog with its result.
    respond_modal(dialog->Name(), [&c](ui::Form& f) {
      auto* field = f.Find<ui::MaskEdit>("answer1");
      field->user_set_text("7");
      field->user_key_down(c.key, {});
    }, ui::mrNone);
    EXPECT_EQ(dialog->ShowModal(), c.result);
    // The typed "7" is still there after the dialog closes, whichever key closed it.
    EXPECT_EQ(dialog->Find<ui::MaskEdit>("answer1")->Text(), "7");
    dialog->Release();
  }
}

// Shown boxes keep their places when their captions fit; a longer caption widens its box and moves
// the later boxes right, so no caption is cut by its neighbour or by the dialog's edge.
TEST(QuestForm, ShownCheckBoxesFitTheirCaptions) {
  auto* q = new Tquest_form(&Application);
  // A caption as short as "x" keeps box 0 at its first place, 40.
  q->show_check(0, "x");
  EXPECT_EQ(q->checks[0]->Left(), 40);
  const char* captions[] = {"16 bits", "swap bits", "ascii", "real", "take rect to the center"};
  for (int i = 0; i < 5; ++i) q->show_check(i, captions[i]);
  // A scratch bitmap's canvas, given the boxes' font name and size, measures each caption as the
  // dialog would draw it.
  gfx::Bitmap scratch;
  gfx::Canvas& canvas = scratch.Canvas();
  canvas.Font.Name = q->checks[0]->Font().Name;
  canvas.Font.Size = q->checks[0]->Font().Size;
  EXPECT_EQ(q->checks[0]->Left(), 40);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(captions[i]);
    const ui::CheckBox* box = q->checks[i];
    EXPECT_EQ(box->Top(), 208);
    // Each box is at least 20 wider than its caption's text.
    EXPECT_GE(box->Width(), canvas.TextWidth(captions[i]) + 20);
    if (i > 0) {
      // Each box starts at or after the right edge of the box before it, so no two boxes overlap.
      EXPECT_GE(box->Left(), q->checks[i - 1]->Left() + q->checks[i - 1]->Width());
    }
  }
  EXPECT_LE(q->checks[4]->Left() + q->checks[4]->Width(), q->ClientWidth());
  q->Free();
}

TEST(QuestForm, ShowCheckClampsTheIndex) {
  struct Case {
    int index;
    int shown;
  };
  // Out-of-range indices land on the nearest box: 7 shows box 4, -3 shows box 0; indices 0 to 4
  // show their own box.
  for (Case c : {Case{7, 4}, Case{-3, 0}, Case{2, 2}, Case{4, 4}}) {
    SCOPED_TRACE(c.index);
    auto* q = new Tquest_form(&Application);
    q->show_check(c.index, "x");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(q->checks[i]->Visible(), i == c.shown);
    EXPECT_EQ(q->checks[c.shown]->Caption(), "x");
    q->Free();
  }
}

TEST(QuestForm, SetChecksThenGetChecksGivesTheSameStates) {
  // Built without an owner, on the stack, to test only the state helpers.
  Tquest_form q(nullptr);
  const int states[5] = {0, 1, 2, 1, 0};
  q.set_checks(states);
  int back[5] = {-1, -1, -1, -1, -1};
  q.get_checks(back);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], states[i]) << i;

  // Only the low byte counts; a low byte that is no state counts as checked.
  const int wide[5] = {0x100, 0x201, 0x302, 3, 255};
  // 0x302 keeps its low byte 2; 3 and 255 are no state and come back as 1, as the expected row
  // shows.
  q.set_checks(wide);
  q.get_checks(back);
  const int expected[5] = {0, 1, 2, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], expected[i]) << i;
  // Null arrays are passed to both helpers, which the test expects to return without reading or
  // writing them.
  q.set_checks(nullptr);
  q.get_checks(nullptr);
}

// A command as the system writes them: asks a size and two options, acts only on Ok.
struct Settings {
  // The defaults are what the dialog shows first; they change only on Ok.
  int size = 128;
  double defocus = 0;
  int checks[5] = {0, 0, 0, 0, 0};
};

bool ask_settings(Settings& s) {
  quest_form = new Tquest_form(&Application);
  quest_form->question1->SetCaption("size");
  quest_form->answer1->SetText(std::to_string(s.size));
  quest_form->question2->SetCaption("defocus (A)");
  quest_form->show_check(0, "log");
  quest_form->show_check(2, "normalize");
  // Box states are set after show_check, once the boxes to be shown are chosen.
  quest_form->set_checks(s.checks);
  // On any result other than mrOk the function returns before reading a field, so s stays as it
  // was.
  if (quest_form->ShowModal() != ui::mrOk) return false;
  quest_form->get_checks(s.checks);
  // answer2 is left at its initial "0" unless the user types, so defocus stays 0 without an edit.
  s.size = std::atoi(quest_form->answer1->Text().c_str());
  s.defocus = std::atof(quest_form->answer2->Text().c_str());
  return true;
}

TEST(QuestForm, CommandRoundTripReadsTheAnswersOnOkOnly) {
  Settings s;
  // The handler first checks that ask_settings filled the dialog: answer1 shows s.size, 128, and
  // box 2 is shown.
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "128");
    EXPECT_TRUE(q.checks[2]->Visible());
    q.answer1->user_set_text("256");
    q.answer2->user_set_text("-35.5");
    // A click turns box 2 from 0 to 1; box 0 stays at 0.
    q.checks[2]->user_click();
  }, ui::mrOk);
  ASSERT_TRUE(ask_settings(s));
  EXPECT_EQ(s.size, 256);
  EXPECT_DOUBLE_EQ(s.defocus, -35.5);
  EXPECT_EQ(s.checks[2], 1);
  EXPECT_EQ(s.checks[0], 0);

  // Cancel leaves everything as it was, whatever was typed.
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("999");
    q.checks[0]->user_click();
  }, ui::mrCancel);
  EXPECT_FALSE(ask_settings(s));
  EXPECT_EQ(s.size, 256);
  EXPECT_EQ(s.checks[0], 0);
  // The global quest_form still points at the last dialog, so its typed text can be read after
  // Cancel.
  EXPECT_EQ(quest_form->answer1->Text(), "999") << "the dialog keeps its values for the caller";
}

TEST(QuestF2, RadioGroupChoiceComesBackOnOk) {
  quest_f2 = new Tquest_f2(&Application);
  EXPECT_EQ(quest_f2->Name(), "quest_f2");
  EXPECT_EQ(quest_f2->Caption(), "quest_f2");
  EXPECT_EQ(quest_f2->answer1->Text(), "0");
  EXPECT_EQ(quest_f2->answer2->Text(), "0");
  EXPECT_TRUE(quest_f2->sel1->Visible());
  // Only the first radio group is shown at first; sel2 keeps its own name as caption.
  EXPECT_FALSE(quest_f2->sel2->Visible());
  EXPECT_EQ(quest_f2->sel2->Caption(), "sel2");
  EXPECT_EQ(quest_f2->sel1->Caption(), "");
  EXPECT_EQ(quest_f2->question1->Caption(), "");
  EXPECT_FALSE(quest_f2->ch1->Visible());
  EXPECT_FALSE(quest_f2->ch2->Visible());

  // The items are set and index 0 is selected before the dialog opens, as a command would do.
  quest_f2->sel1->Items().SetText("gaussian\nlorentzian\nvoigt\n");
  quest_f2->sel1->SetItemIndex(0);
  respond_modal("quest_f2", [](ui::Form& f) {
    // The handler receives a plain ui::Form, so it is cast to Tquest_f2 to reach sel1.
    static_cast<Tquest_f2&>(f).sel1->user_select(2);
    f.Find<ui::MaskEdit>("answer1")->user_set_text("12");
  }, ui::mrOk);
  ASSERT_EQ(quest_f2->ShowModal(), ui::mrOk);
  // Picking item 2 in the handler stays in sel1 after the dialog closes with Ok.
  EXPECT_EQ(quest_f2->sel1->ItemIndex(), 2);
  EXPECT_EQ(std::atoi(quest_f2->answer1->Text().c_str()), 12);
}

}  // namespace
