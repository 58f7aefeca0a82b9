// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator through the Sample menu: opening on a read sample, slicing, Ok and Cancel,
// UNDO of every editing command, the box buttons, the lattice fit, the region commands, the atom
// edits and "add crystal". The window runs modally; each test acts on it from the dialog answer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "../support/paths.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;

namespace {

atom_ atom_at(const char* symbol, double x, double y, double z, double dw = 0.5) {
  return make_atom(symbol, x, y, z, dw);
}

// Atoms compared field by field, bit for bit.
bool same_atoms(const std::vector<atom_>& a, const std::vector<atom_>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::string(a[i].symbol) != b[i].symbol || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z ||
        a[i].dw != b[i].dw || a[i].occupancy != b[i].occupancy)
      return false;
  return true;
}

long lit_pixels(const gfx::Bitmap* b) {
  long n = 0;
  for (int y = 0; y < b->Height(); y++)
    for (int x = 0; x < b->Width(); x++) n += (b->GetPixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

class SliceGenerator : public testforms::FormTest {
 protected:
  SliceGenerator() { failures_in_console = check_answers = true; }
  // A 3 x 3 x 3 grid of alternating Si and O at 1, 3 and 5 A along each axis, in a 6 A box from
  // the origin, sliced in 3.
  void grid_sample() {
    SliceList& s = form->edit_supercell();
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) s.atoms.push_back(atom_at((i + j + k) % 2 ? "O" : "Si", 1 + 2 * i, 1 + 2 * j, 1 + 2 * k));
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 6;
      s.box.lim[k] = 0;
      s.box.cell.m[k][k] = 2;
    }
    s.box.th = 2;
    s.reslice(3);
  }
  // Runs the window from the Sample menu's handler; `act` works on it, then `result` is pressed.
  void run(const std::function<void(Tslic_gen&)>& act, int result = ui::mrCancel) {
    mt::respond_modal<Tslic_gen>("slic_gen", [act](Tslic_gen& w) { act(w); }, result);
    form->slicegen1Click(nullptr);
  }
  void set_box(Tslic_gen& w, double x0, double y0, double z0, double x1, double y1, double z1) {
    w.bx0->SetText(std::to_string(x0));
    w.by0->SetText(std::to_string(y0));
    w.bz0->SetText(std::to_string(z0));
    w.bxf->SetText(std::to_string(x1));
    w.byf->SetText(std::to_string(y1));
    w.bzf->SetText(std::to_string(z1));
    w.confirm_box();
  }
};

TEST_F(SliceGenerator, UserPathOpenSampleShowModelSliceAndOk) {
  ui::MenuItem* item = form->MainMenu1->find_item("slicegen1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), "slice_gen");
  EXPECT_FALSE(item->Enabled());  // waits for a sample
  mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
  form->Open1Click(nullptr);
  EXPECT_TRUE(item->Enabled());
  // The file's four slices leave two empty: the window says so as it opens.
  mt::respond_message(ui::mrOk, "One of the slice contains 0 atoms");

  mt::respond_modal<Tslic_gen>(
      "slic_gen",
      [](Tslic_gen& w) {
        EXPECT_EQ(w.naread->Text(), "2");
        EXPECT_EQ(w.modname->Text(), "small.krk");
        EXPECT_EQ(w.d1set->Text(), "5.43000");
        ASSERT_NE(w.modimage->Picture(), nullptr);
        EXPECT_GT(lit_pixels(w.modimage->Picture()), 200);  // two shaded balls
        EXPECT_FALSE(w.botton_OK->Enabled());
        w.nsset->SetValue(2);
        w.slicebutton->Click();
        EXPECT_TRUE(w.botton_OK->Enabled());
        w.th_set->SetText("33.5");
      },
      ui::mrOk);
  ASSERT_TRUE(item->user_click());
  EXPECT_EQ(form->supercell().n_slices(), 2);
  EXPECT_NEAR(form->supercell().box.th, 2.715, 1e-4);
  EXPECT_FLOAT_EQ(form->param_table.get(2), 33.5f);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 1.0f);
}

// A viewing distance inside the model (the 6 A grid reaches 3 A and more from its centre) has
// points at or behind the eye: the window says so and keeps the picture it had (it drew nothing).
TEST_F(SliceGenerator, AViewingDistanceInsideTheModelIsRefused) {
  grid_sample();
  run([](Tslic_gen& w) {
    ASSERT_NE(w.modimage->Picture(), nullptr);
    const int lit = lit_pixels(w.modimage->Picture());
    EXPECT_GT(lit, 200);
    w.distset->SetValue(2);
    mt::respond_message(ui::mrOk, "lies inside the model");
    w.plotnow->Click();
    EXPECT_EQ(lit_pixels(w.modimage->Picture()), lit);
    w.distset->SetValue(6000);
  });
}

TEST_F(SliceGenerator, SliceRaisesTheThicknessAndOffersTableDebyeWaller) {
  grid_sample();
  form->edit_supercell().atoms[4].dw = 0;
  form->dw_table.set(0.31, 14);
  form->dw_table.set(0.27, 8);
  run([&](Tslic_gen& w) {
    w.th_set->SetText("1");
    mt::respond_message(ui::mrYes, "Webye waller factor =0");
    w.slicebutton->Click();
    EXPECT_EQ(w.th_set->Text(), "6.0006");
    for (const atom_& a : form->supercell().atoms) EXPECT_DOUBLE_EQ(a.dw, a.symbol[0] == 'O' ? 0.27 : 0.31);
  });
}

