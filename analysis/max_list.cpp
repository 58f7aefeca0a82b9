// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima list: search, merge, edits, marks and the maxima file.
#include "analysis/max_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <limits>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "image/immagini.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/ui/application.h"

namespace {

// The largest (or smallest) value of every window [k - r, k + r] of a line, clipped to the line,
// in one pass with a queue of candidates: the work does not grow with r. A value that is not a
// number takes part in no comparison (as a neighbour it is neither brighter nor darker).
template <class Better>
void window_extreme(const float* in, int n, int r, float* out, Better better, float none) {
  std::vector<int> queue(static_cast<size_t>(n));
  int head = 0, tail = 0;
  auto value = [&](int k) { return std::isnan(in[k]) ? none : in[k]; };
  int next = 0;  // the next index to enter the queue
  for (int k = 0; k < n; k++) {
    const int last = std::min(n - 1, k + r);
    for (; next <= last; next++) {
      while (tail > head && !better(value(queue[static_cast<size_t>(tail - 1)]), value(next))) tail--;
      queue[static_cast<size_t>(tail++)] = next;
    }
    while (queue[static_cast<size_t>(head)] < k - r) head++;
    out[k] = value(queue[static_cast<size_t>(head)]);
  }
}

// The extremes over the clipped square of radius r about every pixel of a plane, rows then columns.
template <class Better>
std::vector<float> square_extreme(const immagini& plane, int r, Better better, float none) {
  const int rows = plane.nx, columns = plane.ny;
  std::vector<float> along(static_cast<size_t>(rows) * columns), out(along.size());
  for (int i = 0; i < rows; i++) window_extreme(plane.re[i], columns, r, &along[static_cast<size_t>(i) * columns], better, none);
  std::vector<float> column(static_cast<size_t>(rows)), result(static_cast<size_t>(rows));
  for (int j = 0; j < columns; j++) {
    for (int i = 0; i < rows; i++) column[static_cast<size_t>(i)] = along[static_cast<size_t>(i) * columns + j];
    window_extreme(column.data(), rows, r, result.data(), better, none);
    for (int i = 0; i < rows; i++) out[static_cast<size_t>(i) * columns + j] = result[static_cast<size_t>(i)];
  }
  return out;
}

int cut(double v) { return static_cast<int>(v); }

double zoom_of(const immagini& image) { return image.zoom == 0.0 ? 1.0 : image.zoom; }

typedef float floats8 __attribute__((vector_size(8 * sizeof(float))));
typedef int ints8 __attribute__((vector_size(8 * sizeof(int))));

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Columns j0 .. j1-1 of one row whose value exceeds the threshold, none of whose eight neighbours
// is larger and one at least smaller, appended to hits in order; eight columns are tested at once.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void neighbour_maxima_row(const float* up, const float* line, const float* down, int j0, int j1, float threshold,
                          std::vector<int>& hits) {
  int j = j0;
  const floats8 t = {threshold, threshold, threshold, threshold, threshold, threshold, threshold, threshold};
  for (; j + 8 <= j1; j += 8) {
    floats8 v, ul, u, ur, l, r, dl, d, dr;
    std::memcpy(&v, line + j, sizeof v);
    std::memcpy(&ul, up + j - 1, sizeof ul);
    std::memcpy(&u, up + j, sizeof u);
    std::memcpy(&ur, up + j + 1, sizeof ur);
    std::memcpy(&l, line + j - 1, sizeof l);
    std::memcpy(&r, line + j + 1, sizeof r);
    std::memcpy(&dl, down + j - 1, sizeof dl);
    std::memcpy(&d, down + j, sizeof d);
    std::memcpy(&dr, down + j + 1, sizeof dr);
    const ints8 none_larger = ~(ul > v) & ~(u > v) & ~(ur > v) & ~(l > v) & ~(r > v) & ~(dl > v) & ~(d > v) & ~(dr > v);
    const ints8 one_smaller = (ul < v) | (u < v) | (ur < v) | (l < v) | (r < v) | (dl < v) | (d < v) | (dr < v);
    const ints8 hit = (v > t) & none_larger & one_smaller;
    long long any[4];
    std::memcpy(any, &hit, sizeof any);
    if ((any[0] | any[1] | any[2] | any[3]) == 0) continue;
    for (int k = 0; k < 8; k++)
      if (hit[k] != 0) hits.push_back(j + k);
  }
  for (; j < j1; j++) {
    const float v = line[j];
    if (!(v > threshold)) continue;
    const float n[8] = {up[j - 1], up[j], up[j + 1], line[j - 1], line[j + 1], down[j - 1], down[j], down[j + 1]};
    bool larger = false, smaller = false;
    for (float x : n) {
      larger = larger || x > v;
      smaller = smaller || x < v;
    }
    if (!larger && smaller) hits.push_back(j);
  }
}

