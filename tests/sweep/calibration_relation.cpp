// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/calibration_relation.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "image/axis_units.h"
#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"

namespace sweep::calibration_relation {

namespace {

// Rows whose results hold a physical constant of the operands' lengths (a wavelength, a
// potential's projected thickness ...): their pixel values may change with the pixel size.
const std::map<std::string, const char*>& physical_constant() {
  static const std::map<std::string, const char*> rows = {};
  return rows;
}

// Rows whose calibration fault under these relations is seen and not mended yet: their runs on
// these grids are skipped with the note while the fault shows (a note that no longer shows fails).
const std::map<std::string, const char*>& parked_rows() {
  static const std::map<std::string, const char*> rows = {
      {"Main > Tools > Maxima > grid1 > create Grid xcor",
       "an operand in pixel units gives a 9 x 9 result calibrated 1 x 1 in the operand's unit"},
      {"Main > Tools > Trasform > Polar > make unpolar2",
       "its rows span 1 in the operand's unit whatever the operand's pixel size"},
      {"Main > Operations > Fourier math > convolute",
       "a transform there and back of an operand in pixel units gives a result calibrated 1 x 1 (the transform's calibration takes the extents as numbers)"},
      {"Main > Special > Propaga > Test",
       "a transform there and back of an operand in pixel units gives a result calibrated 1 x 1 (the transform's calibration takes the extents as numbers)"},
      {"Main > Tools > Trasform > Polar > analize unpolar",
       "its rows span 1 in the operand's unit whatever the operand's pixel size"},
  };
  return rows;
}

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Mean and root mean square of both planes of an image.
void moments(const immagini& a, double& mean, double& rms) {
  double s = 0, q = 0;
  long n = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      double v = a.re[i][j];
      if (a.type == 2 && a.im != nullptr) v = std::hypot(v, static_cast<double>(a.im[i][j]));
      s += v;
      q += v * v;
      n++;
    }
  mean = n > 0 ? s / n : 0;
  rms = n > 0 ? std::sqrt(q / n) : 0;
}

// One line per added image: list, counts, extents, whether each axis is in pixel units, units
// (a blank unit as "-"), mean and rms of the values.
std::string image_line(int list, const immagini& a) {
  double mean = 0, rms = 0;
  moments(a, mean, rms);
  std::ostringstream o;
  o << "calib image " << list << " " << a.nx << " " << a.ny << " " << number(a.size_x) << " " << number(a.size_y) << " "
    << a.size_x.in_pixels() << " " << a.size_y.in_pixels() << " " << (a.unit_x[0] ? a.unit_x : "-") << " "
    << (a.unit_y[0] ? a.unit_y : "-") << " " << number(mean) << " " << number(rms) << "\n";
  return o.str();
}

std::string curve_line(const profili& p) {
  double lo = 0, hi = 0, s = 0, q = 0;
  const int n = p.get_len();
  for (int k = 0; k < n; k++) {
    const double x = p.get_x(k), y = p.get_y(k);
    lo = k == 0 ? x : std::min(lo, x);
    hi = k == 0 ? x : std::max(hi, x);
    s += y;
    q += y * y;
  }
  std::ostringstream o;
  // The x axis's unit, from its label "pos (nm)", or "-".
  std::string unit = "-";
  const std::string label = p.get_x_label();
  if (const auto open = label.find('('), close = label.rfind(')');
      open != std::string::npos && close != std::string::npos && close > open + 1)
    unit = label.substr(open + 1, close - open - 1);
  if (unit.find(' ') != std::string::npos) unit = "-";
  o << "calib curve " << n << " " << number(lo) << " " << number(hi) << " " << number(n > 0 ? s / n : 0) << " "
    << number(n > 0 ? std::sqrt(q / n) : 0) << " " << unit << "\n";
  return o.str();
}

struct image_desc {
  int list = 0, nx = 0, ny = 0;
  double sx = 0, sy = 0;
  bool px = false, py = false;
  std::string ux, uy;
  double mean = 0, rms = 0;
};
struct curve_desc {
  int n = 0;
  double lo = 0, hi = 0, mean = 0, rms = 0;
  std::string unit;
};
struct run_desc {
  bool refused = false, any = false;
  std::vector<image_desc> images;
  std::vector<curve_desc> curves;
};

run_desc parse(const std::vector<std::string>& lines) {
  run_desc d;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "refused") {
      int v = 0;
      in >> v;
      d.refused = v != 0;
      d.any = true;
    } else if (kind == "image") {
      image_desc i;
      in >> i.list >> i.nx >> i.ny >> i.sx >> i.sy >> i.px >> i.py >> i.ux >> i.uy >> i.mean >> i.rms;
      d.images.push_back(i);
    } else if (kind == "curve") {
      curve_desc c;
      in >> c.n >> c.lo >> c.hi >> c.mean >> c.rms >> c.unit;
      d.curves.push_back(c);
    }
  }
  return d;
}

