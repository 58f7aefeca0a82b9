// SPDX-License-Identifier: GPL-3.0-or-later
// "Automatic slice" of the slice generator on crystals: the depth is the lattice repeat along the
// beam, every atom of the repeat lies inside a slice, clear of the slice faces, and stacked
// repeats hold the crystal's density. Silicon comes from its CIF through File > OpenCells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
  bool open_silicon() { return open_cif("pt_Si.cif"); }
  bool open_cif(const std::string& name) {
    const std::string cif = testpaths::shared("realdata/cif/" + name);
    if (!std::filesystem::exists(cif)) return false;
    mt::respond_open_file(cif);
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    form->OpenCells1Click(nullptr);
    return true;
  }
  // The smallest distance of any sliced atom from a face of its slice, in angstrom.
  double closest_to_a_face() const {
    const SliceList& s = form->supercell();
    double d = 1e9;
    for (const Slice& slice : s.slices)
      for (const atom_& at : slice.atoms) d = std::min({d, at.z * s.box.th, (1 - at.z) * s.box.th});
    return d;
  }
  int sliced_atoms() const {
    int n = 0;
    for (const Slice& slice : form->supercell().slices) n += slice.n_atoms();
    return n;
  }
};

// Si [001]: the repeat is a. The z search alone finds 7.758 A (the four layers a/4 apart cancel at
// 2 pi / a), whose stacks hold 70 % of the atoms.
TEST_F(AutoSliceRepeat, SiliconAlong001IsOneCellDeepWithTheAtomsClearOfTheFaces) {
  if (!open_silicon()) GTEST_SKIP() << "shared CIF absent";
  SliceList& s = form->edit_supercell();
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

// Answers the next "go index" with a zone axis and the screen x and y axes, in cell indices.
void answer_go_index(const int zone[3], const int x[3], const int y[3]) {
  std::vector<int> texts(zone, zone + 3);
  texts.insert(texts.end(), x, x + 3);
  texts.insert(texts.end(), y, y + 3);
  mt::respond_modal<Ttiltform>("tiltform", [texts](Ttiltform& t) {
    ui::Edit* boxes[9] = {t.zax1, t.zax2, t.zax3, t.xax1, t.xax2, t.xax3, t.yax1, t.yax2, t.yax3};
    for (int i = 0; i < 9; i++) boxes[i]->SetText(std::to_string(texts[i]));
    t.useUC->SetChecked(true);
  });
}

// Whether the positions, as fractions of the box, are the reference set up to one translation
// (the reference lists each position relative to its first).
bool same_crystal(const std::vector<vect3D>& fractions, const std::vector<vect3D>& reference, double tol) {
  if (fractions.size() != reference.size()) return false;
  auto wrapped = [](double d) { return d - std::round(d); };
  for (const vect3D& origin : fractions) {
    bool all = true;
    for (const vect3D& r : reference) {
      bool hit = false;
      for (const vect3D& f : fractions)
        hit = hit || (std::fabs(wrapped(f.x - origin.x - r.x)) < tol && std::fabs(wrapped(f.y - origin.y - r.y)) < tol &&
                      std::fabs(wrapped(f.z - origin.z - r.z)) < tol);
      all = all && hit;
    }
    if (all) return true;
  }
  return false;
}

// A crystal turned to a zone axis with "go index" and "actual cell rotation" and then sliced
// automatically is the crystal's repeat along the three axes with each atom once. The reference
// is ASE 3.22 (python3-ase): ase.build.cut(ase.io.read(cif), a=X, b=Y, c=zone) with the axes in
// units of the CIF's cell vectors; its cell lengths, atom count and scaled positions (relative
// to its first atom) are copied here. Closed forms of the lengths are checked as well.
TEST_F(AutoSliceRepeat, ZoneAxisOrientationsGiveTheRepeatCellOfAse) {
  const double a_zn = 2.6648, c_zn = 4.9467;
  struct orientation {
    const char* cif;
    int zone[3], x[3], y[3];
    double sizes[3];  // closed forms
    std::vector<vect3D> ase;
  };
  const std::vector<orientation> cases = {
      {"pt_Si.cif", {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}, {a_si / std::sqrt(2.0), a_si, a_si / std::sqrt(2.0)},
       {{0, 0, 0}, {0.5, 0.25, 0}, {0, 0.75, 0.5}, {0.5, 0.5, 0.5}}},
      {"pt_Si.cif", {1, 1, 1}, {1, -1, 0}, {1, 1, -2},
       {a_si / std::sqrt(2.0), a_si * std::sqrt(6.0) / 2, a_si * std::sqrt(3.0)},
       {{0, 0, 0}, {0.5, 0.5, 0}, {0, 0, 0.25}, {0.5, 0.5, 0.25}, {0, 0.33333, 0.33333}, {0.5, 0.83333, 0.33333},
        {0, 0.33333, 0.58333}, {0.5, 0.83333, 0.58333}, {0, 0.66667, 0.66667}, {0.5, 0.16667, 0.66667},
        {0, 0.66667, 0.91667}, {0.5, 0.16667, 0.91667}}},
      // Zn [0001]: x along a, y along [01-10] (a + 2b, a sqrt 3).
      {"pt_Zn.cif", {0, 0, 1}, {1, 0, 0}, {1, 2, 0}, {a_zn, a_zn * std::sqrt(3.0), c_zn},
       {{0, 0, 0}, {0.5, 0.5, 0}, {0, 0.33334, 0.5}, {0.5, 0.83334, 0.5}}},
      // Zn [11-20] (a + b), x along [-1100] (b - a), y along c.
      {"pt_Zn.cif", {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}, {a_zn * std::sqrt(3.0), c_zn, a_zn},
       {{0, 0, 0}, {0.66667, 0.5, 0}, {0.5, 0, 0.5}, {0.16667, 0.5, 0.5}}},
  };
  const std::vector<double> ase_lengths[4] = {
      {3.840085, 5.4307, 3.840085}, {3.840085, 6.651222, 9.406248}, {2.6648, 4.615569, 4.9467}, {4.615569, 4.9467, 2.6648}};
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "auto_slice_repeat_krk";
  std::filesystem::create_directories(folder);
  for (size_t c = 0; c < cases.size(); c++) {
    const orientation& o = cases[c];
    SCOPED_TRACE(std::string(o.cif) + " zone " + std::to_string(o.zone[0]) + std::to_string(o.zone[1]) +
                 std::to_string(o.zone[2]));
    if (!open_cif(o.cif)) GTEST_SKIP() << "shared CIF absent";
    SliceList& s = form->edit_supercell();
    run([&](Tslic_gen& w) {
      answer_go_index(o.zone, o.x, o.y);
      w.Button12->Click();
      ASSERT_TRUE(w.rotaxtoo->Checked());
      ASSERT_TRUE(w.RA->Checked());
      w.Button13->Click();  // "actual cell rotation", refit after it
      w.Button5->Click();   // "Automatic slice"
    });
    const size_t n = o.ase.size();
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(s.box.size[k], o.sizes[k], 2e-4) << k;  // lattice constants in single precision
      EXPECT_NEAR(s.box.size[k], ase_lengths[c][k], 2e-4) << k;
    }
    EXPECT_EQ(s.n_atoms(), static_cast<int>(n));
    EXPECT_EQ(sliced_atoms(), static_cast<int>(n));
    EXPECT_NEAR(s.n_slices() * s.box.th, s.box.size[2], 1e-9);
    std::vector<vect3D> fractions;
    for (const atom_& at : s.atoms)
      fractions.emplace_back((at.x - s.box.lim[0]) / s.box.size[0], (at.y - s.box.lim[1]) / s.box.size[1],
                             (at.z - s.box.lim[2]) / s.box.size[2]);
    for (const vect3D& f : fractions)
      for (double v : {f.x, f.y, f.z}) {
        EXPECT_GE(v, -1e-9);
        EXPECT_LT(v, 1.0);
      }
    EXPECT_TRUE(same_crystal(fractions, o.ase, 1e-3));
    // The sample file written for the simulation programs holds the same atoms once each.
    const std::string krk = (folder / ("oriented" + std::to_string(c) + ".krk")).string();
    mt::respond_save_file(krk);
    form->save1Click(nullptr);
    SliceList back;
    ASSERT_EQ(back.read_krk(krk), 0);
    EXPECT_EQ(back.n_atoms(), static_cast<int>(n));
  }
  std::filesystem::remove_all(folder);
}