#pragma GCC diagnostic pop

// A fresh transparent overlay of the zoomed picture's size in slot k of the image.
gfx::Bitmap* fresh_overlay(immagini& image, int k) {
  const double z = zoom_of(image);
  const int w = cut(image.ny * z), h = cut(image.nx * z);
  gfx::Bitmap* old = image.overlay_bitmaps[k];
  // An overlay of the right size is cleared in place rather than made anew.
  if (old != nullptr && old->Width() == w && old->Height() == h) {
    for (int r = 0; r < h; r++) std::fill_n(old->ScanLine(r), w, gfx::clBlack);
    old->Transparent = true;
    old->TransparentMode = gfx::tmAuto;
    old->Canvas().Brush.Style = gfx::bsClear;
    return old;
  }
  delete old;
  auto* b = new gfx::Bitmap(w, h);
  b->Transparent = true;
  b->TransparentMode = gfx::tmAuto;
  b->Canvas().Brush.Style = gfx::bsClear;
  image.overlay_bitmaps[k] = b;
  return b;
}

}  // namespace

max_list::max_list() : maxima(10) {}
max_list::~max_list() = default;

void max_list::copy_from(const max_list& other) {
  if (&other == this) return;
  count = other.count;
  capacity = other.capacity;
  maxima = std::vector<maximas>(other.maxima);  // whole records (element assignment copies less)
  for (int k = 0; k < 3; k++) {
    direction_angles[k] = other.direction_angles[k];
    direction_lengths[k] = other.direction_lengths[k];
    lattice_vectors[k] = other.lattice_vectors[k];
  }
  index_extent[0] = other.index_extent[0];
  index_extent[1] = other.index_extent[1];
  index_mode = other.index_mode;
  three_dirs = other.three_dirs;
  min_distance = other.min_distance;
  mark_radius = other.mark_radius;
  rows = other.rows;
  columns = other.columns;
  extent[0] = other.extent[0];
  extent[1] = other.extent[1];
  merge_distance = other.merge_distance;
}

int max_list::add(int row, int column, double value) {
  if (count + 1 > capacity) {
    capacity += 10;
    maxima.resize(static_cast<size_t>(capacity));
  }
  maxima[static_cast<size_t>(count)].set(row, column, value);
  return ++count;
}

// Keeps the maxima whose flag is set, in order, each with its links renumbered to the new
// places; links to dropped maxima become -1. Returns the number dropped.
int max_list::compact(const std::vector<char>& keep, bool reset_links_state) {
  std::vector<int> new_index(static_cast<size_t>(count), -1);
  int n = 0;
  for (int i = 0; i < count; i++)
    if (keep[static_cast<size_t>(i)]) new_index[static_cast<size_t>(i)] = n++;
  if (n == count) return 0;
  // Whole records are copied (assignment would take only position and parameters).
  std::vector<maximas> kept;
  kept.reserve(static_cast<size_t>(capacity));
  for (int i = 0; i < count; i++) {
    const int t = new_index[static_cast<size_t>(i)];
    if (t < 0) continue;
    maximas m = maxima[static_cast<size_t>(i)];
    for (int k = 0; k < 3; k++) {
      const int j = m.links[k];
      m.links[k] = j >= 0 && j < count ? new_index[static_cast<size_t>(j)] : -1;
    }
    if (reset_links_state) {
      for (double& s : m.scores) s = maximas::no_score;
      m.label = -1;
    }
    kept.push_back(m);
  }
  kept.resize(static_cast<size_t>(capacity));
  const int dropped = count - n;
  maxima.swap(kept);
  count = n;
  return dropped;
}

