// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope conditions window's calculation buttons: electron-optical optima, the sampling
// check on the console, and the HREM, STEM, CBED/DP, chi and dark-field set-ups with the sizing
// buttons. They read the fields afresh and rewrite fields only; Ok stores them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/beam_energy.h"
#include "foundation/fft_radix2.h"
#include "foundation/slice_numerics.h"
#include "foundation/value_text.h"
#include "foundation/vectors.h"
#include "image/axis_units.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "simulation/windows/cond_form.h"
#include "simulation/param_cl.h"

namespace {

std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// Truncation toward zero, kept inside the int range (a count from an infinite quotient stays finite).
int trunc_int(double x) {
  if (std::isnan(x)) return 0;
  if (x >= INT_MAX) return INT_MAX;
  if (x <= INT_MIN) return INT_MIN;
  return static_cast<int>(x);
}

// int(x) + 1 as a count of cell repetitions.
int repeats(double x) { return std::min(trunc_int(x), INT_MAX - 1) + 1; }

// The exponent of the power of two strictly above x.
int power_exponent(double x) { return std::min(trunc_int(std::log(x) / std::log(2.0)), INT_MAX - 1) + 1; }

// 2 raised to an exponent, as the integer text of a pixel count (exponents kept within 0..62).
std::string power_text(int e) {
  e = std::clamp(e, 0, 62);
  return std::to_string(1LL << e);
}

void message(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// The largest grid a set-up writes: 2^14 = 16384 samples a side. A larger demand (a detector
// angle of 1e9 mrad asked for 8589934592) is refused with a message and nothing is set.
constexpr int kMostSetupExponent = 14;
bool setup_grid_fits(double exponent) {
  if (exponent <= kMostSetupExponent) return true;
  message("the set-up needs more than 16384 samples a side (check the apertures and the detector angle): "
          "nothing set");
  return false;
}

// The cell repetitions a set-up writes must lie within the range of the Cells counters; a set-up
// that asks for more (or for none) is refused with a message and nothing is set.
bool setup_cells_fit(const ui::SpinEdit* cells, int nx, int ny) {
  const int least = cells->MinValue(), most = cells->MaxValue();
  if (nx >= least && nx <= most && ny >= least && ny <= most) return true;
  const std::string text = "the set-up needs " + std::to_string(nx) + " x " + std::to_string(ny) +
                           " cell repetitions, the Cells fields take " + std::to_string(least) + " to " +
                           std::to_string(most) + " (check the apertures and the detector angle): nothing set";
  message(text.c_str());
  return false;
}

constexpr double third = 0.3333333333333333;
constexpr double sixth = 0.16666666666666666;

}  // namespace

// ---------------------------------------------------------------- shared quantities

// The energy is read as a plain number here; beam_wavelength refuses what makes no wavelength.
bool Tcond::beam_energy(double& kev) const { return take_number(ebeamset->Text(), real_field("Ebeam (KeV)"), kev); }
bool Tcond::beam_lambda(const char* command, double& l) const {
  double kev = 0;
  return beam_energy(kev) && beam_wavelength(kev, command, l);
}
double Tcond::lattice_constant() const { return Form1 != nullptr ? Form1->param_table.get(7) : 0.0; }

int Tcond::cell_type_count() const {
  const int n = Form1 != nullptr ? Form1->sample_recipe.n_cell_types() : 1;
  return n <= 0 ? 1 : n;
}

void Tcond::recipe_cell(double& vx, double& vy) const {
  vx = vy = 0;
  if (Form1 == nullptr) return;
  Form1->sample_recipe.lattice.accumulate_z();
  float v[3];
  Form1->sample_recipe.lattice.scale_by_constants_y(v, lattice_constant());
  vx = v[0];
  vy = v[1];
}

bool Tcond::sample_extent(double& lx, double& ly, const char* command) const {
  if (stype->ItemIndex() == 1) {
    lx = ly = 0;
    if (Form1 == nullptr) return true;
    const geom_ g = Form1->supercell().get_geom();
    lx = g.size_along(0);
    ly = g.size_along(1);
    return true;
  }
  // The recipe's cell is scaled by the lattice constant: none at or below 0 sizes a sample.
  const double a = lattice_constant();
  if (!(a > 0) || !std::isfinite(a)) {
    lx = ly = 0;
    message((std::string(command) + ": the lattice constant " + value_text(a) +
             " (slot 7) must be a number above 0: nothing done").c_str());
    return false;
  }
  double vx, vy;
  recipe_cell(vx, vy);
  lx = vx;
  ly = vy * cell_type_count();
  return true;
}

void Tcond::set_pixel_counts(int e) {
  const std::string n = power_text(e);
  for (ui::MaskEdit* f : {npixpot, setpixprobe, setpixprobe_y}) f->SetText(n);
}

void Tcond::set_real_dims(double x, double y, bool set_x) {
  if (set_x) dimxprobe->SetText(format("%5.3f", x));
  dimyprobe->SetText(format("%5.3f", y));
}

bool Tcond::has_nonround_aberrations(bool& has) const {
  double s1 = 0, s3 = 0, c = 0;
  if (!take_field(stig1, s1) || !take_field(stig3, s3) || !take_field(coma_A, c)) return false;
  has = s1 != 0 || s3 != 0 || c != 0;
  return true;
}

// ---------------------------------------------------------------- optima

namespace {

// Strehl ratio |<exp(-i chi)>|^2 over a round aperture of semi-angle a (rad) for
// W = -df t^2/2 + Cs t^4/4 + C5 t^6/6 (angstrom, the sign convention of the lens table).
double strehl_ratio(double df, double cs, double c5, double a, double lambda) {
  constexpr int n = 400;
  double re = 0, im = 0;
  for (int k = 0; k < n; k++) {
    const double u = (k + 0.5) / n;  // t^2 / a^2, uniform over the disc's area
    const double t2 = u * a * a;
    const double w = -df * t2 / 2 + cs * t2 * t2 / 4 + c5 * t2 * t2 * t2 / 6;
    const double chi = 2 * M_PI / lambda * w;
    re += std::cos(chi);
    im -= std::sin(chi);
  }
  return (re * re + im * im) / (double(n) * n);
}

// The defocus of the largest Strehl ratio for the aperture, searched over +-4 times the C5 scale.
double strehl_defocus(double cs, double c5, double a, double lambda) {
  const double scale = std::max(1.0, std::cbrt(std::fabs(c5) * lambda * lambda) + std::sqrt(std::fabs(cs) * lambda));
  double best = 0, best_s = -1;
  for (int k = -400; k <= 400; k++) {
    const double df = 4 * scale * k / 400.0;
    const double s = strehl_ratio(df, cs, c5, a, lambda);
    if (s > best_s) best_s = s, best = df;
  }
  // Golden-section refinement inside the grid step around the best sample.
  double lo = best - 4 * scale / 400.0, hi = best + 4 * scale / 400.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int it = 0; it < 60; it++) {
    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    if (strehl_ratio(m1, cs, c5, a, lambda) > strehl_ratio(m2, cs, c5, a, lambda))
      hi = m2;
    else
      lo = m1;
  }
  return (lo + hi) / 2;
}

}  // namespace

