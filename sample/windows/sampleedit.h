// SPDX-License-Identifier: GPL-3.0-or-later
// The simple sample editor: the main window's layered sample recipe as three grids (cell rows,
// substitution rules, per-layer strains) with the thickness, temperature and lattice constant,
// the crystal structure, a picture of the column, strains and lattice constants from the
// materials database, and the position grid for a finite-element solver. Ok stores it all back.
#pragma once

#include <string>

#include "platform/ui/controls.h"
#include "sample/reticolo.h"
#include "sample/sample_cl1.h"

class Sample_cl1;
class Param_cl;

class Tsampleedit1 : public ui::Form {
 public:
  explicit Tsampleedit1(ui::Component* owner);

  ui::MaskEdit *samp_th, *temp_set, *para_a;
  ui::StringGrid* sameditor;
  ui::MaskEdit *ncelshow, *nsubread;
  ui::StringGrid* substi1;
  ui::StringGrid* strainedit;
  ui::RadioGroup* cristaltype;
  ui::Image* Imagine1;
  ui::Button *calc1, *Button2, *Button4;  // "calc", "match", "extend"
  ui::Button *Button3, *Button5, *Button6;  // "save sample image", "create atomic grid", "print"
  ui::MaskEdit *gridx0, *gridxf, *gridy0, *gridyf, *gridz0, *gridzf;
  ui::RadioGroup* direct_set;
  ui::Button* BitBtn1;  // "Ok"
  ui::Button* Button1;  // "Cancel"
  ui::Button* setcol;
  ui::CheckBox* CheckBox1;
  ui::ComboBox *ComboBox1, *ComboBox2;
  ui::ColorDialog* ColorDialog1;
  ui::PopupMenu *PopupMenu1, *PopupMenu2, *PopupMenu3;
  ui::Label *Label1, *Label2, *Label3, *Label4;

  cella clip_cell;
  float disc_offset = 50;
  int n_cell_rows = 0;
  int n_rule_rows = 0;
  int n_strain_rows = 0;
  int n_site_columns = 4;
  reticolo lattice;
  matproplist materials;

  // Grid editing.
  void sameditorKeyUp(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  void Deletesub(ui::Component* Sender);
  void insertline1Click(ui::Component* Sender);
  void copycell1Click(ui::Component* Sender);
  void pastecell1Click(ui::Component* Sender);
  void Fillline1Click(ui::Component* Sender);
  void partialoccupation1Click(ui::Component* Sender);
  void deletesub1Click(ui::Component* Sender);
  void substi1KeyUp(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  void substi1Click(ui::Component* Sender);
  void straineditKeyUp(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  void uniformline1Click(ui::Component* Sender);
  void resetto12Click(ui::Component* Sender);
  void cristaltypeClick(ui::Component* Sender);
  // Commands.
  void BitBtn1Click(ui::Component* Sender);
  void calc1Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void realocc1Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void setcolClick(ui::Component* Sender);

  // Filled rows from grid row 1 while site column 3 is not empty.
  void count_cell_rows();
  void count_strain_rows();
  // Whether rule row i + 1 asks an occupancy that whole atoms of a column can give.
  bool occupancy_fits(int i);
  // Whether the lattice constant, thickness, temperature and strain factors are usable numbers;
  // a message says which is not.
  bool fields_usable();
  // Whether every substitution row is a rule: numbers, an element, a site of the stack and at most
  // one atom per site; a message names the row that is not.
  bool rules_usable();
  void draw_sample(int rows);

 private:
  void build_controls();
  void show_cell_count();
  // The z edge of the chosen structure's cell for the lattice constant in para_a.
  float cell_ez();
  // The temporary recipe of "calc" and "create atomic grid", prepared in the conversion.
  // The grid's recipe loaded with its materials; false (said) when the materials file cannot give a
  // strained layer its compounds.
  bool prepare_temporary_recipe();
  void set_element_colour(const std::string& symbol);
  void sector(int x, int y, double f1, double f2);
};

extern Tsampleedit1* sampleedit1;
