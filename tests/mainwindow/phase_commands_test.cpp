// SPDX-License-Identifier: GPL-3.0-or-later
// Special menu wave and phase commands run headless through their handlers: the geometric-phase
// maps of Quarv, phase_rec combinations and reconstructions, Propaga series, and TIE retrievals of
// a weak Gaussian phase object with the sign each variant must give.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "tests/mainwindow/menu_fixture.h"
#include "tests/processing/image_fixtures.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;

std::complex<double> at(const immagini& a, int i, int j) { return {a.re[i][j], a.im ? a.im[i][j] : 0.0f}; }

class PhaseCommands : public MenuFixture {
 protected:
  // The own transform (positive exponent) of cos(2 pi (4 i + 3 j) / 64 + phi0) with everything but
  // the reflection at +g (or -g) cleared, and a region drawn around it in the swapped frame.
  int lattice_transform(double phi0, bool centre_only = false, bool minus_g = false) {
    immagini lattice = fixtures::real_image(64, 64, [phi0](int i, int j) {
      return std::cos(2 * M_PI * (4 * i + 3 * j) / 64.0 + phi0);
    });
    immagini t;
    t.fft_own(lattice);
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++)
        if (!(minus_g ? i == 60 && j == 61 : i == 4 && j == 3) || centre_only) t.re[i][j] = t.im[i][j] = 0.0f;
    // With centre_only only the zero frequency is left (at the centre of the swapped transform).
    if (centre_only) t.re[0][0] = 5.0f;
    t.set_name("ft");
    t.set_roi(centred_view_framing::framed(t, centre_only ? image_rect{30, 30, 34, 34}
              : minus_g   ? image_rect{25, 24, 33, 31}
                          : image_rect{32, 33, 40, 39}));
    return form->archive.add_image(t);
  }
};

// Focal series of a weak Gaussian phase object at -dz, 0, +dz (128 x 128 over 128 A, 200 kV).
struct focal_series {
  static constexpr int N = 128;
  static double phase_at(int i, int j) {
    const double x = i - 64.0, y = j - 64.0;
    return 0.5 * std::exp(-(x * x + y * y) / 64.0);
  }
  static immagini intensity_at(double dz) {
    const double lambda = wavelength(200.0), L = 128.0;
    std::vector<std::complex<double>> w(N * N);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) w[i * N + j] = std::polar(1.0, phase_at(i, j));
    fixtures::dft2(w, N, N, -1);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        const double kx = (i <= N / 2 ? i : i - N) / L, ky = (j <= N / 2 ? j : j - N) / L;
        w[i * N + j] *= std::polar(1.0 / (N * N), -M_PI * lambda * dz * (kx * kx + ky * ky));
      }
    fixtures::dft2(w, N, N, +1);
    immagini img = fixtures::real_image(N, N, [&](int i, int j) { return std::norm(w[i * N + j]); });
    img.set_size(L, L);
    return img;
  }
};

// Correlation of an image's real plane with the phase object (ignoring constants).
double correlation_with_phase(const immagini& r) {
  const int N = focal_series::N;
  double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      const double a = r.re[i][j], b = focal_series::phase_at(i, j);
      sa += a;
      sb += b;
      sab += a * b;
      saa += a * a;
      sbb += b * b;
    }
  const double n = N * N;
  return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

}  // namespace

TEST_F(PhaseCommands, CancelAppendsNothing) {
  put("w", 16, 16, [](int, int) { return 1.0; });
  const int count = form->archive.count();
  const std::vector<path> commands = {
      {"Special", "Propaga", "proagate2"}, {"Special", "Propaga", "Serie"},
      {"Special", "Propaga", "Serie at center"}, {"Special", "Propaga", "propaga_sum"},
      {"Special", "TIE ->", "TIE"}, {"Special", "TIE ->", "TIE here"}};
  for (const path& p : commands) {
    answer({"100", "300"}, {}, ui::mrCancel);
    run(p);
    EXPECT_EQ(form->archive.count(), count) << p.back();
  }
}

