// SPDX-License-Identifier: GPL-3.0-or-later
// The differential, spot-filter, Wiener, correlation, deconvolution and noise commands of the
// Operations menu and the Fourier tool buttons, run headless through their handlers: values
// against closed forms or independent sums, results in the right list, operands untouched.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/small_numeric.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "platform/chart/series.h"
#include "platform/headless/answers.h"
#include "processing/regualarisation.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::unused_answers;

namespace {

using handler_fn = void (TForm1::*)(ui::Component*);
using cplx = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

class OperationsFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override {
    EXPECT_EQ(unused_answers(), "");
    marvitel::testing::clear_answers();
    form->Free();
  }

  // Appends an image with values f(i, j) (complex when complex_image) and extents (0: default).
  int put(const char* name, int rows, int columns, bool complex_image, const std::function<cplx(int, int)>& f,
          double extent_x = 0, double extent_y = 0) {
    immagini image(rows, columns, complex_image ? 2 : 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        const cplx v = f(i, j);
        image.re[i][j] = static_cast<float>(v.real());
        if (complex_image) image.im[i][j] = static_cast<float>(v.imag());
      }
    image.set_name(name);
    if (extent_x > 0) image.set_size(extent_x, extent_y);
    return form->archive.add_image(image);
  }
  void set_arg(int k, int index, int list = 1) {
    form->archive.arg_index[k - 1] = index;
    form->archive.arg_list[k - 1] = list;
  }
  std::string run(handler_fn h) {
    ::testing::internal::CaptureStdout();
    (form->*h)(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string right_button(void (TForm1::*h)(ui::Component*, ui::MouseButton, ui::ShiftState, int, int)) {
    ::testing::internal::CaptureStdout();
    (form->*h)(nullptr, ui::mbRight, ui::ShiftState(), 0, 0);
    return ::testing::internal::GetCapturedStdout();
  }
  immagini& arg1() { return form->archive.get_arg(1); }
  // Element i of the first or the second list (element 0 is the hidden image; operand index k
  // names element k + 1).
  immagini& first(int i) { return form->archive.get_image(i); }
  immagini& second(int i) { return form->archive.get_image_in(i, 1); }
  std::string name_of(const immagini& image) {
    char buffer[120];
    image.get_name(buffer);
    return buffer;
  }

  TForm1* form = nullptr;
};

cplx at(const immagini& image, int i, int j) {
  return {image.re[i][j], image.type == 2 && image.im ? image.im[i][j] : 0.0};
}

// The number printed after `key` in the console text (NaN when absent).
double printed(const std::string& console, const std::string& key) {
  const size_t p = console.find(key);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(console.c_str() + p + key.size(), nullptr);
}

void expect_bit_identical(const immagini& a, const immagini& b) {
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  ASSERT_EQ(a.type, b.type);
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      ASSERT_EQ(a.re[i][j], b.re[i][j]) << i << "," << j;
      if (a.type == 2) {
        ASSERT_EQ(a.im[i][j], b.im[i][j]) << i << "," << j;
      }
    }
}

// |DFT|^2 of an image, by direct sums over rows then columns (independent of the image transforms).
std::vector<double> power_spectrum(const immagini& image) {
  const int n = image.nx, m = image.ny;
  std::vector<cplx> rows(static_cast<size_t>(n) * m), out(rows.size());
  for (int i = 0; i < n; i++)
    for (int v = 0; v < m; v++) {
      cplx s = 0;
      for (int j = 0; j < m; j++) s += at(image, i, j) * std::polar(1.0, -2 * pi * v * j / m);
      rows[static_cast<size_t>(i) * m + v] = s;
    }
  std::vector<double> p(rows.size());
  for (int u = 0; u < n; u++)
    for (int v = 0; v < m; v++) {
      cplx s = 0;
      for (int i = 0; i < n; i++) s += rows[static_cast<size_t>(i) * m + v] * std::polar(1.0, -2 * pi * u * i / n);
      p[static_cast<size_t>(u) * m + v] = std::norm(s);
    }
  return p;
}

// ------------------------------------------------------------------ differential

// f = 3 row + 5 col with 0.5 A pixels: d/dx (columns) = 10, d/dy (rows) = 6 away from the first
// row and column, where the periodic backward difference wraps.
TEST_F(OperationsFilters, DerivativesOfAPlaneInPhysicalUnits) {
  const int n = 8;
  const int fi = put("f", n, n, false, [](int i, int j) { return cplx(3.0 * i + 5.0 * j, 0); }, 0.5 * n, 0.5 * n);
  const immagini f(arg1());
  struct Case {
    const char* caption;
    handler_fn handler;
    cplx inside;
  };
  const Case cases[] = {
      {"Diffrentiate_x", &TForm1::Diffrentiate1Click, {10, 0}},
      {"Differentiate_y", &TForm1::Differentiatey1Click, {6, 0}},
      {"Gradient", &TForm1::Gradient1Click, {10, 6}},
      {"Curl", &TForm1::curl1Click, {6, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    set_arg(1, fi);
    const int before = form->archive.count();
    run(c.handler);
    ASSERT_EQ(form->archive.count(), before + 1);
    for (int i = 1; i < n; i++)
      for (int j = 1; j < n; j++) EXPECT_NEAR(std::abs(at(arg1(), i, j) - c.inside), 0.0, 1e-4) << i << "," << j;
    expect_bit_identical(form->archive.get_image(fi + 1), f);
  }
}

// The line integral of the gradient gives the image back, less its first pixel.
TEST_F(OperationsFilters, LineIntegralOfTheGradient) {
  put("f", 7, 9, false, [](int i, int j) { return cplx(std::sin(0.4 * i) * j + 0.1 * i * i, 0); }, 3.5, 2.25);
  const immagini f(arg1());
  run(&TForm1::Gradient1Click);
  run(&TForm1::lineintegral1Click);
  ASSERT_EQ(form->archive.count(), 4);
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 9; j++) EXPECT_NEAR(arg1().re[i][j], f.re[i][j] - f.re[0][0], 1e-4) << i << "," << j;
  // A real image is one component of a gradient: refused, where the other was taken as 0.
  set_arg(1, 0);
  respond_message(ui::mrOk, "Line integral: f is real: it needs a gradient field");
  run(&TForm1::lineintegral1Click);
  EXPECT_EQ(form->archive.count(), 4);
}

// Integrate_x undoes Diffrentiate_x and Integrate_y undoes Differentiate_y up to a constant along
// the axis, on an oblong image with pixels of 0.5 x 0.25 A; the result keeps units and centre.
TEST_F(OperationsFilters, IntegrateUndoesTheDerivativeOfItsAxis) {
  const auto f = [](int i, int j) { return std::sin(i + 2.0 * j) + 0.1 * i * j; };
  for (const bool x_axis : {true, false}) {
    put("f", 6, 5, false, [&](int i, int j) { return cplx(f(i, j), 0); }, 3.0, 1.25);
    arg1().centre[0] = 2.0f;
    arg1().centre[1] = 3.0f;
    run(x_axis ? &TForm1::Diffrentiate1Click : &TForm1::Differentiatey1Click);
    run(x_axis ? &TForm1::Integrate1Click : &TForm1::Integratey1Click);
    const immagini& r = arg1();
    EXPECT_DOUBLE_EQ(r.size_x, 3.0);
    EXPECT_DOUBLE_EQ(r.size_y, 1.25);
    EXPECT_STREQ(r.unit_x, "A");
    EXPECT_EQ(r.centre[0], 2.0f);
    EXPECT_EQ(r.centre[1], 3.0f);
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 5; j++) {
        const double c = x_axis ? r.re[i][0] - f(i, 0) : r.re[0][j] - f(0, j);
        EXPECT_NEAR(r.re[i][j] - f(i, j), c, 1e-5) << x_axis << " " << i << "," << j;
      }
  }
}

// Lz of an l = 1 vortex r exp(-r^2 / 2) exp(i (phi + 0.05 x)), r^2 = (x^2 + y^2) / 64, about the
// middle of a 64 x 96 image (x along the columns from 48, y along the rows from 32): numpy's
// sum(Im-part of the expectation of x d/dy - y d/dx with numpy.gradient) gives -0.995479.
TEST_F(OperationsFilters, AngularMomentumOfAVortexOnAnOblongImage) {
  put("vortex", 64, 96, true, [](int i, int j) {
    const double y = i - 32, x = j - 48, r2 = (x * x + y * y) / 64.0;
    return std::sqrt(r2) * std::exp(-r2 / 2) * std::polar(1.0, std::atan2(y, x) + 0.05 * x);
  });
  const std::string console = run(&TForm1::Lz1Click);
  EXPECT_NEAR(printed(console, "Lz="), -0.995479, 2e-3) << console;
}

// The differential results lie on arg1's pixels: they keep its extents, units and centre.
TEST_F(OperationsFilters, DifferentialResultsKeepUnitsAndCentre) {
  const int fi = put("f", 8, 12, false, [](int i, int j) { return cplx(std::sin(0.5 * i) + 0.2 * j * j, 0); }, 2.0, 3.0);
  std::strcpy(arg1().unit_x, "1/A");
  std::strcpy(arg1().unit_y, "1/A");
  arg1().centre[0] = 6.0f;
  arg1().centre[1] = 4.0f;
  for (handler_fn h : {&TForm1::Diffrentiate1Click, &TForm1::Differentiatey1Click, &TForm1::Gradient1Click,
                       &TForm1::curl1Click, &TForm1::Laplacian1Click, &TForm1::Integrate1Click,
                       &TForm1::Integratey1Click}) {
    set_arg(1, fi);
    run(h);
    const immagini& r = arg1();
    EXPECT_STREQ(r.unit_x, "1/A");
    EXPECT_STREQ(r.unit_y, "1/A");
    EXPECT_EQ(r.centre[0], 6.0f);
    EXPECT_EQ(r.centre[1], 4.0f);
    EXPECT_DOUBLE_EQ(r.size_x, 2.0);
    EXPECT_DOUBLE_EQ(r.size_y, 3.0);
  }
}

// The Laplacian of a periodic f = cos(2 pi 3 j / 16) + sin(2 pi 2 i / 8) on 8 x 16 pixels of
// 0.5 x 0.25 A is the 5-point stencil's closed form: -(4 / h^2) sin^2(pi k / N) f_k per term.
TEST_F(OperationsFilters, LaplacianIsTheFivePointStencil) {
  const double kx = 2 * M_PI * 3 / 16, ky = 2 * M_PI * 2 / 8;
  put("f", 8, 16, false, [&](int i, int j) { return cplx(std::cos(kx * j) + std::sin(ky * i), 0); }, 4.0, 4.0);
  run(&TForm1::Laplacian1Click);
  const double hx = 0.25, hy = 0.5;
  const double ax = -4 / (hx * hx) * std::pow(std::sin(kx / 2), 2), ay = -4 / (hy * hy) * std::pow(std::sin(ky / 2), 2);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++)
      EXPECT_NEAR(arg1().re[i][j], ax * std::cos(kx * j) + ay * std::sin(ky * i), 1e-4) << i << "," << j;
}