// "STEM optm" beside the defocus: sqrt(Cs lambda), overfocus for a negative Cs; without Cs the
// defocus of the largest Strehl ratio that C5 and the condenser aperture allow.
void Tcond::Button7Click(ui::Component*) {
  double l = 0;
  double cs_mm = 0, c5_mm = 0, ap = 0;
  if (!beam_lambda("beam/det: STEM optm", l) || !take_field(Csset, cs_mm) || !take_field(objC5, c5_mm) ||
      !take_field(ape2, ap))
    return;
  const double cs = cs_mm * 1e7, c5 = c5_mm * 1e7;
  double df = 0;
  if (std::fabs(cs) > 1e-5) {
    df = std::copysign(std::sqrt(std::fabs(cs) * l), cs);
  } else if (c5 != 0) {
    const double a = ap > 0 ? ap * 0.001 : 1.69 * std::pow(l / std::fabs(c5), sixth);
    df = strehl_defocus(0, c5, a, l);
  }
  df_set->SetText(format("%3.1f", df));
}

// "STEM optm" beside the condenser aperture, mrad.
void Tcond::Button16Click(ui::Component*) {
  double l = 0;
  double cs_mm = 0, c5_mm = 0;
  if (!beam_lambda("beam/det: STEM optm", l) || !take_field(Csset, cs_mm) || !take_field(objC5, c5_mm)) return;
  const double cs = std::fabs(cs_mm * 1e7), c5 = std::fabs(c5_mm * 1e7);
  if (!(cs > 5e5) && !(c5 > 0)) {
    ::Application.message_box("without Cs or C5 no aperture limits the probe: no optimum", "guarda", ui::mbOk);
    return;
  }
  const double a = cs > 5e5 ? 1.41 * std::pow(l / cs, 0.25) * 1000 : 1.69 * std::pow(l / c5, sixth) * 1000;
  ape2->SetText(format("%3.1f", a));
}

