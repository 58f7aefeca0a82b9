// SPDX-License-Identifier: GPL-3.0-or-later
// Open and save pictures: BMP and JPEG files into images, the rendered view saved as BMP/JPEG or copied.
// Saving writes the last rendering exactly; the caller renders first.

#include <cstdio>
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

// The image becomes the picture turned about its diagonal: row i is the picture's column x = i.
// divisor 65536 gives about the grey level of a grey picture; 1 keeps the packed colour.
void take_picture(immagini& image, const gfx::Bitmap& picture, float divisor, const char* path) {
  const int width = picture.Width();
  const int height = picture.Height();
  immagini planes(width, height, 1);
  for (int j = 0; j < height; j++) {
    const TColor* line = picture.ScanLine(j);
    for (int i = 0; i < width; i++) planes.re[i][j] = static_cast<float>(line[i]) / divisor;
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
  image.size_x = width;
  image.size_y = height;
}

}  // namespace

int immagini::read_bmp(const char* path) {
  gfx::Bitmap picture;
  if (!picture.LoadFromBmpFile(path)) return picture_failure("read", path, picture.last_error());
  if (picture.Empty()) return picture_failure("read", path, "the picture is empty");
  take_picture(*this, picture, 65536.0f, path);
  return 0;
}

int immagini::read_jpeg(const char* path) {
  gfx::Bitmap picture;
  if (!picture.LoadFromJpegFile(path)) return picture_failure("read", path, picture.last_error());
  if (picture.Empty()) return picture_failure("read", path, "the picture is empty");
  take_picture(*this, picture, 1.0f, path);
  return 0;
}

int immagini::save_bitmap(const char* path) const {
  full_bitmap();
  if (bitmap == nullptr || bitmap->Empty()) return picture_failure("save", path, "the image has not been drawn");
  if (!bitmap->SaveToFile(path)) return picture_failure("save", path, bitmap->last_error());
  return 0;
}

int immagini::save_jpeg(const char* path) const {
  full_bitmap();
  if (bitmap == nullptr || bitmap->Empty()) return picture_failure("save", path, "the image has not been drawn");
  if (!bitmap->SaveToJpegFile(path)) return picture_failure("save", path, bitmap->last_error());
  return 0;
}

int immagini::copy_to_clipboard() const {
  full_bitmap();
  if (bitmap == nullptr || bitmap->Empty()) {
    Application.message_box("nothing to copy: the image has not been drawn", "guarda", ui::mbOk);
    return -1;
  }
  ui::clipboard().Assign(*bitmap);
  return 0;
}
