// SPDX-License-Identifier: GPL-3.0-or-later
// The Operations menu run headless through its handlers: results appended as arg1 with the
// operation's name and values, questions answered or cancelled, odd operands (empty archive,
// unequal sizes, zero divisors) handled without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "image/beam_tilt.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/chart/series.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::unused_answers;

namespace {

using handler_fn = void (TForm1::*)(ui::Component*);
using cplx = std::complex<double>;

class OperationsMenu : public ::testing::Test {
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
    form->Free();
  }

  // Appends a rows x columns image named `name` with value f(i, j) (imaginary part only when
  // complex) and returns its operand index.
  int put(const char* name, int rows, int columns, bool complex_image, const std::function<cplx(int, int)>& f) {
    immagini image(rows, columns, complex_image ? 2 : 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        const cplx v = f(i, j);
        image.re[i][j] = static_cast<float>(v.real());
        if (complex_image) image.im[i][j] = static_cast<float>(v.imag());
      }
    image.set_name(name);
    return form->archive.add_image(image);
  }
  // x1 complex 4 x 4, x2 real 4 x 4 with a zero at (0, 0); arg1 = x1, arg2 = x2.
  int two_operands() {
    const int i2 = put("B", 4, 4, false, [](int i, int j) { return cplx(i + j == 0 ? 0.0 : 0.5 * i - j + 1.0, 0); });
    const int i1 = put("A", 4, 4, true, [](int i, int j) { return cplx(1.0 + i, 0.25 * j - 0.5); });
    set_arg2(i2);
    EXPECT_EQ(form->archive.arg_index[0], i1);
    return i1;
  }
  void set_arg2(int index) {
    form->archive.arg_index[1] = index;
    form->archive.arg_list[1] = 1;
  }
  // Runs the handler with its console captured.
  std::string run(handler_fn h) {
    ::testing::internal::CaptureStdout();
    (form->*h)(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  immagini& arg1() { return form->archive.get_arg(1); }
  std::string arg1_name() {
    char buffer[120];
    arg1().get_name(buffer);
    return buffer;
  }

  TForm1* form = nullptr;
};

cplx at(const immagini& image, int i, int j) {
  return {image.re[i][j], image.type == 2 && image.im ? image.im[i][j] : 0.0};
}

// Same size, kind and pixels within a relative tolerance.
void expect_same_pixels(const immagini& got, const immagini& want) {
  ASSERT_EQ(got.nx, want.nx);
  ASSERT_EQ(got.ny, want.ny);
  ASSERT_EQ(got.type, want.type);
  for (int i = 0; i < got.nx; i++)
    for (int j = 0; j < got.ny; j++) {
      const cplx g = at(got, i, j), w = at(want, i, j);
      EXPECT_NEAR(std::abs(g - w), 0.0, 1e-5 * (1 + std::abs(w))) << i << "," << j;
    }
}

// Every command without a question: its result equals the operation applied to the operands.
TEST_F(OperationsMenu, CommandsWithoutQuestionsAppendTheOperationOfTheOperands) {
  struct Case {
    const char* caption;
    handler_fn handler;
    std::function<immagini(const immagini&, const immagini&)> expected;
    const char* name;  // "" when the operation's name is not checked here
  };
  auto unary = [](void (immagini::*op)(const immagini&)) {
    return [op](const immagini& x1, const immagini&) {
      immagini r;
      (r.*op)(x1);
      return r;
    };
  };
  const std::vector<Case> cases = {
      {"op x1+x2", &TForm1::op1Click, [](const immagini& a, const immagini& b) { return a.add(b); }, "A + B"},
      {"op x1-x2", &TForm1::op2Click, [](const immagini& a, const immagini& b) { return a.sub(b); }, "A - B"},
      {"op x1*x2", &TForm1::op3Click, [](const immagini& a, const immagini& b) { return a.mul(b); }, "A * B"},
      {"op x1/x2", &TForm1::op4Click, [](const immagini& a, const immagini& b) { return a.div(b); }, "A / B"},
      {"Inverse", &TForm1::Inverse2Click,
       [](const immagini& a, const immagini&) {
         immagini r(a);
         r.reciprocal();
         return r;
       },
       "A"},
      {"op Re(x1)", &TForm1::opRex11Click, unary(&immagini::real_part), ""},
      {"op Im(x1)", &TForm1::opImx11Click, unary(&immagini::imag_part), ""},
      {"op ||x1||^2", &TForm1::op5Click, unary(&immagini::square), ""},
      {"op ||x1||", &TForm1::opx11Click,
       [](const immagini& a, const immagini&) {
         immagini s, r;
         s.square(a);
         r.sqrt_of(s);
         return r;
       },
       ""},
      {"op arg(x1)", &TForm1::opargx11Click, unary(&immagini::phase_of), ""},
      {"op conj(x1)", &TForm1::opconjx11Click,
       [](const immagini& a, const immagini&) {
         immagini r(a);
         r.conjugate();
         return r;
       },
       "A"},
      {"op arg1 + i arg2", &TForm1::oparg1iarg21Click,
       [](const immagini& a, const immagini& b) {
         // a + i b in complex arithmetic, each operand's imaginary plane included.
         immagini r(a.nx, a.ny, 2);
         for (int i = 0; i < a.nx; i++)
           for (int j = 0; j < a.ny; j++) {
             const cplx v = at(a, i, j) + cplx(0, 1) * at(b, i, j);
             r.re[i][j] = static_cast<float>(v.real());
             r.im[i][j] = static_cast<float>(v.imag());
           }
         return r;
       },
       ""},
      {"op |x1|^2+|X2|^2", &TForm1::opx12X221Click,
       [](const immagini& a, const immagini& b) {
         immagini s1, s2;
         s1.square(a);
         s2.square(b);
         return s2.add(s1);
       },
       ""},
      {"exp", &TForm1::exp1Click, unary(&immagini::exp_of), ""},
      {"log", &TForm1::log1Click, unary(&immagini::log_of), ""},
      {"sqrt", &TForm1::sqrt1Click, unary(&immagini::sqrt_of), ""},
      {"cos", &TForm1::cos1Click, unary(&immagini::cos_of), ""},
      // mod and sign read real values: a complex x1 is refused (ComplexOperands tests it).
      {"asin", &TForm1::asin1Click, unary(&immagini::asin_of), ""},
  };
  const int i1 = two_operands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const immagini x1(form->archive.get_arg(1)), x2(form->archive.get_arg(2));
    const int before = form->archive.count();
    run(c.handler);
    ASSERT_EQ(form->archive.count(), before + 1);
    EXPECT_EQ(form->archive.arg_index[0] + 1, before) << "the result is the new arg1";
    expect_same_pixels(arg1(), c.expected(x1, x2));
    if (*c.name) {
      EXPECT_EQ(arg1_name(), c.name);
    }
    // The operands are untouched.
    expect_same_pixels(form->archive.get_image(i1 + 1), x1);
    expect_same_pixels(form->archive.get_arg(2), x2);
    // Back to the same operand for the next case.
    form->archive.arg_index[0] = i1;
  }
}

TEST_F(OperationsMenu, HandComputedValuesOfTheArithmetic) {
  two_operands();
  // A(1,2) = 2 + 0i, B(1,2) = -0.5; B(0,0) = 0.
  run(&TForm1::op3Click);
  EXPECT_NEAR(arg1().re[1][2], -1.0, 1e-6);
  form->archive.arg_index[0] -= 1;
  run(&TForm1::op4Click);
  EXPECT_NEAR(arg1().re[1][2], -4.0, 1e-6);
  EXPECT_EQ(at(arg1(), 0, 0), cplx(0, 0)) << "a zero divisor pixel gives 0, not inf";
  form->archive.arg_index[0] -= 2;
  run(&TForm1::opconjx11Click);
  EXPECT_NEAR(arg1().im[0][0], 0.5, 1e-6);
}

// Without an image an operand would be the archive's hidden 2 x 2 image: every command refuses
// before asking anything, and appends nothing.
TEST_F(OperationsMenu, CommandsWithoutTheirOperandsRefuse) {
  const handler_fn one_operand[] = {
      &TForm1::opx1const1Click, &TForm1::opx1const3Click, &TForm1::opx1const2Click, &TForm1::Inverse2Click,
      &TForm1::opRex11Click,    &TForm1::opImx11Click,    &TForm1::op5Click,        &TForm1::opx11Click,
      &TForm1::opargx11Click,   &TForm1::expiRex1Click,   &TForm1::opconjx11Click,  &TForm1::op6Click,
      &TForm1::tilta1Click,     &TForm1::shift1Click,     &TForm1::trasla1Click,    &TForm1::exp1Click,
      &TForm1::log1Click,       &TForm1::sqrt1Click,      &TForm1::cos1Click,       &TForm1::sin1Click,
      &TForm1::mod1Click,       &TForm1::sign1Click,      &TForm1::signsinx11Click, &TForm1::asin1Click,
      &TForm1::peak1Click,      &TForm1::dft1Click,       &TForm1::IDFT1Click,      &TForm1::FFT1Click,
      &TForm1::IFFT1Click,      &TForm1::adjFFT1Click,    &TForm1::detectorfilter1Click,
      &TForm1::probefilter1Click, &TForm1::lowpass1Click, &TForm1::highpass1Click,  &TForm1::FFTline1Click,
      &TForm1::IFFTline1Click};
  const handler_fn two_operands[] = {&TForm1::op1Click,          &TForm1::op2Click,
                                     &TForm1::op3Click,          &TForm1::op4Click,
                                     &TForm1::oparg1iarg21Click, &TForm1::opx12X221Click,
                                     &TForm1::scalarproduct1Click, &TForm1::orthoginala1ona21Click,
                                     &TForm1::Spinx1Click,       &TForm1::Spiny1Click};
  auto refuses = [&](handler_fn h, const char* message) {
    const int before = form->archive.count();
    respond_message(ui::mrOk, message);
    const std::string console = run(h);
    EXPECT_EQ(unused_answers(), "");
    EXPECT_EQ(form->archive.count(), before);
    EXPECT_EQ(form->archive.count2, 1);
    EXPECT_NE(console.find(message), std::string::npos) << console;
  };
  // An empty archive: every command says there is no image.
  for (handler_fn h : one_operand) refuses(h, "no image to work on");
  for (handler_fn h : two_operands) refuses(h, "no image to work on");
  // arg1 set, arg2 not: the commands of two operands refuse, naming arg2.
  put("A", 4, 4, false, [](int i, int j) { return cplx(i + j, 0); });
  for (handler_fn h : two_operands) refuses(h, "no image set as arg2");
  // An operand deleted from the archive counts as missing too.
  form->archive.arg_index[0] = -1;
  refuses(&TForm1::exp1Click, "no image to work on");
}

// Operands of different sizes: each of + - * / is refused with a message and appends nothing.
TEST_F(OperationsMenu, UnequalSizesAreRefused) {
  const int i2 = put("B", 8, 6, false, [](int i, int j) { return cplx(i + j, 0); });
  put("A", 24, 40, false, [](int i, int j) { return cplx(10 * i + j, 0); });
  set_arg2(i2);
  const int before = form->archive.count();
  for (handler_fn h : {&TForm1::op1Click, &TForm1::op2Click, &TForm1::op3Click, &TForm1::op4Click}) {
    respond_message(ui::mrOk, "x1 is 24 x 40 real and x2 is 8 x 6 real");
    run(h);
    EXPECT_EQ(form->archive.count(), before);
  }
}

// The Fourier shift needs power-of-two sizes: on a 5 x 5 image it is refused and appends nothing.
TEST_F(OperationsMenu, ShiftOfAnImageTheTransformRefusesAppendsNothing) {
  put("A", 5, 5, false, [](int i, int j) { return cplx(i * 5 + j, 0); });
  const int before = form->archive.count();
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("1");
    q.answer2->user_set_text("2");
  });
  respond_message(ui::mrOk, "powers of two");
  run(&TForm1::shift1Click);
  EXPECT_EQ(form->archive.count(), before);
}

