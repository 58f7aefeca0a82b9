// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Spec_curves and Special > FIB > Export_to_FIB run headless through their handlers: Cancel,
// the fields each command reads, the radii typed in angstrom, and the milling-pattern export.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;

using menu_testing::spec_curves;

std::complex<double> at(const immagini& a, int i, int j) { return {a.re[i][j], a.im ? a.im[i][j] : 0.0f}; }

std::vector<std::string> lines_of(const char* file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class SpecCurves : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    put("grid", 32, 32, [](int, int) { return 0.0; }, nullptr, 16.0);  // 0.5 A per pixel
  }
};

}  // namespace

TEST_F(SpecCurves, CancelAppendsNothing) {
  const std::vector<path> commands = {
      spec_curves({"gaussian"}),           spec_curves({"x pyramid"}),           spec_curves({"step"}),
      spec_curves({"cos"}),                spec_curves({"exp (ix)"}),            spec_curves({"r_x_gauss"}),
      spec_curves({"Lorentian"}),          spec_curves({"quelm"}),               spec_curves({"quelm2"}),
      spec_curves({"morva", "Quad"}),      spec_curves({"morva", "Hexapole"}),   spec_curves({"morva", "dip", "Dipole single"}),
      spec_curves({"morva", "Antiferro"}), spec_curves({"morva", "LG beam"}),    spec_curves({"morva", "C_beam"}),
      spec_curves({"morva", "flat_vort"}), spec_curves({"morva2", "sph_wave"}),  spec_curves({"Bessel"}),
      spec_curves({"Support", "Support_fun"}), spec_curves({"Support", "Hex_suppfun"}), {"Special", "FIB", "Export_to_FIB"},
  };
  for (const path& p : commands) {
    const int before = form->archive.count();
    answer({"3", "2"}, {}, ui::mrCancel);
    run(p);
    EXPECT_EQ(form->archive.count(), before) << p.back();
  }
  EXPECT_FALSE(std::ifstream("FIB.txt").good());
}

TEST_F(SpecCurves, CommandsWithoutQuestionsAppendTheirSyntheses) {
  const struct {
    path p;
    int type;
    double value;  // at pixel (20, 13)
  } cases[] = {
      {spec_curves({"morva", "fringing1"}), 2, 4.0 * 4.0 * -3.0},
      {spec_curves({"morva", "rot1"}), 2, 3.0},
      {spec_curves({"morva", "Biprism"}), 1, 1.0 - 20.0 / 32},
      {spec_curves({"morva", "Axicon"}), 1, std::hypot(4.0 / 32, 3.0 / 32)},
  };
  for (const auto& c : cases) {
    const int before = form->archive.count();
    run(c.p);
    ASSERT_EQ(form->archive.count(), before + 1) << c.p.back();
    EXPECT_EQ(arg1().type, c.type) << c.p.back();
    EXPECT_NEAR(arg1().re[20][13], c.value, 1e-6) << c.p.back();
    form->archive.arg_index[0] = 0;  // back to the grid
  }
}

