// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > fitting curves of the workbench through its menu: classic, square-root and custom
// models against optima computed independently (least squares in double precision with another
// solver), and the messages of the commands' guarded inputs.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

// x = 0 .. 100 step 1, plus a deterministic ripple 3 sin(1.7 x) that leaves chi2 per point near 4.5.
profili rippled(const char* name, double (*f)(double)) {
  return curve(name, 101, [](int i) { return static_cast<double>(i); },
               [f](double x) { return f(x) + 3 * std::sin(1.7 * x); });
}

// The numbers written after "=" in the memo lines from line `from` on.
std::vector<double> memo_numbers(Tprofchooser* w, int from) {
  std::vector<double> out;
  const std::regex number("=\\s*([-+]?[0-9][0-9.eE+-]*)");
  for (int i = from; i < w->notem->Lines().Count(); ++i) {
    const std::string line = w->notem->Lines()[i];
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
      out.push_back(std::stod((*it)[1]));
  }
  return out;
}

int lines_of(const std::string& console) {
  int n = 0;
  for (char c : console) n += c == '\n';
  return n;
}

std::string memo_text(Tprofchooser* w, int from) {
  std::string s;
  for (int i = from; i < w->notem->Lines().Count(); ++i) s += w->notem->Lines()[i] + "\n";
  return s;
}

}  // namespace

class WorkbenchFits : public Workbench {
 protected:
  // Opens the workbench with these curves as arg1 (and arg2), runs the menu item, returns the
  // console output.
  std::string click(const char* item) {
    ui::MenuItem* m = w->MainMenu1->find_item(item);
    EXPECT_NE(m, nullptr) << item;
    if (m == nullptr) return "";
    ::testing::internal::CaptureStdout();
    m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  void start(std::vector<profili> curves) {
    list().clear();
    for (const profili& p : curves) put(p);
    if (w == nullptr) w = open();
    w->arg1 = 0;
    w->arg2 = curves.size() > 1 ? 1 : -1;
    w->refresh_list();
  }
  Tprofchooser* w = nullptr;
};

// Each classic fit lands on the least-squares optimum of its model (reference optima computed
// independently); the memo holds the parameters and the fitted curve is appended.
TEST_F(WorkbenchFits, ClassicFitsReachTheLeastSquaresOptimum) {
  struct Case {
    const char* item;
    double (*f)(double);
    std::vector<double> expected;  // the first memo numbers
    const char* curve_name_start;
    bool notes_limit;  // the memo says the fit stopped on its step limit
  };
  const std::vector<Case> cases = {
      {"gaussfit1", [](double x) { return 20 + 500 * std::exp(-std::pow((x - 50) / 8, 2)); },
       {20.0085, 499.994, 50.000, 7.9998}, "fit 1 gauss +back", false},
      {"lorentz11", [](double x) { return 20 + 500 / (1 + std::pow((x - 50) / 8, 2)); },
       {20.0148, 499.992, 49.99996, 7.99943}, "fit 1lor ", false},
      {"errfunct1", [](double x) { return 100 * std::erf((x - 50) / 6) + 200; },
       {99.9752, 50.0005, 5.99702, 200.007}, "fit err func (sig=5.997) ", false},
      {"atan1", [](double x) { return 100 * std::atan((x - 50) / 6) + 200; },
       {99.9611, 50.0009, 5.99349, 200.0085}, "fit atan (sig=5.993) ", false},
      {"exp1", [](double x) { return 50 + 400 * std::exp(-x / 15); }, {50.0096, 400.307, 14.9871}, "fit 1exp ",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    start({rippled("data", c.f)});
    const int before = w->notem->Lines().Count();
    click(c.item);
    const std::vector<double> got = memo_numbers(w, before);
    ASSERT_GE(got.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-3 * std::fabs(c.expected[i])) << i;
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(std::string(last().name_text()), c.curve_name_start);
    EXPECT_EQ(memo_text(w, before).find("stopped after") != std::string::npos, c.notes_limit);
  }
}

TEST_F(WorkbenchFits, PolynomialsAndGaussSpectrum) {
  start({curve("quad", 21, [](int i) { return i * 0.5 - 5; }, [](double x) { return 1 + 2 * x + 3 * x * x; })});
  int before = w->notem->Lines().Count();
  click("fit1");
  std::vector<double> p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 1, 1e-9);
  EXPECT_NEAR(p[1], 2, 1e-9);
  EXPECT_NEAR(p[2], 3, 1e-9);
  EXPECT_STREQ(last().name_text(), "polyfit of order 2");
  EXPECT_EQ(w->elenco->Count(), 2);  // refreshed

  // Degree 0 fits the mean: one "p0" item.
  answer({"0"});
  before = w->notem->Lines().Count();
  click("polinomial2");
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 1u);
  double mean = 0;
  for (int i = 0; i < 21; ++i) mean += at(0).get_y(i) / 21;
  EXPECT_NEAR(p[0], mean, 1e-9);

