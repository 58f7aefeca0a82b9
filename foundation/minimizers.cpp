// SPDX-License-Identifier: GPL-3.0-or-later
// Minimisers: downhill simplex (Nelder-Mead), Powell's direction set, golden-ratio bracketing and
// Brent's parabolic-interpolation search (R. P. Brent, Algorithms for Minimization without Derivatives).
#include "foundation/minimizers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/least_squares.h"

namespace {
constexpr double GOLD = 1.618034;      // growth of successive bracketing intervals
constexpr double GLIMIT = 100.0;       // largest parabolic step, in current intervals
constexpr double TINY = 1e-20;         // smallest denominator of the parabolic step
constexpr double CGOLD = 0.3819660;    // golden-section fraction
constexpr double ZEPS = 1e-10;         // absolute tolerance near a minimum at 0
// The downhill simplex stops with its message once nfunk reaches this count, 5000 as declared with
// the header.
constexpr int SIMPLEX_NMAX = simplex_evaluation_limit;
constexpr int POWELL_WARN_ITER = 200;
constexpr int POWELL_MAX_ITER = 2000;  // guard: the method can fail to meet its tolerance
constexpr int BRACKET_MAX_STEPS = 1000;  // guard: a function without a minimum would run away

// Returns the magnitude of a with the sign of b; b = 0 counts as positive, so with_sign(tol1, 0.0)
// is +tol1.
double with_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// State of the current line minimisation, read by line_function.
struct line_state {
  int n = 0;
  std::vector<double> origin, direction, point;  // 1-based
  min_function f;
};
// line_function reads this one instance, so a call of line_minimize made from inside f replaces
// the line being searched.
line_state line;
}  // namespace

double simplex_try(double** p, double* y, double* psum, int ndim, const min_function& f, int ihi, double fac) {
  std::vector<double> trial(ndim + 1);
  // Because psum includes p[ihi], the trial point is (1 - fac) times the centroid of the other
  // ndim vertices plus fac times p[ihi]. So fac = -1 reflects through the centroid, 0.5 goes
  // halfway to it, and 2 doubles a reflection that has already replaced p[ihi].
  const double fac1 = (1.0 - fac) / ndim, fac2 = fac1 - fac;
  for (int j = 1; j <= ndim; ++j) trial[j] = psum[j] * fac1 - p[ihi][j] * fac2;
  const double ytry = f(trial.data());
  // Only an improvement replaces the vertex. psum is updated by the difference, so it stays equal
  // to the column sums without summing again.
  if (ytry < y[ihi]) {
    y[ihi] = ytry;
    for (int j = 1; j <= ndim; ++j) {
      psum[j] += trial[j] - p[ihi][j];
      p[ihi][j] = trial[j];
    }
  }
  return ytry;
}

// On entry y[i] must already hold f at vertex i; no vertex is evaluated first.
void simplex_minimize(double** p, double* y, int ndim, double ftol, const min_function& f, int& nfunk) {
  const int mpts = ndim + 1;
  std::vector<double> psum(ndim + 1);
  auto column_sums = [&] {
    for (int j = 1; j <= ndim; ++j) {
      double s = 0.0;
      for (int i = 1; i <= mpts; ++i) s += p[i][j];
      psum[j] = s;
    }
  };
  nfunk = 0;
  column_sums();
  for (;;) {
    int ilo = 1, ihi, inhi;
    // ihi and inhi are seeded from the first two vertices so that they start out different.
    if (y[1] > y[2]) {
      ihi = 1;
      inhi = 2;
    } else {
      ihi = 2;
      inhi = 1;
    }
    for (int i = 1; i <= mpts; ++i) {
      if (y[i] <= y[ilo]) ilo = i;
      if (y[i] > y[ihi]) {
        inhi = ihi;
        ihi = i;
      } else if (y[i] > y[inhi] && i != ihi) {
        inhi = i;
      }
    }
    const double denom = std::fabs(y[ihi]) + std::fabs(y[ilo]);
    const bool undefined = denom == 0.0;  // both values 0: the ratio has no value, stop
    // For example, y[ihi] = 1.0 and y[ilo] = 0.99 give rtol = 2 * 0.01 / 1.99, about 0.01005.
    const double rtol = undefined ? 0.0 : 2.0 * std::fabs(y[ihi] - y[ilo]) / denom;
    const bool give_up = nfunk >= SIMPLEX_NMAX;
    if (give_up) numerical_error("NMAX exceeded");
    if (undefined || rtol < ftol || give_up) {
      // The best vertex is moved to slot 1 on every exit.
      std::swap(y[1], y[ilo]);
      for (int j = 1; j <= ndim; ++j) std::swap(p[1][j], p[ilo][j]);
      return;
    }
    // This counts the reflection and one more evaluation, an expansion or a contraction. A
    // reflection accepted alone gives one back below.
    nfunk += 2;
    double ytry = simplex_try(p, y, psum.data(), ndim, f, ihi, -1.0);
    // The reflected point is the new best, so the step is tried twice as far in the same
    // direction.
    if (ytry <= y[ilo]) {
      simplex_try(p, y, psum.data(), ndim, f, ihi, 2.0);
    } else if (ytry >= y[inhi]) {
      const double ysave = y[ihi];
      ytry = simplex_try(p, y, psum.data(), ndim, f, ihi, 0.5);
      // The contraction did not improve on the worst value, so every vertex shrinks halfway
      // towards the best. psum serves as scratch for each new vertex and is rebuilt after the
      // loop.
      if (ytry >= ysave) {
        for (int i = 1; i <= mpts; ++i) {
          if (i == ilo) continue;
          for (int j = 1; j <= ndim; ++j) p[i][j] = psum[j] = 0.5 * (p[i][j] + p[ilo][j]);
          y[i] = f(psum.data() );
        }
        nfunk += ndim;
        column_sums();
      }
    } else {
      --nfunk;
    }
  }
}

