// SPDX-License-Identifier: GPL-3.0-or-later
// STEM data cubes: the thickness series, the single thickness and the detector series read back
// from cubes made by the writer, with the collection window, the response weighting, the three
// integer layouts and the refusal of short or malformed files.
#include "simulation/stem_cube.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/image3D.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace {

constexpr int kRows = 3, kCols = 4, kDet = 2, kSli = 3;

// Value of detector d, record k at pixel (i, j).
float value(int d, int k, int i, int j) { return 0.01f * (1 + d) + 0.1f * k + 0.001f * (i * kCols + j); }

struct cube {
  float header[64] = {};
  std::vector<stem_cube::record> records;
  std::vector<float> counts;
  cube() {
    for (int w = 0; w < 64; w++) header[w] = 100.f + w;
    header[14] = 0.5f, header[15] = 0.25f, header[8] = 2.f, header[7] = 1.3575f;
    const double rings[kDet][2] = {{0.030, 0.040}, {0.040, 0.100}};
    for (int d = 0; d < kDet; d++)
      for (int k = 0; k < kSli; k++) {
        stem_cube::record r;
        r.lo = rings[d][0], r.hi = rings[d][1], r.t = 4 * (k + 1);
        for (int i = 0; i < kRows; i++)
          for (int j = 0; j < kCols; j++) r.values.push_back(value(d, k, i, j));
        records.push_back(r);
      }
    for (int p = 0; p < kRows * kCols; p++) counts.push_back(static_cast<float>(p % 3 + 1));
  }
  std::string bytes(bool swapped = false, int width = 8) const {
    return stem_cube::encode(kRows, kCols, header, records, kDet, kSli, counts, swapped, width);
  }
};

void put(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

profili flat_response() {
  profili p;
  p.add_point(0, 1);
  p.add_point(1000, 1);
  return p;
}

}  // namespace

