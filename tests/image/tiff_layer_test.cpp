// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF layer: written bytes, directory decoding in both byte orders, faults, bilinear interpolation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/tiff_layer.h"
#include "tests/image/tiff_builder.h"

namespace {

using E = tiff_builder::entry;

struct int_grid {
  int rows, columns;
  int** a;
  int_grid(int r, int c) : rows(r), columns(c), a(float2D<int>(r, c, "test")) {
    for (int i = 0; i < r; i++)
      for (int j = 0; j < c; j++) a[i][j] = -1;
  }
  ~int_grid() { free2D<int>(rows, a); }
};

// Opens path and reads its integer pixels; the code of the first failing step.
int read_ints(const std::string& path, int_grid& out) {
  int rc = topen(path.c_str());
  if (rc == 1) rc = treadPix(out.a);
  tclose();
  return rc;
}

// A one-strip gray image of width x length samples (8 or 16 bits) in the given order, extra entries appended.
tiff_builder gray_file(bool big, int width, int length, int bits, int photometric, std::vector<E> extra = {},
                       bool rows_per_strip = true) {
  tiff_builder b(big);
  std::uint32_t data;
  if (bits == 8) {
    std::vector<unsigned char> px;
    for (int i = 0; i < width * length; i++) px.push_back(static_cast<unsigned char>(i * 7));
    data = b.add_bytes(px);
  } else {
    std::vector<std::uint16_t> px;
    for (int i = 0; i < width * length; i++) px.push_back(static_cast<std::uint16_t>(i * 1031));
    data = b.add_u16s(px);
  }
  std::vector<E> entries = {{256, 3, 1, static_cast<std::uint32_t>(width)},
                            {257, 4, 1, static_cast<std::uint32_t>(length)},
                            {258, 3, 1, static_cast<std::uint32_t>(bits)},
                            {262, 3, 1, static_cast<std::uint32_t>(photometric)},
                            {273, 4, 1, data},
                            {279, 4, 1, static_cast<std::uint32_t>(width * length * bits / 8)}};
  if (rows_per_strip) entries.push_back({278, 3, 1, static_cast<std::uint32_t>(length)});
  for (auto& e : extra) entries.push_back(e);
  b.add_directory(entries);
  return b;
}

int expected(int i, int bits, int photometric) {
  if (bits == 8) return photometric == 0 ? 255 - (i * 7) % 256 : (i * 7) % 256;
  // White is zero over the full 16-bit range too: stored 0 reads 65535.
  return photometric == 0 ? 65535 - (i * 1031) % 65536 : (i * 1031) % 65536;
}

}  // namespace

TEST(TiffLayer, IntegerWriterLayoutAndClipping) {
  // 10 wide, 8 bits: 819 rows per strip clipped to the length; one strip written inline.
  int_grid px(3, 12);
  for (int j = 0; j < 12; j++) px.a[1][j] = j * 40 - 60;  // rows 1..2, columns 2..11 are written
  for (int j = 0; j < 12; j++) px.a[2][j] = 1000;
  ASSERT_EQ(tcreatePixFile("w.tif", px.a, 10, 2, 2, 1, 8, 0, 10, 0.5, 0.0), 1);
  const auto b = file_bytes("w.tif");
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(b[0], 'I');
  EXPECT_EQ(b[1], 'I');
  EXPECT_EQ(le16(b, 2), 42);
  // Strip at 8 (20 bytes), two rationals, directory at 44 (even).
  EXPECT_EQ(b[8], static_cast<unsigned char>((20 - 10) * 0.5 + 0.5));  // (px - subtract) * scale + 0.5
  const std::uint32_t dir = le32(b, 4);
  EXPECT_EQ(dir, 8u + 20 + 16);
  ASSERT_EQ(le16(b, dir), 13);
  const std::uint16_t tags[13] = {254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296};
  for (int k = 0; k < 13; k++) EXPECT_EQ(le16(b, dir + 2 + 12 * k), tags[k]) << k;
  auto value = [&](int k) { return le32(b, dir + 2 + 12 * k + 8); };
  EXPECT_EQ(value(1), 10u);
  EXPECT_EQ(value(2), 2u);
  EXPECT_EQ(value(6), 8u);   // strip offset inline
  EXPECT_EQ(value(8), 2u);   // 819 rows per strip clipped to 2
  EXPECT_EQ(value(9), 20u);  // byte count inline
  EXPECT_EQ(le32(b, value(10)), 249u);  // 25 x 10 - 1
  EXPECT_EQ(le32(b, value(10) + 4), 100u);
  EXPECT_EQ(le32(b, dir + 2 + 12 * 13), 0u);

  int_grid back(2, 10);
  ASSERT_EQ(read_ints("w.tif", back), 1);
  for (int j = 0; j < 10; j++) {
    const int v = static_cast<int>(((j + 2) * 40 - 60 - 10) * 0.5 + 0.5);
    EXPECT_EQ(back.a[0][j], v < 0 ? 0 : v) << j;
    EXPECT_EQ(back.a[1][j], 255) << j;  // clipped
  }
}

