// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench > Plot > "scale image  y with arg1(x)": the image's columns read again at the levels of
// a curve, with the rows keeping the image's pitch and unit.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/profiletools/workbench_fixture.h"

namespace workbench_test {
namespace {

TEST_F(Workbench, ImageRescaledAlongACurveKeepsItsRowsAndCountsLevels) {
  // 9 x 20 pixels of 0.5 x 0.25 nm holding 0.1 j; the curve y = 2 x over the columns 0 .. 19
  // (x in column pixels). Its 20 levels run from 0 in steps of 38 / 20 = 1.9; level c lies at
  // column x = 0.95 c, where the image holds 0.095 c.
  immagini a(9, 20, 1);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 20; j++) a.re[i][j] = 0.1f * j;
  a.set_size(4.5, 5.0);
  std::strcpy(a.unit_x, "nm");
  std::strcpy(a.unit_y, "nm");
  main->archive.add_image(a);
  put(curve("levels", 20, [](int i) { return i; }, [](double x) { return 2 * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  const int images = main->archive.count();
  run(w, &Tprofchooser::scaleimagewitharg1y1Click);
  ASSERT_EQ(main->archive.count(), images + 1);
  const immagini& r = main->archive.get_arg(1);
  ASSERT_EQ(r.nx, 9);
  ASSERT_EQ(r.ny, 20);
  EXPECT_NEAR(r.size_x, 4.5, 1e-12);
  EXPECT_STREQ(r.unit_x, "nm");
  EXPECT_NEAR(r.size_y, 20 * 1.9, 1e-9);
  EXPECT_STREQ(r.unit_y, "");
  for (int c = 1; c < 20; c += 3) EXPECT_NEAR(r.re[4][c], 0.095 * c, 1e-5) << c;
}

}  // namespace
}  // namespace workbench_test
