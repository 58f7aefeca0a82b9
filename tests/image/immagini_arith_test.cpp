// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of image arithmetic: sizes, complex promotion, names, messages, zero divisors, reductions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/vectors.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "tests/support/recording_backend.h"

namespace {

class ImageArithmetic : public marvitel::testing::MessageRecordingTest {};

immagini filled(int rows, int columns, int type, float re_value, float im_value = 0.0f) {
  immagini img(rows, columns, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      img.re[i][j] = re_value + i - j;
      if (type == 2) img.im[i][j] = im_value + i * j;
    }
  return img;
}

}  // namespace

TEST_F(ImageArithmetic, SumOverTheCommonSizeBecomesComplex) {
  immagini a = filled(256, 256, 1, 1.0f);
  immagini b = filled(128, 512, 2, 2.0f, 3.0f);
  a.set_name("a");
  b.set_name("b");
  a.size_x = 7.0;
  a.component = 4;
  a.set_param(5.0f, 3);
  immagini sum = a.add(b);
  EXPECT_EQ(sum.nx, 128);
  EXPECT_EQ(sum.ny, 256);
  EXPECT_EQ(sum.type, 2);
  EXPECT_EQ(sum.rows_stored, 256);
  EXPECT_STREQ(sum.name, "a + b");
  EXPECT_EQ(sum.size_x, 7.0);
  EXPECT_EQ(sum.component, 4);
  EXPECT_EQ(sum.params[3], 0.0f);  // the sum keeps no header
  EXPECT_TRUE(backend.boxes.empty());
  for (int i : {0, 127})
    for (int j : {0, 255}) {
      EXPECT_EQ(sum.re[i][j], a.re[i][j] + b.re[i][j]);
      EXPECT_EQ(sum.im[i][j], b.im[i][j]);
    }
  EXPECT_LE(sum.roi().right, 256);
  EXPECT_LE(sum.roi().bottom, 128);

  immagini product = a.mul(b);
  EXPECT_EQ(backend.boxes, (std::vector<std::string>{"guarda: nx dimension mismatch", "guarda: ny dimension mismatch"}));
  EXPECT_EQ(product.params[3], 5.0f);
  EXPECT_STREQ(product.name, "a * b");
  EXPECT_EQ(product.nx, 128);
  EXPECT_EQ(product.ny, 256);
}

TEST_F(ImageArithmetic, FourOperationsGiveTheirValues) {
  immagini a = filled(3, 4, 2, 1.5f, -2.0f);
  immagini b = filled(3, 4, 2, 4.0f, 0.5f);
  immagini real_b = filled(3, 4, 1, 4.0f);
  struct Case {
    const char* name;
    immagini result;
    bool complex_b;
  };
  std::vector<Case> cases;
  cases.push_back({" + ", a.add(b), true});
  cases.push_back({" - ", a.sub(b), true});
  cases.push_back({" * ", a.mul(b), true});
  cases.push_back({" / ", a.div(b), true});
  cases.push_back({" * ", a.mul(real_b), false});
  cases.push_back({" / ", a.div(real_b), false});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.complex_b ? "complex" : "real"));
    EXPECT_EQ(c.result.type, 2);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++) {
        std::complex<double> x(a.re[i][j], a.im[i][j]);
        std::complex<double> y(b.re[i][j], c.complex_b ? b.im[i][j] : 0.0);
        std::complex<double> expected = c.name[1] == '+' ? x + y : c.name[1] == '-' ? x - y : c.name[1] == '*' ? x * y : x / y;
        EXPECT_NEAR(c.result.re[i][j], expected.real(), 1e-5 * std::abs(expected) + 1e-6);
        EXPECT_NEAR(c.result.im[i][j], expected.imag(), 1e-5 * std::abs(expected) + 1e-6);
      }
  }
}

TEST_F(ImageArithmetic, QuotientNeverDividesByZero) {
  immagini a = filled(4, 4, 1, 3.0f);
  immagini zero(4, 4, 1);
  zero.re[0][0] = 2.0f;
  immagini q = a.div(zero);
  EXPECT_EQ(q.type, 1);
  EXPECT_FLOAT_EQ(q.re[0][0], 1.5f);
  EXPECT_EQ(q.re[1][1], 0.0f);

  immagini zc(4, 4, 2);
  immagini qc = filled(4, 4, 2, 1.0f, 1.0f).div(zc);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(qc.re[i][j], 0.0f);
      EXPECT_EQ(qc.im[i][j], 0.0f);
    }

  immagini in_place = filled(4, 4, 2, 1.0f, 1.0f);
  in_place.div_inplace(zc);
  EXPECT_EQ(in_place.re[3][2], 0.0f);
  EXPECT_EQ(in_place.im[3][2], 0.0f);
  immagini real_in_place = filled(4, 4, 1, 1.0f);
  real_in_place.div_inplace(zero);
  EXPECT_EQ(real_in_place.re[2][2], 0.0f);
  EXPECT_FLOAT_EQ(real_in_place.re[0][0], 0.5f);
}

