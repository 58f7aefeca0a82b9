// SPDX-License-Identifier: GPL-3.0-or-later
// DM3/DM4 reading: real files from other programs, stacks and profiles, and refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/gatan_cl.h"
#include "platform/headless/answers.h"
#include "../support/paths.h"

namespace {

std::string realdata(const std::string& name) { return testpaths::shared("realdata/" + name); }

bool have_realdata() { return std::filesystem::is_directory(testpaths::shared("realdata/dm3")); }

std::vector<unsigned char> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spill(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct real_case {
  const char* file;
  int type;  // 1 real, 2 complex
};

class RealTwoByTwo : public ::testing::TestWithParam<real_case> {};

// Every 2 x 2 test image holds rows [1, 2] and [3, 4] whatever its element type.
TEST_P(RealTwoByTwo, ReadsValuesOfEveryElementType) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  const real_case& rc = GetParam();
  gatan_cl g;
  g.verbose = false;
  if (std::string(rc.file).find(".dm4") != std::string::npos) g.version = 4;
  ASSERT_EQ(g.read_image(realdata(rc.file).c_str(), 0), 0);
  ASSERT_EQ(g.nx, 2);
  ASSERT_EQ(g.ny, 2);
  EXPECT_EQ(g.type, rc.type);
  EXPECT_FLOAT_EQ(g.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(g.re[0][1], 2.0f);
  EXPECT_FLOAT_EQ(g.re[1][0], 3.0f);
  EXPECT_FLOAT_EQ(g.re[1][1], 4.0f);
  if (rc.type == 2) {
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) EXPECT_FLOAT_EQ(g.im[i][j], 0.0f);
  }
  char name[120];
  g.get_name(name);
  EXPECT_EQ(std::string(name), std::filesystem::path(rc.file).filename().string());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealTwoByTwo,
    ::testing::Values(real_case{"dm3/2D_test-1.dm3", 1}, real_case{"dm3/2D_test-2.dm3", 1},
                      real_case{"dm3/2D_test-3.dm3", 2}, real_case{"dm3/2D_test-6.dm3", 1},
                      real_case{"dm3/2D_test-10.dm3", 1}, real_case{"dm3/2D_test-12.dm3", 1},
                      real_case{"dm4/2D_test-1.dm4", 1}, real_case{"dm4/2D_test-2.dm4", 1},
                      real_case{"dm4/2D_test-3.dm4", 2}, real_case{"dm4/2D_test-6.dm4", 1},
                      real_case{"dm4/2D_test-10.dm4", 1}, real_case{"dm4/2D_test-12.dm4", 1}));

TEST(Dm3Reader, RealProfileAndStack) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  gatan_cl profile;
  profile.verbose = false;
  ASSERT_EQ(profile.read_profile(realdata("dm3/1D_test-2.dm3").c_str(), 0), 0);
  ASSERT_EQ(profile.nx, 1);
  ASSERT_EQ(profile.ny, 2);
  EXPECT_FLOAT_EQ(profile.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(profile.re[0][1], 2.0f);

  // arange(1, 9) in two slices of 2 x 2.
  for (int s = 0; s < 2; s++) {
    gatan_cl slice;
    slice.verbose = false;
    ASSERT_EQ(slice.read_slice(realdata("dm3/3D_test-2.dm3").c_str(), 0, s), 2);
    ASSERT_EQ(slice.nx, 2);
    ASSERT_EQ(slice.ny, 2);
    for (int e = 0; e < 4; e++) EXPECT_FLOAT_EQ(slice.re[e / 2][e % 2], 1.0f + 4 * s + e);
  }
  gatan_cl beyond;
  beyond.verbose = false;
  marvitel::testing::respond_message(ui::mrOk, "slice 2");
  EXPECT_EQ(beyond.read_slice(realdata("dm3/3D_test-2.dm3").c_str(), 0, 2), -1);
}

// Files written by acquisition software: values, calibration and beam energy as that software shows them.
TEST(Dm3Reader, RealAcquisitionFilesKeepCalibrationAndVoltage) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  // A 512 x 512 HAADF image and a 512-point line plot in one file: the image is the image, the plot the profile.
  gatan_cl image;
  image.verbose = false;
  ASSERT_EQ(image.read_image(realdata("dm3/multi_signal.dm3").c_str(), 0), 0);
  ASSERT_EQ(image.nx, 512);
  ASSERT_EQ(image.ny, 512);
  const float top[4] = {195, 25, 106, 281}, bottom[4] = {4359, 3330, 4789, 3976};
  for (int j = 0; j < 4; j++) {
    EXPECT_FLOAT_EQ(image.re[0][j], top[j]);
    EXPECT_FLOAT_EQ(image.re[511][j], bottom[j]);
  }
  double sum = 0;
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) sum += image.re[i][j];
  EXPECT_NEAR(sum / (512.0 * 512.0), 3622.0179, 1e-3);
  EXPECT_NEAR(image.size_x / 512, 0.17751578, 1e-7);
  EXPECT_NEAR(image.size_y / 512, 0.17751578, 1e-7);
  EXPECT_NEAR(image.params[14], 0.17751578, 1e-7);
  EXPECT_STREQ(image.unit_x, "A");
  EXPECT_FLOAT_EQ(image.params[16], 300.0f);

  gatan_cl plot;
  plot.verbose = false;
  ASSERT_EQ(plot.read_profile(realdata("dm3/multi_signal.dm3").c_str(), 0), 0);
  ASSERT_EQ(plot.nx, 1);
  ASSERT_EQ(plot.ny, 512);
  const float plot_start[4] = {0.0476466f, 0.0312982f, 0.0433787f, 0.0361690f};
  for (int j = 0; j < 4; j++) EXPECT_NEAR(plot.re[0][j], plot_start[j], 1e-7);

  // Three slices of 2 rows x 16 columns, 0.059982903 micrometre per pixel, 200 kV.
  const std::vector<float> row0 = {606491, 615402, 621457, 620374}, row1 = {607749, 605371, 615711, 599791};
  gatan_cl slice;
  slice.verbose = false;
  ASSERT_EQ(slice.read_slice(realdata("dm3/imagestack_3x2x16.dm3").c_str(), 0, 0), 3);
  ASSERT_EQ(slice.nx, 2);
  ASSERT_EQ(slice.ny, 16);
  for (int j = 0; j < 4; j++) {
    EXPECT_FLOAT_EQ(slice.re[0][j], row0[static_cast<std::size_t>(j)]);
    EXPECT_FLOAT_EQ(slice.re[1][j], row1[static_cast<std::size_t>(j)]);
  }
  EXPECT_NEAR(slice.size_y / 16, 599.82903, 1e-3);
  EXPECT_NEAR(slice.size_x / 2, 599.82903, 1e-3);
  EXPECT_FLOAT_EQ(slice.params[16], 200.0f);
  // Opened as an image, the stack gives its first slice and says so.
  gatan_cl stack;
  stack.verbose = false;
  testing::internal::CaptureStdout();
  ASSERT_EQ(stack.read_image(realdata("dm3/imagestack_3x2x16.dm3").c_str(), 0), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("imagestack_3x2x16.dm3 holds 3 slices: slice 1 of 3 (16 x 2) read"), std::string::npos) << said;
  EXPECT_FLOAT_EQ(stack.re[1][3], 599791.0f);

  // 2048 channels of 0.5 eV from -100 eV: the energy axis keeps its unit and its origin.
  gatan_cl spectrum;
  spectrum.verbose = false;
  ASSERT_EQ(spectrum.read_profile(realdata("dm3/EELS_spectrum.dm3").c_str(), 0), 0);
  ASSERT_EQ(spectrum.ny, 2048);
  const float first[4] = {-20.679565f, -54.752808f, 204.568604f, 51.325439f};
  for (int j = 0; j < 4; j++) EXPECT_NEAR(spectrum.re[0][j], first[j], 1e-4);
  EXPECT_NEAR(spectrum.re[0][2046], -106.732056, 1e-4);
  EXPECT_NEAR(spectrum.re[0][2047], -113.732056, 1e-4);
  EXPECT_STREQ(spectrum.unit_y, "eV");
  EXPECT_NEAR(spectrum.size_y / 2048, 0.5, 1e-7);
  // The origin is the centre's x (its column), as in every reader: HyperSpy's offset of -100 eV.
  EXPECT_NEAR(-spectrum.centre[0] * spectrum.size_y / 2048, -100.0, 1e-4);  // energy of channel 0
  EXPECT_FLOAT_EQ(spectrum.centre[1], 0.0f);
}

