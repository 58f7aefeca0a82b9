// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > fitting curves of the workbench, classic models: polynomials, rational functions,
// gaussians (also at the chart markers, with the EDX composition report), exponential, interface
// steps, circle and Lorentzian. Each fit works on arg1, writes its parameters into the memo and
// appends the fitted curve to the shared list.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>
#include <numbers>

#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_fit_support.h"
#include "profiletools/profchooser_questions.h"
#include "sample/element_table.h"

using workbench_fit::format;
using workbench_fit::enough_points;
using workbench_fit::memo;

namespace {

constexpr double PI = 3.1415927;
// Most terms a multi-term gaussian command fits (3 N + 1 parameters).
constexpr int MAX_GAUSS_TERMS = 33;
// Highest polynomial degree: beyond it the powers are no longer independent in double precision.
constexpr int MAX_POLY_DEGREE = 30;
// Most entries of a least-squares design matrix (points times coefficients): 400 MB of doubles.
constexpr double MAX_DESIGN_ENTRIES = 5e7;

std::vector<double> params(int na) { return std::vector<double>(static_cast<size_t>(na) + 1, 0.0); }

// The memo lines of a gaussian fit: the constant, then one block per term.
void gauss_memo(Tprofchooser& w, const std::vector<double>& p, int terms, bool console) {
  memo(w, format("const=%g\n", p[1]));
  for (int k = 0; k < terms; ++k) {
    // The model depends on the width through its square only: the fit may land on either sign.
    const std::string t = format("A =%g\n xmed =%g\n sig =%g\n", p[3 * k + 2], p[3 * k + 3], std::fabs(p[3 * k + 4]));
    memo(w, t);
    if (console) std::printf("%s\n", t.c_str());
  }
}

// Starting values of a one-term peak (or dip) over a background: the background is the median of
// y (the wings, wherever the peak lies in the window), the centre the point farthest from it, the
// height that point's signed distance from it, and the width from the half-height crossings on
// either side of the centre (`hwhm_per_width`: the model's half width at half height per unit of
// its width parameter). False (after a message) for a flat curve.
bool peak_start(Tprofchooser& w, const profili& a, std::vector<double>& p, double hwhm_per_width) {
  profili sorted(a);
  sorted.sort_x();
  const int n = sorted.get_len();
  std::vector<double> ys;
  for (int i = 0; i < n; ++i) ys.push_back(sorted.get_y(i));
  std::vector<double> order(ys);
  std::sort(order.begin(), order.end());
  const double background = n % 2 == 1 ? order[static_cast<size_t>(n / 2)]
                                       : 0.5 * (order[static_cast<size_t>(n / 2 - 1)] + order[static_cast<size_t>(n / 2)]);
  int top = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(ys[static_cast<size_t>(i)] - background) > std::fabs(ys[static_cast<size_t>(top)] - background)) top = i;
  const double height = ys[static_cast<size_t>(top)] - background;
  if (!(std::fabs(height) > 0)) {
    w.warn("arg1 is flat: there is no peak to fit");
    return false;
  }
  // The half-height crossing on each side, between the samples that enclose it.
  auto crossing = [&](int step) {
    for (int i = top; i + step >= 0 && i + step < n; i += step) {
      const double d0 = std::fabs(ys[static_cast<size_t>(i)] - background), d1 = std::fabs(ys[static_cast<size_t>(i + step)] - background);
      if (d1 <= 0.5 * std::fabs(height)) {
        const double t = d0 > d1 ? (d0 - 0.5 * std::fabs(height)) / (d0 - d1) : 0.0;
        return std::fabs(sorted.get_x(i) + t * (sorted.get_x(i + step) - sorted.get_x(i)) - sorted.get_x(top));
      }
    }
    return -1.0;
  };
  const double left = crossing(-1), right = crossing(1);
  double hwhm = left > 0 && right > 0 ? 0.5 * (left + right) : std::max(left, right);
  const double step = n > 1 ? std::fabs(sorted.get_x(n - 1) - sorted.get_x(0)) / (n - 1) : 1.0;
  if (!(hwhm > 0)) hwhm = step > 0 ? step : 1.0;
  p[1] = background;
  p[2] = height;
  p[3] = sorted.get_x(top);
  p[4] = hwhm / hwhm_per_width;
  return true;
}

