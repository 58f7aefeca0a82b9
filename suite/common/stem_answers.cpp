// SPDX-License-Identifier: GPL-3.0-or-later
// Reading "stem_th" and expanding its stacking sequence.
#include "suite/common/stem_answers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/file_patterns.h"

namespace suite {

namespace {
// Character k of this table is letter k, so a-z are 0-25 and A-Z are 26-51; only the first 52
// characters are searched, never the closing null.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";



// A decimal point marks an optional coma or shift pair; the integer window line that follows is
// written without one.
bool has_point(const std::string& s) { return s.find('.') != std::string::npos; }

// A count written as digits only (at most 9 of them); false for anything else ("", "+3", "1e3").
bool whole_digits(const std::string& s, long& value) {
  // Allowing at most nine digits keeps the value below 1e9, so it fits the long here and the int
  // the callers cast it to.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::vector<double> v;
  if (!parse_numbers(s, v, true) || v.size() != 1) return false;
  value = static_cast<long>(v[0]);
  return true;
}

}  // namespace

// Lines are taken in a fixed order, and peek chooses between forms without consuming a line; any
// line left after the last expected one is an error.
stem_request read_stem_request(answers& a) {
  stem_request r;
  r.sequence = a.line("the stacking sequence");
  while (!a.at_end()) {
    const std::string& l = a.peek();
    // The potential list ends at the first line not ending in .tif (case ignored).
    if (!ends_with_nocase(l, ".tif")) break;
    r.entries.push_back(a.line("a potential file"));
  }
  // The error shows the line that ended the list, which is the line where a potential was
  // expected.
  if (r.entries.empty()) a.error("a potential file ending in .tif", a.peek());
  std::vector<double> v = a.numbers(5, "'E Cs df ain aout'");
  r.E = v[0], r.Cs = v[1], r.df = v[2], r.ain = v[3], r.aout = v[4];
  // The negated comparisons also reject NaN. For example, ain 0 with aout 20 passes, while ain 20
  // with aout 20 fails.
  if (!(r.E > 0) || r.ain < 0 || !(r.aout > r.ain)) a.error_last("a positive energy and apertures ain < aout", std::to_string(r.E));
  v = a.numbers(2, "the two-fold astigmatism 'A2 phi2'");
  r.a2 = v[0], r.p2 = v[1];
  v = a.numbers(2, "the three-fold astigmatism 'A3 phi3'");
  r.a3 = v[0], r.p3 = v[1];
  // Up to two optional decimal pairs (coma, aperture shift) before the integer window line.
  std::vector<std::vector<double>> optional;
  // One pair read here is taken as the shift, and two pairs as coma then shift; a pair written
  // without a point is left for the window line.
  while (optional.size() < 2 && !a.at_end() && has_point(a.peek())) {
    std::vector<double> pair;
    if (!parse_numbers(a.peek(), pair) || pair.size() != 2) break;
    optional.push_back(pair);
    a.line("an optional pair");
  }
  if (optional.size() == 2) {
    r.has_coma = true, r.coma = optional[0][0], r.coma_angle = optional[0][1];
    r.has_shift = true, r.shx = optional[1][0], r.shy = optional[1][1];
  } else if (optional.size() == 1) {
    r.has_shift = true, r.shx = optional[0][0], r.shy = optional[0][1];
  }
  v = a.numbers(2, "the probe window 'n n' (integers)", true);
  // For example, "512 512" passes, while "512 256" and "500 500" fail.
  if (v[0] != v[1] || !power_of_two(static_cast<long>(v[0])) || v[0] > 16384)
    a.error_last("equal power-of-two window counts", std::to_string(v[0]) + " " + std::to_string(v[1]));
  r.n = static_cast<int>(v[0]);
  v = a.numbers(2, "the specimen tilt 'tx ty'");
  r.tx = v[0], r.ty = v[1];
  r.line_scan = a.yes_no("'y' (line scan) or 'n' (image scan)");
  auto ring_line = [&a](const char* what) {
    const std::vector<double> g = a.numbers(2, what);
    if (g[0] < 0 || !(g[1] > g[0])) a.error_last("a ring 'inner outer' with inner < outer", std::to_string(g[0]));
    return ring{g[0], g[1]};
  };
  if (r.line_scan) {
    const double c = a.numbers(1, "the detector count", true)[0];
    if (c < 1 || c > 4096) a.error_last("1 to 4096 detectors", std::to_string(c));
    r.output = a.line("the result file name");
    // The detector rings come after the result name, one line each.
    for (int i = 0; i < static_cast<int>(c); i++) r.rings.push_back(ring_line("a detector 'in out'"));
    v = a.numbers(5, "the scan line 'x0 xf y0 yf n'");
    r.x0 = v[0], r.xf = v[1], r.y0 = v[2], r.yf = v[3];
    // The point count must be whole and between 1 and 1e6, so a value like 10.5 fails.
    if (v[4] < 1 || v[4] > 1e6 || v[4] != std::floor(v[4])) a.error_last("a whole point count", std::to_string(v[4]));
    r.nx = static_cast<int>(v[4]);
  } else {
    // This line is kept as text because its meaning depends on the next line; in the two-number
    // form it is never parsed.
    const std::string first = a.line("the thickness step or detector count");
    std::vector<double> second;
    if (!parse_numbers(a.peek(), second) || second.empty() || second.size() > 2)
      a.error("a ring or a detector count", a.peek());
    if (second.size() == 2) {  // the single-ring form of the early generations
      r.rings.push_back(ring_line("the detector 'in out'"));
    } else {
      std::vector<double> step;
      if (!parse_numbers(first, step) || step.size() != 1 || !(step[0] >= 0) || step[0] > 1e9)
        fail(bad_answer, "line " + std::to_string(a.line_number() - 1) + ": expected a thickness step, got '" + first + "'");
      r.thickness_step = step[0];
      const int count_line = a.line_number();
      const double d = a.numbers(1, "the detector count")[0];
      const ring span = ring_line("the detector ring 'from to'");
      // A count of 0 or 1 keeps the span as one ring, and -k splits it into k equal rings. For
      // example, -4 over 0..100 mrad gives 0-25, 25-50, 50-75 and 75-100.
      if (d == 1 || d == 0) {
        r.rings.push_back(span);
      } else if (d < 0 && d >= -4096 && d == std::floor(d)) {
        const int k = static_cast<int>(-d);
        const double w = (span.outer_mrad - span.inner_mrad) / k;
        for (int i = 0; i < k; i++) r.rings.push_back({span.inner_mrad + i * w, span.inner_mrad + (i + 1) * w});
      } else {
        // The count's line, two lines back (its ring was read after it).
        fail(bad_answer, "line " + std::to_string(count_line) + ": expected 1 or a negative detector count, got '" +
                             std::to_string(d) + "'");
      }
    }
    r.output = a.line("the image name");
    v = a.numbers(6, "the scan 'x0 xf y0 yf nx ny'");
    r.x0 = v[0], r.xf = v[1], r.y0 = v[2], r.yf = v[3];
    for (int k : {4, 5})
      if (v[k] < 1 || v[k] > 16384 || v[k] != std::floor(v[k])) a.error_last("whole pixel counts", std::to_string(v[k]));
    r.nx = static_cast<int>(v[4]);
    r.ny = static_cast<int>(v[5]);
    // Several points along an axis without an extent would all scan one position.
    if ((r.x0 == r.xf && r.nx > 1) || (r.y0 == r.yf && r.ny > 1))
      a.error_last("a scan with an extent along each axis of several points",
                   std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
                       std::to_string(v[3]));
  }
  if (!a.at_end()) a.error("the end of the answers", a.peek());
  // In the single-ring form an empty image-name line still passes the reads above, so it is caught
  // here.
  if (r.output.empty()) a.error("a result name", "");
  return r;
}

// Entry index of every slice of the stack; exit 1 for bad syntax.
std::vector<int> expand_sequence(const std::string& text, int entries) {
  // This function returns one entry index per slice of the stack.
  std::vector<int> slices;
  auto letter_index = [](char c) {
    for (int k = 0; k < 52; k++)
      if (kLetters[k] == c) return k;
    return -1;
  };
  // The bracket form is tested first, so text that holds both '[' and '(' is parsed as a bracket
  // form.
  const size_t open = text.find('['), round = text.find('(');
  if (open != std::string::npos) {
    // "[p]" or "k[p]": each count a whole number of digits, the bracket closing the text.
    long k = 1, p = 0;
    const size_t close = text.find(']', open);
    // If ']' is missing, close is npos, which never equals the last index. For example, "3[4]"
    // gives 0,1,2,3 repeated 3 times, which is 12 slices.
    const bool shaped = close == text.size() - 1 && (open == 0 || whole_digits(text.substr(0, open), k)) &&
                        whole_digits(text.substr(open + 1, close - open - 1), p);
    // A block longer than the number of listed entries is rejected.
    if (!shaped || k < 1 || p < 1 || k > 1000000 || p > entries)
      fail(bad_answer, "line 1: expected '[p]' or 'k[p]' with k from 1 to 1000000 and p from 1 to " +
                           std::to_string(entries) + ", got '" + text + "'");
    for (long r = 0; r < k; r++)
      for (long i = 0; i < p; i++) slices.push_back(static_cast<int>(i));
    return slices;
  }
  std::string letters = text;
  // A count of -1 marks the plain-letter form, which yields one slice per letter with no repeat.
  long count = -1;
  if (round != std::string::npos) {
    // "N(letters)": the count a whole number of digits, letters only inside, the parenthesis
    // closing the text.
    const size_t close = text.find(')', round);
    // A missing ')' leaves inner empty, and the letter check below then fails.
    const std::string inner = close == std::string::npos ? std::string() : text.substr(round + 1, close - round - 1);
    bool only_letters = !inner.empty() && inner.size() <= 255;
    for (char c : inner) only_letters = only_letters && std::isalpha(static_cast<unsigned char>(c));
    if (close != text.size() - 1 || !whole_digits(text.substr(0, round), count) || !only_letters || count < 1 ||
        count > 1000000)
      fail(bad_answer, "line 1: expected 'N(letters)', got '" + text + "'");
    letters = inner;
  }
  if (letters.empty()) fail(bad_answer, "line 1: expected a stacking sequence, got ''");
  std::vector<int> cycle;
  for (char c : letters) {
    const int k = letter_index(c);
    if (k < 0) fail(bad_answer, "line 1: expected letters a-z, A-Z, got '" + text + "'");
    // For example, with 3 entries 'a' maps to 0, 'd' (3) maps to 0, and 'C' (28) maps to 1.
    cycle.push_back(k % entries);  // letter k is entry k mod the number listed
  }
  if (count < 0) return cycle;
  // The count sets the number of slices, and the cycle is repeated and then cut. For example,
  // "5(ab)" gives 0,1,0,1,0.
  for (long i = 0; i < count; i++) slices.push_back(cycle[static_cast<size_t>(i) % cycle.size()]);
  return slices;
}


}  // namespace suite
