// SPDX-License-Identifier: GPL-3.0-or-later
// Ball model of the supercell: loading, the view setters, rendering, picking and the BMP picture.
#include "sample/modello.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lib/ZImage/zimage.h"
#include "sample/element_table.h"

namespace {
// Rounding of the picture code: add 0.5, truncate.
int round_half(double v) { return static_cast<int>(v + 0.5); }
}  // namespace

modello::modello() = default;
modello::~modello() = default;

// Row-major layout: row r starts at r × width, so with width 480 the pixel (2, 5) is element 965.
int modello::pixel(int r, int c) const {
  if (r < 0 || c < 0 || r >= height || c >= width || pixels.empty()) return 0;
  return pixels[static_cast<size_t>(r) * width + c];
}

// Rebuilds the points from the list and resets distance, radius, phi, theta and the picture size.
// The box, inside_only and unit are kept and used here.
void modello::load(const SliceList& list, const geom_& geom) {
  const int atoms = list.n_atoms();
  first_axis_point = 8;
  first_unit_point = 14;
  n_points = atoms + n_aux;
  geometry = geom;
  drawn_radius.clear();  // nothing of this list is drawn before the next render
  // The per-point arrays are reallocated only when the point count changes; an equal count reuses
  // them, and every entry is rewritten below.
  if (n_points != capacity) {
    point_flag.assign(n_points, 1);
    px.assign(n_points, 0);
    py.assign(n_points, 0);
    pz.assign(n_points, 0);
    size_factor.assign(n_points, 0);
    point_index.assign(n_points, 0);
    std::printf("ALLOCATING  MODEL-COORD MEMORY !!!\n");
    capacity = n_points;
  }
  distance = 1000;
  radius_factor = 0.05f;
  phi = theta = 0;
  width = height = 480;

  // Size ranks: the distinct atomic numbers in ascending order. Every distinct element gets its
  // own rank, however many there are.
  std::vector<int> zs;
  list.distinct_z(zs);
  std::sort(zs.begin(), zs.end());
  zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
  n_elements = static_cast<int>(zs.size());
  // Atomic numbers outside the table keep rank 0. Example: zs {31, 33} gives rank 0 to Z 31 and
  // rank 1 to Z 33, so load_atoms gives their balls size factors 0.5 and 1.0.
  rank_of_z.assign(element_table_last_z + 2, 0);
  for (int r = 0; r < n_elements; r++)
    if (zs[r] >= 0 && zs[r] < static_cast<int>(rank_of_z.size())) rank_of_z[zs[r]] = r;

  // The atoms must be filled before the auxiliary loop, which writes only the entries from index
  // atoms onward.
  load_atoms(list);
  for (int k = 0; k < n_aux; k++) {
    const int p = atoms + k;
    px[p] = py[p] = pz[p] = 0;
    size_factor[p] = 0;
    point_flag[p] = 1;
    // Codes run from -20 for k = 0 to -1 for k = 19. A negative index is how pick and select_rect
    // tell auxiliary points from atoms.
    point_index[p] = k - n_aux;
  }
  // The unit axes 14-16 lie along x, y and z. Origin 11 stays at (0, 0, 0).
  px[atoms + 14] = unit;
  py[atoms + 15] = unit;
  pz[atoms + 16] = unit;
  origin_index = atoms + 11;
  std::printf("orig=%d\n", origin_index);
  set_box_corners();
  // The picture is allocated once, at 480 × 480, and later loads reuse it.
  if (pixels.empty()) {
    pixels.assign(static_cast<size_t>(height) * width, 0);
    std::printf("ALLOCATING  MODEL-IMAGE MEMORY !!!\n");
  }
}

void modello::load_atoms(const SliceList& list) {
  // The count is clipped to the points allocated at load, so a list that grew since then cannot
  // write past the arrays.
  const int atoms = std::min(list.n_atoms(), n_points - n_aux);
  char last_symbol[8] = {};
  int last_z = 0;
  for (int i = 0; i < atoms; i++) {
    const atom_& a = list.atom(i);
    px[i] = static_cast<float>(a.x);
    py[i] = static_cast<float>(a.y);
    pz[i] = static_cast<float>(a.z);
    int z = 0;
    // Consecutive atoms mostly share their symbol: look the number up only when it changes.
    if (i > 0 && std::equal(a.symbol, a.symbol + 8, last_symbol)) {
      // The eight symbol bytes match the last atom's, so it reuses that atom's number without a
      // table lookup.
      z = last_z;
    } else {
      z = z_from_symbol(a.symbol);
      std::copy(a.symbol, a.symbol + 8, last_symbol);
      last_z = z;
    }
    const int rank = z >= 0 && z < static_cast<int>(rank_of_z.size()) ? rank_of_z[z] : 0;
    // Example: with two elements, rank 1 gives 1/2 + 0.5 = 1.0.
    size_factor[i] = n_elements > 0 ? static_cast<float>(rank) / n_elements + 0.5f : 0.5f;
    // The box bounds are inclusive: an atom exactly on a face stays visible. Hidden atoms keep
    // their position but get size 0.
    if (inside_only == 1) {
      const double c[3] = {a.x, a.y, a.z};
      for (int k = 0; k < 3; k++)
        if (c[k] < box_lo[k] || c[k] > box_hi[k]) size_factor[i] = 0;
    }
    point_flag[i] = 1;
    point_index[i] = i;
  }
}

