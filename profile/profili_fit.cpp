// SPDX-License-Identifier: GPL-3.0-or-later
// Profile fits: model curves with their derivatives, Levenberg-Marquardt drivers, curve builders,
// circle, straight-line and linear least-squares fits. Drivers without a step limit stop at 10000
// steps, or earlier once lambda is so large that a step can no longer move the parameters; those
// drivers return the step count when they stopped so, and 0 when their own test ended them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <numbers>

#include "foundation/access_record.h"
#include "foundation/least_squares.h"
#include "foundation/special_functions.h"
#include "profile/profili.h"

namespace {

int fit_error_type = 0;  // option record default: constant error

constexpr int LM_STEP_CAP = 10000;  // guard for drivers whose stop rule may never hold
// Beyond this lambda the damped step is zero to double precision (and a few more growths would
// overflow the elimination), so the fit cannot change any more.
constexpr double LM_STALLED_LAMBDA = 1e100;

double sign_of(double v) { return v >= 0.0 ? 1.0 : -1.0; }

// Value of the reference profile at x: the profile's linear interpolation inside its x range, 0
// outside it (a shifted copy of the template adds nothing beyond its ends).
double reference_at(double x) {
  const profili& r = global_profile();
  const int n = r.get_len();
  if (n < 2 || !(x >= r.get_x(0) && x <= r.get_x(n - 1))) return 0.0;
  return r.interp_y(x);
}

}  // namespace

// ---- Models: y(x) and dy/da[1..na] ----

void bigauss_model(double x, double* a, double& y, double* dyda, int) {
  const double d1 = x - a[2], d2 = x - (a[2] + 9.5);
  const double e1 = std::exp(-d1 * d1 / (a[3] * a[3])), e2 = std::exp(-d2 * d2 / (a[5] * a[5]));
  const double g1 = std::fabs(a[1]) * e1, g2 = std::fabs(a[4]) * e2;
  y = g1 + g2 + a[6];
  dyda[1] = sign_of(a[1]) * e1;
  dyda[2] = g1 * 2.0 * d1 / (a[3] * a[3]) + g2 * 2.0 * d2 / (a[5] * a[5]);
  dyda[3] = g1 * 2.0 * d1 * d1 / (a[3] * a[3] * a[3]);
  dyda[4] = sign_of(a[4]) * e2;
  dyda[5] = g2 * 2.0 * d2 * d2 / (a[5] * a[5] * a[5]);
  dyda[6] = 1.0;
}

void lorentz_model(double x, double* a, double& y, double* dyda, int na) {
  y = a[1];
  dyda[1] = 1.0;
  for (int i = 2; i + 2 <= na; i += 3) {
    const double t = (x - a[i + 1]) / a[i + 2], q = 1.0 / (1.0 + t * t);
    y += a[i] * q;
    dyda[i] = q;
    dyda[i + 1] = a[i] * 2.0 * t * q * q / a[i + 2];
    dyda[i + 2] = a[i] * 2.0 * t * t * q * q / a[i + 2];
  }
}

void atan_model(double x, double* a, double& y, double* dyda, int) {
  const double t = (x - a[2]) / a[3], q = 1.0 / (1.0 + t * t);
  y = a[1] * std::atan(t) + a[4];
  dyda[1] = std::atan(t);
  dyda[2] = -a[1] * q / a[3];
  dyda[3] = -a[1] * q * t / a[3];
  dyda[4] = 1.0;
}

void erf_model(double x, double* a, double& y, double* dyda, int) {
  const double t = (x - a[2]) / a[3];
  const double g = 1.1283791670955126 * std::exp(-t * t);  // d erf / dt = 2 / sqrt(pi) exp(-t^2)
  const double e = error_function(t);
  y = a[1] * e + a[4];
  dyda[1] = e;
  dyda[2] = -a[1] * g / a[3];
  dyda[3] = -a[1] * g * t / a[3];
  dyda[4] = 1.0;
}

void exp_model(double x, double* a, double& y, double* dyda, int na) {
  y = a[1];
  dyda[1] = 1.0;
  for (int i = 2; i + 1 <= na; i += 2) {
    const double e = std::exp(-x / a[i + 1]);
    y += a[i] * e;
    dyda[i] = e;
    dyda[i + 1] = a[i] * e * x / (a[i + 1] * a[i + 1]);
  }
}

