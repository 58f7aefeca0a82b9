// SPDX-License-Identifier: GPL-3.0-or-later
// Radial probe, MTF and chi curves by discrete Hankel sums, focal series and the focus fits.
#include "profiletools/profile_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/minimizers.h"
#include "foundation/slice_numerics.h"
#include "foundation/special_functions.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "mainwindow/option_block.h"
#include "simulation/lens_aberrations.h"
#include "simulation/probe_cl.h"

namespace {

constexpr double kPi = 3.1415927;
constexpr double kTwoPi = 6.2831854;
// Largest Bessel table kept (entries); larger grids evaluate the functions in the sums.
constexpr std::size_t kMaxTable = std::size_t{1} << 22;

using cplx = std::complex<double>;

// Half-width of the Gaussian focus distribution sampled by the sums, in standard deviations.
constexpr double kFocusReach = 5.0;

// Radius reached by the rays of the aperture (geometric optics): a ray at angle a = lambda k lands at
// Cs a^3 - df a, over the aperture's angles and, with a focus spread, over the defocus range sampled.
double geometric_extent(double cs_a, double df, double spread, double amin, double amax) {
  double reach = 0.0;
  for (const double d : {df - kFocusReach * spread, df + kFocusReach * spread})
    for (int i = 0; i <= 1000; ++i) {
      const double a = amin + (amax - amin) * i / 1000.0;
      reach = std::max(reach, std::fabs(cs_a * a * a * a - d * a));
    }
  return reach;
}

// The radial extent of the MTF sums: area (|Cs| lambda^3)^(1/4), but never less than the probe's
// own extent: the geometric spread of the aberrated rays plus 16 lambda / aperture. Without
// aberrations the aperture-limited probe's intensity falls off only as r^-3, and 16 lambda /
// aperture holds it to about 1 % of the transfer; a strongly aberrated probe spreads over
// Cs aperture^3, far beyond any radius set by (Cs lambda^3)^(1/4).
double mtf_rmax(const double* record, double spread = 0.0, double inner = 0.0) {
  const double e = record[2];
  const double lambda = analysis_wavelength(e);
  const double cs = std::fabs(record[0] * 1e7);
  const double by_cs = hankel_area() * std::pow(cs * lambda * lambda * lambda, 0.25);
  const double aperture = std::fabs(record[3] * 0.001);
  if (!(aperture > 0.0)) return by_cs;
  const double reach = geometric_extent(record[0] * 1e7, record[1], std::fabs(spread), std::fabs(inner * 0.001), aperture);
  return std::max(by_cs, reach + 16.0 * lambda / aperture);
}

// Samples of a sum over a range `extent` of a function whose band reaches `band`: at least the
// configured count, and enough for 4 samples per period of the highest frequency.
int samples_for(int configured, double extent, double band) {
  const double need = std::ceil(4.0 * extent * band);
  if (!(need > configured)) return configured;
  return static_cast<int>(std::min(need, 1e6));
}

double chi_of(double k, double cs_a, double lambda, double df) {
  return k * k * (0.5 * cs_a * lambda * lambda * lambda * k * k - lambda * df) * kPi;
}

double wavelength_of(double energy) { return analysis_wavelength(energy); }

enum class probe_kind { basic, extended, corrector };

// The aperture function of one probe sum: fills the k and wave arrays of the module and the
// weights wave_i k_i that multiply J0(2 pi r k_i) in the sum. With a defocus spread the probe is the
// incoherent sum of the intensities of probes focused over a Gaussian distribution of defocus
// (standard deviation: the spread): one weight vector per defocus sampled, each with its share.
struct aperture_sum {
  std::vector<std::vector<cplx>> weights;  // per defocus sampled
  std::vector<double> share;               // Gaussian weight of each defocus, summing to 1
  std::vector<double> k;
  // The probe's total intensity pi (kmax^2 - kmin^2) of the open aperture (Parseval), which the
  // intensity is divided by: a probe of unit intensity whatever the sampling.
  double open_area = 0.0;
  bool print_zone0 = false, print_zone2 = false;

