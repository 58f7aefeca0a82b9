// SPDX-License-Identifier: GPL-3.0-or-later
// Element symbols by atomic number (H to Lr) and the conversions between symbol and number.
#pragma once

#include <string>

// Two characters per element, entry Z at 2(Z-1); one-letter symbols are a blank then the letter.
extern const char element_table[];

// Highest atomic number the table holds.
constexpr int element_table_last_z = 103;

// Atomic number of a symbol ("N", " N", "N ", "N_1", "Ga"); 0, with a console line, when the
// table holds no such symbol. Like the files this system reads, Lr (103) is not looked up.
int z_from_symbol(const char* text);

// Atomic number of a symbol typed by the user: blanks around it are ignored and the case is free
// ("Cu", " Cu", "cu", "CU"); 0, silently, for anything that is no symbol of the table.
int z_from_typed_symbol(const std::string& text);

// Writes the symbol of Z (no blank, at most 2 letters plus the terminator) into text, which must
// hold at least 3 characters. An atomic number the table does not hold gives "xx".
void symbol_from_z(int z, char* text);

// Standard atomic weight of Z in unified atomic mass units; 0 outside 1 to 103.
double atomic_weight(int z);
