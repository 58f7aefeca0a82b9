// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/ctf_refine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/minimizers.h"
#include "foundation/slice_numerics.h"
#include "mainwindow/form1.h"
#include "mainwindow/option_block.h"
#include "profiletools/profile_analysis.h"
#include "simulation/loop_cl.h"
#include "simulation/probe_cl.h"
#include "simulation/sampling.h"

namespace {

// The share of a diffractogram's variance that its averages over rings about the zero frequency
// explain, with the zero frequency at element (0, 0) (transform order) or at the middle (centred).
// The rings of a transfer function are concentric about the zero frequency, so the layout in
// which the rings explain more is the image's own.
double ring_share(const immagini& image, bool centred) {
  const int nx = image.nx, ny = image.ny;
  double wx = 0, wy = 0;
  frequency_extents(image, wx, wy);
  double dkx = nx > 0 ? std::fabs(wx) / nx : 1, dky = ny > 0 ? std::fabs(wy) / ny : 1;
  if (!(dkx > 0) || !std::isfinite(dkx)) dkx = 1;
  if (!(dky > 0) || !std::isfinite(dky)) dky = 1;
  const double bin = std::min(dkx, dky);
  std::vector<double> sum, count;
  double total = 0, total2 = 0, n = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      // A complex transform is read by its modulus, as the diffractogram squares it.
      const double x = image.im != nullptr ? std::hypot(image.re[i][j], image.im[i][j]) : image.re[i][j];
      if (!std::isfinite(x)) continue;
      const int a = centred ? i - nx / 2 : (i <= nx / 2 ? i : i - nx);
      const int b = centred ? j - ny / 2 : (j <= ny / 2 ? j : j - ny);
      const size_t r = static_cast<size_t>(std::lround(std::hypot(a * dkx, b * dky) / bin));
      if (r >= sum.size()) sum.resize(r + 1, 0.0), count.resize(r + 1, 0.0);
      sum[r] += x;
      count[r] += 1;
      total += x;
      total2 += x * x;
      n += 1;
    }
  const double variance = total2 - total * total / std::max(n, 1.0);
  if (!(variance > 0)) return 0;
  double explained = -total * total / n;
  for (size_t r = 0; r < sum.size(); ++r)
    if (count[r] > 0) explained += sum[r] * sum[r] / count[r];
  return explained / variance;
}

// Scratch diffractogram: the power spectrum with its zero frequency central and its minimum at 0.
// A diffractogram in transform order has its quadrants swapped; one already centred is taken as
// it is.
void prepare_diffractogram(const immagini& image) {
  immagini& d = profile_analysis_state().scratch_image;
  d = image;
  if (ring_share(image, false) >= ring_share(image, true)) d.swap_quadrants(d);
  d.square(d);
  d.roi_full();
  float s[8];
  d.statistics(s, 1);
  d.add_constant(-s[3]);
}

// The trial table: the main table with the diffractogram's sampling. False when the
// diffractogram's axes are no spatial frequencies (checked before it is prepared).
bool prepare_trial_table() {
  profile_analysis_module& st = profile_analysis_state();
  st.scratch_params.copy_values(analysis_parameter_table());
  return sampling_into_params(st.scratch_image, st.scratch_params);
}

bool frequencies_usable(const immagini& image) {
  double kx = 0, ky = 0;
  return frequency_extents(image, kx, ky);
}

}  // namespace

double ctf_merit(double* v) {
  profile_analysis_module& st = profile_analysis_state();
  Param_cl& t = st.scratch_params;
  const bool astig = st.ctf_parameter_count == 3;
  t.set(1, static_cast<float>(v[1]));
  if (astig) {
    t.set(14, static_cast<float>(v[2]));
    t.set(15, static_cast<float>(v[3]));
  }
  if (std::fabs(v[1]) > 10000) return 1.0;

  const option_block& o = analysis_options();
  probe_cl probe(t);
  const immagini& d = st.scratch_image;
  if (probe.nx != d.nx || probe.ny != d.ny || probe.nx < 4 || probe.ny < 4) return 1.0;
  // The model on the diffractogram's own frequencies, zero at element (0, 0).
  probe.make_ctf_on_grid(static_cast<float>(o.CTFA), o.ENVON, 0);
  probe.to_real();

  // The model intensity, averaged over k and -k (a diffractogram is centrosymmetric) and compared
  // with the centred diffractogram pixel by pixel, leaving out frequencies below 0.04 1/A.
  const int nx = d.nx, ny = d.ny;
  double width_x = 0, width_y = 0;
  frequency_extents(d, width_x, width_y);
  const double dkx = width_x / nx, dky = width_y / ny, cut2 = 0.04 * 0.04;
  double n = 0, sd = 0, sm = 0, sdd = 0, smm = 0, sdm = 0, count = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const double kx = (i - nx / 2) * dkx, ky = (j - ny / 2) * dky;
      if (kx * kx + ky * ky < cut2) continue;
      const int a = (i + nx - nx / 2) % nx, b = (j + ny - ny / 2) % ny;  // transform-order element
      const double c = 0.5 * (double(probe.re[a][b]) + probe.re[(nx - a) % nx][(ny - b) % ny]);
      const double m = c * c, x = d.re[i][j];
      n += m;
      sd += x, sm += m, sdd += x * x, smm += m * m, sdm += x * m;
      count += 1;
    }
  // Overlap of the two intensities divided by both their norms: 1 only when the model is
  // proportional to the diffractogram. With the normalisation flag the means are taken out first
  // (a correlation coefficient), so that a constant background does not pull the fit.
  double merit = 1.0;
  if (st.ctf_normalise != 0) {
    const double cov = sdm - sd * sm / count, vd = sdd - sd * sd / count, vm = smm - sm * sm / count;
    if (count > 0 && vd > 0 && vm > 0) merit = -cov / std::sqrt(vd * vm);
  } else if (sdd > 0 && smm > 0) {
    merit = -sdm / std::sqrt(sdd * smm);
  }
  ++st.ctf_trials;
  if (astig)
    std::printf("foc %f (%f %f) aim%e  ..%f.. \n", v[1], v[2], v[3], merit, n);
  else
    std::printf("foc %f  aim%e  ..%f.. \n", v[1], merit, n);
  return merit;
}

