// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM answer file "stem_th" as the stemslic family reads it, and its stacking sequence.
#pragma once

#include <string>
#include <vector>

#include "suite/common/answers.h"
#include "suite/common/stem_engine.h"

namespace suite {

struct stem_request {
  std::string sequence;
  std::vector<std::string> entries;
  double E = 0, Cs = 0, df = 0, ain = 0, aout = 0;
  double a2 = 0, p2 = 0, a3 = 0, p3 = 0;
  bool has_coma = false, has_shift = false;
  double coma = 0, coma_angle = 0, shx = 0, shy = 0;
  int n = 0;
  double tx = 0, ty = 0;
  bool line_scan = false;
  std::vector<ring> rings;
  double thickness_step = 0;  // image scans of the later form: records every this many angstrom
  std::string output;
  double x0 = 0, xf = 0, y0 = 0, yf = 0;
  int nx = 0, ny = 0;
};

// Reads the whole answer; exit 1 on any malformed or missing line.
stem_request read_stem_request(answers& a);
// The entry index of every slice: letters (letter k is entry k mod entries), "[p]", "k[p]" or
// "N(letters)"; exit 1 for bad syntax or a block longer than the entries listed.
std::vector<int> expand_sequence(const std::string& text, int entries);

}  // namespace suite
