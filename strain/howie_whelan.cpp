// SPDX-License-Identifier: GPL-3.0-or-later
// Two-beam Howie-Whelan dark field through the displacement grid, and the ADF channelling model:
// column integrations (fixed-step Euler or adaptive Runge-Kutta), composition and extinction
// lookups, beam-direction gradients and curvature of the displacement field.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/least_squares.h"
#include "foundation/ode.h"
#include "platform/ui/application.h"
#include "profile/profili.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * pi;
constexpr double half_pi = 0.5 * pi;
constexpr double g_spacing = 0.35379444542720684;  // 2/5.653 1/A: multiplies the displacement gradient
constexpr int euler_steps = 2000;
constexpr double hw_smallest_step = 1e-9;
constexpr double population_cap = 1e7;

adf_tilt_statistics tilt_statistics;

// Curvature or gradient relative to the probe convergence; 0 while no convergence is set.
double relative(double value, double sigma) { return sigma != 0.0 ? value / sigma : 0.0; }

double cross_section(int z) { return std::pow(static_cast<double>(z), 1.7) * 1e-6; }

using cplx = std::complex<double>;

// exp(M h) of the two-beam matrix M = [[-a0, q], [q, -a0 + i phase]] applied to (p0, pg), in closed
// form: M = (-a0 + i phase / 2) I + N with N = [[-i phase / 2, q], [q, i phase / 2]], N^2 = D^2 I and
// D^2 = q^2 - phase^2 / 4, so exp(M h) = exp((-a0 + i phase / 2) h) (cosh(D h) I + sinh(D h) / D N).
// Exact for any deviation (h may be negative: the inverse).
void two_beam_transfer(double a0, double phase, cplx q, double h, cplx& p0, cplx& pg) {
  const cplx half_phase(0.0, 0.5 * phase);
  const cplx d = std::sqrt(q * q + half_phase * half_phase);
  const cplx dh = d * h;
  const cplx c = std::cosh(dh);
  const cplx sd = std::abs(dh) < 1e-4 ? h * (1.0 + dh * dh / 6.0) : std::sinh(dh) / d;
  const cplx scale = std::exp(cplx(-a0 * h, 0.5 * phase * h));
  const cplx n0 = scale * (c * p0 + sd * (q * pg - half_phase * p0));
  const cplx ng = scale * (c * pg + sd * (q * p0 + half_phase * pg));
  p0 = n0;
  pg = ng;
}

}  // namespace

adf_tilt_statistics& adf_tilt_stats() { return tilt_statistics; }

evl_object::node_point evl_object::locate(const double position[3]) const {
  int index[3];
  for (int a = 0; a < 3; a++) {
    const double u = step[a] != 0.0 ? position[a] / step[a] : 0.0;
    index[a] = u > -1e9 && u < 1e9 ? static_cast<int>(u) : 0;  // NaN gives 0
  }
  const double t = step[2] != 0.0 ? position[2] / step[2] - index[2] : 0.0;
  return {index[0], index[1], index[2], t};
}

void evl_object::select_column(double x, double y) {
  column_x = x;
  column_y = y;
  const double position[3] = {x, y, 0.0};
  const node_point p = locate(position);
  column_i = p.i;
  column_j = p.j;
}

void evl_object::select_node_column(int i, int j) {
  column_x = i * step[0];
  column_y = j * step[1];
  column_i = i;
  column_j = j;
}

evl_object::node_point evl_object::at_depth(int i, int j, double z) const {
  const double u = step[2] != 0.0 ? z / step[2] : 0.0;
  const int k = u > -1e9 && u < 1e9 ? static_cast<int>(u) : 0;  // NaN gives 0
  return {i, j, k, step[2] != 0.0 ? z / step[2] - k : 0.0};
}

// Positions whose node column (i, j) lies outside the grid; they give 0 with a console line.
bool evl_object::beyond(const node_point& p) const {
  return nodes == nullptr || p.i < 0 || p.j < 0 || p.k < 0 || p.i >= nx || p.j >= ny || p.k > nz;
}

