// SPDX-License-Identifier: GPL-3.0-or-later
// Vector-field arrows drawn in red into the image's rendered bitmap: the current of a wave, the
// current plus a second field, and the relative phase of two wave components.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "foundation/number_utils.h"
#include "image/immagini.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"
#include "platform/ui/application.h"
#include "processing/plane_helpers.h"

namespace {

// Imaginary part of exp(-i a) (exp(i b) - exp(i a)), that is sin(b - a), in complex arithmetic.
double phase_difference(double a, double b) {
  const std::complex<double> e0 = std::polar(1.0, a), e1 = std::polar(1.0, b);
  return (std::conj(e0) * (e1 - e0)).imag();
}

bool in_sampler_range(const immagini& img, int row, int col) {
  return row >= 0 && col >= 0 && row <= img.nx - 2 && col <= img.ny - 2;
}

// Every sample point of the rings about the middle of the stored image (nx / 2, ny / 2), with h half
// the shorter side, in single precision as drawn. step_divisor 1 gives rings h/c apart, 2 rings
// h/(2c) apart; limit is the fraction of h.
template <class F>
void for_each_sample(int nx, int ny, float c, int step_divisor, double limit, F f) {
  const int h = std::min(nx, ny) / 2;
  const float centre_row = static_cast<float>(nx / 2), centre_column = static_cast<float>(ny / 2);
  float first = static_cast<float>(h) / c;
  // One step (c = 1) would put its only ring at h, past the limit: it is drawn at h / 2.
  if (!(first < limit * h)) first = static_cast<float>(h) / 2.0f;
  const float dr = static_cast<float>(h) / (step_divisor * c);
  const double dt = 2 * std::numbers::pi / c;
  if (!(dr > 0) || !(dt > 0)) return;
  for (float r = first; r < limit * h; r = static_cast<float>(r + dr))
    // Angles k dt over one turn; the turn's end is the start again and is not repeated.
    for (int k = 0; k * dt < 2 * std::numbers::pi * (1 - 1e-9); k++) {
      const float t = static_cast<float>(k * dt);
      const float x = r * std::cos(t) + centre_row;
      const float y = r * std::sin(t) + centre_column;
      f(x, y);
    }
}

// The stored pixel of a sample point (x down the rows, y along the columns, about the image's
// middle) and where the view draws it. The samples are stored positions, so the arrows read the
// same pixels whatever the zoom and centring; each is drawn where the view shows its pixel (a
// centred display shows the stored pixels with the quadrants exchanged).
struct view_place {
  int nx, ny;
  double z;
  bool centred;