TEST(TiffLayer, SixteenBitMultiStripRoundTripAndResolution) {
  // 512 wide, 16 bits: 8 rows per strip, 3 strips for 20 rows, tables after the strips.
  int_grid px(20, 512);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 512; j++) px.a[i][j] = i * 3000 + j;
  ASSERT_EQ(tcreatePixFile("m.tif", px.a, 512, 20, 0, 0, 16, 0, 0, 1.0, 2.0), 1);
  const auto b = file_bytes("m.tif");
  const std::uint32_t dir = le32(b, 4);
  auto value = [&](int k) { return le32(b, dir + 2 + 12 * k + 8); };
  auto count = [&](int k) { return le32(b, dir + 2 + 12 * k + 4); };
  EXPECT_EQ(value(8), 8u);
  EXPECT_EQ(count(6), 3u);
  const std::uint32_t table = 8 + 20 * 512 * 2;
  EXPECT_EQ(value(6), table);
  EXPECT_EQ(le32(b, table + 4), 8u + 8 * 1024);  // second strip offset
  EXPECT_EQ(le32(b, value(9) + 8), 4u * 1024);   // last strip holds 4 rows
  EXPECT_EQ(le32(b, value(10)), 12799u);         // 25 x 512 - 1
  EXPECT_EQ(le32(b, value(11)), 25599u);         // aspect 2: from 1024
  int_grid back(20, 512);
  ASSERT_EQ(read_ints("m.tif", back), 1);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 512; j += 37) ASSERT_EQ(back.a[i][j], i * 3000 + j);
}

TEST(TiffLayer, WriterRefusesBadDepth) {
  int_grid px(2, 2);
  EXPECT_EQ(tcreatePixFile("x.tif", px.a, 2, 2, 0, 0, 12, 0, 0, 1.0, 0.0), -100);
}

TEST(TiffLayer, ResolutionNumeratorIsJustBelowTwentyFiveTimes) {
  EXPECT_EQ(tiff_resolution_numerator(512), 12799u);
  EXPECT_EQ(tiff_resolution_numerator(50), 1249u);
  EXPECT_EQ(tiff_resolution_numerator(10.2), 254u);  // 255 x K: not a whole 25q
}

TEST(TiffLayer, BothByteOrdersAndPhotometricRead) {
  struct Case {
    bool big;
    int bits, photometric;
  };
  for (Case c : {Case{false, 16, 1}, Case{true, 16, 1}, Case{false, 8, 0}, Case{true, 8, 1}, Case{false, 16, 0},
                 Case{true, 16, 0}}) {
    SCOPED_TRACE(testing::Message() << "big " << c.big << " bits " << c.bits << " photometric " << c.photometric);
    gray_file(c.big, 5, 3, c.bits, c.photometric).save("g.tif");
    int_grid out(3, 5);
    ASSERT_EQ(read_ints("g.tif", out), 1);
    for (int i = 0; i < 15; i++) EXPECT_EQ(out.a[i / 5][i % 5], expected(i, c.bits, c.photometric)) << i;
  }
}

