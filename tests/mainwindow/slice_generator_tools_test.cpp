// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's distort tab, move group, replication, symmetrization, mosaic, facets,
// vacuum and vector copy and paste, run through their handlers inside the window opened from the
// Sample menu; and the tilt and zone-axis dialog on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "tests/mainwindow/slice_generator_fixture.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/tiltform.h"
#include "strain/evl_object.h"

namespace mt = marvitel::testing;
using namespace slice_generator_test;

namespace {


class SliceTools : public SliceGeneratorTest {
 protected:
  static void answer_quest(std::vector<std::string> answers, int result = ui::mrOk) {
    mt::respond_modal<Tquest_form>(
        "",
        [answers](Tquest_form& q) {
          ui::MaskEdit* a[3] = {q.answer1, q.answer2, q.answer3};
          for (size_t i = 0; i < answers.size(); i++) a[i]->SetText(answers[i]);
        },
        result);
  }
  std::vector<atom_> atoms() const { return form->supercell().atoms; }
};

TEST_F(SliceTools, RescaleAndShear) {
  grid_sample();
  const std::vector<atom_> start = atoms();
  run([&](Tslic_gen& w) {
    w.slicebutton->Click();
    ASSERT_TRUE(w.botton_OK->Enabled());
    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      EXPECT_EQ(q.question3->Caption(), "z enlargement");
      EXPECT_TRUE(q.answer3->Visible());
    });
    w.Button51->Click();  // 1, 1, 1
    for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(atoms()[i].x, start[i].x);
    EXPECT_FALSE(w.botton_OK->Enabled());
    answer_quest({"2", "1", "0.5"});
    w.Button51->Click();
    EXPECT_EQ(atoms()[26].x, 10);
    EXPECT_EQ(atoms()[26].z, 2.5);

    // "uy = k x" with its defaults adds 0.01 x to y.
    const std::vector<atom_> before = atoms();
    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      EXPECT_EQ(q.answer1->Text(), "0.01");
      EXPECT_EQ(q.answer2->Text(), "0.");
    });
    w.Button52->Click();
    for (size_t i = 0; i < before.size(); i++) {
      EXPECT_NEAR(atoms()[i].y, before[i].y + 0.01 * before[i].x, 1e-12);
      EXPECT_EQ(atoms()[i].x, before[i].x);
    }
    // Cancelled, refused ("abc") or with no displacement grid loaded, nothing changes and the undo
    // copy stays that of the shear: UNDO gives the atoms before it.
    const std::vector<atom_> sheared = atoms();
    answer_quest({}, ui::mrCancel);
    w.Button52->Click();
    answer_quest({"abc", "0"});
    mt::respond_message(ui::mrOk, "");
    w.Button52->Click();
    mt::respond_message(ui::mrOk, "No displacement grid is loaded");
    w.Button58->Click();  // "Apply elastic field"
    EXPECT_EQ(atoms()[20].y, sheared[20].y);
    w.Button28->Click();  // UNDO
    ASSERT_EQ(atoms().size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(atoms()[i].y, before[i].y);
  });
}

TEST_F(SliceTools, ElasticFieldComesFromTheDisplacementGrid) {
  grid_sample();
  const std::vector<atom_> start = atoms();
  run([&](Tslic_gen& w) {
    // Without a grid nothing is applied, and that is said.
    mt::respond_message(ui::mrOk, "No displacement grid is loaded");
    w.Button58->Click();
    for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(atoms()[i].x, start[i].x);
  });
  // A grid of 2 x 2 cells of 2 A with ux = 0.5, uy = -0.25 at the node of x, y in [2, 4).
  evl_object& g = form->fe_grid;
  g.nx = g.ny = 2;
  g.nz = 1;
  g.nodes = alloc3D_campoel(3, 3, 2);
  g.step[0] = g.step[1] = g.step[2] = 2;
  g.nodes[1][1][0].ux = 0.5;
  g.nodes[1][1][0].uy = -0.25;
  run([&](Tslic_gen& w) {
    w.factu->SetText("2");
    w.Button58->Click();
    for (size_t i = 0; i < start.size(); i++) {
      const bool in_node = start[i].x == 3 && start[i].y == 3;
      EXPECT_EQ(atoms()[i].x, start[i].x + (in_node ? 1.0 : 0.0));
      EXPECT_EQ(atoms()[i].y, start[i].y + (in_node ? -0.5 : 0.0));
      EXPECT_EQ(atoms()[i].z, start[i].z);
    }
    w.Button28->Click();
    EXPECT_EQ(atoms()[13].x, 3);
  });
}

