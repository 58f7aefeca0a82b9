// SPDX-License-Identifier: GPL-3.0-or-later
// The Bloch-wave window: one run for plane-wave incidence (TEM) or a STEM set over the probe arg1,
// the table of Bloch waves with eigenvalues and excitations, ".bws" files, the wave of one Bloch
// wave as an image (double click on its row) and the excitation spectrum at a position.
#pragma once

#include "platform/ui/controls.h"

class TBWcalc : public ui::Form {
 public:
  explicit TBWcalc(ui::Component* owner);

  ui::Label *Label1, *Label2, *Label3, *Label4;
  ui::Edit *ZA1, *ZA2, *ZA3;
  ui::Edit *CLC1, *CLC2, *CLC3;
  ui::Edit* Nbeams;
  ui::Edit *Mhkl1, *Mhkl2, *Mhkl3;
  ui::Button* Button1;  // "TEM"
  ui::Button* Button2;  // "STEM"
  ui::Button* Button5;  // "STEM at"
  ui::Edit *co0, *co1, *co2;
  ui::Button* Button3;  // "Load"
  ui::Button* Button4;  // "Save"
  ui::StringGrid* BW_list;
  ui::OpenDialog* OpenBW;
  ui::SaveDialog* SaveBW;

  int selected_row = 0;
  bool table_is_stem = false;  // the table shows the STEM set's point 0, not the last TEM run

  void Button1Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void BW_listSelectCell(ui::Component* Sender, int ACol, int ARow, bool& CanSelect);
  void BW_listDblClick(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);
  void FormDestroy(ui::Component* Sender);
  bool write_wave_input();

 private:
  // Rows of the STEM set (after STEM or Load); false after a message for an empty set.
  bool fill_stem_table();
};

extern TBWcalc* BWcalc;
