// SPDX-License-Identifier: GPL-3.0-or-later
// Short space-group symbols and the look-up of a typed or read symbol.
#include "sample/space_group_symbols.h"

#include <cstring>
#include <string>

// Indexed by group number, so entry 0 is an empty placeholder and searches start at 1. bare_symbol
// drops the "*" before any comparison, so "Pn-3m" and "*Pn-3m" both find group 224.
const char* const space_group_short_symbols[231] = {
    "",
    "P1", "P-1", "P2", "P21", "C2", "Pm", "Pc", "Cm", "Cc", "P2/m",  // 1-10
    "P21/m", "C2/m", "P2/c", "P21/c", "C2/c", "P222", "P2221", "P21212", "P212121", "C2221",  // 11-20
    "C222", "F222", "I222", "I212121", "Pmm2", "Pmc21", "Pcc2", "Pma2", "Pca21", "Pnc2",  // 21-30
    "Pmn21", "Pba2", "Pna21", "Pnn2", "Cmm2", "Cmc21", "Ccc2", "Amm2", "Aem2", "Ama2",  // 31-40
    "Aea2", "Fmm2", "Fdd2", "Imm2", "Iba2", "Ima2", "Pmmm", "*Pnnn", "Pccm", "*Pban",  // 41-50
    "Pmma", "Pnna", "Pmna", "Pcca", "Pbam", "Pccn", "Pbcm", "Pnnm", "*Pmmn", "Pbcn",  // 51-60
    "Pbca", "Pnma", "Cmcm", "Cmce", "Cmmm", "Cccm", "Cmme", "*Ccce", "Fmmm", "*Fddd",  // 61-70
    "Immm", "Ibam", "Ibca", "Imma", "P4", "P41", "P42", "P43", "I4", "I41",  // 71-80
    "P-4", "I-4", "P4/m", "P42/m", "*P4/n", "*P42/n", "I4/m", "*I41/a", "P422", "P4212",  // 81-90
    "P4122", "P41212", "P4222", "P42212", "P4322", "P43212", "I422", "I4122", "P4mm", "P4bm",  // 91-100
    "P42cm", "P42nm", "P4cc", "P4nc", "P42mc", "P42bc", "I4mm", "I4cm", "I41md", "I41cd",  // 101-110
    "P-42m", "P-42c", "P-421m", "P-421c", "P-4m2", "P-4c2", "P-4b2", "P-4n2", "I-4m2", "I-4c2",  // 111-120
    "I-42m", "I-42d", "P4/mmm", "P4/mcc", "*P4/nbm", "*P4/nnc", "P4/mbm", "P4/mnc", "*P4/nmm", "*P4/ncc",  // 121-130
    "P42/mmc", "P42/mcm", "*P42/nbc", "*P42/nnm", "P42/mbc", "P42/mnm", "*P42/nmc", "*P42/ncm", "I4/mmm", "I4/mcm",  // 131-140
    "*I41/amd", "*I41/acd", "P3", "P31", "P32", "R3", "P-3", "R-3", "P312", "P321",  // 141-150
    "P3112", "P3121", "P3212", "P3221", "R32", "P3m1", "P31m", "P3c1", "P31c", "R3m",  // 151-160
    "R3c", "P-31m", "P-31c", "P-3m1", "P-3c1", "R-3m", "R-3c", "P6", "P61", "P65",  // 161-170
    "P62", "P64", "P63", "P-6", "P6/m", "P63/m", "P622", "P6122", "P6522", "P6222",  // 171-180
    "P6422", "P6322", "P6mm", "P6cc", "P63cm", "P63mc", "P-6m2", "P-6c2", "P-62m", "P-62c",  // 181-190
    "P6/mmm", "P6/mcc", "P63/mcm", "P63/mmc", "P23", "F23", "I23", "P213", "I213", "Pm-3",  // 191-200
    "*Pn-3", "Fm-3", "*Fd-3", "Im-3", "Pa-3", "Ia-3", "P432", "P4232", "F432", "F4132",  // 201-210
    "I432", "P4332", "P4132", "I4132", "P-43m", "F-43m", "I-43m", "P-43n", "F-43c", "I-43d",  // 211-220
    "Pm-3m", "*Pn-3n", "Pm-3n", "*Pn-3m", "Fm-3m", "Fm-3c", "*Fd-3m", "*Fd-3c", "Im-3m", "Ia-3d",  // 221-230
};

namespace {
// The symbol without quotes, blanks, underscores and the leading "*", up to a ":" suffix.
std::string bare_symbol(const char* text, std::string* suffix) {
  // Listed characters are skipped wherever they stand, not only at the start, and copying stops at
  // the terminator or the first ":". For example, "P 21/c:2" gives "P21/c". Case is kept, so
  // "p21/c" never matches a table entry.
  std::string out;
  const char* p = text;
  for (; *p != '\0' && *p != ':'; ++p) {
    const char c = *p;
    if (c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '_' || c == '*' || c == '\r' || c == '\n') continue;
    out += c;
  }
  // The suffix is cleared first, so a text without ":" leaves it empty. After the ":" only blanks,
  // quotes and line ends are dropped, so "Fd-3m: 2" gives "2", while a tab or underscore stays.
  if (suffix) {
    suffix->clear();
    if (*p == ':')
      for (++p; *p != '\0'; ++p)
        if (*p != ' ' && *p != '\'' && *p != '"' && *p != '\r' && *p != '\n') *suffix += *p;
  }
  return out;
}
}  // namespace

int space_group_from_symbol(const char* text, int& setting) {
  std::string suffix;
  const std::string wanted = bare_symbol(text, &suffix);
  // Setting is assigned before the empty check, so it is written even when 0 is returned. Only a
  // suffix that is exactly "2" gives 2; ":1", ":H" or no suffix give 1.
  setting = suffix == "2" ? 2 : 1;
  if (wanted.empty()) return 0;
  // A linear scan that cleans each table entry again on every call; the first equal entry wins, so
  // "P 21/c" returns 14.
  for (int g = 1; g <= 230; ++g)
    if (bare_symbol(space_group_short_symbols[g], nullptr) == wanted) return g;
  // 0 is the empty placeholder's index and never a group number.
  return 0;
}
