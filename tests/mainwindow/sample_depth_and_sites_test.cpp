// SPDX-License-Identifier: GPL-3.0-or-later
// Samples through the File menu and the slice generator: the depth along the beam of files that
// carry their cell, and partly occupied sites drawn by "Use Internal".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/paths.h"
#include "foundation/random.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/diff.h"
#include "sample/windows/uc_gen.h"
#include "tests/mainwindow/slice_generator_fixture.h"

namespace mt = marvitel::testing;
using namespace slice_generator_test;

namespace {

class SampleDepth : public SliceGeneratorTest {
 protected:
  bool open_sample(const std::string& path) {
    if (!std::filesystem::exists(path)) return false;
    mt::respond_open_file(path);
    form->Open1Click(nullptr);
    return true;
  }
  int sliced_atoms() const {
    int n = 0;
    for (const Slice& slice : form->supercell().slices) n += slice.n_atoms();
    return n;
  }
};

// Files in the numbered layout give the periodic cell on their second line: the slices of the
// automatic slicing fill exactly that depth (5.43 A for one Si cell, 12.323 A for the WS2 moire
// cell; the values of the files' cell lines), and every atom lies in a slice.
TEST_F(SampleDepth, AutomaticSlicingOfAFileKeepsItsCellAlongTheBeam) {
  const std::string si = testpaths::shared("realdata/xyz/SI100.XYZ");
  if (!open_sample(si)) GTEST_SKIP() << "shared file absent";
  SliceList& s = form->edit_supercell();
  ASSERT_EQ(s.n_atoms(), 8);
  ASSERT_EQ(s.n_slices(), 0);
  run([&](Tslic_gen& w) {
    // Opening with no slices slices automatically; then the typed periods.
    for (const char* typed : {"", "2.0", "1.3", "3.1"}) {
      SCOPED_TRACE(typed);
      if (*typed != '\0') {
        w.stset->SetText(typed);
        w.Button5Click(nullptr);
      }
      EXPECT_NEAR(s.box.size[2], 5.43, 1e-9);
      EXPECT_NEAR(s.n_slices() * s.box.th, 5.43, 1e-9);
      EXPECT_EQ(sliced_atoms(), 8);
    }
  });
  // The two WS2 sheets leave vacuum between them: some slices are empty, which the window says.
  if (!open_sample(testpaths::shared("realdata/xyz/WS2_moire_7_3_degree.xyz"))) GTEST_SKIP() << "shared file absent";
  ASSERT_EQ(s.n_atoms(), 731);
  mt::respond_message(ui::mrOk, "One of the slice contains 0 atoms");
  run([&](Tslic_gen&) {
    EXPECT_NEAR(s.box.size[2], 12.323, 1e-9);
    EXPECT_NEAR(s.n_slices() * s.box.th, 12.323, 1e-9);
    EXPECT_EQ(sliced_atoms(), 731);
  });
}

// SI100.XYZ holds four atomic layers along the beam, evenly spaced in its 5.43 A cell (numpy on
// the file's z column: unique heights 0, 1.3575, 2.715, 4.0725, two atoms each, spacing 1.3575).
// "Automatic slice" cuts a whole number of layers per slice with the faces midway between layers:
// 4 slices of 1.3575 A for the periods near it (the 2.0 of the opening included), 2 of 2.715 for 3.1.
TEST_F(SampleDepth, AutomaticSliceOfEvenLayersPutsWholeLayersInEachSlice) {
  const std::string si = testpaths::shared("realdata/xyz/SI100.XYZ");
  if (!open_sample(si)) GTEST_SKIP() << "shared file absent";
  SliceList& s = form->edit_supercell();
  const double layers[4] = {0, 1.3575, 2.715, 4.0725}, spacing = 1.3575;
  struct typed_case {
    const char* period;
    int slices;
  };
  run([&](Tslic_gen& w) {
    for (const typed_case& c : {typed_case{"", 4}, {"2.0", 4}, {"1.3", 4}, {"3.1", 2}}) {
      SCOPED_TRACE(c.period);
      if (*c.period != '\0') {
        w.stset->SetText(c.period);
        w.Button5->Click();
      }
      ASSERT_EQ(s.n_slices(), c.slices);
      EXPECT_NEAR(s.box.th, 5.43 / c.slices, 1e-9);
      EXPECT_EQ(w.nsset->Value(), c.slices);
      // Each slice holds 4 / slices whole layers, two atoms each, every atom at least half a
      // spacing from the slice's faces (heights in the slice: fractions of the thickness).
      for (int k = 0; k < s.n_slices(); k++) {
        const Slice& slice = s.slices[k];
        EXPECT_EQ(slice.n_atoms(), 2 * 4 / c.slices) << k;
        for (const atom_& at : slice.atoms) {
          const double z = at.z * s.box.th;
          EXPECT_GE(std::min(z, s.box.th - z), spacing / 2 - 1e-6) << k;
          const double absolute = s.box.lim[2] + k * s.box.th + z;
          double nearest = 1e9;
          for (double l : layers)
            for (double image : {l - 5.43, l, l + 5.43}) nearest = std::min(nearest, std::fabs(absolute - image));
          EXPECT_LT(nearest, 1e-6) << k;
        }
      }
    }
  });
}

// A Si 2 x 2 x 3 supercell of the silicon CIF with one atom turned to Ge: the depth stays the
// box's 3 a = 16.2921 A (a = 5.4307 A from the CIF) and all 96 atoms are sliced.
TEST_F(SampleDepth, OneSubstitutedAtomKeepsTheSupercellsDepth) {
  const std::string cif = testpaths::shared("realdata/cif/pt_Si.cif");
  if (!std::filesystem::exists(cif)) GTEST_SKIP() << "shared CIF absent";
  mt::respond_open_file(cif);
  mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
  form->OpenCells1Click(nullptr);
  SliceList& s = form->edit_supercell();
  ASSERT_EQ(s.n_atoms(), 8);
  const SliceList one = s;
  s.replicate(one, 2, 2, 3);
  ASSERT_EQ(s.n_atoms(), 96);
  s.atoms[5].set_symbol("Ge");
  s.box.nslices = 0;
  s.slices.clear();
  run([&](Tslic_gen& w) {
    for (const char* typed : {"", "2.0"}) {
      SCOPED_TRACE(typed);
      if (*typed != '\0') {
        w.stset->SetText(typed);
        w.Button5Click(nullptr);
      }
      EXPECT_NEAR(s.box.size[2], 3 * 5.4307, 1e-4);
      EXPECT_NEAR(s.n_slices() * s.box.th, s.box.size[2], 1e-9);
      EXPECT_EQ(sliced_atoms(), 96);
    }
  });
}

// "Use Internal" draws one configuration. Ga at occupancy 0.5 alone and Ga 0.3 with In 0.5 on
// one site leave the site empty with probability 0.5 and 0.2; over 4000 sites of each the empty
// counts are binomial (mean 2000 and 800, standard deviations 31.6 and 25.3): six deviations.
TEST_F(SampleDepth, UseInternalLeavesPartlyOccupiedSitesEmptyWithTheRemainingProbability) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 8000; i++) {
    atom_ a = make_atom("Ga", i % 100, i / 100, 1, 0.5, i < 4000 ? 0.5 : 0.3);
    if (i >= 4000) a.alternatives.push_back(make_atom("In", 0, 0, 0, 0.5, 0.5));
    s.atoms.push_back(a);
  }
  for (int k = 0; k < 3; k++) s.box.size[k] = 100;
  s.box.th = 100;
  s.reslice(1);
  random_seed(7);
  run([&](Tslic_gen& w) { w.SostEClick(nullptr); });
  int lone = 0, shared = 0, indium = 0;
  for (const atom_& a : s.atoms) {
    if (a.y < 40) lone++;
    else shared++;
    if (a.y >= 40 && std::string(a.symbol) == "In") indium++;
  }
  EXPECT_NEAR(4000 - lone, 2000, 6 * 31.6);
  EXPECT_NEAR(4000 - shared, 800, 6 * 25.3);
  EXPECT_NEAR(indium, 2000, 6 * 31.6);  // In with probability 0.5
}

}  // namespace

