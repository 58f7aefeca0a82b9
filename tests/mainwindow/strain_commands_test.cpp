// SPDX-License-Identifier: GPL-3.0-or-later
// The strain-engine entries of the Special menu and File > import DALI / import F.E. / save F.E.,
// headless through their handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_cancel_file;
using marvitel::testing::respond_message;
using marvitel::testing::respond_open_file;
using marvitel::testing::respond_save_file;
using menu_testing::MenuFixture;

namespace {

class StrainCommands : public MenuFixture {
 protected:
  // A small grid whose ux and uz hold 100 i + 10 j + k at node (i, j, k).
  void fill_grid() {
    const int sizes[3] = {4, 3, 2}, plane[3] = {1, 10, 0};
    const float steps[3] = {1.0f, 1.0f, 1.0f};
    form->fe_grid.fill_inclined_planes(sizes, steps, 0.0, plane);
    for (int i = 0; i <= form->fe_grid.nx; i++)
      for (int j = 0; j <= form->fe_grid.ny; j++)
        for (int k = 0; k <= form->fe_grid.nz; k++)
          form->fe_grid.nodes[i][j][k].ux = form->fe_grid.nodes[i][j][k].uz = 100 * i + 10 * j + k;
  }
  double ux(int i, int j, int k) { return form->fe_grid.nodes[i][j][k].ux; }
  double uz(int i, int j, int k) { return form->fe_grid.nodes[i][j][k].uz; }
};

}  // namespace

