// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > utils, fft and smoothing of the workbench: measurements of curves, line profiles
// taken again from the image at new angles, statistics over the selected curves, the sine
// transform, smoothing and rebinning.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_fit_support.h"
#include "profiletools/profchooser_questions.h"

using workbench_fit::format;
using workbench_fit::memo;

namespace {

// The length in pixels between the picked ends of a line profile (its point count is one more).
double line_length(const profili& p) {
  double start[2], end[2];
  int w = 0;
  p.get_line(start, end, w);
  return std::hypot(end[0] - start[0], end[1] - start[1]);
}

constexpr double PI = 3.1415927;

// The main window's image operand 1; null, after a message, when the archive holds no image.
immagini* image_operand(Tprofchooser& w) {
  immagini& image = Form1->archive.get_arg(1);
  int rows = 0, columns = 0, type = 0;
  image.get_dims(rows, columns, type);
  if (rows < 1 || columns < 1) {
    w.warn("load or select the image the profile was taken from first");
    return nullptr;
  }
  return &image;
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

std::vector<ui::MenuRow> Tprofchooser::utils_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"angleadjj1", "angle adjj", {},
       {{"adjustdir1", "adjust_dir.", h(&Tprofchooser::adjustdir1Click)},
        {"setangle1", "set angle", h(&Tprofchooser::setangle1Click)},
        {"ortogonalize1", "ortogonalize", h(&Tprofchooser::ortgonalizetoarg21Click)}}},
      {"abruptness1", "abruptness", h(&Tprofchooser::abruptness1Click)},
      {"makeserie1", "make serie", h(&Tprofchooser::makeserie1Click)},
      {"statistics1", "statistics", h(&Tprofchooser::statistics1Click)},
      {"showdetail1", "show detail", h(&Tprofchooser::showdetail1Click)},
      {"freqcount1", "freq count", h(&Tprofchooser::freqcount1Click)},
      {"statserie1", "stat_serie", h(&Tprofchooser::statserie1Click)},
      {"Crosscorr1", "Cross_corr", h(&Tprofchooser::Crosscorr1Click)},
      {"entropy1", "entropy", h(&Tprofchooser::entropy1Click)},
      {"X1", "<X>", h(&Tprofchooser::X1Click)},
  };
}

std::vector<ui::MenuRow> Tprofchooser::fft_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"sinetransform1", "sine transform", h(&Tprofchooser::sinetransform1Click)}};
}

std::vector<ui::MenuRow> Tprofchooser::smoothing_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"adiacentaver1", "adiacent aver.", h(&Tprofchooser::adiacentaver1Click)},
      {"rebin1", "rebin", h(&Tprofchooser::rebin1Click)},
      {"realspacerebin1", "real-space rebin", h(&Tprofchooser::realspacerebin1Click)},
      {"rebinint1", "rebin_int", h(&Tprofchooser::rebinint1Click)},
      {"rebinvar1", "rebin var", h(&Tprofchooser::rebinvar1Click)},
  };
}

// ---- utils: lines on the image ----

void Tprofchooser::adjustdir1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  immagini* image = image_operand(*this);
  if (image == nullptr) return;
  if (!(a->line_length() > 0)) {
    warn("adjust_dir.: arg1 is no line on the image (an imported curve, or a line whose ends coincide): no "
         "direction to adjust, nothing done");
    return;
  }
  memo(*this, format("initial angle was %5.4lf", a->line_angle()));
  profili adjusted(*a);
  adjusted.adjust_direction(*image, Form1->options().setsearchw);
  Form1->archive.draw_arg1();
  memo(*this, format("adjusted angle is %5.4lf", adjusted.line_angle()));
  adjusted.draw_line(*image);
  append(adjusted, true);
}

namespace {

// The column and row pitch of the image in lengths (1 x 1 in pixel units or without a usable
// calibration): angles of lines are the specimen's, whatever the pixels' shape.
void line_pitches(const immagini& image, double& pc, double& pr) {
  pc = pr = 1.0;
  if (image.in_pixel_units() || image.nx < 1 || image.ny < 1) return;
  const double c = image.size_y / image.ny, r = image.size_x / image.nx;
  if (c > 0 && r > 0 && std::isfinite(c) && std::isfinite(r)) pc = c, pr = r;
}

}  // namespace

