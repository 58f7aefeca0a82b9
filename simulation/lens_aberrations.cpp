// SPDX-License-Identifier: GPL-3.0-or-later
// The aberration convention: table form to coefficients, the path length W, its gradient and the
// Cartesian aberration vector.
#include "simulation/lens_aberrations.h"

#include <cmath>
#include <cstring>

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

namespace {

// theta^(n+1) cos(m (phi - alpha)) = r2^e (cos m alpha Re w^m + sin m alpha Im w^m), w = thx + i thy,
// r2 = |w|^2 and e = (n + 1 - m) / 2 (a whole number for every term). Grouped by fold m, W is
// sum over m of A_m(r2) Re w^m + B_m(r2) Im w^m with A_m, B_m polynomials of degree 3 at most.
struct fold_polynomials {
  double a[7][4] = {}, b[7][4] = {};
  int max_fold = 0;
};

typedef double doubles4 __attribute__((vector_size(4 * sizeof(double))));
typedef long longs4 __attribute__((vector_size(4 * sizeof(long))));
typedef float floats4 __attribute__((vector_size(4 * sizeof(float))));

// Internal helpers only: the note about passing wide vectors without AVX concerns no outside caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// exp(-i chi) of four samples: W from the fold polynomials, then chi = q pi/2 + r (|r| <= pi/4,
// reduced in double precision), the sine and cosine of r by short polynomials accurate to single
// precision, and the quadrant q mod 4 picking signs and order.
__attribute__((always_inline)) inline void phase_factor4(const fold_polynomials& p, int max_fold, double to_phase,
                                                          const doubles4& x, const doubles4& y, const doubles4& extra,
                                                          floats4& cos_out,
                                                          floats4& msin_out) {
  constexpr double kTwoOverPi = 0.63661977236758134308;
  constexpr double kHalfPiHi = 1.5707963267948966, kHalfPiLo = 6.123233995736766e-17;
  constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to a whole number
  const doubles4 r2 = x * x + y * y;
  doubles4 wr = doubles4{} + 1.0, wi = {}, w = {};
  for (int m = 0; m <= max_fold; m++) {
    const double* a = p.a[m];
    const double* b = p.b[m];
    const doubles4 am = ((a[3] * r2 + a[2]) * r2 + a[1]) * r2 + a[0];
    const doubles4 bm = ((b[3] * r2 + b[2]) * r2 + b[1]) * r2 + b[0];
    w += am * wr + bm * wi;
    const doubles4 next_r = wr * x - wi * y;
    wi = wi * x + wr * y;
    wr = next_r;
  }
  const doubles4 chi = w * to_phase + extra;
  const doubles4 shifted = chi * kTwoOverPi + kRound;
  const longs4 quadrant = (longs4)shifted & 3;  // a vector cast keeps the bits
  const doubles4 q = shifted - kRound;
  const doubles4 r = chi - q * kHalfPiHi - q * kHalfPiLo;
  const doubles4 z = r * r;
  const doubles4 sin_r = r + r * z * (-1.6666654611e-1 + z * (8.3321608736e-3 + z * -1.9515295891e-4));
  const doubles4 cos_r = 1.0 - 0.5 * z + z * z * (4.166664568298827e-2 + z * (-1.388731625493765e-3 + z * 2.443315711809948e-5));
  const longs4 odd = (quadrant & 1) != 0;
  doubles4 sin_chi = odd ? cos_r : sin_r;
  doubles4 cos_chi = odd ? sin_r : cos_r;
  sin_chi = (quadrant & 2) != 0 ? -sin_chi : sin_chi;
  cos_chi = ((quadrant + 1) & 2) != 0 ? -cos_chi : cos_chi;
  cos_out = __builtin_convertvector(cos_chi, floats4);
  msin_out = __builtin_convertvector(-sin_chi, floats4);
}

__attribute__((target_clones("arch=x86-64-v3", "default")))
void phase_factor_blocks(const fold_polynomials& p, double to_phase, double thx, const double* thy,
                         const double* extra, int count, float* cos_out, float* msin_out) {
  const int max_fold = p.max_fold;
  const doubles4 x = doubles4{} + thx;
  int base = 0;
  for (; base + 4 <= count; base += 4) {
    doubles4 y, e = {};
    std::memcpy(&y, thy + base, sizeof y);
    if (extra != nullptr) std::memcpy(&e, extra + base, sizeof e);
    floats4 c, ms;
    phase_factor4(p, max_fold, to_phase, x, y, e, c, ms);
    std::memcpy(cos_out + base, &c, sizeof c);
    std::memcpy(msin_out + base, &ms, sizeof ms);
  }
  if (base < count) {
    doubles4 y = {}, e = {};
    for (int k = 0; base + k < count; k++) {
      y[k] = thy[base + k];
      if (extra != nullptr) e[k] = extra[base + k];
    }
    floats4 c, ms;
    phase_factor4(p, max_fold, to_phase, x, y, e, c, ms);
    for (int k = 0; base + k < count; k++) {
      cos_out[base + k] = c[k];
      msin_out[base + k] = ms[k];
    }
  }
}

#pragma GCC diagnostic pop

}  // namespace

void lens_phase_factors(const lens_aberrations& lens, double to_phase, double thx, const double* thy,
                        const double* extra, int count, float* cos_out, float* msin_out) {
  fold_polynomials p;
  for (int t = 0; t < lens_term_count; t++) {
    if (lens.c[t] == 0.0) continue;
    const int n = lens_term_order[t], m = lens_term_fold[t];
    const double c = lens.c[t] / (n + 1);
    p.a[m][(n + 1 - m) / 2] += c * std::cos(m * lens.alpha[t]);
    p.b[m][(n + 1 - m) / 2] += c * std::sin(m * lens.alpha[t]);
    if (m > p.max_fold) p.max_fold = m;
  }
  phase_factor_blocks(p, to_phase, thx, thy, extra, count, cos_out, msin_out);
}
