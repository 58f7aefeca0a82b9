// SPDX-License-Identifier: GPL-3.0-or-later
// Layered sample recipe: cell types, substitution rules, the recipe file and the effective Z.
#include "sample/sample_cl1.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "sample/element_table.h"
#include "sample/recipe_checks.h"

// ---- cella ----

cella::cella() {
  for (elemento& e : sites) e.set_name("xx");
}

void cella::set_site(const char* name, int i) {
  if (i >= 0 && i < max_sites) sites[i].set_name(name);
}

int cella::parse(const char* text) {
  // One step passes a token (characters above the blank) and the blanks and control characters
  // after it; a text that begins with a blank counts one more step.
  std::vector<size_t> starts;
  const size_t len = std::strlen(text);
  size_t p = 0;
  while (p < len) {
    starts.push_back(p);
    while (p < len && static_cast<unsigned char>(text[p]) > ' ') ++p;
    while (p < len && static_cast<unsigned char>(text[p]) <= ' ') ++p;
  }
  const int count = static_cast<int>(starts.size()) < max_sites ? static_cast<int>(starts.size()) : max_sites;
  for (int i = 0; i < count; ++i) {
    // The word at the start, at most 17 characters.
    const char* w = text + starts[static_cast<size_t>(i)];
    while (*w != '\0' && static_cast<unsigned char>(*w) <= ' ') ++w;
    size_t n = 0;
    while (n < 17 && static_cast<unsigned char>(w[n]) > ' ') ++n;
    if (n > 0) sites[i].set_symbol(std::string(w, n).c_str());
  }
  n_sites = count;
  return count;
}

void cella::text(char* out, int n) {
  if (n > max_sites) n = max_sites;
  if (n < 0) n = 0;
  n_sites = n;
  out[0] = '\0';
  for (int i = 0; i < n; ++i) {
    char s[3];
    sites[i].symbol(s);
    std::strcat(out, s);
    std::strcat(out, " ");
  }
}

void cella::site_symbol(char* out, int i) const {
  if (i < 0 || i >= max_sites) {
    std::strcpy(out, "xx");
    return;
  }
  sites[i].symbol(out);
}

// ---- subst_cl ----