// A wrapped phase ramp 0.3 rad per column on columns of 0.25 A (8 x 40 pixels over 4 x 10 A): the
// phase derivative "y" is 0.3 / 0.25 = 1.2 rad/A away from the periodic seam, "x" is 0; the
// gradient holds (y, x); the Laplacian of the phase vanishes inside. Values by hand.
TEST_F(OperationsFilters, PhaseDerivativesOfAWrappedRamp) {
  const int pi_ = put("ramp", 8, 40, false, [](int, int j) { return cplx(std::remainder(0.3 * j, 2 * pi), 0); }, 4.0, 10.0);
  struct Case {
    const char* caption;
    handler_fn handler;
    cplx inside;
  };
  const Case cases[] = {
      {"Deriva y phase", &TForm1::derivayphase1Click, {1.2, 0}},
      {"Deriva x phase", &TForm1::Derivaxphase1Click, {0, 0}},
      {"Gradient phase", &TForm1::Gradientphase1Click, {1.2, 0}},
      {"Laplacian phase", &TForm1::Laplacianphase1Click, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    set_arg(1, pi_);
    run(c.handler);
    for (int i = 0; i < 8; i++)
      for (int j = 1; j <= 38; j++) EXPECT_NEAR(std::abs(at(arg1(), i, j) - c.inside), 0.0, 2e-5) << i << "," << j;
  }
  EXPECT_EQ(name_of(arg1()), "Laplacian Ph");
}

// A wrapped phase a cos(kx j) + b cos(ky i) on a periodic grid of 24 x 32 pixels over 12 x 64 A
// (0.5 A rows, 2 A columns): "Laplacian phase" is the 5-point Laplacian of the smooth phase,
// -4 sin^2(k/2) / h^2 per axis times each cosine (closed form, k in rad per pixel). Given as a wave
// exp(i phase), the phase is its argument: the same Laplacian.
TEST_F(OperationsFilters, LaplacianPhaseIsTheFivePointStencilOfTheSmoothPhase) {
  const double a = 4, b = 2.5, kx = 2 * pi / 32, ky = 2 * pi * 2 / 24, hx = 2.0, hy = 0.5;
  auto phase = [&](int i, int j) { return a * std::cos(kx * j) + b * std::cos(ky * i); };
  const double ax = -4 * std::pow(std::sin(kx / 2), 2) / (hx * hx), ay = -4 * std::pow(std::sin(ky / 2), 2) / (hy * hy);
  for (bool wave : {false, true}) {
    SCOPED_TRACE(wave ? "wave" : "phase");
    if (wave)
      put("wave", 24, 32, true, [&](int i, int j) { return std::polar(1.0, phase(i, j)); }, 12.0, 64.0);
    else
      put("phase", 24, 32, false, [&](int i, int j) { return cplx(std::remainder(phase(i, j), 2 * pi), 0); }, 12.0, 64.0);
    run(&TForm1::Laplacianphase1Click);
    for (int i = 0; i < 24; i++)
      for (int j = 0; j < 32; j++)
        ASSERT_NEAR(arg1().re[i][j], a * ax * std::cos(kx * j) + b * ay * std::cos(ky * i), 1e-4) << i << "," << j;
  }
}

TEST_F(OperationsFilters, UnwrapGivesTheSmoothPhaseBack) {
  auto phase = [](int i, int j) { return 0.004 * ((i - 20.0) * (i - 20.0) + 0.5 * (j - 40.0) * (j - 40.0)) + 0.05 * j; };
  put("wrapped", 64, 64, false, [&](int i, int j) { return cplx(std::remainder(phase(i, j), 2 * pi), 0); });
  const immagini x1(arg1());
  run(&TForm1::uw1Click);
  ASSERT_EQ(form->archive.count(), 3);
  const double offset = arg1().re[0][0] - phase(0, 0);
  EXPECT_NEAR(std::remainder(offset, 2 * pi), 0.0, 1e-4);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) ASSERT_NEAR(arg1().re[i][j] - phase(i, j), offset, 1e-4) << i << "," << j;
  expect_bit_identical(form->archive.get_image(1), x1);
}

// r^|m| exp(-r^2 / 16^2) exp(i m theta), theta from the column axis towards the rows: Lz prints -m.
TEST_F(OperationsFilters, AngularMomentumOfVortices) {
  for (int m : {1, 2, -1, 3}) {
    SCOPED_TRACE(m);
    put("vortex", 128, 128, true, [m](int i, int j) {
      const double y = i - 64.0, x = j - 64.0, r = std::hypot(x, y);
      return std::polar(std::pow(r, std::abs(m)) * std::exp(-r * r / 256.0), m * std::atan2(y, x));
    });
    const int before = form->archive.count();
    const std::string console = run(&TForm1::Lz1Click);
    EXPECT_NEAR(printed(console, "Lz="), -m, 0.01 * std::abs(m)) << console;
    EXPECT_EQ(form->archive.count(), before);
  }
  // <n> asks w and L (200 offered), prints its value and appends nothing; Cancel prints nothing.
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "w");
    EXPECT_EQ(q.question2->Caption(), "L");
    EXPECT_EQ(q.answer2->Text(), "200");
    q.answer1->user_set_text("10");
  });
  const int before = form->archive.count();
  EXPECT_NE(run(&TForm1::n6Click).find("<n>="), std::string::npos);
  respond_modal<Tquest_form>("quest_form", [](Tquest_form&) {}, ui::mrCancel);
  EXPECT_EQ(run(&TForm1::n6Click), "");
  EXPECT_EQ(form->archive.count(), before);
  // L beyond an int (1e10) or not whole is refused with a message, nothing printed.
  for (const char* L : {"1e10", "2.5"}) {
    respond_modal<Tquest_form>("quest_form", [L](Tquest_form& q) {
      q.answer1->user_set_text("10");
      q.answer2->user_set_text(L);
    });
    respond_message(ui::mrOk, std::string("L must be a whole number from -2147483647 to 2147483647: ") +
                                      (L[0] == '1' ? "1e+10" : "2.5") + " is refused");
    EXPECT_EQ(run(&TForm1::n6Click).find("<n>="), std::string::npos) << L;
  }
}

// The wrapped phase 0.5 per column jumps by 2 pi between columns 12 and 13 and 25 and 26: the
// line image is 1 exactly on the columns after the jumps.
TEST_F(OperationsFilters, SinglelineMarksThePhaseJumps) {
  put("ramp", 6, 32, false, [](int, int j) { return cplx(0.5 * j, 0); });
  run(&TForm1::peakline1Click);
  for (int i = 0; i < 6; i++)
    for (int j = 1; j < 32; j++) {
      const bool jump = std::floor(0.5 * j / (2 * pi)) != std::floor(0.5 * (j - 1) / (2 * pi));
      EXPECT_EQ(arg1().re[i][j], jump ? 1.0f : 0.0f) << i << "," << j;
    }
}

