// SPDX-License-Identifier: GPL-3.0-or-later
// Macros and QW_energy menus of the workbench: profile maps across an interface and the two
// background estimates made from them, defocus values for a series of archive images, indium and
// nitrogen fractions from strain and amplitude, interface limits, and the quantum-well tool's input
// file "dati_TMM.txt".
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/value_text.h"
#include "image/immagini.h"
#include "image/map_inversion.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "profiletools/composition.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::macros_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"profilemap1", "profile_map", h(&Tprofchooser::profilemap1Click)},
      {"BackGround1", "BackGround", {},
       {{"bgcalc1", "bg_calc1", h(&Tprofchooser::bgcalc1Click)},
        {"bgcalcmin1", "bg_calc_min", h(&Tprofchooser::bgcalcmin1Click)}}},
      {"Assigndefoci1", "Assign defoci", h(&Tprofchooser::Assigndefoci1Click)},
      {"CALCInN1", "strain-d->In & N", h(&Tprofchooser::CALCInN1Click)},
      {"manualInN1", "manual In N", h(&Tprofchooser::manualInN1Click)},
      {"limitfind1", "limit find", h(&Tprofchooser::limitfind1Click)},
      {"extractxy1", "extract xy", h(&Tprofchooser::extractxy1Click)},
  };
}

std::vector<ui::MenuRow> Tprofchooser::qw_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"arg1profile1", "arg1->profile", h(&Tprofchooser::arg1profile1Click)},
      {"arg12profile1", "arg1,2 profile", h(&Tprofchooser::arg12profile1Click)},
  };
}

namespace {

immagini* image_operand(Tprofchooser& w) {
  if (!Form1->archive.has_arg(1)) {
    w.warn("no image in the archive");
    return nullptr;
  }
  return &Form1->archive.get_arg(1);
}

void invert_against(profili& member, profili& reference) { member.fast_invert_to_x(reference); }

void dip_levels(profili& member, double& bottom, double& top) { member.valley_levels(bottom, top); }

// A proposed value with every digit it holds (the offset as the float the image stores), so that
// Ok without an edit stores it unchanged.
std::string offset_text(double v) { return value_text(static_cast<float>(v)); }

// The series of parallel profiles of the background estimates: a profile C from arg1's start
// along the direction turned by pi, 20 w long and m wide, and the series along it, appended to the
// shared list. M becomes the image whose rows are the members.
void background_series(Tprofchooser& w, const profili& line, immagini& image, proflist& series, immagini& M) {
  const int m = std::min(image.nx, image.ny) / 10;
  const double theta = 3.1415927 - line.line_angle();
  std::printf("angle new=%f\n", theta);
  double start[2], end[2];
  int width = 1;
  line.get_line(start, end, width);
  profili C;
  C.set_start_point(start[0], start[1]);
  C.line_at_angle(image, theta, 20.0 * width, m);
  double row_step = 0;
  series.make_serie(image, C, Form1->options().setnserie, &row_step);
  w.shared_list().append_list(series);
  if (const std::string why = series.to_image(M, row_step); !why.empty()) w.warn(("profile map: " + why).c_str());
}

// Fits y = A + B x to the curve and writes A, B and the background A / (1 - B) into notem.
void fit_background(Tprofchooser& w, const profili& curve, double& A, double& B, double& bg) {
  double fit[3] = {0, 0, 0};
  curve.linear_fit(fit);
  A = fit[1];
  B = fit[2];
  bg = A / (1 - B);
  char text[160];
  std::snprintf(text, sizeof text, "A=%5.4f B=%5.4f \n backgrund %5.4f", A, B, bg);
  w.notem->Lines().Add(text);
}

// A number of dati_TMM.txt: "%f" as the file has always held, unless six decimals would lose it
// (1e-9 would read back as 0): then in exponent form, which the readers' number parsing takes too.
std::string tmm_number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", v);
  const double kept = std::round(v * 1e6) / 1e6;  // what six decimals hold
  if (v != 0 && std::isfinite(v) && !(std::fabs(kept - v) <= 1e-6 * std::fabs(v)))
    std::snprintf(text, sizeof text, "%.9e", v);
  return text;
}

