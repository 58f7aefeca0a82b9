// SPDX-License-Identifier: GPL-3.0-or-later
// An image that also holds a point list (node indices, real positions, values), kept by the main
// window for the whole run. Producers fill the list; the list is drawn as an indexed image (one
// pixel per node) or as a real-size image (a square or disk around each position).
#pragma once

#include <vector>

#include "image/immagini.h"

class dali_im_cl : public immagini {
 public:
  dali_im_cl();
  ~dali_im_cl();
  dali_im_cl(const dali_im_cl&) = delete;
  dali_im_cl& operator=(const dali_im_cl&) = delete;

  int count = 0;  // points of the file (or producer) that filled the list last
  std::vector<double> pos_x, pos_y, values;
  std::vector<int> index_i, index_j;
  bool count_known = false;  // reading an index file keeps count instead of counting lines
  int keep_size = 0;         // the indexed image keeps the physical size set by the producer
  int grid_rows = 0, grid_columns = 0;  // nodes of the producer's grid; 0 when it has none
  double grid_extent[2] = {0, 0};      // its physical size (A)
  int image_nx = 0, image_ny = 0;  // size of the real-size image
  double image_extent[2] = {0, 0};  // its physical size; 0: one unit per pixel

  // Variable file ".ask": header line, point count, ignored line, then "x y value" lines.
  // 0 on success; -1 (with a message, list unchanged) when the file is missing, short or malformed.
  int read_values(const char* path);
  // Coordinate file ".asc": one "i j" line per point; the count is the number of line ends.
  int read_indices(const char* path);
  // Points that carry both indices and a value (the shorter of the two lists when files differ).
  int indexed_points() const;
  // mode 0 no lateral filling, 1 along x, 2 along y, 3 both.
  void make_indexed_image(int mode);
  // shape 0 square, 1 disk, of half width r around each real position.
  void make_realdim_image(int r, int shape);
  // Replaces the whole list by n points with indices and values (producers of indexed images).
  // Sets no grid: the indexed image is sized by the largest indices, 2.82 x 2 per pixel.
  void set_points(int n);
  // After set_points: the points are the nodes of a rows x columns grid of steps dx, dy, drawn as
  // an image of that many pixels and that physical size.
  void set_grid(int rows, int columns, double dx, double dy);

 private:
  void new_plane(int rows, int columns);
  void forget_grid();
  void forget_real_size();
};
