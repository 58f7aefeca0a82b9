// SPDX-License-Identifier: GPL-3.0-or-later
// The FE converter window opened from the Windows menu: result files into the grid (one by one and
// as a set), the domain table tied to domain numbers, recipes to atoms, the solver position files
// and the refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample/fs_conversion.h"
#include "sample/reticolo.h"
#include "simulation/waller_cl.h"
#include "strain/windows/fe_ms_form.h"
#include "strain/windows/hw_window.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_cancel_file;
using marvitel::testing::respond_message;
using marvitel::testing::respond_open_file;
using marvitel::testing::respond_save_file;

namespace {

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 5 x 5 x 5 point export from 0 to 4e-9 m; the value is given per node index.
template <class Value>
std::string femlab_cube(Value value) {
  std::string text = "% Model\n% Grid\n";
  char line[160];
  for (int k = 0; k <= 4; k++)
    for (int j = 0; j <= 4; j++)
      for (int i = 0; i <= 4; i++) {
        std::snprintf(line, sizeof line, "%g %g %g %.10g\n", i * 1e-9, j * 1e-9, k * 1e-9,
                      static_cast<double>(value(i, j, k)));
        text += line;
      }
  return text;
}

double number_in(const ui::Edit* e) { return std::strtod(e->Text().c_str(), nullptr); }

void write_recipe(const std::string& path, const char* cell) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text(cell, 0);
  ASSERT_EQ(s.write_file(path.c_str()), 0);
}

