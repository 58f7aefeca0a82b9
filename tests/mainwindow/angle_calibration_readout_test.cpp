// SPDX-License-Identifier: GPL-3.0-or-later
// Extra > calibrate > directly with "angle (mrad)" on a camera image of a diffraction pattern, then
// tool button 3's peak read-out on a spot: the spot's distance from the direct beam in 1/A.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "menu_fixture.h"

namespace {

double printed(const std::string& console, const std::string& key) {
  const size_t p = console.find(key);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(console.c_str() + p + key.size(), nullptr);
}

class AngleCalibration : public menu_testing::MenuFixture {
 protected:
  // Double click on the first view over pixel (row, column), at the view's zoom.
  std::string double_click(int row, int column) {
    const double z = arg1().get_zoom();
    ::testing::internal::CaptureStdout();
    form->immago1->user_mouse_move({}, static_cast<int>(column * z), static_cast<int>(row * z));
    form->immago1->user_dbl_click();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

// 128 x 128 camera pixels, the direct beam in the middle (row 64, column 64) and one spot 30 rows
// and 40 columns from it (50 pixels). A calibration line of 40 pixels is typed as 1.73549 mrad at
// 200 keV: lambda(200 keV) = 0.0250793 A (relativistic, CODATA constants, computed in python), so
// the line is 1.73549e-3 / 0.0250793 = 0.0692 1/A and a pixel 0.00173 1/A; the spot then lies at
// 50 x 0.00173 = 0.0865 1/A, at atan2(30, 40) = 36.87 degrees from the column axis.
TEST_F(AngleCalibration, PeakReadOutOfTheSpotGivesItsFrequency) {
  put("pattern", 128, 128, [](int i, int j) {
    auto spot = [&](double a, int r, int c) { return a * std::exp(-((i - r) * (i - r) + (j - c) * (j - c)) / 4.5); };
    return 1 + spot(1000, 64, 64) + spot(100, 94, 104);
  });
  marvitel::testing::respond_message(ui::mrOk, "select point (double click)");
  run({"Extra", "calibrate", "directly "});
  ASSERT_EQ(form->pick_mode, 4);
  double_click(10, 10);
  answer({"1.7354903591779216", "200"}, {0, -1, 1, -1, -1});
  double_click(10, 50);
  ASSERT_STREQ(arg1().unit_x, "1/A");
  EXPECT_NEAR(arg1().size_x / arg1().nx, 0.00173, 1e-6);

  ASSERT_TRUE(form->tool_buttons[3]->user_click());
  const std::string out = double_click(94, 104);
  EXPECT_NEAR(printed(out, "r="), 0.0865, 0.0005) << out;
  EXPECT_NEAR(printed(out, "teta="), 36.87, 0.5) << out;
}

}  // namespace
