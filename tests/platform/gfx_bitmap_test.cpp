// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap sizes, copies and files: BMP and JPEG round trips and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gfx/bitmap.h"

namespace {

using gfx::Bitmap;

// A picture with distinct colours per pixel and an odd width (BMP rows are padded).
Bitmap pattern(int w, int h) {
  // Red follows x and green follows y, so every pixel differs. The channels stay within 0..255 for
  // widths up to 13 and heights up to 9, which covers the 5×4 and 7×5 pictures used here.
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixels(x, y) = gfx::RGB(x * 20, y * 30, (x + y) * 10);
  return b;
}

// Rewrites the file with only its first `keep` fraction of bytes, rounded down: 0.6 of a 1000-byte
// file keeps 600.
void truncate_file(const std::string& path, double keep) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * keep));
}

// TColor packs red in the low byte, green in the next byte and blue in the third, so RGB(1, 2, 3)
// is 197121.
TEST(GfxBitmap, ColoursArePacked) {
  EXPECT_EQ(clRed, 255);
  EXPECT_EQ(clBlue, 0xFF0000);
  EXPECT_EQ(clYellow, 0x00FFFF);
  EXPECT_EQ(clAqua, 0xFFFF00);
  EXPECT_EQ(gfx::RGB(1, 2, 3), 1 + 256 * 2 + 65536 * 3);
  EXPECT_EQ(gfx::GetGValue(gfx::RGB(1, 2, 3)), 2);
}

TEST(GfxBitmap, ResizeKeepsOverlapAndCopiesAreDeep) {
  Bitmap b = pattern(5, 4);
  const TColor kept = b.GetPixel(2, 3);
  // Growing from 5×4 to 8×6 keeps the old pixels at their coordinates and fills the new area with
  // black.
  b.SetSize(8, 6);
  EXPECT_EQ(b.GetPixel(2, 3), kept);
  EXPECT_EQ(b.GetPixel(7, 5), clBlack);
  Bitmap c;
  c.Assign(b);
  c.Pixels(2, 3) = clWhite;
  EXPECT_EQ(b.GetPixel(2, 3), kept);
  EXPECT_EQ(c.Width(), 8);
  c.Canvas().Pen.Color = clRed;  // the copy draws on its own pixels
  c.Canvas().MoveTo(0, 0);
  c.Canvas().LineTo(3, 0);
  EXPECT_EQ(c.GetPixel(0, 0), clRed);
  EXPECT_NE(b.GetPixel(0, 0), clRed);
  Bitmap moved = std::move(c);
  EXPECT_EQ(moved.GetPixel(0, 0), clRed);
  moved.Canvas().Pixels(1, 1) = clBlue;  // the moved-to bitmap's canvas draws on its pixels
  EXPECT_EQ(moved.GetPixel(1, 1), clBlue);
  b.SetSize(0, 10);
  EXPECT_TRUE(b.Empty());
  // A 2^20 × 2^20 request is refused with false, and the bitmap stays empty.
  EXPECT_FALSE(b.SetSize(1 << 20, 1 << 20));
  EXPECT_TRUE(b.Empty());
}

TEST(GfxBitmap, BmpRoundTrips) {
  const Bitmap picture = pattern(7, 5);
  ASSERT_TRUE(picture.SaveToFile("p24.bmp"));
  // The total is 54 header bytes plus 5 rows of 24, which makes 174 bytes.
  EXPECT_EQ(std::filesystem::file_size("p24.bmp"), 54u + 5 * 24);  // rows of 21 bytes padded to 24
  Bitmap back;
  ASSERT_TRUE(back.LoadFromFile("p24.bmp")) << back.last_error();
  ASSERT_EQ(back.Width(), 7);
  ASSERT_EQ(back.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.GetPixel(x, y), picture.GetPixel(x, y));

  // 8 bits: the picture's own 35 colours go into the palette, so nothing is lost.
  Bitmap eight = picture;
  eight.PixelFormat = gfx::pf8bit;
  ASSERT_TRUE(eight.SaveToFile("p8.bmp"));
  ASSERT_TRUE(back.LoadFromFile("p8.bmp"));
  EXPECT_EQ(back.PixelFormat, gfx::pf8bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.GetPixel(x, y), picture.GetPixel(x, y));

  // A grey palette given by the caller: every level keeps its index.
  Bitmap grey(256, 1);
  for (int k = 0; k < 256; ++k) grey.Pixels(k, 0) = gfx::grey(k);
  grey.PixelFormat = gfx::pf8bit;
  for (int k = 0; k < 256; ++k) grey.Palette.push_back(gfx::grey(k));
  ASSERT_TRUE(grey.SaveToFile("grey.bmp"));
  std::ifstream in("grey.bmp", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds 54 header bytes, a palette of 256 four-byte entries and one index byte per
  // pixel; a 256-pixel row needs no padding.
  ASSERT_EQ(bytes.size(), 54u + 1024 + 256);
  // Byte 28 is the info header's bits-per-pixel field.
  EXPECT_EQ(bytes[28], 8);
  // Pixel 200's stored byte is its palette index, which with the caller's palette equals its grey
  // level.
  EXPECT_EQ(bytes[54 + 1024 + 200], 200);
}

TEST(GfxBitmap, JpegRoundTripIsClose) {
  Bitmap picture(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) picture.Pixels(x, y) = gfx::RGB(x * 8, y * 10, 128);
  // The picture is saved at quality 95. Because JPEG is lossy, the round trip is judged by the
  // largest per-channel difference over all pixels.
  ASSERT_TRUE(picture.SaveToJpegFile("p.jpg", 95));
  Bitmap back;
  ASSERT_TRUE(back.LoadFromFile("p.jpg")) << back.last_error();
  ASSERT_EQ(back.Width(), 32);
  ASSERT_EQ(back.Height(), 24);
  int worst = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      const TColor a = picture.GetPixel(x, y), b = back.GetPixel(x, y);
      worst = std::max({worst, std::abs(gfx::GetRValue(a) - gfx::GetRValue(b)),
                        std::abs(gfx::GetGValue(a) - gfx::GetGValue(b)),
                        std::abs(gfx::GetBValue(a) - gfx::GetBValue(b))});
    }
  EXPECT_LT(worst, 16);
}

