// SPDX-License-Identifier: GPL-3.0-or-later
// The text readers of images (a matrix of numbers, the FIB stream, the height map) against the
// ways a file can be written without changing what it says: each reads as the plain file, and a
// malformed line is refused naming its line with the image left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "tests/support/reader_table.h"
#include "tests/support/text_variants.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace {

namespace tv = textvariants;

using namespace readertable;

std::string dump(const immagini& image) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %d x %d type %d extent %.17g %.17g:", image.name, image.nx, image.ny, image.type,
                image.size_x.value(), image.size_y.value());
  std::string s = text;
  // Pixels that are not 0, so that a large mostly empty image stays short.
  for (int i = 0; i < image.nx; ++i)
    for (int j = 0; j < image.ny; ++j)
      if (image.re[i][j] != 0.0f) {
        std::snprintf(text, sizeof text, " [%d,%d]=%.9g", i, j, image.re[i][j]);
        s += text;
      }
  return s;
}

immagini before() {
  immagini image(2, 3, 1);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) image.re[i][j] = static_cast<float>(10 * i + j + 0.5);
  image.set_name("before");
  return image;
}
tv::options opts(std::size_t free_from, std::string malformed, bool tabs = true) {
  tv::options o;
  o.free_from = free_from;
  o.comment = "";  // none of these formats has a comment mark
  o.malformed = std::move(malformed);
  o.tabs = tabs;
  return o;
}

// A matrix of dim x columns and dim y rows after skip tokens of header.
std::function<std::string(const std::string&)> matrix(int dim_x, int dim_y, int skip) {
  return [=](const std::string& path) {
    immagini image = before();
    if (!path.empty()) image.read_ascii(path.c_str(), dim_x, dim_y, skip);
    return dump(image);
  };
}

}  // namespace

TEST(ImageReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  const std::vector<reader_row> rows = {
      {"text matrix", "1 2 3\n4 5.5 -6\n", "matrix.txt", opts(0, "7 8"), matrix(3, 2, 0)},
      // Two header tokens on a line of their own, then the rows.
      {"text matrix after header tokens", "3 2\n1 2 3\n4 5.5 -6\n", "header.txt", opts(1, "7 8"), matrix(3, 2, 2)},
      // Three header lines (kind, scale, count) of a fixed layout, then one point a line.
      {"FIB stream", "s16\n100\n3\n5\t1\t2\t\n7\t3\t4\t\n9\t4095\t0\t\n", "FIB.txt", tv::with_count(opts(3, "5 6"), 2),
       [](const std::string& path) {
         immagini image = before();
         if (!path.empty()) image.read_fib(path.c_str());
         return dump(image);
       }},
      // One-digit fields at fixed character places: tabs in place of the blanks keep them. The
      // file's name is fixed. A line without digits at the row and column places names no pixel
      // and is passed over, so there is no malformed line to refuse.
      {"height map", " 0 0  0 1\n 0 1  2\n 1 0  1 2 3\n 1 1  3\n", "topbotmap.dat", opts(0, ""),
       [](const std::string& path) {
         immagini image = before();
         if (!path.empty()) {
           profili heights;
           for (int k = 0; k < 4; ++k) heights.add_point(k, k + 1);
           image.from_topbot_map(2, 2, heights);
         }
         return dump(image);
       },
       false},
  };
  check_rows(rows);
}
