// SPDX-License-Identifier: GPL-3.0-or-later
// Phase, propagation, decomposition, dipole and measurement commands run headless through their
// menu handlers and window buttons, checked against closed forms and independent sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/slice_numerics.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "tests/mainwindow/menu_fixture.h"
#include "tests/processing/image_fixtures.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;

std::complex<double> at(const immagini& a, int i, int j) {
  return {a.re[i][j], a.type == 2 && a.im ? a.im[i][j] : 0.0f};
}

class TieCommands : public MenuFixture {
 protected:
  void operands(int a, int b, int c) {
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
  }
  std::string quiet(const path& p) { return run(p); }
};

// ---------------------------------------------------------------- propagation and the biprism

TEST_F(TieCommands, BiprismFringesHaveTheirPeriod) {
  constexpr int R = 512;
  put("plane", R, R, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, R * 2.0);
  const int wave = form->archive.get_arg1_index();
  run({"Special", "Propaga", "Prop_drive"});
  ASSERT_NE(bip, nullptr);
  EXPECT_EQ(bip->Caption(), "biprism");
  bip->b1->SetText("60");
  bip->b2->SetText("1e6");
  bip->prop1->Click();
  const immagini& W = arg1();
  EXPECT_STREQ(W.name, "def 1.000000e+06");
  // The two halves tilt toward the middle row and overlap there: fringes of period pi rows / v.
  std::vector<double> profile(R, 0.0);
  for (int i = 0; i < R; i++)
    for (int j = 0; j < R; j++) profile[i] += std::norm(at(W, i, j)) / R;
  double best = 0, best_period = 0;
  for (double period = 20.0; period <= 34.0; period += 0.02) {
    std::complex<double> s = 0;
    for (int i = 196; i < 316; i++) s += profile[i] * std::polar(1.0, 2 * M_PI * i / period);
    if (std::abs(s) > best) best = std::abs(s), best_period = period;
  }
  const double expected = M_PI * R / 60.0;
  EXPECT_NEAR(best_period, expected, 0.03 * expected);

  // A biprism of 0 volt is a plain propagation: the Test command's intensity at that defocus.
  bip->b1->SetText("0");
  set_arg(1, wave);
  bip->prop1->Click();
  const immagini plain = arg1();
  set_arg(1, wave);
  answer({"0", "1e6"});
  run({"Special", "Propaga", "Test"});
  const immagini& I = form->archive.get_image(form->archive.count() - 3);
  for (int i = 0; i < R; i += 37)
    for (int j = 0; j < R; j += 41) EXPECT_NEAR(std::norm(at(plain, i, j)), I.re[i][j], 1e-5);
  // The arrows of the window change nothing.
  const int count = form->archive.count();
  bip->UpDown3->user_click_button(ui::btNext);
  EXPECT_EQ(form->archive.count(), count);
}

TEST_F(TieCommands, TestTripletAndLensPropagation) {
  const int blob = put("blob", 32, 32, [](int i, int j) { return std::exp(-((i - 16) * (i - 16) + (j - 12) * (j - 12)) / 20.0); },
      [](int i, int) { return 0.1 * i; }, 64);
  const int before = form->archive.count();
  answer({"0", "3000"});
  run({"Special", "Propaga", "Test"});
  ASSERT_EQ(form->archive.count(), before + 3);
  for (int k = 1; k < 3; k++)
    for (int i = 0; i < 32; i += 3)
      for (int j = 0; j < 32; j += 5)
        EXPECT_EQ(form->archive.get_image(before).re[i][j], form->archive.get_image(before + k).re[i][j]);

  // "propaga3" with def 0: extents kept, z = 0 in the name, the defocus and aperture slots set.
  set_arg(1, blob);
  form->param_table.set(18, 200.0f);
  answer({"0", "5"});
  run({"Special", "Propaga", "propaga3"});
  EXPECT_STREQ(arg1().name, "def 0.000000e+00 (z=0.000000e+00)");
  EXPECT_EQ(form->param_table.get(1), 0.0f);
  EXPECT_EQ(form->param_table.get(6), 1e8f);
  double sx0 = 0, sy0 = 0;
  arg1().get_size(sx0, sy0);
  // With a defocus the extents take the factor lambda V and the name the conjugate distance.
  set_arg(1, blob);
  answer({"100", "5"});
  const std::string out = run({"Special", "Propaga", "propaga3"});
  const double c = wavelength(200.0) * 200.0;
  EXPECT_NE(out.find("correction ="), std::string::npos);
  double sx = 0, sy = 0;
  arg1().get_size(sx, sy);
  EXPECT_NEAR(sx / sx0, c, 1e-6 * c);
  EXPECT_NEAR(sy / sy0, c, 1e-6 * c);
  const double p = 2.0, m = 64.0 / p, lambda = wavelength(200.0);
  char name[80];
  std::snprintf(name, sizeof name, "def 1.000000e+02 (z=%e)", m * m * p * p * p * p / (lambda * lambda * 100.0));
  EXPECT_STREQ(arg1().name, name);
}

