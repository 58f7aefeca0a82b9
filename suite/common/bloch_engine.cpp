// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch waves: crystal answers and files, the zone's beams, the structure matrix solved by LAPACK,
// the result file and the wave images.
#include "suite/common/bloch_engine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <new>
#include <unordered_map>

// These two defines must come before lapacke.h, so that LAPACKE's complex types are std::complex
// and buffers of std::complex<double> pass to the routines without casts.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include <fftw3.h>

// Declared here by hand rather than taken from a header; set_eigensolver_threads is the only
// caller.
extern "C" void openblas_set_num_threads(int num_threads);

#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "sample/element_table.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"
#include "foundation/text_lines.h"
#include "suite/common/answers.h"

namespace suite::bloch {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Electron rest energy, so that gamma_of(200) = 1 + 200 / 510.99906 ≈ 1.3914.
constexpr double kRestEnergy = 510.99906;  // keV
// Converts an eigenvalue of the structure matrix, in 1/A^2, into eV in solve, after division by
// the relativistic factor.
constexpr double kEnergyOfK2 = 150.412;    // h^2 / 2m in eV A^2
// A request for more beams ends with exit 3, and a result file whose count is larger is refused.
constexpr int kMaxBeams = 4000;
// Upper bound on |h|, |k| and |l| in the beam search. Because of it, differences of two beam
// indices stay within ±400, which the 11-bit fields of the hash key in build_structure_matrix can
// hold.
constexpr int kMaxIndex = 200;

// Only blanks and tabs are cut; an all-blank line gives "".
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The fields of a line split at commas (blanks around them dropped).
std::vector<std::string> fields(const std::string& line) {
  // There is always at least one field: "" gives one empty field, "1,,2" gives three with an empty
  // middle one, and a trailing comma adds an empty last field.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    out.push_back(trimmed(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Exactly one finite number: "1 2" fails because parse_numbers finds two fields, and with whole
// set "3.0" fails because of its decimal point.
bool to_number(const std::string& text, double& v, bool whole) {
  std::vector<double> one;
  if (!parse_numbers(text, one, whole) || one.size() != 1 || !std::isfinite(one[0])) return false;
  v = one[0];
  return true;
}

// The next line as exactly count comma-separated numbers.
std::vector<double> number_fields(answers& a, int count, const char* what, bool whole = false) {
  // The line is taken before it is checked, so the reasons use error_last, which names the line
  // just read. Both error calls never return, so no index past f is ever read.
  const std::string l = a.line(what);
  const std::vector<std::string> f = fields(l);
  std::vector<double> v(f.size());
  if (static_cast<int>(f.size()) != count) a.error_last(what, l);
  for (size_t i = 0; i < f.size(); ++i)
    if (!to_number(f[i], v[i], whole)) a.error_last(what, l);
  return v;
}

// A name used for a file of the current folder: letters, digits, "_", "-" and ".", not leading.
bool plain_file_name(const std::string& s) {
  // At most 64 characters, with no slash and no leading dot, so the name stays inside the current
  // folder and can be neither "." nor "..".
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.')) return false;
  return true;
}

// Returns the trimmed form, so "  si  " is used as "si".
std::string name_line(answers& a, const char* what) {
  const std::string l = a.line(what);
  const std::string t = trimmed(l);
  if (!plain_file_name(t)) a.error_last(what, l);
  return t;
}

void end_mark(answers& a) {
  const std::string l = a.line("the end mark \"*\"");
  if (trimmed(l) != "*") a.error_last("the end mark \"*\"", l);
}

// Lines after the last answer are refused, as by every answer reader of the suite; the closing
// "*" lines the main program writes after a wave request (three in all) are allowed.
void expect_end(answers& a) {
  while (!a.at_end() && trimmed(a.peek()) == "*") a.line("the end mark \"*\"");
  if (!a.at_end()) a.error("the end of the answers", a.peek());
}

// A number of an answer as the error line shows it.
std::string shown(double v) {
  // %g keeps the reason short: 7 shows as "7" and 1e6 as "1e+06".
  char b[40];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Four bytes are copied in the machine's own byte order, so the result file takes the byte order
// of the machine that wrote it.
void put32(std::string& out, const void* p) { out.append(static_cast<const char*>(p), 4); }
void put_int(std::string& out, int32_t v) { put32(out, &v); }
void put_float(std::string& out, float v) { put32(out, &v); }

}  // namespace

double gamma_of(double kv) { return 1.0 + kv / kRestEnergy; }

// Places a along x and b in the xy plane, with lengths in A. Cubic example: a = b = c = 4 and all
// angles 90 give real rows of about diag(4, 4, 4), volume 64 and reciprocal rows diag(0.25, 0.25,
// 0.25). The 2π factor is left out, so recip[i]·real[j] is 1 or 0.
lattice make_lattice(const crystal& c) {
  lattice L{};
  const double d = kPi / 180;
  const double ca = std::cos(c.alpha * d), cb = std::cos(c.beta * d), cg = std::cos(c.gamma * d),
               sg = std::sin(c.gamma * d);
  // Squared volume factor of the unit parallelepiped. It is clamped at 0 below, so impossible
  // angles give a zero volume instead of NaN. An angle gamma of 0 or 180 makes sg zero and the
  // volume non-finite; every caller rejects both cases.
  const double v = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  const double rows[3][3] = {{c.a, 0, 0},
                             {c.b * cg, c.b * sg, 0},
                             {c.c * cb, c.c * (ca - cb * cg) / sg, c.c * std::sqrt(std::max(v, 0.0)) / sg}};
  std::memcpy(L.real, rows, sizeof rows);
  auto cross = [](const double* p, const double* q, double* r) {
    r[0] = p[1] * q[2] - p[2] * q[1];
    r[1] = p[2] * q[0] - p[0] * q[2];
    r[2] = p[0] * q[1] - p[1] * q[0];
  };
  double bc[3], ca_[3], ab[3];
  cross(L.real[1], L.real[2], bc);
  cross(L.real[2], L.real[0], ca_);
  cross(L.real[0], L.real[1], ab);
  // The volume is signed, so a left-handed basis gives a negative value. The reciprocal rows stay
  // correct either way, because they are divided by the same signed value.
  L.volume = dot3(L.real[0], bc);
  for (int i = 0; i < 3; ++i) {
    L.recip[0][i] = bc[i] / L.volume;
    L.recip[1][i] = ca_[i] / L.volume;
    L.recip[2][i] = ab[i] / L.volume;
  }
  return L;
}

void reciprocal_vector(const lattice& L, int h, int k, int l, double g[3]) {
  for (int i = 0; i < 3; ++i) g[i] = h * L.recip[0][i] + k * L.recip[1][i] + l * L.recip[2][i];
}

// g2 is the squared length of g in 1/A^2. The scattering factor is looked up again only when Z
// changes from the previous atom, so atoms of one element listed together cost one lookup. A
// negative factor means the element is missing, and the call returns false. An empty atom list
// gives F = 0 and true.
bool structure_factor(const crystal& c, const lattice& L, int h, int k, int l, std::complex<double>& F) {
  double g[3];
  reciprocal_vector(L, h, k, l, g);
  const double g2 = dot3(g, g);
  F = 0;
  int last_z = -1;
  double fe = 0;
  for (const atom_site& s : c.atoms) {
    if (s.Z != last_z) {
      fe = fe_of_q2(s.Z, g2);
      if (fe < 0) return false;
      last_z = s.Z;
    }
    const double phase = -2 * kPi * (h * s.x + k * s.y + l * s.z);
    // Debye-Waller damping, with u in A (the answers give nm, multiplied by 10). A u of 0 leaves
    // the factor at 1.
    const double dw = std::exp(-2 * kPi * kPi * s.u * s.u * g2);
    F += s.occupancy * fe * dw * std::complex<double>(std::cos(phase), std::sin(phase));
  }
  return true;
}

// ---------------------------------------------------------------- nolt1

crystal_request read_crystal_request(answers& a) {
  // The answers come in a fixed order: project, crystal name, system, lattice line, space group,
  // atom lines ending with "*", kV, and h,k,l limits. After them only "*" lines may follow.
  crystal_request r;
  r.project = trimmed(a.line("the project name"));
  if (r.project.empty()) a.error_last("the project name", "");
  r.name = name_line(a, "the crystal name");
  const std::vector<double> code = number_fields(a, 1, "the crystal system (1 to 7)", true);
  if (code[0] < 1 || code[0] > 7) a.error_last("the crystal system (1 to 7)", shown(code[0]));
  r.system = static_cast<int>(code[0]);
  // Values on the lattice line for each system, index 0 unused. System 1 takes a,b,c and three
  // angles; 2 takes a,b,c and beta; 3 takes a,b,c; 4 takes a and c; 5 and 6 take a and c with
  // gamma set to 120; 7 takes a. Angles not read keep the values the crystal starts with.
  static const int counts[8] = {0, 6, 4, 3, 2, 2, 2, 1};
  const std::vector<double> p = number_fields(a, counts[r.system], "the lattice line (nm)");
  crystal& c = r.cell;
  switch (r.system) {
    case 1: c.a = p[0], c.b = p[1], c.c = p[2], c.alpha = p[3], c.beta = p[4], c.gamma = p[5]; break;
    case 2: c.a = p[0], c.b = p[1], c.c = p[2], c.beta = p[3]; break;
    case 3: c.a = p[0], c.b = p[1], c.c = p[2]; break;
    case 4: c.a = c.b = p[0], c.c = p[1]; break;
    case 5:
    case 6: c.a = c.b = p[0], c.c = p[1], c.gamma = 120; break;
    default: c.a = c.b = c.c = p[0]; break;
  }
  // Lengths are given in nm and kept in A: 0.5431 becomes 5.431.
  c.a *= 10, c.b *= 10, c.c *= 10;
  const lattice L = make_lattice(c);
  const double angles[3] = {c.alpha, c.beta, c.gamma};
  // The cell is checked through make_lattice, so angles that cannot close a cell show up as a
  // volume that is zero or not finite.
  bool good = c.a > 0 && c.b > 0 && c.c > 0 && std::isfinite(L.volume) && L.volume > 1e-6;
  for (double x : angles) good = good && x > 0 && x < 180;
  if (!good) a.error_last("a cell of positive volume", "the lattice line");
  const std::vector<double> g = number_fields(a, 1, "the space-group number (1 to 230)", true);
  if (g[0] < 1 || g[0] > 230) a.error_last("the space-group number (1 to 230)", shown(g[0]));
  c.space_group = static_cast<int>(g[0]);
  for (;;) {
    const std::string l = a.line("an atom line or \"*\"");
    if (trimmed(l) == "*") break;
    const std::vector<std::string> f = fields(l);
    if (f.size() != 6) a.error_last("an atom line symbol,x,y,z,u,occupancy", l);
    atom_site s;
    // An empty symbol gives 0, and so does any symbol z_from_symbol does not know; both end with
    // exit 1.
    const int z = f[0].empty() ? 0 : z_from_symbol(f[0].c_str());
    if (z < 1) a.error_last("an element symbol", f[0]);
    s.Z = z;
    double v[5];
    for (int i = 0; i < 5; ++i)
      if (!to_number(f[static_cast<size_t>(i) + 1], v[i], false)) a.error_last("an atom line symbol,x,y,z,u,occupancy", l);
    // v holds x, y, z, u and occupancy in that order.
    if (v[3] < 0 || v[4] < 0) a.error_last("a displacement and occupancy of at least 0", l);
    s.x = v[0], s.y = v[1], s.z = v[2], s.u = v[3] * 10, s.occupancy = v[4];
    c.atoms.push_back(s);
    // The check comes after the push, so the 10001st atom line is the one refused.
    if (c.atoms.size() > 10000) a.error_last("at most 10000 atom lines", l);
  }
  const std::vector<double> kv = number_fields(a, 1, "the beam energy (kV)");
  // Written as a negated range, so a NaN would also fail.
  if (!(kv[0] > 0 && kv[0] < 1e5)) a.error_last("a positive beam energy (kV)", std::to_string(kv[0]));
  c.kv = kv[0];
  const std::vector<double> lim = number_fields(a, 3, "the largest h,k,l", true);
  for (int i = 0; i < 3; ++i) {
    if (lim[static_cast<size_t>(i)] < 0 || lim[static_cast<size_t>(i)] > 50) a.error_last("h,k,l limits of 0 to 50", "");
    c.limits[i] = static_cast<int>(lim[static_cast<size_t>(i)]);
  }
  expect_end(a);
  return r;
}

// Each listed atom is expanded on its own, so every copy keeps the Z, u and occupancy of its
// source. Atoms listed together by element therefore stay together after expansion. The expansion
// returns -1 when templato.txt cannot be found and any other nonzero value when the group cannot
// be used; both end the run with exit 2.
crystal expand_cell(const crystal& listed) {
  crystal out = listed;
  out.atoms.clear();
  for (const atom_site& s : listed.atoms) {
    // A unit cube makes the expansion's cartesian output equal to the fractional positions.
    unitcell_cl cell;
    cell.a = cell.b = cell.c = 1;
    cell.alpha = cell.beta = cell.gamma = 90;
    cell.space_group = listed.space_group;
    cell.setting = 1;
    atom_ at;
    symbol_from_z(s.Z, at.symbol);
    at.x = s.x, at.y = s.y, at.z = s.z;
    at.occupancy = s.occupancy;
    cell.asym_atoms = {at};
    cell.n_asym = 1;
    SliceList work;
    const int r = work.expand_space_group(cell);
    if (r == -1) fail(bad_input, "templato.txt not found");
    if (r != 0) fail(bad_input, "space group " + std::to_string(listed.space_group) + " not usable in templato.txt");
    for (const atom_& e : cell.atoms) {
      atom_site copy = s;
      copy.x = e.x, copy.y = e.y, copy.z = e.z;
      out.atoms.push_back(copy);
    }
  }
  return out;
}

// Writes lengths in A, u in A and positions as fractions, then one structure factor for every
// h,k,l inside the limit box. h runs slowest and l fastest, each from -limit to +limit. Limits
// 1,1,1 give 27 reflection lines.
std::string crystal_file_text(const crystal& c) {
  std::ostringstream o;
  char line[256];
  o << "marvitel crystal 1\n";
  std::snprintf(line, sizeof line, "kv %.10g\ncell %.10g %.10g %.10g %.10g %.10g %.10g\ngroup %d\nlimits %d %d %d\n",
                c.kv, c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.space_group, c.limits[0], c.limits[1], c.limits[2]);
  o << line << "atoms " << c.atoms.size() << "\n";
  for (const atom_site& s : c.atoms) {
    std::snprintf(line, sizeof line, "%d %.10g %.10g %.10g %.10g %.10g\n", s.Z, s.occupancy, s.u, s.x, s.y, s.z);
    o << line;
  }
  const lattice L = make_lattice(c);
  std::ostringstream refl;
  int count = 0;
  for (int h = -c.limits[0]; h <= c.limits[0]; ++h)
    for (int k = -c.limits[1]; k <= c.limits[1]; ++k)
      for (int l = -c.limits[2]; l <= c.limits[2]; ++l) {
        std::complex<double> F;
        if (!structure_factor(c, L, h, k, l, F)) fail(bad_input, "fparams.dat lacks an element of the cell");
        std::snprintf(line, sizeof line, "%d %d %d %.8e %.8e\n", h, k, l, F.real(), F.imag());
        refl << line;
        ++count;
      }
  o << "reflections " << count << "\n" << refl.str();
  return o.str();
}

namespace {

// The lines of a crystal file that hold something (blank and "#" comment lines skipped), each as
// its tokens, with its line number for the reasons.
class crystal_lines {
 public:
  // number_ keeps the 1-based line of the source text for each kept line, so reasons name the line
  // a reader sees in the file.
  explicit crystal_lines(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (!blank_or_comment(lines[k])) {
        text_.push_back(lines[k]);
        tokens_.push_back(line_tokens(lines[k]));
        number_.push_back(static_cast<int>(k + 1));
      }
  }
  bool at_end() const { return next_ >= tokens_.size(); }
  // The next line's tokens; false at the end.
  bool next(std::vector<std::string>& tokens) {
    line_ = at_end() ? (number_.empty() ? 1 : number_.back() + 1) : number_[next_];
    if (at_end()) return false;
    tokens = tokens_[next_++];
    return true;
  }
  // The next line as `word` and `count` numbers, each read whole ("5abc", "7e" or "0x10" is none).
  template <class T>
  bool keyed(const char* word, T* values, int count) {
    std::vector<std::string> t;
    if (!next(t) || t.size() != static_cast<std::size_t>(count) + 1 || t[0] != word) return false;
    for (int i = 0; i < count; ++i)
      if (!read_number_token(t[static_cast<std::size_t>(i) + 1], values[i])) return false;
    return true;
  }
  // The line the last next() took (the line after the last one at the end), and its text.
  int line() const { return line_; }
  // next_ - 1 is the line taken last; before any next() there is none, and "" is returned.
  std::string text() const { return next_ > 0 && next_ <= text_.size() ? text_[next_ - 1] : std::string(); }

 private:
  std::vector<std::string> text_;
  std::vector<std::vector<std::string>> tokens_;
  std::vector<int> number_;
  std::size_t next_ = 0;
  int line_ = 1;
};

}  // namespace

// The keyed lines must come in this order: header, kv, cell, group, limits, atoms N with N atom
// lines, then reflections M with M lines. On failure why holds the reason with its line, and c may
// already be partly filled.
bool parse_crystal_file(const std::string& text, crystal& c, std::string& why) {
  crystal_lines in(text);
  auto bad = [&](const std::string& what) {
    why = what + " (line " + std::to_string(in.line()) + ")";
    return false;
  };
  std::vector<std::string> t;
  double version = 0;
  if (!in.next(t) || t.size() != 3 || t[0] != "marvitel" || t[1] != "crystal" || !read_number_token(t[2], version) ||
      version != 1)
    return bad("not a crystal file");
  if (!in.keyed("kv", &c.kv, 1) || !(c.kv > 0 && c.kv < 1e5)) return bad("bad beam energy");
  double cell[6];
  if (!in.keyed("cell", cell, 6)) return bad("bad cell");
  c.a = cell[0], c.b = cell[1], c.c = cell[2], c.alpha = cell[3], c.beta = cell[4], c.gamma = cell[5];
  const double angles[3] = {c.alpha, c.beta, c.gamma};
  for (double x : angles)
    if (!(x > 0 && x < 180)) return bad("bad cell angle");
  if (!(c.a > 0 && c.b > 0 && c.c > 0 && c.a < 1e4 && c.b < 1e4 && c.c < 1e4)) return bad("bad cell length");
  const lattice L = make_lattice(c);
  if (!(std::isfinite(L.volume) && L.volume > 1e-6)) return bad("cell without volume");
  if (!in.keyed("group", &c.space_group, 1) || c.space_group < 1 || c.space_group > 230) return bad("bad group line");
  if (!in.keyed("limits", c.limits, 3)) return bad("bad limits");
  int n = 0;
  if (!in.keyed("atoms", &n, 1) || n < 0 || n > 1000000) return bad("bad atom count");
  // An atom line needs at least 12 bytes ("1 0 0 0 0 0" and its line end), so a count the text
  // cannot hold is refused before assign allocates it.
  if (static_cast<size_t>(n) > text.size() / 12) return bad("atom count beyond the file");
  const int atoms_line = in.line();
  c.atoms.assign(static_cast<size_t>(n), atom_site{});
  for (atom_site& s : c.atoms) {
    double v[5];
    if (!in.next(t)) return bad("short atom list: line " + std::to_string(atoms_line) + " counts " + std::to_string(n));
    // A line of Z, occupancy, u, x, y and z, each read whole.
    bool read = t.size() == 6 && read_number_token(t[0], s.Z);
    for (std::size_t i = 0; read && i < 5; ++i) read = read_number_token(t[i + 1], v[i]);
    if (!read) return bad("short atom list");
    for (double x : v)
      if (std::fabs(x) > 1e6) return bad("bad atom value");
    s.occupancy = v[0], s.u = v[1], s.x = v[2], s.y = v[3], s.z = v[4];
    if (s.Z < 1 || s.Z > 103) return bad("bad atomic number");
    // As the crystal request takes them: no negative occupancy or displacement.
    if (s.occupancy < 0 || s.u < 0) return bad("bad atom value");
  }
  // The structure factors the crystal tool listed: one line per reflection of the limits, each
  // with its indices and a finite value. The run computes its own; a list that is short, has
  // another count or holds a value that is no number shows the file is not what it says.
  for (int l : c.limits)
    if (l < 0 || l > 1000) return bad("bad limits");
  // Limits of at most 1000 keep the product within 2001^3 ≈ 8.0e9, which fits in long long.
  const long long expected = (2LL * c.limits[0] + 1) * (2LL * c.limits[1] + 1) * (2LL * c.limits[2] + 1);
  if (!in.next(t) || t.size() != 2 || t[0] != "reflections") return bad("no reflection list");
  char* end = nullptr;
  // Trailing text leaves end on a character other than NUL and is refused. An empty token reads as
  // 0, which never equals expected, because expected is at least 1.
  const long long listed = std::strtoll(t[1].c_str(), &end, 10);
  if (*end != '\0' || listed != expected)
    return bad("reflection count '" + t[1].substr(0, 40) + "' is not the " + std::to_string(expected) + " of the limits");
  // A reflection line needs at least 10 bytes ("0 0 0 0 0" and its line end).
  if (static_cast<unsigned long long>(listed) > text.size() / 10) return bad("reflection count beyond the file");
  const int reflections_line = in.line();
  for (long long k = 0; k < listed; ++k) {
    if (!in.next(t))
      return bad("short reflection list: line " + std::to_string(reflections_line) + " counts " + std::to_string(listed) +
                 ", " + std::to_string(k) + " follow");
    double v[5];
    bool read = t.size() == 5;
    for (std::size_t i = 0; read && i < 5; ++i) read = read_number_token(t[i], v[i]);
    if (!read || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) || v[2] != std::floor(v[2]))
      return bad("reflection line '" + in.text().substr(0, 60) + "' does not hold h k l and two finite numbers");
  }
  return true;
}

// ---------------------------------------------------------------- nolt2 answers

run_request read_run_request(answers& a) {
  // The first line is "project", "project/w" for a wave image or "project/ws" for an image of one
  // Bloch wave from a result file. "a/b/c" gives the form "b/c", which is refused. With no form
  // the kind keeps its initial value, and that run ends after the beam count and a "*".
  run_request r;
  const std::string first = trimmed(a.line("the project name"));
  const size_t slash = first.find('/');
  r.project = first.substr(0, slash);
  const std::string form = slash == std::string::npos ? "" : first.substr(slash + 1);
  if (!plain_file_name(r.project)) a.error_last("the project name", first);
  if (form == "w")
    r.kind = run_kind::wave;
  else if (form == "ws")
    r.kind = run_kind::bloch_wave;
  else if (!form.empty())
    a.error_last("the project name, \"/w\" or \"/ws\"", first);
  // A "/ws" run reads its beams from an existing result, so it skips the energy, zone, centre and
  // beam count and goes straight to the image answers.
  r.name = name_line(a, r.kind == run_kind::bloch_wave ? "the result name" : "the crystal name");
  if (r.kind != run_kind::bloch_wave) {
    // Two fields are required, but only the first is used.
    const std::vector<double> kv = number_fields(a, 2, "the beam energy \"kV,0\"");
    if (!(kv[0] > 0 && kv[0] < 1e5)) a.error_last("a positive beam energy", std::to_string(kv[0]));
    r.kv = kv[0];
    const std::vector<double> z = number_fields(a, 3, "the zone axis u,v,w", true);
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(z[static_cast<size_t>(i)]) > 1000) a.error_last("zone indices up to 1000", "");
      r.zone[i] = static_cast<int>(z[static_cast<size_t>(i)]);
    }
    if (r.zone[0] == 0 && r.zone[1] == 0 && r.zone[2] == 0) a.error_last("a zone axis other than 0,0,0", "0,0,0");
    const std::vector<double> clc = number_fields(a, 3, "the Laue-circle centre");
    for (int i = 0; i < 3; ++i) r.clc[i] = clc[static_cast<size_t>(i)];
    const std::vector<double> n = number_fields(a, 1, "the number of beams", true);
    // Fewer than one beam is a bad answer (exit 1), while more than kMaxBeams is a valid request
    // that is not supported (exit 3).
    if (n[0] < 1) a.error_last("at least one beam", shown(n[0]));
    if (n[0] > kMaxBeams) fail(unsupported, "more than " + std::to_string(kMaxBeams) + " beams");
    r.beams = static_cast<int>(n[0]);
    if (r.kind == run_kind::plain) {
      end_mark(a);
      expect_end(a);
      return r;
    }
  }
  // "n" turns a "/w" request into a plain run, and nx = 0 marks that no image is made. A "/ws"
  // request keeps its kind. This path ends without the "*" mark.
  if (!a.yes_no("\"y\" for a wave image")) {
    r.kind = r.kind == run_kind::wave ? run_kind::plain : r.kind;
    r.nx = 0;
    expect_end(a);
    return r;
  }
  const std::vector<double> size = number_fields(a, 2, "the image size nx,ny", true);
  if (size[0] < 1 || size[1] < 1 || size[0] > 4096 || size[1] > 4096) a.error_last("an image size of 1 to 4096", "");
  r.nx = static_cast<int>(size[0]), r.ny = static_cast<int>(size[1]);
  const std::vector<double> F = number_fields(a, 1, "the field of view in cells", true);
  if (F[0] < 1 || F[0] > 4096) a.error_last("a field of view of 1 to 4096 cells", "");
  r.field = static_cast<int>(F[0]);
  // The beam count of a "/ws" result is not known yet, so the wave number is bounded by kMaxBeams
  // here. A "/w" run bounds it by its own beam count, with 0 meaning the sum of all waves.
  if (r.kind == run_kind::bloch_wave) {
    const std::vector<double> i = number_fields(a, 1, "the file number", true);
    if (i[0] < 0 || i[0] > 1e6) a.error_last("a file number of 0 to 1000000", "");
    r.file_index = static_cast<int>(i[0]);
    const std::vector<double> k = number_fields(a, 1, "the Bloch wave (from 1)", true);
    if (k[0] < 1 || k[0] > kMaxBeams) a.error_last("a Bloch wave from 1", shown(k[0]));
    r.wave = static_cast<int>(k[0]);
  } else {
    const std::vector<double> w = number_fields(a, 1, "the Bloch wave (0 for the total wave)", true);
    if (w[0] < 0 || w[0] > r.beams) a.error_last("a Bloch wave of 0 to the beam count", shown(w[0]));
    r.wave = static_cast<int>(w[0]);
    const std::vector<double> b = number_fields(a, 1, "the depth (nm)");
    if (b[0] < 0 || b[0] > 1e6) a.error_last("a depth of 0 to 1e6 nm", "");
    r.depth_nm = b[0];
  }
  end_mark(a);
  expect_end(a);
  return r;
}