// Starting terms of several gaussians, apart from each other: the highest local maxima of the
// curve above the background, each with its own height; terms beyond the maxima found are spread
// evenly over centroid -/+ half. Each starts with the width half / terms.
void multigauss_start(const profili& a, double background, double centroid, double half, int terms,
                      std::vector<double>& p) {
  const int n = a.get_len();
  std::vector<int> peaks;
  for (int i = 0; i < n; ++i) {
    const double y = a.get_y(i);
    const bool left = i == 0 || y > a.get_y(i - 1), right = i + 1 == n || y >= a.get_y(i + 1);
    if (left && right) peaks.push_back(i);
  }
  std::stable_sort(peaks.begin(), peaks.end(), [&](int i, int j) {
    return std::fabs(a.get_y(i) - background) > std::fabs(a.get_y(j) - background);
  });
  const double width = half / terms;
  for (int k = 0; k < terms; ++k) {
    double c, h;
    if (k < static_cast<int>(peaks.size())) {
      c = a.get_x(peaks[static_cast<size_t>(k)]);
      h = std::fabs(a.get_y(peaks[static_cast<size_t>(k)]) - background);
    } else {
      c = centroid + half * (2.0 * (k + 0.5) / terms - 1.0);
      h = std::fabs(a.interp_y(c) - background);
    }
    p[static_cast<size_t>(3 * k + 2)] = h;
    p[static_cast<size_t>(3 * k + 3)] = c;
    p[static_cast<size_t>(3 * k + 4)] = width;
  }
}


// The polynomial with m coefficients; false (after a message) when the curve has too few points.
bool polynomial(Tprofchooser& w, const profili& a, std::vector<double>& c, int m) {
  if (m < 1 || a.get_len() < m) {
    w.warn("arg1 has too few points for a polynomial of this degree");
    return false;
  }
  c = params(m);
  a.poly_fit(c.data(), m, profile_fit_error());
  return true;
}

}  // namespace

std::vector<ui::MenuRow> Tprofchooser::fitting_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"polinomial1", "polinomial", {},
       {{"fit1", "parabolic fit", h(&Tprofchooser::fit1Click)},
        {"linearfit1", "linear fit", h(&Tprofchooser::linearfit1Click)},
        {"polinomial2", "polinomial", h(&Tprofchooser::polinomial2Click)},
        {"paraserie1", "para_serie", h(&Tprofchooser::paraserie1Click)}}},
      {"rational1", "rational", {},
       {{"a1a2x1", "a1+a2/(x+a3)^n", h(&Tprofchooser::a1a2x1Click)},
        {"a1a2xa3a41", "a1+a2/(x+a3)^a4", h(&Tprofchooser::a1a2xa3a41Click)}}},
      {"gaussian1", "gaussian", {},
       {{"gaussfit1", "gauss fit", h(&Tprofchooser::gaussfit1Click)},
        {"gaussfit2", "gauss fit (-)", h(&Tprofchooser::gaussfit2Click)},
        {"bigaussianfix1", "bigaussian_fix", h(&Tprofchooser::bigaussianfix1Click)},
        {"multigauss1", "multigauss", h(&Tprofchooser::multigauss1Click)},
        {"Mgaussianatmarker1", "multigauss @ mark", h(&Tprofchooser::Mgaussianatmarker1Click)},
        {"haussspect1", "gaussspect", h(&Tprofchooser::haussspect1Click)}}},
      {"exp1", "exp", h(&Tprofchooser::exp1Click)},
      {"interfaces1", "interfaces", {},
       {{"errfunct1", "err_funct", h(&Tprofchooser::errfunct1Click)},
        {"atan1", "atan", h(&Tprofchooser::atan1Click)}}},
      {"Circle1", "Circle", h(&Tprofchooser::Circle1Click)},
      {"Lorentzian1", "Lorentzian", {}, {{"lorentz11", "lorentz1", h(&Tprofchooser::lorentz11Click)}}},
      {"sqrtbased1", "sqrt based", {}, sqrt_fit_rows()},
      {"Custom1", "Custom", {}, custom_fit_rows()},
  };
}

// ---- polynomials ----

