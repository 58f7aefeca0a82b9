// SPDX-License-Identifier: GPL-3.0-or-later
// Region of interest, scroll ranges, scroll offsets and the copy of a rendered picture into a view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/immagini.h"
#include "image/render.h"
#include "image/render_values.h"
#include "image/view_region.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/graphic_controls.h"
#include "platform/ui/ranges.h"

bool stored_region_of_view(const immagini& image, const image_rect& selection, image_rect& region) {
  region = image_rect{0, 0, 0, 0};
  if (selection.left >= selection.right || selection.top >= selection.bottom) return true;
  const double z = image.zoom == 0.0 ? 1.0 : image.zoom;
  const bool c = image.centred == 1;
  // A transform's region may run over its stored edge (a spot at a low frequency on a centred
  // display): it is kept from its first stored pixel on, its right or bottom up to one image past
  // the edge, and read round the edge.
  const bool wraps = std::strncmp(image.unit_x, "1/", 2) == 0 || std::strncmp(image.unit_y, "1/", 2) == 0;
  auto span = [&](int a, int b, int n, int& lo, int& hi) {
    const double eps = 1e-9;  // a view edge on a pixel's edge stays there
    n = std::max(n, 0);
    lo = std::clamp(static_cast<int>(std::floor(view_to_picture_f(a, n, z, c) + eps)), 0, n);
    hi = std::clamp(static_cast<int>(std::floor(view_to_picture_f(b, n, z, c) + eps)), lo, n);
    if (hi - lo >= n) {
      lo = 0;
      hi = n;
      return true;
    }
    if (!c || hi == lo) return true;
    const int s = picture_to_stored(lo, n, true);
    if (s + (hi - lo) > n && !wraps) return false;  // over the middle, where the stored pixels wrap
    hi = s + (hi - lo);
    lo = s;
    return true;
  };
  image_rect r;
  if (!span(selection.left, selection.right, image.ny, r.left, r.right) ||
      !span(selection.top, selection.bottom, image.nx, r.top, r.bottom))
    return false;
  region = r;
  return true;
}

void immagini::set_roi_from_view(const image_rect& selection) {
  image_rect r;
  if (!stored_region_of_view(*this, selection, r)) return;  // the caller says why
  overlay_flags[4] = 1;
  if (r.right > r.left && r.bottom > r.top && full_bitmap() != nullptr)
    bitmap->Canvas().DrawFocusRect(gfx::TRect{selection.left, selection.top, selection.right, selection.bottom});
  roi_ = r;
}

void immagini::roi_full() { roi_ = image_rect{0, 0, ny, nx}; }

void immagini::roi_centre() {
  roi_ = image_rect{static_cast<int>(ny * 0.25), static_cast<int>(nx * 0.25), static_cast<int>(ny * 3 * 0.25),
                    static_cast<int>(nx * 3 * 0.25)};
}

void immagini::set_scrollbars(ui::ScrollBar* horizontal, ui::ScrollBar* vertical, int width, int height) {
  const int W = static_cast<int>(ny * zoom);
  const int H = static_cast<int>(nx * zoom);
  view_range[0] = width > 0 && width < W ? static_cast<double>(W - width) / width * 10 + 1 : 0.0;
  view_range[1] = height > 0 && height < H ? static_cast<double>(H - height) / height * 10 + 1 : 0.0;
  if (horizontal != nullptr) horizontal->SetMax(static_cast<int>(view_range[0]));
  if (vertical != nullptr) vertical->SetMax(static_cast<int>(view_range[1]));
}

void immagini::clip_scroll(int& x, int& y, int width, int height) const {
  const int W = static_cast<int>(ny * zoom);
  const int H = static_cast<int>(nx * zoom);
  x = view_range[0] == 0.0 ? 0 : static_cast<int>(x / view_range[0] * W);
  if (W > width && W < x + width)
    x = W - width;
  else if (x < 0)
    x = 0;
  y = view_range[1] > 1e-20 ? static_cast<int>(y / view_range[1] * H) : 0;
  if (H > height && H < y + height)
    y = H - height;
  else if (y < 0)
    y = 0;
}

void immagini::scroll_to_offsets(int& x, int& y) const { clip_scroll(x, y, 360, 360); }

void immagini::draw_to_view(ui::Image* view, int x, int y, int width, int height) const {
  clip_scroll(x, y, width, height);
  if (bitmap == nullptr) {
    std::printf("\n error !!!!\n");
    return;
  }
  if (view == nullptr) return;
  gfx::Bitmap& shown = view_picture(view);
  if (bitmap_window.stale) full_bitmap();  // pixels changed in place: the view shows them anew
  if (bitmap_window.active) {
    // The part held serves when it covers all of the picture that the view's own picture reaches.
    const picture_window& w = bitmap_window;
    const int x1 = std::min(x + shown.Width(), w.width), y1 = std::min(y + shown.Height(), w.height);
    if (x < w.x || y < w.y || x1 > w.x + bitmap->Width() || y1 > w.y + bitmap->Height()) full_bitmap();
  }
  const int left = bitmap_window.active ? bitmap_window.x : 0, top = bitmap_window.active ? bitmap_window.y : 0;
  gfx::Canvas& canvas = shown.Canvas();
  canvas.CopyMode = gfx::cmSrcCopy;
  // What the picture leaves of the view (a picture smaller than a thumbnail, or scrolled to its end)
  // turns black rather than keep what the view showed before.
  const int right = left - x + bitmap->Width(), bottom = top - y + bitmap->Height();
  if (right < shown.Width() || bottom < shown.Height()) {
    const gfx::TBrush brush = canvas.Brush;
    canvas.Brush.Color = gfx::clBlack;
    canvas.Brush.Style = gfx::bsSolid;
    if (right < shown.Width()) canvas.FillRect(gfx::TRect{std::max(right, 0), 0, shown.Width(), shown.Height()});
    if (bottom < shown.Height()) canvas.FillRect(gfx::TRect{0, std::max(bottom, 0), shown.Width(), shown.Height()});
    canvas.Brush = brush;
  }
  canvas.Draw(left - x, top - y, *bitmap);
  view_picture_changed(view);
}