class FeConverter : public menu_testing::MenuFixture {
 protected:
  TFEMS& open() {
    run({"Windows", "FE->MS"});
    EXPECT_NE(FEMS, nullptr);
    return *FEMS;
  }
  std::string click(ui::Button* b) {
    ::testing::internal::CaptureStdout();
    b->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // A double click on cell (column, row) of the domain table.
  void double_click(TFEMS& w, int column, int row) {
    w.domcomp->SetCol(column);
    w.domcomp->SetRow(row);
    ::testing::internal::CaptureStdout();
    w.domcomp->OnDblClick(w.domcomp);
    ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(FeConverter, OpensWithItsInitialTextsAndReopensAfterClose) {
  TFEMS& w = open();
  EXPECT_EQ(w.Caption(), "Fe converter");
  EXPECT_EQ(w.domcomp->Cells(1, 1), "##");
  EXPECT_EQ(w.dir_set->ItemIndex(), 2);
  EXPECT_TRUE(w.Dom_on->Checked());
  EXPECT_EQ(form->closed_fems, 0);
  open();
  EXPECT_EQ(FEMS, &w);
  w.Close();
  EXPECT_EQ(form->closed_fems, 1);
  open();
  EXPECT_NE(FEMS, &w);
}

TEST_F(FeConverter, SingleFilesLoadByEndingAndBadFilesChangeNothing) {
  TFEMS& w = open();
  write_file("ux.txt", femlab_cube([](int i, int, int) { return 1e-11 * i; }));
  write_file("ux.dat", femlab_cube([](int, int, int) { return 1.0; }));
  write_file("bad.txt", "% Model\n% Grid\n0 0 zero 1\n");
  respond_open_file("ux.txt");
  click(w.Button3);
  ASSERT_EQ(form->fe_grid.nx, 5);  // the nodes 0..4 of the export
  EXPECT_NEAR(form->fe_grid.nodes[3][1][2].ux, 0.3, 1e-9);
  EXPECT_EQ(w.Ux_name->Text(), "ux.txt");
  // Another ending is ignored without a message; a malformed file is reported and changes nothing.
  respond_open_file("ux.dat");
  click(w.Button5);
  EXPECT_EQ(w.Uz_name->Text(), "--");
  respond_open_file("bad.txt");
  respond_message(ui::mrOk, "bad.txt");
  click(w.Button5);
  EXPECT_EQ(w.Uz_name->Text(), "--");
  EXPECT_NEAR(form->fe_grid.nodes[3][1][2].ux, 0.3, 1e-9);
  EXPECT_EQ(form->fe_grid.nodes[3][1][2].uz, 0.0);
  // "ima" takes the plane of arg1, into a grid of its size: the 5 x 5 x 5 model held is kept until
  // "Clear".
  put("plane", 4, 6, [](int i, int j) { return i + 0.5 * j; });
  respond_message(ui::mrOk, "press Clear to start a new grid");
  click(w.Button17);
  ASSERT_EQ(form->fe_grid.nx, 5);
  EXPECT_NEAR(form->fe_grid.nodes[3][1][2].ux, 0.3, 1e-9);
  click(w.BitBtn1);
  click(w.Button17);
  ASSERT_EQ(form->fe_grid.nx, 4);
  ASSERT_EQ(form->fe_grid.ny, 6);
  EXPECT_FLOAT_EQ(form->fe_grid.nodes[2][3][0].uz, 3.5f);
}

// A domain image and a displacement image of one size make one model: "ima" by Domain, then "ima"
// by Ux, keeps the domains (the second load used to build a fresh grid and leave 0 domain nodes).
TEST_F(FeConverter, ImageLoadsJoinInOneGrid) {
  TFEMS& w = open();
  put("domains", 20, 30, [](int i, int j) { return (i - 10) * (i - 10) + (j - 15) * (j - 15) < 80 ? 2.0 : 0.0; });
  click(w.Button14);
  int domain_nodes = 0;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 30; j++) domain_nodes += form->fe_grid.nodes[i][j][1].domain > 0;
  // numpy: ((i-10)^2 + (j-15)^2 < 80).sum() over the 20 x 30 grid
  EXPECT_EQ(domain_nodes, 241);
  put("ux", 20, 30, [](int i, int) { return 0.01 * i; });
  click(w.Button15);
  int kept = 0;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 30; j++) kept += form->fe_grid.nodes[i][j][1].domain > 0;
  EXPECT_EQ(kept, 241);
  EXPECT_FLOAT_EQ(form->fe_grid.nodes[7][3][0].ux, 0.07f);
}

// An export whose points all share one z (7 x 5 points in a plane) has no z spacing: refused with
// "error -mindis" and a message, whether the grid is empty or already holds a model.
TEST_F(FeConverter, ExportWithAFlatAxisIsRefused) {
  TFEMS& w = open();
  std::string flat = "% Model\n% Grid\n";
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 7; i++) {
      char line[80];
      std::snprintf(line, sizeof line, "%e %e 5e-09 1\n", i * 1e-9, j * 1e-9);
      flat += line;
    }
  write_file("flatDOM.txt", flat);
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    if (held) {
      write_file("cube.txt", femlab_cube([](int i, int, int) { return i; }));
      respond_open_file("cube.txt");
      click(w.Button2);
      ASSERT_EQ(form->fe_grid.nx, 5);
    }
    respond_open_file("flatDOM.txt");
    respond_message(ui::mrOk, "the coordinate 3 is the same on every line");
    const std::string out = click(w.Button2);
    EXPECT_NE(out.find("error -mindis\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("read 35 lines"), std::string::npos) << out;
    if (held) {
      EXPECT_EQ(form->fe_grid.nz, 5);
      EXPECT_EQ(form->fe_grid.nodes[3][0][0].domain, 3);
      EXPECT_EQ(w.DOM_name->Text(), "cube.txt");
    } else {
      EXPECT_EQ(form->fe_grid.nodes, nullptr);
      EXPECT_EQ(w.DOM_name->Text(), "--");
    }
  }
}

TEST_F(FeConverter, OpenAllFilesLoadsTheSetOfTheDomainFile) {
  TFEMS& w = open();
  write_file("setDOM.txt", femlab_cube([](int i, int, int) { return i > 2 ? 2 : 0; }));
  write_file("setux.txt", femlab_cube([](int, int j, int) { return 1e-11 * j; }));
  write_file("setuy.txt", femlab_cube([](int, int, int k) { return 2e-11 * k; }));
  write_file("setcurv.txt", femlab_cube([](int, int, int) { return 0.25; }));
  w.d1name->SetText("keep");
  // A name that is not the domain file of a set is refused.
  respond_open_file("setux.txt");
  respond_message(ui::mrOk, "DOM.txt");
  click(w.Button13);
  EXPECT_EQ(form->fe_grid.nodes, nullptr);

  respond_open_file("setDOM.txt");
  respond_message(ui::mrOk, "file setDux.txt not found");
  respond_message(ui::mrOk, "file setDuy.txt not found");
  click(w.Button13);
  const evl_object& g = form->fe_grid;
  ASSERT_EQ(g.nx, 5);
  EXPECT_EQ(g.nodes[3][0][0].domain, 2);
  EXPECT_NEAR(g.nodes[0][2][0].ux, 0.2, 1e-9);
  EXPECT_NEAR(g.nodes[0][0][3].uz, 0.6, 1e-9);  // "uy" fills component 2
  EXPECT_EQ(g.nodes[0][0][3].uy, 0.0);
  EXPECT_NEAR(g.nodes[1][1][1].curvature, 0.25e-10, 1e-20);  // 1/m to 1/A
  EXPECT_EQ(w.DOM_name->Text(), "setDOM.txt");
  EXPECT_EQ(w.Ux_name->Text(), "setux.txt");
  EXPECT_EQ(w.Uz_name->Text(), "setuy.txt");
  EXPECT_EQ(w.Curv_name->Text(), "setcurv.txt");
  EXPECT_EQ(w.Uy_name->Text(), "--");
  EXPECT_EQ(w.d1name->Text(), "keep");

  // "Clear" empties the grid and the names, but the derivative names stay.
  w.d2name->SetText("kept too");
  click(w.BitBtn1);
  EXPECT_EQ(g.nodes, nullptr);
  for (ui::Edit* e : {w.DOM_name, w.Ux_name, w.Uy_name, w.Uz_name, w.Curv_name}) EXPECT_EQ(e->Text(), "--");
  EXPECT_EQ(w.d1name->Text(), "keep");
  EXPECT_EQ(w.d2name->Text(), "kept too");
  EXPECT_EQ(w.domcomp->RowCount(), 4);
}

TEST_F(FeConverter, RecipesFollowTheDomainNumbersIntoAtoms) {
  TFEMS& w = open();
  evl_object& g = form->fe_grid;
  const int sizes[3] = {3, 1, 1};
  const double steps[3] = {2.0, 2.0, 2.0};
  g.init_grid(sizes, steps);
  g.nodes[1][0][0].domain = 2;
  g.nodes[2][0][0].domain = 5;
  g.nodes[2][0][0].ux = 0.5;
  write_recipe("gaas.ste", "Ga As Ga As ");
  write_recipe("inp.ste", "In P In P ");
  click(w.refresh);
  EXPECT_EQ(w.domcomp->RowCount(), 5);
  EXPECT_EQ(w.domcomp->Cells(0, 1), "0");
  EXPECT_EQ(w.domcomp->Cells(0, 2), "2");
  EXPECT_EQ(w.domcomp->Cells(0, 3), "5");
  ASSERT_EQ(w.recipes.size(), 2u);
  // Rows 0 and 1 and rows past the census ask nothing.
  for (int row : {0, 1, 4}) double_click(w, 1, row);
  respond_open_file("inp.ste");
  double_click(w, 1, 3);
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  EXPECT_EQ(w.domcomp->Cells(1, 3), "inp.ste");
  EXPECT_EQ(w.domcomp->Cells(2, 2), "gaas.ste");
  // An unreadable recipe is reported and keeps the one there.
  write_file("bad.ste", "not a recipe");
  respond_open_file("bad.ste");
  respond_message(ui::mrOk, "bad.ste");
  double_click(w, 1, 3);
  EXPECT_EQ(w.domcomp->Cells(1, 3), "inp.ste");

  w.Ux_on->SetChecked(true);
  // A scale that is no finite number is refused before the supercell changes (nan used to give
  // atoms at non-finite positions, "abc" and "" a scale of 0).
  const int atoms_before = form->supercell().n_atoms();
  for (const char* scale : {"nan", "abc", "", "1e9"}) {
    w.scfact->SetText(scale);
    respond_message(ui::mrOk, "sc_fact");
    click(w.Button1);
    EXPECT_EQ(form->supercell().n_atoms(), atoms_before) << scale;
  }
  w.scfact->SetText("2");
  const std::string out = click(w.Button1);
  EXPECT_NE(out.find("nss=2\n"), std::string::npos);
  const SliceList& cell = form->supercell();
  ASSERT_EQ(cell.n_atoms(), 2);
  EXPECT_STREQ(cell.atoms[0].symbol, "Ga");
  EXPECT_DOUBLE_EQ(cell.atoms[0].x, 2.0);
  EXPECT_STREQ(cell.atoms[1].symbol, "In");
  EXPECT_DOUBLE_EQ(cell.atoms[1].x, 4.0 + 2 * 0.5);
  EXPECT_TRUE(form->MainMenu1->find_item("slicegen1")->Enabled());
  click(w.Button8);
  const std::string krk = file_text("prova.krk");
  EXPECT_NE(krk.find("  31  "), std::string::npos) << krk;
  EXPECT_NE(krk.find("  49  "), std::string::npos) << krk;
}

// "create" slices the whole depth of the box, and the box holds the atoms that the displacement
// moves past the grid: a 2 x 2 x 10 grid of 2 A steps with the first layer moved 1.5 A up the beam
// axis (below the grid) gives 40 atoms, each in one of ceil(21.5 / 2) = 11 slices of 2 A.
TEST_F(FeConverter, CreateSlicesTheWholeBoxAndKeepsMovedAtomsInIt) {
  TFEMS& w = open();
  evl_object& g = form->fe_grid;
  const int sizes[3] = {2, 2, 10};
  const double steps[3] = {2.0, 2.0, 2.0};
  g.init_grid(sizes, steps);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 10; k++) {
        g.nodes[i][j][k].domain = i + j + k == 0 ? 0 : 2;
        g.nodes[i][j][k].uz = k == 0 ? -1.5 : 0.0;
      }
  write_recipe("gaas.ste", "Ga As Ga As ");
  click(w.refresh);
  ASSERT_EQ(w.domcomp->Cells(0, 2), "2");
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  w.Uz_on->SetChecked(true);
  w.scfact->SetText("1");
  click(w.Button1);
  const SliceList& cell = form->supercell();
  ASSERT_EQ(cell.n_atoms(), 39);
  const geom_ box = cell.get_geom();
  EXPECT_NEAR(box.lim[2], -1.5, 1e-3);
  EXPECT_NEAR(box.lim[2] + box.size[2], 20.0, 1e-3);
  EXPECT_EQ(box.nslices, 11);
  for (int where : cell.slice_of_atoms()) EXPECT_GE(where, 0);
}

