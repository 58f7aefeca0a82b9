// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Trasform: rotations, flips, replicas, noise, single electrons, padding, thresholds,
// levels, Gaussian blur, mirror averages, quadrant swap, row unwrapping and stitching; the rotate
// tool button (ToolButton23) and the "Threshold" button beside the histogram. Each command works on
// a copy of arg1 (the stitches also read arg2) and appends its result, which becomes arg1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "image/operand_check.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_command_dialogs.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"
#include "processing/focus_scan.h"
#include "processing/stitch_refusal.h"
#include "profiletools/profchooser.h"

using namespace image_commands;
using operations::copy_of;
using operations::operands_ready;

std::vector<ui::MenuRow> TForm1::trasform_menu_items() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"rotate1", "rotate", {},
       {{"rotate901", "rotate +90", h(&TForm1::rotate901Click)},
        {"rotate180", "rotate180", h(&TForm1::rotate180Click)},
        {"fliphor1", "flip hor", h(&TForm1::fliphor1Click)},
        {"flipver1", "flip ver", h(&TForm1::flipver1Click)},
        {"rotate2", "rotate Any", h(&TForm1::rotate2Click)}}},
      {"duplicateimage1", "replicate image", h(&TForm1::duplicateimage1Click)},
      {"replicatesim1", "replicate sim", h(&TForm1::replicatesim1Click)},
      {"addnoise1", "add noise", h(&TForm1::addnoise1Click)},
      {"singleelectron1", "single electron", h(&TForm1::singleelectron1Click)},
      {"N0pad1", "0-pad", h(&TForm1::N0pad1Click)},
      {"N0windowing1", "0-windowing", h(&TForm1::N0windowing1Click)},
      {"thereshold1", "thereshold", h(&TForm1::thereshold1Click)},
      {"dicretelevels1", "dicretelevels", h(&TForm1::dicretelevels1Click)},
      {"gaussianblur1", "gaussian blur", h(&TForm1::gaussianblur1Click)},
      {"simmetrize1", "simmetrize", {},
       {{"simmetrize2", "reflect  y", h(&TForm1::simmetrize1Click)},
        {"simmetrizey1", "reflect x", h(&TForm1::simmetrizey1Click)},
        {"reflectxy1", "reflect xy", h(&TForm1::reflectxy1Click)}}},
      {"realswap1", "actual swap", h(&TForm1::realswap1Click)},
      {"Unwrap1", "Unwrap", operations::with_neighbours(this, archive, &TForm1::Unwrap1Click)},
      {"Stitch1", "Stitch", h(&TForm1::Stitch1Click)},
      {"Stitch21", "Stitch2", h(&TForm1::Stitch21Click)},
  };
}

void TForm1::wire_transform_buttons() {
  wire_tool_button(23, ui::bind(this, &TForm1::ToolButton23Click));
  wire_tool_button(28, ui::bind(this, &TForm1::ToolButton28Click));
}

// The "Threshold" button beside the histogram chart, and the thumbnails' "unite" submenu.
void TForm1::wire_edit_controls() {
  thcut2 = ui::make<ui::Button>(this, this, "thcut2", Lon->Left() + 70, Lon->Top(), 80, 22);
  thcut2->SetCaption("Threshold");
  thcut2->OnClick = ui::bind(this, &TForm1::thcut2Click);
  menuarc->add_rows({{"unite1", "unite", {}, {{"onrightofarg11", "on right of arg1",
                                                ui::bind(this, &TForm1::onrightofarg11Click)}}}});
}

namespace {

// Appends the result and redraws the histogram for it.
void append_refresh(TForm1* form, const immagini& result) {
  form->archive.add_image(result);
  form->refresh_plot();
}

}  // namespace

// Tools > Trasform > rotate > rotate +90: a quarter turn the way "rotate Any" turns by +pi/2
// (pixel (i, j) of n x m goes to (m - 1 - j, i): counter-clockwise as the view shows it). One
// quarter turn of rotate90 goes the other way, so three are taken, named once.
void TForm1::rotate901Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& source = archive.get_arg(1);
  immagini r;
  r.rotate90(source);
  r.rotate90(r);
  r.rotate90(r);
  char name[image_name_max + 1];
  std::snprintf(name, sizeof name, "Rot90 of %.106s", source.name);
  r.set_name(name);
  append_refresh(this, r);
}

