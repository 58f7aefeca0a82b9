// SPDX-License-Identifier: GPL-3.0-or-later
// Profile class core: points, naming, plot settings, interpolation and console printing.
#include "profile/profili.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace {
// The most points add_point grows a curve to (the index type's range).
constexpr int profile_growth_limit = std::numeric_limits<int>::max();
// Stored by set_x_interp and handed back by get_x_interp; nothing else in this file reads it.
int x_interp_flag = 0;
// One shared copy: set_profile_chart_series replaces it whole, and the reference
// get_profile_chart_series returns stays valid because the object lives at namespace scope.
profile_chart_series chart_series;

// Copies at most max_chars characters and always writes the terminator at dst[max_chars], so dst
// needs room for max_chars + 1; a null source gives an empty string. Source and destination being
// the same buffer is handled apart because strncpy on overlapping memory is undefined.
void copy_cut(char* dst, const char* src, size_t max_chars) {
  if (src == nullptr) src = "";
  if (src == dst) {  // a label set to itself is only cut
    dst[max_chars] = '\0';
    return;
  }
  std::strncpy(dst, src, max_chars);
  dst[max_chars] = '\0';
}
}  // namespace

const int profile_palette[8] = {0x0000FF, 0xFF0000, 0x008000, 0x808080, 0x800080, 0x008080, 0xFFFF00, 0x000080};

void set_x_interp(int flag) { x_interp_flag = flag; }
int get_x_interp() { return x_interp_flag; }
void set_profile_chart_series(const profile_chart_series& series) { chart_series = series; }
const profile_chart_series& get_profile_chart_series() { return chart_series; }

// A function-local static: built on the first call and shared by every caller afterwards.
profili& global_profile() {
  static profili stored;
  return stored;
}

profili::profili() {
  name[0] = '\0';
  std::strcpy(x_label, "X");
  std::strcpy(y_label, "Y");
}

profili::profili(const profili& other) : profili() { copy_from(other); }

// The self check matters: without it release() would free the very arrays copy_from is about to
// read.
profili& profili::operator=(const profili& other) {
  if (this != &other) {
    release();
    copy_from(other);
  }
  return *this;
}

// release() leaves second_derivatives alone, so the destructor frees it separately.
profili::~profili() {
  release();
  delete[] second_derivatives;
}

// Frees only the points and zeroes len and capacity; name, labels, plot settings and
// second_derivatives are kept.
void profili::release() {
  delete[] x;
  delete[] y;
  x = y = nullptr;
  len = 0;
  capacity = 0;
}

// capacity is not copied: after operator= it stays 0 from release(), so the next add_point
// reallocates before appending.
void profili::copy_from(const profili& o) {
  len = o.len;
  if (len > 0) {
    x = new double[len];
    y = new double[len];
    std::copy(o.x, o.x + len, x);
    std::copy(o.y, o.y + len, y);
  }
  std::memcpy(name, o.name, sizeof name);
  width = o.width;
  plot_style = o.plot_style;
  point_size = o.point_size;
  line_width = o.line_width;
  log_x = o.log_x;
  log_y = o.log_y;
  std::copy(o.line_start, o.line_start + 2, line_start);
  std::copy(o.line_end, o.line_end + 2, line_end);
  std::memcpy(x_label, o.x_label, sizeof x_label);
  std::memcpy(y_label, o.y_label, sizeof y_label);
}

// xs and ys must hold n values each; n <= 0 leaves an empty curve. The arrays are exact size, so
// capacity stays 0.
void profili::set_data(const double* xs, const double* ys, int n) {
  release();
  if (n <= 0) return;
  len = n;
  x = new double[n];
  y = new double[n];
  std::copy(xs, xs + n, x);
  std::copy(ys, ys + n, y);
}

// Points start at x = 0: n = 3, dx = 0.5 gives x = 0, 0.5, 1.0, all with y = y0.
void profili::init_uniform(int n, double dx, double y0) {
  release();
  if (n <= 0) return;
  len = n;
  x = new double[n];
  y = new double[n];
  for (int i = 0; i < n; i++) {
    x[i] = i * dx;
    y[i] = y0;
  }
}

