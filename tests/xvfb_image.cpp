// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the image the on-screen check opens: 256 x 256 T32, each pixel's value its row.
#include "image/immagini.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  immagini image(256, 256, 1);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) image.re[i][j] = static_cast<float>(i);
  image.set_name("rows");
  image.write_t32(argv[1]);
  return 0;
}