TEST(TiffLayer, DirectoryDefaultsAndTolerances) {
  // No RowsPerStrip: one strip of the whole length. BitsPerSample 0: read as 8 after a warning.
  // An unknown tag only warns.
  gray_file(false, 4, 4, 8, 1, {{40000, 3, 1, 7}}, false).save("a.tif");
  int_grid out(4, 4);
  ASSERT_EQ(read_ints("a.tif", out), 1);
  EXPECT_EQ(out.a[3][3], expected(15, 8, 1));

  tiff_builder b(false);
  const auto data = b.add_bytes({1, 2, 3, 4});
  b.add_directory({{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, 0}, {273, 4, 1, data}, {279, 4, 1, 4}});
  b.save("z.tif");
  ASSERT_EQ(topen("z.tif"), 1);
  std::uint32_t w, l;
  int bits[3], spp;
  tget_info(&w, &l, bits, &spp);
  EXPECT_EQ(bits[0], 8);
  int_grid z(2, 2);
  EXPECT_EQ(treadPix(z.a), 1);
  EXPECT_EQ(z.a[1][1], 4);
  tclose();
}

TEST(TiffLayer, FaultsGiveCodesNotCrashes) {
  save_bytes("not.tif", {'P', '5', 42, 0, 8, 0, 0, 0});
  EXPECT_EQ(topen("not.tif"), -2);
  tclose();
  save_bytes("v.tif", {'I', 'I', 43, 0, 8, 0, 0, 0});
  EXPECT_EQ(topen("v.tif"), -3);
  tclose();
  EXPECT_EQ(topen("missing.tif"), -1);
  tclose();

  // A known tag in a wrong form stops the directory.
  gray_file(false, 4, 4, 8, 1, {{259, 4, 2, 1}}).save("c.tif");
  EXPECT_LT(topen("c.tif"), 0);
  tclose();

  // Counts and offsets that point outside the file: refused before any allocation.
  gray_file(false, 4, 4, 8, 1, {{273, 4, 0x40000000u, 8}}).save("s.tif");
  EXPECT_LT(topen("s.tif"), 0);
  tclose();
  gray_file(false, 4, 4, 8, 1, {{257, 4, 1, 0x10000000u}}).save("l.tif");
  int_grid out(4, 4);
  EXPECT_LT(read_ints("l.tif", out), 0);
  auto b = gray_file(false, 40, 40, 8, 1).bytes;
  b.resize(400);  // strip cut short
  save_bytes("t.tif", b);
  EXPECT_LT(read_ints("t.tif", out), 0);

  // A directory chain that loops on itself ends.
  auto loop = gray_file(false, 4, 4, 8, 1);
  const std::uint32_t dir = le32(loop.bytes, 4);
  loop.patch32(dir + 2 + 12 * le16(loop.bytes, dir), dir);
  loop.save("loop.tif");
  EXPECT_LT(topenFloat("loop.tif"), 0);
  tclose();
}

// The console gets the layer's message and, only when a system call of that operation failed, the
// system's reason once; a reason left by earlier unrelated calls, and tags the readers skip, print
// nothing.
TEST(TiffLayer, ConsoleTellsOnlyWhatTheOperationFound) {
  // Software "abc" (inside the entry) and a private tag.
  gray_file(false, 4, 4, 8, 1, {{305, 2, 4, 0x00636261u}, {40000, 3, 1, 7}}).save("tags.tif");
  save_bytes("not.tif", {'P', '5', 42, 0, 8, 0, 0, 0});
  struct console_case {
    const char* path;
    int code;
    std::string err;
  } cases[] = {
      {"tags.tif", 1, ""},
      {"not.tif", -2, "TIFF Error: Not a TIFF file in topen().\n"},
      {"missing.tif", -1, "System Error: No such file or directory\nTIFF Error: topen() bad filename.\n"},
  };
  for (const console_case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = ENOENT;  // left over from an unrelated lookup
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int_grid out(4, 4);
    EXPECT_EQ(read_ints(c.path, out), c.code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, c.err);
  }
}

