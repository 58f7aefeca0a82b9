// SPDX-License-Identifier: GPL-3.0-or-later
// The maximum record and its refinements onto an image.
#include "analysis/maximas.h"

#include <cmath>
#include <cstdio>

#include "image/immagini.h"
#include "profile/profili.h"

int maximas::refine_window = 1;

namespace {
const char param_names[maximas::param_count][15] = {
    "maxval        ", "fit pos 1     ", "fitpos2       ", "fit max int   ", "LD1           ",
    "LD2           ", "intersp int.  ", "              ", "areal int.    ", "              ",
    "cell min      ", "cell max      ", "cell contr    ", "              ", "              ",
    "              ", "              ", "              ", "              ", "              ",
    "fit A1        ", "fit x1        ", "fit s1        ", "fit A2        ", "fit x2        ",
    "fit s2        "};

int cut(double v) { return static_cast<int>(v); }
}  // namespace

const char* maximas::param_name(int k) { return k >= 0 && k < param_count ? param_names[k] : ""; }


maximas& maximas::operator=(const maximas& other) {
  pos = other.pos;
  for (int k = 0; k < param_count; k++) params[k] = other.params[k];
  return *this;
}

void maximas::set(int row, int column, double value) {
  pos = vettore(row, column);
  params[0] = value;
}

void maximas::pixel(int& row, int& column) const {
  row = cut(pos.x);
  column = cut(pos.y);
}

void maximas::save_position() {
  params[1] = pos.x;
  params[2] = pos.y;
}

vettore maximas::to_brightest(immagini& image, const vettore& start) {
  vettore best = start;
  float v = image.display_value_at(cut(start.x), cut(start.y));
  for (int dx = -5; dx < 5; dx++)
    for (int dy = -5; dy < 5; dy++) {
      const vettore q = start + vettore(dx, dy);
      const float w = image.display_value_at(cut(q.x), cut(q.y));
      if (w > v) {
        best = q;
        v = w;
      }
    }
  pos = best;
  return best;
}

vettore maximas::centroid(immagini& image, float n) {
  vettore s(0.0, 0.0);
  double total = 0;
  for (float dx = -n; dx < n; dx += 1)
    for (float dy = -n; dy < n; dy += 1) {
      const vettore q = pos + vettore(static_cast<double>(dx), static_cast<double>(dy));
      const double w = std::fabs(image.display_value_at(cut(q.x), cut(q.y)));
      s = s + q * w;
      total += w;
    }
  pos = s / total;
  save_position();
  return pos;
}

vettore maximas::centroid5(immagini& image) { return centroid(image, 5.0f); }

vettore maximas::centroid_units(const immagini& image, float h, int log_flag) {
  double z = image.get_zoom();
  const vettore c = pos / z;
  vettore s(0.0, 0.0);
  double total = 0;
  for (float dx = -h; dx < h; dx += 1)
    for (float dy = -h; dy < h; dy += 1) {
      const vettore q = c + vettore(static_cast<double>(dx), static_cast<double>(dy));
      double w = image.modulus_at(cut(q.x), cut(q.y));
      if (log_flag == 1) w = w > 0 ? std::log(w) : 0.0;
      s = s + q * std::fabs(w);
      total += std::fabs(w);
    }
  pos = s / total;
  save_position();
  return pos;
}

vettore maximas::ring_brightest(const immagini& image, float r) const {
  const float pi_approx = 3.14159f;
  const int whole = cut(r);
  // A radius below 1 has no step: one sample at angle 0.
  const float step = whole > 0 ? pi_approx / static_cast<float>(4 * whole) : 2 * pi_approx;
  vettore best = pos;
  float v = -1000.0f;
  for (float t = 0; t < 2 * pi_approx; t += step) {
    const float x = std::cos(t) * r + static_cast<float>(pos.x);
    const float y = std::sin(t) * r + static_cast<float>(pos.y);
    const float w = image.value_at(cut(x), cut(y));
    if (w > v) {
      v = w;
      best = vettore(static_cast<double>(x), static_cast<double>(y));
    }
  }
  return best;
}

profili maximas::cut_profile(const immagini& image, const vettore& a, const vettore& b) const {
  profili p;
  p.set_start_point(a.y, a.x);
  p.line_profile_sum(image, b.y, b.x, refine_window / 3 >= 4 ? 3 : 2);
  return p;
}

int maximas::fit_position(const immagini& image, int weighting) {
  double h = refine_window / 3;
  if (h < 2) h = 2;
  // Vertex of c1 + c2 t + c3 t^2 along a line starting at `from`; false when c3 is 0.
  auto vertex = [&](const vettore& a, const vettore& b, double from, double& at, double& peak) {
    const profili p = cut_profile(image, a, b);
    double c[4] = {0, 0, 0, 0};
    p.poly_fit(c, 3, weighting);
    if (c[3] == 0) {
      peak = 0;
      return false;
    }
    at = std::floor(from) - c[2] / (2 * c[3]);
    peak = c[1] - c[2] * c[2] / (4 * c[3]);
    return true;
  };
  double column = pos.y, row = pos.x, peak_c = 0, peak_r = 0;
  const vettore ac = pos - vettore(0.0, h), bc = pos + vettore(0.0, h);
  if (vertex(ac, bc, ac.y, column, peak_c)) std::printf("correction dx=%f\n", column - pos.y);
  const vettore ar = pos - vettore(h, 0.0), br = pos + vettore(h, 0.0);
  if (vertex(ar, br, ar.x, row, peak_r)) std::printf("correction dy=%f\n", row - pos.x);
  params[1] = std::fabs(row - pos.x) < 2 ? row : pos.x;
  params[2] = std::fabs(column - pos.y) < 2 ? column : pos.y;
  params[3] = (peak_c + peak_r) * 0.5;
  pos = vettore(params[1], params[2]);
  return 1;
}
