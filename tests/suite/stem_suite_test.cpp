// SPDX-License-Identifier: GPL-3.0-or-later
// The built atompot and stemslic programs against known answers: the integral of a one-atom
// potential, ring shares of a probe in vacuum, the defocus pairing of probe and propagator,
// intensity kept by a thin crystal, heavy columns brighter in the dark field, repeatable thermal
// runs, the "detected" text read back, and the refusal of malformed answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/immagini.h"
#include "platform/os/process.h"
#include "simulation/loop_cl.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"
#include "simulation/results.h"
#include "../support/paths.h"
#include "../support/file_text.h"

namespace {

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

using testfiles::slurp;

struct run_result {
  int status;
  std::string errors;  // what the program wrote on standard error
};

// Runs a built program with the answer file on standard input, its standard error captured.
run_result run(const std::string& program, const std::string& answers) {
  put("answers.txt", answers);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite(program), {}, "answers.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return {status, slurp("stderr.txt")};
}

int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Independent electron wavelength (angstrom) for a beam energy in kV.
double lambda_of(double kv) {
  const double V = kv * 1e3;
  return 12.2643 / std::sqrt(V * (1 + 0.978476e-6 * V));
}

const char* kPot1 = "cella1.dat\npot1t.tif\n128 128\n1 1 1\nn\n";

// stemslic answers: one potential repeated `repeats` times, probe window n, a single ring.
std::string image_scan(int repeats, int n, double in, double out, const std::string& scan) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%d[1]\npot1t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n%d %d\n0.000 0.000\nn\n1\n1\n"
                "%f %f\ndetected.tif\n%s\n\n\n",
                repeats, n, n, in, out, scan.c_str());
  return text;
}

}  // namespace

TEST(Atompot, OneAtomIntegratesToTheZeroAngleScatteringFactor) {
  struct Case {
    int Z;
    double fe0;  // angstrom
  } cases[] = {{14, 5.8143}, {79, 10.5534}};
  for (const Case& c : cases) {
    put("cella1.dat", "10 10 2\n0\n" + std::to_string(c.Z) + "\n1 0.3 0.6 0\n\n\n");
    ASSERT_EQ(run("atompot", kPot1).status, 0);
    immagini pot;
    ASSERT_EQ(pot.read_t32("pot1t.tif"), 0);
    ASSERT_EQ(pot.nx, 128);
    double sum = 0, peak = 0;
    int pi = 0, pj = 0;
    for (int i = 0; i < 128; i++)
      for (int j = 0; j < 128; j++) {
        sum += pot.re[i][j];
        if (pot.re[i][j] > peak) peak = pot.re[i][j], pi = i, pj = j;
      }
    EXPECT_NEAR(sum * (10.0 / 128) * (10.0 / 128), c.fe0, 6e-5) << c.Z;  // the constants carry 4 decimals
    EXPECT_NEAR(pi, 0.3 * 128, 1) << c.Z;
    EXPECT_NEAR(pj, 0.6 * 128, 1) << c.Z;
    EXPECT_FLOAT_EQ(pot.get_param(7), 2.f);
  }
}

TEST(Atompot, RefusesMalformedAnswersAndMissingFiles) {
  put("cella1.dat", "10 10 2\n0\n14\n1 0.5 0.5 0\n\n\n");
  struct Case {
    const char* answers;
    int status;
  } cases[] = {
      {"cella1.dat\npot1t.tif\n128 64\n1 1 1\nn\n", 1},
      {"cella1.dat\npot1t.tif\n128 128\n1 1\nn\n", 1},
      {"cella1.dat\npot1t.tif\n128 128\n1 1 1\nmaybe\n", 1},
      {"cella1.dat\npot1t.tif\neight\n1 1 1\nn\n", 1},
      {"cella1.dat\npot1t.tif\n128 128\n1 1 1\ny\nwarm\n", 1},
      {"cella1.dat\npot1t.tif\n100 100\n1 1 1\nn\n", 3},
      {"cella1.dat\npot1t.tif\n128 128\n1 1 2\nn\n", 3},
      {"cella9.dat\npot1t.tif\n128 128\n1 1 1\nn\n", 2},
  };
  for (const Case& c : cases) {
    const run_result r = run("atompot", c.answers);
    EXPECT_EQ(r.status, c.status) << c.answers;
    EXPECT_EQ(line_count(r.errors), 1) << r.errors;
    EXPECT_FALSE(std::filesystem::exists("pot1t.tif")) << c.answers;
  }
  put("cella1.dat", "10 10 2\n0\n14\n1 0.5\n");  // cut short
  EXPECT_EQ(run("atompot", kPot1).status, 2);
  EXPECT_FALSE(std::filesystem::exists("pot1t.tif"));
}