double evl_object::composition_of(const node_point& p) const {
  if (nodes == nullptr) return 0.0;
  int i = p.i + material_shift, j = p.j, k = p.k;
  if (i >= nx) i = nx - 1;
  if (j >= ny) j = ny - 1;
  if (k >= nz) {
    if (k > nz + 1) std::printf("correzione too large\n");
    k = nz - 1;
  }
  if (i < 0) i = 0;
  if (j < 0) j = 0;
  if (k < 0) {
    std::printf("correzione too small\n");
    k = 0;
  }
  if (average_x != 1) return domain_table_value(nodes[i][j][k].domain);
  double sum = 0.0;
  int used = 0;
  for (int m = -8; m <= 7; m++) {
    const int q = i + m;
    if (q < 0 || q >= nx) continue;
    sum += domain_table_value(nodes[q][j][k].domain);
    used++;
  }
  return used > 0 ? sum / used : domain_table_value(nodes[i][j][k].domain);
}

double evl_object::composition_at(const double position[3]) const { return composition_of(locate(position)); }

double evl_object::extinction_of(const node_point& p) const {
  const double c = material_on == 1 ? composition_of(p) : 0.0;
  double b = 0.000892 - 0.0039041 * c;
  if (elastic_on == 1) b = b / (1.0 + lateral_of(p));
  // Near the composition where b changes sign the distance stays finite, with b's sign.
  if (std::fabs(b) < 1e-7) b = std::signbit(b) ? -1e-7 : 1e-7;
  return 10.0 / b;
}

double evl_object::extinction_distance(const double position[3]) const { return extinction_of(locate(position)); }

double evl_object::lateral_of(const node_point& p) const {
  if (beyond(p)) {
    std::printf("errore - exceeding dimensions\n");
    return 0.0;
  }
  // Difference of uz across the column's y neighbour at the node below the depth (the last row
  // takes the row before it; the exit surface, which no file fills, the last node held).
  const int i = p.i, k = std::max(0, std::min(p.k, nz - 1));
  double o = 0.0;
  if (ny >= 2 && step[1] != 0.0) {
    const int j = p.j + 1 < ny ? p.j : p.j - 1;
    o = (nodes[i][j + 1][k].uz - nodes[i][j][k].uz) / step[1];
  }
  return std::fabs(o) > 0.4 ? 0.0 : 3.0 * o;
}

double evl_object::lateral_strain(const double position[3]) const { return lateral_of(locate(position)); }

// Beam-direction gradient of component 2 (uz, stored dudz) or 0 (ux, stored dvdz), times factor, in
// the node column (i, j) of the position. The field between nodes k and k + 1 is linear, so its
// gradient is constant over the layer; a layer with a vacuum node has none. The columns hold nodes
// 0 to nz - 1 (node nz stays 0) and the integrations end at node nz - 1: a depth on that node keeps
// the gradient of the layer before it. Stored derivatives are interpolated between the two nodes
// and held from node nz - 1.
double evl_object::gradient_of(const node_point& p, int component) const {
  if (beyond(p) || nz < 1) {
    std::printf("errore - exceeding dimensions\n");
    return 0.0;
  }
  const campoel* column = nodes[p.i][p.j];
  double q = 0.0;
  if (derivative_input) {
    double campoel::*d = component == 2 ? &campoel::dudz : &campoel::dvdz;
    if (p.k >= nz - 1)
      q = column[nz - 1].*d;
    else
      q = column[p.k].*d + p.t * (column[p.k + 1].*d - column[p.k].*d);
  } else if (step[2] != 0.0 && nz >= 2) {
    const int k = std::min(p.k, nz - 2);
    double campoel::*u = component == 2 ? &campoel::uz : &campoel::ux;
    const bool vacuum =
        domain_table_value(column[k].domain) < 0.0 || domain_table_value(column[k + 1].domain) < 0.0;
    if (!vacuum) q = (column[k + 1].*u - column[k].*u) / step[2];
  }
  return std::fabs(q) > 0.5 ? 0.0 : factor * q;
}