TEST_F(SliceTools, RandomHarmonicBendAndAtomicDistortions) {
  grid_sample();
  form->edit_supercell().atoms[0].x = -2;  // outside the box along x
  const std::vector<atom_> start = atoms();
  run([&](Tslic_gen& w) {
    w.random_seed_source = [] { return 4242u; };
    w.Button59->Click();
    const std::vector<atom_> first = atoms();
    w.Button28->Click();
    w.Button59->Click();
    for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(atoms()[i].y, first[i].y);
    EXPECT_NE(atoms()[5].y, start[5].y);
    w.Button28->Click();
    w.SIZEDISP->SetText("0");
    w.Button59->Click();
    EXPECT_EQ(atoms()[0].x, 4);  // wrapped by the box size 6
    for (size_t i = 1; i < start.size(); i++) EXPECT_EQ(atoms()[i].x, start[i].x);
    w.Button28->Click();

    // n = 0 with "cos" shifts every atom by the amplitude along x.
    w.SIZEDISP->SetText("0.2");
    w.sicoset->SetItemIndex(1);
    w.Button61->Click();
    for (size_t i = 0; i < start.size(); i++) EXPECT_NEAR(atoms()[i].x, start[i].x + 0.2, 1e-7);
    w.Button28->Click();
    w.Hnum->SetValue(1);
    w.sicoset->SetItemIndex(0);
    w.Button61->Click();
    for (size_t i = 0; i < start.size(); i++)
      EXPECT_NEAR(atoms()[i].x, start[i].x + 0.2 * std::sin(2 * M_PI * start[i].z / 6), 1e-7);
    w.Button28->Click();

    w.Button65->Click();  // R = 6 x 0.2 from the middle plane x = 3, about z = 3
    for (size_t i = 0; i < start.size(); i++)
      EXPECT_NEAR(std::hypot(atoms()[i].x - 3 + 1.2, atoms()[i].z - 3), std::fabs(1.2 + start[i].x - 3), 1e-6);
    w.Button28->Click();

    w.Button62->Click();  // "Be": no such atom
    for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(atoms()[i].x, start[i].x);
  });
  // A supercell without depth: the harmonic and the bend say so, move nothing and keep the undo
  // copy of the previous edit (it has its depth).
  run([&](Tslic_gen& w) {
    w.SIZEDISP->SetText("0.1");
    w.Hnum->SetValue(1);
    w.Button61->Click();  // an edit with the depth: its undo copy has the depth
    const float undo_depth = w.undo_list.box.size[2];
    ASSERT_NE(undo_depth, 0.0f);
    form->edit_supercell().box.size[2] = 0;
    w.Hnum->SetValue(1);
    const std::vector<atom_> flat = atoms();
    mt::respond_message(ui::mrOk, "no size along z");
    w.Button61->Click();
    mt::respond_message(ui::mrOk, "no size along z");
    w.Button65->Click();
    EXPECT_EQ(atoms()[7].x, flat[7].x);
    EXPECT_EQ(w.undo_list.box.size[2], undo_depth);
  });
}

// Atoms of the supercell whose place in the slices differs from their own (slices hold reduced
// coordinates: x = lim + u Lx, y = lim + v Ly, z = lim + th (k + w) for slice k), and the count of
// sliced atoms.
static int atoms_not_in_slices(SliceList& s, int& sliced) {
  std::vector<vect3D> in_slices;
  for (int k = 0; k < s.n_slices(); k++)
    for (const atom_& a : s.slice(k).atoms)
      in_slices.emplace_back(s.box.lim[0] + a.x * s.box.size[0], s.box.lim[1] + a.y * s.box.size[1],
                             s.box.lim[2] + s.box.th * (k + a.z));
  sliced = static_cast<int>(in_slices.size());
  int missing = 0;
  for (const atom_& a : s.atoms) {
    const bool found = std::any_of(in_slices.begin(), in_slices.end(), [&](const vect3D& p) {
      return std::fabs(p.x - a.x) < 1e-9 && std::fabs(p.y - a.y) < 1e-9 && std::fabs(p.z - a.z) < 1e-9;
    });
    if (!found) missing++;
  }
  return missing;
}

// Gold 3 x 3 x 2 (72 atoms in 4 slices): after a random displacement of 0.3 A or a bend of 5, kept
// by Ok or left by Cancel, every atom of the supercell is in the slices where it lies now (the
// random one wraps into the box, the bent slab's box grows to hold it, so all 72 are sliced).
TEST_F(SliceTools, SlicesFollowTheDistortedAtomsOnOkAndCancel) {
  for (int result : {ui::mrCancel, ui::mrOk}) {
    for (int bend = 0; bend < 2; bend++) {
      SCOPED_TRACE((result == ui::mrOk ? "Ok, " : "Cancel, ") + std::string(bend ? "bend" : "random"));
      SliceList& s = form->edit_supercell();
      s = SliceList();
      gold_cell();
      const SliceList cell = s;
      s.replicate(cell, 3, 3, 2);
      s.reslice(4);
      ASSERT_EQ(s.n_atoms(), 72);
      run(
          [&](Tslic_gen& w) {
            w.random_seed_source = [] { return 77u; };
            w.SIZEDISP->SetText(bend ? "5" : "0.3");
            (bend ? w.Button65 : w.Button59)->Click();
            int sliced = 0;
            const int missing = atoms_not_in_slices(form->edit_supercell(), sliced);
            EXPECT_EQ(missing, 72 - sliced);
          },
          result);
      int sliced = 0;
      const int missing = atoms_not_in_slices(s, sliced);
      EXPECT_EQ(missing, 72 - sliced);
      EXPECT_EQ(sliced, 72);  // the bent slab stays in its (grown) box
    }
  }
}

