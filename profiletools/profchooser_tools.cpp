// SPDX-License-Identifier: GPL-3.0-or-later
// Tools menu of the workbench: synthetic curves on the x grid of arg1, sign assignment of a defocus
// curve, phase unwrapping, the V_SO curve and the Abel commands. Results are appended without a
// refresh of the list: they show at the next refresh.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "processing/deconvolution_budget.h"
#include "profiletools/abel.h"
#include "profiletools/abel_reconstruction.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::tools_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"curves1", "curves", {},
       {{"trapetium1", "trapetium", h(&Tprofchooser::trapetium1Click)},
        {"halfgaussian1", "gaussian", h(&Tprofchooser::halfgaussian1Click)},
        {"uniform1", "uniform", h(&Tprofchooser::uniform1Click)},
        {"multisqrt2", "multi sqrt", h(&Tprofchooser::multisqrt2Click)},
        {"sqrtpoly2", "sqrt poly", h(&Tprofchooser::sqrtpoly2Click)}}},
      {"DFassignsign1", "DF assign sign", h(&Tprofchooser::DFassignsign1Click)},
      {"unwrap1", "unwrap", h(&Tprofchooser::unwrap1Click)},
      {"abelinverse1", "abel inverse", {},
       {{"met11", "method  1", h(&Tprofchooser::met11Click)},
        {"method21", "method 2", h(&Tprofchooser::method21Click)},
        {"method31", "method 3", h(&Tprofchooser::method31Click)},
        {"MEM1", "MEM", h(&Tprofchooser::MEM1Click)},
        {"prepare1", "prepare", h(&Tprofchooser::prepare1Click)}}},
      {"genabel1", "gen abel", {},
       {{"prepare2", "prepare", h(&Tprofchooser::prepare2Click)},
        {"gen11", "gen1", h(&Tprofchooser::gen11Click)}}},
      {"genauto1", "gen auto", {},
       {{"withfit1", "with fit", h(&Tprofchooser::withfit1Click)},
        {"withbifit1", "with bifit", h(&Tprofchooser::withbifit1Click)},
        {"nofit1", "no fit", h(&Tprofchooser::nofit1Click)}}},
      {"VSO1", "V_SO", h(&Tprofchooser::VSO1Click)},
  };
}

namespace {

// Most terms of the sqrt polynomial drawn by sqrt_poly.
constexpr int kMaxSqrtPolyTerms = 100;
// Highest degree of the polynomial that smooths a profile before its reconstruction.
constexpr int kMaxSmoothingDegree = 30;

// Index of arg1's largest y, the default of "i center".
int centre_index(const profili& p) {
  double xm = 0, ym = 0;
  p.find_max(xm, ym);
  return p.find_index(xm);
}

// "i center" must leave a point on each side: the side routines read its neighbours.
bool centre_ok(Tprofchooser& w, const profili& p, int centre) {
  if (centre >= 1 && centre <= p.get_len() - 2) return true;
  char text[120];
  std::snprintf(text, sizeof text, "i center must lie between 1 and %d", p.get_len() - 2);
  w.warn(text);
  return false;
}

// Asks "i center" (and whatever the caller adds, read by `more` after the centre, before the dialog
// closes) for the gen auto and gen abel commands, then refuses a centre without a point on each side.
bool ask_centre(Tprofchooser& w, workbench_question& q, const profili& p, int& centre,
                const std::function<bool()>& more = {}) {
  char def[24];
  std::snprintf(def, sizeof def, "%d", centre_index(p));
  q.row(1, "i center", def);
  if (!q.run([&] { return p.get_len() < 3 || (q.whole(1, 1, p.get_len() - 2, centre) && (!more || more())); }))
    return false;
  if (p.get_len() < 3) return centre_ok(w, p, 0);
  return true;
}

// An Abel inversion reads a radial profile: at least 2 points whose x (the radius) rises. Otherwise
// a message naming the curve, and false.
bool radial_profile_ok(Tprofchooser& w, const profili& p, const char* command, const char* slot = "arg1") {
  bool rising = p.get_len() >= 2;
  for (int i = 1; rising && i < p.get_len(); ++i) rising = p.get_x(i) > p.get_x(i - 1);
  if (rising) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "%s: %s (%.80s) must hold at least 2 points whose x, the radius, rises: nothing was added", command,
                slot, p.name_text());
  w.warn(text);
  return false;
}

std::string g_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A curve that means nothing to add: a point that is no finite number, or every y the same (a
// height of 0, a width far past the x range, an amplitude that swamps the rest).
bool flat_or_not_finite(const profili& r) {
  bool flat = true;
  for (int i = 0; i < r.get_len(); ++i) {
    if (!std::isfinite(r.get_y(i))) return true;
    if (r.get_y(i) != r.get_y(0)) flat = false;
  }
  return flat;
}

}  // namespace

