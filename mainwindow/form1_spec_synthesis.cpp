// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Spec_curves: mode beams, phase plates, masks and random images on arg1's grid; the log-polar
// sorter (SORTER) and iterative sorter (SORT_GEN) designs; the holograms and test patterns of
// Morva3; and Special > FIB: the milling-pattern files read and written with chosen steps and levels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/beam_energy.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/axis_units.h"
#include "image/fib_files.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/synthesis_bounds.h"
#include "mainwindow/tool_question.h"
#include "mainwindow/typed_lengths.h"
#include "processing/phase_retrieval.h"
#include "processing/plane_helpers.h"

using namespace synthesis_bounds;
using typed_lengths::made_in_angstrom;

namespace {

std::string format(const char* pattern, double a, double b, int c) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// |z| of the beam shifted to start at 0 and scaled to end at 1. A beam of one amplitude everywhere
// has no range to scale: it is taken as amplitude 1.
immagini normalised_amplitude(const immagini& beam) {
  immagini squared, amplitude;
  squared.square(beam);
  amplitude.sqrt_of(squared);
  amplitude.add_constant(-static_cast<double>(amplitude.minimum()));
  const double top = amplitude.maximum();
  if (top > 0)
    amplitude.scale_inplace_d(1.0 / top);
  else
    amplitude.set_constant(1.0);
  return amplitude;
}

// The linear ramp c (i / rows - 0.500001) along the rows, on beam's grid.
immagini carrier_ramp(const immagini& beam, double c) {
  immagini ramp;
  ramp.bessel_beam(beam, 0.0, c, 0);
  return ramp;
}

// The image turned by 180 degrees about pixel (nx/2, ny/2), where a swapped transform holds the
// zero frequency: frequency k goes to -k. (A turn about the middle of the grid, (nx - 1)/2, would move
// every frequency of an even size by one pixel as well.)
immagini turned_about_zero_frequency(const immagini& image) {
  immagini t(image);
  const int n = image.nx, m = image.ny;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const int si = (2 * (n / 2) - i) % n, sj = (2 * (m / 2) - j) % m;
      t.re[i][j] = image.re[si][sj];
      if (image.type == 2 && image.im != nullptr) t.im[i][j] = image.im[si][sj];
    }
  return t;
}

immagini exp_i(const immagini& phase, double k) {
  immagini e;
  e.exp_i_times(phase, k);
  return e;
}

immagini transmission_of(const immagini& phase, double sign) {
  immagini e;
  e.transmission(phase, sign, 0.0);
  return e;
}

immagini phase_image(const immagini& wave) {
  immagini p;
  p.phase_of(wave);
  return p;
}

immagini swapped(const immagini& image) {
  immagini s;
  s.swap_quadrants(image);
  return s;
}

// The middle pixel (nx/2, ny/2) of a field drawn about it moved to (0, 0), for a transform.
immagini middle_to_origin(const immagini& image) {
  immagini s;
  s.unswap_quadrants(image);
  return s;
}

// A real copy of the image's grid holding v everywhere.
immagini constant_like(const immagini& image, double v) {
  immagini c(image);
  c.to_real();
  c.set_constant(v);
  return c;
}

// A radius or length typed by the user in field k: a number above 0 (a radius of 0 divides by 0 or
// leaves an image of zeros).
bool radius_field(const beam_question& q, int k, double& r) { return q.real(k, DBL_MIN, FLT_MAX, r); }

// A charge (turns of phase around the centre) in field k must be resolved by the pixels around the
// image; a charge the command takes whole is read whole.
bool charge_field(const beam_question& q, int k, const immagini& on, double& c) {
  const double limit = ring_count_limit(on);
  return q.real(k, -limit, limit, c);
}
bool charge_field(const beam_question& q, int k, const immagini& on, int& c) {
  const double limit = ring_count_limit(on);
  return q.whole(k, -limit, limit, c);
}

// The radius in pixels of a ring of pinholes or sectors proposed on this image: 40, or a quarter of
// its shorter side where a ring of 40 would not lie within it.
double proposed_ring_radius(const immagini& image) { return std::min(40.0, std::min(image.nx, image.ny) / 4.0); }

// Field k as any real of single precision.
bool any_real(const beam_question& q, int k, double& v) { return q.real(k, -FLT_MAX, FLT_MAX, v); }

// A factor the whole pattern is multiplied by (field k, captioned `label`): any real but 0, which
// would leave every pixel 0.
bool factor_field(const beam_question& q, int k, const char* label, double& v) {
  if (!any_real(q, k, v)) return false;
  if (v != 0) return true;
  refuse_number(std::string(label) + ": \"0\" makes every pixel 0; give a number other than 0");
  return false;
}

// The carrier K in field k, K / 2 fringes across the rows: beyond a million the phase of a row is
// no longer held to a fraction of a turn in single precision.
bool carrier_field(const beam_question& q, int k, double& K) { return q.real(k, -1e6, 1e6, K); }

// The proposed carrier: the usual one where the grid samples it, else nr / 2 (nr / 4 fringes).
std::string proposed_carrier(double usual, const immagini& beam) {
  return value_text(usual < beam.nx ? usual : std::max(1, beam.nx / 2));
}

// A binary hologram needs fringes (a carrier K other than 0) and a phase step other than 0 (with
// either at 0 every pixel of the result is the same); otherwise a message naming the field.
// The carrier ramp advances K pi / nr a row, K / 2 fringes over the nr rows: the grid samples them
// only below nr / 2 fringes (|K| < nr); at K = nr a row turns by 2 pi and the fringes vanish, beyond
// it they alias to a lower frequency.
bool hologram_fields_used(const char* command, double K, double k, int rows) {
  if (K != 0 && !(std::abs(K) < rows)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "%s: the carrier K = %g puts %g fringes on %d rows, more than the grid samples (%d / 2): "
                  "give |K| below %d, nothing added",
                  command, K, std::abs(K) / 2, rows, rows, rows);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  if (K != 0 && k != 0) return true;
  Application.message_box(std::string(command) + (K == 0 ? ": the carrier K (field 1) is 0: a hologram needs fringes"
                                                         : ": the phase step (field 2) is 0: every pixel would be 1") +
                              ", nothing added",
                          "guarda", ui::mbOk);
  return false;
}

// The five check boxes of the sorter family, preset as the dialogs show them.
const std::initializer_list<beam_check> sorter_boxes = {
    {0, "adjust b", 1}, {1, "scale s2", 0}, {2, "square gr", 0}, {3, "lamda=1", 1}, {4, "set a/lam/f not a", 0}};

}  // namespace

