// SPDX-License-Identifier: GPL-3.0-or-later
// Quantities measured at every maximum of a list (refined positions, local distances, values
// between neighbours), their export to the point-list image, and the ideal reference lattice.
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/max_list.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "image/result_geometry.h"
#include "profile/profili.h"
#include "strain/dali_im_cl.h"

namespace {

int cut(double v) { return static_cast<int>(v); }

// The refined (saved) position of a maximum, or where it was found when it was never refined:
// no maximum of a list lies at (0, 0) (the search keeps off the edge, and the lists drop maxima
// placed there), so a saved (0, 0) means "not refined" rather than a place.
vettore measured_position(const maximas& m) {
  const vettore s = m.saved_position();
  return s.x == 0 && s.y == 0 ? m.position() : s;
}

bool inside(const immagini& image, int row, int column) {
  return row >= 0 && column >= 0 && row < image.nx && column < image.ny;
}

}  // namespace

int max_list::fit_positions(immagini& image, int weighting) {
  // The positions are pixels of the image the list was found on (or loaded for): on an operand of
  // another size they would fit whatever lies there.
  if (rows > 0 && columns > 0 && (image.nx != rows || image.ny != columns)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "fitting: the maxima belong to a %d x %d image and the operand is %d x %d; search or load the "
                  "maxima on it first. Nothing was fitted",
                  rows, columns, image.nx, image.ny);
    ::Application.message_box(text, "guarda");
    return -1;
  }
  for (int i = 0; i < count; i++) at(i).fit_position(image, weighting);
  draw_maxima(image);
  return 0;
}

void max_list::local_distance(int k, const immagini* image) {
  if (k < 0 || k > 2) return;
  // Positions are (row, column) in pixels.
  const double pr = image != nullptr ? result_geometry::pitch(*image, 0) : 1.0;
  const double pc = image != nullptr ? result_geometry::pitch(*image, 1) : 1.0;
  for (int i = 0; i < count; i++) {
    const int j = at(i).links[k];
    const vettore d = valid(j) ? measured_position(at(j)) - measured_position(at(i)) : vettore();
    at(i).params[4 + k] = valid(j) ? std::hypot(d.x * pr, d.y * pc) : 0.0;
  }
}

int max_list::interspace(const immagini& image) {
  // Every sampling point is checked first: an image that cannot serve them all leaves every value
  // as it was.
  std::vector<double> values(static_cast<size_t>(count), 0.0);
  for (int i = 0; i < count; i++) {
    maximas& m = at(i);
    const int b = m.links[0], c = m.links[1];
    vettore mid;
    if (index_mode == 0) {
      if (!valid(b)) continue;
      mid = (at(b).position() + m.position()) / 2;
    } else {
      if (!valid(b) || !valid(c)) continue;
      mid = (at(b).position() + at(c).position()) / 2;
    }
    const int r = cut(mid.x), s = cut(mid.y);
    if (!inside(image, r, s)) return -1;
    // The modulus of a complex image, as the search and the fits read it.
    values[static_cast<size_t>(i)] = image.modulus_at(r, s);
  }
  for (int i = 0; i < count; i++) at(i).params[6] = values[static_cast<size_t>(i)];
  return 0;
}

void max_list::sample_values(const immagini& image) {
  for (int i = 0; i < count; i++) {
    int r, c;
    at(i).pixel(r, c);
    if (!inside(image, r, c)) {
      std::printf("error in %d [%d %d]\n", i, r, c);
      continue;
    }
    at(i).params[0] = image.re[r][c];
  }
}

int max_list::argand_profile(const immagini& image, profili& profile) const {
  if (image.type != 2 || image.im == nullptr) return -1;
  for (int i = 0; i < count; i++) {
    int r, c;
    at(i).pixel(r, c);
    if (!inside(image, r, c)) continue;
    profile.set_name("argand");
    profile.add_point(image.re[r][c], image.im[r][c]);
  }
  return 1;
}

int max_list::param_profile(profili& profile, int k) const {
  for (int i = 0; i < count; i++) profile.add_point(i, at(i).get_param(k));
  return count;
}

