// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu, the crop tool button and the thumbnails' "unite" entry, run headless: crops and
// their refusals, selections, pasting, and the resampling sizes and values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;

namespace {

using menu_testing::MenuFixture;
constexpr double pi = 3.14159265358979323846;

std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

class EditMenu : public MenuFixture {
 protected:
  int put_index(const char* name, int rows, int columns) {
    return put(name, rows, columns, [](int i, int j) { return 100.0 * i + j; });
  }
  void set_roi(int left, int top, int right, int bottom) {
    arg1().set_roi(image_rect{left, top, right, bottom});
  }
  std::string run_button(int n) {
    ::testing::internal::CaptureStdout();
    form->tool_buttons[n]->Click();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(EditMenu, CropWithItsDefaultsCopiesTheSelection) {
  put_index("src", 20, 30);
  set_roi(4, 3, 14, 9);
  answer({});
  run({"Edit", "crop"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 6);
  ASSERT_EQ(r.ny, 10);
  EXPECT_EQ(r.re[0][0], 304.0f);
  EXPECT_EQ(r.re[5][9], 813.0f);
  EXPECT_EQ(name_of(r), "crop of src");

  set_arg(1, 0);
  set_roi(10, 2, 15, 4);
  const std::string console = run_button(28);
  EXPECT_NE(console.find("ofx 5 xxf 2 ofy 2 yyf 10 \n"), std::string::npos);
  ASSERT_EQ(arg1().nx, 2);
  EXPECT_EQ(arg1().re[1][4], 314.0f);
}

// A crop keeps the positions its pixels had (as HyperSpy's cropped axes keep their calibrated
// values): the source's origin at column 8, row 5 reads 0, 0 at the same pixel of the crop.
TEST_F(EditMenu, CropKeepsThePositionsOfItsPixels) {
  put("src", 20, 30, [](int i, int j) { return 100.0 * i + j; }, nullptr, 20 * 0.5, 30 * 0.25);
  arg1().centre[0] = 8;
  arg1().centre[1] = 5;
  set_roi(4, 3, 14, 9);
  answer({});
  run({"Edit", "crop"});
  ASSERT_EQ(arg1().re[2][4], 508.0f);  // source row 5, column 8
  form->edit_options().pix_unit = 1;
  ::testing::internal::CaptureStdout();
  for (auto [x, y] : {std::pair<int, int>{4, 2}, {0, 0}}) {
    form->immago1->user_mouse_move({}, x, y);
    double lx = NAN, ly = NAN;
    ASSERT_EQ(std::sscanf(form->StatusBar1->PanelText(1).c_str(), "x=%lf A y=%lf", &lx, &ly), 2);
    EXPECT_NEAR(lx, (x + 4 - 8) * 0.25, 1e-6);
    EXPECT_NEAR(ly, (y + 3 - 5) * 0.5, 1e-6);
  }
  ::testing::internal::GetCapturedStdout();
}

// A rectangle reaching outside arg1 is refused with a message and appends nothing.
TEST_F(EditMenu, CropOutsideTheImageIsRefused) {
  put_index("src", 20, 30);
  const int before = form->archive.count();
  // The last pair would wrap round past the largest integer when added.
  const char* rectangles[][4] = {{"10", "5", "25", "0"}, {"10", "5", "0", "16"}, {"10", "5", "-1", "0"},
                                 {"0", "5", "0", "0"}, {"2000000000", "10", "2000000000", "0"}};
  for (const auto& r : rectangles) {
    answer({r[0], r[1], r[2], r[3]});
    respond_message(ui::mrOk, "does not lie inside arg1");
    run({"Edit", "crop"});
  }
  set_roi(20, 10, 40, 15);  // a selection beyond the right edge
  respond_message(ui::mrOk, "does not lie inside arg1");
  run_button(28);
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(EditMenu, SelectionCommands) {
  put_index("src", 100, 100);
  run({"Edit", "select ", "all (no bord)"});
  EXPECT_EQ(arg1().roi().right, 99);
  EXPECT_EQ(arg1().roi().bottom, 99);
  run({"Edit", "select ", "really all"});
  EXPECT_EQ(arg1().roi().right, 100);
  EXPECT_EQ(arg1().roi().bottom, 100);
  run({"Edit", "select ", "center"});
  EXPECT_EQ(arg1().roi().left, 25);
  EXPECT_EQ(arg1().roi().bottom, 75);
  EXPECT_EQ(arg1().overlay_flags[4], 1);

  arg1().centre[0] = 60;  // x: column 60
  arg1().centre[1] = 30;  // y: row 30
  run({"Edit", "select ", "special", "cut_around_cen"});
  EXPECT_EQ(arg1().roi().left, 21);
  EXPECT_EQ(arg1().roi().top, 1);
  EXPECT_EQ(arg1().roi().right, 100);
  EXPECT_EQ(arg1().roi().bottom, 60);

  run({"Edit", "select ", "copy"});
  answer({"10", "20", "5", "6"});
  run({"Edit", "select ", "numerical"});
  EXPECT_EQ(arg1().roi().left, 5);
  EXPECT_EQ(arg1().roi().top, 6);
  EXPECT_EQ(arg1().roi().right, 15);
  EXPECT_EQ(arg1().roi().bottom, 26);
  run({"Edit", "select ", "paste"});
  EXPECT_EQ(arg1().roi().left, 21);
  EXPECT_EQ(arg1().roi().bottom, 60);
}

// The barycentre of a spot at row 40, column 70 of a 100 x 100 image: the selection reaches 29
// pixels either way of column 70 and 39 either way of row 40, one pixel in from the edges, so that
// the crop of it has the spot at its middle (it used to lose the last column and row and sit half
// a pixel off the spot).
TEST_F(EditMenu, CutAroundBarycentre) {
  put("spot", 100, 100, [](int i, int j) { return std::exp(-((i - 40.0) * (i - 40.0) + (j - 70.0) * (j - 70.0)) / 4); });
  run({"Edit", "select ", "special", "cut_around_baric"});
  EXPECT_EQ(arg1().roi().left, 41);
  EXPECT_EQ(arg1().roi().top, 1);
  EXPECT_EQ(arg1().roi().right, 100);
  EXPECT_EQ(arg1().roi().bottom, 80);
  answer({});
  run({"Edit", "crop"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 79);
  ASSERT_EQ(r.ny, 59);
  EXPECT_FLOAT_EQ(r.re[39][29], 1.0f);  // the spot's pixel in the middle of the crop
}

TEST_F(EditMenu, CopyImageThenPasteIntoTheSelection) {
  put("small", 3, 4, [](int i, int j) { return 7.0 + i + j; });
  form->archive.draw_arg1();
  run({"Edit", "copy image"});
  put("host", 10, 10, [](int, int) { return 0.0; });
  set_roi(2, 5, 8, 9);
  answer({});
  run({"Edit", "paste into"});
  const immagini& r = arg1();
  EXPECT_EQ(r.re[5][2], 7.0f);
  EXPECT_EQ(r.re[7][5], 12.0f);
  EXPECT_EQ(r.re[8][2], 0.0f);  // the pasted image has 3 rows only
  EXPECT_EQ(r.re[4][2], 0.0f);

  // Stretched to the selection (4 rows, 6 columns).
  set_arg(1, form->archive.count() - 3);
  answer({}, {1});
  run({"Edit", "paste into"});
  EXPECT_EQ(arg1().re[5][2], 7.0f);
  EXPECT_NEAR(arg1().re[8][7], 12.0f, 1e-4);
}

TEST_F(EditMenu, ResampleSizes) {
  put("img", 64, 128, [](int i, int j) { return std::sin(0.1 * i) + std::cos(0.05 * j); });
  answer({"3", "5"}, {1});  // "just x 2": the fields are not read
  const std::string console = run({"Edit", "resample", "Spline new dim"});
  EXPECT_NE(console.find("controllo new\n"), std::string::npos);
  EXPECT_EQ(arg1().nx, 128);
  EXPECT_EQ(arg1().ny, 256);
  EXPECT_EQ(name_of(arg1()), "stretch spli of img");

  put("img", 10, 12, [](int, int) { return 1.0; });
  answer({"30", "20"});
  run({"Edit", "resample", "New dim"});
  EXPECT_EQ(arg1().nx, 20);
  EXPECT_EQ(arg1().ny, 30);
  EXPECT_EQ(name_of(arg1()), "imgxy-stretch");
}

// Rebin by 2 x 2 of 101 x 101 drops the last row and column; every pixel is its block's mean (or,
// resampled, its first pixel), so the mean of the rows and columns covered is kept.
TEST_F(EditMenu, RebinKeepsTheMeanOfWhatItCovers) {
  put("r", 101, 101, [](int i, int j) { return std::sin(0.7 * i) * std::cos(0.3 * j) + 0.01 * i * j; });
  const immagini src = arg1();
  answer({});
  run({"Edit", "resample", "Rebin"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 50);
  ASSERT_EQ(r.ny, 50);
  EXPECT_EQ(name_of(r), "rebin r");
  double mean_src = 0, mean_r = 0;
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 100; j++) mean_src += src.re[i][j] / 1e4;
  for (int i = 0; i < 50; i++)
    for (int j = 0; j < 50; j++) mean_r += r.re[i][j] / 2500;
  EXPECT_NEAR(mean_r, mean_src, 1e-5);
  EXPECT_NEAR(r.re[3][4], (src.re[6][8] + src.re[6][9] + src.re[7][8] + src.re[7][9]) / 4, 1e-5);

  set_arg(1, 0);
  answer({"2", "2"}, {1});
  run({"Edit", "resample", "Rebin"});
  EXPECT_EQ(arg1().re[3][4], src.re[6][8]);
  EXPECT_EQ(name_of(arg1()), "resamp r");
}

// A block's mean is the value at the block's middle: on v = 2 x + 3 y (x, y the lengths from the
// origin along rows and columns, 0.5 x 0.8 A pixels, origin at row 5, column 7) every rebinned
// pixel holds v at its own position, (index - origin) x pitch with the result's origin and pitch.
// The origin used to stay at 5 / 3, 7 / 2: every value read 1.1 high there.
TEST_F(EditMenu, RebinnedPixelsLieAtTheirBlocksMiddle) {
  const double px = 0.5, py = 0.8;
  put("ramp", 30, 40, [&](int i, int j) { return 2 * (i - 5) * px + 3 * (j - 7) * py; }, nullptr, 30 * px, 40 * py);
  arg1().centre[0] = 7;  // column
  arg1().centre[1] = 5;  // row
  answer({"2", "3"});  // columns by 2, rows by 3
  run({"Edit", "resample", "Rebin"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 10);
  ASSERT_EQ(r.ny, 20);
  const double pr = r.size_x / r.nx, pc = r.size_y / r.ny;
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++)
      ASSERT_NEAR(r.re[i][j], 2 * (i - r.centre[1]) * pr + 3 * (j - r.centre[0]) * pc, 1e-4) << i << "," << j;
}

// A periodic image band-limited below Nyquist is reproduced at the new sample points.
TEST_F(EditMenu, SincInterpolationOfABandLimitedImage) {
  auto f = [](double x, double y) { return std::cos(2 * pi * 5 * x / 64) + 0.5 * std::cos(2 * pi * (3 * y / 64 + 0.1)); };
  put("wave", 64, 64, [&](int i, int j) { return f(i, j); });
  answer({"96", "80"});
  run({"Edit", "resample", "Sinc interpol"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 80);
  ASSERT_EQ(r.ny, 96);
  EXPECT_EQ(name_of(r), "stretch sinc of wave");
  double worst = 0;
  for (int i = 0; i < 80; i++)
    for (int j = 0; j < 96; j++) worst = std::max(worst, std::fabs(r.re[i][j] - f(i * 64.0 / 80, j * 64.0 / 96)));
  EXPECT_LT(worst, 5e-3 * 1.5);
}

// Sinc_interpol2 proposes 2 and 2 (not the selection size) and refuses results above 2^26 pixels.
TEST_F(EditMenu, ZeroInsertionProposesTwoAndRefusesHugeResults) {
  put("z", 256, 256, [](int, int) { return 3.0; });
  std::string proposed;
  marvitel::testing::respond_modal<Tquest_form>(
      "quest_form", [&](Tquest_form& q) { proposed = q.answer1->Text() + " " + q.answer2->Text(); }, ui::mrOk);
  run({"Edit", "resample", "Sinc_interpol2"});
  EXPECT_EQ(proposed, "2 2");
  ASSERT_EQ(arg1().nx, 512);
  EXPECT_EQ(arg1().re[2][4], 3.0f);
  EXPECT_EQ(arg1().re[2][3], 0.0f);
  EXPECT_EQ(name_of(arg1()), "resamp z");

  const int before = form->archive.count();
  set_arg(1, 0);
  answer({"256", "256"});
  respond_message(ui::mrOk, "2^26");
  run({"Edit", "resample", "Sinc_interpol2"});
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(EditMenu, UniteOnRightOfArg1) {
  // Pixels of 0.5 A down and 0.25 A across in both images.
  put("left", 3, 2, [](int i, int j) { return 10 + i + j; }, nullptr, 1.5, 0.5);
  put("right", 2, 4, [](int i, int j) { return 20 + i + j; }, nullptr, 1.0, 1.0);
  set_arg(1, 0);
  ui::MenuItem* item = find(form->menuarc->Items(), {"unite", "on right of arg1"});
  ASSERT_NE(item, nullptr);
  form->menuarc->Popup(form->arc[1], 0, 0);  // opened on the thumbnail of the second image
  item->Click();
  const immagini& r = arg1();
  EXPECT_EQ(name_of(r), "union x");
  // The whole of each: 2 + 4 columns (the right image's last 2 columns were cut before).
  ASSERT_EQ(r.nx, 3);
  ASSERT_EQ(r.ny, 6);
  EXPECT_EQ(r.re[2][1], 13.0f);
  EXPECT_EQ(r.re[1][3], 22.0f);
  EXPECT_EQ(r.re[1][5], 24.0f);
  EXPECT_EQ(r.re[2][2], 1.0f);  // below the shorter image: the field of 1
  // The union keeps the pixel size: 3 x 0.5 A down, 6 x 0.25 A across.
  EXPECT_DOUBLE_EQ(r.size_x, 1.5);
  EXPECT_DOUBLE_EQ(r.size_y, 1.5);
}

// Images of other pixel sizes (0.5 x 0.25 A against 0.1 x 0.1 A) have no one calibration side by
// side: refused (the union was calibrated 0.1 x 0.1 throughout). On a scrolled strip the thumbnail
// names the image it shows (im1 was joined for the thumbnail showing im8).
TEST_F(EditMenu, UniteRefusesOtherPixelSizesAndTakesTheShownThumbnail) {
  put("coarse", 4, 4, [](int, int) { return 1.0; }, nullptr, 2.0, 1.0);
  put("fine", 4, 4, [](int, int) { return 2.0; }, nullptr, 0.4, 0.4);
  set_arg(1, 0);
  ui::MenuItem* item = find(form->menuarc->Items(), {"unite", "on right of arg1"});
  ASSERT_NE(item, nullptr);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "arg1 is 4 x 4 real (pixels 0.5 x 0.25 A) and fine is 4 x 4 real (pixels 0.1 x 0.1 A)");
  form->menuarc->Popup(form->arc[1], 0, 0);
  item->Click();
  EXPECT_EQ(form->archive.count(), before);

  for (int k = 3; k <= 9; k++) {
    const std::string name = "im" + std::to_string(k);
    put(name.c_str(), 4, 4, [k](int, int) { return 100.0 + k; }, nullptr, 2.0, 1.0);
  }
  set_arg(1, 0);
  form->archive.set_first_visible(6, 0);
  form->menuarc->Popup(form->arc[1], 0, 0);  // the strip's second slot: element 6 + 2, "im8"
  item->Click();
  ASSERT_EQ(arg1().ny, 8);
  EXPECT_EQ(arg1().re[0][0], 1.0f);
  EXPECT_EQ(arg1().re[0][5], 108.0f);
  form->archive.set_first_visible(0, 0);  // the strip's offset is kept by the module, not the window
}

}  // namespace

// A numerical selection outside arg1, or one around the barycentre of an image of zeros, is
// refused and leaves a usable region.
TEST_F(EditMenu, SelectionsOutsideTheImageAreRefused) {
  put_index("src", 60, 40);
  set_roi(2, 3, 12, 13);
  answer({"500", "600", "-7", "8"});
  respond_message(ui::mrOk, "does not lie inside arg1");
  run({"Edit", "select ", "numerical"});
  EXPECT_EQ(arg1().roi().left, 2);
  EXPECT_EQ(arg1().roi().bottom, 13);

  put("zeros", 30, 20, [](int, int) { return 0.0; });
  respond_message(ui::mrOk, "no barycentre");
  run({"Edit", "select ", "special", "cut_around_baric"});
  EXPECT_LE(arg1().roi().left, arg1().roi().right);
  EXPECT_LE(arg1().roi().top, arg1().roi().bottom);
}

// Square pixels of the smaller side: 40 x 70 pixels of 0.5 x 1 A (20 x 70 A) become 40 x 140
// pixels of 0.5 x 0.5 A; every row and column holds the image, row 0 and column 0 included, and
// the value at a length is the source's there (a ramp along the columns).
TEST_F(EditMenu, ActualAspectGivesSquarePixelsOverTheWholeImage) {
  put("ramp", 40, 70, [](int i, int j) { return 1.0 + 0.25 * i + 2.0 * j; }, nullptr, 20, 70);
  run({"Edit", "resample", "Actual aspct xy"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 40);
  ASSERT_EQ(r.ny, 140);
  EXPECT_NEAR(r.size_x / r.nx, 0.5, 1e-9);
  EXPECT_NEAR(r.size_y / r.ny, 0.5, 1e-9);
  // Column k lies at k * 0.5 A, i.e. source column k / 2, the last one (69.5, within the last
  // pixel) included: the ramp there is 1 + 2 * 69.5.
  for (int i = 0; i < 40; i++)
    for (int k = 0; k < 140; k++) ASSERT_NEAR(r.re[i][k], 1.0 + 0.25 * i + 2.0 * (k / 2.0), 1e-3) << i << "," << k;
}

// Axes at 0 or 180 degrees (or below 0) open no area: the command says so and appends nothing.
TEST_F(EditMenu, ActualAspectRefusesAxesThatOpenNoAngle) {
  for (const float angle : {0.0f, 180.0f, -30.0f}) {
    put("ramp", 8, 6, [](int i, int j) { return 1.0 + i + j; }, nullptr, 4, 6);
    arg1().axis_angle = angle;
    const int before = form->archive.count();
    respond_message(ui::mrOk, "must open an angle");
    run({"Edit", "resample", "Actual aspct xy"});
    EXPECT_EQ(form->archive.count(), before) << angle;
    EXPECT_EQ(arg1().nx, 8);
  }
}

// Rebin of 31 x 50 by 3 (columns) x 2 (rows) on 1 x 1.5 A pixels: 15 x 16 pixels of 2 x 4.5 A.
// Spline new dim doubling a ramp keeps each value at its length: pixel k of 0.5 source pixels
// holds the ramp at source pixel k / 2 (a cubic spline reproduces a straight line).
TEST_F(EditMenu, RebinAndSplineKeepLengths) {
  put("r", 31, 50, [](int i, int j) { return i + 0.1 * j; }, nullptr, 31, 75);
  answer({"3", "2"});
  run({"Edit", "resample", "Rebin"});
  ASSERT_EQ(arg1().nx, 15);
  ASSERT_EQ(arg1().ny, 16);
  EXPECT_NEAR(arg1().size_x / arg1().nx, 2.0, 1e-9);
  EXPECT_NEAR(arg1().size_y / arg1().ny, 4.5, 1e-9);

  put("line", 12, 9, [](int i, int j) { return 3.0 + 0.5 * i - 0.25 * j; }, nullptr, 12, 9);
  answer({}, {1});
  run({"Edit", "resample", "Spline new dim"});
  const immagini& s = arg1();
  ASSERT_EQ(s.nx, 24);
  ASSERT_EQ(s.ny, 18);
  EXPECT_NEAR(s.size_x / s.nx, 0.5, 1e-9);
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 18; j++) ASSERT_NEAR(s.re[i][j], 3.0 + 0.5 * (i / 2.0) - 0.25 * (j / 2.0), 1e-4) << i << "," << j;
}

// The question dialog reads its fields before it closes: a refused size is named and the dialog
// stays open with the other field as typed; mended, Ok resamples to the sizes typed (10 rows of 20
// columns). With no further try the dialog ends as cancelled and nothing is added.
TEST_F(EditMenu, NewDimKeepsTheDialogOpenOnARefusedFieldWithTheOtherEditKept) {
  put("a", 37, 53, [](int i, int j) { return 1.0 + i + 0.5 * j; });
  const int before = form->archive.count();
  answer({"20", "2.5"});
  respond_message(ui::mrOk, "new dim y: \"2.5\" must be a whole number");
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "20");
    EXPECT_EQ(q.answer2->Text(), "2.5");
    q.answer2->user_set_text("10");
  });
  run({"Edit", "resample", "New dim"});
  ASSERT_EQ(form->archive.count(), before + 1);
  EXPECT_EQ(arg1().nx, 10);
  EXPECT_EQ(arg1().ny, 20);
  for (const char* bad : {"abc", "1e40", "nan", "-1", ""}) {
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [bad](Tquest_form& q) { q.answer2->user_set_text(bad); });
    respond_message(ui::mrOk, "new dim y");
    run({"Edit", "resample", "New dim"});
    EXPECT_EQ(form->archive.count(), before + 1) << bad;
  }
}
