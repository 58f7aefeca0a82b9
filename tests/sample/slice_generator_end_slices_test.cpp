// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's "delete slice 0" and "delete slice n": what a delete leaves (atoms, box,
// slices), and the deletes that would leave no atom, refused with nothing changed, the undo copy
// and the geometry UNDO brings back included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;

namespace {

class EndSlices : public testforms::FormTest {
 protected:
  EndSlices() { check_answers = true; }
  // Atoms at the given heights (x and y differ per atom so that order shows), in a box from
  // z = -1.5 cut into slices of 1.25.
  void sample(const std::vector<double>& z, int slices) {
    SliceList& s = form->edit_supercell();
    for (size_t i = 0; i < z.size(); i++)
      s.atoms.push_back(make_atom(i % 2 ? "O" : "Si", 0.5 + i, 3.0 - 0.25 * i, z[i], 0.5));
    for (int k = 0; k < 3; k++) s.box.size[k] = 8;
    s.box.lim[2] = -1.5;
    s.box.th = 1.25;
    s.box.size[2] = 1.25 * slices;
    s.reslice(slices);
  }
  void run(const std::function<void(Tslic_gen&)>& act) {
    mt::respond_modal<Tslic_gen>("slic_gen", [act](Tslic_gen& w) { act(w); }, ui::mrCancel);
    form->slicegen1Click(nullptr);
  }
};

std::string bytes_of(const SliceList& s) {
  std::string b;
  auto put = [&b](const auto& v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (const atom_& a : s.atoms) {
    b.append(a.symbol, sizeof a.symbol);
    for (double v : {a.x, a.y, a.z, a.dw, a.occupancy}) put(v);
  }
  for (double v : s.box.lim) put(v);
  for (double v : s.box.size) put(v);
  put(s.box.th);
  put(s.box.nslices);
  return b;
}

std::string bytes_of(const geom_& g) {
  std::string b;
  auto put = [&b](const auto& v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (double v : g.lim) put(v);
  for (double v : g.size) put(v);
  put(g.th);
  put(g.nslices);
  return b;
}

const std::vector<double> heights = {-1.5, -0.3, -0.25, 0.4, 0.99, 1.0, 2.0};

// Three slices [-1.5, -0.25), [-0.25, 1.0), [1.0, 2.25); an atom on a lower face belongs to that
// slice. The atoms left and their heights are numpy's: z[~((z >= lo) & (z < hi))], minus 1.25
// after the first slice goes; the box loses 1.25 of its 3.75 and keeps its lower limit.
TEST_F(EndSlices, ADeleteLeavesTheOtherSlicesAtoms) {
  struct deletion {
    const char* name;
    bool last;
    std::vector<int> kept;  // indices into heights, in order
    std::vector<double> z;
  };
  const deletion cases[] = {
      {"delete slice 0", false, {2, 3, 4, 5, 6}, {-1.5, -0.85, -0.26, -0.25, 0.75}},
      {"delete slice n", true, {0, 1, 2, 3, 4}, {-1.5, -0.3, -0.25, 0.4, 0.99}},
  };
  for (const deletion& c : cases) {
    SCOPED_TRACE(c.name);
    form->edit_supercell() = SliceList();
    sample(heights, 3);
    const std::vector<atom_> before = form->supercell().atoms;
    run([&](Tslic_gen& w) {
      (c.last ? w.Button46 : w.Button17)->Click();
      const SliceList& s = form->supercell();
      ASSERT_EQ(s.n_atoms(), static_cast<int>(c.kept.size()));
      for (size_t i = 0; i < c.kept.size(); i++) {
        EXPECT_EQ(std::string(s.atom(static_cast<int>(i)).symbol), before[c.kept[i]].symbol);
        EXPECT_DOUBLE_EQ(s.atom(static_cast<int>(i)).x, before[c.kept[i]].x);
        EXPECT_NEAR(s.atom(static_cast<int>(i)).z, c.z[i], 1e-12);
      }
      EXPECT_EQ(s.n_slices(), 2);
      EXPECT_DOUBLE_EQ(s.box.size[2], 2.5);
      EXPECT_DOUBLE_EQ(s.box.lim[2], -1.5);
      EXPECT_DOUBLE_EQ(s.box.th, 1.25);
      EXPECT_EQ(w.d3set->Text(), "2.50000");
      EXPECT_EQ(w.nsset->Value(), 2);
      // UNDO brings the three slices back.
      w.Button28->Click();
      EXPECT_EQ(form->supercell().n_atoms(), 7);
      EXPECT_EQ(form->supercell().n_slices(), 3);
      EXPECT_EQ(w.d3set->Text(), "3.75000");
    });
  }
}

// Deletes that would leave no atom: a supercell of one slice (either button), every atom in the
// last slice ("delete slice n"), no atom at all. Each says why, and the supercell, the undo copy
// and the geometry UNDO brings back stay as they were; UNDO then still takes back the edit made
// before the refusal.
TEST_F(EndSlices, ADeleteThatWouldLeaveNoAtomIsRefusedWithNothingChanged) {
  struct refusal {
    const char* name;
    std::vector<double> z;
    int slices;
    bool last;
    const char* opening_warning;  // what the window says as it opens on the sample, if anything
    const char* says;
  };
  const refusal cases[] = {
      {"one slice, delete slice 0", {-1.0, -0.5}, 1, false, nullptr, "The supercell is one slice"},
      {"one slice, delete slice n", {-1.0, -0.5}, 1, true, nullptr, "The supercell is one slice"},
      {"all in the last slice", {1.1, 1.5, 2.2}, 3, true, "One of the slice contains 0 atoms", "Every atom lies in slice 2"},
      {"no atom", {}, 2, false, nullptr, "The supercell holds no atoms"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    form->edit_supercell() = SliceList();
    sample(c.z, c.slices);
    if (c.opening_warning != nullptr) mt::respond_message(ui::mrOk, c.opening_warning);
    run([&](Tslic_gen& w) {
      // An edit first, so that the undo copy differs from the supercell.
      if (!c.z.empty()) {
        w.Button54->Click();  // "check" (nothing to remove) saves the undo copy
        form->edit_supercell().atoms[0].x += 1;
      }
      const std::string cell = bytes_of(form->supercell()), undo = bytes_of(w.undo_list);
      const std::string geometry = bytes_of(w.geo), previous = bytes_of(w.geo_prev);
      mt::respond_message(ui::mrOk, c.says);
      (c.last ? w.Button46 : w.Button17)->Click();
      EXPECT_EQ(bytes_of(form->supercell()), cell);
      EXPECT_EQ(bytes_of(w.undo_list), undo);
      EXPECT_EQ(bytes_of(w.geo), geometry);
      EXPECT_EQ(bytes_of(w.geo_prev), previous);
      if (c.z.empty()) return;
      w.Button28->Click();  // UNDO: the atom moved after "check" goes back
      EXPECT_EQ(form->supercell().atoms[0].x, 0.5);
    });
  }
}

// Sizes and box corners the geometry cannot take (a negative extent, no depth to cut slices from,
// an upper edge below the lower, a number past the field's range) are refused by the field's name before "slice", the
// click on the slice count or "group->Geo" changes anything.
TEST_F(EndSlices, GeometryTheCommandsCannotUseIsRefusedByName) {
  struct typed {
    const char* what;
    ui::Edit* Tslic_gen::*edit;
    const char* text;
    std::function<void(Tslic_gen&)> click;
    const char* says;
  };
  const typed cases[] = {
      {"Depth 0, slice", &Tslic_gen::d3set, "0", [](Tslic_gen& w) { w.slicebutton->Click(); }, "Depth: \"0\""},
      {"Width -2, slice", &Tslic_gen::d1set, "-2", [](Tslic_gen& w) { w.slicebutton->Click(); }, "Width: \"-2\""},
      {"Depth 0, slice count", &Tslic_gen::d3set, "0", [](Tslic_gen& w) { w.nsset->Click(); }, "Depth: \"0\""},
      {"Height -1, slice count", &Tslic_gen::d2set, "-1", [](Tslic_gen& w) { w.nsset->Click(); }, "Height: \"-1\""},
      {"upper x below lower x, group->Geo", &Tslic_gen::bxf, "-3", [](Tslic_gen& w) { w.Button36->Click(); },
       "the box's upper x must lie above its lower x"},
      {"upper y 1e40, group->Geo", &Tslic_gen::byf, "1e40", [](Tslic_gen& w) { w.Button36->Click(); }, "box upper y: \"1e40\""},
  };
  sample(heights, 3);
  run([&](Tslic_gen& w) {
    w.Button19->Click();  // "geo": the box is the geometry's
    w.nsset->SetValue(4);  // a count the click would cut
    for (const typed& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string kept = (w.*c.edit)->Text();
      (w.*c.edit)->SetText(c.text);
      const std::string cell = bytes_of(form->supercell()), undo = bytes_of(w.undo_list);
      const std::string geometry = bytes_of(w.geo), previous = bytes_of(w.geo_prev);
      mt::respond_message(ui::mrOk, c.says);
      c.click(w);
      EXPECT_EQ(bytes_of(form->supercell()), cell);
      EXPECT_EQ(bytes_of(w.undo_list), undo);
      EXPECT_EQ(bytes_of(w.geo), geometry);
      EXPECT_EQ(bytes_of(w.geo_prev), previous);
      EXPECT_EQ(mt::unused_answers(), "");
      (w.*c.edit)->SetText(kept);
    }
  });
}

}  // namespace
