// SPDX-License-Identifier: GPL-3.0-or-later
// Answers that used to end the program or fill the result with non-numbers, through the menus of
// the phase, propagation, decomposition and synthesis commands: each is refused with a message
// and leaves the archive as it was, and a usable answer gives the closed-form value.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include "processing/regualarisation.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "processing/windows/tie_form.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;

class PhaseAnswers : public MenuFixture {
 protected:
  void operands(int a, int b, int c) {
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
  }
  // Runs the command with these dialog answers and expects the message and no new image.
  void refused(const path& p, const std::vector<std::string>& fields, const std::string& text,
               const std::vector<int>& checks = {}) {
    const int before = form->archive.count();
    answer(fields, checks);
    respond_message(ui::mrOk, text);
    run(p);
    EXPECT_EQ(form->archive.count(), before) << p.back() << " " << fields[0];
  }
  // Transforms arg1 (N x N) and makes arg1 the reflection at (row, col) of the centred transform,
  // isolated by a smooth window, with the region drawn around it.
  void isolate_reflection(int N, int row, int col) {
    run({"Operations", "Fourier", "FFT"});
    immagini T(arg1());
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        const int ci = (i + N / 2) % N, cj = (j + N / 2) % N;
        const float w = static_cast<float>(std::exp(-((ci - row) * (ci - row) + (cj - col) * (cj - col)) / 18.0));
        T.re[i][j] *= w;
        T.im[i][j] *= w;
      }
    T.set_roi(centred_view_framing::framed(T, image_rect{col - 8, row - 8, col + 8, row + 8}));
    set_arg(1, form->archive.add_image(T));
  }
};

