// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's per-image commands: alignment on a common window, barycentre markers, reference
// areas, position maps, repeated curves and profiles, resampling, crop, blur, mirrors, tiles,
// quadrant swaps and the series made from arg1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/mainwindow/catalogue_fixture.h"

namespace mt = marvitel::testing;

namespace {

class CataloguePerImage : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
  }
  // A rows x cols image of 1 with a bright 100 at (row, col) and its region from there.
  int bright(int rows, int cols, int row, int col, int width, int height, double extent = 0) {
    const int k = put("b", rows, cols, [row, col](int i, int j) { return i == row && j == col ? 100.0 : 1.0; }, nullptr,
                      extent, extent);
    image(form->archive.count() - 1).set_roi({col, row, col + width, row + height});
    return k;
  }
  static void argmax(const immagini& im, int& r, int& c) {
    r = c = 0;
    for (int i = 0; i < im.nx; i++)
      for (int j = 0; j < im.ny; j++)
        if (im.re[i][j] > im.re[r][c]) r = i, c = j;
  }
  const profili& profile(int k) { return form->profiles.get_item(k); }
};

TEST_F(CataloguePerImage, ByRect3CutsTheCommonWindowAroundTheRegionCorners) {
  put("a", 100, 100, [](int i, int j) { return 1000 * i + j; });
  put("b", 100, 100, [](int i, int j) { return 1000 * i + j; });
  image(1).set_roi({10, 20, 60, 70});
  image(2).set_roi({30, 5, 50, 25});
  select({0, 1});
  const int before = count();
  click("Byrect3noscale1");
  ASSERT_EQ(count(), before + 2);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(image(before + k).nx, 85);
    EXPECT_EQ(image(before + k).ny, 80);
  }
  EXPECT_FLOAT_EQ(image(before).re[0][0], 1000 * 15 + 0);
  EXPECT_FLOAT_EQ(image(before + 1).re[0][0], 1000 * 0 + 20);
}

TEST_F(CataloguePerImage, EveryAlignmentPutsTheAnchorsAtTheSameSpot) {
  // Regions of widths 20 and 40 and heights 10 and 30; pixel sizes 0.2 and 0.1.
  for (const char* name : {"bre", "byrct21", "Byrect3noscale1", "Byrectandmagnfication1", "Byrect41", "Extended1"}) {
    SCOPED_TRACE(name);
    form->archive.clear_list();
    bright(60, 80, 12, 30, 20, 10, 12.0);
    bright(90, 70, 40, 8, 40, 30, 9.0);
    select({0, 1});
    click(name);
    ASSERT_EQ(count(), 5);
    int r0, c0, r1, c1;
    argmax(image(3), r0, c0);
    argmax(image(4), r1, c1);
    EXPECT_EQ(r0, r1);
    EXPECT_EQ(c0, c1);
    EXPECT_NEAR(image(3).re[r0][c0], 100, 1e-3);
    EXPECT_NEAR(image(4).re[r1][c1], 100, 1e-3);
  }
  // Stretch: the narrower region is magnified twice, the wider one not.
  form->archive.clear_list();
  bright(60, 80, 12, 30, 20, 10);
  bright(90, 70, 40, 8, 40, 30);
  select({0, 1});
  const std::string out = click("bre");
  EXPECT_NE(out.find("scaling factors were 0.500000 0.500000"), std::string::npos) << out;
  EXPECT_NE(out.find("scaling factors were 1.000000 1.000000"), std::string::npos);
}

TEST_F(CataloguePerImage, ByBaricenterBringsTheSpotsTogether) {
  const double centres[3][2] = {{20.3, 31.6}, {40.0, 12.2}, {33.5, 40.1}};
  for (auto& c : centres)
    put("spot", 64, 64, [c](int i, int j) { return std::exp(-(std::pow(i - c[0], 2) + std::pow(j - c[1], 2)) / 8); });
  for (int k = 1; k <= 3; k++) image(k).set_roi({});
  select({0, 1, 2});
  const std::string out = click("Bybaricenter1");
  EXPECT_NE(out.find("baricenter 20.3"), std::string::npos) << out;
  double rows[3], cols[3];
  for (int k = 0; k < 3; k++) {
    immagini& r = image(4 + k);
    r.set_roi({});
    rows[k] = r.barycentre(0, 0);
    cols[k] = r.barycentre(1, 0);
  }
  for (int k = 1; k < 3; k++) {
    EXPECT_NEAR(rows[k], rows[0], 0.5);
    EXPECT_NEAR(cols[k], cols[0], 0.5);
  }
}

