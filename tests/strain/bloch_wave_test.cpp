// SPDX-License-Identifier: GPL-3.0-or-later
// The Bloch-wave run and STEM set of the workbench: the answer files against hand-written copies,
// the beam count that only grows, the result file refused when it disagrees with the run, the
// ".bws" round trip and its refusals, the choice of g1, and the excitation spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "profile/profili.h"
#include "sample/unitcell_cl.h"
#include "simulation/param_cl.h"
#include "strain/bloch_wave.h"

namespace mt = marvitel::testing;

namespace {

std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

atom_ site(const char* symbol, double x, double y, double z, double dw, double occ) {
  atom_ a;
  a.set_symbol(symbol);
  a.x = x, a.y = y, a.z = z, a.dw = dw, a.occupancy = occ;
  return a;
}

unitcell_cl cell_of(int group, float a, float b, float c, float alpha, float beta, float gamma) {
  unitcell_cl cell;
  cell.space_group = group;
  cell.a = a, cell.b = b, cell.c = c, cell.alpha = alpha, cell.beta = beta, cell.gamma = gamma;
  cell.asym_atoms = {site("Cu", 0, 0, 0, 0.5, 1)};
  cell.n_asym = 1;
  cell.atoms = cell.asym_atoms;  // the whole cell: one atom at the origin
  cell.n_atoms = 1;
  cell.set_bases();
  return cell;
}

// A run of n beams with recognisable values (eigenvalue e0 - i, excitation (i + 1, -i)).
blochw made_run(int n, double e0, float phase) {
  blochw r;
  r.reserve_beams(n);
  for (int i = 0; i < n; ++i) {
    r.hkl[3 * i] = i;
    r.eigenvalue[i] = e0 - i;
    r.excitation[3 * i] = i + 1;
    r.excitation[3 * i + 1] = -i;
    r.excitation[3 * i + 2] = std::hypot(i + 1.0, i);
    r.beam_data[6 * i + 3] = 0.5 * i;
    for (int j = 0; j < n; ++j) r.matrix1[i * n + j] = i * 10 + j, r.matrix2[i * n + j] = -j;
  }
  r.set_zone(1, 1, 0);
  r.set_clc(0.25f, -0.5f, 0);
  r.phase = phase;
  return r;
}

}  // namespace

TEST(BlochRun, CrystalAnswersFollowTheSystemOfTheGroup) {
  Param_cl params;
  params.set(18, 200);
  struct Case {
    int group;
    const char* lines;  // lines 3 and 4, or nothing above 230
  } cases[] = {
      {2, "1\n0.400000,0.500000,0.600000,80.000000,85.000000,95.000000\n"},
      {3, "2\n0.400000,0.500000,0.600000,85.000000\n"},
      {16, "3\n0.400000,0.500000,0.600000\n"},
      {75, "4\n0.400000,0.600000\n"},
      {143, "5\n0.400000,0.600000\n"},
      {194, "6\n0.400000,0.600000\n"},
      {195, "7\n0.400000\n"},
      {230, "7\n0.400000\n"},
      {231, ""},
  };
  for (const Case& c : cases) {
    const unitcell_cl cell = cell_of(c.group, 4, 5, 6, 80, 85, 95);
    ASSERT_TRUE(write_bloch_crystal_input(cell, params));
    EXPECT_EQ(slurp("input.inp"), std::string("proj\nBWCcel\n") + c.lines + std::to_string(c.group) +
                                      "\nCu,0.000000,0.000000,0.000000,0.050000,1.000000\n*\n200.000000\n9,9,9\n")
        << c.group;
  }
  // A shared site: its own line, then the alternatives, each with its DW x 0.1 (the tool multiplies
  // every one by 10).
  unitcell_cl cell = cell_of(225, 5.65f, 5.65f, 5.65f, 90, 90, 90);
  atom_ shared = site("Ga", 0, 0, 0, 0.5, 0.5);
  shared.alternatives.push_back(site("In", 0, 0, 0, 0.7, 0.3));
  shared.alternatives.push_back(site("Al", 0, 0, 0, 0.9, 0.2));
  atom_ full = site("As", 0.25, 0.25, 0.25, 0.4, 1.0);
  full.alternatives.push_back(site("P", 0.25, 0.25, 0.25, 0.4, 0.0));
  cell.asym_atoms = {shared, full};
  cell.n_asym = 2;
  ASSERT_TRUE(write_bloch_crystal_input(cell, params));
  EXPECT_EQ(slurp("input.inp"),
            "proj\nBWCcel\n7\n0.565000\n225\nGa,0.000000,0.000000,0.000000,0.050000,0.500000\n"
            "In,0.000000,0.000000,0.000000,0.070000,0.300000\nAl,0.000000,0.000000,0.000000,0.090000,0.200000\n"
            "As,0.250000,0.250000,0.250000,0.040000,1.000000\n*\n200.000000\n9,9,9\n");
}

