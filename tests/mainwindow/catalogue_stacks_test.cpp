// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's 3D menu and its states, stack files, sums and products over the selection,
// statistics, histograms and angular momenta into curves, and unions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "image/image3D.h"
#include "tests/mainwindow/catalogue_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/paths.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

class CatalogueSeries : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
  }
  bool enabled(const char* name) { return w->MainMenu1->find_item(name)->Enabled(); }
  int put_constant(const char* name, int rows, int cols, double v) {
    return put(name, rows, cols, [v](int, int) { return v; });
  }
  const profili& profile(int k) { return form->profiles.get_item(k); }
};

TEST_F(CatalogueSeries, CreateFromStackPrintsTheFirstNineAndTheTwentiethAndLoadsTheMenu) {
  EXPECT_TRUE(enabled("create1"));
  EXPECT_TRUE(enabled("import1"));
  EXPECT_TRUE(enabled("FT1"));
  for (const char* name : {"delete2", "section2", "project1", "Printcenters1", "export1", "expandimages1"})
    EXPECT_FALSE(enabled(name)) << name;
  for (int k = 1; k <= 25; k++) put_constant(("i" + std::to_string(k)).c_str(), 2, 2, k);
  w->refresh_list();
  for (int i = 0; i < 25; i++) w->im_lista->SetSelected(i, true);
  const std::string out = click("create1");
  for (int k = 1; k <= 25; k++) {
    const bool printed = k < 10 || k == 20;
    EXPECT_EQ(out.find("added " + std::to_string(k) + " i" + std::to_string(k) + "\n") != std::string::npos, printed)
        << k;
  }
  EXPECT_EQ(form->stacks[0].slices(), 25);
  EXPECT_FALSE(enabled("create1"));
  EXPECT_FALSE(enabled("import1"));
  EXPECT_TRUE(enabled("delete2"));
  EXPECT_TRUE(enabled("expandimages1"));
  const int before = count();
  click("expandimages1");
  EXPECT_EQ(count(), before + 25);
  click("delete2");
  EXPECT_EQ(form->stacks[0].slices(), 0);
  EXPECT_TRUE(enabled("create1"));
  EXPECT_FALSE(enabled("delete2"));
}

TEST_F(CatalogueSeries, CreateFromStackRefusesSlicesOfOtherPixelSizesNamingThem) {
  // 4 x 6 slices over 8 x 12, 20 x 30 and 8 x 12 A: pixels of 2 A and of 5 A do not make one stack.
  const double extents[3][2] = {{8, 12}, {20, 30}, {8, 12}};
  for (int s = 0; s < 3; s++)
    put(("p" + std::to_string(s)).c_str(), 4, 6, [s](int i, int j) { return s + i + j; }, nullptr, extents[s][0],
        extents[s][1]);
  select({0, 1, 2});
  marvitel::testing::respond_message(ui::mrOk, "p1");
  click("create1");
  EXPECT_EQ(form->stacks[0].slices(), 0);
  EXPECT_TRUE(enabled("create1"));
  // p0 and p2 share their pixels of 2 x 2 A: they make a stack.
  select({0, 2});
  click("create1");
  EXPECT_EQ(form->stacks[0].slices(), 2);
}

TEST_F(CatalogueSeries, CreateFromStackKeepsBothPlanesOfComplexSlicesOfOtherSizes) {
  // Complex slices of 8 x 8 and 6 x 6 (same pixels): the smaller one grows to 8 x 8 and keeps its
  // imaginary plane, its edge repeated outwards as the real plane's is.
  put("c8", 8, 8, [](int i, int j) { return i + j; }, [](int i, int j) { return 100 + i - j; }, 8, 8);
  put("c6", 6, 6, [](int i, int j) { return 10 * i + j; }, [](int i, int j) { return -10.0 * i - j; }, 6, 6);
  select({0, 1});
  click("create1");
  ASSERT_EQ(form->stacks[0].slices(), 2);
  const immagini& grown = form->stacks[0].get_slice(2);
  ASSERT_EQ(grown.nx, 8);
  ASSERT_EQ(grown.type, 2);
  ASSERT_NE(grown.im, nullptr);
  // Slice row 3, column 4 is the 6 x 6 image's row 2, column 3 (a margin of 1).
  EXPECT_FLOAT_EQ(grown.re[3][4], 23.0f);
  EXPECT_FLOAT_EQ(grown.im[3][4], -23.0f);
  EXPECT_FLOAT_EQ(grown.im[0][0], 0.0f);  // the corner repeats the 6 x 6 image's (0, 0)
  EXPECT_FLOAT_EQ(grown.im[7][7], -55.0f);
}

