// SPDX-License-Identifier: GPL-3.0-or-later
// The view relation of the command sweep (see view_relation.h).
#include "tests/sweep/view_relation.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "image/render_values.h"
#include "mainwindow/form1.h"

namespace sweep::view_relation {
namespace {

// The stored pixels framed: columns 4..25 and rows 4..17, on one side of the middle of a centred
// display of 37 x 53 (so that a centred display shows them as one rectangle), with even edges (so
// that zoom 0.5 reaches them).
constexpr int region_left = 4, region_top = 4, region_right = 26, region_bottom = 18;

// Where the child's console stood when the display was framed (-1: not framed).
off_t console_start = -1;

std::string value_of(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// The view edge (before scrolling) before stored pixel `lo` and after stored pixel `hi - 1`.
void view_edges(int lo, int hi, int n, double zoom, bool centred, int& a, int& b) {
  a = static_cast<int>(std::floor(stored_to_view(lo, n, zoom, centred) + 1e-9));
  b = static_cast<int>(std::ceil(stored_to_view(hi - 1, n, zoom, centred) + zoom - 1e-9));
}

}  // namespace

std::vector<std::string> compare(display d, const std::vector<std::string>& reference, const std::vector<std::string>& run);

const char* display_name(display d) {
  switch (d) {
    case plain: return "the region framed on a plain display at 100 %";
    case centred: return "the region framed on a centred display";
    case zoom_half: return "the region framed at zoom 0.5";
    case zoom_two: return "the region framed at zoom 2";
    case log: return "a logarithmic display";
  }
  return "";
}

void frame(TForm1& f, display d) {
  console_start = -1;
  immagini& a = f.archive.get_arg(1);
  a.centred = d == centred ? 1 : 0;
  a.set_zoom(d == zoom_half ? 0.5 : d == zoom_two ? 2.0 : 1.0);
  if (d == log) {
    a.log_display = 1;
    f.archive.draw_arg1();  // shown so, as the display's switch leaves it
    return;
  }
  const double z = a.get_zoom();
  const bool c = a.centred == 1;
  int x0, x1, y0, y1;
  view_edges(region_left, region_right, a.ny, z, c, x0, x1);
  view_edges(region_top, region_bottom, a.nx, z, c, y0, y1);
  f.view1_origin = {0, 0};
  f.immago1->user_mouse_down(ui::mbRight, ui::ShiftState{}, x0, y0);
  f.immago1->user_mouse_up(ui::mbRight, ui::ShiftState{}, x1, y1);
  std::fflush(stdout);
  console_start = lseek(1, 0, SEEK_CUR);  // what the command prints from here on
}

std::string console_line() {
  if (console_start < 0) return "";
  std::fflush(stdout);
  const off_t end = lseek(1, 0, SEEK_CUR);
  std::uint64_t h = 1469598103934665603ull;
  char buffer[4096];
  for (off_t at = console_start; at < end;) {
    const ssize_t n = pread(1, buffer, static_cast<size_t>(std::min<off_t>(end - at, sizeof buffer)), at);
    if (n <= 0) break;
    for (ssize_t k = 0; k < n; k++) h = (h ^ static_cast<unsigned char>(buffer[k])) * 1099511628211ull;
    at += n;
  }
  char line[64];
  std::snprintf(line, sizeof line, "netb console %016llx\n", static_cast<unsigned long long>(h));
  return line;
}

// Commands whose result depends on the display by what they are (they take the picture shown), with
// the reason, and view faults seen and not mended yet: a fault of the relation on them is passed
// over; a parked one that no longer shows fails.
struct parked {
  const char* path;
  display on;
  const char* why;
};
const std::vector<parked>& parked_rows() {
  static const std::vector<parked> rows = {
      // Their bins span the display's contrast window, in the logarithm under a log display (x
      // turned back with exp): a histogram of what is shown, by what the command is.
      {"Main > Tools > Profiles > Histo > histogram", log, "bins over the display's contrast window"},
      {"Main > Tools > Profiles > Histo > diff histog", log, "bins over the display's contrast window"},
  };
  return rows;
}

std::vector<std::string> faults(const std::string& path, display d, const std::vector<std::string>& reference,
                                const std::vector<std::string>& run) {
  const parked* park = nullptr;
  for (const parked& p : parked_rows())
    if (path == p.path && d == p.on) park = &p;
  std::vector<std::string> seen = compare(d, reference, run);
  if (park == nullptr) return seen;
  if (!seen.empty()) return {};
  return {std::string(display_name(d)) + ": the parked view fault (" + park->why + ") no longer shows: remove it"};
}

std::vector<std::string> compare(display d, const std::vector<std::string>& reference, const std::vector<std::string>& run) {
  const bool refused_ref = value_of(reference, "refused") == "1", refused_run = value_of(run, "refused") == "1";
  auto what = [](const std::vector<std::string>& lines, bool refused) {
    if (refused) return "a refusal (" + value_of(lines, "message") + ")";
    const std::string images = value_of(lines, "images");
    return images.empty() ? std::string("no image") : "images" + images;
  };
  if (refused_ref == refused_run && (refused_ref || value_of(reference, "digest") == value_of(run, "digest")) &&
      value_of(reference, "console") == value_of(run, "console"))
    return {};
  if (refused_ref == refused_run && value_of(reference, "digest") == value_of(run, "digest"))
    return {std::string(display_name(d)) + " printed other lines than " + display_name(plain) +
            ": the same stored pixels must give the same result bit for bit"};
  const char* base = d == log ? "the plain display" : display_name(plain);
  return {std::string(display_name(d)) + " gave " + what(run, refused_run) + ", " + base + " " +
          what(reference, refused_ref) + ": the same stored pixels must give the same result bit for bit"};
}

}  // namespace sweep::view_relation
