// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: BMP and JPEG pictures read into a bitmap (the first byte picks the format).
#include "fuzz/fuzz_support.h"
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
  return 0;
}