// The helicity densities against sums over the two components written out pixel by pixel.
TEST_F(OperationsFilters, HelicityAppendsBothDensities) {
  const int n = 6, m = 5;
  auto p1 = [](int i, int j) { return cplx(std::cos(0.7 * i - 0.2 * j), 0.3 * i + 0.1 * j * j); };
  auto p2 = [](int i, int j) { return cplx(0.5 + 0.1 * i * j, std::sin(0.4 * j + 0.9 * i)); };
  const int i2 = put("psi2", n, m, true, p2, 2.0 * n, 4.0 * m);
  put("psi1", n, m, true, p1, 2.0 * n, 4.0 * m);
  set_arg(2, i2);
  run(&TForm1::helicity1Click);
  ASSERT_EQ(form->archive.count(), 5);
  EXPECT_EQ(form->archive.arg_index[0], 3);  // element 4
  const double hx = 4.0, hy = 2.0;  // column and row pixel sizes
  auto dx = [&](auto f, int i, int j) { return (f(i, j) - f(i, (j + m - 1) % m)) / hx; };
  auto dy = [&](auto f, int i, int j) { return (f(i, j) - f((i + n - 1) % n, j)) / hy; };
  const cplx I(0, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const cplx c1 = std::conj(p1(i, j)), c2 = std::conj(p2(i, j));
      const cplx h1 = c1 * dx(p2, i, j) + c2 * dx(p1, i, j) + I * c1 * dy(p2, i, j) - I * c2 * dy(p1, i, j);
      const cplx h2 =
          c1 * dx(p1, i, j) + c2 * dx(p2, i, j) + I * c1 * dy(p2, i, j) + c1 * dy(p1, i, j) + c2 * dy(p2, i, j);
      EXPECT_NEAR(std::abs(at(first(3), i, j) - h1), 0.0, 1e-4) << i << "," << j;
      EXPECT_NEAR(std::abs(at(first(4), i, j) - h2), 0.0, 1e-4) << i << "," << j;
    }
}

// ------------------------------------------------------------------ Fourier and spot filters

TEST_F(OperationsFilters, DiffractogramsAndSwapsGoToTheirLists) {
  const int n = 16;
  const int xi = put("x", n, n, false, [](int i, int j) { return cplx(1.0 + 0.1 * i - 0.05 * j, 0); });
  const immagini x1(arg1());
  // rem edges: the image times a window that is 0 on the first row and column and pi^2/4 in the middle.
  run(&TForm1::remedges1Click);
  EXPECT_EQ(form->archive.count(), 3);
  for (int k = 0; k < n; k++) {
    EXPECT_NEAR(arg1().re[0][k], 0.0, 1e-4);
    EXPECT_NEAR(arg1().re[k][0], 0.0, 1e-4);
  }
  EXPECT_NEAR(arg1().re[n / 2][n / 2], x1.re[n / 2][n / 2] * pi * pi / 4, 1e-3);
  const immagini window(arg1());

  // diffractogram: the windowed image to the first list, its transform to the second.
  set_arg(1, xi);
  run(&TForm1::diffractogram1Click);
  EXPECT_EQ(form->archive.count(), 4);
  ASSERT_EQ(form->archive.count2, 2);
  expect_bit_identical(first(3), window);
  immagini want(window);
  want.fft_inplace_plus();
  expect_bit_identical(second(1), want);

  // Tool button 18: the transform alone; its right button the diffractogram shown centred.
  set_arg(1, xi);
  run(&TForm1::ToolButton18Click);
  ASSERT_EQ(form->archive.count2, 3);
  immagini t;
  t.fft_backward(x1);
  expect_bit_identical(second(2), t);
  set_arg(1, xi);
  right_button(&TForm1::ToolButton18MouseUp);
  ASSERT_EQ(form->archive.count2, 4);
  expect_bit_identical(second(3), want);
  EXPECT_EQ(second(3).get_centred(), 1 - want.get_centred());
  EXPECT_EQ(form->archive.count(), 4);

  // Tool button 15's right button swaps the pixels and toggles the centred display.
  set_arg(1, xi);
  right_button(&TForm1::ToolButton15MouseDown);
  ASSERT_EQ(form->archive.count(), 5);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) EXPECT_EQ(arg1().re[i][j], x1.re[(i + n / 2) % n][(j + n / 2) % n]);
  EXPECT_EQ(arg1().get_centred(), 1 - x1.get_centred());
  expect_bit_identical(form->archive.get_image(xi + 1), x1);
}

// The transform of a plane wave of frequency (10.2, -6.1) shown centred, its region round the
// spot: single spot and tool button 20 centre their filter on the brightest pixel, the spot to
// the nearest pixel.
TEST_F(OperationsFilters, SpotFiltersFindThePlaneWaveSpot) {
  const int n = 64;
  put("wave", n, n, true, [](int i, int j) { return std::polar(1.0, 2 * pi * (10.2 * i - 6.1 * j) / 64); });
  run(&TForm1::ToolButton18Click);
  immagini& ft = arg1();
  if (ft.get_centred() == 0) ft.toggle_centred();
  ft.set_log(0);  // the spot is found on the values shown: linear modulus
  // The spot: the largest modulus, found here by a plain search.
  int si = 0, sj = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (std::abs(at(ft, i, j)) > std::abs(at(ft, si, sj))) si = i, sj = j;
  EXPECT_EQ(si, (n - 10) % n);  // the transform of exp(+) puts frequency k at -k
  EXPECT_EQ(sj, 6);
  // A region of 11 x 11 display pixels about the spot, off its centre by two pixels.
  const int dr = (si + n / 2) % n, dc = (sj + n / 2) % n;
  ft.set_roi(centred_view_framing::framed(ft, image_rect{dc - 3, dr - 7, dc + 8, dr + 4}));
  const immagini spectrum(ft);
  const int spectrum_index = form->archive.arg_index[0];
  const float centre[2] = {static_cast<float>(si), static_cast<float>(sj)};

  // single spot, smooth and centred: the gaussian filter about the spot.
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), " radius in A-1");
    EXPECT_TRUE(q.checks[0]->Checked());
    EXPECT_FALSE(q.checks[2]->Checked());
    EXPECT_TRUE(q.checks[4]->Checked());
    EXPECT_EQ(q.checks[2]->Caption(), "std");
    q.answer1->user_set_text("0.05");
  });
  run(&TForm1::singlespot1Click);
  ASSERT_EQ(form->archive.count2, 3);
  immagini want(spectrum);
  want.filter_radial(gauss_weight, centre, 0.05f);
  expect_bit_identical(arg1(), want);

  // Not smooth: only the disc about the spot is kept.
  set_arg(1, spectrum_index, 2);
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("0.05");
    q.checks[0]->SetChecked(false);
  });
  run(&TForm1::singlespot1Click);
  want.assign(spectrum);
  const int c[2] = {si, sj};
  want.mask_circle(c, 0.05f, 1);
  expect_bit_identical(arg1(), want);

  // Tool button 20 prints the spot in the centred layout and in the array. Its filter is no wider
  // than a third of the spot's distance from the zero frequency (here 11.66 / 3 pixels, narrower
  // than the region's half width), and nothing outside the region stays.
  const double third = std::hypot(dr - n / 2, dc - n / 2) / 3;
  auto clear_outside = [&](immagini& im) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        // The region's stored pixels (it runs on past the stored edge where it was framed over the
        // middle of the centred view).
        const image_rect& r = ft.roi();
        if ((i - r.top + n) % n < r.bottom - r.top && (j - r.left + n) % n < r.right - r.left) continue;
        im.re[i][j] = 0;
        im.im[i][j] = 0;
      }
  };
  for (int choice : {0, 1, 2}) {
    SCOPED_TRACE(choice);
    form->edit_options().filterset2 = choice;
    set_arg(1, spectrum_index, 2);
    const std::string console = run(&TForm1::ToolButton20Click);
    EXPECT_NEAR(printed(console, "c= "), dr, 0.5) << console;
    EXPECT_NEAR(printed(console, "c swap= "), si, 0.5) << console;
    EXPECT_NE(console.find("radius was 5.500000"), std::string::npos);
    want.assign(spectrum);
    radial_shape_fn f = choice == 0 ? gauss_weight : choice == 1 ? gauss4_weight : step_weight;
    want.filter_radial(f, centre,
                       std::min(spectrum.pixel_to_length_centred(5.5, 0, 0), spectrum.pixel_to_length_centred(third, 0, 0)));
    clear_outside(want);
    expect_bit_identical(arg1(), want);
  }
  // The right button filters about the same spot without printing it.
  set_arg(1, spectrum_index, 2);
  const std::string console = right_button(&TForm1::ToolButton20MouseDown);
  EXPECT_EQ(console.find("c= "), std::string::npos);
  EXPECT_NE(console.find("radius was"), std::string::npos);
  expect_bit_identical(form->archive.get_image_in(spectrum_index + 1, 1), spectrum);

  // Cancel appends nothing.
  const int before = form->archive.count2;
  respond_modal<Tquest_form>("quest_form", [](Tquest_form&) {}, ui::mrCancel);
  run(&TForm1::singlespot1Click);
  EXPECT_EQ(form->archive.count2, before);

  // No region drawn ({0,0,0,0}, what a click leaves) is the whole image: tool button 20, its right
  // button and "single spot" give bit for bit what the region on the whole image gives, and the
  // radius "single spot" proposes is half the width, 32 pixels of the transform.
  auto filtered = [&](const image_rect& region, int how) {
    set_arg(1, spectrum_index, 2);
    arg1().set_roi(region);
    if (how == 0) run(&TForm1::ToolButton20Click);
    if (how == 1) right_button(&TForm1::ToolButton20MouseDown);
    if (how == 2) {
      respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
        EXPECT_NEAR(std::atof(q.answer1->Text().c_str()), 32 * spectrum.size_y / n, 1e-6 * spectrum.size_y);
      });
      run(&TForm1::singlespot1Click);
    }
    EXPECT_EQ(form->archive.arg_list[0], 2);  // a new Fourier result
    return immagini(arg1());
  };
  for (int how : {0, 1, 2}) {
    SCOPED_TRACE(how);
    const immagini none = filtered(image_rect{0, 0, 0, 0}, how);
    const immagini whole = filtered(image_rect{0, 0, n, n}, how);
    expect_bit_identical(none, whole);
  }
}

