// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the cell-builder answer file "ans".
#include "suite/common/cell_answers.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "sample/element_table.h"

namespace suite {

namespace {
// Accepts the literal "xx" as well as any symbol for which z_from_symbol returns a positive value.
bool known_symbol(const std::string& s) { return s == "xx" || z_from_symbol(s.c_str()) > 0; }
}  // namespace

// Reads in a fixed order: the cell-type count, the lattice constant, one line per cell type, the
// rule count, then that many rule lines. Any line left over after that is refused.
void read_cell_recipe(answers& a, Sample_cl1& recipe, double& lattice_constant) {
  const std::vector<double> n = a.numbers(1, "the number of cell types", true);
  // The count must lie from 1 to 1000; the loops below cast it to int, which truncates.
  if (n[0] < 1 || n[0] > 1000) a.error_last("a cell-type count of 1 to 1000", std::to_string(n[0]));
  lattice_constant = a.numbers(1, "the lattice constant (angstrom)")[0];
  // The negated test also refuses NaN, which fails every comparison.
  if (!(lattice_constant > 0 && lattice_constant < 1e4)) fail(bad_answer, "lattice constant out of range");

  for (int i = 0; i < static_cast<int>(n[0]); i++) {
    const std::string text = a.line("a cell type (site symbols)");
    std::istringstream words(text);
    std::string w;
    int count = 0;
    while (words >> w) {
      // Every whitespace-separated word of the line must be a known symbol, and the first unknown
      // word stops the reading.
      if (!known_symbol(w)) fail(bad_input, "unknown element '" + w + "' in cell type " + std::to_string(i));
      count++;
    }
    // A blank or all-whitespace line holds no symbols and is refused here.
    if (count == 0) a.error_last("a cell type (site symbols)", text);
    recipe.set_cell_text(text.c_str(), i);
  }
  // Called only after the texts for indices 0 to n-1 have all been set, with that same count.
  recipe.truncate_cell_types(static_cast<int>(n[0]));

  const std::vector<double> m = a.numbers(1, "the number of substitution rules", true);
  if (m[0] < 0 || m[0] > 10000) a.error_last("a rule count of 0 to 10000", std::to_string(m[0]));
  // The count is stored before any rule text, and the texts then go to indices 0 to m-1.
  recipe.set_n_substitutions(static_cast<int>(m[0]));
  for (int i = 0; i < static_cast<int>(m[0]); i++) {
    const std::string text = a.line("a rule 'symbol type site c1 c2'");
    std::istringstream words(text);
    std::string sym, extra, t[4];
    // Each number is one whole token ("5abc", "7e" and "0x10" are none), through the file reader.
    double type = 0, site = 0, c1 = 0, c2 = 0;
    // A rule needs exactly five tokens. The type must be a whole index below the cell-type count,
    // the site a whole number from 0 to 7, and the symbol at most two characters. For example, "Fe
    // 0 3 0.5 0.5" passes once there is at least one cell type.
    if (!(words >> sym >> t[0] >> t[1] >> t[2] >> t[3]) || (words >> extra) || !read_number_token(t[0], type) ||
        !read_number_token(t[1], site) || !read_number_token(t[2], c1) || !read_number_token(t[3], c2) ||
        type != std::floor(type) || site != std::floor(site) || type < 0 || type >= n[0] || site < 0 || site > 7 ||
        sym.size() > 2)
      a.error_last("a rule 'symbol type site c1 c2'", text);
    // "xx" passes known_symbol, so it is refused separately here as a substitute.
    if (!known_symbol(sym) || sym == "xx") fail(bad_input, "unknown element '" + sym + "' in rule " + std::to_string(i));
    if (c1 < 0 || c2 < 0) fail(unsupported, "rule " + std::to_string(i) + ": a negative occupancy names parameter slots, which these answers do not carry");
    // c1 and c2 are the occupancies kept by the site's element and taken by the substitute.
    if (c1 > 1 || c2 > 1) a.error_last("a rule whose occupancies c1 and c2 lie from 0 to 1", text);
    char rule[96];
    // %f gives six decimals. For example, type 0, site 3, Fe, 0.5, 0.5 gives
    // "0,3,Fe,0.500000,0.500000"; snprintf truncates anything beyond 95 characters.
    std::snprintf(rule, sizeof rule, "%d,%d,%s,%f,%f", static_cast<int>(type), static_cast<int>(site), sym.c_str(), c1, c2);
    recipe.set_substitution_text(rule, i);
  }
  if (!a.at_end()) a.error("the end of the answers", a.peek());
}

}  // namespace suite