// Writes "dati_TMM.txt" from arg1 (and arg2's y at arg1's x when given).
void write_tmm(Tprofchooser& w, const char* default_temperature, bool with_arg2) {
  profili* a = w.operand(1);
  profili* b = a && with_arg2 ? w.operand(2) : nullptr;
  if (a == nullptr || (with_arg2 && b == nullptr)) return;
  // arg2 is read at arg1's x (the one interpolation), so each line holds one position; a point of
  // arg1 beyond arg2's x range has no arg2 value and the file is not written.
  shared_range second;
  if (with_arg2) {
    second = read_at_x_of(*b, *a);
    if (second.dropped() > 0) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "arg1,2 profile: %d of arg1's %d points have their x outside arg2's x range (%g .. %g); every "
                    "line needs arg2 at arg1's x: dati_TMM.txt not written",
                    second.dropped(), second.asked, curve_lookup(*b).x_min(), curve_lookup(*b).x_max());
      w.warn(text);
      return;
    }
  }
  workbench_question q;
  q.row(1, "material code1").row(2, "").row(3, "temperature", default_temperature).row(4, "");
  int material = 0;
  double temperature = 0;
  if (!q.run([&] { return q.whole(1, 0, INT_MAX, material) && q.real(3, 0, DBL_MAX, temperature); })) return;
  std::FILE* f = std::fopen("dati_TMM.txt", "w");
  if (f == nullptr) {
    w.warn("cannot create dati_TMM.txt in the current folder");
    return;
  }
  std::fprintf(f, "1\t1\n");
  std::fprintf(f, "%f\t1\t1\t1\n", temperature);
  std::fprintf(f, "-999\n");
  for (int i = 0; i < a->get_len(); ++i) {
    const std::string x = tmm_number(a->get_x(i)), y = tmm_number(a->get_y(i));
    if (with_arg2)
      std::fprintf(f, "%s\t%d\t%s\t%s\n", x.c_str(), material, y.c_str(),
                   tmm_number(second.value[static_cast<size_t>(i)]).c_str());
    else
      std::fprintf(f, "%s\t%d\t%s\t1\n", x.c_str(), material, y.c_str());
  }
  if (std::fclose(f) != 0) w.warn("cannot write dati_TMM.txt");
}

}  // namespace

void Tprofchooser::profilemap1Click(ui::Component*) {
  profili* a = operand(1);
  profili* ref = a ? operand(2) : nullptr;
  immagini* image = ref ? image_operand(*this) : nullptr;
  if (image == nullptr) return;
  if (!(a->line_length() > 0)) {
    warn("profile map: arg1 is no line on the image (an imported curve, or a line whose ends coincide): no "
         "direction to adjust, nothing done");
    return;
  }
  profili B(*a);
  B.adjust_direction(*image, Form1->options().setsearchw);
  B.adjust_direction(*image, Form1->options().setsearchw);
  B.draw_line(*image);
  append(B, false);
  proflist series;
  double row_step = 0;
  series.make_serie(*image, B, Form1->options().setnserie, &row_step);
  for (int i = 0; i < series.get_count(); ++i) series.get_item(i).side_side_line(-1);
  profili reference(*ref);
  series.for_each_with(invert_against, reference);
  shared_list().append_list(series);
  immagini map;
  if (const std::string why = series.to_image(map, row_step); !why.empty()) {
    warn(("profile map: " + why + ": no map image added").c_str());
    return;
  }
  Form1->archive.add_image(map);
}

