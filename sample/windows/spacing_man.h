// SPDX-License-Identifier: GPL-3.0-or-later
// The spacing window: the reflections of the main window's unit cell as a table (indices,
// d-spacing, squared structure factor or extinction length, multiplicity), copied as text or
// turned into two diffraction-ring curves. A tool window: closing it marks it closed.
#pragma once

#include "platform/ui/controls.h"

class Tspacing_man : public ui::Form {
 public:
  explicit Tspacing_man(ui::Component* owner);

  ui::StringGrid* Refl_list;
  ui::CheckBox* forbidden;
  ui::CheckBox* ext_len;
  ui::Button* BitBtn1;  // "Show"
  ui::Button* Button1;  // "Copy"
  ui::Button* Button2;  // "diff_rings (prof)"

  void BitBtn1Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

 private:
  void fill_table();
};

extern Tspacing_man* spacing_man;

// False, after the message "fparams.dat not found: structure factors cannot be computed", when
// the scattering-factor table cannot be loaded (the reflection windows then show nothing).
bool scattering_table_ready();
