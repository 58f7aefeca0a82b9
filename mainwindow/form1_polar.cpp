// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Trasform > Polar: arg1 unrolled about a centre into rows of radius and columns of angle,
// rebuilt into Cartesian form, and analysed for its angular frequencies (the power spectrum of the
// polar image averaged over its rows), also while the image is shifted step by step.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/synthesis_bounds.h"
#include "mainwindow/tool_question.h"
#include "platform/ui/application.h"
#include "processing/polar_filter.h"

void TForm1::merge_polar_rows(std::vector<ui::MenuRow>& rows) {
  ui::merge_rows(rows, "Trasform1", "Trasform",
                 {{"Polar1",
                   "Polar",
                   {},
                   {
                       {"makepolar1", "make polar", ui::bind(this, &TForm1::makepolar1Click)},
                       {"makeunpolar1", "make unpolar", ui::bind(this, &TForm1::makeunpolar1Click)},
                       {"makeunpolarr21", "make unpolar r^2", ui::bind(this, &TForm1::makeunpolarr21Click)},
                       {"makeunpolar21", "make unpolar2", ui::bind(this, &TForm1::makeunpolar21Click)},
                       {"analizeunpolar1", "analize unpolar", ui::bind(this, &TForm1::analizeunpolar1Click)},
                       {"filterpolarfreq1", "filter polar freq", ui::bind(this, &TForm1::filterpolarfreq1Click)},
                       {"Analizevsshift1", "Analize vs shift", ui::bind(this, &TForm1::Analizevsshift1Click)},
                   }}});
}

namespace {

// The polar layouts about a centre are zoom x half the rows square: at least one row is needed,
// and the square must be an image that fits in memory.
bool polar_size_ok(const immagini& source, double zoom) {
  const double side = std::floor(zoom * (source.nx / 2));
  if (!(side >= 1)) {
    ::Application.message_box("the image is too small for a polar layout", "guarda");
    return false;
  }
  return synthesis_bounds::new_image_fits(side, side, "the polar layout (zoom x half the rows)");
}

// A polar map's columns span one turn: read in turns, its transform along the angle counts cycles
// per turn, so that the n-fold order of a pattern reads n.
void angles_in_turns(immagini& P) {
  P.size_y = 1.0;
  std::snprintf(P.unit_y, sizeof P.unit_y, "turn");
}

// The row-averaged power of P as a function of the column; x shifted so that the zero angular
// frequency (column n/2 after the quadrant swap) lies at 0.
void centre_curve_by_count(profili& Y) {
  const int n = Y.get_len();
  if (n < 1) return;
  profili shifted;
  shifted.translate(Y, -Y.get_x(n / 2), 0);
  Y = shifted;
}

}  // namespace

void TForm1::makepolar1Click(ui::Component*) {
  tool_question q({{nullptr, "4"}},
                  {{0, "up to 360", 0}, {2, "simmetrize", 1}, {3, "log", 1}, {4, "jac", 0}});
  // The log factor divides the logarithm of the radius: the log layout checks its range below.
  float log_factor = 0;
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, log_factor); })) return;
  immagini& source = archive.get_arg(1);
  // The log layout puts radius rho at row (ln(rho / 2N) / f + 1) 1.2 N of the N rows: only a factor
  // f from 0 to 6 ln(2N) (exclusive) brings any radius of 1 or more onto a row.
  if (!q.checked(2) && q.checked(3)) {
    const double f = log_factor, most = 6 * std::log(2.0 * std::max(source.nx, 1));
    if (!(f > 0 && f < most)) {
      char text[200];
      std::snprintf(text, sizeof text, "make polar: the log factor must be above 0 and below %.4g on this image: nothing added",
                    most);
      ::Application.message_box(text, "guarda");
      return;
    }
  }
  immagini result;
  if (q.checked(2))
    result.make_polar(source, 2, q.checked(4) ? 1 : 0);
  else
    result.make_polar2(source, 1.0f + (q.checked(0) ? 1.0f : 0.0f), q.checked(4) ? 1 : 0,
                       q.checked(3) ? 1 : 0, log_factor);
  archive.add_image(result);
  refresh_plot();
}

void TForm1::makeunpolar1Click(ui::Component*) {
  immagini& source = archive.get_arg(1);
  if (!polar_size_ok(source, 1)) return;
  immagini result;
  result.make_unpolar(source, 1);
  archive.add_image(result);
  refresh_plot();
}

void TForm1::makeunpolarr21Click(ui::Component*) {
  immagini& source = archive.get_arg(1);
  if (!polar_size_ok(source, 1)) return;
  immagini result;
  result.make_unpolar(source, 2);
  archive.add_image(result);
  refresh_plot();
}

void TForm1::makeunpolar21Click(ui::Component*) {
  tool_question q({{"zoom", "1"}, {"radial log factor", "4"}},
                  {{0, "sqrt (r)", 0}, {1, "sqrt (r)", 0}, {2, "log (r)", 1}, {3, "jacobian", 0}});
  double zoom = 0;
  float log_factor = 0;
  if (!q.run([&] { return q.real(0, DBL_MIN, FLT_MAX, zoom) && q.real(1, FLT_MIN, FLT_MAX, log_factor); })) return;
  immagini& source = archive.get_arg(1);
  if (!polar_size_ok(source, zoom)) return;
  const int mode = 1 + (q.checked(0) ? 1 : 0) + (q.checked(1) ? 1 : 0) + 3 * (q.checked(2) ? 1 : 0);
  immagini result;
  result.analyse_unpolar(source, static_cast<float>(mode), static_cast<float>(zoom), 1, log_factor,
                         q.checked(3) ? 1 : 0);
  archive.add_image(result);
  refresh_plot();
}

