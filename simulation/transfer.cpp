// SPDX-License-Identifier: GPL-3.0-or-later
// Transfer images of the probe optics (contrast transfer, joint phase of two beams), the sample-tilt
// ramp and the detector rings.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/number_utils.h"
#include "simulation/probe_cl.h"

namespace {
constexpr double kPi = 3.1415927;
constexpr double kTwoPiExact = 6.283185307179586;

struct extremes {
  float max_re, max_im, min_re, min_im;
};

extremes image_extremes(const immagini& img) {
  extremes e{img.re[0][0], img.im ? img.im[0][0] : 0.f, img.re[0][0], img.im ? img.im[0][0] : 0.f};
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) {
      e.max_re = std::max(e.max_re, img.re[i][j]);
      e.min_re = std::min(e.min_re, img.re[i][j]);
      if (img.im != nullptr) {
        e.max_im = std::max(e.max_im, img.im[i][j]);
        e.min_im = std::min(e.min_im, img.im[i][j]);
      }
    }
  return e;
}

// A transfer image lives in frequency space: its extents are reciprocal and so are its units.
void set_reciprocal_units(immagini& image) {
  std::strcpy(image.unit_x, "1/A");
  std::strcpy(image.unit_y, "1/A");
}

}  // namespace

void probe_cl::make_ctf(float w, int mode, int square) {
  // Half-step shift of every axis, each by half its own step, so that no frequency is exactly 0.
  const float d = nfx >= 3 ? -(kxf[2] - kxf[1]) / 2 : 0.f, dy = nfy >= 3 ? -(kyf[2] - kyf[1]) / 2 : 0.f;
  for (int i = 0; i < nfx; i++) kxf[i] += d, kx2f[i] = kxf[i] * kxf[i];
  for (int i = 0; i < npx; i++) kx[i] = kxf[i], kx2[i] = kx[i] * kx[i];
  for (int j = 0; j < nfy; j++) kyf[j] += dy, ky2f[j] = kyf[j] * kyf[j];
  for (int j = 0; j < npy; j++) ky[j] = kyf[j], ky2[j] = ky[j] * ky[j];
  wave_builder_.invalidate();

  centre[0] = static_cast<float>(npy / 2 + 0.5);
  centre[1] = static_cast<float>(npx / 2 + 0.5);
  double width_x, width_y;
  get_size(width_x, width_y);
  x0 = y0 = 0;
  ix0 = -npx / 2;
  iy0 = -npy / 2;

  const double kobj = aperture_objective * 0.001 / lambda, kobj2 = kobj * kobj;
  const lens_aberrations l = lens();
  const lens_path_evaluator path(l);
  const double to_phase = kTwoPiExact / lambda;
  // The transfer is taken relative to the phase at zero frequency (the unscattered beam), which
  // the half-step grid never samples.
  const double centre_value = to_phase * path(0.0, 0.0);
  // The phase at every frequency: the aperture, shifted or not, is applied in the second pass.
  for (int i = 0; i < npx; i++)
    for (int j = 0; j < npy; j++) re[i][j] = static_cast<float>(to_phase * path(lambda * kxf[i], lambda * kyf[j]));

  const double sh2 = double(shx) * shx + double(shy) * shy;
  // Envelopes of partial coherence: temporal from the defocus spread, spatial from the beam's
  // convergence semi-angle alpha (slot 6) acting on the gradient of the same W.
  const double spread = defocus_spread, alpha = aperture_outer * 0.001;
  const double spatial = (kPi * alpha / lambda) * (kPi * alpha / lambda);
  for (int i = 0; i < npx; i++)
    for (int j = 0; j < npy; j++) {
      const double k2 = double(kx2[i]) + ky2[j];
      const double s = k2 + sh2 - 2.0 * kx[i] * shx - 2.0 * ky[j] * shy;
      if (s < 0 || s > kobj2) {
        re[i][j] = 0.f;  // outside the (shifted) objective aperture: no transfer
        continue;
      }
      double v = re[i][j] - centre_value;
      if (mode == 1) {
        const double Et = std::exp(-0.5 * kPi * kPi * lambda * lambda * spread * spread * k2 * k2);
        double gx, gy;
        l.path_gradient(lambda * kxf[i], lambda * kyf[j], gx, gy);
        const double Es = std::exp(-spatial * (gx * gx + gy * gy));
        v = Et * Es * (std::sin(v) + w * std::cos(v));
      } else if (mode == 0) {
        v = std::sin(v) + w * std::cos(v);
      }
      if (square != 0) v = v * v;
      re[i][j] = static_cast<float>(v);
    }

  const extremes e = image_extremes(*this);
  write_optics_slots(128, e.max_re, e.max_im, e.min_re, e.min_im);
  set_param(static_cast<float>(lambda), 19);
  set_param(astig2, 12);
  set_param(static_cast<float>(astig2_angle * 180 / kPi), 13);
  set_param(C5, 35);
  set_param(astig3, 38);
  set_param(static_cast<float>(astig3_angle * 180 / kPi), 39);
  set_param(coma, 40);
  set_param(coma_angle, 41);
  set_size(nx / width_x, ny / width_y);
  set_reciprocal_units(*this);
  set_name("CTF");
}