TEST(TiffLayer, FloatReaderParameterBlockLimit) {
  // A float image followed by a parameter directory of 512 floats reads; 513 gives 5.
  for (int np : {512, 513}) {
    tiff_builder b(true);
    const auto data = b.add_floats({1.5f, -2.0f, 3.25f, 4.0f, 5.0f, 6.0f});
    b.add_directory({{256, 4, 1, 3}, {257, 4, 1, 2}, {258, 3, 1, 32}, {339, 3, 1, 3}, {273, 4, 1, data},
                     {279, 4, 1, 24}});
    std::vector<float> params(static_cast<std::size_t>(np), 0.0f);
    params[0] = 2.2f;
    const auto p = b.add_floats(params);
    b.add_directory({{256, 4, 1, static_cast<std::uint32_t>(np)}, {257, 4, 1, 1}, {258, 3, 1, 32}, {339, 3, 1, 3},
                     {273, 4, 1, p}, {279, 4, 1, static_cast<std::uint32_t>(4 * np)}});
    b.save("f.tif");
    ASSERT_EQ(topenFloat("f.tif"), 1);
    float** v = float2D<float>(3, 2, "test");
    std::vector<float> out(512, 9.0f);
    char date[20];
    int npix = 0;
    const int rc = treadFloatPix(v, 3, 2, &npix, date, out.data());
    tclose();
    if (np == 512) {
      ASSERT_EQ(rc, 1);
      EXPECT_EQ(npix, 2);
      EXPECT_FLOAT_EQ(v[0][0], 1.5f);
      EXPECT_FLOAT_EQ(v[2][0], 3.25f);  // x = column of the file
      EXPECT_FLOAT_EQ(v[0][1], 4.0f);   // y = scanline
      EXPECT_STREQ(date, "No-Date-Given");
    } else {
      EXPECT_EQ(rc, 5);
      EXPECT_FLOAT_EQ(out[0], 9.0f);
    }
    free2D<float>(3, v);
  }
}

TEST(TiffLayer, BilinearInterpolation) {
  float** a = float2D<float>(3, 4, "test");
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) a[i][j] = static_cast<float>(10 * i + j * j);
  EXPECT_FLOAT_EQ(interp_bilinear(a, 3, 4, 2.0, 3.0), 29.0f);           // corner exactly
  EXPECT_FLOAT_EQ(interp_bilinear(a, 3, 4, 0.5, 1.5), 5.0f + 2.5f);     // mean of 1, 4, 11, 14
  EXPECT_FLOAT_EQ(interp_bilinear(a, 3, 4, 3.0, 0.0), 30.0f);           // linear beyond the border
  EXPECT_FLOAT_EQ(interp_bilinear_periodic(a, 3, 4, 2.5, 0.0), 10.0f);  // half way from row 2 to row 0
  EXPECT_FLOAT_EQ(interp_bilinear_periodic(a, 3, 4, -0.5, 3.5), interp_bilinear_periodic(a, 3, 4, 2.5, 3.5));
  EXPECT_FLOAT_EQ(interp_bilinear_periodic(a, 3, 4, 2.0, 3.5), 20.0f + 4.5f);  // columns 3 and 0
  EXPECT_FLOAT_EQ(interp_bilinear(a, 1, 4, 0.3, 2.0), 4.0f);  // one row: constant along it
  free2D<float>(3, a);
}

