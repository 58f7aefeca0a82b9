// SPDX-License-Identifier: GPL-3.0-or-later
// Every text format the suite's programs read, against the ways a file can differ from its plain
// form: each variant reads exactly as the plain file does, or (a malformed line) is refused with a
// reason naming the line. The crystal file is read through nolt2, the program that reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "suite/common/answers.h"
#include "tests/support/paths.h"
#include "tests/support/text_variants.h"

namespace {

void write_file(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

struct outcome {
  bool read = false;
  std::string result;  // every value read, in a fixed form
  std::string reason;  // the refusal's reason
};

struct format_row {
  const char* format;
  std::string plain;
  const char* file_name;
  textvariants::options options;
  std::function<outcome(const std::string& path)> read;
  // For formats without a free place for the generic malformed line: a bad line put in at this
  // 0-based index (empty: none).
  std::string bad_line;
  std::size_t bad_at = 0;
  // The result of reading the header alone, where an empty store means something.
  std::optional<std::string> empty = std::nullopt;
};

// An answer file as the programs take it: a name, a pair of whole numbers, three numbers, y/n.
outcome read_answers(const std::string& path) {
  outcome o;
  std::string text;
  if (!suite::read_whole_file(path, text)) return o;
  try {
    suite::answers a("reader", text);
    std::ostringstream s;
    s.precision(17);
    s << a.line("a file name") << '|';
    for (double v : a.numbers(2, "two counts", true)) s << v << ' ';
    for (double v : a.numbers(3, "three numbers")) s << v << ' ';
    s << a.yes_no("y or n") << '|' << a.at_end();
    o.result = s.str();
    o.read = true;
  } catch (const suite::exit_error& e) {
    o.reason = e.reason;
  }
  return o;
}

const char* kAnswersPlain = "cella1.dat\n16 32\n0.5 -2 3e1\ny\n";

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The crystal file nolt1 writes and nolt2 reads: primitive copper, limits 1 1 1 and their 27
// reflections (nolt2 computes its own structure factors; the listed ones only show the file whole).
std::string crystal_plain() {
  std::string text =
      "marvitel crystal 1\nkv 200\ncell 3.61 3.61 3.61 90 90 90\ngroup 221\nlimits 1 1 1\natoms 1\n"
      "29 1 0.005 0 0 0\nreflections 27\n";
  for (int h = -1; h <= 1; ++h)
    for (int k = -1; k <= 1; ++k)
      for (int l = -1; l <= 1; ++l)
        text += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " 1.5e+00 -2.5e-01\n";
  return text;
}

// nolt2's run on the crystal file, two beams at the Bragg condition of (100): its result file, or
// its one-line reason.
outcome read_crystal(const std::string& path) {
  outcome o;
  if (path != "Cu1.ug") std::filesystem::copy_file(path, "Cu1.ug", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove("nolt2000.blo");
  write_file("answers.txt", "proj\nCu1\n200,0\n0,0,1\n-0.5,0,0\n2\n*\n");
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite("nolt2"), {}, "answers.txt", "console.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  o.read = status == 0;
  o.reason = slurp("stderr.txt");
  o.result = o.read ? slurp("nolt2000.blo") : "";
  return o;
}

std::vector<format_row> formats() {
  // An answer per line in a fixed order: a blank line is an answer, and there is no comment mark.
  textvariants::options answers;
  answers.comment = "";
  answers.free_from = textvariants::lines_of(kAnswersPlain).size();
  answers.header_lines = 0;
  answers.last_record = 2;

  textvariants::options crystal_options;
  crystal_options.malformed = "29 1 0.5";
  crystal_options.header_lines = 8;
  crystal_options.count_line = 7;

  return {
      {"answer file", kAnswersPlain, "stem_th", answers, read_answers, "2 x", 1},
      // nolt2 builds the crystal file's name from its answers (".ug" added), and a program takes
      // its answers from standard input: for neither does the extension choose the reader.
      {"crystal file", crystal_plain(), "Cu1.ug", crystal_options, read_crystal, "", 0},
  };
}

TEST(SuiteReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  for (const format_row& row : formats()) {
    SCOPED_TRACE(row.format);
    write_file(row.file_name, row.plain);
    const outcome plain = row.read(row.file_name);
    ASSERT_TRUE(plain.read) << plain.reason;
    std::vector<textvariants::variant> variants = textvariants::variants_of(row.plain, row.options);
    if (!row.bad_line.empty()) {
      std::vector<std::string> lines = textvariants::lines_of(row.plain);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(row.bad_at), row.bad_line);
      variants.push_back({"bad line " + std::to_string(row.bad_at + 1), textvariants::joined(lines, "\n"), true,
                          static_cast<int>(row.bad_at + 1)});
    }
    for (const textvariants::variant& v : variants) {
      SCOPED_TRACE(v.name);
      write_file(row.file_name, v.text);
      const outcome got = row.read(row.file_name);
      if (v.may_be_empty) {
        if (got.read) {
          EXPECT_TRUE(row.empty && got.result == *row.empty) << "reads as " << got.result;
        } else {
          EXPECT_FALSE(got.reason.empty()) << "refused without a word";
        }
        continue;
      }
      if (!v.must_refuse) {
        EXPECT_TRUE(got.read) << got.reason;
        EXPECT_EQ(got.result, plain.result);
        continue;
      }
      EXPECT_FALSE(got.read);
      EXPECT_TRUE(textvariants::names_place(got.reason, v)) << got.reason;
    }
    const std::string upper = textvariants::upper_extension(row.file_name);
    write_file(upper, row.plain);
    EXPECT_EQ(row.read(upper).result, plain.result) << upper;
  }
}

}  // namespace
