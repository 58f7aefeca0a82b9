// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: BMP and JPEG pictures read into a bitmap and into an image, as the File menu opens
// them (the first byte picks the format).
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"
#include "platform/gfx/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  if (size < 1) return 0;
  const bool jpeg = data[0] & 1;
  const std::string path = fuzz::scratch(data + 1, size - 1, jpeg ? ".jpg" : ".bmp");
  gfx::Bitmap picture;
  if (jpeg)
    picture.LoadFromJpegFile(path);
  else
    picture.LoadFromBmpFile(path);
  immagini image;
  const int r = jpeg ? image.read_jpeg(path.c_str()) : image.read_bmp(path.c_str());
  // A picture read is its rows and columns.
  if (r == 0 && (image.nx != picture.Height() || image.ny != picture.Width())) __builtin_trap();
  return 0;
}
