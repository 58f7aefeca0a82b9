// SPDX-License-Identifier: GPL-3.0-or-later
// A centred ("swap") picture at every zoom of the selector: the pixel drawn and the pixel the
// read-out names are the same one, where numpy.fft.fftshift puts it, and a pair of opposite spots
// of a transform is drawn as a pair and read at numpy.fft.fftfreq's frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "menu_fixture.h"
#include "platform/gfx/bitmap.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct zoom_item {
  int item;
  double zoom;
};
// The selector's items for 1, 2, 0.5 and 0.25.
constexpr zoom_item zooms[] = {{0, 1}, {1, 2}, {3, 0.5}, {4, 0.25}};

class CentredZoomViews : public menu_testing::MenuFixture {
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
  // View pixels (x, y) of the picture whose red level is at least `level`.
  std::vector<std::pair<int, int>> pixels_at_least(int level) {
    const gfx::Bitmap& b = *form->immago1->Picture();
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < form->immago1->Height(); y++)
      for (int x = 0; x < form->immago1->Width(); x++)
        if (static_cast<int>(b.GetPixel(x, y) & 0xFF) >= level) at.emplace_back(x, y);
    return at;
  }
  std::string read_out(int x, int y) {
    form->immago1->user_mouse_move({}, x, y);
    return form->StatusBar1->PanelText(1);
  }
};

// A delta at stored (0, 0): numpy.fft.fftshift puts it at (rows // 2, columns // 2). At every zoom it
// is drawn, and the read-out over the pixel where it is drawn names that pixel and reads 1000.
TEST_F(CentredZoomViews, DeltaIsDrawnAndReadWhereFftshiftPutsIt) {
  const int sizes[][2] = {{41, 63}, {9, 15}, {15, 8}, {42, 62}, {30, 50}};
  for (const auto& size : sizes) {
    const int rows = size[0], columns = size[1];
    put("delta", rows, columns, [](int i, int j) { return i == 0 && j == 0 ? 1000.0 : 0.0; });
    form->tool_buttons[15]->user_click();  // swap
    ASSERT_EQ(arg1().centred, 1);
    form->edit_options().pix_unit = 0;
    for (const zoom_item& z : zooms) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) + " at zoom " + std::to_string(z.zoom));
      form->selzoom->user_select(z.item);
      ASSERT_EQ(arg1().zoom, z.zoom);
      const std::vector<std::pair<int, int>> bright = pixels_at_least(255);
      ASSERT_FALSE(bright.empty()) << "the delta is not drawn";
      char want[80];
      std::snprintf(want, sizeof want, "x=%d y=%d val=1000  ", columns / 2, rows / 2);
      for (const auto& p : bright) EXPECT_EQ(read_out(p.first, p.second), want);
      // Its neighbour on the left reads 0.
      ASSERT_GT(bright[0].first, 0);
      const std::string left = read_out(bright[0].first - 1, bright[0].second);
      EXPECT_NE(left.find("val=0 "), std::string::npos) << left;
    }
    form->selzoom->user_select(0);
  }
}

