// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric and point transforms of an image: tilings, quadrant swap, rotation and flips, crops,
// padding, translation, warping, thresholds, levels, dithering and morphology.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/random.h"
#include "image/immagini.h"
#include "image/immagini_rebuild.h"
#include "image/result_geometry.h"

namespace {

// Bilinear interpolation with periodic wrap of a rows x columns array at (x, y); x runs along
// the rows. Same rule as the TIFF module's periodic interpolation.
float interp_bilinear_periodic(float* const* a, int rows, int columns, double x, double y) {
  if (rows < 1 || columns < 1) return 0.0f;
  while (x > rows - 1) x -= rows;
  while (x < 0) x += rows;
  while (y > columns - 1) y -= columns;
  while (y < 0) y += columns;
  const int i = static_cast<int>(x), j = static_cast<int>(y);
  const int i1 = i + 1 == rows ? 0 : i + 1, j1 = j + 1 == columns ? 0 : j + 1;
  const float dx = static_cast<float>(x - i), dy = static_cast<float>(y - j);
  const float p00 = a[i][j], p10 = a[i1][j], p01 = a[i][j1], p11 = a[i1][j1];
  return p00 + dx * (p10 - p00) + dy * (p01 - p00) + dx * dy * (p00 - p01 - p10 + p11);
}

// Hands the built planes to dst and copies the display flags and the axis units every rebuild
// keeps (a rearranged transform is still in reciprocal units).
void finish(immagini& dst, immagini& built, const immagini& src) {
  adopt_planes(dst, built);
  dst.centred = src.centred;
  dst.component = src.component;
  dst.log_display = src.log_display;
  if (&dst != &src) {
    std::memcpy(dst.unit_x, src.unit_x, sizeof dst.unit_x);
    std::memcpy(dst.unit_y, src.unit_y, sizeof dst.unit_y);
  }
  keep_roi_inside(dst);
}

void copy_header_from(immagini& dst, const immagini& src) {
  std::memcpy(dst.params, src.params, sizeof(float) * image_header_slots);
}

void copy_centre_from(immagini& dst, const immagini& src) {
  dst.centre[0] = src.centre[0];
  dst.centre[1] = src.centre[1];
}

// A transform in its natural order: reciprocal units with the centre unset or at the middle that
// the transforms store; its zero frequency is at pixel (0, 0), not at the centre.
bool zero_frequency_at_origin(const immagini& img) {
  const bool reciprocal = std::strncmp(img.unit_x, "1/", 2) == 0 || std::strncmp(img.unit_y, "1/", 2) == 0;
  if (!reciprocal) return false;
  const bool unset = img.centre[0] == 0.0f && img.centre[1] == 0.0f;
  const bool middle = img.centre[0] == static_cast<float>(img.ny / 2 + 0.5) &&
                      img.centre[1] == static_cast<float>(img.nx / 2 + 0.5);
  return unset || middle;
}

void set_centre(immagini& dst, float x, float y) {
  dst.centre[0] = x;
  dst.centre[1] = y;
}

// A transform whose zero frequency sits at pixel (0, 0) keeps that reading after a flip or a
// quarter turn: its centre stays unset, or the middle of the new frame.
void keep_transform_centre(immagini& dst, const immagini& src) {
  if (src.centre[0] == 0.0f && src.centre[1] == 0.0f)
    set_centre(dst, 0.0f, 0.0f);
  else
    dst.centre_at_middle();
}

// Both planes of a (src) and b (result) side by side: f(src_plane, dst_plane).
template <class F>
void each_plane(const immagini& src, immagini& r, F f) {
  f(src.re, r.re);
  if (src.type == 2 && src.im != nullptr && r.im != nullptr) f(src.im, r.im);
}

}  // namespace

// ---------------------------------------------------------------- tilings