// propaga3 refuses, before the parameter table changes, a NaN pixel, axes that are no lengths and an
// inner aperture beyond every frequency of arg1's grid; an image in nm is sampled in A.
TEST_F(TieCommands, Propaga3RefusalsLeaveTheTableAsItWas) {
  // 64 x 64 samples over 6.4 nm = 64 A: the farthest grid frequency is hypot(32/64, 32/64) 1/A, at
  // 200 keV (lambda = 0.0250793 A, h / sqrt(2 m0 e V (1 + e V / 2 m0 c^2)) with scipy's constants)
  // an angle of 17.7338 mrad; numpy's fftfreq grid puts 2043 of the 4096 frequencies at 10 mrad or
  // more and none at 20 mrad.
  const auto blob = [](int i, int j) { return 1.0 + std::exp(-((i - 30) * (i - 30) + (j - 25) * (j - 25)) / 40.0); };
  const int nm = put("blob nm", 64, 64, blob, nullptr, 6.4);
  std::strcpy(form->archive.get_image(nm + 1).unit_x, "nm");
  std::strcpy(form->archive.get_image(nm + 1).unit_y, "nm");
  const int nan = put("blob NaN", 64, 64, [&](int i, int j) { return i == 3 && j == 5 ? NAN : blob(i, j); }, nullptr, 64);
  const int freq = put("blob 1/A", 64, 64, blob, nullptr, 2.0);
  std::strcpy(form->archive.get_image(freq + 1).unit_x, "1/A");
  std::strcpy(form->archive.get_image(freq + 1).unit_y, "1/A");
  form->param_table.set(18, 200.0f);
  const int slots[] = {1, 6, 52, 53, 54, 55};
  for (int s : slots) form->param_table.set(s, 7.0f);

  struct refusal {
    int image;
    float inner_mrad;
    bool asked;  // the defocus dialog comes before the refusal
    const char* says;
  } cases[] = {
      {nan, 0.0f, false, "holds 1 pixel that is not a finite number (the first at row 3, column 5)"},
      {freq, 0.0f, false, "not lengths (A, nm, um)"},
      {nm, 20.0f, true, "the inner aperture (slot 11) of 20 mrad passes no frequency of arg1's grid (the highest is 17.733"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.says);
    set_arg(1, c.image);
    form->param_table.set(11, c.inner_mrad);
    if (c.asked) answer({"100", "5"});
    respond_message(ui::mrOk, c.says);
    const int before = form->archive.count();
    run({"Special", "Propaga", "propaga3"});
    EXPECT_EQ(form->archive.count(), before);
    for (int s : slots) EXPECT_EQ(form->param_table.get(s), 7.0f) << "slot " << s;
  }

  // An aperture of 10 mrad passes part of the grid: the wave is added and the table takes the
  // defocus, the open outer aperture and arg1's sampling in A.
  set_arg(1, nm);
  form->param_table.set(11, 10.0f);
  answer({"100", "5"});
  const int before = form->archive.count();
  run({"Special", "Propaga", "propaga3"});
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini from_nm = arg1();
  const float expected[] = {100.0f, 1e8f, 64.0f, 64.0f, 64.0f, 64.0f};
  for (int k = 0; k < 6; k++) EXPECT_EQ(form->param_table.get(slots[k]), expected[k]) << "slot " << slots[k];
  double peak = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) peak = std::max(peak, std::abs(at(from_nm, i, j)));
  EXPECT_GT(peak, 0.0);
  // The same field given in A names the same conjugate distance: z does not depend on arg1's unit.
  set_arg(1, put("blob A", 64, 64, blob, nullptr, 64.0));
  answer({"100", "5"});
  run({"Special", "Propaga", "propaga3"});
  EXPECT_STREQ(arg1().name, from_nm.name);
}

// ---------------------------------------------------------------- Laguerre-Gauss decomposition

// LG(l, n) of waist w pixels about (128, 128) on 256 x 256, normalised to unit sum of squares.
constexpr int G = 256;
std::vector<std::complex<double>> lg_mode(int l, int n, double w) {
  std::vector<std::complex<double>> m(G * G);
  double s = 0;
  for (int i = 0; i < G; i++)
    for (int j = 0; j < G; j++) {
      const double x = i - G / 2.0, y = j - G / 2.0, r2 = (x * x + y * y) / (w * w);
      const double L = n == 0 ? 1.0 : 1.0 + l - 2 * r2;  // L_0 and L_1^l at 2 r^2
      const double a = std::pow(std::sqrt(r2), std::abs(l)) * std::exp(-r2) * L;
      m[i * G + j] = (x == 0 && y == 0) ? 0.0 : std::polar(a, l * std::atan2(y, x));
      s += std::norm(m[i * G + j]);
    }
  for (auto& v : m) v /= std::sqrt(s);
  return m;
}

TEST_F(TieCommands, DecompositionOfATwoModeBeam) {
  const auto a = lg_mode(2, 0, 20), b = lg_mode(2, 1, 20);
  std::vector<std::complex<double>> f(a.size());
  for (size_t k = 0; k < f.size(); k++) f[k] = 0.6 * a[k] + std::complex<double>(0, 0.8) * b[k];
  put("beam", G, G, [&](int i, int j) { return f[i * G + j].real(); },
      [&](int i, int j) { return f[i * G + j].imag(); }, G);
  const int beam = form->archive.get_arg1_index();
  const int before = form->archive.count();
  answer({"1", "4", "6", "20"});
  run({"Special", "phase", "decompose"});
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& map = arg1();
  ASSERT_EQ(map.nx, 3);
  ASSERT_EQ(map.ny, 6);
  EXPECT_STREQ(map.name, "decomp 1-4 n=6 (w=20.000000)\n");
  const double row2[6] = {0.6, 0.8, 0, 0, 0, 0};
  for (int n = 0; n < 6; n++) {
    EXPECT_NEAR(map.re[1][n], row2[n], 1e-4) << n;
    EXPECT_NEAR(map.re[0][n], 0.0, 1e-4) << n;
    EXPECT_NEAR(map.re[2][n], 0.0, 1e-4) << n;
  }
  const immagini& rebuilt = form->archive.get_image(before);
  EXPECT_STREQ(rebuilt.name, "LG l=1 n=0");
  for (int i = 0; i < G; i += 5)
    for (int j = 0; j < G; j += 7) EXPECT_LT(std::abs(at(rebuilt, i, j) - f[i * G + j]), 1e-4);

  // The waist scan: the most compact decomposition at the beam's own waist.
  set_arg(1, beam);
  const int profiles_before = form->profiles.get_count();
  answer({"1", "4", "14", "26"});
  run({"Special", "phase", "optimizedecomp"});
  ASSERT_EQ(form->profiles.get_count(), profiles_before + 1);
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
  ASSERT_GE(p.get_len(), 10);
  int lowest = 0;
  for (int k = 1; k < p.get_len(); k++)
    if (p.get_y(k) < p.get_y(lowest)) lowest = k;
  EXPECT_NEAR(p.get_x(lowest), 20.0, 1e-3);

  // Orders that leave no l are refused by both.
  for (const char* command : {"decompose", "optimizedecomp"}) {
    const int count = form->archive.count(), pcount = form->profiles.get_count();
    answer({"3", "3", "1", "2"});
    respond_message(ui::mrOk, "max L must be above minimal L");
    run({"Special", "phase", command});
    EXPECT_EQ(form->archive.count(), count);
    EXPECT_EQ(form->profiles.get_count(), pcount);
  }
}

