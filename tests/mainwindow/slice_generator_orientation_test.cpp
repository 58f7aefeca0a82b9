// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's orientation tools and mouse, through its handlers inside the window run
// from the Sample menu: the view from axes, "go index" answered through the tilt dialog, the tool
// bar turns, the cell rotation and its undo, the tilt and directions tabs, the mouse modes and
// the picture copy and save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "tests/mainwindow/slice_generator_fixture.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/tiltform.h"

namespace mt = marvitel::testing;
using namespace slice_generator_test;

namespace {


// The view matrix Rz(phi) Rx(theta) Rz(psi), written out independently of the code under test.
void view_matrix(double phi, double theta, double psi, double M[3][3]) {
  auto rz = [](double a, double R[3][3]) {
    const double c = std::cos(a), s = std::sin(a);
    const double t[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) R[i][j] = t[i][j];
  };
  auto mul = [](const double A[3][3], const double B[3][3], double C[3][3]) {
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        C[i][j] = 0;
        for (int k = 0; k < 3; k++) C[i][j] += A[i][k] * B[k][j];
      }
  };
  double A[3][3], B[3][3], C[3][3], T[3][3];
  rz(phi, A);
  const double c = std::cos(theta), s = std::sin(theta);
  const double X[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  rz(psi, C);
  mul(A, X, T);
  mul(T, C, B);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) M[i][j] = B[i][j];
}

double matrix_distance(const double A[3][3], const double B[3][3]) {
  double d = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) d = std::max(d, std::fabs(A[i][j] - B[i][j]));
  return d;
}

class SliceOrientation : public SliceGeneratorTest {
 protected:
  // Answers the next "go index" with these three directions.
  static void answer_go_index(const char* zone[3], const char* x[3], const char* y[3], bool use_cell,
                              int result = ui::mrOk) {
    mt::respond_modal<Ttiltform>(
        "tiltform",
        [=](Ttiltform& t) {
          ui::Edit* boxes[3][3] = {{t.zax1, t.zax2, t.zax3}, {t.xax1, t.xax2, t.xax3}, {t.yax1, t.yax2, t.yax3}};
          const char* const* texts[3] = {zone, x, y};
          for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) boxes[r][c]->SetText(texts[r][c]);
          t.useUC->SetChecked(use_cell);
        },
        result);
  }
};

TEST_F(SliceOrientation, ViewFromAxesRebuildsRandomViewMatrices) {
  grid_sample();
  run([](Tslic_gen& w) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> turn(-M_PI, M_PI), tilt(1e-6, M_PI - 1e-6);
    double worst = 0;
    for (int n = 0; n < 1000; n++) {
      const double phi = turn(gen), theta = tilt(gen), psi = turn(gen);
      double M[3][3], R[3][3];
      view_matrix(phi, theta, psi, M);
      const vect3D b(M[0][2], M[1][2], M[2][2]), x(M[0][0], M[1][0], M[2][0]), y(M[0][1], M[1][1], M[2][1]);
      ASSERT_TRUE(w.view_from_axes(b, x, y));
      view_matrix(w.view_phi, w.view_theta, w.view_psi, R);
      worst = std::max(worst, matrix_distance(M, R));
    }
    EXPECT_LT(worst, 1e-12);
  });
}

TEST_F(SliceOrientation, ViewFromAxesSpecialFrames) {
  grid_sample();
  run([](Tslic_gen& w) {
    struct Case {
      vect3D b, x, y;
      double phi, theta, psi;
    } cases[] = {
        {{1, 1, 0}, {1, -1, 0}, {0, 0, -1}, 3 * M_PI / 4, M_PI / 2, M_PI},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 0, 0, M_PI / 2},
        // Looking along -z is the turned-over view, not the view along +z.
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, 0, M_PI, 0},
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, 0, M_PI, M_PI / 2},
    };
    for (const Case& c : cases) {
      ASSERT_TRUE(w.view_from_axes(c.b, c.x, c.y));
      EXPECT_NEAR(w.view_phi, c.phi, 1e-12);
      EXPECT_NEAR(w.view_theta, c.theta, 1e-12);
      EXPECT_NEAR(w.view_psi, c.psi, 1e-12);
      // The frame handed in is the frame of the view found.
      double R[3][3];
      view_matrix(w.view_phi, w.view_theta, w.view_psi, R);
      const vect3D bn = c.b / c.b.norm();
      EXPECT_NEAR(R[0][2], bn.x, 1e-12);
      EXPECT_NEAR(R[1][2], bn.y, 1e-12);
      EXPECT_NEAR(R[2][2], bn.z, 1e-12);
    }
    // A direction of length 0 is refused and the view stays.
    const double before[3] = {w.view_phi, w.view_theta, w.view_psi};
    EXPECT_FALSE(w.view_from_axes(vect3D(0, 0, 0), vect3D(1, 0, 0), vect3D(0, 1, 0)));
    EXPECT_EQ(w.view_phi, before[0]);
    EXPECT_EQ(w.view_theta, before[1]);
    EXPECT_EQ(w.view_psi, before[2]);
  });
}