TEST_F(CataloguePerImage, EmptyRegionsStopBeforeAnythingIsAppended) {
  bright(20, 20, 2, 2, 5, 5);
  bright(20, 20, 4, 4, 5, 5);
  image(2).set_roi({30, 30, 40, 40});  // wholly outside
  select({0, 1});
  mt::respond_message(ui::mrOk, "no pixel");
  click("Byrect41");
  answer({"25", "25", "3", "3"});
  mt::respond_message(ui::mrOk, "no pixel");
  click("Torefarea1");
  answer({"3", "3", "30", "30"});
  mt::respond_message(ui::mrOk, "no pixel");
  click("Crop1");
  EXPECT_EQ(count(), 3);
}

TEST_F(CataloguePerImage, ReferenceAreaMakesScaledImagesEqualAndSubtractsTheMean) {
  put("a", 8, 8, [](int i, int j) { return 1 + i + 0.5 * j; });
  put("2a", 8, 8, [](int i, int j) { return 2 * (1 + i + 0.5 * j); });
  select({0, 1});
  answer({"2", "1", "20", "3"});  // clipped to columns 2..7, rows 1..3
  click("Torefarea1");
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(image(3).name, "norm 0");
  EXPECT_STREQ(image(4).name, "norm 1");
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) EXPECT_NEAR(image(3).re[i][j], image(4).re[i][j], 1e-5);
  const double mean = 1 + 2 + 0.5 * 4.5;  // rows 1..3, columns 2..7
  EXPECT_NEAR(image(3).re[0][0], 1 / mean, 1e-5);
  EXPECT_EQ(image(1).roi().right, 8);
  answer({"2", "1", "6", "3"});
  click("subtractrefarea1");
  EXPECT_NEAR(image(5).re[2][2], (1 + 2 + 1) - mean, 1e-5);
}

// Subtracting the reference area of a complex image takes the region's complex mean from both
// planes: 2 + 4i everywhere gives 0 (the RMS modulus 4.47 from the real plane gave -2.47 + 4i); on
// a ramp (1 + i) j the mean over columns 2..5 is 3.5 + 3.5i.
TEST_F(CataloguePerImage, SubtractRefAreaOfAComplexImageTakesTheComplexMean) {
  put("flat", 6, 8, [](int, int) { return 2.0; }, [](int, int) { return 4.0; });
  put("ramp", 6, 8, [](int, int j) { return 1.0 * j; }, [](int, int j) { return 1.0 * j; });
  select({0, 1});
  answer({"2", "1", "4", "3"});  // columns 2..5, rows 1..3
  click("subtractrefarea1");
  ASSERT_EQ(count(), 5);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 8; j++) {
      ASSERT_EQ(image(3).type, 2);
      EXPECT_NEAR(image(3).re[i][j], 0.0, 1e-6);
      EXPECT_NEAR(image(3).im[i][j], 0.0, 1e-6);
      EXPECT_NEAR(image(4).re[i][j], j - 3.5, 1e-5);
      EXPECT_NEAR(image(4).im[i][j], j - 3.5, 1e-5);
    }
}

TEST_F(CataloguePerImage, PositionMapsOfTheReferenceRampsAreTheCoordinates) {
  auto col = [](int, int j) { return 0.1 * j; };
  auto row = [](int i, int) { return 0.1 * i; };
  put("ma", 8, 8, col, nullptr, 8, 8);
  put("mb", 8, 8, row, nullptr, 8, 8);
  put("ra", 8, 8, col, nullptr, 8, 8);
  put("rb", 8, 8, row, nullptr, 8, 8);
  select({0, 1, 2, 3});
  click("findxyusingarg341");
  ASSERT_EQ(count(), 7);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      EXPECT_FLOAT_EQ(image(5).re[i][j], j);
      EXPECT_FLOAT_EQ(image(6).re[i][j], i);
    }
  EXPECT_FLOAT_EQ(image(1).re[3][5], 0.5f) << "the selected images are unchanged";
}

