// SPDX-License-Identifier: GPL-3.0-or-later
// Tool windows at their designed size: no caption runs under a neighbour, every caption fits its
// control (measured with the fonts the windows draw with), and no control is cut by the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/windows/analysis_win.h"
#include "analysis/windows/gpa_window.h"
#include "mainwindow/aboutmask.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/loopcntr.h"
#include "mainwindow/optionmask.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/scannings.h"
#include "platform/gfx/font_engine.h"
#include "platform/headless/answers.h"
#include "platform/ui/containers.h"
#include "platform/ui/controls.h"
#include "processing/regualarisation.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "processing/windows/tie_form.h"
#include "profiletools/atomform.h"
#include "profiletools/profchooser.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/tiltform.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"
#include "simulation/windows/waller_form.h"
#include "strain/windows/bwcalc.h"
#include "strain/windows/elastic_control.h"
#include "strain/windows/fe_ms_form.h"
#include "strain/windows/hw_window.h"
#include "strain/windows/spin_form.h"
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
// wider than the control; every page of a page control is looked at, shown or not.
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
  for (int i = 0; i < parent.ControlCount(); i++) {
    ui::Control* c = parent.Controls(i);
    auto* w = dynamic_cast<ui::WinControl*>(c);
    if (w == nullptr) continue;
    auto* page = dynamic_cast<ui::TabSheet*>(c);
    if (c->Visible() || (page != nullptr && page->TabVisible()))
      for (const std::string& f : caption_faults(*w)) faults.push_back(f);
  }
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

std::vector<std::string> layout_faults(ui::Form& window) {
  std::vector<std::string> faults = caption_faults(window);
  for (const std::string& f : outside_client(window)) faults.push_back(f);
  return faults;
}

class WindowLayout : public testforms::FormTest {
 protected:
  // Checks a window now (under the window's name in a failure).
  void check(ui::Form& window) {
    SCOPED_TRACE(window.Name());
    checked.push_back(window.Name());
    EXPECT_EQ(layout_faults(window), std::vector<std::string>{});
  }
  // The next modal window named `name` is checked while it shows, then cancelled.
  void check_modal(const std::string& name) {
    marvitel::testing::respond_modal(name, [this](ui::Form& f) { check(f); }, ui::mrCancel);
  }
  std::vector<std::string> checked;
};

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

// The Windows-menu tool windows, the tool windows of other menus and the main window itself.
TEST_F(WindowLayout, ModelessWindowsFitTheirCaptions) {
  check(*form);
  form->ToolButton14MouseDown(nullptr, ui::mbRight, {}, 0, 0);
  check(*colosc);
  form->image1Click(nullptr);
  check(*im_mask);
  form->S2Click(nullptr);
  check(*spacing_man);
  form->BWcalc1Click(nullptr);
  check(*BWcalc);
  form->FEMS2Click(nullptr);
  check(*FEMS);
  form->elasticityClick(nullptr);
  check(*ela_win);
  form->Spinsim1Click(nullptr);
  check(*spinform);
  form->TIE3Click(nullptr);
  check(*TIEForm);
  form->Prop1Click(nullptr);
  check(*bip);
  form->Dipolegraph1Click(nullptr);
  check(*dipole);
  form->maxanalysis1Click(nullptr);
  check(*analysis_win);
  form->Quarv1Click(nullptr);
  check(*h_form);
  form->profiles1Click(nullptr);
  check(*profchooser);
  profchooser->EDX2Click(nullptr);
  check(*profchooser->atom_picker);
}

// The dialogs, each opened by its command and looked at while it is shown.
TEST_F(WindowLayout, DialogsFitTheirCaptions) {
  check_answers = true;
  check_modal("aboutmask");
  form->About1Click(nullptr);
  check_modal("scannings");
  form->scanning1Click(nullptr);
  check_modal("loopcntr");
  form->loop1Click(nullptr);
  check_modal("optionmask");
  form->Options2Click(nullptr);
  check_modal("slic_gen");
  form->slicegen1Click(nullptr);
  check_modal("UC_GEN");
  form->Unitcellgen1Click(nullptr);
  check_modal("waller_form");
  form->DebyeWaller1Click(nullptr);
  check_modal("cond");
  form->beamdetClick(nullptr);
  auto* regularisation = new Tregualarisation(&::Application);
  check(*regularisation);
  auto* tilt = new Ttiltform(&::Application);
  check(*tilt);
  auto* aber = new TAber(&::Application);
  check(*aber);
  auto* det = new Tdetdet(&::Application);
  check(*det);
  auto* q = new Tquest_form(&::Application);
  check(*q);
  auto* q2 = new Tquest_f2(&::Application);
  check(*q2);
  EXPECT_EQ(checked.size(), 14u);
}

}  // namespace
