// SPDX-License-Identifier: GPL-3.0-or-later
// FIB stream files: full and simple export, the point limit and the step, and import into the 4096 x 4096 field.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "tests/image/tiff_builder.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  const auto b = file_bytes(path);
  std::istringstream in(std::string(b.begin(), b.end()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(FibStream, FullExportPositionsAndCount) {
  immagini image(10, 10, 1);
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++) image.re[i][j] = static_cast<float>(i + j);
  image.re[0][0] = 1.0f;  // minimum 0 sits at (0, 1) and (1, 0): those two have level 0
  image.re[0][1] = 0.0f;
  image.re[1][0] = 0.0f;
  testing::internal::CaptureStdout();
  const int n = image.write_fib("FIB.txt", 2, 1350, 1, 2048, 100, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 98);
  const auto lines = lines_of("FIB.txt");
  ASSERT_EQ(lines.size(), 3u + 98u);
  EXPECT_EQ(lines[0], "s16");
  EXPECT_EQ(lines[1], "100");
  EXPECT_EQ(lines[2], "98");
  EXPECT_EQ(lines[3], "5\t2038\t2038\t");  // pixel (0, 0): level 100 x 1 / 18
  EXPECT_EQ(lines.back(), "100\t2056\t2056\t");
  EXPECT_NE(console.find("n actual =98 ( calculated 98)\n"), std::string::npos);
  EXPECT_NE(console.find("FIB file written (98 pts)!\n"), std::string::npos);

  // A minimum level drops the faint points: 55 of the 100 reach level 50 (i + j >= 9, less the
  // corner set to 1). Pixel (9, 9) lies at 2048 - 500 + 9 x 100 = 2448 along both axes.
  EXPECT_EQ(image.write_fib("c.txt", 100, 1000, 1, 2048, 100, 50), 55);
  const auto kept = lines_of("c.txt");
  EXPECT_EQ(kept[2], "55");
  EXPECT_EQ(kept.back(), "100\t2448\t2448\t");
}

// A pattern wider than center +- limit is refused (its outer points used to be piled onto the
// border: step 300 on 10 pixels spans 548 to 3248 against 1048 .. 3048), and so is a pixel that is
// no number (it used to be left out). Nothing is written.
TEST(FibStream, PatternsBeyondTheLimitAndPixelsThatAreNoNumberAreRefused) {
  immagini image(10, 10, 1);
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++) image.re[i][j] = static_cast<float>(i + j);
  std::remove("c.txt");
  marvitel::testing::respond_message(ui::mrOk, "spans beam addresses 548 to 3248, beyond the center 2048 +- limit 1000");
  EXPECT_EQ(image.write_fib("c.txt", 300, 1000, 1, 2048, 100, 0), -1);
  image.re[3][4] = std::numeric_limits<float>::quiet_NaN();
  marvitel::testing::respond_message(ui::mrOk, "not a finite number at row 3, column 4");
  EXPECT_EQ(image.write_fib("c.txt", 10, 1000, 1, 2048, 100, 0), -1);
  EXPECT_FALSE(std::ifstream("c.txt").good());
}

// Pixels of 0.5 x 0.8 A keep their shape: the address step along the columns is the typed step
// times 0.8 / 0.5. A 3 x 5 pattern at step 10 lies at rows 2048 - 15 + 10 i and columns
// 2048 - 40 + 16 j (the half-width floor(16 x 5 / 2) = 40).
TEST(FibStream, OblongPixelsKeepTheirAspect) {
  immagini image(3, 5, 1);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 5; j++) image.re[i][j] = 1.0f + static_cast<float>(i * 5 + j);
  image.set_size(1.5, 4.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.write_fib("o.txt", 10, 1000, 1, 2048, 100, 0), 14);  // the minimum has level 0
  testing::internal::GetCapturedStdout();
  const auto lines = lines_of("o.txt");
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3].substr(lines[3].find('\t')), "\t2033\t2024\t");  // pixel (0, 1)
  EXPECT_EQ(lines.back(), "100\t2053\t2072\t");
  std::remove("o.txt");
}

