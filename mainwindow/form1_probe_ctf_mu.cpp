// SPDX-License-Identifier: GPL-3.0-or-later
// Simulate > mu model: console calculators of the thermal diffuse (absorptive) scattering of one
// element: its cross-section, the absorption and extinction of a material made of it, the mean
// scattering angles overall and on the annular detector, and the concentration estimate of the
// layered sample for a thickness.
#include <cmath>
#include <cstdio>

#include "foundation/beam_energy.h"
#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "profiletools/layered_signal.h"
#include "profiletools/tds.h"
#include "sample/fs_conversion.h"
#include "simulation/waller_cl.h"

namespace {

// Reciprocal grid of one quadrant for the mean angles of "Calc teta": q = (i, j) / 100 1/A for
// i, j < 800, cell area 1e-4 1/A^2. The cross sections integrate the whole scattering instead.
constexpr int grid_points = 800;
constexpr double grid_step = 0.01;

struct diffuse_input {
  int Z = 0;
  double rho = 0;      // atoms per A^3
  bool window = false;  // "detector angle"
};

// The dialog of "mu calc" and "Calc teta"; false on Cancel or when the atom is no element of the
// scattering table (after a message).
bool ask_diffuse_input(diffuse_input& in) {
  beam_question q({{"atom", "14"}, {"debye waller(A^2)", "0.45"}, {"density(A-3)", "0.044"}}, {{0, "detector angle", 0}});
  // "abc" is no atom, and a density that is no positive number gives no extinction length (-1
  // printed "exctintion in -396.77 A", nan a length of nan).
  int atom = 0;
  double rho = 0;
  if (!q.run([&] { return q.whole(0, 1, 103, atom) && q.real(2, DBL_MIN, FLT_MAX, rho); })) return false;
  in.Z = atom;
  in.rho = rho;
  in.window = q.checked(0);
  if (ReadfeTable() < 0) {
    ::Application.message_box("file fparams.dat not found", "guarda", ui::mbOk);
    return false;
  }
  // A table without the element's row would square the -1 it returns into a cross section of
  // millions of A^2, printing a warning at every point of the integration.
  if (fe_of_q2(in.Z, 0.0) == -1.0) {
    char text[160];
    std::snprintf(text, sizeof text, "fparams.dat holds no scattering factors for Z= %d: no cross section", in.Z);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

// The detector ring of slots 4 and 5 (mrad): false, after a message naming the command, when it
// holds no angle (outer not above inner, a negative inner, an infinite outer).
bool detector_ring_ok(const Param_cl& table, const char* command) {
  const double inner = table.get(4), outer = table.get(5);
  if (outer > inner && inner >= 0 && std::isfinite(outer)) return true;
  char text[200];
  std::snprintf(text, sizeof text,
                "%s: the detector angles (slots 4 and 5: %g and %g mrad) hold no ring: "
                "set the outer angle above the inner one",
                command, inner, outer);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

}  // namespace

// The thermal displacement of Z from the Debye-Waller table (slot 26 for a negative entry), printed
// with its exponent M = 8 pi^2 u^2.
double TForm1::diffuse_exponent(int Z) {
  const double u = dw_table.get_or_param(Z, param_table);
  const double M = u * u * 78.95683754154632;
  std::printf("u=%f ", u);
  std::printf("M=%f\n", M);
  return M;
}

// Simulate > mu model > mu calc
void TForm1::mucalc1Click(ui::Component*) {
  const double kv = param_table.get(18), gamma = 1 + kv / 511;
  double lambda = 0;
  if (!beam_wavelength(kv, "Simulate > mu model > mu calc", lambda)) return;
  diffuse_input in;
  if (!ask_diffuse_input(in)) return;
  // The detector window needs a ring: without one the cross section is 0 and the extinction infinite.
  if (in.window && !detector_ring_ok(param_table, "mu calc")) return;
  const double M = diffuse_exponent(in.Z);
  double q0 = 0, q1 = 100000;
  if (in.window) {
    q0 = param_table.get(4) * 0.001 / lambda;
    q1 = param_table.get(5) * 0.001 / lambda;
  }
  std::printf("ang0=%f\n", q0);
  std::printf("angf=%f\n", q1);
  // Without the detector angle the whole scattering counts, however far out it reaches.
  const double s = tds_sigma(gamma, lambda, tds_ring_integral(in.Z, M, q0, in.window ? q1 : HUGE_VAL));
  std::printf("[s=%e] A^2 [s=%e] nm^2\n", s, s * 0.01);
  std::printf("density dependent parameters\n");
  std::printf("[m=%e] A^-1  ", s * in.rho);
  std::printf("[m=%f] A^-1\n\n", s * in.rho);
  std::printf("exctintion in %f A\n", 1 / (s * in.rho));
}

// Simulate > mu model > Calc teta: mean scattering angles of the diffuse scattering, overall
// and within the detector of slots 4 and 5, both weighted by it (root mean squares).
void TForm1::Calcteta1Click(ui::Component*) {
  // The mean angle within the detector needs a ring: without one it is 0 / 0.
  if (!detector_ring_ok(param_table, "Calc teta")) return;
  const double kv = param_table.get(18), gamma = 1 + kv / 511;
  double lambda = 0;
  if (!beam_wavelength(kv, "Simulate > mu model > Calc teta", lambda)) return;
  diffuse_input in;
  if (!ask_diffuse_input(in)) return;
  const double M = diffuse_exponent(in.Z);
  const double q0 = param_table.get(4) * 0.001 / lambda, q1 = param_table.get(5) * 0.001 / lambda;
  std::printf("ang0=%f\n", q0);
  std::printf("angf=%f\n", q1);
  const double q02 = q0 * q0, q12 = q1 * q1;
  double S = 0, T = 0, Dn = 0, Dd = 0;
  for (int i = 0; i < grid_points; i++)
    for (int j = 0; j < grid_points; j++) {
      const double qx = i * grid_step, qy = j * grid_step, q2 = qx * qx + qy * qy;
      const double theta = std::sqrt(q2) * lambda;
      const double fe = fe_of_q2(in.Z, q2);
      const double w = tds_share(M, q2) * fe * fe * 1e-4;
      S += w;
      T += w * theta * theta;
      // The grid is uniform in area already: within the ring each cell counts by the diffuse
      // scattering it receives, as the overall mean does.
      if (q02 < q2 && q2 < q12) {
        Dn += w * theta * theta;
        Dd += w;
      }
    }
  if (!(Dd > 0)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "Calc teta: no point of the scattering grid lies between the detector angles (slots 4, 5) %g and "
                  "%g mrad; the grid reaches %.4g mrad: widen the detector ring",
                  param_table.get(4), param_table.get(5),
                  std::sqrt(2.0) * (grid_points - 1) * grid_step * lambda * 1000);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  constexpr double to_degrees = 0.31831319471854746 * 180;
  const double tm = std::sqrt(T / S);
  std::printf("teta media =%f [%f deg] \n", tm, tm * to_degrees);
  const double td = std::sqrt(Dn / Dd);
  std::printf("teta media det=%f [%f deg] \n", td, td * to_degrees);
  std::printf("tc \n");
  // The mean angles are those of the grid; the extinction takes the whole scattering.
  const double s = tds_sigma(gamma, lambda, tds_ring_integral(in.Z, M, 0, HUGE_VAL));
  const double xi = 1 / (s * in.rho);
  std::printf("extintion in %f A\n", xi);
  std::printf("tc= %f A\n", xi * (td / tm) * (td / tm));
  const double t40 = std::sqrt(400 / xi) * tm;
  std::printf("if t is 40 nm teta det max=%f [%f deg]", t40, t40 * to_degrees);
}

// Simulate > mu model > Calc C: the concentration estimate of the layered sample for a thickness.
void TForm1::CalcC1Click(ui::Component*) {
  if (!calc_c_ready(sample_recipe)) return;
  beam_question q({{"thickness A", "100"}});
  double thickness = 0;
  // A thickness below 0 absorbs nothing: it would print a negative signal.
  if (!q.run([&] { return q.real(0, 0, 1e9, thickness); })) return;
  // The cross sections take each element's displacement from this window's Debye-Waller table (slot
  // 26 for a negative entry), as "mu calc" does.
  waller_cl displacements(false);
  displacements.copy(dw_table);
  for (int z = 1; z < waller_cl::table_size; z++) displacements.set(dw_table.get_or_param(z, param_table), z);
  fs_set_waller(displacements);
  // The thickness as typed (it was cut to a whole number of A: 14.7 taken as 14, 0.5 as 0).
  calc_c(sample_recipe, static_cast<float>(thickness), 0);
}
