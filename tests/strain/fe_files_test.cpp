// SPDX-License-Identifier: GPL-3.0-or-later
// Finite-element grid files: ".evl", FEMLAB text, ".bfe", images into a grid plane; damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

using marvitel::testing::respond_message;

namespace {

void write_file(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An 11 x 11 x 11 point FEMLAB export from 0 to 1e-8 m, the corner at 0 first.
std::string femlab_cube(const char* value_text) {
  std::string text = "% Model\n% Grid\n";
  char line[160];
  for (int k = 0; k <= 10; k++)
    for (int j = 0; j <= 10; j++)
      for (int i = 0; i <= 10; i++) {
        const double v = 1e-11 * (i + 2 * j + 3 * k);
        if (value_text)
          std::snprintf(line, sizeof line, "%g %g %g %s\n", i * 1e-9, j * 1e-9, k * 1e-9, value_text);
        else
          std::snprintf(line, sizeof line, "%g %g %g %.10g\n", i * 1e-9, j * 1e-9, k * 1e-9, v);
        text += line;
      }
  return text;
}

}  // namespace

// The grid holds the nodes 0 to the largest index of the file on each axis.
TEST(FiniteElementFiles, EvlFileGivesItsGrid) {
  write_file("g.evl", "0 0 0 1.5\n3 2 1 -0.5\n");
  evl_object g;
  ASSERT_EQ(g.read_evl("g.evl"), 0);
  EXPECT_EQ(g.nx, 4);
  EXPECT_EQ(g.ny, 3);
  EXPECT_EQ(g.nz, 2);
  EXPECT_EQ(g.nodes[0][0][0].uz, 1.5);
  EXPECT_EQ(g.nodes[3][2][1].uz, -0.5);
  EXPECT_EQ(g.step[0], 1.0);
  EXPECT_EQ(g.step[1], 1.41325);
  EXPECT_EQ(g.step[2], 1.0);
  // Read onto a dislocation's grid (35 x 35 x 6 nodes of 0.565 A) it replaces that model whole: the
  // file's grid and steps, none of the dislocation's ux, and no meaning of its components.
  evl_object held;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(held.fill_dislocation(0.565, 2.0, 0, 20.0, 10.0, 20.0f, 0.0f));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(held.read_evl("g.evl"), 0);
  EXPECT_EQ(held.nx, 4);
  EXPECT_EQ(held.ny, 3);
  EXPECT_EQ(held.nz, 2);
  EXPECT_EQ(held.step[0], 1.0);
  EXPECT_EQ(held.step[1], 1.41325);
  EXPECT_EQ(held.nodes[3][2][1].uz, -0.5);
  EXPECT_EQ(held.nodes[3][0][0].ux, 0.0);
  EXPECT_FALSE(held.components_known);
}

// A cube of indices 0..2 (27 nodes, uz = 1): the sum along z is 9 columns of 3; the binary file
// keeps all 27 nodes; rot xyz keeps them too. An empty file changes nothing of the grid held (its
// steps were set to 1, 1.41325, 1) and says so.
TEST(FiniteElementFiles, EvlCubeKeepsEveryNode) {
  std::string text;
  for (int i = 0; i <= 2; i++)
    for (int j = 0; j <= 2; j++)
      for (int k = 0; k <= 2; k++) text += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + " 1\n";
  write_file("cube.evl", text);
  evl_object g;
  ASSERT_EQ(g.read_evl("cube.evl"), 0);
  auto check_sum = [](const evl_object& grid) {
    dali_im_cl d;
    ASSERT_TRUE(grid.sum_along_z(d, 2, 0));
    ASSERT_EQ(d.count, 9);
    for (int p = 0; p < 9; p++) EXPECT_EQ(d.values[p], 3.0) << p;
  };
  check_sum(g);
  const int same[3] = {0, 1, 2};
  g.permute_axes(same);
  check_sum(g);
  ASSERT_EQ(g.write_bfe("cube.bfe"), 0);
  evl_object back;
  ASSERT_EQ(back.read_bfe("cube.bfe"), 0);
  check_sum(back);

  const int sizes[3] = {2, 2, 2};
  const double steps[3] = {5.0, 6.0, 7.0};
  evl_object held;
  held.init_grid(sizes, steps);
  write_file("empty.evl", "\n\n");
  respond_message(ui::mrOk, "it holds no node");
  EXPECT_EQ(held.read_evl("empty.evl"), -1);
  EXPECT_EQ(held.nx, 2);
  EXPECT_EQ(held.step[0], 5.0);
  EXPECT_EQ(held.step[1], 6.0);
  EXPECT_EQ(held.step[2], 7.0);
  // A file read onto the held grid replaces it with its own.
  ASSERT_EQ(held.read_evl("cube.evl"), 0);
  EXPECT_EQ(held.nx, 3);
  EXPECT_EQ(held.step[1], 1.41325);
}

TEST(FiniteElementFiles, FemlabGridFillsQuantitiesOfOneModel) {
  write_file("dom.txt", femlab_cube("2"));
  write_file("ux.txt", femlab_cube(nullptr));
  write_file("nan.txt", femlab_cube("NaN"));
  evl_object g;
  testing::internal::CaptureStdout();
  ASSERT_EQ(g.read_femlab_txt("dom.txt", 3), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // 11 nodes of 1 nm on each axis.
  EXPECT_NE(out.find("read 1331 lines (should be 1331)\n\n"), std::string::npos);
  ASSERT_EQ(g.nx, 11);
  ASSERT_EQ(g.ny, 11);
  ASSERT_EQ(g.nz, 11);
  EXPECT_NEAR(g.step[0], 10.0, 1e-9);  // the file's 1 nm, not 1e-5 short
  EXPECT_EQ(g.nodes[4][5][6].domain, 2);
  ASSERT_EQ(g.read_femlab_txt("ux.txt", 0), 0);
  EXPECT_EQ(g.nodes[4][5][6].domain, 2);  // kept from the first file
  EXPECT_NEAR(g.nodes[4][5][6].ux, 1e-11 * (4 + 10 + 18) * 1e10, 1e-9);
  EXPECT_NEAR(g.nodes[10][10][10].ux, 1e-11 * 60 * 1e10, 1e-9);
  ASSERT_EQ(g.read_femlab_txt("nan.txt", 4), 0);
  EXPECT_EQ(g.nodes[4][5][6].curvature, 0.0);

  // A file of another grid does not fit the model: said in a message, not on the console only.
  write_file("small.txt", "a\nb\n0 0 0 1\n1e-9 1e-9 1e-9 1\n");
  respond_message(ui::mrOk, "is not the grid held (11 x 11 x 11)");
  EXPECT_EQ(g.read_femlab_txt("small.txt", 0), -1);
  EXPECT_EQ(g.nx, 11);
}

// The format holds uz and the domain; a grid whose other quantities are not all 0 is saved with a
// message naming them (a dislocation's ux used to read back 0 unsaid). What the components mean
// travels in a trailer the plain readers pass over.
TEST(FiniteElementFiles, BinaryGridRoundTrip) {
  evl_object g;
  const int sizes[3] = {2, 2, 2};
  const double steps[3] = {1.5, 2.5, 3.5};
  g.init_grid(sizes, steps);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
        g.nodes[i][j][k].uz = 0.1 * (i + 2 * j + 4 * k);
        g.nodes[i][j][k].domain = -3 + i + j + k;
      }
  ASSERT_EQ(g.write_bfe("g.bfe"), 0);
  EXPECT_EQ(std::filesystem::file_size("g.bfe"), 84u);
  evl_object r;
  ASSERT_EQ(r.read_bfe("g.bfe"), 0);
  EXPECT_EQ(r.step[1], 2.5);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
        EXPECT_FLOAT_EQ(static_cast<float>(r.nodes[i][j][k].uz), static_cast<float>(0.1 * (i + 2 * j + 4 * k)));
        EXPECT_EQ(r.nodes[i][j][k].domain, -3 + i + j + k);
        EXPECT_EQ(r.nodes[i][j][k].ux, 0.0);
      }
  EXPECT_FALSE(r.components_known);
  // The file keeps 16 bits of a domain: 32767 comes back whole; 40000 would come back as -25536, so
  // it is refused and no file is written.
  g.nodes[1][1][1].domain = 32767;
  ASSERT_EQ(g.write_bfe("g.bfe"), 0);
  ASSERT_EQ(r.read_bfe("g.bfe"), 0);
  EXPECT_EQ(r.nodes[1][1][1].domain, 32767);
  g.nodes[1][1][1].domain = 40000;
  std::remove("big.bfe");
  respond_message(ui::mrOk, "the domain 40000");
  EXPECT_EQ(g.write_bfe("big.bfe"), -1);
  EXPECT_FALSE(std::filesystem::exists("big.bfe"));
  g.nodes[1][1][1].domain = -3 + 3;
  // A thin foil's grid (growth uz along x, ux none) keeps that meaning through the file; its ux
  // and curvature are named as not saved.
  g.set_component_axes(-1, 1, 0);
  g.nodes[1][0][1].ux = -0.252886;
  g.nodes[0][1][0].curvature = 1e-3;
  respond_message(ui::mrOk, "keeps no ux, curvature");
  ASSERT_EQ(g.write_bfe("x.bfe"), 0);
  EXPECT_EQ(std::filesystem::file_size("x.bfe"), 90u);
  evl_object rx;
  ASSERT_EQ(rx.read_bfe("x.bfe"), 0);
  int axes[3];
  rx.component_axes(axes);
  EXPECT_EQ(axes[0], -1);
  EXPECT_EQ(axes[1], 1);
  EXPECT_EQ(axes[2], 0);
  EXPECT_FLOAT_EQ(static_cast<float>(rx.nodes[1][1][1].uz), 0.7f);
  // A file of the earlier version, whose trailer gave the growth axis.
  std::string old((std::istreambuf_iterator<char>(std::ifstream("g.bfe", std::ios::binary).rdbuf())), {});
  write_file("old.bfe", old + "gax0");
  evl_object ro;
  ASSERT_EQ(ro.read_bfe("old.bfe"), 0);
  ro.component_axes(axes);
  EXPECT_EQ(axes[2], 0);