int subst_cl::parse(const char* text) {
  // The fields between the commas: layer and site (whole numbers), the symbol (one or two letters)
  // and the two occupancies. Reading stops at the first field that is not what it must be; the
  // count of items read is returned as the symbol's two characters count two.
  std::vector<std::string> f;
  std::string cur;
  for (const char* p = text; *p; ++p)
    if (*p == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  f.push_back(cur);
  auto number = [&f](size_t i, double& v) { return i < f.size() && read_number_token(f[i], v); };
  auto whole = [&number](size_t i, int& out) {
    double v = 0;
    if (!number(i, v) || v != std::floor(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<int>(v);
    return true;
  };
  int layer = 0, s = 0, got = 0;
  if (!whole(0, layer)) return got;
  ++got;
  if (!whole(1, s)) return got;
  ++got;
  std::string name = f.size() > 2 ? f[2] : std::string();
  const size_t first = name.find_first_not_of(" \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  if (name.empty()) return got;
  const char symbol[3] = {name.size() == 1 ? ' ' : name[0], name.size() == 1 ? name[0] : name[1], '\0'};
  got += name.size() == 1 ? 1 : 2;
  double o[2] = {0, 0};
  for (size_t k = 0; k < 2; ++k) {
    if (!number(3 + k, o[k]) || std::fabs(o[k]) > 3.4e38) {
      o[k] = 0;
      break;
    }
    ++got;
  }
  cell_type = layer;
  site = s;
  c1 = static_cast<float>(o[0]);
  c2 = static_cast<float>(o[1]);
  element.set_symbol(symbol);
  return got;
}

std::string substitution_fault(const std::string& symbol, int layer, int site, double c1, double c2,
                               int n_cell_types, int n_sites) {
  auto num = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return std::string(b);
  };
  // The symbol as a rule stores it: a one-letter symbol after a blank, else the first two characters.
  const size_t first = symbol.find_first_not_of(" \t");
  if (first == std::string::npos) return "mat is empty: give the substitute's element symbol";
  const std::string name = symbol.substr(first);
  const std::string stored = name.size() == 1 ? " " + name : name.substr(0, 2);
  if (stored == "xx" || z_from_symbol(stored.c_str()) <= 0) return "mat \"" + name + "\" is no element";
  if (layer < 0 || layer >= n_cell_types)
    return "nr " + std::to_string(layer) + " is no layer of the sample (0 to " + std::to_string(n_cell_types - 1) + ")";
  if (site < 0 || site >= n_sites)
    return "nc " + std::to_string(site) + " is no site of the cell (0 to " + std::to_string(n_sites - 1) + ")";
  if (!(c2 >= 0 && c2 <= 1)) return "new " + num(c2) + " must lie from 0 to 1";
  if (c1 == -1 || c1 == -2) return "";
  if (!(c1 >= 0 && c1 <= 1)) return "old " + num(c1) + " must lie from 0 to 1 (or be -1 or -2 for parameter slots 23 and 24)";
  if (c1 + c2 > 1 + 1.5e-4)
    return "old " + num(c1) + " and new " + num(c2) + " give " + num(c1 + c2) + " atoms on one site (at most 1)";
  return "";
}

// ---- Sample_cl1 ----

Sample_cl1::Sample_cl1() : cells(1) {
  for (int i = 0; i < cella::max_sites; ++i) cells[0].set_site("xx", i);
  lattice.copy_from(builtin_lattice(1));
  lattice.lattice_type = 1;
}

void Sample_cl1::grow_to(int i) {
  if (i <= last) return;
  cells.resize(static_cast<size_t>(i) + 1);  // new cell types hold "xx" sites
  last = i;
}

int Sample_cl1::cell_text(char* text, int i) {
  if (i < 0 || i > last) {
    text[0] = '\0';
    return 0;
  }
  cells[static_cast<size_t>(i)].text(text, lattice.n_sites());
  return lattice.n_sites();
}

void Sample_cl1::site_element(char* text, int i, int site) const {
  if (i < 0 || i > last) {
    std::strcpy(text, "xx");
    return;
  }
  cells[static_cast<size_t>(i)].site_symbol(text, site);
}

void Sample_cl1::set_cell_text(const char* text, int i) {
  if (i < 0) return;
  grow_to(i);
  cells[static_cast<size_t>(i)].parse(text);
}

void Sample_cl1::set_site_element(const char* name, int i, int site) {
  if (i < 0) return;
  if (i > last) {
    if (site != 0) return;  // a new cell type starts at its site 0
    grow_to(i);
  }
  cells[static_cast<size_t>(i)].set_site(name, site);
}

void Sample_cl1::truncate_cell_types(int n) {
  if (n < 0 || n >= last + 1) return;
  last = n - 1;
  cells.resize(static_cast<size_t>(n));
}

void Sample_cl1::set_n_substitutions(int n) { rules.assign(static_cast<size_t>(n > 0 ? n : 0), subst_cl()); }

void Sample_cl1::set_substitution_text(const char* text, int i) {
  if (i >= 0 && i < n_substitutions()) rules[static_cast<size_t>(i)].parse(text);
}

void Sample_cl1::substitution_text(char* text, int i) const {
  if (i < 0 || i >= n_substitutions()) return;
  const subst_cl& r = rules[static_cast<size_t>(i)];
  char s[3];
  r.element.symbol(s);
  std::sprintf(text, "%d %d %s %5.4f %5.4f", r.cell_type, r.site, s, r.c1, r.c2);
}

void Sample_cl1::substitution_text_by_name(char* text, int i) const {
  if (i < 0 || i >= n_substitutions()) return;
  const subst_cl& r = rules[static_cast<size_t>(i)];
  char s[3];
  r.element.symbol(s);
  std::sprintf(text, "%s %d %d %5.4f %5.4f", s, r.cell_type, r.site, r.c1, r.c2);
}

float Sample_cl1::find_substitution(int cell_type, int site, char* text) const {
  for (const subst_cl& r : rules)
    if (r.cell_type == cell_type && r.site == site) {
      r.element.symbol(text);
      return r.c2;
    }
  std::strcpy(text, "xx");
  return 0.0f;
}

int Sample_cl1::check_substitutions() const {
  for (const subst_cl& r : rules)
    if (r.is_valid() == -1) return 1;
  return 0;
}

void resolve_rule_shares(float& c1, float& c2, float slot23, float slot24) {
  if (c1 >= 0) return;
  c1 = c1 == -1 ? slot23 : c1 == -2 ? slot24 : 0.0f;
  c1 = std::clamp(c1, 0.0f, 1.0f);
  c2 = 1 - c1;
}

double Sample_cl1::effective_z(float slot23, float slot24) const {
  if (last < 0) return -1;
  char s0[3], s1[3];
  site_element(s0, 0, 0);
  site_element(s1, 0, 1);
  double Z[4] = {static_cast<double>(z_from_symbol(s0)), static_cast<double>(z_from_symbol(s1)), 0, 0};
  if (Z[0] <= 0 || Z[1] <= 0) return -1;
  // Each species by its own share: a site of Ga 0.5 with In 0.3 is 0.2 vacant, not 0.7 Ga (1 - 0.3).
  double w[4] = {1, 1, 0, 0};
  for (int site = 0; site < 2; ++site)
    for (const subst_cl& r : rules)
      if (r.cell_type == 0 && r.site == site) {
        float c1 = r.c1, c2 = r.c2;
        resolve_rule_shares(c1, c2, slot23, slot24);
        char t[4] = {};
        r.element.symbol(t);
        w[site] = c1;
        w[site + 2] = c2;
        Z[site + 2] = z_from_symbol(t);
        break;
      }
  double s13 = 0, s03 = 0;
  for (int k = 0; k < 4; ++k) {
    s13 += w[k] * std::pow(Z[k], 1.3);
    s03 += w[k] * std::pow(Z[k], 0.3);
  }
  if (s03 == 0) s03 = 1;
  return s13 / s03;
}

// ---- recipe files ----

namespace {
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Largest counts a recipe file may announce: far beyond any real sample, small enough that a
// corrupted header cannot make the reader allocate without bound.
constexpr int max_cell_types = 100000;
constexpr int max_rules = 800000;
}  // namespace

namespace {
std::string read_failure;

// Prints why a recipe file is refused and keeps the reason for the caller's message; -1.
int refuse_recipe(const char* format, ...) __attribute__((format(printf, 1, 2)));
int refuse_recipe(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  read_failure = text;
  while (!read_failure.empty() && (read_failure.back() == '\n' || read_failure.front() == '\n')) {
    if (read_failure.back() == '\n') read_failure.pop_back();
    if (!read_failure.empty() && read_failure.front() == '\n') read_failure.erase(0, 1);
  }
  std::fputs(text, stdout);
  return -1;
}
}  // namespace

const std::string& recipe_read_failure() { return read_failure; }

std::string recipe_unknown_symbol(const Sample_cl1& recipe) {
  const int n = recipe.lattice.n_sites();
  for (int i = 0; i < recipe.n_cell_types(); ++i)
    for (int j = 0; j < n; ++j) {
      char symbol[3];
      recipe.site_element(symbol, i, j);
      if (std::strcmp(symbol, "xx") == 0 || z_from_symbol(symbol) > 0) continue;
      const char* shown = symbol[0] == ' ' ? symbol + 1 : symbol;
      return "cell type " + std::to_string(i) + ", site " + std::to_string(j) + ": \"" + shown +
             "\" is not an element symbol";
    }
  return std::string();
}

int Sample_cl1::read_file(const char* path) {
  read_failure.clear();
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) {
    return refuse_recipe("%s: the file cannot be opened\n", path);
  }
  // The header line: "type 1 cells N subsituite M [T]", each count read whole.
  if (lines.empty()) {
    return refuse_recipe("%s: not a sample recipe header\n", path);
  }
  const std::vector<std::string> words = line_tokens(lines[0]);
  const int items = static_cast<int>(std::min<size_t>(words.size(), 7));
  int ignored = 0, n_cells = 0, n_rules = 0, type = 0;
  if (items < 6 || !read_number_token(words[1], ignored) || !read_number_token(words[3], n_cells) ||
      !read_number_token(words[5], n_rules) || (items == 7 && !read_number_token(words[6], type)) || n_cells < 0 ||
      n_cells > max_cell_types || n_rules < 0 || n_rules > max_rules) {
    return refuse_recipe("%s: line 1: not a sample recipe header\n", path);
  }
  if (items < 7) type = 0;
  // Types 0 to 3 are lattices; any other number gives no sites or cell to convert.
  if (type < 0 || type > 3) {
    return refuse_recipe("%s: lattice type %d is not known (0 to 3)\n", path, type);
  }

  // Read into a fresh recipe and take it over only when the whole file was there.
  Sample_cl1 fresh;
  fresh.lattice.copy_from(builtin_lattice(type));
  const int n = fresh.lattice.n_sites();
  fresh.cells.assign(n_cells > 0 ? static_cast<size_t>(n_cells) : 1, cella());
  // After the header, the cell types and the substitutions are words that may run over lines;
  // each word keeps its line for the messages.
  size_t next_line = 1, next_word = 0;
  std::vector<std::string> words_here;
  int word_line = 1;
  const auto word = [&](std::string& w) {
    while (next_word >= words_here.size()) {
      if (next_line >= lines.size()) return false;
      words_here = line_tokens(lines[next_line++]);
      next_word = 0;
    }
    w = words_here[next_word++];
    word_line = static_cast<int>(next_line);
    return true;
  };
  fresh.last = n_cells - 1;
  for (int i = 0; i < n_cells; ++i) {
    std::string text;
    std::vector<int> site_lines;
    for (int j = 0; j < n; ++j) {
      std::string token;
      if (!word(token)) {
        return refuse_recipe("%s: cell type %d is incomplete\n", path, i);
      }
      token = token.substr(0, 31);
      site_lines.push_back(word_line);
      text += token;
      text += ' ';
      if (token.size() == 1) text += ' ';
    }
    fresh.cells[static_cast<size_t>(i)].parse(text.c_str());
    // A site that names no element would silently become an empty site.
    for (int j = 0; j < n; ++j) {
      char symbol[3];
      fresh.site_element(symbol, i, j);
      if (std::strcmp(symbol, "xx") == 0 || z_from_symbol(symbol) > 0) continue;
      return refuse_recipe("%s: line %d: cell type %d, site %d: \"%s\" is not an element symbol\n", path,
                           site_lines[static_cast<size_t>(j)], i, j, symbol[0] == ' ' ? symbol + 1 : symbol);
    }
  }
  if (n_cells == 0) fresh.cells.clear();
  if (const std::string unknown = recipe_unknown_symbol(fresh); !unknown.empty())
    return refuse_recipe("%s: %s\n", path, unknown.c_str());

  fresh.set_n_substitutions(n_rules);
  for (int i = 0; i < n_rules; ++i) {
    // One rule a line after the header and the cell types: layer, site, symbol and the two fractions,
    // each number read whole (a fraction that is no number would be converted and written back so).
    std::string t[5];
    int line = 0;
    for (int k = 0; k < 5; ++k) {
      if (!word(t[k])) {
        return refuse_recipe("%s: substitution %d is incomplete\n", path, i);
      }
      t[k] = t[k].substr(0, 31);
      if (k == 0) line = word_line;
    }
    int layer = 0, site = 0;
    float c1 = 0, c2 = 0;
    const char* symbol = t[2].c_str();
    if (!read_number_token(t[0], layer) || !read_number_token(t[1], site) || !read_number_token(t[3], c1) ||
        !read_number_token(t[4], c2)) {
      return refuse_recipe("%s: line %d: substitution %d has a field that is no number\n", path, line, i);
    }
    const std::string fault = substitution_fault(symbol, layer, site, c1, c2, n_cells, n);
    if (!fault.empty()) {
      return refuse_recipe("%s: line %d: substitution %d: %s\n", path, line, i, fault.c_str());
    }
    char text[128];
    std::snprintf(text, sizeof text, "%d,%d,%s,%f,%f", layer, site, symbol, c1, c2);
    fresh.set_substitution_text(text, i);
  }
  // The layer lines follow the line of the last word read (a rest of that line is not read).

  if (items == 7) {
    const int got = fresh.lattice.read_layers(lines, next_line, n, n_cells);
    if (got < n_cells) {
      return refuse_recipe("\n%s: %d of %d layer lines\n", path, got, n_cells);
    }
  } else {
    fresh.lattice.copy_from(builtin_lattice(0));
    fresh.lattice.lattice_type = 0;
    fresh.lattice.extend_layers(n_cells);
  }

  last = fresh.last;
  cells = std::move(fresh.cells);
  rules = std::move(fresh.rules);
  lattice = fresh.lattice;
  return 0;
}

int Sample_cl1::write_file(const char* path) {
  file_ptr f(std::fopen(path, "w"));
  if (!f) {
    std::printf("cannot create %s\n", path);
    return -1;
  }
  std::fprintf(f.get(), "type 1 cells %d subsituite %d %d\n", n_cell_types(), n_substitutions(), lattice.lattice_type);
  char text[256];
  for (int i = 0; i < n_cell_types(); ++i) {
    cell_text(text, i);
    std::fprintf(f.get(), "%s\n", text);
  }
  for (int i = 0; i < n_substitutions(); ++i) {
    substitution_text(text, i);
    std::fprintf(f.get(), "%s\n", text);
  }
  lattice.write_layers(f.get());
  const bool ok = std::ferror(f.get()) == 0;
  return std::fclose(f.release()) == 0 && ok ? 0 : -1;
}
