// SPDX-License-Identifier: GPL-3.0-or-later
// Quantities measured at every maximum of a list (refined positions, local distances, values
// between neighbours), their export to the point-list image, and the ideal reference lattice.
#include <cmath>
#include <cstdio>

#include "analysis/max_list.h"
#include "image/immagini.h"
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
  for (int i = 0; i < count; i++) at(i).fit_position(image, weighting);
  draw_maxima(image);
  return 0;
}

void max_list::local_distance(int k) {
  if (k < 0 || k > 2) return;
  for (int i = 0; i < count; i++) {
    const int j = at(i).links[k];
    at(i).params[4 + k] = valid(j) ? (measured_position(at(j)) - measured_position(at(i))).norm() : 0.0;
  }
}

int max_list::interspace(const immagini& image) {
  for (int i = 0; i < count; i++) {
    maximas& m = at(i);
    const int b = m.links[0], c = m.links[1];
    vettore mid;
    if (index_mode == 0) {
      if (!valid(b)) {
        m.params[6] = 0;
        continue;
      }
      mid = (at(b).position() + m.position()) / 2;
    } else {
      if (!valid(b) || !valid(c)) {
        m.params[6] = 0;
        continue;
      }
      mid = (at(b).position() + at(c).position()) / 2;
    }
    const int r = cut(mid.x), s = cut(mid.y);
    if (!inside(image, r, s)) return -1;
    m.params[6] = image.re[r][s];
  }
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

void max_list::to_dali_points(dali_im_cl& points, int k) const {
  points.set_points(count);
  points.image_nx = rows;
  points.image_ny = columns;
  points.image_extent[0] = extent[0];
  points.image_extent[1] = extent[1];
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
  points.set_points(count);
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
// sub-lattice steps), then every indexed maximum is moved onto it. Fewer than three maxima, or
// maxima whose indices lie on one line, fix no lattice: the list is left unchanged (-1).
int max_list::make_reference_lattice(int left, int top, int right, int bottom) {
  // Normal equations of the three unknowns (origin, A, B), one set per coordinate.
  double n[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, rx[3] = {0, 0, 0}, ry[3] = {0, 0, 0};
  int used = 0;
  for (int k = 0; k < count; k++) {
    const maximas& m = at(k);
    if (!(top < m.pos.x && m.pos.x < bottom && left < m.pos.y && m.pos.y < right)) continue;
    if (m.indices[0] < -900 || m.indices[1] < -900) continue;
    const double f[3] = {1.0, static_cast<double>(m.indices[0]), static_cast<double>(m.indices[1])};
    const vettore p = measured_position(m);
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) n[a][b] += f[a] * f[b];
      rx[a] += f[a] * p.x;
      ry[a] += f[a] * p.y;
    }
    used++;
  }
  if (used < 3) return -1;
  // Cramer's rule on the 3 x 3 system; a determinant near 0 (collinear indices) fixes no lattice.
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d = det(n);
  if (!(std::fabs(d) > 1e-9 * n[0][0] * n[1][1] * n[2][2])) return -1;
  auto solve = [&](const double r[3], double out[3]) {
    for (int c = 0; c < 3; c++) {
      double m[3][3];
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) m[a][b] = b == c ? r[a] : n[a][b];
      out[c] = det(m) / d;
    }
  };
  double cx[3], cy[3];
  solve(rx, cx);
  solve(ry, cy);
  for (int k = 0; k < count; k++) {
    maximas& m = at(k);
    const int i = m.indices[0], j = m.indices[1];
    if (i < -900 || j < -900) continue;
    m.set_position(vettore(cx[0] + cx[1] * i + cx[2] * j, cy[0] + cy[1] * i + cy[2] * j));
  }
  return 0;
}
