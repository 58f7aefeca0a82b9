// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a CIF of many sites in F d -3 m (192 operators listed in the file): the whole reader,
// whose expansion finds repeated sites through a grid of cells, against the same expansion done
// by comparing each image with every atom kept. Plain program; rounds interleaved, medians printed.
// Usage: bench_cif_expansion [rounds, default 5] [rounds of the full comparison, default the same]
// (the full comparison takes minutes a round at 2,000 sites).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/quiet_console.h"
#include "sample/slicelist.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"

namespace {

// F d -3 m, origin choice 1: the signed permutations with an even number of minus signs (the
// point group -4 3 m) as they are, the others with the translation 1/4, 1/4, 1/4; each with the
// four translations of the F lattice.
std::vector<std::string> fd3m_operators() {
  const char* axes[6][3] = {{"x", "y", "z"}, {"y", "z", "x"}, {"z", "x", "y"},
                            {"y", "x", "z"}, {"x", "z", "y"}, {"z", "y", "x"}};
  const double centring[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  std::vector<std::string> ops;
  for (const auto& t : centring)
    for (const auto& ax : axes)
      for (int signs = 0; signs < 8; ++signs) {
        const int minus = (signs & 1) + ((signs >> 1) & 1) + ((signs >> 2) & 1);
        const double quarter = minus % 2 ? 0.25 : 0.0;
        std::string op;
        for (int c = 0; c < 3; ++c) {
          const double shift = t[c] + quarter;
          op += std::string(c ? "," : "") + ((signs >> c) & 1 ? "-" : "") + ax[c];
          if (shift == 0.25) op += "+1/4";
          if (shift == 0.5) op += "+1/2";
          if (shift == 0.75) op += "+3/4";
        }
        ops.push_back(op);
      }
  return ops;
}

std::vector<std::array<double, 3>> random_sites(int n) {
  unsigned seed = 20261215u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 1000000) / 1000000.0;
  };
  std::vector<std::array<double, 3>> sites(static_cast<size_t>(n));
  for (auto& s : sites) s = {next(), next(), next()};
  return sites;
}

void write_cif(const std::string& path, const std::vector<std::string>& ops, const std::vector<std::array<double, 3>>& sites) {
  std::ofstream o(path);
  o << "data_bench\n_space_group_IT_number 227\n_cell_length_a 40\n_cell_length_b 40\n_cell_length_c 40\n"
       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n";
  for (const std::string& op : ops) o << op << "\n";
  o << "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  char row[100];
  for (const auto& s : sites) {
    std::snprintf(row, sizeof row, "Si %.6f %.6f %.6f\n", s[0], s[1], s[2]);
    o << row;
  }
}

// The expansion as it was before the grid: each image (printed, copied as an atom) compared with
// every atom kept so far, fractional coordinates.
size_t full_comparison(const std::vector<std::string>& ops, const std::vector<std::array<double, 3>>& sites) {
  std::vector<atom_> work(sites.size()), kept;
  for (size_t i = 0; i < sites.size(); ++i) {
    work[i].set_symbol("Si");
    work[i].x = sites[i][0], work[i].y = sites[i][1], work[i].z = sites[i][2];
  }
  auto wrap = [](double v) {
    if (v < 0) v += 1;
    if (v >= 1) v -= 1;
    return v;
  };
  for (const std::string& op : ops)
    for (const atom_& at : work) {
      const auto r = apply_operator(op.c_str(), static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
      std::printf("simmetria %s \n", op.c_str());
      atom_ copy = at;
      copy.x = wrap(r[0]), copy.y = wrap(r[1]), copy.z = wrap(r[2]);
      bool seen = false;
      for (const atom_& q : kept) {
        bool same = true;
        for (int c = 0; c < 3 && same; ++c) {
          double d = std::fabs(q.coord(c) - copy.coord(c));
          d -= std::floor(d + 0.5);
          same = std::fabs(d) <= same_site_tolerance;
        }
        if (same) {
          seen = true;
          break;
        }
      }
      if (!seen) kept.push_back(std::move(copy));
    }
  return kept.size();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int reference_rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, rounds) : rounds;
  const auto folder = std::filesystem::temp_directory_path() / ("marvitel-bench-cif-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<std::string> ops = fd3m_operators();
  const int sizes[3] = {1000, 2000, 10000};
  const int first = argc > 3 ? std::atoi(argv[3]) : 0;  // sizes below this are left out
  std::printf("sites  reader (s)  full comparison (s)  ratio  atoms   [medians of %d and %d rounds]\n", rounds,
              reference_rounds);
  for (int n : sizes) {
    if (n < first) continue;
    const auto sites = random_sites(n);
    const std::string path = (folder / ("sites" + std::to_string(n) + ".cif")).string();
    write_cif(path, ops, sites);
    // The full comparison grows with the square of the atoms: at 10,000 sites it is left out.
    const bool compare = n <= 2000;
    std::vector<double> ours, theirs;
    size_t atoms = 0, reference_atoms = 0;
    for (int r = 0; r < rounds; ++r) {
      {
        quiet_console quiet;
        SliceList s;
        unitcell_cl cell;
        const auto t0 = std::chrono::steady_clock::now();
        if (s.read_cif(path, cell) != 0) return 1;
        ours.push_back(seconds_since(t0));
        atoms = s.atoms.size();
      }
      if (compare && r < reference_rounds) {
        quiet_console quiet;
        const auto t0 = std::chrono::steady_clock::now();
        reference_atoms = full_comparison(ops, sites);
        theirs.push_back(seconds_since(t0));
      }
    }
    if (compare && reference_atoms != atoms) {
      std::printf("atom counts differ: %zu against %zu\n", atoms, reference_atoms);
      return 1;
    }
    if (compare)
      std::printf("%5d  %10.3f  %19.3f  %5.1f  %zu\n", n, median(ours), median(theirs), median(theirs) / median(ours), atoms);
    else
      std::printf("%5d  %10.3f  %19s  %5s  %zu\n", n, median(ours), "-", "-", atoms);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
