// SPDX-License-Identifier: GPL-3.0-or-later
// Writes "templato.txt": the symmetry operators of the 230 space groups, one block per setting.
// Operators come from spglib's database; centring translations are left out (the reader adds them).
#include <spglib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A translation component as a fraction in [0, 1) with denominator 12 at most ("1/3", "3/4").
std::string fraction(double t) {
  t -= std::floor(t);
  int n = static_cast<int>(std::lround(t * 12));
  if (n == 12) n = 0;
  if (n == 0) return "";
  int d = 12;
  for (int g = 2; g <= 6; ++g)
    while (n % g == 0 && d % g == 0) {
      n /= g;
      d /= g;
    }
  return std::to_string(n) + "/" + std::to_string(d);
}

std::string component(const int row[3], double t) {
  std::string s;
  const char* names = "xyz";
  for (int j = 0; j < 3; ++j) {
    if (row[j] == 0) continue;
    if (row[j] < 0)
      s += "-";
    else if (!s.empty())
      s += "+";
    if (std::abs(row[j]) != 1) s += std::to_string(std::abs(row[j])) + "*";
    s += names[j];
  }
  const std::string f = fraction(t);
  if (!f.empty()) s += "+" + f;
  if (s.empty()) s = "0";
  return s;
}

// Centring vectors of a Bravais letter, the identity translation first, as the reader adds them.
std::vector<std::array<double, 3>> centring(char letter) {
  std::vector<std::array<double, 3>> v = {{0, 0, 0}};
  switch (letter) {
    case 'F': v.push_back({0.5, 0.5, 0}); v.push_back({0.5, 0, 0.5}); v.push_back({0, 0.5, 0.5}); break;
    case 'I': v.push_back({0.5, 0.5, 0.5}); break;
    case 'A': v.push_back({0, 0.5, 0.5}); break;
    case 'B': v.push_back({0.5, 0, 0.5}); break;
    case 'C': v.push_back({0.5, 0.5, 0}); break;
    case 'R': v.push_back({2.0 / 3, 1.0 / 3, 1.0 / 3}); v.push_back({1.0 / 3, 2.0 / 3, 2.0 / 3}); break;
    default: break;
  }
  return v;
}

bool integral(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// Lattice constraint codes for a, b, c, alpha, beta, gamma: q free, a/b/c tied to that length,
// n fixed at 90 degrees, c fixed at 120 degrees.
std::string lattice_codes(int number, const char* choice) {
  if (number < 3) return "q|q|q|q|q|q";
  if (number < 16) {
    const char axis = choice[0] == '-' ? choice[1] : choice[0];
    if (axis == 'c') return "q|q|q|n|n|q";
    if (axis == 'a') return "q|q|q|q|n|n";
    return "q|q|q|n|q|n";
  }
  if (number < 75) return "q|q|q|n|n|n";
  if (number < 143) return "q|a|q|n|n|n";
  if (number < 195) return "q|a|q|n|n|c";
  return "q|a|a|n|n|n";
}

struct setting_ {
  int hall;
  SpglibSpacegroupType type;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_templates <outdir> [data-source-dir]\n");
    return 1;
  }
  std::vector<std::vector<setting_>> groups(231);
  for (int hall = 1; hall <= 530; ++hall) {
    const SpglibSpacegroupType t = spg_get_spacegroup_type(hall);
    if (t.number < 1 || t.number > 230) continue;
    // Rhombohedral groups are kept on hexagonal axes only: the cells and d-spacings of this
    // program use hexagonal axes for every trigonal group.
    if (std::strcmp(t.choice, "R") == 0) continue;
    groups[t.number].push_back({hall, t});
  }

  const std::filesystem::path out = std::filesystem::path(argv[1]) / "templato.txt";
  std::FILE* f = std::fopen(out.string().c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "gen_templates: cannot write %s\n", out.string().c_str());
    return 1;
  }
  std::fprintf(f, "# space-group templates: HMSymbol|group|setting|centric|settings|hall|symbol\n");
  static int rot[192][3][3];
  static double trans[192][3];
  for (int number = 1; number <= 230; ++number) {
    const auto& settings = groups[number];
    for (size_t s = 0; s < settings.size(); ++s) {
      const setting_& st = settings[s];
      const int n = spg_get_symmetry_from_database(rot, trans, st.hall);
      if (n <= 0) {
        std::fprintf(stderr, "gen_templates: no operations for hall number %d\n", st.hall);
        std::fclose(f);
        return 1;
      }
      std::string symbol = st.type.international_full;
      if (st.type.choice[0]) symbol += std::string(" :") + st.type.choice;
      const auto cvec = centring(symbol[0]);
      bool centric = false;
      std::vector<int> kept;
      for (int i = 0; i < n; ++i) {
        bool inversion = true;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            if (rot[i][r][c] != (r == c ? -1 : 0)) inversion = false;
        if (inversion) centric = true;
        bool duplicate = false;
        for (int k : kept) {
          if (std::memcmp(rot[k], rot[i], sizeof rot[i]) != 0) continue;
          for (const auto& cv : cvec) {
            if (integral(trans[i][0] - trans[k][0] - cv[0]) && integral(trans[i][1] - trans[k][1] - cv[1]) &&
                integral(trans[i][2] - trans[k][2] - cv[2]))
              duplicate = true;
          }
        }
        if (!duplicate) kept.push_back(i);
      }
      std::fprintf(f, "HMSymbol|%d|%zu|%d|%zu|%d|%s\n", number, s + 1, centric ? 1 : 0, settings.size(), st.hall,
                   symbol.c_str());
      std::fprintf(f, "lat|%s\n", lattice_codes(number, st.type.choice).c_str());
      for (size_t j = 0; j < kept.size(); ++j) {
        const int i = kept[j];
        std::fprintf(f, "rps|%zu|%s,%s,%s\n", j + 1, component(rot[i][0], trans[i][0]).c_str(),
                     component(rot[i][1], trans[i][1]).c_str(), component(rot[i][2], trans[i][2]).c_str());
      }
      std::fprintf(f, "#\n");
    }
  }
  std::fclose(f);
  return 0;
}