void TForm1::analizeunpolar1Click(ui::Component*) {
  immagini& source = archive.get_arg(1);
  if (!polar_size_ok(source, 1)) return;
  immagini P;
  P.analyse_unpolar(source, 4, 1, 1, 8, 1);
  archive.add_image(P);
  angles_in_turns(P);
  if (P.fft_own_inplace_plus() != 0) {
    ::Application.message_box("the polar image is not a power of two in size: no transform", "guarda");
    return;
  }
  immagini S;
  S.square(P);
  P.swap_quadrants(S);
  P.reset_roi();
  archive.add_image(P);
  profili Y;
  if (Y.sum_along_y(P) != 0) return;
  centre_curve_by_count(Y);
  profiles.add(Y);
  refresh_plot();
}

void TForm1::filterpolarfreq1Click(ui::Component*) {
  immagini& source = archive.get_arg(1);
  // The polar image has as many angle columns as the source has rows; with none the size check
  // below refuses the command, so the fields are not read.
  const int columns = static_cast<int>(std::floor(2 * (source.nx / 2)));
  // Proposed: the angular frequency 200, or on a polar image of fewer than 1000 columns a fifth
  // of its columns (well inside the band its rows hold, at least 1).
  const int proposed = columns >= 2 ? std::max(1, std::min(200, columns / 5)) : 200;
  tool_question q({{"freq", std::to_string(proposed)}, {"delta", "0"}});
  int f = 0, d = 0;
  if (!q.run([&] { return columns < 1 || (q.whole(0, -(columns - 1), columns - 1, f) && q.whole(1, 0, columns, d)); }))
    return;
  if (!polar_size_ok(source, 2)) return;
  // The rings are laid about the middle of arg1's region: about a point off the image every ring
  // lies beyond the image, where the layout holds nothing.
  const image_rect drawn = source.roi();
  if (drawn.right > drawn.left && drawn.bottom > drawn.top) {
    const int row = (drawn.top + drawn.bottom) / 2, column = (drawn.left + drawn.right) / 2;
    if (row < 0 || row >= source.nx || column < 0 || column >= source.ny) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "filter polar freq: the middle of arg1's region (row %d, column %d) lies off the %d x %d image: "
                    "draw the region on it; nothing done",
                    row, column, source.nx, source.ny);
      ::Application.message_box(text, "guarda");
      return;
    }
  }
  // Each row's transform spreads a pixel that is no number over the whole row.
  if (!operand_finite(source, "arg1", "filter polar freq")) return;
  immagini P;
  P.make_unpolar_scaled(source, 1, 2, 1);
  if (filter_polar_rows(P, f, d) != 0) {
    ::Application.message_box("the row transform cannot be planned for this size", "guarda");
    return;
  }
  archive.add_image(P);
  immagini Q;
  Q.make_polar(archive.get_arg(1), 2, 0);
  char name[64];
  std::snprintf(name, sizeof name, "filt %d +- %d", f, d);
  Q.set_name(name);
  archive.add_image(Q);
  refresh_plot();
}

void TForm1::Analizevsshift1Click(ui::Component*) {
  tool_question q({{" max", "501"}, {" step", "50"}}, {{0, "dir 1", 0}});
  double m = 0, t = 0;
  // The shifts run from 0 up to max: a max of 0 or below has no shift to show.
  if (!q.run([&] { return q.real(0, DBL_MIN, FLT_MAX, m) && q.real(1, DBL_MIN, FLT_MAX, t); })) return;
  const immagini B(archive.get_arg(1));
  if (!polar_size_ok(B, 1)) return;
  // Each step appends an image of B's size: the shifts wrap around the image, so more steps than
  // its pixels along the shift only repeat; the count is also bounded by the memory, and counted
  // in integers so that a step too small to move v still ends.
  const bool along_columns = q.checked(0);
  const double steps = m > 0 ? std::ceil(m / t) : 0.0;
  const double bytes = 8.0 * std::max(1, B.nx) * std::max(1, B.ny);
  const double most = std::min(synthesis_bounds::images_that_fit(bytes), static_cast<double>(along_columns ? B.ny : B.nx));
  if (!synthesis_bounds::count_within(steps, 0, most, "the number of steps (max / step)")) return;
  for (long k = 0; k < static_cast<long>(steps); k++) {
    const double v = k * t;
    if (!(v < m)) break;
    immagini I;
    const int shift = static_cast<int>(v);
    if (along_columns)
      I.translate(B, 0, shift);
    else
      I.translate(B, shift, 0);
    I.roi_centre();
    const float rho = I.pixel_to_length_centred((I.roi().right - I.roi().left) / 2.0, 0, 0);
    const int origin[2] = {0, 0};
    immagini swapped;
    swapped.unswap_quadrants(I);  // the middle to (0, 0) for the mask, then back
    swapped.mask_circle(origin, rho, 1);
    I.swap_quadrants(swapped);
    archive.add_image(I);
    immagini P;
    P.analyse_unpolar(I, 4, 1, 1, 8, 1);
    angles_in_turns(P);
    if (P.fft_inplace_plus() != 0) {
      ::Application.message_box("the polar image cannot be transformed", "guarda");
      return;
    }
    immagini S;
    S.square(P);
    P.swap_quadrants(S);
    P.reset_roi();
    profili Y;
    Y.clear();
    if (Y.sum_along_y(P) != 0) return;
    // The zero order sits at point n/2 of the swapped spectrum: shifted to 0, the n-fold order reads n.
    const int n = Y.get_len();
    profili shifted;
    shifted.translate(Y, -Y.get_x(n / 2), 0);
    char name[64];
    std::snprintf(name, sizeof name, "analysis shift %f", v);
    shifted.set_name(name);
    profiles.add(shifted);
  }
  refresh_plot();
}
