// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-of-intensity window: phase from a through-focus triplet (operands 1, 2, 3 as the
// under-focused, in-focus and over-focused intensities) by one of four solvers, with the derived
// fields, exit wave, sources and magnetisation, and a differential mode over two series held in the
// archive. A new window is made on every request; each keeps only its controls.
#pragma once

#include "platform/ui/controls.h"

class immagini;

class TTIEForm : public ui::Form {
 public:
  explicit TTIEForm(ui::Component* owner);

  void Button1Click(ui::Component* Sender);
  void set1Click(ui::Component* Sender);
  void set2Click(ui::Component* Sender);
  void DiffonClick(ui::Component* Sender);

  // The three working images from the operands (positive, normalised, aligned as the boxes say).
  bool prepare_series(immagini w[3]);
  // Aligns the three images on their regions of interest; false (message) when a region is empty.
  bool align_series(immagini w[3]);
  // Phase and the checked outputs of one triplet, appended to the archive.
  void run_series(const immagini& I1, const immagini& I2, const immagini& I3);
  // Phase alone, as the differential mode takes it.
  immagini phase_only(const immagini& I1, const immagini& I2, const immagini& I3);

  ui::Label* Label1;  // "2Δ"
  ui::Label* Label2;  // "Defocus ="
  ui::Label* Label3;  // "um"
  ui::Edit* dedef;
  ui::RadioGroup* Met;
  ui::RadioGroup* Bou;
  ui::CheckBox* align;
  ui::CheckBox* magon;
  ui::GroupBox* Output;
  ui::CheckBox* PhOn;
  ui::CheckBox* ContOn;
  ui::Label* Label4;  // "scale factor"
  ui::Edit* Sc1;
  ui::CheckBox* EwOn;
  ui::CheckBox* RotOn;
  ui::CheckBox* GradOn;
  ui::CheckBox* LapOn;
  ui::CheckBox* MagnetON;
  ui::CheckBox* Diffon;
  ui::CheckBox* debon;
  ui::CheckBox* Icos;
  ui::CheckBox* Igt0;
  ui::Button* set1;
  ui::Button* set2;
  ui::ListBox* lis1;
  ui::ListBox* lis2;
  ui::Button* Button1;
  // Hidden and without effect.
  ui::CheckBox* forceOn;
  ui::CheckBox* VOn;
  ui::CheckBox* AzOn;
  ui::RadioGroup* FieldType;

 private:
  float defocus() const;
  bool symmetric() const { return Bou->ItemIndex() == 1; }
  // The method's solver into P, named; false (message) for no method.
  bool solve(immagini& P, const immagini& I1, const immagini& I2, const immagini& I3, int mirror_flag);

  // The operands of the last series run and the operand its result became (index, list).
  int series_index_[3] = {-1, -1, -1}, series_list_[3] = {0, 0, 0};
  int result_arg_[2] = {-1, 0};
};

// The most recent transport-of-intensity window.
extern TTIEForm* TIEForm;
