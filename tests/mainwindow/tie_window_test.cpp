// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-of-intensity window and the propagation triplet it reads, run headless: a weak
// two-Gaussian phase object propagated to -d, 0, +d by Special > Propaga > Test and retrieved by
// the four solvers; outputs, boundary choices, alignment, size checks and the differential mode.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "processing/windows/tie_form.h"
#include "tests/mainwindow/menu_fixture.h"
#include "tests/processing/image_fixtures.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

constexpr int N = 256;
constexpr double pixel = 5.0;  // angstrom

double object_phase(int i, int j) {
  const double a = (i - 128.0) * (i - 128.0) + (j - 128.0) * (j - 128.0);
  const double b = (i - 70.0) * (i - 70.0) + (j - 180.0) * (j - 180.0);
  return 0.8 * std::exp(-a / (2 * 12.0 * 12.0)) - 0.5 * std::exp(-b / (2 * 8.0 * 8.0));
}

class TieWindow : public MenuFixture {
 protected:
  void operands(int a, int b, int c) {
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
  }
  TTIEForm* open_window() {
    run({"Functions", "TIE"});
    return TIEForm;
  }
  // The focal triplet of the phase object at 200 kV: operands -d, 0, +d for d = 5000 A. The wave
  // is uniformly attenuated, so every solver must divide by the in-focus intensity.
  static constexpr double amplitude = 0.8;
  void phase_object_triplet(double (*a)(int, int) = [](int, int) { return amplitude; }) {
    form->param_table.set(18, 200.0f);
    put("wave", N, N, [a](int i, int j) { return a(i, j) * std::cos(object_phase(i, j)); },
        [a](int i, int j) { return a(i, j) * std::sin(object_phase(i, j)); }, N * pixel);
    const int before = form->archive.count();
    answer({"5000", "0"});
    run({"Special", "Propaga", "Test"});
    ASSERT_EQ(form->archive.count(), before + 3);
    // Appended in the order def0, def0 + d, def0 - d; operand indices are one below list indices.
    triplet[0] = before + 1;
    triplet[1] = before - 1;
    triplet[2] = before;
  }
  // Each result becomes operand 1: the triplet is named again before every run.
  void use_triplet() { operands(triplet[0], triplet[1], triplet[2]); }
  int triplet[3] = {0, 0, 0};
  // Largest deviation from the object's phase over the central half, constants removed.
  static double central_error(const immagini& P) {
    double mp = 0, mo = 0;
    const int lo = N / 4, hi = 3 * N / 4;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++) {
        mp += P.re[i][j];
        mo += object_phase(i, j);
      }
    const double n = static_cast<double>(hi - lo) * (hi - lo);
    mp /= n;
    mo /= n;
    double worst = 0;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++)
        worst = std::max(worst, std::fabs((P.re[i][j] - mp) - (object_phase(i, j) - mo)));
    return worst;
  }
  static double central_correlation(const immagini& P) {
    immagini c, o = fixtures::real_image(N, N, object_phase), oc;
    c.crop(P, N / 2, N / 2, N / 4, N / 4);
    oc.crop(o, N / 2, N / 2, N / 4, N / 4);
    return fixtures::correlation(c, oc);
  }
};

