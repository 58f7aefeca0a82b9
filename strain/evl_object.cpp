// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement grid: node storage, fills, sums along z, permutations, mirrors, smoothing, census.
#include "strain/evl_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "foundation/alloc2d.h"
#include "platform/ui/application.h"
#include "strain/dali_im_cl.h"

campoel*** alloc3D_campoel(int n0, int n1, int n2) {
  campoel*** nodes = new campoel**[n0];
  for (int i = 0; i < n0; i++) {
    nodes[i] = new campoel*[n1];
    for (int j = 0; j < n1; j++) nodes[i][j] = new campoel[n2]();
  }
  return nodes;
}

void free3D_campoel(int n0, int n1, campoel*** nodes) {
  if (nodes == nullptr) return;
  for (int i = 0; i < n0; i++) {
    for (int j = 0; j < n1; j++) delete[] nodes[i][j];
    delete[] nodes[i];
  }
  delete[] nodes;
}

evl_object::evl_object() = default;

evl_object::~evl_object() { free3D_campoel(nx + 1, ny + 1, nodes); }

int evl_object::clear() {
  if (nodes == nullptr) return -1;
  free3D_campoel(nx + 1, ny + 1, nodes);
  nodes = nullptr;
  nx = ny = nz = 0;
  step[0] = step[1] = step[2] = 0.0;
  domain_count = 0;
  return 0;
}

bool evl_object::grid_fits(long long n0, long long n1, long long n2) {
  if (n0 < 1 || n1 < 1 || n2 < 1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "these sizes give a grid of %lld x %lld x %lld cells, with nothing in it: the grid is unchanged",
                  std::max(n0, 0LL), std::max(n1, 0LL), std::max(n2, 0LL));
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  const double nodes = (std::max(n0, 0LL) + 1.0) * (std::max(n1, 0LL) + 1.0) * (std::max(n2, 0LL) + 1.0);
  // Each column of nz + 1 nodes is an allocation of its own, with a pointer to it.
  const double bytes = nodes * sizeof(campoel) + (std::max(n0, 0LL) + 1.0) * (std::max(n1, 0LL) + 1.0) * 32.0;
  const double memory = available_memory();
  if (nodes <= static_cast<double>(max_grid_nodes) && (memory <= 0 || bytes <= 0.5 * memory)) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "a grid of %.0f x %.0f x %.0f nodes (%.3g GB) is more than this command can hold (at most %lld nodes): "
                "the grid is unchanged",
                std::max(n0, 0LL) + 1.0, std::max(n1, 0LL) + 1.0, std::max(n2, 0LL) + 1.0, bytes / 1e9,
                max_grid_nodes);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

void evl_object::init_grid(const int sizes[3], const double steps[3]) {
  free3D_campoel(nx + 1, ny + 1, nodes);
  nx = std::max(sizes[0], 0);
  ny = std::max(sizes[1], 0);
  nz = std::max(sizes[2], 0);
  component_axis[0] = 0;
  component_axis[1] = 1;
  component_axis[2] = 2;
  components_known = false;
  for (int a = 0; a < 3; a++) {
    first_index[a] = 0;
    step[a] = steps[a];
  }
  nodes = alloc3D_campoel(nx + 1, ny + 1, nz + 1);
}

namespace {
double& displacement(campoel& node, int component) {
  return component == 0 ? node.ux : component == 1 ? node.uy : node.uz;
}

// Component 0..6 of a node as a number (the domain counts as its number).
double component_value(const campoel& node, int component) {
  switch (component) {
    case 0: return node.ux;
    case 1: return node.uy;
    case 2: return node.uz;
    case 3: return node.domain;
    case 4: return node.curvature;
    case 5: return node.dudz;
    default: return node.dvdz;
  }
}
}  // namespace

void evl_object::set_column(int i, int j, float value, int component) {
  if (nodes == nullptr || i < 0 || j < 0 || i > nx || j > ny || component < 0 || component > 2) return;
  for (int k = std::max(first_index[2], 0); k < nz; k++) displacement(nodes[i][j][k], component) = value;
}

