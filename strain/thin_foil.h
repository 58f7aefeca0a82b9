// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic elastic model of a thin cross-section foil cut from a periodic stack of a barrier and a
// strained quantum-well layer (cubic materials, free surfaces at x = +-t/2). The misfit profile of
// one period is a Fourier series; each harmonic relaxes towards the surfaces through hyperbolic and
// trigonometric terms fixed by the elastic constants. Lengths in nanometres.
// The foil is a [110] cross-section of (001) layers: x = [110] across the foil, y = [1-10] along the
// beam (plane strain), z = [001] the growth direction; hence the rotated compliances S11 - S/2 and
// S12 + S/2 across it.
// The series are elastic strains (against each layer's own lattice): "zz" along the growth
// direction z, "xx" across the foil x; the stress across the foil vanishes at x = +-t/2, and far
// from the surfaces the layers are biaxially strained: xx = -m, zz = 2 C12/C11 m, with m the
// local lattice constant's excess over the period's mean, relative to that mean.
#pragma once

#include <vector>

#include "sample/matprop.h"

class dali_im_cl;
class evl_object;

class thin_foil {
 public:
  // Prints "prova1", the working folder, loads "materiali_ext.txt" (current folder, else DOZERU)
  // and takes the GaAs elastic constants.
  thin_foil();
  ~thin_foil();
  thin_foil(const thin_foil&) = delete;
  thin_foil& operator=(const thin_foil&) = delete;

  matproplist materials;
  double period = 0;         // P = barrier_width + qw_width
  double a_barrier = 0;      // a1
  double a_qw = 0;           // a2
  double barrier_width = 0;  // L1
  double qw_width = 0;       // L2
  double alfa = 0;           // (C11 - C12) / (2 C44)
  double nu = 0;             // C12 / (C11 + C12)
  double c11 = 0, c12 = 0;
  double s11 = 0, s12 = 0;
  double s_aniso = 0;        // S11 - S12 - S44/2
  double foil_thickness = 0; // t
  double coef_a = 0;         // A
  double coef_b = 0;         // B
  int n_terms = 0;           // harmonics 1 .. n_terms - 1
  bool database_loaded = false;

  // Takes the elastic constants of a cubic material (done at construction for GaAs).
  void use_material(const matprop& m);
  void set_geometry(double t, double l2);
  void set_layers(double t, double l2, double l1, double misfit_ratio);

  double misfit_coefficient(double n) const;
  double wave_number(double n) const;
  double decay_real(double n) const;
  double decay_imag(double n) const;
  double compute_coef_a() const;
  double compute_coef_b() const;
  double boundary_g1(double n) const;
  double boundary_g2(double n) const;
  double boundary_g3(double n) const;
  double boundary_g4(double n) const;
  double zz_term(double n, double z, double x) const;
  double xx_term(double n, double z, double x) const;
  double zz_series(double z, double x) const;
  double xx_series(double z, double x) const;
  // The misfit strain of the layers against the mean lattice, sum of F(n) cos(k z) over the same
  // harmonics: the series above are the elastic strains, these plus the misfit the total ones.
  double misfit_series(double z) const;

  // Samples "zz" (which 0) or "xx" into the point list; 0, or -1 (with a message) when the model
  // cannot be evaluated (no materials database, or constants without a real decay).
  int fill_dali_map(dali_im_cl& image, double step, int n_terms, int which);
  // Integrates both series into the grid; npx, or -1 as above.
  int fill_grid(evl_object& grid, double step, int n_terms);

 private:
  // Per-harmonic constants, and the factors of a term that depend on x only.
  struct harmonic {
    double F, k, a, b, Dr, G1r, G2s, G3r, G4s;
  };
  harmonic harmonic_constants(double n) const;
  // Bracketed x factor of the zz (zz true) or xx term: the term is F cos(k z) times it.
  double x_factor(const harmonic& h, double x, bool zz) const;
  double term(double n, double z, double x, bool zz) const;
  bool can_sample() const;
  // Table of sum_n F_n cos(k_n z) x_factor_n(x) over the given z and x samples: [iz][ix].
  std::vector<std::vector<double>> series_table(const std::vector<double>& zs, const std::vector<double>& xs,
                                                bool zz) const;
};
