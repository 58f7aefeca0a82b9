// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu bar, built from one table, and the commands of its File and Extra menus
// that live here (Exit, Options). Each subsystem adds its entries to the named top-level menus.
#include <cstdio>
#include <cstdlib>

#include "mainwindow/form1.h"
#include "mainwindow/optionmask.h"

void TForm1::build_menus() {
  MainMenu1 = new ui::MainMenu(this);
  MainMenu1->SetName("MainMenu1");
  MainMenu1->add_rows({
      {"File1", "File", {}, file_menu_rows()},
      {"Edit1", "Edit"},
      {"Operations1", "Operations", {}, operations_menu_rows()},
      {"Image1", "Image"},
      {"Sample1", "Sample", {}, sample_menu_rows()},
      {"Parameters1", "Parameters"},
      {"Simulate1", "Simulate"},
      {"Sim_driver1", "Sim_driver"},
      {"Tools1", "Tools"},
      {"Special1", "Special", {}, special_menu_rows()},
      {"Windows1", "Windows", {}, windows_menu_rows()},
      {"Options1", "Extra", {}, {{"Options2", "Options", ui::bind(this, &TForm1::Options2Click)}}},
  });
  disable_sample_menu_items();
  SetMenu(MainMenu1);
}

// File > Exit
void TForm1::Exit1Click(ui::Component* Sender) {
  (void)Sender;
  std::fflush(stdout);
  std::exit(0);
}

// Extra > Options
void TForm1::Options2Click(ui::Component* Sender) {
  (void)Sender;
  optionmask = new Toptionmask(&::Application);
  optionmask->ShowModal();
}
