// SPDX-License-Identifier: GPL-3.0-or-later
// Simulation menu of the workbench: radial probe, MTF and chi curves and their series, focal series,
// MTF series of two-dimensional probes under swept aberrations, the focus fits and the CTF against
// defocus. Optics come from the main window's parameter table by slot number.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/beam_energy.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"
#include "profiletools/profile_analysis.h"

std::vector<ui::MenuRow> Tprofchooser::simulation_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  std::vector<ui::MenuRow> rows = {
      {"simprobe1", "probe", {},
       {{"probe1", "probe", h(&Tprofchooser::probe1Click)},
        {"mtf1", "mtf", h(&Tprofchooser::mtf1Click)},
        {"chi1", "chi", h(&Tprofchooser::chi1Click)},
        {"mtfold1", "mtf_old", h(&Tprofchooser::mtfold1Click)},
        {"chiseries1", "chi_series", h(&Tprofchooser::chiseries1Click)},
        {"mtfspecial1", "mtf_special", h(&Tprofchooser::mtfspecial1Click)},
        {"probespecial1", "probe_special", h(&Tprofchooser::probespecial1Click)}}},
      {"simserie1", "serie", {},
       {{"probeserie1", "probe_serie", h(&Tprofchooser::probeserie1Click)},
        {"focalserie1", "TF vs focus", h(&Tprofchooser::focalserie1Click)},
        {"focalkserie1", "TF_vs_focus|k", h(&Tprofchooser::focalkserie1Click)},
        {"TFvsfocusapex1", "TF_vs_focus|apex", h(&Tprofchooser::TFvsfocusapex1Click)}}},
      {"simprobe2d1", "probe_2d", {},
       {{"mtf2", "mtf_vs foc", h(&Tprofchooser::mtf2Click)},
        {"mtfvsdefastigteta1", "mtf_vs_def_astig teta", h(&Tprofchooser::mtfvsdefastigteta1Click)},
        {"mtfvsdefapshift1", "mtf_vs_def_apshift", h(&Tprofchooser::mtfvsdefapshift1Click)},
        {"mtfvsdefsprd1", "mtf_vs_def_sprd", h(&Tprofchooser::mtfvsdefsprd1Click)},
        {"mtfvscoma1", "mtf_vs_coma", h(&Tprofchooser::mtfvscoma1Click)},
        {"mtfvs3fastig1", "mtf_vs_3fastig", h(&Tprofchooser::mtfvs3fastig1Click)},
        // These two captions and handlers cross over, as users of the menu know them.
        {"mtfvstilt1", "mtf_vs_tetang", h(&Tprofchooser::mtfvstilt1Click)},
        {"mtfvstetang1", "mtf_vs_tlt", h(&Tprofchooser::mtfvstetang1Click)}}},
      {"simfit1", "fit", {},
       {{"fitfocus1", "fit_focus", h(&Tprofchooser::fitfocus1Click)},
        {"fitfocusastig1", "fit_focus_astig", h(&Tprofchooser::fitfocusastig1Click)}}},
      {"simCTF1", "CTF", {}, {{"vsdef1", "vs def", h(&Tprofchooser::vsdef1Click)}}},
      {"C2vstilt1", "C2 vs tilt", h(&Tprofchooser::C2vstilt1Click)},
  };
  // Rows of other files are added here, one line each.
  for (ui::MenuRow& row : tds_calibration_rows()) rows.push_back(std::move(row));
  add_segregation_rows(rows);  // keep last: it orders the thermal-diffuse, segregation and calibration rows
  return rows;
}

namespace {

constexpr double kPi = 3.1415927;
constexpr double kTwoPi = 6.2831854;
// Sweeps longer than this are refused: they would run for days and fill the memory.
constexpr double kMaxSweepPoints = 1e6;

Param_cl& table() { return Form1->param_table; }

// Rows first, first + 1, ... read in order as finite reals; false after the first refusal. A value
// the table keeps (in single precision) is bounded by the float range.
bool reals(const workbench_question& q, int first, std::initializer_list<double*> values, bool single = false) {
  const double most = single ? FLT_MAX : DBL_MAX;
  int r = first;
  for (double* v : values)
    if (!q.real(r++, -most, most, *v)) return false;
  return true;
}

std::string text_of(const char* format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

double wavelength_of(double energy) { return analysis_wavelength(energy); }

// chi brought into [-pi, pi] by whole turns of 6.2831854.
double wrap_chi(double chi) {
  if (chi > kPi) chi -= std::ceil((chi - kPi) / kTwoPi) * kTwoPi;
  if (chi < -kPi) chi += std::ceil((-kPi - chi) / kTwoPi) * kTwoPi;
  return chi;
}

// A sweep from `from` while below `to` in steps of `step` must end: the step must be a number
// above 0, and a sweep that runs must have a finite number of points. Otherwise a message, and false.
bool sweep_ends(Tprofchooser& w, const char* what, double from, double to, double step) {
  bool ok = step > 0 && std::isfinite(step);
  if (ok && from < to) ok = std::isfinite(from) && std::isfinite(to) && (to - from) / step <= kMaxSweepPoints;
  if (!ok) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "%s: the sweep from %g to %g in steps of %g would not end; the step must be a number above 0",
                  what, from, to, step);
    w.warn(text);
  }
  return ok;
}