double line_function(double t) {
  for (int j = 1; j <= line.n; ++j) line.point[j] = line.origin[j] + t * line.direction[j];
  return line.f(line.point.data());
}

// The search starts from t = 0 and t = 1, that is from p and p + xi, and brent works to a
// tolerance of 2e-4 relative to t.
void line_minimize(double* p, double* xi, int n, double& fret, const min_function& f) {
  line.n = n;
  line.origin.assign(p, p + n + 1);
  line.direction.assign(xi, xi + n + 1);
  line.point.assign(n + 1, 0.0);
  line.f = f;
  double ax = 0.0, xx = 1.0, bx, fa, fx, fb, xmin;
  bracket_minimum(ax, xx, bx, fa, fx, fb, line_function);
  fret = brent(ax, xx, bx, line_function, 2e-4, xmin);
  for (int j = 1; j <= n; ++j) {
    // xi is scaled by xmin so that it holds the actual step taken, which powell_iterations reads
    // in xit.
    xi[j] *= xmin;
    p[j] += xi[j];
  }
}

void powell_iterations(double* p, double** xi, int n, double ftol, const min_function& f,
                       const std::function<bool(int iter, double before, double after, bool converged)>& go_on) {
  // pt holds the point at the start of each iteration; ptt and xit are scratch.
  std::vector<double> pt(p, p + n + 1), ptt(n + 1), xit(n + 1);
  double fret = f(p);
  for (int iter = 1;; ++iter) {
    const double fp = fret;
    int ibig = 0;
    double del = 0.0;
    for (int i = 1; i <= n; ++i) {
      // Direction i is column i of xi.
      for (int j = 1; j <= n; ++j) xit[j] = xi[j][i];
      const double fptt = fret;
      line_minimize(p, xit.data(), n, fret, f);
      // ibig and del record the direction that gave the largest single fall. ibig stays 0 if no
      // line search lowered f.
      if (fptt - fret > del) {
        del = fptt - fret;
        ibig = i;
      }
    }
    // The 1e-25 keeps the test true when fp and fret are both 0.
    const bool converged = 2.0 * std::fabs(fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) + 1e-25;
    if (!go_on(iter, fp, fret, converged) || converged) return;
    for (int j = 1; j <= n; ++j) {
      // ptt extrapolates the iteration's total move once more, and xit holds that average
      // direction.
      ptt[j] = 2.0 * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    const double fptt = f(ptt.data());
    if (fptt < fp) {
      // Following Powell's test, the average direction is added only if it is likely to help. It
      // replaces the direction of largest fall, which first takes the place of the last column.
      const double t = 2.0 * (fp - 2.0 * fret + fptt) * (fp - fret - del) * (fp - fret - del) -
                       del * (fp - fptt) * (fp - fptt);
      if (t < 0.0) {
        line_minimize(p, xit.data(), n, fret, f);
        if (ibig > 0)
          for (int j = 1; j <= n; ++j) {
            xi[j][ibig] = xi[j][n];
            xi[j][n] = xit[j];
          }
      }
    }
  }
}

void powell(double* p, double** xi, int n, double ftol, int& iter, double& fret, const min_function& f) {
  bool warned = false;
  powell_iterations(p, xi, n, ftol, f, [&](int it, double, double value, bool converged) {
    iter = it;
    fret = value;
    if (converged) return false;
    if (it >= POWELL_WARN_ITER && !warned) {
      numerical_error("powell exceeding maximum iterations.");
      warned = true;
    }
    // After POWELL_MAX_ITER iterations this returns false, leaving p at the point reached.
    return it < POWELL_MAX_ITER;
  });
}

void bracket_minimum(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc,
                     const min_function1& f) {
  fa = f(ax);
  fb = f(bx);
  // After the swap, f falls from ax to bx. For ax = 0 and bx = 1, the first guess is cx =
  // 2.618034.
  if (fb > fa) {
    std::swap(ax, bx);
    std::swap(fa, fb);
  }
  cx = bx + GOLD * (bx - ax);
  fc = f(cx);
  // The loop ends when fb <= fc, so that (ax, bx, cx) brackets a minimum, or after 1000 steps,
  // when it may not.
  for (int steps = 0; fb > fc && steps < BRACKET_MAX_STEPS; ++steps) {
    const double r = (bx - ax) * (fb - fc);
    const double q = (bx - cx) * (fb - fa);
    // u is the vertex of the parabola through a, b and c. The denominator keeps the sign of q - r
    // but is never smaller than TINY.
    double u = bx - ((bx - cx) * q - (bx - ax) * r) / (2.0 * with_sign(std::max(std::fabs(q - r), TINY), q - r));
    const double ulim = bx + GLIMIT * (cx - bx);
    double fu;
    if ((bx - u) * (u - cx) > 0.0) {
      // Parabolic point between b and c.
      fu = f(u);
      // The minimum lies between b and c, giving the bracket (b, u, c).
      if (fu < fc) {
        ax = bx;
        bx = u;
        fa = fb;
        fb = fu;
        return;
      }
      // f rose at u, giving the bracket (a, b, u).
      if (fu > fb) {
        cx = u;
        fc = fu;
        return;
      }
      // The parabolic point was no help, so the default golden step is taken.
      u = cx + GOLD * (cx - bx);
      fu = f(u);
    } else if ((cx - u) * (u - ulim) > 0.0) {
      // Parabolic point between c and the allowed limit.
      fu = f(u);
      if (fu < fc) {
        bx = cx;
        cx = u;
        u = cx + GOLD * (cx - bx);
        fb = fc;
        fc = fu;
        fu = f(u);
      }
    } else if ((u - ulim) * (ulim - cx) >= 0.0) {
      // The parabolic step went past ulim, so it is clamped there.
      u = ulim;
      fu = f(u);
    } else {
      u = cx + GOLD * (cx - bx);
      fu = f(u);
    }
    // The oldest point is dropped, and the last three points make the new triple.
    ax = bx;
    bx = cx;
    cx = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
}

double brent(double ax, double bx, double cx, const min_function1& f, double tol, double& xmin) {
  // a < b is the bracket. x is the best point so far, w the second best, and v the previous w. e
  // is the step made the time before last.
  double a = std::min(ax, cx), b = std::max(ax, cx);
  double x = bx, w = bx, v = bx;
  double fx = f(x), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iter = 1; iter <= 100; ++iter) {
    const double xm = 0.5 * (a + b);
    const double tol1 = tol * std::fabs(x) + ZEPS, tol2 = 2.0 * tol1;
    // Stops when both ends of the bracket lie within tol2 of x.
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
      xmin = x;
      return fx;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      // Parabola through x, w and v.
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double e_before = e;
      e = d;
      // A parabolic step is accepted only if it moves less than half the step before last and
      // lands strictly inside (a, b). Otherwise a golden-section step is made.
      if (!(std::fabs(p) >= std::fabs(0.5 * q * e_before) || p <= q * (a - x) || p >= q * (b - x))) {
        golden = false;
        d = p / q;
        const double u = x + d;
        // u is kept at least tol2 away from the bracket ends.
        if (u - a < tol2 || b - u < tol2) d = with_sign(tol1, xm - x);
      }
    }
    if (golden) {
      // The golden step goes a fraction 0.3819660 into the larger of the two segments beside x.
      e = x >= xm ? a - x : b - x;
      d = CGOLD * e;
    }
    // f is never evaluated closer than tol1 to x.
    const double u = std::fabs(d) >= tol1 ? x + d : x + with_sign(tol1, d);
    const double fu = f(u);
    // u is at least as good as x, so it becomes the best point, and the bracket closes on the side
    // of x that holds u.
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      // u is worse, so it becomes a bracket end, and it may replace w or v.
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  // After 100 iterations, the best point so far is returned after the message.
  numerical_error("Too many iterations in brent");
  xmin = x;
  return fx;
}