void max_list::remove(int i) {
  if (i < 0 || i >= count) return;
  std::vector<char> keep(static_cast<size_t>(count), 1);
  keep[static_cast<size_t>(i)] = 0;
  compact(keep, false);
}

void max_list::remove_in_rect(int left, int top, int right, int bottom) {
  std::vector<char> keep(static_cast<size_t>(count), 1);
  for (int i = 0; i < count; i++) {
    const vettore p = maxima[static_cast<size_t>(i)].position();
    // Right and bottom are one past the region, as the search over it takes them.
    if (top <= p.x && p.x < bottom && left <= p.y && p.y < right) keep[static_cast<size_t>(i)] = 0;
  }
  compact(keep, false);
}

void max_list::clear() {
  count = 0;
  capacity = 10;
  maxima = std::vector<maximas>(10);
}

int max_list::drop_cleared() {
  std::vector<char> keep(static_cast<size_t>(count), 1);
  for (int i = 0; i < count; i++) {
    const vettore p = maxima[static_cast<size_t>(i)].position();
    if (!(p.x > 0) || !(p.y > 0)) keep[static_cast<size_t>(i)] = 0;
  }
  return compact(keep, false);
}

// ---------------------------------------------------------------- search

bool max_list::is_local_max(const immagini& image, int row, int column, int radius) const {
  const float c = image.re[row][column];
  const int r0 = row - radius < 0 ? 0 : row - radius, r1 = row + radius >= image.nx ? image.nx - 1 : row + radius;
  const int c0 = column - radius < 0 ? 0 : column - radius;
  const int c1 = column + radius >= image.ny ? image.ny - 1 : column + radius;
  // No compared pixel may be brighter, and one at least must be darker: inside a flat area no pixel
  // is a maximum (a flat image has none). With nothing to compare (radius 0) every pixel is one.
  bool compared = false, darker = false;
  for (int i = r0; i <= r1; i++) {
    const float* line = image.re[i];
    for (int j = c0; j <= c1; j++) {
      if (i == row && j == column) continue;
      if (line[j] > c) return false;
      compared = true;
      if (line[j] < c) darker = true;
    }
  }
  return darker || !compared;
}

void max_list::search(immagini& image, int radius, float threshold) {
  rows = image.nx;
  columns = image.ny;
  image.get_size(extent[0], extent[1]);
  // The region of interest is searched up to its edges, the image's border included; a region
  // narrower or lower than 2 pixels means the whole image.
  image_rect px = image.roi_pixels();
  if (image.roi().right - image.roi().left < 2 || image.roi().bottom - image.roi().top < 2)
    px = image_rect{0, 0, columns, rows};
  const int top = px.top, left = px.left, bottom = px.bottom, right = px.right;
  // A complex image is searched on its modulus, the value "add single max" records: spots of any
  // phase are found alike.
  const bool complex_image = image.type == 2 && image.im != nullptr;
  immagini modulus(complex_image ? rows : 1, complex_image ? columns : 1, 1);
  if (complex_image)
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) modulus.re[i][j] = std::hypot(image.re[i][j], image.im[i][j]);
  const immagini& plane = complex_image ? modulus : image;
  struct found_maximum {
    int row, column;
    float value;
  };
  std::vector<found_maximum> found;
  found.reserve(4096);
  std::vector<int> hits;
  // Beyond the eight neighbours the squares' extremes are found once for the whole plane, so the
  // search takes the same work at every radius.
  std::vector<float> highest, lowest;
  if (radius >= 2 && bottom > top && right > left) {
    const float inf = std::numeric_limits<float>::infinity();
    highest = square_extreme(plane, radius, [](float a, float b) { return a > b; }, -inf);
    lowest = square_extreme(plane, radius, [](float a, float b) { return a < b; }, inf);
  }
  for (int i = top; i < bottom; i++) {
    const float* line = plane.re[i];
    int j = left;
    // The first column has no left neighbours: the bounded test takes it.
    if (radius == 1 && j == 0 && j < right) {
      const float v = line[0];
      if (v > threshold && is_local_max(plane, i, 0, radius)) found.push_back({i, 0, v});
      j = 1;
    }
    // Radius 1 compares the eight neighbours; where they all lie inside the image the test needs
    // no bounds and no branches.
    if (radius == 1 && i >= 1 && i + 1 < rows) {
      const float* up = plane.re[i - 1];
      const float* down = plane.re[i + 1];
      const int inner_end = right < columns - 1 ? right : columns - 1;
      if (j < 1) j = 1;
      hits.clear();
      neighbour_maxima_row(up, line, down, j, inner_end, threshold, hits);
      for (int c : hits) found.push_back({i, c, line[c]});
      if (j < inner_end) j = inner_end;
    }
    if (radius >= 2) {
      // A maximum: no pixel of its square brighter and one darker (the square always holds more
      // than the pixel itself when the image does).
      const bool alone = rows == 1 && columns == 1;
      for (; j < right; j++) {
        const float v = line[j];
        const size_t at = static_cast<size_t>(i) * columns + j;
        if (v > threshold && !(highest[at] > v) && (lowest[at] < v || alone)) found.push_back({i, j, v});
      }
    }
    for (; j < right; j++) {
      const float v = line[j];
      if (v > threshold && is_local_max(plane, i, j, radius)) found.push_back({i, j, v});
    }
  }
  // The list grows once to the capacity that adding one by one would reach.
  const int total = count + static_cast<int>(found.size());
  if (total > capacity) {
    capacity = (total + 9) / 10 * 10;
    maxima.resize(static_cast<size_t>(capacity));
  }
  for (const found_maximum& f : found) add(f.row, f.column, f.value);
  draw_maxima(image);
  image.overlay_flags[1] = 1;
}

