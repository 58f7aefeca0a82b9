// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Profiles, Tools > Mask, Tools > Maxima > create mask and Morva3 > add cosine interf on
// operands they cannot use: no region, a region off the image, a grey image for a mask, complex
// operands for real sums, an empty list of maxima, a circle or sector of no size. Each is refused
// with a message naming the command and the reason, and nothing is appended.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

class ToolsRegionCommands : public menu_testing::MenuFixture {
 protected:
  // The command is refused with a message holding `why`, and appends no image and no profile.
  void refused(const std::vector<std::string>& path, const std::string& why) {
    const int images = form->archive.count(), profiles = form->profiles.get_count();
    respond_message(ui::mrOk, why);
    run(path);
    EXPECT_EQ(form->archive.count(), images) << why;
    EXPECT_EQ(form->profiles.get_count(), profiles) << why;
  }
  // A grey 12 x 16 image over 12 x 16 A with its centre in the middle.
  void put_grey() {
    put("grey", 12, 16, [](int i, int j) { return 2.0 + std::sin(0.3 * i) * std::cos(0.2 * j); }, nullptr, 12, 16);
    arg1().centre[0] = 8;
    arg1().centre[1] = 6;
  }
};

TEST_F(ToolsRegionCommands, AreaProfilesRefuseNoRegionAndARegionOffTheImage) {
  put_grey();
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
      {"sum_along_x", {"Tools", "Profiles", "sum_along_x"}},
      {"sum_along_y", {"Tools", "Profiles", "sum_along_y"}},
      {"sum_comp_along_y", {"Tools", "Profiles", "sum_comp_along_y"}},
      {"max_along_y", {"Tools", "Profiles", "max_along_y "}},
  };
  for (const auto& [name, path] : commands) {
    arg1().set_roi(image_rect{0, 0, 0, 0});
    refused(path, std::string(name) + ": no region of arg1 is selected");
    arg1().set_roi(image_rect{10, 8, 30, 20});
    refused(path, std::string(name) + ": the region of arg1 reaches past the image");
  }
  // The histograms count the part of the region on the image: none at all is refused.
  form->edit_options().his_bin = 10;
  arg1().set_roi(image_rect{0, 0, 0, 0});
  refused({"Tools", "Profiles", "Histo", "histogram"}, "histogram: the region of arg1 holds no pixel");
  arg1().set_roi(image_rect{200, 200, 210, 210});
  refused({"Tools", "Profiles", "Histo", "diff histog"}, "diff histog: the region of arg1 holds no pixel");
}

// On a region of rows 2..5 and columns 3..8, sum_along_x gives the mean of each row over the
// columns: for f = i + 10 j that is i + 10 * 5.5 (the mean of 3..8), at x = i (1 A pixels).
TEST_F(ToolsRegionCommands, SumAlongXOfARegionIsTheMeanOfEachRow) {
  put("ramp", 12, 16, [](int i, int j) { return i + 10.0 * j; }, nullptr, 12, 16);
  arg1().set_roi(image_rect{3, 2, 9, 6});
  run({"Tools", "Profiles", "sum_along_x"});
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 4);
  for (int k = 0; k < 4; k++) {
    EXPECT_NEAR(p.get_x(k), 2 + k, 1e-9);
    EXPECT_NEAR(p.get_y(k), 2 + k + 55.0, 1e-4);
  }
}

TEST_F(ToolsRegionCommands, MaskedSumRefusesComplexOperands) {
  put_grey();
  const int image = form->archive.get_arg1_index();
  const int mask = put("complex mask", 12, 16, [](int, int) { return 1.0; }, [](int, int) { return 0.5; });
  form->archive.arg_index[0] = image;
  set_arg(2, mask);
  arg1().reset_roi();
  refused({"Tools", "Profiles", "sum_along_x_masked"}, "both must be real");
  refused({"Tools", "Mask", "Find particles"}, "both must be real");
}

TEST_F(ToolsRegionCommands, ErodeAndDilateRefuseAnImageThatIsNoMask) {
  put_grey();
  arg1().reset_roi();
  refused({"Tools", "Mask", "Erode/dilate", "Erode"}, "arg1 is not a mask: it holds values other than 0 and 1");
  refused({"Tools", "Mask", "Erode/dilate", "Dilate"}, "arg1 is not a mask: it holds values other than 0 and 1");
}

TEST_F(ToolsRegionCommands, CreateMaskRefusesAnEmptyListOfMaxima) {
  put_grey();
  refused({"Tools", "Maxima", "create mask"}, "create mask: the list of maxima is empty");
}

// A circle of radius 0 is one point and a sector from 30 to 30 degrees is one angle: every sample
// would read the same pixel.
TEST_F(ToolsRegionCommands, AngularProfilesRefuseACircleOrSectorOfNoSize) {
  put_grey();
  answer({"0"});
  refused({"Tools", "Profiles", "teta_profile"}, "teta_profile: the radius must be above 0");
  answer({"1", "4", "30", "30"});
  refused({"Tools", "Profiles", "sector_teta_profile"}, "sector_teta_profile: ang min equals ang max");
}

TEST_F(ToolsRegionCommands, AddCosineRefusesARegionOffTheImage) {
  put_grey();
  arg1().set_roi(image_rect{200, 200, 210, 210});
  refused({"Tools", "Spec_curves", "Morva3", "add cosine interf"}, "add cosine interf: the region of arg1 holds no pixel");
}

// Support_fun fills its region of arg1: a region with no pixel on the image, or a rectangle over
// every pixel, would give one value everywhere. A rectangle of rows 2..5 and columns 3..8 (both ends
// held) gives 4 x 6 = 24 pixels of the inside value.
TEST_F(ToolsRegionCommands, SupportFunRefusesARegionThatMakesNoSupport) {
  put_grey();
  arg1().set_roi(image_rect{200, 200, 210, 210});
  answer({"1", "0", "0"});
  refused({"Tools", "Spec_curves", "Support", "Support_fun"}, "Support_fun: the region of arg1 holds no pixel");
  arg1().reset_roi();
  answer({"1", "0", "0"});
  refused({"Tools", "Spec_curves", "Support", "Support_fun"}, "Support_fun: the region of arg1 covers the whole image");
  arg1().set_roi(image_rect{3, 2, 8, 5});
  answer({"1", "0", "0"});
  run({"Tools", "Spec_curves", "Support", "Support_fun"});
  const immagini& s = form->archive.get_image(form->archive.count() - 1);
  double inside = 0;
  for (int i = 0; i < s.nx; i++)
    for (int j = 0; j < s.ny; j++) inside += s.re[i][j];
  EXPECT_EQ(inside, 15);  // rows 2..4 and columns 3..7: right and bottom lie one past the region
}

}  // namespace
