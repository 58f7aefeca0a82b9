// SPDX-License-Identifier: GPL-3.0-or-later
// Neighbour links between the maxima of a list along two or three lattice directions, their
// repair by the parallelogram rule and their drawing, and the lattice indexing that walks them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/max_list.h"
#include "foundation/value_text.h"
#include "foundation/work_bound.h"
#include "image/immagini.h"
#include "image/render_values.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"

namespace {

int cut(double v) { return static_cast<int>(v); }
bool unset(int index) { return index < -900; }

gfx::Bitmap* fresh_links_overlay(immagini& image) {
  delete image.overlay_bitmaps[1];
  const double z = image.zoom == 0.0 ? 1.0 : image.zoom;
  auto* b = new gfx::Bitmap(cut(image.ny * z), cut(image.nx * z));
  b->Transparent = true;
  b->TransparentMode = gfx::tmAuto;
  image.overlay_bitmaps[1] = b;
  return b;
}

}  // namespace

// ---------------------------------------------------------------- links

bool max_list::link_search(int directions, const double* angles, const double* lengths, const double* tolerances) {
  double angle_tol[3], length_tol[3];
  double reach = 0;
  for (int k = 0; k < directions; k++) {
    angle_tol[k] = std::fabs(std::atan2(tolerances[k], lengths[k]));
    length_tol[k] = tolerances[k];
    direction_angles[k] = angles[k];
    direction_lengths[k] = lengths[k];
    reach = std::max(reach, std::fabs(lengths[k]) + std::fabs(tolerances[k]));
  }
  // Only maxima closer than the longest vector and its tolerance can link: the maxima are put in
  // square cells of that side, and each is compared with those of its cell and the 8 around it, in
  // the order of the list (as a comparison of every pair would take them).
  if (!(reach > 0) || !std::isfinite(reach)) return true;
  std::map<std::pair<long long, long long>, std::vector<int>> cells;
  auto cell_of = [reach](const vettore& p) {
    return std::make_pair(static_cast<long long>(std::floor(p.x / reach)), static_cast<long long>(std::floor(p.y / reach)));
  };
  for (int i = 0; i < count; i++) {
    const vettore p = at(i).position();
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x / reach) < 1e15 && std::fabs(p.y / reach) < 1e15)
      cells[cell_of(p)].push_back(i);
  }
  double pairs = 0;
  for (const auto& [key, members] : cells)
    for (long long dx = -1; dx <= 1; dx++)
      for (long long dy = -1; dy <= 1; dy++) {
        const auto other = cells.find({key.first + dx, key.second + dy});
        if (other != cells.end()) pairs += static_cast<double>(members.size()) * static_cast<double>(other->second.size());
      }
  // Each pair costs a direction and a distance per lattice direction.
  if (!work_bound::fits(work_bound::family::pair_distances, 2.0 * directions * pairs,
                        std::to_string(count) + " maxima with vectors up to " + value_text(reach) + " pixels long",
                        "distances compared"))
    return false;
  std::vector<int> near;
  for (int i = 0; i < count; i++) {
    const vettore p = at(i).position();
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x / reach) < 1e15 && std::fabs(p.y / reach) < 1e15))
      continue;
    const auto key = cell_of(p);
    near.clear();
    for (long long dx = -1; dx <= 1; dx++)
      for (long long dy = -1; dy <= 1; dy++) {
        const auto other = cells.find({key.first + dx, key.second + dy});
        if (other != cells.end()) near.insert(near.end(), other->second.begin(), other->second.end());
      }
    std::sort(near.begin(), near.end());
    for (int j : near) {
      if (try_link(0, i, j, angle_tol[0], length_tol[0])) continue;
      if (try_link(1, i, j, angle_tol[1], length_tol[1])) continue;
      if (directions == 3) try_link(2, i, j, angle_tol[2], length_tol[2]);
    }
  }
  return true;
}

bool max_list::check_angles(const double* angles, const double* lengths, const double* tolerances) {
  return link_search(2, angles, lengths, tolerances);
}

bool max_list::check_angles2(const double* angles, const double* lengths, const double* tolerances) {
  return link_search(3, angles, lengths, tolerances);
}

