// SPDX-License-Identifier: GPL-3.0-or-later
// Profile inversion and composition: level crossings of a calibration curve, mapping values
// through it, inverting it (first crossing, two branches, spline roots) and composing curves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/roots_splines.h"
#include "profile/profili.h"

namespace {
// Curvature of the three points (r_k, q_k): difference of the two slopes over the mean spacing.
double curvature3(const double q[3], const double r[3]) {
  return ((q[1] - q[0]) / (r[1] - r[0]) - (q[2] - q[1]) / (r[2] - r[1])) / ((r[1] - r[0] + r[2] - r[1]) * 0.5);
}
}  // namespace

int profili::find_crossings(float v, double* o, int k) const {
  int found = 0;
  for (int j = first_crossing(v); j >= 0 && found < k; j = first_crossing(v, j + 1)) o[found++] = crossing_x(j, v);
  for (int i = found; i < k; ++i) o[i] = -1e10;
  return found;
}

int profili::crossing_index(int /*direction*/, const profili& P, double v) { return P.first_crossing(v); }

void profili::map_through(const profili& P_in) {
  // Each y is read as a position on P's x; the points whose y lies outside P's x range have no
  // value there and are dropped.
  const profili P(P_in);
  const curve_lookup lookup(P);
  const shared_range on_p = read_over_shared_range(P, y, len);
  for (size_t k = 0; k < on_p.at.size(); ++k) {
    const int i = on_p.index[k];
    std::printf("val[%d]=%f,pos=%d\n", i, y[i], lookup.segment(y[i]));
    x[k] = x[i];
    y[k] = on_p.value[k];
  }
  len = static_cast<int>(on_p.at.size());
  if (len == 0) release();
}

int profili::fast_invert_to_x(const profili& P_in) {
  const profili P(P_in);
  if (P.len < 1) return len;
  double lo, hi;
  P.y_range(lo, hi);
  for (int k = 0; k < len; ++k) {
    // A value beyond the curve's range takes the x of the nearest level the curve reaches.
    const double v = std::clamp(y[k], lo, hi);
    const int j = P.first_crossing(v);
    if (j < 0) {
      std::printf("errore");  // only a NaN level gets here
      continue;
    }
    y[k] = P.crossing_x(j, v);
  }
  return len;
}

void profili::multi_invert_to_x(const profili& P_in) {
  const profili P(P_in);
  std::vector<int> flag(len, 0);
  // The last two accepted points (result q, at x r); `accepted` counts them up to two. Before two
  // are accepted there is no bend to follow: no point stands in for the missing ones (points made
  // up at x = -1 and -2 divided by zero on a curve starting there and steered the choice by where
  // its x began).
  double q0 = 0.0, r0 = 0.0, q1 = 0.0, r1 = 0.0;
  int accepted = 0;
  for (int i = 0; i < len; ++i) {
    const double v = y[i], r2 = x[i];
    double c[2];
    P.find_crossings(static_cast<float>(v), c, 2);
    int state = 2;
    if (c[1] < -1e5) state = 1;
    if (c[0] < -1e5) state = 0;
    // Two crossings closer than 0.001 are one touch of the level.
    if (state == 2 && std::fabs(c[1] - c[0]) < 0.001) state = 1;
    // How far each crossing strays from the path so far: the bend it makes after the last two
    // accepted points; its distance from the last accepted result when there is one point (or
    // when x comes back to where a bend has no spacing); its distance from 0 for the first level.
    double d1 = 0.0, d2 = 0.0;
    if (accepted >= 2 && r1 != r0 && r2 != r1 && r2 != r0) {
      const double r[3] = {r0, r1, r2};
      const double qa[3] = {q0, q1, c[0]}, qb[3] = {q0, q1, c[1]};
      d1 = curvature3(qa, r);
      d2 = curvature3(qb, r);
    } else {
      const double from = accepted >= 1 ? q1 : 0.0;
      d1 = c[0] - from;
      d2 = c[1] - from;
    }
    std::printf("i= %d\n", i);
    std::printf("val=%f x1=%f x2=%f [nf=%d]\n", v, c[0], c[1], state);
    std::printf("d1=%f d2=%f \n", d1, d2);
    flag[i] = state;
    if (state == 0) continue;  // a level the curve never reaches has no x: the point is dropped
    // Of two crossings, the one that strays less (the second on a tie).
    const double value = state == 1 || std::fabs(d1) < std::fabs(d2) ? c[0] : c[1];
    std::printf("val[ii]=%f\n", value);
    std::printf("updating\n");
    q0 = q1;
    r0 = r1;
    q1 = value;
    r1 = r2;
    accepted = std::min(accepted + 1, 2);
    y[i] = value;
  }
  // Only the points whose level the curve reaches are kept: nothing is invented for the others.
  int kept = 0;
  for (int i = 0; i < len; ++i)
    if (flag[i] != 0) {
      x[kept] = x[i];
      y[kept] = y[i];
      ++kept;
    }
  len = kept;
  if (len == 0) release();
}

