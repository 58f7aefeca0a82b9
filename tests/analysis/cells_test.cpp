// SPDX-License-Identifier: GPL-3.0-or-later
// Cell images of an indexed maxima list: corners, resampling against a bilinear image, the hexagon
// and rhombus masks, means and extremes, the profile fit and the average along the first index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "analysis/max_list.h"
#include "image/immagini.h"
#include "profile/proflist.h"

namespace {

std::string quiet(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// A maximum at (row, column) with indices (i, j), its saved position set to the same point.
void put(max_list& l, double row, double column, int i, int j) {
  const int k = l.add(static_cast<int>(row), static_cast<int>(column), 1.0) - 1;
  l.at(k).pos = vettore(row, column);
  l.at(k).save_position();
  l.at(k).indices[0] = i;
  l.at(k).indices[1] = j;
}

immagini image_of(int rows, int columns, const std::function<double(double, double)>& f) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(f(i, j));
  return image;
}

double bilinear_f(double x, double y) { return 2 + 0.3 * x - 0.1 * y + 0.01 * x * y; }

}  // namespace

TEST(Cells, ResamplingReproducesABilinearImage) {
  const immagini image = image_of(64, 64, bilinear_f);
  struct corners_case {
    const char* what;
    int mode;
    double pos[4][2];  // maxima at indices (0,0), (1,0), (0,1), (1,1) for mode 1
  };
  // Mode 1: corners 0..3 are the maxima (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) of an
  // oblique lattice; the cell is the parallelogram c0 + s (c1 - c0) + t (c2 - c0).
  {
    SCOPED_TRACE("oblique cell of one sub-lattice");
    max_list l;
    l.set_mode(1);
    put(l, 10, 10, 0, 0);
    put(l, 20, 12, 1, 0);
    put(l, 11, 22, 0, 1);
    put(l, 21, 24, 1, 1);
    EXPECT_EQ(l.make_cells(), 1);
    EXPECT_EQ(quiet([&] { EXPECT_EQ(l.fill_cells(image), 1); }), "");
    ASSERT_EQ(l.cells[0].valid, 1);
    EXPECT_EQ(l.cells[1].valid, -1);
    for (int a = 0; a < 32; a++)
      for (int b = 0; b < 32; b++) {
        const double x = 10 + 10.0 * a / 32 + 1.0 * b / 32, y = 10 + 2.0 * a / 32 + 12.0 * b / 32;
        EXPECT_NEAR(l.cells[0].data[a][b], bilinear_f(x, y), 1e-5 * std::fabs(bilinear_f(x, y))) << a << " " << b;
      }
    EXPECT_EQ(l.rows, 64);
    // On an image that does not reach the corners the cell is not valid.
    const immagini small = image_of(16, 16, bilinear_f);
    EXPECT_EQ(l.fill_cells(small), 0);
    EXPECT_EQ(l.cells[0].valid, -1);
  }
  {
    SCOPED_TRACE("skewed cell in mode 0 with fractional corners");
    max_list l;
    l.set_mode(0);
    // Mode 0: corners (i+1, j+1), (i-1, j+1), (i-1, j-1), (i+1, j-1) of the centre (2, 2).
    const double c[4][2] = {{30.4, 40.7}, {12.25, 35.5}, {14.6, 17.1}, {33.9, 20.3}};
    put(l, 22, 28, 2, 2);
    put(l, c[0][0], c[0][1], 3, 3);
    put(l, c[1][0], c[1][1], 1, 3);
    put(l, c[2][0], c[2][1], 1, 1);
    put(l, c[3][0], c[3][1], 3, 1);
    EXPECT_EQ(l.make_cells(), 1);
    quiet([&] { l.fill_cells(image); });
    for (int a = 0; a < 32; a += 5)
      for (int b = 0; b < 32; b += 3) {
        // Along a from corner 0 to 3 and from 1 to 2; along b from the second line to the first.
        const double t = a / 32.0, u = b / 32.0;
        const double ex = c[0][0] + (c[3][0] - c[0][0]) * t, ey = c[0][1] + (c[3][1] - c[0][1]) * t;
        const double fx = c[1][0] + (c[2][0] - c[1][0]) * t, fy = c[1][1] + (c[2][1] - c[1][1]) * t;
        const double x = fx + (ex - fx) * u, y = fy + (ey - fy) * u;
        EXPECT_NEAR(l.cells[0].data[a][b], bilinear_f(x, y), 1e-5 * std::fabs(bilinear_f(x, y)));
      }
  }
}

