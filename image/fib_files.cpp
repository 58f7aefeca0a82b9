// SPDX-License-Identifier: GPL-3.0-or-later
// FIB stream files (Special > FIB export/import, "FIB.txt"): dwell level and beam position per point.
// Export skips points of level 0; import paints the levels into a 4096 x 4096 image.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "image/axis_units.h"
#include "image/fib_files.h"
#include "image/immagini.h"
#include "image/raw_files_support.h"
#include "platform/ui/application.h"

namespace {

void plane_range(float* const* re, int nx, int ny, float& minimum, float& maximum) {
  minimum = re[0][0];
  maximum = re[0][0];
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (re[i][j] < minimum) minimum = re[i][j];
      if (re[i][j] > maximum) maximum = re[i][j];
    }
}

// A flat image defines no level (the range divides each value): refused with a message, nothing written.
bool flat_refused(float minimum, float maximum) {
  if (maximum > minimum) return true;
  Application.message_box("the image has one value only: no FIB level can be defined", "guarda", ui::mbOk);
  return false;
}

// The range of the real plane that divides every level: a pixel that is not a finite number (no
// level can be defined from an infinite range) or a flat image is refused with a message, nothing
// written.
bool level_range(float* const* re, int nx, int ny, float& minimum, float& maximum) {
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      if (!std::isfinite(re[i][j])) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the image holds a value that is not a finite number at row %d, column %d: no FIB level can "
                      "be defined, nothing written",
                      i, j);
        Application.message_box(text, "guarda", ui::mbOk);
        return false;
      }
  plane_range(re, nx, ny, minimum, maximum);
  return flat_refused(minimum, maximum);
}

// Beam addresses of a 16-bit stream file: 0 to 65535.
constexpr long long fib_addresses = 65536;

bool fib_refused(const std::string& why) {
  Application.message_box(why, "guarda", ui::mbOk);
  return true;
}

}  // namespace

double fib_column_step_factor(const immagini& img) {
  if ((img.size_x == 1.0 && img.size_y == 1.0) || img.nx < 1 || img.ny < 1) return 1.0;
  double ux = 1.0, uy = 1.0;
  if (std::strcmp(img.unit_x, img.unit_y) != 0) {
    ux = axis_units::length_in_angstrom(img.unit_x);
    uy = axis_units::length_in_angstrom(img.unit_y);
  }
  const double a = (img.size_y / img.ny * uy) / (img.size_x / img.nx * ux);
  return a > 0.0 && std::isfinite(a) ? a : 1.0;
}

int fib_proposed_step(const immagini& img, int span) {
  const double widest = std::max(static_cast<double>(img.nx), img.ny * fib_column_step_factor(img));
  return widest > 0 ? static_cast<int>(std::floor(span / widest)) : 0;
}

// From a "Max value" of 1000 up, the levels below 5 are dropped.
int fib_minimum_level(int max_level) { return max_level >= 1000 ? 5 : 0; }

