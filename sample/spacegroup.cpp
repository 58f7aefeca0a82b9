// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry-operator formulas and the cell matrix.
#include "sample/spacegroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool is_line_end(char ch) { return ch == '\0' || ch == '\n' || ch == '\r'; }
}  // namespace

// The codes are the ones eval_formula keeps: 0 and 1 for its sign, 2 and 3 for its pending
// operator. Any code above 2 divides, and a zero b gives an infinite or NaN float.
float formula_op(float a, float b, int code) {
  switch (code) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    default: return a / b;
  }
}

// Parses left to right: sum collects finished terms and current holds the latest number or
// coordinate, while a "*" or "/" parks current in left until the term closes. Only whole-number
// constants are read, so fractions come as quotients. Example "-y+1/3" at y = 0.25: "-" closes an
// empty term, "y" gives 0.25, "+" makes sum -0.25, and 1/3 is added at the end, giving about
// 0.0833.
float eval_formula(const char* formula, float x, float y, float z, bool trace) {
  float sum = 0, left = 0, current = 0;
  int sign = 0;     // 0 plus, 1 minus
  int pending = -1; // 2 product, 3 quotient, -1 none
  int pos = 0;
  // The pending product or quotient is applied before the term is added or subtracted, so "2*x" at
  // x = 0.5 contributes 1 before the next sign takes effect.
  auto close_term = [&]() {
    if (pending >= 0) current = formula_op(left, current, pending);
    sum = formula_op(sum, current, sign);
    current = 0;
    pending = -1;
  };
  for (;;) {
    while (formula[pos] == ' ' || formula[pos] == '\t') ++pos;
    const char ch = formula[pos];
    if (ch >= '0' && ch <= '9') {
      float v = 0;
      while (formula[pos] >= '0' && formula[pos] <= '9') v = v * 10 + static_cast<float>(formula[pos++] - '0');
      current = v;
    } else if (ch == 'x' || ch == 'y' || ch == 'z') {
      current = ch == 'x' ? x : ch == 'y' ? y : z;
      ++pos;
    } else if (ch == '*' || ch == '/') {
      left = current;
      pending = ch == '*' ? 2 : 3;
      ++pos;
    } else if (ch == '+' || ch == '-') {
      close_term();
      sign = ch == '+' ? 0 : 1;
      ++pos;
    } else if (is_line_end(ch)) {
      close_term();
      if (trace) std::printf("%s=%f\n", formula, sum);
      return sum;
    } else {
      // An unknown character is skipped. Once such a skip moves the position past 20, the formula
      // gives 0 rather than a partial sum.
      if (trace) std::printf("unexpected error in formula\n");
      ++pos;
      if (pos > 20) {
        if (trace) std::printf("formula:%s\n", formula);
        return 0;
      }
    }
  }
}

// Each comma-separated field goes to eval_formula. A text with fewer than three fields stops early
// and leaves the remaining components 0. Example "-y,x-y,z+1/3" at (0.25, 0.5, 0) gives about
// (-0.5, -0.25, 0.333).
std::array<float, 3> apply_operator(const char* text, float x, float y, float z, bool trace) {
  std::array<float, 3> out = {0, 0, 0};
  const char* p = text;
  for (int comp = 0; comp < 3; ++comp) {
    while (*p == ',') ++p;
    const char* start = p;
    while (!is_line_end(*p) && *p != ',') ++p;
    const std::string formula(start, p);
    out[comp] = eval_formula(formula.c_str(), x, y, z, trace);
    if (*p != ',') break;
    if (trace) std::printf("ok\n");
  }
  return out;
}

// A carriage return does not end the scan, so an x, y or z after it, within length, still counts.
bool is_operator_line(const char* text, int length) {
  for (int i = 0; i < length && text[i] != '\0' && text[i] != '\n'; ++i)
    if (text[i] == 'x' || text[i] == 'y' || text[i] == 'z') return true;
  return false;
}

std::array<float, 3> apply_operator_checked(const char* text, float x, float y, float z) {
  if (!is_operator_line(text, 50)) return {0, 0, 0};
  return apply_operator(text, x, y, z);
}

// Builds an upper-triangular matrix with a along x and b in the xy plane; each column is one cell
// vector. For a cubic cell of 5 with 90° angles, the diagonal is 5 and the off-diagonal terms are
// only near 0, because the float cosine of 90° is not exactly 0.
mat3D fractional_to_cartesian(float a, float b, float c, float alpha, float beta, float gamma) {
  const float deg = static_cast<float>(3.141592653589793 / 180.0);
  const float ca = std::cos(alpha * deg), cb = std::cos(beta * deg), cg = std::cos(gamma * deg);
  const float sg = std::sin(gamma * deg);
  mat3D m;
  m.m[0][0] = a;
  m.m[0][1] = b * cg;
  m.m[0][2] = c * cb;
  m.m[1][1] = b * sg;
  m.m[1][2] = c * (ca - cb * cg) / sg;
  // Rounding may leave the root's argument a hair below 0 for valid angles.
  m.m[2][2] = c * std::sqrt(std::max(0.0f, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)) / sg;
  return m;
}
