// SPDX-License-Identifier: GPL-3.0-or-later
// Finite-element grids into the displacement grid: grid-interpolated ".evl" text, FEMLAB grid text,
// the binary ".bfe" written and read back, and an image copied into one quantity of a two-layer grid.
// Every reader fills a temporary grid and hands it over only when the whole file was read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "strain/evl_object.h"
#include "strain/strain_files.h"

namespace {

// Largest node array a file may ask for (each axis counts one extra node).
constexpr long long max_nodes = 1LL << 25;
constexpr long long max_file = 1LL << 31;

using strain_files::refuse;

bool read_text(const char* path, std::string& text) { return strain_files::read_text(path, text, max_file); }

// A file may ask for a node array only as large as what it carries could fill: at most 8 nodes per
// node (or line) of the file, plus a small grid, and never more than max_nodes.
bool node_count_fits(long long a, long long b, long long c, long long carried) {
  if (a < 0 || b < 0 || c < 0 || a > max_nodes || b > max_nodes || c > max_nodes) return false;
  const long long limit = std::min(max_nodes, 8 * carried + 4096);
  return (a + 1) * (b + 1) <= limit && (a + 1) * (b + 1) * (c + 1) <= limit;
}

// Hands the nodes, sizes and steps of a temporary grid over to the target (settings stay).
void take_grid(evl_object& target, evl_object& source) {
  std::swap(target.nodes, source.nodes);
  std::swap(target.nx, source.nx);
  std::swap(target.ny, source.ny);
  std::swap(target.nz, source.nz);
  std::swap(target.components_known, source.components_known);
  for (int a = 0; a < 3; a++) {
    std::swap(target.component_axis[a], source.component_axis[a]);
    std::swap(target.step[a], source.step[a]);
    std::swap(target.first_index[a], source.first_index[a]);
  }
}

// Copies the nodes of one grid into another of at least the same sizes, with what its components mean.
void copy_nodes(const evl_object& from, evl_object& to) {
  if (from.nodes == nullptr) return;
  for (int c = 0; c < 3; c++) to.component_axis[c] = from.component_axis[c];
  to.components_known = from.components_known;
  for (int i = 0; i <= from.nx && i <= to.nx; i++)
    for (int j = 0; j <= from.ny && j <= to.ny; j++)
      for (int k = 0; k <= from.nz && k <= to.nz; k++) to.nodes[i][j][k] = from.nodes[i][j][k];
}

void set_component(campoel& node, int component, double value) {
  switch (component) {
    case 0: node.ux = value; break;
    case 1: node.uy = value; break;
    case 2: node.uz = value; break;
    case 3: node.domain = static_cast<int>(value); break;
    case 4: node.curvature = value; break;
    case 5: node.dudz = value; break;
    default: node.dvdz = value; break;
  }
}

// Reads "i j k value" from a line; false when it does not hold three integers and a number.
bool evl_line(const std::string& line, long long index[3], double& value) {
  // Each token read whole: "5abc", "2.5" as an index, "nan", "inf" and 1e999 are refused.
  std::istringstream in(line);
  std::string t[4];
  double v[4];
  for (int a = 0; a < 4; a++)
    if (!(in >> t[a]) || !read_number_token(t[a], v[a])) return false;
  for (int a = 0; a < 3; a++) {
    if (v[a] != std::floor(v[a]) || std::fabs(v[a]) > 9e15) return false;
    index[a] = static_cast<long long>(v[a]);
  }
  value = v[3];
  // A fifth token is no part of a node line: the line is malformed, not read in part.
  std::string extra;
  return !(in >> extra);
}

}  // namespace