double evl_object::duz_dz(const double position[3]) const { return gradient_of(locate(position), 2); }

double evl_object::dux_dz(const double position[3]) const { return gradient_of(locate(position), 0); }

evl_object::hw_system evl_object::hw_system_at(double z) const {
  const double depth = thickness();
  const double zp = z > depth ? 2.0 * depth - z : z;
  const double position[3] = {column_x, column_y, zp};
  const node_point p = locate_in_column(zp);
  hw_system m;
  m.depth = zp;
  // Vacuum (a domain of negative composition) neither scatters nor absorbs: the amplitudes keep
  // their moduli through it.
  if (composition_of(p) < 0.0) {
    m.beta = 0.0;
    m.a0 = 0.0;
    m.coupling = 0.0;
    m.phase = two_pi * deviation;
    return m;
  }
  m.beta = elastic_on == 1 ? gradient_of(p, 2) : 0.0;
  const double xi_g = extinction_of(p);
  m.a0 = pi / mean_absorption_length(position);
  // coupling pi (i / xi_g - 1 / xi_g')
  m.coupling = std::complex<double>(-pi / anomalous_absorption_length(position), pi / xi_g);
  m.phase = two_pi * (deviation + g_spacing * m.beta);
  return m;
}

void evl_object::hw_trace(double depth, double beta) const {
  if (std::fabs(depth - thickness() * 0.5) < 0.01 && column_y == 0.0 && static_cast<long>(column_x) % 4 == 0)
    std::printf("POS %f %f\n", column_x, beta);
}

void evl_object::hw_check_intensity(const double* y, double depth) const {
  const double total = y[1] * y[1] + y[2] * y[2] + y[3] * y[3] + y[4] * y[4];
  if (std::fabs(total - 1.0) > 0.2) {
    // The first departure is shown; the others are counted and reported once at the end of the run.
    if (intensity_departures++ == 0) std::printf("errore i(tot)=%f at thickness %f\n", total, depth);
  } else if (verbose == 1)
    std::printf("ok i(tot)=%f at thickness %f\n", total, depth);
}

void evl_object::hw_derivs(double z, const double* y, double* dydz) const {
  const hw_system m = hw_system_at(z);
  hw_trace(m.depth, m.beta);
  const double cr = m.coupling.real(), ci = m.coupling.imag();
  const double p0r = y[1], p0i = y[2], pgr = y[3], pgi = y[4];
  dydz[1] = -m.a0 * p0r + (cr * pgr - ci * pgi);
  dydz[2] = -m.a0 * p0i + (cr * pgi + ci * pgr);
  const double wr = -m.a0, wi = m.phase;
  dydz[3] = (cr * p0r - ci * p0i) + (wr * pgr - wi * pgi);
  dydz[4] = (cr * p0i + ci * p0r) + (wr * pgi + wi * pgr);
  hw_check_intensity(y, m.depth);
}

void evl_object::report_intensity_departures() {
  if (intensity_departures > 1)
    std::printf("errore i(tot): the total intensity departed from 1 by more than 0.2 at %ld evaluations\n",
                intensity_departures);
  intensity_departures = 0;
}

// Fixed steps, at least 2000 over the thickness and a whole number in each layer; each step
// multiplies the amplitudes by the exact transfer matrix of the two-beam system with the
// coefficients of the step's middle. The grid's coefficients are constant within a layer (a stored
// derivative, the one exception, varies linearly and is taken at the middle), so the column is
// exact whatever the deviation: a Runge-Kutta step of fixed size diverges once 2 pi s h passes 2.8.
double evl_object::hw_column_euler(double x, double y) {
  select_column(x, y);
  return hw_euler_selected();
}

