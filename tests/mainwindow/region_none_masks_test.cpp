// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Mask > Fill rect, Circular mask and Rect mask with no region drawn (what a click without
// a drag leaves, {0,0,0,0}) work on the whole image, as with the region on the whole image.
#include <gtest/gtest.h>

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
  // The region's first row and column stay as they were: 7 x 7 of the 8 x 8 pixels at 5, the 15
  // others at 1, 260 in all.
  ones(8, 8);
  answer({"5"});
  const int images = form->archive.count();
  run({"Tools", "Mask", "Fill rect"});
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(sum_of_result(), 7 * 7 * 5 + 15);
}

}  // namespace
