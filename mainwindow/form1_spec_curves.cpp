// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Spec_curves: synthetic kernels, supports, phase plates, vortex and mode beams, multipole
// and dipole phases and analytic fields, each built on arg1's grid and appended; and Special > FIB >
// Export_to_FIB, which writes arg1 as a milling pattern "FIB.txt".
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <cstdio>
#include <cstring>

#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "foundation/value_text.h"
#include "image/axis_units.h"
#include "image/fib_files.h"
#include "image/operand_check.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/synthesis_bounds.h"
#include "mainwindow/tool_question.h"
#include "mainwindow/typed_lengths.h"
#include "simulation/potenziale.h"

std::vector<ui::MenuRow> TForm1::spec_curves_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  std::vector<ui::MenuRow> rows = {
      {"gaussian1", "Spec_curves", {},
       {{"gaussian2", "gaussian", h(&TForm1::gaussian2Click)},
        {"pyramid1", "x pyramid", h(&TForm1::pyramid1Click)},
        {"step1", "step", h(&TForm1::step1Click)},
        {"cosine1", "cos", h(&TForm1::cosine1Click)},
        {"expix1", "exp (ix)", h(&TForm1::expix1Click)},
        {"rgauss1", "r_x_gauss", h(&TForm1::rgauss1Click)},
        {"Lorentian1", "Lorentian", h(&TForm1::Lorentian1Click)},
        {"quelm1", "quelm", h(&TForm1::quelm1Click)},
        {"quelm21", "quelm2", h(&TForm1::quelm21Click)},
        {"morva1", "morva", {},
         {{"quad1", "Quad", h(&TForm1::quad1Click)},
          {"Hexapole1", "Hexapole", h(&TForm1::Hexapole1Click)},
          {"dip1", "dip", {}, dip_menu_rows()},
          {"antiferro1", "Antiferro", h(&TForm1::antiferro1Click)},
          {"Lgauss1", "LG beam", h(&TForm1::Lgauss1Click)},
          {"magnetic1", "Magnetic", h(&TForm1::magnetic1Click)},
          {"Cbeam1", "C_beam", h(&TForm1::Cbeam1Click)},
          {"flatvort1", "flat_vort", h(&TForm1::flatvort1Click)},
          {"fringing11", "fringing1", h(&TForm1::fringing11Click)},
          {"rot11", "rot1", h(&TForm1::rot11Click)},
          {"Biprism1", "Biprism", h(&TForm1::Biprism1Click)},
          {"Axicon1", "Axicon", h(&TForm1::Axicon1Click)}}},
        {"morva21", "morva2", {},
         {{"Detfunct1", "Det funct", h(&TForm1::Detfunct1Click)},
          {"sphwave1", "sph_wave", h(&TForm1::sphwave1Click)}}},
        {"Bessel1", "Bessel", h(&TForm1::Bessel1Click)},
        {"Support1", "Support", {},
         {{"supportfunct1", "Support_fun", h(&TForm1::supportfunct1Click)},
          {"hes_chicurve", "Hex_suppfun", h(&TForm1::hes_chicurveClick)}}}}},
  };
  add_spec_synthesis_rows(rows[0].items);
  return rows;
}

std::vector<ui::MenuRow> TForm1::fib_menu_rows() {
  std::vector<ui::MenuRow> items = fib_file_rows();
  items.push_back({"ExporttoFIB1", "Export_to_FIB", ui::bind(this, &TForm1::ExporttoFIB1Click)});
  return {{"FIB1", "FIB", {}, items}};
}

using typed_lengths::length_in_pixels;
using typed_lengths::lengths_on_both_axes;
using typed_lengths::made_in_angstrom;
using typed_lengths::pitch_in_angstrom;

namespace {

// The radius a dialog proposes: ten of arg1's column pixels in angstrom (0, refused, has no shape).
std::string proposed_radius(const immagini& a) { return value_text(10 * pitch_in_angstrom(a, 1)); }

}  // namespace

