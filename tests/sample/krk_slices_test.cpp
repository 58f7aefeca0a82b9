// SPDX-License-Identifier: GPL-3.0-or-later
// A ".krk" whose depth is not a whole number of its slice thickness: every atom lands in a slice.
#include <gtest/gtest.h>

#include <string>

#include "sample/sample_file_commands.h"
#include "sample/slicelist.h"
#include "test_helpers.h"

TEST(KrkSlices, EveryAtomOfThePartlyFilledLastSliceIsSliced) {
  // 5 Si over a depth of 5.43 A with slices of 2.0 A: ceil(5.43 / 2) = 3 equal slices of
  // 5.43 / 3 = 1.81 A cover the whole depth, so the atoms at z = 4.5 and 5.2 are in the last.
  write_text("five.krk",
             "sl_th= 2.0  lim= 0 0 0\n 5.43 5.43 5.43\n"
             " 14 1 1 0.5 1 0.5\n 14 1 1 1.8 1 0.5\n 14 1 1 3.0 1 0.5\n"
             " 14 1 1 4.5 1 0.5\n 14 1 1 5.2 1 0.5\n -1\n");
  SliceList s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_sample_file(s, "five.krk", sample_open_options{}), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.n_slices(), 3);
  EXPECT_NEAR(s.box.th, 1.81, 1e-9);
  int sliced = 0;
  for (int k = 0; k < s.n_slices(); ++k) sliced += s.slice(k).n_atoms();
  EXPECT_EQ(sliced, 5);
  EXPECT_EQ(s.slice(2).n_atoms(), 2);

  // A depth of whole slices keeps the file's thickness.
  write_text("four.krk", "sl_th= 2.0  lim= 0 0 0\n 5 5 4\n 14 1 1 0.5 1 0.5\n 14 1 1 3.9 1 0.5\n -1\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_sample_file(s, "four.krk", sample_open_options{}), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.n_slices(), 2);
  EXPECT_DOUBLE_EQ(s.box.th, 2.0);
}