int immagini::write_fib(const char* path, int step, int limit, int limit_flag, int centre, int max_level,
                        int min_level) const {
  // Settings that put every point on one beam position, at addresses outside 0 to 65535, or that
  // give no level at all, are refused before anything is written.
  if (step <= 0) {
    Application.message_box("the FIB step must be at least 1", "guarda", ui::mbOk);
    return -1;
  }
  if (max_level <= 0 && fib_refused("the FIB \"Max value\" must be at least 1")) return -1;
  // Limit 0 clamps every point onto the center.
  if (limit < 1 && fib_refused("the FIB limit must be at least 1: with limit " + std::to_string(limit) +
                               " every point falls on the center"))
    return -1;
  // The step is the address step down the rows; along the columns it follows the pixel aspect, so
  // that oblong pixels keep the pattern's shape (positions rounded to the nearest address).
  const double column_step = step * fib_column_step_factor(*this);
  if ((static_cast<double>(step) * nx > fib_addresses || column_step * ny > fib_addresses) &&
      fib_refused("a FIB step of " + std::to_string(step) + " spreads " + std::to_string(std::max(nx, ny)) +
                  " pixels over more than the 65536 beam addresses"))
    return -1;
  const long long half_x = (static_cast<long long>(step) * nx) / 2;
  const long long half_y = static_cast<long long>(std::floor(column_step * ny / 2.0));
  auto row_address = [&](int i) { return centre + static_cast<long long>(step) * i - half_x; };
  auto column_address = [&](int j) { return centre + std::llround(column_step * j) - half_y; };
  // Every address lies within centre +- limit: a pattern wider than that would have its outer
  // points piled on the border, so it is refused.
  const long long low = static_cast<long long>(centre) - limit, high = static_cast<long long>(centre) + limit;
  const long long first = std::min(row_address(0), column_address(0));
  const long long last = std::max(row_address(nx - 1), column_address(ny - 1));
  if ((first < low || last > high) &&
      fib_refused("the pattern spans beam addresses " + std::to_string(first) + " to " + std::to_string(last) +
                  ", beyond the center " + std::to_string(centre) + " +- limit " + std::to_string(limit) +
                  ": give a smaller step or a larger limit, nothing written"))
    return -1;
  if (first < 0 && fib_refused("the FIB center " + std::to_string(centre) + " with limit " + std::to_string(limit) +
                               " gives negative beam addresses"))
    return -1;
  if (last >= fib_addresses &&
      fib_refused("the FIB center " + std::to_string(centre) + " with step " + std::to_string(step) +
                  " and limit " + std::to_string(limit) + " gives beam addresses above 65535"))
    return -1;
  int n = nx * ny;
  if (nx > limit || ny > limit) std::printf("Warning: image nominal size larger than FIB matrix !!!!\n");
  float m = 0.0f, big = 0.0f;
  if (!level_range(re, nx, ny, m, big)) return -1;
  if (m < 0) std::printf("caution negative values!!!");
  auto level_of = [&](float v) {
    // Numerator and denominator in double alike, so that the maximum reaches max_level exactly.
    return raw_files::to_int(static_cast<double>(max_level) * (static_cast<double>(v) - m) /
                             (static_cast<double>(big) - m));
  };
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const int level = level_of(re[i][j]);
      if (level < min_level || level == 0) n--;
    }
  if (n <= 0) {
    Application.message_box("no pixel reaches FIB level " + std::to_string(std::max(min_level, 1)) +
                                ": nothing written",
                            "guarda", ui::mbOk);
    return -1;
  }
  const int point_limit = limit > 5000 ? 10000000 : 1000000;
  if (n > point_limit && limit_flag > 0) {
    // Nothing is written: a file that was there before stays as it was.
    std::printf("too many points( %d)!", n);
    Application.message_box("too many points (" + std::to_string(n) + ")", "guarda", ui::mbOk);
    return -1;
  }
  // The pattern is written beside the target and takes its name only when complete.
  const std::string temporary = std::string(path) + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) {
    Application.message_box(std::string("cannot write ") + path, "guarda", ui::mbOk);
    return -1;
  }
  std::fprintf(file, "s16\n100\n%d\n", n);
  int written = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      int level = level_of(re[i][j]);
      if (level < 0) level = 0;
      if (level < min_level) level = 0;
      if (level > 0) {
        const long long a = row_address(i), b = column_address(j);
        std::fprintf(file, "%d\t%lld\t%lld\t\n", level, a, b);
        written++;
      }
    }
  const bool complete = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !complete || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    Application.message_box(std::string("cannot write ") + path, "guarda", ui::mbOk);
    return -1;
  }
  std::printf("n actual =%d ( calculated %d)\n", written, n);
  if (written != n) Application.message_box("wrong count of pixels", "guarda", ui::mbOk);
  std::printf("FIB file written (%d pts)!\n", n);
  return n;
}

