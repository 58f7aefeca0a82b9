// SPDX-License-Identifier: GPL-3.0-or-later
// Picture formatting of numbers for axis labels.
#include "platform/chart/format_float.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace chart {

std::string format_float(const std::string& picture, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  std::string mantissa = picture, exponent_part;
  bool has_exponent = false, exponent_plus = false;
  // The picture is split only at the first E or e directly followed by + or -. A bare E stays in
  // the mantissa, where no count uses it.
  for (size_t k = 0; k + 1 < picture.size(); ++k)
    if ((picture[k] == 'E' || picture[k] == 'e') && (picture[k + 1] == '+' || picture[k + 1] == '-')) {
      has_exponent = true;
      exponent_plus = picture[k + 1] == '+';
      mantissa = picture.substr(0, k);
      exponent_part = picture.substr(k + 2);
      break;
    }
  const size_t dot = mantissa.find('.');
  const std::string int_part = mantissa.substr(0, dot);
  const std::string frac_part = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
  int min_int = 0, min_frac = 0, max_frac = 0, min_exp = 0;
  bool grouping = false;
  // Example: for "#,##0.###" the integer part "#,##0" gives min_int 1 with grouping on, and "###"
  // gives max_frac 3 and min_frac 0.
  for (char c : int_part) {
    if (c == '0') ++min_int;
    if (c == ',') grouping = true;
  }
  for (char c : frac_part) {
    if (c == '0') { ++min_frac; ++max_frac; }
    if (c == '#') ++max_frac;
  }
  for (char c : exponent_part)
    if (c == '0') ++min_exp;

  int exponent = 0;
  double v = std::fabs(value);
  if (has_exponent && v != 0) {
    // The mantissa is normalised to [1,10): 12345 becomes v 1.2345 with exponent 4.
    exponent = static_cast<int>(std::floor(std::log10(v)));
    v /= std::pow(10.0, exponent);
    // Rounding may carry to 10.
    const double scale = std::pow(10.0, max_frac);
    // Example: v 9.9996 with max_frac 3 would print as 10.000. It becomes 0.99996, prints as
    // 1.000, and the exponent goes up by one.
    if (std::round(v * scale) / scale >= 10) {
      v /= 10;
      ++exponent;
    }
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", max_frac, v);
  std::string digits = buf;
  std::string ip = digits.substr(0, digits.find('.'));
  std::string fp = max_frac > 0 ? digits.substr(digits.find('.') + 1) : "";
  while (static_cast<int>(fp.size()) > min_frac && !fp.empty() && fp.back() == '0') fp.pop_back();
  // Without a '0' before the point, a zero integer part is dropped: 0.25 with "#.##" gives ".25".
  if (ip == "0" && min_int == 0) ip.clear();
  while (static_cast<int>(ip.size()) < min_int) ip.insert(ip.begin(), '0');
  if (grouping)
    for (int k = static_cast<int>(ip.size()) - 3; k > 0; k -= 3) ip.insert(static_cast<size_t>(k), ",");
  std::string out = ip;
  if (!fp.empty()) out += "." + fp;
  if (out.empty()) out = "0";
  // The minus sign appears only if a non-zero digit is shown: -0.0001 with "0.00" gives "0.00".
  const bool negative = value < 0 && out.find_first_not_of("0.,") != std::string::npos;
  if (negative) out.insert(out.begin(), '-');
  if (has_exponent) {
    // Exponent digits are zero-padded to min_exp. A '-' is always written for negative exponents,
    // a '+' only for an "E+" picture.
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < min_exp) e.insert(e.begin(), '0');
    out += "E";
    if (exponent < 0) out += "-";
    else if (exponent_plus) out += "+";
    out += e;
  }
  return out;
}

}  // namespace chart
