// SPDX-License-Identifier: GPL-3.0-or-later
// Bottom and top levels of the dip of a profile, used by the background estimates of the
// workbench's macros.
#include <cmath>

#include "profile/profili.h"

void profili::valley_levels(double& bottom, double& top) const {
  double width = 0, centroid = 0, sum = 0, mean = 0, deviation = 0;
  moments(width, centroid, sum, mean, deviation);
  // The dip turned into a peak over a constant.
  profili c(*this);
  for (int i = 0; i < c.get_len(); ++i) c.set_y(i, mean - get_y(i));
  double lo = 0, hi = 0;
  c.y_range(lo, hi);
  double cw = 0, cc = 0, cs = 0, cm = 0, cd = 0;
  c.moments(cw, cc, cs, cm, cd);
  // Started at the peak's highest point.
  double xm = 0, ym = 0;
  c.find_max(xm, ym);
  double a[5] = {0, 0.0, std::fabs(hi - lo), xm, 0.5 * cw};
  if (a[4] <= 0) a[4] = 1.0;
  c.fit_gauss(a, 4);
  top = mean - a[1];
  bottom = top - a[2];
}