// Maxima that were found and indexed but never refined span their cell where they were found
// (their saved positions are still unset), not at the image's corner.
TEST(Cells, UnrefinedMaximaSpanTheCellWhereTheyWereFound) {
  const immagini image = image_of(64, 64, bilinear_f);
  max_list l;
  l.set_mode(1);
  const int at[4][4] = {{10, 10, 0, 0}, {10, 20, 1, 0}, {20, 10, 0, 1}, {20, 20, 1, 1}};
  for (const auto& m : at) {
    const int k = l.add(m[0], m[1], 1.0) - 1;
    l.at(k).indices[0] = m[2];
    l.at(k).indices[1] = m[3];
  }
  ASSERT_EQ(l.make_cells(), 1);
  EXPECT_EQ(l.cells[0].corner[1].x, 10.0);
  EXPECT_EQ(l.cells[0].corner[1].y, 20.0);
  quiet([&] { l.fill_cells(image); });
  // The first sample of a cell is its own maximum (corner 0); the first column runs towards
  // corner 1 (10, 20).
  EXPECT_NEAR(l.cells[0].data[0][0], bilinear_f(10, 10), 1e-5);  // the image holds floats
  EXPECT_NEAR(l.cells[0].data[31][0], bilinear_f(10, 10 + 10 * 31 / 32.0), 1e-5);
}

TEST(Cells, CellAtTheBorderIsClippedAndLonelyMaximumHasNone) {
  const immagini image = image_of(32, 32, bilinear_f);
  max_list l;
  l.set_mode(1);
  put(l, 20, 20, 0, 0);
  put(l, 31, 20, 1, 0);
  put(l, 20, 31, 0, 1);
  put(l, 31, 31, 1, 1);
  EXPECT_EQ(l.make_cells(), 1);
  const std::string out = quiet([&] { l.fill_cells(image); });
  EXPECT_NE(out.find("errore cella al limite\n"), std::string::npos);
  for (const auto& row : l.cells[0].data)
    for (const double v : row) EXPECT_TRUE(std::isfinite(v));

  max_list one;
  put(one, 5, 5, 0, 0);
  EXPECT_EQ(one.make_cells(), 0);
  immagini out_image;
  EXPECT_EQ(one.cell_image(0, out_image), -1);
  EXPECT_EQ(one.cell_image(7, out_image), -1);
}

TEST(Cells, HexagonAndRhombusRows) {
  struct row_case {
    int r, first, last;  // columns first..last inclusive; last < first: empty
  };
  const row_case hexagon[] = {{0, 12, 18}, {14, 4, 26}, {15, 4, 26}, {16, 3, 27}, {17, 4, 26},
                              {24, 7, 23}, {30, 11, 19}, {31, 11, 19}};
  for (const row_case& c : hexagon) {
    int begin, end;
    imcella::hexagon_row(c.r, begin, end);
    EXPECT_EQ(begin, c.first) << c.r;
    EXPECT_EQ(end - 1, c.last) << c.r;
  }
  const row_case rhombus[] = {{0, 16, 15}, {1, 15, 16}, {16, 0, 31}, {31, 15, 16}};
  for (const row_case& c : rhombus) {
    int begin, end;
    imcella::rhombus_row(c.r, begin, end);
    EXPECT_EQ(begin, c.first) << c.r;
    EXPECT_EQ(end - 1, c.last) << c.r;
  }
}

TEST(Cells, MeansExtremesClearingAndInvalidCells) {
  const immagini image = image_of(64, 64, [](double, double) { return 3.5; });
  max_list l;
  l.set_mode(1);
  put(l, 10, 10, 0, 0);
  put(l, 10, 20, 1, 0);
  put(l, 20, 20, 0, 1);
  put(l, 20, 10, 1, 1);
  l.at(1).params[8] = 9;
  l.at(1).params[10] = 9;
  l.make_cells();
  quiet([&] { l.fill_cells(image); });
  for (const bool hexagon : {true, false}) {
    l.cell_means(hexagon);
    EXPECT_NEAR(l.at(0).get_param(8), 3.5, 1e-12);
    EXPECT_EQ(l.at(1).get_param(8), 0.0);
  }
  l.cell_extremes(0);
  EXPECT_NEAR(l.at(0).get_param(10), 3.5, 1e-12);
  EXPECT_NEAR(l.at(0).get_param(11), 3.5, 1e-12);
  EXPECT_NEAR(l.at(0).get_param(12), 0.0, 1e-6);
  EXPECT_EQ(l.at(1).get_param(10), 0.0);
  // An invalid cell keeps none of an earlier image's values in any slot the extremes write.
  l.at(1).params[11] = 29.8016;
  l.at(1).params[12] = 1.90438;
  l.cell_extremes(0);
  for (int slot : {10, 11, 12}) EXPECT_EQ(l.at(1).get_param(slot), 0.0) << slot;
  // A nonzero flag changes nothing.
  l.at(0).params[10] = -1;
  l.cell_extremes(1);
  EXPECT_EQ(l.at(0).get_param(10), -1);

  // The cleared hexagon stays in the stored cell: its image shows it and its hexagon mean is 0.
  EXPECT_EQ(l.clear_hexagon(0), 0);
  immagini cell;
  ASSERT_EQ(l.cell_image(0, cell), 0);
  EXPECT_EQ(cell.nx, 32);
  EXPECT_EQ(cell.ny, 32);
  EXPECT_EQ(cell.size_x, 1.0);
  EXPECT_EQ(cell.re[16][3], 0.0f);
  EXPECT_EQ(cell.re[16][2], 3.5f);
  EXPECT_EQ(cell.re[0][11], 3.5f);
  EXPECT_EQ(cell.re[0][12], 0.0f);
  l.cell_means(true);
  EXPECT_EQ(l.at(0).get_param(8), 0.0);
  l.cell_means(false);
  EXPECT_GT(l.at(0).get_param(8), 0.0);
}

