// SPDX-License-Identifier: GPL-3.0-or-later
// Thin-foil strained-layer model: per-harmonic constants, the "zz" and "xx" strain series, and
// their sampling into the point list and the displacement grid.
//
// The terms are evaluated in a scaled form that is exact for every material and thickness: the
// hyperbolic factors carry e^(-a t/2) (so a t of a thousand and more no longer overflows), and the
// factors that vanish with b are divided by b (so the isotropic limit b -> 0 is continuous:
// sin(b x)/b -> x, D sin(b x) -> 2 x / (sinh(a t) + a t)).
#include "strain/thin_foil.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ui/application.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

namespace {

constexpr double pi_written = 3.141592653;
constexpr long long max_samples = 50'000'000;

// sin(b u) / b, with its limit u at b = 0.
double sin_over_b(double b, double u) { return b == 0.0 ? u : std::sin(b * u) / b; }

int refuse(const char* text) {
  Application.message_box(text, "guarda", ui::mbOk);
  return -1;
}

}  // namespace

thin_foil::thin_foil() {
  std::printf("prova1\n");
  std::error_code ec;
  std::printf("%s\n", std::filesystem::current_path(ec).string().c_str());
  if (materials.read_file("materiali_ext.txt") < 0) {
    std::printf("errore file \"materials\" missing\n");
    return;
  }
  database_loaded = true;
  use_material(materials.get_pair("Ga", "As", 0));
}

thin_foil::~thin_foil() = default;

void thin_foil::use_material(const matprop& m) {
  barrier_width = 20;
  qw_width = 2;
  period = barrier_width + qw_width;
  a_barrier = 0.5653;
  a_qw = 0.605;
  foil_thickness = 5.0;
  alfa = m.anisotropy();
  nu = m.poisson_ratio();
  std::printf("nu=%f alfa=%f\n", nu, alfa);
  if (std::isnan(alfa)) alfa = 0.0;
  if (alfa == 0.0) return;
  c11 = m.elastic_constant(0);
  c12 = m.elastic_constant(1);
  s11 = m.compliance(0);
  s12 = m.compliance(1);
  s_aniso = s11 - s12 - 0.5 * m.compliance(2);
  coef_a = compute_coef_a();
  coef_b = compute_coef_b();
}

double thin_foil::compute_coef_a() const { return (1 + alfa - 2 * nu) / (2 * alfa * (1 - nu)); }

double thin_foil::compute_coef_b() const { return ((1 + nu) * alfa + 1 - 3 * nu) / (1 - nu); }

void thin_foil::set_geometry(double t, double l2) {
  foil_thickness = t;
  qw_width = l2;
  barrier_width = t >= l2 ? 5 * t : 5 * l2;
  period = barrier_width + qw_width;
  a_barrier = 0.5653;
  a_qw = 0.605;
  coef_a = compute_coef_a();
  coef_b = compute_coef_b();
}

void thin_foil::set_layers(double t, double l2, double l1, double misfit_ratio) {
  foil_thickness = t;
  qw_width = l2;
  barrier_width = l1;
  period = l1 + l2;
  a_barrier = 0.5653;
  a_qw = 0.5653 * misfit_ratio;
  coef_a = compute_coef_a();
  coef_b = compute_coef_b();
}

double thin_foil::misfit_coefficient(double n) const {
  const double P = period, L1 = barrier_width, L2 = qw_width, a1 = a_barrier, a2 = a_qw;
  return 2 * std::sin(n * pi_written * L1 / P) * (a1 - a2) * P / (n * pi_written * (a1 * L1 + a2 * L2));
}

double thin_foil::wave_number(double n) const { return 2 * pi_written * n / period; }

double thin_foil::decay_real(double n) const {
  const double rA = std::sqrt(coef_a);
  return wave_number(n) * std::sqrt(2 * rA + coef_b) / (2 * rA);
}

double thin_foil::decay_imag(double n) const {
  const double rA = std::sqrt(coef_a);
  // The decay constants are k (a +- i b) with a^2 + b^2 = 1/sqrt(A): b takes 2 sqrt(A) outside its root as a does.
  return wave_number(n) * std::sqrt(2 * rA - coef_b) / (2 * rA);
}

