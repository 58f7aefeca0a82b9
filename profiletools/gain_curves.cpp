// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/gain_curves.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/small_numeric.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "profile/profili.h"

namespace {

// The count above which poisson_prob gives 0 (three deviations above the mean), in its precision.
float beyond_mean(double m) {
  const float mean = static_cast<float>(m);
  return mean + 3 * std::sqrt(mean);
}

// Output above saturation: trunc(n_end + 1) .. 10 (n_end + 1) while the probability counts.
double saturated_sum(double n_end, double m, double level) {
  double sum = 0;
  const double last = 10 * (n_end + 1);
  for (double n = std::trunc(n_end + 1); n <= last; n += 1) {
    const double p = poisson_prob(static_cast<float>(n), static_cast<float>(m));
    if (!(p >= 1e-4 || n <= m)) break;
    sum += level * p;
  }
  return sum;
}

void common_loop(profili& r, double g, double b, double D, double n_end, double n_start, double m_max) {
  for (long k = 0;; ++k) {
    const double m = 0.0002 * m_max + 0.01 * m_max * k;
    if (!(m < m_max)) break;
    double s1 = 0;
    const float cut = beyond_mean(m);
    for (double n = n_start; n < n_end; n += 1) {
      if (static_cast<float>(n) > cut) break;  // every further probability is 0
      s1 += poisson_prob(static_cast<float>(n), static_cast<float>(m)) * (n * g + b);
    }
    const double y = (s1 + saturated_sum(n_end, m, 255.0)) * D;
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
    double s1 = 0;
    for (double n = n_start; n < n_end; n += 1) {
      if (n > 5 * m) {
        // Far beyond the mean only the saturating count is taken.
        s1 += poisson_prob(static_cast<float>(n_end), static_cast<float>(m)) * (b + g * n_end);
        break;
      }
      s1 += poisson_prob(static_cast<float>(n), static_cast<float>(m)) * (b + g * n);
    }
    const double total = s1 + saturated_sum(n_end, m, s);
    if (total > 0) r.add_point((b + g * m) / s, total / s);
  }
  r.set_name("gain cal");
  result = r;
  return result;
}
