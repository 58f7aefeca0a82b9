// SPDX-License-Identifier: GPL-3.0-or-later
// Tool windows at their designed size: no caption runs under a neighbour, every caption fits its
// control (measured with the fonts the windows draw with), and no control is cut by the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/gfx/font_engine.h"
#include "platform/ui/controls.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "strain/windows/hw_window.h"
#include "tests/support/form_fixture.h"

namespace {

int text_width(const ui::Control& c, const std::string& text) {
  gfx::TFont font;
  font.Name = c.Font().Name;
  font.Size = c.Font().Size;
  int width = 0;
  for (char32_t code : gfx::fonts::decode(text))
    if (code >= 0x20) width += gfx::fonts::glyph(font, code).advance;
  return width;
}

// The width a control's caption needs: a label's text, a check box's tick and text.
int caption_width(const ui::Control& c) {
  if (auto* l = dynamic_cast<const ui::Label*>(&c)) return text_width(c, l->Caption());
  if (auto* k = dynamic_cast<const ui::CheckBox*>(&c)) return 18 + text_width(c, k->Caption());
  return 0;
}

// Captioned controls (labels, check boxes) that overlap a shown sibling, or whose caption is
// wider than the control.
std::vector<std::string> caption_faults(ui::WinControl& parent) {
  std::vector<std::string> faults;
  std::vector<ui::Control*> shown;
  for (int i = 0; i < parent.ControlCount(); i++)
    if (parent.Controls(i)->Visible()) shown.push_back(parent.Controls(i));
  for (ui::Control* c : shown) {
    const bool captioned = dynamic_cast<ui::Label*>(c) || dynamic_cast<ui::CheckBox*>(c);
    if (!captioned) continue;
    if (caption_width(*c) > c->Width()) faults.push_back(c->Name() + " is cut by its own width");
    for (ui::Control* o : shown) {
      if (o == c) continue;
      if (c->Left() < o->Left() + o->Width() && o->Left() < c->Left() + c->Width() &&
          c->Top() < o->Top() + o->Height() && o->Top() < c->Top() + c->Height())
        faults.push_back(c->Name() + " overlaps " + o->Name());
    }
  }
  for (ui::Control* c : shown)
    if (auto* w = dynamic_cast<ui::WinControl*>(c))
      for (const std::string& f : caption_faults(*w)) faults.push_back(f);
  return faults;
}

// Controls of a window that reach beyond its client area (and are cut by its edge).
std::vector<std::string> outside_client(ui::Form& window) {
  std::vector<std::string> faults;
  for (int i = 0; i < window.ControlCount(); i++) {
    ui::Control* c = window.Controls(i);
    if (c->Visible() && (c->Left() + c->Width() > window.ClientWidth() || c->Top() + c->Height() > window.ClientHeight()))
      faults.push_back(c->Name() + " reaches beyond the window");
  }
  return faults;
}

class WindowLayout : public testforms::FormTest {};

TEST_F(WindowLayout, CaptionsStandApartAndFit) {
  auto* editor = new Tsampleedit1(&::Application);
  form->HWdriver1Click(nullptr);
  form->DiffractionClick(nullptr);
  ASSERT_NE(HWwin, nullptr);
  ASSERT_NE(Diff, nullptr);
  for (ui::Form* window : {static_cast<ui::Form*>(editor), static_cast<ui::Form*>(HWwin), static_cast<ui::Form*>(Diff)}) {
    SCOPED_TRACE(window->Name());
    EXPECT_EQ(caption_faults(*window), std::vector<std::string>{});
    EXPECT_EQ(outside_client(*window), std::vector<std::string>{});
  }
  editor->Free();
}

}  // namespace