  // midpoint: each frequency sample stands at the middle of its step (the transfer functions),
  // so the sum covers the aperture out to its edge instead of stopping half a step short.
  // count: samples of the aperture (0: the module's count). Each sample stands for 2 pi k dk of the
  // integral psi(r) = 2 pi int exp(i chi) J0(2 pi k r) k dk, so the count changes only the precision.
  aperture_sum(probe_kind kind, const double* rec, const int* options, double corrector_cs, bool midpoint = false,
               int count = 0) {
    hankel_work_arrays& a = hankel_arrays();
    const int n = count > 0 ? count : a.kcount;
    if (a.k.size() < static_cast<std::size_t>(n) + 2) {
      a.k.resize(static_cast<std::size_t>(n) + 2, 0.0);
      a.wave.resize(static_cast<std::size_t>(n) + 2, cplx(0.0, 0.0));
    }
    const double cs_a = rec[0] * 1e7, df = rec[1], lambda = wavelength_of(rec[2]);
    const double kmax = rec[3] * 0.001 / lambda;
    const bool ext = kind != probe_kind::basic;
    const double kmin = ext ? rec[4] * 0.001 / lambda : 0.0;
    const double spread = ext ? std::fabs(rec[5]) : 0.0;
    const double dk = (kmax - kmin) / n;
    open_area = kPi * std::fabs(kmax * kmax - kmin * kmin);
    const bool zone = ext && options && options[0] == 1;
    const bool discrete = ext && options && options[2] == 1;
    print_zone0 = zone;
    print_zone2 = discrete;
    const double corr_a = corrector_cs * 1e7;
    // Defocus values over +-5 spreads, close enough that the phase pi lambda k^2 ddf moves by at
    // most half a radian from one to the next at the aperture's edge (trapezoidal rule, Gaussian
    // weights).
    std::vector<double> focus{df};
    share.assign(1, 1.0);
    if (spread > 0.0 && std::isfinite(spread)) {
      const double kk = std::max(std::fabs(kmax), std::fabs(kmin));
      const double phase = kPi * lambda * kk * kk * 2.0 * kFocusReach * spread;
      const int m = static_cast<int>(std::clamp(std::ceil(phase / 0.5), 16.0, 4000.0)) + 1;
      focus.clear();
      share.clear();
      double total = 0.0;
      for (int j = 0; j < m; ++j) {
        const double t = -kFocusReach + 2.0 * kFocusReach * j / (m - 1);
        focus.push_back(df + t * spread);
        share.push_back(std::exp(-0.5 * t * t));
        total += share.back();
      }
      for (double& w : share) w /= total;
    }
    k.resize(static_cast<std::size_t>(n));
    weights.assign(focus.size(), std::vector<cplx>(static_cast<std::size_t>(n)));
    for (std::size_t f = 0; f < focus.size(); ++f)
      for (int i = 0; i < n; ++i) {
        const double ki = kmin + (midpoint ? i + 0.5 : i) * dk;
        double chi = chi_of(ki, cs_a, lambda, focus[f]);
        if (discrete) {
          if (kind == probe_kind::corrector) {
            const double c = kPi * (0.5 * corr_a * lambda * lambda * lambda) * ki * ki * ki * ki;
            chi -= std::floor(c * 0.31830988148145367 * 2.0) * kPi * 0.5;
          } else {
            // Whole eighths of a turn come off: the phase kept lies within the first eighth.
            chi -= std::floor(chi / kTwoPi * 8.0) * (kTwoPi / 8.0);
          }
        }
        cplx w = std::exp(cplx(0.0, chi));
        if (zone && !(std::cos(chi) >= 0.0)) w = 0.0;
        if (f == focus.size() / 2) {
          a.k[static_cast<std::size_t>(i)] = ki;
          a.wave[static_cast<std::size_t>(i)] = w;
        }
        weights[f][static_cast<std::size_t>(i)] = w * (kTwoPi * ki * std::fabs(dk));
        k[static_cast<std::size_t>(i)] = ki;
      }
  }

  void print_lines() const {
    if (print_zone0) std::printf("using zone plates 0..\n");
    if (print_zone2) std::printf("using zone plates 2..\n");
  }

