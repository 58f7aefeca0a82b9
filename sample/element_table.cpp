// SPDX-License-Identifier: GPL-3.0-or-later
// Element symbols by atomic number and the symbol <-> number conversions.
#include "sample/element_table.h"

#include <cctype>
#include <cstdio>

const char element_table[] =
    " HHeLiBe B C N O FNeNaMgAlSi P SClAr KCaScTi VCrMnFeCoNiCuZnGaGeAsSeBrKrRbSr YZrNbMoTcRuRhPdAgCd"
    "InSnSbTe IXeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTa WReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPa UNpPuAmCm"
    "BkCfEsFmMdNoLr";

static_assert(sizeof(element_table) == 2 * element_table_last_z + 1, "one entry per element");

int z_from_symbol(const char* text) {
  const char t0 = text[0];
  const char t1 = t0 == '\0' ? '\0' : text[1];
  for (int z = 1; z <= element_table_last_z; z++) {
    const char e0 = element_table[2 * (z - 1)];
    const char e1 = element_table[2 * (z - 1) + 1];
    if (t0 == e0 && t1 == e1) return z;
    // A one-letter symbol may come after a blank, or before a blank, '_' or the end of the text.
    if (e0 != ' ') continue;
    if (t0 == ' ' && t1 == e1) return z;
    if ((t1 == ' ' || t1 == '_' || t1 == '\0') && t0 == e1) return z;
  }
  std::printf("----->problem with %s\n", text);
  return 0;
}

int z_from_typed_symbol(const std::string& text) {
  // Blanks around the symbol are no part of it, and a typed symbol may be in any case ("cu",
  // "CU"): it is written as the table writes it (capital, then small) before the lookup.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0;
  const size_t last = text.find_last_not_of(" \t\r\n");
  std::string symbol = text.substr(first, last - first + 1);
  if (symbol.size() > 2) return 0;
  for (char& c : symbol)
    if (!std::isalpha(static_cast<unsigned char>(c))) return 0;
  symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
  if (symbol.size() == 2) symbol[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[1])));
  const char e0 = symbol.size() == 2 ? symbol[0] : ' ', e1 = symbol.back();
  for (int z = 1; z <= element_table_last_z; z++)
    if (element_table[2 * (z - 1)] == e0 && element_table[2 * (z - 1) + 1] == e1) return z;
  return 0;
}

void symbol_from_z(int z, char* text) {
  if (z < 1 || z > 110) {
    text[0] = 'x';
    text[1] = 'x';
    text[2] = '\0';
    std::printf("errore z>110");
    return;
  }
  if (z > element_table_last_z) {
    // Numbers 104 to 110 are accepted as atomic numbers but have no symbol here.
    text[0] = 'x';
    text[1] = 'x';
    text[2] = '\0';
    std::printf("no symbol for z=%d\n", z);
    return;
  }
  const char e0 = element_table[2 * (z - 1)];
  const char e1 = element_table[2 * (z - 1) + 1];
  int k = 0;
  if (e0 != ' ') text[k++] = e0;
  text[k++] = e1;
  text[k] = '\0';
}

namespace {
// Standard atomic weights (IUPAC 2016, abridged to six digits); for elements without a stable
// isotope the mass of the longest-lived one.
const double atomic_weights[element_table_last_z] = {
    1.008, 4.0026, 6.94, 9.01218, 10.81, 12.011, 14.007, 15.999,
    18.9984, 20.1797, 22.9898, 24.305, 26.9815, 28.085, 30.9738, 32.06,
    35.45, 39.948, 39.0983, 40.078, 44.9559, 47.867, 50.9415, 51.9961,
    54.938, 55.845, 58.9332, 58.6934, 63.546, 65.38, 69.723, 72.63,
    74.9216, 78.971, 79.904, 83.798, 85.4678, 87.62, 88.9058, 91.224,
    92.9064, 95.95, 97.9072, 101.07, 102.906, 106.42, 107.868, 112.414,
    114.818, 118.71, 121.76, 127.6, 126.904, 131.293, 132.905, 137.327,
    138.905, 140.116, 140.908, 144.242, 144.913, 150.36, 151.964, 157.25,
    158.925, 162.5, 164.93, 167.259, 168.934, 173.054, 174.967, 178.49,
    180.948, 183.84, 186.207, 190.23, 192.217, 195.084, 196.967, 200.592,
    204.38, 207.2, 208.98, 208.982, 209.987, 222.018, 223.02, 226.025,
    227.028, 232.038, 231.036, 238.029, 237.048, 244.064, 243.061, 247.07,
    247.07, 251.08, 252.083, 257.095, 258.098, 259.101, 262.11,
};
}  // namespace

double atomic_weight(int z) { return z >= 1 && z <= element_table_last_z ? atomic_weights[z - 1] : 0.0; }
