// SPDX-License-Identifier: GPL-3.0-or-later
// Further probe waves: full aberration set with defocus-spread envelope, polar coefficient table,
// measured phase profile, aberration vector, and a wave limited by a mask image.
#include <cmath>
#include <cstring>

#include "foundation/number_utils.h"
#include "profile/profili.h"
#include "simulation/aber_vector.h"
#include "simulation/probe_cl.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;

struct sample {
  double kx, ky, kxf, kyf, k2, k;
  int i, j;
};

struct frame_options {
  bool ramp = true, envelope = true, normalise = true;
  const char* name = "probe";
};

// Shared frame of the builders: window origin and offsets, shifted aperture, position ramp,
// defocus-spread envelope, normalisation and header. keep(s) says whether an aperture sample counts;
// phase(s) gives the phase added to the ramp (radian).
template <class Keep, class Phase>
int build_in_frame(probe_cl& p, double x, double y, const frame_options& o, Keep keep, Phase phase) {
  p.centre_at_middle(1.5);
  double width_x, width_y;
  p.get_size(width_x, width_y);
  p.x0 = x;
  p.y0 = y;
  p.ix0 = static_cast<int>(std::floor(p.nfx * x / width_x)) - p.npx / 2;
  p.iy0 = static_cast<int>(std::floor(p.nfy * y / width_y)) - p.npy / 2;
  const double dx = x - p.ix0 * width_x / p.nfx, dy = y - p.iy0 * width_y / p.nfy;
  const double ki = p.aperture_inner * 0.001 / p.lambda, ko = p.aperture_outer * 0.001 / p.lambda;
  const double k2_inner = ki * ki, k2_outer = ko * ko;
  const double sh2 = double(p.shx) * p.shx + double(p.shy) * p.shy;
  const double spread = p.defocus_spread;
  double sum = 0;
  for (int i = 0; i < p.npx; i++)
    for (int j = 0; j < p.npy; j++) {
      p.re[i][j] = p.im[i][j] = 0.f;
      const sample s{p.kx[i], p.ky[j], p.kxf[i], p.kyf[j], double(p.kx2[i]) + p.ky2[j],
                     std::sqrt(double(p.kx2[i]) + p.ky2[j]), i, j};
      const double a = s.k2 + sh2 - 2.0 * s.kx * p.shx - 2.0 * s.ky * p.shy;
      if (a < k2_inner || a > k2_outer || !keep(s)) continue;
      double ph = phase(s);
      if (o.ramp) ph += kTwoPi * (dx * s.kx + dy * s.ky);
      const double amp =
          o.envelope ? std::exp(-4.934802346346645 * p.lambda * p.lambda * spread * spread * s.k2 * s.k2) : 1.0;
      p.re[i][j] = static_cast<float>(amp * std::cos(ph));
      p.im[i][j] = static_cast<float>(amp * std::sin(ph));
      sum += double(p.re[i][j]) * p.re[i][j] + double(p.im[i][j]) * p.im[i][j];
    }
  if (o.normalise && sum != 0) {
    const float f = static_cast<float>(1.0 / std::sqrt(sum));
    for (int i = 0; i < p.npx; i++)
      for (int j = 0; j < p.npy; j++) p.re[i][j] *= f, p.im[i][j] *= f;
  }
  float mr = p.re[0][0], mi = p.im[0][0], lr = mr, li = mi;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      mr = std::fmax(mr, p.re[i][j]);
      lr = std::fmin(lr, p.re[i][j]);
      mi = std::fmax(mi, p.im[i][j]);
      li = std::fmin(li, p.im[i][j]);
    }
  for (int w = 0; w < 64; w++) p.set_param(0.f, w);
  p.set_param(mr, 1);
  p.set_param(mi, 2);
  p.set_param(lr, 3);
  p.set_param(li, 4);
  p.set_param(static_cast<float>(width_x / p.nx), 14);
  p.set_param(static_cast<float>(width_y / p.ny), 15);
  p.set_param(static_cast<float>(p.E), 16);
  p.set_param(static_cast<float>(p.aperture_inner * 0.001), 19);
  p.set_param(static_cast<float>(p.x0), 27);
  p.set_param(static_cast<float>(p.y0), 28);
  p.record_aberrations();
  p.set_size(p.nx / width_x, p.ny / width_y);
  std::strcpy(p.unit_x, "1/A");
  std::strcpy(p.unit_y, "1/A");
  p.set_name(o.name);
  return 0;
}

