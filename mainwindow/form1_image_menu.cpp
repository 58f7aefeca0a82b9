// SPDX-License-Identifier: GPL-3.0-or-later
// The Image menu and the Extra menu's calibrate, swap units and CENTRE entries: header and
// statistics of arg1, single header values, overlays, pixel-size calibration (typed, copied, from
// a line of known length or from a Bragg spot of the transform), the centre of centred display,
// and bodies of revolution.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/maximas.h"
#include "foundation/value_text.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/tool_question.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/application.h"

namespace {

constexpr const char* revolution_file = "rot3D.txt";

}  // namespace

std::vector<ui::MenuRow> TForm1::image_command_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"draw1", "draw", {}, {{"setcolormap1", "set_colormap", h(&TForm1::setcolormap1Click)}}},
      {"add1",
       "add",
       {},
       {
           {"scalex1", "scale_x", h(&TForm1::scalex1Click)},
           {"scaley1", "scale_y", h(&TForm1::scaley1Click)},
           {"colorscale1", "colorscale", h(&TForm1::colorscale1Click)},
           {"extcolscale1", "ext colscale", h(&TForm1::extcolscale1Click)},
       }},
      {"calibrate2",
       "calibrate",
       {},
       {
           {"directly1", "directly", h(&TForm1::calibrate1Click)},
           {"setxy2", "set x-y pix size", h(&TForm1::setxy1Click)},
           {"Copypixsize1", "Copy pix size", h(&TForm1::copycal1Click)},
           {"Pastepixsize1", "Paste pix size", h(&TForm1::pastecal1Click)},
       }},
      {"details1", "details", h(&TForm1::details1Click)},
      {"aberration1", "aberrations", h(&TForm1::aberration1Click)},
      {"statistics1", "statistics", h(&TForm1::statistics1Click)},
      {"norm1", "norm", h(&TForm1::norm1Click)},
      {"setparam1", "set param", h(&TForm1::setparam1Click)},
      {"export3D1",
       "export3D",
       {},
       {
           {"coordinval1", "coordin.+val", h(&TForm1::export3D1Click)},
           {"layered1", "layered", h(&TForm1::layered1Click)},
           {"to3DIMage1", "to 3DIMage", h(&TForm1::to3DIMage1Click)},
       }},
  };
}

std::vector<ui::MenuRow> TForm1::extra_calibration_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"calibrate1",
       "calibrate",
       {},
       {
           {"directly2", "directly ", h(&TForm1::calibrate1Click)},
           {"Fourier2", "Fourier", h(&TForm1::Fourier2Click)},
           {"setxy1", "set x-y pixsize", h(&TForm1::setxy1Click)},
           {"copycal1", "copy pix size", h(&TForm1::copycal1Click)},
           {"pastecal1", "paste pix size", h(&TForm1::pastecal1Click)},
       }},
      {"swapunits1", "swap units", h(&TForm1::swapunits1Click)},
      {"CENTRE1", "CENTRE", {}, {{"centre1", "centre", h(&TForm1::centre1Click)}}},
  };
}

// ---------------------------------------------------------------- overlays

void TForm1::setcolormap1Click(ui::Component*) { show_colour_scale(256, 64); }

void TForm1::scalex1Click(ui::Component*) {
  archive.get_arg(1).toggle_scale_bar(0);
  archive.draw_arg1();
}

void TForm1::scaley1Click(ui::Component*) {
  archive.get_arg(1).toggle_scale_bar(1);
  archive.draw_arg1();
}

void TForm1::colorscale1Click(ui::Component*) {
  archive.get_arg(1).toggle_colour_scale();
  set_colour_scale_option(options().colorscal, 3);
  set_colour_scale_option(options().ndig, 0);
  set_colour_scale_option(options().expnot, 1);
  set_colour_scale_option(options().percnot, 2);
  set_colour_scale_option(options().csize, 4);
  archive.draw_arg1();
}

void TForm1::extcolscale1Click(ui::Component*) {
  immagini result;
  result.extend_for_colour_scale(archive.get_arg(1));
  archive.add_image(result);
  refresh_plot();
}

// ---------------------------------------------------------------- calibration

void TForm1::calibrate1Click(ui::Component*) {
  ::Application.message_box("select point (double click)", "guarda");
  pick_mode = 4;
}

