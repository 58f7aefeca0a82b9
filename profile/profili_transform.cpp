// SPDX-License-Identifier: GPL-3.0-or-later
// Profile transforms: differences and integrals, the V_SO pair, sine transform, splines and
// resampling, reordering, running means and rebinning, generated shapes, background division.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>
#include <numbers>

#include "foundation/roots_splines.h"
#include "foundation/sine_transform.h"
#include "profile/profili.h"

namespace {
void name_from(profili& r, const char* format, const char* source_name) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, source_name);
  r.set_name(buf);
}
void name_from(profili& r, const char* format, double v, const char* source_name) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, v, source_name);
  r.set_name(buf);
}
void name_from(profili& r, const char* format, int v, const char* source_name) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, v, source_name);
  r.set_name(buf);
}
// 1-based copy of n values.
std::vector<double> one_based(const double* v, int n) {
  std::vector<double> out(n + 1, 0.0);
  std::copy(v, v + n, out.begin() + 1);
  return out;
}
}  // namespace

void profili::derivative(const profili& source) {
  const profili s(source);
  make_points(s.len - 1);
  for (int i = 0; i < len; ++i) {
    const double dx = s.x[i + 1] - s.x[i];
    // The difference quotient is the slope midway between its two points (exact there for a
    // parabola); labelled with the first x it would move every feature by half a step.
    x[i] = 0.5 * (s.x[i] + s.x[i + 1]);
    y[i] = dx != 0.0 ? (s.y[i + 1] - s.y[i]) / dx : 0.0;
  }
  std::copy(s.line_start, s.line_start + 2, line_start);
  std::copy(s.line_end, s.line_end + 2, line_end);
  name_from(*this, "df/dx of %s", s.name);
}

void profili::integral(const profili& source) {
  const profili s(source);
  make_points(s.len);
  for (int i = 0; i < len; ++i) x[i] = s.x[i];
  if (len > 0) y[0] = 0.0;
  // Cumulative trapezium rule (scipy.integrate.cumulative_trapezoid with initial 0).
  for (int i = 0; i + 1 < len; ++i) y[i + 1] = y[i] + (s.x[i + 1] - s.x[i]) * 0.5 * (s.y[i] + s.y[i + 1]);
  std::copy(s.line_start, s.line_start + 2, line_start);
  std::copy(s.line_end, s.line_end + 2, line_end);
  name_from(*this, "integral of %s", s.name);
}

void profili::v_so(const profili& source) {
  const profili s(source);
  const int n = s.len;
  make_points(n);
  if (n >= 2) {
    const double step = s.x[1] - s.x[0];
    std::vector<double> q(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i - 2; ++j)
        q[i] += (s.y[j + 1] - s.y[j]) / step / std::sqrt(double(i) * i - double(j) * j) / step;
    for (int i = 1; i < n; ++i) {
      x[i] = s.x[i];
      double sum = 0.0;
      for (int j = i + 1; j <= n - 2; ++j)
        sum += (q[j + 1] - q[j]) / step / std::sqrt(double(j) * j - double(i) * i) / step;
      y[i] = sum;
    }
    for (int i = 0; i < n; ++i) y[i] *= 2.29e-12;
  }
  std::copy(s.line_start, s.line_start + 2, line_start);
  std::copy(s.line_end, s.line_end + 2, line_end);
  name_from(*this, "SO of %s", s.name);
}

void profili::sine_transform() {
  std::printf("val %d %d\n", 0, len);
  std::vector<double> work(len + 1, 0.0);
  for (int i = 1; i <= len; ++i) {
    work[i] = y[i - 1];
    std::printf("val %d %lf\n", i, work[i]);
    std::printf("yy %d %lf\n", i, work[i]);
  }
  if (len > 0) ::sine_transform(work.data(), len);
  for (int i = 0; i < len; ++i) y[i] = work[i + 1];
  // Output k is the weight of sin(pi j k / len) = sin(2 pi q x_j) with x_j = j dx: the frequency
  // q = k / (2 len dx), in the reciprocal of the curve's x unit.
  if (len >= 2) {
    const double dx = x[1] - x[0];
    if (dx != 0.0 && std::isfinite(dx))
      for (int i = 0; i < len; ++i) x[i] = i / (2.0 * len * dx);
  }
  set_name("sine transform");
}

