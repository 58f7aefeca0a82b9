// SPDX-License-Identifier: GPL-3.0-or-later
// Read-outs that a degenerate setting made infinite: the layered signal with no lattice constant,
// a gain from an image without dwell time or without signal above its background. Each command
// refuses naming what is missing and prints no "inf" or "nan".
#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"
#include "sample/reticolo.h"

namespace mt = marvitel::testing;

namespace {

class DegenerateReadouts : public menu_testing::MenuFixture {};

TEST_F(DegenerateReadouts, CalcCRefusesACellWithoutVolumeNamingSlot7) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As ", 0);
  for (float constant : {0.0f, -5.6533f}) {
    SCOPED_TRACE(constant);
    form->param_table.set(7, constant);
    mt::respond_message(ui::mrOk, "lattice constant (slot 7)");
    const std::string out = run({"Simulate", "mu model", "Calc C"});
    EXPECT_EQ(out.find("inf"), std::string::npos) << out;
    EXPECT_EQ(out.find("den ="), std::string::npos) << out;
  }
}

TEST_F(DegenerateReadouts, PromptedGainCurveNeedsADwellTimeAndSignalAboveTheBackground) {
  set_arg(1, put("i", 16, 16, [](int i, int j) { return (i + j) % 2 ? 9.0 : 11.0; }));
  // No dwell time (header value 30 is 0): refused before the question.
  mt::respond_message(ui::mrOk, "no dwell time");
  std::string out = run({"Tools", "Normalize", "Gain curve", "prompted gain curve"});
  EXPECT_EQ(out.find("inf"), std::string::npos) << out;
  // The selection's mean 10 is the background: no electrons above it.
  arg1().set_param(1.0f, 30);
  arg1().set_background(10);
  answer({"1"});
  mt::respond_message(ui::mrOk, "does not lie above the background");
  out = run({"Tools", "Normalize", "Gain curve", "prompted gain curve"});
  EXPECT_EQ(out.find("nexp"), std::string::npos) << out;
  EXPECT_EQ(form->profiles.get_count(), 0);
}

}  // namespace
