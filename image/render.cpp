// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering of an image into its bitmap and into a view: display values, contrast window, grey,
// false-colour and phase pictures, overlays, the region frame and the copy into the view control.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image/immagini.h"
#include "image/render.h"
#include "image/render_values.h"
#include "lib/ZImage/zimage.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/graphic_controls.h"

namespace {

// Stored column shown by each column of the zoomed picture (-1 past the image), centring included.
std::vector<int> column_map(const immagini& image, int width) {
  std::vector<int> map(static_cast<size_t>(width > 0 ? width : 0));
  for (int j = 0; j < width; j++)
    map[static_cast<size_t>(j)] = view_to_stored(j, image.ny, image.zoom, image.centred == 1);
  return map;
}

// Stored row shown by view row i, -1 past the image or before it.
inline int row_of(const immagini& image, int i) {
  return view_to_stored(i, image.nx, image.zoom, image.centred == 1);
}

// Displayed values of view row i for the columns of `map`, as the picture shows them (centring
// included); equal to display_value_at_centred(i, j).
void view_row_values(const immagini& image, int i, const std::vector<int>& map, bool identity, float* out) {
  const int width = static_cast<int>(map.size());
  const int r = row_of(image, i);
  if (r < 0) {
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(width));
    return;
  }
  const display_reader reader(image);
  const float* re = image.re[r];
  const float* im = image.type == 2 && image.im != nullptr ? image.im[r] : nullptr;
  if (identity) {
    int n = width < image.ny ? width : image.ny;
    if (image.centred == 1 && n == image.ny) {
      // One pixel per pixel: the row turned by n/2, as two runs.
      const int s = image.ny - image.ny / 2;
      reader.row(re + s, im != nullptr ? im + s : nullptr, n - s, out);
      reader.row(re, im, s, out + (n - s));
    } else if (image.centred == 1) {
      for (int j = 0; j < n; j++) {
        const int c = map[static_cast<size_t>(j)];
        out[j] = c < 0 ? 0.0f : reader.at(re[c], im != nullptr ? im[c] : 0.0f);
      }
    } else {
      reader.row(re, im, n, out);
    }
    for (int j = n; j < width; j++) out[j] = 0.0f;
    return;
  }
  for (int j = 0; j < width; j++) {
    int c = map[static_cast<size_t>(j)];
    out[j] = c < 0 ? 0.0f : reader.at(re[c], im != nullptr ? im[c] : 0.0f);
  }
}

// The stored rows and columns of a region as runs [first, end) of each axis: one run, or two for a
// transform's region that runs over its stored edge (kept past the edge, read round it).
struct region_runs {
  std::vector<std::pair<int, int>> rows, columns;
  long long count() const {
    long long r = 0, c = 0;
    for (const auto& [a, b] : rows) r += b - a;
    for (const auto& [a, b] : columns) c += b - a;
    return r * c;
  }
};
region_runs region_runs_of(const immagini& image, const image_rect& roi);
void auto_window(immagini& image, const region_runs& region);
std::vector<gfx::TRect> view_pieces(const immagini& image, const region_runs& r);

// The smallest and largest finite displayed values of the image (NaN and infinities passed
// over); 0 and 0 when there is none. The full-range scan takes this path only when what it found
// is not finite, so images without such pixels cost nothing more.
void finite_full_window(immagini& image) {
  const display_reader reader(image);
  std::vector<float> values(static_cast<size_t>(image.ny > 0 ? image.ny : 1));
  float lo = 0.0f, hi = 0.0f;
  bool found = false;
  for (int i = 0; i < image.nx; i++) {
    reader.row(image.re[i], image.type == 2 && image.im != nullptr ? image.im[i] : nullptr, image.ny, values.data());
    for (int j = 0; j < image.ny; j++) {
      const float v = values[static_cast<size_t>(j)];
      if (!std::isfinite(v)) continue;
      if (!found || v < lo) lo = v;
      if (!found || v > hi) hi = v;
      found = true;
    }
  }
  image.window_low = lo;
  image.window_high = hi;
}

inline int level_of(float v, float low, float high) {
  float x = (v - low) / (high - low) * 255.0f;
  if (x >= 255.0f) return 255;
  return x > 0.0f ? static_cast<int>(x) : 0;
}

inline unsigned char level_byte(float v, float low, float span) {
  float x = (v - low) / span * 255.0f;
  x = x > 0.0f ? x : 0.0f;  // also takes NaN to 0
  x = x < 255.0f ? x : 255.0f;
  return static_cast<unsigned char>(static_cast<int>(x));
}