int refine_ctf(const immagini& image, int normalise, int mode) {
  profile_analysis_module& st = profile_analysis_state();
  st.ctf_normalise = normalise;
  const int p = mode == 1 ? 3 : 1;
  st.ctf_parameter_count = p;
  if (!frequencies_usable(image)) return -2;
  prepare_diffractogram(image);
  prepare_trial_table();
  double v[4] = {0, st.scratch_params.get(1), st.scratch_params.get(14), st.scratch_params.get(15)};
  std::vector<double> cells(static_cast<size_t>((p + 1) * (p + 1)), 0.0);
  std::vector<double*> xi(static_cast<size_t>(p + 1));
  for (int i = 0; i <= p; ++i) {
    xi[static_cast<size_t>(i)] = cells.data() + static_cast<size_t>(i) * (p + 1);
    xi[static_cast<size_t>(i)][i] = 1.0;
  }
  st.ctf_trials = 0;
  // The merit oscillates with the defocus (each ring that moves by one ring spacing meets the
  // next), so a local search from the start ends in the nearest side minimum. The defocus is first
  // scanned over the capture range, start +- 100 A, in steps that move the outermost ring by an
  // eighth of a ring spacing at most; the local search starts from the best of the scan.
  {
    const immagini& d = st.scratch_image;
    double wx = 0, wy = 0;
    frequency_extents(d, wx, wy);
    const double kx = 0.5 * std::fabs(wx), ky = 0.5 * std::fabs(wy), k2 = kx * kx + ky * ky;
    const double lambda = wavelength(st.scratch_params.get(18));
    const double span = 100;
    double step = 10;
    if (k2 > 0 && lambda > 0 && std::isfinite(k2 * lambda)) step = std::min(step, 1 / (4 * lambda * k2));
    step = std::max(step, 2 * span / 400);  // 401 trials at most
    const double start = v[1];
    const double first = ctf_merit(v);
    double best = v[1], best_merit = first;
    bool varies = false;
    for (int k = 0;; ++k) {
      const double f = start - span + k * step;
      if (f > start + span) break;
      double t[4] = {v[0], f, v[2], v[3]};
      const double m = ctf_merit(t);
      varies = varies || m != first;
      if (m < best_merit) best_merit = m, best = f;
    }
    // A diffractogram without rings (a flat image) gives the same merit for every defocus: there
    // is nothing to fit, and the table keeps its values.
    if (!varies) return -1;
    v[1] = best;
  }
  int iterations = 0;
  double fret = 0;
  // Powell stops when an iteration no longer lowers the merit by more than this fraction of it: the
  // merit is a correlation of order 1 computed from single-precision images, so a few parts in 1e7
  // is the last change that means anything. (A tolerance of 1.0 stopped after the first sweep
  // of the directions, far from the astigmatism.)
  powell(v, xi.data(), p, 1e-6, iterations, fret, [](double* q) { return ctf_merit(q); });
  st.scratch_params.set(1, static_cast<float>(v[1]));
  if (p == 3) {
    st.scratch_params.set(14, static_cast<float>(v[2]));
    st.scratch_params.set(15, static_cast<float>(v[3]));
  }
  analysis_parameter_table().copy_values(st.scratch_params);
  return 0;
}

profili try_ctf(const immagini& image, int, const float range[3]) {
  profile_analysis_module& st = profile_analysis_state();
  st.ctf_parameter_count = 1;
  profili curve;
  if (!frequencies_usable(image)) return curve;
  prepare_diffractogram(image);
  prepare_trial_table();
  const float from = range[0], to = range[1], step = range[2];
  // A step that is not above 0, or so small that the sweep would run for days, gives no trial.
  const bool runs = step > 0 && std::isfinite(step) && std::isfinite(from) && (to - from) / step < 1e6;
  if (!runs && from < to) std::printf("try CTF: the defocus step %g does not end the sweep: no trial\n", step);
  // Both ends of the range are tried; the values count by index, so no rounding piles up.
  const int trials = runs ? loop_value_count(from, to, step) : 0;
  for (int i = 0; i < trials; ++i) {
    const float d = loop_value(from, step, i);
    double v[4] = {0, d, 0, 0};
    curve.add_point(d, ctf_merit(v));
  }
  // The table takes the diffractogram's sampling; its defocus stays the user's, since a trial
  // only shows the merit and fits nothing.
  Param_cl& table = analysis_parameter_table();
  const float defocus = table.get(1);
  table.copy_values(st.scratch_params);
  table.set(1, defocus);
  if (Form1) Form1->profiles.add(curve);
  return curve;
}
