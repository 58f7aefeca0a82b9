// SPDX-License-Identifier: GPL-3.0-or-later
// The Fourier side of the Operations menu that works with the cosine edge window and the spot
// filters, and the Fourier tool buttons: 18 (transform; right: diffractogram), 15's right button
// (real quadrant swap), 20 (spot filter placed with the region) and 24 (Wiener filter).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/maximas.h"
#include "foundation/small_numeric.h"
#include "foundation/value_text.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "image/zero_frequency.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

using namespace operations;

void TForm1::wire_fourier_buttons() {
  wire_tool_button(18, ui::bind(this, &TForm1::ToolButton18Click));
  wire_tool_button(20, ui::bind(this, &TForm1::ToolButton20Click));
  wire_tool_button(24, ui::bind(this, &TForm1::ToolButton24Click));
  if (tool_buttons[18]) tool_buttons[18]->OnMouseUp = ui::bind(this, &TForm1::ToolButton18MouseUp);
  if (tool_buttons[15]) tool_buttons[15]->OnMouseDown = ui::bind(this, &TForm1::ToolButton15MouseDown);
  if (tool_buttons[20]) tool_buttons[20]->OnMouseDown = ui::bind(this, &TForm1::ToolButton20MouseDown);
  if (tool_buttons[24]) tool_buttons[24]->OnMouseUp = ui::bind(this, &TForm1::ToolButton24MouseUp);
}

