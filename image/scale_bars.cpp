// SPDX-License-Identifier: GPL-3.0-or-later
// The horizontal and vertical length scale bars drawn over a rendered picture.
#include <cmath>
#include <cstdio>

#include "image/colour_scale.h"
#include "image/immagini.h"
#include "platform/gfx/bitmap.h"

namespace {

// Grows the step (0.1 at the start) until the bar reaches 0.4 of the usable length; `triple` is the
// counter remainder at which the step grows by 2.5 instead of 2. Returns false when no step fits.
bool choose_step(double usable, double pixels_per_unit, int triple, double& step, double& length) {
  step = 0.1;
  length = 0.0;
  if (!(pixels_per_unit > 0.0) || !std::isfinite(pixels_per_unit)) return false;
  for (int k = 1; 0.4 * usable > length; k++) {
    if (k > 400) return false;
    step *= k % 3 == triple ? 2.5 : 2.0;
    length = pixels_per_unit * step;
  }
  return true;
}

}  // namespace

void immagini::draw_scale_bar_x(gfx::Bitmap* target) {
  if (target == nullptr) return;
  image_rect& box = bar_boxes[0];
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int b = static_cast<int>(0.9 * w);
  const int x0 = static_cast<int>(box.left + 0.1 * b);
  const int y = static_cast<int>(0.8 * h + box.top);
  const int text_y = static_cast<int>(0.2 * h + box.top);
  double step, length;
  // The bar runs across the picture, along the columns: their pixels per unit length.
  if (!choose_step(b, ny / size_y * zoom, 2, step, length)) return;
  const int x1 = static_cast<int>(x0 + length);
  box.right = static_cast<int>(x0 + 1.3 * length);

  gfx::Canvas& canvas = target->Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(gfx::TRect{box.left, box.top, box.right, box.bottom});
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 5;
  canvas.MoveTo(x0, y);
  canvas.LineTo(x1, y);
  // The columns' unit: a reciprocal image labels its bar in 1/nm.
  const std::string label = scale_bar_label(step, unit_y, false);
  canvas.Font.Size = h > 100 ? 16 : h > 50 ? 12 : 8;
  canvas.Pen.Color = clRed;
  canvas.TextOut(x0, text_y, label);
  canvas.Pen.Width = 1;
}

void immagini::draw_scale_bar_y(gfx::Bitmap* target) {
  if (target == nullptr) return;
  image_rect& box = bar_boxes[1];
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int b = static_cast<int>(0.9 * h);
  const int y0 = static_cast<int>(box.top + 0.1 * b);
  const int x = static_cast<int>(box.left + 0.8 * w);
  const int text_x = static_cast<int>(box.left + 0.2 * w);
  double step, length;
  // The bar runs down the picture, along the rows.
  if (!choose_step(b, nx / size_x * zoom, 1, step, length)) return;
  const int y1 = static_cast<int>(y0 + length);
  box.bottom = static_cast<int>(y0 + 1.3 * length);

  gfx::Canvas& canvas = target->Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(gfx::TRect{box.left, box.top, box.right, box.bottom});
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 5;
  canvas.MoveTo(x, y0);
  canvas.LineTo(x, y1);
  const std::string label = scale_bar_label(step, unit_x, true);
  canvas.TextOut(text_x, y0, label);
  canvas.Pen.Width = 1;
}
