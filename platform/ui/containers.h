// SPDX-License-Identifier: GPL-3.0-or-later
// Containers and frames: GroupBox, Panel, Bevel, PageControl with TabSheets.
// A hidden or disabled container hides or disables what stands on it.
#pragma once

#include <vector>

#include "platform/ui/control.h"

namespace ui {

class GroupBox : public WinControl {
 public:
  explicit GroupBox(Component* owner) : WinControl(owner) {}
};

enum BevelCut : int { bvNone = 0, bvLowered = 1, bvRaised = 2 };

class Panel : public WinControl {
 public:
  explicit Panel(Component* owner) : WinControl(owner) {}
  int BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(int cut) { bevel_outer_ = cut; changed(Change::Look); }

 private:
  int bevel_outer_ = bvRaised;
};

enum BevelShape : int { bsBox = 0, bsFrame = 1, bsTopLine = 2, bsBottomLine = 3, bsLeftLine = 4,
                        bsRightLine = 5, bsSpacer = 6 };

// A drawn frame or line; holds nothing (its size is sometimes used as a layout measure).
class Bevel : public Control {
 public:
  explicit Bevel(Component* owner) : Control(owner) {}
  int Shape() const { return shape_; }
  void SetShape(int s) { shape_ = s; changed(Change::Look); }
  int Style() const { return style_; }
  void SetStyle(int s) { style_ = s; changed(Change::Look); }

 private:
  int shape_ = bsBox;
  int style_ = bvLowered;
};

class PageControl;

// One page of a PageControl; its caption is the tab's text.
class TabSheet : public WinControl {
 public:
  explicit TabSheet(Component* owner) : WinControl(owner) {}
  ~TabSheet() override;
  ui::PageControl* PageControl() const { return page_control_; }
  // Puts the sheet in a page control (appended as its last page); null takes it out.
  void SetPageControl(ui::PageControl* pages);
  // Position among the pages, -1 when in none.
  int PageIndex() const;
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool on) { tab_visible_ = on; changed(Change::Look); }

 private:
  friend class ui::PageControl;
  ui::PageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
};

class PageControl : public WinControl {
 public:
  explicit PageControl(Component* owner) : WinControl(owner) {}
  ~PageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Page i; null out of range.
  TabSheet* Pages(int i) const;
  // Creates a page owned by `owner` with a name and caption and appends it.
  TabSheet* AddPage(Component* owner, const std::string& name, const std::string& caption);
  int ActivePageIndex() const { return active_; }
  TabSheet* ActivePage() const { return Pages(active_); }
  // Shows page i (clamped to the pages); fires no event.
  void SetActivePageIndex(int i);
  void SetActivePage(TabSheet* page);
  // The user picked page i: OnChanging may refuse, then OnChange fires.
  bool user_select_page(int i);

  std::function<void(Component* Sender, bool& AllowChange)> OnChanging;
  NotifyEvent OnChange;

 private:
  friend class TabSheet;
  void insert_page(TabSheet* page);
  void remove_page(TabSheet* page);
  std::vector<TabSheet*> pages_;
  int active_ = -1;
};

}  // namespace ui
