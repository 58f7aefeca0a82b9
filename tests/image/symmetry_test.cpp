// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of mirror averaging, pasting, joining, rescaling and annotation copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/clipboard.h"

namespace {

immagini filled(int rows, int cols, float v, int type = 1) {
  immagini img(rows, cols, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) img.re[i][j] = v;
  img.roi_full();
  return img;
}

}  // namespace

// Each pixel is averaged with its reflection about the recorded centre (column, row), taken round
// the image: about the middle of 1 x 4 (column 1.5) 1, 2, 3, 4 all become 2.5; about the middle row
// of 3 x 1, 1, 2, 3 all become 2; about the origin of 1 x 4, columns pair as k and -k mod 4, so
// 1, 2, 3, 4 become 1, 3, 3, 3 (numpy: (a + np.roll(a[::-1], 1)) / 2); through the centre of 2 x 2
// (0.5, 0.5) the point reflection pairs (0, 0) with (1, 1) and (0, 1) with (1, 0).
TEST(Symmetrise, MirrorModesAverageThePairs) {
  immagini row(1, 4, 1);
  for (int j = 0; j < 4; j++) row.re[0][j] = static_cast<float>(j + 1);
  row.centre[0] = 1.5f;
  immagini r;
  r.symmetrise(row, 1);
  for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(r.re[0][j], 2.5f);
  row.centre[0] = 0;
  r.symmetrise(row, 1);
  const float about_origin[4] = {1, 3, 3, 3};
  for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(r.re[0][j], about_origin[j]) << j;

  immagini col(3, 1, 1);
  col.re[0][0] = 1;
  col.re[1][0] = 2;
  col.re[2][0] = 3;
  col.centre[1] = 1;
  r.symmetrise(col, 2);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(r.re[i][0], 2.0f);

  immagini sq(2, 2, 1);
  sq.re[0][0] = 4;
  sq.re[1][1] = 0;
  sq.re[0][1] = 6;
  sq.re[1][0] = 2;
  sq.centre[0] = sq.centre[1] = 0.5f;
  sq.symmetrise(sq, -1);  // through the centre, in place
  EXPECT_FLOAT_EQ(sq.re[0][0], 2.0f);
  EXPECT_FLOAT_EQ(sq.re[1][1], 2.0f);
  EXPECT_FLOAT_EQ(sq.re[0][1], 4.0f);
  EXPECT_FLOAT_EQ(sq.re[1][0], 4.0f);
}