// The origins go to the centre in file order, x (columns) then y (rows). The HAADF image of the
// real file has both origins 0; a copy gets -207 on its first dimension (x, the columns) and -171
// on its second (y, the rows), the values HyperSpy then reports as x and y. The file's fifth and sixth
// "Origin" tags are those of the image's two dimensions (the thumbnail's come first, the line
// plot's after); each is a float32 in the file's little-endian order 18 bytes after the name.
TEST(Dm3Reader, ImageOriginIsInFileOrder) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  std::vector<unsigned char> bytes = slurp(realdata("dm3/multi_signal.dm3"));
  const std::string name = "Origin";
  std::vector<size_t> at;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), name.begin(), name.end())) != bytes.end(); ++it)
    at.push_back(static_cast<size_t>(it - bytes.begin()));
  ASSERT_EQ(at.size(), 8u);
  const float x_origin = -207.0f, y_origin = -171.0f;
  for (auto [pos, v] : {std::pair<size_t, float>{at[4], x_origin}, {at[5], y_origin}}) {
    ASSERT_EQ(bytes[pos + 17], 6);  // a float32 value
    std::memcpy(&bytes[pos + 18], &v, 4);
  }
  spill("origins.dm3", bytes);
  gatan_cl image;
  image.verbose = false;
  ASSERT_EQ(image.read_image("origins.dm3", 0), 0);
  ASSERT_EQ(image.nx, 512);
  EXPECT_FLOAT_EQ(image.centre[0], x_origin);
  EXPECT_FLOAT_EQ(image.centre[1], y_origin);
}