TEST_F(SliceOrientation, GoIndexTurnsGoldSoThatTheZoneAxisBecomesZ) {
  gold_cell();
  run([this](Tslic_gen& w) {
    // From the zero view the dialog offers the crystal axes.
    mt::respond_modal<Ttiltform>(
        "tiltform",
        [](Ttiltform& t) {
          EXPECT_EQ(t.zax1->Text() + t.zax2->Text() + t.zax3->Text(), "001");
          EXPECT_EQ(t.xax1->Text() + t.xax2->Text() + t.xax3->Text(), "100");
          EXPECT_EQ(t.yax1->Text() + t.yax2->Text() + t.yax3->Text(), "010");
          EXPECT_FALSE(t.clc_i->Visible());
          EXPECT_FALSE(t.tiltx->Visible());
          EXPECT_NEAR(t.beam_energy, 200, 0);
          t.useUC->SetChecked(false);
        });
    w.Button12->Click();
    EXPECT_EQ(w.view_phi, 0);
    EXPECT_EQ(w.view_theta, 0);
    EXPECT_EQ(w.view_psi, 0);

    const char* zone[3] = {"1", "1", "0"};
    const char* x[3] = {"1", "-1", "0"};
    const char* y[3] = {"0", "0", "-1"};
    answer_go_index(zone, x, y, true);  // the cell matrix is a times the identity
    w.Button12->Click();
    EXPECT_NEAR(w.view_phi, 3 * M_PI / 4, 1e-12);
    EXPECT_NEAR(w.view_theta, M_PI / 2, 1e-12);
    EXPECT_NEAR(w.view_psi, M_PI, 1e-12);
    // The nearest whole degrees: 135, 90, 180.
    EXPECT_EQ(w.rotset->Value(), 135);
    EXPECT_EQ(w.tiltset->Value(), 90);
    EXPECT_EQ(w.tiltset2->Value(), 180);

    w.RA->SetChecked(false);
    w.Button13->Click();
    const atom_& p = form->supercell().atom(0);
    const atom_& q = form->supercell().atom(1);  // (a/2)[110] from atom 0
    EXPECT_NEAR(q.x - p.x, 0, 1e-6);
    EXPECT_NEAR(q.y - p.y, 0, 1e-6);
    EXPECT_NEAR(std::fabs(q.z - p.z), a / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(std::fabs(q.z - p.z), 2.883758, 1e-6);
    EXPECT_EQ(w.view_phi, 0);
    EXPECT_EQ(w.view_theta, 0);
    EXPECT_EQ(w.view_psi, 0);
  });
}

TEST_F(SliceOrientation, GoIndexRefusalsChangeNothing) {
  gold_cell();
  run([](Tslic_gen& w) {
    w.view_phi = 0.3;
    w.view_theta = 0.2;
    w.view_psi = 0.1;
    const char* zero[3] = {"0", "0", "0"};
    const char* x[3] = {"1", "0", "0"};
    const char* y[3] = {"0", "1", "0"};
    answer_go_index(zero, x, y, false);
    mt::respond_message(ui::mrOk, "length 0");
    w.Button12->Click();
    const char* zone[3] = {"0", "0", "1"};
    answer_go_index(zone, x, y, false, ui::mrCancel);
    w.Button12->Click();
    // A cell matrix of determinant 0 cannot turn indices into directions.
    w.geo.cell = mat3D();
    answer_go_index(zone, x, y, true);
    mt::respond_message(ui::mrOk, "Your unit cell matrix is 0");
    w.Button12->Click();
    EXPECT_EQ(w.view_phi, 0.3);
    EXPECT_EQ(w.view_theta, 0.2);
    EXPECT_EQ(w.view_psi, 0.1);
    EXPECT_EQ(w.tilt_dialog, tiltform);
  });
}

TEST_F(SliceOrientation, ToolBarTurnsUndoEachOther) {
  grid_sample();
  run([](Tslic_gen& w) {
    const double start[3] = {0.4, 1.1, -0.7};
    double S[3][3];
    view_matrix(start[0], start[1], start[2], S);
    const std::vector<std::vector<ui::ToolButton*>> sequences = {
        {w.ToolButton13, w.ToolButton13, w.ToolButton13, w.ToolButton13},
        {w.ToolButton13, w.ToolButton14},
        {w.ToolButton9, w.ToolButton11},
        {w.ToolButton10, w.ToolButton12},
        {w.ToolButton5, w.ToolButton6},
        {w.ToolButton7}};
    for (const auto& seq : sequences) {
      w.view_phi = start[0];
      w.view_theta = start[1];
      w.view_psi = start[2];
      for (ui::ToolButton* b : seq) ASSERT_TRUE(b->user_click());
      double R[3][3];
      view_matrix(w.view_phi, w.view_theta, w.view_psi, R);
      EXPECT_LT(matrix_distance(S, R), 1e-9) << seq.front()->Name() << " " << seq.back()->Name();
    }
    // One quarter turn about the beam: M Rz(90), so the new screen x axis is the old y axis.
    w.view_phi = start[0];
    w.view_theta = start[1];
    w.view_psi = start[2];
    w.ToolButton13->Click();
    double R[3][3];
    view_matrix(w.view_phi, w.view_theta, w.view_psi, R);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(R[i][0], S[i][1], 1e-12);
      EXPECT_NEAR(R[i][2], S[i][2], 1e-12);
    }
    // From the zero view ToolButton10 looks along -y: theta exactly pi/2, shown as 90.
    w.Button23->Click();
    w.ToolButton10->Click();
    EXPECT_NEAR(w.view_theta, M_PI / 2, 1e-15);
    EXPECT_EQ(w.tiltset->Value(), 90);
    w.tiltset->Click();
    EXPECT_NEAR(w.view_theta, 90 * 0.01745329277777778, 1e-15);
  });
}

