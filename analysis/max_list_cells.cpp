// SPDX-License-Identifier: GPL-3.0-or-later
// Cell images of an indexed maxima list: the image content of the cell that each maximum spans
// with its indexed neighbours, resampled onto 32 x 32 points, with means over a central hexagon or
// rhombus, extremes, a two-gaussian profile fit and an average along the first index.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "analysis/max_list.h"
#include "platform/ui/application.h"
#include "foundation/least_squares.h"
#include "image/immagini.h"
#include "profile/profili.h"
#include "profile/proflist.h"

namespace {

constexpr int N = imcella::side;
constexpr double s2 = 1.41421 * 1.41421;
constexpr double hex_a = 0.25 + 0.25 / s2;
constexpr double hex_b = 0.5 / (16 * s2);

int cut(double v) { return static_cast<int>(v); }

std::uint64_t key(int i, int j) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) | static_cast<std::uint32_t>(j);
}

// The refined (saved) position of a maximum, or where it was found when it was never refined:
// no maximum of a list lies at (0, 0) (the search keeps off the edge, and the lists drop maxima
// placed there), so a saved (0, 0) means "not refined" rather than a place.
vettore measured_position(const maximas& m) {
  const vettore s = m.saved_position();
  return s.x == 0 && s.y == 0 ? m.position() : s;
}

}  // namespace

void imcella::hexagon_row(int r, int& begin, int& end) {
  const int k = r < 16 ? r : 32 - r;
  begin = cut(32 * (hex_a - k * hex_b));
  end = cut(32 * (1 - hex_a + k * hex_b));
}

void imcella::rhombus_row(int r, int& begin, int& end) {
  const int k = r < 16 ? r : 32 - r;
  begin = 16 - k;
  end = 16 + k;
}

int max_list::make_cells() {
  // The first maximum holding each index pair, as a linear search in list order would find it.
  std::unordered_map<std::uint64_t, int> first;
  first.reserve(static_cast<size_t>(count) * 2);
  for (int m = 0; m < count; m++) first.emplace(key(at(m).indices[0], at(m).indices[1]), m);
  auto find = [&](int i, int j) {
    const auto it = first.find(key(i, j));
    return it == first.end() ? -1 : it->second;
  };
  cells.assign(static_cast<size_t>(count), imcella());
  int found = 0;
  for (int k = 0; k < count; k++) {
    const int i = at(k).indices[0], j = at(k).indices[1];
    imcella& c = cells[static_cast<size_t>(k)];
    int corner_index[4];
    if (index_mode != 0) {
      corner_index[0] = find(i, j);
      corner_index[1] = find(i + 1, j);
      corner_index[2] = find(i, j + 1);
      corner_index[3] = find(i + 1, j + 1);
    } else {
      corner_index[0] = find(i + 1, j + 1);
      corner_index[1] = find(i - 1, j + 1);
      corner_index[2] = find(i - 1, j - 1);
      corner_index[3] = find(i + 1, j - 1);
    }
    // An unindexed maximum spans no cell.
    bool all = i > -900 && j > -900;
    for (int q = 0; q < 4; q++) {
      if (corner_index[q] < 0) {
        all = false;
        continue;
      }
      c.corner[q] = measured_position(at(corner_index[q]));
    }
    c.valid = all ? 1 : -1;
    if (all) found++;
  }
  return found;
}

