// SPDX-License-Identifier: GPL-3.0-or-later
// The beams, plates and masks of Tools > Spec_curves closed with Ok and no edit: their dialogs
// propose values taken from arg1 that draw the pattern inside it, and the pattern is the one those
// values give; the sorter's elements carry the calibration of the plane each lies in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

namespace {

using path = std::vector<std::string>;

using menu_testing::spec_curves;

class SynthesisProposals : public menu_testing::MenuFixture {
 protected:
  // arg1: rows x columns over the extents in A, value f.
  int put_in_angstrom(int rows, int columns, double extent_x, double extent_y,
                      const std::function<double(int, int)>& f) {
    const int index = put("beam", rows, columns, f, nullptr, extent_x, extent_y);
    form->archive.arg_index[0] = index;
    std::strcpy(arg1().unit_x, "A");
    std::strcpy(arg1().unit_y, "A");
    return index;
  }
  // Runs the command with Ok and no edit; the image it appended last.
  const immagini& ok_without_edit(const path& p, int added = 1) {
    const int before = form->archive.count();
    answer({});
    run(p);
    EXPECT_EQ(form->archive.count(), before + added) << p.back();
    return form->archive.get_image(form->archive.count() - 1);
  }
};

// On 40 x 60 pixels over 20 x 45 A (pixels of 0.5 x 0.75 A) the proposed radius is a tenth of the
// shorter side, 2 A; Airy's factor is 1, Ince phase puts one vortex per side a quarter of the height
// (5 A, 10 rows) apart, S1 lays ramps of scale 1. Expected values by closed form (numpy):
// - LG2, LG3 (waist 2 sqrt 2 A, l = n = 0) 1 A from the middle: exp(-1 / 8) = 0.882497;
// - HG and A EM (waist 2 A): exp(-1 / 4) = 0.778801;
// - log(r) 1 A from the origin pixel: log((1 / 2)^2) = -1.386294;
// - Airy at (7, 45): exp(i 188 ((-13/40)^3 + (15/60)^3)) = -0.930656 + 0.365896 i;
// - Ince phase at (3, 50), vortices at rows 10 and 20 of column 30: exp(i (atan2(15, -3.5) +
//   atan2(15, -8.5))) = -0.735236 - 0.677811 i;
// - S1 on a ramp of the columns (normalised j / 59): row 7 is 2 above its band's middle row 5, so
//   at column 30 it holds 2 x 30 / 59 = 1.016949.
TEST_F(SynthesisProposals, OkWithoutAnEditDrawsTheProposedPattern) {
  struct Case {
    path command;
    int i, j;
    double re, im;
  };
  const Case cases[] = {
      {spec_curves({"morva", "LG2"}), 22, 30, 0.882497, 0},
      {spec_curves({"morva", "LG3"}), 22, 30, 0.882497, 0},
      {spec_curves({"morva", "HG"}), 22, 30, 0.778801, 0},
      {spec_curves({"Morva3", "A EM"}), 22, 30, 0.778801, 0},
      {spec_curves({"morva2", "log(r)"}), 2, 0, -1.386294, 0},
      {spec_curves({"morva", "Airy"}), 7, 45, -0.930656, 0.365896},
      {spec_curves({"morva2", "Ince phase"}), 3, 50, -0.735236, -0.677811},
      {spec_curves({"morva2", "SORT_GEN", "S1"}), 7, 30, 1.016949, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    put_in_angstrom(40, 60, 20, 45, [](int, int j) { return j; });
    const immagini& r = ok_without_edit(c.command);
    ASSERT_EQ(r.nx, 40);
    ASSERT_EQ(r.ny, 60);
    EXPECT_NEAR(r.re[c.i][c.j], c.re, 2e-5);
    EXPECT_NEAR(r.type == 2 ? r.im[c.i][c.j] : 0.0f, c.im, 2e-5);
  }
}

// The ring of pinholes (MPI) and of sectors (MHI), proposed at 40 pixels, lies beyond a 37 x 53
// image: there the ring takes a quarter of the shorter side, 9.25 pixels, with pinholes of 6 / 40
// of it. MPI's first pinhole is centred 9.25 rows below the middle pixel (18, 26), on (27, 26);
// MHI opens everything beyond the ring, so the corner is open and the middle shut. OAM1's proposed
// slit (radius 0.25 to 0.35 of the image, within a tenth of lamd 0.1) lies within rho 0.24 .. 0.36.
TEST_F(SynthesisProposals, RingsAndSlitsFitASmallImage) {
  put_in_angstrom(37, 53, 37, 53, [](int, int) { return 1.0; });
  const immagini& mpi = ok_without_edit(spec_curves({"morva2", "MPI"}));
  EXPECT_EQ(mpi.re[27][26], 1.0f);
  EXPECT_EQ(mpi.re[18][26], 0.0f);
  put_in_angstrom(37, 53, 37, 53, [](int, int) { return 1.0; });
  const immagini& mhi = ok_without_edit(spec_curves({"morva2", "MHI"}));
  EXPECT_EQ(mhi.re[0][0], 1.0f);
  EXPECT_EQ(mhi.re[18][26], 0.0f);
  put_in_angstrom(37, 53, 37, 53, [](int, int) { return 1.0; });
  const immagini& slit = ok_without_edit(spec_curves({"morva2", "PLASMON", "OAM1"}));
  int set = 0;
  for (int i = 0; i < 37; i++)
    for (int j = 0; j < 53; j++) {
      if (slit.re[i][j] == 0.0f) continue;
      set++;
      const double u = i / 37.0 - 0.500001, v = (j - 26) / 53.0;
      EXPECT_NEAR(std::hypot(u, v), 0.3, 0.06 + 1e-6) << i << " " << j;
    }
  EXPECT_GT(set, 0);

  // On a large image the ring keeps its 40 pixels and pinholes of 6.
  put_in_angstrom(200, 200, 200, 200, [](int, int) { return 1.0; });
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "6");
    EXPECT_EQ(q.answer2->Text(), "40");
  });
  run(spec_curves({"morva2", "MPI"}));
}