// Values from, from + step, ... while below to (index times step, so no drift piles up).
template <class F>
void sweep(double from, double to, double step, F&& body) {
  for (long i = 0;; ++i) {
    const double x = from + static_cast<double>(i) * step;
    if (!(x < to)) break;
    body(x);
  }
}

// Largest defocus a probe or transfer question takes, in A.
constexpr double kMaxDefocus = 1e6;

void pump() { ::Application.process_messages(); }

// Radial probe curve r = 0 .. rmax (exclusive) in 200 steps.
template <class F>
profili radial_curve(double rmax, F&& intensity) {
  profili p;
  for (int i = 0;; ++i) {
    const double r = i * rmax / 200.0;
    if (!(r < rmax)) break;
    p.add_point(r, intensity(r));
  }
  p.set_axis_names("r (A)", "I");
  return p;
}

// Chi curve from 0 in steps of dk while below kmax, wrapped into [-pi, pi].
profili wrapped_chi_curve(double kmax, double dk, double df) {
  const Param_cl& t = table();
  const double lambda = wavelength_of(t.get(18)), cs = t.get(8);
  profili p;
  for (int i = 0;; ++i) {
    const double k = i * dk;
    if (!(k < kmax)) break;
    p.add_point(k, wrap_chi(analysis_chi(k, cs, lambda, df)));
  }
  p.set_name(text_of("chi f=%3.0f", df).c_str());
  p.set_axis_names("K (1/A)", "chi");
  return p;
}

// The table's beam energy (slot 18) makes a wavelength; otherwise the command is refused, saying so.
bool beam_usable(const char* command) {
  double lambda = 0;
  return beam_wavelength(table().get(18), command, lambda);
}

// The objective aperture (slot 6) bounds every probe sum: at 0 or below there is no probe. And an
// inner aperture (slot 11) that the command reads must lie from 0 up to below the outer one.
bool aperture_usable(const char* command, bool inner_read = false) {
  const double outer = table().get(6), inner = table().get(11);
  char text[300];
  if (!(outer > 0.0)) {
    std::snprintf(text, sizeof text,
                  "%s: the objective aperture (slot 6) is %g mrad: it must be above 0 for a probe to pass; nothing was "
                  "added",
                  command, outer);
  } else if (inner_read && !(inner >= 0.0 && inner < outer)) {
    std::snprintf(text, sizeof text,
                  "%s: the inner aperture (slot 11) is %g mrad: it must lie from 0 up to below the objective aperture "
                  "(slot 6) of %g mrad; nothing was added",
                  command, inner, outer);
  } else {
    return true;
  }
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The two-dimensional probe grid of slots 54 (rows) and 55 (columns): the transform needs powers of
// two, and the MTF is read at row frequency pixel 25, which must lie below the grid's Nyquist
// pixel (rows / 2) so that it is not folded onto a lower frequency. Refused with the reason.
bool probe_grid_usable(const char* command) {
  const double rows = table().get(54), columns = table().get(55);
  auto pow2 = [](double v, double least) {
    if (!(v >= least && v <= 8192) || v != std::floor(v)) return false;
    const long n = static_cast<long>(v);
    return (n & (n - 1)) == 0;
  };
  if (pow2(rows, 64) && pow2(columns, 1)) return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s: the probe grid is %g x %g pixels (slots 54, 55): both must be powers of two up to 8192, and "
                "slot 54 at least 64, since the MTF is read at pixel 25 of the rows, below their Nyquist pixel",
                command, rows, columns);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

void print_wavelength() {
  const Param_cl& t = table();
  std::printf("wav=%f Cs=%f\n", wavelength_of(t.get(18)), t.get(8) * 1e7);
}

}  // namespace

// ---- single curves ----

void Tprofchooser::probe1Click(ui::Component*) {
  if (!beam_usable("probe > probe") || !aperture_usable("probe > probe", true)) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus(A)", text_of("%g", t.get(1))).row(2, "r max(A)", "4").check(0, "only cos>0", 0);
  double defocus = 0, rmax = 0;
  if (!q.run([&] { return q.real(1, -kMaxDefocus, kMaxDefocus, defocus) && q.real(2, 1e-6, 1e6, rmax); })) return;
  const double record[6] = {t.get(8), defocus, t.get(18), t.get(6), t.get(11), t.get(20)};
  const int options[3] = {q.checked(0), 0, 0};
  profili p = radial_curve(rmax, [&](double r) { return probe_radial_intensity_ext(r, record, options); });
  p.set_name("probe");
  append(p, true);
}

