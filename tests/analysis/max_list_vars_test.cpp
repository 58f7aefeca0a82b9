// SPDX-License-Identifier: GPL-3.0-or-later
// Variables of maxima: local distances, values between neighbours, sampled values, Argand and
// parameter profiles, point-list exports, the displacement difference and the reference lattice.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "analysis/max_list.h"
#include "image/immagini.h"
#include "profile/profili.h"
#include "strain/dali_im_cl.h"

namespace {

std::string quiet(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

immagini ramp(int rows, int columns) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(100 * i + j);
  return image;
}

}  // namespace

// Between neighbours on a complex image the value is the modulus, as the search reads it: the ramp
// v as 0.6 v + 0.8 v i gives v (1015 between (10, 10) and (10, 20)), where the real plane gave 609.
TEST(MaximaVariables, InterspaceReadsTheModulusOfAComplexImage) {
  max_list l;
  l.add(10, 10, 1);
  l.add(10, 20, 1);
  l.at(0).links[0] = 1;
  const immagini real = ramp(40, 40);
  immagini wave(40, 40, 2);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 40; j++) wave.re[i][j] = 0.6f * real.re[i][j], wave.im[i][j] = 0.8f * real.re[i][j];
  l.set_mode(0);
  EXPECT_EQ(l.interspace(wave), 0);
  EXPECT_NEAR(l.at(0).get_param(6), 1015.0, 1e-3);
}

TEST(MaximaVariables, DistancesAndValuesBetweenNeighbours) {
  max_list l;
  l.add(10, 10, 1);
  l.add(10, 20, 1);
  l.add(30, 10, 1);
  l.at(0).links[0] = 1;
  l.at(0).links[1] = 2;
  l.at(1).links[0] = 2;  // link 1 missing
  // Never refined: the distances between the positions found.
  l.local_distance(0);
  l.local_distance(1);
  EXPECT_DOUBLE_EQ(l.at(0).get_param(4), 10.0);
  EXPECT_DOUBLE_EQ(l.at(0).get_param(5), 20.0);
  EXPECT_EQ(l.at(2).get_param(4), 0.0);
  // Refined: between the refined positions.
  for (int k = 0; k < 3; k++) l.at(k).save_position();
  l.at(1).set_param(2, 22.5);
  l.local_distance(0);
  EXPECT_DOUBLE_EQ(l.at(0).get_param(4), 12.5);

  const immagini image = ramp(40, 40);
  l.set_mode(0);  // between a maximum and its first neighbour
  EXPECT_EQ(l.interspace(image), 0);
  EXPECT_EQ(l.at(0).get_param(6), 100 * 10 + 15);
  EXPECT_EQ(l.at(1).get_param(6), 100 * 20 + 15);
  EXPECT_EQ(l.at(2).get_param(6), 0.0);
  l.set_mode(1);  // between the two neighbours: one missing link suffices for 0
  EXPECT_EQ(l.interspace(image), 0);
  EXPECT_EQ(l.at(0).get_param(6), 100 * 20 + 15);
  EXPECT_EQ(l.at(1).get_param(6), 0.0);
  // An image that cannot serve every sampling point is refused before any value changes.
  const immagini small = ramp(12, 12);
  EXPECT_EQ(l.interspace(small), -1);
  EXPECT_EQ(l.at(0).get_param(6), 100 * 20 + 15);
  EXPECT_EQ(l.at(1).get_param(6), 0.0);

  l.add(50, 5, 7);
  const std::string out = quiet([&] { l.sample_values(image); });
  EXPECT_EQ(out, "error in 3 [50 5]\n");
  EXPECT_EQ(l.at(0).get_param(0), 1010.0);
  EXPECT_EQ(l.at(3).get_param(0), 7.0);
}

TEST(MaximaVariables, ProfilesAndPointListExports) {
  max_list empty;
  profili p;
  EXPECT_EQ(empty.param_profile(p, 0), 0);
  EXPECT_EQ(p.get_len(), 0);

  max_list l;
  l.add(3, 4, 2.5);
  l.add(7, 1, 3.5);
  l.at(1).indices[0] = 2;
  l.at(1).indices[1] = 5;
  l.rows = 64;
  l.columns = 32;
  EXPECT_EQ(l.param_profile(p, 0), 2);
  EXPECT_EQ(p.x_data()[1], 1.0);
  EXPECT_EQ(p.y_data()[1], 3.5);

  immagini complex(8, 8, 2);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      complex.re[i][j] = static_cast<float>(i);
      complex.im[i][j] = static_cast<float>(j);
    }
  profili argand;
  EXPECT_EQ(l.argand_profile(complex, argand), 1);
  ASSERT_EQ(argand.get_len(), 2);
  EXPECT_STREQ(argand.name_text(), "argand");
  EXPECT_EQ(argand.x_data()[1], 7.0);
  EXPECT_EQ(argand.y_data()[1], 1.0);
  profili none;
  EXPECT_EQ(l.argand_profile(ramp(8, 8), none), -1);
  EXPECT_EQ(none.get_len(), 0);

  dali_im_cl points;
  points.image_nx = points.image_ny = 5;
  const std::string out = quiet([&] { l.to_dali_indexed(points, 0); });
  EXPECT_EQ(out, "0 1 1\n1 2 2\n");
  ASSERT_EQ(points.count, 2);
  EXPECT_EQ(points.index_i[0], 1);
  EXPECT_EQ(points.index_j[0], 1);
  EXPECT_EQ(points.values[0], -1000.0);
  EXPECT_EQ(points.index_j[1], 5);
  EXPECT_EQ(points.values[1], 3.5);
  EXPECT_EQ(points.image_nx, 5);
  EXPECT_STREQ(points.name, "maxval        ");
  quiet([&] { l.to_dali_points(points, 0); });
  EXPECT_EQ(points.image_nx, 64);
  EXPECT_EQ(points.image_ny, 32);
  EXPECT_EQ(points.index_i[0], maximas::unset_index);
  EXPECT_EQ(points.pos_x[1], 7.0);
  EXPECT_EQ(points.values[0], 2.5);
}

