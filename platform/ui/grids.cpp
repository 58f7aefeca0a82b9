// SPDX-License-Identifier: GPL-3.0-or-later
// StringGrid and TreeView: cell storage, the current cell and its events, the node tree.
#include "platform/ui/grids.h"

#include <algorithm>

namespace ui {

// Builds the cell storage and column widths for the default 5 by 5 grid. Without this call, Cells
// would index empty vectors even though inside() already accepts (0..4, 0..4).
StringGrid::StringGrid(Component* owner) : Control(owner) { resize_cells(); }

// Rows past the row count go with their cells (a row count going down deletes rows). Columns
// past the column count keep their cells: a column count going down and up again, as when a
// table shows fewer fields for a while, shows the cells again as they were.
void StringGrid::resize_cells() {
  cells_.resize(static_cast<size_t>(rows_));
  // Rows grow to cols_ but never shrink, so a row can hold more cells than cols_. Readers must
  // bound their loops by cols_, not by row.size().
  for (auto& row : cells_)
    if (row.size() < static_cast<size_t>(cols_)) row.resize(static_cast<size_t>(cols_));
  // Column widths do shrink: a column that comes back gets default_col_width_, not its earlier
  // width.
  col_widths_.resize(static_cast<size_t>(cols_), default_col_width_);
}

void StringGrid::SetColCount(int n) {
  // A count below 1 becomes 1, so the clamps below always have a range (cols_ - 1 >= 0).
  n = std::max(1, n);
  if (n == cols_) return;
  cols_ = n;
  resize_cells();
  // Keeps at least one non-fixed column: with 3 columns and 2 fixed, setting 2 columns leaves 1
  // fixed. The current column is pulled inside without asking OnSelectCell.
  fixed_cols_ = std::min(fixed_cols_, cols_ - 1);
  col_ = std::clamp(col_, 0, cols_ - 1);
  changed(Change::Items);
}

void StringGrid::SetRowCount(int n) {
  n = std::max(1, n);
  if (n == rows_) return;
  rows_ = n;
  resize_cells();
  // Same rule as for columns: at least one scrolling row, and the current row is clamped without
  // OnSelectCell.
  fixed_rows_ = std::min(fixed_rows_, rows_ - 1);
  row_ = std::clamp(row_, 0, rows_ - 1);
  changed(Change::Items);
}

void StringGrid::SetFixedRows(int n) {
  // For example, with 5 rows SetFixedRows(9) stores 4, and a current row of 1 moves to 4, the
  // first non-fixed row.
  fixed_rows_ = std::clamp(n, 0, rows_ - 1);
  if (row_ < fixed_rows_) row_ = std::min(fixed_rows_, rows_ - 1);
  changed(Change::Items);
}

void StringGrid::SetFixedCols(int n) {
  fixed_cols_ = std::clamp(n, 0, cols_ - 1);
  if (col_ < fixed_cols_) col_ = std::min(fixed_cols_, cols_ - 1);
  changed(Change::Items);
}

std::string StringGrid::Cells(int col, int row) const {
  if (!inside(col, row)) return {};
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void StringGrid::SetCells(int col, int row, const std::string& text) {
  if (!inside(col, row)) return;
  std::string& cell = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  // An unchanged text sends no change notification.
  if (cell == text) return;
  cell = text;
  // changed_col_/changed_row_ hold this cell only while changed() runs. Resetting them afterwards
  // makes every other Items change (counts, widths, whole rows) read as a whole-table change.
  changed_col_ = col;
  changed_row_ = row;
  changed(Change::Items);
  changed_col_ = changed_row_ = -1;
}

void StringGrid::SetRowDelimited(int row, const std::string& text, char delimiter) {
  if (row < 0 || row >= rows_) return;
  std::vector<std::string> pieces;
  // Runs of the delimiter are skipped, so leading, trailing and repeated delimiters make no empty
  // pieces: "  a  b " with ' ' gives {"a", "b"}.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == delimiter) ++i;
    if (i >= text.size()) break;
    size_t end = text.find(delimiter, i);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  // The text replaces the whole row, the cells of hidden columns included.
  std::vector<std::string>& cells = cells_[static_cast<size_t>(row)];
  // assign also shrinks the row to cols_, dropping cells kept for hidden columns. For example, "a
  // b c" in a 2-column grid stores "a" and "b"; "c" is dropped.
  cells.assign(static_cast<size_t>(cols_), "");
  for (int c = 0; c < cols_ && c < static_cast<int>(pieces.size()); ++c) cells[static_cast<size_t>(c)] = pieces[static_cast<size_t>(c)];
  changed(Change::Items);
}

std::string StringGrid::RowDelimited(int row, char delimiter) const {
  // Empty cells give adjacent delimiters, so a round trip loses their place: cells "a", "", "b"
  // join as "a  b", which splits back to "a", "b", "".
  std::string out;
  if (row < 0 || row >= rows_) return out;
  for (int c = 0; c < cols_; ++c) {
    if (c > 0) out += delimiter;
    out += cells_[static_cast<size_t>(row)][static_cast<size_t>(c)];
  }
  return out;
}

// An out-of-range cell fails before OnSelectCell is asked. A move to the current cell still asks
// the handler and returns true, but sends no change.
bool StringGrid::move_to(int col, int row) {
  if (!inside(col, row)) return false;
  bool can = true;
  fire(OnSelectCell, this, col, row, can);
  if (!can) return false;
  if (col != col_ || row != row_) {
    col_ = col;
    row_ = row;
    changed(Change::Value);
  }
  return true;
}

void StringGrid::SetDefaultColWidth(int w) {
  // Every column takes the new default, discarding widths set per column.
  default_col_width_ = std::max(0, w);
  std::fill(col_widths_.begin(), col_widths_.end(), default_col_width_);
  changed(Change::Items);
}

void StringGrid::SetDefaultRowHeight(int h) {
  default_row_height_ = std::max(1, h);
  changed(Change::Items);
}

int StringGrid::ColWidths(int col) const {
  // An out-of-range column reads as the default width instead of failing.
  if (col < 0 || col >= cols_) return default_col_width_;
  return col_widths_[static_cast<size_t>(col)];
}

void StringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= cols_) return;
  col_widths_[static_cast<size_t>(col)] = std::max(0, width);
  changed(Change::Items);
}