// Spec_curves rows of this file, merged into the submenus of the same captions.
void TForm1::add_spec_synthesis_rows(std::vector<ui::MenuRow>& spec) {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  ui::merge_rows(spec, "morva1", "morva",
              {{"LG21", "LG2", h(&TForm1::LG21Click)},
               {"LG31", "LG3", h(&TForm1::LG31Click)},
               {"HG1", "HG", h(&TForm1::HG1Click)},
               {"Airy1", "Airy", h(&TForm1::Airy1Click)}});
  ui::merge_rows(spec, "morva21", "morva2",
              {{"logr1", "log(r)", h(&TForm1::logr1Click)},
               {"N1r1", "1/r^n", h(&TForm1::N1r1Click)},
               {"Conical1", "Conical", h(&TForm1::Conical1Click)},
               {"Incephase1", "Ince phase", h(&TForm1::Incephase1Click)},
               {"MIP1", "MPI", h(&TForm1::MIP1Click)},
               {"MHI1", "MHI", h(&TForm1::MHI1Click)},
               {"Adipoloz1", "A dipolo z", h(&TForm1::Adipoloz1Click)},
               {"ABzcosnt1", "A Bzcosnt", h(&TForm1::ABzcosnt1Click)},
               {"Myproj1", "My_proj", h(&TForm1::Myproj1Click)},
               {"PLASMON1", "PLASMON", {}, {{"OAM11", "OAM1", h(&TForm1::OAM11Click)}}},
               {"SORTER1", "SORTER", {},
                {{"Sorter1", "Sorter", h(&TForm1::Sorter1Click)},
                 {"Sorter21", "Sorter2", h(&TForm1::Sorter21Click)},
                 {"Sorter41", "Sorter4", h(&TForm1::Sorter41Click)},
                 {"Sorter31", "Sorter3", h(&TForm1::Sorter31Click)},
                 {"Sorter51", "Sorter5", h(&TForm1::Sorter51Click)},
                 {"Sorter1special1", "Sorter1_special", h(&TForm1::Sorter1special1Click)}}},
               {"SORTGEN1", "SORT_GEN", {},
                {{"S11", "S1", h(&TForm1::S11Click)},
                 {"GSsorter1", "GS-sorter", h(&TForm1::GSsorter1Click)},
                 {"GS1", "GS", h(&TForm1::GS1Click)}}}});
  ui::merge_rows(spec, "Support1", "Support", {{"Supportfun21", "Support_fun2", h(&TForm1::Supportfun21Click)}});
  spec.push_back({"Random1", "Random", h(&TForm1::Random1Click)});
  spec.push_back({"Morva31", "Morva3", {},
                  {{"makeAPholo1", "make A-P holo", h(&TForm1::makeAPholo1Click)},
                   {"AEM1", "A EM", h(&TForm1::AEM1Click)},
                   {"grid1", "grid", h(&TForm1::grid1Click)},
                   {"make1", "make simdip", h(&TForm1::make1Click)},
                   {"addcosine1", "add cosine interf", h(&TForm1::addcosine1Click)},
                   {"alignbyFFT1", "alignbyFFT", h(&TForm1::alignbyFFT1Click)},
                   {"Dither1", "Dither", h(&TForm1::Dither1Click)},
                   {"makeAPlee1", "make A-P lee", h(&TForm1::makeAPlee1Click)}}});
}

// Special > FIB rows of this file.
std::vector<ui::MenuRow> TForm1::fib_file_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"importFIB", "impFIB", h(&TForm1::importFIBClick)},
          {"expFIB1", "expFIB", h(&TForm1::expFIB1Click)},
          {"Invert1", "Invert", h(&TForm1::Invert1Click)},
          {"ExportFIBUS1", "Export _FIB_US", h(&TForm1::ExportFIBUS1Click)}};
}

// ---------------------------------------------------------------- morva, morva2, Support, Random