// Inverse gives 1/x for negative values too (numpy.reciprocal); 0 takes the stated floor 1e10.
TEST_F(OperationsMenu, InverseOfEveryValue) {
  const float x[] = {-2.0f, 0.5f, 0.0f, 4.0f};
  put("A", 1, 4, false, [&](int, int j) { return cplx(x[j], 0); });
  run(&TForm1::Inverse2Click);
  const float expected[] = {-0.5f, 2.0f, 1e10f, 0.25f};
  for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(arg1().re[0][j], expected[j]) << j;
}

// The constant commands: the answers, the kind of arg1 and the value of one pixel after.
TEST_F(OperationsMenu, ConstantsFollowTheKindOfArg1) {
  struct Case {
    const char* caption;
    handler_fn handler;
    bool complex_image;
    const char* re;
    const char* im;
    cplx expected;  // from the pixel 2 + 1i (2 on a real image)
  };
  const Case cases[] = {
      // A complex constant makes a real image complex (numpy: 2 (3 + 1j), 2 / (4 + 7j), 2 + (1.5 + 9j)).
      {"times complex on a real image", &TForm1::opx1const1Click, false, "3", "1", {6, 2}},
      {"times complex", &TForm1::opx1const1Click, true, "0", "1", {-1, 2}},
      {"times zero gives zero", &TForm1::opx1const1Click, false, "0", "0", {0, 0}},
      {"times zero on a complex image", &TForm1::opx1const1Click, true, "0", "0", {0, 0}},
      {"divide complex by 2i", &TForm1::opx1const3Click, true, "0", "2", {0.5, -1}},
      {"divide a real image by a complex", &TForm1::opx1const3Click, false, "4", "7", {0.12307692307692308, -0.2153846153846154}},
      {"divide real", &TForm1::opx1const3Click, false, "4", "0", {0.5, 0}},
      {"divide complex by a real", &TForm1::opx1const3Click, true, "2", "0", {1, 0.5}},
      {"plus complex on a real image", &TForm1::opx1const2Click, false, "1.5", "9", {3.5, 9}},
      {"plus real on a real image", &TForm1::opx1const2Click, false, "1.5", "0", {3.5, 0}},
      {"plus complex", &TForm1::opx1const2Click, true, "1", "-3", {3, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    put("A", 2, 3, c.complex_image, [](int, int) { return cplx(2, 1); });
    const int before = form->archive.count();
    respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), "a (real)");
      EXPECT_EQ(q.question2->Caption(), "a (imag)");
      q.answer1->user_set_text(c.re);
      q.answer2->user_set_text(c.im);
    });
    run(c.handler);
    ASSERT_EQ(form->archive.count(), before + 1);
    EXPECT_NEAR(std::abs(at(arg1(), 1, 2) - c.expected), 0.0, 1e-6);
    EXPECT_EQ(at(form->archive.get_image(before - 1), 1, 2), c.complex_image ? cplx(2, 1) : cplx(2, 0));
  }
}

