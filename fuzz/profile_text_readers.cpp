// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the curve readers of text tables (two columns, one column with a step, a table
// column, a row, a whole table, numbers taken as pairs), and the writer's round trip.
#include <unistd.h>

#include <string>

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
  p.import_ascii(path.c_str(), 2, ',');
  // A curve read is saved and read back unchanged.
  if (p.get_len() > 0) {
    const std::string saved = "/tmp/marvitel-fuzz-" + std::to_string(getpid()) + "-saved.dat";
    p.save_as(saved.c_str());
    profili back;
    back.import_ascii(saved.c_str(), 2, ' ');
    if (back.get_len() != p.get_len()) __builtin_trap();
    for (int i = 0; i < p.get_len(); ++i)
      if (back.get_x(i) != p.get_x(i) || back.get_y(i) != p.get_y(i)) __builtin_trap();
  }
  p.import_row(path.c_str());
  proflist list;
  list.import_serie(path.c_str());
  read_number_pairs(path.c_str(), p);
  return 0;
}