TEST_F(SpecCurves, GaussianCosAndPlaneWave) {
  answer({"2"});  // radius 2 A = 4 pixels, radius(y) left at 0
  run(spec_curves({"gaussian"}));
  EXPECT_NEAR(arg1().re[3][30], std::exp(-(9.0 + 4.0) / 16.0), 1e-6);  // peak at the corner, wrapped
  form->archive.arg_index[0] = 0;
  answer({"2", "1"});
  run(spec_curves({"gaussian"}));
  EXPECT_NEAR(arg1().re[3][30], std::exp(-9.0 / 16.0 - 4.0 / 4.0), 1e-6);

  const int plain = put("plain", 32, 16, [](int, int) { return 0.0; });
  answer({"8", "0", "2", "0.5"});
  run(spec_curves({"cos"}));
  for (int i = 0; i < 32; i++) EXPECT_NEAR(arg1().re[i][5], 2.0 * std::cos(2 * M_PI * i / 8) + 0.5, 1e-5);
  form->archive.arg_index[0] = plain;
  answer({"8", "0", "0", "0.5"});
  run(spec_curves({"cos"}));
  EXPECT_NEAR(arg1().re[3][7], 0.5, 1e-7);

  form->archive.arg_index[0] = plain;
  answer({"4", "0", "1", "1"});
  run(spec_curves({"exp (ix)"}));
  ASSERT_EQ(arg1().type, 2);
  for (int i = 0; i < 32; i++) {
    const std::complex<double> e = std::polar(1.0, 2 * M_PI * 4 * i / 32.0) + 1.0;
    EXPECT_LT(std::abs(at(arg1(), i, 3) - e), 1e-5) << i;
  }
  // An amplitude of 0 means 1: exp(2 pi i 4 i / 32), not a flat image.
  form->archive.arg_index[0] = plain;
  answer({"4", "0", "0", "0"});
  run(spec_curves({"exp (ix)"}));
  for (int i = 0; i < 32; i += 3)
    EXPECT_LT(std::abs(at(arg1(), i, 3) - std::polar(1.0, 2 * M_PI * 4 * i / 32.0)), 1e-5) << i;
}

TEST_F(SpecCurves, DipoleSingleFollowsItsBoxes) {
  // The radius is 3 A: 6 pixels of 0.5 A.
  answer({"3", "2"});  // type2 preset: the pair phase
  run(spec_curves({"morva", "dip", "Dipole single"}));
  const double x = 20 - 16 + 0.5, y = 13 - 16 + 0.5;
  EXPECT_NEAR(arg1().re[20][13], (std::atan2(y + 6, x) - M_PI / 2) - (std::atan2(y - 6, x) + M_PI / 2), 1e-5);
  form->archive.arg_index[0] = 0;
  answer({"3", "2"}, {0});
  run(spec_curves({"morva", "dip", "Dipole single"}));
  // The scalar potential with rho = r, inside the core r <= 6^2.
  EXPECT_NEAR(arg1().re[20][13], std::sin(std::atan2(y, x)) * std::hypot(x, y) / 36.0 * 1e5 / 36.0, 1e-1);
  form->archive.arg_index[0] = 0;
  answer({"3", "2"}, {-1, -1, 1});
  run(spec_curves({"morva", "dip", "Dipole single"}));
  EXPECT_EQ(arg1().type, 2);
}

