// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF layer's one open file and the fields of the last directory decoded (shared by reader and writers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tiff_detail {

struct ifd_entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;           // the value field as one 32-bit item
  std::uint16_t short_value[2] = {};  // the value field as two 16-bit items (SHORT, count <= 2)
};

struct tiff_state_record {
  std::FILE* file = nullptr;
  long long file_length = 0;
  std::uint16_t machine_order = 0x4949;
  std::uint16_t file_order = 0x4949;
  std::uint16_t version = 0;
  std::uint32_t first_ifd = 0;
  std::uint32_t next_ifd = 0;
  std::vector<ifd_entry> entries;
  std::uint32_t new_subfile_type = 0;
  int subfile_type = 0;
  std::uint32_t width = 0, length = 0;
  int bits_per_sample[3] = {1, 0, 0};
  int compression = 1, fill_order = 1, min_sample = 0, max_sample = 1, orientation = 1, photometric = 1,
      planar_config = 1, predictor = 1, resolution_unit = 2, samples_per_pixel = 1, sample_format = 1;
  std::uint32_t rows_per_strip = 0;
  std::vector<std::uint32_t> strip_offsets;  // nstrips = size()
  std::vector<std::uint32_t> strip_counts;   // nstripcounts = size()
  std::uint32_t x_resolution[2] = {}, y_resolution[2] = {};
  std::uint32_t x_position[2] = {}, y_position[2] = {};
  char date_text[20] = "No-Date-Given";
};

extern tiff_state_record tiff_state;

// Bytes of a TIFF field type 1..5 (0 for any other type).
int type_size(int type);

}  // namespace tiff_detail