// Ok without an edit proposes the orders -1 to 1, 15 radial orders and a waist of a tenth of the
// shorter side (25.6 A on the 256 A grid; the waist scan 12.8 to 38.4 A): on the pure mode
// LG(1, 0) of that waist the map holds 1 at (l = 1, n = 0) and 0 elsewhere, and the scan is most
// compact at 25.6 A. On a grid of one pixel, its centre, every mode of an order other than 0 is 0:
// orders 1 alone have no coefficient to show and are refused.
TEST_F(TieCommands, DecompositionProposesOrdersAndWaistsOfTheImage) {
  const auto m = lg_mode(1, 0, 25.6);
  const int beam = put("LG 1 0", G, G, [&](int i, int j) { return m[i * G + j].real(); },
                       [&](int i, int j) { return m[i * G + j].imag(); }, G);
  answer({});
  run({"Special", "phase", "decompose"});
  const immagini& map = arg1();
  ASSERT_EQ(map.nx, 3);
  ASSERT_EQ(map.ny, 15);
  for (int l = 0; l < 3; l++)
    for (int n = 0; n < 15; n++) EXPECT_NEAR(map.re[l][n], l == 2 && n == 0 ? 1.0 : 0.0, 1e-4) << l << " " << n;
  set_arg(1, beam);
  answer({});
  run({"Special", "phase", "optimizedecomp"});
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
  ASSERT_EQ(p.get_len(), 10);
  EXPECT_NEAR(p.get_x(0), 12.8, 1e-9);
  int lowest = 0;
  for (int k = 1; k < p.get_len(); k++)
    if (p.get_y(k) < p.get_y(lowest)) lowest = k;
  EXPECT_NEAR(p.get_x(lowest), 25.6, 1e-6);

  put("one pixel", 1, 1, [](int, int) { return 1.0; }, nullptr, 1.0);
  const int images = form->archive.count(), curves = form->profiles.get_count();
  for (const char* command : {"decompose", "optimizedecomp"}) {
    answer({"1", "2"});
    respond_message(ui::mrOk, "every coefficient is 0");
    run({"Special", "phase", command});
  }
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// ---------------------------------------------------------------- dipoles

// Sum of the wrapped phase steps around the pixel loop rows r0..r1, columns c0..c1.
double winding(const immagini& P, int r0, int r1, int c0, int c1) {
  std::vector<std::pair<int, int>> loop;
  for (int j = c0; j < c1; j++) loop.push_back({r0, j});
  for (int i = r0; i < r1; i++) loop.push_back({i, c1});
  for (int j = c1; j > c0; j--) loop.push_back({r1, j});
  for (int i = r1; i > r0; i--) loop.push_back({i, c0});
  double s = 0;
  for (size_t k = 0; k < loop.size(); k++) {
    const auto [a, b] = loop[k];
    const auto [c, d] = loop[(k + 1) % loop.size()];
    s += std::remainder(P.re[c][d] - P.re[a][b], 2 * M_PI);
  }
  return s / (2 * M_PI);
}

TEST_F(TieCommands, OneDipoleFromTheListAndItsChecks) {
  put("grid", 64, 64, [](int, int) { return 0.0; });
  arg1().set_roi({16, 30, 48, 34});
  const int grid = form->archive.get_arg1_index();
  std::ofstream("dipoli.txt") << "1 0\n";
  answer({"1"});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"});
  const immagini P = arg1();
  // One segment covers the whole width of the region: it runs along row 31.5 from column 16 to
  // 48, and P jumps by 2 pi across it.
  for (int j = 18; j <= 46; j += 4) {
    const double step = P.re[32][j] - P.re[31][j];
    EXPECT_GT(std::fabs(step), M_PI) << j;
    EXPECT_LT(std::fabs(std::remainder(step, 2 * M_PI)), 0.5) << j;
  }
  // Elsewhere exp(iP) changes smoothly, and each end is a vortex of opposite sense.
  for (int i = 0; i < 63; i++)
    for (int j = 0; j < 63; j++) {
      if (i == 31 && j >= 14 && j <= 50) continue;
      EXPECT_LT(std::abs(std::polar(1.0, static_cast<double>(P.re[i + 1][j])) - std::polar(1.0, static_cast<double>(P.re[i][j]))), 0.8)
          << i << " " << j;
    }
  const double left = winding(P, 28, 35, 12, 19), right = winding(P, 28, 35, 45, 52);
  EXPECT_NEAR(std::fabs(left), 1.0, 1e-6);
  EXPECT_NEAR(left + right, 0.0, 1e-6);
  EXPECT_NEAR(winding(P, 5, 15, 5, 15), 0.0, 1e-6);
  EXPECT_NEAR(winding(P, 28, 35, 20, 44), 0.0, 1e-6);  // no end between columns 20 and 44
  // The pattern is linear in the strength; a short list repeats its last pair.
  std::ofstream("dipoli.txt") << "2.5 0\n";
  set_arg(1, grid);
  answer({"1"});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"});
  for (int i = 0; i < 64; i += 7)
    for (int j = 0; j < 64; j += 5) EXPECT_NEAR(arg1().re[i][j], 2.5 * P.re[i][j], 1e-4);

  // Counts beyond the chain's 40 points are refused, and so is a chain of no dipole (it made an
  // image of zeros) in every entry that asks for the count; so is a fit told to load a missing list.
  const int count = form->archive.count();
  for (const char* entry : {"Dipole line", "Dipole fit", "Dipole rfit", "Dipole_load"})
    for (const char* n : {"40", "0"}) {
      set_arg(1, grid);
      answer({n});
      respond_message(ui::mrOk, "n.dipole: \"" + std::string(n) + "\" is out of range; give a whole number from 1 to 39");
      run({"Tools", "Spec_curves", "morva", "dip", entry});
      EXPECT_EQ(form->archive.count(), count) << entry << " " << n;
    }
  std::remove("dipoli.txt");
  set_arg(1, grid);
  answer({"4"}, {1});
  respond_message(ui::mrOk, "dipoli.txt");
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole fit"});
  // Without the list, Dipole_load shows the current folder and makes nothing.
  answer({"2"});
  const std::string out = run({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"});
  EXPECT_NE(out.find(std::filesystem::current_path().string()), std::string::npos);
  EXPECT_EQ(form->archive.count(), count);

  // The other entries append one pattern each.
  for (const char* entry : {"Dipole line", "Multipole", "Dipole square"}) {
    set_arg(1, grid);
    answer({});
    run({"Tools", "Spec_curves", "morva", "dip", entry});
  }
  EXPECT_EQ(form->archive.count(), count + 3);
}

// A dipole list whose values are no plain finite numbers is named once and makes nothing.
TEST_F(TieCommands, DipoleListThatHoldsNoNumbersMakesNothing) {
  put("grid", 64, 64, [](int, int) { return 0.0; });
  arg1().set_roi({16, 30, 48, 34});
  const int count = form->archive.count();
  for (const char* list : {"1 0\nnan 0\n", "1 inf\n", "1e999 0\n", "1 0.5abc\n", "0x10 0\n"}) {
    SCOPED_TRACE(list);
    std::ofstream("dipoli.txt") << list;
    answer({"2"});
    respond_message(ui::mrOk, "which is not two finite numbers: nothing was read");
    const std::string out = run({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"});
    EXPECT_EQ(form->archive.count(), count);
    // The fit's "load init" says it once: no second message that the list cannot be read.
    answer({"2"}, {1});
    respond_message(ui::mrOk, "which is not two finite numbers: nothing was read");
    run({"Tools", "Spec_curves", "morva", "dip", "Dipole fit"});
    EXPECT_EQ(form->archive.count(), count);
  }
}

TEST_F(TieCommands, DipoleWindowButtonsAndArrows) {
  const int target = put("target", 32, 32, [](int i, int j) { return 0.01 * (i + j); });
  arg1().set_roi({4, 12, 28, 18});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  Tdipole* d = dipole;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Caption(), "dipole");
  EXPECT_EQ(d->Edit[2]->Text(), "4");
  operands(target, target, target);
  // "sin" wins over "chi": sin of the chain's phase is appended as the new operand 1; the image
  // that was operand 1 stays as it was, with its name.
  const int count = form->archive.count();
  const immagini before(arg1());
  d->son->SetChecked(true);
  d->chi->SetChecked(true);
  d->Button1->Click();
  EXPECT_EQ(form->archive.count(), count + 1);
  EXPECT_STREQ(arg1().name, "sin dipole chain");
  const immagini& kept = form->archive.get_image(target + 1);  // list entries follow the default image
  EXPECT_STREQ(kept.name, "target");
  for (int i = 0; i < 32; i += 7) EXPECT_EQ(kept.re[i][i], before.re[i][i]);
  immagini P;
  P.segment_chain(arg1(), d->X, d->Y, d->V, d->A, 10);
  for (int i = 0; i < 32; i += 5)
    for (int j = 0; j < 32; j += 3) EXPECT_NEAR(arg1().re[i][j], std::sin(P.re[i][j]), 1e-5);
  EXPECT_EQ(d->X[0], 4);  // the chain starts at the region's left edge
  EXPECT_EQ(d->X[10], 28);  // and ends at its right edge
  EXPECT_EQ(d->Y[0], 15);

  // An angle of 180 degrees is pi rad in the arrays and 180 when written back.
  d->Edit[11]->SetText("180");
  d->read_edits();
  EXPECT_NEAR(d->A[0], M_PI, 1e-12);
  d->write_edits();
  EXPECT_EQ(d->Edit[11]->Text(), "180");
  // Arrow 1 writes the position before its step, arrow 4 the one after it.
  d->UpDown[1]->user_click_button(ui::btNext);
  EXPECT_EQ(d->Edit[1]->Text(), "0");
  d->UpDown[1]->user_click_button(ui::btNext);
  EXPECT_EQ(d->Edit[1]->Text(), "0.08");
  d->UpDown[4]->user_click_button(ui::btNext);
  EXPECT_EQ(d->Edit[4]->Text(), "0.08");
  d->UpDown[12]->user_click_button(ui::btNext);
  EXPECT_EQ(d->Edit[12]->Text(), "7.2");
  // A fit of dipole 2 changes the edits only.
  set_arg(1, target);
  ::testing::internal::CaptureStdout();
  d->Button3->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("vmin"), std::string::npos);
  EXPECT_EQ(form->archive.count(), count + 1);  // only the image Button1 appended
}

// Button "1" fits dipole 1 by random draws (strength 0..10, angle 0..2 pi) against operand 1
// outside its region. The target is the window's own chain with dipole 1 = (2, 0 degrees) and the
// others 0: the least summed squared difference is the truth, so twenty presses from (0, 0) land
// near it. The summed difference let errors of opposite sign cancel: (0.17, 231), (0.53, 344) and
// (7.91, 3) after three presses.
TEST_F(TieCommands, DipoleWindowFitFindsTheTrueDipole) {
  const int grid = put("grid", 32, 40, [](int, int) { return 0.0; });
  arg1().set_roi({6, 12, 34, 20});
  double V[10] = {2.0}, A[10] = {0.0};
  immagini truth;
  ASSERT_EQ(truth.segment_row_model(arg1(), V, A, 10), 0);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 40; j++) arg1().re[i][j] = truth.re[i][j];
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  Tdipole* d = dipole;
  ASSERT_NE(d, nullptr);
  for (int k = 1; k <= 20; k++) d->Edit[k]->SetText("0");
  operands(grid, grid, grid);
  random_seed(5);
  ::testing::internal::CaptureStdout();
  for (int press = 0; press < 20; press++) d->Button2->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(d->V[0], 2.0, 0.4);
  EXPECT_NEAR(std::remainder(d->A[0], 2 * M_PI), 0.0, 0.35);
  for (int k = 1; k < 10; k++) EXPECT_EQ(d->V[k], 0.0) << k;
}

// No region drawn ({0,0,0,0}, what a click without a drag leaves) lays the chain over the whole of
// operand 2, as the region on the whole image does, bit for bit: from the left edge (column 0) to
// the right one (column 24, one past the last) along the middle row 32 / 2 = 16; with "chi" the
// support covers the same region.
TEST_F(TieCommands, DipoleChainWithoutARegionLiesOnTheWholeImage) {
  const int target = put("target", 32, 24, [](int i, int j) { return 0.01 * i - 0.02 * j; });
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  Tdipole* d = dipole;
  ASSERT_NE(d, nullptr);
  for (bool chi : {false, true}) {
    SCOPED_TRACE(chi ? "chi" : "plain");
    d->chi->SetChecked(chi);
    std::vector<immagini> made;
    for (image_rect region : {image_rect{0, 0, 0, 0}, image_rect{0, 0, 24, 32}}) {
      form->archive.get_image(target).set_roi(region);
      operands(target, target, target);
      random_seed(11);
      d->Button1->Click();
      made.push_back(arg1());
      EXPECT_EQ(d->X[0], 0);
      EXPECT_EQ(d->X[10], 24);
      EXPECT_EQ(d->Y[0], 16);
    }
    ASSERT_EQ(made[0].nx, made[1].nx);
    ASSERT_EQ(made[0].ny, made[1].ny);
    for (int i = 0; i < made[0].nx; i++)
      ASSERT_EQ(0, std::memcmp(made[0].re[i], made[1].re[i], sizeof(float) * made[0].ny)) << "row " << i;
  }
}

// ---------------------------------------------------------------- TIE -> and phase

TEST_F(TieCommands, FurtherTieProcedures) {
  form->param_table.set(18, 200.0f);
  auto bump = [](double a) {
    return [a](int i, int j) { return 1.0 + a * std::exp(-((i - 16.0) * (i - 16.0) + (j - 15.0) * (j - 15.0)) / 30.0); };
  };
  const int a = put("I-", 32, 32, bump(-0.05), nullptr, 32), b = put("I0", 32, 32, bump(0.0), nullptr, 32),
            c = put("I+", 32, 32, bump(0.05), nullptr, 32);
  // TIE5 with background 0: mask 1 everywhere, exit wave exp(i S / I0) sqrt(I0).
  operands(a, b, c);
  int before = form->archive.count();
  answer({"2", "0"});
  run({"Special", "TIE ->", "TIE5"});
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& mask = arg1();
  for (int i = 0; i < 32; i += 3)
    for (int j = 0; j < 32; j += 3) EXPECT_EQ(mask.re[i][j], 1.0f);
  const immagini W5 = form->archive.get_image(before);
  // Ok without an edit: a defocus of 100 A and, as background, the mean of |S| at it: the mask
  // holds the bump (|S| peaks there) and not all of the image.
  operands(a, b, c);
  before = form->archive.count();
  answer({});
  run({"Special", "TIE ->", "TIE5"});
  ASSERT_EQ(form->archive.count(), before + 2);
  int kept = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) kept += arg1().re[i][j] == 1.0f;
  EXPECT_EQ(arg1().re[16][15], 1.0f);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 32 * 32);
  // A background above |S| everywhere would mask out every pixel.
  operands(a, b, c);
  before = form->archive.count();
  answer({"2", "1e30"});
  respond_message(ui::mrOk, "so the mask is 0 everywhere");
  run({"Special", "TIE ->", "TIE5"});
  EXPECT_EQ(form->archive.count(), before);

  // TIE4: the phase after the correction goes into the exit wave as it is (a phase in radians);
  // its boxes change nothing.
  std::vector<immagini> runs;
  for (int box : {0, 1}) {
    operands(a, b, c);
    before = form->archive.count();
    answer({"2"}, {box, -1, box, -1, box});
    run({"Special", "TIE ->", "TIE4"});
    ASSERT_EQ(form->archive.count(), before + 3);
    EXPECT_STREQ(form->archive.get_image(before).name, "TIE phase 0");
    EXPECT_STREQ(form->archive.get_image(before + 1).name, "TIE phase");
    runs.push_back(form->archive.get_image(before + 1));
    const immagini& P = form->archive.get_image(before + 1);
    const immagini& W = arg1();
    for (int i = 2; i < 30; i += 5)
      for (int j = 2; j < 30; j += 5) {
        EXPECT_NEAR(std::remainder(std::arg(at(W, i, j)) - P.re[i][j], 2 * M_PI), 0.0, 1e-5);
        EXPECT_NEAR(std::abs(at(W, i, j)), std::sqrt(bump(0.0)(i, j)), 1e-5);
      }
  }
  EXPECT_EQ(std::vector<float>(runs[0].re[7], runs[0].re[7] + 32), std::vector<float>(runs[1].re[7], runs[1].re[7] + 32));

  // doubleTIE: "Teague" wins over "Mio"; phase, exit wave and ratio, and with "2nd" two more, all
  // on the series' grid with its centre (the propagated wave's used to move to the origin).
  operands(a, c, c);
  for (int k : {1, 2}) {
    form->archive.get_arg(k).centre[0] = 16;
    form->archive.get_arg(k).centre[1] = 15;
  }
  before = form->archive.count();
  answer({"2"}, {1, 1, 1});
  run({"Special", "TIE ->", "doubleTIE"});
  ASSERT_EQ(form->archive.count(), before + 5);
  const char* names[5] = {"TIE phase", "TIE_EW", "K", "TIE phase reload", "K2"};
  for (int k = 0; k < 5; k++) {
    EXPECT_STREQ(form->archive.get_image(before + k).name, names[k]);
    EXPECT_EQ(form->archive.get_image(before + k).centre[0], 16.0f) << names[k];
    EXPECT_EQ(form->archive.get_image(before + k).centre[1], 15.0f) << names[k];
  }
  const immagini teague_mio = form->archive.get_image(before);
  operands(a, c, c);
  answer({"2"}, {1, 0, 0});
  run({"Special", "TIE ->", "doubleTIE"});
  const immagini& teague = form->archive.get_image(form->archive.count() - 3);
  EXPECT_EQ(std::vector<float>(teague.re[9], teague.re[9] + 32), std::vector<float>(teague_mio.re[9], teague_mio.re[9] + 32));

  // add_dipoles on Cancel appends nothing (it used to append an empty unnamed 2 x 2 image); on Ok
  // a ring on arg1's grid.
  set_arg(1, a);
  before = form->archive.count();
  answer({}, {}, ui::mrCancel);
  run({"Special", "TIE ->", "add_dipoles"});
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_EQ(form->archive.get_arg1_index(), a);
  answer({"5", "0"});
  run({"Special", "TIE ->", "add_dipoles"});
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_EQ(form->archive.count(), before + 1);
  (void)W5;
}