// A 2 x 2 image in a quotient is divided like any other (it was taken for the archive's unset
// stand-in and the quotient was a copy of it): 0 / x is 0, x / 0 gives 0.
TEST_F(ImageArithmetic, QuotientWithATwoByTwoImageIsAQuotient) {
  immagini zeros;
  zeros.set_name("zeros");
  immagini other = filled(8, 8, 2, 1.0f);
  other.set_name("other");
  immagini q1 = zeros.div(other);
  EXPECT_STREQ(q1.name, "zeros / other");
  EXPECT_EQ(q1.nx, 2);
  EXPECT_EQ(q1.re[1][0], 0.0f);
  immagini q2 = other.div(zeros);
  EXPECT_STREQ(q2.name, "other / zeros");
  EXPECT_EQ(q2.re[0][1], 0.0f);
}

TEST_F(ImageArithmetic, NamesAreCut) {
  immagini a(4, 4, 1), b(4, 4, 1);
  a.set_name(std::string(100, 'a').c_str());
  b.set_name(std::string(100, 'b').c_str());
  EXPECT_EQ(std::strlen(a.add(b).name), 114u);
  EXPECT_EQ(std::string(a.sub(b).name), std::string(100, 'a') + " - " + std::string(12, 'b'));
  EXPECT_EQ(std::strlen(a.mul(b).name), 115u);
  EXPECT_EQ(std::strlen(a.div(b).name), 115u);
}

TEST_F(ImageArithmetic, InPlaceTypesAndCommonSize) {
  // add: a real image with a complex one gains its imaginary plane
  immagini r = filled(4, 6, 1, 1.0f);
  immagini c = filled(3, 8, 2, 2.0f, 5.0f);
  c.contrast_mode = 2;
  testing::internal::CaptureStdout();
  r.add_inplace(c);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "nx=4  3\nny=6  8\n");
  EXPECT_EQ(backend.boxes.size(), 2u);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.im[2][5], c.im[2][5]);
  EXPECT_EQ(r.im[3][0], 0.0f);           // outside the common rows
  EXPECT_EQ(r.re[3][0], 1.0f + 3.0f);    // unchanged outside
  EXPECT_EQ(r.re[1][1], 1.0f + 2.0f);
  EXPECT_EQ(r.contrast_mode, 2);

  // subtract: a complex image minus a real one keeps its imaginary plane ((a + ib) - c)
  immagini cx = filled(4, 4, 2, 1.0f, 9.0f);
  const immagini cx0(cx);
  immagini re_only = filled(4, 4, 1, 0.5f);
  cx.subtract_inplace(re_only);
  EXPECT_EQ(cx.type, 2);
  EXPECT_FLOAT_EQ(cx.re[2][1], 0.5f);
  EXPECT_EQ(cx.im[2][1], cx0.im[2][1]);
  // and a real one minus a complex one becomes complex: c - (a + ib) = (c - a) - ib
  immagini r2 = filled(4, 4, 1, 0.5f);
  r2.subtract_inplace(cx0);
  EXPECT_EQ(r2.type, 2);
  EXPECT_FLOAT_EQ(r2.im[2][1], -cx0.im[2][1]);

  // divide: complex division whichever side is complex (numpy: 2 / (1 + 1j) = 1 - 1j,
  // (3 + 4j) / 2 = 1.5 + 2j)
  immagini two(3, 3, 1), one_one(3, 3, 2), three_four(3, 3, 2);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      two.re[i][j] = 2.0f;
      one_one.re[i][j] = one_one.im[i][j] = 1.0f;
      three_four.re[i][j] = 3.0f;
      three_four.im[i][j] = 4.0f;
    }
  immagini q = two;
  q.div_inplace(one_one);
  ASSERT_EQ(q.type, 2);
  EXPECT_FLOAT_EQ(q.re[1][2], 1.0f);
  EXPECT_FLOAT_EQ(q.im[1][2], -1.0f);
  three_four.div_inplace(two);
  ASSERT_EQ(three_four.type, 2);
  EXPECT_FLOAT_EQ(three_four.re[2][0], 1.5f);
  EXPECT_FLOAT_EQ(three_four.im[2][0], 2.0f);

  // multiply: a real image by a complex one becomes complex
  immagini m = filled(4, 4, 1, 2.0f);
  immagini mc = filled(4, 4, 2, 1.0f, 1.0f);
  m.mul_inplace(mc);
  EXPECT_EQ(m.type, 2);
  EXPECT_FLOAT_EQ(m.re[1][2], (2.0f - 1) * (1.0f - 1));
  EXPECT_FLOAT_EQ(m.im[1][2], (2.0f - 1) * (1.0f + 2));
}

