// SPDX-License-Identifier: GPL-3.0-or-later
// make unpolar2 labels its rows by the radial scale it sampled them with, for every combination of
// its check boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using menu_testing::MenuFixture;

namespace {

class PolarRowLabels : public MenuFixture {};

// A ring exp(-(r - 4)^2 / 2) (r in A) about row 32, column 32 of 64 x 64 pixels of 0.2 A. The
// combinations of the boxes that sample linear radii (none; both "sqrt (r)"; one "sqrt (r)" with
// "log (r)") put its crest (r = 4 A, 20 rows of 0.2 A) on row 20 at every angle, and the 32 rows
// span 32 x 0.2 = 6.4 A (closed form). Rows labelled in pixel units read 1.0.
TEST_F(PolarRowLabels, LinearRadiiAreLabelledInTheSourcesLength) {
  const struct {
    std::vector<int> checks;  // sqrt (r), sqrt (r), log (r), jacobian
  } cases[] = {{{0, 0, 0, 0}}, {{1, 1, 0, 0}}, {{1, 0, 1, 0}}, {{0, 1, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.checks));
    put("ring", 64, 64, [](int i, int j) {
      const double r = 0.2 * std::hypot(i - 32, j - 32);
      return std::exp(-(r - 4) * (r - 4) / 2);
    }, nullptr, 12.8, 12.8);
    arg1().set_roi(image_rect{22, 22, 42, 42});  // centre at row 32, column 32
    answer({"1", "4"}, c.checks);
    run({"Tools", "Trasform", "Polar", "make unpolar2"});
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, 32);
    for (int j = 0; j < 32; j += 3) EXPECT_NEAR(r.re[20][j], 1.0, 0.01) << j;  // bilinear reading of the crest
    EXPECT_NEAR(r.size_x, 6.4, 1e-9);
    EXPECT_STREQ(r.unit_x, "A");
  }
}

}  // namespace