TEST_F(StrainCommands, SpecialMenuHoldsTheEntries) {
  for (const char* entry : {"indexed_image", "realdim_image", "smooth "})
    EXPECT_NE(find(form->MainMenu1->Items(), {"Special", "DALI", entry}), nullptr) << entry;
  // An empty point list draws nothing: refused (a 3 x 3 image of zeros was appended).
  const int before = form->archive.count();
  respond_message(ui::mrOk, "the point list holds no indexed point");
  run({"Special", "DALI", "indexed_image"});
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(StrainCommands, GridReorderings) {
  fill_grid();
  run({"Special", "FiniteElements", "rot xyz"});
  EXPECT_EQ(form->fe_grid.nx, 4);
  EXPECT_EQ(ux(3, 2, 1), 321);
  run({"Special", "FiniteElements", "rot xzy"});
  // The second and third axes exchange places.
  ASSERT_EQ(form->fe_grid.ny, 2);
  ASSERT_EQ(form->fe_grid.nz, 3);
  EXPECT_EQ(ux(3, 1, 2), 321);
}

TEST_F(StrainCommands, ThinFoilSampledIntoThePointList) {
  // Ok without an edit: the proposed 5 nm foil with a 2 nm well, barrier 5 x 5 = 25 nm, period
  // 27 nm, sampled every 0.2 nm: 135 x 25 points.
  answer({});
  run({"Special", "Analyitic", "thin foil ->DALI"});
  EXPECT_DOUBLE_EQ(form->foil.barrier_width, 25.0);
  EXPECT_DOUBLE_EQ(form->foil.period, 27.0);
  EXPECT_EQ(form->point_image.count, 135 * 25);
  // A foil thinner than the 0.2 nm step has nothing to sample: said, and the point list and the
  // model's geometry kept.
  const int sampled = form->point_image.count;
  answer({"0", "2"});
  respond_message(ui::mrOk, "the foil thickness (0 nm) is less than one step (0.2 nm)");
  run({"Special", "Analyitic", "thin foil ->DALI"});
  EXPECT_DOUBLE_EQ(form->foil.barrier_width, 25.0);
  EXPECT_DOUBLE_EQ(form->foil.period, 27.0);
  EXPECT_DOUBLE_EQ(form->foil.foil_thickness, 5.0);
  EXPECT_EQ(form->point_image.count, sampled);
  // Cancel changes nothing.
  answer({"9", "9"}, {}, ui::mrCancel);
  run({"Special", "Analyitic", "thin foil ->DALI"});
  EXPECT_DOUBLE_EQ(form->foil.barrier_width, 25.0);
  // A well of 10 um beside a 0.3 nm foil: 300000 samples along a 60 um period, each summing the
  // 4 x 300000 harmonics (7e11 terms, hours of work), refused; so are answers that are no numbers.
  const int points = form->point_image.count;
  for (const char* bad : {"nan", "abc", "-5"}) {
    answer({bad, "2"});
    respond_message(ui::mrOk, std::string("foil thickness: \"") + bad + "\"");
    run({"Special", "Analyitic", "thin foil ->DALI"});
  }
  EXPECT_DOUBLE_EQ(form->foil.barrier_width, 25.0);
  answer({"0.3", "1e4"});
  respond_message(ui::mrOk, "too many Fourier components");
  run({"Special", "Analyitic", "thin foil ->DALI"});
  EXPECT_EQ(form->point_image.count, points);
  EXPECT_DOUBLE_EQ(form->foil.period, 27.0);
}

// "smooth " of an oblong map: a single pixel becomes the wrapped gaussian exp(-d^2 / r^2) divided by
// its sum over the image (summed here directly), so a constant map stays constant. The kernel was
// square with the row count: on 32 x 48 the convolution failed ("ny dimension mismatch") and left a
// 32 x 32 image; a kernel of sum 28 (pi r^2) scaled every value by 28; a radius of 0 gave NaN.
TEST_F(StrainCommands, SmoothKeepsTheMapsShapeAndValues) {
  const int rows = 32, columns = 48;
  const double r = 3;
  auto wrapped = [](int i, int n) { return i < n / 2 ? i : i - n; };
  double sum = 0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const int di = wrapped(i, rows), dj = wrapped(j, columns);
      sum += std::exp(-(di * di + dj * dj) / (r * r));
    }
  const int dot = put("dot", rows, columns, [](int i, int j) { return i == 5 && j == 7 ? 1.0 : 0.0; });
  form->archive.arg_index[0] = dot;
  answer({"3"});
  run({"Special", "DALI", "smooth "});
  ASSERT_EQ(arg1().nx, rows);
  ASSERT_EQ(arg1().ny, columns);
  for (auto [i, j] : {std::pair{5, 7}, {7, 8}, {3, 45}, {0, 10}, {20, 30}}) {
    const int di = wrapped((i - 5 + rows) % rows, rows), dj = wrapped((j - 7 + columns) % columns, columns);
    EXPECT_NEAR(arg1().re[i][j], std::exp(-(di * di + dj * dj) / (r * r)) / sum, 1e-6) << i << " " << j;
  }
  put("flat", rows, columns, [](int, int) { return 2.5; });
  answer({"3"});
  run({"Special", "DALI", "smooth "});
  for (int i = 0; i < rows; i += 7)
    for (int j = 0; j < columns; j += 5) EXPECT_NEAR(arg1().re[i][j], 2.5, 1e-4) << i << " " << j;
  // Ok without an edit proposes a tenth of the shorter side, in the rows' unit: 1.6 on a map of
  // 16 x 48 (pixels of 0.5 x 1), a kernel exp(-((0.5 di)^2 + dj^2) / 1.6^2) over its sum.
  const int calibrated = put("dot", rows, columns, [](int i, int j) { return i == 5 && j == 7 ? 1.0 : 0.0; }, nullptr, 16, 48);
  double sum_c = 0;
  auto kernel = [&](int di, int dj) { return std::exp(-(0.25 * di * di + dj * dj) / (1.6 * 1.6)); };
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) sum_c += kernel(wrapped(i, rows), wrapped(j, columns));
  form->archive.arg_index[0] = calibrated;
  answer({});
  run({"Special", "DALI", "smooth "});
  for (auto [i, j] : {std::pair{5, 7}, {8, 8}, {2, 6}}) {
    const int di = wrapped((i - 5 + rows) % rows, rows), dj = wrapped((j - 7 + columns) % columns, columns);
    EXPECT_NEAR(arg1().re[i][j], kernel(di, dj) / sum_c, 1e-6) << i << " " << j;
  }
  const int images = form->archive.count();
  for (const char* bad : {"0", "-3", "nan", "radius"}) {
    answer({bad});
    respond_message(ui::mrOk, std::string("smooth radius: \"") + bad + "\"");
    run({"Special", "DALI", "smooth "});
  }
  EXPECT_EQ(form->archive.count(), images);
}

