// SPDX-License-Identifier: GPL-3.0-or-later
// A main window with the slice generator one click away, and the small samples its tests use.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "../support/form_fixture.h"

namespace slice_generator_test {

inline atom_ atom_at(const char* symbol, double x, double y, double z) {
  return make_atom(symbol, x, y, z, 0.5);
}

class SliceGeneratorTest : public testforms::FormTest {
 protected:
  SliceGeneratorTest() { failures_in_console = true; }
  // The conventional cubic cell of gold: four atoms, cell vectors a along x, y and z.
  void gold_cell() {
    const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    SliceList& s = form->edit_supercell();
    for (const auto& b : basis) s.atoms.push_back(atom_at("Au", b[0] * a, b[1] * a, b[2] * a));
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = a;
      s.box.cell.m[k][k] = a;
    }
    s.box.th = a / 2;
    s.reslice(2);
  }
  // A 3 x 3 x 3 grid of Si at 1, 3 and 5 A in a 6 A box, sliced in 3.
  void grid_sample() {
    SliceList& s = form->edit_supercell();
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) s.atoms.push_back(atom_at("Si", 1 + 2 * i, 1 + 2 * j, 1 + 2 * k));
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 6;
      s.box.cell.m[k][k] = 2;
    }
    s.box.th = 2;
    s.reslice(3);
  }
  // Opens the slice generator and acts on it while it is shown.
  void run(const std::function<void(Tslic_gen&)>& act, int result = ui::mrCancel) {
    marvitel::testing::respond_modal<Tslic_gen>("slic_gen", [act](Tslic_gen& w) { act(w); }, result);
    form->slicegen1Click(nullptr);
  }
  const double a = 4.07825;
};

}  // namespace slice_generator_test