void immagini::replica(const immagini& src_in, int a, int b) {
  if (a < 1 || b < 1) return;
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(a * n, b * m, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int f = 0; f < a; f++)
      for (int g = 0; g < b; g++)
        for (int p = 0; p < n; p++) std::memcpy(d[f * n + p] + g * m, s[p], sizeof(float) * static_cast<size_t>(m));
  });
  finish(*this, r, *src);
  // The tiles keep the source's pixels; the first tile sits where the source was.
  result_geometry::cropped(*this, *src, 0, 0);
  copy_header_from(*this, *src);
  name_from(*this, "replica of %s", src->name, 103);
}

void immagini::replica_sim(const immagini& src_in) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny, R = 2 * n, S = 2 * m;
  immagini r(R, S, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < m; j++) {
        const float v = s[i][j];
        d[i][j] = v;
        d[i][S - 1 - j] = v;
        d[R - 1 - i][j] = v;
        d[R - 1 - i][S - 1 - j] = v;
      }
  });
  finish(*this, r, *src);
  result_geometry::cropped(*this, *src, 0, 0);
  copy_header_from(*this, *src);
  name_from(*this, "replica of %s", src->name, 103);
}

// ---------------------------------------------------------------- rearrangements

namespace {
// r takes src rolled so that pixel (i, j) reads src's (i + rows, j + columns), both taken round.
void rolled(const immagini& src, immagini& r, int rows, int columns) {
  const int n = src.nx, m = src.ny;
  each_plane(src, r, [&](float* const* s, float** d) {
    for (int i = 0; i < n; i++) {
      const float* row = s[(i + rows) % n];
      for (int j = 0; j < m; j++) d[i][j] = row[(j + columns) % m];
    }
  });
}
}  // namespace

// numpy.fft.fftshift: source pixel k goes to (k + n/2) mod n, so a transform's zero frequency
// lands on (n/2, m/2), where the centre is recorded and the centred display shows it.
void immagini::swap_quadrants(const immagini& src_in) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(n, m, src->type);
  rolled(*src, r, n - n / 2, m - m / 2);
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  copy_header_from(*this, *src);
  if (zero_frequency_at_origin(*src)) {
    // The zero frequency moves from pixel (0, 0) to the middle: the swapped transform reads from there.
    centre[0] = static_cast<float>(m / 2);
    centre[1] = static_cast<float>(n / 2);
  } else {
    float c0 = src->centre[0] + m / 2, c1 = src->centre[1] + n / 2;  // x (column), y (row)
    if (c0 >= m) c0 -= m;
    if (c1 >= n) c1 -= n;
    centre[0] = c0;
    centre[1] = c1;
  }
  name_from(*this, "swap of %s", src->name, 107);
}

// numpy.fft.ifftshift, the inverse of swap_quadrants: pixel (n/2, m/2) goes back to (0, 0). The
// same roll on even sides, one pixel different on odd ones.
void immagini::unswap_quadrants(const immagini& src_in) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(n, m, src->type);
  rolled(*src, r, n / 2, m / 2);
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  copy_header_from(*this, *src);
  float c0 = src->centre[0] - m / 2, c1 = src->centre[1] - n / 2;  // x (column), y (row)
  if (c0 < 0) c0 += m;
  if (c1 < 0) c1 += n;
  centre[0] = c0;
  centre[1] = c1;
  name_from(*this, "unswap of %s", src->name, 105);
}

void immagini::rotate90(const immagini& src_in) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(m, n, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int i = 0; i < m; i++)
      for (int c = 0; c < n; c++) d[i][c] = s[n - 1 - c][i];
  });
  finish(*this, r, *src);
  // The new rows are the old columns: the axes trade extents and units.
  result_geometry::apply(*this, *src, result_geometry::kind::transposed);
  // Old pixel (row R, column C) lands on (row C, column n - 1 - R), and the centre with it.
  if (zero_frequency_at_origin(*src))
    keep_transform_centre(*this, *src);
  else
    set_centre(*this, static_cast<float>(n - 1) - src->centre[1], src->centre[0]);
  name_from(*this, "Rot90 of %s", src->name, 106);
}