// The factor a length in `unit` takes when the operands' pixels grow by `f`: f for a length, 1 / f
// for a reciprocal length, 1 for any other unit (an angle, an energy, a count); 0 for no unit.
double factor_of(const std::string& unit, double f) {
  // A power of a unit ("nm^2"): the unit's factor to that power.
  if (const auto hat = unit.find('^'); hat != std::string::npos && hat + 1 < unit.size()) {
    const double base = factor_of(unit.substr(0, hat), f);
    const int power = std::atoi(unit.c_str() + hat + 1);
    return base > 0 && power > 0 ? std::pow(base, power) : 0;
  }
  if (axis_units::length_in_angstrom(unit.c_str()) > 0) return f;
  if (axis_units::reciprocal_in_angstrom(unit.c_str()) > 0) return 1 / f;
  if (unit == "-" || unit.empty()) return 0;
  return 1;
}

bool close_to(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b)) + 1e-12;
}

// What differs between the run on the standard grid and the run with pixels f times larger.
void scaling_faults(const run_desc& s, const run_desc& t, double f, bool values, const char* what,
                    std::vector<std::string>& out) {
  const std::string tag = std::string(what) + ": ";
  if (s.refused != t.refused) {
    // A command that takes lengths typed in a dialog (proposed in A) may refuse them on one grid.
    if (values)
      out.push_back(tag + (s.refused ? "refused on the smaller pixels only" : "refused on the larger pixels only"));
    return;
  }
  if (s.images.size() != t.images.size() || s.curves.size() != t.curves.size()) {
    out.push_back(tag + "added " + std::to_string(t.images.size()) + " images and " + std::to_string(t.curves.size()) +
                  " curves where the smaller pixels gave " + std::to_string(s.images.size()) + " and " +
                  std::to_string(s.curves.size()));
    return;
  }
  for (size_t k = 0; k < s.images.size(); k++) {
    const image_desc &a = s.images[k], &b = t.images[k];
    const std::string which = "image " + std::to_string(k + 1);
    if (a.nx != b.nx || a.ny != b.ny) {
      if (values)
        out.push_back(tag + which + " has " + std::to_string(b.nx) + " x " + std::to_string(b.ny) + " pixels where the " +
                      "smaller pixels gave " + std::to_string(a.nx) + " x " + std::to_string(a.ny));
      continue;
    }
    const double extents[2][2] = {{a.sx, b.sx}, {a.sy, b.sy}};
    const bool pixels[2][2] = {{a.px, b.px}, {a.py, b.py}};
    const std::string units[2] = {a.ux, a.uy};
    for (int axis = 0; axis < 2; axis++) {
      if (pixels[axis][0] || pixels[axis][1]) {
        if (pixels[axis][0] != pixels[axis][1])
          out.push_back(tag + which + (axis == 0 ? " rows" : " columns") + " are in pixel units on one pixel size only");
        continue;
      }
      const double g = factor_of(units[axis], f);
      if (g == 0 || !(extents[axis][0] > 0)) continue;
      if (!close_to(extents[axis][1], g * extents[axis][0], 1e-3))
        out.push_back(tag + which + (axis == 0 ? " rows" : " columns") + " span " + number(extents[axis][1]) + " " +
                      units[axis] + " where " + number(g * extents[axis][0]) + " is " + number(g) +
                      " times the smaller pixels' " + number(extents[axis][0]));
    }
    if (values && !(close_to(a.mean, b.mean, 1e-3) && close_to(a.rms, b.rms, 1e-3)))
      out.push_back(tag + which + " holds values of mean " + number(b.mean) + " and rms " + number(b.rms) +
                    " where the smaller pixels gave " + number(a.mean) + " and " + number(a.rms));
  }
  for (size_t k = 0; k < s.curves.size(); k++) {
    const curve_desc &a = s.curves[k], &b = t.curves[k];
    const std::string which = "curve " + std::to_string(k + 1);
    if (a.n != b.n) {
      if (values)
        out.push_back(tag + which + " has " + std::to_string(b.n) + " points where the smaller pixels gave " +
                      std::to_string(a.n));
      continue;
    }
    const double g = factor_of(a.unit, f);
    if (g != 0 && !(close_to(b.lo, g * a.lo, 1e-3) && close_to(b.hi, g * a.hi, 1e-3)))
      out.push_back(tag + which + " runs over x " + number(b.lo) + " .. " + number(b.hi) + " " + a.unit + " where " +
                    number(g) + " times the smaller pixels' is " + number(g * a.lo) + " .. " + number(g * a.hi));
    if (values && !(close_to(a.mean, b.mean, 1e-3) && close_to(a.rms, b.rms, 1e-3)))
      out.push_back(tag + which + " holds y of mean " + number(b.mean) + " and rms " + number(b.rms) +
                    " where the smaller pixels gave " + number(a.mean) + " and " + number(a.rms));
  }
}

}  // namespace

