// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between our values and Qt's: colours, bitmaps, file filters, key codes, text.
#include <QColor>
#include <QPainter>

#include <algorithm>

#include "platform/qt/qt_internal.h"
#include "platform/ui/dialogs.h"

namespace qtbackend {

// Uses the string's byte count, so zero bytes and multi-byte UTF-8 text pass through whole.
QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Packed colours keep red in the low byte, then green, then blue: 0x123456 gives red 0x56, green
// 0x34 and blue 0x12, and bits above 24 are ignored.
QColor to_qcolor(int packed) { return QColor(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF); }

int from_qcolor(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

QImage to_qimage(const gfx::Bitmap& bitmap, bool transparent) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Without transparency the key is -1, which no masked pixel (0 to 0xFFFFFF) can equal, so every
  // pixel is copied opaque.
  const int key = transparent ? (bitmap.TransparentColor() & 0xFFFFFF) : -1;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const TColor* src = bitmap.ScanLine(y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      const int c = src[x] & 0xFFFFFF;
      // A pixel equal to the transparent colour becomes fully clear.
      dst[x] = c == key ? qRgba(0, 0, 0, 0) : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  }
  return image;
}

gfx::Bitmap from_qimage(const QImage& image) {
  gfx::Bitmap bitmap;
  if (image.isNull()) return bitmap;
  // Converting to RGB32 first lets any source format be read as one QRgb per pixel, and drops any
  // alpha.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  if (!bitmap.SetSize(rgb.width(), rgb.height())) return bitmap;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    TColor* dst = bitmap.ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) dst[x] = qRed(src[x]) | (qGreen(src[x]) << 8) | (qBlue(src[x]) << 16);
  }
  return bitmap;
}

QStringList name_filters(const std::string& filter) {
  QStringList out;
  for (const ui::FilterEntry& entry : ui::parse_filter(filter)) {
    QStringList patterns;
    auto add = [&patterns](const QString& p) {
      if (!p.isEmpty() && !patterns.contains(p)) patterns << p;
    };
    // Each pattern is added as given, in lower case and in upper case, without repeats, so *.Bmp
    // gives *.Bmp *.bmp *.BMP and case does not decide a match.
    for (const QString& raw : qstr(entry.patterns).split(';', Qt::SkipEmptyParts)) {
      QString p = raw.trimmed();
      // *.* needs a dot in the name, while * also matches files without an extension.
      if (p == "*.*") p = "*";
      add(p);
      add(p.toLower());
      add(p.toUpper());
      // The readers take ".tiff" for ".tif": a filter for TIFF files lists both spellings.
      if (p.compare("*.tif", Qt::CaseInsensitive) == 0) {
        add("*.tiff");
        add("*.TIFF");
      }
    }
    if (patterns.isEmpty()) patterns << "*";
    // Qt reads the patterns from the last parentheses, so the text may keep its own.
    out << QString("%1 (%2)").arg(qstr(entry.text).trimmed(), patterns.join(' '));
  }
  return out;
}

// Keys that are not listed give 0.
unsigned short virtual_key(int key, bool keypad) {
  // Qt's Key_A to Key_Z are the upper-case ASCII codes, and those values are returned unchanged.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned short>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<unsigned short>(keypad ? 96 + (key - Qt::Key_0) : key);
  // F1 to F12 follow VK_F1 in order, so F3 gives VK_F1 + 2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<unsigned short>(ui::VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return ui::VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return ui::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ui::VK_RETURN;
    case Qt::Key_Shift: return ui::VK_SHIFT;
    case Qt::Key_Control: return ui::VK_CONTROL;
    case Qt::Key_Alt: return ui::VK_MENU;
    case Qt::Key_Escape: return ui::VK_ESCAPE;
    case Qt::Key_Space: return ui::VK_SPACE;
    case Qt::Key_PageUp: return ui::VK_PRIOR;
    case Qt::Key_PageDown: return ui::VK_NEXT;
    case Qt::Key_End: return ui::VK_END;
    case Qt::Key_Home: return ui::VK_HOME;
    case Qt::Key_Left: return ui::VK_LEFT;
    case Qt::Key_Up: return ui::VK_UP;
    case Qt::Key_Right: return ui::VK_RIGHT;
    case Qt::Key_Down: return ui::VK_DOWN;
    case Qt::Key_Insert: return ui::VK_INSERT;
    case Qt::Key_Delete: return ui::VK_DELETE;
    // Plus and Equal give the same code on the main keyboard, but Plus gives VK_ADD on the keypad.
    case Qt::Key_Plus: return keypad ? ui::VK_ADD : 187;
    case Qt::Key_Minus: return keypad ? ui::VK_SUBTRACT : 189;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Semicolon: return 186;
    default: return 0;
  }
}

void PaintedWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  // Nothing is drawn until a paint callback is set, and the callback gets a painter already opened
  // on this widget.
  if (!paint) return;
  QPainter painter(this);
  paint(painter, *this);
}

}  // namespace qtbackend
