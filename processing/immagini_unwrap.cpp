// SPDX-License-Identifier: GPL-3.0-or-later
// Unwrapping of a phase image by the reliability-sorting engine, and the remapping of an image by
// inverting a displacement map along the first axis.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/immagini.h"
#include "image/result_geometry.h"
#include "processing/phase_unwrap_2d.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;

int immagini::unwrap(const immagini& src_in) {
  const immagini src(src_in);  // the source may be this image
  const int n = src.nx, m = src.ny;
  const size_t count = static_cast<size_t>(n > 0 ? n : 0) * static_cast<size_t>(m > 0 ? m : 0);
  // The engine sees an image of width nx and height ny: pixel (i, j) at i + nx j.
  std::vector<float> map(count), result(count);
  bool finite = true;
  // A complex image is a wave: its wrapped phase is the argument of each pixel (its real plane
  // would be cos of the phase times the modulus).
  const bool wave = src.type == 2 && src.im != nullptr;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const float v = wave ? std::atan2(src.im[i][j], src.re[i][j]) : src.re[i][j];
      finite = finite && std::isfinite(v);
      map[i + static_cast<size_t>(n) * j] = v;
    }
  unwrap_phase_map(map.data(), result.data(), n, m);
  fresh_planes(*this, n, m, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) re[i][j] = result[i + static_cast<size_t>(n) * j];
  result_geometry::apply(*this, src, result_geometry::kind::same);
  copy_display_state(src);
  processing::name_with(*this, "unwrap %s", src.name, image_name_max);
  // A phase that is not a number cannot be unwrapped: the result is made all the same (the
  // non-numbers stay where they are), and 0 tells the caller that it is not a phase map.
  return finite ? 1 : 0;
}

int immagini::inverse_displacement(const immagini& d_in, const immagini& src_in) {
  if (d_in.nx < src_in.nx || d_in.ny < src_in.ny) {
    std::printf("inverse displacement: the displacement image (%d x %d) is smaller than the image (%d x %d)\n",
                d_in.nx, d_in.ny, src_in.nx, src_in.ny);
    return -1;
  }
  // A displacement that is no number would spoil the slope carried to the next pixels (and rows):
  // -2, nothing changed.
  for (int i = 0; i < src_in.nx; i++)
    for (int j = 0; j < src_in.ny; j++)
      if (!std::isfinite(d_in.re[i][j])) {
        std::printf("inverse displacement: the displacement at row %d, column %d is %f\n", i, j, d_in.re[i][j]);
        return -2;
      }
  const immagini d(d_in), src(src_in);  // either may be this image
  const int n = src.nx, m = src.ny;
  double p = n > 0 ? src.size_x / n : 1.0;
  if (p == 0.0) p = 1.0;  // an uncalibrated axis counts in pixels
  fresh_planes(*this, n, m, 1);
  double slope = 0.0;  // carried to the first two candidates from the last one that had a slope
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      int best = i;  // kept when no candidate beats the limit (non-finite displacements)
      double best_cost = 100.0 * n;
      for (int k = 0; k < n; k++) {
        if (k >= 2) slope = d.re[k][j] - d.re[k - 1][j];
        const double cost = std::fabs(k - i + d.re[k][j] / p) + 1.0 / (slope * slope + 1.0);
        if (cost < best_cost) {
          best_cost = cost;
          best = k;
        }
      }
      if (std::abs(best - i) > 4) std::printf("%d %d \n", best, i);
      re[i][j] = src.re[best][j];
    }
  result_geometry::apply(*this, src, result_geometry::kind::same);
  copy_display_state(src);
  processing::name_with(*this, "inv d %s", src.name, image_name_max);
  return 0;
}
