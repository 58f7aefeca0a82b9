// SPDX-License-Identifier: GPL-3.0-or-later
// Macros > extract xy: positions of a profile pair looked up in two archive maps.
#include <string>

#include "image/immagini.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;

// The last point was left holding arg1's y (0.2) where a position belongs.
TEST_F(Workbench, ExtractXyLooksUpEveryPointInTheTwoMaps) {
  immagini a(5, 6, 1), b(5, 6, 1);
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 6; j++) {
      a.re[i][j] = 0.1f * i;
      b.re[i][j] = 0.05f * j;
    }
  a.set_size(50.0, 12.0);
  b.set_size(50.0, 12.0);
  main->archive.add_image(b);
  main->archive.add_image(a);  // arg1
  ASSERT_EQ(main->archive.select_arg2(0, 1), 1);
  const double ya[] = {0.1, 0.3, 0.4, 0.2};
  put(curve("measured", 4, [](int i) { return i; }, [&ya](double x) { return ya[static_cast<int>(x)]; }));
  // The second signal: 0.05 at x = 0 rising to 0.20 at x = 3, read at A's x by interpolation.
  put(curve("second", 2, [](int i) { return 3.0 * i; }, [](double x) { return 0.05 + 0.05 * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  const std::string out = run(w, &Tprofchooser::extractxy1Click);
  EXPECT_EQ(out, "i =1  j=1 dmin=0.000000\ni =3  j=2 dmin=0.000000\ni =4  j=3 dmin=0.000000\ni =2  j=4 dmin=0.000000\n");
  ASSERT_EQ(count(), 4);
  const profili& x_of = at(2);
  const profili& y_of = at(3);
  EXPECT_STREQ(x_of.name_text(), "measured");
  EXPECT_STREQ(y_of.name_text(), "measured");
  // Pixels of 2 (x) by 10 (y): the last target (0.2, 0.2) is row 2, column 4.
  const double x_expected[] = {2, 4, 6, 8}, y_expected[] = {10, 30, 40, 20};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(x_of.get_y(i), x_expected[i], 1e-5) << i;
    EXPECT_NEAR(y_of.get_y(i), y_expected[i], 1e-5) << i;
    EXPECT_DOUBLE_EQ(x_of.get_x(i), i);
  }
}