// Amplitudes far beyond any sample (a float amplitude of 1e300 is infinite; a factor of 1e308 on
// a 5 A coordinate overflows) would put atoms at infinity or at no number: the supercell stays.
TEST_F(SliceTools, DistortionsBeyondAnyNumberLeaveTheSupercell) {
  grid_sample();
  const std::vector<atom_> start = atoms();
  struct distortion {
    const char* name;
    std::function<void(Tslic_gen&)> act;
  };
  const std::vector<distortion> distortions = {
      {"Add random displacement",
       [](Tslic_gen& w) {
         w.SIZEDISP->SetText("1e300");
         mt::respond_message(ui::mrOk, "size (A): \"1e300\" is beyond single precision");
         w.Button59->Click();
       }},
      {"atomic distort",
       [](Tslic_gen& w) {
         w.SIZEDISP->SetText("1e300");
         w.at_dist->SetText("Si");
         mt::respond_message(ui::mrOk, "size (A): \"1e300\" is beyond single precision");
         w.Button62->Click();
       }},
      {"Rescale",
       [](Tslic_gen& w) {
         answer_quest({"1e308", "1", "1"});
         mt::respond_message(ui::mrOk, "x enlargement: \"1e308\" is beyond single precision");
         w.Button51->Click();
       }},
      // A factor that is no number would put every x at 0.
      {"Rescale abc",
       [](Tslic_gen& w) {
         answer_quest({"abc", "1", "1"});
         mt::respond_message(ui::mrOk, "x enlargement: \"abc\" is not a number");
         w.Button51->Click();
       }},
      // An amplitude of 1e30 A is no sample.
      {"Strain by harmonics",
       [](Tslic_gen& w) {
         w.SIZEDISP->SetText("1e30");
         w.sicoset->SetItemIndex(1);
         mt::respond_message(ui::mrOk, "size (A): \"1e30\" is out of range");
         w.Button61->Click();
       }},
      // A bend of size 0 curls the slab half a turn about x = 0 (atoms moved up to 10 A).
      {"Apply C Strain 0",
       [](Tslic_gen& w) {
         w.SIZEDISP->SetText("0");
         mt::respond_message(ui::mrOk, "size (A): 0 puts the bending axis in the slab");
         w.Button65->Click();
       }},
  };
  run([&](Tslic_gen& w) {
    for (const distortion& d : distortions) {
      SCOPED_TRACE(d.name);
      d.act(w);
      EXPECT_EQ(mt::unused_answers(), "");
      const std::vector<atom_> now = atoms();
      ASSERT_EQ(now.size(), start.size());
      for (size_t i = 0; i < now.size(); i++) {
        EXPECT_EQ(now[i].x, start[i].x);
        EXPECT_EQ(now[i].y, start[i].y);
        EXPECT_EQ(now[i].z, start[i].z);
      }
    }
  });
}

TEST_F(SliceTools, MoveGroupStepsTheCoordinateBoxes) {
  grid_sample();
  run([](Tslic_gen& w) {
    w.cox->SetText("1");
    w.coy->SetText("1");
    w.coz->SetText("1");
    w.amount->SetText("2");
    w.Button6->Click();
    EXPECT_NEAR(std::stod(w.cox->Text()), 3.0000, 5e-05);
    EXPECT_NEAR(std::stod(w.coy->Text()), 1.0000, 5e-05);
    w.di1->SetText("1");
    w.di2->SetText("1");
    w.di3->SetText("0");
    w.Button7->Click();
    EXPECT_NEAR(std::stod(w.cox->Text()), 1.5858, 5e-05);
    EXPECT_NEAR(std::stod(w.coy->Text()), -0.4142, 5e-05);
    w.di1->SetText("0");
    w.di2->SetText("0");
    mt::respond_message(ui::mrOk, "0 0 0");
    w.Button6->Click();
    EXPECT_NEAR(std::stod(w.cox->Text()), 1.5858, 5e-05);
  });
}

// A sample without a cell (as read from .xyz) has zero vectors: the replica is refused, where it
// stacked eight copies on every site. After "from geo" a 2 x 1 x 1 replica shows the vectors it
// used (2a, a, a), so the next replica along them makes no atom twice.
TEST_F(SliceTools, ReplicaRefusesVectorsWithoutVolumeAndShowsTheVectorsUsed) {
  gold_cell();
  form->edit_supercell().box.cell = mat3D();
  const auto duplicates = [](const std::vector<atom_>& at) {
    int n = 0;
    for (size_t i = 0; i < at.size(); i++)
      for (size_t j = i + 1; j < at.size(); j++)
        n += std::fabs(at[i].x - at[j].x) + std::fabs(at[i].y - at[j].y) + std::fabs(at[i].z - at[j].z) < 1e-6;
    return n;
  };
  run([&](Tslic_gen& w) {
    ASSERT_TRUE(w.vector_on->Checked());
    mt::respond_message(ui::mrOk, "The replica vectors span no volume");
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    w.Button53->Click();  // "from geo": the box sizes on the diagonal
    const std::string b = w.tr2_y->Text();
    w.tr2_x->SetText("4");  // vectors 1 and 2 parallel
    w.tr2_y->SetText("0");
    mt::respond_message(ui::mrOk, "The replica vectors span no volume");
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    w.tr2_x->SetText("0");
    w.tr2_y->SetText(b);
    w.r2->SetValue(1);
    w.r3->SetValue(1);
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 8);
    EXPECT_NEAR(text_number(w.tr1_x->Text()), 2 * a, 1e-4);
    EXPECT_NEAR(text_number(w.tr2_y->Text()), a, 1e-4);
    EXPECT_NEAR(text_number(w.tr3_z->Text()), a, 1e-4);
    w.r1->SetValue(1);
    w.r2->SetValue(2);
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 16);
    EXPECT_EQ(duplicates(form->supercell().atoms), 0);
  });
}