namespace {
struct compliance_terms {
  double X, Y, Q1, Q2, Q3, K, rA;
};
compliance_terms derived(const thin_foil& f) {
  compliance_terms c;
  c.X = f.s11 - f.s_aniso / 2;
  c.Y = f.s12 + f.s_aniso / 2;
  c.Q1 = f.s12 * (1 - c.Y / c.X);
  c.Q2 = c.X - c.Y * c.Y / c.X;
  c.Q3 = f.s11 - f.s12 * f.s12 / c.X;
  c.rA = std::sqrt(f.coef_a);
  c.K = (f.c11 - f.c12) * (2 * f.c12 + f.c11) / (c.rA * f.c11);
  return c;
}
}  // namespace

thin_foil::harmonic thin_foil::harmonic_constants(double n) const {
  const compliance_terms c = derived(*this);
  const double t = foil_thickness;
  harmonic h;
  h.F = misfit_coefficient(n);
  h.k = wave_number(n);
  h.a = decay_real(n);
  h.b = decay_imag(n);
  const double a = h.a, b = h.b;
  const double E = std::exp(-a * t);
  const double ch = (1 + E) / 2, sh = (1 - E) / 2;  // cosh, sinh of a t/2, times e^(-a t/2)
  const double sn = std::sin(b * t / 2), cs = std::cos(b * t / 2);
  h.Dr = 2 / ((1 - E * E) / 2 + a * sin_over_b(b, t) * E);  // D b e^(a t)
  const double P1r = a * ch * sin_over_b(b, t / 2) - sh * cs;  // P1 e^(-a t/2) / b
  const double P2r = a * ch * sin_over_b(b, t / 2) + sh * cs;
  const double P3s = b * ch * sn + a * sh * cs;  // P3 e^(-a t/2)
  const double P4s = a * sh * cs - b * ch * sn;
  h.G1r = -c.Q1 * P1r + c.Q2 * c.rA * P2r;
  h.G2s = c.Q1 * P3s - c.Q2 * c.rA * P4s;
  h.G3r = c.Q1 * c.rA * P2r - c.Q3 * P1r;
  h.G4s = -c.Q1 * c.rA * P4s + c.Q3 * P3s;
  return h;
}

double thin_foil::x_factor(const harmonic& h, double x, bool zz) const {
  const compliance_terms c = derived(*this);
  const double t = foil_thickness, a = h.a, b = h.b;
  const double up = std::exp(a * (x - t / 2)), down = std::exp(-a * (x + t / 2));
  const double coshx = (up + down) / 2, sinhx = (up - down) / 2;  // cosh, sinh of a x, times e^(-a t/2)
  const double sb = sin_over_b(b, x), cb = std::cos(b * x);
  // The stress across the foil is K sqrt(A) (D (cos(b x) cosh(a x) P2 - sin(b x) sinh(a x) P4) - 1) per unit
  // misfit (zero at x = +-t/2), the stress along z K D (sin(b x) sinh(a x) P3 - cos(b x) cosh(a x) P1); the
  // plane-strain compliances Q turn them into elastic strains, plus the misfit's own share with e_yy = 0.
  if (zz) return c.K * (h.Dr * (sb * sinhx * h.G4s + cb * coshx * h.G3r) - c.rA * c.Q1) - s12 / c.X;
  return c.K * (h.Dr * (sb * sinhx * h.G2s + cb * coshx * h.G1r) - c.rA * c.Q2) - c.Y / c.X;
}

namespace {
// The unscaled boundary factors: G = Q * P with the P of the written formulas.
struct p_factors {
  double P1, P2, P3, P4;
};
p_factors unscaled(double a, double b, double t) {
  const double ch = std::cosh(a * t / 2), sh = std::sinh(a * t / 2), sn = std::sin(b * t / 2),
               cs = std::cos(b * t / 2);
  return {a * ch * sn - b * sh * cs, a * ch * sn + b * sh * cs, b * ch * sn + a * sh * cs, a * sh * cs - b * ch * sn};
}
}  // namespace

double thin_foil::boundary_g1(double n) const {
  const compliance_terms c = derived(*this);
  const p_factors p = unscaled(decay_real(n), decay_imag(n), foil_thickness);
  return -c.Q1 * p.P1 + c.Q2 * c.rA * p.P2;
}

double thin_foil::boundary_g2(double n) const {
  const compliance_terms c = derived(*this);
  const p_factors p = unscaled(decay_real(n), decay_imag(n), foil_thickness);
  return c.Q1 * p.P3 - c.Q2 * c.rA * p.P4;
}