TEST_F(OperationsMenu, DivisionByAZeroConstantIsRefused) {
  put("A", 2, 2, false, [](int, int) { return cplx(2, 0); });
  const int before = form->archive.count();
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("0"); });
  respond_message(ui::mrOk, "division by zero");
  run(&TForm1::opx1const3Click);
  EXPECT_EQ(form->archive.count(), before);
}

// "nan" and "inf", a non-number, an empty field and a number with trailing text are refused with a
// message naming them; nothing is appended.
TEST_F(OperationsMenu, NonFiniteAnswersAreRefused) {
  const handler_fn handlers[] = {&TForm1::opx1const1Click, &TForm1::opx1const3Click, &TForm1::opx1const2Click,
                                 &TForm1::expiRex1Click,   &TForm1::op6Click,        &TForm1::tilta1Click,
                                 &TForm1::sin1Click};
  put("A", 4, 6, true, [](int i, int j) { return cplx(i, j); });
  const int before = form->archive.count();
  for (const char* typed : {"nan", "inf", "-inf", "abc", "", "3x"})
    for (handler_fn h : handlers) {
      SCOPED_TRACE(typed);
      respond_modal<Tquest_form>("quest_form", [typed](Tquest_form& q) { q.answer1->user_set_text(typed); });
      // The message names the field by its caption and quotes the text ("" for an empty field).
      respond_message(ui::mrOk, *typed ? std::string(": \"") + typed + "\" is not a"
                                       : std::string(": the field is empty"));
      run(h);
      EXPECT_EQ(form->archive.count(), before);
    }
}

// Every command with a question: Cancel leaves the archive as it was, whatever was typed.
TEST_F(OperationsMenu, CancelLeavesTheArchiveUnchanged) {
  const handler_fn handlers[] = {&TForm1::opx1const1Click, &TForm1::opx1const3Click, &TForm1::opx1const2Click,
                                 &TForm1::expiRex1Click,   &TForm1::op6Click,        &TForm1::tilta1Click,
                                 &TForm1::shift1Click,     &TForm1::trasla1Click,    &TForm1::sin1Click,
                                 &TForm1::signsinx11Click, &TForm1::peak1Click};
  // sign(sin(x1)) and peak read real values (a complex A is refused before their question).
  const int i1 = put("A", 4, 4, false, [](int i, int j) { return cplx(i - j, 0); });
  for (handler_fn h : handlers) {
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("5"); }, ui::mrCancel);
    const std::string console = run(h);
    EXPECT_EQ(form->archive.count(), 2);
    EXPECT_EQ(form->archive.arg_index[0], i1);
    EXPECT_EQ(console, "");
  }
}

TEST_F(OperationsMenu, QuestionDefaults) {
  struct Case {
    const char* caption;
    handler_fn handler;
    const char* q1;
    const char* d1;
    const char* q2;
    const char* d2;
  };
  form->offset_pair[0] = 3;
  form->offset_pair[1] = 4;
  const int i1 = put("A", 256, 256, false, [](int, int) { return cplx(0, 0); });
  arg1().edit_roi([](image_rect& r) {
    r.top = 10;
    r.left = 20;
  });
  const Case cases[] = {
      {"op x1+const", &TForm1::opx1const2Click, "a (real)", "-3.000000", "a (imag)", "-4.000000"},
      {"trasla", &TForm1::trasla1Click, "sx ", "118", "sy ", "108"},
      {"exp(i*Re(x1))", &TForm1::expiRex1Click, "a ", "6.283185", "absorb", "0."},
      {"sin", &TForm1::sin1Click, "a ", "3.14", nullptr, "0"},
      {"sign(sin(x1))", &TForm1::signsinx11Click, " phase scale ", "1", nullptr, "0"},
      {"peak", &TForm1::peak1Click, "sigma ", "6.283185", "absorb", "0."},
      {"tilta", &TForm1::tilta1Click, "tx (mrad)", "0", "tt (mrad)", "0"},
      {"shift", &TForm1::shift1Click, "sx ", "0", "sy ", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), c.q1);
      EXPECT_EQ(q.answer1->Text(), c.d1);
      if (c.q2) {
        EXPECT_EQ(q.question2->Caption(), c.q2);
      }
      // A command that asks nothing in field 2 hides it.
      EXPECT_EQ(q.question2->Visible(), c.q2 != nullptr);
      EXPECT_EQ(q.answer2->Visible(), c.q2 != nullptr);
      EXPECT_EQ(q.answer2->Text(), c.d2);
      EXPECT_EQ(q.checks[0]->Visible(), c.handler == &TForm1::trasla1Click);
      if (q.checks[0]->Visible()) {
        EXPECT_EQ(q.checks[0]->Caption(), "take rect to the center");
      }
    }, ui::mrCancel);
    run(c.handler);
    EXPECT_EQ(form->archive.arg_index[0], i1);
  }
  // Offsets at their start (0): the negated zero is offered as "0", not "-0.000000".
  form->offset_pair[0] = form->offset_pair[1] = 0;
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "0");
    EXPECT_EQ(q.answer2->Text(), "0");
  }, ui::mrCancel);
  run(&TForm1::opx1const2Click);
}