bool max_list::try_link(int k, int i, int j, double angle_tol, double length_tol) {
  if (i == j || !valid(i) || !valid(j)) return false;
  maximas& a = at(i);
  const maximas& b = at(j);
  const double ea = angle_difference(maximas::direction(a, b), direction_angles[k]);
  if (ea >= angle_tol) return false;
  const double el = std::fabs(maximas::distance(a, b) - direction_lengths[k]);
  if (el >= length_tol) return false;
  const double s = ea / angle_tol + 5 * el / length_tol;
  if (!(a.scores[k] > s) || b.links[k] == i) return false;
  a.links[k] = j;
  a.scores[k] = s;
  std::printf("vicino [%d] di %d e' %d \n", k, i, j);
  return true;
}

int max_list::link(int a, int b, int k) {
  if (!valid(a) || !valid(b) || k < 0 || k > 2) return 0;
  if (at(a).links[k] < 0 && at(b).links[k] != a)
    at(a).links[k] = b;
  else if (at(b).links[k] < 0 && at(a).links[k] != b)
    at(b).links[k] = a;
  return 0;
}

int max_list::find_linking(int m, int k) const {
  if (m == -1) return -1;
  for (int i = 0; i < count; i++)
    if (at(i).links[k] == m) return i;
  return -1;
}

int max_list::repair_links() {
  int made = 0;
  auto assign = [&](int& slot, int value) {
    slot = value;
    if (value != -1) made++;
  };
  for (int i = 0; i < count; i++) {
    int* l = at(i).links;
    if (l[1] == -1 && l[0] != -1) {
      const int a = l[0];
      assign(l[1], find_linking(valid(a) ? at(a).links[1] : -1, 0));
    }
    if (l[0] == -1 && l[1] != -1) {
      const int e = l[1];
      assign(l[0], find_linking(valid(e) ? at(e).links[0] : -1, 1));
    }
    // The cells above and beside: through the maximum that links to i. These need no link of i's
    // own, so a maximum on the lattice's edge (no neighbour in the other direction) is repaired too.
    if (l[1] == -1) {
      const int g = find_linking(i, 0);
      const int h = valid(g) ? at(g).links[1] : -1;
      if (g != -1 && valid(h)) assign(l[1], at(h).links[0]);
    }
    if (l[0] == -1) {
      const int g = find_linking(i, 1);
      const int h = valid(g) ? at(g).links[0] : -1;
      if (g != -1 && valid(h)) assign(l[0], at(h).links[1]);
    }
  }
  std::printf("recovered %d links\n", made);
  return made;
}

void max_list::clear_links(immagini& image) {
  for (int i = 0; i < count; i++)
    for (int k = 0; k < 3; k++) {
      at(i).links[k] = -1;
      at(i).scores[k] = maximas::no_score;
    }
  delete image.overlay_bitmaps[1];
  image.overlay_bitmaps[1] = nullptr;
  image.overlay_flags[2] = 0;
}

void max_list::merge_third_links() {
  for (int i = 0; i < count; i++) {
    int* l = at(i).links;
    if (l[1] < 0 && l[2] >= 0) {
      l[1] = l[2];
      l[2] = -1;
      continue;
    }
    const int b = find_linking(i, 2);
    if (b != -1 && at(b).links[1] < 0 && l[2] >= 0) {
      at(b).links[1] = l[2];
      l[2] = -1;
    }
  }
}

void max_list::set_lattice_vectors(const vettore& v0, const vettore& v1) {
  lattice_vectors[0] = v0;
  lattice_vectors[1] = v1;
  maximas::refine_window = cut((v0 + v1).norm()) / 2;
}

void max_list::draw_links_of(immagini& image, int i, double z) {
  if (!valid(i) || image.overlay_bitmaps[1] == nullptr) return;
  static const gfx::TColor colours[3] = {gfx::clBlue, gfx::clGreen, gfx::clYellow};
  gfx::Canvas& canvas = image.overlay_bitmaps[1]->Canvas();
  const maximas& m = at(i);
  for (int k = 0; k < 3; k++) {
    const int n = m.links[k];
    if (!valid(n)) continue;
    canvas.Pen.Color = colours[k];
    // Where the picture shows the two maxima (elsewhere on a centred display).
    const bool centred = image.centred == 1;
    canvas.MoveTo(cut(stored_to_view(m.pos.y, image.ny, z, centred)), cut(stored_to_view(m.pos.x, image.nx, z, centred)));
    canvas.LineTo(cut(stored_to_view(at(n).pos.y, image.ny, z, centred)),
                  cut(stored_to_view(at(n).pos.x, image.nx, z, centred)));
  }
}

void max_list::draw_links(immagini& image) {
  fresh_links_overlay(image);
  const double z = image.zoom == 0.0 ? 1.0 : image.zoom;
  for (int i = 0; i < count; i++) draw_links_of(image, i, z);
  image.overlay_flags[2] = 1;
}