// On odd oblong sides the region is drawn on the centred view, where numpy.fft.fftshift puts stored
// pixel k at (k + n // 2) mod n. The transform of a plane wave of whole frequencies (5, -7) has one
// spot; tool button 20 prints it at its view position and at its stored one, and "single spot"
// with a radius of 0 keeps exactly that pixel (one pixel off, it kept nothing).
TEST_F(OperationsFilters, SpotFiltersOnOddSidesTakeTheSpotWhereTheViewShowsIt) {
  for (const auto& [R, C] : {std::pair{41, 63}, std::pair{97, 131}}) {
    SCOPED_TRACE(std::to_string(R) + " x " + std::to_string(C));
    put("wave", R, C, true, [R, C](int i, int j) { return std::polar(1.0, 2 * pi * (5.0 * i / R - 7.0 * j / C)); });
    run(&TForm1::ToolButton18Click);
    immagini& ft = arg1();
    if (ft.get_centred() == 0) ft.toggle_centred();
    ft.set_log(0);
    int si = 0, sj = 0;
    for (int i = 0; i < R; i++)
      for (int j = 0; j < C; j++)
        if (std::abs(at(ft, i, j)) > std::abs(at(ft, si, sj))) si = i, sj = j;
    // numpy.fft.fftshift's view position of stored (si, sj).
    const int dr = (si + R / 2) % R, dc = (sj + C / 2) % C;
    ft.set_roi(centred_view_framing::framed(ft, image_rect{dc - 4, dr - 4, dc + 5, dr + 5}));
    const immagini spectrum(ft);
    const int index = form->archive.arg_index[0];

    const std::string console = run(&TForm1::ToolButton20Click);
    EXPECT_NEAR(printed(console, "c= "), dr, 0.5) << console;
    EXPECT_NEAR(printed(console, "c swap= "), si, 0.5) << console;
    EXPECT_NEAR(std::abs(at(arg1(), si, sj)), std::abs(at(spectrum, si, sj)), 1e-5 * std::abs(at(spectrum, si, sj)));

    set_arg(1, index, 2);
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      q.answer1->user_set_text("0");
      q.checks[0]->SetChecked(false);  // the disc, not the gaussian
    });
    run(&TForm1::singlespot1Click);
    for (int i = 0; i < R; i++)
      for (int j = 0; j < C; j++) {
        const bool spot = i == si && j == sj;
        ASSERT_EQ(at(arg1(), i, j), spot ? at(spectrum, i, j) : cplx(0, 0)) << i << "," << j;
      }
  }
}

// ------------------------------------------------------------------ Wiener filters

immagini noisy_image(int n, double sigma, unsigned seed, const std::function<double(int, int)>& signal) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  immagini image(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) image.re[i][j] = static_cast<float>(signal(i, j) + noise(gen));
  image.set_name("noisy");
  return image;
}

// A 64 x 64 pattern with white noise of sigma 0.3: "type 1" takes as noise level the mean power of
// the highest frequencies, N sigma^2 (about 4096 x 0.09 = 369), where it took a sixteenth of it;
// "type 2" the mean power of the spectrum's weak class (the strong class's mean, the level the
// text names, damps the lattice's own spots under the methods below: rms 0.373 against 0.300 for
// the input), and both types bring the image closer to the clean pattern than the noisy input is.
TEST_F(OperationsFilters, WienerFiltersLowerTheNoise) {
  const int n = 64;
  auto clean = [](int i, int j) { return std::cos(2 * pi * (3 * i + j) / 64.0) + 0.5 * std::sin(2 * pi * 5 * j / 64.0); };
  form->archive.add_image(noisy_image(n, 0.3, 11, clean));
  const int xi = form->archive.arg_index[0];
  auto rms_to_clean = [&](const immagini& a) {
    double s = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) s += std::pow(a.re[i][j] - clean(i, j), 2);
    return std::sqrt(s / (n * n));
  };
  const double input = rms_to_clean(arg1());
  // The noise's own power per frequency, N times its sample variance; the mean over the 961
  // frequencies of the central half scatters by about 4 % (numpy, 200 seeds).
  const double noise_power = n * n * input * input;
  // "type 2" takes the lower level of the power spectrum: the mean power of the class below
  // sqrt(smallest positive power x largest power), the zero frequency left out of the classes. The
  // spectrum here is a plain two-dimensional DFT in double precision, row by row then column by column.
  double weak_class = 0;
  {
    std::vector<std::complex<double>> f(static_cast<size_t>(n * n)), g(static_cast<size_t>(n * n));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) f[static_cast<size_t>(i * n + j)] = arg1().re[i][j];
    auto twiddle = [n](int k) { return std::polar(1.0, -2 * pi * k / n); };
    for (int i = 0; i < n; i++)
      for (int v = 0; v < n; v++) {
        std::complex<double> sum = 0;
        for (int j = 0; j < n; j++) sum += f[static_cast<size_t>(i * n + j)] * twiddle(v * j % n);
        g[static_cast<size_t>(i * n + v)] = sum;
      }
    std::vector<double> power(static_cast<size_t>(n * n));
    for (int u = 0; u < n; u++)
      for (int v = 0; v < n; v++) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; i++) sum += g[static_cast<size_t>(i * n + v)] * twiddle(u * i % n);
        power[static_cast<size_t>(u * n + v)] = std::norm(sum);
      }
    double smallest = power[0], largest = power[0];
    for (double p : power) {
      if (p > 0 && p < smallest) smallest = p;
      largest = std::max(largest, p);
    }
    const double threshold = std::sqrt(smallest * largest);
    double sum = 0;
    int count = 0;
    for (size_t k = 1; k < power.size(); k++)
      if (power[k] < threshold) sum += power[k], count++;
    weak_class = sum / count;
  }
  form->edit_options().set_conv_meth = 1;
  form->edit_options().filt_type = 1;
  for (handler_fn h : {&TForm1::outerzone1Click, &TForm1::geothereshold1Click}) {
    set_arg(1, xi);
    const std::string console = run(h);
    if (h == &TForm1::outerzone1Click) {
      EXPECT_NEAR(printed(console, "thereshold of noise is "), noise_power, 0.15 * noise_power) << console;
    } else {
      EXPECT_NEAR(printed(console, "thereshold of noise is "), weak_class, 0.01 * weak_class) << console;
    }
    EXPECT_LT(rms_to_clean(arg1()), 0.7 * input) << console;
  }
  // Under the direct (0) and padded (2) methods the kernel acts on the periodic frame as the
  // transform's product does: the mean of the lattice (numpy: the clean image's mean is 0, the
  // noisy one's that of the noise) stays, and the noise drops as under method 1. Offset by 10 so
  // that a darkened edge shows in the mean.
  form->archive.add_image(noisy_image(n, 0.3, 11, [&](int i, int j) { return 10 + clean(i, j); }));
  const int yi = form->archive.arg_index[0];
  const immagini offset(arg1());
  double mean_in = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) mean_in += offset.re[i][j];
  mean_in /= n * n;
  for (int method : {0, 2}) {
    for (handler_fn h : {&TForm1::outerzone1Click, &TForm1::geothereshold1Click, &TForm1::ToolButton24Click}) {
      SCOPED_TRACE(method);
      form->edit_options().set_conv_meth = method;
      set_arg(1, yi);
      const int before = form->archive.count();
      run(h);
      ASSERT_EQ(form->archive.count(), before + 2);
      const immagini& r = first(before + 1);
      double mean = 0, s2 = 0;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          mean += r.re[i][j];
          s2 += std::pow(r.re[i][j] - 10 - clean(i, j), 2);
        }
      EXPECT_NEAR(mean / (n * n), mean_in, 0.01 * std::fabs(mean_in));
      EXPECT_LT(std::sqrt(s2 / (n * n)), 0.7 * input);
    }
  }
}

