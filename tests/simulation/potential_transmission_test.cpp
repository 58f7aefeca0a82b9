// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing slice potentials: band limit, transmission function, shift, transmitting the probe and
// one multislice step of a weak phase object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/fft_radix2.h"
#include "foundation/random.h"
#include "foundation/slice_numerics.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace {

// Builds the parameter table these tests share: the three arguments go into fixed slots and the
// other slots set here get constant values.
Param_cl table(int pot_grid, int probe_grid, float width) {
  Param_cl p;
  p.set(56, pot_grid);
  p.set(54, probe_grid);
  p.set(55, probe_grid);
  p.set(52, width);
  p.set(53, width);
  p.set(132, 0);
  p.set(50, 1);
  p.set(51, 1);
  return p;
}

// Captures standard output from construction until done(), which ends the capture and returns the
// text. Each test calls done() once, so the constructors' printed summaries stay off the console.
struct quiet {
  quiet() { testing::internal::CaptureStdout(); }
  std::string done() { return testing::internal::GetCapturedStdout(); }
};

// rand_gauss receives the address of the local copy of seed, so the caller's seed is left
// unchanged. The imaginary plane is zeroed only when it exists.
void fill_random(potenziale& v, unsigned seed) {
  for (int i = 0; i < v.nx; i++)
    for (int j = 0; j < v.ny; j++) {
      v.re[i][j] = static_cast<float>(rand_gauss(&seed));
      if (v.im != nullptr) v.im[i][j] = 0.f;
    }
}

}  // namespace

TEST(PotentialPreparation, BandLimitKeepsFrequenciesBelowSmallerNyquist) {
  quiet q;
  potenziale v(table(32, 32, 10));
  v.set_size(10, 20);  // Nyquist 1.6 and 0.8 1/A: the limit is 0.8 1/A
  fill_random(v, 3);
  // Keeps a copy of the input with a zero imaginary part. It is transformed by the same fft2D as
  // the result, so the two spectra can be compared sample by sample.
  float** ref_re = new float*[32];
  float** ref_im = new float*[32];
  for (int i = 0; i < 32; i++) {
    ref_re[i] = new float[32];
    ref_im[i] = new float[32]();
    std::copy(v.re[i], v.re[i] + 32, ref_re[i]);
  }
  // The 1.25 Angstroms in the message is 1 / 0.8, the smaller Nyquist frequency.
  ASSERT_EQ(v.band_limit(1.f), 0);
  EXPECT_NE(q.done().find("Maximum symmetrical resolution set to 1.25 Angstroms"), std::string::npos);
  fft2D(ref_re, ref_im, 32, 32, 1);
  float** out_im = new float*[32];
  for (int i = 0; i < 32; i++) out_im[i] = new float[32];
  for (int i = 0; i < 32; i++) std::copy(v.im[i], v.im[i] + 32, out_im[i]);
  fft2D(v.re, out_im, 32, 32, 1);
  int kept_pos = 0, kept_neg = 0;
  for (int i = 0; i < 32; i++) {
    // Rows 16..31 stand for -16..-1. With widths 10 and 20 A, k2 is in 1/A^2 and 0.64 is 0.8
    // squared. For example, ix = 8 with iy = 0 gives exactly 0.64, which must be removed.
    const int ix = i < 16 ? i : i - 32;
    for (int j = 0; j < 32; j++) {
      const int iy = j < 16 ? j : j - 32;
      const double k2 = ix * ix / 100.0 + iy * iy / 400.0;
      std::complex<double> got(v.re[i][j], out_im[i][j]), want(ref_re[i][j], ref_im[i][j]);
      if (k2 < 0.64) {
        EXPECT_LT(std::abs(got - want), 1e-3 * (1 + std::abs(want))) << i << " " << j;
        (ix > 0 ? kept_pos : kept_neg) += ix != 0;
      } else {
        EXPECT_LT(std::abs(got), 1e-3) << i << " " << j;
      }
    }
  }
  // Columns with ix = 0 are not counted. Each kept positive x frequency needs its negative
  // partner.
  EXPECT_GT(kept_pos, 0);
  EXPECT_EQ(kept_pos, kept_neg);
  for (int i = 0; i < 32; i++) delete[] ref_re[i], delete[] ref_im[i], delete[] out_im[i];
  delete[] ref_re;
  delete[] ref_im;
  delete[] out_im;
}