// Relativistic electron wavelength in angstrom from h, m0, e and c (CODATA 2018).
double electron_wavelength(double kev) {
  const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
  const double V = kev * 1e3;
  return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

TEST_F(PhaseAnswers, TieRefusesAZeroDefocusAndRetrievesAKnownPhase) {
  // A Gaussian phase bump of 0.5 rad on a uniform wave (I = 1) with I- and I+ at -df and +df: the
  // transport equation gives dI/dz = -(lambda / 2 pi) laplacian(phi), so I+- = 1 +- df dI/dz, with
  // the Laplacian in closed form.
  constexpr int N = 64;
  constexpr double pixel = 2.0, sigma = 6.0, height = 0.5, df_um = 1.0, kev = 200.0;
  const double lambda = electron_wavelength(kev), df = df_um * 1e4;
  auto phi = [](int i, int j) {
    const double r2 = (i - 32.0) * (i - 32.0) + (j - 30.0) * (j - 30.0);
    return height * std::exp(-r2 / (2 * sigma * sigma));
  };
  auto dI = [&](int i, int j) {
    const double r2 = (i - 32.0) * (i - 32.0) + (j - 30.0) * (j - 30.0);
    const double lap = phi(i, j) * (r2 / std::pow(sigma, 4) - 2 / (sigma * sigma)) / (pixel * pixel);
    return -lambda / (2 * M_PI) * df * lap;
  };
  form->param_table.set(18, static_cast<float>(kev));
  const int a = put("I-", N, N, [&](int i, int j) { return 1 - dI(i, j); }, nullptr, N * pixel);
  const int b = put("I0", N, N, [](int, int) { return 1.0; }, nullptr, N * pixel);
  const int c = put("I+", N, N, [&](int i, int j) { return 1 + dI(i, j); }, nullptr, N * pixel);

  // A defocus of 0 used to divide by 0 and append two images of non-numbers.
  operands(a, b, c);
  refused({"Special", "TIE ->", "TIE"}, {"0", "0"}, "the defocus must be a number other than 0");
  operands(a, b, c);
  refused({"Special", "TIE ->", "TIE here"}, {"0"}, "the defocus must be a number other than 0");
  for (const char* p : {"doubleTIE", "TIE4", "TIE5"}) {
    operands(a, b, c);
    refused({"Special", "TIE ->", p}, {"0", "0"}, "the defocus must be a number other than 0");
  }
  run({"Functions", "TIE"});
  ASSERT_NE(TIEForm, nullptr);
  TIEForm->dedef->SetText("0");
  operands(a, b, c);
  const int before_window = form->archive.count();
  respond_message(ui::mrOk, "the defocus must be a number other than 0");
  TIEForm->Button1->Click();
  EXPECT_EQ(form->archive.count(), before_window);
  TIEForm->dedef->SetText("1");
  TIEForm->ContOn->SetChecked(true);
  TIEForm->Sc1->SetText("nan");
  operands(a, b, c);
  respond_message(ui::mrOk, "scale factor: \"nan\" is not a finite number");
  TIEForm->Button1->Click();
  EXPECT_EQ(form->archive.count(), before_window);

  // With the defocus given, the spectral retrieval (no mirror padding) gives the bump itself.
  operands(a, b, c);
  const int before = form->archive.count();
  answer({"1", "0"}, {0, -1, 0, -1, 0});
  run({"Special", "TIE ->", "TIE"});
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& P = form->archive.get_image(before);
  EXPECT_STREQ(P.name, "TIE_phase");
  double mean_p = 0, mean_o = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      mean_p += P.re[i][j] / (N * N);
      mean_o += phi(i, j) / (N * N);
    }
  double worst = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) worst = std::max(worst, std::fabs((P.re[i][j] - mean_p) - (phi(i, j) - mean_o)));
  EXPECT_LT(worst, 0.01 * height);

  // doubleTIE on the outer pair (arg1 = I-, arg2 = I+, 1 um either side of focus) with the typed
  // defocus of 1 um gives the bump itself: slope 1 against phi (it halved the defocus: slope 2).
  {
    operands(a, c, c);
    const int first = form->archive.count();
    answer({"1"}, {0, 0, 0});
    run({"Special", "TIE ->", "doubleTIE"});
    ASSERT_GT(form->archive.count(), first);
    const immagini& D = form->archive.get_image(first);
    EXPECT_STREQ(D.name, "TIE phase");
    double md = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) md += D.re[i][j] / (N * N);
    double cov = 0, var = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        cov += (D.re[i][j] - md) * (phi(i, j) - mean_o);
        var += (phi(i, j) - mean_o) * (phi(i, j) - mean_o);
      }
    EXPECT_NEAR(cov / var, 1.0, 0.02);
  }

  // TIE here on the whole image: the same phase, and the exit wave carries it (it used to carry
  // 6.28 times the phase).
  set_arg(1, a);
  arg1().set_roi(image_rect{0, 0, N, N});
  operands(a, b, c);
  answer({"1"}, {0, -1, 0});
  run({"Special", "TIE ->", "TIE here"});
  const immagini& W = arg1();
  EXPECT_STREQ(W.name, "TIE_EW");
  const immagini& Ph = form->archive.get_image(form->archive.count() - 2);
  for (int i = 8; i < N; i += 9)
    for (int j = 5; j < N; j += 7) {
      const double arg = std::atan2(W.im[i][j], W.re[i][j]);
      EXPECT_NEAR(std::remainder(arg - Ph.re[i][j], 2 * M_PI), 0.0, 1e-4) << i << "," << j;
      EXPECT_NEAR((Ph.re[i][j] - mean_p) - (phi(i, j) - mean_o), 0.0, 0.01 * height) << i << "," << j;
    }

  // Ok without an edit takes the proposed defocus, 0.01 um (100 A): a series taken 100 A either
  // side of focus gives the bump itself, through TIE and through TIE here with no region drawn,
  // which is the whole image: bit for bit the result of the region on the whole image.
  const double proposed = 0.01 / df_um;
  const int a100 = put("I- 100 A", N, N, [&](int i, int j) { return 1 - proposed * dI(i, j); }, nullptr, N * pixel);
  const int c100 = put("I+ 100 A", N, N, [&](int i, int j) { return 1 + proposed * dI(i, j); }, nullptr, N * pixel);
  const struct {
    const char* command;
    image_rect region;
  } runs[] = {{"TIE", {0, 0, 0, 0}}, {"TIE here", {0, 0, 0, 0}}, {"TIE here", {0, 0, N, N}}};
  std::vector<immagini> here;
  for (const auto& [command, region] : runs) {
    operands(a100, b, c100);
    arg1().set_roi(region);
    const int count = form->archive.count();
    answer({}, {0, -1, 0, -1, 0});
    run({"Special", "TIE ->", command});
    ASSERT_EQ(form->archive.count(), count + 2) << command;
    const immagini& R = form->archive.get_image(count);
    ASSERT_EQ(R.nx, N);
    if (std::string(command) == "TIE here") here.push_back(R);
    double mean_r = 0, off = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) mean_r += R.re[i][j] / (N * N);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) off = std::max(off, std::fabs((R.re[i][j] - mean_r) - (phi(i, j) - mean_o)));
    EXPECT_LT(off, 0.01 * height) << command;
  }
  ASSERT_EQ(here.size(), 2u);
  for (int i = 0; i < N; i++)
    ASSERT_EQ(std::vector<float>(here[0].re[i], here[0].re[i] + N), std::vector<float>(here[1].re[i], here[1].re[i] + N));
}