void max_list::draw_marks(immagini& image, int p, int n, int k) {
  fresh_links_overlay(image)->Canvas().Pen.Color = gfx::clBlue;
  if (!valid(p) || k < 0 || k > 2) return;
  at(p).links[k] = n;
  draw_links_of(image, p, image.zoom == 0.0 ? 1.0 : image.zoom);
  image.overlay_flags[2] = 1;
}

// ---------------------------------------------------------------- indexing

template <class Expand>
int max_list::walk(int start, int check_slot, Expand expand) {
  // Each maximum joins at most one front: a maximum linked to itself, or indices that stay below
  // the unset mark, would otherwise be taken again at every step without end.
  std::vector<char> taken(static_cast<size_t>(count), 0);
  taken[static_cast<size_t>(start)] = 1;
  std::vector<int> front{start}, next;
  while (!front.empty()) {
    next.clear();
    for (int m : front)
      if (!expand(m, next, taken)) return -100;
    for (int t : next)
      if (unset(at(t).indices[check_slot])) {
        std::printf("errore\n");
        at(t).indices[check_slot] = -10010;
      }
    std::printf("extended to %d new points", static_cast<int>(next.size()));
    front.swap(next);
  }
  return 0;
}

namespace {
constexpr size_t front_limit = 999;
}

int max_list::propagate_2sb(int k, int v, int s, int sublattice) {
  if (count == 0) return 0;
  if (s < 0) {
    std::printf("ERRORE index<0!!!");
    s = 0;
  }
  if (s > count - 1) {
    std::printf("ERRORE index>n!!!");
    s = count - 1;
  }
  // The label names the sub-lattice: the one given, or else the parity of the starting index.
  const int other = 1 - k, parity = sublattice >= 0 ? sublattice : std::abs(v % 2);
  at(s).indices[k] = v;
  at(s).label = parity;
  return walk(s, k, [&](int m, std::vector<int>& next, std::vector<char>& taken) {
    const int r = at(m).indices[k];
    const int candidates[4] = {at(m).links[k], at(m).links[other], find_linking(m, other), find_linking(m, k)};
    const int values[4] = {r + 2, r, r, r - 2};
    for (int c = 0; c < 4; c++) {
      const int j = candidates[c];
      if (!valid(j) || !unset(at(j).indices[k]) || taken[static_cast<size_t>(j)]) continue;
      taken[static_cast<size_t>(j)] = 1;
      if (next.size() >= front_limit) return false;
      at(j).indices[k] = values[c];
      at(j).label = parity;
      next.push_back(j);
    }
    return true;
  });
}

int max_list::propagate(int k, int v, int s) {
  if (!valid(s)) return 0;
  const int other = 1 - k;
  at(s).indices[k] = v;
  at(s).label = 1;
  return walk(s, k, [&](int m, std::vector<int>& next, std::vector<char>& taken) {
    const int r = at(m).indices[k];
    const int candidates[4] = {at(m).links[k], at(m).links[other], find_linking(m, other), find_linking(m, k)};
    const int values[4] = {r + 1, r, r, r - 1};
    for (int c = 0; c < 4; c++) {
      const int j = candidates[c];
      if (!valid(j) || !unset(at(j).indices[k]) || taken[static_cast<size_t>(j)]) continue;
      taken[static_cast<size_t>(j)] = 1;
      if (next.size() >= front_limit) return false;
      at(j).indices[k] = values[c];
      at(j).label = 1;
      next.push_back(j);
    }
    return true;
  });
}

namespace {
// Index steps of the three-direction walks when the links give no basis: by link d, then by the
// maximum linking here along d.
constexpr int step_by_link[3][2] = {{1, 0}, {0, -1}, {0, 1}};
}  // namespace

bool max_list::mean_link(int k, vettore& v) const {
  vettore sum;
  int n = 0;
  for (int i = 0; i < count; i++) {
    const int j = at(i).links[k];
    if (!valid(j) || j == i) continue;
    sum = sum + (at(j).pos - at(i).pos);
    n++;
  }
  if (n == 0) return false;
  v = sum / n;
  return true;
}

bool max_list::index_offset(const vettore& d, int q, int sign, int& dh, int& dn) const {
  vettore l0, l1;
  if (!mean_link(0, l0) || !mean_link(1, l1)) return false;
  const double det = l0.x * l1.y - l0.y * l1.x;
  if (!(std::fabs(det) > 1e-9 * l0.norm() * l1.norm())) return false;
  const double a = (d.x * l1.y - d.y * l1.x) / det, b = (l0.x * d.y - l0.y * d.x) / det;
  dh = static_cast<int>(std::lround(q * a));
  dn = static_cast<int>(std::lround(sign * q * b));
  return true;
}