// Automatic slicing cuts along z: with the directions tab slicing along x, the radios follow the
// axes it used and the change is said (they went on showing x while Ok kept z).
TEST_F(SliceGenerator, AutomaticSliceShowsAndSaysTheAxisItCutsAlong) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.co3->SetItemIndex(0);
    ASSERT_EQ(w.co3->ItemIndex(), 0);
    w.stset->SetText("2");
    mt::respond_message(ui::mrOk, "Automatic slice cuts along z, not along x: the directions tab now shows H x, V y and slice z");
    w.Button5->Click();
    EXPECT_EQ(w.co1->ItemIndex(), 0);
    EXPECT_EQ(w.co2->ItemIndex(), 1);
    EXPECT_EQ(w.co3->ItemIndex(), 2);
    EXPECT_EQ(form->supercell().box.perm[2], 2);
    // Already along z: nothing to say.
    w.Button5->Click();
  });
}

TEST_F(SliceGenerator, EmptySupercellShowsDefaultsAndZeroSlicesAreCutFirst) {
  run([](Tslic_gen& w) {
    EXPECT_EQ(w.naread->Text(), "0");
    EXPECT_EQ(w.stset->Text(), "stset");
    EXPECT_FALSE(w.botton_OK->Enabled());
    EXPECT_EQ(w.modimage->Picture()->GetPixel(1, 1) & 0xFFFFFF, clRed);
    EXPECT_EQ(lit_pixels(w.modimage->Picture()), 1);
  });
  for (int k = 0; k < 5; k++) form->edit_supercell().atoms.push_back(atom_at("Si", 0, 0, 2.0 * k));
  form->edit_supercell().box.size[0] = form->edit_supercell().box.size[1] = 5;
  form->edit_supercell().box.size[2] = 10;
  form->edit_supercell().box.nslices = 0;
  run([&](Tslic_gen& w) {
    EXPECT_EQ(form->supercell().n_slices(), 5);
    EXPECT_EQ(w.nsset->Value(), 5);
  });
}