TEST_F(SliceOrientation, CellRotationAndItsUndoReturnTheAtoms) {
  grid_sample();
  const std::vector<atom_> start = form->supercell().atoms;
  const mat3D cell = form->supercell().box.cell;
  run([&](Tslic_gen& w) {
    w.RA->SetChecked(false);
    w.view_phi = 0.5;
    w.view_theta = 0.9;
    w.view_psi = -1.3;
    w.Button13->Click();
    // Every atom r went to M^T r.
    double M[3][3];
    view_matrix(0.5, 0.9, -1.3, M);
    for (size_t i = 0; i < start.size(); i++) {
      const atom_& r = start[i];
      const atom_& t = form->supercell().atoms[i];
      EXPECT_NEAR(t.x, M[0][0] * r.x + M[1][0] * r.y + M[2][0] * r.z, 1e-12);
      EXPECT_NEAR(t.y, M[0][1] * r.x + M[1][1] * r.y + M[2][1] * r.z, 1e-12);
      EXPECT_NEAR(t.z, M[0][2] * r.x + M[1][2] * r.y + M[2][2] * r.z, 1e-12);
    }
    // "rot axis too" turned the cell vectors; "UNDO last rotation" turns them back with the atoms.
    EXPECT_GT(std::fabs(w.geo.cell.m[0][1]), 0.1);
    w.Button57->Click();
    for (size_t i = 0; i < start.size(); i++) {
      EXPECT_NEAR(form->supercell().atoms[i].x, start[i].x, 1e-9);
      EXPECT_NEAR(form->supercell().atoms[i].y, start[i].y, 1e-9);
      EXPECT_NEAR(form->supercell().atoms[i].z, start[i].z, 1e-9);
    }
    EXPECT_EQ(w.view_theta, 0);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) EXPECT_EQ(w.geo.cell.m[r][c], cell.m[r][c]);
    EXPECT_EQ(w.tr1_x->Text(), "2.00000");
    // The window's UNDO takes the inverse turn back.
    w.Button28->Click();
    EXPECT_NEAR(form->supercell().atoms[0].x, M[0][0] * 1 + M[1][0] * 1 + M[2][0] * 1, 1e-9);
  });
}