TEST_F(OperationsMenu, ScalarProductOfALargeImageIsExact) {
  // 2048 x 2048 pixels of 0.1f: the sum is 4194304 * 0.1f^2 = 41943.0412 (closed form, 0.1f being
  // 0.10000000149); a single-precision sum gives 42717.92. Orthogonalising a1 on itself leaves 0.
  const int b = put("B", 2048, 2048, false, [](int, int) { return cplx(0.1, 0); });
  put("A", 2048, 2048, false, [](int, int) { return cplx(0.1, 0); });
  set_arg2(b);
  const std::string console = run(&TForm1::scalarproduct1Click);
  double value = 0;
  ASSERT_EQ(std::sscanf(console.c_str(), "scala product %lf", &value), 1) << console;
  EXPECT_NEAR(value, 41943.0412, 0.01);
  run(&TForm1::orthoginala1ona21Click);
  float worst = 0;
  for (int i = 0; i < 2048; i += 97)
    for (int j = 0; j < 2048; j += 89) worst = std::max(worst, std::fabs(arg1().re[i][j]));
  EXPECT_LT(worst, 1e-6f);
}

TEST_F(OperationsMenu, CommandsWithQuestionsPassTheAnswers) {
  const double pi = 3.14159265358979;
  // x1 = 2 exp(0.5 i) everywhere, on an 8 x 8 grid for the Fourier shifts.
  put("A", 8, 8, true, [](int, int) { return std::polar(2.0, 0.5); });
  const immagini x1(arg1());
  auto answer = [](std::string a, std::string b) {
    respond_modal<Tquest_form>("quest_form", [a, b](Tquest_form& q) {
      q.answer1->user_set_text(a);
      q.answer2->user_set_text(b);
    });
  };

  answer("2", "0.4");
  run(&TForm1::op6Click);
  // |x1| exp(-0.4 * 0.5) exp(2 * 0.5 i)
  EXPECT_NEAR(std::abs(at(arg1(), 3, 4) - 2.0 * std::exp(-0.2) * std::polar(1.0, 1.0)), 0.0, 1e-5);

  // A real negative pixel has the phase pi: |x| exp(1 * arg x i) with a = (1, 0) gives x back.
  put("N", 4, 4, false, [](int, int) { return std::complex<double>(-7.0, 0.0); });
  answer("1", "0");
  run(&TForm1::op6Click);
  EXPECT_NEAR(std::abs(at(arg1(), 1, 2) - std::complex<double>(-7.0, 0.0)), 0.0, 1e-5);

  form->archive.arg_index[0] = 0;
  answer("0.5", "0.");
  run(&TForm1::sin1Click);
  // sin(a x1) of the complex value.
  EXPECT_NEAR(std::abs(at(arg1(), 1, 1) - std::sin(0.5 * at(x1, 1, 1))), 0.0, 1e-6);
  EXPECT_EQ(arg1().type, 2);

  // sign(sin(a x1)) of a real image (x1's real plane; a complex x1 is refused): 1 where
  // sin(-Re x1) >= 0.
  const int real_x1 = put("ReA", 8, 8, false, [&](int i, int j) { return std::complex<double>(x1.re[i][j], 0.0); });
  form->archive.arg_index[0] = real_x1;
  answer("-1", "0");
  run(&TForm1::signsinx11Click);
  EXPECT_EQ(arg1().type, 1);
  EXPECT_EQ(arg1().re[2][3], std::sin(-x1.re[2][3]) >= 0 ? 1.0f : 0.0f);
  immagini want;

  form->archive.arg_index[0] = real_x1;
  answer(std::to_string(2 * pi).c_str(), "0.");
  std::string console = run(&TForm1::peak1Click);
  EXPECT_EQ(console, "hallo3\n");
  immagini m;
  m.mod_2pi(x1);
  want.peak_of(m, 2 * pi);
  expect_same_pixels(arg1(), want);

  form->archive.arg_index[0] = 0;
  answer("1", "0");
  run(&TForm1::expiRex1Click);
  want.transmission(x1, 1, 0);
  expect_same_pixels(arg1(), want);

  form->archive.arg_index[0] = 0;
  answer("3", "-2");
  run(&TForm1::trasla1Click);
  want.translate(x1, 3, -2);
  expect_same_pixels(arg1(), want);

  form->archive.arg_index[0] = 0;
  answer("1.5", "2");
  run(&TForm1::shift1Click);
  immagini shifted(x1);
  shifted.shift_fourier(1.5f, 2.0f, 1);
  expect_same_pixels(arg1(), shifted);

  form->archive.arg_index[0] = 0;
  answer("3", "1");
  run(&TForm1::tilta1Click);
  immagini tilted(x1);
  beam_tilt(tilted, 3.0, 1.0, wavelength(form->param_table.get(18)));
  expect_same_pixels(arg1(), tilted);
}

// cos, sin and asin of a complex image act on its complex values (numpy: cos(1+2j) =
// 2.0327230-3.0518978j, sin(1+2j) = 3.1657785+1.9596010j, arcsin(1+2j) = 0.4270786+1.5285709j);
// the operand keeps its planes.
TEST_F(OperationsMenu, CosSinAndAsinOfAComplexImage) {
  put("A", 2, 2, true, [](int, int) { return cplx(1, 2); });
  const int source = form->archive.arg_index[0];
  const struct {
    const char* caption;
    handler_fn handler;
    cplx expected;
  } cases[] = {{"cos", &TForm1::cos1Click, {2.0327230070196656, -3.0518977991518}},
               {"sin", &TForm1::sin1Click, {3.165778513216168, 1.9596010414216063}},
               {"asin", &TForm1::asin1Click, {0.42707858639247614, 1.528570919480998}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    form->archive.arg_index[0] = source;
    if (c.handler == &TForm1::sin1Click)
      respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("1"); });
    run(c.handler);
    ASSERT_EQ(arg1().type, 2);
    EXPECT_NEAR(std::abs(at(arg1(), 1, 1) - c.expected), 0.0, 2e-6 * std::abs(c.expected));
  }
  const immagini& kept = form->archive.get_image(source + 1);
  ASSERT_EQ(kept.type, 2);
  EXPECT_FLOAT_EQ(kept.im[1][1], 2.0f);
}

