// SPDX-License-Identifier: GPL-3.0-or-later
// Commands whose dialog proposes its values: Ok without an edit, through the menu, does the work on
// those values (a constant image or a refusal would leave the user nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "tests/support/form_fixture.h"

namespace mt = marvitel::testing;

namespace {

class ProposedValues : public testforms::FormTest {
 protected:
  // arg1: rows x columns over rows x columns A (pixels of 1 A), value f(i, j).
  void put(int rows, int columns, const std::function<double(int, int)>& f) {
    immagini a(rows, columns, 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) a.re[i][j] = static_cast<float>(f(i, j));
    a.set_size(rows, columns);
    std::snprintf(a.unit_x, sizeof a.unit_x, "A");
    std::snprintf(a.unit_y, sizeof a.unit_y, "A");
    a.set_name("A");
    form->archive.arg_index[0] = form->archive.add_image(a);
    form->archive.arg_list[0] = 1;
  }
  // Clicks the menu entry and presses Ok on its dialog without an edit; returns the image added.
  const immagini& ok_without_edit(const std::vector<std::string>& path) {
    ui::MenuItem* item = testforms::menu_item_at(form->MainMenu1->Items(), path);
    EXPECT_NE(item, nullptr);
    const int before = form->archive.count();
    mt::respond_modal("quest_form", [](ui::Form&) {}, ui::mrOk);
    if (item != nullptr) item->Click();
    EXPECT_EQ(form->archive.count(), before + 1) << path.back();
    if (form->archive.count() != before + 1) throw std::runtime_error("nothing added");
    return form->archive.get_image(form->archive.count() - 1);
  }
};

// x1*const and x1/const propose the factor 1: the result is x1.
TEST_F(ProposedValues, ConstantsProposeOne) {
  auto value = [](int i, int j) { return 0.5 * i - j + 0.25; };
  put(5, 4, value);
  for (const char* command : {"op x1*const", "op x1/const"}) {
    SCOPED_TRACE(command);
    const immagini& r = ok_without_edit({"Operations", "Simple math", command});
    ASSERT_EQ(r.nx, 5);
    ASSERT_EQ(r.ny, 4);
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(r.re[i][j], static_cast<float>(value(i, j))) << i << "," << j;
  }
}

// cos proposes a wave of period 20 A along the first axis and amplitude 1; exp (ix) four periods
// across it. On 40 rows of 1 A: cos repeats after 20 rows and turns sign after 10, exp (ix) after 10
// and 5, both between -1 and 1 and alike along the second axis (closed form of cos(2 pi x / p)).
TEST_F(ProposedValues, WavesProposeAPeriod) {
  put(40, 6, [](int, int) { return 1.0; });
  struct Case {
    const char* command;
    int period;  // in rows
  };
  for (const Case c : {Case{"cos", 20}, Case{"exp (ix)", 10}}) {
    SCOPED_TRACE(c.command);
    const immagini& r = ok_without_edit({"Tools", "Spec_curves", c.command});
    ASSERT_EQ(r.nx, 40);
    float lo = 2, hi = -2;
    for (int i = 0; i < 40; i++) {
      EXPECT_NEAR(r.re[i][3], r.re[i][0], 1e-5);
      EXPECT_NEAR(r.re[(i + c.period) % 40][0], r.re[i][0], 1e-4) << i;
      EXPECT_NEAR(r.re[(i + c.period / 2) % 40][0], -r.re[i][0], 1e-4) << i;
      lo = std::min(lo, r.re[i][0]);
      hi = std::max(hi, r.re[i][0]);
    }
    EXPECT_LE(hi, 1.0f + 1e-5f);
    EXPECT_GE(lo, -1.0f - 1e-5f);
    EXPECT_GT(hi - lo, 1.9f);
  }
}

// thereshold proposes arg1's mean: pixels 0 .. 39 (mean 19.5) binarise to 20 zeros and 20 ones.
TEST_F(ProposedValues, ThresholdProposesTheMean) {
  put(5, 8, [](int i, int j) { return 8.0 * i + j; });
  const immagini& r = ok_without_edit({"Tools", "Trasform", "thereshold"});
  int ones = 0;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 8; j++) {
      EXPECT_TRUE(r.re[i][j] == 0.0f || r.re[i][j] == 1.0f) << r.re[i][j];
      ones += r.re[i][j] == 1.0f;
      if (8 * i + j < 19) {
        EXPECT_EQ(r.re[i][j], 0.0f) << i << "," << j;
      }
      if (8 * i + j > 20) {
        EXPECT_EQ(r.re[i][j], 1.0f) << i << "," << j;
      }
    }
  EXPECT_EQ(ones, 20);
}

// The shapes of Spec_curves propose a radius of ten of arg1's pixels (here 1 A each) and x pyramid a
// side of 10 pixels: Ok without an edit draws a shape, not a constant image or a refusal.
TEST_F(ProposedValues, ShapesProposeARadius) {
  put(48, 40, [](int, int) { return 1.0; });
  for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
           {"Tools", "Spec_curves", "gaussian"},          {"Tools", "Spec_curves", "r_x_gauss"},
           {"Tools", "Spec_curves", "Lorentian"},         {"Tools", "Spec_curves", "Bessel"},
           {"Tools", "Spec_curves", "morva", "Quad"},     {"Tools", "Spec_curves", "morva", "Hexapole"},
           {"Tools", "Spec_curves", "morva", "LG beam"},  {"Tools", "Spec_curves", "morva", "C_beam"},
           {"Tools", "Spec_curves", "morva", "dip", "Dipole single"}, {"Tools", "Spec_curves", "x pyramid"}}) {
    SCOPED_TRACE(path.back());
    const immagini& r = ok_without_edit(path);
    if (path.back() == "x pyramid") {
      EXPECT_EQ(r.nx, 10);
      EXPECT_EQ(r.ny, 10);
    }
    bool varies = false;
    for (int i = 0; i < r.nx && !varies; i++)
      for (int j = 0; j < r.ny && !varies; j++)
        varies = r.re[i][j] != r.re[0][0] || (r.type == 2 && r.im[i][j] != r.im[0][0]);
    EXPECT_TRUE(varies);
  }
}

}  // namespace