TEST(Cells, TwoPeakFitStoresAbsoluteParametersAndBothProfiles) {
  // A cell 32 pixels wide: maxima (0,0) at (10,42), (1,0) at (42,42), (0,1) at (10,10) put cell
  // column b at image column 42 - b, so whole cell columns fall on whole pixels.
  const double A1 = 4, x1 = 11, s1 = 2.5, A2 = 2, s2 = 3, bg = 1;
  auto stripes = [&](double, double y) {
    const double b = 42 - y;
    return A1 * std::exp(-(b - x1) * (b - x1) / (s1 * s1)) +
           A2 * std::exp(-(b - x1 - 9.5) * (b - x1 - 9.5) / (s2 * s2)) + bg;
  };
  const immagini image = image_of(64, 64, stripes);
  max_list l;
  l.set_mode(1);
  put(l, 10, 42, 0, 0);
  put(l, 42, 42, 1, 0);
  put(l, 10, 10, 0, 1);
  put(l, 42, 10, 1, 1);
  l.at(0).params[20] = 99;
  l.make_cells();
  quiet([&] { l.fill_cells(image); });
  proflist list;
  const std::string out = quiet([&] { l.fit_cells(list, false); });
  EXPECT_NE(out.find("fitting 0\n"), std::string::npos);
  EXPECT_NE(out.find("fitting 1\n...invalid"), std::string::npos);
  ASSERT_EQ(list.get_count(), 2);
  EXPECT_STREQ(list.get_item(0).name_text(), "prof.cell0");
  EXPECT_STREQ(list.get_item(1).name_text(), "bifit_of_0");
  // The strip profile sums 16 rows: amplitudes and background scale by 16.
  const double expected[6] = {16 * A1, x1, s1, 16 * A2, s2, 16 * bg};
  for (int q = 0; q < 6; q++) EXPECT_NEAR(l.at(0).get_param(20 + q), expected[q], 1e-3 * expected[q]) << q;
  const profili& p = list.get_item(0);
  const profili& f = list.get_item(1);
  ASSERT_EQ(p.get_len(), 32);
  ASSERT_EQ(f.get_len(), 32);
  for (int i = 0; i < p.get_len(); i++) EXPECT_NEAR(f.y_data()[i], p.y_data()[i], 1e-3 * 16 * A1);

  // The hexagon profile runs over columns 4 to 27, averaging the hexagon's rows.
  proflist hex;
  quiet([&] { l.fit_cells(hex, true); });
  ASSERT_EQ(hex.get_count(), 2);
  EXPECT_EQ(hex.get_item(0).get_len(), 24);
  EXPECT_EQ(hex.get_item(0).x_data()[0], 4);
  EXPECT_NEAR(hex.get_item(0).y_data()[7], stripes(0, 42 - 11), 1e-4);
}

TEST(Cells, AverageInXIsTheMeanOverTheSecondIndex) {
  const immagini image = image_of(64, 64, bilinear_f);
  max_list l;
  l.set_mode(1);
  // A 3 x 3 block of indices: cells exist for (0,0), (1,0), (0,1), (1,1).
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) put(l, 10 + 10 * i, 10 + 10 * j, i, j);
  l.index_extent[0] = 2;
  l.index_extent[1] = 2;
  l.make_cells();
  quiet([&] { l.fill_cells(image); });
  l.average_cells_in_x();
  ASSERT_EQ(l.ave_cells.size(), 3u);
  // Cell (i, j) samples (10 + 10 i + 10 a / 32, 10 + 10 j + 10 b / 32); f is linear in y, so the
  // mean over j = 0, 1 is f at y = 15 + 10 b / 32.
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(l.ave_cells[i].valid, 1);
    for (int a = 0; a < 32; a += 7)
      for (int b = 0; b < 32; b += 5) {
        const double x = 10 + 10 * i + 10.0 * a / 32, y = 15 + 10.0 * b / 32;
        EXPECT_NEAR(l.ave_cells[i].data[a][b], bilinear_f(x, y), 1e-5 * std::fabs(bilinear_f(x, y)));
      }
  }
  immagini out;
  EXPECT_EQ(l.ave_cell_image(1, out), 0);
  EXPECT_EQ(l.ave_cell_image(2, out), -1);
  l.index_extent[0] = 0;
  l.average_cells_in_x();
  EXPECT_TRUE(l.ave_cells.empty());
}
