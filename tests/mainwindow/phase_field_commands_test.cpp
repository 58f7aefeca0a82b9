// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on phase and gradient fields run through their menu entries: the vortex finder on
// oblong pixels, the inverse Laplacian of a complex image, the focal-series unit check, the names
// of the exit waves and contour lines, the dipole square's size, and the arrows on centred and
// oblong displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "processing/windows/tie_form.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class PhaseFieldCommands : public MenuFixture {
 protected:
  struct box {
    int n = 0;
    double x = 0, y = 0;  // centroid: canvas x (column), y (row)
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  };
  box red() {
    const gfx::Bitmap* b = form->immago1->Picture();
    box r;
    for (int y = 0; y < b->Height(); y++)
      for (int x = 0; x < b->Width(); x++)
        if (b->GetPixel(x, y) == gfx::clRed) {
          r.n++;
          r.x += x;
          r.y += y;
          r.left = std::min(r.left, x), r.right = std::max(r.right, x);
          r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
        }
    if (r.n > 0) r.x /= r.n, r.y /= r.n;
    return r;
  }
};

// The gradient of theta = atan2(y, x) about (20.3, 16.4) on 41 x 33 pixels of 0.5 x 2 A, laid out as
// Operations > Differential > Gradient lays it out (d/dx along the columns in the real part, d/dy
// along the rows in the imaginary part): the loop of six pixels a side about the core encloses
// 2 pi. The midpoint sum of the exact gradient along that square (computed in double precision in
// python: 6.167) is what a six-step loop can give; far from the core the loop encloses nothing.
TEST_F(PhaseFieldCommands, VortexOnOblongPixelsCirculatesTwoPi) {
  const double px = 0.5, py = 2.0;
  auto x = [&](int i) { return (i - 20.3) * px; };
  auto y = [&](int j) { return (j - 16.4) * py; };
  put("grad", 41, 33, [&](int i, int j) { return x(i) / (x(i) * x(i) + y(j) * y(j)); },
      [&](int i, int j) { return -y(j) / (x(i) * x(i) + y(j) * y(j)); }, 41 * px, 33 * py);
  run({"Special", "phase", "find vortex"});
  const immagini& L = arg1();
  double top = 0;
  for (int i = 0; i < L.nx; i++)
    for (int j = 0; j < L.ny; j++) top = std::max(top, std::fabs(static_cast<double>(L.re[i][j])));
  EXPECT_NEAR(top, 6.167, 0.15);
  EXPECT_NEAR(std::fabs(L.re[20][16]), 6.167, 0.15);
  EXPECT_LT(std::fabs(L.re[6][26]), 0.05);
  // A real image is no gradient field: refused, naming the layout.
  const int count = form->archive.count();
  put("real", 16, 16, [](int, int) { return 1.0; });
  respond_message(ui::mrOk, "along the columns (x) in the real part, along the rows (y) in the imaginary part");
  run({"Special", "phase", "find vortex"});
  EXPECT_EQ(form->archive.count(), count + 1);
}

// The loops reach the last centres whose square lies on the image, row 41 - 4 and column 33 - 4: a
// vortex core at (37.3, 29.4) is enclosed by the loop about (37, 29), 2 pi less the six-step error
// (it was left at 0 there). The rows and columns the loop cannot surround stay 0.
TEST_F(PhaseFieldCommands, VortexAtTheLastCentreIsFound) {
  auto x = [](int i) { return i - 37.3; };
  auto y = [](int j) { return j - 29.4; };
  put("grad", 41, 33, [&](int i, int j) { return x(i) / (x(i) * x(i) + y(j) * y(j)); },
      [&](int i, int j) { return -y(j) / (x(i) * x(i) + y(j) * y(j)); }, 41, 33);
  run({"Special", "phase", "find vortex"});
  const immagini& L = arg1();
  EXPECT_NEAR(std::fabs(L.re[37][29]), 2 * M_PI, 0.35);
  EXPECT_EQ(L.re[38][29], 0.0f);
  EXPECT_EQ(L.re[37][30], 0.0f);
}

