// SPDX-License-Identifier: GPL-3.0-or-later
// The answer files of the spin tools. "anspin2" comes in two layouts, told apart by its first
// line: two integers (probe position) start the full layout, one integer (the spin state) the
// shorter layout of an energy-spread step. "anspin" is the single-spin request of talmour1.
#pragma once

#include <string>
#include <vector>

namespace suite {

class answers;

struct spin_plate {
  char letter = 'a';  // the stack letter of the plate ('a' to 'f')
  double amplitude = 0.0;
  double thickness = 0.0;  // angstrom
  int type = 0;            // index in the plate-type list (second copies of plate b folded back)
  int order = 0;
  int mask = 15;  // bits 1 propagation, 2 diagonal phase, 4 A^2 term, 8 Pauli term
};

struct spin_request {
  bool spread = false;     // the layout of an energy-spread step
  int px = 0, py = 0;      // probe shift in pixels
  int spin = 1;            // incoming state: x, z, -z, y, -x, -y
  double terms[4] = {1, 1, 1, 1};  // propagation, diagonal phase, A^2 term, Pauli term
  double offset = 0.0;     // relative energy offset (spread layout)
  std::string stack;       // plate letters in the order they act
  std::vector<spin_plate> plates;  // plate a first, then the other letters alphabetically
  std::string output_name;
  double kev = 100.0;      // beam energy the plates see: Ebb (1 + offset)
  double radius = 1e3;     // plate radius in angstrom
  double extent = 1e4;     // window side in angstrom
  long pixels = 1024;      // the pixel-count line
  int probetype = -1;      // >= 0: the tool builds its own probe (full layout)
  int charge = 0;
  int output = 0;          // 0 exit wave, 1 far field, 2 far field of the wave padded to 2N
  int sample_every = 0;    // console sample of the spin fractions every this many steps
};

// Names of the plate types by index.
const std::vector<std::string>& spin_plate_type_names();

// Reads "anspin2" in either layout; exit 1 naming the line on a bad answer.
spin_request read_spin_request(answers& a);

struct single_spin_request {
  int spin = 1;
  bool propagation = true;
  int lens = 1;  // 1 diagonal and Pauli terms, 0 Pauli only, -1 diagonal only
  std::string stack;
  std::vector<std::string> plate_files;  // "pot%d.tif" of plates a, b
  std::string output_name;
  std::string probe_file;
  int px = 0, py = 0;
};

// Reads "anspin"; exit 1 naming the line on a bad answer.
single_spin_request read_single_spin_request(answers& a);

// True when the name is a plain file name of the current folder (no folder part, not "." or "..").
bool plain_file_name(const std::string& name);

}  // namespace suite