// add_dipoles takes " radius in A" as a length: 5 A on a grid of 0.25 A pixels is a ring of 20
// pixels. The sources then sit at trunc(20 cos phi_k + 32), trunc(20 sin phi_k + 32) with
// phi_k = 6.2912 k / 4, and each adds 1e5 sin(atan2(a, b) + phi_k) / sqrt(a^2 + b^2) with
// a = i - row_k + 0.5, b = j - col_k + 0.5. A ring beyond half the diagonal (11.31 A) misses the
// image and is refused, as is a negative radius.
TEST_F(TieCommands, AddDipolesRadiusIsALengthOnTheImage) {
  const int grid = put("grid", 64, 64, [](int, int) { return 0.0; }, nullptr, 16);
  answer({"5", "4"});
  run({"Special", "TIE ->", "add_dipoles"});
  const immagini& R = arg1();
  auto expected = [](int i, int j) {
    double v = 0;
    for (int k = 0; k < 4; k++) {
      const double phi = k * 6.2912 / 4;
      const double a = i - std::trunc(20 * std::cos(phi) + 32) + 0.5, b = j - std::trunc(20 * std::sin(phi) + 32) + 0.5;
      v += 1e5 * std::sin(std::atan2(a, b) + phi) / std::hypot(a, b);
    }
    return v;
  };
  for (const auto& [i, j] : {std::pair{32, 32}, {52, 32}, {10, 45}, {33, 51}, {0, 63}})
    EXPECT_NEAR(R.re[i][j], expected(i, j), 1e-5 * std::fabs(expected(i, j)) + 1e-3) << i << " " << j;

  for (const char* radius : {"1e9", "11.4", "-5"}) {
    SCOPED_TRACE(radius);
    set_arg(1, grid);
    const int before = form->archive.count();
    answer({radius, "4"});
    respond_message(ui::mrOk, std::string("\"") + radius + "\" is out of range; give a number from 0 to 11.31");
    run({"Special", "TIE ->", "add_dipoles"});
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(TieCommands, PhaseSubmenuAndLocalWrap) {
  // A vortex of charge 1: its gradient field circulates 2 pi about the core, 0 elsewhere.
  const int vortex = put("grad", 48, 48,
                         [](int i, int j) {
                           const double x = i - 24.5, y = j - 24.5;
                           return x / (x * x + y * y);  // d theta / d y (column axis)
                         },
                         [](int i, int j) {
                           const double x = i - 24.5, y = j - 24.5;
                           return -y / (x * x + y * y);  // d theta / d x (row axis)
                         },
                         48);
  run({"Special", "phase", "find vortex"});
  const immagini& L = arg1();
  // At the core (24.5, 24.5), not 3 pixels up and left of it.
  EXPECT_NEAR(std::fabs(L.re[24][24]), 2 * M_PI, 0.05);
  EXPECT_NEAR(std::fabs(L.re[25][25]), 2 * M_PI, 0.05);
  // Where the map once put it, the loop's edge passes the core without enclosing it.
  EXPECT_LT(std::fabs(L.re[21][21]), 0.5);
  EXPECT_NEAR(L.re[5][5], 0.0, 0.05);
  // A real operand is refused.
  const int count = form->archive.count();
  put("real", 16, 16, [](int, int) { return 1.0; });
  respond_message(ui::mrOk, "complex gradient");
  run({"Special", "phase", "find vortex"});
  EXPECT_EQ(form->archive.count(), count + 1);
  (void)vortex;

  // The interferogram A + B + 2 sqrt(AB) cos(phi) of two beams gives cos(phi): "phase" is its arc
  // cosine |phi| (phi = -1.2 gives 1.2, phi = 0.019 gives 0.019) and "sinphase" sin |phi|.
  auto phi = [](int i, int j) { return i == 0 && j == 0 ? -1.2 : i == 1 && j == 0 ? 0.019 : 0.15 * i - 0.2 * j; };
  auto beam_a = [](int i, int) { return 2.0 + 0.1 * i; };
  auto beam_b = [](int, int j) { return 3.0 - 0.1 * j; };
  const int a1 = put("I", 16, 16, [&](int i, int j) {
    return beam_a(i, j) + beam_b(i, j) + 2 * std::sqrt(beam_a(i, j) * beam_b(i, j)) * std::cos(phi(i, j));
  });
  const int a2 = put("A", 16, 16, beam_a);
  const int a3 = put("B", 16, 16, beam_b);
  operands(a1, a2, a3);
  int before = form->archive.count();
  run({"Special", "phase", "extract phaseby interf"});
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& sine = form->archive.get_image(form->archive.count() - 2);
  EXPECT_STREQ(arg1().name, "phase");
  EXPECT_STREQ(sine.name, "sinphase");
  EXPECT_NEAR(arg1().re[0][0], 1.2, 1e-5);
  EXPECT_NEAR(sine.re[0][0], 0.932039, 1e-5);
  EXPECT_NEAR(arg1().re[1][0], 0.019, 2e-4);
  for (int i = 0; i < 16; i += 3)
    for (int j = 0; j < 16; j += 4) {
      EXPECT_NEAR(arg1().re[i][j], std::fabs(phi(i, j)), 2e-4) << i << "," << j;
      EXPECT_NEAR(sine.re[i][j], std::sin(std::fabs(phi(i, j))), 1e-5) << i << "," << j;
    }

  // Unwrap2_loc: 2 pi added to negative values inside the region only, named "unwtwopi".
  put("wrapped", 8, 8, [](int i, int j) { return (i + j) % 2 ? -1.0 : 0.5; });
  arg1().set_roi({0, 0, 4, 8});
  run({"Special", "Quarv", "Unwrap2_loc"});
  EXPECT_STREQ(arg1().name, "unwtwopi");
  EXPECT_NEAR(arg1().re[1][0], -1.0 + 2 * M_PI, 1e-6);
  EXPECT_EQ(arg1().re[1][6], -1.0f);
  EXPECT_EQ(arg1().re[0][0], 0.5f);

  // CalcM1: a complex magnetisation map.
  put("phase", 16, 16, [](int i, int j) { return 0.1 * i * j; }, nullptr, 16);
  run({"Special", "TIE ->", "CalcM1"});
  EXPECT_STREQ(arg1().name, "magnetization");
  EXPECT_EQ(arg1().type, 2);
}

// ---------------------------------------------------------------- measurements

TEST_F(TieCommands, MeanFreePathOfTheRecipe) {
  form->param_table.set(18, 200.0f);
  // No recipe yet, then a cell 0 without a known element: no effective Z, said so, and no prompt
  // (an unanswered dialog would fail the test).
  respond_message(ui::mrOk, "no effective Z: cell 0 of the sample recipe holds no known element");
  std::string out = run({"Functions", "EELS", "calc lamda"});
  EXPECT_EQ(out.find("Z= is"), std::string::npos);
  form->sample_recipe.set_cell_text("Xx Xx Xx Xx ", 0);
  respond_message(ui::mrOk, "no effective Z");
  out = run({"Functions", "EELS", "calc lamda"});
  EXPECT_EQ(out.find("Z= is"), std::string::npos);
  form->sample_recipe.set_cell_text("Si Si Si Si ", 0);
  answer({"10", "20"});
  out = run({"Functions", "EELS", "calc lamda"});
  EXPECT_NE(out.find("\n Z= is 14.000000 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("F= is 0.617622 \n"), std::string::npos) << out;
  auto path_length = [](const std::string& text) {
    const std::string key = "\n mean free path is ";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
  };
  EXPECT_NEAR(path_length(out), 123.564, 5e-4) << out;
  // The default Em of silicon.
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer2->Text(), "19.65258508112362");  // 7.6 * 14^0.36 (python)
  });
  out = run({"Functions", "EELS", "calc lamda"});
  EXPECT_NEAR(path_length(out), 125.334, 1e-3) << out;
  // An angle or an Em that is no positive number, or 2 beta E0 / Em not above 1, has no path: it
  // used to print NaN, an infinite or a negative length.
  for (auto [beta, em] : {std::pair{"0", "20"}, {"10", "0"}, {"0.01", "20"}}) {
    answer({beta, em});
    // A field of 0 is refused by the reader naming it; 2 beta E0 / Em not above 1 by the command.
    respond_message(ui::mrOk, std::string(beta) == "0.01"
                                  ? "beta and Em must be positive numbers"
                                  : ": \"0\" is out of range; give a number above 0");
    out = run({"Functions", "EELS", "calc lamda"});
    EXPECT_EQ(out.find("mean free path"), std::string::npos) << beta << " " << em;
  }
  for (auto [beta, em] : {std::pair{"10", "abc"}, {"nan", "20"}}) {
    answer({beta, em});
    respond_message(ui::mrOk, "\" is not a ");
    out = run({"Functions", "EELS", "calc lamda"});
    EXPECT_EQ(out.find("mean free path"), std::string::npos) << beta << " " << em;
  }
}

TEST_F(TieCommands, RadonPixelLookupAndCorrelationCurves) {
  // A Gaussian about pixel (0, 0), wrapped: its transform is real and smooth.
  put("gauss", 64, 64,
      [](int i, int j) {
        const double a = i < 32 ? i : i - 64, b = j < 32 ? j : j - 64;
        return std::exp(-(a * a + b * b) / 8.0);
      },
      nullptr, 64);
  const int gauss = form->archive.get_arg1_index();
  // The projections of a round Gaussian in the middle of the image (pixel coordinates 0 .. 63) peak
  // where its centre projects, 32 (cos a + sin a) wrapped, with the height of the exact Fourier
  // slice (numpy: the transform summed over the pixels at k (cos a, sin a), |k| < 32, inverted).
  put("middle", 64, 64, [](int i, int j) { return std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 8.0); },
      nullptr, 64);
  const int middle = form->archive.get_arg1_index();
  const struct {
    const char* angle;
    double peak_x, height;
  } projections[] = {{"0", -32, 5.013257}, {"30", -20, 4.961815}, {"90", -32, 5.013256}};
  for (const auto& c : projections) {
    set_arg(1, middle);
    answer({c.angle});
    run({"Special", "tomo", "radon_trasform"});
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    EXPECT_STREQ(p.name_text(), "radon");
    int best = 0;
    for (int k = 1; k < p.get_len(); k++)
      if (p.get_y(k) > p.get_y(best)) best = k;
    EXPECT_NEAR(p.get_x(best), c.peak_x, 1e-9) << c.angle;
    EXPECT_NEAR(p.get_y(best), c.height, 1e-3) << c.angle;
  }

  // "find direct": the displayed value, 0 outside the image.
  set_arg(1, gauss);
  answer({"0", "0"});
  EXPECT_EQ(run({"Special", "find direct"}), "result is 1.000000 \n");
  answer({"100", "3"});
  EXPECT_EQ(run({"Special", "find direct"}), "result is 0.000000 \n");

  // "find xy from arg12" on maps 0.01 row and 0.02 column finds the pixel itself.
  const int rows = put("rows", 40, 50, [](int i, int) { return 0.01 * i; }, nullptr, 80, 100);
  const int columns = put("columns", 40, 50, [](int, int j) { return 0.02 * j; }, nullptr, 80, 100);
  operands(rows, columns, columns);
  answer({"0.17", "0.46"});
  const std::string found = run({"Special", "find xy from arg12"});
  EXPECT_NE(found.find("i =17  j=23 "), std::string::npos) << found;
  EXPECT_NE(found.find("result for 46.000000  34.000000 \n"), std::string::npos) << found;
  // Maps that hold no number have no position: refused before the dialog, nothing printed (it
  // printed "result for nan nan").
  operands(rows, rows, rows);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 50; j++) arg1().re[i][j] = std::nanf("");
  respond_message(ui::mrOk, "no pixel holds a number in both maps");
  EXPECT_EQ(run({"Special", "find xy from arg12"}).find("result for"), std::string::npos);

  // The "C" curves: 200 or 100 shifts, named; v2 of an image with itself peaks at shift 0.
  const int small = put("small", 16, 16, [](int i, int j) { return 1.0 + std::cos(0.7 * i) * std::sin(0.3 * j); }, nullptr, 8);
  const struct {
    const char* entry;
    const char* name;
    int points;
  } cases[5] = {{"c2 vs teta", "C2 vs teta", 200}, {"C2 vs teta v2", "C2 vs teta v2", 200},
                {"c2 vs teta v3", "C2 vs teta v3", 200}, {"auto c vs tilt", "auto C vs teta", 100},
                {"auto c s tilt 2", "auto C vs teta 2", 100}};
  for (const auto& c : cases) {
    operands(small, small, small);
    run({"Special", "C", c.entry});
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    EXPECT_STREQ(p.name_text(), c.name);
    ASSERT_EQ(p.get_len(), c.points) << c.entry;
    EXPECT_NEAR(p.get_x(0), (c.points == 200 ? -100 : -50) * 0.5, 1e-9);
    if (std::string(c.entry) == "C2 vs teta v2") {
      // Shift 0 (point 100) holds the largest value (whole periods of the image tie with it).
      double top = 0;
      for (int k = 0; k < p.get_len(); k++) top = std::max(top, p.get_y(k));
      EXPECT_EQ(p.get_x(100), 0.0);
      EXPECT_NEAR(p.get_y(100), top, 1e-6 * top);
      EXPECT_LT(p.get_y(101), 0.99 * top);
    }
  }
}

