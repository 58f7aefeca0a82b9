// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal unit cell: lattice, asymmetric unit and whole cell, bases, reflections, ".uce" files.
// Lengths in angstrom, angles in degrees; reciprocal vectors in 1/angstrom including 2 pi.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "foundation/vectors.h"
#include "sample/slicelist.h"

// One reflection of the list.
struct refl {
  int h = 0, k = 0, l = 0;
  int mu = 0;             // multiplicity: distinct triples with their Friedel mates (full list only)
  float d_spacing = 0;    // angstrom
  double f_sq = 0;        // squared modulus of the kinematic structure factor
  double f_sq_atoms = 0;  // sum of the atoms' squared scattering factors: the scale of f_sq
  double ext_len = 0;     // extinction length, angstrom
};

class unitcell_cl;
using d_spacing_fn_t = float (unitcell_cl::*)(int h, int k, int l);

class unitcell_cl {
 public:
  float a = 0, b = 0, c = 0;
  float alpha = 90, beta = 90, gamma = 90;
  vect3D a_vec, b_vec, c_vec;
  vect3D a_star, b_star, c_star;
  int n_asym = 0;
  int space_group = 0;
  int n_atoms = 0;
  int setting = 1;
  std::vector<atom_> asym_atoms;  // fractional coordinates
  std::vector<atom_> atoms;       // whole cell, cartesian angstrom
  char hm_symbol[145] = {};
  std::deque<refl> refls;
  double volume = 0;
  // Wavelength (angstrom) of the beam the extinction lengths are for, taken by the caller from the
  // table's energy through beam_wavelength; 0 leaves every extinction length 0.
  double beam_lambda = 0;
  char file_name[101] = {};
  d_spacing_fn_t d_spacing_fn[7];

  unitcell_cl();
  ~unitcell_cl();

  // 0 triclinic, 1 monoclinic, 2 orthorhombic, 3 tetragonal, 4 trigonal, 5 hexagonal, 6 cubic.
  int crystal_system() const;
  // d-spacing in angstrom of (h, k, l); -1 for (0, 0, 0).
  float d_triclinic(int h, int k, int l);
  float d_monoclinic(int h, int k, int l);
  float d_orthorhombic(int h, int k, int l);
  float d_tetragonal(int h, int k, int l);
  float d_trigonal(int h, int k, int l);
  float d_hexagonal(int h, int k, int l);
  float d_cubic(int h, int k, int l);
  // d-spacing through the table entry of this cell's crystal system.
  float d_spacing(int h, int k, int l) { return (this->*d_spacing_fn[crystal_system()])(h, k, l); }

  void set_bases();
  // The reflections with d above 0.5 A, one per family of symmetry-equivalent ones, in the order
  // of falling d. False (after a message, the list unchanged) when the cell has too many.
  bool make_reflections(bool keep_forbidden);
  void structure_factor(int i);
  // Returns a vector normal to the zone (not normalised); the zero vector when the list holds
  // fewer than two non-collinear reflections.
  vect3D zone_reflections(int u, int v, int w, float d_min);
  static vect3D reflection_vector(const unitcell_cl& cell, int i);

  // Returns the result of closing the file (0), -1 when it cannot be created.
  int write_cell_file(const std::string& path);
  // 0 on success; -1 when the file cannot be opened, -2 without a "CELL" line, with a short atom
  // list, a field that is no number or a space group outside 1 to 230 (0, no group yet, is read):
  // the cell is then unchanged.
  int read_cell_file(const std::string& path);
  // "|" cell text as space group 1 (its own group appended): every atom of the whole cell, or the
  // asymmetric unit when the whole cell is not built; the result of closing the file, -1 when it
  // cannot be created.
  int write_txt(const std::string& path);
};

// Appends the lattice-centring copies of the first count atoms (fractional coordinates) by the
// first character of letter (P, F, I, A, B, C, R) and updates count. Returns the array to use
// afterwards (the same one: it grows in place), or nullptr for an unknown letter, count unchanged.
// Eight Doyle-Turner scattering-factor parameters of the symbol as text ending in "|Doyle"; every
// symbol not listed gets the Cu row. The symbol must match exactly.
void doyle_turner_row(const char* symbol, char* text);

// Folds the atoms that share a site into the first one's alternatives: for an atom whose occupancy
// is not 1, the next atoms at its site (as many as lie there later in the list) become its
// alternatives and leave the list.
void collapse_shared_sites(std::vector<atom_>& atoms);

// Whether lengths a, b, c (angstrom) and angles alpha, beta, gamma (degrees) make a cell: finite
// lengths above 0 and up to 1e5 A, angles strictly between 0 and 180 and a positive volume.
bool is_real_cell(double a, double b, double c, double alpha, double beta, double gamma);

std::vector<atom_>* add_centr(const char* letter, std::vector<atom_>* atoms, int& count);
