// SPDX-License-Identifier: GPL-3.0-or-later
// T32 files: the three-directory layout, preview scaling, round trips, refusals, and other programs' view.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "image/tiff_layer.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "tests/image/tiff_builder.h"

namespace {

struct directory_view {
  const std::vector<unsigned char>& b;
  std::uint32_t at;
  std::uint16_t tag(int k) const { return le16(b, at + 2 + 12 * k); }
  std::uint32_t count(int k) const { return le32(b, at + 2 + 12 * k + 4); }
  std::uint32_t value(int k) const { return le32(b, at + 2 + 12 * k + 8); }
  std::uint16_t short_value(int k) const { return le16(b, at + 2 + 12 * k + 8); }
  std::uint32_t next() const { return le32(b, at + 2 + 12 * 14); }
};

void fill(immagini& image, float base) {
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      image.re[i][j] = base + 0.25f * i - 0.5f * j;
      if (image.type == 2) image.im[i][j] = -base + 0.125f * i * j;
    }
}

bool same_planes(const immagini& a, const immagini& b) {
  if (a.nx != b.nx || a.ny != b.ny || a.type != b.type) return false;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      if (a.re[i][j] != b.re[i][j]) return false;
      if (a.type == 2 && a.im[i][j] != b.im[i][j]) return false;
    }
  return true;
}

}  // namespace

