// SPDX-License-Identifier: GPL-3.0-or-later
// Degenerate operands (an image of zeros, a 1 x 1 image, a detector window without width, a
// scattering table without the element) are refused with a message that says why, and nothing
// is added; a usable operand still gives its closed-form value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scattering.h"
#include "foundation/value_text.h"
#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class DegenerateOperands : public MenuFixture {
 protected:
  std::string click_main(const char* name) {
    ui::MenuItem* item = form->MainMenu1->find_item(name);
    EXPECT_NE(item, nullptr) << name;
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  int zeros(int rows, int columns) { return put("zeros", rows, columns, [](int, int) { return 0.0; }); }
  int ramp(int rows, int columns) { return put("ramp", rows, columns, [](int i, int j) { return 1.0 + i + 2.0 * j; }); }
  static double number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size());
  }
};

TEST_F(DegenerateOperands, ImageCommandsRefuseZerosAndSinglePixels) {
  const struct {
    const char* item;
    bool zero_arg1, zero_arg2;
    int rows, columns;
    const char* said;
  } cases[] = {
      // An all-zero quotient was appended before.
      {"op4", false, true, 8, 8, "op x1/x2: x2 (zeros, 8 x 8) is zero everywhere: there is nothing to divide by"},
      // The constant log(1e-20) = -46.05 was appended before.
      {"log1", true, false, 8, 8, "log: x1 (zeros, 8 x 8) is zero everywhere: its logarithm is undefined"},
      {"orthoginala1ona21", false, true, 8, 8, "orthoginal a1 on a2: a2 (zeros, 8 x 8) is zero everywhere"},
      {"Laplacian1", false, false, 1, 1, "Laplacian: ramp is a single pixel (1 x 1)"},
      {"Gradient1", false, false, 1, 1, "Gradient: ramp is a single pixel (1 x 1)"},
      {"curl1", false, false, 1, 1, "Curl: ramp is a single pixel (1 x 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const int b = c.zero_arg2 ? zeros(c.rows, c.columns) : ramp(c.rows, c.columns);
    const int a = c.zero_arg1 ? zeros(c.rows, c.columns) : ramp(c.rows, c.columns);
    set_arg(1, a);
    set_arg(2, b);
    const int before = form->archive.count();
    respond_message(ui::mrOk, c.said);
    click_main(c.item);
    EXPECT_EQ(form->archive.count(), before);
  }
  // An image with one pixel above zero has a logarithm: ln 2 = 0.693147 where it is 2.
  set_arg(1, put("one", 3, 3, [](int i, int j) { return i == 1 && j == 2 ? 2.0 : 0.0; }));
  const int before = form->archive.count();
  click_main("log1");
  ASSERT_EQ(form->archive.count(), before + 1);
  EXPECT_NEAR(form->archive.get_image(before).re[1][2], 0.693147f, 1e-6);
}

// mu calc with the detector window on and slots 4, 5 holding no ring printed sigma = 0 and
// "exctintion in inf A"; without the window the same slots are not used.
TEST_F(DegenerateOperands, MuCalcRefusesADetectorWindowWithoutWidth) {
  form->param_table.set(18, 200);
  form->dw_table.set(0.07689, 14);
  for (auto [inner, outer] : {std::pair{84.0f, 84.0f}, std::pair{220.0f, 84.0f}}) {
    form->param_table.set(4, inner);
    form->param_table.set(5, outer);
    answer({"14", "", "0.044"}, {1});
    respond_message(ui::mrOk, "mu calc: the detector angles (slots 4 and 5: " + value_text(inner) + " and " +
                                  value_text(outer) + " mrad) hold no ring");
    const std::string out = run({"Simulate", "mu model", "mu calc"});
    EXPECT_EQ(out.find("exctintion"), std::string::npos) << out;
    EXPECT_EQ(out.find("[s="), std::string::npos) << out;
  }
  // The whole scattering of Si at u = 0.07689 A, 200 kV: 2.59251e-3 A^2 (scipy quad over the
  // Kirkland parameters of data/kirkland_params.json).
  answer({"14", "", "0.044"}, {0});
  EXPECT_NEAR(number_after(run({"Simulate", "mu model", "mu calc"}), "[s="), 2.59251e-3, 1e-4 * 2.59251e-3);
}

// A scattering table without the element's row: fe = -1 squared into sigma = 3.3e6 A^2 after a
// warning at each of 643,072 points before. Now one message, a few console lines, nothing printed
// as a cross section, for mu calc and Calc teta alike.
TEST_F(DegenerateOperands, MuModelRefusesAnElementTheScatteringTableLacks) {
  const std::string line = " 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00\n";
  std::ofstream("fparams.dat") << "Z=1,  chisq=0\n" << line << line << line;
  unload_fe_table();
  form->param_table.set(18, 200);
  form->param_table.set(4, 40);
  form->param_table.set(5, 160);
  for (const char* item : {"mu calc", "Calc teta"}) {
    SCOPED_TRACE(item);
    answer({"14", "", "0.044"}, {0});
    respond_message(ui::mrOk, "fparams.dat holds no scattering factors for Z= 14: no cross section");
    const std::string out = run({"Simulate", "mu model", item});
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 20) << out.substr(0, 2000);
    EXPECT_EQ(out.find("[s="), std::string::npos);
    EXPECT_EQ(out.find("exctintion"), std::string::npos);
    EXPECT_EQ(out.find("teta media"), std::string::npos);
  }
  std::filesystem::remove("fparams.dat");
  unload_fe_table();
}

}  // namespace

// op x1/x2 divides by a complex x2 of any size a float holds: 1 / (1e20 + 1e20i) = 5e-21 - 5e-21i
// and 1 / 1e-25 = 1e25 (closed form), though |x2|^2 leaves the float range; only a pixel of x2
// that is 0 gives 0.
TEST_F(DegenerateOperands, QuotientByALargeOrTinyComplexDivisor) {
  const float dr[3] = {1e20f, 1e-25f, 0.0f}, di[3] = {1e20f, 0.0f, 0.0f};
  const int x2 = put("x2", 1, 3, [&](int, int j) { return dr[j]; }, [&](int, int j) { return di[j]; });
  put("ones", 1, 3, [](int, int) { return 1.0; });
  set_arg(2, x2);
  const int before = form->archive.count();
  run({"Operations", "Simple math", "op x1/x2"});
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& q = form->archive.get_image(before);
  ASSERT_NE(q.im, nullptr);
  EXPECT_NEAR(q.re[0][0], 5e-21, 5e-27);
  EXPECT_NEAR(q.im[0][0], -5e-21, 5e-27);
  EXPECT_NEAR(q.re[0][1], 1e25, 1e19);
  EXPECT_EQ(q.im[0][1], 0.0f);
  EXPECT_EQ(q.re[0][2], 0.0f);
}
