// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > fitting curves of the workbench, square-root and custom models: sums of disc-like
// caps (centred, shifted, deformed, times a polynomial, blurred) and sums of shifted copies of a
// template curve taken from arg2.
#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "profiletools/profchooser.h"
#include "profiletools/profchooser_fit_support.h"
#include "profiletools/profchooser_questions.h"

using workbench_fit::format;
using workbench_fit::memo;

namespace {

// Most shifted template copies a custom fit takes.
constexpr int MAX_CUSTOM_TERMS = 100;
// Most polynomial coefficients of the square root times polynomial.
constexpr int MAX_POLY_TERMS = 8;

std::vector<double> params(int na) { return std::vector<double>(static_cast<size_t>(na) + 1, 0.0); }

// Starting values the square-root families take from arg1.
struct sqrt_start {
  double s1 = 0;    // x of the steepest descent of the 5-point smoothed curve
  double xl = 0;    // last x
  double y0 = 0;    // first y
  double ymax = 0;  // largest y
  double xc = 0;    // centroid
};

bool start_of(Tprofchooser& w, const profili& a, sqrt_start& s) {
  if (a.get_len() < 12) {
    w.warn("arg1 has too few points for a square-root fit");
    return false;
  }
  profili smoothed, slope;
  smoothed.smooth(a, 5);
  slope.derivative(smoothed);
  double ym = 0;
  slope.find_min(s.s1, ym);
  s.xl = a.get_x(a.get_len() - 1);
  s.y0 = a.get_y(0);
  double lo = 0;
  a.y_range(lo, s.ymax);
  double width = 0, sum = 0, mean = 0, deviation = 0;
  a.moments(width, s.xc, sum, mean, deviation);
  return true;
}

// Asks "A1", "r1", "A2", "r2" showing p[iA1], p[ir1], p[iA2], p[ir2]; the answers replace them.
bool ask_two_terms(std::vector<double>& p, int iA1, int ir1, int iA2, int ir2, workbench_question& q) {
  q.row(1, "A1", format("%4.3f", p[iA1])).row(2, "r1", format("%4.3f", p[ir1]));
  q.row(3, "A2", format("%4.3f", p[iA2])).row(4, "r2", format("%4.3f", p[ir2]));
  double v[4] = {p[iA1], p[ir1], p[iA2], p[ir2]};
  if (!q.run([&] {
        for (int r = 1; r <= 4; ++r)
          if (!q.real(r, -DBL_MAX, DBL_MAX, v[r - 1])) return false;
        return true;
      }))
    return false;
  p[iA1] = v[0];
  p[ir1] = v[1];
  p[iA2] = v[2];
  p[ir2] = v[3];
  return true;
}

// A radius enters the caps through its square: the fit reports its magnitude. Radii are the entries
// first, first + step, ... up to na.
void positive_radii(std::vector<double>& p, int na, int first, int step) {
  for (int i = first; i <= na; i += step) p[static_cast<size_t>(i)] = std::fabs(p[static_cast<size_t>(i)]);
}

void par_lines(Tprofchooser& w, const std::vector<double>& p, int from, int to, bool console) {
  for (int i = from; i <= to; ++i) {
    const std::string t = format("par%d =%g\n", i, p[i]);
    if (console) std::printf("%s\n", t.c_str());
    memo(w, t);
  }
}

}  // namespace

std::vector<ui::MenuRow> Tprofchooser::sqrt_fit_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"multisqrt1", "multi sqrt", h(&Tprofchooser::multisqrt1Click)},
      {"multisqrt21", "multi sqrt2", h(&Tprofchooser::multisqrt21Click)},
      {"multisqrtdeg41", "multi sqrt(deg4)", h(&Tprofchooser::multisqrtdeg41Click)},
      {"sqrtpoly1", "sqrt*poly", h(&Tprofchooser::sqrtpoly1Click)},
      {"sqrtGblur1", "sqrt*Gblur", h(&Tprofchooser::sqrtGblur1Click)},
  };
}