TEST(GfxBitmap, DamagedFilesFailAndLeaveBitmapAlone) {
  Bitmap big(64, 48);
  big.Fill(clGreen);
  ASSERT_TRUE(big.SaveToFile("t.bmp"));
  ASSERT_TRUE(big.SaveToJpegFile("t.jpg"));
  // Each file keeps 60% of its bytes, which cuts the pixel data short.
  truncate_file("t.bmp", 0.6);
  truncate_file("t.jpg", 0.6);
  std::ofstream("junk.bmp") << "BM this is not a bitmap";
  std::ofstream("empty.jpg");

  // Each failure (truncated BMP and JPEG, a BMP signature followed by junk, an empty file, a
  // missing file) must report an error and leave the 3×2 red bitmap untouched.
  for (const char* name : {"t.bmp", "t.jpg", "junk.bmp", "empty.jpg", "missing.bmp"}) {
    Bitmap b(3, 2);
    b.Fill(clRed);
    EXPECT_FALSE(b.LoadFromFile(name)) << name;
    EXPECT_FALSE(b.last_error().empty()) << name;
    EXPECT_EQ(b.Width(), 3) << name;
    EXPECT_EQ(b.GetPixel(2, 1), clRed) << name;
  }
  Bitmap b;
  // The JPEG-only loader also fails on a file that is not JPEG.
  EXPECT_FALSE(b.LoadFromJpegFile("t.bmp"));
}

// A JPEG header may declare any size: one beyond the cap is refused before anything is reserved, and a
// declared size whose data are missing fails once the data end, having kept only the rows decoded.
TEST(GfxBitmap, JpegDeclaringHugeSizesIsRefused) {
  Bitmap small(16, 16);
  small.Fill(clGreen);
  ASSERT_TRUE(small.SaveToJpegFile("small.jpg"));
  std::ifstream in("small.jpg", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t sof = 0;
  // Finds the first baseline start-of-frame marker FF C0. Requiring k + 9 < size keeps the width
  // bytes at sof + 7 and sof + 8 inside the buffer.
  for (std::size_t k = 0; k + 9 < bytes.size(); ++k)
    if (bytes[k] == 0xFF && bytes[k + 1] == 0xC0) {
      sof = k;
      break;
    }
  // sof stays 0 when no marker is found.
  ASSERT_GT(sof, 0u);
  struct Case {
    int side;
    const char* message;
  };
  // 65000 per side is over the cap, so it is refused by its declared size alone. 16000 per side
  // passes the cap, so decoding starts and then fails when the 16×16 picture's data run out.
  for (const Case& c : {Case{65000, "declares 65000 x 65000 pixels"}, Case{16000, "truncated or damaged"}}) {
    std::vector<unsigned char> lying = bytes;
    for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width, big-endian
      lying[at] = static_cast<unsigned char>(c.side >> 8);
      lying[at + 1] = static_cast<unsigned char>(c.side & 255);
    }
    std::ofstream("lying.jpg", std::ios::binary).write(reinterpret_cast<const char*>(lying.data()),
                                                       static_cast<std::streamsize>(lying.size()));
    Bitmap b(3, 2);
    EXPECT_FALSE(b.LoadFromJpegFile("lying.jpg")) << c.side;
    EXPECT_NE(b.last_error().find(c.message), std::string::npos) << b.last_error();
    // In both cases the bitmap keeps its 3×2 size.
    EXPECT_EQ(b.Width(), 3);
  }
}

// Bit-field pixels whose channel mask covers all 32 bits.
TEST(GfxBitmap, BmpChannelMaskOfThirtyTwoBits) {
  std::vector<unsigned char> b = {'B', 'M'};
  auto put32 = [&b](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
  };
  auto put16 = [&b](int v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  };
  // File size: the 14-byte file header, the 40-byte info header, 12 bytes for the three channel
  // masks and 8 bytes for two 32-bit pixels.
  put32(14 + 40 + 12 + 8);
  put32(0);
  // Pixel data start right after the masks.
  put32(14 + 40 + 12);
  put32(40);
  put32(2);  // width
  put32(1);  // height
  put16(1);
  put16(32);
  // The masks that follow the info header give each channel's bits.
  put32(3);  // bit fields
  // Image size of 8 bytes, then resolutions and colour counts of zero.
  put32(8);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  put32(0xFFFFFFFFu);  // red takes every bit
  put32(0);
  put32(0);
  // All ones under the full red mask scale to 255, while the top bit alone is half the range and
  // scales to 128.
  put32(0xFFFFFFFFu);
  put32(0x80000000u);
  std::ofstream("mask.bmp", std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
  Bitmap picture;
  ASSERT_TRUE(picture.LoadFromBmpFile("mask.bmp")) << picture.last_error();
  EXPECT_EQ(picture.GetPixel(0, 0), gfx::RGB(255, 0, 0));
  EXPECT_EQ(picture.GetPixel(1, 0), gfx::RGB(128, 0, 0));
}

}  // namespace
