// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures taken after Tools > Normalize > "to area" and Tools > Background > "I=I-b", which change
// arg1's pixels in place: Edit > copy image, File > Save Image (.bmp) and a scroll of the view show
// the new pixels, for a large image drawn only as far as the view shows it and for a small one alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/graphic_controls.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;
using menu_testing::MenuFixture;

namespace {

// 1000 + k with k = (7 i + 3 j) mod 256 running over 0..255: in the full-range window of the
// normalised image, pixel (i, j) takes grey level k (to within the rounding of one level).
int level_index(int i, int j) { return (7 * i + 3 * j) % 256; }
double sample(int i, int j) { return 1000.0 + level_index(i, j); }

class StalePicture : public MenuFixture, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // A fresh rendering of a copy of the image as it is now, its whole picture.
  static gfx::Bitmap fresh_picture(const immagini& image) {
    immagini copy(image);
    float low = 0, high = 0;
    if (image.get_contrast_window(low, high) == 2) copy.set_contrast_window(low, high);  // a fixed window
    EXPECT_EQ(copy.render(nullptr, 360, 360), 1);
    // The picture as the view shows the image: the rendering less its padding band.
    const gfx::Bitmap& full = *copy.full_bitmap();
    const double z = copy.zoom == 0.0 ? 1.0 : copy.zoom;
    gfx::Bitmap shown(static_cast<int>(copy.ny * z), static_cast<int>(copy.nx * z));
    for (int y = 0; y < shown.Height(); y++)
      for (int x = 0; x < shown.Width(); x++) shown.SetPixel(x, y, full.GetPixel(x, y));
    return shown;
  }
  // Pixels of `picture` that differ from `reference`; -1 for another size.
  static long differing(const gfx::Bitmap& picture, const gfx::Bitmap& reference) {
    if (picture.Width() != reference.Width() || picture.Height() != reference.Height()) return -1;
    long n = 0;
    for (int y = 0; y < picture.Height(); y++)
      for (int x = 0; x < picture.Width(); x++) n += picture.GetPixel(x, y) != reference.GetPixel(x, y);
    return n;
  }
  // Image pixels, away from the picture's edge (the region frame) and its marker, whose grey level
  // is more than one level from k.
  static long off_closed_form(const gfx::Bitmap& picture, int rows, int columns) {
    long n = 0;
    for (int i = 2; i < rows - 1; i++)
      for (int j = 2; j < columns - 1; j++) {
        const TColor c = picture.GetPixel(j, i);
        const int grey = static_cast<int>(c & 0xFF);
        const bool grey_pixel =
            ((c >> 8) & 0xFF) == static_cast<TColor>(grey) && ((c >> 16) & 0xFF) == static_cast<TColor>(grey);
        n += !grey_pixel || std::abs(grey - level_index(i, j)) > 1;
      }
    return n;
  }
};

TEST_P(StalePicture, SavedAndCopiedPicturesShowTheNormalisedPixels) {
  const int rows = GetParam().first, columns = GetParam().second;
  put("ramp", rows, columns, sample);
  immagini& image = arg1();
  image.contrast_mode = 0;  // full range
  image.set_roi(image_rect{0, 0, columns, rows});
  form->archive.draw_arg1();
  // Only a picture above 32 MiB is drawn as far as the view shows it.
  EXPECT_EQ(image.bitmap_window.active, rows > 2000);

  double sum = 0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) sum += sample(i, j) * sample(i, j);
  const double norm = std::sqrt(sum);
  run({"Tools", "Normalize", "to area"});
  ASSERT_NEAR(arg1().re[rows - 1][columns - 1] * norm / sample(rows - 1, columns - 1), 1.0, 1e-5);
  ASSERT_NEAR(arg1().re[3][5] * norm / sample(3, 5), 1.0, 1e-5);

  // Edit > copy image: the picture as "to area" drew it; the region frame the command switches on
  // shows from the next drawing.
  ui::clipboard().Clear();
  run({"Edit", "copy image"});
  gfx::Bitmap copied;
  ASSERT_TRUE(ui::clipboard().GetBitmap(copied));
  immagini as_drawn(arg1());
  as_drawn.show_roi(0);
  EXPECT_EQ(differing(copied, fresh_picture(as_drawn)), 0);
  EXPECT_EQ(copied.Width(), columns);  // no padding band
  EXPECT_EQ(copied.Height(), rows);
  EXPECT_EQ(off_closed_form(copied, rows, columns), 0);

  // File > Save Image as a BMP file (without the frame).
  mt::respond_save_file("normalised.bmp");
  run({"File", "Save Image"});
  gfx::Bitmap saved;
  ASSERT_TRUE(saved.LoadFromBmpFile("normalised.bmp"));
  EXPECT_EQ(differing(saved, fresh_picture(arg1())), 0);
  EXPECT_EQ(off_closed_form(saved, rows, columns), 0);

  // In a fixed window of 0 to 255 / norm, drawn; a background level of 1000 / norm taken off in place
  // by Tools > Background > Explicit > "I=I-b", then the view scrolled to the far corner: it shows
  // the new pixels there in that window, level k at k / norm.
  arg1().set_contrast_window(0.0f, static_cast<float>(255 / norm));
  form->archive.draw_arg1();
  const float level = arg1().re[0][0];
  arg1().set_background(level);
  run({"Tools", "Background", "Explicit ", "I=I-b"});
  ASSERT_FLOAT_EQ(arg1().re[0][0], 0.0f);
  const gfx::Bitmap fresh = fresh_picture(arg1());
  int x = static_cast<int>(arg1().view_range[0]), y = static_cast<int>(arg1().view_range[1]);
  arg1().draw_to_view(form->immago1, x, y, 360, 360);
  arg1().clip_scroll(x, y, 360, 360);
  const gfx::Bitmap& shown = *form->immago1->Picture();
  long wrong = 0, off = 0;
  for (int v = 0; v < std::min(360, fresh.Height() - y); v++)
    for (int u = 0; u < std::min(360, fresh.Width() - x); u++) {
      wrong += shown.GetPixel(u, v) != fresh.GetPixel(x + u, y + v);
      const int i = y + v, j = x + u;
      if (i >= 2 && j >= 2 && i < rows - 1 && j < columns - 1)
        off += std::abs(static_cast<int>(shown.GetPixel(u, v) & 0xFF) - level_index(i, j)) > 1;
    }
  EXPECT_EQ(wrong, 0) << "scrolled to " << x << ", " << y;
  EXPECT_EQ(off, 0) << "scrolled to " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, StalePicture,
                         ::testing::Values(std::make_pair(4096, 4100), std::make_pair(256, 256)),
                         [](const auto& info) { return "rows" + std::to_string(info.param.first); });

}  // namespace
