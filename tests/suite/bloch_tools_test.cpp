// SPDX-License-Identifier: GPL-3.0-or-later
// The built nolt1 and nolt2 against known answers: the two-beam case of primitive copper at the
// Bragg condition (structure potential, eigenvalue split, excitations and the pendellosung of the
// total wave), orthonormal Bloch waves of the fixed gallium arsenide crystal, the result file read
// back by the workbench, Bloch-wave images, and the refusal of malformed answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/os/process.h"
#include "strain/bloch_wave.h"
#include "../support/paths.h"

namespace {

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

run_result run(const std::string& program, const std::string& answers) {
  put("answers.txt", answers);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite(program), {}, "answers.txt", "console.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return {status, slurp("stderr.txt")};
}

const char* kCopper = "proj\nCu1\n7\n0.4\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\n";
// Two beams, (000) and (100), with the Laue-circle centre at the Bragg condition of (100).
const char* kTwoBeams = "proj\nCu1\n200,0\n0,0,1\n-0.5,0,0\n2\n*\n";

// |phi_g|^2 of beam (1, 0) from a real-space wave file over one cell sampled n x n.
double beam_intensity(const char* file) {
  const std::string d = slurp(file);
  int32_t rows = 0, columns = 0;
  std::memcpy(&columns, d.data() + 8, 4);
  std::memcpy(&rows, d.data() + 12, 4);
  EXPECT_EQ(d.size(), 8192u + 8u * rows * columns);
  std::vector<std::complex<float>> v(static_cast<size_t>(rows) * columns);
  std::memcpy(v.data(), d.data() + 8192, v.size() * 8);
  std::complex<double> s = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      s += std::complex<double>(v[static_cast<size_t>(i) * columns + j]) * std::polar(1.0, -2 * M_PI * i / rows);
  return std::norm(s / double(rows * columns));
}

}  // namespace

