// SPDX-License-Identifier: GPL-3.0-or-later
// The fast multislice stepper against slices done by direct summation in double precision: any
// window size (aligned rows or not), transmissions taken with wrap, the step that starts from an
// arbitrary wave and the one that relies on a band-limited wave; ring detection against a direct
// double-precision sum and against ring areas counted from the grid's own frequencies.
#include "simulation/multislice_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/random.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace {

using cplx = std::complex<double>;
using field = std::vector<cplx>;  // rows x columns, row by row

// A probe window of rows x columns samples over width_x x width_y A at kev, and the propagator of
// slices of dz A made for it; their set-up lines are kept off the console.
struct probe_and_step {
  struct quiet {
    quiet() { testing::internal::CaptureStdout(); }
  } console;
  Param_cl table;
  probe_cl probe;
  propagatore prop;
  probe_and_step(int rows, int columns, float width_x, float width_y, float kev, double dz)
      : table(window_table(rows, columns, width_x, width_y, kev)), probe(table), prop(probe, dz) {
    prop.make(probe);
    testing::internal::GetCapturedStdout();
  }
  static Param_cl window_table(int rows, int columns, float width_x, float width_y, float kev) {
    Param_cl t;
    t.set(54, static_cast<float>(rows));
    t.set(55, static_cast<float>(columns));
    t.set(52, width_x);
    t.set(53, width_y);
    t.set(18, kev);
    return t;
  }
};

// Unscaled 2-D transform with exp(sign 2 pi i k x / N) by direct sums along each axis.
field dft2(const field& in, int rows, int columns, int sign) {
  const double pi = 3.141592653589793;
  field mid(in.size()), out(in.size());
  for (int i = 0; i < rows; i++)
    for (int k = 0; k < columns; k++) {
      cplx s = 0;
      for (int j = 0; j < columns; j++) s += in[i * columns + j] * std::polar(1.0, sign * 2 * pi * j * k / columns);
      mid[i * columns + k] = s;
    }
  for (int k = 0; k < rows; k++)
    for (int j = 0; j < columns; j++) {
      cplx s = 0;
      for (int i = 0; i < rows; i++) s += mid[i * columns + j] * std::polar(1.0, sign * 2 * pi * i * k / rows);
      out[k * columns + j] = s;
    }
  return out;
}

multislice::grid random_grid(int rows, int columns, unsigned seed) {
  multislice::grid g;
  g.rows = rows;
  g.cols = columns;
  for (int k = 0; k < rows * columns; k++) {
    const double phase = rand_gauss(&seed), amplitude = 1.0 - 0.1 * std::fabs(rand_gauss(&seed));
    g.data.push_back(static_cast<float>(amplitude * std::cos(phase)));
    g.data.push_back(static_cast<float>(amplitude * std::sin(phase)));
  }
  return g;
}

struct window_case {
  int rows, columns;      // probe window
  int grid_rows, grid_columns;  // transmission grid
  int ix0, iy0;           // window origin on the grid (wrapped)
};

class MultisliceKernel : public testing::TestWithParam<window_case> {};