// No frequency of a Wiener-filtered image carries more power than the input's; with the padded
// convolution the centred kernel comes first, then the convolution.
TEST_F(OperationsFilters, WienerFiltersDampEveryFrequency) {
  const int n = 16;
  form->archive.add_image(noisy_image(n, 0.3, 7, [](int i, int j) { return std::cos(2 * pi * (2 * i + j) / 16.0); }));
  const int xi = form->archive.arg_index[0];
  const immagini x1(arg1());
  const std::vector<double> input = power_spectrum(x1);
  struct Case {
    const char* caption;
    handler_fn handler;
  };
  const Case cases[] = {{"type 1", &TForm1::outerzone1Click},
                        {"type 2", &TForm1::geothereshold1Click},
                        {"ToolButton24", &TForm1::ToolButton24Click}};
  for (const Case& c : cases) {
    for (int filter_type : {0, 1}) {
      SCOPED_TRACE(std::string(c.caption) + (filter_type ? " smoothed" : " exact"));
      form->edit_options().filt_type = filter_type;
      form->edit_options().set_conv_meth = 1;
      set_arg(1, xi);
      const int before = form->archive.count();
      form->Series1->Clear();
      const std::string console = run(c.handler);
      EXPECT_EQ(form->Series1->Count(), 0);  // the histogram is left as it was
      EXPECT_NE(console.find("thereshold of noise is"), std::string::npos);
      ASSERT_EQ(form->archive.count(), before + 1);
      ASSERT_EQ(arg1().type, 1);
      const std::vector<double> output = power_spectrum(arg1());
      // The filter passes at most the whole of each frequency; the scale of a round trip through
      // the transforms the command uses is taken out.
      immagini trip(x1);
      if (c.handler == &TForm1::ToolButton24Click) {
        trip.fft_inplace_plus();
        trip.fft_inplace_minus();
      } else {
        trip.fft_own_inplace_plus();
        trip.fft_own_inplace_minus();
      }
      const double scale = std::pow(trip.re[3][5] / x1.re[3][5], 2);
      EXPECT_GT(scale, 0);
      int damped = 0;
      for (size_t k = 0; k < input.size(); k++) {
        EXPECT_LE(output[k], scale * input[k] * (1 + 1e-3) + 1e-6 * scale * input[0]) << k;
        if (output[k] < 0.9 * scale * input[k]) damped++;
      }
      EXPECT_GT(damped, 0);
      expect_bit_identical(form->archive.get_image(xi + 1), x1);
    }
    form->edit_options().set_conv_meth = 0;
    set_arg(1, xi);
    const int before = form->archive.count();
    run(c.handler);
    ASSERT_EQ(form->archive.count(), before + 2);
    const immagini& kernel = first(before);
    float largest = 0;
    int li = -1, lj = -1;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if (std::abs(at(kernel, i, j)) > largest) largest = static_cast<float>(std::abs(at(kernel, i, j))), li = i, lj = j;
    EXPECT_EQ(li, n / 2);
    EXPECT_EQ(lj, n / 2);
  }
}

// With swien_set 0 the tool button's noise level is the exponential of the mean logarithm of the
// power: exp(-gamma) N sigma^2 for white noise, 368 at 256 x 256 and sigma 0.1.
TEST_F(OperationsFilters, ToolButton24NoiseLevelOfWhiteNoise) {
  form->edit_options().swien_set = 0;
  form->archive.add_image(noisy_image(256, 0.1, 11, [](int, int) { return 0.0; }));
  const std::string console = run(&TForm1::ToolButton24Click);
  const double expected = std::exp(-0.5772156649) * 256 * 256 * 0.01;
  EXPECT_NEAR(expected, 368, 0.5);
  EXPECT_NEAR(printed(console, "thereshold of noise is "), expected, 0.05 * expected) << console;
}

// "wien + low pass" and the tool button's right button filter alike; only the menu redraws the histogram.
TEST_F(OperationsFilters, WienLowPassRedrawsTheHistogramFromTheMenuOnly) {
  form->archive.add_image(noisy_image(32, 0.2, 3, [](int i, int) { return std::sin(2 * pi * i / 8.0); }));
  const int xi = form->archive.arg_index[0];
  const immagini x1(arg1());
  form->Series1->Clear();
  right_button(&TForm1::ToolButton24MouseUp);
  EXPECT_EQ(form->Series1->Count(), 0);
  const immagini by_button(arg1());
  set_arg(1, xi);
  const std::string console = run(&TForm1::wienerfilter1Click);
  EXPECT_NE(console.find("thereshold of noise is"), std::string::npos);
  EXPECT_EQ(form->Series1->Count(), form->options().his_bin);
  expect_bit_identical(arg1(), by_button);
  EXPECT_EQ(arg1().type, 1);
  expect_bit_identical(form->archive.get_image(xi + 1), x1);
  // The periodic signal survives, the noise is reduced.
  double err_in = 0, err_out = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      const double s = std::sin(2 * pi * i / 8.0);
      err_in += std::pow(x1.re[i][j] - s, 2);
      err_out += std::pow(arg1().re[i][j] - s, 2);
    }
  EXPECT_LT(err_out, 0.5 * err_in);
}

// The filtering in one buffer gives, to the last bit, what the image operations give step by
// step: pixels, name, calibration, units and display state; so does the radix-2 choice.
TEST_F(OperationsFilters, WienLowPassMatchesTheStepByStepOperations) {
  for (int library : {1, 0}) {
    for (bool complex_image : {false, true}) {
      SCOPED_TRACE(std::to_string(library) + (complex_image ? " complex" : " real"));
      immagini::set_fftw(library);
      immagini x = noisy_image(16, 0.3, 21, [](int i, int j) { return std::cos(0.5 * i) + 0.1 * j; });
      if (complex_image) {
        immagini c;
        c.complex_from(x, x.scaled(0.5));
        x.assign(c);
      }
      x.set_size(8.0, 12.0);
      std::strcpy(x.unit_x, "A");
      std::strcpy(x.unit_y, "A");
      x.centred = 1;
      x.log_display = 1;
      x.contrast_mode = 2;
      immagini want(x);
      want.fft_inplace_plus();
      immagini P;
      P.square(want);
      double lo = 0, hi = 0;
      P.noise_level(lo, hi);
      ::testing::internal::CaptureStdout();
      want.wiener(P, hi);
      want.fft_inplace_minus();
      want.to_real();
      immagini got;
      ASSERT_EQ(operations::wien_low_pass(x, got), 0);
      ::testing::internal::GetCapturedStdout();
      expect_bit_identical(got, want);
      EXPECT_EQ(name_of(got), name_of(want));
      // The filtered image is in x's space: its extents, units and centre.
      EXPECT_EQ(got.size_x, x.size_x);
      EXPECT_EQ(got.size_y, x.size_y);
      EXPECT_STREQ(got.unit_x, x.unit_x);
      EXPECT_STREQ(got.unit_y, x.unit_y);
      EXPECT_EQ(got.centre[0], x.centre[0]);
      EXPECT_EQ(got.centre[1], x.centre[1]);
      EXPECT_EQ(got.centred, want.centred);
      EXPECT_EQ(got.log_display, want.log_display);
      EXPECT_EQ(got.component, want.component);
      EXPECT_EQ(got.contrast_mode, want.contrast_mode);
      EXPECT_EQ(got.rows_stored, want.rows_stored);
    }
  }
  immagini::set_fftw(1);
}

// ------------------------------------------------------------------ correlation and convolution

// A 2 x 2 image is an image, not the archive's unset placeholder: the correlation of [[1,2],[3,4]]
// with a unit delta at d is x1 rolled by d, centred by the swap: r(i, j) = x1((i + 1 + di) mod 2,
// (j + 1 + dj) mod 2) (closed form; it was [[4,2],[3,1]] whatever d). "op x1/x2" by 2 halves it
// (a copy of x1 named "T1" was appended).
TEST_F(OperationsFilters, TwoByTwoOperandsAreCorrelatedAndDivided) {
  const int xi = put("x", 2, 2, false, [](int i, int j) { return cplx(1 + 2 * i + j, 0); });
  const immagini x1(arg1());
  for (const auto& d : {std::pair<int, int>{0, 0}, {0, 1}, {1, 1}}) {
    SCOPED_TRACE(testing::Message() << d.first << "," << d.second);
    const int di = put("delta", 2, 2, false, [&](int i, int j) { return cplx(i == d.first && j == d.second, 0); });
    set_arg(1, xi);
    set_arg(2, di);
    run(&TForm1::crosscorr1Click);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        EXPECT_NEAR(arg1().re[i][j], x1.re[(i + 1 + d.first) % 2][(j + 1 + d.second) % 2], 1e-5) << i << "," << j;
  }
  const int two = put("two", 2, 2, false, [](int, int) { return cplx(2, 0); });
  set_arg(1, xi);
  set_arg(2, two);
  run(&TForm1::op4Click);
  EXPECT_FLOAT_EQ(arg1().re[0][0], 0.5f);
  EXPECT_FLOAT_EQ(arg1().re[1][1], 2.0f);
  EXPECT_EQ(name_of(arg1()), "x / two");
}

TEST_F(OperationsFilters, CorrelationAndConvolution) {
  const int n = 16;
  const int xi = put("x", n, n, false, [](int i, int j) { return cplx(std::sin(0.7 * i) + 0.3 * j - 0.02 * i * j, 0); });
  const immagini x1(arg1());
  double squares = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) squares += x1.re[i][j] * x1.re[i][j];
  set_arg(2, xi);
  form->Series1->Clear();
  run(&TForm1::crosscorr1Click);
  EXPECT_EQ(form->Series1->Count(), form->options().his_bin);
  double largest = 0;
  int li = -1, lj = -1;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (arg1().re[i][j] > largest) largest = arg1().re[i][j], li = i, lj = j;
  EXPECT_EQ(li, n / 2);
  EXPECT_EQ(lj, n / 2);
  EXPECT_NEAR(largest, squares, 1e-4 * squares);

  // Operands of different sizes have no correlation: refused, nothing appended.
  const int small = put("small", 10, 12, false, [](int i, int j) { return cplx(i + j, 0); });
  set_arg(1, xi);
  set_arg(2, small);
  const int before_mismatch = form->archive.count();
  respond_message(ui::mrOk, "the sizes must agree, nothing done");
  run(&TForm1::crosscorr1Click);
  EXPECT_EQ(form->archive.count(), before_mismatch);

  // A unit delta at the origin convolves every image into itself (method 1, the library transform).
  const int di = put("delta", n, n, false, [](int i, int j) { return cplx(i == 0 && j == 0 ? 1 : 0, 0); });
  set_arg(1, xi);
  set_arg(2, di);
  form->edit_options().set_conv_meth = 1;
  run(&TForm1::convolue1Click);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) EXPECT_NEAR(arg1().re[i][j], x1.re[i][j], 1e-4) << i << "," << j;
  // The other methods append their result too and leave the operands alone.
  for (int method : {0, 2}) {
    form->edit_options().set_conv_meth = method;
    set_arg(1, xi);
    const int before = form->archive.count();
    run(&TForm1::convolue1Click);
    EXPECT_EQ(form->archive.count(), before + 1);
  }
  expect_bit_identical(form->archive.get_image(xi + 1), x1);
}