// The wave exp(i theta), theta = atan2(y, x) about (20.3, 16.4) with x along the rows and y along
// the columns, on 41 x 33 pixels of 1 x 1 and of 0.5 x 2 A; also its phase alone, wrapped, in a real
// image. Gradient phase, then find vortex: the loop about the core encloses the circulation 2 pi of
// a unit vortex (closed form), less the error of six steps a side (the midpoint sum of the exact
// gradient along the square, 6.167 in python); far from the core it encloses nothing. The gradient
// of the real plane (cos theta), as a sine of the step per pixel, gave at most 2.15.
TEST_F(PhaseFieldCommands, GradientPhaseOfAVortexWaveCirculatesTwoPi) {
  const double two_pi = 2 * M_PI;
  for (const auto& [px, py] : {std::pair{1.0, 1.0}, std::pair{0.5, 2.0}})
    for (bool wave : {true, false}) {
      SCOPED_TRACE(std::to_string(px) + (wave ? " wave" : " phase"));
      auto theta = [&](int i, int j) { return std::atan2((j - 16.4) * py, (i - 20.3) * px); };
      if (wave)
        put("vortex", 41, 33, [&](int i, int j) { return std::cos(theta(i, j)); },
            [&](int i, int j) { return std::sin(theta(i, j)); }, 41 * px, 33 * py);
      else
        put("vortex phase", 41, 33, theta, nullptr, 41 * px, 33 * py);
      run({"Operations", "Differential", "Phase_der", "Gradient phase"});
      const immagini& G = arg1();
      ASSERT_EQ(G.type, 2);
      // Far from the core the centred step is the exact gradient: d theta / d column per A in the
      // real part, d theta / d row per A in the imaginary part.
      const double x = (30 - 20.3) * px, y = (8 - 16.4) * py, r2 = x * x + y * y;
      EXPECT_NEAR(G.re[30][8], x / r2, 0.02 * std::fabs(x / r2));
      EXPECT_NEAR(G.im[30][8], -y / r2, 0.02 * std::fabs(y / r2));
      run({"Special", "phase", "find vortex"});
      const immagini& L = arg1();
      double top = 0;
      for (int i = 0; i < L.nx; i++)
        for (int j = 0; j < L.ny; j++) top = std::max(top, static_cast<double>(L.re[i][j]));
      EXPECT_NEAR(top, two_pi, 0.1);
      EXPECT_NEAR(L.re[20][16], two_pi, 0.15);
      EXPECT_NEAR(L.re[6][26], 0.0, 0.05);
    }
}

// InverseLaplace of g = lap(psi) + i lap(phi) with psi, phi single Fourier modes on 40 x 30 pixels
// of 0.5 x 0.7 A: lap(cos(kx x) cos(ky y)) = -(kx^2 + ky^2) cos(kx x) cos(ky y) (closed form), so
// the solution is psi + i phi, both of zero mean. The imaginary plane was dropped and the result
// came out real.
TEST_F(PhaseFieldCommands, InverseLaplacianSolvesBothPlanes) {
  const int n = 40, m = 30;
  const double px = 0.5, py = 0.7;
  auto mode = [&](int a, int b) {
    const double kx = 2 * M_PI * a / (n * px), ky = 2 * M_PI * b / (m * py);
    return std::pair{[=](int i, int j) { return std::cos(kx * i * px) * std::cos(ky * j * py); }, kx * kx + ky * ky};
  };
  const auto [psi, k2psi] = mode(1, 2);
  const auto [phi, k2phi] = mode(3, 1);
  put("g", n, m, [&](int i, int j) { return -k2psi * psi(i, j); }, [&](int i, int j) { return -k2phi * phi(i, j); },
      n * px, m * py);
  run({"Operations", "Fourier math", "InverseLaplace"});
  const immagini& r = arg1();
  ASSERT_EQ(r.type, 2);
  ASSERT_NE(r.im, nullptr);
  for (int i = 0; i < n; i += 3)
    for (int j = 0; j < m; j += 2) {
      EXPECT_NEAR(r.re[i][j], psi(i, j), 1e-4) << i << " " << j;
      EXPECT_NEAR(r.im[i][j], phi(i, j), 1e-4) << i << " " << j;
    }
}