// LG(l, n) of waist w in pixels, normalised to unit norm on an N x N grid, from its closed form
// with the generalised Laguerre polynomial summed explicitly.
// px, py: the pixel sizes along the two axes (w in the same length).
std::vector<std::complex<double>> lg_mode(int N, int l, int n, double w, double px = 1.0, double py = 1.0) {
  std::vector<std::complex<double>> m(static_cast<size_t>(N) * N);
  double s = 0;
  const int al = std::abs(l);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      const double x = (i - N / 2) * px, y = (j - N / 2) * py, t = 2 * (x * x + y * y) / (w * w);
      double L = 0;
      for (int k = 0; k <= n; k++)
        L += std::pow(-1.0, k) * std::tgamma(n + al + 1) / (std::tgamma(n - k + 1) * std::tgamma(al + k + 1)) *
             std::pow(t, k) / std::tgamma(k + 1);
      const double amp = std::pow(std::sqrt(t), al) * std::exp(-t / 2) * L;
      m[static_cast<size_t>(i) * N + j] = std::polar(amp, l * std::atan2(y, x));
      s += amp * amp;
    }
  for (auto& v : m) v /= std::sqrt(s);
  return m;
}

TEST_F(PhaseAnswers, DecompositionRefusesWaistsAndOrdersThatMakeNoMode) {
  constexpr int N = 64;
  const auto mode = lg_mode(N, 2, 1, 10.0);
  put("beam", N, N, [&](int i, int j) { return mode[i * N + j].real(); },
      [&](int i, int j) { return mode[i * N + j].imag(); }, N);
  const int beam = form->archive.get_arg1_index();
  // A waist of 0 or a radial order beyond the mode table used to end the program.
  for (const char* w : {"0", "-1"}) {
    set_arg(1, beam);
    refused({"Special", "phase", "decompose"}, {"2", "3", "2", w},
            "\" is out of range; give a number above 0");
  }
  set_arg(1, beam);
  refused({"Special", "phase", "decompose"}, {"2", "3", "301", "10"},
          "max n: \"301\" is out of range; give a whole number from 1 to 300");
  set_arg(1, beam);
  refused({"Special", "phase", "decompose"}, {"0", "2000000000", "2", "10"},
          "max L must be from -256 to 257 on this image");
  set_arg(1, beam);
  refused({"Special", "phase", "optimizedecomp"}, {"2", "3", "0", "1"},
          "\" is out of range; give a number above 0");
  const int zero = put("zero", N, N, [](int, int) { return 0.0; }, [](int, int) { return 0.0; }, N);
  set_arg(1, zero);
  refused({"Special", "phase", "decompose"}, {"2", "3", "2", "10"},
          "arg1 must be a wave of finite, non-zero norm");

  // The mode itself: overlap 1 with LG(2, 1) and 0 with LG(2, 0).
  set_arg(1, beam);
  answer({"2", "3", "2", "10"});
  run({"Special", "phase", "decompose"});
  const immagini& map = arg1();
  ASSERT_EQ(map.nx, 1);
  ASSERT_EQ(map.ny, 2);
  EXPECT_NEAR(map.re[0][1], 1.0, 1e-4);
  EXPECT_NEAR(map.re[0][0], 0.0, 1e-4);
  // One unit per mode: one L (2) down the rows, two radial orders (0, 1) along them.
  EXPECT_DOUBLE_EQ(map.size_x, 1.0);
  EXPECT_DOUBLE_EQ(map.size_y, 2.0);
  EXPECT_STREQ(map.unit_x, "L");
  EXPECT_STREQ(map.unit_y, "n");
}

TEST_F(PhaseAnswers, DecompositionOnOblongPixelsFindsThePureMode) {
  // LG(2, 1) of waist 10 A on 1 x 2 A pixels: |C(2, 1)| = 1, |C(2, 0)| = 0, and the rebuilt wave is
  // the mode itself.
  constexpr int N = 64;
  const auto mode = lg_mode(N, 2, 1, 10.0, 1.0, 2.0);
  const int beam = put("beam", N, N, [&](int i, int j) { return mode[i * N + j].real(); },
                       [&](int i, int j) { return mode[i * N + j].imag(); }, N, 2.0 * N);
  set_arg(1, beam);
  const int before = form->archive.count();
  answer({"2", "3", "2", "10"});
  run({"Special", "phase", "decompose"});
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& map = arg1();
  EXPECT_NEAR(map.re[0][1], 1.0, 1e-3);
  EXPECT_NEAR(map.re[0][0], 0.0, 1e-3);
  const immagini& R = form->archive.get_image(before);
  double worst = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      worst = std::max(worst, std::abs(std::complex<double>(R.re[i][j], R.im[i][j]) - mode[i * N + j]));
  EXPECT_LT(worst, 1e-3);
}