TEST(PotentialPreparation, TransmissionOfConstantPotentialIsConstantPhaseOnLargerGrid) {
  // The potential (128) is larger than the probe grid (32): its own axes are used.
  quiet q;
  // The potential is rebuilt for each case because transmission overwrites it with the complex
  // factor.
  probe_cl probe(table(128, 32, 20));
  for (int mode : {1, 0}) {
    for (float v0 : {0.f, 2.5f}) {
      potenziale v(table(128, 32, 20));
      v.set_size(20, 20);
      for (int i = 0; i < v.nx; i++)
        for (int j = 0; j < v.ny; j++) v.re[i][j] = v0;
      ASSERT_EQ(v.transmission(probe, mode), 0);
      // The phase per unit potential depends on the mode. With v0 = 0 both modes expect 1 + 0i.
      const double b = mode == 1 ? probe.lambda * probe.gamma : interaction_sigma(probe.E) * 0.001;
      for (int i = 0; i < v.nx; i += 7)
        for (int j = 0; j < v.ny; j += 5) {
          EXPECT_NEAR(v.re[i][j], std::cos(b * v0), 1e-5);
          EXPECT_NEAR(v.im[i][j], std::sin(b * v0), 1e-5);
        }
    }
  }
  q.done();
}

TEST(PotentialPreparation, ShiftByZeroKeepsValuesAndCopiesCellIntoTarget) {
  quiet q;
  probe_cl probe(table(32, 32, 10));
  potenziale v(table(32, 32, 10)), t(table(16, 32, 10));
  v.set_size(10, 10);
  v.c = 1.7;
  v.nrep_x = 2;
  fill_random(v, 5);
  // t was built on a 16-sample grid, so the zero shift must resize it to the source's 32 and carry
  // over c and nrep_x.
  potenziale::shift(t, v, probe, 0, 0);
  ASSERT_EQ(t.nx, 32);
  EXPECT_DOUBLE_EQ(t.c, 1.7);
  EXPECT_EQ(t.nrep_x, 2);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      EXPECT_FLOAT_EQ(t.re[i][j], v.re[i][j]);
      EXPECT_FLOAT_EQ(t.im[i][j], 0.f);
    }
  q.done();
}

// A shift by whole cells moves the potential by whole cells of the grid (width / repetitions):
// one cell of a 10 A grid holding 4 cells is 8 of its 32 rows, so the result is the input rolled
// by 8 rows (numpy.roll(v, 8, axis=0)); two cells along y roll 16 columns.
TEST(PotentialPreparation, ShiftByWholeCellsRollsByTheCellsPixels) {
  quiet q;
  probe_cl probe(table(32, 32, 10));
  potenziale v(table(32, 32, 10));
  v.set_size(10, 10);
  v.nrep_x = 4;
  v.nrep_y = 4;
  fill_random(v, 9);
  std::vector<float> original(32 * 32);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) original[i * 32 + j] = v.re[i][j];
  // The shift works on the spectrum, so the field is transformed forward before it and back after
  // it. Source and target are the same object here.
  v.fft_own_inplace_plus();
  potenziale::shift(v, v, probe, 1, 2);
  v.fft_own_inplace_minus();
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      // Result row i holds input row i - 8 (one of four cells in 32 rows), and column j holds
      // input column j - 16. Adding 32 before the modulus keeps the index non-negative.
      ASSERT_NEAR(v.re[i][j], original[((i - 8 + 32) % 32) * 32 + (j - 16 + 32) % 32], 1e-4) << i << " " << j;
      ASSERT_NEAR(v.im[i][j], 0.f, 1e-4);
    }
  q.done();
}