// The log of the centred transform goes to the archive; a double click near a Bragg spot then
// calibrates the source image (pick 9).
void TForm1::Fourier2Click(ui::Component*) {
  immagini& source = archive.get_arg(1);
  if (!source.is_pow2() || source.nx < 2 || source.ny < 2) {
    ::Application.message_box("Fourier calibration needs an image whose sizes are powers of two", "guarda");
    return;
  }
  immagini A;
  if (A.fft_own(source) != 0) {
    ::Application.message_box("Fourier calibration needs an image whose sizes are powers of two", "guarda");
    return;
  }
  immagini B;
  B.swap_quadrants(A);
  B.reset_roi();
  // The logarithm of the modulus: a spot shows whatever its phase (the real part of a spot of a
  // lattice not centred on the origin can be nil).
  immagini M;
  M.square(B);
  M.sqrt_of(M);
  immagini L;
  L.log_of(M);
  grid_source_index = archive.get_arg1_index();
  grid_source_list = archive.arg_list[0];
  grid_source_image = &source;
  archive.add_image(L);
  refresh_plot();
  pick_mode = 9;
}

// (px, py): the pixel double clicked, column and row. The spot's distance from the zero frequency
// is measured per axis: on an oblong transform a pixel of rows and one of columns are different
// frequencies.
void TForm1::fourier_calibration_pick(int px, int py) {
  // The image the transform was taken of, wherever the list now holds it; deleted meanwhile, no
  // other image takes its calibration and the pick ends.
  const int source_index = archive.index_of(grid_source_image, grid_source_list);
  if (source_index < 0) {
    pick_mode = -1;
    ::Application.message_box("the image being calibrated is no longer in the archive: nothing was changed", "guarda");
    return;
  }
  immagini& L = archive.get_arg(1);
  // A double click off the transform has no spot: the pick stays pending for one on it.
  if (px < 0 || py < 0 || px >= L.ny || py >= L.nx) {
    ::Application.message_box("the double click is outside the transform: double click a spot on it", "guarda");
    return;
  }
  // The zero frequency is the middle pixel of L's array; shown centred, the view draws it where
  // shown_values puts stored pixel n/2 (the corner for an even size). Offsets are taken the short
  // way round.
  const bool shifted = L.get_centred() == 1;
  auto zero_at = [shifted](int n) { return shifted ? (n > 0 ? (2 * (n / 2)) % n : 0) : n / 2; };
  auto offset = [&](double at, int n) {
    double d = at - zero_at(n);
    if (n > 0) d -= n * std::floor(d / n + 0.5);
    return d;
  };
  // The zero frequency outshines every spot near it: it and its next pixels are left out of the
  // search, so the pick ends on the brightest spot about the click. A click on them is no spot.
  auto near_zero = [&](int row, int column) {
    return std::fabs(offset(row, L.nx)) <= 1 && std::fabs(offset(column, L.ny)) <= 1;
  };
  if (near_zero(py, px)) {
    ::Application.message_box("the double click is on the zero frequency, not on a spot: double click a spot; "
                              "nothing was changed",
                              "guarda");
    return;
  }
  const maximas::sampler shown = maximas::shown_values(L);
  const maximas::sampler spots = [&](int row, int column) {
    return near_zero(row, column) ? std::nan("") : shown(row, column);
  };
  double row = py, column = px;
  if (!maximas::spot_centroid(spots, py, px, 5, row, column)) {
    ::Application.message_box("no spot about the double click: double click a spot; nothing was changed", "guarda");
    return;
  }
  cur_maximum.pos = vettore(row, column);
  cur_maximum.save_position();
  const vettore c = cur_maximum.pos;
  std::printf("x=%f,y=%f\n", c.x, c.y);
  const double dr = offset(c.x, L.nx), dc = offset(c.y, L.ny);
  const double r = std::sqrt(dr * dr + dc * dc);
  std::printf("distance in pixels=%f\n", r);
  pick_mode = -1;
  tool_question q({{"direct dist.(A)"}, {"--"}});
  double d = 0;
  if (!q.run([&] { return q.real(0, DBL_MIN, FLT_MAX, d); })) return;
  // Square pixels of size p: the spot's frequency is |(dr / nx, dc / ny)| / p = 1 / d.
  const double nx = L.nx > 0 ? L.nx : 1, ny = L.ny > 0 ? L.ny : 1;
  const double p = d * std::sqrt(dr * dr / (nx * nx) + dc * dc / (ny * ny));
  grid_source_index = source_index;
  archive.arg_index[0] = grid_source_index;
  archive.arg_list[0] = grid_source_list;
  immagini& source = archive.get_arg(1);
  source.set_size(p * source.nx, p * source.ny);
  // The size is in A, whatever unit the image had.
  std::strcpy(source.unit_x, "A");
  std::strcpy(source.unit_y, "A");
  archive.draw_arg1();
  update_status();
}