namespace {

// A float (or 16-bit) image of width x length laid out in strips of rps rows in the given order of
// the file; the samples are v(x, y) = 1000 x + y + 0.5 (16-bit: (7 x + 131 y) mod 65536). Options:
// every second strip's offset written as 0 (read on from where the previous strip ended), and each
// strip's last row cut `short_by` samples short in the file and in the strip's count: that row is read
// and not used, and an image sample there keeps what it held.
struct strip_layout {
  const char* label;
  int width, length, rps;  // rps 0: one strip without a RowsPerStrip entry
  bool reversed = false, zero_offsets = false;
  int short_by = 0;
  // Whether the sample at scanline y is read from the file.
  bool read_at(int y) const {
    const int r = rps > 0 ? rps : length;
    return short_by == 0 || y % r != std::min(r, length - y / r * r) - 1;
  }
};

float float_sample(int x, int y) { return 1000.0f * x + y + 0.5f; }
std::uint16_t int_sample(int x, int y) { return static_cast<std::uint16_t>((7 * x + 131 * y) % 65536); }

tiff_builder striped_file(bool big, bool floats, const strip_layout& l) {
  tiff_builder b(big);
  const int rps = l.rps > 0 ? l.rps : l.length;
  const int strips = (l.length + rps - 1) / rps;
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(strips)), counts(offsets.size());
  for (int n = 0; n < strips; n++) {
    const int k = l.reversed ? strips - 1 - n : n;
    std::vector<float> f;
    std::vector<std::uint16_t> s;
    const int rows = std::min(rps, l.length - k * rps);
    for (int y = k * rps; y < k * rps + rows; y++)
      for (int x = 0; x < l.width; x++) floats ? f.push_back(float_sample(x, y)) : s.push_back(int_sample(x, y));
    if (floats)
      f.resize(f.size() - static_cast<std::size_t>(l.short_by));
    else
      s.resize(s.size() - static_cast<std::size_t>(l.short_by));
    // Strips follow one another with nothing between them (the builder pads to even offsets only).
    offsets[static_cast<std::size_t>(k)] = floats ? b.add_floats(f) : b.add_u16s(s);
    counts[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>((rows * l.width - l.short_by) * (floats ? 4 : 2));
    if (l.zero_offsets && k % 2 == 1) offsets[static_cast<std::size_t>(k)] = 0;
  }
  std::vector<E> entries = {{256, 4, 1, static_cast<std::uint32_t>(l.width)},
                            {257, 4, 1, static_cast<std::uint32_t>(l.length)},
                            {258, 3, 1, floats ? 32u : 16u}};
  if (l.rps > 0) entries.push_back({278, 4, 1, static_cast<std::uint32_t>(rps)});
  if (floats) entries.push_back({339, 3, 1, 3});
  if (strips == 1) {
    entries.push_back({273, 4, 1, offsets[0]});
    entries.push_back({279, 4, 1, counts[0]});
  } else {
    entries.push_back({273, 4, static_cast<std::uint32_t>(strips), b.add_u32s(offsets)});
    entries.push_back({279, 4, static_cast<std::uint32_t>(strips), b.add_u32s(counts)});
  }
  b.add_directory(entries);
  if (floats) {
    const auto p = b.add_floats({1.0f, 0.0f});
    b.add_directory({{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 32}, {339, 3, 1, 3}, {273, 4, 1, p}, {279, 4, 1, 8}});
  }
  return b;
}

}  // namespace

