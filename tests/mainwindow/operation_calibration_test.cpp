// SPDX-License-Identifier: GPL-3.0-or-later
// Units and centre of what the Fourier, filter, swap and geometric commands make, read where the
// user reads them: the status bar's x-y read-out over the result, against the lengths and
// frequencies known from the pixel sizes and the lattice put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "platform/gfx/bitmap.h"

namespace {

namespace mt = marvitel::testing;
constexpr double pi = 3.14159265358979323846;

// 64 rows of 0.2 A and 128 columns of 0.3 A unless a test says otherwise.
constexpr int rows = 64, columns = 128;

class OperationCalibration : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    form->edit_options().pix_unit = 1;
  }
  // The read-out over the first view at column x, row y: the two lengths (printed to three
  // digits) and their units, against the values wanted.
  void expect_readout(int x, int y, double want_x, const char* ux, double want_y, const char* uy) {
    ::testing::internal::CaptureStdout();
    form->immago1->user_mouse_move({}, x, y);
    ::testing::internal::GetCapturedStdout();
    const std::string text = form->StatusBar1->PanelText(1);
    double lx = NAN, ly = NAN;
    char unit_x[20] = "", unit_y[20] = "";
    ASSERT_EQ(std::sscanf(text.c_str(), "x=%lf %19s y=%lf %19s", &lx, unit_x, &ly, unit_y), 4) << text;
    EXPECT_NEAR(lx, want_x, 0.0051 * std::max(std::fabs(want_x), 0.01)) << text;
    EXPECT_NEAR(ly, want_y, 0.0051 * std::max(std::fabs(want_y), 0.01)) << text;
    EXPECT_STREQ(unit_x, ux) << text;
    EXPECT_STREQ(unit_y, uy) << text;
  }
  // arg1 becomes entry `index` of list 1 (first) or 2 (second).
  void point_arg1(int index, int list) {
    form->archive.arg_index[0] = index;
    form->archive.arg_list[0] = list;
  }
};

double lattice(int i, int j) { return 1 + std::cos(2 * pi * j / 8) + 0.5 * std::cos(2 * pi * i / 16); }

// The detector and probe filters, the Wiener filters and "wien + low pass" give back an image in
// the operand's own space: at column 10, row 5 of 0.2 A pixels the read-out is 2 A and 1 A.
TEST_F(OperationCalibration, FilteredImagesReadInTheOperandsLengths) {
  const int x1 = put("blob", rows, columns, [](int i, int j) { return lattice(i, j) + 0.1 * ((i * 7 + j * 3) % 5); },
                     nullptr, rows * 0.2, columns * 0.2);
  form->param_table.set(18, 200);
  form->param_table.set(4, 40);
  form->param_table.set(6, 30);
  const std::vector<std::vector<std::string>> commands = {
      {"Operations", "Fourier", "Freq. filter (on image)", "detector filter"},
      {"Operations", "Fourier", "Freq. filter (on image)", "probe filter"},
      {"Operations", "Fourier", "wiener filterf", "type 1"},
      {"Operations", "Fourier", "wiener filterf", "type 2"},
      {"Operations", "Fourier", "wiener filterf", "wien + low pass"},
  };
  for (int method : {1, 0})
    for (const auto& path : commands) {
      SCOPED_TRACE(path.back() + " method " + std::to_string(method));
      form->edit_options().set_conv_meth = method;
      point_arg1(x1, 1);
      const int before = form->archive.count();
      run(path);
      ASSERT_GT(form->archive.count(), before);
      EXPECT_STREQ(arg1().unit_x, "A");
      EXPECT_STREQ(arg1().unit_y, "A");
      EXPECT_NEAR(arg1().size_x, rows * 0.2, 1e-4);
      EXPECT_NEAR(arg1().size_y, columns * 0.2, 1e-4);
      expect_readout(10, 5, 2, "A", 1, "A");
    }
}