TEST_F(PhaseAnswers, BeamRadiiOfZeroAreRefusedAndTheLgBeamHasItsClosedForm) {
  constexpr int N = 64;
  const int grid = put("grid", N, N, [](int, int) { return 0.0; }, nullptr, 32.0);
  // A radius of 0 (the dialogs' old default) used to append images of non-numbers.
  for (const path& p : {path{"Tools", "Spec_curves", "Lorentian"}, path{"Tools", "Spec_curves", "morva", "LG beam"},
                        path{"Tools", "Spec_curves", "morva", "C_beam"}, path{"Tools", "Spec_curves", "Bessel"}}) {
    set_arg(1, grid);
    refused(p, {"0", "1"}, "radius in A: \"");
    set_arg(1, grid);
    refused(p, {"-2", "1"}, "radius in A: \"");
  }
  // LG beam of radius r and charge 3: amplitude sqrt(2^3 / 3!) (rho / w)^3 exp(-rho^2 / w^2) with
  // w = r sqrt 2 (in pixels: 2 per angstrom here), phase 3 theta.
  set_arg(1, grid);
  answer({"4", "3"});
  run({"Tools", "Spec_curves", "morva", "LG beam"});
  const immagini& B = arg1();
  ASSERT_EQ(B.type, 2);
  const double w = 4 * std::sqrt(2.0) * 2;
  for (auto [i, j] : {std::pair{40, 37}, {20, 45}, {32, 44}}) {
    const double x = i - 32.0, y = j - 32.0, rho = std::hypot(x, y);
    const std::complex<double> ref =
        std::polar(std::sqrt(8.0 / 6.0) * std::pow(rho / w, 3) * std::exp(-rho * rho / (w * w)), 3 * std::atan2(y, x));
    EXPECT_NEAR(B.re[i][j], ref.real(), 1e-6) << i << "," << j;
    EXPECT_NEAR(B.im[i][j], ref.imag(), 1e-6) << i << "," << j;
  }
}

TEST_F(PhaseAnswers, DipoleRingCountsAreBoundedAndOneSourceHasItsClosedForm) {
  constexpr int N = 48;
  const int grid = put("grid", N, N, [](int, int) { return 0.0; }, nullptr, N);
  // A negative count left no source at all; a count of a billion reached the allocator.
  for (const char* count : {"-3", "1000000000"}) {
    set_arg(1, grid);
    refused({"Special", "TIE ->", "add_dipoles"}, {"5", count}, "question1: \"");
  }
  // One source at radius 5 along the first axis: 1e5 sin(theta) / r about pixel (29, 24).
  set_arg(1, grid);
  answer({"5", "1"});
  run({"Special", "TIE ->", "add_dipoles"});
  const immagini& D = arg1();
  for (auto [i, j] : {std::pair{10, 12}, {35, 40}, {29, 30}}) {
    const double a = i - 29 + 0.5, b = j - 24 + 0.5;
    EXPECT_NEAR(D.re[i][j], 1e5 * std::sin(std::atan2(a, b)) / std::hypot(a, b), 1e-2) << i << "," << j;
  }
}

TEST_F(PhaseAnswers, DefocusSeriesAreBoundedAndFollowTheGaussianBeamWidth) {
  // A Gaussian wave exp(-r^2 / (2 a^2)) propagated over z has the intensity
  // exp(-r^2 / (a^2 (1 + zeta^2))) / (1 + zeta^2), zeta = lambda z / (2 pi a^2).
  constexpr int N = 128;
  constexpr double pixel = 0.5, a = 4.0, kev = 200.0;
  form->param_table.set(18, static_cast<float>(kev));
  const int wave = put("gauss", N, N,
                       [](int i, int j) {
                         const double r2 = ((i - 64.0) * (i - 64.0) + (j - 64.0) * (j - 64.0)) * pixel * pixel;
                         return std::exp(-r2 / (2 * a * a));
                       },
                       [](int, int) { return 0.0; }, N * pixel);
  // Ten million steps used to append images until the memory ran out (the bound depends on the
  // free memory); a step of 1e-9 made the centre series run for ever (the bound is what ends within
  // about a minute on this machine).
  set_arg(1, wave);
  refused({"Special", "Propaga", "Serie"}, {"-1e6", "1", "0"}, "the number of defocus steps must be from 0 to ");
  set_arg(1, wave);
  refused({"Special", "Propaga", "Serie at center"}, {"1e-9", "1", "0", "0"},
          "the number of defocus steps must be from 0 to ");
  set_arg(1, wave);
  const int before = form->archive.count();
  answer({"0", "2000", "0"});
  run({"Special", "Propaga", "Serie"});
  ASSERT_EQ(form->archive.count(), before + 10);
  const immagini& W = arg1();
  EXPECT_STREQ(W.name, "def 1.800000e+03");
  const double zeta = electron_wavelength(kev) * 1800.0 / (2 * M_PI * a * a), g = 1 + zeta * zeta;
  for (auto [i, j] : {std::pair{64, 64}, {70, 60}, {50, 75}, {64, 80}}) {
    const double r2 = ((i - 64.0) * (i - 64.0) + (j - 64.0) * (j - 64.0)) * pixel * pixel;
    const double intensity = W.re[i][j] * W.re[i][j] + W.im[i][j] * W.im[i][j];
    EXPECT_NEAR(intensity, std::exp(-r2 / (a * a * g)) / g, 1e-4) << i << "," << j;
  }
}