TEST_F(SliceOrientation, UndoRotationBeforeAnyRotationAndRefitAfterRotation) {
  grid_sample();
  const std::vector<atom_> start = form->supercell().atoms;
  run([&](Tslic_gen& w) {
    w.view_phi = 0.2;
    w.Button57->Click();
    EXPECT_EQ(w.view_phi, 0);
    for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(form->supercell().atoms[i].x, start[i].x);
    // With "refit after rotation" the turned atoms start at 0 again.
    w.view_theta = 0.7;
    w.Button13->Click();
    for (int k = 0; k < 3; k++) EXPECT_NEAR(form->supercell().min_coord(k), 0, 1e-12);
  });
}

// "refit after rotation" (on by default) shifts the turned atoms; the undo of the rotation takes
// the shift back too, and so does the window's UNDO, in one step.
TEST_F(SliceOrientation, UndoOfARefittedRotationReturnsAtomsAndBox) {
  grid_sample();
  const std::vector<atom_> start = form->supercell().atoms;
  auto expect_start = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(form->supercell().atoms.size(), start.size());
    for (size_t i = 0; i < start.size(); i++) {
      EXPECT_NEAR(form->supercell().atoms[i].x, start[i].x, 1e-9);
      EXPECT_NEAR(form->supercell().atoms[i].y, start[i].y, 1e-9);
      EXPECT_NEAR(form->supercell().atoms[i].z, start[i].z, 1e-9);
    }
  };
  run([&](Tslic_gen& w) {
    ASSERT_TRUE(w.RA->Checked());
    w.Button19->Click();  // selection box = the geometry's box, 0..6
    w.view_phi = 0.5;
    w.view_theta = 0.9;
    w.view_psi = -1.3;
    w.Button13->Click();
    // The turned and refitted atoms start at 0; the first was M^T (1, 1, 1) before the shift.
    double M[3][3];
    view_matrix(0.5, 0.9, -1.3, M);
    double turned[3], low[3] = {1e9, 1e9, 1e9};
    for (const atom_& r : start)
      for (int k = 0; k < 3; k++) low[k] = std::min(low[k], M[0][k] * r.x + M[1][k] * r.y + M[2][k] * r.z);
    for (int k = 0; k < 3; k++) turned[k] = M[0][k] + M[1][k] + M[2][k] - low[k];
    EXPECT_NEAR(form->supercell().atoms[0].x, turned[0], 1e-9);
    EXPECT_NEAR(form->supercell().atoms[0].y, turned[1], 1e-9);
    EXPECT_NEAR(form->supercell().atoms[0].z, turned[2], 1e-9);

    w.Button57->Click();
    expect_start("UNDO last rotation");
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(w.geo.lim[k], 0, 1e-12);
      EXPECT_NEAR(w.geo.size[k], 6, 1e-12);
      EXPECT_NEAR(form->ball_model.box_lo[k], 0, 1e-12);
      EXPECT_NEAR(form->ball_model.box_hi[k], 6, 1e-12);
    }
    EXPECT_EQ(w.d1set->Text(), "6.00000");

    // The window's UNDO after a rotation with refit gives the atoms before the rotation.
    w.view_theta = 0.7;
    w.Button13->Click();
    w.Button28->Click();
    expect_start("UNDO");
    for (int k = 0; k < 3; k++) EXPECT_NEAR(w.geo.size[k], 6, 1e-12);
  });
}

TEST_F(SliceOrientation, TiltTabTakesTheSampleTiltAndTurnsTheCell) {
  grid_sample();
  form->param_table.set(12, 10.0f);
  form->param_table.set(13, -2.5f);
  const std::vector<atom_> start = form->supercell().atoms;
  run([&](Tslic_gen& w) {
    w.mem_tilt->Click();
    EXPECT_EQ(w.rx->Text(), "10.0000");
    EXPECT_EQ(w.ry->Text(), "-2.5000");
    w.ry->SetText("0");
    w.Button3->Click();
    // 10 mrad about y: lengths and y stay, every atom turns by 0.01 rad.
    for (size_t i = 0; i < start.size(); i++) {
      const atom_& r = start[i];
      const atom_& t = form->supercell().atoms[i];
      EXPECT_NEAR(t.y, r.y, 1e-12);
      const double before = std::hypot(r.x, r.z), after = std::hypot(t.x, t.z);
      EXPECT_NEAR(after, before, 1e-12);
      const double turn = std::acos(std::min(1.0, (r.x * t.x + r.z * t.z) / (before * after)));
      EXPECT_NEAR(turn, 0.01, 1e-7);
    }
    w.Button28->Click();
    EXPECT_EQ(form->supercell().atoms[5].x, start[5].x);
  });
}

