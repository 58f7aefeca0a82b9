// SPDX-License-Identifier: GPL-3.0-or-later
// Model curves of the workbench's Simulation menu: thermal-diffuse cross sections of an element
// against the detector angle (four sweeps), the contrast calibration line, the saturation curve
// of a detector and the strain calibration curve of the layered sample.
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/beam_energy.h"
#include "mainwindow/form1.h"
#include "profiletools/gain_curves.h"
#include "profiletools/layered_signal.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"
#include "profiletools/tds.h"
#include "sample/fs_conversion.h"

std::vector<ui::MenuRow> Tprofchooser::tds_calibration_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"cross_section", "TDS cross sect.", {},
       {{"vsangle1", "vs angle", h(&Tprofchooser::vsangle1Click)},
        {"tdsnormalize1", "tds normalize", h(&Tprofchooser::tdsnormalize1Click)},
        {"tsnorm21", "ts norm2", h(&Tprofchooser::tsnorm21Click)},
        {"TDSnormr1", "TDS norm * r", h(&Tprofchooser::TDSnormr1Click)}}},
      {"SDcalib1", "SD_calib", h(&Tprofchooser::SDcalib1Click)},
      {"saturation1", "saturation", h(&Tprofchooser::saturation1Click)},
      {"strainserie1", "strain serie", h(&Tprofchooser::strainserie1Click)},
  };
}

namespace {

// Sweeps of the TDS commands: each point is a cross section over an 800 x 800 grid.
constexpr double kMaxTdsPoints = 1e5;

struct tds_answers {
  int zz = 0;
  float step = 0, teta0 = 0, tetaf = 0;
};

// Asks the four values; on Ok makes the main window's Debye-Waller table the cross sections' one.
// command: the caption the messages start with; normalised: the curve runs from 0 (or -theta0) up
// to below tetaf and is normalised by theta0, so tetaf must lie above 0, and the cross sections
// need the beam energy (slot 18).
bool ask_tds(const char* defaults[4], tds_answers& a, const char* command = nullptr, bool needs_beam = true) {
  if (command && needs_beam) {
    double lambda = 0;
    if (!beam_wavelength(Form1->param_table.get(18), command, lambda)) return false;
  }
  workbench_question q;
  q.row(1, "select zz", defaults[0])
      .row(2, "select teta step", defaults[1])
      .row(3, "select teta0", defaults[2])
      .row(4, "select tetaf", defaults[3]);
  // The element by its atomic number, as the scattering factors hold them (Z = 1 to 103); the inner
  // angle divides the normalised curves, so it is above 0 (from a thousandth of a mrad).
  tds_answers typed;
  if (!q.run([&] {
        return q.whole(1, 1, 103, typed.zz) && q.single(2, -FLT_MAX, FLT_MAX, typed.step) &&
               q.single(3, 1e-3, FLT_MAX, typed.teta0) &&
               q.single(4, command ? 1e-3f : -FLT_MAX, FLT_MAX, typed.tetaf);
      }))
    return false;
  fs_set_waller(Form1->dw_table);
  a = typed;
  return true;
}

// A sweep from `from` while below `to` in steps of `step` must end: the step must be above 0
// and the number of points bounded.
bool sweep_ok(Tprofchooser& w, double from, double to, double step) {
  bool ok = step > 0 && std::isfinite(step);
  if (ok && from < to) ok = std::isfinite(from) && std::isfinite(to) && (to - from) / step <= kMaxTdsPoints;
  if (!ok) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "TDS cross sect.: the sweep from %g to %g in steps of %g would not end; the step must be a "
                  "number above 0",
                  from, to, step);
    w.warn(text);
  }
  return ok;
}

// Annulus cross section between a and b mrad; false, after a message, when the element has no
// scattering factors (a missing "fparams.dat" must not show as a curve of zeros).
bool annulus(Tprofchooser& w, int zz, float a, float b, double& sigma) {
  const double det[3] = {0.0, a, b};
  double total = 0;
  if (tds_cross_section(zz, sigma, total, det) == 0) return true;
  char text[160];
  std::snprintf(text, sizeof text, "no scattering factors for Z=%d (\"fparams.dat\" missing or without it): no cross section",
                zz);
  w.warn(text);
  return false;
}

// x becomes (theta + theta0) / 1000.
void shift_and_scale(profili& p, float teta0) {
  p.translate(p, teta0, 0);
  p.rescale_x(p, 0, 0.001);
}

void pump() { ::Application.process_messages(); }

}  // namespace

void Tprofchooser::vsangle1Click(ui::Component*) {
  const char* defaults[4] = {"0", "0", "0", "0"};
  tds_answers a;
  if (!ask_tds(defaults, a) || !sweep_ok(*this, a.teta0, a.tetaf, a.step)) return;
  profili p;
  for (float t = a.teta0; t < a.tetaf; t += a.step) {
    double sigma = 0;
    if (!annulus(*this, a.zz, t, t + a.step, sigma)) return;
    p.add_point(t, sigma);
    pump();
  }
  p.set_name("sig vs teta");
  append(p, false);
}

