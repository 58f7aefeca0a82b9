// SPDX-License-Identifier: GPL-3.0-or-later
// Maxima and mask commands run headless through the menus: the region a new result carries, the
// maxima file read by the numbers it gives, fitting on an operand of another size, a search run
// again, and the erosion, dilation, fill and support of a region (right and bottom one past it).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/max_list.h"
#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;
using menu_testing::spec_curves;

namespace {

class MaximaAndMaskRegions : public MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
  }
  max_list& maxima() { return form->max_lists[0]; }
  void search(const std::string& distance, const std::string& radius, const std::string& threshold) {
    answer({distance, radius, threshold});
    run({"Tools", "Maxima", "position", "Search"});
  }
  static double sum(const immagini& m) {
    double s = 0;
    for (int i = 0; i < m.nx; i++)
      for (int j = 0; j < m.ny; j++) s += m.re[i][j];
    return s;
  }
  // The index of the maximum at (row, column), -1 when none is there.
  int at_position(double row, double column) {
    for (int k = 0; k < maxima().get_count(); k++) {
      const vettore p = maxima().get_maximum(k);
      if (p.x == row && p.y == column) return k;
    }
    return -1;
  }
};

// Multipole (order 2, amplitude 1) on a 64 x 96 image: numpy finds four pixels of the largest
// value 24000 (sin 2 theta / r^2 times 1e5 at r^2 = 4.5), in two pairs a pixel apart, at (33, 48),
// (32, 49), (31, 46) and (30, 47). A search (3, 1, 0) on the result keeps one of each pair; it found
// none, searching only the 2 x 2 region of the blank image the result was made in.
TEST_F(MaximaAndMaskRegions, ASynthesisResultIsSearchedWhole) {
  put("grid", 64, 96, [](int, int) { return 0.0; });
  answer({"2", "1", "0"});
  run(spec_curves({"morva", "dip", "Multipole"}));
  const image_rect r = arg1().roi_pixels();
  EXPECT_EQ(r.right, 96);
  EXPECT_EQ(r.bottom, 64);
  search("3", "1", "0");
  ASSERT_EQ(maxima().get_count(), 2);
  for (int k = 0; k < 2; k++) {
    const vettore p = maxima().get_maximum(k);
    EXPECT_FLOAT_EQ(arg1().re[static_cast<int>(p.x)][static_cast<int>(p.y)], 24000.0f) << p.x << "," << p.y;
  }
}

// Dipole_load lays its chain on the middle row of arg1's whole image: run again on its own result
// (no region drawn), it lays the same chain and gives the same pattern, not a chain in the 2 x 2
// corner of the blank image the result was made in.
TEST_F(MaximaAndMaskRegions, ADipoleLoadResultLaysTheChainOverItsWholeImage) {
  put("grid", 48, 64, [](int, int) { return 0.0; });
  std::ofstream("dipoli.txt") << "1.5 0.3\n0.7 2.0\n";
  answer({"2"});
  run(spec_curves({"morva", "dip", "Dipole_load"}));
  const immagini first = arg1();
  answer({"2"});
  run(spec_curves({"morva", "dip", "Dipole_load"}));
  const immagini& again = arg1();
  ASSERT_EQ(again.nx, 48);
  ASSERT_EQ(again.ny, 64);
  double worst = 0;
  for (int i = 0; i < 48; i++)
    for (int j = 0; j < 64; j++) worst = std::max(worst, std::fabs(static_cast<double>(again.re[i][j] - first.re[i][j])));
  EXPECT_LT(worst, 1e-5);
  std::remove("dipoli.txt");
}