void rational_model(double x, double* a, double& y, double* dyda, int) {
  const bool at_pole = x == a[3];
  const double u = at_pole ? a[3] : 1.0 / (x - a[3]);
  const double p = std::pow(u, a[4]);
  y = a[1] + a[2] * p;
  dyda[1] = 1.0;
  dyda[2] = p;
  // du/da3 is u^2 off the pole, 1 at it (where u is a3 itself).
  const double du = at_pole ? 1.0 : u * u;
  dyda[3] = u != 0.0 ? a[2] * a[4] * p / u * du : 0.0;
  dyda[4] = u != 0.0 ? a[2] * p * std::log(std::fabs(u)) : 0.0;
}

namespace {
// sqrt(r^2 - d^2) inside |d| < |r|, else 0: the cap depends on the radius through r^2 only, so a
// fit whose radius passes through a negative value goes on as with its magnitude.
double half_chord(double r, double d) {
  return std::fabs(d) < std::fabs(r) ? std::sqrt(r * r - d * d) : 0.0;
}
}  // namespace

void sqrt_model(double x, double* a, double& y, double* dyda, int na) {
  y = 0.0;
  for (int i = 1; i + 1 <= na; i += 2) {
    const double s = half_chord(a[i + 1], x);
    y += a[i] * s;
    dyda[i] = s;
    dyda[i + 1] = s > 0.0 ? a[i] * a[i + 1] / s : 0.0;
  }
}

void bilateral_sqrt_model(double x, double* a, double& y, double* dyda, int na) {
  y = 0.0;
  for (int i = 1; i + 2 <= na; i += 3) {
    const double d = x - a[i + 2], s = half_chord(a[i + 1], d);
    y += a[i] * s;
    dyda[i] = s;
    dyda[i + 1] = s > 0.0 ? a[i] * a[i + 1] / s : 0.0;
    dyda[i + 2] = s > 0.0 ? a[i] * d / s : 0.0;
  }
}

void bilateral_sqrt_quad_model(double x, double* a, double& y, double* dyda, int na) {
  y = 0.0;
  for (int i = 1; i + 3 <= na; i += 4) {
    const double d = x - a[i + 2], d2 = d * d;
    const double shape = 4.375 * d2 * d2 + 3.75 * d2;
    const double e = a[i + 1] * a[i + 1] - d2 + a[i + 3] * shape;
    const double s = e > 0.0 ? std::sqrt(e) : 0.0;
    y += a[i] * s;
    dyda[i] = s;
    if (s > 0.0) {
      const double de_dd = -2.0 * d + a[i + 3] * (17.5 * d2 * d + 7.5 * d);
      dyda[i + 1] = a[i] * a[i + 1] / s;
      dyda[i + 2] = -a[i] * de_dd / (2.0 * s);
      dyda[i + 3] = a[i] * shape / (2.0 * s);
    } else {
      dyda[i + 1] = dyda[i + 2] = dyda[i + 3] = 0.0;
    }
  }
}

// The sqrt_model sum of the pairs (amplitude, radius) averaged with gaussian weights around x.
// The samples sit at x + (k/10 - 2)|a1|, so their weights do not depend on a1; a1 moves them.
// a1 = 0 gives no sample (the "eroor" lines, divisor 1).
void blurred_sqrt_model(double x, double* a, double& y, double* dyda, int na) {
  const double w = std::fabs(a[1]);
  std::vector<double> num(na + 1, 0.0);
  double sum_g = 0.0, sum_gs = 0.0;
  if (w > 0.0 && std::isfinite(w)) {
    // 41 samples from x - 2w to x + 2w; computing each from its index (rather than adding the
    // step repeatedly) keeps the count fixed, so the model does not jump as a1 varies.
    for (int k = 0; k <= 40; ++k) {
      const double u = x + (0.1 * k - 2.0) * w;
      const double g = std::exp(-(u - x) * (u - x) / (a[1] * a[1]));
      double s_total = 0.0, ds_du = 0.0;
      for (int i = 2; i + 1 <= na; i += 2) {
        const double s = half_chord(a[i + 1], u);
        s_total += a[i] * s;
        if (s > 0.0) {
          num[i] += g * s;
          num[i + 1] += g * a[i] * a[i + 1] / s;
          ds_du -= a[i] * u / s;
        }
      }
      num[1] += g * ds_du * sign_of(a[1]) * (0.1 * k - 2.0);
      sum_g += g;
      sum_gs += g * s_total;
    }
  }
  if (sum_g == 0.0) {
    for (int j = 1; j <= na; ++j) std::printf("eroor %d a=%f\n", j, a[j]);
    sum_g = 1.0;
  }
  y = sum_gs / sum_g;
  for (int j = 1; j <= na; ++j) dyda[j] = num[j] / sum_g;
}

namespace {
// Sum of the gaussian triples (a[i], a[i+1], a[i+2]), i = 2, 5, 8, ...
double gauss_terms(double x, double* a, double* dyda, int na) {
  double y = 0.0;
  for (int i = 2; i + 2 <= na; i += 3) {
    const double t = (x - a[i + 1]) / a[i + 2], e = std::exp(-t * t);
    y += a[i] * e;
    dyda[i] = e;
    dyda[i + 1] = a[i] * e * 2.0 * t / a[i + 2];
    dyda[i + 2] = a[i] * e * 2.0 * t * t / a[i + 2];
  }
  return y;
}
}  // namespace

void gauss_back_model(double x, double* a, double& y, double* dyda, int na) {
  y = a[1] + gauss_terms(x, a, dyda, na);
  dyda[1] = 1.0;
}

void edx_model(double x, double* a, double& y, double* dyda, int na) {
  const double slope = x * std::exp(-x / 440.0);
  y = a[1] * slope + gauss_terms(x, a, dyda, na);
  dyda[1] = slope;
}

// Shift of term i of the shifted-reference model: i - na/2 - 2 (integer division).
void shifted_ref_model(double x, double* a, double& y, double* dyda, int na) {
  y = 0.0;
  for (int i = 1; i <= na; ++i) {
    const double r = reference_at(x - (i - na / 2 - 2));
    const double a2 = a[i] * a[i];
    y += a2 * a2 * r;
    dyda[i] = 4.0 * a2 * a[i] * r;
  }
}

void poly_sqrt_model(double x, double* a, double& y, double* dyda, int na) {
  const double s = half_chord(a[1], x);
  double p = 0.0, xp = 1.0;
  for (int i = 2; i <= na; ++i, xp *= x) {
    p += a[i] * xp;
    dyda[i] = s * xp;
  }
  y = s * p;
  dyda[1] = s > 0.0 ? a[1] / s * p : 0.0;
}