void profili::spline_setup() {
  delete[] second_derivatives;
  second_derivatives = nullptr;
  if (len < 2) return;
  second_derivatives = new double[len + 1]();
  const std::vector<double> xs = one_based(x, len), ys = one_based(y, len);
  const double yp1 = (y[1] - y[0]) / (x[1] - x[0]);
  const double ypn = (y[len - 1] - y[len - 2]) / (x[len - 1] - x[len - 2]);
  cubic_spline(xs.data(), ys.data(), len, yp1, ypn, second_derivatives);
}

double profili::spline_at(double xv) const {
  if (second_derivatives == nullptr || len < 2) return interp_y(xv);
  const std::vector<double> xs = one_based(x, len), ys = one_based(y, len);
  double v = 0.0;
  splint(xs.data(), ys.data(), second_derivatives, len, xv, v);
  return v;
}

std::string profili::resample(const profili& source, int n) {
  const profili s(source);
  const int m = s.len;
  if (m < 2 || n < 1) return "resample: the curve needs at least two points";
  // The spline takes its points by rising x: a falling curve is sorted first, and a repeated x
  // (two values at one abscissa) has no spline through it, so the curve is refused.
  std::vector<std::pair<double, double>> points(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) points[static_cast<size_t>(i)] = {s.x[i], s.y[i]};
  std::stable_sort(points.begin(), points.end(),
                   [](const std::pair<double, double>& a, const std::pair<double, double>& b) { return a.first < b.first; });
  for (int i = 1; i < m; ++i)
    if (points[static_cast<size_t>(i)].first == points[static_cast<size_t>(i - 1)].first) {
      char text[200];
      std::snprintf(text, sizeof text, "resample: x = %g occurs twice in the curve; a spline needs distinct x",
                    points[static_cast<size_t>(i)].first);
      return text;
    }
  std::vector<double> xs(m + 1), ys(m + 1), y2(m + 1);
  for (int i = 1; i <= m; ++i) {
    xs[i] = points[static_cast<size_t>(i - 1)].first;
    ys[i] = points[static_cast<size_t>(i - 1)].second;
    std::printf("val %d %lf\n", i, xs[i]);
    std::printf("yy %d y=%lf x=%lf\n", i, ys[i], xs[i]);
  }
  // The end slopes are those of the first and last segments (as spline_setup takes them): forced
  // to 0 they bent every curve that does not start and end flat.
  const double yp1 = (ys[2] - ys[1]) / (xs[2] - xs[1]), ypn = (ys[m] - ys[m - 1]) / (xs[m] - xs[m - 1]);
  cubic_spline(xs.data(), ys.data(), m, yp1, ypn, y2.data());
  for (int i = 1; i <= m; ++i) std::printf("yy2 %d y=%lf \n", i, y2[i]);
  // n points from the curve's first x to its last, both included, in the curve's own direction.
  const double x0 = s.x[0], span = s.x[m - 1] - s.x[0];
  make_points(n);
  for (int j = 0; j < n; ++j) {
    x[j] = n > 1 ? x0 + j * span / (n - 1) : x0;
    splint(xs.data(), ys.data(), y2.data(), m, x[j], y[j]);
    std::printf("yy %d y=%lf x=%lf\n", j, y[j], x[j]);
  }
  set_name("resamp");
  return std::string();
}

void profili::reverse() { std::reverse(y, y + len); }

void profili::mirror_x(double sum) {
  reverse_points();
  for (int i = 0; i < len; ++i) x[i] = sum - x[i];
}

void profili::reverse_points() {
  std::reverse(x, x + len);
  std::reverse(y, y + len);
}

void profili::swap_xy() { std::swap(x, y); }

