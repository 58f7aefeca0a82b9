// SPDX-License-Identifier: GPL-3.0-or-later
// Components: named objects owned by another component (a form owns its controls and menus,
// the application owns its forms); an owner frees what it owns when it is freed.
#pragma once

#include <string>
#include <vector>

namespace ui {

class Component {
 public:
  explicit Component(Component* owner = nullptr);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  long Tag() const { return tag_; }
  void SetTag(long tag) { tag_ = tag; }
  // A command that starts a program or writes the files one reads: a user's click on it (on a menu
  // item, or one under such a menu) is refused while a program runs (see menu_guard.h).
  bool RefusedDuringRuns() const { return refused_during_runs_; }
  void SetRefusedDuringRuns(bool refused) { refused_during_runs_ = refused; }

  Component* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Owned component i in creation order; null out of range.
  Component* Components(int i) const;
  // The owned component with that name, searched depth-first through what owned components own;
  // null when there is none (also for an empty name).
  Component* FindComponent(const std::string& name) const;
  template <class T>
  T* Find(const std::string& name) const { return dynamic_cast<T*>(FindComponent(name)); }

  // Runs the component's last acts (a form's OnDestroy), then deletes it.
  void Free();

  // Asks to be told (through Notification) when `other` is destroyed; the link goes both ways.
  void FreeNotification(Component* other);
  void RemoveFreeNotification(Component* other);

 protected:
  // Called by Free before deletion, while the whole object is still alive.
  virtual void BeforeDestruction() {}
  // Called when a component linked by FreeNotification, or owned by this one, is being destroyed.
  virtual void Notification(Component* removed) { (void)removed; }
  // Frees every owned component, last created first. Derived destructors call it while their
  // own members are still alive; the base destructor calls it again (then a no-op).
  void free_owned();

 private:
  std::string name_;
  long tag_ = 0;
  bool refused_during_runs_ = false;
  Component* owner_ = nullptr;
  std::vector<Component*> components_;
  std::vector<Component*> notified_;
};

}  // namespace ui