// asin of a real image: exact at -1 and 1 (numpy: arcsin([-1, -0.5, 0.25, 1]) = -pi/2, -0.5235988,
// 0.2526803, pi/2; -1 gave -1.56937 before). A value beyond [-1, 1] has no real arcsine: refused.
TEST_F(OperationsMenu, AsinOfARealImageIsExactAtItsBoundsAndRefusesValuesBeyond) {
  const float x[] = {-1.0f, -0.5f, 0.25f, 1.0f};
  put("A", 1, 4, false, [&](int, int j) { return cplx(x[j], 0); });
  run(&TForm1::asin1Click);
  const double expected[] = {-1.5707963267948966, -0.5235987755982989, 0.25268025514207865, 1.5707963267948966};
  for (int j = 0; j < 4; j++) EXPECT_NEAR(arg1().re[0][j], expected[j], 1e-6) << j;
  put("B", 1, 4, false, [&](int, int j) { return cplx(j - 2.5, 0); });  // -2.5, -1.5, -0.5, 0.5
  const int before = form->archive.count();
  respond_message(ui::mrOk, "asin: 2 pixels of B lie outside [-1, 1]");
  run(&TForm1::asin1Click);
  EXPECT_EQ(form->archive.count(), before);
}

// The inverse of an image of zeros is nothing but the stand-in 1e10: refused.
TEST_F(OperationsMenu, InverseOfAnImageOfZerosIsRefused) {
  put("Z", 3, 3, false, [](int, int) { return cplx(0, 0); });
  const int before = form->archive.count();
  respond_message(ui::mrOk, "Inverse: x1 (Z, 3 x 3) is zero everywhere");
  run(&TForm1::Inverse2Click);
  EXPECT_EQ(form->archive.count(), before);
}

// arg1 + i arg2 with a complex arg2 keeps its imaginary plane: (1+2i) + i (3-4i) = 5+5i (it gave
// 1+5i). A complex constant on a real image, as the pixel 0.5 with a = 2+3i: x1*const
// 1+1.5i, x1/const 0.0769231-0.1153846i, x1+const 2.5+3i (numpy).
TEST_F(OperationsMenu, ComplexOperandsAndConstantsKeepTheirImaginaryParts) {
  const int b = put("B", 2, 2, true, [](int, int) { return cplx(3, -4); });
  put("A", 2, 2, true, [](int, int) { return cplx(1, 2); });
  set_arg2(b);
  run(&TForm1::oparg1iarg21Click);
  EXPECT_NEAR(std::abs(at(arg1(), 1, 0) - cplx(5, 5)), 0.0, 1e-6);

  const struct {
    handler_fn handler;
    cplx expected;
  } cases[] = {{&TForm1::opx1const1Click, {1, 1.5}},
               {&TForm1::opx1const3Click, {0.07692307692307693, -0.11538461538461539}},
               {&TForm1::opx1const2Click, {2.5, 3}}};
  for (const auto& c : cases) {
    put("half", 2, 2, false, [](int, int) { return cplx(0.5, 0); });
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      q.answer1->user_set_text("2");
      q.answer2->user_set_text("3");
    });
    run(c.handler);
    ASSERT_EQ(arg1().type, 2);
    EXPECT_NEAR(std::abs(at(arg1(), 0, 1) - c.expected), 0.0, 1e-6);
  }
}

TEST_F(OperationsMenu, ScalarProductPrintsAndAppendsNothing) {
  const int i2 = put("B", 2, 2, true, [](int, int) { return cplx(0, 1); });
  put("A", 2, 2, false, [](int, int) { return cplx(2, 0); });
  set_arg2(i2);
  const std::string console = run(&TForm1::scalarproduct1Click);
  EXPECT_EQ(form->archive.count(), 3);
  // sum over 4 pixels of 2 * i
  EXPECT_NE(console.find("scala product 0.000000 + i 8.000000 =8.000000"), std::string::npos) << console;
}

TEST_F(OperationsMenu, OrthogonalPartIsOrthogonalToA2) {
  const int i2 = put("B", 2, 3, true, [](int i, int j) { return cplx(i + 1, j); });
  put("A", 2, 3, true, [](int i, int j) { return cplx(j - i, 1.0 + i * j); });
  set_arg2(i2);
  const immagini a1(arg1()), a2(form->archive.get_arg(2));
  run(&TForm1::orthoginala1ona21Click);
  ASSERT_EQ(form->archive.count(), 4);
  // a1 - (<a2, a1> / |a2|^2) a2, by hand with <u, v> = sum conj(u) v.
  cplx dot = 0;
  double n2 = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      dot += std::conj(at(a2, i, j)) * at(a1, i, j);
      n2 += std::norm(at(a2, i, j));
    }
  cplx residual = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      const cplx want = at(a1, i, j) - dot / n2 * at(a2, i, j);
      EXPECT_NEAR(std::abs(at(arg1(), i, j) - want), 0.0, 1e-5);
      residual += std::conj(at(a2, i, j)) * at(arg1(), i, j);
    }
  EXPECT_NEAR(std::abs(residual), 0.0, 1e-4);
}

// "project a1 on a2" adds the part of a1 along a2, (<a2, a1> / |a2|^2) a2 (by hand, <u, v> = sum
// conj(u) v): it and the orthogonal part add up to a1.
TEST_F(OperationsMenu, ProjectionIsThePartAlongA2) {
  const int i2 = put("B", 2, 3, true, [](int i, int j) { return cplx(i + 1, j); });
  put("A", 2, 3, true, [](int i, int j) { return cplx(j - i, 1.0 + i * j); });
  set_arg2(i2);
  const immagini a1(arg1()), a2(form->archive.get_arg(2));
  const int before = form->archive.count();
  form->MainMenu1->find_item("projecta1ona21")->Click();
  ASSERT_EQ(form->archive.count(), before + 1);
  cplx dot = 0;
  double n2 = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      dot += std::conj(at(a2, i, j)) * at(a1, i, j);
      n2 += std::norm(at(a2, i, j));
    }
  const immagini& p = form->archive.get_image(before);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(std::abs(at(p, i, j) - dot / n2 * at(a2, i, j)), 0.0, 1e-5) << i << "," << j;
}

