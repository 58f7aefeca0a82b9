// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis menu of the workbench: operations on curves, normalisation, arithmetic and functions,
// checked against closed forms and hand-computed values through the menu handlers.
#include <cmath>
#include <string>
#include <vector>

#include "platform/chart/series.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

profili f_of(const char* name, int n, double x0, double dx, double (*f)(double)) {
  return curve(name, n, [=](int i) { return x0 + dx * i; }, f);
}

}  // namespace

// Commands without a question: result length, name, first values and whether the list refreshed.
TEST_F(Workbench, OperationsWithoutQuestionsGiveTheirCurves) {
  struct Case {
    const char* item;
    int length;
    const char* name;
    double x0, y0;  // first point of the result
    bool refresh;
  };
  // arg1: y = x^2 on x = 1..50; arg2: y = 10 - x on x = 0..39.
  const std::vector<Case> cases = {
      {"swapxy1", 50, "sq", 1, 1, false},
      // Paired at dec's x over the x both have (1 to 39): (dec(1), sq(1)) = (9, 1) first.
      {"arg1vsarg21", 39, "sq vs dec", 9, 1, true},
      {"revertx1", 50, "revert", 1, 2500, true},
      {"sortx1", 50, "sq", 1, 1, false},
      {"symmetrizex1", 99, "", -49, 2500, false},  // mirrored about x = 1, kept once: 2 x 50 - 1
      {"revertaround01", 50, "revert", -50, 2500, true},
      // Every two-curve operation covers the x range both curves have, 1 to 39.
      {"arg1arg21", 39, "sq", 1, 1 + 9, true},
      {"arg1arg22", 39, "sq", 1, 1 - 9, true},
      {"arg1ag21", 39, "ratio", 1, 1.0 / 9, true},
      {"arg1arg23", 39, "sq * dec", 1, 9, true},
      {"N1arg11", 50, "sq", 1, 0, false},
      {"arg1arg1arg2arg21", 39, "", 1, 1 + 81, true},
      // The quotient (4 - 1)/1 is 2x at x = 1.5, midway between its points (it was shown at x = 1).
      {"firstderivarive1", 49, "df/dx of sq", 1.5, 3, true},
      {"cosarg11", 50, "cos(sq)", 1, std::cos(1.0), true},
      {"sqrtarg11", 50, "", 1, 1, false},
      {"logarg11", 50, "", 1, 0, false},
      // sq at dec's y where they lie within sq's x (1 to 50): dec's x 0..9, sq(10) = 100 first.
      {"ar", 10, "compose", 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    list().clear();
    put(f_of("sq", 50, 1, 1, [](double x) { return x * x; }));
    put(f_of("dec", 40, 0, 1, [](double x) { return 10 - x; }));
    Tprofchooser* w = open();
    w->arg1 = 0;
    w->arg2 = 1;
    w->refresh_list();
    ui::MenuItem* item = w->MainMenu1->find_item(c.item);
    ASSERT_NE(item, nullptr);
    ::testing::internal::CaptureStdout();
    item->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(count(), 3);
    const profili& r = last();
    EXPECT_EQ(r.get_len(), c.length);
    EXPECT_EQ(std::string(r.name_text()), c.name[0] ? c.name : "profile_2");
    EXPECT_NEAR(r.get_x(0), c.x0, 1e-9);
    EXPECT_NEAR(r.get_y(0), c.y0, 1e-9);
    EXPECT_EQ(w->elenco->Count(), c.refresh ? 3 : 2);
    EXPECT_EQ(at(0).get_len(), 50);  // the operands stay as they were
    EXPECT_DOUBLE_EQ(at(0).get_y(49), 2500);
  }
}

// Commands that ask: Cancel appends nothing and changes no operand.
TEST_F(Workbench, CancelledQuestionsChangeNothing) {
  put(f_of("a", 20, 0, 1, [](double x) { return x + 1; }));
  put(f_of("b", 20, 0, 1, [](double x) { return 2 * x + 1; }));
  Tprofchooser* w = open();
  w->arg2 = 1;
  select(w, {0});
  w->mouse_x = 2;
  w->Add1Click(nullptr);
  w->mouse_x = 6;
  w->Add1Click(nullptr);
  for (const char* item : {"pointinvert1", "multiinvert21", "traslatex1", "rescalex1", "removepoint1", "resample1",
                           "rescalebyma1", "highervalbck1", "sidesidemanual1", "totalarea1", "parabolicfit1",
                           "arg1offset1", "arg1const1", "weightaver1", "Thereshold1", "arg1n1", "Jarg1par1", "rename1"}) {
    SCOPED_TRACE(item);
    cancel();
    ::testing::internal::CaptureStdout();
    w->MainMenu1->find_item(item) ? w->MainMenu1->find_item(item)->Click() : w->PopupMenu1->find_item(item)->Click();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(count(), 2);
  }
  EXPECT_STREQ(at(0).name_text(), "a");
  EXPECT_DOUBLE_EQ(at(0).get_y(3), 4);
}

// A number that is not finite in any shown field is refused like a Cancel, with a message naming the
// field; a name field takes any text. A Bessel argument whose orders would take hours is refused.
TEST_F(Workbench, NonFiniteAnswersAndAHugeBesselArgumentAreRefused) {
  put(f_of("a", 20, 0, 1, [](double x) { return x + 1; }));
  Tprofchooser* w = open();
  for (const char* item : {"arg1offset1", "traslatex1", "totalarea1", "arg1n1", "Jarg1par1", "arg1const1"}) {
    for (const char* bad : {"nan", "-inf", "1e999"}) {
      SCOPED_TRACE(std::string(item) + " " + bad);
      select(w, {0});
      answer({bad, bad});
      mt::respond_message(ui::mrOk, std::string("\"") + bad + "\" is not a finite number");
      w->MainMenu1->find_item(item)->Click();
      EXPECT_EQ(count(), 1);
    }
  }
  answer({"1e9"});
  mt::respond_message(ui::mrOk, "argument: \"1e9\" is out of range; give a number from -5000 to 5000");
  w->Jarg1par1Click(nullptr);
  EXPECT_EQ(count(), 1);
  answer({"nan"});
  w->rename1Click(nullptr);
  EXPECT_STREQ(at(0).name_text(), "nan");
  EXPECT_DOUBLE_EQ(at(0).get_y(3), 4);
}

TEST_F(Workbench, AskedOperationsUseTheirAnswers) {
  put(f_of("a", 10, 0, 1, [](double x) { return x; }));
  Tprofchooser* w = open();
  answer({"2", "5"});
  w->removepoint1Click(nullptr);
  ASSERT_EQ(last().get_len(), 7);
  EXPECT_DOUBLE_EQ(last().get_x(2), 5);

  answer({"1.5"});
  w->traslatex1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_x(0), 1.5);

  ::testing::internal::CaptureStdout();
  answer({});  // default: arg1's 10 points
  w->resample1Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(last().get_len(), 10);
  EXPECT_STREQ(last().name_text(), "resamp");
  // The new points span arg1's whole x range (they stopped 2 steps of 11 short of its end).
  EXPECT_DOUBLE_EQ(last().get_x(0), at(0).get_x(0));
  EXPECT_DOUBLE_EQ(last().get_x(9), at(0).get_x(9));
  EXPECT_NEAR(last().get_y(9), at(0).get_y(9), 1e-9);

  // A level the curve never reaches has no x: said so, and no "none found" fill printed as one.
  answer({"20"});
  mt::respond_message(ui::mrOk, "point_invert: arg1 never reaches the level 20: no x");
  EXPECT_EQ(run(w, &Tprofchooser::pointinvert1Click).find("x1="), std::string::npos);
  answer({"3.5"});
  EXPECT_EQ(run(w, &Tprofchooser::pointinvert1Click), "x1=3.500000\n");
}

