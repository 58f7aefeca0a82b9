// SPDX-License-Identifier: GPL-3.0-or-later
// Page controls and their sheets: only the active sheet is visible.
#include "platform/ui/containers.h"

#include <algorithm>

namespace ui {

TabSheet::~TabSheet() {
  // Leaving the page control here lets it pick a new active page.
  if (page_control_) page_control_->remove_page(this);
}

void TabSheet::SetPageControl(ui::PageControl* pages) {
  if (pages == page_control_) return;
  if (page_control_) page_control_->remove_page(this);
  page_control_ = pages;
  if (pages) {
    // The page becomes a child of the page control before insert_page hides or shows it.
    SetParent(pages);
    pages->insert_page(this);
  }
}

int TabSheet::PageIndex() const {
  if (!page_control_) return -1;
  for (int i = 0; i < page_control_->PageCount(); ++i)
    if (page_control_->Pages(i) == this) return i;
  return -1;
}

PageControl::~PageControl() {
  // Clearing the back-pointers means sheets freed later, when the base destructor frees its
  // children, do not call remove_page on this object.
  for (TabSheet* p : pages_) p->page_control_ = nullptr;
  pages_.clear();
}

TabSheet* PageControl::Pages(int i) const {
  if (i < 0 || i >= PageCount()) return nullptr;
  return pages_[static_cast<size_t>(i)];
}

TabSheet* PageControl::AddPage(Component* owner, const std::string& name, const std::string& caption) {
  auto* page = new TabSheet(owner);
  page->SetName(name);
  page->SetCaption(caption);
  page->SetPageControl(this);
  return page;
}

void PageControl::insert_page(TabSheet* page) {
  pages_.push_back(page);
  changed(Change::Items);
  // The first page added becomes active. Later pages start hidden.
  if (active_ < 0)
    SetActivePageIndex(0);
  else
    page->SetVisible(false);
}

void PageControl::remove_page(TabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  // Three pages, active 2: removing page 0 makes active 1, and removing page 2 also gives 1.
  // Removing the only page leaves -1.
  if (index < active_ || active_ >= PageCount()) --active_;
  if (active_ < 0 && !pages_.empty()) active_ = 0;
  for (int i = 0; i < PageCount(); ++i) pages_[static_cast<size_t>(i)]->SetVisible(i == active_);
  changed(Change::Items);
}

void PageControl::SetActivePageIndex(int i) {
  if (pages_.empty()) return;
  // Clamped to the pages: with 3 pages, 7 becomes 2 and -1 becomes 0.
  i = std::clamp(i, 0, PageCount() - 1);
  if (i == active_) return;
  active_ = i;
  for (int k = 0; k < PageCount(); ++k) pages_[static_cast<size_t>(k)]->SetVisible(k == active_);
  changed(Change::Value);
}

void PageControl::SetActivePage(TabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it != pages_.end()) SetActivePageIndex(static_cast<int>(it - pages_.begin()));
}

bool PageControl::user_select_page(int i) {
  // Returns false only for an index out of range or a control that takes no input.
  if (!accepts_input() || i < 0 || i >= PageCount()) return false;
  if (i == active_) return true;
  bool allow = true;
  // A handler that sets allow to false keeps the current page; the click still counts as handled.
  fire(OnChanging, this, allow);
  if (!allow) return true;
  SetActivePageIndex(i);
  fire(OnChange, this);
  return true;
}

}  // namespace ui