TEST_F(SliceGenerator, AutomaticSlicingOnOpeningKeepsEveryAtomOfASiliconCell) {
  // Diamond-cubic silicon: eight atoms on four layers a/4 apart, a box of one cell, no slices.
  const double a = 5.4307;
  const double basis[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},       {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.5, 0, 0.5},      {0, 0.5, 0.5},       {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  SliceList& s = form->edit_supercell();
  for (const auto& b : basis) s.atoms.push_back(atom_at("Si", b[0] * a, b[1] * a, b[2] * a));
  for (int k = 0; k < 3; k++) s.box.size[k] = s.box.cell.m[k][k] = a;
  s.box.nslices = 0;
  run([&](Tslic_gen&) {
    ASSERT_GE(s.n_slices(), 1);
    int sliced = 0;
    for (const Slice& slice : s.slices) sliced += slice.n_atoms();
    EXPECT_EQ(sliced, 8);
    // The stack of slices reaches below the lowest layer (z = 0) and above the highest (3a/4).
    EXPECT_LT(s.box.lim[2], 0.0);
    EXPECT_GT(s.box.lim[2] + s.n_slices() * s.box.th, 0.75 * a);
  });
}

TEST_F(SliceGenerator, ControlsWithoutAnEffectStandWithTheirCaptionsAndNoHandler) {
  run([](Tslic_gen& w) {
    struct Case {
      ui::Control* control;
      const char* caption;
      const char* holder;  // the group or tab it sits on
    } cases[] = {
        {w.Button4, "reset", "slic_gen"},          {w.CheckBox4, "Direction", "TabAxes"},
        {w.Button55, "Draw FT", "TabFFT"},         {w.Image1, "", "TabFFT"},
        {w.Button25, "<", "GroupBox_box"},         {w.Button26, ">", "GroupBox_box"},
        {w.CheckBox1, "CheckBox1", "GroupBox_box"}, {w.CheckBox2, "CheckBox2", "GroupBox_box"},
        {w.CheckBox3, "CheckBox3", "GroupBox_box"}, {w.Button48, "stat", "GroupBox_dw"},
    };
    for (const Case& c : cases) {
      ASSERT_NE(c.control, nullptr) << c.caption;
      EXPECT_EQ(c.control->Caption(), c.caption) << c.control->Name();
      EXPECT_EQ(c.control->Parent()->Name(), c.holder) << c.control->Name();
      EXPECT_FALSE(c.control->OnClick) << c.control->Name();
    }
    EXPECT_EQ(w.Find<ui::TabSheet>("TabFFT")->Caption(), "FFT");
  });
}

TEST_F(SliceGenerator, CancelKeepsADeletionAndOkNeedsSlicingAgainAfterAtomEdits) {
  grid_sample();
  run([this](Tslic_gen& w) {
    w.Button5Click(nullptr);
    EXPECT_TRUE(w.botton_OK->Enabled());
    w.picked_atom = 3;
    w.el_name->SetText("Ge");
    w.cox->SetText("1.5");
    w.Button9->Click();
    EXPECT_FALSE(w.botton_OK->Enabled());
    w.slicebutton->Click();
    w.picked_atom = 0;
    w.Button1->Click();
    EXPECT_FALSE(w.botton_OK->Enabled());
    set_box(w, 1, -0.5, -0.5, 2, 0.5, 0.5);
    w.Button14->Click();  // the changed atom goes
  });
  EXPECT_EQ(form->supercell().n_atoms(), 25);
}

TEST_F(SliceGenerator, ChangeGivesTheTableDebyeWallerAndIgnoresAnOutOfRangePick) {
  grid_sample();
  form->dw_table.set(0.42, 32);
  run([&](Tslic_gen& w) {
    const std::string second = form->supercell().atoms[2].symbol;
    w.picked_atom = 2;
    w.el_name->SetText("Ge");
    w.cox->SetText("9");
    w.Button9->Click();
    const atom_& a = form->supercell().atoms[2];
    EXPECT_STREQ(a.symbol, "Ge");
    EXPECT_EQ(a.x, 9);
    EXPECT_DOUBLE_EQ(a.dw, 0.42);
    // A symbol that names no element is refused: the atom and the undo copy stay.
    w.picked_atom = 5;
    const std::string fifth = form->supercell().atoms[5].symbol;
    for (const char* bad : {"Qq", ""}) {
      w.el_name->SetText(bad);
      marvitel::testing::respond_message(ui::mrOk, std::string("\"") + bad + "\" names no element: nothing was changed");
      w.Button9->Click();
      EXPECT_EQ(form->supercell().atoms[5].symbol, fifth) << bad;
    }
    w.Button28->Click();  // UNDO: back before the first change
    EXPECT_EQ(form->supercell().atoms[2].symbol, second);
    w.el_name->SetText("Ge");
    for (int bad : {-1, 27, 1000}) {
      w.picked_atom = bad;
      w.Button9->Click();
      w.Button1->Click();
      EXPECT_EQ(form->supercell().n_atoms(), 27);
    }
  });
}

TEST_F(SliceGenerator, EveryEditIsUndoneToTheBitAndUndoTwiceReturns) {
  grid_sample();
  struct edit {
    const char* name;
    std::function<void(Tslic_gen&)> act;
  };
  const std::vector<edit> edits = {
      {"delete", [](Tslic_gen& w) { w.Button14->Click(); }},
      {"delete outside", [](Tslic_gen& w) { w.Button15->Click(); }},
      {"move",
       [](Tslic_gen& w) {
         w.amount->SetText("0.7");
         w.Button27->Click();
       }},
      {"substitute",
       [](Tslic_gen& w) {
         w.sub_in->SetText("O");
         w.sub_sub->SetText("N");
         w.occset->SetText("1");  // "ful rand" at rate 1 takes every one
         w.Button39->Click();
       }},
      {"change",
       [](Tslic_gen& w) {
         w.picked_atom = 5;
         w.el_name->SetText("C");
         w.Button9->Click();
       }},
      {"delete slice n", [](Tslic_gen& w) { w.Button46->Click(); }},
      {"refit", [](Tslic_gen& w) { w.Button31->Click(); }},
      {"check", [](Tslic_gen& w) { w.Button54->Click(); }},
  };
  run([&](Tslic_gen& w) {
    for (const edit& e : edits) {
      SCOPED_TRACE(e.name);
      set_box(w, 0.5, 0.5, -1, 4.5, 4.5, 6);
      if (std::string(e.name) == "check") form->edit_supercell().atoms[7].set_symbol("xx");
      const std::vector<atom_> before = form->supercell().atoms;
      const geom_ box_before = form->supercell().box;
      e.act(w);
      const std::vector<atom_> after = form->supercell().atoms;
      EXPECT_FALSE(same_atoms(before, after));
      w.Button28->Click();
      EXPECT_TRUE(same_atoms(before, form->supercell().atoms));
      EXPECT_EQ(form->supercell().box.nslices, box_before.nslices);
      w.Button28->Click();
      EXPECT_TRUE(same_atoms(after, form->supercell().atoms));
      w.Button28->Click();
      form->edit_supercell().reslice(3);
    }
  });
}

// Four layers of two atoms, 2 A apart in an 8 A box, one layer per slice: deleting the last and
// then the first slice leaves the middle two layers in a 4 A box of two slices, and Ok keeps that.
TEST_F(SliceGenerator, DeletedEndSlicesLeaveTheSupercellThinner) {
  SliceList& s = form->edit_supercell();
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 2; i++) s.atoms.push_back(atom_at(k % 2 ? "O" : "Si", 1 + 2 * i, 1, 0.5 + 2 * k));
  for (int k = 0; k < 3; k++) s.box.size[k] = 8;
  s.box.th = 2;
  s.reslice(4);
  run(
      [&](Tslic_gen& w) {
        w.Button46->Click();  // "delete slice n"
        EXPECT_EQ(w.d3set->Text(), "6.00000");
        EXPECT_EQ(w.nsset->Value(), 3);
        w.Button17->Click();  // "delete slice 0"
        EXPECT_EQ(w.d3set->Text(), "4.00000");
        EXPECT_EQ(w.nsset->Value(), 2);
        w.nsset->Click();  // enables Ok, as a user does by slicing
      },
      ui::mrOk);
  EXPECT_EQ(s.n_slices(), 2);
  EXPECT_DOUBLE_EQ(s.box.size[2], 4.0);
  EXPECT_DOUBLE_EQ(s.box.th, 2.0);
  ASSERT_EQ(s.n_atoms(), 4);
  for (int i = 0; i < 2; i++) EXPECT_EQ(s.slice(i).n_atoms(), 2);
  // The second layer (O at 2.5) moved down by one slice to 0.5, the third (Si at 4.5) to 2.5.
  EXPECT_EQ(std::string(s.atom(0).symbol), "O");
  EXPECT_DOUBLE_EQ(s.atom(0).z, 0.5);
  EXPECT_DOUBLE_EQ(s.atom(3).z, 2.5);
}

