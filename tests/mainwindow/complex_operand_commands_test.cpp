// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on a complex operand, run through their menu paths: each takes the complex value (its
// modulus, its phase or both planes) or refuses saying which plane it reads. Expected values are
// closed forms of the operand's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

using menu_testing::MenuFixture;

class ComplexOperands : public MenuFixture {
 protected:
  // A complex image from a function of the pixel.
  int put_complex(const char* name, int rows, int columns, const std::function<std::complex<double>(int, int)>& z,
                  double extent_x = 0, double extent_y = 0) {
    return put(
        name, rows, columns, [&](int i, int j) { return z(i, j).real(); }, [&](int i, int j) { return z(i, j).imag(); },
        extent_x, extent_y);
  }
};

// Operations > Math > log of a complex pixel is ln|z|: 0 for i, ln(2 sqrt 2) for 2 + 2i, ln 5 for
// 3 + 4i (the real plane alone gave -46.05 for i).
TEST_F(ComplexOperands, LogTakesTheModulus) {
  const std::complex<double> z[3] = {{0, 1}, {2, 2}, {3, 4}};
  put_complex("z", 1, 3, [&](int, int j) { return z[j]; });
  run({"Operations", "Math", "log"});
  ASSERT_EQ(arg1().ny, 3);
  EXPECT_NEAR(arg1().re[0][0], 0.0, 1e-6);
  EXPECT_NEAR(arg1().re[0][1], std::log(2 * std::sqrt(2.0)), 1e-6);
  EXPECT_NEAR(arg1().re[0][2], std::log(5.0), 1e-6);
}

// Tools > Trasform > thereshold reads the modulus: a spot of 18 + 24i (modulus 30) on 1 + 1i
// (modulus 1.41) survives a threshold of 10 whole, and binarised is a real mask of 1 on the spot.
TEST_F(ComplexOperands, ThresholdReadsTheModulus) {
  auto spot = [](int i, int j) { return i == 2 && j == 3 ? std::complex<double>(18, 24) : std::complex<double>(1, 1); };
  for (const int binarise : {0, 1}) {
    put_complex("spot", 5, 6, spot);
    answer({"10", "0"}, {binarise, -1, 0});
    run({"Tools", "Trasform", "thereshold"});
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, 5);
    if (binarise == 1) {
      EXPECT_EQ(r.type, 1);
      EXPECT_EQ(r.re[2][3], 1.0f);
    } else {
      ASSERT_EQ(r.type, 2);
      EXPECT_EQ(r.re[2][3], 18.0f);
      EXPECT_EQ(r.im[2][3], 24.0f);
    }
    EXPECT_EQ(r.re[0][0], 0.0f) << binarise;
    if (r.type == 2) {
      EXPECT_EQ(r.im[0][0], 0.0f);
    }
  }
}

// Tools > Trasform > dicretelevels gives the N levels asked, equally spaced from the least to the
// largest value (0..46 in 4 levels: 0, 46/3, 92/3, 46); a complex image is quantised by its modulus
// with its phase kept. The dialog asks the count only.
TEST_F(ComplexOperands, DiscreteLevelsGiveTheLevelsAskedOnTheModulus) {
  for (const bool complex : {false, true}) {
    const double phase = 0.6;
    auto value = [](int, int j) { return static_cast<double>(j); };  // 0 .. 46
    if (complex)
      put_complex("ramp", 1, 47, [&](int i, int j) { return std::polar(value(i, j), phase); });
    else
      put("ramp", 1, 47, value);
    answer({"4"});
    run({"Tools", "Trasform", "dicretelevels"});
    const immagini& r = arg1();
    ASSERT_EQ(r.ny, 47);
    std::set<long> levels;
    for (int j = 0; j < 47; j++) {
      const double modulus = complex ? std::hypot(r.re[0][j], r.im[0][j]) : r.re[0][j];
      // numpy: k = minimum(floor(v / 46 * 4), 3); level = k * 46 / 3
      const double k = std::min(std::floor(j / 46.0 * 4), 3.0);
      EXPECT_NEAR(modulus, k * 46.0 / 3, 1e-4) << j;
      if (complex && modulus > 0) {
        EXPECT_NEAR(std::atan2(r.im[0][j], r.re[0][j]), phase, 1e-5) << j;
      }
      levels.insert(std::lround(modulus * 1000));
    }
    EXPECT_EQ(levels.size(), 4u) << complex;
  }
}

