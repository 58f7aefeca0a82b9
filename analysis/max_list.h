// SPDX-License-Identifier: GPL-3.0-or-later
// List of intensity maxima: the search on an image, merging of close maxima, edits, marks on the
// image's first overlay, the maxima file, neighbour links along lattice directions with their
// repair and drawing, and lattice indexing by breadth-first walks along the links.
#pragma once

#include <string>
#include <vector>

#include "analysis/imcella.h"
#include "analysis/maximas.h"
#include "analysis/vettore.h"

class dali_im_cl;
class immagini;
class profili;
class proflist;

class max_list {
 public:
  max_list();
  ~max_list();
  max_list(const max_list&) = delete;
  max_list& operator=(const max_list&) = delete;
  // Deep copy of every maximum and setting of the other list.
  void copy_from(const max_list& other);

  // ---- contents ----
  int get_count() const { return count; }
  int get_capacity() const { return capacity; }
  maximas& at(int i) { return maxima[static_cast<size_t>(i)]; }
  const maximas& at(int i) const { return maxima[static_cast<size_t>(i)]; }
  // Appends (row, column, value); grows by 10 slots; returns the new count.
  int add(int row, int column, double value);
  // Drops maximum i, shifting the later ones down with their links, indices and labels; links
  // are renumbered and those to the removed maximum become -1. Outside 0..count-1 nothing happens.
  void remove(int i);
  void remove_in_rect(int left, int top, int right, int bottom);
  void clear();
  // Drops every maximum whose row or column is not above 0; returns the number dropped.
  int drop_cleared();

  // ---- search ----
  void search(immagini& image, int radius, float threshold);
  bool is_local_max(const immagini& image, int row, int column, int radius) const;
  int merge_close(double distance);
  // Refuses (message, -1, nothing added) a radius below one pixel: that ring never leaves the
  // maximum's own pixel.
  int ring_search(immagini& image, float radius);

  // ---- queries ----
  // Nearest maximum closer than 100 pixels (first of equals); `none` when none is.
  int nearest(int row, int column, int none = 0) const;
  // The same for a point (row, column) of the picture as drawn: each maximum is taken where the
  // display shows it (a centred display shows stored pixels elsewhere).
  int nearest_shown(const immagini& image, double row, double column, int none = 0) const;
  vettore get_maximum(int i) const { return i >= 0 && i < count ? maxima[static_cast<size_t>(i)].position() : vettore(); }
  int brightest() const;
  void mean_position(int& row, int& column) const;
  void print() const;
  void print_links() const;

  // ---- marks and masks ----
  void draw_maxima(immagini& image);
  void draw_mark(immagini& image, int row, int column);
  void paint_mask(immagini& image, float radius) const;

  // ---- maxima file: 0 on success; -1 unreadable or malformed (list unchanged), -2 unwritable ----
  int save(const std::string& path) const;
  int load(const std::string& path, immagini& image);
  // The same reading without drawing: appends the file's maxima; used by load.
  int read_file(const std::string& path);

  // ---- links ----
  bool check_angles(const double* angles, const double* lengths, const double* tolerances);
  bool check_angles2(const double* angles, const double* lengths, const double* tolerances);
  bool try_link(int k, int i, int j, double angle_tol, double length_tol);
  int link(int a, int b, int k);
  int repair_links();
  int find_linking(int m, int k) const;
  void clear_links(immagini& image);
  void merge_third_links();
  void set_lattice_vectors(const vettore& v0, const vettore& v1);
  void draw_links(immagini& image);
  void draw_links_of(immagini& image, int i, double zoom);
  void draw_marks(immagini& image, int p, int n, int k);

