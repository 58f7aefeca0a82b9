// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard: text, bitmaps and other formats (SVG) by MIME type, put and get.
// Kept in memory unless a backend (the on-screen one) installs a ClipboardHook to reach the system's.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/bitmap.h"

namespace ui {

// What the on-screen backend implements to reach the system clipboard. Each put replaces the
// clipboard's whole content.
class ClipboardHook {
 public:
  virtual ~ClipboardHook() = default;
  virtual void put_text(const std::string& utf8) = 0;
  virtual std::optional<std::string> get_text() = 0;
  virtual void put_bitmap(const gfx::Bitmap& bitmap) = 0;
  virtual std::optional<gfx::Bitmap> get_bitmap() = 0;
  // Data of another format, e.g. "image/svg+xml".
  virtual void put_data(const std::string& mime, const std::string& bytes) = 0;
  virtual std::optional<std::string> get_data(const std::string& mime) = 0;
};

class Clipboard {
 public:
  // Text.
  void SetTextBuf(const std::string& text) { set_text(text); }
  void set_text(const std::string& text);
  std::string AsText() const;  // empty when the clipboard holds no text
  bool HasText() const;

  // Bitmaps.
  void Assign(const gfx::Bitmap& bitmap);
  // Copies the clipboard's bitmap into `out`; false (and `out` unchanged) when there is none.
  bool GetBitmap(gfx::Bitmap& out) const;
  bool HasBitmap() const;

  // Any other format by MIME type; SetSvg puts "image/svg+xml".
  void SetData(const std::string& mime, const std::string& bytes);
  std::optional<std::string> GetData(const std::string& mime) const;
  void SetSvg(const std::string& svg) { SetData("image/svg+xml", svg); }

  void Clear();

  // Installs (or with nullptr removes) the system clipboard hook; not owned.
  void set_hook(ClipboardHook* hook) { hook_ = hook; }
  ClipboardHook* hook() const { return hook_; }

 private:
  ClipboardHook* hook_ = nullptr;
  std::optional<std::string> text_;
  std::optional<gfx::Bitmap> bitmap_;
  std::optional<std::pair<std::string, std::string>> data_;
};

// The program's one clipboard.
Clipboard& clipboard();

}  // namespace ui
