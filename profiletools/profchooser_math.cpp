// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > simple math. and math of the workbench: point-by-point arithmetic of arg1 and arg2
// (the second operand interpolated at the first one's x), averages of the selected curves, and
// functions of a curve. Each result is appended to the shared profile list.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/special_functions.h"
#include "mainwindow/form1.h"
#include "profile/value_shift.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::simple_math_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"arg1arg21", "arg1+arg2", h(&Tprofchooser::arg1arg21Click)},
      {"arg1arg22", "arg1-arg2", h(&Tprofchooser::arg1arg22Click)},
      {"N1arg11", "1-arg1", h(&Tprofchooser::N1arg11Click)},
      {"arg1offset1", "arg1+offset ", h(&Tprofchooser::arg1offset1Click)},
      {"arg1const1", "arg1*const", h(&Tprofchooser::arg1const1Click)},
      {"arg1ag21", "arg1/arg2", h(&Tprofchooser::arg1ag21Click)},
      {"arg1arg23", "arg1*arg2", h(&Tprofchooser::arg1arg23Click)},
      {"average", "average args", h(&Tprofchooser::averageClick)},
      {"weightaver1", "Weight aver", h(&Tprofchooser::weightaver1Click)},
      {"Thereshold1", "Thereshold", h(&Tprofchooser::Thereshold1Click)},
      {"arg1arg1arg2arg21", "ar1*ar1+ar2*ar2", h(&Tprofchooser::arg1arg1arg2arg21Click)},
  };
}

std::vector<ui::MenuRow> Tprofchooser::math_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"firstderivarive1", "derivative", h(&Tprofchooser::firstderivarive1Click)},
      {"integrate1", "integrate", h(&Tprofchooser::integrate1Click)},
      {"cosarg11", "cos(arg1)", h(&Tprofchooser::cosarg11Click)},
      {"sinarg11", "sin(arg1)", h(&Tprofchooser::sinarg11Click)},
      {"sqrtarg11", "sqrt(arg1)", h(&Tprofchooser::sqrtarg11Click)},
      {"logarg11", "log(arg1)", h(&Tprofchooser::logarg11Click)},
      {"arg1n1", "arg1 ^ n", h(&Tprofchooser::arg1n1Click)},
      {"ar", "compose arg1(arg2))", h(&Tprofchooser::arClick)},
      {"atansarg1arg21", "atan2(arg1,arg2)", h(&Tprofchooser::atansarg1arg21Click)},
      {"Jarg1par1", "J(arg1,par)", h(&Tprofchooser::Jarg1par1Click)},
  };
}

namespace {

constexpr double kMaxBesselArgument = 5000;

// Both operands, or null pointers after a message. The curves must share some x: arg2 is read at
// arg1's x over that range (a console line says how many of arg1's points fall outside it), and
// curves that share none are refused, naming both ranges.
bool both(Tprofchooser& w, profili*& a, profili*& b, const char* command) {
  a = w.operand(1);
  b = a ? w.operand(2) : nullptr;
  if (b == nullptr) return false;
  if (const std::string why = shared_x_refusal(command, *a, *b); !why.empty()) {
    w.warn(why.c_str());
    return false;
  }
  return true;
}

// The selected curves in list order.
std::vector<profili*> selected_curves(Tprofchooser& w) {
  std::vector<profili*> out;
  proflist& list = w.shared_list();
  for (int i = 0; i < list.get_count(); ++i)
    if (w.elenco->Selected(i)) out.push_back(&list.get_item(i));
  return out;
}

}  // namespace

// ---- simple math. ----

void Tprofchooser::arg1arg21Click(ui::Component*) {
  profili *a, *b;
  if (both(*this, a, b, "arg1+arg2")) append(*a + *b, true);
}

void Tprofchooser::arg1arg22Click(ui::Component*) {
  profili *a, *b;
  if (both(*this, a, b, "arg1-arg2")) append(*a - *b, true);
}

void Tprofchooser::N1arg11Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili result;
  result.const_minus(*a, 1.0);
  append(result, false);
}

void Tprofchooser::arg1offset1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "offset");
  double offset = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, offset); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  if (!shift_keeps_detail(offset, a->y_data(), a->get_len())) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "arg1+offset: an offset of %g is so far from arg1's y that they would all become one value: nothing added", offset);
    warn(text);
    return;
  }
  profili result;
  result.add_const(*a, offset);
  append(result, false);
}