  // An empty grid is not saved: no file, a message.
  evl_object empty;
  respond_message(ui::mrOk, "the displacement grid is empty: nothing was saved");
  EXPECT_EQ(empty.write_bfe("empty.bfe"), -1);
  EXPECT_FALSE(std::filesystem::exists("empty.bfe"));
}

TEST(FiniteElementFiles, DamagedFilesLeaveTheGridUnchanged) {
  std::string bfe_short(36, '\0');
  const int s3[3] = {2, 2, 2};
  const double unit_steps[3] = {1, 1, 1};
  std::memcpy(bfe_short.data(), s3, 12);
  std::memcpy(bfe_short.data() + 12, unit_steps, 24);
  std::string bfe_negative = bfe_short, bfe_huge = bfe_short;
  const int neg[3] = {-1, 2, 2}, huge[3] = {100000, 100000, 100000};
  std::memcpy(bfe_negative.data(), neg, 12);
  std::memcpy(bfe_huge.data(), huge, 12);
  // A grid of one node whose steps are NaN or infinite.
  std::string bfe_nan_step(36 + 6, '\0'), bfe_inf_step;
  const int s1[3] = {1, 1, 1};
  std::memcpy(bfe_nan_step.data(), s1, 12);
  bfe_inf_step = bfe_nan_step;
  const double nan_steps[3] = {1, NAN, 1}, inf_steps[3] = {1, 1, -INFINITY};
  std::memcpy(bfe_nan_step.data() + 12, nan_steps, 24);
  std::memcpy(bfe_inf_step.data() + 12, inf_steps, 24);
  // The header of an empty grid (what saving no grid used to write), and steps -0.565 and 0.
  std::string bfe_no_node(36, '\0'), bfe_negative_step = bfe_nan_step;
  const double bad_steps[3] = {-0.565, 0, 1};
  std::memcpy(bfe_negative_step.data() + 12, bad_steps, 24);
  std::string long_line = "a\nb\n0 0 0 " + std::string(150, '1') + "\n";
  struct Case {
    const char* file;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"short.bfe", bfe_short, "shorter"},
      {"negative.bfe", bfe_negative, "too large"},
      {"huge.bfe", bfe_huge, "too large"},
      {"tiny.bfe", "abc", "header"},
      {"negative.evl", "0 0 0 1\n-1 2 3 4\n", "out of range"},
      {"absurd.evl", "2000000000 1 1 4\n", "out of range"},
      {"huge.evl", "30000 30000 30000 4\n", "too large"},
      {"words.evl", "0 0 x 1\n", "line 1"},
      {"nanstep.bfe", bfe_nan_step, "steps are not finite"},
      {"infstep.bfe", bfe_inf_step, "steps are not finite"},
      {"nonode.bfe", bfe_no_node, "has no node"},
      {"negstep.bfe", bfe_negative_step, "steps are not finite or not positive"},
      {"nan.evl", "0 0 0 1\n1 1 1 nan\n", "line 2 does not hold three node indices and a finite value"},
      {"inf.evl", "0 0 0 -inf\n", "line 1"},
      {"overflow.evl", "0 0 0 1e999\n", "line 1"},
      {"extra.evl", "0 0 0 1\n0 0 1 1.5 7\n", "line 2"},
      {"long.txt", long_line, "149"},
      {"tabs.txt", "a\nb\n0\t0\t0\t1\n", "three coordinates"},
      {"missing.bfe", "", "cannot be opened"},
  };
  for (const Case& c : cases) {
    if (std::string(c.file) != "missing.bfe") write_file(c.file, c.text);
    evl_object g;
    const int sizes[3] = {1, 1, 1};
    const double steps[3] = {1, 1, 1};
    g.init_grid(sizes, steps);
    g.nodes[0][0][0].uz = 7;
    respond_message(ui::mrOk, c.reason);
    const std::string name = c.file;
    const std::string ending = name.substr(name.size() - 4);
    const int r = ending == ".bfe" ? g.read_bfe(c.file) : ending == ".evl" ? g.read_evl(c.file) : g.read_femlab_txt(c.file, 0);
    EXPECT_EQ(r, -1) << c.file;
    EXPECT_EQ(g.nx, 1) << c.file;
    EXPECT_EQ(g.nodes[0][0][0].uz, 7.0) << c.file;
  }
}

