// SPDX-License-Identifier: GPL-3.0-or-later
// The EDX line picker: elements typed by symbol add their X-ray lines to a check list; "Select"
// marks the checked lines for the composition and places chart markers at the line energies on
// the most recent workbench window's spectrum.
#pragma once

#include "platform/ui/controls.h"
#include "profiletools/edx.h"

class TAtomform : public ui::Form {
 public:
  explicit TAtomform(ui::Component* owner);

  ui::CheckListBox* lista1;
  ui::Edit* atomp;
  ui::BitBtn* BitBtn1;  // "Add"
  ui::Button* Clear;
  ui::Button* Select;
  ui::Button* Button1;  // "fit"
  ui::Button* Button2;  // "Del"

  void BitBtn1Click(ui::Component* Sender);
  void ClearClick(ui::Component* Sender);
  void SelectClick(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);

  // The picker's own table, used to count an element's lines.
  EDXlist lines;
};
