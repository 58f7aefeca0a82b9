// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-scale bar with its value labels, and the copy of an image enlarged by a band for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/alloc2d.h"
#include "image/colour_scale.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/render.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"

void colour_scale_labels(float low, float high, std::vector<std::string>& labels, std::string& multiplier) {
  const int d = get_colour_scale_option(0);
  int n = get_colour_scale_option(3);
  if (n < 3) n = 3;
  // Labels are divided by a power of ten written after them, taken from the larger end of the scale
  // (a scale from -500 to 0 is labelled in hundreds, not in 1e-13).
  float s = 1.0f;
  if (get_colour_scale_option(1) == 1) {
    const double top = std::max(std::fabs(static_cast<double>(high)), std::fabs(static_cast<double>(low)));
    const int p = static_cast<int>(std::ceil(std::log10(top + 1e-12))) - 1;
    s = std::pow(10.0f, static_cast<float>(p));
  }
  char format[32];
  char text[64];
  labels.clear();
  std::snprintf(format, sizeof format, "%%%d.%df", d + 1, d);
  for (int k = 0; k < n; k++) {
    const double value = (static_cast<double>(k) / n * (static_cast<double>(high) - low) + low) / s;
    std::snprintf(text, sizeof text, format, value);
    labels.emplace_back(text);
  }
  multiplier.clear();
  if (s != 1.0f) {
    const int exponent = static_cast<int>(std::lround(std::log10(s)));
    if (exponent == 1 || exponent == 2)
      std::snprintf(text, sizeof text, "x %d ", exponent == 1 ? 10 : 100);
    else
      std::snprintf(text, sizeof text, "x 1e%d", exponent);
    multiplier = text;
  }
}

