// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic thin-foil elastic model, kept by the main window for the whole run.
// Built with the materials database loaded; the model's commands come with the strain windows.
#pragma once

#include "sample/matprop.h"

class thin_foil {
 public:
  // Prints "prova1", the working folder, and loads "materiali_ext.txt" (current folder, else DOZERU).
  thin_foil();
  ~thin_foil();
  thin_foil(const thin_foil&) = delete;
  thin_foil& operator=(const thin_foil&) = delete;

  matproplist materials;
};
