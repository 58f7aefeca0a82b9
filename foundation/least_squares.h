// SPDX-License-Identifier: GPL-3.0-or-later
// Least-squares routines on 1-based double arrays: Levenberg-Marquardt steps, Gauss-Jordan
// elimination, singular value decomposition and the SVD linear fit, with their allocators.
#pragma once

#include <functional>

// Shows the text in a modal box (caption "guarda") and returns; every routine goes on after it.
void numerical_error(const char* text);

// While one exists, numerical errors are counted instead of shown (a long run reports them once).
class numerical_error_counter {
 public:
  numerical_error_counter();
  ~numerical_error_counter();
  numerical_error_counter(const numerical_error_counter&) = delete;
  numerical_error_counter& operator=(const numerical_error_counter&) = delete;
  int count() const { return errors; }

 private:
  friend void numerical_error(const char* text);
  numerical_error_counter* outer;
  int errors = 0;
};

// 1-based arrays: v[lo..hi], m[rlo..rhi][clo..chi]. Each has one spare element below its lower
// bound. On allocation failure they show a message and return nullptr.
double* vector(long lo, long hi);
int* ivector(long lo, long hi);
double** matrix(long rlo, long rhi, long clo, long chi);
void free_vector(double* v, long lo, long hi);
void free_ivector(int* v, long lo, long hi);
void free_matrix(double** m, long rlo, long rhi, long clo, long chi);

// Model of a Levenberg-Marquardt fit: value y at x and dy/da[1..ma] for the parameters a[1..ma].
using lm_model = std::function<void(double x, double* a, double& y, double* dyda, int ma)>;
// Basis of a linear fit: fills p[1..np] with the basis values at x.
using lsq_basis = std::function<void(double x, double* p, int np)>;

// One Levenberg-Marquardt step. lambda < 0 starts a new fit (lambda becomes 0.001); lambda = 0
// finishes it, leaving the covariance in covar. Parameters with ia[j] = 0 are held.
void lm_fit_step(double* x, double* y, double* sig, int n, double* a, int* ia, int ma, double** covar,
                 double** alpha, double& chisq, const lm_model& model, double& lambda);
// Curvature matrix alpha and vector beta over the fitted parameters, and chi-square at a.
void lm_coefficients(double* x, double* y, double* sig, int n, double* a, int* ia, int ma, double** alpha,
                     double* beta, double& chisq, const lm_model& model);
// Gauss-Jordan elimination with full pivoting: a[1..n][1..n] becomes its inverse, b[1..n][1..m]
// the solutions.
void gaussj(double** a, int n, double** b, int m);
// Spreads the mfit x mfit covariances of the fitted parameters over all ma places (zeros for held ones).
void covariance_sort(double** covar, int ma, int* ia, int mfit);

// a[1..m][1..n] = U diag(w) V^T; U is written over a. Singular values are not sorted.
void svdcmp(double** a, int m, int n, double* w, double** v);
// x = V diag(1/w) U^T b; terms with w[j] = 0 contribute nothing.
void svd_back_substitute(double** u, double* w, double** v, int m, int n, double* b, double* x);
// Linear least squares y ~ sum a[j] p_j(x) over n points by the SVD of the column-scaled basis,
// dropping only singular values lost to rounding (as numpy.linalg.lstsq). u[1..n][1..ma],
// v[1..ma][1..ma] and w[1..ma] are work arrays of the caller.
void svd_fit(double* x, double* y, double* sig, int n, double* a, int ma, double** u, double** v, double* w,
             double& chisq, const lsq_basis& basis);
// Coefficients a[1..m] of the powers x^0 .. x^(m-1) of the polynomial whose coefficients in
// t = (x - c)/s are b[1..m]. Polynomials are fitted in such a centred, scaled t, where the powers
// are far from dependent, and handed out in x.
void polynomial_in_x(const double* b, int m, double c, double s, double* a);
// sqrt(a^2 + b^2) without overflow or underflow.
double hypotenuse(double a, double b);