void Tprofchooser::tdsnormalize1Click(ui::Component*) {
  const char* defaults[4] = {"31", "2.5", "11.9", "300"};
  tds_answers a;
  if (!ask_tds(defaults, a, "TDS cross sect. > tds normalize") || !sweep_ok(*this, 0, a.tetaf, a.step)) return;
  profili p;
  for (float t = 0; t < a.tetaf; t += a.step) {
    double sigma = 0;
    if (!annulus(*this, a.zz, t, t + a.step, sigma)) return;
    p.add_point(t, sigma);
    pump();
  }
  shift_and_scale(p, a.teta0);
  p.set_name("sig vs teta");
  append(p, false);
}

void Tprofchooser::tsnorm21Click(ui::Component*) {
  const char* defaults[4] = {"31", "2.5", "11.9", "300"};
  tds_answers a;
  if (!ask_tds(defaults, a, "TDS cross sect. > ts norm2", false) || !sweep_ok(*this, -a.teta0, a.tetaf, a.step)) return;
  profili p;
  for (float t = -a.teta0; t < a.tetaf; t += a.step) p.add_point(t, t > 0 ? 1.0 / (t + a.teta0) : 1.0 / a.teta0);
  shift_and_scale(p, a.teta0);
  p.set_name("sig vs teta");
  append(p, false);
}

void Tprofchooser::TDSnormr1Click(ui::Component*) {
  const char* defaults[4] = {"31", "2.5", "11.9", "300"};
  tds_answers a;
  if (!ask_tds(defaults, a, "TDS cross sect. > TDS norm * r") || !sweep_ok(*this, 0, a.tetaf, a.step) ||
      !sweep_ok(*this, 0, 2.7 * a.teta0, a.step))
    return;
  profili p;
  for (float t = 0; t < a.tetaf; t += a.step) {
    double sigma = 0;
    if (!annulus(*this, a.zz, t, t + a.step, sigma)) return;
    p.add_point(t, t * sigma);
    pump();
  }
  shift_and_scale(p, a.teta0);
  double ymin = 0, ymax = 0;
  p.y_range(ymin, ymax);
  // A 1/angle tail from the origin to 2.7 times the inner angle: appended below the first
  // angle, written over the computed points above it.
  // Each point of the tail takes the tail's value at its own angle.
  const double t0 = a.teta0 * 0.001, de = 0.001 * a.step;
  const auto tail = [&](double e) { return a.teta0 * ymax / (t0 + e) * 0.0025; };
  for (int k = 0; k * de < t0 * (1 - 1e-9); k++) p.add_point(k * de, tail(k * de));
  for (int i = 0; i < p.get_len(); i++)
    if (p.get_x(i) >= t0 * (1 - 1e-9) && p.get_x(i) < 2.7 * t0) p.set_y(i, tail(p.get_x(i)));
  p.sort_x();
  p.set_name("sig vs teta");
  append(p, false);
}

void Tprofchooser::SDcalib1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "SD", "-0.2").row(2, "contrast", "1.2");
  double sd = 0, c = 1;
  if (!q.run([&] {
        if (!q.real(1, -DBL_MAX, DBL_MAX, sd) || !q.real(2, -DBL_MAX, DBL_MAX, c)) return false;
        if (c == 0) {
          warn("SD_calib: the contrast must be a number other than 0");
          return false;
        }
        return true;
      }))
    return;
  profili p;
  p.add_point(0, 0);
  for (int i = 0; i < 10; ++i) {
    const double g = 1 + 0.1 * i * (c - 1), h = (g - 1) / c;
    p.add_point(g, c * h + 1 + sd * h * (1 - h));
  }
  append(p, false);
}

void Tprofchooser::saturation1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "gain", "1").row(3, "bit range", "255").row(4, "dwell timm", "0.8");
  float b = 0, g = 1, s = 255, dwell = 0;
  if (!q.run([&] {
        if (!q.single(1, -FLT_MAX, FLT_MAX, b) || !q.single(2, -FLT_MAX, FLT_MAX, g) ||
            !q.single(3, -FLT_MAX, FLT_MAX, s) || !q.single(4, -FLT_MAX, FLT_MAX, dwell))
          return false;
        // The dwell time (fourth answer) is asked but the model does not use it.
        if (!(g > 0) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(s) || !(s > b) || (s - b) / g > 1e6) {
          warn("saturation: the gain must be a number above 0, and the bit range above the background by at most "
               "a million counts");
          return false;
        }
        return true;
      }))
    return;
  profili p;
  gain_curve_prompted(p, b, g, s);
  char name[200];
  std::snprintf(name, sizeof name, "satur b=%f g=%f [%4.0f]  ", b, g, s);
  p.set_name(name);
  append(p, false);
}

void Tprofchooser::strainserie1Click(ui::Component*) {
  profili p;
  strain_calibration_curve(p, 50);
  // A recipe without a site whose occupation follows slot 23 (or no recipe at all) gives the same
  // lattice scale at every fraction: no calibration.
  bool varies = false;
  for (int i = 1; i < p.get_len() && !varies; ++i) varies = p.get_y(i) != p.get_y(0);
  if (!varies) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "strain serie: the lattice scale is %g at every fraction of slot 23: the layered recipe has no "
                  "site whose occupation follows slot 23 (sample1 par1); nothing was added",
                  p.get_len() > 0 ? p.get_y(0) : 0.0);
    warn(text);
    return;
  }
  p.set_name("strain calib.");
  append(p, false);
}
