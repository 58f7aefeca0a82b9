// SPDX-License-Identifier: GPL-3.0-or-later
// The supercell model: same-site test, shared-site choice, slice growth, copies, partial sites.
#include <gtest/gtest.h>

#include <string>

#include "sample/slicelist.h"
#include "test_helpers.h"

// Differences of 0.0005 on every coordinate at once still count as one site, while 0.002 on a
// single coordinate does not, so the tolerance lies between these two values and applies to each
// axis separately.
TEST(SupercellModel, SameSiteUsesTheToleranceOnEachCoordinate) {
  const atom_ a = make_atom("Si", 1, 2, 3);
  EXPECT_TRUE(a.same_site(make_atom("O", 1.0005, 1.9995, 3.0005)));
  EXPECT_FALSE(a.same_site(make_atom("O", 1, 2, 3.002)));
  EXPECT_FALSE(a.same_site(make_atom("O", 0.998, 2, 3)));
}

TEST(SupercellModel, PickAlternativeSwapsSymbolAndOccupancyOnly) {
  atom_ full = make_atom("Ga", 0, 0, 0, 0.3, 1.0);
  full.alternatives.push_back(make_atom("In", 9, 9, 9, 0.7, 0.5));
  // With occupancy 1.0, no draw in [0, 1) gets past the main species, so the alternative is never
  // chosen.
  for (float r : {0.0f, 0.5f, 0.99f}) {
    full.pick_alternative(r);
    EXPECT_STREQ(full.symbol, "Ga");
  }

  atom_ site = make_atom("Ga", 1, 2, 3, 0.3, 0.6);
  site.alternatives.push_back(make_atom("In", 9, 9, 9, 0.7, 0.25));
  site.alternatives.push_back(make_atom("Al", 9, 9, 9, 0.7, 0.15));
  atom_ kept = site;
  // A draw below the main occupancy of 0.6 leaves the site as it is.
  kept.pick_alternative(0.5f);  // below the occupancy
  EXPECT_STREQ(kept.symbol, "Ga");

  atom_ second = site;
  second.pick_alternative(0.9f);  // 0.6 + 0.25 < 0.9 < 1.0: the second alternative
  EXPECT_STREQ(second.symbol, "Al");
  EXPECT_DOUBLE_EQ(second.occupancy, 0.15);
  // The swap puts the old main species into the slot of the chosen alternative, with its own
  // occupancy. The position and dw stay with the site, and the other alternative keeps its slot.
  EXPECT_STREQ(second.alternatives[1].symbol, "Ga");
  EXPECT_FLOAT_EQ(second.alternatives[1].occupancy, 0.6f);
  EXPECT_DOUBLE_EQ(second.x, 1);
  EXPECT_DOUBLE_EQ(second.dw, 0.3);
  EXPECT_STREQ(second.alternatives[0].symbol, "In");
}

TEST(SupercellModel, SliceGrowsBy500WithOneMessageEachTime) {
  Slice s;
  EXPECT_EQ(s.capacity, 1000);
  testing::internal::CaptureStdout();
  // 999 atoms fit within the starting capacity of 1000 and print nothing.
  for (int i = 0; i < 999; i++) s.add_atom(make_atom("C", 0, 0, 0, 0.1), i, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  // The 1000th atom reaches the capacity, so the slice grows once by 500 and prints one message.
  s.add_atom(make_atom("C", 0, 0, 0), 999, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "slice MEMORY REALLOCATION please wait!!!\n");
  EXPECT_EQ(s.capacity, 1500);
  testing::internal::CaptureStdout();
  // 500 more atoms make 1500, which reaches the new capacity. That causes exactly one more growth,
  // to 2000.
  for (int i = 1000; i < 1500; i++) s.add_atom(make_atom("C", 0, 0, 0), i, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "slice MEMORY REALLOCATION please wait!!!\n");
  EXPECT_EQ(s.capacity, 2000);
  ASSERT_EQ(s.n_atoms(), 1500);
  for (int i = 0; i < 1500; i++) ASSERT_DOUBLE_EQ(s.atom(i).x, i);
  EXPECT_DOUBLE_EQ(s.atom(3).dw, 0.1);
  // The first 999 atoms were given dw 0.1, and occupancy falls back to make_atom's default of 1.0.
  EXPECT_DOUBLE_EQ(s.atom(3).occupancy, 1.0);
}

TEST(SupercellModel, CopyWithFewerThanTwoSlicesGetsOneFullSlice) {
  SliceList a;
  a.box = make_box(4, 5, 6, 1.5);
  a.box.perm[0] = 2;
  // Swapping perm[0] and perm[2] puts the beam along x, so the copy's single slice is 4 thick, the
  // box size on x.
  a.box.perm[2] = 0;  // beam along x
  a.atoms = {make_atom("Si", 1, 1, 1)};
  a.reslice(1);
  a.name = "kept.krk";
  a.selection.add(0);
  a.atoms[0].alternatives.push_back(make_atom("Ge", 1, 1, 1, 0, 0.5));

  testing::internal::CaptureStdout();
  SliceList b;
  // Copying a list that has fewer than two slices prints the correction and rebuilds it as one
  // slice. The copy gets an empty name and an empty selection.
  b = a;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "correcting ntotsl\n");
  EXPECT_EQ(b.n_slices(), 1);
  EXPECT_DOUBLE_EQ(b.box.th, 4);  // size along the beam axis
  EXPECT_EQ(b.slice(0).n_atoms(), 1);
  EXPECT_TRUE(b.name.empty());
  EXPECT_EQ(b.selection.count, 0);
  ASSERT_EQ(b.atom(0).n_alternatives(), 1);
  a.atoms[0].alternatives[0].set_symbol("Sn");  // deep copy: the copy keeps its own
  EXPECT_STREQ(b.atom(0).alternatives[0].symbol, "Ge");

  SliceList empty;
  testing::internal::CaptureStdout();
  // A copy of an empty list still gets one slice, holding no atoms.
  SliceList c(empty);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.n_slices(), 1);
  EXPECT_EQ(c.slice(0).n_atoms(), 0);
}

