// SPDX-License-Identifier: GPL-3.0-or-later
// EMS image writer.
#include "suite/common/ems_writer.h"

#include <cstdint>
#include <cstring>

#include "suite/common/answers.h"

namespace suite {

namespace {
// Word k starts at byte 4k. memcpy copies the value's bytes in this machine's own byte order.
void set_word(std::string& out, int k, const void* value) { std::memcpy(&out[4 * static_cast<size_t>(k)], value, 4); }
void set_int(std::string& out, int k, int32_t v) { set_word(out, k, &v); }
void set_float(std::string& out, int k, float v) { set_word(out, k, &v); }
}  // namespace

std::string ems_bytes(int nx, int ny, const std::vector<std::complex<float>>& data, const ems_header& h) {
  // 8192 zero bytes make up the 2048 four-byte header words, and words that are not set below stay
  // zero.
  std::string out(8192, '\0');
  // Word 2 takes ny and word 3 takes nx.
  set_int(out, 2, ny);
  set_int(out, 3, nx);
  set_int(out, 4, 1);  // complex samples
  // Each title character goes into the first byte of its own word, for words 19 to 37. Shorter
  // titles are padded with spaces and characters past the 19th are dropped.
  for (int c = 0; c < 19; ++c) out[4 * static_cast<size_t>(19 + c)] = c < static_cast<int>(h.title.size()) ? h.title[c] : ' ';
  set_float(out, 1031, h.field_columns_nm);
  set_float(out, 1032, h.field_rows_nm);
  set_float(out, 1033, h.slice_nm);
  set_float(out, 1037, h.thickness_nm);
  set_float(out, 1040, h.kv);
  set_float(out, 1041, h.field_columns_nm);
  set_float(out, 1042, h.field_rows_nm);
  set_float(out, 1043, h.axis_angle);
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  // Appends nx * ny complex samples of 8 bytes each straight after the header, so data must hold
  // at least that many values.
  out.append(reinterpret_cast<const char*>(data.data()), n * sizeof(std::complex<float>));
  return out;
}

void write_ems_result(const std::string& name, int nx, int ny, const std::vector<std::complex<float>>& data,
                      const ems_header& h) {
  // The bytes are built in full first and then handed to write_text_result under the given name.
  write_text_result(ems_bytes(nx, ny, data, h), name);
}

}  // namespace suite
