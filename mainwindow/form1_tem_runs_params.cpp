// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > scanning, loop and set (save, load, standard): the scanning and loop dialogs and the
// parameter files.
#include <string>
#include <utility>

#include "mainwindow/form1.h"
#include "mainwindow/loopcntr.h"
#include "mainwindow/scannings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

std::vector<ui::MenuRow> TForm1::scan_loop_menu_rows() {
  return {{"scanning1", "scanning", ui::bind(this, &TForm1::scanning1Click)},
          {"loop1", "loop", ui::bind(this, &TForm1::loop1Click)}};
}

std::vector<ui::MenuRow> TForm1::param_set_menu_rows() {
  return {{"set1", "set", {},
           {{"save2", "save", ui::bind(this, &TForm1::save2Click)},
            {"load1", "load", ui::bind(this, &TForm1::load1Click)},
            {"standard1", "standard", ui::bind(this, &TForm1::standard1Click)}}}};
}

// Parameters > scanning
void TForm1::scanning1Click(ui::Component*) {
  scannings = new Tscannings(&::Application);
  scannings->ShowModal();
}

// Parameters > loop
void TForm1::loop1Click(ui::Component*) {
  loopcntr = new Tloopcntr(&::Application);
  loopcntr->ShowModal();
}

namespace {
// The parameter-file dialogs start in the working folder and ask for an existing folder path.
void prepare(ui::OpenDialog& dialog, const char* name, const char* title) {
  dialog.SetName(name);
  dialog.SetFilter("parameter file|*.par");
  dialog.SetTitle(title);
  dialog.SetDefaultExt(".par");
  dialog.SetOptions(dialog.Options() | ui::ofPathMustExist);
  dialog.SetInitialDir(".");
}
}  // namespace

// Parameters > set > save
void TForm1::save2Click(ui::Component*) {
  auto* Savepar = new ui::SaveDialog(this);
  prepare(*Savepar, "Savepar", "Save");
  if (Savepar->Execute()) param_table.save_file(Savepar->FileName().c_str());
}

// Parameters > set > load: slots 0 to 149 only (the detector slots keep theirs), and only from a
// file that reads whole.
void TForm1::load1Click(ui::Component*) {
  auto* Openpar = new ui::OpenDialog(this);
  prepare(*Openpar, "Openpar", "Open");
  if (Openpar->Execute()) param_table.load_file(Openpar->FileName().c_str());
}

// Parameters > set > standard: a [110] zinc-blende cell of 5.653 A.
void TForm1::standard1Click(ui::Component*) {
  const std::pair<int, float> values[] = {{50, 5},        {51, 4},       {52, 19.9865f}, {53, 22.612f}, {54, 512},
                                          {55, 512},      {56, 512},     {125, 0},       {126, 3.9973f},
                                          {127, 0},       {128, 5.653f}, {129, 12},      {130, 16},
                                          {131, 0}};
  for (const auto& [slot, value] : values) param_table.set(slot, value);
  loops[0].set(0, 300, 301, 100);
  param_table.set(3, 20);
}

// Bound to no menu item or event.
void TForm1::dime1_2Click(ui::Component*) {}
void TForm1::profileserie1Click(ui::Component*) {}
void TForm1::Loop5Click(ui::Component*) {}
