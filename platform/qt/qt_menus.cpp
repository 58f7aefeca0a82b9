// SPDX-License-Identifier: GPL-3.0-or-later
// Main menus (a form's menu bar) and popup menus: Qt menus built from our menu items.
// Property changes update the shown actions at once; changes of the item tree rebuild the bars.
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "platform/qt/qt_internal.h"

namespace qtbackend {

namespace {

std::vector<ui::MenuItem*> children_of(const ui::MenuItem& item) {
  std::vector<ui::MenuItem*> out;
  for (int i = 0; i < item.Count(); ++i) out.push_back(item.Items(i));
  return out;
}

// Items still alive while a popup menu runs (an item may be freed by whatever the run lets happen).
QSet<ui::MenuItem*> popup_items;

}  // namespace

void QtBackend::update_action(QAction* action, ui::MenuItem& item) {
  Syncing guard(*this);
  if (!item.IsLine()) action->setText(qstr(item.Caption()));
  action->setEnabled(item.Enabled());
  action->setVisible(item.Visible());
  action->setCheckable(item.Checked());
  action->setChecked(item.Checked());
  if (!item.Hint().empty()) action->setStatusTip(qstr(item.Hint()));
}

// Adds one action per child of `item`: a separator for a line item, a recursively filled submenu
// for an item with children, otherwise a command. A null popup_map means a menu-bar submenu, whose
// snapshot and actions go into the backend-wide maps; a map means a popup, whose actions are
// recorded only in that map and in popup_items.
void QtBackend::fill_menu(QMenu* menu, ui::MenuItem& item, QHash<QAction*, ui::MenuItem*>* popup_map) {
  if (!popup_map) built_children_[&item] = children_of(item);
  for (ui::MenuItem* sub : children_of(item)) {
    QAction* action = nullptr;
    if (sub->IsLine()) {
      action = menu->addSeparator();
    } else if (sub->Count() > 0) {
      QMenu* submenu = menu->addMenu(qstr(sub->Caption()));
      fill_menu(submenu, *sub, popup_map);
      action = submenu->menuAction();
    } else {
      action = menu->addAction(qstr(sub->Caption()));
      if (!popup_map) {
        // The item is looked up again when triggered rather than captured, because menu_destroyed
        // drops it from action_items_ once freed. The action is refreshed afterwards only if it
        // still shows the same item, since the handler may have freed the item or rebuilt the
        // menu.
        QObject::connect(action, &QAction::triggered, [this, action] {
          ui::MenuItem* chosen = action_items_.value(action, nullptr);
          if (!chosen) return;
          ++dispatch_depth;
          chosen->user_click();
          --dispatch_depth;
          if (action_items_.value(action, nullptr) == chosen) update_action(action, *chosen);
        });
      }
    }
    if (popup_map) {
      popup_map->insert(action, sub);
      popup_items.insert(sub);
    } else {
      action_items_.insert(action, sub);
      item_actions_.insert(sub, action);
      // A deleted action leaves the lookup, so a later trigger or lookup of it finds no item.
      QObject::connect(action, &QObject::destroyed, [this, action] { action_items_.remove(action); });
    }
    update_action(action, *sub);
  }
}

// Rebuilds a form's menu bar from its MainMenu, or removes the bar when the form has none; either
// way the client size is set again, since the bar's presence changes how tall the window must be
// for the same client area.
void QtBackend::apply_menu(ui::Form& form, ControlPeer& p) {
  auto* window = static_cast<FormWindow*>(p.widget.data());
  ui::MainMenu* menu = form.Menu();
  QMenuBar* bar = window->menubar;
  if (bar) {
    // The old menus may be on the call stack (a menu command rebuilt its own bar).
    for (QAction* a : bar->actions())
      if (QMenu* m = a->menu()) m->deleteLater();
    bar->clear();
  }
  if (!menu) {
    if (bar) {
      bar->hide();
      // Deleted later for the same reason as the old menus: a command of this very bar may have
      // removed the menu.
      bar->deleteLater();
      window->menubar = nullptr;
      p.menubar = nullptr;
    }
    window->set_client_size(form.ClientWidth(), form.ClientHeight());
    return;
  }
  if (!bar) {
    bar = new QMenuBar(window);
    window->menubar = bar;
    p.menubar = bar;
    bar->show();
  }
  // The root's children become the bar's entries; their snapshot lets menu_changed notice added or
  // removed top entries.
  ui::MenuItem* root = menu->Items();
  built_children_[root] = children_of(*root);
  for (ui::MenuItem* item : children_of(*root)) {
    QAction* action = nullptr;
    if (item->Count() > 0) {
      auto* sub = new QMenu(qstr(item->Caption()), bar);
      fill_menu(sub, *item, nullptr);
      action = bar->addMenu(sub);
    } else {
      // A top entry without sub-items is a command of its own.
      action = bar->addAction(qstr(item->Caption()));
      QObject::connect(action, &QAction::triggered, [this, action] {
        ui::MenuItem* chosen = action_items_.value(action, nullptr);
        if (!chosen) return;
        ++dispatch_depth;
        chosen->user_click();
        --dispatch_depth;
      });
    }
    action_items_.insert(action, item);
    item_actions_.insert(item, action);
    QObject::connect(action, &QObject::destroyed, [this, action] { action_items_.remove(action); });
    update_action(action, *item);
  }
  window->set_client_size(form.ClientWidth(), form.ClientHeight());
}

// Requests are coalesced: the first queues one zero-delay call and later ones return until it has
// run. The call rebuilds the bar of each form in forms_ that still has a widget and a menu.
void QtBackend::schedule_menu_rebuild() {
  if (menu_rebuild_scheduled_ || !QCoreApplication::instance()) return;
  menu_rebuild_scheduled_ = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    menu_rebuild_scheduled_ = false;
    for (ui::Control* c : forms_.values()) {
      if (!forms_.contains(c)) continue;
      ControlPeer* p = peer_of(*c);
      auto* form = dynamic_cast<ui::Form*>(c);
      if (form && p && p->widget && form->Menu()) apply_menu(*form, *p);
    }
  });
}

