// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench questions read each answer with its kind (whole number or real) and the range the
// command can use: a refused answer names the field, and the profile list is left as it was.
#include <string>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

// y = i on x = i, i = 0 .. n - 1.
profili ramp(int n) {
  return curve("ramp", n, [](int i) { return static_cast<double>(i); }, [](double x) { return x; });
}

// The name and points of every curve of the list.
std::vector<std::string> snapshot(proflist& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.get_count(); ++i) {
    const profili& p = list.get_item(i);
    std::string s = std::string(p.name_text()) + ":" + std::to_string(p.get_len());
    for (int k = 0; k < p.get_len(); ++k) s += " " + std::to_string(p.get_x(k)) + "," + std::to_string(p.get_y(k));
    out.push_back(s);
  }
  return out;
}

}  // namespace

class WorkbenchAnswers : public Workbench {
 protected:
  void start(int points) {
    list().clear();
    put(ramp(points));
    if (w == nullptr) w = open();
    w->arg1 = 0;
    w->arg2 = -1;
    select(w, {0});
  }
  void click(const char* item) {
    ui::MenuItem* m = w->MainMenu1->find_item(item);
    ASSERT_NE(m, nullptr) << item;
    ::testing::internal::CaptureStdout();
    m->Click();
    ::testing::internal::GetCapturedStdout();
  }
  Tprofchooser* w = nullptr;
};

// Every bad answer through a few real fields of each kind: whole-number counts and degrees, a real
// fraction, a single-precision level.
TEST_F(WorkbenchAnswers, BadAnswersAreRefusedNamingTheFieldAndChangeNothing) {
  struct Field {
    const char* item;
    std::vector<std::string> answers;  // "?" stands for the answer under test
    const char* label;
  };
  const std::vector<Field> fields = {
      {"multigauss1", {"0", "?"}, "N"},          // whole number from 1 to 33
      {"haussspect1", {"1", "?"}, "N"},          // whole number from 1 to 33
      {"polinomial2", {"?"}, "degree"},          // whole number below the 21 points
      {"rebin1", {"?", "0", "0"}, "n bin"},      // whole number up to the 21 points
      {"segregation1", {"?", "1"}, "segr efficency"},  // fraction from 0 to 1
      {"saturation1", {"?", "1", "255", "0.8"}, "backbround"},  // stored in single precision
  };
  struct Bad {
    std::string text;
    const char* whole;  // the refusal of a whole-number field
    const char* real;   // of the fraction and the single-precision level ("" accepted)
  };
  const std::vector<Bad> bad = {
      {"abc", "\"abc\" is not a number", "\"abc\" is not a number"},
      {"5abc", "\"5abc\" is not a number", "\"5abc\" is not a number"},
      {"1.5.2", "\"1.5.2\" is not a number", "\"1.5.2\" is not a number"},
      {"0x10", "\"0x10\" is not a number", "\"0x10\" is not a number"},
      {"2.7", "\"2.7\" must be a whole number", "\"2.7\" is out of range"},
      {"1e9", "\"1e9\" is out of range", "\"1e9\" is out of range"},
      {"1e40", "\"1e40\" is out of range", "\"1e40\" is"},
      {"nan", "\"nan\" is not a finite number", "\"nan\" is not a finite number"},
      {"-1", "\"-1\" is out of range", "\"-1\" is out of range"},
      {"", "the field is empty", "the field is empty"},
  };
  for (const Field& f : fields)
    for (const Bad& b : bad) {
      const bool whole = std::string(f.item) != "segregation1" && std::string(f.item) != "saturation1";
      const bool single = std::string(f.item) == "saturation1";
      // The level takes any value a float holds: 2.7 and -1 are levels, 1e9 too.
      if (single && (b.text == "2.7" || b.text == "-1" || b.text == "1e9")) continue;
      SCOPED_TRACE(std::string(f.item) + " \"" + b.text + "\"");
      start(21);
      const std::vector<std::string> before = snapshot(list());
      std::vector<std::string> answers = f.answers;
      for (std::string& a : answers)
        if (a == "?") a = b.text;
      answer(answers);
      const std::string expected = std::string(f.label) + ": " +
                                   (single && b.text == "1e40" ? "\"1e40\" is beyond single precision"
                                    : whole                   ? b.whole
                                                              : b.real);
      mt::respond_message(ui::mrOk, expected);
      click(f.item);
      EXPECT_EQ(snapshot(list()), before);
      EXPECT_EQ(mt::unused_answers(), "");
    }
}

// multigauss and gaussspect with N "1e9" fitted one term; the degree "2.7" fitted degree 2, and
// "2147483647" overflowed the coefficient count and ended the program.
TEST_F(WorkbenchAnswers, CountsAndDegreesThatNoFitCanUseAreRefused) {
  const struct {
    const char* item;
    std::vector<std::string> answers;
    const char* message;
  } cases[] = {
      {"multigauss1", {"0", "1e9"}, "N: \"1e9\" is out of range; give a whole number from 1 to 33"},
      {"haussspect1", {"1", "1e9"}, "N: \"1e9\" is out of range; give a whole number from 1 to 33"},
      {"polinomial2", {"2.7"}, "degree: \"2.7\" must be a whole number from 0 to 20"},
      {"polinomial2", {"2147483647"}, "degree: \"2147483647\" is out of range; give a whole number from 0 to 20"},
      {"polinomial2", {"21"}, "degree: \"21\" is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.answers.back());
    start(21);
    answer(c.answers);
    mt::respond_message(ui::mrOk, c.message);
    click(c.item);
    EXPECT_EQ(count(), 1);
  }
  // The process is alive and the highest degree the points allow still fits: 21 points of y = x
  // take degree 20, whose curve goes through every point.
  start(21);
  answer({"20"});
  click("polinomial2");
  ASSERT_EQ(count(), 2);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(last().get_y(i), i, 1e-6);
}

// rebin with "1e9" or "1e3" on 901 points returned the points unchanged, "7.5" binned by 7. A bin
// wider than the curve is refused; a whole bin is what numpy gives:
// [y[k:k+n].mean() for k in range(0, 901, n)], which for y = 0..900 and n = 100 is 49.5 + 100 k
// for k = 0..8 and 900 for the last, one-point bin.
TEST_F(WorkbenchAnswers, RebinTakesAWholeBinWithinThePoints) {
  for (const char* bad : {"1e9", "1e3", "7.5", "902"}) {
    SCOPED_TRACE(bad);
    start(901);
    answer({bad, "0", "0"}, {0});
    mt::respond_message(ui::mrOk, std::string("n bin: \"") + bad + "\"");
    click("rebin1");
    EXPECT_EQ(count(), 1);
  }
  start(901);
  answer({"1e2", "0", "0"}, {0});
  click("rebin1");
  ASSERT_EQ(count(), 2);
  ASSERT_EQ(last().get_len(), 10);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(last().get_y(k), 49.5 + 100 * k, 1e-9) << k;
  EXPECT_NEAR(last().get_y(9), 900, 1e-9);
}
