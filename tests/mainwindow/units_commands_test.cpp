// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that build a probe on an image's grid, read a diffractogram's frequencies or propagate a
// wave take the image's extents through its axis units (nm, um, 1/nm) and refuse axes they cannot
// read; the defocus series counts its steps as whole numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/answers.h"
#include "sample/slicelist.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class UnitsCommands : public MenuFixture {
 protected:
  // Aberration-free optics at kv on an n x n probe grid of L angstrom, no envelopes.
  void optics(double kv, int n, double L, double defocus, double objective_mrad, double condenser_mrad) {
    Param_cl& P = form->param_table;
    for (int s : {6, 11, 12, 13, 14, 15, 16, 17, 20, 27, 28, 32, 33, 39, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                  79, 80, 81, 82, 83, 84, 85, 105})
      P.set(s, 0);
    P.set(18, static_cast<float>(kv));
    P.set(1, static_cast<float>(defocus));
    P.set(8, 0);
    P.set(22, static_cast<float>(objective_mrad));
    P.set(6, static_cast<float>(condenser_mrad));
    P.set(52, static_cast<float>(L));
    P.set(53, static_cast<float>(L));
    P.set(54, static_cast<float>(n));
    P.set(55, static_cast<float>(n));
  }
  // The archive image of operand index `index` (as put returns it; element 0 of the list is hidden).
  immagini& image(int index) { return form->archive.get_image(index + 1); }
  void units(int index, const char* unit) {
    immagini& a = image(index);
    std::strcpy(a.unit_x, unit);
    std::strcpy(a.unit_y, unit);
  }
  int count() { return form->archive.count(); }
  const immagini& last() { return form->archive.get_image(count() - 1); }
  // Tool button 31 answered: iterations, source size, method (0 MEM, 1 Richardson-Lucy), show the probe.
  std::string deconvolve(const char* iterations, const char* source, int method, bool show_probe) {
    marvitel::testing::respond_modal<Tquest_f2>(
        "quest_f2",
        [=](Tquest_f2& q) {
          q.answer1->user_set_text(iterations);
          q.answer2->user_set_text(source);
          q.sel1->SetItemIndex(method);
          q.ch1->SetChecked(show_probe);
        },
        ui::mrOk);
    testing::internal::CaptureStdout();
    form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
    return testing::internal::GetCapturedStdout();
  }
  // Tool button 31 pressed on an operand it refuses before its dialog.
  void press_refused() {
    testing::internal::CaptureStdout();
    form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
    testing::internal::GetCapturedStdout();
  }
  // Slots 52 to 55 as they stand.
  std::vector<float> sampling() {
    const Param_cl& P = form->param_table;
    return {P.get(52), P.get(53), P.get(54), P.get(55)};
  }
};

double intensity(const immagini& a, int i, int j) {
  const double m = a.im != nullptr ? a.im[i][j] : 0.0;
  return double(a.re[i][j]) * a.re[i][j] + m * m;
}

}  // namespace