TEST_F(TieCommands, ArrowsAndTheDisplayTest) {
  put("wave", 64, 64, [](int i, int j) { return std::cos(0.2 * i + 0.1 * j); },
      [](int i, int j) { return std::sin(0.2 * i + 0.1 * j); }, 64);
  // New images take the zoom last set anywhere (impFIB sets 0.125); the radius limit below is the
  // shown size of the image at zoom 1.
  arg1().set_zoom(1.0);
  auto red_pixels = [this] {
    const gfx::Bitmap* b = form->immago1->Picture();
    int n = 0;
    for (int y = 0; y < b->Height(); y++)
      for (int x = 0; x < b->Width(); x++) n += b->GetPixel(x, y) == gfx::clRed;
    return n;
  };
  std::vector<int> counts;
  for (const char* entry : {"grad", "rot"}) {
    form->archive.draw_arg1();
    answer({"1", "40", "4"});  // arrows of about 20 pixels: shorter ones (3 or less) are not drawn
    run({"Special", "Add arrow", entry});
    counts.push_back(red_pixels());
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);

  // A count beyond half the rows (rings closer than a pixel; 1e8 of them would never end), a
  // width or scale that is no number: refused before anything is drawn.
  form->archive.draw_arg1();
  const int before = red_pixels();
  const std::vector<std::vector<std::string>> refused = {
      {"1", "1", "100000000", "Number: \"100000000\" is out of range; give a whole number from 1 to 32"},
      {"1", "1", "33", "from 1 to 32"},
      {"1", "1", "0", "from 1 to 32"},
      {"1", "1", "-5", "from 1 to 32"},
      {"1", "1", "1e9", "from 1 to 32"},
      {"1e12", "1", "8", "radius: \"1e12\" is out of range; give a number from 0 to 64"},
      {"nan", "1", "8", "\" is not a "},
      {"1", "1", "abc", "\" is not a "},
      {"1", "inf", "8", "\" is not a "}};
  for (const auto& c : refused)
    for (const path& entry : {path{"Special", "Add arrow", "grad"}, path{"Special", "Add arrow", "grad+a2"},
                              path{"Special", "Spin tools", "Spin_dir"}}) {
      answer({c[0], c[1], c[2]});
      respond_message(ui::mrOk, c[3]);
      const std::string said = run(entry);
      EXPECT_EQ(said.find("vmax="), std::string::npos) << c[2];
      EXPECT_EQ(red_pixels(), before) << c[2];
    }
  // Number 1: one ring (at half the radius) is drawn.
  answer({"1", "10", "1"});
  run({"Special", "Add arrow", "grad"});
  EXPECT_GT(red_pixels(), before);
  form->archive.draw_arg1();
  // Half the rows is the most: rings one pixel apart.
  answer({"1", "10", "32"});
  run({"Special", "Add arrow", "grad"});
  EXPECT_GT(red_pixels(), before);

  const std::string out = run({"Special", "test"});
  const int h = form->Bevel1->Height() - 25;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "sizenow=" + std::to_string(h) + "\n");
}

}  // namespace