void profili::tile_sym_x(const profili& source) {
  const profili s(source);
  const int n = s.len;
  // The mirror image about the first x, which is kept once: 2n - 1 points.
  make_points(n > 0 ? 2 * n - 1 : 0);
  for (int i = 0; i < n; ++i) {
    x[n - 1 - i] = s.x[0] - s.x[i];
    y[n - 1 - i] = s.y[i];
    x[n - 1 + i] = s.x[i] - s.x[0];
    y[n - 1 + i] = s.y[i];
  }
}

void profili::smooth(const profili& source, int h) {
  if (h <= 0) {
    *this = source;
    return;
  }
  const profili s(source);
  make_points(std::max(s.len - 2 * h, 0));
  for (int i = h; i < s.len - h; ++i) {
    double sum = 0.0;
    for (int k = i - h; k < i + h; ++k) sum += s.y[k];
    // The mean of the 2h values i - h .. i + h - 1 stands at the middle of their x, half a step
    // before x[i]: labelled x[i], every feature moved by half a step.
    x[i - h] = 0.5 * (s.x[i - h] + s.x[i + h - 1]);
    y[i - h] = sum / (2 * h);
  }
  name_from(*this, "%d_pts smooth_of %s", h, s.name);
}

namespace {
// Mean x and mean y of the same source points k + offset + i, i < count, that exist: a bin's
// value stands at the x of the points it averages. False for a bin with no point inside.
bool bin_point(const profili& s, long long k, long long offset, long long count, double& bx, double& by) {
  double sx = 0.0, sy = 0.0;
  long long used = 0;
  for (long long i = 0; i < count; ++i) {
    const long long idx = k + offset + i;
    if (idx >= s.get_len()) break;
    if (idx < 0) continue;
    sx += s.get_x(static_cast<int>(idx));
    sy += s.get_y(static_cast<int>(idx));
    ++used;
  }
  if (used == 0) return false;
  bx = sx / static_cast<double>(used);
  by = sy / static_cast<double>(used);
  return true;
}

std::string check_count_bins(const profili& s, int n, int m, int offset) {
  if (n < 1) return "n bin must be 1 or more";
  if (m < 0) return "the number of averaged bins must not be negative";
  if (s.get_len() > 0 && (offset <= -s.get_len() || offset >= s.get_len()))
    return "the starting point must lie within the curve's " + std::to_string(s.get_len()) + " points";
  return std::string();
}

std::string too_many_bins(double bins) {
  char text[200];
  std::snprintf(text, sizeof text, "the bins would number %.4g: at most %d are made; choose a wider bin", bins,
                profile_point_limit);
  return text;
}
}  // namespace

std::string profili::rebin(const profili& source, int n, int m, int offset) {
  const profili s(source);
  if (std::string why = check_count_bins(s, n, m, offset); !why.empty()) return why;
  const int count = s.len > 0 ? (s.len - 1) / n + 1 : 0;
  std::vector<double> xs, ys;
  for (int c = 0; c < count; ++c) {
    double bx = 0, by = 0;
    if (bin_point(s, static_cast<long long>(c) * n, offset, m != 0 ? m : n, bx, by)) {
      xs.push_back(bx);
      ys.push_back(by);
    }
  }
  set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  name_from(*this, "%d_pts rebin_of %s", n, s.name);
  return std::string();
}

std::string profili::rebin_var(const profili& source, int n, int m, int offset, int start) {
  const profili s(source);
  if (std::string why = check_count_bins(s, n, m, offset); !why.empty()) return why;
  if (start < 0) return "the starting point must not be negative";
  std::vector<double> xs, ys;
  for (long long k = start; k < s.len; k += n) {
    double bx = 0, by = 0;
    if (bin_point(s, k, offset, m != 0 ? m : n, bx, by)) {
      xs.push_back(bx);
      ys.push_back(by);
    }
  }
  set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  name_from(*this, "%d_pts rebin_of %s", n, s.name);
  return std::string();
}

