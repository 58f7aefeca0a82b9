// SPDX-License-Identifier: GPL-3.0-or-later
// A large picture drawn only as far as the view shows it, whose image is zoomed afterwards without
// a new rendering: the whole picture taken later is the one a rendering at the new zoom makes.
#include <gtest/gtest.h>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"

namespace {

TEST(PictureSizeChange, WholePictureAfterAZoomFollowsTheNewZoom) {
  ui::Form form{nullptr};
  ui::Image* view = ui::make<ui::Image>(&form, &form, "immago1", 0, 0, 400, 400);
  // 2100 x 4100 samples: a 34 MiB picture, drawn only as far as the view shows it.
  immagini image(2100, 4100, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) image.re[i][j] = static_cast<float>((7 * i + 3 * j) % 257);
  image.contrast_mode = 0;
  ASSERT_EQ(image.render(view, 360, 360), 1);
  ASSERT_TRUE(image.bitmap_window.active);

  image.zoom = 1.25;  // wider rows than the picture held
  const gfx::Bitmap* whole = image.full_bitmap();
  ASSERT_NE(whole, nullptr);
  const int W = static_cast<int>(4100 * 1.25), H = static_cast<int>(2100 * 1.25);
  ASSERT_EQ(whole->Width(), 4 * (W / 4 + 1));
  ASSERT_EQ(whole->Height(), 4 * (H / 4 + 1));

  immagini fresh(image);
  ASSERT_EQ(fresh.render(nullptr, 360, 360), 1);
  const gfx::Bitmap& reference = *fresh.full_bitmap();
  long wrong = 0;
  for (int y = 0; y < whole->Height(); y++)
    for (int x = 0; x < whole->Width(); x++) wrong += whole->GetPixel(x, y) != reference.GetPixel(x, y);
  EXPECT_EQ(wrong, 0);
  // Sample (1000, 3000) at zoom 1.25 lies at picture pixel (3750, 1250); full range 0..256.
  EXPECT_EQ(whole->GetPixel(3750, 1250) & 0xFF,
            static_cast<TColor>(255 * ((7 * 1000 + 3 * 3000) % 257) / 256));
}

}  // namespace