double evl_object::hw_euler_selected() {
  double state[5] = {0.0, 1.0, 0.0, 0.0, 0.0};
  const double dz = step[2];
  // The layers between the nodes 0 .. nz - 1.
  const int layers = std::max(nz - 1, 0);
  const int per_layer = layers > 0 ? std::max(1, (euler_steps + layers - 1) / layers) : 0;
  const double h = dz / std::max(per_layer, 1);
  cplx p0(1.0, 0.0), pg(0.0, 0.0);
  for (int k = 0; k < layers; k++)
    for (int n = 0; n < per_layer; n++) {
      const double z = k * dz + n * h;
      const hw_system m = hw_system_at(z + 0.5 * h);
      hw_trace(z, m.beta);
      hw_check_intensity(state, z);
      two_beam_transfer(m.a0, m.phase, m.coupling, h, p0, pg);
      state[1] = p0.real();
      state[2] = p0.imag();
      state[3] = pg.real();
      state[4] = pg.imag();
    }
  if (!in_image) report_intensity_departures();
  return state[3] * state[3] + state[4] * state[4];
}

// The grid's coefficients change from layer to layer (a gradient, a composition, a fault): an
// adaptive step that straddles a layer boundary sees a kink that its error estimate does not
// catch. So each layer [k dz, (k + 1) dz] is integrated on its own, from the first step z_step.
void evl_object::integrate_by_layers(double* state, double start, double end, double smallest,
                                     const ode_derivs& derivs) const {
  const double dz = step[2];
  const long layers = dz > 0.0 ? std::lround(std::ceil(end / dz - 1e-9)) : 0;
  int nok = 0, nbad = 0;
  if (!(start < end)) return;
  if (layers < 1 || layers > 1000000) {
    odeint(state, 4, start, end, eps, z_step, smallest, nok, nbad, derivs, rkqs);
    return;
  }
  for (long k = static_cast<long>(std::max(0.0, std::floor(start / dz))); k < layers; k++) {
    const double from = std::max(start, k * dz), to = std::min(end, (k + 1) * dz);
    const double first = z_step > 0.0 ? std::min(z_step, to - from) : 0.01 * (to - from);
    if (to > from) odeint(state, 4, from, to, eps, first, smallest, nok, nbad, derivs, rkqs);
  }
}

// Each layer is integrated adaptively in the frame that moves with the layer's own system M0 (taken
// at its middle): phi(z) = exp(M0 (z - z0)) u(z), u' = exp(-M0 (z - z0)) (M(z) - M0) phi. The part
// of the system that is constant in the layer, with the fast turn 2 pi s of the diffracted beam, is
// carried exactly, and eps bounds the error per step of what changes within the layer (a stored
// derivative between its nodes; without stored derivatives nothing does, and each layer is its
// transfer matrix). On the raw equations the step control measured the small
// diffracted amplitude against its own derivative times the step and let steps grow past the turn
// of the amplitudes: 1.15e-8 for 4.30e-10 at s = 0.02 through 10000 A at eps 1e-4, 5e-5 for 1.6e-19
// at s = 10.
double evl_object::hw_column_rk(double x, double y) {
  select_column(x, y);
  return hw_rk_selected();
}

