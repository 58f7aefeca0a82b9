// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the curve readers of text tables (two columns, one column with a step, a table
// column, a row, a whole table, numbers taken as pairs).
#include "fuzz/fuzz_support.h"
#include "profile/profili.h"
#include "profile/proflist.h"
#include "profiletools/profile_pairs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".txt");
  profili p;
  p.import_column(path.c_str(), 2);
  p.import_column(path.c_str(), 5);
  const int r = p.import_ascii(path.c_str(), 2, ' ');
  if (r < 0 && r > -100000) {
    p.init_uniform(-r, 0.5, 0.0);
    p.import_ascii(path.c_str(), 1, ' ');
  }
  p.import_ascii(path.c_str(), 2, '\t');
  p.import_row(path.c_str());
  proflist list;
  list.import_serie(path.c_str());
  read_number_pairs(path.c_str(), p);
  return 0;
}