TEST(Stemslic, RingsInVacuumTakeTheirShareOfTheAperture) {
  put("cella1.dat", "32 32 2\n0\n\n");
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  // Aperture samples of a 128 x 128 grid over 32 A within 20 mrad, and those within 10 mrad.
  const double lambda = lambda_of(200);
  int inside = 0, inner = 0;
  for (int i = -64; i < 64; i++)
    for (int j = -64; j < 64; j++) {
      const double theta = std::hypot(i / 32.0, j / 32.0) * lambda;
      inside += theta <= 0.020;
      inner += theta <= 0.010;
    }
  ASSERT_EQ(inside, 2053);
  struct Case {
    double in, out, share;
  } cases[] = {{0, 10, 0.2479}, {10, 30, 0.7521}, {40, 200, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(run("stemslic", image_scan(2, 128, c.in, c.out, "0 32 0 32 2 2")).status, 0);
    immagini d;
    ASSERT_EQ(d.read_t32("detected.tif"), 0);
    ASSERT_EQ(d.nx, 2);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) EXPECT_NEAR(d.re[i][j], c.share, 1e-4) << c.in << " " << i << " " << j;
    EXPECT_FLOAT_EQ(d.get_param(29), 2.f);
    EXPECT_NEAR(d.get_param(31), c.in * 0.001, 1e-7);
  }
  EXPECT_NEAR(0.2479, static_cast<double>(inner) / inside, 1e-4);
}

TEST(StemEngine, ProbeCarriedThroughVacuumEqualsTheProbeAtLessDefocus) {
  const double df = 300, t = 120;
  Param_cl P;
  for (int s : {39, 20, 27, 28, 32, 33, 105}) P.set(s, 0);
  for (int s = 70; s <= 85; s++) P.set(s, 0);
  const std::pair<int, float> slots[] = {{54, 128}, {55, 128}, {52, 32}, {53, 32}, {18, 200}, {8, 1.2f},
                                         {11, 0},   {6, 20},   {30, 0},  {31, 0}};
  for (auto [s, v] : slots) P.set(s, v);
  testing::internal::CaptureStdout();
  P.set(1, static_cast<float>(df));
  probe_cl a(P);
  propagatore prop(a, t);
  prop.make(a);
  a.make_probe(16, 16);
  prop.apply(a);
  P.set(1, static_cast<float>(df - t));
  probe_cl b(P);
  b.make_probe(16, 16);
  testing::internal::GetCapturedStdout();
  double worst = 0, total = 0;
  for (int i = 0; i < 128; i++)
    for (int j = 0; j < 128; j++) {
      worst = std::max(worst, std::abs(std::complex<double>(a.re[i][j] - b.re[i][j], a.im[i][j] - b.im[i][j])));
      total += double(a.re[i][j]) * a.re[i][j] + double(a.im[i][j]) * a.im[i][j];
    }
  EXPECT_LT(worst, 1e-5);
  EXPECT_NEAR(total, 1.0, 1e-5);
}

TEST(Stemslic, ThinCrystalKeepsIntensityAndGoldOutshinesSilicon) {
  // Au and Si columns 4 A apart in an 8 A cell, 2 A slices.
  put("cella1.dat", "8 8 2\n0\n79\n1 0.25 0.5 0\n\n14\n1 0.75 0.5 0\n\n\n");
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  ASSERT_EQ(run("stemslic", image_scan(4, 128, 50, 120, "2 10 4 5 2 1")).status, 0);
  immagini d;
  ASSERT_EQ(d.read_t32("detected.tif"), 0);
  EXPECT_GT(d.re[0][0], 3 * d.re[1][0]) << "Au " << d.re[0][0] << " Si " << d.re[1][0];
  EXPECT_GT(d.re[1][0], 0.f);

  // A thin silicon crystal keeps its intensity. Line scan: every ring at every block, read back as
  // the sweep tables read it.
  put("cella1.dat", "8 8 2\n0\n14\n1 0.25 0.5 0\n1 0.75 0.5 0\n\n\n");
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  const std::string answers =
      "4[1]\npot1t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n128 128\n0.000 0.000\ny\n2\ndetected\n"
      "0.000000 1000.000000\n50.000000 120.000000\n2 6 4 4 3\n\n\n";
  ASSERT_EQ(run("stemslic", answers).status, 0);
  EXPECT_NE(slurp("detected").back(), '\n');
  testing::internal::CaptureStdout();
  result r;
  EXPECT_GT(r.read_header("detected", 2), 0);
  loop_cl two;
  two.set(1, 10, 20, 10);  // two detectors, as many as the file's rings
  results_list list(two, 10, 20);
  list.accumulate(1, 0, 1, 1.0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.rows(), 4);
  for (int i = 1; i <= 4; i++) {
    const double total = list.detector(0).cell(i, 1), dark = list.detector(1).cell(i, 1);
    EXPECT_NEAR(list.detector(0).cell(i, 0), 2.0 * i, 1e-9);
    EXPECT_GE(total, 0.98) << "total after " << i << " slices";
    EXPECT_LE(total, 1.0 + 1e-4);
    EXPECT_GT(dark, 0.0);
    EXPECT_LT(dark, 0.1);
  }
  EXPECT_GT(list.detector(1).cell(4, 1), list.detector(1).cell(1, 1));  // the dark field grows with thickness
}

