// SPDX-License-Identifier: GPL-3.0-or-later
// What the first view shows when arg1 changes under a scrolled or zoomed view: the picture, the
// scroll bars, the zoom box, the pointer read-out and dragged regions all take one origin, the
// image's own; and the thumbnails show nothing of an earlier picture.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cstdio>
#include <string>

#include "menu_fixture.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/ranges.h"

namespace {

namespace mt = marvitel::testing;

// 512 x 512, 16-bit values that differ from pixel to pixel along both axes.
int level(int row, int column, int seed) { return (row * 37 + column * 11 + seed) % 4096; }

// Written as File > Save Image writes a ".tif" without equalisation.
void write_tiff(const char* path, int seed) {
  immagini image(512, 512, 1);
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) image.re[i][j] = static_cast<float>(level(i, j, seed));
  image.write_tiff_int(path, 16, 0);
}

class ViewState : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    form->archive.set_first_visible(0, 0);
    form->archive.set_first_visible(0, 1);
  }
  void TearDown() override {
    immagini().set_zoom(1);
    MenuFixture::TearDown();
  }
  void open(const char* path) {
    mt::respond_open_file(path);
    run({"File", "OpenExpImage"});
  }
  std::string readout(int x, int y) {
    form->edit_options().pix_unit = 0;
    form->immago1->user_mouse_move({}, x, y);
    return form->StatusBar1->PanelText(1);
  }
  // The view shows arg1's picture from offset (ox, oy): a few pixels over the view compared.
  void expect_drawn_from(int ox, int oy) {
    const gfx::Bitmap* view = form->immago1->Picture();
    const gfx::Bitmap* picture = arg1().full_bitmap();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(picture, nullptr);
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 3}, {100, 50}, {289, 256}, {359, 359}}) {
      SCOPED_TRACE(testing::Message() << "view pixel " << x << ", " << y);
      EXPECT_EQ(view->GetPixel(x, y), picture->GetPixel(x + ox, y + oy));
    }
  }
  std::string zoom_box() { return form->selzoom->ItemIndex() < 0 ? "" : form->selzoom->Items()[form->selzoom->ItemIndex()]; }
};

std::string pixel_text(int x, int y, double v) {
  char text[80];
  std::snprintf(text, sizeof text, "x=%d y=%d val=%g  ", x, y, v);
  return text;
}

}  // namespace

// A 512^2 image at 200 % scrolled to its end, then another opened, the first shown again from its
// thumbnail, and its transform made: each time the picture, the bars, the zoom box, the read-out and
// a dragged region agree on the image now in the view.
TEST_F(ViewState, PictureBarsZoomReadOutAndRegionsShareTheImagesOrigin) {
  write_tiff("first.tif", 0);
  write_tiff("second.tif", 1000);
  open("first.tif");
  ASSERT_EQ(arg1().nx, 512);
  form->selzoom->user_select(1);
  ASSERT_EQ(arg1().zoom, 2);
  ASSERT_TRUE(form->scrollax->user_scroll(ui::scBottom));
  ASSERT_TRUE(form->scrollay->user_scroll(ui::scBottom));
  // 1024 picture pixels in a 360-pixel view: the end shows from 664 on.
  const int end = 1024 - 360;
  ASSERT_EQ(form->view_width(), 360);
  EXPECT_EQ(form->view1_origin.x, end);
  EXPECT_EQ(form->view1_origin.y, end);
  expect_drawn_from(end, end);
  EXPECT_EQ(readout(10, 20), pixel_text((10 + end) / 2, (20 + end) / 2, level((20 + end) / 2, (10 + end) / 2, 0)));

  // The second image opens at its own zoom (100 %) and from its start.
  open("second.tif");
  EXPECT_EQ(arg1().zoom, 1);
  EXPECT_EQ(zoom_box(), "100%");
  EXPECT_EQ(form->scrollax->Position(), 0);
  EXPECT_EQ(form->scrollay->Position(), 0);
  expect_drawn_from(0, 0);
  EXPECT_EQ(readout(289, 256), pixel_text(289, 256, level(256, 289, 1000)));

  // The first again, from its thumbnail: at 200 % and scrolled to its end as it was left.
  form->arc[0]->user_dbl_click();
  EXPECT_EQ(arg1().zoom, 2);
  EXPECT_EQ(zoom_box(), "200%");
  EXPECT_EQ(form->scrollax->Position(), form->scrollax->Max());
  EXPECT_EQ(form->scrollay->Position(), form->scrollay->Max());
  expect_drawn_from(end, end);
  EXPECT_EQ(readout(10, 20), pixel_text((10 + end) / 2, (20 + end) / 2, level((20 + end) / 2, (10 + end) / 2, 0)));
  form->immago1->user_mouse_down(ui::mbRight, {}, 10, 10);
  form->immago1->user_mouse_up(ui::mbRight, {}, 50, 40);
  EXPECT_EQ(arg1().roi().left, (10 + end) / 2);
  EXPECT_EQ(arg1().roi().top, (10 + end) / 2);
  EXPECT_EQ(arg1().roi().right, (50 + end) / 2);
  EXPECT_EQ(arg1().roi().bottom, (40 + end) / 2);
  arg1().roi_full();

  // Its transform: drawn from (0, 0) at its own zoom, and read and dragged from there.
  run({"Operations", "Fourier", "FFT"});
  ASSERT_EQ(form->archive.arg_list[0], 2);
  EXPECT_EQ(arg1().zoom, 1);
  EXPECT_EQ(zoom_box(), "100%");
  EXPECT_EQ(form->scrollax->Position(), 0);
  EXPECT_EQ(form->scrollay->Position(), 0);
  EXPECT_EQ(form->view1_origin.x, 0);
  EXPECT_EQ(form->view1_origin.y, 0);
  expect_drawn_from(0, 0);
  EXPECT_EQ(readout(289, 256).rfind("x=289 y=256 ", 0), 0u) << readout(289, 256);
  form->immago1->user_mouse_down(ui::mbRight, {}, 280, 250);
  form->immago1->user_mouse_up(ui::mbRight, {}, 300, 260);
  // The stored pixels shown under the frame (a centred display shows stored k at (k + n/2) mod n).
  const image_rect want = arg1().centred == 1 ? centred_view_framing::framed(arg1(), image_rect{280, 250, 300, 260})
                                                : image_rect{280, 250, 300, 260};
  EXPECT_EQ(arg1().roi().left, want.left);
  EXPECT_EQ(arg1().roi().top, want.top);
  EXPECT_EQ(arg1().roi().right, want.right);
  EXPECT_EQ(arg1().roi().bottom, want.bottom);
}

