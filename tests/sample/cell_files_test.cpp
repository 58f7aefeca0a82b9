// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal-data slice files and numbered cell files written from a sliced supercell.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../support/paths.h"
#include "platform/headless/answers.h"
#include "sample/sample_file_commands.h"
#include "sample/slicelist.h"
#include "test_helpers.h"

namespace {

// GaAs-like cell cut into two slices; the first holds As, Ga, As in that order.
SliceList two_slices() {
  SliceList s;
  s.box = make_box(5.43, 5.43, 5.43, 2.715);
  s.atoms = {make_atom("As", 0, 0, 0, 0.5), make_atom("Ga", 1.3575, 1.3575, 1.3575, 0.6),
             make_atom("As", 2.715, 2.715, 0, 0.5), make_atom("Ga", 0, 0, 3, 0.6)};
  testing::internal::CaptureStdout();
  s.reslice(2);
  testing::internal::GetCapturedStdout();
  return s;
}

SliceList many_slices(int n) {
  SliceList s;
  s.box = make_box(2, 2, n, 1);
  for (int i = 0; i < n; i++) s.atoms.push_back(make_atom("C", 1, 1, i + 0.5));
  testing::internal::CaptureStdout();
  s.reslice(n);
  testing::internal::GetCapturedStdout();
  return s;
}

}  // namespace

TEST(CellFiles, CrystalDataFileGroupsAtomsByElement) {
  SliceList s = two_slices();
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.write_cella_files(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "type 0\ntype 1\ntype 0\n");
  EXPECT_EQ(file_text("cella1.dat"), file_text(testpaths::fixtures("sample/cella1.dat")));
  EXPECT_EQ(s.slice(0).types, (std::vector<std::string>{"As", "Ga"}));
  EXPECT_EQ(file_text("cella2.dat"), "  5.4300  5.4300  2.7150\n 0\n31\n  1.000  0.00000000  0.00000000  0.60000000\n\n\n\n");
}

TEST(CellFiles, EmptySliceAndUnslicedSupercell) {
  SliceList s;
  s.box = make_box(3, 4, 2, 1);
  s.atoms = {make_atom("C", 1, 1, 0.5)};
  testing::internal::CaptureStdout();
  s.reslice(2);
  EXPECT_EQ(s.write_cella_files(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_text("cella2.dat"), "  3.0000  4.0000  1.0000\n 0\n\n\n");
  SliceList none;
  EXPECT_EQ(none.write_cella_files(), 0);
}

TEST(CellFiles, UnwritableCrystalDataFileIsReportedAndStops) {
  SliceList s = many_slices(3);
  std::filesystem::create_directory("cella2.dat");  // cannot be opened as a file
  marvitel::testing::respond_message(ui::mrOk, "cannot write cella2.dat");
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.write_cella_files(), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[guarda] cannot write cella2.dat\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("cella3.dat"));
}

TEST(CellFiles, NumberedCellFilesUseTheBareNamePrefix) {
  SliceList s = two_slices();
  for (const std::string path : {"some/folder\\abcdef.cel", "C:\\data\\abcdef.cel", "/tmp/x/abcdef.cel"}) {
    std::string name = path;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.write_cel_files(name), 0) << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "i=0\ni=0\n");
    EXPECT_EQ(name, "abcdef.cel");
    EXPECT_EQ(file_text("abc001.cel"), file_text(testpaths::fixtures("sample/abc001.cel")));
    EXPECT_TRUE(std::filesystem::exists("abc002.cel"));
    std::filesystem::remove("abc001.cel");
  }
}

