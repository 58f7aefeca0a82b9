// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's blur on selected images of different sizes: each is blurred with a kernel of its
// own size, so a blur keeps what it averages (a delta's total of 1, a constant of 2).
#include <gtest/gtest.h>

#include <string>

#include "tests/mainwindow/catalogue_fixture.h"

namespace {

class CatalogueBlurSizes : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
  }
};

TEST_F(CatalogueBlurSizes, EachImageKeepsItsTotalAndItsMean) {
  put("delta", 64, 64, [](int i, int j) { return i == 32 && j == 32 ? 1.0 : 0.0; }, nullptr, 64, 64);
  put("flat", 48, 40, [](int, int) { return 2.0; }, nullptr, 24, 20);
  put("delta2", 30, 50, [](int i, int j) { return i == 15 && j == 20 ? 1.0 : 0.0; }, nullptr, 15, 25);
  select({0, 1, 2});
  answer({"3"});
  const int before = count();
  const std::string out = click("blur1");
  EXPECT_EQ(out.find("mismatch"), std::string::npos) << out;
  ASSERT_EQ(count(), before + 4);  // the kernel, then one blurred image each
  const immagini& delta = image(before + 1);
  const immagini& flat = image(before + 2);
  const immagini& delta2 = image(before + 3);
  ASSERT_EQ(delta.nx, 64);
  ASSERT_EQ(flat.nx, 48);
  ASSERT_EQ(flat.ny, 40);
  ASSERT_EQ(delta2.ny, 50);
  EXPECT_NEAR(delta.total(), 1.0, 1e-4);
  EXPECT_NEAR(delta2.total(), 1.0, 1e-4);
  // A blur of 3 A (6 pixels of 0.5 A) far from the edges leaves the constant as it was.
  EXPECT_NEAR(flat.re[24][20], 2.0, 1e-3);
}

}  // namespace