TEST_F(StrainCommands, PointListFilesAndImages) {
  {
    std::ofstream ask("list.ask");
    ask << "header\n3\nignored\n1.0 2.0 5.0\n2.0 2.0 6.0\n3.0 1.0 7.0\n";
    std::ofstream asc("list.asc");
    asc << "0 1\n1 1\n2 0\n";
  }
  respond_open_file("list.ask");
  run({"File", "import DALI "});
  EXPECT_EQ(form->point_image.values.size(), 3u);
  EXPECT_EQ(form->point_image.values[2], 7.0);
  respond_open_file("list.asc");
  run({"File", "import DALI "});
  EXPECT_EQ(form->point_image.index_i.size(), 3u);
  // Another extension reads nothing and says why; Cancel reads nothing.
  respond_open_file("list.dat");
  marvitel::testing::respond_message(ui::mrOk, "cannot read list.dat: the name must end in .ask or .asc");
  run({"File", "import DALI "});
  respond_cancel_file();
  run({"File", "import DALI "});
  EXPECT_EQ(form->point_image.values.size(), 3u);

  const int before = form->archive.count();
  run({"Special", "DALI", "indexed_image"});
  EXPECT_EQ(form->archive.count(), before + 1);
  EXPECT_EQ(arg1().re[2][0], 7.0f);
  // The list read from the file has no real size: nothing to draw, and nothing is appended (not a
  // copy of the last drawing).
  respond_message(ui::mrOk, "no real size");
  run({"Special", "DALI", "realdim_image"});
  EXPECT_EQ(form->archive.count(), before + 1);
}

// Three coordinate pairs and five values do not pair up: the drawing is refused naming both counts,
// and nothing is appended.
TEST_F(StrainCommands, IndexedImageOfFilesOfDifferentCountsIsRefused) {
  {
    std::ofstream("three.asc") << "0 1\n1 1\n2 0\n";
    std::ofstream("five.ask") << "header\n5\nignored\n0 0 1\n0 0 2\n0 0 3\n0 0 4\n0 0 5\n";
  }
  respond_open_file("three.asc");
  run({"File", "import DALI "});
  respond_open_file("five.ask");
  run({"File", "import DALI "});
  const int before = form->archive.count();
  respond_message(ui::mrOk, "3 coordinate pairs (.asc) and 5 values (.ask)");
  run({"Special", "DALI", "indexed_image"});
  EXPECT_EQ(form->archive.count(), before);
}

// A coordinate file is a list of lines, the last one with or without its line end: the three pairs
// are three points either way. A file with no pair is refused and the list kept.
TEST_F(StrainCommands, CoordinateFileCountsItsLastLineWithoutLineEnd) {
  for (const char* text : {"1 1\n2 5\n3 2", "1 1\n2 5\n3 2\n", "1 1\r\n2 5\r\n3 2  ", "1 1\n2 5\n3 2\n\n",
                           "1 1\n\n2 5\n3 2\n \r\n"}) {
    SCOPED_TRACE(text);
    { std::ofstream("points.asc", std::ios::binary) << text; }
    respond_open_file("points.asc");
    run({"File", "import DALI "});
    ASSERT_EQ(form->point_image.count, 3);
    ASSERT_EQ(form->point_image.index_i.size(), 3u);
    EXPECT_EQ(form->point_image.index_i[2], 3);
    EXPECT_EQ(form->point_image.index_j[2], 2);
  }
  for (const char* text : {"", "\n", "  "}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    { std::ofstream("empty.asc", std::ios::binary) << text; }
    respond_open_file("empty.asc");
    respond_message(ui::mrOk, "empty.asc");
    run({"File", "import DALI "});
    EXPECT_EQ(form->point_image.count, 3);
    EXPECT_EQ(form->point_image.index_i.size(), 3u);
  }
}

