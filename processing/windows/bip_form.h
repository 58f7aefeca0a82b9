// SPDX-License-Identifier: GPL-3.0-or-later
// The biprism window: operand 1 (a complex wave) through a tent-shaped phase ramp along the row
// index and then propagated freely at the table's beam energy (slot 18). A new window is made on
// every request.
#pragma once

#include "platform/ui/controls.h"

class Tbip : public ui::Form {
 public:
  explicit Tbip(ui::Component* owner);

  void prop1Click(ui::Component* Sender);

  ui::Label* Label1;  // "biprism volt"
  ui::Edit* b1;
  ui::Label* Label2;  // "Defocus "
  ui::Edit* b2;
  ui::Button* prop1;
  // Position arrows without an edit or a handler.
  ui::UpDown* UpDown1;
  ui::UpDown* UpDown2;
  ui::UpDown* UpDown3;
  ui::Label* Label3;  // "Position"
};

// The most recent biprism window.
extern Tbip* bip;