// The product "C" curves with arg2 one column narrower than arg1 showed 200 "dimension mismatch"
// boxes, then appended a 200-point curve of arg1's power. One refusal now, and nothing added.
TEST_F(TieCommands, ProductCCurvesRefuseOperandsOfTwoSizesOnce) {
  const int wide = put("wide", 16, 32, [](int i, int j) { return 1.0 + 0.1 * i + 0.01 * j; });
  const int narrow = put("narrow", 16, 31, [](int i, int j) { return 1.0 + 0.1 * i + 0.01 * j; });
  const int curves = form->profiles.get_count();
  for (const char* entry : {"c2 vs teta", "C2 vs teta v2", "c2 vs teta v3"}) {
    operands(wide, narrow, narrow);
    respond_message(ui::mrOk, "arg2 is 16 x 31, arg1 16 x 32; they must have one size: nothing added");
    run({"Special", "C", entry});
    EXPECT_EQ(form->profiles.get_count(), curves) << entry;
  }
}

// Started from the menu with no image set as arg2, the product "C" curves multiply by nothing:
// each refuses once, naming arg2 and the size it needs, and adds no curve and no image.
TEST_F(TieCommands, ProductCCurvesWithoutArg2RefuseNamingIt) {
  const int only = put("only", 16, 32, [](int i, int j) { return 1.0 + 0.1 * i + 0.01 * j; });
  const int curves = form->profiles.get_count(), images = form->archive.count();
  for (const char* entry : {"c2 vs teta", "C2 vs teta v2", "c2 vs teta v3"}) {
    set_arg(1, only);
    form->archive.arg_index[1] = -1;
    ASSERT_FALSE(form->archive.has_arg(2));
    respond_message(ui::mrOk, "needs arg2, an image of 16 x 32 like arg1: nothing added");
    run({"Special", "C", entry});
    EXPECT_EQ(form->profiles.get_count(), curves) << entry;
    EXPECT_EQ(form->archive.count(), images) << entry;
  }
}