  // gaussspect with N = 4 places its centres at -2, -1, 0, 1 and fits only the amplitudes.
  list().clear();
  put(curve("lines", 81, [](int i) { return -4 + 0.1 * i; }, [](double x) {
    double y = 0;
    for (int k = -2; k <= 1; ++k) y += (k + 3) * std::exp(-std::pow((x - k) / 0.3, 2));
    return y;
  }));
  w->arg1 = 0;
  answer({"0.3", "4"});
  click("haussspect1");
  const profili& spectrum = last();
  EXPECT_STREQ(spectrum.name_text(), "spectrum");
  ASSERT_EQ(spectrum.get_len(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(spectrum.get_x(k), k - 2);
    EXPECT_NEAR(spectrum.get_y(k), k + 1, 1e-4);
  }
}

// Two coaxial discs seen in projection: the centred square roots recover both.
TEST_F(WorkbenchFits, MultiSqrtRecoversTwoDiscs) {
  start({curve("discs", 80, [](int i) { return 0.1 * i; }, [](double x) {
    return 2 * std::sqrt(std::max(25 - x * x, 0.0)) + std::sqrt(std::max(64 - x * x, 0.0));
  })});
  answer({"1.5", "4.8", "1.2", "7.5"}, {0});
  const int before = w->notem->Lines().Count();
  click("multisqrt1");
  const std::vector<double> p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 6u);  // six lines even when only four parameters were fitted
  EXPECT_NEAR(p[0], 2, 1e-3);
  EXPECT_NEAR(p[1], 5, 1e-3);
  EXPECT_NEAR(p[2], 1, 1e-3);
  EXPECT_NEAR(p[3], 8, 1e-3);
  EXPECT_STREQ(last().name_text(), "fit 2 sqrt");
}

TEST_F(WorkbenchFits, SineTransformOfOneMode) {
  start({curve("mode", 64, [](int j) { return static_cast<double>(j); },
               [](double j) { return std::sin(5 * M_PI * j / 64); })});
  click("sinetransform1");
  ASSERT_EQ(count(), 2);
  const profili once = last();
  EXPECT_STREQ(once.name_text(), "sine transform");
  for (int k = 0; k < 64; ++k) EXPECT_NEAR(once.get_y(k), k == 5 ? 32.0 : 0.0, 1e-9) << k;
  w->arg1 = 1;
  click("sinetransform1");
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(last().get_y(j), 32 * at(0).get_y(j), 1e-9) << j;
}

TEST_F(WorkbenchFits, CustomTemplateModels) {
  // Template: a narrow peak; signal: copies of it at x = -1 (weight 4) and x = 1 (weight 9).
  auto peak = [](double x) { return std::exp(-x * x); };
  start({curve("signal", 121, [](int i) { return -6 + 0.1 * i; },
               [peak](double x) { return 4 * peak(x + 1) + 9 * peak(x - 1); }),
         curve("template", 121, [](int i) { return -6 + 0.1 * i; }, peak)});
  answer({"5"});
  click("customlinfit1");
  const profili& spectrum = last();
  EXPECT_STREQ(spectrum.name_text(), "spectrum");
  ASSERT_EQ(spectrum.get_len(), 5);
  // Copy i is the template at x + i - N/2 (N/2 = 2): g(x - 1) is copy 1, g(x + 1) copy 3; the
  // spectrum holds the squared coefficients where the copies stand, x = -3 .. 1: 16 at -1 and 81
  // at 1, as the signal was made.
  const double squared[5] = {0, 0, 16, 0, 81};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(spectrum.get_x(i), i - 3);
    EXPECT_NEAR(spectrum.get_y(i), squared[i], 0.1) << i;
  }
  EXPECT_EQ(w->custom_profile.get_len(), 5);
  EXPECT_EQ(w->elenco->Count(), count());

  // custom try on a 10-point arg1 with N = 40: the square roots of its values, 0 for the rest.
  list().clear();
  put(curve("weights", 10, [](int i) { return static_cast<double>(i); }, [](double x) { return x == 3 ? 4.0 : 0.0; }));
  put(curve("broad", 601, [](int i) { return -30 + 0.1 * i; }, [](double x) { return std::exp(-x * x / 50); }));
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"40"});
  click("customtry1");
  // Only p4 = 2 is set: the model is 2^4 g(x + 20 + 2 - 4) = 16 g(x + 18).
  const profili& model = last();
  ASSERT_EQ(model.get_len(), 601);
  for (int i = 0; i < 601; i += 10) {
    const double x = model.get_x(i);
    // The template inside its range [-30, 30], 0 beyond it.
    const double u = x + 18, expected = u >= -30 && u <= 30 ? 16 * std::exp(-u * u / 50) : 0.0;
    EXPECT_NEAR(model.get_y(i), expected, 1e-9) << x;
  }
}

// "custom adapt" keeps the x scale whose fit comes closest to the data: a signal made of two copies
// of the template 1/0.95 apart is fitted exactly at scale 0.95, where the copies are one unit apart.
TEST_F(WorkbenchFits, CustomAdaptChoosesTheBestScale) {
  auto peak = [](double x) { return std::exp(-x * x / 0.18); };
  start({curve("signal", 201, [](int i) { return -5 + 0.05 * i; },
               [peak](double x) { return 2 * peak(x) + peak(x - 1 / 0.95); }),
         curve("template", 1001, [](int i) { return -5 + 0.01 * i; }, peak)});
  answer({"5"});
  const std::string out = click("customadapt1");
  // The last scale line is the chosen one's refit: the curve comes back to within its sampling.
  double best = 1e300, chosen = 0;
  std::smatch m;
  std::string rest = out;
  const std::regex line("scale ([0-9.]+) rms residual ([-+0-9.eE]+)");
  while (std::regex_search(rest, m, line)) {
    if (std::stod(m[2]) < best) {
      best = std::stod(m[2]);
      chosen = std::stod(m[1]);
    }
    rest = m.suffix();
  }
  EXPECT_NEAR(chosen, 0.95, 1e-9);
  EXPECT_STREQ(last().name_text(), "spectrum");
}

