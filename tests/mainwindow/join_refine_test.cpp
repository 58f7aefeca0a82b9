// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Multimage > join on views of a smooth specimen (bright blobs of 1.5 to 3 pixels on a flat
// background), whose cross-correlation peaks pixels off the true shift: the joint image is the
// specimen over the union of both views, of (rows + |a|) x (columns + |b|), every pixel exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

namespace {

class JoinRefine : public menu_testing::MenuFixture {};

// Sums 40 Gaussian blobs (sigma 1.5 to 3 px, heights 20 to 60) on a level of 10, in double, then
// narrows to float, so each pixel the views copy is the same float the check reads back.
std::vector<float> blobs(int rows, int columns, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(static_cast<size_t>(rows) * columns, 10.0);
  for (int k = 0; k < 40; k++) {
    const double ci = u(gen) * rows, cj = u(gen) * columns, w = 1.5 + 1.5 * u(gen), h = 20 + 40 * u(gen);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        v[static_cast<size_t>(i) * columns + j] +=
            h * std::exp(-((i - ci) * (i - ci) + (j - cj) * (j - cj)) / (2 * w * w));
  }
  return std::vector<float>(v.begin(), v.end());
}

TEST_F(JoinRefine, JoinFindsShiftsWhoseCorrelationPeakIsAPixelOff) {
  struct join_case {
    int n, m, a, b;
  };
  // Covers a zero row shift, a zero column shift, oblong views and a negative row shift.
  const join_case cases[] = {{64, 64, 0, 32}, {64, 64, 32, 10}, {64, 64, 16, 0}, {48, 80, 12, 5}, {48, 80, -12, 5}};
  for (const join_case& c : cases)
    for (unsigned seed = 0; seed < 5; seed++) {
      SCOPED_TRACE(std::to_string(c.n) + "x" + std::to_string(c.m) + " shift " + std::to_string(c.a) + "," +
                   std::to_string(c.b) + " seed " + std::to_string(seed));
      // The specimen spans both views, e.g. 48 x 80 with shift -12, 5 gives 60 x 85.
      const int rows = c.n + std::abs(c.a), columns = c.m + std::abs(c.b);
      const std::vector<float> v = blobs(rows, columns, seed);
      auto S = [&](int i, int j) { return v[static_cast<size_t>(i) * columns + j]; };
      // Places the reference inside the specimen so neither view starts at a negative index: with
      // a = -12 the reference starts at row 12 and the moved view at row 0.
      const int r2 = c.a < 0 ? -c.a : 0, c2 = c.b < 0 ? -c.b : 0;
      const int second = put("reference", c.n, c.m, [&](int i, int j) { return S(i + r2, j + c2); });
      put("moved", c.n, c.m, [&](int i, int j) { return S(i + r2 + c.a, j + c2 + c.b); });
      set_arg(2, second);
      const int before = form->archive.count();
      run({"Tools", "Multimage", "join arg1& arg2"});
      // The join appends two images; the joint one is taken as the first of them.
      ASSERT_EQ(form->archive.count(), before + 2);
      const immagini& joint = form->archive.get_image(before);
      ASSERT_EQ(joint.nx, rows);
      ASSERT_EQ(joint.ny, columns);
      int wrong = 0;
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) {
          // The reference's area; in1 below is the moved view's, shifted by (a, b).
          const bool in2 = i >= r2 && i < r2 + c.n && j >= c2 && j < c2 + c.m;
          const bool in1 = i >= r2 + c.a && i < r2 + c.a + c.n && j >= c2 + c.b && j < c2 + c.b + c.m;
          // Pixels in either view must match the specimen bit for bit, and those in neither must
          // be 0.
          if (joint.re[i][j] != (in1 || in2 ? S(i, j) : 0.0f)) wrong++;
        }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