// ---------------------------------------------------------------- solution

std::vector<int> zone_beams(const lattice& L, const int zone[3], int n) {
  struct beam {
    int h, k, l;
    double g2;
  };
  // Radius grows until the sphere holds n beams; the index box covers the sphere.
  double len[3];
  for (int i = 0; i < 3; ++i) len[i] = std::sqrt(dot3(L.real[i], L.real[i]));
  double g_min = 1e300;
  for (int i = 0; i < 3; ++i) g_min = std::min(g_min, std::sqrt(dot3(L.recip[i], L.recip[i])));
  double radius = g_min * std::sqrt(static_cast<double>(n)) * 1.5 + g_min;
  for (int attempt = 0; attempt < 40; ++attempt) {
    int box[3];
    bool capped = false;
    for (int i = 0; i < 3; ++i) {
      // h = g·a, so |h| ≤ |g||a|. A box of ceil(radius·|a_i|) therefore holds every reflection
      // inside the sphere.
      const double m = std::ceil(radius * len[i]);
      box[i] = static_cast<int>(std::min<double>(m, kMaxIndex));
      capped = capped || m > kMaxIndex;
    }
    std::vector<beam> found;
    const double r2 = radius * radius;
    for (int h = -box[0]; h <= box[0]; ++h)
      for (int k = -box[1]; k <= box[1]; ++k)
        for (int l = -box[2]; l <= box[2]; ++l) {
          if (h * zone[0] + k * zone[1] + l * zone[2] != 0) continue;
          double g[3];
          reciprocal_vector(L, h, k, l, g);
          const double g2 = dot3(g, g);
          if (g2 <= r2) found.push_back({h, k, l, g2});
        }
    // Once a dimension reaches kMaxIndex, a larger radius would not widen the box, so the search
    // stops there.
    if (static_cast<int>(found.size()) >= n || capped) {
      if (static_cast<int>(found.size()) < n) return {};
      // 000 has length zero and always comes first, and solve relies on that for the excitations.
      // Example: cubic a = 4, zone 0,0,1, n = 5 gives 000, 100, 010, 0-10, -100; the four equal
      // lengths are ordered by larger h, then larger k.
      std::sort(found.begin(), found.end(), [](const beam& p, const beam& q) {
        // Equal lengths within rounding count as ties.
        if (std::fabs(p.g2 - q.g2) > 1e-9 * std::max(1.0, p.g2)) return p.g2 < q.g2;
        if (p.h != q.h) return p.h > q.h;
        if (p.k != q.k) return p.k > q.k;
        return p.l > q.l;
      });
      std::vector<int> out;
      out.reserve(static_cast<size_t>(n) * 3);
      for (int i = 0; i < n; ++i) {
        out.push_back(found[static_cast<size_t>(i)].h);
        out.push_back(found[static_cast<size_t>(i)].k);
        out.push_back(found[static_cast<size_t>(i)].l);
      }
      return out;
    }
    radius *= 1.5;
  }
  return {};
}