TEST(FibStream, PointLimitStopsTheExport) {
  immagini image(1001, 1000, 1);
  for (int i = 0; i < 1001; i++)
    for (int j = 0; j < 1000; j++) image.re[i][j] = 1.0f + static_cast<float>(j % 7);
  image.re[0][0] = 0.0f;
  // An earlier pattern under the same name survives a refused export, and no partial file is left.
  {
    std::ofstream earlier("big.txt");
    earlier << "s16\n100\n1\n5\t1\t1\t\n";
  }
  marvitel::testing::respond_message(ui::mrOk, "too many points (1000999)");
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.write_fib("big.txt", 1, 1350, 1, 2048, 100, 0), -1);  // 1,000,999 points > 1,000,000
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("too many points( 1000999)!"), std::string::npos);
  EXPECT_EQ(lines_of("big.txt").size(), 4u);
  EXPECT_EQ(lines_of("big.txt")[3], "5\t1\t1\t");
  EXPECT_FALSE(std::ifstream("big.txt.part").good());
  // With a limit above 5000 the point limit is ten million.
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.write_fib("big.txt", 1, 6000, 1, 2048, 100, 0), 1000999);
  testing::internal::GetCapturedStdout();
}

TEST(FibStream, StepBelowOneIsRefused) {
  immagini image(4, 4, 1);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) image.re[i][j] = static_cast<float>(i * 4 + j);
  for (int step : {0, -2}) {
    marvitel::testing::respond_message(ui::mrOk, "FIB step");
    EXPECT_EQ(image.write_fib("step.txt", step, 1350, 1, 2048, 100, 0), -1);
  }
  EXPECT_FALSE(std::ifstream("step.txt").good());
}

TEST(FibStream, SimpleExportAndImport) {
  immagini image(2, 3, 1);
  const float v[2][3] = {{0.0f, 5.0f, 10.0f}, {2.0f, 0.0f, 7.0f}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) image.re[i][j] = v[i][j];
  EXPECT_EQ(image.write_fib_simple("s.txt"), 4);
  const auto lines = lines_of("s.txt");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "s");
  EXPECT_EQ(lines[2], "4");
  EXPECT_EQ(lines[3], "50\t0\t1\t");
  EXPECT_EQ(lines[6], "70\t1\t2\t");

  // Import: tabs or blanks, coordinates beyond 4095 ignored but counted.
  std::FILE* f = std::fopen("in.txt", "w");
  std::fprintf(f, "s16\n100\n4\n7\t3\t4\t\n9 4095 0\n8 4096 1\n6 -1 2\n");
  std::fclose(f);
  immagini field;
  testing::internal::CaptureStdout();
  EXPECT_EQ(field.read_fib("in.txt"), 4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("read 4"), std::string::npos);
  ASSERT_EQ(field.nx, 4096);
  ASSERT_EQ(field.ny, 4096);
  EXPECT_EQ(field.re[3][4], 7.0f);
  EXPECT_EQ(field.re[4095][0], 9.0f);
  EXPECT_EQ(field.re[0][0], 0.0f);
  double total = 0;
  for (int i = 0; i < 4096; i++)
    for (int j = 0; j < 4096; j++) total += field.re[i][j];
  EXPECT_EQ(total, 16.0);
}

// A point line that is not three integers refuses the file, naming its line; the image stays.
TEST(FibStream, ImportRefusesAnUnreadableLineByNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"s16\n100\n3\n7 3 4\nrubbish\n6 1 2\n", "line 5 is not"},
      {"s16\n100\n2\n7 3 4\n5 1 x\n", "line 5 is not"},
      {"s16\n100\n1\n7 3\n", "line 4 is not"},
      {"s16\n100\n1\n7 3 4.5\n", "line 4 is not"},
      {"s16\n100\n1\n7 3 99999999999\n", "line 4 is not"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    std::FILE* f = std::fopen("bad.txt", "w");
    std::fputs(text, f);
    std::fclose(f);
    immagini kept(2, 3, 1);
    kept.re[1][2] = 4.0f;
    marvitel::testing::respond_message(ui::mrOk, message);
    EXPECT_EQ(kept.read_fib("bad.txt"), -1);
    EXPECT_EQ(kept.nx, 2);
    EXPECT_EQ(kept.re[1][2], 4.0f);
  }
}
