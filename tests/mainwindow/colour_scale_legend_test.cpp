// SPDX-License-Identifier: GPL-3.0-or-later
// Image > add > ext colscale: the band below the picture keeps the source's pixel size. Image >
// add > colorscale: the bar shows the mapping the picture uses, grey levels for a grey picture (also
// after false colour was on and off), the false-colour table while false colour is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "image/render.h"
#include "menu_fixture.h"
#include "platform/gfx/bitmap.h"

namespace {

class ColourScaleLegend : public menu_testing::MenuFixture {};

TEST_F(ColourScaleLegend, BandKeepsThePixelSize) {
  for (const int rows : {37, 3, 110}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    put("picture", rows, 40, [](int i, int j) { return i + j; }, nullptr, rows * 0.5, 40 * 0.25);
    run({"Image", "add", "ext colscale"});
    const immagini& wide = arg1();
    ASSERT_GT(wide.nx, rows);  // a band of at least one row
    EXPECT_EQ(wide.ny, 40);
    EXPECT_NEAR(wide.size_x / wide.nx, 0.5, 1e-12);  // 0.5 A per row, as the source
    EXPECT_NEAR(wide.size_y / wide.ny, 0.25, 1e-12);
  }
}

// The extended image added to the archive carries its colour scale: the band shows the bar (grey
// levels rising along it), not black. A centred source is laid out as its picture shows it, so the
// band stays below the pattern: the spike at stored (0, 0) of a 32 x 32 image is at row 16,
// column 16 of the extended image (numpy.fft.fftshift), which is not centred.
TEST_F(ColourScaleLegend, ExtendedImageKeepsItsBarAndTheCentredLayout) {
  put("spike", 32, 32, [](int i, int j) { return i == 0 && j == 0 ? 100.0 : 1.0 + (i + j) % 3; }, nullptr, 32, 32);
  arg1().toggle_centred();
  form->archive.draw_arg1();
  run({"Image", "add", "ext colscale"});
  immagini& wide = arg1();
  ASSERT_EQ(wide.colour_scale_on, 1);
  EXPECT_EQ(wide.centred, 0);
  EXPECT_FLOAT_EQ(wide.re[16][16], 100.0f);
  EXPECT_FLOAT_EQ(wide.re[0][0], 1.0f + (16 + 16) % 3);
  form->archive.draw_arg1();
  const gfx::Bitmap* b = wide.full_bitmap();
  ASSERT_NE(b, nullptr);
  const int left = wide.scale_geometry[0], top = wide.scale_geometry[1];
  const int span = (wide.scale_geometry[2] + wide.scale_geometry[5]) * std::max(get_colour_scale_option(3), 3);
  ASSERT_GT(span, 4);
  const int y = top + wide.scale_geometry[3] / 2;
  const int quarter = static_cast<int>(b->GetPixel(left + span / 4, y) & 0xFF);
  const int three_quarters = static_cast<int>(b->GetPixel(left + 3 * span / 4, y) & 0xFF);
  EXPECT_GT(quarter, 0);
  EXPECT_GT(three_quarters, quarter);
}

TEST_F(ColourScaleLegend, BarShowsTheMappingOfThePicture) {
  put("picture", 110, 100, [](int i, int j) { return i * 100 + j; }, nullptr, 55, 50);
  run({"Image", "add", "colorscale"});
  immagini& image = arg1();
  ASSERT_EQ(image.colour_scale_on, 1);
  const int left = image.scale_geometry[0], top = image.scale_geometry[1];
  const int span = (image.scale_geometry[2] + image.scale_geometry[5]) * std::max(get_colour_scale_option(3), 3);
  ASSERT_GT(image.scale_geometry[3], 2);
  const int y = top + image.scale_geometry[3] / 2;
  // Bar pixels at a quarter, half and three quarters of its length, and the level each shows.
  auto bar = [&](int k) {
    const int x = left + span * k / 4;
    const gfx::Bitmap* b = image.full_bitmap();
    return std::make_pair(b->GetPixel(x, y), static_cast<int>(static_cast<double>(x - left) / span * 255));
  };
  auto expect_grey = [&](const char* when) {
    for (int k = 1; k <= 3; k++) {
      const auto [colour, level] = bar(k);
      EXPECT_EQ(colour, static_cast<TColor>(level * 0x010101)) << when << ", bar point " << k;
      EXPECT_GT(level, 0);
    }
  };
  expect_grey("grey picture");
  form->tool_buttons[14]->user_click();  // false colour on
  ASSERT_EQ(image.colour_map_on, 1);
  for (int k = 1; k <= 3; k++) {
    const auto [colour, level] = bar(k);
    EXPECT_EQ(colour, colour_of_level(level)) << "false colour, bar point " << k;
  }
  form->tool_buttons[14]->user_click();  // and off
  ASSERT_EQ(image.colour_map_on, 0);
  expect_grey("after false colour on and off");
}

}  // namespace