void Tprofchooser::setangle1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  double pc = 1.0, pr = 1.0;
  if (Form1->archive.has_arg(1)) line_pitches(Form1->archive.get_arg(1), pc, pr);
  // The line's angle as line_angle measures it (from the rows towards the columns), in lengths.
  double start[2], end[2];
  int band = 0;
  a->get_line(start, end, band);
  const double shown = std::atan2((end[0] - start[0]) * pc, (end[1] - start[1]) * pr);
  workbench_question q;
  q.row(1, "angle", format("%5.4f", shown * 180 / PI));
  double angle = 0;
  if (!q.run([&] { return q.real(1, -360, 360, angle); })) return;
  immagini* image = image_operand(*this);
  a = operand(1);
  if (image == nullptr || a == nullptr) return;
  // The angle is the line's own measure (line_angle: atan2 of the column step over the row step);
  // line_at_angle draws towards start - L (cos t, sin t), which is that direction for
  // t = -pi/2 - angle, so the default redraws the line as it is.
  profili again(*a);
  constexpr double pi = 3.14159265358979323846;  // full precision: 90 degrees stays on a pixel row
  line_pitches(*image, pc, pr);
  int off = 0;
  if (pc == pr) {
    off = again.line_at_angle(*image, -pi / 2 - angle * pi / 180, line_length(*a), a->get_width());
  } else {
    // The angle in the specimen: the direction (sin, cos) in lengths along (columns, rows) taken
    // to pixels, the line as many pixels long as before.
    const double t = angle * pi / 180;
    const double dc = std::sin(t) / pc, dr = std::cos(t) / pr, n = std::hypot(dc, dr);
    const double length = line_length(*a);
    off = again.line_profile(*image, start[0] + length * dc / n, start[1] + length * dr / n, a->get_width());
  }
  if (!line_on_image("set angle", again, off)) return;
  append(again, false);
}

void Tprofchooser::ortgonalizetoarg21Click(ui::Component*) {
  proflist& list = shared_list();
  if (arg2 < 0 || arg2 >= list.get_count()) return;  // nothing without a second profile
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  immagini* image = image_operand(*this);
  if (image == nullptr) return;
  // Perpendicular in the specimen: on pixels of different width and height the direction of arg2
  // is turned in physical lengths and taken back to pixels.
  double start[2], end[2];
  int line_width = 0;
  b->get_line(start, end, line_width);
  const double across = image->ny > 0 ? image->size_y / image->ny : 1.0;  // along the columns (x)
  const double down = image->nx > 0 ? image->size_x / image->nx : 1.0;    // along the rows (y)
  double theta = PI - b->line_angle();
  if (across != down && across > 0 && down > 0) {
    const double e0 = (end[1] - start[1]) * down / across, e1 = -(end[0] - start[0]) * across / down;
    theta = std::atan2(-e1, -e0);
  }
  profili again(*a);
  const int off = again.line_at_angle(*image, theta, line_length(*a), a->get_width());
  if (!line_on_image("ortogonalize to arg2", again, off)) return;
  append(again, true);
}

void Tprofchooser::makeserie1Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a == nullptr) return;
  immagini* image = image_operand(*this);
  if (image == nullptr) return;
  const profili line(*a);  // the list may grow while the series is made
  if (line.line_length() > 0 && line.get_width() < 1) {
    warn("make serie: arg1's line has a width of 0, and the series steps by the line's width: no profile made");
    return;
  }
  if (shared_list().make_serie(*image, line, Form1->options().setnserie) == 0) {
    warn("make serie: arg1 has no line on the image (an imported curve, or a line whose parallels leave the "
         "image): no profile made");
    return;
  }
  refresh_list();
}

// ---- utils: measurements ----

void Tprofchooser::abruptness1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  if (a->get_len() < 2) {
    warn("arg1 has too few points for a derivative");
    return;
  }
  memo(*this, format("abruptness was %e", a->abruptness()));
}

void Tprofchooser::statistics1Click(ui::Component*) {
  profili* a = finite_operand(1, "statistics");
  if (a == nullptr) return;
  double width = 0, centroid = 0, sum = 0, mean = 0, deviation = 0;
  a->moments(width, centroid, sum, mean, deviation);
  // ymed and ysig are the mean and the standard deviation of y (numpy's mean and std).
  mean = a->mean_y();
  double squares = 0;
  for (int i = 0; i < a->get_len(); ++i) squares += (a->get_y(i) - mean) * (a->get_y(i) - mean);
  deviation = std::sqrt(squares / a->get_len());
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  memo(*this, format("sum |y| =%g\n xmed =%6.5g xsig =%6.5g\n ymed=%6.5g ysig=%6.5g\n", sum, centroid, width, mean, deviation));
  memo(*this, format("area =%g\n", a->area()));
  memo(*this, format("min =%g max=%g\n", lo, hi));
}

