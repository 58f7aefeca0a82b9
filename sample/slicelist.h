// SPDX-License-Identifier: GPL-3.0-or-later
// The supercell: atoms, the box, its slices and selection, with slicing and the sample/cell files.
// Positions are in angstrom; slices hold reduced coordinates (u, v across the box, w across the slice).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/int_list.h"
#include "foundation/vectors.h"

class atom_;
class periodic_site_grid;
class expansion_trace;
class unitcell_cl;
class immagini;
class Param_cl;

// The microscope lines that close a ".at" crystal file, from the parameter table; E is the line end.
void write_at_microscope(std::FILE* o, const Param_cl& P, const char* E);

// The other species of a shared site: a deep-copied list that costs one pointer when empty,
// which keeps large atom arrays small.
class alternative_list {
 public:
  alternative_list() = default;
  alternative_list(const alternative_list& other);
  alternative_list& operator=(const alternative_list& other);
  alternative_list(alternative_list&&) noexcept = default;
  alternative_list& operator=(alternative_list&&) noexcept = default;

  size_t size() const;
  bool empty() const { return size() == 0; }
  void clear() { list_.reset(); }
  void push_back(const atom_& a);
  atom_& operator[](size_t i);
  const atom_& operator[](size_t i) const;
  atom_* begin();
  atom_* end();
  const atom_* begin() const;
  const atom_* end() const;

 private:
  std::unique_ptr<std::vector<atom_>> list_;
};

// One atom, or one alternative species of a shared site.
class atom_ {
 public:
  char symbol[8] = {};       // one or two letters, often with a blank ("O "); "xx" marks removal
  double x = 0, y = 0, z = 0;  // angstrom (reduced coordinates inside a Slice)
  double dw = 0;             // Debye-Waller value in angstrom, as the sample files carry it
  double occupancy = 1.0;    // fraction of the site held by this species
  alternative_list alternatives;  // the other species of a shared site (deep-copied)

  atom_() = default;
  void copy_from(const atom_& other) { *this = other; }
  // Coordinate i (0 x, 1 y, 2 z).
  double coord(int i) const { return i == 0 ? x : i == 1 ? y : z; }
  double& coord(int i) { return i == 0 ? x : i == 1 ? y : z; }
  int n_alternatives() const { return static_cast<int>(alternatives.size()); }
  void set_pos(const vect3D& p) {
    x = p.x;
    y = p.y;
    z = p.z;
  }
  vect3D get_pos() const { return vect3D(x, y, z); }
  // Copies at most 7 characters of the text into the symbol.
  void set_symbol(const char* text);

  // True when every coordinate differs from the other atom's by at most 0.001.
  bool same_site(const atom_& other) const;
  // Random choice of the species of a shared site: may swap symbol and occupancy with an
  // alternative. r is the uniform draw in [0, 1); the overload without it draws one itself.
  // False when the draw leaves the site empty (r at or above the sum of the occupancies).
  bool pick_alternative();
  bool pick_alternative(float r);
};

inline alternative_list::alternative_list(const alternative_list& other)
    : list_(other.list_ ? std::make_unique<std::vector<atom_>>(*other.list_) : nullptr) {}
inline alternative_list& alternative_list::operator=(const alternative_list& other) {
  if (this != &other) list_ = other.list_ ? std::make_unique<std::vector<atom_>>(*other.list_) : nullptr;
  return *this;
}
inline size_t alternative_list::size() const { return list_ ? list_->size() : 0; }
inline void alternative_list::push_back(const atom_& a) {
  if (!list_) list_ = std::make_unique<std::vector<atom_>>();
  list_->push_back(a);
}
inline atom_& alternative_list::operator[](size_t i) { return (*list_)[i]; }
inline const atom_& alternative_list::operator[](size_t i) const { return (*list_)[i]; }
inline atom_* alternative_list::begin() { return list_ ? list_->data() : nullptr; }
inline atom_* alternative_list::end() { return list_ ? list_->data() + list_->size() : nullptr; }
inline const atom_* alternative_list::begin() const { return list_ ? list_->data() : nullptr; }
inline const atom_* alternative_list::end() const { return list_ ? list_->data() + list_->size() : nullptr; }

// Tolerance of the same-site test, in angstrom (or reduced units for cell coordinates).
constexpr double same_site_tolerance = 0.001;

// The box of a supercell or of a slice.
class geom_ {
 public:
  double lim[3] = {0, 0, 0};   // lower corner along x, y, z (angstrom)
  double size[3] = {0, 0, 0};  // extent along x, y, z
  double th = 0;               // slice thickness along the beam axis
  int perm[3] = {0, 1, 2};     // coordinates shown as horizontal, vertical and beam axis
  int nslices = 0;             // number of slices of the owning supercell
  mat3D cell;                  // crystal cell the supercell came from; rows are the cell vectors