// "refit" fits the box to the atoms: along z from the lowest layer (0) to the highest (4). Cut into
// two slices of 2 A, [0, 2) and [2, 4), the nine atoms at z = 4 lie in no slice and so in no
// simulation: the slicing says so.
TEST_F(SliceGenerator, SlicingSaysWhenAtomsLieOutsideEverySlice) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.Button31->Click();  // "refit"
    EXPECT_EQ(w.d3set->Text(), "4.00000");
    w.nsset->SetValue(2);
    mt::respond_message(ui::mrOk, "9 of the 27 atoms lie outside the slices");
    w.slicebutton->Click();
    int sliced = 0;
    for (int i = 0; i < form->edit_supercell().n_slices(); i++) sliced += form->edit_supercell().slice(i).n_atoms();
    EXPECT_EQ(sliced, 18);
    w.Button5->Click();  // "Automatic slice" widens the box by a slice: every atom is cut, no word
    sliced = 0;
    for (int i = 0; i < form->edit_supercell().n_slices(); i++) sliced += form->edit_supercell().slice(i).n_atoms();
    EXPECT_EQ(sliced, 27);
  });
}

// "ful rand" at rate 0 substitutes no atom and at rate 1 every one: 64000 Si atoms (rate 0 took
// about two of them, one draw in 32767 being 0).
TEST_F(SliceGenerator, RandomSubstitutionAtRatesZeroAndOne) {
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 40; j++)
      for (int k = 0; k < 40; k++) s.atoms.push_back(atom_at("Si", i, j, k + 0.5));
  for (int k = 0; k < 3; k++) s.box.size[k] = 40;
  s.box.th = 40;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    set_box(w, -1, -1, -1, 41, 41, 41);
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    for (const char* rate : {"0", "1"}) {
      w.occset->SetText(rate);
      w.Button39->Click();
      int ge = 0;
      for (const atom_& at : s.atoms) ge += std::string(at.symbol) == "Ge";
      EXPECT_EQ(ge, rate[0] == '0' ? 0 : 64000) << rate;
    }
  });
}

TEST_F(SliceGenerator, BoxButtonsShrinkGrowCollapseAndFollowTheGeometry) {
  grid_sample();
  run([&](Tslic_gen& w) {
    set_box(w, 0, 0, 0, 10, 20, 40);
    for (int i = 0; i < 5; i++) w.Button20->Click();
    const double f = std::pow(0.8, 5);
    EXPECT_NEAR(form->ball_model.box_hi[0] - form->ball_model.box_lo[0], 10 * f, 2e-4);
    EXPECT_NEAR(form->ball_model.box_hi[1] - form->ball_model.box_lo[1], 20 * f, 2e-4);
    EXPECT_NEAR(form->ball_model.box_hi[2] - form->ball_model.box_lo[2], 40 * f, 2e-4);
    EXPECT_NEAR(form->ball_model.box_lo[2] + form->ball_model.box_hi[2], 40, 2e-4);  // centre kept

    w.Button22->Click();  // "0": zero size at the centroid, which "+" keeps
    w.Button21->Click();
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(form->ball_model.box_lo[k], 3, 1e-4);
      EXPECT_NEAR(form->ball_model.box_hi[k], 3, 1e-4);
    }
    w.Button24->Click();  // "all"
    EXPECT_EQ(w.bxf->Text(), "5");
    EXPECT_EQ(w.bz0->Text(), "1");
    w.Button19->Click();  // "geo"
    EXPECT_EQ(w.bx0->Text(), "0");
    EXPECT_EQ(w.bzf->Text(), "6");
    w.Button56->Click();  // "take to scan"
    EXPECT_FLOAT_EQ(form->param_table.get(125), 0.0f);
    EXPECT_FLOAT_EQ(form->param_table.get(126), 6.0f);
    set_box(w, 1, 1, 0, 3, 4, 2);
    w.Button36->Click();  // "group->Geo"
    EXPECT_EQ(w.d2set->Text(), "3.00000");
    EXPECT_EQ(w.li0->Text(), "1.00000");
  });
}

TEST_F(SliceGenerator, FitToLatticeGivesEightHalfPeriodsOfGold) {
  const double a = 4.07825;
  const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (const auto& b : basis) s.atoms.push_back(atom_at("Au", (i + b[0]) * a, (j + b[1]) * a, b[2] * a));
  s.box.size[0] = s.box.size[1] = 15;
  s.box.size[2] = a;
  for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = a;
  s.box.th = a / 2;
  s.reslice(2);
  run([&](Tslic_gen& w) {
    mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), "a (A)");
      EXPECT_EQ(q.answer1->Text(), "2");
      EXPECT_TRUE(q.CheckBox3->Checked());
    });
    w.Button29->Click();
    EXPECT_NEAR(text_number(w.d1set->Text()), 16.313, 0.002);
    EXPECT_NEAR(text_number(w.d2set->Text()), 16.313, 0.002);
    EXPECT_NEAR(text_number(w.bxf->Text()), 16.313, 0.002);
    EXPECT_EQ(w.bx0->Text(), "0");
    const std::string box_edge = w.bxf->Text();
    // A second fit (without "box=geo") keeps the repeat, and the box stays.
    mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.CheckBox3->SetChecked(false); });
    w.Button29->Click();
    EXPECT_NEAR(text_number(w.d1set->Text()), 8 * a / 2, 1e-4);
    EXPECT_EQ(w.bxf->Text(), box_edge);
  });
}