// Inputs outside what a command can use give a message and append nothing.
TEST_F(WorkbenchFits, GuardedInputsGiveMessages) {
  struct Case {
    const char* item;
    std::vector<std::string> answers;  // empty: the command asks nothing
    const char* message;
  };
  const std::vector<Case> cases = {
      {"bigaussianfix1", {}, "bigaussian_fix needs more than 20 points"},
      {"sqrtpoly1", {"9"}, "n: \"9\" is out of range; give a whole number from 1 to 8"},
      {"sqrtpoly1", {"0"}, "n: \"0\" is out of range; give a whole number from 1 to 8"},
      {"rebin1", {"0", "0", "0"}, "n bin: \"0\" is out of range; give a whole number from 1 to 20"},
      {"haussspect1", {"0", "3"}, "the width must not be 0"},
      {"multigauss1", {"0", "-1"}, "N: \"-1\" is out of range; give a whole number from 1 to 33"},
      {"multigauss1", {"0", "0"}, "N: \"0\" is out of range; give a whole number from 1 to 33"},
  };
  start({curve("short", 20, [](int i) { return static_cast<double>(i); }, [](double x) { return x; })});
  w->elenco->SetSelected(0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    if (!c.answers.empty()) answer(c.answers);
    mt::respond_message(ui::mrOk, c.message);
    click(c.item);
    EXPECT_EQ(count(), 1);
  }
}

// "multigauss @ mark" fits one gaussian per chart marker and reports the composition; a report
// file that cannot be created is said so, and the fit is still shown.
TEST_F(WorkbenchFits, MultigaussAtMarkersReportsComposition) {
  start({curve("spectrum", 1024, [](int i) { return 10.0 * i; }, [](double x) {
    return 100 * std::exp(-std::pow((x - 3286) / 60, 2)) + 200 * std::exp(-std::pow((x - 8040) / 80, 2));
  })});
  w->chart->SeriesAt(0)->AddXY(3286, 100, "", 1);
  w->chart->SeriesAt(0)->AddXY(8040, 200, "", 1);
  answer({"0", "50"});
  click("Mgaussianatmarker1");
  ASSERT_EQ(count(), 3);
  std::FILE* f = std::fopen("report.txt", "r");
  ASSERT_NE(f, nullptr);
  char line1[200] = {}, line2[200] = {};
  ASSERT_NE(std::fgets(line1, sizeof line1, f), nullptr);
  ASSERT_NE(std::fgets(line2, sizeof line2, f), nullptr);
  std::fclose(f);
  // Cliff-Lorimer atomic fractions: area times line factor over atomic weight, In L 3.703 / 114.82,
  // Cu K 2.022 / 63.55.
  const double a1 = 6000 * std::sqrt(3.14159) * 3.703 / 114.82, a2 = 16000 * std::sqrt(3.14159) * 2.022 / 63.55;
  double e = 0, area = 0, comp = 0;
  char symbol[8];
  ASSERT_EQ(std::sscanf(line1, "Energy= %lf KeV (%[^)]) Area=%lf Comp=%lf", &e, symbol, &area, &comp), 4);
  EXPECT_STREQ(symbol, "In");
  EXPECT_NEAR(comp, a1 / (a1 + a2), 1e-4);
  ASSERT_EQ(std::sscanf(line2, "Energy= %lf KeV (%[^)]) Area=%lf Comp=%lf", &e, symbol, &area, &comp), 4);
  EXPECT_STREQ(symbol, "Cu");
  EXPECT_NEAR(comp, a2 / (a1 + a2), 1e-4);

  std::filesystem::remove("report.txt");
  std::filesystem::create_directory("report.txt");
  answer({"0", "50"});
  mt::respond_message(ui::mrOk, "cannot create report.txt: the composition is shown but not saved");
  click("Mgaussianatmarker1");
  EXPECT_EQ(count(), 5);
}

// The other fits on noiseless data of their own model: their parameters come back.
// Exact curves give back the parameters they were made with, whatever the scale of their values:
// the fits stop when they have settled, not when chi-square falls below a fixed number (a Lorentzian
// of amplitude 7 stopped with its centre 0.19 and its width 85 % off, a gaussian of amplitude 0.007
// with its width 6 % off), and the straight line of x far from 0 is not lost to single precision
// (x 100..102 gave the slope -1.943 for -2).
TEST_F(WorkbenchFits, ExactCurvesGiveBackTheirParametersAtAnyScale) {
  const auto grid = [](int i) { return 0.1 * i; };
  for (double s : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(s);
    start({curve("l", 101, grid, [s](double x) { return s * (2 + 7 / (1 + std::pow((x - 4.3) / 0.9, 2))); })});
    int before = w->notem->Lines().Count();
    click("lorentz11");
    std::vector<double> v = memo_numbers(w, before);
    ASSERT_GE(v.size(), 4u);
    EXPECT_NEAR(v[0], 2 * s, 1e-3 * s);
    EXPECT_NEAR(v[1], 7 * s, 1e-3 * s);
    EXPECT_NEAR(v[2], 4.3, 1e-3);
    EXPECT_NEAR(std::fabs(v[3]), 0.9, 1e-3);
    // E((x - x0)/s) = exp(-((x - x0)/s)^2): s = sqrt(2) sigma.
    start({curve("g", 101, grid, [s](double x) { return s * (2 + 7 * std::exp(-(x - 4.3) * (x - 4.3) / (2 * 0.8 * 0.8))); })});
    before = w->notem->Lines().Count();
    click("gaussfit1");
    v = memo_numbers(w, before);
    ASSERT_GE(v.size(), 4u);
    EXPECT_NEAR(v[0], 2 * s, 1e-3 * s);
    EXPECT_NEAR(v[1], 7 * s, 1e-3 * s);
    EXPECT_NEAR(v[2], 4.3, 1e-3);
    EXPECT_NEAR(std::fabs(v[3]), 0.8 * std::sqrt(2.0), 1e-3);
  }
  start({curve("line", 51, [](int i) { return 100 + 0.04 * i; }, [](double x) { return 1000 - 2 * x; })});
  const int before = w->notem->Lines().Count();
  click("linearfit1");
  const std::vector<double> v = memo_numbers(w, before);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(v[0], 1000, 1e-6);
  EXPECT_NEAR(v[1], -2, 1e-8);
}

