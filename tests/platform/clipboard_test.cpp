// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard keeps the last thing put on it, in memory or through the installed hook.
#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"

namespace {

// Each put replaces whatever kind of content was there. The bitmap drops the text, and the SVG
// drops the bitmap, so GetBitmap then fails and only the SVG's MIME type yields data.
TEST(Clipboard, LastPutReplacesContent) {
  ui::Clipboard cb;
  EXPECT_FALSE(cb.HasText());
  cb.SetTextBuf("x=1.5 y=2");
  EXPECT_EQ(cb.AsText(), "x=1.5 y=2");
  gfx::Bitmap picture(3, 2);
  picture.Pixels(2, 1) = clRed;
  cb.Assign(picture);
  picture.Pixels(2, 1) = clBlue;  // the clipboard holds its own copy
  EXPECT_FALSE(cb.HasText());
  gfx::Bitmap out;
  ASSERT_TRUE(cb.GetBitmap(out));
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.GetPixel(2, 1), clRed);
  cb.SetSvg("<svg/>");
  EXPECT_FALSE(cb.GetBitmap(out));
  EXPECT_EQ(cb.GetData("image/svg+xml").value_or(""), "<svg/>");
  // A MIME type that was never put yields no value, not an empty string.
  EXPECT_FALSE(cb.GetData("text/html").has_value());
}

// With a hook installed, every put goes to the hook instead of the in-memory store, and text is
// read back through the hook's get_text. After the hook is removed, HasText is false, which shows
// the store never received the text.
TEST(Clipboard, HookReceivesEverything) {
  struct Recorder : ui::ClipboardHook {
    std::string text, mime;
    int bitmaps = 0;
    void put_text(const std::string& t) override { text = t; }
    std::optional<std::string> get_text() override { return text; }
    void put_bitmap(const gfx::Bitmap&) override { ++bitmaps; }
    std::optional<gfx::Bitmap> get_bitmap() override { return std::nullopt; }
    void put_data(const std::string& m, const std::string&) override { mime = m; }
    std::optional<std::string> get_data(const std::string&) override { return std::nullopt; }
  } hook;
  ui::Clipboard cb;
  cb.set_hook(&hook);
  cb.SetTextBuf("abc");
  cb.Assign(gfx::Bitmap(2, 2));
  cb.SetSvg("<svg/>");
  EXPECT_EQ(hook.text, "abc");
  EXPECT_EQ(cb.AsText(), "abc");
  EXPECT_EQ(hook.bitmaps, 1);
  EXPECT_EQ(hook.mime, "image/svg+xml");
  cb.set_hook(nullptr);
  EXPECT_FALSE(cb.HasText());
}

}  // namespace
