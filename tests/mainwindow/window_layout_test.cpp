// SPDX-License-Identifier: GPL-3.0-or-later
// Tool windows at their designed size, on every page: no caption runs under a neighbour, every
// caption fits its control (measured with the fonts the windows draw with), radio-group items have
// room, and no control is cut by its group, panel, page or window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/windows/analysis_win.h"
#include "analysis/windows/gpa_window.h"
#include "image/immagini.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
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
#include "simulation/windows/cond_form.h"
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

// A radio group spreads its items over the box below its 16-pixel caption strip (4 pixels kept
// beneath), in columns of equal width inside 8-pixel margins: an item needs 16 pixels of height,
// and its button and text need the column's width.
std::vector<std::string> radio_item_faults(const ui::RadioGroup& group) {
  std::vector<std::string> faults;
  const int n = group.Items().Count();
  if (n == 0) return faults;
  const int columns = std::max(1, group.Columns());
  const int rows = (n + columns - 1) / columns;
  if ((group.Height() - 20) / rows < 16) faults.push_back(group.Name() + " squeezes its items");
  const int column_width = (group.Width() - 16) / columns;
  for (int i = 0; i < n; i++)
    if (20 + text_width(group, group.Items()[i]) > column_width)
      faults.push_back(group.Name() + " cuts item \"" + group.Items()[i] + "\"");
  return faults;
}

// Captioned controls (labels, check boxes) that overlap a shown sibling, or whose caption is
// wider than the control, buttons whose caption is wider than the button inside its 2-pixel
// frame, and radio groups whose items do not fit; every page of a page control is looked at,
// shown or not.
std::vector<std::string> caption_faults(ui::WinControl& parent) {
  std::vector<std::string> faults;
  std::vector<ui::Control*> shown;
  for (int i = 0; i < parent.ControlCount(); i++)
    if (parent.Controls(i)->Visible()) shown.push_back(parent.Controls(i));
  for (ui::Control* c : shown) {
    auto* button = dynamic_cast<ui::Button*>(c);
    if (button && !button->Caption().empty() && text_width(*c, button->Caption()) > c->Width() - 4)
      faults.push_back(c->Name() + " cuts its caption");
    if (auto* r = dynamic_cast<ui::RadioGroup*>(c))
      for (const std::string& f : radio_item_faults(*r)) faults.push_back(f);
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
  // A page's client area is its page control's less the tab strip above it and a 2-pixel frame.
  int inner_width = parent.Width(), inner_height = parent.Height();
  if (auto* page = dynamic_cast<ui::TabSheet*>(&parent); page && page->PageControl()) {
    inner_width = page->PageControl()->Width() - 4;
    inner_height = page->PageControl()->Height() - 28;
  }
  if (dynamic_cast<ui::GroupBox*>(&parent) || dynamic_cast<ui::Panel*>(&parent) ||
      dynamic_cast<ui::TabSheet*>(&parent))
    for (ui::Control* c : shown)
      if (c->Left() + c->Width() > inner_width || c->Top() + c->Height() > inner_height)
        faults.push_back(c->Name() + " reaches beyond " + parent.Name());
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
  // Checks a window now (under the window's name in a failure); `accepted` are faults the window
  // has by design.
  void check(ui::Form& window, const std::vector<std::string>& accepted = {}) {
    SCOPED_TRACE(window.Name());
    checked.push_back(window.Name());
    std::vector<std::string> faults = layout_faults(window);
    std::erase_if(faults, [&](const std::string& f) {
      return std::find(accepted.begin(), accepted.end(), f) != accepted.end();
    });
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  // The next modal window named `name` is checked while it shows, then cancelled.
  void check_modal(const std::string& name) {
    marvitel::testing::respond_modal(
        name, [this](ui::Form& f) { check(f); }, ui::mrCancel);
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

// The main window is the one whose view follows the window's size: enlarged, the first view's
// frame takes the whole gain and nothing comes to overlap or cross the edge.
TEST_F(WindowLayout, EnlargedMainWindowGivesItsGainToTheView) {
  const int bevel_width = form->Bevel1->Width(), bevel_height = form->Bevel1->Height();
  form->SetClientWidth(form->ClientWidth() + 300);
  form->SetClientHeight(form->ClientHeight() + 200);
  EXPECT_EQ(form->Bevel1->Width(), bevel_width + 300);
  EXPECT_EQ(form->Bevel1->Height(), bevel_height + 200);
  EXPECT_EQ(layout_faults(*form), std::vector<std::string>{});
}

// The dialogs, each opened by its command and looked at while it is shown; the question dialogs
// with the fullest field and check-box sets the commands give them, the tilt dialog with and
// without its Laue-centre and tilt fields.
TEST_F(WindowLayout, DialogsFitTheirCaptions) {
  check_answers = true;
  immagini image(32, 32, 1);
  form->archive.add_image(image);
  check_modal("aboutmask");
  form->About1Click(nullptr);
  check_modal("scannings");
  form->scanning1Click(nullptr);
  check_modal("loopcntr");
  form->loop1Click(nullptr);
  check_modal("optionmask");
  form->Options2Click(nullptr);
  check_modal("UC_GEN");
  form->Unitcellgen1Click(nullptr);
  check_modal("waller_form");
  form->DebyeWaller1Click(nullptr);
  marvitel::testing::respond_modal<Tslic_gen>(
      "slic_gen",
      [this](Tslic_gen& s) {
        check(s);
        check_modal("tiltform");
        s.Button12Click(nullptr);
      },
      ui::mrCancel);
  form->slicegen1Click(nullptr);
  marvitel::testing::respond_modal<Tcond>(
      "cond",
      [this](Tcond& c) {
        // "Obj abberrations" is a collapsed group: its four unused edits lie below its visible strip.
        check(c, {"MaskEdit5 reaches beyond GroupBox6", "MaskEdit8 reaches beyond GroupBox6",
                  "MaskEdit9 reaches beyond GroupBox6", "MaskEdit10 reaches beyond GroupBox6"});
        check_modal("tiltform");
        c.Button13Click(nullptr);
        check_modal("Aber");
        c.Button22Click(nullptr);
        check_modal("detdet");
        c.Button24Click(nullptr);
      },
      ui::mrCancel);
  form->beamdetClick(nullptr);
  check_modal("regualarisation");
  double lambda = 0, offset = 0;
  ask_regularisation(lambda, offset);
  check_modal("quest_form");
  form->stemat1Click(nullptr);
  check_modal("quest_form");
  form->trasla1Click(nullptr);
  check_modal("quest_f2");
  form->ToolButton31MouseDown(nullptr, ui::mbLeft, {}, 0, 0);
  EXPECT_EQ(checked,
            (std::vector<std::string>{"aboutmask", "scannings", "loopcntr", "optionmask", "UC_GEN",
                                      "waller_form", "slic_gen", "tiltform", "cond", "tiltform", "Aber",
                                      "detdet", "regualarisation", "quest_form", "quest_form", "quest_f2"}));
}

}  // namespace
