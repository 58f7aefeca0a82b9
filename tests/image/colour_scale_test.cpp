// SPDX-License-Identifier: GPL-3.0-or-later
// Colour scale, scale bars, region of interest, scroll ranges and offsets, the enlarged copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/colour_scale.h"
#include "image/immagini.h"
#include "image/render.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"
#include "platform/ui/ranges.h"

namespace {

immagini blank_image(int rows, int columns) {
  immagini image(rows, columns, 1);
  image.renderable = 1;
  image.reset_roi();
  return image;
}

// Number of dark pixels (text is drawn smoothed, so few are pure black) in a rectangle of a bitmap.
int dark_pixels(const gfx::Bitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++) n += (b.GetPixel(x, y) & 0xFF) < 128 ? 1 : 0;
  return n;
}

class ColourScaleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_colour_scale_option(2, 0);
    set_colour_scale_option(0, 1);
    set_colour_scale_option(5, 3);
    set_colour_scale_option(8, 4);
  }
};

// Label k sits at column (W + G) k of a bar whose (W + G) n columns span the window, so it names
// low + k / n (high - low): 0, 0.2, 0.4, 0.6, 0.8 for 0..1 with 5 labels.
TEST_F(ColourScaleTest, LabelTexts) {
  std::vector<std::string> labels;
  std::string multiplier;
  colour_scale_labels(0.0f, 1.0f, labels, multiplier);
  EXPECT_EQ(labels, (std::vector<std::string>{"0.00", "0.20", "0.40", "0.60", "0.80"}));
  EXPECT_EQ(multiplier, "");

  set_colour_scale_option(1, 1);  // exponential notation: every divisor is written after the labels
  colour_scale_labels(0.0f, 250.0f, labels, multiplier);
  EXPECT_EQ(labels[4], "2.00");  // 0.8 * 250 = 2.00 x 100
  EXPECT_EQ(multiplier, "x 100 ");
  colour_scale_labels(0.0f, 0.5f, labels, multiplier);
  EXPECT_EQ(labels[4], "4.00");  // 0.8 * 0.5 = 4.00 x 1e-1
  EXPECT_EQ(multiplier, "x 1e-1");
  colour_scale_labels(0.0f, 50.0f, labels, multiplier);
  EXPECT_EQ(labels[4], "4.00");  // 0.8 * 50 = 4.00 x 10
  EXPECT_EQ(multiplier, "x 10 ");
  // A scale whose top is 0 takes its divisor from the bottom: -250 .. 0 in hundreds, label 0 at
  // -250 / 100 = -2.50 (closed form).
  colour_scale_labels(-250.0f, 0.0f, labels, multiplier);
  EXPECT_EQ(labels[0], "-2.50");
  EXPECT_EQ(multiplier, "x 100 ");

  set_colour_scale_option(2, 3);  // fewer than 3 tabs are drawn as 3
  colour_scale_labels(0.0f, 1.0f, labels, multiplier);
  EXPECT_EQ(labels.size(), 3u);
}

// Scale bars name the image's own unit: lengths in nm or um, reciprocal lengths in 1/nm
// (0.5 1/A = 5 1/nm).
TEST_F(ColourScaleTest, ScaleBarLabelsFollowTheUnit) {
  EXPECT_EQ(scale_bar_label(200, "A", false), "20.0 nm");
  EXPECT_EQ(scale_bar_label(20000, "A", false), "2.0 um");
  EXPECT_EQ(scale_bar_label(0.5, "1/A", false), "5.0 1/nm");
  EXPECT_EQ(scale_bar_label(0.5, "1/A", true), "5.0 \n1/nm");
  // Steps below 1 nm keep the digits they need: 2.5 A is 0.25 nm, 0.25 A is 0.025 nm.
  EXPECT_EQ(scale_bar_label(2.5, "A", false), "0.25 nm");
  EXPECT_EQ(scale_bar_label(0.25, "A", false), "0.025 nm");
  EXPECT_EQ(scale_bar_label(0.025, "1/A", false), "0.25 1/nm");
  // Every other unit labels the bar in that unit: the step is already a length of it.
  const struct {
    double step;
    const char* unit;
    const char* label;
  } own_unit[] = {{20, "mrad", "20.0 mrad"}, {20, "nm", "20.0 nm"},       {20, "um", "20.0 um"},
                  {5, "nm", "5.0 nm"},       {7.8125, "1/nm", "7.8125 1/nm"}, {0.5, "1/um", "0.5 1/um"}};
  for (const auto& c : own_unit) EXPECT_EQ(scale_bar_label(c.step, c.unit, false), c.label) << c.unit;
}

