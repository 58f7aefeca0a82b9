// SPDX-License-Identifier: GPL-3.0-or-later
// Probe, spinor start, plate stepping and results of the spin tools.
#include "suite/common/spin_run.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "image/fft_plans.h"
#include "suite/common/answers.h"

namespace suite {

// Exits with bad_input when the file is absent, unreadable, not square or of a side that is not a
// power of two, so later code may take the probe as a power-of-two square.
immagini load_spin_probe(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) fail(bad_input, "probe file " + path + " missing");
  immagini p;
  if (p.read_t32(path.c_str()) != 0) fail(bad_input, "probe file " + path + " unreadable");
  if (p.nx != p.ny || !power_of_two(p.nx))
    fail(bad_input, "probe file " + path + " is " + std::to_string(p.nx) + " x " + std::to_string(p.ny) +
                        ": a square whose side is a power of two is needed");
  // A probe of any type other than 2 is multiplied by 1 + 0i, which keeps its values; start_spinor
  // reads both re and im of every pixel.
  if (p.type != 2) {
    const double one[2] = {1.0, 0.0};
    p.mul_complex_constant(one);
  }
  return p;
}

// Component k receives states[state][k] times f times the probe. f is 1 for the pure states 1 and
// 2 and 1/sqrt(2) for the others, so the two components together keep the probe's intensity. For
// state 3 (y), up is probe/sqrt(2) and down is i probe/sqrt(2). The probe is read over the
// stepper's n x n pixels, so its side must be at least n.
void start_spinor(spinor_stepper& s, const immagini& probe, int state, int px, int py) {
  using c = std::complex<double>;
  const double h = std::sqrt(0.5);
  static const c states[6][2] = {{c(1, 0), c(1, 0)}, {c(1, 0), c(0, 0)},  {c(0, 0), c(1, 0)},
                                 {c(1, 0), c(0, 1)}, {c(1, 0), c(-1, 0)}, {c(1, 0), c(0, -1)}};
  const double f = state == 1 || state == 2 ? 1.0 : h;
  const int n = s.n();
  // This is a circular shift. With n 8, pixel 6 shifted by 3 lands on 1, and pixel 1 shifted by -3
  // lands on ((-2 % 8) + 8) % 8 = 6. The double modulo keeps negative shifts in range.
  auto wrap = [n](long v) { return static_cast<int>(((v % n) + n) % n); };
  for (int k = 0; k < 2; k++) {
    const c a = states[state][k] * f;
    fftwf_complex* w = s.component(k);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const c v = a * c(probe.re[i][j], probe.im[i][j]);
        fftwf_complex& t = w[static_cast<size_t>(wrap(i + px)) * n + wrap(j + py)];
        t[0] = static_cast<float>(v.real());
        t[1] = static_cast<float>(v.imag());
      }
  }
}

void fields_from_image(const immagini& field, double thickness, std::vector<float>& bx, std::vector<float>& by) {
  const double L = thickness * 1e-10;
  // f is hbar/(eL) with L in metres; a thickness of 0 or less gives f 0 and so zero fields.
  const double f = L > 0.0 ? spin_si::hbar / (spin_si::charge * L) : 0.0;
  const size_t n = static_cast<size_t>(field.nx), m = static_cast<size_t>(field.ny);
  bx.assign(n * m, 0.0f);
  by.assign(n * m, 0.0f);
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < m; j++) {
      by[i * m + j] = static_cast<float>(-field.re[i][j] * f);
      // Only a complex field image (type 2) carries the imaginary part, so for any other type bx
      // stays all zero.
      if (field.type == 2) bx[i * m + j] = static_cast<float>(-field.im[i][j] * f);
    }
}

