// SPDX-License-Identifier: GPL-3.0-or-later
// The regularised inverse filter refuses a negative offset in both commands that ask for it: the
// denominator |H|^2 + a L + b then crosses 0 and the result blows up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/headless/answers.h"
#include "processing/regualarisation.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using menu_testing::MenuFixture;

namespace {

class RegularisationOffset : public MenuFixture {
 protected:
  // Answers the regularisation dialog with these fields and scheme.
  static void dialog(const char* lamda, const char* offset, int scheme = 0) {
    respond_modal<Tregualarisation>("regualarisation", [=](Tregualarisation& d) {
      d.setlam->user_set_text(lamda);
      d.setoff->user_set_text(offset);
      d.metodo->SetItemIndex(scheme);
    });
  }
};

// A smooth 32 x 64 image blurred by a Gaussian of exp(-r^2 / 3): numpy gives |H|^2 < 1e-3 at 807
// of its 2048 frequencies, so an offset of -1e-3 with lamda 0 made the denominator negative or
// near 0 there (a result of 15.9 where the default offset gives 1.17). Refused in both schemes and
// in both commands, naming the field; an offset of 0 is taken.
TEST_F(RegularisationOffset, NegativeOffsetIsRefusedNamingTheField) {
  const int n = 32, m = 64;
  auto smooth = [](int i, int j) { return 1.0 + std::sin(0.2 * i) * std::cos(0.1 * j); };
  const int xi = put("x", n, m, smooth, nullptr, n * 0.3, m * 0.7);
  const int hi = put("h", n, m, [&](int i, int j) {
    const double di = std::min(i, n - i), dj = std::min(j, m - j);
    return std::exp(-(di * di + dj * dj) / 3.0);
  }, nullptr, n * 0.3, m * 0.7);
  const std::vector<std::string> deconv = {"Operations", "Fourier math", "deconvolute", "deconv(arg1,arg2)"};
  const std::vector<std::string> invert = {"Operations", "Fourier math", "deconvolute", "reg.invert"};
  for (const auto* path : {&deconv, &invert})
    for (int scheme : {0, 1}) {
      SCOPED_TRACE(path->back() + " scheme " + std::to_string(scheme));
      set_arg(1, xi);
      set_arg(2, hi);
      const int before = form->archive.count();
      dialog("0", "-1e-3", scheme);
      respond_message(ui::mrOk, "offset");
      run(*path);
      EXPECT_EQ(form->archive.count(), before);
    }
  // The boundary: lamda 0 and offset 0 deconvolve (the plain inverse filter).
  set_arg(1, xi);
  set_arg(2, hi);
  const int before = form->archive.count();
  dialog("0", "0");
  run(deconv);
  EXPECT_EQ(form->archive.count(), before + 1);
}

}  // namespace