void Tprofchooser::fit1Click(ui::Component*) {
  profili* a = fit_operand(1);
  std::vector<double> c;
  if (a == nullptr || !polynomial(*this, *a, c, 3)) return;
  memo(*this, format("p0 =%e\n p1 =%e\n p2 =%e\n", c[1], c[2], c[3]));
  profili fitted(*a);
  fitted.poly_curve(c.data(), 3);
  append(fitted, true);
}

void Tprofchooser::linearfit1Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  if (a->get_len() < 2) {
    warn("arg1 has too few points for a straight line");
    return;
  }
  double c[3] = {0, 0, 0};
  a->linear_fit(c);
  memo(*this, format("p0 =%e\n p1 =%e\n ", c[1], c[2]));
  profili fitted(*a);
  fitted.poly_curve(c, 2);
  append(fitted, true);
}

void Tprofchooser::polinomial2Click(ui::Component*) {
  workbench_question q;
  // Proposed: a parabola (degree 0 would be the constant mean of arg1).
  q.row(1, "degree", "2");
  if (!q.run()) return;
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  // A degree below the number of points, whose design matrix stays within memory.
  const int points = a->get_len();
  const int most = std::min({points - 1, MAX_POLY_DEGREE,
                             static_cast<int>(MAX_DESIGN_ENTRIES / std::max(points, 1)) - 1});
  if (most < 0) {
    warn("arg1 has too few points for a polynomial of this degree");
    return;
  }
  int d = 0;
  if (!q.whole(1, 0, most, d)) return;
  std::vector<double> c;
  if (!polynomial(*this, *a, c, d + 1)) return;
  std::string line;
  for (int j = 0; j <= d; ++j) line += format("p%d =%e ", j, c[j + 1]);
  memo(*this, line + "\n ");
  profili fitted(*a);
  fitted.poly_curve(c.data(), d + 1);
  append(fitted, true);
}

void Tprofchooser::paraserie1Click(ui::Component*) {
  proflist& list = shared_list();
  std::vector<profili> parabolas;
  profili vertices;
  std::string without;  // the selected curves that have no vertex
  int k = 0;
  for (int i = 0; i < list.get_count(); ++i) {
    if (!elenco->Selected(i)) continue;
    // The k-th selected curve keeps number k whether or not it has a vertex.
    ++k;
    const profili& p = list.get_item(i);
    if (p.get_len() < 3) {
      without += format("\n%s: fewer than 3 points", p.name_text());
      continue;
    }
    std::vector<double> c = params(3);
    p.poly_fit(c.data(), 3, profile_fit_error());
    std::printf("[%d] p1=%e p2=%e\n", i, c[1], c[2]);
    // A parabola whose curvature changes y over the curve's x span by no more than the rounding of
    // its other terms is a straight line: its vertex lies nowhere.
    double lo = p.get_x(0), hi = lo, ymax = 0;
    for (int j = 0; j < p.get_len(); ++j) {
      lo = std::min(lo, p.get_x(j));
      hi = std::max(hi, p.get_x(j));
      ymax = std::max(ymax, std::fabs(p.get_y(j)));
    }
    const double span = std::max(std::fabs(lo), std::fabs(hi));
    const double curvature = std::fabs(c[3]) * span * span;
    const double scale = std::max({ymax, std::fabs(c[2]) * span, std::fabs(c[1])});
    if (!std::isfinite(curvature) || !(curvature > 1e-9 * scale)) {
      without += format("\n%s: no curvature (a straight line)", p.name_text());
      continue;
    }
    profili fitted(p);
    fitted.poly_curve(c.data(), 3);
    parabolas.push_back(fitted);
    vertices.add_point(k, -c[2] / (2 * c[3]));
  }
  if (vertices.get_len() == 0) {
    warn(("para_serie: no selected curve has a parabola's vertex, nothing added" + without).c_str());
    return;
  }
  for (const profili& p : parabolas) list.add(p);
  list.add(vertices);
  refresh_list();
  if (!without.empty()) warn(("para_serie: these curves have no vertex and no point in the series:" + without).c_str());
}

// ---- rational ----

