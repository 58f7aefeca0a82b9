// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles taken from images: line profiles of any direction and width, the direction optimiser
// that turns a line to the sharpest interface, and single rows and columns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/minimizers.h"
#include "image/immagini.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "profile/profili.h"

namespace {

// The displayed value of pixel (r, c), with the logarithmic display; 0 outside the image.
double displayed_value(const immagini& image, int r, int c) {
  double v = image.value_at(r, c);
  if (image.log_display) v = std::log(std::fabs(v) + 0.001);
  return v;
}

// A small red circle with its box from (x, y) to (x + 3, y + 3) on the image's rendered picture.
void mark(immagini& image, int x, int y) {
  if (image.full_bitmap() == nullptr || image.bitmap->Empty()) return;
  gfx::Canvas& canvas = image.bitmap->Canvas();
  canvas.Pen.Color = 0x0000FF;
  canvas.Pen.Mode = gfx::pmCopy;
  canvas.Brush.Style = gfx::bsClear;
  canvas.Ellipse(x, y, x + 3, y + 3);
  canvas.Brush.Style = gfx::bsSolid;
}

}  // namespace

namespace {

// The value at picture position (c, r) of the picture as drawn, interpolated between the pixels
// around it (a pixel's value sits at its whole index; a centred display shows other stored
// pixels). False off the image: a position inside the last pixel (n - 1 .. n) reads that pixel.
bool picture_sample(const immagini& image, double c, double r, double& value) {
  if (!(c >= 0 && r >= 0 && c < image.ny && r < image.nx)) return false;
  c = std::min(c, static_cast<double>(image.ny - 1));
  r = std::min(r, static_cast<double>(image.nx - 1));
  const int c0 = static_cast<int>(c), r0 = static_cast<int>(r);
  const int c1 = std::min(c0 + 1, image.ny - 1), r1 = std::min(r0 + 1, image.nx - 1);
  const double fc = c - c0, fr = r - r0;
  const bool centred = image.centred == 1;
  auto at = [&](int row, int column) {
    return static_cast<double>(
        image.re[picture_to_stored(row, image.nx, centred)][picture_to_stored(column, image.ny, centred)]);
  };
  value = (1 - fr) * ((1 - fc) * at(r0, c0) + fc * at(r0, c1)) + fr * ((1 - fc) * at(r1, c0) + fc * at(r1, c1));
  return true;
}

}  // namespace

int profili::line_profile(immagini& image, double x1, double y1, int w) {
  set_end_point(x1, y1, w);
  const double x0 = line_start[0], y0 = line_start[1];
  const double length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
  // The whole line, both picked ends included, in steps of about one pixel: n steps give n + 1
  // points, the last on the end pixel, at x = the line's physical length.
  const int n = static_cast<int>(std::lround(length));
  release();
  char label[40];
  std::snprintf(label, sizeof label, "pos (%s)", image.unit_x);
  set_axis_names(label, y_label);
  if (n <= 0 || image.nx <= 0 || image.ny <= 0) return 0;
  const double sx = (x1 - x0) / n, sy = (y1 - y0) / n;
  const double dc = sx * image.size_y / image.ny, dr = sy * image.size_x / image.nx;
  double d = std::sqrt(dc * dc + dr * dr);
  if (d == 0) d = 1;
  // The band: 2w parallel lines one pixel apart, symmetric about the line (w = 0: the line alone).
  const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
  std::vector<double> offsets;
  for (int k = -w; k < w; k++) offsets.push_back(k + 0.5);
  if (offsets.empty()) offsets.push_back(0.0);
  std::vector<double> xs(static_cast<size_t>(n) + 1), ys(xs.size());
  const double zoom = image.zoom;
  // The stretch of points with a sample on the image: a straight band meets the rectangle in one
  // stretch, so the curve ends at the image's edge instead of reading 0 where there is no pixel.
  int first = -1, last = -1;
  for (int i = 0; i <= n; i++) {
    const double cx = x0 + i * sx, cy = y0 + i * sy;
    double sum = 0;
    int count = 0;
    for (double o : offsets) {
      const double c = cx + o * uy, r = cy - o * ux;
      mark(image, static_cast<int>(c * zoom), static_cast<int>(r * zoom));
      // The mean of the samples the band puts on the image: samples off it are left out rather
      // than read as 0, which would halve a profile taken along an edge.
      double v = 0;
      if (picture_sample(image, c, r, v)) {
        sum += v + image.background;
        count++;
      }
    }
    if (count > 0) {
      if (first < 0) first = i;
      last = i;
    }
    ys[static_cast<size_t>(i)] = count == 0 ? 0.0 : sum / count;
    xs[static_cast<size_t>(i)] = i * d;
  }
  // A line wholly off the image gives no profile (as a line of no length gives none).
  if (first < 0) return n + 1;
  len = last - first + 1;
  x = new double[static_cast<size_t>(len)];
  y = new double[static_cast<size_t>(len)];
  std::copy(xs.begin() + first, xs.begin() + last + 1, x);
  std::copy(ys.begin() + first, ys.begin() + last + 1, y);
  return n + 1 - len;
}

