// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Mask > Fill rect, Circular mask and Rect mask, the frequency filters' default radius and
// the resampling's default size, with no region drawn (what a click without a drag leaves, {0,0,0,0}): the whole image, as with
// the region on the whole image.
#include <gtest/gtest.h>

#include <string>

#include "tests/mainwindow/menu_fixture.h"

namespace {

class RegionNoneMasks : public menu_testing::MenuFixture {
 protected:
  // An image of ones, one unit per pixel, with no region drawn.
  void ones(int rows, int columns) {
    put("ones", rows, columns, [](int, int) { return 1.0; }, nullptr, rows, columns);
    arg1().set_roi(image_rect{0, 0, 0, 0});
  }
  double sum_of_result() {
    const immagini& m = arg1();
    double s = 0;
    for (int i = 0; i < m.nx; i++)
      for (int j = 0; j < m.ny; j++) s += m.re[i][j];
    return s;
  }
};

TEST_F(RegionNoneMasks, MasksTakeTheWholeImageWhenNoRegionIsDrawn) {
  // Circle of radius 8 (half the 16 columns) about the middle of a 16 x 16 image: the pixels at
  // row and column offsets -8..7 within 8 of it, 195 (numpy: (sqrt(I**2 + J**2) <= 8).sum()).
  ones(16, 16);
  int images = form->archive.count();
  run({"Tools", "Mask", "Circular mask"});
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(sum_of_result(), 195);
  // Square of half width 5 (half the 10 columns) about the middle of an 8 x 10 image: every pixel.
  ones(8, 10);
  images = form->archive.count();
  run({"Tools", "Mask", "Rect mask"});
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(sum_of_result(), 80);
}

TEST_F(RegionNoneMasks, FillRectFillsTheWholeImageWhenNoRegionIsDrawn) {
  // Every one of the 8 x 8 pixels at 5, 320 in all.
  ones(8, 8);
  answer({"5"});
  const int images = form->archive.count();
  run({"Tools", "Mask", "Fill rect"});
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(sum_of_result(), 8 * 8 * 5);
}

TEST_F(RegionNoneMasks, LowAndHighPassProposeHalfTheWholeWidthWhenNoRegionIsDrawn) {
  // 32 columns over 3.2: half the width is 1.6 (in the image's length unit).
  for (const char* filter : {"low pass", "high pass"}) {
    SCOPED_TRACE(filter);
    put("spectrum", 32, 32, [](int i, int j) { return 1.0 + 0.1 * i + 0.01 * j; }, nullptr, 3.2, 3.2);
    arg1().set_roi(image_rect{0, 0, 0, 0});
    std::string shown;
    marvitel::testing::respond_modal<Tquest_form>(
        "quest_form", [&shown](Tquest_form& q) { shown = q.answer1->Text(); }, ui::mrCancel);
    run({"Operations", "Fourier", "Freq. filter (FT)", filter});
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(std::stod(shown), 1.6, 1e-6);  // the length of 16 pixels, in single precision
  }
}

TEST_F(RegionNoneMasks, ResamplingProposesTheWholeImageWhenNoRegionIsDrawn) {
  // 6 rows of 10 columns: new dim x 10, new dim y 6.
  for (const char* command : {"New dim", "Spline new dim", "Sinc interpol"}) {
    SCOPED_TRACE(command);
    ones(6, 10);
    std::string x, y;
    marvitel::testing::respond_modal<Tquest_form>(
        "quest_form",
        [&](Tquest_form& q) {
          x = q.answer1->Text();
          y = q.answer2->Text();
        },
        ui::mrCancel);
    run({"Edit", "resample", command});
    EXPECT_EQ(x, "10");
    EXPECT_EQ(y, "6");
  }
}

}  // namespace
