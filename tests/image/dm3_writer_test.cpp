// SPDX-License-Identifier: GPL-3.0-or-later
// Saving images as DM3 from our templates and reading them back: values, sizes, header, special cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "image/gatan_cl.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"

namespace {

std::vector<unsigned char> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A non-square image with distinct values and unequal pixel sizes, so swapped axes show.
void fill(gatan_cl& g, int rows, int columns, int type) {
  immagini source(rows, columns, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      source.re[i][j] = static_cast<float>(i * 1000 + j) + 0.25f;
      if (type == 2) source.im[i][j] = -static_cast<float>(j * 1000 + i);
    }
  // Calibrated lengths, also where an extent comes to exactly 1 A (5 columns of 0.2 A).
  source.size_x.set_length(rows * 0.5);     // 0.5 angstrom per row
  source.size_y.set_length(columns * 0.2);  // 0.2 angstrom per column
  source.params[18] = 1.5f;
  source.params[16] = 300.0f;
  source.params[3] = -2.0f;
  source.params[1] = 7.5f;
  copy_immagini(g, source);
  g.verbose = false;
}

TEST(Dm3Writer, RealAndComplexImagesRoundTrip) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    gatan_cl out;
    fill(out, 48, 32, type);
    ASSERT_EQ(out.write_dm3("saved.dm3"), 0);
    std::vector<unsigned char> bytes = slurp("saved.dm3");
    ASSERT_GT(bytes.size(), 16u);
    std::uint32_t length = (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
    EXPECT_EQ(length, bytes.size());

    gatan_cl in;
    in.verbose = false;
    ASSERT_EQ(in.read_image("saved.dm3", 0), 0);
    ASSERT_EQ(in.nx, 48);
    ASSERT_EQ(in.ny, 32);
    ASSERT_EQ(in.type, type);
    for (int i = 0; i < 48; i++)
      for (int j = 0; j < 32; j++) {
        ASSERT_EQ(in.re[i][j], out.re[i][j]) << i << "," << j;
        if (type == 2) {
          ASSERT_EQ(in.im[i][j], out.im[i][j]) << i << "," << j;
        }
      }
    EXPECT_NEAR(in.size_x, 48 * 0.5, 1e-4);
    EXPECT_NEAR(in.size_y, 32 * 0.2, 1e-4);
    EXPECT_FLOAT_EQ(in.params[18], 1.5f);
    EXPECT_FLOAT_EQ(in.params[16], 300.0f);
    EXPECT_FLOAT_EQ(in.params[3], -2.0f);
    EXPECT_FLOAT_EQ(in.params[1], 7.5f);
    EXPECT_NEAR(in.params[15], 0.2, 1e-6);
    EXPECT_NEAR(in.params[14], 0.5, 1e-6);  // 0.05 nm rows, complex or real
  }
}

TEST(Dm3Writer, NonFiniteValuesAreSavedAsZero) {
  gatan_cl out;
  fill(out, 3, 3, 1);
  out.re[0][1] = std::numeric_limits<float>::quiet_NaN();
  out.re[2][2] = std::numeric_limits<float>::infinity();
  testing::internal::CaptureStdout();
  ASSERT_EQ(out.write_dm3("nan.dm3"), 0);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("NAN2 found !!!!!!!!!!!!!!\n"), std::string::npos);
  EXPECT_NE(console.find("NAN3 found !!!!!!!!!!!!!!\n"), std::string::npos);
  gatan_cl in;
  in.verbose = false;
  ASSERT_EQ(in.read_image("nan.dm3", 0), 0);
  EXPECT_EQ(in.re[0][1], 0.0f);
  EXPECT_EQ(in.re[2][2], 0.0f);
  EXPECT_EQ(in.re[1][1], out.re[1][1]);
}

