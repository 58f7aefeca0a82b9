// SPDX-License-Identifier: GPL-3.0-or-later
// Pixels of small rendered images: contrast modes, components, log, centring, zoom, palettes, phase
// colours, the region frame, the view copy and the preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "image/immagini.h"
#include "image/render.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/form.h"
#include "platform/ui/graphic_controls.h"

namespace {

// A renderable real or complex image filled row by row from `values` (and `imag` when complex).
immagini make_image(int rows, int columns, std::initializer_list<float> values,
                    std::initializer_list<float> imag = {}) {
  immagini image(rows, columns, imag.size() > 0 ? 2 : 1);
  image.renderable = 1;
  image.reset_roi();
  auto v = values.begin();
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = v != values.end() ? *v++ : 0.0f;
  auto w = imag.begin();
  for (int i = 0; i < rows && imag.size() > 0; i++)
    for (int j = 0; j < columns; j++) image.im[i][j] = w != imag.end() ? *w++ : 0.0f;
  return image;
}

int red(TColor c) { return c & 0xFF; }
int green(TColor c) { return (c >> 8) & 0xFF; }
int blue(TColor c) { return (c >> 16) & 0xFF; }

class RenderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_os_mode(0);
    set_mask_white(0);
    set_phase_colour_scheme(0);
  }
  // Level of the grey pixel at column x, row y.
  static int level(const immagini& image, int x, int y) {
    TColor c = image.bitmap->GetPixel(x, y);
    EXPECT_EQ(c, grey_rgb(red(c))) << "not grey at " << x << "," << y;
    return red(c);
  }
};

