// SPDX-License-Identifier: GPL-3.0-or-later
// The synthesis entries of Tools > Spec_curves (beams, sorters, holograms, patterns) and the FIB
// files of Special > FIB, headless through their handlers: Cancel, names, the binary grating's
// diffraction orders, error reduction of the phase retrieval, and FIB round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_cancel_file;
using marvitel::testing::respond_message;
using marvitel::testing::respond_open_file;
using marvitel::testing::respond_save_file;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;
using cplx = std::complex<double>;

using menu_testing::spec_curves;

cplx at(const immagini& a, int i, int j) { return {a.re[i][j], a.type == 2 && a.im ? a.im[i][j] : 0.0f}; }

class SpecSynthesis : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    grid = put("grid", 32, 32, [](int i, int j) { return 1.0 + 0.01 * i + 0.02 * j; }, nullptr, 16.0);
  }
  void TearDown() override {
    std::remove("FIB.txt");
    std::remove("synth.fib");
    MenuFixture::TearDown();
  }
  void use(int index) { form->archive.arg_index[0] = index; }
  // The archive entry that put or a command returned as index k; the index of the last one.
  immagini& item(int k) { return form->archive.get_image(k + 1); }
  int last() const { return form->archive.count() - 2; }
  int grid = 0;
};

}  // namespace

TEST_F(SpecSynthesis, CancelAppendsNothing) {
  const std::vector<path> commands = {
      spec_curves({"morva", "LG2"}),           spec_curves({"morva", "LG3"}),          spec_curves({"morva", "HG"}),
      spec_curves({"morva", "Airy"}),          spec_curves({"morva2", "log(r)"}),      spec_curves({"morva2", "1/r^n"}),
      spec_curves({"morva2", "Conical"}),      spec_curves({"morva2", "Ince phase"}),  spec_curves({"morva2", "MPI"}),
      spec_curves({"morva2", "MHI"}),          spec_curves({"morva2", "A dipolo z"}),  spec_curves({"morva2", "A Bzcosnt"}),
      spec_curves({"morva2", "My_proj"}),      spec_curves({"morva2", "PLASMON", "OAM1"}),
      spec_curves({"morva2", "SORTER", "Sorter"}),  spec_curves({"morva2", "SORTER", "Sorter2"}),
      spec_curves({"morva2", "SORTER", "Sorter3"}), spec_curves({"morva2", "SORTER", "Sorter4"}),
      spec_curves({"morva2", "SORTER", "Sorter5"}), spec_curves({"morva2", "SORTER", "Sorter1_special"}),
      spec_curves({"morva2", "SORT_GEN", "S1"}),    spec_curves({"morva2", "SORT_GEN", "GS-sorter"}),
      spec_curves({"morva2", "SORT_GEN", "GS"}),    spec_curves({"Support", "Support_fun2"}), spec_curves({"Random"}),
      spec_curves({"Morva3", "make A-P holo"}),     spec_curves({"Morva3", "make A-P lee"}), spec_curves({"Morva3", "A EM"}),
      spec_curves({"Morva3", "grid"}),              spec_curves({"Morva3", "make simdip"}),
      spec_curves({"Morva3", "add cosine interf"}), {"Special", "FIB", "Export _FIB_US"},
  };
  const int profiles_before = form->profiles.get_count(), images_before = form->archive.count();
  for (const path& p : commands) {
    const int before = form->archive.count();
    answer({}, {}, ui::mrCancel);
    run(p);
    EXPECT_EQ(form->archive.count(), before) << p.back();
  }
  EXPECT_EQ(form->profiles.get_count(), profiles_before);
  respond_cancel_file();
  run({"Special", "FIB", "impFIB"});
  respond_cancel_file();
  run({"Special", "FIB", "expFIB"});
  EXPECT_EQ(form->archive.count(), images_before);
  EXPECT_FALSE(std::ifstream("FIB.txt").good());
}

TEST_F(SpecSynthesis, NamesValuesAndArgumentRules) {
  answer({"50", "400", "2"});
  run(spec_curves({"morva2", "Conical"}));
  EXPECT_STREQ(arg1().name, "Conic_ 50.0_1256.6_2");
  use(grid);
  answer({});
  run(spec_curves({"morva2", "My_proj"}));
  EXPECT_STREQ(arg1().name, "Myproj_ 50.0_400.0_0");
  use(grid);
  // OAM1's slit typed at rho 1 lies beyond the image (rho reaches sqrt(1/2)): refused.
  const int before_oam = form->archive.count();
  answer({"1"});
  respond_message(ui::mrOk, "OAM1: the pattern lies outside the image");
  run(spec_curves({"morva2", "PLASMON", "OAM1"}));
  EXPECT_EQ(form->archive.count(), before_oam);
  answer({"0.2"});
  run(spec_curves({"morva2", "PLASMON", "OAM1"}));
  EXPECT_STREQ(arg1().name, "Spiral 0.200000 0.100000 8");
  // The long slit repeats every 2 pi lamd / q: a charge of 0 is refused.
  use(grid);
  answer({"0.2", "0.05", "0"}, {1});
  respond_message(ui::mrOk, "the long spiral needs a charge q other than 0");
  run(spec_curves({"morva2", "PLASMON", "OAM1"}));
  EXPECT_EQ(form->archive.count(), before_oam + 1);

  // Random with min = max: one value everywhere, on a copy of arg1's grid.
  use(grid);
  answer({"7", "7"});
  run(spec_curves({"Random"}));
  EXPECT_STREQ(arg1().name, "rnd 7.000000 7.000000");
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_EQ(arg1().re[3][30], 7.0f);
  EXPECT_EQ(arg1().re[31][0], 7.0f);

  // Support_fun2 with radius 0 keeps arg1 only at (center X, center Y).
  use(grid);
  answer({"5", "9", "0"});
  run(spec_curves({"Support", "Support_fun2"}));
  EXPECT_NEAR(arg1().re[5][9], 1.0 + 0.05 + 0.18, 1e-6);
  EXPECT_EQ(arg1().re[5][10], 0.0f);
  EXPECT_EQ(arg1().re[6][9], 0.0f);

  // 1/r^n proposes ten pixels of arg1 (0.5 A each).
  use(grid);
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "5");
    EXPECT_EQ(q.answer2->Text(), "1");
  });
  run(spec_curves({"morva2", "1/r^n"}));

  // LG2 with radius 0 makes no mode: refused, nothing appended.
  use(grid);
  const int before = form->archive.count();
  answer({"0", "1", "0"});
  respond_message(ui::mrOk, "\" is out of range; give a number above 0");
  run(spec_curves({"morva", "LG2"}));
  EXPECT_EQ(form->archive.count(), before);

  // Invert: 100 - arg1 under arg1's name; a complex image negates its imaginary plane.
  const int ramp = put("ramp", 4, 4, [](int i, int j) { return 25.0 * i + j; }, [](int, int) { return 3.0; });
  use(ramp);
  run({"Special", "FIB", "Invert"});
  EXPECT_STREQ(arg1().name, "ramp");
  EXPECT_FLOAT_EQ(arg1().re[3][2], 100 - 77.0f);
  EXPECT_FLOAT_EQ(arg1().im[3][2], -3.0f);

  // Dither: a single maximum on zeros is the only pixel set.
  const int spike = put("spike", 16, 16, [](int i, int j) { return i == 4 && j == 9 ? 2.0 : 0.0; });
  use(spike);
  run(spec_curves({"Morva3", "Dither"}));
  EXPECT_STREQ(arg1().name, "dither of spike");
  double sum = 0;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) sum += arg1().re[i][j];
  EXPECT_EQ(sum, 1.0);
  EXPECT_EQ(arg1().re[4][9], 1.0f);

  // grid with a step below one pixel is refused.
  use(grid);
  const int count = form->archive.count();
  answer({"2", "0"});
  respond_message(ui::mrOk, "grid step");
  run(spec_curves({"Morva3", "grid"}));
  EXPECT_EQ(form->archive.count(), count);

  // alignbyFFT arms the Ctrl-drag alignment with zero offsets.
  form->shift_acc = {3, 4};
  run(spec_curves({"Morva3", "alignbyFFT"}));
  EXPECT_EQ(arg1().image_kind, 3);
  EXPECT_EQ(form->shift_acc.x, 0);
  EXPECT_EQ(form->shift_acc.y, 0);
}