// "limit to selection": the selection box [0, 2a] x [0, a] x [0, a] is the result's box, not the
// source box times the counts.
TEST_F(SliceTools, ReplicaInTheSelectionBoxTakesThatBox) {
  gold_cell();
  run([&](Tslic_gen& w) {
    w.limitREP->SetChecked(true);
    for (ui::Edit* e : {w.bx0, w.by0, w.bz0}) e->SetText("0");
    w.bxf->SetText(std::to_string(2 * a));
    w.byf->SetText(std::to_string(a));
    w.bzf->SetText(std::to_string(a));
    w.confirm_box();
    w.Button8->Click();  // counts 2, 2, 2
    EXPECT_EQ(form->supercell().n_atoms(), 8);
    EXPECT_NEAR(w.geo.size[0], 2 * a, 1e-4);
    EXPECT_NEAR(w.geo.size[1], a, 1e-4);
    EXPECT_NEAR(w.geo.size[2], a, 1e-4);
  });
}

TEST_F(SliceTools, ReplicaOfGoldDoublesTheVectors) {
  gold_cell();
  run([&](Tslic_gen& w) {
    EXPECT_TRUE(w.vector_on->Checked());
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 32);
    EXPECT_EQ(text_number(w.tr1_x->Text()), text_number(w.tr2_y->Text()));
    EXPECT_NEAR(text_number(w.tr1_x->Text()), 2 * a, 1e-4);
    EXPECT_NEAR(w.geo.size[2], 2 * a, 1e-12);
    // Every replicated atom is a cell atom moved by whole cell vectors.
    for (const atom_& t : form->supercell().atoms)
      for (double c : {t.x, t.y, t.z}) EXPECT_NEAR(std::remainder(c, a / 2), 0, 1e-9);
    w.Button28->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    // Along the box sizes, and "from geo" and "commit" for the vectors.
    w.vector_on->SetChecked(false);
    w.r3->SetValue(1);
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 16);
    w.tr1_y->SetText("7");
    w.Button53->Click();
    EXPECT_EQ(text_number(w.tr1_x->Text()), text_number(std::to_string(w.geo.size[0])));
    EXPECT_EQ(w.tr1_y->Text(), "7");
    w.Button66->Click();
    EXPECT_EQ(w.geo.cell.m[0][1], 7);  // vector 1 is row 0, the first cell vector, as shown
    // A count of 0 (which emptied the supercell) and a count past 20 million atoms (which ended
    // the program when the allocation failed) are refused; the supercell stays.
    for (int count : {0, -3, 1000000}) {
      SCOPED_TRACE(count);
      w.r1->SetValue(count);
      mt::respond_message(ui::mrOk, "replica counts");
      w.Button8->Click();
      EXPECT_EQ(form->supercell().n_atoms(), 16);
    }
  });
}

// "limit to selection" keeps the images inside the selection box: a box that is gold's cell, 0 to
// a, holds the cell's four atoms once each (each has a coordinate 0, on a lower face), a box of
// two cells along each axis the 32 of a 2 x 2 x 2 supercell.
TEST_F(SliceTools, ReplicaLimitedToACellBoxKeepsTheCellsAtoms) {
  gold_cell();
  run([&](Tslic_gen& w) {
    w.limitREP->SetChecked(true);
    w.Button19->Click();  // box = geometry: the cell
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    w.Button28->Click();
    w.bxf->SetText(std::to_string(2 * a));
    w.byf->SetText(std::to_string(2 * a));
    w.bzf->SetText(std::to_string(2 * a));
    w.confirm_box();
    w.Button8->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 32);
  });
}

// "stat" over gold's cell: four atoms of 196.967 u in (4.07825 A)^3 are 19288 kg/m3 (the
// handbook's 19.3 g/cm3); counting two nucleons per proton gave 15.5 g/cm3.
TEST_F(SliceTools, StatisticsGiveTheDensityOfGold) {
  gold_cell();
  std::string console;
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // box = geometry: the cell
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.Button33->Click();  // "stat"
    console = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
  });
  const size_t at = console.find("density ");
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_NEAR(std::atof(console.c_str() + at + 8), 4 * 196.967 * 1.66053907e-27 / std::pow(a * 1e-10, 3), 1.0);
}

// "stat" counts the box half-open: [0, 2.5 a)^3 on a 5 x 5 x 5 gold crystal holds 63 atoms (the fcc
// sites i a/2, j a/2, k a/2 with i + j + k even and i, j, k < 5), 19442 kg/m3 for
// 63 x 196.96657 u / (2.5 a)^3 (numpy); the one species is 100 % of them.
TEST_F(SliceTools, StatisticsCountTheBoxHalfOpen) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++)
      for (int k = 0; k < 10; k++)
        if ((i + j + k) % 2 == 0) s.atoms.push_back(atom_at("Au", i * a / 2, j * a / 2, k * a / 2));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 5 * a;
    s.box.cell.m[k][k] = a;
  }
  s.box.th = a / 2;
  s.reslice(10);
  std::string console;
  run([&](Tslic_gen& w) {
    for (ui::Edit* e : {w.bx0, w.by0, w.bz0}) e->SetText("0");
    for (ui::Edit* e : {w.bxf, w.byf, w.bzf}) e->SetText(std::to_string(2.5 * a));
    w.confirm_box();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.Button33->Click();  // "stat"
    console = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
  });
  EXPECT_NE(console.find("nn in sel +63.000000\n"), std::string::npos) << console;
  EXPECT_NE(console.find("z=79 amount=63 (100.000000 %)\n"), std::string::npos) << console;
  const size_t at = console.find("density ");
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_NEAR(std::atof(console.c_str() + at + 8), 19441.99, 2.0);
}