// The probe window is the image's field in A: 1 nm = 10 A, 1 um = 1e4 A (unit definitions). The
// probe shown on a 1.6 nm image is the one shown on the same grid labelled 16 A.
TEST_F(UnitsCommands, ProbeDeconvolutionBuildsTheProbeOnTheFieldInAngstrom) {
  optics(300, 64, 16, 0, 200, 20);
  struct field {
    int nx, ny;
    double ex, ey;
    const char* unit;
    float s52, s53;
  };
  const field fields[] = {{64, 64, 1.6, 1.6, "nm", 16, 16},
                          {100, 64, 3.2, 2.0, "nm", 32, 20},
                          {32, 48, 0.0032, 0.0048, "um", 32, 48},
                          {64, 64, 16, 16, "A", 16, 16}};
  std::vector<immagini> shown;
  for (const field& f : fields) {
    const int index = put("img", f.nx, f.ny, [](int i, int j) { return 1.0 + (i == 9 && j == 11); }, nullptr, f.ex, f.ey);
    units(index, f.unit);
    form->archive.arg_index[0] = index;
    deconvolve("1", "0", 1, true);
    EXPECT_FLOAT_EQ(form->param_table.get(52), f.s52) << f.unit;
    EXPECT_FLOAT_EQ(form->param_table.get(53), f.s53) << f.unit;
    EXPECT_FLOAT_EQ(form->param_table.get(54), float(f.nx));
    EXPECT_FLOAT_EQ(form->param_table.get(55), float(f.ny));
    if (f.nx == 64 && f.ny == 64) shown.push_back(last());
  }
  ASSERT_EQ(shown.size(), 2u);
  double peak = 0, worst = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      peak = std::max(peak, double(shown[1].re[i][j]));
      worst = std::max(worst, std::fabs(double(shown[0].re[i][j]) - shown[1].re[i][j]));
    }
  EXPECT_GT(peak, 0);
  EXPECT_LT(worst, 1e-5 * peak);

  // A transform (1/A axes) and a complex wave are refused, naming the image; nothing is appended
  // and the table keeps its sampling.
  const std::vector<float> before = sampling();
  const int transform = put("spectrum", 32, 32, [](int, int) { return 1.0; }, nullptr, 4, 4);
  units(transform, "1/A");
  respond_message(ui::mrOk, "spectrum has axes in 1/A x 1/A, not lengths");
  int n = count();
  press_refused();
  EXPECT_EQ(count(), n);
  put("wave", 32, 32, [](int i, int j) { return 1.0 + (i == 9 && j == 11); }, [](int, int) { return 0.5; }, 8, 8);
  respond_message(ui::mrOk, "wave is complex");
  n = count();
  press_refused();
  EXPECT_EQ(count(), n);
  EXPECT_EQ(sampling(), before);

  // The probe spectrum display builds the probe on arg2's field in A, and refuses a transform.
  const int wave = put("w", 64, 64, [](int i, int j) { return 1.0 + 0.1 * std::cos(0.3 * i + 0.2 * j); }, nullptr, 1.6);
  units(wave, "nm");
  set_arg(2, wave);
  form->param_table.set(52, 1);
  form->param_table.set(53, 1);
  n = count();
  run({"Special", "Propaga", "pro4interact"});
  EXPECT_EQ(count(), n + 1);
  EXPECT_FLOAT_EQ(form->param_table.get(52), 16.0f);
  EXPECT_FLOAT_EQ(form->param_table.get(53), 16.0f);
  units(wave, "1/nm");
  respond_message(ui::mrOk, "not lengths");
  const std::vector<float> kept = sampling();
  run({"Special", "Propaga", "pro4interact"});
  EXPECT_EQ(count(), n + 1);
  EXPECT_EQ(sampling(), kept);
}

// A source blur spreads the probe intensity without adding any: the blurred probe is the circular
// convolution of the unblurred one with exp(-r^2 / s^2) scaled to unit sum, computed here as a
// direct sum over the grid; its total is the unblurred total (a unit-sum kernel keeps the sum).
TEST_F(UnitsCommands, SourceBlurKeepsTheProbeTotal) {
  const int n = 64;
  const double L = 16, s = 1, d = L / n;
  optics(300, n, L, 0, 200, 20);
  put("flat", n, n, [](int, int) { return 1.0; }, nullptr, L);
  deconvolve("1", "0", 1, true);
  const immagini P0 = last();
  const std::string out = deconvolve("1", "1", 1, true);
  EXPECT_NE(out.find("Probe source rad= 1.000000"), std::string::npos);
  const immagini P1 = last();
  ASSERT_STREQ(P1.name, "probe^2 blur");
  EXPECT_NEAR(P1.total(), P0.total(), 1e-4 * P0.total());
  std::vector<double> g(static_cast<size_t>(n) * n);
  double gsum = 0;
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) {
      const double x = (a <= n / 2 ? a : a - n) * d, y = (b <= n / 2 ? b : b - n) * d;
      gsum += g[static_cast<size_t>(a) * n + b] = std::exp(-(x * x + y * y) / (s * s));
    }
  double peak = 0, worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double v = 0;
      for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++)
          v += P0.re[a][b] * g[static_cast<size_t>((i - a + n) % n) * n + (j - b + n) % n];
      v /= gsum;
      peak = std::max(peak, v);
      worst = std::max(worst, std::fabs(v - P1.re[i][j]));
    }
  EXPECT_LT(worst, 1e-4 * peak);
}