TEST_F(TieWindow, SolversRetrieveThePhaseObject) {
  TTIEForm* t = open_window();
  ASSERT_NE(t, nullptr);
  // Without the focal series chosen nothing is combined (the archive's placeholder was).
  {
    t->dedef->SetText("1");
    const int before = form->archive.count();
    marvitel::testing::respond_message(ui::mrOk, "TIE: choose I- (arg1) first");
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(form->archive.count(), before);
  }
  phase_object_triplet();
  EXPECT_STREQ(t->Caption().c_str(), "TIEForm");
  t->Igt0->SetChecked(false);
  t->dedef->SetText("1");
  struct method_case {
    int method, boundary;
    const char* name;
  };
  // The spectral solver gives +phi within 2e-5 rad, far inside 1 % of the 1.3 rad range; the older
  // one, built of finite differences centred on the pixels, within 1.05 % of the range; the
  // Green-function ones within 3 % of the range.
  for (const method_case& c : {method_case{0, 0, "TIE_phase"}, method_case{0, 1, "TIE_phase(sym)"},
                               method_case{1, 0, "TIE_phase(old)"}, method_case{2, 0, "TIE3 phase"},
                               method_case{3, 0, "TIE phase"}}) {
    t->Met->SetItemIndex(c.method);
    t->Bou->SetItemIndex(c.boundary);
    use_triplet();
    const int before = form->archive.count();
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), before + 1) << c.name;
    const immagini& P = arg1();
    EXPECT_STREQ(P.name, c.name);
    ASSERT_EQ(P.nx, N);
    ASSERT_EQ(P.ny, N);
    EXPECT_EQ(P.type, 1);
    if (c.method <= 1) {
      EXPECT_LT(central_error(P), c.method == 0 ? 0.013 : 0.0137) << c.name;
    } else {
      EXPECT_GE(central_correlation(P), 0.95) << c.name;
      EXPECT_LT(central_error(P), 0.039) << c.name;
    }
  }
  // Execute again without choosing the operands anew: the same series, not the phase just appended
  // as I- (that gave slopes of -93 and 15537).
  t->Met->SetItemIndex(0);
  t->Bou->SetItemIndex(0);
  for (int run = 0; run < 2; run++) {
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(arg1().name, "TIE_phase") << run;
    EXPECT_LT(central_error(arg1()), 0.013) << run;
  }
  // With the intensity clipping box unchecked the window also writes its three inputs to files.
  for (const char* f : {"prova1.tif", "prova2.tif", "prova3.tif"}) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

// An amplitude 0.3 (1 + 0.3 cos(2 pi 3 i / N)) varies across the frame: Teague's method solves
// div(I grad phi) = -k dI/dz with an inverse Laplacian, a division by I and a second inverse
// Laplacian. numpy's periodic Teague on the same propagated triplet (Fresnel propagation to
// -5000, 0, +5000 A) gives an rms error of 0.0051 rad over the frame and 0.033 at most in the
// central half; a path integration of grad(psi) / I gave 0.32 rms.
TEST_F(TieWindow, TeagueFollowsAVaryingAmplitude) {
  phase_object_triplet([](int i, int) { return 0.3 * (1 + 0.3 * std::cos(2 * M_PI * 3 * i / N)); });
  TTIEForm* t = open_window();
  t->Igt0->SetChecked(false);
  t->dedef->SetText("1");
  for (int method : {2, 0}) {
    t->Met->SetItemIndex(method);
    use_triplet();
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    const immagini& P = arg1();
    ASSERT_EQ(P.nx, N);
    double mp = 0, mo = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) mp += P.re[i][j], mo += object_phase(i, j);
    mp /= N * N;
    mo /= N * N;
    double sum = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) sum += std::pow((P.re[i][j] - mp) - (object_phase(i, j) - mo), 2);
    EXPECT_LT(std::sqrt(sum / (N * N)), 0.008) << method;
    EXPECT_LT(central_error(P), 0.04) << method;
  }
}

TEST_F(TieWindow, PositiveIntensitiesKeepThePhaseScaleOfEverySolver) {
  // "set I>0" (on by default) must not change the intensities that are already positive: the
  // phase keeps its full scale (adding 0.1 to I = 0.64 scaled it by 0.865). The Green-function
  // solvers invert the Laplacian on the image's periodic grid and give the object's phase too.
  phase_object_triplet();
  TTIEForm* t = open_window();
  ASSERT_TRUE(t->Igt0->Checked());
  t->dedef->SetText("1");  // 2 delta: -5000 and +5000 A
  for (int method : {0, 2, 3}) {
    t->Met->SetItemIndex(method);
    use_triplet();
    const int before = form->archive.count();
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), before + 1) << method;
    EXPECT_LT(central_error(arg1()), method == 0 ? 0.013 : 0.02) << method;
  }
  // A defocus that is no number, or beyond any focus range, is refused.
  for (const char* text : {"abc", "1e9", "nan"}) {
    t->dedef->SetText(text);
    use_triplet();
    const int before = form->archive.count();
    respond_message(ui::mrOk, std::string(text) == "1e9" ? "the defocus must" : "Defocus: ");
    t->Button1->Click();
    EXPECT_EQ(form->archive.count(), before) << text;
  }
}