namespace {

// Sample > MS create sam on a GaAs slice with an atom of no element: refused by name, and no
// crystal-data file is written (an atomic number 0 would end the potential builder's reading
// before the elements after it).
TEST_F(SampleDepth, SliceFilesRefuseAnUnknownElementByName) {
  SliceList& s = form->edit_supercell();
  for (const char* symbol : {"Ga", "xx", "As"}) s.atoms.push_back(atom_at(symbol, 1, 1, 1));
  for (int k = 0; k < 3; k++) s.box.size[k] = 5.65;
  s.box.th = 5.65;
  s.reslice(1);
  std::filesystem::remove("cella1.dat");
  mt::respond_message(ui::mrOk, "unknown element \"xx\" in slice 1: no slice file was written");
  form->MSdirect2Click(nullptr);
  EXPECT_EQ(mt::unused_answers(), "");
  EXPECT_FALSE(std::filesystem::exists("cella1.dat"));
  std::string name = "abc.cel";
  mt::respond_message(ui::mrOk, "unknown element \"xx\" in slice 1: no slice file was written");
  EXPECT_EQ(s.write_cel_files(name), -2);
  EXPECT_FALSE(std::filesystem::exists("abc001.cel"));
  // Through File > Save Cells: no cell file, and the batch files of an earlier save stay.
  for (const char* command : {"command1", "command2", "command3"}) std::ofstream(command) << "earlier\n";
  mt::respond_save_file("abc.cel");
  mt::respond_message(ui::mrOk, "unknown element \"xx\" in slice 1: no slice file was written");
  form->Savecells1Click(nullptr);
  EXPECT_FALSE(std::filesystem::exists("abc001.cel"));
  for (const char* command : {"command1", "command2", "command3"}) {
    std::ifstream in(command);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "earlier") << command;
  }
}

}  // namespace