// Tools > Spec_curves > morva > LG2 (closed-form Laguerre polynomial). The proposed radius is a
// tenth of arg1's shorter side: the fundamental mode, well inside the image.
void TForm1::LG21Click(ui::Component*) {
  const std::string radius = typed_lengths::proposed_radius_text(archive.get_arg(1));
  beam_question q({{" radius in A", radius.c_str()}, {" q"}, {" n"}, {" norm", "1"}});
  double r = 0, charge = 0, n = 0, norm = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && charge_field(q, 1, archive.get_arg(1), charge) &&
      any_real(q, 2, n) && factor_field(q, 3, "norm", norm); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "LG2", result, [&](const immagini& grid) {
        return result.laguerre_gauss_n(grid, r * 1.414213562373095, charge, n, norm) == 0;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > LG3 (Laguerre polynomial by recurrence), with LG2's proposals.
void TForm1::LG31Click(ui::Component*) {
  const std::string radius = typed_lengths::proposed_radius_text(archive.get_arg(1));
  beam_question q({{" radius in A", radius.c_str()}, {" q"}, {" n"}, {" norm", "1"}});
  double r = 0, charge = 0, n = 0, norm = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && charge_field(q, 1, archive.get_arg(1), charge) &&
      any_real(q, 2, n) && factor_field(q, 3, "norm", norm); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "LG3", result, [&](const immagini& grid) {
        return result.laguerre_gauss_rec(grid, r * 1.414213562373, charge, n, norm) == 0;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > HG (the norm asked is not used). An order has as many nodes as
// its value: beyond the pixels of its axis none can be shown, and the recurrence would run for
// hours. The proposed radius is a tenth of arg1's shorter side.
void TForm1::HG1Click(ui::Component*) {
  const immagini& a = archive.get_arg(1);
  const std::string radius = typed_lengths::proposed_radius_text(a);
  beam_question q({{" radius in A", radius.c_str()}, {" q"}, {" n"}, {" norm", "1"}});
  double r = 0;
  int order_rows = 0, order_columns = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && q.whole(1, 0, std::max(0, a.nx - 1), order_rows) &&
      q.whole(2, 0, std::max(0, a.ny - 1), order_columns); }))
    return;
  immagini result;
  if (!made_in_angstrom(a, "HG", result, [&](const immagini& grid) {
        result.hermite_gauss(grid, r, order_rows, order_columns);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva > Airy: the cubic phase plate, one coefficient for both axes. A
// factor of 1 is proposed: 188 x 1 x (1/2)^3, about 23 radians from the middle to each edge (a
// factor of 0 is no plate at all).
void TForm1::Airy1Click(ui::Component*) {
  beam_question q({{" factor", "1"}, {" q"}});
  double factor = 0;
  if (!q.run_finite([&] { return any_real(q, 0, factor); })) return;
  immagini result;
  result.airy_phase(archive.get_arg(1), 188 * factor, 188 * factor);
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > log(r): the radius proposed is a tenth of arg1's shorter side.
void TForm1::logr1Click(ui::Component*) {
  const std::string radius = typed_lengths::proposed_radius_text(archive.get_arg(1));
  beam_question q({{" radius in A", radius.c_str()}});
  double r = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "log(r)", result, [&](const immagini& grid) {
        result.log_radius(grid, r);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > 1/r^n: ten pixels (of the columns, in angstrom) proposed as the radius.
void TForm1::N1r1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  const std::string radius = value_text(10 * typed_lengths::pitch_in_angstrom(a, 1));
  beam_question q({{" radius in A", radius.c_str()}, {" n", "1"}});
  // The kernel spans 1e-5 ... (image / radius)^2 before the power: beyond the float range for
  // large |n|, where it would hold only 0 and infinities.
  double r = 0;
  int n = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && q.whole(1, -16, 16, n); })) return;
  immagini result;
  if (!made_in_angstrom(a, "1/r^n", result, [&](const immagini& grid) {
        result.inverse_power(grid, r, n);
        return true;
      }))
    return;
  if (!pixels_finite(result)) {
    Application.message_box("1/r^n overflows for this radius and n on this image", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > Conical
void TForm1::Conical1Click(ui::Component*) {
  beam_question q({{" K polar ", "50"}, {" K carry", "400"}, {" q", "0"}});
  double polar = 0, carry = 0;
  int charge = 0;
  if (!q.run_finite([&] { return any_real(q, 0, polar) && any_real(q, 1, carry) &&
      charge_field(q, 2, archive.get_arg(1), charge); }))
    return;
  // The cone's angle and the reach of the Bessel beam take the wavelength of the beam's energy.
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Tools > Spec_curves > morva2 > Conical", lambda)) return;
  carry *= 3.1415927;
  immagini result;
  result.bessel_beam(archive.get_arg(1), polar, carry, charge);
  // K polar radians across the first axis: kr = K / (2 pi X), the cone angle lambda kr and the
  // length over which the cone's waves cross, (X / 2) / angle.
  const double unit = axis_units::length_in_angstrom(result.unit_x);
  const double extent = result.size_x * (unit > 0.0 ? unit : 1.0);
  double kr = polar / extent / (2 * 3.141592653589793);
  if (kr == 0.0) kr = 1.0;
  std::printf("kr=%f A^-1 alfa=%f\n", kr, kr * lambda);
  const double zmax = (extent * 0.5) / (kr * lambda);
  std::printf("zmax =%e A  %e m\n", zmax, zmax * 1e-10);
  result.set_name(format("Conic_%5.1f_%5.1f_%d", polar, carry, charge).c_str());
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > Ince phase: the vortex spacing in A along the first axis and the
// count per side, a whole number. The row reaches spacing x count to either side of the middle;
// reaching more than an image height it lies mostly outside the image, and the count multiplies
// the work at every pixel. Proposed: a spacing of a quarter of the image's height and one vortex
// per side, two vortices a quarter of the height apart about the middle (a count of 0 puts no vortex
// in the image).
void TForm1::Incephase1Click(ui::Component*) {
  const immagini& a = archive.get_arg(1);
  const double quarter = a.nx * typed_lengths::pitch_in_angstrom(a, 0) / 4;
  const std::string spacing_text = quarter > 0 ? value_text(quarter) : std::string("1");
  beam_question q({{" radius in A", spacing_text.c_str()}, {" q", "1"}});
  double spacing = 0;
  int count = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, spacing); })) return;
  // The image's height in A over the spacing; an axis that is no length is refused below. A count
  // of 0 puts no vortex in the row (phase 0 everywhere); a negative count has no meaning.
  const double height = a.nx * typed_lengths::pitch_in_angstrom(a, 0);
  const double most = height > 0 ? std::min(std::floor(height / spacing), 2147483647.0) : 2147483647.0;
  if (!q.whole(1, 0, most, count)) return;
  immagini result;
  if (!made_in_angstrom(a, "Ince phase", result, [&](const immagini& grid) {
        result.vortex_row(grid, spacing, count);
        return true;
      }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > MPI: pinholes of 6 pixels on a ring of 40, or on an image too small
// for that ring, a ring of a quarter of its shorter side with pinholes in the same proportion.
void TForm1::MIP1Click(ui::Component*) {
  const double ring = proposed_ring_radius(archive.get_arg(1));
  const std::string each_text = value_text(ring * 6 / 40), ring_text = value_text(ring);
  beam_question q({{" radius each circle", each_text.c_str()}, {" overall radius", ring_text.c_str()}, {" pinholes", "5"}});
  double each = 0, overall = 0;
  int pinholes = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, each) && radius_field(q, 1, overall) &&
      q.whole(2, 1, ring_count_limit(archive.get_arg(1)), pinholes); }))
    return;
  immagini result;
  result.pinhole_ring(archive.get_arg(1), pinholes, each, overall);
  if (!pattern_drawn(result, "MPI")) return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > MHI: sectors beyond a radius of 40 pixels, 5 / 40 of it wide, or
// beyond a quarter of the shorter side of an image too small for that radius.
void TForm1::MHI1Click(ui::Component*) {
  const double ring = proposed_ring_radius(archive.get_arg(1));
  const std::string each_text = value_text(ring * 5 / 40), ring_text = value_text(ring);
  beam_question q({{" radius each circle", each_text.c_str()}, {" overall radius", ring_text.c_str()}, {"pinholes", "5"}});
  double each = 0, overall = 0;
  int pinholes = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, each) && radius_field(q, 1, overall) &&
      q.whole(2, 1, ring_count_limit(archive.get_arg(1)), pinholes); }))
    return;
  immagini result;
  result.sector_mask(archive.get_arg(1), pinholes, each, overall);
  if (!pattern_drawn(result, "MHI")) return;
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > A dipolo z
void TForm1::Adipoloz1Click(ui::Component*) {
  beam_question q({{" radius in A"}});
  double r = 0;
  if (!q.run_finite([&] { return any_real(q, 0, r); })) return;
  // The core radius is typed in angstrom; the field is drawn in pixels (of the rows).
  const immagini& a = archive.get_arg(1);
  if (!typed_lengths::lengths_on_both_axes(a, "A dipolo z")) return;
  immagini result;
  result.vector_potential_z(a, typed_lengths::length_in_pixels(a, r), 0);
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > A Bzcosnt
void TForm1::ABzcosnt1Click(ui::Component*) {
  beam_question q({{" radius in A"}});
  double r = 0;
  if (!q.run_finite([&] { return any_real(q, 0, r); })) return;
  // The core radius is typed in angstrom; the field is drawn in pixels (of the rows).
  const immagini& a = archive.get_arg(1);
  if (!typed_lengths::lengths_on_both_axes(a, "A Bzcosnt")) return;
  immagini result;
  result.vector_potential_bz(a, typed_lengths::length_in_pixels(a, r), 0);
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > My_proj
void TForm1::Myproj1Click(ui::Component*) {
  beam_question q({{" K polar ", "50"}, {" K radial ", "400"}, {" q", "0"}});
  double polar = 0, radial = 0;
  int charge = 0;
  if (!q.run_finite([&] { return any_real(q, 0, polar) && any_real(q, 1, radial) &&
      charge_field(q, 2, archive.get_arg(1), charge); }))
    return;
  immagini result;
  result.myproj_phase(archive.get_arg(1), polar, radial, charge);
  result.set_name(format("Myproj_%5.1f_%5.1f_%d", polar, radial, charge).c_str());
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > PLASMON > OAM1: a spiral slit, short or long. Lengths are in units
// of the image size, whose corners lie at sqrt(1/2): the proposed start radius 0.25 puts the short
// spiral (0.25 to 0.35) inside the image, where one of 1 lies wholly outside it.
void TForm1::OAM11Click(ui::Component*) {
  beam_question q({{" r ", "0.25"}, {" lamd", "0.1"}, {" q", "8"}}, {{0, "long", 0}});
  double r = 0, lamd = 0;
  int charge = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && radius_field(q, 1, lamd) &&
      charge_field(q, 2, archive.get_arg(1), charge); }))
    return;
  // The long slit repeats every 2 pi lamd / q along the radius: no period without a charge.
  if (q.checked(0) && charge == 0) {
    Application.message_box("OAM1: the long spiral needs a charge q other than 0: nothing was added", "guarda", ui::mbOk);
    return;
  }
  immagini result;
  if (q.checked(0))
    result.spiral_mask_long(archive.get_arg(1), r, lamd, charge);
  else
    result.spiral_mask(archive.get_arg(1), r, lamd, charge);
  result.set_name(format("Spiral %f %f %d", r, lamd, charge).c_str());
  if (!pattern_drawn(result, "OAM1")) return;
  archive.add_image(result);
}

// Tools > Spec_curves > Support > Support_fun2: arg1 cut to a disc (centre row, column, radius in
// pixels). The two boxes are shown and read but change nothing.
void TForm1::Supportfun21Click(ui::Component*) {
  beam_question q({{"center X", "1"}, {"center Y", "0"}, {"radius", "0"}}, {{1, "circular", 0}, {3, "use as mask", 0}});
  double x = 0, y = 0, r = 0;
  if (!q.run_finite([&] { return any_real(q, 0, x) && any_real(q, 1, y) && q.real(2, 0, FLT_MAX, r); })) return;
  immagini& a = archive.get_arg(1);
  immagini disc;
  disc.support_disc(a, x, y, r);
  if (!pattern_drawn(disc, "Support_fun2")) return;
  archive.add_image(disc.mul(a));
}

// Tools > Spec_curves > Random: a copy of arg1 refilled with uniform values in [min, max].
void TForm1::Random1Click(ui::Component*) {
  beam_question q({{" min ", "50"}, {" max", "400"}});
  double lo = 0, hi = 0;
  if (!q.run_finite([&] { return any_real(q, 0, lo) && any_real(q, 1, hi); })) return;
  immagini result(archive.get_arg(1));
  // New real values on arg1's grid: a complex template's imaginary plane is no part of them.
  result.to_real();
  result.fill_random(lo, hi);
  result.set_name(format("rnd %f %f", lo, hi, 0).c_str());
  archive.add_image(result);
}

// ---------------------------------------------------------------- SORTER

namespace {

// The first element sends radius r to the row offset (2 pi a / d) ln(r / b) from the centre, on a
// grid that repeats every nr rows; the second element is made for offsets in [-nr/2, nr/2). The
// beam's ring (radius r0) may land half an image height or more away: "adjust b" then gives the
// second element the b that puts the ring at its aliased row, b times exp(nr d / (2 pi a)) to the
// power of the whole number of image heights moved. shift is the ring's row counted from the edge, mod its aliased offset,
// integershift the image heights and shiftexp the b of the second element; with r0 = 1 these are
// the values for the unit radius.
struct sorter_shift {
  float shift, u, mod, shiftexp;
  double integershift;
};

sorter_shift sorter_shift_of(int rows, double a, double b, double d, double r0) {
  const double lnb = std::log(b / r0);
  const int half = rows / 2;
  sorter_shift s;
  s.shift = static_cast<float>(std::fabs(lnb) * (a / d) * 2 * 3.1415927 + half);
  s.u = s.shift / rows;
  s.integershift = std::floor(s.u);
  const double sgn = lnb == 0 ? 0.0 : lnb / std::fabs(lnb);
  s.mod = static_cast<float>(((s.u - std::floor(s.u)) * rows - half) * sgn);
  s.shiftexp = static_cast<float>(r0 * std::exp(s.mod * d / a * 0.5 / 3.1415927));
  std::printf("shift is %f mod %f shiftexp %f integershift %f\n", s.shift, s.mod, s.shiftexp, s.integershift);
  return s;
}

// The radius of the beam's ring in the first element's coordinates (lengths in units of the row
// extent, about the pixel-centred middle, round in the specimen on oblong pixels too): exp of the
// power-weighted mean of ln r, where the ring's light lands in the log-polar map. 1 for a beam
// without power.
double ring_radius(const immagini& beam) {
  const double aspect = processing::column_aspect(beam);
  double weight = 0, sum = 0;
  for (int i = 0; i < beam.nx; i++)
    for (int j = 0; j < beam.ny; j++) {
      const double re = beam.re[i][j], im = beam.type == 2 && beam.im != nullptr ? beam.im[i][j] : 0.0;
      const double p = re * re + im * im;
      if (!(p > 0) || !std::isfinite(p)) continue;
      const double u = (i - beam.nx / 2.0 + 0.5) / beam.nx, v = (j - beam.ny / 2.0 + 0.5) * aspect / beam.nx;
      // The pixel on the axis (odd sizes) has no radius: its log would make the mean 0.
      if (u == 0.0 && v == 0.0) continue;
      weight += p;
      sum += p * 0.5 * std::log(u * u + v * v);
    }
  return weight > 0 ? std::exp(sum / weight) : 1.0;
}

// step(sin(k P)): 1 where the sine is at least 0.
immagini square_grating(const immagini& phase, double k) {
  immagini s, g;
  s.sin_of(phase, k);
  g.step_of(s);
  return g;
}

// a and the scale d of the second element divide, and b is the radius under a logarithm: a value
// that makes the phases infinite or not a number is refused with a message.
bool sorter_numbers_ok(double a, double b, double d) {
  if (std::isfinite(a) && a != 0 && std::isfinite(b) && b > 0 && std::isfinite(d) && d != 0) return true;
  Application.message_box("a (and d) must be numbers other than 0 and b a number above 0", "guarda", ui::mbOk);
  return false;
}

// The first element maps the azimuth to a strip across the columns of the transform: its phase
// k1 2 pi a / (lambda f) (u + v theta - u ln(r/b)), u and v in row extents, has the column slope
// k1 a theta / (lambda f) per row extent, so theta's 2 pi span covers
// 2 pi k1 |a| aspect / |lambda f| x ny / nx column pixels (aspect: column pitch over row pitch).
// Wider than the grid, the strip wraps and the modes' spots overlap.
double sorter_strip_columns(const immagini& beam, double a, double k1, double lambda_f) {
  return 2.0 * 3.141592653589793 * std::abs(k1 * a) * processing::column_aspect(beam) * beam.ny /
         (std::abs(lambda_f) * std::max(beam.nx, 1));
}

bool sorter_strip_fits(const immagini& beam, double a, double k1, double lambda_f, const char* command) {
  const double columns = sorter_strip_columns(beam, a, k1, lambda_f);
  if (columns <= beam.ny) return true;
  char text[320];
  std::snprintf(text, sizeof text,
                "%s: with a = %g the log-polar strip spans %.0f columns, more than the %d of the grid, and the "
                "modes overlap; give |a| up to %.3g (nothing was added)",
                command, a, columns, beam.ny, std::abs(a) * beam.ny / columns);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The proposed a: the strip over a quarter of the columns with lambda f = 1 and k1 = 2 pi,
// nx / (16 pi^2) on square pixels (1.62 on 256 x 256).
std::string sorter_default_a(const immagini& beam) {
  const double columns_per_a = sorter_strip_columns(beam, 1.0, 6.28318, 1.0);
  // Every digit, so that Ok without an edit takes the proposal itself.
  return value_text(columns_per_a > 0 ? 0.25 * beam.ny / columns_per_a : 1.0);
}

// The dialog of Sorter2 to Sorter5: a, b, then the member's third and fourth fields.
beam_question sorter_question(int member, const std::string& proposed_a) {
  const char* a = proposed_a.c_str();
  switch (member) {
    case 4:
      return beam_question({{" a ", a}, {" b ", "0.01"}, {" focal lenght", "1"}, {"phase fact", "6.28"}}, sorter_boxes);
    case 5:
      return beam_question({{" a ", a}, {" b ", "0.01"}, {" carry freq s2", "500"}, {"phase fact S2", "6.28"}},
                           sorter_boxes);
    default:  // 2 and 3: d or the ramp coefficient, under the dialog's own caption
      return beam_question({{" a ", a}, {" b ", "0.01"}, {" focal lenght", "1"}, {"question1", "1"}}, sorter_boxes);
  }
}

}  // namespace

// Tools > Spec_curves > morva2 > SORTER > Sorter
void TForm1::Sorter1Click(ui::Component*) {
  beam_question q({{" a ", "1"}, {" b ", "1"}, {" foc", "1e7"}}, {{0, "lamda x f =1", 1}});
  double a = 0, b = 0;
  float f = 0, lam = 1.0f;
  if (!q.run_finite([&] { return any_real(q, 0, a) && any_real(q, 1, b) && q.real(2, -FLT_MAX, FLT_MAX, f); })) return;
  // The wavelength of the table's beam energy (slot 18), unless lambda x f is taken as 1.
  if (q.checked(0)) {
    f = 1.0f;
  } else {
    double lambda = 0;
    if (!beam_wavelength(param_table.get(18), "Sorter", lambda)) return;
    lam = static_cast<float>(lambda);
  }
  if (!sorter_numbers_ok(a, b, 1.0)) return;
  immagini& beam = archive.get_arg(1);
  immagini p1, p2, transformed(beam);
  p1.sorter1_phase(beam, a, b, f, lam);
  if (transformed.fft_own_inplace_plus() != 0) return (void)operations::own_transform_refused(beam);
  p2.sorter2_phase(transformed, a, b, f, lam, 1.0);
  p1.set_name(format("sorter1 %f %f", a, b, 0).c_str());
  p2.set_name("sorter2");
  immagini e1 = exp_i(p1, 6.28), e2 = exp_i(p2, 6.28);
  e1.set_name("");
  e2.set_name("");
  archive.add_image(p1);
  archive.add_image(p2);
  archive.add_image(e1);
  archive.add_image(e2);
}

// Sorter2 to Sorter5: the two elements, the beam through the first, and the sorted beam.
void TForm1::run_sorter(int member) {
  // A beam pixel that is not a finite number spreads over the whole second element through its
  // transform: refused before the first element is added.
  if (!operand_finite(archive.get_arg(1), "arg1", (std::string("Sorter") + std::to_string(member)).c_str())) return;
  const bool five = member == 5;
  beam_question q = sorter_question(member, sorter_default_a(archive.get_arg(1)));
  double fields[4] = {0, 0, 0, 0};
  if (!q.run_finite([&] {
        for (int k = 0; k < 4; k++)
          if (!any_real(q, k, fields[k])) return false;
        return true;
      }))
    return;
  const bool adjust_b = q.checked(0), scale_s2 = q.checked(1), square = q.checked(2);
  // The wavelength of the table's beam energy (slot 18), unless lambda x f is taken as 1.
  float lam = 1.0f;
  if (!q.checked(3)) {
    double lambda = 0;
    if (!beam_wavelength(param_table.get(18), "Sorter", lambda)) return;
    lam = static_cast<float>(lambda);
  }
  double a = fields[0], b = fields[1], d = 1.0, k1 = 6.28318, c = 0.0, c4 = 0.0;
  float f = five ? 1.0f : static_cast<float>(fields[2]);
  if (member == 2) d = fields[3];
  if (member == 3) c4 = fields[3];
  if (member >= 4) k1 = fields[3];
  if (member >= 4 && k1 == 0) {
    Application.message_box(std::string("Sorter") + std::to_string(member) +
                                ": the phase factor (field 4) is 0: every pixel would be 1, nothing added",
                            "guarda", ui::mbOk);
    return;
  }
  if (five) c = fields[2];
  if (member <= 3 && square) k1 = 3.14159;
  if (q.checked(4)) a = a * lam * f;
  if (scale_s2) d = d * lam * f;

  if (!sorter_numbers_ok(a, b, d)) return;
  immagini& beam = archive.get_arg(1);
  // The first element takes a focal length of 0 as 1.
  if (!sorter_strip_fits(beam, a, k1, static_cast<double>(lam) * (f == 0.0f ? 1.0f : f),
                         ("Sorter" + std::to_string(member)).c_str()))
    return;
  const double r0 = ring_radius(beam);
  std::printf("ring radius %f\n", r0);
  const sorter_shift s = sorter_shift_of(beam.nx, a, b, d, r0);
  immagini p1;
  p1.sorter1_phase(beam, a, b, f, lam);
  if (square) {
    if (member <= 3) {
      p1 = square_grating(p1, 1.0);
    } else if (member == 4) {
      p1 = square_grating(p1, 6.28318);
    } else {
      immagini g;
      g.sin_of(p1, 6.28318);
      g.scale_inplace_d(0.5);
      p1 = g.plus_constant(0.5);
    }
  }
  immagini A(beam), B(A);
  if (A.fft_inplace_plus() != 0) return;
  if (adjust_b) b = s.shiftexp;
  if (!(std::isfinite(b) && b > 0)) {
    Application.message_box("Sorter: the shift taken from the beam's ring radius gives no b above 0 (adjust b); "
                            "nothing done",
                            "guarda", ui::mbOk);
    return;
  }
  immagini p2;
  p2.sorter2_phase(A, a, b, f, lam, d);
  double k2 = 6.28318;
  if (member == 3) {
    k2 = k1;
    if (square) p2 = square_grating(p2.add(carrier_ramp(p2, c4)), 1.0);
  }
  if (five && c > 0) {
    k2 = 2.5;
    // The carrier runs along the columns: a row ramp made on the transposed grid and turned a
    // quarter, so that it has p2's shape on an oblong image too.
    immagini grid(p2.ny, p2.nx, 1);
    grid.set_size(p2.size_y, p2.size_x);
    immagini ramp;
    ramp.rotate90(carrier_ramp(grid, c));
    immagini g;
    g.sin_of(p2.add(ramp), 6.28);
    g.scale_inplace_d(0.5);
    p2 = g.plus_constant(0.5);
  }
  immagini e1 = exp_i(p1, k1);
  e1.set_name(member >= 4 ? format("sorter1 %e %e", a, b, 0).c_str() : "sorter1");
  archive.add_image(e1);
  immagini h = middle_to_origin(B.mul(e1));
  h.set_name("sorter1 x fun");
  archive.add_image(h);
  // The swapped transform of the positive exponent holds frequency -k where the element is made for
  // k: the element is turned about the zero frequency to meet it.
  immagini e2 = turned_about_zero_frequency(exp_i(p2, k2));
  e2.set_name("sorter2");
  archive.add_image(e2);
  if (h.fft_inplace_plus() != 0) return;
  immagini sorted = swapped(h).mul(e2);
  sorted.set_name("Fsort1 x sort2");
  archive.add_image(sorted);
  if (!five) return;
  for (int n : {1, 3}) {
    immagini mask;
    mask.sorter2_mask(sorted, a, b, f, lam, d, n);
    mask.set_name("sorter2MASK");
    archive.add_image(mask);
  }
}

// Tools > Spec_curves > morva2 > SORTER > Sorter2 ... Sorter5
void TForm1::Sorter21Click(ui::Component*) { run_sorter(2); }
void TForm1::Sorter31Click(ui::Component*) { run_sorter(3); }
void TForm1::Sorter41Click(ui::Component*) { run_sorter(4); }
void TForm1::Sorter51Click(ui::Component*) { run_sorter(5); }

// Tools > Spec_curves > morva2 > SORTER > Sorter1_special: a lens phase c r^2 plus the first element.
// The fourth field and the boxes are shown but change nothing.
void TForm1::Sorter1special1Click(ui::Component*) {
  beam_question q({{" a ", "10"}, {" b ", "0.01"}, {" c ", "0"}, {"question1", "1"}}, sorter_boxes);
  double a = 0, b = 0, c = 0;
  if (!q.run_finite([&] { return any_real(q, 0, a) && any_real(q, 1, b) && any_real(q, 2, c); })) return;
  if (!sorter_numbers_ok(a, b, 1.0)) return;
  immagini& beam = archive.get_arg(1);
  immagini p1, lens;
  p1.sorter1_phase(beam, a, b, 1.0f, 1.0f);
  lens.parabolic_phase(beam, c, 0.0);
  archive.add_image(lens.add(p1));
}

// ---------------------------------------------------------------- SORT_GEN

// Tools > Spec_curves > morva2 > SORT_GEN > S1: blazed ramps whose slopes follow arg1.
// A scale of 1 is proposed: ramps from -5 to 4 times arg1's normalised value (a scale of 0 lays ramps
// of slope 0).
void TForm1::S11Click(ui::Component*) {
  beam_question q({{"scale freq", "1"}, {"-"}});
  // "-": 0 bands along the rows, 1 along the columns.
  float scale = 0;
  int along = 0;
  // A ramp reaches 5 times the scale: beyond FLT_MAX / 5 its ends would overflow to infinity.
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX / 5, FLT_MAX / 5, scale) && q.whole(1, 0, 1, along); }))
    return;
  const immagini& source = archive.get_arg(1);
  // The ramps are blocks of 10 pixels whose slopes follow the source between its minimum and
  // maximum: an axis shorter than a block, or a flat source, would give only zeros.
  const int length = along == 0 ? source.nx : source.ny;
  if (length < 10) {
    char text[160];
    std::snprintf(text, sizeof text, "S1 lays ramps in blocks of 10 %s: arg1 has %d (nothing was added)",
                  along == 0 ? "rows" : "columns", length);
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  if (!(source.maximum() > source.minimum())) {
    Application.message_box("S1 takes the ramps' slopes from arg1's range: arg1 is flat (nothing was added)", "guarda",
                            ui::mbOk);
    return;
  }
  immagini result;
  result.blazed_grating(source, scale, along);
  archive.add_image(result);
}

