// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Profiles, Tools > Normalize > extract and the profile import through the main window:
// curves land in the profile list once, the workbench shows the ones it should, refusals say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "menu_fixture.h"
#include "platform/gfx/bitmap.h"
#include "profiletools/profchooser.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_open_file;

namespace {

class ProfileCommands : public menu_testing::MenuFixture {};

std::vector<std::string> profiles_item(const char* caption) { return {"Tools", "Profiles", caption}; }

}  // namespace

TEST_F(ProfileCommands, RadialProfileOfAGaussianIsItsRadialShape) {
  put("g", 64, 64, [](int i, int j) { return std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 50.0); });
  arg1().centre[0] = 32;
  arg1().centre[1] = 32;
  run(profiles_item("r_profile"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  EXPECT_STREQ(p.name_text(), "radial profile");
  ASSERT_GE(p.get_len(), 25);
  for (int i = 0; i < 25; i++) EXPECT_NEAR(p.get_y(i), std::exp(-i * i / 50.0), 0.01) << "radius " << i;
  ASSERT_NE(profchooser, nullptr);
  EXPECT_EQ(profchooser->arg1, 0);
  EXPECT_EQ(profchooser->searg1->Text(), "radial profile");
}

// A quadrant of 4 (rows and columns below 16) on 32 x 32 pixels about (16, 16): every ring crosses
// it for a quarter turn, so the full ring averages about 1. "r_profile sect" from 0 to 360 degrees
// holds the whole ring and gives the full radial profile, ring by ring.
TEST_F(ProfileCommands, FullTurnSectorIsTheRadialProfile) {
  put("quadrant", 32, 32, [](int i, int j) { return i < 16 && j < 16 ? 4.0 : 0.0; }, nullptr, 32, 32);
  arg1().centre[0] = 16;
  arg1().centre[1] = 16;
  run(profiles_item("r_profile"));
  answer({"0", "360"});
  run(profiles_item("r_profile sect"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  const profili& full = form->profiles.get_item(0);
  const profili& sector = form->profiles.get_item(1);
  ASSERT_EQ(sector.get_len(), full.get_len());
  for (int i = 1; i < full.get_len(); i++) EXPECT_NEAR(sector.get_y(i), full.get_y(i), 1e-9) << i;
  for (int i : {8, 12, 15}) EXPECT_NEAR(sector.get_y(i), 1.0, 0.15) << i;
}

// "diff histog" visits every pair of region pixels: 512 x 512 pixels make 262144 * 262145 / 2 =
// 3.4e10 pairs, minutes of work, and are refused with a message before any is counted; 4 x 4
// pixels (136 pairs) are counted.
TEST_F(ProfileCommands, DiffHistogramRefusesARegionOfTooManyPairs) {
  form->edit_options().his_bin = 10;
  put("large", 512, 512, [](int i, int j) { return (i * 7 + j * 3) % 11; });
  answer({"10"});
  respond_message(ui::mrOk, "pairs");
  run({"Tools", "Profiles", "Histo", "diff histog"});
  EXPECT_EQ(form->profiles.get_count(), 0);
  put("small", 4, 4, [](int i, int j) { return i + j; });
  answer({"10"});
  run({"Tools", "Profiles", "Histo", "diff histog"});
  ASSERT_EQ(form->profiles.get_count(), 1);
  double total = 0;
  for (int i = 0; i < form->profiles.get_item(0).get_len(); i++) total += form->profiles.get_item(0).get_y(i);
  EXPECT_EQ(total, 136);
}

TEST_F(ProfileCommands, JointPlotRefusesEmptySelections) {
  put("a", 16, 16, [](int i, int) { return i; });
  put("b", 16, 16, [](int, int j) { return j; });
  set_arg(2, 0);
  arg1().set_roi(image_rect{0, 5, 16, 5});
  answer({});
  respond_message(ui::mrOk, "selection in image 1 is too small");
  std::string out = run(profiles_item("f1 vs f2"));
  EXPECT_NE(out.find("caution"), std::string::npos) << out;
  arg1().set_roi(image_rect{0, 0, 16, 16});
  form->archive.get_arg(2).set_roi(image_rect{0, 3, 16, 3});
  answer({});
  respond_message(ui::mrOk, "selection in image 2 is too small");
  out = run(profiles_item("f1 vs f2"));
  EXPECT_NE(out.find("caution"), std::string::npos) << out;
  EXPECT_EQ(form->profiles.get_count(), 0);
}

TEST_F(ProfileCommands, ExtractMakesOneCurvePerRowOrColumn) {
  put("r", 256, 8, [](int i, int j) { return i * 10 + j; });
  run({"Tools", "Normalize", "extract", "x profile"});
  ASSERT_EQ(form->profiles.get_count(), 256);
  EXPECT_STREQ(form->profiles.get_item(255).name_text(), "profili_x_at255");
  EXPECT_DOUBLE_EQ(form->profiles.get_item(255).get_y(3), 2553);
  run({"Tools", "Normalize", "extract", "y profile"});
  ASSERT_EQ(form->profiles.get_count(), 264);
  EXPECT_STREQ(form->profiles.get_item(263).name_text(), "liney 7");
}

TEST_F(ProfileCommands, ShowListOpensANewWorkbenchEachTime) {
  put("r", 16, 16, [](int i, int) { return i; });
  run(profiles_item("sum_along_y"));
  run(profiles_item("sum_along_x"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  run(profiles_item("show list"));
  Tprofchooser* first = profchooser;
  run(profiles_item("show list"));
  Tprofchooser* second = profchooser;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  for (Tprofchooser* w : {first, second}) {
    ASSERT_EQ(w->elenco->Items().Count(), 2);
    EXPECT_EQ(w->elenco->Items()[0], "sum along y");
    EXPECT_TRUE(w->Visible());
  }
}

TEST_F(ProfileCommands, FailedSumAppendsNothing) {
  put("r", 16, 16, [](int i, int) { return i; });
  arg1().set_roi(image_rect{4, 4, 4, 4});
  respond_message(ui::mrOk, "sum_along_x: no region of arg1 is selected");
  run(profiles_item("sum_along_x"));
  EXPECT_EQ(form->profiles.get_count(), 0);
  EXPECT_EQ(form->closed_profiles, 1);
}

// The masked sum takes arg2 pixel for pixel: a mask of another size, or none, is refused (a 5 x 7
// mask summed only its first rows and gave zeros for the rest; with no arg2 the 2 x 2 default image
// was taken as the mask). With a mask of arg1's size each row gives the mean of its masked pixels.
TEST_F(ProfileCommands, MaskedSumNeedsAMaskOfTheImagesSize) {
  const int image = put("r", 12, 20, [](int i, int j) { return i + 0.01 * j; });
  const int small = put("small mask", 5, 7, [](int, int) { return 1.0; });
  form->archive.arg_index[0] = image;
  form->archive.arg_index[1] = small;
  respond_message(ui::mrOk, "the sizes must agree");
  run(profiles_item("sum_along_x_masked"));
  EXPECT_EQ(form->profiles.get_count(), 0);
  const int half = put("half mask", 12, 20, [](int, int j) { return j < 10 ? 1.0 : 0.0; });
  form->archive.arg_index[0] = image;
  form->archive.arg_index[1] = half;
  run(profiles_item("sum_along_x_masked"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 12);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(p.get_y(i), i + 0.045, 1e-5) << i;  // mean of i + 0.01 j over j < 10
}

// The largest radius offered stays inside the image about its stored centre.
TEST_F(ProfileCommands, SectorThetaProfileOffersTheDistanceToTheNearestEdge) {
  put("r", 100, 100, [](int, int) { return 1.0; }, nullptr, 10, 10);
  arg1().centre[0] = 30;
  arg1().centre[1] = 90;
  std::string offered;
  marvitel::testing::respond_modal<Tquest_form>(
      "quest_form", [&offered](Tquest_form& q) { offered = q.answer2->Text(); }, ui::mrCancel);
  run(profiles_item("sector_teta_profile"));
  EXPECT_EQ(offered, "1.0000");
  EXPECT_EQ(form->profiles.get_count(), 0);
}

TEST_F(ProfileCommands, ImportKeepsTheListOnAMalformedFile) {
  {
    std::ofstream good("good.dat");
    good << "0 1\n1 4\n2 9\n";
    std::ofstream bad("bad.dat");
    bad << "\x01\x02 garbage ,,, \n";
  }
  respond_open_file("bad.dat");
  respond_message(ui::mrOk);
  form->Importprofile1Click(nullptr);
  EXPECT_EQ(form->profiles.get_count(), 0);
  respond_open_file("good.dat");
  form->Importprofile1Click(nullptr);
  ASSERT_EQ(form->profiles.get_count(), 1);
  EXPECT_EQ(form->profiles.get_item(0).get_len(), 3);
  EXPECT_DOUBLE_EQ(form->profiles.get_item(0).get_y(2), 9);
}

// A bad value is named by the line it stands on, blank lines counted, and the list is kept.
TEST_F(ProfileCommands, ImportNamesTheLineOfABadValue) {
  std::ofstream("blank.dat") << "0 1\n\n\n2 x\n";
  std::ofstream("nan.dat") << "0 1\n1 4\n\n2 nan\n";
  const struct {
    const char* file;
    const char* line;
  } cases[] = {{"blank.dat", "profile file blank.dat: line 4 does not hold the expected numbers"},
               {"nan.dat", "profile file nan.dat: line 4 holds a value that is not a finite number"}};
  for (const auto& c : cases) {
    respond_open_file(c.file);
    respond_message(ui::mrOk, std::string("no profile could be read from ") + c.file);
    testing::internal::CaptureStdout();
    form->Importprofile1Click(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(form->profiles.get_count(), 0);
  }
}

// The typed range 0 .. 360 holds the whole ring: with a first quadrant of zeros and ones elsewhere
// every ring averages 3/4.
TEST_F(ProfileCommands, SectorRadialProfileWrapsItsTurnedRange) {
  put("q", 64, 64, [](int i, int j) {
    const double a = std::atan2(i - 32.0, j - 32.0);
    return a >= 0 && a < M_PI / 2 ? 0.0 : 1.0;
  });
  answer({});
  run(profiles_item("r_profile sect"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  for (int i = 8; i < 30; i++) EXPECT_NEAR(p.get_y(i), 0.75, 0.02) << "radius " << i;
}

// r_profile sect takes teta_profile's angles (0 degrees along the columns, 90 down the rows) and
// samples each ring inside the sector itself, so a narrow one leaves no ring empty. On the ramp
// j + 0.01 i^2 of 1 A pixels about the middle (32, 32) the sector 10 .. 10.5 degrees reads, at
// radius r, the mean over the arc of 32 + r cos a + 0.01 (32 + r sin a)^2 (closed form, integrated
// here); the turned convention read the sector 100 .. 100.5 instead.
TEST_F(ProfileCommands, NarrowSectorReadsEveryRingAtItsOwnAngles) {
  put("ramp", 64, 64, [](int i, int j) { return j + 0.01 * i * i; }, nullptr, 64, 64);
  answer({"10", "10.5"});
  run(profiles_item("r_profile sect"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 32);
  const double a0 = 10 * M_PI / 180, a1 = 10.5 * M_PI / 180;
  auto arc_mean = [&](double r) {
    // sin(2a) integrates to -cos(2a)/2: the mean of sin^2 over the arc is 1/2 - (sin 2a1 - sin 2a0) / (4 da).
    const double da = a1 - a0;
    const double mean_cos = (std::sin(a1) - std::sin(a0)) / da, mean_sin = (std::cos(a0) - std::cos(a1)) / da;
    const double mean_sin2 = 0.5 - (std::sin(2 * a1) - std::sin(2 * a0)) / (4 * da);
    return 32 + r * mean_cos + 0.01 * (32 * 32 + 64 * r * mean_sin + r * r * mean_sin2);
  };
  for (int i = 1; i < 32; i++) {
    EXPECT_NEAR(p.get_x(i), i, 1e-9);
    EXPECT_NEAR(p.get_y(i), arc_mean(i), 5e-3) << "radius " << i;
  }
}

// r_profile averages only the samples on the image. On 64 x 96 pixels of 1 A holding the distance
// from (row 30, column 5), its centre, the ring of radius r reads r (closed form) where part of it
// falls off the image; a flat image about its corner reads 1 at every radius. A centre off the image
// is refused. A centre between pixels keeps its fraction: a ring of radius 20 (sigma 0.5 px) about
// (30.5, 40.5) reads 0.2473, 0.7504, 0.2431 at radii 19, 20, 21 (scipy.ndimage.map_coordinates,
// order 1, at the same ring samples; the centre cut to (30, 40) gave 0.315, 0.589, 0.296).
TEST_F(ProfileCommands, RadialProfileAveragesTheSamplesOnTheImage) {
  put("distance", 64, 96, [](int i, int j) { return std::hypot(i - 30.0, j - 5.0); }, nullptr, 64, 96);
  arg1().centre[0] = 5;
  arg1().centre[1] = 30;
  run(profiles_item("r_profile"));
  put("flat", 64, 96, [](int, int) { return 1.0; }, nullptr, 64, 96);
  run(profiles_item("r_profile"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  const profili& d = form->profiles.get_item(0);
  ASSERT_EQ(d.get_len(), 32);
  for (int r : {10, 20, 31}) {
    EXPECT_EQ(d.get_x(r), r);
    EXPECT_NEAR(d.get_y(r), r, 0.01) << r;
  }
  const profili& flat = form->profiles.get_item(1);
  ASSERT_EQ(flat.get_len(), 32);
  for (int r = 0; r < 32; r++) EXPECT_NEAR(flat.get_y(r), 1.0, 1e-6) << r;

  arg1().centre[0] = 300;
  arg1().centre[1] = 200;
  respond_message(ui::mrOk, "r_profile: the centre of arg1 (column 300, row 200) lies outside the image");
  run(profiles_item("r_profile"));
  EXPECT_EQ(form->profiles.get_count(), 2);

  put("ring", 64, 96, [](int i, int j) {
    const double r = std::hypot(i - 30.5, j - 40.5) - 20;
    return std::exp(-r * r / 0.5);
  }, nullptr, 64, 96);
  arg1().centre[0] = 40.5;
  arg1().centre[1] = 30.5;
  run(profiles_item("r_profile"));
  ASSERT_EQ(form->profiles.get_count(), 3);
  const profili& ring = form->profiles.get_item(2);
  const double want[3] = {0.2473, 0.7504, 0.2431};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(ring.get_y(19 + k), want[k], 1e-3) << 19 + k;
}

// On a constant image of 5 every sector reads 5: one that crosses 0 degrees (300 to 30, 90 to 0)
// as well as 0 to 90. A sector of no width is refused; a ring of no width (radius 2 to 2) is its
// one radius. The dialog names its fields as angles.
TEST_F(ProfileCommands, SectorsAcrossZeroAndRingsOfNoWidthReadTheImage) {
  put("five", 64, 64, [](int, int) { return 5.0; }, nullptr, 64, 64);
  arg1().centre[0] = 32;
  arg1().centre[1] = 32;
  std::string captions[2];
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [&captions](Tquest_form& q) {
    captions[0] = q.question1->Caption();
    captions[1] = q.question2->Caption();
    q.answer1->user_set_text("300");
    q.answer2->user_set_text("30");
  });
  run(profiles_item("r_profile sect"));
  EXPECT_EQ(captions[0], "ang min");
  EXPECT_EQ(captions[1], "ang max");
  answer({"90", "0"});
  run(profiles_item("r_profile sect"));
  answer({"0", "90"});
  run(profiles_item("r_profile sect"));
  ASSERT_EQ(form->profiles.get_count(), 3);
  for (int k = 0; k < 3; k++)
    for (int i = 1; i < 20; i++) EXPECT_NEAR(form->profiles.get_item(k).get_y(i), 5.0, 1e-5) << k << " " << i;
  answer({"45", "45"});
  respond_message(ui::mrOk, "no width");
  run(profiles_item("r_profile sect"));
  EXPECT_EQ(form->profiles.get_count(), 3);

  answer({"2", "2", "0", "360"});
  run(profiles_item("sector_teta_profile"));
  ASSERT_EQ(form->profiles.get_count(), 4);
  const profili& ring = form->profiles.get_item(3);
  ASSERT_EQ(ring.get_len(), 100);
  for (int i = 0; i < 100; i++) EXPECT_NEAR(ring.get_y(i), 5.0, 1e-5) << i;
}

// A column ramp of 1 A pixels: the circle of radius 10 A about (32, 32) reads 32 + 10 cos(theta).
TEST_F(ProfileCommands, AngularProfilesReadTheCircleAtItsRadius) {
  put("ramp", 64, 64, [](int, int j) { return j; }, nullptr, 64, 64);
  arg1().centre[0] = 32;
  arg1().centre[1] = 32;
  answer({"10"});
  run(profiles_item("teta_profile"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 100);
  for (int i = 0; i < 100; i++)
    EXPECT_NEAR(p.get_y(i), 32 + 10 * std::cos(p.get_x(i) * M_PI / 180), 1e-3) << p.get_x(i) << " degrees";
  // The ring 5 .. 15 A: its mean over the band is at the middle radius, 10 (closed form; twenty
  // radii from the inner edge, 5 .. 14.5, gave 9.75).
  answer({"5", "15", "0", "360"});
  run(profiles_item("sector_teta_profile"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  const profili& ring = form->profiles.get_item(1);
  for (int i = 0; i < ring.get_len(); i++)
    EXPECT_NEAR(ring.get_y(i), 32 + 10 * std::cos(ring.get_x(i) * M_PI / 180), 1e-3) << ring.get_x(i);
  // A range beyond one turn reads angles again: refused.
  answer({"5", "15", "0", "1e9"});
  respond_message(ui::mrOk, "sector_teta_profile: ang min to ang max spans more than one turn");
  run(profiles_item("sector_teta_profile"));
  EXPECT_EQ(form->profiles.get_count(), 2);
}

// numpy.histogram of the finite values, 7 bins: the bins are closed at the top, so the pixels
// at the largest value are counted; a NaN pixel is left out and does not spoil the range.
TEST_F(ProfileCommands, HistogramCountsTheLargestValueAndSkipsNaN) {
  put("h", 16, 16, [](int i, int j) { return i == 0 && j == 0 ? std::nan("") : (i * 16 + j) % 7; });
  form->edit_options().his_bin = 7;
  run({"Tools", "Profiles", "Histo", "Histogram2"});
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& h = form->profiles.get_item(0);
  const double counts[7] = {36, 37, 37, 37, 36, 36, 36};
  ASSERT_EQ(h.get_len(), 7);
  for (int k = 0; k < 7; k++) {
    EXPECT_EQ(h.get_y(k), counts[k]) << k;
    EXPECT_NEAR(h.get_x(k), k * 6.0 / 7, 1e-9) << k;
  }
}

TEST_F(ProfileCommands, JointPlotBoundsItsBlocksAndRefusesWhatItCannotPlot) {
  put("a", 16, 16, [](int i, int) { return i; });
  put("b", 16, 16, [](int, int j) { return j; });
  set_arg(2, 0);
  // One block far larger than the image: its means are those of the pixels it covers, the whole
  // image (numpy: the mean of 0..15 is 7.5).
  answer({"1000000000", "1000000000"});
  run(profiles_item("f1 vs f2"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 1);
  EXPECT_NEAR(p.get_y(0), 7.5, 1e-12);
  EXPECT_NEAR(p.get_x(0), 7.5, 1e-12);
  answer({"0", "4"});
  respond_message(ui::mrOk, "binning in x: \"0\" is out of range; give a whole number of at least 1");
  run(profiles_item("f1 vs f2"));
  EXPECT_EQ(form->profiles.get_count(), 1);
}

// "binning in x" bins along the columns, as x runs everywhere: on 16 x 16 with a = row and b = column,
// blocks of 16 columns by 1 row give 16 points, point k at the row mean a = k (x, arg2) and the
// column mean b = 7.5 (y, arg1) (numpy: a.reshape(16, 1, 1, 16).mean(axis=(1, 3))).
TEST_F(ProfileCommands, JointPlotBinsXAlongTheColumns) {
  put("a", 16, 16, [](int i, int) { return i; });
  put("b", 16, 16, [](int, int j) { return j; });
  set_arg(2, 0);
  answer({"16", "1"});
  run(profiles_item("f1 vs f2"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 16);
  for (int k = 0; k < 16; k++) {
    EXPECT_NEAR(p.get_x(k), k, 1e-12) << k;    // arg2, a = row
    EXPECT_NEAR(p.get_y(k), 7.5, 1e-12) << k;  // arg1, b = column
  }
}

// The FFT of 1 + cos(2 pi j / 8) + cos(2 pi i / 16) on 128^2 pixels of 0.25 A is shown centred:
// numpy.fft.fft2 puts the sum of the image (16384) at the zero frequency and spots at 8 pixels
// (0.25 1/A, along the rows) and 16 pixels (0.5 1/A, along the columns). The radial profile about
// the shown centre reads them there; before, it read the stored quadrants and found nothing.
TEST_F(ProfileCommands, RadialProfileOfACentredTransformFindsItsSpots) {
  put("lattice", 128, 128, [](int i, int j) { return 1 + std::cos(2 * M_PI * j / 8.0) + std::cos(2 * M_PI * i / 16.0); },
      nullptr, 32, 32);
  run({"Operations", "Fourier", "FFT"});
  ASSERT_EQ(arg1().centred, 1);
  run(profiles_item("r_profile"));
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 64);
  EXPECT_NEAR(p.get_y(0), 16384, 1);
  EXPECT_NEAR(p.get_x(8), 0.25, 1e-9);
  EXPECT_NEAR(p.get_x(16), 0.5, 1e-9);
  for (int i = 2; i < 64; i++) {
    if (i == 8 || i == 16) continue;
    EXPECT_LT(p.get_y(i), 0.02 * p.get_y(8)) << "radius " << p.get_x(i);
    EXPECT_LT(p.get_y(i), 0.02 * p.get_y(16)) << "radius " << p.get_x(i);
  }
}

// Special > tomo > radon_trasform of a Gaussian at row 20, column 40 of a 64^2 image of 0.5 A
// pixels: the projection along the columns (angle 0) peaks at row 20, 10 A; along the rows
// (angle 90) at column 40, wrapped to -24 pixels, -12 A. Its height is the Gaussian's line integral
// across in A, sqrt(8 pi) x 0.5 = 2.50663.
TEST_F(ProfileCommands, RadonProjectionIsInTheImagesLengths) {
  put("blob", 64, 64,
      [](int i, int j) { return std::exp(-((i - 20.0) * (i - 20.0) + (j - 40.0) * (j - 40.0)) / 8.0); }, nullptr, 32,
      32);
  const int blob = form->archive.get_arg1_index();
  // At 45 degrees the peak is at (20 + 40) cos 45 = 42.4 pixels, wrapped to -21.6: the exact
  // Fourier slice (numpy: the transform summed at k (cos, sin) over the pixels, |k| < 32, then
  // inverted) peaks at -22 pixels, -11.0 A, height 4.900661 pixel sums, 2.450331 A times the values.
  const struct {
    const char* angle;
    double peak_x, height;
  } cases[] = {{"0", 10, 0.5 * std::sqrt(8 * M_PI)}, {"90", -12, 0.5 * std::sqrt(8 * M_PI)}, {"45", -11, 0.5 * 4.900661}};
  for (const auto& c : cases) {
    form->archive.select_arg1(blob, 1, 0);
    answer({c.angle});
    run({"Special", "tomo", "radon_trasform"});
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    ASSERT_EQ(p.get_len(), 64);
    int best = 0;
    for (int i = 1; i < p.get_len(); i++)
      if (p.get_y(i) > p.get_y(best)) best = i;
    EXPECT_NEAR(p.get_x(best), c.peak_x, 1e-9) << c.angle;
    EXPECT_NEAR(p.get_x(1) - p.get_x(0), 0.5, 1e-9) << c.angle;
    EXPECT_NEAR(p.get_y(best), c.height, 1e-3) << c.angle;
  }
}

// On oblong pixels (0.5 A along the rows, 0.8 A along the columns) the projection is a line
// integral in A at every angle, whichever axis it samples: its integral is the image's,
// sum f x 0.5 x 0.8 = 10.053096 (numpy, the Gaussian below summed over the 64 x 128 pixels), on
// both sides of 45 degrees; across the rows (0 degrees) the peak is the row's sum times 0.8 A,
// 4.010605, and across the columns (90 degrees) the column's sum times 0.5 A, 2.506628.
TEST_F(ProfileCommands, RadonOfOblongPixelsIsALineIntegralAtEveryAngle) {
  const int blob = put("blob", 64, 128,
                       [](int i, int j) { return std::exp(-((i - 12.0) * (i - 12.0) + (j - 10.0) * (j - 10.0)) / 8.0); },
                       nullptr, 32, 102.4);
  const struct {
    const char* angle;
    double peak;  // 0: not checked
  } cases[] = {{"0", 4.010605}, {"30", 0}, {"44", 0}, {"46", 0}, {"60", 0}, {"90", 2.506628}, {"135", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    form->archive.select_arg1(blob, 1, 0);
    answer({c.angle});
    run({"Special", "tomo", "radon_trasform"});
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    double area = 0, peak = p.get_y(0);
    for (int i = 0; i < p.get_len(); i++) {
      area += p.get_y(i) * (p.get_x(1) - p.get_x(0));
      peak = std::max(peak, p.get_y(i));
    }
    EXPECT_NEAR(area, 10.053096, 1e-3);
    if (c.peak > 0) {
      EXPECT_NEAR(peak, c.peak, 1e-3);
    }
  }
  // The same blob over 3.2 x 10.24 nm: steps of 0.05 nm, area 0.10053096 nm^2, peak 0.4010605 at 0.
  const int blob_nm = put("blob nm", 64, 128,
                          [](int i, int j) { return std::exp(-((i - 12.0) * (i - 12.0) + (j - 10.0) * (j - 10.0)) / 8.0); },
                          nullptr, 3.2, 10.24);
  immagini& nm = form->archive.get_image(form->archive.count() - 1);
  std::snprintf(nm.unit_x, sizeof nm.unit_x, "nm");
  std::snprintf(nm.unit_y, sizeof nm.unit_y, "nm");
  form->archive.select_arg1(blob_nm, 1, 0);
  ASSERT_STREQ(arg1().unit_x, "nm");
  answer({"0"});
  run({"Special", "tomo", "radon_trasform"});
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
  double area = 0, peak = p.get_y(0);
  for (int i = 0; i < p.get_len(); i++) {
    area += p.get_y(i) * (p.get_x(1) - p.get_x(0));
    peak = std::max(peak, p.get_y(i));
  }
  EXPECT_NEAR(p.get_x(1) - p.get_x(0), 0.05, 1e-9);
  EXPECT_NEAR(area, 0.10053096, 1e-5);
  EXPECT_NEAR(peak, 0.4010605, 1e-4);
}

// Two pixels, (1, 2) = 1 and (5, 6) = 3: the projections are the row and column sums exactly,
// the middle frequency included (without it every value rings by +-0.5). On 8 x 16 pixels the
// projection at 90 degrees runs over all 16 columns. x = (i - n/2) pixels, so sum k stands at i = k + n/2 mod n.
TEST_F(ProfileCommands, RadonProjectionsAreTheExactSumsOfSquareAndOblongImages) {
  const auto two_pixels = [](int i, int j) { return (i == 1 && j == 2) ? 1.0 : (i == 5 && j == 6) ? 3.0 : 0.0; };
  const struct {
    int rows, columns;
    const char* angle;
    int n, first, second;  // length, the sums' indices (1 and 3)
  } cases[] = {{8, 8, "0", 8, 1, 5}, {8, 8, "90", 8, 2, 6}, {8, 16, "90", 16, 2, 6}, {8, 16, "0", 8, 1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " at " + c.angle);
    put("pair", c.rows, c.columns, two_pixels, nullptr, c.rows, c.columns);
    form->archive.select_arg1(form->archive.get_arg1_index(), 1, 0);
    answer({c.angle});
    run({"Special", "tomo", "radon_trasform"});
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    ASSERT_EQ(p.get_len(), c.n);
    for (int i = 0; i < c.n; i++) {
      const int k = (i + c.n / 2) % c.n;
      EXPECT_NEAR(p.get_y(i), k == c.first ? 1.0 : k == c.second ? 3.0 : 0.0, 1e-3) << i;  // the typed 90 degrees is turned at 0.0174531 rad a degree
      EXPECT_NEAR(p.get_x(i), i - c.n / 2, 1e-9) << i;
    }
  }
}

// The FFT of cos(2 pi 5 j / 64) on 64^2 pixels of 1 A is shown centred, its two spots 5 pixels
// (5/64 1/A) either side of the zero frequency along the columns: numpy.fft.fft2 gives them 2048
// each. The circle of that radius about the shown centre passes through both, at 180 and 360
// degrees, and reads them in full, as the radial profile does at that radius.
TEST_F(ProfileCommands, AngularProfileOfACentredTransformReadsItsSpotsInFull) {
  put("wave", 64, 64, [](int, int j) { return std::cos(2 * M_PI * 5 * j / 64.0); }, nullptr, 64, 64);
  run({"Operations", "Fourier", "FFT"});
  ASSERT_EQ(arg1().centred, 1);
  answer({"0.078125"});
  run(profiles_item("teta_profile"));
  run(profiles_item("r_profile"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  const profili& ring = form->profiles.get_item(0);
  const profili& radial = form->profiles.get_item(1);
  ASSERT_EQ(ring.get_len(), 100);
  EXPECT_NEAR(ring.get_x(49), 180, 1e-9);
  EXPECT_NEAR(ring.get_x(99), 360, 1e-9);
  // The shown component at the spots, as the read-out and the radial profile have it.
  const double spot = arg1().value_at_position(32 / 64.0, 37 / 64.0);
  EXPECT_NEAR(radial.get_x(5), 0.078125, 1e-9);
  EXPECT_NEAR(ring.get_y(99), spot, 1e-3 * std::fabs(spot));
  EXPECT_NEAR(ring.get_y(49), spot, 1e-3 * std::fabs(spot));
  double top = 0;
  for (int i = 0; i < 100; i++) top = std::max(top, ring.get_y(i));
  EXPECT_NEAR(top, spot, 1e-3 * std::fabs(spot));

  // Markers stand at the samples' columns (x) and rows (y): about column 20, row 40, the sample at
  // 90 degrees lies 5 rows below, at column 20, row 45; nothing lies at column 45, row 20.
  put("plain", 64, 64, [](int, int j) { return j; }, nullptr, 64, 64);
  arg1().centre[0] = 20;
  arg1().centre[1] = 40;
  answer({"5"});
  run(profiles_item("teta_profile"));
  const gfx::Bitmap* picture = arg1().full_bitmap();
  ASSERT_NE(picture, nullptr);
  bool marked = false, transposed = false;
  for (int dx = 0; dx <= 3; dx++)
    for (int dy = 0; dy <= 3; dy++) {
      marked = marked || picture->Pixels(20 + dx, 45 + dy) == 0x0000FF;
      transposed = transposed || picture->Pixels(45 + dx, 20 + dy) == 0x0000FF;
    }
  EXPECT_TRUE(marked);
  EXPECT_FALSE(transposed);
}

// A circle past the image's edge, or of negative radius, would read the image wrapped round:
// refused, nothing appended; so are histograms of fewer than one bin.
TEST_F(ProfileCommands, AngularProfilesAndHistogramsRefuseWhatTheImageCannotGive) {
  put("r", 64, 64, [](int, int j) { return j; }, nullptr, 64, 64);
  arg1().centre[0] = 32;
  arg1().centre[1] = 32;
  for (const char* radius : {"1000", "-5", "32.5"}) {
    answer({radius});
    respond_message(ui::mrOk, "teta_profile: the radius must be from 0 to 32");
    run(profiles_item("teta_profile"));
  }
  answer({"5", "40", "0", "360"});
  respond_message(ui::mrOk, "sector_teta_profile: the radius must be from 0 to 32");
  run(profiles_item("sector_teta_profile"));
  // A ring of radius 0 reads the centre at every angle.
  answer({"0", "0", "0", "360"});
  respond_message(ui::mrOk, "sector_teta_profile: radius max must be above 0");
  run(profiles_item("sector_teta_profile"));
  for (int bins : {0, -5}) {
    form->edit_options().his_bin = bins;
    for (const char* item : {"Histogram2", "histogram", "diff histog"}) {
      respond_message(ui::mrOk, "histogram: the binning (Options, histo binning) is " + std::to_string(bins));
      run({"Tools", "Profiles", "Histo", item});
    }
  }
  EXPECT_EQ(form->profiles.get_count(), 0);
}

// A long two-column file is read whole: 15000 lines give 15000 points, the last (14999, 29998).
TEST_F(ProfileCommands, ImportReadsEveryLineOfALongFile) {
  {
    std::ofstream long_file("long.dat");
    for (int i = 0; i < 15000; ++i) long_file << i << " " << 2 * i << "\n";
  }
  respond_open_file("long.dat");
  form->Importprofile1Click(nullptr);
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  ASSERT_EQ(p.get_len(), 15000);
  EXPECT_EQ(p.get_x(14999), 14999);
  EXPECT_EQ(p.get_y(14999), 29998);
}

// Ok without an edit reads rings inside the image. A column ramp of 1 A pixels about (32, 32),
// 32 A from every edge: teta_profile proposes half of that, 16, and reads 32 + 16 cos(theta);
// sector_teta_profile proposes the whole turn from 0 to 32 A, twenty radii 0.8, 2.4, ..., 31.2 in
// the middles of the band's twentieths, of mean 16, the band's middle (closed form).
TEST_F(ProfileCommands, AngularProfilesProposeRingsInsideTheImage) {
  put("ramp", 64, 64, [](int, int j) { return j; }, nullptr, 64, 64);
  arg1().centre[0] = 32;
  arg1().centre[1] = 32;
  answer({});
  run(profiles_item("teta_profile"));
  answer({});
  run(profiles_item("sector_teta_profile"));
  ASSERT_EQ(form->profiles.get_count(), 2);
  const double radius[2] = {16, 16};
  for (int k = 0; k < 2; k++) {
    const profili& p = form->profiles.get_item(k);
    ASSERT_EQ(p.get_len(), 100);
    for (int i = 0; i < 100; i++)
      // The outermost radius of the band, 31.2, reaches column 63.2, past the last pixel (63), where
      // the ramp has no data: 0.2 / 20 = 0.01 below the band's middle at 0 degrees.
      EXPECT_NEAR(p.get_y(i), 32 + radius[k] * std::cos(p.get_x(i) * M_PI / 180), 1.1e-2) << k << ": " << p.get_x(i);
  }
}
