// SPDX-License-Identifier: GPL-3.0-or-later
// What the scanning programs share around the engine: the probe positions of a line or an image
// scan, the line-scan text, the header words of the results and the cube records.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "simulation/stem_cube.h"
#include "suite/common/stem_engine.h"

namespace suite {

// sums[p][k][d]: ring d after record k at position p.
using scan_sums = std::vector<std::vector<std::vector<double>>>;

// Position p of a scan request (any request with line_scan, x0, xf, y0, yf, nx, ny): nx points
// along the line with both ends, or row-major over an nx x ny raster without the far edges.
template <class Request>
void scan_position(const Request& r, int p, double& x, double& y) {
  if (r.line_scan) {
    const double t = r.nx > 1 ? static_cast<double>(p) / (r.nx - 1) : 0.0;
    x = r.x0 + t * (r.xf - r.x0), y = r.y0 + t * (r.yf - r.y0);
  } else {
    const int i = p / r.ny, j = p % r.ny;
    x = r.x0 + i * (r.xf - r.x0) / r.nx, y = r.y0 + j * (r.yf - r.y0) / r.ny;
  }
}

// The line-scan text: a heading, then one row per record (slices, thickness, the mean of each
// ring over the nx positions, each sum divided by `configurations` first), rows joined by line
// feeds with none after the last.
std::string line_scan_text(const scan_sums& sums, const std::vector<int>& records, size_t rings, double dz, int nx,
                           double configurations);

// Header words of an image-scan result: slice thickness, potential maximum, defocus, pixel sizes,
// energy, outer aperture, Cs, slices, first ring (rad) and configurations.
template <class Request>
void scan_header(const Request& r, double dz, float dmax, int slices, int configurations, float header[64]) {
  const double X = std::fabs(r.xf - r.x0) > 0 ? std::fabs(r.xf - r.x0) : 1.0;
  const double Y = std::fabs(r.yf - r.y0) > 0 ? std::fabs(r.yf - r.y0) : 1.0;
  for (int w = 0; w < 64; w++) header[w] = 0.0f;
  header[7] = static_cast<float>(dz);
  header[8] = dmax;
  header[11] = static_cast<float>(r.df);
  header[14] = static_cast<float>(X / r.nx);
  header[15] = static_cast<float>(Y / r.ny);
  header[16] = static_cast<float>(r.E);
  header[17] = static_cast<float>(r.aout);
  header[18] = static_cast<float>(r.Cs);
  header[29] = static_cast<float>(slices);
  header[31] = static_cast<float>(r.rings.front().inner_mrad * 0.001);
  header[32] = static_cast<float>(r.rings.front().outer_mrad * 0.001);
  header[33] = static_cast<float>(configurations);
}

// One cube record per ring and record (ring-major), values from value(p, k, d).
std::vector<stem_cube::record> cube_records(const std::vector<ring>& rings, const std::vector<int>& records,
                                            int positions, const std::function<double(int, size_t, size_t)>& value);

}  // namespace suite
