// SPDX-License-Identifier: GPL-3.0-or-later
// The Fresnel propagator of one slice: separable x and y phase factors on the probe's window axes.
#pragma once

class probe_cl;

class propagatore {
 public:
  // Copies widths, window counts and beam tilt from the probe; dz is the slice thickness (angstrom).
  propagatore(const probe_cl& probe, double dz);
  ~propagatore();
  propagatore(const propagatore&) = delete;
  propagatore& operator=(const propagatore&) = delete;

  // Computes exp(-i pi dz (lambda k^2 - 2 k . tan(tilt))) split into its x and y factors.
  void make(const probe_cl& probe);
  // Multiplies the probe's window (in reciprocal space) by the factors inside its band limit and
  // clears it outside.
  void apply(probe_cl& probe) const;

  double width_x, width_y;  // angstrom
  double dz;                // angstrom
  double tx, ty;            // beam tilt, radian
  int nx, ny;               // window sample counts
  int nfx_a, nfx_b;         // the probe's full-grid x count (carried, unused)
  float *px_re, *px_im, *py_re, *py_im;
};
