// SPDX-License-Identifier: GPL-3.0-or-later
// Aberration slot order, the table's aberration accessors (raw, Cartesian, polar), the vector and its phase.
// Amplitudes are in angstrom and angles in degrees in the table; Cs and C5 in mm.
#include "simulation/aber_vector.h"

#include <cmath>
#include <cstdio>

#include "foundation/number_utils.h"
#include "simulation/lens_aberrations.h"
#include "simulation/param_cl.h"

const aber_entry aber_slot_order[aber_order_entries] = {
    {1, 11},  {14, 12}, {15, 13}, {27, 36}, {28, 37}, {16, 38}, {17, 39}, {8, 18},  {70, 40},
    {71, 41}, {72, 42}, {73, 43}, {74, 44}, {75, 45}, {76, 46}, {77, 47}, {78, 48}, {79, 49},
    {39, 35}, {80, 51}, {81, 52}, {82, 53}, {83, 54}, {84, 55}, {85, 56},
};

const char aber_names[24][5] = {
    "C12a", "C12b", "C21a", "C21b", "C23a", "C23b", "C30\0", "C32a", "C32b", "C34a", "C34b", "C41a",
    "C41b", "C43a", "C43b", "C45a", "C45b", "C50\0", "C52a", "C52b", "C54a", "C54b", "C56a", "C56b",
};

namespace {

constexpr double kDegToRad = 0.017453292222222222;
constexpr int kCsSlot = 8;
constexpr int kC5Slot = 39;

// How the outside suite's coefficient of a pair is formed from the table's amplitude and angle.
struct polar_rule {
  int amplitude_slot, angle_slot;
  float factor, offset_deg;
};

// By pair: C12, C21, C23, C32, C34, C41, C43, C45, C52, C54, C56. The fifth-order pairs take the
// angle as the direction of the coefficient itself (factor 1, no offset), as aber_cartesian does.
constexpr polar_rule kPolarRules[] = {
    {14, 15, 1.f, -90.f}, {27, 28, 3.f, 135.f}, {16, 17, 1.f, 45.f}, {70, 71, 4.f, -90.f},
    {72, 73, -1.f, 0.f},  {74, 75, 5.f, 135.f}, {76, 77, 5.f, 45.f}, {78, 79, -1.f, 132.f},
    {80, 81, 1.f, 0.f},   {82, 83, 1.f, 0.f},   {84, 85, 1.f, 0.f},
};

const polar_rule* rule_for_slot(int slot) {
  for (const auto& r : kPolarRules)
    if (r.amplitude_slot == slot || r.angle_slot == slot) return &r;
  return nullptr;
}

}  // namespace

float Param_cl::aber_slot_value(int entry) const {
  if (entry < 0 || entry >= aber_order_entries) return 0.f;
  return get(aber_slot_order[entry].slot);
}

float Param_cl::aber_cartesian(int name_index) const {
  if (name_index < 0 || name_index > 23) return 0.f;
  const int n = aber_slot_order[name_index + 1].slot;
  // Cs and C5 are single coefficients already held in mm.
  if (n == kCsSlot || n == kC5Slot) return get(n);
  int amplitude_slot, angle_slot;
  if (n == 14 || n == 15) {
    amplitude_slot = 14, angle_slot = 15;
  } else if (n == 16 || n == 17) {
    amplitude_slot = 16, angle_slot = 17;
  } else if (n == 27 || n == 28) {
    amplitude_slot = 27, angle_slot = 28;
  } else if (n >= 70) {
    amplitude_slot = 2 * (n / 2), angle_slot = amplitude_slot + 1;
  } else {
    return static_cast<float>(get(n) * 1e-7);
  }
  const double t = get(angle_slot) * kDegToRad;
  const double trig = n == amplitude_slot ? std::cos(t) : std::sin(t);
  return static_cast<float>(get(amplitude_slot) * trig * 1e-7);
}

float Param_cl::aber_polar(int name_index, float sign) const {
  if (name_index == -1) return static_cast<float>(sign * get(1) * 1e-7);
  if (name_index < 0 || name_index > 23) return 0.f;
  const int n = aber_slot_order[name_index + 1].slot;
  if (n == kCsSlot || n == kC5Slot) return sign * get(n);
  const polar_rule* r = rule_for_slot(n);
  if (r == nullptr) return 0.f;
  // The angle sum is formed in single precision, then turned into radian.
  const float angle = get(r->angle_slot) + r->offset_deg;
  const double t = angle * kDegToRad;
  const double trig = n == r->amplitude_slot ? std::cos(t) : std::sin(t);
  return static_cast<float>(sign * r->factor * get(r->amplitude_slot) * trig * 1e-7);
}

// The vector carries the lens of lens_aberrations.h, so that aber_chi gives the phase of every other
// probe builder (the outside suite's coefficients of aber_polar follow that suite's own convention).
void Param_cl::fill_aber_vector(float* vector, int listing) const {
  for (int i = 0; i < aber_vector_size; i++) vector[i] = 0.f;
  lens_from_table(*this).to_vector(vector);
  if (listing == 1)
    for (int e = 0; e < aber_order_entries; e++) {
      const int index = aber_slot_order[e].vector_index;
      std::printf("[%d] %d %e\n", e, index, vector[index]);
    }
}

double aber_chi(const float* v, double thx, double thy) {
  const double phi = atan2_safe(thy, thx);
  const double r2 = thx * thx + thy * thy;
  const double th = std::sqrt(r2);

  // cos(m phi), sin(m phi) for m = 1 .. 6 by the angle-sum recurrences.
  double c[7], s[7];
  c[0] = 1.0, s[0] = 0.0;
  c[1] = std::cos(phi), s[1] = std::sin(phi);
  for (int m = 2; m <= 6; m++) {
    c[m] = c[m - 1] * c[1] - s[m - 1] * s[1];
    s[m] = s[m - 1] * c[1] + c[m - 1] * s[1];
  }
  const double th3 = r2 * th, r4 = r2 * r2, th5 = r4 * th, r6 = r4 * r2;

  double chi = r2 / 2.0 * (v[12] * c[2] + v[13] * s[2]) - v[11] * r2 / 2.0 + v[18] * r4 / 4.0 + v[35] * r6 / 6.0;
  chi += th3 / 3.0 * (v[36] * c[1] + v[37] * s[1] + v[38] * c[3] + v[39] * s[3]);
  chi += r4 / 4.0 * (v[40] * c[2] + v[41] * s[2] + v[42] * c[4] + v[43] * s[4]);
  chi += th5 / 5.0 * (v[44] * c[1] + v[45] * s[1] + v[46] * c[3] + v[47] * s[3] + v[48] * c[5] + v[49] * s[5]);
  chi += r6 / 6.0 * (v[51] * c[2] + v[52] * s[2] + v[53] * c[4] + v[54] * s[4] + v[55] * c[6] + v[56] * s[6]);
  return chi;
}