void Tprofchooser::trapetium1Click(ui::Component*) {
  profili* p = operand(1);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "h").row(2, "B").row(3, "b").row(4, "offset");
  double h = 0, B = 0, b = 0, offset = 0;
  if (!q.run([&] {
        if (!q.real(1, -DBL_MAX, DBL_MAX, h) || !q.real(2, -DBL_MAX, DBL_MAX, B) || !q.real(3, -DBL_MAX, DBL_MAX, b) ||
            !q.real(4, -DBL_MAX, DBL_MAX, offset))
          return false;
        if (!(b >= 0 && B >= b)) {
          warn("trapetium: the short base b must be at least 0 and at most the long base B");
          return false;
        }
        return true;
      }))
    return;
  profili r(*p);
  r.trapezium(h, B, b, offset);
  if (flat_or_not_finite(r)) {
    warn("trapetium: this height and these bases give the same value at every x of arg1; nothing was added");
    return;
  }
  append(r, false);
}

void Tprofchooser::halfgaussian1Click(ui::Component*) {
  profili* p = operand(1);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "sig").row(2, "A");
  q.q->question3->Show();
  q.q->answer3->Show();
  double sig = 0, A = 0;
  if (!q.run([&] {
        if (!q.real(1, -DBL_MAX, DBL_MAX, sig) || !q.real(2, -DBL_MAX, DBL_MAX, A)) return false;
        if (sig == 0.0) {
          warn("sig: give a width other than 0");
          return false;
        }
        return true;
      }))
    return;
  profili r(*p);
  for (int i = 0; i < r.get_len(); ++i) {
    const double x = r.get_x(i);
    r.set_y(i, A * std::exp(-x * x / (sig * sig)));
  }
  r.set_name("gaussian");
  if (flat_or_not_finite(r)) {
    warn("gaussian: this width and amplitude give the same value at every x of arg1; nothing was added");
    return;
  }
  append(r, false);
}

void Tprofchooser::uniform1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "dx").row(2, "n");
  double dx = 0;
  int n = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, dx) && q.whole(2, 1, profile_point_limit, n); })) return;
  profili r;
  r.init_uniform(n, dx, 1.0);
  r.set_name("uniform");
  append(r, false);
}

void Tprofchooser::multisqrt2Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  profili P(*src), S, D;
  S.smooth(P, 5);
  D.derivative(S);
  double r1 = 0, dmin = 0, xmax = 0, ymax = 0;
  D.find_min(r1, dmin);
  P.find_max(xmax, ymax);
  double a[5];
  a[1] = P.get_y(P.find_index(r1));
  a[2] = r1;
  a[3] = ymax / 3;
  a[4] = 2.0 / 3.0 * P.get_x(P.get_len() - 1);
  for (int k = 1; k <= 4; ++k) std::printf("[%d] init %f", k, a[k]);
  workbench_question q;
  q.row(1, "A1", g_text(a[1])).row(2, "r1", g_text(a[2])).row(3, "A2", g_text(a[3])).row(4, "r2", g_text(a[4]));
  if (!q.run([&] {
        for (int k = 1; k <= 4; ++k)
          if (!q.real(k, -DBL_MAX, DBL_MAX, a[k])) return false;
        return true;
      }))
    return;
  P.sqrt_curve(a, 4);
  if (flat_or_not_finite(P)) {
    warn("multi sqrt: these parameters give the same value (or no finite number) at every x of arg1; nothing was added");
    return;
  }
  append(P, false);
  for (int k = 1; k <= 4; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "par%d =%g\n", k, a[k]);
    std::printf("%s\n", line);
    notem->Lines().Add(line);
  }
}

void Tprofchooser::sqrtpoly2Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  profili P(*src);
  double ymin = 0, ymax = 0;
  P.y_range(ymin, ymax);
  double crossing = -1e10;
  P.find_crossings(static_cast<float>(ymin + 0.02 * (ymax - ymin)), &crossing, 1);
  std::printf("init 1 =%f\n", crossing);
  workbench_question q;
  q.row(1, "n", "0");
  int n = 0;
  if (!q.run([&] { return q.whole(1, 1, kMaxSqrtPolyTerms, n); })) return;
  std::vector<double> a(static_cast<size_t>(n) + 2, 0.0);
  a[1] = crossing;
  a[2] = 1.0;
  char line[64];
  for (int k = 1; k <= n; ++k) {
    std::snprintf(line, sizeof line, "init par%d =%g\n", k, a[static_cast<size_t>(k)]);
    std::printf("%s\n", line);
  }
  // The square root is 0 wherever its radicand is negative (|x| beyond the radius).
  P.poly_sqrt_curve(a.data(), n + 1);
  append(P, false);
  notem->Lines().Add(line);
  for (int k = 1; k <= n - 1; ++k) {
    char par[64];
    std::snprintf(par, sizeof par, "par%d =%g\n", k, a[static_cast<size_t>(k)]);
    std::printf("%s\n", par);
    notem->Lines().Add(par);
  }
}