namespace {

// x1 multiplied by the cosine window that falls to zero at its edges.
immagini windowed(const immagini& x1) {
  immagini w;
  w.cosine_edges(x1);
  return x1.mul(w);
}

// A position reduced into 0 .. n - 1 when it reaches n.
double wrap_once(double v, int n) { return v >= n ? v - n : v; }

// The stored position of position p of the centred layout (stored k shown at (k + n/2) mod n).
double stored_of_centred(double p, int n) { return wrap_once(p + (n - n / 2), n); }

// The filters take the centre as whole pixels: round to the nearest rather than truncate, so a
// centroid a hair below an integer does not land one pixel off.
void round_centre(float centre[2]) {
  centre[0] = std::floor(centre[0] + 0.5f);
  centre[1] = std::floor(centre[1] + 0.5f);
}

// The length (in a's units) of an offset of dr rows and dc columns: each axis has its own pixel
// size, so on an oblong transform a pixel of rows and one of columns are different lengths.
double offset_length(const immagini& a, double dr, double dc) {
  const double lr = a.pixel_to_length_centred(dr, 1, 0), lc = a.pixel_to_length_centred(dc, 0, 0);
  return std::sqrt(lr * lr + lc * lc);
}

// Length from the centre of the image of the point a quarter into the region: the radius the
// "std" choice derives from.
double quarter_distance(const immagini& a) {
  const int w = a.roi().right - a.roi().left, h = a.roi().bottom - a.roi().top;
  return offset_length(a, a.roi().top + h / 4.0 - a.nx / 2.0, a.roi().left + w / 4.0 - a.ny / 2.0);
}

// The largest value of the centred transform inside its region, as array pixels of the centred
// layout (row, column); m is placed there.
void place_at_largest(immagini& swapped, maximas& m) {
  float stats[8];
  swapped.statistics(stats, 1);
  m.set(static_cast<int>(stats[6]), static_cast<int>(stats[7]), stats[2], 0);
}

// The centroid (row, column) of the spot at the maximum m of b (the centred layout, with the
// region drawn about the spot) within +-half pixels: the moduli inside the region, whatever b
// shows (a logarithmic display would make the empty background weigh). A window with no spot in
// it (all zeros) leaves the maximum where it is.
void spot_position(const maximas& m, const immagini& b, double half, double& row, double& column) {
  const vettore start = m.position();
  row = start.x;
  column = start.y;
  const int n = std::isfinite(half) && half > 0 ? static_cast<int>(std::min(half, 4096.0)) : 0;
  maximas::spot_centroid(maximas::region_moduli(b, 0), static_cast<int>(start.x), static_cast<int>(start.y), n, row,
                         column);
}

// The frame the spot filters work in: the transform's planes rolled so that its zero frequency
// (the centre it records, see zero_frequency_pixel) lies at pixel (0, 0), and its region (stored
// pixels) given as the centred display of that order shows it. So a spot framed on a transform in
// natural order, on a centred display of it, or on one whose data are already swapped is the same
// spot.
struct spot_frame {
  int row = 0, column = 0;  // the stored pixel of the zero frequency
  image_rect region;        // the region as stored
};

void roll_planes(immagini& a, int rows, int columns) {
  if (rows == 0 && columns == 0) return;
  immagini t;
  t.translate(a, rows, columns);
  for (int i = 0; i < a.nx; i++) {
    std::memcpy(a.re[i], t.re[i], sizeof(float) * static_cast<size_t>(a.ny));
    if (a.type == 2 && a.im != nullptr && t.im != nullptr)
      std::memcpy(a.im[i], t.im[i], sizeof(float) * static_cast<size_t>(a.ny));
  }
}

// False, with a message, when the region runs over the highest frequencies, where the centred
// display of the transform wraps round.
bool to_spot_frame(immagini& a, spot_frame& frame, const char* command) {
  zero_frequency_pixel(a, frame.row, frame.column);
  // The region as framed: one over the stored edge runs on past it (see stored_region_of_view).
  frame.region = a.roi();
  if (frame.region.right <= frame.region.left || frame.region.bottom <= frame.region.top) frame.region = a.roi_pixels();
  auto axis = [](int lo, int hi, int n, int zero, int& shown_lo, int& shown_hi) {
    if (lo < 0 || lo >= n || hi - lo > n) {  // partly off the image: the part on it
      lo = std::clamp(lo, 0, n);
      hi = std::clamp(hi, lo, n);
    }
    if (hi - lo >= n) {
      shown_lo = 0, shown_hi = n;
      return true;
    }
    const int s = (((lo - zero + n / 2) % n) + n) % n;
    if (s + (hi - lo) > n) return false;
    shown_lo = s, shown_hi = s + (hi - lo);
    return true;
  };
  image_rect shown;
  if (!axis(frame.region.left, frame.region.right, a.ny, frame.column, shown.left, shown.right) ||
      !axis(frame.region.top, frame.region.bottom, a.nx, frame.row, shown.top, shown.bottom)) {
    Application.message_box(std::string(command) +
                                ": the region runs over the highest frequencies, where the centred transform wraps "
                                "round: frame the spot on one side of them; nothing done",
                            "guarda", ui::mbOk);
    return false;
  }
  roll_planes(a, -frame.row, -frame.column);
  a.set_roi(shown);
  return true;
}

// Back from the spot frame: the zero frequency where it was, the region as stored.
void from_spot_frame(immagini& a, const spot_frame& frame) {
  roll_planes(a, frame.row, frame.column);
  a.set_roi(frame.region);
}

// A copy of x1 whose region is the one the filters take: no region drawn (a click leaves
// {0,0,0,0}) is the whole image.
immagini with_region_or_whole(const immagini& x1) {
  immagini a = copy_of(x1);
  const image_rect& r = a.roi();
  if (r.right <= r.left || r.bottom <= r.top) a.set_roi(a.roi_pixels());
  return a;
}

immagini swapped_with_region(const immagini& a) {
  immagini b;
  b.swap_quadrants(a);
  b.set_roi(a.roi());
  b.zoom = 1.0;
  return b;
}

// A diffractogram is a transform whichever engine made it: the library's in-place transform
// leaves the units and centre of the image, so they are given here as the own transform gives
// them (reciprocal units, the centre in the middle), for the read-out to measure frequencies.
void mark_as_transform(immagini& d) {
  d.centre_at_middle();
  if (std::strcmp(d.unit_x, "A") == 0) std::strcpy(d.unit_x, "1/A");
  if (std::strcmp(d.unit_y, "A") == 0) std::strcpy(d.unit_y, "1/A");
}

}  // namespace

