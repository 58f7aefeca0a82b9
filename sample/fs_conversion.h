// SPDX-License-Identifier: GPL-3.0-or-later
// Column-to-atom conversion: turns a layered sample recipe into the two half-cell crystal-data
// files "cella1.dat"/"cella2.dat", a one-cell supercell, a supercell of whole columns with the
// partial occupancies realised at random, a crystal ".at" file and a grid of atom positions.
// Axes: x across the layers, y along the growth direction, z along the beam; lengths in angstrom.
// Every builder and writer works on the state of the last fs_load_sample.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sample/reticolo.h"
#include "simulation/waller_cl.h"

class Sample_cl1;
class Param_cl;
class SliceList;

struct fs_rule {
  int layer = 0, site = 0;
  int z = 0;        // substitute atomic number
  float occ = 0;    // substitute occupancy
};

// The conversion's module state: one per process, built before main and kept until exit.
struct fs_state_t {
  reticolo lattice;                 // copy of the recipe lattice, with the materials list
  waller_cl dw{false};              // Debye-Waller copy (u in angstrom per atomic number)
  float default_dw = 0.05f;         // parameter slot 26 at load time
  float ex = 0, ey = 0, ez = 0;     // cell edges: slot 7 times the lattice factors
  float a0 = 0;                     // lattice constant, slot 7
  int L = 0, n = 0;                 // layers (cell types) and sites per cell
  std::vector<std::vector<int>> Z;      // [layer][site] atomic number, 0 for empty or unknown
  std::vector<std::vector<float>> occ;  // [layer][site] occupancy of the site's own element
  std::vector<fs_rule> rules;
  std::vector<int> kinds;           // distinct non-zero atomic numbers in order of appearance
  int ntot = 0;                     // cells along the beam of the column builder
  std::vector<std::pair<int, float>> waller_list;  // pairs read by fs_read_waller_list
};
extern fs_state_t fs_state;

void fs_load_sample(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W);
void fs_set_waller(const waller_cl& table);
reticolo& fs_lattice();
double fs_lattice_yscale();
void fs_assign_materials(int flag);
// What the materials file cannot give the loaded recipe: empty when every layer whose strain is to
// be found (every layer of a hexagonal stack, flag 1) has its compounds in it; else the file that
// does not open, or the compounds it lacks (such layers would be built unstrained).
std::string fs_materials_fault(int flag);
reticolo& fs_prepare_materials(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W);
// Loads the recipe and writes the two crystal-data files: 0, or -1 when a file cannot be written.
int fs_load_and_dump(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W);
int fs_count_kinds();
int fs_find_rule(int layer, int site);
// The site on the next plane along y: site + 1 within a layer, else the same column's first plane of
// the next layer (layer 0 after the last); in eight-site types sites k and k + 4 share plane k.
void fs_next_site(int layer, int site, int& next_layer, int& next_site);
double dw_of_z(int z);
float b_of_z(int z);
void fs_round_occupancy(int ntot);

// 0, or -1 (with the console line "cannot write ...") when a file cannot be created.
int fs_write_cell_files();
// Number of atoms written into the supercell.
int fs_build_atoms_cell(const Sample_cl1& recipe, SliceList& supercell);
// The most atoms the column builder makes; more gives -1 and leaves the supercell unchanged.
constexpr double max_column_atoms = 20e6;
inline constexpr const char* column_too_large_message =
    "The sample thickness makes columns of more than 20 million atoms: nothing was built";
// fs_build_atoms_columns of a thickness below half a cell: no column, the supercell unchanged.
constexpr int fs_too_thin = -2;
inline constexpr const char* column_too_thin_message =
    "The sample thickness (parameter 2) is less than half a cell along the beam: nothing was built";
int fs_build_atoms_columns(const Sample_cl1& recipe, SliceList& supercell, int limit);
// 0, or -1 when the file cannot be created.
int write_mactempas_at(const char* path, const Param_cl& P, int mac_line_end);
// Number of positions written, or -1 when the file cannot be created, a step is not positive or
// the corners give more than max_grid_positions positions.
constexpr double max_grid_positions = 10e6;
int write_position_grid(const char* path, const float lo[3], const float hi[3], const int axes[3]);
// The pairs of "waller.dat" (the built-in six when it is missing): their count, or -1 (list kept)
// when a line is no pair.
int fs_read_waller_list();