TEST_F(TieWindow, ContourLinesScaleThePhaseOfTheExitWave) {
  // Intensities with a smooth bump: the solver's phase P is compared with the exit wave's phase.
  auto bump = [](double a) {
    return [a](int i, int j) { return 1.0 + a * std::exp(-((i - 32.0) * (i - 32.0) + (j - 30.0) * (j - 30.0)) / 60.0); };
  };
  operands(put("I-", 64, 64, bump(-0.05), nullptr, 64), put("I0", 64, 64, bump(0.0), nullptr, 64),
           put("I+", 64, 64, bump(0.05), nullptr, 64));
  TTIEForm* t = open_window();
  t->dedef->SetText("0.1");
  t->PhOn->SetChecked(true);
  t->ContOn->SetChecked(true);
  t->Sc1->SetText("2");
  t->EwOn->SetChecked(true);
  const int before = form->archive.count();
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 3);
  const immagini& P = form->archive.get_image(before);
  const immagini& S = form->archive.get_image(before + 1);
  const immagini& W = form->archive.get_image(before + 2);
  EXPECT_STREQ(W.name, "TIE_EW");
  double range = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) range = std::max(range, std::fabs(static_cast<double>(P.re[i][j])));
  ASSERT_GT(range, 1e-3);
  for (int i = 0; i < 64; i += 3)
    for (int j = 0; j < 64; j += 5) {
      EXPECT_NEAR(S.re[i][j], std::sin(2.0 * P.re[i][j]), 1e-5);
      const double arg = std::atan2(W.im[i][j], W.re[i][j]);
      EXPECT_NEAR(std::remainder(arg - 2.0 * P.re[i][j], 2 * M_PI), 0.0, 1e-4);
    }
}

TEST_F(TieWindow, BoundaryChoicesFieldsAndChecks) {
  auto intensity = [](double s) {
    return [s](int i, int j) { return 1.0 + 0.1 * std::sin(0.2 * i + s) * std::cos(0.15 * j); };
  };
  const int a = put("a", 32, 32, intensity(-0.1), nullptr, 32), b = put("b", 32, 32, intensity(0), nullptr, 32),
            c = put("c", 32, 32, intensity(0.1), nullptr, 32);
  operands(a, b, c);
  TTIEForm* t = open_window();
  // "asymmetric" and "mixed" are "plain".
  std::vector<std::vector<float>> results;
  for (int boundary : {0, 2, 3}) {
    t->Bou->SetItemIndex(boundary);
    operands(a, b, c);
    t->Button1->Click();
    results.push_back(std::vector<float>(arg1().re[5], arg1().re[5] + 32));
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);

  // "B" and "E": derivatives of the phase for the FFT solvers, named as the fields.
  t->Bou->SetItemIndex(0);
  operands(a, b, c);
  t->RotOn->SetChecked(true);
  t->GradOn->SetChecked(true);
  int before = form->archive.count();
  t->Button1->Click();
  ASSERT_EQ(form->archive.count(), before + 3);
  EXPECT_STREQ(form->archive.get_image(before + 1).name, "arg of Magnetic Field");
  EXPECT_STREQ(form->archive.get_image(before + 2).name, "Electric Field");
  // The Green-function solvers take them from the field engine, cropped like the phase.
  t->Met->SetItemIndex(2);
  t->Bou->SetItemIndex(1);
  operands(a, b, c);
  before = form->archive.count();
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(form->archive.get_image(before + k).nx, 32);
  // Sources and magnetisation.
  t->RotOn->SetChecked(false);
  t->GradOn->SetChecked(false);
  t->LapOn->SetChecked(true);
  t->MagnetON->SetChecked(true);
  operands(a, b, c);
  before = form->archive.count();
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 3);
  EXPECT_STREQ(form->archive.get_image(before + 1).name, "sources");
  EXPECT_STREQ(arg1().name, "magnetization");

  // Images of different sizes are refused with a message and nothing is appended.
  set_arg(3, put("small", 16, 16, intensity(0.1)));
  before = form->archive.count();
  respond_message(ui::mrOk, "same size");
  t->Button1->Click();
  EXPECT_EQ(form->archive.count(), before);

  // "align" with "debug": the three aligned images, cropped to a common size, then the phase.
  for (int k : {a, b, c}) form->archive.get_image(k + 1).set_roi({4, 4, 20, 20});
  operands(a, b, c);
  t->LapOn->SetChecked(false);
  t->MagnetON->SetChecked(false);
  t->align->SetChecked(true);
  t->debon->SetChecked(true);
  before = form->archive.count();
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 4);
  EXPECT_EQ(arg1().nx, 32);
}