TEST(Dm3Writer, ReciprocalImageWritesScaleInInverseNanometres) {
  gatan_cl out;
  fill(out, 4, 4, 1);
  out.size_x = out.size_y = 4 * 0.01;  // 0.01 1/angstrom per pixel
  std::strcpy(out.unit_x, "1/A");
  std::strcpy(out.unit_y, "1/A");  // each dimension is written in its own axis's unit
  ASSERT_EQ(out.write_dm3("recip.dm3"), 0);
  std::vector<unsigned char> bytes = slurp("recip.dm3");
  dm3_contents c;
  std::string error;
  gatan_cl reader;
  reader.verbose = false;
  ASSERT_TRUE(reader.parse_buffer(bytes.data(), bytes.size(), c, error)) << error;
  EXPECT_NEAR(c.scale[0], 0.1f, 1e-6);
  EXPECT_NEAR(c.scale[1], 0.1f, 1e-6);
  EXPECT_STREQ(c.units[0], "1/nm");
  ASSERT_EQ(reader.read_image("recip.dm3", 0), 0);
  EXPECT_NEAR(reader.size_x, 0.04, 1e-7);
  EXPECT_STREQ(reader.unit_x, "1/A");
}

TEST(Dm3Writer, MissingTemplateWritesNothing) {
  const char* old = std::getenv("DOZERU");
  std::string saved = old ? old : "";
  std::filesystem::create_directory("empty");
  setenv("DOZERU", "empty", 1);
  gatan_cl out;
  fill(out, 2, 2, 1);
  int result = out.write_dm3("none.dm3");
  if (old)
    setenv("DOZERU", saved.c_str(), 1);
  else
    unsetenv("DOZERU");
  EXPECT_EQ(result, -10);
  EXPECT_FALSE(std::filesystem::exists("none.dm3"));
}

TEST(Dm3Writer, DamagedTemplateFailsWithMessage) {
  std::vector<unsigned char> good = slurp(std::string(std::getenv("DOZERU")) + "/temp.dm3");
  ASSERT_GT(good.size(), 100u);
  std::ofstream("temp.dm3", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 60);
  gatan_cl out;
  fill(out, 2, 2, 1);
  marvitel::testing::respond_message(ui::mrOk, "template");
  EXPECT_EQ(out.write_dm3("broken.dm3"), -1);
  EXPECT_FALSE(std::filesystem::exists("broken.dm3"));
}

TEST(Dm3Writer, ColourTableOfGreyImageIsARamp) {
  gatan_cl out;
  fill(out, 2, 2, 1);
  ASSERT_EQ(out.write_dm3("clut.dm3"), 0);
  std::vector<unsigned char> bytes = slurp("clut.dm3");
  std::string text(bytes.begin(), bytes.end());
  std::size_t at = text.find("CLUT");
  ASSERT_NE(at, std::string::npos);
  std::size_t data = at + 4 + 4 + 4 + 11 * 4;  // name, "%%%%", info count, 11 info words
  ASSERT_LT(data + 256 * 6, bytes.size());
  for (int level : {0, 1, 128, 255})
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(bytes[data + level * 6 + k * 2], level);
      EXPECT_EQ(bytes[data + level * 6 + k * 2 + 1], level);
    }
}

