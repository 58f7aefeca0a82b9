// SPDX-License-Identifier: GPL-3.0-or-later
// Windows > HWdriver > "plot" with an empty point list: a blank 3 x 3 plane would be appended as if
// it were a map; the message says so and nothing is appended.
#include <gtest/gtest.h>

#include "strain/windows/hw_window.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class HwPlot : public menu_testing::MenuFixture {};

TEST_F(HwPlot, EmptyPointListIsRefused) {
  run({"Windows", "HWdriver"});
  ASSERT_NE(HWwin, nullptr);
  ASSERT_EQ(form->point_image.indexed_points(), 0);
  const int before = form->archive.count();
  mt::respond_message(ui::mrOk, "holds no point");
  HWwin->Button6->Click();
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace
