// SPDX-License-Identifier: GPL-3.0-or-later
// Least-squares routines: Levenberg-Marquardt, Gauss-Jordan, SVD and the SVD linear fit.
// The SVD is computed by one-sided Jacobi rotations (Hestenes), which gives the same factorisation.
#include "foundation/least_squares.h"

#include <cmath>
#include <limits>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ui/application.h"

namespace {
// The innermost live numerical_error_counter; each counter links to the one that was active when
// it was made.
numerical_error_counter* active_counter = nullptr;
}

// Counters form a stack: the constructor makes this one active and the destructor restores the
// previous one, so counters must end in the reverse order of their creation.
numerical_error_counter::numerical_error_counter() : outer(active_counter) { active_counter = this; }
numerical_error_counter::~numerical_error_counter() { active_counter = outer; }

void numerical_error(const char* text) {
  if (active_counter != nullptr) {
    active_counter->errors++;
    return;
  }
  Application.message_box(text, "guarda", ui::mbOk);
}

double* vector(long lo, long hi) {
  // hi - lo + 2 zeroed elements are taken, and the pointer is shifted so that v[lo] is block[1];
  // free_vector undoes the shift with the same lo. Example: lo = 1, hi = 3 takes 4 doubles and
  // returns block itself.
  double* block = static_cast<double*>(std::calloc(static_cast<size_t>(hi - lo + 2), sizeof(double)));
  if (block == nullptr) {
    numerical_error("allocation failure in vector()");
    return nullptr;
  }
  return block + 1 - lo;
}

int* ivector(long lo, long hi) {
  int* block = static_cast<int*>(std::calloc(static_cast<size_t>(hi - lo + 2), sizeof(int)));
  if (block == nullptr) {
    numerical_error("allocation failure in ivector()");
    return nullptr;
  }
  return block + 1 - lo;
}

double** matrix(long rlo, long rhi, long clo, long chi) {
  const long rows = rhi - rlo + 1, cols = chi - clo + 1;
  double** table = static_cast<double**>(std::calloc(static_cast<size_t>(rows + 1), sizeof(double*)));
  if (table == nullptr) {
    numerical_error("allocation failure 1 in matrix()");
    return nullptr;
  }
  // All rows share one contiguous block, each row pointer cols elements past the one before;
  // free_matrix needs the same rlo and clo to find both allocations.
  double* block = static_cast<double*>(std::calloc(static_cast<size_t>(rows * cols + 1), sizeof(double)));
  if (block == nullptr) {
    numerical_error("allocation failure 2 in matrix()");
    std::free(table);
    return nullptr;
  }
  double** m = table + 1 - rlo;
  m[rlo] = block + 1 - clo;
  for (long r = rlo + 1; r <= rhi; ++r) m[r] = m[r - 1] + cols;
  return m;
}

void free_vector(double* v, long lo, long /*hi*/) {
  if (v != nullptr) std::free(v + lo - 1);
}
void free_ivector(int* v, long lo, long /*hi*/) {
  if (v != nullptr) std::free(v + lo - 1);
}
void free_matrix(double** m, long rlo, long /*rhi*/, long clo, long /*chi*/) {
  if (m == nullptr) return;
  std::free(m[rlo] + clo - 1);
  std::free(m + rlo - 1);
}

double hypotenuse(double a, double b) {
  // Dividing by the larger magnitude keeps r at most 1, so a*a and b*b are never formed where they
  // could overflow; the zero return covers a = b = 0.
  const double fa = std::fabs(a), fb = std::fabs(b);
  if (fa > fb) {
    const double r = fb / fa;
    return fa * std::sqrt(1.0 + r * r);
  }
  if (fb == 0.0) return 0.0;
  const double r = fa / fb;
  return fb * std::sqrt(1.0 + r * r);
}

void lm_coefficients(double* x, double* y, double* sig, int n, double* a, int* ia, int ma, double** alpha,
                     double* beta, double& chisq, const lm_model& model) {
  // Only parameters with a nonzero ia entry are fitted; their rows and columns in alpha and beta
  // are packed into 1..mfit in parameter order.
  int mfit = 0;
  for (int j = 1; j <= ma; ++j)
    if (ia[j]) ++mfit;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  chisq = 0.0;
  double* dyda = vector(1, ma);
  // If the derivative vector cannot be had, alpha and beta stay zeroed and chisq stays 0.
  if (dyda == nullptr) return;
  for (int i = 1; i <= n; ++i) {
    double ymod = 0.0;
    model(x[i], a, ymod, dyda, ma);
    // Each point adds w dyda_l dyda_m to alpha and w dy dyda_l to beta, with w = 1 / sig^2; only
    // the lower triangle is summed, and it is mirrored after the loop.
    const double w = 1.0 / (sig[i] * sig[i]);
    const double dy = y[i] - ymod;
    int j = 0;
    for (int l = 1; l <= ma; ++l) {
      if (!ia[l]) continue;
      ++j;
      const double wt = dyda[l] * w;
      int k = 0;
      for (int m = 1; m <= l; ++m)
        if (ia[m]) alpha[j][++k] += wt * dyda[m];
      beta[j] += dy * wt;
    }
    chisq += dy * dy * w;
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  free_vector(dyda, 1, ma);
}

namespace {
// State of a Levenberg-Marquardt fit between its initialising and finishing calls.
struct lm_state {
  // lm is the one instance, so only one fit can be in progress at a time; lm_fit_step keeps its
  // trial parameters and right-hand side here between calls.
  int mfit = 0;
  double previous_chisq = 0.0;
  std::vector<double> trial, beta, step;  // 1-based
  double** rhs = nullptr;                 // mfit x 1 right-hand side of the elimination
  void release() {
    if (rhs != nullptr) free_matrix(rhs, 1, mfit, 1, 1);
    rhs = nullptr;
  }
};
lm_state lm;
}  // namespace

// Spreads the mfit x mfit covariance of the fitted parameters over the ma x ma positions, with
// zero rows and columns for the fixed ones. Example: ia = {1, 0, 1} moves the fitted block entry 2
// to position 3 and the zeroed row and column 3 to position 2.
void covariance_sort(double** covar, int ma, int* ia, int mfit) {
  for (int i = mfit + 1; i <= ma; ++i)
    for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  int k = mfit;
  for (int j = ma; j >= 1; --j) {
    if (!ia[j]) continue;
    for (int i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

void lm_fit_step(double* x, double* y, double* sig, int n, double* a, int* ia, int ma, double** covar,
                 double** alpha, double& chisq, const lm_model& model, double& lambda) {
  // Call first with lambda < 0, which sets up the state, sets lambda to 0.001 and computes alpha,
  // beta and chisq at a; then repeatedly, one trial step each; last with lambda = 0, which leaves
  // the covariance in covar and frees the state.
  if (lambda < 0.0) {
    lm.release();
    lm.trial.assign(ma + 1, 0.0);
    lm.beta.assign(ma + 1, 0.0);
    lm.step.assign(ma + 1, 0.0);
    lm.mfit = 0;
    for (int j = 1; j <= ma; ++j)
      if (ia[j]) ++lm.mfit;
    lm.rhs = matrix(1, lm.mfit > 0 ? lm.mfit : 1, 1, 1);
    if (lm.rhs == nullptr) return;
    lambda = 0.001;
    lm_coefficients(x, y, sig, n, a, ia, ma, alpha, lm.beta.data(), chisq, model);
    lm.previous_chisq = chisq;
    for (int j = 1; j <= ma; ++j) lm.trial[j] = a[j];
  }
  if (lm.rhs == nullptr) return;  // never initialised, or its allocation failed
  const int mfit = lm.mfit;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    // Only the diagonal is raised by 1 + lambda: a large lambda gives a short, gradient-like step,
    // a small one nearly the Gauss-Newton step.
    covar[j][j] = alpha[j][j] * (1.0 + lambda);
    lm.rhs[j][1] = lm.beta[j];
  }
  // gaussj turns covar into the inverse of the augmented matrix and rhs into the step; with lambda
  // = 0 that inverse is the covariance.
  gaussj(covar, mfit, lm.rhs, 1);
  for (int j = 1; j <= mfit; ++j) lm.step[j] = lm.rhs[j][1];
  if (lambda == 0.0) {
    covariance_sort(covar, ma, ia, mfit);
    lm.release();
    return;
  }
  int j = 0;
  for (int l = 1; l <= ma; ++l)
    if (ia[l]) lm.trial[l] = a[l] + lm.step[++j];
  // The trial curvature and gradient go into covar and lm.step, reusing their storage, and become
  // alpha and beta only if chisq falls.
  lm_coefficients(x, y, sig, n, lm.trial.data(), ia, ma, covar, lm.step.data(), chisq, model);
  // A lower chisq accepts the trial and divides lambda by 10; otherwise a, alpha and beta stay,
  // the previous chisq is restored and lambda is multiplied by 10.
  if (chisq < lm.previous_chisq) {
    lambda *= 0.1;
    lm.previous_chisq = chisq;
    for (int r = 1; r <= mfit; ++r) {
      for (int k = 1; k <= mfit; ++k) alpha[r][k] = covar[r][k];
      lm.beta[r] = lm.step[r];
    }
    for (int l = 1; l <= ma; ++l) a[l] = lm.trial[l];
  } else {
    lambda *= 10.0;
    chisq = lm.previous_chisq;
  }
}

// Gauss-Jordan elimination with full pivoting: a is replaced by its inverse and each of the m
// columns of b by its solution; used counts how often each column served as pivot.
void gaussj(double** a, int n, double** b, int m) {
  std::vector<int> col_of(n + 1), row_of(n + 1), used(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    // Largest element among the rows and columns not yet pivoted.
    double big = 0.0;
    int prow = 1, pcol = 1;
    for (int r = 1; r <= n; ++r) {
      if (used[r] == 1) continue;
      for (int c = 1; c <= n; ++c) {
        if (used[c] == 0) {
          if (std::fabs(a[r][c]) >= big) {
            big = std::fabs(a[r][c]);
            prow = r;
            pcol = c;
          }
        } else if (used[c] > 1) {
          numerical_error("gaussj: Singular Matrix-1");
        }
      }
    }
    ++used[pcol];
    // Bring the pivot onto the diagonal; the column order is restored at the end.
    if (prow != pcol) {
      for (int c = 1; c <= n; ++c) std::swap(a[prow][c], a[pcol][c]);
      for (int c = 1; c <= m; ++c) std::swap(b[prow][c], b[pcol][c]);
    }
    row_of[i] = prow;
    col_of[i] = pcol;
    // A zero pivot returns at once, leaving a and b partly eliminated.
    if (a[pcol][pcol] == 0.0) {
      numerical_error("gaussj: Singular Matrix-2");
      return;
    }
    const double inv = 1.0 / a[pcol][pcol];
    a[pcol][pcol] = 1.0;
    for (int c = 1; c <= n; ++c) a[pcol][c] *= inv;
    for (int c = 1; c <= m; ++c) b[pcol][c] *= inv;
    for (int r = 1; r <= n; ++r) {
      if (r == pcol) continue;
      const double f = a[r][pcol];
      a[r][pcol] = 0.0;
      for (int c = 1; c <= n; ++c) a[r][c] -= a[pcol][c] * f;
      for (int c = 1; c <= m; ++c) b[r][c] -= b[pcol][c] * f;
    }
  }
  // Row swaps put each pivot on the diagonal; undoing them as column swaps in reverse order puts
  // the columns of the inverse back in place.
  for (int i = n; i >= 1; --i)
    if (row_of[i] != col_of[i])
      for (int r = 1; r <= n; ++r) std::swap(a[r][row_of[i]], a[r][col_of[i]]);
}

void svdcmp(double** a, int m, int n, double* w, double** v) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  // Rotate column pairs until every pair is orthogonal; a then holds U diag(w).
  const int max_sweeps = 30;
  // A column at the rounding level of the whole matrix (the null directions of a matrix with more
  // columns than rows, or of dependent columns) has no direction left to make orthogonal.
  double total = 0.0;
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) total += a[i][j] * a[i][j];
  const double negligible = 1e-28 * total;
  bool converged = false;
  for (int sweep = 0; sweep < max_sweeps && !converged; ++sweep) {
    converged = true;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        double app = 0.0, aqq = 0.0, apq = 0.0;
        for (int i = 1; i <= m; ++i) {
          app += a[i][p] * a[i][p];
          aqq += a[i][q] * a[i][q];
          apq += a[i][p] * a[i][q];
        }
        // A pair orthogonal to within 1e-15 of the product of their lengths needs no rotation; a
        // sweep in which every pair is skipped ends the loop.
        if (apq == 0.0 || std::fabs(apq) <= 1e-15 * std::sqrt(app * aqq)) continue;
        if (app <= negligible || aqq <= negligible) continue;
        converged = false;
        const double zeta = (aqq - app) / (2.0 * apq);
        // t is the smaller root of t^2 + 2 zeta t - 1 = 0, keeping the rotation at most 45
        // degrees; applying the same rotation to v keeps the original matrix times v equal to a.
        const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        for (int i = 1; i <= m; ++i) {
          const double ap = a[i][p], aq = a[i][q];
          a[i][p] = c * ap - s * aq;
          a[i][q] = s * ap + c * aq;
        }
        for (int i = 1; i <= n; ++i) {
          const double vp = v[i][p], vq = v[i][q];
          v[i][p] = c * vp - s * vq;
          v[i][q] = s * vp + c * vq;
        }
      }
    }
  }
  // Without convergence the error is reported, but the factors of the last sweep are still
  // produced.
  if (!converged) numerical_error("no convergence in 30 svdcmp iterations");
  // Each column's length, found with hypotenuse to avoid overflow, is its singular value; columns
  // of length 0 become zero columns, and the values are left unsorted.
  for (int j = 1; j <= n; ++j) {
    double norm = 0.0;
    for (int i = 1; i <= m; ++i) norm = hypotenuse(norm, a[i][j]);
    w[j] = norm;
    for (int i = 1; i <= m; ++i) a[i][j] = norm != 0.0 ? a[i][j] / norm : 0.0;
  }
}

