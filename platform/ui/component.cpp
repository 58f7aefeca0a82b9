// SPDX-License-Identifier: GPL-3.0-or-later
// Components: ownership, lookup by name, free notifications.
#include "platform/ui/component.h"

#include <algorithm>

namespace ui {

namespace {
void erase_one(std::vector<Component*>& list, Component* c) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}
}  // namespace

Component::Component(Component* owner) : owner_(owner) {
  // Registering here keeps the owner's list in creation order.
  if (owner_) owner_->components_.push_back(this);
}

Component::~Component() {
  // Owned components go first, while this object is still whole.
  free_owned();
  for (Component* other : notified_) {
    // Each linked component loses its back-link before it is told, so its list no longer holds
    // this object.
    erase_one(other->notified_, this);
    other->Notification(this);
  }
  notified_.clear();
  // The owner is told only after this object has left its list.
  if (owner_) {
    erase_one(owner_->components_, this);
    owner_->Notification(this);
  }
}

void Component::free_owned() {
  while (!components_.empty()) components_.back()->Free();
}

Component* Component::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(i)];
}

Component* Component::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  // Direct children are checked first, so one of them wins over a deeper component with the same
  // name.
  for (Component* c : components_)
    if (c->name_ == name) return c;
  for (Component* c : components_)
    if (Component* found = c->FindComponent(name)) return found;
  return nullptr;
}

void Component::Free() {
  BeforeDestruction();
  // Because of delete this, a component must have been made with new.
  delete this;
}

void Component::FreeNotification(Component* other) {
  if (!other || other == this) return;
  // Both sides check before adding, so linking twice keeps a single entry on each side.
  if (std::find(notified_.begin(), notified_.end(), other) == notified_.end()) notified_.push_back(other);
  if (std::find(other->notified_.begin(), other->notified_.end(), this) == other->notified_.end())
    other->notified_.push_back(this);
}

void Component::RemoveFreeNotification(Component* other) {
  if (!other) return;
  erase_one(notified_, other);
  erase_one(other->notified_, this);
}

}  // namespace ui