// A 2 x 2 image is multiplied and divided like any other (numpy: [[1,2],[3,4]] * 2 / [[1,2],[3,4]]
// gives [[2,2],[2,2]]; the product alone [[2,4],[6,8]]).
TEST_F(ImageArithmetic, TwoByTwoImagesAreCombinedLikeAnyOther) {
  immagini a(2, 2, 1), b = filled(2, 2, 1, 2.0f, 0.0f);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      a.re[i][j] = static_cast<float>(1 + 2 * i + j);
      b.re[i][j] = 2.0f;
    }
  const immagini a0(a);
  a.mul_inplace(b);
  EXPECT_EQ(a.re[1][1], 8.0f);
  EXPECT_EQ(a.re[0][1], 4.0f);
  a.div_inplace(a0);
  EXPECT_EQ(a.re[1][0], 2.0f);
  const immagini q = a0.div(b);
  EXPECT_FLOAT_EQ(q.re[0][0], 0.5f);
  EXPECT_FLOAT_EQ(q.re[1][1], 2.0f);
}

TEST_F(ImageArithmetic, ConstantsAndZeroFactors) {
  immagini img = filled(3, 3, 2, 1.0f, 2.0f);
  img.set_name("img");
  immagini s = img.scaled(2.0);
  EXPECT_STREQ(s.name, "img");
  EXPECT_EQ(s.re[1][0], 4.0f);
  EXPECT_EQ(s.im[1][1], 6.0f);
  immagini p = img.plus_constant(1.0);
  EXPECT_EQ(p.re[0][0], 2.0f);
  EXPECT_EQ(p.im[0][0], 2.0f);

  immagini zero(img);
  zero.scale_inplace_d(0.0);  // times 0 is 0
  EXPECT_EQ(zero.re[2][1], 0.0f);
  EXPECT_EQ(zero.im[2][1], 0.0f);
  immagini z(img);
  z.div_constant(0.0f);
  EXPECT_EQ(z.im[2][1], img.im[2][1]);
  z.div_constant(2.0f);
  EXPECT_EQ(z.im[2][1], img.im[2][1] / 2);

  const double c[2] = {1.0, -1.0};
  immagini real_img = filled(2, 3, 1, 1.0f);
  real_img.add_complex_constant(c);  // 1 + (1 - i): the imaginary part makes it complex
  EXPECT_EQ(real_img.type, 2);
  EXPECT_EQ(real_img.re[0][0], 2.0f);
  EXPECT_EQ(real_img.im[0][0], -1.0f);
  real_img.mul_complex_constant(c);  // (2 - i)(1 - i) = 1 - 3i
  EXPECT_EQ(real_img.type, 2);
  EXPECT_EQ(real_img.re[0][0], 1.0f);
  EXPECT_EQ(real_img.im[0][0], -3.0f);
  real_img.conjugate();
  EXPECT_EQ(real_img.im[0][0], 3.0f);
}

TEST_F(ImageArithmetic, Reductions) {
  immagini r(2, 2, 1);
  r.re[0][0] = 1;
  r.re[0][1] = 1;
  r.re[1][0] = 2;
  r.re[1][1] = 0;
  EXPECT_DOUBLE_EQ(r.total(), 4.0);
  EXPECT_DOUBLE_EQ(r.mean_value(), 1.0);
  EXPECT_DOUBLE_EQ(r.norm2(), std::sqrt(6.0));
  EXPECT_NEAR(r.entropy(), -(2 * 0.25 * std::log(0.25) + 0.5 * std::log(0.5)), 1e-12);
  immagini zero(2, 2, 1);
  EXPECT_EQ(zero.entropy(), 0.0);

  immagini c(1, 2, 2);
  c.re[0][0] = 3;
  c.im[0][0] = 4;
  c.re[0][1] = 0;
  c.im[0][1] = -4;
  EXPECT_DOUBLE_EQ(c.total(), 9.0);
  double sum[2];
  EXPECT_DOUBLE_EQ(c.sum_modulus(sum), 3.0);
  EXPECT_EQ(sum[1], 0.0);

  testing::internal::CaptureStdout();
  vect2D self = c.scalar_product(c);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "scala product 41.000000 + i 0.000000 =41.000000 \n");
  EXPECT_EQ(self.x, 41.0);
  EXPECT_EQ(self.y, 0.0);
}