TEST_F(StrainCommands, DisplacementGridFiles) {
  fill_grid();
  // save F.E. writes the binary grid (uz and domain per node) whatever the name, and says that the
  // grid's ux is not kept.
  respond_save_file("grid.dat");
  respond_message(ui::mrOk, "keeps no ux: this grid's ux (not all 0) were not saved");
  run({"File", "save F.E."});
  std::rename("grid.dat", "grid.bfe");
  form->fe_grid.nodes[1][1][1].uz = -5;
  respond_open_file("grid.bfe");
  run({"File", "import F.E."});
  EXPECT_EQ(uz(1, 1, 1), 111);
  EXPECT_EQ(uz(3, 2, 1), 321);

  // ".txt" asks the variable; Cancel reads nothing.
  { std::ofstream txt("model.txt"); txt << "% not a grid\n"; }
  respond_open_file("model.txt");
  marvitel::testing::respond_modal<Tquest_form>(
      "quest_form", [](Tquest_form& q) { EXPECT_EQ(q.question1->Caption(), "var (3 -> dom)"); }, ui::mrCancel);
  run({"File", "import F.E."});
  EXPECT_EQ(uz(1, 1, 1), 111);

  // A damaged binary grid is refused and the grid kept.
  {
    std::ifstream in("grid.bfe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out("short.bfe", std::ios::binary);
    out << bytes.substr(0, bytes.size() / 2);
  }
  respond_open_file("short.bfe");
  respond_message(ui::mrOk);
  run({"File", "import F.E."});
  EXPECT_EQ(uz(3, 2, 1), 321);
}

TEST_F(StrainCommands, InclinedPlaneGridHoldsTheStrainedSlab) {
  // Special > Analyitic > inc_plan->EVL: 800 x 400 x 5 nodes, a slab of 40 nodes' width along
  // q = i/2 + j - 360 from q = 0 on, strain 0.01. Node (i, j) below the slab (q < 0) carries no
  // displacement; one past it carries 0.01 times dx for each strained node before it along x.
  run({"Special", "Analyitic", "inc_plan->EVL"});
  ASSERT_EQ(form->fe_grid.nx, 800);
  const double dx = form->fe_grid.step[0];
  ASSERT_GT(dx, 0.0);
  // Row j = 360: q = i/2, strained for i = 0..79, so uz at i = 100 is 80 x 0.01 x dx.
  EXPECT_NEAR(uz(100, 360, 2), 0.8 * dx, 1e-9);
  EXPECT_NEAR(uz(40, 360, 2), 0.4 * dx, 1e-9);
  // Row j = 0: q = i/2 - 360 reaches 0 at i = 720: 80 strained nodes up to i = 799 -> 0.79 dx.
  EXPECT_NEAR(uz(799, 0, 0), 0.79 * dx, 1e-9);
  EXPECT_EQ(uz(700, 0, 0), 0.0);
}

// The quantity asked for a ".txt" grid is a whole number from 0 to 6: anything else ("abc" and ""
// used to read as ux, 9 and the rest as dvdz) is refused by name before the file is read.
TEST_F(StrainCommands, FemlabQuantityIsRefusedBeforeTheFileIsRead) {
  {
    std::ofstream txt("fives.txt");
    txt << "% Model\n% Grid\n";
    for (int k = 0; k <= 1; k++)
      for (int j = 0; j <= 1; j++)
        for (int i = 0; i <= 1; i++) txt << i * 1e-9 << ' ' << j * 1e-9 << ' ' << k * 1e-9 << " 5\n";
  }
  ASSERT_EQ(form->fe_grid.nx, 0);
  for (const char* var : {"abc", "", "9", "-1", "nan", "1e9", "1.5"}) {
    respond_open_file("fives.txt");
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [var](Tquest_form& q) { q.answer1->user_set_text(var); });
    respond_message(ui::mrOk, "var (3 -> dom)");
    run({"File", "import F.E."});
    EXPECT_EQ(form->fe_grid.nx, 0) << var;
  }
  // 0 reads the values as ux in metres, stored in angstrom; the grid holds the nodes 0 and 1.
  respond_open_file("fives.txt");
  answer({"0"});
  run({"File", "import F.E."});
  ASSERT_EQ(form->fe_grid.nx, 2);
  EXPECT_FLOAT_EQ(ux(1, 1, 1), 5e10f);
  EXPECT_EQ(form->fe_grid.nodes[1][1][1].dvdz, 0.0f);
}