TEST_F(CatalogueSeries, SectionAndProjectCutTheStackAndRefuseOtherAxes) {
  for (int s = 0; s < 3; s++) put(("s" + std::to_string(s)).c_str(), 4, 6, [s](int i, int j) { return 100 * s + 10 * i + j; });
  select({0, 1, 2});
  click("create1");
  const int before = count();
  answer({"0", "1"});
  click("section2");
  ASSERT_EQ(count(), before + 1);
  ASSERT_EQ(last().nx, 4);
  ASSERT_EQ(last().ny, 3);
  EXPECT_FLOAT_EQ(last().re[2][1], 100 + 20 + 4);  // slice 2, row 2, column 6 / 2 + 1
  answer({"1", "0"});
  click("project1");
  ASSERT_EQ(last().nx, 6);
  EXPECT_FLOAT_EQ(last().re[5][0], 0 + 10 + 20 + 30 + 4 * 5);
  answer({"7", "0"});
  mt::respond_message(ui::mrOk, "xyz");
  click("section2");
  answer({}, {}, ui::mrCancel);
  click("project1");
  EXPECT_EQ(count(), before + 2);
}

TEST_F(CatalogueSeries, ExportAndImportKeepTheVolumeAndCancelKeepsTheMenuState) {
  // 3 x 4 pixels over 10 x 45 A.
  for (int s = 0; s < 2; s++)
    put(("s" + std::to_string(s)).c_str(), 3, 4, [s](int i, int j) { return s - 0.5 * i + j; }, nullptr, 10, 45);
  select({0, 1});
  click("create1");
  mt::respond_save_file("v.bih");
  click("export1");
  ASSERT_TRUE(fs::exists("v.bih"));
  EXPECT_EQ(fs::file_size("v.bih"), 19u * 2 + 4u * 3 * 4 * 2);
  mt::respond_save_file("v.bin");
  click("export1");
  EXPECT_EQ(fs::file_size("v.bin"), 2u * 3 * 4 * 2);
  click("delete2");
  mt::respond_cancel_file();
  click("import1");
  EXPECT_TRUE(enabled("create1")) << "Cancel keeps the empty state";
  EXPECT_FALSE(enabled("delete2"));
  mt::respond_open_file("v.bih");
  answer({});
  click("import1");
  EXPECT_FALSE(enabled("create1"));
  ASSERT_EQ(form->stacks[0].slices(), 2);
  EXPECT_FLOAT_EQ(form->stacks[0].get_slice(2).re[2][3], 1 - 1.0f + 3);
  // The header keeps the calibration (it came back 1 x 1), and a capital ending reads the header.
  EXPECT_NEAR(form->stacks[0].get_slice(2).size_x, 10.0, 1e-5);
  EXPECT_NEAR(form->stacks[0].get_slice(2).size_y, 45.0, 4.5e-5);
  click("delete2");
  fs::copy_file("v.bih", "V.BIH");
  mt::respond_open_file("V.BIH");
  answer({});
  click("import1");
  ASSERT_EQ(form->stacks[0].slices(), 2);
  EXPECT_FLOAT_EQ(form->stacks[0].get_slice(1).re[2][3], -1.0f + 3);
  EXPECT_NEAR(form->stacks[0].get_slice(1).size_y, 45.0, 4.5e-5);
}

