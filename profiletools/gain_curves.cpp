// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/gain_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/small_numeric.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "profile/profili.h"

namespace {

// Mean output of a detector that gives b + g n for n counts up to n_end (0 below n_first) and the
// level above n_end, when the counts follow a Poisson law of mean m. The probabilities beyond
// twelve deviations above the mean are below double precision and left out.
double clipped_mean(double m, double g, double b, double level, double n_first, double n_end) {
  const double cut = std::floor(m + 12 * std::sqrt(m) + 30);
  const double last = std::min(n_end, cut);
  double below = 0, sum = 0;
  for (double n = 0; n <= last; n += 1) {
    const double p = poisson_prob(static_cast<float>(n), static_cast<float>(m));
    below += p;
    if (n >= n_first) sum += p * (n * g + b);
  }
  if (n_end <= cut) sum += level * std::max(0.0, 1 - below);
  return sum;
}

void common_loop(profili& r, double g, double b, double D, double n_end, double n_start, double m_max) {
  for (long k = 0;; ++k) {
    const double m = 0.0002 * m_max + 0.01 * m_max * k;
    if (!(m < m_max)) break;
    const double y = clipped_mean(m, g, b, 255.0, n_start, n_end) * D;
    if (y > 0) r.add_point(m * g * D, y);
  }
  r.set_name("gain cal");
}

}  // namespace

profili& gain_curve_model(profili& result, float g, float b, float D, float n_end, float n_start, float m_max) {
  profili r;
  common_loop(r, g, b, D, n_end, std::trunc(n_start), m_max);
  result = r;
  return result;
}

profili& gain_curve(profili& result, immagini& image) {
  profili r;
  float s[8];
  image.statistics(s, 0);
  const double mean = s[0], sigma = s[1];
  const double T = image.get_param(30);
  const double D = 5 * T;
  if (sigma == 0 || D == 0) {
    ::Application.message_box(sigma == 0 ? "gain curve: the region has no noise (sigma 0), so no gain follows from it"
                                         : "gain curve: the image carries no dwell time (header value 30)",
                              "guarda");
    r.set_name("gain cal");
    result = r;
    return result;
  }
  const double b = image.get_background() / D;
  const double c = mean - D * b;
  const double n_e = (c / sigma) * (c / sigma) / D;
  const double g = c / D / n_e;
  std::printf("n electron =%f ----> %e s-1\n", n_e, n_e * 5000000);
  const double current = n_e * 5000000 * 1.60217733e-19;
  std::printf("current=%e A\n", current);
  std::printf("I/0.1nA=%f\n", current * 1e10);
  std::printf("g =%f  b=%f \n", g, b);
  const double n_end = std::floor((255 - b) / g);
  const double n_start = std::trunc(std::floor(-b / g));
  const double m_max = ((255 - b) / g + 1) * 3;
  // A gain so small that saturation lies beyond ten million electrons gives no usable curve
  // (and would take hours).
  if (!std::isfinite(n_end) || !std::isfinite(n_start) || !std::isfinite(m_max) || n_end - n_start > 1e7) {
    ::Application.message_box("gain curve: the region gives no usable gain (g = " + std::to_string(g) + ")", "guarda");
    r.set_name("gain cal");
  } else {
    common_loop(r, g, b, D, n_end, n_start, m_max);
  }
  result = r;
  return result;
}

profili& gain_curve_prompted(profili& result, float b, float g, float s) {
  profili r;
  std::printf("nmed=1 electron corresponds to %f\n ", (b + g) / s);
  std::printf("nmed=1 electron corresponds to %f\n ", (b + g) / s);
  std::printf("mid range is for %f electron\n ", (s / 2 - b) / g);
  std::printf("mid range is for %f electrons /subaquisition \n ", (0.5 - b) / g);
  const double n_end = std::floor((s - b) / g);
  const double n_start = std::floor(-b / g);
  const double m_max = ((s - b) / g + 1) * 3;
  // The means rise in steps of m_max / 100: a range that is not above 0 has no step forward.
  const bool runs = std::isfinite(n_end) && std::isfinite(n_start) && m_max > 0 && std::isfinite(m_max);
  for (long k = 0; runs; ++k) {
    const double m = n_start + 0.01 * m_max * k;
    if (!(m < m_max)) break;
    const double total = clipped_mean(m, g, b, s, n_start, n_end);
    if (total > 0) r.add_point((b + g * m) / s, total / s);
  }
  r.set_name("gain cal");
  result = r;
  return result;
}
