// SPDX-License-Identifier: GPL-3.0-or-later
// "Automatic slice" of the slice generator on crystals: the depth is the lattice repeat along the
// beam, every atom of the repeat lies inside a slice, clear of the slice faces, and stacked
// repeats hold the crystal's density. Silicon comes from its CIF through File > OpenCells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/paths.h"
#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/tiltform.h"
#include "sample/windows/uc_gen.h"
#include "tests/mainwindow/slice_generator_fixture.h"

namespace mt = marvitel::testing;
using namespace slice_generator_test;

namespace {

constexpr double a_si = 5.4307;

class AutoSliceRepeat : public SliceGeneratorTest {
 protected:
  // File > OpenCells of the silicon CIF (group 227, a = 5.4307 A); the unit-cell generator that
  // opens builds the cell and closes with OK.
  bool open_silicon() {
    const std::string cif = testpaths::shared("realdata/cif/pt_Si.cif");
    if (!std::filesystem::exists(cif)) return false;
    mt::respond_open_file(cif);
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    form->OpenCells1Click(nullptr);
    return true;
  }
  // The smallest distance of any sliced atom from a face of its slice, in angstrom.
  double closest_to_a_face() const {
    const SliceList& s = form->supercell;
    double d = 1e9;
    for (const Slice& slice : s.slices)
      for (const atom_& at : slice.atoms) d = std::min({d, at.z * s.box.th, (1 - at.z) * s.box.th});
    return d;
  }
  int sliced_atoms() const {
    int n = 0;
    for (const Slice& slice : form->supercell.slices) n += slice.n_atoms();
    return n;
  }
};

// Si [001]: the repeat is a. The z search alone finds 7.758 A (the four layers a/4 apart cancel at
// 2 pi / a), whose stacks hold 70 % of the atoms.
TEST_F(AutoSliceRepeat, SiliconAlong001IsOneCellDeepWithTheAtomsClearOfTheFaces) {
  if (!open_silicon()) GTEST_SKIP() << "shared CIF absent";
  SliceList& s = form->supercell;
  ASSERT_EQ(s.n_atoms(), 8);
  run([&](Tslic_gen& w) {
    for (const char* typed : {"5.4307", "2.0", "1.3"}) {
      SCOPED_TRACE(typed);
      w.stset->SetText(typed);
      w.Button5Click(nullptr);
      EXPECT_NEAR(s.box.size[2], a_si, 1e-5);  // the cell holds a in single precision
      EXPECT_EQ(w.d3set->Text(), "5.43070");
      EXPECT_EQ(sliced_atoms(), 8);
      EXPECT_GE(closest_to_a_face(), 0.1);
      // The slices divide the repeat; the box starts below the lowest atom and ends above the highest.
      EXPECT_NEAR(s.n_slices() * s.box.th, s.box.size[2], 1e-9);
      EXPECT_LT(s.box.lim[2], s.min_coord(2));
      EXPECT_GT(s.box.lim[2] + a_si, s.max_coord(2));
      // n repeats (a thickness of n a) are a whole number of stacks holding 8 n atoms per a^2,
      // the density of diamond-cubic silicon, 8 / a^3.
      const double area = s.box.size[0] * s.box.size[1];
      EXPECT_NEAR(area, a_si * a_si, 1e-4);
      for (int n = 1; n <= 4; n++) {
        const double stacks = n * a_si / s.box.size[2];
        EXPECT_NEAR(stacks, std::round(stacks), 1e-5);
        EXPECT_NEAR(std::round(stacks) * sliced_atoms() / area * a_si * a_si, 8.0 * n, 1e-4) << n;
      }
    }
    EXPECT_TRUE(w.botton_OK->Enabled());
  });
}

// Si [110] after "go index" and the cell rotation: the repeat is the lattice vector (a/2)[110],
// a / sqrt 2 = 3.840 A.
TEST_F(AutoSliceRepeat, SiliconAlong110RepeatsEveryHalfFaceDiagonal) {
  if (!open_silicon()) GTEST_SKIP() << "shared CIF absent";
  SliceList& s = form->supercell;
  run([&](Tslic_gen& w) {
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) {
      ui::Edit* boxes[3][3] = {{t.zax1, t.zax2, t.zax3}, {t.xax1, t.xax2, t.xax3}, {t.yax1, t.yax2, t.yax3}};
      const char* texts[3][3] = {{"1", "1", "0"}, {"1", "-1", "0"}, {"0", "0", "-1"}};
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) boxes[r][c]->SetText(texts[r][c]);
      t.useUC->SetChecked(true);
    });
    w.Button12->Click();
    ASSERT_TRUE(w.rotaxtoo->Checked());
    w.Button13->Click();  // "actual cell rotation": [110] becomes z
    w.stset->SetText("2.0");
    w.Button5Click(nullptr);
    EXPECT_NEAR(s.box.size[2], a_si / std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(s.box.size[2], 3.840, 1e-3);
    EXPECT_NEAR(s.n_slices() * s.box.th, s.box.size[2], 1e-9);
    EXPECT_GE(closest_to_a_face(), 0.1);
    EXPECT_GT(sliced_atoms(), 0);
    for (const Slice& slice : s.slices) EXPECT_GT(slice.n_atoms(), 0);
  });
}

