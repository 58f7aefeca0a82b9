// SPDX-License-Identifier: GPL-3.0-or-later
// Probe, aberration-phase and contrast-transfer commands of the Simulate menu, the tiled displays
// and their Ctrl-drag rebuild, "stem at", tool buttons 25 and 31, and the diffuse-scattering
// calculators, run headless through their handlers and checked against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/slice_numerics.h"
#include "platform/headless/answers.h"
#include "profiletools/profchooser.h"
#include "sample/slicelist.h"
#include "simulation/probe_cl.h"
#include "tests/mainwindow/menu_fixture.h"
#include "tests/sample/test_helpers.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;

class ProbeCtf : public MenuFixture {
 protected:
  // Aberration-free 200 kV optics on an n x n grid of L angstrom; no envelopes, wide objective aperture.
  void optics(int n, double L, double defocus, double cs_mm, double objective_mrad = 200) {
    Param_cl& P = form->param_table;
    for (int s : {6, 11, 12, 13, 14, 15, 16, 17, 20, 27, 28, 32, 33, 39, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                  79, 80, 81, 82, 83, 84, 85, 105})
      P.set(s, 0);
    P.set(18, 200);
    P.set(1, static_cast<float>(defocus));
    P.set(8, static_cast<float>(cs_mm));
    P.set(22, static_cast<float>(objective_mrad));
    P.set(52, static_cast<float>(L));
    P.set(53, static_cast<float>(L));
    P.set(54, static_cast<float>(n));
    P.set(55, static_cast<float>(n));
  }
  // Frequency (1/A) of pixel p of a centred transfer image.
  static double centred_k(int p, int n, double L) {
    const int i = (p + n / 2) % n;
    return (i < n / 2 ? i : i - n) / L;
  }
  // The ring zeros (sign changes, or minima that touch 0) along the centre column of a centred
  // transfer image, as |k| interpolated between pixels.
  static std::vector<double> sign_changes(const immagini& a, double L) {
    std::vector<double> out;
    const int n = a.nx, j = n / 2;
    const double ky = centred_k(j, n, L);
    for (int p = n / 2 + 1; p + 1 < n; p++) {
      const double v0 = a.re[p][j], v1 = a.re[p + 1][j];
      if ((v0 < 0) != (v1 < 0)) {
        const double k0 = std::hypot(centred_k(p, n, L), ky), k1 = std::hypot(centred_k(p + 1, n, L), ky);
        out.push_back(k0 + (k1 - k0) * v0 / (v0 - v1));
      }
    }
    return out;
  }
  static std::vector<double> minima(const immagini& a, double L) {
    std::vector<double> out;
    const int n = a.nx, j = n / 2;
    const double ky = centred_k(j, n, L);
    for (int p = n / 2 + 1; p + 1 < n; p++)
      if (a.re[p][j] < a.re[p - 1][j] && a.re[p][j] <= a.re[p + 1][j] && a.re[p][j] < 0.05)
        out.push_back(std::hypot(centred_k(p, n, L), ky));
    return out;
  }
  static double nearest(const std::vector<double>& v, double x) {
    double best = 1e30;
    for (double y : v) best = std::min(best, std::fabs(y - x));
    return best;
  }
  static double parse_after(const std::string& out, const std::string& key) {
    const size_t at = out.find(key);
    if (at == std::string::npos) return NAN;
    return std::atof(out.c_str() + at + key.size());
  }
  int count() { return form->archive.count(); }
  // Four 5 A slices of an Au and a Si column in 8 x 8 A, and a plane wave (one sample at zero
  // frequency) of n x n samples as arg2, the probe of "use Image as probe".
  void column_supercell(int n) {
    SliceList& s = form->edit_supercell();
    s.atoms.clear();
    for (int k = 0; k < 4; k++) {
      s.atoms.push_back(make_atom("Au", 2.0, 3.0, 5.0 * k + 2.5, 0));
      s.atoms.push_back(make_atom("Si", 5.5, 6.0, 5.0 * k + 2.5, 0));
    }
    for (int k = 0; k < 3; k++) s.box.lim[k] = 0;
    s.box.size[0] = s.box.size[1] = 8;
    s.box.size[2] = 20;
    s.box.th = 5;
    testing::internal::CaptureStdout();
    s.reslice(4);
    testing::internal::GetCapturedStdout();
    const int probe = put("plane", n, n, [](int i, int j) { return i == 0 && j == 0 ? 1.0 : 0.0; },
                          [](int, int) { return 0.0; }, 8);
    set_arg(2, probe);
  }
  static double intensity(const immagini& w, int i, int j) {
    return w.im != nullptr ? w.re[i][j] * w.re[i][j] + w.im[i][j] * w.im[i][j] : w.re[i][j];
  }
};

// ---------------------------------------------------------------- transfer functions

TEST_F(ProbeCtf, HrtemAndAmorphousTransferZerosMatchTheClosedForm) {
  constexpr int n = 256;
  constexpr double L = 200;  // grid step 0.005 1/A
  // The aperture (0.80 1/A) takes the zeros and leaves out the Nyquist corner, the reference sample.
  optics(n, L, 700, 1.3, 20);
  run({"Simulate", "CTF", "HRTEM ctf"});
  const std::vector<double> hrtem = sign_changes(arg1(), L);
  for (double k : {0.41379, 0.46509, 0.49942, 0.52620}) EXPECT_LT(nearest(hrtem, k), 1.0 / L) << k;

  form->edit_options().CTFA = 0.3;
  form->edit_options().ENVON = 0;
  run({"Simulate", "CTF", "Amorphous CTF"});
  const std::vector<double> amorph = minima(arg1(), L);
  for (double k : {0.0739, 0.4071, 0.4613, 0.4966}) EXPECT_LT(nearest(amorph, k), 1.0 / L) << k;
  EXPECT_GE(arg1().maximum(), 1.0f);  // (sin + 0.3 cos)^2 peaks at 1.09
}

// With the objective aperture reaching the Nyquist corner (18 mrad at 256 px over 256 A), the
// transfer is still taken against the zero frequency: sin(-pi lambda df k^2) inside the aperture
// (closed form, the lens sign of chi unwrap2), about 0 at the centre.
TEST_F(ProbeCtf, HrtemTransferIsReferredToZeroFrequencyWhenTheApertureTakesTheCorner) {
  constexpr int n = 256;
  constexpr double L = 256, df = 700;
  optics(n, L, df, 0, 18);
  run({"Simulate", "CTF", "HRTEM ctf"});
  const immagini& a = arg1();
  const double lambda = wavelength(200), kobj = 0.018 / lambda;
  ASSERT_GT(kobj * kobj, 2 * 0.5 * 0.5);  // the corner lies inside the aperture
  int inside = 0;
  for (int p = 0; p < n; p += 3)
    for (int q = 0; q < n; q += 5) {
      const double kx = centred_k(p, n, L), ky = centred_k(q, n, L), k2 = kx * kx + ky * ky;
      if (k2 > 0.98 * kobj * kobj) continue;
      inside++;
      ASSERT_NEAR(a.re[p][q], std::sin(-M_PI * lambda * df * k2), 2e-3) << p << " " << q;
    }
  EXPECT_GT(inside, 3000);
  EXPECT_NEAR(a.re[n / 2][n / 2], 0, 1e-3);
}

// An objective aperture shifted by 0.2 1/A along x (slot 32) transfers sin(chi) inside the shifted
// disc and nothing outside it (once the frequencies inside the unshifted disc and outside the
// shifted one held chi in radians, up to 74.8). Closed form as above, Cs 0.
TEST_F(ProbeCtf, HrtemTransferFollowsTheShiftedAperture) {
  constexpr int n = 256;
  constexpr double L = 100, df = 500, shift = 0.2;
  optics(n, L, df, 0, 20);
  form->param_table.set(32, static_cast<float>(shift));
  run({"Simulate", "CTF", "HRTEM ctf"});
  const immagini& a = arg1();
  const double lambda = wavelength(200), kobj = 0.020 / lambda;
  int inside = 0, outside = 0;
  for (int p = 0; p < n; p++)
    for (int q = 0; q < n; q++) {
      const double kx = centred_k(p, n, L), ky = centred_k(q, n, L);
      const double s2 = (kx - shift) * (kx - shift) + ky * ky;
      if (s2 < 0.98 * kobj * kobj) {
        inside++;
        ASSERT_NEAR(a.re[p][q], std::sin(-M_PI * lambda * df * (kx * kx + ky * ky)), 2e-3) << p << " " << q;
      } else if (s2 > 1.02 * kobj * kobj) {
        outside++;
        ASSERT_EQ(a.re[p][q], 0.f) << p << " " << q;
      }
    }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

// An objective aperture of 0 passes no frequency and a negative one is no aperture: both transfer
// commands refuse them naming slot 22, and append nothing.
TEST_F(ProbeCtf, TransferRefusesAnObjectiveApertureOfZeroOrBelow) {
  for (float aperture : {0.f, -5.f, NAN})
    for (const char* command : {"HRTEM ctf", "Amorphous CTF"}) {
      optics(64, 64, 700, 1.3, aperture);
      const int before = count();
      respond_message(ui::mrOk, "objective aperture (slot 22)");
      run({"Simulate", "CTF", command});
      EXPECT_EQ(count(), before) << command << " " << aperture;
    }
}

// A probe window of no extent (slot 52 = 0) gives frequencies of infinite extent: every command of
// the probe's phase refuses it, naming the slots, and appends nothing (once an image of extent inf
// with NaN pixels, or of zeros).
TEST_F(ProbeCtf, PhaseCommandsRefuseAProbeWindowWithoutExtent) {
  optics(64, 16, 100, 1);
  form->param_table.set(52, 0);
  const int before = count();
  for (const path& p : std::vector<path>{{"Simulate", "chi-chiQ"},
                                         {"Simulate", "Chi->", "chi unwrap2"},
                                         {"Simulate", "Chi->", "chi"},
                                         {"Simulate", "CTF", "HRTEM ctf"}}) {
    respond_message(ui::mrOk, "the probe extent (slots 52, 53) is 0 x 16");
    run(p);
  }
  EXPECT_EQ(count(), before);
}

// chi unwrap2 is chi on the image's own frequencies, origin at the corner: 128 x 96 samples over
// 64 x 96 A, defocus 600 A and Cs 1.2 mm give chi = -pi lambda df k^2 + pi Cs lambda^3 k^4 / 2
// (closed form) at k = (i / 64, j / 96) 1/A, 0 at pixel (0, 0) (once the grid stood half a step
// off: -0.004 there and 14 rad at the corner).
TEST_F(ProbeCtf, ChiUnwrap2IsTheLensPhaseOnTheImagesGrid) {
  constexpr int nx = 128, ny = 96;
  constexpr double Lx = 64, Ly = 96, df = 600, cs = 1.2e7;
  optics(nx, Lx, df, 1.2, 200);
  form->param_table.set(53, static_cast<float>(Ly));
  form->param_table.set(55, ny);
  run({"Simulate", "Chi->", "chi unwrap2"});
  const immagini& a = arg1();
  EXPECT_STREQ(a.name, "CTF");
  ASSERT_EQ(a.nx, nx);
  ASSERT_EQ(a.ny, ny);
  const double lambda = wavelength(200), kobj = 0.2 / lambda;
  EXPECT_NEAR(a.re[0][0], 0, 1e-6);
  int inside = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double kx = (i <= nx / 2 ? i : i - nx) / Lx, ky = (j <= ny / 2 ? j : j - ny) / Ly;
      const double k2 = kx * kx + ky * ky;
      if (k2 > 0.98 * kobj * kobj) continue;
      inside++;
      const double chi = -M_PI * lambda * df * k2 + 0.5 * M_PI * cs * lambda * lambda * lambda * k2 * k2;
      ASSERT_NEAR(a.re[i][j], chi, 2e-4 + 1e-5 * std::fabs(chi)) << i << " " << j;
    }
  EXPECT_GT(inside, 5000);
}

