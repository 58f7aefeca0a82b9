// SPDX-License-Identifier: GPL-3.0-or-later
// The sampling of a diffractogram copied into a parameter table.
#include <gtest/gtest.h>

#include "image/immagini.h"
#include "simulation/param_cl.h"
#include "simulation/sampling.h"

TEST(SamplingIntoParams, WidthsArePixelCountsOverFrequencyExtents) {
  struct row {
    int rows, columns;
    double ex, ey;
    float s52, s53;
  };
  // 256 x 256 over 2 1/A is a 128 A window; unequal axes keep their own slots.
  for (const row& r : {row{256, 256, 2.0, 2.0, 128, 128}, row{64, 128, 0.5, 4.0, 128, 32}}) {
    immagini d(r.rows, r.columns, 2);
    d.set_size(r.ex, r.ey);
    Param_cl t;
    sampling_into_params(d, t);
    EXPECT_FLOAT_EQ(t.get(52), r.s52);
    EXPECT_FLOAT_EQ(t.get(53), r.s53);
    EXPECT_FLOAT_EQ(t.get(54), float(r.rows));
    EXPECT_FLOAT_EQ(t.get(55), float(r.columns));
  }
}

TEST(SamplingIntoParams, AZeroExtentLeavesItsWidthAlone) {
  immagini d(32, 32, 1);
  d.set_size(0.0, 1.0);
  Param_cl t;
  t.set(52, 7);
  sampling_into_params(d, t);
  EXPECT_FLOAT_EQ(t.get(52), 7.0f);
  EXPECT_FLOAT_EQ(t.get(53), 32.0f);
  EXPECT_FLOAT_EQ(t.get(54), 32.0f);
}
