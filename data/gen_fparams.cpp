// SPDX-License-Identifier: GPL-3.0-or-later
// Writes "fparams.dat", the electron scattering-factor table, from kirkland_params.json.
// Usage: gen_fparams <outdir> <srcdir>. Each element: a "Z=" line, then three lines of four
// 17-character fields: a1 b1 a2 b2 / a3 b3 c1 d1 / c2 d2 c3 d3.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Entry i is the element with Z = i + 1, so "H" is Z 1 and "Lr" is Z 103.
const char* const kSymbols[103] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

// A failure ends the generator through main, which prints the reason and returns 1.
struct generator_failure {
  std::string why;
};

// Every check in generate ends here, so control jumps straight to main's catch.
[[noreturn]] void fail(const std::string& why) { throw generator_failure{why}; }

// A small reader for the file's shape: { "Sym": [[3 numbers], [3], [3], [3]], ... }.
struct Reader {
  // text holds the whole JSON file, and pos is the offset of the next unread character; pos only
  // moves forward.
  std::string text;
  size_t pos = 0;

  void skip() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) pos++;
  }
  // Consumes c only when it is the next non-space character; the skipped spaces stay consumed
  // either way.
  bool take(char c) {
    skip();
    if (pos < text.size() && text[pos] == c) {
      pos++;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "' at offset " + std::to_string(pos));
  }
  // The key ends at the next quote character; no escape sequences are handled.
  std::string key() {
    expect('"');
    const size_t end = text.find('"', pos);
    if (end == std::string::npos) fail("unterminated key");
    std::string k = text.substr(pos, end - pos);
    pos = end + 1;
    return k;
  }
  // strtod consumes exactly the number, so "1.5e-3, 2" advances pos by 6 and leaves it at the
  // comma.
  double number() {
    skip();
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start) fail("expected a number at offset " + std::to_string(pos));
    pos += static_cast<size_t>(end - start);
    return v;
  }
};

}  // namespace

static int generate(int argc, char** argv) {
  if (argc < 3) fail("usage: gen_fparams <outdir> <srcdir>");
  std::ifstream in(std::string(argv[2]) + "/kirkland_params.json");
  if (!in) fail(std::string("cannot open ") + argv[2] + "/kirkland_params.json");
  std::stringstream buffer;
  buffer << in.rdbuf();

  // Indexed by Z, so entry 0 stays unused; each element keeps the JSON's four rows of three
  // numbers.
  double params[104][4][3] = {};
  bool seen[104] = {};
  Reader r{buffer.str()};
  r.expect('{');
  // Reads one "Sym": [[...],[...],[...],[...]] entry per pass until no comma follows. An empty
  // object fails, because a key is required first.
  do {
    const std::string sym = r.key();
    int z = 0;
    // The lookup scans all 103 symbols and is case-sensitive.
    for (int i = 0; i < 103; i++)
      if (sym == kSymbols[i]) z = i + 1;
    if (z == 0) fail("unknown element " + sym);
    if (seen[z]) fail("element " + sym + " given twice");
    r.expect(':');
    r.expect('[');
    for (int row = 0; row < 4; row++) {
      if (row > 0) r.expect(',');
      r.expect('[');
      for (int col = 0; col < 3; col++) {
        if (col > 0) r.expect(',');
        params[z][row][col] = r.number();
      }
      r.expect(']');
    }
    r.expect(']');
    seen[z] = true;
  } while (r.take(','));
  r.expect('}');
  // Every element from 1 to 103 must appear, and the earlier check rejects repeats.
  for (int z = 1; z <= 103; z++)
    if (!seen[z]) fail(std::string("element ") + kSymbols[z - 1] + " missing");

  const std::string out_path = std::string(argv[1]) + "/fparams.dat";
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  if (out == nullptr) fail("cannot write " + out_path);
  std::fprintf(out,
               "Electron scattering factors f(q) = sum a/(q^2 + b) + sum c exp(-d q^2), q in 1/A, f in A\n");
  std::fprintf(out, "each element: a1 b1 a2 b2 / a3 b3 c1 d1 / c2 d2 c3 d3\n");
  for (int z = 1; z <= 103; z++) {
    // JSON row 0 holds the a's, row 1 the b's, row 2 the c's and row 3 the d's. So a1 is p[0][0],
    // b1 is p[1][0], c1 is p[2][0] and d1 is p[3][0].
    const double(*p)[3] = params[z];
    // file order: (a1 b1 a2 b2) (a3 b3 c1 d1) (c2 d2 c3 d3)
    const double v[12] = {p[0][0], p[1][0], p[0][1], p[1][1], p[0][2], p[1][2],
                          p[2][0], p[3][0], p[2][1], p[3][1], p[2][2], p[3][2]};
    // The chisq field is always written as zero.
    std::fprintf(out, "Z=%d,  chisq=%f\n", z, 0.0);
    for (int line = 0; line < 3; line++) {
      for (int f = 0; f < 4; f++) {
        const double x = v[4 * line + f];
        // !(x > 0) also rejects NaN. When it fires, the lines for the earlier elements are already
        // in the file.
        if (!(x > 0)) fail("non-positive parameter for " + std::string(kSymbols[z - 1]));
        // Each field is 17 characters wide: 1.2345 prints as " 1.2345000000e+00", which is 16
        // characters plus one leading space.
        std::fprintf(out, "%17.10e", x);
      }
      std::fprintf(out, "\n");
    }
  }
  // A failed close counts as a failed write, since buffered lines may not have reached the file.
  if (std::fclose(out) != 0) fail("cannot write " + out_path);
  return 0;
}

int main(int argc, char** argv) {
  // The exit code is 0 on success and 1 for any failure, usage included.
  try {
    return generate(argc, argv);
  } catch (const generator_failure& e) {
    std::fprintf(stderr, "gen_fparams: %s\n", e.why.c_str());
    return 1;
  }
}