TEST_F(ColourScaleTest, PlacedAndDrawnWithThreeSteps) {
  set_colour_scale_option(2, 3);
  build_colour_map(1, 5);
  immagini image = blank_image(100, 100);
  image.place_colour_scale();
  // w = h = 99 (the region's last index is inclusive), n + 1 = 3 steps.
  EXPECT_EQ(image.scale_geometry[0], 0);
  EXPECT_EQ(image.scale_geometry[2], 26);
  EXPECT_EQ(image.scale_geometry[5], 6);
  EXPECT_EQ(image.scale_geometry[3], 45);
  EXPECT_EQ(image.scale_geometry[4], 45);

  image.scale_geometry[1] = 10;  // leave room above the bar
  image.colour_scale_on = 1;
  image.set_contrast_window(0, 1);
  image.render(nullptr, 360, 360);
  const gfx::Bitmap& b = *image.bitmap;
  // The bar spreads 256 levels over (26 + 6) * 3 = 96 columns, rows 10..54.
  EXPECT_EQ(b.GetPixel(0, 20), colour_of_level(0));
  EXPECT_EQ(b.GetPixel(48, 20), colour_of_level(127));
  EXPECT_EQ(b.GetPixel(95, 54), colour_of_level(252));
  EXPECT_EQ(b.GetPixel(96, 20), clWhite);  // the white frame beyond the bar
  EXPECT_EQ(b.GetPixel(50, 9), clWhite);
  // Three labels below the bar, at 32 k + 1; nothing at a fourth place.
  for (int k = 0; k < 3; k++) EXPECT_GT(dark_pixels(b, 32 * k + 1, 56, 32 * k + 30, 70), 5) << "label " << k;
  EXPECT_EQ(dark_pixels(b, 97, 56, 100, 70), 0);
}

TEST(ScaleBars, HorizontalBarLengthAndBox) {
  immagini image = blank_image(512, 512);
  image.set_size(512, 512);
  image.set_contrast_window(-1, 1);  // the picture stays mid grey
  image.bar_boxes[0] = image_rect{0, 0, 400, 100};
  image.scale_bar_x = 1;
  image.render(nullptr, 360, 360);
  const gfx::Bitmap& b = *image.bitmap;
  // b = 360, x0 = 36, line at row 80; step 200 (0.4 b = 144) gives 200 pixels and "20.0 nm".
  EXPECT_EQ(image.bar_boxes[0].right, 36 + 260);
  EXPECT_EQ(b.GetPixel(36, 80), 0);
  EXPECT_EQ(b.GetPixel(235, 80), 0);
  EXPECT_EQ(b.GetPixel(100, 78), 0);  // 5 pixels wide
  EXPECT_EQ(b.GetPixel(240, 80), clWhite);
  EXPECT_EQ(b.GetPixel(300, 80), grey_rgb(127));  // outside the box
  EXPECT_GT(dark_pixels(b, 36, 20, 120, 45), 10);  // the label
}

TEST(ScaleBars, VerticalBarScalesWithZoom) {
  immagini image = blank_image(100, 100);
  image.set_size(100, 100);
  image.set_roi(image_rect{0, 0, 100, 400});  // tall region: the bar runs down the rows
  auto length_at = [&](double zoom) {
    image.set_zoom(zoom);
    image.place_scale_bar(1);
    image.scale_bar_y = 1;
    image.set_contrast_window(-1, 1);
    image.render(nullptr, 360, 360);
    const image_rect box = image.bar_boxes[1];
    const int y0 = static_cast<int>(box.top + 0.1 * static_cast<int>(0.9 * 400 * zoom));
    return (box.bottom - y0) / 1.3;
  };
  const double one = length_at(1.0);
  const double two = length_at(2.0);
  image.set_zoom(1.0);
  EXPECT_NEAR(one, 250.0, 1.0);  // step 250 at one pixel per unit
  EXPECT_NEAR(two, 2 * one, 1.0);
}

TEST(Region, FromAViewSelection) {
  immagini image = blank_image(64, 80);
  image.set_zoom(2.0);
  image.set_roi_from_view(image_rect{10, 20, 500, 60});  // dragged past the right edge
  EXPECT_EQ(image.overlay_flags[4], 1);
  EXPECT_EQ(image.roi().left, 5);
  EXPECT_EQ(image.roi().top, 10);
  EXPECT_EQ(image.roi().right, 80);  // one past the last column: the region takes it in
  EXPECT_EQ(image.roi().bottom, 30);
  image.set_roi_from_view(image_rect{30, 20, 30, 60});  // no width
  EXPECT_EQ(image.roi().right, 0);
  EXPECT_EQ(image.roi().bottom, 0);
  image.set_zoom(1.0);

  image.roi_full();
  EXPECT_EQ(image.roi().right, 80);
  EXPECT_EQ(image.roi().bottom, 64);
  image.roi_centre();
  image_rect r;
  image.get_roi(r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 16);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 48);
}