// Tools > Spec_curves > morva2 > SORT_GEN > GS-sorter: two elements by Gerchberg-Saxton iteration
// with a row ramp as the target phase in the Fourier plane.
// One iteration is proposed (every iteration appends its field; with none the two elements keep
// their constant start phases).
void TForm1::GSsorter1Click(ui::Component*) {
  beam_question q({{"Niter", "1"}, {"-"}});
  const immagini U(archive.get_arg(1));
  // 0 iterations give the three final images of the constant start phases.
  int iterations = 0;
  if (!q.run_finite([&] { return q.whole(0, 0, INT_MAX, iterations); })) return;
  const immagini P0 = phase_image(U);
  const immagini target = carrier_ramp(U, 6.2831854);
  const immagini target_wave = transmission_of(target, 1);
  // One iteration from the phases phi1 and phi2; G is the field it reaches, appended at every
  // iteration.
  struct state {
    immagini phi1, phi2, G;
  };
  auto iterate = [&](state& s) {
    immagini F = transmission_of(s.phi1, 1).mul(U);
    if (F.fft_inplace_plus() != 0) return false;
    immagini mask(F);
    mask.binarise(0.05);
    s.phi2 = target.sub(phase_image(F));
    s.G = transmission_of(s.phi2, -1).mul(target_wave);
    s.G.mul_inplace(mask);
    if (s.G.fft_inplace_minus() != 0) return false;
    s.phi1 = phase_image(s.G).sub(P0);
    return true;
  };
  state run{constant_like(U, 1.0), constant_like(U, 1.0), {}};
  // Iterations timed on a copy bound the count to what ends within about a minute.
  double seconds = 0;
  auto trial = [&](int n) {
    state copy = run;
    for (int k = 0; k < n; k++)
      if (!iterate(copy)) return false;
    return true;
  };
  if (!seconds_per_iteration(trial, seconds)) return;
  if (!count_within(iterations, 0, largest_iterations(seconds), "Niter")) return;
  // Each iteration appends its field: N + 3 complex images must fit in memory.
  const double bytes = 8.0 * U.nx * U.ny * (static_cast<double>(iterations) + 3.0);
  if (!fits_in_memory(bytes)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "GS-sorter appends %d images of %d x %d: more than the memory holds; give a smaller Niter",
                  iterations + 3, U.nx, U.ny);
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  // The fields and the first element lie in arg1's plane, the second element and the sorted beam
  // in its transform's: each carries its own plane's calibration.
  auto in_beam_plane = [&U](immagini& image) { result_geometry::apply(image, U, result_geometry::kind::same); };
  auto in_transform_plane = [&U](immagini& image) {
    result_geometry::apply(image, U, result_geometry::kind::reciprocal);
  };
  // The iterations run to the end before anything is appended: a transform that fails leaves the
  // archive as it was.
  std::vector<immagini> fields;
  for (int k = 0; k < iterations; k++) {
    if (!iterate(run)) return;
    in_beam_plane(run.G);
    fields.push_back(run.G);
    std::printf("iter %d \n", k);
  }
  immagini e1 = transmission_of(run.phi1, 1), e2 = transmission_of(run.phi2, 1);
  immagini out = e1.mul(U);
  if (out.fft_inplace_plus() != 0) return;
  immagini sorted = out.mul(e2);
  in_beam_plane(e1);
  in_transform_plane(e2);
  in_transform_plane(sorted);
  for (const immagini& G : fields) archive.add_image(G);
  archive.add_image(e1);
  archive.add_image(e2);
  archive.add_image(sorted);
}