  // sum over the defocus values of share |sum w_i J0(2 pi r k_i)|^2, over the open aperture's
  // intensity (0 for an aperture that admits nothing).
  double at(double r) const {
    std::vector<double> j0(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) j0[i] = bessel_j0(kTwoPi * r * k[i]);
    return at_row(j0.data());
  }
  // The same sum over one row of a Bessel table.
  double at_row(const double* j0) const {
    double total = 0.0;
    for (std::size_t f = 0; f < weights.size(); ++f) {
      const std::vector<cplx>& weight = weights[f];
      double sr = 0.0, si = 0.0;
      for (std::size_t i = 0; i < weight.size(); ++i) {
        sr += weight[i].real() * j0[i];
        si += weight[i].imag() * j0[i];
      }
      total += share[f] * (sr * sr + si * si);
    }
    return open_area > 0.0 && std::isfinite(open_area) ? total / open_area : 0.0;
  }
};

// Bessel table J0(2 pi r_j k_i) for the radii given and the k of the aperture sum; reused while the
// grids stay the same. Null when the grid is too large to keep.
const double* bessel_table(const aperture_sum& ap, const std::vector<double>& radii) {
  bessel_grid_cache& c = profile_analysis_state().bessel_cache;
  const std::size_t nk = ap.k.size(), nr = radii.size();
  if (nk == 0 || nr == 0 || nk * nr > kMaxTable) return nullptr;
  if (c.k == ap.k && c.r == radii) return c.j0.data();
  c.k = ap.k;
  c.r = radii;
  c.j0.resize(nk * nr);
  for (std::size_t j = 0; j < nr; ++j) {
    double* row = c.j0.data() + j * nk;
    for (std::size_t i = 0; i < nk; ++i) row[i] = bessel_j0(kTwoPi * radii[j] * ap.k[i]);
  }
  return c.j0.data();
}

// Fills the value array at the given radii (index offset `first` in the module arrays).
void radial_profile(const aperture_sum& ap, const std::vector<double>& radii, int first) {
  hankel_work_arrays& a = hankel_arrays();
  const std::size_t need = static_cast<std::size_t>(first) + radii.size() + 2;
  if (a.radius.size() < need) {
    a.radius.resize(need, 0.0);
    a.value.resize(need, 0.0);
  }
  const double* table = bessel_table(ap, radii);
  for (std::size_t j = 0; j < radii.size(); ++j) {
    ap.print_lines();
    const std::size_t at = static_cast<std::size_t>(first) + j;
    a.radius[at] = radii[j];
    a.value[at] = table ? ap.at_row(table + j * ap.k.size()) : ap.at(radii[j]);
  }
}

// The term that completes the radial sum at the probe's centre. The integrand I(r) J0(2 pi r x) r
// of the transform rises from 0 with slope I(0) at r = 0 whatever x is, so the sum over
// r = dr, 2 dr, ... falls short of the integral / dr by dr I(0) / 12 (Euler-Maclaurin); left out,
// that constant pulls the transfer near the cutoff down by several per cent of its value at 0.
double centre_term(const aperture_sum& ap, double dr) { return dr * ap.at(0.0) / 12.0; }

// |sum over j = first..last of J0(2 pi r_j x) I_j r_j + centre| x scale over the module's radial
// arrays.
double radial_transform(double x, int first, int last, double centre, double scale) {
  const hankel_work_arrays& a = hankel_arrays();
  double s = centre;
  for (int j = first; j <= last; ++j) {
    const auto at = static_cast<std::size_t>(j);
    s += bessel_j0(kTwoPi * a.radius[at] * x) * a.value[at] * a.radius[at];
  }
  return std::fabs(s * scale);
}

// Extent and sampling of one MTF sum: the radial range from the probe's extent, and radial and
// aperture samples fine enough for it (the module's counts at least). The probe intensity's band
// reaches twice the aperture's frequency; the aperture sum represents the probe out to a radius of
// half the reciprocal of its step.
struct mtf_sampling {
  double rmax = 0.0;
  int radial = 0, aperture = 0;
  mtf_sampling(probe_kind kind, const double* record, int radial_configured) {
    const bool ext = kind != probe_kind::basic;
    const double spread = ext ? record[5] : 0.0, inner = ext ? record[4] : 0.0;
    rmax = mtf_rmax(record, spread, inner);
    const double lambda = wavelength_of(record[2]);
    const double kmax = std::fabs(record[3]) * 0.001 / lambda, kmin = std::fabs(inner) * 0.001 / lambda;
    const double band = std::max(kmax, kmin);
    radial = std::isfinite(rmax * band) ? samples_for(radial_configured, rmax, 2.0 * band) : radial_configured;
    const int configured_k = hankel_nk();
    aperture = std::isfinite(rmax * band) ? samples_for(configured_k, std::fabs(kmax - kmin), 2.0 * rmax) : configured_k;
  }
};

double mtf_at(double x, probe_kind kind, const double* record, const int* options) {
  hankel_work_arrays& a = hankel_arrays();
  const mtf_sampling sampling(kind, record, a.rcount);
  const int n = sampling.radial;
  const double dr = sampling.rmax / n;
  const aperture_sum ap(kind, record, options, 0.0, true, sampling.aperture);
  std::vector<double> radii(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) radii[static_cast<std::size_t>(i)] = (i + 1) * dr;
  radial_profile(ap, radii, 0);
  // Every sample from r = dr on takes part: the first one carries the probe's centre. Each stands
  // for 2 pi r dr of MTF(x) = 2 pi int I(r) J0(2 pi r x) r dr, which is 1 at x = 0 for the open
  // probe whatever the sampling.
  return radial_transform(x, 0, n, centre_term(ap, dr), kTwoPi * dr);
}

double curve_of(profili& profile, probe_kind kind, const double* record, const int* options, double corrector_cs) {
  hankel_work_arrays& a = hankel_arrays();
  const mtf_sampling sampling(kind, record, a.rcount - 2);
  // The samples grow with the probe's extent (defocus, Cs): a sum beyond the work bound is
  // refused up front (-1), naming the values.
  char value[200];
  std::snprintf(value, sizeof value, "defocus %g A, Cs %g mm and aperture %g mrad (%d radial x %d aperture samples)",
                record[1], record[0], record[3], sampling.radial, sampling.aperture);
  const double terms = static_cast<double>(sampling.radial) * (sampling.aperture + profile.get_len());
  if (!work_bound::fits(work_bound::family::bessel_terms, terms, value, "Bessel-function terms")) return -1.0;
  const double rmax = sampling.rmax;
  std::printf("trasforming with rmax=%f\n", rmax);
  const int n = sampling.radial;
  a.radius[0] = a.value[0] = 0.0;
  const aperture_sum ap(kind, record, options, corrector_cs, true, sampling.aperture);
  std::vector<double> radii(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) radii[static_cast<std::size_t>(i - 1)] = i * rmax / n;
  radial_profile(ap, radii, 1);
  const double centre = n > 0 ? centre_term(ap, rmax / n) : 0.0;
  const double scale = n > 0 ? kTwoPi * rmax / n : 0.0;
  for (int p = 0; p < profile.get_len(); ++p)
    profile.set_y(p, radial_transform(profile.get_x(p), 1, n, centre, scale));
  return 0.0;
}

// Direction matrix (n+1) x (n+1), zero, with the lengths on the diagonal; rows as pointers.
struct direction_matrix {
  std::vector<double> cells;
  std::vector<double*> rows;
  direction_matrix(int n, const double* lengths)
      : cells(static_cast<std::size_t>(n + 1) * (n + 1), 0.0), rows(static_cast<std::size_t>(n + 1)) {
    for (int i = 0; i <= n; ++i) rows[static_cast<std::size_t>(i)] = cells.data() + static_cast<std::size_t>(i) * (n + 1);
    for (int i = 1; i <= n; ++i) rows[static_cast<std::size_t>(i)][i] = lengths[i];
  }
};

min_function focus_merit_by_option() {
  const int choice = analysis_options().pot_set;
  if (choice == 0) return [](double* p) { return focus_chisq(p); };
  if (choice == 1) return [](double* p) { return focus_correlation_merit(p); };
  return [](double* p) { return focus_chisq_correlation(p); };
}

int pack(const double* v, const int* flags, double* free_values, double* lengths, int count,
         const double* direction_lengths) {
  profile_analysis_module& st = profile_analysis_state();
  int nfree = 0, nfixed = 0;
  std::fill(std::begin(st.fixed_values), std::end(st.fixed_values), 0.0);
  for (int e = 1; e <= count; ++e) {
    if (flags[e]) {
      ++nfree;
      free_values[nfree] = v[e];
      lengths[nfree] = direction_lengths[e];
    } else {
      st.fixed_values[++nfixed] = v[e];
    }
  }
  return nfree;
}

// The squared difference summed over the points both curves have.
double sum_squared_difference(const profili& a, const profili& b) {
  profili d;
  const int n = std::min(a.get_len(), b.get_len());
  for (int i = 0; i < n; ++i) {
    const double t = a.get_y(i) - b.get_y(i);
    d.add_point(a.get_x(i), t * t);
  }
  double width, centroid, sum, mean, deviation;
  d.moments(width, centroid, sum, mean, deviation);
  return sum;
}

}  // namespace

