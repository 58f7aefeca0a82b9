// SPDX-License-Identifier: GPL-3.0-or-later
// A complex T32 file opened through File > Open Image t32 and drawn, in several components: its
// header keeps the extrema of the real and imaginary planes that the file holds (slots 1 and 3 the
// real maximum and minimum, 2 and 4 the imaginary ones); the display window is kept apart.
#include <gtest/gtest.h>

#include <algorithm>

#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

class T32HeaderDraw : public menu_testing::MenuFixture {};

TEST_F(T32HeaderDraw, DrawingAComplexImageKeepsThePlaneExtremaOfTheFile) {
  immagini z(4, 5, 2);
  float re_lo = 1e30f, re_hi = -1e30f, im_lo = 1e30f, im_hi = -1e30f;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 5; j++) {
      z.re[i][j] = static_cast<float>(i * 3 - j * 2) + 0.25f;
      z.im[i][j] = -0.5f - 15.5f * static_cast<float>(i * 5 + j);
      re_lo = std::min(re_lo, z.re[i][j]), re_hi = std::max(re_hi, z.re[i][j]);
      im_lo = std::min(im_lo, z.im[i][j]), im_hi = std::max(im_hi, z.im[i][j]);
    }
  z.write_t32("complex.tif");
  ASSERT_FLOAT_EQ(im_hi, -0.5f);
  ASSERT_FLOAT_EQ(im_lo, -295.0f);

  marvitel::testing::respond_open_files({"complex.tif"});
  form->Opensimimage1Click(nullptr);
  immagini& a = arg1();
  ASSERT_EQ(a.type, 2);
  // Drawn on opening, then as modulus, imaginary part, phase and real part.
  for (const int button : {11, 10, 12, 9}) {
    form->tool_buttons[button]->user_click();
    SCOPED_TRACE(button);
    EXPECT_EQ(a.params[0], 2.0f);
    EXPECT_EQ(a.params[1], re_hi);
    EXPECT_EQ(a.params[2], im_hi);
    EXPECT_EQ(a.params[3], re_lo);
    EXPECT_EQ(a.params[4], im_lo);
  }
  // The real part's display window is its own.
  EXPECT_EQ(a.window_low, re_lo);
  EXPECT_EQ(a.window_high, re_hi);
}

}  // namespace
