// SPDX-License-Identifier: GPL-3.0-or-later
// The Howie-Whelan window opened from the Windows menu: the dark-field image against the two-beam
// closed form, the controls copied into the grid's settings, the test columns, the domain table
// tied to domain numbers, and the drawing and reordering commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "strain/windows/hw_window.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

// A small grid whose nodes all differ, so that any reordering shows.
void patterned(evl_object& grid) {
  const int sizes[3] = {3, 2, 4};
  const double steps[3] = {1.0, 2.0, 3.0};
  grid.init_grid(sizes, steps);
  for (int i = 0; i <= 3; i++)
    for (int j = 0; j <= 2; j++)
      for (int k = 0; k <= 4; k++) {
        grid.nodes[i][j][k].ux = i + 10 * j + 100 * k;
        grid.nodes[i][j][k].uy = 0.5 * i - j;
        grid.nodes[i][j][k].uz = i * j * k + 0.25 * k * k;
      }
}

void expect_same_nodes(const evl_object& a, const evl_object& b) {
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  ASSERT_EQ(a.nz, b.nz);
  for (int i = 0; i <= a.nx; i++)
    for (int j = 0; j <= a.ny; j++)
      for (int k = 0; k <= a.nz; k++) {
        ASSERT_EQ(a.nodes[i][j][k].ux, b.nodes[i][j][k].ux) << i << " " << j << " " << k;
        ASSERT_EQ(a.nodes[i][j][k].uy, b.nodes[i][j][k].uy);
        ASSERT_EQ(a.nodes[i][j][k].uz, b.nodes[i][j][k].uz);
      }
}

class HwWindow : public menu_testing::MenuFixture {
 protected:
  THWwin& open() {
    run({"Windows", "HWdriver"});
    EXPECT_NE(HWwin, nullptr);
    return *HWwin;
  }
  std::string click(ui::Button* b) {
    ::testing::internal::CaptureStdout();
    b->Click();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(HwWindow, OpensOnceAndReopensAfterClose) {
  THWwin& w = open();
  EXPECT_EQ(w.Caption(), "HWwin");
  EXPECT_EQ(form->closed_hw, 0);
  EXPECT_EQ(w.domcomp->RowCount(), 11);
  EXPECT_EQ(w.domcomp->ColCount(), 2);
  open();
  EXPECT_EQ(HWwin, &w);
  w.Close();
  EXPECT_EQ(form->closed_hw, 1);
  open();
  EXPECT_NE(HWwin, &w);
}

TEST_F(HwWindow, DarkFieldOfAPerfectCrystalIsTheTwoBeamClosedForm) {
  THWwin& w = open();
  const int sizes[3] = {2, 2, 21};
  const double steps[3] = {1.0, 1.0, 100.0};  // nodes 0 .. 20: 2000 A thick
  form->fe_grid.init_grid(sizes, steps);
  w.calc_met->SetItemIndex(1);
  w.epsi_set->SetText("1e-8");
  click(w.Button5);
  const dali_im_cl& points = form->point_image;
  ASSERT_EQ(points.count, 4);
  for (int p = 0; p < 4; p++) EXPECT_NEAR(points.values[p] / 0.252691, 1.0, 2e-5);
  EXPECT_EQ(form->fe_grid.verbose, 0);
  EXPECT_DOUBLE_EQ(form->fe_grid.eps, 1e-8);
  // "plot" shows the list as an image of the archive.
  const int before = form->archive.count();
  click(w.Button6);
  EXPECT_EQ(form->archive.count(), before + 1);
}

TEST_F(HwWindow, AdfRunCopiesItsControlsAndModeActsFromTheNextRun) {
  THWwin& w = open();
  const int sizes[3] = {1, 1, 4};
  const double steps[3] = {1.0, 1.0, 10.0};
  form->fe_grid.init_grid(sizes, steps);
  evl_object& g = form->fe_grid;
  w.sig_set->SetText("25");
  w.m21->SetText("14");
  w.MSH->SetValue(2);
  w.plushalf->SetChecked(true);
  w.shape_set->SetItemIndex(2);
  w.mu_m1->SetText("0.01");
  w.mmode->SetChecked(true);
  struct Case {
    bool too_large, smooth;
    int limit_mode;
  };
  for (const Case& c : {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
    w.zm->SetChecked(c.too_large);
    w.smt->SetChecked(c.smooth);
    g.adf_mode = 0;
    click(w.Button13);
    EXPECT_EQ(g.limit_mode, c.limit_mode) << c.too_large << c.smooth;
  }
  EXPECT_DOUBLE_EQ(g.sigma, 0.025);
  EXPECT_EQ(g.z_material1[0], 31);
  EXPECT_EQ(g.z_material2[0], 14);
  EXPECT_EQ(g.z_material2[1], 33);
  EXPECT_EQ(g.material_shift, 2);
  EXPECT_EQ(g.average_x, 1);
  EXPECT_EQ(g.shape, 2);
  EXPECT_FLOAT_EQ(g.absorption_u, 0.01f);
  EXPECT_FLOAT_EQ(g.huang_factor, 0.01f);
  EXPECT_FLOAT_EQ(g.dead_layer, 4.0f);
  EXPECT_EQ(g.adf_mode, 1);
  EXPECT_EQ(form->point_image.count, 1);
}

TEST_F(HwWindow, TestColumnsPrintTheirChecks) {
  THWwin& w = open();
  const int sizes[3] = {2, 2, 10};
  const double steps[3] = {10.0, 10.0, 10.0};
  form->fe_grid.init_grid(sizes, steps);
  w.dh->SetText("1");
  const std::string out = click(w.Button11);
  EXPECT_NE(out.find("ok i(tot)="), std::string::npos) << out;
  EXPECT_EQ(form->fe_grid.verbose, 1);
  EXPECT_DOUBLE_EQ(form->fe_grid.z_step, 1.0);

  // The ADF test asks a position (defaults the half extents) and prints the chosen method's column.
  w.calc_met->SetItemIndex(1);
  std::string x_default;
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
    x_default = q.answer1->Text();
    q.answer2->user_set_text("5");
  });
  const int profiles = form->profiles.get_count();
  const std::string adf = click(w.Button15);
  // Half the 20 A grid, shown as the shortest text that reads back exactly.
  EXPECT_EQ(x_default, "10");
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  EXPECT_STREQ(form->profiles.get_item(profiles).name_text(), "drr");
  ::testing::internal::CaptureStdout();
  const double rk = form->fe_grid.adf_column_rk(10.0, 5.0);
  ::testing::internal::GetCapturedStdout();
  char expected[64];
  std::snprintf(expected, sizeof expected, "I= %f", rk);
  EXPECT_NE(adf.find(expected), std::string::npos) << adf;

  // Cancel ends the command before anything is computed.
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form&) {}, ui::mrCancel);
  EXPECT_EQ(click(w.Button15).find("I="), std::string::npos);
  EXPECT_EQ(form->profiles.get_count(), profiles + 1);
}

