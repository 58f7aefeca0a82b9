// SPDX-License-Identifier: GPL-3.0-or-later
// Vector and matrix arithmetic, the Euler rotation, index search and the small geometric helpers.
#include "foundation/vectors.h"

#include <cmath>
#include <cstdio>

vect3D& vect3D::operator*=(double s) {
  x *= s;
  y *= s;
  z *= s;
  return *this;
}

vect3D& vect3D::operator+=(vect3D v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}

// The Euclidean length, the square root of the vector's dot product with itself: (3, 4, 0) gives
// 5.
double vect3D::norm() const { return std::sqrt(dot(*this, *this)); }

// The leading :: calls the free function rather than this member, which would call itself.
void vect3D::nearest_indices(int n) { ::nearest_indices(*this, n); }

double dot(const vect3D& a, const vect3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vect3D cross(const vect3D& a, const vect3D& b) {
  // The negated middle term equals a.z * b.x - a.x * b.z. For example, cross((1,0,0), (0,1,0)) is
  // (0,0,1).
  return vect3D(a.y * b.z - a.z * b.y, -(a.x * b.z - a.z * b.x), a.x * b.y - a.y * b.x);
}

vect3D operator+(vect3D a, vect3D b) { return vect3D(a.x + b.x, a.y + b.y, a.z + b.z); }
vect3D operator-(const vect3D& a, const vect3D& b) { return vect3D(a.x - b.x, a.y - b.y, a.z - b.z); }
vect3D operator*(vect3D v, double s) { return vect3D(v.x * s, v.y * s, v.z * s); }
vect3D operator*(const vect3D& v, int n) { return vect3D(v.x * n, v.y * n, v.z * n); }
vect3D operator/(vect3D v, double s) { return vect3D(v.x / s, v.y / s, v.z / s); }

mat3D::mat3D(const double a[9]) {
  // The nine values are read row by row: a[k] goes to row k / 3, column k % 3, so a[5] lands in
  // m[1][2].
  for (int k = 0; k < 9; k++) m[k / 3][k % 3] = a[k];
}

void mat3D::set(int i, int j, double value) {
  // An index outside 0 to 2 leaves the matrix unchanged.
  if (i < 0 || j < 0 || i >= 3 || j >= 3) return;
  m[i][j] = value;
}

vect3D mat3D::column(int j) const { return vect3D(m[0][j], m[1][j], m[2][j]); }

void mat3D::set_row(int i, vect3D v) {
  m[i][0] = v.x;
  m[i][1] = v.y;
  m[i][2] = v.z;
}

void mat3D::set_column(int j, vect3D v) {
  m[0][j] = v.x;
  m[1][j] = v.y;
  m[2][j] = v.z;
}

mat3D& mat3D::copy(const mat3D& other) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[i][j] = other.m[i][j];
  return *this;
}

mat3D& mat3D::transpose_from(const mat3D& other) {
  // The result is built in a temporary so that other may be this matrix. Writing in place would
  // overwrite entries before they are read.
  mat3D t;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t.m[j][i] = other.m[i][j];
  return copy(t);
}

mat3D& mat3D::cofactor_matrix(const mat3D& other) {
  mat3D t;
  for (int i = 0; i < 3; i++) {
    // r0 and r1 are the two rows other than i, in order: i 0 gives 1 and 2, i 1 gives 0 and 2, i 2
    // gives 0 and 1. c0 and c1 are the columns other than j in the same way.
    const int r0 = i == 0 ? 1 : 0, r1 = i == 2 ? 1 : 2;
    for (int j = 0; j < 3; j++) {
      const int c0 = j == 0 ? 1 : 0, c1 = j == 2 ? 1 : 2;
      const double minor = other.m[r0][c0] * other.m[r1][c1] - other.m[r0][c1] * other.m[r1][c0];
      // The sign alternates as (-1)^(i+j), which makes t the cofactor matrix. Its transpose
      // divided by det() is the inverse.
      t.m[i][j] = ((i + j) % 2 == 0) ? minor : -minor;
    }
  }
  return copy(t);
}

double mat3D::det() const {
  // The six products of Sarrus's rule. The identity gives 1.
  return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
         m[0][0] * m[1][2] * m[2][1] - m[0][2] * m[1][1] * m[2][0] - m[0][1] * m[1][0] * m[2][2];
}