namespace {

void poly_basis(double x, double* p, int m) {
  p[1] = 1.0;
  for (int j = 2; j <= m; ++j) p[j] = p[j - 1] * x;
}

void shifted_ref_basis(double x, double* p, int m) {
  for (int j = 1; j <= m; ++j) p[j] = reference_at(x + j - m / 2);
}

// Least squares of y by the columns cols[j] (j in the passive set) through Householder QR: z[j]
// for j in the set, 0 elsewhere.
void passive_solve(const std::vector<std::vector<double>>& cols, const std::vector<double>& y,
                   const std::vector<int>& set, std::vector<double>& z) {
  const size_t m = y.size(), p = set.size();
  std::vector<std::vector<double>> q(p);  // columns, reduced in place
  for (size_t c = 0; c < p; ++c) q[c] = cols[static_cast<size_t>(set[c])];
  std::vector<double> b(y);
  std::vector<double> diag(p, 0.0);
  for (size_t c = 0; c < p && c < m; ++c) {
    double norm = 0.0;
    for (size_t r = c; r < m; ++r) norm += q[c][r] * q[c][r];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    const double alpha = q[c][c] > 0 ? -norm : norm;
    std::vector<double> v(m - c);
    for (size_t r = c; r < m; ++r) v[r - c] = q[c][r];
    v[0] -= alpha;
    double vv = 0.0;
    for (double e : v) vv += e * e;
    if (vv == 0.0) continue;
    auto reflect = [&](std::vector<double>& col) {
      double d = 0.0;
      for (size_t r = c; r < m; ++r) d += v[r - c] * col[r];
      d = 2.0 * d / vv;
      for (size_t r = c; r < m; ++r) col[r] -= d * v[r - c];
    };
    for (size_t k = c; k < p; ++k) reflect(q[k]);
    reflect(b);
    diag[c] = q[c][c];
  }
  std::fill(z.begin(), z.end(), 0.0);
  std::vector<double> sol(p, 0.0);
  const double tiny = 1e-13 * (p > 0 ? std::fabs(diag[0]) : 0.0);
  for (size_t c = p; c-- > 0;) {
    if (c >= m || std::fabs(q[c][c]) <= tiny) continue;  // a column that adds nothing new keeps 0
    double s = b[c];
    for (size_t k = c + 1; k < p; ++k) s -= q[k][c] * sol[k];
    sol[c] = s / q[c][c];
  }
  for (size_t c = 0; c < p; ++c) z[static_cast<size_t>(set[c])] = sol[c];
}

// Non-negative least squares: w[1..n] >= 0 minimising |y - sum_j w_j cols[j]|^2 (cols[0] unused).
// report(count, chi2) is called after each outer step. Returns 0 when the optimality test held, else
// the number of steps made before the step limit.
int nonnegative_least_squares(const std::vector<std::vector<double>>& cols, const std::vector<double>& y,
                              std::vector<double>& w, const std::function<void(int, double)>& report) {
  const int n = static_cast<int>(cols.size()) - 1;
  const size_t m = y.size();
  std::vector<char> passive(static_cast<size_t>(n) + 1, 0);
  std::fill(w.begin(), w.end(), 0.0);
  std::vector<double> residual(y), z(static_cast<size_t>(n) + 1, 0.0);
  double scale = 0.0;
  for (int j = 1; j <= n; ++j)
    for (size_t k = 0; k < m; ++k) scale = std::max(scale, std::fabs(cols[j][k]));
  double ynorm = 0.0;
  for (double v : y) ynorm = std::max(ynorm, std::fabs(v));
  const double tol = 1e-12 * std::max(1.0, scale * ynorm * static_cast<double>(m));
  auto update_residual = [&]() {
    residual = y;
    for (int j = 1; j <= n; ++j)
      if (w[j] != 0.0)
        for (size_t k = 0; k < m; ++k) residual[k] -= w[j] * cols[j][k];
  };
  auto chi2 = [&]() {
    double c = 0.0;
    for (double r : residual) c += r * r;
    return c;
  };
  const int cap = 3 * n + 10;
  for (int count = 0; count < cap; ++count) {
    int best = 0;
    double best_gradient = tol;
    for (int j = 1; j <= n; ++j) {
      if (passive[j]) continue;
      double g = 0.0;
      for (size_t k = 0; k < m; ++k) g += cols[j][k] * residual[k];
      if (g > best_gradient) {
        best_gradient = g;
        best = j;
      }
    }
    if (best == 0) return 0;
    passive[best] = 1;
    for (int inner = 0; inner < 3 * n + 10; ++inner) {
      std::vector<int> set;
      for (int j = 1; j <= n; ++j)
        if (passive[j]) set.push_back(j);
      passive_solve(cols, y, set, z);
      bool feasible = true;
      for (int j : set) feasible = feasible && z[j] > 0.0;
      if (feasible) {
        for (int j = 1; j <= n; ++j) w[j] = passive[j] ? z[j] : 0.0;
        break;
      }
      double alpha = 1.0;
      for (int j : set)
        if (z[j] <= 0.0 && w[j] - z[j] > 0.0) alpha = std::min(alpha, w[j] / (w[j] - z[j]));
      for (int j : set) {
        w[j] += alpha * (z[j] - w[j]);
        if (w[j] <= 1e-15 * std::max(1.0, std::fabs(z[j]))) {
          w[j] = 0.0;
          passive[j] = 0;
        }
      }
    }
    update_residual();
    report(count, chi2());
  }
  return cap;
}

// ---- Levenberg-Marquardt driver ----

struct fit_data {
  int n;
  std::vector<double> x, y, sig;  // 1-based
  explicit fit_data(const profili& p) : n(p.get_len()), x(n + 1), y(n + 1), sig(n + 1, 1.0) {
    for (int i = 0; i < n; ++i) {
      x[i + 1] = p.get_x(i);
      y[i + 1] = p.get_y(i);
    }
  }
};

// Steps until stop(count, chi2, lambda) says so (count already increased), the cap is reached or
// lambda shows the fit stalled. before_step and after_step print the driver's console lines.
// Returns 0 when stop ended the fit, else the number of steps made.
int run_lm(const profili& prof, double* a, int na, std::vector<int> ia, lm_model model,
           const std::function<void(int count, double lambda)>& before_step,
           const std::function<void(int count, double chi2, double lambda)>& after_step,
           const std::function<bool(int count, double chi2, double lambda)>& stop, int cap = LM_STEP_CAP) {
  fit_data d(prof);
  if (d.n < 1 || na < 1) return 0;
  double** covar = matrix(1, na, 1, na);
  double** alpha = matrix(1, na, 1, na);
  if (covar == nullptr || alpha == nullptr) {
    free_matrix(covar, 1, na, 1, na);
    free_matrix(alpha, 1, na, 1, na);
    return 0;
  }
  double chi2 = 0.0, lambda = -1.0;
  int count = 0, stopped_by_rule = 0, singular = 0;
  {
    // A degenerate model makes every step meet a singular system: count them and tell once.
    numerical_error_counter errors;
    while (count < cap) {
      if (before_step) before_step(count, lambda);
      lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), d.n, a, ia.data(), na, covar, alpha, chi2, model, lambda);
      after_step(count, chi2, lambda);
      ++count;
      if (stop(count, chi2, lambda)) {
        stopped_by_rule = 1;
        break;
      }
      if (!(lambda < LM_STALLED_LAMBDA)) break;
    }
    singular = errors.count();
  }
  if (singular > 0) {
    char text[160];
    std::snprintf(text, sizeof text, "the fit met a singular system of equations %d times: some parameters have no effect", singular);
    numerical_error(text);
  }
  free_matrix(covar, 1, na, 1, na);
  free_matrix(alpha, 1, na, 1, na);
  return stopped_by_rule ? 0 : count;
}