// A property change reaches a shown action at once; a main-menu tree change queues a rebuild. It
// counts as one when the item's children differ from their snapshot, or, for an item never built
// as a parent, when it has no action yet. Example: a third child added to a submenu built with two
// makes the snapshot differ.
void QtBackend::menu_changed(ui::MenuItem& item) {
  if (QAction* action = item_actions_.value(&item)) update_action(action, item);
  if (!dynamic_cast<ui::MainMenu*>(item.GetMenu())) return;
  auto built = built_children_.find(&item);
  const bool structure_changed = built != built_children_.end() ? built.value() != children_of(item)
                                                                : !item_actions_.value(&item);
  if (structure_changed) schedule_menu_rebuild();
}

void QtBackend::menu_destroyed(ui::MenuItem& item) {
  popup_items.remove(&item);
  built_children_.remove(&item);
  if (QPointer<QAction> action = item_actions_.take(&item)) action_items_.remove(action.data());
}

// x and y are relative to the control's client area (a form) or its widget and are mapped to the
// screen; a control without a peer or widget uses the cursor position, and a null control takes x
// and y as screen points.
void QtBackend::popup_menu(ui::PopupMenu& menu, ui::Control* control, int x, int y) {
  QMenu qmenu;
  QHash<QAction*, ui::MenuItem*> map;
  fill_menu(&qmenu, *menu.Items(), &map);
  QPoint at(x, y);
  if (control) {
    ControlPeer* p = peer_of(*control);
    QWidget* area = p ? (p->kind == Kind::Form ? p->container.data() : p->widget.data()) : nullptr;
    at = area ? area->mapToGlobal(QPoint(x, y)) : QCursor::pos();
  }
  // The command runs after the menu has closed, outside the menu's own loop.
  QAction* chosen = qmenu.exec(at);
  ui::MenuItem* item = chosen ? map.value(chosen, nullptr) : nullptr;
  // An item freed during exec has left popup_items through menu_destroyed and is not run; this
  // popup's items are then dropped from popup_items either way.
  const bool alive = item && popup_items.contains(item);
  for (ui::MenuItem* m : map) popup_items.remove(m);
  if (!alive) return;
  ++dispatch_depth;
  item->user_click();
  --dispatch_depth;
}

}  // namespace qtbackend