int evl_object::read_evl(const char* path) {
  std::string text;
  if (!read_text(path, text)) return refuse(path, "the file cannot be opened");
  std::vector<std::string> lines = split_lines(text);
  // A line whose first byte is 0xFF ends the data, as does an empty last line.
  for (size_t n = 0; n < lines.size(); n++)
    if (!lines[n].empty() && static_cast<unsigned char>(lines[n][0]) == 0xFF) {
      lines.resize(n);
      break;
    }
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();
  if (lines.empty()) return refuse(path, "it holds no node: the grid is unchanged");
  // The file is a model of its own: its grid replaces the one held whole (sizes, steps, nodes and
  // what the components mean), rather than writing its values into another model's nodes.
  long long size[3] = {0, 0, 0};
  std::vector<long long> entries;
  std::vector<double> values;
  entries.reserve(lines.size() * 3);
  for (size_t n = 0; n < lines.size(); n++) {
    long long index[3];
    double value = 0;
    if (lines[n].size() > 99 || !evl_line(lines[n], index, value))
      return refuse(path, "line " + std::to_string(n + 1) + " does not hold three node indices and a finite value");
    for (int a = 0; a < 3; a++) {
      if (index[a] < 0 || index[a] > max_nodes)
        return refuse(path, "line " + std::to_string(n + 1) + " holds a node index out of range");
      size[a] = std::max(size[a], index[a] + 1);  // nodes 0 to the largest index
      entries.push_back(index[a]);
    }
    values.push_back(value);
  }
  if (!node_count_fits(size[0], size[1], size[2], static_cast<long long>(values.size())))
    return refuse(path, "the grid it describes is too large");
  evl_object fresh;
  const int sizes[3] = {static_cast<int>(size[0]), static_cast<int>(size[1]), static_cast<int>(size[2])};
  const double file_steps[3] = {1.0, 1.41325, 1.0};
  fresh.init_grid(sizes, file_steps);
  for (size_t n = 0; n < values.size(); n++)
    fresh.nodes[entries[3 * n]][entries[3 * n + 1]][entries[3 * n + 2]].uz = values[n];
  take_grid(*this, fresh);
  return 0;
}

namespace {
// A grid axis along which the coordinates do not vary, or vary by less than 1e-13 m.
int flat_axis(const char* path, const bool spaced[3]) {
  std::printf("error -mindis\n");
  const int axis = !spaced[0] ? 0 : !spaced[1] ? 1 : !spaced[2] ? 2 : -1;
  if (axis >= 0)
    return refuse(path, "the coordinate " + std::to_string(axis + 1) + " is the same on every line: no grid spacing");
  return refuse(path, "its coordinates are closer than 1e-13 m: no grid spacing");
}
}  // namespace

