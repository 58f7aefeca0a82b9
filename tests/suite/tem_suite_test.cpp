// SPDX-License-Identifier: GPL-3.0-or-later
// The built TEM and autostem programs against independent answers: the weak-phase transfer 2 sin chi
// of the image program, vacuum, coherence limits and the defocus series against the workbench's
// Fresnel propagation; the probe program against the in-process probe; multislice against
// autoslic and autostem against slicing + atompot + stemslic; the cell builder against the
// in-process conversion; and the refusal of malformed answers with no result left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/image3D.h"
#include "image/immagini.h"
#include "platform/os/process.h"
#include "profile/profili.h"
#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "simulation/aber_vector.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"
#include "simulation/waller_cl.h"
#include "../support/paths.h"
#include "../support/file_text.h"

namespace {

// Pi to double precision, used for the phases of the weak-phase object, the Fourier kernel and
// chi.
constexpr double kPi = 3.14159265358979323846;

// Binary mode writes each '\n' as is. The temporary stream is destroyed at the end of the
// statement, which closes the file, so the text is complete before any program reads it.
void put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

using testfiles::slurp;

// status is whatever os::run_program returns; the tests compare it with exit codes 0 to 3. errors
// holds the captured standard-error text.
struct run_result {
  int status;
  std::string errors;
};

// Writes the answers to answers.txt, passes args and that file name to the built program, and
// swaps descriptor 2 for stderr.txt while it runs. Each call truncates both files, so a result
// always describes the latest run only.
run_result run(const std::string& program, const std::string& answers, const std::vector<std::string>& args = {}) {
  put("answers.txt", answers);
  // Flushing first keeps text the test process has already buffered from landing in stderr.txt.
  std::fflush(stdout);
  std::fflush(stderr);
  // Keeps a duplicate of the real standard error so it can be put back afterwards.
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // After dup2, descriptor 2 and file refer to the same open file. Closing file leaves descriptor
  // 2 as its only handle, so restoring descriptor 2 closes stderr.txt before it is read.
  dup2(file, 2);
  close(file);
  // Anything written to descriptor 2 while this call runs goes to stderr.txt.
  const int status = os::run_program(testpaths::suite(program), args, "answers.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Read only after descriptor 2 is restored, so the file holds the full text. The tests count its
  // '\n' characters to require exactly one error line.
  return {status, slurp("stderr.txt")};
}

// Independent electron wavelength (angstrom) for a beam energy in kV.
double lambda_of(double kv) {
  // Relativistic wavelength 12.2643 / sqrt(V (1 + 0.978476e-6 V)) with V in volts. At 200 kV: V (1
  // + 0.195695) = 239139, whose square root is 489.02, giving about 0.025079 angstrom.
  const double V = kv * 1e3;
  return 12.2643 / std::sqrt(V * (1 + 0.978476e-6 * V));
}

// Writes a complex wave of n x n samples over L angstrom with beam energy 200 kV.
void write_wave(const std::string& name, int n, double L, const std::vector<std::complex<double>>& psi) {
  // Sample (i, j) comes from psi[i * n + j], so psi is stored row by row along the first image
  // index.
  immagini w(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      w.re[i][j] = static_cast<float>(psi[static_cast<size_t>(i) * n + j].real());
      w.im[i][j] = static_cast<float>(psi[static_cast<size_t>(i) * n + j].imag());
    }
  w.set_size(L, L);
  // The image test reads 200 back from slot 16 of its output header. noenergy.tif, written further
  // down without this call, is refused by image and multislice with status 2.
  w.set_param(200.f, 16);
  w.write_t32(name.c_str());
}

// Keeps only the real part, row by row. On a read failure it returns an empty vector and leaves n
// unchanged, so a caller that starts n at 0 fails its size check instead of indexing. n takes nx
// only, so callers treat the image as square.
std::vector<double> read_real(const std::string& name, int& n) {
  immagini im;
  if (im.read_t32(name.c_str()) != 0) return {};
  n = im.nx;
  std::vector<double> v(static_cast<size_t>(im.nx) * im.ny);
  for (int i = 0; i < im.nx; i++)
    for (int j = 0; j < im.ny; j++) v[static_cast<size_t>(i) * im.ny + j] = im.re[i][j];
  return v;
}

// Fourier coefficient sum_r I(r) exp(-2 pi i (h x + k y) / n) / n^2.
std::complex<double> coefficient(const std::vector<double>& I, int n, int h, int k) {
  std::complex<double> s = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) s += I[static_cast<size_t>(i) * n + j] * std::polar(1.0, -2 * kPi * (h * i + k * j) / n);
  return s / double(n * n);
}

// The weak phase object: phi = 0.01 sum cos(2 pi g.r) over five frequencies whose sums and
// differences avoid each other, 128 x 128 over 25.6 angstrom.
constexpr int kN = 128;
constexpr double kL = 25.6;
const int kFreq[5][2] = {{3, 0}, {0, 5}, {4, 7}, {9, 2}, {1, 11}};

// psi = exp(i phi) has modulus 1 everywhere. phi stays within +-0.05 rad (five terms of 0.01),
// small enough for the linear weak-phase transfer the tests compare with.
void write_weak_phase(const std::string& name) {
  std::vector<std::complex<double>> psi(kN * kN);
  for (int i = 0; i < kN; i++)
    for (int j = 0; j < kN; j++) {
      double phi = 0;
      for (const auto& g : kFreq) phi += 0.01 * std::cos(2 * kPi * (g[0] * i + g[1] * j) / kN);
      psi[static_cast<size_t>(i) * kN + j] = std::polar(1.0, phi);
    }
  write_wave(name, kN, kL, psi);
}

// chi of a defocus (angstrom, underfocus positive) and Cs (mm) at |k| (1/angstrom).
double chi_of(double df, double cs_mm, double k, double lambda) {
  // Cs is converted from mm to angstrom by 1e7. Example at g = (3, 0), df 600 and Cs 1.2: k =
  // 0.117, the defocus term is about -0.649, the Cs term about +0.056, so chi is about -0.593.
  return kPi * lambda * k * k * (-df) + 0.5 * kPi * cs_mm * 1e7 * lambda * lambda * lambda * k * k * k * k;
}

// Mode-0 answers with Cs 1.2 and defocus 600, the values chi_of receives below and the header
// check reads back from slots 18 and 11. The later optics values are zero.
const char* kIma0 = "wav1.tif\n0\nTEM1.tif\n1.2000\n600.0000\n0.0000\n0 0\n0 0\n0.0000 0.0000\n";

}  // namespace

