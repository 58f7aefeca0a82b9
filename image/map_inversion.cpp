// SPDX-License-Identifier: GPL-3.0-or-later
// Map inversion by exhaustive search over the reference maps.
#include "image/map_inversion.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "image/immagini.h"

namespace {

// The displayed values of both maps over map_a's pixels, row by row.
struct map_pair {
  int rows = 0, columns = 0;
  double extent_rows = 0, extent_columns = 0;
  std::vector<float> a, b;

  map_pair(const immagini& map_a, const immagini& map_b) {
    int type = 0;
    map_a.get_dims(rows, columns, type);
    map_a.get_size(extent_rows, extent_columns);
    if (rows < 0 || columns < 0) rows = columns = 0;
    a.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    b.resize(a.size());
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        a[static_cast<size_t>(i) * columns + j] = map_a.value_at(i, j);
        b[static_cast<size_t>(i) * columns + j] = map_b.value_at(i, j);
      }
  }

  void find(const double target[2], double result[2]) const {
    const float ta = static_cast<float>(target[0]), tb = static_cast<float>(target[1]);
    int best_i = 0, best_j = 0;
    float best = 0;
    bool first = true;
    for (int i = 0; i < rows; i++) {
      const float* ra = a.data() + static_cast<size_t>(i) * columns;
      const float* rb = b.data() + static_cast<size_t>(i) * columns;
      for (int j = 0; j < columns; j++) {
        const float da = (ra[j] - ta) * 100.0f, db = (rb[j] - tb) * 100.0f;
        const float e = da * da + db * db;
        // A pixel where either map (or the target) is not a number is no candidate: a NaN first
        // distance would otherwise win against every later one.
        if (!std::isfinite(e)) continue;
        if (first || e < best) {
          best = e;
          best_i = i;
          best_j = j;
          first = false;
        }
      }
    }
    if (first) {
      // No pixel gives a finite distance: there is no position and no distance to report.
      std::printf("i =%d  j=%d: no pixel of the maps is at a finite distance from the target\n", -1, -1);
      result[0] = result[1] = std::nan("");
      return;
    }
    std::printf("i =%d  j=%d dmin=%f\n", best_i, best_j, best);
    result[0] = columns > 0 ? best_j * extent_columns / columns : 0.0;
    result[1] = rows > 0 ? best_i * extent_rows / rows : 0.0;
  }
};

}  // namespace

double* find_xy_from_maps(const double target[2], double result[2], const immagini& map_a, const immagini& map_b) {
  map_pair(map_a, map_b).find(target, result);
  return result;
}

int maps_to_xy(immagini& image_a, immagini& image_b, const immagini& map_a, const immagini& map_b) {
  int rows = 0, columns = 0, type = 0, rows_b = 0, columns_b = 0;
  image_a.get_dims(rows, columns, type);
  image_b.get_dims(rows_b, columns_b, type);
  const map_pair maps(map_a, map_b);
  if (rows_b < rows || columns_b < columns || maps.a.empty()) return -1;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double target[2] = {image_a.value_at(i, j), image_b.value_at(i, j)};
      double xy[2];
      maps.find(target, xy);
      image_a.re[i][j] = static_cast<float>(xy[0]);
      image_b.re[i][j] = static_cast<float>(xy[1]);
    }
  return 0;
}