// A bar pulled into a shorter range moves only its own axis: the other keeps the image's position.
TEST_F(ViewState, EachBarMovesItsOwnAxis) {
  write_tiff("first.tif", 0);
  open("first.tif");
  form->selzoom->user_select(1);
  ASSERT_TRUE(form->scrollay->user_scroll(ui::scBottom));
  const int end = 1024 - 360;
  ASSERT_EQ(form->view1_origin.y, end);
  ASSERT_TRUE(form->scrollax->user_scroll(ui::scPosition, 1));
  EXPECT_EQ(arg1().view_origin[1], form->scrollay->Max());
  EXPECT_EQ(form->view1_origin.y, end);
  EXPECT_GT(form->view1_origin.x, 0);
  expect_drawn_from(form->view1_origin.x, end);
}

// A thumbnail whose picture is smaller than its 51 x 51 slot shows black around it, not the
// picture the slot held before; a slot emptied by a delete is black.
TEST_F(ViewState, ThumbnailsShowNothingOfAnEarlierPicture) {
  put("big", 64, 64, [](int i, int j) { return i + j; });
  put("small", 20, 20, [](int i, int j) { return 1 + i * j; });
  const gfx::Bitmap* slot0 = form->arc[0]->Picture();
  ASSERT_NE(slot0, nullptr);
  ASSERT_NE(slot0->GetPixel(40, 40), 0) << "the big picture fills the slot";
  form->menuarc->Popup(form->arc[0], 5, 5);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(form->menuarc->find_item("delete1")->user_click());
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), 2);
  const gfx::Bitmap* small = form->archive.get_image(1).full_bitmap();
  ASSERT_NE(small, nullptr);
  ASSERT_EQ(small->Width(), 24);  // 20 pixels and the band to the next multiple of 4
  slot0 = form->arc[0]->Picture();
  for (int y = 0; y < 51; y++)
    for (int x = 0; x < 51; x++) {
      const TColor expected = x < 24 && y < 24 ? small->GetPixel(x, y) : 0;
      ASSERT_EQ(slot0->GetPixel(x, y), expected) << x << ", " << y;
    }
  const gfx::Bitmap* slot1 = form->arc[1]->Picture();
  ASSERT_NE(slot1, nullptr);
  for (int y = 0; y < 51; y++)
    for (int x = 0; x < 51; x++) ASSERT_EQ(slot1->GetPixel(x, y), 0) << x << ", " << y;
}