// A focal series whose axes are no lengths (a transform, in 1/A) cannot meet a defocus in
// micrometres: refused before anything is added, by the commands and by the TIE window.
TEST_F(PhaseFieldCommands, FocalSeriesMustBeCalibratedInLengths) {
  form->param_table.set(18, 200.0f);
  int ids[3];
  for (int k = 0; k < 3; k++) {
    immagini g(16, 16, 1);
    for (int i = 0; i < 16; i++)
      for (int j = 0; j < 16; j++) g.re[i][j] = 1.0f + 0.01f * k * i;
    g.set_size(2.0, 2.0);
    std::strcpy(g.unit_x, "1/A");
    std::strcpy(g.unit_y, "1/A");
    ids[k] = form->archive.add_image(g);
  }
  for (const char* entry : {"TIE4", "TIE5"}) {
    for (int k = 0; k < 3; k++) set_arg(k + 1, ids[k]);
    const int before = form->archive.count();
    answer({"1", "0"});
    respond_message(ui::mrOk, "is calibrated in 1/A x 1/A: the retrieval needs pixel sizes that are lengths");
    run({"Special", "TIE ->", entry});
    EXPECT_EQ(form->archive.count(), before) << entry;
  }
  run({"Functions", "TIE"});
  ASSERT_NE(TIEForm, nullptr);
  for (int k = 0; k < 3; k++) set_arg(k + 1, ids[k]);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "TIE: I- (arg1) is calibrated in 1/A");
  ::testing::internal::CaptureStdout();
  TIEForm->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), before);
}

// Results are named by what they hold: TIE4's exit wave by its two factors (it was " * sqrt(I0)"),
// the TIE window's contour lines after the phase they show (they were unnamed).
TEST_F(PhaseFieldCommands, ExitWaveAndContourLinesAreNamed) {
  form->param_table.set(18, 200.0f);
  auto bump = [](double a) {
    return [a](int i, int j) { return 1.0 + a * std::exp(-((i - 16.0) * (i - 16.0) + (j - 15.0) * (j - 15.0)) / 30.0); };
  };
  const int a = put("I-", 32, 32, bump(-0.05), nullptr, 32), b = put("I0", 32, 32, bump(0.0), nullptr, 32),
            c = put("I+", 32, 32, bump(0.05), nullptr, 32);
  set_arg(1, a), set_arg(2, b), set_arg(3, c);
  answer({"2"});
  run({"Special", "TIE ->", "TIE4"});
  EXPECT_STREQ(arg1().name, "exp(i TIE phase) * sqrt(I0)");
  set_arg(1, a), set_arg(2, b), set_arg(3, c);
  answer({"2", "0"});
  run({"Special", "TIE ->", "TIE5"});
  EXPECT_EQ(std::string(form->archive.get_image(form->archive.count() - 2).name).rfind("exp(i masked phase) * sqrt(I0) * ", 0),
            0u);

  run({"Functions", "TIE"});
  ASSERT_NE(TIEForm, nullptr);
  TIEForm->dedef->SetText("4");
  TIEForm->ContOn->SetChecked(true);
  set_arg(1, a), set_arg(2, b), set_arg(3, c);
  const int before = form->archive.count();
  ::testing::internal::CaptureStdout();
  TIEForm->Button1->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 2);
  EXPECT_STREQ(form->archive.get_image(before).name, "TIE_phase");
  EXPECT_STREQ(form->archive.get_image(before + 1).name, "sin(TIE_phase)");
}