double evl_object::hw_rk_selected() {
  double end = thickness();
  if (z_symmetry == 1) end *= 2.0;
  const double dz = step[2];
  long layers = dz > 0.0 ? std::lround(std::ceil(end / dz - 1e-9)) : 0;
  const bool whole = layers < 1 || layers > 1000000;
  if (whole) layers = 1;
  cplx p0(1.0, 0.0), pg(0.0, 0.0);
  int nok = 0, nbad = 0;
  for (long k = 0; k < layers && end > 0.0; k++) {
    const double from = whole ? 0.0 : k * dz, to = whole ? end : std::min(end, (k + 1) * dz);
    if (!(to > from)) continue;
    const hw_system m0 = hw_system_at(0.5 * (from + to));
    if (derivative_input == 0) {
      // Nothing changes within the layer: its transfer matrix is the whole integration.
      const double phi[5] = {0.0, p0.real(), p0.imag(), pg.real(), pg.imag()};
      hw_trace(from, m0.beta);
      hw_check_intensity(phi, from);
      two_beam_transfer(m0.a0, m0.phase, m0.coupling, to - from, p0, pg);
      continue;
    }
    double u[5] = {0.0, p0.real(), p0.imag(), pg.real(), pg.imag()};
    const auto derivs = [&](double z, double* s, double* d) {
      cplx a(s[1], s[2]), b(s[3], s[4]);
      two_beam_transfer(m0.a0, m0.phase, m0.coupling, z - from, a, b);  // phi at z
      const hw_system m = hw_system_at(z);
      hw_trace(m.depth, m.beta);
      const double phi[5] = {0.0, a.real(), a.imag(), b.real(), b.imag()};
      hw_check_intensity(phi, m.depth);
      const cplx dq = m.coupling - m0.coupling;
      const double da = m.a0 - m0.a0, dp = m.phase - m0.phase;
      if (dq == cplx(0.0, 0.0) && da == 0.0 && dp == 0.0) {
        d[1] = d[2] = d[3] = d[4] = 0.0;
        return;
      }
      cplx e0 = -da * a + dq * b, eg = dq * a + cplx(-da, dp) * b;
      two_beam_transfer(m0.a0, m0.phase, m0.coupling, from - z, e0, eg);
      d[1] = e0.real();
      d[2] = e0.imag();
      d[3] = eg.real();
      d[4] = eg.imag();
    };
    const double first = z_step > 0.0 ? std::min(z_step, to - from) : 0.01 * (to - from);
    odeint(u, 4, from, to, eps, first, hw_smallest_step, nok, nbad, derivs, rkqs);
    p0 = cplx(u[1], u[2]);
    pg = cplx(u[3], u[4]);
    two_beam_transfer(m0.a0, m0.phase, m0.coupling, to - from, p0, pg);
  }
  if (!in_image) report_intensity_departures();
  return std::norm(pg);
}

template <class Column>
bool evl_object::fill_columns(dali_im_cl& image, Column column) {
  const int n = nx * ny;
  std::vector<double> values(static_cast<size_t>(std::max(n, 0)));
  numerical_error_counter errors;
  int failed = 0, not_finite = 0, p = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++, p++) {
      const int before = errors.count();
      select_node_column(i, j);
      values[static_cast<size_t>(p)] = column();
      if (errors.count() != before)
        failed++;
      else if (!std::isfinite(values[static_cast<size_t>(p)]))
        not_finite++;
    }
  // A failed column would show its start values, a non-finite one poisons the drawn image: the whole
  // image is refused and the point list keeps what it held.
  if (failed > 0 || not_finite > 0) {
    std::string text;
    if (failed > 0) text = "the integration failed in " + std::to_string(failed) + " columns";
    if (not_finite > 0)
      text += (text.empty() ? "" : "; ") + std::string("the intensity is not a finite number in ") +
              std::to_string(not_finite) + " columns";
    text += " of " + std::to_string(n) + ": no image";
    std::printf("%s\n", text.c_str());
    Application.message_box(text.c_str(), "guarda", ui::mbOk);
    return false;
  }
  image.set_points(n);
  p = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++, p++) {
      image.index_i[static_cast<size_t>(p)] = i;
      image.index_j[static_cast<size_t>(p)] = j;
      image.values[static_cast<size_t>(p)] = values[static_cast<size_t>(p)];
    }
  image.set_grid(nx, ny, step[0], step[1]);
  return true;
}

bool evl_object::can_integrate() const {
  const char* why = nullptr;
  if (nodes == nullptr || nx < 1 || ny < 1)
    why = "the displacement grid is empty: there is no column to integrate; the point list is unchanged";
  else if (nz < 2 || !(step[2] > 0))
    why = "the displacement grid has fewer than two nodes along z: no depth to integrate; the point list is unchanged";
  if (why == nullptr) return true;
  std::printf("%s\n", why);
  Application.message_box(why, "guarda", ui::mbOk);
  return false;
}

