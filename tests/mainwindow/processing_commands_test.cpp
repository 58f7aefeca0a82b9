// SPDX-License-Identifier: GPL-3.0-or-later
// Image-processing commands run from the menus: what they refuse (with a message, nothing
// appended) and the values they append.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class ProcessingCommands : public MenuFixture {};

}  // namespace

TEST_F(ProcessingCommands, StitchRefusesPixelsOfAnotherSize) {
  // A at 0.2 x 0.3 A pixels, B at 0.4 x 0.5 A: joining them pixel for pixel would misplace B.
  const int a = put("a", 20, 24, [](int i, int j) { return i + 0.1 * j; }, nullptr, 4.0, 7.2);
  arg1().set_roi(image_rect{4, 4, 10, 10});
  const int b = put("b", 20, 24, [](int i, int j) { return i - 0.1 * j; }, nullptr, 8.0, 12.0);
  arg1().set_roi(image_rect{2, 2, 8, 8});
  for (const char* command : {"Stitch", "Stitch2"}) {
    set_arg(1, a);
    set_arg(2, b);
    const int count = form->archive.count();
    respond_message(ui::mrOk, "pixels of one size");
    run({"Tools", "Trasform", command});
    EXPECT_EQ(form->archive.count(), count) << command;
  }
}

TEST_F(ProcessingCommands, AlignByCorrelationKeepsAComplexWave) {
  // arg1 is arg2 moved down 3 rows and right 2 columns (periodically); al xcr moves it back into a
  // 29 x 30 frame that holds arg2's wave, both planes.
  const int n = 32;
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> vr(n * n), vi(n * n);
  for (int k = 0; k < n * n; k++) vr[k] = u(gen), vi[k] = u(gen);
  auto re = [&](int i, int j) { return vr[((i + n) % n) * n + (j + n) % n]; };
  auto im = [&](int i, int j) { return vi[((i + n) % n) * n + (j + n) % n]; };
  const int a = put("wave", n, n, re, im);
  put("moved", n, n, [&](int i, int j) { return re(i - 3, j - 2); }, [&](int i, int j) { return im(i - 3, j - 2); });
  set_arg(2, a);
  const std::string console = run({"Tools", "Multimage", "al xcr"});
  EXPECT_NE(console.find("translate by 3 2 \n"), std::string::npos) << console;
  const immagini& r = arg1();
  ASSERT_EQ(r.type, 2);
  ASSERT_EQ(r.nx, n - 3);
  ASSERT_EQ(r.ny, n - 2);
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) {
      ASSERT_EQ(r.re[i][j], re(i, j)) << i << "," << j;
      ASSERT_EQ(r.im[i][j], im(i, j)) << i << "," << j;
    }
}
