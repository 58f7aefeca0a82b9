// SPDX-License-Identifier: GPL-3.0-or-later
// Change events of controls: fired once per real change from code, re-entrant handlers,
// clamping, and input refused by disabled or hidden containers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/controls.h"

namespace {

// A fresh form per test, freed at the end.
class ControlsTest : public testing::Test {
 protected:
  // Shown, as user input reaches only controls on a visible form.
  void SetUp() override {
    form = new ui::Form(&Application);
    form->Show();
  }
  void TearDown() override { form->Free(); }
  ui::Form* form = nullptr;
};

struct ChangeCase {
  const char* what;
  // Builds the control on the form, hooks its change event to the counter, returns a setter
  // that takes a value index (0 and 1 are two different non-default values).
  std::function<std::function<void(int)>(ui::Form*, int&)> build;
};

TEST_F(ControlsTest, ValueSetFromCodeFiresChangeEventOncePerRealChange) {
  const ChangeCase cases[] = {
      {"Edit.Text -> OnChange", [](ui::Form* f, int& n) {
         auto* e = new ui::Edit(f);
         e->OnChange = [&n](ui::Component*) { ++n; };
         return [e](int v) { e->SetText(v ? "b" : "a"); };
       }},
      {"CheckBox.Checked -> OnClick", [](ui::Form* f, int& n) {
         auto* c = new ui::CheckBox(f);
         c->OnClick = [&n](ui::Component*) { ++n; };
         return [c](int v) { c->SetChecked(v == 0); };
       }},
      {"CheckBox.State -> OnClick", [](ui::Form* f, int& n) {
         auto* c = new ui::CheckBox(f);
         c->OnClick = [&n](ui::Component*) { ++n; };
         return [c](int v) { c->SetState(v ? ui::cbGrayed : ui::cbChecked); };
       }},
      {"RadioGroup.ItemIndex -> OnClick", [](ui::Form* f, int& n) {
         auto* g = new ui::RadioGroup(f);
         g->Items().SetText("a\nb\nc\n");
         g->OnClick = [&n](ui::Component*) { ++n; };
         return [g](int v) { g->SetItemIndex(v + 1); };
       }},
      {"SpinEdit.Value -> OnChange", [](ui::Form* f, int& n) {
         auto* s = new ui::SpinEdit(f);
         s->OnChange = [&n](ui::Component*) { ++n; };
         return [s](int v) { s->SetValue(v ? -5 : 7); };
       }},
      {"TrackBar.Position -> OnChange", [](ui::Form* f, int& n) {
         auto* t = new ui::TrackBar(f);
         t->OnChange = [&n](ui::Component*) { ++n; };
         return [t](int v) { t->SetPosition(v ? 3 : 9); };
       }},
      {"ScrollBar.Position -> OnChange", [](ui::Form* f, int& n) {
         auto* s = new ui::ScrollBar(f);
         s->OnChange = [&n](ui::Component*) { ++n; };
         return [s](int v) { s->SetPosition(v ? 40 : 60); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int count = 0;
    auto set = c.build(form, count);
    set(0);
    EXPECT_EQ(count, 1);
    set(0);
    EXPECT_EQ(count, 1) << "same value again must not fire";
    set(1);
    EXPECT_EQ(count, 2);
  }
}

TEST_F(ControlsTest, ComboBoxIndexAndTextFromCodeFireNothing) {
  auto* c = new ui::ComboBox(form);
  c->Items().SetText("one\ntwo\n");
  int events = 0;
  c->OnChange = c->OnClick = c->OnSelect = [&](ui::Component*) { ++events; };
  c->SetItemIndex(1);
  EXPECT_EQ(c->Text(), "two");
  c->SetText("free text");
  EXPECT_EQ(c->ItemIndex(), -1);
  c->SetText("one");
  EXPECT_EQ(c->ItemIndex(), 0);
  EXPECT_EQ(events, 0);

  // The user picking an item fires OnClick then OnSelect.
  std::string order;
  c->OnClick = [&](ui::Component*) { order += "click "; };
  c->OnSelect = [&](ui::Component*) { order += "select"; };
  EXPECT_TRUE(c->user_select(1));
  EXPECT_EQ(order, "click select");

  // A drop-down list takes only its items as text.
  c->SetStyle(ui::csDropDownList);
  c->SetText("not an item");
  EXPECT_EQ(c->Text(), "");
  EXPECT_EQ(c->ItemIndex(), -1);
  EXPECT_FALSE(c->user_set_text("typed"));
}

TEST_F(ControlsTest, ReentrantHandlersSettleWhenTheValueStopsChanging) {
  auto* e = new ui::Edit(form);
  int edits = 0;
  // Keeps the text to at most three characters by setting it again from its own handler.
  e->OnChange = [&](ui::Component*) {
    ++edits;
    if (e->Text().size() > 3) e->SetText(e->Text().substr(0, 3));
  };
  e->SetText("abcdef");
  EXPECT_EQ(e->Text(), "abc");
  EXPECT_EQ(edits, 2);

  // A handler that keeps pushing the position stops at the range's end.
  auto* t = new ui::TrackBar(form);
  t->SetRange(0, 20);
  int moves = 0;
  t->OnChange = [&](ui::Component*) {
    ++moves;
    t->SetPosition(t->Position() + 5);
  };
  t->SetPosition(1);
  EXPECT_EQ(t->Position(), 20);
  EXPECT_EQ(moves, 5);  // 1, 6, 11, 16, 20
}

TEST_F(ControlsTest, ValuesAreClampedToTheirRanges) {
  auto* s = new ui::SpinEdit(form);
  s->SetValue(-123456);
  EXPECT_EQ(s->Value(), -123456) << "0/0 limits mean no limit";
  s->SetMinValue(1);
  s->SetMaxValue(10);
  EXPECT_EQ(s->Value(), 1);
  s->SetValue(99);
  EXPECT_EQ(s->Value(), 10);
  EXPECT_EQ(s->Text(), "10");
  s->SetText("abc");
  EXPECT_EQ(s->Value(), 1) << "a text without a number gives the minimum";
  s->SetText("  7 apples");
  EXPECT_EQ(s->Value(), 7);
  // Typed by the user, the text stays as typed for its reader; "2.7" is no whole count, so the
  // value stays what it was.
  EXPECT_TRUE(s->user_set_text("2.7"));
  EXPECT_EQ(s->Text(), "2.7");
  EXPECT_EQ(s->Value(), 7);

  auto* g = new ui::RadioGroup(form);
  g->Items().SetText("a\nb\n");
  g->SetItemIndex(5);
  EXPECT_EQ(g->ItemIndex(), 1);
  g->SetItemIndex(-7);
  EXPECT_EQ(g->ItemIndex(), -1);
  g->SetItemIndex(1);
  g->Items().Delete(1);
  EXPECT_EQ(g->ItemIndex(), 0);
  g->Items().Clear();
  EXPECT_EQ(g->ItemIndex(), -1);

  // Shrinking a range pulls the position in and reports the move.
  auto* sb = new ui::ScrollBar(form);
  int changes = 0;
  sb->OnChange = [&](ui::Component*) { ++changes; };
  sb->SetPosition(80);
  sb->SetMax(50);
  EXPECT_EQ(sb->Position(), 50);
  EXPECT_EQ(changes, 2);
}

TEST_F(ControlsTest, ScrollBarUserScrollPassesThroughOnScroll) {
  auto* sb = new ui::ScrollBar(form);
  sb->SetSmallChange(2);
  sb->SetLargeChange(10);
  std::vector<int> seen;
  sb->OnScroll = [&](ui::Component*, ui::ScrollCode, int& pos) {
    seen.push_back(pos);
    if (pos > 30) pos = 30;  // the handler may veto part of the move
  };
  sb->user_scroll(ui::scLineDown);
  sb->user_scroll(ui::scPageDown);
  sb->user_scroll(ui::scTrack, 95);
  sb->user_scroll(ui::scLineUp);
  EXPECT_EQ(seen, (std::vector<int>{2, 12, 95, 28}));
  EXPECT_EQ(sb->Position(), 28);
}

TEST_F(ControlsTest, DisabledOrHiddenContainerRefusesInputToItsChildren) {
  for (bool use_panel : {false, true}) {
    SCOPED_TRACE(use_panel ? "Panel" : "GroupBox");
    ui::WinControl* group = use_panel ? static_cast<ui::WinControl*>(new ui::Panel(form))
                                      : static_cast<ui::WinControl*>(new ui::GroupBox(form));
    auto* inner = new ui::Panel(form);
    inner->SetParent(group);
    auto* button = new ui::Button(form);
    button->SetParent(inner);
    int clicks = 0;
    button->OnClick = [&](ui::Component*) { ++clicks; };

    group->SetEnabled(false);
    EXPECT_TRUE(button->Enabled()) << "own flag untouched";
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_FALSE(button->user_click());
    group->SetEnabled(true);
    EXPECT_TRUE(button->user_click());
    group->Hide();
    EXPECT_FALSE(button->user_click());
    group->Show();
    button->Click();  // from code a click always runs
    EXPECT_EQ(clicks, 2);
  }
}

TEST_F(ControlsTest, UserTogglesFollowPlatformRules) {
  auto* c = new ui::CheckBox(form);
  c->SetAllowGrayed(true);
  std::vector<int> states;
  c->OnClick = [&](ui::Component*) { states.push_back(c->State()); };
  for (int i = 0; i < 3; ++i) c->user_click();
  EXPECT_EQ(states, (std::vector<int>{ui::cbChecked, ui::cbGrayed, ui::cbUnchecked}));
  c->SetState(7);
  EXPECT_EQ(c->State(), ui::cbUnchecked) << "no such state";

  // Radio buttons exclude each other only on the same parent.
  auto* p = new ui::Panel(form);
  auto* r1 = new ui::RadioButton(form);
  auto* r2 = new ui::RadioButton(form);
  auto* other = new ui::RadioButton(form);
  r1->SetParent(p);
  r2->SetParent(p);
  other->SetChecked(true);
  r1->SetChecked(true);
  r2->user_click();
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r2->Checked());
  EXPECT_TRUE(other->Checked());

  // Grouped check tool buttons: one down at a time, and it stays down unless all may be up.
  auto* bar = new ui::ToolBar(form);
  ui::ToolButton* b[3];
  for (auto*& t : b) {
    t = new ui::ToolButton(form);
    t->SetParent(bar);
    t->SetStyle(ui::tbsCheck);
    t->SetGrouped(true);
  }
  b[0]->user_click();
  b[2]->user_click();
  EXPECT_FALSE(b[0]->Down());
  EXPECT_TRUE(b[2]->Down());
  b[2]->user_click();
  EXPECT_TRUE(b[2]->Down());
  EXPECT_EQ(bar->ButtonCount(), 3);
  EXPECT_EQ(bar->Buttons(3), nullptr);
}

TEST_F(ControlsTest, UpDownChangingMayRefuseTheStep) {
  auto* u = new ui::UpDown(form);
  u->SetMin(0);
  u->SetMax(3);
  bool allow = true;
  std::vector<ui::UDBtnType> clicks;
  u->OnChanging = [&](ui::Component*, bool& a) { a = allow; };
  u->OnClick = [&](ui::Component*, ui::UDBtnType b) { clicks.push_back(b); };
  for (int i = 0; i < 5; ++i) u->user_click_button(ui::btNext);
  EXPECT_EQ(u->Position(), 3);
  allow = false;
  u->user_click_button(ui::btPrev);
  EXPECT_EQ(u->Position(), 3);
  EXPECT_EQ(clicks.size(), 6u);
  u->SetWrap(true);
  allow = true;
  u->user_click_button(ui::btNext);
  EXPECT_EQ(u->Position(), 0);
}

TEST_F(ControlsTest, ListBoxSelection) {
  auto* l = new ui::ListBox(form);
  l->Items().SetText("a\nb\nc\nd\n");
  int clicks = 0;
  l->OnClick = [&](ui::Component*) { ++clicks; };
  l->SetItemIndex(2);
  EXPECT_TRUE(l->Selected(2));
  EXPECT_EQ(clicks, 0);
  l->SetMultiSelect(true);
  l->user_select(0, ui::ssCtrl);
  l->user_select(3, ui::ssCtrl);
  EXPECT_EQ(l->SelCount(), 3);
  EXPECT_EQ(clicks, 2);
  l->user_select(1);
  EXPECT_EQ(l->SelCount(), 1);
  EXPECT_FALSE(l->Selected(99));
  l->SetSelected(99, true);  // ignored
  l->Items().Clear();
  EXPECT_EQ(l->SelCount(), 0);
  EXPECT_EQ(l->ItemIndex(), -1);
}

TEST_F(ControlsTest, OnlyTheActivePageTakesInput) {
  auto* pages = new ui::PageControl(form);
  ui::TabSheet* p0 = pages->AddPage(form, "page0", "simulations");
  ui::TabSheet* p1 = pages->AddPage(form, "page1", "filters");
  auto* b = new ui::Button(form);
  b->SetParent(p1);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_FALSE(b->user_click());
  int changes = 0;
  pages->OnChange = [&](ui::Component*) { ++changes; };
  pages->SetActivePage(p1);
  EXPECT_EQ(changes, 0) << "no event from code";
  EXPECT_TRUE(b->user_click());
  pages->OnChanging = [](ui::Component*, bool& allow) { allow = false; };
  pages->user_select_page(0);
  EXPECT_EQ(pages->ActivePage(), p1);
  p1->Free();
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->ActivePage(), p0);
  EXPECT_TRUE(p0->Visible());
}

TEST_F(ControlsTest, KeysGoToTheFormFirstWhenItPreviewsThem) {
  auto* e = new ui::Edit(form);
  std::string log;
  form->OnKeyDown = [&](ui::Component*, unsigned short& key, ui::ShiftState shift) {
    log += "form ";
    if (key == ui::VK_ESCAPE && shift.Contains(ui::ssCtrl)) key = 0;
  };
  e->OnKeyDown = [&](ui::Component*, unsigned short&, ui::ShiftState) { log += "edit "; };
  e->user_key_down(ui::VK_ESCAPE, ui::ssCtrl);
  EXPECT_EQ(log, "edit ");
  form->SetKeyPreview(true);
  e->user_key_down(ui::VK_LEFT, {});
  e->user_key_down(ui::VK_ESCAPE, ui::ssCtrl | ui::ssShift);
  EXPECT_EQ(log, "edit form edit form ");
}

// Enter presses the form's default button and Escape its cancel button, from any control that
// leaves the key alone; a focused button takes Enter itself; memos and grids keep Enter; a
// handler that swallows the key, a modifier, or a disabled button presses nothing.
TEST_F(ControlsTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  auto* edit = new ui::Edit(form);
  auto* memo = new ui::Memo(form);
  auto* grid = new ui::StringGrid(form);
  auto* panel = new ui::Panel(form);
  auto* ok = new ui::Button(form);
  auto* cancel = new ui::Button(form);
  auto* other = new ui::Button(form);
  for (ui::Control* c : std::initializer_list<ui::Control*>{edit, memo, grid, panel, other}) c->SetParent(form);
  ok->SetParent(panel);  // found inside containers too
  cancel->SetParent(form);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  std::string pressed;
  ok->OnClick = [&](ui::Component*) { pressed += "ok "; };
  cancel->OnClick = [&](ui::Component*) { pressed += "cancel "; };
  other->OnClick = [&](ui::Component*) { pressed += "other "; };
  struct key_case {
    ui::Control* on;
    unsigned short key;
    ui::ShiftState shift;
    const char* pressed;
  };
  const key_case cases[] = {
      {edit, ui::VK_RETURN, {}, "ok "},       {edit, ui::VK_ESCAPE, {}, "cancel "},
      {form, ui::VK_RETURN, {}, "ok "},       {other, ui::VK_RETURN, {}, "other "},
      {other, ui::VK_ESCAPE, {}, "cancel "},  {memo, ui::VK_RETURN, {}, ""},
      {memo, ui::VK_ESCAPE, {}, "cancel "},   {grid, ui::VK_RETURN, {}, ""},
      {edit, ui::VK_RETURN, ui::ssShift, ""}, {edit, ui::VK_TAB, {}, ""},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " on " + std::to_string(&c - cases));
    pressed.clear();
    c.on->user_key_down(c.key, c.shift);
    EXPECT_EQ(pressed, c.pressed);
  }
  pressed.clear();
  edit->OnKeyDown = [](ui::Component*, unsigned short& key, ui::ShiftState) { key = 0; };
  edit->user_key_down(ui::VK_RETURN, {});
  EXPECT_EQ(pressed, "");
  edit->OnKeyDown = nullptr;
  ok->SetEnabled(false);
  edit->user_key_down(ui::VK_RETURN, {});
  EXPECT_EQ(pressed, "");
}

TEST_F(ControlsTest, EditUserInputHonoursReadOnlyAndMaxLength) {
  auto* e = new ui::MaskEdit(form);
  e->SetMaxLength(4);
  e->SetText("longer than four");
  EXPECT_EQ(e->Text(), "longer than four") << "code is not cut";
  EXPECT_TRUE(e->user_set_text("123456"));
  EXPECT_EQ(e->Text(), "1234");
  e->SetReadOnly(true);
  EXPECT_FALSE(e->user_set_text("x"));
  EXPECT_EQ(e->Text(), "1234");
}

TEST_F(ControlsTest, MouseInputCarriesButtonShiftAndPosition) {
  auto* img = new ui::Image(form);
  auto* menu = new ui::PopupMenu(form);
  img->SetPopupMenu(menu);
  std::string log;
  img->OnMouseDown = [&](ui::Component*, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    log += "down " + std::to_string(b) + " " + std::to_string(s.bits) + " " + std::to_string(x) + "," +
           std::to_string(y) + "; ";
  };
  img->OnDblClick = [&](ui::Component*) {
    log += "dbl at " + std::to_string(img->last_mouse_x()) + "," + std::to_string(img->last_mouse_y());
  };
  int popups = 0;
  menu->OnPopup = [&](ui::Component*) { ++popups; };
  img->user_mouse_down(ui::mbMiddle, ui::ssShift | ui::ssCtrl, 10, 20);
  img->user_mouse_up(ui::mbRight, {}, 11, 21);
  img->user_dbl_click();
  EXPECT_EQ(log, "down 2 5 10,20; dbl at 11,21");
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent(), img);
  img->Free();
  EXPECT_EQ(menu->PopupComponent(), nullptr) << "no dangling pointer to a freed control";
  auto* label = new ui::Label(form);
  label->SetPopupMenu(menu);
  menu->Free();
  EXPECT_EQ(label->PopupMenu(), nullptr);
}