double azimuth(double ky, double kx) { return kx == 0 && ky == 0 ? 0.0 : atan2_safe(ky, kx); }
}  // namespace

// Every builder takes its aberration phase from the probe's lens (lens_aberrations.h); they differ in
// how it is evaluated, the envelope, the vortex and the samples that count.

int probe_cl::make_probe_full(double x, double y) {
  const lens_path_evaluator path(lens());
  const double to_phase = kTwoPi / lambda;
  return build_in_frame(*this, x, y, {}, [](const sample&) { return true; }, [&](const sample& s) {
    const double chi = to_phase * path(lambda * s.kxf, lambda * s.kyf);
    // The vortex of charge q winds as in make_probe: exp(-i (chi + q phi)).
    return -chi - q * azimuth(s.kyf, s.kxf);
  });
}

int probe_cl::make_probe_polar(double x, double y) {
  // The polar table: T(N, m) theta^N / N cos(P(N, m) - m phi), P the direction m alpha of the term.
  const lens_aberrations l = lens();
  double T[7][7] = {}, P[7][7] = {};
  for (int t = 0; t < lens_term_count; t++) {
    const int N = lens_term_order[t] + 1, m = lens_term_fold[t];
    T[N][m] = l.c[t];
    P[N][m] = m * l.alpha[t];
  }
  return build_in_frame(*this, x, y, {}, [](const sample&) { return true; }, [&](const sample& s) {
    const double phi = azimuth(s.kyf, s.kxf), th = lambda * s.k;
    double chi = 0;
    for (int N = 2; N <= 6; N++)
      for (int m = N % 2; m <= N; m += 2)
        if (T[N][m] != 0) chi += std::pow(th, N) * (kTwoPi / lambda) * T[N][m] / N * std::cos(P[N][m] - m * phi);
    if (q != 0) chi += q * phi;
    return -chi;
  });
}

int probe_cl::make_probe_vector(double x, double y) {
  const double l = lambda;
  return build_in_frame(*this, x, y, {}, [](const sample&) { return true; }, [&](const sample& s) {
    return -aber_chi(aber_vector, l * s.kxf, l * s.kyf) * kTwoPi / l;
  });
}

int probe_cl::make_probe_profile(const profili& profile, double x, double y) {
  frame_options o;
  o.ramp = o.envelope = o.normalise = false;
  o.name = "probe sp";
  // The curve holds its end values beyond its first and last x, so that a curve short of the
  // aperture (or of one point) gives the phase it ends with, not 0.
  const int n = profile.get_len();
  int first = 0, last = 0;
  for (int k = 1; k < n; k++) {
    if (profile.get_x(k) < profile.get_x(first)) first = k;
    if (profile.get_x(k) > profile.get_x(last)) last = k;
  }
  auto phase = [&](double k) -> double {
    if (n <= 0) return 0.0;
    if (k <= profile.get_x(first)) return profile.get_y(first);
    if (k >= profile.get_x(last)) return profile.get_y(last);
    return profile.interp_y2(k);
  };
  return build_in_frame(*this, x, y, o, [](const sample&) { return true; },
                        [&](const sample& s) { return phase(s.k); });
}

int probe_cl::make_probe_mask(const immagini& mask, double x, double y) {
  const lens_path_evaluator path(lens());
  const double to_phase = kTwoPi / lambda;
  return build_in_frame(*this, x, y, {}, [&](const sample& s) { return mask.modulus_at(s.i, s.j) > 0.f; },
                        [&](const sample& s) { return -to_phase * path(lambda * s.kxf, lambda * s.kyf); });
}
