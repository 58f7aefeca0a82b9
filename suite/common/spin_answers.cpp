// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the spin tools' answer files.
#include "suite/common/spin_answers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "suite/common/answers.h"

namespace suite {

namespace {

// Trims only spaces and tabs; a line that is all blanks gives an empty string.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// True only when the line parses to exactly one number.
bool one_number(const std::string& line) {
  std::vector<double> v;
  return parse_numbers(line, v) && v.size() == 1;
}

// Exit 1 naming the line just read.
[[noreturn]] void refuse_last(const answers& a, const std::string& what, const std::string& got) {
  // Reports line_number() - 1, one below the reader's current count.
  fail(bad_answer, "line " + std::to_string(a.line_number() - 1) + ": expected " + what + ", got '" + got + "'");
}

double number(answers& a, const char* what) {
  const double v = a.numbers(1, what)[0];
  // Refuses infinite and NaN values.
  if (!std::isfinite(v)) refuse_last(a, what, std::to_string(v));
  return v;
}
int whole(answers& a, const char* what) {
  const double v = a.numbers(1, what, true)[0];
  // The 1e9 bound keeps the cast to int within range.
  if (std::fabs(v) > 1e9) refuse_last(a, what, std::to_string(v));
  return static_cast<int>(v);
}

// The stack text: letters a to f only, at least one.
std::string read_stack(answers& a) {
  // The line is validated while it is only peeked, so an error shows the unconsumed text. For
  // example, "aba" passes and "ag" fails.
  const std::string s = trimmed(a.peek());
  if (s.empty() || s.find_first_not_of("abcdef") != std::string::npos)
    a.error("the plate stack (letters a to f)", a.peek());
  // Consumes the line and returns the trimmed text that was checked.
  a.line("the plate stack");
  return s;
}

// Plate blocks up to the output name; their count must match the letters of the stack.
void read_plates(answers& a, spin_request& r) {
  std::set<char> others;
  for (char c : r.stack)
    if (c != 'a') others.insert(c);
  // Plate letters are 'a' first, then the other distinct letters of the stack in sorted order. For
  // example, stack "cab" gives a, b, c, and blocks are assigned in that order.
  std::vector<char> letters{'a'};
  letters.insert(letters.end(), others.begin(), others.end());
  // A plate block starts with a line holding one number, so the output-name line ends the loop.
  while (!a.at_end() && one_number(a.peek())) {
    // A block beyond the number of letters is refused.
    if (r.plates.size() >= letters.size())
      a.error(("the output name (the stack \"" + r.stack + "\" has " + std::to_string(letters.size()) +
               " plates)").c_str(),
              a.peek());
    spin_plate p;
    p.letter = letters[r.plates.size()];
    p.amplitude = number(a, "a plate amplitude");
    p.thickness = number(a, "a plate thickness");
    if (!(p.thickness >= 0.0) || p.thickness > 1e15) refuse_last(a, "a plate thickness from 0 to 1e15", std::to_string(p.thickness));
    p.type = whole(a, "a plate type");
    // Plate b's list holds the first 17 types twice, then the last two.
    const int count = static_cast<int>(spin_plate_type_names().size());
    // For example, plate b with type 20 becomes 3, and types 34 and 35 become 17 and 18.
    if (p.letter == 'b' && p.type >= 17 && p.type < 34) p.type -= 17;
    else if (p.letter == 'b' && (p.type == 34 || p.type == 35)) p.type -= 17;
    // After the remapping the type must index one of the 19 names.
    if (p.type < 0 || p.type >= count) refuse_last(a, "a plate type from 0 to 18", std::to_string(p.type));
    p.order = whole(a, "a plate order");
    // The mask line appears only in probe-position mode.
    if (!r.spread) {
      p.mask = whole(a, "a plate mask");
      if (p.mask < 0 || p.mask > 15) refuse_last(a, "a plate mask from 0 to 15", std::to_string(p.mask));
    }
    r.plates.push_back(p);
  }
  // Fewer blocks than letters are refused as well.
  if (r.plates.size() != letters.size())
    a.error(("plate " + std::to_string(r.plates.size() + 1) + " of the stack \"" + r.stack + "\"").c_str(), a.peek());
}

std::string read_output_name(answers& a) {
  const std::string s = trimmed(a.peek());
  if (!plain_file_name(s)) a.error("the output name (a file name of the current folder)", a.peek());
  a.line("the output name");
  return s;
}

void expect_end(answers& a) {
  if (!a.at_end()) a.error("the end of the answers", a.peek());
}

}  // namespace

// The static list is built once, on the first call.
const std::vector<std::string>& spin_plate_type_names() {
  static const std::vector<std::string> names = {
      "Bxy", "Bz", "FT apert", "fringe1", "fring2 Axy", "Hologram", "Biprism", "dipole array", "Bz Glaser", "Bz pre2  xy",
      "Monopole", "M2", "Material1", "13", "14", "15", "16", "17", "2nd lens"};
  return names;
}

// For example, "out.dat" passes, while "dir/out", "a b", ".." and names of 200 or more characters
// fail.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\ \t") == std::string::npos &&
         name.size() < 200;
}