double analysis_wavelength(double energy_kev) { return wavelength(energy_kev); }

double analysis_chi(double k, double cs_mm, double lambda, double df) { return chi_of(k, cs_mm * 1e7, lambda, df); }

profile_analysis_module& profile_analysis_state() {
  static profile_analysis_module state;
  return state;
}

Param_cl& analysis_parameter_table() {
  if (Form1) return Form1->param_table;
  static Param_cl standalone;
  return standalone;
}

const option_block& analysis_options() {
  if (Form1) return Form1->options();
  static const option_block standalone = default_options;
  return standalone;
}

// ---- radial probe and chi ----

double probe_radial_intensity(double r, const double* record) {
  return aperture_sum(probe_kind::basic, record, nullptr, 0.0).at(r);
}

double probe_radial_intensity_ext(double r, const double* record, const int* options) {
  const aperture_sum ap(probe_kind::extended, record, options, 0.0);
  ap.print_lines();
  return ap.at(r);
}

double probe_radial_intensity_corr(double r, double corrector_cs, const double* record, const int* options) {
  const aperture_sum ap(probe_kind::corrector, record, options, corrector_cs);
  ap.print_lines();
  return ap.at(r);
}

int chi_curve(profili& profile, double corrector_cs, const double* record, const int* options) {
  const bool zone = options && options[0] == 1, discrete = options && options[2] == 1;
  if (zone) std::printf("using zone plates 0..\n");
  if (discrete) std::printf("using zone plates 2..\n");
  const int n = hankel_nk();
  const double cs_a = record[0] * 1e7, df = record[1], lambda = wavelength_of(record[2]);
  const double kmax = record[3] * 0.001 / lambda, kmin = record[4] * 0.001 / lambda;
  const double dk = (kmax - kmin) / n, corr_a = corrector_cs * 1e7;
  for (int i = 0; i < n; ++i) {
    const double k = kmin + i * dk;
    double chi = chi_of(k, cs_a, lambda, df);
    if (discrete) {
      const double c = kPi * (0.5 * corr_a * lambda * lambda * lambda) * k * k * k * k;
      chi -= std::floor(c * 0.31830988148145367 * 2.0) * kPi * 0.5;
    }
    profile.add_point(k, chi);
  }
  return n;
}

// ---- MTF ----

double mtf_value(double frequency, const double* record) {
  return mtf_at(frequency, probe_kind::basic, record, nullptr);
}

double mtf_value_ext(double frequency, const double* record, const int* options) {
  return mtf_at(frequency, probe_kind::extended, record, options);
}

double mtf_curve(profili& profile, const double* record, const int* options) {
  return curve_of(profile, probe_kind::extended, record, options, 0.0);
}

double mtf_curve_corr(profili& profile, const double* record, const int* options, double corrector_cs) {
  return curve_of(profile, probe_kind::corrector, record, options, corrector_cs);
}

double mtf_old(profili& profile, const double* record) {
  if (record[3] * 0.001 == 0.0) {
    std::printf("error amax =0\n");
    return -1.0;
  }
  return curve_of(profile, probe_kind::basic, record, nullptr, 0.0);
}

// ---- focal series and focus fits ----

profili& theoretical_focal_series(profili& result, const double* v, const profili& e) {
  // One point per point of e, on e's defocus step: a step of 0 or below would never end a sweep
  // that runs while the defocus stays below start + points x step.
  const double step = e.get_len() > 1 ? e.get_x(1) - e.get_x(0) : 0.0;
  profili t;
  for (int i = 0; i < e.get_len(); ++i) {
    const double df = v[2] + i * step;
    const double record[4] = {v[1], df, v[3], v[4]};
    const double m = mtf_value(v[5], record);
    t.add_point(df, m * m);
  }
  t.set_name("theorical focal serie");
  result = t;
  return result;
}

void set_free_parameters(const int* flags, int count) {
  profile_analysis_module& st = profile_analysis_state();
  std::fill(std::begin(st.free_flags), std::end(st.free_flags), 0);
  for (int k = 0; k < count && k < 10; ++k) st.free_flags[k + 1] = flags[k];
}

int pack_focus_parameters(const double* v, const int* flags, double* free_values, double* lengths) {
  static const double directions[6] = {0, 0.02, 100, 1, 0.1, 0.01};
  return pack(v, flags, free_values, lengths, 5, directions);
}