TEST_F(SliceOrientation, DirectionGroupsStayAPermutation) {
  grid_sample();
  run([](Tslic_gen& w) {
    struct Case {
      ui::RadioGroup* group;
      int item;
      int h, v, s;
    } cases[] = {
        {w.co1, 1, 1, 0, 2},  // H takes V's axis: V moves to the free one
        {w.co1, 2, 2, 0, 1},  // H takes slice's axis: slice moves
        {w.co2, 2, 0, 2, 1},  // V takes H's axis: H moves
        {w.co3, 2, 0, 1, 2},  // slice takes V's axis: V moves
        {w.co3, 1, 0, 2, 1},
    };
    for (const Case& c : cases) {
      c.group->SetItemIndex(c.item);  // as a click does: the group's OnClick
      EXPECT_EQ(w.co1->ItemIndex(), c.h);
      EXPECT_EQ(w.co2->ItemIndex(), c.v);
      EXPECT_EQ(w.co3->ItemIndex(), c.s);
    }
  });
}

TEST_F(SliceOrientation, SpinEditsSetTheAnglesOnlyWhenClickedOrLeft) {
  grid_sample();
  run([](Tslic_gen& w) {
    w.update_on->SetChecked(true);  // has no effect: the change events are bound to nothing
    ASSERT_TRUE(w.rotset->user_set_text("30"));
    EXPECT_EQ(w.view_phi, 0);
    w.rotset->SetFocus();
    w.tiltset2->SetFocus();  // leaving rotset
    EXPECT_NEAR(w.view_phi, 30 * 3.1415927 / 180, 1e-12);
    w.tiltset->SetValue(45);
    w.Button35->Click();  // "go angle"
    EXPECT_NEAR(w.view_theta, 45 * 3.1415927 / 180, 1e-12);
  });
}

TEST_F(SliceOrientation, MouseModesSetCursorAndButtons) {
  grid_sample();
  run([](Tslic_gen& w) {
    EXPECT_TRUE(w.Bmodo1->Down());
    EXPECT_FALSE(w.Bmodo3->Visible());
    struct Case {
      ui::ToolButton* button;
      int mode, cursor;
    } cases[] = {{w.Bmodo2, 1, ui::crHandPoint}, {w.Bmodo4, 3, ui::crDrag}, {w.Bmodo5, 4, ui::crDrag},
                 {w.Bmodo1, 0, ui::crCross}};
    for (const Case& c : cases) {
      c.button->Click();
      EXPECT_EQ(w.mouse_mode, c.mode);
      EXPECT_EQ(w.modimage->Cursor(), c.cursor);
      for (ui::ToolButton* b : {w.Bmodo1, w.Bmodo2, w.Bmodo3, w.Bmodo4, w.Bmodo5}) EXPECT_EQ(b->Down(), b == c.button);
    }
    w.Bmodo3->Click();
    EXPECT_EQ(w.mouse_mode, 2);
  });
}

// Finds a pixel of the picture over one of the atoms first..first+2 (a column along the beam in
// the zero view); -1, -1 when none.
void pixel_of_atom(int first, int& px, int& py) {
  px = py = -1;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < 480; x += 2) {
      const int a = Form1->ball_model.pick(x, y);
      if (a >= first && a < first + 3) {
        px = x;
        py = y;
        return;
      }
    }
}

