// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas state, clipping and pixel access.
#include "platform/gfx/canvas.h"

#include "platform/gfx/bitmap.h"

namespace gfx {

Canvas::Canvas(Bitmap* target) : target_(target) {}

TRect Canvas::clip() const {
  const TRect whole{0, 0, target_->Width(), target_->Height()};
  return has_clip_ ? intersect(whole, clip_rect_) : whole;
}

TRect Canvas::ClipRect() const { return clip(); }

void Canvas::SetClipRect(const TRect& r) {
  has_clip_ = true;
  clip_rect_ = r;
}

void Canvas::ResetClipRect() { has_clip_ = false; }

TColor Canvas::GetPixel(int x, int y) const { return target_->GetPixel(x, y); }

void Canvas::SetPixel(int x, int y, TColor colour) {
  if (clip().Contains(x, y)) target_->SetPixel(x, y, colour);
}

PixelRef Canvas::Pixels(int x, int y) { return PixelRef(target_, x, y); }

}  // namespace gfx
