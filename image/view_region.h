// SPDX-License-Identifier: GPL-3.0-or-later
// The stored pixels under a rectangle dragged on a view, through the one view mapping the drawing
// and the read-out use (zoom and centring), so that a command reads the pixels that were framed.
#pragma once

#include "image/immagini.h"

// The region of stored pixels a dragged rectangle (view pixels before scrolling, the right and
// bottom one past) covers: the pixels it touches. False when on a centred display it runs over the
// middle, where the stored pixels it shows are no one rectangle (they wrap round the image's edge).
bool stored_region_of_view(const immagini& image, const image_rect& selection, image_rect& region);
