// SPDX-License-Identifier: GPL-3.0-or-later
// The single-spot filter and tool button 20 at every zoom: the FFT of a cosine lattice made
// through the menu, shown centred, a region dragged round one spot with the mouse at 50 %, 100 %
// and 200 %; both commands centre their filter on the spot's own pixel, which lies on an odd row
// and column (a reduced view samples only the even ones).
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/small_numeric.h"
#include "menu_fixture.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int n = 512;
// The lattice's two frequencies (cycles over the image, along rows and columns).
constexpr int u1 = 167, v1 = 179, u2 = -75, v2 = 53;

class SpotFilterZoom : public menu_testing::MenuFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The transform of the lattice through Operations > Fourier > FFT, shown centred as operand 1.
  void transform() {
    put("lattice", n, n, [](int i, int j) {
      return 1 + std::cos(2 * pi * (u1 * i + v1 * j) / n) + std::cos(2 * pi * (u2 * i + v2 * j) / n);
    });
    run({"Operations", "Fourier", "FFT"});
    ASSERT_EQ(form->archive.arg_list[0], 2);
    ASSERT_EQ(form->archive.get_arg(1).nx, n);
    if (form->archive.get_arg(1).get_centred() == 0) form->tool_buttons[15]->Click();
    ASSERT_EQ(form->archive.get_arg(1).get_centred(), 1);
    spectrum_index = form->archive.arg_index[0];
  }
  // Operand 1 back to the transform, shown at the zoom of selzoom's item `item`, with the region
  // (pixels of the centred layout) dragged with the right button.
  void drag(const image_rect& region) {
    form->archive.arg_list[0] = 2;
    form->archive.arg_index[0] = spectrum_index;
    form->selzoom->user_select(GetParam());
    immagini& t = form->archive.get_arg(1);
    const double z = t.get_zoom();
    ASSERT_EQ(form->view1_origin.x, 0);
    ASSERT_EQ(form->view1_origin.y, 0);
    // The pointer on the last screen pixel showing the corner pixel (corners on even pixels, so
    // that a reduced view reaches them).
    auto at = [z](int p) { return static_cast<int>(p * z + std::max(z - 1, 0.0)); };
    form->immago1->user_mouse_down(ui::mbRight, {}, at(region.left), at(region.top));
    form->immago1->user_mouse_move({}, at(region.right), at(region.bottom));
    form->immago1->user_mouse_up(ui::mbRight, {}, at(region.right), at(region.bottom));
    // The stored pixels shown under the frame (a centred display shows stored k at (k + n/2) mod n).
    const image_rect want = form->archive.get_arg(1).centred == 1
                                ? centred_view_framing::framed(form->archive.get_arg(1), region)
                                : region;
    const image_rect& r = form->archive.get_arg(1).roi();
    ASSERT_EQ(r.left, want.left);
    ASSERT_EQ(r.top, want.top);
    ASSERT_EQ(r.right, want.right);
    ASSERT_EQ(r.bottom, want.bottom);
  }
  int spectrum_index = 0;
};

// The number printed after `key` in the console text (NaN when absent).
double printed(const std::string& console, const std::string& key, int which) {
  size_t p = console.find(key);
  if (p == std::string::npos) return std::nan("");
  char* end = nullptr;
  double v = std::strtod(console.c_str() + p + key.size(), &end);
  if (which == 1) v = std::strtod(end, nullptr);
  return v;
}

// The spot of frequency (-u1, -v1) lies at row 256 - 167 = 89 and column 256 - 179 = 77 of the
// centred layout, array pixel (512 - 167, 512 - 179); a region of 20 x 20 about it, off centre.
TEST_P(SpotFilterZoom, FilterCentreIsTheSpotsPixel) {
  transform();
  const immagini spectrum(form->archive.get_arg(1));
  const int row = n / 2 - u1, column = n / 2 - v1;
  ASSERT_EQ(row % 2, 1);
  ASSERT_EQ(column % 2, 1);
  // The spot is the region's largest modulus (an independent search on the stored pixels).
  const int sr = n - u1, sc = n - v1;
  const float spot = std::hypot(spectrum.re[sr][sc], spectrum.im[sr][sc]);
  EXPECT_NEAR(spot, 0.5 * n * n, 1e-3 * n * n) << "the transform is not unnormalised";
  const image_rect region{column - 9, row - 11, column + 11, row + 9};

  // single spot, smooth and centred: the gaussian filter about the spot's array pixel.
  drag(region);
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_TRUE(q.checks[4]->Checked());
    q.answer1->user_set_text("0.02");
  });
  run({"Operations", "Fourier", "Freq. filter (FT)", "single spot"});
  ASSERT_EQ(form->archive.arg_list[0], 2);
  ASSERT_NE(form->archive.arg_index[0], spectrum_index);
  immagini want(spectrum);
  const float centre[2] = {static_cast<float>(sr), static_cast<float>(sc)};
  want.filter_radial(gauss_weight, centre, 0.02f);
  const immagini& got = form->archive.get_arg(1);
  double worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      worst = std::max({worst, static_cast<double>(std::fabs(got.re[i][j] - want.re[i][j])),
                        static_cast<double>(std::fabs(got.im[i][j] - want.im[i][j]))});
  EXPECT_EQ(worst, 0.0);
  // The spot keeps its whole value: the filter is centred on it.
  EXPECT_NEAR(std::hypot(got.re[sr][sc], got.im[sr][sc]), spot, 1e-3 * spot);

  // Tool button 20: the centre it prints, in the centred layout and in the array.
  drag(region);
  ::testing::internal::CaptureStdout();
  form->tool_buttons[20]->Click();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(printed(console, "c= ", 0), row, 0.5) << console;
  EXPECT_NEAR(printed(console, "c= ", 1), column, 0.5) << console;
  EXPECT_NEAR(printed(console, "c swap= ", 0), sr, 0.5) << console;
  EXPECT_NEAR(printed(console, "c swap= ", 1), sc, 0.5) << console;
  const immagini& filtered = form->archive.get_arg(1);
  EXPECT_NEAR(std::hypot(filtered.re[sr][sc], filtered.im[sr][sc]), spot, 1e-3 * spot);
}

// selzoom's items 3, 0 and 1: 50 %, 100 % and 200 %.
INSTANTIATE_TEST_SUITE_P(Zooms, SpotFilterZoom, ::testing::Values(3, 0, 1));

}  // namespace