void TForm1::setxy1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  // The values with every digit they hold, so that Ok without an edit stores them unchanged.
  tool_question q({{"y pix (A)", value_text(image.size_x / image.nx)},
                   {"x pix (A)", value_text(image.size_y / image.ny)},
                   {"ang (deg)", value_text(image.axis_angle)}},
                  {{0, "inverse units", 0}});
  double pixel_x = 0, pixel_y = 0, angle = 0;
  // The axes make an angle strictly between 0 and 180 degrees: at 0 or 180 they are one line.
  if (!q.run([&] { return q.real(0, FLT_MIN, FLT_MAX, pixel_x) && q.real(1, FLT_MIN, FLT_MAX, pixel_y) &&
      q.real(2, 1e-6, 180 - 1e-6, angle); }))
    return;
  // Extents are kept in single precision: a pixel size must give a positive, finite extent there.
  const double extent_x = pixel_x * image.nx, extent_y = pixel_y * image.ny;
  if (!(extent_x < FLT_MAX && extent_y < FLT_MAX && extent_x >= FLT_MIN && extent_y >= FLT_MIN)) {
    ::Application.message_box("the pixel sizes must be positive and finite: the calibration is unchanged", "guarda");
    return;
  }
  image.set_size_angle(extent_x, extent_y, angle);
  // The sizes are typed in A, or in 1/A with "inverse units": the units follow the box either way.
  const char* unit = q.checked(0) ? "1/A" : "A";
  std::strcpy(image.unit_x, unit);
  std::strcpy(image.unit_y, unit);
}

void TForm1::copycal1Click(ui::Component*) {
  const immagini& image = archive.get_arg(1);
  // An image in pixel units (extents of 1 x 1) has no pixel size to copy: its 1 / rows would be
  // pasted as a calibration. The copy is then empty, and Paste says so.
  if (image.size_x == 1.0 && image.size_y == 1.0) {
    copied_pix_x = copied_pix_y = 0;
    return;
  }
  // Every digit of the sizes: the pasted calibration is the copied one.
  copied_pix_x = image.size_x / image.nx;
  copied_pix_y = image.size_y / image.ny;
}

void TForm1::pastecal1Click(ui::Component*) {
  // Nothing copied yet (or a copy of an uncalibrated image): the calibration stays.
  if (!(copied_pix_x > 0 && copied_pix_y > 0 && std::isfinite(copied_pix_x) && std::isfinite(copied_pix_y))) {
    ::Application.message_box(
        "no pixel size copied (the last \"Copy pix size\" was of an image in pixel units, or there was none): "
        "the calibration is unchanged",
        "guarda");
    return;
  }
  immagini& image = archive.get_arg(1);
  image.set_size(image.nx * copied_pix_x, image.ny * copied_pix_y);
}

void TForm1::swapunits1Click(ui::Component*) { archive.get_arg(1).swap_axes_units(); }

// ---------------------------------------------------------------- header and statistics

void TForm1::details1Click(ui::Component*) { archive.get_arg(1).print_info(); }

void TForm1::aberration1Click(ui::Component*) { archive.get_arg(1).print_optics(); }

void TForm1::statistics1Click(ui::Component*) {
  if (!operand_finite(archive.get_arg(1), "arg1", "statistics")) return;
  // A region wholly off the image holds no pixel to count.
  const image_rect px = archive.get_arg(1).roi_pixels();
  if (px.right <= px.left || px.bottom <= px.top) {
    ::Application.message_box("statistics: the region of arg1 holds no pixel of the image: select one on it; nothing "
                              "done",
                              "guarda");
    return;
  }
  float out[8];
  archive.get_arg(1).statistics(out, 1);
}

void TForm1::norm1Click(ui::Component*) {
  const immagini& image = archive.get_arg(1);
  if (!operand_finite(image, "arg1", "norm")) return;
  const double norm = image.norm2();
  std::printf("sum is %f \n", image.total());
  std::printf("(norm is %f )\n", norm);
  std::printf("norm^2 is %f \n\n", norm * norm);
}

