// SPDX-License-Identifier: GPL-3.0-or-later
// Status-bar panels and tool buttons (check buttons and their groups).
#include "platform/ui/bars.h"

namespace ui {

// Appends the text and width as the new last panel and tells the backend. The index returned is
// counted after the push, so the first panel added to an empty bar gets 0.
int StatusBar::AddPanel(int width, const std::string& text) {
  panels_.push_back({text, width});
  changed(Change::Items);
  return PanelCount() - 1;
}

void StatusBar::ClearPanels() {
  panels_.clear();
  changed(Change::Items);
}

std::string StatusBar::PanelText(int i) const {
  // An index out of range, negative ones included, reads as an empty string. The size_t cast
  // happens only after the range check has passed.
  return i >= 0 && i < PanelCount() ? panels_[static_cast<size_t>(i)].Text : std::string();
}

void StatusBar::SetPanelText(int i, const std::string& text) {
  if (i < 0 || i >= PanelCount()) return;
  panels_[static_cast<size_t>(i)].Text = text;
  changed(Change::Items);
}

int StatusBar::PanelWidth(int i) const {
  return i >= 0 && i < PanelCount() ? panels_[static_cast<size_t>(i)].Width : 0;
}

void StatusBar::SetPanelWidth(int i, int width) {
  if (i < 0 || i >= PanelCount()) return;
  panels_[static_cast<size_t>(i)].Width = width;
  changed(Change::Items);
}

void ToolButton::SetDown(bool down) {
  // A repeat of the current state returns here, so it sends no Value notice and makes no pass over
  // the group.
  if (down == down_) return;
  down_ = down;
  changed(Change::Value);
  WinControl* bar = Parent();
  // Only a grouped check button that goes down and has a parent raises its neighbours. A button
  // going up never touches the others.
  if (!down || !grouped_ || style_ != tbsCheck || !bar) return;
  // The group is the run of adjacent grouped check buttons around this one.
  int self = -1;
  for (int i = 0; i < bar->ControlCount(); ++i)
    if (bar->Controls(i) == this) self = i;
  auto in_group = [](Control* c) {
    auto* b = dynamic_cast<ToolButton*>(c);
    return b && b->grouped_ && b->style_ == tbsCheck ? b : nullptr;
  };
  // Walks left (-1) and then right (+1) from this button, and stops at the first control that is
  // not a grouped check ToolButton. With [A, B, separator, C], all grouped, pressing B raises A
  // but leaves C alone.
  for (int step : {-1, 1}) {
    for (int i = self + step; i >= 0 && i < bar->ControlCount(); i += step) {
      ToolButton* other = in_group(bar->Controls(i));
      if (!other) break;
      if (other->down_) {
        // Writes down_ directly rather than calling SetDown, so each neighbour does not start a
        // group walk of its own.
        other->down_ = false;
        other->changed(Change::Value);
      }
    }
  }
}

bool ToolButton::user_click() {
  // Separators, dividers and controls that take no input report the click as unhandled.
  if (!accepts_input() || style_ == tbsSeparator || style_ == tbsDivider) return false;
  if (style_ == tbsCheck) {
    // A grouped check button that is already down stays down unless AllowAllUp is set. Click still
    // fires in every accepted case, even when the state did not change.
    if (!down_)
      SetDown(true);
    else if (!grouped_ || allow_all_up_)
      SetDown(false);
  }
  Click();
  return true;
}

int ToolBar::ButtonCount() const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<ToolButton*>(Controls(i))) ++n;
  return n;
}

ToolButton* ToolBar::Buttons(int i) const {
  if (i < 0) return nullptr;
  // Counts i down over ToolButtons only, so the index runs over the buttons, not the controls.
  // With controls [Label, A, B], Buttons(1) returns B.
  for (int k = 0; k < ControlCount(); ++k)
    if (auto* b = dynamic_cast<ToolButton*>(Controls(k)))
      if (i-- == 0) return b;
  return nullptr;
}

}  // namespace ui