namespace {
void rational(Tprofchooser& w, int fit_exponent) {
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "exponent", "1");
  double bg = 0;
  int n = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, bg) && q.whole(2, 1, 100, n); })) return;
  profili* a = w.fit_operand(1);
  // Background, amplitude and pole, and the exponent when it is fitted too.
  if (a == nullptr || !enough_points(w, *a, fit_exponent != 0 ? 4 : 3, "rational")) return;
  // The pole starts one step before the first point (on a point the model is undefined there), with
  // the amplitude that puts the start curve through the first point.
  const double exponent = n, step = a->get_x(1) - a->get_x(0);
  double p[5] = {0, bg, (a->get_y(0) - bg) * std::pow(std::fabs(step), exponent), a->get_x(0) - step, exponent};
  a->fit_rational(p, 4, fit_exponent);
  for (int i = 1; i <= 4; ++i)
    if (!std::isfinite(p[i])) {
      w.warn("rational fit: the fit diverged (a parameter is not finite); nothing is shown");
      return;
    }
  // The model runs as a1 + a2 (x - pole)^(-a4); the caption writes the pole as x + a3, so a3 is
  // reported as -pole, under the caption's names (n for the held exponent of the first command).
  const double shown[4] = {p[1], p[2], -p[3], p[4]};
  for (int i = 0; i < 4; ++i) {
    const std::string t = i == 3 && fit_exponent == 0 ? format("n =%g \n", shown[i]) : format("a%d =%g \n", i + 1, shown[i]);
    std::printf("%s\n", t.c_str());
    memo(w, t);
  }
  profili fitted(*a);
  fitted.rational_curve(p, 4);
  w.append(fitted, false);
}
}  // namespace

void Tprofchooser::a1a2x1Click(ui::Component*) { rational(*this, 0); }
void Tprofchooser::a1a2xa3a41Click(ui::Component*) { rational(*this, 1); }

// ---- gaussians ----

void Tprofchooser::gaussfit1Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr || !enough_points(*this, *a, 4, "gaussian")) return;
  std::vector<double> p = params(4);
  // exp(-t^2) falls to half at t = sqrt(ln 2).
  if (!peak_start(*this, *a, p, std::sqrt(std::log(2.0)))) return;
  a->fit_gauss(p.data(), 4);
  if (!workbench_fit::finite_fit(*this, p.data(), 4) || !workbench_fit::centre_within(*this, *a, p[3], "gauss fit"))
    return;
  gauss_memo(*this, p, 1, false);
  profili fitted(*a);
  fitted.gauss_back_curve(p.data(), 4);
  append(fitted, false);
}

void Tprofchooser::gaussfit2Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr || !enough_points(*this, *a, 4, "gaussian")) return;
  double width = 0, centroid = 0, sum = 0, m = 0, deviation = 0;
  a->moments(width, centroid, sum, m, deviation);
  profili u;
  u.const_minus(*a, m);  // u = m - y: the dip becomes a peak
  double lo = 0, hi = 0, x_max = 0, y_max = 0;
  u.y_range(lo, hi);
  u.find_max(x_max, y_max);
  double uw = 0, uc = 0, us = 0, um = 0, ud = 0;
  u.moments(uw, uc, us, um, ud);
  if (us == 0.0) {
    warn("arg1 is flat: there is no dip to fit");
    return;
  }
  std::vector<double> p = {0, 0, hi - lo, x_max, uw / 2};
  u.fit_gauss(p.data(), 4);
  if (!workbench_fit::finite_fit(*this, p.data(), 4) || !workbench_fit::centre_within(*this, *a, p[3], "gauss fit (-)"))
    return;
  p[1] = m - p[1];
  p[2] = -p[2];
  gauss_memo(*this, p, 1, false);
  profili fitted(*a);
  fitted.gauss_back_curve(p.data(), 4);
  append(fitted, true);
}

void Tprofchooser::bigaussianfix1Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  // The starting guesses read the points 12 and 20.
  if (a->get_len() <= 20) {
    warn("bigaussian_fix needs more than 20 points");
    return;
  }
  double out[6] = {0, 0, 0, 0, 0, 0};
  a->bigauss_fit(out);
  double held[7] = {0, out[0], out[1], out[2], out[3], out[4], out[5]};
  if (!workbench_fit::finite_fit(*this, held, 6)) return;
  memo(*this, format("A1 =%g \n x1 =%g\n sig =%g\n", out[0], out[1], std::fabs(out[2])));
  memo(*this, format("A2 =%g \n sig =%g\n backg =%g\n", out[3], std::fabs(out[4]), out[5]));
  profili fitted(*a);
  fitted.bifit_curve(out, -1);
  append(fitted, false);
}

