// SPDX-License-Identifier: GPL-3.0-or-later
// Commands whose result calibration comes from their operand by the kind of operation, through
// the menus, on an odd, oblong image of non-square pixels in nm with its centre off the middle:
// the pixel-by-pixel and neighbouring-pixel results keep its grid, units and centre; a stitch
// keeps its pixels; the polar layouts and their Cartesian rebuild give pitches that the content
// they hold agrees with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using menu_testing::MenuFixture;

namespace {

// 37 x 53 pixels of 0.3 x 0.7 nm, the centre at column 20, row 11.
constexpr int kRows = 37, kColumns = 53;
constexpr double kPitch[2] = {0.3, 0.7};

class ResultKinds : public MenuFixture {
 protected:
  int put_nm(const char* name, const std::function<double(int, int)>& f, int rows = kRows, int columns = kColumns,
             double pitch_rows = kPitch[0], double pitch_columns = kPitch[1]) {
    const int k = put(name, rows, columns, f, nullptr, rows * pitch_rows, columns * pitch_columns);
    immagini& a = arg1();  // the image just added
    std::snprintf(a.unit_x, sizeof a.unit_x, "nm");
    std::snprintf(a.unit_y, sizeof a.unit_y, "nm");
    a.centre[0] = 20.0f;
    a.centre[1] = 11.0f;
    return k;
  }
  const immagini& last() { return form->archive.get_image(form->archive.count() - 1); }
};

// A smooth phase-like pattern with no zero.
double smooth(int i, int j) { return 1.5 + std::sin(0.21 * i) * std::cos(0.13 * j) + 0.02 * i; }

TEST_F(ResultKinds, PixelResultsKeepTheOperandsGridUnitsAndCentre) {
  // Each of these makes its result pixel by pixel or from neighbouring pixels on arg1's grid:
  // 11.1 x 37.1 nm (37 x 0.3, 53 x 0.7), units nm, centre at column 20, row 11.
  const struct {
    std::vector<std::string> path;
    std::vector<std::string> fields;  // the answers of its question, when it asks one
  } cases[] = {
      {{"Operations", "Complex", "uw"}, {}},
      {{"Operations", "Math", "cos"}, {}},
      {{"Operations", "Math", "sin"}, {"2"}},
      {{"Operations", "Differential", "Phase_der", "Deriva x phase"}, {}},
      {{"Operations", "Differential", "Phase_der", "Deriva y phase"}, {}},
      {{"Special", "Quarv", "Unwrap"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    put_nm("phase", smooth);
    const int count = form->archive.count();
    if (!c.fields.empty()) answer(c.fields);
    run(c.path);
    ASSERT_EQ(form->archive.count(), count + 1);
    const immagini& r = last();
    ASSERT_EQ(r.nx, kRows);
    ASSERT_EQ(r.ny, kColumns);
    EXPECT_NEAR(r.size_x, 11.1, 1e-9);
    EXPECT_NEAR(r.size_y, 37.1, 1e-9);
    EXPECT_STREQ(r.unit_x, "nm");
    EXPECT_STREQ(r.unit_y, "nm");
    EXPECT_EQ(r.centre[0], 20.0f);
    EXPECT_EQ(r.centre[1], 11.0f);
  }
}

TEST_F(ResultKinds, StitchKeepsTheFirstImagesPixelsAndUnits) {
  // Two images of 0.3 x 0.7 nm pixels with their regions' corners one row and two columns apart:
  // the frame spans 38 x 55 pixels of 0.3 x 0.7 nm = 11.4 x 38.5 nm; arg1's pixel (0, 0) lies
  // at the frame's (0, 0), so the centre stays at column 20, row 11.
  const int b = put_nm("b", smooth);
  arg1().set_roi(image_rect{0, 0, kColumns - 2, kRows - 1});
  put_nm("a", smooth);
  arg1().set_roi(image_rect{2, 1, kColumns, kRows});
  set_arg(2, b);
  const int count = form->archive.count();
  run({"Tools", "Trasform", "Stitch"});
  ASSERT_EQ(form->archive.count(), count + 1);
  const immagini& r = last();
  ASSERT_EQ(r.nx, 38);
  ASSERT_EQ(r.ny, 55);
  EXPECT_NEAR(r.size_x, 38 * 0.3, 1e-9);
  EXPECT_NEAR(r.size_y, 55 * 0.7, 1e-9);
  EXPECT_STREQ(r.unit_x, "nm");
  EXPECT_STREQ(r.unit_y, "nm");
  EXPECT_EQ(r.centre[0], 20.0f);
  EXPECT_EQ(r.centre[1], 11.0f);
}

TEST_F(ResultKinds, CartesianRebuildHasSquarePixelsOfTheRadiusPitch) {
  // A polar layout of 37 radii of 0.3 nm (value: the radius in nm) over 53 angles: the Cartesian
  // image is 74 x 74 pixels of 0.3 x 0.3 nm with the origin at pixel (37, 37), and each pixel
  // holds its distance from there, hypot(i - 37, j - 37) x 0.3 nm.
  put_nm("layout", [](int i, int) { return 0.3 * i; });
  answer({});
  run({"Tools", "Trasform", "Polar", "make polar"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 74);
  ASSERT_EQ(r.ny, 74);
  EXPECT_NEAR(r.size_x / r.nx, 0.3, 1e-12);
  EXPECT_NEAR(r.size_y / r.ny, 0.3, 1e-12);
  EXPECT_STREQ(r.unit_x, "nm");
  EXPECT_STREQ(r.unit_y, "nm");
  EXPECT_EQ(r.centre[0], 37.0f);
  EXPECT_EQ(r.centre[1], 37.0f);
  for (const auto& [i, j] : {std::pair{37, 40}, {20, 37}, {50, 61}, {30, 25}, {60, 45}}) {
    const double radius = std::hypot(i - r.centre[1], j - r.centre[0]) * r.size_x / r.nx;
    EXPECT_NEAR(r.re[i][j], radius, 2e-4) << i << ", " << j;
  }
}

TEST_F(ResultKinds, SquaredRadiusLayoutRowsAreEqualStepsOfTheSquaredRadius) {
  // make unpolar r^2 of an uncentred layout holding r^2 = (k_r 0.3)^2 + (k_c 0.7)^2 nm^2 (k the
  // signed index): at angle 0 (column 0) row i holds the squared radius it stands for, so the
  // rows' pitch (extent over count, in nm^2) times i reads it back. 18 rows over 360 degrees.
  put_nm("r2", [](int i, int j) {
    const int kr = i < (kRows + 1) / 2 ? i : i - kRows, kc = j < (kColumns + 1) / 2 ? j : j - kColumns;
    return std::pow(kr * 0.3, 2) + std::pow(kc * 0.7, 2);
  });
  run({"Tools", "Trasform", "Polar", "make unpolar r^2"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 18);
  EXPECT_STREQ(r.unit_x, "nm^2");
  EXPECT_NEAR(r.size_y, 360.0, 1e-12);
  EXPECT_STREQ(r.unit_y, "deg");
  const double pitch = r.size_x / r.nx;
  // Between grid points the bilinear reading of r^2 overshoots by at most a quarter pixel's
  // curvature, (0.3^2) / 4 nm^2.
  for (int i = 1; i < 18; i += 4) EXPECT_NEAR(r.re[i][0], i * pitch, 0.0225 + 1e-4) << i;
}

}  // namespace