TEST_F(Workbench, RescaleXOnOneOrManyCurvesAndItsChecks) {
  put(f_of("a", 11, 2, 0.5, [](double x) { return x; }));  // x from 2 to 7
  put(f_of("b", 5, -1, 0.5, [](double x) { return x; }));  // x from -1 to 1
  put(f_of("c", 4, 0, 1, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg2 = 1;
  select(w, {0});
  answer({});  // defaults: minimum to 0
  w->rescalex1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_x(0), 0);
  EXPECT_DOUBLE_EQ(last().get_x(10), 5);
  EXPECT_STREQ(last().name_text(), "a(x)+ -2");

  select(w, {0});  // the refresh after the command cleared the selection
  answer({}, {-1, -1, 0, -1, 1});  // interval as arg2, minimum to 0 off
  w->rescalex1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_x(0), -1);
  EXPECT_DOUBLE_EQ(last().get_x(10), 1);

  // Two selected curves: the parameters come from arg1 and apply to both.
  select(w, {0, 2});
  answer({}, {1, -1, 1, -1, 0});  // maximum to 1 and minimum to 0
  ::testing::internal::CaptureStdout();
  w->rescalex1Click(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "executed for n=0executed for n=1");
  ASSERT_EQ(count(), 7);
  EXPECT_DOUBLE_EQ(at(5).get_x(10), 1);
  EXPECT_DOUBLE_EQ(at(6).get_x(3), (3 - 2) * 0.2);

  put(curve("flat", 3, [](int) { return 4.0; }, [](double) { return 1.0; }));
  w->arg1 = 7;
  select(w, {7});
  answer({}, {1, -1, 1, -1, 0});
  mt::respond_message(ui::mrOk, "equal");
  w->rescalex1Click(nullptr);
  EXPECT_EQ(count(), 8);
}