// IDFT and IFFT of either forward transform bring the image back with its origin at pixel (0, 0)
// and lengths in A; the forward transforms read the lattice's frequencies in 1/A.
TEST_F(OperationCalibration, InverseTransformsReadLengthsFromPixelZero) {
  const int x1 = put("lattice", rows, columns, lattice, nullptr, rows * 0.2, columns * 0.3);
  const char* pairs[][2] = {{"FFT", "IFFT"}, {"FFT", "IDFT"}, {"DFT", "IFFT"}, {"DFT", "IDFT"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair[0]) + " then " + pair[1]);
    point_arg1(x1, 1);
    run({"Operations", "Fourier", pair[0]});
    ASSERT_STREQ(arg1().unit_x, "1/A");
    // Shown centred, the spot of period 8 columns (2.4 A) sits 16 columns right of the middle,
    // the one of period 16 rows (3.2 A) 4 rows below it.
    expect_readout(columns / 2 + 16, rows / 2 + 4, 1 / 2.4, "1/A", 1 / 3.2, "1/A");
    run({"Operations", "Fourier", pair[1]});
    EXPECT_STREQ(arg1().unit_x, "A");
    EXPECT_STREQ(arg1().unit_y, "A");
    EXPECT_FLOAT_EQ(arg1().centre[0], 0);
    EXPECT_FLOAT_EQ(arg1().centre[1], 0);
    expect_readout(10, 5, 3, "A", 1, "A");
    EXPECT_NEAR(arg1().re[5][10], lattice(5, 10), 1e-4);
  }
}

// An image calibrated in nm transforms into "1/nm" (the lattice's spots at 1/0.24 and 1/0.32 per
// nm) and back into "nm", whichever pair of transforms.
TEST_F(OperationCalibration, TransformsOfAnImageInNanometresReadInInverseNanometres) {
  const int x1 = put("lattice", rows, columns, lattice, nullptr, rows * 0.02, columns * 0.03);
  point_arg1(x1, 1);
  std::strcpy(arg1().unit_x, "nm");
  std::strcpy(arg1().unit_y, "nm");
  const char* pairs[][2] = {{"FFT", "IFFT"}, {"DFT", "IDFT"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair[0]) + " then " + pair[1]);
    point_arg1(x1, 1);
    run({"Operations", "Fourier", pair[0]});
    EXPECT_STREQ(arg1().unit_x, "1/nm");
    EXPECT_STREQ(arg1().unit_y, "1/nm");
    expect_readout(columns / 2 + 16, rows / 2 + 4, 1 / 0.24, "1/nm", 1 / 0.32, "1/nm");
    run({"Operations", "Fourier", pair[1]});
    EXPECT_STREQ(arg1().unit_x, "nm");
    EXPECT_STREQ(arg1().unit_y, "nm");
    EXPECT_NEAR(arg1().size_x, rows * 0.02, 1e-5);
    EXPECT_NEAR(arg1().size_y, columns * 0.03, 1e-5);
    expect_readout(10, 5, 0.3, "nm", 0.1, "nm");
  }
}

