// SPDX-License-Identifier: GPL-3.0-or-later
// Item-list controls: index bookkeeping and the events of radio groups, combo boxes and list boxes.
#include "platform/ui/lists.h"

#include <algorithm>

namespace ui {

ItemListControl::ItemListControl(Component* owner) : Control(owner) {
  items_.set_on_change([this] { items_changed(); });
}

bool ItemListControl::store_index(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (index == item_index_) return false;
  item_index_ = index;
  changed(Change::Value);
  return true;
}

void ItemListControl::items_changed() {
  if (item_index_ >= Count()) item_index_ = Count() - 1;
  changed(Change::Items);
}

void RadioGroup::SetItemIndex(int index) {
  if (store_index(index)) fire(OnClick, this);
}

bool RadioGroup::user_select(int index) {
  if (!accepts_input() || index < 0 || index >= Count()) return false;
  SetItemIndex(index);
  return true;
}

void ComboBox::SetItemIndex(int index) {
  store_index(index);
  set_text_silently(ItemIndex() >= 0 ? Items()[ItemIndex()] : std::string());
}

void ComboBox::SetText(const std::string& text) {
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
  if (text == Text()) return true;
  SetText(text);
  fire(OnChange, this);
  return true;
}

void ListBox::SetItemIndex(int index) {
  store_index(index);
  std::fill(selected_.begin(), selected_.end(), false);
  if (ItemIndex() >= 0) selected_[static_cast<size_t>(ItemIndex())] = true;
  changed(Change::Value);
}

void ListBox::SetMultiSelect(bool on) {
  multi_select_ = on;
  if (!on) SetItemIndex(ItemIndex());
  changed(Change::Look);
}

bool ListBox::Selected(int i) const {
  return i >= 0 && i < static_cast<int>(selected_.size()) && selected_[static_cast<size_t>(i)];
}

void ListBox::SetSelected(int i, bool on) {
  if (i < 0 || i >= static_cast<int>(selected_.size())) return;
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
  selected_.resize(static_cast<size_t>(Count()), false);
  if (Count() == 0) std::fill(selected_.begin(), selected_.end(), false);
  ItemListControl::items_changed();
}

}  // namespace ui
