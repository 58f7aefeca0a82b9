// SPDX-License-Identifier: GPL-3.0-or-later
// Menus built from tables: structure, lookup, which items a user can choose, radio items.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls.h"

namespace {

TEST(Menu, TableBuildsNestedItemsThatRunTheirHandlers) {
  auto* f = new ui::Form(&Application);
  auto* menu = new ui::MainMenu(f);
  std::string ran;
  // note captures ran by reference and the word by value, because its parameter is gone by the
  // time a handler runs.
  auto note = [&](const std::string& what) { return [&ran, what](ui::Component*) { ran += what + ";"; }; };
  // Each row gives a name, a caption, an optional handler and optional sub-rows; a "-" caption
  // makes a separator.
  menu->add_rows({
      {"File1", "File", {}, {
          {"Open1", "Open image", note("open")},
          {"N1", "-"},
          {"Export1", "Export", {}, {{"ExportBmp1", "as bmp", note("bmp")}}},
      }},
      {"Help1", "HELP", note("help")},
  });
  ui::MenuItem* file = menu->Items()->Items(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(file->Count(), 3);
  EXPECT_TRUE(file->Items(1)->IsLine());
  EXPECT_EQ(file->Items(2)->Items(0)->Caption(), "as bmp");
  // find_item searches nested submenus too, and a nested item still reports the top menu as its
  // own.
  EXPECT_EQ(menu->find_item("ExportBmp1")->GetMenu(), menu);
  EXPECT_EQ(f->Find<ui::MenuItem>("Open1"), file->Items(0)) << "items belong to the form";

  // user_click returns whether the handler ran. It is false for a separator, an item that only
  // opens a submenu, an item disabled through its parent and a hidden item.
  EXPECT_TRUE(menu->find_item("Open1")->user_click());
  EXPECT_FALSE(menu->find_item("N1")->user_click()) << "separator";
  EXPECT_FALSE(file->user_click()) << "an item with a submenu only opens it";
  menu->find_item("Export1")->SetEnabled(false);
  EXPECT_FALSE(menu->find_item("ExportBmp1")->user_click()) << "disabled through its parent";
  menu->find_item("Help1")->SetVisible(false);
  EXPECT_FALSE(menu->find_item("Help1")->user_click());
  menu->find_item("Help1")->Click();  // from code it always runs
  // The bmp handler never ran, because its parent was disabled before the click.
  EXPECT_EQ(ran, "open;help;");

  // Deleting an item frees its submenu with it.
  file->Delete(2);
  // Export1 is gone, so its nested item can no longer be found through the form either.
  EXPECT_EQ(file->Count(), 2);
  EXPECT_EQ(f->FindComponent("ExportBmp1"), nullptr);
  EXPECT_EQ(menu->find_item("nothing"), nullptr);
  f->Free();
}

TEST(Menu, RadioItemsOfOneGroupExcludeEachOther) {
  auto* f = new ui::Form(&Application);
  auto* menu = new ui::PopupMenu(f);
  // add_rows returns the items it created, in row order.
  auto items = menu->add_rows({{"u0", "pixel"}, {"u1", "nm"}, {"u2", "r-teta"}});
  for (auto* i : items) i->SetRadioItem(true);
  // Items 0 and 1 share one group while item 2 moves to group 1. Checking item 1 therefore
  // unchecks item 0 but leaves item 2 checked.
  items[2]->SetGroupIndex(1);
  items[0]->SetChecked(true);
  items[2]->SetChecked(true);
  items[1]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  EXPECT_TRUE(items[2]->Checked()) << "other group";
  f->Free();
}

}  // namespace
