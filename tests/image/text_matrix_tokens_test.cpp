// SPDX-License-Identifier: GPL-3.0-or-later
// A text matrix opened through File > open image (the raw dialog with "ascii" ticked): every token
// must be one plain finite number, as numpy.loadtxt takes it; any other token refuses the file with
// a message naming its line, and the archive is left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;

namespace {

class TextMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    form = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    EXPECT_EQ(mt::unused_answers(), "");
    mt::clear_answers();
    form->Free();
  }
  // Opens path as a 2 x 2 text matrix through the file menu; a refusal containing message is
  // expected when one is given.
  void open(const std::string& path, const std::string& message = "") {
    mt::respond_open_file(path);
    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      q.answer1->SetText("2");
      q.answer2->SetText("2");
      q.answer3->SetText("0");
      int states[5];
      q.get_checks(states);
      states[2] = 1;  // ascii
      q.set_checks(states);
    });
    if (!message.empty()) mt::respond_message(ui::mrOk, message);
    ::testing::internal::CaptureStdout();
    form->OpenExpImage1Click(nullptr);
    ::testing::internal::GetCapturedStdout();
  }
  TForm1* form = nullptr;
};

}  // namespace

TEST_F(TextMatrix, TokensThatAreNoPlainNumberRefuseTheFileNamingTheLine) {
  // Each of these makes numpy.loadtxt raise ValueError ("could not convert string to float"); the
  // last two are numbers beyond the float range or not finite.
  const std::vector<std::string> bad = {"abc", "5abc", "1.5.2", "7e", "0x10", "nan", "-inf", "1e40", "--1", "1e", ".", "+"};
  const int before = form->archive.count();
  for (const std::string& token : bad) {
    SCOPED_TRACE(token);
    std::ofstream("m.txt") << "1 2\n3 " << token << "\n";
    open("m.txt", "line 2 holds \"" + token + "\"");
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(TextMatrix, PlainNumbersReadAsNumpyReadsThem) {
  // numpy.loadtxt of this text gives [[-1.5, 2e-3], [30, 0.25]] (exponents, signs, a point alone).
  std::ofstream("m.txt") << "-1.5 +2e-3\n3E1 .25\n";
  const int before = form->archive.count();
  open("m.txt");
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& m = form->archive.get_arg(1);
  EXPECT_FLOAT_EQ(m.re[0][0], -1.5f);
  EXPECT_FLOAT_EQ(m.re[0][1], 2e-3f);
  EXPECT_FLOAT_EQ(m.re[1][0], 30.0f);
  EXPECT_FLOAT_EQ(m.re[1][1], 0.25f);
}

TEST(NumberToken, IntegerTokensAreDigitsWithinTheIntRange) {
  const struct {
    const char* token;
    bool ok;
    int value;
  } cases[] = {{"12", true, 12},          {"-7", true, -7},   {" +3 ", true, 3},      {"5.0", false, 0},
               {"1e3", false, 0},         {"5abc", false, 0}, {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
               {"", false, 0},            {"0x10", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    int v = 99;
    EXPECT_EQ(read_number_token(c.token, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99);
  }
}