// The transform (tool button FFT) of cos(2 pi (4 i / R + 6 j / C)) on a 0.25 A grid, shown centred
// at 50 %: two spots, read at (+-6 / (C 0.25), +-4 / (R 0.25)) 1/A, numpy.fft.fftfreq(n, 0.25)[k].
TEST_F(CentredZoomViews, OppositeSpotsOfATransformAtHalfZoom) {
  const int sizes[][2] = {{41, 63}, {42, 62}};
  for (const auto& size : sizes) {
    const int R = size[0], C = size[1];
    SCOPED_TRACE(std::to_string(R) + " x " + std::to_string(C));
    put(
        "waves", R, C, [R, C](int i, int j) { return std::cos(2 * pi * (4.0 * i / R + 6.0 * j / C)); }, nullptr,
        R * 0.25, C * 0.25);
    form->tool_buttons[18]->user_click();  // FFT
    immagini& ft = arg1();
    ASSERT_STREQ(ft.unit_x, "1/A");
    if (ft.centred != 1) form->tool_buttons[15]->user_click();
    ASSERT_EQ(ft.centred, 1);
    form->selzoom->user_select(3);
    ASSERT_EQ(ft.zoom, 0.5);
    const std::vector<std::pair<int, int>> bright = pixels_at_least(200);
    ASSERT_EQ(bright.size(), 2u) << "one spot of the pair is missing";
    form->edit_options().pix_unit = 1;
    const double fx = 6.0 / (C * 0.25), fy = 4.0 / (R * 0.25);
    std::vector<std::pair<double, double>> read;
    for (const auto& p : bright) {
      double x = 0, y = 0;
      const std::string text = read_out(p.first, p.second);
      ASSERT_EQ(std::sscanf(text.c_str(), "x=%lf 1/A  y=%lf 1/A", &x, &y), 2) << text;
      read.emplace_back(x, y);
    }
    // One spot at (+fx, +fy), the other at (-fx, -fy), to the read-out's three digits.
    const int plus = read[0].first > 0 ? 0 : 1;
    EXPECT_NEAR(read[plus].first, fx, 1e-3 * fx);
    EXPECT_NEAR(read[plus].second, fy, 2e-3 * fy);
    EXPECT_NEAR(read[1 - plus].first, -fx, 1e-3 * fx);
    EXPECT_NEAR(read[1 - plus].second, -fy, 2e-3 * fy);
    form->selzoom->user_select(0);
  }
}

// The transform of cos(2 pi (4 i / 41 + 6 j / 63)) on a 0.25 A grid, shown centred, then with its
// quadrants really swapped (tool button 15, right button): the data now hold the spots where
// numpy.fft.fftshift puts them, (24, 37) and (16, 25) about the zero frequency (20, 31), and at
// zoom 1, 2 and 0.5 the read-out over each pixel, before and after the swap, is
// numpy.fft.fftshift(numpy.fft.fftfreq(n, 0.25)) there.
TEST_F(CentredZoomViews, RealSwapOfAnOddTransformKeepsTheFrequenciesOfTheCentredView) {
  const int R = 41, C = 63;
  put(
      "waves", R, C, [](int i, int j) { return std::cos(2 * pi * (4.0 * i / R + 6.0 * j / C)); }, nullptr, R * 0.25,
      C * 0.25);
  form->tool_buttons[18]->user_click();  // FFT
  if (arg1().centred != 1) form->tool_buttons[15]->user_click();
  ASSERT_EQ(arg1().centred, 1);
  struct point {
    int column, row;
    double fx, fy;  // numpy values at (column, row)
  };
  const point points[] = {{37, 24, 0.38095238095238093, 0.3902439024390244},
                          {25, 16, -0.38095238095238093, -0.3902439024390244},
                          {31, 20, 0.0, 0.0},
                          {36, 16, 0.31746031746031744, -0.3902439024390244},
                          {0, 0, -1.9682539682539681, -1.951219512195122},
                          {62, 40, 1.9682539682539681, 1.951219512195122}};
  // The view pixel showing picture pixel p: p z uncentred; centred, the zero frequency n/2 is at
  // int((n/2) z) and the rest is laid out symmetrically about it.
  auto view_of = [](int p, int n, double z, bool centred) {
    return centred ? static_cast<int>((n / 2) * z) + (p - n / 2) * z : p * z;
  };
  auto check_read_out = [&](const char* state) {
    form->edit_options().pix_unit = 1;
    const bool centred = arg1().centred == 1;
    for (const zoom_item& z : {zooms[0], zooms[1], zooms[2]}) {
      form->selzoom->user_select(z.item);
      for (const point& p : points) {
        const double vx = view_of(p.column, C, z.zoom, centred), vy = view_of(p.row, R, z.zoom, centred);
        if (vx != std::floor(vx) || vy != std::floor(vy)) continue;  // not shown at this zoom
        SCOPED_TRACE(std::string(state) + " zoom " + std::to_string(z.zoom) + " at " + std::to_string(p.column) + "," +
                     std::to_string(p.row));
        double x = 9, y = 9;
        const std::string text = read_out(static_cast<int>(vx), static_cast<int>(vy));
        ASSERT_EQ(std::sscanf(text.c_str(), "x=%lf 1/A  y=%lf 1/A", &x, &y), 2) << text;
        EXPECT_NEAR(x, p.fx, 3e-3 * std::fabs(p.fx)) << text;
        EXPECT_NEAR(y, p.fy, 3e-3 * std::fabs(p.fy)) << text;
      }
    }
    form->selzoom->user_select(0);
  };
  check_read_out("centred view");
  form->tool_buttons[15]->user_mouse_down(ui::mbRight, {}, 3, 3);
  const immagini& swapped = arg1();
  ASSERT_EQ(std::string(swapped.name).rfind("swap of", 0), 0u) << swapped.name;
  ASSERT_EQ(swapped.centred, 0);
  ASSERT_EQ(swapped.nx, R);
  ASSERT_EQ(swapped.ny, C);
  // The two spots are the only large moduli, at numpy's places.
  double largest = 0;
  for (int i = 0; i < R; i++)
    for (int j = 0; j < C; j++) largest = std::max(largest, static_cast<double>(swapped.modulus_at(i, j)));
  for (int i = 0; i < R; i++)
    for (int j = 0; j < C; j++) {
      const bool spot = (i == 24 && j == 37) || (i == 16 && j == 25);
      EXPECT_EQ(swapped.modulus_at(i, j) > 0.5 * largest, spot) << i << "," << j;
    }
  check_read_out("swapped data");
}