// The two measured maps pair their values pixel by pixel, and so do the two reference maps: a map
// of another pixel size, or a complex one (whose imaginary plane would be dropped), is refused
// before anything is appended.
TEST_F(CataloguePerImage, PositionMapsOfTwoGridsOrComplexAreRefused) {
  auto col = [](int, int j) { return 0.1 * j; };
  auto row = [](int i, int) { return 0.1 * i; };
  auto half = [](int, int) { return 0.5; };
  put("ma", 8, 8, col, nullptr, 8, 8);
  put("mb coarse", 8, 8, row, nullptr, 16, 16);  // pixels of 2 where "ma" has 1
  put("mb complex", 8, 8, row, half, 8, 8);
  put("ra", 8, 8, col, nullptr, 8, 8);
  put("rb", 8, 8, row, nullptr, 8, 8);
  put("rb complex", 8, 8, row, half, 8, 8);
  // The selected items in list order are the measured x and y maps, then the reference ones.
  const struct {
    std::initializer_list<int> items;
    const char* said;
  } cases[] = {{{0, 1, 3, 4}, "the measured y map"}, {{0, 2, 3, 4}, "the measured y map"},
               {{0, 3, 4, 5}, "the reference y map"}};
  for (const auto& c : cases) {
    select(c.items);
    mt::respond_message(ui::mrOk, c.said);
    click("findxyusingarg341");
    EXPECT_EQ(count(), 7) << c.said;
  }
}

TEST_F(CataloguePerImage, GaussSeriesCentresTheBeamsStepApartAlongTheMiddleRow) {
  put("grid", 128, 128, [](int, int) { return 0.0; }, nullptr, 128, 128);
  answer({"3", "3", "10", "3"});
  click("gaiussseries1");
  ASSERT_EQ(count(), 5);
  const int expected[3] = {49, 59, 69};
  for (int k = 0; k < 3; k++) {
    int r, c;
    argmax(image(2 + k), r, c);
    EXPECT_EQ(r, 64);
    EXPECT_EQ(c, expected[k]);
  }
  answer({"3", "0", "10", "3"});
  mt::respond_message(ui::mrOk, "N");
  click("gaiussseries1");
  EXPECT_EQ(count(), 5);
  // A count that would never finish (each image is appended) is refused before anything is added.
  for (const char* button : {"gaiussseries1", "roundgaussseries1"}) {
    answer({"3", "1000000000", "10", "3"});
    mt::respond_message(ui::mrOk, "N must be from 1 to");
    click(button);
    EXPECT_EQ(count(), 5) << button;
  }
}

// The widths of the series are typed in A whatever length unit arg1 is in: on 64 x 64 pixels over
// 6.4 x 6.4 nm (1 A a pixel) a width of 3 A gives exp(-(3 / 3)^2) = 0.36788 three pixels from the
// peak (a width read as 3 nm gave exp(-(3 / 30)^2) = 0.99005). The images keep arg1's calibration.
TEST_F(CataloguePerImage, SeriesWidthsAreInAngstromOnAnImageInNm) {
  put("grid", 64, 64, [](int, int) { return 0.0; }, nullptr, 6.4, 6.4);
  std::strcpy(image(1).unit_x, "nm");
  std::strcpy(image(1).unit_y, "nm");
  image(1).centre[0] = 20;
  image(1).centre[1] = 11;
  answer({"3", "1", "0", "3"});
  click("gaiussseries1");
  ASSERT_EQ(count(), 3);
  EXPECT_NEAR(last().re[32][35] / last().re[32][32], 0.36788, 1e-4);
  EXPECT_NEAR(last().re[35][32] / last().re[32][32], 0.36788, 1e-4);
  answer({"3", "1", "0", "0"});
  click("roundgaussseries1");
  ASSERT_EQ(count(), 4);
  EXPECT_NEAR(last().re[35][32] / last().re[32][32], 0.36788, 1e-4);
  for (int k = 2; k < 4; k++) {
    EXPECT_DOUBLE_EQ(image(k).size_x, 6.4);
    EXPECT_STREQ(image(k).unit_y, "nm");
    EXPECT_EQ(image(k).centre[0], 20);
    EXPECT_EQ(image(k).centre[1], 11);
  }
}

