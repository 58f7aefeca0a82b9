// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on waves and measures: the mean radial index in the polar area measure, the iteration
// counts of the iterative deconvolutions, added noise on signed and complex images, and the sinc
// and spline resampling of a complex wave.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>

#include "mainwindow/optionmask.h"
#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using menu_testing::MenuFixture;

class WaveCommands : public MenuFixture {};

// A polar layout (rows = radius r = i / w, 16 angles) of the L = 0 mixture
// (c0 + c1 (1 - 2 r^2)) exp(-r^2) of the radial modes p = 0 and p = 1, which have equal norms in
// the r dr measure: <n> = c1^2 in the continuum. The expected values are numpy's sums
// (r f n).sum() / (r f f).sum() over the same 200 rows with the same centred differences
// (n f = r^2 f / 2 - (f'' + f' / r) / 8 - f / 2); without the r weight the mixtures read 0.947
// and 0.427.
TEST_F(WaveCommands, MeanRadialIndexWeighsRowsByRadius) {
  struct Case {
    double c1_squared, expected;
  };
  for (const Case c : {Case{0.0, -7.807617e-05}, Case{1.0, 0.9996097}, Case{0.5, 0.4996096}}) {
    SCOPED_TRACE(c.c1_squared);
    const double c1 = std::sqrt(c.c1_squared), c0 = std::sqrt(1 - c.c1_squared);
    put("polar", 200, 16, [&](int i, int) {
      const double r = i / 40.0;
      return (c0 + c1 * (1 - 2 * r * r)) * std::exp(-r * r);
    });
    answer({"40", "0"});
    const std::string out = run({"Operations", "Differential", "<n>"});
    const size_t at = out.find("<n>=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::atof(out.c_str() + at + 4), c.expected, 2e-5);
  }
  // Ok on the proposed w: four radius units over the rows, 200 / 4 = 50 rows per unit. The mode
  // p = 1 sampled at that scale has the radial index 1 (the operator's eigenvalue 2p + |L| + 1 = 3
  // gives n = 1), within the sampling error seen above.
  put("polar", 200, 16, [](int i, int) {
    const double r = i / 50.0;
    return (1 - 2 * r * r) * std::exp(-r * r);
  });
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "50");
    q.answer2->user_set_text("0");
  });
  const std::string out = run({"Operations", "Differential", "<n>"});
  const size_t at = out.find("<n>=");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NEAR(std::atof(out.c_str() + at + 4), 1.0, 1e-3);
}

// The iteration count "N iteartions in MEM" of the Options: 0 is refused by the Options dialog,
// and MEM_deconv and RLdeconv refuse a stored 0 (no estimate) and a count beyond the shared work
// bound (4e8 pixel-iterations: at most 97656 on 64 x 64) with a message, appending nothing.
TEST_F(WaveCommands, IterativeDeconvolutionsRefuseNoIterationsAndTooMany) {
  const int kept = form->options().nmemset;
  respond_modal(
      "optionmask",
      [](ui::Form& f) {
        auto& d = static_cast<Toptionmask&>(f);
        d.pages->user_select_page(4);  // "filters"
        EXPECT_TRUE(d.Find<ui::SpinEdit>("nmemset")->user_set_text("0"));
        respond_message(ui::mrOk, "N iteartions in MEM: \"0\" is out of range");
        EXPECT_TRUE(d.Button1->user_click());
        EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the dialog stays open";
      },
      ui::mrCancel);
  run({"Extra", "Options"});
  EXPECT_EQ(form->options().nmemset, kept);

  const int data = put("data", 64, 64, [](int i, int j) { return 1.0 + std::exp(-((i - 20) * (i - 20) + (j - 30) * (j - 30)) / 8.0); });
  const int blur = put("blur", 64, 64, [](int i, int j) { return std::exp(-((i - 32) * (i - 32) + (j - 32) * (j - 32)) / 4.0); });
  struct Case {
    int iterations;
    const char* message;
  };
  for (const Case c : {Case{0, "needs at least one iteration"}, Case{97657, "97657 iterations on 64 x 64 points is too long a deconvolution: at most 97656"}})
    for (const char* command : {"MEM_deconv", "RLdeconv"}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(c.iterations));
      form->edit_options().nmemset = c.iterations;
      set_arg(1, data);
      set_arg(2, blur);
      const int before = form->archive.count();
      respond_message(ui::mrOk, std::string(command) + ": " + c.message);
      const std::string out = run({"Operations", "Fourier math", "deconvolute", command});
      EXPECT_EQ(form->archive.count(), before);
      EXPECT_EQ(out.find("errore"), std::string::npos);
      EXPECT_EQ(out.find("turn 0"), std::string::npos);
    }
}

