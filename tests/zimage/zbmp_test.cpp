// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "lib/ZImage/zimage.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Assembles a little-endian 32-bit field starting at byte `at`. The top byte is widened to
// uint32_t before shifting, because an int holding 255 << 24 would overflow.
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A 364-pixel row of 8 bits is already a multiple of 4 bytes, so there is no padding. The pixels
// start after the 54-byte header and the 256 × 4 = 1024-byte palette, at byte 1078.
TEST(ZBmpImage, EightBitViewSavesHeaderGreyPaletteAndRowsBottomUp) {
  ZBmpImage img;
  ASSERT_EQ(img.allocate(364, 364, 8, 0), 1);
  img.set_byte(0, 5, 200);    // top row
  img.set_byte(363, 7, 17);   // bottom row
  ASSERT_EQ(img.save("streamo.bmp"), 1);
  auto b = file_bytes("streamo.bmp");
  ASSERT_EQ(b.size(), 54u + 1024u + 364u * 364u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // Header fields at these offsets: 2 is the file size, 10 the offset of the pixels, 14 the info
  // header size, 18 and 22 the width and height, 28 the bits per pixel.
  EXPECT_EQ(le32(b, 2), 364u * 364u + 1078u);
  EXPECT_EQ(le32(b, 10), 1078u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 364u);
  EXPECT_EQ(le32(b, 22), 364u);
  EXPECT_EQ(b[28], 8);
  // Each palette entry j holds grey level j in its first and third bytes and zero in the fourth.
  for (int j : {0, 1, 128, 255}) {
    EXPECT_EQ(b[54 + 4 * j], j);
    EXPECT_EQ(b[54 + 4 * j + 2], j);
    EXPECT_EQ(b[54 + 4 * j + 3], 0);
  }
  // Picture row 363 is stored first, at byte 1078; picture row 0 starts 363 strides later.
  EXPECT_EQ(b[1078 + 7], 17);                 // first file row is the bottom picture row
  EXPECT_EQ(b[1078 + 363 * 364 + 5], 200);

  ZBmpImage back;
  ASSERT_EQ(back.load("streamo.bmp"), 1);
  ASSERT_EQ(back.get_height(), 364);
  ASSERT_EQ(back.get_width(), 364);
  EXPECT_EQ(back.row(0)[5], 200);
  EXPECT_EQ(back.row(363)[7], 17);
  EXPECT_EQ(back.get_palette()[77][1], 77);
}

TEST(ZBmpImage, TwentyFourBitKeepsRedGreenBlueInMemoryOrder) {
  ZBmpImage img;
  // The picture is 2 rows of 4 pixels, so row 1 is the bottom row and the first one in the file.
  // Its bytes 3 to 5 are the second pixel.
  ASSERT_EQ(img.allocate(2, 4, 24, 0), 1);
  const unsigned char rgb[3] = {10, 20, 30};
  for (int c = 0; c < 3; c++) img.set_byte(1, 3 + c, rgb[c]);
  ASSERT_EQ(img.save("c.bmp"), 1);
  auto b = file_bytes("c.bmp");
  EXPECT_EQ(le32(b, 10), 54u);
  // The file reverses each pixel's three bytes, so memory byte 3 (10) lands at file byte 59 and
  // memory byte 5 (30) at file byte 57.
  EXPECT_EQ(b[54 + 3], 30);  // blue first in the file; bottom row written first
  EXPECT_EQ(b[54 + 5], 10);
  ZBmpImage back;
  ASSERT_EQ(back.load("c.bmp"), 1);
  for (int c = 0; c < 3; c++) EXPECT_EQ(back.row(1)[3 + c], rgb[c]);
}

// BMP rows are padded to 4 bytes: 13 pixels of 8 bits take 16 bytes, 5 of 24 bits 16 bytes.
TEST(ZBmpImage, RowsArePaddedToFourBytes) {
  struct Case {
    int width, bits;
    size_t head, stride;
  } cases[] = {{13, 8, 1078, 16}, {5, 24, 54, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ZBmpImage img;
    ASSERT_EQ(img.allocate(3, c.width, c.bits, 0), 1);
    // The index of the last data byte in a row: 13 × 8 / 8 − 1 = 12, and 5 × 24 / 8 − 1 = 14.
    const int last = c.width * c.bits / 8 - 1;
    img.set_byte(0, last, 201);  // top row, last byte
    img.set_byte(2, 0, 7);       // bottom row, first byte
    ASSERT_EQ(img.save("pad.bmp"), 1);
    const auto b = file_bytes("pad.bmp");
    ASSERT_EQ(b.size(), c.head + 3 * c.stride);
    EXPECT_EQ(le32(b, 2), b.size());            // file size
    EXPECT_EQ(le32(b, 10), c.head);             // rows start after header and palette
    EXPECT_EQ(le32(b, 34), 3 * c.stride);       // image bytes
    // Bottom row first; the top row is the third stride. 24-bit rows hold blue-green-red.
    EXPECT_EQ(b[c.head + (c.bits == 24 ? 2 : 0)], 7);
    // For 24 bits, memory byte 14 is the third byte of pixel 4 (bytes 12 to 14), so after reversal
    // it sits at file byte 12, which is last − 2.
    EXPECT_EQ(b[c.head + 2 * c.stride + static_cast<size_t>(c.bits == 24 ? last - 2 : last)], 201);
    ZBmpImage back;
    ASSERT_EQ(back.load("pad.bmp"), 1);
    ASSERT_EQ(back.get_width(), c.width);
    EXPECT_EQ(back.row(0)[last], 201);
    EXPECT_EQ(back.row(2)[0], 7);
  }
}

TEST(ZBmpImage, SavingOverAnExistingFileLeavesExactlyTheNewFile) {
  // Pictures of each depth and size saved over files longer and shorter than themselves.
  struct picture {
    int height, width, bits;
  };
  // The largest case, 1500 × 12 × 8, makes a file of 54 + 1024 + 18000 bytes, far shorter than the
  // 200000-byte file it overwrites. Saving must truncate the old file rather than leave its tail
  // behind.
  const picture cases[] = {{64, 64, 8}, {4, 8, 8}, {3, 5, 24}, {40, 36, 24}, {6, 4, 16}, {1500, 12, 8}};
  // The reference file is always written fresh, so it cannot itself be an overwrite.
  std::filesystem::remove("fresh.bmp");
  {
    std::ofstream out("over.bmp", std::ios::binary);
    out << std::string(200000, 'x');  // longer than any of them
  }
  for (const picture& p : cases) {
    ZBmpImage img;
    ASSERT_EQ(img.allocate(p.height, p.width, p.bits, 0), 1);
    for (int r = 0; r < p.height; r++)
      for (int c = 0; c < p.width * p.bits / 8; c++)
        img.set_byte(r, c, static_cast<unsigned char>(7 * r + c + p.bits));
    ASSERT_EQ(img.save("over.bmp"), 1);
    ASSERT_EQ(img.save("fresh.bmp"), 1);
    const auto expected = file_bytes("fresh.bmp");
    std::filesystem::remove("fresh.bmp");
    EXPECT_EQ(file_bytes("over.bmp"), expected) << p.height << " x " << p.width << " x " << p.bits;
    const size_t palette = p.bits <= 8 ? 4u << p.bits : 0u;
    // Worked example: 5 pixels of 24 bits gives (120 + 31) / 32 × 4 = 16 bytes per row.
    const size_t stride = (static_cast<size_t>(p.width) * p.bits + 31) / 32 * 4;  // rows padded to 4 bytes
    EXPECT_EQ(expected.size(), 54 + palette + static_cast<size_t>(p.height) * stride);
  }
}

TEST(ZBmpImage, NamesAndFailures) {
  ZBmpImage img;
  EXPECT_STREQ(img.get_name(), "default.bmp");
  // The name is split at its last dot.
  EXPECT_EQ(img.set_name("a.b.c"), 1);
  EXPECT_STREQ(img.get_base_name(), "a.b");
  EXPECT_STREQ(img.get_extension(), "c");
  EXPECT_EQ(img.set_name("plain"), 1);
  EXPECT_STREQ(img.get_base_name(), "plain");
  // A name without a dot gets an extension of three spaces.
  EXPECT_STREQ(img.get_extension(), "   ");
  // An overlong name is refused with 0, and the previous name is kept.
  EXPECT_EQ(img.set_name(std::string(100, 'x').c_str()), 0);
  EXPECT_STREQ(img.get_name(), "plain");

  testing::internal::CaptureStdout();
  // A picture with nothing allocated cannot be saved.
  EXPECT_EQ(img.save("x.bmp"), 0);
  EXPECT_EQ(img.load("missing.bmp"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning: No item in memory!"), std::string::npos);
  EXPECT_NE(out.find("Warning: Impossibile aprire il file missing.bmp"), std::string::npos);

  // A picture that cannot be written out is not reported as saved.
  if (std::filesystem::exists("/dev/full")) {
    ASSERT_EQ(img.allocate(8, 8, 8, 0), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(img.save("/dev/full"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Warning: Unable to save file /dev/full"),
              std::string::npos);
  }
}

TEST(ZBmpImage, TruncatedOrHostileFileIsRefusedWithoutLargeAllocation) {
  ZBmpImage img;
  ASSERT_EQ(img.allocate(16, 16, 8, 3), 1);
  ASSERT_EQ(img.save("t.bmp"), 1);
  auto b = file_bytes("t.bmp");
  {
    std::ofstream out("short.bmp", std::ios::binary);
    // The header and palette are kept, plus only 100 of the 256 pixel bytes.
    out.write(reinterpret_cast<const char*>(b.data()), 1078 + 100);
  }
  // Claim a huge picture in a small file.
  b[18] = b[19] = b[20] = 0xFF;
  b[21] = 0x0F;
  {
    std::ofstream out("huge.bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  {
    std::ofstream out("tiny.bmp", std::ios::binary);
    // Four bytes is shorter than the 54-byte header.
    out.write("BM12", 4);
  }
  testing::internal::CaptureStdout();
  ZBmpImage back;
  EXPECT_EQ(back.load("short.bmp"), 0);
  EXPECT_EQ(back.load("huge.bmp"), 0);
  EXPECT_EQ(back.load("tiny.bmp"), 0);
  testing::internal::GetCapturedStdout();
  // None of the refused loads leaves pixel rows behind.
  EXPECT_EQ(back.row(0), nullptr);
}

}  // namespace