// Ok without an edit runs every resampling, threshold and blur on what it proposes for the first
// selected image (20 x 30 pixels of 0.1 nm): blocks of 2 x 2, twice the size, 2 x 2 tiles, a blur of
// two pixels, and a threshold at the image's mean, 1.9092869, which 299 of the 600 pixels reach
// (numpy on the same float pixels).
TEST_F(CataloguePerImage, ProposedValuesWorkWithoutAnEdit) {
  put("p", 20, 30, [](int i, int j) { return 1 + 0.05 * i + 0.03 * j + 0.5 * std::sin(0.7 * i) * std::cos(0.4 * j); },
      nullptr, 2.0, 3.0);
  std::strcpy(image(1).unit_x, "nm");
  std::strcpy(image(1).unit_y, "nm");
  const struct {
    const char* command;
    int rows, columns;
  } resized[] = {{"rebin1", 10, 15}, {"spline1", 40, 60}, {"replicate1", 40, 60}};
  for (const auto& c : resized) {
    SCOPED_TRACE(c.command);
    select({0});
    answer({});
    click(c.command);
    EXPECT_EQ(last().nx, c.rows);
    EXPECT_EQ(last().ny, c.columns);
  }
  select({0});
  answer({});
  click("Thereshold1");
  int ones = 0;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 30; j++) ones += last().re[i][j] == 1.0f;
  EXPECT_EQ(ones, 299);
  select({0});
  const int before = count();
  answer({});
  click("blur1");
  ASSERT_EQ(count(), before + 2);
  EXPECT_STREQ(last().name, "Blur 0.200 of 0");
}

TEST_F(CataloguePerImage, RoundSeriesPlacesTheSpotsOnACircle) {
  put("grid", 64, 64, [](int, int) { return 0.0; }, nullptr, 64, 64);
  answer({"2", "4", "0", "10"});
  click("roundgaussseries1");
  ASSERT_EQ(count(), 6);
  const int at[4][2] = {{42, 32}, {32, 42}, {22, 32}, {32, 22}};  // t = 0, 90, 180, 270 degrees
  for (int k = 0; k < 4; k++) {
    immagini& s = image(2 + k);
    int r = 0, c = 0;
    for (int i = 0; i < s.nx; i++)
      for (int j = 0; j < s.ny; j++)
        if (std::hypot(s.re[i][j], s.im ? s.im[i][j] : 0) > std::hypot(s.re[r][c], s.im ? s.im[r][c] : 0)) r = i, c = j;
    EXPECT_NEAR(r, at[k][0], 1) << k;
    EXPECT_NEAR(c, at[k][1], 1) << k;
  }
}

TEST_F(CataloguePerImage, ResamplingKeepsMeansAndRefusesFactorsBelowOne) {
  put("r", 6, 8, [](int i, int j) { return i * 8 + j; });
  select({0});
  answer({"2", "4"});
  click("rebin1");
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(last().nx, 3);
  EXPECT_EQ(last().ny, 2);
  EXPECT_NEAR(last().total(), image(1).total() / 8, 1e-3);
  answer({"0", "4"});
  mt::respond_message(ui::mrOk, "at least 1");
  click("rebin1");
  // A factor beyond the image's rows holds no block (a 2 x 2 placeholder was appended).
  select({0});
  answer({"1000", "4"});
  mt::respond_message(ui::mrOk, "must not exceed the rows and columns");
  click("rebin1");
  ASSERT_EQ(count(), 3);
  select({0});  // each command refills the list
  answer({"16", "12"});
  click("spline1");
  ASSERT_EQ(count(), 4);
  EXPECT_EQ(last().nx, 12);
  EXPECT_EQ(last().ny, 16);
  select({0});
  answer({"2", "3"});
  click("replicate1");
  EXPECT_EQ(last().nx, 18);
  EXPECT_EQ(last().ny, 16);
  answer({"-1", "3"});
  mt::respond_message(ui::mrOk, "at least 1");
  click("replicate1");
  EXPECT_EQ(count(), 5);
  // Results beyond what an image can hold are refused before anything is allocated.
  for (const char* command : {"replicate1", "spline1"}) {
    select({0});
    answer({"100000", "100000"});
    mt::respond_message(ui::mrOk, "the result");
    click(command);
    EXPECT_EQ(count(), 5) << command;
  }
}