// A first call with sizes of -1 only asks for workspace sizes; the second call does the work. 'V'
// overwrites matrix with the eigenvectors, one per column. 'U' reads only the upper triangle,
// which is all build_structure_matrix fills. The eigenvalues come back ascending. The result is
// LAPACK's info: 0 on success, negative for a bad argument, positive when the routine did not
// converge.
int hermitian_eigen(int n, complex_array& matrix, std::vector<double>& values) {
  values.assign(static_cast<size_t>(n), 0.0);
  // The workspace sizes the routine asks for, held in large pages like the matrix.
  lapack_complex_double work_size;
  double rwork_size = 0;
  lapack_int iwork_size = 0;
  lapack_int info = LAPACKE_zheevd_work(LAPACK_COL_MAJOR, 'V', 'U', n, matrix.data(), n, values.data(), &work_size, -1,
                                        &rwork_size, -1, &iwork_size, -1);
  if (info != 0) return info;
  const lapack_int lwork = static_cast<lapack_int>(work_size.real());
  const lapack_int lrwork = static_cast<lapack_int>(rwork_size);
  complex_array work(static_cast<size_t>(std::max(lwork, 1)));
  large_vector<double> rwork(static_cast<size_t>(std::max(lrwork, 1)));
  std::vector<lapack_int> iwork(static_cast<size_t>(std::max(iwork_size, 1)));
  return LAPACKE_zheevd_work(LAPACK_COL_MAJOR, 'V', 'U', n, matrix.data(), n, values.data(),
                             work.data(), lwork, rwork.data(), lrwork,
                             iwork.data(), iwork_size);
}

