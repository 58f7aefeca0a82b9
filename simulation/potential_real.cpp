// SPDX-License-Identifier: GPL-3.0-or-later
// The real-space potential builder with its per-element table of projected potentials, and the
// magnetic phase map.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/number_utils.h"
#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "sample/element_table.h"
#include "simulation/potenziale.h"

namespace {
constexpr int kRadii = 100;

struct element_spline {
  bool ready = false;
  std::vector<double> y, b, c, d;
};

struct vz_table {
  std::array<double, kRadii> r{};
  std::array<element_spline, 104> element;
  vz_table() {
    // Radii run logarithmically from 0.01 (i = 0) to 0.01 × 500 = 5 (i = 99), so that samples
    // crowd near the centre where the potential changes fastest.
    for (int i = 0; i < kRadii; i++) r[i] = 0.01 * std::exp(i * std::log(500.0) / (kRadii - 1));
    std::printf("fit from r= %g to r= %g\n", r[0], r[kRadii - 1]);
  }
};

// The grid of radii is made once, on first use, and every element's spline shares it.
vz_table& table() {
  static vz_table t;
  return t;
}
}  // namespace

// Projected potential of element Z at radius r. It comes from an Akima spline that is fitted on
// the first call for that Z to vz_projected at the 100 table radii. It returns 0 for Z outside 1
// .. 103, and -1 when vz_projected has no value for Z.
double vzatomLUT(int Z, double r) {
  if (Z < 1 || Z > 103) {
    std::printf("Bad atomic number %d in vzatomLUT()\n", Z);
    return 0;
  }
  vz_table& t = table();
  // The array holds 104 entries, so Z indexes it directly and entry 0 is never used.
  element_spline& e = t.element[static_cast<size_t>(Z)];
  if (!e.ready) {
    e.y.resize(kRadii);
    e.b.resize(kRadii);
    e.c.resize(kRadii);
    e.d.resize(kRadii);
    for (int i = 0; i < kRadii; i++) {
      e.y[i] = vz_projected(Z, t.r[i]);
      if (e.y[i] == -1) return -1;  // no table: try again on the next call
    }
    akima_coeffs(t.r.data(), e.y.data(), e.b.data(), e.c.data(), e.d.data(), kRadii);
    e.ready = true;
  }
  return spline_eval(t.r.data(), e.y.data(), e.b.data(), e.c.data(), e.d.data(), kRadii, r);
}

// Sums each atom's tabulated potential over a window of radius rmax on the periodic grid. Block by
// block, it reads, replicates and optionally displaces the atoms. On success it leaves a real map
// and its calibration in params.
int potenziale::build_real(const char* path, int /*kind*/) {
  if (const int g = check_grid(); g != 0) return g;
  cell_lines f;
  if (!open_cell(path, f)) {
    std::printf(" can't open crystal data input file: %s\n", std::strerror(errno));
    return -4;
  }
  constexpr double rmax = 3.0;
  cell_head head;
  int status = read_head(f, path, true, head);
  const int rows = nx, cols = ny;
  const double px = head.width_x / rows, py = head.width_y / cols;
  // Radii are clamped to rmin so that the sample nearest the atom never lands on the spline's
  // steep centre. With 0.1 Å pixels, rmin is 0.025 Å.
  const double rmin = 0.25 * std::sqrt((px * px + py * py) / 2);
  // The atom's window reaches rmax on every side; a cell narrower than rmax / 16 (no crystal's
  // period) would make it span thousands of cells.
  if (status == 0 && (head.width_x < rmax / 16 || head.width_y < rmax / 16)) {
    std::printf("cell of %g x %g Angstroms in %s is too narrow for the real-space potential\n", head.width_x,
                head.width_y, path);
    status = -7;
  }
  // Half-width of the window in pixels. For 512 rows over 20 Å, floor(512 × 3 / 20) + 1 = 77.
  const int wx = status == 0 ? static_cast<int>(std::floor(rows * rmax / head.width_x)) + 1 : 0;
  const int wy = status == 0 ? static_cast<int>(std::floor(cols * rmax / head.width_y)) + 1 : 0;
  // Each build takes its own seed, so repeated builds draw different thermal displacements.
  unsigned state = thermal_seed++;
  double total = 0;
  if (status == 0) {
    make_complex();
    for (int i = 0; i < rows; i++) {
      std::fill(re[i], re[i] + cols, 0.f);
      std::fill(im[i], im[i] + cols, 0.f);
    }
    set_size(head.width_x, head.width_y);
    std::printf("\n");
  }
  while (status == 0) {
    int Z = 0;
    double weighted = 0;
    const int got = read_block(f, path, head, Z, weighted, -1, -2);
    if (got <= 0) {
      status = got;
      break;
    }
    if ((status = replicate(-3)) != 0) break;
    if (thermal == 1.f) displace(head, state);
    // A trial lookup at r = 1 fails early for an element with no table, before any atom is placed.
    if (vzatomLUT(Z, 1.0) == -1) {
      std::printf("no projected potential for Z= %d\n", Z);
      status = -7;
      break;
    }
    std::printf("%8.2f atoms with Z= %3d (%c%c)\n", weighted, Z, element_table[2 * (Z - 1)],
                element_table[2 * (Z - 1) + 1]);
    total += weighted;
    for (int a = 0; a < n_atoms; a++) {
      // The potential is periodic: the atom is placed by its position within the cell.
      const double x = atom_x[a] - std::floor(atom_x[a]), y = atom_y[a] - std::floor(atom_y[a]), occ = atom_occ[a];
      const int ix = static_cast<int>(rows * x), iy = static_cast<int>(cols * y);
      for (int m = ix - wx; m <= ix + wx; m++) {
        const double dx = x * head.width_x - head.width_x * m / rows;
        // The double modulo wraps negative window indices, which occur for atoms near the cell
        // edge, back into the grid.
        float* row = re[((m % rows) + rows) % rows];
        for (int h = iy - wy; h <= iy + wy; h++) {
          const double dy = y * head.width_y - head.width_y * h / cols;
          double r = std::sqrt(dx * dx + dy * dy);
          // The window is square, and this test trims it to a disc.
          if (r > rmax) continue;
          r = std::max(r, rmin);
          row[((h % cols) + cols) % cols] += static_cast<float>(vzatomLUT(Z, r) * occ);
        }
      }
    }
  }
  // The atom lists are freed on every path, failures included.
  release_atoms();
  if (status != 0) return status;
  std::printf("\n   for a grand total of %10.2f atoms\n", total);
  std::fill(params, params + 64, 0.f);
  params[1] = static_cast<float>(rmax);
  params[3] = static_cast<float>(rmin);
  params[7] = static_cast<float>(c);
  params[8] = static_cast<float>(head.dmax);
  params[14] = static_cast<float>(px);
  params[15] = static_cast<float>(py);
  // Dropping the imaginary plane makes the object a real map, with type 1.
  make_real();
  return 0;
}