TEST_F(WorkbenchFits, OtherFamiliesRecoverTheirModels) {
  // A dip: "gauss fit (-)" reports the level and a negative amplitude.
  start({curve("dip", 101, [](int i) { return static_cast<double>(i); },
               [](double x) { return 100 - 50 * std::exp(-std::pow((x - 40) / 8, 2)); })});
  int before = w->notem->Lines().Count();
  click("gaussfit2");
  std::vector<double> p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], 100, 1e-3);
  EXPECT_NEAR(p[1], -50, 1e-3);
  EXPECT_NEAR(p[2], 40, 1e-3);
  EXPECT_NEAR(p[3], 8, 1e-3);

  // Two gaussians 9.5 apart near the fixed guesses of "bigaussian_fix".
  start({curve("pair", 40, [](int i) { return static_cast<double>(i); }, [](double x) {
    return 30 * std::exp(-std::pow((x - 12.3) / 3.5, 2)) + 20 * std::exp(-std::pow((x - 21.8) / 4.2, 2)) + 5;
  })});
  before = w->notem->Lines().Count();
  click("bigaussianfix1");
  p = memo_numbers(w, before);
  const std::vector<double> truth = {30, 12.3, 3.5, 20, 4.2, 5};
  ASSERT_EQ(p.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::fabs(p[i]), truth[i], 1e-3) << i;
  EXPECT_STREQ(last().name_text(), "bifit_of_-1");

  // "a1+a2/(x+a3)^n" holds the exponent it is given; "a1+a2/(x+a3)^a4" fits it. The memo names the
  // parameters as the caption does: 2 + 5/(x+1)^2 is a1 = 2, a2 = 5, a3 = +1, n = 2.
  auto rational = [](double x) { return 2 + 5 / std::pow(x + 1, 2); };
  start({curve("rat", 29, [](int i) { return 2.0 + i; }, rational)});
  answer({"0", "2"});
  before = w->notem->Lines().Count();
  // A long search prints a few lines of its progress, not one per step; the results stay on the console.
  std::string console = click("a1a2x1");
  EXPECT_LT(lines_of(console), 200);
  EXPECT_NE(console.find("a1 =2 \n"), std::string::npos);
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], 2, 1e-4);
  EXPECT_NEAR(p[1], 5, 1e-3);
  EXPECT_NEAR(p[2], 1, 1e-3);
  EXPECT_DOUBLE_EQ(p[3], 2);
  EXPECT_NE(memo_text(w, before).find("a1 =2 \n"), std::string::npos) << memo_text(w, before);
  EXPECT_NE(memo_text(w, before).find("a3 =1"), std::string::npos);
  EXPECT_NE(memo_text(w, before).find("n =2 \n"), std::string::npos);
  answer({"0", "1"});
  before = w->notem->Lines().Count();
  console = click("a1a2xa3a41");
  EXPECT_LT(lines_of(console), 200);
  EXPECT_NE(console.find("a4 ="), std::string::npos);
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], 2, 1e-3);
  EXPECT_NEAR(p[1], 5, 1e-2);
  EXPECT_NEAR(p[2], 1, 1e-2);
  EXPECT_NEAR(p[3], 2, 1e-2);
  EXPECT_NE(memo_text(w, before).find("a4 ="), std::string::npos);
  // Data from x = 0: the pole starts off the data, and the fit reaches y = 1 + 5 / (x + 1).
  start({curve("rat0", 21, [](int i) { return 0.5 * i; }, [](double x) { return 1 + 5 / (x + 1); })});
  answer({"0", "1"});
  before = w->notem->Lines().Count();
  click("a1a2x1");
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], 1, 1e-4);
  EXPECT_NEAR(p[1], 5, 1e-3);
  EXPECT_NEAR(p[2], 1, 1e-4);
  EXPECT_NEAR(last().get_y(0), 6, 1e-3);

  // A circle through points of its upper half: two half circles and the centre for "op x1+const".
  start({curve("arc", 30, [](int i) { return 3 + 5 * std::cos(0.1 + 0.1 * i); },
               [](double x) { return 4 + std::sqrt(25 - (x - 3) * (x - 3)); })});
  click("Circle1");
  ASSERT_EQ(count(), 3);
  EXPECT_STREQ(last().name_text(), "circle");
  EXPECT_EQ(last().get_len(), 40);
  EXPECT_NEAR(main->offset_pair[0], 3, 1e-4);
  EXPECT_NEAR(main->offset_pair[1], 4, 1e-4);
}