TEST(FiniteElementFiles, ImageIntoAGridPlane) {
  immagini image(3, 4, 1);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) image.re[i][j] = static_cast<float>(i * 10 + j) + 0.7f;
  image.set_size(6.0, 2.0);
  evl_object g;
  ASSERT_EQ(g.load_image_plane(image, 3), 0);
  EXPECT_EQ(g.nx, 3);
  EXPECT_EQ(g.ny, 4);
  EXPECT_EQ(g.nz, 2);
  EXPECT_EQ(g.step[0], 2.0);
  EXPECT_EQ(g.step[1], 0.5);
  EXPECT_EQ(g.step[2], 1.0);
  EXPECT_EQ(g.nodes[2][3][2].domain, 23);
  // A second image of the same size and pixels loads into the grid held, beside the domains.
  ASSERT_EQ(g.load_image_plane(image, 6), 0);
  EXPECT_NEAR(g.nodes[1][2][0].dvdz, 12.7, 1e-5);
  EXPECT_EQ(g.nodes[2][3][2].domain, 23);
  // One of another size or pixel is refused, the grid kept.
  immagini other(3, 4, 1);
  other.set_size(6.0, 4.0);
  respond_message(ui::mrOk, "press Clear to start a new grid");
  EXPECT_EQ(g.load_image_plane(other, 0), -1);
  EXPECT_EQ(g.step[1], 0.5);
  EXPECT_EQ(g.nodes[2][3][2].domain, 23);
}
