// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > operations of the workbench: inversions against a reference curve, one curve against
// another, translations, reversals, sorting, rescaling, point removal, mirroring and resampling.
// Results are copies appended to the shared profile list; the operands stay as they are.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "mainwindow/form1.h"
#include "profile/value_shift.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

// Builds the operations menu: each row pairs an identifier and a caption with a member handler of
// this Tprofchooser, bound through ui::bind.
std::vector<ui::MenuRow> Tprofchooser::operations_rows() {
  // The lambda only shortens the repeated ui::bind(this, ...) calls; every handler listed takes a
  // single ui::Component* and returns nothing.
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"fastinverttox1", "fast invert to x", h(&Tprofchooser::fastinverttox1Click)},
      {"xfromy1", "find x using arg2", h(&Tprofchooser::xfromy1Click)},
      {"pointinvert1", "point_invert", h(&Tprofchooser::pointinvert1Click)},
      {"fastdirectxy1", "fast direct x->y", h(&Tprofchooser::fastdirectxy1Click)},
      {"multiinverttox1", "multi invert to x", h(&Tprofchooser::multiinverttox1Click)},
      {"multiinvert21", "multi invert 2", h(&Tprofchooser::multiinvert21Click)},
      {"swapxy1", "swapxy", h(&Tprofchooser::swapxy1Click)},
      {"arg1vsarg21", "arg1 vs arg2", h(&Tprofchooser::arg1vsarg21Click)},
      {"traslatex1", "traslate x", h(&Tprofchooser::traslatex1Click)},
      {"revertx1", "revert x", h(&Tprofchooser::revertx1Click)},
      {"sortx1", "sort_x", h(&Tprofchooser::sortx1Click)},
      {"rescalex1", "rescale x", h(&Tprofchooser::rescalex1Click)},
      {"removepoint1", "remove point", h(&Tprofchooser::removepoint1Click)},
      {"movepoint1", "move point (2clik)", h(&Tprofchooser::movepoint1Click)},
      {"symmetrizex1", "tile sym x", h(&Tprofchooser::symmetrizex1Click)},
      {"resample1", "resample", h(&Tprofchooser::resample1Click)},
      {"rescalebyma1", "rescale_by_marks", h(&Tprofchooser::rescalebyma1Click)},
      {"revertaround01", "revert around 0", h(&Tprofchooser::revertaround01Click)},
  };
}

namespace {

using with_reference = void (*)(profili&, profili&);
using with_two_numbers = void (*)(profili&, profili&, double, double);

// One selected line, or none (a refreshed list selects nothing): the operation on a copy of arg1.
// Otherwise on a copy of every selected curve in list order. The results are appended and the list
// refreshed.
void on_arg1_or_selection(Tprofchooser& w, with_reference f, profili& reference) {
  proflist& list = w.shared_list();
  // With at most one selected line the operation works on arg1 as operand(1) resolves it, and a
  // null operand ends the call before anything is added or refreshed.
  if (w.selected_count() <= 1) {
    profili* p = w.operand(1);
    if (p == nullptr) return;
    // f changes only the copy, so arg1 stays in the list unaltered next to its result.
    profili copy(*p);
    f(copy, reference);
    list.add(copy);
  } else {
    // selection_marks gives one flag per list line; add_marked copies the flagged curves into a
    // separate list, so the originals are never passed to f.
    const std::vector<unsigned char> marks = w.selection_marks();
    proflist chosen;
    chosen.add_marked(list, marks.data());
    chosen.for_each_with(f, reference);
    list.append_list(chosen);
  }
  w.refresh_list();
}

// Same dispatch for routines that build a fresh curve from a source and two numbers: in the
// single-curve branch the copy is the source and the empty result is what gets appended.
void on_arg1_or_selection(Tprofchooser& w, with_two_numbers f, double a, double b) {
  proflist& list = w.shared_list();
  if (w.selected_count() <= 1) {
    profili* p = w.operand(1);
    if (p == nullptr) return;
    profili copy(*p), result;
    f(result, copy, a, b);
    list.add(result);
  } else {
    const std::vector<unsigned char> marks = w.selection_marks();
    proflist chosen;
    chosen.add_marked(list, marks.data());
    chosen.for_each_map(f, a, b);
    list.append_list(chosen);
  }
  w.refresh_list();
}

// Adapter that gives rescale_x the with_two_numbers shape; callers compute offset and scale so
// that x·scale + offset sends a chosen x to its chosen new value.
void rescale(profili& result, profili& source, double offset, double scale) { result.rescale_x(source, offset, scale); }

// A lookup in a reference curve needs a segment: one point would repeat itself for every level
// (or answer with the -1e10 of "none found").
bool reference_has_a_segment(Tprofchooser& w, const profili& reference, const char* command) {
  // Two points are the fewest that make a segment; the actual count goes into the message, so an
  // empty arg2 and a one-point arg2 are told apart.
  if (reference.get_len() >= 2) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s: the reference arg2 has %d point(s); it needs at least two: nothing added",
                command, reference.get_len());
  w.warn(text);
  return false;
}

}  // namespace

