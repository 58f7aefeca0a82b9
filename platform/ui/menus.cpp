// SPDX-License-Identifier: GPL-3.0-or-later
// Menus and menu items: the item tree, radio items, building from tables, popups.
#include "platform/ui/menus.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/command_guard.h"
#include "platform/ui/control.h"
#include "platform/ui/menu_guard.h"
#include "platform/os/process.h"

namespace ui {

MenuItem::MenuItem(Component* owner) : Component(owner) {}

// The backend hears of the removal first, while the item and its sub-items are still whole.
// Sub-items are then freed from the back. The loop ends only because each freed sub-item takes
// itself out of items_, as the parent_ branch below does. Last, this item unlinks from its parent,
// which is told of the change.
MenuItem::~MenuItem() {
  if (Backend* b = ::Application.backend()) b->menu_destroyed(*this);
  while (!items_.empty()) items_.back()->Free();
  if (parent_) {
    auto& siblings = parent_->items_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_->changed();
  }
}

void MenuItem::changed() {
  if (Backend* b = ::Application.backend()) b->menu_changed(*this);
}

void MenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  changed();
}

void MenuItem::SetEnabled(bool on) {
  enabled_ = on;
  changed();
}

void MenuItem::SetVisible(bool on) {
  visible_ = on;
  changed();
}

// Checking a radio item unchecks every other checked radio item under the same parent that has the
// same GroupIndex; unchecking touches no other item. For example, with radio items A and B in
// group 1 and A checked, SetChecked(true) on B clears A. Others are cleared directly rather than
// through SetChecked, so this does not recurse.
void MenuItem::SetChecked(bool on) {
  checked_ = on;
  if (on && radio_item_ && parent_) {
    for (MenuItem* other : parent_->items_) {
      if (other != this && other->radio_item_ && other->group_index_ == group_index_ && other->checked_) {
        other->checked_ = false;
        other->changed();
      }
    }
  }
  changed();
}

MenuItem* MenuItem::Items(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[static_cast<size_t>(i)];
}

void MenuItem::Add(MenuItem* item) { Insert(Count(), item); }

// Moving an item within its own parent removes it first, so `index` counts the list without it.
// The index is then clamped: Insert(99, x) into three items puts x at 3.
void MenuItem::Insert(int index, MenuItem* item) {
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  item->changed();
}

// Only the parent is notified; the removed item keeps its own links and state apart from parent_.
void MenuItem::Remove(MenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  changed();
}

// Freeing is enough: the item's destructor unlinks it from this list.
void MenuItem::Delete(int i) {
  if (MenuItem* item = Items(i)) item->Free();
}

void MenuItem::Clear() {
  while (!items_.empty()) items_.back()->Free();
}

