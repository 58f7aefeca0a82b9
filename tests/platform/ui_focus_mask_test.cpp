// SPDX-License-Identifier: GPL-3.0-or-later
// Focus events of controls, the spin edit's arrow clicks and the mask edit's handling of typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

// The test expects only the enter and exit handlers that were set to be called. A second SetFocus
// on the edit that already has focus adds nothing. Moving focus to b fires a's exit before b's
// enter.
TEST(FocusEvents, LeavingAControlFiresItsExitThenTheNewOnesEnter) {
  auto* form = new ui::Form(&::Application);
  auto* a = ui::make<ui::Edit>(form, form, "a", 0, 0, 10, 10);
  auto* b = ui::make<ui::Edit>(form, form, "b", 0, 20, 10, 10);
  std::vector<std::string> events;
  a->OnEnter = [&](ui::Component*) { events.push_back("enter a"); };
  a->OnExit = [&](ui::Component*) { events.push_back("exit a"); };
  b->OnEnter = [&](ui::Component*) { events.push_back("enter b"); };
  a->SetFocus();
  a->SetFocus();  // already active: nothing
  b->SetFocus();
  // b has no OnExit handler, so clearing the active control with nullptr adds no event and the
  // list ends at "enter b".
  form->SetActiveControl(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
  form->Free();
}

TEST(SpinEditArrows, FireChangeThenClick) {
  auto* form = new ui::Form(&::Application);
  auto* s = ui::make<ui::SpinEdit>(form, form, "s", 0, 0, 10, 10);
  form->Show();
  std::vector<std::string> events;
  s->OnChange = [&](ui::Component*) { events.push_back("change " + std::to_string(s->Value())); };
  s->OnClick = [&](ui::Component*) { events.push_back("click " + std::to_string(s->Value())); };
  // The first user step takes the value up to 1 and fires OnChange before OnClick, so both entries
  // show the new value.
  s->user_step(true);
  // The limits are set after that step. With the maximum at 1, the value 1 already sits at the
  // limit, so the next step gives only a click.
  s->SetMaxValue(1);
  s->SetMinValue(0);
  s->user_step(true);  // at the limit: no change, still a click
  s->SetValue(0);      // from code: no click
  EXPECT_EQ(events, (std::vector<std::string>{"change 1", "click 1", "click 1", "change 0"}));
  form->Free();
}

TEST(MaskEdit, TypedTextFollowsTheMask) {
  struct Case {
    const char* mask;
    const char* typed;
    const char* kept;
  } cases[] = {
      {">L<l;0;_", "si", "Si"}, {">L<l;0;_", "AU", "Au"}, {">L<l;0;_", "c", "C"},   {">L<l;0;_", "1fe", "Fe"},
      {">L<l;0;_", "Bax", "Ba"}, {"", "as typed", "as typed"}, {"00:00", "1234", "12:34"}, {"0", "", ""},
  };
  // apply_mask is checked here without any control. In the cases, "1fe" keeps "Fe": the digit is
  // dropped, the first letter is upper-cased and the second lower-cased. "Bax" is cut to two
  // letters, an empty mask keeps the text as typed, and "00:00" turns "1234" into "12:34".
  for (const Case& c : cases) EXPECT_EQ(ui::MaskEdit::apply_mask(c.mask, c.typed), c.kept) << c.mask << " " << c.typed;
  auto* form = new ui::Form(&::Application);
  auto* m = ui::make<ui::MaskEdit>(form, form, "m", 0, 0, 10, 10);
  form->Show();
  m->SetEditMask(">L<l;0;_");
  // Text typed by the user goes through the mask; SetText from code does not.
  m->user_set_text("si");
  EXPECT_EQ(m->Text(), "Si");
  m->SetText("sI");  // from code: kept as is
  EXPECT_EQ(m->Text(), "sI");
  form->Free();
}
