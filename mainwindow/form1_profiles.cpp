// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Profiles and Tools > Normalize > extract: curves taken from arg1 (radial and angular
// averages, sums and maxima along an axis, histograms, rows and columns, the joint plot of two
// images) handed to the profile list, several shown at once in the profile workbench; "show list"
// opens a further workbench; the import of a curve from a text file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/typed_number.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/tool_question.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "profiletools/profchooser.h"

namespace {

std::string formatted(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

constexpr double degrees_to_radians = 3.1415927 / 180;

// The number of bins of the histograms (Options, "histo binning"): from 1 to a million, else a
// message and false.
bool usable_binning(int bins) {
  if (bins >= 1 && bins <= 1000000) return true;
  char text[200];
  std::snprintf(text, sizeof text, "histogram: the binning (Options, histo binning) is %d; it must be from 1 to 1000000",
                bins);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The largest radius about the centre of the angular profiles (the stored centre, or the zero
// frequency of a centred transform) whose circle stays inside the image.
double ring_limit(const immagini& image) {
  double a = 0, b = 0;  // along the rows and along the columns
  if (image.centred == 1) {
    a = (image.nx / 2) * image.pixel_size(0);
    b = (image.ny / 2) * image.pixel_size(1);
  } else {
    a = image.centre[1] * image.pixel_size(0);  // the centre is x (column) then y (row)
    b = image.centre[0] * image.pixel_size(1);
  }
  return std::min({a, image.size_x - a, b, image.size_y - b});
}

// A ring from r0 to r1 that the image holds: radii from 0 to the distance to the nearest edge, the
// inner one not beyond the outer. Otherwise a message and false: a circle past the edge would read
// the image wrapped round.
bool ring_inside(const immagini& image, double r0, double r1, const char* command) {
  const double limit = ring_limit(image);
  if (r0 >= 0 && r1 >= r0 && r1 <= limit) return true;
  char text[240];
  std::snprintf(text, sizeof text, "%s: the radius must be from 0 to %g, the distance from the centre to the nearest edge",
                command, limit);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The region of arg1 that an area profile reads: false (message) when none is selected or it
// reaches past the image.
bool region_usable(const immagini& image, const char* command) {
  const image_rect& r = image.roi();
  const char* why = nullptr;
  if (r.right - r.left < 1 || r.bottom - r.top < 1)
    why = "no region of arg1 is selected: drag one first";
  else if (r.left < 0 || r.top < 0 || r.left >= image.ny || r.top >= image.nx || r.right - r.left > image.ny ||
           r.bottom - r.top > image.nx)
    why = "the region of arg1 reaches past the image: select one on it";
  // A transform's region may run on past its stored edge (framed over the middle of its centred
  // display): the profiles read it round the edge. Any other image's must lie on it.
  else if (!(std::strncmp(image.unit_x, "1/", 2) == 0 || std::strncmp(image.unit_y, "1/", 2) == 0) &&
           (r.bottom > image.nx || r.right > image.ny))
    why = "the region of arg1 reaches past the image: select one on it";
  if (why == nullptr) return true;
  ::Application.message_box(std::string(command) + ": " + why + "; nothing done", "guarda", ui::mbOk);
  return false;
}

// A radius text of four decimals (the dialogs' "%5.4f") that reads back to at most `limit`, so that
// Ok without an edit stays inside the image.
std::string radius_within(double limit) {
  double v = std::floor(std::max(limit, 0.0) * 1e4) / 1e4, shown = 0;
  while (v > 0 && parse_decimal(formatted("%5.4f", v), shown) && shown > limit) v -= 1e-4;
  return formatted("%5.4f", std::max(v, 0.0));
}

// The part of arg1's region on the image: false (message) when none of it is.
bool region_on_image(const immagini& image, const char* command) {
  const image_rect& r = image.roi();
  const int top = std::max(r.top, 0), left = std::max(r.left, 0);
  const int bottom = std::min(r.bottom, image.nx), right = std::min(r.right, image.ny);
  if (bottom > top && right > left) return true;
  ::Application.message_box(std::string(command) + ": the region of arg1 holds no pixel of the image: select one "
                            "first; nothing done",
                            "guarda", ui::mbOk);
  return false;
}

}  // namespace

std::vector<ui::MenuRow> TForm1::profiles_menu_rows() {
  return {{"Profiles1",
           "Profiles",
           {},
           {
               {"tetaprofile1", "teta_profile", ui::bind(this, &TForm1::tetaprofile1Click)},
               {"sectortetaprofile1", "sector_teta_profile", ui::bind(this, &TForm1::sectortetaprofile1Click)},
               {"rprofile2", "r_profile", ui::bind(this, &TForm1::rprofile2Click)},
               {"rprofilesect1", "r_profile sect", ui::bind(this, &TForm1::rprofilesect1Click)},
               {"lineprofile1", "lineprofile", ui::bind(this, &TForm1::lineprofile1Click)},
               {"Histo1",
                "Histo",
                {},
                {
                    {"Histogram21", "Histogram2", ui::bind(this, &TForm1::Histogram21Click)},
                    {"histogram1", "histogram", ui::bind(this, &TForm1::histogram1Click)},
                    {"diffhistog1", "diff histog", ui::bind(this, &TForm1::diffhistog1Click)},
                }},
               {"sumalongx1", "sum_along_x", ui::bind(this, &TForm1::sumalongx1Click)},
               {"sumalongy1", "sum_along_y", ui::bind(this, &TForm1::sumalongy1Click)},
               {"sumcompalongy1", "sum_comp_along_y", ui::bind(this, &TForm1::sumcompalongy1Click)},
               {"f1vsf21", "f1 vs f2", ui::bind(this, &TForm1::f1vsf21Click)},
               {"showlist1", "show list", ui::bind(this, &TForm1::showlist1Click)},
               {"maxalongy1", "max_along_y ", ui::bind(this, &TForm1::maxalongy1Click)},
               {"sumalongxmasked1", "sum_along_x_masked", ui::bind(this, &TForm1::sumalongxmasked1Click)},
           }}};
}

void TForm1::tetaprofile1Click(ui::Component*) {
  // Proposed: half the largest radius whose circle stays inside arg1 about its centre.
  tool_question q({{"radius", radius_within(ring_limit(archive.get_arg(1)) / 2)}});
  double radius = 0;
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, radius); })) return;
  immagini& image = archive.get_arg(1);
  if (!ring_inside(image, 0, radius, "teta_profile")) return;
  // A circle of radius 0 is the centre alone: every angle would read the same pixel.
  if (radius <= 0) {
    ::Application.message_box("teta_profile: the radius must be above 0 (a circle of radius 0 is one point)", "guarda",
                              ui::mbOk);
    return;
  }
  profili p;
  p.theta_profile(image, 100, radius);
  profiles.add(p);
  redraw_view1();
  show_profiles();
}