TEST_F(ProbeCtf, ChiUnwrapDiffersFromChiByWholeTurnsAndHasNoJump) {
  constexpr int n = 128;
  optics(n, 64, 250, 0, 25);
  form->param_table.set(6, 15);  // the probe's aperture: 0.6 of the 1.0 1/A band
  run({"Simulate", "Chi->", "chi"});
  const immagini chi = arg1();
  EXPECT_STREQ(chi.name, "chi ");
  run({"Simulate", "Chi->", "chi unwrap"});
  const immagini unw = arg1();
  EXPECT_STREQ(unw.name, "chi unw");
  double largest = 0;
  int compared = 0;
  for (int i = 1; i < n; i++)
    for (int j = 1; j < n; j++) {
      if (chi.re[i][j] == 0 || unw.re[i][j] == 0) continue;
      const double turns = (unw.re[i][j] - chi.re[i][j]) / (2 * M_PI);
      ASSERT_NEAR(turns, std::round(turns), 1e-3) << i << " " << j;
      compared++;
      largest = std::max(largest, std::fabs(double(unw.re[i][j])));
      if (unw.re[i - 1][j] != 0) {
        ASSERT_LT(std::fabs(unw.re[i][j] - unw.re[i - 1][j]), M_PI) << i << " " << j;
      }
      if (unw.re[i][j - 1] != 0) {
        ASSERT_LT(std::fabs(unw.re[i][j] - unw.re[i][j - 1]), M_PI) << i << " " << j;
      }
    }
  EXPECT_GT(compared, 500);
  EXPECT_GT(largest, 2 * M_PI);  // the phase passes pi: the wrapped one jumps there
}

// On an oblong grid (128 x 64 pixels over 100 x 40 A, steps 0.01 and 0.025 1/A) the three maps
// show one phase, chi = -pi lambda df k^2 (closed form): "chi unwrap2" at the frequencies shifted
// by half of each axis's own step (the y half step was taken from x: 0.74 rad off), "chi"
// wrapped and "chi unwrap" whole at the grid frequencies about the middle, with no constant turn
// (it carried +2 pi) and the sign of the other two (both showed -chi).
TEST_F(ProbeCtf, ChiMapsShareOneSignOnOblongGrids) {
  constexpr int nx = 128, ny = 64;
  constexpr double Lx = 100, Ly = 40, df = 400;
  optics(nx, Lx, df, 0, 15);
  form->param_table.set(53, Ly);
  form->param_table.set(55, ny);
  form->param_table.set(6, 12);  // the probe's aperture for "chi" and "chi unwrap"
  const double lambda = wavelength(200);
  auto chi = [&](double kx, double ky) { return -M_PI * lambda * df * (kx * kx + ky * ky); };
  auto wrap = [](double p) { return std::remainder(p, 2 * M_PI); };

  run({"Simulate", "Chi->", "chi unwrap2"});
  const immagini u2 = arg1();
  ASSERT_EQ(u2.nx, nx);
  ASSERT_EQ(u2.ny, ny);
  const double kobj = 0.015 / lambda;
  int inside = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      // On the image's own grid (once half a step off).
      const double kx = (i <= nx / 2 ? i : i - nx) / Lx, ky = (j <= ny / 2 ? j : j - ny) / Ly;
      if (kx * kx + ky * ky > 0.98 * kobj * kobj) continue;
      inside++;
      ASSERT_NEAR(u2.re[i][j], chi(kx, ky), 1e-4) << i << " " << j;
    }
  EXPECT_GT(inside, 500);

  run({"Simulate", "Chi->", "chi"});
  const immagini c = arg1();
  run({"Simulate", "Chi->", "chi unwrap"});
  const immagini u = arg1();
  int compared = 0;
  double largest = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (c.re[i][j] == 0 || u.re[i][j] == 0) continue;
      const double kx = (i - nx / 2) / Lx, ky = (j - ny / 2) / Ly, expected = chi(kx, ky);
      compared++;
      largest = std::max(largest, std::fabs(expected));
      ASSERT_NEAR(wrap(c.re[i][j] - wrap(expected)), 0.0, 1e-3) << "chi " << i << " " << j;
      ASSERT_NEAR(u.re[i][j], expected, 1e-3) << "chi unwrap " << i << " " << j;
    }
  EXPECT_GT(compared, 300);
  EXPECT_GT(largest, 2 * M_PI);
}

// On an odd grid (75 x 50 over 60 x 35 A; 300 kV, df 300 A, Cs 0.5 mm, probe aperture 14 mrad)
// "chi" shows chi = pi lambda k^2 (Cs lambda^2 k^2 / 2 - df) at the grid frequencies about the
// middle pixel (37, 25), with no ramp along the odd axis (it was off by 2 pi 10/75 at kx = +-1/6).
// lambda = 0.019687489 A at 300 kV (relativistic, CODATA constants) and chi = -0.469173 rad at
// (47, 25) and (27, 25), -1.115313 rad at (37, 35): numpy, the formula above.
TEST_F(ProbeCtf, ChiOnAnOddGridHasNoPhaseRamp) {
  constexpr int nx = 75, ny = 50;
  constexpr double Lx = 60, Ly = 35, df = 300, cs = 0.5e7, lambda = 0.019687489006848795;
  optics(nx, Lx, df, 0.5, 40);
  Param_cl& P = form->param_table;
  P.set(18, 300);
  P.set(53, Ly);
  P.set(55, ny);
  P.set(6, 14);
  run({"Simulate", "Chi->", "chi"});
  const immagini c = arg1();
  ASSERT_EQ(c.nx, nx);
  ASSERT_EQ(c.ny, ny);
  EXPECT_NEAR(c.re[47][25], -0.469173, 1e-3);
  EXPECT_NEAR(c.re[27][25], -0.469173, 1e-3);
  EXPECT_NEAR(c.re[37][35], -1.115313, 1e-3);
  auto wrap = [](double p) { return std::remainder(p, 2 * M_PI); };
  int compared = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (c.re[i][j] == 0) continue;
      const double kx = (i - nx / 2) / Lx, ky = (j - ny / 2) / Ly, k2 = kx * kx + ky * ky;
      const double chi = M_PI * lambda * k2 * (cs * lambda * lambda * k2 / 2 - df);
      compared++;
      ASSERT_NEAR(wrap(c.re[i][j] - chi), 0.0, 2e-3) << i << " " << j;
    }
  EXPECT_GT(compared, 2000);
}

// ---------------------------------------------------------------- sampling

TEST_F(ProbeCtf, SamplingRoutinesCopyTheImageGrid) {
  Param_cl& P = form->param_table;
  struct row {
    int nx, ny;
    double ax, by;
    float s52, s53;
  } rows[] = {{256, 256, 2.0, 2.0, 128, 128}, {64, 32, 0.0, 4.0, 64, 8}, {16, 16, 1e-12, -2.0, 16, -8}};
  for (const row& r : rows) {
    immagini d(r.nx, r.ny, 1);
    d.set_size(r.ax, r.by);
    testing::internal::CaptureStdout();
    form->sampling_from_spectrum(d);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("----> nx=" + std::to_string(r.nx) + " ny=" + std::to_string(r.ny)), std::string::npos);
    EXPECT_FLOAT_EQ(P.get(52), r.s52);
    EXPECT_FLOAT_EQ(P.get(53), r.s53);
    EXPECT_FLOAT_EQ(P.get(54), r.nx);
    EXPECT_FLOAT_EQ(P.get(55), r.ny);
  }
  immagini im(40, 24, 1);
  im.set_size(80, 12);
  form->sampling_from_image(im);
  EXPECT_FLOAT_EQ(P.get(52), 80);
  EXPECT_FLOAT_EQ(P.get(53), 12);
  EXPECT_FLOAT_EQ(P.get(54), 40);
  EXPECT_FLOAT_EQ(P.get(55), 24);
}

// ---------------------------------------------------------------- beams

TEST_F(ProbeCtf, BeamProbesAndVortexCharge) {
  optics(64, 32, 0, 0, 200);
  form->param_table.set(6, 20);
  form->param_table.set(105, 4);
  run({"Simulate", "Beam", "beam_probe1"});
  EXPECT_FLOAT_EQ(form->param_table.get(105), 0);
  immagini I;
  I.square(arg1());
  EXPECT_NEAR(I.total() * 64 * 64, 1.0, 1e-3);  // a real-space probe of unit intensity

  // A charge that is no whole number within +-1000 is refused: the slot keeps its value and
  // nothing is appended.
  struct row {
    const char* text;
    const char* refusal;
  } rows[] = {{"2.7", "charge: \""}, {"1e9", "charge: \""}, {"abc", "charge: \""}, {"nan", "charge: \""}};
  for (const row& r : rows) {
    form->param_table.set(105, 5);
    const int before = count();
    answer({r.text});
    respond_message(ui::mrOk, r.refusal);
    run({"Simulate", "Beam", "beam+ vortex"});
    EXPECT_FLOAT_EQ(form->param_table.get(105), 5) << r.text;
    EXPECT_EQ(count(), before) << r.text;
  }
  answer({"-1"});
  run({"Simulate", "Beam", "beam+ vortex"});
  EXPECT_FLOAT_EQ(form->param_table.get(105), -1);
  // A vortex of charge 2 has no intensity on its axis.
  answer({"2"});
  run({"Simulate", "Beam", "beam+ vortex"});
  immagini V;
  V.square(arg1());
  EXPECT_LT(V.re[0][0] + V.re[32][32], 1e-3 * V.maximum());
  // Cancel changes nothing.
  form->param_table.set(105, 7);
  const int before = count();
  answer({"3"}, {}, ui::mrCancel);
  run({"Simulate", "Beam", "beam+ vortex"});
  EXPECT_FLOAT_EQ(form->param_table.get(105), 7);
  EXPECT_EQ(count(), before);
}