void TForm1::setparam1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  image.print_params();
  tool_question q({{"parameter number"}, {"new value"}});
  int slot = 0;
  float value = 0;
  if (q.run([&] { return q.whole(0, 0, image_header_slots - 1, slot) && q.real(1, -FLT_MAX, FLT_MAX, value); }))
    image.set_param(value, slot);
  q.dialog()->Release();
}

// ---------------------------------------------------------------- bodies of revolution

namespace {

// The body of revolution of an n x m image has (2n)^2 m voxels, one text line (or entry) each:
// bounded so that the file stays within about a gigabyte and the window a minute.
bool revolution_export_fits(const immagini& image) {
  constexpr double most = 5e7;
  const double voxels = 4.0 * image.nx * image.nx * image.ny;
  if (voxels <= most) return true;
  char text[240];
  std::snprintf(text, sizeof text,
                "export3D: an image of %d rows and %d columns gives %.3g voxels, more than %.0f: nothing was written",
                image.nx, image.ny, voxels, most);
  ::Application.message_box(text, "guarda");
  return false;
}

}  // namespace

void TForm1::export3D1Click(ui::Component*) {
  if (!revolution_export_fits(archive.get_arg(1))) return;
  if (archive.get_arg(1).write_revolution_points(revolution_file) != 0)
    ::Application.message_box("rot3D.txt cannot be written", "guarda");
}

void TForm1::layered1Click(ui::Component*) {
  if (!revolution_export_fits(archive.get_arg(1))) return;
  if (archive.get_arg(1).write_revolution_slices(revolution_file) != 0)
    ::Application.message_box("rot3D.txt cannot be written", "guarda");
}

// The stack's engine says why when it refuses; the stack then stays as it was.
void TForm1::to3DIMage1Click(ui::Component*) { (void)stacks[0].from_revolution(archive.get_arg(1)); }

// ---------------------------------------------------------------- centre

void TForm1::centre1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  // Every digit of the centre held, so that Ok without an edit keeps it.
  tool_question q({{"x centre", value_text(image.centre[0])}, {"y centre", value_text(image.centre[1])}},
                  {{0, "geo center", 0}, {1, "correction", 0}, {2, "rect", 1}, {3, "graphically", 0}, {4, "baricenter", 0}});
  float centre[2] = {0, 0};
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, centre[0]) && q.real(1, -FLT_MAX, FLT_MAX, centre[1]); }))
    return;
  image.centre[0] = centre[0];
  image.centre[1] = centre[1];
  if (q.checked(3)) {
    pick_mode = 30;
    return;
  }
  // The centre is x (column) then y (row), as the read-out and the fields above take it.
  if (q.checked(0)) {
    image.centre[0] = static_cast<float>(image.ny / 2);
    image.centre[1] = static_cast<float>(image.nx / 2);
  }
  if (q.checked(2)) {
    // No region drawn (a click leaves {0,0,0,0}) is the whole image.
    image_rect r = image.roi();
    if (r.right <= r.left || r.bottom <= r.top) r = image.roi_pixels();
    image.centre[0] = static_cast<float>((r.left + r.right) / 2);
    image.centre[1] = static_cast<float>((r.top + r.bottom) / 2);
  }
  if (q.checked(1)) {
    image.centre[0] = std::floor(image.centre[0]) + 0.5f;
    image.centre[1] = std::floor(image.centre[1]) + 0.5f;
  }
  if (q.checked(4)) {
    image.centre[0] = static_cast<float>(image.barycentre(1, 0));
    image.centre[1] = static_cast<float>(image.barycentre(0, 0));
    char text[120];
    std::snprintf(text, sizeof text, "Center set at  %f %f", image.centre[0], image.centre[1]);
    ::Application.message_box(text, "guarda");
  }
  if (image.full_bitmap() != nullptr) {
    const int x0 = static_cast<int>(image.centre[0]), y0 = static_cast<int>(image.centre[1]);
    for (int x = x0; x < x0 + 4; x++)
      for (int y = y0; y < y0 + 4; y++)
        if (x >= 0 && y >= 0 && x < image.bitmap->Width() && y < image.bitmap->Height()) image.bitmap->SetPixel(x, y, 255);
  }
}
