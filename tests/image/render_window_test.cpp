// SPDX-License-Identifier: GPL-3.0-or-later
// Large grey pictures drawn into a view only as far as the view shows them: what the views show, the
// whole picture made when it is needed (scrolling away, saving, drawing on it, copying the image), and
// the archive's open path (thumbnail, then the first view).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/gestore.h"
#include "image/immagini.h"
#include "image/render.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"
#include "tests/image/tiff_builder.h"

namespace {

// 2100 x 4100 samples: the picture (2104 x 4104 with its band) takes 34 MiB as a bitmap, above
// the size from which only the shown part is made.
constexpr int kRows = 2100, kColumns = 4100;
constexpr int kPictureW = 4 * (kColumns / 4 + 1), kPictureH = 4 * (kRows / 4 + 1);

float sample(int i, int j) { return static_cast<float>((7 * i + 3 * j) % 257); }

// The grey level of sample v in the full-range window 0..256: (v - 0) / 256 * 255 is exact, so
// floor(255 v / 256).
TColor expected_grey(int i, int j) {
  if (i >= kRows || j >= kColumns) return 0;  // the black band
  return grey_rgb(255 * static_cast<int>(sample(i, j)) / 256);
}

immagini large_image() {
  immagini image(kRows, kColumns, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < kRows; i++)
    for (int j = 0; j < kColumns; j++) image.re[i][j] = sample(i, j);
  image.contrast_mode = 0;
  return image;
}

// Pixels of `picture` (w x h from its top-left) that differ from the picture at (x0, y0).
int wrong_pixels(const gfx::Bitmap& picture, int x0, int y0, int w, int h) {
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) wrong += picture.GetPixel(x, y) != expected_grey(y0 + y, x0 + x);
  return wrong;
}

class RenderWindowTest : public ::testing::Test {
 protected:
  ui::Form form{nullptr};
  ui::Image* view = ui::make<ui::Image>(&form, &form, "immago1", 0, 0, 400, 400);
  ui::Image* thumb = ui::make<ui::Image>(&form, &form, "arc1", 0, 420, 51, 51);
};

TEST_F(RenderWindowTest, ViewShowsItsPartAndScrollingAwayMakesTheWholePicture) {
  immagini image = large_image();
  ASSERT_EQ(image.render(view, 360, 360), 1);
  // Only the view's own picture (400 x 400) is held, not the 2104 x 4104 picture.
  EXPECT_TRUE(image.bitmap_window.active);
  EXPECT_EQ(image.bitmap->Width(), view->Picture()->Width());
  EXPECT_EQ(image.bitmap->Height(), view->Picture()->Height());
  EXPECT_LE(image.bitmap->Width(), 400);
  EXPECT_EQ(view->Width(), 360);  // the control takes the view size, as for the whole picture
  EXPECT_EQ(view->Height(), 360);
  EXPECT_EQ(wrong_pixels(*view->Picture(), 0, 0, 360, 360), 0);

  // A scroll that stays inside the part held draws from it.
  image.set_scrollbars(nullptr, nullptr, 360, 360);
  image.draw_to_view(view, 0, 0, 360, 360);
  EXPECT_TRUE(image.bitmap_window.active);
  // Scrolled to the far corner: the whole picture is made, and the view shows it at the offset.
  image.draw_to_view(view, static_cast<int>(image.view_range[0]), static_cast<int>(image.view_range[1]), 360, 360);
  EXPECT_FALSE(image.bitmap_window.active);
  ASSERT_EQ(image.bitmap->Width(), kPictureW);
  ASSERT_EQ(image.bitmap->Height(), kPictureH);
  EXPECT_EQ(wrong_pixels(*view->Picture(), kColumns - 360, kRows - 360, 360, 360), 0);
  // Every pixel of the whole picture, band included, from the closed form.
  EXPECT_EQ(wrong_pixels(*image.bitmap, 0, 0, kPictureW, kPictureH), 0);
}