void profili::add_point(double xv, double yv) {
  if (len >= capacity) {
    // Growth is 4 for a short curve, then doubling (len 4 gives 8); past half the int range it
    // jumps straight to the limit instead of overflowing.
    const int room = len < 4 ? 4 : (len > profile_growth_limit / 2 ? profile_growth_limit : 2 * len);
    // Only reached when len already equals the limit: the point is dropped without notice.
    if (len >= room) return;  // beyond any curve a command can hold
    double* nx = new double[room];
    double* ny = new double[room];
    if (len > 0) {
      std::copy(x, x + len, nx);
      std::copy(y, y + len, ny);
    }
    // release() zeroes len, so the count is saved and restored around it.
    const int n = len;
    release();
    x = nx;
    y = ny;
    len = n;
    capacity = room;
  }
  x[len] = xv;
  y[len] = yv;
  ++len;
}

void profili::clear() { release(); }

// Never empties the curve: with one point, or an index out of range, nothing happens. Later points
// shift down and capacity is kept.
void profili::remove_point(int i) {
  if (len <= 1 || i < 0 || i >= len) return;
  for (int k = i; k < len - 1; k++) {
    x[k] = x[k + 1];
    y[k] = y[k + 1];
  }
  len--;
}

void profili::set_name(const char* s) { copy_cut(name, s, 119); }
void profili::get_name(char* dst) const { std::strcpy(dst, name); }

void profili::set_axis_names(const char* xl, const char* yl) {
  copy_cut(x_label, xl, 19);
  copy_cut(y_label, yl, 19);
}

// Capped from above only; values below 1 pass through.
void profili::set_line_width(int w) { line_width = w > 5 ? 5 : w; }

void profili::set_plot_style(int s) {
  plot_style = s;
  point_size = s == 1 ? 1 : 8;
}

void profili::toggle_log(int which) {
  if (which != 0)
    log_y = !log_y;
  else
    log_x = !log_x;
}

void profili::set_start_point(double x0, double y0) {
  line_start[0] = x0;
  line_start[1] = y0;
}

void profili::set_end_point(double x1, double y1, int w) {
  line_end[0] = x1;
  line_end[1] = y1;
  width = w;
}

void profili::get_line(double start[2], double end[2], int& w) const {
  start[0] = line_start[0];
  start[1] = line_start[1];
  end[0] = line_end[0];
  end[1] = line_end[1];
  w = width;
}

int profili::find_index(double v) const {
  if (len <= 1) return len - 1;
  bool up = true, down = true;
  for (int i = 0; i + 1 < len && (up || down); ++i) {
    up = up && x[i] <= x[i + 1];
    down = down && x[i] >= x[i + 1];
  }
  if (up || down) {
    // Outside the x range: the end point nearest in x, whichever way x runs.
    const double first = x[0], last = x[len - 1];
    if (up ? v < first : v > first) return 0;
    if (up ? v >= last : v <= last) return len - 1;
    const curve_lookup lookup(*this);
    const int i = lookup.segment(v);
    return i >= 0 ? i : len - 1;
  }
  // x runs both ways: only rising pairs can match, through [x[i], x[i+1]); otherwise the last
  // index.
  for (int i = 0; i < len - 1; i++)
    if (x[i] <= v && v < x[i + 1]) return i;
  return len - 1;
}

// Holds pointers into p's arrays, so p must outlive the lookup and keep its points. order_ is 1
// for non-decreasing x, -1 for non-increasing, 0 otherwise; all-equal x counts as 1.
curve_lookup::curve_lookup(const profili& p) : x_(p.x_data()), y_(p.y_data()), n_(p.get_len()) {
  if (n_ <= 0) return;
  bool up = true, down = true;
  lo_ = hi_ = x_[0];
  for (int i = 0; i + 1 < n_; ++i) {
    up = up && x_[i] <= x_[i + 1];
    down = down && x_[i] >= x_[i + 1];
    lo_ = std::min(lo_, x_[i + 1]);
    hi_ = std::max(hi_, x_[i + 1]);
  }
  order_ = up ? 1 : down ? -1 : 0;
}

