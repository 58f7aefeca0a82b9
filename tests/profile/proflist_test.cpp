// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/proflist.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/lists.h"

namespace {

// Builds a profile with points (i, i) for i below points. An empty name leaves the entry for the
// list to number.
profili named(const char* name, int points = 1) {
  profili p;
  for (int i = 0; i < points; i++) p.add_point(i, i);
  p.set_name(name);
  return p;
}

TEST(Proflist, UnnamedEntriesAreNumberedByIndex) {
  proflist list;
  list.add(named(""));
  list.add(named("kept"));
  // add returns the count after adding, here 3. Unnamed entries are named "profile_" plus the
  // index they take, so the third becomes profile_2.
  EXPECT_EQ(list.add(named("")), 3);
  EXPECT_STREQ(list.get_item(0).name_text(), "profile_0");
  EXPECT_STREQ(list.get_item(1).name_text(), "kept");
  EXPECT_STREQ(list.get_item(2).name_text(), "profile_2");
  EXPECT_STREQ(list.get_item(5).name_text(), "profile_2");  // past the end: the last entry

  proflist more;
  more.add(profili());
  more.add(profili());
  more.get_item(0).set_name("");
  more.get_item(1).set_name("");
  // Appended unnamed entries are numbered by their index in the combined list, 3 and 4, not by
  // their index in more.
  list.append_list(more);
  ASSERT_EQ(list.get_count(), 5);
  EXPECT_STREQ(list.get_item(3).name_text(), "profile_3");
  EXPECT_STREQ(list.get_item(4).name_text(), "profile_4");
}

TEST(Proflist, RemoveShiftsAndIgnoresBadIndices) {
  proflist list;
  list.add(named("a"));
  list.add(named("b"));
  // Indices at or past the count, and negative ones, change nothing.
  list.remove(7);
  list.remove(-1);
  EXPECT_EQ(list.get_count(), 2);
  list.remove(0);
  ASSERT_EQ(list.get_count(), 1);
  EXPECT_STREQ(list.get_item(0).name_text(), "b");
  proflist empty;
  empty.remove(0);
  EXPECT_EQ(empty.get_count(), 0);
}

TEST(Proflist, EntriesAreCopiesAndMarkedOnesAreAppended) {
  profili p = named("p", 3);
  proflist list;
  list.add(p);
  // The list stores a copy of the profile, so editing p after add leaves entry 0 at y = 0.
  p.set_y(0, 42);
  EXPECT_EQ(list.get_item(0).get_y(0), 0);

  list.add(named("q"));
  list.add(named("r"));
  // One byte per entry: each nonzero byte picks that entry, and the picks keep the list's order.
  const unsigned char marks[3] = {1, 0, 1};
  proflist picked;
  picked.add_marked(list, marks);
  ASSERT_EQ(picked.get_count(), 2);
  EXPECT_STREQ(picked.get_item(1).name_text(), "r");

  // The same picked through the lines selected in a list box; a box with fewer lines than the
  // list picks nothing beyond its last line.
  ui::ListBox box(nullptr);
  // Line k of the box stands for entry k of the list.
  box.Items().SetText("p\nq\nr\n");
  box.SetMultiSelect(true);
  box.SetSelected(0, true);
  box.SetSelected(2, true);
  proflist selected;
  selected.add_selected(list, box);
  ASSERT_EQ(selected.get_count(), 2);
  EXPECT_STREQ(selected.get_item(0).name_text(), "p");
  EXPECT_STREQ(selected.get_item(1).name_text(), "r");
  box.Items().SetText("p\nq\n");
  box.SetSelected(0, false);
  box.SetSelected(1, true);
  // clear empties the earlier picks, so the count reflects this selection alone.
  selected.clear();
  selected.add_selected(list, box);
  ASSERT_EQ(selected.get_count(), 1);
  EXPECT_STREQ(selected.get_item(0).name_text(), "q");
}

TEST(Proflist, ForEachConstReplacesEachEntryWithTheResult) {
  proflist list;
  list.add(named("a", 2));
  list.add(named("b", 3));
  testing::internal::CaptureStdout();
  // Each entry is passed as src with the constant 10 and then replaced by result. The call prints
  // "executed for n=" and the index, with no newline, once per entry. Entry b's y at index 2
  // becomes 2 × 10 = 20.
  list.for_each_const(
      [](profili& result, double c, profili& src) {
        result = src;
        for (int i = 0; i < result.get_len(); i++) result.set_y(i, src.get_y(i) * c);
      },
      10.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "executed for n=0executed for n=1");
  EXPECT_EQ(list.get_item(1).get_y(2), 20.0);
}

}  // namespace