// Four cells of Si [001] (File > OpenCells, then "replica" along the box) with one atom of the
// top cell changed to Ge, then also a vacancy, then mirrored ("simmetrize"): the atoms differ
// from cell to cell, so automatic slicing keeps every one of them, the Ge included. Without the
// changes the crystal is whole and keeps its four repeats along the beam, each site once.
TEST_F(AutoSliceRepeat, ChangedCellsKeepEveryAtomAndAWholeCrystalGivesOneRepeat) {
  if (!open_cif("pt_Si.cif")) GTEST_SKIP() << "shared CIF absent";
  SliceList& s = form->edit_supercell();
  auto germanium_sliced = [&] {
    int n = 0;
    for (const Slice& slice : s.slices)
      for (const atom_& at : slice.atoms) n += std::string(at.symbol).rfind("Ge", 0) == 0;
    return n;
  };
  run([&](Tslic_gen& w) {
    w.vector_on->SetChecked(false);
    w.r1->SetValue(1);
    w.r2->SetValue(1);
    w.r3->SetValue(4);
    w.Button8->Click();  // "replica": four cells along z, the cell kept
    ASSERT_EQ(s.n_atoms(), 32);
    const std::vector<atom_> whole = s.atoms;

    // The highest atom becomes Ge (picked with the mouse, "change").
    int top = 0;
    for (int i = 0; i < s.n_atoms(); i++)
      if (s.atom(i).z > s.atom(top).z) top = i;
    w.hover_atom = top;
    w.modimageClick(nullptr);
    w.el_name->SetText("Ge");
    w.Button9->Click();
    w.Button5->Click();
    EXPECT_EQ(s.n_atoms(), 32);
    EXPECT_EQ(sliced_atoms(), 32);
    EXPECT_EQ(germanium_sliced(), 1);
    EXPECT_GE(s.box.size[2], 3.75 * a_si);

    // A vacancy as well ("delete" on the lowest atom).
    int low = 0;
    for (int i = 0; i < s.n_atoms(); i++)
      if (s.atom(i).z < s.atom(low).z) low = i;
    w.hover_atom = low;
    w.modimageClick(nullptr);
    w.Button1->Click();
    w.Button5->Click();
    EXPECT_EQ(sliced_atoms(), 31);
    EXPECT_EQ(germanium_sliced(), 1);

    // Mirrored about the top of the box: twice the atoms, two Ge, every one sliced.
    w.Button19->Click();  // the box from the geometry
    w.dir_sim->SetItemIndex(2);
    w.mir_pos->SetItemIndex(1);
    w.simexe->Click();
    ASSERT_EQ(s.n_atoms(), 62);
    w.Button5->Click();
    EXPECT_EQ(sliced_atoms(), 62);
    EXPECT_EQ(germanium_sliced(), 2);

    // The whole crystal: the four cells it holds along the beam, each site once.
    s.atoms = whole;
    w.Button5->Click();
    EXPECT_NEAR(s.box.size[2], 4 * a_si, 1e-4);
    EXPECT_EQ(sliced_atoms(), 32);
    EXPECT_EQ(s.n_atoms(), 32);
  });
}