namespace {

// "substitute" at a fixed rate on the 27 Si of the grid: a rate f turns floor(27 f) atoms, the
// first included (27 at 1, 13 at 0.5, 9 at 1/3, every third).
TEST_F(SampleDepth, FixedRateSubstitutionCountsTheFirstAtom) {
  grid_sample();
  const SliceList start = form->supercell();
  run([&](Tslic_gen& w) {
    w.bx0->SetText("0");
    w.by0->SetText("0");
    w.bz0->SetText("0");
    w.bxf->SetText("6");
    w.byf->SetText("6");
    w.bzf->SetText("6");
    w.confirm_box();
    w.submethod->SetItemIndex(0);  // "fix rate"
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    // A third typed with seven digits is a third too: 9, not 8.
    for (const auto& [rate, turned] :
         {std::pair<const char*, int>{"1", 27}, {"0.5", 13}, {"0.3333333333", 9}, {"0.3333333", 9}}) {
      SCOPED_TRACE(rate);
      form->edit_supercell() = start;
      w.occset->SetText(rate);
      w.Button39->Click();
      int ge = 0;
      for (const atom_& at : form->supercell().atoms) ge += std::string(at.symbol) == "Ge";
      EXPECT_EQ(ge, turned);
      EXPECT_STREQ(form->supercell().atoms[0].symbol, std::string(rate) == "1" ? "Ge" : "Si");
    }
  });
}

// 0.3333333 of 66 atoms substitutes 22 of them, floor(66 / 3) (a running sum of the rate once
// lost one: 21).
TEST_F(SampleDepth, FixedRateOfASeventhDigitThirdTakesAThirdOf66Atoms) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 11; j++) s.atoms.push_back(atom_at("Si", 1 + 2 * i, 1 + 2 * j, 1));
  s.box.size[0] = 12;
  s.box.size[1] = 22;
  s.box.size[2] = 2;
  for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = 2;
  s.box.th = 2;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    w.bx0->SetText("0");
    w.by0->SetText("0");
    w.bz0->SetText("0");
    w.bxf->SetText("12");
    w.byf->SetText("22");
    w.bzf->SetText("2");
    w.confirm_box();
    w.submethod->SetItemIndex(0);  // "fix rate"
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    w.occset->SetText("0.3333333");
    w.Button39->Click();
    int ge = 0;
    for (const atom_& at : form->supercell().atoms) ge += std::string(at.symbol) == "Ge";
    EXPECT_EQ(ge, 22);
    EXPECT_EQ(form->supercell().n_atoms(), 66);
  });
}

}  // namespace