// Tools > Spec_curves > gaussian
void TForm1::gaussian2Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" radius(y) in A"}});
  double r = 0, ry = 0;
  // A radius of 0 or below has no gaussian; a radius(y) of 0 means the round one.
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, r) && q.real(1, 0, FLT_MAX, ry); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "gaussian", result, [&](const immagini& grid) {
        if (ry != 0.0)
          result.gaussian_beam(grid, r, ry);
        else
          result.gauss_fourier(grid, r);
        return true;
      }))
    return;
  archive.add_image(result);
  refresh_plot();
}

// Tools > Spec_curves > x pyramid
void TForm1::pyramid1Click(ui::Component*) {
  beam_question q({{"side in pix", "10"}, {"height", "1"}});
  // The side is read whole: "abc", an empty field, 0, a negative or a fractional side, and one
  // beyond the memory are refused rather than read as a side of 0 or 1.
  int side = 0;
  double height = 0;
  if (!q.run_finite([&] { return q.whole(0, 1, 65536, side) && q.real(1, -FLT_MAX, FLT_MAX, height); })) return;
  if (!synthesis_bounds::new_image_fits(side, side, "side in pix")) return;
  immagini result;
  result.pyramid(side, height);
  archive.add_image(result);
}

// Tools > Spec_curves > step (the radius asked is not used by the step)
void TForm1::step1Click(ui::Component*) {
  beam_question q({{" radius in A"}});
  if (!q.run_finite()) return;
  immagini result;
  result.half_step(archive.get_arg(1));
  archive.add_image(result);
}

namespace {

// Sizes of arg1 with a zero extent replaced by 1 (printing "error" for each).
void checked_sizes(const immagini& a, double& sx, double& sy, int& nx, int& ny) {
  a.get_size(sx, sy);
  int type = 0;
  a.get_dims(nx, ny, type);
  if (sx == 0.0) {
    sx = 1.0;
    std::printf("error\n");
  }
  if (sy == 0.0) {
    sy = 1.0;
    std::printf("error\n");
  }
}

}  // namespace

// Tools > Spec_curves > cos
void TForm1::cosine1Click(ui::Component*) {
  // Proposed: a wave of 20 A along x of amplitude 1 (empty fields would read as periods of 0 and
  // amplitude 0, a constant image).
  beam_question q({{" period x in A", "20"}, {" period y in A", "0"}, {" amplitude", "1"}, {" offset", "0"}});
  double px = 0, py = 0;
  double amplitude = 0, offset = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, px) && q.real(1, -FLT_MAX, FLT_MAX, py) &&
      q.real(2, -FLT_MAX, FLT_MAX, amplitude) && q.real(3, -FLT_MAX, FLT_MAX, offset); }))
    return;
  immagini& a = archive.get_arg(1);
  if (!lengths_on_both_axes(a, "cos")) return;
  // The plane wave takes its frequencies in periods across the image: the extent in angstrom over
  // the period, the extent counted in pixels on an image left in pixel units (extents 1 x 1). A
  // period of 0 means no wave along that axis; a period so short that the count of periods
  // overflows a float has no wave to draw.
  const double lx = a.nx * pitch_in_angstrom(a, 0), ly = a.ny * pitch_in_angstrom(a, 1);
  const double kx = px != 0.0 ? lx / px : 0.0, ky = py != 0.0 ? ly / py : 0.0;
  if (!(std::fabs(kx) <= FLT_MAX && std::fabs(ky) <= FLT_MAX)) {
    Application.message_box(std::string("cos: the period ") + (std::fabs(kx) <= FLT_MAX ? "y" : "x") +
                                " is too short for this image: its periods across the image overflow; nothing done",
                            "guarda", ui::mbOk);
    return;
  }
  const float k[2] = {static_cast<float>(kx), static_cast<float>(ky)};
  immagini wave;
  wave.make_plane_wave(a, k);
  wave.to_real();
  immagini result = wave.scaled(amplitude);
  result.add_constant(offset);
  archive.add_image(result);
}