// The object is even in r and chi depends on |k| only, so the coefficient should be real. Its real
// part over 0.005 must match 2 sin chi within 1e-3 for each of the five frequencies.
TEST(ImageProgram, WeakPhaseObjectTransfersTwiceSineChi) {
  write_weak_phase("wav1.tif");
  ASSERT_EQ(run("image", kIma0).status, 0);
  int n = 0;
  const std::vector<double> I = read_real("TEM1.tif", n);
  ASSERT_EQ(n, kN);
  const double lambda = lambda_of(200);
  for (const auto& g : kFreq) {
    // Spatial frequency in 1/angstrom: the index pair's length divided by the cell side, for
    // example 5 / 25.6 for (0, 5).
    const double k = std::hypot(g[0], g[1]) / kL;
    const std::complex<double> c = coefficient(I, n, g[0], g[1]);
    EXPECT_NEAR(c.real() / 0.005, 2 * std::sin(chi_of(600, 1.2, k, lambda)), 1e-3) << g[0] << " " << g[1];
    EXPECT_NEAR(c.imag(), 0, 1e-6);
  }
  immagini header;
  ASSERT_EQ(header.read_t32("TEM1.tif"), 0);
  EXPECT_FLOAT_EQ(header.get_param(11), 600.f);
  EXPECT_FLOAT_EQ(header.get_param(16), 200.f);
  EXPECT_FLOAT_EQ(header.get_param(18), 1.2f);
  EXPECT_NEAR(header.size_x, kL, 1e-4);
}

// First checks that mode 1 with zero spread reproduces mode 0 within 1e-6. Then it checks that a
// 40 angstrom defocus spread scales each transfer by its envelope.
TEST(ImageProgram, DefocusSpreadDampsTheTransferAndCoherentLimitsAgree) {
  write_weak_phase("wav1.tif");
  ASSERT_EQ(run("image", kIma0).status, 0);
  int n = 0;
  const std::vector<double> coherent = read_real("TEM1.tif", n);
  // Mode 1 without spread or illumination is mode 0.
  ASSERT_EQ(run("image", "wav1.tif\n1\nTEM1.tif\n1.2000\n600.0000\n0.0000\n0.0000\n0.0000\n").status, 0);
  std::vector<double> mode1 = read_real("TEM1.tif", n);
  ASSERT_EQ(mode1.size(), coherent.size());
  for (size_t k = 0; k < mode1.size(); k++) ASSERT_NEAR(mode1[k], coherent[k], 1e-6) << k;
  // A Gaussian spread of 40 angstrom, taken over +-2.5 sigma, multiplies the transfer by the mean of
  // cos(pi lambda k^2 d) over that truncated Gaussian (integrated here on a fine grid).
  ASSERT_EQ(run("image", "wav1.tif\n1\nTEM1.tif\n1.2000\n600.0000\n0.0000\n0.0000\n40.0000\n").status, 0);
  mode1 = read_real("TEM1.tif", n);
  const double lambda = lambda_of(200);
  double lowest = 1;
  for (const auto& g : kFreq) {
    const double k = std::hypot(g[0], g[1]) / kL;
    double num = 0, den = 0;
    // d runs from -100 to 100 angstrom in 0.04 steps, that is +-2.5 sigma for sigma 40. Because
    // the Gaussian is symmetric, the mean of sin(chi - pi lambda k^2 d) reduces to sin chi times
    // the mean of cos(pi lambda k^2 d), which is the product checked below.
    for (int t = -2500; t <= 2500; t++) {
      const double d = t * 40.0 / 1000, w = std::exp(-0.5 * (d / 40) * (d / 40));
      num += w * std::cos(kPi * lambda * k * k * d), den += w;
    }
    const double envelope = num / den;
    lowest = std::min(lowest, envelope);
    EXPECT_NEAR(coefficient(mode1, n, g[0], g[1]).real() / 0.005, 2 * std::sin(chi_of(600, 1.2, k, lambda)) * envelope,
                5e-3)
        << g[0] << " " << g[1];
  }
  EXPECT_LT(lowest, 0.95);  // the spread acts
}

TEST(ImageProgram, VacuumGivesOneInEveryMode) {
  // 0.6 + 0.8i has modulus 1, so the image intensity must be 1 wherever the lens sends the
  // unscattered beam, whatever the mode.
  write_wave("wav1.tif", 64, 20.0, std::vector<std::complex<double>>(64 * 64, std::complex<double>(0.6, 0.8)));
  // One mode-0 set, two mode-1 sets with different numbers of values after the output name, and
  // one mode-2 set. Each must give 1 within 2e-5 everywhere.
  const char* answers[] = {
      kIma0,
      "wav1.tif\n1\nTEM1.tif\n1.2000\n0.0500\n300.0000\n20.0000\n0.5000\n50.0000\n",
      "wav1.tif\n1\nTEM1.tif\n10.0000\n0.5000\n30.0000\n",
      "wav1.tif\n2\nTEM1.tif\ny\ny\n20.0000\n0.0000 0.0000\n0\n",
  };
  for (const char* a : answers) {
    ASSERT_EQ(run("image", a).status, 0) << a;
    int n = 0;
    const std::vector<double> I = read_real("TEM1.tif", n);
    ASSERT_EQ(n, 64);
    for (double v : I) ASSERT_NEAR(v, 1.0, 2e-5) << a;
  }
}