// chi-chiQ reads Q and the angle through the finite reader: a field that is no number, or a Q or an
// angle beyond what the joint phase can use, is a message and appends nothing.
TEST_F(ProbeCtf, ChiChiQRefusesItsBadAnswers) {
  optics(32, 16, 100, 1.2, 20);
  form->param_table.set(6, 20);  // a convergent probe
  const char* range = "\" is out of range; give a number from ";
  struct row {
    const char *q, *angle, *refusal;
  } rows[] = {{"abc", "0", "Q (A-1): \""},
              {"nan", "0", "Q (A-1): \""},
              {"0.3", "inf", "angle: \"inf\" is not a finite number"},
              {"-0.3", "0", range},
              {"1e9", "0", range},
              {"0.3", "1e9", range}};
  const int before = count();
  for (const row& r : rows) {
    answer({r.q, r.angle});
    respond_message(ui::mrOk, r.refusal);
    run({"Simulate", "chi-chiQ"});
    EXPECT_EQ(count(), before) << r.q << " " << r.angle;
  }
  answer({"0.3", "30"});
  run({"Simulate", "chi-chiQ"});
  EXPECT_EQ(count(), before + 1);
}

// A probe grid of 100 samples, which the radix-2 transforms cannot take: a message, nothing
// appended (once the untransformed reciprocal wave was appended as the probe).
TEST_F(ProbeCtf, ProbeGridNotAPowerOfTwoIsRefused) {
  optics(100, 20, 100, 1);
  form->param_table.set(6, 20);  // a convergent probe
  const int before = count();
  const std::vector<path> commands = {{"Simulate", "Beam", "beam_probe1"},   {"Simulate", "Beam", "beam_probe_try"},
                                      {"Simulate", "Beam", "beam + mask"},   {"Simulate", "Chi->", "chi try"},
                                      {"Simulate", "Chi->", "chi unwrap"}};
  put("mask", 100, 100, [](int, int) { return 1.0; });
  for (const path& p : commands) {
    respond_message(ui::mrOk, "probe grid 100 x 100 (slots 54, 55) is not a power of two");
    run(p);
  }
  EXPECT_EQ(count(), before + 1);  // the mask only
}

TEST_F(ProbeCtf, CustomChiWithoutWorkbenchWarnsAndAddsNothing) {
  optics(32, 16, 0, 0);
  const int before = count();
  respond_message(ui::mrOk, "Open the profile window and select the phase curve first");
  run({"Simulate", "Beam", "beam custom chi"});
  EXPECT_EQ(count(), before);
}

// ---------------------------------------------------------------- tiled displays

TEST_F(ProbeCtf, TiledAmorphousDisplayClearsTheCentreAndTilesTheHalves) {
  constexpr int n = 64;
  optics(n, 1, 500, 1.2);
  form->param_table.set(6, 1);
  // A diffractogram of 0.005 1/A pixels: the clearing radius is 3 pixels.
  put("dif", n, n, [](int i, int j) { return 2.0 + std::cos(i * 0.3) * std::sin(j * 0.2); }, nullptr, n * 0.005);
  const immagini source = arg1();
  run({"Simulate", "CTF", "Tiled amorph/exp CTF"});
  const immagini& E = arg1();
  EXPECT_EQ(E.image_kind, 1);
  EXPECT_FLOAT_EQ(form->param_table.get(52), n / (n * 0.005));
  EXPECT_FLOAT_EQ(E.get_param(11), 500);  // the conditions travel in the header
  float lo = 1e30f, hi = -1e30f;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n / 2; j++) {
      const int di = i < n / 2 ? i : i - n, dj = j < n / 2 ? j : j - n;
      const bool cleared = (di >= -3 && di < 3 && dj >= -3 && dj < 3);
      const float expected = cleared ? 0.0f : 5.0f * std::fabs(source.re[i][j]);
      ASSERT_NEAR(E.re[i][j], expected, 1e-4) << i << " " << j;
      if (!cleared) lo = std::min(lo, std::fabs(source.re[i][j])), hi = std::max(hi, std::fabs(source.re[i][j]));
    }
  // The simulated right half spans the amplitude's range (the cleared zeros included).
  float rlo = 1e30f, rhi = -1e30f;
  for (int i = 0; i < n; i++)
    for (int j = n / 2; j < n; j++) rlo = std::min(rlo, E.re[i][j]), rhi = std::max(rhi, E.re[i][j]);
  EXPECT_GE(rlo, -1e-4f);
  EXPECT_LE(rhi, hi + 1e-4f);
  EXPECT_GT(rhi - rlo, 0.5f * (hi - lo));

  // Repeating on its own display multiplies the left half by 5 again.
  const immagini first = E;
  form->tiled_amorph_ctf(first, 1);
  EXPECT_NEAR(arg1().re[10][10], 5 * first.re[10][10], 1e-3);
  EXPECT_EQ(arg1().image_kind, 1);

  // An uncalibrated diffractogram counts the radius in pixels: only the origin is cleared.
  put("raw", n, n, [](int, int) { return 1.0; });
  form->archive.get_arg(1).set_size(0, 0);
  run({"Simulate", "CTF", "Tiled amorph/exp CTF"});
  EXPECT_FLOAT_EQ(form->param_table.get(52), n);
  EXPECT_FLOAT_EQ(arg1().re[0][0], 0);
  EXPECT_FLOAT_EQ(arg1().re[1][1], 5);
  EXPECT_FLOAT_EQ(arg1().re[n - 1][n - 1 - n / 2], 5);

  // An illumination semi-angle above 3 mrad: the message, nothing added.
  form->param_table.set(6, 4);
  const int before = count();
  respond_message(ui::mrOk, "set parameters first");
  run({"Simulate", "CTF", "Tiled amorph/exp CTF"});
  EXPECT_EQ(count(), before);
}

TEST_F(ProbeCtf, CtrlDragRefitsDefocusAndRebuildsTheDisplayInPlace) {
  constexpr int n = 64;
  optics(n, 1, 500, 1.2);
  form->param_table.set(6, 1);
  put("dif", n, n, [](int i, int j) { return 1.0 + i + j; }, nullptr, n * 0.01);
  form->tool_buttons[25]->user_mouse_up(ui::mbLeft, ui::ShiftState(), 1, 1);
  ASSERT_EQ(arg1().image_kind, 1);
  const int before = count();
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 10, 0);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 12, 0);
  EXPECT_EQ(count(), before);
  EXPECT_STREQ(arg1().name, "FITTING");
  EXPECT_EQ(arg1().image_kind, 1);
  EXPECT_NE(form->param_table.get(1), 500);
}

TEST_F(ProbeCtf, TiledProbeDisplayGivesTheIlluminationLimitBack) {
  constexpr int n = 32;
  optics(n, 16, 100, 0.5);
  form->param_table.set(6, 12.5f);
  const int wave = put("w", n, n, [](int i, int) { return 1.0 + 0.1 * i; }, [](int, int j) { return 0.05 * j; }, 16);
  set_arg(2, wave);
  run({"Special", "Propaga", "pro4interact"});
  EXPECT_FLOAT_EQ(form->param_table.get(6), 12.5f);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(arg1().image_kind, 2);
  // The right half is the operand's intensity.
  EXPECT_NEAR(arg1().re[3][n - 2], 1.3 * 1.3 + (0.05 * (n - 2)) * (0.05 * (n - 2)), 1e-4);
}

// The simulation is made on arg2's grid and arg1 is tiled into it pixel for pixel: arg1 of another
// size is refused with both sizes, before the table changes (it was cut to a quarter and pasted).
TEST_F(ProbeCtf, TiledProbeDisplayRefusesOperandsOfTwoSizes) {
  optics(32, 16, 100, 0.5);
  form->param_table.set(6, 12.5f);
  const int wave = put("w", 32, 48, [](int i, int) { return 1.0 + 0.1 * i; }, [](int, int j) { return 0.05 * j; },
                       16, 24);
  for (auto [rows, columns] : {std::pair{64, 64}, std::pair{16, 24}}) {
    put("exp", rows, columns, [](int i, int j) { return 1.0 + i + j; }, nullptr, 8);
    set_arg(2, wave);
    std::vector<float> slots;
    for (int s : {6, 52, 53, 54, 55}) slots.push_back(form->param_table.get(s));
    const int before = count();
    char text[120];
    std::snprintf(text, sizeof text, "pro4interact: arg1 is %d x %d real and arg2 is 32 x 48 complex: the sizes must agree",
                  rows, columns);
    respond_message(ui::mrOk, text);
    run({"Special", "Propaga", "pro4interact"});
    EXPECT_EQ(count(), before) << rows;
    std::vector<float> after;
    for (int s : {6, 52, 53, 54, 55}) after.push_back(form->param_table.get(s));
    EXPECT_EQ(after, slots) << rows;
  }
}

// Either operand may be real or complex: the right half shows arg1's intensity (its own pixels when
// real, re^2 + im^2 when complex), and a real arg2 makes the same simulation as that arg2 held as
// complex with imaginary part 0.
TEST_F(ProbeCtf, TiledProbeDisplayTakesRealAndComplexOperands) {
  constexpr int n = 32;
  optics(n, 16, 100, 0.5);
  form->param_table.set(6, 12.5f);
  auto wave_re = [](int i, int j) { return 1.0 + 0.1 * i + 0.02 * j; };
  auto exp_re = [](int i, int j) { return 2.0 + std::sin(0.3 * i) * std::cos(0.2 * j); };
  auto exp_im = [](int i, int j) { return 0.5 * std::cos(0.1 * i + 0.4 * j); };
  auto display = [&](bool exp_complex, bool wave_complex) {
    const int wave = wave_complex ? put("w", n, n, wave_re, [](int, int) { return 0.0; }, 16) : put("w", n, n, wave_re, nullptr, 16);
    if (exp_complex)
      put("exp", n, n, exp_re, exp_im, 16);
    else
      put("exp", n, n, exp_re, nullptr, 16);
    set_arg(2, wave);
    const int before = count();
    run({"Special", "Propaga", "pro4interact"});
    EXPECT_EQ(count(), before + 1);
    return immagini(arg1());
  };
  const immagini real_complex = display(false, true), complex_real = display(true, false),
                 complex_complex = display(true, true);
  for (int i = 0; i < n; i++)
    for (int j = n / 2; j < n; j++) {
      const double a = exp_re(i, j), b = exp_im(i, j);
      ASSERT_NEAR(real_complex.re[i][j], a, 1e-5) << i << " " << j;
      ASSERT_NEAR(complex_real.re[i][j], a * a + b * b, 1e-4) << i << " " << j;
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n / 2; j++) ASSERT_NEAR(complex_real.re[i][j], complex_complex.re[i][j], 1e-4) << i << " " << j;
}