void immagini::flip(const immagini& src_in, int fr, int fc) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(n, m, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int i = 0; i < n; i++) {
      const float* row = s[fr ? n - 1 - i : i];
      for (int j = 0; j < m; j++) d[i][j] = row[fc ? m - 1 - j : j];
    }
  });
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  // The centre is mirrored with the pixels along each flipped axis.
  if (zero_frequency_at_origin(*src))
    keep_transform_centre(*this, *src);
  else
    set_centre(*this, fc ? static_cast<float>(m - 1) - src->centre[0] : src->centre[0],
               fr ? static_cast<float>(n - 1) - src->centre[1] : src->centre[1]);
  name_from(*this, "Rot90 of %s", src->name, 106);
}

int immagini::crop(const immagini& src_in, int rows, int cols, int r0, int c0) {
  if (rows < 0 || cols < 0) return -1;
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(rows, cols, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int i = 0; i < rows; i++) {
      const int si = r0 + i;
      if (si < 0 || si >= n) continue;
      for (int j = 0; j < cols; j++) {
        const int sj = c0 + j;
        if (sj >= 0 && sj < m) d[i][j] = s[si][sj];
      }
    }
  });
  finish(*this, r, *src);
  // The crop keeps the positions its pixels had: the centre moves by the corner taken off. (A
  // transform's centre marks no pixel and is left alone.)
  const float kept[2] = {centre[0], centre[1]};
  result_geometry::cropped(*this, *src, r0, c0);
  if (zero_frequency_at_origin(*src)) set_centre(*this, kept[0], kept[1]);
  copy_header_from(*this, *src);
  name_from(*this, "crop of %s", src->name, 106);
  return 0;
}

int immagini::crop_centre_half(const immagini& src) {
  return crop(src, static_cast<int>(src.nx * 0.5), static_cast<int>(src.ny * 0.5), static_cast<int>(src.nx * 0.25),
              static_cast<int>(src.ny * 0.25));
}

int immagini::crop_rect(const immagini& src, const image_rect& rectangle) {
  return crop(src, rectangle.bottom - rectangle.top, rectangle.right - rectangle.left, rectangle.top, rectangle.left);
}

void immagini::zero_window(const immagini& src_in) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(n, m, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int i = n / 4; i < n && i <= 0.75 * n; i++)
      for (int j = m / 4; j < m && j <= 0.75 * m; j++) d[i][j] = s[i][j];
  });
  finish(*this, r, *src);
  // The pixels stay where they were, and the origin with them.
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  copy_header_from(*this, *src);
  name_from(*this, "0win of %s", src->name, 107);
}

namespace {

// Smallest power of two above n, at most 2^20.
int padded_size(int n) {
  int k = 0;
  while ((1 << k) <= n && k < 20) k++;
  return 1 << k;
}

}  // namespace

void immagini::zero_pad(const immagini& src_in, int centred_window) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  const int P = padded_size(n), Q = padded_size(m);
  // Every source value is kept: the source sits at the top-left corner, or in the middle of the
  // padded frame (its corner at floor((P - n) / 2), floor((Q - m) / 2)) when centred.
  const int r0 = centred_window != 0 ? (P - n) / 2 : 0;
  const int c0 = centred_window != 0 ? (Q - m) / 2 : 0;
  immagini r(P, Q, src->type);
  each_plane(*src, r, [&](float* const* s, float** d) {
    for (int si = 0; si < n && si + r0 < P; si++)
      for (int sj = 0; sj < m && sj + c0 < Q; sj++) d[si + r0][sj + c0] = s[si][sj];
  });
  finish(*this, r, *src);
  // The source's pixels over the padded count; a centred window moves the pixels by its corner,
  // and the centre with them (a transform's centre is kept).
  result_geometry::cropped(*this, *src, -r0, -c0);
  if (zero_frequency_at_origin(*src)) copy_centre_from(*this, *src);
  copy_header_from(*this, *src);
  name_from(*this, "0 pad of %s", src->name, 106);
}

