// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch waves of a crystal for one zone axis and one incidence: structure factors of the expanded
// cell, the beams of the zero-order Laue zone, the Hermitian structure matrix solved by LAPACK's
// divide-and-conquer eigensolver, and the waves built from the solution. Also the text forms of
// the two answer files, the crystal file "<crystal>.ug" and the binary result file ".blo".
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "foundation/large_pages.h"

namespace suite {
class answers;
}

namespace suite::bloch {

// The arrays of N^2 elements, in 2 MiB pages.
using complex_array = large_vector<std::complex<double>>;

struct atom_site {
  int Z = 0;
  double occupancy = 1;
  double u = 0;           // rms displacement, angstrom
  double x = 0, y = 0, z = 0;  // fractional
};

struct crystal {
  double kv = 0;
  double a = 0, b = 0, c = 0, alpha = 90, beta = 90, gamma = 90;  // angstrom, degrees
  int space_group = 1;
  int limits[3] = {0, 0, 0};
  std::vector<atom_site> atoms;  // the whole cell
};

// Real and reciprocal bases (rows a, b, c and a*, b*, c*; 1/A without 2 pi) and the cell volume.
struct lattice {
  double real[3][3];
  double recip[3][3];
  double volume;
};
lattice make_lattice(const crystal& c);
// g = h a* + k b* + l c* in 1/A.
void reciprocal_vector(const lattice& L, int h, int k, int l, double g[3]);

// F_g = sum occ f_e(g^2) exp(-2 pi^2 u^2 g^2) exp(-2 pi i g.r), angstrom; false when the
// scattering-factor table lacks an element.
bool structure_factor(const crystal& c, const lattice& L, int h, int k, int l, std::complex<double>& F);

// Relativistic factor of a beam energy in keV.
double gamma_of(double kv);

// ---- nolt1: "input.inp" and the crystal file ----
struct crystal_request {
  std::string project, name;
  int system = 7;  // 1 triclinic .. 7 cubic
  crystal cell;    // atoms as listed (fractional), before expansion
};
// Reads "input.inp"; exits 1 on a malformed answer.
crystal_request read_crystal_request(answers& a);
// Expands the listed atoms by the space group's operators (each listed line on its own, so the
// species of a shared site stay apart); exits 2 without templates or for an unknown group.
crystal expand_cell(const crystal& listed);
// Text of "<crystal>.ug": the cell, the expanded atoms and the structure factors within limits.
std::string crystal_file_text(const crystal& c);
// Parses a crystal file; false with a reason when it is malformed.
bool parse_crystal_file(const std::string& text, crystal& c, std::string& why);

// ---- nolt2 ----
enum class run_kind { plain, wave, bloch_wave };
struct run_request {
  run_kind kind = run_kind::plain;
  std::string project;  // line 1 before any "/"
  std::string name;     // crystal name, or the result name for a Bloch-wave image
  double kv = 0;
  int zone[3] = {0, 0, 1};
  double clc[3] = {0, 0, 0};
  int beams = 0;
  int nx = 0, ny = 0, field = 1;
  int file_index = 0, wave = 0;  // wave image: file index / Bloch wave (from 1); total wave: wave (0 total), depth
  double depth_nm = 0;
};
run_request read_run_request(answers& a);

struct solution {
  int n = 0;
  double kv = 0, gamma_rel = 1, K = 0;
  int zone[3] = {0, 0, 0};
  double clc[3] = {0, 0, 0};
  std::vector<int> hkl;                      // 3 per beam
  std::vector<double> beam_data;             // 6 per beam: g x, y, z, s_g, Re U_g, Im U_g
  std::vector<double> excitation;            // 3 per Bloch wave: Re, Im, |alpha|
  std::vector<double> eigenvalue;            // eV, descending
  std::vector<double> gamma_j;               // 1/A: the wave-vector shift of each Bloch wave
  complex_array vectors;  // row j = Bloch wave j, column g = beam
};

// The first n beams of the zone by increasing |g| (ties in descending h, k, l), (000) first;
// empty when fewer than n exist within |h|, |k|, |l| <= 200.
std::vector<int> zone_beams(const lattice& L, const int zone[3], int n);
// The beams and the Hermitian structure matrix A (column-major, upper triangle filled): A_gg =
// -(|k_t + g|^2 - |k_t|^2), A_hg = U of g_h - g_g, k_t = clc . (a*, b*, c*); exits 3 when the
// zone has fewer than n beams.
void build_structure_matrix(const crystal& c, const int zone[3], const double clc[3], int n, solution& s,
                            complex_array& A);
// Solves the Bloch-wave problem; false when LAPACK fails.
bool solve(const crystal& c, const int zone[3], const double clc[3], int n, solution& s);
// Eigenvalue decomposition of a Hermitian matrix (column-major, overwritten by the eigenvectors
// in its columns); ascending eigenvalues. The LAPACK status (0 on success).
int hermitian_eigen(int n, complex_array& matrix, std::vector<double>& values);
// Threads of the eigensolver's BLAS (the library's own default would take every core).
void set_eigensolver_threads(int n);

// ---- ".blo" ----
// Writes the result file (143 + 108N + 16N^2 bytes) under name; exit 4 on failure.
void write_result_file(const solution& s, const lattice& L, const std::string& name);
// Reads back what write_result_file wrote (eigenvectors from the two matrices); false when the
// length does not match N.
bool parse_result_file(const std::string& bytes, solution& s, std::string& why);
// Listing "<proj>.lst": beams with g, excitation error and U_g, Bloch waves with eigenvalue and
// excitation.
std::string listing_text(const solution& s);

// ---- wave images ----
// "%dxx000.wav" for 0..9, "%dx000.wav" for 10..99, "%d000.wav" otherwise.
std::string wave_file_name(int number);
// Places each beam's coefficient at its pixel (m1 F, m2 F) of an nx x ny grid, where g = m1 b1 +
// m2 b2 in the two shortest independent beams; coefficients on one pixel add. Also the real-space
// field of view (nm) along rows and columns and the angle between those axes (degrees).
struct placement {
  std::vector<std::complex<float>> grid;  // row-major nx x ny
  double field_rows_nm = 0, field_columns_nm = 0, angle_deg = 90;
};
bool place_beams_on(const lattice& L, const solution& s, const std::vector<std::complex<double>>& coefficients,
                    int nx, int ny, int F, placement& out, std::string& why);
// The lattice whose real basis the result file's header holds; false when it has no volume.
bool header_lattice(const std::string& bytes, lattice& L);
// The beam amplitudes of the wave at depth z (angstrom): Bloch wave j alone (from 1) or, for 0,
// their sum.
std::vector<std::complex<double>> amplitudes_at(const solution& s, int wave, double z);
// In place: the real-space wave sum_g c_g exp(2 pi i (i m1 / nx + j m2 / ny)) from the grid.
void to_real_space(std::vector<std::complex<float>>& grid, int nx, int ny);

}  // namespace suite::bloch
