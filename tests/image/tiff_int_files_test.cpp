// SPDX-License-Identifier: GPL-3.0-or-later
// 8- and 16-bit TIFF images: export scaling and shape, re-import, files made by ImageMagick, bad files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "tests/image/tiff_builder.h"

TEST(TiffIntFiles, SixteenBitValuesRoundTrip) {
  immagini image(4, 256, 1);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 256; j++) image.re[i][j] = static_cast<float>(i * 16384 + j * 64 + (i == 3 && j == 255 ? 63 : 0));
  image.write_tiff_int("r.tif", 16, 0);
  immagini back;
  ASSERT_EQ(back.read_tiff_int("r.tif"), 0);
  ASSERT_EQ(back.nx, 4);
  ASSERT_EQ(back.ny, 256);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 256; j++) ASSERT_EQ(back.re[i][j], image.re[i][j]) << i << " " << j;
  EXPECT_EQ(back.re[3][255], 65535.0f);
  EXPECT_DOUBLE_EQ(back.size_x, 4.0);
  EXPECT_STREQ(back.name, "r.tif");

  // Non-square pixels (0.25 A along the rows, 2 A along the columns) come back; a resolution of
  // another program (72 dpi, equal both ways) gives pixel units.
  image.set_size(1.0, 512.0);
  image.write_tiff_int("cal.tif", 16, 0);
  ASSERT_EQ(back.read_tiff_int("cal.tif"), 0);
  EXPECT_NEAR(back.size_x, 1.0, 1e-6);
  EXPECT_NEAR(back.size_y, 512.0, 512e-8);
  tiff_builder dpi(false);
  const std::uint32_t data = dpi.add_u16s({1, 2, 3, 4});
  const std::uint32_t res = dpi.add_u32s({72, 1});
  dpi.add_directory({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 16}, {262, 3, 1, 1}, {273, 4, 1, data},
                     {279, 4, 1, 8}, {282, 5, 1, res}, {283, 5, 1, res}, {296, 3, 1, 2}});
  dpi.save("dpi.tif");
  ASSERT_EQ(back.read_tiff_int("dpi.tif"), 0);
  EXPECT_DOUBLE_EQ(back.size_x, 2.0);
  EXPECT_DOUBLE_EQ(back.size_y, 2.0);
}

// "rescale max" writes levels from 0: an image of -9.25 .. 21 is written with its negative value at
// 0 and a message saying so (it was clipped unseen); "rescale max and min" writes it whole, -9.25 at
// 0 and 21 at 65535 (the top of the window, 2^16 clipped to 65535).
TEST(TiffIntFiles, RescaleMaxSaysWhatItClips) {
  immagini image(2, 3, 1);
  const float v[6] = {-9.25f, 0.0f, 3.5f, 10.0f, 15.0f, 21.0f};
  for (int k = 0; k < 6; k++) image.re[k / 3][k % 3] = v[k];
  image.window_low = -9.25f;
  image.window_high = 21.0f;
  marvitel::testing::respond_message(ui::mrOk, "neg.tif: 1 values below 0 were written as 0");
  image.write_tiff_int("neg.tif", 16, 1);
  immagini back;
  ASSERT_EQ(back.read_tiff_int("neg.tif"), 0);
  EXPECT_EQ(back.re[0][0], 0.0f);
  EXPECT_EQ(back.re[1][0], 31208.0f);  // 10 x 65536 / 21 = 31207.6 (closed form), rounded
  image.write_tiff_int("neg.tif", 16, 2);
  ASSERT_EQ(back.read_tiff_int("neg.tif"), 0);
  EXPECT_EQ(back.re[0][0], 0.0f);
  EXPECT_EQ(back.re[1][2], 65535.0f);
  // 10 - (-9.25) = 19.25 of 30.25 over 65536 levels: 41704.7 (closed form), rounded to 41705.
  EXPECT_EQ(back.re[1][0], 41705.0f);
}