int max_list::fill_cells(const immagini& image) {
  rows = image.nx;
  columns = image.ny;
  image.get_size(extent[0], extent[1]);
  const int nx = image.nx, ny = image.ny;
  std::vector<double> work;
  int filled = 0;
  for (imcella& c : cells) {
    if (c.valid != 1) continue;
    // A cell with a corner outside the image (maxima of a larger image, say) has no content here.
    bool inside = image.re != nullptr;
    for (const vettore& v : c.corner) inside = inside && v.x >= 0 && v.y >= 0 && v.x <= nx - 1 && v.y <= ny - 1;
    if (!inside) {
      c.valid = -1;
      continue;
    }
    double lo_x = c.corner[0].x, hi_x = lo_x, lo_y = c.corner[0].y, hi_y = lo_y;
    for (const vettore& v : c.corner) {
      lo_x = std::min(lo_x, v.x);
      hi_x = std::max(hi_x, v.x);
      lo_y = std::min(lo_y, v.y);
      hi_y = std::max(hi_y, v.y);
    }
    // Corners far outside any image would overflow the integer box.
    if (!(std::fabs(lo_x) < 1e8 && std::fabs(hi_x) < 1e8 && std::fabs(lo_y) < 1e8 && std::fabs(hi_y) < 1e8)) {
      c.valid = -1;
      continue;
    }
    int xmin = cut(lo_x), xmax = cut(hi_x), ymin = cut(lo_y), ymax = cut(hi_y);
    xmax += 2;
    if (xmax >= nx - 2) {
      std::printf("errore cella al limite\n");
      xmax = nx - 3;
    }
    ymax += 2;
    if (ymax >= ny - 2) {
      std::printf("errore cella al limite\n");
      ymax = ny - 3;
    }
    xmin = xmin >= 3 ? xmin - 2 : 1;
    ymin = ymin >= 3 ? ymin - 2 : 1;
    // A box that the clipping emptied (a cell beyond the image, or an image under 4 pixels) has
    // nothing to sample.
    if (xmax < xmin || ymax < ymin || nx < 4 || ny < 4) {
      c.valid = -1;
      continue;
    }
    // Work table: entry (l, m) is the image value at (xmin + l, ymin + m), l = 0 .. last_x.
    const int last_x = xmax - xmin + 2, last_y = ymax - ymin + 2;
    const int wide = last_y + 1;
    work.assign(static_cast<size_t>(last_x + 1) * static_cast<size_t>(wide), 0.0);
    for (int l = 0; l <= last_x; l++) {
      const float* line = image.re[xmin + l];
      double* out = &work[static_cast<size_t>(l) * static_cast<size_t>(wide)];
      for (int m = 0; m <= last_y; m++) out[m] = line[ymin + m];
    }
    auto entry = [&](int l, int m) { return work[static_cast<size_t>(l) * static_cast<size_t>(wide) + static_cast<size_t>(m)]; };
    const vettore c0 = c.corner[0], c1 = c.corner[1], c2 = c.corner[2], c3 = c.corner[3];
    // Rows run along one pair of opposite edges and columns across to the other, so the points
    // cover the cell once. With the corners around the cell (0 to 3 in turn, the centred cell of
    // mode 0) the edges are 0-3 and 1-2; with corners (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1)
    // they are 0-1 and 2-3 (0-3 and 1-2 are the diagonals).
    const bool around = index_mode == 0;
    for (int a = 0; a < N; a++) {
      const vettore E = around ? c0 + (c3 - c0) * (a / 32.0) : c2 + (c3 - c2) * (a / 32.0);
      const vettore F = around ? c1 + (c2 - c1) * (a / 32.0) : c0 + (c1 - c0) * (a / 32.0);
      for (int b = 0; b < N; b++) {
        const vettore P = F + (E - F) * (b / 32.0);
        // First table entry from 1 on at or beyond the point, at most one before the last.
        int p = static_cast<int>(std::ceil(P.x - xmin));
        p = std::clamp(p, 1, last_x - 1);
        int q = static_cast<int>(std::ceil(P.y - ymin));
        q = std::clamp(q, 1, last_y - 1);
        const double f00 = entry(p - 1, q - 1), f10 = entry(p, q - 1), f01 = entry(p - 1, q), f11 = entry(p, q);
        const double dx = P.x - (xmin + p - 1), dy = P.y - (ymin + q - 1);
        c.data[a][b] = f00 + dx * (f10 - f00) + dy * (f01 - f00) + dx * dy * (f00 - f01 - f10 + f11);
      }
    }
    filled++;
  }
  return filled;
}

namespace {

int copy_cell(const std::vector<imcella>& list, int k, immagini& out) {
  if (k < 0 || k >= static_cast<int>(list.size()) || list[static_cast<size_t>(k)].valid != 1) return -1;
  const imcella& c = list[static_cast<size_t>(k)];
  immagini image(N, N, 1);
  for (int a = 0; a < N; a++)
    for (int b = 0; b < N; b++) image.re[a][b] = static_cast<float>(c.data[a][b]);
  image.set_pixel_units();
  image.centred = 0;
  out = image;
  return 0;
}

}  // namespace

int max_list::cell_image(int k, immagini& out) const { return copy_cell(cells, k, out); }

int max_list::ave_cell_image(int k, immagini& out) const { return copy_cell(ave_cells, k, out); }

void max_list::cell_means(bool hexagon) {
  for (int k = 0; k < count; k++) {
    if (k >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(k)].valid != 1) {
      at(k).params[8] = 0;
      continue;
    }
    const imcella& c = cells[static_cast<size_t>(k)];
    double sum = 0;
    int n = 0;
    for (int r = 0; r < N; r++) {
      int begin, end;
      if (hexagon)
        imcella::hexagon_row(r, begin, end);
      else
        imcella::rhombus_row(r, begin, end);
      for (int col = begin; col < end; col++, n++) sum += c.data[r][col];
    }
    at(k).params[8] = n > 0 ? sum / n : 0.0;
  }
}