TEST(BlochTools, TwoBeamCopperAtTheBraggCondition) {
  ASSERT_EQ(run("nolt1", kCopper).status, 0);
  ASSERT_EQ(run("nolt2", kTwoBeams).status, 0);
  EXPECT_EQ(std::filesystem::file_size("nolt2000.blo"), 423u);
  blochw r;
  r.reserve_beams(2);
  ASSERT_EQ(r.read_result(), 0);
  EXPECT_EQ(r.hkl, (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
  // U_g = gamma F / (pi Omega) with F = 4.21035 A, gamma 1.391390, Omega 64 A^3.
  EXPECT_NEAR(r.beam_data[6 + 4], 2.91365e-2, 2e-7);
  EXPECT_NEAR(r.beam_data[6 + 5], 0, 1e-12);
  // The eigenvalues differ by 1/xi_g, 6.2994 eV, the first above the second.
  EXPECT_NEAR(r.eigenvalue[0] - r.eigenvalue[1], 6.2994, 2e-4);
  double total = 0;
  for (int j = 0; j < 2; ++j) {
    const double a2 = r.excitation[3 * j] * r.excitation[3 * j] + r.excitation[3 * j + 1] * r.excitation[3 * j + 1];
    EXPECT_NEAR(a2, 0.5, 1e-10);
    EXPECT_NEAR(r.excitation[3 * j + 2], std::sqrt(a2), 1e-12);
    total += a2;
  }
  EXPECT_NEAR(total, 1, 1e-10);
  // The total wave at 34 and 68 nm: |phi_g|^2 = sin^2(pi t / xi_g), xi_g = 1368.5 A.
  const struct {
    int depth;
    double intensity;
  } depths[] = {{34, 0.495119}, {68, 0.999905}};
  for (const auto& d : depths) {
    const std::string w = "proj/w\nCu1\n200,0\n0,0,1\n-0.5,0,0\n2\ny\n16,16\n1\n0\n" + std::to_string(d.depth) + "\n*\n*\n*\n";
    ASSERT_EQ(run("nolt2", w).status, 0);
    EXPECT_NEAR(beam_intensity("0xx000.wav"), d.intensity, 1e-4) << d.depth;
  }
}

TEST(BlochTools, GalliumArsenideWavesAreOrthonormal) {
  // The fixed crystal: zincblende, group 216 with As at 1/4 1/4 1/4 gives four Ga and four As.
  ASSERT_EQ(run("nolt1", "proj\nGaAs\n7\n0.565\n216\nGa,0,0,0,0.005,1\nAs,0.25,0.25,0.25,0.005,1\n*\n300\n7,7,7\n").status, 0);
  EXPECT_NE(slurp("GaAs.ug").find("\natoms 8\n"), std::string::npos);
  ASSERT_EQ(run("nolt2", "proj\nGaAs\n300,0\n0,0,1\n0,0,0\n54\n*\n").status, 0);
  const int N = 54;
  EXPECT_EQ(std::filesystem::file_size("nolt2000.blo"), 143u + 108u * N + 16u * N * N);
  blochw r;
  r.reserve_beams(N);
  ASSERT_EQ(r.read_result(), 0);
  double total = 0, worst = 0;
  for (int j = 0; j < N; ++j) {
    total += r.excitation[3 * j] * r.excitation[3 * j] + r.excitation[3 * j + 1] * r.excitation[3 * j + 1];
    if (j > 0) {
      EXPECT_GE(r.eigenvalue[j - 1], r.eigenvalue[j]);
    }
    for (int k = 0; k < N; ++k) {
      std::complex<double> s = 0;
      for (int g = 0; g < N; ++g)
        s += std::conj(std::complex<double>(r.matrix1[j * N + g], r.matrix2[j * N + g])) *
             std::complex<double>(r.matrix1[k * N + g], r.matrix2[k * N + g]);
      worst = std::max(worst, std::abs(s - (j == k ? 1.0 : 0.0)));
    }
  }
  EXPECT_NEAR(total, 1, 1e-10);
  EXPECT_LT(worst, 1e-10);
  // Beams by increasing length, (000) first; reflections of zero structure factor, such as (100)
  // of the face-centred cell, count as beams.
  EXPECT_EQ(r.hkl[0], 0);
  EXPECT_EQ(std::abs(r.hkl[3]) + std::abs(r.hkl[4]), 1);
  EXPECT_EQ(r.hkl[5], 0);
  EXPECT_NEAR(std::hypot(r.beam_data[6 + 4], r.beam_data[6 + 5]), 0, 1e-9);
  // One Bloch wave as an image of its coefficients, read by the EMS reader of wave files.
  ASSERT_EQ(run("nolt2", "proj/ws\nnolt2000\ny\n128,128\n10\n1\n3\n*\n*\n*\n").status, 0);
  immagini w;
  ASSERT_EQ(w.read_ems2("1xx000.wav"), 0);
  EXPECT_EQ(w.nx, 128);
  EXPECT_EQ(w.ny, 128);
  double sum = 0;
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) sum += double(w.re[i][j]) * w.re[i][j] + double(w.im[i][j]) * w.im[i][j];
  EXPECT_NEAR(sum, 1, 1e-5);  // an eigenvector of unit length, each beam on its own pixel
  // The field F a = 10 x 5.65 A read from the header: F projected cells, each a wide, since (100)
  // and (010) are the two shortest beams (the beams are 1 / (F a) apart).
  EXPECT_NEAR(w.size_x, 10 * 5.65, 1e-4);
  EXPECT_NEAR(w.size_y, 10 * 5.65, 1e-4);
  // A Bloch wave past the last one is a bad answer.
  EXPECT_EQ(run("nolt2", "proj/ws\nnolt2000\ny\n128,128\n10\n1\n55\n*\n").status, 1);
}

TEST(BlochTools, RefuseMalformedAnswersWithoutResults) {
  ASSERT_EQ(run("nolt1", kCopper).status, 0);
  struct Case {
    const char* program;
    const char* answers;
    int status;
    const char* error = nullptr;  // the one line on standard error, where the case checks it
  } cases[] = {
      {"nolt1", "proj\nCu1\n9\n225\nCu,0,0,0,0,1\n*\n200\n3,3,3\n", 1},            // G > 230 form
      {"nolt1", "proj\nCu1\n7\n0.4,0.4\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\n", 1},   // lattice fields
      {"nolt1", "proj\nCu1\n7\n0.4\n231\nCu,0,0,0,0,1\n*\n200\n3,3,3\n", 1},       // group number
      {"nolt1", "proj\nCu1\n7\n0.4\n221\nQq,0,0,0,0,1\n*\n200\n3,3,3\n", 1},       // element
      {"nolt1", "proj\nCu1\n7\n0.4\n221\nCu,0,0,0,0,1\n200\n3,3,3\n", 1},          // no end mark
      {"nolt1", "proj\n../Cu1\n7\n0.4\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\n", 1},    // a path as name
      {"nolt2", "proj\nCu1\n200,0\n0,0,0\n0,0,0\n2\n*\n", 1},                       // zone 0
      {"nolt2", "proj\nCu1\n200,0\n0,0,1\n0,0,0\ntwo\n*\n", 1},                     // beams
      {"nolt2", "proj/x\nCu1\n200,0\n0,0,1\n0,0,0\n2\n*\n", 1},                     // form
      {"nolt2", "proj/w\nCu1\n200,0\n0,0,1\n0,0,0\n2\ny\n16,16\n1\n3\n10\n*\n", 1},  // wave 3 of 2
      {"nolt2", "proj\nNone\n200,0\n0,0,1\n0,0,0\n2\n*\n", 2},                      // no crystal file
      {"nolt2", "proj/ws\nnone\ny\n16,16\n1\n1\n1\n*\n", 2},                         // no result file
      {"nolt2", "proj\nCu1\n200,0\n0,0,1\n0,0,0\n5000\n*\n", 3},                    // too many beams
      // Not a number, infinity and lines after the last answer.
      {"nolt1", "proj\nCu1\n7\nnan\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\n", 1,
       "nolt1: line 4: expected the lattice line (nm), got 'nan'\n"},
      {"nolt1", "proj\nCu1\n7\n0.4\n221\nCu,0,0,0,0,1\n*\ninf\n3,3,3\n", 1,
       "nolt1: line 8: expected the beam energy (kV), got 'inf'\n"},
      {"nolt1", "proj\nCu1\n7\n0.4\n221\nCu,0,0,0,0,1\n*\n200\n3,3,3\nmore\n", 1,
       "nolt1: line 10: expected the end of the answers, got 'more'\n"},
      {"nolt2", "proj\nCu1\n200,0\n0,0,1\n-0.5,0,0\n2\n*\n2\n", 1,
       "nolt2: line 8: expected the end of the answers, got '2'\n"},
      {"nolt2", "proj\nCu1\n1e999,0\n0,0,1\n-0.5,0,0\n2\n*\n", 1,
       "nolt2: line 3: expected the beam energy \"kV,0\", got '1e999,0'\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("nolt2000.blo");
    const run_result r = run(c.program, c.answers);
    EXPECT_EQ(r.status, c.status) << c.answers;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    if (c.error) {
      EXPECT_EQ(r.errors, c.error);
    }
    EXPECT_FALSE(std::filesystem::exists("nolt2000.blo")) << c.answers;
    EXPECT_FALSE(std::filesystem::exists("1xx000.wav")) << c.answers;
    EXPECT_FALSE(std::filesystem::exists("3xx000.wav")) << c.answers;
  }
  // The closing "*" lines the workbench writes after a wave request are no extra answers.
  ASSERT_EQ(run("nolt2", std::string(kTwoBeams) + "*\n*\n").status, 0);
  // A result file without its mark is refused, whatever follows.
  std::string blo = slurp("nolt2000.blo");
  ASSERT_EQ(blo.compare(0, 10, "NOLT2BLO01"), 0);
  blo.replace(0, 10, "NOLT2BLO02");
  put("other.blo", blo);
  const run_result unmarked = run("nolt2", "proj/ws\nother\ny\n16,16\n1\n1\n1\n*\n");
  EXPECT_EQ(unmarked.status, 2);
  EXPECT_EQ(unmarked.errors, "nolt2: other.blo: not a Bloch result file (no NOLT2BLO01 mark)\n");
  EXPECT_FALSE(std::filesystem::exists("1xx000.wav"));
  // A crystal file cut short is an unreadable input.
  std::filesystem::remove("nolt2000.blo");
  const std::string ug = slurp("Cu1.ug");
  put("Cu1.ug", ug.substr(0, ug.find("atoms") + 8));
  EXPECT_EQ(run("nolt2", kTwoBeams).status, 2);
  EXPECT_FALSE(std::filesystem::exists("nolt2000.blo"));
}

// A crystal file whose values are no numbers is refused before any result: nan or inf in the
// atoms, the reflection count or the listed structure factors.
TEST(BlochTools, CrystalFileValuesThatAreNoNumbersAreRefused) {
  ASSERT_EQ(run("nolt1", kCopper).status, 0);
  const std::string ug = slurp("Cu1.ug");
  const size_t refl = ug.find("\nreflections ");
  ASSERT_NE(refl, std::string::npos);
  const size_t count_end = ug.find('\n', refl + 1);
  const std::string count = ug.substr(refl + 13, count_end - refl - 13);
  const size_t first = count_end + 1, first_end = ug.find('\n', first);
  const std::string line = ug.substr(first, first_end - first);  // "h k l re im"
  const size_t last_blank = line.rfind(' ');
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {ug.substr(0, refl + 13) + "nan" + ug.substr(count_end), "reflection count 'nan'"},
      {ug.substr(0, refl + 13) + std::to_string(std::stoi(count) + 1) + ug.substr(count_end), "reflection count '"},
      {ug.substr(0, first) + line.substr(0, last_blank) + " nan" + ug.substr(first_end), "reflection line '"},
      {ug.substr(0, first) + line.substr(0, last_blank) + " -inf" + ug.substr(first_end), "reflection line '"},
      {ug.substr(0, first) + line.substr(0, last_blank) + " 1e999" + ug.substr(first_end), "reflection line '"},
      {ug.substr(0, ug.rfind('\n', ug.size() - 2) + 1), "short reflection list"},
  };
  for (const auto& c : cases) {
    put("Cu1.ug", c.text);
    std::filesystem::remove("nolt2000.blo");
    const run_result r = run("nolt2", kTwoBeams);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_EQ(r.errors.rfind(std::string("nolt2: Cu1.ug: ") + c.why, 0), 0u) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_FALSE(std::filesystem::exists("nolt2000.blo"));
  }
  // An atom value that is no number.
  const size_t atoms = ug.find("\natoms ");
  const size_t atom_line = ug.find('\n', atoms + 1) + 1;
  const size_t z_end = ug.find(' ', atom_line);
  put("Cu1.ug", ug.substr(0, z_end) + " nan" + ug.substr(ug.find(' ', z_end + 1)));
  EXPECT_EQ(run("nolt2", kTwoBeams).status, 2);
  EXPECT_FALSE(std::filesystem::exists("nolt2000.blo"));
  put("Cu1.ug", ug);
  EXPECT_EQ(run("nolt2", kTwoBeams).status, 0);
}
