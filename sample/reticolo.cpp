// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice types of layered samples: built-in site tables, per-layer strain tables, plane heights.
#include "sample/reticolo.h"

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
reticolo::row ones() {
  reticolo::row r;
  r.fill(1.0);
  return r;
}
}  // namespace

reticolo::reticolo() : ezz(1, ones()), corrz(1, ones()), uz(1, reticolo::row{}) {}

// Clamps to at least one layer; resizing keeps the existing rows and fills new ones with neutral
// factors of 1 (ezz, corrz) and zero heights (uz), so all three tables keep the same length.
void reticolo::resize_layers(int n) {
  if (n < 1) n = 1;
  ezz.resize(static_cast<size_t>(n), ones());
  corrz.resize(static_cast<size_t>(n), ones());
  uz.resize(static_cast<size_t>(n), row{});
}

void reticolo::copy_from(const reticolo& src) {
  nsites = src.nsites;
  hexagonal_flag = src.hexagonal_flag;
  for (int i = 0; i < 8; ++i) {
    sx[i] = src.sx[i];
    sy[i] = src.sy[i];
    sz[i] = src.sz[i];
  }
  // Resizing here also resizes corrz and uz, so the tables stay the same length even though only
  // ezz rows are copied.
  resize_layers(src.n_layers());
  for (int i = 0; i < n_layers(); ++i) ezz[i] = src.ezz[i];
  a_x = src.a_x;
  a_y = src.a_y;
  a_z = src.a_z;
  lattice_type = src.lattice_type;
}

// The layer argument is unused; a site outside 0..7 gives 0.
double reticolo::site_x(int, int site) const { return site >= 0 && site < 8 ? sx[site] : 0.0; }
double reticolo::site_y(int, int site) const { return site >= 0 && site < 8 ? sy[site] : 0.0; }
double reticolo::site_z(int, int site) const { return site >= 0 && site < 8 ? sz[site] : 0.0; }

double reticolo::site_coord(int axis, int site) const {
  return axis == 0 ? site_x(0, site) : axis == 1 ? site_y(0, site) : site_z(0, site);
}

// 1 when the site's z fraction is at least 0.5: in type 0, sites 2 and 3 (z 0.5) give 1 and sites
// 0 and 1 give 0.
int reticolo::upper_half(int layer, int site) const { return site_z(layer, site) >= 0.5 ? 1 : 0; }

// n is stored as given even above 8, but at most eight positions are copied.
void reticolo::set_sites(const double* x, const double* y, const double* z, int n) {
  nsites = n;
  for (int i = 0; i < n && i < 8; ++i) {
    sx[i] = x[i];
    sy[i] = y[i];
    sz[i] = z[i];
  }
}

void reticolo::set_constants(double ax, double ay, double az) {
  a_x = ax;
  a_y = ay;
  a_z = az;
}

void reticolo::scale_by_constants(float* v, double c) const {
  v[0] = static_cast<float>(c * a_x);
  v[1] = static_cast<float>(c * a_y);
  v[2] = static_cast<float>(c * a_z);
}

// Until accumulate_z has set stack_height, it stays 0 and y is left unscaled.
void reticolo::scale_by_constants_y(float* v, double c) const {
  scale_by_constants(v, c);
  if (stack_height != 0) v[1] = static_cast<float>(v[1] * stack_height);
}

double reticolo::ezz_at(int layer, int site) const {
  // Out of range, including any site at or past nsites, the neutral factor 1.0 is returned.
  if (layer < 0 || site < 0 || layer >= n_layers() || site >= nsites || site >= 8) return 1.0;
  return ezz[layer][site];
}

double reticolo::corrz_at(int layer, int site) const {
  // Unlike ezz_at, this does not check nsites.
  if (layer < 0 || site < 0 || layer >= n_layers() || site >= 8) return 1.0;
  return corrz[layer][site];
}

void reticolo::set_ezz(double v, int layer, int site) {
  if (layer < 0 || site < 0 || site >= 8) return;
  // Writing past the last layer grows every table to layer + 1 rows; the rows in between get
  // factors of 1.
  if (layer >= n_layers()) resize_layers(layer + 1);
  ezz[layer][site] = v;
}

void reticolo::set_corrz(double v, int layer, int site) {
  if (layer < 0 || site < 0 || site >= 8) return;
  if (layer >= n_layers()) resize_layers(layer + 1);
  corrz[layer][site] = v;
}

void reticolo::reset_layers(int n) {
  ezz.clear();
  corrz.clear();
  uz.clear();
  // Even n = 0 leaves one default layer.
  resize_layers(n);
}

void reticolo::extend_layers(int n) {
  if (n > n_layers()) resize_layers(n);
}

void reticolo::ezz_row_text(char* text, int layer) const {
  // Every digit each value holds, so that the editor's text stores it back unchanged (at most 8
  // values of at most 24 characters and a comma: under 201 characters).
  std::string out;
  for (int j = 0; j < nsites && j < 8; ++j) out += value_text(ezz_at(layer, j)) + ",";
  // Drops the trailing comma; with no sites the text is empty.
  if (!out.empty()) out.pop_back();
  std::memcpy(text, out.c_str(), out.size() + 1);
}