void Tprofchooser::bgcalc1Click(ui::Component*) {
  profili* a = operand(1);
  immagini* image = a ? image_operand(*this) : nullptr;
  if (image == nullptr) return;
  const profili line(*a);
  proflist series;
  immagini M;
  background_series(*this, line, *image, series, M);
  if (M.nx < 4 || M.ny < 3) {
    warn("the profile map is too small for a background estimate");
    return;
  }
  const int w = line.get_width();
  const int R = M.nx, C = M.ny;
  if (w < 1 || w >= C - 1) {
    warn("the profile width does not fit the profile map");
    return;
  }
  profili c, d, e;
  M.set_roi({0, 1, w, R - 1});
  c.sum_along_x(M);
  M.set_roi({w, 1, C, R - 1});
  d.sum_along_x(M);
  e.arg1_vs_arg2(c, d);
  e.sort_x();
  append(e, false);
  double A, B, bg;
  fit_background(*this, e, A, B, bg);
  workbench_question q;
  q.row(1, "offset", offset_text(bg)).row(2, "average ratio", value_text(1 / B));
  float offset = 0;
  if (q.run([&] { return q.single(1, -FLT_MAX, FLT_MAX, offset); })) image->set_background(offset);
  Form1->archive.add_image(M);
}

void Tprofchooser::bgcalcmin1Click(ui::Component*) {
  profili* a = operand(1);
  immagini* image = a ? image_operand(*this) : nullptr;
  if (image == nullptr) return;
  // The profiles are taken with no background subtracted; a refusal gives the image its own back.
  const float background_before = image->get_background();
  image->set_background(0.0f);
  const profili line(*a);
  proflist series;
  immagini M;
  background_series(*this, line, *image, series, M);
  if (series.get_count() < 3) {
    image->set_background(background_before);
    warn("the profile map has too few profiles for a background estimate");
    return;
  }
  proflist inner;
  for (int i = 1; i + 1 < series.get_count(); ++i) inner.add(series.get_item(i));
  const int n = inner.get_count();
  std::vector<double> bottom(static_cast<size_t>(n)), top(static_cast<size_t>(n));
  inner.for_each_out(dip_levels, bottom.data(), top.data());
  profili minima, maxima, f;
  for (int i = 0; i < n; ++i) {
    minima.add_point(i, bottom[static_cast<size_t>(i)]);
    maxima.add_point(i, top[static_cast<size_t>(i)]);
  }
  minima.set_name("minima");
  maxima.set_name("maxima");
  f.arg1_vs_arg2(minima, maxima);
  f.sort_x();
  append(minima, false);
  append(maxima, false);
  append(f, false);
  double A, B, bg;
  fit_background(*this, f, A, B, bg);
  workbench_question q;
  q.row(1, "offset", offset_text(bg)).row(2, "average ratio", value_text(B));
  q.q->question3->SetCaption("chi square");
  float offset = 0;
  if (q.run([&] { return q.single(1, -FLT_MAX, FLT_MAX, offset); })) image->set_background(offset);
  Form1->archive.add_image(M);
  refresh_list();
}

void Tprofchooser::Assigndefoci1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  if (Form1->archive.count() == 0) {
    warn("no image in the archive");
    return;
  }
  workbench_question q;
  q.row(1, "first image").row(2, "");
  const int images = Form1->archive.count();
  // One defocus per image from the first on; points beyond the last image are not assigned.
  int start = 0;
  if (!q.run([&] { return q.whole(1, 0, images - 1, start); })) return;
  const int n = std::min(a->get_len(), images - start);
  for (int i = 0; i < n; ++i) Form1->archive.get_image(start + i).set_param(static_cast<float>(a->get_x(i)), 11);
  if (n < a->get_len()) {
    char text[200];
    std::snprintf(text, sizeof text, "Assign defoci: %d of %d defoci assigned, the archive ends at image %d", n,
                  a->get_len(), images - 1);
    warn(text);
  }
}

void Tprofchooser::CALCInN1Click(ui::Component*) {
  profili* strain = finite_operand(1, "strain-d->In & N");
  profili* amplitude = strain ? finite_operand(2, "strain-d->In & N") : nullptr;
  if (amplitude == nullptr) return;
  workbench_question q;
  q.row(1, "offset DF");
  float offset = 0;
  if (!q.run([&] { return q.single(1, -FLT_MAX, FLT_MAX, offset); })) return;
  const profili S(*strain), A(*amplitude);
  if (const std::string why = shared_x_refusal("strain-d->In & N", S, A); !why.empty()) {
    warn(why.c_str());
    return;
  }
  profili In, N;
  if (in_n_from_profiles(S, A, In, N, 0, offset) != 0) {
    warn("offset DF must differ from 1");
    return;
  }
  append(In, false);
  append(N, false);
}