void Tprofchooser::mtf1Click(ui::Component*) {
  if (!beam_usable("probe > mtf") || !aperture_usable("probe > mtf")) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus(A)").row(2, "k max(A-1)", "1").check(0, "only cos>0", 0).check(2, "dicrete correction", 0);
  double defocus = 0, kmax = 0;
  if (!q.run([&] { return q.real(1, -kMaxDefocus, kMaxDefocus, defocus) && q.real(2, 1e-6, 1e3, kmax); })) return;
  profili p;
  p.init_uniform(200, kmax * 0.005, 1.0);
  const double record[6] = {t.get(8), defocus, t.get(18), t.get(6), 0.0, t.get(20)};
  const int options[3] = {q.checked(0), 0, q.checked(2)};
  if (mtf_curve(p, record, options) < 0) return;
  p.set_name("probe mtf");
  p.set_axis_names("K (1/A)", "I");
  append(p, false);
}

void Tprofchooser::chi1Click(ui::Component*) {
  if (!beam_usable("probe > chi")) return;
  Param_cl& t = table();
  print_wavelength();
  const double kmax_table = t.get(6) * 0.001 / wavelength_of(t.get(18));
  workbench_question q;
  q.row(1, "defocus(A)").row(2, "k max(A)", text_of("%5.3f", kmax_table));
  double defocus = 0, kmax = 0;
  double dk = 0;
  if (!q.run([&] {
        if (!q.real(1, -kMaxDefocus, kMaxDefocus, defocus)) return false;
        // The default k max is the objective aperture's (slot 6): at 0 the curve has no extent.
        if (!reals(q, 2, {&kmax})) return false;
        if (!(kmax > 0.0) && !(t.get(6) > 0.0)) return aperture_usable("probe > chi");
        if (!q.real(2, 1e-6, 1e3, kmax)) return false;
        dk = kmax / Form1->options().nr_set;
        return sweep_ends(*this, "chi", 0.0, kmax, dk);
      }))
    return;
  append(wrapped_chi_curve(kmax, dk, defocus), true);
}

void Tprofchooser::mtfold1Click(ui::Component*) {
  if (!beam_usable("probe > mtf_old") || !aperture_usable("probe > mtf_old")) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus(A)").row(2, "k max(A-1)", "1");
  double defocus = 0, kmax = 0;
  if (!q.run([&] { return q.real(1, -kMaxDefocus, kMaxDefocus, defocus) && q.real(2, 1e-6, 1e3, kmax); })) return;
  profili p;
  p.init_uniform(200, kmax * 0.005, 1.0);
  const double record[4] = {t.get(8), defocus, t.get(18), t.get(6)};
  // A zero aperture gives no curve (the console says "error amax =0").
  if (mtf_old(p, record) < 0) return;
  p.set_name("probe mtf");
  append(p, true);
}

void Tprofchooser::chiseries1Click(ui::Component*) {
  if (!beam_usable("probe > chi_series")) return;
  Param_cl& t = table();
  const double kmax_table = t.get(6) * 0.001 / wavelength_of(t.get(18));
  workbench_question q;
  q.row(1, "def step (A)").row(2, "k max(A)", text_of("%5.3f", kmax_table));
  double step = 0, kmax = 0;
  if (!q.run([&] {
        return reals(q, 1, {&step, &kmax}) && sweep_ends(*this, "chi_series", 0.0, 1100.0, step) &&
               (kmax <= 0 || sweep_ends(*this, "chi_series", 0.0, kmax, kmax * 0.005));
      }))
    return;
  sweep(0.0, 1100.0, step, [&](double df) {
    append(wrapped_chi_curve(kmax, kmax * 0.005, df), true);
    pump();
  });
}

void Tprofchooser::mtfspecial1Click(ui::Component*) {
  if (!beam_usable("probe > mtf_special") || !aperture_usable("probe > mtf_special")) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus(A)").row(2, "k max(A-1)", "1").row(3, "Cs corr");
  q.check(0, "only cos>0", 0).check(2, "dicrete correction", 0);
  double defocus = 0, kmax = 0, corrector = 0;
  if (!q.run([&] {
        return q.real(1, -kMaxDefocus, kMaxDefocus, defocus) && q.real(2, 1e-6, 1e3, kmax) && reals(q, 3, {&corrector});
      }))
    return;
  profili p;
  p.init_uniform(200, kmax * 0.005, 1.0);
  const double record[6] = {t.get(8), defocus, t.get(18), t.get(6), 0.0, t.get(20)};
  const int options[3] = {q.checked(0), 0, q.checked(2)};
  if (mtf_curve_corr(p, record, options, corrector) < 0) return;
  p.set_name("probe mtf");
  p.set_axis_names("K (1/A)", "I");
  append(p, false);
  p.clear();
  p.set_name("chi sp");
  chi_curve(p, corrector, record, options);
  append(p, false);
}

void Tprofchooser::probespecial1Click(ui::Component*) {
  if (!beam_usable("probe > probe_special") || !aperture_usable("probe > probe_special", true)) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus(A)", text_of("%g", t.get(1))).row(2, "r max(A)", "4").row(3, "");
  q.check(0, "only cos>0", 0).check(2, "flat corr", 0);
  double defocus = 0, rmax = 0, corrector = 0;
  if (!q.run([&] {
        return q.real(1, -kMaxDefocus, kMaxDefocus, defocus) && q.real(2, 1e-6, 1e6, rmax) &&
               q.real(3, -DBL_MAX, DBL_MAX, corrector, "Cs corr");
      }))
    return;
  const double record[6] = {t.get(8), defocus, t.get(18), t.get(6), t.get(11), t.get(20)};
  const int options[3] = {q.checked(0), 0, q.checked(2)};
  profili p = radial_curve(rmax, [&](double r) {
    return probe_radial_intensity_corr(r, corrector, record, options);
  });
  p.set_name("probe");
  append(p, true);
}

