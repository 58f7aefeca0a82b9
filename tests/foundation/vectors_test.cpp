// SPDX-License-Identifier: GPL-3.0-or-later
// Vectors, matrices, the Euler rotation, index search and the geometric helpers.
#include "foundation/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares each component against its own tolerance, so a vect2D is checked on z as well, which
// its tests expect to stay 0.
void expect_vec(const vect3D& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(Vect3D, ArithmeticAndProducts) {
  const vect3D a(1, 2, 3), b(-4, 5, 0.5);
  expect_vec(a + b, -3, 7, 3.5);
  expect_vec(a - b, 5, -3, 2.5);
  expect_vec(a * 2.5, 2.5, 5, 7.5);
  expect_vec(a * 3, 3, 6, 9);
  expect_vec(a / 4.0, 0.25, 0.5, 0.75);
  EXPECT_DOUBLE_EQ(dot(a, b), -4 + 10 + 1.5);
  const vect3D c = cross(a, b);
  // Cross product traced per component: (2·0.5 − 3·5, 3·(−4) − 1·0.5, 1·5 − 2·(−4)) = (−14, −12.5,
  // 13).
  expect_vec(c, 2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4);
  // A cross product is perpendicular to both operands, so both dot products must vanish.
  EXPECT_NEAR(dot(c, a), 0, 1e-12);
  EXPECT_NEAR(dot(c, b), 0, 1e-12);
  // sqrt(9 + 16 + 144) = sqrt(169) = 13.
  EXPECT_DOUBLE_EQ(vect3D(3, 4, 12).norm(), 13);
  EXPECT_DOUBLE_EQ(a[0], 1);
  EXPECT_DOUBLE_EQ(a[2], 3);

  vect3D d(a);
  d *= -1;
  d += b;
  // d = −a + b = (−1 − 4, −2 + 5, −3 + 0.5) = (−5, 3, −2.5).
  expect_vec(d, -5, 3, -2.5);
  expect_vec(a, 1, 2, 3);  // operands unchanged
}

TEST(Vect2D, ConstructorsAndAssignmentDropZ) {
  const double xy[2] = {1.5, -2};
  vect2D p(xy);
  expect_vec(p, 1.5, -2, 0);
  p = vect3D(7, 8, 9);
  expect_vec(p, 7, 8, 0);
  vect2D q;
  EXPECT_EQ(q.z, 0);
  const vect2D r(vect3D(1, 2, 3));
  expect_vec(r, 1, 2, 0);
  vect3D a, b(4, 5, 6);
  // Chained assignment only compiles if assignment returns a reference to the target.
  a = b = vect3D(1, 1, 1);
  expect_vec(a, 1, 1, 1);
}

TEST(Mat3D, SetIgnoresOutOfRangeIndices) {
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  mat3D m(a);
  const mat3D before(a);
  // Rows and columns run 0..2, so 3 and −1 on either index must leave every entry untouched.
  m.set(3, 0, 99);
  m.set(0, 3, 99);
  m.set(-1, 1, 99);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(m(i, j), before(i, j));
  m.set(1, 2, -6);
  EXPECT_EQ(m(1, 2), -6);
}

TEST(Mat3D, RowsColumnsTransposeAndProduct) {
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  mat3D m(a);
  expect_vec(m.column(1), 2, 5, 8);
  // The array is read row by row: row sums with (1, 0, −1) are 1 − 3, 4 − 6 and 7 − 10.
  expect_vec(m * vect3D(1, 0, -1), -2, -2, -3);
  mat3D t;
  t.transpose_from(m);
  expect_vec(t.column(0), 1, 2, 3);
  // Source and target are the same object here, so the transpose must not overwrite entries it
  // still has to read.
  t.transpose_from(t);  // in place gives back m
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(t(i, j), m(i, j));
  m.set_row(0, vect3D(-1, -2, -3));
  // The column is written after the row, so entry (0, 2) takes 9 while (0, 1) keeps −2 from the
  // row.
  m.set_column(2, vect3D(9, 9, 9));
  EXPECT_EQ(m(0, 1), -2);
  EXPECT_EQ(m(0, 2), 9);
  EXPECT_EQ(m(2, 2), 9);
}

TEST(Mat3D, DeterminantAndInverseFromCofactors) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_DOUBLE_EQ(mat3D(id).det(), 1);
  const double a[9] = {2, -1, 0, 1, 3, 2, 0, 1, 4};
  mat3D m(a);
  const double d = m.det();
  // Expanded along the first row: 2·(3·4 − 2·1) − (−1)·(1·4 − 2·0) + 0 = 24.
  EXPECT_DOUBLE_EQ(d, 2 * (12 - 2) + 1 * (4 - 0));
  // inverse = transpose(cofactors) / det: m * inverse * v == v
  mat3D inv;
  inv.cofactor_matrix(m);
  inv.transpose_from(inv);
  const vect3D v(0.3, -1.2, 2.5);
  // The adjugate satisfies m · adj = det · I, so dividing m · (adj · v) by d gives v back.
  const vect3D back = m * (inv * v) / d;
  expect_vec(back, v.x, v.y, v.z, 1e-12);
}