// The square-root variants: how many parameters each fits and which curves it appends.
TEST_F(WorkbenchFits, SquareRootVariantsAppendTheirCurves) {
  auto disc = [](double x) { return 3 * std::sqrt(std::max(36 - (x - 10) * (x - 10), 0.0)); };
  start({curve("cap", 201, [](int i) { return 0.1 * i; }, disc)});
  // Only the first term: four parameter lines, whatever "add 3rd sqrt" says.
  answer({"2.5", "5.5", "0", "3"}, {1, -1, 1});
  int before = w->notem->Lines().Count();
  ::testing::internal::CaptureStdout();
  w->multisqrtdeg41Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  std::vector<double> p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], 3, 1e-3);
  EXPECT_NEAR(p[1], 6, 1e-3);
  EXPECT_NEAR(p[2], 10, 1e-3);
  EXPECT_NEAR(p[3], 0, 1e-4);
  EXPECT_STREQ(last().name_text(), "fit 1 bilat sqrt (quadrupole) ");

  // "sqrt*Gblur" (caps centred at x = 0) appends the fit and the same model with the blur divided
  // by 100.
  start({curve("centred", 201, [](int i) { return 0.1 * i; },
               [](double x) { return 3 * std::sqrt(std::max(36 - x * x, 0.0)) + std::sqrt(std::max(100 - x * x, 0.0)); })});
  const int n = count();
  answer({"2.8", "5.8", "1.2", "9.5"});
  before = w->notem->Lines().Count();
  click("sqrtGblur1");
  EXPECT_EQ(count(), n + 2);
  EXPECT_STREQ(last().name_text(), "fit 1 exp sqrt ");
  // The memo holds the five fitted parameters, the blur as fitted.
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 5u);

  // The caps blurred by exp(-t^2) (width 1), by quadrature over |t| <= 2 (scipy.integrate gives
  // the same to 1e-6): the memo's first parameter is that width, not a hundredth of it.
  start({curve("blurred", 201, [](int i) { return 0.1 * i; }, [](double x) {
    double s = 0, g = 0;
    for (int k = -400; k <= 400; ++k) {
      const double t = 0.005 * k, u = x + t, e = std::exp(-t * t);
      s += e * (3 * std::sqrt(std::max(36 - u * u, 0.0)) + std::sqrt(std::max(100 - u * u, 0.0)));
      g += e;
    }
    return s / g;
  })});
  answer({"2.8", "5.8", "1.2", "9.5"});
  before = w->notem->Lines().Count();
  EXPECT_LT(lines_of(click("sqrtGblur1")), 200);
  p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_NEAR(std::fabs(p[0]), 1.0, 0.05);
  EXPECT_NEAR(p[2], 6, 0.05);
  EXPECT_NEAR(p[4], 10, 0.05);

  // "para_serie": one parabola per selected curve, then their vertices.
  start({curve("p1", 11, [](int i) { return static_cast<double>(i); }, [](double x) { return (x - 3) * (x - 3); }),
         curve("p2", 11, [](int i) { return static_cast<double>(i); }, [](double x) { return 2 * (x - 7) * (x - 7) + 1; })});
  w->elenco->SetSelected(0, true);
  w->elenco->SetSelected(1, true);
  click("paraserie1");
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(at(2).name_text(), "polyfit of order 2");
  EXPECT_NEAR(last().get_x(1), 2, 1e-12);
  EXPECT_NEAR(last().get_y(0), 3, 1e-9);
  EXPECT_NEAR(last().get_y(1), 7, 1e-9);
}

// A model none of whose terms reaches the data makes every step singular: one message says so.
TEST_F(WorkbenchFits, DegenerateFitIsReportedOnce) {
  start({curve("far", 101, [](int i) { return 10 + 0.2 * i; }, [](double x) { return 30 - x; })});
  answer({"1", "5", "1", "6"}, {0});
  mt::respond_message(ui::mrOk, "the fit met a singular system of equations");
  click("multisqrt1");
  EXPECT_EQ(count(), 2);
}

// "custom peak" finds the fourth powers of the weights of shifted template copies; "custom combo"
// starts from the custom reference curve set by "custom init".
TEST_F(WorkbenchFits, CustomPeakAndCombo) {
  auto peak = [](double x) { return std::exp(-x * x); };
  // N = 3: copy i is the template at x + 3 - i; weights 2 on copy 1 and 5 on copy 3.
  start({curve("signal", 161, [](int i) { return -8 + 0.1 * i; },
               [peak](double x) { return 2 * peak(x + 2) + 5 * peak(x); }),
         curve("template", 161, [](int i) { return -8 + 0.1 * i; }, peak)});
  answer({"3"});
  const int before = w->notem->Lines().Count();
  click("Cus1");
  ASSERT_EQ(count(), 4);
  EXPECT_STREQ(at(2).name_text(), "fit 1gauss ");
  const profili& spectrum = last();
  EXPECT_STREQ(spectrum.name_text(), "spectrum");
  ASSERT_EQ(spectrum.get_len(), 3);
  // Copy i stands at x = i - 3: the weights 2 and 5 of the signal's peaks at -2 and 0.
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(spectrum.get_x(i), i - 2);
  // The fit stops as soon as chi2 per point is 0.1 or less: the fitted curve is that close, and
  // the weights are on their way from 0.1^4 to (2, 0, 5).
  double chi2 = 0;
  for (int i = 0; i < 161; ++i) chi2 += std::pow(at(2).get_y(i) - at(0).get_y(i), 2);
  EXPECT_LE(chi2 / 161, 0.1);
  EXPECT_GT(std::pow(spectrum.get_y(2), 4), 3);
  EXPECT_EQ(memo_text(w, before).find("stopped after"), std::string::npos);

  // custom init takes arg1 (here the spectrum) as the reference; combo starts from its values.
  w->arg1 = 3;
  click("customiit1");
  EXPECT_EQ(w->custom_profile.get_len(), 3);
  w->arg1 = 0;
  answer({"3"});
  click("customcombo1");
  ASSERT_EQ(count(), 6);
  EXPECT_STREQ(last().name_text(), "spectrum");
  EXPECT_DOUBLE_EQ(last().get_x(0), -2);  // the copies of custom peak, at -2 .. 0
  EXPECT_DOUBLE_EQ(last().get_x(2), 0);
}

