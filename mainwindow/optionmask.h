// SPDX-License-Identifier: GPL-3.0-or-later
// The Options dialog: nine pages of settings shown from the option record and stored back on Ok,
// plus the folder of the outside suite (DOZERU) kept in the user's persistent settings.
#pragma once

#include <string>
#include <vector>

#include "mainwindow/option_block.h"
#include "platform/ui/controls.h"

class Toptionmask : public ui::Form {
 public:
  // Edits the main window's option record.
  explicit Toptionmask(ui::Component* owner);
  // Edits the given record (the main window's, or another for tools and tests).
  Toptionmask(ui::Component* owner, option_block& record);

  // "Ok": stores the controls into the record and the module settings, and reallocates the Hankel
  // work arrays when nr, nk or the integration area changed.
  void Button1Click(ui::Component* Sender);
  // "Database dir": the folder of a chosen file becomes DOZERU for the next starts.
  void plutoClick(ui::Component* Sender);
  // "Set": the text of var1_val becomes DOZERU for the next starts.
  void Button2Click(ui::Component* Sender);
  // "TEST ": the sizes of the basic types of this build.
  void changepippoClick(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);
  void FormDestroy(ui::Component* Sender);

  ui::PageControl* pages;
  ui::CheckBox* newversion;
  ui::SpinEdit* n_version;
  ui::CheckBox* FFT;
  ui::CheckBox* t32comp;
  ui::RadioGroup* syssel;
  ui::Edit* script_para;
  ui::Edit* tol_set;
  ui::Edit* DFx;
  ui::Edit* DFy;
  ui::Edit* CTFA;
  ui::Edit* limits[6];  // limx0, limxf, limy0, limyf, limz0, limzf
  ui::Edit* var1_val;
  ui::Button* pluto;
  ui::Button* Button2;
  ui::Button* Button3;
  ui::Button* Button1;
  ui::OpenDialog* Openpluto;

 private:
  void build();
  void show_record();
  // Prints the setx command line and stores the folder as DOZERU for later runs.
  void store_dozeru(const std::string& folder);

  option_block& rec;
  // rec is the main window's options, kept past the opening: Ok notes its use through edit_options().
  bool main_record_ = false;
  struct int_field {
    ui::Control* control;
    int option_block::*field;
    std::string caption = "";  // of a spin: the label beside it
  };
  std::vector<int_field> spins, checks, radios;
};

// The most recent Options dialog.
extern Toptionmask* optionmask;

// The folder part of a chosen file path ('/' or '\' separated), without the last separator.
std::string folder_of_chosen_file(const std::string& path);