// Operations > Fourier > diffractogram: the windowed image, then its transform.
void TForm1::diffractogram1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // A pixel that is not a finite number spreads over the whole transform: refused before the
  // windowed image is added, so that no half of the result stands.
  if (!operand_finite(archive.get_arg(1), "arg1", "diffractogram")) return;
  immagini d = windowed(archive.get_arg(1));
  archive.add_image(d);
  if (d.fft_inplace_plus() != 0) {
    transform_failed(d);
    return;
  }
  mark_as_transform(d);
  archive.add_image2(d);
}

// Operations > Fourier > rem edges
void TForm1::remedges1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.add_image(windowed(archive.get_arg(1)));
}

// Tool button 18: the transform of arg1 into the second list.
void TForm1::ToolButton18Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  if (r.fft_backward(archive.get_arg(1)) == 0) {
    archive.add_image2(r);
    // The transform is arg1 now: the histogram and the status texts follow it.
    refresh_plot();
    update_status();
  } else {
    transform_failed(archive.get_arg(1));
  }
}

// Tool button 18, right button: the diffractogram alone, shown centred.
void TForm1::ToolButton18MouseUp(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button != ui::mbRight) return;
  if (!operands_ready(archive, false)) return;
  immagini d = windowed(archive.get_arg(1));
  if (d.fft_inplace_plus() != 0) {
    transform_failed(d);
    return;
  }
  mark_as_transform(d);
  d.toggle_centred();
  archive.add_image2(d);
  refresh_plot();
  update_status();
}

// Tool button 15, right button: the quadrants really swapped (the click only changes the display).
void TForm1::ToolButton15MouseDown(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button != ui::mbRight) return;
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.swap_quadrants(archive.get_arg(1));
  r.toggle_centred();
  archive.add_image(r);
}

// Operations > Fourier > Freq. filter (FT) > single spot
// Keeps one spot of a centred transform: the region marks it, the radius comes from the region's
// width (or, with "std", from its distance to the centre), and with "centered" the centre moves
// to the centroid of the brightest pixel in the region.
void TForm1::singlespot1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // The spot is placed at the largest value of the region, which a pixel that is no number hides.
  if (!operand_finite(archive.get_arg(1), "arg1", "single spot")) return;
  immagini a = with_region_or_whole(archive.get_arg(1));
  spot_frame frame;
  if (!to_spot_frame(a, frame, "single spot")) return;
  const int w = a.roi().right - a.roi().left, h = a.roi().bottom - a.roi().top;
  // Every digit of the default radius, read back as the double the filter uses.
  const std::string text = value_text(static_cast<double>(a.pixel_to_length_centred(w / 2.0f, 0, 0)));
  float centre[2] = {static_cast<float>(stored_of_centred(a.roi().top + h / 2, a.nx)),
                     static_cast<float>(stored_of_centred(a.roi().left + w / 2, a.ny))};
  prepare_question(" radius in A-1", text.c_str(), nullptr, nullptr);
  quest_form->show_check(0, "smooth");
  quest_form->show_check(2, "std");
  quest_form->show_check(4, "centered");
  quest_form->checks[0]->SetChecked(true);
  quest_form->checks[4]->SetChecked(true);
  answers ans;
  if (!run_question(ans)) return;
  const bool smooth = quest_form->checks[0]->Checked();
  const bool std_radius = quest_form->checks[2]->Checked();
  const bool centred = quest_form->checks[4]->Checked();
  double radius = ans.a;
  if (std_radius) radius = quarter_distance(a) * 0.5 / 1.77;
  if (radius < 0) {
    Application.message_box("the radius must be 0 or more: nothing done", "guarda", ui::mbOk);
    return;
  }
  if (centred) {
    immagini b = swapped_with_region(a);
    maximas m;
    place_at_largest(b, m);
    double row = 0, column = 0;
    spot_position(m, b, 5, row, column);
    centre[0] = static_cast<float>(stored_of_centred(row, a.nx));
    centre[1] = static_cast<float>(stored_of_centred(column, a.ny));
  }
  round_centre(centre);
  if (smooth) {
    a.filter_radial(gauss_weight, centre, static_cast<float>(radius));
  } else {
    const int c[2] = {static_cast<int>(centre[0]), static_cast<int>(centre[1])};
    a.mask_circle(c, static_cast<float>(radius), 1);
  }
  from_spot_frame(a, frame);
  archive.add_image2(a);
}

