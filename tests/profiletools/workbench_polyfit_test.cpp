// SPDX-License-Identifier: GPL-3.0-or-later
// Polynomial fits of the workbench on curves whose raw powers of x are far from independent: the
// coefficients printed in the memo against numpy.polyfit.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;

namespace {

// The numbers after each "=" of the memo's last lines, in order.
std::vector<double> memo_numbers(Tprofchooser* w) {
  std::string text;
  for (int i = 0; i < w->notem->Lines().Count(); ++i) text += w->notem->Lines()[i] + "\n";
  std::vector<double> v;
  for (size_t p = text.find('='); p != std::string::npos; p = text.find('=', p + 1)) v.push_back(std::atof(text.c_str() + p + 1));
  return v;
}

}  // namespace

TEST_F(Workbench, PolynomialFitsMatchNumpyPolyfit) {
  struct Case {
    const char* name;
    profili data;
    int degree;
    std::vector<double> expected;  // numpy.polyfit(x, y, degree)[::-1]
  };
  const std::vector<Case> cases = {
      // 512 points, y = 1000 - 3x + 0.0025x^2 + 10 sin(0.37 i)
      {"parabola", curve("p", 512, [](int i) { return double(i); },
                         [](double x) { return 1000 - 3 * x + 0.0025 * x * x + 10 * std::sin(0.37 * x); }),
       2, {1.00035592e+03, -3.00190597e+00, 2.50166127e-03}},
      // 512 points, y = 5 + 0.2x - 0.004x^2 + 6e-6x^3 + 3 cos(0.91 i)
      {"cubic", curve("c", 512, [](int i) { return double(i); },
                      [](double x) { return 5 + 0.2 * x - 0.004 * x * x + 6e-6 * x * x * x + 3 * std::cos(0.91 * x); }),
       3, {5.03445334e+00, 1.99685766e-01, -3.99952967e-03, 6.00033016e-06}},
      // a parabola at x around 1e4, 2x + 5 + 0.5 (x - 10001)^2, expanded in x (closed form)
      {"far parabola", curve("f", 21, [](int i) { return 10000 + 0.1 * i; },
                             [](double x) { return 2 * x + 5 + 0.5 * (x - 10001) * (x - 10001); }),
       2, {50010005.5, -9999, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list().clear();
    put(c.data);
    Tprofchooser* w = open();
    w->arg1 = 0;
    w->notem->Lines().Clear();
    answer({std::to_string(c.degree)});
    run(w, &Tprofchooser::polinomial2Click);
    const std::vector<double> a = memo_numbers(w);
    ASSERT_EQ(a.size(), c.expected.size());
    for (size_t j = 0; j < a.size(); ++j)
      EXPECT_NEAR(a[j], c.expected[j], 1e-6 * std::fabs(c.expected[j])) << j;
    // The data are a parabola: the fitted curve is the data itself.
    if (c.data.get_len() == 21) {
      for (int i = 0; i < 21; i += 5) EXPECT_NEAR(last().get_y(i), c.data.get_y(i), 1e-6) << i;
    }
  }
  // The parabolic fit takes the same polynomial of degree 2.
  list().clear();
  put(cases[0].data);
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->notem->Lines().Clear();
  run(w, &Tprofchooser::fit1Click);
  const std::vector<double> a = memo_numbers(w);
  ASSERT_EQ(a.size(), 3u);
  for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(a[j], cases[0].expected[j], 1e-6 * std::fabs(cases[0].expected[j])) << j;
  // numpy: rms of the residual 7.05625
  double rms = 0;
  for (int i = 0; i < 512; ++i) rms += std::pow(last().get_y(i) - at(0).get_y(i), 2);
  EXPECT_NEAR(std::sqrt(rms / 512), 7.05625, 1e-4);
}

// Ok without an edit fits the proposed degree 2: on a parabola the fitted curve is the data
// (closed form: 1 + 2x - 0.5x^2 at x = 0 .. 9).
TEST_F(Workbench, PolynomialOkWithoutAnEditFitsAParabola) {
  const profili data = curve("p", 10, [](int i) { return double(i); }, [](double x) { return 1 + 2 * x - 0.5 * x * x; });
  put(data);
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({});
  ui::MenuItem* item = item_by_captions(*w->MainMenu1, {"Analysis", "fitting curves", "polinomial", "polinomial"});
  ASSERT_NE(item, nullptr);
  item->Click();
  ASSERT_EQ(count(), 2);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(last().get_y(i), data.get_y(i), 1e-9) << i;
}