spin_request read_spin_request(answers& a) {
  spin_request r;
  std::vector<double> first;
  // The first line chooses the mode: one number means spread mode, two numbers give a probe
  // position.
  if (!parse_numbers(a.peek(), first, true) || (first.size() != 1 && first.size() != 2))
    a.error("the probe position (two integers) or the spin state (one integer)", a.peek());
  r.spread = first.size() == 1;
  if (!r.spread) {
    const auto p = a.numbers(2, "the probe position");
    // Bounding the position before the int casts keeps them in range.
    if (std::fabs(p[0]) > 1e6 || std::fabs(p[1]) > 1e6) refuse_last(a, "a probe position within 1e6 pixels", "");
    r.px = static_cast<int>(p[0]);
    r.py = static_cast<int>(p[1]);
  }
  r.spin = whole(a, "the spin state");
  if (r.spin < 0 || r.spin > 5) refuse_last(a, "a spin state from 0 to 5", std::to_string(r.spin));
  if (r.spread) {
    r.terms[0] = number(a, "the propagation term");
    r.offset = number(a, "the energy offset");
    // The offset must lie strictly between -0.5 and 0.5.
    if (!(r.offset > -0.5 && r.offset < 0.5)) refuse_last(a, "an energy offset between -0.5 and 0.5", std::to_string(r.offset));
    // In spread mode the second term is fixed at 1 rather than read.
    r.terms[1] = 1.0;
    r.terms[2] = number(a, "the A^2 term");
    r.terms[3] = number(a, "the Pauli term");
  } else {
    // Probe-position mode reads all four factors.
    for (int k = 0; k < 4; k++) r.terms[k] = number(a, "a term factor");
  }
  r.stack = read_stack(a);
  read_plates(a, r);
  r.output_name = read_output_name(a);
  const double e = number(a, "the beam energy (keV)");
  if (!(e > 0.0 && e <= 1e4)) refuse_last(a, "a beam energy from 0 to 1e4 keV", std::to_string(e));
  // For example, 200 keV with an offset of 0.01 gives 202 keV.
  r.kev = e * (1.0 + r.offset);
  r.radius = number(a, "the plate radius");
  r.extent = number(a, "the window size");
  if (!(r.extent > 0.0) || r.extent > 1e15) refuse_last(a, "a positive window size", std::to_string(r.extent));
  r.pixels = whole(a, "the pixel count");
  if (r.spread) {
    // The probe-profile line is read and checked, then discarded.
    whole(a, "the probe profile");
  } else {
    r.probetype = whole(a, "the probe type");
    r.charge = whole(a, "the probe charge");
  }
  r.output = whole(a, "the output kind");
  if (r.output < 0 || r.output > 2) refuse_last(a, "an output kind from 0 to 2", std::to_string(r.output));
  if (!r.spread) {
    r.sample_every = whole(a, "the sampling interval");
    if (r.sample_every < 0) refuse_last(a, "a sampling interval of 0 or more", std::to_string(r.sample_every));
  }
  expect_end(a);
  return r;
}

single_spin_request read_single_spin_request(answers& a) {
  single_spin_request r;
  r.spin = whole(a, "the spin state");
  if (r.spin < 0 || r.spin > 5) refuse_last(a, "a spin state from 0 to 5", std::to_string(r.spin));
  const int prop = whole(a, "the propagation switch (0 or 1)");
  if (prop != 0 && prop != 1) refuse_last(a, "the propagation switch (0 or 1)", std::to_string(prop));
  r.propagation = prop == 1;
  r.lens = whole(a, "the lens switch (-1, 0 or 1)");
  if (r.lens < -1 || r.lens > 1) refuse_last(a, "the lens switch (-1, 0 or 1)", std::to_string(r.lens));
  r.stack = read_stack(a);
  // Then the plate files, the output name, the probe file and the position "0 0".
  std::vector<std::string> names;
  // Names are read until a line holding two numbers, which is the probe position.
  while (!a.at_end()) {
    std::vector<double> v;
    if (parse_numbers(a.peek(), v, true) && v.size() == 2) break;
    const std::string s = trimmed(a.line("a file name"));
    if (!plain_file_name(s)) refuse_last(a, "a file name of the current folder", s);
    names.push_back(s);
  }
  // Three or four names are needed: one or two plate files, then the output name, then the probe
  // file.
  if (names.size() < 3 || names.size() > 4)
    a.error("one or two plate files, the output name and the probe file", std::to_string(names.size()) + " names");
  const auto p = a.numbers(2, "the probe position");
  if (std::fabs(p[0]) > 1e6 || std::fabs(p[1]) > 1e6) refuse_last(a, "a probe position within 1e6 pixels", "");
  r.px = static_cast<int>(p[0]);
  r.py = static_cast<int>(p[1]);
  expect_end(a);
  // The last name is the probe file and the one before it the output name; any names left over are
  // plate files.
  r.probe_file = names.back();
  names.pop_back();
  r.output_name = names.back();
  names.pop_back();
  r.plate_files = names;
  // read_stack guarantees a nonempty stack. For example, stack "aba" has 'b' as its highest letter
  // and so needs two plate files.
  const char highest = *std::max_element(r.stack.begin(), r.stack.end());
  if (highest - 'a' + 1 > static_cast<int>(r.plate_files.size()))
    fail(bad_answer, "the stack \"" + r.stack + "\" names plate " + std::string(1, highest) + " but " +
                         std::to_string(r.plate_files.size()) + " plate file(s) are listed");
  return r;
}

}  // namespace suite
