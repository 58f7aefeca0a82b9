// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench commands refuse operands that give no meaningful curve: maps of two sizes, a power
// with no finite value, the logarithm of a curve with nothing above 0, a one-point reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

// extract xy read the 20 x 15 map at the 40 x 30 map's pixels (0 outside it) and returned 2.2 and
// 1.4 for 0.2 and 2.5.
TEST_F(Workbench, ExtractXyRefusesMapsOfTwoSizes) {
  immagini a(40, 30, 1), b(20, 15, 1);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 30; j++) a.re[i][j] = 0.1f * i;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 15; j++) b.re[i][j] = 0.1f * j;
  main->archive.add_image(b);
  main->archive.add_image(a);  // arg1
  ASSERT_EQ(main->archive.select_arg2(0, 1), 1);
  put(curve("first", 3, [](int i) { return i; }, [](double x) { return 0.2 + x; }));
  put(curve("second", 3, [](int i) { return i; }, [](double x) { return 2.5 - x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  mt::respond_message(ui::mrOk, "map arg1 is 40 x 30 real and map arg2 is 20 x 15 real: the sizes must agree");
  run(w, &Tprofchooser::extractxy1Click);
  EXPECT_EQ(count(), 2);
}

TEST_F(Workbench, PowersAndLogarithmsWithoutAFiniteValueAreRefused) {
  // y = x - 2 on x = 0..4 passes through 0 at x = 2: (x - 2)^-1 is infinite there.
  put(curve("line", 5, [](int i) { return i; }, [](double x) { return x - 2; }));
  put(curve("zeros", 4, [](int i) { return i; }, [](double) { return 0.0; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"-1"});
  mt::respond_message(ui::mrOk, "arg1^n: point 2 of arg1 (y = 0) to the power -1 has no finite value: nothing added");
  run(w, &Tprofchooser::arg1n1Click);
  EXPECT_EQ(count(), 2);
  // y^0.5 of a negative y is no number either.
  answer({"0.5"});
  mt::respond_message(ui::mrOk, "arg1^n: point 0 of arg1 (y = -2) to the power 0.5 has no finite value");
  run(w, &Tprofchooser::arg1n1Click);
  EXPECT_EQ(count(), 2);
  // Squared it is the parabola (x - 2)^2: 4 at x = 0.
  answer({"2"});
  run(w, &Tprofchooser::arg1n1Click);
  ASSERT_EQ(count(), 3);
  EXPECT_DOUBLE_EQ(last().get_y(0), 4.0);

  // log(arg1) of a curve of zeros gave a curve of zeros.
  w->arg1 = 1;
  mt::respond_message(ui::mrOk, "log(arg1): arg1 has no point above 0, so its logarithm is undefined: nothing added");
  run(w, &Tprofchooser::logarg11Click);
  EXPECT_EQ(count(), 3);
}

// A one-point reference: multi invert to x appended -1e10, -1.5e10, -2e10; fast invert and fast
// direct repeated the one point.
TEST_F(Workbench, OnePointReferencesAreRefused) {
  put(curve("data", 3, [](int i) { return i; }, [](double x) { return 0.5 * x; }));
  put(curve("single", 1, [](int) { return 1.0; }, [](double) { return 3.0; }));
  Tprofchooser* w = open();
  select(w, {0});
  w->arg1 = 0;
  w->arg2 = 1;
  const struct {
    handler_fn h;
    const char* said;
  } cases[] = {
      {&Tprofchooser::multiinverttox1Click, "multi invert to x: the reference arg2 has 1 point(s); it needs at least two"},
      {&Tprofchooser::fastinverttox1Click, "fast invert to x: the reference arg2 has 1 point(s)"},
      {&Tprofchooser::fastdirectxy1Click, "fast direct x->y: the reference arg2 has 1 point(s)"},
  };
  for (const auto& c : cases) {
    mt::respond_message(ui::mrOk, c.said);
    run(w, c.h);
    EXPECT_EQ(count(), 2) << c.said;
  }
}