void Tprofchooser::multigauss1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "N", "1");
  double background = 0;
  int terms = 0;
  // N = 0 would fit only the background: a constant, as "multigauss @ mark" without markers is refused.
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, background) && q.whole(2, 1, MAX_GAUSS_TERMS, terms); }))
    return;
  const int na = 3 * terms + 1;
  profili* a = fit_operand(1);
  if (a == nullptr || !enough_points(*this, *a, na, "gaussian")) return;
  std::vector<double> p = params(na);
  p[1] = background;
  double lo = 0, hi = 0, centroid = 0, half = 0;
  a->y_range(lo, hi);
  if (terms > 0 && !workbench_fit::centroid_and_half_width(*this, *a, p[1], centroid, half)) return;
  if (terms == 1) {
    p[2] = std::fabs(hi - p[1]);
    p[3] = centroid;
    p[4] = half;
  } else if (terms > 1) {
    multigauss_start(*a, p[1], centroid, half, terms, p);
  }
  for (int i = 2; i <= na; ++i) std::printf("par %d=%e\n", i, p[i]);
  a->fit_gauss(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  for (int k = 0; k < terms; ++k)
    if (!workbench_fit::centre_within(*this, *a, p[3 * k + 3], "multigauss")) return;
  gauss_memo(*this, p, terms, true);
  profili fitted(*a);
  fitted.gauss_back_curve(p.data(), na);
  append(fitted, false);
}

void Tprofchooser::Mgaussianatmarker1Click(ui::Component*) {
  std::vector<double> mx, my;
  const int terms = marker_points(mx, my);
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "width", "50");
  double background = 0, width = 50;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, background) && q.real(2, -DBL_MAX, DBL_MAX, width); })) return;
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  // Each chart marker starts one gaussian: without one there is nothing to fit but a constant.
  if (terms == 0) {
    warn("multigauss @ mark: no chart markers: place a marker on each peak to fit first; nothing added");
    return;
  }
  if (terms > MAX_GAUSS_TERMS) {
    warn(format("at most %d chart markers can be fitted", MAX_GAUSS_TERMS).c_str());
    return;
  }
  if (terms > 0 && width == 0.0) {
    warn("the width must not be 0");  // a gaussian of width 0 is 0/0 at its centre
    return;
  }
  const int na = 3 * terms + 1;
  std::vector<double> p = params(na);
  p[1] = background;
  for (int k = 0; k < terms; ++k) {
    p[3 * k + 2] = my[k];
    p[3 * k + 3] = mx[k];
    p[3 * k + 4] = width;
  }
  const profili data(*a);  // appending may move the list's profiles
  profili start(data);
  start.gauss_back_curve(p.data(), na);
  append(start, false);
  data.fit_gauss(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  for (int k = 0; k < terms; ++k)
    if (!workbench_fit::centre_within(*this, data, p[3 * k + 3], "multigauss @ mark")) return;
  profili fitted(data);
  fitted.gauss_back_curve(p.data(), na);
  append(fitted, false);
  memo(*this, format("const=%g\n", p[1]));
  // A composition takes each peak's area as an amount: a peak fitted with no positive area (a dip,
  // or a term that ran to nothing) makes none.
  for (int k = 0; k < terms; ++k) {
    const double area = std::sqrt(std::numbers::pi) * p[3 * k + 2] * std::fabs(p[3 * k + 4]);
    if (!(area > 0)) {
      for (int j = 0; j < terms; ++j)
        memo(*this, format("A[%d] =%g\n xmed =%g\n sig =%g\n", j, p[3 * j + 2], p[3 * j + 3], std::fabs(p[3 * j + 4])));
      warn(format("multigauss @ mark: the peak at %g has the fitted area %g, not above 0: no composition is made",
                  p[3 * k + 3], area)
               .c_str());
      return;
    }
  }

  std::FILE* report = std::fopen("report.txt", "w");
  if (report == nullptr) warn("cannot create report.txt: the composition is shown but not saved");
  std::vector<double> area(static_cast<size_t>(terms)), factor(static_cast<size_t>(terms));
  double total = 0;
  for (int k = 0; k < terms; ++k) {
    // Cliff-Lorimer as in EDX1: the line factor turns the area into a weight fraction, the atomic
    // weight that into an atomic fraction (area / cs, cs = atomic weight / factor).
    const EDXpk line = edx_lines.nearest_line(p[3 * k + 3]);
    std::printf("cs=%f \n", line.cs());
    area[k] = std::sqrt(std::numbers::pi) * p[3 * k + 2] * std::fabs(p[3 * k + 4]);
    factor[k] = line.cs();
    total += area[k] / factor[k];
  }
  for (int k = 0; k < terms; ++k) {
    const std::string t = format("A[%d] =%g\n xmed =%g\n sig =%g\n", k, p[3 * k + 2], p[3 * k + 3], std::fabs(p[3 * k + 4]));
    std::printf("%s\n", t.c_str());
    memo(*this, t);
    const EDXpk line = edx_lines.nearest_line(p[3 * k + 3]);
    char symbol[3];
    symbol_from_z(line.atomic_number, symbol);
    const double comp = area[k] / factor[k] / total;
    if (report) std::fprintf(report, "Energy= %g KeV (%s) Area=%g Comp=%g\n", p[3 * k + 3] / 1000, symbol, area[k], comp);
    std::printf("Energy= %g KeV (%s) Comp=%g\n", p[3 * k + 3] / 1000, symbol, comp);
  }
  if (report) std::fclose(report);
}