// arg2 is checked for finite points and for at least two points before any copy of arg1 or of the
// selection is made.
void Tprofchooser::fastinverttox1Click(ui::Component*) {
  // A reference point that is not a number has no level to cross: refused, naming it.
  profili* reference = finite_operand(2, "fast invert to x");
  if (reference == nullptr) return;
  if (!reference_has_a_segment(*this, *reference, "fast invert to x")) return;
  on_arg1_or_selection(*this, [](profili& p, profili& r) { p.fast_invert_to_x(r); }, *reference);
}

void Tprofchooser::xfromy1Click(ui::Component*) {
  // A negative arg2 stops here with a message box, before finite_operand looks at the second
  // argument.
  if (arg2 < 0) {
    ::Application.message_box("No refrence", "WARNING!");
    return;
  }
  profili* reference = finite_operand(2, "find x using arg2");
  if (reference == nullptr) return;
  // Fewer than two reference points is refused before any curve is copied.
  if (reference->get_len() < 2) {
    warn("x_from_y: the reference needs at least two points for its spline");
    return;
  }
  // The reference is used in place: when its x runs downwards it is stored reordered. Every curve
  // is inverted before any is appended: a level outside the reference's range refuses them all.
  proflist& list = shared_list();
  std::vector<profili> results;
  // The curves are copied into results by value, so x_from_y changes only the copies and a refusal
  // partway through leaves the list as it was.
  if (selected_count() <= 1) {
    profili* p = operand(1);
    if (p == nullptr) return;
    results.push_back(*p);
  } else {
    const std::vector<unsigned char> marks = selection_marks();
    // The bound on marks.size() keeps the loop inside the marks even when the list holds more
    // lines than flags.
    for (int i = 0; i < list.get_count() && i < static_cast<int>(marks.size()); ++i)
      if (marks[static_cast<size_t>(i)]) results.push_back(list.get_item(i));
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (const std::string why = results[i].x_from_y(*reference); !why.empty()) {
      warn(why.c_str());
      return;
    }
    // The console line is written only for a multi-curve run, once per inverted curve, counting
    // from 0.
    if (selected_count() > 1) std::printf("executed for n=%d", static_cast<int>(i));
  }
  // Results are added only after every inversion has succeeded, in list order.
  for (const profili& r : results) list.add(r);
  refresh_list();
}

void Tprofchooser::pointinvert1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "select y", "0");
  // The level is read as a float within ±FLT_MAX and widened to double for find_crossings and the
  // message.
  float level = 0;
  if (!q.run([&] { return q.single(1, -FLT_MAX, FLT_MAX, level); })) return;
  // operand(1) is looked up again after the question instead of keeping the pointer from before
  // it; a null result ends here.
  profili* p = operand(1, false);
  if (p == nullptr) return;
  double crossings[2];
  // Up to two crossings are asked for, but only the first is printed; none found gives a warning
  // instead.
  if (p->find_crossings(level, crossings, 2) == 0) {
    char text[200];
    std::snprintf(text, sizeof text, "point_invert: arg1 never reaches the level %g: no x", static_cast<double>(level));
    warn(text);
    return;
  }
  std::printf("x1=%f\n", crossings[0]);
}

void Tprofchooser::fastdirectxy1Click(ui::Component*) {
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  if (!reference_has_a_segment(*this, *b, "fast direct x->y")) return;
  // arg1's y are read as positions on arg2's x: those outside its range have no value.
  const shared_range r = read_over_shared_range(*b, a->y_data(), a->get_len());
  if (const std::string why = report_shared_range("fast direct x->y", r, *a, *b, "y"); !why.empty()) {
    warn(why.c_str());
    return;
  }
  profili copy(*a);
  copy.map_through(*b);
  append(copy, false);
}