int evl_object::read_femlab_txt(const char* path, int component) {
  std::string text;
  if (!read_text(path, text)) return refuse(path, "the file cannot be opened");
  std::vector<std::string> lines = split_lines(text);
  if (lines.size() < 2) return refuse(path, "the two header lines are missing");
  lines.erase(lines.begin(), lines.begin() + 2);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Coordinates: each is read where the line stands, then its characters and the blanks after it
  // are passed (a tab is not a separator).
  struct point {
    double r[3];
    std::string value;
  };
  std::vector<point> points;
  points.reserve(lines.size());
  double first[3] = {0, 0, 0}, mx[3] = {0, 0, 0}, mn[3] = {0, 0, 0}, mindis[3] = {1e10, 1e10, 1e10};
  bool spaced[3] = {false, false, false};  // some coordinate differs from the first line's
  for (size_t n = 0; n < lines.size(); n++) {
    const std::string& line = lines[n];
    const std::string where = "line " + std::to_string(n + 3);
    if (line.size() > 149) return refuse(path, where + " is longer than 149 characters");
    point pt;
    size_t at = 0;
    for (int p = 0; p < 3; p++) {
      const char* start = line.c_str() + at;
      const char* end = start;
      if (*start == ' ' || *start == '\t') return refuse(path, where + " does not hold three coordinates");
      while (*end != '\0' && *end != ' ') ++end;
      if (end == start || !read_number_token(std::string(start, end), pt.r[p]))
        return refuse(path, where + " does not hold three coordinates");
      at = end - line.c_str();
      while (at < line.size() && line[at] == ' ') at++;
    }
    const size_t stop = line.find(' ', at);
    pt.value = line.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    if (pt.value.empty()) return refuse(path, where + " has no value");
    // "NaN" marks a point without a value; anything else must read whole as a finite number.
    double read_value = 0;
    if (pt.value.compare(0, 3, "NaN") != 0 && !read_number_token(pt.value, read_value))
      return refuse(path, where + ": the value \"" + pt.value.substr(0, 40) + "\" is no number");
    for (int p = 0; p < 3; p++) {
      const double r = pt.r[p];
      if (n == 0) first[p] = mx[p] = mn[p] = r;
      if (r > mx[p])
        mx[p] = r;
      else if (r < mn[p])
        mn[p] = r;
      else {
        const double d = std::fabs(r - first[p]);
        if (d > 0 && d < mindis[p]) mindis[p] = d;
      }
      if (r != first[p]) spaced[p] = true;
    }
    points.push_back(std::move(pt));
  }
  if (points.empty()) return refuse(path, "it holds no grid points");
  // An axis whose coordinates never change has no spacing: its starting value is no step.
  for (int p = 0; p < 3; p++)
    if (!spaced[p]) mindis[p] = 0;
  for (int p = 0; p < 3; p++) mindis[p] *= 1 - 1e-5;
  // The grid holds the nodes 0 to the largest index on each axis: one more than the steps.
  long long size[3], largest[3];
  for (int p = 0; p < 3; p++) {
    const double steps_along = (mx[p] - mn[p]) / std::max(mindis[p], 1e-300);
    largest[p] = steps_along < 1e15 ? static_cast<long long>(steps_along) : static_cast<long long>(1e15);
    size[p] = largest[p] + 1;
  }
  const bool existing = nx != 0;
  if (existing) {
    if (!spaced[0] || !spaced[1] || !spaced[2]) return flat_axis(path, spaced);
    if (size[0] != nx || size[1] != ny || size[2] != nz) {
      std::printf("error variables not compatible\n");
      char text[300];
      std::snprintf(text, sizeof text,
                    "its grid of %lld x %lld x %lld points is not the grid held (%d x %d x %d): it is another model; "
                    "press Clear to read a new one. The grid is unchanged",
                    size[0], size[1], size[2], nx, ny, nz);
      return refuse(path, text);
    }
  } else {
    for (int p = 0; p < 3; p++) {
      std::printf("mis dis%d=%e\n", p, mindis[p]);
      std::printf("valmas%d=%e\n", p, mx[p]);
      std::printf("valmis%d=%e\n", p, mn[p]);
      if (mindis[p] < 1e-13) return flat_axis(path, spaced);
      std::printf("indmax%d=%d\n", p, static_cast<int>(std::min<long long>(largest[p], 1LL << 30)));
    }
    if (!node_count_fits(size[0], size[1], size[2], static_cast<long long>(points.size())))
      return refuse(path, "the grid it describes is too large");
  }
  std::printf("read %d lines (should be %lld)\n\n", static_cast<int>(points.size()), size[0] * size[1] * size[2]);
  evl_object fresh;
  const int sizes[3] = {static_cast<int>(size[0]), static_cast<int>(size[1]), static_cast<int>(size[2])};
  // The spacing is kept 1e-5 short only to place rounded coordinates on their nodes; the grid's step
  // is the file's own spacing, the extent over the steps along it (in A).
  double steps[3];
  for (int p = 0; p < 3; p++) steps[p] = (largest[p] > 0 ? (mx[p] - mn[p]) / largest[p] : mindis[p]) * 1e10;
  fresh.init_grid(sizes, steps);
  if (existing) {
    copy_nodes(*this, fresh);
    for (int p = 0; p < 3; p++) fresh.first_index[p] = first_index[p];
  } else {
    for (int p = 0; p < 3; p++)
      fresh.first_index[p] = static_cast<int>(std::fmax(std::fmin(mn[p] / mindis[p], 1e9), -1e9));
  }
  for (const point& pt : points) {
    int index[3];
    for (int p = 0; p < 3; p++) index[p] = static_cast<int>((pt.r[p] - mn[p]) / mindis[p]);
    // Points off the regular grid would fall beyond its extra node: they are passed over.
    if (index[0] >= fresh.nx || index[1] >= fresh.ny || index[2] >= fresh.nz) continue;
    double value = 0.0;
    if (pt.value.compare(0, 3, "NaN") != 0 && !read_number_token(pt.value, value)) value = 0.0;  // read above
    switch (component) {
      case 0:
      case 1:
      case 2: value *= 1e10; break;
      case 3: value = std::fmax(std::fmin(value, 2e9), -2e9); break;
      case 4: value *= 1e-10; break;
      default: break;
    }
    set_component(fresh.nodes[index[0]][index[1]][index[2]], component, value);
  }
  std::printf("\n");
  take_grid(*this, fresh);
  for (int p = 0; p < 3; p++) std::printf("sc[%d] %f\n", p, step[p]);
  return 0;
}

namespace {
// Trailer after the nodes of a ".bfe" file that says what the displacement components mean: "cax"
// and one character per component, the axis '0', '1', '2' or '-' for none. Files of an earlier
// version carry "gax" and the growth axis of a plane solution instead. Readers that know no trailer
// stop at the nodes.
constexpr size_t trailer_size = 6;
char axis_char(int axis) { return axis >= 0 && axis <= 2 ? static_cast<char>('0' + axis) : '-'; }
bool axis_of_char(char c, int& axis) {
  if (c == '-') {
    axis = -1;
    return true;
  }
  if (c < '0' || c > '2') return false;
  axis = c - '0';
  return true;
}
}  // namespace