int profili::multi_invert2(const profili& P_in, const int* s, int n) {
  const profili P(P_in);
  if (len < 1) return 0;
  double c[2];
  P.find_crossings(static_cast<float>(y[0]), c, 2);
  int b = std::fabs(c[1]) < std::fabs(c[0]) ? 1 : 0;
  // A level P never reaches has no x: its point is dropped (the switch indices count arg1's
  // points as given).
  int kept = 0;
  for (int i = 0; i < len; ++i) {
    const int f = P.find_crossings(static_cast<float>(y[i]), c, 2);
    for (int j = 0; j < n; ++j)
      if (s[j] == i) {
        b = 1 - b;
        std::printf("inverto\n");
      }
    std::printf("ii=%d kk=%d\n", i, b);
    std::printf("v1=%f v2=%f\n", c[0], c[1]);
    if (f == 0) continue;
    x[kept] = x[i];
    y[kept] = f == 2 && b == 1 ? c[1] : c[0];
    std::printf("val=%f\n", y[kept]);
    ++kept;
  }
  const int dropped = len - kept;
  len = kept;
  if (len == 0) release();
  return dropped;
}

std::string profili::x_from_y(profili& P) {
  if (P.len < 2 || len < 1) return std::string();
  // A level the curve never reaches has no x: the whole curve is refused, naming the level.
  double plo, phi;
  P.y_range(plo, phi);
  for (int k = 0; k < len; ++k)
    if (!(y[k] >= plo && y[k] <= phi)) {
      char text[300];
      std::snprintf(text, sizeof text, "x_from_y: the level %g lies outside the curve's range %g .. %g", y[k], plo, phi);
      return text;
    }
  // The spline runs through x in one direction: a repeated x (two levels at one abscissa) or an x
  // that turns back gives no single root, so such a curve is refused before anything changes.
  const bool rising = P.x[P.len - 1] > P.x[0];
  for (int i = 1; i < P.len; ++i)
    if (!(rising ? P.x[i] > P.x[i - 1] : P.x[i] < P.x[i - 1])) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "x_from_y: the curve's x is not strictly %s (x = %g then %g at point %d): sort it first",
                    rising ? "increasing" : "decreasing", P.x[i - 1], P.x[i], i);
      return text;
    }
  if (!rising) P.reverse_points();
  double tol = std::fabs(0.01 * (P.x[1] - P.x[0]));
  if (tol < 1e-12) tol = 1e-12;
  P.spline_setup();
  const double x_first = P.x[0], x_last = P.x[P.len - 1];
  int subintervals = 10, brackets = 10;
  double xb1[12], xb2[12];
  for (int k = 0; k < len; ++k) {
    const double level = y[k];
    auto f = [&P, level](double xv) { return P.spline_at(xv) - level; };
    int found = 0;
    for (;;) {
      if (subintervals > 100) {
        xb1[1] = x_first;
        xb2[1] = x_last;
        found = 1;
        break;
      }
      found = brackets;
      bracket_roots(f, x_first, x_last, subintervals, xb1, xb2, found);
      if (found > 0) break;
      std::printf("no solution");
      subintervals += 5;
    }
    brackets = found;
    y[k] = brent_root(f, xb1[1], xb2[1], tol);
  }
  return std::string();
}

void profili::compose(const profili& P_in, const profili& Q_in) {
  // P at each of Q's y that lies within P's x range; the other points of Q have no value.
  const profili P(P_in), Q(Q_in);
  *this = profili();
  const shared_range on_p = read_over_shared_range(P, Q.y, Q.len);
  for (size_t k = 0; k < on_p.at.size(); ++k) add_point(Q.x[on_p.index[k]], on_p.value[k]);
  set_name("compose");
}