// The program's image at Cs 0 and three defocus values is compared with the workbench reference:
// forward transform, propagate by -df, inverse transform. Only the overall scale of the reference
// is fitted.
TEST(ImageProgram, DefocusSeriesMatchesFresnelPropagation) {
  const int n = 64;
  const double L = 16.0;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  // A smooth random phase and amplitude object.
  std::vector<std::complex<double>> psi(n * n, 1.0);
  // Twelve random terms: indices h and k truncate u * 30 toward zero, so they stay within -8..8.
  // Each factor exp(b cos + i a sin) modulates amplitude by up to 0.15 and phase by up to 0.3.
  for (int t = 0; t < 12; t++) {
    const int h = static_cast<int>(u(gen) * 30), k = static_cast<int>(u(gen) * 30);
    const double a = u(gen), b = u(gen) * 0.5, p = u(gen) * 10;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double arg = 2 * kPi * (h * i + k * j) / n + p;
        psi[static_cast<size_t>(i) * n + j] *= std::exp(std::complex<double>(b * std::cos(arg), a * std::sin(arg)));
      }
  }
  write_wave("wav1.tif", n, L, psi);
  // A negative, a small and a large defocus, so both signs of the propagation are exercised.
  for (double df : {-150.0, 80.0, 400.0}) {
    char answers[200];
    std::snprintf(answers, sizeof answers, "wav1.tif\n0\nTEM1.tif\n0.0000\n%.4f\n0.0000\n0 0\n0 0\n0.0000 0.0000\n", df);
    ASSERT_EQ(run("image", answers).status, 0);
    int m = 0;
    const std::vector<double> I = read_real("TEM1.tif", m);
    ASSERT_EQ(m, n);
    immagini w;
    ASSERT_EQ(w.read_t32("wav1.tif"), 0);
    w.fft_inplace_plus();
    // After the forward transform the extent is set to n / L = 4, the frame propagate then works
    // in; this matches the call order the reference needs.
    w.set_size(n / L, n / L);
    // Defocus enters with the opposite sign, matching chi_of's convention of positive underfocus.
    w.propagate(static_cast<float>(-df), 200.f, 0, 0);
    w.fft_inplace_minus();
    double mean_ref = 0, mean = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        mean_ref += double(w.re[i][j]) * w.re[i][j] + double(w.im[i][j]) * w.im[i][j];
        mean += I[static_cast<size_t>(i) * n + j];
      }
    // The two paths may normalise their transforms differently. The ratio of the summed
    // intensities fixes one factor, and every pixel must then match within 1e-4.
    const double scale = mean / mean_ref;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double ref = (double(w.re[i][j]) * w.re[i][j] + double(w.im[i][j]) * w.im[i][j]) * scale;
        ASSERT_NEAR(I[static_cast<size_t>(i) * n + j], ref, 1e-4) << df << " " << i << " " << j;
      }
  }
}

namespace {

// The probe answers of the later layout: one optics line, the position, the named list.
std::string probe_answers(const Param_cl& P) {
  // Both window counts come from slot 54, so the probe is square. The position is half of slots 52
  // and 53, the window's centre. Named entries list every k from 0 to 23 except 6 whose
  // aber_polar(k, 1) is nonzero, written with aber_polar(k, -1), and END closes the list.
  char text[4096];
  int at = std::snprintf(text, sizeof text, "probe1.tif\n%d %d\n%f %f\n%f %f %f %f %f\n1\n%f %f\n",
                         static_cast<int>(P.get(54)), static_cast<int>(P.get(54)), P.get(52), P.get(53), P.get(18),
                         P.get(8), P.get(39), P.get(1), P.get(6), 0.5 * P.get(52), 0.5 * P.get(53));
  // The snprintf return values are summed into at, so each named line is appended after the
  // previous text.
  for (int k = 0; k < 24; k++)
    if (k != 6 && P.aber_polar(k, 1.f) != 0)
      at += std::snprintf(text + at, sizeof text - at, "%s %e\n", aber_names[k], P.aber_polar(k, -1.f));
  std::snprintf(text + at, sizeof text - at, "END\n");
  return text;
}

}  // namespace

// Cases 0 to 10 each set one slot pair alone; case 11 sets all eleven and also slot 39 = 2. The
// program's probe must equal ref within 1e-5 of the larger of 1 and its peak modulus.
TEST(ProbeProgram, EqualsTheInProcessPolarProbeForEachAberrationPair) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> amp(0, 400), ang(-180, 180);
  const int pairs[][2] = {{14, 15}, {27, 28}, {16, 17}, {70, 71}, {72, 73}, {74, 75}, {76, 77}, {78, 79}, {80, 81}, {82, 83}, {84, 85}};
  // Each pair alone, then all of them together.
  for (int c = 0; c <= 11; c++) {
    Param_cl P;
    // Every slot the cases touch starts at zero, so a case carries only the pair it chooses.
    for (int s : {39, 20, 27, 28, 32, 33, 105, 11, 14, 15, 16, 17}) P.set(s, 0);
    for (int s = 70; s <= 85; s++) P.set(s, 0);
    P.set(54, 64), P.set(55, 64), P.set(52, 20), P.set(53, 20);
    // 64 x 64 over 20 angstrom, 200 kV, slot 8 = 0.5, slot 1 = 120, slot 6 = 22. All cases share
    // these, and probe_answers writes them back as the optics line.
    P.set(18, 200), P.set(8, 0.5f), P.set(39, c == 11 ? 2.f : 0.f), P.set(1, 120), P.set(6, 22);
    for (int p = 0; p < 11; p++)
      if (p == c || c == 11) {
        // Pairs from index 3 on (slots 70 to 85) get amplitudes up to 12000 instead of 400. Draws
        // happen only for chosen pairs, and the fixed seed 11 keeps every case repeatable.
        P.set(pairs[p][0], static_cast<float>(amp(gen) * (p >= 3 ? 30 : 1)));
        P.set(pairs[p][1], static_cast<float>(ang(gen)));
      }
    ASSERT_EQ(run("probe", probe_answers(P)).status, 0) << c;
    immagini got;
    ASSERT_EQ(got.read_t32("probe1.tif"), 0);
    ASSERT_EQ(got.nx, 64);
    ASSERT_EQ(got.get_type(), 2);
    EXPECT_NEAR(got.size_x, 20.0, 1e-5);
    // The in-process reference: the same Param_cl, a polar probe at the origin, and the inverse
    // transform into real space.
    probe_cl ref(P);
    ref.make_probe_polar(0, 0);
    ASSERT_EQ(ref.fft_own_inplace_minus(), 0);
    // make_probe_polar(0, 0) already centres the probe in its window, as the answers' position
    // (the window's centre) asks; the workbench's quadrant swap would move it to the corner.
    double peak = 0, worst = 0, total = 0, cx = 0, cy = 0;
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++) {
        peak = std::max<double>(peak, std::hypot(ref.re[i][j], ref.im[i][j]));
        worst = std::max<double>({worst, std::fabs(got.re[i][j] - ref.re[i][j]), std::fabs(got.im[i][j] - ref.im[i][j])});
        const double v = double(got.re[i][j]) * got.re[i][j] + double(got.im[i][j]) * got.im[i][j];
        total += v, cx += v * i, cy += v * j;
      }
    EXPECT_LT(worst, 1e-5 * std::max(1.0, peak)) << c;
    // Only the single-pair case 0 checks that the intensity centroid sits within one pixel of (32,
    // 32). The other cases rely on the pointwise comparison with ref.
    if (c == 0) {
      EXPECT_NEAR(cx / total, 32, 1.0);
      EXPECT_NEAR(cy / total, 32, 1.0);
    }
  }
}