// A block of 3 x 3 x 3 silicon cells turned to [110]: with its cell turned too ("rot axis too")
// the depth is a whole number of the crystal's repeats along the beam and the block keeps its own
// atoms; turned without it, the cell left along [001] is not the atoms' lattice, and the (110)
// planes are sliced one by one. Every atom lies in a slice.
TEST_F(AutoSliceRepeat, AtomsTurnedWithoutTheirCellKeepTheSearchAndEveryAtom) {
  const double basis[8][3] = {{0, 0, 0},     {0.5, 0.5, 0}, {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  for (bool with_cell : {true, false}) {
    SCOPED_TRACE(with_cell);
    SliceList& s = form->edit_supercell();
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
    if (with_cell) {
      // The block's own 216 atoms, none added in the corners of its box, every one sliced; the
      // depth is whole repeats along the beam (a / sqrt 2) and the faces lie between the layers.
      const double n = s.box.size[2] / (a_si / std::sqrt(2.0));
      EXPECT_NEAR(n, std::round(n), 1e-5);
      EXPECT_EQ(s.n_atoms(), 216);
      EXPECT_EQ(sliced_atoms(), 216);
      EXPECT_GE(closest_to_a_face(), 0.1);
    } else {
      // Twelve (110) planes a sqrt 2 / 4 = 1.92 A apart: one plane a slice.
      ASSERT_EQ(s.n_atoms(), 216);
      EXPECT_NE(console.find("12 planes 1.920"), std::string::npos) << console;
      EXPECT_EQ(s.n_slices(), 12);
      EXPECT_NEAR(s.box.th, a_si * std::sqrt(2.0) / 4, 1e-4);
      EXPECT_EQ(sliced_atoms(), 216);
    }
  }
}

// Au 3 x 3 x 2 cells (the gold CIF, a = 4.07825 A, then "replica"): "Automatic slice" keeps the
// 72 atoms and the two cells along the beam (2 a = 8.1565 A) and says how deep the box is. The
// fcc layers along [001] lie at 0 and a / 2: each slice of a / 2 holds one layer in its middle.
TEST_F(AutoSliceRepeat, GoldSupercellKeepsItsDepthAndCutsOneLayerPerSlice) {
  if (!open_cif("pt_Au.cif")) GTEST_SKIP() << "shared CIF absent";
  const double a_au = 4.07825;
  SliceList& s = form->edit_supercell();
  ASSERT_EQ(s.n_atoms(), 4);
  std::string console;
  run([&](Tslic_gen& w) {
    w.vector_on->SetChecked(false);
    w.r1->SetValue(3);
    w.r2->SetValue(3);
    w.r3->SetValue(2);
    w.Button8->Click();  // "replica"
    ASSERT_EQ(s.n_atoms(), 72);
    w.stset->SetText("2.0");
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    w.Button5->Click();
    console = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
  });
  EXPECT_EQ(s.n_atoms(), 72);
  EXPECT_EQ(sliced_atoms(), 72);
  EXPECT_NEAR(s.box.size[0], 3 * a_au, 1e-4);
  EXPECT_NEAR(s.box.size[1], 3 * a_au, 1e-4);
  EXPECT_NEAR(s.box.size[2], 2 * a_au, 1e-4);
  EXPECT_EQ(s.n_slices(), 4);
  EXPECT_NEAR(s.box.th, a_au / 2, 1e-4);
  EXPECT_NEAR(closest_to_a_face(), a_au / 4, 1e-3);
  EXPECT_NE(console.find("the box is 2 lattice repeat(s) deep along the beam"), std::string::npos) << console;
}

// A cubic primitive cell: one atom, the repeat a whatever period is typed; a cluster without a
// cell keeps the z search and says what depth it chose.
TEST_F(AutoSliceRepeat, PrimitiveCubicGivesAAndNoCellKeepsTheSearch) {
  const double a = 3.1;
  SliceList& s = form->edit_supercell();
  s.atoms.push_back(atom_at("Cu", 0, 0, 0));
  for (int k = 0; k < 3; k++) s.box.size[k] = s.box.cell.m[k][k] = a;
  s.box.th = a;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    for (const char* typed : {"3.1", "1.0", "4.5"}) {
      SCOPED_TRACE(typed);
      w.stset->SetText(typed);
      // A period near 1 A cuts the one-atom repeat into two slices: the second holds no atom.
      if (std::string(typed) == "1.0") mt::respond_message(ui::mrOk, "One of the slice contains 0 atoms");
      w.Button5Click(nullptr);
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_NEAR(s.box.size[2], a, 1e-9);
      EXPECT_EQ(sliced_atoms(), 1);
      EXPECT_GE(closest_to_a_face(), 0.1);
    }
  });
  // No cell: today's search, with its depth printed.
  SliceList& c = form->edit_supercell();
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
