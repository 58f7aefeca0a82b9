// SPDX-License-Identifier: GPL-3.0-or-later
// The false-colour table and its ten palettes, phase hues, renderer settings and view pictures.
#include <cmath>
#include <memory>

#include "image/immagini.h"
#include "image/render.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/graphic_controls.h"

namespace {

// The false-colour table, one row per level and columns red, green, blue, each kept in 0..255 by
// set_entry. Only build_colour_map writes it. colour_table_entry and colour_of_level read it. It
// is all zero until a palette is built.
int colour_table[256][3] = {};
int phase_colour_scheme = 0;
int mask_white = 0;

int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Cut toward zero, then limited to 0..255.
int cut(double v) { return limit(static_cast<int>(v)); }

void set_entry(int i, double r, double g, double b) {
  colour_table[i][0] = cut(r);
  colour_table[i][1] = cut(g);
  colour_table[i][2] = cut(b);
}

}  // namespace

// Each palette is computed from the level i alone. Variant 1 is the first order of palettes 0, 1,
// 2 and 9, and every other variant value is the second.
void build_colour_map(int variant, int palette) {
  const bool first = variant == 1;
  for (int i = 0; i < 256; i++) {
    const double x = i / 256.0;
    switch (palette) {
      case 0: {
        // Each channel is a tent peaking at its centre. For variant 1 and i = 64: red 384 is cut
        // to 255, green 384 - 256 = 128, and blue 384 - 512 is cut to 0.
        const int c[3] = {first ? 64 : 192, 128, first ? 192 : 64};
        if (i == 255)
          set_entry(i, 0, 0, 0);
        else
          set_entry(i, 384 - 4 * std::abs(i - c[0]), 384 - 4 * std::abs(i - c[1]), 384 - 4 * std::abs(i - c[2]));
        break;
      }
      case 1:
      case 2: {
        const int o[3] = {first ? 85 : 255, 170, first ? 255 : 85};
        int k = i;
        if (palette == 2) {
          // Palette 2 steps the ramp to multiples of 30. Level 59 uses k = 30, and level 255 uses
          // k = 240.
          k = 30 * (i / 30);
          if (k > 255) k = 255;
        }
        // For variant 1 and i = 200: red 3 * 285 - 768 = 87, while green and blue exceed 255 and
        // are cut to 255.
        set_entry(i, 3 * (o[0] + k) - 768, 3 * (o[1] + k) - 768, 3 * (o[2] + k) - 768);
        break;
      }
      case 3:
        if (first)
          set_entry(i, i, 256 - i, 0);
        else
          set_entry(i, 256 - i, i, 0);
        break;
      case 4: {
        const double g = i < 103 ? 3.5 * (i - 53) : i < 154 ? 170 - 3.5 * (i - 103) : 5.0 * (i - 154);
        const double b = i < 53 ? 5.0 * (i - 5) : i < 201 ? 255 - 5.0 * (i - 53) : 5.0 * (i - 201);
        set_entry(i, 5.0 * (i - 103), g, b);
        break;
      }
      case 5: set_entry(i, i, i, i); break;
      case 6: set_entry(i, 2 * i, 2 * i - 128, 2 * i - 256); break;
      case 7: set_entry(i, std::sqrt(x) * 256, x * x * x * 256, std::sin(i * 6.28 / 256) * 256); break;
      case 8:
        set_entry(i, std::abs(2 * i - 128), std::sin(i * 3.14 / 256) * 256, std::cos(i * 1.57 / 256) * 256);
        break;
      case 9:
        // Blue rises as 2i + 64 until i = 96, where it reaches 256. After that it falls as 384 -
        // 1.5i, so i = 97 gives 238.
        set_entry(i, 1.7 * i - 128, (first ? 230 : 210) * std::sqrt(x), 2 * i + 64 <= 256 ? 2.0 * i + 64 : 384 - 1.5 * i);
        break;
      // An unknown palette returns at i = 0 and leaves the whole table unchanged.
      default: return;
    }
  }
}