namespace {

// A two-slice silicon-like cell: 5.4 x 5.4 x 5.4 angstrom with four atoms in each half.
void write_krk(const std::string& name) {
  // Eight atoms in a 5.43 angstrom cube, with one gold (79) among the silicon. Four atoms lie
  // below z = 2.715 and four above, so halving the cell gives two slices of four atoms each. -1
  // ends the list.
  put(name,
      "sl_th= 2.715000  lim= 0.000000 0.000000 0.000000\n    5.430000 5.430000 5.430000\n"
      "  14  0.00000000  0.00000000  0.60000000  1.0  0.0050\n"
      "  14  2.71500000  2.71500000  0.60000000  1.0  0.0050\n"
      "  14  1.35750000  4.07250000  2.00000000  1.0  0.0050\n"
      "  14  4.07250000  1.35750000  2.00000000  1.0  0.0050\n"
      "  79  0.00000000  2.71500000  3.30000000  1.0  0.0050\n"
      "  14  2.71500000  0.00000000  3.30000000  1.0  0.0050\n"
      "  14  1.35750000  1.35750000  4.70000000  1.0  0.0050\n"
      "  14  4.07250000  4.07250000  4.70000000  1.0  0.0050\n"
      "  -1\n");
}

// The slices of the atom file as crystal-data files and their potentials through atompot.
void slice_and_atompot(int N) {
  // A failed ASSERT here returns from this helper only; the calling test continues and fails on
  // its own checks.
  SliceList s;
  ASSERT_EQ(s.read_krk("sample2.krk"), 0);
  geom_ g = s.get_geom();
  // Slice thickness is half the cell depth, 2.715 angstrom, so reslice(2) makes the two slices
  // that write_cella_files must report.
  g.th = g.size[2] / 2;
  s.set_geom(g);
  s.reslice(2);
  ASSERT_EQ(s.write_cella_files(), 2);
  for (int i = 1; i <= 2; i++) {
    char text[128];
    // Each slice goes through atompot at N x N with the answers 2 2 1. The multislice test reads
    // the resulting extent as 10.86 = 2 x 5.43, one cell repeated twice in x and y.
    std::snprintf(text, sizeof text, "cella%d.dat\npot%dt.tif\n%d %d\n2 2 1\nn\n", i, i, N, N);
    ASSERT_EQ(run("atompot", text).status, 0);
  }
}

// Largest absolute difference over a's grid, with b at least as large. Imaginary parts are
// compared only when a is of type 2, the complex kind the waves are checked to be.
double max_difference(const immagini& a, const immagini& b) {
  double worst = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      worst = std::max<double>(worst, std::fabs(a.re[i][j] - b.re[i][j]));
      if (a.get_type() == 2) worst = std::max<double>(worst, std::fabs(a.im[i][j] - b.im[i][j]));
    }
  return worst;
}

}  // namespace

// multislice runs the two potentials as 6(ab), six slices of 2.715 angstrom. autoslic builds the
// same 2 x 2 x 3 cells itself. Exit waves, probe runs and lens images must agree between them.
TEST(MultisliceProgram, AgreesWithAutoslicOnTheSameSlices) {
  write_krk("sample2.krk");
  slice_and_atompot(64);
  // Exit waves: 2 x 2 cells, three cell depths, a plane wave at 200 kV.
  ASSERT_EQ(run("multislice", "6(ab)\npot1t.tif\npot2t.tif\nwav1.tif\nn\nn\n200.0000\n0.000000 0.000000\n0.000000 0.000000\nn\n").status, 0);
  immagini ms;
  ASSERT_EQ(ms.read_t32("wav1.tif"), 0);
  // Moved aside so autoslic can write wav1.tif without overwriting the multislice result that is
  // already loaded.
  std::filesystem::rename("wav1.tif", "wav_ms.tif");
  ASSERT_EQ(run("autoslic", "sample2.krk\n2 2 3\nwav1.tif\nn\nn\n200.0000\n64 64\n0.0000 0.0000\n2.715000\nn\nn\n").status, 0);
  immagini as;
  ASSERT_EQ(as.read_t32("wav1.tif"), 0);
  ASSERT_EQ(as.nx, 64);
  ASSERT_EQ(as.get_type(), 2);
  EXPECT_LT(max_difference(ms, as), 1e-4);
  EXPECT_FLOAT_EQ(as.get_param(29), 6.f);
  EXPECT_FLOAT_EQ(as.get_param(16), 200.f);
  EXPECT_NEAR(as.get_param(7), 2.715f, 1e-5);
  EXPECT_NEAR(as.size_x, 10.86, 1e-4);
  // The crystal scatters: the exit wave is not a plane wave, and its intensity is kept.
  double total = 0, spread = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const double v = double(as.re[i][j]) * as.re[i][j] + double(as.im[i][j]) * as.im[i][j];
      // total is the mean intensity, 1 for an unscattered plane wave; spread is the largest local
      // departure from 1.
      total += v / (64 * 64);
      spread = std::max(spread, std::fabs(v - 1));
    }
  EXPECT_LE(total, 1.0);  // what is scattered beyond the band limit is lost
  EXPECT_GT(total, 0.98);
  EXPECT_GT(spread, 0.05);

  // A probe of the potentials' pixel enters centred and keeps its intensity.
  ASSERT_EQ(run("probe", "probe1.tif\n32 32\n5.430000 5.430000\n200.000000\n0.000000\n0.000000\n25.000000\n1\n"
                         "2.715000 2.715000\n").status, 0);
  immagini probe;
  ASSERT_EQ(probe.read_t32("probe1.tif"), 0);
  ASSERT_EQ(run("multislice", "2(ab)\npot1t.tif\npot2t.tif\nwav1.tif\nn\ny\nprobe1.tif\n0 0\n0 0\nn\n").status, 0);
  immagini exit_wave;
  ASSERT_EQ(exit_wave.read_t32("wav1.tif"), 0);
  ASSERT_EQ(exit_wave.nx, 64);
  double in = 0, out = 0, cx = 0, cy = 0;
  // Input power is summed over the 32 x 32 probe and output power over the 64 x 64 exit wave.
  // Their ratio must fall between 0.97 and 1.0001, and the centroid must lie within 3 pixels of
  // the grid centre.
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) in += double(probe.re[i][j]) * probe.re[i][j] + double(probe.im[i][j]) * probe.im[i][j];
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const double v = double(exit_wave.re[i][j]) * exit_wave.re[i][j] + double(exit_wave.im[i][j]) * exit_wave.im[i][j];
      out += v, cx += v * i, cy += v * j;
    }
  EXPECT_GT(out / in, 0.97);
  EXPECT_LT(out / in, 1.0001);
  EXPECT_NEAR(cx / out, 32, 3);
  EXPECT_NEAR(cy / out, 32, 3);
  // Its pixel must be the potentials'.
  ASSERT_EQ(run("probe", "probe1.tif\n32 32\n8.000000 8.000000\n200.000000\n0.000000\n0.000000\n25.000000\n1\n"
                         "4.000000 4.000000\n").status, 0);
  EXPECT_EQ(run("multislice", "2(ab)\npot1t.tif\npot2t.tif\nwav3.tif\nn\ny\nprobe1.tif\n0 0\n0 0\nn\n").status, 2);
  EXPECT_FALSE(std::filesystem::exists("wav3.tif"));

  // With the lens applied by both, the images agree as well.
  const char* lens_ms = "6(ab)\npot1t.tif\npot2t.tif\nTEM1.tif\ny\n0.000000 0.500000\n1.200000\n300.000000 30.000000 6.000000\n"
                        "20.000000\n0 0\n0 0\n200\n0.000000 0.000000\n";
  ASSERT_EQ(run("multislice", lens_ms).status, 0);
  immagini ims;
  ASSERT_EQ(ims.read_t32("TEM1.tif"), 0);
  const char* lens_as = "sample2.krk\n2 2 3\nTEM1.tif\ny\n0.000000 0.500000\n1.200000\n300.000000 30.000000 6.000000\n"
                        "20.000000\n0 0\n0 0\n200\n64 64\n0.000 0.000\n2.715000\nn\n";
  ASSERT_EQ(run("autoslic", lens_as).status, 0);
  immagini ias;
  ASSERT_EQ(ias.read_t32("TEM1.tif"), 0);
  EXPECT_LT(max_difference(ims, ias), 1e-4);
  // The first value of the '300 30 6' line is read back from slot 11 of autoslic's image.
  EXPECT_FLOAT_EQ(ias.get_param(11), 300.f);
}