// ---- series ----

void Tprofchooser::probeserie1Click(ui::Component*) {
  if (!beam_usable("serie > probe_serie")) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "defocus min(A)").row(2, "defocus max(A)").row(3, "defocus step(A)").row(4, "r max(A)");
  double from = 0, to = 0, step = 0, rmax = 0;
  if (!q.run([&] {
        return reals(q, 1, {&from, &to, &step}) && q.real(4, 1e-6, 1e6, rmax) &&
               sweep_ends(*this, "probe_serie", from, to, step);
      }))
    return;
  const int options[3] = {0, 0, 0};
  sweep(from, to, step, [&](double df) {
    const double record[6] = {t.get(8), df, t.get(18), t.get(6), t.get(11), t.get(20)};
    profili p = radial_curve(rmax, [&](double r) { return probe_radial_intensity_ext(r, record, options); });
    p.set_name(text_of("probe df=%3.2f", df).c_str());
    append(p, false);
    pump();
  });
}

void Tprofchooser::focalserie1Click(ui::Component*) {
  if (!beam_usable("serie > TF vs focus")) return;
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "initial (A)").row(2, "final (A)").row(3, "step (A)").row(4, "freq(A-1)");
  q.check(0, "y*y", 0).check(2, "cos>0", 0);
  double from = 0, to = 0, step = 0, freq = 0;
  if (!q.run([&] { return reals(q, 1, {&from, &to, &step, &freq}) && sweep_ends(*this, "TF vs focus", from, to, step); }))
    return;
  const int options[3] = {q.checked(2), 0, 0};
  const bool squared = q.checked(0);
  profili p;
  sweep(from, to, step, [&](double df) {
    const double record[6] = {t.get(8), df, t.get(18), t.get(6), 0.0, 0.0};
    double m = mtf_value_ext(freq, record, options);
    if (squared) m *= m;
    p.add_point(df, m);
    pump();
  });
  p.set_name("theorical focal serie");
  append(p, false);
}

void Tprofchooser::focalkserie1Click(ui::Component*) {
  if (!beam_usable("serie > TF_vs_focus|k")) return;
  Param_cl& t = table();
  const double cs = t.get(8), energy = t.get(18), aperture = t.get(6);
  workbench_question q;
  q.row(1, "initial (A)").row(2, "final (A)").row(3, "step (A)").row(4, "max fringe freq(A-1)");
  q.check(0, "y*y", 0).check(1, "gaussian blur", 0);
  double from = 0, to = 0, step = 0, fmax = 0;
  if (!q.run([&] {
        return reals(q, 1, {&from, &to, &step, &fmax}) && sweep_ends(*this, "TF_vs_focus|k", from, to, step) &&
               (fmax <= 0 || sweep_ends(*this, "TF_vs_focus|k", 0.0, fmax, 0.01 * fmax));
      }))
    return;
  const bool squared = q.checked(0), blur = q.checked(1);
  const profili* weight = nullptr;
  if (blur && (weight = operand(1)) == nullptr) return;
  proflist curves;
  sweep(0.0, fmax, 0.01 * fmax, [&](double f) {
    profili p;
    const double factor = blur ? weight->interp_y(f) : 1.0;
    sweep(from, to, step, [&](double df) {
      const double record[4] = {cs, df, energy, aperture};
      double m = mtf_value(f, record);
      if (squared) m *= m;
      p.add_point(df, m * factor);
      pump();
    });
    p.set_name(text_of("focal serie f=%3.2f", f).c_str());
    curves.add(p);
  });
  shared_list().append_list(curves);
}

void Tprofchooser::TFvsfocusapex1Click(ui::Component*) {
  if (!beam_usable("serie > TF_vs_focus|apex")) return;
  Param_cl& t = table();
  const double cs = t.get(8), energy = t.get(18);
  workbench_question q;
  q.row(1, "initial apex(A)").row(2, "final apex(A)").row(3, "step apex(A)").row(4, "fringe freq(A-1)");
  q.check(0, "y*y", 0);
  double from = 0, to = 0, step = 0, freq = 0;
  if (!q.run([&] {
        return reals(q, 1, {&from, &to, &step, &freq}) && sweep_ends(*this, "TF_vs_focus|apex", from, to, step);
      }))
    return;
  const bool squared = q.checked(0);
  proflist curves;
  sweep(from, to, step, [&](double aperture) {
    profili p;
    sweep(-1000.0, 2000.0, 50.0, [&](double df) {
      const double record[4] = {cs, df, energy, aperture};
      double m = mtf_value(freq, record);
      if (squared) m *= m;
      p.add_point(df, m);
      pump();
    });
    p.set_name(text_of("focal serie ap=%3.2f", aperture).c_str());
    curves.add(p);
  });
  shared_list().append_list(curves);
}