void TForm1::sectortetaprofile1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  // The largest radius that stays inside the image about the centre of the angular profiles.
  const double edge = ring_limit(image);
  // Proposed: the whole turn, from the centre to the nearest edge.
  tool_question q({{"radius min", "0"}, {"radius max", radius_within(edge)}, {"ang min", "0"}, {"ang max", "360"}});
  double r[2] = {0, 0}, angle[2] = {0, 0};
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, r[0]) && q.real(1, -FLT_MAX, FLT_MAX, r[1]) &&
      q.real(2, -FLT_MAX, FLT_MAX, angle[0]) && q.real(3, -FLT_MAX, FLT_MAX, angle[1]); }))
    return;
  if (!ring_inside(image, r[0], r[1], "sector_teta_profile")) return;
  // An outer radius of 0 puts every sample on the centre: one point, whatever the angle.
  if (r[1] <= 0) {
    ::Application.message_box("sector_teta_profile: radius max must be above 0 (a ring of radius 0 is one point); nothing done",
                              "guarda", ui::mbOk);
    return;
  }
  // A sector of no width puts every point on one angle; one beyond a turn reads angles again.
  if (angle[0] == angle[1]) {
    ::Application.message_box("sector_teta_profile: ang min equals ang max: the sector has no width; nothing done",
                              "guarda", ui::mbOk);
    return;
  }
  if (std::fabs(angle[1] - angle[0]) > 360) {
    ::Application.message_box("sector_teta_profile: ang min to ang max spans more than one turn (360 degrees); "
                              "nothing done",
                              "guarda", ui::mbOk);
    return;
  }
  profili p;
  p.sector_theta_profile(image, 100, r[0], r[1], angle[0] * degrees_to_radians,
                         angle[1] * degrees_to_radians);
  profiles.add(p);
  redraw_view1();
  show_profiles();
}