bool evl_object::hw_dark_field(dali_im_cl& image, int method, int material, int elastic) {
  if (!can_integrate()) return false;
  material_on = material;
  elastic_on = elastic;
  intensity_departures = 0;
  in_image = true;
  bool done;
  if (method == 0)
    done = fill_columns(image, [this] { return hw_euler_selected(); });
  else
    done = fill_columns(image, [this] { return hw_rk_selected(); });
  in_image = false;
  report_intensity_departures();
  return done;
}

// ---- ADF channelling model ----

double evl_object::column_step() const {
  if (z_step != 0.0 && z_step >= 0.0002) return z_step;
  return thickness() / euler_steps;
}

double evl_object::entrance_depth(int i, int j, double h) const {
  const double depth = thickness();
  double z = 0.0;
  for (;;) {
    if (!(composition_of(at_depth(i, j, z)) < 0.0 && z < depth) || h <= 0.0) break;
    z += h;
  }
  return z;
}

// The damping U of the channelled population at the entrance, as the derivative routine takes it
// (u in material with the material model on, 0 otherwise). Starting with the slope -U y1 makes the
// population decay as exp(-U z); a slope of -u with U = 0 drained it linearly with no absorption.
double evl_object::entrance_damping(double depth) const {
  return material_on == 1 && composition_of(locate_in_column(depth)) >= 0.0 ? absorption_u : 0.0;
}

// Entrance correction of the channelled population, y1 = 1 - w^2, one for both integrators: the
// beam tilt and, with surface relaxation, the gradient at the entrance, relative to the probe
// convergence.
double evl_object::adf_entrance_w(double depth) const {
  if (elastic_on == 0) return 0.0;
  const node_point p = locate_in_column(depth);
  const double relaxation = surface_relaxation == 1 ? gradient_of(p, 2) : 0.0;
  double w = relative(relaxation + tilt * 0.001, sigma);
  if (strain_2d == 1) {
    const double v = relative(gradient_of(p, 0), sigma);
    w = shape == 0 ? std::sqrt(w * w + v * v) : std::fabs(w) + std::fabs(v);
  }
  return w;
}

double evl_object::curvature_at(const double position[3], int limited) const {
  return curvature_of(locate(position), limited);
}

