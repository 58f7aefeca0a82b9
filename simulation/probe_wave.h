// SPDX-License-Identifier: GPL-3.0-or-later
// The probe wave in reciprocal space: aperture, aberration phase, position ramp and normalisation.
// The aperture samples and their aberration factor are kept between calls while the optics stay the same.
#pragma once

#include <vector>

#include "simulation/lens_aberrations.h"

// Optics that shape the wave; everything except the probe position.
struct probe_wave_optics {
  double lambda = 0;         // wavelength, angstrom
  lens_aberrations lens;     // the aberrations (lens_aberrations.h)
  double inner_mrad = 0;     // inner aperture semi-angle
  double outer_mrad = 0;     // outer aperture semi-angle
  float shx = 0, shy = 0;    // aperture centre shift, 1/angstrom
  int q = 0;                 // vortex charge
  bool operator==(const probe_wave_optics&) const = default;
};

// Frequency axes of the window (k, k squared) and of the full grid (for the azimuth), 1/angstrom.
struct probe_wave_axes {
  const float *kx, *ky, *kx2, *ky2, *kxf, *kyf;
  int npx, npy;
  bool operator==(const probe_wave_axes&) const = default;
};

struct probe_wave_extremes {
  float max_re, max_im, min_re, min_im;
};

class probe_wave_builder {
 public:
  // Writes the normalised wave of a probe displaced by (dx, dy) angstrom from the window origin into
  // the npx rows of npy samples of re and im (transform order); the sum of squared moduli becomes 1
  // unless no sample lies in the aperture (then the wave is all zero). Returns the extremes.
  probe_wave_extremes build(const probe_wave_optics& optics, const probe_wave_axes& axes, double dx, double dy,
                            float** re, float** im);
  // Drops the kept aperture samples (after the axes' contents were changed in place).
  void invalidate() { valid_ = false; }
  // Number of samples inside the aperture at the last build.
  int aperture_samples() const { return kept_; }

 private:
  void prepare(const probe_wave_optics& optics, const probe_wave_axes& axes);

  bool valid_ = false;
  probe_wave_optics optics_;
  probe_wave_axes axes_{};
  // Adjacent aperture samples of one row: first column, index of the first kept factor, count.
  struct aperture_run {
    int column, first, length;
  };
  std::vector<int> row_runs_;          // first run of each row; row_runs_[npx] = number of runs
  std::vector<aperture_run> runs_;     // runs, row by row, in column order
  double norm_ = 0.0;                  // sum of the squared moduli of the kept factors
  int kept_ = 0;                       // number of aperture samples (the first kept_ factors)
  std::vector<unsigned char> inside_;  // one row's aperture test
  std::vector<float> aber_re_, aber_im_;  // exp(-i chi) of each aperture sample
  std::vector<double> thy_, extra_;       // one row's beam angles along y and vortex phases
  std::vector<float> ramp_x_re_, ramp_x_im_, ramp_y_re_, ramp_y_im_;
};
