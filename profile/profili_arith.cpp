// SPDX-License-Identifier: GPL-3.0-or-later
// Profile arithmetic and statistics: operations of two profiles and with constants, changes of
// x, value transforms, normalisations, moments, correlation and the weighted random draw.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/number_utils.h"
#include "foundation/random.h"
#include "profile/profili.h"

void profili::make_points(int n) {
  release();
  if (n <= 0) return;
  len = n;
  x = new double[n]();
  y = new double[n]();
}

void profili::append_to_name(const char* suffix) {
  const size_t used = std::strlen(name);
  if (used < 119) std::strncat(name, suffix, 119 - used);
}

namespace {
void format_name(profili& p, const char* format, const char* s1, double v1 = 0, double v2 = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, s1, v1, v2);
  p.set_name(buf);
}
}  // namespace

// ---- Two profiles ----

// Keeps the points of this curve (a copy of the first operand) whose x lies within b's x range,
// with y = f(y, b interpolated there), in place: b is never extended past its ends nor paired by
// index, and curves that share no x range give an empty result.
template <class F>
void profili::combine_with(const profili& b, F f) {
  const shared_range second = read_at_x_of(b, *this);
  const int kept = static_cast<int>(second.at.size());
  for (int k = 0; k < kept; ++k) {
    const int i = second.index[static_cast<size_t>(k)];
    x[k] = x[i];
    y[k] = f(y[i], second.value[static_cast<size_t>(k)]);
  }
  len = kept;
  if (len == 0) release();
}

// Every operation covers the x range the two curves share.
profili profili::operator+(const profili& b) const {
  profili r(*this);
  r.combine_with(b, [](double u, double v) { return u + v; });
  return r;
}

profili profili::operator-(const profili& b) const {
  profili r(*this);
  r.combine_with(b, [](double u, double v) { return u - v; });
  return r;
}

profili profili::operator*(const profili& b) const {
  profili r(*this);
  r.combine_with(b, [](double u, double v) { return u * v; });
  char buf[300];
  std::snprintf(buf, sizeof buf, "%s * %s", name, b.name);
  r.set_name(buf);
  return r;
}

profili profili::operator/(const profili& b) const {
  profili r(*this);
  r.combine_with(b, [](double u, double d) {
    // Only a zero divisor (or a quotient past the doubles) gives 0: a fixed bound of 1e-15 on the
    // divisor zeroed every ratio of curves of small values (cross sections, currents).
    const double q = d != 0.0 ? u / d : 0.0;
    return std::isfinite(q) ? q : 0.0;
  });
  r.set_name("ratio");
  return r;
}

// ---- A profile and a constant ----

void profili::const_minus(const profili& a, double c) {
  *this = a;
  for (int i = 0; i < len; ++i) y[i] = c - y[i];
}

void profili::add_const(const profili& a, double c) {
  *this = a;
  for (int i = 0; i < len; ++i) y[i] = c + y[i];
}

void profili::scale(const profili& a, double c) {
  *this = a;
  for (int i = 0; i < len; ++i) y[i] = c * y[i];
}

void profili::divide_by(double c) {
  for (int i = 0; i < len; ++i) y[i] /= c;
}

void profili::weighted_average(double c) {
  for (int i = 0; i < len; ++i) y[i] *= c;
}

// ---- Changes of x and y ----

void profili::rescale_x(const profili& source, double c, double m) {
  const profili s(source);
  make_points(s.len);
  for (int i = 0; i < len; ++i) {
    x[i] = s.x[i] * m + c;
    y[i] = s.y[i];
  }
  width = s.width;
  std::copy(s.line_start, s.line_start + 2, line_start);
  std::copy(s.line_end, s.line_end + 2, line_end);
  char buf[200];
  if (c == 0.0)
    std::snprintf(buf, sizeof buf, "%s(x)*%3.2g", s.name, m);
  else if (m == 1.0)
    std::snprintf(buf, sizeof buf, "%s(x)+%3.2g", s.name, c);
  else
    std::snprintf(buf, sizeof buf, "(%s(x)*%3.2g+%3.2g", s.name, m, c);
  set_name(buf);
}

void profili::translate(const profili& source, double dx, double dy) {
  const profili s(source);
  make_points(s.len);
  for (int i = 0; i < len; ++i) {
    x[i] = s.x[i] + dx;
    y[i] = s.y[i] + dy;
  }
  width = s.width;
  std::copy(s.line_start, s.line_start + 2, line_start);
  std::copy(s.line_end, s.line_end + 2, line_end);
  if (dx == 0.0)
    format_name(*this, "%s+%3.2g(y)", s.name, dy);
  else if (dy != 0.0)
    format_name(*this, "%s+%3.2g(x)+%3.2g(y)", s.name, dx, dy);
  else
    format_name(*this, "%s+%3.2g(x)", s.name, dx);
}

