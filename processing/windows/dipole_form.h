// SPDX-License-Identifier: GPL-3.0-or-later
// The dipole window: ten dipoles along the middle line of operand 2's region, their strengths and
// angles (degrees) set by hand in edits and arrows, the chain's phase shown as operand 1 (or its sine,
// or its difference from operand 2 outside the region), and fits of dipoles 1 to 4 against operand 1.
// A new window is made on every request; each keeps its chain between clicks.
#pragma once

#include "platform/ui/controls.h"
#include "processing/dipole_list.h"
#include "processing/dipoles.h"

class Tdipole : public ui::Form {
 public:
  explicit Tdipole(ui::Component* owner);

  void Button1Click(ui::Component* Sender);
  // Fit of dipole j (0 to 3) against operand 1; only the edits change.
  void fit_dipole(int j);
  void Button2Click(ui::Component*) { fit_dipole(0); }
  void Button3Click(ui::Component*) { fit_dipole(1); }
  void Button4Click(ui::Component*) { fit_dipole(2); }
  void Button5Click(ui::Component*) { fit_dipole(3); }
  // Arrows 1 to 3 write their edit before the position moves, the others after.
  void UpDown1Changing(ui::Component* Sender, bool& AllowChange);
  void UpDown2Changing(ui::Component* Sender, bool& AllowChange);
  void UpDown3Changing(ui::Component* Sender, bool& AllowChange);
  void updown_clicked(int k);  // k = 4 .. 20

  // Strengths and angles from the edits; false (with a message, arrays unchanged) when an edit
  // reads as nan or an infinity.
  bool read_edits();
  void write_edits();

  ui::Edit* Edit[21] = {};      // Edit[1] .. Edit[20]
  ui::UpDown* UpDown[21] = {};  // UpDown[1] .. UpDown[20]
  ui::Button* Button1;
  ui::Button* Button2;
  ui::Button* Button3;
  ui::Button* Button4;
  ui::Button* Button5;
  ui::CheckBox* son;
  ui::CheckBox* chi;

  int count = 10;
  double X[dipole_chain_capacity] = {};  // columns of the chain's points
  double Y[dipole_chain_capacity] = {};  // rows
  double V[dipole_chain_capacity] = {};  // strengths
  double A[dipole_chain_capacity] = {};  // angles in radians

 private:
  void write_from_position(int k);
};

// The most recent dipole window.
extern Tdipole* dipole;

// Lays a chain of n dipoles end to end along the middle row of the region (left, top, right,
// bottom): point k at row (top + bottom) / 2, column left + s (k + 0.5), s = (right - left) / (n + 1).