// Every clipped value is counted, above the range as well as below, in each mode. Window 0..10 over
// -9.25 .. 21: one value lies below the window and two (15, 21) above it; 10 is the window's top.
// In mode 0, an 8-bit file of the ramp 0..850 clips the 595 values 256..850 (closed form).
TEST(TiffIntFiles, EveryClippedValueIsCounted) {
  immagini image(2, 3, 1);
  const float v[6] = {-9.25f, 0.0f, 3.5f, 10.0f, 15.0f, 21.0f};
  for (int k = 0; k < 6; k++) image.re[k / 3][k % 3] = v[k];
  image.window_low = 0.0f;
  image.window_high = 10.0f;
  marvitel::testing::respond_message(
      ui::mrOk, "m1.tif: 1 values below 0 were written as 0 (\"rescale max\" writes levels from 0: \"rescale max and min\" "
                "keeps them); 2 values above the window's maximum 10 were written as 65535");
  image.write_tiff_int("m1.tif", 16, 1);
  marvitel::testing::respond_message(ui::mrOk, "m2.tif: 1 values below the window's minimum 0 were written as 0; 2 "
                                               "values above the window's maximum 10 were written as 65535");
  image.write_tiff_int("m2.tif", 16, 2);
  immagini back;
  ASSERT_EQ(back.read_tiff_int("m2.tif"), 0);
  EXPECT_EQ(back.re[0][2], 22938.0f);  // 3.5 x 65536 / 10 = 22937.6
  immagini ramp(1, 851, 1);
  for (int j = 0; j < 851; j++) ramp.re[0][j] = static_cast<float>(j);
  marvitel::testing::respond_message(ui::mrOk, "m0.tif: 595 values above 255 were written as 255");
  ramp.write_tiff_int("m0.tif", 8, 0);
  ASSERT_EQ(back.read_tiff_int("m0.tif"), 0);
  EXPECT_EQ(back.re[0][300], 255.0f);
}

TEST(TiffIntFiles, ScalingModesAndShapes) {
  // Mode 1 with 8 bits: the upper window value becomes 256 and is clipped to 255; mode 2 takes off the low value.
  immagini image(100, 200, 1);
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 200; j++) image.re[i][j] = static_cast<float>(j);
  image.window_low = 40.0f;
  image.window_high = 168.0f;
  marvitel::testing::respond_message(ui::mrOk, "m1.tif: 3100 values above the window's maximum 168 were written as 255");
  image.write_tiff_int("m1.tif", 8, 1);
  const auto b = file_bytes("m1.tif");
  const std::uint32_t dir = le32(b, 4);
  EXPECT_EQ(le32(b, dir + 2 + 12 * 1 + 8), 200u);  // width = columns
  EXPECT_EQ(le32(b, dir + 2 + 12 * 2 + 8), 100u);  // length = rows
  immagini back;
  ASSERT_EQ(back.read_tiff_int("m1.tif"), 0);
  EXPECT_EQ(back.nx, 100);
  EXPECT_EQ(back.ny, 200);
  EXPECT_EQ(back.re[5][168], 255.0f);
  EXPECT_EQ(back.re[5][84], 128.0f);  // 84 x 256 / 168 = 128
  marvitel::testing::respond_message(ui::mrOk, "m2.tif: 4000 values below the window's minimum 40 were written as 0; "
                                               "3100 values above the window's maximum 168 were written as 255");
  image.write_tiff_int("m2.tif", 8, 2);
  ASSERT_EQ(back.read_tiff_int("m2.tif"), 0);
  EXPECT_EQ(back.re[0][40], 0.0f);
  EXPECT_EQ(back.re[0][20], 0.0f);    // negative clipped
  EXPECT_EQ(back.re[0][72], 64.0f);   // (72 - 40) x 2

  // Complex 64 x 64: real rows then imaginary rows, 64 wide and 128 long.
  immagini complex(64, 64, 2);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      complex.re[i][j] = static_cast<float>(i);
      complex.im[i][j] = static_cast<float>(100 + j);
    }
  complex.write_tiff_int("c.tif", 16, 0);
  ASSERT_EQ(back.read_tiff_int("c.tif"), 0);
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.nx, 128);
  EXPECT_EQ(back.ny, 64);
  EXPECT_EQ(back.re[10][3], 10.0f);
  EXPECT_EQ(back.re[64 + 10][3], 103.0f);
}