void evl_object::set_column_domain(int i, int j, int domain) {
  if (nodes == nullptr || i < 0 || j < 0 || i > nx || j > ny) return;
  for (int k = std::max(first_index[2], 0); k < nz; k++) nodes[i][j][k].domain = domain;
}

void evl_object::set_node(int i, int j, int k, float value, int component) {
  if (nodes == nullptr || i < 0 || j < 0 || k < 0 || i > nx || j > ny || k > nz) return;
  if (component >= 0 && component <= 2) displacement(nodes[i][j][k], component) = value;
  if (component == 3) nodes[i][j][k].domain = static_cast<int>(value);
}

int evl_object::domain_at(int i, int j, int k) const {
  if (nodes == nullptr || i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz) return 0;
  return nodes[i][j][k].domain;
}

double evl_object::extent(int axis) const {
  const int n[3] = {nx, ny, nz};
  return axis >= 0 && axis < 3 ? n[axis] * step[axis] : 0.0;
}

double evl_object::value_at(const double position[3], int component) const {
  if (nodes == nullptr || component < 0 || component > 2) return 0.0;
  const int n[3] = {nx, ny, nz};
  int index[3];
  for (int a = 0; a < 3; a++) {
    const double t = step[a] != 0.0 ? position[a] / step[a] : 0.0;
    if (!(t > -1.0 && t < n[a])) return 0.0;  // also refuses NaN
    index[a] = static_cast<int>(t);
  }
  const campoel& node = nodes[index[0]][index[1]][index[2]];
  return component == 0 ? node.ux : component == 1 ? node.uy : node.uz;
}

bool evl_object::sum_along_z(dali_im_cl& image, int component, int average) const {
  if (nodes == nullptr || nx < 1 || ny < 1) {
    Application.message_box("the displacement grid is empty: there is nothing to sum along z", "guarda", ui::mbOk);
    return false;
  }
  // One point per node column of the grid (nodes 0 to n-1 on x and y), summing layers 0 to nz-1:
  // the average of a constant field is that constant.
  image.set_points(nx * ny);
  int p = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++, p++) {
      double sum = 0.0;
      for (int k = 0; k < nz; k++) sum += component_value(nodes[i][j][k], component);
      if (average && nz >= 1) sum /= nz;
      image.index_i[p] = i;
      image.index_j[p] = j;
      image.values[p] = sum;
    }
  image.set_grid(nx, ny, step[0], step[1]);
  return true;
}

void evl_object::component_axes(int out[3]) const {
  // A grid whose model did not say otherwise (a file grid, the inclined planes) has each component
  // along its own axis: ux along x, uy along y, uz along z.
  for (int c = 0; c < 3; c++) out[c] = components_known ? component_axis[c] : c;
}

void evl_object::beam_derivatives_from_displacements(bool along_uz) {
  if (nodes == nullptr) return;
  const double dz = step[2];
  const bool layers = nz >= 2 && dz != 0.0, bends = nz >= 3 && dz != 0.0;
  for (int i = 0; i <= nx; i++)
    for (int j = 0; j <= ny; j++) {
      campoel* c = nodes[i][j];
      for (int k = 0; k <= nz; k++) {
        const int q = std::min(k, nz - 2), b = std::max(1, std::min(k, nz - 2));
        const bool inside = k < nz;
        c[k].dvdz = inside && layers ? (c[q + 1].ux - c[q].ux) / dz : 0.0;
        if (!along_uz) continue;
        c[k].dudz = inside && layers ? (c[q + 1].uz - c[q].uz) / dz : 0.0;
        c[k].curvature = inside && bends ? (c[b + 1].uz - 2.0 * c[b].uz + c[b - 1].uz) / (dz * dz) : 0.0;
      }
    }
}