TEST_F(PhaseCommands, GeometricPhaseOfAPerfectLattice) {
  // "Calc rot": the phase of the reflection is -phi0 (a constant), the rotation map 1.
  for (double phi0 : {0.4, -1.1}) {
    lattice_transform(phi0);
    const int before = form->archive.count();
    run({"Special", "Quarv", "Calc rot"});
    ASSERT_EQ(form->archive.count(), before + 2);
    const immagini& phase = form->archive.get_arg(1);  // the map is arg1; the phase precedes it
    for (int i = 0; i < 64; i += 7)
      for (int j = 0; j < 64; j += 5) EXPECT_NEAR(phase.re[i][j], 1.0, 1e-4);
    immagini& geo = form->archive.get_image(before);
    EXPECT_STREQ(geo.name, "geo phase");
    for (int i = 0; i < 64; i += 9)
      for (int j = 0; j < 64; j += 11) EXPECT_NEAR(std::remainder(geo.re[i][j] + phi0, 2 * M_PI), 0.0, 1e-3);
  }
  // A region holding only the centre of the swapped transform: frequency 0 has no direction to
  // turn from, so no map (it used to add a map of 1 without a word).
  lattice_transform(0.0, true);
  const int zero = form->archive.count();
  respond_message(ui::mrOk, "the selected reflection is at zero frequency");
  run({"Special", "Quarv", "Calc rot"});
  EXPECT_EQ(form->archive.count(), zero);

  // "Calc  Geophase": the plane wave "exp i" and its product with the reflection's image, whose
  // phase is -phi0 at +g and +phi0 at -g.
  for (double phi0 : {0.7, -2.0})
    for (bool minus_g : {false, true}) {
      lattice_transform(phi0, false, minus_g);
      const int before = form->archive.count();
      run({"Special", "Quarv", "Calc  Geophase"});
      ASSERT_EQ(form->archive.count(), before + 2);
      EXPECT_STREQ(form->archive.get_image(before).name, "exp i");
      EXPECT_STREQ(arg1().name, "exp i * geo phase");
      const double expect = minus_g ? phi0 : -phi0;
      for (int i = 0; i < 64; i += 9)
        for (int j = 0; j < 64; j += 7)
          EXPECT_NEAR(std::remainder(std::arg(at(arg1(), i, j)) - expect, 2 * M_PI), 0.0, 1e-3);
    }

  // "Calc dist": phase, dpy, dpx and a distance map of 1 for the perfect lattice.
  lattice_transform(0.3);
  const int before = form->archive.count();
  const std::string out = run({"Special", "Quarv", "Calc dist"});
  ASSERT_EQ(form->archive.count(), before + 4);
  EXPECT_NE(out.find("max adj at 36.000000 35.000000 \n"), std::string::npos);
  EXPECT_NE(out.find("g =0.062500 0.046875\n"), std::string::npos);
  const char* names[3] = {"geo phase", "dpy", "dpx"};
  for (int k = 0; k < 3; k++) EXPECT_STREQ(form->archive.get_image(before + k).name, names[k]);
  for (int i = 0; i < 64; i += 7)
    for (int j = 0; j < 64; j += 5) EXPECT_NEAR(arg1().re[i][j], 1.0, 1e-4);

  // A region too narrow for the centroid window is refused.
  lattice_transform(0.3);
  form->archive.get_arg(1).set_roi({35, 33, 36, 39});
  const int count = form->archive.count();
  respond_message(ui::mrOk, "select a region around one reflection");
  run({"Special", "Quarv", "Calc dist"});
  EXPECT_EQ(form->archive.count(), count);
}

// The maps of the side-band commands lie over the real image: the transform of 128 x 256 pixels
// over 64 x 64 A (2 x 4 "1/A") gives maps of 64 x 64 "A" (n over the transform's extent per axis).
TEST_F(PhaseCommands, SideBandMapsLieOverTheRealImage) {
  put("lattice", 128, 256, [](int i, int j) { return 2 + 2 * std::cos(2 * M_PI * (16.0 * i / 128 + 20.0 * j / 256)); },
      nullptr, 64, 64);
  run({"Operations", "Fourier", "FFT"});
  immagini T(arg1());
  ASSERT_NEAR(T.size_x, 2.0, 1e-9);
  T.set_roi(centred_view_framing::framed(T, image_rect{128 + 20 - 5, 64 + 16 - 5, 128 + 20 + 5, 64 + 16 + 5}));
  const int t = form->archive.add_image(T);
  const struct {
    path command;
    int maps;
  } commands[] = {{{"Special", "Quarv", "Calc  Geophase"}, 2},
                  {{"Special", "Quarv", "Calc dist"}, 4},
                  {{"Special", "Quarv", "Calc rot"}, 2},
                  {{"Functions", "FastGPA"}, 4},
                  {{"Functions", "Holo", "FastHOLO"}, 2}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command.back());
    set_arg(1, t);
    const int before = form->archive.count();
    run(c.command);
    ASSERT_EQ(form->archive.count(), before + c.maps);
    for (int k = before; k < before + c.maps; k++) {
      const immagini& m = form->archive.get_image(k);
      SCOPED_TRACE(m.name);
      EXPECT_EQ(m.nx, 128);
      EXPECT_NEAR(m.size_x, 64.0, 1e-9);
      EXPECT_NEAR(m.size_y, 64.0, 1e-9);
      EXPECT_STREQ(m.unit_x, "A");
      EXPECT_STREQ(m.unit_y, "A");
    }
  }
}

