// SPDX-License-Identifier: GPL-3.0-or-later
// Materials database: element symbols, compound properties, reading "materiali_ext.txt", Vegard mixing.
#include "sample/matprop.h"

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "sample/element_table.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/data_files.h"

// ---- elemento ----

elemento::elemento() : weight(1.0f) { std::memset(name, 0, sizeof name); }

void elemento::copy_from(const elemento& other) {
  std::memcpy(name, other.name, sizeof name);
  weight = other.weight;
}

void elemento::symbol(char* text) const {
  text[0] = name[0];
  text[1] = name[0] ? name[1] : '\0';
  text[2] = '\0';
}

namespace {

void store_symbol(char* name, const char* text, bool underscore_ends) {
  if (!text || !text[0]) return;
  std::memset(name, 0, 18);
  name[0] = text[0];
  if (text[1] == '\0' || text[1] == ' ' || (underscore_ends && text[1] == '_')) return;
  name[1] = text[1];
}

}  // namespace

void elemento::set_name(const char* text) { store_symbol(name, text, false); }

void elemento::set_symbol(const char* text) { store_symbol(name, text, true); }

int elemento::equals(const char* text) const {
  return std::strncmp(name, text, sizeof name) == 0 && std::strlen(text) == std::strlen(name) ? 1 : 0;
}

// ---- matprop ----

matprop::matprop() = default;

matprop::matprop(const matprop& other) { copy_from(other); }

matprop& matprop::operator=(const matprop& other) {
  if (this != &other) copy_from(other);
  return *this;
}

void matprop::copy_from(const matprop& other) {
  A.copy_from(other.A);
  B.copy_from(other.B);
  a = other.a;
  c = other.c;
  type = other.type;
  for (int i = 0; i < 6; ++i) e[i] = other.e[i];
}

double matprop::elastic_constant(int i) const { return i >= 0 && i < 6 ? e[i] : 0.0; }

double matprop::anisotropy() const { return (e[0] - e[1]) / (2 * e[2]); }

double matprop::poisson_ratio() const { return e[1] / (e[0] + e[1]); }

double matprop::compliance(int i) const {
  double d = (e[0] + 2 * e[1]) * (e[0] - e[1]);
  switch (i) {
    case 0: return (e[0] + e[1]) / d;
    case 1: return -e[1] / d;
    case 2: return 1 / e[2];
    default: return 0.0;
  }
}

double matprop::strained_factor(double a0) const {
  // A material without a lattice constant (a compound the file lacks) strains nothing.
  if (!(a > 0) || !(a0 > 0)) return 1.0;
  double h = (a - a0) / a0;
  if (type == 1) return 1 + 2 * (e[3] / e[2]) * h;
  double nu = e[1] / (e[0] + e[1]);
  return 1 + ((1 + nu) / (1 - nu)) * h;
}

double matprop::c_ratio_factor(double a0) const {
  if (!(a > 0) || !(c > 0) || !(a0 > 0)) return 1.0;  // no such compound: the ideal ratio
  return (c / (1.6329 * a)) * (a / a0);
}

int matprop::matches(const elemento& first, const elemento& second, int kind) const {
  if (kind != type) return 0;
  char s1[3], s2[3];
  first.symbol(s1);
  second.symbol(s2);
  if (A.equals(s1) && B.equals(s2)) return 1;
  if (B.equals(s1) && A.equals(s2)) return -1;
  return 0;
}

void matprop::print() const {
  char s1[3], s2[3];
  A.symbol(s1);
  B.symbol(s2);
  std::printf("%s %s\n", s1, s2);
}

// ---- matproplist ----