// Quadrant swaps of a transform keep "1/A" and read from the zero frequency, now in the middle:
// tool button 15's right button on the FFT, adj_FFT, and the swapped transfer function.
TEST_F(OperationCalibration, SwappedTransformsReadTheSpotFrequency) {
  const int x1 = put("lattice", rows, columns, lattice, nullptr, rows * 0.2, columns * 0.3);
  run({"Operations", "Fourier", "FFT"});
  ::testing::internal::CaptureStdout();
  form->tool_buttons[15]->user_mouse_down(ui::mbRight, {}, 2, 2);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), 3);
  EXPECT_EQ(arg1().centred, 0);
  EXPECT_STREQ(arg1().unit_x, "1/A");
  EXPECT_STREQ(arg1().unit_y, "1/A");
  // The unscaled transform of cos(2 pi j / 8) holds 0.5 x 8192 at the spot.
  EXPECT_NEAR(std::hypot(arg1().re[rows / 2][columns / 2 + 16], arg1().im[rows / 2][columns / 2 + 16]), 4096, 0.5);
  expect_readout(columns / 2 + 16, rows / 2, 1 / 2.4, "1/A", 0, "1/A");
  expect_readout(columns / 2, rows / 2 - 4, 0, "1/A", -1 / 3.2, "1/A");

  // adj_FFT of a power-of-two size: the swapped transform, zero frequency in the middle.
  point_arg1(x1, 1);
  run({"Operations", "Fourier", "adj_FFT"});
  EXPECT_EQ(arg1().centred, 0);
  EXPECT_NEAR(std::hypot(arg1().re[rows / 2][columns / 2 - 16], arg1().im[rows / 2][columns / 2 - 16]), 4096, 0.5);
  expect_readout(columns / 2 - 16, rows / 2, -1 / 2.4, "1/A", 0, "1/A");

  // adj_FFT of 48 x 96 columns of 0.25 A: tiled and cut to 256 x 256 (the cut 64 A wide), transformed.
  put("odd", 48, 96, [](int, int j) { return std::cos(2 * pi * j / 8); }, nullptr, 48 * 0.25, 96 * 0.25);
  run({"Operations", "Fourier", "adj_FFT"});
  ASSERT_EQ(arg1().nx, 256);
  EXPECT_STREQ(arg1().unit_x, "1/A");
  EXPECT_NEAR(arg1().size_y, 256 / 64.0, 1e-6);
  expect_readout(128 + 32, 128, 0.5, "1/A", 0, "1/A");  // period 2 A

  // The swapped transfer function: in 1/A, zero frequency in the middle.
  run({"Simulate", "CTF", "HRTEM ctf"});
  const immagini& ctf = arg1();
  EXPECT_STREQ(ctf.unit_x, "1/A");
  EXPECT_STREQ(ctf.unit_y, "1/A");
  const double dk = ctf.size_y / ctf.ny;  // 1/A per column
  expect_readout(ctf.ny / 2 + 10, ctf.nx / 2, 10 * dk, "1/A", 0, "1/A");
}

// Functions of a transform stay in its reciprocal units: the intensity, modulus and logarithm of
// the FFT read the spot's frequency where the FFT does.
TEST_F(OperationCalibration, FunctionsOfATransformKeepItsUnits) {
  put("lattice", rows, columns, lattice, nullptr, rows * 0.2, columns * 0.3);
  run({"Operations", "Fourier", "FFT"});
  const int fft = form->archive.arg_index[0];
  const std::vector<std::vector<std::string>> commands = {
      {"Operations", "Complex", "op ||x1||^2"}, {"Operations", "Complex", "op ||x1||"},
      {"Operations", "Math", "log"}};
  for (const auto& path : commands) {
    SCOPED_TRACE(path.back());
    point_arg1(fft, 2);
    run(path);
    EXPECT_STREQ(arg1().unit_x, "1/A");
    EXPECT_STREQ(arg1().unit_y, "1/A");
    // The spot where the result's display shows it: shifted by half when centred.
    const bool shifted = arg1().centred == 1;
    expect_readout(16 + (shifted ? columns / 2 : 0), 4 + (shifted ? rows / 2 : 0), 1 / 2.4, "1/A", 1 / 3.2, "1/A");
  }
}

// Tools > Trasform > rotate > rotate Any keeps the pixel size (0.25 A) and turns the centre with
// the pixel it marks: the brightest pixel of the rotated marker reads 0, 0 to within a pixel.
TEST_F(OperationCalibration, RotationByAnyAngleKeepsPixelSizeAndCentre) {
  put("marker", 40, 60, [](int i, int j) { return i == 20 && j == 30 ? 100.0 : 0.0; }, nullptr, 40 * 0.25,
      60 * 0.25);
  arg1().centre[0] = 30;
  arg1().centre[1] = 20;
  answer({"0.5"});
  run({"Tools", "Trasform", "rotate", "rotate Any"});
  const immagini& r = arg1();
  ASSERT_GT(r.nx, 40);
  EXPECT_NEAR(r.size_x / r.nx, 0.25, 1e-6);
  EXPECT_NEAR(r.size_y / r.ny, 0.25, 1e-6);
  int row = 0, column = 0;
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++)
      if (r.re[i][j] > r.re[row][column]) row = i, column = j;
  ::testing::internal::CaptureStdout();
  form->immago1->user_mouse_move({}, column, row);
  ::testing::internal::GetCapturedStdout();
  double lx = NAN, ly = NAN;
  ASSERT_EQ(std::sscanf(form->StatusBar1->PanelText(1).c_str(), "x=%lf A y=%lf", &lx, &ly), 2)
      << form->StatusBar1->PanelText(1);
  EXPECT_LE(std::fabs(lx), 0.25);
  EXPECT_LE(std::fabs(ly), 0.25);
}

