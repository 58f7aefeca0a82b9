// SPDX-License-Identifier: GPL-3.0-or-later
// The answer files of the TEM and autostem programs: "ima.ans" (image), "probe.ans" (probe),
// "tem_ms" in the multislice and the autoslic forms, and "stem_th2" (autostem). Each reader
// takes the whole answer and ends the program with status 1 on a malformed or missing item.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "simulation/param_cl.h"
#include "suite/common/answers.h"
#include "suite/common/stem_engine.h"

namespace suite {

using named_values = std::vector<std::pair<std::string, double>>;

struct ima_request {
  std::string wave, output;
  int mode = 0;  // 0 coherent, 1 partially coherent, 2 aperture and Fresnel step
  bool lens_given = true;  // mode 1 of the earliest layout carries no Cs and defocus
  double Cs = 0, C5 = 0, df = 0, aperture = 0, illumination = 0, spread = 0;
  double a2 = 0, p2 = 0, a3 = 0, p3 = 0;  // two- and three-fold astigmatism (angstrom, degrees)
  double shx = 0, shy = 0;                // aperture centre, 1/angstrom
};
ima_request read_ima_request(answers& a);

struct probe_request {
  std::string output;
  int n = 0;
  double wx = 0, wy = 0;
  double E = 0, Cs = 0, C5 = 0, df = 0, aout = 0;
  double x = 0, y = 0;
  bool one_line = false;
  named_values list;  // name, coefficient with the sign -1 of the polar convention (mm)
};
probe_request read_probe_request(answers& a);

// The lens block of "tem_ms".
struct tem_lens_answers {
  double amin = 0, amax = 0, Cs = 0, C5 = 0, df = 0, spread = 0, step = 0, aperture = 0;
  double a2 = 0, p2 = 0, a3 = 0, p3 = 0;  // the two "a b" lines
  named_values named;                     // Cartesian coefficients (mm) of the named form
  double E = 0;
};

struct multislice_request {
  std::string sequence;
  std::vector<std::string> entries;
  std::string output;
  bool lens = false;
  tem_lens_answers l;
  bool probe_file = false;
  std::string probe;
  double E = 0;
  double tx = 0, ty = 0, btx = 0, bty = 0;
};
multislice_request read_multislice_request(answers& a);

struct autoslic_request {
  std::string krk, output;
  int rx = 1, ry = 1, rz = 1;
  bool lens = false;
  tem_lens_answers l;
  int nx = 0, ny = 0;  // 0: from probe1.tif
  bool probe_file = false;
  std::string probe;
  double E = 0;
  double tx = 0, ty = 0, dz = 0;
  bool thermal = false;
  double T = 0;
  int configurations = 1;
};
autoslic_request read_autoslic_request(answers& a);

struct autostem_request {
  std::string krk;
  int rx = 1, ry = 1, r = 1;
  double E = 0, Cs = 0, C5 = 0, df = 0, ain = 0, aout = 0;
  bool pairs = false;  // the two decimal lines: slots 14, 15 and 16, 17
  double a2 = 0, p2 = 0, a3 = 0, p3 = 0;
  named_values named;  // raw slot values by name
  int N = 0, n = 0;
  double tx = 0, ty = 0;
  bool line_scan = false;
  std::vector<double> thicknesses;  // intermediate records (image scan)
  int records = 1;                  // t, at least 1
  std::string output;
  std::vector<ring> rings;
  double x0 = 0, xf = 0, y0 = 0, yf = 0;
  int nx = 0, ny = 0;
  double dz = 0;
  bool thermal = false;
  double T = 0, source = 0;
  int configurations = 1;
};
autostem_request read_autostem_request(answers& a);

// Index 0 .. 23 of an aberration name ("C12a" .. "C56b"); -1 when unknown.
int aberration_index(const std::string& name);
// Stores named coefficients into the table's slots by inverting value_of (the table's
// coefficient of name index k): pairs by magnitude and direction, single coefficients by ratio.
void set_named_aberrations(Param_cl& table, const named_values& named,
                           float (*value_of)(const Param_cl& table, int name_index));
float cartesian_of(const Param_cl& table, int name_index);      // Param_cl::aber_cartesian
float polar_minus_of(const Param_cl& table, int name_index);    // Param_cl::aber_polar(k, -1)
// Raw slot values by name (entry = name index + 1 of the aberration slot order).
void set_raw_aberrations(Param_cl& table, const named_values& named);

// The worker count: `fallback`, or MARVITEL_SUITE_THREADS when set.
int thread_count(int fallback);

}  // namespace suite