TEST_F(OperationsMenu, SpinDensitiesOfTwoComponents) {
  const int i2 = put("psi2", 2, 2, true, [](int, int) { return cplx(3, -1); });
  put("psi1", 2, 2, true, [](int, int) { return cplx(1, 2); });
  set_arg2(i2);
  // psi1* psi2 = 1 - 7i: Spin_x = 2 Re = 2, Spin_y = i(1 - 7i) - i(1 + 7i) = 14.
  run(&TForm1::Spinx1Click);
  EXPECT_EQ(arg1().type, 1);
  EXPECT_NEAR(arg1().re[1][0], 2.0, 1e-5);
  form->archive.arg_index[0] -= 1;
  run(&TForm1::Spiny1Click);
  EXPECT_EQ(arg1().type, 2);
  EXPECT_NEAR(std::abs(at(arg1(), 0, 1) - cplx(14, 0)), 0.0, 1e-5);
}

// The transforms: each result equals the transform of arg1 and goes to the list of its space.
TEST_F(OperationsMenu, TransformsGoToTheListOfTheirSpace) {
  struct Case {
    const char* caption;
    handler_fn handler;
    int (immagini::*transform)(const immagini&);
    bool fourier_list;
    const char* console;
  };
  const Case cases[] = {
      {"DFT", &TForm1::dft1Click, &immagini::idft_fftw, true, ""},
      {"IDFT", &TForm1::IDFT1Click, &immagini::fft_fftw, false, ""},
      {"FFT", &TForm1::FFT1Click, &immagini::fft_own, true, "---controlloFFT1--\n"},
      {"IFFT", &TForm1::IFFT1Click, &immagini::ifft_own, false, ""},
  };
  const int i1 = put("A", 8, 8, true, [](int i, int j) { return cplx(std::sin(i + 2.0 * j), 0.1 * i * j); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // A result in the second list becomes arg1 there: point arg1 back at A in the first list.
    form->archive.arg_index[0] = i1;
    form->archive.arg_list[0] = 1;
    const immagini x1(arg1());
    const int first = form->archive.count(), second = form->archive.count2;
    const std::string console = run(c.handler);
    EXPECT_NE(console.find(c.console), std::string::npos);
    immagini want;
    ASSERT_EQ((want.*c.transform)(x1), 0);
    EXPECT_EQ(form->archive.count(), first + (c.fourier_list ? 0 : 1));
    EXPECT_EQ(form->archive.count2, second + (c.fourier_list ? 1 : 0));
    const immagini& got = c.fourier_list ? form->archive.get_image_in(form->archive.count2 - 1, 1)
                                         : form->archive.get_image(form->archive.count() - 1);
    expect_same_pixels(got, want);
    expect_same_pixels(form->archive.get_image(i1 + 1), x1);
  }
}

TEST_F(OperationsMenu, OwnTransformsOnOtherSizesSaySoAndNameTheLibraryTransform) {
  put("Q", 6, 10, false, [](int i, int j) { return cplx(i + j, 0); });
  respond_message(ui::mrOk, "use DFT");
  run(&TForm1::FFT1Click);
  respond_message(ui::mrOk, "use IDFT");
  run(&TForm1::IFFT1Click);
  EXPECT_EQ(form->archive.count(), 2);
  EXPECT_EQ(form->archive.count2, 1);
  // The library transform named in the message takes the same image.
  run(&TForm1::dft1Click);
  EXPECT_EQ(form->archive.count2, 2);
  // A 1 x 16 image: 1 is a power of two, but the transform needs at least 2 along each side.
  put("line", 1, 16, false, [](int, int j) { return cplx(j, 0); });
  respond_message(ui::mrOk, "FFT works only on sizes that are powers of two of at least 2 (image of 1 x 16)");
  run(&TForm1::FFT1Click);
  EXPECT_EQ(form->archive.count2, 2);
}

TEST_F(OperationsMenu, AdjustedTransformTilesSizesThatAreNoPowersOfTwo) {
  // 8 x 8: the transform with swapped quadrants only, in the second list.
  put("P", 8, 8, false, [](int i, int j) { return cplx(i * j % 5, 0); });
  const immagini p(arg1());
  run(&TForm1::adjFFT1Click);
  EXPECT_EQ(form->archive.count(), 2);
  ASSERT_EQ(form->archive.count2, 2);
  immagini t, want;
  t.fft_backward(p);
  want.swap_quadrants(t);
  expect_same_pixels(form->archive.get_image_in(1, 1), want);

  // 6 x 10: tiled 43 x 26 times and cut to 256 x 256, which is appended, then transformed.
  put("Q", 6, 10, false, [](int i, int j) { return cplx(i + 10 * j, 0); });
  run(&TForm1::adjFFT1Click);
  ASSERT_EQ(form->archive.count(), 4);
  const immagini& cut = form->archive.get_image(3);
  ASSERT_EQ(cut.nx, 256);
  ASSERT_EQ(cut.ny, 256);
  for (int i : {0, 5, 6, 131, 255})
    for (int j : {0, 9, 10, 137, 255}) EXPECT_FLOAT_EQ(cut.re[i][j], (i % 6) + 10 * (j % 10)) << i << "," << j;
  ASSERT_EQ(form->archive.count2, 3);
  expect_same_pixels(arg1(), form->archive.get_image_in(2, 1));
  immagini ft(cut);
  ft.fft_inplace_plus();
  want.swap_quadrants(ft);
  expect_same_pixels(form->archive.get_image_in(2, 1), want);
}

// The detector filter removes the spatial frequencies below beta / lambda = 84 mrad / 0.025079 A =
// 3.349 1/A at 200 kV: of cosines at 2.969 and 3.750 1/A (19 and 24 periods across 6.4 A) only the
// second one stays.
TEST_F(OperationsMenu, DetectorFilterRemovesFrequenciesBelowBetaOverLambda) {
  const int n = 64;
  put("F", n, n, false, [&](int, int j) { return cplx(std::cos(2 * M_PI * 19 * j / n) + std::cos(2 * M_PI * 24 * j / n), 0); });
  arg1().set_size(6.4, 6.4);
  form->param_table.set(18, 200);
  form->param_table.set(4, 84);
  const std::string console = run(&TForm1::detectorfilter1Click);
  EXPECT_NE(console.find("rad=3.349"), std::string::npos) << console;
  double worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) worst = std::max(worst, std::abs(at(arg1(), i, j) - std::cos(2 * M_PI * 24 * j / n)));
  EXPECT_LT(worst, 1e-4);

  // On 1 A pixels the image holds frequencies up to hypot(0.5, 0.5) = 0.707 1/A: a radius of
  // 3.349 1/A would remove everything, and is refused.
  arg1().set_size(64, 64);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "past every frequency of the image");
  run(&TForm1::detectorfilter1Click);
  EXPECT_EQ(form->archive.count(), before);
}