// Tools > Spec_curves > exp (ix): the two numbers are periods across the image.
void TForm1::expix1Click(ui::Component*) {
  // Proposed: four periods across the first axis (periods of 0 would give the constant exp(0)).
  beam_question q({{" period x in pix", "4"}, {" period y in pix", "0"}, {" amplitude", "1"}, {" offset", "0"}});
  float k[2] = {0, 0};
  double amplitude = 0, offset = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, k[0]) && q.real(1, -FLT_MAX, FLT_MAX, k[1]) &&
      q.real(2, -FLT_MAX, FLT_MAX, amplitude) && q.real(3, -FLT_MAX, FLT_MAX, offset); }))
    return;
  immagini& a = archive.get_arg(1);
  double sx, sy;
  int nx, ny;
  checked_sizes(a, sx, sy, nx, ny);
  immagini result;
  result.make_plane_wave(a, k);
  // An amplitude of 0 (the field's default) means 1.
  result.scale_inplace_d(amplitude == 0 ? 1.0 : amplitude);
  result.add_constant(offset);
  archive.add_image(result);
}

// Tools > Spec_curves > r_x_gauss
void TForm1::rgauss1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}});
  double radius = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "r_x_gauss", result, [&](const immagini& grid) {
        result.radial_gauss(grid, radius);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > Lorentian
void TForm1::Lorentian1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}});
  // A radius of 0 (the default) divides by 0 at every pixel.
  double radius = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "Lorentian", result, [&](const immagini& grid) {
        result.lorentzian(grid, radius);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > quelm. With p1 = 0 every result pixel takes the mean of arg1's interior:
// a pixel that is no number would spread over most of the result, so arg1 is refused then (with
// p1 other than 0 the result is pixel by pixel and such a pixel stays where it is).
void TForm1::quelm1Click(ui::Component*) {
  beam_question q({{"p0"}, {"p1"}});
  double p0 = 0, p1 = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, p0) && q.real(1, -FLT_MAX, FLT_MAX, p1); })) return;
  if (p1 == 0 && !operand_finite(archive.get_arg(1), "arg1", "quelm")) return;
  immagini result;
  result.neighbour_sum(archive.get_arg(1), p0, p1);
  archive.add_image(result);
}

// Tools > Spec_curves > quelm2: a height map from "topbotmap.dat" and the last profile.
void TForm1::quelm21Click(ui::Component*) {
  // The map's lines name a row and a column by one digit each: 10 x 10 holds every pixel they can name.
  beam_question q({{"p0", "10"}, {"p1", "10"}});
  // p0 columns by p1 rows: a new image of that size.
  int columns = 0, rows = 0;
  if (!q.run_finite([&] { return q.whole(0, 1, 65536, columns) && q.whole(1, 1, 65536, rows); })) return;
  if (profiles.get_count() < 1) {
    Application.message_box("no profile in the list", "guarda", ui::mbOk);
    return;
  }
  if (!synthesis_bounds::new_image_fits(rows, columns, "p0 and p1 (columns and rows)")) return;
  immagini result;
  if (result.from_topbot_map(columns, rows, profiles.get_item(profiles.get_count() - 1)) != 0) return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Quad (a radius must be positive: the field is given at it)
void TForm1::quad1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" |B| at rad", "1"}});
  double radius = 0, field = 0;
  if (!q.run_finite([&] { return q.real(0, 1e-6, FLT_MAX, radius) && q.real(1, -FLT_MAX, FLT_MAX, field); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "Quad", result,
                        [&](const immagini& grid) { return result.quadrupole(grid, radius, field) == 0; }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Hexapole (a radius must be positive: the field is given at it)
void TForm1::Hexapole1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" |B| at rad", "1"}});
  double radius = 0, field = 0;
  if (!q.run_finite([&] { return q.real(0, 1e-6, FLT_MAX, radius) && q.real(1, -FLT_MAX, FLT_MAX, field); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "Hexapole", result,
                        [&](const immagini& grid) { return result.hexapole(grid, radius, field) == 0; }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > dip > Dipole single
void TForm1::Dipolearray1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {"distance"}}, {{0, "type2", 1}, {2, "B in plane", 0}});
  // The radius is the source's core: 0 or below has none (radius 0 gave a constant image).
  double r = 0, d = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, r) && q.real(1, -FLT_MAX, FLT_MAX, d); })) return;
  const immagini& a = archive.get_arg(1);
  // The radius is a length: the pair field places its poles along the rows, the pair phase along
  // the columns; the potential's core takes the rows' pixel size.
  if (!lengths_on_both_axes(a, "Dipole single")) return;
  const double px = pitch_in_angstrom(a, 0), py = pitch_in_angstrom(a, 1);
  immagini result;
  if (q.checked(2))
    result.dipole_pair_field(a, r / px, d * 4e-15);
  else if (q.checked(0))
    result.dipole_pair_phase(a, r / py);
  else
    result.dipole_potential(a, r / px, 1);
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Antiferro (the radius asked is not used by the lattice)
void TForm1::antiferro1Click(ui::Component*) {
  beam_question q({{" radius in A"}});
  if (!q.run_finite()) return;
  immagini result;
  result.antiferro(archive.get_arg(1));
  archive.add_image(result);
}

