// SPDX-License-Identifier: GPL-3.0-or-later
// Tools, Plot, Macros and QW_energy menus and Analysis > deconv of the workbench.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/immagini.h"
#include "profiletools/abel.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

profili ramp(const char* name, int n, double dx = 1.0) {
  return curve(name, n, [dx](int i) { return dx * i; }, [](double x) { return 1 + x; });
}

}  // namespace

TEST_F(Workbench, SyntheticCurvesFollowTheirFormulas) {
  put(curve("two", 2, [](int i) { return 2.0 * i; }, [](double) { return 0; }));
  Tprofchooser* w = open();
  answer({"0.5", "4"});
  run(w, &Tprofchooser::uniform1Click);
  ASSERT_EQ(last().get_len(), 4);
  EXPECT_STREQ(last().name_text(), "uniform");
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(last().get_x(i), 0.5 * i);
    EXPECT_DOUBLE_EQ(last().get_y(i), 1);
  }
  w->arg1 = 0;
  answer({"2", "3"});
  run(w, &Tprofchooser::halfgaussian1Click);
  EXPECT_STREQ(last().name_text(), "gaussian");
  EXPECT_NEAR(last().get_y(0), 3, 1e-12);
  EXPECT_NEAR(last().get_y(1), 3 / std::exp(1.0), 1e-12);
  // The default width 0 would give 0/0 at x = 0: refused.
  const int before = count();
  answer({});
  marvitel::testing::respond_message(ui::mrOk, "sig: give a width other than 0");
  run(w, &Tprofchooser::halfgaussian1Click);
  EXPECT_EQ(count(), before);
  // Results wait for the next refresh of the list.
  EXPECT_EQ(w->elenco->Count(), 1);
}