TEST_F(SliceGenerator, RegionDeletionsTakeTheRegionOfTheShapeMode) {
  grid_sample();
  const SliceList start = form->supercell();
  const double L[3] = {0.5, 0.5, -1}, U[3] = {4.5, 4.5, 6};
  // Per mode: what "delete" and "delete outside" do, as the supercell's own operations.
  const std::vector<std::function<void(SliceList&, int)>> inside = {
      [&](SliceList& s, int) { s.delete_box(L, U, 0); },
      [&](SliceList& s, int) { s.delete_sphere(L, U, 0); },
      [&](SliceList& s, int) { s.delete_cylinder(L, U, 0); },
      [&](SliceList& s, int) { s.delete_hexagon(L, U, 0); },
      [](SliceList&, int) {},  // no image in arg1: refused
      [](SliceList&, int) {}};  // no facet set: refused, where it would be every atom
  const std::vector<std::function<void(SliceList&, int)>> outside = {
      [&](SliceList& s, int) { s.delete_box(L, U, 1); },
      [&](SliceList& s, int) { s.delete_sphere(L, U, 1); },
      [&](SliceList& s, int) { s.delete_cylinder(L, U, 1); },
      [&](SliceList& s, int) { s.delete_hexagon(L, U, 1); },
      [](SliceList&, int) {},  // no image in arg1: refused, where outside it would be every atom
      [](SliceList&, int) {}};  // no facet set: refused
  run([&](Tslic_gen& w) {
    set_box(w, L[0], L[1], L[2], U[0], U[1], U[2]);
    for (int mode = 0; mode < 6; mode++)
      for (int out = 0; out < 2; out++) {
        SCOPED_TRACE("mode " + std::to_string(mode) + (out ? " outside" : " inside"));
        form->edit_supercell() = start;
        w.selm_set->SetItemIndex(mode);
        EXPECT_EQ(w.selection_mode, mode);
        if (mode == 4) mt::respond_message(ui::mrOk, "No image in arg1 to take the region from: nothing was deleted");
        if (mode == 5) mt::respond_message(ui::mrOk, "No facet is set");
        (out ? w.Button15 : w.Button14)->Click();
        EXPECT_EQ(mt::unused_answers(), "");
        SliceList expected = start;
        (out ? outside : inside)[mode](expected, 0);
        EXPECT_TRUE(same_atoms(expected.atoms, form->supercell().atoms));
      }
    // The box modes remove something here: the test is not vacuous.
    form->edit_supercell() = start;
    w.selm_set->SetItemIndex(0);
    w.Button14->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 27 - 12);
  });
}

TEST_F(SliceGenerator, MoveAndSubstituteActOnTheRegion) {
  grid_sample();
  run([&](Tslic_gen& w) {
    set_box(w, 2, 2, 2, 4, 4, 4);  // only the centre atom (3, 3, 3)
    w.di1->SetText("0");
    w.di2->SetText("0");
    w.di3->SetText("2");
    w.amount->SetText("0.5");
    w.Button34->Click();  // the modify tab's "move" runs the same command
    EXPECT_DOUBLE_EQ(form->supercell().atoms[13].z, 3.5);
    EXPECT_DOUBLE_EQ(form->supercell().atoms[12].z, 1);

    // Direction 0 0 0 is refused and saves nothing.
    const std::vector<atom_> before = form->supercell().atoms;
    w.di3->SetText("0");
    mt::respond_message(ui::mrOk, "0 0 0");
    w.Button27->Click();
    EXPECT_TRUE(same_atoms(before, form->supercell().atoms));

    // "substitute" with "xx" deletes; the group tab's button runs the same command.
    set_box(w, 0.5, 0.5, 0.5, 5.5, 5.5, 1.5);  // the z = 1 layer: 5 Si, 4 O
    w.sub_in->SetText("O");
    w.sub_sub->SetText("xx");
    w.occset->SetText("1");
    w.Button38->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 23);
    for (const atom_& a : form->supercell().atoms) EXPECT_FALSE(a.z == 1 && a.symbol[0] == 'O');

    // The prism (a hexagon of circumradius 2.5 about x = y = 3, every z) takes the centre column
    // and its four neighbours 2 A away (inside at 0 and 90 degrees, where the hexagon reaches 2.5
    // and 2.165 A) but not the corners (2.83 A): "move" and "substitute" act on those atoms only.
    w.selm_set->SetItemIndex(3);
    w.di1->SetText("1");
    w.amount->SetText("1");
    const std::vector<atom_> all = form->supercell().atoms;
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    w.Button39->Click();
    w.Button27->Click();
    const std::string said = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(said.find("error shape"), std::string::npos);
    int inside = 0;
    for (size_t i = 0; i < all.size(); i++) {
      const double dx = all[i].x - 3, dy = all[i].y - 3;
      const bool in_prism = std::fabs(dx) + std::fabs(dy) <= 2 + 1e-9;  // the centre and its 4 neighbours
      inside += in_prism;
      EXPECT_DOUBLE_EQ(form->supercell().atoms[i].x, all[i].x + (in_prism ? 1 : 0)) << i;
      if (in_prism)
        EXPECT_STRNE(form->supercell().atoms[i].symbol, "Si") << i;
      else
        EXPECT_STREQ(form->supercell().atoms[i].symbol, all[i].symbol) << i;
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, static_cast<int>(all.size()));
  });
}