void max_list::to_dali_points(dali_im_cl& points, int k, const immagini* image) const {
  points.set_points(count);
  points.image_nx = image != nullptr ? image->nx : rows;
  points.image_ny = image != nullptr ? image->ny : columns;
  // An image in pixel units has no extent: 0, one unit per pixel.
  const bool pixels = image != nullptr && image->in_pixel_units();
  points.image_extent[0] = image != nullptr ? (pixels ? 0.0 : static_cast<double>(image->size_x)) : extent[0];
  points.image_extent[1] = image != nullptr ? (pixels ? 0.0 : static_cast<double>(image->size_y)) : extent[1];
  for (int i = 0; i < count; i++) {
    const maximas& m = at(i);
    points.index_i[i] = m.indices[0];
    points.index_j[i] = m.indices[1];
    points.pos_x[i] = cut(m.pos.x);
    points.pos_y[i] = cut(m.pos.y);
    points.values[i] = m.get_param(k);
    std::printf("%d %d %d\n", i, m.indices[0], m.indices[0]);
  }
  points.set_name(maximas::param_name(k));
}

void max_list::to_dali_indexed(dali_im_cl& points, int k) const {
  // The real-size image of an earlier maxima export stays: these positions are maxima positions too.
  const int nx = points.image_nx, ny = points.image_ny;
  const double extent_x = points.image_extent[0], extent_y = points.image_extent[1];
  points.set_points(count);
  points.image_nx = nx;
  points.image_ny = ny;
  points.image_extent[0] = extent_x;
  points.image_extent[1] = extent_y;
  for (int i = 0; i < count; i++) {
    const maximas& m = at(i);
    if (m.indices[0] < 0 || m.indices[1] < 0) {
      points.index_i[i] = points.index_j[i] = 1;
      points.pos_x[i] = points.pos_y[i] = 1.0;
      points.values[i] = -1000.0;
    } else {
      points.index_i[i] = m.indices[0];
      points.index_j[i] = m.indices[1];
      points.pos_x[i] = cut(m.pos.x);
      points.pos_y[i] = cut(m.pos.y);
      points.values[i] = m.get_param(k);
    }
    std::printf("%d %d %d\n", i, points.index_i[i], points.index_i[i]);
  }
  points.set_name(maximas::param_name(k));
}

void max_list::calc_u() {
  for (int p = 0; p < count; p++) {
    maximas& m = at(p);
    const int q = m.links[0], r = m.links[1];
    // A maximum without both neighbours has nothing to compare with.
    if (!valid(q) || !valid(r)) continue;
    m.params[16] = (at(r).params[15] - m.params[15]) - (at(q).params[14] - m.params[14]);
    std::printf("var 14 %d ->%f\n", p, m.params[14]);
  }
}