TEST(T32Format, LayoutOfA512SquareImage) {
  immagini image(512, 512, 1);
  fill(image, 3.0f);
  image.set_size(51.2, 51.2);
  image.params[1] = 300.0f;
  image.params[3] = -300.0f;
  image.params[20] = 7.5f;
  image.set_roi(image_rect{5, 6, 100, 200});
  image.write_t32("a.tif");
  const auto b = file_bytes("a.tif");
  ASSERT_GT(b.size(), 512u * 512u * 5u);
  EXPECT_EQ(b[0], 'I');
  EXPECT_EQ(le16(b, 2), 42);
  const directory_view d1{b, le32(b, 4)};
  const directory_view d2{b, d1.next()};
  const directory_view d3{b, d2.next()};
  EXPECT_EQ(d3.next(), 0u);
  // DateTime: an ASCII entry of 20 bytes, "YYYY:MM:DD HH:MM:SS" and its NUL, as TIFF readers take it.
  EXPECT_EQ(d3.count(12), 20u);
  const std::string date(reinterpret_cast<const char*>(b.data()) + d3.value(12), 20);
  EXPECT_TRUE(std::regex_match(date.substr(0, 19), std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)"))) << date;
  EXPECT_EQ(date[19], '\0');
  const std::uint16_t tags[14] = {254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296, 339};
  for (const directory_view* d : {&d1, &d2, &d3}) {
    ASSERT_EQ(le16(b, d->at), 14);
    EXPECT_EQ(d->at % 2, 0u);
    for (int k = 0; k < 14; k++) EXPECT_EQ(d->tag(k), k == 12 && d == &d3 ? 306 : tags[k]) << k;
    EXPECT_EQ(le32(b, d->value(10)), 12799u);
    EXPECT_EQ(le32(b, d->value(10) + 4), 100u);
  }
  // Preview: 512 x 512, 16 rows per strip, 32 strips, first strip at 8.
  EXPECT_EQ(d1.value(1), 512u);
  EXPECT_EQ(d1.short_value(3), 8);
  EXPECT_EQ(d1.value(8), 16u);
  EXPECT_EQ(d1.count(6), 32u);
  EXPECT_EQ(le32(b, d1.value(6)), 8u);
  EXPECT_EQ(d1.short_value(13), 1);
  // Float image: 4 rows per strip, 128 strips.
  EXPECT_EQ(d2.short_value(3), 32);
  EXPECT_EQ(d2.value(8), 4u);
  EXPECT_EQ(d2.count(6), 128u);
  EXPECT_EQ(d2.short_value(13), 3);
  EXPECT_EQ(le32(b, d2.value(9)), 8192u);
  // Parameters: 64 x 1, one strip of 256 bytes holding slot 0 = type; the date right after the rationals.
  EXPECT_EQ(d3.value(1), 64u);
  EXPECT_EQ(d3.value(2), 1u);
  EXPECT_EQ(d3.value(9), 256u);
  const std::uint32_t params_at = d3.value(6);
  EXPECT_EQ(le32(b, params_at), 0x3F800000u);  // 1.0f
  EXPECT_EQ(d3.value(12), d3.value(11) + 8);
  EXPECT_EQ(b[d3.value(12) + 4], ':');

  // Slot changes stay in the image.
  EXPECT_FLOAT_EQ(image.params[7], 1.9f);
  EXPECT_FLOAT_EQ(image.params[14], 0.1f);
  EXPECT_FLOAT_EQ(image.params[61], 100.0f);

  immagini back;
  ASSERT_EQ(back.read_t32("./a.tif"), 0);
  EXPECT_TRUE(same_planes(image, back));
  for (int k = 0; k < 64; k++) EXPECT_EQ(back.params[k], image.params[k]) << k;
  EXPECT_NEAR(back.size_x, 51.2, 1e-4);
  EXPECT_EQ(back.roi().left, 5);
  EXPECT_EQ(back.roi().bottom, 200);
  EXPECT_STREQ(back.name, "a.tif");
  EXPECT_EQ(back.renderable, 1);
}

TEST(T32Format, ComplexImageAndPreviewHalves) {
  immagini image(256, 256, 2);
  image.write_t32("c.tif");
  const auto b = file_bytes("c.tif");
  const directory_view d1{b, le32(b, 4)};
  const directory_view d2{b, d1.next()};
  EXPECT_EQ(d2.value(1), 512u);
  EXPECT_EQ(le32(b, d2.value(10)), 12799u);
  EXPECT_EQ(d1.value(1), 512u);

  fill(image, 1.0f);
  image.write_t32("c2.tif");
  immagini back;
  ASSERT_EQ(back.read_t32("c2.tif"), 0);
  EXPECT_EQ(back.type, 2);
  EXPECT_EQ(back.rows_stored, 512);
  EXPECT_TRUE(same_planes(image, back));
}

// Each half of a complex image's preview is scaled on its own plane's extrema, which header slots
// 1-4 carry, whatever the display window or a header taken over from another image holds.
TEST(T32Format, ComplexHeaderCarriesEachPlanesExtrema) {
  immagini image(8, 4, 2);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 4; j++) {
      image.re[i][j] = static_cast<float>(i + j);
      image.im[i][j] = static_cast<float>(-305 + 20 * i + j);
    }
  image.set_size(8, 4);    // square pixels: the preview is 16 x 4
  image.params[2] = 3.5f;  // stale values from another image
  image.params[4] = 3.5f;
  image.write_t32("c.tif");
  immagini back;
  ASSERT_EQ(back.read_t32("c.tif"), 0);
  // numpy: re.max(), im.max(), re.min(), im.min()
  EXPECT_EQ(back.params[1], 10.0f);
  EXPECT_EQ(back.params[2], -162.0f);
  EXPECT_EQ(back.params[3], 0.0f);
  EXPECT_EQ(back.params[4], -305.0f);
  // Preview scanline 0 and 3, imaginary half: numpy.rint((im - im.min()) / (im.max() - im.min()) * 255)
  // (tifffile reads the same bytes as page 0).
  const auto b = file_bytes("c.tif");
  const directory_view d1{b, le32(b, 4)};
  ASSERT_EQ(d1.value(1), 16u);
  ASSERT_EQ(d1.value(2), 4u);
  const std::uint32_t strip = d1.value(6);
  const int im_row0[8] = {0, 36, 71, 107, 143, 178, 214, 250};
  const int im_row3[8] = {5, 41, 77, 112, 148, 184, 219, 255};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(b[strip + 8 + i], im_row0[i]) << i;
    EXPECT_EQ(b[strip + 3 * 16 + 8 + i], im_row3[i]) << i;
  }
  // Real half, scanline 0: numpy.rint(re / 10 * 255) at i = 0, 4, 6.
  EXPECT_EQ(b[strip + 0], 0);
  EXPECT_EQ(b[strip + 4], 102);
  EXPECT_EQ(b[strip + 6], 153);

  // tifffile reads the same: the preview page and header slots 1-4 of the parameter page.
  const char* script =
      "import tifffile\n"
      "with tifffile.TiffFile('c.tif') as t:\n"
      "    p = t.pages[0].asarray(); h = t.pages[2].asarray().ravel()\n"
      "open('c.txt', 'w').write(' '.join(str(int(v)) for v in p[0, 8:]) + '\\n' + ' '.join(repr(float(v)) for v in h[1:5]))\n";
  if (os::run_program("/usr/bin/python3", {"-c", script}) != 0) GTEST_SKIP() << "python3 with tifffile not available";
  std::ifstream in("c.txt");
  for (int i = 0; i < 8; i++) {
    int v = -1;
    in >> v;
    EXPECT_EQ(v, im_row0[i]) << i;
  }
  double slots[4] = {0, 0, 0, 0};
  for (double& v : slots) in >> v;
  EXPECT_EQ(slots[0], 10.0);
  EXPECT_EQ(slots[1], -162.0);
  EXPECT_EQ(slots[2], 0.0);
  EXPECT_EQ(slots[3], -305.0);
}

