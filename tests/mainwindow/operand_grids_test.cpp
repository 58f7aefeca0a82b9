// SPDX-License-Identifier: GPL-3.0-or-later
// Two-operand commands that pair pixels, shift by pixels or correlate refuse an arg2 of arg1's
// count over other pixels (or of the wrong type), naming both, with nothing appended; a real and
// a complex spinor component combine in complex arithmetic; Mask > Inverse refuses an image that
// marks nothing; reconstr 2 refuses a background region that leaves no support; the TIE window
// refuses a complex intensity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "processing/windows/tie_form.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

double smooth(int i, int j) { return 2.0 + std::sin(0.31 * i) * std::cos(0.17 * j) + 0.01 * i + 0.003 * j; }

class OperandGrids : public MenuFixture {
 protected:
  int count() { return form->archive.count(); }
};

// arg1 8 x 8 over 8 A (pixels of 1 A), arg2 8 x 8 over 16 A (pixels of 2 A). Each command paired
// pixel i of one with pixel i of the other, or shifted one by the other's pixels, without a word.
// A convolution or deconvolution kernel of 2 A pixels read as 1 A pixels blurs by half its width.
TEST_F(OperandGrids, ArgTwoOverOtherPixelsIsRefusedNamingBoth) {
  const std::string x = "x1 is 8 x 8 real (pixels 1 x 1 A) and x2 is 8 x 8 real (pixels 2 x 2 A): the calibrations";
  const std::string a = "a1 is 8 x 8 real (pixels 1 x 1 A) and a2 is 8 x 8 real (pixels 2 x 2 A): the calibrations";
  const std::string arg = "arg1 is 8 x 8 real (pixels 1 x 1 A) and arg2 is 8 x 8 real (pixels 2 x 2 A)";
  const std::string disp =
      "arg1 is 8 x 8 real (pixels 1 x 1 A) and the displacement image (arg2) is 8 x 8 real (pixels 2 x 2 A)";
  const struct {
    std::vector<std::string> path;
    std::string said;
  } cases[] = {
      {{"Operations", "Simple math", "op x1+x2"}, x},
      {{"Operations", "Simple math", "op x1-x2"}, x},
      {{"Operations", "Simple math", "op x1*x2"}, x},
      {{"Operations", "Simple math", "op x1/x2"}, x},
      {{"Operations", "Complex", "Composite", "op arg1 + i arg2"}, x},
      {{"Operations", "Complex", "Composite", "op |x1|^2+|X2|^2"}, x},
      {{"Operations", "Differential", "Lin Algebra", "orthoginal a1 on a2"}, a},
      {{"Operations", "Spin", "Spin_x"}, x},
      {{"Operations", "Spin", "Spin_y"}, x},
      {{"Operations", "Spin", "helicity"}, x},
      {{"Operations", "Fourier math", "cross corr"}, x},
      {{"Operations", "Fourier math", "convolute"}, x},
      {{"Operations", "Fourier math", "deconvolute", "deconv(arg1,arg2)"}, x},
      {{"Operations", "Fourier math", "deconvolute", "MEM_deconv"}, x},
      {{"Operations", "Fourier math", "deconvolute", "RLdeconv"}, x},
      {{"Special", "Quarv", "Inv disp"}, disp},
      {{"Tools", "Multimage", "join arg1& arg2"}, arg},
      {{"Tools", "Multimage", "al xcr"}, arg},
      {{"Special", "C", "c2 vs teta"}, arg},
      {{"Special", "C", "C2 vs teta v2"}, arg},
      {{"Special", "C", "c2 vs teta v3"}, arg},
  };
  const int coarse = put("coarse", 8, 8, [](int i, int j) { return 1.0 + 0.1 * i + 0.02 * j; }, nullptr, 16.0);
  const int fine = put("fine", 8, 8, smooth, nullptr, 8.0);
  const int curves = form->profiles.get_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    set_arg(1, fine);
    set_arg(2, coarse);
    const int n = count();
    respond_message(ui::mrOk, c.said);
    run(c.path);
    EXPECT_EQ(count(), n);
    EXPECT_EQ(form->profiles.get_count(), curves);
  }
  // Every convolution method refuses the kernel of other pixels; the direct sum takes a kernel of
  // another count on arg1's pixels.
  const int small = put("small", 3, 3, [](int i, int j) { return i == 1 && j == 1 ? 1.0 : 0.0; }, nullptr, 3.0);
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    form->edit_options().set_conv_meth = method;
    set_arg(1, fine);
    set_arg(2, coarse);
    const int n = count();
    respond_message(ui::mrOk, x);
    run({"Operations", "Fourier math", "convolute"});
    EXPECT_EQ(count(), n);
  }
  form->edit_options().set_conv_meth = 0;
  set_arg(1, fine);
  set_arg(2, small);
  const int before_small = count();
  run({"Operations", "Fourier math", "convolute"});
  EXPECT_EQ(count(), before_small + 1);
  // f1 vs f2 asks its binning first, then pairs the blocks of the two images.
  set_arg(1, fine);
  set_arg(2, coarse);
  answer({"2", "2"});
  respond_message(ui::mrOk, "image 1 is 8 x 8 real (pixels 1 x 1 A) and image 2 is 8 x 8 real (pixels 2 x 2 A)");
  run({"Tools", "Profiles", "f1 vs f2"});
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// The kernel of RLdeconv and MEM_deconv is a real intensity: a complex one on arg1's grid is
// refused (its imaginary plane was dropped).
TEST_F(OperandGrids, DeconvolutionsRefuseAComplexKernel) {
  const int kernel = put("kernel", 8, 8, [](int i, int j) { return i == 0 && j == 0 ? 1.0 : 0.1; },
                         [](int, int) { return 0.2; }, 8.0);
  const int image = put("image", 8, 8, smooth, nullptr, 8.0);
  for (const char* entry : {"MEM_deconv", "RLdeconv"}) {
    SCOPED_TRACE(entry);
    set_arg(1, image);
    set_arg(2, kernel);
    const int n = count();
    respond_message(ui::mrOk, "x1 is 8 x 8 real and x2 is 8 x 8 complex: both must be real");
    run({"Operations", "Fourier math", "deconvolute", entry});
    EXPECT_EQ(count(), n);
  }
}