int profili::line_profile_sum(const immagini& image, double x1, double y1, int w) {
  const double x0 = line_start[0], y0 = line_start[1];
  const double length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
  const int n = static_cast<int>(length);
  release();
  if (n <= 0 || image.nx <= 0 || image.ny <= 0) return 0;
  const double sx = (x1 - x0) / n, sy = (y1 - y0) / n;
  len = n;
  x = new double[n];
  y = new double[n];
  for (int i = 0; i < n; i++) {
    const double cx = x0 + i * sx, cy = y0 + i * sy;
    double sum = 0;
    int count = 0;
    for (int k = -w; k < w; k++) {
      int c = static_cast<int>(cx + k * sy);
      int r = static_cast<int>(cy - k * sx);
      c = c < 0 ? 0 : c >= image.ny ? image.ny - 1 : c;
      r = r < 0 ? 0 : r >= image.nx ? image.nx - 1 : r;
      sum += image.re[r][c];
      count++;
    }
    y[i] = sum / (count == 0 ? 1 : count);
    x[i] = i;
  }
  return n;
}

int profili::line_at_angle(immagini& image, double theta, double length, int w) {
  // An end within rounding of a whole pixel is that pixel: a line at a multiple of 90 degrees keeps
  // to its row or column instead of sampling the next one for a step of 1e-16.
  auto snapped = [](double v) {
    const double r = std::round(v);
    return std::fabs(v - r) < 1e-9 * std::max(1.0, std::fabs(v)) ? r : v;
  };
  return line_profile(image, snapped(line_start[0] - length * std::cos(theta)),
                      snapped(line_start[1] - length * std::sin(theta)),
               w);
}

double profili::line_angle() const {
  return std::atan2(line_end[0] - line_start[0], line_end[1] - line_start[1]);
}

double profili::line_length() const {
  return std::hypot(line_end[0] - line_start[0], line_end[1] - line_start[1]);
}

double profili::abruptness() const {
  profili copy = *this;
  profili slope;
  slope.derivative(copy);
  if (slope.len <= 0) return 0;
  double lo = slope.y[0], hi = slope.y[0];
  for (int i = 1; i < slope.len; i++) {
    lo = std::min(lo, slope.y[i]);
    hi = std::max(hi, slope.y[i]);
  }
  return std::fabs(hi - lo);
}

namespace {

// The sharpness of a line profile: the integral of its squared slope along the line, in values per
// pixel, summed over its steps. Across an edge f(u) met at an angle a off its normal the profile is
// f(s cos a), whose integral of squared slope is cos a times that at the normal: largest at the
// normal and smooth in the angle, whatever the sampling.
double line_sharpness(const profili& p, double line_length) {
  const int n = p.get_len();
  if (n < 2) return 0;
  const double step = line_length / (n - 1);
  if (!(step > 0)) return 0;
  double sum = 0;
  for (int i = 0; i + 1 < n; i++) {
    const double slope = (p.get_y(i + 1) - p.get_y(i)) / step;
    sum += slope * slope * step;
  }
  return sum;
}

}  // namespace