// "all" keeps the atoms' extremes at full precision, so "delete outside" keeps every atom; the
// edits show each extreme with every digit.
TEST_F(SliceTools, AllBoxHoldsTheExtremesExactly) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 10; i++)
    s.atoms.push_back(atom_at("Au", 0.12346 + i * (5.67894 - 0.12346) / 9, 1.00007 + 0.33331 * i, 2.00004 + 0.77777 * i));
  for (int k = 0; k < 3; k++) s.box.size[k] = 10;
  s.box.th = 10;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    w.Button24->Click();  // "all"
    EXPECT_EQ(std::stod(w.bx0->Text()), form->supercell().min_coord(0));
    EXPECT_EQ(std::stod(w.bzf->Text()), form->supercell().max_coord(2));
    w.Button15->Click();  // "delete outside"
    EXPECT_EQ(form->supercell().n_atoms(), 10);
  });
}

// "stat" over half a Si cell (z from a/8 to 5a/8, no atom on a face): 4 of its 8 atoms in a^3/2,
// 2.329 g/cm3 (ASE's density of silicon: 4 x 28.0855 u / (5.431^3 / 2 A^3)); the whole supercell's
// volume gave half of it.
// The spread of four atoms at z = 2000, 2000.5, 2001, 2001.5 is 0.559017 (numpy.std).
TEST_F(SliceTools, StatisticsUseTheBoxVolumeAndTheSpreadInDoublePrecision) {
  const double si = 5.431;
  const double basis[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},       {0.5, 0, 0.5},       {0, 0.5, 0.5},
                               {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  SliceList& s = form->edit_supercell();
  for (const auto& b : basis) s.atoms.push_back(atom_at("Si", b[0] * si, b[1] * si, b[2] * si));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = si;
    s.box.cell.m[k][k] = si;
  }
  s.box.th = si / 2;
  s.reslice(2);
  auto stat = [](Tslic_gen& w) {
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.Button33->Click();  // "stat"
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return out;
  };
  std::string half, spread;
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // box = geometry: the cell
    w.bz0->SetText("0.6789");
    w.bzf->SetText("3.3944");
    w.confirm_box();
    half = stat(w);
    Form1->edit_supercell().atoms.clear();
    for (int i = 0; i < 4; i++) Form1->edit_supercell().atoms.push_back(atom_at("Si", 1, 1, 2000 + 0.5 * i));
    w.bz0->SetText("1999");
    w.bzf->SetText("2002");
    w.confirm_box();
    spread = stat(w);
  });
  EXPECT_NE(half.find("nn in sel +4.000000"), std::string::npos) << half;
  const size_t at = half.find("kg/m3 ");
  ASSERT_NE(at, std::string::npos) << half;
  EXPECT_NEAR(std::atof(half.c_str() + at + 6), 4 * 28.0855 * 1.66053907e-24 / (std::pow(si, 3) / 2 * 1e-24), 1e-3);
  EXPECT_NE(spread.find("co=2 xmed=2000.750000 sig=0.559017"), std::string::npos) << spread;
}

TEST_F(SliceTools, SimmetrizeMirrorsAtTheBoxEnd) {
  grid_sample();
  form->ball_model.box_hi[0] = 6;
  run([&](Tslic_gen& w) {
    w.bxf->SetText("6");
    w.confirm_box();
    w.mir_pos->SetItemIndex(1);
    w.simexe->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 54);
    EXPECT_EQ(form->supercell().atoms[27 + 26].x, 7);  // 5 mirrored about 6
  });
}

// The 6 A grid (atoms at 1, 3, 5 along each axis) mirrored across x = 0: the box doubles along x
// only, from -6 to 6, and keeps 0 to 6 along y, where the mirror adds nothing.
TEST_F(SliceTools, SimmetrizeAlongOneAxisDoublesTheBoxAlongThatAxisOnly) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // box = geometry, lower corner at the origin
    w.dir_sim->SetItemIndex(0);
    w.mir_pos->SetItemIndex(0);
    w.simexe->Click();
    const SliceList& s = form->supercell();
    ASSERT_EQ(s.n_atoms(), 54);
    EXPECT_EQ(s.atoms[27].x, -1);
    EXPECT_DOUBLE_EQ(s.box.lim[0], -6);
    EXPECT_DOUBLE_EQ(s.box.size[0], 12);
    EXPECT_DOUBLE_EQ(s.box.lim[1], 0);
    EXPECT_DOUBLE_EQ(s.box.size[1], 6);
    EXPECT_NEAR(s.min_coord(1) - s.box.lim[1] + s.box.upper(1) - s.max_coord(1), 2, 1e-12);
  });
}

