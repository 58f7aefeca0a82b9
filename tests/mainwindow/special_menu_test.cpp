// SPDX-License-Identifier: GPL-3.0-or-later
// Special > Quarv run headless through the handlers: unwrapping, the inverse displacement (and its
// refusal of a too small map), the lift of negative phases and the thresholded phase.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;

namespace {

// Fixture that builds a headless main form per test and drives the Special > Quarv handlers,
// feeding images through the archive and reading results back with arg1.
class SpecialMenu : public ::testing::Test {
 protected:
  // The command-line image is set to one argument with an empty first argument before the form is
  // built, and stdout from construction is captured and dropped.
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override { form->Free(); }

  // Builds a one-plane image, or a two-plane image when im is given, filling it from the lambdas
  // as floats; returns the archive index from add_image.
  int put(const char* name, int rows, int columns, const std::function<double(int, int)>& re,
          const std::function<double(int, int)>& im = nullptr) {
    immagini image(rows, columns, im ? 2 : 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        image.re[i][j] = static_cast<float>(re(i, j));
        if (im) image.im[i][j] = static_cast<float>(im(i, j));
      }
    image.set_name(name);
    return form->archive.add_image(image);
  }
  // Handlers that take two images read the second from slot 1 of arg_index and arg_list.
  void set_arg2(int index) {
    form->archive.arg_index[1] = index;
    form->archive.arg_list[1] = 1;
  }
  // A caption that is not found fails the expectation, clicks nothing and returns an empty string.
  std::string run(const char* caption) {
    ui::MenuItem* item = find(form->MainMenu1->Items(), caption);
    EXPECT_NE(item, nullptr) << caption;
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // The item of the Special > Quarv submenu with this caption.
  static ui::MenuItem* find(ui::MenuItem* root, const std::string& caption) {
    for (int i = 0; i < root->Count(); i++) {
      ui::MenuItem* m = root->Items(i);
      if (m->Caption() == "Special")
        for (int k = 0; k < m->Count(); k++)
          if (m->Items(k)->Caption() == "Quarv")
            for (int q = 0; q < m->Items(k)->Count(); q++)
              if (m->Items(k)->Items(q)->Caption() == caption) return m->Items(k)->Items(q);
    }
    return nullptr;
  }
  // The tests read this as the image a handler has just appended.
  immagini& arg1() { return form->archive.get_arg(1); }

  TForm1* form = nullptr;
};

}  // namespace

TEST_F(SpecialMenu, UnwrapAppendsContinuousPhase) {
  // The gradient is 0.8 per row and 2.0 per column, both below pi, so the wrapped ramp is
  // recoverable; remainder wraps into [-pi, pi].
  put("ramp", 32, 20, [](int i, int j) { return std::remainder(0.8 * i + 2.0 * j, 2 * M_PI); });
  const int before = form->archive.count();
  run("Unwrap");
  ASSERT_EQ(form->archive.count(), before + 1);
  EXPECT_STREQ(arg1().name, "unwrap ramp");
  // Unwrapping fixes the phase only up to a constant, so each value is compared relative to the
  // corner.
  const double base = arg1().re[0][0];
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 20; j++) ASSERT_NEAR(arg1().re[i][j] - base, 0.8 * i + 2.0 * j, 1e-3);
}

TEST_F(SpecialMenu, UnwrapOfAWaveUnwrapsItsPhase) {
  // The wave 2 exp(0.5 i row) has the phase 0.5 row (closed form); its real plane 2 cos(0.5 row)
  // is no phase.
  put("wave", 40, 6, [](int i, int) { return 2 * std::cos(0.5 * i); }, [](int i, int) { return 2 * std::sin(0.5 * i); });
  run("Unwrap");
  // The result is a single real plane, the phase, not a two-plane complex image.
  ASSERT_EQ(arg1().type, 1);
  const double base = arg1().re[0][0];
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 6; j++) ASSERT_NEAR(arg1().re[i][j] - base, 0.5 * i, 1e-4) << i << "," << j;
}

TEST_F(SpecialMenu, UnwrapRefusesAPhaseWithANonNumber) {
  // A single NaN at row 7, column 9 is enough for the handler to refuse.
  put("ramp", 32, 20, [](int i, int j) { return i == 7 && j == 9 ? std::nan("") : std::remainder(0.8 * i + 2.0 * j, 2 * M_PI); });
  const int before = form->archive.count();
  // Queues the OK answer for the message containing this text; the archive must stay the same
  // size.
  marvitel::testing::respond_message(ui::mrOk, "not numbers");
  run("Unwrap");
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(SpecialMenu, InverseDisplacementMovesImageAndRefusesSmallMap) {
  // The image spans 1.0 over 16 rows: 3 pixels are 3 / 16 in length units.
  const int disp = put("disp", 16, 8, [](int, int) { return 3.0 / 16.0; });
  put("image", 16, 8, [](int i, int j) { return 10.0 * i + j; });
  set_arg2(disp);
  run("Inv disp");
  EXPECT_STREQ(arg1().name, "inv d image");
  // Row i holds source row i - 3: at column 2, row 5 gives 10 * 2 + 2 = 22. Rows 0 to 2 are not
  // checked.
  for (int i = 3; i < 16; i++) EXPECT_EQ(arg1().re[i][2], 10.0f * (i - 3) + 2.0f);

  // An 8-row map is smaller than the 16-row image, so this run is refused.
  const int small = put("small", 8, 8, [](int, int) { return 0.0; });
  put("image2", 16, 8, [](int i, int) { return i; });
  set_arg2(small);
  const int count = form->archive.count();
  respond_message(ui::mrOk, "at least as large");
  run("Inv disp");
  EXPECT_EQ(form->archive.count(), count);
}

TEST_F(SpecialMenu, Unwrap2LiftsNegativePhases) {
  // Values run from -pi in steps of 0.4: pixel (1,0) is -pi + 1.6 = -1.54, lifted to 4.74.
  put("phase", 4, 4, [](int i, int j) { return -M_PI + 0.4 * (i * 4 + j); });
  run("Unwrap2");
  EXPECT_STREQ(arg1().name, "unwtwopi");
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      const double v = -M_PI + 0.4 * (i * 4 + j);
      EXPECT_NEAR(arg1().re[i][j], v < 0 ? v + 2 * M_PI : v, 1e-5);
    }
}

TEST_F(SpecialMenu, PhaseThresholdKeepsPhaseWhereIntensityIsSignificant) {
  // Intensity 4 on the left half, 0.0001 on the right: threshold 0.04.
  put("wave", 8, 8, [](int i, int j) { return (j < 4 ? 2.0 : 0.01) * std::cos(0.3 * i); },
      [](int i, int j) { return (j < 4 ? 2.0 : 0.01) * std::sin(0.3 * i); });
  // The caption's spelling is the menu's own.
  const std::string out = run("Phase_theresh");
  EXPECT_NE(out.find("***statistics***"), std::string::npos);
  // Row 5 on the bright half keeps its phase 0.3 * 5 = 1.5.
  EXPECT_NEAR(arg1().re[5][1], 1.5, 1e-5);
  // The right half's intensity 0.0001 is below the threshold, so it is zeroed.
  EXPECT_EQ(arg1().re[5][6], 0.0f);

  // A real image of constant 3 yields an all-zero result.
  put("real", 4, 4, [](int, int) { return 3.0; });
  run("Phase_theresh");
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(arg1().re[i][j], 0.0f);
}
