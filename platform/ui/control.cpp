// SPDX-License-Identifier: GPL-3.0-or-later
// The control base and containers: properties, change notices to the backend, user input.
#include "platform/ui/control.h"

#include <cstdlib>

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/buttons.h"
#include "platform/ui/command_guard.h"
#include "platform/ui/key_buttons.h"
#include "platform/ui/form.h"
#include "platform/ui/menu_guard.h"
#include "platform/ui/menus.h"

namespace ui {

Control::Control(Component* owner, bool top_level) : Component(owner) {
  // Only a WinControl owner becomes the parent. A top-level control, or one whose owner is not a
  // WinControl, starts with no parent.
  if (auto* container = top_level ? nullptr : dynamic_cast<WinControl*>(owner)) {
    parent_ = container;
    container->children_.push_back(this);
    // Lets a backend whose form is already on screen know that a control is to be made.
    changed(Change::Parent);
  }
}

Control::~Control() {
  // The backend is told before the peer is dropped and before the control leaves its parent.
  if (Backend* b = ::Application.backend()) b->destroyed(*this);
  peer_.reset();
  // A form must not keep pointing at a destroyed control, so it is cleared as its form's active
  // control.
  if (Form* f = ParentForm(); f && f != this) {
    if (f->ActiveControl() == this) f->SetActiveControl(nullptr);
  }
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

void Control::changed(Change what) {
  // With no backend installed, changes are only stored.
  if (Backend* b = ::Application.backend()) b->changed(*this, what);
}

void Control::SetParent(WinControl* parent) {
  // Setting the current parent, or the control itself, is ignored.
  if (parent == parent_ || parent == this) return;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  changed(Change::Parent);
}

Form* Control::ParentForm() const {
  const Control* c = this;
  while (c) {
    if (auto* f = dynamic_cast<const Form*>(c)) return const_cast<Form*>(f);
    c = c->parent_;
  }
  return nullptr;
}

void Control::SetBounds(int left, int top, int width, int height) {
  // Negative sizes become 0 before the comparison, so SetBounds(0,0,-5,10) on a 0x10 control at
  // 0,0 does nothing.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized_now = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  changed(Change::Bounds);
  // resized() runs only when the size changed. A pure move sends just the Bounds notice.
  if (resized_now) resized();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  changed(Change::Visible);
}

bool Control::IsShowing() const {
  // A control is showing only if it and every ancestor are visible.
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // On a WinControl this reaches every descendant through the override.
  enabled_changed();
}

bool Control::IsEnabled() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void Control::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  changed(Change::Text);
}

void Control::set_text_silently(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  changed(Change::Text);
}

void Control::SetHint(const std::string& hint) {
  hint_ = hint;
  changed(Change::Hint);
}

// For "Open|Opens a file", ShortHint is "Open" and LongHint is "Opens a file". With no '|', both
// give the whole hint.
std::string Control::ShortHint() const { return hint_.substr(0, hint_.find('|')); }

std::string Control::LongHint() const {
  size_t bar = hint_.find('|');
  return bar == std::string::npos ? hint_ : hint_.substr(bar + 1);
}

void Control::SetShowHint(bool show) {
  show_hint_ = show;
  changed(Change::Hint);
}

void Control::SetPopupMenu(ui::PopupMenu* menu) {
  if (popup_menu_) RemoveFreeNotification(popup_menu_);
  popup_menu_ = menu;
  // The link goes both ways, so Notification clears popup_menu_ if the menu is destroyed first.
  if (popup_menu_) FreeNotification(popup_menu_);
}

void Control::Notification(Component* removed) {
  if (removed == popup_menu_) popup_menu_ = nullptr;
}

void Control::SetColor(int color) {
  if (color == color_) return;
  color_ = color;
  changed(Change::Look);
}

void Control::SetFont(const TextFont& font) {
  if (font == font_) return;
  font_ = font;
  changed(Change::Look);
}

void Control::SetCursor(int cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  changed(Change::Look);
}

void Control::SetFocus() {
  // A form is never made its own active control.
  if (Form* f = ParentForm(); f && f != this) f->SetActiveControl(this);
}

bool Control::Focused() const {
  Form* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void Control::BringToFront() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    siblings.push_back(this);
  }
  changed(Change::ZOrder);
}

void Control::Repaint() {
  if (Backend* b = ::Application.backend()) b->repaint(*this);
}

void Control::Click() {
  // Running through run_command catches allocation failures inside the handler and names this
  // control as the current command.
  if (OnClick) run_command(command_path(), [this] { OnClick(this); });
}

// "<form caption> > <control caption>" (the name where the control has no caption).
std::string Control::command_path() const {
  std::string path = Caption().empty() ? Name() : Caption();
  // For example "Settings > OK", or the names when captions are empty.
  if (const Form* f = ParentForm()) path = (f->Caption().empty() ? f->Name() : f->Caption()) + " > " + path;
  return path;
}

