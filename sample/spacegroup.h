// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry-operator texts ("-y,x-y,z+1/3") evaluated on fractional positions, and the keyed-line
// finders of the template and cell files. Values are single precision, as the templates need.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "foundation/vectors.h"

// a + b for code 0, a - b for 1, a * b for 2, a / b otherwise.
float formula_op(float a, float b, int code);
// One component of an operator: integer constants, x, y, z, + - * /; prints "%s=%f\n" (and its
// complaints about characters it does not know) unless trace is false.
float eval_formula(const char* formula, float x, float y, float z, bool trace = true);
// The three comma-separated formulas of an operator applied to (x, y, z); prints "ok\n" after each
// comma and the formulas' lines unless trace is false.
std::array<float, 3> apply_operator(const char* text, float x, float y, float z, bool trace = true);
// As apply_operator when is_operator_line holds for the first 50 characters, else 0, 0, 0.
std::array<float, 3> apply_operator_checked(const char* text, float x, float y, float z);
// True when x, y or z occurs before the end of the line (line feed, terminator, or length).
bool is_operator_line(const char* text, int length);

// Fractional-to-cartesian matrix of a cell (lengths in angstrom, angles in degrees), single
// precision; rows as documented in the expansion: cartesian = M * fractional.
mat3D fractional_to_cartesian(float a, float b, float c, float alpha, float beta, float gamma);
