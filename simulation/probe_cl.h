// SPDX-License-Identifier: GPL-3.0-or-later
// The electron probe: a complex image carrying the beam optics read from the parameter table.
// Builders leave the wave in reciprocal space (transform order) with the extents set to samples / width.
#pragma once

#include "image/immagini.h"
#include "simulation/lens_aberrations.h"
#include "simulation/probe_wave.h"

class Param_cl;
class profili;

class probe_cl : public immagini {
 public:
  // Builds the probe from the table: slot 54 x 55 samples over slot 52 x 53 angstrom, optics and the
  // detector ring; prints the optics summary.
  explicit probe_cl(const Param_cl& table);
  // The same optics on a grid given apart from the table: rows x columns samples (each kept within
  // 1 .. 65536) over width_x x width_y angstrom; slots 52 to 55 are not read.
  probe_cl(const Param_cl& table, int rows, int columns, double width_x, double width_y);
  ~probe_cl();
  probe_cl(const probe_cl&) = delete;
  probe_cl& operator=(const probe_cl&) = delete;

  // The probe wave centred at (x0, y0) angstrom; the extents must hold the real-space widths.
  // Sets header, extremes and window origin; returns 0.
  int make_probe(double x0, double y0);
  // Copies the planes of an image (real part only for a real image) over the probe's rows and columns,
  // indices clamped into the source.
  void load_wave(const immagini& image);
  // Replaces the defocus (angstrom) used by the next build.
  void set_defocus(double df) { defocus = df; }
  // Signal of a detector ring; 0 for a ring that does not exist.
  double get_signal(int ring) const;
  // The aberrations of the probe's optics fields in the one convention of lens_aberrations.h; every
  // builder takes its phase from it (the vector builder from the equal aberration vector).
  lens_aberrations lens() const;

  // ---- wave variants and transfer images (simulation/probe_variants.cpp, simulation/transfer.cpp) ----
  // Probe waves with further aberration sets; each returns 0 and leaves the wave in reciprocal space.
  int make_probe_full(double x0, double y0);
  int make_probe_polar(double x0, double y0);
  int make_probe_vector(double x0, double y0);
  // Phase read from a curve of phase (radian) against |k| (1/angstrom); not normalised.
  int make_probe_profile(const profili& profile, double x0, double y0);
  // Only samples where the mask's modulus is above 0 count.
  int make_probe_mask(const immagini& mask, double x0, double y0);
  // Contrast transfer function into the real plane; w weighs the cosine part; mode 1 with the coherence
  // envelopes, 0 without, other: the aberration phase itself; square != 0 squares it. Shifts the
  // frequency axes by half a step (kept for later builds).
  void make_ctf(float w, int mode, int square);
  // make_ctf sampled on the grid's own frequencies (zero frequency at element (0, 0)), where the
  // transform of an image has its values: the transfer images a user compares with diffractograms.
  void make_ctf_on_grid(float w, int mode, int square);
  // cos of the phase difference between k and k - g, |g| = a (1/angstrom), direction b (degrees).
  int make_joint_chi(double a, double b);
  // Multiplies both planes by the phase ramp of the sample tilt.
  void tilt_ramp();
  // Fills the ring signals; -1 when the total intensity is below 0.9, 1 above 1.1, else 0.
  int detect();

  // Probe position, angstrom.
  double x0 = 0, y0 = 0;
  // Full-grid and window sample counts (the window is the whole grid).
  int nfx, nfy, npx, npy;
  int n_rings = 1;
  // Frequency axes (1/angstrom) and their squares: full grid, then window.
  float *kxf, *kyf, *kx2f, *ky2f;
  float *kx, *ky, *kx2, *ky2;
  double lambda;  // angstrom
  double k2max;   // band limit, 1/angstrom^2
  double Cs;                  // mm
  double aperture_inner;      // mrad
  double aperture_outer;      // mrad
  double aperture_objective;  // mrad
  double E;                   // kV
  double gamma;
  float astig2, astig2_angle;  // angstrom, radian
  float astig3, astig3_angle;
  float coma, coma_angle;
  float C5;  // mm
  float shx, shy;               // aperture centre shift, 1/angstrom
  float sample_tilt_x, sample_tilt_y;  // mrad
  float beam_tilt_x, beam_tilt_y;      // radian
  // Higher orders: amplitude (angstrom) and angle (radian), then the Cartesian pairs.
  float star, star_angle, astig4, astig4_angle, coma4, coma4_angle, lobe3, lobe3_angle, astig5, astig5_angle;
  float star_a, star_b, astig4_a, astig4_b, coma4_a, coma4_b, lobe3_a, lobe3_b, astig5_a, astig5_b;
  // Sixth-order two-, four- and six-fold terms (slots 80 .. 85): amplitude (angstrom), angle (radian).
  float c52, c52_angle, c54, c54_angle, c56, c56_angle;
  // Per detector ring: angles (mrad), k squared bounds (1/angstrom^2) and the detected signal.
  double *ring_inner, *ring_outer, *ring_k2_outer, *ring_k2_inner, *ring_signal;
  int q;  // vortex charge
  float aber_vector[128];
  float defocus_spread;  // angstrom
  int ix0 = 0, iy0 = 0;  // window origin, grid samples
  double defocus;        // angstrom

  // Header words of every aberration the probe is built with: defocus (11), A2 (12, 13 degrees),
  // Cs (18, mm), C5 (35, mm), A3 (38, 39 degrees), axial coma (40, 41 radians), 4-fold
  // astigmatism (42, 43), 4th-order coma (44, 45), three-lobe (46, 47), 5-fold astigmatism
  // (48, 49), star (57, 58), angles in degrees; word 59 = 1 marks them recorded.
  void record_aberrations();
  static constexpr int aberrations_recorded_word = 59;

 protected:
  // Clears header slots 0 .. cleared - 1, then writes the value extremes (slots 1-4), the pixel
  // sizes (14, 15), the beam energy (16) and every aberration (record_aberrations).
  void write_optics_slots(int cleared, float max_re, float max_im, float min_re, float min_im);

 private:
  probe_wave_builder wave_builder_;
};
