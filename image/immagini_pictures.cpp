// SPDX-License-Identifier: GPL-3.0-or-later
// Open and save pictures: BMP and JPEG files into images, the rendered view saved as BMP/JPEG or copied.
// Saving writes the last rendering exactly; the caller renders first.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/text_utils.h"
#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"

namespace {

int picture_failure(const char* verb, const char* path, const std::string& why) {
  Application.message_box(std::string("cannot ") + verb + " " + path + (why.empty() ? "" : ": " + why), "guarda",
                          ui::mbOk);
  return -1;
}

// The grey value of a packed colour (red + 256 green + 65536 blue): its luminance
// 0.299 R + 0.587 G + 0.114 B (ITU-R BT.601), in thousandths so that a grey level L reads exactly L.
float luminance(TColor c) {
  const int red = static_cast<int>(c & 0xFF), green = static_cast<int>((c >> 8) & 0xFF),
            blue = static_cast<int>((c >> 16) & 0xFF);
  return static_cast<float>((299 * red + 587 * green + 114 * blue) / 1000.0);
}

// The image becomes the picture row for row: image row i is the picture's row y = i, column j its
// x = j, each pixel its luminance.
void take_picture(immagini& image, const gfx::Bitmap& picture, const char* path) {
  const int width = picture.Width();
  const int height = picture.Height();
  immagini planes(height, width, 1);
  for (int i = 0; i < height; i++) {
    const TColor* line = picture.ScanLine(i);
    for (int j = 0; j < width; j++) planes.re[i][j] = luminance(line[j]);
  }
  std::swap(image.re, planes.re);
  std::swap(image.im, planes.im);
  std::swap(image.nx, planes.nx);
  std::swap(image.ny, planes.ny);
  std::swap(image.type, planes.type);
  std::swap(image.rows_stored, planes.rows_stored);
  char buffer[120];
  std::snprintf(buffer, sizeof buffer, "%.115s", path);
  strip_path(buffer);
  image.set_name(buffer);
  image.size_x = height;
  image.size_y = width;
}

// The rendered picture as the view shows the image: its first ny x zoom columns and nx x zoom rows,
// without the band that pads the rendering's rows to a multiple of 4 pixels.
bool shown_picture(const immagini& image, gfx::Bitmap& out) {
  const gfx::Bitmap* full = image.full_bitmap();
  if (full == nullptr || full->Empty()) return false;
  // The view's rendering is at the image's zoom, a preview at one pixel per image pixel; each pads
  // its W columns to 4 (W / 4 + 1).
  double zoom = image.zoom == 0.0 ? 1.0 : image.zoom;
  auto padded = [](int n) { return 4 * (n / 4 + 1); };
  if (full->Width() != padded(static_cast<int>(image.ny * zoom)) && full->Width() == padded(image.ny)) zoom = 1.0;
  const int width = std::min(full->Width(), static_cast<int>(image.ny * zoom));
  const int height = std::min(full->Height(), static_cast<int>(image.nx * zoom));
  if (width <= 0 || height <= 0 || !out.SetSize(width, height)) return false;
  for (int y = 0; y < height; y++) std::memcpy(out.ScanLine(y), full->ScanLine(y), sizeof(TColor) * width);
  return true;
}

}  // namespace

int immagini::read_bmp(const char* path) {
  gfx::Bitmap picture;
  if (!picture.LoadFromBmpFile(path)) return picture_failure("read", path, picture.last_error());
  if (picture.Empty()) return picture_failure("read", path, "the picture is empty");
  take_picture(*this, picture, path);
  return 0;
}

int immagini::read_jpeg(const char* path) {
  gfx::Bitmap picture;
  if (!picture.LoadFromJpegFile(path)) return picture_failure("read", path, picture.last_error());
  if (picture.Empty()) return picture_failure("read", path, "the picture is empty");
  take_picture(*this, picture, path);
  return 0;
}

int immagini::save_bitmap(const char* path) const {
  gfx::Bitmap picture;
  if (!shown_picture(*this, picture)) return picture_failure("save", path, "the image has not been drawn");
  if (!picture.SaveToFile(path)) return picture_failure("save", path, picture.last_error());
  return 0;
}

int immagini::save_jpeg(const char* path) const {
  gfx::Bitmap picture;
  if (!shown_picture(*this, picture)) return picture_failure("save", path, "the image has not been drawn");
  if (!picture.SaveToJpegFile(path)) return picture_failure("save", path, picture.last_error());
  return 0;
}

int immagini::copy_to_clipboard() const {
  gfx::Bitmap picture;
  if (!shown_picture(*this, picture)) {
    Application.message_box("nothing to copy: the image has not been drawn", "guarda", ui::mbOk);
    return -1;
  }
  ui::clipboard().Assign(picture);
  return 0;
}