// Low pass, high pass and single spot refuse a negative radius and append nothing.
TEST_F(OperationsMenu, NegativeMaskRadiusIsRefused) {
  put("F", 16, 16, true, [](int i, int j) { return cplx(i, j); });
  const int before = form->archive.count(), before2 = form->archive.count2;
  for (handler_fn h : {&TForm1::lowpass1Click, &TForm1::highpass1Click, &TForm1::singlespot1Click}) {
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      q.answer1->user_set_text("-1");
      if (q.checks[2]->Checked()) q.checks[2]->SetChecked(false);
    });
    respond_message(ui::mrOk, "the radius must be 0 or more");
    run(h);
    EXPECT_EQ(form->archive.count(), before);
    EXPECT_EQ(form->archive.count2, before2);
  }
}

// Low and high pass draw their circle about the transform's own zero frequency: on adj_FFT's
// swapped transform of 5 + cos(2 pi 13 j / 64) + cos(2 pi 25 j / 64) over 64 A (spots at 13/64 =
// 0.203 and 25/64 = 0.391 1/A), low pass 0.3 keeps the zero frequency (stored pixel 32, 32) and
// the 0.203 spot and removes the 0.391 one; high pass 0.3 the other way round. Before, the circle
// sat on stored pixel (0, 0) and low pass removed both.
TEST_F(OperationsMenu, FrequencyMasksCentreOnTheTransformsZeroFrequency) {
  const int n = 64;
  put("L", n, n, false, [&](int, int j) {
    return cplx(5 + std::cos(2 * M_PI * 13 * j / n) + std::cos(2 * M_PI * 25 * j / n), 0);
  });
  arg1().set_size(64, 64);
  run(&TForm1::adjFFT1Click);
  ASSERT_EQ(form->archive.count2, 2);
  const immagini T(form->archive.get_image_in(1, 1));
  // The spectrum's own peaks: zero frequency in the middle, the spots 13 and 25 columns beside it.
  ASSERT_GT(std::abs(at(T, 32, 32)), 1.0);
  ASSERT_GT(std::abs(at(T, 32, 45)), 1.0);
  ASSERT_GT(std::abs(at(T, 32, 57)), 1.0);
  for (handler_fn h : {&TForm1::lowpass1Click, &TForm1::highpass1Click}) {
    const bool low = h == &TForm1::lowpass1Click;
    SCOPED_TRACE(low ? "low pass" : "high pass");
    form->archive.arg_list[0] = 2;
    form->archive.arg_index[0] = 0;
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("0.3"); });
    run(h);
    ASSERT_EQ(form->archive.arg_list[0], 1);
    for (int j : {32, 45, 19, 57, 7}) {
      const double r = std::fabs(j - 32) / 64.0;  // 1/A from the zero frequency
      const bool kept = low ? r <= 0.3 : r >= 0.3;
      EXPECT_EQ(at(arg1(), 32, j), kept ? at(T, 32, j) : cplx(0, 0)) << j;
    }
  }
}