TEST(Paste, PasteAtClipsAndTakesCalibration) {
  immagini dst = filled(100, 100, 0.0f);
  immagini src = filled(10, 10, 7.0f);
  src.size_x = 3.0;
  src.size_y = 4.0;
  dst.paste_at(src, 95, 95);
  EXPECT_FLOAT_EQ(dst.re[99][99], 7.0f);
  EXPECT_FLOAT_EQ(dst.re[95][95], 7.0f);
  EXPECT_FLOAT_EQ(dst.re[94][95], 0.0f);
  // The field takes the piece's pixel size (0.3 and 0.4) over its own 100 x 100 pixels.
  EXPECT_DOUBLE_EQ(dst.size_x, 30.0);
  EXPECT_DOUBLE_EQ(dst.size_y, 40.0);

  immagini c = filled(2, 2, 1.0f, 2);
  c.im[1][1] = 5.0f;
  immagini r = filled(3, 3, 9.0f);
  r.paste_at(c, -1, -1);  // a complex source makes the target complex
  ASSERT_EQ(r.type, 2);
  EXPECT_FLOAT_EQ(r.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(r.im[0][0], 5.0f);
  EXPECT_FLOAT_EQ(r.im[2][2], 0.0f);
  EXPECT_FLOAT_EQ(r.re[2][2], 9.0f);
}

TEST(Paste, IntoRegionAndRightHalf) {
  immagini dst = filled(6, 6, 0.0f, 2);
  dst.set_roi(image_rect{2, 3, 6, 6});
  immagini src(2, 8, 1);
  for (int j = 0; j < 8; j++) src.re[0][j] = src.re[1][j] = static_cast<float>(j + 1);
  dst.paste_into_roi(src);
  EXPECT_FLOAT_EQ(dst.re[3][2], 1.0f);
  EXPECT_FLOAT_EQ(dst.re[4][5], 4.0f);
  EXPECT_FLOAT_EQ(dst.re[5][2], 0.0f);  // past src's rows
  EXPECT_FLOAT_EQ(dst.im[3][2], 0.0f);

  immagini half = filled(3, 6, -1.0f);
  half.copy_right_half(src);
  EXPECT_FLOAT_EQ(half.re[0][3], -1.0f);
  EXPECT_FLOAT_EQ(half.re[0][4], 5.0f);
  EXPECT_FLOAT_EQ(half.re[1][5], 6.0f);
  EXPECT_FLOAT_EQ(half.re[2][5], -1.0f);
}

// The first image's pixel (i, j) lies on the second's (i + a, j + b); the result spans exactly both,
// the second over the first where they overlap.
TEST(Join, SignedShiftsSpanBothImages) {
  immagini first = filled(100, 100, 1.0f), second = filled(100, 100, 2.0f);
  first.set_name("a");
  first.colour_map_on = 1;
  first.params[3] = 8.0f;
  first.set_size(50.0, 25.0);
  immagini j;
  j.join(first, second, 30, 0);
  ASSERT_EQ(j.nx, 130);
  ASSERT_EQ(j.ny, 100);
  EXPECT_FLOAT_EQ(j.re[0][0], 2.0f);
  EXPECT_FLOAT_EQ(j.re[99][50], 2.0f);   // second covers first in rows 30 to 99
  EXPECT_FLOAT_EQ(j.re[100][50], 1.0f);  // first alone
  EXPECT_FLOAT_EQ(j.re[129][99], 1.0f);
  EXPECT_STREQ(j.name, "joint");
  EXPECT_EQ(j.colour_map_on, 0);
  EXPECT_FLOAT_EQ(j.params[3], 8.0f);
  EXPECT_NEAR(j.size_x, 65.0, 1e-9);  // the pixel size stays 0.5 x 0.25
  EXPECT_NEAR(j.size_y, 25.0, 1e-9);

  j.join(first, second, -30, 7);
  ASSERT_EQ(j.nx, 130);
  ASSERT_EQ(j.ny, 107);
  EXPECT_FLOAT_EQ(j.re[0][7], 1.0f);    // first alone
  EXPECT_FLOAT_EQ(j.re[0][0], 0.0f);    // neither
  EXPECT_FLOAT_EQ(j.re[30][0], 2.0f);   // second starts at row 30
  EXPECT_FLOAT_EQ(j.re[129][99], 2.0f);
  EXPECT_FLOAT_EQ(j.re[129][106], 0.0f);
}

TEST(Rescale, MapsOntoTheOtherRange) {
  immagini own(1, 3, 2);
  own.re[0][0] = 0;
  own.re[0][1] = 1;
  own.re[0][2] = 2;
  own.im[0][1] = 2;
  immagini other(1, 2, 1);
  other.re[0][0] = 20;
  other.re[0][1] = 10;
  testing::internal::CaptureStdout();
  own.paste_rescaled(other);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "old min=0.000000 old max=2.000000 new min=10.000000 newmax=20.000000");
  EXPECT_FLOAT_EQ(own.re[0][1], 15.0f);
  EXPECT_FLOAT_EQ(own.re[0][2], 20.0f);
  EXPECT_FLOAT_EQ(own.im[0][1], 20.0f);

  immagini flat = filled(2, 2, 3.0f);
  testing::internal::CaptureStdout();
  flat.paste_rescaled(other);  // no range of its own: left as it is
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(flat.re[1][1], 3.0f);
}

TEST(Annotation, CopiesFlagsAndLayersAndClipboardGetsThePicture) {
  immagini other;
  other.overlay_flags[1] = 1;
  other.overlay_flags[6] = 3;
  other.overlay_bitmaps[0] = new gfx::Bitmap(5, 4);
  other.overlay_bitmaps[0]->SetPixel(1, 1, 255);
  immagini img;
  img.paste_annotation(other);
  EXPECT_EQ(img.overlay_flags[6], 3);
  ASSERT_NE(img.overlay_bitmaps[0], nullptr);
  EXPECT_NE(img.overlay_bitmaps[0], other.overlay_bitmaps[0]);
  EXPECT_EQ(img.overlay_bitmaps[0]->Width(), 5);
  EXPECT_EQ(img.overlay_bitmaps[0]->GetPixel(1, 1), 255);
  EXPECT_EQ(img.overlay_bitmaps[1], nullptr);

  img.bitmap = new gfx::Bitmap(3, 2);  // the 2 x 2 image's picture with a band column
  img.bitmap->SetPixel(1, 1, 0xFF0000);
  img.copy_to_clipboard();
  gfx::Bitmap got;
  ASSERT_TRUE(ui::clipboard().GetBitmap(got));
  EXPECT_EQ(got.Width(), 2);
  EXPECT_EQ(got.GetPixel(1, 1), 0xFF0000);
}