// ---- MTF series of two-dimensional probes ----

namespace {

enum class print_value { none, value, teta_value };

// One point: the probe MTF of the table as it stands, printed as the command does.
double probe_point(float f, print_value print, double teta = 0.0, bool zero_power_as_one = false) {
  const double v = probe2d_mtf(f, zero_power_as_one);
  if (print == print_value::value) std::printf("val is= %e\n", v);
  if (print == print_value::teta_value) std::printf("teta=%f val is= %e\n", teta, v);
  pump();
  return v;
}

// The frequency of answer 1: the probe grid spans 25 / freq, so it must be above 0 and give a grid
// of some pixels.
bool ask_frequency(const workbench_question& q, float& f) {
  double v = 0;
  if (!q.real(1, 1e-3, 50, v)) return false;
  f = static_cast<float>(v);
  return true;
}

// Points of a sweep from 0 below `to` in steps of `step`.
double sweep_points(double to, double step) { return step > 0 ? std::ceil(to / step) : 0.0; }

// Each point of a probe sweep is one 2-D probe on the grid of slots 54 x 55 (its transforms there
// and back): a sweep beyond the work bound is refused up front, naming its steps.
bool probe_sweep_fits(const char* what, double points, const std::string& steps) {
  const double grid = static_cast<double>(table().get(54)) * table().get(55);
  const std::string value = std::string(what) + ": " + steps + ", " + text_of("%.6g", points) + " probes of " +
                            text_of("%g", table().get(54)) + " x " + text_of("%g", table().get(55)) + " pixels";
  return work_bound::fits(work_bound::family::transform_points, points * 2.0 * grid * std::log2(std::max(grid, 2.0)),
                          value, "transform points");
}

// Defocus 0, step, ... below 1101 written into slot 1, one point each.
profili defocus_curve(float f, double step, print_value print) {
  profili p;
  sweep(0.0, 1101.0, step, [&](double df) {
    table().set(1, static_cast<float>(df));
    p.add_point(df, probe_point(f, print));
  });
  return p;
}

}  // namespace

void Tprofchooser::mtf2Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs foc") || !probe_grid_usable("probe_2d > mtf_vs foc") ||
      !aperture_usable("probe_2d > mtf_vs foc", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100");
  float freq = 0;
  double step = 0;
  if (!q.run([&] {
        return ask_frequency(q, freq) && reals(q, 2, {&step}) && sweep_ends(*this, "mtf_vs foc", 0.0, 1101.0, step);
      }))
    return;
  if (!probe_sweep_fits("mtf_vs foc", sweep_points(1101.0, step), text_of("defocus 0 to 1101 A in steps of %g", step)))
    return;
  profili p = defocus_curve(static_cast<float>(freq), step, print_value::value);
  p.set_name("probe2d_vs_def");
  append(p, false);
}

namespace {

// Outer sweep of an angle or spread written into slots by `set`, inner defocus sweep, one curve each.
template <class Set>
void outer_defocus_sweep(Tprofchooser& w, const char* what, float f, double def_step, double to, double step,
                         const char* name, print_value print, Set&& set) {
  if (!probe_sweep_fits(what, sweep_points(1101.0, def_step) * sweep_points(to, step),
                        text_of("defocus 0 to 1101 A in steps of %g", def_step) +
                            text_of(" times 0 to %g", to) + text_of(" in steps of %g", step)))
    return;
  sweep(0.0, to, step, [&](double value) {
    set(value);
    profili p = defocus_curve(f, def_step, print);
    p.set_name(text_of(name, value).c_str());
    w.append(p, false);
  });
}

}  // namespace

void Tprofchooser::mtfvsdefastigteta1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_def_astig teta") || !probe_grid_usable("probe_2d > mtf_vs_def_astig teta") ||
      !aperture_usable("probe_2d > mtf_vs_def_astig teta", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100").row(3, "teta step", "10");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double def_step = 0, step = 0;
  if (!reals(q, 2, {&def_step, &step})) return;
  if (!sweep_ends(*this, "mtf_vs_def_astig teta", 0.0, 1101.0, def_step) ||
      !sweep_ends(*this, "mtf_vs_def_astig teta", 0.0, 180.0, step))
    return;
  outer_defocus_sweep(*this, "mtf_vs_def_astig teta", f, def_step, 180.0, step, "probe2d_vs_def teta=%f",
                      print_value::value, [](double teta) { table().set(15, static_cast<float>(teta)); });
}