// "STEM optm" beside Cs: the Cs (mm) that balances C5, of the sign opposite to C5's.
void Tcond::Button21Click(ui::Component*) {
  double l = 0;
  double c5_mm = 0;
  if (!beam_lambda("beam/det: STEM optm", l) || !take_field(objC5, c5_mm)) return;
  const double c5 = c5_mm * 1e7;
  const double cs = -std::copysign(2.88 * std::pow(c5 * c5 * l, third), c5) * 1e-7;
  Csset->SetText(format(cs > 0.5 ? "%3.1f" : "%3.1e", cs));
}

// "Scherzer": sqrt(1.5 Cs lambda), an overfocus of the same size for a negative Cs.
void Tcond::Button11Click(ui::Component*) {
  double l = 0;
  double cs_mm = 0;
  if (!beam_lambda("beam/det: Scherzer", l) || !take_field(Csset, cs_mm)) return;
  const double cs = cs_mm * 1e7;
  df_set->SetText(format("%3.1f", std::copysign(std::sqrt(1.5 * std::fabs(cs) * l), cs)));
}

// "check": whether the sampling suits the optics, on the console.
void Tcond::Button18Click(ui::Component*) {
  double l = 0;
  double e = 0, ap = 0, n = 0, cs = 0, c5 = 0, outer = 0, source = 0;
  if (!beam_energy(e) || !beam_lambda("beam/det: check", l) || !take_field(ape2, ap) || !take_field(npixpot, n) ||
      !take_field(Csset, cs) || !take_field(objC5, c5) || !take_field(d2set, outer) || !take_field(sourc, source))
    return;
  const float h = 6.62e-34f, c = 2.99e8f;
  // A condenser aperture below 5 mrad is taken as the 14 mrad of a STEM probe.
  if (ap < 5) {
    ap = 14;
    ape2->SetText("14");
  }
  const double alpha = ap * 0.001;
  std::printf("---LAMDA=%f A ----\n", l);
  const double p = h / l * 1e10;
  std::printf("---P=%e Kgm/s %e ----\n", p, p * 6.25e18 * c);
  const double g = 1 + e * 0.001953125;
  const float v = c * static_cast<float>(std::sqrt(1 - 1 / (g * g)));
  std::printf("---Velocity=%e m/s (v/c=%5.3f)----\n", v, v / c);
  double lx, ly;
  if (!sample_extent(lx, ly, "check")) return;
  if (stype->ItemIndex() == 1 && lx * ly == 0) {
    message("supercell should be sliced first");
    return;
  }
  const double nx = setnrepx->Value(), ny = setnrepy->Value();
  std::printf("\ncontrol quantities\n");
  auto resolution = [&]() {
    return cs < 0.1 ? 0.36 * std::pow(c5 * 1e7 * std::pow(l, 5), sixth) : 0.43 * std::pow(cs * 1e7 * l * l * l, 0.25);
  };
  double r = resolution();
  if (r == 0) r = 0.5 * l / alpha;
  std::printf("max resolution=%f\n", r);
  const double dx = nx * lx / n, dy = ny * ly / n;
  std::printf("dx=%f  dy=%f\n", dx, dy);
  if (r != 0) std::printf("dx/res=%f  dy/res=%f\n", dx / r, dy / r);
  if (dx / r >= 0.25 || dy / r >= 0.25)
    std::printf("--->space sampling ....... poor\n");
  else
    std::printf("--->space sampling ....... ok\n");
  const double tx = l / (2 * dx), ty = l / (2 * dy);
  std::printf("teta x max=%f   teta y max=%f\n", tx, ty);
  const double tm = std::min(tx, ty);
  std::printf("band limited angle=%f\n", tm * 0.6666666666666666);
  const double b = tm * 0.6666666666666666 * 1000;
  const float d = static_cast<float>(outer);
  if (b > d)
    std::printf("--->maximum frequency ....... ok\n");
  else if (b > 0.95 * d)
    std::printf("--->maximum frequency ....... a little poor\n");
  else
    std::printf("--->maximum frequency ....... very poor\n");
  const double dtx = l / (nx * lx) * 1000, dty = l / (ny * ly) * 1000;
  std::printf("dtetax(mrad) =%f dtetay(mrad) =%f\n", dtx, dty);
  const float a = static_cast<float>(ap);
  const double q = std::min(a / dtx, a / dty);
  if (q >= 10)
    std::printf("--->sampling frequency ....... ok\n");
  else if (q >= 9)
    std::printf("--->sampling frequency ....... a little poor\n");
  else
    std::printf("--->sampling frequency ....... very poor\n");
  const double r2 = resolution();
  const double s = source * 0.425531914893617;
  std::printf("expected stem optimal resolution =%f A\n", std::sqrt(r2 * r2 + s * s));
  const double ra = 0.5 * l / (a / 1000);
  std::printf("expected stem aperture limited resolution =%f A\n", std::sqrt(ra * ra + s * s));
}

