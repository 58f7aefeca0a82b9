// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/layered_signal.h"

#include <cmath>
#include <cstdio>

#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "profile/profili.h"
#include "profiletools/profile_analysis.h"
#include "profiletools/tds.h"
#include "sample/element_table.h"
#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"

namespace {

// The cell volume (A^3) of the recipe's lattice scaled by slot 7, times its stack height (1 when
// it has none); the stack height itself in `height`.
double cell_volume(const Sample_cl1& sample, double& height) {
  // A copy: the stack height is worked out without touching the recipe.
  reticolo lattice = sample.lattice;
  float v[3];
  // v receives the three cell axes scaled by the lattice constant in slot 7; their product is the
  // plain cell volume.
  lattice.scale_by_constants(v, analysis_parameter_table().get(7));
  lattice.accumulate_z();
  height = lattice.y_factor();
  // A height of 0 counts as 1: axes 4, 4, 4 A with no stack give 64 A^3, and with height 3 give
  // 192.
  return double(v[0]) * v[1] * v[2] * (height != 0 ? height : 1.0);
}

}  // namespace

bool calc_c_ready(const Sample_cl1& sample) {
  const double constant = analysis_parameter_table().get(7);
  char text[260];
  // The negated test also rejects NaN, which fails both comparisons.
  if (!(std::isfinite(constant) && constant > 0)) {
    std::snprintf(text, sizeof text,
                  "Calc C: the lattice constant (slot 7) is %g A: the cell needs one above 0, nothing done", constant);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  double height = 0;
  const double volume = cell_volume(sample, height);
  if (!(std::isfinite(volume) && volume > 0)) {
    std::snprintf(text, sizeof text,
                  "Calc C: the recipe's cell (axes %g, %g, %g times the lattice constant %g A of slot 7, stack height "
                  "%g) has no volume: nothing done",
                  sample.lattice.a_x, sample.lattice.a_y, sample.lattice.a_z, constant, height);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

// The volume is worked out again, now also for its stack height e, which is only printed. Its
// reciprocal den scales every site's total cross section into an attenuation mu.
float calc_c(const Sample_cl1& sample, double thickness, int cell) {
  if (!calc_c_ready(sample)) return -1;
  const reticolo& lattice = sample.lattice;
  const int n = lattice.n_sites();
  double e = 0;
  const double volume = cell_volume(sample, e);
  std::printf("extend=%f\n", e);
  const double den = 1.0 / volume;
  std::printf("den =%f \n", den);
  double weighted = 0, sum_sig = 0, signal = 0;
  for (int s = 0; s < n; ++s) {
    char symbol[3] = {};
    sample.site_element(symbol, cell, s);
    const int z = z_from_symbol(symbol);
    double sig = 0, tot = 0;
    // A site is skipped when its symbol gives no element, when the cross-section call fails, or
    // when the total is not above 0. Skipped sites add to none of the three sums.
    if (z <= 0 || tds_cross_section_detector(z, sig, tot) != 0 || tot <= 0) {
      std::printf("site %d (%s): no cross section, not counted\n", s, symbol);
      continue;
    }
    const double mu = den * tot;
    weighted += mu * sig;
    sum_sig += sig;
    std::printf("zz=%d mu=%f sig=%f\n", z, mu, sig);
    // Each counted site adds its absorbed fraction over the thickness, weighted by den times its
    // detector cross section sig.
    signal += absorbed_fraction(static_cast<float>(mu), static_cast<float>(thickness)) * den * sig;
  }
  // With every site skipped, sum_sig is 0 and 0 is printed instead of a division.
  std::printf("mu med=%f\n", sum_sig != 0 ? weighted / sum_sig : 0.0);
  std::printf("I=%f\n\n\n", signal);
  return static_cast<float>(signal);
}

profili& strain_calibration_curve(profili& result, int steps) {
  profili curve;
  Param_cl local;
  local.copy_values(analysis_parameter_table());
  // Without a main window the loop never runs, and the curve is empty but named. Working on the
  // copy means slot 23 of the main table is never changed.
  for (int i = 0; Form1 && i < steps; ++i) {
    // d = i / steps by index: a running single-precision sum falls short of 1 and adds a point.
    const double d = double(i) / steps;
    local.set(23, static_cast<float>(d));
    fs_prepare_materials(Form1->sample_recipe, local, Form1->dw_table);
    // fs_lattice_yscale takes no arguments, so each point reads what the preparation just above
    // left. For steps 4, d takes the values 0, 0.25, 0.5 and 0.75.
    curve.add_point(d, fs_lattice_yscale());
  }
  curve.set_name("strain calib.");
  result = curve;
  return result;
}
