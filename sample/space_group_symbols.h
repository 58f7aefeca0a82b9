// SPDX-License-Identifier: GPL-3.0-or-later
// Short Hermann-Mauguin symbols of the 230 space groups, as the space-group picker shows them;
// a leading "*" marks a group with two origin choices in the templates.
#pragma once

// Entry g for g = 1..230; entry 0 is empty.
extern const char* const space_group_short_symbols[231];

// The group whose short symbol equals the text once quotes, blanks and underscores are removed
// from both (and the "*" from the table); 0 when none does. A ":..." suffix of the text is not
// part of the comparison: ":2" sets setting to 2, anything else to 1.
int space_group_from_symbol(const char* text, int& setting);

#include <string>

// The first group of "templato.txt" (DOZERU folder) whose symbol holds the symbol's non-blank
// characters in order, its last two characters left out; 0 when none does or the templates cannot
// be read. Loose: "P m -3 m" gives 200.
int space_group_by_template_order(const std::string& symbol);

// Group of a symbol read from a cell file: the short symbols first; for an unquoted symbol, then
// the first template whose symbol holds the symbol's characters in order (its last two characters
// left out). 0 when neither finds one.
int cif_space_group_of_symbol(const std::string& text, bool quoted, int& setting);