int pack_astig_parameters(const double* v, const int* flags, double* free_values, double* lengths) {
  static const double directions[10] = {0, 50, 10, 15, 5, 100, 5, 100, 5, 5};
  return pack(v, flags, free_values, lengths, 9, directions);
}

void unpack_parameters(double* full, int count, const int* flags, const double* free_values) {
  const profile_analysis_module& st = profile_analysis_state();
  int nfree = 0, nfixed = 0;
  for (int e = 1; e <= count; ++e) full[e] = flags[e] ? free_values[++nfree] : st.fixed_values[++nfixed];
}

double focus_chisq(double* free_values) {
  profile_analysis_module& st = profile_analysis_state();
  double v[6];
  unpack_parameters(v, 5, st.free_flags, free_values);
  profili model;
  theoretical_focal_series(model, v, st.focus_series);
  model.normalize_max();
  const double chisq = sum_squared_difference(model, st.focus_series);
  std::printf("parvalues Cs=%f def=%f Eb=%f Ap=%f fq=%f\n", v[1], v[2], v[3], v[4], v[5]);
  std::printf("iteration %d chisq=%f \n", st.iteration, chisq);
  ++st.iteration;
  return chisq;
}

double focus_correlation_merit(double* free_values) {
  const profile_analysis_module& st = profile_analysis_state();
  // Cs, defocus, energy, aperture, frequency: the free ones from the fit, the others held, in the
  // layout the flags give (as the plain chi-square reads them).
  double v[6];
  unpack_parameters(v, 5, st.free_flags, free_values);
  profili a;
  theoretical_focal_series(a, v, st.focus_series);
  const profili& d = st.focus_series;
  // 1 - the linear correlation coefficient of model and data: 0 where the model has the data's
  // shape (at any scale), up to 2 where it has the opposite one; a model or data without any
  // variation correlates with nothing (1).
  const int n = std::min(a.get_len(), d.get_len());
  double ma = 0, md = 0;
  for (int i = 0; i < n; ++i) {
    ma += a.get_y(i);
    md += d.get_y(i);
  }
  if (n > 0) {
    ma /= n;
    md /= n;
  }
  double c = 0, A = 0, D = 0;
  for (int i = 0; i < n; ++i) {
    const double ai = a.get_y(i) - ma, di = d.get_y(i) - md;
    c += ai * di;
    A += ai * ai;
    D += di * di;
  }
  const double merit = A > 0 && D > 0 ? 1.0 - c / std::sqrt(A * D) : 1.0;
  std::printf("parvalues %f %f %f %f \n", v[1], v[2], v[3], v[4]);
  std::printf("chisq2 %f \n", merit);
  return merit;
}

double focus_chisq_correlation(double* free_values) {
  const double correlation = focus_correlation_merit(free_values);
  return correlation * focus_chisq(free_values);
}

void fit_focus_powell(const profili& e, double* v) {
  profile_analysis_module& st = profile_analysis_state();
  st.focus_series = e;
  st.focus_series.normalize_max();
  st.iteration = 0;
  double free_values[11] = {}, lengths[11] = {};
  const int n = pack_focus_parameters(v, st.free_flags, free_values, lengths);
  direction_matrix xi(n, lengths);
  int iterations = 0;
  double fret = 0;
  powell(free_values, xi.rows.data(), n, analysis_options().tol_set, iterations, fret, focus_merit_by_option());
  unpack_parameters(v, 5, st.free_flags, free_values);
}

void fit_focus_simplex(const profili& e, double* v) {
  profile_analysis_module& st = profile_analysis_state();
  st.focus_series = e;
  st.focus_series.normalize_max();
  double x_max, y_max;
  e.find_max(x_max, y_max);
  // The two simplex values are defocus and aperture: the merits unpack them with the default
  // layout (Cs, energy and frequency fixed), whatever flags the last fit left.
  static const int layout[5] = {0, 1, 0, 1, 0};
  set_free_parameters(layout, 5);
  std::fill(std::begin(st.fixed_values), std::end(st.fixed_values), 0.0);
  st.fixed_values[1] = v[1];
  st.fixed_values[2] = v[3];
  st.fixed_values[3] = v[5];
  const double start_df = (400.0 - x_max) - 300.0, start_ap = 12.0;
  double cells[4][3] = {{0, 0, 0}, {0, start_df + 700.0, start_ap}, {0, start_df, start_ap + 5.0}, {0, start_df, start_ap}};
  double* p[4] = {cells[0], cells[1], cells[2], cells[3]};
  const min_function merit = focus_merit_by_option();
  double y[4] = {0, merit(p[1]), merit(p[2]), merit(p[3])};
  int evaluations = 0;
  simplex_minimize(p, y, 2, analysis_options().tol_set, merit, evaluations);
  v[2] = p[1][1];
  v[4] = p[1][2];
}

// ---- two-dimensional probe and astigmatism ----

double probe2d_mtf(float frequency, bool zero_power_as_one) {
  Param_cl& table = analysis_parameter_table();
  table.set(52, 25.0f / frequency);
  table.set(53, 25.0f / frequency);
  auto probe = std::make_unique<probe_cl>(table);
  probe->make_probe_full(0.0, 0.0);
  if (probe->fft_own_inplace_minus() != 0) {
    std::printf("probe2d_mtf: the probe grid %d x %d is not a power of two\n", probe->nx, probe->ny);
    return 0.0;
  }
  probe->component = 2;
  // The power spectrum of the intensity is needed at two pixels only, (0, 0) and (25, 0): both
  // come from the row sums of |psi|^2, without transforming the whole intensity again.
  const int nx = probe->nx, ny = probe->ny;
  double dc = 0.0;
  std::complex<double> line(0.0, 0.0);
  for (int i = 0; i < nx; ++i) {
    const float* re = probe->re[i];
    const float* im = probe->im[i];
    double row = 0.0;
    for (int j = 0; j < ny; ++j) row += double(re[j]) * re[j] + double(im[j]) * im[j];
    dc += row;
    line += row * std::polar(1.0, -6.283185307179586 * 25.0 * i / nx);
  }
  double zero = dc * dc;
  if (zero == 0.0 && zero_power_as_one) zero = 1.0;
  return std::norm(line) / zero;
}