void Tprofchooser::multiinverttox1Click(ui::Component*) {
  profili* a = finite_operand(1, "multi invert to x");
  // arg2 is checked only when arg1 passed, so a failing arg1 gives a single message.
  profili* b = a ? finite_operand(2, "multi invert to x") : nullptr;
  if (b == nullptr) return;
  if (!reference_has_a_segment(*this, *b, "multi invert to x")) return;
  // Of two crossings, the branch is the one that bends least over arg1's x: two levels at one x
  // have no bend between them.
  for (int i = 1; i < a->get_len(); ++i)
    if (a->get_x(i) == a->get_x(i - 1)) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "multi invert to x: points %d and %d of arg1 share x = %g; the branch is chosen by the bend over "
                    "x, which two levels at one x do not have: nothing added",
                    i - 1, i, a->get_x(i));
      warn(text);
      return;
    }
  profili copy(*a);
  copy.multi_invert_to_x(*b);
  if (copy.get_len() == 0) {
    warn("multi invert to x: arg2 reaches none of the levels of arg1, nothing added");
    return;
  }
  // The shortfall in length is printed as the count of levels without a point: 100 levels giving
  // 93 points prints 7.
  if (copy.get_len() < a->get_len())
    std::printf("multi invert to x: %d level(s) of arg1 lie outside arg2's range and have no point\n",
                a->get_len() - copy.get_len());
  copy.set_name("inverted for x");
  append(copy, true);
}

void Tprofchooser::multiinvert21Click(ui::Component*) {
  if (operand(1) == nullptr || operand(2) == nullptr) return;
  workbench_question q;
  q.row(1, "inv point1", "0").row(2, "inv point2", "1");
  // Point indices of arg1 where the branch switches; one past the last never switches.
  const int len = operand(1)->get_len();
  int switches[2] = {0, 0};
  if (!q.run([&] { return q.whole(1, 0, len, switches[0]) && q.whole(2, 0, len, switches[1]); })) return;
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  if (!reference_has_a_segment(*this, *b, "multi invert 2")) return;
  profili copy(*a);
  // multi_invert2 itself returns how many levels it dropped, and that count is what the console
  // line reports.
  const int dropped = copy.multi_invert2(*b, switches, 2);
  if (copy.get_len() == 0) {
    warn("multi invert 2: arg2 reaches none of the levels of arg1, nothing added");
    return;
  }
  if (dropped > 0) std::printf("multi invert 2: %d level(s) of arg1 lie outside arg2's range and have no point\n", dropped);
  copy.set_name("inverted for x");
  append(copy, true);
}

void Tprofchooser::swapxy1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  profili copy(*a);
  copy.swap_xy();
  append(copy, false);
}

void Tprofchooser::arg1vsarg21Click(ui::Component*) {
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  // arg2 is read at arg1's x over the range both share: points (arg2, arg1).
  if (const std::string why = shared_x_refusal("arg1 vs arg2", *a, *b); !why.empty()) {
    warn(why.c_str());
    return;
  }
  profili result;
  // arg2 is passed first and arg1 second, matching the (arg2, arg1) points.
  result.arg1_vs_arg2(*b, *a);
  append(result, true);
}

void Tprofchooser::traslatex1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "traslate by (x)", "0");
  double shift = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, shift); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  // The test is made on the x data, since this shift moves x only; translate then moves x by shift
  // and y by 0.
  if (!shift_keeps_detail(shift, a->x_data(), a->get_len())) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "traslate x: a shift of %g is so far from arg1's x that its points would all fall on one x: nothing added", shift);
    warn(text);
    return;
  }
  profili result;
  result.translate(*a, shift, 0.0);
  append(result, true);
}

void Tprofchooser::revertx1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  // The mirror image within the curve's own x range: the point at x goes to min + max - x, so
  // an unsorted curve keeps that range too.
  const double* xs = a->x_data();
  const auto [lo, hi] = std::minmax_element(xs, xs + a->get_len());
  profili copy(*a);
  // With x from 2 to 5 the sum is 7: 2 goes to 5, 3 to 4, and the range stays 2..5.
  copy.mirror_x(*lo + *hi);
  copy.set_name("revert");
  append(copy, true);
}

void Tprofchooser::sortx1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  profili copy(*a);
  copy.sort_x();
  append(copy, false);
}