double evl_object::curvature_of(const node_point& p, int limited) const {
  if (beyond(p)) {
    if (verbose == 1) std::printf("errore - exceeding dimensions\n");
    return 0.0;
  }
  const int i = p.i, j = p.j, k = p.k;
  const double t = p.t;
  double r = 0.0;
  if (curvature_input == 0) {
    // Second differences of the position's own node column (i, j), as the gradients take them,
    // centred on the nodes k and k + 1 and interpolated between them. The files hold nodes 0 to
    // nz - 1, so a centred difference exists at nodes 1 to nz - 2; the end nodes take the nearest
    // one. A difference across a vacuum node is 0.
    if (nz >= 3) {
      const campoel* column = nodes[i][j];
      const double dz2 = step[2] * step[2];
      auto second = [&](int n, bool along_x) {
        auto u = [&](int q) { return along_x ? column[q].ux : column[q].uz; };
        return (u(n + 1) + u(n - 1) - 2.0 * u(n)) / dz2;
      };
      auto combine = [&](double s, double sp) {
        if (shape == 0) return std::sqrt(s * s + sp * sp);
        if (shape == 1) return std::fabs(s) + std::fabs(sp);
        // Star: saturates at 0.02 for strong bending in both directions. The three weights are
        // taken relative to their sum (0.9), so that an unbent column has no curvature (with the
        // weights as they stand, 1 - 0.9 left 0.02 sqrt(0.1) on a flat crystal).
        const double f = factor;
        const double flat = (0.6 * std::exp(-50.0 * f * (s * s + sp * sp)) + 0.15 * std::exp(-50.0 * f * s * s) +
                             0.15 * std::exp(-50.0 * f * sp * sp)) / 0.9;
        return 0.02 * std::sqrt(std::fmax(0.0, 1.0 - flat));
      };
      auto at_node = [&](int n) {
        n = std::clamp(n, 1, nz - 2);
        for (int q = n - 1; q <= n + 1; q++)
          if (domain_table_value(column[q].domain) < 0.0) return 0.0;
        const double c = second(n, false);
        return strain_2d == 1 ? combine(c, second(n, true)) : c;
      };
      const double a = at_node(k), b = at_node(k + 1);
      r = a + t * (b - a);
    }
  } else {
    r = nodes[i][j][k].curvature;
    if (domain_table_value(nodes[i][j][k].domain) < 0.0) r = 0.0;
  }
  if (i % 50 == 1 && j % 100 == 0 && k == 100) {
    std::printf("--->   %d %d %d res=%e\n", i, j, k, r);
    std::printf("--->   %d %d %d res=%e\n", i, j, k, r);
  }
  if (!limited) return factor * r;
  if (limit_mode == 0 || limit_mode == 1) {
    if (strain_2d == 0 && max_curvature > 0.0 && std::fabs(factor * r) > max_curvature)
      return limit_mode == 1 ? 0.0 : factor * max_curvature;
    return factor * r;
  }
  if (strain_2d == 1 || !(max_curvature > 0.0) || !(std::fabs(factor * r) < 2.0 * max_curvature)) return 0.0;
  return std::sin(half_pi * factor * r / max_curvature) * 2.0 * max_curvature / pi;
}

void evl_object::adf_derivs(double z, double* y, double* dydz) const {
  // Below the exit surface (z symmetry) the foil is its own mirror image: depth 2T - z.
  const double depth = thickness();
  if (z > depth) z = 2.0 * depth - z;
  const node_point p = locate_in_column(z);
  const double c1 = relative(curvature_of(p, 1), sigma);
  double c2 = c1, c3 = 0.0;
  // Other modes have no dechannelling of their own: the limited curvature drives both terms.
  if (adf_mode == 0) c3 = c2 - relative(curvature_of(p, 0), sigma);
  adf_tilt_statistics& stats = tilt_statistics;
  if (c1 > stats.largest) stats.largest = c1;
  stats.sum += c1;
  stats.sum_squares += c1 * c1;
  stats.count++;
  if (verbose == 1 && c1 != 0.0) {
    if (z < 2.0) std::printf("--dev is %e tval= %f y=%f\n", c1, tilt, column_x);
    if (std::fabs(z - 100.0) < 2.0) std::printf("--dev is %f tval= %f z=%f\n", c1, tilt, z);
  }
  double S1 = 0.0, S2 = 0.0, S3 = 0.0;
  if (elastic_on == 1) {
    S1 = c1 * c1;
    S2 = c2 * c2;
    S3 = c3 * c3;
  }
  const double F = composition_of(p);
  const double A11 = cross_section(z_material1[0]), A12 = cross_section(z_material1[1]);
  const double A21 = cross_section(z_material2[0]), A22 = cross_section(z_material2[1]);
  double mu = A11, U = 0.0;
  if (material_on == 1) {
    if (F >= 0.0) {
      mu = (A21 + A22 - A11 - A12) * F + (A11 + A12);
      U = absorption_u;
    } else {
      mu = 0.0;
    }
  }
  if (F < 0.0) S1 = 0.0;
  mu = mu / (1.0 + 0.14 * F);
  if (y[1] < 0.0) y[1] = 0.0;
  const double B = non1s_part;
  dydz[1] = y[2];
  dydz[2] = -U * y[2] - S1 * y[1];
  dydz[3] = (y[1] + B) * mu + y[1] * extra_huang * S3;
  dydz[4] = S2 * non1s_xsect * B + S1 * y[1];
  if (verbose == 1 && y[4] > 1.0) std::printf("err--%f\n", y[4]);
}