matproplist::matproplist() {
  default_material.a = 0.0;
  for (double& v : default_material.e) v = 1.0;
  default_material.type = 0;
}

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool starts_with_nocase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// One entry from the tokens of its line: two symbols, then 4 numbers for a cubic compound (type 0)
// or 7 for a hexagonal one (type 1), each read whole as a finite number. False with the reason.
bool read_material(const std::vector<std::string>& t, matprop& m, int type, std::string& why) {
  const size_t numbers = type == 0 ? 4 : 7;
  if (t.size() != 2 + numbers) {
    why = "a " + std::string(type == 0 ? "cubic" : "hexagonal") + " entry holds two symbols and " +
          std::to_string(numbers) + " numbers, this line " + std::to_string(t.size()) + " fields";
    return false;
  }
  double v[7] = {0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < numbers; ++i)
    if (!read_number_token(t[2 + i], v[i])) {
      why = "\"" + t[2 + i].substr(0, 40) + "\" is no number";
      return false;
    }
  // Each symbol names an element exactly ("Ga", not "Gax" or "Xx").
  for (int k = 0; k < 2; ++k) {
    const int z = t[static_cast<size_t>(k)].size() <= 2 ? z_from_symbol(t[static_cast<size_t>(k)].c_str()) : 0;
    char back[8] = "";
    if (z > 0) symbol_from_z(z, back);
    if (z == 0 || t[static_cast<size_t>(k)] != back) {
      why = "\"" + t[static_cast<size_t>(k)].substr(0, 40) + "\" names no element";
      return false;
    }
  }
  // Lattice constants in A above 0 and up to 100; elastic constants in GPa within +-10000 (the
  // stiffest crystals are near 1000).
  const size_t lattice = type == 0 ? 1 : 2;
  for (size_t i = 0; i < lattice; ++i)
    if (!(v[i] > 0 && v[i] <= 100)) {
      why = "the lattice constant " + value_text(v[i]) + " is outside 0 to 100 A";
      return false;
    }
  for (size_t i = lattice; i < numbers; ++i)
    if (!(std::fabs(v[i]) <= 10000)) {
      why = "the elastic constant " + value_text(v[i]) + " is outside -10000 to 10000 GPa";
      return false;
    }
  // The elastic constants of a crystal that can exist (Born's conditions): cubic C11, C12, C44 with
  // C11 > |C12| and C44 > 0; hexagonal C11, C12, C33, C13, C44 with C11 > |C12|, C33 > 0, C44 > 0
  // and (C11 + C12) C33 > 2 C13^2. Others strain a layer by 0/0 or in the wrong direction.
  const double* C = v + lattice;
  const bool stable = type == 0 ? C[0] > std::fabs(C[1]) && C[2] > 0
                                : C[0] > std::fabs(C[1]) && C[2] > 0 && C[4] > 0 && (C[0] + C[1]) * C[2] > 2 * C[3] * C[3];
  if (!stable) {
    why = type == 0 ? "the elastic constants C11 " + value_text(C[0]) + ", C12 " + value_text(C[1]) + ", C44 " +
                          value_text(C[2]) + " are not those of a stable crystal (C11 > |C12| and C44 > 0)"
                    : "the elastic constants C11 " + value_text(C[0]) + ", C12 " + value_text(C[1]) + ", C33 " +
                          value_text(C[2]) + ", C13 " + value_text(C[3]) + ", C44 " + value_text(C[4]) +
                          " are not those of a stable crystal (C11 > |C12|, C33 > 0, C44 > 0, (C11 + C12) C33 > 2 C13^2)";
    return false;
  }
  m.A.set_symbol(t[0].substr(0, 3).c_str());
  m.B.set_symbol(t[1].substr(0, 3).c_str());
  m.type = type;
  m.a = v[0];
  if (type == 0) {
    for (int i = 0; i < 3; ++i) m.e[i] = v[1 + i];
  } else {
    m.c = v[1];
    for (int i = 0; i < 5; ++i) m.e[i] = v[2 + i];
  }
  return true;
}

}  // namespace

namespace {
// Identity of the file a path names now: the path, its size and its modification time.
bool identify(const std::string& path, matproplist_source& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.path = path;
  id.size = static_cast<long long>(st.st_size);
  id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace

// 0; -10 (list kept) when the file opens neither here nor in DOZERU; -11 when entries do not read:
// the list holds the entries that do, and problems() names the others (also on the console).
int matproplist::read_file(const char* path) {
  // Builders read the file at every build: a file unchanged since the list came from it is not
  // parsed again (its console lines are repeated).
  problems_.clear();
  matproplist_source id;
  const bool known = identify(path, id) || identify(dozeru_path(path), id);
  if (known && id == source_) {
    std::fputs(source_messages_.c_str(), stdout);
    return 0;
  }
  std::ifstream file(path, std::ios::binary);
  std::string opened = path;
  if (!file) {
    opened = dozeru_path(path);
    file.open(opened, std::ios::binary);
  }
  if (!file) {
    source_ = {};
    return -10;
  }
  std::string messages;
  std::stringstream buffer;
  buffer << file.rdbuf();
  std::string text = buffer.str();

  // One entry a line: two symbols and 4 numbers (a, then the elastic constants) in the cubic
  // section, 7 (a, c and five constants) in the hexagonal one, which a line beginning "#HEXA"
  // opens ("#CUBI" opens the cubic one, where the file starts). Blank lines and other lines
  // beginning with '#' are passed over; a first line "CUBIC" too. An entry that does not read
  // whole refuses the file, naming its line: the list stays as it was.
  std::vector<matprop> cubic_list, hexagonal_list;
  std::string hexagonal_messages;
  const std::vector<std::string> lines = split_lines(text);
  int section = 0;
  bool first = true;  // no entry, section or title line yet
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const std::vector<std::string> t = line_tokens(line);
    if (!t.empty() && (starts_with_nocase(t[0], "#HEXA") || starts_with_nocase(t[0], "#CUBI"))) {
      section = starts_with_nocase(t[0], "#HEXA") ? 1 : 0;
      first = false;
      continue;
    }
    if (blank_or_comment(line)) continue;
    const bool title = first && starts_with(t[0], "CUBIC");
    first = false;
    if (title) continue;
    matprop m;
    std::string why;
    if (!read_material(t, m, section, why)) {
      char head[600];
      std::snprintf(head, sizeof head, "materials file %s: line %d: ", path, static_cast<int>(k) + 1);
      std::printf("%s%s; the line was passed over\n", head, why.c_str());
      if (!problems_.empty()) problems_ += "\n";
      problems_ += head + why;
      continue;
    }
    (section == 0 ? messages : hexagonal_messages) += t[0] + " " + t[1] + " \n";
    (section == 0 ? cubic_list : hexagonal_list).push_back(m);
  }
  const int cubic = static_cast<int>(cubic_list.size()), hexagonal = static_cast<int>(hexagonal_list.size());
  const int total = cubic + hexagonal;
  // A file without one material (a title alone, or every line passed over) gives the builders
  // nothing to strain a layer by: it is refused and the list kept.
  if (total == 0) {
    char head[600];
    std::snprintf(head, sizeof head, "materials file %s: its %zu lines hold no material; the list was kept", path,
                  lines.size());
    std::printf("%s\n", head);
    if (!problems_.empty()) problems_ += "\n";
    problems_ += head;
    source_ = {};
    return -11;
  }
  std::vector<matprop> list = std::move(cubic_list);
  list.insert(list.end(), hexagonal_list.begin(), hexagonal_list.end());
  messages += "hexagonal\n" + hexagonal_messages;
  materials = std::move(list);
  n_total = total;
  n_cubic = cubic;
  n_hex = hexagonal;
  std::fputs(messages.c_str(), stdout);
  // The identity was taken before reading: a file changed while it was read is read again next time.
  // A file with lines that do not read is read (and reported) again every time.
  source_ = {};
  if (!problems_.empty()) return -11;
  if (known && id.path == opened) {
    source_ = id;
    source_messages_ = messages;
  }
  return 0;
}

int matproplist::find_pair(const char* A, const char* B, int type) const {
  elemento first, second;
  first.set_symbol(A);
  second.set_symbol(B);
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i].matches(first, second, type) != 0) return static_cast<int>(i);
  return -1;
}