// A diffractogram of 256 x 128 pixels over 2.0 x 1.0 1/nm (0.2 x 0.1 1/A) is the transform of a
// 1280 x 1280 A window (256 / 0.2, 128 / 0.1); its cleared centre has the radius 0.017 1/A in
// pixels of 0.2 / 256 1/A, whole part of 21.76 = 21.
TEST_F(UnitsCommands, TiledDisplayReadsTheDiffractogramInReciprocalAngstrom) {
  optics(200, 64, 64, 0, 20, 0.1);
  const int index = put("dif", 256, 128, [](int i, int j) { return 1.0 + ((i * 7 + j * 3) % 5); }, nullptr, 2.0, 1.0);
  units(index, "1/nm");
  const int n = count();
  run({"Simulate", "CTF", "Tiled amorph/exp CTF"});
  ASSERT_EQ(count(), n + 1);
  EXPECT_FLOAT_EQ(form->param_table.get(52), 1280.0f);
  EXPECT_FLOAT_EQ(form->param_table.get(53), 1280.0f);
  const immagini& E = last();
  // Columns 0 .. r - 1 are on the experimental (left) half; rows -r .. r - 1 wrap.
  for (int i = -22; i <= 21; i++)
    for (int j : {0, 20, 21}) {
      const bool cleared = i >= -21 && i <= 20 && j <= 20;
      EXPECT_EQ(E.re[(i + 256) % 256][j] == 0.0f, cleared) << i << " " << j;
    }
  // A real-space image is no diffractogram: refused, naming it, with the table as it was.
  const int image = put("micrograph", 64, 64, [](int i, int j) { return 1.0 + i + j; }, nullptr, 5.0);
  units(image, "nm");
  respond_message(ui::mrOk, "micrograph has axes in nm x nm, not spatial frequencies");
  run({"Simulate", "CTF", "Tiled amorph/exp CTF"});
  EXPECT_EQ(count(), n + 2);
  EXPECT_FLOAT_EQ(form->param_table.get(52), 1280.0f);
}

// The amorphous transfer of a 600 A defocus (300 kV, 256 samples over 256 A: 1 1/A across) is
// fitted back to 600 A whether its axes read 1 x 1 1/A or 10 x 10 1/nm, and the table takes the
// 256 A window; the defocus it was made with is the value to find.
TEST_F(UnitsCommands, RefineCtfFitsADiffractogramInReciprocalNanometres) {
  for (const char* unit : {"1/A", "1/nm"}) {
    optics(300, 256, 256, 600, 18, 0);
    form->edit_options().CTFA = 0.1;
    form->edit_options().ENVON = 0;
    form->edit_options().CTFNRM = 0;
    form->edit_options().CTFast = 0;
    run({"Simulate", "CTF", "Amorphous CTF"});
    immagini& c = arg1();
    ASSERT_STREQ(c.unit_x, "1/A");
    if (std::strcmp(unit, "1/nm") == 0) {
      c.set_size(c.size_x * 10, c.size_y * 10);
      units(form->archive.arg_index[0], unit);
    }
    form->param_table.set(1, 560);
    form->param_table.set(52, 100);
    form->param_table.set(53, 100);
    run({"Simulate", "CTF", "Refine CTF"});
    EXPECT_NEAR(form->param_table.get(1), 600.0f, 2.0f) << unit;
    EXPECT_FLOAT_EQ(form->param_table.get(52), 256.0f) << unit;
    EXPECT_FLOAT_EQ(form->param_table.get(53), 256.0f) << unit;
  }
  // Refine and Try refuse a real-space image and leave the table alone.
  const int image = put("micrograph", 64, 64, [](int i, int j) { return 1.0 + i * j; }, nullptr, 5.0);
  units(image, "nm");
  form->param_table.set(1, 560);
  const int n = count(), profiles = form->profiles.get_count();
  respond_message(ui::mrOk, "Refine CTF: micrograph has axes in nm x nm");
  run({"Simulate", "CTF", "Refine CTF"});
  respond_message(ui::mrOk, "Try CTF: micrograph has axes in nm x nm");
  run({"Simulate", "CTF", "Try CTF"});
  EXPECT_EQ(count(), n);
  EXPECT_EQ(form->profiles.get_count(), profiles);
  EXPECT_FLOAT_EQ(form->param_table.get(1), 560.0f);
  EXPECT_FLOAT_EQ(form->param_table.get(52), 256.0f);
}