// Expects load to have sized the arrays. A negative base (no points) returns without writing.
void modello::set_axes(const geom_& geom, const float direction[3]) {
  const int base = n_points - n_aux;
  if (base < 0) return;
  for (int r = 0; r < 3; r++) {
    px[base + 8 + r] = static_cast<float>(geom.cell.m[r][0]);
    py[base + 8 + r] = static_cast<float>(geom.cell.m[r][1]);
    pz[base + 8 + r] = static_cast<float>(geom.cell.m[r][2]);
  }
  double d[3] = {0, 0, 0};
  // Example: direction (1, 0, 0) gives d = cell row 0.
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) d[c] += direction[r] * geom.cell.m[r][c];
  px[base + 13] = static_cast<float>(d[0]);
  py[base + 13] = static_cast<float>(d[1]);
  pz[base + 13] = static_cast<float>(d[2]);
}

void modello::set_box_corners() {
  const int base = n_points - n_aux;
  if (base < 0) return;
  const double* lo = box_lo;
  const double* hi = box_hi;
  // The corners follow the bottom face (z lo) around, then the top face (z hi) in the same order.
  const double corners[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                                {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                                {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  for (int k = 0; k < 8; k++) {
    px[base + k] = static_cast<float>(corners[k][0]);
    py[base + k] = static_cast<float>(corners[k][1]);
    pz[base + k] = static_cast<float>(corners[k][2]);
  }
}

// Converts the degrees to radians. render overwrites px, py and pz with picture values, so every
// setter reloads the atoms from the list and recomputes the box corners before the next render.
void modello::set_angle(int which, double degrees, const SliceList& list) {
  const double a = degrees * (1.0 / 180.0) * 3.14156;
  if (which == 1)
    phi = a;
  else if (which == 2)
    theta = a;
  else
    psi = a;
  load_atoms(list);
  const int base = n_points - n_aux;
  if (base < 0) return;
  // Axes 8-10 and direction 13 become (0, 0, 0) until set_axes is called again.
  for (int k = 0; k < n_aux; k++) px[base + k] = py[base + k] = pz[base + k] = 0;
  px[base + 14] = unit;
  py[base + 15] = unit;
  pz[base + 16] = unit;
  set_box_corners();
}

void modello::set_angles(double a, double b, double c, const SliceList& list) {
  phi = a;
  theta = b;
  psi = c;
  load_atoms(list);
  set_box_corners();
}

void modello::set_distance(float value, const SliceList& list) {
  distance = value;
  load_atoms(list);
  set_box_corners();
}

void modello::set_radius(float value, const SliceList& list) {
  radius_factor = value;
  load_atoms(list);
  set_box_corners();
}

// x and y are picture fractions and r the radius as a fraction of half the picture. Example: r =
// 0.1 with 480 pixels gives h = round(0.1 × 479 / 2) = 24.
int modello::ball(float x, float y, float r) {
  const int f = std::max(width, height) - 1;
  const int g = fraction_to_pixel(y);
  const int m = fraction_to_pixel(x);
  const int h = round_half(r * f / 2.0);
  if (h <= 0) return 0;
  const double h2 = static_cast<double>(h) * h;
  const int r0 = std::max(g - h, 0), r1 = std::min(g + h, height - 1);
  for (int row = r0; row <= r1; row++) {
    const int dr = row - g;
    // Half the chord width of the disc on this row, clipped to the picture columns below.
    const int half = round_half(std::sqrt(h2 - static_cast<double>(dr) * dr));
    const int c0 = std::max(m - half, 0), c1 = std::min(m + half, width - 1);
    int* line = pixels.data() + static_cast<size_t>(row) * width;
    for (int col = c0; col <= c1; col++) {
      const int dc = col - m;
      const double d2 = static_cast<double>(dr) * dr + static_cast<double>(dc) * dc;
      // The grey value falls from 255 at the centre towards 105 at the rim. Later calls overwrite
      // earlier ones, so nearer discs cover farther ones.
      if (d2 < h2) line[col] = 255 - static_cast<int>(std::floor(150.0 * d2 / h2 + 0.5));
    }
  }
  return h;
}

// Transforms px, py and pz in place into picture fractions and depths. A second render without a
// setter call or load between would work on these already transformed values.
bool modello::render() {
  if (n_points <= 0 || pixels.empty()) return true;
  std::fill(pixels.begin(), pixels.end(), 0);
  const int n = n_points;
  const int atoms = n - n_aux;

  // Centre every point on the middle of its ranges.
  float u = 0;
  // The ranges include the auxiliary points, so the box, axes and origin also shift the centre.
  float lo[3] = {px[0], py[0], pz[0]}, hi[3] = {px[0], py[0], pz[0]};
  for (int i = 0; i < n; i++) {
    u = std::max(u, size_factor[i]);
    const float c[3] = {px[i], py[i], pz[i]};
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  for (int k = 0; k < 3; k++) centre[k] = (lo[k] + hi[k]) / 2.0;
  // Every point to the view frame: r' = M^T (r - centre).
  euler_matrix(view, phi, theta, psi);
  // r' = M^T d: component k is column k of view dotted with d.
  for (int i = 0; i < n; i++) {
    const double d[3] = {px[i] - centre[0], py[i] - centre[1], pz[i] - centre[2]};
    double r[3];
    for (int k = 0; k < 3; k++) r[k] = view.m[0][k] * d[0] + view.m[1][k] * d[1] + view.m[2][k] * d[2];
    px[i] = static_cast<float>(r[0]);
    py[i] = static_cast<float>(r[1]);
    pz[i] = static_cast<float>(r[2]);
  }

  // Depth sort of the atoms, far (small z) first: Shell sort with power-of-two gaps.
  std::printf("Sorting atoms by depth...\n");
  if (atoms > 1) {
    struct key {
      float z;
      int from;
    };
    std::vector<key> keys(atoms);
    for (int i = 0; i < atoms; i++) keys[i] = {pz[i], i};
    // Gaps are powers of two from the largest that fits down to 1. Example: 10 atoms give gaps 8,
    // 4, 2, 1. The final gap-1 pass is an insertion sort, so the result is fully ordered.
    int gap = 2;
    while (gap * 2 <= atoms) gap *= 2;
    for (; gap >= 1; gap /= 2)
      for (int i = 0; i + gap < atoms; i++)
        for (int j = i; j >= 0 && keys[j].z > keys[j + gap].z; j -= gap) std::swap(keys[j], keys[j + gap]);
    // out starts as a copy, so the entries beyond the atoms (the auxiliary points) pass through
    // unchanged.
    auto permute = [&](auto& v) {
      std::remove_reference_t<decltype(v)> out(v);
      for (int i = 0; i < atoms; i++) out[i] = v[keys[i].from];
      v.swap(out);
    };
    permute(px);
    permute(py);
    permute(pz);
    permute(size_factor);
    permute(point_flag);
    permute(point_index);
  }
  // Only the atoms are sorted: the auxiliary points after them keep their places.
  for (int i = 1; i < atoms; i++)
    if (pz[i] < pz[i - 1]) std::printf("Bad sort in model3d [%d]!\n", i);

  // Central perspective: every point lies in front of the eye.
  for (int i = 0; i < n; i++)
    if (std::isfinite(pz[i]) && !(distance - pz[i] > 0)) {  // unset auxiliary points are not drawn
      std::printf("the viewing distance %g A does not clear the model (a point at depth %g A)\n", distance, pz[i]);
      return false;
    }
  // Divides by the distance to the eye, so farther points draw closer to the centre.
  for (int i = 0; i < n; i++) {
    const float w = distance - pz[i];
    px[i] /= w;
    py[i] /= w;
  }
  xmin = xmax = px[0];
  ymin = ymax = py[0];
  for (int i = 0; i < n; i++) {
    xmin = std::min(xmin, px[i]);
    xmax = std::max(xmax, px[i]);
    ymin = std::min(ymin, py[i]);
    ymax = std::max(ymax, py[i]);
  }
  // The larger span plus a 10% margin maps onto the picture. A single point (span 0) uses 1.
  float a = 1.1f * std::max(xmax - xmin, ymax - ymin);
  if (a == 0) a = 1;

  std::printf("Drawing atoms...\n");
  // Ball size is scaled by the last point's distance to the eye, so a ball of eye distance w has
  // radius P × (size/u) / w: nearer balls draw larger.
  const float P = (distance - pz[n - 1]) * radius_factor;
  // Leaves radius_factor of the picture for the balls. Example: span 2 gives a = 2.2 and scale =
  // 0.95 / 2.2 ≈ 0.432.
  scale = (1 - radius_factor) / a;
  const float q = static_cast<float>(std::max(width, height));
  // The rotated x runs down the rows, the rotated y along the columns.
  offset_row = (height / q - (xmax - xmin) * scale) / 2;
  // Centres the span in the picture. Example: a square picture, span 2 and scale 0.432 give (1 -
  // 0.864) / 2 ≈ 0.068.
  offset_column = (width / q - (ymax - ymin) * scale) / 2;
  if (u == 0) u = 1;
  drawn_radius.assign(n, 0);
  for (int i = 0; i < n; i++) {
    float column, row;
    projected_to_fraction(px[i], py[i], column, row);
    // Size factors are normalised by the largest one, u, so the biggest element gets the full P.
    const float r = P * (size_factor[i] / u) / (distance - pz[i]);
    px[i] = column;
    py[i] = row;
    drawn_radius[i] = ball(column, row, r);
  }
  return true;
}

// Example: with 480 pixels, 0.5 × 479 = 239.5 rounds to 240.
int modello::fraction_to_pixel(float f) const { return round_half(f * (std::max(width, height) - 1)); }

float modello::pixel_to_fraction(float p) const { return p / static_cast<float>(std::max(width, height) - 1); }

void modello::projected_to_fraction(double x, double y, float& column, float& row) const {
  row = static_cast<float>((x - xmin) * scale + offset_row);
  column = static_cast<float>((y - ymin) * scale + offset_column);
}

vect3D modello::pixel_to_model(float column, float row) const {
  // The inverse of projected_to_fraction, then of the perspective in the plane z' = 0 of the view
  // frame (through the centre), then of the rotation.
  const double x = (pixel_to_fraction(row) - offset_row) / scale + xmin;
  const double y = (pixel_to_fraction(column) - offset_column) / scale + ymin;
  // Multiplying by distance undoes the perspective division for depth 0. view applies M, which
  // undoes M^T for a rotation, and adding the centre undoes the centring.
  return view * vect3D(x * distance, y * distance, 0) + vect3D(centre[0], centre[1], centre[2]);
}

vect3D modello::picture_direction(const vect3D& frame_x, const vect3D& frame_y, double d_column, double d_row) {
  return frame_x * d_row + frame_y * d_column;
}

void modello::drawn_centre(int i, int& column, int& row) const {
  column = fraction_to_pixel(px[i]);
  row = fraction_to_pixel(py[i]);
}

// Distances are tested in long, with a strict inequality, so a pixel exactly on the rim does not
// pick the disc.
int modello::pick(int x, int y) const {
  if (width == 0 || height == 0) return -2;
  // The discs are drawn far to near: the last one that covers the pixel is the one seen there.
  const int drawn = std::min(n_points, static_cast<int>(drawn_radius.size()));
  for (int i = drawn - 1; i >= 0; i--) {
    const long h = drawn_radius[i];
    if (h <= 0) continue;
    int bx, by;
    drawn_centre(i, bx, by);
    const long dx = bx - x, dy = by - y;
    if (dx * dx + dy * dy < h * h) return point_index[i];
  }
  return -1;
}

int modello::select_rect(int_list& selection, int x0, int y0, int x1, int y1) const {
  int count = 0;
  for (int i = 0; i < n_points; i++) {
    if (point_index[i] < 0) continue;
    int bx, by;
    drawn_centre(i, bx, by);
    // Strict bounds: a centre on the rectangle's edge is not selected. The centres are read as the
    // fractions of the last render.
    if (x0 < bx && bx < x1 && y0 < by && by < y1) {
      selection.add(point_index[i]);
      count++;
    }
  }
  return count;
}

double modello::pixel_to_length(int axis, float column, float row) const {
  if (n_points <= 0) {
    std::printf("no point !!!!!\n\n");
    return 1.0;
  }
  // scale is 0 until the first render.
  if (scale == 0 || axis < 0 || axis > 2) return 0;
  return pixel_to_model(column, row)[axis];
}

// Example: code 9 finds k = 11, the origin. The return value is its position in the arrays, which
// render reorders only among the atoms.
int modello::aux_pixel(int code, int out[2]) const {
  for (int i = 0; i < n_points; i++)
    if (point_index[i] == -code) {
      drawn_centre(i, out[0], out[1]);
      return i;
    }
  return -1;
}

int modello::save_bitmap() const {
  if (width <= 0 || height <= 0 || pixels.empty()) return 0;
  ZBmpImage picture;
  if (picture.allocate(height, width, 8, 0) != 1) return 0;
  picture.set_name("modello.bmp");
  for (int i = 0; i < height; i++) {
    unsigned char* row = picture.row(i);
    const int* src = pixels.data() + static_cast<size_t>(i) * width;
    // The grey values stay within 0..255, so the byte cast keeps them unchanged.
    for (int j = 0; j < width; j++) row[j] = static_cast<unsigned char>(src[j]);
  }
  return picture.save("modello.bmp");
}
