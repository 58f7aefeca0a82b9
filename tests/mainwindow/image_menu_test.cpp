// SPDX-License-Identifier: GPL-3.0-or-later
// The Image menu and Extra > calibrate / swap units / CENTRE through their menu items: pixel-size
// calibrations (typed, copied, along a line, from a Bragg spot), the centre, the header edit, the
// norm read-out and the body-of-revolution export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

class ImageMenu : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);  // new images take the last zoom below 1 that any image was given
    MenuFixture::SetUp();
  }
  void double_click(int x, int y) {
    form->immago1->user_mouse_move({}, x, y);
    ASSERT_TRUE(form->immago1->user_dbl_click());
  }
};

// Relativistic electron wavelength in angstrom for an energy in keV.
double wavelength_A(double kev) {
  const double V = kev * 1000;
  return 12.2643 / std::sqrt(V * (1 + 0.978476e-6 * V));
}

}  // namespace

// Fringes of period 8 px: the spot lies 32 px from the centre of the transform, so a spacing of
// 2 A makes the image 64 A wide.
TEST_F(ImageMenu, FourierCalibrationFromABraggSpot) {
  put("fringes", 256, 256, [](int, int j) { return 1 + std::cos(2 * M_PI * j / 8); });
  const int source = form->archive.get_arg1_index();
  run({"Extra", "calibrate", "Fourier"});
  EXPECT_EQ(form->pick_mode, 9);
  EXPECT_NE(form->archive.get_arg1_index(), source);
  answer({"2.0"});
  double_click(128 + 30, 128 + 2);
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_EQ(form->archive.get_arg1_index(), source);
  EXPECT_NEAR(arg1().size_x, 64, 64 * 0.02);
  EXPECT_NEAR(arg1().size_y, 64, 64 * 0.02);
}

// The image being calibrated deleted before the spot is picked: no other image takes the
// calibration ("third" keeps its 15 x 15 A), and the pick ends with a message.
TEST_F(ImageMenu, FourierCalibrationAfterTheSourceIsDeletedChangesNoOtherImage) {
  const int third = put("third", 64, 64, [](int, int) { return 1.0; }, nullptr, 15, 15);
  const int source = put("fringes", 256, 256, [](int, int j) { return 1 + std::cos(2 * M_PI * j / 8); });
  run({"Extra", "calibrate", "Fourier"});
  ASSERT_EQ(form->pick_mode, 9);
  const int transform = form->archive.get_arg1_index();
  form->archive.set_first_visible(0, 0);
  ASSERT_EQ(form->archive.delete_image(source + 1, 1), 1);
  ASSERT_EQ(form->archive.get_arg1_index(), transform - 1);  // the transform, moved down one
  respond_message(ui::mrOk, "no longer in the archive");
  double_click(128 + 30, 128 + 2);
  EXPECT_EQ(form->pick_mode, -1);
  const immagini& kept = form->archive.get_image(third + 1);
  EXPECT_STREQ(kept.name, "third");
  EXPECT_DOUBLE_EQ(kept.size_x, 15);
  EXPECT_DOUBLE_EQ(kept.size_y, 15);
}

// Ok without an edit keeps every digit of the pixel sizes (1.23456789 x 0.000123456 A on a 3 x 7
// image); an axis angle of 0, 180 or 1e9 degrees is refused; a copied pixel size pastes unchanged.
TEST_F(ImageMenu, SetPixelSizeOkWithoutAnEditKeepsTheSizes) {
  put("small", 3, 7, [](int, int) { return 0; }, nullptr, 3 * 1.23456789, 7 * 0.000123456);
  answer({});
  run({"Image", "calibrate", "set x-y pix size"});
  EXPECT_NEAR(arg1().size_x / 3, 1.23456789, 1e-15);
  EXPECT_NEAR(arg1().size_y / 7, 0.000123456, 1e-19);
  for (const char* angle : {"0", "180", "1e9"}) {
    answer({"", "", angle});
    respond_message(ui::mrOk, "ang (deg)");
    run({"Image", "calibrate", "set x-y pix size"});
    EXPECT_DOUBLE_EQ(arg1().axis_angle, 90) << angle;
  }
  run({"Image", "calibrate", "Copy pix size"});
  put("other", 5, 5, [](int, int) { return 0; });
  run({"Extra", "calibrate", "paste pix size"});
  EXPECT_NEAR(arg1().size_x / 5, 1.23456789, 1e-15);
  EXPECT_NEAR(arg1().size_y / 5, 0.000123456, 1e-19);
}

