// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing controls: Image (shows a bitmap), Shape (circle or rectangle), ChartView (shows a chart).
// Bitmaps and charts are shared with the code that draws them; the control only shows them.
#pragma once

#include <memory>

#include "platform/ui/control.h"

namespace gfx { class Bitmap; class Canvas; }
namespace chart { class Chart; }

namespace ui {

class Image : public Control {
 public:
  explicit Image(Component* owner) : Control(owner) {}
  // The bitmap shown; null when the image is empty.
  gfx::Bitmap* Picture() const { return picture_.get(); }
  const std::shared_ptr<gfx::Bitmap>& picture_ptr() const { return picture_; }
  void SetPicture(std::shared_ptr<gfx::Bitmap> bitmap);
  // The canvas of the shown bitmap; an empty image first gets a black bitmap of its own size.
  gfx::Canvas* Canvas();
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on) { stretch_ = on; changed(Change::Look); }
  bool Center() const { return center_; }
  void SetCenter(bool on) { center_ = on; changed(Change::Look); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; changed(Change::Look); }
  // Call after drawing into the bitmap so that the screen shows it.
  void picture_changed() { changed(Change::Look); }

 private:
  std::shared_ptr<gfx::Bitmap> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
};

enum ShapeKind : int { stRectangle = 0, stSquare = 1, stRoundRect = 2, stRoundSquare = 3,
                       stEllipse = 4, stCircle = 5 };
enum FillStyle : int { bsSolid = 0, bsClear = 1 };

class Shape : public Control {
 public:
  explicit Shape(Component* owner) : Control(owner) {}
  int Kind() const { return shape_; }
  void SetKind(int s) { shape_ = s; changed(Change::Look); }
  int BrushColor() const { return brush_color_; }
  void SetBrushColor(int c) { brush_color_ = c; changed(Change::Look); }
  int BrushStyle() const { return brush_style_; }
  void SetBrushStyle(int s) { brush_style_ = s; changed(Change::Look); }
  int PenColor() const { return pen_color_; }
  void SetPenColor(int c) { pen_color_ = c; changed(Change::Look); }
  int PenWidth() const { return pen_width_; }
  void SetPenWidth(int w) { pen_width_ = w; changed(Change::Look); }

 private:
  int shape_ = stRectangle;
  int brush_color_ = 0xFFFFFF;
  int brush_style_ = bsSolid;
  int pen_color_ = 0;
  int pen_width_ = 1;
};

// Shows a chart; the chart draws itself, the control passes mouse input through its events.
class ChartView : public Control {
 public:
  explicit ChartView(Component* owner) : Control(owner) {}
  chart::Chart* Chart() const { return chart_.get(); }
  const std::shared_ptr<chart::Chart>& chart_ptr() const { return chart_; }
  void SetChart(std::shared_ptr<chart::Chart> c);
  // Call after the chart changed so that the screen shows it.
  void chart_changed() { changed(Change::Look); }

 private:
  std::shared_ptr<chart::Chart> chart_;
};

}  // namespace ui