TEST(StemCube, ThicknessSeriesSumsTheDetectorsInTheWindow) {
  put("a.cub", cube().bytes());
  image3D stack;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(stack.read_cube("a.cub", 0.033, 0.200, 0, flat_response(), 0, 8), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(stack.slices(), kSli + 1);
  for (int k = 0; k < kSli; k++) {
    immagini& im = stack.get_slice(k + 1);
    EXPECT_STREQ(im.name, ("fig_s" + std::to_string(k)).c_str());
    EXPECT_FLOAT_EQ(im.params[29], 4.f * (k + 1));
    EXPECT_FLOAT_EQ(im.params[33], 133.f);
    double X, Y;
    im.get_size(X, Y);
    EXPECT_DOUBLE_EQ(X, kRows * 0.5);
    EXPECT_DOUBLE_EQ(Y, kCols * 0.25);
    for (int i = 0; i < kRows; i++)
      for (int j = 0; j < kCols; j++)  // 0.7 of the first ring (0.030-0.040 clipped at 0.033), all of the second
        EXPECT_NEAR(im.re[i][j], 0.7 * value(0, k, i, j) + value(1, k, i, j), 1e-5) << k << i << j;
  }
  immagini& counts = stack.get_slice(kSli + 1);
  EXPECT_STREQ(counts.name, "counts");
  EXPECT_FLOAT_EQ(counts.re[1][2], static_cast<float>((1 * kCols + 2) % 3 + 1));
  // The fractional line comes once per record of the clipped ring.
  size_t lines = 0;
  for (size_t at = 0; (at = out.find("fractional effect at 0.030000 0.040000", at)) != std::string::npos; at++) lines++;
  EXPECT_EQ(lines, static_cast<size_t>(kSli));
}

TEST(StemCube, WindowsAndWeighting) {
  put("a.cub", cube().bytes());
  profili response;  // 1 at 0 mrad rising to 2 at 100 mrad
  response.add_point(0, 1);
  response.add_point(100, 2);
  struct {
    double dmin, dmax;
    int weighted;
    double w0, w1;  // expected weights of the two rings
  } cases[] = {
      {0.0, 0.2, 0, 1.0, 1.0},           // both inside
      {0.035, 0.040, 0, 0.5, 0.0},       // half the first; the second only touches the window
      {0.030, 0.040, 1, 1.0 * 1.35, 0.0} // weighted at the middle, 35 mrad
  };
  for (const auto& c : cases) {
    immagini im;
    ::testing::internal::CaptureStdout();
    const int read = im.read_cube_slice("a.cub", c.dmin, c.dmax, 2, c.weighted, response);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(read, 0);
    EXPECT_STREQ(im.name, "fig_s2");
    EXPECT_FLOAT_EQ(im.params[29], 12.f);
    EXPECT_FLOAT_EQ(im.params[31], static_cast<float>(c.dmin));
    EXPECT_FLOAT_EQ(im.params[32], static_cast<float>(c.dmax));
    EXPECT_NEAR(im.re[2][3], c.w0 * value(0, 2, 2, 3) + c.w1 * value(1, 2, 2, 3), 1e-5) << c.dmin << " " << c.dmax;
  }
}

// A window outside both rings (200 to 300 mrad) holds no detector: -2 and the image unchanged (it
// once became an image of zeros, taken for a result).
TEST(StemCube, AWindowOutsideEveryDetectorIsRefused) {
  put("a.cub", cube().bytes());
  immagini im(2, 2, 1);
  im.set_constant(7);
  ::testing::internal::CaptureStdout();
  const int read = im.read_cube_slice("a.cub", 0.2, 0.3, 2, 0, profili());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(read, -2);
  EXPECT_NE(out.find("no detector of a.cub lies in the band 200 to 300 mrad"), std::string::npos) << out;
  EXPECT_EQ(im.nx, 2);
  EXPECT_EQ(im.re[1][1], 7.f);
}

TEST(StemCube, DetectorSeriesAveragesTheRegion) {
  put("a.cub", cube().bytes());
  immagini im;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(im.read_stem_result("a.cub", 1, 0, 3, 2, 0, 0, 8), 0);  // rows 0-1, columns 1-2
  immagini full;
  ASSERT_EQ(full.read_stem_result("a.cub", 0, 0, 0, 0, 0, 1, 8), 0);
  // A region holding no pixel of the scan gave a map of zeros: refused, the image unchanged.
  immagini empty(1, 1, 1);
  empty.re[0][0] = 7;
  EXPECT_EQ(empty.read_stem_result("a.cub", 2, 2, 2, 2, 0, 0, 8), -2);
  EXPECT_EQ(empty.read_stem_result("a.cub", 40, 40, 45, 45, 0, 0, 8), -2);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(empty.nx, 1);
  EXPECT_EQ(empty.re[0][0], 7.f);
  ASSERT_EQ(im.nx, kDet);
  ASSERT_EQ(im.ny, kSli);
  EXPECT_STREQ(im.name, "det vs th");
  EXPECT_STREQ(im.unit_x, "rad");  // the detector axis is an angle
  EXPECT_STREQ(im.unit_y, "A");
  for (int d = 0; d < kDet; d++)
    for (int k = 0; k < kSli; k++) {
      const double region = (value(d, k, 0, 1) + value(d, k, 0, 2) + value(d, k, 1, 1) + value(d, k, 1, 2)) / 4;
      EXPECT_NEAR(im.re[d][k], region, 1e-6);
      double all = 0;
      for (int i = 0; i < kRows; i++)
        for (int j = 0; j < kCols; j++) all += value(d, k, i, j);
      EXPECT_NEAR(full.re[d][k], all / (kRows * kCols), 1e-6);
    }
  double X, Y;
  im.get_size(X, Y);
  EXPECT_NEAR(X, 0.100 - 0.030, 1e-6);  // last minus first of the detector table
  EXPECT_NEAR(Y, 12 * 1.3575, 1e-4);  // 12 slices of 1.3575 A (word 7), not times dmax (word 8)
  EXPECT_FLOAT_EQ(im.params[29], 129.f);
}

TEST(StemCube, IntegerLayouts) {
  const cube c;
  put("wide.cub", c.bytes());
  put("narrow.cub", c.bytes(false, 4));
  put("swapped.cub", c.bytes(true));
  struct {
    const char* file;
    int swapped, width;
    bool good;
  } cases[] = {{"wide.cub", 0, 8, true},     {"narrow.cub", 0, 4, true},  {"narrow.cub", 0, 8, false},
               {"swapped.cub", 1, 8, true},  {"swapped.cub", 1, 4, true}, {"swapped.cub", 0, 8, false},
               {"wide.cub", 0, 4, false}};
  for (const auto& k : cases) {
    image3D stack;
    immagini det;
    ::testing::internal::CaptureStdout();
    const int rc = stack.read_cube(k.file, 0, 1, 0, flat_response(), k.swapped, k.width);
    const int rc2 = det.read_stem_result(k.file, 0, 0, 0, 0, k.swapped, 1, k.width);
    ::testing::internal::GetCapturedStdout();
    if (k.good) {
      ASSERT_EQ(rc, 0) << k.file << k.width;
      ASSERT_EQ(rc2, 0);
      EXPECT_NEAR(stack.get_slice(2).re[1][1], value(0, 1, 1, 1) + value(1, 1, 1, 1), 1e-6) << k.file;
    } else {
      // A wrong layout must not pass for a good read of the same values.
      EXPECT_TRUE(rc != 0 || stack.get_slice(2).re[1][1] != static_cast<float>(value(0, 1, 1, 1) + value(1, 1, 1, 1)))
          << k.file << k.width;
    }
  }
  immagini single;  // the single-thickness reader knows only the wide little-endian layout
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(single.read_cube_slice("narrow.cub", 0, 1, 0, 0, flat_response()), -1);
  ::testing::internal::GetCapturedStdout();
}

TEST(StemCube, ShortOrMalformedFilesLeaveTheTargetsUnchanged) {
  const std::string good = cube().bytes();
  std::string negative = good;
  negative[6] = static_cast<char>(0xff), negative[7] = negative[8] = negative[9] = static_cast<char>(0xff);  // nx = -1
  std::string none = good;
  none[6 + 14 * 4] = 0;  // no thicknesses: nothing bounds the images
  std::string huge = good;
  huge[6 + 14 * 3 + 3] = 0x40;  // ndet about a billion
  const std::string cases[] = {good.substr(0, good.size() - 1), good.substr(0, 50), good.substr(0, 3), negative, huge, none, ""};
  image3D stack;
  immagini keep(2, 2, 1);
  keep.re[0][0] = 9.f;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(stack.read_cube("missing.cub", 0, 1, 0, flat_response(), 0, 8), -1);
  for (const std::string& bytes : cases) {
    put("bad.cub", bytes);
    EXPECT_EQ(stack.read_cube("bad.cub", 0, 1, 0, flat_response(), 0, 8), -1) << bytes.size();
    if (bytes.size() + 1 != good.size()) {  // the two image readers do not need the counts
      EXPECT_EQ(keep.read_cube_slice("bad.cub", 0, 1, 0, 0, flat_response()), -1);
      EXPECT_EQ(keep.read_stem_result("bad.cub", 0, 0, 0, 0, 0, 1, 8), -1) << bytes.size();
    }
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("errore FILE non aperto!!\n"), std::string::npos);
  EXPECT_EQ(stack.slices(), 0);
  EXPECT_EQ(keep.nx, 2);
  EXPECT_EQ(keep.re[0][0], 9.f);
}
