// SPDX-License-Identifier: GPL-3.0-or-later
// Profile class core: points, naming, plot settings, interpolation and console printing.
#include "profile/profili.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
int x_interp_flag = 0;
profile_chart_series chart_series;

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

profili& profili::operator=(const profili& other) {
  if (this != &other) {
    release();
    copy_from(other);
  }
  return *this;
}

profili::~profili() {
  release();
  delete[] second_derivatives;
}

void profili::release() {
  delete[] x;
  delete[] y;
  x = y = nullptr;
  len = 0;
}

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

void profili::set_data(const double* xs, const double* ys, int n) {
  release();
  if (n <= 0) return;
  len = n;
  x = new double[n];
  y = new double[n];
  std::copy(xs, xs + n, x);
  std::copy(ys, ys + n, y);
}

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
  double* nx = new double[len + 2];
  double* ny = new double[len + 2];
  if (len > 0) {
    std::copy(x, x + len, nx);
    std::copy(y, y + len, ny);
  }
  nx[len] = xv;
  ny[len] = yv;
  int n = len + 1;
  release();
  x = nx;
  y = ny;
  len = n;
}

void profili::clear() { release(); }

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
  for (int i = 0; i < len - 1; i++)
    if (x[i] <= v && v < x[i + 1]) return i;
  return len - 1;
}

double profili::interp_y(double v) const { return interp_y_at(find_index(v), v); }

double profili::interp_y_at(int i, double v) const {
  if (len <= 0) return 0.0;
  if (i >= 1) {
    if (x[i] != x[i - 1]) return y[i] + (v - x[i]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    return y[i];
  }
  // Between x[0] and x[1]: the straight line through the first two points.
  if (len >= 2 && x[1] != x[0]) return y[0] + (v - x[0]) * (y[1] - y[0]) / (x[1] - x[0]);
  return y[0];
}

double profili::interp_y2(double v) const {
  if (len <= 0) return 0.0;
  int i = find_index(v);
  if (i >= 1 && x[i] == x[i - 1]) return y[i];
  if (i > 0 && i < len - 1) return y[i] + (v - x[i]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
  return 0.0;
}

void profili::print() const {
  for (int i = 0; i < len; i++) std::printf("%e\t%e\n", x[i], y[i]);
}

double profili::print_size() const {
  std::printf("size=%d", len);
  double dx = 0;
  if (len > 0) {
    dx = (x[len - 1] - x[0]) / len;
    std::printf("dx=%f A", dx);
  } else {
    std::printf("vector is empty\n");
  }
  std::printf("\n");
  return dx;
}

void profili::plot_scaled(const profili& src, double lo, double hi) {
  release();
  if (src.len <= 0) return;
  len = src.len;
  x = new double[len];
  y = new double[len];
  float m = static_cast<float>(*std::max_element(src.y, src.y + src.len));
  if (src.log_y == 1) m = static_cast<float>(std::log(std::fabs(m)));
  float d = src.len > 1 ? static_cast<float>(std::fabs(src.x[1] - src.x[0])) : 1.0f;
  float h = std::fabs(hi - lo) > d ? static_cast<float>(m / (hi - lo)) : m / d;
  for (int i = 0; i < len; i++) {
    x[i] = src.x[i];
    double v = (x[i] - lo) * h;
    if (v > m) v = m;
    if (v < 0) v = 0;
    y[i] = v;
  }
}
