// SPDX-License-Identifier: GPL-3.0-or-later
// CIF cells: cell lengths and angles, the space group by number or symbol, the atom-site loop and
// the symmetry-operator loop, expanded into the unit cell and the supercell.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/data_files.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "sample/slicelist.h"
#include "sample/space_group_symbols.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"

namespace {

struct cif_token {
  std::string text;
  bool quoted = false;
  int line = 0;  // the line it starts on, from 1
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits the text into CIF tokens: blank-separated words, quoted strings (a quote closes only
// before white space or the line end), and ";" text fields as one token; "#" starts a comment.
std::vector<cif_token> tokenize(const std::string& text) {
  std::vector<cif_token> out;
  size_t p = 0;
  const size_t n = text.size();
  bool line_start = true;
  // The line of position at, counted forward as the tokens come in order.
  size_t counted = 0;
  int line = 1;
  auto line_at = [&](size_t at) {
    for (; counted < at && counted < n; ++counted) line += text[counted] == '\n' ? 1 : 0;
    return line;
  };
  while (p < n) {
    const char c = text[p];
    if (c == '\n' || c == '\r') {
      line_start = true;
      ++p;
      continue;
    }
    if (line_start && c == ';') {
      // Text field up to the next line beginning with ';'.
      size_t e = p + 1;
      for (;;) {
        e = text.find('\n', e);
        if (e == std::string::npos || e + 1 >= n) {
          e = n;
          break;
        }
        if (text[e + 1] == ';') {
          e += 2;
          break;
        }
        ++e;
      }
      out.push_back({text.substr(p + 1, std::min(e, n) - p - 1), true, line_at(p)});
      p = e;
      line_start = false;
      continue;
    }
    line_start = false;
    if (std::isspace(static_cast<unsigned char>(c))) {  // blanks, tabs, vertical tabs, form feeds
      ++p;
      continue;
    }
    if (c == '#') {
      while (p < n && text[p] != '\n' && text[p] != '\r') ++p;
      continue;
    }
    if (c == '\'' || c == '"') {
      size_t e = p + 1;
      while (e < n && text[e] != '\n' && text[e] != '\r' &&
             !(text[e] == c && (e + 1 >= n || std::isspace(static_cast<unsigned char>(text[e + 1])))))
        ++e;
      out.push_back({text.substr(p + 1, e - p - 1), true, line_at(p)});
      p = e < n && text[e] == c ? e + 1 : e;
      continue;
    }
    size_t e = p;
    while (e < n && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    out.push_back({text.substr(p, e - p), false, line_at(p)});
    p = e;
  }
  return out;
}

bool is_tag(const cif_token& t) { return !t.quoted && !t.text.empty() && t.text[0] == '_'; }
bool is_keyword(const cif_token& t) {
  if (t.quoted) return false;
  const std::string l = lower(t.text.substr(0, 5));
  return l == "loop_" || l == "data_" || l == "save_" || l == "globa" || l == "stop_";
}

struct cif_loop {
  std::vector<std::string> tags;  // lower case
  std::vector<std::vector<cif_token>> rows;
  // Values after the last whole row (a file cut inside a row): their count and the line of the first.
  size_t left_over = 0;
  int left_over_line = 0;
  int column(const char* tag) const {
    for (size_t i = 0; i < tags.size(); ++i)
      if (tags[i] == tag) return static_cast<int>(i);
    return -1;
  }
};

struct cif_data {
  std::vector<std::pair<std::string, cif_token>> items;  // scalar tag (lower case) and value
  std::vector<cif_loop> loops;
  const cif_token* item(const char* tag) const {
    for (const auto& it : items)
      if (it.first == tag) return &it.second;
    return nullptr;
  }
};

// Reads the first data block (the tags of later blocks would mix two structures).
cif_data parse(const std::vector<cif_token>& tokens) {
  cif_data d;
  size_t i = 0;
  int blocks = 0;
  while (i < tokens.size()) {
    const cif_token& t = tokens[i];
    if (!t.quoted && lower(t.text.substr(0, 5)) == "data_") {
      if (++blocks > 1) break;
      ++i;
      continue;
    }
    if (!t.quoted && lower(t.text) == "loop_") {
      cif_loop loop;
      ++i;
      while (i < tokens.size() && is_tag(tokens[i])) loop.tags.push_back(lower(tokens[i++].text));
      std::vector<cif_token> values;
      while (i < tokens.size() && !is_tag(tokens[i]) && !is_keyword(tokens[i])) values.push_back(tokens[i++]);
      if (!loop.tags.empty()) {
        for (size_t v = 0; v + loop.tags.size() <= values.size(); v += loop.tags.size())
          loop.rows.emplace_back(values.begin() + static_cast<long>(v),
                                 values.begin() + static_cast<long>(v + loop.tags.size()));
        loop.left_over = values.size() % loop.tags.size();
        if (loop.left_over > 0) loop.left_over_line = values[values.size() - loop.left_over].line;
      }
      d.loops.push_back(std::move(loop));
      continue;
    }
    if (is_tag(t)) {
      if (i + 1 < tokens.size() && !is_tag(tokens[i + 1]) && !is_keyword(tokens[i + 1])) {
        d.items.emplace_back(lower(t.text), tokens[i + 1]);
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    ++i;
  }
  return d;
}

// A number with its standard uncertainty in brackets ignored ("5.431(2)"); "?" and "." give the
// fallback. Any other text that is not one finite number ("abc", "5abc", "nan") gives NaN, which
// the reader refuses naming the line.
double number(const std::string& s, double fallback) {
  if (s.empty() || s == "?" || s == ".") return fallback;
  // The uncertainty: digits in brackets closing the token.
  std::string number = s;
  const size_t open = s.find('(');
  if (open != std::string::npos) {
    const std::string inside = s.substr(open + 1);
    if (inside.size() < 2 || inside.back() != ')' ||
        inside.find_first_not_of("0123456789") != inside.size() - 1)
      return std::nan("");
    number = s.substr(0, open);
  }
  double v = 0;
  return read_number_token(number, v) ? v : std::nan("");
}

// The number of a token: false, after a line naming it, when it is none.
bool token_number(const std::string& file_name, const cif_token& t, double fallback, double& value) {
  value = number(t.text, fallback);
  if (std::isfinite(value)) return true;
  std::printf("%s: line %d: \"%s\" is no number\n", file_name.c_str(), t.line, t.text.c_str());
  return false;
}

// Element symbol from a label or type: the first two characters, the second one a blank unless it
// is a lower-case letter; empty when the text does not begin with a letter.
std::string symbol_from_label(const std::string& label) {
  if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0]))) return std::string();
  std::string s(1, static_cast<char>(std::toupper(static_cast<unsigned char>(label[0]))));
  s += label.size() > 1 && std::islower(static_cast<unsigned char>(label[1])) ? label[1] : ' ';
  return s;
}

// Decimal constants of an operator ("-x+0.5", "z+0.3333") written as the fractions the operator
// evaluation reads ("1/2", "1/3"): it takes digits only, so "0.5" became 0 and then 5, and the
// image landed cells away. False when a decimal is no multiple of 1/8 or 1/12 (within 0.001).
bool decimals_as_fractions(std::string& op) {
  std::string out;
  size_t i = 0;
  while (i < op.size()) {
    if (!std::isdigit(static_cast<unsigned char>(op[i])) && op[i] != '.') {
      out += op[i++];
      continue;
    }
    size_t e = i;
    while (e < op.size() && (std::isdigit(static_cast<unsigned char>(op[e])) || op[e] == '.')) ++e;
    const std::string number = op.substr(i, e - i);
    i = e;
    if (number.find('.') == std::string::npos) {
      out += number;
      continue;
    }
    double v = 0;
    if (!read_number_token(number, v)) return false;
    bool found = false;
    for (int d : {1, 2, 3, 4, 6, 8, 12}) {
      const double n = std::round(v * d);
      if (std::fabs(v - n / d) <= 1e-3 && n < 1e6) {
        out += std::to_string(static_cast<long>(n));
        if (d > 1) out += "/" + std::to_string(d);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  op = out;
  return true;
}

// Forms of a Hermann-Mauguin symbol to compare a file's symbol with a template's: without blanks
// and underscores; the same without the "1" of the axes that have no symmetry ("P 1 21/n 1" is
// "P21/n"); and for orthorhombic groups the glides and mirrors alone ("P 21/b 21/n 21/m" is "Pbnm").
std::vector<std::string> symbol_forms(const std::string& symbol, bool orthorhombic) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : symbol + " ") {
    if (c == ' ' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else if (c != '_' && c != '\'' && c != '"' && c != '*') {
      token += c;
    }
  }
  std::string bare, without_ones, reflections;
  for (size_t i = 0; i < tokens.size(); ++i) {
    bare += tokens[i];
    if (i == 0 || tokens[i] != "1") without_ones += tokens[i];
    const size_t slash = tokens[i].find('/');
    reflections += i > 0 && slash != std::string::npos ? tokens[i].substr(slash + 1) : tokens[i];
  }
  std::vector<std::string> forms = {bare, without_ones};
  if (orthorhombic) forms.push_back(reflections);
  return forms;
}

// The symbol before a ":" suffix, and the suffix without blanks and quotes.
void split_setting_suffix(const std::string& text, std::string& symbol, std::string& suffix) {
  const size_t colon = text.find(':');
  symbol = text.substr(0, colon);
  suffix.clear();
  if (colon != std::string::npos)
    for (char c : text.substr(colon + 1))
      if (c != ' ' && c != '\'' && c != '"' && c != '\r' && c != '\n') suffix += c;
}

// The setting of the group that the templates give the file's symbol: a template symbol of the
// group that the symbol names in one of its forms (full, without the "1" axes, or the short symbol
// of the group), with the symbol's ":" suffix (origin choice or axes) when it has one. 0 when the
// symbol tells nothing about the setting; -1 when it names a suffix that no setting of the group has.
int template_setting(int group, const std::string& text) {
  std::vector<std::string> lines;
  if (group < 1 || group > 230 || !read_text_lines(dozeru_path("templato.txt"), lines)) return 0;
  std::string symbol, suffix;
  split_setting_suffix(text, symbol, suffix);
  const bool orthorhombic = group >= 16 && group <= 74;
  const std::vector<std::string> wanted = symbol_forms(symbol, false);
  std::string short_symbol;
  for (char c : std::string(space_group_short_symbols[group]))
    if (c != '*') short_symbol += c;
  const bool names_short = !wanted[0].empty() && wanted[0] == short_symbol;
  struct setting_line {
    int index;
    bool named;
    std::string suffix;
  };
  std::vector<setting_line> settings;
  const std::string key = "HMSymbol|" + std::to_string(group) + "|";
  for (const std::string& line : lines) {
    if (line.rfind(key, 0) != 0) continue;
    size_t p = 0;
    std::string fields[7];
    for (int f = 0; f < 7; ++f) {
      const size_t e = f < 6 ? line.find('|', p) : std::string::npos;
      fields[f] = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
      if (e == std::string::npos) break;
      p = e;
      while (p < line.size() && line[p] == '|') ++p;
    }
    std::string t_symbol, t_suffix;
    split_setting_suffix(fields[6], t_symbol, t_suffix);
    bool named = false;
    for (const std::string& form : symbol_forms(t_symbol, orthorhombic))
      for (const std::string& w : wanted) named = named || (!w.empty() && w == form);
    // The setting's index, read whole; one that is no number is taken as none (0).
    int index = 0;
    if (!read_number_token(fields[2], index) || index < 0 || index > 1000) index = 0;
    settings.push_back({index, named, t_suffix});
  }
  bool any_named = false;
  for (const setting_line& s : settings) any_named = any_named || s.named;
  if (!any_named && !names_short) return 0;
  for (const setting_line& s : settings)
    if ((s.named || !any_named) && (suffix.empty() || s.suffix == suffix)) return s.index > 0 ? s.index : 0;
  return suffix.empty() ? 0 : -1;
}

}  // namespace

int space_group_by_template_order(const std::string& symbol) {
  std::vector<std::string> lines;
  if (!read_text_lines(dozeru_path("templato.txt"), lines)) return 0;
  for (const std::string& line : lines) {
    if (line.rfind("HMSymbol|", 0) != 0) continue;
    size_t p = 0;
    for (int f = 0; f < 6 && p != std::string::npos; ++f) {
      p = line.find('|', p);
      if (p != std::string::npos)
        while (p < line.size() && line[p] == '|') ++p;
    }
    if (p == std::string::npos) continue;
    if (chars_in_order(symbol.c_str(), line.c_str() + p)) {
      // The group number after "HMSymbol|", up to its bar.
      const size_t bar = line.find('|', 9);
      const std::string field = line.substr(9, bar == std::string::npos ? std::string::npos : bar - 9);
      int g = 0;
      return read_number_token(field, g) && g >= 1 && g <= 230 ? g : 0;
    }
  }
  return 0;
}

int cif_space_group_of_symbol(const std::string& text, bool quoted, int& setting) {
  const int g = space_group_from_symbol(text.c_str(), setting);
  if (g > 0 || quoted) return g;
  setting = 1;
  return space_group_by_template_order(text);
}

namespace {

// The operators of the templates' first setting (hexagonal axes) of a group, as their text.
std::vector<std::string> template_operators(int group) {
  std::vector<std::string> ops;
  std::vector<std::string> lines;
  if (!read_text_lines(dozeru_path("templato.txt"), lines)) return ops;
  const std::string key = "HMSymbol|" + std::to_string(group) + "|1|";
  bool inside = false;
  for (const std::string& line : lines) {
    if (!inside) {
      inside = line.rfind(key, 0) == 0;
      continue;
    }
    if (line.rfind("HMSymbol", 0) == 0) break;
    if (line.rfind("rps", 0) != 0) continue;
    size_t bar = line.find('|');
    if (bar != std::string::npos) bar = line.find('|', bar + 1);
    if (bar == std::string::npos) continue;
    std::string op;
    for (char c : line.substr(bar + 1))
      if (c != ' ' && c != '\t') op += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ops.push_back(op);
  }
  return ops;
}

bool rhombohedral_group(int g) { return g == 146 || g == 148 || g == 155 || g == 160 || g == 161 || g == 166 || g == 167; }

double wrapped(double v) {
  v -= std::floor(v);
  return v >= 1 - 1e-9 ? 0 : v;
}

}  // namespace

// A rhombohedral group on rhombohedral axes (":R"), which the templates hold on hexagonal axes
// only: the atoms go to hexagonal axes (a_H = a_R - b_R, b_H = b_R - c_R, c_H = a_R + b_R + c_R),
// take the hexagonal operators with the R centring, and come back, each site once.
bool SliceList::expand_rhombohedral_axes(const std::vector<atom_>& asym, int group) {
  const std::vector<std::string> ops = template_operators(group);
  if (ops.empty()) return false;
  std::vector<atom_> work;
  for (const atom_& at : asym) {
    atom_ h = at;
    h.x = wrapped((2 * at.x - at.y - at.z) / 3);
    h.y = wrapped((at.x + at.y - 2 * at.z) / 3);
    h.z = wrapped((at.x + at.y + at.z) / 3);
    work.push_back(h);
  }
  int count = static_cast<int>(work.size());
  if (!add_centr("R", &work, count)) return false;
  SliceList hexagonal;
  hexagonal.expand_with_operators(work, ops);
  std::vector<atom_> back;
  for (const atom_& h : hexagonal.atoms) {
    atom_ r = h;
    r.x = wrapped(h.x + h.z);
    r.y = wrapped(-h.x + h.y + h.z);
    r.z = wrapped(-h.y + h.z);
    bool seen = false;
    for (const atom_& b : back) {
      auto near = [](double p, double q) {
        const double d = std::fabs(p - q);
        return std::min(d, 1 - d) <= same_site_tolerance;
      };
      seen = seen || (near(b.x, r.x) && near(b.y, r.y) && near(b.z, r.z) && std::strcmp(b.symbol, r.symbol) == 0);
    }
    if (!seen) back.push_back(r);
  }
  if (back.empty()) return false;
  atoms = std::move(back);
  return true;
}

int SliceList::read_cif(const std::string& file_name, unitcell_cl& cell) {
  std::vector<std::string> lines;
  if (!read_text_lines(file_name, lines)) {
    std::printf("cannot open %s\n", file_name.c_str());
    return -1;
  }
  // The tokens are read from the lines joined with "\n" ends, whatever ends the file had.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const cif_data d = parse(tokenize(text));
  // A loop whose values do not fill its last row was cut: taking the whole rows would drop an atom
  // or an operator.
  for (const cif_loop& loop : d.loops)
    if (loop.left_over > 0) {
      std::printf("%s: line %d: the loop's last row holds %zu of its %zu values: nothing was read\n", file_name.c_str(),
                  loop.left_over_line, loop.left_over, loop.tags.size());
      return -1;
    }

  // A group number outside 1 to 230 (also "nan", "inf" or one beyond the int range) counts as
  // not given: the symbol may still name the group.
  int group = 0;
  for (const char* tag : {"_symmetry_int_tables_number", "_space_group_it_number"})
    if (const cif_token* t = d.item(tag)) {
      double g = 0;
      if (!token_number(file_name, *t, 0, g)) return -1;
      group = g >= 1 && g <= 230 && g == std::floor(g) ? static_cast<int>(g) : 0;
      if (group == 0) std::printf("%s: space-group number '%s' is not one of 1 to 230\n", file_name.c_str(), t->text.c_str());
    }
  const char* cell_tags[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  double lattice[6];
  for (int k = 0; k < 6; ++k) {
    const cif_token* t = d.item(cell_tags[k]);
    lattice[k] = 0;
    if (t && !token_number(file_name, *t, 0, lattice[k])) return -1;
  }

  // Atom sites: the loop holding fractional x, columns found by their tags.
  std::vector<atom_> asym;
  for (const cif_loop& loop : d.loops) {
    const int cx = loop.column("_atom_site_fract_x"), cy = loop.column("_atom_site_fract_y"),
              cz = loop.column("_atom_site_fract_z");
    if (cx < 0 || cy < 0 || cz < 0) continue;
    const int type = loop.column("_atom_site_type_symbol"), label = loop.column("_atom_site_label");
    const int occ = loop.column("_atom_site_occupancy");
    // The isotropic displacement, as B (A^2) or U (A^2): the atom holds u, with B = 8 pi^2 u^2.
    const int b_iso = loop.column("_atom_site_b_iso_or_equiv"), u_iso = loop.column("_atom_site_u_iso_or_equiv");
    for (const auto& row : loop.rows) {
      std::string symbol = type >= 0 ? symbol_from_label(row[type].text) : std::string();
      if (symbol.empty() && label >= 0) symbol = symbol_from_label(row[label].text);
      if (symbol.empty()) continue;
      atom_ at;
      at.set_symbol(symbol.c_str());
      double v[4] = {0, 0, 0, 1};
      if (!token_number(file_name, row[cx], 0, v[0]) || !token_number(file_name, row[cy], 0, v[1]) ||
          !token_number(file_name, row[cz], 0, v[2]) || (occ >= 0 && !token_number(file_name, row[occ], 1.0, v[3])))
        return -1;
      at.x = v[0];
      at.y = v[1];
      at.z = v[2];
      at.occupancy = v[3];
      double b = -1, u2 = -1;
      if ((b_iso >= 0 && !token_number(file_name, row[b_iso], -1, b)) ||
          (u_iso >= 0 && !token_number(file_name, row[u_iso], -1, u2)))
        return -1;
      constexpr double eight_pi_squared = 8 * 3.14159265358979323846 * 3.14159265358979323846;
      if (b > 0)
        at.dw = std::sqrt(b / eight_pi_squared);
      else if (u2 > 0)
        at.dw = std::sqrt(u2);
      asym.push_back(at);
    }
    break;
  }
  if (asym.empty() || !(lattice[0] > 0 && lattice[1] > 0 && lattice[2] > 0)) {
    std::printf("%s: no atom sites or no cell\n", file_name.c_str());
    return -1;
  }
  if (!is_real_cell(lattice[0], lattice[1], lattice[2], lattice[3], lattice[4], lattice[5])) {
    std::printf("%s: the cell %g %g %g, %g %g %g is not a cell\n", file_name.c_str(), lattice[0], lattice[1],
                lattice[2], lattice[3], lattice[4], lattice[5]);
    return -1;
  }
  for (const atom_& at : asym)
    if (!(std::fabs(at.x) <= 1e5 && std::fabs(at.y) <= 1e5 && std::fabs(at.z) <= 1e5 && std::isfinite(at.occupancy))) {
      std::printf("%s: atom site %s has no usable position or occupancy\n", file_name.c_str(), at.symbol);
      return -1;
    }

  // Operators: the loop holding an operator column, at any tag position.
  std::vector<std::string> ops;
  for (const cif_loop& loop : d.loops) {
    int col = loop.column("_space_group_symop_operation_xyz");
    if (col < 0) col = loop.column("_symmetry_equiv_pos_as_xyz");
    if (col < 0) continue;
    for (const auto& row : loop.rows) {
      std::string op;
      for (char c : row[col].text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') op += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!is_operator_line(op.c_str(), static_cast<int>(op.size()))) continue;
      // The evaluation knows numbers and x, y, z only: a term such as "nan" or "inf" would be
      // passed over, so that the operator gave other positions than it says.
      for (char c : op)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'x' && c != 'y' && c != 'z') {
          std::printf("%s: symmetry operator '%s' holds a term that is neither a number nor x, y, z\n",
                      file_name.c_str(), row[col].text.c_str());
          return -1;
        }
      // Three formulas, one per coordinate: a missing one would keep the value of the previous
      // operator's evaluation.
      if (std::count(op.begin(), op.end(), ',') != 2) {
        std::printf("%s: symmetry operator '%s' does not give three coordinates\n", file_name.c_str(),
                    row[col].text.c_str());
        return -1;
      }
      if (!decimals_as_fractions(op)) {
        std::printf("%s: symmetry operator '%s' holds a decimal that is no fraction of twelfths or eighths\n",
                    file_name.c_str(), row[col].text.c_str());
        return -1;
      }
      ops.push_back(op);
    }
    break;
  }

  // Space group by number, else by symbol.
  int setting = 1;
  std::string symbol_text;
  bool symbol_quoted = false;
  for (const char* tag : {"_symmetry_space_group_name_h-m", "_space_group_name_h-m_alt", "_symmetry_space_group_name_h-m_alt"})
    if (const cif_token* t = d.item(tag)) {
      symbol_text = t->text;
      symbol_quoted = t->quoted;
      break;
    }
  if (!symbol_text.empty()) {
    int s = 1;
    const int by_symbol = cif_space_group_of_symbol(symbol_text, symbol_quoted, s);
    if (group == 0) group = by_symbol;
    if (by_symbol == group) setting = s;
  }
  // A symbol that names another setting than the first ("P 1 21/n 1" of group 14, "P b n m" of 62)
  // must expand with that setting's operators; one whose setting the templates lack is not expanded.
  bool unknown_setting = false;
  if (group > 0 && !symbol_text.empty()) {
    const int s = template_setting(group, symbol_text);
    if (s > 0) setting = s;
    unknown_setting = s < 0;
  }

  collapse_shared_sites(asym);
  cell.a = static_cast<float>(lattice[0]);
  cell.b = static_cast<float>(lattice[1]);
  cell.c = static_cast<float>(lattice[2]);
  cell.alpha = static_cast<float>(lattice[3]);
  cell.beta = static_cast<float>(lattice[4]);
  cell.gamma = static_cast<float>(lattice[5]);
  cell.space_group = group;
  cell.setting = setting;
  cell.n_asym = static_cast<int>(asym.size());
  cell.asym_atoms = asym;
  std::snprintf(cell.hm_symbol, sizeof cell.hm_symbol, "%s", symbol_text.c_str());
  set_name(file_name);

  if (!ops.empty()) {
    atoms.clear();
    expand_with_operators(asym, ops);
    finish_cell(cell);
    return group > 0 ? 0 : 1;
  }
  // Without operators the templates of the group expand the cell.
  if (group == 0) return 1;
  std::string symbol_part, suffix;
  split_setting_suffix(symbol_text, symbol_part, suffix);
  if (unknown_setting && (suffix == "R" || suffix == "r") && rhombohedral_group(group) &&
      expand_rhombohedral_axes(asym, group)) {
    // The whole cell on its own axes stands as group 1 with every atom: "create" in the generator
    // then gives it back, where the hexagonal operators would not fit these axes.
    finish_cell(cell);
    cell.space_group = 1;
    cell.setting = 1;
    cell.asym_atoms.clear();
    const mat3D m = fractional_to_cartesian(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
    mat3D cof;
    cof.cofactor_matrix(m);
    const double det = m.det();
    for (const atom_& at : atoms) {
      atom_ f = at;
      const vect3D r = at.get_pos();
      f.x = (cof.m[0][0] * r.x + cof.m[1][0] * r.y + cof.m[2][0] * r.z) / det;
      f.y = (cof.m[0][1] * r.x + cof.m[1][1] * r.y + cof.m[2][1] * r.z) / det;
      f.z = (cof.m[0][2] * r.x + cof.m[1][2] * r.y + cof.m[2][2] * r.z) / det;
      cell.asym_atoms.push_back(f);
    }
    cell.n_asym = static_cast<int>(cell.asym_atoms.size());
    std::printf("%s: group %d on rhombohedral axes expanded through its hexagonal operators: %d atoms\n",
                file_name.c_str(), group, n_atoms());
    return 0;
  }
  if (unknown_setting) {
    std::printf("%s: the setting of '%s' is not in templato.txt\n", file_name.c_str(), symbol_text.c_str());
    return 1;
  }
  SliceList expanded;
  expanded.box = box;
  if (expanded.expand_space_group(cell) != 0) {
    std::printf("%s: space group %d setting %d could not be expanded\n", file_name.c_str(), group, setting);
    return 1;
  }
  atoms = std::move(expanded.atoms);
  box = expanded.box;
  cell.set_bases();
  return 0;
}