// A grid of no known model moves every atom by (ux, uy, uz) along (x, y, z), even one that repeats
// along z: uz = 0.1 A on a 3 x 3 x 4 grid of 2 A steps takes (2 i, 2 j, 2 k) to (2 i, 2 j, 2 k + 0.1).
// A set read by "open all files" is a plane solution whose second in-plane displacement (the file
// "uy", held in uz) lies along y: 0.1 A there moves the atoms along y, nothing along z.
TEST_F(FeConverter, DisplacementsMoveAtomsAlongTheAxesOfTheirModel) {
  TFEMS& w = open();
  evl_object& g = form->fe_grid;
  const int sizes[3] = {3, 3, 4};
  const double steps[3] = {2.0, 2.0, 2.0};
  g.init_grid(sizes, steps);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 4; k++) {
        g.nodes[i][j][k].domain = 2;
        g.nodes[i][j][k].uz = 0.1;
      }
  write_recipe("gaas.ste", "Ga As Ga As ");
  click(w.refresh);
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  w.Ux_on->SetChecked(true);
  w.Uy_on->SetChecked(true);
  w.Uz_on->SetChecked(true);
  w.scfact->SetText("1");
  click(w.Button1);
  {
    const SliceList& cell = form->supercell();
    ASSERT_EQ(cell.n_atoms(), 36);
    int n = 0;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 4; k++, n++) {
          EXPECT_NEAR(cell.atoms[n].x, 2.0 * i, 1e-6) << n;
          EXPECT_NEAR(cell.atoms[n].y, 2.0 * j, 1e-6) << n;
          EXPECT_NEAR(cell.atoms[n].z, 2.0 * k + 0.1, 1e-6) << n;
        }
  }
  click(w.BitBtn1);
  write_file("setDOM.txt", femlab_cube([](int, int, int) { return 2; }));
  write_file("setuy.txt", femlab_cube([](int, int, int) { return 1e-11; }));
  respond_open_file("setDOM.txt");
  for (const char* missing : {"setux.txt", "setDux.txt", "setDuy.txt", "setcurv.txt"})
    respond_message(ui::mrOk, std::string("file ") + missing + " not found");
  click(w.Button13);
  ASSERT_EQ(g.nx, 5);
  click(w.refresh);
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  click(w.Button1);
  const SliceList& cell = form->supercell();
  ASSERT_EQ(cell.n_atoms(), 125);
  // The nodes lie on the files' 1 nm spacing: atom (4, 4, 4) at 40 A, not 39.9996 A.
  for (int n : {0, 31, 124}) {
    const int i = n / 25, j = n / 5 % 5, k = n % 5;
    EXPECT_NEAR(cell.atoms[n].x, 10.0 * i, 1e-5) << n;
    EXPECT_NEAR(cell.atoms[n].y, 10.0 * j + 0.1, 1e-5) << n;
    EXPECT_NEAR(cell.atoms[n].z, 10.0 * k, 1e-5) << n;
  }
}