void immagini::translate(const immagini& src_in, int a, int b) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  immagini r(n, m, src->type);
  if (n > 0 && m > 0) {
    const int da = ((a % n) + n) % n, db = ((b % m) + m) % m;
    each_plane(*src, r, [&](float* const* s, float** d) {
      for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) d[(i + da) % n][(j + db) % m] = s[i][j];
    });
  }
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  // The origin moves with the pixels, wrapped into the frame as they are.
  if (n > 0 && m > 0) {
    auto wrapped = [](double v, int size) {
      const double w = std::fmod(v, static_cast<double>(size));
      return static_cast<float>(w < 0 ? w + size : w);
    };
    set_centre(*this, wrapped(src->centre[0] + b, m), wrapped(src->centre[1] + a, n));
  }
  name_from(*this, "translated %s", src->name, 104);
}

// ---------------------------------------------------------------- real images of src's size

void immagini::invert_mask(const immagini& src_in) {
  const stable_source src(src_in, this);
  immagini r(src->nx, src->ny, 1);
  for (int i = 0; i < src->nx; i++)
    for (int j = 0; j < src->ny; j++) r.re[i][j] = src->re[i][j] != 1.0f ? 1.0f : 0.0f;
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  copy_header_from(*this, *src);
}

void immagini::dither(const immagini& src_in) {
  const stable_source src(src_in, this);
  // The value dithered: the real value, or the modulus of a complex pixel (range and pixels alike).
  const bool complex_src = src->type == 2 && src->im != nullptr;
  auto value = [&](int i, int j) {
    return complex_src ? std::hypot(static_cast<double>(src->re[i][j]), static_cast<double>(src->im[i][j]))
                       : static_cast<double>(src->re[i][j]);
  };
  double M = -HUGE_VAL, m = HUGE_VAL;
  for (int i = 0; i < src->nx; i++)
    for (int j = 0; j < src->ny; j++)
      if (const double v = value(i, j); std::isfinite(v)) M = std::max(M, v), m = std::min(m, v);
  immagini r(src->nx, src->ny, 1);
  for (int i = 0; i < src->nx; i++)
    for (int j = 0; j < src->ny; j++) {
      // A constant image has no range: every pixel counts as at the bottom and stays 0.
      const double t = M > m ? (value(i, j) - m) / (M - m) : 0.0;
      const double u = rand_uniform(0.0);
      r.re[i][j] = u < t ? 1.0f : 0.0f;
    }
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  name_from(*this, "dither of %s", src->name, image_name_max);
}

void immagini::erode_dilate(const immagini& src_in, int count, int a) {
  const stable_source src(src_in, this);
  const int n = src->nx, m = src->ny;
  const float fa = static_cast<float>(a), x = static_cast<float>(1 - a);
  // The region cut to the image; none drawn (a click leaves {0,0,0,0}) is the whole image.
  const image_rect box = src->roi_pixels();
  immagini r(n, m, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      if (src->re[i][j] != fa) {
        r.re[i][j] = x;
        continue;
      }
      r.re[i][j] = fa;
      // The region's own border pixels are left alone (right and bottom are one past the region).
      if (!(box.left < j && j < box.right - 1 && box.top < i && i < box.bottom - 1)) continue;
      int opposite = 0;
      for (int di = -1; di <= 1 && r.re[i][j] == fa; di++)
        for (int dj = -1; dj <= 1; dj++) {
          const int ii = (i + di + n) % n, jj = (j + dj + m) % m;
          if (src->re[ii][jj] == x && ++opposite > count) {
            r.re[i][j] = x;
            break;
          }
        }
    }
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  roi_ = src->roi_;
  keep_roi_inside(*this);
  copy_header_from(*this, *src);
}

void immagini::delta(const immagini& src_in, int row, int col) {
  const stable_source src(src_in, this);
  immagini r(src->nx, src->ny, 1);
  if (row >= 0 && row < src->nx && col >= 0 && col < src->ny) r.re[row][col] = 1.0f;
  finish(*this, r, *src);
  result_geometry::apply(*this, *src, result_geometry::kind::same);
  set_name("delta");
}

// ---------------------------------------------------------------- point rules in place