// Tools > Trasform > rotate > rotate180: two quarter turns, named by each.
void TForm1::rotate180Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.rotate90(archive.get_arg(1));
  r.rotate90(r);
  archive.add_image(r);
}

// Tools > Trasform > rotate > flip hor: the row order mirrored.
void TForm1::fliphor1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.flip(archive.get_arg(1), 1, 0);
  archive.add_image(r);
}

// Tools > Trasform > rotate > flip ver: the column order mirrored.
void TForm1::flipver1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.flip(archive.get_arg(1), 0, 1);
  archive.add_image(r);
}

// Rotation by theta radians into the frame that holds the whole rotated image.
void TForm1::rotate_arg1(float theta) {
  immagini r;
  const immagini& a = archive.get_arg(1);
  const int done = r.rotate(a, theta);
  if (done == -2) {
    warn("rotate: the pixel sides of arg1 differ by more than " + format("%g", immagini::rotate_aspect_limit) +
         " times: the turned frame would grow with their ratio, nothing done");
    return;
  }
  if (done == -3) {
    warn("rotate: the turned frame would be beyond " + format("%g", immagini::rotate_side_limit) +
         " pixels a side or the free memory, nothing done");
    return;
  }
  if (done != 0 || !r.has_content()) return;
  append_refresh(this, r);
}

// Tools > Trasform > rotate > rotate Any
void TForm1::rotate2Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  Tquest_form* q = make_dialog({{" angle in rad"}, {" "}});
  double angle = 0;
  if (!q->ask([&] { return read_real(q, 1, angle); })) return;
  rotate_arg1(static_cast<float>(angle));
}

// Tool bar: rotation by an angle in degrees; with a profile workbench open, the default turns the
// line of its first selected profile onto the axis.
void TForm1::ToolButton23Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  std::string initial = "0";
  if (profchooser != nullptr && profchooser->arg1 >= 0 && profchooser->arg1 < profiles.get_count()) {
    initial = format("%f", -profiles.get_item(profchooser->arg1).line_angle() * 57.295827908797780564);
  }
  Tquest_form* q = make_dialog({{" angle in deg", initial}, {" "}});
  double angle = 0;
  if (!q->ask([&] { return read_real(q, 1, angle); })) return;
  rotate_arg1(static_cast<float>(angle * 0.017453277777777776));
}

// Tools > Trasform > replicate image
void TForm1::duplicateimage1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  Tquest_form* q = make_dialog({{"N replica in x", "1"}, {"N replica in y", "1"}});
  int nx_rep = 0, ny_rep = 0;
  if (!q->ask([&] { return read_int(q, 1, nx_rep) && read_int(q, 2, ny_rep); })) return;
  const immagini& a = archive.get_arg(1);
  if (nx_rep < 1 || ny_rep < 1 || static_cast<double>(nx_rep) * ny_rep * a.nx * a.ny > 67108864.0) {
    warn("the replica counts must be at least 1 and the result at most 2^26 pixels");
    return;
  }
  immagini r;
  r.replica(a, ny_rep, nx_rep);  // x counts columns, y rows
  append_refresh(this, r);
}

// Tools > Trasform > replicate sim
void TForm1::replicatesim1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.replica_sim(archive.get_arg(1));
  append_refresh(this, r);
}

// Tools > Trasform > add noise: Gaussian noise of ratio x the image variance, plus a mean.
void TForm1::addnoise1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini& a = archive.get_arg(1);
  // The noise is scaled by the spread of the whole image. The mean is the noise's own, added to
  // every pixel: 0 is offered, as the image's mean would double the image's level.
  if (!operand_finite(a, "arg1", "add noise")) return;
  Tquest_form* q = make_dialog({{"signal/noise ratio(sigma)", "0"}, {"noise mean", "0"}});
  double ratio = 0, mean = 0;
  if (!q->ask([&] { return read_real(q, 1, ratio) && read_real(q, 2, mean); })) return;
  if (ratio < 0) {
    warn("the noise ratio cannot be negative");
    return;
  }
  immagini r = copy_of(a);
  r.add_noise(ratio, static_cast<float>(mean));
  archive.add_image(r);
}