// The thin foil lays its growth direction along the grid's x (axis 0) and the direction across the
// foil along y, over eight identical layers along z: its growth displacement uz moves the atoms
// along x, its displacement across the foil uy along y, and nothing moves along z.
TEST_F(FeConverter, ThinFoilGrowthDisplacementMovesAtomsAlongItsGrowthAxis) {
  TFEMS& w = open();
  ::testing::internal::CaptureStdout();
  form->foil.set_layers(4.0, 1.0, 2.0, 1.02);
  const int filled = form->foil.fill_grid(form->fe_grid, 0.5, 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_GT(filled, 0);
  const evl_object& g = form->fe_grid;
  ASSERT_EQ(g.nz, 8);
  write_recipe("gaas.ste", "Ga As Ga As ");
  click(w.refresh);
  ASSERT_EQ(w.domcomp->Cells(0, 2), "1");
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  w.Ux_on->SetChecked(true);
  w.Uy_on->SetChecked(true);
  w.Uz_on->SetChecked(true);
  w.scfact->SetText("1");
  click(w.Button1);
  const SliceList& cell = form->supercell();
  ASSERT_GT(cell.n_atoms(), 0);
  int n = 0, moved = 0;
  for (int i = 0; i < g.nx; i++)
    for (int j = 0; j < g.ny; j++)
      for (int k = 0; k < g.nz; k++) {
        const campoel& node = g.nodes[i][j][k];
        if (node.domain != 1) continue;
        ASSERT_LT(n, cell.n_atoms());
        const atom_& a = cell.atoms[n++];
        EXPECT_NEAR(a.x, i * g.step[0] + static_cast<float>(node.uz), 1e-5) << i << "," << j << "," << k;
        EXPECT_NEAR(a.y, j * g.step[1] + static_cast<float>(node.uy), 1e-5) << i << "," << j << "," << k;
        EXPECT_NEAR(a.z, k * g.step[2], 1e-5) << i << "," << j << "," << k;
        moved += std::fabs(node.uz) > 1e-3;
      }
  EXPECT_EQ(n, cell.n_atoms());
  EXPECT_GT(moved, 0);
}

// After "flip x-y" in the Howie-Whelan window the thin foil grows along y: uz moves the atoms along
// y, the displacement across the foil (now ux) along x, and no atom leaves the box along z.
TEST_F(FeConverter, FlippedThinFoilMovesAtomsAlongItsNewGrowthAxis) {
  TFEMS& w = open();
  ::testing::internal::CaptureStdout();
  form->foil.set_layers(4.0, 1.0, 2.0, 1.02);
  ASSERT_GT(form->foil.fill_grid(form->fe_grid, 0.5, 0), 0);
  ::testing::internal::GetCapturedStdout();
  run({"Windows", "HWdriver"});
  ASSERT_NE(HWwin, nullptr);
  HWwin->Button3->Click();
  const evl_object& g = form->fe_grid;
  write_recipe("gaas.ste", "Ga As Ga As ");
  click(w.refresh);
  respond_open_file("gaas.ste");
  double_click(w, 2, 2);
  w.Ux_on->SetChecked(true);
  w.Uy_on->SetChecked(true);
  w.Uz_on->SetChecked(true);
  click(w.Button1);
  const SliceList& cell = form->supercell();
  ASSERT_GT(cell.n_atoms(), 0);
  int n = 0, moved = 0;
  for (int i = 0; i < g.nx; i++)
    for (int j = 0; j < g.ny; j++)
      for (int k = 0; k < g.nz; k++) {
        const campoel& node = g.nodes[i][j][k];
        if (node.domain != 1) continue;
        const atom_& a = cell.atoms[n++];
        EXPECT_NEAR(a.x, i * g.step[0] + static_cast<float>(node.ux), 1e-5) << i << "," << j << "," << k;
        EXPECT_NEAR(a.y, j * g.step[1] + static_cast<float>(node.uz), 1e-5) << i << "," << j << "," << k;
        EXPECT_NEAR(a.z, k * g.step[2], 1e-5) << i << "," << j << "," << k;
        moved += std::fabs(node.uz) > 1e-3;
      }
  EXPECT_EQ(n, cell.n_atoms());
  EXPECT_GT(moved, 0);
}

// A screw dislocation along z keeps its displacement u_z = b theta / 2 pi in uz: the atoms move
// along z by it and stay at their x and y (they used to move sideways by it, as a plane solution's
// growth displacement would).
TEST_F(FeConverter, ScrewDislocationMovesAtomsAlongItsLine) {
  TFEMS& w = open();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(form->fe_grid.fill_dislocation(1.0, 2.0, 2, 8.0, 4.0, 8.0f, 0.1f));
  ::testing::internal::GetCapturedStdout();
  evl_object& g = form->fe_grid;
  for (int i = 0; i < g.nx; i++)
    for (int j = 0; j < g.ny; j++)
      for (int k = 0; k < g.nz; k++) g.nodes[i][j][k].domain = 1;
  write_recipe("si.ste", "Si Si Si Si ");
  click(w.refresh);
  respond_open_file("si.ste");
  double_click(w, 2, 2);
  w.Ux_on->SetChecked(true);
  w.Uy_on->SetChecked(true);
  w.Uz_on->SetChecked(true);
  click(w.Button1);
  const SliceList& cell = form->supercell();
  ASSERT_EQ(cell.n_atoms(), g.nx * g.ny * g.nz);
  int n = 0;
  for (int i = 0; i < g.nx; i++)
    for (int j = 0; j < g.ny; j++)
      for (int k = 0; k < g.nz; k++, n++) {
        // closed form: b / (2 pi) atan2(y - y0, x - x0) at x = i + 0.01, y = j + 0.01 (x0 = 4, y0 = 4),
        // x - x0 taken 0.1 further within the core radius 0.1
        const double dx = i + 0.01 - 4.0;
        const double theta = std::atan2(j + 0.01 - 4.0, std::fabs(dx) > 0.1 ? dx : dx + 0.1);
        EXPECT_NEAR(cell.atoms[n].z, k + 2.0 / (2 * M_PI) * theta, 1e-5) << i << "," << j << "," << k;
        EXPECT_NEAR(cell.atoms[n].x, i, 1e-6);
        EXPECT_NEAR(cell.atoms[n].y, j, 1e-6);
      }
}

// "create" without a grid makes no atom: refused, and the supercell keeps its atoms.
TEST_F(FeConverter, CreateWithoutGridKeepsTheSupercell) {
  TFEMS& w = open();
  for (int k = 0; k < 8; k++) {
    atom_ a;
    a.set_symbol("Si");
    a.x = k;
    form->edit_supercell().atoms.push_back(a);
  }
  click(w.refresh);
  respond_message(ui::mrOk, "no grid: read the domain file first; the supercell is unchanged");
  click(w.Button1);
  ASSERT_EQ(form->supercell().n_atoms(), 8);
  EXPECT_DOUBLE_EQ(form->supercell().atoms[7].x, 7.0);
}

// A material domain without a recipe would make atoms of no element: "create" names it and keeps
// the supercell, whether one domain lacks its recipe or all do. "Clear" forgets the recipes with
// the table, so a new grid is not built of the old grid's recipes unseen.
TEST_F(FeConverter, CreateRefusesADomainWithoutRecipe) {
  TFEMS& w = open();
  for (int k = 0; k < 3; k++) {
    atom_ a;
    a.set_symbol("Si");
    a.x = k;
    form->edit_supercell().atoms.push_back(a);
  }
  evl_object& g = form->fe_grid;
  const auto make_grid = [&] {
    const int sizes[3] = {3, 2, 4};
    const double steps[3] = {1.0, 1.0, 1.0};
    g.init_grid(sizes, steps);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 4; k++) g.nodes[i][j][k].domain = i == 0 ? 0 : i == 1 ? 3 : 7;
  };
  make_grid();
  write_recipe("gaas.ste", "Ga As Ga As ");
  click(w.refresh);
  ASSERT_EQ(w.domcomp->Cells(0, 3), "7");
  w.scfact->SetText("1");
  respond_message(ui::mrOk, "domain 3 has no recipe");
  click(w.Button1);
  EXPECT_EQ(form->supercell().n_atoms(), 3);
  respond_open_file("gaas.ste");
  double_click(w, 1, 2);
  respond_message(ui::mrOk, "domain 7 has no recipe");
  click(w.Button1);
  ASSERT_EQ(form->supercell().n_atoms(), 3);
  EXPECT_STREQ(form->supercell().atoms[2].symbol, "Si");

  click(w.BitBtn1);
  make_grid();
  respond_message(ui::mrOk, "no atoms made");
  click(w.Button1);
  EXPECT_EQ(form->supercell().n_atoms(), 3);
}