TEST_F(ImageMenu, FourierCalibrationRefusesOtherSizes) {
  put("odd", 100, 128, [](int, int j) { return j; });
  const int count = form->archive.count();
  respond_message(ui::mrOk);
  run({"Extra", "calibrate", "Fourier"});
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_EQ(form->archive.count(), count);
}

TEST_F(ImageMenu, DirectCalibrationAlongALine) {
  put("i", 200, 200, [](int, int j) { return j; });
  respond_message(ui::mrOk, "select point (double click)");
  run({"Image", "calibrate", "directly"});
  EXPECT_EQ(form->pick_mode, 4);
  double_click(20, 50);
  answer({"50"});
  double_click(120, 50);
  EXPECT_DOUBLE_EQ(arg1().size_x / arg1().nx, 0.5);
  EXPECT_DOUBLE_EQ(arg1().size_y / arg1().ny, 0.5);

  // An angle in mrad becomes a reciprocal length through the wavelength of the typed energy.
  respond_message(ui::mrOk);
  run({"Extra", "calibrate", "directly "});
  double_click(20, 50);
  answer({"50", "200"}, {-1, -1, 1});
  double_click(120, 50);
  EXPECT_NEAR(arg1().size_x / arg1().nx, 0.5 / (wavelength_A(200) * 1000), 1e-4 * 0.5 / (wavelength_A(200) * 1000));
  EXPECT_STREQ(arg1().unit_x, "1/A");
  EXPECT_STREQ(arg1().unit_y, "1/A");
}

TEST_F(ImageMenu, TypedCopiedAndPastedPixelSizes) {
  put("i", 256, 256, [](int, int) { return 0; }, nullptr, 512, 512);
  std::string shown[3];
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [&shown](Tquest_form& q) {
    shown[0] = q.answer1->Text();
    shown[1] = q.answer2->Text();
    shown[2] = q.answer3->Text();
    q.answer1->user_set_text("1");
    q.answer2->user_set_text("1");
  });
  run({"Image", "calibrate", "set x-y pix size"});
  EXPECT_EQ(shown[0], "2");
  EXPECT_EQ(shown[1], "2");
  EXPECT_EQ(shown[2], "90");
  EXPECT_DOUBLE_EQ(arg1().size_x, 256);
  EXPECT_DOUBLE_EQ(arg1().size_y, 256);

  answer({"1", "1"}, {}, ui::mrCancel);
  run({"Extra", "calibrate", "set x-y pixsize"});
  EXPECT_DOUBLE_EQ(arg1().size_x, 256);

  // Sizes that are not positive, or whose extent single precision cannot hold, are refused.
  for (const char* bad : {"0", "-2", "1e40", "1e-40"}) {  // 1e-40: below the smallest normal float
    answer({bad, "1"});
    respond_message(ui::mrOk, "y pix (A): \"");
    run({"Image", "calibrate", "set x-y pix size"});
    EXPECT_DOUBLE_EQ(arg1().size_x, 256) << bad;
    EXPECT_DOUBLE_EQ(arg1().size_y, 256) << bad;
  }

  run({"Image", "calibrate", "Copy pix size"});
  put("big", 512, 512, [](int, int) { return 0; });
  run({"Extra", "calibrate", "paste pix size"});
  EXPECT_DOUBLE_EQ(arg1().size_x, 512);
  EXPECT_DOUBLE_EQ(arg1().size_y, 512);

  run({"Extra", "swap units"});
  EXPECT_DOUBLE_EQ(arg1().size_x, 512);
}

TEST_F(ImageMenu, PastePixSizeBeforeAnyCopyKeepsTheCalibration) {
  put("i", 64, 32, [](int, int) { return 0; }, nullptr, 128, 96);
  respond_message(ui::mrOk, "no pixel size copied");
  run({"Extra", "calibrate", "paste pix size"});
  EXPECT_DOUBLE_EQ(arg1().size_x, 128);
  EXPECT_DOUBLE_EQ(arg1().size_y, 96);
}