void StringGrid::SetOptions(unsigned options) {
  options_ = options;
  changed(Change::Look);
}

bool StringGrid::user_select_cell(int col, int row) {
  // A user cannot select a fixed header cell.
  if (!accepts_input() || col < fixed_cols_ || row < fixed_rows_) return false;
  // OnClick follows only an accepted move, even when the cell stayed the same.
  if (!move_to(col, row)) return false;
  fire(OnClick, this);
  return true;
}

bool StringGrid::user_begin_edit(std::string* shown) {
  // Requires goEditing. OnGetEditText changes only the shown text; the stored cell keeps its
  // value.
  if (!accepts_input() || !Editing() || !inside(col_, row_)) return false;
  std::string value = Cells(col_, row_);
  fire(OnGetEditText, this, col_, row_, value);
  if (shown) *shown = value;
  return true;
}

bool StringGrid::user_edit_cell(int col, int row, const std::string& text) {
  // SetCells runs first, so an OnSetEditText handler already reads the new text through Cells.
  if (!accepts_input() || !Editing() || !inside(col, row) || col < fixed_cols_ || row < fixed_rows_) return false;
  SetCells(col, row, text);
  fire(OnSetEditText, this, col, row, text);
  return true;
}

TreeNode* TreeNode::Item(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return children_[static_cast<size_t>(i)].get();
}

int TreeNode::Level() const {
  int level = 0;
  // Counts ancestors by walking parent_, so the cost grows with depth.
  for (TreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

TreeNode* TreeView::AddChild(TreeNode* parent, const std::string& text) {
  // The node is owned by its parent's children_ or by top_. The returned pointer stays valid until
  // Clear; parent must be a node of this view.
  auto node = std::make_unique<TreeNode>();
  node->text_ = text;
  node->parent_ = parent;
  TreeNode* raw = node.get();
  (parent ? parent->children_ : top_).push_back(std::move(node));
  changed(Change::Items);
  return raw;
}

void TreeView::Clear() {
  // The selection is dropped before the nodes are freed, so Selected never returns a freed node.
  // No OnChange fires here.
  selected_ = nullptr;
  top_.clear();
  changed(Change::Items);
}

TreeNode* TreeView::TopItem(int i) const {
  if (i < 0 || i >= TopCount()) return nullptr;
  return top_[static_cast<size_t>(i)].get();
}

std::vector<TreeNode*> TreeView::AllNodes() const {
  std::vector<TreeNode*> out;
  std::vector<TreeNode*> stack;
  // Pushed in reverse so the first top node pops first: A(A1, A2), B gives A, A1, A2, B.
  for (auto it = top_.rbegin(); it != top_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (int i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
  return out;
}

TreeNode* TreeView::FindNode(const std::string& text) const {
  // Builds the whole node list on each call, then scans it from the front.
  for (TreeNode* n : AllNodes())
    if (n->Text() == text) return n;
  return nullptr;
}

void TreeView::SetSelected(TreeNode* node) {
  // Reselecting the same node fires nothing. The state is stored and the backend told before
  // OnChange runs.
  if (node == selected_) return;
  selected_ = node;
  changed(Change::Value);
  fire(OnChange, this);
}

bool TreeView::user_select(TreeNode* node) {
  // A null node is refused. OnClick fires even when the node was already selected.
  if (!accepts_input() || !node) return false;
  SetSelected(node);
  fire(OnClick, this);
  return true;
}

}  // namespace ui