namespace {

// "Automatic slice" takes the period typed: layers 1.5 A apart with no cell are cut at 1.5 A
// when 1.5 is typed and at 3.0 A when 3.0 is typed. A period
// that is no number, 0, or so small that the depth would need more than 100000 slices is refused;
// so is a slice count beyond that, typed into the count.
TEST_F(SampleDepth, AutomaticSliceTakesTheTypedPeriodAndRefusesUnusableOnes) {
  SliceList& s = form->edit_supercell();
  // Two atoms on the even layers, one on the odd: 3.0 A is a period as well as 1.5 A.
  for (int layer = 0; layer < 12; layer++) {
    s.atoms.push_back(atom_at("Si", 0, 0, 1.5 * layer));
    if (layer % 2 == 0) s.atoms.push_back(atom_at("Si", 1, 1, 1.5 * layer));
  }
  s.box_from_atoms();
  s.box.cell = mat3D();
  run([&](Tslic_gen& w) {
    for (double typed : {1.5, 3.0}) {
      w.stset->SetText(std::to_string(typed));
      w.Button5Click(nullptr);
      EXPECT_NEAR(s.box.th, typed, 0.01 * typed) << typed;
    }
    const SliceList before = s;
    for (const char* bad : {"abc", "", "0", "-2", "nan", "1e-9"}) {
      SCOPED_TRACE(bad);
      w.stset->SetText(bad);
      const std::string typed = bad;
      mt::respond_message(ui::mrOk, typed == "0" || typed == "1e-9" ? std::string("The period must be a number above 0 angstrom")
                                    : typed.empty() ? std::string("Slice_th: the field is empty")
                                                    : "Slice_th: \"" + typed + "\"");
      w.Button5Click(nullptr);
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(s.n_slices(), before.n_slices());
      EXPECT_DOUBLE_EQ(s.box.th, before.box.th);
    }
    for (int count : {1000000000, 1000000}) {
      w.nsset->SetValue(count);
      mt::respond_message(ui::mrOk, "The number of slices must lie between 1 and 100000");
      w.slicebuttonClick(nullptr);
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(s.n_slices(), before.n_slices());
    }
    // A count below 1 typed into the spin edit is refused there, and the slices stay.
    for (int count : {-5, 0}) {
      mt::respond_message(ui::mrOk, "The number of slices must lie between 1 and 100000");
      w.nsset->SetValue(count);
      w.nssetClick(nullptr);
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(s.n_slices(), before.n_slices());
    }
  });
}

// "fit to lattice xy" with its defaults (2, 2) on gold 3 x 3 x 2 (a = 4.07825 A): the projected
// period is a / 2 and the atoms span 5 of them, so the box is 6 a / 2 = 12.23475 A, the crystal's
// repeat. With 4, 4 the window 3.33-5 A holds no period of the projection (a is one, but its
// structure factor vanishes): a failure, and the sizes stay.
TEST_F(SampleDepth, FitToLatticeGivesTheCrystalsRepeat) {
  const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++)
        for (const auto& b : basis) s.atoms.push_back(atom_at("Au", (i + b[0]) * a, (j + b[1]) * a, (k + b[2]) * a));
  s.box.size[0] = s.box.size[1] = 3 * a;
  s.box.size[2] = 2 * a;
  for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = a;
  s.box.th = a / 2;
  s.reslice(4);
  run([&](Tslic_gen& w) {
    mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form&) {});
    w.Button29->Click();
    EXPECT_NEAR(text_number(w.d1set->Text()), 3 * a, 1e-4);
    EXPECT_NEAR(text_number(w.d2set->Text()), 3 * a, 1e-4);
    mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      q.answer1->SetText("4");
      q.answer2->SetText("4");
    });
    mt::respond_message(ui::mrOk, "Failure");
    mt::respond_message(ui::mrOk, "Failure");
    w.Button29->Click();
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_NEAR(text_number(w.d1set->Text()), 3 * a, 1e-4);
  });
}

}  // namespace