void run_plates(spinor_stepper& s, const std::vector<plate_action>& plates, splitting how, int sample_every) {
  // With a 1e4 A window of 1024 pixels (pixel 9.77 A) and lambda 0.037 A, the limit is about 2580
  // A. A 5000 A plate then takes ceil(1.94) = 2 steps of 2500 A.
  const double dz_max = s.pixel() * s.pixel() / s.lambda();
  const double v = electron_speed(s.kev()), g = lorentz_gamma(s.kev());
  const size_t count = static_cast<size_t>(s.n()) * static_cast<size_t>(s.n());
  // Counts steps over all plates, so the console sample runs on across plate boundaries.
  long done = 0;
  for (const plate_action& p : plates) {
    // The aperture comes before the thickness test, so a plate of zero thickness can act as an
    // aperture alone; the angle over lambda gives the cut-off frequency in 1/A.
    if (p.aperture_angle > 0.0) s.aperture(p.aperture_angle / s.lambda());
    // The negated test also skips a NaN thickness.
    if (!(p.thickness > 0.0)) continue;
    const double steps_needed = std::ceil(p.thickness / dz_max);
    if (steps_needed > 200000)
      fail(unsupported, "plate " + p.label + " needs " + std::to_string(static_cast<long>(steps_needed)) +
                            " steps (more than 200000): use fewer pixels or a thinner plate");
    const long steps = std::max(1L, static_cast<long>(steps_needed));
    const double dz = p.thickness / static_cast<double>(steps), dz_m = dz * 1e-10, L_m = p.thickness * 1e-10;
    // A propagation factor of 0 gives dz 0, which switches the Fresnel step off. The band-limited
    // splitting clears frequencies beyond 2/3 of Nyquist.
    s.set_fresnel(dz * p.propagation, how == splitting::symmetric_band_limited ? 2.0 / 3.0 : 0.0);
    // Diagonal phase per step: the map's share dz/L, less the A^2 term hbar phi^2 dz / (2 gamma m v L^2).
    std::vector<float> phase;
    // Built only when there is a map and a term that uses it; summed over all steps, the dz/L
    // shares give the whole map once.
    if (!p.phase.empty() && (p.diagonal != 0.0 || p.a2 != 0.0)) {
      phase.resize(count);
      const double a2 = p.a2 * spin_si::hbar * dz_m / (2.0 * g * spin_si::mass * v * L_m * L_m);
      for (size_t k = 0; k < count; k++) {
        const double phi = p.phase[k];
        phase[k] = static_cast<float>(p.diagonal * phi * dz / p.thickness - a2 * phi * phi);
      }
    }
    // Pauli angle per tesla, mu_B dz / (gamma hbar v): the spin turns by e B dz / (gamma m v).
    const double per_tesla = p.pauli * spin_si::bohr_magneton * dz_m / (g * spin_si::hbar * v);
    // by is read whenever bx is non-empty, so both must hold n * n values.
    const bool transverse = !p.bx.empty() && per_tesla != 0.0;
    // Three cases. An axial field without map or transverse field needs one operator for all
    // pixels. No field at all gives a phase-only operator or none. Anything else builds 8 floats
    // per pixel, with bz repeated over the grid. The arrays are read only during the set call, so
    // phase and bz may go out of scope before stepping.
    if (!transverse && p.phase.empty() && p.bz != 0.0)
      s.set_uniform_operator(0.0, 0.0, 0.0, p.bz, per_tesla);
    else if (!transverse && p.bz == 0.0)
      s.set_operator(phase.empty() ? nullptr : phase.data(), nullptr, nullptr, nullptr, 0.0);
    else {
      std::vector<float> bz;
      if (p.bz != 0.0) bz.assign(count, static_cast<float>(p.bz));
      s.set_operator(phase.empty() ? nullptr : phase.data(), transverse ? p.bx.data() : nullptr,
                     transverse ? p.by.data() : nullptr, bz.empty() ? nullptr : bz.data(), per_tesla);
    }
    std::printf("plate %s: %ld steps of %g A\n", p.label.c_str(), steps, dz);
    const bool symmetric = how != splitting::plain;
    // Symmetric splitting puts half a Fresnel step before the first operator and after the last.
    // For 3 steps this gives F(0.5) O F(1) O F(1) O F(0.5), still 3 dz of propagation in all; for
    // 1 step, F(0.5) O F(0.5).
    if (symmetric) s.fresnel(0.5);
    for (long k = 0; k < steps; k++) {
      if (symmetric) {
        s.apply_operator();
        s.fresnel(k + 1 == steps ? 0.5 : 1.0);
      } else {
        s.step();
      }
      done++;
      if (sample_every > 0 && done % sample_every == 0) {
        const double u = s.intensity(0), d = s.intensity(1);
        // Fractions of the summed intensity of both components.
        std::printf("step %ld: up %f down %f\n", done, u / (u + d), d / (u + d));
      }
    }
  }
}