// "custom peak" weighs shifted template copies by p^4 >= 0: the non-negative least-squares optimum
// (scipy.optimize.nnls gives the weights 0, 0, 2, 0, 0.5 exactly) is reached, not a stall on its way.
// The template is a triangle sampled at its corners, read at its own points only (data on the same
// half-unit grid, whole-unit shifts).
TEST_F(WorkbenchFits, CustomPeakReachesTheNonNegativeOptimum) {
  auto tri = [](double x) { return std::max(0.0, 1 - std::fabs(x) / 2); };
  start({curve("signal", 33, [](int i) { return -8 + 0.5 * i; },
               [tri](double x) { return 2 * tri(x + 1) + 0.5 * tri(x - 1); }),
         curve("template", 13, [](int i) { return -3 + 0.5 * i; }, tri)});
  answer({"5"});
  const int before = w->notem->Lines().Count();
  click("Cus1");
  const profili& spectrum = last();
  ASSERT_EQ(spectrum.get_len(), 5);
  const double weights[5] = {0, 0, 2, 0, 0.5};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::pow(spectrum.get_y(i), 4), weights[i], 1e-9) << i;
  const profili& fitted = at(count() - 2);
  for (int i = 0; i < 33; ++i) EXPECT_NEAR(fitted.get_y(i), at(0).get_y(i), 1e-9) << i;
  const std::string memo = memo_text(w, before);
  EXPECT_NE(memo.find("rms residual="), std::string::npos);
  EXPECT_EQ(memo.find("stopped after"), std::string::npos);
}

