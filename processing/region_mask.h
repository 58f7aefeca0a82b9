// SPDX-License-Identifier: GPL-3.0-or-later
// The region drawn on a transform's centred view, applied to the transform itself: the pixels
// whose centred position lies outside the region become 0, as the spot filter leaves them.
#pragma once

#include "image/immagini.h"

namespace processing {

// True when the region of interest selects part of the image (at least one pixel, not all of it):
// a region that the user drew around one reflection or side band.
inline bool selects_part(const immagini& t) {
  const image_rect& R = t.roi;
  if (!(R.right > R.left && R.bottom > R.top)) return false;
  return R.left > 0 || R.top > 0 || R.right < t.ny - 1 || R.bottom < t.nx - 1;
}

// The squared modulus of the transform t (unshifted layout) in the layout of its centred view:
// stored index k at (k + n/2) mod n, so the zero frequency is at row nx/2, column ny/2 on odd
// sides as on even ones, and a region drawn on that view selects the same pixels here. Plain
// display state (no zoom, real component, no logarithm) and t's region.
inline immagini centred_power(const immagini& t) {
  immagini s, P;
  s.swap_quadrants(t);
  P.square(s);
  P.zoom = 1.0;
  P.component = 0;
  P.log_display = 0;
  P.roi = t.roi;
  return P;
}

// Sets to 0 both planes of the transform t (unshifted layout) outside the region R drawn on its
// centred view (rows top <= . < bottom, columns left <= . < right after the quadrant swap).
inline void keep_centred_region(immagini& t, const image_rect& R) {
  for (int i = 0; i < t.nx; i++)
    for (int j = 0; j < t.ny; j++) {
      const int ci = (i + t.nx / 2) % t.nx, cj = (j + t.ny / 2) % t.ny;
      if (ci >= R.top && ci < R.bottom && cj >= R.left && cj < R.right) continue;
      t.re[i][j] = 0.0f;
      if (t.type == 2 && t.im != nullptr) t.im[i][j] = 0.0f;
    }
}

}  // namespace processing
