// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/composition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/random.h"

namespace {

// Lattice constants in nm.
constexpr double a_GaAs = 0.5653;
constexpr double a_InAs = 0.60585;
constexpr double a_GaN = 0.4503;
constexpr double d_In = a_InAs - a_GaAs;

// Monolayer period in A and its inverse.
constexpr double monolayer = 2.826;
constexpr double per_monolayer = 0.35385704175513091866;

// The two solutions of Vegard's law a0 st = d_In X + dN Y together with the amplitude relation
// kIn X + kN Y + c = -/+ amp, with u = dN / a0:
//   X = (st + (c / kN) u +/- u amp / kN) / (d_In / a0 - (kIn / kN) u),
// and Y from Vegard's law. X[0] is the root that reduces to the host (X = Y = 0 at st = 0 and
// amp = -c), X[1] the other. False when the denominator vanishes.
bool solve(double st, double amp, double kIn, double kN, double c, double dN, double X[2], double Y[2]) {
  const double u = dN / a_GaAs;
  const double den = d_In / a_GaAs - kIn / kN * u;
  if (!std::isfinite(den) || den == 0.0) return false;
  X[0] = (st + c / kN * u + u * amp / kN) / den;
  X[1] = (st + c / kN * u - u * amp / kN) / den;
  for (int i = 0; i < 2; ++i) Y[i] = (a_GaAs * st - d_In * X[i]) / dN;
  return true;
}

// Index of P's point nearest to z (a walker is counted in the bin centred on that point).
int place_index(const profili& P, double z) {
  const int i = P.find_index(z);
  if (i + 1 < P.get_len() && z - P.get_x(i) > P.get_x(i + 1) - z) return i + 1;
  return i;
}

profili& segregation(profili& result, const profili& source, double x, bool floating) {
  const profili F(source);
  const double dx = F.print_size();
  // Every monolayer whose position lies within the data: the span over the period, plus the first.
  const int n = F.get_len() > 0 ? static_cast<int>(std::floor((F.get_len() - 1) * dx * per_monolayer + 1e-9)) + 1 : 0;
  // Monolayers are counted from the profile's first point, wherever the profile lies.
  const double x0 = F.get_len() > 0 ? F.get_x(0) : 0.0;
  profili R;
  double carried = 0.0;  // what floats on from the monolayer below
  for (int i = 0; i < n; ++i) {
    const double z = x0 + monolayer * i;
    const double v = F.interp_y(z) + carried;
    R.add_point(z, floating ? x * v : (1.0 - x) * v);
    carried = x * v;
  }
  result = R;
  return result;
}

}  // namespace

int in_n_from_profiles(const profili& strain, const profili& amplitude, profili& In, profili& N, int, float x) {
  if (x == 1.0f) return -1;
  const profili S(strain), A(amplitude);
  const float kIn = 4.7619047f, kN = 9.090909f, c = -1.0f;
  const double dN = a_GaN - a_GaAs;
  // The amplitude is read at the strain's x over the x range both share; the strain's points
  // outside it have no amplitude and no result.
  const shared_range on_a = read_at_x_of(A, S);
  std::vector<double> xs, in_y, n_y;
  for (size_t k = 0; k < on_a.at.size(); ++k) {
    const int i = on_a.index[k];
    const double st = -S.get_y(i);
    const int f = A.find_index(S.get_x(i));
    std::printf("\nii=%d ix=%d\n", i, f);
    const double amp = std::sqrt(std::fabs((on_a.value[k] - x) / (1.0 - x)));
    double X[2], Y[2];
    solve(st, amp, kIn, kN, c, dN, X, Y);
    std::printf("amp=%f  strain=%f\n", amp, st);
    std::printf("x1= %f x2=%f y1=%f y2=%f\n", X[0], X[1], Y[0], Y[1]);
    xs.push_back(S.get_x(i));
    in_y.push_back(X[0]);
    n_y.push_back(Y[0]);
  }
  profili in(S), n(S);
  in.set_data(xs.data(), in_y.data(), static_cast<int>(xs.size()));
  n.set_data(xs.data(), n_y.data(), static_cast<int>(xs.size()));
  in.set_name("indio1");
  n.set_name("azoto1");
  In = in;
  N = n;
  return 0;
}

int in_n_from_values(double e, double a, double X[2], double Y[2], const float k[2]) {
  if (k[0] == 0.0f || k[1] == 0.0f) return -1;
  const double kIn = -1.0 / k[0], kN = -1.0 / k[1];
  double x[2], y[2];
  if (!solve(0.5 * e, std::sqrt(std::fabs(a)), kIn, kN, 1.0, 0.45 - a_GaAs, x, y)) return -1;
  for (int i = 0; i < 2; ++i) {
    X[i] = x[i];
    Y[i] = y[i];
  }
  return 0;
}

profili& segregation_incorporated(profili& result, const profili& F, double x) {
  return segregation(result, F, x, false);
}

profili& segregation_floating(profili& result, const profili& F, double x) { return segregation(result, F, x, true); }

profili& diffuse_walk(const profili& P, const profili& D, profili& result, int steps, int walkers, double time) {
  return diffuse_walk(P, D, result, steps, walkers, time, static_cast<unsigned>(rand_int(714025)));
}

profili& diffuse_walk(const profili& start, const profili& diffusion, profili& result, int steps, int walkers,
                      double time, unsigned seed) {
  const profili P(start), D(diffusion);
  const int n = P.get_len();
  if (n == 0) {
    result = profili();
    return result;
  }
  std::vector<double> h(static_cast<size_t>(n), 0.0);
  unsigned state = seed;
  const double dt = steps > 0 ? time / steps : 0.0;
  for (int w = 0; w < walkers; ++w) {
    double z = P.get_x(P.random_index_by_weight());
    for (int s = 0; s < steps; ++s) {
      // One-dimensional diffusion: each step spreads the walker by the variance 2 D dt.
      const double variance = 2.0 * dt * D.interp_y(z);
      z += rand_gauss(&state) * std::sqrt(std::max(0.0, variance));
    }
    h[static_cast<size_t>(place_index(P, z))] += 1.0;
  }
  profili out;
  out.copy_with_values(P, h.data());
  result = out;
  return result;
}

double po_estimate(const profili& F, double x, int a, int b) {
  a = std::min(a, F.get_len());
  if (a <= 0 || b <= 0) return 0.0;
  const int k = static_cast<int>(a * x);
  std::vector<int> marks(static_cast<size_t>(a));
  double s = 0.0;
  for (int trial = 0; trial < b; ++trial) {
    random_pick(marks.data(), a, k);
    // The marked points of F itself, whatever its x: the sum of |y| over them.
    double sum = 0.0;
    for (int i = 0; i < a; ++i)
      if (marks[static_cast<size_t>(i)] != 0) sum += std::fabs(F.get_y(i));
    s += sum;
  }
  return s / b;
}