// "make A-P lee" codes the amplitude linearly: the first diffraction order of the binary grating
// of a column of amplitude A (the beam's amplitudes 0 .. 1 already normalised) is A / pi, that of
// a grating of threshold -sqrt(1 - A^2) on sin (closed form; before, 0.1 / 0.25 / 0.5 / 0.75 gave
// first orders in the ratios 0.337 / 0.514 / 0.741 / 0.904 to that of A = 1).
TEST_F(SpecSynthesis, BinaryHologramFirstOrderFollowsTheAmplitude) {
  const int rows = 2048;
  const double amplitudes[] = {0, 0.1, 0.25, 0.5, 0.75, 1};
  const int beam = put("bands", rows, 6, [&](int, int j) { return amplitudes[j]; });
  use(beam);
  answer({"4", "3.14"});  // a carrier of 2 periods of 1024 rows: the grating's edges fall within a
                           // thousandth of a period (numpy on the same samples: 0.1011 for 0.1)
  run(spec_curves({"Morva3", "make A-P lee"}));
  const immagini& B = item(beam + 2);
  for (int j = 0; j < 6; j++) {
    cplx first = 0;
    for (int i = 0; i < rows; i++) first += double(B.re[i][j]) * std::polar(1.0, -2 * M_PI * 2 * i / rows);
    EXPECT_NEAR(M_PI * std::abs(first) / rows, amplitudes[j], 0.005) << amplitudes[j];
  }
}

// A constant beam e^{i pi/8} through "make A-P lee" (K 64: a carrier period of 8 rows, k 3.14):
// half the rows are set, and the power of exp(i k B) in the diffraction orders is cos^2(k/2) in
// order 0, 4/(m pi)^2 sin^2(k/2) in the odd orders m and 0 in the even ones.
TEST_F(SpecSynthesis, BinaryGratingDiffractionOrders) {
  const int n = 256;
  const int beam = put("beam", n, n, [](int, int) { return std::cos(M_PI / 8); }, [](int, int) { return std::sin(M_PI / 8); });
  use(beam);
  const int profiles_before = form->profiles.get_count();
  answer({"64", "3.14"});
  run(spec_curves({"Morva3", "make A-P lee"}));
  ASSERT_EQ(last(), beam + 3);
  EXPECT_EQ(form->profiles.get_count(), profiles_before + 1);
  const immagini& A = item(beam + 1);
  EXPECT_FLOAT_EQ(A.re[17][40], 1.0f);  // one amplitude everywhere: A = 1
  const immagini& B = item(beam + 2);
  int set = 0;
  for (int i = 0; i < n; i++) set += B.re[i][5] > 0.5f;
  EXPECT_EQ(set, n / 2);
  const immagini& E = item(beam + 3);
  // Orders along the rows of one column: frequency index 32 m.
  std::vector<double> power(n);
  double total = 0;
  for (int f = 0; f < n; f++) {
    cplx s = 0;
    for (int i = 0; i < n; i++) s += at(E, i, 7) * std::polar(1.0, -2 * M_PI * f * i / n);
    power[f] = std::norm(s);
    total += power[f];
  }
  const double k = 3.14;
  auto order = [&](int m) { return power[((32 * m) % n + n) % n] / total; };
  EXPECT_NEAR(order(0), std::pow(std::cos(k / 2), 2), 1e-4);
  for (int m : {1, -1}) EXPECT_NEAR(order(m), 4 / (M_PI * M_PI) * std::pow(std::sin(k / 2), 2) * 1.0, 0.03);
  // The sampled square wave of 8 rows: first orders 0.42678, third orders 0.07322 (exact for a
  // grating of 4 rows on, 4 off).
  for (int m : {1, -1}) EXPECT_NEAR(order(m), 0.42678, 1e-4);
  for (int m : {3, -3}) EXPECT_NEAR(order(m), 0.07322, 1e-4);
  for (int m : {2, -2, 4}) EXPECT_NEAR(order(m), 0.0, 1e-4);
}

// Phase retrieval by error reduction: the Fourier-amplitude error of the retrieved phase never
// grows from one iteration count to the next.
TEST_F(SpecSynthesis, GerchbergSaxtonReducesTheError) {
  const int n = 32;
  const int amplitude = put("amp", n, n, [](int i, int j) { return std::exp(-((i - 16) * (i - 16) + (j - 16) * (j - 16)) / 40.0); });
  // The Fourier constraint is an amplitude: the target is real and not negative.
  const int target = put("target", n, n, [](int i, int j) { return 1.0 + std::cos(2 * M_PI * (3 * i + j) / n); });
  std::vector<double> errors;
  for (int iterations = 0; iterations <= 6; iterations++) {
    use(amplitude);
    set_arg(2, target);
    answer({std::to_string(iterations)});
    const std::string out = run(spec_curves({"morva2", "SORT_GEN", "GS"}));
    EXPECT_EQ(out.find("iter " + std::to_string(iterations) + " \n"), std::string::npos);
    if (iterations > 0) {
      EXPECT_NE(out.find("iter " + std::to_string(iterations - 1) + " \n"), std::string::npos);
    }
    const immagini& phase = arg1();
    // |backward transform of A e^{i phase}| against |target|, by a direct sum.
    double e = 0;
    const immagini& A = item(amplitude);
    const immagini& V = item(target);
    for (int u = 0; u < n; u++)
      for (int v = 0; v < n; v++) {
        cplx s = 0;
        for (int i = 0; i < n; i++)
          for (int j = 0; j < n; j++)
            s += static_cast<double>(A.re[i][j]) * std::polar(1.0, static_cast<double>(phase.re[i][j])) *
                 std::polar(1.0, 2 * M_PI * (u * i + v * j) / n);
        e += std::pow(std::abs(s) - std::abs(at(V, u, v)), 2);
      }
    errors.push_back(e);
  }
  for (size_t k = 1; k < errors.size(); k++) EXPECT_LE(errors[k], errors[k - 1] * (1 + 1e-5)) << k;
  EXPECT_LT(errors.back(), 0.95 * errors[1]);

  // GS-sorter appends the field of every iteration and three final images: N + 3 in all; 0
  // iterations give the three final images of the constant start phases.
  for (int n : {0, 1, 4}) {
    use(amplitude);
    const int before = form->archive.count();
    answer({std::to_string(n)});
    run(spec_curves({"morva2", "SORT_GEN", "GS-sorter"}));
    EXPECT_EQ(form->archive.count(), before + n + 3) << n;
  }
  // Each output carries its plane's calibration: 64 x 64 pixels over 32 x 57.6 A in the beam's
  // plane, 64 / 32 = 2 and 64 / 57.6 = 1.111 1/A in the transform's.
  {
    const int beam = put("beam", 64, 64, [](int i, int j) { return std::exp(-((i - 32) * (i - 32) + (j - 32) * (j - 32)) / 50.0); },
                         nullptr, 32, 57.6);
    use(beam);
    std::strcpy(form->archive.get_arg(1).unit_x, "A");
    std::strcpy(form->archive.get_arg(1).unit_y, "A");
    const int before = form->archive.count();
    answer({"1"});
    run(spec_curves({"morva2", "SORT_GEN", "GS-sorter"}));
    ASSERT_EQ(form->archive.count(), before + 4);
    const struct {
      double x, y;
      const char* unit;
    } planes[] = {{32, 57.6, "A"}, {32, 57.6, "A"}, {2, 64 / 57.6, "1/A"}, {2, 64 / 57.6, "1/A"}};
    for (int k = 0; k < 4; k++) {
      const immagini& out = item(beam + 1 + k);
      EXPECT_NEAR(out.size_x, planes[k].x, 1e-6 * planes[k].x) << k;
      EXPECT_NEAR(out.size_y, planes[k].y, 1e-6 * planes[k].y) << k;
      EXPECT_STREQ(out.unit_x, planes[k].unit) << k;
    }
  }
  // A negative count is refused.
  for (auto [p, n, bound] : {std::tuple{spec_curves({"morva2", "SORT_GEN", "GS-sorter"}), "-1", "Niter: \""},
                             {spec_curves({"morva2", "SORT_GEN", "GS"}), "-1",
                              "Niter: \"-1\" is out of range; give a whole number of at least 0"}}) {
    use(amplitude);
    const int before = form->archive.count();
    answer({n});
    respond_message(ui::mrOk, bound);
    run(p);
    EXPECT_EQ(form->archive.count(), before) << p.back() << " " << n;
  }

  // GS refuses operands of different sizes.
  const int small = put("small", 16, 16, [](int, int) { return 1.0; });
  use(amplitude);
  set_arg(2, small);
  answer({"2"});
  respond_message(ui::mrOk, "nx dimension mismatch");
  const int count = form->archive.count();
  run(spec_curves({"morva2", "SORT_GEN", "GS"}));
  EXPECT_EQ(form->archive.count(), count);
}