std::string profili::rebin_real_space(const profili& source, double step) {
  const profili s(source);
  if (s.len < 1) return std::string();
  if (!std::isfinite(step) || step < 0) return "the bin size must be a finite number, not negative";
  // Bins of width step from the smallest x on, whichever way x runs; each is labelled at its centre
  // and holds the sum of the y whose x falls in it.
  const double x0 = *std::min_element(s.x, s.x + s.len), span = *std::max_element(s.x, s.x + s.len) - x0;
  if (step == 0.0) step = 0.01 * span;
  if (step == 0.0) step = 1.0;  // all x equal: one bin
  const double bins = std::floor(span / step) + 1;
  if (!(bins <= profile_point_limit)) return too_many_bins(bins);
  const int count = std::max(static_cast<int>(bins), 1);
  make_points(count);
  for (int i = 0; i < count; ++i) x[i] = x0 + (i + 0.5) * step;
  for (int i = 0; i < s.len; ++i) {
    const double at = std::floor((s.x[i] - x0) / step);
    const int b = at < 0 ? 0 : at > count - 1 ? count - 1 : static_cast<int>(at);
    y[b] += s.y[i];
  }
  name_from(*this, "%5.2f rebin_of %s", step, s.name);
  return std::string();
}

std::string profili::rebin_int(const profili& source, double /*step*/) {
  const profili s(source);
  if (s.len < 1) return std::string();
  // Unit bins centred on the integers, from the one that holds the smallest x to the one that holds
  // the largest, whichever way x runs; each holds the integral over it of the curve drawn straight
  // between its points (the trapezium rule, split at the bin edges).
  const double lo_x = *std::min_element(s.x, s.x + s.len), hi_x = *std::max_element(s.x, s.x + s.len);
  const double d = std::floor(lo_x + 0.5) - 0.5;
  const double bins = std::max(std::ceil(hi_x - d), 1.0);
  if (!(bins <= profile_point_limit)) return too_many_bins(bins);
  const int count = static_cast<int>(bins);
  make_points(count);
  for (int i = 0; i < count; ++i) x[i] = d + 0.5 + i;
  auto bin_of = [&](double v) {
    const double b = std::floor(v - d);
    return b < 0 ? 0 : b > count - 1 ? count - 1 : static_cast<int>(b);
  };
  for (int i = 0; i + 1 < s.len; ++i) {
    double x0 = s.x[i], x1 = s.x[i + 1], y0 = s.y[i], y1 = s.y[i + 1];
    if (x1 < x0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    if (!(x1 > x0)) continue;
    auto at = [&](double v) { return y0 + (v - x0) / (x1 - x0) * (y1 - y0); };
    for (double lo = x0; lo < x1;) {
      const int b = bin_of(lo);
      const double hi = std::min(x1, d + b + 1 > lo ? d + b + 1 : x1);
      y[b] += 0.5 * (at(lo) + at(hi)) * (hi - lo);
      if (hi <= lo) break;
      lo = hi;
    }
  }
  name_from(*this, "%5.2f rebin_of %s", 1.0, s.name);
  return std::string();
}

void profili::trapezium(double h, double B, double b, double offset) {
  // Centred on the middle of the x range moved by offset: height h within b/2 of the centre, 0 beyond
  // B/2, linear between.
  if (len < 2) return;
  const double c = 0.5 * (x[0] + x[len - 1]) + offset;
  const double top = 0.5 * b, base = 0.5 * B;
  for (int i = 0; i < len; ++i) {
    const double d = std::fabs(x[i] - c);
    if (d <= top)
      y[i] = h;
    else if (d >= base)
      y[i] = 0.0;
    else
      y[i] = h * (base - d) / (base - top);
  }
}

void profili::aperture_profile(int n) {
  if (n < 4) n = 4;
  make_points(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i * std::numbers::pi / n - std::numbers::pi;
    y[i] = x[i] >= 0.0 ? 1.0 : std::sin(x[i]) / x[i];
  }
}

void profili::divide_by_line(int i, int j) {
  if (i < 0 || j < 0 || i >= len || j >= len || i == j) return;
  // The line is taken from the values before any of them is divided.
  const double yi = y[i], s = (y[j] - y[i]) / (j - i);
  for (int k = 0; k < len; ++k) y[k] /= (k - i) * s + yi;
}

void profili::side_side_line(int m) {
  if (m < 0) m = len / 10;
  int j = len - m;
  if (m == 0) j = len - 1;
  divide_by_line(m, j);
}

bool profili::divide_by_end_means(int i, int j) {
  if (i == j) return false;
  const int a = std::max((j - i) / 4, 1);
  double m1 = 0.0, m2 = 0.0, c1 = 0.0, c2 = 0.0;
  int n1 = 0, n2 = 0;
  // The left mean from the a points before i; at the profile's start (i = 0) from the a points
  // from i on. The right mean from the a points from j on.
  const int left_from = i - a >= 0 ? i - a : std::max(i, 0);
  for (int k = left_from; k < left_from + a; ++k)
    if (k >= 0 && k < len) {
      m1 += y[k];
      c1 += k;
      ++n1;
    }
  for (int k = j; k < j + a; ++k)
    if (k >= 0 && k < len) {
      m2 += y[k];
      c2 += k;
      ++n2;
    }
  if (n1 == 0 || n2 == 0) return false;  // indices outside the profile
  m1 /= n1;
  m2 /= n2;
  // Each mean stands at the middle of the points it took: the line through them there is the
  // straight baseline of a straight profile (not one a quarter steeper, placed half a step off).
  c1 /= n1;
  c2 /= n2;
  if (c2 == c1) return false;
  const double s = (m2 - m1) / (c2 - c1);
  // A baseline that reaches 0 (or is not finite) anywhere has nothing to divide by there.
  for (int k = 0; k < len; ++k) {
    const double base = m1 + (k - c1) * s;
    if (!std::isfinite(base) || base == 0.0) return false;
  }
  for (int k = 0; k < len; ++k) y[k] /= m1 + (k - c1) * s;
  return true;
}

void profili::divide_by_two_points(const int idx[2], const double w[2]) {
  const double s = (w[1] - w[0]) / (idx[1] - idx[0]);
  std::printf("m=%f yy1=%f yy0=%f\t", s, w[1], w[0]);
  for (int k = 0; k < len; ++k) y[k] /= (k - idx[0]) * s + w[0];
}

int profili::reject_outliers(const profili& d_in, const profili& f_in) {
  const profili d(d_in), f(f_in);
  const int n = d.len;
  std::vector<double> e(n);
  double mean = 0.0;
  for (int i = 0; i < n; ++i) {
    const double r = f.get_y(i) - d.y[i];
    e[i] = r * r;
    mean += e[i];
  }
  if (n > 0) mean /= n;
  const double half = n / 2;  // integer half
  std::vector<double> kx, ky;
  for (int i = 0; i < n; ++i) {
    const bool outer = std::fabs(i - half) / std::fabs(half) > 0.5;
    if (3.0 * mean > e[i] || outer) {
      kx.push_back(d.x[i]);
      ky.push_back(d.y[i]);
    }
  }
  *this = d;
  set_data(kx.data(), ky.data(), static_cast<int>(kx.size()));
  return n - static_cast<int>(kx.size());
}

bool profili::flatten_polynomial(int m) {
  if (len < 1) return true;
  std::vector<double> a(m + 1, 0.0);
  // Fit, drop the outliers of that fit, and fit again to what is left until a pass drops nothing
  // (or would leave fewer points than coefficients): the last fit is made without its outliers.
  profili data(*this), fit(*this);
  data.poly_fit(a.data(), m, profile_fit_error());
  for (;;) {
    fit = data;
    fit.poly_curve(a.data(), m);
    profili kept;
    const int removed = kept.reject_outliers(data, fit);
    if (removed == 0 || kept.len < m) break;
    data = kept;
    data.poly_fit(a.data(), m, profile_fit_error());
  }
  fit = *this;
  fit.poly_curve(a.data(), m);
  for (int i = 0; i < len; ++i)
    if (!std::isfinite(fit.y[i]) || fit.y[i] == 0.0) return false;
  for (int i = 0; i < len; ++i) y[i] /= fit.y[i];
  return true;
}

bool profili::flatten_quadratic() { return flatten_polynomial(3); }
bool profili::flatten_linear() { return flatten_polynomial(2); }