// ---------------------------------------------------------------- set-ups

namespace {
void set_enabled(std::initializer_list<ui::Control*> controls, bool on) {
  for (ui::Control* c : controls) c->SetEnabled(on);
}
}  // namespace

// "HREM"
void Tcond::Button4Click(ui::Component*) {
  double l = 0;
  double aperture = 0, ap = 0, spread = 0;
  bool nonround = false;
  if (!beam_lambda("beam/det: HREM", l) || !take_field(obj_aperture, aperture) || !take_field(ape2, ap) ||
      !take_field(obj_spread, spread) || !has_nonround_aberrations(nonround))
    return;
  const double theta = aperture == 0 ? 0.012 : aperture * 0.001;
  double lx, ly;
  if (!sample_extent(lx, ly, "HREM")) return;
  // An unsliced supercell has no extent to size from.
  if (stype->ItemIndex() == 1 && lx * ly == 0) {
    message("supercell should be sliced first");
    return;
  }
  if (lx == 0) lx = 1;
  if (ly == 0) ly = 1;
  const int ny = repeats(10 * l / (theta * ly)), nx = repeats(10 * l / (theta * lx));
  const double demands[4] = {4 * theta * ny * ly / l, 4 * theta * nx * lx / l, 4.0 * ny * ly, 4.0 * nx * lx};
  {
    double most = 0;
    for (double d : demands) most = std::max(most, d);
    if (!setup_grid_fits(std::log2(std::max(most, 1.0))) || !setup_cells_fit(setnrepx, nx, ny)) return;
  }
  set_enabled({d1set, d2set}, false);
  if (ap * 0.001 > 0.002) ape2->SetText("0.8");
  TEM_output->SetItemIndex(1);
  TEM_method->SetItemIndex(nonround ? 1 : 0);
  if (spread < 1 || spread > 100) obj_spread->SetText("70");
  TEMprobe_set->SetItemIndex(1);
  if (aperture == 0) obj_aperture->SetText("12");
  setnrepx->SetValue(nx);
  setnrepy->SetValue(ny);
  if (samexact->ItemIndex() == 2) {
    int n = 0;
    for (double d : demands) n = std::max(n, trunc_int(d));
    for (ui::MaskEdit* f : {npixpot, setpixprobe, setpixprobe_y}) f->SetText(std::to_string(n));
  } else {
    int e = INT_MIN;
    for (double d : demands) e = std::max(e, power_exponent(d));
    set_pixel_counts(e);
  }
  set_real_dims(nx * lx, ny * ly);
  set_enabled({objective_group, obj_aberration_group, obj_shift_group, TEM_method, TEM_output, TEMprobe_set}, true);
  diff_pix->SetEnabled(false);
}

