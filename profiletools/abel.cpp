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
constexpr double softening = 1e-7;
constexpr int mem_rounds = 1100;
}  // namespace

profili& abel_inverse(profili& result, const profili& F, double d) {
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
  // Slopes at points 0 .. n-1: the derivative has n - 1 of them, and the midpoint sum reads one more;
  // the last slope is repeated so the sum never reads past the end.
  std::vector<double> slope(n, 0.0);
  for (int i = 0; i + 1 < n; ++i) slope[i] = dg.get_y(i);
  if (n >= 2) slope[n - 1] = slope[n - 2];
  for (int j = 0; j < n; ++j) {
    const double r = F.get_x(j);
    double s = 0.0;
    for (int i = j; i <= n - 2; ++i) {
      const double ym = 0.5 * (slope[i] + slope[i + 1]);
      const double x0 = F.get_x(i), x1 = F.get_x(i + 1);
      const double xm = 0.5 * (x0 + x1);
      const double dx = x1 - x0;
      const double q = xm * xm - r * r;
      const double w = d != 0.0 ? std::cos(d * std::sqrt(std::fabs(q))) : 1.0;
      double v;
      if (xm > r) {
        v = w * ym / std::sqrt(std::fabs(q));
      } else {
        v = w * ym / std::sqrt(std::fabs(q) + softening);
        std::printf("attenzione %f\n", v);
      }
      s -= v * dx * inv_pi;
    }
    out.set_y(j, s);
  }
  result = out;
  return result;
}

profili& abel_inverse_1(profili& result, const profili& F, double d) {
  const int n = F.get_len();
  profili a(F);
  for (int i = 0; i < n; ++i) a.set_y(i, std::exp(d * std::sqrt(std::fabs(1.0 - F.get_x(i) * F.get_x(i)))) * F.get_y(i));
  profili k(F);
  const double shift = n > 0 ? F.get_x(n - 1) / (8.0 * n) : 0.0;
  for (int i = 0; i < n; ++i) {
    const double l = F.get_x(i) - shift;
    double s = 0.0;
    for (int j = i; j < n; ++j) {
      const double h = F.get_x(j);
      const double q = h * h - l * l;
      const double w = std::cos(d * std::sqrt(std::fabs(q)));
      double v;
      if (h > l) {
        v = h * a.get_y(j) * w / std::sqrt(std::fabs(q));
      } else {
        v = h * a.get_y(j) * w / std::sqrt(std::fabs(q) + softening);
        std::printf("attenzione %f\n", v);
      }
      s -= v;
    }
    k.set_y(i, s);
  }
  profili out;
  out.derivative(k);
  result = out;
  return result;
}

profili& abel_inverse_3(profili& result, const profili& F) {
  const int n = F.get_len();
  profili out(F);
  for (int i = 1; i < n; ++i) {
    const double r = 0.5 * (F.get_x(i) + F.get_x(i - 1));
    const double fr = 0.5 * (F.get_y(i) + F.get_y(i - 1));
    double e;
    if (r != 1.0) {
      e = (F.get_y(n - 1) - fr) * (-inv_pi) / std::sqrt(std::fabs(1.0 - r * r));
    } else {
      e = -0.31830988148145367;
      std::printf("errore\n");
    }
    std::printf("val r=%f val v2=%f fr=%f\n", r, e, fr);
    double s = 0.0;
    for (int j = i; j <= n - 2; ++j) {
      const double xj = F.get_x(j);
      const double dx = F.get_x(j + 1) - xj;
      double term = 0.0;
      if (xj > r)
        term = (F.get_y(j) - fr) * xj / std::pow(std::fabs(xj * xj - r * r), 1.5);
      else
        std::printf("attenzione %f\n", 0.0);
      s -= term * dx * inv_pi;
    }
    std::printf("val r=%f val sum=%f \n", r, s);
    out.set_y(i, s + e);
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
  if (n == 0) {
    result = profili();
    return result;
  }
  // Chord matrix: row p is the line at height (p - 0.5) / n, column i the ring between (i - 1) / n and
  // i / n; the entry is the length of the line inside the ring.
  double** m = double2D(n, n, "abel_mem");
  for (int p = 0; p < n; ++p) {
    const double y = std::max(0.0, (p - 0.5) / n);
    for (int i = 0; i < n; ++i) {
      const double r1 = static_cast<double>(i) / n;
      const double r0 = std::max(0.0, (i - 1.0) / n);
      double v = 0.0;
      if (r0 >= y)
        v = 2.0 * (std::sqrt(r1 * r1 - y * y) - std::sqrt(r0 * r0 - y * y));
      else if (y <= r1)
        v = 2.0 * std::sqrt(r1 * r1 - y * y);
      m[p][i] = v;
    }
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
  for (int p = 0; p < n; ++p) std::free(m[p]);
  std::free(m);
  profili out;
  for (int p = 0; p < n; ++p) out.add_point(static_cast<double>(p) / n, e[p]);
  result = out;
  return result;
}
