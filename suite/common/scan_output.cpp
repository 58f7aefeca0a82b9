// SPDX-License-Identifier: GPL-3.0-or-later
#include "suite/common/scan_output.h"

#include <cstdio>

namespace suite {

std::string line_scan_text(const scan_sums& sums, const std::vector<int>& records, size_t rings, double dz, int nx,
                           double configurations) {
  // For example, 2 rings and 5 positions give "# rings 2 positions 5" followed by the column line.
  std::string text = "# rings " + std::to_string(rings) + " positions " + std::to_string(nx) + "\nslices thickness signal";
  for (size_t k = 0; k < records.size(); k++) {
    char cell[64];
    // Each row starts with its own line feed, so there is none after the last row. The thickness
    // is the record times dz; for example, record 10 with dz 2.5 prints "10 25".
    std::snprintf(cell, sizeof cell, "\n%d %.6g", records[k], records[k] * dz);
    text += cell;
    for (size_t d = 0; d < rings; d++) {
      double mean = 0;  // summed in position order, whatever the thread count
      // Each position's sum is divided by configurations and nx before adding, which gives the
      // mean over positions.
      for (int p = 0; p < nx; p++) mean += sums[static_cast<size_t>(p)][k][d] / configurations / nx;
      std::snprintf(cell, sizeof cell, " %.8g", mean);
      text += cell;
    }
  }
  return text;
}

// Rings form the outer loop, so the record for ring d and record k sits at index d *
// records.size() + k.
std::vector<stem_cube::record> cube_records(const std::vector<ring>& rings, const std::vector<int>& records,
                                            int positions, const std::function<double(int, size_t, size_t)>& value) {
  std::vector<stem_cube::record> out;
  for (size_t d = 0; d < rings.size(); d++)
    for (size_t k = 0; k < records.size(); k++) {
      stem_cube::record rec;
      // Converts milliradians to radians; for example, 40 mrad becomes 0.04.
      rec.lo = rings[d].inner_mrad * 0.001;
      rec.hi = rings[d].outer_mrad * 0.001;
      rec.t = records[k];
      rec.values.resize(static_cast<size_t>(positions));
      // Each value is narrowed to float.
      for (int p = 0; p < positions; p++) rec.values[static_cast<size_t>(p)] = static_cast<float>(value(p, k, d));
      out.push_back(std::move(rec));
    }
  return out;
}

}  // namespace suite