TEST_F(FeConverter, SetByDomainAsksFieldDomainAndValue) {
  TFEMS& w = open();
  const int sizes[3] = {2, 1, 1};
  const double steps[3] = {1.0, 1.0, 1.0};
  form->fe_grid.init_grid(sizes, steps);
  form->fe_grid.nodes[1][0][0].domain = 5;
  answer({"2", "5", "1.5"});
  const std::string out = click(w.BitBtn3);
  EXPECT_NE(out.find("N of Dom=2\n"), std::string::npos);
  EXPECT_EQ(form->fe_grid.nodes[1][0][0].uz, 1.5);
  EXPECT_EQ(form->fe_grid.nodes[0][0][0].uz, 0.0);
  // A field, domain or value that is not one the grid holds changes no node ("abc" used to read as
  // field 0 or domain 0, 9 wrote dvdz, "nan" was stored).
  const struct {
    std::vector<std::string> answers;
    const char* says;
  } refused[] = {{{"abc", "5", "1"}, "field"}, {{"9", "5", "1"}, "field"},  {{"3", "5", "1"}, "field is one of"},
                 {{"2", "abc", "1"}, "domain"}, {{"2", "5.5", "1"}, "whole number"}, {{"2", "5", "nan"}, "set value"}};
  for (const auto& r : refused) {
    answer(r.answers);
    respond_message(ui::mrOk, r.says);
    click(w.BitBtn3);
    const campoel& node = form->fe_grid.nodes[1][0][0];
    EXPECT_EQ(node.uz, 1.5) << r.answers[0] << " " << r.answers[1] << " " << r.answers[2];
    EXPECT_EQ(node.ux, 0.0);
    EXPECT_EQ(node.dvdz, 0.0);
    EXPECT_EQ(node.domain, 5);
  }
}

