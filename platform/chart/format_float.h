// SPDX-License-Identifier: GPL-3.0-or-later
// Formats axis labels by a picture such as "#,##0.###", "#,####" or "#.####E+".
#pragma once

#include <string>

namespace chart {

// '0' is a digit always written, '#' a digit written when needed, ',' in the integer part groups
// thousands, '.' starts the decimals, "E+" or "E-" (followed by '0's for the least exponent digits)
// writes a power of ten. A value with no digit to show gives "0". Decimal point and separators are
// '.' and ',' whatever the locale.
std::string format_float(const std::string& picture, double value);

}  // namespace chart
