// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-image alignment, the blur search, the GPA operands, the cell images, calibration commands
// and the polar band filter run headless through their menus and windows, checked against closed
// forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/windows/analysis_win.h"
#include "analysis/windows/gpa_window.h"
#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

class ShiftScaleAndCalibration : public MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
  }
  static double sum(const immagini& m) {
    double s = 0;
    for (int i = 0; i < m.nx; i++)
      for (int j = 0; j < m.ny; j++) s += m.re[i][j];
    return s;
  }
};

// A smooth field with ramps, not periodic over 40 x 50: arg2 = G(i + s, j + t) is arg1 = G moved by
// (s, t). "al xcr" prints that shift and hands over arg1 moved back, equal to arg2 wherever both
// hold pixels.
TEST_F(ShiftScaleAndCalibration, CorrelationShiftOfASmoothNonPeriodicField) {
  auto G = [](double i, double j) {
    return std::sin(0.21 * i + 0.1) + std::cos(0.13 * j) + 0.03 * i + 0.02 * j +
           std::exp(-((i - 20) * (i - 20) + (j - 25) * (j - 25)) / 60.0);
  };
  const int n = 40, m = 50;
  const int shifts[][2] = {{0, -6}, {-4, -6}, {-7, 9}, {5, 3}, {3, -8}, {-2, 11}};
  for (const auto& st : shifts) {
    const int s = st[0], t = st[1];
    SCOPED_TRACE(std::to_string(s) + "," + std::to_string(t));
    const int second = put("moved", n, m, [&](int i, int j) { return G(i + s, j + t); });
    put("field", n, m, [&](int i, int j) { return G(i, j); });
    set_arg(2, second);
    const std::string console = run({"Tools", "Multimage", "al xcr"});
    EXPECT_NE(console.find("translate by " + std::to_string(s) + " " + std::to_string(t) + " \n"), std::string::npos)
        << console;
    const immagini& r = arg1();
    const immagini& b = form->archive.get_image(second + 1);
    ASSERT_EQ(r.nx, n - s);
    ASSERT_EQ(r.ny, m - t);
    double worst = 0;
    for (int i = std::max(0, -s); i < std::min(n, n - s); i++)
      for (int j = std::max(0, -t); j < std::min(m, m - t); j++)
        worst = std::max(worst, std::fabs(static_cast<double>(r.re[i][j] - b.re[i][j])));
    EXPECT_LT(worst, 1e-5);
  }
}

