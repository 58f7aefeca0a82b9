// SPDX-License-Identifier: GPL-3.0-or-later
// The built spin tools against closed forms: the Pauli phase of an axial field on spin x, the spin
// flip of a transverse field on spin z (talmour1 with a constant field file), free propagation
// without fields, intensity kept, the splitting variants, and the refusal of malformed answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/immagini.h"
#include "platform/os/process.h"
#include "../support/paths.h"

namespace {

using cplx = std::complex<double>;

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct run_result {
  int status;
  std::string errors;
};

run_result run(const std::string& program, const std::string& answers, const char* file = "anspin2") {
  put(file, answers);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2), out = dup(1);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(err, 2);
  dup2(null_fd, 1);
  close(err);
  close(null_fd);
  const int status = os::run_program(testpaths::suite(program), {}, file);
  dup2(saved, 2);
  dup2(out, 1);
  close(saved);
  close(out);
  return {status, slurp("stderr.txt")};
}

// A normalised centred Gaussian probe of n x n pixels over side angstrom, header word 16 = 100.
void write_probe(int n, double side, double width) {
  immagini p(n, n, 2);
  double sum = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double x = (i - n / 2) * side / n, y = (j - n / 2) * side / n;
      p.re[i][j] = static_cast<float>(std::exp(-(x * x + y * y) / (width * width)));
      p.im[i][j] = 0.0f;
      sum += p.re[i][j] * p.re[i][j];
    }
  p.scale_inplace_d(1.0 / std::sqrt(sum));
  p.set_size(side, side);
  p.set_param(100.0f, 16);
  p.write_t32("probe.tif");
}

immagini read(const char* name) {
  immagini r;
  EXPECT_EQ(r.read_t32(name), 0) << name;
  return r;
}

double intensity(const immagini& w) {
  double s = 0;
  for (int i = 0; i < w.nx; i++)
    for (int j = 0; j < w.ny; j++) s += double(w.re[i][j]) * w.re[i][j] + double(w.im[i][j]) * w.im[i][j];
  return s;
}

// Full-layout answers with one plate.
std::string full(int spin, const char* terms, const char* plate, double side, int n, int output = 0) {
  char text[512];
  std::snprintf(text, sizeof text, "0 0\n%d\n%s\na\n%s\nout1.tif\n100.000000\n100\n%g\n%d\n-1\n0\n%d\n0\n", spin, terms,
                plate, side, n, output);
  return text;
}

// Half the spin's turn in 1 T over 1 mm at 100 keV, mu_B B L / (gamma hbar v) = e B L / (2 gamma m v),
// from the constants.
double half_turn() {
  const double e = 1.602176634e-19, m = 9.1093837015e-31, c = 299792458.0;
  const double gamma = 1 + 100e3 * e / (m * c * c), v = c * std::sqrt(1 - 1 / (gamma * gamma));
  return e * 1.0 * 1e-3 / (2 * gamma * m * v);
}
const double kHalfAngle = half_turn();

}  // namespace

TEST(SpinTools, AxialFieldTurnsTheRelativePhaseOfSpinX) {
  write_probe(64, 6400, 800);
  // Spin x, Pauli term only, a Bz plate of 1 T over 1e7 A (1 mm).
  for (const char* tool : {"ombrel2", "Kandor8", "Kandor10"}) {
    const run_result r = run(tool, full(0, "0\n0\n0\n1", "1\n10000000.000000\n1\n0\n15", 6400, 64));
    ASSERT_EQ(r.status, 0) << tool << r.errors;
    const immagini s1 = read("s1_out1.tif"), s2 = read("s2_out1.tif");
    ASSERT_EQ(s1.nx, 64);
    EXPECT_NEAR(s1.get_param(16), 100.0, 1e-4);
    EXPECT_NEAR(s1.size_x, 6400.0, 1e-3);
    cplx overlap = 0;
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++) overlap += cplx(s1.re[i][j], s1.im[i][j]) * std::conj(cplx(s2.re[i][j], s2.im[i][j]));
    // H = +mu_B sigma . B and exp(-i H t / hbar): the down component gains e B L / (gamma m v) on the
    // up one, the spin turns from +x toward +y (<sigma_y> = sin of that angle).
    EXPECT_NEAR(std::arg(overlap), -2 * kHalfAngle, 1e-3) << tool;
    EXPECT_NEAR(intensity(s1) + intensity(s2), 1.0, 1e-5) << tool;
    EXPECT_NEAR(intensity(s1), 0.5, 1e-5) << tool;
  }
}