int max_list::propagate3(int s) { return propagate3_steps(0, 0, s, 1); }

int max_list::propagate3_2sb(int v, int s) { return propagate3_steps(v, v, s, 2); }

int max_list::propagate3_steps(int h0, int n0, int s, int q) {
  if (!valid(s)) return 0;
  // The steps of each direction follow from its mean link in the basis of links 0 and 1, so a
  // third direction at any angle (V2 = V1 - V0 on a hexagonal lattice, or -V1) steps consistently.
  int steps[3][2];
  for (int d = 0; d < 3; d++) {
    vettore l;
    if (!mean_link(d, l) || !index_offset(l, 1, -1, steps[d][0], steps[d][1])) {
      steps[d][0] = step_by_link[d][0];
      steps[d][1] = step_by_link[d][1];
    }
  }
  at(s).indices[0] = h0;
  at(s).indices[1] = n0;
  at(s).label = 1;
  return walk(s, 0, [&](int m, std::vector<int>& next, std::vector<char>& taken) {
    for (int d = 0; d < 3; d++) {
      const int h = at(m).indices[0], n = at(m).indices[1];
      const int candidates[2] = {at(m).links[d], find_linking(m, d)};
      const int sense[2] = {1, -1};
      for (int c = 0; c < 2; c++) {
        const int j = candidates[c];
        if (!valid(j) || !unset(at(j).indices[0]) || taken[static_cast<size_t>(j)]) continue;
        taken[static_cast<size_t>(j)] = 1;
        if (next.size() >= front_limit) return false;
        at(j).indices[0] = h + sense[c] * q * steps[d][0];
        at(j).indices[1] = n + sense[c] * q * steps[d][1];
        at(j).label = 1;
        next.push_back(j);
      }
    }
    return true;
  });
}

int max_list::shift_indices(int label, int k, int base) {
  int lowest = 1000;
  for (int i = 0; i < count; i++)
    if (at(i).label == label && at(i).indices[k] < lowest) lowest = at(i).indices[k];
  int highest = 0;
  for (int i = 0; i < count; i++) {
    if (at(i).label != label) continue;
    at(i).indices[k] += base - lowest;
    if (at(i).indices[k] > highest) highest = at(i).indices[k];
  }
  return highest;
}

int max_list::next_unindexed(int from) const {
  for (int i = from < 0 ? 0 : from; i < count; i++)
    if (unset(at(i).indices[0])) return i;
  return -1000;
}

int max_list::nearest_other(int u) const {
  int best = 0;
  double d = 1000.0;
  for (int i = 0; i < count; i++) {
    if (i == u) continue;
    const double e = maximas::distance(at(i), at(u));
    if (e < d) {
      d = e;
      best = i;
    }
  }
  return best;
}

int max_list::kth_nearest(int u, int k) const {
  int found = 0;
  double previous = -1.0;
  for (int pass = 0; pass < k; pass++) {
    double d = 1000.0;
    int best = -1;
    for (int i = 0; i < count; i++) {
      const double e = maximas::distance(at(i), at(u));
      if (e < d && e > previous) {
        d = e;
        best = i;
      }
    }
    if (best < 0) break;
    found = best;
    previous = d;
  }
  return found;
}

int max_list::extend_from(int u) {
  if (!valid(u)) return 0;
  // With no other maximum within reach there is nothing to take indices from.
  bool any = false;
  for (int i = 0; i < count && !any; i++) any = i != u && maximas::distance(at(i), at(u)) < 1000.0;
  if (!any) return 0;
  int b = nearest_other(u);
  for (int k = 2; k <= 4 && at(b).indices[0] < -998; k++) b = kth_nearest(u, k);
  // u takes b's indices plus its offset from b in index steps (half a cell of the other
  // sub-lattice is one step of 2): which corner of u's cell b is depends on the lattice and on the
  // order of the list. Without links to measure the offset with, u sits one step back from b.
  const int q = index_mode == 1 ? 1 : 2, sign = index_mode == 4 ? -1 : 1;
  int dh = -1, dn = -1;
  if (!index_offset(at(u).pos - at(b).pos, q, sign, dh, dn)) dh = dn = -1;
  const int f = at(b).indices[0] + dh, g = at(b).indices[1] + dn;
  switch (index_mode) {
    case 0: {
      // u's sub-lattice is the other one than b's, whatever the parity of the indices it takes.
      const int sublattice = at(b).label == 0 ? 1 : 0;
      propagate_2sb(0, f, u, sublattice);
      propagate_2sb(1, g, u, sublattice);
      break;
    }
    case 1:
      propagate(0, f, u);
      propagate(1, g, u);
      break;
    case 4:
      propagate3_steps(f, g, u, 2);
      break;
    default:
      break;
  }
  return 0;
}