TEST(MaximaVariables, DisplacementDifferenceSkipsMaximaWithoutBothNeighbours) {
  max_list l;
  for (int k = 0; k < 4; k++) {
    l.add(10 * k + 5, 5, 1);
    l.at(k).params[14] = 0.5 * k;
    l.at(k).params[15] = 2.0 * k * k;
    l.at(k).params[16] = -7;
  }
  l.at(0).links[0] = 1;
  l.at(0).links[1] = 3;
  l.at(1).links[0] = 2;  // no second neighbour
  const std::string out = quiet([&] { l.calc_u(); });
  // (u2(3) - u2(0)) - (u1(1) - u1(0)) = 18 - 0.5
  EXPECT_DOUBLE_EQ(l.at(0).get_param(16), 17.5);
  EXPECT_EQ(l.at(1).get_param(16), -7);
  EXPECT_EQ(out, "var 14 0 ->0.000000\n");
}

// The reference lattice is origin + i A + j B fitted to the indexed maxima inside the region: it
// needs three of them whose indices are not on one line, and moves every indexed maximum onto it.
TEST(MaximaVariables, ReferenceLatticeIsFittedToTheIndexedMaximaInTheRegion) {
  max_list l;
  const struct {
    int row, column, i, j;
  } placed[] = {{10, 10, 0, 0}, {10, 30, 0, 1}, {10, 50, 0, 2}, {30, 10, 1, 0}, {55, 48, 2, 2}};
  for (const auto& p : placed) {
    const int k = l.add(p.row, p.column, 1) - 1;
    l.at(k).indices[0] = p.i;
    l.at(k).indices[1] = p.j;
  }
  // Region of the first three only (rows 0..20): their indices lie on one line.
  EXPECT_EQ(l.make_reference_lattice(0, 0, 60, 20), -1);
  EXPECT_DOUBLE_EQ(l.at(4).pos.x, 55);
  // With the fourth (rows 0..40): origin (10, 10), A = (20, 0), B = (0, 20), exactly; the fifth,
  // outside the region, moves onto the lattice at (50, 50).
  EXPECT_EQ(l.make_reference_lattice(0, 0, 60, 40), 0);
  EXPECT_NEAR(l.at(4).pos.x, 50, 1e-9);
  EXPECT_NEAR(l.at(4).pos.y, 50, 1e-9);
  EXPECT_NEAR(l.at(2).pos.y, 50, 1e-9);
}

// Two sub-lattices indexed by steps of 2 (even indices on the first, odd on the second), the
// second shifted by an offset that is not half a cell: each keeps its own origin, so every
// maximum of a perfect lattice stays where it is (a single origin moved them by 1.2 and 2.6 px).
TEST(MaximaVariables, ReferenceLatticeOfTwoSubLatticesKeepsEachOrigin) {
  for (const vettore offset : {vettore(0, 5), vettore(3, 4)}) {
    max_list l;
    std::vector<vettore> truth;
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++)
        for (int s = 0; s < 2; s++) {
          // Cell vectors (20, 2) and (-3, 18) from the origin (30, 40).
          const vettore p(30 + 20 * a - 3 * b + s * offset.x, 40 + 2 * a + 18 * b + s * offset.y);
          const int k = l.add(static_cast<int>(p.x), static_cast<int>(p.y), 1) - 1;
          l.at(k).set_position(p);
          l.at(k).indices[0] = 2 * a + s;
          l.at(k).indices[1] = 2 * b + s;
          l.at(k).label = s;
          truth.push_back(p);
        }
    ASSERT_EQ(l.make_reference_lattice(0, 0, 200, 200), 0);
    for (int k = 0; k < l.get_count(); k++) {
      EXPECT_NEAR(l.at(k).pos.x, truth[static_cast<size_t>(k)].x, 1e-9) << k;
      EXPECT_NEAR(l.at(k).pos.y, truth[static_cast<size_t>(k)].y, 1e-9) << k;
    }
  }
}