void Tprofchooser::manualInN1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "strain (%)").row(2, "df");  // the strain in percent: 0.31 for 0.31 %
  double strain = 0, df = 0;
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, strain) && q.real(2, -DBL_MAX, DBL_MAX, df); })) return;
  const float k[2] = {static_cast<float>(Form1->options().DFx), static_cast<float>(Form1->options().DFy)};
  double X[2], Y[2];
  if (in_n_from_values(strain, df, X, Y, k) != 0) {
    warn("the sensitivities DFx and DFy (Options) must be non-zero and must separate indium from nitrogen");
    return;
  }
  std::printf("x1=%f  x2=%f y1=%f y2=%f\n", X[0], X[1], Y[0], Y[1]);
}

void Tprofchooser::limitfind1Click(ui::Component*) {
  profili* a = operand(1);
  if (a == nullptr) return;
  workbench_question q;
  q.row(1, "first image").row(2, "");
  float v = 0;
  if (!q.run([&] { return q.single(1, -FLT_MAX, FLT_MAX, v); })) return;
  if (selected_count() == 1) {
    double x[2] = {-1e10, -1e10};
    a->find_crossings(v, x, 2);
    std::printf("x1 =%f x2 =%f \n", x[0], x[1]);
    return;
  }
  profili first, second;
  proflist& list = shared_list();
  int k = 0;
  for (int i = 0; i < list.get_count(); ++i) {
    if (!elenco->Selected(i)) continue;
    ++k;
    double x[2] = {-1e10, -1e10};
    list.get_item(i).find_crossings(v, x, 2);
    first.add_point(k, x[0]);
    second.add_point(k, x[1]);
  }
  if (k > 0) {
    first.set_name("interface1");
    second.set_name("interface2");
  }
  append(first, false);
  append(second, false);
}

// Looks up every point of arg1 (with arg2's y at the same x, over the x range both share) in the
// two archive maps arg1 and arg2; the two results hold the physical x and y of the best-matching
// pixel.
void Tprofchooser::extractxy1Click(ui::Component*) {
  // A level that is no number matches no pixel of the maps.
  profili* a = finite_operand(1, "extract xy");
  profili* b = a ? finite_operand(2, "extract xy") : nullptr;
  if (b == nullptr) return;
  if (!Form1->archive.has_arg(1) || !Form1->archive.has_arg(2)) {
    warn("two maps are needed as arg1 and arg2 of the archive");
    return;
  }
  const immagini& map_a = Form1->archive.get_arg(1);
  const immagini& map_b = Form1->archive.get_arg(2);
  // The two maps are read at the same pixels.
  if (!operands_agree(map_a, "map arg1", map_b, "map arg2", agree_size)) return;
  if (const std::string why = shared_x_refusal("extract xy", *a, *b); !why.empty()) {
    warn(why.c_str());
    return;
  }
  const shared_range second = read_at_x_of(*b, *a);
  std::vector<double> xs, x_found, y_found;
  for (size_t k = 0; k < second.at.size(); ++k) {
    const double target[2] = {a->get_y(second.index[k]), second.value[k]};
    double xy[2];
    find_xy_from_maps(target, xy, map_a, map_b);
    xs.push_back(second.at[k]);
    x_found.push_back(xy[0]);
    y_found.push_back(xy[1]);
  }
  profili x_of = *a, y_of = *a;
  x_of.set_data(xs.data(), x_found.data(), static_cast<int>(xs.size()));
  y_of.set_data(xs.data(), y_found.data(), static_cast<int>(xs.size()));
  append(x_of, false);
  append(y_of, true);
}

void Tprofchooser::arg1profile1Click(ui::Component*) { write_tmm(*this, "0", false); }

void Tprofchooser::arg12profile1Click(ui::Component*) { write_tmm(*this, "10", true); }