void max_list::index_lattice(int row, int column) {
  if (count == 0) return;
  // A new indexing starts from no indices: pairs left from an earlier one would be taken as
  // already given and be handed out twice; the sub-lattice labels start anew with them.
  clear_indices();
  for (int i = 0; i < count; i++) at(i).label = -1;
  const int s = nearest(row, column);
  switch (index_mode) {
    case 0:
      propagate_2sb(0, 0, s);
      propagate_2sb(1, 0, s);
      break;
    case 1:
      propagate(0, 0, s);
      propagate(1, 0, s);
      break;
    case 3:
      propagate3(s);
      break;
    case 4:
      propagate3_2sb(0, s);
      break;
    default:
      break;
  }
  if (index_mode == 0 || index_mode == 4) {
    index_extent[0] = shift_indices(0, 0, 2);
    index_extent[1] = shift_indices(0, 1, 2);
    // The other sub-lattice starts at the first unindexed maximum after the start, or before it
    // when the start is at the end of the list.
    int u = next_unindexed(s);
    if (u == -1000) u = next_unindexed(0);
    if (u != -1000) extend_from(u);
    if (index_mode == 4) {
      index_extent[0] = shift_indices(1, 0, 2);
      index_extent[1] = shift_indices(1, 1, 2);
    } else {
      // The extent covers both sub-lattices: the second one's indices may reach beyond the first's.
      for (int i = 0; i < count; i++)
        for (int k = 0; k < 2; k++)
          if (!unset(at(i).indices[k]) && at(i).indices[k] > index_extent[k]) index_extent[k] = at(i).indices[k];
    }
  } else if (index_mode == 1 || index_mode == 3) {
    index_extent[0] = shift_indices(1, 0, 0);
    index_extent[1] = shift_indices(1, 1, 0);
  }
}

void max_list::clear_indices() {
  for (int i = 0; i < count; i++) at(i).indices[0] = at(i).indices[1] = maximas::unset_index;
}

void max_list::free_index() {
  for (int i = 0; i < count; i++) at(i).indices[0] = at(i).indices[1] = i;
}

int max_list::find_index(int first, int second) const {
  for (int i = 0; i < count; i++)
    if (at(i).indices[0] == first && at(i).indices[1] == second) return i;
  return -1;
}

int max_list::get_index(int k, int i) const { return valid(i) && k >= 0 && k < 4 ? at(i).indices[k] : maximas::unset_index; }

void max_list::reorder(int p) {
  if (!valid(p)) return;
  const int parity = std::abs(at(p).indices[0] % 2);
  std::vector<char> keep(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; i++) keep[static_cast<size_t>(i)] = std::abs(at(i).indices[0] % 2) == 1 - parity;
  compact(keep, true);
  // Every kept maximum leaves its link scores and label as a fresh one has them, also when
  // nothing was dropped.
  for (int i = 0; i < count; i++) {
    for (double& s : at(i).scores) s = maximas::no_score;
    at(i).label = -1;
  }
}

int max_list::nearest_in_quadrant(int c, const vettore& a, const vettore& b) const {
  int best = -1;
  double d = 1000.0;
  for (int j = 0; j < count; j++) {
    if (j == c) continue;
    const vettore off = at(c).position() - at(j).position();
    if (!(off.dot(a) > 0) || !(off.dot(b) > 0)) continue;
    const double e = off.norm();
    if (e < d) {
      d = e;
      best = j;
    }
  }
  return best;
}

void max_list::pick(int row, int column) {
  if (count == 0) return;
  const int c = nearest(row, column);
  const vettore A = get_maximum(at(c).links[0]) - at(c).position();
  const vettore B = get_maximum(at(c).links[1]) - at(c).position();
  const int t = nearest_in_quadrant(c, A, B);
  if (t < 0 || index_mode != 0) return;
  propagate_2sb(0, at(t).indices[0] - 1, t);
  propagate_2sb(1, at(t).indices[1] - 1, t);
}