namespace {

// The pixel of the probe grid at which the transfer is read: the grid spans 25 / f, so that this
// pixel lies at the frequency f.
constexpr int kTransferPixel = 25;
// The largest probe grid the astigmatism series works on (pixels of the grid), which keeps its work
// array (one complex value per pixel) at 64 MiB at most.
constexpr double kMaxSeriesGridPixels = 2048.0 * 2048.0;
// The astigmatism fit's frequency (1/A) and the turn (degrees) between the two series.
constexpr float kAstigFrequency = 0.306f;
constexpr float kAstigTurn = 71.0f;
// Iterations of the astigmatism fit's Powell search before it stops with the values reached.
constexpr int kAstigMaxIterations = 100;

// A probe grid's pixel count from its slot (0 for a value that is no usable count).
int grid_pixels(float slot_value) {
  return slot_value >= 1.0f && slot_value <= 1e6f ? static_cast<int>(slot_value) : 0;
}

// probe2d_mtf over a series of defoci without building a probe per point.
// The probe wave A(k) of probe_cl::make_probe_full lives on the grid's frequencies; the transform
// of its intensity at q = pixel (25, 0) is the overlap S = sum over k of A(k) A*(k - q), with k - q
// taken round the grid as the transform takes it, and the value is |S|^2 / (sum |A|^2)^2.
// A change d of the defocus multiplies A(k) by exp(i pi lambda d |k|^2), so each term of S by
// exp(i pi lambda d (kx^2 - kx'^2)), kx' the frequency of the partner row (ky is shared). The phase
// depends on the row alone: S(d) is a sum over the grid's rows of the row sums of A A*(. - q) at
// the first defocus, and one wave per series gives every point of it.
class transfer_series {
 public:
  // The grid and optics the probe builder reads from the table (slots 52-55 the grid, 1 the
  // defocus, the aberrations, 6 and 11 the apertures, 18 the energy, 20 the spread, 32 and 33 the
  // aperture shift, 105 the vortex charge).
  explicit transfer_series(const Param_cl& t) {
    const int nx = grid_pixels(t.get(54)), ny = grid_pixels(t.get(55));
    if (nx <= 2 * kTransferPixel || ny < 1 || double(nx) * ny > kMaxSeriesGridPixels) return;
    const float width_x = t.get(52), width_y = t.get(53);
    std::vector<float> kx(static_cast<std::size_t>(nx)), ky(static_cast<std::size_t>(ny)), pos(static_cast<std::size_t>(std::max(nx, ny)));
    std::vector<float> kx2(kx.size()), ky2(ky.size());
    freq_axis(kx.data(), kx2.data(), pos.data(), nx, width_x);
    freq_axis(ky.data(), ky2.data(), pos.data(), ny, width_y);
    lambda_ = wavelength(static_cast<double>(t.get(18)));
    const lens_path_evaluator path(lens_from_table(t));
    const double to_phase = 6.283185307179586 / lambda_;
    const double ki = t.get(11) * 0.001 / lambda_, ko = t.get(6) * 0.001 / lambda_;
    const double shx = t.get(32), shy = t.get(33), sh2 = shx * shx + shy * shy;
    const double spread = t.get(20);
    const int charge = static_cast<int>(t.get(105));
    // The probe stands at (0, 0): the builder's window origin puts it half a grid from its corner.
    const double dx = (nx / 2) * double(width_x) / nx, dy = (ny / 2) * double(width_y) / ny;
    std::vector<cplx> wave(static_cast<std::size_t>(nx) * ny);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const double k2 = double(kx2[i]) + ky2[j];
        const double a = k2 + sh2 - 2.0 * kx[i] * shx - 2.0 * ky[j] * shy;
        if (a < ki * ki || a > ko * ko) continue;
        double phase = -to_phase * path(lambda_ * kx[i], lambda_ * ky[j]) + 6.283185307179586 * (dx * kx[i] + dy * ky[j]);
        if (charge != 0 && (kx[i] != 0 || ky[j] != 0)) phase -= charge * std::atan2(double(ky[j]), double(kx[i]));
        const double amp = std::exp(-4.934802346346645 * lambda_ * lambda_ * spread * spread * k2 * k2);
        wave[static_cast<std::size_t>(i) * ny + j] = std::polar(amp, phase);
        power_ += amp * amp;
      }
    for (int i = 0; i < nx; ++i) {
      const int partner = (i - kTransferPixel + nx) % nx;
      const cplx* row = wave.data() + static_cast<std::size_t>(i) * ny;
      const cplx* other = wave.data() + static_cast<std::size_t>(partner) * ny;
      cplx sum(0.0, 0.0);
      for (int j = 0; j < ny; ++j) sum += row[j] * std::conj(other[j]);
      if (sum == cplx(0.0, 0.0)) continue;
      row_sums_.push_back(sum);
      row_phase_.push_back(double(kx[i]) * kx[i] - double(kx[partner]) * kx[partner]);
    }
  }