int profili::arg1_vs_arg2(const profili& p_in, const profili& q_in) {
  // Pairs at q's x: p is interpolated there (numpy.interp) over the x range both curves share.
  const profili p(p_in), q(q_in);
  const shared_range on_p = read_at_x_of(p, q);
  std::vector<double> ys;
  for (int i : on_p.index) ys.push_back(q.y[i]);
  set_data(on_p.value.data(), ys.data(), static_cast<int>(ys.size()));
  width = q.width;
  std::copy(q.line_start, q.line_start + 2, line_start);
  std::copy(q.line_end, q.line_end + 2, line_end);
  char buf[300];
  std::snprintf(buf, sizeof buf, "%s vs %s", q.name, p.name);
  set_name(buf);
  return len > 0 ? 0 : -1;
}

namespace {
// Result takes the source's points, width and line; y goes through f. Name and plot settings
// of the result are kept.
template <class F>
void value_transform(profili& r, const profili& source, F f) {
  const profili s(source);
  const int n = s.get_len();
  std::vector<double> ys(n);
  for (int i = 0; i < n; ++i) ys[i] = f(s.y_data()[i]);
  r.set_data(s.x_data(), ys.data(), n);
  double start[2], end[2];
  int w;
  s.get_line(start, end, w);
  r.set_start_point(start[0], start[1]);
  r.set_end_point(end[0], end[1], w);
}
}  // namespace

void profili::sqrt_of(const profili& s) {
  value_transform(*this, s, [](double v) { return v > 0.0 ? std::sqrt(v) : 0.0; });
}

void profili::power(const profili& s, double n) {
  value_transform(*this, s, [n](double v) { return std::pow(v, n); });
}

void profili::log_of(const profili& s) {
  value_transform(*this, s, [](double v) { return v > 0.0 ? std::log(std::fabs(v)) : 0.0; });
}

int profili::unwrap(const profili& source) {
  const profili s(source);
  std::vector<float> src(s.len), dst(s.len);
  for (int i = 0; i < s.len; ++i) src[i] = static_cast<float>(s.y[i]);
  if (s.len > 1) unwrap_phase_1d(src.data(), dst.data(), s.len, static_cast<float>(std::numbers::pi));
  else if (s.len == 1) dst[0] = src[0];
  make_points(s.len);
  for (int i = 0; i < len; ++i) {
    x[i] = s.x[i];
    y[i] = dst[i];
  }
  width = s.width;
  return 0;
}

// ---- In place ----

void profili::threshold(double lo, double hi) {
  for (int i = 0; i < len; ++i) {
    if (y[i] < lo) y[i] = lo;
    if (y[i] > hi) y[i] = hi;
  }
}

void profili::sort_x() {
  // Stable: points of equal x keep their order. O(n log n), so a curve of millions of points
  // sorts in a moment.
  std::vector<std::pair<double, double>> points(static_cast<size_t>(std::max(len, 0)));
  for (int i = 0; i < len; ++i) points[static_cast<size_t>(i)] = {x[i], y[i]};
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < len; ++i) {
    x[i] = points[static_cast<size_t>(i)].first;
    y[i] = points[static_cast<size_t>(i)].second;
  }
}

void profili::matrix_times(double** M, const profili& source) {
  const profili s(source);
  if (len != s.len) make_points(s.len);
  for (int i = 0; i < len; ++i) {
    double sum = 0.0;
    for (int j = 0; j < s.len; ++j) sum += M[i][j] * s.y[j];
    x[i] = s.x[i];
    y[i] = sum;
  }
}

void profili::copy_with_values(const profili& s, const double* v) {
  *this = s;
  for (int i = 0; i < len; ++i) y[i] = v[i];
}

void profili::normalize(double a, double b) {
  for (int i = 0; i < len; ++i) y[i] = (y[i] - b) * a;
  append_to_name("norm");
}

// A zero divisor (or no points) divides nothing: the curve is left as it is, not renamed, and
// false tells the caller to refuse.
bool profili::normalize_max() {
  const double m = len > 0 ? *std::max_element(y, y + len) : 0.0;
  if (m == 0.0 || !std::isfinite(m)) return false;
  for (int i = 0; i < len; ++i) y[i] /= m;
  append_to_name("norm");
  return true;
}