TEST_F(SpecCurves, CosineAndFlatVortexTakeLengthsOnEitherAxis) {
  // cos with a period of 4 A along x on 0.5 A pixels: cos(2 pi i 0.5 / 4).
  answer({"4", "0", "1", "0"});
  run(spec_curves({"cos"}));
  for (int i = 0; i < 32; i++) ASSERT_NEAR(arg1().re[i][5], std::cos(2 * M_PI * i * 0.5 / 4.0), 1e-5) << i;
  // flat_vort on 0.5 x 0.25 A pixels: R = 4 A is 8 rows and 16 columns from the centre.
  const int oblong = put("oblong", 32, 64, [](int, int) { return 0.0; }, nullptr, 16.0);
  form->archive.get_image(oblong).set_size(16.0, 16.0);
  form->archive.arg_index[0] = oblong;
  answer({"4", "1", "0"});
  run(spec_curves({"morva", "flat_vort"}));
  EXPECT_NEAR(std::abs(at(arg1(), 16, 32 + 15)), 1.0, 1e-6);
  EXPECT_EQ(std::abs(at(arg1(), 16, 32 + 17)), 0.0);
  EXPECT_NEAR(std::abs(at(arg1(), 16 + 7, 32)), 1.0, 1e-6);
  EXPECT_EQ(std::abs(at(arg1(), 16 + 9, 32)), 0.0);
  // The phase at 45 degrees in lengths: 4 rows and 8 columns from the centre.
  EXPECT_NEAR(std::arg(at(arg1(), 20, 40)), M_PI / 4, 1e-5);
  // The same field with its rows in nm and its columns in um (1.6 nm x 0.0016 um = 16 x 16 A): the
  // same ring, 8 rows and 16 columns from the centre.
  const int mixed = put("mixed", 32, 64, [](int, int) { return 0.0; }, nullptr, 16.0);
  immagini& m = form->archive.get_image(mixed);
  m.set_size(1.6, 0.0016);
  std::strcpy(m.unit_x, "nm");
  std::strcpy(m.unit_y, "um");
  form->archive.arg_index[0] = mixed;
  answer({"4", "1", "0"});
  run(spec_curves({"morva", "flat_vort"}));
  EXPECT_NEAR(std::abs(at(arg1(), 16, 32 + 15)), 1.0, 1e-6);
  EXPECT_EQ(std::abs(at(arg1(), 16, 32 + 17)), 0.0);
  EXPECT_NEAR(std::abs(at(arg1(), 16 + 7, 32)), 1.0, 1e-6);
  EXPECT_EQ(std::abs(at(arg1(), 16 + 9, 32)), 0.0);
  EXPECT_NEAR(std::arg(at(arg1(), 20, 40)), M_PI / 4, 1e-5);
  // A negative radius is refused.
  const int before = form->archive.count();
  answer({"-3", "1", "0"});
  respond_message(ui::mrOk, "radius in A: \"-3\" is out of range; give a number of at least 0");
  run(spec_curves({"morva", "flat_vort"}));
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(SpecCurves, RadiiTypedInAngstromBecomePixels) {
  // 0.5 A per pixel: R = 6 A is 12 pixels, Rmin = 2 A is 4 pixels.
  answer({"6", "1", "2"});
  run(spec_curves({"morva", "flat_vort"}));
  EXPECT_NEAR(std::abs(at(arg1(), 16 + 11, 16)), 1.0, 1e-6);
  EXPECT_EQ(std::abs(at(arg1(), 16 + 13, 16)), 0.0);
  EXPECT_EQ(std::abs(at(arg1(), 16 + 3, 16)), 0.0);
  EXPECT_NEAR(std::abs(at(arg1(), 16 + 5, 16)), 1.0, 1e-6);
  form->archive.arg_index[0] = 0;
  // A hexagon inscribed to 5 A = 10 pixels (power 2: the plain polygon).
  answer({"5", "6", ""});
  run(spec_curves({"Support", "Hex_suppfun"}));
  EXPECT_EQ(arg1().re[16][16 + 9], 1.0f);
  EXPECT_EQ(arg1().re[16][16 + 12], 0.0f);

  // LG beam: w = r sqrt(2); the summed intensity is pi w^2 / 2 in pixels.
  const int big = put("big", 128, 128, [](int, int) { return 0.0; }, nullptr, 64.0);
  form->archive.arg_index[0] = big;
  answer({"5", "1"});  // w = 7.07 A = 14.1 pixels
  run(spec_curves({"morva", "LG beam"}));
  double s = 0;
  for (int i = 0; i < 128; i++)
    for (int j = 0; j < 128; j++) s += std::norm(at(arg1(), i, j));
  EXPECT_NEAR(s / (M_PI * 200.0 / 2), 1.0, 1e-4);
}

TEST_F(SpecCurves, PlatesSupportsAndDetector) {
  const int before = form->archive.count();
  answer({"1", "5"});
  run(spec_curves({"morva", "Quad"}));
  EXPECT_EQ(form->archive.count(), before + 1);
  answer({"20", "5"});
  respond_message(ui::mrOk, "outside the image");
  run(spec_curves({"morva", "Quad"}));
  EXPECT_EQ(form->archive.count(), before + 1);
  // The field is given at the radius: a radius of 0 or below is refused.
  for (const char* r : {"0", "-1"})
    for (const char* plate : {"Quad", "Hexapole"}) {
      answer({r, "5"});
      respond_message(ui::mrOk, "radius in A");
      run(spec_curves({"morva", plate}));
      EXPECT_EQ(form->archive.count(), before + 1) << plate << " " << r;
    }

  form->archive.arg_index[0] = 0;
  const std::string out = [&] {
    answer({"", "2"});
    return run(spec_curves({"morva2", "sph_wave"}));
  }();
  EXPECT_NE(out.find("pi=3.141593\n"), std::string::npos);
  EXPECT_STREQ(arg1().name, "Sph_  1.0_  6.3");

  // Support: a circle in the grid's region, used as a phase mask on arg1.
  const int src = put("src", 32, 32, [](int, int) { return 2.0; });
  form->archive.get_arg(1).set_roi({10, 10, 22, 22});
  answer({"0.5", "0", "0"}, {-1, 1, -1, 1, 1});
  run(spec_curves({"Support", "Support_fun"}));
  (void)src;
  EXPECT_LT(std::abs(at(arg1(), 16, 16) - 2.0 * std::polar(1.0, 0.5)), 1e-5);
  EXPECT_LT(std::abs(at(arg1(), 2, 2) - 2.0), 1e-5);

  // Smoothed by a gaussian of s pixels, the support still runs from 0 to 1: deep inside a 32 x 40
  // region it is 1 (a kernel of peak 1 made it pi s^2 = 12.566 for s = 2), far outside 0.
  for (double s : {2.0, 4.0}) {
    const int flat = put("flat", 64, 64, [](int, int) { return 3.0; });
    form->archive.get_arg(1).set_roi({8, 10, 40, 50});
    answer({"1", "0", std::to_string(s)}, {-1, 0, -1, 0, 0});
    run(spec_curves({"Support", "Support_fun"}));
    (void)flat;
    EXPECT_NEAR(arg1().re[30][24], 1.0, 1e-4) << s;
    EXPECT_NEAR(arg1().re[62][62], 0.0, 1e-4) << s;
  }

  // flat_vort whose least radius reaches its radius has no ring: refused, nothing appended.
  form->archive.arg_index[0] = 0;
  const int before_vort = form->archive.count();
  answer({"2.7", "1", "3"});
  respond_message(ui::mrOk, "flat_vort: the pattern lies outside the image or has no extent");
  run(spec_curves({"morva", "flat_vort"}));
  EXPECT_EQ(form->archive.count(), before_vort);

  // Det funct: 0 within the inner detector angle as a frequency, beta / lambda (slot 4 in mrad,
  // lambda of slot 18), of the corner, 1 beyond.
  form->param_table.set(4, 100.0f);
  form->param_table.set(18, 200.0f);
  const int rec = put("rec", 64, 64, [](int, int) { return 5.0; }, nullptr, 1.0);  // 1/64 per pixel
  std::strcpy(form->archive.get_image(rec + 1).unit_x, "1/A");
  std::strcpy(form->archive.get_image(rec + 1).unit_y, "1/A");
  form->archive.arg_index[0] = rec;
  run(spec_curves({"morva2", "Det funct"}));  // radius 2.5: every pixel lies within it
  for (int i = 0; i < 64; i += 9) EXPECT_EQ(arg1().re[i][63 - i], 0.0f);
  form->param_table.set(4, 0.5f);
  form->archive.arg_index[0] = rec;
  run(spec_curves({"morva2", "Det funct"}));  // radius 0.0005 / 0.0250793 = 0.0199 = 1.28 pixels
  EXPECT_EQ(arg1().re[0][0], 0.0f);
  EXPECT_EQ(arg1().re[63][0], 0.0f);
  EXPECT_EQ(arg1().re[1][1], 1.0f);
  EXPECT_EQ(arg1().re[5][7], 1.0f);
  // 84 mrad at 200 kV: 0.084 / 0.0250793 = 3.349 1/A, 13.4 pixels of 0.25 1/A.
  form->param_table.set(4, 84.0f);
  const int wide = put("wide", 64, 64, [](int, int) { return 5.0; }, nullptr, 16.0, 16.0);
  // On a real-space image (A) the frequency has no place: refused, nothing appended.
  form->archive.arg_index[0] = wide;
  const int real_space = form->archive.count();
  respond_message(ui::mrOk, "Det funct draws the detector on a transform");
  run(spec_curves({"morva2", "Det funct"}));
  EXPECT_EQ(form->archive.count(), real_space);
  std::strcpy(form->archive.get_image(wide + 1).unit_x, "1/A");
  std::strcpy(form->archive.get_image(wide + 1).unit_y, "1/A");
  form->archive.arg_index[0] = wide;
  run(spec_curves({"morva2", "Det funct"}));
  EXPECT_EQ(arg1().re[13][0], 0.0f);
  EXPECT_EQ(arg1().re[0][13], 0.0f);
  EXPECT_EQ(arg1().re[14][0], 1.0f);
  EXPECT_EQ(arg1().re[10][9], 1.0f);  // 13.45 pixels out
  EXPECT_EQ(arg1().re[9][9], 0.0f);   // 12.7 pixels out
  // The same transform in 1/nm (160 1/nm over 64 pixels): 33.49 1/nm, the same 13.4 pixels.
  const int wide_nm = put("wide nm", 64, 64, [](int, int) { return 5.0; }, nullptr, 160.0, 160.0);
  std::strcpy(form->archive.get_image(wide_nm + 1).unit_x, "1/nm");
  std::strcpy(form->archive.get_image(wide_nm + 1).unit_y, "1/nm");
  form->archive.arg_index[0] = wide_nm;
  run(spec_curves({"morva2", "Det funct"}));
  EXPECT_EQ(arg1().re[13][0], 0.0f);
  EXPECT_EQ(arg1().re[14][0], 1.0f);
  EXPECT_EQ(arg1().re[9][9], 0.0f);

  respond_message(ui::mrOk, "cella1.dat");
  const int count = form->archive.count();
  run(spec_curves({"morva", "Magnetic"}));
  EXPECT_EQ(form->archive.count(), count);
  // With the first file and not the second, neither map is appended (the first once was).
  std::ofstream("cella1.dat") << "10 10 2\n0\n28\n1 0.5 0.25 0\n\n\n";
  respond_message(ui::mrOk, "cannot read the crystal data cella2.dat: nothing was added");
  run(spec_curves({"morva", "Magnetic"}));
  EXPECT_EQ(form->archive.count(), count);
}

// A size that would reach the allocator (a side of a hundred million pixels) or a count that would
// keep a loop going for hours is refused before any work; the bound is in the message.
TEST_F(SpecCurves, SizesAndCountsBeyondWhatTheCommandCanUseAreRefused) {
  profili flat;
  flat.add_point(0, 1);
  flat.add_point(1, 1);
  form->profiles.add(flat);
  struct Case {
    path command;
    std::vector<std::string> fields;
    const char* message;
  };
  const std::vector<Case> cases = {
      {spec_curves({"x pyramid"}), {"100000000", "1"}, "side in pix: \""},
      {spec_curves({"x pyramid"}), {"1e9", "1"}, "side in pix: \""},
      {spec_curves({"x pyramid"}), {"0", "1"}, "side in pix: \""},
      {spec_curves({"x pyramid"}), {"-5", "1"}, "side in pix: \""},
      {spec_curves({"x pyramid"}), {"abc", "1"}, "side in pix: "},
      {spec_curves({"x pyramid"}), {" ", "1"}, "side in pix: "},
      {spec_curves({"x pyramid"}), {"7.5", "1"}, "side in pix: \"7.5\" must be a whole number from 1 to 65536"},
      {spec_curves({"quelm2"}),
       {"100000000", "4"},
       "p0: \"100000000\" is out of range; give a whole number from 1 to 65536"},
      {spec_curves({"quelm2"}), {"0", "4"}, "p0: \"0\" is out of range; give a whole number from 1 to 65536"},
      {spec_curves({"Bessel"}), {"2", "1e9"}, "q: \"1e9\" is out of range; give a number from -128 to 128"},
      {spec_curves({"Support", "Hex_suppfun"}),
       {"4", "1000000000", "2"},
       "N sides: \"1000000000\" is out of range; give a whole number from 3 to 128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    const int before = form->archive.count();
    answer(c.fields);
    respond_message(ui::mrOk, c.message);
    run(c.command);
    EXPECT_EQ(form->archive.count(), before);
  }
  // Within the bounds the commands run.
  const int before = form->archive.count();
  answer({"64", "1"});
  run(spec_curves({"x pyramid"}));
  answer({"2", "128"});
  run(spec_curves({"Bessel"}));
  answer({"4", "128", "2"});
  run(spec_curves({"Support", "Hex_suppfun"}));
  EXPECT_EQ(form->archive.count(), before + 3);
}

TEST_F(SpecCurves, ExportToFibProposesStepAndWritesPattern) {
  put("img", 512, 512, [](int i, int j) { return (i * 512 + j) % 2000; });
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "2");
    EXPECT_EQ(q.answer3->Text(), "2048");
    q.answer4->user_set_text("2000");
  });
  run({"Special", "FIB", "Export_to_FIB"});
  const auto lines = lines_of("FIB.txt");
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "s16");
  // Levels below 5 (values 0 to 4) are dropped.
  long expected = 0;
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) expected += (i * 512 + j) % 2000 >= 5;
  EXPECT_EQ(std::stol(lines[2]), expected);
  EXPECT_EQ(lines.size(), 3u + std::stoul(lines[2]));
  for (size_t k = 3; k < lines.size(); k += 9973) EXPECT_GE(std::stoi(lines[k]), 5);

  // A complex, swapped image wider than 1350 pixels: both warnings, step proposed 0, which is refused.
  put("large", 4, 1400, [](int, int) { return 1.0; }, [](int, int) { return 0.0; });
  arg1().centred = 1;
  respond_message(ui::mrOk, "swapped");
  respond_message(ui::mrOk, "complex");
  marvitel::testing::respond_modal<Tquest_form>("quest_form",
                                                [](Tquest_form& q) { EXPECT_EQ(q.answer1->Text(), "0"); });
  respond_message(ui::mrOk, "step: \"0\" is out of range; give a whole number from 1 to 65536");
  run({"Special", "FIB", "Export_to_FIB"});
  EXPECT_EQ(lines_of("FIB.txt"), lines);  // the earlier pattern stays
}