namespace {

// A known gradient as a binary PGM (8 or 16 bits), converted to TIFF by ImageMagick.
std::vector<int> make_gradient_tiff(const std::string& tif, int width, int length, int bits,
                                    const std::vector<std::string>& options) {
  std::vector<int> values;
  std::vector<unsigned char> pgm;
  const std::string head = "P5 " + std::to_string(width) + " " + std::to_string(length) + " " +
                           std::to_string(bits == 8 ? 255 : 65535) + "\n";
  pgm.assign(head.begin(), head.end());
  for (int i = 0; i < length; i++)
    for (int j = 0; j < width; j++) {
      const int v = bits == 8 ? (i * width + j) % 256 : (i * width + j) * 257 % 65536;
      values.push_back(v);
      if (bits == 16) pgm.push_back(static_cast<unsigned char>(v >> 8));
      pgm.push_back(static_cast<unsigned char>(v & 0xFF));
    }
  save_bytes("g.pgm", pgm);
  std::vector<std::string> args = {"g.pgm"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(tif);
  EXPECT_EQ(os::run_program("/usr/bin/convert", args), 0);
  return values;
}

}  // namespace

TEST(TiffIntFiles, ImageMagickFilesReadRight) {
  struct Case {
    const char* what;
    int bits;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"8 bit", 8, {"-compress", "none"}},
      {"16 bit", 16, {"-depth", "16", "-compress", "none"}},
      {"16 bit big-endian, strips of 3 rows", 16,
       {"-depth", "16", "-compress", "none", "-define", "tiff:endian=msb", "-define", "tiff:rows-per-strip=3"}},
      {"8 bit, strips of 2 rows", 8, {"-compress", "none", "-define", "tiff:rows-per-strip=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto values = make_gradient_tiff("im.tif", 19, 11, c.bits, c.options);
    immagini image;
    ASSERT_EQ(image.read_tiff_int("im.tif"), 0);
    ASSERT_EQ(image.nx, 11);
    ASSERT_EQ(image.ny, 19);
    for (int i = 0; i < 11; i++)
      for (int j = 0; j < 19; j++) ASSERT_EQ(image.re[i][j], static_cast<float>(values[i * 19 + j])) << i << " " << j;
  }
}

// Signed samples read signed; files this reader cannot decode are refused with the reason in the message.
TEST(TiffIntFiles, SignedSamplesAndUnreadableLayoutsFromOtherPrograms) {
  tiff_builder signed16(false);
  const std::uint32_t data = signed16.add_u16s({0xFFFF, 0x8000, 0x7FFF, 5});
  signed16.add_directory({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 16}, {262, 3, 1, 1},
                          {273, 4, 1, data}, {279, 4, 1, 8}, {339, 3, 1, 2}});
  signed16.save("signed.tif");
  immagini image;
  ASSERT_EQ(image.read_tiff_int("signed.tif"), 0);
  EXPECT_EQ(image.re[0][0], -1.0f);
  EXPECT_EQ(image.re[0][1], -32768.0f);
  EXPECT_EQ(image.re[1][0], 32767.0f);
  EXPECT_EQ(image.re[1][1], 5.0f);

  // Four 8-bit samples in separate planes (RGBA): refused for the sample count, not as "not a TIFF".
  tiff_builder planar(false);
  const std::uint32_t widths = planar.add_u16s({8, 8, 8, 8});
  const std::uint32_t planes = planar.add_bytes(std::vector<unsigned char>(16, 7));
  planar.add_directory({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 4, widths}, {262, 3, 1, 2}, {273, 4, 1, planes},
                        {277, 3, 1, 4}, {279, 4, 1, 16}, {284, 3, 1, 2}});
  planar.save("planar.tif");
  {
    immagini target(3, 3, 1);
    marvitel::testing::respond_message(ui::mrOk,
                                       "in reading damned file: 4 samples per pixel: only single-sample (grey) files");
    EXPECT_EQ(target.read_tiff_int("planar.tif"), 2);
    EXPECT_EQ(target.nx, 3);
  }