// The diagonal of beam g is -(2 kt·g + g²) in 1/A^2, and its excitation error is that divided by
// 2K. Example: kt = 0, g = (0.25, 0, 0) and 200 kV (K ≈ 39.87 1/A) give -0.0625 and s_g ≈ -7.84e-4
// 1/A. Off the diagonal sits U of the index difference, gamma F / (π V).
void build_structure_matrix(const crystal& c, const int zone[3], const double clc[3], int n, solution& s,
                            complex_array& A) {
  const lattice L = make_lattice(c);
  s = solution{};
  s.hkl = zone_beams(L, zone, n);
  if (s.hkl.empty()) fail(unsupported, "fewer than " + std::to_string(n) + " beams in the zone");
  s.n = n;
  s.kv = c.kv;
  s.gamma_rel = gamma_of(c.kv);
  s.K = 1.0 / wavelength(c.kv);
  for (int i = 0; i < 3; ++i) s.zone[i] = zone[i], s.clc[i] = clc[i];
  double kt[3];
  // The Laue-circle centre is given in reciprocal-lattice units and converted here to a cartesian
  // tangential wave vector in 1/A.
  for (int i = 0; i < 3; ++i) kt[i] = clc[0] * L.recip[0][i] + clc[1] * L.recip[1][i] + clc[2] * L.recip[2][i];
  const double u_scale = s.gamma_rel / (kPi * L.volume);

  // U of each distinct index difference, computed once. The differences lie within twice the
  // beams' index range: a dense table over that box unless it is large, a hash map then.
  auto compute_U = [&](int h, int k, int l) {
    std::complex<double> F;
    if (!structure_factor(c, L, h, k, l, F)) fail(bad_input, "fparams.dat lacks an element of the cell");
    return u_scale * F;
  };
  int span[3] = {0, 0, 0};
  // span is the largest |index| per component over all beams. Differences then lie in -2 span to 2
  // span, which is why the width is 4 span + 1: spans 5,5,0 give widths 21,21,1 and 441 entries.
  for (size_t i = 0; i < s.hkl.size(); ++i) span[i % 3] = std::max(span[i % 3], std::abs(s.hkl[i]));
  const size_t width[3] = {4 * static_cast<size_t>(span[0]) + 1, 4 * static_cast<size_t>(span[1]) + 1,
                           4 * static_cast<size_t>(span[2]) + 1};
  // Up to 2^20 entries, the dense table and its known flags are allocated whole; a larger box uses
  // the hash map.
  const bool dense = width[0] * width[1] * width[2] <= (size_t{1} << 20);
  std::vector<std::complex<double>> table(dense ? width[0] * width[1] * width[2] : 0);
  std::vector<unsigned char> known(table.size(), 0);
  std::unordered_map<int64_t, std::complex<double>> cache;
  auto U = [&](int h, int k, int l) {
    if (dense) {
      const size_t id = (static_cast<size_t>(h + 2 * span[0]) * width[1] + static_cast<size_t>(k + 2 * span[1])) *
                            width[2] +
                        static_cast<size_t>(l + 2 * span[2]);
      if (!known[id]) table[id] = compute_U(h, k, l), known[id] = 1;
      return table[id];
    }
    // Each index is offset by 1024 into 11 bits. That is exact for differences within ±1023, and
    // beam indices capped at kMaxIndex give at most ±400.
    const int64_t id =
        (static_cast<int64_t>(h + 1024) << 22) | (static_cast<int64_t>(k + 1024) << 11) | static_cast<int64_t>(l + 1024);
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    return cache.emplace(id, compute_U(h, k, l)).first->second;
  };

  const size_t N = static_cast<size_t>(n);
  A.assign(N * N, 0.0);
  // Six values per beam: the cartesian g, s_g, Re U_g and Im U_g.
  s.beam_data.resize(N * 6);
  for (size_t g = 0; g < N; ++g) {
    const int* ig = &s.hkl[3 * g];
    double gv[3];
    reciprocal_vector(L, ig[0], ig[1], ig[2], gv);
    const double diag = -(2 * dot3(kt, gv) + dot3(gv, gv));
    const std::complex<double> ug = U(ig[0], ig[1], ig[2]);
    double* bd = &s.beam_data[6 * g];
    bd[0] = gv[0], bd[1] = gv[1], bd[2] = gv[2], bd[3] = diag / (2 * s.K), bd[4] = ug.real(), bd[5] = ug.imag();
    // Only rows h ≤ g are set, which is the upper triangle hermitian_eigen reads. A is
    // column-major with index h + g N.
    for (size_t h = 0; h <= g; ++h) {
      const int* ih = &s.hkl[3 * h];
      // Column g, row h (upper triangle): U of g_h - g_g.
      A[h + g * N] = h == g ? std::complex<double>(diag, 0) : U(ih[0] - ig[0], ih[1] - ig[1], ih[2] - ig[2]);
    }
  }
}

