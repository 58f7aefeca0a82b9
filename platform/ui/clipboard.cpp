// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard: in-memory store, or the installed system hook.
#include "platform/ui/clipboard.h"

namespace ui {

void Clipboard::set_text(const std::string& text) {
  // With a hook installed, each put goes to the hook and leaves the in-memory store as it was.
  if (hook_) return hook_->put_text(text);
  // Clearing first means the in-memory store holds one format at a time. Setting text drops a
  // stored bitmap or data.
  Clear();
  text_ = text;
}

std::string Clipboard::AsText() const {
  // Missing text reads as "", so HasText is what tells empty text apart from none.
  if (hook_) return hook_->get_text().value_or("");
  return text_.value_or("");
}

bool Clipboard::HasText() const { return hook_ ? hook_->get_text().has_value() : text_.has_value(); }

void Clipboard::Assign(const gfx::Bitmap& bitmap) {
  if (hook_) return hook_->put_bitmap(bitmap);
  Clear();
  bitmap_ = bitmap;
}

bool Clipboard::GetBitmap(gfx::Bitmap& out) const {
  if (hook_) {
    auto b = hook_->get_bitmap();
    if (!b) return false;
    out = *b;
    return true;
  }
  if (!bitmap_) return false;
  out = *bitmap_;
  return true;
}

bool Clipboard::HasBitmap() const { return hook_ ? hook_->get_bitmap().has_value() : bitmap_.has_value(); }

void Clipboard::SetData(const std::string& mime, const std::string& bytes) {
  if (hook_) return hook_->put_data(mime, bytes);
  Clear();
  data_ = std::make_pair(mime, bytes);
}

std::optional<std::string> Clipboard::GetData(const std::string& mime) const {
  if (hook_) return hook_->get_data(mime);
  // Only the one stored MIME type matches. After SetSvg, GetData("text/plain") gives nullopt.
  if (data_ && data_->first == mime) return data_->second;
  return std::nullopt;
}

void Clipboard::Clear() {
  text_.reset();
  bitmap_.reset();
  data_.reset();
}

Clipboard& clipboard() {
  // A function-local static, made on first call and shared by every caller.
  static Clipboard instance;
  return instance;
}

}  // namespace ui
