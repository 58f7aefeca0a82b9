// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > normalize to: curves divided by their ends, their maximum, robust fitted lines and
// parabolas, a line through two points, a total area, or curves fitted to the chart markers.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "profile/value_shift.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::normalize_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"left1", "left ", h(&Tprofchooser::left1Click)},
      {"right1", "right", h(&Tprofchooser::right1Click)},
      {"higherval1", "higher val", h(&Tprofchooser::higherval1Click)},
      {"interpolatedline1", "fitted cuve", h(&Tprofchooser::interpolatedline1Click)},
      {"fittedline1", "fitted line", h(&Tprofchooser::fittedline1Click)},
      {"sidesideline1", "side-side line", h(&Tprofchooser::sidesideline1Click)},
      {"highervalbck1", "higherval -bck", h(&Tprofchooser::highervalbck1Click)},
      {"sidesidemanual1", "side-side line-man", h(&Tprofchooser::sidesidemanual1Click)},
      {"totalarea1", "total area", h(&Tprofchooser::totalarea1Click)},
      {"markercurve1", "marker curve", {},
       {{"parabolicfit1", "polinomial fit", h(&Tprofchooser::parabolicfit1Click)},
        {"linearfit2", "linear fit", h(&Tprofchooser::linearfit2Click)},
        {"expnentialfit1", "expnential fit", h(&Tprofchooser::expnentialfit1Click)}}},
  };
}

namespace {

// A copy of every selected curve goes through the in-place routine; the copies are appended.
void normalise_selection(Tprofchooser& w, void (*f)(profili&), bool refresh) {
  proflist& list = w.shared_list();
  proflist chosen;
  chosen.add_selected(list, *w.elenco);
  chosen.for_each(f);
  list.append_list(chosen);
  if (refresh) w.refresh_list();
}

// The chart markers fitted with a polynomial of m coefficients: the polynomial at arg1's x, then
// arg1 divided by it, are appended.
// Highest degree fitted through the chart markers: beyond it the powers are no longer independent.
constexpr int kMaxMarkerDegree = 30;

void marker_polynomial(Tprofchooser& w, int m) {
  std::vector<double> xs, ys;
  const int n = w.marker_points(xs, ys);
  if (m < 1 || n < m) {
    w.warn("too few chart markers for this fit");
    return;
  }
  profili* a = w.operand(1);
  if (a == nullptr) return;
  profili markers;
  markers.set_data(xs.data(), ys.data(), n);
  std::vector<double> c(static_cast<size_t>(m) + 1, 0.0);
  markers.poly_fit(c.data(), m, profile_fit_error());
  profili curve(*a);
  curve.poly_curve(c.data(), m);
  const profili ratio = *a / curve;  // before appending: an append may move the list's curves
  w.shared_list().add(curve);
  w.shared_list().add(ratio);
}

// As normalise_selection for a division by a level of each curve: when any selected curve has a
// level of 0 nothing is appended and the message names that curve.
void divide_selection(Tprofchooser& w, bool (*f)(profili&), const char* level) {
  proflist& list = w.shared_list();
  proflist chosen;
  chosen.add_selected(list, *w.elenco);
  for (int i = 0; i < chosen.get_count(); ++i) {
    profili trial(chosen.get_item(i));
    if (!f(trial)) {
      char text[300];
      std::snprintf(text, sizeof text, "%s: its %s is 0, it cannot be divided by it; nothing is added",
                    chosen.get_item(i).name_text(), level);
      w.warn(text);
      return;
    }
  }
  for (int i = 0; i < chosen.get_count(); ++i) f(chosen.get_item(i));
  list.append_list(chosen);
  w.refresh_list();
}

}  // namespace

void Tprofchooser::left1Click(ui::Component*) {
  divide_selection(*this, [](profili& p) { return p.normalize_first(); }, "mean of the first points");
}

void Tprofchooser::right1Click(ui::Component*) {
  divide_selection(*this, [](profili& p) { return p.normalize_last(); }, "mean of the last points");
}

void Tprofchooser::higherval1Click(ui::Component*) {
  divide_selection(*this, [](profili& p) { return p.normalize_max(); }, "maximum");
}

