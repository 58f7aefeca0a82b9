// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's commands that take a region or a box: substitution of one-letter
// elements, move and substitute in every selection mode, box edits that are no number, "Limits to
// 0" with Ok, vacuum with Cancel, and the mosaic's tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "tests/mainwindow/slice_generator_fixture.h"

namespace mt = marvitel::testing;
using namespace slice_generator_test;

namespace {

class SliceRegions : public SliceGeneratorTest {
 protected:
  int count_of(const char* symbol) const {
    int n = 0;
    for (const atom_& a : form->supercell().atoms) n += std::string(a.symbol).substr(0, std::string(symbol).size()) == symbol;
    return n;
  }
  // Atoms whose x differs from the one they had.
  static int moved(const std::vector<atom_>& before, const std::vector<atom_>& after) {
    int n = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) n += before[i].x != after[i].x;
    return n;
  }
  // 10 x 10 columns on a 1.5 A grid from 0 (x, y = 0 .. 13.5) in a 15 x 15 x 2 A box, one atom each.
  void columns(const char* symbol) {
    SliceList& s = form->edit_supercell();
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j) s.atoms.push_back(atom_at(symbol, 1.5 * i, 1.5 * j, 1));
    s.box.size[0] = s.box.size[1] = 15;
    s.box.size[2] = 2;
    s.box.th = 2;
    s.reslice(1);
  }
};

}  // namespace

// O -> N at rate 1 in a box holding all 100 O: "fix rate" and "const rand" take every one.
TEST_F(SliceRegions, OneLetterElementsAreSubstituted) {
  columns("O");
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // the box is the geometry
    w.sub_in->SetText("O");
    w.sub_sub->SetText("N");
    w.occset->SetText("1");
    for (int method : {0, 2}) {
      SCOPED_TRACE(method);
      w.submethod->SetItemIndex(method);
      w.Button39Click(nullptr);
      EXPECT_EQ(count_of("N"), 100);
      w.Button28->Click();  // UNDO
      EXPECT_EQ(count_of("O"), 100);
    }
  });
}

// The 3 x 3 x 3 grid at 1, 3, 5 A with the box 0 .. 6: a move of 0.5 A along x takes the atoms of
// the region only. The hexagonal prism of circumradius 3 about (3, 3) holds the centre column and
// its four neighbours (at 2 A: inside at 0 and 90 degrees, where the hexagon reaches 3 and
// 3 cos 30 = 2.598 A) but not the corners (2.828 A at 45 degrees, beyond 3 sin 60 / sin 75 =
// 2.690 A): 15 atoms. The {111} facets of inradius 3 keep |dx| + |dy| + |dz| <= 3 sqrt 3: all but
// the 8 corners, 19 atoms.
TEST_F(SliceRegions, MoveAndSubstituteTakeOnlyTheRegion) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button19->Click();
    w.di1->SetText("1");
    w.di2->SetText("0");
    w.di3->SetText("0");
    w.amount->SetText("0.5");
    const std::vector<atom_> start = form->supercell().atoms;
    w.selm_set->SetItemIndex(3);
    w.selm_set->Click();
    w.Button27Click(nullptr);
    EXPECT_EQ(moved(start, form->supercell().atoms), 15);
    w.Button28->Click();

    // Facets: none set yet is refused; after "set" ({111}) the polyhedron.
    w.selm_set->SetItemIndex(5);
    w.selm_set->Click();
    mt::respond_message(ui::mrOk, "No facet is set");
    w.Button27Click(nullptr);
    EXPECT_EQ(moved(start, form->supercell().atoms), 0);
    w.fsel->SetItemIndex(0);
    w.Button64->Click();
    w.Button27Click(nullptr);
    EXPECT_EQ(moved(start, form->supercell().atoms), 19);
    w.Button28->Click();

    // From the image without one in arg1: refused, for substitute as for move.
    w.selm_set->SetItemIndex(4);
    w.selm_set->Click();
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    w.occset->SetText("1");
    mt::respond_message(ui::mrOk, "No image in arg1");
    w.Button39Click(nullptr);
    EXPECT_EQ(count_of("Ge"), 0);
  });
}

// A box edit that is no number is refused when a command takes the box, and nothing changes.
TEST_F(SliceRegions, ABoxEditThatIsNoNumberIsRefused) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button19->Click();
    w.bx0->SetText("abc");
    mt::respond_message(ui::mrOk, "box x from: \"abc\"");
    w.Button14->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 27);
  });
}

// Atoms from 2.5 A in a box from 1.5 A: "Limits to 0" moves them to 1 and the box to 0, and Ok
// keeps the box at 0.
TEST_F(SliceRegions, LimitsToZeroThenOkKeepTheBoxWithTheAtoms) {
  grid_sample();
  SliceList& s = form->edit_supercell();
  for (atom_& a : s.atoms) a.x += 1.5;
  s.box.lim[0] = 1.5;
  run(
      [&](Tslic_gen& w) {
        w.Button11->Click();
        w.botton_OK->SetEnabled(true);  // as after "Automatic slice": Ok applies the window's geometry
      },
      ui::mrOk);
  EXPECT_EQ(s.box.lim[0], 0);
  EXPECT_EQ(s.min_coord(0), 1);
  int sliced = 0;
  for (int k = 0; k < s.n_slices(); ++k) sliced += s.slice(k).n_atoms();
  EXPECT_EQ(sliced, 27);
}