// 1/x for every x of magnitude 1e-10 or more, negative ones included; below it the stated floor
// +-1e10 keeps the sign.
TEST_F(ImageArithmetic, ReciprocalOfEveryValueWithASignedFloor) {
  immagini r(1, 5, 1);
  const float x[] = {-2.0f, 0.0f, 4.0f, -1e-12f, 3e-9f};
  const float expected[] = {-0.5f, 1e10f, 0.25f, -1e10f, 1.0f / 3e-9f};
  for (int j = 0; j < 5; j++) r.re[0][j] = x[j];
  r.reciprocal();
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(r.re[0][j], expected[j]) << j;
  immagini c(1, 1, 2);
  c.re[0][0] = 0.0f;
  c.im[0][0] = 2.0f;
  c.reciprocal();
  EXPECT_FLOAT_EQ(c.re[0][0], 0.0f);
  EXPECT_FLOAT_EQ(c.im[0][0], -0.5f);
}

TEST_F(ImageArithmetic, LogOfIsARealNewImage) {
  immagini src = filled(3, 2, 2, 1.0f, 7.0f);
  src.set_name("src");
  src.set_size(5.0, 6.0);
  immagini out;
  out.set_param(1.0f, 4);
  out.log_of(src);
  EXPECT_EQ(out.type, 1);
  EXPECT_EQ(out.nx, 3);
  EXPECT_EQ(out.size_y, 6.0);
  EXPECT_STREQ(out.name, "");
  EXPECT_EQ(out.params[4], 0.0f);
  // ln|z| of the complex pixels 3 + 7i, 2 + 7i and 0 + 7i (the real plane alone gave ln 3, ln 2, -46).
  EXPECT_FLOAT_EQ(out.re[2][0], std::log(std::hypot(3.0f, 7.0f)));
  EXPECT_FLOAT_EQ(out.re[1][0], std::log(std::hypot(2.0f, 7.0f)));
  EXPECT_FLOAT_EQ(out.re[0][1], std::log(7.0f));
  immagini real = filled(1, 2, 1, 0.0f);  // 0 and -1
  out.log_of(real);
  EXPECT_LT(out.re[0][0], -40.0f);  // log of 0 + 1e-20
  EXPECT_FLOAT_EQ(out.re[0][1], 0.0f);
}

TEST_F(ImageArithmetic, InverseFilterModes) {
  immagini h(4, 4, 2);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      h.re[i][j] = 1.0f + i;
      h.im[i][j] = 0.5f * j;
    }
  h.centred = 1;
  h.set_size(3.0, 4.0);
  immagini inv;
  inv.inverse_filter(h, 0.0, 0.0);  // plain inverse 1/h
  EXPECT_EQ(inv.centred, 1);
  EXPECT_EQ(inv.size_y, 4.0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      std::complex<float> expected = 1.0f / std::complex<float>(h.re[i][j], h.im[i][j]);
      EXPECT_NEAR(inv.re[i][j], expected.real(), 1e-6);
      EXPECT_NEAR(inv.im[i][j], expected.imag(), 1e-6);
    }
  // regularised by the Laplacian's |L|^2 = (sin^2(pi i/4) + sin^2(pi j/4))^2: 4 at (2, 2), and 1
  // at (0, 2) on the axis, where a product of the two sines would be 0
  inv.inverse_filter(h, 2.0, 1.0);
  const float m = 9.0f + 1.0f;
  EXPECT_NEAR(inv.re[2][2], 3.0f / (2.0f * 4.0f + m + 1.0f), 1e-5);
  EXPECT_NEAR(inv.re[0][2], 1.0f / (2.0f * 1.0f + 2.0f + 1.0f), 1e-5);
  // cut-off: only |h|^2 above 4 |h(0,0)|^2 = 4 is inverted
  inv.inverse_filter(h, -1.0, 4.0);
  EXPECT_EQ(inv.re[0][3], 0.0f);   // |h|^2 = 1 + 2.25
  EXPECT_EQ(inv.re[1][0], 0.0f);  // |h|^2 = 4: not above the cut
  EXPECT_FLOAT_EQ(inv.re[1][1], 2.0f / 4.25f);
  EXPECT_FLOAT_EQ(inv.im[1][1], -0.5f / 4.25f);
  EXPECT_NEAR(immagini(4, 4, 1).regulariser_norm(), 20.0, 1e-5);  // numpy: sum((s_i + s_j)^2) = 20
}