// Sixteen lanes at a time in the compiler's generic vectors, lowered to whatever the target
// offers; the row passes are cloned for wider vector units. Only element-wise operations without
// multiply-adds are used, so every clone gives the numbers of the scalar code.
using float16 = float __attribute__((vector_size(64)));
using int16 = int __attribute__((vector_size(64)));
using byte16 = unsigned char __attribute__((vector_size(16)));

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Levels of n values, exactly as level_of gives them.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void levels_of(
    const float* v, int n, float low, float high, unsigned char* out) {
  const float span = high - low;
  const float16 zero = {};
  const float16 top = zero + 255.0f;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    float16 x;
    std::memcpy(&x, v + j, sizeof x);
    x = (x - low) / span * 255.0f;
    x = x > zero ? x : zero;  // NaN compares false: level 0
    x = x < top ? x : top;
    const byte16 level = __builtin_convertvector(__builtin_convertvector(x, int16), byte16);
    std::memcpy(out + j, &level, sizeof level);
  }
  for (; j < n; j++) out[j] = level_byte(v[j], low, span);
}

// Grey colours of a row of levels, level * 0x010101: the levels are widened with the
// zero-extending loads of the target (the compiler's vector conversion widens them one by one).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void grey_row_wide(const unsigned char* in, int n, TColor* out) {
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i level = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j)));
    const __m256i colour =
        _mm256_or_si256(level, _mm256_or_si256(_mm256_slli_epi32(level, 8), _mm256_slli_epi32(level, 16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), colour);
  }
  for (; j < n; j++) out[j] = grey_rgb(in[j]);
}
#endif

void grey_row(const unsigned char* in, int n, TColor* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    grey_row_wide(in, n, out);
    return;
  }
#endif
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    const __m128i half[2] = {_mm_unpacklo_epi8(level, zero), _mm_unpackhi_epi8(level, zero)};
    for (int h = 0; h < 2; h++)
      for (int q = 0; q < 2; q++) {
        const __m128i v = q == 0 ? _mm_unpacklo_epi16(half[h], zero) : _mm_unpackhi_epi16(half[h], zero);
        const __m128i colour = _mm_or_si128(v, _mm_or_si128(_mm_slli_epi32(v, 8), _mm_slli_epi32(v, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8 * h + 4 * q), colour);
      }
  }
#endif
  for (; j < n; j++) out[j] = grey_rgb(in[j]);
}

// Smallest and largest of v[0..n) and the running lo and hi, as the scan lo = v < lo ? v : lo,
// hi = v > hi ? v : hi gives them: NaN values are passed over, and a NaN start stays.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void extend_range(
    const float* v, int n, float& lo, float& hi) {
  float16 l[2], h[2];
  l[0] = l[1] = float16{} + lo;
  h[0] = h[1] = float16{} + hi;
  int j = 0;
  for (; j + 32 <= n; j += 32)
    for (int k = 0; k < 2; k++) {
      float16 x;
      std::memcpy(&x, v + j + 16 * k, sizeof x);
      l[k] = x < l[k] ? x : l[k];
      h[k] = x > h[k] ? x : h[k];
    }
  float a = lo, b = hi;
  for (int k = 0; k < 2; k++)
    for (int q = 0; q < 16; q++) {
      a = l[k][q] < a ? l[k][q] : a;
      b = h[k][q] > b ? h[k][q] : b;
    }
  for (; j < n; j++) {
    a = v[j] < a ? v[j] : a;
    b = v[j] > b ? v[j] : b;
  }
  // Equal non-zero extremes are the same number whichever comes first; of +0 and -0 the scan
  // keeps the first, so a zero extreme is found again in order.
  if (a == 0.0f || b == 0.0f) {
    a = lo, b = hi;
    for (j = 0; j < n; j++) {
      a = v[j] < a ? v[j] : a;
      b = v[j] > b ? v[j] : b;
    }
  }
  lo = a;
  hi = b;
}

#pragma GCC diagnostic pop

// Sum of v[a..b) and of (v - m)^2 over it, each with four running sums so that the additions
// do not wait on one another.
double run_sum(const float* v, int a, int b) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  int j = a;
  for (; j + 4 <= b; j += 4)
    for (int k = 0; k < 4; k++) s[k] += v[j + k];
  for (; j < b; j++) s[0] += v[j];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

double run_sum_squares(const float* v, int a, int b, double m) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  int j = a;
  for (; j + 4 <= b; j += 4)
    for (int k = 0; k < 4; k++) s[k] += (v[j + k] - m) * (v[j + k] - m);
  for (; j < b; j++) s[0] += (v[j] - m) * (v[j] - m);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// run_sum and run_sum_squares of the same columns of two rows, taken together so that twice as
// many additions are under way; each row's sums are those of the single-row functions.
void run_sum_pair(const float* v, const float* w, int a, int b, double out[2]) {
  double s[4] = {0.0, 0.0, 0.0, 0.0}, t[4] = {0.0, 0.0, 0.0, 0.0};
  int j = a;
  for (; j + 4 <= b; j += 4)
    for (int k = 0; k < 4; k++) {
      s[k] += v[j + k];
      t[k] += w[j + k];
    }
  for (; j < b; j++) {
    s[0] += v[j];
    t[0] += w[j];
  }
  out[0] = (s[0] + s[1]) + (s[2] + s[3]);
  out[1] = (t[0] + t[1]) + (t[2] + t[3]);
}