  // The value at the table's defocus plus d (A); 0 for a probe that holds no wave.
  double at(double d) const {
    if (!(power_ > 0.0)) return 0.0;
    cplx s(0.0, 0.0);
    const double f = 3.141592653589793 * lambda_ * d;
    for (std::size_t r = 0; r < row_sums_.size(); ++r) s += row_sums_[r] * std::polar(1.0, f * row_phase_[r]);
    return std::norm(s) / (power_ * power_);
  }

 private:
  double lambda_ = 1.0, power_ = 0.0;
  std::vector<cplx> row_sums_;
  std::vector<double> row_phase_;
};

// The largest y of a series (0 for none), for normalising model curves without dividing by 0.
double largest_y(const profili& p) {
  double m = 0.0;
  for (int i = 0; i < p.get_len(); ++i) m = std::max(m, p.get_y(i));
  return m;
}

// Powell's direction-set search that reports once per iteration instead of once per trial, and
// stops after max_iterations with the values reached.
void powell_reporting(double* p, double** xi, int n, double ftol, int max_iterations, const min_function& f,
                      const std::function<void(int iteration, double value)>& report) {
  powell_iterations(p, xi, n, ftol, f, [&](int iter, double before, double after, bool converged) {
    report(iter, after);
    if (!converged && iter >= max_iterations) {
      std::printf("fit stopped after %d iterations with chisq still falling (from %g to %g)\n", iter, before, after);
      return false;
    }
    return true;
  });
}

// The first `count` points of a series.
profili first_points(const profili& e, int count) {
  profili out;
  for (int i = 0; i < count && i < e.get_len(); ++i) out.add_point(e.get_x(i), e.get_y(i));
  return out;
}

}  // namespace

void astig_focal_series_pair(const double* v, const profili& e, profili& s1, profili& s2, float turn,
                             float frequency) {
  const int n = e.get_len();
  if (n < 1) return;
  Param_cl& t = analysis_parameter_table();
  t.set(52, 25.0f / frequency);
  t.set(53, 25.0f / frequency);
  // Every point is the first defocus plus its distance in x from the first point.
  t.set(1, static_cast<float>(v[1]));
  t.set(14, static_cast<float>(std::fabs(v[2])));
  t.set(15, static_cast<float>(v[3]));
  t.set(20, static_cast<float>(v[4]));
  t.set(16, static_cast<float>(std::fabs(v[5])));
  t.set(17, static_cast<float>(std::fabs(v[6])));
  t.set(27, static_cast<float>(std::fabs(v[7])));
  t.set(28, static_cast<float>(std::fabs(v[8])));
  const transfer_series first(t);
  t.set(15, static_cast<float>(v[2] > 0 ? v[3] + turn : v[3] - turn));
  t.set(17, static_cast<float>(v[5] > 0 ? std::fabs(v[6]) + turn : std::fabs(v[6]) - turn));
  t.set(28, static_cast<float>(v[7] > 0 ? std::fabs(v[8]) + turn : std::fabs(v[8]) - turn));
  const transfer_series turned(t);
  for (int i = 0; i < n; ++i) {
    const double d = e.get_x(i) - e.get_x(0);
    s1.add_point(v[1] + d, first.at(d));
    s2.add_point(v[1] + d, turned.at(d));
  }
  // The table keeps the last point's defocus, as after a probe per point.
  t.set(1, static_cast<float>(v[1] + e.get_x(n - 1) - e.get_x(0)));
}