TEST_F(CataloguePerImage, CropThresholdSwapAndMirrors) {
  put("m", 6, 8, [](int i, int j) { return i * 8 + j + 0.5 * i * j; });
  select({0});
  answer({"3", "2", "4", "1"});
  click("Crop1");
  ASSERT_EQ(last().nx, 2);
  ASSERT_EQ(last().ny, 3);
  EXPECT_FLOAT_EQ(last().re[0][0], image(1).re[1][4]);
  select({0});
  answer({"20", "10"}, {1, 0});
  click("Thereshold1");
  EXPECT_STREQ(last().name, "thereshold ");
  // A max below the min is refused: nothing appended.
  const int made = count();
  select({0});
  answer({"10", "20"}, {0, 1});
  mt::respond_message(ui::mrOk, "the max thereshold is below the min thereshold: nothing made");
  click("Thereshold1");
  EXPECT_EQ(count(), made);
  select({0});
  click("Swap1");
  const int first_swap = count() - 1;
  select({first_swap - 1});
  click("Swap1");
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 8; j++) EXPECT_FLOAT_EQ(last().re[i][j], image(1).re[i][j]);
  select({0});
  click("simxy1");
  EXPECT_STREQ(last().name, "sim xy of 0");
  const immagini& s = last();
  // Symmetric under both mirrors (about the centre pixel of a grid with even sizes).
  for (int i = 1; i < 6; i++)
    for (int j = 1; j < 8; j++) {
      EXPECT_NEAR(s.re[i][j], s.re[i][8 - j], 1e-4) << i << " " << j;
      EXPECT_NEAR(s.re[i][j], s.re[6 - i][j], 1e-4) << i << " " << j;
    }
}

TEST_F(CataloguePerImage, BlurOfADeltaHasTheGaussianWidth) {
  put("delta", 64, 64, [](int i, int j) { return i == 32 && j == 32 ? 1.0 : 0.0; }, nullptr, 64, 64);
  select({0});
  answer({"4"});
  click("blur1");
  ASSERT_EQ(count(), 4);  // the kernel, then the blurred image
  EXPECT_STREQ(last().name, "Blur 4.000 of 0");
  const immagini& b = last();
  int r, c;
  argmax(b, r, c);
  EXPECT_EQ(r, 32);
  EXPECT_EQ(c, 32);
  const double peak = b.re[r][c];
  // Width at half maximum along the row through the peak, interpolated between pixels.
  auto crossing = [&](int dir) {
    int j = c;
    while (b.re[r][j + dir] > peak / 2) j += dir;
    const double a = b.re[r][j], d = b.re[r][j + dir];
    return j + dir * (a - peak / 2) / (a - d);
  };
  EXPECT_NEAR(crossing(1) - crossing(-1), 1.665 * 4, 0.5);
  // A blur redistributes: the delta's total stays 1.
  EXPECT_NEAR(b.total(), 1.0, 1e-4);
  answer({"0"});
  mt::respond_message(ui::mrOk, "above 0");
  click("blur1");
  EXPECT_EQ(count(), 4);
}

// On an oblong image whose sizes are no powers of two (24 x 40 pixels of 0.5 A) every blurred
// image keeps its size and its spot's place, with the normalised exp(-(d / r)^2) around it; the
// padded convolution used to cut half the padded size (32 x 32) and move the spot 12 columns.
TEST_F(CataloguePerImage, BlurKeepsTheSizeAndPlaceOfOblongImages) {
  put("a", 24, 40, [](int i, int j) { return i == 10 && j == 30 ? 1.0 : 0.0; }, nullptr, 12, 20);
  put("b", 24, 40, [](int i, int j) { return i == 15 && j == 7 ? 2.0 : 0.0; }, nullptr, 12, 20);
  select({0, 1});
  answer({"2"});
  click("blur1");
  ASSERT_EQ(count(), 6);  // the kernel, then one blurred image each
  const int spots[2][2] = {{10, 30}, {15, 7}};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    const immagini& b = image(4 + k);
    ASSERT_EQ(b.nx, 24);
    ASSERT_EQ(b.ny, 40);
    const double height = k + 1.0;
    for (int di = -4; di <= 4; di++)
      for (int dj = -4; dj <= 4; dj++) {
        const double d2 = 0.25 * (di * di + dj * dj);  // squared distance in A
        // The kernel exp(-(d / r)^2) normalised to a unit sum over pixels of 0.25 A^2: divided by
        // its integral pi r^2 / 0.25 = 16 pi (the pixel sum differs by under 1e-4 of it).
        EXPECT_NEAR(b.re[spots[k][0] + di][spots[k][1] + dj], height * std::exp(-d2 / 4) / (16 * M_PI), 1e-5)
            << di << "," << dj;
      }
  }
}