// The three convolution methods take the kernel's origin at its pixel (0, 0) and give real operands a
// real result (method 1 gave a complex one, imaginary part 3e-7): a unit delta there
// gives a 33 x 33 image of ones back (sum 1089; the padded method took the origin at the middle and
// kept 372.6), and a delta at (2, 3) moves the image 2 rows down and 3 columns right (the FFT method
// wraps around, the others bring in zeros).
TEST_F(OperationsFilters, ConvolutionMethodsShareTheKernelOrigin) {
  const int m = 33;
  const int ones = put("ones", m, m, false, [](int, int) { return cplx(1, 0); });
  const int ramp = put("ramp", m, m, false, [](int i, int j) { return cplx(1 + i + 0.1 * j, 0); });
  const int at0 = put("delta 0", m, m, false, [](int i, int j) { return cplx(i == 0 && j == 0 ? 1 : 0, 0); });
  const int at23 = put("delta 2 3", m, m, false, [](int i, int j) { return cplx(i == 2 && j == 3 ? 1 : 0, 0); });
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    form->edit_options().set_conv_meth = method;
    set_arg(1, ones);
    set_arg(2, at0);
    run(&TForm1::convolue1Click);
    EXPECT_NEAR(arg1().total(), 1089.0, 1e-3);
    set_arg(1, ramp);
    set_arg(2, at23);
    run(&TForm1::convolue1Click);
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, m);
    ASSERT_EQ(r.ny, m);
    // Real operands give a real image, which a deconvolution that takes real data accepts.
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.im, nullptr);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < m; j++) {
        const bool inside = i >= 2 && j >= 3;
        const double expected = inside || method == 1 ? 1 + (i - 2 + m) % m + 0.1 * ((j - 3 + m) % m) : 0.0;
        ASSERT_NEAR(r.re[i][j], expected, 1e-4) << i << "," << j;
      }
  }
}

// convolute by direct convolution: a delta at (8, 10) convolved with k(a, b) = 1 + 3a + b takes the
// kernel about its wrapped origin, as the transform methods do (index 2 of 3 is the offset -1): k's
// pixel (a, b) lands at (8 + a', 10 + b') with a' = a for a < 2 and -1 for a = 2, so rows 7-9 and
// columns 9-11 (sum 45); a kernel 1 at (0, 0) gives the image back. The result keeps arg1's name,
// extents, units and centre.
TEST_F(OperationsFilters, DirectConvolutionIsATrueConvolution) {
  form->edit_options().set_conv_meth = 0;
  const int ki = put("k", 3, 3, false, [](int a, int b) { return cplx(1 + 3 * a + b, 0); });
  put("delta", 16, 16, false, [](int i, int j) { return cplx(i == 8 && j == 10 ? 1 : 0, 0); }, 8.0, 4.0);
  arg1().centre[0] = 5.0f;
  set_arg(2, ki);
  run(&TForm1::convolue1Click);
  const immagini& r = arg1();
  double total = 0;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) {
      const bool inside = i >= 7 && i <= 9 && j >= 9 && j <= 11;
      const int a = (i - 8 + 3) % 3, b = (j - 10 + 3) % 3;  // the kernel pixel whose offset lands here
      EXPECT_NEAR(r.re[i][j], inside ? 1 + 3 * a + b : 0, 1e-6) << i << "," << j;
      total += r.re[i][j];
    }
  EXPECT_NEAR(total, 45, 1e-5);
  EXPECT_EQ(name_of(r), "delta");
  EXPECT_DOUBLE_EQ(r.size_x, 8.0);
  EXPECT_DOUBLE_EQ(r.size_y, 4.0);
  EXPECT_EQ(r.centre[0], 5.0f);

  const int one = put("one", 1, 1, false, [](int, int) { return cplx(1, 0); });
  const int xi = put("x", 5, 6, false, [](int i, int j) { return cplx(i * 6 + j + 1, 0); });
  const immagini x(arg1());
  set_arg(2, one);
  set_arg(1, xi);
  run(&TForm1::convolue1Click);
  expect_bit_identical(arg1(), x);
}

// ------------------------------------------------------------------ deconvolution

class Deconvolution : public OperationsFilters {
 protected:
  // f: smooth blobs on 64 x 64; g: f circularly convolved with a unit-sum gaussian of sigma 1 px
  // at the origin; arg1 = g, arg2 = the gaussian drawn at the middle of its frame, as a point
  // spread function is shown.
  void SetUp() override {
    OperationsFilters::SetUp();
    auto blob = [](double i, double j, double ci, double cj, double w) {
      return std::exp(-((i - ci) * (i - ci) + (j - cj) * (j - cj)) / (w * w));
    };
    f.assign(immagini(n, n, 1));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        f.re[i][j] = static_cast<float>(blob(i, j, 20, 24, 5) + 0.7 * blob(i, j, 42, 40, 3) +
                                        0.5 * blob(i, j, 30, 50, 4));
    std::vector<double> k(static_cast<size_t>(n) * n);
    double sum = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const int di = std::min(i, n - i), dj = std::min(j, n - j);
        sum += k[static_cast<size_t>(i) * n + j] = std::exp(-(di * di + dj * dj) / 2.0);
      }
    hi = put("blur", n, n, false, [&](int i, int j) {
      return cplx(k[static_cast<size_t>((i + n / 2) % n) * n + (j + n / 2) % n] / sum, 0);
    });
    gi = put("g", n, n, false, [&](int i, int j) {
      double s = 0;
      for (int p = 0; p < n; p++)
        for (int q = 0; q < n; q++) s += f.re[p][q] * k[static_cast<size_t>((i - p + n) % n) * n + (j - q + n) % n];
      return cplx(s / sum, 0);
    });
    set_arg(2, hi);
    g.assign(arg1());
    h.assign(form->archive.get_image(hi + 1));
  }
  double relative_rms(const immagini& a, const immagini& b) {
    double d = 0, s = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        d += std::norm(at(a, i, j) - at(b, i, j));
        s += std::norm(at(b, i, j));
      }
    return std::sqrt(d / s);
  }
  void operands_unchanged() {
    expect_bit_identical(form->archive.get_image(gi + 1), g);
    expect_bit_identical(form->archive.get_image(hi + 1), h);
  }
  const int n = 64;
  immagini f, g, h;
  int gi = 0, hi = 0;
};

TEST_F(Deconvolution, RegularisedInverseFilterRestoresTheBlobs) {
  EXPECT_GT(relative_rms(g, f), 0.05);
  // The five fields carry the estimates before the dialog shows.
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& d) {
    const double sn = std::atof(d.SNest->Text().c_str()), nn = std::atof(d.NNest->Text().c_str());
    const double ratio = std::atof(d.SNratio->Text().c_str()), off = std::atof(d.setoff->Text().c_str());
    EXPECT_GT(nn, 0);
    EXPECT_GT(sn, nn);
    EXPECT_NEAR(ratio, (sn - nn) / nn, 1e-3 * ratio);
    EXPECT_NEAR(off, nn / (sn - nn), 1e-3 * off);
    EXPECT_NE(d.setlam->Text(), "0.001");
    d.setlam->user_set_text("1e-3");
    d.setoff->user_set_text("1e-7");
  });
  run(&TForm1::deconvarg1arg21Click);
  ASSERT_EQ(form->archive.count(), 4);
  EXPECT_LT(relative_rms(arg1(), f), 1e-3);
  operands_unchanged();

  // The threshold scheme ignores the lamda field: -1 and 0.5 give the same result.
  set_arg(1, gi);
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& d) {
    d.setlam->user_set_text("-1");
    d.setoff->user_set_text("1e-4");
    d.metodo->SetItemIndex(1);
  });
  run(&TForm1::deconvarg1arg21Click);
  const immagini by_lamda(arg1());
  // With the Laplacian a negative lamda has no meaning: refused, nothing appended (it switched to
  // the threshold scheme silently).
  set_arg(1, gi);
  {
    const int count = form->archive.count();
    respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& d) {
      d.setlam->user_set_text("-0.5");
      d.setoff->user_set_text("1e-4");
    });
    respond_message(ui::mrOk, "lamda");
    run(&TForm1::deconvarg1arg21Click);
    EXPECT_EQ(form->archive.count(), count);
  }
  set_arg(1, gi);
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& d) {
    d.setlam->user_set_text("0.5");
    d.setoff->user_set_text("1e-4");
    d.metodo->SetItemIndex(1);
  });
  run(&TForm1::deconvarg1arg21Click);
  expect_bit_identical(arg1(), by_lamda);

  // Cancel appends nothing.
  set_arg(1, gi);
  const int before = form->archive.count();
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation&) {}, ui::mrCancel);
  run(&TForm1::deconvarg1arg21Click);
  EXPECT_EQ(form->archive.count(), before);
  operands_unchanged();
}