// A region on the zero frequency, none, or wholly beyond the transform's edges selects no side band
// or reflection: every command says so and adds nothing.
TEST_F(PhaseCommands, SideBandCommandsRefuseRegionsWithoutABand) {
  put("lattice", 64, 64, [](int i, int j) { return 2 + 2 * std::cos(2 * M_PI * (8.0 * i / 64 + 4.0 * j / 64)); },
      nullptr, 32, 32);
  run({"Operations", "Fourier", "FFT"});
  const immagini T0(arg1());
  const struct {
    const char* what;
    image_rect region;
  } regions[] = {{"zero frequency", image_rect{29, 29, 35, 35}},
                 {"no region", image_rect{}},
                 {"beyond the edges", image_rect{200, 200, 220, 220}},
                 {"beyond the left edge", image_rect{-20, 30, -2, 36}}};
  const path commands[] = {{"Functions", "Holo", "FastHOLO"}, {"Functions", "FastGPA"},
                           {"Special", "Quarv", "Calc  Geophase"}, {"Special", "Quarv", "Calc dist"},
                           {"Special", "Quarv", "Calc rot"},      {"Functions", "Holo", "FullHOLO"},
                           {"Functions", "FastAMPmap"}};
  for (const auto& r : regions) {
    immagini T(T0);
    // The zero frequency framed on the centred view; the others as stored.
    T.set_roi(r.region.left == 29 ? centred_view_framing::framed(T, r.region) : r.region);
    const int t = form->archive.add_image(T);
    for (const path& p : commands) {
      SCOPED_TRACE(std::string(r.what) + " " + p.back());
      set_arg(1, t);
      set_arg(2, t);
      const int before = form->archive.count();
      respond_message(ui::mrOk, r.region.left == 29 ? "zero frequency" : "select a region around one");
      run(p);
      EXPECT_EQ(form->archive.count(), before);
    }
  }
  // FastAMPmap and FullHOLO on the zero frequency: no fringe, no amplitude map or phase.
  immagini T(T0);
  T.set_roi(centred_view_framing::framed(T, regions[0].region));
  const int t = form->archive.add_image(T);
  for (const path& p : {path{"Functions", "FastAMPmap"}, path{"Functions", "Holo", "FullHOLO"}}) {
    SCOPED_TRACE(p.back());
    set_arg(1, t);
    set_arg(2, t);
    const int before = form->archive.count();
    respond_message(ui::mrOk, "zero frequency");
    run(p);
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(PhaseCommands, AmplitudePhaseAndReconstructions) {
  const int wave = put("wave", 16, 16, [](int i, int j) { return std::cos(0.3 * i + 0.2 * j) * (1 + i); },
                       [](int i, int j) { return std::sin(0.3 * i + 0.2 * j) * (1 + i); });
  set_arg(2, wave);
  const int before = form->archive.count();
  run({"Special", "phase_rec", "amp1+phase2"});
  ASSERT_EQ(form->archive.count(), before + 1);
  for (int i = 0; i < 16; i += 3)
    for (int j = 0; j < 16; j += 4)
      EXPECT_LT(std::abs(at(arg1(), i, j) - std::polar(1.0 + i, 0.3 * i + 0.2 * j)), 1e-4 * (1 + i));
  const int real = put("real", 16, 16, [](int, int) { return 1.0; });
  set_arg(2, real);
  respond_message(ui::mrOk, "complex");
  run({"Special", "phase_rec", "amp1+phase2"});
  EXPECT_EQ(form->archive.count(), before + 2);

  // Error reduction: a real, non-negative result named "-".
  const int object = put("object", 32, 32, [](int i, int j) { return (i - 16) * (i - 16) + (j - 16) * (j - 16) < 40 ? 1.0 : 0.0; });
  immagini modulus, ft;
  ft.fft_own(form->archive.get_image(object + 1));
  modulus.sqrt_of([&] {
    immagini q;
    q.square(ft);
    return q;
  }());
  const int m = form->archive.add_image(modulus);
  const int start = put("start", 32, 32, [](int i, int j) { return ((i * 7 + j * 3) % 5) / 5.0; });
  set_arg(2, m);
  form->archive.arg_index[0] = start;
  run({"Special", "phase_rec", "reconstruction (ima + FT)"});
  EXPECT_STREQ(arg1().name, "-");
  EXPECT_EQ(arg1().type, 1);
  EXPECT_GE(arg1().minimum(), 0.0f);

  // The object itself with its own modulus is the fixed point: it comes back whole, its maximum of
  // 150 included (the clip was once ln max|F|, 9.387 here).
  auto bright = [](int i, int j) { return 150.0 * std::exp(-((i - 12) * (i - 12) + (j - 18) * (j - 18)) / 20.0); };
  const int obj150 = put("object150", 32, 32, bright);
  immagini ft150, mod150;
  ft150.fft_own(form->archive.get_image(obj150 + 1));
  mod150.sqrt_of([&] {
    immagini q;
    q.square(ft150);
    return q;
  }());
  set_arg(2, form->archive.add_image(mod150));
  form->archive.arg_index[0] = obj150;
  run({"Special", "phase_rec", "reconstruction (ima + FT)"});
  EXPECT_NEAR(arg1().maximum(), 150.0, 0.05);
  for (int i = 0; i < 32; i += 3)
    for (int j = 0; j < 32; j += 5) EXPECT_NEAR(arg1().re[i][j], bright(i, j), 0.02) << i << " " << j;

  // The support version needs a background region on arg1.
  form->archive.arg_index[0] = start;
  form->archive.get_arg(1).set_roi({});
  const int count = form->archive.count();
  respond_message(ui::mrOk, "select a background region first");
  run({"Special", "phase_rec", "reconstr 2 (ima + ft)"});
  EXPECT_EQ(form->archive.count(), count);
  // A region on the periodic pattern: blurred, the pattern is its own mean everywhere and nowhere
  // rises above the background, so there is no support (every round gave zeros).
  form->archive.get_arg(1).set_roi({0, 0, 8, 8});
  respond_message(ui::mrOk, "there is no support");
  run({"Special", "phase_rec", "reconstr 2 (ima + ft)"});
  EXPECT_EQ(form->archive.count(), count);
  // The bright object with a region of background in its corner.
  form->archive.arg_index[0] = obj150;
  form->archive.get_arg(1).set_roi({0, 0, 8, 8});
  run({"Special", "phase_rec", "reconstr 2 (ima + ft)"});
  ASSERT_EQ(form->archive.count(), count + 5);
  const char* names[5] = {"prima", "im1 scal", "im2 scal", "FT phase recons", "support"};
  for (int k = 0; k < 5; k++) EXPECT_STREQ(form->archive.get_image(count + k).name, names[k]);
}

TEST_F(PhaseCommands, SeriesCountTheirStepsAndRefuseEndlessOnes) {
  put("w", 16, 16, [](int i, int j) { return 1.0 + 0.1 * std::cos(0.4 * i + 0.7 * j); }, nullptr, 16.0);
  // A range the series cannot run is refused, naming it: the defaults (0, 0) and def_0 above def_f.
  for (auto [d0, df] : {std::pair{"", ""}, {"300", "100"}}) {
    answer({d0, df, "0"});
    respond_message(ui::mrOk, "give def_0 below def_f (nothing was added)");
    run({"Special", "Propaga", "Serie"});
    EXPECT_EQ(form->archive.count(), 2);
  }
  answer({"0", "1000", "0"});
  run({"Special", "Propaga", "Serie"});
  ASSERT_EQ(form->archive.count(), 12);
  EXPECT_STREQ(form->archive.get_image(2).name, "def 0.000000e+00");
  EXPECT_STREQ(form->archive.get_image(11).name, "def 9.000000e+02");
  for (auto [d0, df] : {std::pair{"-50", "-10"}, {"-5", "0"}}) {
    form->archive.arg_index[0] = 0;
    answer({d0, df, "0"});
    respond_message(ui::mrOk, "def_f must be above 0");
    run({"Special", "Propaga", "Serie"});
    EXPECT_EQ(form->archive.count(), 12);
  }

  // Serie at center: passes at 0, 100, 200; the one at def_step is appended besides the last.
  form->archive.arg_index[0] = 0;
  const int profiles = form->profiles.get_count();
  answer({"100", "250", "", "0"}, {0});
  run({"Special", "Propaga", "Serie at center"});
  EXPECT_EQ(form->archive.count(), 14);
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  form->archive.arg_index[0] = 0;
  answer({"300", "250", "", "0"});
  run({"Special", "Propaga", "Serie at center"});
  EXPECT_EQ(form->archive.count(), 15);
  // The last plane is def_f itself when the steps reach it: 0, 100, 200, 300.
  form->archive.arg_index[0] = 0;
  answer({"100", "300", "", "0"});
  run({"Special", "Propaga", "Serie at center"});
  EXPECT_EQ(form->archive.count(), 17);
  ASSERT_EQ(form->profiles.get_count(), profiles + 3);
  const profili& planes = form->profiles.get_item(profiles + 2);
  ASSERT_EQ(planes.get_len(), 4);
  EXPECT_EQ(planes.get_x(3), 300.0);
  // Ranges it cannot run, the defaults among them, are refused with nothing added.
  for (auto [step, df] : {std::pair{"0", "250"}, {"50", "-200"}, {"100", "-50"}, {"", ""}}) {
    form->archive.arg_index[0] = 0;
    answer({step, df, "", "0"});
    respond_message(ui::mrOk, "give def_step and def_f above 0 (nothing was added)");
    run({"Special", "Propaga", "Serie at center"});
    EXPECT_EQ(form->archive.count(), 17) << step << " " << df;
    EXPECT_EQ(form->profiles.get_count(), profiles + 3);
  }

  form->archive.arg_index[0] = 0;
  answer({"0", "0"});
  run({"Special", "Propaga", "proagate2"});
  EXPECT_STREQ(arg1().name, "z= 0.000000e+00");
  for (int i = 0; i < 16; i += 5) EXPECT_NEAR(arg1().re[i][3], 1.0 + 0.1 * std::cos(0.4 * i + 2.1), 1e-5);
  form->archive.arg_index[0] = 0;
  answer({"", "0"});
  run({"Special", "Propaga", "propaga_sum"});
  EXPECT_STREQ(arg1().name, "def 5.000000e+09");
}

// A wave propagated through its transform and back is read in "A" again, with the source's extent
// and origin, whichever transform engine the options choose.
TEST_F(PhaseCommands, PropagatedWavesStayInRealSpace) {
  for (const int fftw : {0, 1}) {
    SCOPED_TRACE(fftw);
    immagini::set_fftw(fftw);
    put("w", 16, 32, [](int i, int j) { return 1.0 + 0.1 * std::cos(0.4 * i + 0.3 * j); },
        [](int, int) { return 0.0; }, 12.0, 18.0);
    arg1().centre[0] = 7.5f;
    arg1().centre[1] = 3.0f;
    for (const char* command : {"proagate2", "propaga_sum"}) {
      SCOPED_TRACE(command);
      answer({"50", "0", "0"});
      run({"Special", "Propaga", command});
      const immagini& r = arg1();
      EXPECT_STREQ(r.unit_x, "A");
      EXPECT_STREQ(r.unit_y, "A");
      EXPECT_NEAR(r.size_x, 12.0, 1e-9);
      EXPECT_NEAR(r.size_y, 18.0, 1e-9);
      EXPECT_EQ(r.centre[0], 7.5f);
      EXPECT_EQ(r.centre[1], 3.0f);
      form->archive.arg_index[0] = form->archive.count() - 2;
    }
  }
  immagini::set_fftw(1);
}

TEST_F(PhaseCommands, PropagateAppliesTheAberrationPhase) {
  form->param_table.set(52, 32.0f);
  form->param_table.set(53, 32.0f);
  form->param_table.set(54, 64.0f);
  form->param_table.set(55, 64.0f);
  put("w", 64, 64, [](int, int) { return 2.0; }, [](int, int) { return 0.0; });
  run({"Special", "Propaga", "propagate"});
  ASSERT_EQ(form->archive.count(), 4);
  const immagini& Z = form->archive.get_image(2);
  EXPECT_EQ(Z.type, 1);
  for (int i = 0; i < 64; i += 9)
    for (int j = 0; j < 64; j += 7) {
      EXPECT_NEAR(std::abs(at(arg1(), i, j)), 2.0, 1e-5);
      EXPECT_NEAR(std::remainder(std::arg(at(arg1(), i, j)) - Z.re[i][j], 2 * M_PI), 0.0, 1e-4);
    }
}

TEST_F(PhaseCommands, TieRetrievesThePhaseWithItsSignInEveryVariant) {
  form->param_table.set(18, 200.0f);
  const int minus = form->archive.add_image(focal_series::intensity_at(-200.0));
  const int zero = form->archive.add_image(focal_series::intensity_at(0.0));
  const int plus = form->archive.add_image(focal_series::intensity_at(200.0));
  const struct {
    std::vector<int> checks;  // pad, -, old type, -, Teague
    const char* phase_name;
    const char* wave_name;
  } cases[] = {
      {{1, 0, 0, 0, 0}, "TIE_phase(sym)", "TIE_EW(sym)"},
      {{0, 0, 0, 0, 0}, "TIE_phase", "TIE_EW"},
      {{1, 0, 1, 0, 0}, "TIE_phase(sym old)", "TIE_EW(sym)"},
      {{0, 0, 1, 0, 0}, "TIE_phase(old)", "TIE_EW"},
      {{1, 0, 0, 0, 1}, "TIE phase", "TIE_EW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase_name);
    form->archive.arg_index[0] = minus;
    set_arg(2, zero);
    set_arg(3, plus);
    const int before = form->archive.count();
    answer({"0.02", "0"}, c.checks);
    run({"Special", "TIE ->", "TIE"});
    const bool teague = c.checks[4] == 1;
    ASSERT_EQ(form->archive.count(), before + (teague ? 3 : 2));
    const immagini& R = form->archive.get_image(form->archive.count() - 2);
    EXPECT_STREQ(R.name, c.phase_name);
    EXPECT_GT(correlation_with_phase(R), 0.9);
    EXPECT_STREQ(arg1().name, c.wave_name);
    if (teague) {
      EXPECT_EQ(std::string(form->archive.get_image(before).name).rfind("TIE Iconst / ", 0), 0u);
    }
  }

  // Identical outer images: no phase, and the exit wave is sqrt(I0 + background).
  form->archive.arg_index[0] = zero;
  set_arg(2, plus);
  set_arg(3, zero);
  answer({"0.02", "0.5"});
  run({"Special", "TIE ->", "TIE"});
  const immagini& I0 = form->archive.get_image(plus + 1);
  const immagini& R = form->archive.get_image(form->archive.count() - 2);
  for (int i = 0; i < 128; i += 17)
    for (int j = 0; j < 128; j += 13) {
      EXPECT_NEAR(R.re[i][j], 0.0, 1e-5);
      EXPECT_LT(std::abs(at(arg1(), i, j) - std::sqrt(I0.re[i][j] + 0.5)), 1e-5);
    }

  // TIE here: the region of arg1 cut from all three; the exit wave takes exp(i R).
  form->archive.arg_index[0] = minus;
  set_arg(2, zero);
  set_arg(3, plus);
  form->archive.get_arg(1).set_roi({32, 32, 96, 96});
  answer({"0.02"});
  const std::string out = run({"Special", "TIE ->", "TIE here"});
  EXPECT_NE(out.find("ofx 64 xxf 64 ofy 32 yyf 32 \n"), std::string::npos);
  const immagini& Rh = form->archive.get_image(form->archive.count() - 2);
  ASSERT_EQ(Rh.nx, 64);
  EXPECT_STREQ(arg1().name, "TIE_EW(sym)");
  for (int i = 0; i < 64; i += 11)
    for (int j = 0; j < 64; j += 9)
      EXPECT_NEAR(std::remainder(std::arg(at(arg1(), i, j)) - Rh.re[i][j], 2 * M_PI), 0.0, 1e-3);
}

TEST_F(PhaseCommands, SerieAtCenterReadsTheIntensityAndRegionsMustHoldPixels) {
  // A plane wave of amplitude 2 keeps the intensity 4 at every defocus: the profile reads 4 (the
  // tilt average is already an intensity; squaring it again gave 16).
  put("w", 32, 32, [](int, int) { return 2.0; }, [](int, int) { return 0.0; }, 32.0);
  const int profiles = form->profiles.get_count();
  answer({"100", "250", "", "0"}, {0});
  run({"Special", "Propaga", "Serie at center"});
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(p.get_y(k), 4.0, 1e-4) << k;
  EXPECT_NEAR(arg1().re[5][7], 4.0, 1e-4);

  // An interferogram with one beam absent has no phase to extract.
  const int a = put("I", 16, 16, [](int, int) { return 1.0; }, nullptr, 16.0);
  const int b = put("I1", 16, 16, [](int, int) { return 1.0; }, nullptr, 16.0);
  const int zero = put("none", 16, 16, [](int, int) { return 0.0; }, nullptr, 16.0);
  set_arg(1, a);
  set_arg(2, b);
  set_arg(3, zero);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "must be above 0");
  run({"Special", "phase", "extract phaseby interf"});
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(PhaseCommands, GeometricPhaseOfOddSizedFringesHasTheirFrequency) {
  // 1 + cos(2 pi (10 i / 97 + 7 j / 131)): perfect fringes of (10/97, 7/131) cycles per pixel on
  // odd sides, transformed in double precision (positive exponent). The region is drawn around +g
  // (or -g) in the centred view, where the zero frequency is at (97/2, 131/2) = (48, 65). The
  // frequency must come out as 10/97 = 0.103093 and 7/131 = 0.053435, the maps 1 and the product's
  // phase constant (it used to read g = 0.113402 0.061069 and a distance map up to 0.0985 away
  // from 1).
  static constexpr int N = 97, M = 131;
  std::vector<std::complex<double>> f(N * M);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < M; j++) f[i * M + j] = 1.0 + std::cos(2 * M_PI * (10.0 * i / N + 7.0 * j / M));
  fixtures::dft2(f, N, M, +1);
  const int ft = put("ft", N, M, [&](int i, int j) { return f[i * M + j].real(); },
                     [&](int i, int j) { return f[i * M + j].imag(); });
  std::strcpy(form->archive.get_image(ft + 1).unit_x, "1/A");
  std::strcpy(form->archive.get_image(ft + 1).unit_y, "1/A");
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    const int row = N / 2 + 10 * sign, col = M / 2 + 7 * sign;
    form->archive.get_image(ft + 1).set_roi(centred_view_framing::framed(form->archive.get_image(ft + 1), image_rect{col - 4, row - 4, col + 4, row + 4}));
    set_arg(1, ft);
    const std::string out = run({"Special", "Quarv", "Calc dist"});
    EXPECT_NE(out.find(sign > 0 ? "g =0.103093 0.053435\n" : "g =-0.103093 -0.053435\n"), std::string::npos) << out;
    for (int i = 0; i < N; i += 4)
      for (int j = 0; j < M; j += 5) ASSERT_NEAR(arg1().re[i][j], 1.0, 1e-3) << "Calc dist " << i << "," << j;
    set_arg(1, ft);
    run({"Special", "Quarv", "Calc rot"});
    for (int i = 0; i < N; i += 4)
      for (int j = 0; j < M; j += 5) ASSERT_NEAR(arg1().re[i][j], 1.0, 1e-3) << "Calc rot " << i << "," << j;
    set_arg(1, ft);
    run({"Special", "Quarv", "Calc  Geophase"});
    const double phase0 = std::arg(at(arg1(), 0, 0));
    for (int i = 0; i < N; i += 4)
      for (int j = 0; j < M; j += 5)
        ASSERT_NEAR(std::remainder(std::arg(at(arg1(), i, j)) - phase0, 2 * M_PI), 0.0, 1e-3) << i << "," << j;
  }
}

TEST_F(PhaseCommands, GeometricPhaseMasksTheSelectedReflectionOfAnUnfilteredTransform) {
  // The whole transform of 2 + cos(2 pi (4 i + 3 j) / 64 + phi0): zero beam, +g and -g. With the
  // region drawn around +g, the maps must come from +g alone: distance 1, rotation 1, phase -phi0
  // (the zero beam and -g used to go back to real space with it: a map of 1.90 everywhere).
  const double phi0 = 0.6;
  immagini lattice = fixtures::real_image(64, 64, [phi0](int i, int j) {
    return 2.0 + std::cos(2 * M_PI * (4 * i + 3 * j) / 64.0 + phi0);
  });
  immagini t;
  t.fft_own(lattice);
  t.set_name("ft");
  t.set_roi(centred_view_framing::framed(t, image_rect{32, 33, 40, 39}));
  const int ft = form->archive.add_image(t);
  for (const char* command : {"Calc dist", "Calc rot"}) {
    set_arg(1, ft);
    run({"Special", "Quarv", command});
    for (int i = 0; i < 64; i += 7)
      for (int j = 0; j < 64; j += 5) ASSERT_NEAR(arg1().re[i][j], 1.0, 1e-3) << command << " " << i << "," << j;
  }
  set_arg(1, ft);
  run({"Special", "Quarv", "Calc  Geophase"});
  for (int i = 0; i < 64; i += 9)
    for (int j = 0; j < 64; j += 7) ASSERT_NEAR(std::remainder(std::arg(at(arg1(), i, j)) + phi0, 2 * M_PI), 0.0, 1e-3);
  // Without a region (the whole transform) nothing is appended.
  set_arg(1, ft);
  arg1().reset_roi();
  const int before = form->archive.count();
  respond_message(ui::mrOk, "select a region around one reflection");
  run({"Special", "Quarv", "Calc dist"});
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(PhaseCommands, ReconstructionsComeOutInNormalOrderOverTheImage) {
  // The modulus arg2 is shown centred, as a transform is: the reconstruction is a real-space image
  // over arg1's grid, stored and drawn in normal order (it took the transform's centred mark).
  auto bright = [](int i, int j) { return 150.0 * std::exp(-((i - 12) * (i - 12) + (j - 18) * (j - 18)) / 20.0); };
  const int obj = put("object", 32, 32, bright, nullptr, 16.0);
  immagini ft, mod;
  ft.fft_own(form->archive.get_image(obj + 1));
  mod.sqrt_of([&] {
    immagini q;
    q.square(ft);
    return q;
  }());
  mod.centred = 1;
  const int m = form->archive.add_image(mod);
  set_arg(2, m);
  form->archive.arg_index[0] = obj;
  run({"Special", "phase_rec", "reconstruction (ima + FT)"});
  EXPECT_EQ(arg1().centred, 0);
  EXPECT_STREQ(arg1().unit_x, "A");
  EXPECT_DOUBLE_EQ(arg1().size_x, 16.0);
  EXPECT_NEAR(arg1().re[12][18], 150.0, 0.05);  // the object where it lies
  form->archive.arg_index[0] = obj;
  form->archive.get_arg(1).set_roi({0, 0, 8, 8});
  set_arg(2, m);
  run({"Special", "phase_rec", "reconstr 2 (ima + ft)"});
  const immagini& recons = form->archive.get_image(form->archive.count() - 2);
  EXPECT_STREQ(recons.name, "FT phase recons");
  EXPECT_EQ(recons.centred, 0);
  EXPECT_STREQ(recons.unit_x, "A");
}

TEST_F(PhaseCommands, GeometricPhaseMapsRefuseARealSpaceImage) {
  // A lattice image in A with a region on one of its fringes: no reflection to select.
  put("lattice", 64, 64, [](int i, int j) { return std::cos(2 * M_PI * (4 * i + 3 * j) / 64.0); }, nullptr, 32.0);
  arg1().set_roi(image_rect{32, 33, 40, 39});
  const int before = form->archive.count();
  for (const char* command : {"Calc  Geophase", "Calc dist", "Calc rot"}) {
    respond_message(ui::mrOk, "selects a reflection of a transform");
    run({"Special", "Quarv", command});
    EXPECT_EQ(form->archive.count(), before) << command;
  }
}

TEST_F(PhaseCommands, TieRefusesAnInFocusIntensityThatIsNotAboveZero) {
  form->param_table.set(18, 200.0f);
  auto bump = [](double s) {
    return [s](int i, int j) { return 1.0 + s * std::exp(-((i - 8.0) * (i - 8.0) + (j - 8.0) * (j - 8.0)) / 10.0); };
  };
  const int a = put("I-", 16, 16, bump(-0.01), nullptr, 16.0), c = put("I+", 16, 16, bump(0.01), nullptr, 16.0);
  // -I0 gave the phase negated; a row of zeros divided by 0.
  const int negative = put("-I0", 16, 16, [](int, int) { return -1.0; }, nullptr, 16.0);
  const int zero_row = put("I0 row 3 dark", 16, 16, [](int i, int) { return i == 3 ? 0.0 : 1.0; }, nullptr, 16.0);
  for (const int i0 : {negative, zero_row})
    for (const char* command : {"TIE", "TIE here"}) {
      set_arg(1, a);
      set_arg(2, i0);
      set_arg(3, c);
      arg1().set_roi(image_rect{0, 0, 16, 16});
      const int before = form->archive.count();
      if (std::string(command) == "TIE")
        answer({"0.02", "0"});
      else
        answer({"0.02"});
      respond_message(ui::mrOk, "must be above 0 everywhere");
      run({"Special", "TIE ->", command});
      EXPECT_EQ(form->archive.count(), before) << command;
    }
}

TEST_F(PhaseCommands, TieHereChecksItsOperandsAsTieDoes) {
  // I+ of 1.0 x 1.0 A pixels against I- and I0 of 0.5 x 0.7 A (the phase came out 2.39 times too
  // large with I+'s extents), and a complex I0: both refused, nothing appended.
  form->param_table.set(18, 200.0f);
  const int a = put("I-", 16, 16, [](int, int) { return 1.0; }, nullptr, 8.0, 11.2);
  const int b = put("I0", 16, 16, [](int, int) { return 1.0; }, nullptr, 8.0, 11.2);
  const int wide = put("I+", 16, 16, [](int, int) { return 1.0; }, nullptr, 16.0, 16.0);
  const int wave = put("I0 complex", 16, 16, [](int, int) { return 1.0; }, [](int, int) { return 0.5; }, 8.0, 11.2);
  const int plus = put("I+ same", 16, 16, [](int, int) { return 1.0; }, nullptr, 8.0, 11.2);
  for (auto [i0, ip] : {std::pair{b, wide}, std::pair{wave, plus}}) {
    set_arg(1, a);
    set_arg(2, i0);
    set_arg(3, ip);
    arg1().set_roi(image_rect{2, 2, 12, 12});
    const int before = form->archive.count();
    answer({"0.02"});
    respond_message(ui::mrOk);
    run({"Special", "TIE ->", "TIE here"});
    EXPECT_EQ(form->archive.count(), before);
  }
}

TEST_F(PhaseCommands, DoubleTieReloadKeepsThePhasesSign) {
  // Planes at -200, 0 and +200 A of a weak phase object (200 kV): the first phase, its check ratio
  // (1 where the transport equation holds) and the reload all follow +phase, as the object was made
  // (the ratio's sign turned the reload over; it correlated with -phase). The reload divides by the
  // exit wave and is rougher than the first phase.
  form->param_table.set(18, 200.0f);
  const int a = form->archive.add_image(focal_series::intensity_at(-200.0));
  const int b = form->archive.add_image(focal_series::intensity_at(0.0));
  const int c = form->archive.add_image(focal_series::intensity_at(200.0));
  form->archive.arg_index[0] = a;
  set_arg(2, b);
  set_arg(3, c);
  const int before = form->archive.count();
  answer({"0.02"}, {0, 1, 0});
  run({"Special", "TIE ->", "doubleTIE"});
  ASSERT_EQ(form->archive.count(), before + 5);
  EXPECT_STREQ(form->archive.get_image(before + 3).name, "TIE phase reload");
  EXPECT_GT(correlation_with_phase(form->archive.get_image(before)), 0.9);
  EXPECT_GT(correlation_with_phase(form->archive.get_image(before + 3)), 0.5);
}