TEST_F(SliceOrientation, MouseDistanceBoxCornersDragAndPick) {
  grid_sample();
  run([this](Tslic_gen& w) {
    int x0, y0, x1, y1;
    pixel_of_atom(0, x0, y0);   // x = y = 1
    pixel_of_atom(24, x1, y1);  // x = y = 5
    ASSERT_GE(x0, 0);
    ASSERT_GE(x1, 0);
    w.atom_bar1->SetPanelText(3, "");
    ASSERT_TRUE(w.modimage->user_mouse_move(0, x0, y0));
    EXPECT_EQ(w.atom_bar1->PanelText(3), "Si");
    EXPECT_LT(w.hover_atom, 3);
    // Mode 0: a click picks the atom into the modify tab.
    ASSERT_TRUE(w.modimage->user_click());
    EXPECT_EQ(w.cox->Text(), "1.0000");
    EXPECT_EQ(w.picked_atom, w.hover_atom);

    // Mode 3: press on atom 0, release on atom 26.
    w.Bmodo4->Click();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.modimage->user_mouse_down(ui::mbLeft, 0, x0, y0);
    w.modimage->user_mouse_move(0, x1, y1);
    w.modimage->user_mouse_up(ui::mbLeft, 0, x1, y1);
    // Pressing and releasing on one atom gives zeros.
    w.modimage->user_mouse_down(ui::mbLeft, 0, x1, y1);
    w.modimage->user_mouse_up(ui::mbLeft, 0, x1, y1);
    // Atoms deleted since the pointer passed are not measured.
    w.measure_from = 500;
    w.modimage->user_mouse_up(ui::mbLeft, 0, x1, y1);
    const std::string lines = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(lines.find("dx=4.000000 dy=4.000000  dxy=5.656854\n"), std::string::npos);
    EXPECT_NE(lines.find("dx=0.000000 dy=0.000000  dxy=0.000000\n"), std::string::npos);
    EXPECT_EQ(lines.find("dxy", lines.find("dxy=0.000000") + 1), std::string::npos);

    // Mode 4 in the zero view: the corners land near the two atoms' x and y (a ball's radius).
    w.Bmodo5->Click();
    w.modimage->user_mouse_down(ui::mbLeft, 0, x0, y0);
    w.modimage->user_mouse_up(ui::mbLeft, 0, x1, y1);
    EXPECT_NEAR(text_number(w.bx0->Text()), 1, 0.5);
    EXPECT_NEAR(text_number(w.by0->Text()), 1, 0.5);
    EXPECT_NEAR(text_number(w.bxf->Text()), 5, 0.5);
    EXPECT_NEAR(text_number(w.byf->Text()), 5, 0.5);
    EXPECT_EQ(form->ball_model.box_hi[0], text_number(w.bxf->Text()));

    // Mode 1: a drag of zero length turns nothing; a drag of 100 pixels turns by about 0.1.
    w.Bmodo2->Click();
    w.modimage->user_mouse_down(ui::mbLeft, 0, 100, 100);
    w.modimage->user_mouse_up(ui::mbLeft, 0, 100, 100);
    EXPECT_NEAR(w.view_theta, 0, 1e-12);
    w.modimage->user_mouse_down(ui::mbLeft, 0, 100, 100);
    w.modimage->user_mouse_up(ui::mbLeft, 0, 200, 100);
    double R[3][3];
    view_matrix(w.view_phi, w.view_theta, w.view_psi, R);
    EXPECT_NEAR(std::acos(R[2][2]), 0.1, 0.01);  // the beam axis tilted off z
  });
}