TEST_P(MultisliceKernel, StepsMatchDirectSums) {
  const window_case c = GetParam();
  probe_and_step window(c.rows, c.columns, 0.3f * c.rows, 0.25f * c.columns, 200, 2.0);
  probe_cl& probe = window.probe;
  propagatore& prop = window.prop;
  const multislice::kernel k(probe, prop);
  ASSERT_EQ(k.rows(), c.rows);
  ASSERT_EQ(k.cols(), c.columns);
  const int n = c.rows, m = c.columns;

  // A wave with content everywhere, outside the band too.
  unsigned seed = 11;
  field ref(static_cast<size_t>(n) * m);
  multislice::wave w(k.size());
  for (int q = 0; q < n * m; q++) {
    const float re = static_cast<float>(rand_gauss(&seed)), im = static_cast<float>(rand_gauss(&seed));
    w.data()[q][0] = re, w.data()[q][1] = im;
    ref[static_cast<size_t>(q)] = cplx(re, im);
  }
  const multislice::grid t[2] = {random_grid(c.grid_rows, c.grid_columns, 3),
                                 random_grid(c.grid_rows, c.grid_columns, 5)};

  auto wrap = [](int v, int size) { return ((v % size) + size) % size; };
  int outside_rows = 0;
  for (int s = 0; s < 3; s++) {
    const multislice::grid& g = t[s % 2];
    field real = dft2(ref, n, m, -1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < m; j++) {
        const size_t at = 2 * (static_cast<size_t>(wrap(c.ix0 + i, g.rows)) * g.cols + wrap(c.iy0 + j, g.cols));
        real[static_cast<size_t>(i * m + j)] *= cplx(g.data[at], g.data[at + 1]);
      }
    ref = dft2(real, n, m, +1);
    outside_rows = 0;
    for (int i = 0; i < n; i++) {
      bool any = false;
      for (int j = 0; j < m; j++) {
        cplx& v = ref[static_cast<size_t>(i * m + j)];
        if (probe.kx2[i] < probe.k2max && probe.kx2[i] + probe.ky2[j] < probe.k2max) {
          v *= cplx(prop.px_re[i], prop.px_im[i]) * cplx(prop.py_re[j], prop.py_im[j]) / double(n * m);
          any = true;
        } else {
          v = 0;
        }
      }
      outside_rows += any ? 0 : 1;
    }
    // The first step starts from the unlimited wave; later ones may skip the rows outside the band.
    k.step(w.data(), g, c.ix0, c.iy0, s > 0);

    double largest = 0, error = 0;
    for (int q = 0; q < n * m; q++) {
      largest = std::max(largest, std::abs(ref[static_cast<size_t>(q)]));
      error = std::max(error, std::abs(ref[static_cast<size_t>(q)] - cplx(w.data()[q][0], w.data()[q][1])));
    }
    EXPECT_LT(error, 2e-5 * largest) << "after slice " << s + 1;
  }
  EXPECT_GT(outside_rows, 0);  // the band leaves whole rows out, so the skipping is exercised
}

INSTANTIATE_TEST_SUITE_P(Windows, MultisliceKernel,
                         testing::Values(window_case{32, 32, 40, 36, 30, -5},    // aligned rows, wrap both ways
                                         window_case{24, 20, 24, 20, 0, 0},      // rows not whole cache lines
                                         window_case{36, 48, 50, 30, -7, 41}));  // window wider than the grid

TEST(MultisliceKernelParts, PropagateClearsOutsideTheBand) {
  probe_and_step window(16, 24, 5.f, 6.f, 200, 1.0);
  probe_cl& probe = window.probe;
  propagatore& prop = window.prop;
  const multislice::kernel k(probe, prop);
  multislice::wave w(k.size());
  for (size_t q = 0; q < k.size(); q++) w.data()[q][0] = 1.f, w.data()[q][1] = 0.f;
  k.propagate(w.data());
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 24; j++) {
      const fftwf_complex& v = w.data()[i * 24 + j];
      if (probe.kx2[i] < probe.k2max && probe.kx2[i] + probe.ky2[j] < probe.k2max) {
        // Unit-modulus factors times the 1/(n m) of the transform pair.
        EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0 / (16 * 24), 1e-7);
        const cplx expect = cplx(prop.px_re[i], prop.px_im[i]) * cplx(prop.py_re[j], prop.py_im[j]) / 384.0;
        EXPECT_NEAR(v[0], expect.real(), 1e-7);
        EXPECT_NEAR(v[1], expect.imag(), 1e-7);
      } else {
        EXPECT_EQ(v[0], 0.f);
        EXPECT_EQ(v[1], 0.f);
      }
    }
}