// Tools > Spec_curves > morva2 > SORT_GEN > GS: the phase that, on arg1's amplitude, gives arg2's
// amplitude after a transform.
// Ten iterations are proposed (it appends only the final phase; with none that is the constant start
// phase).
void TForm1::GS1Click(ui::Component*) {
  beam_question q({{"Niter", "10"}, {"-"}});
  // 0 iterations give the start phase; a negative count has no meaning.
  int iterations = 0;
  if (!q.run_finite([&] { return q.whole(0, 0, INT_MAX, iterations); })) return;
  // The object plane's amplitude: the modulus of a complex arg1 (its real plane is no amplitude).
  immagini U(archive.get_arg(1));
  if (U.type == 2 && U.im != nullptr)
    for (int i = 0; i < U.nx; i++)
      for (int j = 0; j < U.ny; j++) U.re[i][j] = std::hypot(U.re[i][j], U.im[i][j]);
  U.to_real();
  immagini V(archive.get_arg(2));
  const double tilt[2] = {0.9999, 0.0001};
  V.mul_complex_constant(tilt);
  immagini phi = constant_like(U, 1.0);
  // Iterations on a copy of the start phase, timed, bound the count to what ends within about a
  // minute; 0 iterations give the start phase, a negative count has no meaning.
  double seconds = 0;
  auto trial = [&](int n) {
    immagini copy(phi);
    return gerchberg_saxton(copy, U, V, n) == 0;
  };
  if (!seconds_per_iteration(trial, seconds)) return;
  if (!count_within(iterations, 0, largest_iterations(seconds), "Niter")) return;
  if (gerchberg_saxton(phi, U, V, iterations, [](int k) { std::printf("iter %d \n", k); }) != 0) return;
  archive.add_image(phi);
}