namespace {

class CellFiles : public SampleDepth {
 protected:
  // File > OpenCells; the generator that opens presses "create" when asked and closes with OK.
  bool open_cell(const std::string& path, bool create) {
    if (!std::filesystem::exists(path)) return false;
    mt::respond_open_file(path);
    mt::respond_modal<TUC_GEN>("UC_GEN", [create](TUC_GEN& g) {
      if (create) g.Button1->Click();
    }, ui::mrOk);
    form->OpenCells1Click(nullptr);
    return true;
  }
};

// Save Cells as "|" text and OpenCells of it give the same crystal: silicon's 8 atoms with
// a = 5.4307 A (gemmi reads 8 atoms from the CIF), not the asymmetric unit under the identity.
TEST_F(CellFiles, TextCellReadsBackAsTheSameCrystal) {
  if (!open_cell(testpaths::shared("realdata/cif/pt_Si.cif"), false)) GTEST_SKIP() << "shared CIF absent";
  ASSERT_EQ(form->supercell().n_atoms(), 8);
  std::vector<vect3D> before;
  for (const atom_& at : form->supercell().atoms) before.push_back(at.get_pos());
  mt::respond_save_file("si.txt");
  form->Savecells1Click(nullptr);
  ASSERT_TRUE(open_cell("si.txt", false));
  EXPECT_EQ(form->supercell().n_atoms(), 8);
  EXPECT_NEAR(form->crystal_cell.a, 5.4307, 1e-5);
  // Each position of the original comes back.
  for (const vect3D& p : before) {
    bool found = false;
    for (const atom_& at : form->supercell().atoms)
      found = found || (std::fabs(at.x - p.x) < 1e-4 && std::fabs(at.y - p.y) < 1e-4 && std::fabs(at.z - p.z) < 1e-4);
    EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
  }
}

// Anatase ("I 41/a m d :2", origin choice 2) created in the generator from its asymmetric unit:
// 12 atoms, 4 Ti and 8 O, as gemmi expands the CIF.
TEST_F(CellFiles, AnataseExpandsWithItsOriginChoice) {
  if (!open_cell(testpaths::shared("realdata/cif/anatase.cif"), true)) GTEST_SKIP() << "shared CIF absent";
  EXPECT_EQ(form->crystal_cell.space_group, 141);
  EXPECT_EQ(form->crystal_cell.setting, 2);
  int ti = 0, o = 0;
  for (const atom_& at : form->supercell().atoms) {
    ti += std::string(at.symbol) == "Ti";
    o += std::string(at.symbol).rfind("O", 0) == 0;
  }
  EXPECT_EQ(ti, 4);
  EXPECT_EQ(o, 8);
  EXPECT_EQ(form->supercell().n_atoms(), 12);
}

}  // namespace

namespace {

// Diffraction of zinc (a = 2.6648, c = 4.9467 A): the zone [0 0 1] lists every h k 0 with
// d > 10 lambda, counted here from 1/d^2 = 4 (h^2 + hk + k^2) / (3 a^2) (none of them is extinct:
// |1 + exp(2 pi i (h + 2k) / 3)| is 1 or 2). The zone [1000 1 0] holds only 0 0 l, of which the
// even l with c / l > 10 lambda are not extinct. A thickness that is no number is refused.
TEST_F(CellFiles, DiffractionZonesListEveryReflection) {
  if (!open_cell(testpaths::shared("realdata/cif/pt_Zn.cif"), false)) GTEST_SKIP() << "shared CIF absent";
  form->DiffractionClick(nullptr);
  ASSERT_NE(Diff, nullptr);
  TDiff& w = *Diff;
  const double a = 2.6648, c = 4.9467, d_min = 10 * w.lambda();
  auto listed = [&](const char* u, const char* v, const char* x) {
    w.ZAH->SetText(u);
    w.ZAK->SetText(v);
    w.ZAL->SetText(x);
    w.show1->Click();
    return form->crystal_cell.refls;
  };
  int expected = 0;
  for (int h = -40; h <= 40; h++)
    for (int k = -40; k <= 40; k++)
      if ((h || k) && 1 / std::sqrt(4.0 * (h * h + h * k + k * k) / (3 * a * a)) > d_min) expected++;
  const auto zone001 = listed("0", "0", "1");
  EXPECT_GT(expected, 200);
  EXPECT_EQ(static_cast<int>(zone001.size()), expected);
  for (const refl& r : zone001) EXPECT_EQ(r.l, 0);
  int even = 0;
  for (int l = 2; c / l > d_min; l += 2) even += 2;
  const auto far = listed("1000", "1", "0");
  EXPECT_EQ(static_cast<int>(far.size()), even);
  for (const refl& r : far) EXPECT_TRUE(r.h == 0 && r.k == 0 && r.l % 2 == 0) << r.h << " " << r.k << " " << r.l;
  for (const char* bad : {"nan", "abc", "-5"}) {
    SCOPED_TRACE(bad);
    w.SaTh->SetText(bad);
    mt::respond_message(ui::mrOk, std::string("Thickness: \"") + bad + "\"");
    w.show1->Click();
    EXPECT_EQ(mt::unused_answers(), "");
  }
  w.Close();
}

}  // namespace

