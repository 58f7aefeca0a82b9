// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a CIF of many sites in F d -3 m (192 operators listed in the file): the whole reader,
// whose expansion finds repeated sites through a grid of cells, against two references in the same
// run: the bare expansion (each image evaluated and looked up in a hash of kept sites, nothing
// printed, no atom records) at every size, and the expansion as it was before the grid (each image
// compared with every atom kept) for the small files. Last, a file of many rows on few positions
// (rows = 200 x positions). Plain program; rounds interleaved, medians printed with the load.
// Usage: bench_cif_expansion [rounds, default 5] [rounds of the full comparison, default the same]
//        [smallest size, default 0] [largest size, default 50000] [rows of the repeated file, default 200000]
//        [largest size of the full comparison, default 1000; it takes minutes a round at 2,000 sites]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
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

// The bare expansion: the same images in the same order, each looked up among the kept sites of
// the cells (of 1/125 per axis, wrapping) within the tolerance of it, held in the standard
// library's hash map; fractional coordinates only, nothing printed.
size_t bare_expansion(const std::vector<std::string>& ops, const std::vector<std::array<double, 3>>& sites) {
  constexpr int per_axis = 125;
  const double reach = same_site_tolerance * per_axis + 1e-6;
  std::vector<std::array<double, 3>> kept;
  std::unordered_map<int, std::vector<int>> cells;
  auto home = [](double c, double& u) {
    const double s = (c - std::floor(c)) * per_axis;
    int k = std::min(static_cast<int>(s), per_axis - 1);
    u = s - k;
    return k;
  };
  auto wrap = [](double v) {
    if (v < 0) v += 1;
    if (v >= 1) v -= 1;
    return v;
  };
  for (const std::string& op : ops)
    for (const auto& s : sites) {
      const auto r = apply_operator(op.c_str(), static_cast<float>(s[0]), static_cast<float>(s[1]),
                                    static_cast<float>(s[2]), false);
      const std::array<double, 3> p = {wrap(r[0]), wrap(r[1]), wrap(r[2])};
      int near[3][2], count[3], own[3];
      for (int c = 0; c < 3; ++c) {
        double u = 0;
        own[c] = near[c][0] = home(p[c], u);
        count[c] = 1;
        if (u < reach) near[c][count[c]++] = (own[c] + per_axis - 1) % per_axis;
        else if (u > 1 - reach) near[c][count[c]++] = (own[c] + 1) % per_axis;
      }
      bool seen = false;
      for (int i = 0; i < count[0] && !seen; ++i)
        for (int j = 0; j < count[1] && !seen; ++j)
          for (int k = 0; k < count[2] && !seen; ++k) {
            auto it = cells.find((near[0][i] * per_axis + near[1][j]) * per_axis + near[2][k]);
            if (it == cells.end()) continue;
            for (int q : it->second) {
              bool same = true;
              for (int c = 0; c < 3 && same; ++c) {
                double d = std::fabs(kept[static_cast<size_t>(q)][c] - p[c]);
                d -= std::floor(d + 0.5);
                same = std::fabs(d) <= same_site_tolerance;
              }
              if (same) {
                seen = true;
                break;
              }
            }
          }
      if (seen) continue;
      cells[(own[0] * per_axis + own[1]) * per_axis + own[2]].push_back(static_cast<int>(kept.size()));
      kept.push_back(p);
    }
  return kept.size();
}

// Lines the reader prints for the file (one extra read with the console sent to a file).
long console_lines(const std::string& cif, const std::filesystem::path& folder) {
  const std::string out = (folder / "console.txt").string();
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (f == nullptr) return -1;
  dup2(fileno(f), 1);
  {
    SliceList s;
    unitcell_cl cell;
    s.read_cif(cif, cell);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(f);
  std::ifstream in(out);
  long lines = 0;
  for (std::string l; std::getline(in, l);) ++lines;
  return lines;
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
  const int first = argc > 3 ? std::atoi(argv[3]) : 0;         // sizes below this are left out
  const int last = argc > 4 ? std::atoi(argv[4]) : 50000;      // and above this
  const int repeated_rows = argc > 5 ? std::atoi(argv[5]) : 200000;
  const int compared = argc > 6 ? std::atoi(argv[6]) : 1000;  // largest size of the full comparison
  const auto folder = std::filesystem::temp_directory_path() / ("marvitel-bench-cif-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<std::string> ops = fd3m_operators();
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) load[0] = -1;
  std::printf("load at start %.1f %.1f %.1f; medians of %d rounds (%d of the full comparison)\n", load[0], load[1],
              load[2], rounds, reference_rounds);
  std::printf("  rows positions  reader (s)  bare (s)  ratio  full comparison (s)    atoms  console lines\n");
  struct run {
    int rows, positions;
  };
  std::vector<run> runs;
  for (int n : {1000, 2000, 4000, 10000, 50000})
    if (n >= first && n <= last) runs.push_back({n, n});
  if (repeated_rows > 0) runs.push_back({repeated_rows, std::max(1, repeated_rows / 200)});
  for (const run& R : runs) {
    const auto positions = random_sites(R.positions);
    std::vector<std::array<double, 3>> sites(static_cast<size_t>(R.rows));
    for (int i = 0; i < R.rows; ++i) sites[static_cast<size_t>(i)] = positions[static_cast<size_t>(i % R.positions)];
    const std::string path = (folder / ("sites" + std::to_string(R.rows) + ".cif")).string();
    write_cif(path, ops, sites);
    // The full comparison grows with the square of the atoms: only the small files.
    const bool compare = R.rows <= compared;
    std::vector<double> ours, bare, theirs;
    size_t atoms = 0, bare_atoms = 0, reference_atoms = 0;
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
      {
        const auto t0 = std::chrono::steady_clock::now();
        bare_atoms = bare_expansion(ops, sites);
        bare.push_back(seconds_since(t0));
      }
      if (compare && r < reference_rounds) {
        quiet_console quiet;
        const auto t0 = std::chrono::steady_clock::now();
        reference_atoms = full_comparison(ops, sites);
        theirs.push_back(seconds_since(t0));
      }
    }
    if (bare_atoms != atoms || (compare && reference_atoms != atoms)) {
      std::printf("atom counts differ: %zu against %zu and %zu\n", atoms, bare_atoms, reference_atoms);
      return 1;
    }
    const long lines = console_lines(path, folder);
    char full[32] = "-";
    if (compare) std::snprintf(full, sizeof full, "%.3f", median(theirs));
    std::printf("%6d %9d  %10.3f  %8.3f  %5.2f  %19s  %7zu  %13ld\n", R.rows, R.positions, median(ours), median(bare),
                median(ours) / median(bare), full, atoms, lines);
    std::fflush(stdout);
  }
  if (getloadavg(load, 3) != 3) load[0] = -1;
  std::printf("load at end %.1f %.1f %.1f\n", load[0], load[1], load[2]);
  std::filesystem::remove_all(folder);
  return 0;
}