// Grid proposes spots of a tenth of the shorter side (2 A) a quarter of its pixels apart (10): on
// 40 x 60 pixels over 20 x 45 A, the sum over every grid point of exp(-d^2 / 4) (numpy) is 1.003862
// on the grid point (10, 10) and 0.419225 halfway to the next one along the rows, at (15, 10).
TEST_F(SynthesisProposals, GridSpotsStandApart) {
  put_in_angstrom(40, 60, 20, 45, [](int, int) { return 1.0; });
  const immagini& g = ok_without_edit(spec_curves({"Morva3", "grid"}));
  EXPECT_NEAR(g.re[10][10], 1.003862, 2e-5);
  EXPECT_NEAR(g.re[15][10], 0.419225, 2e-5);
}

// GS proposes ten iterations (printed 0 to 9) and GS-sorter one, which appends its field and the
// three final images.
TEST_F(SynthesisProposals, IterativeSortersProposeIterations) {
  const int beam =
      put_in_angstrom(16, 16, 16, 16, [](int i, int j) { return std::exp(-((i - 8) * (i - 8) + (j - 8) * (j - 8)) / 10.0); });
  set_arg(2, beam);
  const int before = form->archive.count();
  answer({});
  const std::string out = run(spec_curves({"morva2", "SORT_GEN", "GS"}));
  EXPECT_EQ(form->archive.count(), before + 1);
  EXPECT_NE(out.find("iter 9 \n"), std::string::npos);
  EXPECT_EQ(out.find("iter 10 \n"), std::string::npos);
  form->archive.arg_index[0] = beam;
  ok_without_edit(spec_curves({"morva2", "SORT_GEN", "GS-sorter"}), 4);
}

// Sorter on 64 x 32 pixels over 19.2 x 22.4 A: the first element (its phase and exp(i 6.28 phase))
// lies on arg1's grid with arg1's extents, units and centre; the second is made on the transform
// of arg1, in 1/A.
TEST_F(SynthesisProposals, SorterElementsLieInTheirPlanes) {
  put_in_angstrom(64, 32, 19.2, 22.4, [](int i, int j) { return 1.0 + 0.01 * i * j; });
  arg1().centre[0] = 20;
  arg1().centre[1] = 11;
  const int before = form->archive.count();
  answer({});
  run(spec_curves({"morva2", "SORTER", "Sorter"}));
  ASSERT_EQ(form->archive.count(), before + 4);
  // In order: phase 1, phase 2, exp(i 6.28 phase 1), exp(i 6.28 phase 2).
  for (int k : {0, 2}) {
    const immagini& first = form->archive.get_image(before + k);
    SCOPED_TRACE(first.name);
    EXPECT_EQ(first.nx, 64);
    EXPECT_EQ(first.ny, 32);
    EXPECT_DOUBLE_EQ(first.size_x, 19.2);
    EXPECT_DOUBLE_EQ(first.size_y, 22.4);
    EXPECT_STREQ(first.unit_x, "A");
    EXPECT_STREQ(first.unit_y, "A");
    EXPECT_EQ(first.centre[0], 20.0f);
    EXPECT_EQ(first.centre[1], 11.0f);
  }
  for (int k : {1, 3}) {
    EXPECT_STREQ(form->archive.get_image(before + k).unit_x, "1/A") << k;
    EXPECT_STREQ(form->archive.get_image(before + k).unit_y, "1/A") << k;
  }
}

}  // namespace