TEST_F(RenderTest, FullRangeGreyThroughTheIntermediateFile) {
  immagini image = make_image(3, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15});
  image.contrast_mode = 0;
  ASSERT_EQ(image.render(nullptr, 360, 360), 1);
  EXPECT_FLOAT_EQ(image.window_low, 0.0f);
  EXPECT_FLOAT_EQ(image.window_high, 15.0f);
  // Picture rounded up to the next multiple of 4 (plus 4), black band outside the image.
  EXPECT_EQ(image.bitmap->Width(), 8);
  EXPECT_EQ(image.bitmap->Height(), 4);
  EXPECT_EQ(level(image, 0, 0), 0);
  EXPECT_EQ(level(image, 2, 0), 34);   // 2/15*255
  EXPECT_EQ(level(image, 3, 2), 221);  // 13/15*255
  EXPECT_EQ(level(image, 4, 2), 255);
  EXPECT_EQ(level(image, 5, 0), 0);
  EXPECT_EQ(level(image, 7, 3), 0);
  EXPECT_EQ(level(image, 1, 1), 102);  // 6/15*255: the image's own pixel, no marker
  // The window lands in the header, the type in slot 0.
  EXPECT_FLOAT_EQ(image.params[1], 15.0f);
  EXPECT_FLOAT_EQ(image.params[2], 15.0f);
  EXPECT_FLOAT_EQ(image.params[3], 0.0f);
  EXPECT_FLOAT_EQ(image.params[4], 0.0f);
  EXPECT_FLOAT_EQ(image.params[0], 1.0f);
  // The intermediate grey picture stays in memory: the same levels, no file in the working folder.
  EXPECT_FALSE(std::filesystem::exists("streamo.bmp"));
  gfx::Bitmap kept;
  ASSERT_TRUE(last_grey_picture(kept));
  ASSERT_EQ(kept.Width(), 8);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) {
      if (x == 1 && y == 1) continue;  // the bitmap's red mark
      EXPECT_EQ(kept.GetPixel(x, y), image.bitmap->GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(RenderTest, ConstantAndZeroImagesGetAUsableWindow) {
  immagini constant = make_image(2, 2, {3, 3, 3, 3});
  constant.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(constant.window_low, 3.0f);
  EXPECT_FLOAT_EQ(constant.window_high, 4.0f * 1.00001f);
  EXPECT_EQ(level(constant, 0, 0), 0);
  EXPECT_EQ(level(constant, 1, 0), 0);

  immagini zero = make_image(2, 2, {0, 0, 0, 0});
  zero.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(zero.window_low, 0.0f);
  EXPECT_FLOAT_EQ(zero.window_high, 1.0f);
}

TEST_F(RenderTest, AutoWindowIsMeanPlusMinusThreeSigmaOverTheRegion) {
  // Checkerboard of 0 and 2: mean 1, sigma 1, window -2..4.
  immagini image = make_image(4, 4, {0, 2, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2, 0});
  image.contrast_mode = 1;
  image.set_roi(image_rect{0, 0, 1, 1});  // narrower than 2 view pixels: the whole picture counts
  image.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(image.window_low, -2.0f);
  EXPECT_FLOAT_EQ(image.window_high, 4.0f);
  EXPECT_EQ(level(image, 0, 0), 85);
  EXPECT_EQ(level(image, 1, 0), 170);
  EXPECT_FLOAT_EQ(image.params[2], 4.0f);
  EXPECT_FLOAT_EQ(image.params[4], -2.0f);

  // Only the region's pixels set the window; brighter pixels outside saturate.
  immagini region = make_image(4, 4, {0, 2, 100, 100, 2, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
  region.contrast_mode = 1;
  region.set_roi(image_rect{0, 0, 2, 2});
  region.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(region.window_low, -2.0f);
  EXPECT_FLOAT_EQ(region.window_high, 4.0f);
  EXPECT_EQ(level(region, 0, 1), 170);
  EXPECT_EQ(level(region, 3, 3), 255);

  // Centred: the region names stored pixels, whatever the display; rows and columns 0..1 are drawn
  // at view pixels 2..3.
  immagini centred = make_image(4, 4, {0, 2, 100, 100, 2, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
  centred.contrast_mode = 1;
  centred.centred = 1;
  centred.set_roi(image_rect{0, 0, 2, 2});
  centred.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(centred.window_low, -2.0f);
  EXPECT_FLOAT_EQ(centred.window_high, 4.0f);
  EXPECT_EQ(level(centred, 2, 2), 85);  // image pixel (0, 0) at the middle
}

// Pictures wide and tall enough for the vector passes and their tails: every pixel's grey level and
// the full-range and automatic windows against values worked out here.
TEST_F(RenderTest, LargePicturesHaveTheLevelsAndWindowsOfEachPixel) {
  const int rows = 37, columns = 70;
  immagini image(rows, columns, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>((i * columns + j) % 257);
  image.re[5][33] = NAN;  // passed over by the window, level 0
  image.contrast_mode = 0;
  ASSERT_EQ(image.render(nullptr, 360, 360), 1);
  EXPECT_EQ(image.window_low, 0.0f);
  EXPECT_EQ(image.window_high, 256.0f);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      // A window of 256 makes (v - 0) / 256 * 255 exact: level = floor(255 v / 256).
      const int v = (i * columns + j) % 257;
      ASSERT_EQ(level(image, j, i), i == 5 && j == 33 ? 0 : 255 * v / 256) << i << " " << j;
    }

  // Automatic window over a region of an odd number of rows.
  immagini smooth(rows, columns, 1);
  smooth.renderable = 1;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) smooth.re[i][j] = static_cast<float>(std::sin(0.3 * i) + 0.01 * j * j);
  smooth.set_roi(image_rect{5, 3, 61, 30});
  smooth.contrast_mode = 1;
  smooth.render(nullptr, 360, 360);
  double sum = 0, sum2 = 0;
  const int n = (61 - 5) * (30 - 3);
  for (int i = 3; i < 30; i++)
    for (int j = 5; j < 61; j++) sum += smooth.re[i][j];
  for (int i = 3; i < 30; i++)
    for (int j = 5; j < 61; j++) sum2 += (smooth.re[i][j] - sum / n) * (smooth.re[i][j] - sum / n);
  const double sigma = std::sqrt(sum2 / n);
  EXPECT_FLOAT_EQ(smooth.window_low, static_cast<float>(sum / n - 3 * sigma));
  EXPECT_FLOAT_EQ(smooth.window_high, static_cast<float>(sum / n + 3 * sigma));
}

// Of a +0 and a -0 that are both the smallest value, the full-range window keeps the one met first
// row by row, wherever the wide passes meet them.
TEST_F(RenderTest, FullRangeWindowKeepsTheFirstOfTwoSignedZeros) {
  for (const bool negative_first : {false, true}) {
    immagini image(1, 64, 1);
    image.renderable = 1;
    image.reset_roi();
    for (int j = 0; j < 64; j++) image.re[0][j] = 5.0f + j;
    image.re[0][16] = negative_first ? -0.0f : 0.0f;
    image.re[0][34] = negative_first ? 0.0f : -0.0f;
    image.contrast_mode = 0;
    image.render(nullptr, 360, 360);
    EXPECT_EQ(image.window_low, 0.0f);
    EXPECT_EQ(std::signbit(image.window_low), negative_first);
  }
}

TEST_F(RenderTest, ManualWindowIsKept) {
  immagini image = make_image(1, 4, {-1, 5, 9.99f, 20});
  image.set_contrast_window(0, 10);
  image.render(nullptr, 360, 360);
  EXPECT_FLOAT_EQ(image.window_low, 0.0f);
  EXPECT_FLOAT_EQ(image.window_high, 10.0f);
  EXPECT_EQ(level(image, 0, 0), 0);
  EXPECT_EQ(level(image, 1, 0), 127);
  EXPECT_EQ(level(image, 2, 0), 254);
  EXPECT_EQ(level(image, 3, 0), 255);
}

TEST_F(RenderTest, ComponentsOfAComplexPixel) {
  immagini image = make_image(1, 3, {3, -1, 2}, {4, 0, 0});
  const float phase = std::atan2(4.0f, 3.0f);
  struct Case {
    int component;
    float expected;
  };
  for (Case c : {Case{0, 3.0f}, Case{1, 4.0f}, Case{2, 5.0f}, Case{3, phase}, Case{4, 25.0f}, Case{7, phase}}) {
    image.set_component(c.component);
    EXPECT_FLOAT_EQ(image.value_at(0, 0), c.expected) << "component " << c.component;
  }
  image.set_component(3);
  // A negative real pixel has phase pi, a positive one 0 (numpy.angle(-1+0j) = 3.14159265).
  EXPECT_FLOAT_EQ(image.value_at(0, 1), 3.14159265f);
  EXPECT_FLOAT_EQ(image.value_at(0, 2), 0.0f);
  image.set_log(0);
  image.set_contrast_window(-3.14159265f, 3.14159265f);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(level(image, 1, 0), 255);  // drawn at the top of the window
  EXPECT_FLOAT_EQ(image.modulus_at(0, 0), 5.0f);
  EXPECT_FLOAT_EQ(image.value_at(0, 3), 0.0f);  // outside
  EXPECT_FLOAT_EQ(image.value_at(-1, 0), 0.0f);

  // A real image shows its real plane whatever the component.
  immagini real = make_image(1, 1, {-2});
  real.set_component(2);
  EXPECT_FLOAT_EQ(real.value_at(0, 0), -2.0f);

  // The modulus component rendered in a manual window 0..10.
  image.set_component(2);
  image.set_contrast_window(0, 10);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(level(image, 0, 0), 127);  // 5/10*255
  EXPECT_EQ(level(image, 2, 0), 51);   // |2| = 2
}

TEST_F(RenderTest, LogDisplay) {
  immagini image = make_image(1, 2, {0, 1});
  image.set_log(1);
  EXPECT_NEAR(image.display_value_at(0, 0), std::log(0.001), 1e-6);
  EXPECT_NEAR(image.display_value_at(0, 1), std::log(1.001), 1e-7);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(level(image, 0, 0), 0);
  EXPECT_EQ(level(image, 1, 0), 255);
  EXPECT_EQ(image.toggle_log(), 0);
  EXPECT_FLOAT_EQ(image.display_value_at(0, 0), 0.0f);
  // The value at a position is the data's: a logarithmic display changes what is shown only.
  image.set_log(1);
  EXPECT_NEAR(image.value_at_position(0, 0), 0.0, 1e-6);
}

TEST_F(RenderTest, CentredDisplayShowsPixelZeroAtTheMiddle) {
  immagini image = make_image(4, 4, {10});
  image.toggle_centred();
  image.render(nullptr, 360, 360);
  EXPECT_EQ(level(image, 2, 2), 255);  // column 2, row 2 = (W/2, H/2)
  EXPECT_EQ(level(image, 0, 0), 0);
  EXPECT_FLOAT_EQ(image.display_value_at_centred(2, 2), 10.0f);
  EXPECT_FLOAT_EQ(image.display_value_at_centred(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(image.display_value_at(0, 0), 10.0f);  // the plain read-out is not shifted
}

TEST_F(RenderTest, ZoomRepeatsPixels) {
  immagini image = make_image(2, 2, {0, 1, 1, 0});
  image.set_zoom(2.0);
  image.roi_full();
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->Width(), 8);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      if (!(x == 1 && y == 1)) {
        EXPECT_EQ(level(image, x, y), (x / 2 + y / 2) % 2 == 1 ? 255 : 0) << x << "," << y;
      }
  EXPECT_FLOAT_EQ(image.display_value_at(1, 3), 1.0f);
  EXPECT_FLOAT_EQ(image.display_value_at(4, 0), 0.0f);
}

// FULL contrast spans every pixel of the image, not only those a zoom of 0.5 shows: a 2 x 35 ramp
// 0 .. 34 with its largest values in the second row and the odd columns gets the window 0 .. 34.
TEST_F(RenderTest, FullWindowAtHalfZoomSpansEveryPixel) {
  immagini image(2, 35, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int j = 0; j < 35; j++) {
    image.re[0][j] = 0.0f;
    image.re[1][j] = static_cast<float>(j);
  }
  image.contrast_mode = 0;
  image.set_zoom(0.5);
  image.render(nullptr, 360, 360);
  image.set_zoom(1.0);  // the zoom is shared by every image
  EXPECT_FLOAT_EQ(image.window_low, 0.0f);
  EXPECT_FLOAT_EQ(image.window_high, 34.0f);
}

TEST_F(RenderTest, NotRenderableImageGivesAnEmptyBitmap) {
  immagini image(4, 4, 1);  // sized constructor: not renderable
  EXPECT_EQ(image.render(nullptr, 360, 360), 0);
  ASSERT_NE(image.bitmap, nullptr);
  EXPECT_TRUE(image.bitmap->Empty());
}

TEST_F(RenderTest, PixelByPixelGreyAndSixteenBitModes) {
  immagini image = make_image(2, 3, {0, 5, 10, 10, 5, 0});
  set_os_mode(1);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->Width(), 3);  // exactly the picture
  EXPECT_EQ(image.bitmap->Height(), 2);
  EXPECT_EQ(level(image, 0, 1), 255);
  EXPECT_EQ(level(image, 1, 0), 127);

  // 16 bits: the file holds 16 bits per pixel, the view shows the same grey picture as the default.
  set_os_mode(2);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->Width(), 4);
  EXPECT_EQ(level(image, 0, 1), 255);
  EXPECT_EQ(level(image, 1, 0), 127);
  gfx::Bitmap kept;
  ASSERT_TRUE(last_grey_picture(kept));
  EXPECT_EQ(kept.GetPixel(0, 1), grey_rgb(255));
  EXPECT_EQ(kept.GetPixel(1, 0), grey_rgb(127));
}

TEST_F(RenderTest, FalseColourWithWhiteMaskForZeroModulus) {
  build_colour_map(1, 6);  // HotRust: (2i, 2i-128, 2i-256)
  immagini image = make_image(1, 3, {0, 5, 10}, {0, 0, 0});
  image.set_colour_map(1);
  image.set_contrast_window(0, 10);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->Width(), 3);
  EXPECT_EQ(image.bitmap->GetPixel(0, 0), colour_of_level(0));
  EXPECT_EQ(image.bitmap->GetPixel(1, 0), 254 + 256 * 126);  // level 127
  EXPECT_EQ(image.bitmap->GetPixel(2, 0), 255 + 256 * 255 + 65536 * 254);  // level 255, limited

  set_mask_white(1);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->GetPixel(0, 0), 0xFFFFFF);  // modulus exactly 0
  EXPECT_EQ(image.bitmap->GetPixel(1, 0), 254 + 256 * 126);
  EXPECT_EQ(colour_component(image, 127, 0), 254);
  image.set_colour_map(0);
  EXPECT_EQ(colour_component(image, 127, 0), 127 * 65793);
}

struct PaletteCase {
  int palette, variant, level, r, g, b;
};

TEST(Palettes, EntriesOfTheTenPalettes) {
  const PaletteCase cases[] = {
      {0, 1, 64, 255, 128, 0},    {0, 1, 0, 128, 0, 0},       {0, 1, 255, 0, 0, 0},
      {0, -1, 192, 255, 128, 0},  {1, 1, 0, 0, 0, 0},         {1, 1, 100, 0, 42, 255},
      {1, -1, 100, 255, 42, 0},   {2, 1, 59, 0, 0, 87},       {2, 1, 255, 207, 255, 255},
      {3, 1, 0, 0, 255, 0},       {3, -1, 0, 255, 0, 0},      {3, 1, 200, 200, 56, 0},
      {4, 1, 60, 0, 24, 220},     {4, 1, 120, 85, 110, 0},    {4, 1, 230, 255, 255, 145},
      {5, 1, 77, 77, 77, 77},     {6, 1, 100, 200, 72, 0},    {6, 1, 200, 255, 255, 144},
      {7, 1, 64, 128, 4, 255},    {7, 1, 192, 221, 108, 0},   {8, 1, 64, 0, 180, 236},
      {8, 1, 0, 128, 0, 255},     {9, 1, 96, 35, 140, 255},   {9, 1, 97, 36, 141, 238},
      {9, -1, 97, 36, 129, 238},
  };
  for (const PaletteCase& c : cases) {
    build_colour_map(c.variant, c.palette);
    TColor colour = colour_of_level(c.level);
    EXPECT_EQ(red(colour), c.r) << "palette " << c.palette << " variant " << c.variant << " level " << c.level;
    EXPECT_EQ(green(colour), c.g) << "palette " << c.palette << " variant " << c.variant << " level " << c.level;
    EXPECT_EQ(blue(colour), c.b) << "palette " << c.palette << " variant " << c.variant << " level " << c.level;
  }
  // An unknown palette leaves the table alone.
  build_colour_map(1, 5);
  build_colour_map(1, 12);
  EXPECT_EQ(colour_of_level(9), grey_rgb(9));
}

TEST(PhaseColours, EdgyAndSmoothHues) {
  struct Case {
    TColor colour;
    int r, g, b;
  };
  const float quarter = std::atan2(1.0f, 0.0f);
  const float down_left = std::atan2(-1.0f, -1.0f);
  const Case cases[] = {
      {hue_edgy(255, 0.0f), 0, 255, 254},        {hue_edgy(100, quarter), 49, 0, 100},
      {hue_edgy(255, down_left), 255, 191, 0},   {hue_smooth(255, 0.0f, 1), 17, 127, 237},
      {hue_smooth(255, quarter, 1), 63, 254, 63}, {hue_smooth(255, 0.0f, 3), 236, 127, 16},
      {hue_smooth(128, quarter, 2), 59, 32, 4},  {hue_smooth(255, down_left, 3), 4, 216, 160},
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
    EXPECT_EQ(red(cases[k].colour), cases[k].r) << "case " << k;
    EXPECT_EQ(green(cases[k].colour), cases[k].g) << "case " << k;
    EXPECT_EQ(blue(cases[k].colour), cases[k].b) << "case " << k;
  }
  EXPECT_FLOAT_EQ(mod_floor(-1.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(mod_floor(5.0f, -2.0f), -1.0f);
}

TEST_F(RenderTest, PhasePicturesOfAComplexImage) {
  // Pixels of modulus 10 at phases 0 and pi/2, shown as modulus in a window 0..10 (level 255).
  immagini image = make_image(1, 2, {10, 0}, {0, 10});
  image.set_component(2);
  image.set_contrast_window(0, 10);
  image.phase_colour = 1;
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->Width(), 2);
  EXPECT_EQ(image.bitmap->GetPixel(0, 0), hue_edgy(255, 0.0f));
  EXPECT_EQ(image.bitmap->GetPixel(1, 0), 127 + 65536 * 255);
  set_phase_colour_scheme(3);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->GetPixel(0, 0), 236 + 256 * 127 + 65536 * 16);

  // A real image with the phase switch on shows its grey picture.
  immagini real = make_image(1, 2, {0, 10});
  real.phase_colour = 1;
  real.render(nullptr, 360, 360);
  EXPECT_EQ(level(real, 1, 0), 255);
}

TEST_F(RenderTest, RegionFrameIsDrawnWhiteAroundTheDrawingRectangle) {
  immagini image = make_image(8, 8, {});
  image.set_roi(image_rect{1, 1, 6, 6});
  image.overlay_flags[4] = 1;
  image.render(nullptr, 360, 360);
  for (int k = 1; k < 6; k++) {
    EXPECT_EQ(image.bitmap->GetPixel(k, 1), 0xFFFFFF) << k;
    EXPECT_EQ(image.bitmap->GetPixel(k, 5), 0xFFFFFF) << k;
    EXPECT_EQ(image.bitmap->GetPixel(1, k), 0xFFFFFF) << k;
    EXPECT_EQ(image.bitmap->GetPixel(5, k), 0xFFFFFF) << k;
  }
  EXPECT_EQ(image.bitmap->GetPixel(3, 3), 0);
  EXPECT_EQ(image.bitmap->GetPixel(6, 6), 0);
}

TEST_F(RenderTest, OverlaysAreComposedWithTheirBottomLeftColourTransparent) {
  immagini image = make_image(4, 4, {});
  image.overlay_flags[1] = 1;
  image.overlay_bitmaps[0] = new gfx::Bitmap(4, 4);
  image.overlay_bitmaps[0]->Fill(clBlue);
  image.overlay_bitmaps[0]->SetPixel(2, 0, clLime);
  image.render(nullptr, 360, 360);
  EXPECT_EQ(image.bitmap->GetPixel(2, 0), clLime);
  EXPECT_EQ(image.bitmap->GetPixel(3, 3), 0);  // blue was transparent
}

TEST_F(RenderTest, ViewsGetThePictureAtTheScrollOffset) {
  ui::Form form(nullptr);
  auto* main_view = ui::make<ui::Image>(&form, &form, "immago1", 0, 0, 400, 400);
  auto* thumb = ui::make<ui::Image>(&form, &form, "arc1", 0, 0, 51, 51);
  // A 720-column ramp in a 360-wide view, scrolled to the end.
  immagini image(2, 720, 1);
  image.renderable = 1;
  image.reset_roi();
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 720; j++) image.re[i][j] = static_cast<float>(j);
  image.set_contrast_window(0, 719);
  image.set_scrollbars(nullptr, nullptr, 360, 360);
  EXPECT_DOUBLE_EQ(image.view_range[0], 11.0);
  image.view_origin[0] = 11;
  ASSERT_EQ(image.render(main_view, 360, 360), 1);
  EXPECT_EQ(main_view->Width(), 360);
  EXPECT_EQ(main_view->Height(), 4);  // the picture's height, smaller than the view
  const TColor at_360 = image.bitmap->GetPixel(360, 0);
  EXPECT_EQ(main_view->Picture()->GetPixel(0, 0), at_360);
  EXPECT_EQ(main_view->Hint(), "|mah");
  EXPECT_TRUE(main_view->ShowHint());

  image.view_origin[0] = 0;
  image.set_name("ramp");
  image.render(thumb, 51, 51);
  EXPECT_EQ(thumb->Width(), 51);  // a thumbnail keeps its own size
  EXPECT_EQ(thumb->Picture()->GetPixel(10, 0), image.bitmap->GetPixel(10, 0));
  EXPECT_EQ(thumb->Hint(), "ramp|mah");
}

TEST_F(RenderTest, PreviewUsesTheAutomaticWindowAtOnePixelPerPixel) {
  immagini image = make_image(4, 4, {0, 2, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2, 0});
  image.set_zoom(3.0);
  image.set_contrast_window(50, 60);
  image.render_preview();
  EXPECT_FLOAT_EQ(image.window_low, -2.0f);
  EXPECT_FLOAT_EQ(image.window_high, 4.0f);
  EXPECT_EQ(image.bitmap->Width(), 8);
  EXPECT_EQ(image.bitmap->Height(), 8);
  EXPECT_EQ(red(image.bitmap->GetPixel(0, 0)), 85);
  EXPECT_EQ(red(image.bitmap->GetPixel(1, 1)), 85);  // no red mark in a preview
  EXPECT_EQ(red(image.bitmap->GetPixel(3, 0)), 170);
  EXPECT_FLOAT_EQ(image.params[2], 0.0f);  // header untouched
  image.set_zoom(1.0);
}

TEST(PixelAccess, ClampedWrappedAndInterpolated) {
  immagini image = make_image(2, 2, {0, 1, 2, 3});
  EXPECT_DOUBLE_EQ(image.pixel_clamped(-5, 9, 0), 1.0);
  EXPECT_DOUBLE_EQ(image.pixel_clamped(1, 1, 1), 0.0);  // real image: no imaginary part
  image.set_pixel_wrap(-1, 5, 7.0f);                    // row 1, column 1
  EXPECT_FLOAT_EQ(image.re[1][1], 7.0f);
  // Physical position: x along the rows, brought into [0, size] by whole periods.
  image.re[1][1] = 3.0f;
  // Pixel k sits at k times the pixel size (0.5 here): a quarter of the extent is half a pixel.
  EXPECT_FLOAT_EQ(image.value_at_position(0.25, 0.25), 1.5f);
  EXPECT_FLOAT_EQ(image.value_at_position(0.5, 0.5), 3.0f);
  EXPECT_FLOAT_EQ(image.value_at_position(-0.75, 2.25), 1.5f);
  EXPECT_FLOAT_EQ(image.value_at_position(1.0, 0.0), 2.0f);
}

}  // namespace