TEST_F(SliceTools, VectorCopyAndPaste) {
  grid_sample();
  run([](Tslic_gen& w) {
    ui::Edit* tr[9] = {w.tr1_x, w.tr1_y, w.tr1_z, w.tr2_x, w.tr2_y, w.tr2_z, w.tr3_x, w.tr3_y, w.tr3_z};
    for (int i = 0; i < 9; i++) tr[i]->SetText(i % 4 == 0 ? "1" : "0");
    ASSERT_EQ(w.tr1_x->PopupMenu(), w.PP2);
    w.Copy1->Click();
    const std::string identity = "1.0000  0.0000  0.0000  \r\n0.0000  1.0000  0.0000  \r\n0.0000  0.0000  1.0000  \r\n";
    EXPECT_EQ(ui::clipboard().AsText(), identity);
    for (ui::Edit* e : tr) e->SetText("9");
    w.paste1->Click();
    for (int i = 0; i < 9; i++) EXPECT_EQ(text_number(tr[i]->Text()), i % 4 == 0 ? 1 : 0) << i;

    // Lone line feeds are line ends; fewer than nine numbers, a text past the 300-byte work copy,
    // a token that is no number or an empty clipboard change nothing and say how many were there.
    for (ui::Edit* e : tr) e->SetText("9");
    ui::clipboard().set_text("1.5 2 3\n4 5 6\n7 8 9");
    w.paste1->Click();
    for (int i = 0; i < 9; i++) EXPECT_EQ(text_number(tr[i]->Text()), i == 0 ? 1.5 : i + 1) << i;
    const struct {
      std::string text;
      const char* said;
    } partial[] = {{"1.5 2 3\n4 5 6\n7", "holds 7 of the 9 numbers"},
                   {"1 2 " + std::string(400, ' ') + "3 4 5 6 7 8 9", "holds 2 of the 9 numbers"},
                   {"1 2 3\n4 x 6\n7 8 9", "holds 4 of the 9 numbers"},
                   {"", "holds 0 of the 9 numbers"}};
    for (const auto& c : partial) {
      SCOPED_TRACE(c.said);
      for (ui::Edit* e : tr) e->SetText("9");
      ui::clipboard().set_text(c.text);
      mt::respond_message(ui::mrOk, c.said);
      w.paste1->Click();
      for (int i = 0; i < 9; i++) EXPECT_EQ(tr[i]->Text(), "9") << i;
    }
  });
}

TEST_F(SliceTools, MosaicTilesAndScanningRegion) {
  grid_sample();
  run([](Tslic_gen& w) {
    w.bx0->SetText("0");
    w.bxf->SetText("30");
    w.by0->SetText("0");
    w.byf->SetText("30");
    w.set_mosx->SetValue(3);
    w.set_mosx->SetValue(2);
    w.set_mosy->SetValue(1);
    w.set_mosy->SetValue(2);
    EXPECT_EQ(w.shix->Text(), "15.000");
    EXPECT_EQ(w.shiy->Text(), "15.000");
    w.Button45->Click();
    const Param_cl& P = Form1->param_table;
    EXPECT_EQ(P.get(125), 15);
    EXPECT_EQ(P.get(126), 45);
    EXPECT_EQ(P.get(127), 15);
    EXPECT_EQ(P.get(128), 45);

    // Tiles of 3 A from 0 to 6 A in steps of 3 along x and 2 along y: the atoms at 1, 3, 5 fall in some.
    w.bxf->SetText("6");
    w.byf->SetText("6");
    w.set_mosy->SetValue(3);
    w.dim_mx->SetText("3");
    w.dim_my->SetText("3");
    const int before = Form1->supercell().n_atoms();
    w.Button44->Click();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().extension() == ".krk") files++;
    EXPECT_EQ(files, 6);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) {
        const std::string name = "x" + std::to_string(i) + "_y" + std::to_string(j) + "_sample.krk";
        SliceList tile;
        ASSERT_EQ(tile.read_krk(name), 0) << name;
        // Tiles take their lower edges: [0, 3) holds x = 1, [3, 6) x = 3 and 5; one y, three z.
        EXPECT_EQ(tile.n_atoms(), i == 0 ? 3 : 6) << name;
      }
    EXPECT_EQ(Form1->supercell().n_atoms(), before);
    // Positions without atoms write nothing.
    std::filesystem::remove_all("x0_y0_sample.krk");
    w.bx0->SetText("100");
    w.bxf->SetText("106");
    w.Button44->Click();
    EXPECT_FALSE(std::filesystem::exists("x0_y0_sample.krk"));
    // A tile of size 0 or -5 holds no atom: refused with a message (it wrote nothing and said nothing).
    w.bx0->SetText("0");
    w.bxf->SetText("6");
    for (const char* size : {"0", "-5"}) {
      w.dim_mx->SetText(size);
      mt::respond_message(ui::mrOk, "supercell size x");
      w.Button44->Click();
      EXPECT_FALSE(std::filesystem::exists("x0_y0_sample.krk")) << size;
    }

  });
}

