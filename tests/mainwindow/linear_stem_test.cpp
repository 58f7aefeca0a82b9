// SPDX-License-Identifier: GPL-3.0-or-later
// Simulate > linear_stem on small supercells: the image of one atom against the convolution
// theorem, the quarter grid given back on every exit, the defocus of each slice in "linear 3D",
// the defocus range of "linear chromatic", and the interactive redraw by a Ctrl drag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "platform/headless/answers.h"
#include "simulation/probe_cl.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

atom_ atom_at(const char* symbol, double x, double y, double z) {
  atom_ a;
  a.set_symbol(symbol);
  a.x = x;
  a.y = y;
  a.z = z;
  a.dw = 0.05;
  return a;
}

class LinearStem : public MenuFixture {
 protected:
  // Atoms in a 10 A cube cut into `slices` slices; 128 probe and potential pixels (32 in use).
  void supercell(const std::vector<atom_>& atoms, int slices) {
    SliceList& s = form->edit_supercell();
    s.atoms = atoms;
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 10;
      s.box.lim[k] = 0;
      s.box.cell.m[k][k] = 10;
    }
    s.box.th = 10.0 / slices;
    ASSERT_GE(s.reslice(slices), 0);
    s.set_name("one.krk");
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {{135, 1}, {54, 128}, {55, 128}, {56, 128}, {52, 10}, {53, 10},
                                           {132, 0}, {18, 200}, {8, 0}, {1, 0}, {6, 15}, {22, 200},
                                           {20, 0}, {50, 1}, {51, 1}, {105, 0}};
    for (auto [slot, v] : slots) P.set(slot, v);
    for (int s2 : {11, 12, 13, 14, 15, 16, 17, 27, 28, 32, 33, 39, 68}) P.set(s2, 0);
  }
  void expect_full_grid() {
    for (int s : {54, 55, 56}) EXPECT_FLOAT_EQ(form->param_table.get(s), 128) << "slot " << s;
  }
  static void peak(const immagini& a, int& pi, int& pj) {
    pi = pj = 0;
    for (int i = 0; i < a.nx; i++)
      for (int j = 0; j < a.ny; j++)
        if (a.re[i][j] > a.re[pi][pj]) pi = i, pj = j;
  }
};

TEST_F(LinearStem, OneAtomImagePeaksAtTheAtomAndKeepsTheProductOfTotals) {
  supercell({atom_at("Au", 3.0, 6.5, 5.0)}, 1);
  form->edit_options().squlin = 1;
  run({"Simulate", "linear_stem", "linear image approx"});
  expect_full_grid();
  const immagini R = arg1();
  ASSERT_EQ(R.nx, 32);
  EXPECT_STREQ(R.name, "one.krk");

  immagini pot, V;
  ASSERT_EQ(pot.read_t32("pot1t.tif"), 0);
  V.square(pot);
  int vi, vj, ri, rj;
  peak(V, vi, vj);
  peak(R, ri, rj);
  EXPECT_LE(std::abs(vi - ri), 1);
  EXPECT_LE(std::abs(vj - rj), 1);

  // The probe intensity of the same grid.
  Param_cl table;
  table.copy_values(form->param_table);
  table.set(54, static_cast<float>(V.nx));
  table.set(55, static_cast<float>(V.ny));
  probe_cl probe(table);
  probe.make_probe_vector(0, 0);
  probe.fft_fftw_inplace_minus();
  immagini P;
  P.square(probe);
  EXPECT_NEAR(R.total(), V.total() * P.total(), 1e-4 * std::fabs(V.total() * P.total()));

  // Ctrl drag on the image marked interactive: recomputed in place with the moved defocus.
  run({"Simulate", "linear_stem", "linear iteractive"});
  EXPECT_EQ(arg1().image_kind, 4);
  const int images = form->archive.count();
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 4, 4);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 14, 4);
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_FLOAT_EQ(form->param_table.get(1), 30);
  EXPECT_EQ(std::string(arg1().name).rfind("linear f=30.000000", 0), 0u) << arg1().name;
  EXPECT_EQ(arg1().image_kind, 4);
  expect_full_grid();
}

