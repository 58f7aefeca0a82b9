// SPDX-License-Identifier: GPL-3.0-or-later
// EMS image files: a header of 2048 little-endian words, then the rows of the image (real values,
// or real and imaginary parts interleaved). Written whole under a temporary name, then renamed.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace suite {

struct ems_header {
  std::string title;              // up to 19 characters, one per word 19..37
  float field_rows_nm = 0;        // words 1032 and 1042
  float field_columns_nm = 0;     // words 1031 and 1041
  float slice_nm = 0;             // word 1033
  float thickness_nm = 0;         // word 1037
  float kv = 0;                   // word 1040
  float axis_angle = 90;          // word 1043, degrees
};

// The bytes of a complex EMS image of nx rows and ny columns (data row-major, nx * ny values).
std::string ems_bytes(int nx, int ny, const std::vector<std::complex<float>>& data, const ems_header& h);
// Writes them as name (exit 4 when that fails).
void write_ems_result(const std::string& name, int nx, int ny, const std::vector<std::complex<float>>& data,
                      const ems_header& h);

}  // namespace suite
