// SPDX-License-Identifier: GPL-3.0-or-later
// The region a user frames on the centred view of a transform, as the view mapping stores it: the
// stored pixels shown under the rectangle (stored k is drawn at (k + n/2) mod n), from the first
// one on, running past the stored edge where the rectangle covers the middle of the view.
#pragma once

#include "image/immagini.h"

namespace centred_view_framing {

inline image_rect framed(const immagini& t, const image_rect& drawn) {
  auto axis = [](int lo, int hi, int n, int& a, int& b) {
    if (n <= 0 || hi - lo >= n) {
      a = 0, b = n > 0 ? n : 0;
      return;
    }
    a = ((lo + n - n / 2) % n + n) % n;
    b = a + (hi - lo);
  };
  image_rect r;
  axis(drawn.left, drawn.right, t.ny, r.left, r.right);
  axis(drawn.top, drawn.bottom, t.nx, r.top, r.bottom);
  return r;
}

}  // namespace centred_view_framing