TEST(SupercellModel, SliceIndexPastTheEndGivesTheLastSlice) {
  SliceList s;
  s.box = make_box(1, 1, 3, 1);
  s.atoms = {make_atom("C", 0, 0, 0.5), make_atom("C", 0, 0, 2.5), make_atom("C", 0, 0, 2.6)};
  testing::internal::CaptureStdout();
  // Three slices of thickness 1 over z 0..3 put both z = 2.5 and z = 2.6 into the last slice.
  s.reslice(3);
  testing::internal::GetCapturedStdout();
  // Any index past the end returns a reference to that same last slice, not a copy.
  EXPECT_EQ(&s.slice(7), &s.slice(2));
  EXPECT_EQ(s.slice(99).n_atoms(), 2);
}

TEST(SupercellModel, GroupPartialSitesNeedsThePartialFlag) {
  SliceList s;
  s.atoms = {make_atom("Ga", 0, 0, 0, 0, 0.5), make_atom("In", 0, 0, 0, 0, 0.5)};
  // Without the partial flag, -1 comes back and the atoms are not touched.
  EXPECT_EQ(s.group_partial_sites(), -1);
  EXPECT_EQ(s.n_atoms(), 2);
  s.partial = 1;
  s.atoms = {make_atom("Ga", 0, 0, 0), make_atom("In", 1, 0, 0)};
  // With the flag set, two full atoms on different sites group nothing, so the result is 0 and
  // both atoms stay.
  EXPECT_EQ(s.group_partial_sites(), 0);
  EXPECT_EQ(s.n_atoms(), 2);
}

TEST(SupercellModel, GroupPartialSitesJoinsSpeciesOfOneSiteWithoutLosingAny) {
  SliceList s;
  s.partial = 1;
  // The six atoms sit on three sites: Ga/In differ by 0.0004 in x, As is alone, and Al/Ga/N differ
  // by up to 0.0009 in z. In each group the first atom read stays the main species, and the later
  // ones become alternatives in the order they were read.
  s.atoms = {make_atom("Ga", 0, 0, 0, 0.1, 0.7),      make_atom("As", 5, 5, 5, 0.2),
             make_atom("In", 0.0004, 0, 0, 0.1, 0.2), make_atom("Al", 1, 1, 1, 0.1, 0.5),
             make_atom("Ga", 1, 1, 1.0009, 0, 0.3),   make_atom("N", 1, 1, 0.9995, 0, 0.2)};
  testing::internal::CaptureStdout();
  const int n = s.group_partial_sites();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The 3 returned equals the number of atoms left after grouping.
  ASSERT_EQ(n, 3);
  ASSERT_EQ(s.n_atoms(), 3);
  // Two species: the alternative keeps the occupancy it was read with (0.1 of the site is vacant).
  EXPECT_STREQ(s.atom(0).symbol, "Ga");
  ASSERT_EQ(s.atom(0).n_alternatives(), 1);
  EXPECT_STREQ(s.atom(0).alternatives[0].symbol, "In");
  EXPECT_DOUBLE_EQ(s.atom(0).alternatives[0].occupancy, 0.2);
  EXPECT_STREQ(s.atom(1).symbol, "As");
  // Three species: every one is kept with the occupancy it was read with.
  EXPECT_STREQ(s.atom(2).symbol, "Al");
  ASSERT_EQ(s.atom(2).n_alternatives(), 2);
  EXPECT_STREQ(s.atom(2).alternatives[0].symbol, "Ga");
  EXPECT_DOUBLE_EQ(s.atom(2).alternatives[0].occupancy, 0.3);
  EXPECT_STREQ(s.atom(2).alternatives[1].symbol, "N");
  EXPECT_DOUBLE_EQ(s.atom(2).alternatives[1].occupancy, 0.2);
}

