// SPDX-License-Identifier: GPL-3.0-or-later
// The tilt and zone-axis dialog: the present zone axis, the crystal directions along the image's
// X and Y axes, and the conversion between beam-tilt angles (mrad) and the centre of the Laue
// circle in crystal indices (a cubic lattice of constant a = parameter slot 7).
//
// Use: build one for each question, show or hide the optional controls, fill the edits, call
// read_axes with the beam energy, run it modally and read the edits back on Ok. The dialog
// writes nothing outside its own controls.
#pragma once

#include "foundation/vectors.h"
#include "platform/ui/controls.h"

class Ttiltform : public ui::Form {
 public:
  explicit Ttiltform(ui::Component* owner);

  // ---- controls ----
  ui::MaskEdit *zax1, *zax2, *zax3;  // zone axis [u v w]
  ui::MaskEdit *xax1, *xax2, *xax3;  // crystal direction along the image's x axis
  ui::MaskEdit *yax1, *yax2, *yax3;  // crystal direction along the image's y axis
  ui::Button* ok;                    // completes X and Y from the zone axis and X
  ui::CheckBox* useUC;               // "UC coordinates"
  ui::Label* laue_label;             // "Center of laue zone"
  ui::MaskEdit *clc_i, *clc_j, *clc_k;
  ui::Button* Button3;  // Laue centre to tilt angles
  ui::Label* tilt_label;  // "Tilt angles"
  ui::MaskEdit *tiltx, *tilty;  // mrad
  ui::Button* Button4;  // tilt angles to Laue centre
  ui::Button* Button1;  // "OK"
  ui::Button* Button2;  // "Cancel"

  // ---- state filled by read_axes (laue_centre and beam_vector by Button3) ----
  double inv_lattice_const = 0;
  double inv_lambda = 0;
  double lambda = 0;
  double beam_energy = 0;
  vect3D zone_unit, x_unit, y_unit;
  vect3D laue_centre, beam_vector;

  // Shows or hides the Laue-centre group and the tilt-angle group (both hidden at first).
  void show_laue_centre(bool on);
  void show_tilt_angles(bool on);

  // Takes the beam energy (keV), the wavelength, the three directions of the edits (each
  // normalised; a zero direction stays zero) and 1/a from the main window's parameter table.
  // An energy that makes no wavelength is refused (beam_wavelength, naming the command): false,
  // nothing taken.
  bool read_axes(double kev, const char* command = "tilt");

  void okClick(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
};

// The last tilt dialog built.
extern Ttiltform* tiltform;