  void first_pass_pixel(float x, float y, int& row, int& col) const {
    row = static_cast<int>(std::floor(x));
    col = static_cast<int>(std::floor(y));
  }
  // The view position (X down, Y across, before scrolling) where the stored point is drawn.
  void second_pass(float x, float y, int& X, int& Y, int& row, int& col) const {
    first_pass_pixel(x, y, row, col);
    X = static_cast<int>(std::floor(stored_to_view(x, nx, z, centred)));
    Y = static_cast<int>(std::floor(stored_to_view(y, ny, z, centred)));
  }
};

view_place place_of(const immagini& img) {
  return {img.nx, img.ny, img.zoom != 0.0 ? img.zoom : 1.0, img.centred != 0};
}

bool ready_to_draw(const immagini& img, const immagini* other) {
  const char* problem = nullptr;
  if (img.type != 2 || img.im == nullptr)
    problem = "arrows need a complex image (a wave)";
  else if (img.full_bitmap() == nullptr || img.bitmap->Empty())
    problem = "show the image before drawing arrows on it";
  else if (other != nullptr && (other->nx < img.nx || other->ny < img.ny))
    problem = "the second image must be at least as large as the first";
  if (problem == nullptr) return true;
  Application.message_box(problem, "guarda", ui::mbOk);
  return false;
}

void line(gfx::Canvas& canvas, int x0, int y0, int x1, int y1) {
  canvas.MoveTo(x0, y0);
  canvas.LineTo(x1, y1);
}

// The current arrows: head at `base` of the shaft with corners `spread` of its length across.
int current_arrows(immagini& img, const immagini* other, float w, float s, float c, int sampler, int step_divisor,
                   double limit, float base, float spread) {
  if (!ready_to_draw(img, other)) return -1;
  const view_place place = place_of(img);
  // The current is I grad(phi) in lengths, (gr / px, gc / py) from the per-pixel steps; drawn on
  // the view's pixels it is (gr / px^2, gc / py^2), so the column component is weighed by
  // (px / py)^2 against the row one. The turned current, (gc / py, -gr / px) in lengths, is drawn
  // as (gc, -gr) / (px py): the same factor on both components.
  const double aspect = processing::column_aspect(img);
  const float column_weight = sampler != 0 ? static_cast<float>(1.0 / (aspect * aspect)) : 1.0f;
  auto sample = [&](int row, int col, float& gr, float& gc) {
    if (sampler != 0)
      img.phase_gradient_at(row, col, gr, gc);
    else
      img.phase_gradient_rotated_at(row, col, gr, gc);
    gc *= column_weight;
    if (other != nullptr && in_sampler_range(img, row, col)) {
      gr += other->re[row][col];
      gc += other->type == 2 && other->im != nullptr ? other->im[row][col] : 0.0f;
    }
  };
  float vmax = 0.0f;
  for_each_sample(img.nx, img.ny, c, step_divisor, limit, [&](float x, float y) {
    int row = 0, col = 0;
    place.first_pass_pixel(x, y, row, col);
    float gr = 0, gc = 0;
    sample(row, col, gr, gc);
    if (!in_sampler_range(img, row, col)) return;
    const float I = img.re[row][col] * img.re[row][col] + img.im[row][col] * img.im[row][col];
    const float E = std::sqrt(gr * gr + gc * gc) * I;
    if (E > vmax) vmax = E;
  });
  std::printf("vmax=%e\n", vmax);
  if (!(vmax > 0)) return 0;
  gfx::Canvas& canvas = img.bitmap->Canvas();
  canvas.Pen.Color = gfx::clRed;
  for_each_sample(img.nx, img.ny, c, step_divisor, limit, [&](float x, float y) {
    int X = 0, Y = 0, row = 0, col = 0;
    place.second_pass(x, y, X, Y, row, col);
    float gr = 0, gc = 0;
    sample(row, col, gr, gc);
    if (!in_sampler_range(img, row, col)) return;
    const float I = img.re[row][col] * img.re[row][col] + img.im[row][col] * img.im[row][col];
    const float dy = I * gr * s / vmax, dx = I * gc * s / vmax;
    if (!(std::fabs(dx) > 3 || std::fabs(dy) > 3)) return;
    std::printf("arrow %e %e %f %f\n", static_cast<double>(row), static_cast<double>(col), I * gr, I * gc);
    canvas.Pen.Color = gfx::clRed;
    canvas.Pen.Width = static_cast<int>(w);
    const int tip_x = static_cast<int>(Y + dx), tip_y = static_cast<int>(X + dy);
    line(canvas, Y, X, tip_x, tip_y);
    const float hx = Y + base * dx, hy = X + base * dy;
    const int c1x = static_cast<int>(hx + spread * dy), c1y = static_cast<int>(hy - spread * dx);
    const int c2x = static_cast<int>(hx - spread * dy), c2y = static_cast<int>(hy + spread * dx);
    line(canvas, tip_x, tip_y, c2x, c2y);
    line(canvas, c2x, c2y, c1x, c1y);
    line(canvas, c1x, c1y, tip_x, tip_y);
  });
  return 0;
}

}  // namespace

void immagini::phase_gradient_at(int row, int col, float& gr, float& gc) const {
  if (!in_sampler_range(*this, row, col) || im == nullptr) {
    std::printf("errore\n");
    gr = gc = 0.0f;
    return;
  }
  std::printf("ix iy %d %d\n", row, col);
  const double p0 = atan2_safe(im[row][col], re[row][col]);
  const double p1 = atan2_safe(im[row + 1][col], re[row + 1][col]);
  const double p2 = atan2_safe(im[row][col + 1], re[row][col + 1]);
  gr = static_cast<float>(phase_difference(p0, p1));
  gc = static_cast<float>(phase_difference(p0, p2));
}

