// SPDX-License-Identifier: GPL-3.0-or-later
// The spot centroid of the picks and spot filters, driven as a user does at 50 %, 100 % and 200 %:
// tool button 3's peak read-out on the FFT of a cosine lattice shown centred and as logarithms,
// Extra > calibrate > Fourier on an uncalibrated lattice (square, oblong, and with sine terms whose
// spots have no real part), and the spot filters on an oblong transform, whose rows and columns
// are different frequencies. Expected values are the lattices' own frequencies.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "foundation/small_numeric.h"
#include "menu_fixture.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The number printed after `key` in the console text (NaN when absent).
double printed(const std::string& console, const std::string& key) {
  const size_t p = console.find(key);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(console.c_str() + p + key.size(), nullptr);
}

class PickFixture : public menu_testing::MenuFixture {
 protected:
  // Operand 1 shown at the zoom of selzoom's item `item`.
  double show_at_zoom(int item) {
    form->selzoom->user_select(item);
    EXPECT_EQ(form->view1_origin.x, 0);
    EXPECT_EQ(form->view1_origin.y, 0);
    return arg1().get_zoom();
  }
  // Double click on the first view over pixel (row, column) at zoom z.
  void double_click_pixel(int row, int column, double z) {
    const int x = static_cast<int>(column * z), y = static_cast<int>(row * z);
    form->immago1->user_mouse_move({}, x, y);
    ASSERT_TRUE(form->immago1->user_dbl_click());
  }
  std::string console(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

class SpotPicks : public PickFixture, public ::testing::WithParamInterface<int> {};

// 256 x 256 pixels of 0.2 A: the lattice 1 + cos(2 pi i / 8) + 0.5 cos(2 pi j / 16) (i the row)
// has spots 32 rows (1 / 1.6 A = 0.625 1/A) and 16 columns (1 / 3.2 A = 0.3125 1/A) from the
// zero frequency. Each spot is double clicked two pixels off, on a display of logarithms.
TEST_P(SpotPicks, PeakReadOutGivesTheLatticesFrequencies) {
  put("lattice", 256, 256, [](int i, int j) { return 1 + std::cos(2 * pi * i / 8) + 0.5 * std::cos(2 * pi * j / 16); },
      nullptr, 51.2, 51.2);
  run({"Operations", "Fourier", "FFT"});
  if (arg1().get_centred() == 0) form->tool_buttons[15]->Click();
  ASSERT_EQ(arg1().get_centred(), 1);
  if (arg1().log_display != 1) form->tool_buttons[7]->Click();
  ASSERT_EQ(arg1().log_display, 1);
  const double z = show_at_zoom(GetParam());
  struct spot {
    int row, column;
    double r, theta;  // 1/A, degrees from the column axis
  };
  const spot spots[] = {{160, 128, 0.625, 90}, {128, 144, 0.3125, 0}, {96, 128, 0.625, -90}, {128, 112, 0.3125, 180}};
  for (const spot& s : spots) {
    SCOPED_TRACE(::testing::Message() << "spot at row " << s.row << ", column " << s.column << ", zoom " << z);
    ASSERT_TRUE(form->tool_buttons[3]->user_click());
    ASSERT_EQ(form->pick_mode, 20);
    const std::string out = console([&] { double_click_pixel(s.row + 2, s.column - 2, z); });
    EXPECT_NEAR(printed(out, "r="), s.r, 0.005 * s.r) << out;
    EXPECT_NEAR(printed(out, "1/r="), 1 / s.r, 0.005 / s.r) << out;
    EXPECT_NEAR(printed(out, "teta="), s.theta, 0.5) << out;
    EXPECT_EQ(form->pick_mode, -1);
  }
}

// Tool button 3 measures a peak from the image's centre, as the read-out under the pointer does.
// 64 x 64 pixels, rows of 2 A and columns of 1 A, a Gaussian peak at row 20, column 30, the centre
// set at column 32, row 32 (Extra > CENTRE > centre), the display not centred: the peak lies 2 A
// and 24 A before the centre, r = hypot(2, 24) = 24.08 A, teta = atan2(-24, -2) = -94.76 degrees
// (the pick measured from pixel (0, 0): 50 A at 53.1 degrees).
TEST_F(PickFixture, PeakReadOutMeasuresFromTheCentreAsTheReadOut) {
  put("peak", 64, 64, [](int i, int j) { return 100 * std::exp(-((i - 20) * (i - 20) + (j - 30) * (j - 30)) / 4.5); },
      nullptr, 128, 64);
  answer({"32", "32"}, {0, 0, 0, 0, 0});
  run({"Extra", "CENTRE", "centre"});
  ASSERT_EQ(arg1().centre[0], 32);
  ASSERT_EQ(arg1().centre[1], 32);
  ASSERT_EQ(arg1().get_centred(), 0);
  ui::MenuItem* r_teta = find(form->Popup_units->Items(), {"r-teta"});
  ASSERT_NE(r_teta, nullptr);
  ASSERT_TRUE(r_teta->user_click());
  const double r = 24.083189157584592, theta = -94.76364169072618;
  const double z = show_at_zoom(0);
  form->immago1->user_mouse_move({}, static_cast<int>(30 * z), static_cast<int>(20 * z));
  const std::string hover = form->StatusBar1->PanelText(1);
  EXPECT_NEAR(printed(hover, "r="), r, 0.05) << hover;
  EXPECT_NEAR(printed(hover, "teta="), theta, 0.05) << hover;
  ASSERT_TRUE(form->tool_buttons[3]->user_click());
  const std::string out = console([&] { double_click_pixel(21, 31, z); });
  EXPECT_NEAR(printed(out, "r="), r, 0.05) << out;
  EXPECT_NEAR(printed(out, "teta="), theta, 0.05) << out;
  // One period along the columns (64 A) further: hypot(62, 24) = 66.48 A.
  EXPECT_NEAR(printed(out, "alias 1,0 r="), 66.48308055437865, 0.05) << out;
}

// Extra > calibrate > Fourier on an uncalibrated image: the spot's distance from the zero frequency
// in pixels, and the pixel size from the typed spacing. Sine terms give spots whose real part is
// nil; on the oblong image a row pixel of the transform is twice the frequency of a column pixel.
TEST_P(SpotPicks, FourierCalibrationFromASpot) {
  struct calibration_case {
    const char* what;
    int rows, columns;
    double (*f)(int, int);
    int spot_row, spot_column;
    const char* spacing;
    double pixels, size_x, size_y;
  };
  const calibration_case cases[] = {
      {"cosines, the row spot", 256, 256,
       [](int i, int j) { return 1 + std::cos(2 * pi * i / 8) + 0.5 * std::cos(2 * pi * j / 16); }, 160, 128, "1.6",
       32, 51.2, 51.2},
      {"sines, the column spot", 256, 256,
       [](int i, int j) { return 1 + std::sin(2 * pi * i / 8) + 0.5 * std::sin(2 * pi * j / 16); }, 128, 144, "3.2",
       16, 51.2, 51.2},
      {"oblong, the row spot", 128, 256,
       [](int i, int j) { return 1 + std::cos(2 * pi * i / 8) + 0.5 * std::cos(2 * pi * j / 16); }, 80, 128, "1.6",
       16, 25.6, 51.2},
  };
  for (const calibration_case& c : cases) {
    SCOPED_TRACE(c.what);
    const int source = put(c.what, c.rows, c.columns, c.f);
    const double before_x = arg1().size_x;
    run({"Extra", "calibrate", "Fourier"});
    ASSERT_EQ(form->pick_mode, 9);
    ASSERT_NE(form->archive.get_arg1_index(), source);
    const double z = show_at_zoom(GetParam());
    answer({c.spacing});
    const std::string out = console([&] { double_click_pixel(c.spot_row - 2, c.spot_column + 2, z); });
    EXPECT_NEAR(printed(out, "distance in pixels="), c.pixels, 0.005 * c.pixels) << out;
    ASSERT_EQ(form->archive.get_arg1_index(), source);
    EXPECT_NE(arg1().size_x, before_x);
    EXPECT_NEAR(arg1().size_x, c.size_x, 0.005 * c.size_x);
    EXPECT_NEAR(arg1().size_y, c.size_y, 0.005 * c.size_y);
  }
}

// Operations > Fourier > Freq. filter (FT) > single spot, "centered", on the FFT of the lattice
// 1 + cos(2 pi (17 i + 33 j) / 512) shown centred and as logarithms: the region drawn about the
// spot at row 256 + 17, column 256 + 33 of the centred layout; the filter's centre must be the
// spot's array pixel (17, 33), the default radius of half the region's width about it.
TEST_P(SpotPicks, SingleSpotCentresOnTheSpotShownAsLogarithms) {
  constexpr int n = 512;
  put("lattice", n, n, [](int i, int j) { return 1 + std::cos(2 * pi * (17 * i + 33 * j) / n); });
  run({"Operations", "Fourier", "FFT"});
  if (arg1().get_centred() == 0) form->tool_buttons[15]->Click();
  if (arg1().log_display != 1) form->tool_buttons[7]->Click();
  ASSERT_EQ(arg1().log_display, 1);
  show_at_zoom(GetParam());
  // Framed on the centred display: the stored pixels shown there.
  arg1().set_roi(centred_view_framing::framed(arg1(), image_rect{289 - 10, 273 - 10, 289 + 10, 273 + 10}));
  const immagini spectrum(arg1());
  answer({});
  run({"Operations", "Fourier", "Freq. filter (FT)", "single spot"});
  immagini want(spectrum);
  const float centre[2] = {17, 33};
  want.filter_radial(gauss_weight, centre, spectrum.pixel_to_length_centred(10, 0, 0));
  double worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      worst = std::max({worst, static_cast<double>(std::fabs(arg1().re[i][j] - want.re[i][j])),
                        static_cast<double>(std::fabs(arg1().im[i][j] - want.im[i][j]))});
  EXPECT_EQ(worst, 0.0);
  EXPECT_NEAR(std::hypot(arg1().re[17][33], arg1().im[17][33]), 0.5 * n * n, 1e-3 * n * n);
}

// selzoom's items 3, 0 and 1: 50 %, 100 % and 200 %.
INSTANTIATE_TEST_SUITE_P(Zooms, SpotPicks, ::testing::Values(3, 0, 1));

// A spacing that is not a positive length calibrates nothing.
TEST_F(PickFixture, FourierCalibrationRefusesASpacingThatIsNotPositive) {
  const int source = put("lattice", 64, 64, [](int i, int) { return 1 + std::cos(2 * pi * i / 8); });
  const double kept = arg1().size_x;
  for (const char* spacing : {"0", "-1.6"}) {
    run({"Extra", "calibrate", "Fourier"});
    answer({spacing});
    marvitel::testing::respond_message(ui::mrOk,
                                       std::string("direct dist.(A): \"") + spacing + "\" is out of range");
    console([&] {
      form->immago1->user_mouse_move({}, 32, 40);
      form->immago1->user_dbl_click();
    });
    form->archive.arg_index[0] = source;
    form->archive.arg_list[0] = 1;
    EXPECT_EQ(arg1().size_x, kept) << spacing;
  }
}

// A spot 5.8 px from the zero frequency (offsets 5 and 3 on a 128 x 64 image), so the brighter
// zero frequency lies inside the window searched about the click. A double click on the zero
// frequency is refused and the pick stays pending; one on the spot, or a pixel off it toward the
// centre, calibrates from the spot. Expected: the spot's frequency per pixel is
// |(5 / 128, 3 / 64)| = 0.0610176 (closed form), so a typed spacing of 2 A gives pixels of
// 2 x 0.0610176 = 0.1220352 A: 128 x that = 15.6205 A, 64 x that = 7.81025 A; the spot is
// hypot(5, 3) = 5.83095 pixels from the zero frequency.
TEST_F(PickFixture, FourierCalibrationFindsASpotNearTheZeroFrequency) {
  for (const int toward_centre : {0, 1}) {
    SCOPED_TRACE(toward_centre);
    const int source =
        put("lattice", 128, 64, [](int i, int j) { return 1 + std::cos(2 * pi * (5.0 * i / 128 + 3.0 * j / 64)); });
    const double kept_x = form->archive.get_image(source).size_x, kept_y = form->archive.get_image(source).size_y;
    run({"Extra", "calibrate", "Fourier"});
    ASSERT_EQ(form->pick_mode, 9);
    const int transform = form->archive.get_arg1_index();
    const double z = show_at_zoom(0);
    ASSERT_EQ(arg1().get_centred(), 0);
    // The transform is shown with its zero frequency in the middle, at row 64, column 32.
    marvitel::testing::respond_message(ui::mrOk, "the double click is on the zero frequency");
    console([&] { double_click_pixel(64, 32, z); });
    EXPECT_EQ(form->pick_mode, 9);
    EXPECT_EQ(form->archive.get_arg1_index(), transform);
    EXPECT_EQ(form->archive.get_image(source).size_x, kept_x);
    EXPECT_EQ(form->archive.get_image(source).size_y, kept_y);
    answer({"2"});
    const std::string out =
        console([&] { double_click_pixel(64 + 5 - toward_centre, 32 + 3 - toward_centre, z); });
    EXPECT_NEAR(printed(out, "distance in pixels="), 5.830951894845301, 0.01) << out;
    EXPECT_EQ(form->pick_mode, -1);
    ASSERT_EQ(form->archive.get_arg1_index(), source);
    EXPECT_NEAR(arg1().size_x, 15.620499351813308, 0.002 * 15.620499351813308);
    EXPECT_NEAR(arg1().size_y, 7.810249675906654, 0.002 * 7.810249675906654);
    EXPECT_STREQ(arg1().unit_x, "A");
  }
}

// A double click off the 64 x 64 transform is no spot: a message, the pick stays pending and no
// size is set; a spot then calibrates the source, whose unit becomes A whatever it was ("nm").
TEST_F(PickFixture, FourierCalibrationRefusesAClickOffTheTransformAndSetsAngstrom) {
  const int source = put("lattice", 64, 64, [](int i, int) { return 1 + std::cos(2 * pi * i / 8); });
  std::snprintf(arg1().unit_x, sizeof arg1().unit_x, "nm");
  std::snprintf(arg1().unit_y, sizeof arg1().unit_y, "nm");
  const double kept = arg1().size_x;
  run({"Extra", "calibrate", "Fourier"});
  marvitel::testing::respond_message(ui::mrOk, "the double click is outside the transform");
  console([&] {
    form->immago1->user_mouse_move({}, 100, 40);
    form->immago1->user_dbl_click();
  });
  EXPECT_EQ(form->pick_mode, 9);
  EXPECT_EQ(form->archive.get_image(source).size_x, kept);
  // The spot 8 rows from the zero frequency (row 32 + 8) of a 1.6 A period: 64 x 1.6 / 8 = 12.8 A.
  answer({"1.6"});
  console([&] { double_click_pixel(40, 32, 1.0); });
  ASSERT_EQ(form->archive.get_arg1_index(), source);
  EXPECT_NEAR(arg1().size_x, 12.8, 0.005 * 12.8);
  EXPECT_STREQ(arg1().unit_x, "A");
  EXPECT_STREQ(arg1().unit_y, "A");
}

// The spot filters on an oblong transform: 256 rows by 512 columns of a 0.2 A lattice, so a row
// pixel of the transform is 5 / 256 1/A and a column pixel 5 / 512 1/A. The spot lies 15 rows from
// the zero frequency: 15 x 5 / 256 = 0.29296875 1/A.
TEST_F(PickFixture, SpotFiltersMeasureEachAxisWithItsOwnPixel) {
  constexpr int rows = 256, columns = 512;
  put("oblong", rows, columns, [](int i, int) { return 1 + std::cos(2 * pi * 15 * i / rows); }, nullptr, 51.2, 102.4);
  run({"Operations", "Fourier", "FFT"});
  if (arg1().get_centred() == 0) form->tool_buttons[15]->Click();
  const int spectrum = form->archive.arg_index[0];
  const immagini transform(arg1());
  ASSERT_DOUBLE_EQ(transform.size_x, 5.0);
  ASSERT_DOUBLE_EQ(transform.size_y, 5.0);
  // The region about the spot at row 128 + 15, column 256 of the centred layout; 40 columns wide,
  // so its half width (20 column pixels, 0.195 1/A) is wider than a third of the spot's frequency.
  const image_rect region{236, 133, 276, 153};
  const float centre[2] = {15, 0};
  auto filtered = [&](float radius, bool clip) {
    immagini want(transform);
    want.filter_radial(gauss_weight, centre, radius);
    if (clip)
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) {
          const int ci = (i + rows / 2) % rows, cj = (j + columns / 2) % columns;
          if (ci >= region.top && ci < region.bottom && cj >= region.left && cj < region.right) continue;
          want.re[i][j] = 0;
          want.im[i][j] = 0;
        }
    return want;
  };
  auto worst_difference = [&](const immagini& a, const immagini& b) {
    double worst = 0;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        worst = std::max({worst, static_cast<double>(std::fabs(a.re[i][j] - b.re[i][j])),
                          static_cast<double>(std::fabs(a.im[i][j] - b.im[i][j]))});
    return worst;
  };
  auto select_spectrum = [&] {
    form->archive.arg_list[0] = 2;
    form->archive.arg_index[0] = spectrum;
    arg1().set_roi(centred_view_framing::framed(arg1(), region));  // framed on the centred display
  };
  // Tool button 20: the filter no wider than a third of the spot's frequency.
  select_spectrum();
  form->edit_options().filterset2 = 0;
  console([&] { form->tool_buttons[20]->Click(); });
  ASSERT_NE(form->archive.arg_index[0], spectrum);
  const float third = static_cast<float>(15 * 5.0 / 256 / 3);
  EXPECT_EQ(worst_difference(arg1(), filtered(third, true)), 0.0);
  // Single spot with "std": the radius from the point a quarter into the region, (133 + 5 - 128)
  // rows and (236 + 10 - 256) columns from the zero frequency, times 0.5 / 1.77.
  select_spectrum();
  answer({}, {-1, -1, 1, -1, -1});
  run({"Operations", "Fourier", "Freq. filter (FT)", "single spot"});
  const double quarter = std::hypot(10 * 5.0 / 256, -10 * 5.0 / 512);
  EXPECT_EQ(worst_difference(arg1(), filtered(static_cast<float>(quarter * 0.5 / 1.77), false)), 0.0);
}

}  // namespace