// stemslic on the two potentials as 3[2], three repeats of both entries or six slices, is the
// reference. autostem over 2 x 2 x 3 cells must match it within 1e-4 with the same optics, ring
// and 4 x 4 scan.
TEST(AutostemProgram, EqualsSlicingAtompotAndStemslic) {
  write_krk("sample2.krk");
  slice_and_atompot(64);
  const char* stemslic = "3[2]\npot1t.tif\npot2t.tif\n200.0 0.500 80.00 0.00 20.00\n0.00 0.00\n0.00 0.00\n32 32\n"
                         "0.000 0.000\nn\n1\n1\n40.000000 120.000000\ndetected.tif\n0 5.43 0 5.43 4 4\n\n\n";
  ASSERT_EQ(run("stemslic", stemslic).status, 0);
  immagini ref;
  ASSERT_EQ(ref.read_t32("detected.tif"), 0);
  std::filesystem::remove("detected.tif");
  const char* autostem = "sample2.krk\n2 2 3\n200.0 0.500 0.000 80.0 0.00 20.00\n64 64\n32 32\n0.000 0.000\n"
                         "n\n1\ndetected\n1\n40.000000 120.000000 m\n0.0000 5.4300 0.0000 5.4300 4 4\n2.7150\nn\n";
  ASSERT_EQ(run("autostem", autostem).status, 0);
  immagini got;
  ASSERT_EQ(got.read_t32("detected.tif"), 0);
  ASSERT_EQ(got.nx, 4);
  EXPECT_LT(max_difference(ref, got), 1e-4);
  EXPECT_GT(got.re[0][0], 1e-3);  // the gold column at the origin scatters into the ring
  EXPECT_FLOAT_EQ(got.get_param(29), 6.f);
  // A plain autostem run writes only detected.tif, none of the numbered per-record files that
  // autostem3 makes below.
  EXPECT_FALSE(std::filesystem::exists("detected000000.tif"));

  // The named lines carry raw slot values: C12a / C12b are the two-fold magnitude and angle, as
  // stemslic's astigmatism line.
  std::string astig = stemslic;
  // 19 characters cover both two-value lines. Only the first, the astigmatism line, changes to 40
  // 30.
  astig.replace(astig.find("0.00 0.00\n0.00 0.00"), 19, "40.00 30.00\n0.00 0.00");
  ASSERT_EQ(run("stemslic", astig).status, 0);
  ASSERT_EQ(ref.read_t32("detected.tif"), 0);
  std::string named = autostem;
  // The 11 characters "20.00\n64 64" are rewritten so that the named lines C12a, C12b and END
  // follow the optics line.
  named.replace(named.find("20.00\n64 64"), 11, "20.00\nC12a 40.000\nC12b 30.000\nEND\n64 64");
  ASSERT_EQ(run("autostem", named).status, 0);
  immagini got_named;
  ASSERT_EQ(got_named.read_t32("detected.tif"), 0);
  EXPECT_LT(max_difference(ref, got_named), 1e-4);
  EXPECT_GT(max_difference(got, got_named), 1e-3);  // the astigmatism acts

  // Thermal averaging at 0 K over two configurations is the plain run; a source size blurs it,
  // keeping the mean.
  std::string cold = autostem;
  // rfind finds the last "n\n", the final answer. Replacing it with y switches thermal averaging
  // on: 0 K, 2 configurations and source size 0. Slot 33 then reads 2.
  cold.replace(cold.rfind("n\n"), 2, "y\n0.0000\n2\n0.000000\n");
  ASSERT_EQ(run("autostem", cold).status, 0);
  immagini got_cold;
  ASSERT_EQ(got_cold.read_t32("detected.tif"), 0);
  EXPECT_LT(max_difference(got, got_cold), 1e-6);
  EXPECT_FLOAT_EQ(got_cold.get_param(33), 2.f);
  std::string blurred = autostem;
  // One configuration and a 2 angstrom source size. The blurred image keeps its mean within 15 %
  // while its peak drops by more than 10 %.
  blurred.replace(blurred.rfind("n\n"), 2, "y\n0.0000\n1\n2.000000\n");
  ASSERT_EQ(run("autostem", blurred).status, 0);
  immagini got_blur;
  ASSERT_EQ(got_blur.read_t32("detected.tif"), 0);
  double mean_plain = 0, mean_blur = 0, max_plain = 0, max_blur = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      mean_plain += got.re[i][j] / 16, mean_blur += got_blur.re[i][j] / 16;
      max_plain = std::max<double>(max_plain, got.re[i][j]), max_blur = std::max<double>(max_blur, got_blur.re[i][j]);
    }
  EXPECT_NEAR(mean_blur, mean_plain, 0.15 * mean_plain);  // the edges are continued, so only near
  EXPECT_LT(max_blur, 0.9 * max_plain);

  // A line scan: one row per repeat block, the mean of each ring over the line.
  const char* line = "sample2.krk\n2 2 3\n200.0 0.500 0.000 80.0 0.00 20.00\n64 64\n32 32\n0.000 0.000\n"
                     "y\n2\nline.txt\n0.000000 40.000000\n40.000000 120.000000\n0.0000 5.4300 0.0000 0.0000 5\n\n\n";
  ASSERT_EQ(run("autostem", line).status, 0);
  const std::string text = slurp("line.txt");
  // Rows fall every 2 slices: 2, 4 and 6, at 5.43, 10.86 and 16.29 angstrom. Two header lines plus
  // three rows without a final newline make 4 '\n' characters.
  EXPECT_EQ(text.rfind("# rings 2 positions 5\nslices thickness signal\n2 5.43 ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_NE(text.find("\n6 16.29 "), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');

  // autostem3: both names; records at 2 thicknesses (4 slices) and the end; a cube that reads back.
  const char* autostem3 = "sample2.krk\n2 2 3\n200.0 0.500 0.000 80.0 0.00 20.00\nC12a 0.000\nEND\n64 64\n32 32\n0.000 0.000\n"
                          "n\n2\n10.860000 detected\n-2\n20.000000 120.000000\n0.0000 5.4300 0.0000 5.4300 4 4\n2.7150\nn\n";
  // The argument 2 and the 10.86 record depth (4 slices of 2.715) give a record at 4 slices and
  // one at the end. The four numbered files hold 2 records for each of 2 rings, and all results
  // are also gathered in detected.cub.
  ASSERT_EQ(run("autostem3", autostem3, {"2"}).status, 0);
  for (const char* f : {"detected.tif", "detected000000.tif", "detected000001.tif", "detected000002.tif", "detected000003.tif", "detected.cub"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
  immagini end_ring0, end_ring1, mid_ring0;
  // As used here, index 0 is ring 0 at 4 slices, 1 is ring 0 at the end, and 3 is ring 1 at the
  // end.
  ASSERT_EQ(end_ring0.read_t32("detected000001.tif"), 0);
  ASSERT_EQ(mid_ring0.read_t32("detected000000.tif"), 0);
  ASSERT_EQ(end_ring1.read_t32("detected000003.tif"), 0);
  EXPECT_FLOAT_EQ(mid_ring0.get_param(29), 4.f);
  EXPECT_FLOAT_EQ(end_ring0.get_param(29), 6.f);
  // Slot 31 holds the ring's inner angle in radians. The second ring starts at 70 mrad, the upper
  // bound used to read back the first ring below.
  EXPECT_NEAR(end_ring1.get_param(31), 0.070f, 1e-6);
  image3D cube;
  profili response;
  ASSERT_EQ(cube.read_cube("detected.cub", 0.0, 1.0, 0, response, 0, 8), 0);
  immagini slice;
  ASSERT_EQ(slice.read_cube_slice("detected.cub", 0.020, 0.070, 1, 0, response), 0);  // the record at the end
  ASSERT_EQ(slice.nx, 4);
  EXPECT_FLOAT_EQ(slice.get_param(29), 6.f);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(slice.re[i][j], end_ring0.re[i][j], 1e-6);
  // Mean signal per detector (rows) and record (columns).
  immagini means;
  ASSERT_EQ(means.read_stem_result("detected.cub", 0, 0, 4, 4, 0, 1, 8), 0);
  ASSERT_EQ(means.nx, 2);
  ASSERT_EQ(means.ny, 2);
  double mean_end = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) mean_end += end_ring1.re[i][j] / 16;
  // Element [1][1] is the second detector at the last record, the mean of the 16 pixels of
  // detected000003.tif.
  EXPECT_NEAR(means.re[1][1], mean_end, 1e-6);
}

// For each recipe the in-process conversion writes its cells into its own directory. The answers
// vostrek3 needs are then rebuilt from the recipe, and its cella1.dat and cella2.dat, written in
// the working directory, must match byte for byte.
TEST(Vostrek3, RecipesEqualTheInProcessConversion) {
  // The default recipe, and two cell types with a substitution rule.
  for (int c = 0; c < 2; c++) {
    Sample_cl1 recipe;
    Param_cl P;
    if (c == 1) {
      recipe.set_cell_text("Ga As xx xx xx xx xx xx ", 0);
      recipe.set_cell_text("Al As xx xx xx xx xx xx ", 1);
      recipe.set_n_substitutions(1);
      recipe.set_substitution_text("1,0,In,0.2,0.2", 0);
      // Slot 7 carries the lattice constant that goes into the answers through %5.4f, here as
      // "5.6533".
      P.set(7, 5.6533f);
    }
    waller_cl W;
    const std::string dir = "inproc" + std::to_string(c);
    std::filesystem::create_directory(dir);
    // fs_load_and_dump writes into the current directory, so the working directory changes only
    // for that call.
    std::filesystem::current_path(dir);
    ASSERT_EQ(fs_load_and_dump(recipe, P, W), 0);
    std::filesystem::current_path("..");
    // "ans" as the workbench writes it for this recipe.
    char line[256];
    std::string ans = std::to_string(recipe.n_cell_types()) + "\n";
    std::snprintf(line, sizeof line, "%5.4f\n", P.get(7));
    ans += line;
    for (int i = 0; i < recipe.n_cell_types(); i++) {
      recipe.cell_text(line, i);
      ans += std::string(line) + "\n";
    }
    ans += std::to_string(recipe.n_substitutions()) + "\n";
    for (int i = 0; i < recipe.n_substitutions(); i++) {
      recipe.substitution_text_by_name(line, i);
      ans += std::string(line) + "\n";
    }
    ASSERT_EQ(run("vostrek3", ans).status, 0) << ans;
    for (const char* f : {"cella1.dat", "cella2.dat"}) {
      ASSERT_TRUE(std::filesystem::exists(f)) << f;
      EXPECT_EQ(slurp(f), slurp(dir + "/" + f)) << c << " " << f;
      if (c == 1) {
        // 31 on a line of its own is gallium's atomic number, which appears only in the recipe
        // with Ga cells.
        EXPECT_NE(slurp(f).find("\n31\n"), std::string::npos) << f;  // gallium is there
      }
    }
  }
}

TEST(TemPrograms, RefuseMalformedAnswersAndLeaveNoResult) {
  // wav1.tif is a 32 x 32 plane wave over 10 angstrom. noenergy.tif has the same kind of data but
  // never gets the energy slot, so programs that read it must exit with 2.
  write_wave("wav1.tif", 32, 10.0, std::vector<std::complex<double>>(32 * 32, 1.0));
  write_krk("sample2.krk");
  immagini no_energy(32, 32, 2);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) no_energy.re[i][j] = 1, no_energy.im[i][j] = 0;
  no_energy.set_size(10, 10);
  no_energy.write_t32("noenergy.tif");
  // A valid autoslic run that serves as a zero-status case among the refusals.
  const std::string ms_exit = "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n32 32\n0.0000 0.0000\n2.715000\nn\nn\n";
  struct Case {
    const char* program;
    std::string answers;
    int status;
    const char* result;
    const char* error_start = nullptr;  // the start of the one error line, where the case checks it
  } cases[] = {
      // Not a number, infinity and overflow in the optics.
      {"image", "wav1.tif\n1\nTEM1.tif\n1.2\nnan\n0\n0\n0\n", 1, "TEM1.tif", "image: line 5: expected "},
      {"image", "wav1.tif\n1\nTEM1.tif\ninf\n600\n0\n0\n0\n", 1, "TEM1.tif", "image: line 4: expected "},
      {"probe", "probe1.tif\n64 64\n20 20\n200 1 0 0 20\n1\n10 10\nC12a 1e999\nEND\n", 1, "probe1.tif",
       "probe: line 7: expected "},
      {"autostem", "sample2.krk\n1 1 1\n200 nan 0 0 0 20\n32 32\n32 32\n0 0\nn\n1\ndetected\n1\n40 120\n0 5 0 5 2 2\n2.715\nn\n", 1,
       "detected.tif", "autostem: line 3: expected "},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n32 32\n0.0000 -inf\n2.715000\nn\nn\n", 1, "wav2.tif",
       "autoslic: line 8: expected "},
      {"image", "wav1.tif\n3\nTEM1.tif\n", 1, "TEM1.tif"},
      {"image", "wav1.tif\n0\nTEM1.tif\n1.2\n600\n0\n0 0\n0 0\n", 1, "TEM1.tif"},
      {"image", "wav1.tif\n1\nTEM1.tif\n1.2\n600\n0\n0\n", 1, "TEM1.tif"},
      {"image", "wav1.tif\n1\nTEM1.tif\n1.2\nsix\n0\n0\n0\n", 1, "TEM1.tif"},
      {"image", "wav1.tif\n2\nTEM1.tif\nn\n0\n", 1, "TEM1.tif"},
      {"image", "missing.tif\n1\nTEM1.tif\n0\n0\n0\n", 2, "TEM1.tif"},
      {"image", "noenergy.tif\n1\nTEM1.tif\n0\n0\n0\n", 2, "TEM1.tif"},
      {"probe", "probe1.tif\n64 32\n20 20\n200\n1\n0\n20\n1\n10 10\n", 1, "probe1.tif"},
      {"probe", "probe1.tif\n64 64\n20 20\n200 1 0 0 20\n2\n10 10\n", 3, "probe1.tif"},
      {"probe", "probe1.tif\n64 64\n20 20\n200 1 0 0 20\n1\n10 10\nC99a 1\nEND\n", 1, "probe1.tif"},
      {"probe", "probe1.tif\n64 64\n20 20\n200 1 0 0 20\n1\n10 10\nC12a 1e-7\n", 1, "probe1.tif"},
      {"probe", "probe1.tif\n48 48\n20 20\n200\n1\n0\n20\n1\n10 10\n", 3, "probe1.tif"},
      {"multislice", "4(ab)\npot1t.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n0 0\n0 0\ny\n", 3, "wav2.tif"},
      {"multislice", "4(ab\npot1t.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n0 0\n0 0\nn\n", 1, "wav2.tif"},
      {"multislice", "4(ab)\nnopot.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n0 0\n0 0\nn\n", 2, "wav2.tif"},
      {"multislice", "4(ab)\npot1t.tif\npot2t.tif\nwav2.tif\nn\ny\nnoenergy.tif\n0 0\n0 0\nn\n", 2, "wav2.tif"},
      {"autoslic", ms_exit, 0, nullptr},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n48 48\n0.0000 0.0000\n2.715000\nn\nn\n", 3, "wav2.tif"},
      // An oblong grid is a valid request that autoslic, square grids only, does not support.
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n64 32\n0.0000 0.0000\n2.715000\nn\nn\n", 3, "wav2.tif"},
      {"autoslic", "nosample.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n32 32\n0.0000 0.0000\n2.715000\nn\nn\n", 2, "wav2.tif"},
      {"autoslic", "sample2.krk\n1 1\nwav2.tif\nn\nn\n200.0000\n32 32\n0.0000 0.0000\n2.715000\nn\nn\n", 1, "wav2.tif"},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200.0000\n32 32\n0.0000 0.0000\n2.715000\nn\ny\n300", 0, nullptr},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\ny\nnoenergy.tif\n0.0000 0.0000\n2.715000\nn\nn\n", 2, "wav2.tif"},
      {"autostem", "sample2.krk\n1 1 1\n200 0 0 0 0 20\n48 48\n32 32\n0 0\nn\n1\ndetected\n1\n40 120 m\n0 5 0 5 2 2\n2.715\nn\n", 3, "detected.tif"},
      {"autostem", "sample2.krk\n1 1 1\n200 0 0 0 0 20\n32 32\n32 32\n0 0\nn\n1\ndetected\n1\n40 120 m\n0 5 0 5 2\n2.715\nn\n", 1, "detected.tif"},
      {"autostem", "sample2.krk\n1 1 1\n200 0 0 0 0 20\n32 32\n32 32\n0 0\nn\n3\n2.0 detected\n1\n40 120\n0 5 0 5 2 2\n2.715\nn\n", 1, "detected.tif"},
      {"autostem", "nosample.krk\n1 1 1\n200 0 0 0 0 20\n32 32\n32 32\n0 0\nn\n1\ndetected\n1\n40 120\n0 5 0 5 2 2\n2.715\nn\n", 2, "detected.tif"},
      {"vostrek3", "1\n5.4307\nSi Si xx xx xx xx xx xx\n1\nQq 0 0 0.5 0.5\n", 2, "cella1.dat"},
      {"vostrek3", "1\n5.4307\nSi Si xx xx xx xx xx xx\n1\nGe 0 0 -1 0.5\n", 3, "cella1.dat"},
      {"vostrek3", "1\n5.4307\nSi Si xx xx xx xx xx xx\n2\nGe 0 0 0.5 0.5\n", 1, "cella1.dat"},
      {"vostrek3", "2\n5.4307\nSi Si xx xx xx xx xx xx\n", 1, "cella1.dat"},
  };
  // Before any crystal-data file exists, atompot must exit with 2. The single-silicon cells
  // written next feed the pot1t.tif and pot2t.tif the multislice cases read.
  ASSERT_EQ(run("atompot", "cella1.dat\npot1t.tif\n32 32\n1 1 1\nn\n").status, 2);  // no crystal-data file yet
  put("cella1.dat", "5.43 5.43 2.715\n0\n14\n1 0.5 0.5 0\n\n\n");
  put("cella2.dat", "5.43 5.43 2.715\n0\n14\n1 0.25 0.25 0\n\n\n");
  ASSERT_EQ(run("atompot", "cella1.dat\npot1t.tif\n32 32\n1 1 1\nn\n").status, 0);
  ASSERT_EQ(run("atompot", "cella2.dat\npot2t.tif\n32 32\n1 1 1\nn\n").status, 0);
  for (const Case& c : cases) {
    // The result is removed first, so its existence afterwards can only come from this run.
    if (c.result != nullptr) std::filesystem::remove(c.result);
    const run_result r = run(c.program, c.answers);
    EXPECT_EQ(r.status, c.status) << c.program << ": " << c.answers << r.errors;
    // A refusal must write exactly one line to standard error and leave no result file.
    // Zero-status cases check only the status.
    if (c.status != 0) {
      EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
      if (c.error_start) {
        // rfind with position 0 is a starts-with test: it returns 0 only when the message begins
        // with error_start.
        EXPECT_EQ(r.errors.rfind(c.error_start, 0), 0u) << r.errors;
      }
      EXPECT_FALSE(std::filesystem::exists(c.result)) << c.program << ": " << c.answers;
    }
  }
}