TEST_F(CatalogueSeries, VolumeLevelsSpanEveryRowAndColumnAndNeverWrap) {
  // The largest value sits in the last column of slice 1, the smallest in the last row of slice 0.
  auto value = [](int s, int i, int j) { return 1000.0 * (s - 0.5 * i + j) + 7.0 * ((i * 5 + j * 3) % 4); };
  for (int s = 0; s < 2; s++) put(("s" + std::to_string(s)).c_str(), 3, 4, [&](int i, int j) { return value(s, i, j); });
  double lo = 1e30, hi = -1e30;
  for (int s = 0; s < 2; s++)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++) lo = std::min(lo, value(s, i, j)), hi = std::max(hi, value(s, i, j));
  ASSERT_EQ(hi, value(1, 0, 3));
  ASSERT_EQ(lo, value(0, 2, 0));
  auto levels = [](const char* path) {
    const std::string bytes = testfiles::slurp(path);
    std::vector<int> out;
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
      out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[k]) | static_cast<uint8_t>(bytes[k + 1]) << 8));
    return out;
  };
  auto check = [&](const std::vector<int>& got, double top) {
    ASSERT_EQ(got.size(), 2u * 3 * 4);
    int k = 0, highest = 0, lowest = 1 << 20;
    for (int s = 0; s < 2; s++)
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++, k++) {
          EXPECT_NEAR(got[k], std::floor((value(s, i, j) - lo) * top / (hi - lo)), 1) << s << " " << i << " " << j;
          highest = std::max(highest, got[k]), lowest = std::min(lowest, got[k]);
        }
    EXPECT_EQ(lowest, 0);
    EXPECT_GE(highest, top - 1);
    EXPECT_LE(highest, top);
  };
  select({0, 1});
  click("create1");
  mt::respond_save_file("v.bin");
  click("export1");
  check(levels("v.bin"), 32385);
  select({0, 1});
  click("export3D1");
  check(levels("image3d.bin"), 255);
}

TEST_F(CatalogueSeries, DmStackImportReadsEverySliceUpToMax) {
  const std::string path = testpaths::shared("realdata/dm3/imagestack_3x2x16.dm3");
  if (!fs::exists(path)) GTEST_SKIP() << "shared real-data folder absent";
  mt::respond_open_file(path);
  answer({"0", "3"});
  click("import1");
  EXPECT_EQ(form->stacks[0].slices(), 3);
  EXPECT_TRUE(enabled("delete2"));
}

TEST_F(CatalogueSeries, FourierTransformOfTheStackGoesToTheSecondStackAndTheArchive) {
  for (int s = 0; s < 2; s++) put_constant("c", 4, 4, 2.0);
  select({0, 1});
  click("create1");
  const int before = count();
  answer({});
  click("FT1");
  ASSERT_EQ(count(), before + 2);
  EXPECT_STREQ(last().name, "FT");
  EXPECT_NEAR(std::hypot(image(before).re[0][0], image(before).im[0][0]), 2.0, 1e-5);
  EXPECT_NEAR(std::hypot(image(before).re[1][1], image(before).im[1][1]), 0.0, 1e-5);
}

