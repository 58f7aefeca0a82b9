// SPDX-License-Identifier: GPL-3.0-or-later
// Howie-Whelan dark field of a 64 x 64 x 200 node grid with the Runge-Kutta columns (each layer its
// exact transfer matrix), against an inlined classical Runge-Kutta integration of the same equations
// (same grid lookups) with as many derivative evaluations per column as an adaptive integration of
// the raw equations takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/ode.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

namespace {

// The grid has kSide cells across and kDepth layers; each column is integrated over kDepth * kDz =
// 2000 in z.
constexpr int kSide = 64, kDepth = 200;
constexpr double kDz = 10.0;

void fill(evl_object& g) {
  const int sizes[3] = {kSide, kSide, kDepth};
  const double steps[3] = {4.0, 4.0, kDz};
  g.init_grid(sizes, steps);
  // The loops run to <= on purpose, filling every node of the 65 x 65 x 201 node grid, one more
  // than the cell count on each axis.
  for (int i = 0; i <= kSide; i++)
    for (int j = 0; j <= kSide; j++)
      for (int k = 0; k <= kDepth; k++) {
        campoel& n = g.nodes[i][j][k];
        // uz grows linearly with depth at about 1e-3 per unit z, modulated across i, so its
        // z-slope is nonzero in every column.
        n.uz = 1e-3 * k * kDz * (1.0 + 0.2 * std::sin(0.3 * i)) + 0.05 * std::sin(0.2 * j);
        // The domain flips every 20 layers and between neighbouring i; for example i = 0, k = 25
        // gives domain 1.
        n.domain = (i + k / 20) % 2;
      }
  g.set_domain_value(0, 0.0f);
  g.set_domain_value(1, 0.2f);
  g.set_deviation(1e-4);
  g.set_eps(1e-4);
  g.material_on = 1;
  g.elastic_on = 1;
}

// Derivative evaluations of every column of the adaptive integration.
std::vector<long> count_calls(evl_object& g) {
  std::vector<long> calls;
  for (int i = 0; i < kSide; i++)
    for (int j = 0; j < kSide; j++) {
      long n = 0;
      // Columns are selected at node positions, in the same i-outer, j-inner order the timed loop
      // uses to index the counts.
      g.select_column(i * g.step[0], j * g.step[1]);
      double s[5] = {0, 1, 0, 0, 0};
      int nok = 0, nbad = 0;
      // The lambda only counts calls and forwards them, so the count is the adaptive integrator's
      // true number of derivative evaluations for this column.
      odeint(s, 4, 0.0, kDepth * kDz, g.eps, g.z_step, 1e-9, nok, nbad,
             [&](double z, double* y, double* d) {
               n++;
               g.hw_derivs(z, y, d);
             },
             rkqs);
      calls.push_back(n);
    }
  return calls;
}

// The same right-hand side with every lookup written out in place.
struct inline_column {
  const evl_object& g;
  int i, j;
  void operator()(double z, const double* y, double* d) const {
    constexpr double pi = 3.141592653;
    const double dz = g.step[2];
    // k is the layer below z and t the fraction through it; z = 25 with dz = 10 gives k = 2, t =
    // 0.5.
    const int k = static_cast<int>(z / dz);
    const double t = z / dz - k;
    const campoel* col = g.nodes[i + 1][j + 1];
    double q = 0.0;
    // Near the top, the bottom or the last j the slope stays 0, because k + 2 would read past the
    // column.
    if (k > 1 && k + 2 < g.nz && j + 1 < g.ny) {
      const double D = (col[k + 1].uz - col[k].uz) / dz, F = (col[k + 2].uz - col[k + 1].uz) / dz;
      q = D + t * (F - D);
    }
    // Slopes above 0.5 in magnitude are dropped, giving no deviation term at all.
    const double beta = std::fabs(q) > 0.5 ? 0.0 : g.factor * q;
    // k is clamped so the domain lookup at z equal to the full depth stays inside the column.
    const int kc = k >= g.nz ? g.nz - 1 : k;
    const double c = g.domain_value[g.nodes[i][j][kc].domain];
    double o = 0.0;
    if (j > 1 && j + 1 < g.ny && k + 1 < g.nz) o = (col[k + 1].uz - g.nodes[i + 1][j][k + 1].uz) / g.step[1];
    const double lateral = std::fabs(o) > 0.4 ? 0.0 : 3.0 * o;
    const double b = (0.000892 - 0.0039041 * c) / (1.0 + lateral);
    const double ci = pi / (10.0 / b), cr = -pi * 1e-5, a0 = pi * 1e-5;
    const double wi = 2.0 * pi * (g.deviation + 0.35379444542720684 * beta);
    d[1] = -a0 * y[1] + cr * y[3] - ci * y[4];
    d[2] = -a0 * y[2] + cr * y[4] + ci * y[3];
    d[3] = cr * y[1] - ci * y[2] - a0 * y[3] - wi * y[4];
    d[4] = cr * y[2] + ci * y[1] - a0 * y[4] + wi * y[3];
  }
};

double rk4_column(const evl_object& g, int i, int j, long calls) {
  const inline_column f{g, i, j};
  // Classical Runge-Kutta takes four evaluations per step; 1000 counted calls give 250 steps of h
  // = 2000 / 250 = 8.
  const long steps = std::max(1L, calls / 4);
  const double h = kDepth * kDz / steps;
  double y[5] = {0, 1, 0, 0, 0}, k1[5], k2[5], k3[5], k4[5], t[5];
  double z = 0.0;
  for (long s = 0; s < steps; s++, z += h) {
    f(z, y, k1);
    for (int m = 1; m <= 4; m++) t[m] = y[m] + 0.5 * h * k1[m];
    f(z + 0.5 * h, t, k2);
    for (int m = 1; m <= 4; m++) t[m] = y[m] + 0.5 * h * k2[m];
    f(z + 0.5 * h, t, k3);
    for (int m = 1; m <= 4; m++) t[m] = y[m] + h * k3[m];
    f(z + h, t, k4);
    for (int m = 1; m <= 4; m++) y[m] += h / 6.0 * (k1[m] + 2.0 * k2[m] + 2.0 * k3[m] + k4[m]);
  }
  // The result is the squared magnitude of the third and fourth components, the same quantity the
  // dark-field image records.
  return y[3] * y[3] + y[4] * y[4];
}

void BM_HwImageRungeKutta(benchmark::State& state) {
  evl_object g;
  fill(g);
  dali_im_cl image;
  for (auto _ : state) {
    if (!g.hw_dark_field(image, 1, 1, 1)) state.SkipWithError("the image failed");
    benchmark::DoNotOptimize(image.values[100]);
  }
  // An iteration-invariant rate over kSide * kSide columns, inverted, reports time per column
  // rather than columns per second.
  state.counters["per_column_us"] =
      benchmark::Counter(kSide * kSide, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InlinedRk4SameCalls(benchmark::State& state) {
  evl_object g;
  fill(g);
  // The counts come from one untimed adaptive pass, so the timed loop measures only the fixed-step
  // integration.
  const std::vector<long> calls = count_calls(g);
  long total = 0;
  for (long c : calls) total += c;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kSide; i++)
      for (int j = 0; j < kSide; j++) sum += rk4_column(g, i, j, calls[i * kSide + j]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["calls_per_column"] = static_cast<double>(total) / (kSide * kSide);
  state.counters["per_column_us"] =
      benchmark::Counter(kSide * kSide, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_HwImageRungeKutta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlinedRk4SameCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
