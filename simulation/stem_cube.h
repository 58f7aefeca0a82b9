// SPDX-License-Identifier: GPL-3.0-or-later
// STEM data cubes ("*.cub"): the writer of the simulation programs and the helpers of the three
// readers (image3D::read_cube, immagini::read_cube_slice, immagini::read_stem_result).
//
// Layout: every field is preceded by a 6-byte tag. nx, ny, an unused integer, ndet and nsli; the
// 64 header words; the detector table (inner, outer pairs in rad); ndet x nsli records, detector by
// detector, each an integer, the pair lo hi (rad), the record value t (slices) and nx x ny values
// row by row; then the counts, nx x ny values. Integers are 8-byte little-endian (4-byte with the
// narrow layout); a swapped file is big-endian throughout with 8-byte integers.
#pragma once

#include <string>
#include <vector>

class profili;

namespace stem_cube {

struct record {
  double lo = 0, hi = 0;  // collection range, rad
  double t = 0;           // record value (slices)
  std::vector<float> values;
};

// The bytes of a cube, records[d * nsli + k]: little-endian with 8-byte integers unless swapped
// (big-endian) or width 4 (4-byte little-endian integers).
std::string encode(int nx, int ny, const float header[64], const std::vector<record>& records, int ndet, int nsli,
                   const std::vector<float>& counts, bool swapped = false, int width = 8);

// Share of a record's range [lo, hi] inside the window [dmin, dmax]; 0 outside; also the clipped
// range. The weight of the record's values is this share, times the response at the clipped
// range's middle (mrad) when weighted.
double window_share(double lo, double hi, double dmin, double dmax, double& lo_clipped, double& hi_clipped);

// Sequential reader of a cube with bounds checks; every get returns false past the end.
class reader {
 public:
  // swapped: big-endian with 8-byte integers; width 4 or 8 for the little-endian integers.
  reader(bool swapped, int width) : swapped_(swapped), width_(swapped ? 8 : (width == 4 ? 4 : 8)) {}
  // Reads the file whole; false when it cannot be opened.
  bool open(const char* path);
  bool get_int(long long& v);
  bool get_floats(float* out, size_t n);
  // Skips n floats after a tag.
  bool skip_floats(size_t n);
  // Bytes left in the file.
  size_t left() const { return data_.size() - pos_; }
  int int_width() const { return width_; }
  // Bytes of the records and the counts for the sizes, or 0 when they overflow.
  size_t body_bytes(long long nx, long long ny, long long ndet, long long nsli, bool with_counts) const;

 private:
  bool tag();
  bool swapped_;
  int width_;
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace stem_cube