TEST_F(CatalogueSeries, SumsWeighTheirImagesAsAsked) {
  put("a", 2, 3, [](int i, int j) { return 1 + i + j; });
  put("b", 2, 3, [](int i, int j) { return 5 - i * j; });
  image(1).set_param(2, 33);
  image(2).set_param(6, 33);
  image(1).set_param(1.5f, 10);
  image(2).set_param(4.0f, 10);
  select({0, 1});
  click("sum1");
  EXPECT_STREQ(last().name, "somma");
  EXPECT_FLOAT_EQ(last().re[1][2], 4 + 3);
  click("weighted1");
  EXPECT_STREQ(last().name, "somma");
  EXPECT_FLOAT_EQ(last().params[33], 8);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(last().re[i][j], (2.0 * (1 + i + j) + 6.0 * (5 - i * j)) / 8, 1e-5);
  // Intensity-weighted mean of header slot 10.
  click("throughimagesparamaverage1");
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      const double a = 1 + i + j, b = 5 - i * j;
      EXPECT_NEAR(last().re[i][j], (1.5 * a + 4 * b) / (a + b), 1e-5);
    }
  // An image without its count of configurations cannot be weighted: nothing is appended.
  image(1).set_param(0, 33);
  image(2).set_param(0, 33);
  const int before = count();
  mt::respond_message(ui::mrOk, "has no count of TDS configurations (header slot 33)");
  click("weighted1");
  EXPECT_EQ(count(), before);
}