void Tprofchooser::showdetail1Click(ui::Component*) {
  profili* a = operand(1, false);
  if (a != nullptr) a->print_size();
}

void Tprofchooser::freqcount1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  immagini density;
  a->freq_count(density, 100, 100);
  // The columns are 100 equal cells of y over arg1's y range (a range of one value spans 1 about
  // it): each point of the curve is a cell's middle y and how many points of arg1 fall in it.
  double lo = 0, hi = 0;
  a->y_range(lo, hi);
  if (!(hi > lo)) lo -= 0.5, hi += 0.5;
  std::vector<double> xs(static_cast<size_t>(density.ny)), counts(xs.size(), 0.0);
  for (int c = 0; c < density.ny; c++) {
    xs[static_cast<size_t>(c)] = lo + (c + 0.5) * (hi - lo) / density.ny;
    for (int r = 0; r < density.nx; r++) counts[static_cast<size_t>(c)] += density.re[r][c];
  }
  profili summed;
  summed.set_data(xs.data(), counts.data(), density.ny);
  summed.set_name("sum along y");
  append(summed, false);
}

namespace {
// One point (k, value of the k-th selected curve), appended as "average series".
// A selected curve with a point that is not a finite number is refused: its value would be NaN.
void series_of(Tprofchooser& w, const char* command, double (*value)(const profili&)) {
  const std::vector<profili*> curves = selected_curves(w);
  for (profili* p : curves)
    for (int i = 0; i < p->get_len(); ++i)
      if (!std::isfinite(p->get_x(i)) || !std::isfinite(p->get_y(i))) {
        w.warn(format("%s: point %d of %s (x=%g, y=%g) is not a finite number: it would spread over the result, "
                      "nothing done",
                      command, i, p->name_text(), p->get_x(i), p->get_y(i))
                   .c_str());
        return;
      }
  profili series;
  int k = 0;
  for (profili* p : curves) {
    const double v = value(*p);
    std::printf("aver =%f\n", v);
    series.add_point(k++, v);
  }
  series.set_name("average series");
  w.append(series, false);
}

double mean_abs(const profili& p) {
  double width = 0, centroid = 0, sum = 0, mean = 0, deviation = 0;
  p.moments(width, centroid, sum, mean, deviation);
  return mean;
}

double centroid_of(const profili& p) {
  double s = 0, sx = 0;
  for (int i = 0; i < p.get_len(); ++i) {
    s += std::fabs(p.get_y(i));
    sx += std::fabs(p.get_y(i)) * p.get_x(i);
  }
  return s != 0 ? sx / s : 0.0;
}
}  // namespace

void Tprofchooser::statserie1Click(ui::Component*) { series_of(*this, "stat_serie", mean_abs); }
void Tprofchooser::X1Click(ui::Component*) { series_of(*this, "<X>", centroid_of); }

void Tprofchooser::Crosscorr1Click(ui::Component*) {
  profili* a = finite_operand(1, "Cross_corr");
  profili* b = a ? finite_operand(2, "Cross_corr") : nullptr;
  if (b == nullptr) return;
  // A curve without variance over arg1's points has no correlation coefficient (0 / 0).
  auto varies = [](const std::vector<double>& v) {
    for (double y : v)
      if (y != v.front()) return true;
    return false;
  };
  // The coefficient is taken over the x range both curves share.
  std::vector<double> ya, yb;
  double other;
  for (int i = 0; i < a->get_len(); ++i)
    if (b->interp_inside(a->get_x(i), other)) {
      ya.push_back(a->get_y(i));
      yb.push_back(other);
    }
  if (ya.empty()) {
    warn("Cross_corr: arg1 and arg2 share no x range: no correlation coefficient");
    return;
  }
  // When neither varies (one shared point), the curve of fewer points is the one that says so.
  const bool fa = !varies(ya), fb = !varies(yb);
  const profili* flat = fa && fb ? (b->get_len() < a->get_len() ? b : a) : fa ? a : fb ? b : nullptr;
  if (flat != nullptr) {
    warn(format("Cross_corr: %s is constant over arg1's points (zero variance): no correlation coefficient",
                flat->name_text())
             .c_str());
    return;
  }
  memo(*this, format("Ccor coeff=%f", a->cross_correlation(*b)));
}