// Counts and orders beyond what the 32 x 32 grid can show (or that would run for hours) are refused
// before any work, with the bound in the message; at the bound the command runs.
TEST_F(SpecSynthesis, CountsBeyondTheImageAreRefused) {
  struct Case {
    path command;
    std::vector<std::string> fields;
    const char* message;  // "" when the command runs
  };
  const std::vector<Case> cases = {
      {spec_curves({"morva", "HG"}),
       {"2", "32", "0"},
       "q: \"32\" is out of range; give a whole number from 0 to 31"},
      {spec_curves({"morva", "HG"}),
       {"2", "0", "1e9"},
       "n: \"1e9\" is out of range; give a whole number from 0 to 31"},
      {spec_curves({"morva", "HG"}), {"2", "-1", "0"}, "from 0 to 31"},
      {spec_curves({"morva", "HG"}), {"2", "31", "31"}, ""},
      // The spacing in A: the grid is 16 A high (32 pixels of 0.5 A).
      {spec_curves({"morva2", "Ince phase"}),
       {"1", "17"},
       "q: \"17\" is out of range; give a whole number from 0 to 16"},
      {spec_curves({"morva2", "Ince phase"}),
       {"4", "1000000000"},
       "q: \"1000000000\" is out of range; give a whole number from 0 to 4"},
      {spec_curves({"morva2", "Ince phase"}), {"4", "4"}, ""},
      {spec_curves({"morva2", "MPI"}), {"1", "10", "100000000"}, "pinholes: \"1"},
      {spec_curves({"morva2", "MPI"}), {"1", "10", "128"}, ""},
      {spec_curves({"morva2", "MHI"}), {"1", "10", "129"}, "pinholes: \"1"},
      {spec_curves({"morva2", "SORT_GEN", "GS"}), {"100000000"}, "Niter must be from 0 to"},
      {spec_curves({"morva2", "SORT_GEN", "GS-sorter"}), {"100000000"}, "Niter must be from 0 to"},
      // flat_vort's charge has the bound of the other vortex beams: 2 (32 + 32) = 128.
      {spec_curves({"morva", "flat_vort"}), {"4", "1e9", "0"}, "q: \"1e9\" is out of range"},
      {spec_curves({"morva", "flat_vort"}), {"4", "-129", "0"}, "q: \"-129\" is out of range"},
      {spec_curves({"morva", "flat_vort"}), {"4", "128", "0"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back() + " " + c.fields.back());
    use(grid);
    set_arg(2, grid);  // GS holds arg1 to arg2, of the same size
    const int before = last();
    answer(c.fields);
    if (*c.message) respond_message(ui::mrOk, c.message);
    run(c.command);
    if (*c.message)
      EXPECT_EQ(last(), before);
    else
      EXPECT_EQ(last(), before + 1);
  }
}

// GS-sorter and GS loop over the count typed, so the largest count allowed is what ends within
// about a minute at the pace of an iteration on the operand. On 64 x 96, 2,796,202 iterations of
// GS-sorter (more than half an hour) and 10^8 of GS are refused naming that largest, and nothing is
// appended; a run timed here gives the pace independently, and the largest count at that pace takes
// about a minute. Both paces are timings, so on a busy machine they may differ many times over: the
// bounds (1 s to 10 min) only catch a largest count that is no minute at all; a count within the
// bound runs.
TEST_F(SpecSynthesis, IterationCountsEndWithinAboutAMinute) {
  const int wave = put("wave", 64, 96, [](int i, int j) { return 1.0 + 0.5 * std::cos(0.3 * i) * std::sin(0.2 * j); });
  struct Case {
    const char* command;
    long too_many;         // far beyond a minute: the pace of an iteration of a 64 x 96 transform pair
    int appended;          // images a run appends besides one per iteration (GS-sorter)
  };
  for (const Case& c : {Case{"GS-sorter", 2796202, 3}, Case{"GS", 100000000, 1}}) {
    SCOPED_TRACE(c.command);
    use(wave);
    set_arg(2, wave);
    const int before = form->archive.count();
    answer({std::to_string(c.too_many)});
    respond_message(ui::mrOk, "Niter must be from");
    const std::string refused = run(spec_curves({"morva2", "SORT_GEN", c.command}));
    EXPECT_EQ(form->archive.count(), before);
    const size_t to = refused.find(" to ", refused.find("Niter must be from"));
    ASSERT_NE(to, std::string::npos) << refused;
    double largest = 0;
    std::istringstream(refused.substr(to + 4)) >> largest;
    EXPECT_GE(largest, 1) << refused;
    EXPECT_LT(largest, c.too_many) << refused;

    // The pace of one iteration: a run of 1/300 of the largest (about 0.2 s), timed.
    const int count = static_cast<int>(std::min(largest, std::max(10.0, std::floor(largest / 300))));
    use(wave);
    answer({std::to_string(count)});
    const auto start = std::chrono::steady_clock::now();
    const std::string console = run(spec_curves({"morva2", "SORT_GEN", c.command}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(form->archive.count(), before + c.appended + (std::string(c.command) == "GS-sorter" ? count : 0));
    EXPECT_NE(console.find("iter " + std::to_string(count - 1) + " "), std::string::npos);
    const double minute = largest * seconds / count;
    RecordProperty(std::string(c.command) + "_largest", std::to_string(static_cast<long>(largest)));
    RecordProperty(std::string(c.command) + "_seconds_at_largest", std::to_string(minute));
    EXPECT_GT(minute, 1) << largest << " iterations of " << seconds / count << " s";
    EXPECT_LT(minute, 600) << largest << " iterations of " << seconds / count << " s";
  }
}

// A field that holds no finite number, a radius of 0 (several defaults) or a charge or power the
// grid cannot hold is refused with a message, and nothing is appended.
TEST_F(SpecSynthesis, FieldsThatAreNoUsableNumberAreRefused) {
  struct Case {
    path command;
    std::vector<std::string> fields;
    const char* message;
  };
  const std::vector<Case> cases = {
      {spec_curves({"morva", "LG3"}), {"2", "nan"}, "\" is not a "},
      {spec_curves({"Morva3", "make A-P holo"}), {"3e38", "6.28"}, "K: \"3e38\" is out of range"},
      {spec_curves({"Morva3", "make A-P lee"}), {"-3e7", "3.14"}, "K: \"-3e7\" is out of range"},
      {spec_curves({"morva", "LG3"}), {"2", "1e9"}, "q: \"1e9\" is out of range"},
      {spec_curves({"morva", "LG2"}), {"2", "1", "-1"}, "radial order must be a whole number"},
      {spec_curves({"morva", "Airy"}), {"nan"}, "\" is not a "},
      {spec_curves({"morva2", "log(r)"}), {"0"}, "\" is out of range; give a number above 0"},
      // A norm of 0 would make every pixel 0; a vortex row needs a spacing above 0 and a count of
      // at least 0.
      {spec_curves({"morva", "LG2"}), {"2", "1", "0", "0"}, "norm: \"0\" makes every pixel 0"},
      {spec_curves({"morva", "LG3"}), {"2", "1", "0", "0"}, "norm: \"0\" makes every pixel 0"},
      {spec_curves({"morva2", "Ince phase"}), {"0", "1"}, "\" is out of range; give a number above 0"},
      {spec_curves({"morva2", "Ince phase"}), {"-2", "1"}, "\" is out of range; give a number above 0"},
      {spec_curves({"morva2", "Ince phase"}), {"2", "-1"}, "q: \"-1\" is out of range; give a whole number from 0 to"},
      {spec_curves({"morva2", "1/r^n"}),
       {"5", "1e9"},
       "n: \"1e9\" is out of range; give a whole number from -16 to 16"},
      {spec_curves({"morva2", "Conical"}), {"50", "400", "1e9"}, "q: \"1e9\" is out of range"},
      {spec_curves({"morva2", "MPI"}),
       {"6", "40", "0"},
       "pinholes: \"0\" is out of range; give a whole number from 1 to 128"},
      {spec_curves({"morva2", "MHI"}), {"5", "nan", "5"}, "\" is not a "},
      {spec_curves({"morva2", "MHI"}), {"5", "0", "5"}, "\" is out of range; give a number above 0"},
      {spec_curves({"morva2", "PLASMON", "OAM1"}), {"0"}, "\" is out of range; give a number above 0"},
      {spec_curves({"Support", "Support_fun2"}), {"nan"}, "\" is not a "},
      {spec_curves({"Random"}), {"nan"}, "\" is not a "},
      {spec_curves({"Morva3", "make A-P holo"}), {"abc"}, "\" is not a "},
      {spec_curves({"Morva3", "A EM"}), {"nan"}, "\" is not a "},
      // The azimuthal index " Kp" is the charge the 32 x 32 grid must resolve (2 (32 + 32)).
      {spec_curves({"Morva3", "A EM"}), {"2", "0", "1e9", "0"}, "Kp: \"1e9\" is out of range; give a number from -128 to 128"},
      // A centre 1e9 rows away leaves every pixel 0.
      {spec_curves({"Morva3", "A EM"}), {"2", "0", "2", "1e9"}, "A EM: the pattern lies outside the image"},
      {spec_curves({"Morva3", "grid"}), {"2", "0"}, "the grid step must be at least one pixel"},
      {spec_curves({"morva2", "SORT_GEN", "S1"}), {"abc"}, "\" is not a "},
      {spec_curves({"morva2", "SORT_GEN", "S1"}),
       {"1", "1e10"},
       "-: \"1e10\" is out of range; give a whole number from 0 to 1"},
      {spec_curves({"Morva3", "make simdip"}),
       {"1e9", "0", "0"},
       "X: \"1e9\" is out of range; give a whole number from -32 to 32"},
      {spec_curves({"Morva3", "make simdip"}),
       {"0", "-1e10", "0"},
       "Y: \"-1e10\" is out of range; give a whole number from -32 to 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back() + " " + (c.fields.empty() ? std::string("defaults") : c.fields.back()));
    use(grid);
    const int before = form->archive.count();
    answer(c.fields);
    respond_message(ui::mrOk, c.message);
    run(c.command);
    EXPECT_EQ(form->archive.count(), before);
  }
}

// A EM: " q" is the linear phase per row and " Kp" the azimuthal index l, so a phase of 1000 rad
// per row is taken. Closed form on the 32 x 32 grid of 16 A (0.5 A pixels), w = 2 A, l = 2:
// sqrt(2^l / l!) (rho / w)^l exp(-rho^2 / w^2) exp(i (l theta + q (i - 16))), x = (i - 16) 0.5,
// y = (j - 16) 0.5, theta = atan2(y, x).
TEST_F(SpecSynthesis, AEmTakesTheLinearPhaseAndTheAzimuthalIndexFromTheirFields) {
  use(grid);
  answer({"2", "1000", "2", "0"});
  run(spec_curves({"Morva3", "A EM"}));
  const immagini& E = arg1();
  ASSERT_EQ(E.type, 2);
  for (const auto& [i, j] : {std::pair{20, 16}, {16, 21}, {12, 13}, {19, 10}, {17, 17}}) {
    const double x = (i - 16) * 0.5, y = (j - 16) * 0.5, rho = std::hypot(x, y);
    const cplx expected = std::sqrt(2.0) * (rho / 2) * (rho / 2) * std::exp(-rho * rho / 4) *
                          std::polar(1.0, 2 * std::atan2(y, x) + 1000.0 * (i - 16));
    EXPECT_NEAR(E.re[i][j], expected.real(), 2e-5) << i << " " << j;
    EXPECT_NEAR(E.im[i][j], expected.imag(), 2e-5) << i << " " << j;
  }
}

TEST_F(SpecSynthesis, SorterShiftAndImages) {
  // A thin ring of radius 16 pixels: a quarter of the 64-pixel image.
  const int beam = put("beam", 64, 64, [](int i, int j) {
    const double r = std::hypot(i - 31.5, j - 31.5) - 16;
    return std::exp(-r * r / 2);
  });
  use(beam);
  answer({"1.5", "0.001"});  // a 1.5 (a strip of 59 of the 64 columns), b 0.001, f 1, d 1, lamda = 1, adjust b
  const std::string out = run(spec_curves({"morva2", "SORTER", "Sorter2"}));
  float r0 = 0, shift = 0, mod = 0, shiftexp = 0, integershift = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("ring radius"), "ring radius %f\nshift is %f mod %f shiftexp %f integershift %f",
                        &r0, &shift, &mod, &shiftexp, &integershift),
            5)
      << out;
  EXPECT_NEAR(r0, 0.25, 0.005);
  // The first element puts the ring 2 pi 1.5 ln(0.25 / 0.001) = 52 rows from the middle, past the
  // grid's edge: the second element's b moves it by one height, to 12 rows, and its b is
  // 0.001 exp(64 / (2 pi 1.5)).
  EXPECT_EQ(integershift, 1.0f);
  EXPECT_NEAR(mod, 64 - 2 * M_PI * 1.5 * std::log(r0 / 0.001), 0.01);
  EXPECT_NEAR(shiftexp, 0.001 * std::exp(64 / (2 * M_PI * 1.5)), 1e-4);
  ASSERT_EQ(last(), beam + 4);
  const char* names[] = {"sorter1", "sorter1 x fun", "sorter2", "Fsort1 x sort2"};
  for (int k = 0; k < 4; k++) EXPECT_STREQ(item(beam + 1 + k).name, names[k]);
  // The elements are pure phases.
  EXPECT_NEAR(std::abs(at(item(beam + 1), 10, 20)), 1.0, 1e-5);
  EXPECT_NEAR(std::abs(at(item(beam + 3), 50, 3)), 1.0, 1e-5);

  use(beam);
  answer({});
  run(spec_curves({"morva2", "SORTER", "Sorter5"}));
  EXPECT_STREQ(item(last()).name, "sorter2MASK");
  EXPECT_STREQ(item(last() - 1).name, "sorter2MASK");
  use(beam);
  answer({});
  run(spec_curves({"morva2", "SORTER", "Sorter"}));
  EXPECT_STREQ(item(last() - 3).name, "sorter1 1.000000 1.000000");
}

// The sorter's first element takes the wavelength of the table's beam energy: at 300 kV
// lambda = 12.2643 / sqrt(300000 (1 + 0.97848e-6 * 300000)) = 0.0196875 A (not a fixed 0.025 A).
TEST_F(SpecSynthesis, SorterTakesTheWavelengthOfTheBeamEnergy) {
  form->param_table.set(18, 300);
  const int beam = put("beam", 32, 32, [](int, int) { return 1.0; });
  use(beam);
  answer({"2", "0.5", "1e7"}, {0});  // a 2, b 0.5, f 1e7, lambda x f = 1 not ticked
  run(spec_curves({"morva2", "SORTER", "Sorter"}));
  const immagini& p1 = item(last() - 3);
  const double lambda = 12.2643 / std::sqrt(300000 * (1 + 0.97848e-6 * 300000));
  for (auto [i, j] : {std::pair{3, 7}, std::pair{20, 28}}) {
    const double u = (i - 16 + 0.5) / 32, v = (j - 16 + 0.5) / 32, r = std::hypot(u, v);
    const double expected = (u + v * std::atan2(v, u) - u * std::log(r / 0.5)) * 2 * M_PI * 2 / (lambda * 1e7);
    EXPECT_NEAR(p1.re[i][j], expected, 1e-4 * std::fabs(expected) + 1e-9) << i << " " << j;
  }
}

// make simdip with m = 0: the warped image is arg1 and the quotient of the Patterson maps is 1.
TEST_F(SpecSynthesis, SimdipWithoutDisplacement) {
  const int image = put("im", 32, 32, [](int i, int j) { return 2.0 + std::cos(2 * M_PI * (2 * i + j) / 32.0); });
  use(image);
  answer({"0", "0", "0"});
  run(spec_curves({"Morva3", "make simdip"}));
  ASSERT_EQ(last(), image + 5);
  const immagini& warped = item(image + 2);
  for (int i = 0; i < 32; i += 5)
    for (int j = 0; j < 32; j += 3) EXPECT_NEAR(warped.re[i][j], item(image).re[i][j], 1e-4);
  const immagini& ratio = item(image + 5);
  EXPECT_NEAR(std::abs(at(ratio, 0, 0)), 1.0, 1e-4);
}

TEST_F(SpecSynthesis, FibExportAndImportRoundTrip) {
  const int n = 16;
  const int image = put("pattern", n, n, [](int i, int j) { return static_cast<double>((i * 7 + j * 3) % 23); });
  use(image);
  respond_save_file("synth.fib");
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "84");  // 1350 / 16
    q.answer1->user_set_text("1");
    q.answer2->user_set_text("2047");
  });
  run({"Special", "FIB", "expFIB"});
  std::ifstream in("synth.fib");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "s16");
  in.close();

  respond_open_file("synth.fib");
  run({"Special", "FIB", "impFIB"});
  ASSERT_EQ(arg1().nx, 4096);
  EXPECT_EQ(arg1().zoom, 0.125);
  const immagini& source = item(image);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int level = static_cast<int>(100 * source.re[i][j] / 22.0);
      EXPECT_EQ(arg1().re[2048 - n / 2 + i][2048 - n / 2 + j], static_cast<float>(level)) << i << " " << j;
    }
  EXPECT_EQ(arg1().re[2048 - n / 2 - 1][2048], 0.0f);

  // Export _FIB_US proposes 65536 / 16 and writes "FIB.txt" with levels up to 1000.
  use(image);
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { EXPECT_EQ(q.answer1->Text(), "4096"); });
  run({"Special", "FIB", "Export _FIB_US"});
  std::ifstream us("FIB.txt");
  std::string line;
  int max_level = 0, lines = 0;
  for (int k = 0; std::getline(us, line); k++) {
    if (k < 3) continue;
    max_level = std::max(max_level, std::atoi(line.c_str()));
    lines++;
  }
  int nonzero = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) nonzero += source.re[i][j] != 0.0f;
  EXPECT_EQ(max_level, 1000);
  EXPECT_EQ(lines, nonzero);  // level 0 is left out, level 1 and above are 45 and above

  // A flat image defines no level: refused, the earlier file stays.
  const int flat = put("flat", n, n, [](int, int) { return 3.0; });
  use(flat);
  answer({});
  respond_message(ui::mrOk, "one value only");
  run({"Special", "FIB", "Export _FIB_US"});
  std::ifstream again("FIB.txt");
  std::getline(again, line);
  EXPECT_EQ(line, "s16");
}

