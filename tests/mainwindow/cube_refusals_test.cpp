// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's data-cube commands refuse what would give images of zeros or replace a setting
// after a refusal: a band outside every detector, a region outside the scan, an empty weights
// file, and a position series without its triangles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulation/stem_cube.h"
#include "tests/mainwindow/catalogue_fixture.h"

namespace mt = marvitel::testing;

namespace {

// A cube of 3 x 5 maps whose detector d (50 + 50 d to 100 + 50 d mrad) holds 1 + d, two thicknesses.
std::string cube_bytes(int ndet) {
  float header[64] = {};
  header[14] = 0.5f;
  header[15] = 0.25f;
  header[33] = 1;
  std::vector<stem_cube::record> records;
  for (int d = 0; d < ndet; d++)
    for (int k = 0; k < 2; k++) {
      stem_cube::record r;
      r.lo = 0.05 + 0.05 * d;
      r.hi = 0.10 + 0.05 * d;
      r.t = 5 * (k + 1);
      r.values.assign(15, 1.0f + d);
      records.push_back(r);
    }
  std::vector<float> counts(15, 1.0f);
  return stem_cube::encode(3, 5, header, records, ndet, 2, counts, false, 8);
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class CubeRefusals : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
    write("c.cub", cube_bytes(4));
    mt::respond_open_file("c.cub");
    ::testing::internal::CaptureStdout();
    w->Button7Click(nullptr);
    ::testing::internal::GetCapturedStdout();
  }
  std::string make_images(int choice) {
    w->var_set->SetItemIndex(choice);
    ::testing::internal::CaptureStdout();
    w->BitBtn2Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
};

// Detectors span 50 to 250 mrad: a band of 300 to 400 mrad gave one image of zeros per thickness.
TEST_F(CubeRefusals, ThicknessSeriesOfABandOutsideEveryDetectorAddsNothing) {
  w->Dmin->SetText("300");
  w->Dmax->SetText("400");
  const int before = count();
  mt::respond_message(ui::mrOk, "no detector of the cube c.cub lies between Dmin 300 and Dmax 400 mrad");
  make_images(1);
  EXPECT_EQ(count(), before);
  // The band 50 to 100 mrad holds detector 0, of value 1.
  w->Dmin->SetText("50");
  w->Dmax->SetText("100");
  make_images(1);
  ASSERT_EQ(count(), before + 3);
  EXPECT_FLOAT_EQ(image(before).re[1][1], 1.0f);
}

// The maps are 3 x 5: a region at rows 10, 11 and columns 10, 11 gave a 4 x 2 map of zeros.
TEST_F(CubeRefusals, DetectorSeriesOverARegionOutsideTheScanAddsNothing) {
  put("arg", 20, 20, [](int, int) { return 0.0; });
  arg1().set_roi(image_rect{10, 10, 12, 12});
  const int before = count();
  mt::respond_message(ui::mrOk, "the region of arg1 holds no pixel of the scan of c.cub: nothing was added");
  make_images(2);
  EXPECT_EQ(count(), before);
}

// An empty weights file replaced the response (and switched the weights on) after "the profile has
// no point"; the response and its switch stay as they were.
TEST_F(CubeRefusals, AnEmptyWeightsFileKeepsTheResponse) {
  std::ofstream("resp.txt") << "40 1\n300 27\n";
  mt::respond_open_file("resp.txt");
  w->Button8Click(nullptr);
  ASSERT_EQ(w->weight_profile->get_len(), 2);
  w->Won->SetChecked(false);
  const int profiles = form->profiles.get_count();
  std::ofstream("empty.txt").close();
  mt::respond_open_file("empty.txt");
  mt::respond_message(ui::mrOk, "the weights file empty.txt");
  w->Button8Click(nullptr);
  EXPECT_EQ(w->weight_profile->get_len(), 2);
  EXPECT_DOUBLE_EQ(w->weight_profile->get_y(1), 27);
  EXPECT_FALSE(w->Won->Checked());
  EXPECT_EQ(w->wname->Text(), "resp.txt");
  EXPECT_EQ(form->profiles.get_count(), profiles);
}

// Without tria.txt the position series appended a nameless image of zeros beside its two fits;
// with a short one it did so after saying the file must list 28 triangles.
TEST_F(CubeRefusals, PositionSeriesWithoutItsTrianglesAddsNothing) {
  std::ofstream xy("xyin.dat");
  std::vector<std::string> names;
  for (int k = 0; k < 5; k++) {
    names.push_back("p" + std::to_string(k) + ".cub");
    write(names.back(), cube_bytes(1));
    xy << "pt" << k << " " << k % 2 << " " << k / 2 << "\n";
  }
  xy.close();
  mt::respond_open_files(names);
  ::testing::internal::CaptureStdout();
  w->Button10Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  w->Dmin->SetText("0");
  w->Dmax->SetText("300");
  const int before = count();
  mt::respond_message(ui::mrOk, "tria.txt cannot be read: the position series needs its triangles, nothing was added");
  make_images(3);
  EXPECT_EQ(count(), before);
  std::ofstream("tria.txt") << "0 1 2\n1 3 2\n";
  mt::respond_message(ui::mrOk, "tria.txt must list ");
  make_images(3);
  EXPECT_EQ(count(), before);
}

}  // namespace