// The size is the half-side of the square of dipoles, in pixels: 0 or below put the four segments
// on top of each other at the centre. Refused, naming the field, and nothing added.
TEST_F(PhaseFieldCommands, DipoleSquareRefusesASizeThatIsNotAboveZero) {
  put("w", 32, 24, [](int, int) { return 0.0; });
  for (const char* size : {"0", "-5"}) {
    const int before = form->archive.count();
    answer({size, "1"});
    respond_message(ui::mrOk, "Dipole square: the size (field 1) is " + std::string(size));
    run({"Tools", "Spec_curves", "morva", "dip", "Dipole square"});
    EXPECT_EQ(form->archive.count(), before) << size;
  }
  const int before = form->archive.count();
  answer({"3", "1"});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole square"});
  EXPECT_EQ(form->archive.count(), before + 1);
}

// A wave with a Gaussian blob at stored pixel (16, 44) and the phase 0.4 j. On a centred display
// the picture shows stored pixel k of an axis of n at (k + n/2) mod n (numpy.fft.fftshift), so the
// blob is seen at row 48, column 12, and the arrows must be drawn there: they point along the
// columns and are 20 pixels long, so their red lies about 10 pixels right of the blob.
TEST_F(PhaseFieldCommands, ArrowsAreDrawnWhereTheCentredViewShowsThePixel) {
  const auto a = [](int i, int j) { return std::exp(-((i - 16.0) * (i - 16.0) + (j - 44.0) * (j - 44.0)) / 72.0); };
  put("wave", 64, 64, [&](int i, int j) { return a(i, j) * std::cos(0.4 * j); },
      [&](int i, int j) { return a(i, j) * std::sin(0.4 * j); }, 64);
  arg1().set_zoom(1.0);
  arg1().centred = 1;
  form->archive.draw_arg1();
  answer({"1", "20", "8"});
  run({"Special", "Add arrow", "grad"});
  const box shown = red();
  ASSERT_GT(shown.n, 0);
  EXPECT_NEAR(shown.y, 48, 6);
  EXPECT_NEAR(shown.x, 22, 8);
}

// 48 rows x 96 columns of uniform intensity and the phase 0.4 j: the rings lie about the middle
// (24, 48), not about (24, 24), so the listed arrows average there. "grad" lists the current along
// the columns (sin 0.4 per pixel, nothing along the rows); "rot" turns it by a quarter.
TEST_F(PhaseFieldCommands, ArrowRingsCentreOnOblongImagesAndRotTurnsThem) {
  put("oblong", 48, 96, [](int, int j) { return std::cos(0.4 * j); }, [](int, int j) { return std::sin(0.4 * j); }, 48,
      96);
  arg1().set_zoom(1.0);
  for (const char* entry : {"grad", "rot"}) {
    SCOPED_TRACE(entry);
    form->archive.draw_arg1();
    answer({"1", "20", "8"});
    const std::string out = run({"Special", "Add arrow", entry});
    double rows = 0, cols = 0;
    int n = 0;
    for (size_t at = out.find("arrow "); at != std::string::npos; at = out.find("arrow ", at + 1)) {
      double r = 0, c = 0, along_rows = 0, along_columns = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "arrow %lf %lf %lf %lf", &r, &c, &along_rows, &along_columns), 4);
      rows += r, cols += c, n++;
      const bool grad = std::string(entry) == "grad";
      EXPECT_NEAR(grad ? along_columns : along_rows, std::sin(0.4), 1e-5);
      EXPECT_NEAR(grad ? along_rows : along_columns, 0.0, 1e-5);
    }
    ASSERT_GT(n, 0);
    EXPECT_NEAR(rows / n, 24, 1.0);
    EXPECT_NEAR(cols / n, 48, 1.0);
    EXPECT_GT(red().n, 0);
  }
}

}  // namespace
