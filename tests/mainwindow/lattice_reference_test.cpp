// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice analysis window on an oblique lattice of gaussian peaks: the reference lattice fitted
// to the refined maxima, the scaled variable map's physical size and the ring search's radius.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/windows/analysis_win.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

// Peaks (sigma 2 px) at origin + u a + v b, a = (18.4, 3.1), b = (-2.7, 23.6) px, on 150 x 190
// pixels of 37.5 x 76 A, at least 7 px from the edges.
struct site {
  double x, y;
};
std::vector<site> lattice_sites() {
  std::vector<site> sites;
  for (int u = -6; u < 12; u++)
    for (int v = -6; v < 12; v++) {
      const double x = 12.3 + 18.4 * u - 2.7 * v, y = 14.7 + 3.1 * u + 23.6 * v;
      if (x >= 7 && x <= 142 && y >= 7 && y <= 182) sites.push_back({x, y});
    }
  return sites;
}

class LatticeReference : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    sites = lattice_sites();
    put("oblique", 150, 190, [this](int i, int j) {
      double v = 0;
      for (const site& s : sites) v += std::exp(-((i - s.x) * (i - s.x) + (j - s.y) * (j - s.y)) / 8.0);
      return v;
    }, nullptr, 37.5, 76.0);
    arg1().reset_roi();
    answer({"10", "1", "0.1"});
    run({"Tools", "Maxima", "position", "Search"});
    run({"Windows", "max analysis"});
    w = analysis_win;
    ASSERT_NE(w, nullptr);
  }
  max_list& maxima() { return form->max_lists[0]; }
  void press(ui::Control* c) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(c->user_click());
    ::testing::internal::GetCapturedStdout();
  }
  void double_click(int row, int column) {
    form->immago1->user_mouse_move({}, column, row);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(form->immago1->user_dbl_click());
    ::testing::internal::GetCapturedStdout();
  }
  const site& nearest_site(double x, double y) const {
    const site* best = &sites[0];
    for (const site& s : sites)
      if (std::hypot(s.x - x, s.y - y) < std::hypot(best->x - x, best->y - y)) best = &s;
    return *best;
  }

  std::vector<site> sites;
  Tanalysis_win* w = nullptr;
};

// "make ref lat" after the grid (centre, then a and b from it), the indexing and "fit": the
// reference lattice is the drawn lattice within 0.05 px at every site. Its directions used to come
// from the whole-pixel grid picks: 8.97 degrees for 9.56, up to 2.6 px off.
TEST_F(LatticeReference, ReferenceLatticeIsTheLeastSquaresLatticeOfTheRefinedMaxima) {
  ASSERT_EQ(maxima().get_count(), static_cast<int>(sites.size()));
  w->latn->SetItemIndex(1);
  respond_message(ui::mrOk, "doub click center(1), 1st direction (2) and 2nd direction (3)");
  EXPECT_TRUE(w->ToolButton5->user_mouse_up(ui::mbLeft, {}, 2, 2));
  double_click(59, 95);  // site (59.4, 94.8)
  double_click(78, 98);  // plus a
  answer({});
  double_click(57, 118);  // plus b
  press(w->ToolButton13);
  press(w->Button3);
  press(w->Button13);
  const max_list& reference = form->max_lists[2];
  ASSERT_EQ(reference.get_count(), maxima().get_count());
  int compared = 0;
  double worst = 0;
  for (int k = 0; k < reference.get_count(); k++) {
    if (maxima().get_index(0, k) < -900) continue;
    compared++;
    const site& s = nearest_site(maxima().at(k).pos.x, maxima().at(k).pos.y);
    worst = std::max(worst, std::hypot(reference.at(k).pos.x - s.x, reference.at(k).pos.y - s.y));
  }
  EXPECT_GE(compared, static_cast<int>(sites.size()) - 4);
  EXPECT_LT(worst, 0.05);
}

