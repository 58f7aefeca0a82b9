// SPDX-License-Identifier: GPL-3.0-or-later
// SER series reading: real files from other programs, synthetic elements of each type, refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/fei_cl.h"
#include "platform/headless/answers.h"
#include "../support/paths.h"

namespace {

// Passing an empty name yields the real-data folder itself, which is how the test below checks
// whether the files are present.
std::string realdata(const std::string& name) { return testpaths::shared("realdata/ser_emi/" + name); }

template <typename T>
void put(std::vector<unsigned char>& b, T v) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));
}

// A one-element series of version 0x210 (4-byte offsets) or 0x220 (8-byte offsets); `values` are the
// raw element bytes.
std::vector<unsigned char> make_ser(int version, std::int16_t type, std::int32_t sx, std::int32_t sy, double dx,
                                    double dy, const std::vector<unsigned char>& values) {
  std::vector<unsigned char> b = {'I', 'I'};
  put<std::uint16_t>(b, 0x197);
  put<std::uint16_t>(b, static_cast<std::uint16_t>(version));
  put<std::int32_t>(b, 0x4122);
  put<std::int32_t>(b, 0x4152);
  put<std::int32_t>(b, 1);
  put<std::int32_t>(b, 1);
  // Remembers where the offset-array position goes; it is patched below once the dimension
  // record's length is known.
  std::size_t offset_field = b.size();
  if (version >= 0x220)
    put<std::int64_t>(b, 0);
  else
    put<std::int32_t>(b, 0);
  put<std::int32_t>(b, 1);
  // Dimension record with a long description, which must be skipped whole.
  put<std::int32_t>(b, 1);
  put<double>(b, 0.0);
  put<double>(b, 1.0);
  put<std::int32_t>(b, 0);
  std::string description(60, 'd');
  put<std::int32_t>(b, static_cast<std::int32_t>(description.size()));
  b.insert(b.end(), description.begin(), description.end());
  put<std::int32_t>(b, 0);
  // Worked for version 0x220: a 22-byte prefix, 8 offset bytes, 4 more, then a 92-byte dimension
  // record put the array at 126.
  std::int64_t array_at = static_cast<std::int64_t>(b.size());
  // Copies the low 4 or 8 bytes of array_at into the reserved field, relying on the same
  // little-endian layout as put.
  std::memcpy(b.data() + offset_field, &array_at, version >= 0x220 ? 8 : 4);
  // The offset array holds the one data offset plus a zero second entry, 8 or 4 bytes each, so the
  // element starts right after it.
  std::int64_t element_at = array_at + (version >= 0x220 ? 16 : 8);
  if (version >= 0x220) {
    put<std::int64_t>(b, element_at);
    put<std::int64_t>(b, 0);
  } else {
    put<std::int32_t>(b, static_cast<std::int32_t>(element_at));
    put<std::int32_t>(b, 0);
  }
  // Each axis gets an offset, a delta and a trailing int; the element then carries its type, its
  // two sizes and the raw values.
  put<double>(b, 0.0);
  put<double>(b, dx);
  put<std::int32_t>(b, 0);
  put<double>(b, 0.0);
  put<double>(b, dy);
  put<std::int32_t>(b, 0);
  put<std::int16_t>(b, type);
  put<std::int32_t>(b, sx);
  put<std::int32_t>(b, sy);
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

void spill(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// First values of the top and bottom rows and the pixel size, as the acquisition program shows them.
TEST(SerReader, RealFilesReadTheRightWayUpWithTheirCalibration) {
  if (!std::filesystem::is_directory(realdata(""))) GTEST_SKIP() << "shared real-data folder absent";
  struct real {
    const char* file;
    int side;
    double pixel;      // angstrom, or 1/angstrom when reciprocal
    bool reciprocal;
    float top[4], bottom[4];
  };
  const real files[] = {
      {"128x128-TEM_search_1.ser", 128, 52.612142, false, {12796, 12232, 13452, 12903}, {12030, 12599, 12659, 12783}},
      {"64x64_diffraction_acquire_1.ser", 64, 0.0101572, true,
       {-446.08325f, -464.53076f, -504.50531f, -356.53229f}, {-402.69934f, -344.98767f, -303.91409f, -313.05701f}},
      {"64x64x5_TEM_preview_1.ser", 64, 62.818336, false, {2624.0969f, 2379.6768f, 2419.3054f, 2435.5974f},
       {2450.6086f, 2465.6675f, 2569.6331f, 2528.6655f}}};
  for (const real& r : files) {
    SCOPED_TRACE(r.file);
    fei_cl f;
    f.verbose = false;
    // read_header returns 1 on success and 0 on refusal, as the refusal test below expects.
    ASSERT_EQ(f.read_header(realdata(r.file).c_str()), 1);
    ASSERT_EQ(f.nx, r.side);
    ASSERT_EQ(f.ny, r.side);
    for (int j = 0; j < 4; j++) {
      // Row index first: re[0] is the image's top row and re[side - 1] its bottom row.
      EXPECT_NEAR(f.re[0][j], r.top[j], 1e-3) << j;
      EXPECT_NEAR(f.re[r.side - 1][j], r.bottom[j], 1e-3) << j;
    }
    // The extent divided by the pixel count gives the pixel size, checked to one part in a
    // million.
    EXPECT_NEAR(f.size_x / f.nx, r.pixel, r.pixel * 1e-6);
    EXPECT_NEAR(f.size_y / f.ny, r.pixel, r.pixel * 1e-6);
    EXPECT_STREQ(f.unit_x, r.reciprocal ? "1/A" : "A");
    char name[120];
    // Only the file name is expected, not the folder it was read from.
    f.get_name(name);
    EXPECT_STREQ(name, r.file);
  }
}

TEST(SerReader, ElementTypesAndOrder) {
  // Runs everything with 4-byte and with 8-byte offsets.
  for (int version : {0x210, 0x220}) {
    SCOPED_TRACE(version);
    // 3 rows x 4 columns of floats, the column index fastest.
    std::vector<unsigned char> v;
    for (int e = 0; e < 12; e++) put<float>(v, static_cast<float>(e) + 0.5f);
    fei_cl f;
    f.verbose = false;
    std::string error;
    // Both calls build identical temporaries that live until the statement ends, so the pointer
    // and the size describe the same bytes.
    ASSERT_EQ(f.read_buffer(make_ser(version, 7, 3, 4, 1e-10, 2e-10, v).data(),
                            make_ser(version, 7, 3, 4, 1e-10, 2e-10, v).size(), error), 1) << error;
    // Array size x counts the columns; the file's last row is the image's top row.
    ASSERT_EQ(f.nx, 4);
    ASSERT_EQ(f.ny, 3);
    // With 3 elements per file row, element e lies at file row e / 3 and column e % 3, and file
    // row r lands at first index 3 - r; so re[0][0] is element 9 and re[1][2] is element 8.
    EXPECT_FLOAT_EQ(f.re[0][0], 9.5f);
    EXPECT_FLOAT_EQ(f.re[1][2], 8.5f);
    EXPECT_FLOAT_EQ(f.re[3][1], 1.5f);
    // A delta of 2e-10 reads as 2.0 in the unit A; 4 rows give 8.0.
    EXPECT_NEAR(f.size_x, 4 * 2.0, 1e-9);  // rows take the y delta
    EXPECT_NEAR(f.size_y, 3 * 1.0, 1e-9);

    std::vector<unsigned char> u16;
    // 65535 must come back positive, so type 2 is read as unsigned.
    put<std::uint16_t>(u16, 65535);
    put<std::uint16_t>(u16, 7);
    std::vector<unsigned char> s16 = make_ser(version, 2, 1, 2, 1e-10, 1e-10, u16);
    ASSERT_EQ(f.read_buffer(s16.data(), s16.size(), error), 1) << error;
    EXPECT_FLOAT_EQ(f.re[1][0], 65535.0f);  // one column, two rows, bottom row first in the file
    EXPECT_FLOAT_EQ(f.re[0][0], 7.0f);

    std::vector<unsigned char> u32;
    // 4e9 exceeds the signed 32-bit range, so it tests that type 3 is read as unsigned.
    put<std::uint32_t>(u32, 4000000000u);
    std::vector<unsigned char> s32 = make_ser(version, 3, 1, 1, 1e-10, 1e-10, u32);
    ASSERT_EQ(f.read_buffer(s32.data(), s32.size(), error), 1) << error;
    EXPECT_FLOAT_EQ(f.re[0][0], 4e9f);

    // Signed 32-bit data, as real series files hold.
    std::vector<unsigned char> i32;
    put<std::int32_t>(i32, -123456);
    std::vector<unsigned char> s6 = make_ser(version, 6, 1, 1, 1e-10, 1e-10, i32);
    ASSERT_EQ(f.read_buffer(s6.data(), s6.size(), error), 1) << error;
    EXPECT_FLOAT_EQ(f.re[0][0], -123456.0f);
  }
}

TEST(SerReader, RefusedElementsLeaveImageUnchanged) {
  // 4096 elements of 2 bytes, for the widest accepted side at the end.
  std::vector<unsigned char> row(4096 * 2, 1);
  struct refusal {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<unsigned char> floats(4 * 4, 0);
  std::vector<refusal> cases = {
      {"side 4097", make_ser(0x210, 2, 4097, 10, 1e-10, 1e-10, std::vector<unsigned char>(4097 * 10 * 2, 0))},
      {"complex type", make_ser(0x210, 9, 2, 2, 1e-10, 1e-10, floats)},
      {"data cut short", make_ser(0x210, 7, 2, 2, 1e-10, 1e-10, std::vector<unsigned char>(12, 0))},
      {"huge claimed size", make_ser(0x220, 7, 4096, 4096, 1e-10, 1e-10, floats)},
      {"negative size", make_ser(0x220, 7, -5, 4, 1e-10, 1e-10, floats)},
  };
  std::vector<unsigned char> good = make_ser(0x220, 7, 2, 2, 1e-10, 1e-10, floats);
  // Every prefix of a good file in steps of 7 bytes, starting with the empty file.
  for (std::size_t n = 0; n < good.size(); n += 7)
    cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + n)});
  std::vector<unsigned char> far = good;
  // Byte 22 is the low byte of the 8-byte offset field; 0xFF turns 126 into 255, past the 208-byte
  // file.
  far[22] = 0xFF;  // offset array beyond the file
  cases.push_back({"offset beyond file", far});

  for (const refusal& r : cases) {
    SCOPED_TRACE(r.what);
    // Every case overwrites the same file.
    spill("bad.ser", r.bytes);
    fei_cl f;
    f.verbose = false;
    // Queues the OK answer for the refusal message so the headless run does not wait, and expects
    // its text.
    marvitel::testing::respond_message(ui::mrOk, "cannot read bad.ser");
    EXPECT_EQ(f.read_header("bad.ser"), 0);
    EXPECT_EQ(f.nx, 2);  // the default image 1 1 / 0 1
    EXPECT_FLOAT_EQ(f.re[1][0], 0.0f);
  }

  // The largest accepted side.
  fei_cl f;
  f.verbose = false;
  std::string error;
  // The widest side, 4096 elements in one row, comes back as ny, the same mapping as the 3 x 4
  // float case.
  std::vector<unsigned char> wide = make_ser(0x210, 2, 4096, 1, 1e-10, 1e-10, row);
  EXPECT_EQ(f.read_buffer(wide.data(), wide.size(), error), 1) << error;
  EXPECT_EQ(f.ny, 4096);
}

}  // namespace