int evl_object::write_bfe(const char* path) const {
  if (nodes == nullptr || nx < 1 || ny < 1 || nz < 1) {
    Application.message_box("the displacement grid is empty: nothing was saved", "guarda", ui::mbOk);
    return -1;
  }
  // The format holds uz and the domain of each node: the other quantities are said, not lost unseen.
  bool held[5] = {false, false, false, false, false};  // ux, uy, dudz, dvdz, curvature
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const campoel& n = nodes[i][j][k];
        // The file keeps a domain in 16 bits: one beyond them would come back as another domain.
        if (n.domain < INT16_MIN || n.domain > INT16_MAX) {
          char text[240];
          std::snprintf(text, sizeof text,
                        "node (%d, %d, %d) has the domain %d, beyond the -32768 .. 32767 that the file keeps: "
                        "nothing was saved",
                        i, j, k, n.domain);
          Application.message_box(text, "guarda", ui::mbOk);
          return -1;
        }
        held[0] = held[0] || n.ux != 0.0;
        held[1] = held[1] || n.uy != 0.0;
        held[2] = held[2] || n.dudz != 0.0;
        held[3] = held[3] || n.dvdz != 0.0;
        held[4] = held[4] || n.curvature != 0.0;
      }
  static const char* const names[5] = {"ux", "uy", "dudz", "dvdz", "curvature"};
  std::string dropped;
  for (int q = 0; q < 5; q++)
    if (held[q]) dropped += (dropped.empty() ? "" : ", ") + std::string(names[q]);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    const std::string text = std::string("cannot write ") + path;
    Application.message_box(text.c_str(), "guarda", ui::mbOk);
    return -1;
  }
  std::vector<unsigned char> out;
  auto put = [&](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);  // little-endian machine: the bytes are the file's
  };
  const std::int32_t sizes[3] = {nx, ny, nz};
  put(sizes, sizeof sizes);
  std::printf("sc %f %f %f \n", step[0], step[1], step[2]);
  put(step, sizeof step);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const float uz = static_cast<float>(nodes[i][j][k].uz);
        const std::int16_t domain = static_cast<std::int16_t>(nodes[i][j][k].domain & 0xFFFF);
        put(&uz, 4);
        put(&domain, 2);
      }
  if (components_known) {
    const char trailer[trailer_size] = {'c', 'a', 'x', axis_char(component_axis[0]), axis_char(component_axis[1]),
                                        axis_char(component_axis[2])};
    put(trailer, trailer_size);
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const int closed = std::fclose(f);
  if (!written || closed != 0) {
    const std::string text = std::string("cannot write ") + path;
    Application.message_box(text.c_str(), "guarda", ui::mbOk);
    return -1;
  }
  if (!dropped.empty()) {
    const std::string text = std::string(path) + " holds uz and the domain of each node; the .bfe format keeps no " +
                             dropped + ": this grid's " + dropped + " (not all 0) were not saved";
    Application.message_box(text.c_str(), "guarda", ui::mbOk);
  }
  return closed;
}