void Tprofchooser::rescalex1Click(ui::Component*) {
  if (operand(1) == nullptr) return;
  workbench_question q;
  q.row(1, "offset x", "0").row(2, "scaling", "1");
  // The tick boxes sit at indices 0, 2 and 4, the same indices read back by checked() below; only
  // "minimum to 0" starts ticked.
  q.check(0, "maximum to 1", 0).check(2, "minimum to 0", 1).check(4, "interval as arg2", 0);
  double offset = 0, scale = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, offset) && q.real(2, -DBL_MAX, DBL_MAX, scale); })) return;
  profili* a = operand(1);
  if (a == nullptr) return;
  // The interval is taken from the first and last points, not from the extremes of x, so an
  // unsorted curve is measured by its ends.
  const double x0 = a->get_x(0), xl = a->get_x(a->get_len() - 1);
  const bool to_one = q.checked(0), to_zero = q.checked(2), as_arg2 = q.checked(4);
  if ((to_one || as_arg2) && xl == x0) {
    warn("the first and last x of arg1 are equal: no interval to rescale");
    return;
  }
  if (to_zero) offset = -x0;
  if (to_one) scale = 1.0 / (xl - x0);
  // The typed offset is scaled so it applies after the scaling: with both boxes ticked and x from
  // 2 to 6, offset -2 and scale 0.25 give offset -0.5, which sends 2 to 0 and 6 to 1.
  offset = scale * offset;
  // Ticking "interval as arg2" overrides the other settings: arg1's first..last x is mapped onto
  // arg2's, so 0..10 onto 100..150 gives scale 5 and offset 100.
  if (as_arg2) {
    profili* b = operand(2);
    if (b == nullptr) return;
    const double a0 = b->get_x(0), al = b->get_x(b->get_len() - 1);
    scale = (al - a0) / (xl - x0);
    offset = a0 - x0 * scale;
  }
  // A scale of 0 would put every point at one x.
  if (!(scale != 0) || !std::isfinite(scale)) {
    warn(as_arg2 ? "rescale x: the first and last x of arg2 are equal, a scale of 0: nothing changed"
                 : "rescale x: the scaling must be a number other than 0 (every x would become one value): nothing changed");
    return;
  }
  on_arg1_or_selection(*this, rescale, offset, scale);
}

void Tprofchooser::removepoint1Click(ui::Component*) {
  if (operand(1, false) == nullptr) return;
  workbench_question q;
  q.row(1, "i of point i to remove", "0").row(2, "i of point f to remove", "0");
  // len bounds both typed indices to 0..len.
  const int len = operand(1, false)->get_len();
  int i = 0, f = 0;
  if (!q.run([&] { return q.whole(1, 0, len, i) && q.whole(2, 0, len, f); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili copy(*a);
  // Removing at i each time deletes points i..f-1 as later points move down: i = 2, f = 5 drops
  // the original points 2, 3 and 4; f not above i removes nothing.
  for (int k = i; k < f && k - i < a->get_len(); ++k) copy.remove_point(i);
  append(copy, true);
}

// Only raises move_flag; nothing in this handler moves a point.
void Tprofchooser::movepoint1Click(ui::Component*) { move_flag = 1; }

void Tprofchooser::symmetrizex1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  profili result;
  result.tile_sym_x(*a);
  append(result, false);
}

void Tprofchooser::resample1Click(ui::Component*) {
  profili* a = finite_operand(1, "resample");
  if (a == nullptr) return;
  workbench_question q;
  // The question starts from arg1's current point count.
  q.row(1, "new nPix", std::to_string(a->get_len()));
  int n = 0;
  if (!q.run([&] { return q.whole(1, 1, profile_point_limit, n); })) return;
  // After the dialog arg1 is looked up again without the finite check, and must still have two
  // points.
  if ((a = operand(1)) == nullptr) return;
  if (a->get_len() < 2) {
    warn("resample: the curve needs at least two points for its spline");
    return;
  }
  profili result;
  // resample returns an empty string on success, otherwise the reason, and then nothing is
  // appended.
  if (const std::string why = result.resample(*a, n); !why.empty()) {
    warn(why.c_str());
    return;
  }
  result.set_name("resamp");
  append(result, false);
}

void Tprofchooser::rescalebyma1Click(ui::Component*) {
  std::vector<double> xs, ys;
  // Only the first two marker points are used.
  if (marker_points(xs, ys) < 2) {
    warn("set two markers on the chart first");
    return;
  }
  if (xs[0] == xs[1]) {
    warn("the first two markers stand at the same x");
    return;
  }
  workbench_question q;
  q.row(1, "new x @ m1", "0").row(2, "new x @ m2", "1");
  double n1 = 0, n2 = 1;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, n1) && q.real(2, -DBL_MAX, DBL_MAX, n2); })) return;
  // Markers at x 10 and 30 with new x 0 and 1 give scale 0.05 and offset -0.5: 10 goes to 0 and 30
  // to 1.
  const double scale = (n2 - n1) / (xs[1] - xs[0]);
  const double offset = n1 - xs[0] * scale;
  // Equal new x at both markers give a scale of 0, refused here.
  if (!(scale != 0) || !std::isfinite(scale)) {
    warn("rescale by markers: the new x at the two markers must differ (a scale of 0 puts every x at one value)");
    return;
  }
  on_arg1_or_selection(*this, rescale, offset, scale);
}

void Tprofchooser::revertaround01Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  // The mirror image about x = 0: the point at x goes to -x.
  profili result(*a);
  // A copy of arg1 is mirrored, so arg1 itself is left unchanged.
  result.mirror_x(0.0);
  result.set_name("revert");
  append(result, true);
}