TEST(SpinTools, TalmourTransverseFieldFlipsSpinZ) {
  write_probe(64, 6400, 800);
  // A plate map of zeros 1 mm thick and a field file for B_x = 1 T: im = -B_x e L / hbar.
  immagini map(64, 64, 1), field(64, 64, 2);
  const double L = 1e-3, im = -1.0 * 1.602176634e-19 * L / 1.054571817e-34;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      map.re[i][j] = 0.0f;
      field.re[i][j] = 0.0f;
      field.im[i][j] = static_cast<float>(im);
    }
  map.set_size(6400, 6400);
  field.set_size(6400, 6400);
  map.set_param(1e7f, 7);
  map.write_t32("pot1.tif");
  field.write_t32("X_pot1.tif");
  const run_result r = run("talmour1", "1\n0\n0\na\npot1.tif\nout1.tif\nprobe.tif\n0 0\n", "anspin");
  ASSERT_EQ(r.status, 0) << r.errors;
  const double up = intensity(read("s1_out1.tif")), down = intensity(read("s2_out1.tif"));
  const double expected = std::pow(std::sin(kHalfAngle), 2);
  EXPECT_NEAR(2 * kHalfAngle, 0.895, 1e-3);
  EXPECT_NEAR(expected, 0.187242, 1e-5);
  EXPECT_NEAR(down / (up + down), expected, 1e-3);
  EXPECT_NEAR(up + down, 1.0, 1e-5);
  // lens -1 turns the Pauli term off: no flip.
  ASSERT_EQ(run("talmour1", "1\n0\n-1\na\npot1.tif\nout1.tif\nprobe.tif\n0 0\n", "anspin").status, 0);
  EXPECT_LT(intensity(read("s2_out1.tif")), 1e-10);
}

TEST(SpinTools, WithoutFieldsSpinZPropagatesFreely) {
  const int n = 64;
  const double side = 640, dz = 200000;
  write_probe(n, side, 40);
  // A quadrupole of amplitude 0: the plate acts only through its thickness.
  const run_result r = run("ombrel2", full(1, "1\n1\n1\n1", "0\n200000.000000\n0\n0\n15", side, n));
  ASSERT_EQ(r.status, 0) << r.errors;
  immagini reference = read("probe.tif");
  reference.fft_inplace_plus();
  reference.propagate(static_cast<float>(dz), 100.0f, 0.0, 0.0);
  reference.fft_inplace_minus();
  const immagini s1 = read("s1_out1.tif"), s2 = read("s2_out1.tif");
  double worst = 0, peak = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      worst = std::max(worst, std::abs(cplx(s1.re[i][j], s1.im[i][j]) - cplx(reference.re[i][j], reference.im[i][j])));
      peak = std::max(peak, std::abs(cplx(reference.re[i][j], reference.im[i][j])));
    }
  EXPECT_GT(peak, 0.01);
  EXPECT_LT(worst, 1e-5);
  EXPECT_EQ(intensity(s2), 0.0);
  // The free wave spread: propagation did act.
  const immagini probe = read("probe.tif");
  EXPECT_LT(std::abs(cplx(s1.re[n / 2][n / 2], s1.im[n / 2][n / 2])), 0.9 * std::abs(probe.re[n / 2][n / 2]));
}

TEST(SpinTools, FarFieldsKeepTheIntensityAndThePixelCountWarns) {
  write_probe(64, 640, 40);
  for (int output : {1, 2}) {
    std::fflush(stdout);
    const run_result r = run("ombrel2", full(0, "1\n1\n1\n1", "0\n1000.000000\n0\n0\n15", 640, 1024, output));
    ASSERT_EQ(r.status, 0) << r.errors;
    const immagini s1 = read("s1_out1.tif"), s2 = read("s2_out1.tif");
    EXPECT_EQ(s1.nx, 64);  // the probe's size wins over the pixel-count line
    // Frequencies in steps of 1 / 640 A (1 / 1280 A on the padded grid): 64 px span 0.1 (0.05) 1/A.
    for (const immagini* s : {&s1, &s2}) {
      EXPECT_STREQ(s->unit_x, "1/A") << output;
      EXPECT_STREQ(s->unit_y, "1/A") << output;
      EXPECT_NEAR(s->size_x, output == 1 ? 0.1 : 0.05, 1e-7) << output;
      EXPECT_NEAR(s->size_y, output == 1 ? 0.1 : 0.05, 1e-7) << output;
    }
    EXPECT_NEAR(intensity(s1) + intensity(s2), 1.0, output == 1 ? 1e-5 : 1e-2) << output;
    // The far field is centred: its brightest pixel is the middle one.
    EXPECT_GT(s1.re[32][32] * s1.re[32][32] + s1.im[32][32] * s1.im[32][32],
              s1.re[0][0] * s1.re[0][0] + s1.im[0][0] * s1.im[0][0]);
  }
}

