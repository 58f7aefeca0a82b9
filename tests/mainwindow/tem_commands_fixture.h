// SPDX-License-Identifier: GPL-3.0-or-later
// A main window with a small sliced supercell (two slices of Si in a 5.43 A box, 64-pixel grids)
// and a one-type column sample, for the autostem, TEM, debug and Simulate commands.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "menu_fixture.h"
#include "sample/reticolo.h"
#include "../sample/test_helpers.h"
#include "../support/file_text.h"

namespace tem_testing {

using testfiles::slurp;

// Two slices of 2.715 A of silicon in a 5.43 A box, and every aberration slot cleared.
inline void silicon_two_slices(TForm1& form) {
  SliceList& s = form.edit_supercell();
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) s.atoms.push_back(make_atom("Si", 0.7 + 2.7 * i, 0.7 + 2.7 * j, 0.7 + 2.7 * k, 0.05));
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 5.43;
    s.box.cell.m[k][k] = 5.43;
  }
  s.box.th = 2.715;
  EXPECT_GE(s.reslice(2), 0);
  for (int slot : {14, 15, 16, 17, 27, 28, 39, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85})
    form.param_table.set(slot, 0);
}

class TemCommands : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    silicon_two_slices(*form);
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {
        {135, 1},    {56, 64},  {50, 1}, {51, 1}, {132, 0},  {2, 11},  {54, 64}, {55, 64}, {18, 200},
        {8, 1.2f},   {1, -50},  {11, 0}, {6, 20}, {4, 60},   {5, 150}, {125, 0}, {126, 5.43f},
        {127, 0},    {128, 5.43f}, {129, 2}, {130, 2}, {131, 0}, {12, 0}, {13, 0}, {20, 0},
        {22, 0},     {7, 5.43f}, {30, 0}, {31, 0}, {32, 0},   {33, 0},  {52, 5.43f}, {53, 5.43f},
        {150, 1},    {3, 1}};
    for (auto [slot, v] : slots) P.set(slot, v);
    // The column sample: one cubic cell type of silicon.
    Sample_cl1& r = form->sample_recipe;
    r.lattice.copy_from(builtin_lattice(0));
    r.set_cell_text("Si Si Si Si ", 0);
  }
  // The archive's entry count.
  int images() { return form->archive.count(); }
  // A thermal autostem of 48 configurations of a 16 x 16 scan, each printing its line when done
  // (about two seconds), with the given program generation.
  void long_autostem(int generation) {
    Param_cl& P = form->param_table;
    P.set(132, 1);
    P.set(0, 300);
    P.set(3, 48);
    P.set(129, 16);
    P.set(130, 16);
    form->edit_options().n_version = generation;
  }
};

}  // namespace tem_testing
