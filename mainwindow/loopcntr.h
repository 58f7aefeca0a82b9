// SPDX-License-Identifier: GPL-3.0-or-later
// The loop dialog of Parameters > loop: the four loop variables of the simulation loops (two swept
// parameter slots, the detector-angle series and the thickness series). Made anew for each use;
// only Ok stores.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"

class Tloopcntr : public ui::Form {
 public:
  // Builds the controls and fills them from the main window's loop variables.
  explicit Tloopcntr(ui::Component* owner);

  ui::GroupBox* GroupBox1;  // "loop"
  ui::Label* Label1;        // "property"
  ui::ComboBox* scanv_set;
  ui::Label* Label2;  // "initial"
  ui::Label* Label3;  // "final"
  ui::Label* Label4;  // "step"
  ui::Edit* v0;
  ui::Edit* v1;
  ui::Edit* v2;
  ui::ComboBox* scanv_set2;
  ui::Edit* w0;
  ui::Edit* w1;
  ui::Edit* w2;
  ui::CheckBox* det_en;
  ui::Edit* det0;
  ui::Edit* det1;
  ui::Edit* det2;
  ui::Label* Label5;  // "n step"
  ui::Edit* ndetset2;
  ui::CheckBox* th_en;
  ui::Edit* th0;
  ui::Edit* th1;
  ui::Label* Label6;  // "step (A)"
  ui::Edit* th2;
  ui::RadioGroup* detrmode;
  ui::RadioGroup* RadioGroup1;
  ui::GroupBox* GroupBox2;  // "operation"
  ui::ComboBox* ComboBox1;
  ui::ComboBox* ComboBox2;
  ui::Edit* Edit1;
  ui::Edit* Edit2;
  ui::Button* Button1;  // "Ok"
  ui::Button* Button2;  // "Cancel"
  ui::Button* Button3;  // "no loop"

  void Button1Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void ndetset2Change(ui::Component* Sender);
  // det0 or det1 edited: once a step count was typed, the step follows the new span.
  void detector_span_change(ui::Component* Sender);
 private:
  // The range texts shown at opening, with the values they stand for: Ok keeps the value of a
  // field left as it was, so that the shown rounding never changes a loop.
  std::vector<std::pair<ui::Edit*, std::string>> opened_texts_;
  float opened_values_[4][3] = {};
  std::string opened_steps_;  // the detector step count as the dialog opened
  bool steps_typed_ = false;  // a step count was typed since the dialog opened
  // The step from the span and the typed count; false (nothing changed) when the count is no whole
  // number of 1 to 4096.
  bool step_from_count(bool keep_matching_step);
  // The label a refusal names field c (initial, final, step) of loop row k by.
  std::string field_label(int k, int c) const;
  // Reads every field and stores the loops; false (message shown, nothing stored) on a refusal.
  bool read_loops();
};

// The most recent loop dialog (owned by the application object).
extern Tloopcntr* loopcntr;