const char* parked(const std::string& path) {
  const auto k = parked_rows().find(path);
  return k == parked_rows().end() ? nullptr : k->second;
}

const char* grid_name(grid g) {
  switch (g) {
    case grid::as_is: return "operands as made";
    case grid::scaled: return "operands of pixels 3 times larger";
    case grid::pixel_units: return "operands in pixel units";
    case grid::unit_extent: return "operands of extent exactly 1 A";
    case grid::unit_extent_scaled: return "operands of extent 3 A";
  }
  return "";
}

void prepare(TForm1& f, grid g) {
  if (g == grid::as_is) return;
  for (int k = 1; k <= 3; k++) {
    if (!f.archive.has_arg(k)) continue;
    immagini& a = f.archive.get_arg(k);
    switch (g) {
      case grid::scaled: a.set_size(a.size_x * 3, a.size_y * 3); break;
      case grid::pixel_units: a.set_pixel_units(); break;
      case grid::unit_extent:
      case grid::unit_extent_scaled: {
        const double e = g == grid::unit_extent ? 1.0 : 3.0;
        a.size_x.set_length(e);
        a.size_y.set_length(e);
        std::snprintf(a.unit_x, sizeof a.unit_x, "A");
        std::snprintf(a.unit_y, sizeof a.unit_y, "A");
        break;
      }
      case grid::as_is: break;
    }
  }
}

watch::watch(TForm1& f)
    : images1_(f.archive.count()), images2_(f.archive.count_all() - f.archive.count()), curves_(f.profiles.get_count()) {}

void watch::after(TForm1& f, bool refused, std::string& lines) const {
  std::ostringstream o;
  o << "calib refused " << refused << "\n";
  for (int i = images1_; i < f.archive.count(); i++) o << image_line(0, f.archive.get_image(i));
  for (int i = images2_; i < f.archive.count_all() - f.archive.count(); i++) o << image_line(1, f.archive.get_image_in(i, 1));
  for (int i = curves_; i < f.profiles.get_count(); i++) o << curve_line(f.profiles.get_item(i));
  lines += o.str();
}

std::vector<std::string> faults(const row& r, const std::vector<std::string>& standard, bool values_comparable,
                                const runner& run) {
  std::vector<std::string> out;
  const std::string path = r.path;
  const bool values = values_comparable && physical_constant().count(path) == 0;
  const run_desc s = parse(standard);
  if (!s.any) return out;
  // Pixels 3 times larger.
  scaling_faults(s, parse(run(grid::scaled)), 3.0, values, grid_name(grid::scaled), out);
  // An extent of exactly 1 A is a length like 3 A.
  const run_desc u1 = parse(run(grid::unit_extent)), u3 = parse(run(grid::unit_extent_scaled));
  scaling_faults(u1, u3, 3.0, values, "operands of extent exactly 1 A against 3 A", out);
  // Pixel units stay pixel units on arg1's grid: the run's calibration check holds its images
  // against arg1 in pixel units (its faults go with the case).
  run(grid::pixel_units);
  return out;
}

}  // namespace sweep::calibration_relation