void run_sum_squares_pair(const float* v, const float* w, int a, int b, double m, double out[2]) {
  double s[4] = {0.0, 0.0, 0.0, 0.0}, t[4] = {0.0, 0.0, 0.0, 0.0};
  int j = a;
  for (; j + 4 <= b; j += 4)
    for (int k = 0; k < 4; k++) {
      s[k] += (v[j + k] - m) * (v[j + k] - m);
      t[k] += (w[j + k] - m) * (w[j + k] - m);
    }
  for (; j < b; j++) {
    s[0] += (v[j] - m) * (v[j] - m);
    t[0] += (w[j] - m) * (w[j] - m);
  }
  out[0] = (s[0] + s[1]) + (s[2] + s[3]);
  out[1] = (t[0] + t[1]) + (t[2] + t[3]);
}

// A picture row can be read straight from the real plane: zoom 1, real values, no logarithm.
bool plain_rows(const immagini& image) {
  return image.zoom == 1.0 && image.log_display != 1 && (image.type != 2 || image.im == nullptr || image.component == 0);
}

// A bitmap in the state of a new one, reusing the pixel memory of the previous picture.
void reset_bitmap(gfx::Bitmap& b) {
  b.PixelFormat = gfx::pf24bit;
  b.Palette.clear();
  b.Monochrome = false;
  b.Transparent = false;
  b.TransparentMode = gfx::tmAuto;
  b.SetTransparentColor(clWhite);
  gfx::Canvas& c = b.Canvas();
  c.Pen = gfx::TPen{};
  c.Brush = gfx::TBrush{};
  c.Font = gfx::TFont{};
  c.CopyMode = gfx::cmSrcCopy;
  c.PenPos = gfx::TPoint{};
  c.ResetClipRect();
  c.set_recorder(nullptr);
}

// The intermediate grey picture, kept between renderings so that its rows are not made anew each
// time. Pixels of the band outside the used rows and columns are 0; the used area is cleared only
// when `clear` is set (the grey paths write every pixel of it).
std::unique_ptr<ZBmpImage>& kept_stream_picture() {
  static std::unique_ptr<ZBmpImage> picture;
  return picture;
}

ZBmpImage& stream_picture() {
  std::unique_ptr<ZBmpImage>& picture = kept_stream_picture();
  if (!picture) picture = std::make_unique<ZBmpImage>();
  return *picture;
}

// The image whose rendering last completed with a picture on which nothing else was drawn (no
// overlays, colour scale, scale bars or region frame); null when the last rendering was another.
const immagini* last_plain_render = nullptr;

// The view's size and hint as a rendering sets them, and the picture drawn into it.
void size_view(ui::Image* view, int picture_w, int picture_h, int width, int height) {
  if (view == nullptr) return;
  view->SetStretch(false);
  if (view->Name() == "immago1" || view->Name() == "immago2") {
    view->SetWidth(picture_w < width ? picture_w : width);
    view->SetHeight(picture_h < height ? picture_h : height);
  }
}

// Size of the whole rendered picture that `bitmap` holds or is a part of.
int picture_width(const immagini& image) {
  return image.bitmap_window.active ? image.bitmap_window.width : image.bitmap->Width();
}
int picture_height(const immagini& image) {
  return image.bitmap_window.active ? image.bitmap_window.height : image.bitmap->Height();
}

// Grey pictures above this size are rendered into a view only as far as it shows them when nothing
// is drawn over them; the whole picture is made when something needs it (full_bitmap).
constexpr long long window_above_bytes = 32ll << 20;

// A rectangle of picture pixels.
struct picture_part {
  int x, y, w, h;
};

// The part of a picture_w x picture_h picture that `view` shows at the image's scroll offset (as
// draw_to_view places it): as much as the view's own picture holds, clipped to the picture.
picture_part part_for_view(const immagini& image, ui::Image* view, int width, int height, int picture_w,
                           int picture_h) {
  int x = image.view_origin[0], y = image.view_origin[1];
  image.clip_scroll(x, y, width, height);
  x = std::max(0, std::min(x, picture_w - 1));
  y = std::max(0, std::min(y, picture_h - 1));
  const gfx::Bitmap& shown = view_picture(view);
  return picture_part{x, y, std::min(shown.Width(), picture_w - x), std::min(shown.Height(), picture_h - y)};
}

// The image's bitmap becomes `part` of a picture_w x picture_h grey picture whose rows (levels)
// picture_row(r) gives.
template <class PictureRow>
bool fill_window(const immagini& image, const picture_part& part, int picture_w, int picture_h,
                 PictureRow picture_row) {
  gfx::Bitmap& b = *image.bitmap;
  if (!b.SetSize(part.w, part.h)) {
    std::printf("no memory for a picture of %d x %d\n", part.w, part.h);
    return false;
  }
  for (int r = 0; r < part.h; r++) grey_row(picture_row(part.y + r) + part.x, part.w, b.ScanLine(r));
  image.bitmap_window = immagini::picture_window{
      true, part.x, part.y, picture_w, picture_h, image.window_low, image.window_high, false};
  return true;
}

