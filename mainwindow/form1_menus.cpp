// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu bar, built from one table, and the commands of its File and Extra menus
// that live here (Exit, Options). Each subsystem adds its entries to the named top-level menus.
#include <cstdio>
#include <cstdlib>

#include "mainwindow/form1.h"
#include "mainwindow/optionmask.h"
#include "platform/os/process.h"

void TForm1::build_menus() {
  MainMenu1 = new ui::MainMenu(this);
  MainMenu1->SetName("MainMenu1");
  MainMenu1->add_rows({
      {"File1", "File", {}, file_menu_rows()},
      {"Edit1", "Edit", {}, edit_menu_rows()},
      {"Operations1", "Operations", {}, operations_menu_rows()},
      {"Image1", "Image", {}, image_menu_rows()},
      {"Sample1", "Sample", {}, sample_menu_rows()},
      {"Parameters1", "Parameters", {}, parameters_menu_rows()},
      {"Simulate1", "Simulate", {}, simulate_menu_rows()},
      {"Sim_driver1", "Sim_driver", {}, sim_driver_menu_rows()},
      {"Tools1", "Tools", {}, tools_menu_rows()},
      {"Special1", "Special", {}, special_menu_rows()},
      {"Functions1", "Functions", {}, functions_menu_rows()},
      {"Windows1", "Windows", {}, windows_menu_rows()},
      {"Options1", "Extra", {}, extra_menu_rows()},
  });
  disable_sample_menu_items();
  hold_settings_in_run_menus();
  SetMenu(MainMenu1);
}

namespace {
// Every command under `item` holds the run settings for its whole length.
void hold_settings(ui::MenuItem* item, run_settings& settings) {
  for (int i = 0; i < item->Count(); i++) hold_settings(item->Items(i), settings);
  if (item->Count() > 0 || !item->OnClick) return;
  item->OnClick = [&settings, command = item->OnClick](ui::Component* sender) {
    run_settings::command hold(settings);
    command(sender);
  };
}
}  // namespace

// Sample, Simulate and Sim_driver write the suite's exchange files (answer files, potentials,
// cells) or start its programs: while a program runs they would overwrite what it reads, so the
// user's choice of them is refused until it ends. Their commands run with the settings they had at
// the start (run_settings.h).
void TForm1::hold_settings_in_run_menus() {
  for (const char* name : {"Sample1", "Simulate1", "Sim_driver1"}) {
    ui::MenuItem* top = MainMenu1->find_item(name);
    if (top == nullptr) continue;
    top->SetRefusedDuringRuns(true);
    hold_settings(top, run_state);
  }
}

// Extra: Options first; other entries append their rows after it.
std::vector<ui::MenuRow> TForm1::extra_menu_rows() {
  std::vector<ui::MenuRow> rows = {{"Options2", "Options", ui::bind(this, &TForm1::Options2Click)}};
  for (auto& row : help_about_rows()) rows.push_back(std::move(row));
  for (ui::MenuRow& r : extra_calibration_rows()) rows.push_back(std::move(r));
  return rows;
}

// Top-level menus whose entries come from several subsystems: each subsystem appends the rows it
// builds (a function of its own file) to the list here.
std::vector<ui::MenuRow> TForm1::edit_menu_rows() { return edit_command_rows(); }
std::vector<ui::MenuRow> TForm1::image_menu_rows() {
  std::vector<ui::MenuRow> rows;
  for (ui::MenuRow& r : image_command_rows()) rows.push_back(std::move(r));
  return rows;
}
std::vector<ui::MenuRow> TForm1::parameters_menu_rows() {
  std::vector<ui::MenuRow> rows;
  for (ui::MenuRow& r : cond_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : scan_loop_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : waller_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : param_set_menu_rows()) rows.push_back(std::move(r));
  return rows;
}
std::vector<ui::MenuRow> TForm1::simulate_menu_rows() {
  std::vector<ui::MenuRow> rows;
  for (ui::MenuRow& r : simulate_old_rows()) rows.push_back(std::move(r));
  merge_simulate_rows(rows);
  for (ui::MenuRow& r : probe_ctf_menu_rows()) rows.push_back(std::move(r));
  return rows;
}
std::vector<ui::MenuRow> TForm1::sim_driver_menu_rows() {
  std::vector<ui::MenuRow> rows = {{"STEM1", "STEM", {}, stem_menu_rows()}, {"STEM_21", "STEM_2", {}, stem2_menu_rows()}};
  for (ui::MenuRow& r : tem_driver_rows()) rows.push_back(std::move(r));
  rows.push_back({"Bloch1", "Bloch", {}, bloch_menu_rows()});
  return rows;
}
// Sim_driver > STEM
std::vector<ui::MenuRow> TForm1::stem_menu_rows() {
  std::vector<ui::MenuRow> rows = single_stem_rows();
  for (ui::MenuRow& r : stem_loop_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : autostem_rows()) rows.push_back(std::move(r));
  return rows;
}
std::vector<ui::MenuRow> TForm1::tools_menu_rows() {
  std::vector<ui::MenuRow> rows;
  for (ui::MenuRow& r : maxima_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : spec_curves_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : mask_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : normalize_menu_rows()) rows.push_back(std::move(r));
  ui::merge_rows(rows, "Trasform1", "Trasform", trasform_menu_items());
  for (ui::MenuRow& r : profiles_menu_rows()) rows.push_back(std::move(r));
  merge_polar_rows(rows);
  for (ui::MenuRow& r : multimage_menu_rows()) rows.push_back(std::move(r));
  return rows;
}
// Functions: the holography, geometric-phase, transport-of-intensity and EELS entries.
std::vector<ui::MenuRow> TForm1::functions_menu_rows() {
  std::vector<ui::MenuRow> rows;
  for (ui::MenuRow& r : holo_menu_rows()) rows.push_back(std::move(r));
  for (ui::MenuRow& r : tie_functions_menu_rows()) rows.push_back(std::move(r));
  return rows;
}

// File > Exit
void TForm1::Exit1Click(ui::Component* Sender) {
  (void)Sender;
  // Ending now would leave the program running on, writing its results into the folder later, and
  // lose the command that waits for them: refused as the window's close box is.
  if (!os::running_program().empty()) {
    ::Application.message_box(os::running_program() + " is still running: close the window once it has ended",
                              "guarda", ui::mbOk);
    return;
  }
  std::fflush(stdout);
  // The main window's run ends as with its close box; main then releases the forms and returns 0.
  ::Application.Terminate();
}

// Extra > Options
void TForm1::Options2Click(ui::Component* Sender) {
  (void)Sender;
  optionmask = new Toptionmask(&::Application);
  optionmask->ShowModal();
}
