// SPDX-License-Identifier: GPL-3.0-or-later
// The linear STEM commands need a convergent probe: a condenser aperture (slot 6) of 0 is a plane
// wave, whose intensity is flat, and a negative one is no aperture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

class LinearProbeAperture : public MenuFixture {
 protected:
  // One gold atom in a 10 A cube, one slice; 128 probe and potential pixels.
  void SetUp() override {
    MenuFixture::SetUp();
    SliceList& s = form->edit_supercell();
    atom_ a;
    a.set_symbol("Au");
    a.x = 3.0;
    a.y = 6.5;
    a.z = 5.0;
    a.dw = 0.05;
    s.atoms = {a};
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 10;
      s.box.lim[k] = 0;
      s.box.cell.m[k][k] = 10;
    }
    s.box.th = 10;
    ASSERT_GE(s.reslice(1), 0);
    s.set_name("one.krk");
    const std::pair<int, float> slots[] = {{135, 1}, {54, 128}, {55, 128}, {56, 128}, {52, 10}, {53, 10},
                                           {132, 1}, {18, 200}, {8, 0},   {1, 0},    {6, 15},  {22, 200},
                                           {20, 0},  {50, 1},   {51, 1},  {105, 0},  {4, 30},  {5, 60}};
    for (auto [slot, v] : slots) form->param_table.set(slot, v);
    for (int slot : {11, 12, 13, 14, 15, 16, 17, 27, 28, 32, 33, 39, 68}) form->param_table.set(slot, 0);
  }
};

// The probe of an outer angle 0 is constant in real space (its transform holds the zero frequency
// alone), so each command appended a uniform image (0.00122074) without a word; -5 was taken as
// +5. Each is refused before the thermal question and the runs, naming the slot; the table and
// the archive stay as they were.
TEST_F(LinearProbeAperture, EveryLinearCommandRefusesAFlatOrNegativeAperture) {
  for (const char* command : {"linear image approx", "linear chromatic", "linear 3D", "linear (detector aware)"})
    for (float outer : {0.0f, -5.0f}) {
      SCOPED_TRACE(std::string(command) + " slot 6 = " + std::to_string(outer));
      form->param_table.set(6, outer);
      const int before = form->archive.count();
      respond_message(ui::mrOk, std::string(command) + ": the condenser aperture (slot");
      run({"Simulate", "linear_stem", command});
      EXPECT_EQ(form->archive.count(), before);
      EXPECT_FLOAT_EQ(form->param_table.get(6), outer);
      EXPECT_FLOAT_EQ(form->param_table.get(132), 1);  // the thermal question was not asked
      for (int slot : {54, 55, 56}) EXPECT_FLOAT_EQ(form->param_table.get(slot), 128) << slot;
    }
}

}  // namespace
