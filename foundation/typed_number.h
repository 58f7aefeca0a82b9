// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of numbers a user types: dialog fields, window edits, grid cells, workbench
// questions, options, parameter slots and text-matrix tokens. A field is described by its label
// (as the user sees it), its kind (integer or real), its range and whether it is stored in single
// precision. The whole text must be one plain decimal number: sign, digits, point, exponent. Hex
// ("0x10"), trailing text ("5abc", "1.5.2", "7e"), NaN, infinities, a real where an integer is
// asked ("2.7"), a value outside the range and a value beyond the float range of a single-precision
// field are refused with a sentence that names the field; the value is then left as it was.
#pragma once

#include <cfloat>
#include <string>

struct number_field {
  std::string label;        // the field's name as the user sees it
  bool integer = false;     // an integer is asked
  double least = -DBL_MAX;  // inclusive range
  double most = DBL_MAX;
  bool single = false;      // stored in single precision: beyond FLT_MAX is refused
};

// A real field from least to most (inclusive). single: stored as a float.
number_field real_field(const std::string& label, double least = -DBL_MAX, double most = DBL_MAX,
                        bool single = false);
// A real field stored as a float: the range is clipped to the float range.
number_field float_field(const std::string& label, double least = -FLT_MAX, double most = FLT_MAX);
// An integer field from least to most (inclusive); the range is clipped to +-2^53, and a read into
// an int clips it to what an int holds.
number_field integer_field(const std::string& label, double least, double most);

// True when the whole text (blanks around it allowed) is one plain decimal number, finite in double
// precision; value gets it. Nothing else is accepted: no hex, no "nan", no "inf", no trailing text.
bool parse_decimal(const std::string& text, double& value);

// Reads text for the field. On success value is set and why cleared; on a refusal value is left as
// it was and why holds a sentence naming the field ("Nx: \"2.7\" must be a whole number from 1 to
// 4096").
bool read_number(const std::string& text, const number_field& field, double& value, std::string& why);
bool read_number(const std::string& text, const number_field& field, float& value, std::string& why);
bool read_number(const std::string& text, const number_field& field, int& value, std::string& why);
bool read_number(const std::string& text, const number_field& field, long& value, std::string& why);

// As read_number, and a refusal is shown to the user in a message box (caption "guarda") ending in
// "; nothing was changed". The one path a window or dialog takes to read a typed number.
bool take_number(const std::string& text, const number_field& field, double& value);
bool take_number(const std::string& text, const number_field& field, float& value);
bool take_number(const std::string& text, const number_field& field, int& value);
bool take_number(const std::string& text, const number_field& field, long& value);

// Shows a refusal (a sentence from read_number or a command's own check) as take_number does.
void refuse_number(const std::string& why);