TEST_F(SpecSynthesis, FibImportOfBadFiles) {
  const int before = form->archive.count();
  respond_open_file("no-such-file.fib");
  respond_message(ui::mrOk, "errore apertura file");
  run({"Special", "FIB", "impFIB"});
  EXPECT_EQ(form->archive.count(), before);

  {
    std::ofstream out("synth.fib");
    out << "s16\n100\n3\n7\t5\t6\t\nnot numbers\n9 1\n4\t2\t3\t\n";
  }
  // A line that is not a level and two addresses refuses the file, naming the line.
  respond_open_file("synth.fib");
  respond_message(ui::mrOk, "synth.fib: line 5 is not a level and two beam addresses (three integers)");
  run({"Special", "FIB", "impFIB"});
  EXPECT_EQ(form->archive.count(), before);

  {
    std::ofstream out("synth.fib");
    out << "s16\n100\n2\n7\t5\t6\t\n4\t2\t3\t\n\n";
  }
  respond_open_file("synth.fib");
  const std::string console = run({"Special", "FIB", "impFIB"});
  EXPECT_NE(console.find("read 2"), std::string::npos);  // the two points; the blank line is none
  EXPECT_EQ(arg1().re[5][6], 7.0f);
  EXPECT_EQ(arg1().re[2][3], 4.0f);
  EXPECT_EQ(arg1().re[9][1], 0.0f);

  // A last line without its line end (as an editor may leave it) is read like the others.
  {
    std::ofstream out("synth.fib");
    out << "s16\n100\n2\n7\t5\t6\t\n4\t2\t3";
  }
  respond_open_file("synth.fib");
  EXPECT_NE(run({"Special", "FIB", "impFIB"}).find("read 2"), std::string::npos);
  EXPECT_EQ(arg1().re[5][6], 7.0f);
  EXPECT_EQ(arg1().re[2][3], 4.0f);
}