// A block of 3 x 3 x 3 silicon cells turned to [110]: with its cell turned too ("rot axis too")
// the repeat is a / sqrt 2; turned without it, the cell left along [001] is not the atoms'
// repeat, and the z search keeps every atom.
TEST_F(AutoSliceRepeat, AtomsTurnedWithoutTheirCellKeepTheSearchAndEveryAtom) {
  const double basis[8][3] = {{0, 0, 0},     {0.5, 0.5, 0}, {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  for (bool with_cell : {true, false}) {
    SCOPED_TRACE(with_cell);
    SliceList& s = form->supercell;
    s = SliceList();
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++)
          for (const auto& b : basis)
            s.atoms.push_back(atom_at("Si", (i + b[0]) * a_si, (j + b[1]) * a_si, (k + b[2]) * a_si));
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 3 * a_si;
      s.box.cell.m[k][k] = a_si;
    }
    s.box.th = a_si;
    s.reslice(3);
    std::string console;
    run([&](Tslic_gen& w) {
      mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) {
        ui::Edit* boxes[3][3] = {
            {t.zax1, t.zax2, t.zax3}, {t.xax1, t.xax2, t.xax3}, {t.yax1, t.yax2, t.yax3}};
        const char* texts[3][3] = {{"1", "1", "0"}, {"1", "-1", "0"}, {"0", "0", "-1"}};
        for (int r = 0; r < 3; r++)
          for (int c = 0; c < 3; c++) boxes[r][c]->SetText(texts[r][c]);
        t.useUC->SetChecked(true);
      });
      w.Button12->Click();
      w.rotaxtoo->SetChecked(with_cell);
      w.Button13->Click();
      w.stset->SetText("2.0");
      ::testing::internal::GetCapturedStdout();
      ::testing::internal::CaptureStdout();
      w.Button5Click(nullptr);
      console = ::testing::internal::GetCapturedStdout();
      ::testing::internal::CaptureStdout();
    });
    ASSERT_EQ(s.n_atoms(), 216);
    if (with_cell) {
      EXPECT_NEAR(s.box.size[2], a_si / std::sqrt(2.0), 1e-5);
      EXPECT_GE(closest_to_a_face(), 0.1);
      EXPECT_NE(console.find("atoms beyond one repeat are left out of the slices"), std::string::npos);
    } else {
      EXPECT_NE(console.find("no lattice repeat along the beam: depth="), std::string::npos) << console;
      EXPECT_EQ(sliced_atoms(), 216);
    }
  }
}

// A cubic primitive cell: one atom, the repeat a whatever period is typed; a cluster without a
// cell keeps the z search and says what depth it chose.
TEST_F(AutoSliceRepeat, PrimitiveCubicGivesAAndNoCellKeepsTheSearch) {
  const double a = 3.1;
  SliceList& s = form->supercell;
  s.atoms.push_back(atom_at("Cu", 0, 0, 0));
  for (int k = 0; k < 3; k++) s.box.size[k] = s.box.cell.m[k][k] = a;
  s.box.th = a;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    for (const char* typed : {"3.1", "1.0", "4.5"}) {
      SCOPED_TRACE(typed);
      w.stset->SetText(typed);
      w.Button5Click(nullptr);
      EXPECT_NEAR(s.box.size[2], a, 1e-9);
      EXPECT_EQ(sliced_atoms(), 1);
      EXPECT_GE(closest_to_a_face(), 0.1);
    }
  });
  // No cell: today's search, with its depth printed.
  SliceList& c = form->supercell;
  c.box.cell = mat3D();
  ::testing::internal::GetCapturedStdout();  // the fixture's capture, restarted for this run alone
  ::testing::internal::CaptureStdout();
  c.auto_slice(2.0);
  const std::string console = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  const size_t at = console.find("no lattice repeat along the beam: depth=");
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_NEAR(std::strtod(console.c_str() + at + 40, nullptr), c.box.size[2], 1e-5);
}

}  // namespace