void TForm1::rprofile2Click(ui::Component*) {
  profili p;
  const immagini& image = archive.get_arg(1);
  if (p.radial_profile(image) != 0) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "r_profile: the centre of arg1 (column %g, row %g) lies outside the image (%d x %d): set it on the "
                  "image first; no profile",
                  static_cast<double>(image.centre[0]), static_cast<double>(image.centre[1]), image.nx, image.ny);
    ::Application.message_box(text, "guarda");
    return;
  }
  hand_profile_to_workbench(p);
}

// The typed angles are those of teta_profile: 0 degrees along the columns, 90 down the rows. The
// sector wraps round the circle, so 0 .. 360 holds the whole ring.
void TForm1::rprofilesect1Click(ui::Component*) {
  tool_question q({{"ang min", "0"}, {"ang max", "360"}});
  double angle[2] = {0, 0};
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, angle[0]) && q.real(1, -FLT_MAX, FLT_MAX, angle[1]); })) return;
  // A sector of no width holds no ring point.
  if (angle[0] == angle[1]) {
    ::Application.message_box("r_profile sect: the sector from ang min to ang max has no width: no profile", "guarda");
    return;
  }
  // The sector runs counter-clockwise from ang min to ang max: one that crosses 0 degrees (300 to
  // 30, 90 to 0) goes on past 360.
  if (angle[1] < angle[0]) angle[1] += 360 * std::ceil((angle[0] - angle[1]) / 360);
  const double a0 = angle[0] * degrees_to_radians, a1 = angle[1] * degrees_to_radians;
  profili p;
  p.radial_profile_sector(archive.get_arg(1), a0, a1);
  profiles.add(p);
  redraw_view1();
  show_profiles();
}

void TForm1::lineprofile1Click(ui::Component*) { pick_mode = 0; }

void TForm1::Histogram21Click(ui::Component*) {
  if (!usable_binning(options().his_bin)) return;
  profili p;
  p.histogram2(archive.get_arg(1), options().his_bin);
  profiles.add(p);
}

void TForm1::histogram1Click(ui::Component*) {
  if (!usable_binning(options().his_bin)) return;
  if (!region_on_image(archive.get_arg(1), "histogram")) return;
  profili p;
  p.histogram(archive.get_arg(1), options().his_bin, 0);
  profiles.add(p);
}

void TForm1::diffhistog1Click(ui::Component*) {
  if (!usable_binning(options().his_bin)) return;
  if (!region_on_image(archive.get_arg(1), "diff histog")) return;
  tool_question q({{"max diff", "0"}});
  double most = 0;
  const bool ok = q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, most); });
  q.dialog()->Release();
  if (!ok) return;
  profili p;
  if (const std::string why = p.diff_histogram(archive.get_arg(1), options().his_bin, most); !why.empty()) {
    ::Application.message_box(why, "guarda");
    return;
  }
  profiles.add(p);
}

void TForm1::sumalongx1Click(ui::Component*) {
  if (!region_usable(archive.get_arg(1), "sum_along_x")) return;
  if (!operand_real(archive.get_arg(1), "arg1", "sum_along_x", "the real plane only (sum_comp_along_y gives the modulus of a complex image's column sums)")) return;
  profili p;
  if (p.sum_along_x(archive.get_arg(1)) != 0) return;
  hand_profile_to_workbench(p);
}

void TForm1::sumalongy1Click(ui::Component*) {
  if (!region_usable(archive.get_arg(1), "sum_along_y")) return;
  if (!operand_real(archive.get_arg(1), "arg1", "sum_along_y", "the real plane only (sum_comp_along_y gives the modulus of a complex image's column sums)")) return;
  profili p;
  if (p.sum_along_y(archive.get_arg(1)) != 0) return;
  hand_profile_to_workbench(p);
}

void TForm1::sumcompalongy1Click(ui::Component*) {
  if (!region_usable(archive.get_arg(1), "sum_comp_along_y")) return;
  profili p;
  if (p.sum_comp_along_y(archive.get_arg(1)) != 0) return;
  hand_profile_to_workbench(p);
}