// Lines in any order are placed by their numbers, links with them: maximum 1 (first line) at
// (12, 30) links by its second link to maximum 0 at (10, 20), whose first link goes back to 1. A
// number given twice, one past the count, and positions off the 50 x 70 image are refused naming
// the line, and the list stays as it was.
TEST_F(MaximaAndMaskRegions, AMaximaFileIsReadByItsNumbers) {
  put("image", 50, 70, [](int, int) { return 0.0; });
  std::ofstream("max.max") << "2\n#####\n1 12 30 5 -1 0 -1\n0 10 20 7 1 -1 -1\n";
  run({"Tools", "Maxima", "position", "load"});
  ASSERT_EQ(maxima().get_count(), 2);
  const int a = at_position(10, 20), b = at_position(12, 30);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(maxima().at(a).links[0], b);
  EXPECT_EQ(maxima().at(a).links[1], -1);
  EXPECT_EQ(maxima().at(b).links[0], -1);
  EXPECT_EQ(maxima().at(b).links[1], a);
  EXPECT_FLOAT_EQ(maxima().at(a).get_param(0), 7.0f);

  struct bad_file {
    const char* text;
    const char* message;
  };
  const bad_file cases[] = {
      {"2\n#####\n0 12 30 5 -1 -1 -1\n0 10 20 7 -1 -1 -1\n", "line 4 numbers its maximum 0, as line 3 did already"},
      {"2\n#####\n0 12 30 5 -1 -1 -1\n2 10 20 7 -1 -1 -1\n", "line 4 numbers its maximum 2, outside 0 to 1"},
      {"2\n#####\n0 -5 20 5 -1 -1 -1\n1 10 20 7 -1 -1 -1\n", "line 3 places maximum 0 at (-5, 20), off the 50 x 70 image"},
      {"2\n#####\n0 12 30 5 -1 -1 -1\n1 500 900 7 -1 -1 -1\n", "line 4 places maximum 1 at (500, 900)"},
  };
  for (const bad_file& c : cases) {
    SCOPED_TRACE(c.message);
    std::ofstream("max.max") << c.text;
    respond_message(ui::mrOk, c.message);
    run({"Tools", "Maxima", "position", "load"});
    EXPECT_EQ(maxima().get_count(), 2);
  }
  std::remove("max.max");
}

// Maxima found on a 121 x 163 image fitted on a 40 x 50 operand: refused, and no maximum moves.
TEST_F(MaximaAndMaskRegions, FittingOnAnOperandOfAnotherSizeIsRefused) {
  put("peaks", 121, 163, [](int i, int j) { return std::cos(0.5 * i) * std::cos(0.4 * j); });
  search("5", "1", "0.5");
  const int n = maxima().get_count();
  ASSERT_GT(n, 20);
  std::vector<vettore> before;
  for (int k = 0; k < n; k++) before.push_back(maxima().at(k).saved_position());
  put("small", 40, 50, [](int i, int j) { return std::sin(0.3 * i + 0.2 * j); });
  respond_message(ui::mrOk, "fitting: the maxima belong to a 121 x 163 image and the operand is 40 x 50");
  run({"Tools", "Maxima", "calc var", "fitting"});
  for (int k = 0; k < n; k++) {
    EXPECT_EQ(maxima().at(k).saved_position().x, before[static_cast<size_t>(k)].x) << k;
    EXPECT_EQ(maxima().at(k).saved_position().y, before[static_cast<size_t>(k)].y) << k;
  }
}

// Gaussian peaks of a lattice running off the image's edges: the search run again with the same
// settings (on the list it made) keeps the same maxima, whatever order the list holds them in.
TEST_F(MaximaAndMaskRegions, ASearchRunAgainKeepsTheSameMaxima) {
  put("lattice", 61, 90, [](int i, int j) {
    double v = 0;
    for (int u = -1; u < 8; u++)
      for (int w = -1; w < 11; w++) {
        const double di = i - (5.3 + 8.1 * u), dj = j - (6.2 + 9.4 * w + 2.0 * u);
        v += std::exp(-(di * di + dj * dj) / 6.0);
      }
    return v;
  });
  search("6.3333335", "1", "0");
  const int first = maxima().get_count();
  std::vector<vettore> kept;
  for (int k = 0; k < first; k++) kept.push_back(maxima().get_maximum(k));
  search("6.3333335", "1", "0");
  ASSERT_EQ(maxima().get_count(), first);
  for (const vettore& p : kept) EXPECT_GE(at_position(p.x, p.y), 0) << p.x << "," << p.y;
}