TEST(BlochRun, TheBeamCountAskedForIsRunAndTheAnswersAskForIt) {
  Param_cl params;
  params.set(18, 300);
  blochw r;
  r.reserve_beams(100);
  r.reserve_beams(50);  // a smaller count after a larger one runs the smaller one
  EXPECT_EQ(r.get_beams(), 50);
  EXPECT_EQ(r.matrix1.size(), 2500u);
  r.set_zone(1, -1, 0);
  r.set_clc(0.5f, 0, -0.25f);
  ASSERT_TRUE(r.write_run_input(params));
  EXPECT_EQ(slurp("input2.inp"), "proj\nBWCcel\n300.000000,0\n1,-1,0\n0.500000,0.000000,-0.250000\n50\n*\n");
  ASSERT_TRUE(write_bloch_wave_input(7));
  EXPECT_EQ(slurp("input3.inp"), "proj/ws\nnolt2000\ny\n128,128\n10\n1\n7\n*\n*\n*\n");
  const struct {
    int n;
    const char* name;
  } names[] = {{1, "1xx000.wav"}, {9, "9xx000.wav"}, {10, "10x000.wav"}, {12, "12x000.wav"},
               {99, "99x000.wav"}, {100, "100000.wav"}, {120, "120000.wav"}};
  for (const auto& c : names) EXPECT_EQ(bloch_wave_file_name(c.n), c.name);
}

TEST(BlochRun, ResultFileThatDisagreesWithTheRunIsRefused) {
  blochw r = made_run(2, 5, 0);
  // No file: the message of the missing file, values kept.
  mt::respond_message(ui::mrOk, "file nolt2000.blo not found");
  EXPECT_EQ(r.read_result(), -1);
  EXPECT_EQ(r.eigenvalue[0], 5);
  auto file_of = [](int32_t n, size_t length) {
    std::string b(length, '\0');
    std::memcpy(&b[11], &n, 4);
    std::ofstream("nolt2000.blo", std::ios::binary) << b;
  };
  const struct {
    int32_t n;
    size_t length;
  } bad[] = {{3, 143 + 108 * 3 + 16 * 9}, {2, 422}, {2, 424}, {-1, 423}};
  for (const auto& c : bad) {
    file_of(c.n, c.length);
    mt::respond_message(ui::mrOk, "does not hold the 2 beams");
    EXPECT_EQ(r.read_result(), -1) << c.n << " " << c.length;
    EXPECT_EQ(r.eigenvalue[0], 5);
    EXPECT_EQ(r.excitation[0], 1);
  }
  // A file of the right size is read in its order.
  std::string b(423, '\0');
  int32_t n = 2;
  std::memcpy(&b[11], &n, 4);
  const int32_t hkl[6] = {0, 0, 0, 1, -1, 2};
  std::memcpy(&b[143 + 32], hkl, 24);
  const double eig[2] = {3.5, -3.5};
  std::memcpy(&b[143 + 200], eig, 16);
  const double m2_last = 42;
  std::memcpy(&b[423 - 8], &m2_last, 8);
  std::ofstream("nolt2000.blo", std::ios::binary) << b;
  ASSERT_EQ(r.read_result(), 0);
  EXPECT_EQ(r.hkl[4], -1);
  EXPECT_EQ(r.eigenvalue[1], -3.5);
  EXPECT_EQ(r.matrix2[3], 42);
}

