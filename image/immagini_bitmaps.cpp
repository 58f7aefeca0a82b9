// SPDX-License-Identifier: GPL-3.0-or-later
// Copies and releases of the pictures an image owns.
#include "image/immagini_bitmaps.h"

#include "platform/gfx/bitmap.h"

gfx::Bitmap* clone_image_bitmap(const gfx::Bitmap* source) {
  if (source == nullptr) return nullptr;
  auto* copy = new gfx::Bitmap(*source);
  copy->PixelFormat = gfx::pf24bit;
  return copy;
}

void delete_image_bitmap(gfx::Bitmap* bitmap) { delete bitmap; }