void Tprofchooser::entropy1Click(ui::Component*) {
  profili* a = finite_operand(1, "entropy");
  if (a != nullptr) std::printf("entropy =%lf\n", a->entropy());
}

// ---- fft ----

void Tprofchooser::sinetransform1Click(ui::Component*) {
  profili* a = finite_operand(1, "sine transform");
  if (a == nullptr) return;
  profili transformed(*a);
  transformed.sine_transform();
  append(transformed, false);
}

// ---- smoothing ----

void Tprofchooser::adiacentaver1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "n point for smoothing");
  // The smoothing half-width: from 0 to half the points. Without an arg1 the field is not read and
  // the command is refused below.
  proflist& list = shared_list();
  const int len = arg1 >= 0 && arg1 < list.get_count() ? list.get_item(arg1).get_len() : -1;
  int m = 0;
  if (!q.run([&] { return len < 0 || q.whole(1, 0, len / 2, m); })) return;
  profili* a = operand(1, false);
  if (a == nullptr) return;
  profili smoothed;
  smoothed.smooth(*a, m);
  append(smoothed, true);
}

void Tprofchooser::rebin1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "n bin").row(2, "averaged bins").row(3, "starting point").check(0, "reduced sum", 0);
  if (!q.run()) return;
  const std::vector<profili*> curves = selected_curves(*this);
  if (curves.empty()) return;
  // A bin holds at most the points of the longest curve (a shorter curve then makes one partial
  // bin); the starting point lies within the shortest.
  int longest = 1, shortest = INT_MAX;
  for (const profili* p : curves) {
    longest = std::max(longest, p->get_len());
    shortest = std::min(shortest, std::max(p->get_len(), 1));
  }
  int n = 0, b = 0, s = 0;
  if (!q.whole(1, 1, longest, n) || !q.whole(2, 0, longest, b) || !q.whole(3, 1 - shortest, shortest - 1, s)) return;
  std::vector<profili> results;
  for (profili* p : curves) {
    profili r;
    if (const std::string why = r.rebin(*p, n, q.checked(0) ? b : 0, s); !why.empty()) return warn(why.c_str());
    results.push_back(r);
  }
  for (const profili& r : results) shared_list().add(r);
  refresh_list();
}

namespace {
void rebin_selected(Tprofchooser& w, bool integer_bins) {
  workbench_question q;
  q.row(1, "bin real dim");
  // The integrating bins are always 1 wide; the answer is then not used.
  double d = 0;
  if (!q.run([&] { return integer_bins || q.real(1, 0, DBL_MAX, d); })) return;
  std::vector<profili> results;
  for (profili* p : selected_curves(w)) {
    profili r;
    // The integrating bins are always 1 wide, whatever the answer.
    const std::string why = integer_bins ? r.rebin_int(*p, 1.0) : r.rebin_real_space(*p, d);
    if (!why.empty()) return w.warn(why.c_str());
    results.push_back(r);
  }
  for (const profili& r : results) w.shared_list().add(r);
  w.refresh_list();
}
}  // namespace

void Tprofchooser::realspacerebin1Click(ui::Component*) { rebin_selected(*this, false); }
void Tprofchooser::rebinint1Click(ui::Component*) { rebin_selected(*this, true); }

void Tprofchooser::rebinvar1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "n bin", "4").row(2, "averaged bins").row(3, "starting point").check(0, "reduced sum", 0);
  // Without an arg1 of points the fields are not read and the command is refused below.
  proflist& list = shared_list();
  const int len = arg1 >= 0 && arg1 < list.get_count() ? list.get_item(arg1).get_len() : 0;
  const int points = std::max(len, 1);
  int n = 0, b = 0;
  if (!q.run([&] { return len < 1 || (q.whole(1, 1, points, n) && q.whole(2, 0, points, b)); })) return;
  profili* a = operand(1);
  if (a == nullptr) return;
  const profili source(*a);
  for (int start = 0; start < 3; ++start) {
    profili r;
    if (const std::string why = r.rebin_var(source, n, q.checked(0) ? b : 0, 0, start); !why.empty())
      return warn(why.c_str());
    shared_list().add(r);
  }
  refresh_list();
}