TEST_F(LinearStem, EveryExitGivesTheFullGridBack) {
  // Unequal probe and potential pixels: the message, nothing changes.
  supercell({atom_at("Si", 5, 5, 5)}, 1);
  form->param_table.set(54, 64);
  respond_message(ui::mrOk, "Set the parametrs first ( pixels in probe and potential must be the same) !!");
  run({"Simulate", "linear_stem", "linear image approx"});
  EXPECT_FLOAT_EQ(form->param_table.get(54), 64);
  EXPECT_FLOAT_EQ(form->param_table.get(56), 128);
  respond_message(ui::mrOk, "Set the parametrs first !!");
  run({"Simulate", "linear_stem", "linear chromatic"});
  EXPECT_EQ(form->archive.count(), 1);

  // Grids whose quarter the transforms cannot take: the message, nothing appended, the table kept.
  // A grid of 8 has a quarter of 2 x 2, which the transforms take for the empty placeholder: its
  // result stayed in 1/A over potentials in A.
  for (float count : {0.f, 2.f, 4.f, 8.f, -64.f, 96.f}) {
    for (int slot : {54, 55, 56}) form->param_table.set(slot, count);
    for (const char* item : {"linear image approx", "linear chromatic", "linear 3D", "linear (detector aware)"}) {
      respond_message(ui::mrOk, "they must be a power of two of at least 16: no run");
      run({"Simulate", "linear_stem", item});
    }
    EXPECT_EQ(form->archive.count(), 1) << count;
    EXPECT_FLOAT_EQ(form->param_table.get(56), count);
  }
  for (int slot : {55, 56}) form->param_table.set(slot, 128);

  // A supercell that was never sliced: the message after the quarter grid, then the full grid.
  form->edit_supercell().slices.clear();
  form->param_table.set(54, 128);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "Supercell should be sliced first");
  run({"Simulate", "linear_stem", "linear image approx"});
  expect_full_grid();
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(LinearStem, ThreeDimensionalImageFocusesEachSliceAtItsDepth) {
  supercell({atom_at("Si", 3, 3, 1), atom_at("Si", 6, 6, 4), atom_at("Si", 3, 6, 6), atom_at("Si", 6, 3, 9)}, 4);
  form->param_table.set(1, 100);
  // TDS on: No turns it off and the command goes on.
  form->param_table.set(132, 1);
  respond_message(ui::mrNo, "TDS is on");
  const std::string out = run({"Simulate", "linear_stem", "linear 3D"});
  EXPECT_FLOAT_EQ(form->param_table.get(132), 0);
  expect_full_grid();
  EXPECT_FLOAT_EQ(form->param_table.get(1), 100);
  for (const char* line : {"def=100.000000", "def=97.500000", "def=95.000000", "def=92.500000"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_GT(arg1().total(), 0);
}

TEST_F(LinearStem, ChromaticRangeAndItsSingleFocusWithoutSpread) {
  supercell({atom_at("Au", 5, 5, 5)}, 1);
  form->param_table.set(1, 40);
  run({"Simulate", "linear_stem", "linear image approx"});
  const immagini plain = arg1();
  // No spread: the one defocus f0, the same image as without a range.
  form->param_table.set(20, 0);
  run({"Simulate", "linear_stem", "linear chromatic"});
  ASSERT_EQ(form->archive.count(), 3);
  for (int i = 0; i < plain.nx; i += 3)
    for (int j = 0; j < plain.ny; j += 3) ASSERT_NEAR(arg1().re[i][j], plain.re[i][j], 1e-5 * plain.maximum());
  // A spread of sigma = 100 A: the Gaussian average of the probe over defocus, the defocus given
  // back; its total is that of one image.
  form->param_table.set(20, 100);
  run({"Simulate", "linear_stem", "linear chromatic"});
  EXPECT_FLOAT_EQ(form->param_table.get(1), 40);
  EXPECT_NEAR(arg1().total(), plain.total(), 1e-3 * plain.total());
  expect_full_grid();
  const immagini chromatic = arg1();
  // The reference: images of single defocus 40 + 100 x, x from -5 to 5 in steps of 1/6 (another
  // grid than the command's), each without a spread, weighted by the normal density exp(-x^2 / 2)
  // and divided by the weights' sum: a trapezoid rule of the Gaussian integral.
  form->param_table.set(20, 0);
  immagini focal;
  double weights = 0;
  for (int k = -30; k <= 30; k++) {
    const double x = k / 6.0, w = std::exp(-0.5 * x * x);
    form->param_table.set(1, static_cast<float>(40 + 100 * x));
    run({"Simulate", "linear_stem", "linear image approx"});
    immagini one(arg1());
    one.scale_inplace_d(w);
    if (k == -30)
      focal.assign(one);
    else
      focal.add_inplace(one);
    weights += w;
  }
  focal.scale_inplace_d(1 / weights);
  for (int i = 0; i < focal.nx; i++)
    for (int j = 0; j < focal.ny; j++)
      ASSERT_NEAR(chromatic.re[i][j], focal.re[i][j], 2e-3 * focal.maximum()) << i << " " << j;
}

TEST_F(LinearStem, DetectorAwareAddsResponseProbeAndImage) {
  supercell({atom_at("Si", 5, 5, 5)}, 1);
  // A ring within the quarter grid's band (1.6 1/A): 0.4 to 1.2 1/A.
  form->param_table.set(4, 10);
  form->param_table.set(5, 30);
  run({"Simulate", "linear_stem", "linear (detector aware)"});
  ASSERT_EQ(form->archive.count(), 4);
  // The response at the origin is the ring's share of the band: its area (angles over lambda)
  // in pixels of 1/10 1/A over the 32 x 32 samples.
  const double lambda = wavelength(200), k0 = 0.010 / lambda, k1 = 0.030 / lambda;
  const double ring = M_PI * (k1 * k1 - k0 * k0) * 100;
  EXPECT_NEAR(form->archive.get_image(1).re[0][0], ring / (32 * 32), 0.1 * ring / (32 * 32));
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_GT(arg1().total(), 0);
  expect_full_grid();
}

// The quarter grid (32 pixels over 10 A) reaches lambda x 32 / 20 1/A = 40.1 mrad at 200 kV: the
// default ring of 84 to 220 mrad lies beyond it (closed form 40.127 mrad), 30 to 60 mrad partly. Both are refused with the
// reach named and nothing appended (once three images of zeros were appended).
TEST_F(LinearStem, DetectorAwareRefusesARingBeyondTheGrid) {
  supercell({atom_at("Si", 5, 5, 5)}, 1);
  for (auto [inner, outer] : {std::pair{84.f, 220.f}, std::pair{30.f, 60.f}}) {
    form->param_table.set(4, inner);
    form->param_table.set(5, outer);
    const int before = form->archive.count();
    respond_message(ui::mrOk, "only 40.13 mrad");
    run({"Simulate", "linear_stem", "linear (detector aware)"});
    EXPECT_EQ(form->archive.count(), before) << outer;
    expect_full_grid();
  }
}

// A specimen without an atom has no potential: refused, not an image of zeros.
TEST_F(LinearStem, SpecimenWithoutAtomsIsRefused) {
  supercell({atom_at("Si", 5, 5, 5)}, 1);
  form->edit_supercell().atoms.clear();
  form->edit_supercell().reslice(1);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "no atom in the specimen");
  run({"Simulate", "linear_stem", "linear image approx"});
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace

namespace {

// Probe and potential grids of 65 536 samples make a quarter grid of 16384 x 16384 (once 10.5 GB
// after 110 s still making the slice potentials, with no progress and no stop): refused before the
// potentials are made, naming the grid; the table gets its counts back and nothing is added.
TEST_F(LinearStem, AGridBeyondTheWorkBoundIsRefusedBeforeThePotentials) {
  supercell({atom_at("Si", 5, 5, 5)}, 1);
  for (int s : {54, 55, 56}) form->param_table.set(s, 65536);
  const int images = form->archive.count();
  respond_message(ui::mrOk, "16384 x 16384");
  run({"Simulate", "linear_stem", "linear image approx"});
  EXPECT_EQ(form->archive.count(), images);
  for (int s : {54, 55, 56}) EXPECT_FLOAT_EQ(form->param_table.get(s), 65536) << "slot " << s;
}

}  // namespace