void show_in_view(const immagini& image, ui::Image* view, int width, int height) {
  image.draw_to_view(view, image.view_origin[0], image.view_origin[1], width, height);
  char hint[140];
  std::snprintf(hint, sizeof hint, "%.115s|mah", image.name);
  view->SetHint(hint);
  view->SetShowHint(true);
}

ZBmpImage& intermediate_picture(int rows, int columns, int bits, int used_rows, int used_columns,
                                bool clear) {
  ZBmpImage& picture = stream_picture();
  const int bytes = bits / 8;
  if (picture.get_height() != rows || picture.get_width() != columns || picture.get_bits() != bits) {
    picture.allocate(rows, columns, bits, 0);
    clear = true;
  }
  for (int r = 0; r < rows; r++) {
    unsigned char* row = picture.row(r);
    if (clear || r >= used_rows)
      std::memset(row, 0, static_cast<size_t>(columns) * bytes);
    else
      std::memset(row + static_cast<size_t>(used_columns) * bytes, 0, static_cast<size_t>(columns - used_columns) * bytes);
  }
  return picture;
}

}  // namespace

void release_render_picture() {
  last_plain_render = nullptr;
  kept_stream_picture().reset();
}

bool last_grey_picture(gfx::Bitmap& out) {
  const std::unique_ptr<ZBmpImage>& kept = kept_stream_picture();
  if (!kept || kept->get_height() <= 0 || kept->get_width() <= 0 || kept->row(0) == nullptr) return false;
  const ZBmpImage& picture = *kept;
  const int w = picture.get_width(), h = picture.get_height();
  if (!out.SetSize(w, h)) return false;
  for (int r = 0; r < h; r++) {
    const unsigned char* in = picture.row(r);
    TColor* line = out.ScanLine(r);
    if (picture.get_bits() == 16)
      for (int j = 0; j < w; j++) line[j] = grey_rgb(in[2 * j + 1]);
    else
      grey_row(in, w, line);
  }
  return true;
}

// ---------------------------------------------------------------- rendering