// Point lines are read whole, whatever their length and line ends: blanks after the three numbers,
// leading zeros, CRLF or lone CR ends and lines of blanks only all read the two points (3, 5) = 7
// and (10, 11) = 9, as the lines state them.
TEST_F(SpecSynthesis, FibImportReadsLongLinesAndAnyLineEnds) {
  const std::string first = "7\t3\t5\t", second = "9\t10\t11\t";
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"99 characters", "s16\n100\n2\n" + first + std::string(93, ' ') + "\n" + second + "\n"},
      {"98 characters and CRLF", "s16\r\n100\r\n2\r\n" + first + std::string(92, ' ') + "\r\n" + second + "\r\n"},
      {"120 trailing blanks", "s16\n100\n2\n" + first + std::string(120, ' ') + "\n" + second + "\n"},
      {"110 leading zeros", "s16\n100\n2\n" + std::string(110, '0') + first + "\n" + second + "\n"},
      {"lone CR ends", "s16\r100\r2\r" + first + "\r" + second},
      {"a line of tabs", "s16\n100\n2\n" + first + "\n\t\t\n" + second + "\n"},
      {"a 5000-character header line", "s16" + std::string(5000, ' ') + "\n100\n2\n" + first + "\n" + second + "\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    std::ofstream("long.fib", std::ios::binary) << f.text;
    const int before = form->archive.count();
    respond_open_file("long.fib");
    const std::string console = run({"Special", "FIB", "impFIB"});
    ASSERT_EQ(form->archive.count(), before + 1);
    EXPECT_NE(console.find("read 2"), std::string::npos);
    EXPECT_EQ(arg1().re[3][5], 7.0f);
    EXPECT_EQ(arg1().re[10][11], 9.0f);
  }
  // A fourth number, even after 200 blanks, is still no point line.
  std::ofstream("long.fib", std::ios::binary) << "s16\n100\n2\n" + first + std::string(200, ' ') + "4\n" + second + "\n";
  const int before = form->archive.count();
  respond_open_file("long.fib");
  respond_message(ui::mrOk, "long.fib: line 4 is not a level and two beam addresses (three integers)");
  run({"Special", "FIB", "impFIB"});
  EXPECT_EQ(form->archive.count(), before);
  std::remove("long.fib");
}

namespace {

using field = std::vector<cplx>;  // row-major n x n

// Separable discrete transform with exp(sign 2 pi i k x / n), unscaled.
field dft2(const field& f, int n, int sign) {
  std::vector<cplx> w(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) w[static_cast<size_t>(k)] = std::polar(1.0, sign * 2 * M_PI * k / n);
  field rows(f.size()), out(f.size());
  for (int i = 0; i < n; i++)
    for (int v = 0; v < n; v++) {
      cplx s = 0;
      for (int j = 0; j < n; j++) s += f[static_cast<size_t>(i * n + j)] * w[static_cast<size_t>((v * j) % n)];
      rows[static_cast<size_t>(i * n + v)] = s;
    }
  for (int v = 0; v < n; v++)
    for (int u = 0; u < n; u++) {
      cplx s = 0;
      for (int i = 0; i < n; i++) s += rows[static_cast<size_t>(i * n + v)] * w[static_cast<size_t>((u * i) % n)];
      out[static_cast<size_t>(u * n + v)] = s;
    }
  return out;
}

// Phase turns of f along a circle of radius r about (c, c).
double winding(const field& f, int n, double c, double r) {
  double total = 0;
  const int steps = 360;
  cplx previous = 0;
  for (int s = 0; s <= steps; s++) {
    const double t = 2 * M_PI * s / steps;
    const cplx v = f[static_cast<size_t>(std::lround(c + r * std::cos(t)) * n + std::lround(c + r * std::sin(t)))];
    if (s > 0) total += std::arg(v / previous);
    previous = v;
  }
  return total / (2 * M_PI);
}

double correlation(const field& a, const field& b) {
  cplx s = 0;
  double na = 0, nb = 0;
  for (size_t k = 0; k < a.size(); k++) {
    s += a[k] * std::conj(b[k]);
    na += std::norm(a[k]);
    nb += std::norm(b[k]);
  }
  return std::abs(s) / std::sqrt(na * nb);
}

}  // namespace

// Fork holograms: Laguerre-Gauss beams of charge l through "make A-P lee" (K 64: the carrier at 32
// cycles along the rows); each first order, cut out (14 px) and moved to zero frequency, winds by
// +l or -l about the centre and is the beam or its conjugate.
TEST_F(SpecSynthesis, ForkHologramOrdersCarryTheCharge) {
  const int n = 256;
  const double w = 30, c = n / 2;
  for (int l : {1, 2, -1, 3}) {
    auto lg = [&](int i, int j) {
      const double x = i - c, y = j - c, r = std::hypot(x, y);
      return std::polar(std::pow(r / w, std::abs(l)) * std::exp(-r * r / (w * w)), l * std::atan2(y, x));
    };
    const int beam = put("lg", n, n, [&](int i, int j) { return lg(i, j).real(); }, [&](int i, int j) { return lg(i, j).imag(); });
    use(beam);
    answer({"64", "3.14"});
    run(spec_curves({"Morva3", "make A-P lee"}));
    field hologram(static_cast<size_t>(n * n)), reference(hologram.size());
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        hologram[static_cast<size_t>(i * n + j)] = at(arg1(), i, j);
        reference[static_cast<size_t>(i * n + j)] = lg(i, j);
      }
    const field spectrum = dft2(hologram, n, -1);
    int positive = 0, negative = 0;
    for (int order : {32, -32}) {
      field cut(spectrum.size(), 0.0);
      for (int du = -14; du <= 14; du++)
        for (int dv = -14; dv <= 14; dv++) {
          if (du * du + dv * dv > 14 * 14) continue;
          const int u = ((order + du) % n + n) % n, v = (dv + n) % n;
          cut[static_cast<size_t>(((du + n) % n) * n + v)] = spectrum[static_cast<size_t>(u * n + v)];
        }
      const field g = dft2(cut, n, 1);
      const double turns = winding(g, n, c, 20);
      if (std::lround(turns) == l) {
        positive++;
        EXPECT_GE(correlation(g, reference), 0.9) << l;
      } else if (std::lround(turns) == -l) {
        negative++;
        field conjugate(reference);
        for (cplx& v : conjugate) v = std::conj(v);
        EXPECT_GE(correlation(g, conjugate), 0.9) << l;
      }
    }
    EXPECT_EQ(positive, 1) << l;
    EXPECT_EQ(negative, 1) << l;
  }
}