// Profiles > max_along_y of re 1, im 5 is the largest modulus sqrt 26; sum_along_x and sum_along_y
// refuse a complex image, naming the plane they read, and add nothing.
TEST_F(ComplexOperands, ColumnProfilesTakeTheModulusOrRefuse) {
  put_complex("z", 4, 5, [](int, int) { return std::complex<double>(1, 5); }, 4, 5);
  const int curves = form->profiles.get_count();
  run({"Tools", "Profiles", "max_along_y "});
  ASSERT_EQ(form->profiles.get_count(), curves + 1);
  const profili& p = form->profiles.get_item(curves);
  for (int k = 0; k < p.get_len(); k++) EXPECT_NEAR(p.get_y(k), std::sqrt(26.0), 1e-5);
  for (const char* command : {"sum_along_x", "sum_along_y"}) {
    respond_message(ui::mrOk, "is complex: it reads the real plane only");
    run({"Tools", "Profiles", command});
    EXPECT_EQ(form->profiles.get_count(), curves + 1) << command;
  }
}

// The line profile reads the component the display shows: on re 0, im 2i + 3j, the imaginary
// component along row 10 from column 10 to 40 is 20 + 3j + 2*10 = 50 .. 140.
TEST_F(ComplexOperands, LineProfileReadsTheShownComponent) {
  put_complex("z", 32, 48, [](int i, int j) { return std::complex<double>(0, 2.0 * i + 3.0 * j); }, 32, 48);
  for (const int component : {1, 2}) {
    arg1().set_component(component);
    profili p;
    p.set_start_point(10, 10);
    p.line_profile(arg1(), 40, 10, 0);
    ASSERT_EQ(p.get_len(), 31);
    for (int k = 0; k < p.get_len(); k++) EXPECT_NEAR(p.get_y(k), 20.0 + 3.0 * (10 + k), 1e-3) << k;
  }
}

// File > Save Image as .txt or .dat of a complex image is refused (a text file holds one plane)
// and writes nothing; a real image is written as before.
TEST_F(ComplexOperands, SaveImageAsTextRefusesAComplexImage) {
  const auto dir = std::filesystem::temp_directory_path() / ("marvitel-complex-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"c.txt", "c.dat"}) {
    put_complex("z", 3, 4, [](int i, int j) { return std::complex<double>(i, j); });
    const std::string path = (dir / name).string();
    marvitel::testing::respond_save_file(path);
    respond_message(ui::mrOk, "is complex");
    form->saveImage2Click(nullptr);
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
  std::filesystem::remove_all(dir);
}

// Tools > Normalize > to ref area on 3 + 4i with a background of 1: the region's RMS modulus less
// the background is 4, and the background is a real offset: (3 + 4i - 1) / 4 = 0.5 + 1i.
TEST_F(ComplexOperands, ToRefAreaSubtractsTheBackgroundFromTheRealPlaneOnly) {
  put_complex("z", 8, 8, [](int, int) { return std::complex<double>(3, 4); });
  arg1().set_background(1);
  arg1().set_roi(image_rect{0, 0, 4, 4});
  run({"Tools", "Normalize", "to ref area"});
  EXPECT_FLOAT_EQ(arg1().re[5][5], 0.5f);
  EXPECT_FLOAT_EQ(arg1().im[5][5], 1.0f);
}

// Tools > Trasform > Unwrap of the wave 2 exp(0.5 i row) (32 x 24) unwraps its phase: column 0 reads
// 0, 0.5, 1.0, ... 15.5 plus one constant, a real image.
TEST_F(ComplexOperands, UnwrapOfAWaveUnwrapsItsPhase) {
  put_complex("wave", 32, 24, [](int i, int) { return std::polar(2.0, 0.5 * i); });
  run({"Tools", "Trasform", "Unwrap"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 32);
  EXPECT_EQ(r.type, 1);
  const double c = r.re[0][0];
  for (int i = 0; i < 32; i++)
    for (int j : {0, 11, 23}) EXPECT_NEAR(r.re[i][j] - c, 0.5 * i, 1e-4) << i << "," << j;
}

// Special > Quarv > Unwrap2 of a wave exp(i psi) gives psi in [0, 2 pi), a real image.
TEST_F(ComplexOperands, Unwrap2OfAWaveGivesItsPhaseFrom0To2Pi) {
  auto psi = [](int i, int j) { return -3.0 + 0.2 * i + 0.05 * j; };  // -3 .. 3.15: both sides of 0
  put_complex("wave", 31, 5, [&](int i, int j) { return std::polar(1.5, psi(i, j)); });
  run({"Special", "Quarv", "Unwrap2"});
  const immagini& r = arg1();
  EXPECT_EQ(r.type, 1);
  for (int i = 0; i < 31; i++)
    for (int j = 0; j < 5; j++) {
      const double want = std::fmod(psi(i, j) + 2 * M_PI, 2 * M_PI);  // numpy: np.mod(psi, 2 pi)
      EXPECT_NEAR(r.re[i][j], want, 1e-5) << i << "," << j;
    }
}

// Commands of real values refuse a complex operand, naming the plane they read, and add nothing:
// Math > mod, sign, peak, singleline, sign(sin(x1)), Differential > Gradient and Curl (whose result
// fills both planes from a real image) and Mask > Inverse.
TEST_F(ComplexOperands, RealValueCommandsRefuseAComplexOperand) {
  const std::vector<std::string> cases[] = {
      {"Operations", "Math", "mod"},          {"Operations", "Math", "sign"},
      {"Operations", "Math", "peak"},         {"Operations", "Math", "singleline"},
      {"Operations", "Math", "sign(sin(x1))"}, {"Operations", "Differential", "Gradient"},
      {"Operations", "Differential", "Curl"}, {"Tools", "Mask", "Inverse"}};
  put_complex("mask", 4, 4, [](int i, int j) { return std::complex<double>((i + j) % 2, 1); });
  for (const std::vector<std::string>& path : cases) {
    const int count = form->archive.count();
    respond_message(ui::mrOk, "is complex: it reads");
    run(path);
    EXPECT_EQ(form->archive.count(), count) << path.back();
  }
}

// Mask > Masked average of 1 + 2i prints both planes of the average.
TEST_F(ComplexOperands, MaskedAveragePrintsTheComplexAverage) {
  const int image = put_complex("z", 4, 4, [](int, int) { return std::complex<double>(1, 2); });
  const int mask = put("mask", 4, 4, [](int i, int) { return i < 2 ? 1.0 : 0.0; });
  set_arg(2, mask);
  form->archive.arg_index[0] = image;
  const std::string out = run({"Tools", "Mask", "Masked average"});
  EXPECT_NE(out.find("average=1.000000 + i 2.000000"), std::string::npos) << out;
}

// Tools > Spec_curves > Random on a complex template gives a real image of values in [min, max].
TEST_F(ComplexOperands, RandomOnAComplexTemplateIsReal) {
  put_complex("z", 6, 7, [](int, int) { return std::complex<double>(1, 2); });
  answer({"50", "400"});
  run(menu_testing::spec_curves({"Random"}));
  const immagini& r = arg1();
  EXPECT_EQ(r.type, 1);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 7; j++) {
      EXPECT_GE(r.re[i][j], 50.0f);
      EXPECT_LE(r.re[i][j], 400.0f);
    }
}

// SORT_GEN > S1 on a complex arg1 takes the slopes from its modulus: |z| = 1 + j over a phase that
// turns the real plane negative; the ramp about row 5 is k |z|-normalised, (j / 5) k for k = -5 .. 4.
TEST_F(ComplexOperands, S1TakesTheSlopesFromTheModulus) {
  put_complex("z", 30, 6, [](int i, int j) { return std::polar(1.0 + j, 0.4 * i + 0.9 * j); });
  answer({"1", "0"});
  run(menu_testing::spec_curves({"morva2", "SORT_GEN", "S1"}));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 30);
  for (int k = -5; k < 5; k++)
    for (int j = 0; j < 6; j++) EXPECT_NEAR(r.re[5 + k][j], j / 5.0 * k, 1e-5) << k << "," << j;
}

