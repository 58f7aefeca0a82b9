// SPDX-License-Identifier: GPL-3.0-or-later
// The region drawn on a transform's centred view, applied to the transform itself: the pixels
// whose centred position lies outside the region become 0, as the spot filter leaves them.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

#include "image/immagini.h"

namespace processing {

// True when the region of interest selects part of the image (at least one pixel of it, not all of
// it): a region that the user drew around one reflection or side band. A region wholly beyond the
// image's edges selects nothing.
inline bool selects_part(const immagini& t) {
  const image_rect& R = t.roi();
  if (!(R.right > R.left && R.bottom > R.top)) return false;
  if (R.right <= 0 || R.bottom <= 0 || R.left >= t.ny || R.top >= t.nx) return false;
  return R.left > 0 || R.top > 0 || R.right < t.ny - 1 || R.bottom < t.nx - 1;
}

// A region of stored pixels of the transform t (unshifted layout) as t's centred view shows it
// (stored index k at (k + n/2) mod n): the frame centred_power and keep_centred_region work in.
// Regions are kept as stored pixels, whatever display they were framed on; one framed over the
// middle of the centred view runs past the stored edge. One that runs over the highest frequencies
// (the centred view's own edge) is no rectangle there: it gives an empty region.
inline image_rect centred_view_region(const immagini& t, const image_rect& stored) {
  auto axis = [](int lo, int hi, int n, int& out_lo, int& out_hi) {
    if (n <= 0) return false;
    // A region over the stored edge runs on past it (lo inside, hi up to lo + n); one partly off
    // the image otherwise keeps the part on it.
    if (lo < 0 || lo >= n || hi - lo > n || hi <= n) {
      lo = std::clamp(lo, 0, n);
      hi = std::clamp(hi, lo, n);
    }
    if (hi - lo >= n || hi == lo) {
      out_lo = lo, out_hi = hi;
      return true;
    }
    const int s = (lo + n / 2) % n;
    if (s + (hi - lo) > n) return false;
    out_lo = s, out_hi = s + (hi - lo);
    return true;
  };
  image_rect r;
  if (!axis(stored.left, stored.right, t.ny, r.left, r.right) || !axis(stored.top, stored.bottom, t.nx, r.top, r.bottom))
    return image_rect{0, 0, 0, 0};
  return r;
}

// The squared modulus of the transform t (unshifted layout) in the layout of its centred view:
// stored index k at (k + n/2) mod n, so the zero frequency is at row nx/2, column ny/2 on odd
// sides as on even ones. Plain display state (no zoom, real component, no logarithm) and t's
// region in that layout (centred_view_region), so it selects the pixels framed.
inline immagini centred_power(const immagini& t) {
  immagini s, P;
  s.swap_quadrants(t);
  P.square(s);
  P.zoom = 1.0;
  P.component = 0;
  P.log_display = 0;
  P.set_roi(centred_view_region(t, t.roi()));
  return P;
}

// Sets to 0 both planes of the transform t (unshifted layout) outside the region R of its centred
// view (rows top <= . < bottom, columns left <= . < right after the quadrant swap; see
// centred_view_region).
inline void keep_centred_region(immagini& t, const image_rect& R) {
  for (int i = 0; i < t.nx; i++)
    for (int j = 0; j < t.ny; j++) {
      const int ci = (i + t.nx / 2) % t.nx, cj = (j + t.ny / 2) % t.ny;
      if (ci >= R.top && ci < R.bottom && cj >= R.left && cj < R.right) continue;
      t.re[i][j] = 0.0f;
      if (t.type == 2 && t.im != nullptr) t.im[i][j] = 0.0f;
    }
}

// The value of the transform t (unshifted layout) at the centred position (row, col), taken
// periodically.
inline std::complex<double> centred_value(const immagini& t, int row, int col) {
  const int i = ((row - t.nx / 2) % t.nx + t.nx) % t.nx, j = ((col - t.ny / 2) % t.ny + t.ny) % t.ny;
  return {t.re[i][j], t.type == 2 && t.im != nullptr ? t.im[i][j] : 0.0};
}

// How far (in pixels, within half a pixel) the frequency of a fringe lies from the middle of the
// three transform values xm, x0, xp taken along an axis of n pixels through its brightest pixel.
// A complex exponential of any frequency, integer or not, gives back its own frequency (up to the
// leakage of the other bands) whatever the sign of the transform; 0 when the three leave no peak.
inline double peak_offset(std::complex<double> xm, std::complex<double> x0, std::complex<double> xp, int n) {
  const std::complex<double> den = 2.0 * x0 - xm - xp;
  if (n < 3 || std::abs(den) == 0.0) return 0.0;
  const double a = 3.141592653589793 / n;
  const double d = std::tan(a) / a * ((xm - xp) / den).real();
  return std::isfinite(d) ? std::clamp(d, -0.5, 0.5) : 0.0;
}

// How far (in pixels, within half a pixel) a reflection's frequency lies from its brightest pixel,
// from the moduli am, ap of the transform one pixel either side along an axis of n pixels: for a
// single tone of offset d the moduli go as 1 / |sin(pi (d -+ 1) / n)|, so
// tan(pi d / n) = tan(pi / n) (ap - am) / (ap + am). Side bands of equal modulus either side, as a
// periodic phase modulation (strain) gives wherever it lies, leave the offset at 0. 0 when the
// neighbours hold nothing (a tone on a whole pixel).
inline double peak_offset_by_modulus(double am, double a0, double ap, int n) {
  if (n < 3 || !(am + ap > 1e-6 * a0) || !std::isfinite(am + ap)) return 0.0;
  const double a = 3.141592653589793 / n;
  const double d = std::atan(std::tan(a) * (ap - am) / (ap + am)) / a;
  return std::isfinite(d) ? std::clamp(d, -0.5, 0.5) : 0.0;
}

// The position of the side band (or reflection) whose brightest pixel in t's centred view is
// (row, col), refined to a fraction of a pixel along each axis from the complex values next to
// it, so that demodulating at it leaves no carrier ramp. False when the peak holds nothing.
inline bool refine_side_band(const immagini& t, int row, int col, double& r, double& c) {
  const std::complex<double> x0 = centred_value(t, row, col);
  if (!(std::abs(x0) > 0.0) || !std::isfinite(std::abs(x0))) return false;
  r = row + peak_offset(centred_value(t, row - 1, col), x0, centred_value(t, row + 1, col), t.nx);
  c = col + peak_offset(centred_value(t, row, col - 1), x0, centred_value(t, row, col + 1), t.ny);
  return true;
}

}  // namespace processing
