// SPDX-License-Identifier: GPL-3.0-or-later
// Reliability-sorted two-dimensional phase unwrapping: pixels get a reliability from their wrapped
// second differences, edges between neighbours are sorted by the sum of their pixels' values, and
// pixels are gathered into groups edge by edge, each group carrying the turns of its members.
#include "processing/phase_unwrap_2d.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>


namespace {
const float pi_f = 3.1415927f;
const float two_pi_f = 6.2831855f;
}  // namespace

float wrap_to_pi(float d) {
  if (d > pi_f) return d - two_pi_f;
  if (d < -pi_f) return d + two_pi_f;
  return d;
}

int turn_between(float a, float b) {
  const float d = a - b;
  if (d > pi_f) return -1;
  if (d < -pi_f) return 1;
  return 0;
}

long unwrap_edge_count(int W, int H) {
  if (W < 1 || H < 1) return 0;
  return static_cast<long>(W - 1) * H + static_cast<long>(W) * (H - 1);
}

void unwrap_init_pixels(const float* map, unwrap_pixel* pixels, int W, int H) {
  const long n = static_cast<long>(W) * H;
  for (long k = 0; k < n; k++) {
    unwrap_pixel& p = pixels[k];
    p.turns = 0;
    p.group_size = 1;
    p.value = map[k];
    // The run-time generator, seeded with the time at start: border edges sort in random order.
    p.reliability = static_cast<float>(9999999 + std::rand() % 32768);
    p.head = &p;
    p.last = &p;
    p.next = nullptr;
  }
}

void unwrap_pixel_reliability(const float* map, unwrap_pixel* pixels, int W, int H) {
  auto v = [&](int x, int y) { return map[x + static_cast<long>(W) * y]; };
  for (int y = 1; y <= H - 2; y++)
    for (int x = 1; x <= W - 2; x++) {
      const float c = v(x, y);
      const float h = wrap_to_pi(v(x - 1, y) - c) - wrap_to_pi(c - v(x + 1, y));
      const float vv = wrap_to_pi(v(x, y - 1) - c) - wrap_to_pi(c - v(x, y + 1));
      const float d1 = wrap_to_pi(v(x - 1, y - 1) - c) - wrap_to_pi(c - v(x + 1, y + 1));
      const float d2 = wrap_to_pi(v(x + 1, y - 1) - c) - wrap_to_pi(c - v(x - 1, y + 1));
      const float hh = h * h, vs = vv * vv, e1 = d1 * d1, e2 = d2 * d2;
      pixels[x + static_cast<long>(W) * y].reliability = hh + vs + e1 + e2;
    }
}

namespace {
void set_edge(unwrap_edge& e, unwrap_pixel* a, unwrap_pixel* b) {
  e.first = a;
  e.second = b;
  e.reliability = a->reliability + b->reliability;
  e.turn = turn_between(a->value, b->value);
}
}  // namespace

void unwrap_x_edges(unwrap_pixel* pixels, unwrap_edge* edges, int W, int H) {
  long k = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W - 1; x++) {
      unwrap_pixel* p = pixels + x + static_cast<long>(W) * y;
      set_edge(edges[k++], p, p + 1);
    }
}

void unwrap_y_edges(unwrap_pixel* pixels, unwrap_edge* edges, int W, int H) {
  long k = W > 0 ? static_cast<long>(W - 1) * H : 0;
  for (int y = 0; y < H - 1; y++)
    for (int x = 0; x < W; x++) {
      unwrap_pixel* p = pixels + x + static_cast<long>(W) * y;
      set_edge(edges[k++], p, p + W);
    }
}

namespace {

// Median-of-three pivot of L..R; false when every edge of the range has one reliability.
bool pick_pivot(const unwrap_edge* e, long L, long R, float& pivot) {
  float a = e[L].reliability, b = e[L + (R - L) / 2].reliability, c = e[R].reliability;
  if (a > b) std::swap(a, b);
  if (a > c) std::swap(a, c);
  if (b > c) std::swap(b, c);
  if (a < b) {
    pivot = b;
    return true;
  }
  if (b < c) {
    pivot = c;
    return true;
  }
  const float first = e[L].reliability;
  for (long k = L + 1; k <= R; k++)
    if (e[k].reliability != first) {
      pivot = e[k].reliability > first ? e[k].reliability : first;
      return true;
    }
  return false;
}

// Edges below the pivot to the front; returns the first index of the part at or above it.
long split_edges(unwrap_edge* e, long L, long R, float pivot) {
  long i = L, j = R;
  while (i <= j) {
    while (i <= R && e[i].reliability < pivot) i++;
    while (j >= L && e[j].reliability >= pivot) j--;
    if (i < j) {
      std::swap(e[i], e[j]);
      i++;
      j--;
    }
  }
  return i;
}

}  // namespace

