// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-line text box: its lines, texts of several lines added at once, the joined text,
// the change event and the user's edits.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls.h"

TEST(Memo, TextsWithLineBreaksBecomeSeveralLines) {
  ui::Form form(nullptr);
  auto* memo = ui::make<ui::Memo>(&form, &form, "notes", 0, 0, 200, 80);
  int changes = 0;
  memo->OnChange = [&changes](ui::Component*) { ++changes; };
  memo->Lines().Assign({"...", "..."});
  EXPECT_EQ(memo->Text(), "...\n...\n");
  EXPECT_EQ(changes, 1);

  EXPECT_EQ(memo->Lines().Add("const=0.5\n"), 2);  // a final line break adds no empty line
  EXPECT_EQ(memo->Lines().Add("A =3\n xmed =1.5\r\n sig =2\n"), 5);
  ASSERT_EQ(memo->Lines().Count(), 6);
  EXPECT_EQ(memo->Lines()[3], "A =3");
  EXPECT_EQ(memo->Lines()[4], " xmed =1.5");
  EXPECT_EQ(memo->Lines()[5], " sig =2");
  memo->Lines().Insert(0, "a\nb");
  EXPECT_EQ(memo->Lines()[1], "b");
  memo->Lines().Add("");
  EXPECT_EQ(memo->Lines().Count(), 9);
  EXPECT_EQ(changes, 5);

  memo->SetText("one\ntwo");
  ASSERT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Text(), "one\ntwo\n");
  memo->SetText("one\ntwo\n");  // the same lines: no change event
  EXPECT_EQ(changes, 6);

  form.Show();
  EXPECT_TRUE(memo->user_set_text("typed\nby hand\n"));
  EXPECT_EQ(memo->Lines()[1], "by hand");
  memo->SetReadOnly(true);
  EXPECT_FALSE(memo->user_set_text("refused"));
  EXPECT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(changes, 7);
}

TEST(Memo, OtherStringListsKeepLineBreaksInOneItem) {
  ui::Strings items;
  items.Add("a\nb");
  EXPECT_EQ(items.Count(), 1);
}