double thin_foil::boundary_g3(double n) const {
  const compliance_terms c = derived(*this);
  const p_factors p = unscaled(decay_real(n), decay_imag(n), foil_thickness);
  return c.Q1 * c.rA * p.P2 - c.Q3 * p.P1;
}

double thin_foil::boundary_g4(double n) const {
  const compliance_terms c = derived(*this);
  const p_factors p = unscaled(decay_real(n), decay_imag(n), foil_thickness);
  return -c.Q1 * c.rA * p.P4 + c.Q3 * p.P3;
}

double thin_foil::term(double n, double z, double x, bool zz) const {
  const harmonic h = harmonic_constants(n);
  return h.F * std::cos(h.k * z) * x_factor(h, x, zz);
}

double thin_foil::zz_term(double n, double z, double x) const { return term(n, z, x, true); }

double thin_foil::xx_term(double n, double z, double x) const { return term(n, z, x, false); }

double thin_foil::zz_series(double z, double x) const {
  double s = 0;
  for (int n = 1; n < n_terms; n++) s += zz_term(n, z, x);
  return s;
}

double thin_foil::xx_series(double z, double x) const {
  double s = 0;
  for (int n = 1; n < n_terms; n++) s += xx_term(n, z, x);
  return s;
}

double thin_foil::misfit_series(double z) const {
  double s = 0;
  for (int n = 1; n < n_terms; n++) s += misfit_coefficient(n) * std::cos(wave_number(n) * z);
  return s;
}

bool thin_foil::can_sample() const {
  if (!database_loaded) {
    refuse("the materials database \"materiali_ext.txt\" is missing: the thin-foil model has no elastic constants");
    return false;
  }
  if (!(alfa != 0.0) || 2 * std::sqrt(coef_a) < coef_b || !(coef_a > 0.0)) {
    refuse("these elastic constants give no real decay across the foil (2 sqrt(A) < B): the thin-foil model cannot "
           "be sampled");
    return false;
  }
  return true;
}

std::vector<std::vector<double>> thin_foil::series_table(const std::vector<double>& zs,
                                                         const std::vector<double>& xs, bool zz) const {
  std::vector<std::vector<double>> table(zs.size(), std::vector<double>(xs.size(), 0.0));
  std::vector<double> cz(zs.size()), fx(xs.size());
  for (int n = 1; n < n_terms; n++) {
    const harmonic h = harmonic_constants(n);
    for (size_t i = 0; i < zs.size(); i++) cz[i] = std::cos(h.k * zs[i]);
    for (size_t j = 0; j < xs.size(); j++) fx[j] = h.F * x_factor(h, xs[j], zz);
    for (size_t i = 0; i < zs.size(); i++) {
      double* row = table[i].data();
      const double c = cz[i];
      for (size_t j = 0; j < xs.size(); j++) row[j] += c * fx[j];
    }
  }
  return table;
}

namespace {
// Sample counts along z and across the foil; false (with a message) when there would be none or too
// many, before the point list or the grid is touched.
bool sample_counts(double P, double t, double step, int& npx, int& npy) {
  const double along = P / step, across = t / step;
  npx = along > 0 && along < 1e9 ? static_cast<int>(along) : 0;
  npy = across > 0 && across < 1e9 ? static_cast<int>(across) : 0;
  if (npx == 0 || npy == 0) {
    char text[300];
    if (npy == 0)
      std::snprintf(text, sizeof text,
                    "the foil thickness (%g nm) is less than one step (%g nm): there is nothing to sample", t, step);
    else
      std::snprintf(text, sizeof text,
                    "the period, barrier plus QW thickness (%g nm), is less than one step (%g nm): there is nothing to "
                    "sample",
                    P, step);
    refuse(text);
    return false;
  }
  if (static_cast<long long>(npx) * npy > max_samples) {
    refuse("the step is too small for the foil: too many samples");
    return false;
  }
  return true;
}

// Each harmonic costs a pass over the samples: more than 2e10 sample-harmonics (half a minute and
// more; the 4 npx harmonics of a period of millimetres would take hours) are refused.
bool harmonics_fit(long long npx, long long npy, long long terms) {
  if (static_cast<double>(terms) * (static_cast<double>(npx) * npy + npx + npy) <= 2e10) return true;
  refuse("too many Fourier components for these samples: use fewer components or a larger step");
  return false;
}
}  // namespace