// The Gaussian wave exp(-r^2 / 2) (r in A) on 64 x 48 samples of 0.5 A, propagated 200 A at
// 300 kV, has |psi(centre)|^2 = 0.718020 (numpy: fft2, times exp(-i pi lambda dz k^2) with
// numpy.fft.fftfreq, ifft2). Each propagation reads the same wave labelled 3.2 x 2.4 nm alike.
TEST_F(UnitsCommands, PropagationsReadTheWaveInAngstrom) {
  form->param_table.set(18, 300);
  auto gaussian = [](int i, int j) {
    const double x = (i - 32) * 0.5, y = (j - 24) * 0.5;
    return std::exp(-(x * x + y * y) / 2.0);
  };
  // proagate2 and Serie (sig 0) append the propagated wave, propaga_sum its intensity.
  struct command {
    const char* caption;
    std::vector<std::string> answers;
    bool wave;
  };
  const command commands[] = {{"proagate2", {"200", "0", "0"}, true},
                              {"Serie", {"200", "300", "0"}, true},
                              {"propaga_sum", {"200", "1e-7"}, false}};
  for (const command& c : commands)
    for (const char* unit : {"A", "nm"}) {
      const double scale = unit[0] == 'n' ? 0.1 : 1.0;
      const int index = put("g", 64, 48, gaussian, [](int, int) { return 0.0; }, 32 * scale, 24 * scale);
      units(index, unit);
      answer(c.answers);
      run({"Special", "Propaga", c.caption});
      ASSERT_GT(count(), index + 2) << c.caption;
      const immagini& r = image(index + 1);
      EXPECT_NEAR(c.wave ? intensity(r, 32, 24) : r.re[32][24], 0.718020, 2e-5) << c.caption << " " << unit;
    }
  // A transform is no wave in real space: refused, naming it, nothing appended.
  const int index = put("spectrum", 64, 48, gaussian, [](int, int) { return 0.0; }, 2, 2);
  units(index, "1/A");
  for (const command& c : commands) {
    answer(c.answers);
    respond_message(ui::mrOk, "spectrum has axes in 1/A x 1/A, not lengths");
    run({"Special", "Propaga", c.caption});
    EXPECT_EQ(count(), index + 2) << c.caption;
  }
}