// "Refine CTF" on the exact diffractogram |sin chi + w cos chi| of a 700 A defocus (closed form with
// the options' amplitude weight w, zero frequency at element (0, 0), the aperture reaching the
// corner) returns 700 from either start, plain or normalised: the model is sampled on the
// diffractogram's own frequencies and the merit peaks only where the two are proportional.
TEST_F(ProbeCtf, RefineCtfReturnsTheDefocusOfAnExactDiffractogram) {
  constexpr int n = 256;
  constexpr double L = 256, df = 700;
  const double lambda = wavelength(200);
  struct trial {
    double start, w;
    int normalise;
  };
  for (const trial c : {trial{700, 0, 0}, trial{650, 0, 0}, trial{700, 0, 1}, trial{650, 0, 1},
                        trial{650, 0.3, 0}, trial{740, 0.3, 1}}) {
    optics(n, L, c.start, 0, 18);
    form->edit_options().CTFA = c.w;
    form->edit_options().ENVON = 0;
    form->edit_options().CTFNRM = c.normalise;
    form->edit_options().CTFast = 0;
    put("dif", n, n, [&](int i, int j) {
      const double kx = (i < n / 2 ? i : i - n) / L, ky = (j < n / 2 ? j : j - n) / L;
      const double chi = -M_PI * lambda * df * (kx * kx + ky * ky);  // the lens sign, as chi unwrap2
      return std::fabs(std::sin(chi) + c.w * std::cos(chi));
    }, nullptr, n / L);
    run({"Simulate", "CTF", "Refine CTF"});
    EXPECT_NEAR(form->param_table.get(1), df, 0.05) << c.start << " w " << c.w << " nrm " << c.normalise;
  }
  // A model with amplitude weight 0.3 against |sin chi| (no amplitude contrast) takes the phase
  // offset of the weight into the defocus: the normalised fit ends at the best correlation,
  // 715.85 A (numpy.corrcoef of the two intensities over |k| >= 0.04 1/A, defocus in 0.05 A steps).
  optics(n, L, 650, 0, 18);
  form->edit_options().CTFA = 0.3;
  form->edit_options().CTFNRM = 1;
  put("dif", n, n, [&](int i, int j) {
    const double kx = (i < n / 2 ? i : i - n) / L, ky = (j < n / 2 ? j : j - n) / L;
    return std::fabs(std::sin(M_PI * lambda * df * (kx * kx + ky * ky)));
  }, nullptr, n / L);
  run({"Simulate", "CTF", "Refine CTF"});
  EXPECT_NEAR(form->param_table.get(1), 715.85, 0.1);
}

// The same diffractogram with Cs 1.2 mm over 128 A (frequencies to 1 1/A, where the merit has side
// minima 40 A apart), centred or in transform order, gives 700 from every start within the
// capture range (the start +- 100 A). The centred one used to be swapped into transform order
// (776.69 from 700) and a start of 650 stopped in a side minimum (637.51).
TEST_F(ProbeCtf, RefineCtfFindsTheDefocusFromEveryStartInEitherLayout) {
  constexpr int n = 256;
  constexpr double L = 128, cs = 1.2;
  const double lambda = wavelength(200);
  for (int centred : {0, 1})
    for (double start : {610.0, 650.0, 740.0, 790.0}) {
      const int normalise = start > 700 ? 1 : 0;
      optics(n, L, start, cs);
      form->edit_options().CTFA = 0.3;
      form->edit_options().ENVON = 0;
      form->edit_options().CTFNRM = normalise;
      form->edit_options().CTFast = 0;
      put("dif", n, n, [&](int i, int j) {
        if (centred) i = (i + n / 2) % n, j = (j + n / 2) % n;
        const double kx = (i < n / 2 ? i : i - n) / L, ky = (j < n / 2 ? j : j - n) / L, k2 = kx * kx + ky * ky;
        const double chi = M_PI * lambda * k2 * (0.5 * cs * 1e7 * lambda * lambda * k2 - 700);
        return std::fabs(std::sin(chi) + 0.3 * std::cos(chi));
      }, nullptr, n / L);
      run({"Simulate", "CTF", "Refine CTF"});
      EXPECT_NEAR(form->param_table.get(1), 700, 0.05) << (centred ? "centred" : "transform order") << " from " << start;
    }
}

// "Amorphous CTF" samples (sin chi + w cos chi)^2, chi = -pi lambda df k^2, on the grid's own
// frequencies (zero frequency at the centre pixel after the swap), so "Refine CTF" on it returns
// the defocus it was made with (before, half a step off the grid: 706.6 for 700, 507.0 for 500).
TEST_F(ProbeCtf, RefineCtfOnTheAmorphousCtfReturnsItsDefocus) {
  constexpr int n = 256;
  constexpr double L = 256, w = 0.1;
  const double lambda = wavelength(200);
  for (double df : {500.0, 700.0}) {
    optics(n, L, df, 0, 18);
    form->edit_options().CTFA = w;
    form->edit_options().ENVON = 0;
    form->edit_options().CTFNRM = 0;
    form->edit_options().CTFast = 0;
    run({"Simulate", "CTF", "Amorphous CTF"});
    const immagini& ctf = form->archive.get_arg(1);
    ASSERT_EQ(ctf.nx, n);
    for (auto [a, b] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{17, -9}, std::pair{-40, 33}}) {
      const double k2 = (a * a + b * b) / (L * L), chi = -M_PI * lambda * df * k2;
      const double expected = std::pow(std::sin(chi) + w * std::cos(chi), 2);
      EXPECT_NEAR(ctf.re[n / 2 + a][n / 2 + b], expected, 1e-4) << df << " at " << a << " " << b;
    }
    form->param_table.set(1, static_cast<float>(df - 40));
    run({"Simulate", "CTF", "Refine CTF"});
    EXPECT_NEAR(form->param_table.get(1), df, 0.5) << df;
  }
}

// "Refine CTF" with "FIT astigm on" fits the two-fold astigmatism too: the amorphous CTF of df 600 A
// with A2 = 60 A at 30 degrees ((sin chi + w cos chi)^2, chi = pi lambda k^2 (A2 cos 2(phi - 30 deg
// - 45 deg) - df), the table's angle convention) gives back 600, 60 and 30 from starts on either
// side (a tolerance of 1.0 stopped at 48.3 A, 28.2 degrees from the first).
TEST_F(ProbeCtf, RefineCtfFitsTheTwoFoldAstigmatism) {
  constexpr int n = 256;
  constexpr double L = 256, w = 0.1, df = 600, a2 = 60, angle = 30;
  const double lambda = wavelength(200);
  optics(n, L, df, 0, 18);
  form->param_table.set(14, static_cast<float>(a2));
  form->param_table.set(15, static_cast<float>(angle));
  form->edit_options().CTFA = w;
  form->edit_options().ENVON = 0;
  form->edit_options().CTFNRM = 0;
  form->edit_options().CTFast = 1;
  run({"Simulate", "CTF", "Amorphous CTF"});
  const int ctf = form->archive.get_arg1_index();
  const immagini& image = form->archive.get_arg(1);
  ASSERT_EQ(image.nx, n);
  for (auto [a, b] : {std::pair{5, 0}, std::pair{17, -9}, std::pair{-40, 33}, std::pair{0, 21}}) {
    const double k2 = (a * a + b * b) / (L * L), phi = std::atan2(double(b), double(a));
    const double chi = M_PI * lambda * k2 * (a2 * std::cos(2 * (phi - (angle + 45) * M_PI / 180)) - df);
    EXPECT_NEAR(image.re[n / 2 + a][n / 2 + b], std::pow(std::sin(chi) + w * std::cos(chi), 2), 1e-4) << a << " " << b;
  }
  for (auto [d, m, t] : {std::tuple{570.f, 40.f, 20.f}, std::tuple{610.f, 70.f, 40.f}}) {
    form->param_table.set(1, d);
    form->param_table.set(14, m);
    form->param_table.set(15, t);
    set_arg(1, ctf);
    run({"Simulate", "CTF", "Refine CTF"});
    EXPECT_NEAR(form->param_table.get(1), df, 0.5) << "from " << d;
    EXPECT_NEAR(form->param_table.get(14), a2, 0.5) << "from " << m;
    EXPECT_NEAR(std::remainder(form->param_table.get(15) - angle, 180), 0, 0.5) << "from " << t;
  }
}

// A complex transform is fitted by its modulus: the exact diffractogram |sin chi| of 700 A with
// varying phases gives 700 from a start of 650.
TEST_F(ProbeCtf, RefineCtfReadsAComplexTransformByItsModulus) {
  constexpr int n = 256;
  constexpr double L = 256, df = 700;
  const double lambda = wavelength(200);
  optics(n, L, 650, 0, 18);
  form->edit_options().CTFA = 0;
  form->edit_options().ENVON = 0;
  form->edit_options().CTFNRM = 0;
  form->edit_options().CTFast = 0;
  auto modulus = [&](int i, int j) {
    const double kx = (i < n / 2 ? i : i - n) / L, ky = (j < n / 2 ? j : j - n) / L;
    return std::fabs(std::sin(M_PI * lambda * df * (kx * kx + ky * ky)));
  };
  put("ft", n, n, [&](int i, int j) { return modulus(i, j) * std::cos(0.37 * i * j + 1.3 * i); },
      [&](int i, int j) { return modulus(i, j) * std::sin(0.37 * i * j + 1.3 * i); }, n / L);
  run({"Simulate", "CTF", "Refine CTF"});
  EXPECT_NEAR(form->param_table.get(1), df, 0.05);
}

// A flat image (all zero, or one constant) has a diffractogram without rings: the fit error is the
// same for every defocus, so both the menu's refit and tool button 25's are refused with a message,
// the table keeps its defocus and no display is appended.
TEST_F(ProbeCtf, RefineCtfRefusesADiffractogramWithoutRings) {
  optics(64, 32, 500, 1.2, 18);
  form->param_table.set(54, 64);
  form->param_table.set(55, 48);
  for (double level : {0.0, 3.0}) {
    put("flat", 64, 48, [level](int, int) { return level; }, nullptr, 2, 1.5);
    const int before = count();
    respond_message(ui::mrOk, "shows no rings");
    run({"Simulate", "CTF", "Refine CTF"});
    respond_message(ui::mrOk, "shows no rings");
    form->tool_buttons[25]->user_mouse_up(ui::mbRight, ui::ShiftState(), 1, 1);
    EXPECT_EQ(count(), before) << level;
    EXPECT_FLOAT_EQ(form->param_table.get(1), 500) << level;
  }
}