// A field that is no finite number in its range is refused by name before a run changes the grid's
// settings or the point list. An "eps" of 0 (as a word used to read) left the Runge-Kutta column
// halving its step for ever; "nan" in "s" or "factor" made an image of NaN.
TEST_F(HwWindow, FieldsThatAreNoNumbersAreRefusedBeforeARun) {
  THWwin& w = open();
  const int sizes[3] = {2, 2, 10};
  const double steps[3] = {1.0, 1.0, 50.0};
  evl_object& g = form->fe_grid;
  g.init_grid(sizes, steps);
  w.calc_met->SetItemIndex(1);
  click(w.Button5);
  const double eps = g.eps, s = g.deviation, sigma = g.sigma;
  const std::vector<double> image = form->point_image.values;
  ASSERT_EQ(image.size(), 4u);
  const struct {
    ui::Edit* field;
    const char* text;
    const char* label;
  } cases[] = {{w.epsi_set, "0", "eps"},  {w.epsi_set, "abc", "eps"}, {w.epsi_set, "nan", "eps"},
               {w.spar, "nan", "s"},       {w.setfactor, "", "factor"}, {w.dh, "-1", "z step"},
               {w.sig_set, "0", "sigma"},  {w.mu_m1, "inf", "u"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + std::string(" = ") + c.text);
    const std::string kept = c.field->Text();
    c.field->SetText(c.text);
    const bool adf_only = c.field == w.sig_set || c.field == w.mu_m1;
    if (!adf_only) {
      respond_message(ui::mrOk, c.label);
      click(w.Button5);
      respond_message(ui::mrOk, c.label);
      click(w.Button11);
    }
    respond_message(ui::mrOk, c.label);
    click(w.Button13);
    c.field->SetText(kept);
    EXPECT_EQ(g.eps, eps);
    EXPECT_EQ(g.deviation, s);
    EXPECT_EQ(g.sigma, sigma);
    ASSERT_EQ(form->point_image.count, 4);
    for (int p = 0; p < 4; p++) EXPECT_EQ(form->point_image.values[p], image[static_cast<size_t>(p)]);
  }
  // A composition that is no number refuses the whole table.
  click(w.Button9);
  const float before = g.domain_value[0];
  w.domcomp->SetCells(1, 1, "0.5x");
  respond_message(ui::mrOk, "is not a number");
  click(w.Button10);
  EXPECT_EQ(g.domain_value[0], before);
}