// Tools > Trasform > 0-pad with the window centred moves the pixels into the middle of the
// 64 x 128 frame: the centre goes with them and the pixel size stays.
TEST_F(OperationCalibration, CentredZeroPaddingMovesTheCentreWithThePixels) {
  put("marks", 40, 100, [](int i, int j) { return 1000.0 * i + j + 1; }, nullptr, 40 * 0.2, 100 * 0.3);
  arg1().centre[0] = 30;
  arg1().centre[1] = 10;
  form->edit_options().set0pad = 1;
  run({"Tools", "Trasform", "0-pad"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 64);
  ASSERT_EQ(r.ny, 128);
  int row = -1, column = -1;
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++)
      if (r.re[i][j] == 10 * 1000 + 30 + 1) row = i, column = j;
  ASSERT_GE(row, 0);
  expect_readout(column, row, 0, "A", 0, "A");
  expect_readout(column + 2, row + 1, 2 * 0.3, "A", 0.2, "A");
}

// The sum, difference, product and quotient of two images keep the first one's centre: the
// read-out at the pixel it marks stays 0, 0.
TEST_F(OperationCalibration, ArithmeticKeepsTheFirstOperandsCentre) {
  const int x2 = put("flat", rows, columns, [](int, int) { return 2.0; }, nullptr, rows * 0.2, columns * 0.3);
  const int x1 = put("marks", rows, columns, [](int i, int j) { return i + j + 1.0; }, nullptr, rows * 0.2,
                     columns * 0.3);
  arg1().centre[0] = 100;
  arg1().centre[1] = 20;
  for (const char* command : {"op x1+x2", "op x1-x2", "op x1*x2", "op x1/x2"}) {
    SCOPED_TRACE(command);
    point_arg1(x1, 1);
    set_arg(2, x2);
    run({"Operations", "Simple math", command});
    expect_readout(100, 20, 0, "A", 0, "A");
    expect_readout(103, 22, 3 * 0.3, "A", 2 * 0.2, "A");
  }
}

// Image > add > scale_x and scale_y on pixels of 1 A across and 0.3 A down: the horizontal bar
// measures along the columns (10 nm = 100 pixels), the vertical one along the rows (2.5 nm =
// 83.3 pixels), each the first step of 0.2, 0.5, 1, 2, 5, ... (0.25, 0.5, 1, 2.5, ...) A above
// 0.4 of its box.
TEST_F(OperationCalibration, ScaleBarsMeasureAlongTheirOwnAxis) {
  put("flat", 100, 200, [](int i, int j) { return (i + j) % 3; }, nullptr, 100 * 0.3, 200 * 1.0);
  // Black pixels of the horizontal bar's middle row, then (the first bar taken off, as the two
  // boxes overlap) of the vertical bar's middle column.
  run({"Image", "add", "scale_x"});
  const image_rect h = arg1().bar_boxes[0];
  const int row = static_cast<int>(0.8 * (h.bottom - h.top) + h.top);
  int across = 0;
  for (int x = h.left; x < h.right; x++) across += arg1().bitmap->GetPixel(x, row) == 0;
  EXPECT_NEAR(across - 5, 100, 2);  // the 5-pixel pen reaches past each end
  run({"Image", "add", "scale_x"});
  run({"Image", "add", "scale_y"});
  const image_rect v = arg1().bar_boxes[1];
  const int column = static_cast<int>(v.left + 0.8 * (v.right - v.left));
  int down = 0;
  for (int y = v.top; y < v.bottom; y++) down += arg1().bitmap->GetPixel(column, y) == 0;
  EXPECT_NEAR(down - 5, 25 / 0.3, 2);
}

