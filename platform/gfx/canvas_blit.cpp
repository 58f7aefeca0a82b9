// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas bitmap transfers: Draw, StretchDraw and CopyRect, row by row with the copy mode and transparency.
#include <algorithm>
#include <cstring>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace gfx {

namespace {

// Combines a source pixel (or a vector of them) into the destination with a raster operation.
template <int Op, typename T>
inline T combine(T s, T d) {
  if constexpr (Op == cmSrcPaint) return s | d;
  else if constexpr (Op == cmSrcAnd) return s & d;
  else if constexpr (Op == cmSrcInvert) return s ^ d;
  else if constexpr (Op == cmNotSrcCopy) return ~s & 0xFFFFFF;
  else if constexpr (Op == cmDstInvert) return ~d & 0xFFFFFF;
  else if constexpr (Op == cmBlackness) return d & 0;
  else if constexpr (Op == cmWhiteness) return (d & 0) | 0xFFFFFF;
  else return s;
}

// Four pixels at a time (the compiler's generic vectors, SSE2 or NEON).
using Pixels4 = TColor __attribute__((vector_size(16)));

template <int Op>
void row_op(TColor* dst, const TColor* src, int n, bool keyed, TColor key) {
  int i = 0;
  if (keyed) {
    // Pixels of the transparent colour keep the destination: a mask instead of a branch.
    const Pixels4 keys = {key, key, key, key};
    for (; i + 4 <= n; i += 4) {
      Pixels4 s, d;
      std::memcpy(&s, src + i, sizeof s);
      std::memcpy(&d, dst + i, sizeof d);
      const Pixels4 keep = s == keys;
      const Pixels4 out = (combine<Op>(s, d) & ~keep) | (d & keep);
      std::memcpy(dst + i, &out, sizeof out);
    }
    for (; i < n; ++i)
      if (src[i] != key) dst[i] = combine<Op>(src[i], dst[i]);
    return;
  }
  for (; i + 4 <= n; i += 4) {
    Pixels4 s, d;
    std::memcpy(&s, src + i, sizeof s);
    std::memcpy(&d, dst + i, sizeof d);
    const Pixels4 out = combine<Op>(s, d);
    std::memcpy(dst + i, &out, sizeof out);
  }
  for (; i < n; ++i) dst[i] = combine<Op>(src[i], dst[i]);
}

void row_with_mode(int mode, TColor* dst, const TColor* src, int n, bool keyed, TColor key) {
  switch (mode) {
    case cmSrcPaint: row_op<cmSrcPaint>(dst, src, n, keyed, key); break;
    case cmSrcAnd: row_op<cmSrcAnd>(dst, src, n, keyed, key); break;
    case cmSrcInvert: row_op<cmSrcInvert>(dst, src, n, keyed, key); break;
    case cmNotSrcCopy: row_op<cmNotSrcCopy>(dst, src, n, keyed, key); break;
    case cmDstInvert: row_op<cmDstInvert>(dst, src, n, keyed, key); break;
    case cmBlackness: row_op<cmBlackness>(dst, src, n, keyed, key); break;
    case cmWhiteness: row_op<cmWhiteness>(dst, src, n, keyed, key); break;
    default:
      if (keyed)
        row_op<cmSrcCopy>(dst, src, n, true, key);
      else
        std::memmove(dst, src, sizeof(TColor) * n);
  }
}

}  // namespace

// Copies source_rect of the source into dest on this canvas, scaling by nearest neighbour when the
// sizes differ; pixels mapping outside the source are left alone.
void Canvas::blit(const TRect& dest_in, const Bitmap& source_in, const TRect& source_rect, bool honour_transparency) {
  TRect dest = dest_in;
  TRect src = source_rect;
  // Mirrored rectangles are not supported: order the corners.
  if (dest.Left > dest.Right) std::swap(dest.Left, dest.Right);
  if (dest.Top > dest.Bottom) std::swap(dest.Top, dest.Bottom);
  if (src.Left > src.Right) std::swap(src.Left, src.Right);
  if (src.Top > src.Bottom) std::swap(src.Top, src.Bottom);
  if (dest.Empty() || src.Empty() || source_in.Empty()) return;
  // Drawing a bitmap onto itself reads from a copy.
  Bitmap copy;
  const Bitmap* source = &source_in;
  if (source == target_) {
    copy = source_in;
    source = &copy;
  }
  const bool keyed = honour_transparency && source->Transparent;
  const TColor key = keyed ? source->TransparentColor() : 0;
  const TRect c = clip();
  const TRect visible = intersect(dest, c);
  if (visible.Empty()) return;
  const TRect source_bounds{0, 0, source->Width(), source->Height()};

  if (dest.Width() == src.Width() && dest.Height() == src.Height()) {
    // Same size: whole rows at a time.
    const int ox = src.Left - dest.Left, oy = src.Top - dest.Top;
    const TRect area = intersect(visible, TRect{source_bounds.Left - ox, source_bounds.Top - oy,
                                                 source_bounds.Right - ox, source_bounds.Bottom - oy});
    if (area.Empty()) return;
    const int n = area.Width();
    for (int y = area.Top; y < area.Bottom; ++y)
      row_with_mode(CopyMode, target_->ScanLine(y) + area.Left, source->ScanLine(y + oy) + area.Left + ox, n, keyed,
                    key);
    return;
  }
  // Scaled: column map computed once, then one gathered row per destination row.
  std::vector<TColor> gathered(static_cast<size_t>(visible.Width()));
  std::vector<int> column(static_cast<size_t>(visible.Width()));
  for (int x = visible.Left; x < visible.Right; ++x)
    column[x - visible.Left] =
        src.Left + static_cast<int>(static_cast<long long>(x - dest.Left) * src.Width() / dest.Width());
  for (int y = visible.Top; y < visible.Bottom; ++y) {
    const int sy = src.Top + static_cast<int>(static_cast<long long>(y - dest.Top) * src.Height() / dest.Height());
    if (sy < 0 || sy >= source->Height()) continue;
    const TColor* srow = source->ScanLine(sy);
    TColor* drow = target_->ScanLine(y);
    // Runs of columns inside the source are combined; columns outside it are skipped.
    int x = 0;
    const int n = visible.Width();
    while (x < n) {
      while (x < n && (column[x] < 0 || column[x] >= source->Width())) ++x;
      const int start = x;
      while (x < n && column[x] >= 0 && column[x] < source->Width()) {
        gathered[x] = srow[column[x]];
        ++x;
      }
      if (x > start)
        row_with_mode(CopyMode, drow + visible.Left + start, gathered.data() + start, x - start, keyed, key);
    }
  }
}

void Canvas::Draw(int x, int y, const Bitmap& source) {
  blit({x, y, x + source.Width(), y + source.Height()}, source, {0, 0, source.Width(), source.Height()}, true);
}

void Canvas::StretchDraw(const TRect& dest, const Bitmap& source) {
  blit(dest, source, {0, 0, source.Width(), source.Height()}, true);
}

void Canvas::CopyRect(const TRect& dest, Canvas& source, const TRect& source_rect) {
  blit(dest, *source.bitmap(), source_rect, false);
}

}  // namespace gfx