// The negated range test also returns -1 for a NaN v.
int curve_lookup::segment(double v) const {
  if (n_ < 2 || !(lo_ <= v && v <= hi_)) return -1;
  if (order_ == 1) {
    // Lookups at rising x (the points of another curve) mostly stay in the last segment or move
    // on by a few: those are tried before the bisection.
    for (int i = hint_, steps = 0; i + 1 < n_ && steps < 4; ++i, ++steps)
      if (x_[i] <= v && (v < x_[i + 1] || i + 2 == n_)) return hint_ = i;
    // First point beyond v; at the last x the last segment.
    const int k = static_cast<int>(std::upper_bound(x_, x_ + n_, v) - x_);
    // For x = {0, 1, 2}: v = 0.5 gives k = 1, segment 0; v = 2 gives k = 3, clamped to the last
    // segment 1.
    return hint_ = std::min(k, n_ - 1) - 1;
  }
  if (order_ == -1) {
    // With greater, k is the first point below v. For x = {2, 1, 0}: v = 1.5 gives k = 1, segment
    // 0; v = 0 gives k = 3, clamped to segment 1.
    const int k = static_cast<int>(std::upper_bound(x_, x_ + n_, v, std::greater<double>()) - x_);
    return std::min(k, n_ - 1) - 1;
  }
  // Unordered x: the first segment whose closed span holds v, whichever way it runs.
  for (int i = 0; i + 1 < n_; ++i)
    if (std::min(x_[i], x_[i + 1]) <= v && v <= std::max(x_[i], x_[i + 1])) return i;
  return -1;
}

double curve_lookup::on_segment(int i, double v) const {
  const double dx = x_[i + 1] - x_[i];
  if (dx == 0.0) return y_[i + 1];  // a step: the value after it, as numpy.interp
  // For x 0 to 2 and y 10 to 20, v = 0.5 gives 12.5.
  return y_[i] + (v - x_[i]) / dx * (y_[i + 1] - y_[i]);
}

bool curve_lookup::y_inside(double v, double& out) const {
  // A single point has no segment, so only its exact x matches.
  if (n_ == 1 && v == x_[0]) {
    out = y_[0];
    return true;
  }
  const int i = segment(v);
  if (i < 0) return false;
  out = on_segment(i, v);
  return true;
}

double curve_lookup::y_at(double v) const {
  if (n_ <= 0) return 0.0;
  if (std::isnan(v)) return v;
  double out;
  if (y_inside(v, out)) return out;
  // Outside the x range: the end point nearest in x.
  if (order_ != 0) return y_[(v < lo_) == (order_ == 1) ? 0 : n_ - 1];
  int best = 0;
  for (int i = 1; i < n_; ++i)
    if (std::fabs(x_[i] - v) < std::fabs(x_[best] - v)) best = i;
  return y_[best];
}

// Each call builds a fresh lookup, so segment()'s hint is not kept from one call to the next.
double profili::interp_y(double v) const { return curve_lookup(*this).y_at(v); }

// Outside the x range this gives 0, where interp_y gives the nearest end value.
double profili::interp_y2(double v) const {
  double out;
  return curve_lookup(*this).y_inside(v, out) ? out : 0.0;
}

bool profili::interp_inside(double v, double& out) const { return curve_lookup(*this).y_inside(v, out); }

// An exact hit on y[j + 1] is found at j + 1 on the next pass, not as a crossing at j.
int profili::first_crossing(double v, int from) const {
  for (int j = std::max(from, 0); j < len; ++j) {
    if (y[j] == v) return j;
    if (j + 1 < len && ((y[j] < v && v < y[j + 1]) || (y[j] > v && v > y[j + 1]))) return j;
  }
  return -1;
}

double profili::crossing_x(int j, double v) const {
  if (j < 0 || j >= len) return 0.0;
  if (y[j] == v || j + 1 >= len) return x[j];
  // Inverse linear interpolation. After a strict crossing from first_crossing, y[j + 1] differs
  // from y[j], so the divisor is nonzero.
  return x[j] + (v - y[j]) / (y[j + 1] - y[j]) * (x[j + 1] - x[j]);
}