namespace {

void sort_range(unwrap_edge* first, unwrap_edge* last) {
  if (first == nullptr || last == nullptr || last <= first) return;
  // The smaller part is sorted by recursion and the larger by the loop, which bounds the stack;
  // the two parts are disjoint, so the order of equal edges is that of plain recursion.
  long L = 0, R = last - first;
  unwrap_edge* e = first;
  while (L < R) {
    float pivot;
    if (!pick_pivot(e, L, R, pivot)) return;
    const long p = split_edges(e, L, R, pivot);
    if (p <= L || p > R) {
      // No split (cannot happen once NaN is set aside): a plain sort ends the range.
      std::stable_sort(e + L, e + R + 1,
                       [](const unwrap_edge& a, const unwrap_edge& b) { return a.reliability < b.reliability; });
      return;
    }
    if (p - 1 - L < R - p) {
      if (L < p - 1) sort_range(e + L, e + p - 1);
      L = p;
    } else {
      if (p < R) sort_range(e + p, e + R);
      R = p - 1;
    }
  }
}

}  // namespace

void unwrap_sort_edges(unwrap_edge* first, unwrap_edge* last) {
  if (first == nullptr || last == nullptr || last <= first) return;
  // Reliabilities that are not numbers compare with nothing and would defeat every pivot: they
  // go to the end (in their order) and the numbers ahead of them are sorted.
  unwrap_edge* end = last + 1;
  if (std::any_of(first, end, [](const unwrap_edge& e) { return e.reliability != e.reliability; }))
    end = std::stable_partition(first, end, [](const unwrap_edge& e) { return e.reliability == e.reliability; });
  if (end - first >= 2) sort_range(first, end - 1);
}

void unwrap_merge_groups(unwrap_edge* edges, int W, int H) {
  const long n = unwrap_edge_count(W, H);
  for (long k = 0; k < n; k++) {
    unwrap_edge& e = edges[k];
    unwrap_pixel* p1 = e.first;
    unwrap_pixel* p2 = e.second;
    if (p1->head == p2->head) continue;
    if (p2->next == nullptr && p2->head == p2) {
      unwrap_pixel* h = p1->head;
      h->last->next = p2;
      h->last = p2;
      h->group_size++;
      p2->head = h;
      p2->turns = p1->turns - e.turn;
    } else if (p1->next == nullptr && p1->head == p1) {
      unwrap_pixel* h = p2->head;
      h->last->next = p1;
      h->last = p1;
      h->group_size++;
      p1->head = h;
      p1->turns = p2->turns + e.turn;
    } else {
      unwrap_pixel* h1 = p1->head;
      unwrap_pixel* h2 = p2->head;
      unwrap_pixel *keep, *join;
      int delta;
      if (h1->group_size > h2->group_size) {
        keep = h1;
        join = h2;
        delta = p1->turns - e.turn - p2->turns;
      } else {
        keep = h2;
        join = h1;
        delta = p2->turns + e.turn - p1->turns;
      }
      keep->last->next = join;
      keep->last = join->last;
      keep->group_size += join->group_size;
      for (unwrap_pixel* q = join; q != nullptr; q = q->next) {
        q->head = keep;
        q->turns += delta;
      }
    }
  }
}

void unwrap_apply_turns(unwrap_pixel* pixels, int W, int H) {
  const long n = static_cast<long>(W) * H;
  for (long k = 0; k < n; k++) pixels[k].value += two_pi_f * static_cast<float>(pixels[k].turns);
}

void unwrap_copy_values(const unwrap_pixel* pixels, float* result, int W, int H) {
  const long n = static_cast<long>(W) * H;
  for (long k = 0; k < n; k++) result[k] = pixels[k].value;
}

void unwrap_phase_map(const float* map, float* result, int W, int H) {
  if (W < 1 || H < 1) return;
  // The pixel and edge arrays are kept for the next call on this thread: fresh memory for them
  // costs more than the unwrapping's own work on large maps (every page is faulted in anew).
  thread_local std::vector<unwrap_pixel> pixels;
  thread_local std::vector<unwrap_edge> edges;
  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  const size_t m = static_cast<size_t>(unwrap_edge_count(W, H));
  if (pixels.size() < n) pixels.resize(n);
  if (edges.size() < m) edges.resize(m);
  unwrap_init_pixels(map, pixels.data(), W, H);
  unwrap_pixel_reliability(map, pixels.data(), W, H);
  unwrap_x_edges(pixels.data(), edges.data(), W, H);
  unwrap_y_edges(pixels.data(), edges.data(), W, H);
  if (m > 0) unwrap_sort_edges(edges.data(), edges.data() + m - 1);
  unwrap_merge_groups(edges.data(), W, H);
  unwrap_apply_turns(pixels.data(), W, H);
  unwrap_copy_values(pixels.data(), result, W, H);
}