TEST(CellFiles, NumberingHasThreeDigits) {
  SliceList s = many_slices(100);
  std::string name = "xyz.cel";
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.write_cel_files(name), 0);
  EXPECT_EQ(s.write_cella_files(), 100);
  testing::internal::GetCapturedStdout();
  for (const char* f : {"xyz001.cel", "xyz009.cel", "xyz010.cel", "xyz012.cel", "xyz099.cel", "xyz100.cel",
                        "cella1.dat", "cella12.dat", "cella100.dat"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
  EXPECT_FALSE(std::filesystem::exists("xyz0100.cel"));
}

TEST(CellFiles, WrongOrientationStopsAtTheFirstSlice) {
  SliceList s;
  s.box = make_box(2, 3, 2, 1);
  s.atoms = {make_atom("C", 1, 1, 0.5), make_atom("C", 1, 1, 1.5)};
  testing::internal::CaptureStdout();
  s.reslice(2);
  testing::internal::GetCapturedStdout();
  std::string name = "abc.cel";
  marvitel::testing::respond_message(ui::mrOk, "wrong cell orientation for EMS");
  testing::internal::CaptureStdout();
  EXPECT_EQ(save_cel_files(s, name), -10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[guarda] wrong cell orientation for EMS\n");
  EXPECT_EQ(file_text("abc001.cel"), "; supercell from file abc001.cel\n  1  ");
  EXPECT_FALSE(std::filesystem::exists("abc002.cel"));
}

// A half-occupied site keeps its occupancy, and the other species of a shared site is written under
// its own element at the site's position (the potential builders weight each atom by it).
TEST(CellFiles, CrystalDataFileKeepsOccupanciesAndSharedSites) {
  SliceList s;
  s.box = make_box(3, 4, 2, 2);
  atom_ au = make_atom("Au", 1, 1, 0.5, 0.1, 0.5);
  au.alternatives.push_back(make_atom("Ag", 1, 1, 0.5, 0.2, 0.3));
  s.atoms = {au, make_atom("C", 2, 2, 1, 0.05, 1.0 / 3.0)};
  testing::internal::CaptureStdout();
  s.reslice(1);
  EXPECT_EQ(s.write_cella_files(), 1);
  testing::internal::GetCapturedStdout();
  const std::string text = file_text("cella1.dat");
  EXPECT_NE(text.find("79\n  0.500  0.33333333  0.25000000  0.10000000\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("47\n  0.300  0.33333333  0.25000000  0.20000000\n\n"), std::string::npos) << text;
  // 1/3 is not held by three decimals: written with every digit it has.
  EXPECT_NE(text.find("6\n  0.3333333333333333  0.66666667  0.50000000  0.05000000\n"), std::string::npos) << text;
}

// The .cel file keeps each species' occupancy and Debye-Waller factor, written as B = 8 pi^2 u^2
// in nm^2 (numpy: 0.0079, 0.0316, 0.0020 for u = 0.1, 0.2, 0.05 A).
TEST(CellFiles, NumberedCellFileKeepsOccupanciesAndDebyeWaller) {
  SliceList s;
  s.box = make_box(4, 3, 2, 2);
  atom_ au = make_atom("Au", 1, 1, 0.5, 0.1, 0.5);
  au.alternatives.push_back(make_atom("Ag", 1, 1, 0.5, 0.2, 0.3));
  s.atoms = {au, make_atom("C", 2, 2, 1, 0.05, 0.25)};
  testing::internal::CaptureStdout();
  s.reslice(1);
  std::string name = "occ.cel";
  EXPECT_EQ(s.write_cel_files(name), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_text("occ001.cel"), "; supercell from file occ001.cel\n"
                                     "  1   0.4000  0.3000  0.2000 90.0000 90.0000 90.0000 \n"
                                     " Au   0.2500  0.3333  0.2500  0.5000  0.0079  0.0000  0.0000  0.0000\n"
                                     " Ag   0.2500  0.3333  0.2500  0.3000  0.0316  0.0000  0.0000  0.0000\n"
                                     " C   0.5000  0.6667  0.5000  0.2500  0.0020  0.0000  0.0000  0.0000\n");
}

// A supercell that repeats along a hexagonal cell (gamma 120 degrees, the box its diagonal) cannot be
// written as the rectangular box of a crystal-data or .cel file: refused, nothing written.
TEST(CellFiles, ObliqueCellIsRefused) {
  SliceList s;
  const double a = 3.2496, c = 5.2065;
  s.box = make_box(a, a * std::sqrt(3.0) / 2, c, c / 2);
  s.box.cell = mat3D();
  s.box.cell.m[0][0] = a;
  s.box.cell.m[1][0] = -a / 2;
  s.box.cell.m[1][1] = a * std::sqrt(3.0) / 2;
  s.box.cell.m[2][2] = c;
  s.atoms = {make_atom("Zn", 0, 0, 0), make_atom("O", 0, 0, 1.99), make_atom("Zn", 0, 1.876, 2.6),
             make_atom("O", 0, 1.876, 4.59)};
  testing::internal::CaptureStdout();
  s.reslice(2);
  testing::internal::GetCapturedStdout();
  marvitel::testing::respond_message(ui::mrOk, "cannot write cella1.dat: a crystal-data slice file holds a rectangular box");
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.write_cella_files(), -1);
  std::string name = "zno.cel";
  marvitel::testing::respond_message(ui::mrOk, "cannot write zno001.cel: a .cel file holds a rectangular box");
  EXPECT_EQ(s.write_cel_files(name), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("angles 90 90 120"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("cella1.dat"));
  EXPECT_FALSE(std::filesystem::exists("zno001.cel"));
}

// ZnO (a 3.2496, c 5.2065, u 0.382) tiled over a rectangular box: the box a x a sqrt 3 is a repeat
// of the hexagonal lattice (a = a1, a sqrt 3 = a1 + 2 a2) and is written; the box of a 2 x 2 tiling,
// 2.5 a x a sqrt 3 (8.124 x 5.628 A), is not (a shift of 2.5 a takes Zn at 1/3 2/3 0 to 5/6 2/3 0,
// where no atom is), and is refused: its files would join the honeycomb across the faces wrongly.
TEST(CellFiles, RectangularBoxOfAHexagonalCellIsWrittenOnlyWhenItRepeats) {
  const double a = 3.2496, c = 5.2065, u = 0.382;
  const double basis[4][3] = {{1.0 / 3, 2.0 / 3, 0}, {2.0 / 3, 1.0 / 3, 0.5}, {1.0 / 3, 2.0 / 3, u}, {2.0 / 3, 1.0 / 3, 0.5 + u}};
  const char* species[4] = {"Zn", "Zn", "O", "O"};
  for (const double width : {a, 2.5 * a}) {
    SCOPED_TRACE(width);
    const double height = a * std::sqrt(3.0);
    SliceList s;
    s.box = make_box(width, height, c, c / 2);
    s.box.cell.m[0][0] = a;
    s.box.cell.m[1][0] = -a / 2;
    s.box.cell.m[1][1] = a * std::sqrt(3.0) / 2;
    s.box.cell.m[2][2] = c;
    for (int i = -8; i <= 8; i++)
      for (int j = -8; j <= 8; j++)
        for (int b = 0; b < 4; b++) {
          const double f0 = i + basis[b][0], f1 = j + basis[b][1];
          const double x = f0 * a - f1 * a / 2, y = f1 * a * std::sqrt(3.0) / 2;
          if (x >= 0 && x < width - 1e-9 && y >= 0 && y < height - 1e-9) s.atoms.push_back(make_atom(species[b], x, y, basis[b][2] * c));
        }
    std::filesystem::remove("cella1.dat");
    testing::internal::CaptureStdout();
    s.reslice(2);
    if (width != a) marvitel::testing::respond_message(ui::mrOk, "cannot write cella1.dat: a crystal-data slice file holds a rectangular box");
    const int written = s.write_cella_files();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(marvitel::testing::unused_answers(), "");
    if (width == a) {
      EXPECT_EQ(s.n_atoms(), 8);  // two lattice points of the rectangle, four atoms each
      EXPECT_EQ(written, 2);
      EXPECT_TRUE(std::filesystem::exists("cella1.dat"));
    } else {
      EXPECT_EQ(written, -1);
      EXPECT_FALSE(std::filesystem::exists("cella1.dat"));
    }
  }
}