TEST(BlochStem, SetFilesRoundTripAndRefuseBadSizes) {
  blochstem set;
  mt::respond_message(ui::mrOk, "no Bloch-wave STEM set");
  EXPECT_EQ(set.save("empty.bws"), -1);
  EXPECT_FALSE(std::filesystem::exists("empty.bws"));
  set.points = {made_run(2, 4, 0.5f)};
  set.point_count = 1;
  set.set_beams(2);
  ASSERT_EQ(set.save("one.bws"), 0);
  EXPECT_EQ(std::filesystem::file_size("one.bws"), 284u + 4);  // the point's probe amplitude follows
  set.points = {made_run(3, 4, 0.5f), made_run(3, 2, -1.0f)};
  set.points[0].amplitude = 1.0f;
  set.points[1].amplitude = 0.01f;
  set.point_count = 2;
  set.set_beams(3);
  ASSERT_EQ(set.save("two.bws"), 0);
  EXPECT_EQ(std::filesystem::file_size("two.bws"), 20u + 2 * (16 + 92 * 3 + 16 * 9) + 2 * 4);

  blochstem back;
  ASSERT_EQ(back.load("two.bws"), 0);
  ASSERT_EQ(back.point_count, 2);
  EXPECT_EQ(back.beams, 3);
  EXPECT_EQ(back.points[0].zone[0], 1);
  EXPECT_EQ(back.points[1].zone[0], 0);  // the zone is kept for point 0 only
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(back.points[p].hkl, set.points[p].hkl);
    EXPECT_EQ(back.points[p].eigenvalue, set.points[p].eigenvalue);
    EXPECT_EQ(back.points[p].excitation, set.points[p].excitation);
    EXPECT_EQ(back.points[p].beam_data, set.points[p].beam_data);
    EXPECT_EQ(back.points[p].matrix1, set.points[p].matrix1);
    EXPECT_EQ(back.points[p].matrix2, set.points[p].matrix2);
    EXPECT_EQ(back.points[p].phase, set.points[p].phase);
    EXPECT_EQ(back.points[p].amplitude, set.points[p].amplitude);
    EXPECT_EQ(back.points[p].clc[1], -0.5f);
  }
  // Sums weigh each excitation by its probe component |psi| e^{i phase}: a component a hundred
  // times weaker counts a hundred times less.
  back.sum_excitations();
  const double a1 = double(0.01f);
  const double re = std::cos(0.5) * 1 + a1 * std::cos(-1.0), im = std::sin(0.5) * 1 + a1 * std::sin(-1.0);
  EXPECT_NEAR(back.sums[0], re, 1e-9);
  EXPECT_NEAR(back.sums[1], im, 1e-9);
  // A set written without the amplitudes reads with each point at amplitude 1.
  {
    const std::string full = slurp("two.bws");
    std::ofstream("old.bws", std::ios::binary) << full.substr(0, full.size() - 8);
    blochstem old;
    ASSERT_EQ(old.load("old.bws"), 0);
    EXPECT_EQ(old.points[1].amplitude, 1.0f);
  }

  // Truncated, longer, and absurd counts are refused; the loaded set stays.
  const std::string bytes = slurp("two.bws");
  std::string huge = bytes;
  const int32_t big = 1 << 30;
  std::memcpy(&huge[0], &big, 4);
  const std::string bad[] = {bytes.substr(0, bytes.size() - 1), bytes + "x", huge, bytes.substr(0, 10)};
  for (const std::string& b : bad) {
    std::ofstream("bad.bws", std::ios::binary) << b;
    mt::respond_message(ui::mrOk, "not a Bloch-wave STEM set");
    EXPECT_EQ(back.load("bad.bws"), -1);
    EXPECT_EQ(back.point_count, 2);
  }
  mt::respond_message(ui::mrOk, "cannot open");
  EXPECT_EQ(back.load("missing.bws"), -1);
}

TEST(BlochStem, SpectrumBinsTheEigenvaluesOfEveryPoint) {
  unitcell_cl cell = cell_of(221, 4, 4, 4, 90, 90, 90);
  blochstem set;
  profili empty;
  mt::respond_message(ui::mrOk, "no Bloch-wave STEM set");
  EXPECT_EQ(set.spectrum_at(empty, 0, 0, 0, cell), -1);
  EXPECT_EQ(empty.get_len(), 0);
  // Point 0: eigenvalues 20 (top: emax = 30), -100, -250 (not above emin), 30 and 45 (at or
  // above the top: dropped).
  blochw p = made_run(5, 0, 0);
  const double eig[5] = {20, -100, -250, 30, 45};
  for (int i = 0; i < 5; ++i) p.eigenvalue[i] = eig[i], p.excitation[3 * i] = 1, p.excitation[3 * i + 1] = 0;
  p.set_clc(0, 0, 0);
  set.points = {p, p};
  set.point_count = 2;
  set.set_beams(5);
  profili s;
  ASSERT_EQ(set.spectrum_at(s, 1, 2, 3, cell), 0);
  ASSERT_EQ(s.get_len(), 150);
  const double w = (30.0 + 250.0) / 150;
  EXPECT_DOUBLE_EQ(s.x_data()[0], -250.0);
  double total = 0;
  for (int b = 0; b < 150; ++b) total += s.y_data()[b];
  EXPECT_NEAR(total, 2.0, 1e-12);  // two bins, each 2 / point_count
  EXPECT_NEAR(s.y_data()[static_cast<int>(std::floor((20 + 250) / w))], 1.0, 1e-12);
  EXPECT_NEAR(s.y_data()[static_cast<int>(std::floor((-100 + 250) / w))], 1.0, 1e-12);
}