void svd_back_substitute(double** u, double* w, double** v, int m, int n, double* b, double* x) {
  std::vector<double> tmp(n + 1, 0.0);
  for (int j = 1; j <= n; ++j) {
    // A zero singular value drops its direction instead of dividing by it, giving x = V diag(1/w)
    // U^T b over the kept directions only.
    if (w[j] == 0.0) continue;
    double s = 0.0;
    for (int i = 1; i <= m; ++i) s += u[i][j] * b[i];
    tmp[j] = s / w[j];
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

void svd_fit(double* x, double* y, double* sig, int n, double* a, int ma, double** u, double** v, double* w,
             double& chisq, const lsq_basis& basis) {
  std::vector<double> b(n + 1), p(ma + 1);
  for (int i = 1; i <= n; ++i) {
    basis(x[i], p.data(), ma);
    const double inv = 1.0 / sig[i];
    // Row i of the design matrix is the basis values at x[i] divided by sig[i], and b[i] is y[i] /
    // sig[i], so the plain least-squares solution is the weighted one.
    for (int j = 1; j <= ma; ++j) u[i][j] = p[j] * inv;
    b[i] = y[i] * inv;
  }
  svdcmp(u, n, ma, w, v);
  double wmax = 0.0;
  for (int j = 1; j <= ma; ++j) wmax = std::max(wmax, w[j]);
  // Directions whose singular value is below 1e-5 of the largest are dropped: the basis functions
  // are (nearly) dependent there, and keeping them gives large coefficients that cancel.
  const double thresh = 1e-5 * wmax;
  // w is edited in place, so the caller sees the dropped values as zeros.
  for (int j = 1; j <= ma; ++j)
    if (w[j] < thresh) w[j] = 0.0;
  svd_back_substitute(u, w, v, n, ma, b.data(), a);
  chisq = 0.0;
  // chisq is recomputed from the basis because u now holds U rather than the design matrix.
  for (int i = 1; i <= n; ++i) {
    basis(x[i], p.data(), ma);
    double sum = 0.0;
    for (int j = 1; j <= ma; ++j) sum += a[j] * p[j];
    const double r = (y[i] - sum) / sig[i];
    chisq += r * r;
  }
}

void polynomial_in_x(const double* b, int m, double c, double s, double* a) {
  // sum_k b[k+1] ((x - c)/s)^k expanded by the binomial theorem.
  std::vector<double> binom(static_cast<size_t>(m), 0.0);
  for (int j = 1; j <= m; ++j) a[j] = 0.0;
  for (int k = 0; k < m; ++k) {
    // binom holds the row k of Pascal's triangle.
    for (int j = k; j >= 1; --j) binom[static_cast<size_t>(j)] += binom[static_cast<size_t>(j - 1)];
    binom[0] = 1.0;
    const double scale = b[k + 1] / std::pow(s, k);
    // Example: m = 2, c = 1, s = 2 turns b1 + b2 (x - 1) / 2 into a[1] = b1 - b2 / 2 and a[2] = b2
    // / 2.
    for (int j = 0; j <= k; ++j) a[j + 1] += scale * binom[static_cast<size_t>(j)] * std::pow(-c, k - j);
  }
}