// arg2 is 40 x 60 at 0.25 A holding ramps; arg1 is 18 x 27 at 0.5 A with arg1(i, j) = arg2(2i + 4,
// 2j + 6). Reference points (column, row) (10, 10), (40, 10), (10, 30) on arg2 and (2, 3), (17, 3),
// (2, 13) on arg1 give the scale 2 on both axes: the result lies on arg2's grid (0.25 A pixels)
// and equals arg2 where arg1 covers it (rows 4..38, columns 6..58), the ramps being exact under
// bilinear reading.
TEST_F(ShiftScaleAndCalibration, AlignResamplesByTheScaleOfTheReferencePoints) {
  auto ramp = [](double i, double j) { return 3.0 * i + 0.7 * j + 5.0; };
  const int second = put("b", 40, 60, [&](int i, int j) { return ramp(i, j); }, nullptr, 10.0, 15.0);
  const int first = put("a", 18, 27, [&](int i, int j) { return ramp(2 * i + 4, 2 * j + 6); }, nullptr, 9.0, 13.5);
  const int p2[3][2] = {{10, 10}, {40, 10}, {10, 30}}, p1[3][2] = {{2, 3}, {17, 3}, {2, 13}};
  for (int k = 0; k < 3; k++)
    for (int c = 0; c < 2; c++) {
      form->archive.get_image(second + 1).ref_points[k][c] = p2[k][c];
      form->archive.get_image(first + 1).ref_points[k][c] = p1[k][c];
    }
  set_arg(1, first);
  set_arg(2, second);
  run({"Tools", "Multimage", "align"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 40);
  ASSERT_EQ(r.ny, 60);
  EXPECT_NEAR(r.size_x / r.nx, 0.25, 1e-9);
  EXPECT_NEAR(r.size_y / r.ny, 0.25, 1e-9);
  EXPECT_EQ(name_of(r), "trans of axy-stretch");
  double worst = 0;
  for (int i = 4; i <= 38; i++)
    for (int j = 6; j <= 58; j++) worst = std::max(worst, std::fabs(r.re[i][j] - ramp(i, j)));
  EXPECT_LT(worst, 1e-4);
  // The reference points of arg2 hold arg2's values there.
  EXPECT_NEAR(r.re[10][40], ramp(10, 40), 1e-4);
  EXPECT_NEAR(r.re[30][10], ramp(30, 10), 1e-4);
}

// A negative regularisation offset is refused in both entropy searches, naming the field; nothing
// is added.
TEST_F(ShiftScaleAndCalibration, EntropySearchesRefuseANegativeOffset) {
  put("img", 32, 32, [](int i, int j) { return 1.0 + std::exp(-((i - 16) * (i - 16) + (j - 9) * (j - 9)) / 9.0); },
      nullptr, 16, 8);
  for (const char* command : {"search blur", "ME search focus"}) {
    SCOPED_TRACE(command);
    const int images = form->archive.count(), curves = form->profiles.get_count();
    answer({"2", "2.4", "-1", "0"});
    respond_message(ui::mrOk, "regularisation offset: \"-1\" is out of range");
    run({"Special", "MEM", command});
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(form->profiles.get_count(), curves);
  }
}

// The blur search deconvolves by a kernel of unit sum: the best deconvolution keeps the source's
// level. At the zero frequency the filter is H / (|H|^2 + offset) with H = 1, so its sum is the
// source's over 1 + offset.
TEST_F(ShiftScaleAndCalibration, BestBlurDeconvolutionKeepsTheSourceLevel) {
  const int n = 64;
  std::mt19937 gen(9);
  std::uniform_int_distribution<int> pos(0, n - 1);
  std::vector<std::pair<int, int>> points;
  for (int k = 0; k < 40; k++) points.push_back({pos(gen), pos(gen)});
  const int source = put("points", n, n, [&](int i, int j) {
    double s = 0.1;
    for (const auto& [p, q] : points) {
      double di = std::fabs(i - p), dj = std::fabs(j - q);
      di = std::min(di, n - di);
      dj = std::min(dj, n - dj);
      s += 10.0 * std::exp(-(di * di + dj * dj) / 9.0);
    }
    return s;
  }, nullptr, n, n);
  const double level = sum(form->archive.get_image(source + 1));
  answer({"1", "5", "1e-4", "0"});
  const std::string console = run({"Special", "MEM", "search blur"});
  const int count = form->archive.count();
  const immagini& deconvolved = form->archive.get_image(count - 2);
  ASSERT_EQ(name_of(deconvolved).rfind("best deconvolution for radius=", 0), 0u) << console;
  EXPECT_NEAR(sum(deconvolved) / level, 1.0 / (1.0 + 1e-4), 1e-3);
  EXPECT_NEAR(sum(form->archive.get_image(count - 1)), 1.0, 1e-4);  // the kernel shown
}

// GPA Calculation with masked transforms of other pixel sizes (operand 2's 1.6 times operand 1's):
// refused with both calibrations named; nothing added.
TEST_F(ShiftScaleAndCalibration, GpaCalculationRefusesOperandsOfOtherPixelSizes) {
  auto spot = [](int i, int j) { return std::exp(-((i - 4) * (i - 4) + (j - 3) * (j - 3)) / 2.0); };
  const int o1 = put("spot 1", 32, 32, spot, spot, 10.0, 10.0);
  const int o2 = put("spot 2", 32, 32, spot, spot, 16.0, 16.0);
  set_arg(1, o1);
  set_arg(2, o2);
  run({"Windows", "GPA"});
  ASSERT_NE(h_form, nullptr);
  const int images = form->archive.count();
  respond_message(ui::mrOk, "the calibrations must agree");
  h_form->Button12->Click();
  EXPECT_EQ(form->archive.count(), images);
}

// A cell image of a centred square lattice (peaks 20 pixels apart on 0.2 x 0.3 A pixels) spans its
// cell's edges: each edge's length is sqrt((rows 0.2)^2 + (columns 0.3)^2) of its pixel vector, in
// A, and the edges are at right angles (they were calibrated 1 x 1 whatever the cell).
TEST_F(ShiftScaleAndCalibration, CellImagesAreCalibratedInTheLatticesLengths) {
  auto peaks = [](double x, double y) {
    double v = 0;
    for (int u = 0; u < 6; u++)
      for (int w = 0; w < 6; w++)
        for (const double o : {0.0, 10.0}) {
          const double di = x - (12 + 20 * u + o), dj = y - (12 + 20 * w + o);
          v += std::exp(-(di * di + dj * dj) / 8.0);
        }
    return v;
  };
  put("centred", 128, 128, [&](int i, int j) { return peaks(i, j); }, nullptr, 128 * 0.2, 128 * 0.3);
  max_list& maxima = form->max_lists[0];
  answer({"8", "1", "0.1"});
  run({"Tools", "Maxima", "position", "Search"});
  ASSERT_EQ(maxima.get_count(), 72);
  auto double_click = [&](int row, int column) {
    form->immago1->user_mouse_move({}, column, row);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(form->immago1->user_dbl_click());
    ::testing::internal::GetCapturedStdout();
  };
  respond_message(ui::mrOk, "doub click center(1)");
  run({"Tools", "Maxima", "grid1", "create Grid direct"});
  double_click(72, 72);
  double_click(92, 72);
  answer({"3", "3"});
  double_click(72, 92);
  run({"Tools", "Maxima", "Indexing", "index (2 sb)"});
  run({"Windows", "max analysis"});
  ASSERT_NE(analysis_win, nullptr);
  ::testing::internal::CaptureStdout();
  analysis_win->Button7->Click();
  ::testing::internal::GetCapturedStdout();
  const int k = maxima.nearest(82, 82);
  ASSERT_EQ(maxima.cells[k].valid, 1);
  analysis_win->sel_cel->SetValue(k);
  analysis_win->Button2->Click();
  const immagini& cell = arg1();
  ASSERT_EQ(cell.nx, 32);
  const vettore* c = maxima.cells[k].corner;
  auto length = [](const vettore& v) { return std::hypot(v.x * 0.2, v.y * 0.3); };
  EXPECT_NEAR(cell.size_x, length(c[3] - c[0]), 1e-6);
  EXPECT_NEAR(cell.size_y, length(c[0] - c[1]), 1e-6);
  std::vector<double> sides = {cell.size_x, cell.size_y};
  std::sort(sides.begin(), sides.end());
  EXPECT_NEAR(sides[0], 20 * 0.2, 0.05);
  EXPECT_NEAR(sides[1], 20 * 0.3, 0.05);
  EXPECT_NEAR(cell.axis_angle, 90.0, 0.5);
  EXPECT_STREQ(cell.unit_x, "A");
}

// set x-y with "inverse units" clear takes the sizes in A, whatever the units were; "Paste pix
// size" after a copy of an image in pixel units says so and leaves the calibration.
TEST_F(ShiftScaleAndCalibration, TypedAndPastedCalibrations) {
  put("spectrum", 8, 8, [](int, int) { return 0.0; }, nullptr, 4.0, 4.0);
  answer({"0.5", "0.5"}, {1});
  run({"Image", "calibrate", "set x-y pix size"});
  EXPECT_STREQ(arg1().unit_x, "1/A");
  answer({"0.25", "0.5"}, {0});
  run({"Image", "calibrate", "set x-y pix size"});
  EXPECT_STREQ(arg1().unit_x, "A");
  EXPECT_STREQ(arg1().unit_y, "A");
  EXPECT_DOUBLE_EQ(arg1().size_x, 2.0);

  put("pixels", 100, 100, [](int, int) { return 0.0; });  // extents 1 x 1: pixel units
  run({"Image", "calibrate", "Copy pix size"});
  put("calibrated", 10, 20, [](int, int) { return 0.0; }, nullptr, 3.0, 7.0);
  respond_message(ui::mrOk, "no pixel size copied");
  run({"Image", "calibrate", "Paste pix size"});
  EXPECT_DOUBLE_EQ(arg1().size_x, 3.0);
  EXPECT_DOUBLE_EQ(arg1().size_y, 7.0);
}

// "rotate +90" turns pixel (i, j) of an n x m image to (m - 1 - j, i), as "rotate Any" by pi/2
// does: pixel (5, 15) of 33 x 21 lands on (5, 5).
TEST_F(ShiftScaleAndCalibration, RotatePlusNinetyTurnsAsRotateAnyDoes) {
  const int source = put("src", 33, 21, [](int i, int j) { return i + 100.0 * j; });
  run({"Tools", "Trasform", "rotate", "rotate +90"});
  const immagini quarter = arg1();
  ASSERT_EQ(quarter.nx, 21);
  ASSERT_EQ(quarter.ny, 33);
  EXPECT_EQ(quarter.re[5][5], 5 + 100.0f * 15);
  for (int i = 0; i < 21; i++)
    for (int j = 0; j < 33; j++) ASSERT_EQ(quarter.re[i][j], static_cast<float>(j + 100.0 * (20 - i))) << i << "," << j;
  EXPECT_EQ(name_of(quarter), "Rot90 of src");
  set_arg(1, source);
  answer({"1.5707963"});
  run({"Tools", "Trasform", "rotate", "rotate Any"});
  ASSERT_EQ(arg1().nx, 21);
  EXPECT_NEAR(arg1().re[5][5], quarter.re[5][5], 1e-2);
  EXPECT_NEAR(arg1().re[12][20], quarter.re[12][20], 1e-2);
}

// "filter polar freq" on a 64 x 64 pattern filling the image: the rebuilt image holds nothing
// beyond the source's farthest pixel (45.3 pixels from the centre); it showed the far side of the
// image read round the period there.
TEST_F(ShiftScaleAndCalibration, PolarBandFilterHoldsNothingBeyondTheSource) {
  const int n = 64;
  put("six", n, n, [](int i, int j) {
    const double r = std::hypot(i - 32.0, j - 32.0);
    return r >= 10 ? 1 + std::cos(6 * std::atan2(j - 32.0, i - 32.0)) : 0.0;
  });
  arg1().set_roi(image_rect{0, 0, n, n});
  answer({"6", "0"});
  run({"Tools", "Trasform", "Polar", "filter polar freq"});
  const immagini& Q = arg1();
  ASSERT_EQ(Q.nx, 2 * n);
  double beyond = 0, inside = 0;
  for (int i = 0; i < Q.nx; i++)
    for (int j = 0; j < Q.ny; j++) {
      const double d = std::hypot(i - Q.nx / 2.0, j - Q.ny / 2.0), v = std::fabs(Q.re[i][j]);
      if (d >= 48 && d <= 60) beyond = std::max(beyond, v);
      if (d >= 15 && d <= 25) inside = std::max(inside, v);
    }
  EXPECT_EQ(beyond, 0.0);
  EXPECT_GT(inside, 0.1);
}

}  // namespace