// Zero or a negative count becomes one thread.
void set_eigensolver_threads(int n) { openblas_set_num_threads(n > 0 ? n : 1); }

// Returns false when the eigensolver fails. s then already holds the beams and beam data but none
// of the wave values.
bool solve(const crystal& c, const int zone[3], const double clc[3], int n, solution& s) {
  complex_array A;
  build_structure_matrix(c, zone, clc, n, s, A);
  const size_t N = static_cast<size_t>(n);
  std::vector<double> lambda;
  if (hermitian_eigen(n, A, lambda) != 0) return false;

  s.eigenvalue.resize(N);
  s.gamma_j.resize(N);
  s.excitation.resize(N * 3);
  for (size_t j = 0; j < N; ++j) {
    // The matrix eigenvalue in 1/A^2 is turned into eV: -150.412 / gamma times lambda.
    s.eigenvalue[j] = -kEnergyOfK2 / s.gamma_rel * lambda[j];
    s.gamma_j[j] = lambda[j] / (2 * s.K);
    // The excitation of wave j is the conjugate of its component on beam 0, which is 000 because
    // zone_beams sorts it first.
    const std::complex<double> alpha = std::conj(A[0 + j * N]);
    s.excitation[3 * j] = alpha.real();
    s.excitation[3 * j + 1] = alpha.imag();
    s.excitation[3 * j + 2] = std::abs(alpha);
  }
  // Column j of the decomposed matrix is eigenvector j: the layout of s.vectors (j N + g).
  s.vectors = std::move(A);
  return true;
}