TEST_F(CataloguePerImage, BarycentreMarkerAndRepeatedCurves) {
  put("spot", 16, 16, [](int i, int j) { return i == 5 && j == 9 ? 4.0 : 0.0; });
  image(1).set_roi({});
  select({0});
  answer({"0"});
  const std::string out = click("baricenter1");
  EXPECT_NE(out.find("x y=5.000000 9.000000"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(last().re[5][9], 1.0f);
  EXPECT_FLOAT_EQ(last().total(), 1.0f);
  answer({"3"});
  click("baricenter1");
  int r, c;
  argmax(last(), r, c);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 9);

  const int before = form->profiles.get_count();
  answer({"4", "3", "8", "4"});  // new dim x, new dim y, offset x, offset y
  const std::string along = click("alongy1");
  EXPECT_NE(along.find("now at 1"), std::string::npos);
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  EXPECT_STREQ(profile(before).name_text(), "p");
  EXPECT_EQ(image(1).roi().left, 8);
  EXPECT_EQ(image(1).roi().bottom, 7);
  answer({});
  click("alongx1");
  EXPECT_EQ(form->profiles.get_count(), before + 2);
  answer({}, {}, ui::mrCancel);
  click("alongx1");
  EXPECT_EQ(form->profiles.get_count(), before + 2);
  // A region that holds no pixel (none set, or off the image) adds nothing and says so.
  put("other", 16, 16, [](int i, int j) { return 1.0 + i + j; });
  last().set_roi({});
  select({0, count() - 2});
  answer({});
  mt::respond_message(ui::mrOk, "along x: the region of other holds no pixel: nothing added");
  click("alongx1");
  EXPECT_EQ(form->profiles.get_count(), before + 2);
}

// The marker goes on the pixel nearest the barycentre: weights 0.7/0.3 on rows 10/11 and 0.4/0.6
// on columns 20/21 put it at (10.3, 20.6), marked at (10, 21) (a cast marked (10, 20)). A blur
// wider than the image is refused.
TEST_F(CataloguePerImage, BarycentreMarkerOnTheNearestPixel) {
  const double wr[2] = {0.7, 0.3}, wc[2] = {0.4, 0.6};
  put("pair", 32, 32, [&](int i, int j) {
    return (i == 10 || i == 11) && (j == 20 || j == 21) ? wr[i - 10] * wc[j - 20] : 0.0;
  });
  image(1).set_roi({});
  select({0});
  answer({"0"});
  const std::string out = click("baricenter1");
  EXPECT_NE(out.find("x y=10.300000 20.600000"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(last().re[10][21], 1.0f);
  EXPECT_FLOAT_EQ(last().total(), 1.0f);
  const int before = count();
  answer({"1e9"});
  mt::respond_message(ui::mrOk, "blur (pix) 1e+09 is wider than pair (32 x 32): nothing added");
  click("baricenter1");
  EXPECT_EQ(count(), before);
}

TEST_F(CataloguePerImage, RepeatProfileTakesTheLineOnEverySelectedImage) {
  put("a", 16, 16, [](int, int j) { return j; });
  put("b", 16, 16, [](int, int j) { return 2 * j; });
  put("c", 16, 16, [](int, int) { return 0; });
  select({0, 1});
  click("repeatprofileonimages1");
  EXPECT_EQ(form->pick_mode, 22);
  form->archive.get_arg(1).zoom = 1;
  const int before = form->profiles.get_count();
  ::testing::internal::CaptureStdout();
  form->cursor_pos = {2, 8};
  form->immago1DblClick(nullptr);
  EXPECT_EQ(form->pick_mode, 23);
  form->cursor_pos = {12, 8};
  form->immago1DblClick(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->pick_mode, -1);
  ASSERT_EQ(form->profiles.get_count(), before + 2);
  const profili& pa = profile(before);
  const profili& pb = profile(before + 1);
  ASSERT_GT(pa.get_len(), 5);
  EXPECT_NEAR(pb.get_y(3), 2 * pa.get_y(3), 1e-4);
}

// A rebin and a blur of a complex image are complex; a blur of an image with a NaN, and curves of a
// complex image, are refused with nothing added.
TEST_F(CataloguePerImage, ComplexImagesRebinAndBlurToComplexImages) {
  put("z", 4, 4, [](int i, int j) { return i * 4 + j; }, [](int i, int j) { return -2.0 * (i * 4 + j); });
  select({0});
  answer({"2", "2"});
  click("rebin1");
  ASSERT_EQ(count(), 3);
  ASSERT_EQ(last().type, 2);
  // Block means: rows 0-1, columns 0-1 hold 0, 1, 4, 5; rows 2-3, columns 2-3 hold 10, 11, 14, 15.
  EXPECT_FLOAT_EQ(last().re[0][0], 2.5f);
  EXPECT_FLOAT_EQ(last().im[0][0], -5.0f);
  EXPECT_FLOAT_EQ(last().re[1][1], 12.5f);
  EXPECT_FLOAT_EQ(last().im[1][1], -25.0f);
  // The blur is linear with a real kernel: an imaginary plane of -2 times the real one stays so.
  select({0});
  answer({"1"});
  click("blur1");
  ASSERT_EQ(count(), 5);  // the kernel and the blurred image
  ASSERT_EQ(last().type, 2);
  double largest = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      EXPECT_NEAR(last().im[i][j], -2.0 * last().re[i][j], 1e-4 * (1 + std::fabs(last().re[i][j]))) << i << "," << j;
      largest = std::max(largest, std::fabs(static_cast<double>(last().re[i][j])));
    }
  EXPECT_GT(largest, 1.0);
  // Curves hold real values: the sums along x of a complex image are refused.
  select({0});
  answer({});
  mt::respond_message(ui::mrOk, "complex");
  const int curves = form->profiles.get_count();
  click("alongx1");
  EXPECT_EQ(form->profiles.get_count(), curves);
  // A NaN spreads over the whole blur: refused before the kernel is added.
  put("nan", 4, 4, [](int i, int j) { return i == 1 && j == 2 ? std::nan("") : 1.0; });
  const int before = count();
  select({before - 2});
  answer({"1"});
  mt::respond_message(ui::mrOk, "not a finite number");
  click("blur1");
  EXPECT_EQ(count(), before);
}

}  // namespace

namespace {

// add cromatic foc: one probe product per selected image, defocus 1000 + 20 n.
TEST_F(CataloguePerImage, ChromaticFocusMultipliesEachImageByItsDefocusedProbe) {
  form->param_table.set(54, 32);
  form->param_table.set(55, 32);
  form->param_table.set(52, 16);
  form->param_table.set(53, 16);
  form->param_table.set(18, 200);
  put("one", 32, 32, [](int, int) { return 1.0; });
  put("two", 32, 32, [](int, int) { return 2.0; });
  select({0, 1});
  click("addcromaticfoc1");
  ASSERT_EQ(count(), 5);
  const immagini &a = image(3), &b = image(4);
  ASSERT_EQ(a.nx, 32);
  ASSERT_EQ(a.type, 2);
  double sa = 0, sb = 0, diff = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      sa += std::hypot(a.re[i][j], a.im[i][j]);
      sb += std::hypot(b.re[i][j], b.im[i][j]) / 2;
      diff += std::hypot(a.re[i][j] - b.re[i][j] / 2, a.im[i][j] - b.im[i][j] / 2);
    }
  EXPECT_GT(sa, 0);
  // The same aperture (moduli), phases apart by the 20 A of defocus.
  EXPECT_NEAR(sa, sb, 1e-4 * sa);
  EXPECT_GT(diff, 1e-3 * sa) << "the second image's probe has 20 A more defocus";
}

}  // namespace

// A barycentre and a projection across the slices take every pixel of an image: one that is no
// number is refused, naming the pixel, and nothing is appended or printed as "nan".
TEST_F(CataloguePerImage, ByBaricenterAndProjectRefuseAPixelThatIsNoNumber) {
  put("a", 6, 7, [](int i, int j) { return 1 + i + j; });
  put("b", 6, 7, [](int i, int j) { return i == 4 && j == 2 ? std::nan("") : 2.0 + i * j; });
  select({0, 1});
  const int images = count();
  mt::respond_message(ui::mrOk, "(the first at row 4, column 2)");
  std::string out = click("Bybaricenter1");
  EXPECT_EQ(out.find("nan"), std::string::npos) << out;
  click("create1");
  answer({"0", "0"});
  mt::respond_message(ui::mrOk, "(the first at row 4, column 2)");
  out = click("project1");
  EXPECT_EQ(out.find("nan"), std::string::npos) << out;
  EXPECT_EQ(count(), images);
}
