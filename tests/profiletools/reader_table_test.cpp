// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's File menu reads every variant of its text tables (byte-order mark, line ends,
// blank lines, tabs, last line's end, upper-case name) as the plain file, and refuses a malformed
// line with a message naming it, adding nothing to the list.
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
#include "tests/profiletools/workbench_fixture.h"
#include "tests/support/text_variants.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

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
        if (questions) questions();
        (w->*h)(nullptr);
      }
      std::string s;
      for (int i = 0; i < count(); ++i) s += dump(at(i)) + "\n";
      while (count() > 1) list().remove(count() - 1);
      return s;
    };
  };
  const std::vector<reader_row> rows = {
      {"import profile, two columns under a header", "energy counts\n1 5\n2 6.5\n3 -7\n", "spec.txt", opts("4 x"),
       through(&Tprofchooser::importprofile1Click)},
      {"import profile, two columns", "1 5\n2 6.5\n3 -7\n", "plain.dat", opts("4 5 6"),
       through(&Tprofchooser::importprofile1Click)},
      // One number a line: the "dx=" question gives x a step of 0.5.
      {"import profile, one column and a step", "5\n6\n7\n", "one.dat", opts("8 9"),
       through(&Tprofchooser::importprofile1Click, [] { answer({"0.5"}, {0, -1, 0}); })},
      {"import serie", "x a b\n0 1 2\n1 3 4\n2 5 6\n", "serie.dat", opts("3 x 7"),
       through(&Tprofchooser::importserie1Click)},
      {"import col as profi", "x a b\n0 1 2\n1 3 4\n2 5 6\n", "cols.txt", opts("3 x 7"),
       through(&Tprofchooser::importcolasprofi1Click)},
      // The first line is the row; the lines after it are not read.
      {"import rows as profi", "1 2 3.5 -4\n", "row.txt", opts(""), through(&Tprofchooser::importrowsasprofi1Click)},
  };
  check_rows(rows);
}
