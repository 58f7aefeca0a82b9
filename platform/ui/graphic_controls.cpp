// SPDX-License-Identifier: GPL-3.0-or-later
// Image and chart views: swapping the shown bitmap or chart.
#include "platform/ui/graphic_controls.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace ui {

void Image::SetPicture(std::shared_ptr<gfx::Bitmap> bitmap) {
  picture_ = std::move(bitmap);
  changed(Change::Look);
}

gfx::Canvas* Image::Canvas() {
  if (!picture_) picture_ = std::make_shared<gfx::Bitmap>(Width(), Height());
  return &picture_->Canvas();
}

void ChartView::SetChart(std::shared_ptr<chart::Chart> c) {
  chart_ = std::move(c);
  changed(Change::Look);
}

}  // namespace ui
