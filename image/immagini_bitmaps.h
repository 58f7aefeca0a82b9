// SPDX-License-Identifier: GPL-3.0-or-later
// Copies and releases of the pictures an image owns (rendered picture and overlays).
#pragma once

namespace gfx {
class Bitmap;
}

// A new 24-bit bitmap of the source's size holding its picture; null for a null source. Caller owns it.
gfx::Bitmap* clone_image_bitmap(const gfx::Bitmap* source);
// Deletes a bitmap owned by an image; null is ignored.
void delete_image_bitmap(gfx::Bitmap* bitmap);