  void copy_from(const geom_& other) { *this = other; }
  // Size along the coordinate that the permutation shows as axis i.
  double size_along(int i) const { return size[perm[i]]; }
  double upper(int i) const { return lim[i] + size[i]; }
  // Sets size i so that the upper limit becomes x; returns the new upper limit.
  double set_upper(int i, double x);
};

// One slice: its atoms in reduced coordinates.
class Slice {
 public:
  std::vector<atom_> atoms;
  int capacity = 1000;               // grows by 500 when full, as the console reports
  std::vector<std::string> types;    // distinct symbols, filled by collect_types

  Slice();
  // Copies the atoms only (capacity = count; the type table is not copied).
  void copy_from(const Slice& other);
  // Appends the atom's symbol and Debye-Waller value at the reduced coordinates (u, v, w).
  void add_atom(const atom_& source, double u, double v, double w);
  int n_atoms() const { return static_cast<int>(atoms.size()); }
  atom_ atom(int i) const { return atoms[i]; }
  int print_count() const;

  // Fills the type table with the distinct symbols in order of first appearance; returns their number.
  int collect_types();
  // Writes the crystal-data file of this slice; 0 on success, -1 when the file cannot be written.
  int write_cella(const std::string& file_name, const geom_& box);
  // Writes the numbered cell file; 0, -1 when it cannot be created, -10 for a box narrower
  // along a0 than along a1.
  int write_cel(const std::string& file_name, const geom_& box);
};

// The supercell.
class SliceList {
 public:
  std::vector<atom_> atoms;    // exactly the atoms in use
  std::vector<Slice> slices;   // rebuilt by every reslicing; its length is box.nslices
  geom_ box;
  int partial = 0;             // 1 after a ".krk" file with an occupancy below 1 was read
  int_list selection;          // indices of selected atoms
  std::string name;            // last sample file read or written (at most 39 characters)

  SliceList() = default;
  SliceList(const SliceList& other) { *this = other; }
  // Copies atoms, box, slices and partial flag (not selection or name); fewer than 2 slices
  // become one slice as thick as the box along the beam.
  SliceList& operator=(const SliceList& other);

  // Atoms become the atoms of the other supercell that lie in its slice k (in angstrom, in their
  // order there), the box the given box; source[i] is atom i's index in the other supercell.
  // Slices stay.
  void from_slice(const SliceList& whole, int k, const geom_& shown_box, std::vector<int>& source);

  int n_atoms() const { return static_cast<int>(atoms.size()); }
  atom_& atom(int i) { return atoms[i]; }
  const atom_& atom(int i) const { return atoms[i]; }
  geom_ get_geom() const { return box; }
  // Replaces the box but keeps the current number of slices.
  void set_geom(const geom_& g);
  // Slice i; an index past the last slice gives the last one (an empty slice when there is none).
  Slice& slice(int i);
  int n_slices() const { return box.nslices; }
  void set_name(const std::string& file_name);

  // Distinct atomic numbers of the atoms in order of first appearance; returns their count.
  int distinct_z(std::vector<int>& out) const;
  // mode 0: some Debye-Waller value equals 0; mode 1: some value is above 1.
  bool dw_check(int mode) const;
  // Every atom's Debye-Waller value becomes table(Z); returns the number of atoms.
  int set_dw_from_table(const std::function<double(int)>& table);
  // Draws one configuration: each shared site takes one species, and an atom whose site is drawn
  // empty leaves the supercell. Returns the number of atoms left.
  int pick_configuration();
  // Joins the partially occupied atoms of one site into one atom with alternatives. Returns -1
  // when no partial file was read, 0 when no two atoms share a site, -2 (said on the console, the
  // list unchanged) when the species of one site add up to more than 1, else the new atom count.
  int group_partial_sites();
  int print_atoms() const;
  int print_slices() const;

  // Slicing and box geometry.
  int reslice(int n);
  int slice_atoms();
  // The slice each atom lies in by the box and the current number of slices; -1 for none.
  std::vector<int> slice_of_atoms() const;
  int box_from_atoms();
  int auto_slice(double period);
  // The most slices automatic slicing cuts; a depth that needs more is not sliced (-1).
  static constexpr int max_auto_slices = 100000;
  // The wave number near k0 of the strongest structure factor along the axis; 0 when there is
  // none (no atoms, or k0 not a finite positive number). inside_window, when given, tells whether
  // the maximum lies inside the scanned window rather than on its first or last wave number.
  double fit_period(double k0, int axis, bool weighted, int nper, bool* inside_window = nullptr) const;
  // Whether p (angstrom) is a period of the atoms' coordinate i: every atom whose coordinate plus p
  // stays within the atoms' range finds an atom there, within 1 % of p or 0.05 A.
  bool is_period_along(int i, double p) const;
  double min_coord(int i) const;
  double max_coord(int i) const;
  double mean_coord(int i) const;
  void delete_end_slice(int which);