// "STEM"
void Tcond::Button5Click(ui::Component*) {
  double l = 0;
  double inner = 0, outer = 0, ap = 0;
  if (!beam_lambda("beam/det: STEM", l) || !take_field(d1set, inner) || !take_field(d2set, outer) ||
      !take_field(ape2, ap))
    return;
  // The grid is sized from the outer angle: a detector with no outer angle, or a ring whose inner
  // angle lies beyond its outer one, sizes nothing.
  if (!(outer > 0)) {
    refuse_number("Detector #1 outer: the outer detector angle must be above 0 mrad for the STEM set-up");
    return;
  }
  if (inner > outer) {
    refuse_number("Detector #1 inner: the inner detector angle must not exceed the outer one for the STEM set-up");
    return;
  }
  // A condenser aperture below 5 mrad is taken as the 11.9 mrad of a STEM probe.
  const bool small_aperture = ap < 5;
  if (small_aperture) ap = 11.9;
  const double alpha = ap * 0.001;
  std::printf("cotrollo1 \n");
  double lx, ly;
  if (!sample_extent(lx, ly, "STEM")) return;
  if (stype->ItemIndex() == 1 && lx * ly == 0) {
    message("supercell should be sliced first");
    return;
  }
  if (lx == 0) lx = 1;
  if (ly == 0) ly = 1;
  int m = diff_pix->Value();
  const bool resolution_out = m < 8 || m > 31;
  if (resolution_out) m = 10;
  const int ny = repeats(m * l / (alpha * ly)), nx = repeats(m * l / (alpha * lx));
  const double td = outer * 0.001;
  const double f = samexact->ItemIndex() == 1 ? 1.0 : 1.5;
  const int e = std::max(power_exponent(2 * f * td * ny * ly / l), power_exponent(2 * f * td * nx * lx / l));
  if (!setup_grid_fits(e) || !setup_cells_fit(setnrepx, nx, ny)) return;
  set_enabled({d1set, d2set}, true);
  if (small_aperture) ape2->SetText("11.9");
  if (resolution_out) diff_pix->SetValue(10);
  setnrepx->SetValue(nx);
  setnrepy->SetValue(ny);
  set_pixel_counts(e);
  const double n = std::ldexp(1.0, std::clamp(e, 0, 62));
  std::printf("dx=%f  dy=%f\n", nx * lx / n, ny * ly / n);
  // The largest angle a grid of pixel dx holds is the Nyquist angle lambda / (2 dx).
  std::printf("teta x max=%f   teta y max=%f\n", l * n / (2 * nx * lx), l * n / (2 * ny * ly));
  std::printf("dkx=%f dky=%f\n", 1 / (nx * lx), 1 / (ny * ly));
  set_real_dims(nx * lx, ny * ly);
  set_enabled({objective_group, obj_shift_group, diff_pix}, true);
  set_enabled({obj_aberration_group, TEM_method, TEM_output, TEMprobe_set}, false);
}