// ---------------------------------------------------------------- Morva3

// Tools > Spec_curves > Morva3 > make A-P holo: amplitude coded in the depth of the fringes.
void TForm1::makeAPholo1Click(ui::Component*) {
  immagini& beam = archive.get_arg(1);
  const std::string carrier = proposed_carrier(512, beam);
  beam_question q({{" K  ", carrier.c_str()}, {"question1", "6.28"}});
  double K = 0, k = 0;
  if (!q.run_finite([&] { return carrier_field(q, 0, K) && any_real(q, 1, k); })) return;
  if (!hologram_fields_used("make A-P holo", K, k, beam.nx)) return;
  const immagini H = carrier_ramp(beam, K * 3.141592653589793);
  profili aperture;
  aperture.aperture_profile(100);
  immagini A = normalised_amplitude(beam);
  const immagini phase = phase_image(beam);
  aperture.map_image_x(A);
  immagini D = A.scaled(1 / 3.14159);
  D.add_constant(1);
  immagini wrapped;
  wrapped.mod_2pi(phase.sub(D.scaled(3.14159)).add(H));
  const immagini U = D.mul(wrapped);
  const immagini E = exp_i(U, k);
  if (!pixels_finite(U) || !pixels_finite(E)) {
    Application.message_box("make A-P holo: the hologram holds values that are no finite numbers", "guarda", ui::mbOk);
    return;
  }
  // The aperture curve is added with the hologram, never on a refusal.
  profiles.add(aperture);
  archive.add_image(U);
  archive.add_image(E);
}