void Tprofchooser::mtfvsdefapshift1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_def_apshift") || !probe_grid_usable("probe_2d > mtf_vs_def_apshift") ||
      !aperture_usable("probe_2d > mtf_vs_def_apshift", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100").row(3, "teta step", "10").row(4, "shift value", "0.10");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double def_step = 0, step = 0, shift = 0;
  if (!reals(q, 2, {&def_step, &step}) || !reals(q, 4, {&shift}, true)) return;
  if (!sweep_ends(*this, "mtf_vs_def_apshift", 0.0, 1101.0, def_step) ||
      !sweep_ends(*this, "mtf_vs_def_apshift", 0.0, 180.0, step))
    return;
  // Degrees to radians with 3.14156 for pi, the value the shift directions of this sweep are defined
  // with: at 90 degrees a part of 1.6e-5 of the shift stays along x.
  outer_defocus_sweep(*this, "mtf_vs_def_apshift", f, def_step, 180.0, step, "probe2d_vs_def teta=%f",
                      print_value::none, [shift](double teta) {
                        table().set(32, static_cast<float>(shift * std::cos(teta * 3.14156 / 180.0)));
                        table().set(33, static_cast<float>(shift * std::sin(teta * 3.14156 / 180.0)));
                      });
}

void Tprofchooser::mtfvsdefsprd1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_def_sprd") || !probe_grid_usable("probe_2d > mtf_vs_def_sprd") ||
      !aperture_usable("probe_2d > mtf_vs_def_sprd", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100").row(3, "spread step", "10").row(4, "spread max", "0.10");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double def_step = 0, step = 0, to = 0;
  if (!reals(q, 2, {&def_step, &step}) || !reals(q, 4, {&to}, true)) return;
  if (!(to > 0.0)) {
    warn(text_of("mtf_vs_def_sprd: the spread max %g A gives no spread from 0 up to below it: it must be above 0; "
                 "nothing was added",
                 to)
             .c_str());
    return;
  }
  if (!sweep_ends(*this, "mtf_vs_def_sprd", 0.0, 1101.0, def_step) ||
      !sweep_ends(*this, "mtf_vs_def_sprd", 0.0, to, step))
    return;
  outer_defocus_sweep(*this, "mtf_vs_def_sprd", f, def_step, to, step, "probe2d_vs_def spread=%f",
                      print_value::none, [](double spread) { table().set(20, static_cast<float>(spread)); });
}

void Tprofchooser::mtfvscoma1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_coma") || !probe_grid_usable("probe_2d > mtf_vs_coma") ||
      !aperture_usable("probe_2d > mtf_vs_coma", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100").row(3, "teta step", "10");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double def_step = 0, step = 0;
  if (!reals(q, 2, {&def_step, &step})) return;
  if (!sweep_ends(*this, "mtf_vs_coma", 0.0, 1101.0, def_step) || !sweep_ends(*this, "mtf_vs_coma", 0.0, 180.0, step))
    return;
  outer_defocus_sweep(*this, "mtf_vs_coma", f, def_step, 180.0, step, "probe2d_vs_def comateta=%f",
                      print_value::value, [](double teta) { table().set(28, static_cast<float>(teta)); });
}

void Tprofchooser::mtfvs3fastig1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_3fastig") || !probe_grid_usable("probe_2d > mtf_vs_3fastig") ||
      !aperture_usable("probe_2d > mtf_vs_3fastig", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "def step", "100").row(3, "teta step", "10");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double def_step = 0, step = 0;
  if (!reals(q, 2, {&def_step, &step})) return;
  if (!sweep_ends(*this, "mtf_vs_3fastig", 0.0, 1101.0, def_step) ||
      !sweep_ends(*this, "mtf_vs_3fastig", 0.0, 180.0, step))
    return;
  outer_defocus_sweep(*this, "mtf_vs_3fastig", f, def_step, 180.0, step, "probe2d_vs_def 3fteta=%f",
                      print_value::value, [](double teta) { table().set(17, static_cast<float>(teta)); });
}

void Tprofchooser::mtfvstilt1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_tetang") || !probe_grid_usable("probe_2d > mtf_vs_tetang") ||
      !aperture_usable("probe_2d > mtf_vs_tetang", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "tilt step(mrad)", "10").row(3, "tilt max (mrad)", "1");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double step = 0, tilt = 0;
  if (!reals(q, 2, {&step}) || !reals(q, 3, {&tilt}, true)) return;
  // At no tilt every direction gives the same value.
  if (tilt == 0) {
    warn("probe_2d > mtf_vs_tetang: tilt max (mrad) is 0: the tilt's direction changes nothing, nothing added");
    return;
  }
  if (!sweep_ends(*this, "mtf_vs_tetang", 0.0, 360.0, step)) return;
  profili p;
  sweep(0.0, 360.0, step, [&](double angle) {
    table().set(32, static_cast<float>(tilt * std::cos(angle * kPi / 180.0)));
    table().set(33, static_cast<float>(tilt * std::sin(angle * kPi / 180.0)));
    p.add_point(angle, probe_point(f, print_value::teta_value, angle, true));
  });
  p.set_name(text_of("probe2d_vs_tilt_teta tilt=%f", tilt).c_str());
  append(p, false);
}