std::vector<ui::MenuRow> Tprofchooser::custom_fit_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"customlinfit1", "custom lin fit", h(&Tprofchooser::customlinfit1Click)},
      {"Cus1", "custom peak", h(&Tprofchooser::Cus1Click)},
      {"customadapt1", "custom adapt", h(&Tprofchooser::customadapt1Click)},
      {"customcombo1", "custom combo", h(&Tprofchooser::customcombo1Click)},
      {"customiit1", "custom init", h(&Tprofchooser::customiit1Click)},
      {"customtry1", "custom try", h(&Tprofchooser::customtry1Click)},
  };
}

// ---- square-root families ----

void Tprofchooser::multisqrt1Click(ui::Component*) {
  profili* a = fit_operand(1);
  sqrt_start s;
  if (a == nullptr || !start_of(*this, *a, s)) return;
  std::vector<double> p = params(6);
  const double r2 = 2 * s.xl / 3;
  p[1] = s.y0 / 2 / s.s1;
  p[2] = s.s1;
  p[3] = s.y0 / 2 / r2;
  p[4] = r2;
  p[5] = s.y0 / 4 / s.xl;
  p[6] = s.xl;
  for (int i = 1; i <= 4; ++i) std::printf("[%d] init %f", i, p[i]);
  workbench_question q;
  q.check(0, "add 3rd sqrt", 1);
  if (!ask_two_terms(p, 1, 2, 3, 4, q)) return;
  const int na = q.checked(0) ? 6 : 4;
  a = fit_operand(1);
  if (a == nullptr) return;
  a->fit_multi_sqrt(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  positive_radii(p, na, 2, 2);
  profili fitted(*a);
  fitted.sqrt_curve(p.data(), na);
  if (!workbench_fit::fit_approaches(*this, *a, fitted)) return;
  par_lines(*this, p, 1, 6, true);
  append(fitted, false);
}

void Tprofchooser::multisqrt21Click(ui::Component*) {
  profili* a = fit_operand(1);
  sqrt_start s;
  if (a == nullptr || !start_of(*this, *a, s)) return;
  std::vector<double> p = params(9);
  const double r1 = s.xc < s.s1 ? s.s1 - s.xc : s.s1, r2 = s.xl / 6, r3 = 5 * s.xl / 12;
  const double amplitude[3] = {s.ymax / 2 / r1, s.ymax / 2 / r2, s.ymax / 6 / r3}, radius[3] = {r1, r2, r3};
  for (int k = 0; k < 3; ++k) {
    p[3 * k + 1] = amplitude[k];
    p[3 * k + 2] = radius[k];
    p[3 * k + 3] = s.xc;
  }
  for (int i = 1; i <= 9; ++i) std::printf("[%d] init %f\n", i, p[i]);
  workbench_question q;
  q.check(0, "add 3rd sqrt", 0);
  if (!ask_two_terms(p, 1, 2, 4, 5, q)) return;
  const int na = q.checked(0) ? 9 : 6;
  a = fit_operand(1);
  if (a == nullptr) return;
  a->fit_multi_sqrt2(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  positive_radii(p, na, 2, 3);
  profili fitted(*a);
  fitted.bilateral_sqrt_curve(p.data(), na);
  if (!workbench_fit::fit_approaches(*this, *a, fitted)) return;
  par_lines(*this, p, 1, na, false);
  append(fitted, false);
}

void Tprofchooser::multisqrtdeg41Click(ui::Component*) {
  profili* a = fit_operand(1);
  sqrt_start s;
  if (a == nullptr || !start_of(*this, *a, s)) return;
  std::vector<double> p = params(12);
  const double r1 = s.xc < s.s1 ? s.s1 - s.xc : s.s1, r2 = s.xl / 6, r3 = 5 * s.xl / 12;
  const double amplitude[3] = {s.ymax / 2 / r1, s.ymax / 2 / r2, s.ymax / 6 / r3}, radius[3] = {r1, r2, r3};
  for (int k = 0; k < 3; ++k) {
    p[4 * k + 1] = amplitude[k];
    p[4 * k + 2] = radius[k];
    p[4 * k + 3] = s.xc;
    p[4 * k + 4] = 0;
  }
  for (int i = 1; i <= 12; ++i) std::printf("[%d] init %f\n", i, p[i]);
  workbench_question q;
  q.check(0, "add 3rd sqrt", 0).check(2, "only on rad", 0);
  if (!ask_two_terms(p, 1, 2, 5, 6, q)) return;
  const int na = q.checked(2) ? 4 : q.checked(0) ? 12 : 8;
  a = fit_operand(1);
  if (a == nullptr) return;
  a->fit_multi_sqrt_deg4(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  positive_radii(p, na, 2, 4);
  profili fitted(*a);
  fitted.bilateral_sqrt_quad_curve(p.data(), na);
  if (!workbench_fit::fit_approaches(*this, *a, fitted)) return;
  // A fit that ends on one value everywhere (every term run off the data) describes nothing of arg1.
  bool flat = true;
  for (int i = 1; i < fitted.get_len() && flat; ++i) flat = fitted.get_y(i) == fitted.get_y(0);
  if (flat && fitted.get_len() > 1) {
    warn(format("multi sqrt(deg4): the fit ended on the constant %g, with no square-root term left on the data "
                "(start values far from them?): nothing added",
                fitted.get_y(0))
             .c_str());
    return;
  }
  par_lines(*this, p, 1, na, false);
  append(fitted, false);
}

void Tprofchooser::sqrtpoly1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "n");
  int n = 0;
  if (!q.run([&] { return q.whole(1, 1, MAX_POLY_TERMS, n); })) return;
  profili* a = fit_operand(1);
  if (a == nullptr || !workbench_fit::enough_points(*this, *a, n + 1, "sqrt poly")) return;
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  double crossing[1] = {0};
  a->find_crossings(static_cast<float>(lo + 0.02 * (hi - lo)), crossing, 1);
  if (crossing[0] < -1e9) {
    warn("arg1 never falls to the foot of a cap: no radius to start from");
    return;
  }
  const int na = n + 1;
  std::vector<double> p = params(na);
  p[1] = crossing[0];
  std::printf("init 1 =%f\n", p[1]);
  for (int i = 2; i <= na; ++i) p[i] = 1;
  for (int i = 1; i <= na; ++i) std::printf("init par%d =%g\n", i, p[i]);
  a->fit_sqrt_poly(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  profili fitted(*a);
  fitted.poly_sqrt_curve(p.data(), na);
  if (!workbench_fit::fit_approaches(*this, *a, fitted)) return;
  par_lines(*this, p, 1, na, false);
  append(fitted, false);
}

void Tprofchooser::sqrtGblur1Click(ui::Component*) {
  profili* a = fit_operand(1);
  sqrt_start s;
  if (a == nullptr || !start_of(*this, *a, s)) return;
  // The centred two-term start; entry 6 keeps the third radius xl of that start.
  std::vector<double> p = params(6);
  const double r2 = 2 * s.xl / 3;
  p[2] = s.y0 / 2 / s.s1;
  p[3] = s.s1;
  p[4] = s.y0 / 2 / r2;
  p[5] = r2;
  p[6] = s.xl;
  workbench_question q;
  if (!ask_two_terms(p, 2, 3, 4, 5, q)) return;
  p[1] = s.xl / 30;
  a = fit_operand(1);
  if (a == nullptr) return;
  a->fit_sqrt_gblur(p.data(), 5);
  if (!workbench_fit::finite_fit(*this, p.data(), 5)) return;
  profili fitted(*a);
  fitted.exp_sqrt_curve(p.data(), 5);
  if (!workbench_fit::fit_approaches(*this, *a, fitted)) return;
  append(fitted, false);
  // The memo reports the five fitted parameters, before the blur is narrowed for the second curve.
  par_lines(*this, p, 1, 5, false);
  p[1] /= 100;
  fitted.exp_sqrt_curve(p.data(), 5);
  append(fitted, false);
}

// ---- custom template models ----

namespace {

// Asks "N" (default given), a whole number from 1 to the most terms a template fit takes; another
// answer is refused with the dialog kept open. 0 when cancelled.
int ask_terms(const char* default_text) {
  workbench_question q;
  q.row(1, "N", default_text);
  int n = 0;
  if (!q.run([&] { return q.whole(1, 1, MAX_CUSTOM_TERMS, n); })) return 0;
  return n;
}

// A template is read by interpolation between its points: it needs two of them.
profili* template_operand(Tprofchooser& w) {
  profili* t = w.fit_operand(2);
  if (t != nullptr && t->get_len() < 2) {
    w.warn("arg2: a template needs at least two points");
    return nullptr;
  }
  return t;
}

// Makes the template the reference of the custom models, in rising x: the models read it between
// its first and last x, so a template of falling x would read as 0 everywhere.
void store_template(const profili& t) {
  profili rising(t);
  rising.sort_x();
  rising.store_global();
}

// Root mean square of the difference between a curve and its fit, and of the curve itself.
void rms_of(const profili& data, const profili& fitted, double& residual, double& level) {
  double r = 0, l = 0;
  const int n = data.get_len();
  for (int i = 0; i < n; ++i) {
    const double d = data.get_y(i) - fitted.get_y(i);
    r += d * d;
    l += data.get_y(i) * data.get_y(i);
  }
  residual = n > 0 ? std::sqrt(r / n) : 0.0;
  level = n > 0 ? std::sqrt(l / n) : 0.0;
}

// Fits the custom-peak model; the memo gets the constant, how far the fit stays from the data, and,
// when it ends on its limit, a note.
void custom_peak(Tprofchooser& w, const profili& a, std::vector<double>& p, int n) {
  const int steps = a.fit_custom(p.data(), n);
  profili fitted(a);
  fitted.gauss_curve(p.data(), n);
  w.append(fitted, false);
  memo(w, format("const=%g\n", p[1]));
  double residual = 0, level = 0;
  rms_of(a, fitted, residual, level);
  memo(w, format("rms residual=%g of data rms %g\n", residual, level));
  workbench_fit::note_unconverged(w, "custom", steps);
}

// Term i of n of the custom-peak model is the template at x - (i - n/2 - 2): a copy centred there.
int peak_term_centre(int i, int n) { return i - n / 2 - 2; }

void append_spectrum(Tprofchooser& w, const std::vector<double>& xs, const std::vector<double>& ys) {
  profili spectrum;
  for (size_t i = 0; i < xs.size(); ++i) spectrum.add_point(xs[i], ys[i]);
  spectrum.set_name("spectrum");
  w.append(spectrum, false);
}

}  // namespace

void Tprofchooser::customlinfit1Click(ui::Component*) {
  const int n = ask_terms(nullptr);
  if (n <= 0) return;
  profili* a = fit_operand(1);
  profili* t = a ? template_operand(*this) : nullptr;
  if (t == nullptr || !workbench_fit::enough_points(*this, *a, n, "custom lin")) return;
  store_template(*t);
  std::vector<double> c = params(n);
  a->custom_linear_fit(c.data(), n, profile_fit_error());
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(c[i])) {
      warn("custom lin fit: the least-squares solution is not finite; nothing is shown");
      return;
    }
  profili fitted(*a);
  fitted.custom_curve(c.data(), n);
  append(fitted, false);
  for (int i = 1; i <= n; ++i) memo(*this, format("p%d =%e", i, c[i]));
  double residual = 0, level = 0;
  rms_of(*a, fitted, residual, level);
  memo(*this, format("rms residual=%g of data rms %g\n", residual, level));
  // Term i is the template at x + i - n/2, a copy centred at n/2 - i: the spectrum puts each
  // squared coefficient there, in rising x.
  profili spectrum;
  for (int i = n; i >= 1; --i) spectrum.add_point(n / 2 - i, c[i] * c[i]);
  spectrum.set_name("spectrum");
  custom_profile = spectrum;
  append(spectrum, true);
}

void Tprofchooser::Cus1Click(ui::Component*) {
  const int n = ask_terms(nullptr);
  if (n <= 0) return;
  profili* a = fit_operand(1);
  profili* t = a ? template_operand(*this) : nullptr;
  if (t == nullptr || !workbench_fit::enough_points(*this, *a, n, "custom")) return;
  store_template(*t);
  std::vector<double> p = params(n);
  for (int i = 1; i <= n; ++i) p[i] = 0.1;
  custom_peak(*this, *a, p, n);
  std::vector<double> xs, ys;
  for (int i = 1; i <= n; ++i) {
    xs.push_back(peak_term_centre(i, n));
    ys.push_back(p[i]);
  }
  append_spectrum(*this, xs, ys);
}

void Tprofchooser::customadapt1Click(ui::Component*) {
  const int n = ask_terms(nullptr);
  if (n <= 0) return;
  profili* a = fit_operand(1);
  profili* t = a ? template_operand(*this) : nullptr;
  if (t == nullptr || !workbench_fit::enough_points(*this, *a, n, "custom")) return;
  std::vector<double> p = params(n);
  for (int i = 1; i <= n; ++i) p[i] = 1;
  // Every scale is fitted; the weights a^4 are never negative, so the scale is judged by how close
  // its fit comes to the data (the least residual; the first of equal ones).
  double best_scale = 0.85, best_residual = 0;
  bool first = true;
  for (int step = 0;; ++step) {
    const double scale = 0.85 + 0.02 * step;
    if (!(scale < 1.1)) break;
    profili signal, shape;
    signal.rescale_x(*a, 0, scale);
    shape.rescale_x(*t, 0, scale);
    store_template(shape);
    signal.fit_custom(p.data(), n);
    profili fitted(signal);
    fitted.gauss_curve(p.data(), n);
    double residual = 0, level = 0;
    rms_of(signal, fitted, residual, level);
    std::printf("scale %g rms residual %g\n", scale, residual);
    if (first || residual < best_residual) {
      best_scale = scale;
      best_residual = residual;
      first = false;
    }
  }
  profili signal, shape;
  signal.rescale_x(*a, 0, best_scale);
  shape.rescale_x(*t, 0, best_scale);
  store_template(shape);
  custom_peak(*this, signal, p, n);
  std::vector<double> xs, ys;
  for (int i = 1; i <= n; ++i) {
    xs.push_back(peak_term_centre(i, n));
    ys.push_back(p[i] * p[i]);
  }
  append_spectrum(*this, xs, ys);
}

void Tprofchooser::customcombo1Click(ui::Component*) {
  const int n = ask_terms("40");
  if (n <= 0) return;
  profili* a = fit_operand(1);
  profili* t = a ? template_operand(*this) : nullptr;
  if (t == nullptr || !workbench_fit::enough_points(*this, *a, n, "custom")) return;
  store_template(*t);
  std::vector<double> p = params(n);
  for (int i = 1; i <= n; ++i) {
    const double r = custom_profile.get_y(i - 1);  // 0 beyond its length
    p[i] = r > 0 ? std::sqrt(r) : 0.0;
  }
  custom_peak(*this, *a, p, n);
  std::vector<double> xs, ys;
  for (int i = 1; i <= n; ++i) {
    xs.push_back(peak_term_centre(i, n));
    ys.push_back(p[i] * p[i]);
  }
  append_spectrum(*this, xs, ys);
}

void Tprofchooser::customiit1Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a != nullptr) custom_profile = *a;
}

void Tprofchooser::customtry1Click(ui::Component*) {
  const int n = ask_terms("40");
  if (n <= 0) return;
  profili* a = finite_operand(1, "custom try", false);
  profili* t = a ? template_operand(*this) : nullptr;
  if (t == nullptr) return;
  store_template(*t);
  std::vector<double> p = params(n);
  for (int i = 1; i <= n; ++i) p[i] = std::sqrt(std::fabs(a->get_y(i - 1)));
  profili model(*t);
  model.gauss_curve(p.data(), n);
  append(model, false);
}
