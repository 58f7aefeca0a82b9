// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's own checks of a refusal that did something and of readers behind open dialogs,
// on the kinds of fault they are there to catch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sweep/open_dialogs.h"
#include "tests/sweep/said_no.h"

namespace sweep {
namespace {

// A message that says nothing was done, with a result added or a field of its window changed, is a
// fault; the same message with nothing done, or a result with no such message, is none.
TEST(SaidNoCheck, NamesAMessageThatSaysNoWithAResultOrAChange) {
  const std::string outside =
      "Average rect: the selection (columns 200..210, rows 200..210) lies outside the 37 x 53 image: nothing done";
  const std::string cells = "the set-up needs 46000 x 1 cell repetitions, the Cells fields take 1 to 500: nothing set";
  struct check {
    std::string message;
    bool added;
    std::vector<std::string> changed;
    bool fault;
  } checks[] = {
      {outside, true, {}, true},
      {outside, false, {}, false},
      {cells, false, {"the window's field obj_aperture"}, true},
      {"loop: the thickness of 1e+09 A is beyond the sample: no run", false, {}, false},
      {"the mean of the selection is 3.5", true, {}, false},
  };
  for (const check& c : checks) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(!said_no::fault({c.message}, c.added, c.changed).empty(), c.fault);
  }
  EXPECT_EQ(said_no::changed_fields("a=1\nb=x\n", "a=1\nb=y\nc=2\n"), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(said_no::console_result("loading\naverage=5.666667 \n"), "\"average=5.666667 \"");
  EXPECT_EQ(said_no::console_result("no value here\n"), "");
}

// A reader that skips a malformed row adds a curve other than the well-formed file's: a fault; a
// refusal naming the line, or the same curve (a decimal comma read as a point), is none. An
// empty file is refused with any reason, never in silence.
TEST(OpenDialogCheck, CatchesAReaderThatSkipsAMalformedRow) {
  namespace od = open_dialogs;
  const od::outcome well{true, false, false, {}, "d1"};
  struct check {
    int variant;
    od::outcome got;
    bool fault;
  } checks[] = {
      {od::other_width, {true, false, false, {}, "d2"}, true},
      {od::not_a_number, {false, false, true, {"profile file p.dat: line 5 holds no number"}, ""}, false},
      {od::not_a_number, {false, false, true, {"profile file p.dat holds a bad value"}, ""}, true},
      {od::decimal_comma, {true, false, false, {}, "d1"}, false},
      {od::truncated_last_line, {false, false, false, {}, ""}, true},
      {od::empty_file, {false, false, true, {"the file is empty"}, ""}, false},
      {od::well_formed, {false, false, true, {"cannot read"}, ""}, true},
  };
  for (const check& c : checks) {
    SCOPED_TRACE(std::string(od::variant_name(c.variant)) + " " + c.got.digest);
    EXPECT_EQ(!od::faults(c.variant, well, c.got).empty(), c.fault);
  }
}

// The variants of the profile fixture (a header and eight rows of three columns): the fifth row
// (line 6) loses its last column, gets a word for its last number or a decimal comma; the last
// row loses its last column and its line end; the header alone is the first line.
TEST(OpenDialogCheck, ReaderVariantsOfTheProfileFixture) {
  namespace od = open_dialogs;
  const std::string dialog = "\"Open\" (filter \"dat file|*.dat|txt file|*.txt|all files|*.*\")";
  const std::vector<int> formats = od::fixtures_for(dialog);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(od::filter_index(dialog, formats[0]), 1);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sweep_open_dialogs_check";
  std::filesystem::create_directories(folder);
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  auto text_of = [&](int v) {
    std::ifstream in(od::write_variant(formats[0], v), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string plain = text_of(od::well_formed);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = plain;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  EXPECT_EQ(text_of(od::other_width), with("0.50 2.8794 2.25\n", "0.50 2.8794\n"));
  EXPECT_EQ(text_of(od::not_a_number), with("0.50 2.8794 2.25\n", "0.50 2.8794 abc\n"));
  EXPECT_EQ(text_of(od::decimal_comma), with("0.50 2.8794 2.25\n", "0.50 2.8794 2,25\n"));
  EXPECT_EQ(text_of(od::truncated_last_line), with("0.80 3.4174 3.00\n", "0.80 3.4174"));
  EXPECT_EQ(text_of(od::empty_file), "");
  EXPECT_EQ(text_of(od::header_only), "x intensity background\n");
  std::filesystem::current_path(back);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sweep
