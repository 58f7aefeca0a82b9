// SPDX-License-Identifier: GPL-3.0-or-later
// The stored pixels under a rectangle dragged on a view, through the one view mapping the drawing
// and the read-out use (zoom and centring), so that a command reads the pixels that were framed.
#pragma once

#include "image/immagini.h"

// The region of stored pixels a dragged rectangle (view pixels before scrolling, the right and
// bottom one past) covers: the pixels it touches. On a centred display a rectangle over the middle
// shows stored pixels on both sides of the stored edge: a transform (reciprocal units) keeps such a
// region from its first stored pixel on, its right or bottom past the edge (read round it by the
// commands that work on transforms); for any other image it is no rectangle, and the answer is
// false.
bool stored_region_of_view(const immagini& image, const image_rect& selection, image_rect& region);
