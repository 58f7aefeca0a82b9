// SPDX-License-Identifier: GPL-3.0-or-later
// Forms: modal runs and their results, nesting, closing and its actions, release and ownership,
// lookup by name, resize events.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/answers.h"
#include "platform/ui/controls.h"

using marvitel::testing::respond_modal;

namespace {

// A small dialog: one edit and Ok/Cancel buttons.
class Dialog : public ui::Form {
 public:
  // respond_modal finds a dialog by its name, which is why the nesting test gives two dialogs
  // different names.
  explicit Dialog(ui::Component* owner, const std::string& name = "dialog") : ui::Form(owner) {
    SetName(name);
    SetCaption("a dialog");
    value = ui::make<ui::Edit>(this, this, "value", 10, 10, 80, 21);
    ok = ui::make<ui::Button>(this, this, "ok", 10, 40, 75, 25);
    // The buttons carry results: clicking ok ends a modal run with mrOk and clicking cancel ends
    // it with mrCancel.
    ok->SetModalResult(ui::mrOk);
    cancel = ui::make<ui::Button>(this, this, "cancel", 100, 40, 75, 25);
    cancel->SetModalResult(ui::mrCancel);
    value->OnChange = ui::bind(this, &Dialog::valueChange);
  }
  // Only changes that come from the value edit are counted, so the first test's single SetText
  // gives 1.
  void valueChange(ui::Component* Sender) { changes += Sender == value; }
  int changes = 0;
  ui::Edit* value;
  ui::Button* ok;
  ui::Button* cancel;
};

TEST(Form, ModalRunReturnsThePressedButtonsResultAndKeepsValues) {
  auto* d = new Dialog(&Application);
  bool shown_while_running = false;
  // The callback runs while ShowModal is in its run. It checks that the form is visible and modal
  // at that point and changes the edit through a lookup by name.
  respond_modal("dialog", [&](ui::Form& f) {
    shown_while_running = f.Visible() && f.Modal();
    f.Find<ui::Edit>("value")->SetText("256");
  }, ui::mrOk);
  EXPECT_EQ(d->ShowModal(), ui::mrOk);
  EXPECT_TRUE(shown_while_running);
  // After the run the dialog is hidden but not freed, and its edit keeps the text set during the
  // run.
  EXPECT_FALSE(d->Visible());
  EXPECT_EQ(d->value->Text(), "256");
  EXPECT_EQ(d->changes, 1) << "handler bound to a member function";

  // A button's handler runs after it passed its result, and may keep the dialog open.
  int tries = 0;
  d->ok->OnClick = [&](ui::Component*) {
    // A click handler runs after the button has passed its result. Resetting the form's result to
    // mrNone on the first try keeps the dialog open. tries reaching 2 shows that the handler ran a
    // second time before the run ended with mrOk.
    if (++tries == 1) d->SetModalResult(ui::mrNone);
  };
  respond_modal("dialog", [](ui::Form& f) { static_cast<Dialog&>(f).ok->user_click(); }, ui::mrOk);
  EXPECT_EQ(d->ShowModal(), ui::mrOk);
  EXPECT_EQ(tries, 2);

  // Closing the dialog in its run gives Cancel.
  respond_modal("dialog", [](ui::Form& f) { f.Close(); }, ui::mrNone);
  // Close with no button result ends the run with mrCancel.
  EXPECT_EQ(d->ShowModal(), ui::mrCancel);
  d->Free();
}

TEST(Form, CloseQueryAndCloseActionCanKeepAModalFormOpen) {
  auto* d = new Dialog(&Application);
  int queries = 0;
  // can is false on the first query and true after that, so the ok click is refused and the later
  // cancel click closes the dialog.
  d->OnCloseQuery = [&](ui::Component*, bool& can) { can = ++queries > 1; };
  respond_modal("dialog", [&](ui::Form& f) {
    auto& dlg = static_cast<Dialog&>(f);
    dlg.ok->user_click();
    // A refused close leaves the run going and sets the modal result back to mrNone instead of the
    // ok button's result.
    EXPECT_FALSE(f.modal_done()) << "first close refused";
    EXPECT_EQ(f.ModalResult(), ui::mrNone);
    dlg.cancel->user_click();
  }, ui::mrNone);
  EXPECT_EQ(d->ShowModal(), ui::mrCancel);
  EXPECT_EQ(queries, 2);
  d->Free();
}

TEST(Form, ModalRunsNest) {
  auto* outer = new Dialog(&Application, "outer");
  auto* inner = new Dialog(&Application, "inner");
  int inner_result = -1;
  size_t depth_inside = 0;
  outer->ok->OnClick = [&](ui::Component*) {
    // The inner run happens inside the outer dialog's ok handler. While it is running,
    // Application.modal_forms() holds both dialogs, and it is empty again once the outer run
    // returns.
    inner_result = inner->ShowModal();
    outer->value->SetText(inner->value->Text());
  };
  respond_modal("outer", [](ui::Form& f) { static_cast<Dialog&>(f).ok->user_click(); }, ui::mrNone);
  respond_modal("inner", [&](ui::Form& f) {
    depth_inside = Application.modal_forms().size();
    static_cast<Dialog&>(f).value->SetText("from inner");
  }, ui::mrOk);
  EXPECT_EQ(outer->ShowModal(), ui::mrOk);
  EXPECT_EQ(inner_result, ui::mrOk);
  EXPECT_EQ(depth_inside, 2u);
  EXPECT_EQ(outer->value->Text(), "from inner");
  EXPECT_TRUE(Application.modal_forms().empty());
  outer->Free();
  inner->Free();
}

TEST(Form, CloseActionsOfAModelessForm) {
  struct Case {
    ui::CloseAction action;
    bool visible_after;
    bool freed;
  };
  // caHide hides the form. caNone leaves it visible. caFree also leaves it visible until
  // free_released destroys it. Forms that the action does not free are freed by the test itself.
  for (Case c : {Case{ui::caHide, false, false}, Case{ui::caNone, true, false}, Case{ui::caFree, true, true}}) {
    SCOPED_TRACE(c.action);
    auto* f = new Dialog(&Application);
    bool destroyed = false;
    f->OnClose = [&](ui::Component*, ui::CloseAction& a) {
      EXPECT_EQ(a, ui::caHide) << "hide is the default";
      a = c.action;
    };
    f->OnDestroy = [&](ui::Component*) { destroyed = true; };
    f->Show();
    f->Close();
    EXPECT_EQ(f->Visible(), c.visible_after);
    EXPECT_FALSE(destroyed) << "a release waits for a safe point";
    // Released forms are destroyed here, so only the caFree case sees OnDestroy.
    Application.free_released();
    EXPECT_EQ(destroyed, c.freed);
    if (!c.freed) f->Free();
  }
}

// A form released during its own modal run survives a free_released call made inside that run. It
// is destroyed by the first call after ShowModal returns, so the test never frees it itself.
TEST(Form, ReleasedModalFormIsFreedOnlyAfterItsRun) {
  auto* f = new Dialog(&Application);
  bool destroyed = false;
  f->OnDestroy = [&](ui::Component*) { destroyed = true; };
  f->OnClose = [](ui::Component*, ui::CloseAction& a) { a = ui::caFree; };
  respond_modal("dialog", [&](ui::Form& form) {
    Application.free_released();  // as a backend does between events
    EXPECT_FALSE(destroyed);
    form.SetModalResult(ui::mrOk);
  }, ui::mrNone);
  EXPECT_EQ(f->ShowModal(), ui::mrOk);
  EXPECT_FALSE(destroyed);
  Application.free_released();
  EXPECT_TRUE(destroyed);
}

// Each of the three dialogs is owned by Application, with a main menu, a popup menu on its edit
// and an active control. release_forms destroys all of them along with what they own.
TEST(Form, ApplicationFreesWhatItOwnsWithTheirControlsAndMenus) {
  int destroyed = 0;
  for (int i = 0; i < 3; ++i) {
    auto* f = new Dialog(&Application, "form" + std::to_string(i));
    auto* menu = new ui::MainMenu(f);
    menu->add_rows({{"File1", "File", {}, {{"Open1", "Open", {}}}}});
    f->SetMenu(menu);
    auto* popup = new ui::PopupMenu(f);
    f->value->SetPopupMenu(popup);
    f->SetActiveControl(f->value);
    f->OnDestroy = [&](ui::Component*) { ++destroyed; };
  }
  // A form owned by another form goes with it.
  auto* form0 = Application.Find<ui::Form>("form0");
  int controls_before = form0->ControlCount();
  // child is owned by form0, yet it gets no parent and does not change form0's control count.
  auto* child = new Dialog(form0, "owned_by_form0");
  EXPECT_EQ(child->Parent(), nullptr) << "a form is a window of its own";
  EXPECT_EQ(form0->ControlCount(), controls_before);
  int before = Application.ComponentCount();
  ASSERT_GE(before, 3);
  Application.release_forms();
  // child has no OnDestroy handler, so the count stays at 3 even though it goes away with form0.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(Application.ComponentCount(), 0);
}

TEST(Form, FindsControlsAndMenuItemsByName) {
  auto* f = new Dialog(&Application);
  auto* menu = new ui::MainMenu(f);
  menu->add_rows({{"Operations1", "Operations", {}, {{"Flip1", "flip", {}}}}});
  // FindComponent also reaches menu items created for the form, and Find<T> gives null when the
  // named component is of another kind.
  EXPECT_EQ(f->FindComponent("value"), f->value);
  EXPECT_EQ(f->Find<ui::Button>("ok"), f->ok);
  EXPECT_NE(f->Find<ui::MenuItem>("Flip1"), nullptr);
  EXPECT_EQ(f->FindComponent("no_such_control"), nullptr);
  EXPECT_EQ(f->FindComponent(""), nullptr);
  EXPECT_EQ(f->Find<ui::CheckBox>("value"), nullptr) << "wrong kind gives null";
  f->value->Free();
  EXPECT_EQ(f->FindComponent("value"), nullptr);
  // Freeing the edit drops it from lookup and leaves the two buttons as the form's only controls.
  EXPECT_EQ(f->ControlCount(), 2);
  f->Free();
}

TEST(Form, ResizeAndShowEvents) {
  auto* f = new ui::Form(&Application);
  int resizes = 0, shows = 0, paints = 0;
  f->OnResize = [&](ui::Component*) { ++resizes; };
  f->OnShow = [&](ui::Component*) { ++shows; };
  f->OnPaint = [&](ui::Component*) { ++paints; };
  f->SetClientWidth(360);
  f->SetLeft(50);  // a move is no resize
  f->SetClientHeight(200);
  f->SetBounds(50, 0, f->Width(), f->Height());
  // Only SetClientWidth and SetClientHeight count as resizes. SetLeft moves the form, and
  // SetBounds keeps its size, so neither counts.
  EXPECT_EQ(resizes, 2);
  EXPECT_EQ(f->ClientWidth(), 360);
  EXPECT_EQ(f->ClientHeight(), 200);
  f->Show();
  f->Show();
  // Showing a form that is already visible does not fire OnShow again.
  EXPECT_EQ(shows, 1);
  f->Repaint();
  EXPECT_EQ(paints, 1);
  f->SetWidth(-20);
  // A negative width is clamped to 0, and the client width follows it.
  EXPECT_EQ(f->Width(), 0);
  EXPECT_EQ(f->ClientWidth(), 0);
  f->Free();
}

TEST(Form, ClosingTheMainFormEndsItsRun) {
  auto* f = new ui::Form(&Application);
  f->SetName("main");
  Application.set_main_form(f);
  respond_modal("main", [](ui::Form&) { Application.Terminate(); }, ui::mrNone);
  // Terminate during the main form's run ends it with mrCancel. Freeing the main form afterwards
  // clears Application.MainForm().
  EXPECT_EQ(f->ShowModal(), ui::mrCancel);
  f->Free();
  EXPECT_EQ(Application.MainForm(), nullptr);
}

}  // namespace
