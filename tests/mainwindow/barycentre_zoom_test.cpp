// SPDX-License-Identifier: GPL-3.0-or-later
// Extra > CENTRE > centre with "baricenter": the centre is the intensity-weighted mean of the image
// pixels, the same at every zoom of the view (numpy's sum(w r) / sum(w) over the pixel grid).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

class BarycentreZoom : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
  }
  void TearDown() override {
    immagini().set_zoom(1);
    MenuFixture::TearDown();
  }
};

TEST_F(BarycentreZoom, CentreIsTheWeightedMeanOfImagePixelsAtEveryZoom) {
  struct weights {
    const char* what;
    std::function<double(int, int)> f;
    double row, column;  // numpy: (w * r).sum() / w.sum(), (w * c).sum() / w.sum()
  };
  const weights cases[] = {
      {"two pixels", [](int i, int j) { return i == 11 && j == 37 ? 1.0 : i == 20 && j == 13 ? 3.0 : 0.0; }, 17.75,
       19.0},
      {"gaussian spot",
       [](int i, int j) { return std::exp(-((i - 11.3) * (i - 11.3) + (j - 37.6) * (j - 37.6)) / 8.0); },
       11.300000015707537, 37.599999999999994},
  };
  const int zoom_items[][2] = {{0, 100}, {3, 50}, {4, 25}};  // selector item, zoom in percent
  for (const weights& w : cases) {
    put(w.what, 48, 64, w.f);
    for (const auto& z : zoom_items) {
      SCOPED_TRACE(std::string(w.what) + " at zoom " + std::to_string(z[1]) + " %");
      form->selzoom->user_select(z[0]);
      ASSERT_DOUBLE_EQ(arg1().zoom, z[1] / 100.0);
      answer({}, {-1, -1, 0, -1, 1});  // rect off, baricenter on
      marvitel::testing::respond_message();
      run({"Extra", "CENTRE", "centre"});
      EXPECT_NEAR(arg1().centre[0], w.column, 2e-4);  // x: the column
      EXPECT_NEAR(arg1().centre[1], w.row, 2e-4);
    }
    form->selzoom->user_select(0);
  }
}

}  // namespace