// "make ref lat" that cannot fit a lattice (maxima not indexed yet; indexed, but a selection that
// holds only two of them) says so and leaves the reference list and the image as they were. It
// used to replace the reference list by the unadjusted maxima without a word.
TEST_F(LatticeReference, RefusedReferenceLatticeSaysSoAndChangesNothing) {
  max_list& reference = form->max_lists[2];
  reference.add(5, 6, 1.0);
  const int images = form->archive.count();
  auto unchanged = [&] {
    EXPECT_EQ(reference.get_count(), 1);
    EXPECT_EQ(reference.at(0).pos.x, 5.0);
    EXPECT_EQ(reference.at(0).pos.y, 6.0);
    EXPECT_EQ(form->archive.count(), images);
  };
  respond_message(ui::mrOk, "no reference lattice");
  press(w->Button13);
  unchanged();

  w->latn->SetItemIndex(1);
  respond_message(ui::mrOk, "doub click center(1), 1st direction (2) and 2nd direction (3)");
  EXPECT_TRUE(w->ToolButton5->user_mouse_up(ui::mbLeft, {}, 2, 2));
  double_click(59, 95);
  double_click(78, 98);
  answer({});
  double_click(57, 118);
  press(w->ToolButton13);
  // Sites (59.4, 94.8) and (77.8, 97.9) only: rows 50 to 85, columns 90 to 100.
  arg1().set_roi(image_rect{90, 50, 100, 85});
  respond_message(ui::mrOk, "no reference lattice");
  press(w->Button13);
  unchanged();
}

// "plot (scaled) >>" draws on the 150 x 190 pixels of the operand the maxima were found on and
// carries its 37.5 x 76 A, not the size of an earlier point image.
TEST_F(LatticeReference, ScaledMapCarriesTheSizeOfItsOperand) {
  form->point_image.set_size(28.2, 20.0);
  w->sel_var->user_select(0);
  const int images = form->archive.count();
  press(w->Button24);
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(arg1().nx, 150);
  EXPECT_EQ(arg1().ny, 190);
  double x = 0, y = 0;
  arg1().get_size(x, y);
  EXPECT_DOUBLE_EQ(x, 37.5);
  EXPECT_DOUBLE_EQ(y, 76.0);
}

// The thin-foil model replaces the exported maxima by points without real positions: realdim_image
// then has no real size to draw on and refuses (it drew a 150 x 190 map of one 5 x 5 block at 0, 0).
TEST_F(LatticeReference, RealSizeMapAfterAnotherProducerIsRefused) {
  press(w->Button24);
  answer({"5", "2"});
  run({"Special", "Analyitic", "thin foil ->DALI"});
  ASSERT_EQ(form->point_image.count, 3375);
  const int images = form->archive.count();
  respond_message(ui::mrOk, "no real size");
  run({"Special", "DALI", "realdim_image"});
  EXPECT_EQ(form->archive.count(), images);
}

// A ring search radius below one pixel finds the maxima themselves again (0 used to double the
// list with duplicates at the same pixels): refused, nothing added. A ring of 1 pixel adds no point
// on a maximum's own pixel.
TEST_F(LatticeReference, RingSearchRefusesARadiusBelowOnePixel) {
  const int n = maxima().get_count();
  for (const char* typed : {"0", "0.5"}) {
    answer({typed});
    respond_message(ui::mrOk, "at least 1 pixel");
    press(w->dumbot);
    EXPECT_EQ(maxima().get_count(), n) << typed;
  }
  answer({"1"});
  press(w->dumbot);
  for (int k = n; k < maxima().get_count(); k++) {
    int r = 0, c = 0;
    maxima().at(k).pixel(r, c);
    for (int q = 0; q < n; q++) {
      int qr = 0, qc = 0;
      maxima().at(q).pixel(qr, qc);
      ASSERT_FALSE(qr == r && qc == c) << k;
    }
  }
}

}  // namespace