TEST_F(TieWindow, TwoWindowsAndTheDifferentialMode) {
  auto intensity = [](double s, double a) {
    return [s, a](int i, int j) { return 1.0 + a * std::sin(0.2 * i + s) * std::cos(0.25 * j); };
  };
  for (double a : {0.1, 0.05})
    for (double s : {-0.1, 0.0, 0.1}) put("I", 32, 32, intensity(s, a), nullptr, 32);
  TTIEForm* first = open_window();
  TTIEForm* second = open_window();
  ASSERT_NE(first, second);
  EXPECT_TRUE(first->Visible());
  EXPECT_TRUE(second->Visible());

  // The differential controls show with the box.
  EXPECT_FALSE(first->lis1->Visible());
  first->Diffon->SetChecked(true);
  EXPECT_TRUE(first->lis1->Visible());
  EXPECT_TRUE(first->set2->Visible());
  operands(0, 1, 2);
  first->set1->Click();
  ASSERT_EQ(first->lis1->Count(), 3);
  EXPECT_EQ(first->lis1->Items()[0], "I");

  // "FFT Volkov" gives the phase with the sign of the normal mode here too.
  first->Met->SetItemIndex(1);
  int before = form->archive.count();
  first->Button1->Click();
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini diff = form->archive.get_image(before), sum = form->archive.get_image(before + 1);
  second->Met->SetItemIndex(1);
  second->Igt0->SetChecked(false);
  operands(0, 1, 2);
  second->Button1->Click();
  const immagini normal1 = arg1();
  operands(3, 4, 5);
  second->Button1->Click();
  const immagini normal2 = arg1();
  for (int i = 0; i < 32; i += 5)
    for (int j = 0; j < 32; j += 3) {
      EXPECT_NEAR(diff.re[i][j], normal1.re[i][j] - normal2.re[i][j], 1e-5);
      EXPECT_NEAR(sum.re[i][j], normal1.re[i][j] + normal2.re[i][j], 1e-5);
    }
  // With "phase" unchecked the differential mode appends nothing.
  first->PhOn->SetChecked(false);
  before = form->archive.count();
  first->Button1->Click();
  EXPECT_EQ(form->archive.count(), before);
}

// A weak Gaussian phase object of 0.5 rad on 64 x 64 pixels of 1 A, its intensities at -200, 0
// and +200 A by a Fresnel propagation in double precision (independent of the window's solvers),
// then a flat series of 1: the differential phase (first minus second) is the object's phase with
// its sign for every method ("FFT Volkov" used to give it negated: a correlation of -0.99).
TEST_F(TieWindow, DifferentialModeGivesThePhaseWithItsSignForEveryMethod) {
  static constexpr int n = 64;
  const double lambda = 0.025079340, L = 64.0;  // 200 kV wavelength, angstrom
  auto phi = [](int i, int j) { return 0.5 * std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 64.0); };
  auto intensity = [&](double dz) {
    std::vector<std::complex<double>> w(n * n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) w[i * n + j] = std::polar(1.0, phi(i, j));
    fixtures::dft2(w, n, n, -1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double kx = (i <= n / 2 ? i : i - n) / L, ky = (j <= n / 2 ? j : j - n) / L;
        w[i * n + j] *= std::polar(1.0 / (n * n), -M_PI * lambda * dz * (kx * kx + ky * ky));
      }
    fixtures::dft2(w, n, n, +1);
    return [w](int i, int j) { return std::norm(w[i * n + j]); };
  };
  form->param_table.set(18, 200.0f);
  for (double dz : {-200.0, 0.0, 200.0}) put("I", n, n, intensity(dz), nullptr, L);
  for (int k = 0; k < 3; k++) put("flat", n, n, [](int, int) { return 1.0; }, nullptr, L);
  const immagini object = fixtures::real_image(n, n, phi);
  TTIEForm* t = open_window();
  t->Diffon->SetChecked(true);
  t->dedef->SetText("0.04");
  for (int method = 0; method < 4; method++) {
    t->Met->SetItemIndex(method);
    const int before = form->archive.count();
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), before + 2) << method;
    EXPECT_GT(fixtures::correlation(form->archive.get_image(before), object), 0.9) << method;
  }
}

