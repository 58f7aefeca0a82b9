// SPDX-License-Identifier: GPL-3.0-or-later
// Particles of a binary mask: 4-connectivity, areas, scaled areas and volumes, the "stat.dat"
// table, histograms, and the degenerate cases (no particle, a particle covering the image, a
// table that cannot be written).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "analysis/particle_list.h"
#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "profile/profili.h"

namespace {

std::string quiet(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string file_text(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

immagini zeros(int rows, int columns) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = 0;
  return image;
}

void block(immagini& m, int r0, int c0, int rows, int columns) {
  for (int i = r0; i < r0 + rows; i++)
    for (int j = c0; j < c0 + columns; j++) m.re[i][j] = 1;
}

}  // namespace

TEST(Particles, FourConnectedGroupsWithAreasVolumesAndTable) {
  // 12 x 16 mask: a 3 x 3 block in the first row and column, a 4 x 5 block, a single pixel right
  // after the first block in scan order (row index fastest), and two 2 x 2 blocks touching at a
  // corner. Seeds in scan order: (0,0) 9 px, (4,1) 1 px, (6,5) 4 px, (8,7) 4 px, (2,10) 20 px.
  immagini mask = zeros(12, 16);
  block(mask, 0, 0, 3, 3);
  mask.re[4][1] = 1;
  block(mask, 6, 5, 2, 2);
  block(mask, 8, 7, 2, 2);
  block(mask, 2, 10, 4, 5);
  // Intensity i + 2 j + 1 over a 24 x 64 extent: pixels of 2 x 4 units.
  immagini intensity(12, 16, 1);
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 16; j++) intensity.re[i][j] = static_cast<float>(i + 2 * j + 1);
  intensity.set_size(24, 64);
  // The sums of i + 2 j + 1 over each block, worked out by hand.
  const struct {
    int area;
    double volume;
  } expected[] = {{9, 9 * (1 + 1 + 2)}, {1, 4 + 2 + 1}, {4, 4 * (6.5 + 11 + 1)}, {4, 4 * (8.5 + 15 + 1)},
                  {20, 20 * (3.5 + 24 + 1)}};
  particle_list found;
  int n = 0;
  const std::string out = quiet([&] { n = found.find(mask, intensity); });
  ASSERT_EQ(n, 5);
  std::string table;
  for (int k = 0; k < 5; k++) {
    char line[80];
    std::snprintf(line, sizeof line, "%d %d %f %f\n", k, expected[k].area, expected[k].area * 8.0, expected[k].volume);
    table += line;
    EXPECT_EQ(found.at(k).number, k + 1);
    EXPECT_EQ(found.at(k).area, expected[k].area);
  }
  EXPECT_EQ(file_text("stat.dat"), table);
  EXPECT_EQ(out, table);
  EXPECT_EQ(found.at(1).seed_row, 4);
  EXPECT_EQ(found.at(1).seed_column, 1);
  // The mask itself is left as it was.
  EXPECT_EQ(mask.re[4][1], 1.0f);

  // Histogram of the areas (mean 7.6, deviation sqrt(45.04)): every particle lies in the window,
  // and the bins are in order.
  profili h;
  const std::string printed = quiet([&] { found.histogram(1, h); });
  EXPECT_EQ(printed.rfind("[1] <q>=7.600000 s=6.711185 \n", 0), 0u) << printed;
  ASSERT_EQ(h.get_len(), 50);
  double total = 0;
  for (int b = 0; b < 50; b++) {
    total += h.y_data()[b];
    if (b > 0) {
      EXPECT_GT(h.x_data()[b], h.x_data()[b - 1]);
    }
  }
  EXPECT_EQ(total, 5);
  EXPECT_NE(printed.find("N[49] q=1 add "), std::string::npos);
}

// The particles of a complex mask are those of its real plane; the mask keeps its imaginary plane.
TEST(Particles, ComplexMaskIsReadFromItsRealPlaneAndKept) {
  immagini mask(8, 8, 2);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      mask.re[i][j] = i == 3 && j == 3 ? 1.0f : 0.0f;
      mask.im[i][j] = 1.0f;  // would make every pixel a particle if it counted
    }
  immagini intensity = zeros(8, 8);
  particle_list found;
  quiet([&] { EXPECT_EQ(found.find(mask, intensity), 1); });
  EXPECT_EQ(mask.type, 2);
  ASSERT_NE(mask.im, nullptr);
  EXPECT_EQ(mask.im[5][6], 1.0f);
}

TEST(Particles, NoParticleGivesAnEmptyTableAndEmptyHistograms) {
  immagini mask = zeros(16, 16), intensity = zeros(16, 16);
  particle_list found;
  quiet([&] { EXPECT_EQ(found.find(mask, intensity), 0); });
  EXPECT_TRUE(std::filesystem::exists("stat.dat"));
  EXPECT_EQ(file_text("stat.dat"), "");
  for (int k = 1; k <= 3; k++) {
    profili h;
    const std::string out = quiet([&] { found.histogram(k, h); });
    EXPECT_EQ(h.get_len(), 0);
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
  }
}

TEST(Particles, ParticleCoveringALargeImageFillsWithoutDeepRecursion) {
  const int n = 2048;
  immagini mask(n, n, 1), intensity(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      mask.re[i][j] = 1;
      intensity.re[i][j] = 0.5f;
    }
  particle_list found;
  quiet([&] { EXPECT_EQ(found.find(mask, intensity), 1); });
  EXPECT_EQ(found.at(0).area, static_cast<float>(n) * n);
  EXPECT_EQ(found.at(0).volume, 0.5f * n * n);
}

TEST(Particles, UnwritableTableIsReportedAndParticlesStillCounted) {
  std::filesystem::create_directory("stat.dat");
  immagini mask = zeros(8, 8), intensity = zeros(8, 8);
  block(mask, 1, 1, 2, 2);
  block(mask, 5, 5, 2, 2);
  marvitel::testing::respond_message(ui::mrOk, "stat.dat");
  particle_list found;
  quiet([&] { EXPECT_EQ(found.find(mask, intensity), 2); });
  EXPECT_EQ(marvitel::testing::unused_answers(), "");
}
