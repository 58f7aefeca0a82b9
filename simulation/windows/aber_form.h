// SPDX-License-Identifier: GPL-3.0-or-later
// The aberration dialog: every probe aberration up to fifth order, the defocus and the vortex
// charge of the parameter table, editable as magnitude and angle or as two Cartesian components,
// with fills from the current image, clearing, swapping and the aberrations a beam tilt induces.
// Made anew for each use and run modally; Ok stores into the main window's parameter table.
#pragma once

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"

class TAber : public ui::Form {
 public:
  // Builds the dialog and fills it from the main window's parameter table.
  explicit TAber(ui::Component* owner);

  ui::MaskEdit* C2;  // defocus
  ui::MaskEdit *A2, *A2teta;
  ui::MaskEdit *Co3, *Co3teta;
  ui::MaskEdit *A3, *A3teta;
  ui::MaskEdit* C4;  // C3 in angstrom
  ui::MaskEdit *Q4, *Q4teta;
  ui::MaskEdit *A4, *A4teta;
  ui::MaskEdit *Co5, *Co5teta;
  ui::MaskEdit *L5, *L5teta;
  ui::MaskEdit *A5, *A5teta;
  ui::MaskEdit* C6;  // C5 in angstrom
  ui::MaskEdit *Q6, *Q6teta;
  ui::MaskEdit *S6, *S6teta;
  ui::MaskEdit *A6, *A6teta;
  ui::SpinEdit* topo1;
  ui::MaskEdit *t_input, *t_teta_input;  // beam tilt (mrad) and its direction (degrees)
  ui::MaskEdit *A0, *A1, *A1teta;        // image shift: shown disabled, never used
  ui::RadioGroup* cootype;               // 0 polar, 1 Cartesian
  ui::Button* Button1;                   // "OK"
  ui::Button* Button2;                   // "Cancel"
  ui::Button* Button3;                   // "take_from_image"
  ui::Button* Button4;                   // "clear all"
  ui::Button* Button5;                   // "swap xy"
  ui::BitBtn* BitBtn1;                   // "tilt"

  void Button1Click(ui::Component* Sender);
  void cootypeClick(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void BitBtn1Click(ui::Component* Sender);
  // Cartesian components to magnitude and angle, and back, on the fields as they stand. False,
  // after a message naming the field, when a field to convert holds no number: nothing changes.
  bool to_polar();
  bool to_cartesian();

 private:
  // The value behind a field's text as the dialog wrote it (the text is rounded); it holds while
  // the text is unchanged.
  struct held_value {
    std::string text;
    double value;
  };
  // The texts and values of one converted field group before a notation switch, and the texts the
  // switch wrote: switching back with those texts untouched restores the group as it was.
  struct switch_memo {
    std::vector<held_value> before, written;
  };
  // The field's number: the value behind it while its text is the one the dialog wrote, else the
  // typed text read through the number reader (a message names the field when it is no number).
  bool value_of(ui::MaskEdit* e, double& v, double least = -FLT_MAX, double most = FLT_MAX);
  // Writes v into the field with the print format and keeps the value behind the text.
  void show(ui::MaskEdit* e, const char* format, double v);
  // Writes the text into the field with the value behind it.
  void hold(ui::MaskEdit* e, const held_value& h);
  // Reads every field of the list; false after the first that holds no number.
  bool values_of(const std::vector<ui::MaskEdit*>& fields, std::vector<double>& values);
  // The label the user sees beside a field (the second field of a row is its angle).
  std::string label_of(const ui::MaskEdit* e) const;
  // The notation switch of C3, the defocus and the eight pairs; false, with nothing changed, when
  // a field holds no number.
  bool convert(bool to_cartesian_notation);

  // The texts the fields showed when the dialog opened: Ok stores only what was edited, so that
  // the rounding of the shown text never changes a slot.
  std::vector<std::pair<ui::MaskEdit*, std::string>> opened_texts_;
  int opened_topo_ = 0;  // the charge the spin showed on opening
  std::vector<std::pair<const ui::MaskEdit*, held_value>> held_;
  std::vector<std::pair<const ui::MaskEdit*, switch_memo>> memos_;
  int notation_ = 0;       // the notation the fields hold: 0 polar, 1 Cartesian
  bool switching_ = false;  // cootype set from code: no conversion
};

// The dialog's global pointer; the conditions window keeps its own and leaves this unset.
extern TAber* Aber;