// ---------------------------------------------------------------- result file

void write_result_file(const solution& s, const lattice& L, const std::string& name) {
  // Header of 143 bytes: the mark and a NUL at 0, n at 11, kv, gamma, K and volume at 15, the zone
  // at 31, nine basis floats at 43, the centre at 79, and 13 zero floats at 91. Then come 16 bytes
  // per beam (|g|, s_g, |U_g|, 0), then hkl, beam data, excitations and eigenvalues, for 108 bytes
  // per beam in all. Finally come the eigenvectors.
  std::string out;
  const size_t N = static_cast<size_t>(s.n);
  out.reserve(143 + 108 * N);
  out.append("NOLT2BLO01", 10);
  out.push_back('\0');
  put_int(out, s.n);
  put_float(out, static_cast<float>(s.kv));
  put_float(out, static_cast<float>(s.gamma_rel));
  put_float(out, static_cast<float>(s.K));
  put_float(out, static_cast<float>(L.volume));
  for (int i = 0; i < 3; ++i) put_int(out, s.zone[i]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) put_float(out, static_cast<float>(L.real[i][j]));
  for (int i = 0; i < 3; ++i) put_float(out, static_cast<float>(s.clc[i]));
  for (int i = 0; i < 13; ++i) put_float(out, 0.0f);
  for (size_t g = 0; g < N; ++g) {
    const double* bd = &s.beam_data[6 * g];
    put_float(out, static_cast<float>(std::sqrt(bd[0] * bd[0] + bd[1] * bd[1] + bd[2] * bd[2])));
    put_float(out, static_cast<float>(bd[3]));
    put_float(out, static_cast<float>(std::hypot(bd[4], bd[5])));
    put_float(out, 0.0f);
  }
  auto put_array = [&out](const void* p, size_t bytes) { out.append(static_cast<const char*>(p), bytes); };
  put_array(s.hkl.data(), s.hkl.size() * 4);
  put_array(s.beam_data.data(), s.beam_data.size() * 8);
  put_array(s.excitation.data(), s.excitation.size() * 8);
  put_array(s.eigenvalue.data(), s.eigenvalue.size() * 8);
  result_writer w(name);
  w.put(out.data(), out.size());
  // The real and the imaginary parts of the eigenvectors follow as two matrices of 8 N^2 bytes,
  // passed through a small buffer rather than assembled whole.
  std::vector<double> chunk(8192);
  const size_t count = s.vectors.size();
  for (int part = 0; part < 2; ++part)
    for (size_t start = 0; start < count; start += chunk.size()) {
      const size_t m = std::min(chunk.size(), count - start);
      // std::complex<double> is laid out as two doubles, so offset part picks the real parts (0)
      // or the imaginary parts (1), taken every second double.
      const double* z = reinterpret_cast<const double*>(s.vectors.data() + start) + part;
      for (size_t i = 0; i < m; ++i) chunk[i] = z[2 * i];
      w.put(chunk.data(), m * 8);
    }
  w.finish();
}

