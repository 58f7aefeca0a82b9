// SPDX-License-Identifier: GPL-3.0-or-later
// The FE converter window: writes position lists for an outside finite-element solver, loads the
// solver's exported result grids into the main window's displacement grid, gives each material
// domain a layered-sample recipe and turns the grid into a supercell of atoms ("prova.krk").
#pragma once

#include <vector>

#include "platform/ui/controls.h"
#include "sample/sample_cl1.h"

class TFEMS : public ui::Form {
 public:
  explicit TFEMS(ui::Component* owner);

  ui::Edit *gridx0, *gridy0, *gridz0, *gridxf, *gridyf, *gridzf;
  ui::RadioGroup* dir_set;
  ui::Edit *steptest, *maxdim;
  ui::Button* Button9;   // " test grid"
  ui::Button* Button10;  // "read test"
  ui::Button* Button6;   // "create grid"
  ui::Button* BitBtn2;   // "select lattice": no action
  ui::CheckBox *Dom_on, *Ux_on, *Uy_on, *Uz_on;
  ui::Edit *DOM_name, *Ux_name, *Uy_name, *Uz_name, *Curv_name, *d1name, *d2name;
  ui::Button *Button2, *Button3, *Button4, *Button5, *Button7, *Button11, *Button12;  // single-file loaders
  ui::Button *Button14, *Button15, *Button16, *Button17;                              // "ima"
  ui::Edit* scfact;
  // Column 0: the census's domain numbers (row Y is census position Y - 1); other columns: recipe files.
  ui::StringGrid* domcomp;
  ui::Button* refresh;  // "refresh"
  ui::Button* Button13;  // "open all files"
  ui::Button* BitBtn3;   // "set"
  ui::RadioGroup* ax_orient;
  ui::Button* Button1;  // "create"
  ui::Button* BitBtn1;  // "Clear"
  ui::Button* Button8;  // "Ok"
  ui::OpenDialog* apriFEL;
  ui::OpenDialog* apri_ste2;
  ui::SaveDialog* salva_pos;

  // Recipes of census positions 1 .. N (recipe q for position q + 1), made by "refresh".
  std::vector<Sample_cl1> recipes;

  void Button2Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void Button12Click(ui::Component* Sender);
  void Button14Click(ui::Component* Sender);
  void Button15Click(ui::Component* Sender);
  void Button16Click(ui::Component* Sender);
  void Button17Click(ui::Component* Sender);
  void Button13Click(ui::Component* Sender);
  void refreshClick(ui::Component* Sender);
  void domcompDblClick(ui::Component* Sender);
  void BitBtn3Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  void BitBtn1Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

 private:
  // Asks one ".txt" file and loads it as the quantity, showing its bare name in `shown`.
  void load_text(int component, ui::Edit* shown);
  void load_plane(int component);
  // The test-grid step and its count of positions per axis; false after a message when the step is
  // not positive or the grid too large.
  bool test_grid_sizes(double& step, int& per_axis);
};

extern TFEMS* FEMS;