TEST_F(ControlsTest, StatusBarPanelsOutOfRangeAreHarmless) {
  auto* s = new ui::StatusBar(form);
  s->AddPanel(100, "x");
  s->SetPanelText(0, "pixel 3,4");
  s->SetPanelText(5, "ignored");
  EXPECT_EQ(s->PanelText(0), "pixel 3,4");
  EXPECT_EQ(s->PanelText(5), "");
  EXPECT_EQ(s->PanelCount(), 1);
}

TEST_F(ControlsTest, EmptyImageGetsABitmapOfItsSizeToDrawOn) {
  auto* img = ui::make<ui::Image>(form, form, "immago1", 0, 0, 36, 24);
  EXPECT_EQ(img->Picture(), nullptr);
  gfx::Canvas* canvas = img->Canvas();
  ASSERT_NE(img->Picture(), nullptr);
  EXPECT_EQ(img->Picture()->Width(), 36);
  EXPECT_EQ(img->Picture()->Height(), 24);
  canvas->Pixels(3, 4) = 255;
  EXPECT_EQ(img->Picture()->GetPixel(3, 4), 255);
  auto shared = std::make_shared<gfx::Bitmap>(5, 5);
  img->SetPicture(shared);
  EXPECT_EQ(img->Canvas(), &shared->Canvas());
}

}  // namespace

