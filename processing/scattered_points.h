// SPDX-License-Identifier: GPL-3.0-or-later
// The point list of the running scattered-surface operation, and the basis and model evaluated on it.
#pragma once

#include <cstddef>
#include <vector>

// The most points a point-list import triangulates (its cost grows with the cube of the count).
constexpr std::size_t max_triangulated_points = 500;

struct scattered_point {
  double x = 0, y = 0, z = 0;
};

// Points of the running operation; each operation replaces the list when it starts.
std::vector<scattered_point>& scattered_points();

// True when the n points (x, y) span a width and a height: a surface over their bounding box has
// an area. The surface operations leave their image unchanged for points that do not.
bool points_cover_area(const float* x, const float* y, int n);

// phi[1..m] = monomials x^p y^q of point k, p, q = 0 .. s - 1 (p fastest), s = 1, 2, 3 for m = 1,
// 4, 9 and 4 otherwise.
void scattered_basis(int k, double* phi, int m);
// z = a1 (1 + a2 x + a3 x^2)(1 + a4 y + a5 y^2) at point k and its derivatives dyda[1..5]
// (a and dyda 1-based).
void scattered_model(int k, const double* a, double& y, double* dyda);

// A text point list "x y z" per line, parsed: 0 with the points; otherwise a message in `error`.
// Blank lines are skipped; leading blanks of a line are allowed.
int parse_point_list(const char* text, std::size_t length, std::vector<scattered_point>& points, char* error,
                     int error_size);
