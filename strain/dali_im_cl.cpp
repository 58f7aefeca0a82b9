// SPDX-License-Identifier: GPL-3.0-or-later
// Point-list image: the ".ask"/".asc" readers and the indexed and real-size drawings.
#include "strain/dali_im_cl.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/alloc2d.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "strain/strain_files.h"

namespace {

constexpr int max_indexed_side = 1024;
constexpr long long max_list_file = 1LL << 30;  // 1 GiB of text

int refuse(const char* path, const char* reason) { return strain_files::refuse(path, reason); }

bool read_text(const char* path, std::string& text) { return strain_files::read_text(path, text, max_list_file); }

}  // namespace

dali_im_cl::dali_im_cl() {
  count_known = false;
  new_plane(2, 2);
}

dali_im_cl::~dali_im_cl() = default;

void dali_im_cl::new_plane(int rows, int columns) {
  float** plane = float2D<float>(rows, columns, "im_real");
  for (int i = 0; i < rows; i++) std::memset(plane[i], 0, sizeof(float) * static_cast<size_t>(columns));
  take_planes(plane, nullptr, rows, columns, 1);
  reset_roi();
}

void dali_im_cl::set_points(int n) {
  if (n < 0) n = 0;
  count = n;
  forget_grid();
  forget_real_size();
  pos_x.assign(n, 0.0);
  pos_y.assign(n, 0.0);
  values.assign(n, 0.0);
  index_i.assign(n, 0);
  index_j.assign(n, 0);
}


int dali_im_cl::read_values(const char* path) {
  std::string text;
  if (!read_text(path, text)) return refuse(path, "the file cannot be opened");
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) return refuse(path, "the header line is missing");
  if (lines.size() < 2) return refuse(path, "the point count is missing");
  double listed = -1;
  if (read_number_tokens(lines[1].c_str(), &listed, 1) != 1 || listed != std::floor(listed) || listed < 0 || listed > 1e12)
    return refuse(path, "the second line holds no point count");
  const long n = static_cast<long>(listed);
  // Each point needs a line of its own: a count beyond the file's length is refused before allocating.
  if (static_cast<size_t>(n) > lines.size()) {
    char reason[120];
    std::snprintf(reason, sizeof reason, "the file is shorter than its point count (line 2 gives %ld)", n);
    return refuse(path, reason);
  }
  // The third line is a caption; then one point per line, blank and comment lines aside.
  std::vector<double> xs, ys, vs;
  xs.reserve(n), ys.reserve(n), vs.reserve(n);
  for (size_t k = 3; k < lines.size(); k++) {
    if (blank_or_comment(lines[k])) continue;
    // The file holds its count of points; what follows them (a closing line, say) is not read.
    if (static_cast<long>(vs.size()) == n) {
      std::printf("%s: the lines from line %zu on follow its %ld points and are not read\n", path, k + 1, n);
      break;
    }
    char reason[100];
    // Positions and values must be finite: NaN or an infinity would reach every drawing of the list.
    // Fields after the third are not read.
    double three[3] = {0, 0, 0};
    if (read_number_tokens(lines[k].c_str(), three, 3) != 3) {
      std::snprintf(reason, sizeof reason, "line %zu does not hold three finite numbers", k + 1);
      return refuse(path, reason);
    }
    xs.push_back(three[0]);
    ys.push_back(three[1]);
    vs.push_back(three[2]);
  }
  if (static_cast<long>(vs.size()) < n) {
    char reason[120];
    std::snprintf(reason, sizeof reason, "the file is shorter than its point count (line 2 gives %ld, %zu follow)", n,
                  vs.size());
    return refuse(path, reason);
  }
  count = static_cast<int>(n);
  forget_grid();
  forget_real_size();
  pos_x.swap(xs);
  pos_y.swap(ys);
  values.swap(vs);
  return 0;
}

int dali_im_cl::read_indices(const char* path) {
  std::string text;
  if (!read_text(path, text)) return refuse(path, "the file cannot be opened");
  // One pair of node indices per line; blank and comment lines hold none, and a last line without
  // a line end is a line all the same. A list whose count is known takes that many pairs.
  std::vector<int> is, js;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t k = 0; k < lines.size(); k++) {
    if (blank_or_comment(lines[k])) continue;
    const long q = static_cast<long>(is.size()) + 1;
    if (count_known && q > count) break;
    const std::vector<std::string> tokens = line_tokens(lines[k]);
    long long pair[2] = {0, 0};
    char reason[120];
    for (int a = 0; a < 2; a++) {
      // Each index a whole token: "1e999", "2.5" or "1x" is no index, not 1 or 2.
      char* end = nullptr;
      errno = 0;
      const char* t = a < static_cast<int>(tokens.size()) ? tokens[a].c_str() : "";
      pair[a] = std::strtoll(t, &end, 10);
      if (tokens.size() != 2 || end == t || *end != '\0') {
        std::snprintf(reason, sizeof reason, "pair %ld is not two integers (line %zu)", q, k + 1);
        return refuse(path, reason);
      }
      // A node index counts from 0: a negative one would be drawn onto another node's pixel.
      if (errno == ERANGE || pair[a] < 0 || pair[a] > INT_MAX) {
        std::snprintf(reason, sizeof reason, "pair %ld holds a negative index or one beyond the integer range (line %zu)",
                      q, k + 1);
        return refuse(path, reason);
      }
    }
    is.push_back(static_cast<int>(pair[0]));
    js.push_back(static_cast<int>(pair[1]));
  }
  if (is.empty()) return refuse(path, "it holds no point");
  if (count_known && static_cast<long>(is.size()) < count) {
    char reason[100];
    std::snprintf(reason, sizeof reason, "pair %zu is missing or not two integers", is.size() + 1);
    return refuse(path, reason);
  }
  count = static_cast<int>(is.size());
  forget_grid();
  index_i.swap(is);
  index_j.swap(js);
  return 0;
}