void immagini::threshold_cut(double a, double x, int binarise_flag, int clip) {
  if (type == 2 && im != nullptr) {
    // A complex pixel is thresholded by its modulus, both planes together: clipped to [x, a] with
    // its phase kept, or set to 0 below a (and to 1, a real mask, when binarised).
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        float& r = re[i][j];
        float& q = im[i][j];
        const double m = std::hypot(static_cast<double>(r), static_cast<double>(q));
        if (clip != 0) {
          const double want = m > a ? a : m < x ? x : m;
          if (want == m) continue;
          if (m > 0) {
            r = static_cast<float>(r * (want / m));
            q = static_cast<float>(q * (want / m));
          } else {
            r = static_cast<float>(want);
          }
        } else if (m < a) {
          r = q = 0.0f;
        } else if (binarise_flag == 1) {
          r = 1.0f;
          q = 0.0f;
        }
      }
    if (clip == 0 && binarise_flag == 1) to_real();
  } else {
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        float& v = re[i][j];
        if (clip != 0) {
          if (v > a)
            v = static_cast<float>(a);
          else if (v < x)
            v = static_cast<float>(x);
        } else if (v < a) {
          v = 0.0f;
        } else if (binarise_flag == 1) {
          v = 1.0f;
        }
      }
  }
  char text[2 * image_name_max];
  std::snprintf(text, sizeof text, "cut%5.3g of %s", a, name);
  set_name(text);
}

void immagini::binarise(double f) {
  const double m = maximum();
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const float v = type == 2 && im != nullptr ? std::hypot(re[i][j], im[i][j]) : re[i][j];
      re[i][j] = f * m > v ? 0.0f : 1.0f;
    }
  to_real();
}

void immagini::discrete_levels(int n) {
  // n levels equally spaced from the least to the largest value: level k = floor((v - m) / (M - m) n),
  // the maximum in the top one (k = n - 1), set to m + k (M - m) / (n - 1). A complex pixel is
  // quantised by its modulus, its phase kept.
  const bool complex_image = type == 2 && im != nullptr;
  auto value = [&](int i, int j) {
    return complex_image ? std::hypot(static_cast<double>(re[i][j]), static_cast<double>(im[i][j]))
                         : static_cast<double>(re[i][j]);
  };
  double M = -HUGE_VAL, m = HUGE_VAL;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      if (const double v = value(i, j); std::isfinite(v)) M = std::max(M, v), m = std::min(m, v);
  // A constant image or fewer than two levels: nothing to quantise.
  if (n >= 2 && M > m) {
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        const double v = value(i, j);
        if (!std::isfinite(v)) continue;
        const double k = std::min(std::floor((v - m) / (M - m) * n), static_cast<double>(n - 1));
        const double level = m + k * (M - m) / (n - 1);
        if (!complex_image) {
          re[i][j] = static_cast<float>(level);
        } else if (v > 0) {
          re[i][j] = static_cast<float>(re[i][j] * (level / v));
          im[i][j] = static_cast<float>(im[i][j] * (level / v));
        } else {
          re[i][j] = static_cast<float>(level);
        }
      }
  }
  char text[2 * image_name_max];
  std::snprintf(text, sizeof text, "disc%d of %s", n, name);
  set_name(text);
}

void immagini::swap_axes_units() { std::swap(size_x, size_y); }

void immagini::warp(const immagini& src_in, const immagini& field_in, double x) {
  const stable_source src(src_in, this);
  const stable_source field(field_in, this);
  assign(*src);
  const int n = src->nx, m = src->ny;
  auto shift = [&](float* const* plane, int i, int j) -> double {
    return plane != nullptr && i < field->nx && j < field->ny ? plane[i][j] : 0.0;
  };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      double r = i + x * shift(field->re, i, j), c = j + x * shift(field->im, i, j);
      r = std::max(std::min(r, n - 1.0), 0.0);
      c = std::max(std::min(c, m - 1.0), 0.0);
      re[i][j] = interp_bilinear_periodic(src->re, n, m, r, c);
      if (type == 2 && im != nullptr && src->im != nullptr) im[i][j] = interp_bilinear_periodic(src->im, n, m, r, c);
    }
}