int immagini::render(ui::Image* view, int width, int height) {
  last_plain_render = nullptr;
  if (zoom == 0.0) zoom = 1.0;
  const int H = static_cast<int>(nx * zoom);
  const int W = static_cast<int>(ny * zoom);
  // The region's stored pixels (the whole image for a region under 2 pixels wide or high), read
  // without noting a region read: drawing is not a command taking the region.
  const region_runs stored = region_runs_of(*this, roi_);

  if (bitmap == nullptr)
    bitmap = new gfx::Bitmap();
  else
    reset_bitmap(*bitmap);
  bitmap_window = picture_window{};
  if (contrast_mode != 2) window_low = window_high = display_value_at(0, 0);
  if (renderable == 0 && overlay_flags[2] == 0) {
    bitmap->SetSize(0, 0);
    return 0;
  }

  const int mode = get_os_mode();
  const int bits = mode == 2 ? 16 : 8;
  const int picture_h = 4 * (H / 4 + 1);
  const int picture_w = 4 * (W / 4 + 1);
  // A real image has no phase: it takes the grey picture whatever its phase switch.
  const bool phase_path = phase_colour == 1 && type == 2 && im != nullptr;
  const bool false_colour = colour_map_on == 1;
  const bool direct = false_colour || mode == 1 || phase_path;
  ZBmpImage& picture = intermediate_picture(picture_h, picture_w, bits, H, W, direct);
  if (picture.row(picture_h - 1) == nullptr) {
    std::printf("no memory for a picture of %d x %d\n", picture_w, picture_h);
    bitmap->SetSize(0, 0);
    return 0;
  }

  const std::vector<int> map = column_map(*this, W);
  const bool identity = zoom == 1.0;
  std::vector<float> values(static_cast<size_t>(W > 0 ? W : 1));

  // Contrast window: over the stored pixels (every one, whatever the zoom and centring show).
  if (contrast_mode == 0) {
    const display_reader reader(*this);
    const bool plain = log_display != 1 && (type != 2 || im == nullptr || component == 0);
    std::vector<float> shown(static_cast<size_t>(ny > 0 ? ny : 1));
    for (int i = 0; i < nx; i++) {
      const float* v = re[i];
      if (!plain) {
        reader.row(re[i], type == 2 && im != nullptr ? im[i] : nullptr, ny, shown.data());
        v = shown.data();
      }
      float lo = window_low, hi = window_high;
      extend_range(v, ny, lo, hi);
      window_low = lo;
      window_high = hi;
    }
    if (!std::isfinite(window_low) || !std::isfinite(window_high)) finite_full_window(*this);
  } else if (contrast_mode == 1) {
    auto_window(*this, stored);
  }
  if (window_low == 0.0f && window_high == 0.0f) window_high = 1.0f;
  if (window_low == window_high) window_high = (window_low + 1.0f) * 1.00001f;
  // A real image's header carries the display window in slots 1-4 (its file preview's scale); a
  // complex image's slots hold the extrema of its two planes, which a drawing of one component
  // must not replace: its window stays in window_low and window_high.
  if (type != 2) {
    params[1] = params[2] = window_high;
    params[3] = params[4] = window_low;
  }
  params[0] = static_cast<float>(type);

  // Centring is part of the view mapping (row_of, column_map): view pixel (i, j) shows what the
  // read-out names there, at every zoom.
  const bool straight = plain_rows(*this) && centred != 1;
  if (direct && !bitmap->SetSize(W, H)) {
    std::printf("no memory for a picture of %d x %d\n", W, H);
    return 0;
  }

  const float low = window_low, high = window_high;
  const int scheme = get_phase_colour_scheme();
  const bool white_zero = get_mask_white() == 1;
  for (int i = 0; i < H; i++) {
    if (!direct && bits == 8) {
      // Grey through the file: levels straight into the picture row.
      const float* row = values.data();
      if (straight && i < nx && W <= ny)
        row = re[i];
      else
        view_row_values(*this, i, map, identity, values.data());
      levels_of(row, W, low, high, picture.row(i));
      continue;
    }
    view_row_values(*this, i, map, identity, values.data());
    if (phase_path || false_colour) {
      const int r = row_of(*this, i);
      TColor* out = bitmap->ScanLine(i);
      for (int j = 0; j < W; j++) {
        const int level = level_of(values[j], low, high);
        const int c = r < 0 ? -1 : map[static_cast<size_t>(j)];
        const float re_v = c < 0 ? 0.0f : re[r][c];
        const float im_v = c < 0 || im == nullptr ? 0.0f : im[r][c];
        TColor colour;
        if (phase_path) {
          const float p = im_v != 0.0f ? std::atan2(im_v, re_v) : 0.0f;
          colour = scheme == 0 ? hue_edgy(level, p) : hue_smooth(level, p, scheme);
        } else {
          const float modulus = type == 2 ? std::sqrt(re_v * re_v + im_v * im_v) : re_v;
          colour = white_zero && c >= 0 && modulus == 0.0f ? 0xFFFFFF : colour_of_level(level);
        }
        out[j] = colour;
      }
    } else if (mode == 1) {
      TColor* out = bitmap->ScanLine(i);
      for (int j = 0; j < W; j++) out[j] = grey_rgb(level_of(values[j], low, high));
    } else {
      // 16-bit intermediate: the level spread over the whole 16-bit range, little-endian.
      unsigned char* out = picture.row(i);
      for (int j = 0; j < W; j++) {
        const int v = level_of(values[j], low, high) * 257;
        out[2 * j] = static_cast<unsigned char>(v & 0xFF);
        out[2 * j + 1] = static_cast<unsigned char>(v >> 8);
      }
    }
  }

  bool overlays = false;
  for (int k = 0; k < 2; k++)
    overlays = overlays || (overlay_flags[k + 1] == 1 && overlay_bitmaps[k] != nullptr);
  const bool furniture = overlays || colour_scale_on == 1 || scale_bar_x || scale_bar_y || overlay_flags[4] == 1;
  if (!direct && bits == 8 && view != nullptr && !furniture &&
      4ll * picture_w * picture_h > window_above_bytes) {
    // A large picture with nothing drawn over it: only the part the view shows is made here.
    size_view(view, picture_w, picture_h, width, height);
    const picture_part part = part_for_view(*this, view, width, height, picture_w, picture_h);
    if (part.w > 0 && part.h > 0 &&
        fill_window(*this, part, picture_w, picture_h, [&](int r) { return picture.row(r); })) {
      bitmap->PixelFormat = gfx::pf24bit;
      bitmap->TransparentMode = gfx::tmAuto;
      bitmap->Monochrome = false;
      bitmap->Canvas().CopyMode = gfx::cmSrcCopy;
      last_plain_render = this;
      show_in_view(*this, view, width, height);
      return 1;
    }
  }
  if (!direct) {
    // The grey picture as the file holds it (with its band of 1 to 4 black pixels), taken from memory.
    if (!bitmap->SetSize(picture_w, picture_h)) {
      std::printf("no memory for a picture of %d x %d\n", picture_w, picture_h);
      return 0;
    }
    for (int r = 0; r < picture_h; r++) {
      const unsigned char* in = picture.row(r);
      TColor* out = bitmap->ScanLine(r);
      if (bits == 8)
        grey_row(in, picture_w, out);
      else
        for (int j = 0; j < picture_w; j++) out[j] = grey_rgb(in[2 * j + 1]);
    }
  }
  bitmap->PixelFormat = gfx::pf24bit;
  bitmap->TransparentMode = gfx::tmAuto;
  bitmap->Monochrome = false;

  gfx::Canvas& canvas = bitmap->Canvas();
  canvas.CopyMode = gfx::cmSrcCopy;
  for (int k = 0; k < 2; k++) {
    if (overlay_flags[k + 1] != 1 || overlay_bitmaps[k] == nullptr) continue;
    overlay_bitmaps[k]->Transparent = true;
    overlay_bitmaps[k]->TransparentMode = gfx::tmAuto;
    canvas.Draw(0, 0, *overlay_bitmaps[k]);
  }
  if (colour_scale_on == 1) draw_colour_scale(window_low, window_high);

  size_view(view, picture_width(*this), picture_height(*this), width, height);
  if (scale_bar_x) draw_scale_bar_x(bitmap);
  if (scale_bar_y) draw_scale_bar_y(bitmap);
  if (overlay_flags[4] == 1) {
    canvas.Pen.Color = clYellow;
    canvas.Brush.Color = clWhite;
    // The frame where the region's stored pixels are drawn: on a centred display a region may show
    // in up to four pieces.
    for (const gfx::TRect& piece : view_pieces(*this, stored)) canvas.FrameRect(piece);
  }
  if (!furniture) last_plain_render = this;
  if (view == nullptr) return 1;

  show_in_view(*this, view, width, height);
  return 1;
}