// The length must match exactly: 143 + 108 N + 16 N² bytes, so one beam gives 267. N is capped at
// kMaxBeams, so the vectors need at most 256e6 bytes. The per-beam summary floats after the header
// are skipped. The volume and basis are left to header_lattice.
bool parse_result_file(const std::string& bytes, solution& s, std::string& why) {
  if (bytes.size() < 143) {
    why = "result file shorter than its header";
    return false;
  }
  if (bytes.compare(0, 10, "NOLT2BLO01") != 0) {
    why = "not a Bloch result file (no NOLT2BLO01 mark)";
    return false;
  }
  int32_t n = 0;
  std::memcpy(&n, bytes.data() + 11, 4);
  const uint64_t N = n > 0 ? static_cast<uint64_t>(n) : 0;
  if (n < 1 || n > kMaxBeams || bytes.size() != 143 + 108 * N + 16 * N * N) {
    why = "result file length does not match its beam count";
    return false;
  }
  s = solution{};
  s.n = n;
  float f[4];
  std::memcpy(f, bytes.data() + 15, 16);
  s.kv = f[0], s.gamma_rel = f[1], s.K = f[2];
  std::memcpy(s.zone, bytes.data() + 31, 12);
  float clc[3];
  std::memcpy(clc, bytes.data() + 79, 12);
  for (int i = 0; i < 3; ++i) s.clc[i] = clc[i];
  // p starts after the header and after the 16 bytes per beam of the summary.
  const char* p = bytes.data() + 143 + 16 * N;
  auto take = [&p](void* dst, size_t count) {
    std::memcpy(dst, p, count);
    p += count;
  };
  s.hkl.resize(3 * N);
  take(s.hkl.data(), 12 * N);
  s.beam_data.resize(6 * N);
  take(s.beam_data.data(), 48 * N);
  s.excitation.resize(3 * N);
  take(s.excitation.data(), 24 * N);
  s.eigenvalue.resize(N);
  take(s.eigenvalue.data(), 8 * N);
  std::vector<double> re(N * N), im(N * N);
  take(re.data(), 8 * N * N);
  take(im.data(), 8 * N * N);
  s.vectors.resize(N * N);
  for (size_t i = 0; i < N * N; ++i) s.vectors[i] = {re[i], im[i]};
  return true;
}

// The real basis held by the result file's header (rows a, b, c).
bool header_lattice(const std::string& bytes, lattice& L) {
  if (bytes.size() < 143) return false;
  float m[9];
  std::memcpy(m, bytes.data() + 43, 36);
  crystal c;
  double len[3];
  for (int i = 0; i < 3; ++i) len[i] = std::sqrt(double(m[3 * i]) * m[3 * i] + double(m[3 * i + 1]) * m[3 * i + 1] +
                                                 double(m[3 * i + 2]) * m[3 * i + 2]);
  if (!(len[0] > 0 && len[1] > 0 && len[2] > 0)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) L.real[i][j] = m[3 * i + j];
  double bc[3] = {L.real[1][1] * L.real[2][2] - L.real[1][2] * L.real[2][1],
                  L.real[1][2] * L.real[2][0] - L.real[1][0] * L.real[2][2],
                  L.real[1][0] * L.real[2][1] - L.real[1][1] * L.real[2][0]};
  double ca[3] = {L.real[2][1] * L.real[0][2] - L.real[2][2] * L.real[0][1],
                  L.real[2][2] * L.real[0][0] - L.real[2][0] * L.real[0][2],
                  L.real[2][0] * L.real[0][1] - L.real[2][1] * L.real[0][0]};
  double ab[3] = {L.real[0][1] * L.real[1][2] - L.real[0][2] * L.real[1][1],
                  L.real[0][2] * L.real[1][0] - L.real[0][0] * L.real[1][2],
                  L.real[0][0] * L.real[1][1] - L.real[0][1] * L.real[1][0]};
  L.volume = dot3(L.real[0], bc);
  if (!(std::fabs(L.volume) > 1e-6) || !std::isfinite(L.volume)) return false;
  for (int i = 0; i < 3; ++i) {
    L.recip[0][i] = bc[i] / L.volume;
    L.recip[1][i] = ca[i] / L.volume;
    L.recip[2][i] = ab[i] / L.volume;
  }
  return true;
}

// Beams and waves are both numbered from 0 here, while the wave answer counts from 1.
std::string listing_text(const solution& s) {
  std::ostringstream o;
  char line[256];
  std::snprintf(line, sizeof line, "# Bloch waves: %d beams, %.3f kV, zone %d %d %d, Laue-circle centre %g %g %g\n", s.n,
                s.kv, s.zone[0], s.zone[1], s.zone[2], s.clc[0], s.clc[1], s.clc[2]);
  o << line << "# beam h k l |g| (1/A) s_g (1/A) Re U_g Im U_g (1/A^2)\n";
  for (int g = 0; g < s.n; ++g) {
    const double* bd = &s.beam_data[6 * static_cast<size_t>(g)];
    std::snprintf(line, sizeof line, "%d %d %d %d %.6f %.6e %.6e %.6e\n", g, s.hkl[3 * g], s.hkl[3 * g + 1],
                  s.hkl[3 * g + 2], std::sqrt(bd[0] * bd[0] + bd[1] * bd[1] + bd[2] * bd[2]), bd[3], bd[4], bd[5]);
    o << line;
  }
  o << "# wave eigenvalue (eV) Re alpha Im alpha |alpha|\n";
  for (int j = 0; j < s.n; ++j) {
    const double* e = &s.excitation[3 * static_cast<size_t>(j)];
    std::snprintf(line, sizeof line, "%d %.6f %.6e %.6e %.6e\n", j, s.eigenvalue[static_cast<size_t>(j)], e[0], e[1],
                  e[2]);
    o << line;
  }
  return o.str();
}