// The facets mode before "set" has no polyhedron: "delete" and "delete outside" are refused and
// the 27 atoms stay. After "set" ({111}, inradius 3 about the box centre) "delete outside" keeps
// the 19 atoms with |dx| + |dy| + |dz| <= 3 sqrt(3) and drops the 8 corners (|dx| + |dy| + |dz| = 6).
TEST_F(SliceTools, FacetDeletionsWaitForAFacet) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // box = geometry: 0 .. 6
    w.selm_set->SetItemIndex(5);
    w.selm_set->Click();
    for (ui::Button* b : {w.Button14, w.Button15}) {
      mt::respond_message(ui::mrOk, "No facet is set");
      b->Click();
      EXPECT_EQ(form->supercell().n_atoms(), 27) << b->Caption();
    }
    w.fsel->SetItemIndex(0);
    w.Button64->Click();
    w.Button15->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 19);
  });
}

TEST_F(SliceTools, FacetNormalsAndVacuum) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button64->Click();
    EXPECT_EQ(w.n_facets, 4);
    w.fsel->SetItemIndex(2);
    w.Button64->Click();
    EXPECT_EQ(w.n_facets, 12);
    EXPECT_EQ(w.facet_normals[11].x, -2);
    w.fsel->SetItemIndex(3);  // hexagonal items keep the normals
    w.Button64->Click();
    EXPECT_EQ(w.n_facets, 12);
    EXPECT_EQ(w.facet_normals[11].z, -1);

    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), "x enlargement");
      q.answer1->SetText("3");
      q.answer2->SetText("1");
    });
    w.Button63->Click();
    // Across the beam the atoms start at the enlargements and the box is their span (4 A) plus
    // twice them; along the beam the atoms (1, 3, 5) and the 6 A box stay.
    EXPECT_EQ(form->supercell().min_coord(0), 3);
    EXPECT_EQ(form->supercell().min_coord(1), 1);
    EXPECT_EQ(form->supercell().min_coord(2), 1);
    EXPECT_NEAR(w.geo.size[0], 4 + 6, 1e-12);
    EXPECT_NEAR(w.geo.size[1], 4 + 2, 1e-12);
    EXPECT_NEAR(w.geo.size[2], 6, 1e-12);
    EXPECT_EQ(w.bxf->Text(), "10");
    // A negative enlargement (a box that would cut into the atoms) or no number changes nothing.
    for (const char* bad : {"-3", "abc", "nan", "1e9"}) {
      SCOPED_TRACE(bad);
      const std::vector<atom_> before = form->supercell().atoms;
      mt::respond_modal<Tquest_form>("", [bad](Tquest_form& q) { q.answer1->SetText(bad); });
      mt::respond_message(ui::mrOk, std::string("x enlargement: \"") + bad + "\"");
      w.Button63->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_NEAR(w.geo.size[0], 10, 1e-12);
      EXPECT_EQ(form->supercell().atoms[0].x, before[0].x);
    }
  });
}

// ---- the tilt dialog ----

class TiltDialog : public SliceTools {};