TEST_F(ImageMenu, CentreFromTheSelection) {
  struct check_case {
    std::vector<int> checks;
    float row, column;
  };
  // Region rows 3..10, columns 5..16: middle (6, 10); "correction" adds a half; "geo center" is
  // overridden by "rect".
  for (const check_case& c : {check_case{{}, 6, 10}, check_case{{-1, 1}, 6.5f, 10.5f},
                              check_case{{1, 0, 0}, 8, 16}, check_case{{1, 0, 1}, 6, 10}}) {
    put("i", 16, 32, [](int, int) { return 1; });
    arg1().set_roi(image_rect{5, 3, 16, 10});
    answer({}, c.checks);
    run({"Extra", "CENTRE", "centre"});
    // The centre is x (the column) first, as the read-out subtracts it.
    EXPECT_FLOAT_EQ(arg1().centre[0], c.column);
    EXPECT_FLOAT_EQ(arg1().centre[1], c.row);
  }
  // No region drawn ({0,0,0,0}, what a click leaves) is the whole image: the middle (8, 16).
  for (const image_rect& region : {image_rect{0, 0, 0, 0}, image_rect{0, 0, 32, 16}}) {
    put("i", 16, 32, [](int, int) { return 1; });
    arg1().set_roi(region);
    answer({});
    run({"Extra", "CENTRE", "centre"});
    EXPECT_FLOAT_EQ(arg1().centre[0], 16);
    EXPECT_FLOAT_EQ(arg1().centre[1], 8);
  }
  arg1().set_roi(image_rect{5, 3, 16, 10});
  answer({}, {});
  run({"Extra", "CENTRE", "centre"});
  answer({"1", "2"}, {}, ui::mrCancel);
  run({"Extra", "CENTRE", "centre"});
  EXPECT_FLOAT_EQ(arg1().centre[0], 10);

  // "graphically" waits for a double click.
  answer({}, {0, 0, 0, 1});
  run({"Extra", "CENTRE", "centre"});
  EXPECT_EQ(form->pick_mode, 30);
  respond_message(ui::mrOk, "Center set at");
  double_click(7, 4);
  EXPECT_FLOAT_EQ(arg1().centre[0], 7);
  EXPECT_FLOAT_EQ(arg1().centre[1], 4);
}

TEST_F(ImageMenu, SetParamKeepsToTheHeader) {
  put("i", 4, 4, [](int, int) { return 1; });
  const float slot3 = arg1().get_param(3);
  answer({"64", "2.5"});
  run({"Image", "set param"});
  EXPECT_FLOAT_EQ(arg1().get_param(64), 2.5f);
  for (const char* slot : {"128", "-1", "3.5"}) {
    answer({slot, "7"});
    respond_message(ui::mrOk, "0 to 127");
    run({"Image", "set param"});
  }
  EXPECT_FLOAT_EQ(arg1().get_param(128), 0.0f);
  EXPECT_FLOAT_EQ(arg1().get_param(3), slot3);
}

TEST_F(ImageMenu, NormPrintsSumNormAndSquare) {
  put("i", 2, 2, [](int, int) { return 2; });
  const std::string out = run({"Image", "norm"});
  EXPECT_EQ(out, "sum is 8.000000 \n(norm is 4.000000 )\nnorm^2 is 16.000000 \n\n");
}

TEST_F(ImageMenu, RevolutionExportsAndStack) {
  put("i", 4, 3, [](int i, int) { return i; });
  run({"Image", "export3D", "coordin.+val"});
  EXPECT_GT(std::filesystem::file_size("rot3D.txt"), 0u);
  std::filesystem::remove("rot3D.txt");
  std::filesystem::create_directory("rot3D.txt");  // cannot be opened as a file
  respond_message(ui::mrOk, "rot3D.txt");
  run({"Image", "export3D", "layered"});
  run({"Image", "export3D", "to 3DIMage"});
  EXPECT_EQ(form->stacks[0].slice_rows, 8);  // slices of 2n x 2n
  std::filesystem::remove("rot3D.txt");
  // (2 x 1024)^2 x 1024 voxels (86 GB of text) are refused before anything is written.
  put("big", 1024, 1024, [](int, int) { return 0.25; });
  respond_message(ui::mrOk, "more than 50000000: nothing was written");
  run({"Image", "export3D", "layered"});
  EXPECT_FALSE(std::filesystem::exists("rot3D.txt"));
}

// Image > export3D > to 3DIMage: slice s of the body of revolution of an n-row image holds, at
// (n + y, n + x), the source's value at row min(floor(hypot(x, y)), n - 1) and column s - 1; the
// console gets one summary line, not a line per pixel.
TEST_F(ImageMenu, BodyOfRevolutionFillsEverySliceWithOneConsoleLine) {
  const int n = 5, m = 3;
  put("profile", n, m, [](int i, int j) { return 10.0 * i + j; });
  const std::string out = run({"Image", "export3D", "to 3DIMage"});
  EXPECT_EQ(out, "body of revolution: 3 slices of 10 x 10\n");
  image3D& stack = form->stacks[0];
  ASSERT_EQ(stack.slices(), m);
  for (int s = 1; s <= m; s++) {
    const immagini& slice = stack.get_slice(s);
    ASSERT_EQ(slice.nx, 2 * n);
    ASSERT_EQ(slice.ny, 2 * n);
    for (int y = -n; y < n; y++)
      for (int x = -n; x < n; x++) {
        const int row = std::min(static_cast<int>(std::floor(std::hypot(x, y))), n - 1);
        EXPECT_EQ(slice.re[n + y][n + x], 10.0f * row + (s - 1)) << s << " " << y << " " << x;
      }
  }
  EXPECT_EQ(stack.get_slice(2).re[n + 3][n + 4], 41.0f);  // radius 5 is limited to row 4
  EXPECT_EQ(stack.get_slice(3).re[n + 1][n + 2], 22.0f);  // radius 2.24
}