namespace {

// A ".uce" cell that announces more atoms than it holds, has no CELL line, or is empty is refused
// with a message and the cell stays (the generator is not shown as if it were read); Save Cells to
// a folder that does not exist says so.
TEST_F(CellFiles, BrokenUnitCellFilesAreRefused) {
  if (!open_cell(testpaths::shared("realdata/cif/pt_Zn.cif"), false)) GTEST_SKIP() << "shared CIF absent";
  mt::respond_save_file("zn.uce");
  form->Savecells1Click(nullptr);
  std::ifstream in("zn.uce");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t natom = text.find("NATOM");
  ASSERT_NE(natom, std::string::npos);
  std::string more = text;
  more.replace(natom, text.find('\n', natom) - natom, "NATOM   3");
  std::string no_cell = text;
  no_cell.erase(no_cell.find("CELL"), 4);
  const double a = form->crystal_cell.a;
  for (const std::string& broken : {more, no_cell, std::string()}) {
    std::ofstream("bad.uce") << broken;
    mt::respond_open_file("bad.uce");
    mt::respond_message(ui::mrOk, "cannot read bad.uce");
    form->OpenCells1Click(nullptr);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_FLOAT_EQ(form->crystal_cell.a, a);
  }
  mt::respond_save_file("no/such/folder/zn.uce");
  mt::respond_message(ui::mrOk, "cannot write no/such/folder/zn.uce");
  form->Savecells1Click(nullptr);
  EXPECT_EQ(mt::unused_answers(), "");
}

}  // namespace

namespace {

// Bi2Te3 given on rhombohedral axes ("R -3 m :R", alpha 24.17 degrees) without operators: the
// templates hold group 166 on hexagonal axes only. The cell comes out as gemmi expands it, 5 atoms:
// Te at 0 0 0 and +-0.792 (x x x), Bi at +-0.4 (x x x); "create" in the generator keeps them.
TEST_F(CellFiles, RhombohedralAxesExpandAsTheirGroup) {
  std::ofstream("bi2te3.cif") << "data_bi2te3\n_symmetry_space_group_name_H-M 'R -3 m :R'\n"
                                 "_symmetry_Int_Tables_number 166\n_cell_length_a 10.473\n_cell_length_b 10.473\n"
                                 "_cell_length_c 10.473\n_cell_angle_alpha 24.17\n_cell_angle_beta 24.17\n"
                                 "_cell_angle_gamma 24.17\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                                 "_atom_site_fract_y\n_atom_site_fract_z\nTe1 0 0 0\nTe2 0.792 0.792 0.792\n"
                                 "Bi1 0.4 0.4 0.4\n";
  for (bool create : {false, true}) {
    SCOPED_TRACE(create);
    ASSERT_TRUE(open_cell("bi2te3.cif", create));
    ASSERT_EQ(form->supercell().n_atoms(), 5);
    int te = 0, bi = 0;
    for (const atom_& at : form->crystal_cell.asym_atoms) {
      const double u = at.x - std::floor(at.x + 1e-9);
      EXPECT_NEAR(at.x, at.y, 1e-6);
      EXPECT_NEAR(at.x, at.z, 1e-6);
      const bool is_te = std::string(at.symbol).rfind("Te", 0) == 0;
      te += is_te;
      bi += !is_te;
      if (is_te)
        EXPECT_TRUE(std::fabs(u) < 1e-6 || std::fabs(u - 1) < 1e-6 || std::fabs(u - 0.792) < 1e-6 || std::fabs(u - 0.208) < 1e-6) << u;
      else
        EXPECT_TRUE(std::fabs(u - 0.4) < 1e-6 || std::fabs(u - 0.6) < 1e-6) << u;
    }
    EXPECT_EQ(te, 3);
    EXPECT_EQ(bi, 2);
  }
}

}  // namespace