// The differential mode reads real intensities, as the plain mode does: with image 6 complex it is
// refused naming the image and the plane, and nothing is added (its imaginary plane was dropped).
TEST_F(TieWindow, DifferentialModeRefusesAComplexImage) {
  form->param_table.set(18, 200.0f);
  for (int k = 0; k < 5; k++) put("I", 16, 16, [k](int i, int j) { return 1.0 + 0.01 * (i + j + k); }, nullptr, 16);
  put("wave", 16, 16, [](int, int) { return 1.0; }, [](int, int) { return 0.5; }, 16);
  TTIEForm* t = open_window();
  t->Diffon->SetChecked(true);
  t->dedef->SetText("0.04");
  const int before = form->archive.count();
  marvitel::testing::respond_message(ui::mrOk, "image 6 (wave) is complex: it reads real intensities only");
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), before);
}

// Three 60 x 80 images (pixels of 0.5 x 0.8 A) of one blob at (30, 40), (33, 45) and (28, 37),
// each with a 12-pixel region around its blob. Aligned on the regions they keep the common window:
// min(top) + min(rows - top) = 22 + 33 = 55 rows and min(left) + min(columns - left) = 31 + 41 = 72
// columns, the blob at (28, 37) in each, so the three are one image, of 55 x 0.5 = 27.5 by
// 72 x 0.8 = 57.6 A. With "set I>0" the regions used to be dropped (three unaligned images) and the
// crop kept the full extents of 30 x 64 A (a phase scaled by 1.09).
TEST_F(TieWindow, AlignmentUsesTheRegionsAndKeepsTheExtentsOfTheKeptPixels) {
  auto blob = [](int r, int c) {
    return [r, c](int i, int j) { return 1.0 + std::exp(-((i - r) * (i - r) + (j - c) * (j - c)) / 18.0); };
  };
  const int centres[3][2] = {{30, 40}, {33, 45}, {28, 37}};
  int ops[3];
  for (int k = 0; k < 3; k++) {
    ops[k] = put("blob", 60, 80, blob(centres[k][0], centres[k][1]), nullptr, 30.0, 64.0);
    form->archive.get_image(ops[k] + 1)
        .set_roi(image_rect{centres[k][1] - 6, centres[k][0] - 6, centres[k][1] + 6, centres[k][0] + 6});
  }
  form->param_table.set(18, 200.0f);
  TTIEForm* t = open_window();
  t->dedef->SetText("0.04");
  t->align->SetChecked(true);
  t->debon->SetChecked(true);
  const auto expected = blob(28, 37);
  for (bool positive : {true, false}) {
    SCOPED_TRACE(positive);
    t->Igt0->SetChecked(positive);
    operands(ops[0], ops[1], ops[2]);
    const int before = form->archive.count();
    ::testing::internal::CaptureStdout();
    t->Button1->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), before + 4);
    for (int k = 0; k < 4; k++) {
      const immagini& A = form->archive.get_image(before + k);
      ASSERT_EQ(A.nx, 55);
      ASSERT_EQ(A.ny, 72);
      EXPECT_NEAR(A.size_x, 27.5, 1e-4);
      EXPECT_NEAR(A.size_y, 57.6, 1e-4);
      if (k == 3) break;  // the phase
      for (int i = 0; i < 55; i += 3)
        for (int j = 0; j < 72; j += 3) ASSERT_NEAR(A.re[i][j], expected(i, j), 1e-5) << k << " " << i << "," << j;
    }
  }
}

}  // namespace