// "set" on a domain no node holds, or with no grid, says so.
TEST_F(FeConverter, SetOnAMissingDomainSaysSo) {
  TFEMS& w = open();
  answer({"2", "5", "1.5"});
  respond_message(ui::mrOk, "no grid");
  click(w.BitBtn3);
  const int sizes[3] = {2, 1, 1};
  const double steps[3] = {1.0, 1.0, 1.0};
  form->fe_grid.init_grid(sizes, steps);
  form->fe_grid.nodes[1][0][0].domain = 5;
  answer({"2", "7", "1.5"});
  respond_message(ui::mrOk, "no node of the grid has domain 7: nothing was changed");
  click(w.BitBtn3);
  EXPECT_EQ(form->fe_grid.nodes[1][0][0].uz, 0.0);
}

TEST_F(FeConverter, TestGridCountsAndRefusals) {
  TFEMS& w = open();
  struct Case {
    const char *step, *extent;
    int lines;
  };
  // Positions i s while i s + s < m, counted in exact decimals: 3 / 0.3 and 1 / 0.1 are 10, so 9 per
  // axis (the running float sum used to reach 2.7 + 0.3 < 3 and write a tenth).
  for (const Case& c : {Case{"100", "500", 64}, Case{"500", "500", 0}, Case{"0.3", "3", 729}, Case{"0.1", "1", 729},
                        Case{"0.7", "2.2", 27}}) {
    SCOPED_TRACE(std::string(c.step) + " " + c.extent);
    w.steptest->SetText(c.step);
    w.maxdim->SetText(c.extent);
    respond_save_file("test.txt");
    const std::string out = click(w.Button9);
    EXPECT_NE(out.find("[" + std::to_string(c.lines) + "] positions written"), std::string::npos) << out;
    const std::string text = file_text("test.txt");
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), c.lines);
    const std::string last = c.lines ? text.substr(text.rfind('\n', text.size() - 2) + 1) : "";
    if (c.lines == 64) {
      EXPECT_EQ(last, "3.000000e-08\t3.000000e-08\t3.000000e-08\n");
    } else if (c.lines == 729) {
      EXPECT_EQ(last.substr(0, 12), c.step[2] == '3' ? "2.400000e-10" : "8.000000e-11");  // 8 steps out
    }
  }
  // A step of 0 or less, a field that is no number, and a grid of more than ten million positions
  // (0.001 A steps over 1e6 A would write 1e27 lines, for ever) are refused before any file is asked.
  const struct {
    const char *step, *extent, *why;
  } refused[] = {{"0", "500", "positive"},      {"-5", "500", "from 0"},   {"step", "500", "not a number"},
                 {"100", "nan", "not a finite number"}, {"0.001", "1e6", "more than"}, {"1", "217", "more than"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.step + std::string(" ") + r.extent);
    w.steptest->SetText(r.step);
    w.maxdim->SetText(r.extent);
    respond_message(ui::mrOk, r.why);
    click(w.Button9);
    respond_message(ui::mrOk, r.why);
    click(w.Button10);
  }
  w.maxdim->SetText("500");
  w.steptest->SetText("100");
  respond_save_file("no/such/folder/test.txt");
  respond_message(ui::mrOk, "cannot write");
  click(w.Button9);
}