// Tools > Spec_curves > morva > LG beam
void TForm1::Lgauss1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" q"}});
  // q turns of phase need the pixels around the image (a charge of 1e9 overflowed every pixel).
  const double charge_limit = synthesis_bounds::ring_count_limit(archive.get_arg(1));
  double radius = 0, charge = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius) &&
      q.real(1, -charge_limit, charge_limit, charge); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "LG beam", result, [&](const immagini& grid) {
        result.laguerre_gauss(grid, radius * 1.4142135623730951, charge);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Magnetic: the magnetic phase maps of "cella1.dat" and "cella2.dat".
// Both maps are made before either is appended: a missing second file appends nothing.
void TForm1::magnetic1Click(ui::Component*) {
  potenziale maps[2];
  const char* paths[2] = {"cella1.dat", "cella2.dat"};
  for (int k = 0; k < 2; k++) {
    maps[k].setup(param_table);
    if (maps[k].make_magnetic(paths[k]) != 0) {
      Application.message_box(std::string("cannot read the crystal data ") + paths[k] + ": nothing was added", "guarda",
                              ui::mbOk);
      return;
    }
  }
  for (const potenziale& p : maps) archive.add_image(p);
}

// Tools > Spec_curves > morva > C_beam
void TForm1::Cbeam1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" q"}});
  // q turns of phase need the pixels around the image (a charge of 1e9 overflowed every pixel).
  const double charge_limit = synthesis_bounds::ring_count_limit(archive.get_arg(1));
  double radius = 0, charge = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius) &&
      q.real(1, -charge_limit, charge_limit, charge); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "C_beam", result, [&](const immagini& grid) {
        result.c_beam(grid, radius, charge);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > flat_vort: the radii are typed in angstrom and become pixels.
void TForm1::flatvort1Click(ui::Component*) {
  beam_question q({{" radius in A"}, {" q"}, {" min radius in A"}}, {{0, "type", 1}});
  // The radii are 0 or above (R = 0: the whole plane).
  // The charge is bounded as for the other vortex beams: beyond it the grid aliases the spiral.
  double radius = 0, charge = 0, least = 0;
  const double charge_limit = synthesis_bounds::ring_count_limit(archive.get_arg(1));
  if (!q.run_finite([&] { return q.real(0, 0, FLT_MAX, radius) && q.real(1, -charge_limit, charge_limit, charge) &&
      q.real(2, 0, FLT_MAX, least); }))
    return;
  immagini& a = archive.get_arg(1);
  if (!lengths_on_both_axes(a, "flat_vort")) return;
  immagini result;
  result.flat_vortex(a, length_in_pixels(a, radius), length_in_pixels(a, least), charge,
                     q.checked(0) ? 1 : 0);
  if (!synthesis_bounds::pattern_drawn(result, "flat_vort")) return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > fringing1
void TForm1::fringing11Click(ui::Component*) {
  immagini result;
  result.fringing_field(archive.get_arg(1));
  archive.add_image(result);
}

// Tools > Spec_curves > morva > rot1
void TForm1::rot11Click(ui::Component*) {
  immagini result;
  result.rotation_field(archive.get_arg(1));
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Biprism
void TForm1::Biprism1Click(ui::Component*) {
  immagini result;
  result.biprism_phase(archive.get_arg(1));
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Axicon
void TForm1::Axicon1Click(ui::Component*) {
  immagini result;
  result.axicon_phase(archive.get_arg(1));
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > Det funct: 1 outside the inner detector disc about the origin of
// an unshifted transform.
void TForm1::Detfunct1Click(ui::Component*) {
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Tools > Spec_curves > morva2 > Det funct", lambda)) return;
  const immagini& a = archive.get_arg(1);
  // The disc is a spatial frequency: arg1 must be a transform, both axes in one reciprocal unit.
  const double unit = axis_units::reciprocal_in_angstrom(a.unit_x);
  if (!(unit > 0.0) || std::strcmp(a.unit_x, a.unit_y) != 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Det funct draws the detector on a transform: arg1's axes must be in 1/A, 1/nm or 1/um (it has %s x %s)",
                  a.unit_x, a.unit_y);
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  immagini result;
  result.assign(a);
  result.set_constant(1.0);
  // The inner detector angle (slot 4, mrad) as a spatial frequency beta / lambda in 1/A, then in
  // arg1's unit.
  const float radius = static_cast<float>(param_table.get(4) * 0.001 / lambda / unit);
  const int centre[2] = {0, 0};
  result.mask_circle(centre, radius, 0);
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > sph_wave
void TForm1::sphwave1Click(ui::Component*) {
  beam_question q({{"parabola", "1"}, {"carry freq"}});
  float a = 0, k = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, a) && q.real(1, -FLT_MAX, FLT_MAX, k); })) return;
  if (a == 0 && k == 0) {
    Application.message_box("sph_wave: parabola (field 1) and carry freq (field 2) are both 0: the phase would be 0 "
                            "everywhere, nothing added",
                            "guarda", ui::mbOk);
    return;
  }
  immagini result;
  result.parabolic_phase(archive.get_arg(1), a, k * 3.1415927);
  std::printf("pi=%f\n", 3.1415927);
  char text[64];
  std::snprintf(text, sizeof text, "Sph_%5.1f_%5.1f", a, k * 3.1415927);
  result.set_name(text);
  archive.add_image(result);
}

// Tools > Spec_curves > Bessel
void TForm1::Bessel1Click(ui::Component*) {
  const std::string proposed = proposed_radius(archive.get_arg(1));
  beam_question q({{" radius in A", proposed.c_str()}, {" q"}});
  // The order's recurrence runs at every pixel, and q turns of phase need the pixels around the image.
  const double limit = synthesis_bounds::ring_count_limit(archive.get_arg(1));
  double radius = 0, order = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius) && q.real(1, -limit, limit, order); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "Bessel", result, [&](const immagini& grid) {
        result.bessel_mode(grid, radius, order);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > Support > Support_fun
void TForm1::supportfunct1Click(ui::Component*) {
  beam_question q({{"value inside", "1"}, {"value outside", "0"}, {"smooth", "0"}},
                  {{1, "circular"}, {3, "use as mask"}, {4, "phase"}});
  double inside = 0, outside = 0, width = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, inside) && q.real(1, -FLT_MAX, FLT_MAX, outside) &&
      q.real(2, -FLT_MAX, FLT_MAX, width); }))
    return;
  immagini& a = archive.get_arg(1);
  // The support is the region of arg1 (rows top..bottom-1, columns left..right-1: right and bottom
  // lie one past it): one with no pixel on the image, or a rectangle over every pixel, gives one
  // value everywhere. No region drawn (a click leaves {0,0,0,0}) is the whole image, as everywhere else.
  const image_rect drawn = a.roi();
  const bool none_drawn = drawn.right <= drawn.left || drawn.bottom <= drawn.top;
  const image_rect r = none_drawn ? a.roi_pixels() : drawn;
  const char* why = nullptr;
  if (r.bottom <= 0 || r.top >= a.nx || r.right <= 0 || r.left >= a.ny || r.bottom <= r.top || r.right <= r.left)
    why = "the region of arg1 holds no pixel of the image";
  else if (!q.checked(1) && !q.checked(3) && r.top <= 0 && r.left <= 0 && r.bottom >= a.nx && r.right >= a.ny)
    why = "the region of arg1 covers the whole image, so the support would be the inside value everywhere";
  if (why != nullptr) {
    Application.message_box(std::string("Support_fun: ") + why + ": select the support's region first; nothing done",
                            "guarda", ui::mbOk);
    return;
  }
  immagini s;
  {
    // The supports read arg1's region: for the run it holds the region taken above.
    a.set_roi(r);
    if (q.checked(1))
      s.support_circle(a, inside, outside);
    else
      s.support_rect(a, inside, outside);
    a.set_roi(drawn);
  }
  if (width > 0.0) {
    // The kernel is normalised to a sum of 1, so that the smoothed support still runs from 0 to 1.
    immagini g;
    g.gauss_pixels(s, width);
    double total = 0;
    for (int i = 0; i < g.nx; i++)
      for (int j = 0; j < g.ny; j++) total += g.re[i][j];
    g.scale_inplace_d(1.0 / total);
    s.real_part(immagini::convolve_fft(s, g));
    s.set_name("support");
  }
  if (q.checked(3)) {
    if (q.checked(4)) s.transmission(s, 1, 0);
    s = s.mul(a);
  }
  archive.add_image(s);
}