TEST(MultisliceKernelParts, AKernelMadeAgainReusesThePlansOfTheFirst) {
  // A size no other test uses: the first kernel plans it, the second finds every plan kept, and
  // the plans still serve after the first kernel is gone.
  probe_and_step window(40, 28, 9.f, 7.f, 300, 1.5);
  probe_cl& probe = window.probe;
  propagatore& prop = window.prop;
  const multislice::grid t = random_grid(40, 28, 21);
  unsigned seed = 17;
  std::vector<float> start(2 * 40 * 28);
  for (float& v : start) v = static_cast<float>(rand_gauss(&seed));
  auto stepped = [&](const multislice::kernel& k) {
    multislice::wave w(k.size());
    std::memcpy(w.data(), start.data(), sizeof(float) * start.size());
    k.step(w.data(), t, 3, -2);
    k.step(w.data(), t, 1, 5, true);
    return std::vector<float>(&w.data()[0][0], &w.data()[0][0] + start.size());
  };
  const size_t before = multislice::kernel::kept_plan_count();
  std::vector<float> first;
  {
    const multislice::kernel k(probe, prop);
    first = stepped(k);
  }
  const size_t made = multislice::kernel::kept_plan_count();
  EXPECT_GE(made, before + 6);  // two whole-wave transforms and the block transforms both ways
  const multislice::kernel again(probe, prop);
  EXPECT_EQ(multislice::kernel::kept_plan_count(), made);
  EXPECT_EQ(stepped(again), first);
  double total = 0;
  for (float v : first) total += double(v) * v;
  EXPECT_GT(total, 1e-4);
}

TEST(MultisliceKernelParts, RingSumsMatchDirectSumsAndRingAreas) {
  // 32 x 24 samples over 9.6 x 6 A: k = (signed index) / width on each axis.
  probe_and_step window(32, 24, 9.6f, 6.f, 200, 1.0);
  const multislice::kernel k(window.probe, window.prop);
  // Overlapping rings, two sharing a bound, one holding k = 0, one past every sample, one empty.
  const std::vector<double> inner = {0.0, 0.37, 1.13, 0.8, 40.0, 2.0};
  const std::vector<double> outer = {1.13, 1.13, 3.71, 2.9, 50.0, 1.0};
  const multislice::ring_table rings(k, inner, outer);
  ASSERT_EQ(rings.rings(), 6u);
  EXPECT_TRUE(rings.holds(inner, outer));
  EXPECT_FALSE(rings.holds(outer, inner));

  auto k2_of = [](int i, int j) {
    const double fx = (i < 16 ? i : i - 32) / 9.6, fy = (j < 12 ? j : j - 24) / 6.0;
    return fx * fx + fy * fy;
  };
  multislice::wave w(k.size());
  std::vector<double> signal(6);
  // A flat wave: each ring sums its sample count, the total is every sample.
  for (size_t q = 0; q < k.size(); q++) w.data()[q][0] = 0.6f, w.data()[q][1] = 0.8f;
  EXPECT_NEAR(k.detect(w.data(), rings, signal.data()), 32.0 * 24.0, 1e-3);
  for (size_t r = 0; r < 6; r++) {
    int count = 0;
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 24; j++) count += inner[r] <= k2_of(i, j) && k2_of(i, j) <= outer[r];
    EXPECT_NEAR(signal[r], count, 1e-4 * (count + 1)) << "ring " << r;
    if (r < 4) {
      EXPECT_GT(count, 10) << "ring " << r;
    }
  }
  EXPECT_EQ(signal[4], 0.0);
  EXPECT_EQ(signal[5], 0.0);

  // A random wave against the sum in double precision of the same rule.
  unsigned seed = 5;
  for (size_t q = 0; q < k.size(); q++)
    w.data()[q][0] = static_cast<float>(rand_gauss(&seed)), w.data()[q][1] = static_cast<float>(rand_gauss(&seed));
  std::vector<double> direct(6, 0.0);
  double total = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 24; j++) {
      const fftwf_complex& v = w.data()[i * 24 + j];
      const double p = double(v[0]) * v[0] + double(v[1]) * v[1];
      const double k2 = double(window.probe.kx2[i]) + window.probe.ky2[j];
      total += p;
      for (size_t r = 0; r < 6; r++)
        if (inner[r] <= k2 && k2 <= outer[r]) direct[r] += p;
    }
  EXPECT_NEAR(k.detect(w.data(), rings, signal.data()), total, 1e-6 * total);
  for (size_t r = 0; r < 6; r++) EXPECT_NEAR(signal[r], direct[r], 1e-6 * direct[r] + 1e-12) << "ring " << r;

  // A table of another window is refused.
  probe_and_step other(16, 16, 4.f, 4.f, 200, 1.0);
  const multislice::kernel small(other.probe, other.prop);
  EXPECT_THROW(small.detect(w.data(), rings, signal.data()), std::invalid_argument);
}

}  // namespace
