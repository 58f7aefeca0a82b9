// SPDX-License-Identifier: GPL-3.0-or-later
// stemslic3 and driver: files independent of the core count, the data cube read
// back through the three readers, the driver's single configuration against stemslic2, the fall of
// the thermal spread with the number of configurations, and the refusal of bad arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image3D.h"
#include "image/immagini.h"
#include "platform/os/process.h"
#include "profile/profili.h"
#include "../support/paths.h"
#include "../support/file_text.h"

namespace {

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

using testfiles::slurp;

// Runs a built program with its arguments and answer file (none when empty), standard error
// dropped; the exit status.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& answers) {
  if (!answers.empty()) put("answers.txt", answers);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite(program), args, answers.empty() ? "" : "answers.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return status;
}

// Au and Si columns in an 8 A cell, 2 A slices, 64 x 64 potentials; `rms` the displacement column.
void crystal(const char* rms) {
  put("cella1.dat", std::string("8 8 2\n0\n79\n1 0.25 0.5 ") + rms + "\n1 0.25 0.0 " + rms + "\n\n14\n1 0.75 0.5 " + rms +
                        "\n1 0.75 0.0 " + rms + "\n\n\n");
}

const char* kPot = "cella1.dat\npot1t.tif\n64 64\n1 1 1\nn\n";
const char* kPotWarm = "cella1.dat\npot1t.tif\n64 64\n1 1 1\ny\n300.00\n";

// An image scan of `repeats` slices, a thickness step of 4 A and two equal rings over 30-60 mrad
// (inside the band limit of the 64-sample window over 8 A, about 67 mrad).
std::string scan_answers(int repeats, const std::string& scan) {
  return std::to_string(repeats) + "[1]\npot1t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n64 64\n"
         "0.000 0.000\nn\n4\n-2\n30.000000 60.000000\ndetected.tif\n" + scan + "\n\n\n";
}

// Two text files that hold the same words and, token by token, numbers equal within single-precision
// rounding of the largest number in them (runs on other thread counts may round otherwise).
::testing::AssertionResult same_numbers(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::vector<std::string> ta, tb;
  for (std::string t; ia >> t;) ta.push_back(t);
  for (std::string t; ib >> t;) tb.push_back(t);
  if (ta.size() != tb.size()) return ::testing::AssertionFailure() << ta.size() << " vs " << tb.size() << " tokens";
  auto number = [](const std::string& t, double& v) {
    std::istringstream in(t);
    return static_cast<bool>(in >> v) && in.eof();
  };
  double largest = 0, worst = 0;
  for (size_t k = 0; k < ta.size(); k++) {
    double x = 0, y = 0;
    const bool nx = number(ta[k], x), ny = number(tb[k], y);
    if (nx != ny || (!nx && ta[k] != tb[k]))
      return ::testing::AssertionFailure() << "token " << k << ": " << ta[k] << " vs " << tb[k];
    if (!nx) continue;
    largest = std::max(largest, std::fabs(x));
    worst = std::max(worst, std::fabs(x - y));
  }
  if (worst > 1e-5 * largest) return ::testing::AssertionFailure() << "differ by " << worst << " of " << largest;
  return ::testing::AssertionSuccess();
}

double rms_difference(const immagini& a, const immagini& b) {
  double s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += std::pow(double(a.re[i][j]) - b.re[i][j], 2);
  return std::sqrt(s / (a.nx * a.ny));
}

profili flat() {
  profili p;
  p.add_point(0, 1);
  p.add_point(1000, 1);
  return p;
}

}  // namespace

TEST(Stemslic3, CoreCountChangesNothingAndTheCubeReadsBack) {
  crystal("0");
  ASSERT_EQ(run("atompot", {}, kPot), 0);
  const std::string answers = scan_answers(6, "0 8 0 8 5 3");
  ASSERT_EQ(run("stemslic3", {"1"}, answers), 0);
  const std::string cube1 = slurp("detected.cub");
  immagini one, four;
  ASSERT_EQ(one.read_t32("detected.tif"), 0);
  ASSERT_EQ(run("stemslic3", {"4"}, answers), 0);
  EXPECT_TRUE(same_numbers(slurp("detected.cub"), cube1));
  ASSERT_EQ(four.read_t32("detected.tif"), 0);
  ASSERT_EQ(one.nx, 5);
  ASSERT_EQ(one.ny, 3);
  double largest = 0;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 3; j++) largest = std::max(largest, std::fabs(double(one.re[i][j])));
  EXPECT_GT(largest, 0);
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(one.re[i][j], four.re[i][j], 1e-5 * largest);
  // The same scan through stemslic: ring 0 at the end.
  ASSERT_EQ(run("stemslic", {}, answers), 0);
  immagini plain;
  ASSERT_EQ(plain.read_t32("detected.tif"), 0);
  EXPECT_NEAR(plain.re[2][1], one.re[2][1], 1e-6);

  // Records at 4 A steps of 2 A slices: 2, 4 and the end, 6; two rings 30-45 and 45-60 mrad.
  testing::internal::CaptureStdout();
  image3D stack;
  ASSERT_EQ(stack.read_cube("detected.cub", 0.030, 0.045, 0, flat(), 0, 8), 0);
  immagini both;
  ASSERT_EQ(both.read_cube_slice("detected.cub", 0.030, 0.060, 2, 0, flat()), 0);
  immagini series;
  ASSERT_EQ(series.read_stem_result("detected.cub", 0, 0, 0, 0, 0, 1, 8), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(stack.slices(), 4);
  const float words_29[] = {2, 4, 6};
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(stack.get_slice(k + 1).params[29], words_29[k]);
    EXPECT_FLOAT_EQ(stack.get_slice(k + 1).params[33], 1.f);
    EXPECT_FLOAT_EQ(stack.get_slice(k + 1).params[8], plain.params[8]);
  }
  EXPECT_GT(stack.get_slice(1).params[8], 0.f);  // the potentials' resolution
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_NEAR(stack.get_slice(3).re[i][j], one.re[i][j], 1e-6);  // ring 0 at the end
      EXPECT_EQ(stack.get_slice(4).re[i][j], 1.f);                   // counts
      EXPECT_GT(both.re[i][j], one.re[i][j]);                         // both rings
    }
  EXPECT_STREQ(stack.get_slice(4).name, "counts");
  ASSERT_EQ(series.nx, 2);
  ASSERT_EQ(series.ny, 3);
  double mean = 0;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 3; j++) mean += one.re[i][j] / 15.0;
  EXPECT_NEAR(series.re[0][2], mean, 1e-6);
  EXPECT_GT(series.re[0][2], series.re[0][0]);  // the dark field grows with thickness
}

