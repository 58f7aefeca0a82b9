// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets of StringGrid (a table whose fixed rows and columns are shaded, non-editable cells)
// and TreeView (a tree whose items point back at their nodes), and their mirroring.
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/qt/qt_internal.h"

namespace qtbackend {

namespace {

// A table that asks the grid for the text to edit before its editor opens.
class GridTable : public QTableWidget {
 public:
  explicit GridTable(QWidget* parent) : QTableWidget(parent) {}

 protected:
  // Programmatic edits (AllEditTriggers) and invalid indexes go straight to Qt. A user trigger
  // that the table allows first moves the grid to the cell and asks it to begin editing, and no
  // editor opens when the grid refuses.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (trigger == QAbstractItemView::AllEditTriggers || !index.isValid()) return QTableWidget::edit(index, trigger, event);
    QtBackend& b = backend();
    if (!b.syncing() && (trigger & editTriggers())) {
      std::string shown;
      bool ok = false;
      b.feed(this, [&](ui::Control& c) {
        auto& grid = static_cast<ui::StringGrid&>(c);
        // The grid may decline the move, so ok also checks that its current cell is now this one.
        if (grid.Col() != index.column() || grid.Row() != index.row()) grid.user_select_cell(index.column(), index.row());
        ok = grid.Col() == index.column() && grid.Row() == index.row() && grid.user_begin_edit(&shown);
      });
      if (!ok) return false;
      // The editor starts from the text the grid supplies, which may differ from the shown text.
      // The item is set under the syncing guard, like every change made from the grid's side.
      QtBackend::Syncing guard(b);
      if (QTableWidgetItem* it = item(index.row(), index.column())) it->setText(qstr(shown));
    }
    return QTableWidget::edit(index, trigger, event);
  }
};

// Every keystroke in a cell's editor is an edit of the grid's cell.
class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(QTableWidget* table) : QStyledItemDelegate(table), table_(table) {}
  // textEdited fires for typing but not for setText, so each keystroke in a line editor reaches
  // user_edit_cell with the column and row captured here.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const int col = index.column(), row = index.row();
      QTableWidget* table = table_;
      QObject::connect(line, &QLineEdit::textEdited, [table, col, row](const QString& t) {
        backend().feed(table, [&](ui::Control& c) { static_cast<ui::StringGrid&>(c).user_edit_cell(col, row, utf8(t)); });
      });
    }
    return editor;
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The grid already holds the typed text; the commit only shows it.
    QtBackend::Syncing guard(backend());
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  QTableWidget* table_;
};

}  // namespace

QWidget* make_grid_widget(QWidget* parent) {
  auto* table = new GridTable(parent);
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  // The table is the delegate's parent, so the delegate goes with the table.
  table->setItemDelegate(new GridDelegate(table));
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt reports -1 when no cell is current, and that is ignored. The grid is told only when its
  // cell differs, so mirroring its own choice back does not repeat the selection.
  QObject::connect(table, &QTableWidget::currentCellChanged, [table](int row, int col, int, int) {
    if (row < 0 || col < 0) return;
    backend().feed(table, [row, col](ui::Control& c) {
      auto& grid = static_cast<ui::StringGrid&>(c);
      if (grid.Col() != col || grid.Row() != row) grid.user_select_cell(col, row);
    });
  });
  return table;
}

