// SPDX-License-Identifier: GPL-3.0-or-later
// Surfaces from scattered points: polynomial and separable fits, triangles from "tria.txt" and the
// point-list import.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;

namespace {

double plane(double x, double y) { return 2 * x + 3 * y + 1; }

struct cloud {
  std::vector<float> x, y, z;
  void add(float a, float b, float c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  int n() const { return static_cast<int>(x.size()); }
};

// Coefficients printed as " a[%d]=%f |".
std::vector<double> printed_coefficients(const std::string& out) {
  std::vector<double> a;
  // Each " a[" occurrence is parsed once. The printed index is read but not used, so the vector
  // keeps the print order, and a match that does not parse is skipped.
  for (size_t p = out.find(" a["); p != std::string::npos; p = out.find(" a[", p + 1)) {
    int k = 0;
    double v = 0;
    if (std::sscanf(out.c_str() + p, " a[%d]=%lf", &k, &v) == 2) a.push_back(v);
  }
  return a;
}

void write_triangles(const std::vector<std::string>& lines) {
  // The stream closes when the function returns, so the file is complete before interp_scattered
  // reads it.
  std::ofstream f("tria.txt");
  for (const std::string& l : lines) f << l << "\n";
}

}  // namespace

TEST(ScatteredPoints, PolynomialFitReproducesAPlane) {
  cloud c;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) c.add(0.5f * i, 0.4f * j + 0.1f * i, static_cast<float>(plane(0.5 * i, 0.4 * j + 0.1 * i)));
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(c.x.data(), c.y.data(), c.z.data(), c.n(), 20, 30);
  const std::vector<double> a = printed_coefficients(testing::internal::GetCapturedStdout());
  ASSERT_EQ(a.size(), 16u);
  for (int k = 0; k < 16; k++) {
    // Term 0 is the constant, term 1 is x and term 4 is y; every other term of the 16 must fit to
    // zero. The failure label counts terms from 1.
    const double expect = k == 0 ? 1 : (k == 1 ? 2 : (k == 4 ? 3 : 0));
    EXPECT_NEAR(a[k], expect, 1e-4) << "a[" << k + 1 << "]";
  }
  ASSERT_EQ(img.nx, 20);
  ASSERT_EQ(img.ny, 30);
  EXPECT_STREQ(img.name, "sparse_fit");
  // The extent is that of the points: x from 0 to 2 and y from 0 to 0.4·4 + 0.1·4 = 2.0.
  EXPECT_NEAR(img.size_x, 2.0, 1e-6);
  EXPECT_NEAR(img.size_y, 2.0, 1e-6);
  for (int r = 0; r < 20; r += 3)
    for (int k = 0; k < 30; k += 4) EXPECT_NEAR(img.re[r][k], plane(r * 2.0 / 20, 0.0 + k * 2.0 / 30), 1e-4);
}

// Coordinates of 0..100 and 0..200: the powers x^p y^q span twelve decades, and every term of
// the surface must still come out (numpy.linalg.lstsq gives 2 and 3, the rest 0).
TEST(ScatteredPoints, PolynomialFitOnAWideBox) {
  cloud c;
  for (int i = 0; i <= 5; i++)
    for (int j = 0; j <= 5; j++) {
      const float x = 20.0f * i, y = 40.0f * j + 3.0f * i;
      c.add(x, y, 2 * x + 3 * y);
    }
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(c.x.data(), c.y.data(), c.z.data(), c.n(), 10, 12);
  const std::vector<double> a = printed_coefficients(testing::internal::GetCapturedStdout());
  ASSERT_EQ(a.size(), 16u);
  EXPECT_NEAR(a[1], 2, 1e-4);
  EXPECT_NEAR(a[4], 3, 1e-4);
  for (int r = 0; r < 10; r++)
    for (int k = 0; k < 12; k++) {
      // The y extent is 215 = 40·5 + 3·5, and the pixels step by extent / count from 0.
      const double x = r * 100.0 / 10, y = k * 215.0 / 12;
      EXPECT_NEAR(img.re[r][k], 2 * x + 3 * y, 2e-3) << r << " " << k;
    }
}