// Three images weighted by their TDS counts 3, 5, 8 and by their header slot 10 of 1.5, 4, 7.5.
// Expected pixels from numpy: (3a + 5b + 8c) / 16 and (1.5a + 4b + 7.5c) / (a + b + c) over
// a = 1 + i + j, b = 5 - ij, c = 2 + ij / 2 on the 2 x 3 grid.
TEST_F(CatalogueSeries, TdsSumAndParameterAverageOverThreeImages) {
  put("a", 2, 3, [](int i, int j) { return 1 + i + j; });
  put("b", 2, 3, [](int i, int j) { return 5 - i * j; });
  put("c", 2, 3, [](int i, int j) { return 2 + 0.5 * i * j; });
  const float counts[] = {3, 5, 8}, values[] = {1.5f, 4, 7.5f};
  for (int k = 0; k < 3; k++) {
    image(k + 1).set_param(counts[k], 33);
    image(k + 1).set_param(values[k], 10);
  }
  select({0, 1, 2});
  click("weighted1");
  EXPECT_FLOAT_EQ(last().params[33], 16);
  const double tds[2][3] = {{2.75, 2.9375, 3.125}, {2.9375, 3.0625, 3.1875}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(last().re[i][j], tds[i][j], 1e-5) << i << " " << j;
  click("throughimagesparamaverage1");
  const double mean[2][3] = {{4.5625, 4.2222222222, 3.95}, {4.2222222222, 4.1315789474, 4.05}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(last().re[i][j], mean[i][j], 1e-5) << i << " " << j;
}

TEST_F(CatalogueSeries, ProductsQuotientsAndPairs) {
  // 3 x 3: a 2 x 2 image stands for an unset operand.
  for (double v : {2.0, 4.0, 3.0, 12.0, 7.0}) put_constant("v", 3, 3, v);
  set_arg(2, 1);  // arg2 = image 2 (value 4)
  select({0, 1, 2, 3, 4});
  int before = count();
  click("Imxarg21");
  ASSERT_EQ(count(), before + 5);
  EXPECT_FLOAT_EQ(image(before + 3).re[1][1], 48.0f);
  before = count();
  set_arg(2, 1);
  click("imxim21");
  EXPECT_FLOAT_EQ(image(before + 2).re[0][0], 0.75f);
  before = count();
  click("x11");
  EXPECT_FLOAT_EQ(image(before + 4).re[0][0], 49.0f);
  before = count();
  click("im1im21");
  ASSERT_EQ(count(), before + 2);  // 2/4 and 3/12; the fifth has no partner
  EXPECT_FLOAT_EQ(image(before).re[0][0], 0.5f);
  EXPECT_FLOAT_EQ(image(before + 1).re[1][0], 0.25f);
}

// Images of one count over two pixel sizes do not add pixel by pixel: the sums, products,
// quotients and weighted means refuse them, naming the image, and append nothing.
TEST_F(CatalogueSeries, SumsAndProductsRefuseAnotherPixelSize) {
  put("fine", 3, 3, [](int i, int j) { return 1.0 + i + j; }, nullptr, 0.6, 0.6);
  put("coarse", 3, 3, [](int i, int j) { return 2.0 + i * j; }, nullptr, 1.2, 1.2);
  for (int k = 1; k <= 2; k++) {
    image(k).set_param(static_cast<float>(k), 10);
    image(k).set_param(2.0f, 33);
  }
  set_arg(2, 1);  // arg2 = "coarse"
  const int before = count();
  for (const char* entry : {"sum1", "weighted1", "Imxarg21", "imxim21", "im1im21", "throughimagesparamaverage1"}) {
    select({0, 1});
    if (std::string(entry) == "Imxarg21" || std::string(entry) == "imxim21") select({0});
    mt::respond_message(ui::mrOk, "the calibrations must agree");
    click(entry);
    EXPECT_EQ(count(), before) << entry;
  }
}

// "find surface tilt" fits a parabola through each pixel's values against header slot 10: with
// fewer than three distinct values of the slot every pixel would be 0. Refused, naming the slot.
TEST_F(CatalogueSeries, SurfaceTiltNeedsThreeDistinctHeaderValues) {
  for (int s = 0; s < 3; s++) {
    put("t", 4, 4, [s](int i, int) { return 5 + std::pow(s - 1.0 - 0.25 * i, 2); });
    image(s + 1).set_param(s == 2 ? 1.0f : static_cast<float>(s), 10);
  }
  select({0, 1, 2});
  const int before = count();
  mt::respond_message(ui::mrOk, "header slot 10 takes 2 value(s)");
  click("findsurfacetilt1");
  EXPECT_EQ(count(), before);
}

// Three slot values, but images that do not stack pixel for pixel (another size, another pixel
// size) or a pixel that is no number: refused with a message, nothing added.
TEST_F(CatalogueSeries, SurfaceTiltRefusesImagesThatDoNotStack) {
  const auto three = [&](int rows3, double pixel3, bool nan_pixel) {
    const int first = count();
    for (int s = 0; s < 3; s++) {
      const int rows = s == 2 ? rows3 : 4;
      put("t", rows, 4, [s](int i, int) { return 5 + std::pow(s - 1.0 - 0.25 * i, 2); }, nullptr,
          s == 2 ? pixel3 : 0.5, s == 2 ? pixel3 : 0.5);
      image(first + s).set_param(static_cast<float>(s), 10);
    }
    if (nan_pixel) image(first + 1).re[2][3] = std::nanf("");
    select({first - 1, first, first + 1});
  };
  for (const auto& [rows3, pixel3, nan_pixel, says] :
       {std::tuple{5, 0.5, false, "the sizes must agree"}, std::tuple{4, 1.0, false, "calibrations must agree"},
        std::tuple{4, 0.5, true, "not a finite number"}}) {
    three(rows3, pixel3, nan_pixel);
    const int before = count();
    mt::respond_message(ui::mrOk, says);
    click("findsurfacetilt1");
    EXPECT_EQ(count(), before) << says;
  }
}

TEST_F(CatalogueSeries, LzOfAVortexIsMinusItsChargeWithThetaFromColumnsTowardsRows) {
  for (int m = 1; m <= 3; m++)
    put("vortex", 128, 128,
        [m](int i, int j) {
          const double x = j - 64, y = i - 64, r = std::hypot(x, y);
          return std::pow(r, m) * std::exp(-r * r / 256) * std::cos(m * std::atan2(y, x));
        },
        [m](int i, int j) {
          const double x = j - 64, y = i - 64, r = std::hypot(x, y);
          return std::pow(r, m) * std::exp(-r * r / 256) * std::sin(m * std::atan2(y, x));
        });
  select({0, 1, 2});
  const int before = form->profiles.get_count();
  click("Lz1");
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& lz = profile(before);
  EXPECT_STREQ(lz.name_text(), "Lz ");
  ASSERT_EQ(lz.get_len(), 3);
  for (int m = 1; m <= 3; m++) {
    EXPECT_DOUBLE_EQ(lz.get_x(m - 1), m - 1);
    EXPECT_NEAR(lz.get_y(m - 1), -m, 0.01 * m) << m;
  }
}

TEST_F(CatalogueSeries, StatisticClipsTheRectangleAndStopsOnAnEmptyOne) {
  for (int s = 0; s < 3; s++) put("s", 4, 4, [s](int i, int j) { return s + (i >= 2 && j >= 2 ? 10 : 0); });
  select({0, 1, 2});
  const int before = form->profiles.get_count();
  // Region from (2, 2) running past the image: clipped to the 2 x 2 corner of 10 + s.
  answer({"2", "2", "50", "50"}, {0, 0});
  click("statistic1");
  ASSERT_EQ(form->profiles.get_count(), before + 4);
  const char* names[4] = {"med list", "sig list", "max list", "min list"};
  for (int k = 0; k < 4; k++) EXPECT_STREQ(profile(before + k).name_text(), names[k]);
  for (int s = 0; s < 3; s++) {
    EXPECT_DOUBLE_EQ(profile(before).get_x(s), s);
    EXPECT_NEAR(profile(before).get_y(s), 10 + s, 1e-6);
    EXPECT_NEAR(profile(before + 3).get_y(s), 10 + s, 1e-6);
  }
  EXPECT_EQ(image(1).roi().left, 2);
  EXPECT_EQ(image(1).roi().right, 4);
  // A rectangle outside every image: a message, no curve, regions untouched.
  answer({"9", "9", "3", "3"}, {0, 0});
  mt::respond_message(ui::mrOk, "no pixel");
  click("statistic1");
  EXPECT_EQ(form->profiles.get_count(), before + 4);
  EXPECT_EQ(image(1).roi().right, 4);
  // Thickness on x: slot 7 times slot 29.
  image(3).set_param(2.5f, 7);
  image(3).set_param(4, 29);
  answer({}, {1, 1});
  click("statistic1");
  EXPECT_DOUBLE_EQ(profile(before + 4).get_x(2), 10.0);
}

// Statistics of the stored values: a logarithmic display changes none of them.
TEST_F(CatalogueSeries, StatisticReadsStoredValuesWhateverTheDisplay) {
  put("s", 2, 2, [](int i, int j) { return 1 + 2 * i + j; });  // 1, 2, 3, 4
  image(1).set_log(1);
  select({0});
  const int before = form->profiles.get_count();
  answer({}, {1, 0});
  click("statistic1");
  ASSERT_EQ(form->profiles.get_count(), before + 4);
  EXPECT_NEAR(profile(before).get_y(0), 2.5, 1e-6);                  // mean
  EXPECT_NEAR(profile(before + 1).get_y(0), std::sqrt(1.25), 1e-6);  // population sigma
  EXPECT_NEAR(profile(before + 2).get_y(0), 4.0, 1e-6);
  EXPECT_NEAR(profile(before + 3).get_y(0), 1.0, 1e-6);
  EXPECT_EQ(image(1).log_display, 1);
}

TEST_F(CatalogueSeries, ThroughImagesTakesOnePixelWithOrdinalsOrAHeaderSlot) {
  for (int s = 0; s < 3; s++) {
    put("s", 3, 3, [s](int i, int j) { return s * 100 + i * 10 + j; }, [s](int, int) { return -s; });
    image(s + 1).set_param(0.5f * s, 7);
  }
  select({0, 1, 2});
  form->dbl_pixel = {2, 1};
  const int before = form->profiles.get_count();
  answer({"", "", "-1"});
  click("troughimagestat1");
  ASSERT_EQ(form->profiles.get_count(), before + 2);
  EXPECT_STREQ(profile(before).name_text(), "through images real");
  for (int s = 0; s < 3; s++) {
    EXPECT_DOUBLE_EQ(profile(before).get_x(s), s + 1);
    EXPECT_DOUBLE_EQ(profile(before).get_y(s), s * 100 + 10 + 2);
    EXPECT_DOUBLE_EQ(profile(before + 1).get_y(s), -s);
  }
  answer({"9", "9", "7"});
  click("troughimagestat1");
  EXPECT_DOUBLE_EQ(profile(before + 2).get_x(2), 1.0);
  EXPECT_DOUBLE_EQ(profile(before + 2).get_y(2), 222.0);  // clamped to the last row and column
  // Proposed: the image numbers. Slot 0 is the image's type code, no abscissa: refused.
  answer({});
  click("troughimagestat1");
  ASSERT_EQ(form->profiles.get_count(), before + 6);
  EXPECT_DOUBLE_EQ(profile(before + 4).get_x(2), 3.0);
  answer({"", "", "0"});
  mt::respond_message(ui::mrOk, "header slot 0 holds the image's type");
  click("troughimagestat1");
  EXPECT_EQ(form->profiles.get_count(), before + 6);
}

TEST_F(CatalogueSeries, HistogramsCountEveryPixel) {
  put("ramp", 5, 7, [](int i, int j) { return i * 7 + j; });
  form->edit_options().his_bin = 10;
  select({0});
  const int before = form->profiles.get_count();
  const std::string out = click("histogs1");
  EXPECT_NE(out.find("h0\n"), std::string::npos);
  const profili& h = profile(before);
  EXPECT_STREQ(h.name_text(), "histog ramp");
  ASSERT_EQ(h.get_len(), 10);
  double total = 0;
  for (int k = 0; k < 10; k++) total += h.get_y(k);
  EXPECT_DOUBLE_EQ(total, 35.0);
  EXPECT_DOUBLE_EQ(h.get_y(9), 4.0);  // 31 .. 34, the maximum included
}

TEST_F(CatalogueSeries, UnionsPlaceTheImagesWithOneColumnsGap) {
  for (int s = 0; s < 3; s++) put_constant("u", 64, 64, 5.0 + s);
  form->edit_options().spacer = 1;
  select({0, 1, 2});
  click("imagelineX1");
  ASSERT_EQ(last().nx, 64);
  ASSERT_EQ(last().ny, 195);
  EXPECT_STREQ(last().name, "union x");
  for (int c : {64, 129, 194}) EXPECT_FLOAT_EQ(last().re[10][c], 1.0f) << c;
  EXPECT_FLOAT_EQ(last().re[10][65], 6.0f);
  EXPECT_EQ(w->im_lista->Count(), count() - 1);
  select({0, 1});
  click("images1");
  EXPECT_EQ(last().nx, 130);
  EXPECT_EQ(last().ny, 64);
  EXPECT_STREQ(last().name, "union y");
}

// A union carries the first image's pixels over its whole field: two 3 x 4 images of 0.3 x 0.7 nm
// pixels side by side, each followed by a gap of 1, make 3 x 10 pixels over 0.9 x 7 nm (3 x 0.3,
// 10 x 0.7), and 8 x 4 pixels over 2.4 x 2.8 nm one below the other. Images of another pixel size at the same
// count are refused: one field holds one scale.
TEST_F(CatalogueSeries, UnionsKeepThePixelSizeAndRefuseAnotherOne) {
  auto f = [](int i, int j) { return 1.0 + i + 0.5 * j; };
  for (int s = 0; s < 2; s++) put("u", 3, 4, f, nullptr, 0.9, 2.8);
  put("wide pixels", 3, 4, f, nullptr, 1.8, 2.8);
  for (int k = 1; k <= 3; k++) {
    std::snprintf(image(k).unit_x, sizeof image(k).unit_x, "nm");
    std::snprintf(image(k).unit_y, sizeof image(k).unit_y, "nm");
  }
  form->edit_options().spacer = 1;
  select({0, 1});
  click("imagelineX1");
  ASSERT_EQ(last().nx, 3);
  ASSERT_EQ(last().ny, 10);
  EXPECT_NEAR(last().size_x, 0.9, 1e-6);
  EXPECT_NEAR(last().size_y, 7.0, 1e-6);
  EXPECT_STREQ(last().unit_x, "nm");
  EXPECT_STREQ(last().unit_y, "nm");
  select({0, 1});
  click("images1");
  ASSERT_EQ(last().nx, 8);
  EXPECT_NEAR(last().size_x, 2.4, 1e-6);
  EXPECT_NEAR(last().size_y, 2.8, 1e-6);
  const int before = count();
  for (const char* entry : {"imagelineX1", "images1"}) {
    select({0, 2});
    mt::respond_message(ui::mrOk, "wide pixels");
    click(entry);
    EXPECT_EQ(count(), before) << entry;
  }
}

TEST_F(CatalogueSeries, SpecialStackCommandsWorkOnALocalStack) {
  for (int s = 0; s < 3; s++) put("s", 4, 4, [s](int i, int j) { return s + i + j; });
  select({0, 1, 2});
  click("export3D1");
  EXPECT_EQ(fs::file_size("image3d.bin"), 2u * 3 * 16);  // 16-bit levels
  const int before = count();
  click("section1");
  ASSERT_EQ(count(), before + 1);
  EXPECT_EQ(last().ny, 3);
  EXPECT_EQ(form->stacks[0].slices(), 0) << "the main window's stack is not touched";
  // Focal series without a region: the message only.
  arg1().set_roi({});
  answer({"10"});
  mt::respond_message(ui::mrOk, "selcted area is too small");
  click("FFTmethod1");
}

}  // namespace

namespace {

// Every command that asks first: Cancel adds no image and no curve and leaves the images as they were.
TEST_F(CatalogueSeries, CancelInAnyQuestionChangesNothing) {
  put("a", 8, 8, [](int i, int j) { return 1 + i * j; }, nullptr, 8, 8);
  put("b", 8, 8, [](int i, int j) { return 2 + i + j; }, nullptr, 8, 8);
  for (const char* name : {"section2", "project1", "FT1", "FFTmethod1", "statistic1", "troughimagestat1", "baricenter1",
                           "Torefarea1", "subtractrefarea1", "alongy1", "alongx1", "spline1", "rebin1", "Thereshold1",
                           "Crop1", "blur1", "replicate1", "gaiussseries1", "roundgaussseries1", "vortexseries1"}) {
    SCOPED_TRACE(name);
    select({0, 1});
    const image_rect roi = image(1).roi();
    const int images = count(), curves = form->profiles.get_count();
    answer({}, {}, ui::mrCancel);
    click(name);
    EXPECT_EQ(count(), images);
    EXPECT_EQ(form->profiles.get_count(), curves);
    EXPECT_EQ(image(1).roi().right, roi.right);
    EXPECT_FLOAT_EQ(image(1).re[3][3], 10.0f);
  }
  for (const char* name : {"import1", "export1"}) {
    mt::respond_cancel_file();
    click(name);
  }
  EXPECT_TRUE(enabled("create1"));
}

TEST_F(CatalogueSeries, SurfaceTiltAndFocalSeriesMakeTheirResults) {
  for (int s = 0; s < 3; s++) {
    put("t", 4, 4, [s](int i, int) { return 5 + std::pow(s - 1.0 - 0.25 * i, 2); });
    image(s + 1).set_param(static_cast<float>(s), 10);
  }
  select({0, 1, 2});
  click("findsurfacetilt1");
  for (int i = 0; i < 4; i++) EXPECT_NEAR(last().re[i][1], 1.0 + 0.25 * i, 1e-3) << i;
  arg1().set_roi({0, 0, 4, 4});
  const int curves = form->profiles.get_count();
  answer({"50"});
  click("FFTmethod1");
  ASSERT_EQ(form->profiles.get_count(), curves + 2);
  EXPECT_STREQ(form->profiles.get_item(curves).name_text(), "fft1 vs def");
  EXPECT_EQ(form->profiles.get_item(curves).get_len(), 3);
}

}  // namespace