// A new list carries no size of an earlier producer.
void dali_im_cl::forget_grid() {
  keep_size = 0;
  grid_rows = grid_columns = 0;
  grid_extent[0] = grid_extent[1] = 0;
}

// New real positions carry no real-size image of an earlier producer (the maxima export sets one).
void dali_im_cl::forget_real_size() {
  image_nx = image_ny = 0;
  image_extent[0] = image_extent[1] = 0;
}

void dali_im_cl::set_grid(int rows, int columns, double dx, double dy) {
  keep_size = 1;
  grid_rows = rows;
  grid_columns = columns;
  grid_extent[0] = rows * dx;
  grid_extent[1] = columns * dy;
  set_size(grid_extent[0], grid_extent[1]);
}

int dali_im_cl::indexed_points() const {
  return static_cast<int>(std::min(std::min(index_i.size(), index_j.size()), values.size()));
}

void dali_im_cl::make_indexed_image(int mode) {
  const int n = indexed_points();
  // Sizes in 64 bits: an index near the top of the int range must not wrap when 2 is added.
  long long largest_i = 1, largest_j = 1;
  for (int p = 0; p < n; p++) {
    largest_i = std::max<long long>(largest_i, index_i[p]);
    largest_j = std::max<long long>(largest_j, index_j[p]);
  }
  // The nodes of a producer's grid are one pixel each, over the grid's physical size; a list
  // without a grid is sized by its largest indices.
  const bool grid = grid_rows > 0 && grid_columns > 0;
  const int rows = static_cast<int>(std::min<long long>(grid ? grid_rows : largest_i + 2, max_indexed_side));
  const int columns = static_cast<int>(std::min<long long>(grid ? grid_columns : largest_j + 2, max_indexed_side));
  new_plane(rows, columns);
  if (grid)
    set_size(grid_extent[0] * rows / grid_rows, grid_extent[1] * columns / grid_columns);
  else if (keep_size == 0)
    set_size(rows * 2.82, 2.0 * columns);
  auto put = [&](int i, int j, float v) {
    if (i < rows && j < columns) re[i][j] = v;
  };
  for (int p = 0; p < n; p++) {
    const double value = values[p];
    // Lists read from files or made from maxima mark a missing value by 1000 or at most -900; a
    // producer's grid holds a physical value at every node, large sums included.
    if (std::isnan(value) || (!grid && (value == 1000.0 || value <= -900.0))) continue;
    const int i = std::clamp(index_i[p], 0, rows - 1);
    const int j = std::clamp(index_j[p], 0, columns - 1);
    const float v = static_cast<float>(value);
    put(i, j, v);
    if (mode == 1) put(i + 1, j, v);
    if (mode == 2) put(i, j + 1, v);
    if (mode == 3) {
      put(i, j + 1, v);
      put(i + 1, j + 1, v);
      put(i + 1, j, v);
    }
  }
  if (name[0] == '\0') set_name("DALImap ");
}

void dali_im_cl::make_realdim_image(int r, int shape) {
  if (image_nx <= 0 || image_ny <= 0) {
    std::printf("the point list has no real size: nothing drawn\n");
    return;
  }
  new_plane(image_nx, image_ny);
  // The map carries the size of the image its positions come from, not one left by an earlier drawing.
  set_size(image_extent[0] > 0 ? image_extent[0] : image_nx, image_extent[1] > 0 ? image_extent[1] : image_ny);
  const int n = static_cast<int>(std::min(std::min(pos_x.size(), pos_y.size()), values.size()));
  for (int p = 0; p < n; p++) {
    if (!(values[p] > -900.0)) continue;
    if (!(std::fabs(pos_x[p]) < 1e9 && std::fabs(pos_y[p]) < 1e9)) continue;
    const int X = static_cast<int>(pos_x[p]);
    const int Y = static_cast<int>(pos_y[p]);
    const float v = static_cast<float>(values[p]);
    for (int dx = -r; dx < r; dx++)
      for (int dy = -r; dy < r; dy++) {
        const int a = X + dx, b = Y + dy;
        if (a < 0 || a >= image_nx || b < 0 || b >= image_ny) continue;
        if (shape == 1 && !(r * r > dx * dx + dy * dy)) continue;
        re[a][b] = v;
      }
  }
}