TEST_F(SliceGenerator, CheckRemovesDuplicatesAndMarkedAtoms) {
  grid_sample();
  form->edit_supercell().atoms.push_back(atom_at("Si", 1.0005, 1, 1));
  form->edit_supercell().atoms[5].set_symbol("xx");
  run([&](Tslic_gen& w) {
    w.Button54->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 26);
    for (const atom_& a : form->supercell().atoms) EXPECT_STRNE(a.symbol, "xx");
  });
}

TEST_F(SliceGenerator, AnglesShowTheNearestDegreeAndViewsOfSlices) {
  grid_sample();
  run([&](Tslic_gen& w) {
    w.view_phi = 3.14159265358979 / 2;
    w.view_theta = 3.14159265358979 / 4;
    w.plotnow->Click();
    EXPECT_EQ(w.rotset->Value(), 90);
    EXPECT_EQ(w.tiltset->Value(), 45);
    EXPECT_EQ(w.rset1->Text(), "1.571");
    w.memo_in->Click();
    w.Button23->Click();
    EXPECT_EQ(w.rotset->Value(), 0);
    w.memo_out->Click();
    EXPECT_EQ(w.rotset->Value(), 90);
    w.view_phi = 2.356;  // 134.99 degrees
    w.view_theta = -0.4;  // -22.92 degrees
    w.plotnow->Click();
    EXPECT_EQ(w.rotset->Value(), 135);
    EXPECT_EQ(w.tiltset->Value(), -23);

    // "slice N" past the last slice leaves the picture as it was.
    const gfx::Bitmap before = *w.modimage->Picture();
    w.setnsl->SetValue(7);
    w.singletot->SetItemIndex(1);
    EXPECT_EQ(w.modimage->Picture()->GetPixel(240, 240), before.GetPixel(240, 240));
    EXPECT_EQ(w.naread->Text(), "27");
    w.setnsl->SetValue(1);
    w.plotnow->Click();
    EXPECT_EQ(w.naread->Text(), "9");
  });
}

TEST_F(SliceGenerator, AddCrystalPlacesTheFileAtTheBoxAndRefusesBadFiles) {
  grid_sample();
  std::ofstream("bad.krk") << "sl_th= nonsense\n";
  std::ofstream("extra.txt") << "x\n";
  run([&](Tslic_gen& w) {
    set_box(w, 10, 20, 30, 12, 22, 32);
    // The file's two atoms go to z = 30 and beyond, above the slices: said.
    mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
    mt::respond_message(ui::mrOk, "2 of the 29 atoms lie outside the slices");
    w.Button32->Click();
    ASSERT_EQ(form->supercell().n_atoms(), 29);
    const atom_& o = form->supercell().atoms[28];
    EXPECT_STREQ(o.symbol, "O");
    EXPECT_DOUBLE_EQ(o.x, 10 + 2.715);
    EXPECT_DOUBLE_EQ(o.z, 30 + 4.0725);

    // Refused files add nothing and leave the undo of the last addition.
    mt::respond_open_file("missing.krk");
    mt::respond_message(ui::mrOk, "cannot open missing.krk");
    w.Button32->Click();
    mt::respond_open_file("bad.krk");
    mt::respond_message(ui::mrOk, "no box sizes in bad.krk");
    w.Button32->Click();
    mt::respond_open_file("extra.txt");
    w.Button32->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 29);
    w.Button28->Click();
    EXPECT_EQ(form->supercell().n_atoms(), 27);
  });
}

}  // namespace

namespace {

// O at (2, 2, 0) under Au at (2, 2, 4), seen from +z: the picture shows the Au disc (its centre,
// the only pixel of value 255), and the pointer and the click there take the Au.
TEST_F(SliceGenerator, PickTakesTheBallSeenNotTheOneBehindIt) {
  SliceList& s = form->edit_supercell();
  s.atoms.push_back(atom_at("O", 2, 2, 0));
  s.atoms.push_back(atom_at("Au", 2, 2, 4));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 6;
    s.box.cell.m[k][k] = 6;
  }
  s.box.th = 6;
  s.reslice(1);
  run([&](Tslic_gen& w) {
    const modello& m = form->ball_model;
    int column = -1, row = -1, brightest = 0;
    for (int r = 0; r < 480; r++)
      for (int c = 0; c < 480; c++)
        if (m.pixel(r, c) == 255) {
          brightest++;
          column = c;
          row = r;
        }
    ASSERT_EQ(brightest, 1);
    w.modimage->user_mouse_move(0, column, row);
    EXPECT_EQ(w.atom_bar1->PanelText(3), "Au");
    w.modimage->user_click();
    EXPECT_EQ(w.picked_atom, 1);
    EXPECT_EQ(w.el_name->Text(), "Au");
    EXPECT_EQ(w.coz->Text(), "4.0000");
  });
}