TEST(TiffLayer, StripLayoutsReadTheSameSamples) {
  // Whatever the strips (one, a row each, several rows, out of order, continuing at offset 0, with
  // samples past their whole rows, larger than any work buffer), every sample lands in its place:
  // float images transposed (values[x][y]), 16-bit ones as rows (values[y][x]).
  const strip_layout layouts[] = {
      {"one strip", 37, 23, 0},
      {"a row per strip", 37, 23, 1},
      {"three rows, reversed, short last", 37, 23, 3, true},
      {"two rows, every second offset 0", 37, 23, 2, false, true},
      {"four rows, each strip five samples short", 37, 23, 4, false, false, 5},
      {"two rows, three samples short, every second offset 0", 37, 23, 2, false, true, 3},
      {"one wide strip", 1201, 300, 0},
      {"two strips larger than a work buffer", 1201, 300, 150},
      {"a row per strip, wide", 1201, 300, 1},
  };
  for (bool big : {false, true})
    for (bool floats : {true, false})
      for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.label << (big ? ", big-endian" : ", little-endian")
                                        << (floats ? ", float" : ", 16-bit"));
        striped_file(big, floats, l).save("s.tif");
        if (floats) {
          ASSERT_EQ(topenFloat("s.tif"), 1);
          float** v = float2D<float>(l.width, l.length, "test");
          for (int x = 0; x < l.width; x++)
            for (int y = 0; y < l.length; y++) v[x][y] = -7.0f;
          std::vector<float> params(512, 0.0f);
          char date[20];
          int npix = 0;
          const int rc = treadFloatPix(v, l.width, l.length, &npix, date, params.data());
          tclose();
          EXPECT_EQ(rc, 1);
          int wrong = 0;
          for (int x = 0; x < l.width; x++)
            for (int y = 0; y < l.length; y++) wrong += v[x][y] != (l.read_at(y) ? float_sample(x, y) : -7.0f);
          EXPECT_EQ(wrong, 0);
          int y = l.length - 1;  // the last scanline read: its far corner, from the closed form
          while (!l.read_at(y)) y--;
          EXPECT_EQ(v[l.width - 1][y], 1000.0f * (l.width - 1) + y + 0.5f);
          free2D<float>(l.width, v);
        } else {
          int_grid out(l.length, l.width);
          ASSERT_EQ(read_ints("s.tif", out), 1);
          int wrong = 0;
          for (int y = 0; y < l.length; y++)
            for (int x = 0; x < l.width; x++) wrong += out.a[y][x] != (l.read_at(y) ? int_sample(x, y) : -1);
          EXPECT_EQ(wrong, 0);
        }
      }
}

TEST(TiffLayer, CutFloatStripsGiveTheReadCode) {
  // The samples come last in the file and it ends halfway through them: the strip-read code for a
  // row per strip, the row-read code for one strip.
  constexpr int width = 300, length = 40;
  for (int rps : {1, 0}) {
    const int strips = rps == 1 ? length : 1;
    tiff_builder b(false);
    const auto dir = b.add_directory({{256, 4, 1, width}, {257, 4, 1, length}, {258, 3, 1, 32}, {339, 3, 1, 3},
                                      {278, 4, 1, static_cast<std::uint32_t>(rps == 1 ? 1 : length)},
                                      {273, 4, static_cast<std::uint32_t>(strips), 0},
                                      {279, 4, static_cast<std::uint32_t>(strips), 0}});
    const auto p = b.add_floats({1.0f, 0.0f});
    b.add_directory({{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 32}, {339, 3, 1, 3}, {273, 4, 1, p}, {279, 4, 1, 8}});
    const auto offsets = b.add_u32s(std::vector<std::uint32_t>(static_cast<std::size_t>(strips), 0));
    const auto counts = b.add_u32s(std::vector<std::uint32_t>(static_cast<std::size_t>(strips), 0));
    // Room before the samples so that the whole image still fits the file's length.
    b.add_bytes(std::vector<unsigned char>(4u * width * length, 0));
    std::vector<float> samples;
    for (int y = 0; y < length; y++)
      for (int x = 0; x < width; x++) samples.push_back(float_sample(x, y));
    const auto data = b.add_floats(samples);
    const std::uint32_t strip_bytes = 4u * width * (length / strips);
    for (int k = 0; k < strips; k++) {
      b.patch32(offsets + 4 * k, data + k * strip_bytes);
      b.patch32(counts + 4 * k, strip_bytes);
    }
    b.patch32(dir + 2 + 12 * 5 + 8, strips == 1 ? data : offsets);
    b.patch32(dir + 2 + 12 * 6 + 8, strips == 1 ? strip_bytes : counts);
    b.bytes.resize(data + 4u * width * length / 2);
    b.save("cut.tif");
    ASSERT_EQ(topenFloat("cut.tif"), 1) << rps;
    float** v = float2D<float>(width, length, "test");
    std::vector<float> params(512, 0.0f);
    char date[20];
    int npix = 0;
    EXPECT_EQ(treadFloatPix(v, width, length, &npix, date, params.data()), rps == 1 ? -7 : -9) << rps;
    tclose();
    free2D<float>(width, v);
  }
}