  // ---- indexing ----
  void set_mode(int mode) { index_mode = mode; }
  void index_lattice(int row, int column);
  // sublattice: the label the walk gives (-1: the parity of v).
  int propagate_2sb(int k, int v, int s, int sublattice = -1);
  int propagate(int k, int v, int s);
  int propagate3(int s);
  int propagate3_2sb(int v, int s);
  int shift_indices(int label, int k, int base);
  int next_unindexed(int from) const;
  int extend_from(int u);
  int nearest_other(int u) const;
  int kth_nearest(int u, int k) const;
  void clear_indices();
  void free_index();
  int find_index(int first, int second) const;
  int get_index(int k, int i) const;
  void reorder(int p);
  void pick(int row, int column);
  int nearest_in_quadrant(int c, const vettore& a, const vettore& b) const;

  // ---- variables of maxima (max_list_vars.cpp) ----
  int fit_positions(immagini& image, int weighting);
  // Parameter 4 + k = the distance to neighbour k, in the image's lengths (rows and columns each
  // at their own pitch; pixels without an image or on one in pixel units).
  void local_distance(int k, const immagini* image = nullptr);
  // Parameter 6 = the value between neighbours; -1 when a sampling point lies outside the image.
  int interspace(const immagini& image);
  void sample_values(const immagini& image);
  // (re, im) at every maximum of a complex image; -1 for a real one.
  int argand_profile(const immagini& image, profili& profile) const;
  int param_profile(profili& profile, int k) const;
  // The map takes the size and extents of `image` (the one the maxima are on now) when given, else
  // those of the image the list was last searched, loaded or filled on.
  void to_dali_points(dali_im_cl& points, int k, const immagini* image = nullptr) const;
  void to_dali_indexed(dali_im_cl& points, int k) const;
  // Parameter 16 = (u2 of the second neighbour - u2) - (u1 of the first neighbour - u1).
  void calc_u();
  // Moves every indexed maximum onto the ideal lattice through the one nearest the region's centre;
  // -1 (nothing moved) when no maximum inside the region has both local distances.
  int make_reference_lattice(int left, int top, int right, int bottom);

  // ---- cell images (max_list_cells.cpp) ----
  int make_cells();
  // Resamples the image into every valid cell; a cell with a corner outside it becomes invalid.
  // Returns the number of valid cells.
  int fill_cells(const immagini& image);
  int cell_image(int k, immagini& out) const;
  int ave_cell_image(int k, immagini& out) const;
  void cell_means(bool hexagon);
  void cell_extremes(int flag);
  int clear_hexagon(int k);
  void fit_cells(proflist& profiles, bool hexagon);
  void average_cells_in_x();
  std::vector<imcella> cells;
  std::vector<imcella> ave_cells;

  double direction_angles[3] = {0, 0, 0};
  double direction_lengths[3] = {0, 0, 0};
  int index_extent[2] = {0, 0};
  vettore lattice_vectors[3];
  int index_mode = 0;
  int three_dirs = 0;
  float min_distance = 0;
  int mark_radius = 0;
  int rows = 0, columns = 0;
  double extent[2] = {0, 0};  // physical size of the image of rows x columns
  double merge_distance = 0;

 private:
  int propagate3_steps(int h0, int n0, int s, int q);
  // Mean offset from a maximum to its neighbour along link k; false when no maximum has one.
  bool mean_link(int k, vettore& v) const;
  // The offset d in index steps of q (rounded): index 0 along the mean link 0, index 1 along the
  // mean link 1 times sign (-1 in the three-direction modes, where link 1 steps the second index
  // down); false without the two links.
  bool index_offset(const vettore& d, int q, int sign, int& dh, int& dn) const;
  int compact(const std::vector<char>& keep, bool reset_links_state);
  bool valid(int j) const { return j >= 0 && j < count; }
  bool link_search(int directions, const double* angles, const double* lengths, const double* tolerances);
  // Breadth-first walk from `start`: `expand` appends the candidates it takes from one front
  // maximum; returns -100 when a front would exceed 999 maxima.
  template <class Expand>
  int walk(int start, int check_slot, Expand expand);

  int count = 0;
  int capacity = 10;
  std::vector<maximas> maxima;
};