// The log-polar sorter through Sorter2 on 512 x 512, for ring beams exp(-(r - 0.12)^2 / (2 0.02^2))
// e^{i l theta} (r in fractions of the image). One more transform of "Fsort1 x sort2" gathers each
// beam into one spot (17 x 17 pixels hold most of its power) whose column moves by n / (2 pi 2 pi a)
// pixels per unit of charge: the dialog's a is the log-polar scale in pixels of the output over
// 2 pi, one radian of azimuth spanning 2 pi a pixels there. With a 10 (its strip of 4 pi^2 10 = 395
// columns within the 512), b 0.01 and "adjust b" the ring stays within the grid and the second element keeps b; with a 12 and b 0.001 the ring
// lands more than half an image height away (2 pi 12 ln(0.12 / 0.001) = 361 rows) and only the
// adjusted b sorts.
class LogPolarSorter : public SpecSynthesis {
 protected:
  int n = 512;
  struct spot {
    double fraction = 0, column = 0;
  };
  // column_pitch: the columns' pixel size over the rows' (extents n x n column_pitch A); the ring is
  // round in lengths, its radius 0.12 of the row extent.
  spot sort(int l, std::vector<std::string> fields, std::vector<int> checks = {}, double column_pitch = 0) {
    const double pitch = column_pitch > 0 ? column_pitch : 1.0;
    auto ring = [this, l, pitch](int i, int j) {
      const double x = (i - n / 2.0) / n, y = (j - n / 2.0) * pitch / n, r = std::hypot(x, y);
      return std::polar(std::exp(-(r - 0.12) * (r - 0.12) / (2 * 0.02 * 0.02)), l * std::atan2(y, x));
    };
    const int beam = put("ring", n, n, [&](int i, int j) { return ring(i, j).real(); },
                         [&](int i, int j) { return ring(i, j).imag(); }, column_pitch > 0 ? n : 0, n * pitch);
    use(beam);
    answer(fields, checks);
    run(spec_curves({"morva2", "SORTER", "Sorter2"}));
    immagini sorted(arg1());
    EXPECT_STREQ(sorted.name, "Fsort1 x sort2");
    EXPECT_EQ(sorted.fft_inplace_plus(), 0);
    double total = 0, best = -1;
    int bi = 0, bj = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double p = std::norm(at(sorted, i, j));
        total += p;
        if (p > best) best = p, bi = i, bj = j;
      }
    // Power within 8 pixels of the brightest one (wrapped); the column centroid, unwrapped about 0.
    spot s;
    double moment = 0;
    for (int di = -8; di <= 8; di++)
      for (int dj = -8; dj <= 8; dj++) {
        const double p = std::norm(at(sorted, (bi + di + n) % n, (bj + dj + n) % n));
        s.fraction += p;
        moment += p * dj;
      }
    s.column = (bj > n / 2 ? bj - n : bj) + moment / s.fraction;
    s.fraction /= total;
    return s;
  }
  // Slope of the least-squares line through the columns of charges first, first + 1, ...
  static double slope(const std::vector<spot>& spots, int first) {
    double ml = 0, mc = 0, sxy = 0, sxx = 0;
    const double k = static_cast<double>(spots.size());
    for (size_t i = 0; i < spots.size(); i++) ml += (first + static_cast<double>(i)) / k, mc += spots[i].column / k;
    for (size_t i = 0; i < spots.size(); i++) {
      const double dl = first + static_cast<double>(i) - ml;
      sxy += dl * (spots[i].column - mc);
      sxx += dl * dl;
    }
    return sxy / sxx;
  }
};

TEST_F(LogPolarSorter, PresetSortsRingBeamsIntoSpotsOfPredictedSpacing) {
  std::vector<spot> spots;
  for (int l = -3; l <= 3; l++) {
    spots.push_back(sort(l, {"10"}));
    EXPECT_GE(spots.back().fraction, 0.8) << l;
  }
  const double expected = n / (4 * M_PI * M_PI * 10);  // 1.297 pixels per unit of charge
  EXPECT_NEAR(slope(spots, -3), expected, 0.03 * expected);
  for (size_t i = 1; i < spots.size(); i++)
    EXPECT_NEAR(spots[i].column - spots[i - 1].column, expected, 0.25) << i;
}

TEST_F(LogPolarSorter, AdjustedBSortsARingMappedBeyondTheGrid) {
  std::vector<spot> spots;
  for (int l = -1; l <= 2; l++) {
    spots.push_back(sort(l, {"12", "0.001"}));
    EXPECT_GE(spots.back().fraction, 0.55) << l;
  }
  const double expected = n / (4 * M_PI * M_PI * 12);  // 1.081 pixels per unit of charge
  EXPECT_NEAR(slope(spots, -1), expected, 0.1 * expected);
  // The same element pair with the typed b for the second element spreads the beam.
  EXPECT_LT(sort(0, {"12", "0.001"}, {0}).fraction, 0.1);
}

// Columns half as wide as the rows (extents 512 x 256 A), the same ring round in lengths: both
// elements and the ring radius take radius and azimuth in lengths, so each charge still lands in one
// spot, and the spots move by the same length per unit of charge, twice as many of the narrower
// column pixels: 2 x 1.297.
TEST_F(LogPolarSorter, SortsARingRoundInLengthsOnOblongPixels) {
  std::vector<spot> spots;
  for (int l = -2; l <= 2; l++) {
    spots.push_back(sort(l, {"10"}, {}, 0.5));
    EXPECT_GE(spots.back().fraction, 0.8) << l;
  }
  const double expected = 2 * n / (4 * M_PI * M_PI * 10);  // 2.594 column pixels per unit of charge
  EXPECT_NEAR(slope(spots, -2), expected, 0.03 * expected);
}

// On 256 x 256 with a = 2 the spot is small enough for the 17 x 17 window to see how well the two
// elements meet. A numpy model of the sorter in lengths (first element 2 pi A (x - x ln(r/b) + y
// theta), A = 2 pi a, x and y over the row extent; numpy's forward transform; second element
// -2 pi A b exp(-fx/A) cos(fy/A) at the frequencies in cycles per row extent; another transform)
// puts 0.452, 0.451, 0.455 of the power in the spot for l = 0, 1, 2 on square pixels and 0.428,
// 0.428, 0.425 on columns half as wide. With the second element turned about the middle of the grid
// rather than about the zero frequency the command gave 0.38 and 0.25; with the first element per
// axis 0.02 on the oblong pixels.
TEST_F(LogPolarSorter, BothElementsMeetAsInTheModelOnSquareAndOblongPixels) {
  n = 256;
  for (double pitch : {1.0, 0.5})
    for (int l = 0; l <= 2; l++) EXPECT_GE(sort(l, {"2"}, {}, pitch).fraction, 0.41) << pitch << " " << l;
}

// a 0, b 0 or a negative b and d 0 make the phases infinite or not a number: refused, nothing added.
TEST_F(SpecSynthesis, SorterRefusesScalesThatBreakThePhases) {
  const int beam = put("beam", 32, 32, [](int i, int j) { return std::exp(-((i - 16) * (i - 16) + (j - 16) * (j - 16)) / 20.0); });
  const std::vector<std::vector<std::string>> bad = {{"0"}, {"", "0"}, {"", "-0.01"}, {"", "", "", "0"}};
  for (const auto& fields : bad) {
    use(beam);
    answer(fields);
    respond_message(ui::mrOk, "b a number above 0");
    run(spec_curves({"morva2", "SORTER", "Sorter2"}));
    EXPECT_EQ(last(), beam) << fields.size();
  }
  // A field that is no finite number, Sorter4's "phase fact" among them (nan used to give three
  // images of non-numbers), is refused before anything is made.
  for (const auto& [member, fields] : {std::pair{"Sorter2", std::vector<std::string>{"nan"}},
                                       {"Sorter4", std::vector<std::string>{"", "", "", "nan"}},
                                       {"Sorter4", std::vector<std::string>{"", "", "", "abc"}}}) {
    use(beam);
    answer(fields);
    respond_message(ui::mrOk, "\" is not a ");
    run(spec_curves({"morva2", "SORTER", member}));
    EXPECT_EQ(last(), beam) << member;
  }
  // Sorter's radix-2 transform cannot take 30 x 20: it says so and adds nothing (it used to end
  // silently). The same beam on 32 x 32 gives its four images.
  const int odd = put("odd", 30, 20, [](int i, int j) { return std::exp(-((i - 15) * (i - 15) + (j - 10) * (j - 10)) / 20.0); });
  use(odd);
  answer({});
  respond_message(ui::mrOk, "powers of two of at least 2 (image of 30 x 20)");
  run(spec_curves({"morva2", "SORTER", "Sorter"}));
  EXPECT_EQ(last(), odd);
  use(beam);
  answer({});
  run(spec_curves({"morva2", "SORTER", "Sorter"}));
  EXPECT_EQ(last(), odd + 4);
}

