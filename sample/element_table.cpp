// SPDX-License-Identifier: GPL-3.0-or-later
// Element symbols by atomic number and the symbol <-> number conversions.
#include "sample/element_table.h"

#include <cstdio>

const char element_table[] =
    " HHeLiBe B C N O FNeNaMgAlSi P SClAr KCaScTi VCrMnFeCoNiCuZnGaGeAsSeBrKrRbSr YZrNbMoTcRuRhPdAgCd"
    "InSnSbTe IXeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTa WReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPa UNpPuAmCm"
    "BkCfEsFmMdNoLr";

static_assert(sizeof(element_table) == 2 * element_table_last_z + 1, "one entry per element");

int z_from_symbol(const char* text) {
  const char t0 = text[0];
  const char t1 = t0 == '\0' ? '\0' : text[1];
  for (int z = 1; z < element_table_last_z; z++) {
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