// Tools > Trasform > single electron: N counts placed as arg1's intensity.
void TForm1::singleelectron1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // Proposed: ten electrons per pixel on average (at most a million), a count whose image shows
  // arg1's pattern through the counting noise.
  const immagini& a = archive.get_arg(1);
  const double pixels = std::max(1.0, static_cast<double>(a.nx) * a.ny);
  const int proposed = static_cast<int>(std::min(10.0 * pixels, 1000000.0));
  Tquest_form* q = make_dialog({{"N", std::to_string(proposed)}, {"-"}});
  int n = 0;
  if (!q->ask([&] { return read_int(q, 1, n, 1); })) return;
  // Counts are kept in floats, which count whole electrons exactly up to 2^24 in a pixel.
  if (n > 16777216) {
    warn("at most 16777216 electrons: a pixel's count would lose electrons above that");
    return;
  }
  immagini r;
  const int placed = r.single_electron(archive.get_arg(1), n);
  if (placed == -2) {
    warn("N is more electrons than can be placed in a few minutes on arg1's intensity");
    return;
  }
  if (placed == -3) {
    warn("N must be at least 1");
    return;
  }
  if (placed != 0) {
    warn("arg1 has no positive value to place electrons by");
    return;
  }
  archive.add_image(r);
}

// Tools > Trasform > 0-pad
void TForm1::N0pad1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.zero_pad(archive.get_arg(1), options().set0pad);
  archive.add_image(r);
}

// Tools > Trasform > 0-windowing: the central half of each axis kept. A non-square image keeps
// its shape, each axis windowed by its own length.
void TForm1::N0windowing1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.zero_window(archive.get_arg(1));
  archive.add_image(r);
}

// Tools > Trasform > thereshold
void TForm1::thereshold1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // Proposed: arg1's mean as the threshold and its least value as the lower limit, so that Ok
  // without an edit splits the image (thresholds of 0 lie below every pixel of a positive image).
  const immagini& x = archive.get_arg(1);
  double sum = 0, least = 0;
  long n = 0;
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (std::isfinite(x.re[i][j])) {
        least = n == 0 ? x.re[i][j] : std::min<double>(least, x.re[i][j]);
        sum += x.re[i][j];
        n++;
      }
  Tquest_form* q = make_dialog({{"max thereshold", value_text(n > 0 ? sum / n : 0.0)}, {"min thereshold", value_text(least)}},
                               {{0, "binarize", true}, {2, "limit dynamic", false}});
  double top = 0, bottom = 0;
  if (!q->ask([&] { return read_real(q, 1, top) && read_real(q, 2, bottom); })) return;
  // Limiting the dynamic to [min, max] needs min <= max: the other way round the clip inverts.
  if (checked(q, 2) && bottom > top) {
    char text[200];
    std::snprintf(text, sizeof text, "limit dynamic: min thereshold %g is above max thereshold %g: nothing done",
                  bottom, top);
    warn(text);
    return;
  }
  immagini r = copy_of(archive.get_arg(1));
  r.threshold_cut(top, bottom, checked(q, 0) ? 1 : 0, checked(q, 2) ? 1 : 0);
  append_refresh(this, r);
}

// "Threshold": arg1 binarised at the middle of the two values last picked on the histogram.
void TForm1::thcut2Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const double level = (static_cast<double>(hist_window[0]) + hist_window[1]) / 2;
  immagini r = copy_of(archive.get_arg(1));
  r.threshold_cut(level, level, 1, 0);
  archive.add_image(r);
}

// Tools > Trasform > dicretelevels
void TForm1::dicretelevels1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // Proposed: 8 levels, a count that keeps the image's shapes while showing the steps.
  Tquest_form* q = make_dialog({{"N lev", "8"}});
  int n = 0;
  if (!q->ask([&] { return read_int(q, 1, n); })) return;
  if (n < 2) {
    warn("N lev must be at least 2: the least and the largest value are levels of their own");
    return;
  }
  immagini r = copy_of(archive.get_arg(1));
  r.discrete_levels(n);
  append_refresh(this, r);
}