// Propaga > Test steps the wave's transform by the band-limited Fresnel factor: the same field
// given over 3.2 x 2.4 nm and over 32 x 24 A (1 nm = 10 A) gives the same three intensities; a
// wave whose axes are angles is refused before the question, nothing appended.
TEST_F(UnitsCommands, FresnelTestReadsTheWaveInAngstrom) {
  form->param_table.set(18, 300);
  auto gaussian = [](int i, int j) {
    const double x = (i - 32) * 0.5, y = (j - 24) * 0.5;
    return std::exp(-(x * x + y * y) / 2.0);
  };
  std::vector<std::vector<float>> seen;
  for (const char* unit : {"A", "nm"}) {
    const double scale = unit[0] == 'n' ? 0.1 : 1.0;
    const int index = put("g", 64, 48, gaussian, [](int, int) { return 0.0; }, 32 * scale, 24 * scale);
    units(index, unit);
    answer({"50", "100"});
    run({"Special", "Propaga", "Test"});
    ASSERT_EQ(count(), index + 5) << unit;
    std::vector<float> v;
    for (int k = 1; k <= 3; k++)
      for (int i = 0; i < 64; i += 7) v.push_back(image(index + k).re[i][i * 48 / 64]);
    seen.push_back(v);
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (size_t k = 0; k < seen[0].size(); k++) EXPECT_NEAR(seen[1][k], seen[0][k], 1e-5 + 1e-4 * seen[0][k]) << k;
  const int index = put("angles", 64, 48, gaussian, [](int, int) { return 0.0; }, 3, 3);
  units(index, "mrad");
  respond_message(ui::mrOk, "angles has axes in mrad x mrad, not lengths");
  run({"Special", "Propaga", "Test"});
  EXPECT_EQ(count(), index + 2);
}

// The series runs z = def_0 + k def_f / 10 while z < def_f: for def_0 = 0 that is k = 0 .. 9, ten
// images ending at 0.9 def_f, for any def_f; from def_0 = 0.1 to def_f = 1, k = 0 .. 8.
TEST_F(UnitsCommands, SerieCountsItsDefociAsWholeSteps) {
  form->param_table.set(18, 300);
  const int wave = put("w", 16, 16, [](int i, int j) { return 1.0 + 0.1 * std::cos(0.4 * i + 0.7 * j); }, nullptr, 16.0);
  struct series {
    const char *def_0, *def_f;
    int images;
    const char* last;
  };
  const series rows[] = {{"0", "3", 10, "def 2.700000e+00"},
                         {"0", "7", 10, "def 6.300000e+00"},
                         {"0", "1", 10, "def 9.000000e-01"},
                         {"0.1", "1", 9, "def 9.000000e-01"},
                         {"0", "100", 10, "def 9.000000e+01"}};
  for (const series& r : rows) {
    form->archive.arg_index[0] = wave;
    const int before = count();
    answer({r.def_0, r.def_f, "0"});
    run({"Special", "Propaga", "Serie"});
    EXPECT_EQ(count() - before, r.images) << r.def_0 << " " << r.def_f;
    EXPECT_STREQ(last().name, r.last) << r.def_0 << " " << r.def_f;
  }
}

// The interactive linear image redrawn with a source size (slot 68) is the unblurred one spread by
// a unit-sum Gaussian: a convolution with a kernel summing to 1 keeps the image's total.
TEST_F(UnitsCommands, LinearImageRedrawKeepsItsTotalUnderTheSourceBlur) {
  SliceList& s = form->edit_supercell();
  atom_ gold;
  gold.set_symbol("Au");
  gold.x = 3.0;
  gold.y = 6.5;
  gold.z = 5.0;
  gold.dw = 0.05;
  s.atoms = {gold};
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 10;
    s.box.lim[k] = 0;
    s.box.cell.m[k][k] = 10;
  }
  s.box.th = 10.0;
  ASSERT_GE(s.reslice(1), 0);
  s.set_name("one.krk");
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{135, 1}, {54, 128}, {55, 128}, {56, 128}, {52, 10}, {53, 10},
                                         {132, 0}, {18, 200}, {8, 0},    {1, 0},    {6, 15},  {22, 200},
                                         {20, 0},  {50, 1},   {51, 1},   {105, 0}};
  for (auto [slot, v] : slots) P.set(slot, v);
  for (int slot : {11, 12, 13, 14, 15, 16, 17, 27, 28, 32, 33, 39, 68}) P.set(slot, 0);
  run({"Simulate", "linear_stem", "linear image approx"});
  run({"Simulate", "linear_stem", "linear iteractive"});
  ASSERT_EQ(arg1().image_kind, 4);
  ASSERT_EQ(arg1().nx, 32);
  auto redraw = [&](float source) {
    P.set(68, source);
    testing::internal::CaptureStdout();
    form->rebuild_display(4);
    testing::internal::GetCapturedStdout();
    return immagini(arg1());
  };
  const immagini sharp = redraw(0), blurred = redraw(1);
  ASSERT_EQ(blurred.nx, sharp.nx);
  EXPECT_NEAR(blurred.total(), sharp.total(), 1e-4 * std::fabs(sharp.total()));
  EXPECT_LT(blurred.maximum(), sharp.maximum());
  // Slot 68 is the source's FWHM: the blur is the periodic convolution with the unit-sum Gaussian
  // exp(-4 ln 2 r^2 / FWHM^2), r in A over the image's pixels (closed form, summed here directly;
  // the blur was once 1.67 times as wide).
  double wx = 0, wy = 0;
  sharp.get_size(wx, wy);
  const int n = sharp.nx, m = sharp.ny;
  const double px = wx / n, py = wy / m, fwhm = 1.0;
  std::vector<double> g(static_cast<size_t>(n) * m);
  double g_sum = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const double di = std::min(i, n - i) * px, dj = std::min(j, m - j) * py;
      g[static_cast<size_t>(i) * m + j] = std::exp(-4 * std::log(2.0) * (di * di + dj * dj) / (fwhm * fwhm));
      g_sum += g[static_cast<size_t>(i) * m + j];
    }
  double worst = 0, largest = 0;
  for (int i = 0; i < n; i += 3)
    for (int j = 0; j < m; j += 3) {
      double v = 0;
      for (int a = 0; a < n; a++)
        for (int b = 0; b < m; b++) v += sharp.re[a][b] * g[static_cast<size_t>((i - a + n) % n) * m + (j - b + m) % m];
      v /= g_sum;
      worst = std::max(worst, std::fabs(v - blurred.re[i][j]));
      largest = std::max(largest, std::fabs(v));
    }
  EXPECT_LT(worst, 1e-4 * largest);
}
