// SPDX-License-Identifier: GPL-3.0-or-later
// Ball model of the supercell, kept by the main window for the whole run: every atom becomes a
// shaded grey disc, drawn far to near after the view rotation and a central perspective, into a
// 480 x 480 picture. It also keeps the slice generator's selection box, so that the box survives
// between openings of that window, and answers the picture-to-model questions of its mouse.
//
// The picture shows the view frame (every position r at M^T r, M = Rz(phi) Rx(theta) Rz(psi)) as
// seen by a viewer at +z: the rotated x runs down the rows and the rotated y to the right along the
// columns, so down x right points at the viewer and the picture is not mirrored. The simulated
// images of the same supercell lay x down the rows and y along the columns too.
#pragma once

#include <vector>

#include "foundation/vectors.h"
#include "sample/slicelist.h"

class modello {
 public:
  modello();
  ~modello();
  modello(const modello&) = delete;
  modello& operator=(const modello&) = delete;

  // Number of auxiliary points after the atoms: box corners 0-7, cell rows 8-10, origin 11,
  // 12, direction 13, unit axes 14-16, 17-19.
  static constexpr int aux_count = 20;

  int width = 0, height = 0;
  std::vector<int> point_flag;
  // Angstrom when loaded; after render px and py are picture fractions along the columns and down
  // the rows, pz the depth in the view frame (larger is nearer the viewer).
  std::vector<float> px, py, pz;
  std::vector<float> size_factor;      // relative ball size; 0 hides the point
  float distance = 1000;               // viewing distance of the perspective (angstrom)
  float radius_factor = 0.05f;         // ball radius as a fraction of the picture
  double phi = 0, theta = 0, psi = 0;  // view angles (radians)
  float scale = 0, xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // results of the last render
  int origin_index = 0;
  int n_points = 0;
  int n_aux = aux_count;
  int capacity = 0;
  std::vector<int> pixels;             // height rows of width grey values 0..255
  std::vector<int> point_index;        // atom index; auxiliary point k carries k - 20
  float unit = 1.0f;
  double box_lo[3] = {0, 0, 0}, box_hi[3] = {0, 0, 0};  // the slice generator's selection box
  int inside_only = 0;                 // 1: atoms outside the box are hidden
  geom_ geometry;
  int first_axis_point = 8, first_unit_point = 14;

  // Grey value at picture row r, column c (0 outside or before the first load).
  int pixel(int r, int c) const;

  void load(const SliceList& list, const geom_& geom);
  // Points 8-10 from the matrix rows, point 13 from direction d1 row0 + d2 row1 + d3 row2.
  void set_axes(const geom_& geom, const float direction[3]);
  void set_box_corners();
  // which 1 phi, 2 theta, other psi; clears the auxiliary points except the unit axes and box.
  void set_angle(int which, double degrees, const SliceList& list);
  void set_angles(double phi_, double theta_, double psi_, const SliceList& list);
  void set_distance(float value, const SliceList& list);
  void set_radius(float value, const SliceList& list);
  // False (nothing drawn) when a point lies at or behind the eye: the viewing distance must exceed
  // the model's depth towards the viewer.
  bool render();
  // Atom index of the disc seen at pixel (x, y): the nearest of the drawn discs that cover it, the
  // one drawn last (an auxiliary point gives a negative value); -1 for none; -2 when the picture
  // has no size.
  int pick(int x, int y) const;
  // Adds the atoms drawn strictly inside the rectangle (x columns, y rows); returns how many.
  int select_rect(int_list& selection, int x0, int y0, int x1, int y1) const;
  // Model coordinate (axis 0 x, 1 y, 2 z, in angstrom) of the point drawn at pixel (column, row)
  // of the last render, taken in the plane through the model's centre that faces the viewer.
  // 1.0 with "no point !!!!!" when nothing is loaded; 0 before the first render.
  double pixel_to_length(int axis, float column, float row) const;
  // Model direction of a picture displacement of d_column columns and d_row rows, for the view
  // frame's axes frame_x = M e1 (down the rows) and frame_y = M e2 (along the columns).
  static vect3D picture_direction(const vect3D& frame_x, const vect3D& frame_y, double d_column, double d_row);
  // Pixel (column, row) of the auxiliary point with code c = 20 - k; its index or -1.
  int aux_pixel(int code, int out[2]) const;
  // Writes "modello.bmp" (8-bit grey) in the current folder; 1 on success.
  int save_bitmap() const;

 private:
  // Atom positions (and size factors) from the list.
  void load_atoms(const SliceList& list);
  // Draws the disc and returns its radius in pixels (0 when nothing is drawn).
  int ball(float x, float y, float r);
  // Drawn centre pixel of point i: column, row.
  void drawn_centre(int i, int& column, int& row) const;
  // The one mapping between the view frame and the picture, fixed by the last render. A picture
  // fraction f is the pixel f (max(width, height) - 1); projected coordinates (rotated x and y over
  // the distance to the eye) go to fractions down the rows and along the columns.
  int fraction_to_pixel(float f) const;
  float pixel_to_fraction(float p) const;
  void projected_to_fraction(double x, double y, float& column, float& row) const;
  vect3D pixel_to_model(float column, float row) const;
  mat3D view;                              // M of the last render
  double centre[3] = {0, 0, 0};            // model point at the middle of the picture's ranges
  float offset_row = 0, offset_column = 0;  // centring of the drawing along the rows and columns
  std::vector<int> drawn_radius;     // per point of the last render, in drawing order (pixels)
  std::vector<int> rank_of_z;        // size rank by atomic number (index Z)
  int n_elements = 0;
};