void max_list::cell_extremes(int flag) {
  if (flag != 0) return;
  for (int k = 0; k < count; k++) {
    if (k >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(k)].valid != 1) {
      // Every slot the extremes write: an invalid cell keeps none of an earlier image's values.
      at(k).params[10] = 0;
      at(k).params[11] = 0;
      at(k).params[12] = 0;
      continue;
    }
    const imcella& c = cells[static_cast<size_t>(k)];
    double lo = c.data[0][0], hi = c.data[0][0], sum = 0, sum2 = 0;
    for (const auto& row : c.data)
      for (const double v : row) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
        sum2 += v * v;
      }
    const double n = N * N;
    double sd = std::sqrt(std::fabs((sum2 - sum * sum / n) / n));
    at(k).params[10] = lo;
    at(k).params[11] = hi > 1e20 ? 1e20 : hi;
    at(k).params[12] = sd > 1e20 ? 1e20 : sd;
  }
}

int max_list::clear_hexagon(int k) {
  if (k < 0 || k >= static_cast<int>(cells.size())) return -1;
  imcella& c = cells[static_cast<size_t>(k)];
  for (int r = 0; r < N; r++) {
    int begin, end;
    imcella::hexagon_row(r, begin, end);
    for (int col = begin; col < end; col++) c.data[r][col] = 0;
  }
  return 0;
}

void max_list::fit_cells(proflist& profiles, bool hexagon) {
  // A cell whose profile has no second peak makes its fit meet singular systems: told once for all
  // the cells, not once per cell.
  int troubled = 0;
  numerical_error_counter errors;
  for (int k = 0; k < count; k++) {
    const int errors_before = errors.count();
    std::printf("fitting %d\n", k);
    if (k >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(k)].valid != 1) {
      std::printf("...invalid\n");
      continue;
    }
    const imcella& c = cells[static_cast<size_t>(k)];
    profili profile;
    if (hexagon) {
      const int first = cut((hex_a - 16 * hex_b) * 32 * 1.01), last = cut((1 - hex_a + 16 * hex_b) * 32 * 1.01);
      const int r0 = cut(0.24 * 32);
      for (int col = first; col < last; col++) {
        double sum = 0;
        int n = 0;
        for (int r = r0; r < (1 - 0.24) * 32; r++) {
          int begin, end;
          imcella::hexagon_row(r, begin, end);
          if (col >= begin && col < end) {
            sum += c.data[r][col];
            n++;
          }
        }
        profile.add_point(col, n > 0 ? sum / n : 0.0);
      }
    } else {
      const int band = cut(0.52 * 32);
      for (int col = 0; col < N; col++) {
        double sum = 0;
        for (int r = 7; r < 7 + band; r++) sum += c.data[r][col];
        profile.add_point(col, sum);
      }
    }
    double fitted[6] = {0, 0, 0, 0, 0, 0};
    profile.bigauss_fit(fitted);
    char name[40];
    std::snprintf(name, sizeof name, "prof.cell%d", k);
    profile.set_name(name);
    profiles.add(profile);
    for (int q = 0; q < 6; q++) at(k).params[20 + q] = std::fabs(fitted[q]);
    profile.bifit_curve(fitted, k);
    profiles.add(profile);
    if (errors.count() > errors_before) troubled++;
  }
  if (troubled > 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the two-peak fit met singular systems in %d cells: some of their parameters have no effect",
                  troubled);
    Application.message_box(text, "guarda", ui::mbOk);
  }
}

void max_list::average_cells_in_x() {
  // Element i is the mean of the valid cells of first index i over every second index (indices
  // run from 0 to their extent, both included); invalid when there is none.
  ave_cells.clear();
  const int e1 = index_extent[0], e2 = index_extent[1];
  if (e1 < 1) return;
  ave_cells.assign(static_cast<size_t>(e1) + 1, imcella());
  for (int i = 0; i <= e1; i++) {
    imcella& a = ave_cells[static_cast<size_t>(i)];
    a.valid = -1;
    int n = 0;
    for (int j = 0; j <= e2; j++) {
      const int m = find_index(i, j);
      if (m < 0 || m >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(m)].valid != 1) continue;
      const imcella& c = cells[static_cast<size_t>(m)];
      if (n == 0)
        for (int q = 0; q < 4; q++) a.corner[q] = c.corner[q];
      for (int r = 0; r < N; r++)
        for (int q = 0; q < N; q++) a.data[r][q] += c.data[r][q];
      n++;
    }
    if (n == 0) continue;
    for (int r = 0; r < N; r++)
      for (int q = 0; q < N; q++) a.data[r][q] /= n;
    a.valid = 1;
  }
}