// Both ADF columns integrate the same model from the entrance (the first depth that is not vacuum)
// and the dead layer below it (none when negative) to the exit surface, or with z symmetry through
// the mirrored foil to twice the thickness, with the same entrance correction and the same result:
// y3 + huang_factor |y4|.
double evl_object::adf_column_euler(double x, double y) {
  select_column(x, y);
  return adf_euler_selected();
}

double evl_object::adf_euler_selected() {
  const double h = column_step();
  const double start = entrance_depth(column_i, column_j, h) + std::fmax(0.0, dead_layer);
  const double w = adf_entrance_w(start);
  double state[5] = {0.0, 1.0 - w * w, 0.0, 0.0, 0.0}, d[5];
  state[2] = -entrance_damping(start) * state[1];
  const double end = thickness() * (z_symmetry == 1 ? 2.0 : 1.0);
  // Whole steps from the start, the last one shortened to end on the exit surface.
  const double span = end - start;
  const long steps = span > 0.0 && h > 0.0 ? std::lround(std::ceil(span / h - 1e-9)) : 0;
  for (long n = 0; n < steps; n++) {
    const double z = start + n * h;
    const double dh = std::min(h, end - z);
    adf_derivs(z, state, d);
    for (int m = 1; m <= 4; m++) {
      state[m] += dh * d[m];
      if (state[1] < 0.0) state[1] = 0.0;
      if (state[m] > population_cap) {
        state[m] = population_cap;
        std::printf("y %d  too large!!!", m);
      }
    }
  }
  return state[3] + huang_factor * std::fabs(state[4]);
}

double evl_object::adf_column_rk(double x, double y) {
  select_column(x, y);
  return adf_rk_selected();
}

double evl_object::adf_rk_selected() {
  const double h = column_step();
  const double start = entrance_depth(column_i, column_j, h) + std::fmax(0.0, dead_layer);
  const double w = adf_entrance_w(start);
  double state[5] = {0.0, 1.0 - w * w, 0.0, 0.0, 0.0};
  state[2] = -entrance_damping(start) * state[1];
  const double end = thickness() * (z_symmetry == 1 ? 2.0 : 1.0);
  integrate_by_layers(state, start, end, 0.0, [this](double z, double* s, double* d) { adf_derivs(z, s, d); });
  return state[3] + huang_factor * std::fabs(state[4]);
}

bool evl_object::hw_adf(dali_im_cl& image, int method, int material, int elastic) {
  if (!can_integrate()) return false;
  material_on = material;
  elastic_on = elastic;
  tilt_statistics = adf_tilt_statistics{};
  bool done;
  if (method == 0)
    done = fill_columns(image, [this] { return adf_euler_selected(); });
  else
    done = fill_columns(image, [this] { return adf_rk_selected(); });
  const adf_tilt_statistics& s = tilt_statistics;
  std::printf("devmax was %f \n", s.largest);
  if (s.count > 0) {
    const double mean = s.sum / s.count;
    std::printf("devmed was %f \n", mean);
    std::printf("devsig was %f \n", std::sqrt(std::fmax(s.sum_squares / s.count - mean * mean, 0.0)));
  }
  return done;
}

void evl_object::curvature_profile(double x, double y, profili& profile) const {
  const double h = column_step();
  const double depth = thickness();
  const double top[3] = {x, y, 0.0};
  const node_point column = locate(top);
  // Appended in one piece: a column holds tens of thousands of steps.
  std::vector<double> xs(profile.x_data(), profile.x_data() + profile.get_len());
  std::vector<double> ys(profile.y_data(), profile.y_data() + profile.get_len());
  for (double z = entrance_depth(column.i, column.j, h); z < depth && h > 0.0; z += h) {
    xs.push_back(z);
    ys.push_back(curvature_of(at_depth(column.i, column.j, z), 1));
  }
  profile.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
}