// An illumination semi-angle above 8 mrad (slot 6): the refit of the menu and of tool button 25
// says why it fits nothing, and nothing changes. "Try CTF" still tries df - 100 .. df + 100 in
// steps of 10, both ends included (21 trials), and leaves the table's defocus as it was.
TEST_F(ProbeCtf, RefitRefusesALargeIlluminationAndTrialKeepsTheDefocus) {
  constexpr int n = 64;
  optics(n, 1, 500, 1.2);
  put("dif", n, n, [](int i, int j) { return 1.0 + ((i * j) % 5); }, nullptr, n * 0.01);
  form->param_table.set(6, 9);
  respond_message(ui::mrOk, "Refine CTF: the illumination semi-angle (slot 6, aperture ext) is 9 mrad");
  run({"Simulate", "CTF", "Refine CTF"});
  respond_message(ui::mrOk, "is 9 mrad, above the 8 mrad");
  form->tool_buttons[25]->user_mouse_up(ui::mbRight, ui::ShiftState(), 1, 1);
  EXPECT_EQ(count(), 2);
  EXPECT_FLOAT_EQ(form->param_table.get(1), 500);
  const int profiles = form->profiles.get_count();
  run({"Simulate", "CTF", "Try CTF"});
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  const profili& tried = form->profiles.get_item(profiles);
  ASSERT_EQ(tried.get_len(), 21);
  EXPECT_FLOAT_EQ(tried.get_x(0), 400);
  EXPECT_FLOAT_EQ(tried.get_x(20), 600);
  EXPECT_FLOAT_EQ(form->param_table.get(1), 500);
}

// ---------------------------------------------------------------- STEM at one position

TEST_F(ProbeCtf, StemAtTakesTheTypedChargeAndTheRowCoordinateFirst) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  P.set(56, n);
  P.set(135, 1);
  P.set(3, 1);
  P.set(60, 0);
  const int probe = put("probe", n, n, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 8);
  set_arg(2, probe);
  answer({"1.5", "2.25", "", "3"}, {0, 1, 1, 0, 1});
  const std::string out = run({"Simulate", "stem at"});
  EXPECT_FLOAT_EQ(P.get(105), 3);
  // probe_pos keeps the column coordinate first, as a pick does; the run takes x then y.
  EXPECT_DOUBLE_EQ(form->probe_pos[0], 2.25);
  EXPECT_DOUBLE_EQ(form->probe_pos[1], 1.5);
  EXPECT_EQ(form->stem_probe.kind, probe_choice::image_test);
  EXPECT_NE(out.find("position 1.500000 2.250000"), std::string::npos) << out;
  EXPECT_EQ(form->pick_mode, -1);

  // Cancel arms the pick with the typed charge and the LG size.
  answer({"0", "0", "5", "3"}, {1, 0, 1, 0, 0}, ui::mrCancel);
  run({"Simulate", "stem at"});
  EXPECT_EQ(form->pick_mode, 3);
  EXPECT_FLOAT_EQ(P.get(105), 3);
  EXPECT_EQ(form->stem_probe.kind, probe_choice::laguerre_gauss);
  EXPECT_DOUBLE_EQ(form->stem_probe.size, 5);

  // A charge is a whole number: "2.7" is refused, nothing armed and the charge kept.
  form->pick_mode = -1;
  answer({"0", "0", "5", "2.7"}, {1, 0, 1, 0, 0}, ui::mrCancel);
  respond_message(ui::mrOk, "q-charge: \"2.7\" must be a whole number");
  run({"Simulate", "stem at"});
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_FLOAT_EQ(P.get(105), 3);

  // Fields that are no finite numbers: the message, no run and nothing armed.
  form->pick_mode = -1;
  answer({"nan", "1"}, {0, 0, 0, 0, 0});
  respond_message(ui::mrOk, "probe pos. x: \"nan\" is not a finite number");
  EXPECT_EQ(run({"Simulate", "stem at"}).find("ntsli"), std::string::npos);
  answer({"0", "0", "abc", "1"}, {1, 0, 1, 0, 0}, ui::mrCancel);
  respond_message(ui::mrOk, "probe size (LGvortex): \"abc\" is not a number");
  run({"Simulate", "stem at"});
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_DOUBLE_EQ(form->probe_pos[1], 1.5);
  // A Laguerre-Gauss beam of no size or a negative one is refused, run or armed: -1 and -2 once
  // ran arg2 as the probe (a detector fraction of 9779) or the "test" set-up.
  const int images = form->archive.count();
  for (const char* size : {"-1", "-0.5", "-2", "0"})
    for (int result : {ui::mrOk, ui::mrCancel}) {
      form->pick_mode = -1;
      answer({"1", "1", size, "1"}, {1, 0, 1, 0, 0}, result);
      respond_message(ui::mrOk, std::string("probe size (LGvortex): \"") + size + "\" must be above 0");
      EXPECT_EQ(run({"Simulate", "stem at"}).find("ntsli"), std::string::npos) << size;
      EXPECT_EQ(form->pick_mode, -1) << size;
    }
  EXPECT_EQ(form->archive.count(), images);

  // No run asked (slot 3 = 0): said, and neither the charge nor the position is set.
  P.set(3, 0);
  P.set(105, 0);
  answer({"4", "5", "", ""}, {0, 0, 1, 0, 1});
  respond_message(ui::mrOk, "give at least 1 run");
  run({"Simulate", "stem at"});
  EXPECT_FLOAT_EQ(P.get(105), 0);
  EXPECT_DOUBLE_EQ(form->probe_pos[0], 2.25);
  EXPECT_DOUBLE_EQ(form->probe_pos[1], 1.5);
}

// "stem at" with "use vortex phase" and q-charge 3 runs the table's probe with a charge-3 vortex:
// the phase of the incident wave turns by 3 x 2 pi around the probe's centre (a vortex exp(i q phi)
// in the aperture gives the same winding in real space), and by 1 x 2 pi for a charge of 1.
TEST_F(ProbeCtf, StemAtRunsTheVortexOfTheTypedCharge) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{56, n}, {135, 1}, {3, 1},  {60, 1},   {61, 0}, {65, 0},
                                         {62, 0}, {50, 1},  {51, 1}, {132, 0}, {6, 20}};
  for (auto [slot, v] : slots) P.set(slot, v);
  column_supercell(n);
  for (int charge : {3, 1}) {
    const int before = count();
    answer({"4", "4", "", std::to_string(charge)}, {0, 0, 1, 0, 0});
    run({"Simulate", "stem at"});
    ASSERT_GT(count(), before);
    EXPECT_FLOAT_EQ(P.get(105), charge);
    const immagini incident = form->archive.get_image(before);
    ASSERT_NE(incident.im, nullptr);
    // The centre of the (ring-shaped) intensity, then the phase summed around a square 3 pixels
    // out from it.
    double sum = 0, ci = 0, cj = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double v = intensity(incident, i, j);
        sum += v, ci += v * i, cj += v * j;
      }
    const int i0 = static_cast<int>(std::lround(ci / sum)), j0 = static_cast<int>(std::lround(cj / sum));
    std::vector<std::pair<int, int>> loop;
    for (int k = -3; k < 3; k++) loop.push_back({i0 + k, j0 - 3});
    for (int k = -3; k < 3; k++) loop.push_back({i0 + 3, j0 + k});
    for (int k = 3; k > -3; k--) loop.push_back({i0 + k, j0 + 3});
    for (int k = 3; k > -3; k--) loop.push_back({i0 - 3, j0 + k});
    double turn = 0;
    for (size_t k = 0; k < loop.size(); k++) {
      auto [a, b] = loop[k];
      auto [c, d] = loop[(k + 1) % loop.size()];
      const double p0 = std::atan2(incident.im[a][b], incident.re[a][b]);
      const double p1 = std::atan2(incident.im[c][d], incident.re[c][d]);
      turn += std::remainder(p1 - p0, 2 * M_PI);
    }
    EXPECT_NEAR(std::fabs(turn / (2 * M_PI)), charge, 1e-6) << "centre " << i0 << " " << j0;
  }
}

// A read-out point outside the probe window (slots 52, 53: 8 x 8 A) reads no pixel of the wave:
// "stem at" refuses it before anything is set or run; inside, the curve holds the intensity.
TEST_F(ProbeCtf, StemAtRefusesAReadOutPointOutsideTheProbeWindow) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{56, n}, {135, 1}, {3, 1},   {60, 0},   {61, 1},   {65, 0},
                                         {62, 1}, {63, 100}, {64, 1},  {50, 1},  {51, 1},  {132, 0}};
  for (auto [slot, v] : slots) P.set(slot, v);
  column_supercell(n);
  const int before = count(), curves = form->profiles.get_count();
  form->probe_pos[0] = form->probe_pos[1] = -7;
  answer({"1", "1", "", ""}, {0, 0, 0, 0, 0});
  respond_message(ui::mrOk, "the wave intensity read-out point (100, 1) A lies outside the probe window");
  const std::string refused = run({"Simulate", "stem at"});
  EXPECT_EQ(refused.find("ntsli"), std::string::npos);
  EXPECT_EQ(count(), before);
  EXPECT_EQ(form->profiles.get_count(), curves);
  EXPECT_EQ(form->probe_pos[1], -7);

  P.set(63, 1);
  answer({"1", "1", "", ""}, {0, 0, 0, 0, 0});
  run({"Simulate", "stem at"});
  ASSERT_EQ(form->profiles.get_count(), curves + 1);
  const profili& curve = form->profiles.get_item(curves);
  ASSERT_EQ(curve.get_len(), 4);  // one point a slice
  for (int k = 0; k < 4; k++) EXPECT_GT(curve.get_y(k), 0) << k;
}