// Tools > Spec_curves > Support > Hex_suppfun: the radius is typed in angstrom and becomes pixels.
void TForm1::hes_chicurveClick(ui::Component*) {
  immagini& a = archive.get_arg(1);
  // Proposed: a hexagon whose corners lie a quarter of arg1's rows from its middle.
  const std::string proposed = value_text(a.nx / 4.0 * pitch_in_angstrom(a, 0));
  beam_question q({{"inscribed to radius in A", proposed.c_str()}, {"N sides", "6"}, {"power", "2"}});
  double radius = 0, power = 0;
  int sides = 0;
  // A polygon has 3 sides or more and a radius above 0.
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, FLT_MAX, radius) &&
      q.whole(1, 3, synthesis_bounds::ring_count_limit(a), sides) &&
      q.real(2, -FLT_MAX, FLT_MAX, power); }))
    return;
  if (!lengths_on_both_axes(a, "Hex_suppfun")) return;
  // The radius in pixels of the rows; the polygon keeps its shape in lengths on oblong pixels.
  immagini result;
  result.polygon_support(a, length_in_pixels(a, radius), sides, power);
  archive.add_image(result);
}

// Special > FIB > Export_to_FIB
void TForm1::ExporttoFIB1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  if (a.get_centred() == 1) Application.message_box("Carefull: The image is swapped !!!", "guarda", ui::mbOk);
  if (a.get_type() == 2) Application.message_box("Carefull: The image is complex !!!", "guarda", ui::mbOk);
  const std::string step_text = std::to_string(fib_proposed_step(a, 1350));
  tool_question q({{"step", step_text}, {"limit", "1350"}, {"center", "2048"}, {"Max value", "100"}},
                  {{0, "limit PIXEL", 1}});
  // The beam addresses run from 0 to 65535; limit 0 would put every point on the center.
  int step = 0, limit = 0, centre = 0, max_value = 0;
  if (!q.run([&] { return q.whole(0, 1, 65536, step) && q.whole(1, 1, 65536, limit) &&
      q.whole(2, 0, 65535, centre) && q.whole(3, 1, INT_MAX, max_value); }))
    return;
  a.write_fib("FIB.txt", step, limit, q.checked(0) ? 1 : -1, centre, max_value, fib_minimum_level(max_value));
}