namespace {

void write_component(const spinor_stepper& s, int k, int output, const std::string& name) {
  const int n = s.n();
  const size_t nn = static_cast<size_t>(n);
  std::vector<float> re(nn * nn), im(nn * nn);
  // Any output other than 0 or 1 takes the padded far field.
  if (output == 0) {
    const fftwf_complex* w = s.component(k);
    for (size_t p = 0; p < nn * nn; p++) re[p] = w[p][0], im[p] = w[p][1];
  } else if (output == 1) {
    s.far_field(k, re, im);
  } else {
    const size_t m = 2 * nn;
    fftwf_complex* w = fftwf_alloc_complex(m * m);
    if (w == nullptr) fail(not_written, "out of memory for the padded far field");
    // The grid is zeroed and the wave placed at offset n/2, so the wave sits centred in the
    // doubled window.
    std::memset(w, 0, sizeof(fftwf_complex) * m * m);
    const fftwf_complex* src = s.component(k);
    for (size_t i = 0; i < nn; i++)
      for (size_t j = 0; j < nn; j++) {
        w[(i + nn / 2) * m + j + nn / 2][0] = src[i * nn + j][0];
        w[(i + nn / 2) * m + j + nn / 2][1] = src[i * nn + j][1];
      }
    // Backward is the positive exponent, the same direction far_field uses.
    fftwf_plan plan = fft_plans::plan_2d(2 * n, 2 * n, FFTW_BACKWARD, true, 1);
    // w is freed before fail leaves this function.
    if (plan == nullptr) {
      fftwf_free(w);
      fail(not_written, "no transform for the padded far field");
    }
    fftwf_execute_dft(plan, w, w);
    // Dividing by m = 2n keeps the total intensity of the 2n x 2n transform. Only its central n x
    // n part is copied out, so intensity outside it is not written.
    const float scale = 1.0f / static_cast<float>(m);
    for (size_t i = 0; i < nn; i++)
      for (size_t j = 0; j < nn; j++) {
        // Centred: frequency (i - n/2, j - n/2) of the 2n grid.
        const size_t fi = (i + m - nn / 2) % m, fj = (j + m - nn / 2) % m;
        re[i * nn + j] = w[fi * m + fj][0] * scale;
        im[i * nn + j] = w[fi * m + fj][1] * scale;
      }
    fftwf_free(w);
  }
  immagini out(n, n, 2);
  for (size_t i = 0; i < nn; i++) {
    std::memcpy(out.re[i], &re[i * nn], sizeof(float) * nn);
    std::memcpy(out.im[i], &im[i * nn], sizeof(float) * nn);
  }
  // The exit wave spans the window; a far field of n pixels spans n / extent 1/A, and the far field
  // of the wave padded to 2n pixels takes half that step.
  if (output == 0) {
    out.size_x = out.size_y = s.extent();
  } else {
    // With n 1024 and a 1e4 A window, the far field spans 0.1024 1/A and the padded one 0.0512
    // 1/A.
    out.size_x = out.size_y = n / (output == 1 ? s.extent() : 2 * s.extent());
    std::snprintf(out.unit_x, sizeof out.unit_x, "1/A");
    std::snprintf(out.unit_y, sizeof out.unit_y, "1/A");
  }
  out.set_param(static_cast<float>(s.kev()), 16);
  write_t32_result(out, name);
}

}  // namespace

void write_spin_results(const spinor_stepper& s, int output, const std::string& name) {
  // A field too strong for the grid overflows the phases: such a wave is no result.
  if (!std::isfinite(s.intensity(0)) || !std::isfinite(s.intensity(1)))
    fail(unsupported, "the wave is not finite after the plates (a field too strong for the grid): nothing written");
  write_component(s, 0, output, "s1_" + name);
  // Only exit_error is caught here. s1 is removed and the error passed on, so s1 does not stay
  // without s2.
  try {
    write_component(s, 1, output, "s2_" + name);
  } catch (const exit_error&) {
    // Both components or none.
    std::remove(("s1_" + name).c_str());
    throw;
  }
  const double u = s.intensity(0), d = s.intensity(1);
  std::printf("s1_%s: intensity %f, s2_%s: intensity %f\n", name.c_str(), u, name.c_str(), d);
}

}  // namespace suite
