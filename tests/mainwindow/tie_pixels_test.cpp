// SPDX-License-Identifier: GPL-3.0-or-later
// Special > TIE -> > TIE4 on a focal series of oblong pixels: the Green-function phase of a weak
// Gaussian phase object, from its intensities propagated exactly (Fresnel, double precision), has
// the object's magnitude whichever way the pixels lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"
#include "tests/processing/fresnel_series.h"

using menu_testing::MenuFixture;

namespace {

using fixtures::exact_series;

class TiePixels : public MenuFixture {
 protected:
  int put_image(const immagini& image, const char* name) {
    immagini copy = image;
    copy.set_name(name);
    return form->archive.add_image(copy);
  }
};

TEST_F(TiePixels, GreenFunctionPhaseHasTheObjectsMagnitudeOnOblongPixels) {
  form->param_table.set(18, static_cast<float>(exact_series::kev));
  const std::pair<double, double> pixels[] = {{1.0, 2.0}, {2.0, 1.0}};
  for (const auto& [x, y] : pixels) {
    SCOPED_TRACE(std::to_string(x) + " x " + std::to_string(y) + " A pixels");
    const exact_series s(x, y);
    const int a = put_image(s.minus, "I-"), b = put_image(s.zero, "I0"), c = put_image(s.plus, "I+");
    ASSERT_DOUBLE_EQ(form->archive.get_image(b + 1).pixel_size(0), x);
    ASSERT_DOUBLE_EQ(form->archive.get_image(b + 1).pixel_size(1), y);
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
    const int before = form->archive.count();
    answer({"0.5"});  // I- and I+ at -0.5 and +0.5 um
    run({"Special", "TIE ->", "TIE4"});
    ASSERT_EQ(form->archive.count(), before + 3);
    const immagini& first = form->archive.get_image(before);
    ASSERT_STREQ(first.name, "TIE phase 0");
    EXPECT_LT(s.error(first), 0.03);
  }
}

}  // namespace
