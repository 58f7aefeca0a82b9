// SPDX-License-Identifier: GPL-3.0-or-later
// The small reads of the image catalogue's data-cube commands: the head of a STEM cube (byte order,
// counts, detector range, parameters) and the position list "xyin.dat" of the position series.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cube_files {

struct cube_head {
  bool big_endian = false;
  long long rows = 0, columns = 0, ndet = 0, nsli = 0;
  bool ndet_was_zero = false, nsli_was_zero = false;  // stored as 0, taken as 1
  float params[64] = {};
  float det_lo = 0, det_hi = 0;  // inner angle of the first detector, outer of the last (rad)
};

enum head_result { head_ok = 0, head_not_open = -1, head_short = -2, head_narrow_big_endian = -3 };

// Byte order of a cube from its first bytes: the four bytes after the first tag as a little-endian
// integer; 0 means big-endian. false when fewer than 10 bytes are given.
bool big_endian(const unsigned char* bytes, size_t n, bool& big);

// Parses the head of a cube (records 1 to 7) from its first bytes; width 4 or 8 is the integer width
// (big-endian cubes are read with 8-byte integers only: a 4-byte big-endian cube is refused). The
// counts are checked against the bytes given before the detector table is read.
head_result parse_head(const std::string& bytes, int width, cube_head& head);
// The same from a file, reading only as much of it as the head announces.
head_result read_head(const char* path, int width, cube_head& head);
// Parameter 33 (the number of TDS configurations) of a cube with 8-byte integers in the given byte
// order; false when the file does not open or is too short.
bool read_configurations(const char* path, bool big, float& value);

struct position {
  std::string label;
  float x = 0, y = 0;
};
// A "label x y" line per position (blank and "#" comment lines hold none); labels are cut to 119
// characters. A line with another count of fields, or a coordinate that is no finite number ("abc",
// nan, inf, beyond the float range), gives no positions and a fault naming the line.
std::vector<position> parse_positions(const std::string& text, std::string& fault);
// The positions of a file; false when it does not open.
bool read_positions(const char* path, std::vector<position>& out, std::string& fault);

}  // namespace cube_files
