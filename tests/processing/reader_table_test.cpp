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
#include "tests/support/text_variants.h"
#include "image/immagini.h"
#include "processing/dipole_list.h"

namespace {

namespace tv = textvariants;

struct reader_row {
  std::string format;
  std::string plain;
  std::string file;
  tv::options options;
  // Reads the file at path into a store in a known state and returns the store's whole content
  // as text; with an empty path the untouched store is returned.
  std::function<std::string(const std::string& path)> read;
  // False where the reader opens a fixed name, so there is no other spelling of it to try.
  bool upper_case = true;
};

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool names_line(const std::string& console, int line) {
  return std::regex_search(console, std::regex("line " + std::to_string(line) + "([^0-9]|$)"));
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string(1, c);
  return out;
}

// Runs every variant of every row; message boxes are answered Ok and their text kept on the console.
void check_rows(const std::vector<reader_row>& rows) {
  headless::Responder& responder = headless::responder();
  responder.fallback = [](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
    if (kind != headless::Answer::Message) return std::nullopt;
    headless::Answer a;
    a.kind = headless::Answer::Message;
    a.result = ui::mrOk;
    return a;
  };
  for (const reader_row& r : rows) {
    const std::string untouched = r.read("");
    auto run = [&](const std::string& name, const std::string& text, std::string& console) {
      std::remove(r.file.c_str());
      std::remove(tv::upper_extension(r.file).c_str());
      write_file(name, text);
      ::testing::internal::CaptureStdout();
      const std::string result = r.read(name);
      console = ::testing::internal::GetCapturedStdout();
      return result;
    };
    std::string console;
    const std::string plain = run(r.file, r.plain, console);
    ASSERT_NE(plain, untouched) << r.format << ": the plain file reads nothing\n" << console;
    for (const tv::variant& v : tv::variants_of(r.plain, r.options)) {
      const std::string got = run(r.file, v.text, console);
      if (v.must_refuse) {
        EXPECT_EQ(got, untouched) << r.format << ", " << v.name << ": a refused file changed the store";
        EXPECT_TRUE(names_line(console, v.bad_line))
            << r.format << ", " << v.name << ": the refusal does not name line " << v.bad_line << "\n" << console;
      } else {
        EXPECT_EQ(got, plain) << r.format << ", " << v.name << " (" << printable(v.text) << ")\n" << console;
      }
    }
    if (!r.upper_case) continue;
    const std::string upper = tv::upper_extension(r.file);
    std::string expected = plain;
    replace_all(expected, r.file, upper);
    EXPECT_EQ(run(upper, r.plain, console), expected) << r.format << ", upper-case name " << upper << "\n" << console;
  }
  responder.fallback = nullptr;
}

std::string dump(const immagini& image) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %d x %d type %d extent %.17g %.17g:", image.name, image.nx, image.ny, image.type,
                image.size_x, image.size_y);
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