std::string astig_fit_refusal(const profili& e1, const profili& e2, int free_count, int grid_x, int grid_y) {
  char text[400];
  const profili* series[2] = {&e1, &e2};
  for (int s = 0; s < 2; ++s) {
    const profili& e = *series[s];
    for (int i = 0; i < e.get_len(); ++i)
      if (!std::isfinite(e.get_x(i)) || !std::isfinite(e.get_y(i))) {
        std::snprintf(text, sizeof text, "series %d (arg%d): point %d (x=%g, y=%g) is not a finite number", s + 1, s + 1,
                      i, e.get_x(i), e.get_y(i));
        return text;
      }
  }
  // The two series are taken at the same defoci: the points they share by index must share x.
  const int shared = std::min(e1.get_len(), e2.get_len());
  const int needed = std::max(free_count, 1);
  if (shared < needed) {
    std::snprintf(text, sizeof text,
                  "the series hold %d and %d points: fitting %d parameters needs at least %d defoci in both", e1.get_len(),
                  e2.get_len(), free_count, needed);
    return text;
  }
  double low = e1.get_x(0), high = e1.get_x(0);
  for (int i = 0; i < shared; ++i) {
    low = std::min(low, e1.get_x(i));
    high = std::max(high, e1.get_x(i));
  }
  if (free_count > 0 && !(high > low)) {
    std::snprintf(text, sizeof text, "every point of series 1 (arg1) lies at the same defocus x=%g: a focal series needs a range", low);
    return text;
  }
  for (int i = 0; i < shared; ++i)
    if (std::fabs(e2.get_x(i) - e1.get_x(i)) > 1e-6 * (high - low)) {
      std::snprintf(text, sizeof text,
                    "point %d of series 2 (arg2) lies at x=%g, that of series 1 (arg1) at x=%g: the two series must "
                    "share their defoci",
                    i, e2.get_x(i), e1.get_x(i));
      return text;
    }
  for (int s = 0; s < 2; ++s) {
    double m = -HUGE_VAL;
    for (int i = 0; i < shared; ++i) m = std::max(m, series[s]->get_y(i));
    if (!(m > 0.0)) {
      std::snprintf(text, sizeof text,
                    "the largest value of series %d (arg%d) is %g: a transfer series needs a positive maximum", s + 1,
                    s + 1, m);
      return text;
    }
  }
  if (grid_x <= 2 * kTransferPixel || grid_y < 1 || double(grid_x) * grid_y > kMaxSeriesGridPixels) {
    std::snprintf(text, sizeof text,
                  "a probe grid of %d x %d pixels (slots 54, 55) cannot be used: it needs more than %d pixels in x and "
                  "at most %.0f pixels in all",
                  grid_x, grid_y, 2 * kTransferPixel, kMaxSeriesGridPixels);
    return text;
  }
  const Param_cl& t = analysis_parameter_table();
  const double energy = t.get(18), outer = t.get(6), inner = t.get(11);
  if (!(energy > 0.0) || !std::isfinite(energy)) {
    std::snprintf(text, sizeof text, "the beam energy (slot 18) is %g keV: it must be above 0", energy);
    return text;
  }
  if (!(outer > 0.0) || !std::isfinite(outer)) {
    std::snprintf(text, sizeof text, "the objective aperture (slot 6) is %g mrad: it must be above 0 for a probe to pass", outer);
    return text;
  }
  if (!(inner >= 0.0 && inner < outer)) {
    std::snprintf(text, sizeof text,
                  "the inner aperture (slot 11) is %g mrad: it must lie from 0 up to below the objective aperture (slot 6) "
                  "of %g mrad",
                  inner, outer);
    return text;
  }
  // The intensity of a probe has no transfer beyond the aperture's diameter in frequency.
  const double diameter = 2.0 * outer * 0.001 / wavelength(energy);
  if (diameter <= kAstigFrequency) {
    std::snprintf(text, sizeof text,
                  "the objective aperture (slot 6) of %g mrad spans %g 1/A: the probe transfers nothing at %g 1/A",
                  outer, diameter, double(kAstigFrequency));
    return text;
  }
  return "";
}

double astig_chisq(double* free_values) {
  profile_analysis_module& st = profile_analysis_state();
  double v[10];
  unpack_parameters(v, 9, st.free_flags, free_values);
  profili m1, m2;
  astig_focal_series_pair(v, st.astig_series1, m1, m2, kAstigTurn, kAstigFrequency);
  const double max1 = largest_y(m1), max2 = largest_y(m2);
  const double scale1 = max1 > 0 ? 1.0 / max1 : 0.0, scale2 = max2 > 0 ? 1.0 / max2 : 0.0;
  double chisq = 0;
  for (int i = 0; i < m1.get_len(); ++i) {
    const double a = m1.get_y(i) * scale1, b = m2.get_y(i) * scale2;
    const double d1 = st.astig_series1.get_y(i), d2 = st.astig_series2.get_y(i);
    chisq += (a - d1) * (a - d1) / (std::fabs(a) + 0.02) + (b - d2) * (b - d2) / (std::fabs(b) + 0.02);
  }
  ++st.iteration;
  // Trial values beyond what the table holds (a line search far out) give no model: the worst merit.
  return std::isfinite(chisq) ? chisq : 1e30;
}

int fit_focus_astig(const profili& e1, const profili& e2, double* v) {
  profile_analysis_module& st = profile_analysis_state();
  // Without the chi-square merit nothing is fitted, and the series only need a point.
  int free_count = 0;
  if (analysis_options().pot_set == 0)
    for (int e = 1; e <= 9; ++e) free_count += st.free_flags[e] != 0;
  const Param_cl& t = analysis_parameter_table();
  const std::string refusal =
      astig_fit_refusal(e1, e2, free_count, grid_pixels(t.get(54)), grid_pixels(t.get(55)));
  if (!refusal.empty()) {
    std::printf("fit_focus_astig: %s; nothing was fitted\n", refusal.c_str());
    return -1;
  }
  // The fit runs on the defoci both series hold.
  const int shared = std::min(e1.get_len(), e2.get_len());
  if (e1.get_len() != e2.get_len())
    std::printf("fitting the first %d points, which both series hold (%d and %d points)\n", shared, e1.get_len(),
                e2.get_len());
  st.astig_series1 = first_points(e1, shared);
  st.astig_series1.normalize_max();
  st.astig_series2 = first_points(e2, shared);
  st.astig_series2.normalize_max();
  st.iteration = 0;
  double free_values[11] = {}, lengths[11] = {};
  const int n = pack_astig_parameters(v, st.free_flags, free_values, lengths);
  std::printf("fitting with %d parameters\n", n);
  direction_matrix xi(n, lengths);
  if (analysis_options().pot_set == 0 && n > 0) {
    powell_reporting(free_values, xi.rows.data(), n, analysis_options().tol_set, kAstigMaxIterations,
                     [](double* p) { return astig_chisq(p); },
                     [&](int iteration, double chisq) {
                       double w[10];
                       unpack_parameters(w, 9, st.free_flags, free_values);
                       std::printf("def0=%f asig=%f teta=%f sp=%f\n", w[1], w[2], w[3], w[4]);
                       std::printf("ast3=%f ast3ang=%f coma=%f comang=%f\n", w[5], w[6], w[7], w[8]);
                       std::printf("iteration %d chisq=%f (%d trials)\n", iteration, chisq, st.iteration);
                     });
  }
  unpack_parameters(v, 9, st.free_flags, free_values);
  return 0;
}
