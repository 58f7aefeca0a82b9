// SPDX-License-Identifier: GPL-3.0-or-later
// Bars along a form's edge: StatusBar with panels, ToolBar with ToolButtons.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

struct StatusPanel {
  std::string Text;
  int Width = 50;
};

class StatusBar : public Control {
 public:
  explicit StatusBar(Component* owner) : Control(owner) {}
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  // Appends a panel; returns its index.
  int AddPanel(int width, const std::string& text = "");
  void ClearPanels();
  // Panel texts and widths; reads out of range give "" and 0, writes out of range are ignored.
  std::string PanelText(int i) const;
  void SetPanelText(int i, const std::string& text);
  int PanelWidth(int i) const;
  void SetPanelWidth(int i, int width);
  // One text over the whole bar instead of the panels.
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool on) { simple_panel_ = on; changed(Change::Items); }
  const std::string& SimpleText() const { return simple_text_; }
  void SetSimpleText(const std::string& t) { simple_text_ = t; changed(Change::Items); }

 private:
  std::vector<StatusPanel> panels_;
  bool simple_panel_ = false;
  std::string simple_text_;
};

enum ToolButtonStyle : int { tbsButton = 0, tbsCheck = 1, tbsSeparator = 2, tbsDivider = 3 };

class ToolBar;

class ToolButton : public Control {
 public:
  explicit ToolButton(Component* owner) : Control(owner) {}
  int Style() const { return style_; }
  void SetStyle(int s) { style_ = s; changed(Change::Look); }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int i) { image_index_ = i; changed(Change::Look); }
  // Adjacent grouped check buttons on the same bar exclude each other.
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool on) { grouped_ = on; }
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool on) { allow_all_up_ = on; }
  bool Down() const { return down_; }
  // Sets the pressed state (a grouped button going down raises the others); fires no event.
  void SetDown(bool down);
  // A check button toggles (a grouped one stays down unless AllowAllUp), then OnClick fires.
  bool user_click() override;

 private:
  int style_ = tbsButton;
  int image_index_ = -1;
  bool grouped_ = false;
  bool allow_all_up_ = false;
  bool down_ = false;
};

class ToolBar : public WinControl {
 public:
  explicit ToolBar(Component* owner) : WinControl(owner) {}
  int ButtonCount() const;
  // Tool button i among the bar's buttons; null out of range.
  ToolButton* Buttons(int i) const;
  bool ShowCaptions() const { return show_captions_; }
  void SetShowCaptions(bool on) { show_captions_ = on; changed(Change::Look); }

 private:
  bool show_captions_ = false;
};

}  // namespace ui