TEST_F(Workbench, RescaleByMarksMapsTheTwoMarkers) {
  put(f_of("a", 11, 0, 1, [](double x) { return x; }));
  Tprofchooser* w = open();
  select(w, {0});
  mt::respond_message(ui::mrOk, "markers");
  w->rescalebyma1Click(nullptr);
  w->mouse_x = 2;
  w->Add1Click(nullptr);
  mt::respond_message(ui::mrOk, "markers");
  w->rescalebyma1Click(nullptr);
  w->Add1Click(nullptr);
  mt::respond_message(ui::mrOk, "same x");
  w->rescalebyma1Click(nullptr);
  w->Deletelast1Click(nullptr);
  w->mouse_x = 6;
  w->Add1Click(nullptr);
  answer({"0", "1"});
  w->rescalebyma1Click(nullptr);
  ASSERT_EQ(count(), 2);
  // scale 0.25, offset -0.5
  EXPECT_DOUBLE_EQ(last().get_x(0), -0.5);
  EXPECT_DOUBLE_EQ(last().get_x(10), 2.0);
  EXPECT_DOUBLE_EQ(last().get_x(2), 0);
  EXPECT_DOUBLE_EQ(last().get_x(6), 1);
}

TEST_F(Workbench, InversionsAgainstArg2) {
  put(f_of("v1", 4, 0, 1, [](double x) { return 1 + x; }));
  put(f_of("v2", 4, 0, 1, [](double x) { return 2 + x; }));
  put(f_of("v3", 4, 0, 1, [](double x) { return 0.5 + x; }));
  put(f_of("ref", 11, 0, 1, [](double x) { return 2 * x; }));  // y = 2x: x = y/2
  Tprofchooser* w = open();
  w->arg2 = -1;
  mt::respond_message(ui::mrOk, "No refrence");
  w->xfromy1Click(nullptr);
  mt::respond_message(ui::mrOk, "arg2 names no profile of the list");
  w->fastinverttox1Click(nullptr);  // no reference: nothing, and said so
  EXPECT_EQ(count(), 4);

  w->arg2 = 3;
  select(w, {0, 1, 2});
  // Roots that fall on a bracket's end make the search print "no solution" before it cuts finer.
  std::string console = run(w, &Tprofchooser::xfromy1Click);
  for (size_t at = console.find("no solution"); at != std::string::npos; at = console.find("no solution"))
    console.erase(at, 11);
  EXPECT_EQ(console, "executed for n=0executed for n=1executed for n=2");
  ASSERT_EQ(count(), 7);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(4 + k).get_y(i), at(k).get_y(i) / 2, 1e-6) << k << " " << i;

  select(w, {0});
  w->fastinverttox1Click(nullptr);
  EXPECT_NEAR(last().get_y(3), 2.0, 1e-9);
  // The run's refresh left nothing selected: a second run, and find x using arg2, act on arg1 again
  // ((1 + x) / 2 at x = 3 is 2, closed form) rather than adding nothing without a word.
  ASSERT_EQ(w->selected_count(), 0);
  w->fastinverttox1Click(nullptr);
  ASSERT_EQ(count(), 9);
  EXPECT_NEAR(last().get_y(3), 2.0, 1e-9);
  run(w, &Tprofchooser::xfromy1Click);
  ASSERT_EQ(count(), 10);
  EXPECT_NEAR(last().get_y(3), 2.0, 1e-6);
  // With no arg1 either, the user is told.
  w->arg1 = -1;
  mt::respond_message(ui::mrOk, "arg1 names no profile of the list");
  w->fastinverttox1Click(nullptr);
  EXPECT_EQ(count(), 10);
}