vect3D operator*(const mat3D& m, vect3D v) {
  return vect3D(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

void euler_matrix(mat3D& dest, double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  // dest is Rz(a) * Rx(b) * Rz(c), rotations about z, then x, then z. With b 0, it reduces to a
  // rotation about z by a + c.
  dest.m[0][0] = ca * cc - cb * sa * sc;
  dest.m[0][1] = -ca * sc - cb * sa * cc;
  dest.m[0][2] = sa * sb;
  dest.m[1][0] = sa * cc + cb * ca * sc;
  dest.m[1][1] = -sa * sc + cb * ca * cc;
  dest.m[1][2] = -ca * sb;
  dest.m[2][0] = sb * sc;
  dest.m[2][1] = sb * cc;
  dest.m[2][2] = cb;
}

void nearest_indices(vect3D& v, int n) {
  // Every integer triple h, k, l in -n to n is tried. d1 and d2 measure how far v's y and z
  // components are from the ratios k/h and l/h that the triple gives. When h is 0, k takes its
  // place; when h and k are both 0, the measure is |vy| + |vz - l|.
  const double vx = v.x, vy = v.y, vz = v.z;
  double best = 0;
  int bh = 0, bk = 0, bl = 0;
  for (int h = -n; h <= n; h++) {
    for (int k = -n; k <= n; k++) {
      for (int l = -n; l <= n; l++) {
        double d1, d2;
        if (h != 0) {
          d1 = std::fabs(vx / h * k - vy);
          d2 = std::fabs(vx / h * l - vz);
        } else {
          d1 = std::fabs(vx);
          if (k != 0)
            d2 = std::fabs(vy / k * l - vz);
          else
            d2 = std::fabs(vy) + std::fabs(vz - l);
        }
        double cost;
        if (h == 0 && k == 0 && l == 0)
          cost = 1000;
        else
          cost = (std::abs(h) + std::abs(k) + std::abs(l) + 1) * (d1 + d2 + 0.0001);
        // A triple with a sign opposite to a component of v costs 1000, as the zero triple does.
        if (h * vx < 0 || k * vy < 0 || l * vz < 0) cost = 1000;
        // Every cost is positive, so best is 0 only before the first triple, which is always
        // taken. After that only a strictly lower cost replaces the best, so ties keep the earlier
        // triple.
        if (cost < best || best == 0) {
          best = cost;
          bh = h;
          bk = k;
          bl = l;
        }
      }
    }
  }
  // v is replaced by the chosen indices themselves, not by a scaled copy of them.
  v = vect3D(bh, bk, bl);
}

void dark_field_tilt(const vect3D e[3], double kw, double sc, double out[2], vect3D g) {
  // b = e0 x (g x e0) equals g(e0·e0) - e0(e0·g). When e[0] is a unit vector, that is the part of
  // g perpendicular to e[0].
  const vect3D a = cross(g, e[0]);
  const vect3D b = cross(e[0], a);
  const double s = std::sqrt(kw * kw - dot(b, b) * sc * sc) / sc;
  const double p1 = dot(b, e[1]), p2 = dot(b, e[2]);
  vect3D w = e[1] * p1 + e[2] * p2;
  // When e[0], e[1] and e[2] are orthonormal, w has length kw / sc: its e[1] and e[2] parts come
  // from b, and s supplies the rest along e[0].
  w += e[0] * s;
  const double len = w.norm();
  out[0] = std::asin(dot(w, e[1]) / len);
  out[1] = std::asin(dot(w, e[2]) / len);
}

int point_in_triangle(const vect3D& p, const vect3D corners[3]) {
  vect2D a, b, q;
  a = corners[2] - corners[0];
  b = corners[1] - corners[0];
  q = p - corners[0];
  const double aa = dot(a, a), ab = dot(a, b), aq = dot(a, q), bb = dot(b, b), bq = dot(b, q);
  const double den = aa * bb - ab * ab;
  if (den == 0) return -1;
  // u and w are the weights of q along a and b, found by solving the 2x2 normal equations. den is
  // zero when a and b are parallel, which gives -1 above.
  const double u = (bb * aq - ab * bq) / den;
  const double w = (aa * bq - ab * aq) / den;
  // The inequalities are strict, so a point on an edge or at a corner gives 0.
  return (u > 0 && w > 0 && u + w < 1) ? 1 : 0;
}

long double plane_height(const double xy[2], vect3D p0, vect3D p1, vect3D p2) {
  // The plane's normal is the cross product of two edges; any plane works, one through the origin
  // included. Points whose x-y projection is no triangle give no height: "error1" and 0.
  const long double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  const long double vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
  const long double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  if (nz == 0) {
    std::printf("error1\n");
    return 0;
  }
  // Solves n · (P - p0) = 0 for z. For the plane through (0,0,0), (1,0,1) and (0,1,0), n is
  // (-1,0,1), and xy (2,5) gives height 2.
  return p0.z - (nx * (xy[0] - p0.x) + ny * (xy[1] - p0.y)) / nz;
}