// The "slice N" view shows the middle layer of a grid with Si at z = 1, O at z = 3 and Au at
// z = 5: the pick, the delete, the distance, the selection and the box corners name that layer's
// atoms in angstrom. The picture has x down and y to the right, so the atom drawn top left is
// (1, 1, 3) and the one drawn bottom right (5, 5, 3).
TEST_F(SliceOrientation, SliceViewPicksMeasuresAndBoxesItsOwnAtoms) {
  const char* layer[3] = {"Si", "O", "Au"};
  SliceList& s = form->edit_supercell();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) s.atoms.push_back(atom_at(layer[k], 1 + 2 * i, 1 + 2 * j, 1 + 2 * k));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 6;
    s.box.cell.m[k][k] = 2;
  }
  s.box.th = 2;
  s.reslice(3);
  auto count = [&](const char* symbol) {
    int n = 0;
    for (const atom_& a : form->supercell().atoms) n += std::string(a.symbol) == symbol;
    return n;
  };
  run([&](Tslic_gen& w) {
    w.setnsl->SetValue(1);
    w.singletot->SetItemIndex(1);
    ASSERT_EQ(w.naread->Text(), "9");
    // The drawn points nearest the top-left and the bottom-right corner.
    const modello& m = Form1->ball_model;
    int corner[2][2] = {{-1, -1}, {-1, -1}};
    double best[2] = {1e9, -1e9};
    for (int i = 0; i < m.n_points; i++) {
      if (m.point_index[i] < 0) continue;  // box corners and axes
      const int column = static_cast<int>(m.px[i] * 479 + 0.5), row = static_cast<int>(m.py[i] * 479 + 0.5);
      if (column + row < best[0]) best[0] = column + row, corner[0][0] = column, corner[0][1] = row;
      if (column + row > best[1]) best[1] = column + row, corner[1][0] = column, corner[1][1] = row;
    }
    ASSERT_GE(corner[0][0], 0);

    // Mode 3: the distance between the two corner atoms.
    w.Bmodo4->Click();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    w.modimage->user_mouse_move(0, corner[0][0], corner[0][1]);
    w.modimage->user_mouse_down(ui::mbLeft, 0, corner[0][0], corner[0][1]);
    w.modimage->user_mouse_move(0, corner[1][0], corner[1][1]);
    w.modimage->user_mouse_up(ui::mbLeft, 0, corner[1][0], corner[1][1]);
    const std::string lines = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(lines.find("dx=4.000000 dy=4.000000  dxy=5.656854\n"), std::string::npos) << lines;
    // The read-out over the bottom-right atom, in angstrom.
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(w.atom_bar1->PanelText(4).c_str(), "%lf %lf", &x, &y), 2);
    EXPECT_NEAR(x, 5, 0.03);
    EXPECT_NEAR(y, 5, 0.03);
    EXPECT_EQ(w.atom_bar1->PanelText(3), "O");

    // Mode 4: the box corners from the two atoms.
    w.Bmodo5->Click();
    w.modimage->user_mouse_down(ui::mbLeft, 0, corner[0][0], corner[0][1]);
    w.modimage->user_mouse_up(ui::mbLeft, 0, corner[1][0], corner[1][1]);
    EXPECT_NEAR(text_number(w.bx0->Text()), 1, 0.03);
    EXPECT_NEAR(text_number(w.by0->Text()), 1, 0.03);
    EXPECT_NEAR(text_number(w.bxf->Text()), 5, 0.03);
    EXPECT_NEAR(text_number(w.byf->Text()), 5, 0.03);

    // Mode 2: a rectangle over the whole picture selects the nine O atoms of the supercell.
    w.Bmodo3->Click();
    w.modimage->user_mouse_down(ui::mbLeft, 0, 0, 0);
    w.modimage->user_mouse_up(ui::mbLeft, 0, 479, 479);
    ASSERT_EQ(w.selection.count, 9);
    for (int i = 0; i < w.selection.count; i++)
      EXPECT_STREQ(form->supercell().atom(w.selection[i]).symbol, "O");

    // Mode 0: hover and click pick the top-left O atom; "delete" removes it and nothing else.
    w.Bmodo1->Click();
    w.modimage->user_mouse_move(0, corner[0][0], corner[0][1]);
    EXPECT_EQ(w.atom_bar1->PanelText(3), "O");
    w.modimage->user_click();
    EXPECT_EQ(w.el_name->Text(), "O");
    EXPECT_EQ(w.cox->Text(), "1.0000");
    EXPECT_EQ(w.coy->Text(), "1.0000");
    EXPECT_EQ(w.coz->Text(), "3.0000");
    w.Button1->Click();
    EXPECT_EQ(count("O"), 8);
    EXPECT_EQ(count("Si"), 9);
    EXPECT_EQ(count("Au"), 9);
    for (const atom_& a : form->supercell().atoms)
      EXPECT_FALSE(a.x == 1 && a.y == 1 && a.z == 3) << a.symbol;
    // The view follows the deletion: eight atoms, and the next pick is still an O atom.
    EXPECT_EQ(w.naread->Text(), "8");
    w.modimage->user_mouse_move(0, corner[1][0], corner[1][1]);
    w.modimage->user_click();
    EXPECT_EQ(w.el_name->Text(), "O");
    EXPECT_EQ(w.cox->Text(), "5.0000");
    EXPECT_EQ(w.coz->Text(), "3.0000");
  });
}

// Drawn centre of an atom: the ball model keeps its place as fractions of the 479-pixel span,
// along the columns and down the rows.
void drawn_centre_of(int atom, int& column, int& row) {
  const modello& m = Form1->ball_model;
  column = row = -1;
  for (int i = 0; i < m.n_points; i++)
    if (m.point_index[i] == atom) {
      column = static_cast<int>(m.px[i] * 479 + 0.5);
      row = static_cast<int>(m.py[i] * 479 + 0.5);
    }
}