bool profili::normalize_first() {
  const int k = std::min(static_cast<int>(len * 0.05) + 1, len);
  double m = 0.0;
  for (int i = 0; i < k; ++i) m += y[i];
  m = k > 0 ? m / k : 0.0;
  if (m == 0.0 || !std::isfinite(m)) return false;
  for (int i = 0; i < len; ++i) y[i] /= m;
  append_to_name("norm");
  return true;
}

bool profili::normalize_last() {
  const int k = std::min(static_cast<int>(len * 0.05) + 1, len);
  double m = 0.0;
  for (int i = len - k; i < len; ++i) m += y[i];
  m = k > 0 ? m / k : 0.0;
  if (m == 0.0 || !std::isfinite(m)) return false;
  for (int i = 0; i < len; ++i) y[i] /= m;
  append_to_name("norm");
  return true;
}

// ---- Statistics ----

void profili::y_range(double& min, double& max) const {
  min = max = len > 0 ? y[0] : 0.0;
  for (int i = 1; i < len; ++i) {
    min = std::min(min, y[i]);
    max = std::max(max, y[i]);
  }
}

void profili::find_min(double& xm, double& ym) const {
  xm = ym = 0.0;
  if (len <= 0) return;
  int best = 0;
  for (int i = 1; i < len; ++i)
    if (y[i] < y[best]) best = i;
  xm = x[best];
  ym = y[best];
}

void profili::find_max(double& xm, double& ym) const {
  xm = ym = 0.0;
  if (len <= 0) return;
  int best = 0;
  for (int i = 1; i < len; ++i)
    if (y[i] > y[best]) best = i;
  xm = x[best];
  ym = y[best];
}

double profili::mean_y() const {
  if (len <= 0) return 0.0;
  double s = 0.0;
  for (int i = 0; i < len; ++i) s += y[i];
  return s / len;
}

void profili::moments(double& width_out, double& centroid, double& sum, double& mean, double& deviation) const {
  width_out = centroid = sum = mean = deviation = 0.0;
  if (len <= 0) return;
  double swx = 0.0;
  for (int i = 0; i < len; ++i) {
    sum += std::fabs(y[i]);
    swx += std::fabs(y[i]) * x[i];
  }
  // Without weight (every y 0) the centroid is the plain mean of x and the width 0.
  if (sum == 0.0) {
    for (int i = 0; i < len; ++i) centroid += x[i];
    centroid /= len;
  } else {
    centroid = swx / sum;
  }
  mean = sum / len;
  double spread = 0.0, var = 0.0;
  for (int i = 0; i < len; ++i) {
    spread += std::fabs(y[i]) * (x[i] - centroid) * (x[i] - centroid);
    var += (y[i] - mean) * (y[i] - mean);
  }
  width_out = sum > 0.0 ? std::sqrt(spread / sum) : 0.0;
  deviation = std::sqrt(var / len);
}

double profili::entropy() const {
  double s = 0.0;
  for (int i = 0; i < len; ++i) s += std::fabs(y[i]);
  if (s == 0.0) return 0.0;
  double e = 0.0;
  for (int i = 0; i < len; ++i) {
    const double p = std::fabs(y[i] / s);
    e -= p * std::log(p + 1e-20);
  }
  return e;
}

double profili::area() const {
  double a = 0.0;
  // Trapezium rule, as numpy.trapz.
  for (int i = 0; i + 1 < len; ++i) a += 0.5 * (y[i] + y[i + 1]) * (x[i + 1] - x[i]);
  return a;
}

double profili::cross_correlation(const profili& b) const {
  // Over the x range both curves share: b is taken at this curve's points there, so both means
  // are over the same points.
  const curve_lookup lookup(b);
  std::vector<double> av, bv;
  for (int i = 0; i < len; ++i) {
    double v;
    if (!lookup.y_inside(x[i], v)) continue;
    av.push_back(y[i]);
    bv.push_back(v);
  }
  const size_t n = av.size();
  if (n == 0) return std::nan("");
  double ma = 0.0, mb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ma += av[i];
    mb += bv[i];
  }
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sde = 0.0, sdd = 0.0, see = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = av[i] - ma, e = bv[i] - mb;
    sde += d * e;
    sdd += d * d;
    see += e * e;
  }
  return sde / std::sqrt(sdd) / std::sqrt(see);
}

int profili::random_index_by_weight() const {
  if (len <= 0) return -1;
  double xm, m;
  find_max(xm, m);
  // Without a positive weight the rejection loop below would never end: draw uniformly.
  if (!(m > 0.0)) return rand_int(len);
  for (;;) {
    const int i = rand_int(len);
    const double u = rand_uniform(0.0);
    if (u * m < y[i]) return i;
  }
}