// Added noise is read-out noise on the image's variance: ratio 0 and mean 0 leave an image with
// negative values as it was (the total -9 stays -9), and a negative mean is kept as it comes.
TEST_F(WaveCommands, AddNoiseKeepsSignedValues) {
  auto f = [](int i, int j) { return i == 1 && j < 3 ? -3.0 : 0.0; };
  put("signed", 4, 4, f);
  answer({"0", "0"});
  run({"Tools", "Trasform", "add noise"});
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(arg1().re[i][j], static_cast<float>(f(i, j))) << i << " " << j;
  put("flat", 4, 4, [](int, int) { return 3.0; });
  answer({"0", "-4"});
  run({"Tools", "Trasform", "add noise"});
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(arg1().re[i][j], -1.0f);  // 3 - 4
}

// A complex wave gets noise on both planes: exp(2 pi i j / 9) on 64 x 63 (seven whole periods)
// has E|z - mean|^2 = 1 (closed form), so ratio 4 asks noise of total variance 4, 2 in each plane.
TEST_F(WaveCommands, AddNoiseToAWaveNoisesBothPlanes) {
  const double two_pi = 2 * std::acos(-1.0);
  auto z = [&](int, int j) { return std::polar(1.0, two_pi * j / 9); };
  put("wave", 64, 63, [&](int i, int j) { return z(i, j).real(); }, [&](int i, int j) { return z(i, j).imag(); });
  answer({"4", "0"});
  const std::string out = run({"Tools", "Trasform", "add noise"});
  EXPECT_NE(out.find("added noise with sigma=2.000000e+00 var=4.000000e+00"), std::string::npos) << out;
  ASSERT_EQ(arg1().type, 2);
  double var_re = 0, var_im = 0, cross = 0;
  const double count = 64.0 * 63;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 63; j++) {
      const double a = arg1().re[i][j] - z(i, j).real(), b = arg1().im[i][j] - z(i, j).imag();
      var_re += a * a / count;
      var_im += b * b / count;
      cross += a * b / count;
    }
  // 4032 samples: the standard error of a variance of 2 is about 2 sqrt(2 / 4032) = 0.045.
  EXPECT_NEAR(var_re, 2.0, 0.2);
  EXPECT_NEAR(var_im, 2.0, 0.2);
  EXPECT_NEAR(cross, 0.0, 0.2);
}

// Sinc interpol and Spline new dim of the wave exp(2 pi i j / 9) on 8 x 9 to 16 x 18 keep it
// complex. Result column c lies at source column c / 2. The periodic sinc reproduces a single
// Fourier component exactly: exp(pi i c / 9). The spline values are scipy's
// CubicSpline(range(9), z, bc_type='natural') at c / 2 (the last one extrapolated by the last piece).
TEST_F(WaveCommands, ResamplingAWaveKeepsBothPlanes) {
  const double two_pi = 2 * std::acos(-1.0);
  auto z = [&](int, int j) { return std::polar(1.0, two_pi * j / 9); };
  const double spline[18][2] = {
      {1.0000000, 0.0000000},   {0.9158206, 0.3417799},   {0.7660444, 0.6427876},   {0.5058663, 0.8654273},
      {0.1736482, 0.9848078},   {-0.1751696, 0.9841006},  {-0.5000000, 0.8660254},  {-0.7651555, 0.6424165},
      {-0.9396926, 0.3420201},  {-0.9990804, -0.0002871}, {-0.9396926, -0.3420201}, {-0.7667554, -0.6412680},
      {-0.5000000, -0.8660254}, {-0.1687699, -0.9881204}, {0.1736482, -0.9848078},  {0.4818675, -0.8504967},
      {0.7660444, -0.6427876},  {1.0502214, -0.4350785}};
  for (const char* command : {"Sinc interpol", "Spline new dim"}) {
    SCOPED_TRACE(command);
    put("wave", 8, 9, [&](int i, int j) { return z(i, j).real(); }, [&](int i, int j) { return z(i, j).imag(); });
    answer({"18", "16"});
    run({"Edit", "resample", command});
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, 16);
    ASSERT_EQ(r.ny, 18);
    ASSERT_EQ(r.type, 2);
    ASSERT_NE(r.im, nullptr);
    const bool sinc = std::string(command) == "Sinc interpol";
    for (int i = 0; i < 16; i++)
      for (int c = 0; c < 18; c++) {
        const std::complex<double> want =
            sinc ? std::polar(1.0, two_pi * c / 18) : std::complex<double>(spline[c][0], spline[c][1]);
        EXPECT_NEAR(r.re[i][c], want.real(), 2e-5) << i << " " << c;
        EXPECT_NEAR(r.im[i][c], want.imag(), 2e-5) << i << " " << c;
      }
  }
}

}  // namespace