TEST_F(SpecCurves, HexagonSupportKeepsItsShapeInLengths) {
  auto ones = [](const immagini& a) {
    int n = 0;
    for (int i = 0; i < a.nx; i++)
      for (int j = 0; j < a.ny; j++) n += a.re[i][j] == 1.0f;
    return n;
  };
  // Uncalibrated (1 x 1): the radius counts pixels. A hexagon of vertex radius 20 covers
  // 3 sqrt(3) / 2 x 20^2 = 1039.2 pixels (closed form).
  put("raw", 64, 64, [](int, int) { return 0.0; });
  answer({"20", "6", "2"});
  run(spec_curves({"Support", "Hex_suppfun"}));
  EXPECT_NEAR(ones(arg1()), 1039.2, 0.03 * 1039.2);
  // Pixels of 0.5 A (rows) x 0.8 A (columns): a vertex radius of 10 A covers 259.8 A^2, 649.5
  // pixels; the vertex along the columns lies at 10 A (12.5 columns), the edge along the rows at
  // 10 cos 30 = 8.66 A (17.3 rows).
  put("oblong", 64, 64, [](int, int) { return 0.0; }, nullptr, 32.0, 51.2);
  answer({"10", "6", "2"});
  run(spec_curves({"Support", "Hex_suppfun"}));
  EXPECT_NEAR(ones(arg1()), 649.5, 0.04 * 649.5);
  EXPECT_EQ(arg1().re[32][32 + 12], 1.0f);
  EXPECT_EQ(arg1().re[32][32 + 13], 0.0f);
  EXPECT_EQ(arg1().re[32 + 17][32], 1.0f);
  EXPECT_EQ(arg1().re[32 + 18][32], 0.0f);
  // Ok without an edit on the same grid: 6 sides of radius a quarter of the rows, 16 x 0.5 = 8 A.
  // The hexagon covers 3 sqrt(3) / 2 x 8^2 = 166.28 A^2, 415.7 pixels of 0.4 A^2; its edge along
  // the rows lies at 8 cos 30 = 6.93 A (13.9 rows).
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "8");
    EXPECT_EQ(q.answer2->Text(), "6");
  });
  run(spec_curves({"Support", "Hex_suppfun"}));
  EXPECT_NEAR(ones(arg1()), 415.7, 0.04 * 415.7);
  EXPECT_EQ(arg1().re[32 + 13][32], 1.0f);
  EXPECT_EQ(arg1().re[32 + 14][32], 0.0f);
  // No polygon below 3 sides, nor of a radius of 0 or below: refused, nothing appended.
  const std::vector<std::pair<std::vector<std::string>, const char*>> refused = {
      {{"10", "0", "2"}, "N sides: \""},  {{"10", "1", "2"}, "N sides: \""},  {{"10", "2", "2"}, "N sides: \""},
      {{"10", "-3", "2"}, "N sides: \""}, {{"-10", "6", "2"}, "radius in A"}, {{"0", "6", "2"}, "radius in A"},
      {{"10", "2", "2.5"}, "N sides: \""}};
  for (const auto& [fields, message] : refused) {
    const int before = form->archive.count();
    answer(fields);
    respond_message(ui::mrOk, message);
    run(spec_curves({"Support", "Hex_suppfun"}));
    EXPECT_EQ(form->archive.count(), before) << fields[0] << " " << fields[1];
  }
}

