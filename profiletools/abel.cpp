// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/abel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/alloc2d.h"

namespace {
constexpr double inv_pi = 0.3183098814814536685;
constexpr int mem_rounds = 1100;
}  // namespace

profili& abel_inverse(profili& result, const profili& F, double d) {
  // f(r) = -1/pi int_r^R G'(x) cos(d sqrt(x^2 - r^2)) / sqrt(x^2 - r^2) dx, G' constant on each interval
  // (the slope of its two points). With x = r cosh t the kernel dx / sqrt(x^2 - r^2) becomes dt, so every
  // interval, the one that starts at r included, is integrated without the singularity: exactly for
  // d = 0, by the midpoint rule in t for the weight cos(d r sinh t) otherwise. On the axis (r = 0) the
  // kernel is dx / x, taken in log x; the first interval there treats the curve as even about 0
  // (G = G0 + c x^2, so G'/x = 2c is finite).
  const int n = F.get_len();
  profili out(F);
  if (n == 0) {
    result = out;
    return result;
  }
  profili g(F);
  if (d != 0.0)
    for (int i = 0; i < n; ++i) g.set_y(i, std::exp(d * std::sqrt(std::fabs(1.0 - F.get_x(i) * F.get_x(i)))) * F.get_y(i));
  profili dg;
  dg.derivative(g);
  // A centred curve (x from -R to R) is even: a point left of the axis takes the radius |x| and
  // the intervals beyond it on the right.
  for (int j = 0; j < n; ++j) {
    const double r = std::fabs(F.get_x(j));
    double s = 0.0;
    for (int i = F.get_x(j) < 0.0 ? 0 : j; i <= n - 2; ++i) {
      const double x0 = F.get_x(i), x1 = F.get_x(i + 1);
      if (!(x1 > x0) || !(x1 > r) || !(x1 > 0.0)) continue;
      const double m = dg.get_y(i);
      double kernel;
      if (r > 0.0) {
        const double t0 = std::acosh(std::max(x0, r) / r), t1 = std::acosh(x1 / r);
        kernel = (t1 - t0) * (d != 0.0 ? std::cos(d * r * std::sinh(0.5 * (t0 + t1))) : 1.0);
      } else if (x0 > 0.0) {
        const double u0 = std::log(x0), u1 = std::log(x1);
        kernel = (u1 - u0) * (d != 0.0 ? std::cos(d * std::exp(0.5 * (u0 + u1))) : 1.0);
      } else {
        // From the axis (or from below it) to x1: the even curve's 2c times int_0^x1 cos(d x) dx.
        kernel = 2.0 * (d != 0.0 ? std::sin(d * x1) / (d * x1) : 1.0);
      }
      s -= m * kernel * inv_pi;
    }
    out.set_y(j, s);
  }
  result = out;
  return result;
}

profili& abel_inverse_1(profili& result, const profili& F, double d) {
  // f(r) = -1/(pi r) dK/dr with K(r) = int_r^R h A(h) cos(d sqrt(h^2 - r^2)) / sqrt(h^2 - r^2) dh.
  // With s = sqrt(h^2 - r^2) (ds = h dh / s) the integrand becomes A(h(s)) cos(d s), without the
  // singularity at h = r, and the trapezium rule in s integrates it over each interval.
  const int n = F.get_len();
  profili out(F);
  if (n < 2) {
    for (int i = 0; i < n; ++i) out.set_y(i, 0.0);
    result = out;
    return result;
  }
  std::vector<double> a(n), k(n, 0.0);
  for (int i = 0; i < n; ++i) a[i] = std::exp(d * std::sqrt(std::fabs(1.0 - F.get_x(i) * F.get_x(i)))) * F.get_y(i);
  for (int i = 0; i < n; ++i) {
    const double r = F.get_x(i);
    double s = 0.0, s_prev = 0.0, v_prev = a[i];
    for (int j = i + 1; j < n; ++j) {
      const double h = F.get_x(j);
      const double sj = std::sqrt(std::max(0.0, h * h - r * r));
      const double vj = a[j] * std::cos(d * sj);
      s += 0.5 * (v_prev + vj) * (sj - s_prev);
      s_prev = sj;
      v_prev = vj;
    }
    k[i] = s;
  }
  // dK/dr: central differences inside, one-sided at the ends.
  auto slope = [&](int i) {
    const int lo = i > 0 ? i - 1 : 0, hi = i + 1 < n ? i + 1 : n - 1;
    const double dx = F.get_x(hi) - F.get_x(lo);
    return dx != 0.0 ? (k[hi] - k[lo]) / dx : 0.0;
  };
  for (int i = 0; i < n; ++i) {
    const double r = F.get_x(i);
    double v;
    // Off the axis on either side: K is even in r, so left of the axis slope and r change sign
    // together (a centred curve with no point at 0 has none on the axis).
    if (r != 0.0) {
      v = -slope(i) * inv_pi / r;
    } else {
      // On the axis dK/dr / r tends to d2K/dr2: K is even in r, K(r) = K(0) + K'' r^2 / 2.
      const double x1 = F.get_x(i + 1 < n ? i + 1 : i);
      v = x1 > r ? -2.0 * inv_pi * (k[i + 1] - k[i]) / (x1 * x1 - r * r) : 0.0;
    }
    out.set_y(i, v);
  }
  result = out;
  return result;
}