int render_again(immagini& image, ui::Image* view, int width, int height) {
  // The picture of the image's last rendering is what a new rendering would make of the unchanged
  // image: it is written to the file again and drawn into the view as the rendering would.
  if (last_plain_render != &image || image.bitmap == nullptr || image.bitmap_window.stale)
    return image.render(view, width, height);
  // The picture serves this one drawing only: a later call renders in full.
  last_plain_render = nullptr;
  const int picture_w = picture_width(image), picture_h = picture_height(image);
  size_view(view, picture_w, picture_h, width, height);
  if (view == nullptr) return 1;
  if (image.bitmap_window.active) {
    // The part this view shows, from the grey picture the rendering left.
    const picture_part part = part_for_view(image, view, width, height, picture_w, picture_h);
    ZBmpImage& picture = stream_picture();
    if (part.w > 0 && part.h > 0)
      fill_window(image, part, picture_w, picture_h, [&](int r) { return picture.row(r); });
  }
  show_in_view(image, view, width, height);
  return 1;
}

namespace {

// Rows of the grey picture that the rendering which left the image's picture window made: the image
// in its present display state, in that window's contrast; the levels of picture row r, 0 in the band
// below and right of the image.
class grey_picture_rows {
 public:
  explicit grey_picture_rows(const immagini& image)
      : image_(image), H_(static_cast<int>(image.nx * image.zoom)), W_(static_cast<int>(image.ny * image.zoom)),
        map_(column_map(image, W_)), values_(static_cast<size_t>(W_ > 0 ? W_ : 1)), levels_(values_.size()),
        straight_(plain_rows(image) && image.centred != 1) {}

  // A row of picture_w levels; a picture narrower than the image's rows (one made before the planes
  // or the zoom grew) takes the first picture_w of them.
  void row(int r, unsigned char* out, int picture_w) {
    if (picture_w <= 0) return;
    if (r >= H_ || W_ <= 0) {
      std::memset(out, 0, static_cast<size_t>(picture_w));
      return;
    }
    const float* v = values_.data();
    if (straight_ && r < image_.nx && W_ <= image_.ny)
      v = image_.re[r];
    else
      view_row_values(image_, r, map_, image_.zoom == 1.0, values_.data());
    const float low = image_.bitmap_window.low, high = image_.bitmap_window.high;
    const int used = std::min(W_, picture_w);
    if (used == W_) {
      levels_of(v, W_, low, high, out);
    } else {
      levels_of(v, W_, low, high, levels_.data());
      std::memcpy(out, levels_.data(), static_cast<size_t>(used));
    }
    std::memset(out + used, 0, static_cast<size_t>(picture_w - used));
  }

 private:
  const immagini& image_;
  int H_, W_;
  std::vector<int> map_;
  std::vector<float> values_;
  std::vector<unsigned char> levels_;
  bool straight_;
};

// Whether a picture of picture_w x picture_h is the one a rendering of the image makes now.
bool picture_fits(const immagini& image, int picture_w, int picture_h) {
  const double z = image.zoom == 0.0 ? 1.0 : image.zoom;
  const int H = static_cast<int>(image.nx * z), W = static_cast<int>(image.ny * z);
  return picture_w == 4 * (W / 4 + 1) && picture_h == 4 * (H / 4 + 1);
}

}  // namespace

gfx::Bitmap* immagini::full_bitmap() const {
  if (bitmap == nullptr) return bitmap;
  if (bitmap_window.stale ||
      (bitmap_window.active && !picture_fits(*this, bitmap_window.width, bitmap_window.height))) {
    // The picture no longer shows the pixels: rendered anew, whatever the image's size. Only the
    // picture and the display state a rendering sets change; the images whose pictures go stale
    // are the archive's own, never const objects.
    const_cast<immagini&>(*this).render(nullptr, 0, 0);
    return bitmap;
  }
  if (!bitmap_window.active) return bitmap;
  const int picture_w = bitmap_window.width, picture_h = bitmap_window.height;
  bitmap_window.active = false;
  if (!bitmap->SetSize(picture_w, picture_h)) {
    std::printf("no memory for a picture of %d x %d\n", picture_w, picture_h);
    return bitmap;
  }
  grey_picture_rows rows(*this);
  std::vector<unsigned char> levels(static_cast<size_t>(picture_w));
  for (int r = 0; r < picture_h; r++) {
    rows.row(r, levels.data(), picture_w);
    grey_row(levels.data(), picture_w, bitmap->ScanLine(r));
  }
  return bitmap;
}