void profili::print() const {
  for (int i = 0; i < len; i++) std::printf("%e\t%e\n", x[i], y[i]);
}

double profili::print_size() const {
  std::printf("size=%d", len);
  double dx = 0;
  if (len > 0) {
    // The step between points: len points span len - 1 steps.
    dx = len > 1 ? (x[len - 1] - x[0]) / (len - 1) : 0.0;
    std::printf("dx=%f A", dx);
  } else {
    std::printf("vector is empty\n");
  }
  std::printf("\n");
  return dx;
}

// y becomes a ramp (x - lo) * h clamped to [0, m]. Example: peak m = 4, lo = 0, hi = 2, first step
// 0.5: h = 2, so x = 1 gives 2 and x = 3 gives 6, cut to 4.
void profili::plot_scaled(const profili& src, double lo, double hi) {
  release();
  if (src.len <= 0) return;
  len = src.len;
  x = new double[len];
  y = new double[len];
  float m = static_cast<float>(*std::max_element(src.y, src.y + src.len));
  if (src.log_y == 1) m = static_cast<float>(std::log(std::fabs(m)));
  float d = src.len > 1 ? static_cast<float>(std::fabs(src.x[1] - src.x[0])) : 1.0f;
  // A range narrower than the first step uses the step as the divisor instead.
  float h = std::fabs(hi - lo) > d ? static_cast<float>(m / (hi - lo)) : m / d;
  for (int i = 0; i < len; i++) {
    x[i] = src.x[i];
    double v = (x[i] - lo) * h;
    if (v > m) v = m;
    if (v < 0) v = 0;
    y[i] = v;
  }
}

// Keeps only finite positions inside second's x range, with each one's value and original index.
// One lookup serves the whole loop, so rising positions use its hint. A negative n counts as 0
// asked.
shared_range read_over_shared_range(const profili& second, const double* positions, int n) {
  shared_range r;
  r.asked = std::max(n, 0);
  const curve_lookup lookup(second);
  for (int i = 0; i < n; ++i) {
    double v;
    if (!std::isfinite(positions[i]) || !lookup.y_inside(positions[i], v)) continue;
    r.at.push_back(positions[i]);
    r.value.push_back(v);
    r.index.push_back(i);
  }
  return r;
}

shared_range read_at_x_of(const profili& second, const profili& first) {
  return read_over_shared_range(second, first.x_data(), first.get_len());
}

std::string report_shared_range(const char* command, const shared_range& r, const profili& first,
                                const profili& second, const char* positions, const char* first_label,
                                const char* second_label) {
  const curve_lookup on_second(second);
  double lo = 0, hi = 0;
  // "x" selects first's x values; any other string selects its y values.
  const double* p = std::strcmp(positions, "x") == 0 ? first.x_data() : first.y_data();
  for (int i = 0; i < first.get_len(); ++i) {
    lo = i == 0 ? p[i] : std::min(lo, p[i]);
    hi = i == 0 ? p[i] : std::max(hi, p[i]);
  }
  char text[400];
  // A non-empty return is a refusal message for the caller; a partial loss is only printed, and
  // the empty string lets the caller go on.
  if (r.at.empty()) {
    std::snprintf(text, sizeof text, "%s: %s's %s (%g .. %g) and %s's x (%g .. %g) share no range: nothing added",
                  command, first_label, positions, lo, hi, second_label, on_second.x_min(), on_second.x_max());
    return text;
  }
  if (r.dropped() > 0)
    std::printf("%s: %d of %d points of %s have their %s outside %s's x range (%g .. %g) and were dropped\n",
                command, r.dropped(), r.asked, first_label, positions, second_label, on_second.x_min(),
                on_second.x_max());
  return std::string();
}

// Reads second at each x of first; a non-empty result means the command should stop.
std::string shared_x_refusal(const char* command, const profili& first, const profili& second) {
  return report_shared_range(command, read_at_x_of(second, first), first, second);
}
