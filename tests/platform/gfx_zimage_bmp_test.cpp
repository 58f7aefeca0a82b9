// SPDX-License-Identifier: GPL-3.0-or-later
// The grey pictures the renderer writes through the BMP image class load into a bitmap unchanged.
#include <gtest/gtest.h>

#include "lib/ZImage/zimage.h"
#include "platform/gfx/bitmap.h"

namespace {

TEST(GfxBitmapFromZImage, GreyLevelsLandAtTheirRowsAndColumns) {
  ZBmpImage img;
  ASSERT_EQ(img.allocate(6, 12, 8, 0), 1);  // the renderer always makes a multiple of 4 columns
  img.set_byte(0, 5, 200);
  img.set_byte(5, 11, 17);
  img.set_byte(2, 0, 255);
  ASSERT_EQ(img.save("streamo.bmp"), 1);
  gfx::Bitmap b;
  ASSERT_TRUE(b.LoadFromFile("streamo.bmp")) << b.last_error();
  ASSERT_EQ(b.Width(), 12);
  ASSERT_EQ(b.Height(), 6);
  EXPECT_EQ(b.GetPixel(5, 0), gfx::grey(200));
  EXPECT_EQ(b.GetPixel(11, 5), gfx::grey(17));
  EXPECT_EQ(b.GetPixel(0, 2), clWhite);
  EXPECT_EQ(b.GetPixel(4, 4), clBlack);
}

}  // namespace