TEST(Stemslic2, RepeatsWithOneSeedAndAtZeroKelvinEqualsStemslic) {
  put("cella1.dat", "8 8 2\n0\n79\n1 0.25 0.5 0.1\n\n14\n1 0.75 0.5 0.1\n\n\n");
  put("pot1t.sc", "cella1.dat\npot1t.tif\n128 128\n1 1 1\ny\n300.00\n");
  const std::string scan = image_scan(3, 128, 50, 120, "2 10 4 5 2 1");
  setenv("MARVITEL_SUITE_SEED", "7", 1);
  ASSERT_EQ(run("stemslic2", scan).status, 0);
  immagini a, b;
  ASSERT_EQ(a.read_t32("detected.tif"), 0);
  ASSERT_EQ(run("stemslic2", scan).status, 0);
  ASSERT_EQ(b.read_t32("detected.tif"), 0);
  EXPECT_EQ(a.re[0][0], b.re[0][0]);
  EXPECT_EQ(a.re[1][0], b.re[1][0]);
  setenv("MARVITEL_SUITE_SEED", "8", 1);
  ASSERT_EQ(run("stemslic2", scan).status, 0);
  ASSERT_EQ(b.read_t32("detected.tif"), 0);
  EXPECT_NE(a.re[0][0], b.re[0][0]);  // another seed, other displacements
  unsetenv("MARVITEL_SUITE_SEED");

  put("pot1t.sc", "cella1.dat\npot1t.tif\n128 128\n1 1 1\ny\n0.00\n");
  ASSERT_EQ(run("stemslic2", scan).status, 0);
  ASSERT_EQ(a.read_t32("detected.tif"), 0);
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  ASSERT_EQ(run("stemslic", scan).status, 0);
  ASSERT_EQ(b.read_t32("detected.tif"), 0);
  EXPECT_NEAR(a.re[0][0], b.re[0][0], 1e-5);
  EXPECT_NEAR(a.re[1][0], b.re[1][0], 1e-5);
}