void Tprofchooser::DFassignsign1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.row(1, "1st change").row(2, "2nd change");
  double x1 = 0, x2 = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, x1) && q.real(2, -DBL_MAX, DBL_MAX, x2); })) return;
  // Every point strictly between the two changes changes sign, whichever change is given first.
  profili r(*src);
  const double lo = std::min(x1, x2), hi = std::max(x1, x2);
  for (int i = 0; i < r.get_len(); ++i)
    if (lo < r.get_x(i) && r.get_x(i) < hi) r.set_y(i, -r.get_y(i));
  append(r, false);
}

void Tprofchooser::unwrap1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  profili r;
  r.unwrap(*src);
  append(r, false);
}

void Tprofchooser::met11Click(ui::Component*) {
  profili* src = finite_operand(1, "abel inverse method 1");
  if (src == nullptr) return;
  if (!radial_profile_ok(*this, *src, "abel inverse method 1")) return;
  profili r;
  abel_inverse_1(r, *src, 0.0);
  append(r, false);
}

void Tprofchooser::method21Click(ui::Component*) {
  profili* src = finite_operand(1, "abel inverse method 2");
  if (src == nullptr) return;
  if (!radial_profile_ok(*this, *src, "abel inverse method 2")) return;
  workbench_question q;
  q.row(1, "mu", "0").row(2, "", "1");  // the second row is shown but not read
  double mu = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, mu); })) return;
  profili r;
  abel_inverse(r, *src, mu);
  // A large mu overflows the exponential weight: a curve of no numbers is not appended.
  for (int i = 0; i < r.get_len(); ++i)
    if (!std::isfinite(r.get_y(i))) {
      warn("mu is too large for this curve: the inversion overflows; nothing was added");
      return;
    }
  append(r, false);
}

void Tprofchooser::method31Click(ui::Component*) {
  profili* src = finite_operand(1, "abel inverse method 3");
  if (src == nullptr) return;
  if (!radial_profile_ok(*this, *src, "abel inverse method 3")) return;
  profili r;
  abel_inverse_3(r, *src);
  append(r, false);
}

void Tprofchooser::MEM1Click(ui::Component*) {
  profili* src = finite_operand(1, "abel inverse MEM");
  if (src == nullptr) return;
  // Rings need a step between two radii; the maximum-entropy iteration keeps the sign of its start,
  // so it reconstructs intensities, of no negative value.
  if (src->get_len() < 2) {
    warn("abel inverse MEM: arg1 has fewer than 2 points: the rings need a step; nothing was added");
    return;
  }
  if (const std::string why = deconvolution_data_refusal("abel inverse MEM", "arg1", 1, src->get_len(),
                                                         [&](int, int j) { return src->get_y(j); });
      !why.empty()) {
    warn(why.c_str());
    return;
  }
  profili r;
  abel_mem(r, *src);
  append(r, false);
}

void Tprofchooser::prepare1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  const double x0 = src->get_x(0), xl = src->get_x(src->get_len() - 1);
  if (!(xl != x0)) {
    warn("the first and last x are equal: the curve cannot be mapped onto 0..1");
    return;
  }
  // x -> (x - x0) / (xl - x0): the first point at 0, the last at 1.
  profili R;
  R.rescale_x(*src, -x0 / (xl - x0), 1.0 / (xl - x0));
  workbench_question q;
  q.row(1, "n point for smoothing", "0").row(2, "");
  // The smoothing half-width: up to half the points (0 or less: no smoothing).
  int m = 0;
  if (!q.run([&] { return q.whole(1, INT_MIN, src->get_len() / 2, m); })) return;
  profili S;
  if (m > 0)
    S.smooth(R, m);
  else
    S = R;
  double ymin = 0, ymax = 0;
  S.y_range(ymin, ymax);
  char name[120];
  S.get_name(name);
  profili out;
  out.add_const(S, -ymin);
  out.set_name(name);
  append(out, false);
}

void Tprofchooser::prepare2Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  int centre = 0;
  if (!ask_centre(*this, q, *src, centre)) return;
  abel_prepare_sides(*src, centre);
}

