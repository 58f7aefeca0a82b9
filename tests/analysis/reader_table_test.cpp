// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima file against the ways it can be written without changing what it says: each variant
// reads as the plain file, and a malformed line is refused naming its line with the list as it was.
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
#include "tests/support/reader_table.h"
#include "tests/support/text_variants.h"
#include "analysis/max_list.h"

namespace {

namespace tv = textvariants;

using namespace readertable;

tv::options opts(std::size_t free_from, std::string malformed, bool tabs = true) {
  tv::options o;
  o.free_from = free_from;
  o.comment = "";  // none of these formats has a comment mark
  o.malformed = std::move(malformed);
  o.tabs = tabs;
  return o;
}

std::string dump(const max_list& list) {
  std::string s = std::to_string(list.get_count()) + ":";
  char text[200];
  for (int i = 0; i < list.get_count(); ++i) {
    const maximas& m = list.at(i);
    std::snprintf(text, sizeof text, " (%.17g %.17g %.17g | %d %d %d)", m.position().x, m.position().y, m.get_param(0),
                  m.links[0], m.links[1], m.links[2]);
    s += text;
  }
  return s;
}

}  // namespace

TEST(MaximaReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  const std::vector<reader_row> rows = {
      // The count and the rule line are a fixed header; a maximum a line follows.
      {"maxima file", "3\n#####\n0 10.5 12 100 1 -1 2\n1 20 22.25 90.5 0 2 -1\n2 30 32 80 -1 -1 -1\n", "max.max",
       tv::with_count(opts(2, "3 40 42 70 -1 -1"), 0),
       [](const std::string& path) {
         max_list list;
         list.add(1, 2, 3);
         if (!path.empty()) list.read_file(path);
         return dump(list);
       }},
  };
  check_rows(rows);
}