void Tprofchooser::mtfvstetang1Click(ui::Component*) {
  if (!beam_usable("probe_2d > mtf_vs_tlt") || !probe_grid_usable("probe_2d > mtf_vs_tlt") ||
      !aperture_usable("probe_2d > mtf_vs_tlt", true)) return;
  workbench_question q;
  q.row(1, "freq.(A)", "0.306").row(2, "teta step(deg)", "0.05").row(3, "tilt abs(mrad)", "1").row(4, "tilt angle", "0");
  float f = 0;
  if (!q.run([&] { return ask_frequency(q, f); })) return;
  double step = 0, tilt = 0, angle = 0;
  if (!reals(q, 2, {&step}) || !reals(q, 3, {&tilt}, true) || !q.real(4, -360, 360, angle)) return;
  if (!sweep_ends(*this, "mtf_vs_tlt", -tilt, tilt, step)) return;
  profili p;
  sweep(-tilt, tilt, step, [&](double s) {
    table().set(32, static_cast<float>(s * std::cos(angle * kPi / 180.0)));
    table().set(33, static_cast<float>(s * std::sin(angle * kPi / 180.0)));
    p.add_point(s, probe_point(f, print_value::value, 0.0, true));
  });
  p.set_name(text_of("probe2d_vs_tilt teta=%f", angle).c_str());
  append(p, false);
}

// ---- fits ----

void Tprofchooser::fitfocus1Click(ui::Component*) {
  if (!beam_usable("fit > fit_focus")) return;
  const profili* a = finite_operand(1, "fit_focus");
  if (!a) return;
  profili e;
  e.translate(*a, -a->get_x(0), 0.0);
  double x_max, y_max;
  e.find_max(x_max, y_max);
  Param_cl& t = table();
  workbench_question q;
  q.row(1, "space frqu. (A-1)").row(2, "first def   (A)", text_of("%g", 400.0 - x_max));
  const char* boxes[5] = {"Cs", "def", "E KeV", "apert", "freq"};
  for (int i = 0; i < 5; ++i) q.check(i, boxes[i], fit_flags[i]);
  double frequency = 0, defocus = 0;
  if (!q.run([&] { return q.real(1, 0, 1e3, frequency) && q.real(2, -kMaxDefocus, kMaxDefocus, defocus); })) return;
  // The model and the series are compared each scaled to its maximum, which takes one point: the
  // free parameters need as many more.
  int free_count = 0;
  for (int i = 0; i < 5; ++i) free_count += q.checked(i) ? 1 : 0;
  if (free_count > 0 && e.get_len() < free_count + 1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "fit_focus: arg1 has %d points: fitting %d parameters to a series scaled to its maximum needs at "
                  "least %d; nothing added",
                  e.get_len(), free_count, free_count + 1);
    warn(text);
    return;
  }
  for (int i = 0; i < 5; ++i) fit_flags[i] = q.checked(i);
  // Powell fits the checked values only: with none checked there is nothing to fit, and the start
  // values would be shown as a result. (The simplex always fits defocus and aperture.)
  if (Form1->options().fit_met_set == 0 && std::count(fit_flags, fit_flags + 5, 1) == 0) {
    warn("fit > fit_focus: no value is checked as free, so nothing can be fitted; nothing was added");
    return;
  }
  const double start_defocus = defocus, start_aperture = t.get(6);
  double v[6] = {0, t.get(8), defocus, t.get(18), t.get(6), frequency};
  set_free_parameters(fit_flags, 5);
  if (Form1->options().fit_met_set != 0)
    fit_focus_simplex(e, v);
  else
    fit_focus_powell(e, v);
  profili theory;
  theoretical_focal_series(theory, v, e);
  theory.normalize_max();
  e.normalize_max();
  profili shifted;
  shifted.translate(e, v[2], 0.0);
  append(theory, false);
  append(shifted, false);
  notem->Lines().Add(text_of("first foc=%4.3lf A", v[2]));
  notem->Lines().Add(text_of("aperture=%4.3lf mrad", v[4]));
  notem->Lines().Add(text_of("freq=%4.3lf A-1", v[5]));
  // The search ends at the minimum nearest its start, and the transfer against focus has many:
  // the remaining misfit tells the user whether another start is worth a try.
  double misfit = 0;
  for (int i = 0; i < theory.get_len() && i < e.get_len(); ++i)
    misfit += (theory.get_y(i) - e.get_y(i)) * (theory.get_y(i) - e.get_y(i));
  char note[300];
  std::snprintf(note, sizeof note,
                "chi2=%g after the fit from first def %g A and aperture %g mrad (slot 6): the fit finds the nearest "
                "minimum; where chi2 is not near 0 try other starts",
                misfit, start_defocus, start_aperture);
  notem->Lines().Add(note);
  refresh_list();
}