TEST_F(TiltDialog, CompletesTheAxesAndConvertsTiltAndLaueCentre) {
  auto* t = new Ttiltform(&::Application);
  EXPECT_EQ(t->Name(), "tiltform");
  EXPECT_EQ(t->Caption(), "ok");
  EXPECT_FALSE(t->Button3->Visible());
  t->ok->Click();
  EXPECT_EQ(t->xax1->Text() + " " + t->xax2->Text() + " " + t->xax3->Text(), "2 -2 0");
  EXPECT_EQ(t->yax1->Text() + " " + t->yax2->Text() + " " + t->yax3->Text(), "0 0 -2");
  EXPECT_EQ(t->zax1->Text() + t->zax2->Text() + t->zax3->Text(), "110");

  const char* axes[9] = {"0", "0", "1", "1", "0", "0", "0", "1", "0"};
  ui::MaskEdit* boxes[9] = {t->zax1, t->zax2, t->zax3, t->xax1, t->xax2, t->xax3, t->yax1, t->yax2, t->yax3};
  for (int i = 0; i < 9; i++) boxes[i]->SetText(axes[i]);
  form->param_table.set(7, 5.653f);
  t->read_axes(200);
  EXPECT_DOUBLE_EQ(t->inv_lattice_const, 1 / static_cast<double>(5.653f));
  // Relativistic wavelength at 200 kV, 0.025079 A.
  EXPECT_NEAR(t->lambda, 0.0250793, 1e-6);
  t->show_laue_centre(true);
  t->show_tilt_angles(true);
  t->tiltx->SetText("10");
  t->Button4->Click();
  EXPECT_NEAR(std::stod(t->clc_i->Text()), 2.254, 5e-04);
  EXPECT_NEAR(std::stod(t->clc_j->Text()), 0.000, 5e-04);
  EXPECT_NEAR(std::stod(t->clc_k->Text()), 0.000, 5e-04);
  t->tiltx->SetText("0");
  t->Button3->Click();
  EXPECT_NEAR(std::stod(t->tiltx->Text()), 10.000, 5e-04);
  EXPECT_NEAR(std::stod(t->tilty->Text()), 0.000, 5e-04);
  // A centre on the zone axis is no tilt.
  t->clc_i->SetText("0");
  t->clc_k->SetText("3");
  t->Button3->Click();
  EXPECT_NEAR(std::stod(t->tiltx->Text()), 0.000, 5e-04);
  EXPECT_NEAR(std::stod(t->clc_k->Text()), 0.000, 5e-04);
  // A centre beyond 1/lambda: said, and the angles stay.
  t->tiltx->SetText("7");
  t->clc_i->SetText("300");
  mt::respond_message(ui::mrOk, "farther than 1/lambda");
  t->Button3->Click();
  EXPECT_EQ(t->tiltx->Text(), "7");
  EXPECT_EQ(t->clc_i->Text(), "300");
  // A tilt the conversion cannot take back (beyond a quarter turn: 2000 mrad came back as 1141.6,
  // 1e9 as -357.6) or no number at all: said, and the centre stays.
  t->clc_i->SetText("2.254");
  for (const char* bad : {"2000", "1e9", "nan", "-x", "abc", ""}) {
    SCOPED_TRACE(bad);
    t->tiltx->SetText(bad);
    mt::respond_message(ui::mrOk, std::string(bad) == "2000" || std::string(bad) == "1e9" ? "quarter turn" : "Tilt angles x: ");
    t->Button4->Click();
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(t->clc_i->Text(), "2.254");
  }
  // Within range the round trip holds: 1500 mrad gives a centre that converts back to 1500.
  t->tiltx->SetText("1500");
  t->tilty->SetText("0");
  t->Button4->Click();
  t->tiltx->SetText("0");
  t->Button3->Click();
  EXPECT_NEAR(std::atof(t->tiltx->Text().c_str()), 1500, 0.01);  // the centre is shown to 3 decimals
  t->clc_i->SetText("300");
  t->tiltx->SetText("7");
  // A zero direction stays zero.
  t->yax1->SetText("0");
  t->yax2->SetText("0");
  t->read_axes(200);
  EXPECT_EQ(t->y_unit.norm(), 0);
  EXPECT_NEAR(t->x_unit.norm(), 1, 1e-7);
  // Without a lattice constant no conversion is made.
  form->param_table.set(7, 0);
  t->read_axes(200);
  mt::respond_message(ui::mrOk, "lattice constant");
  t->Button4->Click();
  EXPECT_EQ(t->clc_i->Text(), "300");

  // Y must lie across the zone axis and X: left at 0 0 1 (the zone), 0 0 0 or 0 1 1 it is refused
  // and the angles stay (it gave 1570.8, 0 and 788.5 mrad). With Y 0 1 0 the centre 0 1 0 at
  // a = 4 A, 200 kV is the tilt asin(lambda / a) = 6.270 mrad (scipy.constants: lambda 0.0250793 A).
  form->param_table.set(7, 4.0f);
  const char* right[9] = {"0", "0", "1", "1", "0", "0", "0", "0", "1"};
  for (int i = 0; i < 9; i++) boxes[i]->SetText(right[i]);
  t->read_axes(200);
  t->clc_i->SetText("0");
  t->clc_j->SetText("1");
  t->clc_k->SetText("0");
  t->tilty->SetText("7");
  for (const char* y : {"001", "000", "011"}) {
    SCOPED_TRACE(y);
    t->yax1->SetText(std::string(1, y[0]));
    t->yax2->SetText(std::string(1, y[1]));
    t->yax3->SetText(std::string(1, y[2]));
    mt::respond_message(ui::mrOk, "Y must be a direction across both the zone axis and X");
    t->Button3->Click();
    EXPECT_EQ(t->tilty->Text(), "7");
  }
  t->yax2->SetText("1");
  t->yax3->SetText("0");
  t->Button3->Click();
  EXPECT_NEAR(std::stod(t->tilty->Text()), 6.270, 5e-04);
  EXPECT_NEAR(std::stod(t->tiltx->Text()), 0.000, 5e-04);
  // Fractional axes are completed with their fractions (they were rounded to "0 -0 0").
  t->xax1->SetText("0.5");
  t->xax2->SetText("0.5");
  t->ok->Click();
  EXPECT_EQ(t->xax1->Text() + " " + t->xax2->Text() + " " + t->xax3->Text(), "0.5 0.5 0");
  EXPECT_EQ(t->yax1->Text() + " " + t->yax2->Text() + " " + t->yax3->Text(), "-0.5 0.5 0");
  t->Free();
}

}  // namespace

namespace {

// Atomic distort pushes every atom by every atom of the element: 60 000 Si atoms make 3.6e9 pairs
// (about half a minute with no stop, an hour at 10^6 atoms). It is refused before anything moves,
// naming the atoms and the pairs; 27 atoms are pushed.
TEST_F(SliceTools, AtomicDistortBeyondTheWorkBoundIsRefusedUpFront) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 60000; i++) s.atoms.push_back(atom_at("Si", 0.5 + i % 40, 0.5 + (i / 40) % 40, 0.5 + i / 1600));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 40;
    s.box.cell.m[k][k] = 1;
  }
  s.box.th = 1;
  run([&](Tslic_gen& w) {
    const std::vector<atom_> start = atoms();
    w.SIZEDISP->SetText("0.1");
    w.at_dist->SetText("Si");
    mt::respond_message(ui::mrOk, "atoms of Si against");
    w.Button62->Click();
    ASSERT_EQ(atoms().size(), start.size());
    for (size_t i = 0; i < start.size(); i += 1001) EXPECT_EQ(atoms()[i].x, start[i].x);
  });
}

}  // namespace