// The iterative deconvolutions work on intensities: data holding a negative value (once an image
// of NaN and zeros, "errore = -nan") are refused, naming the pixel, with nothing added.
TEST_F(OperandGrids, DeconvolutionsRefuseNegativeData) {
  const int kernel = put("kernel", 8, 8, [](int i, int j) { return i == 0 && j == 0 ? 1.0 : 0.1; }, nullptr, 8.0);
  const int image = put("image", 8, 8, [](int i, int j) { return i == 3 && j == 5 ? -0.5 : 1.0 + 0.1 * i; }, nullptr, 8.0);
  for (const char* entry : {"MEM_deconv", "RLdeconv"}) {
    SCOPED_TRACE(entry);
    set_arg(1, image);
    set_arg(2, kernel);
    const int n = count();
    respond_message(ui::mrOk, std::string(entry) + ": arg1 holds -0.5 at row 3, column 5");
    run({"Operations", "Fourier math", "deconvolute", entry});
    EXPECT_EQ(count(), n);
  }
}

// A real component psi1 = 2 with a complex psi2 = 3 - i: psi1* psi2 = 6 - 2i, so
// Spin_x = 2 Re = 12 and Spin_y = i psi1* psi2 - i psi2* psi1 = -2 Im = 4 (by hand).
TEST_F(OperandGrids, SpinOfARealAndAComplexComponent) {
  const int psi2 = put("psi2", 3, 4, [](int, int) { return 3.0; }, [](int, int) { return -1.0; });
  const int psi1 = put("psi1", 3, 4, [](int, int) { return 2.0; });
  const struct {
    const char* entry;
    double re, im;
  } cases[] = {{"Spin_x", 12, 0}, {"Spin_y", 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    set_arg(1, psi1);
    set_arg(2, psi2);
    run({"Operations", "Spin", c.entry});
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, 3);
    EXPECT_NEAR(r.re[2][3], c.re, 1e-5);
    if (r.type == 2) {
      EXPECT_NEAR(r.im[2][3], c.im, 1e-5);
    }
  }
}