// The picture is the model seen from +z with x down and y to the right. The pointer read-out and
// the box corners of mode 4 are the model coordinates of the atom drawn under the pointer (grid
// atom 9i + 3j + k sits at (1 + 2i, 1 + 2j, 1 + 2k)), in the view down z and in the two views
// along y; a drag turns the near side of the model the way the pointer goes.
TEST_F(SliceOrientation, MouseFollowsThePictureUnmirrored) {
  grid_sample();
  run([](Tslic_gen& w) {
    int column, row;
    drawn_centre_of(20, column, row);  // (5, 1, 5): low and left
    EXPECT_GT(row, 240);
    EXPECT_LT(column, 240);
    w.modimage->user_mouse_move(0, column, row);
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(w.atom_bar1->PanelText(4).c_str(), "%lf %lf", &x, &y), 2);
    EXPECT_NEAR(x, 5, 0.03);
    EXPECT_NEAR(y, 1, 0.03);

    struct View {
      double theta;
      ui::Edit *low, *high;
    } views[] = {{0, w.by0, w.byf}, {M_PI / 2, w.bz0, w.bzf}, {-M_PI / 2, w.bz0, w.bzf}};
    w.Bmodo5->Click();
    for (const View& v : views) {
      SCOPED_TRACE(v.theta);
      w.view_phi = w.view_psi = 0;
      w.view_theta = v.theta;
      w.plotnow->Click();
      int c0, r0, c1, r1;
      drawn_centre_of(3, c0, r0);   // (1, 3, 1)
      drawn_centre_of(23, c1, r1);  // (5, 3, 5)
      w.modimage->user_mouse_down(ui::mbLeft, 0, c0, r0);
      w.modimage->user_mouse_up(ui::mbLeft, 0, c1, r1);
      EXPECT_NEAR(text_number(w.bx0->Text()), 1, 0.03);
      EXPECT_NEAR(text_number(v.low->Text()), v.theta == 0 ? 3 : 1, 0.03);
      EXPECT_NEAR(text_number(w.bxf->Text()), 5, 0.03);
      EXPECT_NEAR(text_number(v.high->Text()), v.theta == 0 ? 3 : 5, 0.03);
    }

    // Atom 14 at (3, 3, 5) is drawn over atom 12 at (3, 3, 1) in the view down z. Dragged right,
    // the near one moves right of the far one; dragged down, below it.
    w.Bmodo2->Click();
    struct Drag {
      int dx, dy;
    } drags[] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
    for (const Drag& d : drags) {
      SCOPED_TRACE(testing::Message() << d.dx << " " << d.dy);
      w.view_phi = w.view_theta = w.view_psi = 0;
      w.plotnow->Click();
      w.modimage->user_mouse_down(ui::mbLeft, 0, 200, 200);
      w.modimage->user_mouse_up(ui::mbLeft, 0, 200 + d.dx, 200 + d.dy);
      int c_near, r_near, c_far, r_far;
      drawn_centre_of(14, c_near, r_near);
      drawn_centre_of(12, c_far, r_far);
      // 4 A turned by 0.1 rad: 0.4 A, about twenty pixels; nothing across the drag.
      const int along = d.dx != 0 ? c_near - c_far : r_near - r_far;
      const int across = d.dx != 0 ? r_near - r_far : c_near - c_far;
      EXPECT_GT(along * (d.dx + d.dy), 15 * 100);
      EXPECT_LE(std::abs(across), 1);
    }
  });
}

TEST_F(SliceOrientation, PictureGoesToTheClipboardAndToAFileOfAnyNameLength) {
  grid_sample();
  ui::clipboard().Clear();
  run([](Tslic_gen& w) {
    w.ToolButton2->Click();
    gfx::Bitmap copy;
    ASSERT_TRUE(ui::clipboard().GetBitmap(copy));
    EXPECT_EQ(copy.Width(), 480);
    EXPECT_EQ(copy.GetPixel(240, 240), w.modimage->Picture()->GetPixel(240, 240));
    const std::string name = std::string(150, 'm') + ".jpg";  // bitmap format whatever the extension
    mt::respond_save_file(name);
    w.ToolButton8->Click();
    gfx::Bitmap saved;
    ASSERT_TRUE(saved.LoadFromBmpFile(name));
    EXPECT_EQ(saved.Width(), 480);
    mt::respond_cancel_file();
    w.ToolButton8->Click();
  });
}

}  // namespace