void immagini::phase_gradient_rotated_at(int row, int col, float& gr, float& gc) const {
  if (!in_sampler_range(*this, row, col) || im == nullptr) {
    std::printf("errore\n");
    gr = gc = 0.0f;
    return;
  }
  std::printf("ix iy %d %d\n", row, col);
  const double p0 = std::atan2(im[row][col], re[row][col]);
  const double p1 = std::atan2(im[row + 1][col], re[row + 1][col]);
  const double p2 = std::atan2(im[row][col + 1], re[row][col + 1]);
  gr = static_cast<float>(phase_difference(p0, p2));
  gc = static_cast<float>(-phase_difference(p0, p1));
}

int immagini::draw_arrows(float width, float scale, float steps, int sampler) {
  return current_arrows(*this, nullptr, width, scale, steps, sampler, 1, 0.9, 0.7f, 0.3f);
}

int immagini::draw_arrows2(const immagini& other, float width, float scale, float steps, int sampler) {
  return current_arrows(*this, &other, width, scale, steps, sampler, 2, 0.98, 0.8f, 0.2f);
}

int immagini::draw_spin_arrows(const immagini& other, float width, float scale, float steps) {
  if (!ready_to_draw(*this, &other)) return -1;
  const view_place place = place_of(*this);
  auto inside = [&](int row, int col) { return row >= 0 && col >= 0 && row < nx && col < ny; };
  float vmax = 0.0f;
  for_each_sample(nx, ny, steps, 1, 0.98, [&](float x, float y) {
    int row = 0, col = 0;
    place.first_pass_pixel(x, y, row, col);
    if (!inside(row, col)) return;
    const double r1 = re[row][col], i1 = im[row][col];
    const double r2 = other.re[row][col], i2 = other.im != nullptr ? other.im[row][col] : 0.0;
    const double T = r1 * r1 + i1 * i1 + r2 * r2 + i2 * i2;
    if (!(T > 0)) return;  // two zero components have no relative phase
    const float v = static_cast<float>(std::sqrt(std::fabs((r1 * r2 + i1 * i2) / std::sqrt(T))));
    if (v > vmax) vmax = v;
  });
  std::printf("vmax=%e\n", vmax);
  if (!(vmax > 0)) return 0;
  gfx::Canvas& canvas = bitmap->Canvas();
  canvas.Pen.Color = gfx::clRed;
  for_each_sample(nx, ny, steps, 1, 0.98, [&](float x, float y) {
    int X = 0, Y = 0, row = 0, col = 0;
    place.second_pass(x, y, X, Y, row, col);
    if (!inside(row, col)) return;
    const double r1 = re[row][col], i1 = im[row][col];
    const double r2 = other.re[row][col], i2 = other.im != nullptr ? other.im[row][col] : 0.0;
    const double H = r1 * r1 + i1 * i1, K = r2 * r2 + i2 * i2, J = H + K;
    if (!(J > 0)) return;
    const double o = std::sqrt(H * K) / std::sqrt(J);
    const double phi = std::atan2(i2, r2) - std::atan2(i1, r1);
    const double P = std::cos(phi) * std::sqrt(o), Q = std::sin(phi) * std::sqrt(o);
    if (!(std::sqrt(o) * scale / vmax > 2.5)) return;
    std::printf("arrow %e %e %f %f\n", static_cast<double>(row), static_cast<double>(col), J * P, J * Q);
    canvas.Pen.Color = gfx::clRed;
    canvas.Pen.Width = static_cast<int>(width);
    const int tip_x = static_cast<int>(Y + Q * scale / vmax), tip_y = static_cast<int>(X + P * scale / vmax);
    line(canvas, Y, X, tip_x, tip_y);
    const double ux = std::sin(phi), uy = std::cos(phi);
    const double bx = tip_x - 1.5 * ux, by = tip_y - 1.5 * uy;
    const double ax = 3 * std::cos(phi), ay = -3 * std::sin(phi);
    const int c1x = static_cast<int>(bx + ax), c1y = static_cast<int>(by + ay);
    const int c2x = static_cast<int>(bx - ax), c2y = static_cast<int>(by - ay);
    line(canvas, tip_x, tip_y, c2x, c2y);
    line(canvas, c2x, c2y, c1x, c1y);
    line(canvas, c1x, c1y, tip_x, tip_y);
  });
  return 0;
}