namespace {
// At least one decimal, and as many more (up to six) as the value needs to be read exactly, so a
// 0.25 nm bar does not read 0.2 nm.
std::string bar_number(double v) {
  int digits = 1;
  while (digits < 6) {
    const double scale = std::pow(10.0, digits);
    if (std::fabs(std::round(v * scale) / scale - v) <= 1e-9 * std::max(std::fabs(v), 1e-12)) break;
    ++digits;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%2.*f", digits, v);
  return text;
}
}  // namespace

std::string scale_bar_label(double step, const char* unit, bool stacked) {
  const std::string gap = stacked ? " \n" : " ";
  // Angstrom bars read in nm (um from 1 um up), 1/A bars in 1/nm; any other unit labels the bar in
  // that unit itself, the step being a length of the image's own unit.
  if (unit == nullptr) unit = "";
  if (std::strcmp(unit, "1/A") == 0) return bar_number(step * 10) + gap + "1/nm";
  if (std::strcmp(unit, "A") == 0) {
    if (step >= 10000) return bar_number(step * 1e-4) + gap + "um";
    return bar_number(step * 0.1) + gap + "nm";
  }
  if (*unit == '\0') return bar_number(step);
  return bar_number(step) + gap + unit;
}

void immagini::draw_colour_scale(float low, float high) {
  if (bitmap == nullptr) return;
  const int left = scale_geometry[0], top = scale_geometry[1], W = scale_geometry[2];
  const int H1 = scale_geometry[3], H2 = scale_geometry[4], G = scale_geometry[5];
  int n = get_colour_scale_option(3);
  if (n < 3) n = 3;
  gfx::Canvas& canvas = bitmap->Canvas();

  canvas.Brush.Color = clWhite;
  canvas.Font.Size = get_colour_scale_option(4);
  canvas.FillRect(gfx::TRect{left - 2, top - 2, (W + G) * n + left + W + 2, top + H1 + H2 + 2});

  const int span = (W + G) * n;
  for (int x = left; x <= span + left - 1; x++) {
    const int level = static_cast<int>(static_cast<double>(x - left) / span * 255);
    // The legend shows the mapping the picture uses: the false-colour table or the grey levels.
    canvas.Brush.Color = colour_map_on == 1 ? colour_of_level(level) : grey_rgb(level);
    canvas.FillRect(gfx::TRect{x, top, x + 1, top + H1});
  }

  std::vector<std::string> labels;
  std::string multiplier;
  colour_scale_labels(low, high, labels, multiplier);
  canvas.Font.Color = clBlack;
  canvas.Brush.Color = clWhite;
  for (int k = 0; k < n; k++) canvas.TextOut((W + G) * k + left + 1, top + H1 + 1, labels[static_cast<size_t>(k)]);
  if (!multiplier.empty()) canvas.TextOut(span + left + 1, top + H1 + 1, multiplier);
}

void immagini::extend_for_colour_scale(const immagini& source) {
  if (&source == this) {
    // Extending an image by its own scale works on a copy, so the rows are read before release.
    const immagini copy(source);
    extend_for_colour_scale(copy);
    return;
  }
  view_origin[0] = source.view_origin[0];
  view_origin[1] = source.view_origin[1];
  const int source_rows = source.nx, source_columns = source.ny;
  release_planes();
  // A band of a fifth of the rows (at least one) below the picture; the pixel size stays the source's.
  const int rows = std::max(static_cast<int>(source_rows * 1.2), source_rows + 1);

  const double z = zoom;
  const int n = get_colour_scale_option(3);
  scale_geometry[0] = static_cast<int>(static_cast<int>(source_columns * 0.1) * z);
  scale_geometry[1] = static_cast<int>(z * static_cast<int>(source_rows * 1.02));
  const double q = z * static_cast<int>(source_columns * 0.8) / (n + 1);
  scale_geometry[2] = static_cast<int>(q * 0.8);
  scale_geometry[5] = static_cast<int>(q * 0.2);
  scale_geometry[3] = static_cast<int>(z * static_cast<int>(source_rows * 0.16) * 5.0 / 11.0);
  scale_geometry[4] = scale_geometry[3];
  colour_scale_on = 1;

  // New planes start at 0, so the added rows are the band.
  if (source.type == 2)
    allocate_planes(rows, source_columns, 2, "im_real", "im_imag");
  else
    allocate_planes(rows, source_columns, 1, "im", "im");
  // The pixels as the source's picture shows them: a centred display is laid out as drawn, so that
  // the band stays below the picture instead of being swapped into it.
  const bool shown_centred = source.centred == 1;
  for (int i = 0; i < source_rows && i < rows; i++) {
    const int si = picture_to_stored(i, source_rows, shown_centred);
    for (int j = 0; j < source_columns; j++) {
      const int sj = picture_to_stored(j, source_columns, shown_centred);
      re[i][j] = source.re[si][sj];
      if (im != nullptr && source.im != nullptr) im[i][j] = source.im[si][sj];
    }
  }

  centred = 0;
  component = source.component;
  log_display = source.log_display;
  set_name(source.name);
  // The band extends the source's field with pixels of its size.
  result_geometry::cropped(*this, source, 0, 0);
  if (shown_centred) {
    // The origin the centred picture showed: stored pixel 0 (no centre, or a transform's middle) is
    // drawn at the middle pixel; a centre picked on the picture stays where it was picked.
    const bool unset = source.centre[0] == 0.0f && source.centre[1] == 0.0f;
    const bool middle = source.centre[0] == static_cast<float>(source_columns / 2 + 0.5) &&
                        source.centre[1] == static_cast<float>(source_rows / 2 + 0.5);
    if (unset || middle) {
      centre[0] = static_cast<float>(source_columns / 2);
      centre[1] = static_cast<float>(source_rows / 2);
    }
  }
  std::memcpy(overlay_flags, source.overlay_flags, sizeof overlay_flags);
  roi_ = source.roi_;
  std::memcpy(params, source.params, sizeof(float) * image_header_slots);
  std::memcpy(ref_points, source.ref_points, sizeof ref_points);

  delete bitmap;
  bitmap = source.full_bitmap() != nullptr ? new gfx::Bitmap(*source.bitmap) : nullptr;
  bitmap_window = picture_window{};
  for (int k = 0; k < 2; k++) {
    if (overlay_flags[k + 1] != 1) continue;
    delete overlay_bitmaps[k];
    overlay_bitmaps[k] = source.overlay_bitmaps[k] != nullptr ? new gfx::Bitmap(*source.overlay_bitmaps[k]) : nullptr;
  }
  background = source.background;
}