// "CBED" and "DP"
void Tcond::Button6Click(ui::Component*) {
  double l = 0;
  double outer = 0, aperture = 0, a = 0;
  if (!beam_lambda("beam/det: CBED", l) || !take_field(d2set, outer) || !take_field(obj_aperture, aperture) ||
      !take_field(ape2, a))
    return;
  const double td = outer * 0.001;
  if (td == 0) {
    message("the outer detector angle is 0:\n set it before the diffraction set-up");
    return;
  }
  double vx, vy;
  recipe_cell(vx, vy);
  if (vy == 0) {
    std::printf("errore in pa1");
    vy = 1;
  }
  const double tb = std::sqrt(2.0) * l / vy;
  double lx = vx, ly = vy;
  if (stype->ItemIndex() == 1) {
    const geom_ g = Form1->supercell().get_geom();
    lx = g.size_along(0);
    ly = g.size_along(1);
  }
  if (ly == 0) {
    std::printf("errore in pa1");
    ly = 1;
  }
  if (lx == 0) {
    std::printf("errore in pa2");
    lx = 1;
  }
  if (a == 0) a = 1000 * l / ly;
  const bool default_aperture = aperture == 0;
  if (default_aperture) aperture = 20;
  // The fields the set-up chooses change only once its sizes fit.
  size_diffraction(l, lx, ly, cell_type_count(), aperture * 0.001, a, td, tb, diff_pix->Value(), [&] {
    TEM_output->SetItemIndex(2);
    TEM_method->SetItemIndex(0);
    TEMprobe_set->SetItemIndex(0);
    ape2->SetText(format("%5.3f", a));
    if (default_aperture) obj_aperture->SetText(format("%5.3f", 20));
  });
}

void Tcond::size_diffraction(double l, double lx, double ly, double n, double to, double ap, double td, double tb,
                             double m, const std::function<void()>& settings) {
  int ny = repeats(10 * l / (to * ly * n)), nx = repeats(10 * l / (to * lx));
  ny = std::max(ny, repeats(m * l / (ap / 1000 * ly * n)));
  nx = std::max(nx, repeats(m * l / (ap / 1000 * lx)));
  ny = std::max(ny, repeats(l / (td * ly * n)));
  nx = std::max(nx, repeats(l / (td * lx)));
  std::printf("teta bragg calulated is %f\n", tb);
  ny = std::max(ny, repeats(m * l / (tb * ly * n)));
  nx = std::max(nx, repeats(m * l / (tb * lx)));
  // Each axis from its own extent. The largest angle the band-limited grid holds is two thirds of
  // the Nyquist angle, lambda N / (3 L): N > 3 to L / lambda keeps the aperture inside it.
  const int e = std::max(power_exponent(3 * to * ly * ny * n / l), power_exponent(3 * to * lx * nx / l));
  if (!setup_grid_fits(e) || !setup_cells_fit(setnrepx, nx, ny)) return;
  settings();
  setnrepx->SetValue(nx);
  setnrepy->SetValue(ny);
  set_pixel_counts(e);
  set_real_dims(nx * lx, ny * n * ly);
  set_enabled({objective_group, obj_aberration_group, obj_shift_group, TEM_method, TEM_output, TEMprobe_set, diff_pix},
              true);
}

// chi: the diffraction scheme on the lattice constant alone.
void Tcond::Button23Click(ui::Component*) {
  double l = 0;
  double cs = 0, condenser = 0, outer = 0, aperture = 0;
  if (!beam_lambda("beam/det: chi", l) || !take_field(Csset, cs) || !take_field(ape2, condenser) ||
      !take_field(d2set, outer) || !take_field(obj_aperture, aperture))
    return;
  const double a = lattice_constant(), a2 = a / std::sqrt(2.0);
  const double alpha = condenser * 0.001;
  const double td = outer * 0.001;
  if (!(a > 0)) {
    message("the lattice constant (parameter 7) is 0:\n nothing to size from");
    return;
  }
  if (td == 0) {
    message("the outer detector angle is 0:\n set it before the diffraction set-up");
    return;
  }
  if (alpha < 0.005 && !(cs > 0)) {
    message("Cs must be positive to choose the condenser aperture:\n set Cs or an aperture of 5 mrad or more");
    return;
  }
  const double ap = alpha < 0.005 ? 6.25 * std::pow(l / (cs * 1e7), 0.25) * 1000 : alpha * 1000;
  const bool default_aperture = aperture == 0;
  if (default_aperture) aperture = 20;
  const int shown_pixels = diff_pix->Value();
  const int m = shown_pixels < 20 ? 30 : shown_pixels;
  // The fields the set-up chooses change only once its sizes fit.
  size_diffraction(l, a2, a, cell_type_count(), aperture * 0.001, ap, td, std::sqrt(2.0) * l / a, m, [&] {
    ape2->SetText(format("%5.3f", ap));
    if (default_aperture) obj_aperture->SetText(format("%5.3f", 20));
    if (m != shown_pixels) diff_pix->SetValue(m);
  });
}

