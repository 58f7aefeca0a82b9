// SPDX-License-Identifier: GPL-3.0-or-later
// The calibrated read-out of a DM image whose two axes have different origins, opened through
// File > OpenExpImage: the status bar, the centre dialog and a radial profile about the centre all
// take the file's first origin as x (the columns) and its second as y (the rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/paths.h"
#include "menu_fixture.h"

namespace {

namespace mt = marvitel::testing;

std::string format(const char* f, double a, double b, double v) {
  char text[200];
  std::snprintf(text, sizeof text, f, a, b, v);
  return text;
}

// Positions of every occurrence of the tag name in the file.
std::vector<size_t> tag_positions(const std::vector<unsigned char>& bytes, const std::string& name) {
  std::vector<size_t> at;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), name.begin(), name.end())) != bytes.end();
       ++it)
    at.push_back(static_cast<size_t>(it - bytes.begin()));
  return at;
}

// A float32 tag's value sits 12 bytes after its name (the "%%%%" mark, the info count and the
// big-endian type word, whose last byte is 6); the file's values are little-endian.
size_t value_offset(size_t name_at, const std::string& name) { return name_at + name.size() + 12; }

class ReadoutOrigin : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
  }
};

// The shared HAADF image (512 x 512, both origins 0) with -207 written into its first dimension's
// origin and -171 into its second's. The image's dimensions hold the file's fifth and sixth
// "Origin" tags, each followed in its group by its "Scale" (0.0177516 nm). HyperSpy reads this
// copy as x = 4.5622 nm at column 50 and y = 3.2130 nm at row 10.
TEST_F(ReadoutOrigin, StatusBarCentreDialogAndRadialProfileTakeXFromTheFirstDimension) {
  const std::string source = testpaths::shared("realdata/dm3/multi_signal.dm3");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "shared real-data file absent: " << source;
  std::ifstream in(source, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<size_t> origins = tag_positions(bytes, "Origin"), scales = tag_positions(bytes, "Scale");
  ASSERT_EQ(origins.size(), 8u);
  const float origin[2] = {-207.0f, -171.0f};  // x (dimension 0), y (dimension 1)
  float scale_nm[2];
  for (int d = 0; d < 2; d++) {
    const size_t at = origins[4 + d];
    ASSERT_EQ(bytes[at + 17], 6);
    std::memcpy(&bytes[value_offset(at, "Origin")], &origin[d], 4);
    const auto next = std::upper_bound(scales.begin(), scales.end(), at);
    ASSERT_NE(next, scales.end());
    ASSERT_EQ(bytes[*next + 16], 6);
    std::memcpy(&scale_nm[d], &bytes[value_offset(*next, "Scale")], 4);
  }
  ASSERT_NEAR(scale_nm[0], 0.017751578, 1e-8);
  {
    std::ofstream out("origins.dm3", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  mt::respond_open_file("origins.dm3");
  run({"File", "OpenExpImage"});
  ASSERT_EQ(arg1().nx, 512);
  ASSERT_STREQ(arg1().unit_x, "A");
  const double sx = scale_nm[0] * 10, sy = scale_nm[1] * 10;  // angstrom per column, per row

  // The status bar at column 50, row 10: x = (50 - origin_x) sx, y = (10 - origin_y) sy.
  form->edit_options().pix_unit = 1;
  form->immago1->user_mouse_move({}, 50, 10);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=%4.3g A  y=%4.3g A  val=%g  ", (50 - origin[0]) * sx,
                                                   (10 - origin[1]) * sy, arg1().re[10][50]));
  EXPECT_NEAR((50 - origin[0]) * sx, 45.622, 1e-3);  // HyperSpy's 4.5622 nm
  EXPECT_NEAR((10 - origin[1]) * sy, 32.130, 1e-3);

  // Image > centre shows the file's origins as "x centre" and "y centre".
  std::string shown[2];
  mt::respond_modal<Tquest_form>(
      "quest_form",
      [&shown](Tquest_form& q) {
        shown[0] = q.question1->Caption() + "=" + q.answer1->Text();
        shown[1] = q.question2->Caption() + "=" + q.answer2->Text();
      },
      ui::mrCancel);
  run({"Extra", "CENTRE", "centre"});
  EXPECT_EQ(shown[0], "x centre=-207");
  EXPECT_EQ(shown[1], "y centre=-171");

  // The centre put in the middle of a region (columns 100..140, rows 20..40, "rect") reads 0, 0
  // there and one pixel's length off it, and the radial profile starts at that pixel.
  arg1().set_roi(image_rect{100, 20, 140, 40});
  answer({}, {-1, -1, 1});
  run({"Extra", "CENTRE", "centre"});
  EXPECT_FLOAT_EQ(arg1().centre[0], 120);
  EXPECT_FLOAT_EQ(arg1().centre[1], 30);
  form->immago1->user_mouse_move({}, 120, 30);
  EXPECT_EQ(form->StatusBar1->PanelText(1),
            format("x=%4.3g A  y=%4.3g A  val=%g  ", 0.0, 0.0, arg1().re[30][120]));
  form->immago1->user_mouse_move({}, 123, 28);
  EXPECT_EQ(form->StatusBar1->PanelText(1),
            format("x=%4.3g A  y=%4.3g A  val=%g  ", 3 * sx, -2 * sy, arg1().re[28][123]));
  run({"Tools", "Profiles", "r_profile"});
  ASSERT_EQ(form->profiles.get_count(), 1);
  EXPECT_EQ(form->profiles.get_item(0).get_y(0), arg1().re[30][120]);
  EXPECT_NE(arg1().re[30][120], arg1().re[120][30]);
}

}  // namespace
