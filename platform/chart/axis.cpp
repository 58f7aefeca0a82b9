// SPDX-License-Identifier: GPL-3.0-or-later
// Axis scales, label steps and value <-> pixel conversion.
#include "platform/chart/axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/chart/format_float.h"

namespace chart {

// Automatic scaling goes off first, so the next fit_axis leaves the two ends as given instead of
// replacing them with the data range.
void Axis::SetMinMax(double minimum, double maximum) {
  SetAutomatic(false);
  Minimum = minimum;
  Maximum = maximum;
}

// Zero and negative values are raised to 1e-300 before the logarithm, so they map to -300 and not
// to minus infinity or a non-number.
double Axis::scaled(double v) const { return Logarithmic ? std::log10(std::max(v, 1e-300)) : v; }

double Axis::unscaled(double s) const { return Logarithmic ? std::pow(10.0, s) : s; }

// Linear interpolation in scaled units: Minimum 0, Maximum 10, start_ 50 and end_ 450 put 2.5 at
// pixel 150. An empty range or a non-finite value gives start_, and the clamp to +-1e7 keeps
// far-off values inside the int range before rounding.
int Axis::CalcPosValue(double value) const {
  const double s0 = scaled(Minimum), s1 = scaled(Maximum);
  if (!(s1 != s0) || !std::isfinite(value)) return start_;
  const double pos = start_ + (scaled(value) - s0) * (end_ - start_) / (s1 - s0);
  return static_cast<int>(std::lround(std::clamp(pos, -1e7, 1e7)));
}

// The inverse of CalcPosValue. An axis with no pixel extent returns Minimum so that it never
// divides by zero.
double Axis::CalcPosPoint(int pixel) const {
  if (end_ == start_) return Minimum;
  const double s0 = scaled(Minimum), s1 = scaled(Maximum);
  return unscaled(s0 + (pixel - start_) * (s1 - s0) / (end_ - start_));
}

namespace {
// Smallest of 1, 2, 5, 10 times a power of ten that is at least `raw`.
double nice_step(double raw) {
  // For a raw step of 0.37, mag is 0.1, and 1 and 2 times it fall short, so 0.5 is chosen. The
  // 1e-9 tolerance keeps a raw 0.2 that carries rounding noise at 0.2 instead of jumping to 0.5.
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * mag >= raw * (1 - 1e-9)) return f * mag;
  return 10 * mag;
}

void linear_ticks(double lo, double hi, double step, std::vector<double>& out) {
  // The first multiple of step at or above lo. The loop stops after 1000 ticks, and values within
  // a billionth of a step of zero become exactly 0, so the label reads 0 and not a tiny power of
  // ten.
  const double first = std::ceil(lo / step - 1e-9) * step;
  for (int k = 0; k < 1000; ++k) {
    double v = first + k * step;
    if (v > hi + step * 1e-9) break;
    if (std::fabs(v) < step * 1e-9) v = 0;
    out.push_back(v);
  }
}
}  // namespace

// A step of 0.2 gives ceil(0.699) = 1 decimal, so 0.4 prints as 0.4. With a step of 1e8, the value
// 3e8 takes the exponent branch with floor(8.48) - 8 = 0 digits and prints as 3e+08.
std::string Axis::label(double value) const {
  if (!LabelFormat.empty()) return format_float(LabelFormat, value);
  if (!std::isfinite(value)) return format_float("0", value);
  if (value == 0) return "0";
  double step = ticks_.size() >= 2 ? std::fabs(ticks_[1] - ticks_[0]) : std::fabs(Maximum - Minimum) / 5;
  if (!(step > 0) || !std::isfinite(step)) step = std::fabs(value);
  const double largest = std::max(std::fabs(Minimum), std::fabs(Maximum));
  char text[64];
  if (step >= 1e-4 && largest < 1e7) {
    // Enough decimals that neighbouring labels differ.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 4);
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else {
    const int digits =
        std::clamp(static_cast<int>(std::floor(std::log10(std::fabs(value)) + 1e-9) -
                                    std::floor(std::log10(step) + 1e-9)),
                   0, 6);
    std::snprintf(text, sizeof text, "%.*e", digits, value);
  }
  return text;
}

void Axis::compute_ticks(int pixels, int label_size_px) {
  ticks_.clear();
  double lo = std::min(Minimum, Maximum), hi = std::max(Minimum, Maximum);
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo || pixels <= 0) return;
  // A label spacing of twice the label height on 100 pixels of height 10 allows 5 labels; the
  // result never falls below 2.
  const int max_labels = std::max(2, pixels / std::max(1, label_size_px));
  // A log axis spanning at least one decade gets a tick on each power of ten. From 1 to 1e5 with 3
  // labels allowed, every = (6 + 2) / 3 = 2, giving 1, 100 and 1e4. A narrower span falls back to
  // linear steps.
  if (Logarithmic && lo > 0 && std::log10(hi) - std::log10(lo) >= 1) {
    const int d0 = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
    const int d1 = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
    const int every = std::max(1, (d1 - d0 + 1 + max_labels - 1) / max_labels);
    for (int d = d0; d <= d1; d += every) ticks_.push_back(std::pow(10.0, d));
    return;
  }
  double step = Increment > 0 ? Increment : nice_step((hi - lo) / max_labels);
  // The step doubles until the range holds no more than max_labels steps, which also widens a user
  // Increment that would crowd the labels; at most 60 doublings are tried.
  for (int k = 0; k < 60 && (hi - lo) / step > max_labels; ++k) step *= 2;
  linear_ticks(lo, hi, step, ticks_);
}

}  // namespace chart