// Over the point cap (a million points for a limit up to 5000) nothing is written: an earlier
// "FIB.txt" stays as it was, and the count is shown.
TEST_F(SpecSynthesis, FibExportOverThePointCapLeavesTheEarlierFile) {
  {
    std::ofstream earlier("FIB.txt");
    earlier << "s16\n100\n1\n5\t1\t1\t\n";
  }
  const int big = put("big", 1024, 1024, [](int i, int j) { return i * 1024.0 + j; });
  use(big);
  answer({"1", "2500", "5000"});
  respond_message(ui::mrOk, "too many points");
  run({"Special", "FIB", "Export _FIB_US"});
  std::ifstream in("FIB.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "s16\n100\n1\n5\t1\t1\t\n");
  std::remove("FIB.txt");

  respond_save_file("synth.fib");
  answer({"1", "2000"});
  respond_message(ui::mrOk, "too many points");
  run({"Special", "FIB", "expFIB"});
  EXPECT_FALSE(std::ifstream("synth.fib").good());
  EXPECT_FALSE(std::ifstream("synth.fib.part").good());
}

// Settings that give no usable milling pattern are refused with a message before the chosen file
// is touched: a Max value that is no positive number, a limit below 1, a centre that puts
// addresses below 0 or above 65535 or is no number, a step whose pattern leaves the stream's 65536
// addresses.
TEST_F(SpecSynthesis, FibExportRefusesUnusableSettingsAndKeepsTheFile) {
  use(put("ramp", 16, 16, [](int i, int j) { return i * 16.0 + j; }));
  const std::string earlier = "s16\n100\n1\n5\t1\t1\t\n";
  struct Case {
    std::vector<std::string> fields;  // step, limit, center, Max value
    const char* message;
  };
  const Case cases[] = {
      {{"2", "1350", "2048", "-100"}, "Max value: \""},
      {{"2", "1350", "2048", "0"}, "Max value: \""},
      {{"2", "1350", "2048", "abc"}, "Max value: "},
      {{"2", "1350", "2048", ""}, "Max value: "},
      {{"2", "-5", "2048", "100"}, "limit: \"-5\" is out of range; give a whole number from 1 to 65536"},
      // Limit 0 would clamp every point onto the center.
      {{"2", "0", "2048", "100"}, "limit: \"0\" is out of range; give a whole number from 1 to 65536"},
      {{"2", "1350", "-2048", "100"},
       "center: \"-2048\" is out of range; give a whole number from 0 to 65535"},
      {{"2", "1350", "65536", "100"},
       "center: \"65536\" is out of range; give a whole number from 0 to 65535"},
      // The last row and column go to 65530 + 2 x 15 - 16 = 65544.
      {{"2", "1350", "65530", "100"},
       "the FIB center 65530 with step 2 and limit 1350 gives beam addresses above 65535"},
      {{"2", "1350", "nan", "100"}, "center: \"nan\" is not a finite number"},
      {{"1e9", "1350", "2048", "100"}, "step: \"1e9\" is out of range; give a whole number from 1 to 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + " " + c.fields[1] + " " + c.fields[2] + " " + c.fields[3]);
    { std::ofstream("synth.fib") << earlier; }
    respond_save_file("synth.fib");
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [&c](Tquest_form& q) {
      ui::MaskEdit* edits[4] = {q.answer1, q.answer2, q.answer3, q.answer4};
      for (int k = 0; k < 4; k++) edits[k]->user_set_text(c.fields[static_cast<size_t>(k)]);
    });
    respond_message(ui::mrOk, c.message);
    run({"Special", "FIB", "expFIB"});
    // Export_to_FIB reads the same four fields and keeps "FIB.txt" the same way.
    { std::ofstream("FIB.txt") << earlier; }
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [&c](Tquest_form& q) {
      ui::MaskEdit* edits[4] = {q.answer1, q.answer2, q.answer3, q.answer4};
      for (int k = 0; k < 4; k++) edits[k]->user_set_text(c.fields[static_cast<size_t>(k)]);
    });
    respond_message(ui::mrOk, c.message);
    run({"Special", "FIB", "Export_to_FIB"});
    for (const char* file : {"synth.fib", "FIB.txt"}) {
      std::ifstream in(file);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), earlier) << file;
    }
  }
}

// The highest beam address 65535 is still written: a 16 x 16 ramp with step 2 and center
// 65521 spans 65521 - 16 = 65505 to 65521 + 30 - 16 = 65535 on both axes.
TEST_F(SpecSynthesis, FibExportReachesTheLastBeamAddress) {
  use(put("ramp", 16, 16, [](int i, int j) { return i * 16.0 + j; }));
  answer({"2", "1350", "65521", "100"});
  run({"Special", "FIB", "Export_to_FIB"});
  std::ifstream in("FIB.txt");
  std::string line;
  long low = 1L << 40, high = -1;
  int points = 0;
  for (int k = 0; std::getline(in, line); k++) {
    if (k < 3) continue;
    int level = 0;
    long a = 0, b = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %ld %ld", &level, &a, &b), 3) << line;
    low = std::min({low, a, b});
    high = std::max({high, a, b});
    points++;
  }
  EXPECT_EQ(points, 253);  // values 0, 1 and 2 have level trunc(100 v / 255) = 0
  EXPECT_EQ(low, 65505);
  EXPECT_EQ(high, 65535);
}

// A 16-bit pattern of Export _FIB_US lies around 32768: on a 10 x 12 image the defaults (step
// 65536 / 12 = 5461) put the first coordinate at 32768 - 5461 x 10 / 2 = 5463 and above, outside
// the 4096 x 4096 image of impFIB. The import says so and appends nothing.
TEST_F(SpecSynthesis, FibImportOfAPatternBeyondTheImageAppendsNothing) {
  use(put("small", 10, 12, [](int i, int j) { return 1.0 + i + 0.5 * j; }));
  answer({});
  run({"Special", "FIB", "Export _FIB_US"});
  std::ifstream in("FIB.txt");
  std::string line;
  long lowest = 1L << 40;
  for (int k = 0; std::getline(in, line); k++) {
    int level = 0;
    long a = 0, b = 0;
    if (k >= 3 && std::sscanf(line.c_str(), "%d %ld %ld", &level, &a, &b) == 3) lowest = std::min(lowest, a);
  }
  EXPECT_EQ(lowest, 5463);
  const int before = form->archive.count();
  respond_open_file("FIB.txt");
  respond_message(ui::mrOk, "FIB.txt: none of the 119 points lies at beam addresses 0 to 4095: nothing read");
  run({"Special", "FIB", "impFIB"});
  EXPECT_EQ(form->archive.count(), before);
}

// expFIB into a folder that does not exist says so, with either writer.
TEST_F(SpecSynthesis, FibExportIntoAMissingFolderSaysSo) {
  use(put("ramp", 16, 16, [](int i, int j) { return i * 16.0 + j; }));
  for (int just_write : {0, 1}) {
    SCOPED_TRACE(just_write);
    respond_save_file("missing/x.fib");
    answer({"2", "1350", "2048", "100"}, {-1, -1, just_write});
    respond_message(ui::mrOk, "cannot write missing/x.fib");
    run({"Special", "FIB", "expFIB"});
    EXPECT_FALSE(std::filesystem::exists("missing"));
  }
}

// Both FIB export dialogs drop levels below 5 from a Max value of 1000 up. A ramp 0..255 gives
// level floor(Max value x v / 255): 999 keeps every v >= 1 (255 points); 1000 drops v = 1 (level 3).
TEST_F(SpecSynthesis, FibExportDialogsShareTheMinimumLevel) {
  use(put("ramp", 16, 16, [](int i, int j) { return i * 16.0 + j; }));
  for (const auto& [max_value, points] : {std::pair<const char*, int>{"999", 255}, {"1000", 254}}) {
    SCOPED_TRACE(max_value);
    respond_save_file("synth.fib");
    answer({"2", "1350", "2048", max_value});
    run({"Special", "FIB", "expFIB"});
    answer({"2", "1350", "2048", max_value});
    run({"Special", "FIB", "Export_to_FIB"});
    for (const char* file : {"synth.fib", "FIB.txt"}) {
      std::ifstream in(file);
      std::string line;
      for (int k = 0; k < 3; k++) std::getline(in, line);
      EXPECT_EQ(line, std::to_string(points)) << file;
    }
  }
}

TEST_F(SpecSynthesis, ConicalPhasePrintsTheConeOfTheBeamsWavelength) {
  // K polar 50 across 64 A at 300 kV: kr = 50 / (2 pi 64) = 0.124340 1/A; with the relativistic
  // wavelength 0.0196875 A (scipy.constants) the cone angle is 0.002448 rad and the beams cross
  // over (32 A) / 0.002448 = 1.307222e4 A.
  form->param_table.set(18, 300.0f);
  use(put("wide", 64, 64, [](int, int) { return 0.0; }, nullptr, 64.0));
  answer({"50", "0", "0"});
  const std::string out = run(spec_curves({"morva2", "Conical"}));
  EXPECT_NE(out.find("kr=0.124340 A^-1 alfa=0.002448\n"), std::string::npos) << out;
  EXPECT_NE(out.find("zmax =1.3072"), std::string::npos) << out;
}

