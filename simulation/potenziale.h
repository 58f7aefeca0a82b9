// SPDX-License-Identifier: GPL-3.0-or-later
// The projected potential of one slice built from a crystal-data file, and its preparation for the
// multislice (scaling, band limit, transmission function, shift, transmission of the probe).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "image/immagini.h"

class Param_cl;
class probe_cl;

// Projected atomic potential (V angstrom) of element Z at radius r (angstrom), interpolated in a
// table of 100 logarithmic radii made once per element. 0 (with a console line) for Z outside
// 1..103, -1 when the scattering-factor table cannot be had.
double vzatomLUT(int Z, double r);

class potenziale : public immagini {
 public:
  // Return codes of the builders besides those of the interfaces: -6 grid not a power of two,
  // -7 truncated or malformed file or an atomic number without scattering factors.
  static constexpr int max_atoms = 100000;

  potenziale();
  // slot 56 x slot 56 complex samples; T slot 0, thermal flag slot 132, repetitions slots 50, 51.
  explicit potenziale(const Param_cl& table);
  ~potenziale();
  potenziale(const potenziale&) = delete;
  potenziale& operator=(const potenziale&) = delete;

  // Sets the fields again and gives the object fresh zeroed complex planes.
  void setup(const Param_cl& table);

  // Reciprocal-space builder (kind 1: real result). 0, -5 cannot open, -1/-2/-3 too many atoms or
  // no scattering factor, -6, -7 (see above).
  int build_reciprocal(const char* path, int kind);
  // Real-space builder from vzatomLUT (kind 2). 0, -4 cannot open, -1/-2/-3 too many atoms, -6, -7.
  int build_real(const char* path, int kind);
  // Magnetic phase map of the file's atoms. 0, -5 cannot open, -7.
  int make_magnetic(const char* path);
  // Structure factor of the stored atoms at integer frequency indices (kx, ky).
  void structure_factor(float kx, float ky, double* re, double* im) const;

  // Multiplies the real plane by sigma(E) 0.001 / (lambda(E) (1 + E / 511)), E in kV.
  void scale_sigma(double E);
  // Clears the spectrum where kx^2 + ky^2 >= fraction / dmax^2. 0, or -1 when the grid cannot be
  // transformed.
  int band_limit(float fraction);
  // Replaces V by exp(i b V) band-limited with the probe's limit; mode 1: b = lambda gamma, else
  // b = sigma(E) 0.001. 0, or -1 when the grid cannot be transformed.
  int transmission(const probe_cl& probe, int mode);
  // target = source times the phase ramp of ix, iy steps; target may be source.
  static void shift(potenziale& target, const potenziale& source, const probe_cl& probe, int ix, int iy);
  // Multiplies the probe's window by the potential taken at the probe's window origin (wrapped).
  static void transmit(const potenziale& potential, probe_cl& probe);

  int n_atoms = 0;             // atoms of the element being added
  int nrx = 1, nry = 1;        // structure-factor replica counts
  std::vector<float> atom_x, atom_y, atom_occ;  // fractional coordinates; only while building
  float T = 300.f;             // kelvin
  float thermal = 1.f;         // 1: thermal displacements on
  int nrep_x = 1, nrep_y = 1, nrep_z = 1;
  double c = 0;                // cell thickness, angstrom
  int grid_nx = 0, grid_ny = 0;
  // Each new potential draws its own seed, and every build advances it: two potentials, or two
  // builds of one, get configurations of their own.
  unsigned thermal_seed = fresh_thermal_seed();
  // A seed no potential of this process was given before (a mixed count, the same in every run).
  static unsigned fresh_thermal_seed();

  // The lines of a crystal-data file and the next one to read.
  struct cell_lines {
    std::vector<std::string> lines;
    std::size_t next = 0;
  };

 private:
  bool grid_refused_ = false;  // slot 56 gave no whole grid count of 2 .. 16384
  float slot56_ = 0;
  struct cell_head {
    double width_x = 0, width_y = 0;
    std::vector<float> sym;  // ax, bx, ay, by per symmetry record
    double dmax = 0, kmax2 = 0;
  };
  void fields_from(const Param_cl& table);
  void fresh_planes(int n);
  void make_real();
  void make_complex();
  int check_grid() const;
  // False when the file cannot be read.
  static bool open_cell(const char* path, cell_lines& in);
  int read_head(cell_lines& f, const char* path, bool repeat, cell_head& head);
  // 1: block read into the atom arrays (Z set), 0: end of the file's blocks, negative: failure code.
  int read_block(cell_lines& f, const char* path, const cell_head& head, int& Z, double& weighted,
                 int code_images, int code_after);
  int replicate(int code);
  void displace(const cell_head& head, unsigned& state);
  void release_atoms();
  // Sums over the replicas of exp(2 pi i (j / n) k) along x for k = 0 .. count_x - 1 and along y
  // for the count_y frequencies in transform order, as (re, im) pairs.
  void replica_factors(int count_x, int count_y, std::vector<double>& fx, std::vector<double>& fy) const;
  // Adds sum_a occ_a exp(2 pi i (x_a kx + y_a ky)) of the stored atoms for the cols frequencies
  // along y (transform order) and kx = 0 .. count[j] - 1 (at most half) into sre/sim[j * half + kx].
  void accumulate_structure_factors(int half, int cols, const int* count, double* sre, double* sim) const;
  std::vector<float> rms_of_;  // rms displacement of each stored atom, angstrom
};