void Tprofchooser::gen11Click(ui::Component*) {
  profili* first = operand(1);
  profili* second = first ? operand(2) : nullptr;
  if (second == nullptr) return;
  // The two halves are read point for point: they must be radial profiles on one x grid.
  if (!radial_profile_ok(*this, *first, "gen abel gen1") ||
      !radial_profile_ok(*this, *second, "gen abel gen1", "arg2"))
    return;
  if (!same_x_grid(*first, *second)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "gen abel gen1: arg2 (%.80s) is not on the x grid of arg1 (%.80s): the halves must have the same "
                  "radii; nothing was added",
                  second->name_text(), first->name_text());
    warn(text);
    return;
  }
  gen_abel(*first, *second);
}

namespace {

// Runs a reconstruction on every selected profile, in list order; the profiles it appends are not
// taken up. The centre was checked against arg1 only: every selected profile must leave a point on
// each side of it, or nothing is run. A reconstruction that gives no result is named afterwards.
template <class F>
void for_each_selected(Tprofchooser& w, int centre, const char* command, F&& reconstruct) {
  const std::vector<unsigned char> marks = w.selection_marks();
  std::vector<int> chosen;
  for (size_t i = 0; i + 1 < marks.size(); ++i)
    if (marks[i]) chosen.push_back(static_cast<int>(i));
  for (int i : chosen) {
    const profili& p = w.shared_list().get_item(i);
    if (centre < 1 || centre > p.get_len() - 2) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "%s: the selected profile %.80s has %d points, so i center %d leaves no point on each side of "
                    "it: nothing was run",
                    command, p.name_text(), p.get_len(), centre);
      w.warn(text);
      return;
    }
  }
  std::string failed;
  for (int i : chosen) {
    const profili p(w.shared_list().get_item(i));
    profili result;
    reconstruct(result, p);
    if (result.get_len() == 0) failed += std::string("\n") + p.name_text();
  }
  if (!failed.empty()) w.warn((std::string(command) + ": no reconstruction was made of" + failed).c_str());
}

const double start_radii[3] = {0.2, 0.5, 0.7};

}  // namespace

void Tprofchooser::withfit1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.check(0, "add 3rd sqrt", 1);
  int centre = 0;
  if (!ask_centre(*this, q, *src, centre)) return;
  const int n = q.checked(0) ? 6 : 4;
  for_each_selected(*this, centre, "gen auto with fit",
                    [&](profili& r, const profili& p) { gen_auto_fit(r, p, centre, start_radii, n); });
}

void Tprofchooser::withbifit1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.check(0, "add 3rd sqrt", 0);
  int centre = 0;
  if (!ask_centre(*this, q, *src, centre)) return;
  const int n = q.checked(0) ? 9 : 6;
  for_each_selected(*this, centre, "gen auto with bifit",
                    [&](profili& r, const profili& p) { gen_auto_bifit(r, p, centre, start_radii, n); });
}

void Tprofchooser::nofit1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.row(2, "np ", "8").check(0, "fit", 0).check(2, "common bg.", 1);
  int centre = 0, np = 0;
  // The degree of the polynomial smoothing, below the points of arg1.
  if (!ask_centre(*this, q, *src, centre, [&] {
        return !q.checked(0) || q.whole(2, 0, std::min(kMaxSmoothingDegree, src->get_len() - 1), np);
      }))
    return;
  // Common background: the smallest y over every profile of the list; -1 asks for each profile's own.
  double background = -1.0;
  if (q.checked(2)) {
    bool first = true;
    proflist& list = shared_list();
    for (int i = 0; i < list.get_count(); ++i) {
      if (list.get_item(i).get_len() == 0) continue;
      double lo = 0, hi = 0;
      list.get_item(i).y_range(lo, hi);
      if (first || lo < background) background = lo;
      first = false;
    }
  }
  for_each_selected(*this, centre, "gen auto no fit",
                    [&](profili& r, const profili& p) { gen_auto_nofit(r, p, centre, np, background); });
}

void Tprofchooser::VSO1Click(ui::Component*) {
  profili* src = finite_operand(1, "V_SO");
  if (src == nullptr) return;
  // The formula steps by the first spacing: the points must increase evenly in x.
  const int n = src->get_len();
  const double step = n >= 2 ? src->get_x(1) - src->get_x(0) : 0.0;
  bool even = n >= 2 && step > 0;
  for (int i = 2; even && i < n; ++i) even = std::fabs(src->get_x(i) - src->get_x(i - 1) - step) <= 1e-6 * std::fabs(step);
  if (!even) {
    warn("V_SO needs at least 2 points evenly spaced in increasing x: nothing was added");
    return;
  }
  profili r;
  r.v_so(*src);
  append(r, false);
}