// Without the elastic model a uniform column of material 1 gives the ADF signal of a channelled
// population decaying as exp(-u z) from the entrance: mu (1 - exp(-u L')) / u, with mu = 31^1.7 e-6 +
// 33^1.7 e-6 and L' the depth after the entrance surface and the dead layer (4 A). Both methods
// agree with it; the Euler column used to ignore u and gave the undamped mu L' (0.693, 4.8 times more).
TEST_F(HwWindow, AdfOfAUniformColumnDecaysWithTheAbsorption) {
  THWwin& w = open();
  const int sizes[3] = {1, 1, 51};  // nodes 0 .. 50: 1000 A
  const double steps[3] = {1.0, 1.0, 20.0};
  form->fe_grid.init_grid(sizes, steps);
  w.str_set->SetChecked(false);
  const double mu = std::pow(31.0, 1.7) * 1e-6 + std::pow(33.0, 1.7) * 1e-6, u = 0.005;
  const struct {
    int method;
    double depth;  // integrated depth
  } cases[] = {{0, 1000 - 4}, {1, 1000 - 4}};
  for (const auto& c : cases) {
    w.calc_met->SetItemIndex(c.method);
    w.epsi_set->SetText("1e-8");
    click(w.Button13);
    EXPECT_NEAR(form->point_image.values[0] / (mu * (1 - std::exp(-u * c.depth)) / u), 1.0, 1e-3) << c.method;
  }
}

TEST_F(HwWindow, DomainTableIsTiedToDomainNumbers) {
  THWwin& w = open();
  const int sizes[3] = {3, 1, 1};
  const double steps[3] = {1.0, 1.0, 1.0};
  evl_object& g = form->fe_grid;
  g.init_grid(sizes, steps);
  g.nodes[1][0][0].domain = 2;
  g.nodes[2][0][0].domain = 5;
  g.domain_value[1] = 0.9f;
  click(w.Button9);
  EXPECT_EQ(w.domcomp->RowCount(), 11);
  EXPECT_EQ(w.domcomp->Cells(0, 1), "0");
  EXPECT_EQ(w.domcomp->Cells(0, 2), "2");
  EXPECT_EQ(w.domcomp->Cells(0, 3), "5");
  EXPECT_EQ(w.domcomp->Cells(1, 1), "-1");
  w.domcomp->SetCells(1, 2, "0.3");
  w.domcomp->SetCells(1, 3, "");
  g.domain_value[5] = 0.7f;
  click(w.Button10);
  EXPECT_FLOAT_EQ(g.domain_value[0], -1.0f);
  EXPECT_FLOAT_EQ(g.domain_value[2], 0.3f);
  EXPECT_FLOAT_EQ(g.domain_value[5], 0.0f);  // an empty cell stores 0
  EXPECT_FLOAT_EQ(g.domain_value[1], 0.9f);  // no row shows domain 1
}