void TForm1::f1vsf21Click(ui::Component*) {
  tool_question q({{" binning in x", "64"}, {" binning in y", "64"}});
  int bin_x = 0, bin_y = 0;
  if (!q.run([&] { return q.whole(0, 1, INT_MAX, bin_x) && q.whole(1, 1, INT_MAX, bin_y); })) return;
  immagini& first = archive.get_arg(1);
  immagini& second = archive.get_arg(2);
  // Each point pairs a block of image 1 with the same block of image 2: real values on one grid.
  if (!operands_agree(first, "image 1", second, "image 2", agree_real | agree_calibration)) return;
  // A block mean over a pixel that is not a number is none: such an image is refused.
  if (!operand_finite(first, "image 1", "f1 vs f2") || !operand_finite(second, "image 2", "f1 vs f2")) return;
  if (first.roi().bottom - first.roi().top <= 0) {
    ::Application.message_box("selection in image 1 is too small", "caution");
    return;
  }
  if (second.roi().bottom - second.roi().top <= 0) {
    ::Application.message_box("selection in image 2 is too small", "caution");
    return;
  }
  // A plot that cannot be made is said so and nothing is listed.
  profili p;
  // x runs along the columns, y down the rows: blocks of bin_y rows by bin_x columns.
  const int points = p.f1_vs_f2(first, second, bin_y, bin_x);
  if (points < 1) {
    const char* why = points == -1 || points == -2 ? "f1 vs f2: the two images differ in size"
                      : points == -3               ? "f1 vs f2: the binning must be 1 or more in x and y"
                                                   : "f1 vs f2: no block fits in the selection of image 1";
    ::Application.message_box(why, "caution");
    return;
  }
  profiles.add(p);
}

// A further workbench on every request, apart from the one Windows > profiles keeps.
void TForm1::showlist1Click(ui::Component*) {
  auto* window = new Tprofchooser(&::Application);
  profchooser = window;
  for (int i = 0; i < profiles.get_count(); ++i) window->elenco->Items().Add(profiles.get_item(i).name_text());
  window->Show();
}

void TForm1::maxalongy1Click(ui::Component*) {
  if (!region_usable(archive.get_arg(1), "max_along_y")) return;
  profili p;
  if (p.max_along_y(archive.get_arg(1)) == 0) profiles.add(p);
}

void TForm1::sumalongxmasked1Click(ui::Component*) {
  // The mask is arg2, pixel for pixel: it must be chosen and of arg1's size.
  if (!operations::operands_ready(archive, true) ||
      !operations::same_size_operands(archive.get_arg(1), archive.get_arg(2)))
    return;
  // The sum and the mask read real values, pixel for pixel on one grid: a complex operand would lose
  // its imaginary plane, a mask over other pixels would cover other places.
  if (!operands_agree(archive.get_arg(1), "the image (arg 1)", archive.get_arg(2), "the mask (arg 2)",
                      agree_real | agree_calibration))
    return;
  if (!region_usable(archive.get_arg(1), "sum_along_x_masked")) return;
  profili p;
  if (p.sum_along_x_masked(archive.get_arg(1), archive.get_arg(2)) != 0) return;
  hand_profile_to_workbench(p);
}

void TForm1::imagetoprofiles1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  for (int i = 0; i < image.nx; i++) {
    profili p;
    p.image_x_line(image, i);
    p.set_name(formatted("profili_x_at%.0f", i).c_str());
    profiles.add(p);
  }
}

void TForm1::extractyprofile1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  for (int i = 0; i < image.ny; i++) {
    profili p;
    p.image_y_line(image, i);
    p.set_name(formatted("liney %.0f", i).c_str());
    profiles.add(p);
  }
}

void TForm1::Importprofile1Click(ui::Component*) {
  ui::OpenDialog* dialog = profile_open_dialog();
  if (!dialog->Execute()) return;
  const std::string path = !dialog->Files().empty() ? dialog->Files().front() : dialog->FileName();
  profili p;
  if (p.import_ascii_alt(path.c_str(), 2, 10) < 0 || p.get_len() == 0) {
    ::Application.message_box("no profile could be read from " + path, "guarda");
    return;
  }
  profiles.add(p);
}
