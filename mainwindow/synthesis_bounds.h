// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds on the counts, orders and sizes that the synthesis commands take from their dialogs,
// checked before any work: a count in the millions makes a loop run for hours and a size beyond
// the memory reaches the allocator, whose failure ends the program with every image in it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "platform/ui/application.h"

namespace synthesis_bounds {

// A least of no_least sets no lower bound; no_limit no upper one.
constexpr double no_least = -2147483647.0, no_limit = 1e300;

// True when least <= value <= most; otherwise shows why ("what must be ...") and returns false.
inline bool count_within(double value, double least, double most, const char* what) {
  if (value >= least && value <= most) return true;
  char text[200];
  if (least <= no_least)
    std::snprintf(text, sizeof text, "%s must be at most %.0f on this image", what, most);
  else
    std::snprintf(text, sizeof text, "%s must be from %.10g to %.10g on this image", what, least, most);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// Features placed around a ring (pinholes, sectors, polygon sides, azimuthal orders): beyond the
// pixels around the image's edge they can no longer be told apart.
inline double ring_count_limit(const immagini& image) { return 2.0 * (image.nx + image.ny); }

// Iterations of a phase retrieval: each one transforms the image twice; more than 2^34
// pixel-iterations take hours.
inline double iteration_limit(const immagini& image) {
  const double pixels = std::max(1.0, static_cast<double>(image.nx) * image.ny);
  return std::floor(17179869184.0 / pixels);
}

// A loop whose count the user types must end within about a minute: longer, the window can neither
// be used nor stopped.
constexpr double loop_seconds = 60.0;

// The most iterations that end within loop_seconds when one takes seconds_per_iteration, as
// measured on the operands at hand (at least 1).
inline double largest_iterations(double seconds_per_iteration) {
  return std::max(1.0, std::floor(loop_seconds / std::max(seconds_per_iteration, 1e-9)));
}

// The seconds one iteration takes: iterations(n) runs n iterations on copies of the operands (false
// when it fails, and then so does this, seconds untouched). n doubles from 1 until a run fills about
// 20 ms, so that the set-up of a run and a single pause of the process do not decide the bound.
template <class Iterations>
bool seconds_per_iteration(Iterations&& iterations, double& seconds) {
  using clock = std::chrono::steady_clock;
  for (int n = 1;; n *= 2) {
    const auto start = clock::now();
    if (!iterations(n)) return false;
    const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    if (elapsed >= 0.02 || n >= 1024) {
      seconds = elapsed / n;
      return true;
    }
  }
}

// The seconds one step on a copy of `first` takes: step(w) works on the copy w.
template <class Step>
double seconds_per_step_on_copy(const immagini& first, Step&& step) {
  double seconds = 0;
  seconds_per_iteration(
      [&](int n) {
        for (int k = 0; k < n; k++) {
          immagini w;
          w.assign(first);
          step(w);
        }
        return true;
      },
      seconds);
  return seconds;
}

// How many more images of `bytes` each fit in half the free memory (no limit when it is unknown).
inline double images_that_fit(double bytes) {
  const double memory = available_memory();
  return memory > 0 ? std::floor(0.5 * memory / std::max(1.0, bytes)) : no_limit;
}

// A new real image of rows x columns typed by the user: each side from 1 to 65536 and the whole
// within half the free memory.
inline bool new_image_fits(double rows, double columns, const char* what) {
  if (!count_within(rows, 1, 65536, what) || !count_within(columns, 1, 65536, what)) return false;
  if (images_that_fit(4.0 * rows * columns) >= 1) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s: an image of %.0f x %.0f pixels does not fit in the free memory", what, rows,
                columns);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// A drawn pattern (slit, ring, disc, vortex) that set no pixel lies wholly outside the image or
// has no extent: says so, naming the command, and returns false so that nothing is appended.
inline bool pattern_drawn(const immagini& result, const char* what) {
  for (int i = 0; i < result.nx; i++)
    for (int j = 0; j < result.ny; j++)
      if (result.re[i][j] != 0.0f || (result.type == 2 && result.im != nullptr && result.im[i][j] != 0.0f))
        return true;
  char text[240];
  std::snprintf(text, sizeof text, "%s: the pattern lies outside the image or has no extent: nothing was added", what);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

}  // namespace synthesis_bounds