std::vector<int> all_free(int na) {
  std::vector<int> ia(na + 1, 1);
  ia[0] = 0;
  return ia;
}

void print_chi(int count, double chi2, double) { std::printf("n loop=%d chi=%e\n", count, chi2); }
void print_chi_alam(int count, double chi2, double lambda) {
  std::printf("n loop=%d chi=%e alam=%e\n", count, chi2, lambda);
}
void print_chi_lambda(int count, double chi2, double lambda) {
  std::printf("n loop=%d chi=%e %e\n", count, chi2, lambda);
}
void print_alamda(int, double lambda) { std::printf("alamda =%g \n", lambda); }

// Passes the first step and every `every`-th one on to `print`, and, through last(), the step the
// fit ended on: a long search prints a few dozen lines instead of one per step.
class sparse_steps {
 public:
  sparse_steps(std::function<void(int, double, double)> print, int every) : print_(std::move(print)), every_(every) {}
  std::function<void(int, double, double)> printer() {
    return [this](int count, double chi2, double lambda) {
      count_ = count;
      chi2_ = chi2;
      lambda_ = lambda;
      printed_ = count == 0 || (count + 1) % every_ == 0;
      if (printed_) print_(count, chi2, lambda);
    };
  }
  void last() const {
    if (count_ >= 0 && !printed_) print_(count_, chi2_, lambda_);
  }

 private:
  std::function<void(int, double, double)> print_;
  int every_;
  int count_ = -1;
  double chi2_ = 0.0, lambda_ = 0.0;
  bool printed_ = false;
};

// Stop rule of the atan, erf and rational fits.
bool atan_stop(int count, double chi2, double lambda, int n) {
  return (count > 100 && std::fabs(chi2) / n > 1.0) || std::fabs(lambda) > 1e15;
}
// True once a fit has settled, whatever the scale of the data: an accepted step (chi-square fell)
// gained less than 1e-7 of chi-square, chi-square is negligible against the data (1e-20 of the sum
// of y^2), or no step reduces it any more (lambda beyond 1e10). A threshold on chi-square itself
// would stop fits of small values at their start and let those of large values run on.
class settled_fit {
 public:
  explicit settled_fit(const profili& p) {
    double sum = 0.0;
    for (int i = 0; i < p.get_len(); ++i) sum += p.get_y(i) * p.get_y(i);
    floor_ = 1e-20 * sum;
  }
  bool operator()(double chi2, double lambda) {
    const bool accepted = previous_ >= 0.0 && chi2 < previous_;
    const bool done = chi2 <= floor_ || std::fabs(lambda) > 1e10 || (accepted && previous_ - chi2 <= 1e-7 * previous_);
    previous_ = chi2;
    return done;
  }

 private:
  double floor_ = 0.0, previous_ = -1.0;
};

// Stop rule of the gaussian fits: settled, diverged (chi-square 1e15) or 200 steps.
std::function<bool(int, double, double)> gauss_stop(const profili& p) {
  return [settled = settled_fit(p)](int count, double chi2, double lambda) mutable {
    return settled(chi2, lambda) || !(chi2 < 1e15) || count >= 200;
  };
}

// y at every point becomes model(x); the derivatives are discarded.
void evaluate(profili& p, void (*model)(double, double*, double&, double*, int), double* a, int na) {
  std::vector<double> dyda(na + 1);
  double* y = p.y_data();
  const double* x = p.x_data();
  for (int i = 0; i < p.get_len(); ++i) model(x[i], a, y[i], dyda.data(), na);
}

void set_name_format(profili& p, const char* format, double value, bool integer) {
  char buf[160];
  if (integer)
    std::snprintf(buf, sizeof buf, format, static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, format, value);
  p.set_name(buf);
}

}  // namespace

void set_profile_fit_error(int ertyp) { fit_error_type = ertyp; }
// The main window's option, copied here by set_profile_fit_error: a read of the options.
int profile_fit_error() {
  access_record::options(false);
  return fit_error_type;
}

// ---- Drivers ----