void apply_grid(ui::StringGrid& grid, QWidget* widget, bool items) {
  auto* table = static_cast<QTableWidget*>(widget);
  QtBackend::Syncing guard(backend());
  // The single-cell path needs a marked cell (column 0 or more), unchanged dimensions and an
  // existing item; otherwise every cell is rewritten.
  const int one_col = grid.changed_col(), one_row = grid.changed_row();
  if (items && one_col >= 0 && table->rowCount() == grid.RowCount() && table->columnCount() == grid.ColCount()) {
    // One cell changed: update it alone.
    if (QTableWidgetItem* it = table->item(one_row, one_col)) {
      const QString text = qstr(grid.Cells(one_col, one_row));
      if (it->text() != text) it->setText(text);
      return;
    }
  }
  // With items false, only the selection mode, edit triggers and current cell are brought up to
  // date.
  if (items) {
    if (table->rowCount() != grid.RowCount()) table->setRowCount(grid.RowCount());
    if (table->columnCount() != grid.ColCount()) table->setColumnCount(grid.ColCount());
    for (int c = 0; c < grid.ColCount(); ++c)
      if (table->columnWidth(c) != grid.ColWidths(c)) table->setColumnWidth(c, grid.ColWidths(c));
    table->verticalHeader()->setDefaultSectionSize(grid.DefaultRowHeight());
    const QColor fixed = table->palette().color(QPalette::Button);
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < grid.ColCount(); ++c) {
        QTableWidgetItem* it = table->item(r, c);
        // With one fixed row and one fixed column, cells (0,3) and (3,0) are fixed and (1,1) is
        // not.
        const bool is_fixed = r < grid.FixedRows() || c < grid.FixedCols();
        if (!it) {
          it = new QTableWidgetItem;
          table->setItem(r, c, it);
        }
        const QString text = qstr(grid.Cells(c, r));
        if (it->text() != text) it->setText(text);
        // Fixed cells are enabled but neither selectable nor editable, and other cells are
        // editable only while the grid is editing.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (!is_fixed) flags |= Qt::ItemIsSelectable;
        if (!is_fixed && grid.Editing()) flags |= Qt::ItemIsEditable;
        if (it->flags() != flags) it->setFlags(flags);
        if (is_fixed) it->setBackground(fixed);
      }
  }
  const bool rows = (grid.Options() & ui::goRowSelect) != 0;
  table->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  // The triggers follow Editing, so a grid that is not editing gets no user-triggered edit.
  table->setEditTriggers(grid.Editing() ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                              QAbstractItemView::EditKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
  // Qt takes the row first and the grid takes the column first. The call is skipped when the cell
  // is already current.
  if (table->currentRow() != grid.Row() || table->currentColumn() != grid.Col()) table->setCurrentCell(grid.Row(), grid.Col());
}

namespace {

// Each item holds its node as a void* in column 0 under UserRole, and a null item gives null.
ui::TreeNode* node_of(QTreeWidgetItem* item) {
  return item ? static_cast<ui::TreeNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Builds the item and then its children in the node's order, depth first, so the Qt tree mirrors
// the node tree.
void add_nodes(QTreeWidgetItem* parent, QTreeWidget* tree, ui::TreeNode* node) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, qstr(node->Text()));
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
  for (int i = 0; i < node->Count(); ++i) add_nodes(item, tree, node->Item(i));
}

// Walks every item, so a lookup takes longer as the tree grows, and a node without an item gives
// null.
QTreeWidgetItem* item_of(QTreeWidget* tree, const ui::TreeNode* node) {
  if (!node) return nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (node_of(*it) == node) return *it;
  return nullptr;
}

}  // namespace

QWidget* make_tree_widget(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Items without a node, including no item at all, are not fed, and the view hears only of a
  // selection that differs from its own.
  QObject::connect(tree, &QTreeWidget::currentItemChanged, [tree](QTreeWidgetItem* now, QTreeWidgetItem*) {
    ui::TreeNode* node = node_of(now);
    if (!node) return;
    backend().feed(tree, [node](ui::Control& c) {
      auto& view = static_cast<ui::TreeView&>(c);
      if (view.Selected() != node) view.user_select(node);
    });
  });
  return tree;
}

void apply_tree(ui::TreeView& view, QWidget* widget, bool items) {
  auto* tree = static_cast<QTreeWidget*>(widget);
  QtBackend::Syncing guard(backend());
  if (items) {
    // A change of items rebuilds the whole tree, and the new items start collapsed.
    tree->clear();
    for (int i = 0; i < view.TopCount(); ++i) add_nodes(nullptr, tree, view.TopItem(i));
  }
  // Looked up after any rebuild so it finds a new item, and a null Selected clears the current
  // item.
  QTreeWidgetItem* want = item_of(tree, view.Selected());
  if (tree->currentItem() != want) tree->setCurrentItem(want);
}

}  // namespace qtbackend