matprop matproplist::get(int i) const {
  if (i < 0 || i >= static_cast<int>(materials.size())) return default_material;
  return materials[static_cast<size_t>(i)];
}

matprop matproplist::get_pair(const char* A, const char* B, int type) const {
  return get(find_pair(A, B, type));
}

matprop matproplist::mix(const char* A1, const char* A2, const char* B1, const char* B2, const float* conc,
                         int type) const {
  const int i11 = find_pair(A1, B1, type), i21 = find_pair(A2, B1, type);
  const int i12 = find_pair(A1, B2, type), i22 = find_pair(A2, B2, type);
  matprop m11 = get(i11), m21 = get(i21), m12 = get(i12), m22 = get(i22);
  double x = conc[0], xp = conc[1], y = conc[2], yp = conc[3];
  // A compound of the mix that the file lacks would enter it with a lattice constant of 0 (5 % of
  // MnAs made Ga0.95Mn0.05As 9.5 % compressed): it is named, and the weights of the compounds
  // found are taken in proportion. With none found the mix is the default material.
  double w[4] = {y * x, y * xp, yp * x, yp * xp};
  const int found[4] = {i11, i21, i12, i22};
  const char* names[4][2] = {{A1, B1}, {A2, B1}, {A1, B2}, {A2, B2}};
  double kept = 0, total = 0;
  for (int k = 0; k < 4; ++k) {
    total += w[k];
    if (found[k] >= 0) {
      kept += w[k];
    } else if (w[k] != 0) {
      std::printf("compound %s %s (weight %g) is not in the materials file: left out of the mix\n", names[k][0],
                  names[k][1], w[k]);
      w[k] = 0;
    }
  }
  // The weights are shares of the occupied part of the sites: a site of Ga 0.5 with the rest
  // vacant is GaAs, not half of it (a lattice constant of 2.83 A for 5.65), and compounds left out
  // hand their share to the others.
  if (kept > 0 && kept != 1)
    for (double& v : w) v /= kept;
  auto vegard = [&](double q11, double q21, double q12, double q22) {
    return w[0] * q11 + w[1] * q21 + w[2] * q12 + w[3] * q22;
  };
  if (!(kept > 0) && total != 0) return default_material;
  matprop result;
  result.type = type;
  result.a = vegard(m11.a, m21.a, m12.a, m22.a);
  if (type == 1) result.c = vegard(m11.c, m21.c, m12.c, m22.c);
  for (int i = 0; i < 6; ++i) result.e[i] = vegard(m11.e[i], m21.e[i], m12.e[i], m22.e[i]);
  return result;
}

void matproplist::print() const {
  for (size_t i = 0; i < materials.size(); ++i) {
    std::printf("%d ", static_cast<int>(i));
    materials[i].print();
  }
}
