// SPDX-License-Identifier: GPL-3.0-or-later
// Copies and releases of the pictures an image owns.
#include "image/immagini_bitmaps.h"

#if __has_include("platform/gfx/bitmap.h")
#include "platform/gfx/bitmap.h"
#define IMAGE_HAS_BITMAPS 1
#endif

#ifdef IMAGE_HAS_BITMAPS
gfx::Bitmap* clone_image_bitmap(const gfx::Bitmap* source) {
  if (source == nullptr) return nullptr;
  return new gfx::Bitmap(*source);
}
void delete_image_bitmap(gfx::Bitmap* bitmap) { delete bitmap; }
#else
// Without the graphics layer no image can hold a picture, so there is nothing to copy or release.
gfx::Bitmap* clone_image_bitmap(const gfx::Bitmap*) { return nullptr; }
void delete_image_bitmap(gfx::Bitmap*) {}
#endif