// The image probe moves by the position over the probe window's pixels (8 x 6 A over 64 x 64,
// slots 52 to 55): 2 A over 0.125 A rows and 1.5 A over 0.09375 A columns are 16 and 16 pixels from
// where the position (0, 0) puts it, whatever arg2's reciprocal extents (64 / 8 x 64 / 6 1/A). The
// waves are labelled with the window, 8 x 6 A. An arg2 of other pixels than the grid is refused.
TEST_F(ProbeCtf, StemAtMovesTheImageProbeByThePositionInPixels) {
  constexpr int n = 64;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  P.set(53, 6);  // 6 A along the columns
  P.set(56, n);
  P.set(135, 1);
  P.set(3, 1);
  P.set(60, 1);
  const int probe = put("probe", n, n, [](int i, int j) { return std::cos(0.3 * i + 0.17 * j * j); },
                        [](int i, int j) { return std::sin(0.11 * i * i - 0.2 * j); }, 8, 64.0 / 6);
  std::strcpy(form->archive.get_image(probe).unit_x, "1/A");
  std::strcpy(form->archive.get_image(probe).unit_y, "1/A");
  set_arg(2, probe);
  const int before = count();
  answer({"0", "0", "", ""}, {0, 1, 0, 0, 1});
  run({"Simulate", "stem at"});
  set_arg(2, probe);
  answer({"2", "1.5", "", ""}, {0, 1, 0, 0, 1});
  run({"Simulate", "stem at"});
  ASSERT_EQ(count(), before + 2);
  const immagini& at0 = form->archive.get_image(before);
  const immagini& moved = form->archive.get_image(before + 1);
  for (int i = 0; i < n; i += 3)
    for (int j = 0; j < n; j += 5) {
      const int si = (i + 16) % n, sj = (j + 16) % n;
      ASSERT_NEAR(moved.re[si][sj], at0.re[i][j], 1e-6) << i << " " << j;
      ASSERT_NEAR(moved.im[si][sj], at0.im[i][j], 1e-6) << i << " " << j;
    }
  double wx = 0, wy = 0;
  moved.get_size(wx, wy);
  EXPECT_DOUBLE_EQ(wx, 8);
  EXPECT_DOUBLE_EQ(wy, 6);
  EXPECT_STREQ(moved.unit_x, "A");

  for (auto [rows, columns] : {std::pair{32, 32}, std::pair{64, 32}}) {
    const int small = put("small", rows, columns, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 8);
    set_arg(2, small);
    const int now = count();
    answer({"2", "1.5", "", ""}, {0, 1, 0, 0, 1});
    respond_message(ui::mrOk, "use Image as probe: arg2 is " + std::to_string(rows) + " x " + std::to_string(columns));
    run({"Simulate", "stem at"});
    EXPECT_EQ(count(), now) << rows << " x " << columns;
  }
}

// A plane wave through four 5 A slices of an Au and a Si column (8 x 8 A, 32 x 32 samples, 200 kV,
// no thermal displacements): every slice is propagated by its own 5 A, not by a fixed half cell of
// slot 7. Expected |psi|^2 / mean from a numpy multislice with the Kirkland parameters of
// data/kirkland_params.json (projected potential summed in reciprocal space inside the Nyquist
// disc, transmission exp(i lambda gamma V) and Fresnel propagator exp(-i pi lambda dz k^2), both
// band-limited at 2/3 of Nyquist); propagating 1.92 A per slice gives 2.94 on the Au column (8, 12)
// for 4.01.
TEST_F(ProbeCtf, StemAtPropagatesEachSliceByItsOwnThickness) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{56, n}, {135, 1}, {3, 1},   {60, 1},   {61, 0},   {65, 1},
                                         {62, 0}, {50, 1},  {51, 1},  {132, 0},  {7, 5.431f}};
  for (auto [slot, v] : slots) P.set(slot, v);
  column_supercell(n);
  const int before = count();
  answer({"1", "1", "", ""}, {0, 0, 0, 0, 1});
  run({"Simulate", "stem at"});
  ASSERT_EQ(count(), before + 3);  // the incident wave, the exit wave, the stack's "INIT"
  const immagini& exit = form->archive.get_image(before + 1);
  ASSERT_NE(exit.im, nullptr);
  double mean = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) mean += exit.re[i][j] * exit.re[i][j] + exit.im[i][j] * exit.im[i][j];
  mean /= n * n;
  const struct {
    int i, j;
    double expected;
  } cases[] = {{8, 12, 4.005609}, {8, 13, 1.607101}, {7, 14, 0.544102}, {8, 14, 0.406929}, {22, 24, 1.897468}};
  for (const auto& c : cases) {
    const double v = (exit.re[c.i][c.j] * exit.re[c.i][c.j] + exit.im[c.i][c.j] * exit.im[c.i][c.j]) / mean;
    EXPECT_NEAR(v, c.expected, 2e-3) << c.i << " " << c.j;
  }
  // The header and the thickness axis say what was reached: 4 slices of 5 A.
  EXPECT_FLOAT_EQ(exit.get_param(29), 4);
  EXPECT_FLOAT_EQ(exit.get_param(7), 5);
  const profili& adf = form->stem_driver.profile2;
  ASSERT_EQ(adf.get_len(), 4);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(adf.get_x(k), 5.0 * (k + 1), 1e-4) << k;
}

// The intensity read-out of "stem at" takes the x of slot 63 along the rows and the y of slot 64
// along the columns. Same specimen and optics as above, 8 A over 32 samples: x = 2 A is row 8,
// y = 3 A column 12 and y = 3.25 A column 13. Expected |psi|^2 / mean at the exit are the numpy
// multislice values of the test above (rows and columns swapped read (12, 8) and (13, 8), off the
// Au column, where the wave is different; taking the wave's extents of 4 1/A as lengths read rows
// 16 and columns 24 and 26 instead).
TEST_F(ProbeCtf, StemAtReadsTheIntensityAtRowXAndColumnY) {
  constexpr int n = 32;
  const struct {
    float x, y;
    double expected;
  } cases[] = {{2.0f, 3.0f, 4.005609}, {2.0f, 3.25f, 1.607101}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    optics(n, 8, 0, 0);
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {{56, n}, {135, 1}, {3, 1},  {60, 1},  {61, 0},   {65, 1},
                                           {62, 1}, {50, 1},  {51, 1}, {132, 0}, {7, 5.431f}, {63, c.x}, {64, c.y}};
    for (auto [slot, v] : slots) P.set(slot, v);
    column_supercell(n);
    const int before = count();
    answer({"1", "1", "", ""}, {0, 0, 0, 0, 1});
    run({"Simulate", "stem at"});
    ASSERT_EQ(count(), before + 3);
    const immagini& exit = form->archive.get_image(before + 1);
    ASSERT_NE(exit.im, nullptr);
    double mean = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) mean += exit.re[i][j] * exit.re[i][j] + exit.im[i][j] * exit.im[i][j];
    mean /= n * n;
    const profili& intensity = form->stem_driver.profile1;
    ASSERT_EQ(intensity.get_len(), 4);
    EXPECT_NEAR(intensity.get_x(3), 20.0, 1e-4);
    EXPECT_NEAR(intensity.get_y(3) / mean, c.expected, 2e-3);
  }
}

// Several runs sum each thickness into its own stack image: with no thermal displacements both
// runs are alike, so the image of slice k holds twice the intensity a single run has there
// (before, run 2 added slice 1 into the image of slice 2 and its exit into its own "INIT").
TEST_F(ProbeCtf, StemAtRunsSumEachThicknessIntoItsOwnStackImage) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{56, n}, {135, 1}, {3, 1},  {60, 1},  {61, 1}, {65, 0},
                                         {62, 0}, {50, 1},  {51, 1}, {132, 0}, {7, 5.431f}};
  for (auto [slot, v] : slots) P.set(slot, v);
  column_supercell(n);
  int before = count();
  answer({"1", "1", "", ""}, {0, 0, 0, 0, 1});
  run({"Simulate", "stem at"});
  // One run: the incident wave, the wave after each of the 4 slices, then the stack's "INIT".
  ASSERT_EQ(count(), before + 6);
  std::vector<const immagini*> single;
  for (int k = 0; k < 5; k++) single.push_back(&form->archive.get_image(before + k));
  P.set(3, 2);
  before = count();
  answer({"1", "1", "", ""}, {0, 0, 0, 0, 1});
  run({"Simulate", "stem at"});
  // Two runs: the incident wave of run 0, then the stack: INIT and one image per slice.
  ASSERT_EQ(count(), before + 6);
  for (int k = 0; k < 5; k++) {
    const immagini& summed = form->archive.get_image(before + 1 + k);
    for (int i = 0; i < n; i += 5)
      for (int j = 0; j < n; j += 3)
        ASSERT_NEAR(summed.re[i][j], 2 * intensity(*single[k], i, j), 1e-4 * (1 + intensity(*single[k], i, j)))
            << k << " " << i << " " << j;
  }
}

TEST_F(ProbeCtf, StemAtPickRunsAtTheClickedPoint) {
  constexpr int n = 32;
  optics(n, 8, 0, 0);
  Param_cl& P = form->param_table;
  P.set(56, n);
  P.set(135, 1);
  P.set(3, 1);
  P.set(60, 0);
  const int probe = put("probe", n, n, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 8);
  set_arg(2, probe);
  // Cancel with "use Image as probe" and "test": the pick waits with probe mode -2.
  answer({}, {0, 1, 0, 0, 1}, ui::mrCancel);
  run({"Simulate", "stem at"});
  ASSERT_EQ(form->pick_mode, 3);
  // arg1 calibrated 4 A over 16 pixels: the point (8, 4) of the view is 2 A across, 1 A down.
  put("view", 16, 16, [](int, int) { return 0.0; }, nullptr, 4);
  form->immago1->user_mouse_move({}, 8, 4);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(form->immago1->user_dbl_click());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_DOUBLE_EQ(form->probe_pos[0], 2);
  EXPECT_DOUBLE_EQ(form->probe_pos[1], 1);
  EXPECT_NE(out.find("position 1.000000 2.000000"), std::string::npos) << out;

  // arg2 without the table's sampling: the message, no run.
  P.set(56, 64);
  form->pick_mode = 3;
  respond_message(ui::mrOk, "arg2 must have the sampling");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(form->immago1->user_dbl_click());
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("position"), std::string::npos);
  EXPECT_EQ(form->pick_mode, -1);
}

TEST_F(ProbeCtf, CustomChiTakesTheWorkbenchSelection) {
  optics(32, 16, 0, 0);
  form->param_table.set(6, 20);
  form->param_table.set(105, 2);
  profili flat;
  for (int k = 0; k < 20; k++) flat.add_point(k * 0.1, 0.0);
  flat.set_name("phase");
  form->profiles.add(flat);
  run({"Windows", "profiles"});
  ASSERT_NE(profchooser, nullptr);
  profchooser->arg1 = form->profiles.get_count() - 1;
  const int before = count();
  run({"Simulate", "Beam", "beam custom chi"});
  EXPECT_EQ(count(), before + 1);
  EXPECT_FLOAT_EQ(form->param_table.get(105), 0);
  // A flat phase: the aberration-free probe, brightest at one point of the grid.
  immagini I;
  I.square(arg1());
  int pi = 0, pj = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++)
      if (I.re[i][j] > I.re[pi][pj]) pi = i, pj = j;
  EXPECT_GT(I.re[pi][pj], 0.05 * I.total());
}