// "read test" on the domains of the window's own test grid (step 100, extent 500: 0 to 300 A on each
// axis) scans every position, the last one (300 A) too.
TEST_F(FeConverter, ReadTestFindsTheBoxOfPositiveDomains) {
  TFEMS& w = open();
  w.steptest->SetText("100");
  w.maxdim->SetText("500");
  respond_save_file("positions.txt");
  click(w.Button9);
  // The solver's answer: the positions written, each with its domain.
  const auto domains = [](auto positive) {
    std::istringstream in(file_text("positions.txt"));
    std::string text = "% Model\n% Grid\n";
    double x, y, z;
    while (in >> x >> y >> z) {
      char line[160];
      std::snprintf(line, sizeof line, "%e %e %e %d\n", x, y, z, positive(x * 1e10, y * 1e10, z * 1e10) ? 1 : 0);
      text += line;
    }
    return text;
  };
  write_file("dom.txt", domains([](double x, double y, double z) { return x > 150 && y > 250 && z > 50; }));
  respond_open_file("dom.txt");
  click(w.Button10);
  EXPECT_EQ(number_in(w.gridx0), 200);
  EXPECT_EQ(number_in(w.gridxf), 300);
  EXPECT_EQ(number_in(w.gridy0), 300);
  EXPECT_EQ(number_in(w.gridyf), 300);
  EXPECT_EQ(number_in(w.gridz0), 100);
  EXPECT_EQ(number_in(w.gridzf), 300);
  // Without a positive domain there is no box: said, and the corners stay.
  write_file("none.txt", domains([](double, double, double) { return false; }));
  respond_open_file("none.txt");
  respond_message(ui::mrOk, "has a positive domain: the corners are unchanged");
  click(w.Button10);
  EXPECT_EQ(number_in(w.gridx0), 200);
  EXPECT_EQ(number_in(w.gridzf), 300);
}