namespace {

// Mean and standard deviation of the finite values value(i, j) over the rectangle; 0 and 0 when
// it holds none.
template <class Value>
void finite_statistics(const gfx::TRect& area, Value value, double& m, double& sigma) {
  double sum = 0.0, sum2 = 0.0;
  long long count = 0;
  for (int i = area.Top; i < area.Bottom; i++)
    for (int j = area.Left; j < area.Right; j++) {
      const double v = value(i, j);
      if (!std::isfinite(v)) continue;
      sum += v;
      count++;
    }
  m = count > 0 ? sum / static_cast<double>(count) : 0.0;
  for (int i = area.Top; i < area.Bottom; i++)
    for (int j = area.Left; j < area.Right; j++) {
      const double v = value(i, j);
      if (std::isfinite(v)) sum2 += (v - m) * (v - m);
    }
  sigma = count > 0 ? std::sqrt(sum2 / static_cast<double>(count)) : 0.0;
}

region_runs region_runs_of(const immagini& image, const image_rect& roi) {
  const bool wraps = std::strncmp(image.unit_x, "1/", 2) == 0 || std::strncmp(image.unit_y, "1/", 2) == 0;
  auto runs = [wraps](int lo, int hi, int n) {
    std::vector<std::pair<int, int>> out;
    n = std::max(n, 0);
    if (wraps && lo >= 0 && lo < n && hi > n && hi - lo <= n) {
      out.emplace_back(lo, n);
      out.emplace_back(0, hi - n);
      return out;
    }
    lo = std::clamp(lo, 0, n);
    out.emplace_back(lo, std::clamp(hi, lo, n));
    return out;
  };
  region_runs r{runs(roi.top, roi.bottom, image.nx), runs(roi.left, roi.right, image.ny)};
  auto span = [](const std::vector<std::pair<int, int>>& v) {
    int w = 0;
    for (const auto& [a, b] : v) w += b - a;
    return w;
  };
  if (span(r.rows) < 2 || span(r.columns) < 2) {
    r.rows = {{0, std::max(image.nx, 0)}};
    r.columns = {{0, std::max(image.ny, 0)}};
  }
  return r;
}

// The view rectangles (before scrolling) where the region's stored pixels are drawn: per axis one
// piece per run, split again where a centred display shows a run on both sides of its middle.
std::vector<gfx::TRect> view_pieces(const immagini& image, const region_runs& r) {
  const double z = image.zoom == 0.0 ? 1.0 : image.zoom;
  const bool c = image.centred == 1;
  auto pieces = [&](const std::vector<std::pair<int, int>>& runs, int n) {
    std::vector<std::pair<int, int>> out;
    if (n <= 0) return out;
    const int split = c ? n - n / 2 : n;  // stored index drawn at the picture's start
    auto add = [&](int a, int b) {
      if (b <= a) return;
      const double va = stored_to_view(a, n, z, c), vb = stored_to_view(b - 1, n, z, c) + z;
      out.emplace_back(static_cast<int>(va), static_cast<int>(vb));
    };
    for (const auto& [lo, hi] : runs) {
      add(lo, std::min(hi, split));
      add(std::max(lo, split), hi);
    }
    return out;
  };
  std::vector<gfx::TRect> out;
  for (const auto& [x0, x1] : pieces(r.columns, image.ny))
    for (const auto& [y0, y1] : pieces(r.rows, image.nx)) out.push_back(gfx::TRect{x0, y0, x1, y1});
  return out;
}

// Mean +- 3 standard deviations of the displayed values over the region's stored pixels: the
// pixels the region names, whatever the zoom and centring of the display.
void auto_window(immagini& image, const region_runs& region) {
  const long long n = region.count();
  if (n <= 0) return;
  const display_reader reader(image);
  const bool plain = image.log_display != 1 && (image.type != 2 || image.im == nullptr || image.component == 0);
  std::vector<float> values[2];
  for (auto& v : values) v.resize(static_cast<size_t>(std::max(image.ny, 1)));
  // The displayed values of stored row i over columns [a, b), from index 0.
  auto row = [&](int i, int a, int b, int k) -> const float* {
    const float* re = image.re[i] + a;
    if (plain) return re;
    const float* im = image.type == 2 && image.im != nullptr ? image.im[i] + a : nullptr;
    reader.row(re, im, b - a, values[k].data());
    return values[k].data();
  };
  // Rows go two at a time; the sums are added in row order.
  double sum = 0.0, sum2 = 0.0, pair[2];
  for (int pass = 0; pass < 2; pass++) {
    const double m = sum / static_cast<double>(n);
    for (const auto& [top, bottom] : region.rows)
      for (int i = top; i < bottom;) {
        for (const auto& [a, b] : region.columns) {
          const int w = b - a;
          if (i + 1 < bottom) {
            if (pass == 0)
              run_sum_pair(row(i, a, b, 0), row(i + 1, a, b, 1), 0, w, pair);
            else
              run_sum_squares_pair(row(i, a, b, 0), row(i + 1, a, b, 1), 0, w, m, pair);
            (pass == 0 ? sum : sum2) += pair[0];
            (pass == 0 ? sum : sum2) += pair[1];
          } else {
            (pass == 0 ? sum : sum2) += pass == 0 ? run_sum(row(i, a, b, 0), 0, w) : run_sum_squares(row(i, a, b, 0), 0, w, m);
          }
        }
        i += i + 1 < bottom ? 2 : 1;
      }
  }
  double m = sum / static_cast<double>(n);
  double sigma = std::sqrt(std::fabs(sum2 / static_cast<double>(n)));
  if (!std::isfinite(m) || !std::isfinite(sigma)) {
    // A NaN or infinite pixel would make the window NaN and the picture black: the statistics are
    // taken again over the finite values alone.
    double s = 0.0, s2 = 0.0;
    long long count = 0;
    auto each = [&](auto f) {
      for (const auto& [top, bottom] : region.rows)
        for (int i = top; i < bottom; i++)
          for (const auto& [a, b] : region.columns)
            for (int j = a; j < b; j++) {
              const double v = reader.at(image.re[i][j], image.type == 2 && image.im != nullptr ? image.im[i][j] : 0.0f);
              if (std::isfinite(v)) f(v);
            }
    };
    each([&](double v) { s += v, count++; });
    m = count > 0 ? s / static_cast<double>(count) : 0.0;
    each([&](double v) { s2 += (v - m) * (v - m); });
    sigma = count > 0 ? std::sqrt(s2 / static_cast<double>(count)) : 0.0;
  }
  image.window_high = static_cast<float>(m + 3.0 * sigma);
  image.window_low = static_cast<float>(m - 3.0 * sigma);
}

}  // namespace

