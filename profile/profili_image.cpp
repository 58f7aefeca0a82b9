// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles taken from images: line profiles of any direction and width, the direction optimiser
// that turns a line to the sharpest interface, and single rows and columns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image/immagini.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "profile/profili.h"

namespace {

// The value of pixel (r, c) in the component shown; 0 outside the image. A logarithmic display is
// a way of showing the data, not the data a profile takes.
double displayed_value(const immagini& image, int r, int c) { return image.value_at(r, c); }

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
    // The component the display shows (real, imaginary, modulus, phase or intensity of a complex
    // image), as the read-out gives it.
    return static_cast<double>(
        image.value_at(picture_to_stored(row, image.nx, centred), picture_to_stored(column, image.ny, centred)));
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

// Where an edge crosses a line of the band: the line's samples g(t) at lengths t = 0..T, scaled to
// run from 0 to 1 between its ends, put the edge at T minus their integral (the step's position,
// wherever the samples fall on it). False where the line leaves the image or holds no step.
bool edge_position(const immagini& image, double c0, double r0, double dc, double dr, double T, int m,
                   double& position) {
  std::vector<double> g(static_cast<size_t>(m) + 1);
  for (int k = 0; k <= m; k++)
    if (!picture_sample(image, c0 + dc * k, r0 + dr * k, g[static_cast<size_t>(k)])) return false;
  const double jump = g.back() - g.front();
  if (!(std::fabs(jump) > 0) || !std::isfinite(jump)) return false;
  double integral = 0;
  for (int k = 0; k < m; k++)
    integral += 0.5 * (g[static_cast<size_t>(k)] + g[static_cast<size_t>(k) + 1] - 2 * g.front()) / jump;
  position = T - integral * T / m;
  return true;
}

}  // namespace

void profili::adjust_direction(immagini& image, double search_width) {
  // The line keeps its start and its length in pixels between the picked ends. Directions are
  // taken in the image's lengths (pixels need not be square): the edge's normal there is the
  // direction the line ends on.
  const double x0 = line_start[0], y0 = line_start[1];
  const double kept_length = std::hypot(line_end[0] - x0, line_end[1] - y0);
  const bool lengths = image.nx > 0 && image.ny > 0 && !image.in_pixel_units() && image.size_x > 0 &&
                       image.size_y > 0 && std::isfinite(image.size_x) && std::isfinite(image.size_y);
  const double pc = lengths ? image.size_y / image.ny : 1.0, pr = lengths ? image.size_x / image.nx : 1.0;
  // The direction from start to end, in lengths.
  const double alpha0 = std::atan2((line_end[1] - y0) * pr, (line_end[0] - x0) * pc);
  double alpha = alpha0;
  const double w = std::max(search_width, 0.5);
  // The band's lines: 8 per pixel across it, over the search width on either side. Along each,
  // the edge's position; on the normal every line meets it at the same place, and a line at an
  // angle a off the normal meets it tan(a) further on per length across. The slope of the
  // positions against the offsets turns the line onto the normal; a few turns settle it.
  bool moved = false;
  for (int iteration = 0; iteration < 20 && kept_length > 0; iteration++) {
    const double ec = std::cos(alpha), er = std::sin(alpha);  // along the line, in lengths
    const double along_px = std::hypot(ec / pc, er / pr);       // pixels per length along it
    const double across_px = std::hypot(er / pc, ec / pr);      // pixels per length across it
    const double T = kept_length / along_px;                    // the line's length
    const int m = std::max(8, static_cast<int>(4 * kept_length));
    const int lines = static_cast<int>(std::ceil(16 * w));
    double so = 0, sp = 0, soo = 0, sop = 0;
    int used = 0;
    for (int j = 0; j < lines; j++) {
      const double o = ((j + 0.5) / lines * 2 - 1) * w / across_px;  // offset across, in lengths
      const double c0 = x0 - o * er / pc, r0 = y0 + o * ec / pr;
      double position = 0;
      if (!edge_position(image, c0, r0, T / m * ec / pc, T / m * er / pr, T, m, position)) continue;
      so += o, sp += position, soo += o * o, sop += o * position;
      used++;
    }
    const double det = used * soo - so * so;
    if (used < 2 || !(det > 0)) {
      if (iteration == 0) std::printf("adjust_direction: flat profile across the band (no edge): the line is kept\n");
      break;
    }
    const double turn = std::atan((used * sop - so * sp) / det);
    std::printf("angle=%lf turn=%lf\n", alpha, -turn);
    alpha -= turn;
    moved = true;
    if (std::fabs(turn) < 1e-9) break;
  }
  if (moved) {
    // A line already on the normal keeps its drawn end; an end within rounding of a whole pixel is
    // that pixel.
    const double ec = std::cos(alpha), er = std::sin(alpha);
    const double T = kept_length / std::hypot(ec / pc, er / pr);
    auto snapped = [](double v) {
      const double r = std::round(v);
      return std::fabs(v - r) < 1e-9 * std::max(1.0, std::fabs(v)) ? r : v;
    };
    const bool kept = std::fabs(alpha - alpha0) < 1e-9;
    set_start_point(x0, y0);
    line_profile(image, kept ? line_end[0] : snapped(x0 + T * ec / pc), kept ? line_end[1] : snapped(y0 + T * er / pr),
                 width);
  }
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