int profili::fit_custom(double* a, int na) const {
  // The model is linear in the weights w_i = a_i^4 >= 0: a non-negative least-squares problem, solved
  // exactly by the active-set method (Lawson and Hanson). The parameters returned are w_i^(1/4).
  const int m = len;
  if (m < 1 || na < 1) return 0;
  std::vector<std::vector<double>> cols(static_cast<size_t>(na) + 1, std::vector<double>(static_cast<size_t>(m)));
  for (int i = 1; i <= na; ++i)
    for (int k = 0; k < m; ++k) cols[i][k] = reference_at(x[k] - (i - na / 2 - 2));
  std::vector<double> w(static_cast<size_t>(na) + 1, 0.0);
  const int steps = nonnegative_least_squares(cols, std::vector<double>(y, y + m), w, [](int count, double chi2) {
    print_chi(count, chi2, 0.0);
  });
  for (int i = 1; i <= na; ++i) a[i] = std::pow(std::max(0.0, w[i]), 0.25);
  return steps;
}

int profili::fit_lorentz(double* a, int na) const {
  return run_lm(*this, a, na, all_free(na), lorentz_model, nullptr, print_chi,
         [settled = settled_fit(*this)](int, double chi2, double l) mutable { return settled(chi2, l); });
}

int profili::fit_atan(double* a, int na) const {
  const int n = len;
  return run_lm(*this, a, na, all_free(na), atan_model, nullptr, print_chi_alam,
         [n](int c, double chi2, double l) { return atan_stop(c, chi2, l, n); });
}

void profili::fit_rational(double* a, int /*na*/, int fit_exponent) const {
  const int n = len;
  std::vector<int> ia = all_free(4);
  ia[4] = fit_exponent != 0 ? 1 : 0;
  // Up to 100001 steps: one line per 2000 of them.
  sparse_steps steps(print_chi_alam, 2000);
  run_lm(*this, a, 4, ia, rational_model, nullptr, steps.printer(),
         [n](int c, double chi2, double l) { return atan_stop(c, chi2, l, n) || c > 100000; }, 100001);
  steps.last();
}

int profili::fit_erf(double* a, int na) const {
  const int n = len;
  return run_lm(*this, a, na, all_free(na), erf_model, nullptr, print_chi_alam,
         [n](int c, double chi2, double l) { return atan_stop(c, chi2, l, n); });
}

void profili::fit_exp(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), exp_model, nullptr, print_chi,
         [settled = settled_fit(*this)](int, double chi2, double l) mutable { return settled(chi2, l); });
}

void profili::fit_sqrt_gblur(double* a, int na) const {
  // Up to 100 steps: one line per 10 of them.
  sparse_steps steps(print_chi, 10);
  run_lm(*this, a, na, all_free(na), blurred_sqrt_model, nullptr, steps.printer(),
         [](int c, double, double l) { return !(c < 100 && l > 1e-6); });
  steps.last();
}

void profili::fit_multi_sqrt(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), sqrt_model, print_alamda, print_chi,
         [](int c, double, double l) { return !(c < 100 && l < 100.0); });
}

void profili::fit_multi_sqrt2(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), bilateral_sqrt_model, print_alamda, print_chi,
         [](int c, double, double l) { return !(c < 200 && l < 100.0); });
}

void profili::fit_multi_sqrt_deg4(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), bilateral_sqrt_quad_model, print_alamda, print_chi,
         [](int c, double, double l) { return !(c < 400 && l < 1000.0); });
}

void profili::fit_sqrt_poly(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), poly_sqrt_model, nullptr, print_chi,
         [](int c, double, double l) { return !(c < 100 && l > 1e-6); });
}

void profili::fit_gauss_spect(double* a, int na) const {
  std::vector<int> ia(na + 1, 0);
  for (int i = 1; i <= na; ++i) ia[i] = i % 3 == 2 ? 1 : 0;
  run_lm(*this, a, na, ia, gauss_back_model, nullptr, print_chi_lambda,
         gauss_stop(*this));
}

void profili::fit_gauss(double* a, int na) const {
  run_lm(*this, a, na, all_free(na), gauss_back_model, nullptr, print_chi_lambda,
         gauss_stop(*this));
}

void profili::fit_edx(double* a, int na, int hold_widths, int hold_centres) const {
  std::vector<int> ia = all_free(na);
  for (int i = 2; i + 2 <= na; i += 3) {
    if (hold_widths == 1) ia[i + 2] = 0;
    if (hold_centres == 1) ia[i + 1] = 0;
  }
  run_lm(*this, a, na, ia, edx_model, nullptr, print_chi_lambda,
         gauss_stop(*this));
}