// Tools > Spec_curves > Morva3 > Dither reads the modulus: pixels of the least modulus (1) are
// always 0, pixels of the largest (3, whose real plane is negative) always 1.
TEST_F(ComplexOperands, DitherReadsTheModulus) {
  put_complex("z", 10, 10, [](int i, int) { return i < 5 ? std::polar(1.0, 0.3) : std::polar(3.0, 2.5); });
  run(menu_testing::spec_curves({"Morva3", "Dither"}));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 10);
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++) EXPECT_EQ(r.re[i][j], i < 5 ? 0.0f : 1.0f) << i << "," << j;
}

// Special > TIE -> > CalcM1 of a phase that is not periodic, the ramp phi = a x + b y (x down the
// rows, y along the columns, in A): its gradient is (a, b) everywhere, the border included, and the
// normalised kernel turns a constant gradient into the constant magnetisation (a, -b). The real
// image phi and the wave exp(i phi) give it alike (the periodic difference across the border gave a
// step of 12.57/A on row 0 of one path only).
TEST_F(ComplexOperands, CalcM1OfARampIsConstantOnBothPaths) {
  const int rows = 128, columns = 96;
  const double dx = 0.5, dy = 0.7, a = 0.05, b = -0.03;  // rad/A, under pi per pixel
  auto phi = [&](int i, int j) { return a * i * dx + b * j * dy; };
  for (const bool wave : {false, true}) {
    if (wave)
      put_complex("wave", rows, columns, [&](int i, int j) { return std::polar(1.0, phi(i, j)); }, rows * dx, columns * dy);
    else
      put("phase", rows, columns, phi, nullptr, rows * dx, columns * dy);
    run({"Special", "TIE ->", "CalcM1"});
    const immagini& m = arg1();
    ASSERT_EQ(m.type, 2);
    double worst = 0;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        worst = std::max({worst, std::fabs(m.re[i][j] - a), std::fabs(m.im[i][j] + b)});
    EXPECT_LT(worst, 1e-4) << (wave ? "wave" : "phase");
  }
}

}  // namespace
