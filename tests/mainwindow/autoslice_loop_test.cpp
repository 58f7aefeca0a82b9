// SPDX-License-Identifier: GPL-3.0-or-later
// Sim_driver > TEM > loop autoslice refuses a loop whose values give the programs the same input
// (so the same image), before any run, and runs one whose values change it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/headless/answers.h"
#include "tem_commands_fixture.h"

using tem_testing::TemCommands;

namespace {

double max_difference(const immagini& a, const immagini& b) {
  if (a.nx != b.nx || a.ny != b.ny) return 1e30;
  double d = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) d = std::max(d, std::fabs(double(a.re[i][j]) - b.re[i][j]));
  return d;
}

}  // namespace

// Two single autoslice runs at defocus -100 and 0 A with a plane wave and the image program of
// generation 1 give one image (its answers carry no defocus): a defocus loop over them is refused.
// So are the temperature with the lens step (the thermal answers carry a fixed 300 K) and two
// thicknesses of the same whole supercells (6 and 8 A both hold one 5.43 A cell). A defocus loop of
// generation 3 runs and gives two different images.
TEST_F(TemCommands, LoopAutosliceRefusesValuesThatGiveTheSameInput) {
  Param_cl& P = form->param_table;
  P.set(21, -1);
  P.set(29, 1);
  form->edit_options().n_version = 1;
  immagini single[2];
  for (int k = 0; k < 2; k++) {
    P.set(1, -100.f + 100.f * k);
    const int before = images();
    run({"Sim_driver", "TEM", "autoslice"});
    ASSERT_EQ(images(), before + 1);
    single[k] = form->archive.get_image(before);
  }
  EXPECT_EQ(max_difference(single[0], single[1]), 0.0) << "the defocus does not reach the image";

  struct refused_case {
    float mode;
    int generation, kind;
    float from, to, step;
  };
  const refused_case refused[] = {
      {-1, 1, 1, -100, 100, 100},  // generation 1: no defocus in the image program's answers
      {-1, 0, 8, 0.5f, 1.5f, 0.5f}, // nor a Cs
      {1, 2, 0, 300, 400, 100},    // the temperature is not in the answers
      {1, 2, 2, 6, 8, 2},          // 6 and 8 A: one supercell each
  };
  for (const refused_case& c : refused) {
    SCOPED_TRACE(std::to_string(c.kind) + " generation " + std::to_string(c.generation));
    P.set(21, c.mode);
    form->edit_options().n_version = c.generation;
    form->loops[0].set(c.kind, c.from, c.to, c.step);
    const float kept = P.get(c.kind);
    std::filesystem::remove("diario.txt");
    std::filesystem::remove("tem_im1.tif");
    const int before = images();
    marvitel::testing::respond_message(ui::mrOk, "the images would be the same: no run");
    const std::string console = run({"Sim_driver", "TEM", "loop autoslice"});
    EXPECT_EQ(images(), before);
    EXPECT_EQ(P.get(c.kind), kept);
    EXPECT_FALSE(std::filesystem::exists("tem_im1.tif"));
    EXPECT_FALSE(std::filesystem::exists("diario.txt"));
    EXPECT_EQ(console.find("-->"), std::string::npos) << "autoslic ran";
  }

  P.set(21, -1);
  form->edit_options().n_version = 3;
  form->loops[0].set(1, -100, 0, 100);
  const int before = images();
  run({"Sim_driver", "TEM", "loop autoslice"});
  ASSERT_EQ(images(), before + 2);
  EXPECT_GT(max_difference(form->archive.get_image(before), form->archive.get_image(before + 1)), 1e-4);
}