// Vacuum of 3 A along x and 1 A along y, then Cancel: the shifted atoms stay, in a supercell box
// that holds them (4 + 6 by 4 + 2 A from 0), all in the slices.
TEST_F(SliceRegions, VacuumThenCancelLeavesTheAtomsInTheirBox) {
  grid_sample();
  run([&](Tslic_gen& w) {
    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      q.answer1->SetText("3");
      q.answer2->SetText("1");
    });
    w.Button63->Click();
  });
  SliceList& s = form->edit_supercell();
  EXPECT_EQ(s.min_coord(0), 3);
  EXPECT_NEAR(s.box.size[0], 10, 1e-12);
  EXPECT_NEAR(s.box.size[1], 6, 1e-12);
  int sliced = 0;
  for (int k = 0; k < s.n_slices(); ++k) sliced += s.slice(k).n_atoms();
  EXPECT_EQ(sliced, 27);
}

// Four tiles of 7.5 A over the 15 A of 10 x 10 columns 1.5 A apart: each takes 5 x 5 columns
// (its lower edges, not its upper ones), all 100 are in a tile, and each tile's box is the tile.
TEST_F(SliceRegions, MosaicTilesCoverEveryColumnOnce) {
  columns("Si");
  run([&](Tslic_gen& w) {
    w.bx0->SetText("0");
    w.bxf->SetText("15");
    w.by0->SetText("0");
    w.byf->SetText("15");
    w.set_mosx->SetValue(2);
    w.set_mosy->SetValue(2);
    w.dim_mx->SetText("7.5");
    w.dim_my->SetText("7.5");
    w.Button44->Click();
  });
  int total = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      const std::string name = "x" + std::to_string(i) + "_y" + std::to_string(j) + "_sample.krk";
      SliceList tile;
      ASSERT_EQ(tile.read_krk(name), 0) << name;
      EXPECT_EQ(tile.n_atoms(), 25) << name;
      total += tile.n_atoms();
      EXPECT_NEAR(tile.box.lim[0], 7.5 * i, 1e-6) << name;
      EXPECT_NEAR(tile.box.size[0], 7.5, 1e-6) << name;
      EXPECT_NEAR(tile.box.lim[1], 7.5 * j, 1e-6) << name;
      EXPECT_NEAR(tile.box.size[1], 7.5, 1e-6) << name;
    }
  EXPECT_EQ(total, 100);
}

// Atoms sit in angstrom whatever the unit of arg1: an image of 10 x 10 pixels over 1.5 x 1.5 nm has
// pixels of 1.5 A, one per column of the 1.5 A grid (shifted to the pixels' middles). The region rows 2..4, columns 3..6 gives the
// box x 3 .. 7.5 A, y 4.5 .. 10.5 A and back; a mask over those 12 pixels holds 12 columns, so
// "delete" leaves 88 atoms and "delete outside" 12 (not all 100 deleted, as a pitch read in nm
// put every atom off the image).
TEST_F(SliceRegions, ImageInNanometresMeetsAtomsInAngstrom) {
  columns("Si");
  // Each column in the middle of its pixel, away from the pixels' edges.
  for (atom_& a : form->edit_supercell().atoms) a.x += 0.75, a.y += 0.75;
  immagini mask(10, 10, 1);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) mask.re[r][c] = r >= 2 && r <= 4 && c >= 3 && c <= 6 ? 1.0f : 0.0f;
  mask.set_size(1.5, 1.5);
  std::snprintf(mask.unit_x, sizeof mask.unit_x, "nm");
  std::snprintf(mask.unit_y, sizeof mask.unit_y, "nm");
  mask.set_roi(image_rect{3, 2, 7, 5});
  form->archive.add_image(mask);
  run([&](Tslic_gen& w) {
    w.Button41Click(nullptr);  // take from ima
    EXPECT_NEAR(std::stod(w.bx0->Text()), 3.0, 1e-9);
    EXPECT_NEAR(std::stod(w.bxf->Text()), 7.5, 1e-9);
    EXPECT_NEAR(std::stod(w.by0->Text()), 4.5, 1e-9);
    EXPECT_NEAR(std::stod(w.byf->Text()), 10.5, 1e-9);
    form->archive.get_arg(1).set_roi(image_rect{0, 0, 1, 1});
    w.Button42Click(nullptr);  // take to ima
    const image_rect r = form->archive.get_arg(1).roi();
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, 5);

    w.selm_set->SetItemIndex(4);
    w.selm_set->Click();
    w.Button14Click(nullptr);  // delete
    EXPECT_EQ(form->supercell().n_atoms(), 88);
    w.Button28->Click();  // UNDO
    ASSERT_EQ(form->supercell().n_atoms(), 100);
    w.Button15Click(nullptr);  // delete outside
    EXPECT_EQ(form->supercell().n_atoms(), 12);
  });
}