void Tprofchooser::fitfocusastig1Click(ui::Component*) {
  if (!beam_usable("fit > fit_focus_astig")) return;
  const profili* first = fit_operand(1);
  const profili* second = first ? fit_operand(2) : nullptr;
  if (!second) return;
  profili a(*first), b(*second);
  a.normalize_max();
  b.normalize_max();
  profili from_zero;
  from_zero.translate(a, -a.get_x(0), 0.0);
  double x_max, y_max;
  from_zero.find_max(x_max, y_max);
  workbench_question q;
  q.row(1, "space frqu. (A-1)").row(2, "first def   (A)", text_of("%g", 400.0 - x_max)).row(3, "astig   (A)");
  q.check(1, "3f astig", 0).check(2, "coma", 0);
  double defocus = 0, astigmatism = 0;
  if (!q.run([&] {
        return q.real(2, -kMaxDefocus, kMaxDefocus, defocus) && q.real(3, -kMaxDefocus, kMaxDefocus, astigmatism);
      }))
    return;
  // The fit works at 0.306 1/A whatever the first row holds.
  const bool three_fold = q.checked(1), coma = q.checked(2);
  // Flag k frees entry k of the vector: 1 to 4 (first defocus, astigmatism, its angle, spread)
  // always, 5 and 6 (three-fold) and 7 and 8 (coma) once their box has been checked.
  int next_flags[9];
  for (int k = 0; k < 9; ++k) next_flags[k] = fit_flags[k];
  for (int k = 1; k <= 4; ++k) next_flags[k] = 1;
  if (three_fold) next_flags[5] = next_flags[6] = 1;
  if (coma) next_flags[7] = next_flags[8] = 1;
  // Only the chi-square merit fits; the others compute the curves of the answers.
  int free_count = 0;
  if (Form1->options().pot_set == 0)
    for (int k = 1; k <= 8; ++k) free_count += next_flags[k] != 0;
  constexpr int kGrid = 256;
  const std::string refusal = astig_fit_refusal(*first, *second, free_count, kGrid, kGrid);
  if (!refusal.empty()) {
    ::Application.message_box("fit > fit_focus_astig: " + refusal + "; nothing was added", "guarda", ui::mbOk);
    return;
  }
  for (int k = 0; k < 9; ++k) fit_flags[k] = next_flags[k];
  // set_free_parameters makes entry k - 1 of its array the flag of vector entry k.
  int flags[9];
  for (int k = 1; k <= 8; ++k) flags[k - 1] = fit_flags[k];
  flags[8] = 0;
  set_free_parameters(flags, 9);
  double v[10] = {0, defocus, astigmatism, 45, 5, 0, 0, 0, 0, 0};
  Param_cl& t = table();
  t.set(54, kGrid);
  t.set(55, kGrid);
  if (fit_focus_astig(a, b, v) != 0) return;
  profili t1, t2;
  astig_focal_series_pair(v, a, t1, t2, 71.0f, 0.306f);
  t1.normalize_max();
  t2.normalize_max();
  t1.set_name("teores 1");
  t2.set_name("teores 2");
  append(t1, false);
  append(t2, false);
  profili r1, r2;
  r1.translate(a, v[1] - a.get_x(0), 0.0);
  r2.translate(b, v[1] - a.get_x(0), 0.0);
  r1.set_name("fitres 1");
  r2.set_name("fitres 2");
  append(r1, false);
  append(r2, false);
  notem->Lines().Add(text_of("first foc=%4.3lf A", v[1]));
  notem->Lines().Add(text_of("astig=%4.3lf ", v[2]));
  notem->Lines().Add(text_of("teta=%4.3lf deg", v[3]));
  notem->Lines().Add(text_of("foc spread=%4.3lf A", v[4]));
  char line[128];
  if (three_fold) {
    std::snprintf(line, sizeof line, "3f ast=%4.3lf A [%4.3lf]", v[5], v[6]);
    notem->Lines().Add(line);
  }
  if (coma) {
    std::snprintf(line, sizeof line, "coma=%4.3lf A [%4.3lf]", v[7], v[8]);
    notem->Lines().Add(line);
  }
  refresh_list();
}

// ---- CTF ----

void Tprofchooser::vsdef1Click(ui::Component*) {
  if (!beam_usable("CTF > vs def")) return;
  const profili* a = operand(1);
  if (!a) return;
  const int count = a->get_len();
  workbench_question q;
  q.row(1, "defocus 0(A)").row(2, "defocus step(A)", text_of("%g", a->get_x(1) - a->get_x(0))).row(3, "K (A-1)");
  double d0 = 0, step = 0, k = 0;
  if (!q.run([&] {
        // K is a spatial frequency of the image: up to 1000 1/A (beyond, chi overflows its digits).
        if (!reals(q, 1, {&d0, &step}) || !q.real(3, -1e3, 1e3, k)) return false;
        if (!(step != 0.0)) {
          warn("vs def: the defocus step must be a number other than 0");
          return false;
        }
        // At K = 0 the phase is 0 at every defocus: the transfer is 1 throughout, a curve of nothing.
        if (k == 0.0) {
          warn("vs def: K (A-1) is 0, where the transfer is 1 at every defocus: give a spatial frequency other than 0");
          return false;
        }
        return true;
      }))
    return;
  print_wavelength();
  const Param_cl& t = table();
  const double lambda = wavelength_of(t.get(18)), cs = t.get(8);
  // One point per point of arg1, from "defocus 0" itself on.
  profili p;
  for (int i = 0; i < count; ++i) {
    const double df = d0 + i * step;
    p.add_point(df, std::cos(analysis_chi(k, cs, lambda, df)));
  }
  p.set_axis_names("defocus (A)", "CTF");
  append(p, false);
}

void Tprofchooser::C2vstilt1Click(ui::Component*) {}