void Tprofchooser::arg1const1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "factor");
  double factor = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, factor); })) return;
  proflist& list = shared_list();
  const std::vector<unsigned char> marks = selection_marks();
  proflist chosen;
  chosen.add_marked(list, marks.data());
  chosen.for_each_const([](profili& result, double c, profili& member) { result.scale(member, c); }, factor);
  list.append_list(chosen);
  refresh_list();
}

void Tprofchooser::arg1ag21Click(ui::Component*) {
  profili *a, *b;
  if (both(*this, a, b, "arg1/arg2")) append(*a / *b, true);
}

void Tprofchooser::arg1arg23Click(ui::Component*) {
  profili *a, *b;
  if (both(*this, a, b, "arg1*arg2")) append(*a * *b, true);
}

void Tprofchooser::averageClick(ui::Component*) {
  const std::vector<profili*> f = selected_curves(*this);
  const int n = static_cast<int>(f.size());
  if (n == 0) return;
  for (const profili* p : f)
    if (p->get_len() < 1) {
      warn("a selected profile is empty");
      return;
    }
  // Every curve is taken at the first one's x by linear interpolation, over the x range all the
  // curves share; mean and standard deviation are taken point by point.
  std::vector<curve_lookup> lookups;
  for (const profili* p : f) lookups.emplace_back(*p);
  std::vector<double> xs, means, deviations, v(f.size());
  for (int k = 0; k < f[0]->get_len(); ++k) {
    const double x = f[0]->get_x(k);
    double sum = 0.0, squares = 0.0;
    bool inside = true;
    for (size_t j = 0; j < f.size() && inside; ++j) inside = lookups[j].y_inside(x, v[j]);
    if (!inside) continue;
    for (double u : v) sum += u;
    const double m = sum / n;
    for (double u : v) squares += (u - m) * (u - m);
    xs.push_back(x);
    means.push_back(m);
    deviations.push_back(std::sqrt(squares / n));
  }
  if (xs.empty()) {
    warn("average args: the selected profiles share no x range, nothing added");
    return;
  }
  profili mean(*f[0]), deviation(*f[0]);
  mean.set_data(xs.data(), means.data(), static_cast<int>(xs.size()));
  deviation.set_data(xs.data(), deviations.data(), static_cast<int>(xs.size()));
  mean.set_name("average");
  deviation.set_name("std dev");
  append(mean, false);
  append(deviation, false);
}

void Tprofchooser::weightaver1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "w1", "0").row(2, "w2", "1").row(3, "w3", "0").row(4, "w4", "0");
  double weights[4] = {0, 1, 0, 0};
  if (!q.run([&] {
        for (int r = 1; r <= 4; ++r)
          if (!q.real(r, -DBL_MAX, DBL_MAX, weights[r - 1])) return false;
        return true;
      }))
    return;
  const std::vector<profili*> f = selected_curves(*this);
  if (f.empty()) return;
  for (const profili* p : f)
    if (p->get_len() < 1) {
      warn("a selected profile is empty");
      return;
    }
  const int used = std::min<int>(4, static_cast<int>(f.size()));
  profili sum;
  double total = 0;
  for (int i = 0; i < used; ++i) {
    const double w = weights[i];
    profili term;
    term.scale(*f[i], w);
    sum = i == 0 ? term : sum + term;
    total += w;
  }
  if (sum.get_len() == 0) {
    warn("Weight aver: the selected profiles share no x range, nothing added");
    return;
  }
  if (total == 0) {
    std::printf("wrong weght!!!!!\n");
    total = 1;
  }
  sum.divide_by(total);
  sum.set_name("w average");
  append(sum, false);
}

void Tprofchooser::Thereshold1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "width");
  double background = 0, width = 0;
  // Values below the first level become it, values above the second become that: with the second
  // not above the first, every point would become one value.
  if (!q.run([&] {
        if (!q.real(1, -DBL_MAX, DBL_MAX, background) || !q.real(2, -DBL_MAX, DBL_MAX, width)) return false;
        if (!(width > background)) {
          warn("Thereshold: the upper level (width) must be above the lower one (backbround)");
          return false;
        }
        return true;
      }))
    return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  // With every point at or below the lower level, or at or above the upper one, all would become
  // that one level.
  bool below = true, above = true;
  for (int i = 0; i < a->get_len(); ++i) {
    below = below && a->get_y(i) <= background;
    above = above && a->get_y(i) >= width;
  }
  if (a->get_len() > 1 && (below || above)) {
    char text[200];
    std::snprintf(text, sizeof text, "Thereshold: no point of arg1 lies between the levels %g and %g, so all would become %g: nothing added",
                  background, width, below ? background : width);
    warn(text);
    return;
  }
  profili copy(*a);
  copy.threshold(background, width);
  append(copy, false);
}

