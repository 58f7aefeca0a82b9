// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice type of a layered sample: the fractional positions of the 4 or 8 sites of one cell, the
// three cell factors (edges in units of the lattice constant) and the per-layer tables that stretch
// the spacing between successive atomic planes along the growth direction y.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "sample/matprop.h"

class reticolo {
 public:
  using row = std::array<double, 8>;

  reticolo();

  // Site count, hexagonal flag, sites, layer count with the ezz values, factors and lattice type;
  // neither corrz nor uz nor the stack height nor the materials list.
  void copy_from(const reticolo& src);

  int n_sites() const { return nsites; }
  int n_layers() const { return static_cast<int>(ezz.size()); }
  double site_x(int layer, int site) const;
  double site_y(int layer, int site) const;
  double site_z(int layer, int site) const;
  double site_coord(int axis, int site) const;
  int upper_half(int layer, int site) const;

  void set_sites(const double* x, const double* y, const double* z, int n);
  void set_constants(double ax, double ay, double az);
  void scale_by_constants(float* v, double c) const;
  void scale_by_constants_y(float* v, double c) const;
  double y_factor() const { return stack_height; }

  double ezz_at(int layer, int site) const;
  void set_ezz(double v, int layer, int site);
  void set_corrz(double v, int layer, int site);
  double corrz_at(int layer, int site) const;
  void reset_layers(int n);
  void extend_layers(int n);
  // The layer's ezz values with every digit, comma-separated; text holds at least 201 chars.
  void ezz_row_text(char* text, int layer) const;
  // Tables made anew with `layers` rows, then one line per layer with n ezz values, from line
  // index `first` of lines on (blank lines passed over); returns the number of layer lines read.
  int read_layers(const std::vector<std::string>& lines, size_t first, int n, int layers);
  void write_layers(std::FILE* file) const;

  double spacing(int plane) const;
  void accumulate_z();
  double layer_value(int layer, int site) const;
  double layer_fraction(int layer, int site) const;

  double sx[8] = {}, sy[8] = {}, sz[8] = {};
  double a_x = 0, a_y = 0, a_z = 0;
  int nsites = 4;
  std::vector<row> ezz, corrz, uz;
  double stack_height = 0;
  int hexagonal_flag = 0;
  matproplist materials;
  int lattice_type = 0;

 private:
  void resize_layers(int n);
};

// Built-in lattice type t (0..4); any other t gives type 0.
reticolo builtin_lattice(int t);