// With the dialog's own estimates (Ok pressed at once) the deconvolution of the blurred blobs with a
// little noise (uniform, 0.002 wide) comes closer to the blobs than the blurred image is: the
// Laplacian regulariser damps the noise along the frequency axes too.
TEST_F(Deconvolution, RegularisedInverseFilterWithTheDialogsEstimates) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-0.001, 0.001);
  const int ni = put("noisy", n, n, false, [&](int i, int j) { return cplx(g.re[i][j] + u(gen), 0); });
  const double before_rms = relative_rms(arg1(), f);
  set_arg(1, ni);
  set_arg(2, hi);
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation&) {});
  run(&TForm1::deconvarg1arg21Click);
  EXPECT_LT(relative_rms(arg1(), f), 0.5 * before_rms);
}

// reg.invert with lamda 0 and offset 0 is 1 / H; the histogram is redrawn; Cancel does nothing.
TEST_F(Deconvolution, RegularisedInversionOfATransferFunction) {
  const int ti = put("H", 8, 8, true, [](int i, int j) { return cplx(1.0 + 0.1 * i, 0.2 * j - 0.5); });
  const immagini H(arg1());
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& d) {
    EXPECT_EQ(d.setlam->Text(), "0.001");
    EXPECT_EQ(d.setoff->Text(), "1e-7");
    d.setlam->user_set_text("0");
    d.setoff->user_set_text("0");
  });
  form->Series1->Clear();
  run(&TForm1::reginvert1Click);
  EXPECT_EQ(form->Series1->Count(), form->options().his_bin);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) EXPECT_NEAR(std::abs(at(arg1(), i, j) * at(H, i, j) - 1.0), 0.0, 1e-5);
  set_arg(1, ti);
  const int before = form->archive.count();
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation&) {}, ui::mrCancel);
  run(&TForm1::reginvert1Click);
  EXPECT_EQ(form->archive.count(), before);
  expect_bit_identical(form->archive.get_image(ti + 1), H);
}

// The iterative deconvolutions get copies: the blur stays unnormalised, the data untouched.
TEST_F(Deconvolution, IterativeDeconvolutionsLeaveTheirOperands) {
  form->edit_options().nmemset = 3;
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    form->edit_options().set_conv_meth = method;
    // A blur of sum 2 would be normalised in place by the engines.
    const int hi2 = put("blur x2", n, n, false, [&](int i, int j) { return cplx(2 * h.re[i][j], 0); });
    const immagini h2(arg1());
    set_arg(1, gi);
    set_arg(2, hi2);
    const int before = form->archive.count();
    run(&TForm1::MEMdeconv1Click);
    run(&TForm1::RLdeconv1Click);
    EXPECT_EQ(form->archive.count(), before + 2);
    expect_bit_identical(form->archive.get_image(hi2 + 1), h2);
    expect_bit_identical(form->archive.get_image(gi + 1), g);
  }
  // An all-zero blur, or one whose values cancel, cannot be normalised: both refuse it (they
  // appended a copy of arg1 under its own name).
  for (double weight : {0.0, 1.0}) {
    // weight 0: all zero; weight 1: +1 and -1 side by side.
    const int zi = put("no blur", n, n, false,
                       [&](int i, int j) { return cplx(i == 0 && j < 2 ? (j == 0 ? weight : -weight) : 0, 0); });
    for (handler_fn handler : {&TForm1::MEMdeconv1Click, &TForm1::RLdeconv1Click}) {
      set_arg(1, gi);
      set_arg(2, zi);
      const int count = form->archive.count();
      respond_message(ui::mrOk, "cannot be normalised");
      run(handler);
      EXPECT_EQ(form->archive.count(), count) << weight;
    }
  }
  // Richardson-Lucy with a delta blur at the middle keeps the image.
  const int di = put("delta", n, n, false, [&](int i, int j) { return cplx(i == n / 2 && j == n / 2 ? 1 : 0, 0); });
  set_arg(1, gi);
  set_arg(2, di);
  run(&TForm1::RLdeconv1Click);
  EXPECT_LT(relative_rms(arg1(), g), 1e-5);
  // A complex arg1 is refused with a message; so is a NaN pixel, before it spreads over the image.
  put("complex", n, n, true, [](int i, int j) { return cplx(i, j); });
  set_arg(2, hi);
  int before = form->archive.count();
  respond_message(ui::mrOk, "arg1 is complex");
  run(&TForm1::RLdeconv1Click);
  EXPECT_EQ(form->archive.count(), before);
  put("one nan", n, n, false, [](int i, int j) { return cplx(i == 3 && j == 5 ? NAN : 1.0, 0); });
  set_arg(2, hi);
  before = form->archive.count();
  for (handler_fn h : {&TForm1::RLdeconv1Click, &TForm1::MEMdeconv1Click}) {
    respond_message(ui::mrOk, "holds NaN at row 3, column 5");
    run(h);
    EXPECT_EQ(form->archive.count(), before);
  }
}

// A point blurred by the gaussian arg2 and deconvolved by Richardson-Lucy and by maximum entropy with
// each convolution method comes back at its own place (20, 20), not half the frame away, whether
// the gaussian is drawn at the middle of its frame or at its corner (wrapped).
TEST_F(Deconvolution, IterativeDeconvolutionsKeepThePointInPlace) {
  // The point's blur is the drawn gaussian moved from the middle to (20, 20).
  const int pi_ = put("point", n, n, false, [&](int i, int j) {
    return cplx(h.re[(i - 20 + n / 2 + n) % n][(j - 20 + n / 2 + n) % n] + 0.001, 0);
  }, 32.0, 32.0);
  const int corner = put("corner blur", n, n, false,
                         [&](int i, int j) { return cplx(h.re[(i + n / 2) % n][(j + n / 2) % n], 0); });
  form->edit_options().nmemset = 10;
  for (const int blur : {hi, corner})
    for (int method : {0, 1, 2})
      for (handler_fn cmd : {&TForm1::RLdeconv1Click, &TForm1::MEMdeconv1Click}) {
        SCOPED_TRACE(std::to_string(method) + (blur == hi ? " middle" : " corner"));
        form->edit_options().set_conv_meth = method;
        set_arg(1, pi_);
        set_arg(2, blur);
        run(cmd);
        int li = -1, lj = -1;
        float largest = -1;
        for (int i = 0; i < n; i++)
          for (int j = 0; j < n; j++)
            if (arg1().re[i][j] > largest) largest = arg1().re[i][j], li = i, lj = j;
        EXPECT_EQ(li, 20);
        EXPECT_EQ(lj, 20);
        // In the data's own space: lengths in A, the data's extent, the origin at pixel (0, 0).
        EXPECT_STREQ(arg1().unit_x, "A");
        EXPECT_STREQ(arg1().unit_y, "A");
        EXPECT_NEAR(arg1().size_x, 32.0, 1e-9);
        EXPECT_EQ(arg1().centre[0], 0.0f);
        EXPECT_EQ(arg1().centre[1], 0.0f);
      }
}

// autodecnv: the deconvolved image, then the probe intensity as arg1; the table takes arg1's grid.
TEST_F(Deconvolution, ProbeDeconvolutionAppendsImageAndProbe) {
  g.set_size(32.0, 32.0);
  form->archive.get_image(gi + 1).set_size(32.0, 32.0);
  form->archive.get_image(gi + 1).centre[0] = 20;
  form->archive.get_image(gi + 1).centre[1] = 11;
  form->param_table.set(18, 200);
  form->param_table.set(6, 20);
  set_arg(1, gi);
  const int before = form->archive.count();
  run(&TForm1::autodeconvarg1arg21Click);
  ASSERT_EQ(form->archive.count(), before + 2);
  EXPECT_EQ(form->archive.arg_index[0], before);  // the last element, before + 1
  EXPECT_EQ(form->param_table.get(54), 64);
  EXPECT_EQ(form->param_table.get(55), 64);
  EXPECT_FLOAT_EQ(form->param_table.get(52), 32);
  EXPECT_FLOAT_EQ(form->param_table.get(53), 32);
  // Both images lie on arg1's grid, its centre included.
  for (const immagini* made : {&form->archive.get_image(before), &arg1()}) {
    EXPECT_EQ(made->size_x, 32.0);
    EXPECT_EQ(made->size_y, 32.0);
    EXPECT_EQ(made->centre[0], 20.0f);
    EXPECT_EQ(made->centre[1], 11.0f);
  }
  // The probe intensity is real and non-negative.
  double total = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      EXPECT_GE(arg1().re[i][j], 0.0f);
      total += arg1().re[i][j];
    }
  // A unit-norm probe in reciprocal space, brought back by the scaled inverse transform:
  // by Parseval its intensity sums to 1 / (64 x 64).
  EXPECT_NEAR(total, 1.0 / (n * n), 0.01 / (n * n));
  operands_unchanged();
}

// ------------------------------------------------------------------ noise estimate and MEM filter