void Tprofchooser::arg1arg1arg2arg21Click(ui::Component*) {
  profili *a, *b;
  if (!both(*this, a, b, "ar1*ar1+ar2*ar2")) return;
  // arg2 is read at arg1's x over the x both share, then squared.
  const shared_range second = read_at_x_of(*b, *a);
  std::vector<double> ys;
  for (size_t k = 0; k < second.at.size(); ++k) {
    const double u = a->get_y(second.index[k]), v = second.value[k];
    ys.push_back(u * u + v * v);
  }
  profili result;
  result.set_data(second.at.data(), ys.data(), static_cast<int>(ys.size()));
  append(result, true);
}

// ---- math ----

void Tprofchooser::firstderivarive1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  profili result;
  result.derivative(*a);
  append(result, true);
}

void Tprofchooser::integrate1Click(ui::Component*) {
  profili* a = finite_operand(1, "integrate", false);
  if (a == nullptr) return;
  profili result;
  result.integral(*a);
  append(result, false);
}

void Tprofchooser::cosarg11Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili result;
  result.cos_of(*a);
  append(result, true);
}

void Tprofchooser::sinarg11Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili result;
  result.sin_of(*a);
  append(result, true);
}

void Tprofchooser::sqrtarg11Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili result;
  result.sqrt_of(*a);
  append(result, false);
}

void Tprofchooser::logarg11Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  // log(y) takes 0 where y <= 0: a curve with no point above 0 would become a curve of zeros.
  bool any_positive = false;
  for (int i = 0; i < a->get_len(); ++i) any_positive = any_positive || a->get_y(i) > 0;
  if (!any_positive) {
    warn("log(arg1): arg1 has no point above 0, so its logarithm is undefined: nothing added");
    return;
  }
  profili result;
  result.log_of(*a);
  append(result, false);
}

void Tprofchooser::arg1n1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "offset", "2");
  double exponent = 2;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, exponent); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili result;
  result.power(*a, exponent);
  // 0 to a negative power, or a negative value to a fractional one, has no finite value.
  for (int i = 0; i < result.get_len(); ++i)
    if (!std::isfinite(result.get_y(i))) {
      char text[200];
      std::snprintf(text, sizeof text, "arg1^n: point %d of arg1 (y = %g) to the power %g has no finite value: nothing added",
                    i, a->get_y(i), exponent);
      warn(text);
      return;
    }
  append(result, false);
}

void Tprofchooser::arClick(ui::Component*) {
  profili *a, *b;
  a = operand(1);
  b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  // arg1 is read at arg2's y: the values of arg2 outside arg1's x range have no point.
  const shared_range r = read_over_shared_range(*a, b->y_data(), b->get_len());
  if (const std::string why = report_shared_range("compose arg1(arg2)", r, *b, *a, "y", "arg2", "arg1"); !why.empty()) {
    warn(why.c_str());
    return;
  }
  profili result;
  result.compose(*a, *b);
  append(result, false);
}

void Tprofchooser::atansarg1arg21Click(ui::Component*) {
  profili *a, *b;
  if (!both(*this, a, b, "atan2(arg1,arg2)")) return;
  // arg2 is taken at arg1's x over the x range both curves share.
  const shared_range second = read_at_x_of(*b, *a);
  std::vector<double> ys;
  for (size_t k = 0; k < second.at.size(); ++k) {
    const float c = static_cast<float>(a->get_y(second.index[k])), s = static_cast<float>(second.value[k]);
    ys.push_back(c == 0.0f && s == 0.0f ? 0.0 : std::atan2(s, c));
  }
  profili result;
  result.set_data(second.at.data(), ys.data(), static_cast<int>(ys.size()));
  append(result, true);
}

void Tprofchooser::Jarg1par1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "argument", "2");
  // The orders run to 2 |x| - 1 and each costs a recurrence over its order: bounded to stay quick.
  double x = 0;
  if (!q.run([&] { return q.real(1, -kMaxBesselArgument, kMaxBesselArgument, x); })) return;
  profili bessel;
  bessel.add_point(0, bessel_j0(x));
  bessel.add_point(1, bessel_j1(x));
  const double top = 2.0 * std::floor(std::fabs(x)) - 1.0;
  for (int n = 2; n <= top; ++n) bessel.add_point(n, bessj(n, x));
  char name[64];
  std::snprintf(name, sizeof name, "bessel %f", x);
  bessel.set_name(name);
  shared_list().add(bessel);
  append(bessel * bessel, true);
}