  // Crystal-data and numbered cell files. write_cella_files returns the number of slices
  // written, 0 when the supercell is not sliced, -1 (after a message) when a file cannot be
  // written or the supercell repeats along an oblique cell (no file written), and -2 (after a
  // message naming it, no file written) when a sliced atom's symbol is no element: callers stop on
  // any result of 0 or less.
  int write_cella_files();
  // name is reduced in place to its file name (either separator); returns 0, -1 (also for an
  // oblique cell, as above), -10 or -2 (an unknown element, as above).
  int write_cel_files(std::string& name);

  // Sample files. Readers return 0 or -1; on -1 the supercell is left as it was.
  int read_krk(const std::string& file_name);
  int write_krk(const std::string& file_name, int flag = 0);
  // The same file, leaving the supercell's name as it is (a program's input written by a run).
  int write_krk_file(const std::string& file_name) const;
  // units: 0 angstrom, 1 nm, 2 um; skip_xyz / skipname: tokens before the position / the symbol.
  int read_coords(const std::string& file_name, int units, int skip_xyz, int skipname);
  int write_xyz(const std::string& file_name);
  // Number of atoms of a count header at the top of the open file; 0 for none, -1 when the file
  // ends within the header.
  // title, when given, receives the line after the count.
  static int read_count_header(std::FILE* file, std::string* title = nullptr);

  // ---- Space-group expansion and supercell operations ----
  // Fills this supercell and the cell's whole-cell atoms from the cell's asymmetric unit and the
  // operators of "templato.txt" in the DOZERU folder. 0; -1 without the templates; -2 when the
  // file ends right after the block's last operator or the block gives no atom; -3 when the
  // templates hold no block for the group and setting; -4 for a centring letter not known. On any
  // failure the supercell and the cell's whole-cell atoms are unchanged.
  int expand_space_group(unitcell_cl& cell);
  // The whole cell of a rhombohedral group on rhombohedral axes from its asymmetric unit
  // (fractional), through the templates' hexagonal operators; false when they are missing.
  bool expand_rhombohedral_axes(const std::vector<atom_>& asym, int group);
  // True when one of the first n atoms is at the atom's site.
  bool has_site_before(const atom_& a, int n) const;
  // Lower limits 0 and axes (0, 1, 2): the box of a cell just expanded.
  void reset_cell_box_origin();

  void set_atom(int i, const atom_& a);
  atom_ take_atom(int i);
  void clear_selection();
  // Regions: lower corner L, upper corner U. Selection mode 0 inside, 1 outside; shape 0 box,
  // 1 sphere, 2 cylinder along z limited to [Lz, Uz].
  int select_shape(const double L[3], const double U[3], int mode, int shape);
  int move_selection(const vect3D& v);
  int substitute_random(const char* old_symbol, const char* new_symbol, double p);
  int substitute_regular(const char* old_symbol, const char* new_symbol, double f);
  int remove_marked();
  // Deletion mode 1 deletes the atoms outside the region, 0 those inside; others nothing.
  int delete_box(const double L[3], const double U[3], int mode);
  int delete_sphere(const double L[3], const double U[3], int mode);
  int delete_cylinder(const double L[3], const double U[3], int mode);
  int delete_hexagon(const double L[3], const double U[3], int mode);
  // Up to 12 facet directions (more are ignored); zero directions are refused (ignored).
  int delete_polyhedron(const double L[3], const double U[3], const vect3D* directions, int count, int mode);
  int delete_by_mask(const immagini& image, int mode);
  int remove_duplicates();
  void shift_to_zero(const geom_& g);
  void tilt(double tx, double ty);
  void rotate_euler(double a1, double a2, double a3);
  void replicate(const SliceList& s, int nx, int ny, int nz);
  // V: rows are the translation vectors.
  void replicate_vectors(const SliceList& s, int nx, int ny, int nz, const mat3D& V);
  void replicate_in_box(const SliceList& s, int nx, int ny, int nz, const mat3D& V, const double L[3],
                        const double U[3]);
  void fivefold(const SliceList& s, int lower_mode, int extra, const vect3D& Q);
  void mirror(const SliceList& s, int lower_mode, int k, const vect3D& Q);
  int extract_tile(const SliceList& s, double x0, double x1, double y0, double y1);
  int add_crystal(const SliceList& s, const vect3D& shift);
  int add_crystal_checked(const SliceList& s, const vect3D& shift, double d);
  void box_statistics(const double L[3], const double U[3]) const;
  void occupancy_statistics(const double L[3], const double U[3]) const;
  // point holds x, y; moved to the mean of the atoms within tol along x and y.
  void refine_to_atoms(double point[2], double tol) const;
  // ---- end of space-group expansion and supercell operations ----