// "read test" takes the corners from the file's own coordinates: a grid of step 50 A from 50 to
// 400 A, read while 100 is typed, has its box at 50 .. 400 A (the file's positions), not at its node
// indices times 100.
TEST_F(FeConverter, ReadTestUsesTheFilesCoordinates) {
  TFEMS& w = open();
  w.steptest->SetText("100");
  w.maxdim->SetText("500");
  std::string text = "% Model\n% Grid\n";
  for (int i = 1; i <= 8; i++)
    for (int j = 1; j <= 8; j++)
      for (int k = 1; k <= 8; k++) {
        char line[160];
        std::snprintf(line, sizeof line, "%e %e %e %d\n", 50e-10 * i, 50e-10 * j, 50e-10 * k, 1);
        text += line;
      }
  write_file("dom50.txt", text);
  respond_open_file("dom50.txt");
  click(w.Button10);
  for (ui::Edit* e : {w.gridx0, w.gridy0, w.gridz0}) EXPECT_NEAR(number_in(e), 50, 1e-3);
  for (ui::Edit* e : {w.gridxf, w.gridyf, w.gridzf}) EXPECT_NEAR(number_in(e), 400, 1e-3);
}

// A rule on site 1 alone substitutes site 1: 20 x 20 x 20 nodes of one domain, orientation 2 (site 1
// where i + j is odd: 4000 nodes). Concentration 1 takes all 4000; 0.5 takes a binomial(4000, 0.5)
// count, 2000 +- 31.6 (checked within 6 sigma). The site-0 atoms (Ga) stay.
TEST_F(FeConverter, SubstitutionRuleOfSiteOneAloneApplies) {
  TFEMS& w = open();
  evl_object& g = form->fe_grid;
  const int sizes[3] = {20, 20, 20};
  const double steps[3] = {1.5, 2.0, 2.5};
  g.init_grid(sizes, steps);
  for (int i = 0; i <= 20; i++)
    for (int j = 0; j <= 20; j++)
      for (int k = 0; k <= 20; k++) g.nodes[i][j][k].domain = 1;
  click(w.refresh);
  w.ax_orient->SetItemIndex(2);
  for (const char* rule : {"0,1,Sb,0.0,1.0", "0,1,Sb,0.5,0.5"}) {
    SCOPED_TRACE(rule);
    {
      Sample_cl1 s;
      s.lattice.copy_from(builtin_lattice(0));
      s.set_cell_text("Ga As Ga As ", 0);
      s.set_n_substitutions(1);
      s.set_substitution_text(rule, 0);
      ASSERT_EQ(s.write_file("sub.ste"), 0);
    }
    respond_open_file("sub.ste");
    double_click(w, 1, 2);
    click(w.Button1);
    int ga = 0, as = 0, sb = 0;
    for (const atom_& a : form->supercell().atoms) {
      const std::string e = a.symbol;
      ga += e == "Ga";
      as += e == "As";
      sb += e == "Sb";
    }
    EXPECT_EQ(ga, 4000);
    EXPECT_EQ(as + sb, 4000);
    if (rule[11] == '1') {
      EXPECT_EQ(sb, 4000);
    } else {
      EXPECT_NEAR(sb, 2000, 190);
    }
  }
}

TEST_F(FeConverter, CreateGridWritesTheLatticeInTheChosenAxisOrder) {
  TFEMS& w = open();
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  waller_cl dw;
  Param_cl p;
  ::testing::internal::CaptureStdout();
  fs_load_sample(s, p, dw);
  fs_state.ex = 4;
  fs_state.ey = 5;
  fs_state.ez = 1.5f;
  const float lo[3] = {0, 0, 0}, hi[3] = {10, 12, 14};
  const int order[3] = {2, 0, 1};
  const int expected = write_position_grid("direct.txt", lo, hi, order);
  ::testing::internal::GetCapturedStdout();
  ASSERT_GT(expected, 0);
  w.gridxf->SetText("10");
  w.gridyf->SetText("12");
  w.gridzf->SetText("14");
  w.dir_set->SetItemIndex(1);  // "Y"
  respond_save_file("grid.txt");
  click(w.Button6);
  EXPECT_EQ(file_text("grid.txt"), file_text("direct.txt"));
  // A box of 1e6 A holds about 1e17 positions: refused before the file is written.
  w.gridxf->SetText("1e6");
  w.gridyf->SetText("1e6");
  respond_save_file("huge.txt");
  respond_message(ui::mrOk, "no positions written");
  const std::string out = click(w.Button6);
  EXPECT_NE(out.find("more than 10000000 positions"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("huge.txt"));
}

}  // namespace
