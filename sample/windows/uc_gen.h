// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell generator: a modal dialog that sets the space group (by number or from a tree of
// all groups), its setting, the lattice and the asymmetric unit, guided by the space-group
// templates; "create" expands the cell into the main window's unit cell and supercell.
#pragma once

#include <string>

#include "platform/ui/controls.h"

class TUC_GEN : public ui::Form {
 public:
  explicit TUC_GEN(ui::Component* owner);

  ui::Label *Label1, *Label2, *Label3, *Label4, *Label5;
  ui::SpinEdit* sg_index2;
  ui::SpinEdit* setting_index;
  ui::MaskEdit* Simbolo;
  ui::MaskEdit *lat_a, *lat_b, *lat_c;
  ui::MaskEdit *ang_a, *ang_b, *ang_c;
  ui::StringGrid* atomlist;
  ui::TreeView* Tree1;
  ui::Button* Button1;  // "create"
  ui::Button* Button2;  // "OK"
  ui::Button* Button3;  // "Cancel"
  ui::Button* Button4;  // "volume"
  ui::Edit* volume;
  ui::PopupMenu* Popcorn1;

  void sg_index2Change(ui::Component* Sender);
  void setting_indexChange(ui::Component* Sender);
  void lat_aChange(ui::Component* Sender);
  void atomlistGetEditText(ui::Component* Sender, int ACol, int ARow, std::string& Value);
  void atomlistSetEditText(ui::Component* Sender, int ACol, int ARow, const std::string& Value);
  void atomlistSelectCell(ui::Component* Sender, int ACol, int ARow, bool& CanSelect);
  void Delete1Click(ui::Component* Sender);  // "Insert"
  void Delete2Click(ui::Component* Sender);  // "Delete"
  void Tree1DblClick(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);  // "create"
  void Button4Click(ui::Component* Sender);  // "volume"

  // Rows from row 1 down to the first with an empty symbol cell.
  int filled_rows() const;
  // Symbols of the filled rows cut to two characters: capital, then small letter or blank.
  void normalise_symbols();
  // Negative coordinates of the filled rows brought up by one.
  void wrap_coordinates();
  // Sets the lattice edits from the codes of lat_line.
  void apply_lat_line();

  std::string lat_line;     // the last "lat|" template line found
  long template_pos = 0;    // index of the last template line found

 private:
  // The six lattice numbers as the constructor showed them and their exact values: "create" keeps
  // the exact value of an edit left as shown, so a cell read from a file keeps its full precision.
  std::string shown_lattice[6];
  float exact_lattice[6] = {};
  void build_controls();
  void build_tree();
  // Template lookup: the group's first line, then `setting` - 1 further "HMSymbol|" lines.
  void lookup(int group, int setting, bool set_settings);
};

extern TUC_GEN* UC_GEN;