// cos(2 pi (2 r + c) / 256) plus white noise of sigma 0.1: noise variance 0.01, signal variance 0.5.
TEST_F(OperationsFilters, NoiseEstimateOfACosineInWhiteNoise) {
  form->archive.add_image(noisy_image(256, 0.1, 5, [](int i, int j) { return std::cos(2 * pi * (2 * i + j) / 256); }));
  const immagini x1(arg1());
  const int before = form->archive.count();
  const std::string console = run(&TForm1::evalnoise1Click);
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_NEAR(printed(console, "noise variance="), 0.01, 0.0004) << console;
  EXPECT_NEAR(printed(console, "signal variance="), 0.5, 0.02) << console;
  EXPECT_NEAR(printed(console, "noise/signal "), 0.02, 0.0012) << console;
  EXPECT_NEAR(printed(console, "noise s="), 0.1, 0.002);
  expect_bit_identical(arg1(), x1);

  // A checkerboard has all its power at the highest frequency: the signal variance comes out
  // negative and the last two lines are left out.
  put("checker", 16, 16, false, [](int i, int j) { return cplx((i + j) % 2 ? 1 : -1, 0); });
  const std::string checker = run(&TForm1::evalnoise1Click);
  EXPECT_LT(printed(checker, "signal variance="), 0);
  EXPECT_EQ(checker.find("signal s="), std::string::npos);
  EXPECT_EQ(checker.find("noise/signal"), std::string::npos);
}

// An image holding NaN (or an infinite value) has no noise estimate: Operations > Fourier math >
// eval_noise says which pixel and prints no "noise variance=nan".
TEST_F(OperationsFilters, NoiseEstimateRefusesNonFinitePixels) {
  ui::MenuItem* item = nullptr;
  for (int i = 0; i < form->MainMenu1->Items()->Count() && item == nullptr; i++) {
    ui::MenuItem* top = form->MainMenu1->Items()->Items(i);
    if (top->Caption() != "Operations") continue;
    for (int k = 0; k < top->Count() && item == nullptr; k++)
      if (top->Items(k)->Caption() == "Fourier math")
        for (int m = 0; m < top->Items(k)->Count(); m++)
          if (top->Items(k)->Items(m)->Caption() == "eval_noise") item = top->Items(k)->Items(m);
  }
  ASSERT_NE(item, nullptr);
  struct Case {
    float bad;
    bool imaginary;
    const char* said;
  } cases[] = {{std::nanf(""), false, "holds NaN at row 3, column 5"},
               {INFINITY, true, "holds an infinite value at row 3, column 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    put("spiky", 16, 16, true, [](int i, int j) { return cplx(std::cos(0.4 * i + 0.3 * j), 0); });
    (c.imaginary ? arg1().im : arg1().re)[3][5] = c.bad;
    const int before = form->archive.count();
    respond_message(ui::mrOk, c.said);
    ::testing::internal::CaptureStdout();
    item->Click();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(unused_answers(), "");
    EXPECT_EQ(console.find("noise variance"), std::string::npos) << console;
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(OperationsFilters, MemFilterPrintsItsWeightFirst) {
  form->archive.add_image(noisy_image(32, 0.5, 9, [](int i, int j) { return 10 + std::cos(0.3 * i + 0.2 * j); }));
  const immagini x1(arg1());
  const std::string console = run(&TForm1::MEMfilter1Click);
  const size_t weight = console.find("lamda=");
  ASSERT_NE(weight, std::string::npos);
  const double lambda = printed(console, "lamda="), v0 = printed(console, "vv0=");
  EXPECT_NEAR(lambda, 2000 / v0, 1e-5 * lambda);
  EXPECT_EQ(form->archive.count(), 3);
  expect_bit_identical(form->archive.get_image(1), x1);
  // Every pixel p is the root of -ln p - 1 - lamda (p - d) = 0 for its data value d.
  const double tolerance = 1e-5 * (1 + lambda);
  for (int i = 0; i < 32; i += 3)
    for (int j = 0; j < 32; j += 5) {
      const double p = arg1().re[i][j], d = x1.re[i][j];
      EXPECT_NEAR(-std::log(p) - 1 - lambda * (p - d), 0.0, tolerance) << i << "," << j;
    }
  // A constant image has no high-frequency power: the weight would be infinite, so it refuses.
  put("flat", 8, 8, false, [](int, int) { return cplx(1, 0); });
  respond_message(ui::mrOk, "no power at high frequencies");
  run(&TForm1::MEMfilter1Click);
  EXPECT_EQ(form->archive.count(), 4);
}

TEST_F(OperationsFilters, InverseLaplacianUndoesTheLaplacian) {
  const int n = 32;
  // A periodic smooth image with zero mean.
  put("phi", n, n, false, [](int i, int j) { return cplx(std::cos(2 * pi * 3 * i / 32) * std::sin(2 * pi * 2 * j / 32), 0); });
  const immagini phi(arg1());
  run(&TForm1::InverseLaplace1Click);
  ASSERT_EQ(form->archive.count(), 3);
  // A Fourier mode comes back divided by -|2 pi k|^2: k = (3, 2) cycles over the unit extents.
  const double ratio = arg1().re[3][5] / phi.re[3][5];
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) EXPECT_NEAR(arg1().re[i][j], ratio * phi.re[i][j], 1e-3 * std::abs(ratio)) << i << "," << j;
  EXPECT_NEAR(ratio, -1.0 / (4 * pi * pi * 13), 1e-3 / (4 * pi * pi * 13));
}

// ------------------------------------------------------------------ refusals and the menu

// Commands that call the radix-2 transform directly refuse other sizes, with a message, and append nothing.
TEST_F(OperationsFilters, OwnTransformCommandsRefuseOtherSizes) {
  const int qi = put("Q", 6, 10, false, [](int i, int j) { return cplx(i + j, 0); });
  set_arg(2, qi);
  for (handler_fn h : {&TForm1::outerzone1Click, &TForm1::geothereshold1Click, &TForm1::deconvarg1arg21Click,
                       &TForm1::autodeconvarg1arg21Click, &TForm1::evalnoise1Click}) {
    respond_message(ui::mrOk, "powers of two");
    run(h);
    EXPECT_EQ(unused_answers(), "");
    EXPECT_EQ(form->archive.count(), 2);
    EXPECT_EQ(form->archive.count2, 1);
  }
  // Commands without their operands refuse before asking.
  form->archive.arg_index[0] = -1;
  for (handler_fn h : {&TForm1::uw1Click, &TForm1::Lz1Click, &TForm1::n6Click, &TForm1::singlespot1Click,
                       &TForm1::ToolButton20Click, &TForm1::ToolButton24Click, &TForm1::evalnoise1Click,
                       &TForm1::reginvert1Click, &TForm1::helicity1Click, &TForm1::deconvarg1arg21Click}) {
    respond_message(ui::mrOk, "no image to work on");
    run(h);
    EXPECT_EQ(unused_answers(), "");
  }
  EXPECT_EQ(form->archive.count(), 2);
}

TEST_F(OperationsFilters, MenuTreeReachesTheNewCommands) {
  ui::MenuItem* operations = form->MainMenu1->find_item("Operations1");
  ASSERT_NE(operations, nullptr);
  ASSERT_EQ(operations->Count(), 8);
  const char* captions[] = {"Simple math", "Complex", "Math",      "Differential",
                            "Fourier",     "Fourier math", "MEM_filter", "Spin"};
  for (int k = 0; k < 8; k++) EXPECT_EQ(operations->Items(k)->Caption(), captions[k]);
  struct Item {
    const char* name;
    const char* caption;
  };
  for (Item it : {Item{"wienerfilterf1", "wiener filterf"}, Item{"outerzone1", "type 1"},
                  Item{"geothereshold1", "type 2"}, Item{"wienerfilter1", "wien + low pass"},
                  Item{"deconvolute1", "deconvolute"}, Item{"autodeconvarg1arg21", "autodecnv(arg1)"},
                  Item{"RLdeconv1", "RLdeconv"}, Item{"evalnoise1", "eval_noise"}, Item{"n6", "<n>"},
                  Item{"derivayphase1", "Deriva y phase"}, Item{"singlespot1", "single spot"}}) {
    ui::MenuItem* item = form->MainMenu1->find_item(it.name);
    ASSERT_NE(item, nullptr) << it.name;
    EXPECT_EQ(item->Caption(), it.caption);
  }
  // A click on a menu item runs its command.
  put("f", 4, 4, false, [](int i, int j) { return cplx(i * j, 0); });
  ::testing::internal::CaptureStdout();
  form->MainMenu1->find_item("Gradient1")->Click();
  form->MainMenu1->find_item("remedges1")->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), 4);
  // The tool buttons are enabled and bound.
  for (int b : {15, 18, 20, 24}) {
    ASSERT_NE(form->tool_buttons[b], nullptr);
    EXPECT_TRUE(form->tool_buttons[b]->Enabled()) << b;
  }
  ::testing::internal::CaptureStdout();
  form->tool_buttons[18]->user_click();
  EXPECT_EQ(form->archive.count2, 2);
  // Right buttons: 18 the diffractogram, 20 the spot filter (second list); 15 the real swap and
  // 24 the Wiener low pass (first list). The left button runs none of them.
  const ui::ShiftState none;
  set_arg(1, 0);
  form->tool_buttons[15]->user_mouse_down(ui::mbLeft, none, 1, 1);
  EXPECT_EQ(form->archive.count(), 4);
  form->tool_buttons[15]->user_mouse_down(ui::mbRight, none, 1, 1);
  EXPECT_EQ(form->archive.count(), 5);
  form->tool_buttons[24]->user_mouse_up(ui::mbRight, none, 1, 1);
  EXPECT_EQ(form->archive.count(), 6);
  form->tool_buttons[18]->user_mouse_up(ui::mbRight, none, 1, 1);
  EXPECT_EQ(form->archive.count2, 3);
  form->tool_buttons[20]->user_mouse_down(ui::mbRight, none, 1, 1);
  EXPECT_EQ(form->archive.count2, 4);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