// ---------------------------------------------------------------- wave images

std::string wave_file_name(int number) {
  // Pads the number to six characters before ".wav": 7 gives "7xx000.wav", 42 gives "42x000.wav"
  // and 123 gives "123000.wav".
  char name[32];
  if (number <= 9)
    std::snprintf(name, sizeof name, "%dxx000.wav", number);
  else if (number <= 99)
    std::snprintf(name, sizeof name, "%dx000.wav", number);
  else
    std::snprintf(name, sizeof name, "%d000.wav", number);
  return name;
}

bool place_beams_on(const lattice& L, const solution& s, const std::vector<std::complex<double>>& coefficients, int nx,
                    int ny, int F, placement& out, std::string& why) {
  // The two shortest independent beams of the zone are a basis of its reflections.
  const std::vector<int> near = zone_beams(L, s.zone, 400);
  long b1[3] = {0, 0, 0}, b2[3] = {0, 0, 0}, cr[3] = {0, 0, 0};
  bool have1 = false, have2 = false;
  for (size_t i = 1; i * 3 < near.size() && !have2; ++i) {
    const long v[3] = {near[3 * i], near[3 * i + 1], near[3 * i + 2]};
    if (!have1) {
      std::copy(v, v + 3, b1);
      have1 = true;
      continue;
    }
    // cr = b1 × v. It becomes b1 × b2 once a v not parallel to b1 is found.
    cr[0] = b1[1] * v[2] - b1[2] * v[1];
    cr[1] = b1[2] * v[0] - b1[0] * v[2];
    cr[2] = b1[0] * v[1] - b1[1] * v[0];
    if (cr[0] != 0 || cr[1] != 0 || cr[2] != 0) {
      std::copy(v, v + 3, b2);
      have2 = true;
    }
  }
  if (!have2) {
    why = "the zone has no two independent reflections";
    return false;
  }
  const long cc = cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2];
  out.grid.assign(static_cast<size_t>(nx) * ny, {0.0f, 0.0f});
  for (int g = 0; g < s.n; ++g) {
    const long v[3] = {s.hkl[3 * g], s.hkl[3 * g + 1], s.hkl[3 * g + 2]};
    const long x2[3] = {v[1] * b2[2] - v[2] * b2[1], v[2] * b2[0] - v[0] * b2[2], v[0] * b2[1] - v[1] * b2[0]};
    const long x1[3] = {b1[1] * v[2] - b1[2] * v[1], b1[2] * v[0] - b1[0] * v[2], b1[0] * v[1] - b1[1] * v[0]};
    // v = m1 b1 + m2 b2 gives v × b2 = m1 (b1 × b2), so dividing the dot product with cr by |cr|²
    // yields m1; m2 follows from b1 × v in the same way. The integer division is exact when v is
    // an integer combination of b1 and b2.
    const long m1 = (x2[0] * cr[0] + x2[1] * cr[1] + x2[2] * cr[2]) / cc;
    const long m2 = (x1[0] * cr[0] + x1[1] * cr[1] + x1[2] * cr[2]) / cc;
    // Each step along a basis beam moves F pixels, with negative values wrapped: m1 = -1, F = 2
    // and nx = 8 give row 6. Beams that land on the same pixel add up.
    const long i = ((m1 * F) % nx + nx) % nx, j = ((m2 * F) % ny + ny) % ny;
    out.grid[static_cast<size_t>(i) * ny + static_cast<size_t>(j)] +=
        std::complex<float>(coefficients[static_cast<size_t>(g)]);
  }
  // Real-space axes dual to b1, b2 within the zone's plane.
  double g1[3], g2[3];
  reciprocal_vector(L, static_cast<int>(b1[0]), static_cast<int>(b1[1]), static_cast<int>(b1[2]), g1);
  reciprocal_vector(L, static_cast<int>(b2[0]), static_cast<int>(b2[1]), static_cast<int>(b2[2]), g2);
  // The inverse of the 2×2 Gram matrix [[p, q], [q, r]] gives in-plane vectors with r_i·g_j equal
  // to 1 or 0. F times their lengths in A, divided by 10, is the field in nm.
  const double p = dot3(g1, g1), q = dot3(g1, g2), r = dot3(g2, g2), det = p * r - q * q;
  double r1[3], r2[3];
  for (int k = 0; k < 3; ++k) {
    r1[k] = (r * g1[k] - q * g2[k]) / det;
    r2[k] = (-q * g1[k] + p * g2[k]) / det;
  }
  const double l1 = std::sqrt(dot3(r1, r1)), l2 = std::sqrt(dot3(r2, r2));
  out.field_rows_nm = F * l1 / 10;
  out.field_columns_nm = F * l2 / 10;
  out.angle_deg = std::acos(std::clamp(dot3(r1, r2) / (l1 * l2), -1.0, 1.0)) * 180 / kPi;
  return true;
}

// Sums alpha_j e^(2πi gamma_j z) times eigenvector j over the waves. Wave 0 takes all of them;
// wave k takes only j = k - 1, so 2 selects column 1. z is in A, because gamma_j is in 1/A.
std::vector<std::complex<double>> amplitudes_at(const solution& s, int wave, double z) {
  const size_t N = static_cast<size_t>(s.n);
  std::vector<std::complex<double>> phi(N);
  for (size_t j = 0; j < N; ++j) {
    if (wave != 0 && static_cast<size_t>(wave) != j + 1) continue;
    const std::complex<double> alpha(s.excitation[3 * j], s.excitation[3 * j + 1]);
    const double arg = 2 * kPi * s.gamma_j[j] * z;
    const std::complex<double> term = alpha * std::complex<double>(std::cos(arg), std::sin(arg));
    for (size_t g = 0; g < N; ++g) phi[g] += term * s.vectors[j * N + g];
  }
  return phi;
}

// Backward transform done in place over nx rows and ny columns, the i ny + j layout of
// place_beams_on. FFTW does not scale its output, so the values are N times larger than a
// normalised inverse. FFTW_ESTIMATE plans without touching the data.
void to_real_space(std::vector<std::complex<float>>& grid, int nx, int ny) {
  auto* data = reinterpret_cast<fftwf_complex*>(grid.data());
  fftwf_plan plan = fftwf_plan_dft_2d(nx, ny, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
}

}  // namespace suite::bloch
