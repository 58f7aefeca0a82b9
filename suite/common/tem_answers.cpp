// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of "ima.ans", "probe.ans", "tem_ms" and "stem_th2".
#include "suite/common/tem_answers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "simulation/aber_vector.h"
#include "suite/common/stem_answers.h"

namespace suite {

namespace {

// Strips spaces and tabs from both ends only. A line that is empty or all blanks gives the empty
// string, since both finds return npos.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A file name must be one word: an empty line, a name with an inner space or tab, or one over 255
// characters is reported through error_last with the trimmed text.
std::string name_line(answers& a, const char* what) {
  const std::string t = trimmed(a.line(what));
  if (t.empty() || t.find_first_of(" \t") != std::string::npos || t.size() > 255) {
    a.error_last(what, t);
  }
  return t;
}

// Takes the first value of a one-number read, so callers get a plain double.
double one_number(answers& a, const char* what) { return a.numbers(1, what)[0]; }

// True for an empty vector. Any NaN or infinity gives false.
bool finite_all(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// "name value" lines up to "END".
named_values read_named(answers& a, const char* what) {
  // Reads whole lines until one that trims to exactly "END". A file that ends before END fails
  // inside a.line. Every line must be a known aberration name, then exactly one finite number, for
  // example "C23a 0.5". Duplicate names are kept in order.
  named_values out;
  for (;;) {
    const std::string l = trimmed(a.line("a 'name value' line or END"));
    if (l == "END") return out;
    // A line holding only a name has no separator and is reported here.
    const size_t sp = l.find_first_of(" \t");
    if (sp == std::string::npos) a.error_last(what, l);
    const std::string name = l.substr(0, sp);
    std::vector<double> v;
    if (aberration_index(name) < 0 || !parse_numbers(l.substr(sp), v) || v.size() != 1 || !std::isfinite(v[0]))
      a.error_last(what, l);
    // Checked before the append, so at most 64 pairs are kept and a 65th line fails.
    if (out.size() >= 64) a.error_last(what, "too many lines");
    out.emplace_back(name, v[0]);
  }
}

// Tokens of the remaining lines, for the parts of a file that are read by token.
class tokens {
 public:
  // Consumes every remaining answer line and splits it on spaces and tabs. Each word keeps the
  // number of the line it came from, so later errors can name that line. Blank lines give no
  // words, so line breaks carry no meaning for a token reader.
  explicit tokens(answers& a) {
    while (!a.at_end()) {
      const int line = a.line_number();
      const std::string l = a.line("");
      size_t i = 0;
      while (i < l.size()) {
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) i++;
        size_t j = i;
        while (j < l.size() && l[j] != ' ' && l[j] != '\t') j++;
        if (j > i) items_.push_back({l.substr(i, j - i), line});
        i = j;
      }
    }
  }
  bool at_end() const { return next_ >= items_.size(); }
  // At the end this returns a static empty string rather than failing, so a test such as peek() ==
  // "m" is simply false.
  const std::string& peek() const {
    static const std::string none;
    return at_end() ? none : items_[next_].text;
  }
  // Records the token's line before advancing, so fail_last can point at it.
  std::string word(const char* what) {
    if (at_end()) fail(what, "end of input");
    last_line_ = items_[next_].line;
    return items_[next_++].text;
  }
  // One token must parse to exactly one finite value. `whole` is passed on to parse_numbers. The
  // cursor moves only after the checks pass, so fail still names this token.
  double number(const char* what, bool whole = false) {
    if (at_end()) fail(what, "end of input");
    std::vector<double> v;
    const std::string& t = items_[next_].text;
    if (!parse_numbers(t, v, whole) || v.size() != 1 || !std::isfinite(v[0])) fail(what, t);
    last_line_ = items_[next_].line;
    next_++;
    return v[0];
  }
  [[noreturn]] void fail(const char* what, const std::string& got) const {
    fail_at(at_end() ? (items_.empty() ? 1 : items_.back().line + 1) : items_[next_].line, what, got);
  }
  // For a value that was taken and then found wrong: names the line it stood on.
  [[noreturn]] void fail_last(const char* what, const std::string& got) const { fail_at(last_line_, what, got); }

 private:
  struct item {
    std::string text;
    int line;
  };
  // Shows at most 60 characters of the offending text, then "...", and ends through suite::fail
  // with bad_answer.
  [[noreturn]] static void fail_at(int line, const char* what, const std::string& got) {
    std::string shown = got.size() > 60 ? got.substr(0, 60) + "..." : got;
    suite::fail(bad_answer, "line " + std::to_string(line) + ": expected " + what + ", got '" + shown + "'");
  }
  std::vector<item> items_;
  // Index of the next token to hand out; items before it have been taken.
  size_t next_ = 0;
  // Line of the token taken last; 1 before any is taken.
  int last_line_ = 1;
};

// Any line left after the last expected item is reported together with its text.
void expect_end(answers& a) {
  if (!a.at_end()) a.error("the end of the answers", a.peek());
}

// unequal_status: the exit status of a grid with unequal counts (autoslic computes on square grids
// only, so for it an oblong grid is a valid request it does not support).
int grid_count(answers& a, const char* what, int unequal_status = bad_answer) {
  // Reads two whole numbers. Equality is tested before the range, so "1 3" fails with
  // unequal_status and not with the range message. The line named is line_number() - 1, the line
  // just read. For "512 512" the result is 512.
  const std::vector<double> v = a.numbers(2, what, true);
  if (v[0] != v[1]) fail(unequal_status, std::string("line ") + std::to_string(a.line_number() - 1) + ": unequal counts in " + what);
  if (v[0] < 2 || v[0] > 16384) a.error_last(what, "a count out of 2 .. 16384");
  return static_cast<int>(v[0]);
}

// The lens block of "tem_ms" (after its "y").
tem_lens_answers read_tem_lens(answers& a, bool autoslic) {
  // Reads the lens block in its fixed order: angles, Cs (and C5 in one autoslic form), the defocus
  // triple, aperture, astigmatism or named list, and energy.
  tem_lens_answers l;
  std::vector<double> v = a.numbers(2, "the illumination angles 'amin amax'");
  l.amin = v[0], l.amax = v[1];
  if (!(l.amin >= 0 && l.amax >= 0 && l.amax < 1000)) a.error_last("angles of at least 0", "negative or too large");
  std::vector<double> c;
  // The autoslic form is told apart by peeking: a next line of exactly two numbers is "Cs C5". Any
  // other line is read as Cs alone, and C5 keeps 0.
  if (autoslic && parse_numbers(a.peek(), c) && c.size() == 2) {
    v = a.numbers(2, "'Cs C5'");
    l.Cs = v[0], l.C5 = v[1];
  } else {
    l.Cs = one_number(a, "Cs (mm)");
  }
  v = a.numbers(3, "'df spread step'");
  l.df = v[0], l.spread = v[1], l.step = v[2];
  if (!finite_all(v) || l.spread < 0 || l.step < 0)
    a.error_last("'df spread step' with spread and step of at least 0", "negative");
  // This keeps the defocus sample count floor(2.5 spread / step) within the 1000 that
  // defocus_samples allows. Spread 100 with step 0.25 gives 1000 and passes; with step 0.2 it
  // gives 1250 and is rejected.
  if (l.spread > 0 && l.step > 0 && 2.5 * l.spread / l.step > 1000)
    a.error_last("a defocus step of at least spread / 400", "too small");
  l.aperture = one_number(a, "the objective aperture (mrad)");
  if (!(l.aperture >= 0 && l.aperture < 1000)) a.error_last("angles of at least 0", "negative or too large");
  std::vector<double> pair;
  // The multislice form always reads the two "a b" lines. The autoslic form reads them only when
  // the next line holds two numbers; otherwise a named list up to END follows.
  if (!autoslic || (parse_numbers(a.peek(), pair) && pair.size() == 2)) {
    v = a.numbers(2, "a two-fold astigmatism 'a b'");
    l.a2 = v[0], l.p2 = v[1];
    v = a.numbers(2, "a three-fold astigmatism 'a b'");
    l.a3 = v[0], l.p3 = v[1];
  } else {
    l.named = read_named(a, "'name value' (mm) or END");
  }
  l.E = one_number(a, "the beam energy (kV)");
  if (!(l.E > 0 && l.E < 10000)) a.error_last("a beam energy above 0", std::to_string(l.E));
  return l;
}

// Checks of a value just read: a failure names the line taken last.
void check_slice(answers& a, double dz) {
  // The negated comparison also rejects NaN, which fails every comparison.
  if (!(dz > 0 && dz < 1e4)) a.error_last("a slice thickness above 0", std::to_string(dz));
}
void check_temperature(answers& a, double T) {
  if (!(T >= 0 && T < 1e5)) a.error_last("a temperature of at least 0", std::to_string(T));
}

void check_tilts(answers& a, double tx, double ty) {
  // fabs of NaN fails the comparison too, so a NaN tilt is rejected.
  if (!(std::fabs(tx) < 1000 && std::fabs(ty) < 1000)) a.error_last("tilts below 1000 mrad", "too large");
}

}  // namespace

// Linear search over the 24 names of aber_names; the first match wins.
int aberration_index(const std::string& name) {
  for (int k = 0; k < 24; k++)
    if (name == aber_names[k]) return k;
  return -1;
}

// Thin adapters, so the two Param_cl conventions can be passed as plain function pointers.
float cartesian_of(const Param_cl& table, int k) { return table.aber_cartesian(k); }
float polar_minus_of(const Param_cl& table, int k) { return table.aber_polar(k, -1.f); }

void set_named_aberrations(Param_cl& table, const named_values& named,
                           float (*value_of)(const Param_cl& table, int name_index)) {
  // Unknown names are skipped. A name given twice keeps its last value.
  double value[24] = {};
  bool given[24] = {};
  for (const auto& [name, v] : named) {
    const int k = aberration_index(name);
    if (k < 0) continue;
    value[k] = v;
    given[k] = true;
  }
  // Name index k uses entry k + 1 of aber_slot_order. This pass must come before the pairs,
  // because their unit copies start from the table as it then stands.
  for (int k = 0; k < 24; k++) {
    if (!given[k]) continue;
    const int slot = aber_slot_order[k + 1].slot;
    if (slot != 8 && slot != 39) continue;  // single coefficients (Cs, C5): by ratio
    // The slot's response is measured on a copy with the slot at 1. The target is then divided by
    // that response, which assumes the value grows in proportion to the slot. A response of 0.5
    // with a target of 2 stores 4. A zero response stores 0.
    Param_cl unit = table;
    unit.set(slot, 1.f);
    const float one = value_of(unit, k);
    table.set(slot, one != 0 ? static_cast<float>(value[k] / one) : 0.f);
  }
  // Pairs: the name index of the magnitude ("a") and of the angle ("b").
  for (int k = 0; k + 1 < 24; k++) {
    const int sa = aber_slot_order[k + 1].slot, sb = aber_slot_order[k + 2].slot;
    if (sa == 8 || sa == 39 || sb == 8 || sb == 39) continue;
    if (sb != sa + 1) continue;
    if (!(given[k] || given[k + 1])) continue;
    const std::complex<double> target(value[k], value[k + 1]);
    // The unit response v0 is measured with magnitude 1 and angle 0. The slots then get |target /
    // v0| and its argument in degrees. With v0 = 1 and target (0, 2), that is magnitude 2 and
    // angle 90.
    Param_cl unit = table;
    unit.set(sa, 1.f);
    unit.set(sb, 0.f);
    const std::complex<double> v0(value_of(unit, k), value_of(unit, k + 1));
    if (std::abs(v0) == 0) continue;
    const std::complex<double> r = target / v0;
    table.set(sa, static_cast<float>(std::abs(r)));
    table.set(sb, static_cast<float>(std::arg(r) * 180.0 / 3.14159265358979323846));
    // Skips the angle's name index so it is not taken as the start of another pair.
    k++;
  }
}

// Writes each value straight into its slot with no conversion. Unknown names are ignored, and for
// a duplicate the later value overwrites the earlier.
void set_raw_aberrations(Param_cl& table, const named_values& named) {
  for (const auto& [name, v] : named) {
    const int k = aberration_index(name);
    if (k >= 0) table.set(aber_slot_order[k + 1].slot, static_cast<float>(v));
  }
}

// A setting of "8 4" parses to two numbers and "0" is below 1, so both keep the fallback. "1000"
// gives 256.
int thread_count(int fallback) {
  // A whole count of at least 1 (at most 256 are used); any other setting leaves the fallback.
  std::vector<double> v;
  if (const char* t = std::getenv("MARVITEL_SUITE_THREADS");
      t != nullptr && parse_numbers(t, v, true) && v.size() == 1 && v[0] >= 1)
    return static_cast<int>(std::min(v[0], 256.0));
  return fallback;
}

ima_request read_ima_request(answers& a) {
  ima_request r;
  r.wave = name_line(a, "the wave file");
  const std::vector<double> m = a.numbers(1, "the mode 0, 1 or 2", true);
  if (m[0] != 0 && m[0] != 1 && m[0] != 2) fail(bad_answer, "line 2: expected the mode 0, 1 or 2, got " + std::to_string(m[0]));
  r.mode = static_cast<int>(m[0]);
  r.output = name_line(a, "the image file");
  // Mode 1 reads every remaining line as numbers and joins them, whatever the line breaks. The
  // count picks the layout: 3 means no lens (aperture, illumination, spread), 5 adds Cs and df in
  // front, and 6 adds Cs, C5 and df.
  if (r.mode == 1) {
    std::vector<double> v, line;
    while (!a.at_end()) {
      const std::string l = a.line("");
      if (!parse_numbers(l, line) || !finite_all(line))
        fail(bad_answer, "line " + std::to_string(a.line_number() - 1) + ": expected a number, got '" + l.substr(0, 60) + "'");
      v.insert(v.end(), line.begin(), line.end());
    }
    if (v.size() == 3) {
      r.lens_given = false;
      r.aperture = v[0], r.illumination = v[1], r.spread = v[2];
    } else if (v.size() == 5) {
      r.Cs = v[0], r.df = v[1], r.aperture = v[2], r.illumination = v[3], r.spread = v[4];
    } else if (v.size() == 6) {
      r.Cs = v[0], r.C5 = v[1], r.df = v[2], r.aperture = v[3], r.illumination = v[4], r.spread = v[5];
    } else {
      // Fields not read keep their 0 defaults from ima_request.
      fail(bad_answer, "line " + std::to_string(a.line_number()) + ": expected 3, 5 or 6 numbers after " + r.output +
                           ", got " + std::to_string(v.size()));
    }
    if (r.spread < 0 || r.aperture < 0 || r.illumination < 0 || r.illumination > 1000 || r.aperture > 1000)
      fail(bad_answer, "negative or too large aperture, illumination or spread");
  } else if (r.mode == 2) {
    // Mode 2 needs a 'y' line. A second "y" line is optional and brings in the aperture and its
    // shift; without it the aperture stays 0. The defocus is always read.
    if (!a.yes_no("'y'")) a.error_last("'y'", "n");
    if (trimmed(a.peek()) == "y") {
      a.line("");
      r.aperture = one_number(a, "the objective aperture (mrad)");
      const std::vector<double> s = a.numbers(2, "the aperture shift 'sx sy'");
      r.shx = s[0], r.shy = s[1];
    }
    r.df = one_number(a, "the defocus (angstrom)");
    if (r.aperture < 0 || r.aperture > 1000) fail(bad_answer, "objective aperture out of range");
  } else {
    r.Cs = one_number(a, "Cs (mm)");
    r.df = one_number(a, "the defocus (angstrom)");
    r.aperture = one_number(a, "the objective aperture (mrad)");
    std::vector<double> v = a.numbers(2, "a two-fold astigmatism 'a b'");
    r.a2 = v[0], r.p2 = v[1];
    v = a.numbers(2, "a three-fold astigmatism 'a b'");
    r.a3 = v[0], r.p3 = v[1];
    v = a.numbers(2, "the aperture shift 'sx sy'");
    r.shx = v[0], r.shy = v[1];
    if (r.aperture < 0 || r.aperture > 1000) fail(bad_answer, "objective aperture out of range");
  }
  // Mode 1 has already consumed every line, so this check can only fail for modes 0 and 2.
  expect_end(a);
  return r;
}

probe_request read_probe_request(answers& a) {
  probe_request r;
  r.output = name_line(a, "the probe file");
  // The probe grid must be square, with a count of 2 .. 16384.
  r.n = grid_count(a, "the probe samples 'n n'");
  std::vector<double> v = a.numbers(2, "the probe extents 'wx wy'");
  r.wx = v[0], r.wy = v[1];
  if (!(r.wx > 0 && r.wy > 0 && r.wx < 1e6 && r.wy < 1e6)) a.error_last("positive extents", "out of range");
  std::vector<double> look;
  // The one-line form is recognised by a next line of exactly five numbers. In the other form each
  // value has its own line, there is no C5 (it stays 0), and the energy comes first.
  if (parse_numbers(a.peek(), look) && look.size() == 5) {
    v = a.numbers(5, "'E Cs C5 df aout'");
    r.E = v[0], r.Cs = v[1], r.C5 = v[2], r.df = v[3], r.aout = v[4];
    r.one_line = true;
    if (!(r.E > 0 && r.E < 10000)) a.error_last("a beam energy above 0", std::to_string(r.E));
  } else {
    r.E = one_number(a, "the beam energy (kV)");
    if (!(r.E > 0 && r.E < 10000)) a.error_last("a beam energy above 0", std::to_string(r.E));
    r.Cs = one_number(a, "Cs (mm)");
    r.df = one_number(a, "the defocus (angstrom)");
    r.aout = one_number(a, "the aperture (mrad)");
  }
  if (!(r.aout >= 0 && r.aout < 1000)) a.error_last("an aperture of at least 0", std::to_string(r.aout));
  const std::vector<double> count = a.numbers(1, "the position count", true);
  // Any count other than 1 ends with the unsupported status, not bad_answer.
  if (count[0] != 1) fail(unsupported, "only one probe position is supported, got " + std::to_string(count[0]));
  v = a.numbers(2, "the position 'x y'");
  r.x = v[0], r.y = v[1];
  if (!finite_all(v) || std::fabs(r.x) > 1e6 || std::fabs(r.y) > 1e6) a.error_last("a position", "out of range");
  // Only the one-line form may end with a named list, which must close with END. In the other form
  // any remaining line fails expect_end.
  if (r.one_line && !a.at_end()) r.list = read_named(a, "'name value' or END");
  expect_end(a);
  return r;
}

multislice_request read_multislice_request(answers& a) {
  multislice_request r;
  r.sequence = trimmed(a.line("the stacking 'N(ab)'"));
  const size_t open = r.sequence.find('('), close = r.sequence.find(')');
  // The first ')' must be the last character, with at least one character after '('. The prefix
  // before '(' is not checked here.
  if (open == std::string::npos || close == std::string::npos || close < open + 2 || close + 1 != r.sequence.size())
    a.error_last("the stacking 'N(letters)'", r.sequence);
  int letters = 0;
  for (size_t i = open + 1; i < close; i++) {
    const char c = r.sequence[i];
    if (c < 'a' || c > 'z') a.error_last("the stacking 'N(letters)'", r.sequence);
    // The entry count is the highest letter used, not the number of distinct letters: "3(ac)"
    // reads three entry lines, for a, b and c.
    letters = std::max(letters, c - 'a' + 1);
  }
  for (int k = 0; k < letters; k++) r.entries.push_back(name_line(a, "a slice potential"));
  r.output = name_line(a, "the output file");
  r.lens = a.yes_no("'y' (lens) or 'n' (exit wave)");
  if (r.lens) {
    r.l = read_tem_lens(a, false);
    r.E = r.l.E;
    const std::vector<double> t = a.numbers(2, "the specimen tilt 'tx ty'");
    r.tx = t[0], r.ty = t[1];
    check_tilts(a, r.tx, r.ty);
  } else {
    r.probe_file = a.yes_no("'y' (probe file) or 'n' (plane wave)");
    if (r.probe_file) {
      r.probe = name_line(a, "the probe file");
    } else {
      r.E = one_number(a, "the beam energy (kV)");
      if (!(r.E > 0 && r.E < 10000)) a.error_last("a beam energy above 0", std::to_string(r.E));
    }
    std::vector<double> t = a.numbers(2, "the specimen tilt 'tx ty'");
    r.tx = t[0], r.ty = t[1];
    check_tilts(a, r.tx, r.ty);
    t = a.numbers(2, "the beam tilt 'tx ty'");
    r.btx = t[0], r.bty = t[1];
    check_tilts(a, r.btx, r.bty);
    // Answering 'y' to intermediate waves ends with the unsupported status.
    if (a.yes_no("'n' (intermediate waves)")) fail(unsupported, "intermediate waves are not supported");
  }
  expect_end(a);
  return r;
}

autoslic_request read_autoslic_request(answers& a) {
  autoslic_request r;
  r.krk = name_line(a, "the atom file");
  const std::vector<double> rep = a.numbers(3, "the repeats 'rx ry rz'", true);
  // The bounds are checked on the doubles before they are cast to int.
  if (rep[0] < 1 || rep[1] < 1 || rep[2] < 1 || rep[0] > 1024 || rep[1] > 1024 || rep[2] > 100000)
    a.error_last("repeats of at least 1", "out of range");
  r.rx = static_cast<int>(rep[0]), r.ry = static_cast<int>(rep[1]), r.rz = static_cast<int>(rep[2]);
  r.output = name_line(a, "the output file");
  r.lens = a.yes_no("'y' (lens) or 'n' (exit wave)");
  if (r.lens) {
    r.l = read_tem_lens(a, true);
    r.E = r.l.E;
    // An oblong grid is a valid answer that autoslic cannot run, so unequal counts end with
    // unsupported rather than bad_answer.
    r.nx = r.ny = grid_count(a, "the grid 'nx ny'", unsupported);
    const std::vector<double> t = a.numbers(2, "the specimen tilt 'tx ty'");
    r.tx = t[0], r.ty = t[1];
    check_tilts(a, r.tx, r.ty);
    r.dz = one_number(a, "the slice thickness (angstrom)");
    check_slice(a, r.dz);
    r.thermal = a.yes_no("'y' (thermal) or 'n'");
    if (r.thermal) {
      r.T = one_number(a, "the temperature (K)");
      check_temperature(a, r.T);
    }
    // In the lens form the configuration count is an optional last line; without it the default of
    // 1 stays.
    if (!a.at_end()) {
      const std::vector<double> c = a.numbers(1, "the configuration count", true);
      if (c[0] < 1 || c[0] > 10000) a.error_last("a configuration count of at least 1", std::to_string(c[0]));
      r.configurations = static_cast<int>(c[0]);
    }
  } else {
    r.probe_file = a.yes_no("'y' (probe file) or 'n' (plane wave)");
    // With a probe file neither the energy nor the grid is read here, so nx and ny stay 0.
    if (r.probe_file) {
      r.probe = name_line(a, "the probe file");
    } else {
      r.E = one_number(a, "the beam energy (kV)");
      if (!(r.E > 0 && r.E < 10000)) a.error_last("a beam energy above 0", std::to_string(r.E));
      r.nx = r.ny = grid_count(a, "the grid 'nx ny'", unsupported);
    }
    const std::vector<double> t = a.numbers(2, "the specimen tilt 'tx ty'");
    r.tx = t[0], r.ty = t[1];
    check_tilts(a, r.tx, r.ty);
    r.dz = one_number(a, "the slice thickness (angstrom)");
    check_slice(a, r.dz);
    // In this form the intermediate-wave question comes before the thermal one, unlike the lens
    // form.
    if (a.yes_no("'n' (intermediate waves)")) fail(unsupported, "intermediate waves are not supported");
    r.thermal = a.yes_no("'y' (thermal) or 'n'");
    if (r.thermal) {
      r.T = one_number(a, "the temperature (K)");
      check_temperature(a, r.T);
    }
  }
  expect_end(a);
  return r;
}

autostem_request read_autostem_request(answers& a) {
  autostem_request r;
  r.krk = name_line(a, "the atom file");
  const std::vector<double> rep = a.numbers(3, "the repeats 'rx ry r'", true);
  if (rep[0] < 1 || rep[1] < 1 || rep[2] < 1 || rep[0] > 1024 || rep[1] > 1024 || rep[2] > 100000)
    a.error_last("repeats of at least 1", "out of range");
  r.rx = static_cast<int>(rep[0]), r.ry = static_cast<int>(rep[1]), r.r = static_cast<int>(rep[2]);
  std::vector<double> v = a.numbers(6, "'E Cs C5 df ain aout'");
  if (!finite_all(v)) a.error_last("'E Cs C5 df ain aout'", "not finite");
  r.E = v[0], r.Cs = v[1], r.C5 = v[2], r.df = v[3], r.ain = v[4], r.aout = v[5];
  if (!(r.E > 0 && r.E < 10000)) fail(bad_answer, "beam energy out of range");
  if (!(r.ain >= 0 && r.aout > 0 && r.aout < 1000)) fail(bad_answer, "apertures out of range");
  const std::string look = trimmed(a.peek());
  std::vector<double> whole;
  // The line after the lens numbers selects the aberration input. A leading letter starts a named
  // list up to END. A line that does not parse as whole numbers, such as "1.5 30", is the first of
  // two "a b" lines. A line of whole numbers is already the potential grid, and no aberration
  // block is read.
  if (!look.empty() && std::isalpha(static_cast<unsigned char>(look[0]))) {
    r.named = read_named(a, "'name value' or END");
  } else if (!parse_numbers(look, whole, true)) {
    r.pairs = true;
    v = a.numbers(2, "the two-fold astigmatism 'a b'");
    r.a2 = v[0], r.p2 = v[1];
    v = a.numbers(2, "the three-fold astigmatism 'a b'");
    r.a3 = v[0], r.p3 = v[1];
  }
  r.N = grid_count(a, "the potential samples 'N N'");
  r.n = grid_count(a, "the probe samples 'n n'");
  v = a.numbers(2, "the specimen tilt 'tx ty'");
  r.tx = v[0], r.ty = v[1];
  check_tilts(a, r.tx, r.ty);
  r.line_scan = a.yes_no("'y' (line scan) or 'n' (image scan)");
  // Checks 0 <= inner <= outer < 10000 and calls `bad` otherwise, so each form reports in its own
  // style: line-based for the line scan, token-based for the image scan.
  auto ring_of = [](double in, double out, auto&& bad) {
    if (!(in >= 0 && out >= in && out < 10000)) bad();
    return ring{in, out};
  };
  if (r.line_scan) {
    const std::vector<double> c = a.numbers(1, "the detector count", true);
    if (c[0] < 1 || c[0] > 1000) a.error_last("a detector count of at least 1", std::to_string(c[0]));
    r.output = name_line(a, "the result file");
    for (int k = 0; k < static_cast<int>(c[0]); k++) {
      v = a.numbers(2, "a detector 'inner outer'");
      r.rings.push_back(ring_of(v[0], v[1], [&] { fail(bad_answer, "detector angles out of order"); }));
    }
    v = a.numbers(5, "the line 'x0 xf y0 yf n'");
    // The point count must be a whole number from 1 to 100000. It becomes nx, with ny = 1, so each
    // point is its own row.
    if (v[4] < 1 || v[4] > 100000 || v[4] != std::floor(v[4])) a.error_last("a position count", std::to_string(v[4]));
    r.x0 = v[0], r.xf = v[1], r.y0 = v[2], r.yf = v[3], r.nx = static_cast<int>(v[4]), r.ny = 1;
    expect_end(a);
    return r;
  }
  // The rest of an image-scan answer is read token by token, so values may be spread over lines as
  // the user likes.
  tokens t(a);
  const double count = t.number("the record count", true);
  if (count > 10000 || count < -10000) t.fail_last("a record count", std::to_string(count));
  // Counts of 1 or less, including 0 and negatives, mean one record. A count of 3 reads two
  // thicknesses for the intermediate records.
  r.records = count > 1 ? static_cast<int>(count) : 1;
  for (int k = 1; k < r.records; k++) {
    const double th = t.number("a record thickness (angstrom)");
    if (!(th > 0)) t.fail_last("a positive thickness", std::to_string(th));
    r.thicknesses.push_back(th);
  }
  r.output = t.word("the detector file name");
  // The detector name must be a single token of at most 200 characters, with no '/'.
  if (r.output.size() > 200 || r.output.find('/') != std::string::npos) t.fail_last("a file name", r.output);
  const double d = t.number("the detector count", true);
  if (d > 1000 || d < -1000) t.fail_last("a detector count", std::to_string(d));
  // A negative count -m reads one ring and splits it into m equal rings. A count of 0 is read as
  // one ring.
  const int lines = d < 0 ? 1 : std::max(1, static_cast<int>(d));
  std::vector<ring> listed;
  for (int k = 0; k < lines; k++) {
    const double in = t.number("a detector inner angle (mrad)");
    const double out = t.number("a detector outer angle (mrad)");
    // A lone "m" token after an angle pair is skipped.
    if (t.peek() == "m") t.word("");
    listed.push_back(ring_of(in, out, [&] { t.fail_last("detector angles 0 <= inner <= outer", "out of order"); }));
  }
  if (d < 0) {
    const int m = static_cast<int>(-d);
    const double lo = listed[0].inner_mrad, hi = listed[0].outer_mrad;
    // With d = -4 and a ring from 0 to 40 mrad, the result is 0-10, 10-20, 20-30 and 30-40.
    for (int k = 0; k < m; k++) r.rings.push_back({lo + k * (hi - lo) / m, lo + (k + 1) * (hi - lo) / m});
  } else {
    r.rings = listed;
  }
  r.x0 = t.number("x0");
  r.xf = t.number("xf");
  r.y0 = t.number("y0");
  r.yf = t.number("yf");
  const double nx = t.number("nx", true), ny = t.number("ny", true);
  // The product is taken in doubles, so it cannot overflow before the 4e6 limit is tested.
  if (nx < 1 || ny < 1 || nx * ny > 4e6) t.fail_last("pixel counts of at least 1", std::to_string(nx));
  r.nx = static_cast<int>(nx), r.ny = static_cast<int>(ny);
  r.dz = t.number("the slice thickness (angstrom)");
  if (!(r.dz > 0 && r.dz < 1e4)) t.fail_last("a slice thickness above 0", std::to_string(r.dz));
  // The thermal answer must be exactly "y" or "n". With "y", all three values are read before the
  // check, so a failure names the line of the source size.
  const std::string tds = t.word("'y' (thermal) or 'n'");
  if (tds == "y") {
    r.thermal = true;
    r.T = t.number("the temperature (K)");
    const double c = t.number("the configuration count", true);
    r.source = t.number("the source size (angstrom)");
    if (!(r.T >= 0 && r.T < 1e5) || c < 1 || c > 10000 || !(r.source >= 0 && r.source < 1e4))
      t.fail_last("a temperature, a count of at least 1 and a source size", "out of range");
    r.configurations = static_cast<int>(c);
  } else if (tds != "n") {
    t.fail_last("'y' or 'n'", tds);
  }
  // Any leftover token is reported at the line it stood on.
  if (!t.at_end()) t.fail("the end of the answers", t.peek());
  return r;
}

}  // namespace suite