int reticolo::read_layers(const std::vector<std::string>& lines, size_t first, int n, int layers) {
  reset_layers(layers);
  size_t k = first;
  int i = 0;
  // n_layers() is max(layers, 1) after the reset, so for layers >= 1 the second bound decides.
  for (; i < n_layers() && i < layers; ++i) {
    // Blank lines hold no layer: they are passed over.
    while (k < lines.size() && line_tokens(lines[k]).empty()) ++k;
    if (k >= lines.size()) break;
    const int line_number = static_cast<int>(k) + 1;
    const std::vector<std::string> values = line_tokens(lines[k++]);
    for (int j = 0; j < n && j < 8; ++j) {
      // Each factor must read whole: a token that is no number ends the layers here, named, and so
      // does a line with fewer factors than sites.
      double v = 0;
      if (static_cast<size_t>(j) >= values.size()) {
        std::printf("\nline %d: layer line %d holds %d of %d values\n", line_number, i + 1, j, std::min(n, 8));
        // Returns the count of complete layers; the values already stored in row i stay.
        return i;
      }
      if (!read_number_token(values[static_cast<size_t>(j)], v)) {
        std::printf("\nline %d: layer line %d: \"%.20s\" is no number\n", line_number, i + 1,
                    values[static_cast<size_t>(j)].c_str());
        return i;
      }
      ezz[i][j] = v;
      std::printf("ezz loaded %d %d=%f", i, j, v);
    }
  }
  return i;
}

void reticolo::write_layers(std::FILE* file) const {
  for (int i = 0; i < n_layers(); ++i) {
    // Six decimals through %f, so values with more digits come back rounded.
    for (int j = 0; j < nsites && j < 8; ++j) std::fprintf(file, "%f ", ezz[i][j]);
    std::fprintf(file, "\n");
  }
}

double reticolo::spacing(int j) const {
  // The y gap from plane j to plane j + 1; the last gap wraps into the next cell. The four gaps
  // always sum to 1: in type 0, with sy 0, 0.25, 0.5 and 0.75, each gap is 0.25, the last being 0
  // + 1 - 0.75.
  if (j >= 0 && j < 3) return sy[j + 1] - sy[j];
  return sy[0] + 1 - sy[3];
}

// The running height h carries over from layer to layer, so uz holds each plane's height in the
// whole stack. With two unstrained type-0 layers, uz is 0, 0.25, 0.5, 0.75 and then 1, 1.25, 1.5,
// 1.75, and stack_height is 2.
void reticolo::accumulate_z() {
  double h = 0;
  for (int i = 0; i < n_layers(); ++i) {
    for (int j = 0; j < 4; ++j) {
      uz[i][j] = h;
      if (nsites == 8) uz[i][j + 4] = h;
      // The strain factor of a site; in eight-site types sites j and j + 4 share plane j, which
      // spaces by the mean of their two factors (site j + 4's strain was shown and typed, and
      // counted for nothing).
      const auto factor = [&](int site) { return ezz[i][site] > -1 ? ezz[i][site] * corrz[i][site] : 1.0; };
      h += spacing(j) * (nsites == 8 ? 0.5 * (factor(j) + factor(j + 4)) : factor(j));
    }
  }
  stack_height = h;
}

double reticolo::layer_value(int layer, int site) const {
  // The site wraps into 0..3, negative sites too: -1 gives 3.
  const int s = ((site % 4) + 4) % 4, n = n_layers();
  if (layer < 0) return 0.0;
  if (layer < n) return uz[layer][s];
  // Past the table the layer's row is reused. With n = 2, stack_height 2, layer 3 and s 1: (3 * 2
  // + 1.25) / 3 = 2.4167.
  return (layer * stack_height + uz[layer % n][s]) / layer;
}

double reticolo::layer_fraction(int layer, int site) const {
  // Gives 0 while stack_height is still 0, that is, before accumulate_z.
  return stack_height != 0 ? layer_value(layer, site) / stack_height : 0.0;
}

reticolo builtin_lattice(int t) {
  // Numbers outside 0..4 fall back to type 0.
  if (t < 0 || t > 4) t = 0;
  reticolo r;
  switch (t) {
    case 0: {
      const double x[] = {0.5, 0, 0, 0.5}, y[] = {0, 0.25, 0.5, 0.75}, z[] = {0, 0, 0.5, 0.5};
      r.set_sites(x, y, z, 4);
      r.set_constants(0.7071067623730956, 1.0, 0.3535533811865478);
      break;
    }
    case 1: {
      const double x[] = {0, 0.25, 0, 0.25, 0.5, 0.75, 0.5, 0.75};
      const double y[] = {0, 0.25, 0.5, 0.75, 0, 0.25, 0.5, 0.75};
      const double z[] = {0, 0.25, 0.5, 0.75, 0.5, 0.75, 0, 0.25};
      r.set_sites(x, y, z, 8);
      r.set_constants(1.0, 1.0, 0.5);
      break;
    }
    case 2: {
      const double x[] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5};
      const double y[] = {0, 0.1228, 0.5, 0.6228, 0, 0.1228, 0.5, 0.6228};
      const double z[] = {0.16668591224018475, 0.8333140877598153, 0.8333140877598153, 0.16668591224018475,
                          0.6666859122401847,  0.33331408775981525, 0.33331408775981525, 0.6666859122401847};
      r.set_sites(x, y, z, 8);
      r.set_constants(1.0, 1.6329, 0.866);
      r.hexagonal_flag = 1;
      break;
    }
    case 3: {
      const double x[] = {0.1666281755196305, 0, 0, 0.1666281755196305, 0.6666281755196305, 0.5, 0.5,
                          0.6666281755196305};
      const double y[] = {0, 0.125, 0.5, 0.625, 0, 0.125, 0.5, 0.625};
      const double z[] = {0.5, 0, 0, 0.5, 0, 0.5, 0.5, 0};
      r.set_sites(x, y, z, 8);
      r.set_constants(1.732, 1.6329, 0.5);
      r.hexagonal_flag = 1;
      break;
    }
    default:  // type 4: four sites without positions or factors
      // Positions and constants stay at zero here.
      r.nsites = 4;
      break;
  }
  r.lattice_type = t;
  return r;
}
