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
#include "tests/support/text_variants.h"
#include "analysis/max_list.h"

namespace {

namespace tv = textvariants;

struct reader_row {
  std::string format;
  std::string plain;
  std::string file;
  tv::options options;
  // Reads the file at path into a store in a known state and returns the store's whole content
  // as text; with an empty path the untouched store is returned.
  std::function<std::string(const std::string& path)> read;
  // False where the reader opens a fixed name, so there is no other spelling of it to try.
  bool upper_case = true;
};

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool names_line(const std::string& console, int line) {
  return std::regex_search(console, std::regex("line " + std::to_string(line) + "([^0-9]|$)"));
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string(1, c);
  return out;
}

// Runs every variant of every row; message boxes are answered Ok and their text kept on the console.
void check_rows(const std::vector<reader_row>& rows) {
  headless::Responder& responder = headless::responder();
  responder.fallback = [](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
    if (kind != headless::Answer::Message) return std::nullopt;
    headless::Answer a;
    a.kind = headless::Answer::Message;
    a.result = ui::mrOk;
    return a;
  };
  for (const reader_row& r : rows) {
    const std::string untouched = r.read("");
    auto run = [&](const std::string& name, const std::string& text, std::string& console) {
      std::remove(r.file.c_str());
      std::remove(tv::upper_extension(r.file).c_str());
      write_file(name, text);
      ::testing::internal::CaptureStdout();
      const std::string result = r.read(name);
      console = ::testing::internal::GetCapturedStdout();
      return result;
    };
    std::string console;
    const std::string plain = run(r.file, r.plain, console);
    ASSERT_NE(plain, untouched) << r.format << ": the plain file reads nothing\n" << console;
    for (const tv::variant& v : tv::variants_of(r.plain, r.options)) {
      const std::string got = run(r.file, v.text, console);
      if (v.must_refuse) {
        EXPECT_EQ(got, untouched) << r.format << ", " << v.name << ": a refused file changed the store";
        EXPECT_TRUE(names_line(console, v.bad_line))
            << r.format << ", " << v.name << ": the refusal does not name line " << v.bad_line << "\n" << console;
      } else {
        EXPECT_EQ(got, plain) << r.format << ", " << v.name << " (" << printable(v.text) << ")\n" << console;
      }
    }
    if (!r.upper_case) continue;
    const std::string upper = tv::upper_extension(r.file);
    std::string expected = plain;
    replace_all(expected, r.file, upper);
    EXPECT_EQ(run(upper, r.plain, console), expected) << r.format << ", upper-case name " << upper << "\n" << console;
  }
  responder.fallback = nullptr;
}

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
       opts(2, "3 40 42 70 -1 -1"),
       [](const std::string& path) {
         max_list list;
         list.add(1, 2, 3);
         if (!path.empty()) list.read_file(path);
         return dump(list);
       }},
  };
  check_rows(rows);
}
