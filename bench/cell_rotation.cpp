// SPDX-License-Identifier: GPL-3.0-or-later
// "actual cell rotation" of a million atoms: the supercell's Euler turn against a bare loop that
// multiplies the same atoms' coordinates by a precomputed 3 x 3 matrix.
#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/vectors.h"
#include "sample/slicelist.h"

namespace {

constexpr int n_atoms = 1000000;
constexpr double phi = 0.7, theta = 1.1, psi = -0.4;

SliceList& atoms() {
  static SliceList s = [] {
    SliceList t;
    t.atoms.resize(n_atoms);
    for (int i = 0; i < n_atoms; i++) {
      t.atoms[i].set_symbol("Au");
      t.atoms[i].x = (i % 100) * 0.4;
      t.atoms[i].y = ((i / 100) % 100) * 0.4;
      t.atoms[i].z = (i / 10000) * 0.4;
    }
    return t;
  }();
  return s;
}

void BM_CellRotation(benchmark::State& state) {
  SliceList& s = atoms();
  for (auto _ : state) {
    s.rotate_euler(phi, theta, psi);
    benchmark::DoNotOptimize(s.atoms.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n_atoms);
}

// Reference: r = M^T r with M built once, over the same atom array.
void BM_BareMatrixVector(benchmark::State& state) {
  SliceList& s = atoms();
  mat3D M;
  euler_matrix(M, phi, theta, psi);
  double T[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) T[i][j] = M.m[j][i];
  for (auto _ : state) {
    for (atom_& a : s.atoms) {
      const double x = a.x, y = a.y, z = a.z;
      a.x = T[0][0] * x + T[0][1] * y + T[0][2] * z;
      a.y = T[1][0] * x + T[1][1] * y + T[1][2] * z;
      a.z = T[2][0] * x + T[2][1] * y + T[2][2] * z;
    }
    benchmark::DoNotOptimize(s.atoms.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n_atoms);
}

}  // namespace

BENCHMARK(BM_CellRotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMatrixVector)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
