// SPDX-License-Identifier: GPL-3.0-or-later
// Two-dimensional phase unwrapping by sorting edges by reliability along a non-continuous path.
// The engine works on a W x H float map with x running fastest (index x + W y); the caller owns
// every array and calls the steps in the order of unwrap_phase_map below.
#pragma once

struct unwrap_pixel {
  int turns;                // whole 2 pi turns to add
  int group_size;           // members of the group this pixel heads (heads only)
  float value;              // wrapped value; unwrapped after unwrap_apply_turns
  float reliability;        // the smaller, the more reliable
  unwrap_pixel* head;       // head of the pixel's group
  unwrap_pixel* last;       // on a head: last member of its chain
  unwrap_pixel* next;       // next member of the chain, null at the end
};

struct unwrap_edge {
  float reliability;        // sum of the two pixels' reliabilities
  unwrap_pixel* first;      // the pixel with the smaller x (or y)
  unwrap_pixel* second;
  int turn;                 // -1, 0 or +1
};

// d - 2 pi when d > pi, d + 2 pi when d < -pi, d otherwise (one step).
float wrap_to_pi(float d);
// -1 when a - b > pi, +1 when a - b < -pi, 0 otherwise.
int turn_between(float a, float b);

// Number of edges of a W x H map: (W - 1) H + W (H - 1).
long unwrap_edge_count(int W, int H);

void unwrap_init_pixels(const float* map, unwrap_pixel* pixels, int W, int H);
void unwrap_pixel_reliability(const float* map, unwrap_pixel* pixels, int W, int H);
void unwrap_x_edges(unwrap_pixel* pixels, unwrap_edge* edges, int W, int H);
void unwrap_y_edges(unwrap_pixel* pixels, unwrap_edge* edges, int W, int H);
// Sorts first..last (both included) by ascending reliability, in place.
void unwrap_sort_edges(unwrap_edge* first, unwrap_edge* last);
void unwrap_merge_groups(unwrap_edge* edges, int W, int H);
void unwrap_apply_turns(unwrap_pixel* pixels, int W, int H);
void unwrap_copy_values(const unwrap_pixel* pixels, float* result, int W, int H);

// All the steps in order: result (W x H) = the unwrapped map, determined up to one multiple of 2 pi.
void unwrap_phase_map(const float* map, float* result, int W, int H);