// CalcM1 on a complex arg1 (the exit wave TIE4 appends) took the derivatives of its planes: a peak
// |M| of 0.0095 against 0.0306 from the phase. The exit wave exp(i phi) gives phi's magnetisation.
TEST_F(TieCommands, CalcM1TakesThePhaseOfAComplexWave) {
  // phi = 2.5 sin(2 pi i / 32) cos(2 pi j / 32): its neighbour differences stay below pi, and its
  // values pass beyond pi, so the phase of the wave wraps where phi does not.
  auto phi = [](int i, int j) { return 2.5 * std::sin(2 * M_PI * i / 32) * std::cos(2 * M_PI * j / 32); };
  const int real = put("phi", 32, 32, phi, nullptr, 16);
  const int wave = put("wave", 32, 32, [&](int i, int j) { return std::cos(phi(i, j)); },
                       [&](int i, int j) { return std::sin(phi(i, j)); }, 16);
  set_arg(1, real);
  run({"Special", "TIE ->", "CalcM1"});
  const immagini from_phase(form->archive.get_image(form->archive.count() - 1));
  set_arg(1, wave);
  run({"Special", "TIE ->", "CalcM1"});
  const immagini& from_wave = form->archive.get_image(form->archive.count() - 1);
  ASSERT_EQ(from_wave.nx, 32);
  ASSERT_EQ(from_wave.type, 2);
  double peak = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) peak = std::max(peak, std::abs(at(from_phase, i, j)));
  ASSERT_GT(peak, 0);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_NEAR(std::abs(at(from_wave, i, j) - at(from_phase, i, j)), 0, 1e-4 * peak) << i << " " << j;
}

namespace {

// Dipole fit and rfit of 15 dipoles on 256 x 256 draw up to 5016 and 2000 models of 15 segments
// over every pixel (54 s and more, with no stop): both are refused before any work, naming the
// count, the pixels and the work; on 16 x 16 the same count is fitted.
TEST_F(TieCommands, DipoleFitsBeyondTheWorkBoundAreRefusedUpFront) {
  for (const char* entry : {"Dipole fit", "Dipole rfit"}) {
    put("map", 256, 256, [](int i, int j) { return 0.01 * i + 0.02 * j; });
    arg1().set_roi({64, 120, 192, 136});
    const int count = form->archive.count();
    answer({"15"});
    respond_message(ui::mrOk, std::string(entry) + " of n = 15 dipoles on 256 x 256 pixels asks for");
    run({"Tools", "Spec_curves", "morva", "dip", entry});
    EXPECT_EQ(form->archive.count(), count) << entry;
  }
  put("small map", 16, 16, [](int i, int j) { return 0.01 * i + 0.02 * j; });
  arg1().set_roi({4, 7, 12, 9});
  const int count = form->archive.count();
  answer({"15"});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole rfit"});
  EXPECT_EQ(form->archive.count(), count + 1);
}

}  // namespace