// A whole-number box takes only a whole number within its range as typed; any other text leaves the
// value as it was and is held as refused, and a button that would use the window's values says why
// and does nothing until the text is mended (Cancel still closes).
TEST_F(ControlsTest, TypedTextThatIsNoWholeNumberLeavesTheValueAndStopsOk) {
  auto* s = new ui::SpinEdit(form);
  s->SetMinValue(1);
  s->SetMaxValue(103);
  s->SetValue(14);
  int applied = 0;
  auto* apply = new ui::Button(form);
  apply->OnClick = [&applied](ui::Component*) { ++applied; };
  auto* cancel = new ui::Button(form);
  cancel->SetModalResult(ui::mrCancel);
  for (const char* text : {"2.7", "abc", "", "1e40", "nan", "5abc", "0x10", "104", "0", "-1"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(s->user_set_text(text));
    EXPECT_EQ(s->Value(), 14);
    EXPECT_EQ(s->Text(), text);
    // The refusal quotes what was typed (an empty field is said to be empty).
    const std::string quoted = *text ? "\"" + std::string(text) + "\"" : "";
    EXPECT_NE(s->refused_text(), "");
    EXPECT_NE(s->refused_text().find(quoted), std::string::npos) << s->refused_text();
    marvitel::testing::respond_message(ui::mrOk, quoted);
    EXPECT_TRUE(apply->user_click());
    EXPECT_EQ(applied, 0);
  }
  EXPECT_TRUE(cancel->user_click());
  EXPECT_EQ(form->ModalResult(), ui::mrCancel);
  form->SetModalResult(ui::mrNone);
  for (const auto& [text, value] : std::vector<std::pair<const char*, int>>{{"103", 103}, {" 2 ", 2}, {"+5", 5}}) {
    EXPECT_TRUE(s->user_set_text(text));
    EXPECT_EQ(s->Value(), value) << text;
    EXPECT_EQ(s->refused_text(), "") << text;
  }
  EXPECT_TRUE(apply->user_click());
  EXPECT_EQ(applied, 1);
  // A value set from code (an arrow, the window itself) ends the refusal as well.
  s->user_set_text("2.7");
  s->SetValue(9);
  EXPECT_EQ(s->refused_text(), "");
}
