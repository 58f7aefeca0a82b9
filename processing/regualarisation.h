// SPDX-License-Identifier: GPL-3.0-or-later
// The regularisation dialog of the inverse filter: the spectral power estimates shown to the user,
// the weight and offset of the filter and its scheme. Made anew for each use, run modally.
#pragma once

#include "platform/ui/controls.h"

class immagini;

class Tregualarisation : public ui::Form {
 public:
  explicit Tregualarisation(ui::Component* owner);

  // Fills the estimates from the transforms G (data) and H (blur), each "%6.5g": SNest = lo + hi,
  // NNest = lo, SNratio = hi / lo, setoff = lo / hi with lo, hi the noise levels of |G|^2, and
  // setlam = total(H x H) / the regulariser norm of H.
  void fill_estimates(const immagini& G, const immagini& H);
  // After Ok: a = setlam (-1 for the threshold scheme) and b = setoff, read as numbers.
  // False (with a message naming the field) when lamda or offset is not one finite number, or is
  // below 0 (lamda with the Laplacian and max entropy schemes; offset always).
  bool read_parameters(double& a, double& b) const;

  ui::GroupBox* GroupBox1;
  ui::Label* Label1;
  ui::Label* Label2;
  ui::Label* Label3;
  ui::Label* Label4;
  ui::Label* Label5;
  ui::MaskEdit* SNest;
  ui::MaskEdit* NNest;
  ui::MaskEdit* SNratio;
  ui::MaskEdit* setlam;
  ui::MaskEdit* setoff;
  ui::RadioGroup* metodo;
  ui::Button* Ok;
  ui::Button* cancel;
};

// The most recent regularisation dialog (owned by the application object).
extern Tregualarisation* regualarisation;

// Creates the dialog, fills its estimates from G and H when both are given and shows it modally.
// On Ok stores the inverse filter's a and b and returns true; on Cancel returns false.
bool ask_regularisation(double& a, double& b, const immagini* G = nullptr, const immagini* H = nullptr);