TEST_F(SliceGenerator, MouseOverABallAndClickPicksItForTheModifyTab) {
  grid_sample();
  run([&](Tslic_gen& w) {
    // The drawn centre of atom 21 at (5, 3, 1), the far end of its column: the view looks down z
    // without turns, so the ball seen there is the near end of the column, atom 23 at (5, 3, 5).
    const modello& m = form->ball_model;
    int column = -1, row = -1;
    for (int i = 0; i < m.n_points; i++)
      if (m.point_index[i] == 21) {
        column = static_cast<int>(m.px[i] * 479 + 0.5);
        row = static_cast<int>(m.py[i] * 479 + 0.5);
      }
    ASSERT_GE(column, 0);
    w.modimage->user_mouse_move(0, column, row);
    EXPECT_EQ(w.atom_bar1->PanelText(2), "23");
    EXPECT_EQ(w.atom_bar1->PanelText(3), "O");
    EXPECT_EQ(w.hover_atom, 23);
    w.modimage->user_mouse_move(0, 2, 2);  // over no ball: the last atom stays
    EXPECT_EQ(w.atom_bar1->PanelText(2), "");
    w.modimage->user_click();
    EXPECT_EQ(w.picked_atom, 23);
    EXPECT_EQ(w.el_name->Text(), "O");
    EXPECT_EQ(w.cox->Text(), "5.0000");
    EXPECT_EQ(w.coy->Text(), "3.0000");
    EXPECT_EQ(w.coz->Text(), "5.0000");
    w.coz->SetText("7");
    w.Button9->Click();
    EXPECT_DOUBLE_EQ(form->supercell().atoms[23].z, 7);

    // An atom that is gone since the pointer passed over it is not picked.
    w.hover_atom = 40;
    w.picked_atom = 0;
    w.modimage->user_click();
    EXPECT_EQ(w.picked_atom, 0);
  });
}

}  // namespace

namespace {

TEST_F(SliceGenerator, BoxToAndFromTheRegionOfInterestOfArg1) {
  grid_sample();
  immagini image(100, 200, 1);
  image.size_x = 50;   // 0.5 A per row
  image.size_y = 100;  // 0.5 A per column
  form->archive.add_image(image);
  form->archive.get_arg(1).set_roi(image_rect{});
  run([&](Tslic_gen& w) {
    w.Button41->Click();  // no region: a box of zero size in x and y
    EXPECT_EQ(w.bx0->Text(), "0");
    EXPECT_EQ(w.byf->Text(), "0");
    EXPECT_EQ(w.bz0->Text(), "1");
    EXPECT_EQ(w.bzf->Text(), "5");

    set_box(w, 5, 20.2, 0, 10, 40, 1);
    w.Button42->Click();  // "take to ima"
    const image_rect& roi = form->archive.get_arg(1).roi();
    EXPECT_EQ(roi.top, 10);
    EXPECT_EQ(roi.bottom, 20);
    EXPECT_EQ(roi.left, 40);  // 20.2 / 0.5 truncated
    EXPECT_EQ(roi.right, 80);
    set_box(w, 0, 0, 0, 0, 0, 0);
    w.Button41->Click();  // and back
    EXPECT_EQ(w.bx0->Text(), "5");
    EXPECT_EQ(w.bxf->Text(), "10");
    EXPECT_EQ(w.by0->Text(), "20");
    EXPECT_EQ(w.byf->Text(), "40");

    // A box far beyond the image gives the whole image, not pixel numbers beyond an int.
    set_box(w, -5, -1e300, 0, 1e12, 1e300, 1);
    w.Button42->Click();
    EXPECT_EQ(roi.top, 0);
    EXPECT_EQ(roi.bottom, 100);
    EXPECT_EQ(roi.left, 0);
    EXPECT_EQ(roi.right, 200);
  });
}

// A region of interest taken into the box and back is the same region: 0.1 A pixels put its edges
// at lengths such as 2.9 A, whose quotient by 0.1 falls a hair below 29.
TEST_F(SliceGenerator, RegionOfInterestSurvivesTheBoxRoundTrip) {
  grid_sample();
  immagini image(100, 60, 1);
  image.size_x = 10;  // 0.1 A per row
  image.size_y = 6;   // 0.1 A per column
  form->archive.add_image(image);
  struct Region {
    int top, bottom, left, right;
  } regions[] = {{3, 29, 7, 23}, {0, 100, 0, 60}, {1, 99, 59, 60}, {33, 67, 11, 57}};
  run([&](Tslic_gen& w) {
    for (const Region& r : regions) {
      SCOPED_TRACE(testing::Message() << r.top << " " << r.bottom << " " << r.left << " " << r.right);
      form->archive.get_arg(1).set_roi({r.left, r.top, r.right, r.bottom});
      w.Button41->Click();
      w.Button42->Click();
      const image_rect& back = form->archive.get_arg(1).roi();
      EXPECT_EQ(back.top, r.top);
      EXPECT_EQ(back.bottom, r.bottom);
      EXPECT_EQ(back.left, r.left);
      EXPECT_EQ(back.right, r.right);
    }
  });
}

TEST_F(SliceGenerator, RefineMovesCornersToNearbyAtomsAndAutoCentresTheBox) {
  grid_sample();
  run([&](Tslic_gen& w) {
    set_box(w, 0.7, 1.2, 0, 4.8, 3.3, 6);
    w.Button43->Click();  // corners within 0.5 A of the atoms at (1, 1) and (5, 3)
    EXPECT_EQ(w.bx0->Text(), "1");
    EXPECT_EQ(w.by0->Text(), "1");
    EXPECT_EQ(w.bxf->Text(), "5");
    EXPECT_EQ(w.byf->Text(), "3");
    // "auto" with the stored view 0: the box about the mean position (3, 3, 3) reaching the
    // lowest atom plane along each axis, 2 A away.
    w.Button18->Click();
    EXPECT_EQ(w.bx0->Text(), "1");
    EXPECT_EQ(w.bzf->Text(), "5");
  });
}

}  // namespace