TEST(Stemslic, RefusesMalformedAnswersAndMissingPotentials) {
  put("cella1.dat", "8 8 2\n0\n14\n1 0.5 0.5 0\n\n\n");
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  const std::string good = image_scan(2, 128, 0, 20, "0 8 0 8 2 2");
  ASSERT_EQ(run("stemslic", good).status, 0);
  auto with = [&good](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string answers;
    int status;
    std::string error = "";  // the start of the one error line, where the case checks it
  } cases[] = {
      // Not a number and infinity in the optics, the tilt and the scan window; a NUL in a number.
      {with("200.0 0.000 0.0", "200.0 nan 0.0"), 1,
       "stemslic: line 3: expected 'E Cs df ain aout', got '200.0 nan 0.0 0.00 20.00'\n"},
      {with("0.00 0.00\n0.00 0.00\n", "inf 0.00\n0.00 0.00\n"), 1,
       "stemslic: line 4: expected the two-fold astigmatism 'A2 phi2', got 'inf 0.00'\n"},
      {with("0.000 0.000\nn", "0.000 -nan\nn"), 1, "stemslic: line 7: expected the specimen tilt 'tx ty', got '0.000 -nan'\n"},
      {with("0 8 0 8 2 2", "0 8 INF 8 2 2"), 1, "stemslic: line 13: expected the scan 'x0 xf y0 yf nx ny', got '0 8 INF 8 2 2'\n"},
      {with("200.0 0.000", std::string("200.0 0.0\0" "00", 12)), 1, "stemslic: line 3: expected 'E Cs df ain aout', got '200.0 0.0"},
      {with("2[1]", "a-b"), 1},
      {with("2[1]", "2[3]"), 1},
      // A value refused after its line was read is named on its own line (the energy on line 3 was
      // said to be on line 4); plain decimals only ("5abc", hexadecimal).
      {with("200.0 0.000 0.0", "0.0 0.000 0.0"), 1, "stemslic: line 3: expected a positive energy"},
      {with("200.0 0.000 0.0", "5abc 0.000 0.0"), 1, "stemslic: line 3: expected 'E Cs df ain aout', got '5abc"},
      {with("128 128\n", "0x80 0x80\n"), 1, "stemslic: line 6: expected the probe window"},
      {with("128 128\n", "128 64\n"), 1, "stemslic: line 6: expected equal power-of-two window counts"},
      {with("128 128\n", "96 96\n"), 1},
      {with("200.0 0.000 0.0 0.00 20.00", "200.0 0.000 0.0"), 1},
      {with("0 8 0 8 2 2", "0 8 0 8 2"), 1},
      // Several points along an axis without an extent would scan one position over and over.
      {with("0 8 0 8 2 2", "0 0 0 8 8 2"), 1, "stemslic: line 13: expected a scan with an extent along each axis"},
      {with("0 8 0 8 2 2", "0 8 3 3 2 2"), 1, "stemslic: line 13: expected a scan with an extent along each axis"},
      {with("\nn\n1\n1\n", "\nq\n1\n1\n"), 1},
      {good + "extra\n", 1},
      {with("pot1t.tif", "pot7t.tif"), 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("detected.tif");
    const run_result r = run("stemslic", c.answers);
    EXPECT_EQ(r.status, c.status) << c.answers;
    EXPECT_EQ(line_count(r.errors), 1) << r.errors;
    if (!c.error.empty()) {
      EXPECT_EQ(r.errors.substr(0, c.error.size()), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists("detected.tif")) << c.answers;
  }
}

TEST(Stemslic, SequenceLineFormsAndUnclosedBrackets) {
  put("cella1.dat", "8 8 2\n0\n14\n1 0.5 0.5 0\n\n\n");
  ASSERT_EQ(run("atompot", kPot1).status, 0);
  const std::string base = image_scan(3, 128, 0, 20, "0 8 0 8 2 2");
  auto with_sequence = [&base](const std::string& line) { return line + base.substr(base.find('\n')); };
  // Good lines and the number of slices each stacks (word 29 of the result); one entry listed, so
  // every letter names it.
  struct Good {
    const char* line;
    int slices;
  } good[] = {{"3[1]", 3}, {"[1]", 1}, {"1[1]", 1}, {"aaa", 3}, {"a", 1}, {"3(a)", 3}, {"5(aA)", 5}};
  for (const Good& g : good) {
    std::filesystem::remove("detected.tif");
    const run_result r = run("stemslic", with_sequence(g.line));
    ASSERT_EQ(r.status, 0) << g.line << ": " << r.errors;
    immagini d;
    ASSERT_EQ(d.read_t32("detected.tif"), 0) << g.line;
    EXPECT_FLOAT_EQ(d.get_param(29), static_cast<float>(g.slices)) << g.line;
  }
  // Unclosed, doubled or trailing brackets and empty or zero counts: exit 1, one reason, no result.
  for (const char* bad : {"4[1", "[1", "3(a", "3(ab", "[", "3[1]]", "3[1]x", "3(a))", "3(a)b", "3[1)", "3(a]",
                          "(a)", "3()", "[]", "0[1]", "3[0]", "0(a)", "3[2]", "a-b"}) {
    std::filesystem::remove("detected.tif");
    const run_result r = run("stemslic", with_sequence(bad));
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(line_count(r.errors), 1) << bad << ": " << r.errors;
    EXPECT_FALSE(std::filesystem::exists("detected.tif")) << bad;
  }
  // A repetition count beyond a million names both limits (it once read "with p at most 1").
  const run_result many = run("stemslic", with_sequence("1226022[1]"));
  EXPECT_EQ(many.status, 1);
  EXPECT_NE(many.errors.find("with k from 1 to 1000000 and p from 1 to 1, got '1226022[1]'"), std::string::npos)
      << many.errors;
}
