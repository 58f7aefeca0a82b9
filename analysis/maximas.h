// SPDX-License-Identifier: GPL-3.0-or-later
// One intensity maximum: its position, 26 parameter slots that later commands fill, its neighbour
// links with their scores, its lattice indices and a sub-lattice label, and the refinements that
// move it onto the best nearby position of an image.
#pragma once

#include <functional>

#include "analysis/vettore.h"

class immagini;
class profili;

class maximas {
 public:
  static constexpr int param_count = 26;
  static constexpr int link_slots = 4;   // directions 0, 1, 2; slot 3 is never used
  static constexpr double no_score = 1000.0;
  static constexpr int unset_index = -1000;

  // Half the length of the sum of the two lattice vectors last given to a list (whole pixels);
  // sizes the profiles of fit_position and cut_profile.
  static int refine_window;
  // Name of parameter slot k (14 characters, blank padded); "" outside 0..25.
  static const char* param_name(int k);

  maximas() = default;
  ~maximas() = default;
  // A copy takes every field (lists grow by copying whole slots).
  maximas(const maximas& other) = default;
  // Copies the position and the parameters only: links, scores, indices and label belong to the
  // slot of a list and stay.
  maximas& operator=(const maximas& other);

  // Position (row, column) and parameter 0 = value; nothing else changes.
  void set(int row, int column, double value);
  void set(int row, int column, double value, double unused) { (void)unused, set(row, column, value); }
  // The position truncated toward zero: x row, y column.
  void pixel(int& row, int& column) const;
  vettore position() const { return pos; }
  void set_position(const vettore& p) { pos = p; }
  vettore saved_position() const { return {params[1], params[2]}; }
  void save_position();
  void clear_position() { pos = vettore(0.0, 0.0); }
  double get_param(int k) const { return k >= 0 && k < param_count ? params[k] : 0.0; }
  void set_param(int k, double v) {
    if (k >= 0 && k < param_count) params[k] = v;
  }
  bool brighter_than(const maximas& other) const { return params[0] > other.params[0]; }

  static double distance(const maximas& a, const maximas& b) { return (a.pos - b.pos).norm(); }
  static double saved_distance(const maximas& a, const maximas& b) {
    return (a.saved_position() - b.saved_position()).norm();
  }
  static double direction(const maximas& a, const maximas& b) { return (a.pos - b.pos).angle(); }

  // A sample of an image at (row, column); NaN where there is none (outside the image or region).
  using sampler = std::function<double(int, int)>;
  // The centroid of the spot at or near (row, column) of `value`: the window is the square of
  // +-n about the brightest sample within +-n of (row, column), both edges included, so it is
  // symmetric about the maximum. The spot is the peak and the samples joined to it (side or corner)
  // that stand above the level a quarter of the way from the window's background (its median) to
  // the peak; each weighs what it stands above that level, so a sample enters the sum smoothly. The
  // background thus weighs nothing whatever its sign (a logarithmic display's empty pixels), and
  // neither do noise apart from the spot or another spot at the window's edge. A sample of -inf is
  // empty (the logarithm of nothing): it counts as background. False, with the outputs untouched,
  // when the window has no sample or is flat.
  static bool spot_centroid(const sampler& value, int row, int column, int n, double& out_row, double& out_column);
  // The values `image` shows at pixel (row, column) of the layout it is shown in: its displayed
  // component, as a logarithm when it shows logarithms, half a period shifted when it is shown
  // centred (as the view draws it). NaN outside the image.
  static sampler shown_values(const immagini& image);
  // Moduli of `image` at its stored pixels (their logarithms with log_flag 1, -inf where the
  // modulus is not above 0), inside its region of interest when it has one.
  static sampler region_moduli(const immagini& image, int log_flag);

  // Refinements. Each moves the maximum (except ring_brightest) and returns its new position.
  // to_brightest, centroid5 and centroid take and give pixels (row, column) of the layout the image
  // is shown in (shown_values); callers turn view positions into pixels with the zoom first.
  vettore to_brightest(immagini& image, const vettore& start);
  vettore centroid5(immagini& image);
  vettore centroid(immagini& image, float n);
  // From view coordinates (divided by the zoom) to the spot centroid of region_moduli in image
  // pixels within +-h. found (when given) tells whether there was a spot to take the centroid of;
  // without one the maximum stays at its pixel.
  vettore centroid_units(const immagini& image, float h, int log_flag, bool* found = nullptr);
  // The brightest point on the circle of radius r about the maximum; moves nothing.
  vettore ring_brightest(const immagini& image, float r) const;
  // Parabola fits along the column and the row; returns 1.
  int fit_position(const immagini& image, int weighting);
  // Summed profile from a to b (row, column points); run width 3 for wide refinement windows.
  profili cut_profile(const immagini& image, const vettore& a, const vettore& b) const;

  vettore pos{0.0, 0.0};
  double params[param_count] = {};
  int links[link_slots] = {-1, -1, -1, -1};
  double scores[link_slots] = {no_score, no_score, no_score, no_score};
  int indices[4] = {unset_index, unset_index, unset_index, unset_index};
  int label = -1;
};