void probe_cl::make_ctf_on_grid(float w, int mode, int square) {
  // make_ctf moves every axis down by half its step: starting half a step up leaves the samples on
  // the grid's frequencies.
  const float h = nfx >= 3 ? (kxf[2] - kxf[1]) / 2 : 0.f, hy = nfy >= 3 ? (kyf[2] - kyf[1]) / 2 : 0.f;
  for (int i = 0; i < nfx; i++) kxf[i] += h;
  for (int j = 0; j < nfy; j++) kyf[j] += hy;
  make_ctf(w, mode, square);
}

int probe_cl::make_joint_chi(double a, double b) {
  const double gx = a * std::cos(b * kPi / 180), gy = a * std::sin(b * kPi / 180);
  centre_at_middle();
  double width_x, width_y;
  get_size(width_x, width_y);
  x0 = y0 = 0;
  ix0 = -npx / 2;
  iy0 = -npy / 2;
  const double ki = aperture_inner * 0.001 / lambda, ko = aperture_outer * 0.001 / lambda;
  const double k2_inner = ki * ki, k2_outer = ko * ko;
  const double sh2 = double(shx) * shx + double(shy) * shy;
  const lens_path_evaluator path(lens());
  const double to_phase = kTwoPiExact / lambda;
  for (int i = 0; i < npx; i++)
    for (int j = 0; j < npy; j++) {
      const double k2 = double(kx2[i]) + ky2[j];
      const double s = k2 + sh2 - 2.0 * kx[i] * shx - 2.0 * ky[j] * shy;
      const double s2 = a * a + k2 - 2.0 * kx[i] * gx - 2.0 * ky[j] * gy;
      im[i][j] = 0.f;
      if (s < k2_inner || s > k2_outer || s2 < k2_inner || s2 > k2_outer) {
        re[i][j] = 0.f;
        continue;
      }
      // The second beam's phase is taken at k - g, its azimuth included.
      const double chi1 = path(lambda * kxf[i], lambda * kyf[j]);
      const double chi2 = path(lambda * (kxf[i] - gx), lambda * (kyf[j] - gy));
      re[i][j] = static_cast<float>(std::cos(to_phase * (chi1 - chi2)));
    }
  const extremes e = image_extremes(*this);
  write_optics_slots(64, e.max_re, e.max_im, e.min_re, e.min_im);
  set_param(static_cast<float>(aperture_inner * 0.001), 19);
  set_param(0.f, 27);
  set_param(0.f, 28);
  set_size(nx / width_x, ny / width_y);
  set_reciprocal_units(*this);
  set_name("joint chi");
  return 0;
}

void probe_cl::tilt_ramp() {
  const double tx = sample_tilt_x * 0.001 / lambda, ty = sample_tilt_y * 0.001 / lambda;
  const double px = size_x / nx, py = size_y / ny;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double phase = 6.2831854 * (tx * i * px + ty * j * py);
      const float c = static_cast<float>(std::cos(phase)), s = static_cast<float>(std::sin(phase));
      const float r = re[i][j], m = im[i][j];
      re[i][j] = r * c - m * s;
      im[i][j] = r * s + m * c;
    }
}

int probe_cl::detect() {
  for (int r = 0; r < n_rings; r++) ring_signal[r] = 0.0;
  double total = 0;
  for (int i = 0; i < npx; i++)
    for (int j = 0; j < npy; j++) {
      const double v = double(re[i][j]) * re[i][j] + double(im[i][j]) * im[i][j];
      total += v;
      const double k2 = double(kx2[i]) + ky2[j];
      for (int r = 0; r < n_rings; r++)
        if (ring_k2_inner[r] <= k2 && k2 <= ring_k2_outer[r]) ring_signal[r] += v;
    }
  if (total < 0.9) return -1;
  if (total > 1.1) return 1;
  return 0;
}