int max_list::merge_close(double distance) {
  merge_distance = distance;
  // The maxima are taken by rank, brightest first (of equal values the first by row, then column,
  // then place in the list, so that of two copies of one maximum the one listed first, with its
  // links, stays); each is kept unless a maximum kept before it lies within the distance. The
  // maxima kept are thus the same whatever the order of the list, and a search run again with the
  // same settings keeps the same maxima: every two kept are at least the distance apart, and every
  // one dropped lies within it of a brighter one kept. Dropped maxima are flagged rather than moved
  // to (0, 0), so that maxima on the first row or column of the image stay in the list.
  std::vector<int> rank(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) rank[static_cast<size_t>(i)] = i;
  std::sort(rank.begin(), rank.end(), [this](int p, int q) {
    const maximas& a = maxima[static_cast<size_t>(p)];
    const maximas& b = maxima[static_cast<size_t>(q)];
    if (a.brighter_than(b)) return true;
    if (b.brighter_than(a)) return false;
    const vettore u = a.position(), v = b.position();
    if (u.x != v.x) return u.x < v.x;
    if (u.y != v.y) return u.y < v.y;
    return p < q;
  });
  // The kept maxima in square cells of the distance's side: a maximum within the distance of
  // another lies in its cell or in one of the eight around it.
  std::vector<char> keep(static_cast<size_t>(count), 0);
  const bool merging = distance > 0 && std::isfinite(distance);
  std::unordered_map<long long, std::vector<int>> cells;
  auto cell_of = [distance](double v) { return static_cast<long long>(std::floor(v / distance)); };
  auto key = [](long long a, long long b) { return a * 4000037LL + b; };
  for (const int p : rank) {
    const vettore u = maxima[static_cast<size_t>(p)].position();
    bool close = false;
    long long ca = 0, cb = 0;
    if (merging && std::isfinite(u.x) && std::isfinite(u.y) && std::fabs(u.x) < 1e12 && std::fabs(u.y) < 1e12) {
      ca = cell_of(u.x);
      cb = cell_of(u.y);
      for (long long da = -1; da <= 1 && !close; da++)
        for (long long db = -1; db <= 1 && !close; db++) {
          const auto found = cells.find(key(ca + da, cb + db));
          if (found == cells.end()) continue;
          for (const int q : found->second)
            if (maximas::distance(maxima[static_cast<size_t>(p)], maxima[static_cast<size_t>(q)]) < distance) {
              close = true;
              break;
            }
        }
      if (!close) cells[key(ca, cb)].push_back(p);
    }
    keep[static_cast<size_t>(p)] = close ? 0 : 1;
  }
  const int dropped = compact(keep, false);
  print();
  return dropped;
}

