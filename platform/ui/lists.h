// SPDX-License-Identifier: GPL-3.0-or-later
// Item-list controls: RadioGroup, ComboBox, ListBox and CheckListBox. ItemIndex -1 means no item; the index is
// kept within -1 .. Count-1 whatever is set or removed.
#pragma once

#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/strings.h"

namespace ui {

// Shared item list with a selected index.
class ItemListControl : public Control {
 public:
  explicit ItemListControl(Component* owner);
  Strings& Items() { return items_; }
  const Strings& Items() const { return items_; }
  int ItemIndex() const { return item_index_; }
  int Count() const { return items_.Count(); }

 protected:
  // Stores the index clamped to -1 .. Count-1; true when it changed.
  bool store_index(int index);
  // After the items changed: keeps the index in range.
  virtual void items_changed();

 private:
  Strings items_;
  int item_index_ = -1;
};

// A framed group of exclusive choices.
class RadioGroup : public ItemListControl {
 public:
  explicit RadioGroup(Component* owner) : ItemListControl(owner) {}
  // Fires OnClick when the index changes.
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int n) { columns_ = n < 1 ? 1 : n; changed(Change::Items); }
  // The user chose item i.
  bool user_select(int index);

 private:
  int columns_ = 1;
};

enum ComboStyle : int { csDropDown = 0, csDropDownList = 1, csSimple = 2 };

// An item list with a text that need not be one of the items (unless the style is a drop-down list).
class ComboBox : public ItemListControl {
 public:
  explicit ComboBox(Component* owner) : ItemListControl(owner) {}
  // Selects the item and shows its text; fires no event.
  void SetItemIndex(int index);
  // Sets the text; the index follows (the matching item or -1). Fires no event.
  void SetText(const std::string& text) override;
  int Style() const { return style_; }
  void SetStyle(int style) { style_ = style; changed(Change::Look); }
  // The user picked item i: fires OnClick, then OnSelect (OnChange when OnSelect is unset).
  bool user_select(int index);
  // The user typed a text (not in a drop-down list): fires OnChange.
  bool user_set_text(const std::string& text) override;

  NotifyEvent OnChange;
  NotifyEvent OnSelect;

 private:
  int style_ = csDropDown;
};

class ListBox : public ItemListControl {
 public:
  explicit ListBox(Component* owner) : ItemListControl(owner) {}
  // Selects the item (alone); fires no event.
  void SetItemIndex(int index);
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool on);
  // Selection state of item i; false out of range, and a write out of range is ignored.
  bool Selected(int i) const;
  void SetSelected(int i, bool on);
  int SelCount() const;
  // The user clicked item i (ctrl adds to a multiple selection): fires OnClick.
  bool user_select(int index, ShiftState shift = {});

 protected:
  void items_changed() override;

 private:
  bool multi_select_ = false;
  std::vector<bool> selected_;
};

// A list box whose lines carry check marks. The marks follow their lines when lines are inserted
// or deleted, and a cleared list has none.
class CheckListBox : public ListBox {
 public:
  explicit CheckListBox(Component* owner) : ListBox(owner) {}
  // Check mark of item i; false out of range, and a write out of range is ignored. Setting it
  // from code fires no event.
  bool Checked(int i) const;
  void SetChecked(int i, bool on);
  // The user toggled the check mark of item i: fires OnClickCheck.
  bool user_toggle_check(int index);
  // Deletes line i with its check mark (lines of equal text are told apart by their index).
  void DeleteItem(int i);

  NotifyEvent OnClickCheck;

 protected:
  void items_changed() override;

 private:
  std::vector<bool> checked_;
  std::vector<std::string> seen_;  // the lines as they were at the last change
  int pending_delete_ = -1;
};

}  // namespace ui
