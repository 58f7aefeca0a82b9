// SPDX-License-Identifier: GPL-3.0-or-later
// The detector dialog: up to three annular STEM detectors beside the first one of the conditions
// window, their count in slot 150 and their inner and outer angles (mrad) from slot 151 on. The
// conditions window fills it, runs it modally and reads the count back.
#pragma once

#include "platform/ui/controls.h"

class Tdetdet : public ui::Form {
 public:
  explicit Tdetdet(ui::Component* owner);

  // Row k (0..3) holds detector k + 1; rows 2 to 4 are enabled by their allow box.
  ui::Label* row_label[4];
  ui::MaskEdit *det_i0, *det_f0;
  ui::MaskEdit *det_i1, *det_f1;
  ui::MaskEdit *det_i2, *det_f2;
  ui::MaskEdit *det_i3, *det_f3;
  ui::CheckBox *allow2, *allow3, *allow4;
  ui::Button* Button1;  // "Ok"
  ui::Button* Button2;  // "Fixed ratio", hidden

  // Ok: the count and the angles of the allowed rows, stopping at the first box not checked.
  void Button1Click(ui::Component* Sender);
  void allow2Click(ui::Component* Sender);
  void allow3Click(ui::Component* Sender);
  void allow4Click(ui::Component* Sender);
};

// The dialog's global pointer; the conditions window keeps its dialog in a local and leaves this unset.
extern Tdetdet* detdet;