int max_list::ring_search(immagini& image, float radius) {
  if (!(radius >= 1.0f)) {
    ::Application.message_box("the dumbell size must be at least 1 pixel: a smaller ring finds the maxima themselves again",
                              "guarda");
    return -1;
  }
  const int n = count;
  for (int i = 0; i < n; i++) {
    const vettore p = maxima[static_cast<size_t>(i)].ring_brightest(image, radius);
    // The value shown at the pixel found: the point is in image pixels, whatever the zoom.
    const int r = cut(p.x), c = cut(p.y);
    int own_r = 0, own_c = 0;
    maxima[static_cast<size_t>(i)].pixel(own_r, own_c);
    if (r == own_r && c == own_c) continue;  // the maximum itself: no new point
    const float v = image.value_at(r, c);
    add(r, c, image.log_display == 1 ? log_shown(v) : v);
  }
  draw_maxima(image);
  image.overlay_flags[1] = 1;
  return 0;
}

// ---------------------------------------------------------------- queries

int max_list::nearest(int row, int column, int none) const {
  int best = none;
  double d = 100.0;
  const vettore at(row, column);
  for (int i = 0; i < count; i++) {
    const double e = (maxima[static_cast<size_t>(i)].position() - at).norm();
    if (e < d) {
      d = e;
      best = i;
    }
  }
  return best;
}

int max_list::nearest_shown(const immagini& image, double row, double column, int none) const {
  // Distances as the picture shows them: on a centred display stored positions either side of the
  // array's edge are drawn side by side.
  const bool centred = image.centred == 1;
  int best = none;
  double d = 100.0;
  for (int i = 0; i < count; i++) {
    const vettore p = maxima[static_cast<size_t>(i)].position();
    const double dr = stored_to_picture(p.x, image.nx, centred) - row;
    const double dc = stored_to_picture(p.y, image.ny, centred) - column;
    const double e = std::sqrt(dr * dr + dc * dc);
    if (e < d) {
      d = e;
      best = i;
    }
  }
  return best;
}

int max_list::brightest() const {
  int best = 0;
  for (int i = 1; i < count; i++)
    if (maxima[static_cast<size_t>(i)].brighter_than(maxima[static_cast<size_t>(best)])) best = i;
  return best;
}

void max_list::mean_position(int& row, int& column) const {
  row = column = 0;
  if (count == 0) return;
  int sr = 0, sc = 0;
  for (int i = 0; i < count; i++) {
    sr = cut(sr + maxima[static_cast<size_t>(i)].pos.x);
    sc = cut(sc + maxima[static_cast<size_t>(i)].pos.y);
  }
  row = sr / count;
  column = sc / count;
}

void max_list::print() const {
  for (int i = 0; i < count; i++) {
    const maximas& m = maxima[static_cast<size_t>(i)];
    std::printf("%d (%f %f) %lf\n", i, m.pos.x, m.pos.y, m.params[0]);
  }
}

void max_list::print_links() const {
  for (int i = 0; i < count; i++) {
    const maximas& m = maxima[static_cast<size_t>(i)];
    std::printf("%d vicini %d %d %d\n", i, m.links[0], m.links[1], m.links[2]);
  }
}

// ---------------------------------------------------------------- marks and masks

void max_list::draw_maxima(immagini& image) {
  gfx::Bitmap* b = fresh_overlay(image, 0);
  b->Canvas().Pen.Color = gfx::clRed;
  for (int i = 0; i < count; i++) {
    const maximas& m = maxima[static_cast<size_t>(i)];
    draw_mark(image, cut(m.pos.x), cut(m.pos.y));
  }
}

void max_list::draw_mark(immagini& image, int row, int column) {
  const double zoom = zoom_of(image);
  const double z = zoom < 1 ? zoom : 1;
  int r = cut(0.4 * min_distance);
  if (2 / z > r) r = cut(2 / z);
  mark_radius = r;
  if (image.overlay_bitmaps[0] == nullptr) fresh_overlay(image, 0)->Canvas().Pen.Color = gfx::clRed;
  // Drawn where the picture shows the stored pixel (elsewhere on a centred display).
  const bool centred = image.centred == 1;
  const double x = stored_to_view(column, image.ny, zoom, centred), y = stored_to_view(row, image.nx, zoom, centred);
  image.overlay_bitmaps[0]->Canvas().Ellipse(cut(x - r * zoom), cut(y - r * zoom), cut(x + r * zoom), cut(y + r * zoom));
}