// Tools > Spec_curves > Morva3 > make A-P lee: a binary hologram.
void TForm1::makeAPlee1Click(ui::Component*) {
  immagini& beam = archive.get_arg(1);
  const std::string carrier = proposed_carrier(1000, beam);
  beam_question q({{" K  ", carrier.c_str()}, {"question1", "3.14"}});
  double K = 0, k = 0;
  if (!q.run_finite([&] { return carrier_field(q, 0, K) && any_real(q, 1, k); })) return;
  if (!hologram_fields_used("make A-P lee", K, k, beam.nx)) return;
  const immagini H = carrier_ramp(beam, K * 3.14159);
  profili aperture;
  aperture.aperture_profile(100);
  profiles.add(aperture);
  const immagini A = normalised_amplitude(beam);
  immagini S;
  S.sin_of(phase_image(beam).add(H), 1.0);
  // The grating is 1 where sin(phase + carrier) >= -sqrt(1 - A^2): its first order is
  // sqrt(1 - t^2) / pi for the threshold t, so the hologram's first order is A / pi, linear in A.
  immagini Q(A);
  for (int i = 0; i < Q.nx; i++)
    for (int j = 0; j < Q.ny; j++) {
      const double a = std::clamp(static_cast<double>(Q.re[i][j]), 0.0, 1.0);
      Q.re[i][j] = static_cast<float>(std::sqrt(1 - a * a));
    }
  immagini B;
  B.step_of(S.add(Q));
  archive.add_image(A);
  archive.add_image(B);
  archive.add_image(exp_i(B, k));
}

// Tools > Spec_curves > Morva3 > A EM: a tilted Laguerre-Gauss mode (radial index 0).
// The proposed waist is a tenth of arg1's shorter side: the untilted fundamental mode in the middle.
void TForm1::AEM1Click(ui::Component*) {
  const std::string radius = typed_lengths::proposed_radius_text(archive.get_arg(1));
  beam_question q({{" radius in A", radius.c_str()}, {" q"}, {" Kp"}, {" x0"}});
  // " q" is the linear phase per row, " Kp" the azimuthal index: the index is the charge that the
  // pixels around the image must resolve.
  double r = 0, slope = 0, Kp = 0;
  float x0 = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && any_real(q, 1, slope) &&
      charge_field(q, 2, archive.get_arg(1), Kp) && q.real(3, -FLT_MAX, FLT_MAX, x0); }))
    return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "A EM", result, [&](const immagini& grid) {
        result.shifted_vortex_beam(grid, r, slope, Kp, x0);
        return true;
      }))
    return;
  // A ring far beyond the image (a high index, a large offset) leaves every pixel 0.
  if (!synthesis_bounds::pattern_drawn(result, "A EM")) return;
  archive.add_image(result);
}

// Tools > Spec_curves > Morva3 > grid: gaussian spots of a radius in angstrom on a square grid
// whose step is in pixels. Proposed: spots of a tenth of the shorter side, a quarter of that side
// apart (at least a pixel), so that the spots stand apart.
void TForm1::grid1Click(ui::Component*) {
  const immagini& a = archive.get_arg(1);
  const std::string radius = typed_lengths::proposed_radius_text(a);
  const std::string step_text = std::to_string(std::max(1, std::min(a.nx, a.ny) / 4));
  beam_question q({{" radius in A", radius.c_str()}, {" step", step_text.c_str()}});
  double r = 0, step = 0;
  if (!q.run_finite([&] { return radius_field(q, 0, r) && any_real(q, 1, step); })) return;
  immagini result;
  if (!made_in_angstrom(archive.get_arg(1), "grid", result,
                        [&](const immagini& grid) { return result.gauss_grid(grid, r, step) == 0; }))
    return;
  archive.add_image(result);
}

// Tools > Spec_curves > Morva3 > make simdip: arg1 warped by a dipole displacement field, and the
// ratio of the Patterson functions after and before.
void TForm1::make1Click(ui::Component*) {
  // A pixel that is not a finite number spreads over the whole Patterson ratio through its
  // transforms: refused before the displacement field and the warped image are added.
  if (!operand_finite(archive.get_arg(1), "arg1", "make simdip")) return;
  immagini& beam = archive.get_arg(1);
  image_rect r;
  beam.get_roi(r);
  const std::string x = std::to_string(beam.nx / 2 - r.top), y = std::to_string(beam.ny / 2 - r.left);
  beam_question q({{" X ", x.c_str()}, {" Y ", y.c_str()}, {" m ", "1e-3"}}, {{0, "radial/quadrup", 0}});
  // The dipole's offset from the centre, in pixels: beyond a whole image it only wraps around.
  int X = 0, Y = 0;
  double m = 0;
  if (!q.run_finite([&] { return q.whole(0, -beam.nx, beam.nx, X) && q.whole(1, -beam.ny, beam.ny, Y) &&
      any_real(q, 2, m); }))
    return;
  const immagini U(beam);
  immagini field, T, W;
  field.vector_potential_z(U, 1.0, q.checked(0) ? 1 : 0);
  T.translate(field, -X, -Y);
  archive.add_image(T);
  W.warp(U, T, m);
  archive.add_image(W);
  // |transform|^2 transformed back; false (message shown) when the size cannot be transformed.
  auto patterson = [](immagini wave, immagini& out) {
    if (wave.fft_inplace_minus() != 0) return false;
    out.square(wave);
    return out.fft_inplace_plus() == 0;
  };
  immagini P, P0;
  if (!patterson(swapped(W), P)) return;
  archive.add_image(P);
  if (!patterson(U, P0)) return;
  archive.add_image(P0);
  archive.add_image(P.div(P0));
}

