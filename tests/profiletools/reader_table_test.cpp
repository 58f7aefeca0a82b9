// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's File menu reads every variant of its text tables (byte-order mark, line ends,
// blank lines, tabs, last line's end, upper-case name) as the plain file, and refuses a malformed
// line with a message naming it, adding nothing to the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "foundation/text_lines.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "tests/profiletools/workbench_fixture.h"
#include "tests/support/reader_table.h"
#include "tests/support/text_variants.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

namespace tv = textvariants;

using namespace readertable;

std::string dump(const profili& p) {
  std::string s = std::string(p.name_text()) + " [" + std::to_string(p.get_len()) + "]";
  char text[80];
  for (int i = 0; i < p.get_len(); ++i) {
    std::snprintf(text, sizeof text, " (%.17g %.17g)", p.get_x(i), p.get_y(i));
    s += text;
  }
  return s;
}

tv::options opts(std::string malformed) {
  tv::options o;
  o.comment = "";  // the tables have no comment mark
  o.malformed = std::move(malformed);
  return o;
}

}  // namespace

TEST_F(Workbench, FileMenuReadsEveryVariantOfItsTablesOrRefusesNamingTheLine) {
  Tprofchooser* w = open();
  put(curve("before", 2, [](int i) { return i; }, [](double x) { return 7 * x; }));
  // The shared list after the command chosen with the file; the untouched list for an empty path.
  auto through = [this, w](handler_fn h, std::function<void()> questions = {}) {
    return [this, w, h, questions](const std::string& path) {
      if (!path.empty()) {
        mt::respond_open_file(path);
        // A file without a line that holds something is refused before any question.
        std::vector<std::string> lines;
        read_text_lines(path, lines);
        const bool empty = std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return line_tokens(l).empty(); });
        if (questions && !empty) questions();
        (w->*h)(nullptr);
      }
      std::string s;
      for (int i = 0; i < count(); ++i) s += dump(at(i)) + "\n";
      while (count() > 1) list().remove(count() - 1);
      return s;
    };
  };
  const std::vector<reader_row> rows = {
      {"import profile, two columns under a header", "energy counts\n1 5\n2 6.5\n3 -7\n", "spec.txt", tv::with_header(opts("4 x"), 1),
       through(&Tprofchooser::importprofile1Click)},
      {"import profile, two columns", "1 5\n2 6.5\n3 -7\n", "plain.dat", opts("4 5 6"),
       through(&Tprofchooser::importprofile1Click)},
      // One number a line: the "dx=" question gives x a step of 0.5.
      {"import profile, one column and a step", "5\n6\n7\n", "one.dat", tv::uncut(opts("8 9")),
       through(&Tprofchooser::importprofile1Click, [] { answer({"0.5"}, {0, -1, 0}); })},
      {"import serie", "x a b\n0 1 2\n1 3 4\n2 5 6\n", "serie.dat", tv::with_header(opts("3 x 7"), 1),
       through(&Tprofchooser::importserie1Click)},
      {"import col as profi", "x a b\n0 1 2\n1 3 4\n2 5 6\n", "cols.txt", tv::with_header(opts("3 x 7"), 1),
       through(&Tprofchooser::importcolasprofi1Click)},
      // The first line that holds something is the row, so the malformed line goes first; the lines
      // after it are not read. A row cut short is a shorter row.
      {"import rows as profi", "1 2 3.5 -4\n", "row.txt", tv::malformed_first(tv::uncut(opts("1 2 abc -4"))),
       through(&Tprofchooser::importrowsasprofi1Click)},
  };
  check_rows(rows);
}
