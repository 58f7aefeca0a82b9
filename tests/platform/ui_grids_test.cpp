// SPDX-License-Identifier: GPL-3.0-or-later
// String grids, tree views, the end of a drag synthesised from press and release, and a pie
// whose start and end points coincide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/ui/controls.h"

namespace {

struct GridForm {
  ui::Form* form = new ui::Form(nullptr);
  ui::StringGrid* grid = ui::make<ui::StringGrid>(form, form, "grid", 0, 0, 300, 200);
  GridForm() { form->Show(); }
  ~GridForm() { form->Free(); }
};

TEST(StringGrid, CellsResizeAndWritesOutsideAreIgnored) {
  GridForm f;
  ui::StringGrid& g = *f.grid;
  g.SetColCount(3);
  g.SetRowCount(2);
  g.SetCells(2, 1, "x");
  g.SetCells(3, 1, "outside");
  g.SetCells(0, 2, "outside");
  g.SetCells(-1, 0, "outside");
  EXPECT_EQ(g.Cells(2, 1), "x");
  EXPECT_EQ(g.Cells(3, 1), "");
  EXPECT_EQ(g.Cells(0, 2), "");
  // Growing keeps cells and adds empty ones. Fewer columns hide the cut cells, and more columns
  // show them again; fewer rows delete the cut rows.
  g.SetRowCount(4);
  EXPECT_EQ(g.Cells(2, 1), "x");
  EXPECT_EQ(g.Cells(2, 3), "");
  g.SetCells(2, 3, "gone");
  g.SetColCount(2);
  EXPECT_EQ(g.Cells(2, 1), "");
  g.SetCells(2, 1, "outside");
  g.SetColCount(4);
  EXPECT_EQ(g.Cells(2, 1), "x");
  EXPECT_EQ(g.Cells(3, 1), "");
  g.SetRowCount(3);
  g.SetRowCount(4);
  EXPECT_EQ(g.Cells(2, 3), "");
  g.SetColCount(3);
  // Delimited rows: runs of the delimiter count as one, missing cells are emptied.
  g.SetRowDelimited(0, "atom  x y z occ", ' ');
  EXPECT_EQ(g.Cells(0, 0), "atom");
  EXPECT_EQ(g.Cells(1, 0), "x");
  EXPECT_EQ(g.Cells(2, 0), "y");
  g.SetRowDelimited(0, "a", ' ');
  EXPECT_EQ(g.Cells(1, 0), "");
  // A row set from a text is replaced whole: its hidden cells do not come back.
  g.SetRowDelimited(1, "p q", ' ');
  g.SetColCount(4);
  EXPECT_EQ(g.RowDelimited(1, ','), "p,q,,");
  g.SetColCount(3);
  g.SetCells(1, 0, "b");
  EXPECT_EQ(g.RowDelimited(0, ','), "a,b,");
  g.SetColWidths(1, 30);
  g.SetColWidths(9, 30);
  EXPECT_EQ(g.ColWidths(1), 30);
  EXPECT_EQ(g.ColWidths(0), 64);
}

TEST(StringGrid, CurrentCellAsksOnSelectCellFromCodeAndUser) {
  GridForm f;
  ui::StringGrid& g = *f.grid;
  std::vector<std::string> events;
  g.OnSelectCell = [&](ui::Component*, int c, int r, bool& can) {
    events.push_back("select " + std::to_string(c) + "," + std::to_string(r));
    can = c != 4;
  };
  g.OnClick = [&](ui::Component*) { events.push_back("click"); };
  g.SetCol(2);
  g.SetRow(3);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(g.Row(), 3);
  g.SetCol(4);  // refused
  EXPECT_EQ(g.Col(), 2);
  g.SetRow(9);  // outside: not even asked
  EXPECT_EQ(g.Row(), 3);
  EXPECT_TRUE(g.user_select_cell(1, 1));
  EXPECT_FALSE(g.user_select_cell(0, 1));  // fixed column
  EXPECT_EQ(events, (std::vector<std::string>{"select 2,1", "select 2,3", "select 4,3", "select 1,1", "click"}));
  // Shrinking pulls the current cell in.
  g.SetRowCount(1 + 1);
  EXPECT_EQ(g.Row(), 1);
}

TEST(StringGrid, EditingFiresGetAndSetEditTextOnlyWhenEditable) {
  GridForm f;
  ui::StringGrid& g = *f.grid;
  std::string log;
  g.OnGetEditText = [&](ui::Component*, int c, int r, std::string& v) {
    log += "get " + std::to_string(c) + "," + std::to_string(r) + ";";
    v = "shown";
  };
  g.OnSetEditText = [&](ui::Component*, int c, int r, const std::string& v) {
    log += "set " + std::to_string(c) + "," + std::to_string(r) + "=" + v + ";";
  };
  EXPECT_FALSE(g.user_edit_cell(1, 1, "no"));
  g.SetOptions(ui::goEditing);
  std::string shown;
  EXPECT_TRUE(g.user_begin_edit(&shown));
  EXPECT_EQ(shown, "shown");
  EXPECT_TRUE(g.user_edit_cell(2, 1, "zn"));
  EXPECT_FALSE(g.user_edit_cell(0, 1, "fixed"));
  EXPECT_EQ(g.Cells(2, 1), "zn");
  EXPECT_EQ(log, "get 1,1;set 2,1=zn;");
  g.SetEnabled(false);
  EXPECT_FALSE(g.user_edit_cell(2, 1, "off"));
}

TEST(TreeView, NodesInDisplayOrderSelectionAndDoubleClick) {
  ui::Form* form = new ui::Form(nullptr);
  auto* t = ui::make<ui::TreeView>(form, form, "tree", 0, 0, 100, 100);
  form->Show();
  ui::TreeNode* cubic = t->AddChild(nullptr, "Cubic");
  ui::TreeNode* p = t->AddChild(cubic, "P");
  t->AddChild(p, "P23");
  ui::TreeNode* tri = t->AddChild(nullptr, "Triclinic");
  t->AddChild(tri, "P1");
  std::vector<std::string> order;
  for (ui::TreeNode* n : t->AllNodes()) order.push_back(n->Text());
  EXPECT_EQ(order, (std::vector<std::string>{"Cubic", "P", "P23", "Triclinic", "P1"}));
  EXPECT_EQ(t->FindNode("P23")->Level(), 2);
  EXPECT_EQ(t->FindNode("P23")->Parent(), p);
  EXPECT_EQ(t->FindNode("none"), nullptr);
  std::string seen;
  t->OnDblClick = [&](ui::Component*) { seen = t->Selected() ? t->Selected()->Text() : "none"; };
  EXPECT_TRUE(t->user_select(t->FindNode("P1")));
  EXPECT_TRUE(t->user_dbl_click());
  EXPECT_EQ(seen, "P1");
  t->Clear();
  EXPECT_EQ(t->Selected(), nullptr);
  EXPECT_EQ(t->TopCount(), 0);
  form->Free();
}

TEST(ControlDrag, ReleaseAwayFromThePressEndsADragAClickDoesNot) {
  ui::Form* form = new ui::Form(nullptr);
  auto* image = ui::make<ui::Image>(form, form, "im", 0, 0, 100, 100);
  form->Show();
  std::vector<std::string> drops;
  image->OnEndDrag = [&](ui::Component*, ui::Component* target, int x, int y) {
    drops.push_back(std::to_string(x) + "," + std::to_string(y) + (target == image ? " on" : " off"));
  };
  image->user_mouse_down(ui::mbLeft, {}, 10, 10);
  image->user_mouse_up(ui::mbLeft, {}, 12, 11);  // a click with a jitter
  image->user_mouse_down(ui::mbLeft, {}, 10, 10);
  image->user_mouse_up(ui::mbLeft, {}, 40, 30);
  image->user_mouse_down(ui::mbLeft, {}, 10, 10);
  image->user_mouse_up(ui::mbLeft, {}, 150, 10);  // dropped beside the control
  image->user_mouse_down(ui::mbRight, {}, 10, 10);
  image->user_mouse_up(ui::mbRight, {}, 60, 60);  // right button: no drag
  EXPECT_EQ(drops, (std::vector<std::string>{"40,30 on", "150,10 off"}));
  form->Free();
}

TEST(GfxCanvas, PieWithCoincidingStartAndEndIsAFullDisc) {
  gfx::Bitmap b(20, 20);
  b.Fill(clWhite);
  auto& cv = b.Canvas();
  cv.Pen.Color = clBlack;
  cv.Brush.Color = clRed;
  cv.Pie(2, 2, 18, 18, 18, 10, 18, 10);
  // Every quadrant of the disc is filled.
  for (auto [x, y] : {std::pair{13, 7}, {6, 7}, {6, 13}, {13, 13}}) EXPECT_EQ(b.GetPixel(x, y), clRed) << x << "," << y;
  EXPECT_EQ(b.GetPixel(0, 0), clWhite);
}

}  // namespace