// "DF": a [110] specimen with the reflection picked by the objective-aperture shift brought to the
// dark-field position by tilting the sample, and the probe tilted by half of it.
void Tcond::Button12Click(ui::Component*) {
  double l = 0;
  double sx = 0, sy = 0;
  if (!beam_lambda("beam/det: DF", l) || !take_field(objaperturex, sx) || !take_field(objaperturey, sy)) return;
  const double a = lattice_constant();
  if (!(a > 0)) {
    message("the lattice constant (parameter 7) is 0:\n nothing to size from");
    return;
  }
  vect3D axes[3] = {vect3D(1, 1, 0), vect3D(1, -1, 0), vect3D(0, 0, 1)};
  const double a2 = a / std::sqrt(2.0);
  const double ap = 0.25 * l / a * 1000;
  const double ro = 2;
  const double n = cell_type_count();
  const double tb = std::sqrt(2.0) * l / a;
  double kmax = (3 * std::sqrt(sx * sx + sy * sy) + ro) * 0.001 / l;
  kmax = std::max(kmax, 2 * ap * 0.001 / l);
  const int ny = repeats(5 * l / (tb * a * n)), nx = repeats(5 * l / (tb * a2));
  const int e = std::max(power_exponent(4 * kmax * a * ny * n), power_exponent(4 * kmax * a2 * nx));
  for (vect3D& v : axes) v = v * (1.0 / v.norm());
  const vect3D g = axes[1] * (std::sin(sx / 1000) * a / l) + axes[2] * (std::sin(sy / 1000) * a / l);
  vect3D p = cross(axes[0], g);
  const double pn = p.norm();
  p = pn > 0 ? p * (1.0 / pn) : vect3D();
  double sample_tilt[2], probe_tilt[2];
  dark_field_tilt(axes, 1 / l, 1 / a, sample_tilt, p * 8.0 + g * 0.5);
  dark_field_tilt(axes, 1 / l, 1 / a, probe_tilt, g * 0.5);
  // Everything is worked out before a field changes: an energy that gives no angle within the fields'
  // range (no scattering angle passes pi) or no grid is refused with nothing set.
  const double most = 3141.6;
  bool angles = ap <= most;
  for (double t : {sample_tilt[0], sample_tilt[1], probe_tilt[0], probe_tilt[1]})
    angles = angles && std::isfinite(t) && std::fabs(t * 1000) <= most;
  if (!angles) {
    message("DF: the beam energy and the lattice constant give no condenser aperture or tilt below pi "
            "(check Ebeam): nothing set");
    return;
  }
  if (!setup_grid_fits(e) || !setup_cells_fit(setnrepx, nx, ny)) return;
  ape2->SetText(format("%5.3f", ap));
  obj_aperture->SetText(format("%g", 2));
  TEM_output->SetItemIndex(0);
  TEM_method->SetItemIndex(0);
  set_enabled({objective_group, obj_aberration_group, obj_shift_group, TEM_method, TEM_output, TEMprobe_set}, true);
  setnrepx->SetValue(nx);
  setnrepy->SetValue(ny);
  set_pixel_counts(e);
  // The window is the repeated [110] cell along both axes.
  set_real_dims(nx * a2, ny * n * a);
  tilt_sam_x->SetText(format("%5.3f", sample_tilt[0] * 1000));
  tilt_sam_y->SetText(format("%5.3f", sample_tilt[1] * 1000));
  probtilx->SetText(format("%5.3f", probe_tilt[0] * 1000));
  probtily->SetText(format("%5.3f", probe_tilt[1] * 1000));
  diff_pix->SetEnabled(true);
}