TEST_F(PhaseAnswers, DistanceMapIsTheLocalFringeSpacingOverTheReference) {
  // Fringes of 32 cycles per 256 rows in the upper half and 2 % wider in the lower half: the map
  // must read the spacing ratio g / f of each half to the reflection's refined frequency g.
  constexpr int N = 256;
  const double f_upper = 32.0 / N, f_lower = f_upper / 1.02;
  auto phase = [&](int i) { return 2 * M_PI * (i < 128 ? f_upper * i : f_upper * 128 + f_lower * (i - 128)); };
  put("lattice", N, N, [&](int i, int) { return 2 + std::cos(phase(i)); });
  isolate_reflection(N, N / 2 + 32, N / 2);
  const std::string out = run({"Special", "Quarv", "Calc dist"});
  const size_t at_g = out.find("g =");
  ASSERT_NE(at_g, std::string::npos);
  const double g = std::atof(out.c_str() + at_g + 3);
  const immagini& map = arg1();
  double upper = 0, lower = 0;
  int n = 0;
  for (int i = 48; i < 96; i++)
    for (int j = 0; j < N; j += 16) {
      upper += map.re[i][j];
      lower += map.re[i + 128][j];
      n++;
    }
  // The map used to read 1 plus the phase slope in radians per pixel: 1.014 for the lower half's 1.0186.
  EXPECT_NEAR(upper / n, g / f_upper, 1e-3);
  EXPECT_NEAR(lower / n, g / f_lower, 1e-3);
}

// 1 + cos(2 pi g x + 0.3 sin(2 pi (x - s) / L)) on 128 x 64 pixels of 0.5 x 0.8 A, x down the rows,
// g 8 cycles over L = 64 A: the mean frequency is 8 / 128 = 0.0625 cycles per pixel whatever the
// shift s, and where cos(2 pi (x - s) / L) = 0 (x = s + L / 4 and s + 3 L / 4) the local spacing is
// the mean one, so the map reads 1 there. The reference used to move with s (0.061315 .. 0.063685)
// and the maps by 1.4 %, with a spike of 0.8 rad/px in the first row of dpx.
TEST_F(PhaseAnswers, DistanceMapsReferenceTheMeanFrequencyWhereverTheStrainLies) {
  constexpr int N = 128, M = 64;
  constexpr double L = 64.0;
  for (const double shift : {0.0, 16.0, 32.0}) {
    SCOPED_TRACE(shift);
    put("strained", N, M,
        [&](int i, int) {
          const double x = 0.5 * i;
          return 1 + std::cos(2 * M_PI * 8 * x / L + 0.3 * std::sin(2 * M_PI * (x - shift) / L));
        },
        nullptr, N * 0.5, M * 0.8);
    run({"Operations", "Fourier", "FFT"});
    // The region holds the stored pixels of the reflection at row 8, column 0 (past the stored edge
    // of the columns, as a region framed over the middle of the centred display is kept).
    arg1().set_roi(image_rect{M - 4, 3, M + 5, 14});
    const std::string out = run({"Special", "Quarv", "Calc dist"});
    EXPECT_NE(out.find("g =0.062500 "), std::string::npos) << out;
    const immagini& map = arg1();
    for (const double x : {shift + L / 4, shift + 3 * L / 4}) {
      const int row = static_cast<int>(std::lround(std::fmod(x, L) / 0.5));
      for (int j = 0; j < M; j += 9) EXPECT_NEAR(map.re[row][j], 1.0, 2e-3) << row << "," << j;
    }
    // dpx (the image before the map): the phase slope is at most 0.3 x 2 pi / 128 rad/px everywhere.
    const immagini& dpx = form->archive.get_image(form->archive.count() - 2);
    for (const int i : {0, 1, N - 1})
      for (int j = 0; j < M; j += 9) EXPECT_LT(std::abs(dpx.re[i][j]), 0.016) << i << "," << j;
  }
}