void Tprofchooser::haussspect1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "width", "0").row(2, "N", "1");
  double width = 0;
  int terms = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, width) && q.whole(2, 1, MAX_GAUSS_TERMS, terms); })) return;
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  // Every term has this width; a width of 0 would make every gaussian a division by zero, and one
  // far beyond arg1's x span would make every gaussian a constant over it.
  if (width == 0.0) {
    warn("the width must not be 0");
    return;
  }
  double x_lo = 0, x_hi = 0;
  for (int i = 0; i < a->get_len(); ++i) {
    x_lo = i == 0 ? a->get_x(i) : std::min(x_lo, a->get_x(i));
    x_hi = i == 0 ? a->get_x(i) : std::max(x_hi, a->get_x(i));
  }
  if (std::fabs(width) > 1e3 * (x_hi - x_lo)) {
    warn(format("gaussspect: the width %g is over a thousand times arg1's x span %g, so every gaussian would be flat "
                "over it: nothing added",
                width, x_hi - x_lo)
             .c_str());
    return;
  }
  const int na = 3 * terms + 1;
  std::vector<double> p = params(na);
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  const int first = terms % 2 == 1 ? (1 - terms) / 2 : -terms / 2;
  for (int k = 0; k < terms; ++k) {
    p[3 * k + 2] = std::fabs(hi);
    p[3 * k + 3] = first + k;
    p[3 * k + 4] = width;
  }
  for (int i = 2; i <= na; ++i) std::printf("par %d=%e\n", i, p[i]);
  a->fit_gauss_spect(p.data(), na);
  if (!workbench_fit::finite_fit(*this, p.data(), na)) return;
  gauss_memo(*this, p, terms, true);
  profili fitted(*a);
  fitted.gauss_back_curve(p.data(), na);
  append(fitted, false);
  profili spectrum;
  for (int k = 0; k < terms; ++k) spectrum.add_point(p[3 * k + 3], p[3 * k + 2]);
  spectrum.set_name("spectrum");
  append(spectrum, false);
}

// ---- exponential, steps, circle, Lorentzian ----

void Tprofchooser::exp1Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr || !enough_points(*this, *a, 3, "exponential")) return;
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  double centroid = 0, half = 0;
  if (!workbench_fit::centroid_and_half_width(*this, *a, lo, centroid, half)) return;
  // The fourth value is no part of the model: it is neither fitted nor reported.
  double p[5] = {0, lo, std::fabs(hi - lo), centroid, half};
  a->fit_exp(p, 3);
  if (!workbench_fit::finite_fit(*this, p, 3)) return;
  // Data no single exponential follows (a rise then a fall) drive the decay length to 0 or to
  // infinity, where the model is a step or a straight line: no decay length was found.
  const double span = std::fabs(a->get_x(a->get_len() - 1) - a->get_x(0));
  if (!(std::fabs(p[3]) >= 1e-3 * span && std::fabs(p[3]) <= 1e3 * span)) {
    warn(format("exponential fit: the decay length ran to %g over data spanning %g in x; no exponential fits "
                "these data, nothing added",
                p[3], span)
             .c_str());
    return;
  }
  memo(*this, format("const=%g\n", p[1]));
  // Only the fitted parameters: the fourth start value is no part of the model.
  memo(*this, format("A =%g\n xmed =%g\n", p[2], p[3]));
  profili fitted(*a);
  fitted.exp_curve(p, 3);
  append(fitted, false);
}