TEST(T32Format, NonSquarePixelsWidenThePreview) {
  immagini image(100, 100, 1);
  fill(image, 0.0f);
  image.set_size(20.0, 10.0);  // slot 14 = 0.2, slot 15 = 0.1
  image.write_t32("p.tif");
  const auto b = file_bytes("p.tif");
  const directory_view d1{b, le32(b, 4)};
  const directory_view d2{b, d1.next()};
  EXPECT_EQ(d1.value(1), 200u);
  EXPECT_EQ(d1.value(2), 100u);
  EXPECT_EQ(le32(b, d1.value(10)), 4999u);
  EXPECT_EQ(le32(b, d2.value(10)), 2499u);
  // Resolutions are pixels per length: y pixels of 0.1 A are twice as many per length as x pixels of
  // 0.2 A, so YResolution = 2 x XResolution: 25 x 200 - 1 (it was 1249, the aspect inverted).
  EXPECT_EQ(le32(b, d2.value(11)), 4999u);
}

TEST(T32Format, UnrenderedImageGetsAUsableRange) {
  immagini image(4, 3, 1);
  fill(image, 0.0f);
  image.write_t32("u.tif");
  EXPECT_FLOAT_EQ(image.params[1], 1.0f);
  EXPECT_FLOAT_EQ(image.params[2], 1.0f);
  EXPECT_FLOAT_EQ(image.params[3], 0.0f);
  EXPECT_FLOAT_EQ(image.params[4], 0.0f);
  EXPECT_FLOAT_EQ(image.params[8], 1.0f);
  immagini back;
  ASSERT_EQ(back.read_t32("u.tif"), 0);
  EXPECT_TRUE(same_planes(image, back));
}

TEST(T32Format, RegionOfInterestSourceSlots) {
  immagini image(8, 8, 1);
  fill(image, 0.0f);
  for (int k = 0; k < 4; k++) image.params[34 + k] = static_cast<float>(k + 1) + 0.7f;  // 1.7, 2.7, 3.7, 4.7
  image.set_roi(image_rect{0, 0, 7, 7});
  image.write_t32("r.tif");
  immagini back;
  immagini::set_roi_source(1);
  const int rc = back.read_t32("r.tif");
  immagini::set_roi_source(0);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(back.roi().left, 1);
  EXPECT_EQ(back.roi().right, 2);
  EXPECT_EQ(back.roi().top, 3);
  EXPECT_EQ(back.roi().bottom, 4);
  EXPECT_EQ(back.overlay_flags[4], 1);
}