// With no grid there is nothing to integrate or save: "calc HW1" and "cac HWeuler" say so (they used
// to empty the point list in silence), the point list is kept; "save F.E." writes no file (it wrote
// a 36-byte header that read back as a grid of no node).
TEST_F(StrainCommands, EmptyGridIsRefusedByIntegrationsAndSave) {
  form->point_image.set_points(3);
  form->point_image.values[1] = 0.25;
  for (const char* entry : {"calc HW1", "cac HWeuler"}) {
    respond_message(ui::mrOk, "the displacement grid is empty: there is no column to integrate");
    const std::string out = run({"Special", "FiniteElements", entry});
    EXPECT_NE(out.find("no image"), std::string::npos) << entry;
    ASSERT_EQ(form->point_image.count, 3) << entry;
    EXPECT_EQ(form->point_image.values[1], 0.25);
  }
  respond_message(ui::mrOk, "the displacement grid is empty: nothing was saved");
  run({"File", "save F.E."});
  EXPECT_FALSE(std::filesystem::exists("grid.bfe"));
}

// A FEMLAB export of 3 x 3 x 11 points over z = 0 .. 1e-8 m is a 100 A foil: the dark field of its
// columns (composition 0, no displacement) is the two-beam intensity through 100 A, 7.89974e-4
// (scipy.linalg.expm of the two-beam matrix, xi_g = 10 / 0.000892 A, absorption lengths 1e5 A),
// not the 9.55216e-4 of 110 A that one layer more gave. The reader's spacing, 0.99999 of the point
// distance, leaves 99.999 A: 2e-5 below.
TEST_F(StrainCommands, FemlabGridIsAsThickAsItsPointsSpan) {
  {
    std::ofstream txt("foil.txt");
    txt << "% Model\n% Grid\n";
    for (int k = 0; k <= 10; k++)
      for (int j = 0; j <= 2; j++)
        for (int i = 0; i <= 2; i++) txt << i * 1e-9 << ' ' << j * 1e-9 << ' ' << k * 1e-9 << " 0\n";
  }
  respond_open_file("foil.txt");
  answer({"2"});
  run({"File", "import F.E."});
  ASSERT_EQ(form->fe_grid.nz, 11);
  EXPECT_NEAR(form->fe_grid.thickness(), 100.0, 2e-3);
  for (const char* entry : {"calc HW1", "cac HWeuler"}) {
    run({"Special", "FiniteElements", entry});
    ASSERT_EQ(form->point_image.count, 9) << entry;
    for (int p = 0; p < 9; p++) EXPECT_NEAR(form->point_image.values[p] / 7.899738124441771e-4, 1.0, 1e-4) << entry;
  }
}

// "smooth " on pixels of 0.5 x 1 A: the radius is a length, so the kernel is round,
// exp(-((0.5 di)^2 + dj^2) / r^2) over its sum (summed here); a real map stays real and is named
// after it (it came back complex, as "idft of ").
TEST_F(StrainCommands, SmoothOfNonSquarePixelsIsRoundAndReal) {
  const int rows = 32, columns = 16;
  const double r = 2.0, px = 0.5, py = 1.0;
  auto wrapped = [](int i, int n) { return (i + n / 2) % n - n / 2; };
  double sum = 0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double di = wrapped(i, rows) * px, dj = wrapped(j, columns) * py;
      sum += std::exp(-(di * di + dj * dj) / (r * r));
    }
  const int dot = put("dot", rows, columns, [](int i, int j) { return i == 6 && j == 5 ? 1.0 : 0.0; }, nullptr,
                      rows * px, columns * py);
  form->archive.arg_index[0] = dot;
  answer({"2"});
  run({"Special", "DALI", "smooth "});
  const immagini& out = arg1();
  ASSERT_EQ(out.nx, rows);
  ASSERT_EQ(out.ny, columns);
  EXPECT_EQ(out.type, 1);
  EXPECT_STREQ(out.name, "smooth of dot");
  EXPECT_DOUBLE_EQ(out.size_x, rows * px);
  for (auto [i, j] : {std::pair{6, 5}, {10, 5}, {6, 7}, {2, 3}, {6, 14}}) {
    const double di = wrapped((i - 6 + rows) % rows, rows) * px, dj = wrapped((j - 5 + columns) % columns, columns) * py;
    EXPECT_NEAR(out.re[i][j], std::exp(-(di * di + dj * dj) / (r * r)) / sum, 1e-6) << i << " " << j;
  }
  // 4 rows of 0.5 A and 2 columns of 1 A away lie at one distance: one value.
  EXPECT_NEAR(out.re[10][5], out.re[6][7], 1e-7);
}
