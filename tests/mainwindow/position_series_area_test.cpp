// SPDX-License-Identifier: GPL-3.0-or-later
// The surfaces over scattered positions need positions that span an area: all of one x (or one y)
// gave images of extent 0 along that axis.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "simulation/stem_cube.h"
#include "tests/mainwindow/catalogue_fixture.h"

namespace mt = marvitel::testing;

namespace {

// A cube of 3 x 5 maps, one detector of 50 to 100 mrad holding `value`, two thicknesses.
std::string cube_bytes(float value) {
  float header[64] = {};
  header[14] = 0.5f;
  header[15] = 0.25f;
  header[33] = 1;
  std::vector<stem_cube::record> records;
  for (int k = 0; k < 2; k++) {
    stem_cube::record r;
    r.lo = 0.05;
    r.hi = 0.10;
    r.t = 5 * (k + 1);
    r.values.assign(15, value);
    records.push_back(r);
  }
  std::vector<float> counts(15, 1.0f);
  return stem_cube::encode(3, 5, header, records, 1, 2, counts, false, 8);
}

class PositionSeriesArea : public menu_testing::CatalogueFixture {};

// Six cubes at x = 5 and y = 0 .. 10.8 A (with a usable tria.txt) appended three 100 x 100 images
// of 0 x 10.8 A and no message; positions of one y likewise. Refused naming the file; positions
// that span an area still give the three surfaces.
TEST_F(PositionSeriesArea, PositionsOfOneXOrOneYAreRefused) {
  Tim_mask* w = open_catalogue();
  std::vector<std::string> names;
  for (int k = 0; k < 6; k++) {
    names.push_back("p" + std::to_string(k) + ".cub");
    std::ofstream(names.back(), std::ios::binary) << cube_bytes(1.0f + 0.1f * k);
  }
  {
    std::ofstream tria("tria.txt");
    for (int t = 0; t < 28; t++) tria << t % 4 << " " << t % 4 + 1 << " " << t % 4 + 2 << "\n";
  }
  mt::respond_open_files(names);
  ::testing::internal::CaptureStdout();
  w->Button10Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  w->Dmin->SetText("0");
  w->Dmax->SetText("300");
  w->var_set->SetItemIndex(3);
  auto positions = [](auto at) {
    std::ofstream xy("xyin.dat");
    for (int k = 0; k < 6; k++) xy << "pt" << k << " " << at(k).first << " " << at(k).second << "\n";
  };
  auto make = [&] {
    ::testing::internal::CaptureStdout();
    w->BitBtn2Click(nullptr);
    ::testing::internal::GetCapturedStdout();
  };
  const int before = count();
  positions([](int k) { return std::pair{5.0, 2.16 * k}; });
  mt::respond_message(ui::mrOk, "the positions of xyin.dat for the 6 cubes cover no area");
  make();
  EXPECT_EQ(count(), before);
  positions([](int k) { return std::pair{2.16 * k, -3.0}; });
  mt::respond_message(ui::mrOk, "cover no area");
  make();
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(std::filesystem::exists("out_.dat"));

  positions([](int k) { return std::pair{2.0 * (k % 3), 4.0 * (k / 3)}; });
  make();
  ASSERT_EQ(count(), before + 3);
  for (int k = before; k < count(); k++) {
    EXPECT_DOUBLE_EQ(image(k).size_x, 4.0);  // the box of x from 0 to 4 and y from 0 to 4
    EXPECT_DOUBLE_EQ(image(k).size_y, 4.0);
  }
}

// The surface operations themselves leave their image as it was for such points.
TEST(ScatteredSurfaces, PointsOfNoAreaLeaveTheImage) {
  const float x[4] = {5, 5, 5, 5}, y[4] = {0, 1, 2, 3}, z[4] = {1, 2, 3, 4};
  immagini a(4, 4, 1), b(4, 4, 1), c(4, 4, 1);
  ::testing::internal::CaptureStdout();
  a.fit_scattered(x, y, z, 4, 10, 10);
  b.fit_scattered2(x, y, z, 4, 10, 10);
  EXPECT_EQ(c.interp_scattered(x, y, z, 4, 10, 10), -3);
  ::testing::internal::GetCapturedStdout();
  for (const immagini* im : {&a, &b, &c}) EXPECT_EQ(im->nx, 4);
}

}  // namespace