TEST(T32Format, BigEndianFileReads) {
  tiff_builder b(true);
  const auto preview = b.add_bytes({0, 0, 0, 0});
  b.add_directory({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 8}, {273, 4, 1, preview}, {279, 4, 1, 4}});
  const auto data = b.add_floats({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  b.add_directory({{256, 4, 1, 2}, {257, 4, 1, 3}, {258, 3, 1, 32}, {339, 3, 1, 3}, {273, 4, 1, data},
                   {279, 4, 1, 24}, {278, 4, 1, 3}});
  std::vector<float> params(64, 0.0f);
  params[0] = 1.0f;
  params[14] = 0.5f;
  params[15] = 2.0f;
  const auto p = b.add_floats(params);
  b.add_directory({{256, 4, 1, 64}, {257, 4, 1, 1}, {258, 3, 1, 32}, {339, 3, 1, 3}, {273, 4, 1, p},
                   {279, 4, 1, 256}});
  b.save("mm.tif");
  immagini back;
  ASSERT_EQ(back.read_t32("mm.tif"), 0);
  ASSERT_EQ(back.nx, 2);
  ASSERT_EQ(back.ny, 3);
  EXPECT_FLOAT_EQ(back.re[1][0], 2.0f);  // x along the scanline is the row index
  EXPECT_FLOAT_EQ(back.re[0][2], 5.0f);
  EXPECT_DOUBLE_EQ(back.size_y, 6.0);
}

TEST(T32Format, RefusedFilesLeaveTheImageUnchanged) {
  immagini source(6, 5, 1);
  fill(source, 2.0f);
  source.write_t32("good.tif");
  const auto good = file_bytes("good.tif");
  const directory_view d1{good, le32(good, 4)};
  const directory_view d2{good, d1.next()};
  const directory_view d3{good, d2.next()};

  auto no_third = good;
  for (int k = 0; k < 4; k++) no_third[d2.at + 2 + 12 * 14 + k] = 0;
  auto big_block = good;
  for (int k = 0; k < 4; k++) big_block[d3.at + 2 + 12 * 9 + 8 + k] = static_cast<unsigned char>((2052 >> (8 * k)) & 0xFF);
  std::vector<unsigned char> only_8bit;
  {
    int** px = new int*[2];
    int row[2] = {1, 2};
    px[0] = px[1] = row;
    ASSERT_EQ(tcreatePixFile("eight.tif", px, 2, 2, 0, 0, 8, 0, 0, 1.0, 0.0), 1);
    delete[] px;
    only_8bit = file_bytes("eight.tif");
  }
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  std::vector<Case> cases = {{"no parameter directory", no_third, "This is not a T32 special tiff file !!!"},
                             {"2052-byte parameter strip", big_block, "This is not a T32 special tiff file !!!"},
                             {"only 8-bit directories", only_8bit, "errore apertura file"},
                             {"empty", {}, "errore apertura file"}};
  // Marked complex with an odd number of rows: the halves cannot be real and imaginary planes
  // (the last row was dropped without a word).
  {
    immagini odd(7, 5, 1);
    fill(odd, 3.0f);
    odd.write_t32("odd.tif");
    auto bytes = file_bytes("odd.tif");
    const directory_view o1{bytes, le32(bytes, 4)};
    const directory_view o2{bytes, o1.next()};
    const directory_view o3{bytes, o2.next()};
    const float two = 2.0f;
    std::memcpy(bytes.data() + o3.value(6), &two, 4);
    cases.push_back({"complex of odd width", bytes, "a complex image whose real and imaginary halves differ"});
  }
  // Cut short anywhere: inside the header, the preview, a directory, the floats, the parameters.
  for (std::size_t cut : {std::size_t{5}, std::size_t{20}, std::size_t{d1.at + 20}, std::size_t{d2.at - 40},
                          std::size_t{d2.at + 100}, std::size_t{d3.value(6) + 100}, good.size() - 1})
    cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(cut)), ""});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    save_bytes("bad.tif", c.bytes);
    immagini target(3, 4, 2);
    fill(target, 9.0f);
    target.set_name("kept");
    const immagini before(target);
    marvitel::testing::respond_message(ui::mrOk, c.message);
    EXPECT_EQ(target.read_t32("bad.tif"), 1);
    EXPECT_TRUE(same_planes(before, target));
    EXPECT_STREQ(target.name, "kept");
  }
}

TEST(T32Format, ImageMagickSeesTheFloatImage) {
  immagini image(40, 30, 1);
  fill(image, 1.0f);
  image.set_size(40.0, 30.0);
  image.write_t32("im.tif");
  // The float image is the second directory: TIFF width = nx, length = ny, 32-bit float samples.
  // The child shares our standard output, which the capture redirects.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  const int rc = os::run_program("/usr/bin/identify", {"-verbose", "im.tif[1]"});
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Geometry: 40x30+0+0"), std::string::npos) << out;
  EXPECT_NE(out.find("Depth: 32"), std::string::npos) << out;
  EXPECT_NE(out.find("quantum:format: floating-point"), std::string::npos) << out;
}

TEST(T32Format, ThinImagesRoundTrip) {
  struct Shape {
    int rows, columns, type;
  };
  // Also shapes that leave partial bands and tiles in the reader's blocked transpose, over several strips.
  for (Shape s : {Shape{1, 1, 1}, Shape{1, 5, 1}, Shape{5, 1, 1}, Shape{1, 3, 2}, Shape{3, 2, 2}, Shape{97, 70, 1},
                  Shape{33, 129, 2}}) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns << " type " << s.type);
    immagini image(s.rows, s.columns, s.type);
    fill(image, 4.0f);
    image.params[1] = 10.0f;
    image.write_t32("thin.tif");
    immagini back;
    ASSERT_EQ(back.read_t32("thin.tif"), 0);
    EXPECT_TRUE(same_planes(image, back));
  }
}

// A file without pixel sizes (slots 14 and 15 at 0) opens in pixel units and says so, instead of an
// extent of 0 that a transform turns into an infinite one.
TEST(T32Format, MissingPixelSizesGivePixelUnits) {
  immagini image(3, 5, 1);
  fill(image, 1.0f);
  image.size_x = 0;
  image.size_y = 0;
  image.write_t32("bare.tif");
  immagini back;
  testing::internal::CaptureStdout();
  ASSERT_EQ(back.read_t32("bare.tif"), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(back.size_x, 3.0);
  EXPECT_DOUBLE_EQ(back.size_y, 5.0);
  EXPECT_NE(said.find("bare.tif: no pixel size along x (slot 14 = 0): the axis is in pixels"), std::string::npos) << said;
}