TEST(BlochStem, SecondReflectionSkipsTheOppositeOfTheFirst) {
  unitcell_cl cell = cell_of(221, 4, 4, 4, 90, 90, 90);
  blochstem set;
  ASSERT_EQ(set.set_zone(0, 0, 1, cell), 0);
  // g1 is the first reflection that is neither parallel nor opposite to reflection 0.
  auto collinear = [](const refl& p, const int q[3]) {
    return p.k * q[2] - p.l * q[1] == 0 && p.l * q[0] - p.h * q[2] == 0 && p.h * q[1] - p.k * q[0] == 0;
  };
  ASSERT_GE(set.second, 1);
  for (int i = 0; i < set.second; ++i) EXPECT_TRUE(collinear(cell.refls[i], set.g0_hkl)) << i;
  EXPECT_FALSE(collinear(cell.refls[set.second], set.g0_hkl));
  EXPECT_FLOAT_EQ(set.g0_length, 0.25f);
  EXPECT_FLOAT_EQ(set.g1_length, 0.25f);
  EXPECT_NEAR(set.cos_angle, 0, 1e-6);
  // A tilt of one g0 along the rows is the Laue-circle centre of g0's indices.
  float clc[3];
  set.tilt_to_clc(0.25f, 0, clc);
  EXPECT_NEAR(clc[0], set.g0_hkl[0], 1e-6);
  EXPECT_NEAR(clc[1], set.g0_hkl[1], 1e-6);
  // g1 lies at +90 or -90 degrees from g0 (sin_angle says which side in the right-handed frame):
  // a tilt of one g1 towards it is g1's indices.
  EXPECT_NEAR(std::fabs(set.sin_angle), 1, 1e-6);
  set.tilt_to_clc(0, 0.25f * set.sin_angle, clc);
  EXPECT_NEAR(clc[0], set.g1_hkl[0], 1e-6);
  EXPECT_NEAR(clc[1], set.g1_hkl[1], 1e-6);

  // A zone whose two reflections are not orthogonal ([111]: 60 or 120 degrees apart): the centre's
  // vector K = clc . (a*, b*, c*) (a reciprocal basis with its 2 pi) is 2 pi times the probe
  // pixel's, and pixels (1, 0) and (0, 1) give orthogonal vectors.
  blochstem hex;
  ASSERT_EQ(hex.set_zone(1, 1, 1, cell), 0);
  ASSERT_GT(std::fabs(hex.cos_angle), 0.4f);
  auto K = [&](float kx, float ky) {
    float c[3];
    hex.tilt_to_clc(kx, ky, c);
    return cell.a_star * double(c[0]) + cell.b_star * double(c[1]) + cell.c_star * double(c[2]);
  };
  const double dk = 1.0 / 32;
  const double two_pi = 2 * M_PI;
  const vect3D k10 = K(float(dk), 0), k01 = K(0, float(dk)), k11 = K(float(dk), float(dk));
  auto length = [](const vect3D& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  EXPECT_NEAR(length(k10), two_pi * dk, 1e-5);
  EXPECT_NEAR(length(k01), two_pi * dk, 1e-5);
  EXPECT_NEAR(length(k11), two_pi * dk * std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(k10.x * k01.x + k10.y * k01.y + k10.z * k01.z, 0.0, 1e-8);
}

TEST(BlochStem, ProbePointsAreTheApertureSamplesWhateverTheScale) {
  // A 256 x 256 probe holding the 113 plane waves of a disc of radius 6 samples (the lattice
  // points with a^2 + b^2 <= 36), summed in double and stored in single precision: the transform
  // gives 113 equal components and rounding noise about 1e-7 of them elsewhere.
  const int n = 256;
  int disc = 0;
  for (int a = -6; a <= 6; ++a)
    for (int b = -6; b <= 6; ++b) disc += a * a + b * b <= 36;
  ASSERT_EQ(disc, 113);
  std::vector<double> cs(n), sn(n);
  for (int k = 0; k < n; ++k) cs[k] = std::cos(2 * M_PI * k / n), sn[k] = std::sin(2 * M_PI * k / n);
  for (double scale : {1.0, 1e-9, 1e6}) {
    SCOPED_TRACE(scale);
    immagini probe(n, n, 2);
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) {
        double re = 0, im = 0;
        for (int a = -6; a <= 6; ++a)
          for (int b = -6; b <= 6; ++b) {
            if (a * a + b * b > 36) continue;
            const int k = ((a * x + b * y) % n + n) % n;
            re += cs[k], im += sn[k];
          }
        probe.re[x][y] = static_cast<float>(scale * re / (n * std::sqrt(113.0)));
        probe.im[x][y] = static_cast<float>(scale * im / (n * std::sqrt(113.0)));
      }
    probe.size_x = probe.size_y = 100;
    blochstem set;
    set.set_probe(probe);
    EXPECT_EQ(set.point_count, 113);
    EXPECT_EQ(set.points.size(), 113u);
    // Every point sits on the disc about the centre of the transformed probe.
    int on_disc = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (set.probe.modulus_at(i, j) > set.point_floor) {
          const int a = i - n / 2, b = j - n / 2;
          on_disc += a * a + b * b <= 36;
        }
    EXPECT_EQ(on_disc, 113);
  }
}

// The probe's points are its plane-wave amplitudes: the transform over the pixel count (the
// discrete Fourier coefficients, numpy.fft.fft2(p) / p.size). A uniform unit wave is one component
// of amplitude 1 on 8 x 16 and on 16 x 16 alike, as the plane-wave run takes it (the raw transform
// gave 128 and 256); 1 + cos(2 pi i / 4) has 1 at the centre and 1/2 on either side.
TEST(BlochStem, ProbeAmplitudesAreTheFourierCoefficients) {
  for (const auto& [rows, columns] : {std::pair{8, 16}, {16, 16}}) {
    immagini uniform(rows, columns, 1);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) uniform.re[i][j] = 1.0f;
    uniform.size_x = uniform.size_y = 40;
    blochstem set;
    set.set_probe(uniform);
    EXPECT_EQ(set.point_count, 1);
    EXPECT_NEAR(set.probe.modulus_at(rows / 2, columns / 2), 1.0, 1e-6) << rows << " x " << columns;
  }
  immagini wave(4, 4, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) wave.re[i][j] = static_cast<float>(1 + std::cos(M_PI / 2 * i));
  wave.size_x = wave.size_y = 40;
  blochstem set;
  set.set_probe(wave);
  EXPECT_EQ(set.point_count, 3);
  EXPECT_NEAR(set.probe.modulus_at(2, 2), 1.0, 1e-6);
  EXPECT_NEAR(set.probe.modulus_at(1, 2), 0.5, 1e-6);
  EXPECT_NEAR(set.probe.modulus_at(3, 2), 0.5, 1e-6);
}