// Tools > Spec_curves > Morva3 > add cosine interf: a cosine phase over the disc of the region of
// interest, added to arg1 and wrapped.
void TForm1::addcosine1Click(ui::Component*) {
  immagini& beam = archive.get_arg(1);
  image_rect r;
  beam.get_roi(r);
  // The cosine lies on the disc of the region: a region with no pixel on the image has none.
  if (std::min(r.bottom, beam.nx) <= std::max(r.top, 0) || std::min(r.right, beam.ny) <= std::max(r.left, 0)) {
    Application.message_box("add cosine interf: the region of arg1 holds no pixel of the image: select the disc "
                            "first; nothing done",
                            "guarda", ui::mbOk);
    return;
  }
  const std::string first = std::to_string(beam.nx / 2 - r.top), second = std::to_string(beam.ny / 2 - r.left);
  beam_question q({{"modulat", first.c_str()}, {"fi o ", second.c_str()}, {"phas med", "1e-3"}},
                  {{0, "set min max", 0}});
  double p = 0, m = 0, phi0 = 0;
  if (!q.run_finite([&] { return any_real(q, 0, m) && any_real(q, 1, phi0) && any_real(q, 2, p); })) return;
  if (q.checked(0)) {
    const double lo = m, hi = p;
    p = (lo + hi) / 2;
    m = (hi - lo) / 2;
  }
  // The disc's radius: half the region's height (bottom below top), so that the cosine reaches
  // p + m at the rim along +rows with phi0 = 0.
  const double rad = (r.bottom - r.top) / 2.0;
  if (!(rad > 0)) {
    Application.message_box("the region of interest has no height: no disc for the cosine", "guarda", ui::mbOk);
    return;
  }
  std::printf("mod mod/rad phimed %f %f %f\n", m, m / rad, p);
  std::printf("min max %f %f\n", p - m, p + m);
  const int centre[2] = {(r.top + r.bottom) / 2, (r.left + r.right) / 2};
  immagini P, M;
  P.phase_ramp(beam, centre, m / rad, phi0, p);
  M.support_circle(beam, 1.0, 0.0);
  const immagini masked = P.mul(M);
  immagini wrapped;
  wrapped.mod_2pi(beam.add(masked).plus_constant(3.14));
  archive.add_image(wrapped);
  archive.add_image(masked);
}

// Tools > Spec_curves > Morva3 > alignbyFFT: Ctrl-drags in the first view now align arg2 to arg3.
void TForm1::alignbyFFT1Click(ui::Component*) {
  archive.get_arg(1).image_kind = 3;
  shift_acc = {0, 0};
}

// Tools > Spec_curves > Morva3 > Dither
void TForm1::Dither1Click(ui::Component*) {
  immagini& beam = archive.get_arg(1);
  immagini result;
  result.dither(beam);
  result.set_name((std::string("dither of ") + beam.name).c_str());
  archive.add_image(result);
}

// ---------------------------------------------------------------- Special > FIB

// Special > FIB > impFIB
void TForm1::importFIBClick(ui::Component*) {
  if (OpenFIB2 == nullptr) OpenFIB2 = new ui::OpenDialog(this);
  if (!OpenFIB2->Execute()) return;
  const std::string path = OpenFIB2->FileName();
  immagini image;
  if (image.read_fib(path.c_str()) < 0) return;
  image.set_zoom(0.125);
  selzoom->SetColor(0x808080);
  image.set_name(path.substr(0, 115).c_str());
  archive.add_image(image);
}

namespace {

// The step proposed for a pattern of `span` addresses.
std::string step_for(const immagini& a, int span) { return std::to_string(fib_proposed_step(a, span)); }

void warn_layout(const immagini& a) {
  if (a.get_centred() == 1) Application.message_box("Carefull: The image is swapped !!!", "guarda", ui::mbOk);
  if (a.get_type() == 2) Application.message_box("Carefull: The image is complex !!!", "guarda", ui::mbOk);
}

}  // namespace

// Special > FIB > expFIB
void TForm1::expFIB1Click(ui::Component*) {
  if (SaveFIB1 == nullptr) SaveFIB1 = new ui::SaveDialog(this);
  if (!SaveFIB1->Execute()) return;
  const std::string path = SaveFIB1->FileName();
  immagini& a = archive.get_arg(1);
  const std::string step = step_for(a, 1350);
  tool_question q({{"step", step}, {"limit", "1350"}, {"center", "2048"}, {"Max value", "100"}},
                  {{0, "limit PIXEL", 1}, {2, "just write", 0}});
  warn_layout(a);
  // The beam addresses run from 0 to 65535; limit 0 would put every point on the center. "just
  // write" reads no field.
  int fib_step = 0, limit = 0, centre = 0, max_value = 0;
  if (!q.run([&] {
        return q.checked(2) || (q.whole(0, 1, 65536, fib_step) && q.whole(1, 1, 65536, limit) &&
                                q.whole(2, 0, 65535, centre) && q.whole(3, 1, INT_MAX, max_value));
      }))
    return;
  if (q.checked(2)) {
    a.write_fib_simple(path.c_str());
    return;
  }
  a.write_fib(path.c_str(), fib_step, limit, q.checked(0) ? 1 : -1, centre, max_value,
              fib_minimum_level(max_value));
}

// Special > FIB > Export _FIB_US: levels up to 1000 on a grid of 65536 addresses, into "FIB.txt".
void TForm1::ExportFIBUS1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  const std::string step = step_for(a, 65536);
  tool_question q({{"step", step}, {"limit", "32768"}, {"center", "32768"}},
                  {{0, "limit PIXEL", 1}, {4, "Thereshold", 0}});
  warn_layout(a);
  int fib_step = 0, limit = 0, centre = 0;
  if (!q.run([&] { return q.whole(0, 1, 65536, fib_step) && q.whole(1, 1, 65536, limit) &&
      q.whole(2, 0, 65535, centre); }))
    return;
  a.write_fib("FIB.txt", fib_step, limit, q.checked(0) ? 1 : -1, centre, 1000, q.checked(4) ? 52 : 2);
}

// Special > FIB > Invert: 100 - arg1 under arg1's name.
void TForm1::Invert1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  immagini result = a.scaled(-1);
  result.add_constant(100);
  result.set_name(a.name);
  archive.add_image(result);
}