int thin_foil::fill_dali_map(dali_im_cl& image, double step, int terms, int which) {
  if (!can_sample()) return -1;
  if (step == 0) step = 0.2;
  int npx = 0, npy = 0;
  if (!sample_counts(period, foil_thickness, step, npx, npy)) return -1;
  if (!harmonics_fit(npx, npy, terms != 0 ? terms : 4 * npx)) return -1;
  n_terms = terms != 0 ? terms : 4 * npx;
  image.set_points(npx * npy);
  std::printf("npx=%d npy=%d repeat=%d\n", npx, npy, 1);
  const double dz = npx > 0 ? period / npx : 0.0, dx = npy > 0 ? foil_thickness / npy : 0.0;
  std::vector<double> zs(npx), xs(npy);
  for (int c = 0; c < npx; c++) zs[c] = c * dz;
  for (int r = 0; r < npy; r++) xs[r] = (r - npy / 2) * dx;
  const auto table = series_table(zs, xs, which == 0);
  for (int c = 0; c < npx; c++) {
    for (int r = 0; r < npy; r++) {
      const int e = c * npy + r;
      image.index_i[e] = c;
      image.index_j[e] = r;
      image.values[e] = table[c][r];
      if (c == 0) std::printf("v=%f", table[c][r]);
    }
    std::printf("completed %d%% \n", static_cast<int>(100.0 * c / npx));
  }
  // The model's nanometres are shown as angstrom, as the grid fill stores them.
  image.set_grid(npx, npy, 10.0 * dz, 10.0 * dx);
  return 0;
}

int thin_foil::fill_grid(evl_object& grid, double step, int terms) {
  if (!can_sample()) return -1;
  if (step == 0) step = 0.2;
  int npx = 0, npy = 0;
  if (!sample_counts(period, foil_thickness, step, npx, npy)) return -1;
  // Across the foil the nodes reach both surfaces: npy + 1 of them span the foil's thickness, as the
  // column integrations take the span of the nodes.
  const int across = npy + 1;
  if (!evl_object::grid_fits(npx, across, 8) || !harmonics_fit(npx, across, terms != 0 ? terms : 4 * npx)) return -1;
  n_terms = terms != 0 ? terms : 4 * npx;
  const int sizes[3] = {npx, across, 8};
  // The model works in nanometres; the grid's readers take its spacing and displacements in
  // angstrom.
  const double nm = 10.0;
  const double steps[3] = {step * nm, step * nm, step * nm};
  grid.init_grid(sizes, steps);
  // The growth displacement W (uz) lies along axis 0, the displacement across the foil U along
  // axis 1 (uy; ux holds a copy of it that is no displacement of its own).
  grid.set_component_axes(-1, 1, 0);
  std::vector<double> zs(npx), xs(across);
  for (int i = 0; i < npx; i++) zs[i] = i * step;
  for (int j = 0; j < across; j++) xs[j] = (j - npy / 2) * step;
  const auto xx = series_table(zs, xs, false);
  const auto zz = series_table(zs, xs, true);
  // The displacements integrate the total strain, the elastic strain of the series plus the misfit
  // of the layer against the mean lattice: a coherent well deep inside the foil then keeps the
  // lattice across it (total xx 0). W of column (i, j) sums zz over the z samples before i, in the
  // same order for every i.
  std::vector<double> misfit(npx);
  for (int i = 0; i < npx; i++) misfit[i] = misfit_series(zs[i]);
  std::vector<double> W(across, 0.0);
  // The well (domain 1) holds the columns with L1/2 <= z < L1/2 + L2; the tolerance keeps a column on
  // a face where the step divides the widths.
  const double tolerance = 1e-9 * period;
  const double well_start = barrier_width / 2 - tolerance, well_end = barrier_width / 2 + qw_width - tolerance;
  for (int i = 0; i < npx; i++) {
    if (i != 0 && (100 * i) % (10 * npx) == 0) std::printf("%d %%\n", 100 * i / npx);
    double U = 0;
    const double z = i * step;
    const int domain = z >= well_start && z < well_end ? 1 : 0;
    for (int j = 0; j < across; j++) {
      U = U + (xx[i][j] + misfit[i]) * step;
      grid.set_column(i, j, static_cast<float>(U * nm), 1);
      grid.set_column(i, j, static_cast<float>(U * nm), 0);
      grid.set_column_domain(i, j, domain);
      grid.set_column(i, j, static_cast<float>(W[j] * nm), 2);
    }
    for (int j = 0; j < across; j++) W[j] += (zz[i][j] + misfit[i]) * step;
  }
  return npx;
}