TEST_F(RenderWindowTest, CentredAndZoomedPartsMatchTheWholePicture) {
  // 1100 x 2100 at zoom 2 (a 2204 x 4204 picture), centred: the part the view shows, taken from the
  // rendering, equals the same place of the whole picture made afterwards from the image.
  immagini image(1100, 2100, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < 1100; i++)
    for (int j = 0; j < 2100; j++) image.re[i][j] = sample(i, j) + 0.5f * static_cast<float>(i % 3);
  image.zoom = 2.0;
  image.centred = 1;
  image.contrast_mode = 0;
  ASSERT_EQ(image.render(view, 360, 360), 1);
  ASSERT_TRUE(image.bitmap_window.active);
  const gfx::Bitmap shown = *view->Picture();
  ASSERT_NE(image.full_bitmap(), nullptr);
  EXPECT_FALSE(image.bitmap_window.active);
  ASSERT_EQ(image.bitmap->Width(), 4 * (4200 / 4 + 1));
  ASSERT_EQ(image.bitmap->Height(), 4 * (2200 / 4 + 1));
  int wrong = 0;
  ASSERT_GE(shown.Width(), 360);
  ASSERT_GE(shown.Height(), 360);
  for (int y = 0; y < shown.Height(); y++)
    for (int x = 0; x < shown.Width(); x++) wrong += shown.GetPixel(x, y) != image.bitmap->GetPixel(x, y);
  EXPECT_EQ(wrong, 0);
  // Centring puts sample (0, 0) at the middle of the picture, as two pixels at zoom 2.
  EXPECT_EQ(image.bitmap->GetPixel(2100, 1100), image.bitmap->GetPixel(2101, 1101));
  EXPECT_EQ(image.bitmap->GetPixel(2100, 1100), grey_rgb(0));
}

TEST_F(RenderWindowTest, SavingDrawingAndCopyingTakeTheWholePicture) {
  immagini image = large_image();
  ASSERT_EQ(image.render(view, 360, 360), 1);
  ASSERT_TRUE(image.bitmap_window.active);

  // A copy of the image keeps the part and makes the same whole picture.
  immagini copy;
  copy.assign(image);
  EXPECT_TRUE(copy.bitmap_window.active);
  ASSERT_NE(copy.full_bitmap(), nullptr);
  EXPECT_EQ(wrong_pixels(*copy.bitmap, 0, 0, kPictureW, kPictureH), 0);

  // Export as BMP: the whole image without the band, its far corner from the closed form.
  ASSERT_EQ(image.save_bitmap("whole.bmp"), 0);
  const auto bytes = file_bytes("whole.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(static_cast<int>(le32(bytes, 18)), kColumns);
  EXPECT_EQ(static_cast<int>(le32(bytes, 22)), kRows);
  EXPECT_FALSE(image.bitmap_window.active);
  gfx::Bitmap back;
  ASSERT_TRUE(back.LoadFromFile("whole.bmp"));
  EXPECT_EQ(back.GetPixel(kColumns - 1, kRows - 1), expected_grey(kRows - 1, kColumns - 1));
  EXPECT_EQ(back.GetPixel(kColumns - 7, 3), expected_grey(3, kColumns - 7));

  // A region drawn far from the view lands on the whole picture.
  immagini other = large_image();
  ASSERT_EQ(other.render(view, 360, 360), 1);
  other.set_roi_from_view(image_rect{3000, 1500, 3100, 1600});
  EXPECT_FALSE(other.bitmap_window.active);
  int frame = 0;  // the dotted focus frame's left edge
  for (int y = 1500; y < 1600; y++) frame += other.bitmap->GetPixel(3000, y) != expected_grey(y, 3000);
  EXPECT_GT(frame, 20);
  EXPECT_EQ(wrong_pixels(*other.bitmap, 0, 0, 2900, kPictureH), 0);  // left of it, untouched
}

TEST_F(RenderWindowTest, ArchiveDrawsTheThumbnailThenTheFirstViewOfALargeImage) {
  gestore archive;
  archive.set_thumb_image(-1, view);
  archive.set_thumb_image(0, thumb);
  archive.set_view_size(360, 360);
  immagini image = large_image();
  archive.add_image(std::move(image));
  immagini& added = archive.get_arg(1);
  ASSERT_EQ(added.nx, kRows);
  // The thumbnail shows the picture's top-left corner, the view the first 360 x 360 pixels.
  EXPECT_EQ(wrong_pixels(*thumb->Picture(), 0, 0, 51, 51), 0);
  EXPECT_EQ(wrong_pixels(*view->Picture(), 0, 0, 360, 360), 0);
  EXPECT_TRUE(added.bitmap_window.active);
  EXPECT_LE(static_cast<long>(added.bitmap->Width()) * added.bitmap->Height(), 400L * 400L);
}

}  // namespace