TEST_F(HwWindow, DrawingAndReorderingCommands) {
  THWwin& w = open();
  patterned(form->fe_grid);
  // Without a chosen variable the drawings do nothing.
  form->point_image.count = 0;
  click(w.Button1);
  EXPECT_EQ(form->point_image.count, 0);
  w.varsel->SetItemIndex(2);
  evl_object ref;
  patterned(ref);
  for (int average : {0, 1}) {
    click(average ? w.Button16 : w.Button1);
    dali_im_cl expected;
    ref.sum_along_z(expected, 2, average);
    ASSERT_EQ(form->point_image.count, expected.count);
    for (int p = 0; p < expected.count; p++) ASSERT_EQ(form->point_image.values[p], expected.values[p]);
  }
  const int profiles = form->profiles.get_count();
  click(w.profile);
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  // Rows 1 and 2 of the drawn map, each the mean of its columns.
  {
    const profili& p = form->profiles.get_item(profiles);
    const immagini& drawn = form->point_image;
    ASSERT_EQ(p.get_len(), 2);
    for (int r : {1, 2}) {
      double mean = 0;
      for (int c = 0; c < drawn.ny; c++) mean += drawn.re[r][c];
      EXPECT_NEAR(p.y_data()[r - 1], mean / drawn.ny, 1e-5 * (1 + std::fabs(mean))) << r;
    }
  }

  struct Case {
    ui::Button* button;
    std::function<void(evl_object&)> op;
  };
  const Case cases[] = {
      {w.Button3, [](evl_object& g) { const int p[3] = {1, 0, 2}; g.permute_axes(p); }},
      {w.Button4, [](evl_object& g) { const int p[3] = {2, 1, 0}; g.permute_axes(p); }},
      {w.Button7, [](evl_object& g) { const int p[3] = {0, 2, 1}; g.permute_axes(p); }},
      {w.Button17, [](evl_object& g) { g.flip_z(); }},
      {w.Button18, [](evl_object& g) { g.flip_x(); }},
      {w.Button14, [](evl_object& g) { g.smooth_along(6, 2, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->Caption());
    patterned(form->fe_grid);
    evl_object expected;
    patterned(expected);
    click(c.button);
    c.op(expected);
    expect_same_nodes(form->fe_grid, expected);
  }
  click(w.Button12);
  EXPECT_EQ(form->fe_grid.nodes, nullptr);
}

}  // namespace

// Columns bent as uz = c z^2 / 2 (c 0, 1e-6, 1e-5, 1e-4 1/A) through 1000 A of material 1, at the
// window's defaults (sigma 20 mrad, u 0.005, eps 1e-4, z step 0.1 A, dead layer 4 A). Expected: the
// same population model integrated by scipy.integrate.solve_ivp (DOP853, rtol 1e-12): curvature c
// through the whole column, from the dead layer (4 A) to 1000 A with y1 = 1 (no tilt, no surface
// relaxation), y1 held at 0 once it reaches 0, result y3 + 0.01 |y4|; both methods alike. The curved
// columns used to fail under Runge-Kutta (pixel 0 and one box per step of the test column).
TEST_F(HwWindow, AdfOfCurvedColumnsMatchesTheIntegratedPopulationModel) {
  THWwin& w = open();
  const int sizes[3] = {2, 2, 51};  // nodes 0 .. 50: 1000 A
  const double steps[3] = {10.0, 10.0, 20.0};
  evl_object& g = form->fe_grid;
  g.init_grid(sizes, steps);
  const double curvature[2][2] = {{0.0, 1e-6}, {1e-5, 1e-4}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k <= 50; k++) g.nodes[i][j][k].uz = static_cast<float>(0.5 * curvature[i][j] * (20.0 * k) * (20.0 * k));
  const struct {
    int method;
    double expected[4];  // pixels (0,0), (0,1), (1,0), (1,1)
  } cases[] = {{1, {0.143903568, 0.143859702, 0.139620283, 0.0791849635}},
               {0, {0.143903568, 0.143859702, 0.139620283, 0.0791849635}}};
  for (const auto& c : cases) {
    w.calc_met->SetItemIndex(c.method);
    const std::string out = click(w.Button13);  // a message box would fail the test: none is answered
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    ASSERT_EQ(form->point_image.count, 4);
    for (int p = 0; p < 4; p++)
      EXPECT_NEAR(form->point_image.values[p] / c.expected[p], 1.0, 1e-3) << "method " << c.method << " pixel " << p;
  }

  // The test column at (10, 10) prints the Runge-Kutta value and opens no box.
  w.calc_met->SetItemIndex(1);
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
    q.answer1->user_set_text("10");
    q.answer2->user_set_text("10");
  });
  const std::string test = click(w.Button15);
  const size_t at = test.find("I= ");
  ASSERT_NE(at, std::string::npos) << test;
  EXPECT_NEAR(std::atof(test.c_str() + at + 3) / 0.0791849635, 1.0, 1e-3);
  EXPECT_EQ(test.find("underflow"), std::string::npos);
  // An absorption of 1000 1/A makes the population model stiff: at an accuracy near the double
  // precision the explicit integrator runs out of steps in every layer. One box says so with the
  // count, and no intensity is printed.
  w.mu_m1->SetText("1000");
  click(w.Button13);
  w.epsi_set->SetText("1e-15");
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
    q.answer1->user_set_text("10");
    q.answer2->user_set_text("10");
  });
  respond_message(ui::mrOk, "the integration of the column failed");
  const std::string failed = click(w.Button15);
  EXPECT_EQ(failed.find("I="), std::string::npos) << failed;
  EXPECT_NE(failed.find("(50 errors of the integrator)"), std::string::npos) << failed;
  w.epsi_set->SetText("0.0001");
  w.mu_m1->SetText("0.005");

  // A position beyond the grid is refused by name: no profile, no column.
  const int profiles = form->profiles.get_count();
  for (const char* x : {"1e9", "-1", "nan"}) {
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) { q.answer1->user_set_text(x); });
    respond_message(ui::mrOk, "X of test");
    EXPECT_EQ(click(w.Button15).find("I="), std::string::npos) << x;
  }
  EXPECT_EQ(form->profiles.get_count(), profiles);
}