// The ideal lattice that the indexed maxima inside the region follow: position = origin + i A + j B
// fitted by least squares to their refined positions (the indices carry the lattice, whatever the
// sub-lattice steps), with one origin per sub-lattice (the label the indexing gave): the second
// sub-lattice of a crystal need not sit at half a cell. Every indexed maximum of a fitted
// sub-lattice is then moved onto it. Fewer than three maxima, or maxima whose indices lie on one
// line, fix no lattice: the list is left unchanged (-1).
int max_list::make_reference_lattice(int left, int top, int right, int bottom) {
  std::vector<int> labels;  // the sub-lattices met inside the region, in order
  auto group_of = [&](int label) {
    for (size_t g = 0; g < labels.size(); g++)
      if (labels[g] == label) return static_cast<int>(g);
    return -1;
  };
  auto in_region = [&](const maximas& m) {
    return top < m.pos.x && m.pos.x < bottom && left < m.pos.y && m.pos.y < right && m.indices[0] >= -900 &&
           m.indices[1] >= -900;
  };
  int used = 0;
  for (int k = 0; k < count; k++) {
    if (!in_region(at(k))) continue;
    if (group_of(at(k).label) < 0) labels.push_back(at(k).label);
    used++;
  }
  if (used < 3) return -1;
  // Unknowns: A, B, then one origin per sub-lattice; normal equations for both coordinates.
  const int n = 2 + static_cast<int>(labels.size());
  std::vector<double> N(static_cast<size_t>(n * n), 0.0), rx(static_cast<size_t>(n), 0.0), ry(static_cast<size_t>(n), 0.0);
  std::vector<double> f(static_cast<size_t>(n));
  for (int k = 0; k < count; k++) {
    const maximas& m = at(k);
    if (!in_region(m)) continue;
    std::fill(f.begin(), f.end(), 0.0);
    f[0] = m.indices[0];
    f[1] = m.indices[1];
    f[static_cast<size_t>(2 + group_of(m.label))] = 1.0;
    const vettore p = measured_position(m);
    for (int a = 0; a < n; a++) {
      for (int b = 0; b < n; b++) N[static_cast<size_t>(a * n + b)] += f[static_cast<size_t>(a)] * f[static_cast<size_t>(b)];
      rx[static_cast<size_t>(a)] += f[static_cast<size_t>(a)] * p.x;
      ry[static_cast<size_t>(a)] += f[static_cast<size_t>(a)] * p.y;
    }
  }
  // Elimination with partial pivoting; a pivot near 0 against its column's scale (indices on one
  // line, or a sub-lattice that fixes nothing) fixes no lattice.
  std::vector<double> scale(static_cast<size_t>(n));
  for (int c = 0; c < n; c++) scale[static_cast<size_t>(c)] = N[static_cast<size_t>(c * n + c)];
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(N[static_cast<size_t>(r * n + c)]) > std::fabs(N[static_cast<size_t>(pivot * n + c)])) pivot = r;
    if (!(std::fabs(N[static_cast<size_t>(pivot * n + c)]) > 1e-9 * scale[static_cast<size_t>(c)])) return -1;
    if (pivot != c) {
      for (int k = 0; k < n; k++) std::swap(N[static_cast<size_t>(c * n + k)], N[static_cast<size_t>(pivot * n + k)]);
      std::swap(rx[static_cast<size_t>(c)], rx[static_cast<size_t>(pivot)]);
      std::swap(ry[static_cast<size_t>(c)], ry[static_cast<size_t>(pivot)]);
    }
    for (int r = c + 1; r < n; r++) {
      const double q = N[static_cast<size_t>(r * n + c)] / N[static_cast<size_t>(c * n + c)];
      for (int k = c; k < n; k++) N[static_cast<size_t>(r * n + k)] -= q * N[static_cast<size_t>(c * n + k)];
      rx[static_cast<size_t>(r)] -= q * rx[static_cast<size_t>(c)];
      ry[static_cast<size_t>(r)] -= q * ry[static_cast<size_t>(c)];
    }
  }
  std::vector<double> cx(static_cast<size_t>(n)), cy(static_cast<size_t>(n));
  for (int r = n - 1; r >= 0; r--) {
    double tx = rx[static_cast<size_t>(r)], ty = ry[static_cast<size_t>(r)];
    for (int k = r + 1; k < n; k++) {
      tx -= N[static_cast<size_t>(r * n + k)] * cx[static_cast<size_t>(k)];
      ty -= N[static_cast<size_t>(r * n + k)] * cy[static_cast<size_t>(k)];
    }
    cx[static_cast<size_t>(r)] = tx / N[static_cast<size_t>(r * n + r)];
    cy[static_cast<size_t>(r)] = ty / N[static_cast<size_t>(r * n + r)];
  }
  for (int k = 0; k < count; k++) {
    maximas& m = at(k);
    const int i = m.indices[0], j = m.indices[1];
    const int g = group_of(m.label);
    // A maximum of a sub-lattice with none inside the region has no origin to go by.
    if (i < -900 || j < -900 || g < 0) continue;
    const size_t o = static_cast<size_t>(2 + g);
    m.set_position(vettore(cx[o] + cx[0] * i + cx[1] * j, cy[o] + cy[0] * i + cy[1] * j));
  }
  return 0;
}
