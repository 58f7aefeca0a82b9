// SPDX-License-Identifier: GPL-3.0-or-later
// Read-outs over every pixel of an operand (statistics, norm, scalar product, the Wiener filter's
// noise level) refuse an operand holding a pixel that is not a number, naming the pixel, and print
// no "nan"; on finite operands they print the value numpy gives.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

class NanOperandReadouts : public menu_testing::MenuFixture {};

TEST_F(NanOperandReadouts, ARefusalNamesThePixelAndPrintsNoNan) {
  struct command {
    std::vector<std::string> path;
    bool two_operands;
  };
  const command commands[] = {
      {{"Image", "statistics"}, false},
      {{"Image", "norm"}, false},
      {{"Operations", "Differential", "Lin Algebra", "scalar product"}, true},
      {{"Operations", "Differential", "Lin Algebra", "orthoginal a1 on a2"}, true},
      {{"Operations", "Fourier", "wiener filterf", "wien + low pass"}, false},
      // The windowed image was added before its transform, all NaN, was refused.
      {{"Operations", "Fourier", "diffractogram"}, false},
      // The first element was added before the second, all NaN, was refused.
      {{"Tools", "Spec_curves", "morva2", "SORTER", "Sorter2"}, false},
      {{"Tools", "Spec_curves", "Morva3", "make simdip"}, false},
      // The spot is placed at the region's largest value; the threshold is a share of the largest
      // intensity; the average of the masked pixels; the second image shifted by the feature's
      // means; noise scaled by the image's spread; the mean and spread a dialog offers.
      {{"Operations", "Fourier", "Freq. filter (FT)", "single spot"}, false},
      {{"Special", "Quarv", "Phase_theresh"}, false},
      {{"Tools", "Mask", "Masked average"}, true},
      {{"Tools", "Trasform", "Stitch"}, true},
      {{"Tools", "Trasform", "Stitch2"}, true},
      {{"Tools", "Trasform", "add noise"}, false},
      {{"Tools", "Background", "Explicit ", "calc backgr. (x known)"}, false},
      {{"Tools", "Normalize", "Gain curve", "prompted gain curve"}, false},
  };
  for (const command& c : commands) {
    SCOPED_TRACE(c.path.back());
    const int a2 = put("a2", 8, 8, [](int i, int j) { return 1.0 + i * j; });
    const int a1 = put("a1", 8, 8, [](int i, int j) {
      return i == 2 && j == 5 ? std::numeric_limits<double>::quiet_NaN() : 1.0 + i + j;
    });
    set_arg(1, a1);
    set_arg(2, a2);
    const int images = form->archive.count();
    respond_message(ui::mrOk, "(the first at row 2, column 5)");
    const std::string out = run(c.path);
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
  }
}

// Finite operands: a1 = i + j and a2 = i j + 1 over 3 x 4 pixels. numpy: (a1 * a2).sum() = 102;
// for v = 4 i + j, v.mean() = 5.5 and v.std() = 3.452052529534663.
TEST_F(NanOperandReadouts, FiniteOperandsGiveNumpysValues) {
  const int a2 = put("a2", 3, 4, [](int i, int j) { return i * j + 1.0; });
  const int a1 = put("a1", 3, 4, [](int i, int j) { return i + j + 0.0; });
  set_arg(1, a1);
  set_arg(2, a2);
  const std::string product = run({"Operations", "Differential", "Lin Algebra", "scalar product"});
  EXPECT_NE(product.find("scala product 102.000000 + i 0.000000 =102.000000"), std::string::npos) << product;
  set_arg(1, put("v", 3, 4, [](int i, int j) { return 4.0 * i + j; }));
  const std::string stats = run({"Image", "statistics"});
  EXPECT_NE(stats.find("I med=5.500000e+00"), std::string::npos) << stats;
  EXPECT_NE(stats.find("sig=3.452053e+00"), std::string::npos) << stats;
}

// Masked average over a region: the pixels where the mask is above 0. a = 3 i + j over 4 x 5, the
// mask 1 where (i + j) is even, the region rows 1..3, columns 0..3, background 2. numpy:
// a[1:4, 0:4][m[1:4, 0:4] > 0].mean() - 2 = 5.666666666666667.
TEST_F(NanOperandReadouts, MaskedAverageGivesTheMeanOfTheMaskedRegion) {
  const int mask = put("m", 4, 5, [](int i, int j) { return (i + j) % 2 == 0 ? 1.0 : 0.0; });
  const int image = put("a", 4, 5, [](int i, int j) { return 3.0 * i + j; });
  set_arg(1, image);
  set_arg(2, mask);
  arg1().set_roi(image_rect{0, 1, 4, 4});
  arg1().set_background(2);
  const std::string out = run({"Tools", "Mask", "Masked average"});
  EXPECT_NE(out.find("average=5.666667"), std::string::npos) << out;
}

}  // namespace