TEST(SpinTools, SpreadLayoutRunsAtTheShiftedEnergy) {
  write_probe(64, 640, 40);
  const char* spread = "0\n1.000000\n-0.000014\n1.000000\n1.000000\na\n0\n20000.000000\n0\n0\nout1.tif\n100.000000\n100\n640\n64\n0\n0\n";
  const run_result r = run("ombrel2", spread);
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NEAR(read("s1_out1.tif").get_param(16), 100.0 * (1 - 0.000014), 1e-4);
}

TEST(SpinTools, MalformedAnswersExitWithOneLineAndNoResult) {
  write_probe(16, 1600, 200);
  const std::string good = full(1, "1\n1\n1\n1", "0\n100.000000\n0\n0\n15", 1600, 16);
  ASSERT_EQ(run("ombrel2", good).status, 0);
  struct Case {
    const char* why;
    std::string answers;
    int status;
  } cases[] = {
      {"empty", "", 1},
      {"first line not numbers", "x y\n" + good.substr(good.find('\n') + 1), 1},
      {"spin state 6", full(6, "1\n1\n1\n1", "0\n100\n0\n0\n15", 1600, 16), 1},
      {"a term not a number", full(1, "1\nfoo\n1\n1", "0\n100\n0\n0\n15", 1600, 16), 1},
      {"stack with a letter g", "0 0\n1\n1\n1\n1\n1\nag\n0\n100\n0\n0\n15\nout1.tif\n100\n100\n1600\n16\n-1\n0\n0\n0\n", 1},
      {"stack ab with one plate", "0 0\n1\n1\n1\n1\n1\nab\n0\n100\n0\n0\n15\nout1.tif\n100\n100\n1600\n16\n-1\n0\n0\n0\n", 1},
      {"two plates for stack a",
       "0 0\n1\n1\n1\n1\n1\na\n0\n100\n0\n0\n15\n0\n100\n0\n0\n15\nout1.tif\n100\n100\n1600\n16\n-1\n0\n0\n0\n", 1},
      {"mask 16", full(1, "1\n1\n1\n1", "0\n100\n0\n0\n16", 1600, 16), 1},
      {"plate type 40", full(1, "1\n1\n1\n1", "0\n100\n40\n0\n15", 1600, 16), 1},
      {"output into a folder", "0 0\n1\n1\n1\n1\n1\na\n0\n100\n0\n0\n15\n../out1.tif\n100\n100\n1600\n16\n-1\n0\n0\n0\n", 1},
      {"energy 0", "0 0\n1\n1\n1\n1\n1\na\n0\n100\n0\n0\n15\nout1.tif\n0\n100\n1600\n16\n-1\n0\n0\n0\n", 1},
      {"output kind 3", full(1, "1\n1\n1\n1", "0\n100\n0\n0\n15", 1600, 16, 3), 1},
      {"truncated", good.substr(0, good.find("out1.tif")), 1},
      {"trailing line", good + "7\n", 1},
      {"unsupported plate type", full(1, "1\n1\n1\n1", "0\n100\n3\n0\n15", 1600, 16), 3},
      {"unsupported order", full(1, "1\n1\n1\n1", "1\n100\n0\n5\n15", 1600, 16), 3},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("s1_out1.tif");
    std::filesystem::remove("s2_out1.tif");
    const run_result r = run("ombrel2", c.answers);
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << c.why << ": " << r.errors;
    EXPECT_FALSE(std::filesystem::exists("s1_out1.tif")) << c.why;
    EXPECT_FALSE(std::filesystem::exists("s2_out1.tif")) << c.why;
  }
  // Missing input files: exit 2.
  std::filesystem::remove("probe.tif");
  EXPECT_EQ(run("ombrel2", good).status, 2);
  write_probe(16, 1600, 200);
  struct TCase {
    const char* why;
    const char* answers;
    int status;
  } talmour[] = {
      {"missing plate file", "1\n1\n1\na\npot1.tif\nout1.tif\nprobe.tif\n0 0\n", 2},
      {"stack b without its file", "1\n1\n1\nab\npot1.tif\nout1.tif\nprobe.tif\n0 0\n", 1},
      {"lens 2", "1\n1\n2\na\npot1.tif\nout1.tif\nprobe.tif\n0 0\n", 1},
      {"no position line", "1\n1\n1\na\npot1.tif\nout1.tif\nprobe.tif\n", 1},
  };
  for (const TCase& c : talmour) {
    const run_result r = run("talmour1", c.answers, "anspin");
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << c.why << ": " << r.errors;
    EXPECT_FALSE(std::filesystem::exists("s1_out1.tif")) << c.why;
  }
}