// The probe filter with an aperture of 0 or less passes nothing, and the detector filter with an
// inner angle of 0 or less removes nothing: both are refused naming the slot (an all-zero image
// and an unchanged copy were appended).
TEST_F(OperationsMenu, FrequencyFiltersRefuseApertureAndDetectorAnglesOfZeroOrLess) {
  put("F", 16, 16, true, [](int i, int j) { return cplx(i, j); });
  arg1().size_x.set_length(1.0);  // angles become frequencies only on an image in lengths
  arg1().size_y.set_length(1.0);
  form->param_table.set(18, 200);
  const int before = form->archive.count();
  form->param_table.set(6, -11.9f);
  respond_message(ui::mrOk, "probe filter: the probe aperture (slot 6) is -11.9 mrad: it must be above 0");
  run(&TForm1::probefilter1Click);
  form->param_table.set(4, -5);
  respond_message(ui::mrOk, "detector filter: the inner detector angle (slot 4) is -5 mrad: it must be above 0");
  run(&TForm1::detectorfilter1Click);
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(OperationsMenu, FrequencyFilters) {
  put("F", 16, 16, true, [](int i, int j) { return cplx(std::cos(0.3 * i * j), 0.2 * i - 0.1 * j); });
  // Pixels of 1/16 A: the angles of the filters become frequencies on an image in lengths (one in
  // pixel units is refused by the detector filter).
  arg1().size_x.set_length(1.0);
  arg1().size_y.set_length(1.0);
  const immagini x1(arg1());
  const int centre[2] = {0, 0};
  immagini want;

  // Beam 200 kV: lambda about 0.02508 A; detector 84 mrad gives a mask radius of 3.349 1/A.
  form->param_table.set(18, 200);
  form->param_table.set(4, 84);
  form->param_table.set(6, 11.9f);
  const double lambda = wavelength(200);
  EXPECT_NEAR(lambda, 0.02508, 1e-4);
  run(&TForm1::detectorfilter1Click);
  want.assign(x1);
  want.fft_inplace_plus();
  want.mask_circle(centre, static_cast<float>(84 * 0.001 / lambda), 0);
  want.fft_inplace_minus();
  expect_same_pixels(arg1(), want);

  form->archive.arg_index[0] = 0;
  const std::string console = run(&TForm1::probefilter1Click);
  EXPECT_NE(console.find("rad=0.94"), std::string::npos) << console;
  want.assign(x1);
  want.fft_fftw_inplace_plus();
  want.mask_circle(centre, static_cast<float>(11.9 * 2 * 0.001 / lambda), 1);
  want.fft_fftw_inplace_minus();
  expect_same_pixels(arg1(), want);

  // Low and high pass mask the operand itself, keeping the inside or the outside of the circle.
  struct Case {
    const char* caption;
    handler_fn handler;
    int mode;
  };
  for (Case c : {Case{"low pass", &TForm1::lowpass1Click, 1}, Case{"high pass", &TForm1::highpass1Click, 0}}) {
    SCOPED_TRACE(c.caption);
    form->archive.arg_index[0] = 0;
    // A region 8 pixels wide offers 4 pixels of a 16-pixel frame, 0.25 in pixel units.
    arg1().edit_roi([](image_rect& r) {
      r.left = 2;
      r.right = 10;
    });
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), " radius in A-1");
      EXPECT_EQ(q.answer1->Text(), "0.25");
      EXPECT_FALSE(q.question2->Visible());
      EXPECT_FALSE(q.answer2->Visible());
      q.answer1->user_set_text("0.2");
    });
    form->Series1->Clear();
    run(c.handler);
    want.assign(x1);
    want.mask_circle(centre, 0.2f, c.mode);
    expect_same_pixels(arg1(), want);
    // Low pass redraws the histogram, high pass leaves it.
    EXPECT_EQ(form->Series1->Count(), c.mode == 1 ? form->options().his_bin : 0);
    EXPECT_EQ(form->archive.count(), 5 + (c.mode == 1 ? 0 : 1));
  }
  const int before = form->archive.count();
  respond_modal<Tquest_form>("quest_form", [](Tquest_form&) {}, ui::mrCancel);
  run(&TForm1::lowpass1Click);
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(OperationsMenu, RowTransformsTreatEveryRowAlone) {
  // Four rows, each a different single frequency: every row's transform must hold its own peak.
  put("L", 4, 16, false, [](int i, int j) { return cplx(std::cos(2 * 3.14159265358979 * (i + 1) * j / 16.0), 0); });
  const immagini x1(arg1());
  run(&TForm1::FFTline1Click);
  ASSERT_EQ(arg1().nx, 4);
  ASSERT_EQ(arg1().ny, 16);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    immagini row, want;
    row.crop(x1, 1, 16, i, 0);
    row.fft_fftw_inplace_plus();
    want.swap_quadrants(row);
    double largest = 0;
    int at_column = -1;
    for (int j = 0; j < 16; j++) {
      EXPECT_NEAR(std::abs(at(arg1(), i, j) - at(want, 0, j)), 0.0, 1e-4);
      if (std::abs(at(arg1(), i, j)) > largest + 1e-3) {
        largest = std::abs(at(arg1(), i, j));
        at_column = j;
      }
    }
    // Peaks at 8 -+ (i + 1) after the swap.
    EXPECT_TRUE(at_column == 8 - (i + 1) || at_column == 8 + (i + 1)) << at_column;
  }
  // Back row by row: the original again up to the transform's scale.
  const immagini forward(arg1());
  run(&TForm1::IFFTline1Click);
  immagini row, swapped;
  row.crop(forward, 1, 16, 2, 0);
  swapped.swap_quadrants(row);
  swapped.fft_fftw_inplace_minus();
  for (int j = 0; j < 16; j++) EXPECT_NEAR(std::abs(at(arg1(), 2, j) - at(swapped, 0, j)), 0.0, 1e-4);
  const double scale = arg1().re[2][0] / x1.re[2][0];
  for (int j = 0; j < 16; j++) EXPECT_NEAR(arg1().re[2][j], scale * x1.re[2][j], 1e-3 * std::abs(scale));
}

// Odd rows (15 columns): numpy.fft.fftshift(numpy.fft.fftfreq(15)) holds frequency +-f at column
// 7 +- f, and the way back (IFFT_line) gives every row again in place, not rolled by a column.
TEST_F(OperationsMenu, RowTransformsOfOddRowsCentreAndComeBackInPlace) {
  const int n = 15;
  put("L", 3, n, false, [](int i, int j) { return cplx(std::cos(2 * 3.14159265358979 * (i + 2) * j / n) + 0.1 * j, 0); });
  const immagini x1(arg1());
  run(&TForm1::FFTline1Click);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const double at_plus = std::abs(at(arg1(), i, 7 + (i + 2))), at_minus = std::abs(at(arg1(), i, 7 - (i + 2)));
    EXPECT_NEAR(at_plus, at_minus, 1e-4 * at_plus);
    for (int j = 0; j < n; j++) {
      if (j != 7 && j != 7 + (i + 2) && j != 7 - (i + 2)) {
        EXPECT_LT(std::abs(at(arg1(), i, j)), at_plus) << j;
      }
    }
  }
  run(&TForm1::IFFTline1Click);
  const double scale = arg1().re[1][3] / x1.re[1][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < n; j++) EXPECT_NEAR(arg1().re[i][j], scale * x1.re[i][j], 1e-3 * std::abs(scale)) << i << "," << j;
}

TEST_F(OperationsMenu, MenuTreeRunsTheCommands) {
  ASSERT_NE(form->MainMenu1->find_item("Operations1"), nullptr);
  struct Item {
    const char* name;
    const char* caption;
  };
  for (Item it : {Item{"Simplemath1", "Simple math"}, Item{"op1", "op x1+x2"}, Item{"opx12X221", "op |x1|^2+|X2|^2"},
                  Item{"trasla1", "trasla"}, Item{"signsinx11", "sign(sin(x1))"}, Item{"Laplacian1", "Laplacian"},
                  Item{"orthoginala1ona21", "orthoginal a1 on a2"}, Item{"Spinmenu1", "Spinmenu"}}) {
    ui::MenuItem* item = form->MainMenu1->find_item(it.name);
    ASSERT_NE(item, nullptr) << it.name;
    EXPECT_EQ(item->Caption(), it.caption);
  }
  EXPECT_EQ(form->MainMenu1->find_item("Operations1")->Count(), 8);
  set_arg2(put("A", 2, 2, false, [](int, int) { return cplx(1, 0); }));
  ::testing::internal::CaptureStdout();
  form->MainMenu1->find_item("op1")->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), 3);
}

}  // namespace

// uw on a wrapped ramp with one NaN pixel: refused with a message and nothing appended (the edge
// sort never ended on it).
TEST_F(OperationsMenu, UnwrapRefusesAPhaseWithANonNumber) {
  put("ramp", 24, 16, false, [](int i, int j) {
    return cplx(i == 5 && j == 3 ? std::nan("") : std::remainder(0.9 * i + 1.7 * j, 2 * M_PI), 0);
  });
  const int before = form->archive.count();
  marvitel::testing::respond_message(ui::mrOk, "not numbers");
  run(&TForm1::uw1Click);
  EXPECT_EQ(form->archive.count(), before);
}