TEST(EulerMatrix, ZXZConventionAndRotationProperties) {
  mat3D r;
  // A first angle of π/2 turns the x axis onto y.
  euler_matrix(r, kPi / 2, 0, 0);
  expect_vec(r * vect3D(1, 0, 0), 0, 1, 0);
  // A second angle of π/2 turns the y axis onto z.
  euler_matrix(r, 0, kPi / 2, 0);
  expect_vec(r * vect3D(0, 1, 0), 0, 0, 1);

  euler_matrix(r, 0.3, 1.1, -0.7);
  EXPECT_NEAR(r.det(), 1, 1e-12);
  mat3D c;
  // For an orthogonal matrix with determinant 1 the cofactor matrix is det · (R⁻¹)ᵀ = R, so every
  // entry must match.
  c.cofactor_matrix(r);  // equals a rotation matrix itself
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(c(i, j), r(i, j), 1e-12);
  // Rz(a) Rx(b) Rz(c): the last rotation acts first, so z stays z under Rz(c).
  mat3D rz;
  euler_matrix(rz, 0, 0, 0.4);
  expect_vec(rz * vect3D(0, 0, 1), 0, 0, 1);
}

TEST(NearestIndices, FindsSmallestMatchingTriple) {
  struct Case {
    vect3D in;
    vect3D out;
  };
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0}},      {{-2, -2, 0}, {-1, -1, 0}}, {{0.5, 0.5, 0}, {1, 1, 0}},
      {{-10, 1, 0}, {-10, 1, 0}},  {{10, 1, 0}, {10, 1, 0}},    {{0, 0, 3}, {0, 0, 3}},
      {{1, 2, 3.0001}, {1, 2, 3}}, {{0.1, 1, 0}, {1, 10, 0}}, {{-0.1, -1, 0}, {-1, -10, 0}},
      {{0, 0, 10}, {0, 0, 10}},
  };
  // Each case runs on a fresh copy because both forms change the vector in place; the free
  // function and the member must agree.
  for (const Case& c : cases) {
    vect3D v = c.in;
    nearest_indices(v, 10);
    // Example: (0.1, 1, 0) scaled by 10 gives (1, 10, 0), whose largest component reaches the
    // limit 10.
    expect_vec(v, c.out.x, c.out.y, c.out.z);
    vect3D w = c.in;
    w.nearest_indices(10);
    expect_vec(w, c.out.x, c.out.y, c.out.z);
  }
}

TEST(DarkFieldTilt, TiltsBeamTowardReflection) {
  const vect3D e[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const double kw = 1 / 0.0250793, sc = 1 / 4.0;
  double out[2];
  dark_field_tilt(e, kw, sc, out, vect3D(1, 0, 0));
  // B = g with |g| = 1, so W = (1, 0, s) with s = sqrt(kw^2 - sc^2) / sc
  const double s = std::sqrt(kw * kw - sc * sc) / sc;
  EXPECT_NEAR(out[0], std::asin(1 / std::sqrt(1 + s * s)), 1e-12);
  EXPECT_NEAR(out[1], 0, 1e-15);
  dark_field_tilt(e, kw, sc, out, vect3D(0, -2, 0.7));  // the component along the beam is ignored
  EXPECT_NEAR(out[0], 0, 1e-15);
  // A reflection along −y leaves the first angle at 0 and makes the second negative.
  EXPECT_LT(out[1], 0);
}

TEST(PointInTriangle, InsideOutsideEdgeAndDegenerate) {
  const vect3D t[3] = {{0, 0, 5}, {4, 0, -1}, {0, 4, 2}};
  // Only x and y are tested; the point's z of 100 plays no part.
  EXPECT_EQ(point_in_triangle(vect3D(1, 1, 100), t), 1);
  // (3, 3) lies beyond the hypotenuse x + y = 4.
  EXPECT_EQ(point_in_triangle(vect3D(3, 3, 0), t), 0);
  EXPECT_EQ(point_in_triangle(vect3D(0, 0, 0), t), 0);  // corner
  EXPECT_EQ(point_in_triangle(vect3D(2, 0, 0), t), 0);  // edge
  EXPECT_EQ(point_in_triangle(vect3D(2, 2, 0), t), 0);  // hypotenuse
  const vect3D line[3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 7}};
  // The three corners are collinear in x-y, so there is no triangle and the result is −1.
  EXPECT_EQ(point_in_triangle(vect3D(1, 0, 0), line), -1);
}

TEST(PlaneHeight, PlaneThroughThreePoints) {
  const double xy[2] = {3.5, -2};
  // Three points at z = 1 span a horizontal plane, so its height is 1 everywhere.
  EXPECT_NEAR(static_cast<double>(plane_height(xy, {0, 0, 1}, {1, 0, 1}, {0, 1, 1})), 1, 1e-15);
  // z = 2 + x - 0.5 y
  EXPECT_NEAR(static_cast<double>(plane_height(xy, {0, 0, 2}, {1, 0, 3}, {0, 2, 1})), 2 + 3.5 + 1, 1e-12);

  // z = x + y passes through the origin: at (3.5, -2) it is 1.5.
  EXPECT_NEAR(static_cast<double>(plane_height(xy, {1, 0, 1}, {0, 1, 1}, {1, 1, 2})), 1.5, 1e-12);
  // z = 2x - 3y through the origin at (0.5, 2): -5.
  const double at[2] = {0.5, 2};
  // 2·0.5 − 3·2 = 1 − 6 = −5.
  EXPECT_NEAR(static_cast<double>(plane_height(at, {0, 0, 0}, {1, 0, 2}, {0, 1, -3})), -5, 1e-12);
  // Three points on a vertical line give no plane over x-y.
  testing::internal::CaptureStdout();
  // With no plane to fit, the height comes back as 0 and the message is written to standard
  // output.
  EXPECT_EQ(static_cast<double>(plane_height(xy, {1, 1, 0}, {1, 1, 1}, {2, 2, 5})), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error1\n");
}

}  // namespace