void evl_object::permute_axes(const int perm[3]) {
  for (int a = 0; a < 3; a++)
    if (perm[a] < 0 || perm[a] > 2) return;
  if (perm[0] == perm[1] || perm[1] == perm[2] || perm[0] == perm[2]) return;
  // The meaning of the components is fixed before the grid changes shape: a plane solution stays
  // one after its dummy axis has left z.
  int meaning[3];
  component_axes(meaning);
  const int old_n[3] = {nx, ny, nz};
  int n[3];
  double s[3];
  int first[3];
  for (int a = 0; a < 3; a++) {
    n[a] = old_n[perm[a]];
    s[a] = step[perm[a]];
    first[a] = first_index[perm[a]];
  }
  campoel*** fresh = alloc3D_campoel(n[0] + 1, n[1] + 1, n[2] + 1);
  if (nodes != nullptr) {
    // Every node moves, the extra one of each axis included, and its displacement turns with the
    // axes: the component along new axis a is the old one along axis perm[a].
    int old[3];
    for (old[0] = 0; old[0] <= nx; old[0]++)
      for (old[1] = 0; old[1] <= ny; old[1]++)
        for (old[2] = 0; old[2] <= nz; old[2]++) {
          const campoel& from = nodes[old[0]][old[1]][old[2]];
          campoel& to = fresh[old[perm[0]]][old[perm[1]]][old[perm[2]]];
          to = from;
          const double u[3] = {from.ux, from.uy, from.uz};
          to.ux = u[perm[0]];
          to.uy = u[perm[1]];
          to.uz = u[perm[2]];
        }
  }
  free3D_campoel(nx + 1, ny + 1, nodes);
  nodes = fresh;
  nx = n[0];
  ny = n[1];
  nz = n[2];
  for (int a = 0; a < 3; a++) {
    step[a] = s[a];
    first_index[a] = first[a];
  }
  // The stored beam derivatives (dudz = d uz / dz, dvdz = d ux / dz, the curvature d2 uz / dz2) carry
  // over only where the new uz and z (and for dvdz the new ux) are the old ones; the others are taken
  // again from the turned displacements along the new z, each layer's gradient at its upper node.
  const bool z_kept = perm[2] == 2;
  if (!z_kept || perm[0] != 0) beam_derivatives_from_displacements(!z_kept);
  // New component c is old component perm[c]; it lies along old axis meaning[perm[c]], which is the
  // new axis b with perm[b] equal to it.
  int turned[3];
  for (int c = 0; c < 3; c++) {
    const int old_axis = meaning[perm[c]];
    turned[c] = -1;
    for (int b = 0; b < 3; b++)
      if (old_axis >= 0 && perm[b] == old_axis) turned[c] = b;
  }
  set_component_axes(turned[0], turned[1], turned[2]);
}

namespace {
// Under the mirror of one axis the displacement along that axis changes sign, and so do the
// derivatives along z when z is the mirrored axis: dudz is d(uz)/dz, dvdz d(ux)/dz, the curvature
// d2(uz)/dz2.
struct mirror_signs {
  double u[3], dudz, dvdz, curvature;
};
mirror_signs signs_of_mirror(const int meaning[3], int axis) {
  mirror_signs m{};
  for (int c = 0; c < 3; c++) m.u[c] = meaning[c] == axis ? -1.0 : 1.0;
  const double along_z = axis == 2 ? -1.0 : 1.0;
  m.dudz = m.u[2] * along_z;
  m.dvdz = m.u[0] * along_z;
  m.curvature = m.u[2];
  return m;
}
void apply_signs(campoel& node, const mirror_signs& m) {
  node.ux *= m.u[0];
  node.uy *= m.u[1];
  node.uz *= m.u[2];
  node.dudz *= m.dudz;
  node.dvdz *= m.dvdz;
  node.curvature *= m.curvature;
}
}  // namespace

// The mirrors turn the nodes 0 to n-1 of the axis end for end, and the displacement along the
// mirrored axis changes sign with them (a field mirrored in a plane: ux = i becomes -(n - 1 - i)),
// so that tension stays tension.
void evl_object::flip_z() {
  if (nodes == nullptr) return;
  int meaning[3];
  component_axes(meaning);
  const mirror_signs m = signs_of_mirror(meaning, 2);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      for (int k = 0; k < nz / 2; k++) std::swap(nodes[i][j][k], nodes[i][j][nz - 1 - k]);
      for (int k = 0; k < nz; k++) apply_signs(nodes[i][j][k], m);
    }
}

void evl_object::flip_x() {
  if (nodes == nullptr) return;
  int meaning[3];
  component_axes(meaning);
  const mirror_signs m = signs_of_mirror(meaning, 0);
  for (int i = 0; i < nx / 2; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) std::swap(nodes[i][j][k], nodes[nx - 1 - i][j][k]);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) apply_signs(nodes[i][j][k], m);
}