// A mask marks its pixels with 1. An image with no pixel at 1 inverted to 1 everywhere; a mask
// still inverts (1 -> 0, anything else -> 1).
TEST_F(OperandGrids, MaskInverseRefusesAnImageThatMarksNothing) {
  put("image", 6, 5, smooth);
  const int n = count();
  respond_message(ui::mrOk, "image has no pixel at 1, so it is no mask: nothing added");
  run({"Tools", "Mask", "Inverse"});
  EXPECT_EQ(count(), n);

  put("mask", 6, 5, [](int i, int j) { return i < 2 && j < 3 ? 1.0 : 0.0; });
  run({"Tools", "Mask", "Inverse"});
  ASSERT_EQ(count(), n + 2);
  const immagini& r = form->archive.get_image(count() - 1);
  EXPECT_EQ(r.re[1][2], 0.0f);
  EXPECT_EQ(r.re[2][2], 1.0f);
  EXPECT_EQ(r.re[0][4], 1.0f);
}

// The background region over the whole 64 x 32 image: the image blurred by 50 pixels nowhere
// rises above its mean + 0.1 sigma, so the support is empty and every round gave zeros (a "support"
// and a reconstruction of zeros were appended). Refused before anything is added.
TEST_F(OperandGrids, ReconstructionWithoutSupportIsRefused) {
  const int modulus = put("modulus", 64, 32, [](int i, int j) { return 1.0 + 0.01 * (i + j); }, nullptr, 19.2, 22.4);
  const int image = put("image", 64, 32, smooth, nullptr, 19.2, 22.4);
  set_arg(1, image);
  set_arg(2, modulus);
  arg1().set_roi({0, 0, 32, 64});
  const int n = count();
  respond_message(ui::mrOk, "there is no support");
  run({"Special", "phase_rec", "reconstr 2 (ima + ft)"});
  EXPECT_EQ(count(), n);
}

// The TIE window takes three real intensities: a complex I0 was solved on its real plane alone.
TEST_F(OperandGrids, TieWindowRefusesAComplexIntensity) {
  form->param_table.set(18, 200.0f);
  const int plus = put("I+", 16, 16, smooth, nullptr, 16.0);
  const int wave = put("I0", 16, 16, smooth, [](int, int) { return 0.3; }, 16.0);
  const int minus = put("I-", 16, 16, smooth, nullptr, 16.0);
  run({"Functions", "TIE"});
  ASSERT_NE(TIEForm, nullptr);
  set_arg(1, minus);
  set_arg(2, wave);
  set_arg(3, plus);
  const int n = count();
  respond_message(ui::mrOk, "I0 (arg2) is 16 x 16 complex");
  TIEForm->Button1->Click();
  EXPECT_EQ(count(), n);
}

// A real image with a complex kernel c d(2, 3), c = 0.5 + 2i: every convolution method gives c times
// the image shifted by (2, 3) (by hand), so the imaginary plane is 2 / 0.5 = 4 times the real one.
// The correlation with a complex c d(0, 0) is c or conj(c) times the image: |im / re| = 4.
TEST_F(OperandGrids, RealImageWithAComplexKernelKeepsItsImaginaryPart) {
  const int m = 16;
  auto ramp = [](int i, int j) { return 1.0 + i + 0.1 * j; };
  const int kernel = put("kernel", m, m, [](int i, int j) { return i == 2 && j == 3 ? 0.5 : 0.0; },
                         [](int i, int j) { return i == 2 && j == 3 ? 2.0 : 0.0; });
  const int image = put("ramp", m, m, ramp);
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    form->edit_options().set_conv_meth = method;
    set_arg(1, image);
    set_arg(2, kernel);
    run({"Operations", "Fourier math", "convolute"});
    const immagini& r = arg1();
    ASSERT_EQ(r.type, 2);
    for (int i = 2; i < m; i++)
      for (int j = 3; j < m; j++) {
        const double v = ramp(i - 2, j - 3);
        ASSERT_NEAR(r.re[i][j], 0.5 * v, 1e-4) << i << "," << j;
        ASSERT_NEAR(r.im[i][j], 2.0 * v, 1e-4) << i << "," << j;
      }
  }
  const int delta = put("delta", m, m, [](int i, int j) { return i == 0 && j == 0 ? 0.5 : 0.0; },
                        [](int i, int j) { return i == 0 && j == 0 ? 2.0 : 0.0; });
  set_arg(1, image);
  set_arg(2, delta);
  run({"Operations", "Fourier math", "cross corr"});
  const immagini& c = arg1();
  ASSERT_EQ(c.type, 2);
  EXPECT_GT(c.maximum(), 0.0f);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++) ASSERT_NEAR(std::fabs(c.im[i][j]), 4.0 * std::fabs(c.re[i][j]), 1e-3 * std::fabs(c.im[i][j]) + 1e-4);
}

}  // namespace