void max_list::paint_mask(immagini& image, float radius) const {
  image.set_constant(0.0);
  const int R = cut(radius);
  for (int i = 0; i < count; i++) {
    int r, c;
    maxima[static_cast<size_t>(i)].pixel(r, c);
    for (int j = r - R; j < r + R; j++)
      for (int k = c - R; k < c + R; k++) {
        if (j < 0 || k < 0 || j >= image.nx || k >= image.ny) continue;
        if (std::sqrt(static_cast<double>((j - r) * (j - r) + (k - c) * (k - c))) < radius) image.re[j][k] = 1;
      }
  }
}

// ---------------------------------------------------------------- maxima file

int max_list::save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    ::Application.message_box("cannot write the maxima file " + path, "guarda");
    return -2;
  }
  std::fprintf(f, "%d\n", count);
  std::fprintf(f, "#####\n");
  for (int n = 0; n < count; n++) {
    const maximas& m = maxima[static_cast<size_t>(n)];
    // The value with every digit it holds: a fixed six decimals reads faint maxima back as 0 and
    // changes which one is the brightest.
    std::fprintf(f, "%d %s %s %s ", n, value_text(m.pos.x).c_str(), value_text(m.pos.y).c_str(),
                 value_text(m.params[0]).c_str());
    std::fprintf(f, "%d %d %d\n", m.links[0], m.links[1], m.links[2]);
  }
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) {
    ::Application.message_box("cannot write the maxima file " + path, "guarda");
    return -2;
  }
  return 0;
}

