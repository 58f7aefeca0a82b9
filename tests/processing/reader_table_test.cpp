// SPDX-License-Identifier: GPL-3.0-or-later
// The text readers of the processing tools (the point list to triangulate, the triangle list
// "tria.txt", the dipole list) against the ways a file can be written without changing what it
// says: each reads as the plain file, and a malformed line is refused naming its line with the
// image or the dipoles left as they were.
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
#include "processing/dipole_list.h"

namespace {

namespace tv = textvariants;

using namespace readertable;

std::string dump(const immagini& image) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %d x %d type %d extent %.17g %.17g:", image.name, image.nx, image.ny, image.type,
                image.size_x.value(), image.size_y.value());
  std::string s = text;
  for (int i = 0; i < image.nx; ++i)
    for (int j = 0; j < image.ny; ++j) {
      std::snprintf(text, sizeof text, " %.9g", image.re[i][j]);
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
tv::options opts(std::size_t free_from, std::string malformed, std::string comment = "") {
  tv::options o;
  o.free_from = free_from;
  o.comment = std::move(comment);
  o.malformed = std::move(malformed);
  return o;
}

}  // namespace

TEST(ProcessingReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  const std::vector<reader_row> rows = {
      {"point list", "0 0 1\n4 0 2\n0 3 3\n4 3.5 4\n", "points.txt", opts(0, "2 2"),
       [](const std::string& path) {
         immagini image = before();
         if (!path.empty()) image.read_points_triangulate(path.c_str(), 4, 3);
         return dump(image);
       }},
      // 28 triangles of point indices, as the scattered interpolation asks; the file's name is fixed.
      {"triangle list", "0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n0 1 2\n0 2 3\n1 2 3\n0 1 3\n", "tria.txt", opts(0, "0 1"),
       [](const std::string& path) {
         immagini image = before();
         if (!path.empty()) {
           const float x[4] = {0, 4, 0, 4}, y[4] = {0, 0, 3, 3.5f}, z[4] = {1, 2, 3, 4};
           image.interp_scattered(x, y, z, 4, 4, 3);
         }
         return dump(image);
       },
       false},
      // A line that does not start with a number is a header or comment and takes no dipole's place.
      {"dipole list", "1.5 2\n-3 4.25\n5 6\n", "dipoli.txt", opts(0, "2 x", "#"),
       [](const std::string& path) {
         double V[4] = {9, 9, 9, 9}, A[4] = {8, 8, 8, 8};
         if (!path.empty()) read_dipole_list(path.c_str(), 4, V, A);
         std::string s;
         for (int k = 0; k < 4; ++k) s += std::to_string(V[k]) + " " + std::to_string(A[k]) + "; ";
         return s;
       }},
  };
  check_rows(rows);
}