// A 10 x 16 block in a 21 x 30 mask with no region drawn: the whole image is the region. scipy
// gives 112 for binary_erosion with a 3 x 3 element, and 204 for the block grown by every pixel with
// more than 2 of its 8 neighbours in it; MultiErode and MultiDilate of 1 step give the same.
TEST_F(MaximaAndMaskRegions, ErodeAndDilateWithNoRegionWorkOnTheWholeImage) {
  const int mask = put("mask", 21, 30, [](int i, int j) { return i >= 5 && i < 15 && j >= 7 && j < 23 ? 1.0 : 0.0; });
  struct step {
    std::vector<std::string> path;
    bool asks;
    double expected;
  };
  const step steps[] = {{{"Tools", "Mask", "Erode/dilate", "Erode"}, false, 112},
                        {{"Tools", "Mask", "Erode/dilate", "Dilate"}, false, 204},
                        {{"Tools", "Mask", "Erode/dilate", "MultiErode"}, true, 112},
                        {{"Tools", "Mask", "Erode/dilate", "MultiDilate"}, true, 204}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.path.back());
    set_arg(1, mask);
    arg1().set_roi(image_rect{0, 0, 0, 0});
    if (s.asks) answer({"1"});
    run(s.path);
    EXPECT_EQ(sum(arg1()), s.expected);
  }
}

// Fill rect fills exactly the region drawn: {left 2, top 3, right 6, bottom 7} is rows 3..6 and
// columns 2..5, 16 pixels; with no region, all 99 pixels of a 9 x 11 image. Cancel, and a value
// that is no number, add nothing.
TEST_F(MaximaAndMaskRegions, FillRectFillsTheRegionDrawn) {
  const int zeros = put("zeros", 9, 11, [](int, int) { return 0.0; });
  struct fill_case {
    image_rect region;
    double expected_sum;
    int first_row, last_row, first_column, last_column;
  };
  const fill_case cases[] = {{image_rect{2, 3, 6, 7}, 16 * 5.0, 3, 6, 2, 5}, {image_rect{0, 0, 0, 0}, 99 * 5.0, 0, 8, 0, 10}};
  for (const fill_case& c : cases) {
    set_arg(1, zeros);
    arg1().set_roi(c.region);
    answer({"5"});
    const int images = form->archive.count();
    run({"Tools", "Mask", "Fill rect"});
    ASSERT_EQ(form->archive.count(), images + 1);
    EXPECT_EQ(sum(arg1()), c.expected_sum);
    EXPECT_EQ(arg1().re[c.first_row][c.first_column], 5.0f);
    EXPECT_EQ(arg1().re[c.last_row][c.last_column], 5.0f);
  }
  const int images = form->archive.count();
  set_arg(1, zeros);
  answer({"5"}, {}, ui::mrCancel);
  run({"Tools", "Mask", "Fill rect"});
  answer({"abc"});
  respond_message(ui::mrOk, "value inside: \"abc\" is not a number");
  run({"Tools", "Mask", "Fill rect"});
  EXPECT_EQ(form->archive.count(), images);
}

// Support_fun (rect) on the region {l 40, t 30, r 70, b 50} of an 80 x 100 image: rows 30..49 and
// columns 40..69, 600 pixels at the inside value.
TEST_F(MaximaAndMaskRegions, SupportRectCoversTheRegionDrawn) {
  put("grid", 80, 100, [](int, int) { return 0.0; });
  arg1().set_roi(image_rect{40, 30, 70, 50});
  answer({"1", "0", "0"}, {-1, 0, -1, 0, 0});
  run(spec_curves({"Support", "Support_fun"}));
  EXPECT_EQ(sum(arg1()), 600);
  EXPECT_EQ(arg1().re[30][40], 1.0f);
  EXPECT_EQ(arg1().re[49][69], 1.0f);
  EXPECT_EQ(arg1().re[50][69], 0.0f);
  EXPECT_EQ(arg1().re[49][70], 0.0f);
}

}  // namespace