  // ---- Distortions of the atom positions (sample/supercell_distort.cpp); the box stays ----
  // Every atom x = fx x, y = fy y, z = fz z.
  void scale_positions(double fx, double fy, double fz);
  // Every atom y += k1 x, then x += k2 y with the new y.
  void shear(double k1, double k2);
  // Every atom x += f ux(x, y, 0), y += f uy(x, y, 0); both components are taken before the move.
  void add_displacement_field(const std::function<double(const double p[3], int component)>& field, double f);
  // Every atom moves by s times three Gaussian draws on the seed, then is wrapped into the box
  // along each axis of positive size.
  void random_displacement(float s, unsigned seed);
  // Every atom whose symbol equals the name exactly pulls every other atom j by s (r_i - r_j)/d^3.
  void push_from_atoms(float s, const char* name);
  // Every atom x += A f(k z / Lz) with k = (2 - half) pi n, f sin or cos. -1 (nothing moved)
  // when the box has no size along z.
  int harmonic_displacement(float A, int n, bool cosine, int half);
  // Bends the slab about an axis parallel to y at x = -R, R = Lx A, through 2 atan2(Lz/2, R).
  // -1 (nothing moved) when the box has no size along z.
  int bend(float A);

  // ---- Crystal files of other programs (sample/crystal_files.cpp, sample/cif_reader.cpp) ----
  // Each returns -1 after a console line when the file cannot be opened or holds too little to
  // read; the supercell (and the cell) are then unchanged.
  // ".at" crystal file: cell, asymmetric unit and operators; 0 or -1.
  int read_at(const std::string& file_name);
  // line_end_cr: "\r" line ends. 0, or -1 when the file cannot be written.
  int write_at(const std::string& file_name, int line_end_cr, const Param_cl& P);
  // Paired ".vf0" (types) / ".vff" (positions); 0, or -1 (a short ".vf0" keeps the atoms read).
  int read_vff(const std::string& file_name);
  // "|" cell text into the cell and the supercell: 0, or -1 when it cannot be read or ends before
  // its lattice lines (fractional positions without lengths).
  int read_txt_cell(const std::string& file_name, unitcell_cl& cell);
  // CIF into the cell and the supercell: 0; 1 when the space group was not found; -1 for a file
  // without atom sites or cell (not supported).
  int read_cif(const std::string& file_name, unitcell_cl& cell);
  // Fractional cell atoms: the supercell's atoms become cartesian through the cell matrix, the
  // cell gets a copy and its bases, the box the matrix and its diagonal as sizes.
  void finish_cell(unitcell_cl& cell);
  // Appends every image of the work atoms under the operators (fractional, brought into [0, 1)),
  // each site once.
  void expand_with_operators(const std::vector<atom_>& work, const std::vector<std::string>& operators);
  // Appends the image of every work atom under one operator, wrapped into the cell, unless an atom
  // already stands at that site (0 and 1 count as one plane). shown is the operator's console text.
  void add_operator_images(const std::vector<atom_>& work, const std::string& op, const char* shown);
  // The same with the kept sites indexed, and the console trace bounded, by the caller across the
  // operators of one expansion.
  void add_operator_images(const std::vector<atom_>& work, const std::string& op, const char* shown,
                           periodic_site_grid& kept, expansion_trace& trace);
};

// The part of a path after the last '/' or '\\' (the path itself when nothing follows it).
std::string file_name_part(const std::string& path);

// Lengths of the leading run of white space / of non-white characters; both stop at the end.
// The slice thickness (angstrom) of a box fitted to atoms that hold no repeat.
inline constexpr double default_slice_thickness = 1.41325;

int leading_space_len(const char* text);
// True, after a message naming file_name and holder (such as "a .krk file"), when the supercell
// repeats along an oblique cell that a file holding a rectangular box cannot keep.
bool oblique_cell_refused(const std::vector<atom_>& atoms, const geom_& box, const std::string& file_name,
                          const char* holder);
// Whether each edge of the box (its size along x, y, z) is a translation of the crystal the atoms
// form with the box's cell: every site, moved by it, lands on a site of its element.
bool box_edges_repeat_crystal(const std::vector<atom_>& atoms, const geom_& box);
int leading_token_len(const char* text);
