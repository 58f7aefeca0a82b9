// SPDX-License-Identifier: GPL-3.0-or-later
// Table and tree controls: StringGrid (a grid of text cells, optionally editable, with fixed
// header rows and columns) and TreeView (a tree of text nodes with one selected node).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

// Grid options (bit flags).
enum GridOption : unsigned { goEditing = 1, goRowSelect = 2, goAlwaysShowEditor = 4 };

using SelectCellEvent = std::function<void(Component* Sender, int ACol, int ARow, bool& CanSelect)>;
using GetEditTextEvent = std::function<void(Component* Sender, int ACol, int ARow, std::string& Value)>;
using SetEditTextEvent = std::function<void(Component* Sender, int ACol, int ARow, const std::string& Value)>;

class StringGrid : public Control {
 public:
  explicit StringGrid(Component* owner);

  int ColCount() const { return cols_; }
  int RowCount() const { return rows_; }
  // New rows are empty and rows beyond a smaller row count are dropped; columns beyond a smaller
  // column count are hidden and show their cells again when the count grows back. The current
  // cell stays inside.
  void SetColCount(int n);
  void SetRowCount(int n);
  int FixedRows() const { return fixed_rows_; }
  int FixedCols() const { return fixed_cols_; }
  void SetFixedRows(int n);
  void SetFixedCols(int n);

  // Text of a cell; "" outside the grid. A write outside the grid is ignored.
  std::string Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);
  // The cells of a row split from a text at the delimiter (runs of it count as one; cells beyond
  // the text are emptied, hidden columns' cells too, pieces beyond the last column dropped), and
  // the row joined back.
  void SetRowDelimited(int row, const std::string& text, char delimiter = ' ');
  std::string RowDelimited(int row, char delimiter = ' ') const;

  // The current cell. Setting it from code asks OnSelectCell like a user's move; a refused or
  // out-of-range cell leaves it where it is.
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int col) { move_to(col, row_); }
  void SetRow(int row) { move_to(col_, row); }

  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int w);
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int h);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);

  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);
  bool Editing() const { return (options_ & goEditing) != 0; }

  SelectCellEvent OnSelectCell;
  GetEditTextEvent OnGetEditText;
  SetEditTextEvent OnSetEditText;

  // While a single cell's change is being told to the backend: that cell (else -1, -1), so that
  // a backend can update it alone instead of the whole table.
  int changed_col() const { return changed_col_; }
  int changed_row() const { return changed_row_; }

  // The user moved to a cell (click or arrow keys): asks OnSelectCell, then fires OnClick.
  bool user_select_cell(int col, int row);
  // The user starts editing the current cell: OnGetEditText may change the shown text.
  bool user_begin_edit(std::string* shown = nullptr);
  // The user's edit of a cell's text (each keystroke): stores it and fires OnSetEditText.
  bool user_edit_cell(int col, int row, const std::string& text);

 private:
  bool inside(int col, int row) const { return col >= 0 && row >= 0 && col < cols_ && row < rows_; }
  bool move_to(int col, int row);
  void resize_cells();
  int cols_ = 5, rows_ = 5;
  int fixed_rows_ = 1, fixed_cols_ = 1;
  int col_ = 1, row_ = 1;
  int default_col_width_ = 64, default_row_height_ = 24;
  unsigned options_ = 0;
  std::vector<std::vector<std::string>> cells_;  // [row][col]
  std::vector<int> col_widths_;
  int changed_col_ = -1, changed_row_ = -1;
};

class TreeNode {
 public:
  const std::string& Text() const { return text_; }
  TreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TreeNode* Item(int i) const;
  // Depth: 0 for a top node.
  int Level() const;

 private:
  friend class TreeView;
  std::string text_;
  TreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children_;
};

class TreeView : public Control {
 public:
  explicit TreeView(Component* owner) : Control(owner) {}
  // Adds a node as the last child of parent (a top node when parent is null).
  TreeNode* AddChild(TreeNode* parent, const std::string& text);
  void Clear();
  int TopCount() const { return static_cast<int>(top_.size()); }
  TreeNode* TopItem(int i) const;
  // Every node in display order (depth first).
  std::vector<TreeNode*> AllNodes() const;
  // The first node with this text in display order; null when none.
  TreeNode* FindNode(const std::string& text) const;

  TreeNode* Selected() const { return selected_; }
  // Selects the node (null clears); fires OnChange when the selection changes.
  void SetSelected(TreeNode* node);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; changed(Change::Look); }

  NotifyEvent OnChange;

  // The user clicked a node: selects it, then fires OnClick.
  bool user_select(TreeNode* node);

 private:
  std::vector<std::unique_ptr<TreeNode>> top_;
  TreeNode* selected_ = nullptr;
  bool read_only_ = false;
};

}  // namespace ui
