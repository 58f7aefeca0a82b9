// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering-factor table against the ways it can be written without changing what it says:
// each variant reads as the plain file, and a malformed line is refused naming its line with no
// table loaded.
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
#include "foundation/scattering.h"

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

tv::options opts(std::size_t free_from, std::string malformed, std::string comment = "") {
  tv::options o;
  o.free_from = free_from;
  o.comment = std::move(comment);
  o.malformed = std::move(malformed);
  return o;
}

}  // namespace

TEST(FoundationReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  // Two free header lines, then per element a "Z=" line and three lines of four 17-character fields.
  const std::string table =
      "Electron scattering factors\n"
      "each element: a1 b1 a2 b2 / a3 b3 c1 d1 / c2 d2 c3 d3\n"
      "Z=1,  chisq=0.000000\n"
      " 4.2029832000e-03 2.2535088800e-01 6.2776250500e-02 2.2536695000e-01\n"
      " 3.0090734700e-02 2.2533175600e-01 6.7775669500e-02 4.3885400100e+00\n"
      " 3.5660924000e-03 4.0388482300e-01 2.7613581500e-02 1.4449016600e+00\n"
      "Z=2,  chisq=0.000000\n"
      " 1.8754400000e-05 2.1242799700e-01 4.1059580000e-04 3.3221227900e-01\n"
      " 1.9630005900e-01 5.1732515200e-01 8.3601574000e-03 3.6666823900e-01\n"
      "-2.5000000000e-02 1.2345678900e+00 2.0000000000e-02 1.0000000000e+00\n";
  const std::vector<reader_row> rows = {
      // The file's name is fixed. The two header lines are free text. The elements' rows are
      // independent: a malformed line marks its element missing with a warning naming the line
      // (tested below), so it has no place in this table.
      {"scattering factors", table, "fparams.dat", opts(2, ""),
       [](const std::string& path) {
         unload_fe_table();
         std::string s = "not loaded";
         if (!path.empty() && ReadfeTable() >= 0) {
           char text[120];
           s.clear();
           for (int z = 1; z <= 2; ++z)
             for (const double q2 : {0.0, 0.5, 4.0}) {
               std::snprintf(text, sizeof text, " %.17g", fe_of_q2(z, q2));
               s += text;
             }
         }
         unload_fe_table();
         return s;
       },
       false},
  };
  check_rows(rows);
}

TEST(FoundationReaderTable, AMalformedParameterLineIsNamedAndOnlyItsElementIsMissing) {
  const std::string good = " 1.0000000000e+00 2.0000000000e+00 0.0000000000e+00 1.0000000000e+00\n";
  std::ofstream("fparams.dat", std::ios::binary)
      << "Z=1,  chisq=0\r\n" + good + "\r\n" + good + good + "Z=2,  chisq=0\n" + good + "1.0 2.0\n" + good;
  unload_fe_table();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadfeTable(), 2);
  // f(0) = a1/b1 + a2/b2 + a3/b3 + c1 + c2 + c3 = 1/2 + 0 + 1/2 + 0 + 1 + 0 per row above.
  EXPECT_NEAR(fe_of_q2(1, 0), 2.0, 1e-12);
  EXPECT_EQ(fe_of_q2(2, 0), -1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("incomplete parameters for Z= 2 in ReadfeTable(): line 8 "), std::string::npos) << out;
  unload_fe_table();
}
