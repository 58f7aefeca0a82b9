// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/layered_signal.h"

#include <cstdio>

#include "mainwindow/form1.h"
#include "profile/profili.h"
#include "profiletools/profile_analysis.h"
#include "profiletools/tds.h"
#include "sample/element_table.h"
#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"

float calc_c(const Sample_cl1& sample, int thickness, int cell) {
  // A copy: the stack height is worked out without touching the recipe.
  reticolo lattice = sample.lattice;
  const int n = lattice.n_sites();
  float v[3];
  lattice.scale_by_constants(v, analysis_parameter_table().get(7));
  lattice.accumulate_z();
  double e = lattice.y_factor();
  std::printf("extend=%f\n", e);
  if (e == 0) e = 1;
  const double den = 1.0 / (double(v[0]) * v[1] * v[2] * e);
  std::printf("den =%f \n", den);
  double weighted = 0, sum_sig = 0, signal = 0;
  for (int s = 0; s < n; ++s) {
    char symbol[3] = {};
    sample.site_element(symbol, cell, s);
    const int z = z_from_symbol(symbol);
    double sig = 0, tot = 0;
    if (z <= 0 || tds_cross_section_detector(z, sig, tot) != 0 || tot <= 0) {
      std::printf("site %d (%s): no cross section, not counted\n", s, symbol);
      continue;
    }
    const double mu = den * tot;
    weighted += mu * sig;
    sum_sig += sig;
    std::printf("zz=%d mu=%f sig=%f\n", z, mu, sig);
    signal += absorbed_fraction(static_cast<float>(mu), static_cast<float>(thickness)) * den * sig;
  }
  std::printf("mu med=%f\n", sum_sig != 0 ? weighted / sum_sig : 0.0);
  std::printf("I=%f\n\n\n", signal);
  return static_cast<float>(signal);
}

profili& strain_calibration_curve(profili& result, int steps) {
  profili curve;
  Param_cl local;
  local.copy_values(analysis_parameter_table());
  for (int i = 0; Form1 && i < steps; ++i) {
    // d = i / steps by index: a running single-precision sum falls short of 1 and adds a point.
    const double d = double(i) / steps;
    local.set(23, static_cast<float>(d));
    fs_prepare_materials(Form1->sample_recipe, local, Form1->dw_table);
    curve.add_point(d, fs_lattice_yscale());
  }
  curve.set_name("strain calib.");
  result = curve;
  return result;
}