void evl_object::smooth_along(int window, int component, int axis) {
  if (nodes == nullptr || window < 1 || component < 0 || component > 2 || axis < 0 || axis > 2) return;
  const int n[3] = {nx, ny, nz};
  int at[3];
  for (at[0] = 0; at[0] < nx; at[0]++)
    for (at[1] = 0; at[1] < ny; at[1]++)
      for (at[2] = 0; at[2] < nz; at[2]++) {
        double sum = 0.0;
        int used = 0;
        int q[3] = {at[0], at[1], at[2]};
        for (int o = 0; o < window && at[axis] + o < n[axis]; o++) {
          q[axis] = at[axis] + o;
          sum += displacement(nodes[q[0]][q[1]][q[2]], component);
          used++;
        }
        displacement(nodes[at[0]][at[1]][at[2]], component) = sum / used;
      }
}

long evl_object::set_by_domain(int domain, int component, double value) {
  long changed = 0;
  if (nodes == nullptr) return 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        campoel& node = nodes[i][j][k];
        if (node.domain != domain) continue;
        changed++;
        if (component >= 0 && component <= 2)
          displacement(node, component) = value;
        else if (component == 4)
          node.curvature = value;
        else if (component == 5)
          node.dudz = value;
        else
          node.dvdz = value;
      }
  return changed;
}

int evl_object::domain_census() {
  domain_count = 0;
  if (nodes == nullptr) return 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        int& d = nodes[i][j][k].domain;
        if (std::find(domain_list, domain_list + domain_count, d) != domain_list + domain_count) continue;
        if (d > 20 || d < 0) {
          d = 1;
          continue;
        }
        domain_list[domain_count++] = d;
        std::printf("type domine %d\n", d);
      }
  return domain_count;
}

int evl_object::material_domains(int out[domain_slots]) const {
  int n = 0;
  for (int q = 0; q < domain_count; q++)
    if (domain_list[q] >= 1) out[n++] = domain_list[q];
  return n;
}

int evl_object::material_position(int domain) const {
  if (domain < 1) return 0;
  int list[domain_slots];
  const int n = material_domains(list);
  for (int q = 0; q < n; q++)
    if (list[q] == domain) return q + 1;
  return -1;
}

void evl_object::set_domain_value(int index, float value) {
  if (index >= 0 && index < domain_slots) domain_value[index] = value;
}

bool evl_object::fill_inclined_planes(const int sizes[3], const float steps[3], double strain, const int plane[3]) {
  if (!(steps[0] > 0 && steps[1] > 0 && steps[2] > 0) || plane[1] == 0) {
    Application.message_box(plane[1] == 0 ? "the periodicity of the planes is 0: the grid is unchanged"
                                          : "the cell edges (the grid's steps) must be positive: the grid is unchanged",
                            "guarda", ui::mbOk);
    return false;
  }
  if (!grid_fits(sizes[0], sizes[1], sizes[2])) return false;
  const double unit_steps[3] = {0.0, 0.0, 0.0};
  init_grid(sizes, unit_steps);
  const int width = plane[0], period = plane[1], offset = plane[2];
  double*** work = alloc3D_double(nx + 1, ny + 1, nz + 1);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const int q = i / 2 + j - offset;
        const int f = std::abs(q);
        // Planes of the given width repeat with the period from the offset on (q >= 0); a rule of
        // q > period left every grid of the menu's sizes unstrained.
        const bool strained = period != 0 && q >= 0 && f % period < width;
        work[i][j][k] = strained ? strain : 0.0;
      }
  // uz grows along x across the strained planes: the integral of the strain over the nodes
  // before i, each a step dx long.
  for (int j = 0; j < ny; j++)
    for (int k = 0; k < nz; k++) {
      double sum = 0.0;
      for (int i = 0; i < nx; i++) {
        nodes[i][j][k].uz = sum;
        sum += work[i][j][k] * steps[0];
      }
    }
  free3D_double(nx + 1, ny + 1, work);
  for (int a = 0; a < 3; a++) step[a] = steps[a];
  return true;
}
