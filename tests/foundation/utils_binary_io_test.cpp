// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the binary readers, the file-size count and the checks of sizes read from files.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "foundation/binary_io.h"

namespace {
std::FILE* file_with(const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty vector's data() may be null
  std::rewind(f);
  return f;
}
}  // namespace

TEST(BinaryIo, ReadsBigEndianValuesAndFailsOnShortFiles) {
  std::FILE* f = file_with({0x3F, 0x80, 0, 0,  0, 0, 1, 0,  0, 0, 0, 9, 0, 0, 0, 7,  0xAB});
  float v = 0;
  std::int32_t i = 0;
  EXPECT_EQ(fread_float_be(&v, f), 1);
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_EQ(fread_int32_be(&i, f), 1);
  EXPECT_EQ(i, 256);
  EXPECT_EQ(fread_int64_be_low(&i, f), 1);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(fread_int32_be(&i, f), 0);  // one byte left
  EXPECT_EQ(i, 0);
  std::fclose(f);
}

TEST(BinaryIo, SwapFlagChoosesTheOrder) {
  // Plain reads keep native (little-endian) order; swap 1 reads one big-endian value.
  std::FILE* f = file_with({0, 0, 0x80, 0x3F,  0x3F, 0x80, 0, 0,
                            5, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 6});
  float fl[1] = {0};
  std::int32_t in[1] = {0};
  EXPECT_EQ(fread_float(fl, 4, 1, f, 0), 1u);
  EXPECT_FLOAT_EQ(fl[0], 1.0f);
  EXPECT_EQ(fread_float(fl, 4, 1, f, 1), 1u);
  EXPECT_FLOAT_EQ(fl[0], 1.0f);
  EXPECT_EQ(fread_int(in, 4, 1, f, 0), 1u);
  EXPECT_EQ(in[0], 5);
  EXPECT_EQ(fread_int(in, 4, 1, f, 1), 1u);
  EXPECT_EQ(in[0], 6);
  std::fclose(f);
}

TEST(BinaryIo, SizedIntegerReadsKeepTheLowWord) {
  std::FILE* f = file_with({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // LE 64-bit, high word dropped
                            0, 0, 0, 1, 0, 0, 0, 4,              // BE 64-bit
                            9, 0, 0, 0,                          // LE 32-bit
                            0, 0, 0, 2});                        // BE 32-bit
  std::int32_t v[1] = {0};
  EXPECT_EQ(fread_int_sized(v, 4, 1, f, 0, 8), 1u);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(fread_int_sized(v, 4, 1, f, 1, 8), 1u);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(fread_int_sized(v, 4, 1, f, 0, 4), 1u);
  EXPECT_EQ(v[0], 9);
  EXPECT_EQ(fread_int_sized(v, 4, 1, f, 1, 4), 1u);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(fread_int_sized(v, 4, 1, f, 0, 8), 0u);  // end of file
  std::fclose(f);
}

TEST(BinaryIo, FileByteCountAlsoOnAWriteOnlyStream) {
  std::FILE* empty = std::tmpfile();
  EXPECT_EQ(file_byte_count(empty), 0);
  std::fclose(empty);

  // A writer sizing its own output before it is closed, with data still buffered.
  std::FILE* out = std::fopen("written.bin", "wb");
  ASSERT_NE(out, nullptr);
  std::vector<unsigned char> data(1000, 7);
  std::fwrite(data.data(), 1, data.size(), out);
  EXPECT_EQ(file_byte_count(out), 1000);
  std::fclose(out);
}

TEST(BinaryIo, SizesReadFromAFileAreCheckedAgainstWhatIsLeft) {
  std::FILE* f = file_with(std::vector<unsigned char>(100, 0));
  EXPECT_EQ(bytes_remaining(f), 100);
  EXPECT_TRUE(fits_in_file(f, 25, 4));
  EXPECT_FALSE(fits_in_file(f, 26, 4));
  std::fseek(f, 60, SEEK_SET);
  EXPECT_EQ(bytes_remaining(f), 40);
  EXPECT_EQ(std::ftell(f), 60);  // the position is kept
  EXPECT_FALSE(fits_in_file(f, 11, 4));
  // A count that would overflow when multiplied is still refused.
  EXPECT_FALSE(fits_in_file(f, UINT64_MAX / 2, 4));
  std::fclose(f);
}