int MenuItem::IndexOf(const MenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Only a menu's root has menu_ set, so an item outside any tree yields null. A root whose menu is
// being destroyed also yields null.
Menu* MenuItem::GetMenu() const {
  const MenuItem* m = this;
  while (m->parent_) m = m->parent_;
  return m->menu_;
}

// The path skips the invisible root, because the loop stops at the item whose parent is null. Item
// "autostem" under "STEM" under "Sim_driver" gives "Sim_driver > STEM > autostem".
void MenuItem::Click() {
  if (!OnClick) return;
  std::string path = Caption();
  for (const MenuItem* m = parent_; m != nullptr && m->parent_ != nullptr; m = m->parent_) path = m->Caption() + " > " + path;
  run_command(path, [this] { OnClick(this); });
}

// An unmarked component returns true at once, without looking at the running program.
bool may_run_now(const Component& marked, const std::string& what) {
  return !marked.RefusedDuringRuns() || may_start_now(what);
}

// With an empty running-program name nothing is asked. Otherwise the user sees an Ok-only box and
// the start is refused.
bool may_start_now(const std::string& what) {
  if (os::running_program().empty()) return true;
  ::Application.message_box(what + " cannot start while " + os::running_program() + " is running: wait until it has ended",
                            "guarda", mbOk);
  return false;
}

// A disabled or hidden item anywhere on the way up, including the root, blocks the click.
bool MenuItem::user_click() {
  if (IsLine() || !items_.empty()) return false;
  for (const MenuItem* m = this; m; m = m->parent_)
    if (!m->enabled_ || !m->visible_) return false;
  // Refused during runs when this item or a menu above it is marked; the message names the path
  // from the top-level menu down ("Sim_driver > STEM > autostem").
  std::string path = Caption();
  const MenuItem* marked = RefusedDuringRuns() ? this : nullptr;
  // The nearest marked item wins, searched from this item upward. The root is never looked at, so
  // a mark on it has no effect.
  for (const MenuItem* m = parent_; m != nullptr && m->parent_ != nullptr; m = m->parent_) {
    path = m->Caption() + " > " + path;
    if (marked == nullptr && m->RefusedDuringRuns()) marked = m;
  }
  // When nothing is marked, the running program is not checked at all.
  if (marked != nullptr && !may_run_now(*marked, path)) return false;
  Click();
  return true;
}

// The root is owned by the menu itself, and its menu_ link is what GetMenu finds.
Menu::Menu(Component* owner) : Component(owner), root_(new MenuItem(this)) { root_->menu_ = this; }

Menu::~Menu() {
  // Cleared before the owned components are freed, so items torn down afterwards get null from
  // GetMenu rather than this menu.
  root_->menu_ = nullptr;
  free_owned();
}

// Only the top level of `rows` is searched, and the first row with the name takes the items in
// order. That row's caption and handler stay as they were, and a new row gets no handler.
void merge_rows(std::vector<MenuRow>& rows, const std::string& name, const std::string& caption,
                std::vector<MenuRow> items) {
  for (MenuRow& r : rows)
    if (r.name == name) {
      for (MenuRow& i : items) r.items.push_back(std::move(i));
      return;
    }
  rows.push_back({name, caption, {}, std::move(items)});
}

std::vector<MenuItem*> Menu::add_rows(const std::vector<MenuRow>& rows, MenuItem* parent) {
  if (!parent) parent = root_;
  // Items belong to the menu's owner when it has one, else to the menu. The returned list holds
  // only the items for this call's top rows, not the nested ones.
  Component* owner = Owner() ? Owner() : this;
  std::vector<MenuItem*> made;
  for (const MenuRow& row : rows) {
    auto* item = new MenuItem(owner);
    item->SetName(row.name);
    item->SetCaption(row.caption);
    item->OnClick = row.handler;
    parent->Add(item);
    if (!row.items.empty()) add_rows(row.items, item);
    made.push_back(item);
  }
  return made;
}

namespace {
// Depth first: an item's sub-items are searched before its later siblings, and the first match
// wins. The starting item itself is not compared.
MenuItem* find_in(MenuItem* item, const std::string& name) {
  for (int i = 0; i < item->Count(); ++i) {
    MenuItem* sub = item->Items(i);
    if (sub->Name() == name) return sub;
    if (MenuItem* found = find_in(sub, name)) return found;
  }
  return nullptr;
}
}  // namespace

MenuItem* Menu::find_item(const std::string& name) const {
  // An empty name never matches, even though unnamed items exist.
  return name.empty() ? nullptr : find_in(root_, name);
}

PopupMenu::~PopupMenu() = default;

// Registering for the free notification lets Notification clear the pointer when the control goes.
void PopupMenu::SetPopupComponent(Control* control) {
  popup_component_ = control;
  if (control) FreeNotification(control);
}

void PopupMenu::Notification(Component* removed) {
  if (removed == popup_component_) popup_component_ = nullptr;
}

// PopupComponent is set before OnPopup, so the handler can read it. The backend shows the menu
// only afterwards.
void PopupMenu::Popup(Control* control, int x, int y) {
  SetPopupComponent(control);
  fire(OnPopup, this);
  if (Backend* b = ::Application.backend()) b->popup_menu(*this, control, x, y);
}

}  // namespace ui
