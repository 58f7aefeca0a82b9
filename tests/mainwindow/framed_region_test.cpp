// SPDX-License-Identifier: GPL-3.0-or-later
// A region framed with the mouse names the stored pixels the view showed under it, on a plain or a
// centred display and at every zoom: crop, statistics and the AUTO window read those pixels; a
// frame over the middle of a centred display (stored pixels of four corners) is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

class FramedRegion : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    form->archive.set_first_visible(0, 0);
    // 8 x 8, pixel (i, j) holding 8 i + j (numpy.arange(64).reshape(8, 8)).
    put("ramp", 8, 8, [](int i, int j) { return 8.0 * i + j; });
  }
  void TearDown() override {
    immagini().set_zoom(1);
    MenuFixture::TearDown();
  }
  void display(bool centred, double zoom) {
    arg1().centred = centred ? 1 : 0;
    arg1().set_zoom(zoom);
    form->view1_origin = {0, 0};
  }
  void drag(int x0, int y0, int x1, int y1) {
    form->immago1->user_mouse_down(ui::mbRight, {}, x0, y0);
    form->immago1->user_mouse_up(ui::mbRight, {}, x1, y1);
  }
};

struct framing {
  bool centred;
  double zoom;
  int x0, y0, x1, y1;  // the view rectangle where stored rows and columns 4..7 are drawn
};

// Stored rows and columns 4..7 (values 36..63) are drawn at picture 4..7 on a plain display and at
// picture 0..3 on a centred one (numpy.fft.fftshift of 8: k -> (k + 4) mod 8); view = picture x zoom.
constexpr framing framings[] = {
    {false, 1, 4, 4, 8, 8}, {true, 1, 0, 0, 4, 4}, {false, 0.5, 2, 2, 4, 4},
    {true, 0.5, 0, 0, 2, 2}, {false, 2, 8, 8, 16, 16}, {true, 2, 0, 0, 8, 8},
};

TEST_F(FramedRegion, CropStatisticsAndAutoWindowReadThePixelsShownUnderTheFrame) {
  // numpy: b = arange(64.).reshape(8, 8)[4:8, 4:8]; b.mean() = 49.5, b.std() = 9.013878188659973,
  // so the AUTO window is 22.458365 .. 76.541635.
  for (const framing& f : framings) {
    SCOPED_TRACE(std::string(f.centred ? "centred" : "plain") + " at zoom " + std::to_string(f.zoom));
    display(f.centred, f.zoom);
    drag(f.x0, f.y0, f.x1, f.y1);
    const image_rect r = arg1().roi_pixels();
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 8);
    const std::string stats = run({"Image", "statistics"});
    EXPECT_NE(stats.find("I med=4.950000e+01"), std::string::npos) << stats;
    arg1().set_contrast_mode(1);
    arg1().render(nullptr, 360, 360);
    EXPECT_NEAR(arg1().window_low, 22.458365, 1e-4);
    EXPECT_NEAR(arg1().window_high, 76.541635, 1e-4);
    arg1().set_contrast_mode(0);
    const int count = form->archive.count();
    ::testing::internal::CaptureStdout();
    form->tool_buttons[28]->user_click();  // crop to the selection
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), count + 1);
    const immagini& crop = form->archive.get_image_in(count, 0);
    ASSERT_EQ(crop.nx, 4);
    ASSERT_EQ(crop.ny, 4);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) EXPECT_EQ(crop.re[i][j], 8.0f * (i + 4) + (j + 4)) << i << " " << j;
    form->archive.arg_index[0] = 0;  // the ramp again
  }
}

// On a centred display the middle shows stored pixels of all four corners: a frame over it is no
// rectangle of stored pixels. It is refused, and the region framed before stays.
TEST_F(FramedRegion, FrameOverTheMiddleOfACentredDisplayIsRefused) {
  display(true, 1);
  drag(0, 0, 3, 3);  // stored 4..6
  marvitel::testing::respond_message(ui::mrOk, "runs over the middle of the centred display");
  drag(2, 2, 6, 6);  // picture 2..5: stored 6, 7 and 0, 1
  const image_rect r = arg1().roi_pixels();
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 7);
  // The whole centred picture is the whole stored image.
  drag(0, 0, 8, 8);
  const image_rect all = arg1().roi_pixels();
  EXPECT_EQ(all.left, 0);
  EXPECT_EQ(all.top, 0);
  EXPECT_EQ(all.right, 8);
  EXPECT_EQ(all.bottom, 8);
}

// set_ref's three double clicks on a centred display at zoom 2 store the stored pixels shown under
// them: picture (p, q) of a centred 8 x 8 shows stored ((p + 4) mod 8, (q + 4) mod 8).
TEST_F(FramedRegion, ReferencePointsPickedOnACentredDisplayAreTheStoredPixelsShown) {
  display(true, 2);
  run({"Tools", "Multimage", "set_ref"});
  const int clicks[3][2] = {{1, 3}, {12, 2}, {6, 15}};  // view (x, y): picture (0, 1), (6, 1), (3, 7)
  const int stored[3][2] = {{4, 5}, {2, 5}, {7, 3}};    // (column, row)
  for (const auto& c : clicks) {
    form->immago1->user_mouse_move({}, c[0], c[1]);
    ::testing::internal::CaptureStdout();
    form->immago1->user_dbl_click();
    ::testing::internal::GetCapturedStdout();
  }
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(arg1().ref_points[k][0], stored[k][0]) << k;
    EXPECT_EQ(arg1().ref_points[k][1], stored[k][1]) << k;
  }
}

}  // namespace