// Tools > Trasform > gaussian blur: convolution with a normalised Gaussian (or Lorentzian) kernel.
void TForm1::gaussianblur1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // Proposed: two pixels of arg1 (the coarser axis) in its own units, a blur that smooths the
  // pixel noise and keeps the image's features.
  const immagini& a = archive.get_arg(1);
  const double pitch = std::max(a.pixel_size(0), a.pixel_size(1));
  const double proposed = std::isfinite(pitch) && pitch > 0 ? 2 * pitch : 1.0;
  Tquest_form* q = make_dialog({{"smooth radius in A", format("%.4g", proposed)}},
                               {{0, "show blur curve"}, {2, "r in pixel "}, {4, "use lorentz "}});
  double radius = 0;
  if (!q->ask([&] { return read_real(q, 1, radius); })) return;
  if (!(radius > 0)) {
    warn("the smooth radius must be above 0");
    return;
  }
  // A blur averages a pixel with its neighbours: one pixel has none.
  if (static_cast<long>(a.nx) * a.ny < 2) {
    warn("gaussian blur: arg1 is a single pixel, which has no neighbours to blur with; nothing done");
    return;
  }
  immagini r, kernel;
  const bool show_kernel = checked(q, 0);
  gaussian_blur(archive.get_arg(1), radius, checked(q, 2) ? 1 : checked(q, 4) ? 2 : 0, r,
                show_kernel ? &kernel : nullptr);
  r.set_name(format("Blur %4.3lf", radius).c_str());
  archive.add_image(r);
  if (show_kernel) archive.add_image(kernel);
}

// Tools > Trasform > simmetrize > reflect  y: point reflection through the centre.
void TForm1::simmetrize1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.symmetrise(archive.get_arg(1), 0);
  archive.add_image(r);
}

// Tools > Trasform > simmetrize > reflect x: left-right mirror.
void TForm1::simmetrizey1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.symmetrise(archive.get_arg(1), 1);
  archive.add_image(r);
}

// Tools > Trasform > simmetrize > reflect xy
void TForm1::reflectxy1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.symmetrise(archive.get_arg(1), 0);
  r.symmetrise(r, 1);
  archive.add_image(r);
}

// Tools > Trasform > actual swap
void TForm1::realswap1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.swap_quadrants(archive.get_arg(1));
  archive.add_image(r);
}

// Tools > Trasform > Unwrap: rows unwrapped from the unwrapped first column.
void TForm1::Unwrap1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // A complex image is a wave: the phase unwrapped is its argument (its real plane is the modulus
  // times the cosine of the phase). A real image is the wrapped phase itself.
  const immagini& a = archive.get_arg(1);
  immagini phase;
  if (a.type == 2 && a.im != nullptr) {
    phase.phase_of(a);
    phase.copy_display_state(a);
  }
  const immagini& source = a.type == 2 && a.im != nullptr ? phase : a;
  immagini r = copy_of(source);
  r.set_name(a.name);
  r.unwrap_rows(source, 3.1415927f);
  archive.add_image(r);
}

// Tools > Trasform > Stitch
// The second image is shifted (and with Stitch2 scaled) by the statistics of the feature's region:
// a pixel that is no number in either image would spread over every pixel of the second.
static bool stitch_operands_finite(gestore& archive, const char* command) {
  return operand_finite(archive.get_arg(1), "arg1", command) && operand_finite(archive.get_arg(2), "arg2", command);
}

void TForm1::Stitch1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!stitch_operands_finite(archive, "Stitch")) return;
  const std::string why = stitch_refusal(archive.get_arg(1), archive.get_arg(2));
  if (!why.empty()) {
    Application.message_box(why.c_str(), "guarda", ui::mbOk);
    return;
  }
  immagini r;
  r.stitch(archive.get_arg(1), archive.get_arg(2));
  archive.add_image(r);
}

// Tools > Trasform > Stitch2
void TForm1::Stitch21Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!stitch_operands_finite(archive, "Stitch2")) return;
  const std::string why = stitch_refusal(archive.get_arg(1), archive.get_arg(2));
  if (!why.empty()) {
    Application.message_box(why.c_str(), "guarda", ui::mbOk);
    return;
  }
  immagini r;
  r.stitch2(archive.get_arg(1), archive.get_arg(2));
  archive.add_image(r);
}