// A body of revolution beyond the free memory is refused before the stack changes: a 1048576-row
// profile asks 4 x (2 x 1048576)^2 = 1.76e13 bytes for its one slice.
TEST_F(ImageMenu, BodyOfRevolutionBeyondTheMemoryKeepsTheStack) {
  put("profile", 5, 2, [](int i, int j) { return i + 7.0 * j; });
  run({"Image", "export3D", "to 3DIMage"});
  const int slices = form->stacks[0].slices();
  const int rows = form->stacks[0].slice_rows;
  const float corner = form->stacks[0].get_slice(slices).re[0][0];
  put("long profile", 1048576, 1, [](int i, int) { return i; });
  respond_message(ui::mrOk, "to 3DIMage: 1 slices of 2097152 x 2097152 pixels");
  const std::string out = run({"Image", "export3D", "to 3DIMage"});
  EXPECT_EQ(out.find("body of revolution"), std::string::npos);
  EXPECT_EQ(form->stacks[0].slices(), slices);
  EXPECT_EQ(form->stacks[0].slice_rows, rows);
  EXPECT_EQ(form->stacks[0].get_slice(slices).re[0][0], corner);
}

// Image > statistics over a new image's region takes every pixel, at any zoom: a 4 x 5 ramp and a
// single pixel against their plain sums.
TEST_F(ImageMenu, StatisticsCoverTheWholeImageRegion) {
  struct Case {
    int rows, columns;
    double zoom;
    const char* count, *mean, *max;
  } cases[] = {
      {4, 5, 1, "N pix=20.000000 (5 x 4)", "I med=9.500000e+00", "max=1.900000e+01"},
      // Image pixels are counted whatever the zoom: the view's 80 or 5 pixels are not.
      {4, 5, 2, "N pix=20.000000 (5 x 4)", "I med=9.500000e+00", "max=1.900000e+01"},
      {4, 5, 0.5, "N pix=20.000000 (5 x 4)", "I med=9.500000e+00", "max=1.900000e+01"},
      {1, 1, 1, "N pix=1.000000 (1 x 1)", "I med=3.000000e+00    (sum=3.000000e+00)", "max=3.000000e+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " zoom " << c.zoom);
    put("ramp", c.rows, c.columns, [&](int i, int j) { return c.rows * c.columns == 1 ? 3 : i * c.columns + j; });
    arg1().set_zoom(c.zoom);
    const std::string out = run({"Image", "statistics"});
    EXPECT_NE(out.find(c.count), std::string::npos) << out;
    EXPECT_NE(out.find(c.mean), std::string::npos) << out;
    EXPECT_NE(out.find(c.max), std::string::npos) << out;
  }
  // At zoom 0.5 a spike of 100 at an odd pixel of 40 x 60 is seen, at its image pixel, with every
  // one of the 2400 pixels counted.
  put("spike", 40, 60, [](int i, int j) { return i == 7 && j == 9 ? 100.0 : 1.0; });
  arg1().set_zoom(0.5);
  const std::string spike = run({"Image", "statistics"});
  EXPECT_NE(spike.find("N pix=2400.000000 (60 x 40)"), std::string::npos) << spike;
  EXPECT_NE(spike.find("max=1.000000e+02"), std::string::npos) << spike;
  EXPECT_NE(spike.find("xmax 7.000000 ymax 9.000000"), std::string::npos) << spike;
  // "all (no bord)" leaves the last row and column out; "really all" takes them.
  put("ramp", 4, 5, [](int i, int j) { return i * 5 + j; });
  run({"Edit", "select ", "all (no bord)"});
  EXPECT_NE(run({"Image", "statistics"}).find("N pix=12.000000 (4 x 3)"), std::string::npos);
  run({"Edit", "select ", "really all"});
  EXPECT_NE(run({"Image", "statistics"}).find("N pix=20.000000 (5 x 4)"), std::string::npos);
  // A region wholly past the image's columns holds no pixel: refused, with no figures printed.
  arg1().set_roi(image_rect{7, 1, 10, 3});
  marvitel::testing::respond_message(ui::mrOk, "statistics: the region of arg1 holds no pixel of the image");
  EXPECT_EQ(run({"Image", "statistics"}).find("N pix="), std::string::npos);
}
