// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric phase analysis of a simulated lattice image as a user runs it: the TEM image of
// perfect silicon [001] made through the menus, its FFT, a region drawn round each 220 spot and
// the tool bar's "spot" filter on it, then Windows > GPA with "set v1 and v2 ", "set" and
// "Calculation". A perfect lattice gives no strain and no rotation.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/windows/gpa_window.h"
#include "story_fixture.h"

namespace {

using story_testing::CrystalStory;

// The newest archive image of that name (null when there is none).
immagini* named(gestore& archive, const char* name) {
  for (int k = archive.count() - 1; k >= 1; k--)
    if (std::string(archive.get_image(k).name) == name) return &archive.get_image(k);
  return nullptr;
}

// Largest deviation from v over the image without a border of a quarter of its size.
double deviation(const immagini& im, double v) {
  double worst = 0;
  for (int i = im.nx / 4; i < im.nx - im.nx / 4; i++)
    for (int j = im.ny / 4; j < im.ny - im.ny / 4; j++) worst = std::max(worst, std::fabs(im.re[i][j] - v));
  return worst;
}

class GpaStory : public CrystalStory, public ::testing::WithParamInterface<int> {
 protected:
  struct operand {
    int list, index;
  };
  operand arg1_now() const { return {form->archive.arg_list[0], form->archive.arg_index[0]}; }
  void set_operand(int k, operand o) {
    form->archive.arg_list[k - 1] = o.list;
    form->archive.arg_index[k - 1] = o.index;
  }
  // The transform as operand 1, shown at the zoom (1 or 2) of the zoom list's item GetParam(), with
  // a region dragged on the view with the right button (centred layout: rows top..bottom, columns
  // left..right, in pixels of the transform), then the tool bar's spot filter; returns the
  // filtered transform.
  operand spot(operand transform, image_rect region) {
    set_operand(1, transform);
    form->selzoom->user_select(GetParam());
    const int z = static_cast<int>(arg1().zoom);
    EXPECT_EQ(form->view1_origin.x, 0);
    EXPECT_EQ(form->view1_origin.y, 0);
    // Pointer positions on the last screen pixel that shows the corner pixel.
    const int x0 = z * region.left + z - 1, y0 = z * region.top + z - 1;
    const int x1 = z * region.right + z - 1, y1 = z * region.bottom + z - 1;
    form->immago1->user_mouse_down(ui::mbRight, {}, x0, y0);
    form->immago1->user_mouse_move({}, x1, y1);
    form->immago1->user_mouse_up(ui::mbRight, {}, x1, y1);
    // The stored pixels shown under the frame (a centred display shows stored k at (k + n/2) mod n).
    const image_rect want = arg1().centred == 1 ? centred_view_framing::framed(arg1(), region) : region;
    EXPECT_EQ(arg1().roi().left, want.left);
    EXPECT_EQ(arg1().roi().top, want.top);
    EXPECT_EQ(arg1().roi().right, want.right);
    EXPECT_EQ(arg1().roi().bottom, want.bottom);
    ::testing::internal::CaptureStdout();
    form->tool_buttons[20]->Click();
    spot_console += ::testing::internal::GetCapturedStdout();
    return arg1_now();
  }
  std::string spot_console;
};

// The 220 spots of the 4 x 4 cell window on 128 pixels lie 8 frequency pixels from the centre
// along both axes. The regions are drawn loosely round them, as a user drags them: each takes in
// the edge of the zero beam or of a neighbouring reflection.
TEST_P(GpaStory, PerfectSiliconLatticeGivesNoStrainAndTheSpotsGVectors) {
  prepare();
  ASSERT_NE(tem_image(), nullptr) << last_console;
  run({"Operations", "Fourier", "FFT"});
  const operand T = arg1_now();
  ASSERT_EQ(T.list, 2);
  const int c = arg1().nx / 2;
  ASSERT_EQ(arg1().nx, 128);
  const operand s1 = spot(T, image_rect{c - 17, c + 1, c, c + 17});   // spot at (+8, -8)
  const operand s2 = spot(T, image_rect{c + 1, c + 1, c + 17, c + 16});  // spot at (+8, +8)
  // The filter's centre is the spot itself.
  EXPECT_NE(spot_console.find("c swap= 8.000000 120.000000"), std::string::npos) << spot_console;
  EXPECT_NE(spot_console.find("c swap= 8.000000 8.000000"), std::string::npos) << spot_console;

  set_operand(1, s1);
  set_operand(2, s2);
  run({"Windows", "GPA"});
  Th_form* g = h_form;
  ASSERT_NE(g, nullptr);
  ::testing::internal::CaptureStdout();
  g->Button5->Click();  // set v1 and v2
  g->Button8->Click();  // set
  const int before = form->archive.count();
  g->Button12->Click();  // Calculation
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(g->gvec1[0], 8, 0.05) << console;
  EXPECT_NEAR(g->gvec1[1], -8, 0.05);
  EXPECT_NEAR(g->gvec2[0], 8, 0.05);
  EXPECT_NEAR(g->gvec2[1], 8, 0.05);
  ASSERT_GT(form->archive.count(), before);
  // "sum +1 for strain" is on: strain and shear images stand at 1, the rotation (degrees) at 0.
  for (const char* name : {"exx", "eyy"}) {
    const immagini* im = named(form->archive, name);
    ASSERT_NE(im, nullptr) << name;
    EXPECT_LT(deviation(*im, 1.0), 0.01) << name;
  }
  const immagini* rot = named(form->archive, "rot");
  ASSERT_NE(rot, nullptr);
  EXPECT_LT(deviation(*rot, 0.0), 0.2);
}

// Shown at 100 % and at 200 %: the spot filter finds its centroid in view pixels.
INSTANTIATE_TEST_SUITE_P(Zoom, GpaStory, ::testing::Values(0, 1));

}  // namespace