// The FFT tool button on a diffraction pattern of 87 x 87 pixels at 0.0174433 1/A per pixel: the
// result, in A and shown centred, reads numpy.fft.fftshift(numpy.fft.fftfreq(87, 0.0174433)) under
// the pointer: 0 at its middle pixel (43, 43), and +2.636 / -0.659 A at column 47, row 42.
TEST_F(CentredZoomViews, TransformOfAReciprocalImageReadsFromItsZeroFrequency) {
  const int n = 87;
  const double d = 0.0174433;
  put("pattern", n, n, [](int i, int j) { return 1.0 + 0.01 * ((i * 7 + j * 3) % 11); }, nullptr, n * d, n * d);
  std::snprintf(arg1().unit_x, sizeof arg1().unit_x, "1/A");
  std::snprintf(arg1().unit_y, sizeof arg1().unit_y, "1/A");
  form->tool_buttons[18]->user_click();  // FFT
  immagini& ft = arg1();
  EXPECT_STREQ(ft.name, "fft of pattern");
  ASSERT_STREQ(ft.unit_x, "A");
  ASSERT_EQ(ft.centred, 1);
  form->edit_options().pix_unit = 1;
  double x = 1, y = 1;
  std::string text = read_out(43, 43);
  ASSERT_EQ(std::sscanf(text.c_str(), "x=%lf A  y=%lf A", &x, &y), 2) << text;
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  text = read_out(47, 42);
  ASSERT_EQ(std::sscanf(text.c_str(), "x=%lf A  y=%lf A", &x, &y), 2) << text;
  EXPECT_NEAR(x, 4 / (n * d), 5e-3);   // fftfreq: 2.6358, shown to three digits
  EXPECT_NEAR(y, -1 / (n * d), 5e-4);  // -0.65894
  form->edit_options().pix_unit = 3;
  text = read_out(43, 43);
  EXPECT_EQ(text.rfind("r=   0 A", 0), 0u) << text;
}

}  // namespace