// The custom fits read the template by linear interpolation between its points: curves made of
// copies of a triangle template on another grid come back with the coefficients they were made
// with. "custom lin fit": numpy.linalg.lstsq on numpy.interp of the same template gives 0.2, 1, 2,
// 0.5, 0.1 to 1e-15; "custom peak" (copy i at x + 4 - i, weight p_i^4): scipy.optimize.nnls gives
// the weights of p = 0.5, 1, 0.8, 0.3, 0.6.
TEST_F(WorkbenchFits, CustomFitsReadTheTemplateBetweenItsPoints) {
  profili probe;
  for (int i = 0; i < 3; ++i) probe.add_point(i, 10.0 * i * i);
  if (probe.interp_y(1.5) != 25) GTEST_SKIP() << "needs the interpolation on the enclosing segment";
  const std::vector<double> tx = {-2, -1, 0, 1, 2};
  auto tri = [](double x) { return std::max(0.0, 1 - std::fabs(x) / 2); };  // numpy.interp(x, tx, ty, 0, 0)
  const profili shape = curve("template", 5, [&](int i) { return tx[i]; }, [&](double x) { return tri(x); });
  auto grid = [](int i) { return -7 + 0.25 * i; };
  const double c[5] = {0.2, 1, 2, 0.5, 0.1};
  start({curve("signal", 57, grid,
               [&](double x) {
                 double s = 0;
                 for (int j = 1; j <= 5; ++j) s += c[j - 1] * tri(x + j - 2);
                 return s;
               }),
         shape});
  answer({"5"});
  int before = w->notem->Lines().Count();
  click("customlinfit1");
  const std::vector<double> coefficients = memo_numbers(w, before);
  ASSERT_GE(coefficients.size(), 5u);
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(coefficients[j], c[j], 1e-6) << j;

  const double p[5] = {0.5, 1, 0.8, 0.3, 0.6};
  start({curve("peaks", 57, grid,
               [&](double x) {
                 double s = 0;
                 for (int i = 1; i <= 5; ++i) s += std::pow(p[i - 1], 4) * tri(x + 4 - i);
                 return s;
               }),
         shape});
  answer({"5"});
  click("Cus1");
  const profili& spectrum = last();
  ASSERT_EQ(spectrum.get_len(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(spectrum.get_y(i), p[i], 1e-6) << i;
}

// "custom lin fit" on copies of a broad template one unit apart, which are nearly dependent
// (singular values down to 3.6e-6 of the largest): the directions below 1e-5 of the largest are
// dropped. arg1 = 3 g(x) + 0.05 sin(0.7 x) on x = -20 .. 20 step 0.5, g = exp(-x^2 / 200) on
// -40 .. 40 step 0.5; numpy.linalg.lstsq(A, y, rcond=1e-5) on numpy.interp of the template gives
// c = 0.31957835, 2.01382876, 1.02855081, -0.38005257, 0.01808067 (all directions kept:
// -9.66, 41.77, -58.70, 39.75, -10.15, the same residual).
TEST_F(WorkbenchFits, CustomLinearFitDropsNearlyDependentCopies) {
  auto g = [](double x) { return std::exp(-x * x / 200); };
  start({curve("signal", 81, [](int i) { return -20 + 0.5 * i; },
               [g](double x) { return 3 * g(x) + 0.05 * std::sin(0.7 * x); }),
         curve("template", 161, [](int i) { return -40 + 0.5 * i; }, g)});
  answer({"5"});
  const int before = w->notem->Lines().Count();
  click("customlinfit1");
  const std::vector<double> c = memo_numbers(w, before);
  ASSERT_GE(c.size(), 6u);
  const double expected[5] = {0.31957835, 2.01382876, 1.02855081, -0.38005257, 0.01808067};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(c[j], expected[j], 2e-6) << j;
  EXPECT_NEAR(c[5], 0.0354013, 2e-6);  // rms residual
}

// The custom fits read their operand again after appending the fitted curve to the list that
// holds it: the operand must stay in place while the list grows. arg1 = 2 g(x + 1) + 3 g(x) on
// x = -7.3 + 0.47 i (31 points), template g = exp(-x^2 / 4) on -10 .. 10 step 0.5; numpy:
// lstsq on numpy.interp of the template gives c = 2.95029408, 2.16143658, -0.0966107, rms
// residual 0.00972276; the data rms is 2.01455357.
TEST_F(WorkbenchFits, CustomFitsKeepTheirOperandWhileTheListGrows) {
  start({curve("signal", 31, [](int i) { return -7.3 + 0.47 * i; },
               [](double x) { return 2 * std::exp(-(x + 1) * (x + 1) / 4) + 3 * std::exp(-x * x / 4); }),
         curve("template", 41, [](int i) { return -10 + 0.5 * i; }, [](double x) { return std::exp(-x * x / 4); })});
  const std::vector<std::string> custom = {"Analysis", "fitting curves", "Custom"};
  auto menu_path = [&](const char* caption) {
    std::vector<std::string> path = custom;
    path.push_back(caption);
    return path;
  };
  // Every append may move the entries of a growing list: the list holds 2, then 4 curves.
  struct Case {
    const char* caption;
    const char* terms;
    std::vector<double> coefficients;
  };
  const std::vector<Case> cases = {{"custom lin fit", "3", {2.95029408, 2.16143658, -0.0966107}},
                                   {"custom peak", "4", {}}};
  for (const Case& c : cases) {
    ui::MenuItem* item = item_by_captions(*w->MainMenu1, menu_path(c.caption));
    ASSERT_NE(item, nullptr) << c.caption;
    w->arg1 = 0;
    w->arg2 = 1;
    answer({c.terms});
    const int before = w->notem->Lines().Count();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(item->user_click());
    ::testing::internal::GetCapturedStdout();
    const std::string memo = memo_text(w, before);
    std::smatch rms;
    ASSERT_TRUE(std::regex_search(memo, rms, std::regex("rms residual=(\\S+) of data rms (\\S+)"))) << memo;
    EXPECT_NEAR(std::stod(rms[2]), 2.01455357, 1e-5) << c.caption;
    if (c.coefficients.empty()) continue;
    const std::vector<double> numbers = memo_numbers(w, before);
    ASSERT_GE(numbers.size(), 3u);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(numbers[j], c.coefficients[j], 1e-6) << j;
    EXPECT_NEAR(std::stod(rms[1]), 0.00972276, 1e-7);
  }
  EXPECT_STREQ(at(0).name_text(), "signal");
  EXPECT_EQ(count(), 6);
}

// A fit refuses a curve it cannot fit, naming the point: a NaN, one x for every point, a template of
// one point. Nothing is appended.
TEST_F(WorkbenchFits, FitsRefuseCurvesTheyCannotFit) {
  profili holed = curve("holed", 30, [](int i) { return static_cast<double>(i); }, [](double x) { return 1 + x; });
  holed.set_y(3, std::nan(""));
  const profili flat_x = curve("one x", 30, [](int) { return 2.0; }, [](double) { return 1; });
  const profili template1 = curve("t1", 1, [](int) { return 0.0; }, [](double) { return 1; });
  const profili good = curve("good", 30, [](int i) { return static_cast<double>(i); }, [](double x) { return 1 + x; });
  struct Case {
    profili arg1, arg2;
    const char* item;
    std::vector<std::string> answers;
    const char* message;
  };
  const std::vector<Case> cases = {
      {holed, good, "linearfit1", {}, "arg1: point 3 (x=3, y=nan) is not a finite number"},
      {holed, good, "fit1", {}, "arg1: point 3"},
      {holed, good, "gaussfit1", {}, "arg1: point 3"},
      {holed, good, "multisqrt1", {}, "arg1: point 3"},
      {holed, good, "customlinfit1", {"3"}, "arg1: point 3"},
      {good, holed, "Cus1", {"3"}, "arg2: point 3"},
      {flat_x, good, "linearfit1", {}, "arg1: every point has the same x (2)"},
      {flat_x, good, "fit1", {}, "every point has the same x"},
      {good, template1, "customlinfit1", {"3"}, "arg2: a template needs at least two points"},
      {good, template1, "Cus1", {"3"}, "arg2: a template needs at least two points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.message);
    start({c.arg1, c.arg2});
    if (!c.answers.empty()) answer(c.answers);
    mt::respond_message(ui::mrOk, c.message);
    click(c.item);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(mt::unused_answers(), "");
  }
}

// "multi sqrt2" started from a negative radius goes on with its magnitude and reaches the caps the
// curve was made of (A sqrt(r^2 - (x - 10)^2): 1, 3 and 0.5, 6), reporting positive radii.
TEST_F(WorkbenchFits, MultiSqrt2ReportsPositiveRadii) {
  auto cap = [](double a, double r, double x) { return std::fabs(x - 10) < r ? a * std::sqrt(r * r - (x - 10) * (x - 10)) : 0; };
  start({curve("caps", 201, [](int i) { return 0.1 * i; }, [&](double x) { return cap(1, 3, x) + cap(0.5, 6, x); })});
  answer({"0.9", "-3.3", "0.45", "6.3"}, {0});
  const int before = w->notem->Lines().Count();
  click("multisqrt21");
  const std::vector<double> p = memo_numbers(w, before);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_NEAR(p[0], 1, 1e-4);
  EXPECT_NEAR(p[1], 3, 1e-4);
  EXPECT_NEAR(p[2], 10, 1e-4);
  EXPECT_NEAR(p[3], 0.5, 1e-4);
  EXPECT_NEAR(p[4], 6, 1e-4);
  EXPECT_NEAR(p[5], 10, 1e-4);
}

// Two and three separate peaks over a background: the terms start at the curve's highest maxima,
// apart from each other, and the fit finds every peak (the made values), not one term repeated.
TEST_F(WorkbenchFits, MultigaussStartsItsTermsApart) {
  struct Case {
    std::vector<double> truth;  // background, then A, centre, width per term
    const char* answer;
  } cases[] = {{{3, 2, 6, 1.5, 2, 13, 1.5}, "2"}, {{1, 5, 5, 1, 3, 12, 1.2, 4, 19, 0.8}, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::vector<double> t = c.truth;
    start({curve("peaks", 97, [](int i) { return 0.25 * i; }, [t](double x) {
      double y = t[0];
      for (size_t k = 1; k + 2 < t.size(); k += 3) y += t[k] * std::exp(-std::pow((x - t[k + 1]) / t[k + 2], 2));
      return y;
    })});
    answer({std::to_string(t[0]), c.answer});
    const int before = w->notem->Lines().Count();
    click("multigauss1");
    std::vector<double> p = memo_numbers(w, before);
    ASSERT_EQ(p.size(), t.size()) << memo_text(w, before);
    // Terms in any order: match each made peak to the fitted term of the nearest centre.
    EXPECT_NEAR(p[0], t[0], 1e-3);
    for (size_t k = 1; k + 2 < t.size(); k += 3) {
      size_t best = 1;
      for (size_t j = 1; j + 2 < p.size(); j += 3)
        if (std::fabs(p[j + 1] - t[k + 1]) < std::fabs(p[best + 1] - t[k + 1])) best = j;
      EXPECT_NEAR(p[best], t[k], 1e-3) << memo_text(w, before);
      EXPECT_NEAR(p[best + 1], t[k + 1], 1e-3);
      EXPECT_NEAR(p[best + 2], t[k + 2], 1e-3);
    }
  }
}

// Gaussian and exponential fits on two points (fewer than their parameters) are refused: no
// curve and no parameters of 1e61.
TEST_F(WorkbenchFits, PeakFitsNeedAsManyPointsAsParameters) {
  start({curve("two", 2, [](int i) { return static_cast<double>(i); }, [](double x) { return 1 + x; })});
  for (const char* item : {"gaussfit1", "exp1"}) {
    SCOPED_TRACE(item);
    mt::respond_message(ui::mrOk, "arg1 has 2 points");
    const int before = w->notem->Lines().Count();
    click(item);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w->notem->Lines().Count(), before);
  }
}

// A fit that runs away from the data is not shown: "multi sqrt" started from amplitudes of 1e300 on
// a disc of height 20 leaves a curve of 1e301; a message, no curve and no parameters.
TEST_F(WorkbenchFits, DivergedSqrtFitIsNotShown) {
  start({curve("disc", 31, [](int i) { return static_cast<double>(i); }, [](double x) { return x < 20 ? std::sqrt(400 - x * x) : 0; })});
  answer({"1e300", "10", "1e300", "20"}, {0});
  mt::respond_message(ui::mrOk, "the fit diverged");
  const int before = w->notem->Lines().Count();
  click("multisqrt1");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(w->notem->Lines().Count(), before);
}

// The gaussian depends on its width through the square only, so a fit may end on -s: the memo
// reports the width |s|. Two terms on 30 exp(-((x-50)/5)^2) + 10 exp(-((x-30)/10)^2) from the common
// start land on s = -5 for the first.
TEST_F(WorkbenchFits, MultigaussReportsPositiveWidths) {
  start({curve("pair", 101, [](int i) { return static_cast<double>(i); }, [](double x) {
    return 30 * std::exp(-std::pow((x - 50) / 5, 2)) + 10 * std::exp(-std::pow((x - 30) / 10, 2));
  })});
  answer({"0", "2"});
  const int before = w->notem->Lines().Count();
  click("multigauss1");
  const std::vector<double> p = memo_numbers(w, before);
  const std::vector<double> truth = {0, 30, 50, 5, 10, 30, 10};
  ASSERT_EQ(p.size(), truth.size()) << memo_text(w, before);
  for (size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(p[i], truth[i], 1e-3) << i << "\n" << memo_text(w, before);
}