TEST(ScatteredPoints, SeparableFitOfConstantPoints) {
  cloud c;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) c.add(static_cast<float>(i), static_cast<float>(j), 7.0f);
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered2(c.x.data(), c.y.data(), c.z.data(), c.n(), 8, 8);
  const std::string out = testing::internal::GetCapturedStdout();
  // The separable fit reports its chi2 and five coefficients; for a constant cloud the first is 7
  // and the other four are 0.
  EXPECT_NE(out.find("kk=1 chi2="), std::string::npos);
  const std::vector<double> a = printed_coefficients(out);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_NEAR(a[0], 7.0, 1e-3);
  for (int k = 1; k < 5; k++) EXPECT_NEAR(a[k], 0.0, 1e-3);
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++) EXPECT_NEAR(img.re[r][k], 7.0, 1e-3);
}

TEST(ScatteredPoints, TrianglesFromTheFileGiveThePlaneAndTheNearestPointOutside) {
  // Four corners and the centre of [0, 4] x [0, 2], four triangles about the centre.
  cloud c;
  for (auto [x, y] : {std::pair{0.f, 0.f}, {4.f, 0.f}, {4.f, 2.f}, {0.f, 2.f}, {2.f, 1.f}})
    c.add(x, y, static_cast<float>(plane(x, y)));
  std::vector<std::string> lines;
  // Line k is the triangle (k mod 4, (k+1) mod 4, centre 4). This gives a fan of four triangles
  // around the centre, written seven times to fill the 28 lines the reader demands.
  for (int k = 0; k < 28; k++) lines.push_back(std::to_string(k % 4) + " " + std::to_string((k + 1) % 4) + " 4");
  write_triangles(lines);
  immagini img;
  testing::internal::CaptureStdout();
  EXPECT_EQ(img.interp_scattered(c.x.data(), c.y.data(), c.z.data(), c.n(), 16, 12), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(img.name, "sparse");
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 12; k++) {
      // These are the interpolator's sample positions: the extent divided by n + 0.0001 per step,
      // shifted by 0.0001.
      const double x = r * 4.0 / (16 + 0.0001) + 0.0001, y = k * 2.0 / (12 + 0.0001) + 0.0001;
      ASSERT_NEAR(img.re[r][k], plane(x, y), 1e-4) << r << "," << k;
    }

  // Three points at z = 1 and one triangle on every line: 1 inside and outside alike.
  cloud flat;
  flat.add(0, 0, 1);
  flat.add(3, 0, 1);
  flat.add(0, 3, 1);
  write_triangles(std::vector<std::string>(28, "0 1 2"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(img.interp_scattered(flat.x.data(), flat.y.data(), flat.z.data(), 3, 10, 10), 0);
  testing::internal::GetCapturedStdout();
  for (int r = 0; r < 10; r++)
    for (int k = 0; k < 10; k++) ASSERT_FLOAT_EQ(img.re[r][k], 1.0f);
}

TEST(ScatteredPoints, BadTriangleFilesAreRefusedAndAMissingOneGivesMinusOne) {
  cloud c;
  c.add(0, 0, 1);
  c.add(1, 0, 2);
  c.add(0, 1, 3);
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {{"short", std::vector<std::string>(5, "0 1 2")},
               {"index past the points", std::vector<std::string>(28, "0 1 3")},
               {"negative index", std::vector<std::string>(28, "-1 1 2")},
               {"not numbers", std::vector<std::string>(28, "a b c")}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_triangles(k.lines);
    immagini img(4, 5, 1);
    img.re[1][2] = 42.0f;
    mt::respond_message(ui::mrOk, "tria.txt must list 28 triangles of point indices 0 to 2");
    testing::internal::CaptureStdout();
    EXPECT_EQ(img.interp_scattered(c.x.data(), c.y.data(), c.z.data(), 3, 10, 10), -2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(img.nx, 4);
    EXPECT_EQ(img.ny, 5);
    EXPECT_EQ(img.re[1][2], 42.0f);
  }
  // With no tria.txt the call returns -1, yet the image is still resized to 10 × 10 and left at
  // zero.
  std::remove("tria.txt");
  immagini img;
  testing::internal::CaptureStdout();
  EXPECT_EQ(img.interp_scattered(c.x.data(), c.y.data(), c.z.data(), 3, 10, 10), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.nx, 10);
  EXPECT_EQ(img.re[3][3], 0.0f);
}

TEST(ScatteredPoints, PointListImportGivesThePlaneInsideTheHull) {
  // A plane through the origin too: the heights do not depend on where the plane cuts the axes.
  for (double offset : {1.0, 0.0}) {
    SCOPED_TRACE(offset);
    {
      // The scope closes the file before it is read. Its lines mix leading blanks, a CRLF ending,
      // a blank line, a tab separator and a last line with no ending.
      std::ofstream f("pts.spa");
      f << "0 0 " << 0 + offset << "\n";
      f << "  5 0 " << 10 + offset << "\n";  // leading blanks are allowed
      f << "5 4 " << 22 + offset << "\r\n";
      f << "\n";
      f << "0 4\t" << 12 + offset << "\n";
      f << "2.5 2 " << 11 + offset;  // no line end on the last line
    }
    immagini img;
    testing::internal::CaptureStdout();
    EXPECT_EQ(img.read_points_triangulate("pts.spa", 12, 10), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("was inside"), std::string::npos);
    EXPECT_NE(out.find("min triange area="), std::string::npos);
    ASSERT_EQ(img.nx, 12);
    ASSERT_EQ(img.ny, 10);
    // The extent is that of the points, 5 by 4.
    EXPECT_NEAR(img.size_x, 5.0, 1e-9);
    EXPECT_NEAR(img.size_y, 4.0, 1e-9);
    for (int r = 0; r < 12; r++)
      for (int k = 0; k < 10; k++) {
        const double x = r * 5.0 / (12 + 0.0001) + 0.0001, y = k * 4.0 / (10 + 0.0001) + 0.0001;
        ASSERT_NEAR(img.re[r][k], 2 * x + 3 * y + offset, 1e-4) << r << "," << k;
      }
  }
}

TEST(ScatteredPoints, PointListThatCannotBeOpenedLeavesTheImage) {
  immagini img(3, 4, 1);
  mt::respond_message(ui::mrOk, "errore apertura ascii file");
  // A file that cannot be opened returns 1 after the message and leaves the 3 × 4 image as it was.
  EXPECT_EQ(img.read_points_triangulate("absent.spa", 50, 50), 1);
  EXPECT_EQ(img.nx, 3);
  EXPECT_EQ(img.ny, 4);
}

TEST(ScatteredPoints, PointListOfSmallSpacingStillInterpolatesOverTriangles) {
  // A 3 x 3 grid of points 0.02 apart on the plane z = 10 x + 30 y - 0.8: whatever the units, every
  // pixel inside the hull takes the plane's value (closed form), not its nearest point's.
  {
    std::ofstream f("small.spa");
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) f << 0.02 * i << " " << 0.02 * j << " " << 10 * 0.02 * i + 30 * 0.02 * j - 0.8 << "\n";
  }
  immagini img;
  testing::internal::CaptureStdout();
  ASSERT_EQ(img.read_points_triangulate("small.spa", 9, 8), 0);
  testing::internal::GetCapturedStdout();
  for (int r = 0; r < 9; r++)
    for (int k = 0; k < 8; k++) {
      const double x = r * 0.04 / (9 + 0.0001) + 0.0001, y = k * 0.04 / (8 + 0.0001) + 0.0001;
      ASSERT_NEAR(img.re[r][k], 10 * x + 30 * y - 0.8, 1e-5) << r << "," << k;
    }
}