// A value that reads but fails a later check is named by its own line, not the one after it.
TEST(TemPrograms, LaterChecksNameTheLineOfTheFaultyValue) {
  // Every case must exit with 1, with its error starting 'program: line N: expected ' and naming
  // the answer line that holds the rejected value. In the negative-energy autoslic case, -200 is
  // the sixth answer line: sample, cells, wave name, n, n, energy.
  write_wave("wav1.tif", 32, 10.0, std::vector<std::complex<double>>(32 * 32, 1.0));
  write_krk("sample2.krk");
  const std::string stem_head = "sample2.krk\n1 1 1\n200 0 0 0 0 20\n32 32\n32 32\n";
  const std::string stem_scan = "n\n1\ndetected\n1\n40 120\n0 5 0 5 2 2\n2.715\nn\n";
  const std::string lens = "sample2.krk\n1 1 1\nwav2.tif\ny\n0 0\n1.2 0\n0 0 0\n20\n0 0\n0 0\n";
  const struct {
    const char* program;
    std::string answers;
    int line;
  } cases[] = {
      {"image", "wav1.tif\n2\nTEM1.tif\nn\n0\n", 4},
      {"probe", "probe1.tif\n64 64\n-20 20\n200 1 0 0 20\n1\n10 10\n", 3},
      {"probe", "probe1.tif\n64 64\n20 20\n-200 1 0 0 20\n1\n10 10\n", 4},
      {"probe", "probe1.tif\n64 64\n20 20\n200\n1\n0\n-20\n1\n10 10\n", 7},
      {"probe", "probe1.tif\n64 64\n20 20\n200 1 0 0 20\n1\n1e7 10\n", 6},
      {"multislice", "4(aB)\npot1t.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n0 0\n0 0\nn\n", 1},
      {"multislice", "4(ab)\npot1t.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n2000 0\n0 0\nn\n", 8},
      {"multislice", "4(ab)\npot1t.tif\npot2t.tif\nwav2.tif\nn\nn\n200\n0 0\n0 2000\nn\n", 9},
      {"autoslic", "sample2.krk\n0 1 1\nwav2.tif\nn\nn\n200\n32 32\n0 0\n2.715\nn\nn\n", 2},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n-200\n32 32\n0 0\n2.715\nn\nn\n", 6},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200\n1 1\n0 0\n2.715\nn\nn\n", 7},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200\n32 32\n2000 0\n2.715\nn\nn\n", 8},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200\n32 32\n0 0\n-1\nn\nn\n", 9},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\nn\nn\n200\n32 32\n0 0\n2.715\nn\ny\n-5\n", 12},
      {"autoslic", lens + "-200\n32 32\n0 0\n2.715\nn\n", 11},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\ny\n0 0\n1.2 0\n0 0 0\n-20\n0 0\n0 0\n200\n32 32\n0 0\n2.715\nn\n", 8},
      {"autoslic", "sample2.krk\n1 1 1\nwav2.tif\ny\n0 0\n1.2 0\n0 -1 0\n20\n0 0\n0 0\n200\n32 32\n0 0\n2.715\nn\n", 7},
      {"autoslic", lens + "200\n32 32\n0 0\n2.715\ny\n300\n0\n", 17},
      {"autostem", "sample2.krk\n0 1 1\n200 0 0 0 0 20\n32 32\n32 32\n0 0\n" + stem_scan, 2},
      {"autostem", stem_head + "2000 0\n" + stem_scan, 6},
      {"autostem", stem_head + "0 0\nn\n20000\ndetected\n1\n40 120\n0 5 0 5 2 2\n2.715\nn\n", 8},
      {"autostem", stem_head + "0 0\nn\n1\ndetected\n1\n120 40\n0 5 0 5 2 2\n2.715\nn\n", 11},
      {"autostem", stem_head + "0 0\nn\n1\ndetected\n1\n40 120\n0 5 0 5 2 2\n-1\nn\n", 13},
      {"autostem", stem_head + "0 0\nn\n1\ndetected\n1\n40 120\n0 5 0 5 2 2\n2.715\nq\n", 14},
      {"autostem", stem_head + "0 0\ny\n0\ndetected\n40 120\n0 5 0 5 2\n", 8},
  };
  for (const auto& c : cases) {
    const run_result r = run(c.program, c.answers);
    EXPECT_EQ(r.status, 1) << c.program << ": " << c.answers << r.errors;
    // Built per case from the program name and the expected answer line.
    const std::string start = std::string(c.program) + ": line " + std::to_string(c.line) + ": expected ";
    EXPECT_EQ(r.errors.rfind(start, 0), 0u) << c.answers << r.errors;
  }
}