TEST(Driver, OneConfigurationEqualsStemslic2) {
  crystal("0.1");
  put("pot1t.sc", kPotWarm);
  const std::string answers = scan_answers(4, "0 8 0 8 3 3");
  setenv("MARVITEL_SUITE_SEED", "11", 1);
  ASSERT_EQ(run("stemslic2", {}, answers), 0);
  immagini single, config;
  ASSERT_EQ(single.read_t32("detected.tif"), 0);
  std::filesystem::remove("detected.tif");
  put("stem_th", answers);
  ASSERT_EQ(run("driver", {"1"}, ""), 0);
  ASSERT_EQ(config.read_t32("config.tif"), 0);
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
  EXPECT_TRUE(std::filesystem::exists("config.cub"));
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(config.re[i][j], single.re[i][j], 1e-6) << i << j;
  unsetenv("MARVITEL_SUITE_SEED");

  // Bad counts and a missing answer file: exit status, no result.
  std::filesystem::remove("config.tif");
  EXPECT_EQ(run("driver", {"zero"}, ""), 1);
  EXPECT_EQ(run("driver", {"0"}, ""), 1);
  EXPECT_EQ(run("driver", {}, ""), 1);
  EXPECT_EQ(run("stemslic3", {"-2"}, answers), 1);
  std::filesystem::remove("stem_th");
  EXPECT_EQ(run("driver", {"2"}, ""), 2);
  EXPECT_FALSE(std::filesystem::exists("config.tif"));
}

TEST(Driver, ThermalSpreadFallsAsOneOverTheRootOfTheConfigurations) {
  // Sixteen columns of Au and Si with large displacements, so that the configurations differ much
  // and the spread has many degrees of freedom.
  std::string cell = "8 8 2\n0\n79\n";
  for (double x : {0.0, 0.5})
    for (double y : {0.0, 0.25, 0.5, 0.75}) cell += "1 " + std::to_string(x) + " " + std::to_string(y) + " 0.15\n";
  cell += "\n14\n";
  for (double x : {0.25, 0.75})
    for (double y : {0.125, 0.375, 0.625, 0.875}) cell += "1 " + std::to_string(x) + " " + std::to_string(y) + " 0.15\n";
  put("cella1.dat", cell + "\n\n");
  put("pot1t.sc", kPotWarm);
  put("stem_th", scan_answers(2, "0 8 0 8 6 6"));
  // The spread between the averages of two seeds, pooled over eight pairs of seeds.
  constexpr int kPairs = 8;
  auto spread = [](int n) {
    double s2 = 0;
    for (int pair = 0; pair < kPairs; pair++) {
      immagini a, b;
      setenv("MARVITEL_SUITE_SEED", std::to_string(100 + 2 * pair).c_str(), 1);
      EXPECT_EQ(run("driver", {std::to_string(n)}, ""), 0);
      a.read_t32("config.tif");
      setenv("MARVITEL_SUITE_SEED", std::to_string(101 + 2 * pair).c_str(), 1);
      EXPECT_EQ(run("driver", {std::to_string(n)}, ""), 0);
      b.read_t32("config.tif");
      EXPECT_FLOAT_EQ(a.params[33], static_cast<float>(n));
      s2 += std::pow(rms_difference(a, b), 2);
    }
    return std::sqrt(s2 / kPairs);
  };
  const double s4 = spread(4), s16 = spread(16);
  unsetenv("MARVITEL_SUITE_SEED");
  ASSERT_GT(s16, 0);
  EXPECT_GT(s4 / s16, 1.6) << s4 << " " << s16;
  EXPECT_LT(s4 / s16, 2.4) << s4 << " " << s16;
}
