// SPDX-License-Identifier: GPL-3.0-or-later
// Menus: MainMenu (a form's menu bar), PopupMenu (opened on a control) and their MenuItems.
// Menus are built from tables of rows (name, caption, handler, sub-rows); caption "-" is a separator.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/component.h"
#include "platform/ui/events.h"

namespace ui {

class Control;
class Menu;

class MenuItem : public Component {
 public:
  explicit MenuItem(Component* owner);
  ~MenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  // Checked radio items of one GroupIndex under the same parent exclude each other.
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool on) { radio_item_ = on; }
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int g) { group_index_ = g; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h) { hint_ = h; }
  bool IsLine() const { return caption_ == "-"; }

  // Sub-items.
  int Count() const { return static_cast<int>(items_.size()); }
  MenuItem* Items(int i) const;
  void Add(MenuItem* item);
  void Insert(int index, MenuItem* item);
  // Takes item i out (it is not freed); out of range is ignored.
  void Remove(MenuItem* item);
  // Frees sub-item i; out of range is ignored.
  void Delete(int i);
  void Clear();
  int IndexOf(const MenuItem* item) const;
  MenuItem* Parent() const { return parent_; }
  // The menu the item belongs to (through its parents), or null.
  ui::Menu* GetMenu() const;

  // Fires OnClick (what choosing the item does).
  void Click();
  // The user chose the item: ignored for a disabled or hidden item, a separator, or an item with
  // sub-items; returns whether it ran.
  bool user_click();

  NotifyEvent OnClick;

 private:
  friend class Menu;
  void changed();
  std::string caption_;
  std::string hint_;
  bool enabled_ = true, visible_ = true, checked_ = false, radio_item_ = false;
  int group_index_ = 0;
  MenuItem* parent_ = nullptr;
  ui::Menu* menu_ = nullptr;  // set on a menu's root item
  std::vector<MenuItem*> items_;
};

// One row of a menu table; a row with sub-rows makes a submenu.
struct MenuRow {
  std::string name;
  std::string caption;
  NotifyEvent handler = {};
  std::vector<MenuRow> items = {};
};

// Appends `items` to the submenu row called `name` among `rows`, or adds them as a new submenu row
// (`name`, `caption`) at the end: lets several files contribute entries to one submenu.
void merge_rows(std::vector<MenuRow>& rows, const std::string& name, const std::string& caption,
                std::vector<MenuRow> items);

class Menu : public Component {
 public:
  explicit Menu(Component* owner);
  ~Menu() override;
  // The invisible root whose sub-items are the menu's top entries.
  MenuItem* Items() const { return root_; }
  // Adds the rows under `parent` (the root when null), owned by the menu's owner; returns the
  // items made for the top rows.
  std::vector<MenuItem*> add_rows(const std::vector<MenuRow>& rows, MenuItem* parent = nullptr);
  // The item with that name anywhere in the menu, or null.
  MenuItem* find_item(const std::string& name) const;

 private:
  MenuItem* root_;
};

class MainMenu : public Menu {
 public:
  explicit MainMenu(Component* owner) : Menu(owner) {}
};

class PopupMenu : public Menu {
 public:
  explicit PopupMenu(Component* owner) : Menu(owner) {}
  ~PopupMenu() override;
  // The control the menu was last opened on (null before, or once that control is gone).
  Control* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(Control* control);
  // Opens the menu on `control` at x, y of that control: sets PopupComponent, fires OnPopup,
  // and lets the backend show it.
  void Popup(Control* control, int x, int y);

  NotifyEvent OnPopup;

 protected:
  void Notification(Component* removed) override;

 private:
  Control* popup_component_ = nullptr;
};

}  // namespace ui
