// SPDX-License-Identifier: GPL-3.0-or-later
// The one check of two image operands that a command combines pixel by pixel: their sizes, their
// types (real or complex) and their calibrations must agree as the command needs, or the command
// is refused with a message naming both operands.
#pragma once

#include <string>

#include "image/immagini.h"

// What must agree between two operands.
enum operand_agreement : unsigned {
  agree_size = 1,         // rows and columns
  agree_type = 2,         // both real or both complex
  agree_calibration = 4,  // the same pixel sizes and units
  agree_real = 8,         // both real (the command reads only their real planes)
};

// True when `a` and `b` agree in what `needs` asks. Otherwise a message says which operands
// (named `name_a` and `name_b`) differ, gives both sizes and types (and pixel sizes for a
// calibration), and false is returned; the caller then changes nothing.
bool operands_agree(const immagini& a, const char* name_a, const immagini& b, const char* name_b, unsigned needs);

// The same test without a message.
bool operands_match(const immagini& a, const immagini& b, unsigned needs);

// Degenerate operands. True when some pixel of x is not 0 (of its real plane alone with
// `real_plane_only`); otherwise a message "<command>: <name> is zero everywhere: <why>, nothing done"
// and false.
bool operand_not_zero(const immagini& x, const char* name, const char* command, const char* why,
                      bool real_plane_only = false);
// True when every pixel of x (both planes of a complex image) is a finite number; otherwise a
// message "<command>: <name> holds N pixels that are not finite numbers (the first at row, column):
// they would spread over the result, nothing done" and false. For commands whose every result
// value depends on many operand pixels (transforms, integrals, fits, projections).
bool operand_finite(const immagini& x, const char* name, const char* command);
// True when x is real; otherwise a message "<command>: <name> (<image name>) is complex: it reads
// <reads>; take its real part, modulus or phase first, nothing done" and false. For commands whose
// result has no meaning for a complex value: they say which plane they read instead of dropping
// the imaginary one.
bool operand_real(const immagini& x, const char* name, const char* command, const char* reads = "real images only");
// True when every pixel of x (both planes of a complex image) is a finite number, without a word.
bool pixels_finite(const immagini& x);
// The values of x (both planes of a complex image) that are not finite numbers, named as what they
// are: "N values are NaN", "N values are infinite" or "N values are NaN and M infinite"; empty
// when there is none.
std::string not_finite_values(const immagini& x);
// True when x has at least `rows` x `columns` pixels; otherwise a message giving its size and false.
bool operand_size_at_least(const immagini& x, const char* name, const char* command, int rows, int columns);