void profili::bigauss_fit(double out[6]) const {
  if (len < 21) return;
  double a[7] = {0, y[12], 12.0, 4.0, y[20], 4.0, y[0]};
  // Settled on an accepted step that gains almost nothing, not on a rejected one (which leaves
  // chi-square as it was and ended the fit at its starting guesses).
  run_lm(*this, a, 6, all_free(6), bigauss_model, nullptr, [](int, double, double) {},
         [settled = settled_fit(*this)](int c, double chi2, double lambda) mutable {
           return settled(chi2, lambda) || !(chi2 < 1e15) || c >= 500;
         });
  for (int j = 0; j < 6; ++j) out[j] = a[j + 1];
}

// ---- Curve builders ----

void profili::gauss_curve(double* a, int na) {
  evaluate(*this, shifted_ref_model, a, na);
  set_name_format(*this, "fit %dgauss ", na / 3, true);
}
void profili::lorentz_curve(double* a, int na) {
  evaluate(*this, lorentz_model, a, na);
  set_name_format(*this, "fit %dlor ", na / 3, true);
}
void profili::atan_curve(double* a, int na) {
  evaluate(*this, atan_model, a, na);
  set_name_format(*this, "fit atan (sig=%5.3f) ", a[3], false);
}
void profili::rational_curve(double* a, int /*na*/) {
  evaluate(*this, rational_model, a, 4);
  set_name_format(*this, "fit rational1 (n=%5.3f) ", a[4], false);
}
void profili::erf_curve(double* a, int na) {
  evaluate(*this, erf_model, a, na);
  set_name_format(*this, "fit err func (sig=%5.3f) ", a[3], false);
}
void profili::exp_curve(double* a, int na) {
  evaluate(*this, exp_model, a, na);
  set_name_format(*this, "fit %dexp ", na / 3, true);
}
void profili::sqrt_curve(double* a, int na) {
  evaluate(*this, sqrt_model, a, na);
  set_name_format(*this, "fit %d sqrt", na / 2, true);
}
void profili::bilateral_sqrt_curve(double* a, int na) {
  evaluate(*this, bilateral_sqrt_model, a, na);
  set_name_format(*this, "fit %d bilateral sqrt ", na / 3, true);
}
void profili::bilateral_sqrt_quad_curve(double* a, int na) {
  evaluate(*this, bilateral_sqrt_quad_model, a, na);
  set_name_format(*this, "fit %d bilat sqrt (quadrupole) ", na / 4, true);
}
void profili::poly_sqrt_curve(double* a, int na) {
  evaluate(*this, poly_sqrt_model, a, na);
  set_name_format(*this, "fit %d polynomial*sqrt ", na / 3, true);
}
void profili::exp_sqrt_curve(double* a, int na) {
  evaluate(*this, blurred_sqrt_model, a, na);
  set_name_format(*this, "fit %d exp sqrt ", na / 3, true);
}
void profili::gauss_back_curve(double* a, int na) {
  evaluate(*this, gauss_back_model, a, na);
  set_name_format(*this, "fit %d gauss +back", (na - 1) / 3, true);
}
void profili::gauss_back_curve2(double* a, int na) {
  evaluate(*this, edx_model, a, na);
  set_name_format(*this, "fit %d gauss +back", (na - 1) / 3, true);
}
void profili::bifit_curve(const double p[6], int k) {
  double a[7] = {0, p[0], p[1], p[2], p[3], p[4], p[5]};
  evaluate(*this, bigauss_model, a, 6);
  set_name_format(*this, "bifit_of_%d", k, true);
}

void profili::custom_curve(double* a, int m) {
  std::vector<double> p(m + 1);
  for (int i = 0; i < len; ++i) {
    shifted_ref_basis(x[i], p.data(), m);
    double s = 0.0;
    for (int j = 1; j <= m; ++j) s += a[j] * p[j];
    y[i] = s;
  }
  set_name_format(*this, "custom of order %d", m - 1, true);
}

void profili::poly_curve(double* a, int m) {
  std::vector<double> p(m + 1);
  for (int i = 0; i < len; ++i) {
    poly_basis(x[i], p.data(), m);
    double s = 0.0;
    for (int j = 1; j <= m; ++j) s += a[j] * p[j];
    y[i] = s;
  }
  set_name_format(*this, "polyfit of order %d", m - 1, true);
}

// ---- Circle and linear fits ----