// A reference point that is not a number crosses no level: y = 2x on x = 0..3 with NaN at point 2
// refuses "fast invert to x" and "find x using arg2", naming the point, and adds nothing (the level
// 2.5 was left unconverted).
TEST_F(Workbench, InversionsRefuseAReferenceWithANonNumber) {
  put(curve("levels", 2, [](int i) { return i; }, [](double x) { return x == 0 ? 0.5 : 2.5; }));
  put(curve("ref", 4, [](int i) { return i; }, [](double x) { return x == 2 ? std::nan("") : 2 * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  select(w, {0});
  mt::respond_message(ui::mrOk, "fast invert to x: point 2 of arg2 (x=2, y=nan) is not a finite number");
  w->fastinverttox1Click(nullptr);
  mt::respond_message(ui::mrOk, "find x using arg2: point 2 of arg2 (x=2, y=nan) is not a finite number");
  w->xfromy1Click(nullptr);
  EXPECT_EQ(count(), 2);
}

TEST_F(Workbench, NormalisationsOfTheSelectedCurves) {
  put(f_of("hundred", 100, 0, 1, [](double x) { return x + 1; }));
  put(f_of("zero max", 10, 0, 1, [](double x) { return -x - 1; }));
  Tprofchooser* w = open();
  select(w, {0});
  w->left1Click(nullptr);
  EXPECT_STREQ(last().name_text(), "hundrednorm");
  EXPECT_DOUBLE_EQ(last().get_y(0), 1 / 3.5);  // mean of the first 6 values 1..6

  select(w, {1});
  w->higherval1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_y(3), -4.0 / -1.0);

  select(w, {0});
  w->right1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_y(99), 100 / 97.5);  // mean of the last 6 values 95..100

  // A level of 0 is no divisor: each command refuses and appends nothing.
  put(curve("flat ends", 20, [](int i) { return double(i); }, [](double x) { return x < 10 ? x : 0.0; }));
  put(curve("zeros", 5, [](int i) { return double(i); }, [](double) { return 0.0; }));
  const int before = count();
  struct Case {
    void (Tprofchooser::*click)(ui::Component*);
    int curve;
    const char* message;
  };
  const Case cases[] = {
      {&Tprofchooser::left1Click, before - 1, "zeros: its mean of the first points is 0, it cannot be divided by it; nothing is added"},
      {&Tprofchooser::right1Click, before - 2, "flat ends: its mean of the last points is 0, it cannot be divided by it; nothing is added"},
      {&Tprofchooser::higherval1Click, before - 1, "zeros: its maximum is 0, it cannot be divided by it; nothing is added"},
  };
  for (const Case& c : cases) {
    select(w, {0, c.curve});
    mt::respond_message(ui::mrOk, c.message);
    (w->*c.click)(nullptr);
    EXPECT_EQ(count(), before) << c.message;
  }
}

// The line 2 + 0.5 x with one or two spikes: once the spikes are dropped the refit is the line
// itself, so every other point divides to exactly 1 and a spike to its value over the line.
TEST_F(Workbench, RobustLineDropsOneOutlierAndTwo) {
  auto straight = [](double x) { return 2 + 0.5 * x; };
  profili one = f_of("one", 20, 0, 1, straight);
  one.set_y(10, 50);
  profili two = f_of("two", 20, 0, 1, straight);
  two.set_y(9, 50);
  two.set_y(11, 50);
  put(one);
  put(two);
  Tprofchooser* w = open();
  select(w, {0, 1});
  w->fittedline1Click(nullptr);
  ASSERT_EQ(count(), 4);
  for (int i = 0; i < 20; ++i) {
    if (i != 10) {
      EXPECT_NEAR(at(2).get_y(i), 1.0, 1e-9) << i;
    }
    if (i != 9 && i != 11) {
      EXPECT_NEAR(at(3).get_y(i), 1.0, 1e-9) << i;
    }
  }
  EXPECT_NEAR(at(2).get_y(10), 50 / 7.0, 1e-9);
  EXPECT_NEAR(at(3).get_y(9), 50 / 6.5, 1e-9);
  EXPECT_STREQ(at(2).name_text(), "one");
  // The parabola version does not refresh; a curve shorter than the coefficients stays finite.
  put(f_of("tiny", 4, 0, 1, [](double x) { return x * x * x + 1; }));
  select(w, {4});
  w->interpolatedline1Click(nullptr);
  EXPECT_EQ(w->elenco->Count(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(last().get_y(i)));

  // An all-zero curve has a zero background: it is refused with a message, nothing appended.
  put(f_of("zero", 20, 0, 1, [](double) { return 0.0; }));
  const int before = count();
  for (handler_fn h : {&Tprofchooser::fittedline1Click, &Tprofchooser::interpolatedline1Click}) {
    select(w, {count() - 1});
    mt::respond_message(ui::mrOk, "the fitted background is 0 at some point of a selected curve: that curve was not divided");
    run(w, h);
    EXPECT_EQ(count(), before);
  }
}

TEST_F(Workbench, SideSideLinesCheckTheirRange) {
  put(f_of("short", 9, 0, 1, [](double x) { return x + 1; }));
  put(f_of("ten", 10, 0, 1, [](double x) { return 2 * x + 1; }));
  Tprofchooser* w = open();
  select(w, {0, 1});
  mt::respond_message(ui::mrOk, "10 points");
  w->sidesideline1Click(nullptr);
  EXPECT_EQ(count(), 2);
  select(w, {1});
  w->sidesideline1Click(nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(last().get_y(i), 1.0, 1e-12);

  w->arg1 = 1;
  for (const char* k : {"0", "5", "-2"}) {
    answer({k});
    mt::respond_message(ui::mrOk, "pixel from border");
    w->sidesidemanual1Click(nullptr);
  }
  EXPECT_EQ(count(), 3);
  answer({"4"});
  w->sidesidemanual1Click(nullptr);
  EXPECT_EQ(count(), 4);
  EXPECT_NEAR(last().get_y(7), 1.0, 1e-12);
}

TEST_F(Workbench, AreaAndBackgroundNormalisations) {
  put(f_of("a", 11, 0, 0.1, [](double x) { return x + 1; }));
  Tprofchooser* w = open();
  answer({"3"});
  w->totalarea1Click(nullptr);
  EXPECT_NEAR(last().area(), 3.0, 1e-12);
  marvitel::testing::respond_modal<Tquest_form>("", [](Tquest_form& q) { EXPECT_EQ(q.answer1->Text(), "1"); });
  w->highervalbck1Click(nullptr);
  EXPECT_STREQ(last().name_text(), "anorm");
  EXPECT_DOUBLE_EQ(last().get_y(0), 0);
  EXPECT_DOUBLE_EQ(last().get_y(10), 1);

  put(f_of("zero", 5, 0, 1, [](double) { return 0.0; }));
  w->arg1 = 3;
  answer({"1"});
  mt::respond_message(ui::mrOk, "area");
  w->totalarea1Click(nullptr);
  EXPECT_EQ(count(), 4);
}

TEST_F(Workbench, MarkerCurvesFitPolynomialsThroughTheMarkers) {
  put(f_of("a", 21, 0, 0.5, [](double x) { return 1 + 2 * x + 0.5 * x * x; }));
  Tprofchooser* w = open();
  mt::respond_message(ui::mrOk, "markers");
  w->linearfit2Click(nullptr);
  for (double x : {1.0, 4.0, 8.0}) {
    w->mouse_x = x;
    w->Add1Click(nullptr);
  }
  answer({"2"});
  w->parabolicfit1Click(nullptr);
  ASSERT_EQ(count(), 3);
  EXPECT_STREQ(at(1).name_text(), "polyfit of order 2");
  for (int i = 0; i < 21; ++i) {
    EXPECT_NEAR(at(1).get_y(i), at(0).get_y(i), 1e-6);
    EXPECT_NEAR(at(2).get_y(i), 1.0, 1e-6);
  }
  EXPECT_STREQ(at(2).name_text(), "ratio");
  w->linearfit2Click(nullptr);
  EXPECT_STREQ(at(3).name_text(), "polyfit of order 1");
}

TEST_F(Workbench, ExponentialFitWritesItsParametersIntoTheMemo) {
  put(f_of("decay", 60, 0, 0.1, [](double x) { return 0.5 + 3 * std::exp(-x / 1.5); }));
  Tprofchooser* w = open();
  ::testing::internal::CaptureStdout();
  w->expnentialfit1Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(count(), 2);
  EXPECT_STREQ(last().name_text(), "fit 1exp ");
  EXPECT_NEAR(last().get_y(30), at(0).get_y(30), 1e-3);
  ASSERT_EQ(w->notem->Lines().Count(), 7);
  EXPECT_EQ(w->notem->Lines()[3].rfind("const=0.5", 0), 0u);
  EXPECT_EQ(w->notem->Lines()[5].rfind(" xmed =1.5", 0), 0u);
}

TEST_F(Workbench, AveragesOfTheSelectedCurves) {
  auto f = [](double x) { return std::sin(x) + 2; };
  auto g = [](double x) { return 0.3 * x; };
  put(f_of("f", 30, 0, 0.2, f));
  put(f_of("g", 30, 0, 0.2, g));
  put(f_of("h", 30, 0, 0.2, [](double) { return 9.0; }));
  Tprofchooser* w = open();
  select(w, {0, 1});
  w->averageClick(nullptr);
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(at(3).name_text(), "average");
  EXPECT_STREQ(at(4).name_text(), "std dev");
  for (int i = 0; i < 30; ++i) {
    const double x = 0.2 * i;
    EXPECT_NEAR(at(3).get_y(i), (f(x) + g(x)) / 2, 1e-12);
    EXPECT_NEAR(at(4).get_y(i), std::fabs(f(x) - g(x)) / 2, 1e-12);
  }

  select(w, {0, 1, 2});
  answer({"1", "3", "0", "7"});
  w->weightaver1Click(nullptr);
  EXPECT_STREQ(last().name_text(), "w average");
  EXPECT_NEAR(last().get_y(5), (f(1.0) + 3 * g(1.0)) / 4, 1e-12);
  answer({"1", "-1", "0", "0"});
  EXPECT_EQ(run(w, &Tprofchooser::weightaver1Click), "wrong weght!!!!!\n");
  EXPECT_NEAR(last().get_y(5), f(1.0) - g(1.0), 1e-12);

  select(w, {1, 2});
  answer({"-2"});
  w->arg1const1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_y(0), -18);
  EXPECT_STREQ(last().name_text(), "h");
}

TEST_F(Workbench, IntegralThresholdPowerAtan2AndBesselCurves) {
  put(f_of("y=x", 11, 0, 0.1, [](double x) { return x; }));
  put(f_of("s", 11, 0, 0.1, [](double x) { return -x; }));
  Tprofchooser* w = open();
  w->integrate1Click(nullptr);
  EXPECT_NEAR(last().get_y(10), 0.5, 1e-12);  // numpy.trapz of y = x over 0..1
  EXPECT_STREQ(last().name_text(), "integral of y=x");

  answer({"0.2", "0.6"});
  w->Thereshold1Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_y(0), 0.2);
  EXPECT_DOUBLE_EQ(last().get_y(10), 0.6);
  // Levels 0 and 0 (the fields' start values) would make every point 0: refused.
  const int before = count();
  answer({"0", "0"});
  marvitel::testing::respond_message(ui::mrOk, "Thereshold: the upper level (width) must be above the lower one");
  w->Thereshold1Click(nullptr);
  EXPECT_EQ(count(), before);
  // Levels -1 and 0 below y = x on 0..1: every point would become 0.
  answer({"-1", "0"});
  marvitel::testing::respond_message(ui::mrOk, "Thereshold: no point of arg1 lies between the levels -1 and 0");
  w->Thereshold1Click(nullptr);
  EXPECT_EQ(count(), before);

  answer({});
  w->arg1n1Click(nullptr);
  EXPECT_NEAR(last().get_y(5), 0.25, 1e-12);

  w->arg2 = 1;
  w->atansarg1arg21Click(nullptr);
  EXPECT_DOUBLE_EQ(last().get_y(0), 0);
  EXPECT_NEAR(last().get_y(4), std::atan2(-0.4, 0.4), 1e-6);

  answer({});
  w->Jarg1par1Click(nullptr);
  const profili& bessel = at(count() - 2);
  EXPECT_STREQ(bessel.name_text(), "bessel 2.000000");
  ASSERT_EQ(bessel.get_len(), 4);
  const double expected[4] = {0.2238907791, 0.5767248078, 0.3528340286, 0.1289432495};
  for (int n = 0; n < 4; ++n) {
    EXPECT_DOUBLE_EQ(bessel.get_x(n), n);
    EXPECT_NEAR(bessel.get_y(n), expected[n], 1e-7);
    EXPECT_NEAR(last().get_y(n), expected[n] * expected[n], 1e-7);
  }
  EXPECT_STREQ(last().name_text(), "bessel 2.000000 * bessel 2.000000");
}

// The spline commands need two knots: a one-point curve to resample, or a one-point reference for
// x_from_y, is refused with a message and appends nothing (resample appended an empty "resamp").
TEST_F(Workbench, SplineCommandsRefuseAOnePointCurve) {
  put(f_of("dot", 1, 2, 1, [](double x) { return 1 + x; }));
  put(f_of("v", 4, 0, 1, [](double x) { return 1 + x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 0;
  answer({"5"});
  mt::respond_message(ui::mrOk, "resample: the curve needs at least two points");
  w->MainMenu1->find_item("resample1")->Click();
  w->arg1 = 1;
  select(w, {1});
  mt::respond_message(ui::mrOk, "x_from_y: the reference needs at least two points");
  w->MainMenu1->find_item("xfromy1")->Click();
  EXPECT_EQ(count(), 2);
}

// "find x using arg2" on the reference y = x^2, x = 0 .. 4: the levels 4 and 9 give x = 2 and 3
// (sqrt); a level of -1, which the curve never reaches, refuses the command with the level and the
// range named, and nothing is appended.
TEST_F(Workbench, XFromYRefusesALevelOutsideTheCurve) {
  put(curve("inside", 2, [](int i) { return double(i); }, [](double x) { return x == 0 ? 4.0 : 9.0; }));
  put(curve("ref", 5, [](int i) { return double(i); }, [](double x) { return x * x; }));
  put(curve("below", 3, [](int i) { return double(i); }, [](double x) { return x == 0 ? -1.0 : (x == 1 ? 4.0 : 9.0); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  select(w, {0});
  w->MainMenu1->find_item("xfromy1")->Click();
  ASSERT_EQ(count(), 4);
  EXPECT_NEAR(last().get_y(0), 2.0, 0.02);
  EXPECT_NEAR(last().get_y(1), 3.0, 0.02);
  w->arg1 = 2;
  select(w, {2});
  mt::respond_message(ui::mrOk, "x_from_y: the level -1 lies outside the curve's range 0 .. 16");
  w->MainMenu1->find_item("xfromy1")->Click();
  EXPECT_EQ(count(), 4);
}
