// SPDX-License-Identifier: GPL-3.0-or-later
// Item-list controls: index bookkeeping and the events of radio groups, combo boxes and list boxes.
#include "platform/ui/lists.h"

#include <algorithm>

namespace ui {

ItemListControl::ItemListControl(Component* owner) : Control(owner) {
  // Every edit of Items() comes here; the virtual items_changed lets subclasses resync their
  // per-item arrays.
  items_.set_on_change([this] { items_changed(); });
}

bool ItemListControl::store_index(int index) {
  // With 3 items, 7 becomes 2 and -5 becomes -1. With no items every index becomes -1, and the
  // range -1..-1 stays valid for std::clamp.
  index = std::clamp(index, -1, Count() - 1);
  if (index == item_index_) return false;
  item_index_ = index;
  changed(Change::Value);
  return true;
}

void ItemListControl::items_changed() {
  // Only an index past the end moves. Deleting an item before the selected one keeps the number,
  // so the selection passes to the next item. No event fires.
  if (item_index_ >= Count()) item_index_ = Count() - 1;
  changed(Change::Items);
}

void RadioGroup::SetItemIndex(int index) {
  // OnClick fires only when the index actually changed, whether set by code or by the user.
  if (store_index(index)) fire(OnClick, this);
}

bool RadioGroup::user_select(int index) {
  // An out-of-range index is refused, not clamped.
  if (!accepts_input() || index < 0 || index >= Count()) return false;
  SetItemIndex(index);
  return true;
}

void ComboBox::SetItemIndex(int index) {
  store_index(index);
  // The text follows the clamped index; an index of -1 empties it.
  set_text_silently(ItemIndex() >= 0 ? Items()[ItemIndex()] : std::string());
}

void ComboBox::SetText(const std::string& text) {
  // Matches the first item with exactly this text. With items {"a", "ab"}, "ab" gives index 1; "x"
  // keeps the text "x" with index -1, except in a drop-down list, which clears both.
  int match = Items().IndexOf(text);
  if (style_ == csDropDownList && match < 0) {
    store_index(-1);
    set_text_silently("");
    return;
  }
  set_text_silently(text);
  store_index(match);
}

bool ComboBox::user_select(int index) {
  if (!accepts_input() || index < 0 || index >= Count()) return false;
  SetItemIndex(index);
  fire(OnClick, this);
  if (OnSelect)
    OnSelect(this);
  else
    fire(OnChange, this);
  return true;
}

bool ComboBox::user_set_text(const std::string& text) {
  if (!accepts_input() || style_ == csDropDownList) return false;
  // The same text counts as accepted but fires no OnChange.
  if (text == Text()) return true;
  SetText(text);
  fire(OnChange, this);
  return true;
}

void ListBox::SetItemIndex(int index) {
  store_index(index);
  // Clears every mark, then marks only the clamped index. Value change is signalled even when
  // nothing changed.
  std::fill(selected_.begin(), selected_.end(), false);
  if (ItemIndex() >= 0) selected_[static_cast<size_t>(ItemIndex())] = true;
  changed(Change::Value);
}

void ListBox::SetMultiSelect(bool on) {
  multi_select_ = on;
  // Turning multi-select off collapses the selection to the item at ItemIndex.
  if (!on) SetItemIndex(ItemIndex());
  changed(Change::Look);
}

bool ListBox::Selected(int i) const {
  return i >= 0 && i < static_cast<int>(selected_.size()) && selected_[static_cast<size_t>(i)];
}

void ListBox::SetSelected(int i, bool on) {
  if (i < 0 || i >= static_cast<int>(selected_.size())) return;
  // Without multi-select, marks map onto ItemIndex: unselecting an item that is not current does
  // nothing.
  if (!multi_select_) {
    if (on)
      SetItemIndex(i);
    else if (i == ItemIndex())
      SetItemIndex(-1);
    return;
  }
  selected_[static_cast<size_t>(i)] = on;
  changed(Change::Value);
}

int ListBox::SelCount() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

bool ListBox::user_select(int index, ShiftState shift) {
  if (!accepts_input() || index < 0 || index >= Count()) return false;
  if (multi_select_ && shift.Contains(ssCtrl)) {
    // Ctrl toggles the item and moves ItemIndex to it, even when it is toggled off.
    selected_[static_cast<size_t>(index)] = !selected_[static_cast<size_t>(index)];
    store_index(index);
    changed(Change::Value);
  } else {
    SetItemIndex(index);
  }
  fire(OnClick, this);
  return true;
}

void ListBox::items_changed() {
  // New items start unselected; the others keep their flags by position.
  selected_.resize(static_cast<size_t>(Count()), false);
  if (Count() == 0) std::fill(selected_.begin(), selected_.end(), false);
  ItemListControl::items_changed();
}

bool CheckListBox::Checked(int i) const {
  return i >= 0 && i < static_cast<int>(checked_.size()) && checked_[static_cast<size_t>(i)];
}

void CheckListBox::SetChecked(int i, bool on) {
  // An unchanged mark sends no notification.
  if (i < 0 || i >= static_cast<int>(checked_.size()) || checked_[static_cast<size_t>(i)] == on) return;
  checked_[static_cast<size_t>(i)] = on;
  changed(Change::Value);
}

bool CheckListBox::user_toggle_check(int index) {
  if (!accepts_input() || index < 0 || index >= Count()) return false;
  checked_[static_cast<size_t>(index)] = !checked_[static_cast<size_t>(index)];
  changed(Change::Value);
  fire(OnClickCheck, this);
  return true;
}

void CheckListBox::DeleteItem(int i) {
  if (i < 0 || i >= Count()) return;
  // Tells items_changed which line went, because comparing texts cannot tell equal lines apart. It
  // is reset afterwards so later deletions made through Items() are found by comparison.
  pending_delete_ = i;
  Items().Delete(i);
  pending_delete_ = -1;
}

void CheckListBox::items_changed() {
  // The item list reports only that it changed: one line more or less is found by comparing the
  // lines with those seen before, so the marks of the other lines stay with them.
  const std::vector<std::string>& now = Items().lines();
  // Old {a, b, c} to new {a, c}: k stops at 1 and mark 1 is erased. Old {a, b} to {a, x, b}
  // inserts an unchecked mark at 1. Other changes keep marks by position.
  const size_t old_count = seen_.size(), new_count = now.size();
  if (new_count == 0) {
    checked_.clear();
  } else if (pending_delete_ >= 0 && new_count + 1 == old_count) {
    checked_.erase(checked_.begin() + pending_delete_);
  } else if (new_count + 1 == old_count || new_count == old_count + 1) {
    size_t k = 0;
    const size_t common = std::min(old_count, new_count);
    while (k < common && seen_[k] == now[k]) ++k;
    if (new_count < old_count)
      checked_.erase(checked_.begin() + static_cast<std::ptrdiff_t>(k));
    else
      checked_.insert(checked_.begin() + static_cast<std::ptrdiff_t>(k), false);
  }
  // Pads or truncates to the line count, for changes of more than one line.
  checked_.resize(new_count, false);
  // seen_ is the baseline for the next comparison. ListBox::items_changed runs last, so the
  // selection adjusts after the marks.
  seen_ = now;
  ListBox::items_changed();
}

}  // namespace ui