TEST(Scrolling, RangesAndOffsets) {
  ui::Form form(nullptr);
  auto* horizontal = ui::make<ui::ScrollBar>(&form, &form, "scrollax", 0, 0, 100, 16);
  auto* vertical = ui::make<ui::ScrollBar>(&form, &form, "scrollay", 0, 0, 16, 100);
  immagini image = blank_image(300, 1000);
  image.set_scrollbars(horizontal, vertical, 360, 360);
  EXPECT_EQ(horizontal->Max(), 18);  // (1000 - 360) / 360 * 10 + 1 = 18.8
  EXPECT_EQ(vertical->Max(), 0);     // the picture is lower than the view
  int x = 10, y = 5;
  image.scroll_to_offsets(x, y);
  EXPECT_EQ(x, 532);  // 10 / 18.78 of the 1000 columns
  x = 19, y = 5;
  image.scroll_to_offsets(x, y);
  EXPECT_EQ(x, 640);  // past the end: the last 360 columns
  EXPECT_EQ(y, 0);
  x = -3;
  image.clip_scroll(x, y, 500, 200);
  EXPECT_EQ(x, 0);

  immagini narrow = blank_image(100, 200);
  narrow.set_scrollbars(horizontal, vertical, 360, 360);
  x = 7, y = 7;
  narrow.scroll_to_offsets(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Scrolling, DrawToViewNeedsARenderedPicture) {
  ui::Form form(nullptr);
  auto* view = ui::make<ui::Image>(&form, &form, "immago2", 0, 0, 20, 20);
  immagini image = blank_image(4, 4);
  testing::internal::CaptureStdout();
  image.draw_to_view(view, 0, 0, 20, 20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n error !!!!\n");
  EXPECT_EQ(view->Picture(), nullptr);
  image.set_contrast_window(-1, 0);  // all pixels white
  image.render(nullptr, 20, 20);
  image.draw_to_view(view, 0, 0, 20, 20);
  ASSERT_NE(view->Picture(), nullptr);
  EXPECT_EQ(view->Picture()->GetPixel(3, 3), clWhite);
}

TEST(ExtendForColourScale, AddsABandOfZeroRows) {
  immagini source = blank_image(100, 50);
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 50; j++) source.re[i][j] = 1.0f + i;
  source.set_name("src");
  source.set_size(10, 5);
  source.centred = 1;
  source.params[7] = 3.5f;
  immagini wide;
  wide.extend_for_colour_scale(source);
  ASSERT_EQ(wide.nx, 120);
  EXPECT_EQ(wide.ny, 50);
  EXPECT_EQ(wide.rows_stored, 120);
  // The centred source is laid out as its picture shows it (numpy.fft.fftshift along the rows:
  // row 99 shows stored row 49, value 50), so the band stays below the picture; the result is
  // shown as stored.
  EXPECT_FLOAT_EQ(wide.re[99][7], 50.0f);
  EXPECT_FLOAT_EQ(wide.re[50][7], 1.0f);
  for (int i = 100; i < 120; i++) EXPECT_FLOAT_EQ(wide.re[i][3], 0.0f) << i;
  EXPECT_DOUBLE_EQ(wide.size_x, 12.0);
  EXPECT_DOUBLE_EQ(wide.size_y, 5.0);
  EXPECT_STREQ(wide.name, "src");
  EXPECT_EQ(wide.centred, 0);
  EXPECT_FLOAT_EQ(wide.params[7], 3.5f);
  EXPECT_EQ(wide.colour_scale_on, 1);
  // Scale in the band: left 5, top 102, q = 40 / 6, H1 = 16 * 5 / 11.
  EXPECT_EQ(wide.scale_geometry[0], 5);
  EXPECT_EQ(wide.scale_geometry[1], 102);
  EXPECT_EQ(wide.scale_geometry[2], 5);
  EXPECT_EQ(wide.scale_geometry[5], 1);
  EXPECT_EQ(wide.scale_geometry[3], 7);

  // A complex source keeps both planes; extending an image by itself grows it too.
  immagini complex(10, 4, 2);
  complex.im[9][3] = 2.0f;
  complex.extend_for_colour_scale(complex);
  ASSERT_EQ(complex.nx, 12);
  EXPECT_EQ(complex.rows_stored, 24);
  EXPECT_FLOAT_EQ(complex.im[9][3], 2.0f);
  EXPECT_FLOAT_EQ(complex.im[11][3], 0.0f);
}

}  // namespace