// A constant phase is a global phase: it changes no intensity, whether the curve covers the aperture
// (0.797 1/A at 20 mrad, 200 kV), stops at 0.4 1/A or holds one point (closed form: |e^{ia} psi| =
// |psi|).
TEST_F(ProbeCtf, CustomChiHoldsTheCurveEndsBeyondIt) {
  optics(32, 16, 0, 0);
  form->param_table.set(6, 20);
  run({"Windows", "profiles"});
  ASSERT_NE(profchooser, nullptr);
  auto intensity_of_curve = [this](const std::vector<std::pair<double, double>>& points) {
    profili curve;
    for (auto [x, y] : points) curve.add_point(x, y);
    curve.set_name("phase");
    form->profiles.add(curve);
    profchooser->arg1 = form->profiles.get_count() - 1;
    run({"Simulate", "Beam", "beam custom chi"});
    immagini I;
    I.square(arg1());
    return I;
  };
  const immagini flat = intensity_of_curve({{0, 0}, {2, 0}});
  const immagini short_curve = intensity_of_curve({{0, 1}, {0.2, 1}, {0.4, 1}});
  const immagini one_point = intensity_of_curve({{0.1, 1}});
  const double peak = flat.maximum();
  ASSERT_GT(peak, 0);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      ASSERT_NEAR(short_curve.re[i][j], flat.re[i][j], 1e-5 * peak) << i << " " << j;
      ASSERT_NEAR(one_point.re[i][j], flat.re[i][j], 1e-5 * peak) << i << " " << j;
    }
}

// The mask is read on the probe's own frequency grid: a mask of other pixels is refused (a 64 x 64
// mask on a 256 x 128 grid once passed a corner of the aperture only).
TEST_F(ProbeCtf, BeamMaskRefusesAMaskOfOtherPixels) {
  optics(128, 32, 0, 0);
  form->param_table.set(6, 20);
  form->param_table.set(55, 64);
  put("mask", 64, 64, [](int, int) { return 1.0; });
  const int before = count();
  respond_message(ui::mrOk, "the mask (arg1) is 64 x 64 pixels, the probe grid (slots 54, 55) 128 x 64");
  run({"Simulate", "Beam", "beam + mask"});
  EXPECT_EQ(count(), before);
  put("mask", 128, 64, [](int, int) { return 1.0; });
  run({"Simulate", "Beam", "beam + mask"});
  EXPECT_EQ(count(), before + 2);
}

// ---------------------------------------------------------------- probe deconvolution

namespace {

void answer_deconvolution(const char* iterations, const char* source, int method, bool show_probe) {
  marvitel::testing::respond_modal<Tquest_f2>(
      "quest_f2",
      [=](Tquest_f2& q) {
        q.answer1->user_set_text(iterations);
        q.answer2->user_set_text(source);
        q.sel1->SetItemIndex(method);
        q.ch1->SetChecked(show_probe);
      },
      ui::mrOk);
}

}  // namespace

TEST_F(ProbeCtf, RichardsonLucySharpensFivePointSources) {
  constexpr int n = 64;
  optics(n, 64, 0, 0);
  form->param_table.set(6, 6);
  form->param_table.set(68, 0);
  const int pts[5][2] = {{20, 20}, {20, 40}, {40, 30}, {45, 12}, {10, 50}};
  immagini points(n, n, 1);
  for (const auto& p : pts) points.re[p[0]][p[1]] = 1;
  // The blur, built here from its closed form: an aberration-free probe is the transform of the
  // aperture disc |k| < alpha / lambda (6 mrad, 200 kV, 1/64 1/A steps), its intensity has its
  // origin at pixel (0, 0) and unit total; the image is the points convolved with it periodically.
  const double lambda = 12.2643 / std::sqrt(200e3 * (1 + 0.978476e-6 * 200e3));
  const double kmax = 6e-3 / lambda;
  std::vector<std::pair<int, int>> disc;
  for (int u = -n / 2; u < n / 2; u++)
    for (int v = -n / 2; v < n / 2; v++)
      if (std::hypot(u / 64.0, v / 64.0) < kmax) disc.push_back({u, v});
  std::vector<double> K(n * n);
  double K_total = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double re = 0, im = 0;
      for (const auto& k : disc) {
        const double a = 2 * M_PI * (k.first * i + k.second * j) / n;
        re += std::cos(a), im += std::sin(a);
      }
      K[i * n + j] = re * re + im * im;
      K_total += K[i * n + j];
    }
  put("blurred", n, n, [&](int i, int j) {
    double v = 0;
    for (const auto& p : pts) v += K[((i - p[0] + n) % n) * n + (j - p[1] + n) % n];
    return v / K_total;
  }, nullptr, 64);
  const immagini y = arg1();

  answer_deconvolution("30", "0", 1, true);
  testing::internal::CaptureStdout();
  form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Probe source rad"), std::string::npos);
  ASSERT_EQ(count(), 4);
  const immagini& est = form->archive.get_image(2);
  EXPECT_NEAR(est.total(), y.total(), 1e-3 * y.total());
  // The estimate lies where the points are.
  const immagini& ys = y;
  const immagini& ps = points;
  double d_est = 0, d_blur = 0, peak_est = 0, peak_blur = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      d_est += std::pow(est.re[i][j] - ps.re[i][j], 2);
      d_blur += std::pow(ys.re[i][j] - ps.re[i][j], 2);
      if (ps.re[i][j] > 0) peak_est += est.re[i][j], peak_blur += ys.re[i][j];
    }
  EXPECT_LT(d_est, 0.7 * d_blur);
  EXPECT_GT(peak_est, 1.2 * peak_blur);
  // The probe intensity shown last: the real-space probe of unit intensity, centred on the grid
  // as the closed form's origin rolled by half.
  const immagini& shown = arg1();
  EXPECT_NEAR(shown.total() * n * n, 1.0, 1e-3);
  double worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      worst = std::max(worst, std::fabs(shown.re[(i + n / 2) % n][(j + n / 2) % n] * n * n - K[i * n + j] / K_total));
  EXPECT_LT(worst, 0.05 * K[0] / K_total);
}

// A blurred point at (10, 7) comes back at (10, 7) by either method, on square, oblong and
// odd grids (the library transforms), with and without the source-size blur, and the probe shown
// has its maximum at the grid's middle.
TEST_F(ProbeCtf, DeconvolutionEstimatesStayInPlace) {
  struct grid {
    int nx, ny;
    double pixel, kv, aperture;
    const char* source;
  } grids[] = {{64, 64, 0.5, 300, 20, "0"}, {64, 32, 0.5, 300, 20, "0"}, {48, 40, 0.5, 300, 20, "0"},
               {45, 39, 0.5, 300, 20, "0"}, {64, 64, 1.0, 200, 6, "0"},  {64, 32, 0.5, 300, 20, "1"},
               {45, 39, 0.5, 300, 20, "1"}};
  for (const grid& g : grids) {
    optics(g.nx, g.nx * g.pixel, 0, 0);
    form->param_table.set(18, static_cast<float>(g.kv));
    form->param_table.set(6, static_cast<float>(g.aperture));
    const int object = put("point", g.nx, g.ny, [&](int i, int j) {
      const double di = std::remainder(i - 10.0, g.nx), dj = std::remainder(j - 7.0, g.ny);
      return 1.0 + 100 * std::exp(-(di * di + dj * dj) / 4.5);
    }, nullptr, g.nx * g.pixel, g.ny * g.pixel);
    for (int method : {0, 1}) {
      set_arg(1, object);
      const int before = count();
      answer_deconvolution("10", g.source, method, true);
      testing::internal::CaptureStdout();
      form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(count(), before + 2) << g.nx << "x" << g.ny << " method " << method << " source " << g.source;
      const int expected[2][2] = {{10, 7}, {g.nx / 2, g.ny / 2}};
      for (int k = 0; k < 2; k++) {
        const immagini& R = form->archive.get_image(before + k);
        int bi = 0, bj = 0;
        for (int i = 0; i < R.nx; i++)
          for (int j = 0; j < R.ny; j++)
            if (R.re[i][j] > R.re[bi][bj]) bi = i, bj = j;
        EXPECT_EQ(bi, expected[k][0]) << g.nx << "x" << g.ny << " method " << method << " image " << k << " source " << g.source;
        EXPECT_EQ(bj, expected[k][1]) << g.nx << "x" << g.ny << " method " << method << " image " << k << " source " << g.source;
      }
    }
  }
}

// The iterations must be a whole number from 1 and the source size a number from 0 to the image's
// extent; one NaN pixel is refused before it spreads. Each refusal appends nothing.
TEST_F(ProbeCtf, ProbeDeconvolutionRefusesItsBadAnswers) {
  optics(64, 64, 0, 0);
  form->param_table.set(6, 6);
  put("img", 64, 64, [](int i, int j) { return 1.0 + 0.1 * std::cos(i * 0.3 + j * 0.2); }, nullptr, 64);
  const int before = count();
  struct bad_case {
    const char *iterations, *source, *message;
  };
  const bad_case cases[] = {
      {"0", "0", "iterations: \""},        {"-5", "0", "iterations: \""},
      {"nan", "0", "iterations: \""},      {"abc", "0", "iterations: \""},
      {"2.5", "0", "iterations: \""},      {"3", "nan", "source size (A): \""},
      {"3", "1e9", "source size (A): \""}, {"3", "-1", "source size (A): \""},
  };
  for (const bad_case& c : cases) {
    answer_deconvolution(c.iterations, c.source, 1, false);
    respond_message(ui::mrOk, c.message);
    testing::internal::CaptureStdout();
    form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(), before) << c.iterations << " " << c.source;
  }
  put("one nan", 64, 64, [](int i, int j) { return i == 7 && j == 9 ? NAN : 1.0; }, nullptr, 64);
  answer_deconvolution("3", "0", 1, false);
  respond_message(ui::mrOk, "holds nan at row 7, column 9");
  testing::internal::CaptureStdout();
  form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(), before + 1);
}