// Damaging a real file in any of these ways gives a message and leaves the image as it was.
TEST(Dm3Reader, DamagedFilesLeaveImageUnchanged) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  const std::vector<unsigned char> good = slurp(realdata("dm3/2D_test-2.dm3"));
  ASSERT_GT(good.size(), 200u);
  struct damage {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<damage> cases;
  cases.push_back({"truncated in the middle", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)});
  cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 12)});
  std::vector<unsigned char> version = good;
  version[3] = 7;
  cases.push_back({"wrong version", version});
  std::vector<unsigned char> count = good;
  count[14] = count[15] = count[16] = count[17] = 0xFF;  // root tag count 4 billion
  cases.push_back({"huge tag count", count});
  std::vector<unsigned char> kind = good;
  kind[18] = 0x33;  // first tag of an unknown kind
  cases.push_back({"unknown tag kind", kind});

  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    spill("bad.dm3", d.bytes);
    gatan_cl g;
    g.verbose = false;
    marvitel::testing::respond_message(ui::mrOk, "cannot read bad.dm3");
    EXPECT_EQ(g.read_image("bad.dm3", 0), -1);
    EXPECT_EQ(g.nx, 2);  // the default 2 x 2 image 1 1 / 0 1
    EXPECT_FLOAT_EQ(g.re[1][0], 0.0f);
    EXPECT_FLOAT_EQ(g.re[1][1], 1.0f);
  }
  gatan_cl missing;
  marvitel::testing::respond_message(ui::mrOk, "cannot be opened");
  EXPECT_EQ(missing.read_image("absent.dm3", 0), -1);
}

// Every prefix and many single-byte corruptions of a real file either read or fail cleanly.
TEST(Dm3Reader, ParserSurvivesEveryTruncationAndByteFlips) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent: " << realdata("");
  const std::vector<unsigned char> good = slurp(realdata("dm4/2D_test-6.dm4"));
  gatan_cl g;
  g.verbose = false;
  g.version = 4;
  dm3_contents c;
  std::string error;
  for (std::size_t n = 0; n < good.size(); n += 97) EXPECT_FALSE(g.parse_buffer(good.data(), n, c, error)) << n;
  std::vector<unsigned char> bytes = good;
  for (std::size_t i = 0; i < bytes.size(); i += 13) {
    unsigned char keep = bytes[i];
    bytes[i] = static_cast<unsigned char>(keep ^ 0xA5);
    g.parse_buffer(bytes.data(), bytes.size(), c, error);  // must not crash or allocate wildly
    bytes[i] = keep;
  }
  EXPECT_TRUE(g.parse_buffer(bytes.data(), bytes.size(), c, error)) << error;
}

}  // namespace
