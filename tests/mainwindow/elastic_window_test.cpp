// SPDX-License-Identifier: GPL-3.0-or-later
// The elastic-models window opened from the Windows menu: its page choice, the thin-foil strain
// maps, the model precedence of the dislocation page and the grid commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "strain/windows/elastic_control.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

// Two grids with the same sizes, steps and nodes.
void expect_same_grid(const evl_object& a, const evl_object& b) {
  ASSERT_NE(a.nodes, nullptr);
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  ASSERT_EQ(a.nz, b.nz);
  for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(a.step[k], b.step[k]);
  for (int i = 0; i <= a.nx; i++)
    for (int j = 0; j <= a.ny; j++)
      for (int k = 0; k <= a.nz; k++) {
        const campoel &p = a.nodes[i][j][k], &q = b.nodes[i][j][k];
        ASSERT_EQ(p.ux, q.ux) << i << " " << j << " " << k;
        ASSERT_EQ(p.uy, q.uy);
        ASSERT_EQ(p.uz, q.uz);
        ASSERT_EQ(p.domain, q.domain);
      }
}

class ElasticWindow : public menu_testing::MenuFixture {
 protected:
  Tela_win& open() {
    run({"Windows", "elastic models"});
    EXPECT_NE(ela_win, nullptr);
    return *ela_win;
  }
  std::string click(ui::Button* b) {
    ::testing::internal::CaptureStdout();
    b->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // Builds the 12 A wide, 40 A thick dislocation grid of Burgers direction bdir through the window
  // and builds the same grid directly into expected.
  void dislocation_grid(Tela_win& w, int bdir, evl_object& expected) {
    w.dim1->SetText("12");
    w.thk_d->SetText("40");
    w.ZDset->SetText("20");
    w.bdir->SetItemIndex(bdir);
    click(w.Button5);
    ::testing::internal::CaptureStdout();
    expected.fill_dislocation(0.565, 2.82, bdir, 40, 20, 12, 0.1f);
    ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ElasticWindow, OpensOnTheDislocationPageOnce) {
  Tela_win& w = open();
  EXPECT_EQ(w.Caption(), "ela_win");
  EXPECT_EQ(form->closed_elastic, 0);
  EXPECT_EQ(w.modelli1->PageCount(), 6);
  EXPECT_EQ(w.modelli1->ActivePage(), w.TabSheet1);
  // An edge dislocation with b along x is chosen from the start; no direction is refused.
  EXPECT_EQ(w.bdir->ItemIndex(), 0);
  w.bdir->SetItemIndex(-1);
  marvitel::testing::respond_message(ui::mrOk, "choose a b direction: the grid is unchanged");
  click(w.Button5);
  EXPECT_EQ(form->fe_grid.nodes, nullptr);
  w.bdir->SetItemIndex(0);
  EXPECT_EQ(click(w.Button4), "3\n");
  w.modelli1->SetActivePageIndex(4);
  EXPECT_EQ(click(w.Button4), "4\n");
  // A second request brings the open window forward; closing it lets the next request build anew.
  open();
  EXPECT_EQ(ela_win, &w);
  w.Close();
  EXPECT_EQ(form->closed_elastic, 1);
  open();
  EXPECT_NE(ela_win, &w);
}

TEST_F(ElasticWindow, InitialTextsGiveAFoilWithoutMisfit) {
  Tela_win& w = open();
  w.modelli1->SetActivePageIndex(0);
  const int before = form->archive.count();
  click(w.Button1);
  const thin_foil& f = form->foil;
  EXPECT_DOUBLE_EQ(f.foil_thickness, 10.0);
  EXPECT_DOUBLE_EQ(f.qw_width, 5.0);
  EXPECT_DOUBLE_EQ(f.barrier_width, 20.0);
  EXPECT_DOUBLE_EQ(f.a_qw / f.a_barrier, 1.0);
  EXPECT_EQ(f.n_terms, 50);
  const dali_im_cl& points = form->point_image;
  ASSERT_GT(points.count, 0);
  for (int p = 0; p < points.count; p++) ASSERT_EQ(points.values[p], 0.0);
  // Sampling step 0.1 x 5.65 nm over one 25 nm period.
  int columns = 0;
  for (int p = 0; p < points.count; p++) columns = std::max(columns, points.index_i[p] + 1);
  EXPECT_EQ(columns, static_cast<int>(std::lround(25.0 / 0.565)));
  ASSERT_EQ(form->archive.count(), before + 1);
  char name[120];
  form->archive.get_arg(1).get_name(name);
  EXPECT_STREQ(name, "elastic zz (m=   1)");
}

// A 50 A GaAs foil of a 200 + 20 A stack with misfit 1.07 and 6 Fourier components, sampled on the
// 0.565 nm step into 38 x 8 points: the zz and xx maps against the plane-strain plate solved per
// harmonic by scipy.integrate.solve_bvp (x along [110], e_yy = 0, free surfaces at x = +-2.5 nm);
// row 0 lies on the surface.
TEST_F(ElasticWindow, ThinFoilMapsMatchThePlaneStrainPlate) {
  Tela_win& w = open();
  w.modelli1->SetActivePageIndex(0);
  w.foil_th->SetText("50");
  w.barr_th->SetText("200");
  w.QW_th->SetText("20");
  w.misfit_set->SetText("1.07");
  w.Nfursel->SetValue(6);
  const struct {
    int column, row;
    double xx, zz;
  } points[] = {{0, 0, 0.00147204843, -0.00916496906},  {17, 0, -0.00493699857, 0.0279179092},
                {19, 0, -0.0137972533, 0.0645840294},   {19, 4, -0.0134560788, 0.0197639906},
                {20, 6, -0.00653168139, 0.0202127554},  {30, 2, 0.00108503859, -0.00410662521}};
  for (ui::Button* b : {w.Button1, w.Button6}) {
    click(b);
    const dali_im_cl& map = form->point_image;
    ASSERT_EQ(map.count, 38 * 8);
    for (const auto& p : points) {
      const int e = p.column * 8 + p.row;
      ASSERT_EQ(map.index_i[e], p.column);
      ASSERT_EQ(map.index_j[e], p.row);
      EXPECT_NEAR(map.values[e], b == w.Button1 ? p.zz : p.xx, 1e-6) << p.column << " " << p.row;
    }
  }
}

TEST_F(ElasticWindow, XxMapOfAThickFoilIsTheBiaxialStrainAtTheCentre) {
  Tela_win& w = open();
  w.modelli1->SetActivePageIndex(0);
  w.foil_th->SetText("2500");
  w.barr_th->SetText("200");
  w.QW_th->SetText("50");
  w.misfit_set->SetText("1.02");
  w.Nfursel->SetValue(20);
  click(w.Button6);
  const thin_foil& f = form->foil;
  const dali_im_cl& points = form->point_image;
  int rows = 0, columns = 0;
  for (int p = 0; p < points.count; p++) {
    rows = std::max(rows, points.index_j[p] + 1);
    columns = std::max(columns, points.index_i[p] + 1);
  }
  ASSERT_GT(columns, 10);
  // Far from the surfaces the layers are held to the mean lattice: the strain across the foil is
  // minus the misfit.
  const double ratio = -1.0;
  double largest = 0;
  int checked = 0;
  for (int p = 0; p < points.count; p++) {
    if (points.index_j[p] != rows / 2) continue;
    const double z = points.index_i[p] * f.period / columns;
    double misfit = 0;
    for (int n = 1; n < 20; n++) misfit += f.misfit_coefficient(n) * std::cos(f.wave_number(n) * z);
    largest = std::max(largest, std::fabs(ratio * misfit));
    EXPECT_NEAR(points.values[p], ratio * misfit, 1e-5 * 0.02) << "z " << z;
    checked++;
  }
  EXPECT_EQ(checked, columns);
  EXPECT_GT(largest, 1e-3);
  char name[120];
  form->archive.get_arg(1).get_name(name);
  EXPECT_STREQ(name, "elastic xx (m=1.02)");
}

TEST_F(ElasticWindow, EndOnWinsOverSurfaceRelaxationOverInclined) {
  Tela_win& w = open();
  w.dim1->SetText("12");
  w.dim2->SetText("10");
  w.dim3->SetText("8");
  w.thk_d->SetText("40");
  w.ZDset->SetText("20");
  const double step = 0.1 * 5.65, b = 2.82;
  struct Case {
    bool end_on, surface, inclined;
    int type;
    std::function<void(evl_object&)> fill;
  };
  const Case cases[] = {
      {true, true, true, 1, [&](evl_object& g) { g.fill_end_on_edge(step, b, 1, 12, 10, 8); }},
      {true, false, false, 2, [&](evl_object& g) { g.fill_end_on_screw(step, b, 2, 12, 10, 8, 0.1); }},
      {false, true, true, 0, [&](evl_object& g) { g.fill_dislocation_surface(step, b, 0, 40, 20, 12, 0.1f); }},
      {false, false, true, 1,
       [&](evl_object& g) { g.fill_dislocation_inclined(step, b, 1, 40, 20, 12, 8, 0.1f, 10.0 * M_PI / 180.0); }},
      {false, false, false, 1, [&](evl_object& g) { g.fill_dislocation(step, b, 1, 40, 20, 12, 0.1f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end_on << c.surface << c.inclined << " type " << c.type);
    w.EndOnSet->SetChecked(c.end_on);
    w.sufon->SetChecked(c.surface);
    w.INC->SetChecked(c.inclined);
    w.bdir->SetItemIndex(c.type);
    click(w.Button5);
    evl_object expected;
    ::testing::internal::CaptureStdout();
    c.fill(expected);
    ::testing::internal::GetCapturedStdout();
    expect_same_grid(form->fe_grid, expected);
  }
}

// A screw seen end-on in a 10 A foil (40 x 40 x 10 nodes of 1 A, b = 2 A, core 0.1 A): the line
// runs along z, so the displacement along it, u_z = b phi / (2 pi) (phi the azimuth about the line),
// is component 2 and jumps by b across the cut along -x. The free surfaces z = 0 and z = 10 twist it:
// u_theta, azimuthal, in components 0 and 1. Expected values: numpy for u_z; for u_theta the plate's
// Hankel-transform solution u_theta = -(b / 2 pi) int J1(k rho) sinh(k (z - L/2)) / (k cosh(k L/2)) dk
// (scipy.integrate.quad), whose z derivative cancels sigma_theta_z = mu b / (2 pi rho) on both faces.
TEST_F(ElasticWindow, EndOnScrewDisplacesAlongTheLineAndTwistsAtTheSurfaces) {
  Tela_win& w = open();
  w.dim1->SetText("40");
  w.dim2->SetText("40");
  w.dim3->SetText("10");
  w.dimcel1->SetText("10");  // step 1 A
  w.bset->SetText("2");
  w.cores->SetText("0.1");
  w.bdir->SetItemIndex(2);
  w.EndOnSet->SetChecked(true);
  click(w.Button5);
  const evl_object& g = form->fe_grid;
  ASSERT_EQ(g.nx, 40);
  ASSERT_EQ(g.nz, 10);
  const struct {
    int i, j, k;
    double uz, ux, uy;
  } nodes[] = {{28, 5, 1, -0.3312271, 0.0559531, 0.0328001},  {34, 13, 1, -0.1341419, 0.0279180, 0.0622786},
               {28, 30, 0, 0.2833834, -0.0789679, 0.0639264}, {22, 21, 4, 0.1720209, -0.0070465, 0.0117442},
               {5, 5, 8, -0.7500000, -0.0380253, 0.0380253},  {10, 37, 9, 0.6583091, 0.0625588, 0.0339605}};
  for (const auto& n : nodes) {
    const campoel& c = g.nodes[n.i][n.j][n.k];
    EXPECT_NEAR(c.uz, n.uz, 1e-6) << n.i << "," << n.j << "," << n.k;
    EXPECT_NEAR(c.ux, n.ux, 1e-5) << n.i << "," << n.j << "," << n.k;
    EXPECT_NEAR(c.uy, n.uy, 1e-5) << n.i << "," << n.j << "," << n.k;
  }
  // Across the cut (x = -10.5, y = +-0.5) u_z jumps by b less the share of the angle 2 atan(0.5 / 10.5)
  // between the two nodes: b (1 - atan(0.5 / 10.5) / pi) = 1.9697077 A.
  for (int k : {0, 5, 9}) EXPECT_NEAR(g.nodes[9][20][k].uz - g.nodes[9][19][k].uz, 1.9697077, 1e-5) << k;
}

// An edge dislocation seen end-on (b = 2 A along x, nu 0.33) leaving the crystal z > 0 through the
// free surface z = 0, on 10 x 10 x 6 nodes of 1 A: u_x in component 0, u_y in component 2. Expected
// values: the infinite-medium field u_x = b/(2 pi) [atan2(y, x) + x y / (2 (1 - nu) r^2)],
// u_y = -b/(2 pi) [(1 - 2 nu)/(4 (1 - nu)) ln r^2 + (x^2 - y^2)/(4 (1 - nu) r^2)] plus the Boussinesq
// relaxation of the surface load sigma_zz = -nu mu b y / (pi (1 - nu) rho^2), built in sympy from the
// Papkovich-Neuber potentials B_z = a d(chi)/dz, B_0 = a (1 - 2 nu) chi, chi = -(y/2)(ln(R + z) +
// z/(R + z)), with the total sigma_xz, sigma_yz and sigma_zz checked to vanish at z = 0. Tolerance
// 1e-5 A: the line is kept finite by adding 1e-5 b to the distances, which moves the logarithms by
// up to 3e-6 at the nodes 0.7 A from it.
TEST_F(ElasticWindow, EndOnEdgeIsTheDislocationFreedAtTheSurface) {
  Tela_win& w = open();
  w.dim1->SetText("10");
  w.dim2->SetText("10");
  w.dim3->SetText("6");
  w.dimcel1->SetText("10");  // step 1 A
  w.bset->SetText("2");
  w.bdir->SetItemIndex(0);
  w.EndOnSet->SetChecked(true);
  click(w.Button5);
  const struct {
    int i, j, k;
    double ux, uy;
  } nodes[] = {{7, 3, 0, -0.2768676, -0.0826953}, {2, 8, 2, 0.5932432, 0.0242261}, {5, 5, 5, 0.3685083, 0.1830866},
               {0, 9, 1, 0.6341470, -0.0626083},  {9, 1, 4, -0.3175111, -0.0401875}, {6, 4, 3, -0.1720621, 0.0080310}};
  {
    const evl_object& g = form->fe_grid;
    ASSERT_EQ(g.nz, 6);
    for (const auto& n : nodes) {
      const campoel& c = g.nodes[n.i][n.j][n.k];
      EXPECT_NEAR(c.ux, n.ux, 1e-5) << n.i << "," << n.j << "," << n.k;
      EXPECT_EQ(c.uy, 0.0) << n.i << "," << n.j << "," << n.k;
      EXPECT_NEAR(c.uz, n.uy, 1e-5) << n.i << "," << n.j << "," << n.k;
    }
  }
  // Every length twice as large (step 2 A): the field is the same at the same nodes, apart from the
  // constant of the logarithms, -b (1 - 2 nu) / (4 pi) ln 2 = -0.0375081 on u_y (the infinite part's
  // -b (1 - 2 nu) / (4 pi (1 - nu)) ln 2 and the relaxation's nu b (1 - 2 nu) / (4 pi (1 - nu)) ln 2).
  w.dimcel1->SetText("20");
  click(w.Button5);
  const evl_object& g = form->fe_grid;
  ASSERT_DOUBLE_EQ(g.step[0], 2.0);
  for (const auto& n : nodes) {
    const campoel& c = g.nodes[n.i][n.j][n.k];
    EXPECT_NEAR(c.ux, n.ux, 1e-5) << n.i << "," << n.j << "," << n.k;
    EXPECT_NEAR(c.uz, n.uy - 0.0375081, 1e-5) << n.i << "," << n.j << "," << n.k;
  }
  // Two hundred layers deep the surface no longer acts on u_x: at (1.5, -0.5, 199.5) A it is the
  // infinite-medium value b/(2 pi) [atan2(-0.5, 1.5) - 0.75 / (2 (0.67) 2.5)] = -0.1736798 (numpy).
  w.dimcel1->SetText("10");
  w.dim3->SetText("200");
  click(w.Button5);
  EXPECT_NEAR(form->fe_grid.nodes[6][4][199].ux, -0.1736798, 2e-6);
}

// Sizes that leave nothing to sample or no grid cell are refused with a message: the archive, the
// point list and the grid keep what they held.
TEST_F(ElasticWindow, EmptyFoilsAndGridsAreRefused) {
  Tela_win& w = open();
  click(w.Button5);  // the dislocation of the initial texts
  const int nx = form->fe_grid.nx, ny = form->fe_grid.ny;
  ASSERT_GT(nx, 0);
  w.modelli1->SetActivePageIndex(0);
  w.misfit_set->SetText("1.07");
  click(w.Button1);
  const int images = form->archive.count(), points = form->point_image.count;
  ASSERT_GT(points, 0);
  struct Case {
    const char *foil, *well, *barrier, *why;
  };
  for (const Case& c : {Case{"0", "50", "200", "foil thickness (0 nm) is less than one step"},
                        Case{"3", "50", "200", "foil thickness (0.3 nm) is less than one step"},
                        Case{"100", "0", "0", "the period, barrier plus QW thickness (0 nm), is less"}}) {
    SCOPED_TRACE(c.why);
    w.foil_th->SetText(c.foil);
    w.QW_th->SetText(c.well);
    w.barr_th->SetText(c.barrier);
    for (ui::Button* b : {w.Button1, w.Button6, w.Button5}) {
      marvitel::testing::respond_message(ui::mrOk, c.why);
      click(b);
    }
    EXPECT_EQ(marvitel::testing::unused_answers(), "");
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(form->point_image.count, points);
    EXPECT_EQ(form->fe_grid.nx, nx);
  }
  // A size of 0 nodes, or a width below one step (1 A at a 2 A step), gives no grid.
  w.modelli1->SetActivePageIndex(3);
  w.dim1->SetText("0");
  marvitel::testing::respond_message(ui::mrOk, "size 1");
  click(w.Button5);
  w.dim1->SetText("1");
  w.dimcel1->SetText("20");
  marvitel::testing::respond_message(ui::mrOk, "0 x 100 x 6 cells, with nothing in it");
  click(w.Button5);
  EXPECT_EQ(marvitel::testing::unused_answers(), "");
  EXPECT_EQ(form->fe_grid.nx, nx);
  EXPECT_EQ(form->fe_grid.ny, ny);
  // "plot sum z" of an emptied grid draws nothing.
  click(w.Button12);
  marvitel::testing::respond_message(ui::mrOk, "the displacement grid is empty");
  click(w.Button3);
  EXPECT_EQ(marvitel::testing::unused_answers(), "");
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->point_image.count, points);
}

// Near the surface, a core of 0 would put infinite displacements on the nodes of the line: refused,
// and the grid keeps what it held. A negative core radius is no radius on any page (a core of -50 A
// used to give displacements larger than those of a core of 0): refused by its label.
TEST_F(ElasticWindow, SurfaceDislocationRefusesNoCore) {
  Tela_win& w = open();
  w.dim1->SetText("12");
  w.thk_d->SetText("40");
  w.ZDset->SetText("20");
  w.sufon->SetChecked(true);
  w.bdir->SetItemIndex(0);
  click(w.Button5);
  const int nodes = form->fe_grid.nx;
  ASSERT_GT(nodes, 0);
  for (const char* core : {"0", "-1"}) {
    w.cores->SetText(core);
    w.dim1->SetText("20");
    marvitel::testing::respond_message(ui::mrOk, core[0] == '-' ? "Core: \"-1\"" : "the core radius must be positive");
    click(w.Button5);
    EXPECT_EQ(form->fe_grid.nx, nodes) << core;
  }
  w.sufon->SetChecked(false);
  w.cores->SetText("-50");
  marvitel::testing::respond_message(ui::mrOk, "Core: \"-50\"");
  click(w.Button5);
  EXPECT_EQ(form->fe_grid.nx, nodes);
}

// A field that is no finite number in its range (empty, a word, "nan", a comma decimal, an absurd
// length) is refused by name before anything is computed: the grid, the foil and the point list keep
// what they held. Read as 0, such a field used to make a grid of zeros or an empty one.
TEST_F(ElasticWindow, BadFieldsAreRefusedAndTheModelIsKept) {
  Tela_win& w = open();
  evl_object expected;
  dislocation_grid(w, 0, expected);
  expect_same_grid(form->fe_grid, expected);
  w.modelli1->SetActivePageIndex(0);
  click(w.Button1);
  const double well_lattice = form->foil.a_qw;
  const int images = form->archive.count(), points = form->point_image.count;

  struct Case {
    int page;
    ui::Control* field;
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {3, w.bset, "", "b"},          {3, w.bset, "abc", "b"},          {3, w.bset, "nan", "b"},
      {3, w.bset, "1e999", "b"},     {3, w.thk_d, "-5", "thickness"},  {3, w.thk_d, "1e30", "thickness"},
      {3, w.dim1, "twelve", "size"}, {3, w.dimcel1, "5,65", "a"},      {3, w.cores, "inf", "Core"},
      {4, w.angset, "nan", "Inclination"}, {0, w.misfit_set, "abc", "misfit"}, {0, w.foil_th, "-100", "foil"},
      // a = 0 gives no step: refused on every page that reads it (it became 0.2 A or 2 A unseen)
      {3, w.dimcel1, "0", "a"},      {4, w.dimcel1, "0", "a"},         {0, w.dimcel1, "0", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.label << " = \"" << c.text << "\"");
    w.modelli1->SetActivePageIndex(c.page);
    const std::string kept = c.field->Text();
    c.field->SetText(c.text);
    for (ui::Button* b : {w.Button5, w.Button1}) {
      if (c.page != 0 && b == w.Button1) continue;
      marvitel::testing::respond_message(ui::mrOk, c.label);
      click(b);
    }
    c.field->SetText(kept);
    expect_same_grid(form->fe_grid, expected);
    EXPECT_EQ(form->foil.a_qw, well_lattice);
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(form->point_image.count, points);
  }
}

// A width of 1e5 A at the 0.565 A step asks for 177000 x 355 x 7 nodes (24 GB): every model
// refuses a grid beyond what it can hold before freeing or allocating anything.
TEST_F(ElasticWindow, OversizedGridsAreRefusedBeforeAllocation) {
  Tela_win& w = open();
  w.dim2->SetText("10");
  w.dim3->SetText("8");
  evl_object expected;
  dislocation_grid(w, 2, expected);
  struct Case {
    int page;
    const char* width;  // dim1
    const char* b;
    bool end_on, inclined;
  };
  const Case cases[] = {
      {3, "1e5", "2.82", false, false},  // plain dislocation
      {3, "1e9", "2.82", false, true},   // inclined, beyond the old per-axis cap
      {3, "100000", "2.82", true, false},  // end on: 100000 x 10 x 8 given as counts
      {4, "12", "1000", false, false},   // stacking fault: 100 R / step = 177000 per side
      {1, "1e9", "2.82", false, false},  // inclined planes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " width " << c.width);
    w.modelli1->SetActivePageIndex(c.page);
    w.dim1->SetText(c.width);
    w.bset->SetText(c.b);
    w.EndOnSet->SetChecked(c.end_on);
    w.INC->SetChecked(c.inclined);
    if (c.end_on) w.dim2->SetText("100000");
    marvitel::testing::respond_message(ui::mrOk, "more than this command can hold");
    click(w.Button5);
    w.dim2->SetText("10");
    expect_same_grid(form->fe_grid, expected);
  }
}

TEST_F(ElasticWindow, SlabStackingFaultAndGridCommands) {
  Tela_win& w = open();
  const int before = form->archive.count();
  // "PLOT zz" on the slab page fills the grid and makes no image.
  w.modelli1->SetActivePageIndex(1);
  w.dim1->SetText("10");
  w.dim2->SetText("6");
  w.dim3->SetText("20");
  w.strain_set_slab1->SetText("0.02");
  w.period_set_slab1->SetText("10");
  w.offset_set_slab1->SetText("3");
  // The slab's thickness is a whole number of planes: "4.7" is refused (it was cut to 4).
  w.thick_set_slab1->SetText("4.7");
  marvitel::testing::respond_message(ui::mrOk, "slab thickness: \"4.7\" must be a whole number");
  click(w.Button1);
  w.thick_set_slab1->SetText("4");
  click(w.Button1);
  EXPECT_EQ(form->archive.count(), before);
  // Cell edges of 0 are steps of 0 (a grid of no size whose uz is 0 everywhere), and a periodicity
  // of 0 repeats no plane: refused by label, the slab kept.
  for (const auto& [field, label] : {std::pair{w.dimcel1, "a: \"0\""}, {w.dimcel3, "c: \"0\""},
                                     {w.period_set_slab1, "periodicity: \"0\""}}) {
    const std::string kept = field->Text();
    field->SetText("0");
    marvitel::testing::respond_message(ui::mrOk, label);
    click(w.Button1);
    field->SetText(kept);
    EXPECT_DOUBLE_EQ(form->fe_grid.step[0], 5.65f) << label;
  }
  evl_object slab;
  const int sizes[3] = {10, 6, 20};
  const float steps[3] = {5.65f, 4.0f, 4.0f};
  const int plane[3] = {4, 10, 3};
  slab.fill_inclined_planes(sizes, steps, 0.02, plane);
  expect_same_grid(form->fe_grid, slab);

  // "plot sum z" draws component 2 summed along z and archives it.
  click(w.Button3);
  ASSERT_EQ(form->archive.count(), before + 1);
  dali_im_cl sums;
  slab.sum_along_z(sums, 2, 0);
  ASSERT_EQ(form->point_image.count, sums.count);
  for (int p = 0; p < sums.count; p++) ASSERT_EQ(form->point_image.values[p], sums.values[p]);

  // The stacking fault takes the dislocation page's "b" as its magnitude.
  w.modelli1->SetActivePageIndex(4);
  w.bset->SetText("1.5");
  w.angset->SetText("30");
  click(w.Button5);
  evl_object fault;
  ::testing::internal::CaptureStdout();
  fault.fill_stacking_fault(0.1 * 5.65, 1.5, 30);
  ::testing::internal::GetCapturedStdout();
  expect_same_grid(form->fe_grid, fault);

  // Pages without a model leave the grid alone; "delete model" empties it.
  w.modelli1->SetActivePageIndex(5);
  click(w.Button5);
  EXPECT_NE(form->fe_grid.nodes, nullptr);
  click(w.Button12);
  EXPECT_EQ(form->fe_grid.nodes, nullptr);
}

}  // namespace