profili& abel_inverse_3(profili& result, const profili& F) {
  // f(r) = -1/pi int_r^R F'(x) / sqrt(x^2 - r^2) dx with F linear between its points: over an
  // interval of slope m the integral is m (acosh(x1 / r) - acosh(x0 / r)), exact however close r is.
  // On the axis the curve is taken as even, F = F0 + c x^2 on its first interval.
  const int n = F.get_len();
  profili out(F);
  // A centred curve (x from -R to R) is even: a point left of the axis takes the radius |x| and
  // the intervals beyond it on the right.
  for (int i = 0; i < n; ++i) {
    const double r = std::fabs(F.get_x(i)), fr = F.get_y(i);
    double s = 0.0;
    int j = F.get_x(i) < 0.0 ? 0 : i;
    if (r <= 0.0 && i + 1 < n) {
      const double x1 = F.get_x(i + 1);
      if (x1 > r) s += 2.0 * (F.get_y(i + 1) - fr) / (x1 - r);
      j = i + 1;
    }
    for (; j + 1 < n; ++j) {
      const double x0 = F.get_x(j), x1 = F.get_x(j + 1);
      if (!(x1 > x0) || !(x1 > r)) continue;
      const double m = (F.get_y(j + 1) - F.get_y(j)) / (x1 - x0);
      const double lo = std::max(x0, r);
      if (r > 0.0)
        s += m * (std::acosh(x1 / r) - std::acosh(lo / r));
      else if (lo > 0.0)
        s += m * std::log(x1 / lo);
    }
    s *= -inv_pi;
    std::printf("val r=%f val sum=%f \n", r, s);
    out.set_y(i, s);
  }
  result = out;
  return result;
}

namespace {
double abs_sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double a : v) s += std::fabs(a);
  return s;
}
}  // namespace

profili& abel_mem(profili& result, const profili& F) {
  const int n = F.get_len();
  if (n < 2) {
    result = profili(F);
    for (int i = 0; i < n; ++i) result.set_y(i, 0.0);
    return result;
  }
  // Ring i holds the radii closest to x_i: from the midpoint before it to the midpoint after it (the
  // first from the axis or half a step below x_0, the last to half a step beyond the last x). Row p is
  // the line at height x_p; its entry for ring i is the length of the line inside the ring, so that
  // F(x_p) = sum_i M[p][i] f_i.
  std::vector<double> edge(n + 1);
  edge[0] = std::max(0.0, F.get_x(0) - 0.5 * (F.get_x(1) - F.get_x(0)));
  for (int i = 1; i < n; ++i) edge[i] = 0.5 * (F.get_x(i - 1) + F.get_x(i));
  edge[n] = F.get_x(n - 1) + 0.5 * (F.get_x(n - 1) - F.get_x(n - 2));
  // A curve cut where the projection has not fallen to 0 holds matter beyond its last x: the last
  // two points, read as a shell of one density f out to a radius R (F = 2 f sqrt(R^2 - y^2)), give
  // R, and the last ring reaches out to it. Half a step would force that ring to carry the whole
  // tail on a short chord (a disk of radius 1 cut at 0.98 gave 1.42 times its density there).
  {
    const double y1 = std::fabs(F.get_x(n - 2)), y2 = std::fabs(F.get_x(n - 1));
    const double F1 = F.get_y(n - 2), F2 = F.get_y(n - 1);
    if (y2 > y1 && F2 > 0.0 && F1 > F2) {
      const double four_f2 = (F1 * F1 - F2 * F2) / (y2 * y2 - y1 * y1);
      const double R = std::sqrt(y2 * y2 + F2 * F2 / four_f2);
      if (std::isfinite(R) && R > edge[n]) edge[n] = R;
    }
  }
  auto half_chord = [](double r, double y) { return r > y ? std::sqrt(r * r - y * y) : 0.0; };
  double** m = double2D(n, n, "abel_mem");
  for (int p = 0; p < n; ++p) {
    const double y = std::fabs(F.get_x(p));
    for (int i = 0; i < n; ++i) m[p][i] = 2.0 * (half_chord(edge[i + 1], y) - half_chord(edge[i], y));
  }
  std::vector<double> h(n), l(n, 0.0), e(n, 1.0), g(n), rest(n);
  for (int p = 0; p < n; ++p) h[p] = F.get_y(p);
  const double hs = abs_sum(h);
  if (hs != 0.0)
    for (double& v : h) v /= hs;
  for (int round = 0; round < mem_rounds; ++round) {
    const double es = abs_sum(e);
    if (es != 0.0)
      for (double& v : e) v /= es;
    for (int p = 0; p < n; ++p) {
      const double* row = m[p];
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += row[i] * e[i];
      g[p] = s;
      rest[p] = h[p] - s;
    }
    std::printf("err=%f\n", abs_sum(rest));
    const double gs = abs_sum(g);
    if (gs != 0.0)
      for (double& v : g) v /= gs;
    for (int p = 0; p < n; ++p) {
      if (h[p] == 0.0)
        l[p] = -1e20;
      else if (g[p] != 0.0)  // a row the estimate does not reach yet keeps its value
        l[p] += std::log(std::fabs(h[p] / g[p]));
      e[p] = std::exp(l[p]);
    }
  }
  // The estimate is a shape; its scale is the one whose projections carry the curve's sum.
  double projected = 0.0;
  for (int p = 0; p < n; ++p) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += m[p][i] * e[i];
    projected += std::fabs(s);
  }
  const double scale = projected != 0.0 ? hs / projected : 0.0;
  for (int p = 0; p < n; ++p) std::free(m[p]);
  std::free(m);
  profili out(F);
  for (int p = 0; p < n; ++p) out.set_y(p, e[p] * scale);
  result = out;
  return result;
}