namespace {

// One cell of diamond-cubic silicon (a = 5.4307 A), its cell on the diagonal, sliced in four.
void silicon_cell(SliceList& s) {
  const double a = 5.4307;
  const double basis[8][3] = {{0, 0, 0},     {0.5, 0.5, 0}, {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  for (const auto& b : basis) s.atoms.push_back(atom_at("Si", b[0] * a, b[1] * a, b[2] * a));
  for (int k = 0; k < 3; k++) s.box.size[k] = s.box.cell.m[k][k] = a;
  s.box.lim[2] = -a / 8;
  s.box.th = a / 4;
  s.reslice(4);
}

void answer_fit(const char* a, const char* b) {
  mt::respond_modal<Tquest_form>("quest_form", [a, b](Tquest_form& q) {
    q.answer1->SetText(a);
    q.answer2->SetText(b);
  });
}

}  // namespace

// "fit to lattice xy" says "Failure" and keeps the size when no period lies inside the window
// searched (0.8 to 1.2 times the wave number asked): a period of 0, and 2 A for silicon along
// [100], whose planes are a/4 = 1.3577 A apart (the magnitude still rises at the window's edge,
// 1.667 A). Asked 1.3 A, it finds a/4. "Automatic slice" on an empty supercell refuses and keeps
// the box.
TEST_F(SliceGenerator, FitAndAutomaticSliceRefuseWhenThereIsNothingToFind) {
  silicon_cell(form->edit_supercell());
  run([&](Tslic_gen& w) {
    for (const char* asked : {"0", "2"}) {
      SCOPED_TRACE(asked);
      answer_fit(asked, asked);
      mt::respond_message(ui::mrOk, "Failure");
      mt::respond_message(ui::mrOk, "Failure");
      w.Button29->Click();
      EXPECT_EQ(w.d1set->Text(), "5.43070");
      EXPECT_EQ(w.d2set->Text(), "5.43070");
    }
    answer_fit("1.3", "1.3");
    w.Button29->Click();
    // The atoms span 3 periods of a/4; the box holds one more: the cell's repeat a.
    EXPECT_NEAR(text_number(w.d1set->Text()), 5.4307, 1e-4);
    EXPECT_NEAR(text_number(w.d2set->Text()), 5.4307, 1e-4);
  });
  form->edit_supercell() = SliceList();
  run([&](Tslic_gen& w) {
    mt::respond_message(ui::mrOk, "holds no atoms");
    w.Button5->Click();
    EXPECT_EQ(w.d3set->Text(), "0");
    EXPECT_EQ(w.li2->Text(), "0");
    EXPECT_FALSE(w.botton_OK->Enabled());
  });
  EXPECT_EQ(form->supercell().box.size[2], 0);
  EXPECT_EQ(form->supercell().box.lim[2], 0);
}

// The slice count shown is the nearest whole number to depth over thickness: a thickness taken
// back from its four decimals (5.4307 / 1.3577 = 3.99993) still shows 4 after a fit or UNDO,
// and "slice" then cuts 4. The limits are shown with five decimals.
TEST_F(SliceGenerator, SliceCountIsTheNearestWholeNumberAfterAFitOrUndo) {
  SliceList& s = form->edit_supercell();
  silicon_cell(s);
  run([&](Tslic_gen& w) {
    w.nsset->SetValue(4);
    w.nsset->Click();  // the thickness goes through its text, 1.3577
    ASSERT_EQ(w.stset->Text(), "1.3577");
    answer_fit("1.3", "1.3");
    w.Button29->Click();
    EXPECT_EQ(w.nsset->Value(), 4);
    EXPECT_EQ(w.li2->Text(), "-0.67884");
    w.slicebutton->Click();
    EXPECT_EQ(s.n_slices(), 4);
    w.Button28->Click();
    w.Button28->Click();
    EXPECT_EQ(w.nsset->Value(), 4);
    w.slicebutton->Click();
    EXPECT_EQ(s.n_slices(), 4);
  });
}

// Typed box corners redraw the box at once; while the box is the geometry's box ("geo"), typed
// sizes and lower limits move it too, and the picture shows the new box.
TEST_F(SliceGenerator, TypedSizesAndCornersRedrawTheBox) {
  grid_sample();
  run([&](Tslic_gen& w) {
    const modello& m = form->ball_model;
    w.Button19->Click();  // "geo": the box of the geometry, 0 to 6
    ASSERT_EQ(m.box_hi[0], 6);
    const gfx::Bitmap before = *w.modimage->Picture();
    w.d1set->SetText("4");
    EXPECT_EQ(m.box_hi[0], 4);
    w.li1->SetText("1");
    EXPECT_EQ(m.box_lo[1], 1);
    EXPECT_EQ(m.box_hi[1], 7);
    long changed = 0;
    const gfx::Bitmap& after = *w.modimage->Picture();
    for (int y = 0; y < after.Height(); y++)
      for (int x = 0; x < after.Width(); x++) changed += after.GetPixel(x, y) != before.GetPixel(x, y);
    EXPECT_GT(changed, 100);
    // A corner typed into the box edits needs no "confirm"; the box then stops following the sizes.
    w.bzf->SetText("2.5");
    EXPECT_EQ(m.box_hi[2], 2.5);
    w.d1set->SetText("5");
    EXPECT_EQ(m.box_hi[0], 4);
  });
}
