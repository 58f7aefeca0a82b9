// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering-factor table (three Lorentzians and three Gaussians per element), f(q^2) and v_z(r).
// Rows not found in the file are marked missing, so their use fails instead of reading stale numbers.
#include "foundation/scattering.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/bessel.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"

namespace {

constexpr int kMaxZ = 103;

struct FeTable {
  double** rows = nullptr;       // 104 x 12: a1 b1 a2 b2 a3 b3 c1 d1 c2 d2 c3 d3 for row Z
  bool present[kMaxZ + 1] = {};  // row Z was read in full
  bool loaded = false;
  std::string install_folder;
};
FeTable& table() {
  static FeTable t;
  return t;
}

// Reads the four 17-character fields of one line; false when a field is short or not a number.
bool read_fields(const std::string& line, double* out) {
  for (size_t f = 0; f < 4; f++) {
    const size_t start = f * 17;
    if (start >= line.size()) return false;
    if (!read_number_token(line.substr(start, 17), out[f])) return false;
  }
  return true;
}

// The lines of fparams.dat: the current folder, then the install folder setting, then DOZERU.
bool read_table_file(std::vector<std::string>& lines) {
  std::vector<std::string> places = {"fparams.dat"};
  if (!table().install_folder.empty())
    places.push_back((std::filesystem::path(table().install_folder) / "fparams.dat").string());
  if (const char* dozeru = std::getenv("DOZERU"); dozeru != nullptr && *dozeru != 0)
    places.push_back((std::filesystem::path(dozeru) / "fparams.dat").string());
  int err = ENOENT;
  for (const std::string& place : places) {
    errno = 0;
    if (read_text_lines(place, lines)) return true;
    if (errno != 0) err = errno;
  }
  std::printf("ReadfeTable() can't open file fparams.dat: %s\n", std::strerror(err));
  return false;
}

// Row of element Z for fe_of_q2 and vz_projected, or null with the value to return in *result.
const double* row_for(int Z, double* result, const char* who) {
  if (Z < 1 || Z > kMaxZ) {
    std::printf("%s: atomic number %d outside 1..103\n", who, Z);
    *result = 0;
    return nullptr;
  }
  if (!table().loaded && ReadfeTable() < 0) {
    *result = -1;
    return nullptr;
  }
  if (!table().present[Z]) {
    std::printf("%s: no scattering factors for Z= %d in fparams.dat\n", who, Z);
    *result = -1;
    return nullptr;
  }
  return table().rows[Z];
}

}  // namespace

int ReadfeTable() {
  FeTable& t = table();
  if (t.loaded) return 0;
  std::vector<std::string> lines;
  if (!read_table_file(lines)) return -1;
  if (t.rows == nullptr) t.rows = double2D(kMaxZ + 1, 12, "fparams");
  for (int z = 0; z <= kMaxZ; z++) {
    std::memset(t.rows[z], 0, 12 * sizeof(double));
    t.present[z] = false;
  }
  // A block is a "Z=<number>," line and the next three lines that are not blank; lines before and
  // between blocks that do not start with "Z=" are free text.
  int expected = 1, count = 0;
  size_t k = 0;
  const auto next_filled = [&]() {
    while (k < lines.size() && line_tokens(lines[k]).empty()) k++;
    return k < lines.size();
  };
  while (expected <= kMaxZ && next_filled()) {
    const std::string& head = lines[k++];
    if (head.compare(0, 2, "Z=") != 0) continue;
    count++;
    int z = -1;
    const size_t comma = head.find(',');
    if (comma == std::string::npos || !read_number_token(head.substr(2, comma - 2), z)) z = -1;
    if (z != expected)
      std::printf("Warning, Z= %d read when expecting Z= %d, in ReadfeTable().\n", z, expected);
    double values[12];
    size_t bad_line = 0;
    for (int l = 0; l < 3 && bad_line == 0; l++) {
      if (!next_filled())
        bad_line = lines.size() + 1;
      else if (!read_fields(lines[k], values + 4 * l))
        bad_line = k + 1;
      else
        k++;
    }
    if (z >= 0 && z <= kMaxZ) {
      if (bad_line == 0) {
        std::memcpy(t.rows[z], values, sizeof values);
        t.present[z] = true;
      } else {
        // The element stays missing: using it fails rather than reading part of a row.
        std::printf("Warning, incomplete parameters for Z= %d in ReadfeTable(): line %zu is not four numbers.\n", z,
                    bad_line);
      }
    }
    expected++;
  }
  if (count != kMaxZ) std::printf("Warning, only %d elements read in in feTableRead() (too small).\n", count);
  // A file with no complete element (a header alone, or cut before its first block ends) is no
  // table: it stays unloaded, as a missing file does.
  if (std::none_of(t.present, t.present + kMaxZ + 1, [](bool p) { return p; })) {
    std::printf("ReadfeTable(): fparams.dat holds no element's parameters in its %zu lines: no table was read\n",
                lines.size());
    return -1;
  }
  t.loaded = true;
  return count;
}

double fe_of_q2(int Z, double q2) {
  double result;
  const double* t = row_for(Z, &result, "fe_of_q2");
  if (t == nullptr) return result;
  double sum = 0;
  for (int i = 0; i <= 4; i += 2) sum += t[i] / (q2 + t[i + 1]);
  for (int i = 6; i <= 10; i += 2) sum += t[i] * std::exp(-q2 * t[i + 1]);
  return sum;
}

double vz_projected(int Z, double r) {
  double result;
  const double* t = row_for(Z, &result, "vz_projected");
  if (t == nullptr) return result;
  const double pi = 3.141592654, two_pi = 6.283185308;
  r = std::fabs(r);
  if (r < 1e-10) r = 1e-10;
  const double r2 = r * r;
  double lorentz = 0, gauss = 0;
  for (int i = 0; i <= 4; i += 2) lorentz += t[i] * bessel_k0(two_pi * r * std::sqrt(t[i + 1]));
  for (int i = 6; i <= 10; i += 2) gauss += (t[i] / t[i + 1]) * std::exp(-pi * pi * r2 / t[i + 1]);
  return 300.8242834 * lorentz + 150.4121417 * gauss;
}

void set_fparams_install_folder(const std::string& folder) { table().install_folder = folder; }

void unload_fe_table() { table().loaded = false; }
