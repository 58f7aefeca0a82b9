// SPDX-License-Identifier: GPL-3.0-or-later
// arg1+offset, traslate x and higherval -bck with a constant so large that the curve's points
// would all become one value in double precision: refused, nothing added.
#include <string>

#include "platform/headless/answers.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

TEST_F(Workbench, ShiftsThatWouldFlattenTheCurveAreRefused) {
  // y = x^2 on 0..4.
  put(curve("sq", 5, [](int i) { return i; }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  const struct {
    handler_fn h;
    const char* said;
  } cases[] = {
      {&Tprofchooser::arg1offset1Click, "arg1+offset: an offset of 1e+40"},
      {&Tprofchooser::traslatex1Click, "traslate x: a shift of 1e+40"},
      {&Tprofchooser::highervalbck1Click, "higherval -bck: a background of 1e+40"},
  };
  for (const auto& c : cases) {
    answer({"1e40"});
    mt::respond_message(ui::mrOk, c.said);
    run(w, c.h);
    EXPECT_EQ(count(), 1) << c.said;
  }
  // Shifts of ordinary size: y + 1e6 still tells 0 from 16 (x^2 + 1e6 exactly in doubles), and
  // x - 1e9 keeps the unit steps; (x^2 + 3) / 19 is the normalisation with background -3.
  answer({"1e6"});
  run(w, &Tprofchooser::arg1offset1Click);
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(last().get_y(4), 16.0 + 1e6);
  EXPECT_EQ(last().get_y(0), 1e6);
  answer({"-1e9"});
  run(w, &Tprofchooser::traslatex1Click);
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(last().get_x(1) - last().get_x(0), 1.0);
  answer({"-3"});
  run(w, &Tprofchooser::highervalbck1Click);
  ASSERT_EQ(count(), 4);
  EXPECT_DOUBLE_EQ(last().get_y(2), 7.0 / 19.0);
}
