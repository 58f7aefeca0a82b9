// SPDX-License-Identifier: GPL-3.0-or-later
// Every text reader of curves against the ways a file can be written without changing what it
// says (byte-order mark, line ends, blank lines, tabs, last line's end, upper-case name): each
// reads as the plain file, and a malformed line is refused naming its line with the curve or
// list left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "profile/profili.h"
#include "profile/proflist.h"
#include "profiletools/profile_pairs.h"
#include "tests/support/reader_table.h"
#include "tests/support/text_variants.h"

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

std::string dump(const proflist& l) {
  std::string s;
  for (int i = 0; i < l.get_count(); ++i) s += dump(l.get_item(i)) + "\n";
  return s;
}

// A curve that no file of the table holds.
profili before() {
  profili p;
  p.add_point(7, 7);
  p.set_name("before");
  return p;
}

tv::options opts(std::size_t free_from, std::string malformed, bool tabs = true) {
  tv::options o;
  o.free_from = free_from;
  o.comment = "";  // none of these formats has a comment mark
  o.malformed = std::move(malformed);
  o.tabs = tabs;
  return o;
}

// Two columns with the given separator, as import profile's "dx=" fallback reads them.
std::function<std::string(const std::string&)> ascii(char separator) {
  return [separator](const std::string& path) {
    profili p = before();
    if (!path.empty()) p.import_ascii(path.c_str(), 2, separator);
    return dump(p);
  };
}

}  // namespace

TEST(ProfileReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  const std::vector<reader_row> rows = {
      {"table column, header names the curve", "energy counts\n1 5\n2 6.5\n3 -7\n", "counts.dat", tv::with_header(opts(0, "4 x"), 1),
       [](const std::string& path) {
         profili p = before();
         if (!path.empty()) p.import_column(path.c_str(), 2);
         return dump(p);
       }},
      {"table column 3 without header", "1 2 3\n4 5 6\n7 8 9\n", "three.txt", opts(0, "10 11"),
       [](const std::string& path) {
         profili p = before();
         if (!path.empty()) p.import_column(path.c_str(), 3);
         return dump(p);
       }},
      // A row with a third value would give its x to the next row.
      {"two columns, blank separator", "1 10\n2 20\n3 30\n", "spec.dat", opts(0, "4 40 7"), ascii(' ')},
      {"two columns, tab separator", "1\t10\n2\t20\n3\t30\n", "tabbed.dat", opts(0, "4\tx"), ascii('\t')},
      {"two columns, comma separator", "1,10\n2,20\n3,30\n", "comma.dat", opts(0, "4,"), ascii(',')},
      {"one column with a step", "5\n6\n7\n", "one.dat", tv::uncut(opts(0, "8 9")),
       [](const std::string& path) {
         profili p = before();
         if (path.empty()) return dump(p);
         profili read;
         const int r = read.import_ascii(path.c_str(), 2, ' ');
         if (r < 0 && r != profile_file_unreadable && r != profile_file_malformed) {
           read.init_uniform(-r, 0.5, 0.0);
           if (read.import_ascii(path.c_str(), 1, ' ') >= 0) p = read;
         }
         return dump(p);
       }},
      {"two columns, line end given", "1 10\n2 20\n3 30\n", "alt.dat", opts(0, "x 40"),
       [](const std::string& path) {
         profili p = before();
         if (!path.empty()) p.import_ascii_alt(path.c_str(), 2, '\n');
         return dump(p);
       }},
      // Only the first line that holds something is the row, so the malformed line goes first; the
      // lines after it are not read. A row cut short is a shorter row.
      {"row", "1 2 3.5 -4\n", "row.txt", tv::malformed_first(tv::uncut(opts(0, "1 2 abc -4"))),
       [](const std::string& path) {
         profili p = before();
         if (!path.empty()) p.import_row(path.c_str());
         return dump(p);
       }},
      {"series table", "x a b\n0 1 2\n1 3 4\n2 5 6\n", "tab.dat", tv::with_header(opts(0, "3 x 7"), 1),
       [](const std::string& path) {
         proflist l;
         l.add(before());
         if (!path.empty()) l.import_serie(path.c_str());
         return dump(l);
       }},
      {"numbers in pairs", "0 1\n2 3\n4 5\n", "pairs.dat", opts(0, "x 7"),
       [](const std::string& path) {
         profili p = before();
         if (!path.empty()) {
           profili read;
           if (read_number_pairs(path.c_str(), read) > 0) p = read;
         }
         return dump(p);
       }},
  };
  check_rows(rows);
}
