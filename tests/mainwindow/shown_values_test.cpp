// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that propose a stored or measured value show every digit of it, so that Ok without an
// edit keeps (or takes) the value itself, not a rounded one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mainwindow/quest_form.h"
#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

class ShownValues : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    put("plain", 64, 96, [](int i, int j) { return (i + j) % 2 == 0 ? 0.5124 : 0.4876; });
  }
  std::string click(const char* name) {
    ui::MenuItem* item = form->MainMenu1->find_item(name);
    EXPECT_NE(item, nullptr) << name;
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ShownValues, SetBackgroundOkWithoutAnEditKeepsTheLevel) {
  arg1().set_background(1.5e-5f);
  auto shown = std::make_shared<std::string>();
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [shown](Tquest_form& q) { *shown = q.answer1->Text(); });
  click("setbackground2");
  EXPECT_EQ(*shown, "1.5e-05");
  EXPECT_EQ(arg1().get_background(), 1.5e-5f);
}

TEST_F(ShownValues, CentreOkWithoutAnEditKeepsTheCentre) {
  arg1().centre[0] = 1234.5677f;
  arg1().centre[1] = 0.1f;
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    for (int k = 0; k < 5; k++) q.checks[k]->SetChecked(false);  // no rule: the typed centre
  });
  click("centre1");
  EXPECT_EQ(arg1().centre[0], 1234.5677f);
  EXPECT_EQ(arg1().centre[1], 0.1f);
}

// A checkerboard of 0.5 +- 0.0124 over a background of 0.1 with 1 count per grey level (header 30
// = 0.2, 5 counts per unit each): nexp = ((0.5 - 0.1) / 0.0124)^2 = 1040.58 by the closed form
// (1040.41 with the sample deviation). SIG shown as " 0.01" gave 1600.
TEST_F(ShownValues, PromptedGainCurveTakesTheMeasuredSigma) {
  arg1().set_background(0.1f);
  arg1().set_param(0.2f, 30);
  auto shown = std::make_shared<std::string>();
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [shown](Tquest_form& q) { *shown = q.answer1->Text(); });
  const std::string out = click("rescaleusingprofile1");
  EXPECT_NEAR(std::strtod(shown->c_str(), nullptr), 0.0124, 1e-6) << *shown;
  const size_t at = out.find("nexp =");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NEAR(std::strtod(out.c_str() + at + 6, nullptr), 1040.5, 1.0) << out;
}

}  // namespace