TEST_F(SpecSynthesis, GerchbergSaxtonTakesTheModulusOfAComplexObject) {
  // arg1 = A exp(0.5 i j) is a wave of amplitude A: the retrieval on it meets the Fourier modulus as
  // well as the retrieval on A itself (its real plane A cos(0.5 j) is no amplitude, and missed it by
  // far). The error is |transform of A e^{i phase}| against |target|, by a direct sum.
  const int n = 32;
  auto A = [](int i, int j) { return std::exp(-((i - 16) * (i - 16) + (j - 16) * (j - 16)) / 40.0); };
  const int real = put("amp", n, n, A);
  const int wave = put("wave", n, n, [&](int i, int j) { return A(i, j) * std::cos(0.5 * j); },
                       [&](int i, int j) { return A(i, j) * std::sin(0.5 * j); });
  const int target = put("target", n, n, [](int i, int j) { return 1.0 + std::cos(2 * M_PI * (3 * i + j) / n); });
  std::vector<double> errors;
  for (int object : {real, wave}) {
    use(object);
    set_arg(2, target);
    answer({"3"});
    run(spec_curves({"morva2", "SORT_GEN", "GS"}));
    const immagini& phase = arg1();
    const immagini& V = item(target);
    double e = 0;
    for (int u = 0; u < n; u++)
      for (int v = 0; v < n; v++) {
        cplx sum = 0;
        for (int i = 0; i < n; i++)
          for (int j = 0; j < n; j++)
            sum += A(i, j) * std::polar(1.0, static_cast<double>(phase.re[i][j])) *
                   std::polar(1.0, 2 * M_PI * (u * i + v * j) / n);
        e += std::pow(std::abs(sum) - std::abs(at(V, u, v)), 2);
      }
    errors.push_back(e);
  }
  EXPECT_NEAR(errors[1], errors[0], 0.02 * errors[0]);
}

TEST_F(SpecSynthesis, HologramRefusedForANonNumberAddsNoApertureCurve) {
  // A beam holding one NaN: the hologram is refused, and neither an image nor the aperture curve is
  // added.
  use(put("beam", 32, 32, [](int i, int j) { return i == 5 && j == 7 ? std::nan("") : 1.0; }, nullptr, 16.0));
  const int images = form->archive.count(), curves = form->profiles.get_count();
  answer({"8", "6.28"});  // a carrier the 32 rows sample
  respond_message(ui::mrOk, "no finite numbers");
  run(spec_curves({"Morva3", "make A-P holo"}));
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// expFIB's "just write" on an image holding +inf (and likewise its full export) defines no level
// from an infinite range: refused naming the pixel, no file written, no "FIB file written!".
TEST_F(SpecSynthesis, FibExportRefusesAnImageWithAnInfinitePixel) {
  const int image = put("spike", 8, 8, [](int i, int j) { return static_cast<double>(i + j); });
  use(image);
  form->archive.get_arg(1).re[3][5] = std::numeric_limits<float>::infinity();
  for (bool just_write : {true, false}) {
    SCOPED_TRACE(just_write);
    respond_save_file("inf.fib");
    marvitel::testing::respond_modal<Tquest_form>("quest_form", [just_write](Tquest_form& q) {
      if (just_write) q.checks[2]->SetChecked(true);
    });
    respond_message(ui::mrOk, "not a finite number at row 3, column 5");
    const std::string console = run({"Special", "FIB", "expFIB"});
    EXPECT_FALSE(std::filesystem::exists("inf.fib"));
    EXPECT_EQ(console.find("FIB file written"), std::string::npos);
  }
}

// S1 on v = row index, 20 x 30, scale 1: blocks of ten pixels, each the ramp k = -5..4 times the
// normalised value v' = i / 19 at the block's centre. Selector 0 lays them down the rows (the block
// centred on row 15 is whole, so rows 10..19 are laid), selector 1 along the columns (three blocks
// a row, whatever the column count's remainder).
TEST_F(SpecSynthesis, S1LaysWholeBlocksOfRampsAlongEitherAxis) {
  const int src = put("rows", 20, 30, [](int i, int) { return i; });
  for (int along : {0, 1}) {
    SCOPED_TRACE(along);
    use(src);
    answer({"1", std::to_string(along)});
    run(spec_curves({"morva2", "SORT_GEN", "S1"}));
    const immagini& r = arg1();
    ASSERT_EQ(r.nx, 20);
    ASSERT_EQ(r.ny, 30);
    for (int i = 0; i < 20; i++)
      for (int j = 0; j < 30; j++) {
        const int block_centre = along == 0 ? i / 10 * 10 + 5 : i;
        const int k = (along == 0 ? i : j) % 10 - 5;
        ASSERT_NEAR(r.re[i][j], block_centre / 19.0 * k, 1e-6) << i << "," << j;
      }
  }
}

// A scale whose ramps overflow, an axis shorter than one block and a flat source are refused.
TEST_F(SpecSynthesis, S1RefusesRampsItCannotLay) {
  const int rows = put("rows", 20, 30, [](int i, int) { return i; });
  const int short_rows = put("short", 8, 30, [](int i, int j) { return i + j; });
  const int flat = put("flat", 20, 30, [](int, int) { return 3.0; });
  const struct {
    int source;
    const char* scale;
    const char* along;
    const char* says;
  } cases[] = {{rows, "1e38", "0", "scale freq"},
               {short_rows, "1", "0", "blocks of 10 rows: arg1 has 8"},
               {short_rows, "1", "1", ""},
               {flat, "1", "0", "arg1 is flat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    use(c.source);
    const int count = form->archive.count();
    answer({c.scale, c.along});
    if (*c.says) respond_message(ui::mrOk, c.says);
    run(spec_curves({"morva2", "SORT_GEN", "S1"}));
    EXPECT_EQ(form->archive.count(), count + (*c.says ? 0 : 1));
  }
}

// The hologram carrier advances K pi / nr a row: K / 2 fringes over nr rows. On 64 rows the grid
// samples fewer than 32 fringes: K = 64 turns each row by 2 pi (no fringes at all) and K = 100
// aliases to 14 fringes, so both are refused. The proposal there is nr / 2 = 32, a quarter turn a
// row: the hologram changes far more from row to row than from column to column (with K = 512 on 256
// rows both were 0.0019).
TEST_F(SpecSynthesis, HologramCarriersTheGridCannotSampleAreRefused) {
  const int n = 64;
  const int beam = put("gauss", n, n, [](int i, int j) { return std::exp(-((i - 32) * (i - 32) + (j - 32) * (j - 32)) / 200.0); });
  for (const char* command : {"make A-P holo", "make A-P lee"})
    for (const char* K : {"64", "-100"}) {
      SCOPED_TRACE(std::string(command) + " " + K);
      use(beam);
      answer({K});
      respond_message(ui::mrOk, "more than the grid samples (64 / 2): give |K| below 64");
      run(spec_curves({"Morva3", command}));
      EXPECT_EQ(last(), beam);
    }
  use(beam);
  answer({});
  run(spec_curves({"Morva3", "make A-P holo"}));
  ASSERT_EQ(last(), beam + 2);
  const immagini& U = item(beam + 1);
  double down = 0, across = 0;
  for (int i = 0; i + 1 < n; i++)
    for (int j = 0; j + 1 < n; j++) {
      down += std::fabs(U.re[i + 1][j] - U.re[i][j]);
      across += std::fabs(U.re[i][j + 1] - U.re[i][j]);
    }
  EXPECT_GT(down, 5 * across);
}

// add cosine interf on a region of rows 10..30 (disc radius 10 about row 20, column 20): the phase
// m rho / rad cos(theta + phi0) + p with m 2, phi0 0, p 0.001 is 1.001 five rows below the centre
// and -0.999 five rows above it (closed form); "mod/rad" is 0.2. With the radius taken as
// (top - bottom) / 2 = -10 the cosine turned by pi.
TEST_F(SpecSynthesis, CosineInterferenceTurnsTheWayTheRegionLies) {
  put("beam", 48, 40, [](int, int) { return 0.0; });
  arg1().set_roi(image_rect{10, 10, 30, 30});
  answer({"2", "0", "0.001"});
  const std::string out = run(spec_curves({"Morva3", "add cosine interf"}));
  EXPECT_NE(out.find("mod mod/rad phimed 2.000000 0.200000 0.001000"), std::string::npos) << out;
  const immagini& masked = arg1();
  EXPECT_NEAR(masked.re[25][20], 1.001, 1e-5);
  EXPECT_NEAR(masked.re[15][20], -0.999, 1e-5);
}

// On 256 x 256 the preset a is 256 / (16 pi^2) = 1.62, a strip over a quarter of the columns, so the
// spots of successive charges lie n / (4 pi^2 a) = 4.0 pixels apart (numpy's sorter: 4.1 at a 1.6).
// a = 10 would spread the strip over 4 pi^2 10 = 395 columns, more than the grid holds, and the
// spots 0.65 pixels apart: refused with the largest a that fits, 6.48.
TEST_F(LogPolarSorter, PresetFitsTheGridAndAStripBeyondItIsRefused) {
  n = 256;
  std::vector<spot> spots;
  for (int l = -2; l <= 2; l++) spots.push_back(sort(l, {}));
  const double expected = n / (4 * M_PI * M_PI * 1.62);
  EXPECT_NEAR(slope(spots, -2), expected, 0.05 * expected);
  const int before = last();
  answer({"10"});
  respond_message(ui::mrOk, "with a = 10 the log-polar strip spans 395 columns, more than the 256 of the grid");
  run(spec_curves({"morva2", "SORTER", "Sorter2"}));
  EXPECT_EQ(last(), before);
}