TEST_F(Workbench, TrapeziumIsCentredAndStaysWithinItsHeight) {
  put(curve("grid", 11, [](int i) { return i; }, [](double) { return 5; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"2", "6", "2", "0"});
  run(w, &Tprofchooser::trapetium1Click);
  // numpy.interp(x, [2, 4, 6, 8], [0, 2, 2, 0]) for x = 0 .. 10
  const double expected[11] = {0, 0, 0, 1, 2, 2, 2, 1, 0, 0, 0};
  ASSERT_EQ(last().get_len(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(last().get_y(i), expected[i]) << i;
  answer({"2", "1", "3", "0"});
  mt::respond_message(ui::mrOk, "short base b");
  run(w, &Tprofchooser::trapetium1Click);
  EXPECT_EQ(count(), 2);
}

// Shapes that come out the same at every x of arg1 (a height or amplitude of 0, a width far past
// the x range, an amplitude that swamps the rest) are refused: nothing is appended.
TEST_F(Workbench, SyntheticShapesThatAreFlatOverArg1AreRefused) {
  put(curve("grid", 11, [](int i) { return i; }, [](double x) { return 1 + x * x; }));
  Tprofchooser* w = open();
  const struct {
    handler_fn command;
    std::vector<std::string> answers;
    const char* message;
  } cases[] = {{&Tprofchooser::trapetium1Click, {"0", "6", "2", "0"}, "trapetium: this height and these bases"},
               {&Tprofchooser::halfgaussian1Click, {"1e40", "3"}, "gaussian: this width and amplitude"},
               {&Tprofchooser::halfgaussian1Click, {"2", "0"}, "gaussian: this width and amplitude"}};
  for (const auto& c : cases) {
    w->arg1 = 0;
    answer(c.answers);
    mt::respond_message(ui::mrOk, c.message);
    run(w, c.command);
    EXPECT_EQ(count(), 1) << c.message;
  }
}

// A field that holds no number is refused by name instead of being read as 0; nothing is appended.
TEST_F(Workbench, QuestionsRefuseFieldsThatHoldNoNumber) {
  put(curve("grid", 11, [](int i) { return i; }, [](double) { return 5; }));
  Tprofchooser* w = open();
  const struct {
    handler_fn command;
    std::vector<std::string> answers;
    const char* message;
  } cases[] = {{&Tprofchooser::uniform1Click, {"abc", "4"}, "dx: \"abc\" is not a number"},
               {&Tprofchooser::uniform1Click, {"0.5", ""}, "n: the field is empty"},
               {&Tprofchooser::trapetium1Click, {"2", "6", "x", "0"}, "b: \"x\" is not a number"}};
  for (const auto& c : cases) {
    w->arg1 = 0;
    answer(c.answers);
    mt::respond_message(ui::mrOk, c.message);
    run(w, c.command);
    EXPECT_EQ(count(), 1) << c.message;
  }
}

TEST_F(Workbench, SignAssignmentNegatesStrictlyBetweenTheChanges) {
  put(curve("df", 6, [](int i) { return i; }, [](double x) { return 10 + x; }));
  Tprofchooser* w = open();
  struct Case {
    const char* x1;
    const char* x2;
    const char* signs;
  } cases[] = {{"2", "2", "++++++"}, {"0", "5", "+----+"}, {"1.5", "4", "++--++"}};
  for (const Case& c : cases) {
    w->arg1 = 0;
    answer({c.x1, c.x2});
    run(w, &Tprofchooser::DFassignsign1Click);
    std::string signs;
    for (int i = 0; i < 6; ++i) signs += last().get_y(i) > 0 ? '+' : '-';
    EXPECT_EQ(signs, c.signs) << c.x1 << " " << c.x2;
  }
}

TEST_F(Workbench, AbelPrepareMapsOntoTheUnitInterval) {
  put(ramp("r0", 51));
  put(curve("r10", 41, [](int i) { return 10.0 + i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0"});
  run(w, &Tprofchooser::prepare1Click);
  EXPECT_DOUBLE_EQ(last().get_x(0), 0);
  EXPECT_DOUBLE_EQ(last().get_x(50), 1);
  EXPECT_DOUBLE_EQ(last().get_y(0), 0);  // the smallest y is subtracted
  w->arg1 = 1;
  answer({"0"});
  run(w, &Tprofchooser::prepare1Click);
  // x = 10 .. 50 onto (x - 10) / 40: 0 .. 1.
  EXPECT_NEAR(last().get_x(0), 0.0, 1e-12);
  EXPECT_NEAR(last().get_x(20), 0.5, 1e-12);
  EXPECT_NEAR(last().get_x(40), 1.0, 1e-12);
}

// A mu that overflows the inversion's weight, and V_SO on points that do not step evenly in x,
// gave curves of NaN: refused, nothing appended.
TEST_F(Workbench, InversionsRefuseInputsTheyCannotUse) {
  put(curve("g", 101, [](int i) { return i / 100.0; }, [](double x) { return std::sqrt(M_PI) * 0.3 * std::exp(-x * x / 0.09); }));
  put(curve("same x", 5, [](int) { return 1.0; }, [](double) { return 2.0; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  const int before = count();
  for (const char* mu : {"1e9", "1e40"}) {
    answer({mu});
    mt::respond_message(ui::mrOk, "mu is too large");
    run(w, &Tprofchooser::method21Click);
    EXPECT_EQ(count(), before) << mu;
  }
  answer({"0"});
  run(w, &Tprofchooser::method21Click);
  EXPECT_EQ(count(), before + 1);
  w->arg1 = 1;
  mt::respond_message(ui::mrOk, "V_SO needs at least 2 points evenly spaced");
  run(w, &Tprofchooser::VSO1Click);
  EXPECT_EQ(count(), before + 1);
}

// A phase of 0 .. 20 rad wrapped into (-pi, pi]: unwrap gives it back (numpy.unwrap), every wrap
// by exactly 2 pi.
TEST_F(Workbench, UnwrapRemovesWholeTurns) {
  put(curve("wrapped", 41, [](int i) { return i; },
            [](double x) { return std::atan2(std::sin(0.5 * x), std::cos(0.5 * x)); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  run(w, &Tprofchooser::unwrap1Click);
  ASSERT_EQ(last().get_len(), 41);
  for (int i = 0; i < 41; ++i) EXPECT_NEAR(last().get_y(i), 0.5 * i, 2e-5) << i;
}

// The projection 2 sqrt(1 - x^2) of a uniform unit disc: every method gives back about 1 inside.
TEST_F(Workbench, AbelCommandsInvertTheProjectionOfADisc) {
  put(curve("disc", 201, [](int i) { return i / 200.0; }, [](double x) { return 2 * std::sqrt(std::max(0.0, 1 - x * x)); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0"});
  run(w, &Tprofchooser::method21Click);
  profili direct;
  abel_inverse(direct, main->profiles.get_item(0), 0.0);
  ASSERT_EQ(last().get_len(), direct.get_len());
  for (int i = 0; i < direct.get_len(); ++i) EXPECT_DOUBLE_EQ(last().get_y(i), direct.get_y(i));
  for (int i = 1; i <= 180; ++i) EXPECT_NEAR(last().get_y(i), 1.0, 0.05) << i;
  run(w, &Tprofchooser::method31Click);
  for (int i = 1; i <= 180; ++i) EXPECT_NEAR(last().get_y(i), 1.0, 0.03) << i;
  EXPECT_NEAR(last().get_y(0), 1.0, 0.03);
}

// A disc of radius 2.5 and density 3 projects to 6 sqrt(6.25 - x^2) (closed form): methods 1 and 3
// and MEM give back 3 on the curve's own x range, the axis point included.
TEST_F(Workbench, AbelMethodsKeepTheUnitsAndRangeOfTheCurve) {
  put(curve("disc", 201, [](int i) { return i * 0.0125; },
            [](double x) { return 6 * std::sqrt(std::max(0.0, 6.25 - x * x)); }));
  Tprofchooser* w = open();
  const struct {
    handler_fn command;
    double tolerance;
  } methods[] = {{&Tprofchooser::met11Click, 0.03}, {&Tprofchooser::method31Click, 0.03}, {&Tprofchooser::MEM1Click, 0.1}};
  for (const auto& m : methods) {
    w->arg1 = 0;
    run(w, m.command);
    ASSERT_EQ(last().get_len(), 201);
    for (int i : {0, 40, 100, 160}) {
      EXPECT_DOUBLE_EQ(last().get_x(i), i * 0.0125);
      EXPECT_NEAR(last().get_y(i), 3.0, m.tolerance) << last().name_text() << " r=" << last().get_x(i);
    }
  }
}

// F(x) = sqrt(pi) 0.3 exp(-x^2/0.09) is the projection of f(r) = exp(-r^2/0.09) (closed form): on 101
// points of [0, 1] each method gives f(0.3) = 0.36788 and f(0.5) = 0.06218 within 1 %.
TEST_F(Workbench, AbelMethodsInvertAGaussianProjection) {
  put(curve("gauss", 101, [](int i) { return i / 100.0; },
            [](double x) { return std::sqrt(M_PI) * 0.3 * std::exp(-x * x / 0.09); }));
  Tprofchooser* w = open();
  const handler_fn methods[] = {&Tprofchooser::met11Click, &Tprofchooser::method21Click, &Tprofchooser::method31Click};
  for (int k = 0; k < 3; ++k) {
    w->arg1 = 0;
    if (k == 1) answer({"0"});
    run(w, methods[k]);
    ASSERT_EQ(last().get_len(), 101);
    for (int i : {0, 10, 30, 50}) {
      if (i == 0 && k == 0) continue;  // method 1 takes the axis from a one-sided difference
      const double r = i / 100.0, f = std::exp(-r * r / 0.09);
      EXPECT_NEAR(last().get_y(i), f, 0.01 * f) << "method " << k + 1 << " r=" << r;
    }
  }
}

TEST_F(Workbench, SquareRootCurves) {
  put(curve("disc", 31, [](int i) { return i; }, [](double x) { return x < 20 ? std::sqrt(400 - x * x) : 0; }));
  Tprofchooser* w = open();
  // multi sqrt offers r2 = 2/3 of the last x and A2 = a third of the largest y.
  std::string r2, a2;
  mt::respond_modal<Tquest_form>("", [&](Tquest_form& q) {
    a2 = q.answer3->Text();
    r2 = q.answer4->Text();
    q.answer1->SetText("1");
    q.answer2->SetText("10");
    q.answer3->SetText("0");
    q.answer4->SetText("20");
  });
  run(w, &Tprofchooser::multisqrt2Click);
  EXPECT_DOUBLE_EQ(std::atof(r2.c_str()), 20);
  EXPECT_NEAR(std::atof(a2.c_str()), 20.0 / 3, 1e-4);
  EXPECT_NEAR(last().get_y(6), std::sqrt(100 - 36.0), 1e-12);
  EXPECT_DOUBLE_EQ(last().get_y(12), 0);

  // sqrt poly: n below 1 is refused; the curve is sqrt(r^2 - x^2) with r the first crossing of the
  // 2 % level, and 0 where the radicand is negative (x below -r).
  put(curve("edge", 61, [](int i) { return i - 30.0; }, [](double x) { return x < 20 ? 20 : 0; }));
  w->arg1 = 2;
  answer({"0"});
  mt::respond_message(ui::mrOk, "n: \"0\" is out of range; give a whole number from 1 to 100");
  const int before = count();
  run(w, &Tprofchooser::sqrtpoly2Click);
  EXPECT_EQ(count(), before);
  answer({"1"});
  run(w, &Tprofchooser::sqrtpoly2Click);
  const profili& p = last();
  ASSERT_EQ(p.get_len(), 61);
  const double r = 20 + 0.4 / -20.0;  // the level 0.4 crossed between x = 19 and x = 20
  for (int i = 0; i < p.get_len(); ++i) {
    const double x = p.get_x(i);
    const double expected = std::fabs(x) < r ? std::sqrt(r * r - x * x) : 0.0;
    EXPECT_NEAR(p.get_y(i), expected, 1e-4) << x;
  }
}

TEST_F(Workbench, CentreOutsideTheCurveIsRefused) {
  put(ramp("r", 10));
  Tprofchooser* w = open();
  for (const char* centre : {"0", "9", "-3"}) {
    answer({centre});
    mt::respond_message(ui::mrOk, "i center");
    run(w, &Tprofchooser::prepare2Click);
  }
}

// Curves of 100, 80 and 120 points were cut to 80 columns with no message.
TEST_F(Workbench, ProfilesToImageRefusesCurvesOfOtherLengths) {
  put(ramp("a", 100));
  put(ramp("b", 80));
  put(ramp("c", 120));
  Tprofchooser* w = open();
  select(w, {0, 1, 2});
  const int images = main->archive.count();
  mt::respond_message(ui::mrOk, "profile 2 (b) runs over x 0 to 79 (80 points)");
  run(w, &Tprofchooser::profilestoimage1Click);
  EXPECT_EQ(main->archive.count(), images);
}

TEST_F(Workbench, SupportTransforms) {
  for (int i = 0; i < 25; ++i) put(ramp("s", 20));
  Tprofchooser* w = open();
  std::vector<int> all;
  for (int i = 0; i < 25; ++i) all.push_back(i);
  select(w, all);
  const int images = main->archive.count();
  const std::string out = run(w, &Tprofchooser::trasormtosupport1Click);
  EXPECT_EQ(main->archive.count(), images + 25);
  EXPECT_EQ(out, "done on profile 0\rdone on profile 10\rdone on profile 20\r");
  EXPECT_EQ(main->archive.get_arg(1).nx, 200);
  // Several profiles and none selected: no image.
  select(w, {});
  answer({"50"});
  run(w, &Tprofchooser::trasformtosupport1Click);
  EXPECT_EQ(main->archive.count(), images + 25);
}

TEST_F(Workbench, SupportOfTheOnlyProfileNormalisesIt) {
  put(ramp("only", 20));
  Tprofchooser* w = open();
  answer({"40"}, {1});
  run(w, &Tprofchooser::trasformtosupport1Click);
  double lo, hi;
  at(0).y_range(lo, hi);
  EXPECT_DOUBLE_EQ(hi, 1.0);
  EXPECT_EQ(main->archive.get_arg(1).nx, 40);
}

TEST_F(Workbench, DensityOfPlotCountsEveryPoint) {
  put(ramp("r", 37));
  Tprofchooser* w = open();
  run(w, &Tprofchooser::densityofplot1Click);
  immagini& im = main->archive.get_arg(1);
  ASSERT_EQ(im.nx, 100);
  double total = 0;
  for (int r = 0; r < im.nx; ++r)
    for (int c = 0; c < im.ny; ++c) total += im.re[r][c];
  EXPECT_DOUBLE_EQ(total, 37);
}

// 100 points x = y = 0, 0.07, .., 6.93 on the 100 x 100 map: numpy.histogram2d puts one in each
// diagonal cell, the largest (the top edge) in cell [99][99], and none elsewhere.
TEST_F(Workbench, DensityOfPlotPutsTheTopEdgeInTheLastCell) {
  put(curve("diag", 100, [](int i) { return 0.07 * i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  run(w, &Tprofchooser::densityofplot1Click);
  immagini& im = main->archive.get_arg(1);
  ASSERT_EQ(im.nx, 100);
  ASSERT_EQ(im.ny, 100);
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 100; ++c) EXPECT_EQ(im.re[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST_F(Workbench, QuantumWellFileHasItsExactLayout) {
  put(curve("qw", 2, [](int i) { return i; }, [](double x) { return 1.5 + x; }));
  put(curve("q2", 2, [](int i) { return i; }, [](double x) { return 7 + x; }));
  Tprofchooser* w = open();
  answer({"3", "", "300"});
  run(w, &Tprofchooser::arg1profile1Click);
  EXPECT_EQ(read_file("dati_TMM.txt"),
            "1\t1\n300.000000\t1\t1\t1\n-999\n0.000000\t3\t1.500000\t1\n1.000000\t3\t2.500000\t1\n");
  w->arg2 = 1;
  answer({"2", "", "10"});
  run(w, &Tprofchooser::arg12profile1Click);
  EXPECT_EQ(read_file("dati_TMM.txt"),
            "1\t1\n10.000000\t1\t1\t1\n-999\n0.000000\t2\t1.500000\t7.000000\n1.000000\t2\t2.500000\t8.000000\n");
  fs::remove("dati_TMM.txt");
  fs::create_directory("dati_TMM.txt");
  answer({"3", "", "300"});
  mt::respond_message(ui::mrOk, "dati_TMM.txt");
  run(w, &Tprofchooser::arg1profile1Click);
  fs::remove("dati_TMM.txt");
  // arg2 without a value at one of arg1's x (a single point at 0; x = 5, 6, which wrote 12 and 13
  // on the lines of x = 0 and 1) is refused before anything is written.
  put(curve("short", 1, [](int i) { return i; }, [](double) { return 9; }));
  put(curve("far", 2, [](int i) { return 5.0 + i; }, [](double x) { return 7 + x; }));
  for (int other : {2, 3}) {
    w->arg2 = other;
    mt::respond_message(ui::mrOk, "outside arg2's x range");
    run(w, &Tprofchooser::arg12profile1Click);
    EXPECT_FALSE(fs::exists("dati_TMM.txt")) << other;
  }
  // arg2 on another grid is read at arg1's x: 7 + x on x = -1, 0.5, 2 gives 7 and 8 at x = 0, 1.
  w->arg2 = put(curve("coarse", 3, [](int i) { return -1 + 1.5 * i; }, [](double x) { return 7 + x; }));
  answer({"2", "", "10"});
  run(w, &Tprofchooser::arg12profile1Click);
  EXPECT_EQ(read_file("dati_TMM.txt"),
            "1\t1\n10.000000\t1\t1\t1\n-999\n0.000000\t2\t1.500000\t7.000000\n1.000000\t2\t2.500000\t8.000000\n");
  // Values that six decimals would write as 0 keep their value: x = 1e-9 and y = 1e-7 read back.
  w->arg1 = put(curve("small", 2, [](int i) { return 1e-9 * (i + 1); }, [](double x) { return 100 * x; }));
  answer({"3", "", "300"});
  run(w, &Tprofchooser::arg1profile1Click);
  std::istringstream lines(read_file("dati_TMM.txt"));
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(lines, line);
  for (int i = 0; i < 2; ++i) {
    double x = 0, y = 0;
    int code = 0;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %d %lf", &x, &code, &y), 3) << line;
    EXPECT_NEAR(x, 1e-9 * (i + 1), 1e-18) << line;
    EXPECT_NEAR(y, 1e-7 * (i + 1), 1e-16) << line;
  }
}

TEST_F(Workbench, AssignDefociAndLimits) {
  put(curve("df", 3, [](int i) { return -100.0 + 100 * i; }, [](double) { return 0; }));
  Tprofchooser* w = open();
  for (int i = 0; i < 5; ++i) main->archive.add_image(immagini(4, 4, 1));
  answer({"2"});
  run(w, &Tprofchooser::Assigndefoci1Click);
  EXPECT_FLOAT_EQ(main->archive.get_image(2).params[11], -100);
  EXPECT_FLOAT_EQ(main->archive.get_image(3).params[11], 0);
  EXPECT_FLOAT_EQ(main->archive.get_image(4).params[11], 100);
  EXPECT_FLOAT_EQ(main->archive.get_image(1).params[11], 0);
  // A first image outside the archive is refused; a series longer than the rest of the archive
  // fills what is there and says so.
  const int images = main->archive.count();
  for (const std::string& first : {std::to_string(images), std::string("-2"), std::string("abc")}) {
    answer({first});
    mt::respond_message(ui::mrOk, "first image");
    run(w, &Tprofchooser::Assigndefoci1Click);
    EXPECT_FLOAT_EQ(main->archive.get_image(0).params[11], 0) << first;
  }
  answer({std::to_string(images - 2)});
  mt::respond_message(ui::mrOk, "2 of 3 defoci assigned");
  run(w, &Tprofchooser::Assigndefoci1Click);
  EXPECT_FLOAT_EQ(main->archive.get_image(images - 2).params[11], -100);
  EXPECT_FLOAT_EQ(main->archive.get_image(images - 1).params[11], 0);
  EXPECT_FLOAT_EQ(main->archive.get_image(0).params[11], 0);

  put(ramp("step", 10));  // y = 1 + x crosses 4.5 once, at x = 3.5
  put(curve("bump", 11, [](int i) { return i; }, [](double x) { return 5 - std::fabs(x - 5); }));
  w->arg1 = 1;
  select(w, {1});
  answer({"4.5"});
  EXPECT_EQ(run(w, &Tprofchooser::limitfind1Click), "x1 =3.500000 x2 =-10000000000.000000 \n");
  select(w, {1, 2});
  answer({"2.5"});
  run(w, &Tprofchooser::limitfind1Click);
  const profili& second = last();
  const profili& first = at(count() - 2);
  EXPECT_STREQ(first.name_text(), "interface1");
  ASSERT_EQ(first.get_len(), 2);
  EXPECT_DOUBLE_EQ(first.get_x(1), 2);
  EXPECT_NEAR(first.get_y(0), 1.5, 1e-6);
  EXPECT_NEAR(first.get_y(1), 2.5, 1e-6);
  EXPECT_NEAR(second.get_y(1), 7.5, 1e-6);
}

TEST_F(Workbench, ValleyLevelsOfAGaussianDip) {
  profili p = curve("dip", 81, [](int i) { return i - 40.0; },
                    [](double x) { return 10 - 4 * std::exp(-x * x / 64); });
  double bottom = 0, top = 0;
  ::testing::internal::CaptureStdout();
  p.valley_levels(bottom, top);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(top, 10, 1e-3);
  EXPECT_NEAR(bottom, 6, 1e-3);
}

TEST_F(Workbench, DeconvolutionByAPointKernelGivesTheSignal) {
  put(curve("sig", 20, [](int i) { return i; }, [](double x) { return 2 + std::sin(x / 3); }));
  put(curve("delta", 3, [](int i) { return i - 1.0; }, [](double x) { return x == 0 ? 1 : 0; }));
  put(curve("zero", 3, [](int i) { return i - 1.0; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  const int images = main->archive.count();
  answer({"5"}, {1});
  const std::string out = run(w, &Tprofchooser::doconv1Click);
  EXPECT_NE(out.find("itrans 1 \nn-itrans -1 \n"), std::string::npos);
  EXPECT_EQ(main->archive.count(), images + 3);
  ASSERT_EQ(count(), 5);
  const profili& first = at(3);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(first.get_y(i), at(0).get_y(i), 1e-3) << i;

  // A kernel summing to 0 cannot be normalised: refused, nothing made.
  w->arg2 = 2;
  mt::respond_message(ui::mrOk, "kernel arg2 sums to 0");
  run(w, &Tprofchooser::doconv1Click);
  EXPECT_EQ(main->archive.count(), images + 3);
  EXPECT_EQ(count(), 5);
}

// The deconvolved curves keep the signal's positions: two narrow lines at x = 3 and 6 on a 0.1 grid
// starting at x = 1, blurred by a gaussian kernel centred at 0 (the blur summed directly here), come
// back as peaks at 3 and 6 (they stood at 0.16 and 0.39, in fractions of the padded width). The
// estimate is the first curve with either method, its swapped copy the second.
TEST_F(Workbench, DeconvolvedCurvesKeepTheSignalsPositions) {
  auto lines = [](double x) { return std::exp(-std::pow((x - 3) / 0.15, 2)) + 0.5 * std::exp(-std::pow((x - 6) / 0.15, 2)); };
  auto kernel = [](double x) { return std::exp(-std::pow(x / 0.4, 2)); };
  profili s = curve("sig", 90, [](int i) { return 1 + 0.1 * i; }, [&](double x) {
    double sum = 0;
    for (int j = -300; j <= 300; ++j) sum += lines(x - 0.1 * j) * kernel(0.1 * j);
    return sum + 0.01;
  });
  put(s);
  put(curve("ker", 41, [](int i) { return 0.1 * (i - 20); }, kernel));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  // The two highest local maxima of a curve, by x.
  auto peaks = [](const profili& p) {
    std::vector<int> m;
    for (int i = 1; i + 1 < p.get_len(); ++i)
      if (p.get_y(i) > p.get_y(i - 1) && p.get_y(i) >= p.get_y(i + 1)) m.push_back(i);
    std::sort(m.begin(), m.end(), [&](int a, int b) { return p.get_y(a) > p.get_y(b); });
    std::vector<double> x;
    for (size_t k = 0; k < 2 && k < m.size(); ++k) x.push_back(p.get_x(m[k]));
    std::sort(x.begin(), x.end());
    return x;
  };
  for (int rl : {1, 0}) {
    SCOPED_TRACE(rl);
    answer({"100"}, {rl});
    run(w, &Tprofchooser::doconv1Click);
    // Both estimates come back in place: the first of the two curves appended.
    const profili& estimate = at(count() - 2);
    EXPECT_NEAR(estimate.get_x(0), 1.0, 1e-12);
    EXPECT_NEAR(estimate.get_x(1) - estimate.get_x(0), 0.1, 1e-9);
    const std::vector<double> x = peaks(estimate);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(x[0], 3.0, 0.051);
    EXPECT_NEAR(x[1], 6.0, 0.051);
  }
}

// An iteration count beyond what the curve's size can run in reasonable time (1000 points make
// 17 x 1024 pixels: at most 4e8 / 17408 = 22977 iterations) is refused before any image is
// made, whether typed as digits or as 1e9; the command is reached through the Analysis menu.
TEST_F(Workbench, DeconvolutionRefusesAnIterationCountBeyondItsWorkLimit) {
  put(curve("sig", 1000, [](int i) { return i; }, [](double x) { return 1 + std::sin(x / 30); }));
  put(curve("ker", 5, [](int i) { return i - 2.0; }, [](double x) { return 3 - std::fabs(x); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  const int images = main->archive.count();
  for (const char* typed : {"1e9", "1000000000", "24415"}) {
    SCOPED_TRACE(typed);
    answer({typed}, {1});
    marvitel::testing::respond_message(ui::mrOk, "N iteration: \"" + std::string(typed) + "\" is out of range; give a whole number from 1 to 24414");
    ::testing::internal::CaptureStdout();
    w->MainMenu1->find_item("doconv1")->Click();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("turn"), std::string::npos);
    EXPECT_EQ(main->archive.count(), images);
    EXPECT_EQ(count(), 2);
  }
  // A count within the limit runs: three images and two curves.
  answer({"2"}, {0});
  ::testing::internal::CaptureStdout();
  w->MainMenu1->find_item("doconv1")->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(main->archive.count(), images + 3);
  EXPECT_EQ(count(), 4);
}
