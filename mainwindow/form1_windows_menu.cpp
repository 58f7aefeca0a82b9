// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows menu: each entry opens its tool window once; while it is open a further request only
// brings it to the front, and after it was closed the next request builds a new one.
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/tool_window.h"
#include "profiletools/profchooser.h"

std::vector<ui::MenuRow> TForm1::windows_menu_rows() {
  return {{"profiles1", "profiles", ui::bind(this, &TForm1::profiles1Click)},
          {"image1", "image", ui::bind(this, &TForm1::image1Click)},
          {"elasticity", "elastic models", ui::bind(this, &TForm1::elasticityClick)},
          {"HWdriver1", "HWdriver", ui::bind(this, &TForm1::HWdriver1Click)},
          {"FEMS2", "FE->MS", ui::bind(this, &TForm1::FEMS2Click)},
          {"S2", "Spacing", ui::bind(this, &TForm1::S2Click)},
          {"Diffraction", "Diffraction", ui::bind(this, &TForm1::DiffractionClick)},
          {"maxanalysis1", "max analysis", ui::bind(this, &TForm1::maxanalysis1Click)},
          {"Quarv1", "GPA", ui::bind(this, &TForm1::Quarv1Click)},
          {"BWcalc1", "BWcalc", ui::bind(this, &TForm1::BWcalc1Click)}};
}

// Windows > profiles
void TForm1::profiles1Click(ui::Component*) { show_profiles(); }

// The new window lists every profile of the shared list.
void TForm1::show_profiles() {
  open_tool_window(profchooser, closed_profiles, [this] {
    auto* window = new Tprofchooser(&::Application);
    for (int i = 0; i < profiles.get_count(); ++i) window->elenco->Items().Add(profiles.get_item(i).name_text());
    return window;
  });
}

// Windows > image
void TForm1::image1Click(ui::Component*) { open_tool_window(im_mask, closed_catalogue); }