namespace {
// The error-function or arctangent step from the level half-way between min and max.
void step_fit(Tprofchooser& w, bool use_erf) {
  profili* operand = w.fit_operand(1);
  if (operand == nullptr) return;
  // The fit does not depend on the order of the points; its start (the first and last point, the
  // first crossing of the middle level) is taken from them in rising x, so a curve of falling x
  // starts where the same curve of rising x does.
  profili sorted(*operand);
  sorted.sort_x();
  const profili* a = &sorted;
  const int n = a->get_len();
  // Height, position, width and offset of the step.
  if (!enough_points(w, *a, 4, use_erf ? "err_funct" : "atan")) return;
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  if (!(hi > lo)) {
    w.warn(format("%s: arg1 is flat (y = %g everywhere): there is no step to fit; nothing added",
                  use_erf ? "err_funct" : "atan", lo)
               .c_str());
    return;
  }
  const double level = (lo + hi) / 2;
  std::printf("yy=%f\n", level);
  double crossing[1] = {0};
  a->find_crossings(static_cast<float>(level), crossing, 1);
  const double x0 = crossing[0] > -1e9 ? crossing[0] : a->get_x(0);
  const double y0 = a->get_y(0);
  const double s = 3 * std::fabs(a->get_x(n - 1) - a->get_x(0)) / n;
  double p[5] = {0, y0 / PI, x0, s, (a->get_y(n - 1) - y0) / (2 * PI)};
  std::printf("iniziaizing sigma=%e x0=%e \n", s, x0);
  const int steps = use_erf ? sorted.fit_erf(p, 4) : sorted.fit_atan(p, 4);
  if (!workbench_fit::finite_fit(w, p, 4) || !workbench_fit::centre_within(w, sorted, p[2], use_erf ? "err_funct" : "atan"))
    return;
  memo(w, format("A=%g\n", p[1]));
  memo(w, format("x =%g\n sig =%g\n off =%g\n", p[2], p[3], p[4]));
  workbench_fit::note_unconverged(w, use_erf ? "err_funct" : "atan", steps);
  profili fitted(*operand);
  if (use_erf)
    fitted.erf_curve(p, 4);
  else
    fitted.atan_curve(p, 4);
  w.append(fitted, false);
}
}  // namespace

void Tprofchooser::errfunct1Click(ui::Component*) { step_fit(*this, true); }
void Tprofchooser::atan1Click(ui::Component*) { step_fit(*this, false); }

void Tprofchooser::Circle1Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr) return;
  if (a->get_len() < 3) {
    warn("a circle needs at least 3 points");
    return;
  }
  double c[3] = {0, 0, 0};
  a->circle_fit(c);
  if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
    warn("the points lie on a line: no circle passes through them");
    return;
  }
  profili half;
  half.circle_curve(c, 1);
  append(half, false);
  half.circle_curve(c, 0);
  append(half, false);
  Form1->offset_pair[0] = static_cast<float>(c[0]);
  Form1->offset_pair[1] = static_cast<float>(c[1]);
}

void Tprofchooser::lorentz11Click(ui::Component*) {
  profili* a = fit_operand(1);
  if (a == nullptr || !enough_points(*this, *a, 4, "lorentzian")) return;
  std::vector<double> p = params(4);
  // 1 / (1 + t^2) falls to half at t = 1.
  if (!peak_start(*this, *a, p, 1.0)) return;
  const int steps = a->fit_lorentz(p.data(), 4);
  if (!workbench_fit::finite_fit(*this, p.data(), 4) || !workbench_fit::centre_within(*this, *a, p[3], "lorentz1"))
    return;
  gauss_memo(*this, p, 1, false);
  workbench_fit::note_unconverged(*this, "lorentz1", steps);
  profili fitted(*a);
  fitted.lorentz_curve(p.data(), 4);
  append(fitted, false);
}
