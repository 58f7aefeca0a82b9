// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench commands on curves centred on the axis (x from -R to R) and sign changes between two
// places of a curve.
#include <cmath>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;

// A uniform unit disc of radius 1 projects to 2 sqrt(1 - x^2) (closed form): its inverse is 1
// inside and 0 outside, on both sides of the axis.
TEST_F(Workbench, AbelMethodsTwoAndThreeAreEvenOnACentredCurve) {
  put(curve("disc", 301, [](int i) { return (i - 150) / 100.0; },
            [](double x) { return 2 * std::sqrt(std::max(0.0, 1 - x * x)); }));
  Tprofchooser* w = open();
  for (handler_fn method : {&Tprofchooser::method21Click, &Tprofchooser::method31Click}) {
    w->arg1 = 0;
    if (method == &Tprofchooser::method21Click) answer({"0"});
    run(w, method);
    const profili& r = last();
    ASSERT_EQ(r.get_len(), 301);
    for (double x : {-0.8, -0.5, -0.2}) {
      const int i = static_cast<int>(std::lround(x * 100)) + 150;
      EXPECT_NEAR(r.get_y(i), 1.0, 0.05) << r.name_text() << " x=" << x;
      EXPECT_DOUBLE_EQ(r.get_y(i), r.get_y(300 - i)) << x;
    }
    EXPECT_NEAR(r.get_y(150 - 110), 0.0, 1e-12);  // x = -1.1, outside the disc
  }
}

// sqrt(pi) exp(-x^2) is the projection of exp(-r^2): at x = -1 method 2 gives exp(-1) = 0.36788.
TEST_F(Workbench, AbelMethodTwoInvertsACentredGaussian) {
  put(curve("g", 241, [](int i) { return (i - 120) / 40.0; },
            [](double x) { return std::sqrt(M_PI) * std::exp(-x * x); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0"});
  run(w, &Tprofchooser::method21Click);
  for (double x : {-1.0, -0.5, 0.5, 1.0})
    EXPECT_NEAR(last().get_y(static_cast<int>(std::lround(x * 40)) + 120), std::exp(-x * x), 0.01 * std::exp(-x * x))
        << x;
}

// Points at 10, 20, 30, 40 with the changes at 15 and 35: 20 and 30 change sign, in either order.
TEST_F(Workbench, AssignSignFlipsEveryPointBetweenTheChanges) {
  put(curve("df", 4, [](int i) { return 10.0 * (i + 1); }, [](double) { return 1.0; }));
  Tprofchooser* w = open();
  for (auto changes : {std::vector<std::string>{"15", "35"}, std::vector<std::string>{"35", "15"}}) {
    w->arg1 = 0;
    answer(changes);
    run(w, &Tprofchooser::DFassignsign1Click);
    const double expected[4] = {1, -1, -1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(last().get_y(i), expected[i]) << changes[0] << " " << i;
  }
}
