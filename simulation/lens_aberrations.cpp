// SPDX-License-Identifier: GPL-3.0-or-later
// The aberration convention: table form to coefficients, the path length W, its gradient and the
// Cartesian aberration vector.
#include "simulation/lens_aberrations.h"

#include <cmath>

#include "simulation/param_cl.h"

const int lens_term_order[lens_term_count] = {1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5};
const int lens_term_fold[lens_term_count] = {0, 2, 1, 3, 0, 2, 4, 1, 3, 5, 0, 2, 4, 6};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

struct table_form {
  int amplitude_slot, angle_slot;  // angle slot -1: no direction
  double factor, angle_offset;     // C = factor A, alpha = t + offset (radian)
  double slot_unit;                // angstrom per unit of the amplitude slot (mm for Cs and C5)
};

// By term, in the order of lens_term.
constexpr table_form kTableForm[lens_term_count] = {
    {1, -1, -1.0, 0.0, 1.0},  {14, 15, 1.0, kPi / 4, 1.0}, {27, 28, 1.5, 0.0, 1.0}, {16, 17, 1.0, kPi / 6, 1.0},
    {8, -1, 1.0, 0.0, 1e7},   {70, 71, 1.0, 0.0, 1.0},     {72, 73, 1.0, 0.0, 1.0}, {74, 75, 1.0, 0.0, 1.0},
    {76, 77, 1.0, 0.0, 1.0},  {78, 79, 1.0, 0.0, 1.0},     {39, -1, 1.0, 0.0, 1e7}, {80, 81, 1.0, 0.0, 1.0},
    {82, 83, 1.0, 0.0, 1.0},  {84, 85, 1.0, 0.0, 1.0},
};

// Vector indices of the Cartesian pair of each directional term (a, b), or the single index.
constexpr int kVectorIndex[lens_term_count][2] = {
    {11, -1}, {12, 13}, {36, 37}, {38, 39}, {18, -1}, {40, 41}, {42, 43},
    {44, 45}, {46, 47}, {48, 49}, {35, -1}, {51, 52}, {53, 54}, {55, 56},
};

}  // namespace

void lens_aberrations::set_from_table(lens_term term, double amplitude, double angle) {
  const table_form& f = kTableForm[term];
  c[term] = f.factor * amplitude;
  alpha[term] = f.angle_slot < 0 ? 0.0 : angle + f.angle_offset;
}

double lens_aberrations::path(double thx, double thy) const { return lens_path_evaluator(*this)(thx, thy); }

lens_path_evaluator::lens_path_evaluator(const lens_aberrations& lens) {
  for (int t = 0; t < lens_term_count; t++) {
    if (lens.c[t] == 0.0) continue;
    const int n = lens_term_order[t], m = lens_term_fold[t];
    const double c = lens.c[t] / (n + 1);
    terms_[count_++] = {n + 1, m, c * std::cos(m * lens.alpha[t]), c * std::sin(m * lens.alpha[t])};
    if (m > max_fold_) max_fold_ = m;
  }
}

double lens_path_evaluator::operator()(double thx, double thy) const {
  const double r2 = thx * thx + thy * thy;
  if (r2 == 0.0 || count_ == 0) return 0.0;
  const double th = std::sqrt(r2);
  // theta^k by products, cos and sin of m phi by the angle sums from cos phi and sin phi: no arc
  // tangent and no power function per sample.
  double power[8];
  power[0] = 1.0;
  for (int k = 1; k < 8; k++) power[k] = power[k - 1] * th;
  double cm[7], sm[7];
  cm[0] = 1.0, sm[0] = 0.0;
  if (max_fold_ > 0) cm[1] = thx / th, sm[1] = thy / th;
  for (int m = 2; m <= max_fold_; m++) {
    cm[m] = cm[m - 1] * cm[1] - sm[m - 1] * sm[1];
    sm[m] = sm[m - 1] * cm[1] + cm[m - 1] * sm[1];
  }
  double w = 0.0;
  for (int k = 0; k < count_; k++) {
    const active_term& t = terms_[k];
    // cos(m (phi - alpha)) = cos m phi cos m alpha + sin m phi sin m alpha
    w += power[t.power] * (t.a * cm[t.fold] + t.b * sm[t.fold]);
  }
  return w;
}

void lens_aberrations::path_gradient(double thx, double thy, double& dx, double& dy) const {
  dx = dy = 0.0;
  const double r2 = thx * thx + thy * thy;
  if (r2 == 0.0) return;
  const double th = std::sqrt(r2);
  const double u = thx / th, v = thy / th;
  // In polar form: dW/dtheta along (u, v) and (1/theta) dW/dphi along (-v, u).
  double radial = 0.0, azimuthal = 0.0;
  for (int t = 0; t < lens_term_count; t++) {
    if (c[t] == 0.0) continue;
    const int n = lens_term_order[t], m = lens_term_fold[t];
    const double thn = std::pow(th, n);
    const double a = m * (std::atan2(v, u) - alpha[t]);
    radial += c[t] * thn * std::cos(a);
    azimuthal -= c[t] * thn * m / (n + 1) * std::sin(a);
  }
  dx = radial * u - azimuthal * v;
  dy = radial * v + azimuthal * u;
}

void lens_aberrations::to_vector(float* vector) const {
  for (int t = 0; t < lens_term_count; t++) {
    const int m = lens_term_fold[t];
    if (kVectorIndex[t][1] < 0) {
      // aber_chi takes the defocus with a minus sign, Cs and C5 with a plus.
      vector[kVectorIndex[t][0]] = static_cast<float>(t == C10 ? -c[t] : c[t]);
    } else {
      vector[kVectorIndex[t][0]] = static_cast<float>(c[t] * std::cos(m * alpha[t]));
      vector[kVectorIndex[t][1]] = static_cast<float>(c[t] * std::sin(m * alpha[t]));
    }
  }
}

lens_aberrations lens_from_table(const Param_cl& table) {
  lens_aberrations lens;
  for (int t = 0; t < lens_term_count; t++) {
    const table_form& f = kTableForm[t];
    const double angle = f.angle_slot < 0 ? 0.0 : table.get(f.angle_slot) * kDegToRad;
    lens.set_from_table(static_cast<lens_term>(t), table.get(f.amplitude_slot) * f.slot_unit, angle);
  }
  return lens;
}