void profili::adjust_direction(immagini& image, double search_width) {
  // The line keeps the length between its picked ends.
  const double x0 = line_start[0], y0 = line_start[1];
  const double kept_length = std::hypot(line_end[0] - x0, line_end[1] - y0);
  auto inverse_abruptness = [&](double theta) {
    profili trial;
    trial.set_start_point(x0, y0);
    trial.line_at_angle(image, theta, kept_length, static_cast<int>(search_width));
    const double a = line_sharpness(trial, kept_length);
    // A flat profile has no slope: the angle is the worst there is, and no inverse is printed.
    if (a > 0) std::printf("angle=%lf abr^-1=%lf\n", theta, 1.0 / a);
    else std::printf("angle=%lf flat profile\n", theta);
    return a > 0 ? 1.0 / a : HUGE_VAL;
  };
  // The search angle is the one line_at_angle draws with (end = start - L (cos, sin)), so that it
  // starts from the line the user drew. The measure peaks at the edge's normal; the search starts
  // once from the drawn angle and 0.1 rad below it and once from 0.1 rad either side, and an angle
  // replaces the drawn one only when its profile is strictly sharper: the result is never worse
  // than the drawn line.
  const double theta0 = std::atan2(y0 - line_end[1], x0 - line_end[0]);
  double best = theta0, fbest = inverse_abruptness(theta0);
  const double starts[2][2] = {{theta0 - 0.1, theta0}, {theta0 - 0.1, theta0 + 0.1}};
  for (const auto& start : starts) {
    double ax = start[0], bx = start[1], cx = 0, fa = 0, fb = 0, fc = 0;
    bracket_minimum(ax, bx, cx, fa, fb, fc, inverse_abruptness);
    double found = theta0;
    const double f = brent(ax, bx, cx, inverse_abruptness, 1e-5, found);
    if (f < fbest) {
      fbest = f;
      best = found;
    }
  }
  line_at_angle(image, best, kept_length, width);
  set_name("adjusted");
}

void profili::draw_line(immagini& image) const {
  if (len <= 0) return;
  const double x0 = line_start[0], y0 = line_start[1], x1 = line_end[0], y1 = line_end[1];
  const int steps = len > 1 ? len - 1 : 1;  // the points run from one end to the other
  for (int i = 0; i < len; i++)
    for (int k = -width; k < width; k++)
      mark(image, static_cast<int>(x0 + i * (x1 - x0) / steps + k * (y1 - y0) / steps),
           static_cast<int>(y0 + i * (y1 - y0) / steps - k * (x1 - x0) / steps));
}

int profili::recalc_on_image(immagini& image) { return line_profile(image, line_end[0], line_end[1], width); }

void profili::image_x_line(const immagini& image, int r) {
  std::vector<double> xs(static_cast<size_t>(image.ny > 0 ? image.ny : 0)), ys(xs.size());
  for (int j = 0; j < image.ny; j++) {
    xs[static_cast<size_t>(j)] = j;
    ys[static_cast<size_t>(j)] = displayed_value(image, r, j);
  }
  set_data(xs.data(), ys.data(), image.ny);
  char text[40];
  std::snprintf(text, sizeof text, "profili_x_at%d", r);
  set_name(text);
}

void profili::image_y_line(const immagini& image, int c) {
  std::vector<double> xs(static_cast<size_t>(image.nx > 0 ? image.nx : 0)), ys(xs.size());
  for (int i = 0; i < image.nx; i++) {
    xs[static_cast<size_t>(i)] = i;
    ys[static_cast<size_t>(i)] = displayed_value(image, i, c);
  }
  set_data(xs.data(), ys.data(), image.nx);
  char text[40];
  std::snprintf(text, sizeof text, "liney %d", c);
  set_name(text);
}