bool Control::user_click() {
  if (!accepts_input()) return false;
  // may_run_now can refuse the click, and then Click never runs.
  if (!may_run_now(*this, command_path())) return false;
  Click();
  return true;
}

bool Control::user_dbl_click() {
  if (!accepts_input()) return false;
  if (OnDblClick) run_command(command_path(), [this] { OnDblClick(this); });
  return true;
}

bool Control::user_mouse_down(MouseButton button, ShiftState shift, int x, int y) {
  if (!accepts_input()) return false;
  mouse_x_ = x;
  mouse_y_ = y;
  if (button == mbLeft) {
    drag_from_x_ = x;
    drag_from_y_ = y;
    left_down_ = true;
  }
  // The lambda captures by reference, which holds because run_command calls it before returning.
  if (OnMouseDown) run_command(command_path(), [&] { OnMouseDown(this, button, shift, x, y); });
  return true;
}

bool Control::user_mouse_up(MouseButton button, ShiftState shift, int x, int y) {
  if (!accepts_input()) return false;
  mouse_x_ = x;
  mouse_y_ = y;
  // A left press released at least drag_threshold pixels away ends a drag; a click is no drag.
  if (button == mbLeft && left_down_) {
    left_down_ = false;
    const int dx = x - drag_from_x_, dy = y - drag_from_y_;
    // Each axis is checked on its own, so a release far enough along either one counts as a drag.
    if (OnEndDrag && (std::abs(dx) >= drag_threshold || std::abs(dy) >= drag_threshold)) {
      // The target is this control only when the release point falls inside its own width and
      // height; otherwise it is null.
      const bool on_me = x >= 0 && y >= 0 && x < Width() && y < Height();
      run_command(command_path(), [&] { OnEndDrag(this, on_me ? this : nullptr, x, y); });
    }
  }
  if (OnMouseUp) run_command(command_path(), [&] { OnMouseUp(this, button, shift, x, y); });
  // The popup menu opens after the OnMouseUp handler has run.
  if (button == mbRight && popup_menu_) popup_menu_->Popup(this, x, y);
  return true;
}

bool Control::user_mouse_move(ShiftState shift, int x, int y) {
  if (!accepts_input()) return false;
  mouse_x_ = x;
  mouse_y_ = y;
  // Mouse moves fire directly, without run_command.
  fire(OnMouseMove, this, shift, x, y);
  return true;
}

bool Control::user_end_drag(Control* target, int x, int y) {
  if (!accepts_input()) return false;
  if (OnEndDrag) run_command(command_path(), [&] { OnEndDrag(this, target, x, y); });
  return true;
}

namespace {
// Runs a key event on the form first when it previews keys, then on the control.
template <class Event, class Key, class... Rest>
void key_route(Control& control, Event Control::*event, Key& key, Rest... rest) {
  // The form's preview and the control's handler run as one command under the control's path.
  run_command(control.command_path(), [&] {
    Form* form = control.ParentForm();
    if (form && form != &control && form->KeyPreview()) {
      fire(form->*event, form, key, rest...);
      // A form handler that sets key to 0 consumes the key, and the control's handler is skipped.
      if (key == 0) return;
    }
    fire(control.*event, &control, key, rest...);
  });
}
}  // namespace

bool Control::user_key_down(unsigned short key, ShiftState shift) {
  if (!accepts_input()) return false;
  key_route(*this, &Control::OnKeyDown, key, shift);
  // Enter and Escape that no handler took press the form's default or cancel button.
  if (shift.empty())
    if (Form* form = ParentForm())
      if (Button* b = button_for_key(*form, this, key)) b->user_click();
  return true;
}

bool Control::user_key_up(unsigned short key, ShiftState shift) {
  if (!accepts_input()) return false;
  key_route(*this, &Control::OnKeyUp, key, shift);
  return true;
}

bool Control::user_key_press(char key) {
  if (!accepts_input()) return false;
  key_route(*this, &Control::OnKeyPress, key);
  return true;
}

bool Control::user_set_text(const std::string& text) {
  (void)text;
  // The base control has no text the user can set, so it reports the input as unhandled.
  return false;
}

WinControl::~WinControl() {
  // Controls standing here but owned elsewhere go with their container.
  while (!children_.empty()) children_.back()->Free();
}

Control* WinControl::Controls(int i) const {
  if (i < 0 || i >= ControlCount()) return nullptr;
  return children_[static_cast<size_t>(i)];
}

void WinControl::enabled_changed() {
  Control::enabled_changed();
  // Every descendant gets enabled_changed, since IsEnabled depends on the whole parent chain.
  for (Control* c : children_) c->enabled_changed();
}

}  // namespace ui