// An independent reader (HyperSpy) opens our real and complex DM3 files with the same values, pixel
// sizes (in nm), units and beam energy.
TEST(Dm3Writer, HyperSpyReadsOurFiles) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  if (os::run_program("/usr/bin/python3", {"-c", "import hyperspy.api"}) != 0)
    GTEST_SKIP() << "HyperSpy is not installed (Debian package python3-hyperspy)";
  gatan_cl out[2];
  for (int type : {1, 2}) {
    fill(out[type - 1], 48, 32, type);  // 0.5 angstrom per row, 0.2 per column, 300 kV
    ASSERT_EQ(out[type - 1].write_dm3(("ours" + std::to_string(type) + ".dm3").c_str()), 0);
  }
  // One interpreter for both files: loading HyperSpy takes seconds.
  const char* script =
      "import warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import hyperspy.api as hs\n"
      "for t in (1, 2):\n"
      "    s = hs.load('ours%d.dm3' % t)\n"
      "    d = s.data\n"
      "    with open('seen%d.txt' % t, 'w') as f:\n"
      "        f.write('%d %d %d\\n' % (d.shape[0], d.shape[1], 1 if d.dtype.kind == 'c' else 0))\n"
      "        for ax in s.axes_manager.signal_axes: f.write('%.9g %s\\n' % (ax.scale, ax.units))\n"
      "        f.write('%.9g\\n' % s.metadata.Acquisition_instrument.TEM.beam_energy)\n"
      "        for i, j in ((0, 0), (0, 31), (47, 0), (47, 31), (17, 5)):\n"
      "            v = complex(d[i, j])\n"
      "            f.write('%d %d %.9g %.9g\\n' % (i, j, v.real, v.imag))\n";
  ASSERT_EQ(os::run_program("/usr/bin/python3", {"-c", script}), 0);
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const gatan_cl& o = out[type - 1];
    std::ifstream seen("seen" + std::to_string(type) + ".txt");
    int rows = 0, columns = 0, complex_data = -1;
    seen >> rows >> columns >> complex_data;
    EXPECT_EQ(rows, 48);
    EXPECT_EQ(columns, 32);
    EXPECT_EQ(complex_data, type == 2 ? 1 : 0);
    // The first signal axis runs along a row (the columns), the second down the rows.
    double scale_x = 0, scale_y = 0, kv = 0;
    std::string unit_x, unit_y;
    seen >> scale_x >> unit_x >> scale_y >> unit_y >> kv;
    EXPECT_NEAR(scale_x, 0.02, 1e-7);
    EXPECT_NEAR(scale_y, 0.05, 1e-7);
    EXPECT_EQ(unit_x, "nm");
    EXPECT_EQ(unit_y, "nm");
    EXPECT_NEAR(kv, 300.0, 1e-4);
    for (int k = 0; k < 5; k++) {
      int i = -1, j = -1;
      double re = 0, im = 0;
      seen >> i >> j >> re >> im;
      ASSERT_TRUE(seen) << "HyperSpy printed too little";
      EXPECT_FLOAT_EQ(static_cast<float>(re), o.re[i][j]) << i << "," << j;
      EXPECT_FLOAT_EQ(static_cast<float>(im), type == 2 ? o.im[i][j] : 0.0f) << i << "," << j;
    }
  }
}

}  // namespace

// A file whose rows carry no usable scale (0, NaN or negative): that axis takes the columns' pixel
// size, not their extent (3 rows of 0.2 A are 0.6 A; copying the 5 columns' extent gave 1.0; NaN
// gave an extent of nan and -0.05 nm one of -1.5).
TEST(Dm3Writer, AxisWithoutScaleTakesTheOtherAxisPixelSize) {
  for (float bad : {0.0f, std::nanf(""), -0.05f}) {
    SCOPED_TRACE(bad);
    gatan_cl out;
    fill(out, 3, 5, 1);  // 0.5 A rows (0.05 nm), 0.2 A columns (0.02 nm)
    ASSERT_EQ(out.write_dm3("one_scale.dm3"), 0);
    std::vector<unsigned char> bytes = slurp("one_scale.dm3");
    const float row_scale = 0.05f;
    unsigned char le[4], be[4], bad_le[4], bad_be[4];
    std::memcpy(le, &row_scale, 4);
    std::memcpy(bad_le, &bad, 4);
    for (int k = 0; k < 4; k++) be[k] = le[3 - k], bad_be[k] = bad_le[3 - k];
    int patched = 0;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at++) {
      if (std::memcmp(&bytes[at], le, 4) == 0) {
        std::memcpy(&bytes[at], bad_le, 4);
        patched++;
      } else if (std::memcmp(&bytes[at], be, 4) == 0) {
        std::memcpy(&bytes[at], bad_be, 4);
        patched++;
      }
    }
    ASSERT_GE(patched, 1);
    std::ofstream("one_scale.dm3", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    gatan_cl reader;
    reader.verbose = false;
    testing::internal::CaptureStdout();
    ASSERT_EQ(reader.read_image("one_scale.dm3", 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(reader.size_y, 1.0, 1e-6);  // 5 columns of 0.2 A
    EXPECT_NEAR(reader.size_x, 0.6, 1e-6);  // 3 rows at the columns' 0.2 A
  }
}