namespace {

// A phase bump exp(-r^2 / (2 sigma^2)) of 1 rad at row 30, column 40, sigma 4 pixels, on 64 x 96
// pixels of 5 x 8 A; the spectral solver gives it back within a few 1e-5 rad.
double bump(int i, int j) { return std::exp(-((i - 30.0) * (i - 30.0) + (j - 40.0) * (j - 40.0)) / 32.0); }

const immagini* named(gestore& archive, int from, const char* name) {
  for (int k = from; k < archive.count(); k++)
    if (std::string(archive.get_image(k).name) == name) return &archive.get_image(k);
  return nullptr;
}

}  // namespace

// The derived maps lie on the pixels they name. The Laplacian of the bump at its centre is
// -(1 / 20^2 + 1 / 32^2) = -0.003477 rad/A^2 (closed form; the five-point sum on these samples is
// 1.6 % smaller) and is the map's minimum; the gradients (E, B) and the magnetisation are odd about
// the centre. Two backward differences put the minimum at (31, 41) and read -0.003113 at (30, 40).
TEST_F(TieWindow, SourcesFieldsAndMagnetisationSitOnTheirPixels) {
  form->param_table.set(18, 200.0f);
  put("bump", 64, 96, [](int i, int j) { return std::cos(bump(i, j)); }, [](int i, int j) { return std::sin(bump(i, j)); },
      64 * 5.0, 96 * 8.0);
  const int before_test = form->archive.count();
  answer({"5000", "0"});
  run({"Special", "Propaga", "Test"});
  ASSERT_EQ(form->archive.count(), before_test + 3);
  operands(before_test + 1, before_test - 1, before_test);
  TTIEForm* t = open_window();
  t->Igt0->SetChecked(false);
  t->dedef->SetText("1");
  t->Met->SetItemIndex(0);
  t->Bou->SetItemIndex(0);
  t->RotOn->SetChecked(true);
  t->GradOn->SetChecked(true);
  t->LapOn->SetChecked(true);
  t->MagnetON->SetChecked(true);
  const int before = form->archive.count();
  ::testing::internal::CaptureStdout();
  t->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  const immagini *S = named(form->archive, before, "sources"), *E = named(form->archive, before, "Electric Field"),
                 *M = named(form->archive, before, "magnetization");
  ASSERT_TRUE(S && E && M);
  int bi = 0, bj = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 96; j++)
      if (S->re[i][j] < S->re[bi][bj]) bi = i, bj = j;
  EXPECT_EQ(bi, 30);
  EXPECT_EQ(bj, 40);
  EXPECT_NEAR(S->re[30][40], -0.003477, 0.025 * 0.003477);
  // E = dP/dy + i dP/dx: zero on the centre, odd about it along each axis.
  EXPECT_NEAR(E->re[30][40], 0.0, 1e-4);
  EXPECT_NEAR(E->im[30][40], 0.0, 1e-4);
  for (int k = 1; k <= 6; k++) {
    EXPECT_NEAR(E->im[30 + k][40], -E->im[30 - k][40], 2e-4) << k;
    EXPECT_NEAR(E->re[30][40 + k], -E->re[30][40 - k], 2e-4) << k;
    EXPECT_NEAR(M->re[30 + k][40], -M->re[30 - k][40], 0.02 * std::abs(M->re[30 + k][40]) + 1e-9) << k;
  }
  EXPECT_GT(std::abs(E->im[33][40]), 0.01);
}

// "align" moves each image by its region: with a region on I- only it is refused, naming the two
// operands without one, and nothing is appended (I- used to be moved ten pixels against the others).
TEST_F(TieWindow, AlignRefusesOperandsWithoutARegion) {
  auto intensity = [](double s) {
    return [s](int i, int j) { return 1.0 + 0.1 * std::sin(0.2 * i + s) * std::cos(0.15 * j); };
  };
  const int a = put("a", 64, 96, intensity(-0.1), nullptr, 64), b = put("b", 64, 96, intensity(0), nullptr, 64),
            c = put("c", 64, 96, intensity(0.1), nullptr, 64);
  form->archive.get_image(a + 1).set_roi(image_rect{10, 10, 30, 30});
  TTIEForm* t = open_window();
  t->align->SetChecked(true);
  operands(a, b, c);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "I0 (arg2), I+ (arg3) has no region");
  t->Button1->Click();
  EXPECT_EQ(form->archive.count(), before);
}
