// SPDX-License-Identifier: GPL-3.0-or-later
// Mirror averaging, pasting one image into another, joining two overlapping images, rescaling to
// another image's range, copying annotation layers and putting the picture on the clipboard.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/immagini_rebuild.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/clipboard.h"

void immagini::symmetrise(const immagini& src, int mode) {
  assign(src);
  // Pixel k is paired with its reflection about the recorded centre (c: column, row), 2c - k, taken
  // round the image: about the origin (the zero frequency of an unswapped transform) or about
  // (nx/2, ny/2) of a centred one, this pairs each frequency with its opposite, so a pattern that
  // already has the symmetry comes back unchanged.
  auto mirror = [](double c, int n) {
    std::vector<int> to(static_cast<size_t>(n));
    const long long twice = std::llround(2.0 * c);
    for (int k = 0; k < n; k++) {
      long long m = (twice - k) % n;
      if (m < 0) m += n;
      to[static_cast<size_t>(k)] = static_cast<int>(m);
    }
    return to;
  };
  const bool columns = mode == 1 || (mode != 2), rows = mode != 1;
  std::vector<int> row_to(static_cast<size_t>(nx)), column_to(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) row_to[static_cast<size_t>(i)] = i;
  for (int j = 0; j < ny; j++) column_to[static_cast<size_t>(j)] = j;
  if (rows) row_to = mirror(std::isfinite(centre[1]) ? centre[1] : 0.0, nx);
  if (columns) column_to = mirror(std::isfinite(centre[0]) ? centre[0] : 0.0, ny);
  // Each plane of a complex image is reflected alike; every pair gets its mean.
  auto reflect = [&](float** p) {
    std::vector<float> out(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++)
        out[static_cast<size_t>(i) * ny + j] = (p[i][j] + p[row_to[static_cast<size_t>(i)]][column_to[static_cast<size_t>(j)]]) / 2.0f;
    for (int i = 0; i < nx; i++) std::memcpy(p[i], &out[static_cast<size_t>(i) * ny], sizeof(float) * static_cast<size_t>(ny));
  };
  if (nx <= 0 || ny <= 0) return;
  reflect(re);
  if (type == 2 && im != nullptr) reflect(im);
}

void immagini::copy_right_half(const immagini& src) {
  if (&src == this) return;
  for (int i = 0; i < std::min(src.nx, nx); i++)
    for (int j = src.ny / 2; j < std::min(src.ny, ny); j++) re[i][j] = src.re[i][j];
}

void immagini::paste_into_roi(const immagini& src_in) {
  const stable_source src(src_in, this);
  const image_rect px = roi_pixels();
  for (int i = px.top; i < px.bottom; i++) {
    const int si = i - roi().top;
    if (si < 0 || si >= src->nx) continue;
    for (int j = px.left; j < px.right; j++) {
      const int sj = j - roi().left;
      if (sj < 0 || sj >= src->ny) continue;
      re[i][j] = src->re[si][sj];
      if (type == 2 && im != nullptr) im[i][j] = src->im != nullptr ? src->im[si][sj] : 0.0f;
    }
  }
}

void immagini::paste_at(const immagini& src_in, int row, int col) {
  const stable_source src(src_in, this);
  if (type != 2 && src->type == 2) {
    im = float2D<float>(nx, ny, "im");
    for (int i = 0; i < nx; i++) std::memset(im[i], 0, sizeof(float) * static_cast<size_t>(ny));
    type = 2;
    rows_stored = 2 * nx;
  }
  for (int i = 0; i < src->nx; i++) {
    const int ti = row + i;
    if (ti < 0 || ti >= nx) continue;
    for (int j = 0; j < src->ny; j++) {
      const int tj = col + j;
      if (tj < 0 || tj >= ny) continue;
      re[ti][tj] = src->re[i][j];
      if (type == 2 && im != nullptr) im[ti][tj] = src->im != nullptr ? src->im[i][j] : 0.0f;
    }
  }
  // The target takes the pasted image's pixel size: its extents when the two are of one size, and
  // the right length per pixel when a piece goes into a larger field.
  size_x = src->nx > 0 ? src->size_x / src->nx * nx : src->size_x;
  size_y = src->ny > 0 ? src->size_y / src->ny * ny : src->size_y;
}

void immagini::join(const immagini& first_in, const immagini& second_in, int a, int b) {
  const stable_source first(first_in, this), second(second_in, this);
  // first's pixel (i, j) lies on second's pixel (i + a, j + b); the result spans both.
  const long long r0 = std::min(0, a), c0 = std::min(0, b);
  const long long R = std::max<long long>(static_cast<long long>(a) + first->nx, second->nx) - r0;
  const long long S = std::max<long long>(static_cast<long long>(b) + first->ny, second->ny) - c0;
  if (R < 1 || S < 1 || R * S > 67108864LL) return;
  immagini r(static_cast<int>(R), static_cast<int>(S), first->type == 2 || second->type == 2 ? 2 : 1);
  auto put = [&](const immagini& s, long long top, long long left) {
    for (int i = 0; i < s.nx; i++)
      for (int j = 0; j < s.ny; j++) {
        r.re[top + i][left + j] = s.re[i][j];
        if (r.im != nullptr) r.im[top + i][left + j] = s.type == 2 && s.im != nullptr ? s.im[i][j] : 0.0f;
      }
  };
  // The second image lies over the first where they overlap.
  put(*first, a - r0, b - c0);
  put(*second, -r0, -c0);
  adopt_planes(*this, r);
  centred = first->centred;
  component = first->component;
  log_display = first->log_display;
  std::memcpy(overlay_flags, first->overlay_flags, sizeof overlay_flags);
  roi_ = first->roi_;
  keep_roi_inside(*this);
  std::memcpy(params, first->params, sizeof(float) * image_header_slots);
  colour_map_on = 0;
  // The joint image keeps the first image's pixel size and units; its pixels lie from the joint
  // frame's corner (r0 - a, c0 - b) in the first image's.
  result_geometry::cropped(*this, *first, static_cast<int>(r0 - a), static_cast<int>(c0 - b));
  set_name("joint");
}

void immagini::paste_rescaled(const immagini& other) {
  if (nx <= 0 || ny <= 0 || other.nx <= 0 || other.ny <= 0) return;
  auto range = [](const immagini& img, float& lo, float& hi) {
    lo = hi = img.re[0][0];
    for (int i = 0; i < img.nx; i++)
      for (int j = 0; j < img.ny; j++) {
        lo = std::min(lo, img.re[i][j]);
        hi = std::max(hi, img.re[i][j]);
      }
  };
  float omin, omax, mn, mx;
  range(other, omin, omax);
  range(*this, mn, mx);
  // A constant image has no range to map: it is left as it is.
  if (mx != mn) {
    const double scale = (static_cast<double>(omax) - omin) / (static_cast<double>(mx) - mn);
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        re[i][j] = static_cast<float>((re[i][j] - mn) * scale + omin);
        if (type == 2 && im != nullptr) im[i][j] = static_cast<float>((im[i][j] - mn) * scale + omin);
      }
  }
  std::printf("old min=%f old max=%f new min=%f newmax=%f", mn, mx, omin, omax);
}

void immagini::paste_annotation(const immagini& other) {
  if (&other == this) return;
  std::memcpy(overlay_flags, other.overlay_flags, sizeof overlay_flags);
  copy_bitmaps_from(other, false);
}

