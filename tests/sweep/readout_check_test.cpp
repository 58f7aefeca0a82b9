// SPDX-License-Identifier: GPL-3.0-or-later
// The read-out check of the sweep: which texts hold a number that is not finite, and which
// refusals may quote one.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/sweep/readout_check.h"

namespace sweep {
namespace {

TEST(ReadoutCheck, FindsNonFiniteNumbersAsTheyArePrinted) {
  struct text_case {
    const char* text;
    std::vector<std::string> found;
  };
  // What printf writes for NaN and infinity in %f, %e, %g and %E, alone, signed, glued to a unit
  // or an exponent; words that merely begin with the letters are not numbers.
  const text_case cases[] = {
      {"mean=nan sigma=-nan", {"nan", "-nan"}},
      {"max = INF, min = -inf", {"INF", "-inf"}},
      {"Cross_corr: NAN", {"NAN"}},
      {"x0= 1.500e+00 y0=nan", {"nan"}},
      {"f -> infA", {"infA"}},
      {"pix=nannm", {"nannm"}},
      {"peak at nane+00", {"nane"}},
      {"1.5enan", {"enan"}},
      {"value -nan(0x8000)", {"-nan"}},
      {"infinity", {"infinity"}},
      {"(nan,inf)", {"nan", "inf"}},
      {"information about the nanometre scale, infinite", {}},
      {"Nancy banana info nano", {}},
      {"entropy = 4.25 bits, 1e+40", {}},
  };
  for (const text_case& c : cases) EXPECT_EQ(non_finite_numbers(c.text), c.found) << c.text;
}

bool says_no(const std::string& m) { return m.find("not a number") != std::string::npos; }

TEST(ReadoutCheck, ARefusalMayQuoteOnlyTheBadInputItWasGiven) {
  printed p;
  p.messages = {"[guarda] \"'nan' is not a number\"", "[guarda] \"mean = nan\""};
  p.console = "[guarda] 'nan' is not a number\n[guarda] mean = nan\nsigma = inf\n";
  // Typed "nan": its refusal is excused, the read-out "mean = nan" is not (the console's echo of a
  // box is the box's); "sigma = inf" quotes nothing typed.
  const std::vector<std::string> typed = readout_faults(p, given{"nan", false}, says_no);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_NE(typed[0].find("a message box shows \"nan\": mean = nan"), std::string::npos) << typed[0];
  EXPECT_NE(typed[1].find("the console shows \"inf\": sigma = inf"), std::string::npos) << typed[1];
  // Nothing typed: the refusal too quotes a NaN the case never gave; with a NaN operand it may.
  EXPECT_EQ(readout_faults(p, given{}, says_no).size(), 3u);
  EXPECT_EQ(readout_faults(p, given{"", true}, says_no).size(), 2u);
  // A read-out that changed is checked, one that stood as it was is not.
  printed r;
  r.before = {{"profchooser > notem line 1", "peak nan"}, {"Form1 > StatusBar1 panel 1", "x"}};
  r.after = {{"profchooser > notem line 1", "peak nan"}, {"Form1 > StatusBar1 panel 1", "d = -inf"}};
  r.shown = {{"scannings > psx", "nan"}};
  const std::vector<std::string> read = readout_faults(r, given{}, says_no);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NE(read[0].find("Form1 > StatusBar1 panel 1 shows \"-inf\""), std::string::npos) << read[0];
  EXPECT_NE(read[1].find("scannings > psx shows \"nan\""), std::string::npos) << read[1];
}

TEST(ReadoutCheck, ConsoleCaptureTakesStdoutAndStderrAndPassesThemOn) {
  ::testing::internal::CaptureStdout();
  std::string text;
  {
    console_capture capture;
    std::printf("out %g\n", 1.5);
    std::fprintf(stderr, "err line\n");
    std::cout << "stream\n";
    text = capture.finish();
  }
  const std::string passed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("out 1.5\n"), std::string::npos);
  EXPECT_NE(text.find("err line\n"), std::string::npos);
  EXPECT_NE(text.find("stream\n"), std::string::npos);
  EXPECT_EQ(passed, text);
}

}  // namespace
}  // namespace sweep
