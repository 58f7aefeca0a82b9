// SPDX-License-Identifier: GPL-3.0-or-later
// Split-step propagation of a two-component electron wave (a spinor) through field plates. A step
// is a Fresnel step in reciprocal space followed by one 2 x 2 operator per pixel in real space:
// the diagonal phase of the plate (the same for both components) times the Pauli rotation
// exp(i mu_B dz / (gamma hbar v) sigma . B), gamma the beam's relativistic factor. The wave goes to reciprocal space with the positive
// exponent, unscaled, and back with the negative exponent; the 1/N^2 is folded into the Fresnel
// factor, as in the in-process propagation.
#pragma once

#include <fftw3.h>

#include <vector>

namespace suite {

// SI constants of the spin tools.
namespace spin_si {
constexpr double hbar = 1.054571817e-34;
constexpr double charge = 1.602176634e-19;
constexpr double mass = 9.1093837015e-31;
constexpr double bohr_magneton = 9.2740100783e-24;
constexpr double light = 299792458.0;
constexpr double rest_kev = 510.99895;
}  // namespace spin_si

// Relativistic factor and electron speed (m/s) for a beam energy in keV.
double lorentz_gamma(double kev);
double electron_speed(double kev);

class spinor_stepper {
 public:
  // An n x n wave (n a power of two) of side extent angstrom at the beam energy kev.
  spinor_stepper(int n, double extent, double kev, int threads = 1);
  ~spinor_stepper();
  spinor_stepper(const spinor_stepper&) = delete;
  spinor_stepper& operator=(const spinor_stepper&) = delete;

  int n() const { return n_; }
  double extent() const { return extent_; }
  double kev() const { return kev_; }
  double pixel() const { return extent_ / n_; }
  double lambda() const { return lambda_; }
  // Component 0 (spin up) or 1 (spin down), row-major, index i * n + j (i along the first axis).
  fftwf_complex* component(int k) { return s_[k]; }
  const fftwf_complex* component(int k) const { return s_[k]; }
  double intensity(int k) const;

  // The Fresnel factor of a step of dz angstrom; dz 0 switches the Fresnel step off. band > 0
  // clears frequencies beyond that fraction of the Nyquist frequency.
  void set_fresnel(double dz, double band = 0.0);
  // The real-space operator of a step: phase (radians, n * n values or null), field components
  // in tesla (n * n values each, or null), and the Pauli angle per tesla. All null or zero: none.
  void set_operator(const float* phase, const float* bx, const float* by, const float* bz, double pauli_per_tesla);
  // The same with a field that is uniform over the window.
  void set_uniform_operator(double phase, double bx, double by, double bz, double pauli_per_tesla);

  // One step: Fresnel step, then the real-space operator.
  void step();
  // The two halves of a step, for symmetric splitting: fresnel(f) runs a Fresnel step of f times
  // the set dz; apply_operator the real-space part alone.
  void fresnel(double fraction);
  void apply_operator();
  // Multiplies the reciprocal-space wave by the disc |k| < k_max (1/A).
  void aperture(double k_max);
  // The wave in reciprocal space (F+ transform divided by n, so the intensity is kept), centred.
  void far_field(int k, std::vector<float>& re, std::vector<float>& im) const;

 private:
  void transform_in(fftwf_complex* w);
  void transform_out(fftwf_complex* w);
  void fill_axis(double dz, std::vector<float>& re, std::vector<float>& im) const;

  int n_;
  double extent_, kev_, lambda_;
  int threads_;
  fftwf_complex* s_[2];
  fftwf_plan in_ = nullptr, out_ = nullptr;
  double dz_ = 0.0, band_ = 0.0;
  std::vector<float> k2_;
  // Separable Fresnel factors per axis (one step, and a scratch for fractions of a step).
  std::vector<float> ax_re_, ax_im_, fx_re_, fx_im_;
  // Operator: 0 none, 1 phase only (2 floats a pixel), 2 full (8 floats a pixel).
  int op_kind_ = 0;
  std::vector<float> op_;
  float uniform_[8] = {};
  bool uniform_op_ = false;
};

}  // namespace suite