// A site holds at most one atom: species whose occupancies add up to more than 1 are refused,
// naming the site, with the list unchanged (a full atom kept its partial neighbour as a second atom
// on the site, and Ga 0.7 + In 0.7 drew In with probability 0.3).
TEST(SupercellModel, GroupPartialSitesRefusesASiteFilledMoreThanOnce) {
  // The occupancy sums are 0.7+0.7, 1.0+0.4, 0.4+1.0 and 0.5+0.3+0.3. The third case reverses the
  // order and moves z by 0.0005, which still counts as the same site.
  const std::vector<std::vector<atom_>> cases = {
      {make_atom("Ga", 1, 1, 1, 0, 0.7), make_atom("In", 1, 1, 1, 0, 0.7)},
      {make_atom("Ga", 4, 1, 3, 0, 1.0), make_atom("In", 4, 1, 3, 0, 0.4)},
      {make_atom("In", 4, 1, 3, 0, 0.4), make_atom("Ga", 4, 1, 3.0005, 0, 1.0)},
      {make_atom("Al", 0, 0, 0, 0, 0.5), make_atom("Ga", 0, 0, 0, 0, 0.3), make_atom("N", 0, 0, 0, 0, 0.3)}};
  const char* sums[] = {"1.4", "1.4", "1.4", "1.1"};
  for (size_t c = 0; c < cases.size(); ++c) {
    SliceList s;
    s.partial = 1;
    s.atoms = cases[c];
    testing::internal::CaptureStdout();
    // -2 signals a refused site. The message carries the sum, and the list keeps every atom it
    // had.
    EXPECT_EQ(s.group_partial_sites(), -2) << c;
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("add up to ") + sums[c] + ", above 1"), std::string::npos) << said;
    EXPECT_EQ(s.n_atoms(), static_cast<int>(cases[c].size())) << c;
  }
}

TEST(SupercellModel, ASharedSiteIsDrawnInProportionToTheOccupanciesRead) {
  // Au 0.5 and Ag 0.3 at one site: over draws r spread evenly on (0, 1) the site holds Au for
  // half, Ag for 0.3 and nothing for the remaining 0.2.
  SliceList s;
  s.partial = 1;
  s.atoms = {make_atom("Au", 1, 1, 1, 0, 0.5), make_atom("Ag", 1, 1, 1, 0, 0.3)};
  testing::internal::CaptureStdout();
  ASSERT_EQ(s.group_partial_sites(), 1);
  testing::internal::GetCapturedStdout();
  int au = 0, ag = 0, empty = 0;
  // The draws r = (k + 0.5) / 1000 run from 0.0005 to 0.9995. r < 0.5 gives Au, 0.5 to 0.8 gives
  // Ag, and anything above leaves the site empty, which pick_alternative reports by returning
  // false.
  for (int k = 0; k < 1000; ++k) {
    // Each draw works on a fresh copy, so a swap made by one draw cannot change the next.
    atom_ a = s.atom(0);
    if (!a.pick_alternative(static_cast<float>((k + 0.5) / 1000)))
      ++empty;
    else if (std::string(a.symbol) == "Au")
      ++au;
    else if (std::string(a.symbol) == "Ag")
      ++ag;
  }
  EXPECT_EQ(au, 500);
  EXPECT_EQ(ag, 300);
  EXPECT_EQ(empty, 200);
}

TEST(SupercellModel, QueriesOverTheAtoms) {
  SliceList s;
  s.atoms = {make_atom("Si", 0, 0, 0, 0.0), make_atom("O ", 1, 0, 0, 0.5), make_atom("Si", 2, 0, 0, 1.5),
             make_atom("xx", 3, 0, 0, 0.5)};
  std::vector<int> zs;
  testing::internal::CaptureStdout();
  // Distinct atomic numbers come out in the order first met. "O " with its trailing space maps to
  // 8, and "xx" maps to 0.
  EXPECT_EQ(s.distinct_z(zs), 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(zs, (std::vector<int>{14, 8, 0}));
  EXPECT_TRUE(s.dw_check(0));
  EXPECT_TRUE(s.dw_check(1));
  testing::internal::CaptureStdout();
  // The count of 4 shows that every atom gets a value, including the one without an element. Si
  // gets 14 × 0.01 = 0.14 and O gets 0.08.
  EXPECT_EQ(s.set_dw_from_table([](int z) { return z * 0.01; }), 4);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(s.atom(1).dw, 0.08);
  EXPECT_DOUBLE_EQ(s.atom(3).dw, 0.0);  // no element: table entry 0
  EXPECT_TRUE(s.dw_check(0));
  EXPECT_FALSE(s.dw_check(1));
  testing::internal::CaptureStdout();
  s.print_atoms();
  const std::string out = testing::internal::GetCapturedStdout();
  // Each printed line gives the symbol, the three coordinates to six decimals, and dw in
  // parentheses.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Si 0.000000 0.000000 0.000000  (0.140000)\n");
}