TEST_F(SpecCurves, RadiiOfZeroOrBelowAreRefused) {
  struct Case {
    path command;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {spec_curves({"morva", "dip", "Dipole single"}), {"-1", "2"}}, {spec_curves({"morva", "dip", "Dipole single"}), {"0", "2"}},
      {spec_curves({"gaussian"}), {"0", "0"}},                       {spec_curves({"gaussian"}), {"-2", "1"}},
      {spec_curves({"gaussian"}), {"2", "-1"}},                      {spec_curves({"r_x_gauss"}), {"0"}},
      {spec_curves({"r_x_gauss"}), {"-1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back() + " " + c.fields[0]);
    const int before = form->archive.count();
    answer(c.fields);
    respond_message(ui::mrOk, "out of range");
    run(c.command);
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(SpecCurves, FibLevelsRunFromTheMinimumToMaxValue) {
  // Levels trunc(M (v - min) / (max - min)) (numpy on the float32 values): the maximum takes M
  // itself; from M = 1000 up the levels below 5 are dropped.
  const float values[7] = {0.1f, 0.26f, 0.44f, 0.57f, 0.65f, 0.7f, 0.1027f};
  put("levels", 1, 7, [&](int, int j) { return values[j]; });
  struct Case {
    const char* max_value;
    std::vector<int> levels;  // written, in pixel order
  } cases[] = {{"100", {26, 56, 78, 91, 100}}, {"1000", {266, 566, 783, 916, 1000}}, {"999", {266, 566, 782, 915, 999, 4}}};
  for (const Case& c : cases) {
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      q.answer1->user_set_text("1");
      q.answer4->user_set_text(c.max_value);
    });
    run({"Special", "FIB", "Export_to_FIB"});
    const auto lines = lines_of("FIB.txt");
    ASSERT_EQ(lines.size(), 3 + c.levels.size()) << c.max_value;
    for (size_t k = 0; k < c.levels.size(); k++) EXPECT_EQ(std::stoi(lines[3 + k]), c.levels[k]) << c.max_value;
  }
}

// quelm with p1 = 0 subtracts the mean of arg1's interior from every result pixel: one pixel that is
// no number is refused with a message and nothing is added. With p1 other than 0 the result is
// p1 x + p0 pixel by pixel (x the value of a real arg1), so that pixel stays alone and the others keep their values.
TEST_F(SpecCurves, QuelmRefusesAPixelThatWouldSpreadOverTheMean) {
  const int image = put("holed", 20, 24, [](int i, int j) { return i == 5 && j == 7 ? NAN : 0.25 * i - 0.5 * j; });
  form->archive.arg_index[0] = image;
  const int before = form->archive.count();
  answer({"1", "0"});
  respond_message(ui::mrOk, "quelm: arg1 (holed) holds 1 pixel that is not a finite number (the first at row 5, column 7)");
  run(spec_curves({"quelm"}));
  EXPECT_EQ(form->archive.count(), before);

  answer({"1", "2"});
  run(spec_curves({"quelm"}));
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& r = arg1();
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 24; j++)
      if (i == 5 && j == 7)
        EXPECT_TRUE(std::isnan(r.re[i][j]));
      else
        ASSERT_FLOAT_EQ(r.re[i][j], 2 * (0.25 * i - 0.5 * j) + 1) << i << " " << j;
}

// quelm2 proposes a map of 10 x 10, every pixel its one-digit row and column fields can name. With
// heights 1, 2, 3 (S = 6, L = 3) a line naming points 0 and 2 gives (1 + 3) / 6 x 3 = 2.
TEST_F(SpecCurves, Quelm2ProposesTheMapItsFileCanName) {
  profili heights;
  const double xs[3] = {0, 1, 2}, ys[3] = {1, 2, 3};
  heights.set_data(xs, ys, 3);
  form->profiles.add(heights);
  {
    std::ofstream f("topbotmap.dat");
    f << " 9 9  0 2\n 0 0  1\n";
  }
  answer({});
  run(spec_curves({"quelm2"}));
  std::remove("topbotmap.dat");
  ASSERT_EQ(arg1().nx, 10);
  ASSERT_EQ(arg1().ny, 10);
  EXPECT_FLOAT_EQ(arg1().re[9][9], 2.0f);
  EXPECT_FLOAT_EQ(arg1().re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(arg1().re[5][5], 0.0f);
}

// No region drawn ({0,0,0,0}, what a click leaves) is the whole image: a support on it is refused
// as the whole-image region is, and the circle about the middle is the same bit for bit.
TEST_F(SpecCurves, SupportWithoutARegionTakesTheWholeImage) {
  auto support = [&](const image_rect& region, std::vector<int> checks, const char* refusal = nullptr) {
    put("src", 20, 30, [](int i, int j) { return 1.0 + i + 0.1 * j; });
    arg1().set_roi(region);
    answer({}, checks);
    if (refusal) respond_message(ui::mrOk, refusal);
    run(spec_curves({"Support", "Support_fun"}));
    return immagini(arg1());
  };
  for (const image_rect& region : {image_rect{0, 0, 0, 0}, image_rect{0, 0, 30, 20}}) {
    const int before = form->archive.count();
    support(region, {}, "Support_fun: the region of arg1 covers the whole image");
    EXPECT_EQ(form->archive.count(), before + 1);  // the source only
    EXPECT_EQ(arg1().roi().right, region.right);   // arg1's region stays as drawn
  }
  const immagini none = support({0, 0, 0, 0}, {-1, 1});
  const immagini whole = support({0, 0, 30, 20}, {-1, 1});
  ASSERT_EQ(none.nx, whole.nx);
  ASSERT_EQ(none.ny, whole.ny);
  for (int i = 0; i < none.nx; i++)
    for (int j = 0; j < none.ny; j++) ASSERT_EQ(none.re[i][j], whole.re[i][j]) << i << "," << j;
  // The circle of radius 10 rows about (10, 15): 1 at its middle and its rim, 0 in the corner.
  EXPECT_EQ(none.re[10][15], 1.0f);
  EXPECT_EQ(none.re[0][15], 1.0f);
  EXPECT_EQ(none.re[0][0], 0.0f);
}

// A pyramid of odd side is built about the pixel it marks as its centre: side 7 and height 1 give
// 1 - (|i - 3| + |j - 3|) / 6 (closed form): 1 at (3, 3), 0 at all four corners, nothing below 0.
TEST_F(SpecCurves, OddPyramidPeaksAtItsCentre) {
  const int before = form->archive.count();
  answer({"7", "1"});
  run(spec_curves({"x pyramid"}));
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& p = form->archive.get_image(before);
  ASSERT_EQ(p.nx, 7);
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 7; j++)
      EXPECT_NEAR(p.re[i][j], 1.0 - (std::abs(i - 3) + std::abs(j - 3)) / 6.0, 1e-6) << i << " " << j;
  EXPECT_EQ(p.centre[0], 3.0f);
  EXPECT_EQ(p.centre[1], 3.0f);
}