namespace {

struct file_maximum {
  int line;
  long number;
  double row, column;
  double value;
  int links[3];
};

bool read_long(const std::string& token, long& v) {
  // A sign and digits only, within what a double holds exactly.
  if (token.find_first_not_of("+-0123456789") != std::string::npos) return false;
  double d = 0;
  if (!read_number_token(token, d) || std::fabs(d) > 9e15) return false;
  v = static_cast<long>(d);
  return true;
}

// A pixel coordinate from a file, as written (refined positions lie between pixels), within the
// range of an int.
bool read_coordinate(const std::string& token, double& v) { return read_number_token(token, v) && std::fabs(v) <= 2.0e9; }

bool read_link(const std::string& token, int& v) {
  long l;
  if (!read_long(token, l) || l < -2147483647L || l > 2147483647L) return false;
  v = static_cast<int>(l);
  return true;
}

// Appends the maxima of the file at path to l (see max_list::read_file). With bounds above 0, a
// position off a bound_rows x bound_columns image refuses the file.
int read_maxima_file(max_list& l, const std::string& path, int bound_rows, int bound_columns) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) {
    ::Application.message_box("cannot read the maxima file " + path, "guarda");
    return -1;
  }
  // The tokens of the lines that are not blank, with their line numbers from 1.
  std::vector<std::pair<int, std::vector<std::string>>> filled;
  for (size_t k = 0; k < lines.size(); k++)
    if (std::vector<std::string> t = line_tokens(lines[k]); !t.empty()) filled.emplace_back(static_cast<int>(k + 1), t);
  // The count of maxima, then a rule ("#####") on the same line or the next.
  long n = 0;
  size_t at = 0;
  bool header = !filled.empty() && read_long(filled[0].second[0], n) && n >= 0;
  if (header) {
    const size_t on_first = filled[0].second.size();
    header = on_first == 2 || (on_first == 1 && filled.size() > 1 && filled[1].second.size() == 1);
    at = on_first == 2 ? 1 : 2;
  }
  if (!header) {
    ::Application.message_box("the maxima file " + path + " has no count of maxima", "guarda");
    return -1;
  }
  // Everything is read before the list changes, so a bad file leaves it as it was. A maximum a
  // line: its number, row, column, value and three links.
  std::vector<file_maximum> read;
  for (; at < filled.size(); at++) {
    const int line = filled[at].first;
    const std::vector<std::string>& t = filled[at].second;
    char text[240];
    if (static_cast<long>(read.size()) == n) {
      std::snprintf(text, sizeof text, "the maxima file %s: line %d holds more than the %ld maxima its count gives",
                    path.c_str(), line, n);
      ::Application.message_box(text, "guarda");
      return -1;
    }
    file_maximum m{};
    m.line = line;
    if (t.size() != 7 || !read_long(t[0], m.number) || !read_coordinate(t[1], m.row) ||
        !read_coordinate(t[2], m.column) || !read_number_token(t[3], m.value) || !read_link(t[4], m.links[0]) ||
        !read_link(t[5], m.links[1]) || !read_link(t[6], m.links[2])) {
      std::snprintf(text, sizeof text,
                    "the maxima file %s is truncated or not numeric: line %d is not a maximum (number, row, column, "
                    "value and three links)",
                    path.c_str(), line);
      ::Application.message_box(text, "guarda");
      return -1;
    }
    read.push_back(m);
  }
  if (static_cast<long>(read.size()) < n) {
    char text[200];
    std::snprintf(text, sizeof text, "the maxima file %s is truncated or not numeric: it holds %zu of %ld maxima", path.c_str(),
                  read.size(), n);
    ::Application.message_box(text, "guarda");
    return -1;
  }
  // Each maximum goes to the place its number gives, whatever the order of the lines, so that the
  // links (which name numbers) join the maxima the file joins: the numbers are 0 .. n-1, each once.
  // Positions off the image the list belongs to would be drawn and walked outside it.
  std::vector<int> line_of(static_cast<size_t>(n), 0);
  for (const file_maximum& m : read) {
    char text[300];
    if (m.number < 0 || m.number >= n || line_of[static_cast<size_t>(m.number)] != 0) {
      if (m.number >= 0 && m.number < n)
        std::snprintf(text, sizeof text, "the maxima file %s: line %d numbers its maximum %ld, as line %d did already",
                      path.c_str(), m.line, m.number, line_of[static_cast<size_t>(m.number)]);
      else
        std::snprintf(text, sizeof text,
                      "the maxima file %s: line %d numbers its maximum %ld, outside 0 to %ld of the count %ld",
                      path.c_str(), m.line, m.number, n - 1, n);
      ::Application.message_box(text, "guarda");
      return -1;
    }
    line_of[static_cast<size_t>(m.number)] = m.line;
    if (bound_rows > 0 && !(m.row >= 0 && m.row < bound_rows && m.column >= 0 && m.column < bound_columns)) {
      std::snprintf(text, sizeof text,
                    "the maxima file %s: line %d places maximum %ld at (%s, %s), off the %d x %d image; nothing loaded",
                    path.c_str(), m.line, m.number, value_text(m.row).c_str(), value_text(m.column).c_str(), bound_rows,
                    bound_columns);
      ::Application.message_box(text, "guarda");
      return -1;
    }
  }
  std::vector<const file_maximum*> by_number(static_cast<size_t>(n), nullptr);
  for (const file_maximum& m : read) by_number[static_cast<size_t>(m.number)] = &m;
  // The file numbers its maxima and links from 0; appended after `base` maxima already in the list,
  // maximum k of the file and a link to k are base + k. Links that name no maximum of the file
  // would send the walks elsewhere: they become -1.
  const int base = l.get_count();
  for (const file_maximum* m : by_number) {
    l.add(0, 0, m->value);
    maximas& added = l.at(l.get_count() - 1);
    added.set_position(vettore(m->row, m->column));
    for (int k = 0; k < 3; k++) {
      const int j = m->links[k];
      added.links[k] = j >= 0 && j < n ? base + j : -1;
    }
    std::printf("pos %ld (%s %s)\n", m->number, value_text(m->row).c_str(), value_text(m->column).c_str());
  }
  return 0;
}

}  // namespace

int max_list::read_file(const std::string& path) { return read_maxima_file(*this, path, 0, 0); }

int max_list::load(const std::string& path, immagini& image) {
  const int result = read_maxima_file(*this, path, image.nx, image.ny);
  if (result != 0) return result;
  // The maxima now belong to this image: its size bounds them as a search on it would.
  rows = image.nx;
  columns = image.ny;
  image.get_size(extent[0], extent[1]);
  draw_maxima(image);
  image.overlay_flags[1] = 1;
  return 0;
}