// Adds up, for each block, a field that falls off as 1 / r² and is weighted by the element, on the
// cell as written. It returns -5 when the file does not open, and otherwise the read status.
int potenziale::make_magnetic(const char* path) {
  cell_lines f;
  if (!open_cell(path, f)) {
    std::printf(" can't open crystal data input file: %s\n", std::strerror(errno));
    return -5;
  }
  // The magnetic map takes the cell as written: no repetitions and no symmetry records.
  const int saved_x = nrep_x, saved_y = nrep_y;
  nrep_x = nrep_y = 1;
  cell_head head;
  int status = read_head(f, path, false, head);
  if (status == 0) {
    if (!head.sym.empty()) std::printf("symmetry records ignored in %s\n", path);
    make_complex();
    for (int i = 0; i < nx; i++) {
      std::fill(re[i], re[i] + ny, 0.f);
      std::fill(im[i], im[i] + ny, 0.f);
    }
    set_size(head.width_x, head.width_y);
    // With the symmetry records cleared, read_block makes no images.
    head.sym.clear();
  }
  while (status == 0) {
    int Z = 0;
    double weighted = 0;
    const int got = read_block(f, path, head, Z, weighted, -7, -7);
    if (got <= 0) {
      status = got;
      break;
    }
    std::printf("material %d", Z);
    // Element 28 adds with weight +1, element 8 adds nothing, and every other element adds with
    // weight -1.
    const double w = Z == 28 ? 1.0 : (Z == 8 ? 0.0 : -1.0);
    // Distances and directions in angstrom, so that the map of an atom is round on an oblong cell
    // too; r^2 is taken in units of the cell's area (on a square cell, the fractional r^2).
    const double wx = head.width_x, wy = head.width_y, area = wx * wy > 0 ? wx * wy : 1.0;
    for (int a = 0; a < n_atoms; a++) {
      const double x = atom_x[a], y = atom_y[a];
      for (int j = 0; j < nx; j++) {
        const double dx = (static_cast<double>(j) / nx - x) * wx;
        for (int k = 0; k < ny; k++) {
          const double dy = (static_cast<double>(k) / ny - y) * wy;
          // The 0.001 keeps r² from zero at the atom's own sample, so the division stays finite.
          const double r2 = (dx * dx + dy * dy) / area + 0.001;
          re[j][k] += static_cast<float>(std::sin(atan2_safe(dx, dy)) * w / r2);
        }
      }
    }
    std::printf("\t number %e\n", static_cast<double>(n_atoms));
  }
  release_atoms();
  // The saved repetitions are restored whatever the status, so later builds see the table's
  // values.
  nrep_x = saved_x;
  nrep_y = saved_y;
  return status;
}