void immagini::render_preview() {
  last_plain_render = nullptr;
  delete bitmap;
  bitmap = new gfx::Bitmap();
  bitmap_window = picture_window{};
  bitmap->Monochrome = false;
  bitmap->PixelFormat = gfx::pf24bit;
  const int picture_h = 4 * (nx / 4 + 1);
  const int picture_w = 4 * (ny / 4 + 1);
  ZBmpImage& picture = intermediate_picture(picture_h, picture_w, 8, nx, ny, false);
  if (picture.row(picture_h - 1) == nullptr) {
    std::printf("no memory for a picture of %d x %d\n", picture_w, picture_h);
    return;
  }

  // At one view pixel per image pixel; the statistics cover every pixel once, so centring does not
  // change them.
  const display_reader reader(*this);
  std::vector<float> values(static_cast<size_t>(ny > 0 ? ny : 1));
  const double n = static_cast<double>(nx) * ny;
  double sum = 0.0, sum2 = 0.0;
  for (int pass = 0; pass < 2 && n > 0; pass++) {
    const double m = sum / n;
    for (int i = 0; i < nx; i++) {
      reader.row(re[i], type == 2 && im != nullptr ? im[i] : nullptr, ny, values.data());
      if (pass == 0)
        sum += run_sum(values.data(), 0, ny);
      else
        sum2 += run_sum_squares(values.data(), 0, ny, m);
    }
  }
  double m = n > 0 ? sum / n : 0.0;
  double sigma = n > 0 ? std::sqrt(std::fabs(sum2 / n)) : 0.0;
  if (!std::isfinite(m) || !std::isfinite(sigma)) {
    // NaN or infinite pixels: the window from the finite values alone.
    auto shown = [&](int i, int j) {
      return reader.at(re[i][j], type == 2 && im != nullptr ? im[i][j] : 0.0f);
    };
    finite_statistics(gfx::TRect{0, 0, ny, nx}, shown, m, sigma);
  }
  window_high = static_cast<float>(m + 3.0 * sigma);
  window_low = static_cast<float>(m - 3.0 * sigma);
  if (window_high == 0.0f) window_high = 1.0f;
  if (window_high == window_low) window_high = (window_low + 1.0f) * 1.00001f;

  for (int i = 0; i < nx; i++) {
    reader.row(re[i], type == 2 && im != nullptr ? im[i] : nullptr, ny, values.data());
    levels_of(values.data(), ny, window_low, window_high, picture.row(i));
  }
  if (!bitmap->SetSize(picture_w, picture_h)) {
    std::printf("no memory for a picture of %d x %d\n", picture_w, picture_h);
    return;
  }
  for (int r = 0; r < picture_h; r++) grey_row(picture.row(r), picture_w, bitmap->ScanLine(r));
  bitmap->TransparentMode = gfx::tmAuto;
  bitmap->Monochrome = false;
}
