// SPDX-License-Identifier: GPL-3.0-or-later
// The Debye-Waller dialog: edits a working copy of the main window's displacement table, element
// by element or all at once, loads and saves "*.dw" table files, and hands the copy back on Ok.
// Made anew for each use and run modally.
#pragma once

#include "platform/ui/controls.h"
#include "simulation/waller_cl.h"

class Twaller_form : public ui::Form {
 public:
  // Builds the working copy (which reads "waller_std.dat") and overwrites it with the main
  // window's table.
  explicit Twaller_form(ui::Component* owner);

  waller_cl table{false};  // the working copy (taken from the main window's table on opening)

  ui::Label* Label1;  // "Z"
  ui::Label* Label2;  // "material"
  ui::Label* Label3;  // "DW disp <x> A"
  ui::Label* Label4;  // "DW disp <u> A"
  ui::Label* Label5;  // "B (A^2)"
  ui::SpinEdit* setz;
  ui::MaskEdit* setmat;
  ui::MaskEdit* walset;
  ui::MaskEdit* tredu;
  ui::MaskEdit* BVAL;
  ui::Button* Button4;  // "set"
  ui::Button* Button8;  // "reset"
  ui::Button* Button6;  // "load"
  ui::Button* Button7;  // "save"
  ui::Button* Button9;  // "print"
  ui::Button* Button2;  // "Default"
  ui::Button* Button5;  // "equalize"
  ui::Button* Button1;  // "Ok"
  ui::Button* Button3;  // "Cancel"
  ui::OpenDialog* OpenDW;
  ui::SaveDialog* SaveDW;

  void setzClick(ui::Component* Sender);
  void setmatExit(ui::Component* Sender);
  void walsetChange(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);

 private:
  void show_entry(int z);
  bool showing_ = false;  // while the entry of Z is shown from the table
};

// The most recent Debye-Waller dialog (owned by the application object).
extern Twaller_form* waller_form;

// Builds a new dialog with the application as owner, stores it in waller_form and runs it
// modally; returns the modal result (Ok has already stored the table into the main window).
int run_waller_form();