namespace {

// A copy of every selected curve divided by its robust polynomial background; a curve whose
// background vanishes somewhere is left out with a message.
void flatten_selection(Tprofchooser& w, int m, bool refresh) {
  proflist& list = w.shared_list();
  proflist chosen, done;
  chosen.add_selected(list, *w.elenco);
  int refused = 0;
  for (int i = 0; i < chosen.get_count(); ++i) {
    profili p(chosen.get_item(i));
    if (m == 3 ? p.flatten_quadratic() : p.flatten_linear())
      done.add(p);
    else
      ++refused;
  }
  list.append_list(done);
  if (refresh) w.refresh_list();
  if (refused > 0)
    w.warn("the fitted background is 0 at some point of a selected curve: that curve was not divided");
}

}  // namespace

void Tprofchooser::interpolatedline1Click(ui::Component*) { flatten_selection(*this, 3, false); }

void Tprofchooser::fittedline1Click(ui::Component*) { flatten_selection(*this, 2, true); }

void Tprofchooser::sidesideline1Click(ui::Component*) {
  // The line runs through the points n/10 and n - n/10, which needs at least 10 points.
  proflist& list = shared_list();
  for (int i = 0; i < list.get_count(); ++i)
    if (elenco->Selected(i) && list.get_item(i).get_len() < 10) {
      warn("side-side line needs curves of at least 10 points");
      return;
    }
  normalise_selection(*this, [](profili& p) { p.side_side_line(-1); }, true);
}

void Tprofchooser::highervalbck1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  char text[64];
  std::snprintf(text, sizeof text, "%g", lo);
  workbench_question q;
  q.row(1, "bck", text);
  double background = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, background); })) return;
  if ((a = operand(1)) == nullptr) return;
  if (!shift_keeps_detail(-background, a->y_data(), a->get_len())) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "higherval -bck: a background of %g is so far from arg1's y that they would all become one value: nothing added",
                  background);
    warn(text);
    return;
  }
  profili result;
  result.add_const(*a, -background);
  if (!result.normalize_max()) {
    warn("the maximum less the background is 0: nothing to divide by");
    return;
  }
  append(result, false);
}

void Tprofchooser::sidesidemanual1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  workbench_question q;
  q.row(1, "pixel from border");
  // From 1 to below half the points; with fewer than 3 points the command is refused below.
  const int n = a->get_len();
  int k = 0;
  if (!q.run([&] { return n < 3 || q.whole(1, 1, (n - 1) / 2, k); })) return;
  if ((a = operand(1)) == nullptr) return;
  if (n < 3) {
    warn("arg1 has too few points to take a line between its sides");
    return;
  }
  profili copy(*a);
  copy.side_side_line(k);
  append(copy, true);
}

void Tprofchooser::totalarea1Click(ui::Component*) {
  if (finite_operand(1, "total area", false) == nullptr) return;
  workbench_question q;
  q.row(1, "set area to", "1");
  double target = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, target); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  const double area = a->area();
  if (area == 0.0) {
    warn("the area of arg1 is 0: it cannot be scaled to another area");
    return;
  }
  if (target == 0.0) {
    warn("set area to 0 would make every y 0: give an area other than 0");
    return;
  }
  profili result;
  result.scale(*a, target / area);
  append(result, false);
}

void Tprofchooser::parabolicfit1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "degree");
  int degree = 0;
  if (!q.run([&] { return q.whole(1, 0, kMaxMarkerDegree, degree); })) return;
  marker_polynomial(*this, degree + 1);
}

void Tprofchooser::linearfit2Click(ui::Component*) { marker_polynomial(*this, 2); }

void Tprofchooser::expnentialfit1Click(ui::Component*) {
  profili* a = finite_operand(1, "expnential fit");
  if (a == nullptr) return;
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  profili lifted;
  lifted.add_const(*a, -lo);
  double width = 0, centroid = 0, sum = 0, mean = 0, deviation = 0;
  lifted.moments(width, centroid, sum, mean, deviation);
  if (sum == 0.0) {
    warn("arg1 is constant: there is no decay to fit");
    return;
  }
  // The fourth value (half the rms width) is only reported: the model has no use for it, and
  // fitting it too would leave the normal equations singular.
  double p[5] = {0, lo, std::fabs(hi - lo), centroid, width / 2};
  a->fit_exp(p, 3);
  profili fitted(*a);
  fitted.exp_curve(p, 3);
  char line[200];
  std::snprintf(line, sizeof line, "const=%g\n", p[1]);
  notem->Lines().Add(line);
  std::snprintf(line, sizeof line, "A =%g\n xmed =%g\n sig =%g\n", p[2], p[3], p[4]);
  notem->Lines().Add(line);
  append(fitted, false);
}