int evl_object::read_bfe(const char* path) {
  std::string data;
  if (!read_text(path, data)) return refuse(path, "the file cannot be opened");
  if (data.size() < 36) return refuse(path, "the header is shorter than 36 bytes");
  std::int32_t sizes[3];
  double steps[3];
  std::memcpy(sizes, data.data(), 12);
  std::memcpy(steps, data.data() + 12, 24);
  if (sizes[0] < 0 || sizes[1] < 0 || sizes[2] < 0) return refuse(path, "its grid sizes are negative or too large");
  if (sizes[0] == 0 || sizes[1] == 0 || sizes[2] == 0)
    return refuse(path, "its grid has no node (a size is 0): the grid is unchanged");
  for (double st : steps)
    if (!std::isfinite(st) || !(st > 0))
      return refuse(path, "its grid steps are not finite or not positive: the grid is unchanged");
  // Sizes up to 2^31 each: the product is formed in double, exact while it is below 2^53.
  const double announced = static_cast<double>(sizes[0]) * sizes[1] * sizes[2];
  if (announced > 1e15) return refuse(path, "its grid sizes are negative or too large");
  const long long nodes_in_file = static_cast<long long>(announced);
  if (!node_count_fits(sizes[0], sizes[1], sizes[2], nodes_in_file))
    return refuse(path, "its grid sizes are negative or too large");
  if (static_cast<long long>(data.size()) - 36 < 6 * nodes_in_file)
    return refuse(path, "the file is shorter than its grid sizes announce");
  std::printf("sc %f %f %f \n", steps[0], steps[1], steps[2]);
  evl_object fresh;
  const int n[3] = {sizes[0], sizes[1], sizes[2]};
  fresh.init_grid(n, steps);
  const char* at = data.data() + 36;
  for (int i = 0; i < n[0]; i++)
    for (int j = 0; j < n[1]; j++)
      for (int k = 0; k < n[2]; k++, at += 6) {
        float uz;
        std::int16_t domain;
        std::memcpy(&uz, at, 4);
        std::memcpy(&domain, at + 4, 2);
        fresh.nodes[i][j][k].uz = uz;
        fresh.nodes[i][j][k].domain = domain;
      }
  const size_t end = 36 + 6 * static_cast<size_t>(nodes_in_file);
  int axes[3];
  if (data.size() == end + trailer_size && data.compare(end, 3, "cax") == 0 && axis_of_char(data[end + 3], axes[0]) &&
      axis_of_char(data[end + 4], axes[1]) && axis_of_char(data[end + 5], axes[2]))
    fresh.set_component_axes(axes[0], axes[1], axes[2]);
  else if (data.size() == end + 4 && data.compare(end, 3, "gax") == 0 && (data[end + 3] == '0' || data[end + 3] == '1'))
  {
    // The growth axis of a plane solution: the thin foil's x (ux none, uy across), or y.
    if (data[end + 3] == '0')
      fresh.set_component_axes(-1, 1, 0);
    else
      fresh.set_component_axes(0, -1, 1);
  }
  take_grid(*this, fresh);
  return 0;
}

int evl_object::load_image_plane(const immagini& image, int component) {
  double sx = 0, sy = 0;
  image.get_size(sx, sy);
  const double steps[3] = {image.nx > 0 ? sx / image.nx : 0.0, image.ny > 0 ? sy / image.ny : 0.0, 2.0 / 2};
  if (image.nx < 1 || image.ny < 1 || !(steps[0] > 0) || !(steps[1] > 0) || !std::isfinite(steps[0]) ||
      !std::isfinite(steps[1])) {
    Application.message_box("the image has no pixels or no positive pixel size: the grid is unchanged", "guarda",
                            ui::mbOk);
    return -1;
  }
  if (!node_count_fits(image.nx, image.ny, 2, static_cast<long long>(image.nx) * image.ny)) {
    Application.message_box("the image is too large for a grid: the grid is unchanged", "guarda", ui::mbOk);
    return -1;
  }
  // A grid held of the image's size and pixels takes the quantity beside the ones it holds (a domain
  // image and a displacement image make one model); a grid of another size is not replaced unseen.
  const bool into_held = nodes != nullptr;
  if (into_held) {
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); };
    if (nx != image.nx || ny != image.ny || nz != 2 || !same(step[0], steps[0]) || !same(step[1], steps[1]) ||
        !same(step[2], steps[2])) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "the grid held is %d x %d x %d nodes of %g x %g x %g A; the image gives %d x %d x 2 of %g x %g x 1 A: "
                    "press Clear to start a new grid. The grid is unchanged",
                    nx, ny, nz, step[0], step[1], step[2], image.nx, image.ny, steps[0], steps[1]);
      Application.message_box(text, "guarda", ui::mbOk);
      return -1;
    }
  }
  evl_object fresh;
  const int sizes[3] = {image.nx, image.ny, 2};
  const double extent[3] = {sx, sy, 2.0};
  for (int p = 0; p < 3; p++) {
    std::printf("mis dis%d=%e\n", p, steps[p]);
    std::printf("valmas%d=%e\n", p, extent[p]);
    std::printf("valmis%d=%e\n", p, 0.0);
  }
  fresh.init_grid(sizes, steps);
  if (into_held) copy_nodes(*this, fresh);
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      const double v = image.value_at(i, j);
      for (int k = 0; k <= 2; k++) set_component(fresh.nodes[i][j][k], component, component == 3 ? std::trunc(v) : v);
      if (i % 100 == 0 && j % 20 == 0) {
        std::printf("uz=%e ", fresh.nodes[i][j][2].uz);
        std::printf("%d %d %d\n ", i, j, 2);
      }
    }
  take_grid(*this, fresh);
  std::printf("\n");
  for (int p = 0; p < 3; p++) std::printf("sc[%d] %f\n", p, step[p]);
  return 0;
}