void profili::circle_fit(double out[3]) const {
  const int n = len;
  double xm = 0.0, ym = 0.0;
  for (int i = 0; i < n; ++i) {
    xm += x[i];
    ym += y[i];
  }
  xm /= n;
  ym /= n;
  double sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
  for (int i = 0; i < n; ++i) {
    const double u = x[i] - xm, v = y[i] - ym;
    sxx += u * u;
    syy += v * v;
    sxy += u * v;
    sxxx += u * u * u;
    syyy += v * v * v;
    sxxy += u * u * v;
    sxyy += u * v * v;
  }
  const double U = (sxxx + sxyy) / 2.0, V = (syyy + sxxy) / 2.0, w = sxx * syy - sxy * sxy;
  const double uc = (syy * U - sxy * V) / w, vc = (sxx * V - sxy * U) / w;
  out[0] = xm + uc;
  out[1] = ym + vc;
  out[2] = std::sqrt(uc * uc + vc * vc + (sxx + syy) / n);
  std::printf("center in %f %f \n", out[0], out[1]);
  std::printf("radius in %f \n", out[2]);
}

void profili::circle_curve(const double c[3], int half) {
  release();
  len = 40;
  x = new double[40];
  y = new double[40];
  for (int i = 0; i < 40; ++i) {
    const double phi = (i / 40.0 + half) * std::numbers::pi;
    x[i] = c[2] * std::cos(phi) + c[0];
    y[i] = c[2] * std::sin(phi) + c[1];
  }
  set_name("circle");
}

void profili::linear_fit(double out[3]) const {
  // Sums about the mean x in double precision: sums of x^2 in single precision cancel to nothing
  // for x far from 0 (x from 100 to 102 gave a slope 3 % off).
  if (len < 1) return;
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < len; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= len;
  my /= len;
  double sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < len; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  const double slope = sxy / sxx;
  out[2] = slope;
  out[1] = my - slope * mx;
}

namespace {
// Linear least squares of the profile on a basis of m functions.
void linear_least_squares(const profili& prof, double* a, int m, int error_model, const lsq_basis& basis) {
  fit_data d(prof);
  if (d.n < 1 || m < 1) return;
  if (error_model != 0)
    for (int i = 1; i <= d.n; ++i) {
      // A zero count gets the error 1, so that it keeps a finite weight.
      const double s = std::sqrt(std::fabs(d.y[i]));
      d.sig[i] = s > 0.0 ? s : 1.0;
    }
  double** u = matrix(1, d.n, 1, m);
  double** v = matrix(1, m, 1, m);
  double* w = vector(1, m);
  if (u != nullptr && v != nullptr && w != nullptr) {
    double chisq = 0.0;
    svd_fit(d.x.data(), d.y.data(), d.sig.data(), d.n, a, m, u, v, w, chisq, basis);
  }
  free_matrix(u, 1, d.n, 1, m);
  free_matrix(v, 1, m, 1, m);
  free_vector(w, 1, m);
}
}  // namespace

void profili::poly_fit(double* a, int m, int error_model) const {
  // Fitted in t = (x - c)/s with t in [-1, 1]: raw powers of x far from 0 are nearly dependent
  // (x around 1e4) or span many decades (x to 500, cubed), and the fit lost them.
  if (len < 1 || m < 1) return;
  const double lo = *std::min_element(x, x + len), hi = *std::max_element(x, x + len);
  const double c = 0.5 * (lo + hi);
  const double s = hi > lo ? 0.5 * (hi - lo) : 1.0;
  std::vector<double> b(static_cast<size_t>(m) + 1, 0.0);
  linear_least_squares(*this, b.data(), m, error_model,
                       [c, s](double xv, double* p, int np) { poly_basis((xv - c) / s, p, np); });
  polynomial_in_x(b.data(), m, c, s, a);
}

void profili::custom_linear_fit(double* a, int m, int error_model) const {
  linear_least_squares(*this, a, m, error_model, shifted_ref_basis);
}

void profili::store_global() const { global_profile() = *this; }

void profili::cos_of(const profili& source) {
  const profili s(source);  // the source may be this profile
  char buf[160];
  std::snprintf(buf, sizeof buf, "cos(%s)", s.name);
  make_points(s.len);
  for (int i = 0; i < len; ++i) {
    x[i] = s.x[i];
    y[i] = std::cos(s.y[i]);
  }
  set_name(buf);
}

void profili::sin_of(const profili& source) {
  const profili s(source);  // the source may be this profile
  char buf[160];
  std::snprintf(buf, sizeof buf, "sin(%s)", s.name);
  make_points(s.len);
  for (int i = 0; i < len; ++i) {
    x[i] = s.x[i];
    y[i] = std::sin(s.y[i]);
  }
  set_name(buf);
}
