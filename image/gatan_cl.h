// SPDX-License-Identifier: GPL-3.0-or-later
// DM3/DM4 camera files: the tag-tree reader (image, profile, stack slice) and the DM3 writer from a template.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/immagini.h"

// Values collected from one walk of a DM3/DM4 tag tree (see gatan_cl::parse_buffer).
struct dm3_contents {
  // Pixel data of the kept image (the last image of the file that carries data), as floats;
  // complex data interleaved real, imaginary.
  std::vector<float> data;
  bool has_data = false;
  bool complex_data = false;
  bool integer_data = false;    // 16/32-bit or byte data: the bit-shift factor applies
  int element_type = 0;         // type code of the array elements (15 for complex structs)
  int data_type = 0;            // the image's own data-type code (23 RGB, 27 packed complex, ...)
  long long element_count = 0;  // elements (complex pairs count once)
  long long dims[3] = {0, 0, 0};
  int dim_count = 0;
  // Dimensions of the file's main data set (its last image with data), and whether the kept image is
  // the first of several (the thumbnail that files saved by the microscope software carry first).
  int main_dim_count = 0;
  bool kept_first = false;
  float scale[2] = {0.0f, 0.0f};
  char units[2][20] = {{0}, {0}};  // low bytes of the 16-bit characters
  double origin[2] = {0.0, 0.0};
  int origin_count = 0;
  double dwell_time = 0.0;
  int bit_shift = 0;
  double cs = 0.0;
  double voltage = 0.0;
  double low_limit = 0.0, high_limit = 0.0;
  bool has_low = false, has_high = false;
  float aberrations[image_param_slots] = {};  // header slots set by aberration tags
  bool aberration_set[image_param_slots] = {};
  int byte_order = 1;
};

class gatan_cl : public immagini {
 public:
  // Type table and wanted paths are fixed; the version to expect is 3 (set 4 before reading ".dm4").
  gatan_cl();
  ~gatan_cl();

  int version = 3;
  bool verbose = true;  // print the tag tree on the console while walking

  // Each returns 0 on success; -1 (with a message box, the image unchanged) when the file cannot be
  // opened or is not a readable DM3/DM4 file. bit_shift_switch 1 multiplies integer data by 2^bitshift.
  int read_image(const char* path, int bit_shift_switch);
  // A one-dimensional data set as a one-row image (nx 1, ny = length).
  int read_profile(const char* path, int bit_shift_switch);
  // Slice `index` of a stack; returns the number of slices, -1 on failure.
  int read_slice(const char* path, int bit_shift_switch, int index);

  // Saves this image as DM3 by copying the template "temp.dm3" (real) or "tempc.dm3" (complex) from the
  // current folder or the DOZERU folder. 0 written; -10 no template (nothing written); -1 the template
  // is unreadable or the output cannot be written (message shown, no partial output left).
  int write_dm3(const char* path);

  // Walks a whole file held in memory. Returns true and fills `out`, or false with `error` set.
  // DM version 3 or 4 as `version`; prints only when `verbose`. Never shows a message. The kept data set is
  // the file's last one, or with prefer_dims 1 or 2 its last one-dimensional or image data set when it has one.
  bool parse_buffer(const unsigned char* bytes, std::size_t length, dm3_contents& out, std::string& error,
                    int prefer_dims = 0) const;

  // The DM3 copy of `template_bytes` with this image patched in (see write_dm3); false with `error`.
  bool patch_template(const unsigned char* template_bytes, std::size_t length, std::vector<unsigned char>& out,
                      std::string& error) const;

 private:
  int fail(const char* path, const std::string& error);
  bool load(const char* path, dm3_contents& out, std::string& error, int prefer_dims) const;
  void apply_header(const dm3_contents& c);
  void apply_calibration(const dm3_contents& c, bool missing_calibration_checks);
};