int colour_table_entry(int level, int k) { return colour_table[limit(level)][k < 0 ? 0 : k > 2 ? 2 : k]; }

TColor colour_of_level(int level) {
  const int* e = colour_table[limit(level)];
  // Red goes in the low byte and blue in the high byte. For example, (255, 128, 0) packs to 255 +
  // 32768 = 33023.
  return e[0] + 256 * e[1] + 65536 * e[2];
}

int colour_component(const immagini& image, int level, int k) {
  // With no false colour the result is the packed grey, not a single component. Level 2 gives
  // 131586.
  if (image.colour_map_on <= 0) return level * 65793;
  return colour_table_entry(level, k);
}

float mod_floor(float a, float b) { return a - b * std::floor(a / b); }

TColor hue_edgy(int level, float phase) {
  // Maps phase -pi..pi onto sectors 0..6 of the hue wheel. Phase 0 gives h of about 2.99997, which
  // is sector 2: green L and blue X close to L.
  const float h = (phase + 3.14156f) * 0.15915495087284556f * 6.0f;
  const float x = (1.0f - std::fabs(mod_floor(h, 2.0f) - 1.0f)) * static_cast<float>(level);
  const int L = level, X = static_cast<int>(x);
  int r, g, b;
  if (h >= 0.0f && h < 1.0f) {
    r = L; g = X; b = 0;
  } else if (h >= 1.0f && h < 2.0f) {
    r = X; g = L; b = 0;
  } else if (h >= 2.0f && h < 3.0f) {
    r = 0; g = L; b = X;
  } else if (h >= 3.0f && h < 4.0f) {
    r = 0; g = X; b = L;
  } else if (h >= 4.0f && h < 5.0f) {
    r = X; g = 0; b = L;
  } else {
    // Sector 5, plus any h of 6 or more, below 0, or NaN, lands here.
    r = L; g = 0; b = X;
  }
  return r + 256 * g + 65536 * b;
}

TColor hue_smooth(int level, float phase, int scheme) {
  // a = L squared / 512, so each channel, (sin + 1) * a, stays within 0..L squared / 256. For L =
  // 255 that is at most 254.
  const double a = (level / 256.0) * (level / 256.0) * 256.0 * 0.5;
  double p = phase;
  // Only schemes 2, 3 and 4 turn the wheel. Every other scheme value uses the phase unchanged.
  if (scheme == 2) p += 1.57078;
  if (scheme == 3) p += 3.14156;
  if (scheme == 4) p += 4.71234;
  const int g = static_cast<int>((std::sin(p) + 1.0) * a);
  const int b = static_cast<int>((std::sin(p + 2 * 3.14 / 3) + 1.0) * a);
  const int r = static_cast<int>((std::sin(p + 4 * 3.14 / 3) + 1.0) * a);
  return r + 256 * g + 65536 * b;
}

void set_phase_colour_scheme(int scheme) { phase_colour_scheme = scheme; }
int get_phase_colour_scheme() { return phase_colour_scheme; }
void set_mask_white(int flag) { mask_white = flag; }
int get_mask_white() { return mask_white; }

// The picture only grows, axis by axis, and both sizes are at least 1. An 800 x 300 picture in a
// 600 x 400 control becomes 800 x 400.
gfx::Bitmap& view_picture(ui::Image* view) {
  gfx::Bitmap* picture = view->Picture();
  const int w = view->Width() > 0 ? view->Width() : 1;
  const int h = view->Height() > 0 ? view->Height() : 1;
  if (picture == nullptr) {
    view->SetPicture(std::make_shared<gfx::Bitmap>(w, h));
    picture = view->Picture();
  } else if (picture->Width() < w || picture->Height() < h) {
    picture->SetSize(picture->Width() > w ? picture->Width() : w, picture->Height() > h ? picture->Height() : h);
  }
  return *picture;
}

void view_picture_changed(ui::Image* view) {
  // A null view is ignored.
  if (view != nullptr) view->picture_changed();
}