// The probe's (kx, ky) frame maps onto the zone right-handed about the zone axis in every zone:
// (K(1, 0) x K(0, 1)) . [uvw] > 0, with K the centre's reciprocal vector. In hexagonal [001]
// (a 3, c 5) g1 lies at -120 degrees from g0; taking the angle's sine as positive mirrored the
// frame there (a chiral probe became its mirror image) while cubic [001] was right.
TEST(BlochStem, ProbeFrameIsRightHandedAboutTheZoneAxis) {
  struct Case {
    const char* what;
    unitcell_cl cell;
    int zone[3];
  };
  const Case cases[] = {{"cubic [001]", cell_of(221, 4, 4, 4, 90, 90, 90), {0, 0, 1}},
                        {"hexagonal [001]", cell_of(191, 3, 3, 5, 90, 90, 120), {0, 0, 1}},
                        {"cubic [111]", cell_of(221, 4, 4, 4, 90, 90, 90), {1, 1, 1}},
                        {"hexagonal [100]", cell_of(191, 3, 3, 5, 90, 90, 120), {1, 0, 0}}};
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.what);
    unitcell_cl cell = c0.cell;
    blochstem set;
    ASSERT_EQ(set.set_zone(c0.zone[0], c0.zone[1], c0.zone[2], cell), 0);
    auto K = [&](float kx, float ky) {
      float c[3];
      set.tilt_to_clc(kx, ky, c);
      return cell.a_star * double(c[0]) + cell.b_star * double(c[1]) + cell.c_star * double(c[2]);
    };
    const vect3D a = K(0.01f, 0), b = K(0, 0.01f);
    const vect3D zone = cell.a_vec * double(c0.zone[0]) + cell.b_vec * double(c0.zone[1]) + cell.c_vec * double(c0.zone[2]);
    const vect3D n = cross(a, b);
    const double cosine = dot(n, zone) / (n.norm() * zone.norm());
    EXPECT_NEAR(cosine, 1.0, 1e-5);
    // Both tilts keep their length: 2 pi times the pixel's.
    EXPECT_NEAR(a.norm(), 2 * M_PI * 0.01, 1e-6);
    EXPECT_NEAR(b.norm(), 2 * M_PI * 0.01, 1e-6);
  }
}