int immagini::write_fib_simple(const char* path) const {
  float m = 0.0f, big = 0.0f;
  if (!level_range(re, nx, ny, m, big)) return -1;
  auto level_of = [&](float v) {
    return raw_files::to_int((static_cast<double>(v) - m) * 100.0 / (static_cast<double>(big) - m));
  };
  int n = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      if (level_of(re[i][j]) > 0) n++;
  if (n == 0) {
    Application.message_box("no pixel reaches FIB level 1: nothing written", "guarda", ui::mbOk);
    return -1;
  }
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    Application.message_box(std::string("cannot write ") + path, "guarda", ui::mbOk);
    return -1;
  }
  std::fprintf(file, "s\n100\n%d\n", n);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const int level = level_of(re[i][j]);
      if (level > 0) std::fprintf(file, "%d\t%d\t%d\t\n", level, i, j);
    }
  const bool complete = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !complete) {
    Application.message_box(std::string("cannot write ") + path, "guarda", ui::mbOk);
    return -1;
  }
  std::printf("FIB file written!\n");
  return n;
}

int immagini::read_fib(const char* path) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) {
    // The image stays as it was when there is nothing to read.
    Application.message_box("errore apertura file", "guarda", ui::mbOk);
    return -1;
  }
  constexpr int side = 4096;
  // The header: a kind line, a scale line and the count of the points that follow.
  long declared = -1;
  bool header = lines.size() >= 3;
  if (header) {
    const std::vector<std::string> tokens = line_tokens(lines[2]);
    int n = -1;
    header = tokens.size() == 1 && read_number_token(tokens[0], n) && n >= 0;
    declared = n;
  }
  if (!header) {
    Application.message_box(std::string(path) +
                                ": not a FIB file: three header lines (kind, scale, count of points) are needed",
                            "guarda", ui::mbOk);
    return -1;
  }
  // Every point line is read before the image is made: a line holds three integers (level and
  // the two addresses) between blanks; a blank line changes nothing. Anything else refuses the
  // file, naming the line.
  struct point {
    long level, x, y;
  };
  std::vector<point> read;
  for (size_t k = 3; k < lines.size(); k++) {
    const std::vector<std::string> tokens = line_tokens(lines[k]);
    if (tokens.empty()) continue;
    long values[3] = {0, 0, 0};
    bool ok = tokens.size() == 3;
    for (int j = 0; j < 3 && ok; j++) {
      int v = 0;
      ok = read_number_token(tokens[static_cast<size_t>(j)], v);
      values[j] = v;
    }
    if (!ok) {
      Application.message_box(std::string(path) + ": line " + std::to_string(k + 1) +
                                  " is not a level and two beam addresses (three integers)",
                              "guarda", ui::mbOk);
      return -1;
    }
    read.push_back({values[0], values[1], values[2]});
  }
  const int points = static_cast<int>(read.size());
  if (points != declared || points == 0) {
    Application.message_box(points == 0 ? std::string(path) + ": the file holds no point (line 3 gives " +
                                              std::to_string(declared) + ")"
                                        : std::string(path) + ": the header gives " + std::to_string(declared) +
                                              " points on line 3 but the file holds " + std::to_string(points),
                            "guarda", ui::mbOk);
    return -1;
  }
  int inside = 0;
  for (const point& p : read)
    if (p.x >= 0 && p.x < side && p.y >= 0 && p.y < side) inside++;
  // A stream whose every point lies beyond the 4096 x 4096 image (a 16-bit pattern around 32768)
  // would give an empty image.
  if (inside == 0) {
    Application.message_box(std::string(path) + ": none of the " + std::to_string(points) +
                                " points lies at beam addresses 0 to 4095: nothing read",
                            "guarda", ui::mbOk);
    return -1;
  }
  float** plane = float2D<float>(side, side, "read_fib");
  for (int i = 0; i < side; i++) std::memset(plane[i], 0, sizeof(float) * side);
  for (const point& p : read)
    if (p.x >= 0 && p.x < side && p.y >= 0 && p.y < side) plane[p.x][p.y] = static_cast<float>(p.level);
  take_planes(plane, nullptr, side, side, 1);
  std::printf("read %d", points);
  return points;
}
