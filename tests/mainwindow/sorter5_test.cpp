// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Spec_curves > morva2 > SORTER > Sorter5 on an oblong beam of odd size: the pixel on the
// axis has no radius and is left out of the ring radius (measured in lengths), and the column
// carrier has the beam's shape, so all six images come out finite and of the beam's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "menu_fixture.h"

namespace {

class Sorter5 : public menu_testing::MenuFixture {};

TEST_F(Sorter5, OddOblongBeamGivesSixFiniteImagesOfItsSize) {
  put("beam", 37, 53, [](int i, int j) { return 2.0 + std::sin(0.31 * i) * std::cos(0.17 * j); }, nullptr, 11.1, 37.1);
  const int before = form->archive.count();
  // a 0.4: the strip spans 2 pi 6.28 0.4 (0.7 / 0.3) 53 / 37 = 52.8 of the 53 columns.
  answer({"0.4"});
  const std::string out = run({"Tools", "Spec_curves", "morva2", "SORTER", "Sorter5"});
  // The intensity-weighted geometric mean radius over every pixel but the one on the axis, numpy:
  // exp(sum(p * 0.5 * log(u^2 + v^2)) / sum(p)) with p = |beam|^2 and u, v the pixel-centre offsets
  // in lengths over the row extent (columns of 37.1 / 53 against rows of 11.1 / 37: v counts 7/3
  // row pixels per column) = 0.771285; per axis it would be 0.345994.
  double radius = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("ring radius"), "ring radius %lf", &radius), 1) << out;
  EXPECT_NEAR(radius, 0.771285, 2e-6);
  ASSERT_EQ(form->archive.count() - before, 6);
  for (int k = before; k < form->archive.count(); k++) {
    const immagini& a = form->archive.get_image(k);
    EXPECT_EQ(a.nx, 37) << a.name;
    EXPECT_EQ(a.ny, 53) << a.name;
    bool finite = true;
    for (int i = 0; i < a.nx; i++)
      for (int j = 0; j < a.ny; j++)
        finite = finite && std::isfinite(a.re[i][j]) && (a.type != 2 || std::isfinite(a.im[i][j]));
    EXPECT_TRUE(finite) << a.name;
  }
  // The two masks (n = 1 and 3: the band |u| nx / (2 pi a) < n pi, |u| < 0.213 and 0.640, so row 0
  // at |u| = 0.5 lies outside the first and inside the second) have their middle hole on the pixel
  // nearest the centre, hypot(0.5 / 37, 0.5 / 53) = 0.0165 of the frequency range from it: within a
  // hole of one row pixel (1 / 37 = 0.027), where one of 0.007 holds no pixel.
  for (int k = form->archive.count() - 2; k < form->archive.count(); k++) {
    const immagini& mask = form->archive.get_image(k);
    EXPECT_STREQ(mask.name, "sorter2MASK");
    EXPECT_EQ(mask.re[18][26], 0.0f);
    EXPECT_EQ(mask.re[0][0], k == form->archive.count() - 2 ? 0.0f : 1.0f);
    EXPECT_EQ(mask.re[18][0], 1.0f);
  }
}

}  // namespace