TEST_F(ProbeCtf, DeconvolutionOfAnOddSizeTakesTheLibraryTransforms) {
  optics(512, 100, 0, 0);
  form->param_table.set(6, 10);
  put("odd", 512, 500, [](int i, int j) { return 1.0 + 0.5 * std::cos(i * 0.2) * std::cos(j * 0.3); }, nullptr, 100);
  answer_deconvolution("1", "0.5", 0, true);
  testing::internal::CaptureStdout();
  form->tool_buttons[31]->user_mouse_down(ui::mbRight, ui::ShiftState(), 1, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Probe source rad= 0.500000"), std::string::npos);
  ASSERT_EQ(count(), 4);
  const immagini& R = form->archive.get_image(2);
  EXPECT_EQ(R.nx, 512);
  EXPECT_EQ(R.ny, 500);
  EXPECT_TRUE(std::isfinite(R.total()));
  // The blurred probe intensity: real space (the transform ran), unit total, named for its blur.
  const immagini& Pb = arg1();
  EXPECT_STREQ(Pb.name, "probe^2 blur");
  EXPECT_GT(Pb.total(), 0);
  EXPECT_TRUE(std::isfinite(Pb.total()));
  EXPECT_FLOAT_EQ(form->param_table.get(54), 512);
  EXPECT_FLOAT_EQ(form->param_table.get(55), 500);
}

// ---------------------------------------------------------------- mu model

TEST_F(ProbeCtf, MuCalcCrossSectionsAndExtinction) {
  form->param_table.set(18, 200);
  form->dw_table.set(0.07689, 14);
  form->dw_table.set(0.088614, 79);
  // (gamma lambda)^2 times the integral of fe(q)^2 (1 - exp(-B q^2 / 2)), B = 8 pi^2 u^2, theta = lambda q,
  // over the whole plane (and the annulus 84..220 mrad, out to 8.8 1/A, for the window), computed with
  // scipy quad from the Kirkland parameters of data/kirkland_params.json.
  struct row {
    const char* atom;
    int window;
    double sigma;
  } rows[] = {{"14", 0, 2.59251e-3}, {"14", 1, 4.35216e-4}, {"79", 0, 5.74226e-2}};
  form->param_table.set(4, 84);
  form->param_table.set(5, 220);
  for (const row& r : rows) {
    answer({r.atom, "", "0.044"}, {r.window});
    const std::string out = run({"Simulate", "mu model", "mu calc"});
    EXPECT_NEAR(parse_after(out, "[s="), r.sigma, 1e-4 * r.sigma) << r.atom << " " << r.window;
    if (r.window == 0 && std::string(r.atom) == "14") {
      EXPECT_NEAR(parse_after(out, "exctintion in "), 1 / (r.sigma * 0.044), 1e-4 / (r.sigma * 0.044));
    }
  }
  // A 100..300 mrad window at 300 kV reaches 15.2 1/A; u = 0.0769 A (scipy quad, as above).
  form->param_table.set(18, 300);
  form->param_table.set(4, 100);
  form->param_table.set(5, 300);
  form->dw_table.set(0.0769, 14);
  answer({"14", "", "0.044"}, {1});
  EXPECT_NEAR(parse_after(run({"Simulate", "mu model", "mu calc"}), "[s="), 1.72078e-4, 1e-4 * 1.72078e-4);
  form->param_table.set(18, 200);
  for (const char* atom : {"0", "nan", "1e12", "-5", "abc", "14.5"}) {
    answer({atom});
    respond_message(ui::mrOk, "atom: \"");
    run({"Simulate", "mu model", "mu calc"});
  }
  // A density that is no positive number: no extinction length (once "exctintion in -396.77 A").
  for (const char* rho : {"-1", "nan", "0", "abc"}) {
    answer({"14", "", rho});
    respond_message(ui::mrOk, "density(A-3): \"");
    const std::string out = run({"Simulate", "mu model", "mu calc"});
    EXPECT_EQ(out.find("exctintion"), std::string::npos) << rho;
  }
  answer({"1e12"});
  respond_message(ui::mrOk, "thickness A: \"1e12\" is out of range; give a number from 0 to 1000000000");
  run({"Simulate", "mu model", "Calc C"});
}

// "Calc C" of a GaAs cell takes each element's displacement from the window's Debye-Waller table
// (As through slot 26): u = 0.09 A for Ga and 0.0857 A for As give, at 200 kV on a 60..160 mrad
// detector, the annulus and total cross sections of scipy quad (Kirkland parameters); the signal of
// thickness t is sum over sites of sig (1 - exp(-den tot t)) / tot. A negative thickness is refused.
TEST_F(ProbeCtf, CalcCTakesTheWindowsDebyeWallerTable) {
  Param_cl& P = form->param_table;
  P.set(4, 60);
  P.set(5, 160);
  P.set(18, 200);
  P.set(7, 5.6533f);
  P.set(26, 0.0857f);
  form->dw_table.set(0.09, 31);
  form->dw_table.set(-1, 33);
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.lattice.reset_layers(1);
  form->sample_recipe.set_cell_text("Ga As Ga As ", 0);
  const double sig_ga = 3.37104e-3, tot_ga = 1.21441e-2, sig_as = 3.76302e-3, tot_as = 1.28331e-2;
  answer({"100"});
  const std::string out = run({"Simulate", "mu model", "Calc C"});
  EXPECT_NE(out.find("u=0.090000"), std::string::npos) << out;
  EXPECT_NE(out.find("u=0.085700"), std::string::npos) << out;
  const size_t ga = out.find("zz=31"), as = out.find("zz=33");
  ASSERT_NE(ga, std::string::npos);
  ASSERT_NE(as, std::string::npos);
  EXPECT_NEAR(parse_after(out.substr(ga), "sig="), sig_ga, 2e-3 * sig_ga);
  EXPECT_NEAR(parse_after(out.substr(as), "sig="), sig_as, 2e-3 * sig_as);
  const double den = parse_after(out, "den =");
  const double t = 100;
  const double expected = 2 * (sig_ga * (1 - std::exp(-den * tot_ga * t)) / tot_ga +
                               sig_as * (1 - std::exp(-den * tot_as * t)) / tot_as);
  EXPECT_NEAR(parse_after(out, "I="), expected, 2e-3 * expected);

  answer({"-50"});
  respond_message(ui::mrOk, "thickness A: \"-50\" is out of range");
  const std::string refused = run({"Simulate", "mu model", "Calc C"});
  EXPECT_EQ(refused.find("I="), std::string::npos) << refused;
}

TEST_F(ProbeCtf, CalcTetaMeanAnglesFollowTheirSums) {
  form->param_table.set(18, 200);
  form->param_table.set(4, 0);
  form->param_table.set(5, 0);
  form->dw_table.set(0.07689, 14);
  // Detector angles 0 and 0 hold no ring: refused with a message (it printed "teta media det=-nan"
  // and "tc= -nan").
  respond_message(ui::mrOk, "hold no ring");
  const std::string refused = run({"Simulate", "mu model", "Calc teta"});
  EXPECT_EQ(refused.find("nan"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("teta media"), std::string::npos) << refused;
  form->param_table.set(4, 84);
  form->param_table.set(5, 220);
  answer({"14", "", "0.044"});
  const std::string out = run({"Simulate", "mu model", "Calc teta"});
  const double tm = parse_after(out, "teta media =");
  EXPECT_GT(tm, 0.01);
  EXPECT_LT(tm, 0.2);
  EXPECT_NEAR(parse_after(out, "extintion in "), 1 / (2.59251e-3 * 0.044), 1e-4 / (2.59251e-3 * 0.044));
  // The mean angle within the 84 to 220 mrad ring lies inside it.
  const double td = parse_after(out, "teta media det=");
  EXPECT_GT(td, 0.084);
  EXPECT_LT(td, 0.220);
  EXPECT_TRUE(std::isfinite(parse_after(out, "tc=")));
  EXPECT_NE(out.find("if t is 40 nm teta det max="), std::string::npos);
  // Within 60 to 160 mrad at 200 kV the angle is weighted by the diffuse scattering of Si (u =
  // 0.07689 A): scipy quad of (1 - exp(-M q^2 / 2)) fe(q)^2 (lambda q)^2 q dq over the same of
  // (1 - exp(-M q^2 / 2)) fe(q)^2 q dq, Kirkland's fe of data/kirkland_params.json, gives the root
  // mean square 0.094043 rad (the solid-angle weight alone gave 0.126834).
  form->param_table.set(4, 60);
  form->param_table.set(5, 160);
  answer({"14", "", "0.044"});
  const std::string ring = run({"Simulate", "mu model", "Calc teta"});
  EXPECT_NEAR(parse_after(ring, "teta media det="), 0.094043, 1e-4) << ring;
}

}  // namespace

// An iteration count beyond the work limit for arg1's size (64 x 64 pixels: at most
// 4e8 / 4096 = 97656 iterations) is refused with a message before the deconvolution runs.
TEST_F(ProbeCtf, ProbeDeconvolutionRefusesAnIterationCountBeyondItsWorkLimit) {
  optics(64, 64, 0, 0);
  form->param_table.set(6, 6);
  put("flat", 64, 64, [](int, int) { return 1.0; }, nullptr, 64);
  const int before = count();
  for (const char* typed : {"1e9", "2000000000", "97657"}) {
    SCOPED_TRACE(typed);
    answer_deconvolution(typed, "0", 1, true);
    marvitel::testing::respond_message(ui::mrOk, "too long a deconvolution: at most 97656");
    testing::internal::CaptureStdout();
    form->tool_buttons[31]->user_mouse_down(ui::mbLeft, ui::ShiftState(), 1, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("turn"), std::string::npos);
    EXPECT_EQ(count(), before);
  }
}

namespace {

// The probes of Simulate > Beam are real-space waves over the extents of slots 52 and 53 (in A);
// the chi maps are reciprocal-space maps over the pixel counts divided by those extents (in 1/A).
TEST_F(ProbeCtf, BeamProbesAndChiMapsCarryTheirAxisUnits) {
  constexpr int nx = 64, ny = 128;
  constexpr double Lx = 19.3, Ly = 27.7;
  optics(nx, Lx, 100, 1, 22);
  form->param_table.set(53, Ly);
  form->param_table.set(55, ny);
  form->param_table.set(6, 22);
  struct expected {
    path command;
    double size_x, size_y;
    const char* unit;
  };
  const expected cases[] = {
      {{"Simulate", "Beam", "beam_probe1"}, Lx, Ly, "A"},
      {{"Simulate", "Beam", "beam_probe_try"}, Lx, Ly, "A"},
      {{"Simulate", "Chi->", "chi"}, nx / Lx, ny / Ly, "1/A"},
      {{"Simulate", "Chi->", "chi unwrap"}, nx / Lx, ny / Ly, "1/A"},
      {{"Simulate", "Chi->", "chi unwrap2"}, nx / Lx, ny / Ly, "1/A"},
  };
  for (const expected& e : cases) {
    SCOPED_TRACE(e.command.back());
    const int before = form->archive.count();
    run(e.command);
    ASSERT_GT(form->archive.count(), before);
    const immagini& a = arg1();
    EXPECT_NEAR(a.size_x, e.size_x, 1e-4 * e.size_x);
    EXPECT_NEAR(a.size_y, e.size_y, 1e-4 * e.size_y);
    EXPECT_STREQ(a.unit_x, e.unit);
    EXPECT_STREQ(a.unit_y, e.unit);
  }
}

}  // namespace