namespace {

// Length from the zero frequency of the array position `centre` (row, column).
double spot_distance(const immagini& a, const float centre[2]) {
  const int r = (static_cast<int>(centre[0]) + a.nx / 2) % std::max(a.nx, 1);
  const int c = (static_cast<int>(centre[1]) + a.ny / 2) % std::max(a.ny, 1);
  return offset_length(a, r - a.nx / 2, c - a.ny / 2);
}

// The spot filter of tool button 20 on a copy of x1; the click (console) and the right button
// differ in the radius they take.
bool spot_filter(const immagini& x1, int filter_choice, bool click, immagini& a) {
  a = with_region_or_whole(x1);
  spot_frame frame;
  if (!to_spot_frame(a, frame, "spot filter")) return false;
  const int w = a.roi().right - a.roi().left;
  immagini b = swapped_with_region(a);
  maximas m;
  place_at_largest(b, m);
  double row = 0, column = 0;
  spot_position(m, b, w * 0.5, row, column);
  float centre[2] = {static_cast<float>(row), static_cast<float>(column)};
  if (click) std::printf("c= %f %f\n", centre[0], centre[1]);
  centre[0] = static_cast<float>(stored_of_centred(centre[0], a.nx));
  centre[1] = static_cast<float>(stored_of_centred(centre[1], a.ny));
  if (click) std::printf("c swap= %f %f\n", centre[0], centre[1]);
  std::printf("radius was %f \n", w * 0.5);
  float radius = click ? a.pixel_to_length_centred(w / 2.0, 0, 0) : static_cast<float>(quarter_distance(a) * 0.5 / 1.77);
  // The spot keeps to itself: the filter is no wider than a third of the spot's distance from
  // the zero frequency, and nothing outside the region drawn about the spot stays. A filter as
  // wide as the region takes in the zero beam, which dwarfs the spot and stripes its phase.
  round_centre(centre);
  const double g = spot_distance(a, centre);
  if (g > 0) radius = std::min(radius, static_cast<float>(g / 3));
  radial_shape_fn f = filter_choice == 0 ? gauss_weight : filter_choice == 1 ? gauss4_weight : step_weight;
  a.filter_radial(f, centre, radius);
  const image_rect& R = a.roi();
  if (R.right > R.left && R.bottom > R.top)
    for (int i = 0; i < a.nx; i++)
      for (int j = 0; j < a.ny; j++) {
        const int ci = (i + a.nx / 2) % a.nx, cj = (j + a.ny / 2) % a.ny;
        if (ci >= R.top && ci < R.bottom && cj >= R.left && cj < R.right) continue;
        a.re[i][j] = 0;
        if (a.im) a.im[i][j] = 0;
      }
  from_spot_frame(a, frame);
  return true;
}

}  // namespace

// Tool button 20: the spot filter about the brightest spot in the region.
void TForm1::ToolButton20Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_finite(archive.get_arg(1), "arg1", "spot filter")) return;
  immagini r;
  if (spot_filter(archive.get_arg(1), options().filterset2, true, r)) archive.add_image2(r);
}

// Tool button 20, right button: the same with the radius from the region's distance to the centre.
void TForm1::ToolButton20MouseDown(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button != ui::mbRight) return;
  if (!operands_ready(archive, false)) return;
  if (!operand_finite(archive.get_arg(1), "arg1", "spot filter")) return;
  immagini r;
  if (spot_filter(archive.get_arg(1), options().filterset2, false, r)) archive.add_image2(r);
}