TEST(PotentialPreparation, TransmitWrapsWindowOriginIntoPotential) {
  quiet q;
  probe_cl probe(table(8, 4, 10));
  q.done();
  potenziale v(table(8, 4, 10));
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) v.re[i][j] = float(100 * i + j), v.im[i][j] = 1.f;
  // Origins inside, below and beyond the 8-row potential all wrap. Origin -3 puts window row 0 on
  // row 5, 21 also puts it on row 5, and -17 puts it on row 7. iy0 takes the opposite sign, so
  // both directions are tested at once.
  for (int origin : {0, 6, -3, 21, -17}) {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) probe.re[i][j] = 1.f, probe.im[i][j] = 0.f;
    probe.ix0 = origin;
    probe.iy0 = -origin;
    potenziale::transmit(v, probe);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) {
        const int r = ((origin + i) % 8 + 8) % 8, c = ((-origin + j) % 8 + 8) % 8;
        EXPECT_FLOAT_EQ(probe.re[i][j], float(100 * r + c)) << origin;
        EXPECT_FLOAT_EQ(probe.im[i][j], 1.f);
      }
  }
}

// A window large enough to run on the transforms' threads, its origin wrapped round a larger
// potential: every sample is the wave times the potential's sample it lies on.
TEST(PotentialPreparation, TransmitOnThreadsCoversEveryRowOfALargeWindow) {
  ASSERT_EQ(immagini::get_fftw(), 1);
  quiet q;
  probe_cl probe(table(512, 256, 40));
  q.done();
  potenziale v(table(512, 256, 40));
  ASSERT_EQ(v.nx, 512);
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) v.re[i][j] = float(i % 97 + 0.001 * j), v.im[i][j] = float(j % 13);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) probe.re[i][j] = 1.f, probe.im[i][j] = 2.f;
  probe.ix0 = 400;
  probe.iy0 = -30;
  potenziale::transmit(v, probe);
  int wrong = 0;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      // Rows wrap past 511 for i >= 112, and columns wrap below zero for j < 30.
      const int r = (400 + i) % 512, c = (-30 + j + 512) % 512;
      const std::complex<float> expected = std::complex<float>(v.re[r][c], v.im[r][c]) * std::complex<float>(1, 2);
      // Failures are counted against a relative tolerance of 1e-4 rather than reported sample by
      // sample.
      if (std::abs(std::complex<float>(probe.re[i][j], probe.im[i][j]) - expected) > 1e-4f * std::abs(expected)) wrong++;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(PotentialPreparation, WeakPhaseObjectUnchangedByZeroThicknessStep) {
  std::ofstream("cella1.dat") << "12 12 2\n0\n6\n1 0.3 0.4 0\n\n\n";
  quiet q;
  const Param_cl t = table(64, 64, 12);
  potenziale v(t);
  ASSERT_EQ(v.build_real("cella1.dat", 2), 0);
  v.scale_sigma(200);
  probe_cl probe(t);
  ASSERT_EQ(v.transmission(probe, 1), 0);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) probe.re[i][j] = 1.f, probe.im[i][j] = 0.f;
  probe.ix0 = probe.iy0 = 0;
  potenziale::transmit(v, probe);
  // The exit wave is copied before propagation so it can be compared with the wave after the step.
  const immagini exit_wave(probe);
  // A zero thickness must leave the spectrum unchanged. The forward transform, apply and inverse
  // transform must therefore return the exit wave within 1e-4.
  propagatore prop(probe, 0.0);
  prop.make(probe);
  ASSERT_EQ(probe.fft_own_inplace_plus(), 0);
  prop.apply(probe);
  ASSERT_EQ(probe.fft_own_inplace_minus(), 0);
  q.done();
  double phase_range = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      EXPECT_NEAR(probe.re[i][j], exit_wave.re[i][j], 1e-4);
      EXPECT_NEAR(probe.im[i][j], exit_wave.im[i][j], 1e-4);
      phase_range = std::max(phase_range, std::fabs(std::atan2(double(exit_wave.im[i][j]), double(exit_wave.re[i][j]))));
    }
  EXPECT_GT(phase_range, 0.01);  // the object does shift the phase
}
