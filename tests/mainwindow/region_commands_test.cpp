// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that take the region of interest of their operands, run from the menus: regions that
// mark nothing or lie off the image are refused with nothing appended, and a region on the image
// gives the values worked out here from how the operands were made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class RegionCommands : public MenuFixture {};

// A smooth map of 40 x 50 pixels; the stitch operands are two crops of it.
double base(int i, int j) { return std::sin(0.3 * i) + std::cos(0.2 * j) + 0.1 * i - 0.05 * j; }

}  // namespace

// A: rows 0..29, columns 0..34 of the map. B: rows 10..39, columns 15..49, raised by 5. Both
// regions frame the same 10 x 10 feature at map (15, 20). With B's region on its whole image
// there is no feature to join on: refused, nothing appended. On the feature, the join is the
// map itself (B's offset of 5 taken off), over the union of the crops.
TEST_F(RegionCommands, StitchRefusesBsRegionOnTheWholeImageAndJoinsOnTheFeature) {
  auto set_region = [this](int index, image_rect region) {
    set_arg(1, index);
    arg1().set_roi(region);
  };
  const int b = put(
      "B", 30, 35, [](int i, int j) { return base(i + 10, j + 15) + 5.0; }, nullptr, 6.0, 10.5);
  const int a = put(
      "A", 30, 35, [](int i, int j) { return base(i, j); }, nullptr, 6.0, 10.5);
  set_region(a, image_rect{20, 15, 30, 25});
  set_region(b, image_rect{0, 0, 35, 30});
  for (const char* command : {"Stitch", "Stitch2"}) {
    SCOPED_TRACE(command);
    set_arg(1, a);
    set_arg(2, b);
    const int count = form->archive.count();
    respond_message(ui::mrOk, "set a region on it in both arg1 and arg2");
    run({"Tools", "Trasform", command});
    EXPECT_EQ(form->archive.count(), count);
  }
  // B's region wholly off its image is empty once clipped: refused, naming arg2.
  set_region(b, image_rect{200, 200, 260, 260});
  for (const char* command : {"Stitch", "Stitch2"}) {
    SCOPED_TRACE(command);
    set_arg(1, a);
    set_arg(2, b);
    const int count = form->archive.count();
    respond_message(ui::mrOk, "the region of arg2 lies wholly outside its image");
    run({"Tools", "Trasform", command});
    EXPECT_EQ(form->archive.count(), count);
  }
  set_region(b, image_rect{5, 5, 15, 15});
  set_arg(1, a);
  set_arg(2, b);
  run({"Tools", "Trasform", "Stitch"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 40);
  ASSERT_EQ(r.ny, 50);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 50; j++) {
      if ((i < 10 && j >= 35) || (i >= 30 && j < 15)) continue;  // in neither crop
      ASSERT_NEAR(r.re[i][j], base(i, j), 1e-4) << i << "," << j;
    }
}

// The dipole fits compare the model with the map outside the region: a region on the whole image
// (or none set, which stands for the whole image) leaves nothing to compare and is refused.
TEST_F(RegionCommands, DipoleFitsRefuseARegionOnTheWholeImage) {
  put("map", 32, 40, [](int i, int j) { return 0.01 * i * j; });
  const int count = form->archive.count();
  for (const char* entry : {"Dipole fit", "Dipole rfit"})
    for (const image_rect region : {image_rect{0, 0, 40, 32}, image_rect{0, 0, 0, 0}}) {
      SCOPED_TRACE(entry);
      arg1().set_roi(region);
      answer({"2"});
      respond_message(ui::mrOk, "the region covers the whole image");
      run({"Tools", "Spec_curves", "morva", "dip", entry});
      EXPECT_EQ(form->archive.count(), count);
    }
}

// A chain laid on a region wholly off the image is refused, naming the region, by every entry that
// lays one; nothing is appended.
TEST_F(RegionCommands, DipoleChainsRefuseARegionOffTheImage) {
  put("map", 32, 40, [](int i, int j) { return 0.01 * i * j; });
  const int count = form->archive.count();
  for (const char* entry : {"Dipole line", "Dipole fit", "Dipole rfit", "Dipole_load"}) {
    SCOPED_TRACE(entry);
    arg1().set_roi(image_rect{200, 200, 210, 210});
    answer({"2"});
    respond_message(ui::mrOk, "the region of arg1 (columns 200 to 209, rows 200 to 209) holds no pixel");
    run({"Tools", "Spec_curves", "morva", "dip", entry});
    EXPECT_EQ(form->archive.count(), count);
  }
}