  struct Case {
    const char* what;
    int bits;
    std::vector<std::string> options;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"deflate", 16, {"-depth", "16", "-compress", "zip"}, "compression 8"},
      {"lzw", 8, {"-compress", "lzw"}, "compression 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_gradient_tiff("other.tif", 19, 11, c.bits, c.options);
    immagini target(3, 3, 1);
    marvitel::testing::respond_message(ui::mrOk, c.message);
    EXPECT_EQ(target.read_tiff_int("other.tif"), 2);
    EXPECT_EQ(target.nx, 3);
  }

  // Files written by tifffile: signed 16-bit, deflate, 32-bit float and 32-bit integer samples.
  const char* script =
      "import numpy as np, tifffile\n"
      "tifffile.imwrite('s16.tif', np.array([[-1, -32768, 7], [32767, 5, -300]], dtype=np.int16))\n"
      "tifffile.imwrite('zip.tif', np.arange(6, dtype=np.uint16).reshape(2, 3), compression='zlib')\n"
      "tifffile.imwrite('f32.tif', np.arange(6, dtype=np.float32).reshape(2, 3))\n"
      "tifffile.imwrite('i32.tif', np.arange(6, dtype=np.int32).reshape(2, 3))\n";
  if (os::run_program("/usr/bin/python3", {"-c", script}) != 0) GTEST_SKIP() << "python3 with tifffile not available";
  ASSERT_EQ(image.read_tiff_int("s16.tif"), 0);
  ASSERT_EQ(image.nx, 2);
  ASSERT_EQ(image.ny, 3);
  const float expected[2][3] = {{-1, -32768, 7}, {32767, 5, -300}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(image.re[i][j], expected[i][j]);
  struct Refusal {
    const char* file;
    bool as_t32;
    const char* message;
  };
  for (const Refusal& r : {Refusal{"zip.tif", false, "in reading damned file: compression 8"},
                           Refusal{"f32.tif", false, "error -3 in reading damned file: 32 bits per sample, sample format 3"},
                           Refusal{"i32.tif", false, "error -3 in reading damned file: 32 bits per sample, sample format 2"},
                           Refusal{"i32.tif", true, "errore apertura file: 32 bits per sample, sample format 2"},
                           Refusal{"f32.tif", true, "This is not a T32 special tiff file !!! (a float image without"}}) {
    SCOPED_TRACE(r.file);
    immagini target(3, 3, 1);
    marvitel::testing::respond_message(ui::mrOk, r.message);
    EXPECT_NE(r.as_t32 ? target.read_t32(r.file) : target.read_tiff_int(r.file), 0);
    EXPECT_EQ(target.nx, 3);
  }
}

TEST(TiffIntFiles, BadFilesLeaveTheImageUnchanged) {
  immagini good(30, 40, 1);
  for (int i = 0; i < 30; i++)
    for (int j = 0; j < 40; j++) good.re[i][j] = static_cast<float>(i + j);
  good.write_tiff_int("good.tif", 16, 0);
  const auto bytes = file_bytes("good.tif");
  struct Case {
    const char* what;
    std::vector<unsigned char> content;
    const char* message;
  };
  std::vector<Case> cases = {
      {"not a tiff", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "errore apertura file"},
      {"missing strips", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 1000), "errore apertura file"},
  };
  // Pixels cut off while the directory survives: the directory is at the end, so keep it and zero the
  // strip offset to point past the file.
  auto moved = bytes;
  const std::uint32_t dir = le32(moved, 4);
  for (int k = 0; k < 4; k++) moved[dir + 2 + 12 * 6 + 8 + k] = 0xF0;
  cases.push_back({"strips past the end", moved, "error -"});
  // Sizes whose product overflows 64 bits must still be seen to exceed the file.
  auto huge = bytes;
  for (int e : {1, 2})
    for (int k = 0; k < 4; k++) huge[dir + 2 + 12 * e + 8 + k] = 0xFF;
  cases.push_back({"huge sizes", huge, "error -"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    save_bytes("bad.tif", c.content);
    immagini target(3, 3, 1);
    target.re[1][1] = 42.0f;
    marvitel::testing::respond_message(ui::mrOk, c.message);
    EXPECT_NE(target.read_tiff_int("bad.tif"), 0);
    EXPECT_EQ(target.nx, 3);
    EXPECT_EQ(target.re[1][1], 42.0f);
  }
}