// FFT_line transforms each row on its own: the columns become frequencies (pixel 1 / (n d), unit
// "1/A", zero frequency at the middle column), the rows keep their 0.2 A pixels and their unit.
// IFFT_line brings the columns back.
TEST_F(OperationCalibration, RowTransformsTurnTheColumnsOnly) {
  const auto value = [](int i, int j) {
    return std::cos(2 * pi * 16 * j / columns) + 0.5 * std::sin(2 * pi * 5 * j / columns) + 0.01 * i;
  };
  put("rows", rows, columns, value, nullptr, rows * 0.2, columns * 0.3);
  run({"Operations", "Fourier", "FFT_line"});
  EXPECT_STREQ(arg1().unit_x, "A");
  EXPECT_STREQ(arg1().unit_y, "1/A");
  EXPECT_NEAR(arg1().pixel_size(0), 0.2, 1e-12);
  EXPECT_NEAR(arg1().pixel_size(1), 1 / (columns * 0.3), 1e-12);  // 0.0260417 1/A
  // numpy, the unscaled transform with the + exponent of row i, centred:
  // np.fft.fftshift(128 * np.fft.ifft(row)): row 40 holds 51.2 at column 64, +32i at 69, -32i at
  // 59 and 64 at 80 and 48.
  const struct {
    int column;
    double re, im;
  } spots[] = {{64, 51.2, 0}, {69, 0, 32}, {59, 0, -32}, {80, 64, 0}, {48, 64, 0}};
  for (const auto& s : spots) {
    EXPECT_NEAR(arg1().re[40][s.column], s.re, 2e-3) << s.column;
    EXPECT_NEAR(arg1().im[40][s.column], s.im, 2e-3) << s.column;
  }
  // The read-out: frequency 16 / (128 x 0.3 A) = 0.41667 1/A along x, row 40 at 8 A along y.
  expect_readout(columns / 2 + 16, 40, 16 / (columns * 0.3), "1/A", 40 * 0.2, "A");
  run({"Operations", "Fourier", "IFFT_line"});
  EXPECT_STREQ(arg1().unit_x, "A");
  EXPECT_STREQ(arg1().unit_y, "A");
  EXPECT_NEAR(arg1().pixel_size(1), 0.3, 1e-9);
  EXPECT_NEAR(arg1().re[5][10], value(5, 10), 1e-4);
  expect_readout(10, 5, 3, "A", 1, "A");
}

// Flips and the quarter turn take the centre with the pixel it marks, on an oblong image: the
// read-out there is 0, 0, and one step off it is one pixel of each axis of the result.
TEST_F(OperationCalibration, FlipsAndQuarterTurnKeepTheCentreOnItsPixel) {
  const int x1 = put("marks", rows, columns, [](int i, int j) { return i * 1000 + j; }, nullptr, rows * 0.2,
                     columns * 0.3);
  arg1().centre[0] = 100;  // x, the column
  arg1().centre[1] = 20;   // y, the row
  const char* commands[] = {"flip hor", "flip ver", "rotate +90"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    point_arg1(x1, 1);
    run({"Tools", "Trasform", "rotate", command});
    const immagini& r = arg1();
    int row = -1, column = -1;
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++)
        if (r.re[i][j] == 20 * 1000 + 100) row = i, column = j;
    ASSERT_GE(row, 0);
    EXPECT_FLOAT_EQ(r.centre[0], column);
    EXPECT_FLOAT_EQ(r.centre[1], row);
    // The quarter turn makes the old rows (0.2 A) the columns.
    const bool turned = std::string(command) == "rotate +90";
    const double px = turned ? 0.2 : 0.3, py = turned ? 0.3 : 0.2;
    expect_readout(column, row, 0, "A", 0, "A");
    expect_readout(column + 3, row + 2, 3 * px, "A", 2 * py, "A");
  }
}

}  // namespace