// ---------------------------------------------------------------- sizing buttons

// "STEM" beside "Cells": repetitions for ten times the probe's Fourier pixel.
void Tcond::Button8Click(ui::Component*) {
  double l = 0;
  double ap = 0;
  if (!beam_lambda("beam/det: STEM", l) || !take_field(ape2, ap)) return;
  const double a = lattice_constant();
  if (ap == 0) {
    message("the condenser aperture is 0:\n nothing to size from");
    return;
  }
  if (!(a > 0)) {
    message("the lattice constant (parameter 7) is 0:\n nothing to size from");
    return;
  }
  const double big_l = 10 * l / (ap * 0.001);
  const int ny = repeats(big_l / (a * cell_type_count())), nx = repeats(big_l / (a / std::sqrt(2.0)));
  if (!setup_cells_fit(setnrepx, nx, ny)) return;
  setnrepy->SetValue(ny);
  setnrepx->SetValue(nx);
}

// "STEM" beside "real dim": the repeated recipe cell.
void Tcond::Button10Click(ui::Component*) {
  double vx, vy;
  recipe_cell(vx, vy);
  set_real_dims(setnrepx->Value() * vx, setnrepy->Value() * cell_type_count() * vy);
}

// "STEM" beside the slice pixels: the power of two that holds the outer detector angle over the
// repeated lattice, written into the slice pixel count.
void Tcond::Button9Click(ui::Component*) {
  double l = 0;
  double outer = 0;
  if (!beam_lambda("beam/det: STEM", l) || !take_field(d2set, outer)) return;
  const double td = outer * 0.001, a = lattice_constant();
  if (!(td > 0) || !(a > 0)) {
    message("the outer detector angle and the lattice constant (parameter 7) must be positive");
    return;
  }
  const double n = cell_type_count();
  const int e = std::max(power_exponent(2 * td * a * setnrepy->Value() * n / l),
                         power_exponent(2 * td * a * setnrepx->Value() / l));
  npixpot->SetText(power_text(e));
}

// "fit to present image": the probe takes the pixels and sizes of operand 1.
void Tcond::Button3Click(ui::Component*) {
  if (Form1 == nullptr) return;
  immagini& image = Form1->archive.get_arg(1);
  int rows, columns, type;
  image.get_dims(rows, columns, type);
  if (next_pow2(rows) != rows || next_pow2(columns) != columns) {
    if (::Application.message_box("Nx or Ny not a power of 2 , continue anyway?", "caution", ui::mbYesNo) != ui::mrYes)
      return;
  }
  double x, y;
  image.get_size(x, y);
  // The real extent in A each axis samples: a length converted to A; a transform's reciprocal
  // extent X (converted to 1/A) sampled by N pixels is a real extent N / X.
  auto real_extent = [](double extent, const char* unit, int count) {
    if (const double a = axis_units::length_in_angstrom(unit); a > 0) return extent * a;
    if (const double r = axis_units::reciprocal_in_angstrom(unit); r > 0 && extent > 0) return count / (extent * r);
    return std::nan("");
  };
  x = real_extent(x, image.unit_x, rows);
  y = real_extent(y, image.unit_y, columns);
  if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y)) {
    const std::string text = std::string("fit to present image: the image's extents (units ") + image.unit_x +
                             " x " + image.unit_y + ") give no real extent in A: nothing set";
    message(text.c_str());
    return;
  }
  setpixprobe->SetText(std::to_string(rows));
  setpixprobe_y->SetText(std::to_string(columns));
  dimxprobe->SetText(format("%5.4lf", x));
  dimyprobe->SetText(format("%5.4lf", y));
}