TEST_F(PhaseAnswers, DipoleListsWithoutAPairAreRefusedAndTheLoadedChainHasItsKernel) {
  const int grid = put("grid", 40, 60, [](int, int) { return 0.0; }, nullptr, 40, 60);
  arg1().set_roi(image_rect{5, 10, 55, 30});
  // A list with no line of two numbers used to leave the chain at its random start values.
  for (const char* list : {"", "strength angle\n"}) {
    std::ofstream("dipoli.txt") << list;
    set_arg(1, grid);
    refused({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"}, {"4"}, "dipoli.txt holds no line of two numbers");
    set_arg(1, grid);
    refused({"Tools", "Spec_curves", "morva", "dip", "Dipole fit"}, {"4"}, "dipoli.txt holds no line of two numbers",
            {1});
  }
  // A line of one number is no pair: refused naming it (skipped, it moved every later dipole up).
  std::ofstream("dipoli.txt") << "1.5\n";
  set_arg(1, grid);
  refused({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"}, {"4"}, "dipole list line 1 holds '1.5'");
  // Two lines for four dipoles: dipoles 3 and 4 take the second line. The chain covers the
  // region's width on row 20, from column 5 to 55 in steps of 12.5; each segment adds
  // s [atan2(u + 0.5, h - v + 0.5) - atan2(u + 0.5, -(h + v + 0.5))] in its own frame (u across,
  // v along, half-length h = 6.25).
  std::ofstream("dipoli.txt") << "1.5 0.3\n2.0 1.0\n";
  set_arg(1, grid);
  answer({"4"});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole_load"});
  const immagini& P = arg1();
  const double V[4] = {1.5, 2.0, 2.0, 2.0}, A[4] = {0.3, 1.0, 1.0, 1.0};
  for (auto [i, j] : {std::pair{3, 7}, {20, 30}, {35, 52}, {14, 18}}) {
    double value = 0;
    for (int k = 0; k < 4; k++) {
      const double Y = 20, X = 5 + 12.5 * (k + 0.5), h = 6.25, c = std::cos(A[k]), s = std::sin(A[k]);
      const double u = (i - Y) * c + (j - X) * s, v = -(i - Y) * s + (j - X) * c;
      value += V[k] * (std::atan2(u + 0.5, h - v + 0.5) - std::atan2(u + 0.5, -(h + v + 0.5)));
    }
    EXPECT_NEAR(P.re[i][j], value, 1e-5) << i << "," << j;
  }
  // Dipole fit on that pattern, started from the same list ("load init"), keeps the loaded values:
  // the fitted pattern is the target (it used to fit two of the four dipoles from a random start).
  const int target = form->archive.get_arg1_index();
  arg1().set_roi(image_rect{5, 10, 55, 30});
  const immagini T(arg1());
  set_arg(1, target);
  answer({"4"}, {1});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole fit"});
  const immagini& F = arg1();
  ASSERT_EQ(F.nx, T.nx);
  double worst = 0;
  for (int i = 0; i < F.nx; i++)
    for (int j = 0; j < F.ny; j++) worst = std::max(worst, static_cast<double>(std::fabs(F.re[i][j] - T.re[i][j])));
  EXPECT_LT(worst, 1e-4);
}

TEST_F(PhaseAnswers, RegularisedDeconvolutionRefusesNonNumbersAndUndoesAKnownBlur) {
  // An image blurred by a Gaussian kernel (origin at pixel (0, 0)) through a circular sum done
  // here pixel by pixel.
  constexpr int N = 32;
  auto image = [](int i, int j) { return std::sin(0.37 * i + 0.011 * j * j) + std::cos(0.013 * i * i - 0.5 * j); };
  auto kernel = [](int i, int j) {
    const int a = i < N / 2 ? i : i - N, b = j < N / 2 ? j : j - N;
    return std::exp(-(a * a + b * b) / 3.0);
  };
  const int blurred = put("blurred", N, N, [&](int i, int j) {
    double s = 0;
    for (int p = 0; p < N; p++)
      for (int q = 0; q < N; q++) s += image(p, q) * kernel((i - p + N) % N, (j - q + N) % N);
    return s;
  });
  // The blur as deconv(arg1,arg2) takes it: drawn with its origin at the middle of the frame.
  const int blur = put("blur", N, N, [&](int i, int j) { return kernel((i + N / 2) % N, (j + N / 2) % N); });
  auto deconvolve = [&](const char* lamda, const char* offset) {
    set_arg(1, blurred);
    set_arg(2, blur);
    marvitel::testing::respond_modal<Tregualarisation>("regualarisation", [lamda, offset](Tregualarisation& f) {
      f.setlam->user_set_text(lamda);
      f.setoff->user_set_text(offset);
    });
  };
  // nan or an infinity used to fill the result with non-numbers, "abc" or an empty field was read as 0.
  for (auto [lamda, offset] :
       {std::pair{"nan", "1e-7"}, {"0.001", "inf"}, {"abc", "1e-7"}, {"", "1e-7"}, {"0.001", "1e-7x"}}) {
    const int before = form->archive.count();
    deconvolve(lamda, offset);
    respond_message(ui::mrOk, std::string(lamda) == "0.001" ? "offset: " : "lamda: ");
    run({"Operations", "Fourier math", "deconvolute", "deconv(arg1,arg2)"});
    EXPECT_EQ(form->archive.count(), before) << lamda << " " << offset;
  }
  deconvolve("0", "1e-9");
  run({"Operations", "Fourier math", "deconvolute", "deconv(arg1,arg2)"});
  double worst = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) worst = std::max(worst, std::fabs(arg1().re[i][j] - image(i, j)));
  EXPECT_LT(worst, 0.02);
}

TEST_F(PhaseAnswers, NonFiniteAnswersAndHugeChargesAreRefused) {
  // "nan" or "inf" typed in a field used to give images of non-numbers.
  const int grid = put("grid", 32, 48, [](int i, int j) { return 1.0 + i + j; }, [](int, int) { return 0.0; }, 16, 24);
  const std::vector<std::pair<path, std::vector<std::string>>> cases = {
      {{"Tools", "Spec_curves", "morva", "dip", "Dipole square"}, {"nan", "1", "0"}},
      {{"Tools", "Spec_curves", "morva", "flat_vort"}, {"inf", "1", "0"}},
      {{"Tools", "Spec_curves", "gaussian"}, {"2", "nan"}},
      {{"Special", "Propaga", "proagate2"}, {"nan", "0", "0"}},
      {{"Special", "Propaga", "propaga3"}, {"-inf", "0"}},
      {{"Special", "Propaga", "propaga_sum"}, {"5e9", "nan"}},
      {{"Special", "Propaga", "Test"}, {"nan", "1e8"}},
      {{"Special", "TIE ->", "TIE"}, {"1", "inf"}}};
  for (const auto& [p, fields] : cases) {
    operands(grid, grid, grid);
    refused(p, fields, "\" is not a ");
  }
  run({"Special", "Propaga", "Prop_drive"});
  ASSERT_NE(bip, nullptr);
  bip->b1->SetText("nan");
  set_arg(1, grid);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "biprism volt: \"nan\" is not a finite number");
  bip->prop1->Click();
  EXPECT_EQ(form->archive.count(), before);
  // A charge of 1e9 used to overflow every pixel of the LG and C beams.
  for (const char* beam : {"LG beam", "C_beam"}) {
    set_arg(1, grid);
    refused({"Tools", "Spec_curves", "morva", beam}, {"3", "1e9"},
            "q: \"1e9\" is out of range; give a number from -160 to 160");
  }
}

TEST_F(PhaseAnswers, SingleElectronCountsBeyondTheDrawBudgetAreRefused) {
  // One bright pixel in 512 x 512: each electron takes 262144 draws on average, so 100000 of them
  // (2.6e10 draws) used to keep the window busy for many minutes; 10 are placed at once.
  constexpr int N = 512;
  put("spot", N, N, [](int i, int j) { return i == 100 && j == 200 ? 1.0 : 0.0; });
  const int spot = form->archive.get_arg1_index();
  const int before = form->archive.count();
  answer({"100000"});
  respond_message(ui::mrOk, "N is more electrons than can be placed");
  run({"Tools", "Trasform", "single electron"});
  EXPECT_EQ(form->archive.count(), before);
  set_arg(1, spot);
  answer({"10"});
  run({"Tools", "Trasform", "single electron"});
  ASSERT_EQ(form->archive.count(), before + 1);
  EXPECT_EQ(arg1().re[100][200], 10.0f);
}

TEST_F(PhaseAnswers, MultipolePlatesKeepTheirSymmetryOnAnOblongImage) {
  // 64 x 48 pixels of 0.5 A: the quadrupole is k (x^2 - y^2) and the hexapole proportional to
  // x^3 - 3 x y^2, x and y in angstrom from pixel (32, 24). They used to take x over 32 A and y
  // over 24 A, which stretched the plates by 4 / 3 along the second axis.
  put("grid", 64, 48, [](int, int) { return 0.0; }, nullptr, 32, 24);
  const int grid = form->archive.get_arg1_index();
  auto at = [](const immagini& q, double x, double y) {
    return q.re[32 + static_cast<int>(std::lround(x / 0.5))][24 + static_cast<int>(std::lround(y / 0.5))];
  };
  set_arg(1, grid);
  answer({"5", "2"});
  run({"Tools", "Spec_curves", "morva", "Quad"});
  const immagini& Q = arg1();
  // k makes the plate's gradient at (0, R = 5 A) equal to G = 2: 2 k R = 2 (closed form).
  const double k = 2.0 / (2 * 5.0);
  for (auto [x, y] : {std::pair{4.0, 0.0}, {0.0, 3.0}, {3.0, 4.0}, {-6.0, 2.5}})
    EXPECT_NEAR(at(Q, x, y), k * (x * x - y * y), 1e-4) << x << "," << y;
  set_arg(1, grid);
  answer({"5", "2"});
  run({"Tools", "Spec_curves", "morva", "Hexapole"});
  const immagini& H = arg1();
  for (auto [x, y] : {std::pair{1.0, 3.0}, {-3.0, 2.0}, {2.5, -1.5}})
    EXPECT_NEAR(at(H, x, y) / at(H, 4.0, 0.0), (x * x * x - 3 * x * y * y) / 64.0, 1e-5) << x << "," << y;
}

TEST_F(PhaseAnswers, RotationMapReadsTheTurnOfTheFringes) {
  // Fringes of 32 cycles per 256 rows along the first axis, turned toward the second axis in the
  // lower half by asin(1 / 32) = 0.03126 rad (one cycle across the columns, so that the image
  // stays periodic): Calc rot must read 1 above and 1.03126 below. It used to read the phase
  // slope along g, blind to the turn.
  constexpr int N = 256;
  const double f = 32.0 / N, turn = std::asin(1.0 / 32);
  put("lattice", N, N, [&](int i, int j) {
    if (i < N / 2) return 2 + std::cos(2 * M_PI * f * i);
    return 2 + std::cos(2 * M_PI * (f * N / 2 + f * std::cos(turn) * (i - N / 2) + f * std::sin(turn) * j));
  });
  isolate_reflection(N, N / 2 + 32, N / 2);
  run({"Special", "Quarv", "Calc rot"});
  const immagini& map = arg1();
  double upper = 0, lower = 0;
  int n = 0;
  for (int i = 48; i < 96; i++)
    for (int j = 0; j < N; j += 16) {
      upper += map.re[i][j];
      lower += map.re[i + N / 2][j];
      n++;
    }
  EXPECT_NEAR(upper / n, 1.0, 1e-3);
  EXPECT_NEAR(lower / n, 1.0 + turn, 1e-3);
}

TEST_F(PhaseAnswers, DipoleWindowKeepsOperandOneWhenAnEditIsNoNumber) {
  // Button1 replaces operand 1 by the chain's phase: an edit reading "nan" used to replace it by
  // an image of non-numbers, and the fit buttons to write nan into the edits.
  const int target = put("target", 32, 32, [](int i, int j) { return 0.01 * (i + j); });
  arg1().set_roi(image_rect{4, 12, 28, 18});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  Tdipole* d = dipole;
  ASSERT_NE(d, nullptr);
  d->Edit[3]->SetText("nan");
  operands(target, target, target);
  respond_message(ui::mrOk, "strength of dipole 3: \"nan\" is not a finite number");
  d->Button1->Click();
  for (int i = 0; i < 32; i += 3)
    for (int j = 0; j < 32; j += 5) EXPECT_EQ(arg1().re[i][j], static_cast<float>(0.01 * (i + j))) << i << "," << j;
  d->Edit[3]->SetText("3");
  d->Edit[14]->SetText("inf");
  respond_message(ui::mrOk, "angle of dipole 4 (degrees): \"inf\" is not a finite number");
  d->Button2->Click();
  EXPECT_EQ(d->Edit[14]->Text(), "inf");
}

TEST_F(PhaseAnswers, PointListsBeyondWhatCanBeTriangulatedAreRefused) {
  {
    std::ofstream f("many.spa");
    for (int k = 0; k < 501; k++) f << k % 23 << " " << k / 23 << " " << 2 * (k % 23) + 3 * (k / 23) << "\n";
  }
  const int before = form->archive.count();
  marvitel::testing::respond_open_file("many.spa");
  respond_message(ui::mrOk, "the point list holds 501 points; at most 500 can be triangulated");
  ::testing::internal::CaptureStdout();
  form->OpenExpImage1Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace
