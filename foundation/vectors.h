// SPDX-License-Identifier: GPL-3.0-or-later
// 3-D and in-plane vectors, 3 x 3 matrices, the z-x-z Euler rotation and a few geometric helpers.
#pragma once

// Three double components x, y, z. The default constructor sets them to 0.
class vect3D {
 public:
  double x = 0, y = 0, z = 0;

  vect3D() = default;
  vect3D(const vect3D& v) = default;
  vect3D(double x0, double y0, double z0) : x(x0), y(y0), z(z0) {}

  // Component 0, 1 or 2 (a copy; any other index gives z).
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  vect3D& operator*=(double s);
  vect3D& operator+=(vect3D v);
  vect3D& operator=(vect3D v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
  }
  double norm() const;
  // Replaces this vector by the small integer triple that best points along it (see below).
  void nearest_indices(int n);
};

double dot(const vect3D& a, const vect3D& b);
vect3D cross(const vect3D& a, const vect3D& b);
vect3D operator+(vect3D a, vect3D b);
vect3D operator-(const vect3D& a, const vect3D& b);
vect3D operator*(vect3D v, double s);
vect3D operator*(const vect3D& v, int n);
vect3D operator/(vect3D v, double s);  // no check for s = 0

// A point or direction in the image plane: a vect3D whose z its own constructors and assignment set to 0.
class vect2D : public vect3D {
 public:
  vect2D() : vect3D(0, 0, 0) {}
  vect2D(const vect2D& v) = default;
  explicit vect2D(const double xy[2]) : vect3D(xy[0], xy[1], 0) {}
  vect2D(double x0, double y0) : vect3D(x0, y0, 0) {}
  // Keeps x and y of a 3-D vector.
  explicit vect2D(const vect3D& v) : vect3D(v.x, v.y, 0) {}
  vect2D& operator=(vect3D v) {
    x = v.x;
    y = v.y;
    z = 0;
    return *this;
  }
  vect2D& operator=(const vect2D& v) {
    x = v.x;
    y = v.y;
    z = 0;
    return *this;
  }
};

// 3 x 3 matrix, row-major: m[i][j] is row i, column j. Acts on column vectors.
// The default constructor sets every element to 0.
class mat3D {
 public:
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

  mat3D() = default;
  // Takes nine doubles row by row.
  explicit mat3D(const double a[9]);

  double operator()(int i, int j) const { return m[i][j]; }
  // Stores m[i][j]; does nothing when i or j is outside 0..2.
  void set(int i, int j, double value);
  vect3D column(int j) const;
  void set_row(int i, vect3D v);
  void set_column(int j, vect3D v);
  mat3D& copy(const mat3D& other);
  // this(j, i) := other(i, j); other may be this matrix.
  mat3D& transpose_from(const mat3D& other);
  // this(i, j) := signed 2 x 2 minor of other; its transpose over det(other) is the inverse.
  mat3D& cofactor_matrix(const mat3D& other);
  double det() const;
};

vect3D operator*(const mat3D& m, vect3D v);

// Fills dest with Rz(a) Rx(b) Rz(c) (angles in radians, active rotation of column vectors).
void euler_matrix(mat3D& dest, double a, double b, double c);

// Replaces v by the integer triple (h, k, l), each in -n..n-1, that best points along v,
// preferring small indices and never an index of the opposite sign to its component.
void nearest_indices(vect3D& v, int n);

// Beam tilts (radians) into out[0], out[1] that bring reflection g into the dark-field position.
// e[0] is the beam direction, e[1], e[2] the perpendicular crystal directions, kw = 1/lambda (1/A),
// sc = 1/lattice constant.
void dark_field_tilt(const vect3D e[3], double kw, double sc, double out[2], vect3D g);

// 1 when p lies strictly inside the triangle (x-y plane), 0 outside or on an edge,
// -1 when the corners are collinear.
int point_in_triangle(const vect3D& p, const vect3D corners[3]);

// z at (xy[0], xy[1]) of the plane a x + b y + c z + 1 = 0 through the three points.
long double plane_height(const double xy[2], vect3D p0, vect3D p1, vect3D p2);
