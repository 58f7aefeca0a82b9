// SPDX-License-Identifier: GPL-3.0-or-later
// Special > MEM and Special > Stem_get_focus run headless: the entropy scans (steps, ties, the blur
// they find, the parameter slots they leave), the blur estimate from two diffractogram values and
// the series evaluations' guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"
#include "platform/headless/answers.h"
#include "profiletools/profile_analysis.h"

using marvitel::testing::respond_message;

namespace {

using menu_testing::MenuFixture;

std::string curve_name(const profili& p) {
  char buffer[200];
  p.get_name(buffer);
  return buffer;
}

std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

int count_of(const std::string& text, const std::string& key) {
  int n = 0;
  for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) n++;
  return n;
}

double printed(const std::string& console, const std::string& key) {
  const size_t p = console.find(key);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(console.c_str() + p + key.size(), nullptr);
}

class FocusSearch : public MenuFixture {
 protected:
  // Sparse bright points on a dim background, blurred by a Gaussian of the given radius (pixels).
  void put_blurred_points(int n, double radius) {
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> pos(0, n - 1);
    std::vector<double> v(static_cast<size_t>(n) * n, 0.1);
    for (int k = 0; k < 40; k++) v[static_cast<size_t>(pos(gen)) * n + pos(gen)] += 10.0;
    put("points", n, n, [&](int i, int j) {
      double s = 0;
      for (int p = 0; p < n; p++)
        for (int q = 0; q < n; q++) {
          const double w = v[static_cast<size_t>(p) * n + q];
          if (w < 1) continue;
          double di = std::fabs(i - p), dj = std::fabs(j - q);
          di = std::min(di, n - di);
          dj = std::min(dj, n - dj);
          s += w * std::exp(-(di * di + dj * dj) / (radius * radius));
        }
      return s + 0.1;
    }, nullptr, n, n);
  }
  const profili& last_profile() { return form->profiles.get_item(form->profiles.get_count() - 1); }
};

TEST_F(FocusSearch, BlurScanTakesTwentyStepsAndTheLaterOfEqualEntropies) {
  // The kernel has a sum of 1, so the offset weighs alike at every radius: radii far beyond the
  // blur (up to 100 pixels) smooth the deconvolution flat, and the range is kept about the blur.
  put_blurred_points(32, 1.5);
  answer({"0", "5", "1e-4"});
  const std::string console = run({"Special", "MEM", "search blur"});
  EXPECT_EQ(count_of(console, "entropy at rad "), 20);
  const profili& curve = last_profile();
  ASSERT_EQ(curve.get_len(), 20);
  EXPECT_NEAR(curve.get_x(19), 4.75, 1e-9);
  EXPECT_EQ(curve_name(curve), std::string("entropy rad plot"));

  // Widths far below a pixel all give the origin pixel alone: equal entropies everywhere, so the
  // search cannot decide; it says so and keeps nothing, neither an image nor the curve.
  const int images = form->archive.count(), curves = form->profiles.get_count();
  answer({"0", "0.001"});
  respond_message(ui::mrOk, "cannot decide");
  const std::string ties = run({"Special", "MEM", "search blur"});
  EXPECT_EQ(count_of(ties, "entropy at rad "), 20);
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// The entropy of the deconvolution is smallest near the radius that blurred the image.
TEST_F(FocusSearch, BlurScanFindsTheBlurRadius) {
  // The kernel has a sum of 1 (pi r^2 = 28 at r = 3 before): an offset of 1e-7 weighs as 1e-4 did.
  put_blurred_points(64, 3.0);
  answer({"1", "5", "1e-7", "0"});
  const std::string console = run({"Special", "MEM", "search blur"});
  const std::string name = name_of(arg1());
  ASSERT_EQ(name.rfind("best gaussian with rad=", 0), 0u) << name;
  const double best = std::atof(name.c_str() + 23);
  EXPECT_NEAR(best, 3.0, 0.41) << console;
}

TEST_F(FocusSearch, DefocusScanLeavesTheBestDefocusAndTheSampling) {
  put_blurred_points(32, 1.0);
  const std::string console = [&] {
    answer({"0", "2000", "1e-3", "0"});
    return run({"Special", "MEM", "ME search focus"});
  }();
  EXPECT_EQ(count_of(console, "entropy at foc "), 20);
  const int count = form->archive.count();
  const std::string deconvolved = name_of(form->archive.get_image(count - 2));
  const std::string probe = name_of(form->archive.get_image(count - 1));
  ASSERT_EQ(deconvolved.rfind("best deconvolution for def=", 0), 0u) << console;
  ASSERT_EQ(probe.rfind("best probe with def=", 0), 0u);
  const double best = std::atof(probe.c_str() + 20);
  EXPECT_NEAR(form->param_table.get(1), best, 1e-3);
  EXPECT_EQ(form->param_table.get(54), 32.0f);
  EXPECT_EQ(form->param_table.get(55), 32.0f);
  EXPECT_EQ(form->param_table.get(52), 32.0f);
  EXPECT_EQ(curve_name(last_profile()), std::string("entropy plot"));
  // The best probe lies on arg1's grid: arg1's 32 x 32 extents (it showed 1/32 x 1/32) and units.
  const immagini& kernel = form->archive.get_image(count - 1);
  const immagini& input = form->archive.get_image(count - 3);
  EXPECT_EQ(name_of(input), "points");
  EXPECT_NEAR(kernel.size_x, 32.0, 1e-9);
  EXPECT_NEAR(kernel.size_y, 32.0, 1e-9);
  EXPECT_STREQ(kernel.unit_x, input.unit_x);
}

// Over -100 .. 100 A the entropy of these points falls all the way to the range's end: the search
// cannot decide, says so, keeps the defocus slot as it was and appends nothing.
TEST_F(FocusSearch, DefocusScanWithoutAMinimumSaysSo) {
  put_blurred_points(32, 1.0);
  form->param_table.set(1, 123.0f);
  const int images = form->archive.count(), curves = form->profiles.get_count();
  answer({"-100", "100", "1e-3", "0"});
  respond_message(ui::mrOk, "cannot decide");
  run({"Special", "MEM", "ME search focus"});
  EXPECT_EQ(form->param_table.get(1), 123.0f);
  EXPECT_EQ(form->archive.count(), images);
  // Nothing was kept: not even the entropy curve.
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// The intensity of a probe of 200 keV, Cs 0.5 mm, C5 50 mm, aperture 11.9 mrad (the table's
// defaults) at defocus df on n x n pixels of length l A, peak at pixel (0, 0), unit sum: the
// inverse transform of exp(-i chi(k)) inside the aperture, chi = 2 pi / lambda (-df t^2 / 2 +
// Cs t^4 / 4 + C5 t^6 / 6), t = lambda k.
std::vector<double> probe_intensity(int n, double l, double df) {
  const double lambda = 12.398 / std::sqrt(200.0 * (2 * 511.0 + 200.0)), k_max = 11.9e-3 / lambda;
  const double pi = std::acos(-1.0);
  auto k_of = [&](int i) { return (i <= n / 2 ? i : i - n) / l; };
  std::vector<std::complex<double>> psi(static_cast<size_t>(n) * n), rows(psi.size());
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double k2 = k_of(i) * k_of(i) + k_of(j) * k_of(j), t2 = lambda * lambda * k2;
      if (k2 > k_max * k_max) continue;
      const double chi = 2 * pi / lambda * (-df * t2 / 2 + 0.5e7 * t2 * t2 / 4 + 50e7 * t2 * t2 * t2 / 6);
      psi[static_cast<size_t>(i) * n + j] = std::polar(1.0, -chi);
    }
  // Separable inverse transform: rows, then columns.
  for (int i = 0; i < n; i++)
    for (int x = 0; x < n; x++) {
      std::complex<double> s = 0;
      for (int j = 0; j < n; j++) s += psi[static_cast<size_t>(i) * n + j] * std::polar(1.0, 2 * pi * j * x / n);
      rows[static_cast<size_t>(i) * n + x] = s;
    }
  std::vector<double> h(psi.size());
  double total = 0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      std::complex<double> s = 0;
      for (int i = 0; i < n; i++) s += rows[static_cast<size_t>(i) * n + x] * std::polar(1.0, 2 * pi * i * y / n);
      total += h[static_cast<size_t>(y) * n + x] = std::norm(s);
    }
  for (double& v : h) v /= total;
  return h;
}

// Four points of 1 blurred by a 200 A probe on a background of 1 (64 x 64 pixels of 0.5 A). The
// true deconvolution is the nearly uniform image (entropy 8.31747, log 4096 = 8.31777), the highest
// of the scan: numpy scans of this image (exact inverse, or offsets 1e-6 to 1e-2 of |H(0)|^2) put
// the smallest entropy at 0 to 100 A, and with an offset of 0.1, where the whole curve varies by
// 1e-6 of its value, at 220 A. The search used to report 300 A (auto) and 20 A (no
// regularisation) without a word; by every path it now says it cannot decide, keeps the defocus
// slot and appends nothing.
TEST_F(FocusSearch, DefocusScanOfAWeakObjectOnABackgroundCannotDecide) {
  const int n = 64;
  const std::vector<double> h = probe_intensity(n, 32.0, 200.0);
  const int points[4][2] = {{16, 16}, {16, 44}, {40, 24}, {48, 50}};
  put("points on 1", n, n, [&](int i, int j) {
    double v = 1.0;
    for (const auto& p : points) v += h[static_cast<size_t>((i - p[0] + n) % n) * n + (j - p[1] + n) % n];
    return v;
  }, nullptr, 32.0, 32.0);
  form->param_table.set(1, 123.0f);
  const struct {
    const char* what;
    std::vector<std::string> fields;
    std::vector<int> checks;
  } cases[] = {{"auto", {"0", "400", "1e-3", "0"}, {1}},
               {"no regularisation", {"0", "400", "0", "0"}, {}},
               {"offset 1e-3", {"0", "400", "1e-3", "0"}, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int images = form->archive.count(), curves = form->profiles.get_count();
    answer(c.fields, c.checks);
    respond_message(ui::mrOk, "cannot decide");
    run({"Special", "MEM", "ME search focus"});
    EXPECT_EQ(form->param_table.get(1), 123.0f);
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(form->profiles.get_count(), curves);
  }
}

// Cancel changes nothing, not even the sampling slots the search would take from the image; a last
// value not above the first is refused before the defocus slot is touched.
TEST_F(FocusSearch, CancelAndEmptyRange) {
  put("img", 16, 8, [](int i, int j) { return 1.0 + i + j; }, nullptr, 48, 24);
  for (int s = 52; s <= 55; s++) form->param_table.set(s, 0);
  answer({}, {}, ui::mrCancel);
  run({"Special", "MEM", "search blur"});
  for (int s = 52; s <= 55; s++) EXPECT_EQ(form->param_table.get(s), 0.0f) << "slot " << s;

  form->param_table.set(1, 123.0f);
  const int images = form->archive.count(), curves = form->profiles.get_count();
  answer({"100", "0"});
  respond_message(ui::mrOk, "above its minimum");
  run({"Special", "MEM", "ME search focus"});
  EXPECT_EQ(form->param_table.get(1), 123.0f);
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// A transform whose reflection at f has T(f) c exp(-(f/r)^2) times the centre's amplitude gives r.
// With a header of zeros the defaults (200 keV, Cs 0.5 mm, 14 mrad) give the same optics.
TEST_F(FocusSearch, EvalBlurRecoversTheBlurRadius) {
  const double f = 0.25, r = 0.3, c = 0.8, def = 300;
  const double record[6] = {0.5, def, 200.0, 14.0, 0, 0};
  profili t;
  t.init_uniform(4, f / 3, 1.0);
  ::testing::internal::CaptureStdout();
  mtf_old(t, record);
  ::testing::internal::GetCapturedStdout();
  const double T = t.get_y(3) / t.get_y(0);
  ASSERT_GT(T, 0.05);
  const double amplitude = T * c * std::exp(-(f / r) * (f / r));
  for (bool header : {true, false}) {
    put("fft", 64, 64, [&](int i, int j) {
      if (i == 0 && j == 0) return 1.0;
      if (i == 0 && (j == 16 || j == 48)) return amplitude;
      return 0.0;
    }, nullptr, 64, 64);
    if (header) {
      arg1().set_param(200, 16);
      arg1().set_param(14, 17);
      arg1().set_param(0.5, 18);
    }
    arg1().set_roi(image_rect{40, 24, 56, 40});  // about the reflection, away from the centre
    answer({"0.25", "300", "0.8"});
    const std::string console = run({"Special", "Stem_get_focus", "eval_BLUR"});
    EXPECT_NEAR(printed(console, "Blur radis="), r, 0.01 * r) << console;
    EXPECT_EQ(console.find("Eb=0 ... default used instead\n") != std::string::npos, !header);
    EXPECT_EQ(console.find("Cs=0 ... default used instead\n") != std::string::npos, !header);
    EXPECT_EQ(console.find("alfa=0 ... default used instead\n") != std::string::npos, !header);
    EXPECT_EQ(curve_name(last_profile()), std::string("probe mtf"));
  }
  // A ratio of 0 or below gives no blur radius (it printed "nan"): refused, no curve added.
  const int curves = form->profiles.get_count();
  for (const char* ratio : {"-1", "0"}) {
    answer({"0.25", "300", ratio});
    respond_message(ui::mrOk, "\"");
    const std::string console = run({"Special", "Stem_get_focus", "eval_BLUR"});
    EXPECT_EQ(console.find("nan"), std::string::npos) << console;
  }
  // A transform that is 0 everywhere (its centre too) has no ratio (it printed "G = -nan"), and one
  // holding a NaN pixel spreads it over the ratio: both refused before the question.
  put("zero", 64, 64, [](int, int) { return 0.0; });
  respond_message(ui::mrOk, "zero everywhere");
  EXPECT_EQ(run({"Special", "Stem_get_focus", "eval_BLUR"}).find("nan"), std::string::npos);
  put("holed", 64, 64, [](int i, int j) { return i == 3 && j == 5 ? std::nan("") : 1.0; });
  respond_message(ui::mrOk, "not a finite number (the first at row 3, column 5)");
  run({"Special", "Stem_get_focus", "eval_BLUR"});
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// An image that cannot be transformed (40 x 24) gives no point, and the images after it keep their
// defocus: the k-th image of the series stands at k times the step. The user is told.
TEST_F(FocusSearch, FftMethodKeepsTheDefocusOfImagesAfterASkippedOne) {
  const int sizes[3][2] = {{32, 16}, {40, 24}, {32, 16}};
  double sums[3] = {};
  for (int k = 0; k < 3; k++) {
    auto value = [k](int i, int) { return 1.0 + k + 0.5 * std::cos(0.7 * i * (k + 1)); };
    put("im", sizes[k][0], sizes[k][1], value);
    for (int i = 0; i < sizes[k][0]; i++)
      for (int j = 0; j < sizes[k][1]; j++) sums[k] += value(i, j);
  }
  arg1().set_roi(image_rect{0, 0, 32, 16});
  const int curves = form->profiles.get_count();
  answer({"10"});
  respond_message(ui::mrOk, "1 selected image(s) are not a power of two in size");
  run({"Special", "Stem_get_focus", "FFT_method"});
  ASSERT_EQ(form->profiles.get_count(), curves + 2);
  const profili& zero = form->profiles.get_item(curves + 1);
  ASSERT_EQ(zero.get_len(), 2);
  EXPECT_DOUBLE_EQ(zero.get_x(0), 10.0);
  EXPECT_DOUBLE_EQ(zero.get_x(1), 30.0);
  // The zero-frequency power goes as the square of the image's sum.
  EXPECT_NEAR(zero.get_y(1) / zero.get_y(0), std::pow(sums[2] / sums[0], 2), 1e-4 * std::pow(sums[2] / sums[0], 2));
}

// FFT_method put operand 1's region on every image of the series: images of 64 x 64, 32 x 32 and
// 64 x 32 were all measured in one rectangle. Each is measured in its own region now. For
// a + c cos(2 pi 4 j / m) the power in a region holding the zero frequency and both side peaks is
// (1 + c^2 / (2 a^2)) times the zero-frequency power, and 1 times it when the region holds no peak.
TEST_F(FocusSearch, FftMethodMeasuresEachImageInItsOwnRegion) {
  const double c = 1.5, a[3] = {2.0, 3.0, 4.0};
  const int shape[3][2] = {{64, 64}, {32, 32}, {64, 32}};
  int index[3];
  for (int k = 0; k < 3; k++) {
    const int m = shape[k][1];
    index[k] = put("fringe", shape[k][0], m, [&, k, m](int, int j) { return a[k] + c * std::cos(2 * M_PI * 4 * j / m); });
  }
  ASSERT_EQ(form->archive.count(), 4);  // the placeholder and the series (put returns the place after it)
  // The first image's region holds its zero frequency (row 32, column 32 of the centred spectrum) and
  // not the peaks at columns 28 and 36; the others are measured whole.
  form->archive.get_image(index[0] + 1).set_roi(image_rect{30, 28, 35, 37});
  form->archive.get_image(index[1] + 1).roi_full();
  form->archive.get_image(index[2] + 1).roi_full();
  const int curves = form->profiles.get_count();
  answer({"10"});
  run({"Special", "Stem_get_focus", "FFT_method"});
  ASSERT_EQ(form->profiles.get_count(), curves + 2);
  const profili &p1 = form->profiles.get_item(curves), &p2 = form->profiles.get_item(curves + 1);
  ASSERT_EQ(p1.get_len(), 3);
  const double ratio[3] = {1.0, 1 + c * c / (2 * a[1] * a[1]), 1 + c * c / (2 * a[2] * a[2])};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(p1.get_y(k) / p2.get_y(k), ratio[k], 1e-4 * ratio[k]) << k;

  // A region wholly off its image is refused, and so is a defocus step of 0 (every point at x = 0).
  form->archive.get_image(index[1] + 1).set_roi(image_rect{200, 200, 210, 210});
  answer({"10"});
  respond_message(ui::mrOk, "(rows 200 to 209, columns 200 to 209) holds none of its");
  run({"Special", "Stem_get_focus", "FFT_method"});
  EXPECT_EQ(form->profiles.get_count(), curves + 2);
  answer({"0"});
  respond_message(ui::mrOk, "FFT_method: the defocus step must not be 0");
  run({"Special", "Stem_get_focus", "FFT_method"});
  EXPECT_EQ(form->profiles.get_count(), curves + 2);
}

// eval_BLUR with f = 0 printed "-> inf A" and with f = -0.5 a negative radius; search blur took
// negative Gaussian radii.
TEST_F(FocusSearch, BlurFrequencyAndRadiiMustBePositive) {
  put("flat", 32, 32, [](int i, int j) { return 1.0 + 0.1 * std::cos(0.5 * i + 0.3 * j); });
  const int curves = form->profiles.get_count();
  for (const char* f : {"0", "-0.5"}) {
    answer({f, "300", "0.8"});
    respond_message(ui::mrOk, "\"");
    const std::string console = run({"Special", "Stem_get_focus", "eval_BLUR"});
    EXPECT_EQ(console.find("Blur radis"), std::string::npos) << console;
  }
  answer({"-2", "3", "1e-3", "0"});
  respond_message(ui::mrOk, "the minimum gauss radius must not be negative");
  run({"Special", "MEM", "search blur"});
  EXPECT_EQ(form->profiles.get_count(), curves);
}

TEST_F(FocusSearch, SeriesCommandsNeedASelection) {
  for (int k = 0; k < 3; k++) put("s", 32, 32, [k](int i, int j) { return 1.0 + std::sin(0.4 * i * (k + 1)) * std::cos(0.2 * j); });
  const int curves = form->profiles.get_count();
  arg1().set_roi(image_rect{4, 4, 23, 28});  // 19 pixels wide
  respond_message(ui::mrOk, "The selected area is too small");
  run({"Special", "Stem_get_focus", "STEM_defocus"});
  EXPECT_EQ(form->profiles.get_count(), curves);
  arg1().set_roi(image_rect{4, 4, 24, 28});  // exactly 20
  run({"Special", "Stem_get_focus", "STEM_defocus"});
  ASSERT_EQ(form->profiles.get_count(), curves + 2);
  EXPECT_EQ(curve_name(form->profiles.get_item(curves)), std::string("contr vs def"));

  arg1().set_roi(image_rect{4, 4, 20, 28});
  answer({"50"});
  run({"Special", "Stem_get_focus", "FFT_method"});
  ASSERT_EQ(form->profiles.get_count(), curves + 4);
  EXPECT_EQ(curve_name(form->profiles.get_item(curves + 2)), std::string("fft1 vs def"));
  EXPECT_EQ(form->profiles.get_item(curves + 2).get_len(), 3);

  // No region drawn (a region of no width) is every image whole, and Ok without an edit takes the
  // proposed step of 100 A. Over the whole transform the power sums to n times the image's own
  // (Parseval), and the zero frequency holds the square of its sum: their ratio is
  // n sum(f^2) / sum(f)^2, whatever the transform's scale.
  for (int k = 0; k < form->archive.count(); k++) form->archive.get_image(k).set_roi(image_rect{0, 0, 0, 0});
  arg1().set_roi(image_rect{4, 4, 4, 28});
  answer({});
  run({"Special", "Stem_get_focus", "FFT_method"});
  ASSERT_EQ(form->profiles.get_count(), curves + 6);
  const profili &power = form->profiles.get_item(curves + 4), &zero = form->profiles.get_item(curves + 5);
  ASSERT_EQ(power.get_len(), 3);
  for (int k = 0; k < 3; k++) {
    double s1 = 0, s2 = 0;
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 32; j++) {
        const double v = 1.0 + std::sin(0.4 * i * (k + 1)) * std::cos(0.2 * j);
        s1 += v;
        s2 += v * v;
      }
    EXPECT_DOUBLE_EQ(power.get_x(k), 100.0 * (k + 1));
    EXPECT_NEAR(power.get_y(k) / zero.get_y(k), 1024 * s2 / (s1 * s1), 1e-4 * 1024 * s2 / (s1 * s1)) << k;
  }

  run({"Special", "Stem_get_focus", "reflexes analysis"});
  EXPECT_EQ(form->pick_mode, 11);
}

}  // namespace

// The probe is built in A: the same points over 3.2 nm give the table 32 A and the same best
// defocus as over 32 A (1 nm = 10 A); an image whose axes are frequencies is refused, nothing
// changed.
TEST_F(FocusSearch, DefocusScanReadsTheImageInAngstrom) {
  put_blurred_points(32, 1.0);
  answer({"0", "2000", "1e-3", "0"});
  run({"Special", "MEM", "ME search focus"});
  const double best_in_a = form->param_table.get(1);
  // arg1 becomes the points again, labelled in `unit` over `extent`.
  auto points_in = [this](const char* unit, double extent) {
    for (int k = 0; k < form->archive.count(); k++)
      if (name_of(form->archive.get_image(k)) == "points") {
        form->archive.arg_index[0] = form->archive.index_of(&form->archive.get_image(k), 1);
        form->archive.arg_list[0] = 1;
      }
    immagini& points = arg1();
    ASSERT_EQ(name_of(points), "points");
    points.set_size(extent, extent);
    std::strcpy(points.unit_x, unit);
    std::strcpy(points.unit_y, unit);
  };
  points_in("nm", 3.2);
  form->param_table.set(52, 7.0f);
  answer({"0", "2000", "1e-3", "0"});
  run({"Special", "MEM", "ME search focus"});
  EXPECT_EQ(form->param_table.get(52), 32.0f);
  EXPECT_EQ(form->param_table.get(53), 32.0f);
  EXPECT_NEAR(form->param_table.get(1), best_in_a, 1e-3);

  points_in("1/A", 1.0);
  const int images = form->archive.count();
  const Param_cl before = form->param_table;
  respond_message(ui::mrOk, "not lengths");
  run({"Special", "MEM", "ME search focus"});
  EXPECT_EQ(form->archive.count(), images);
  for (int k = 0; k < 160; k++) EXPECT_EQ(form->param_table.get(k), before.get(k)) << k;
}

// With "MEM" each of the 21 deconvolutions of a scan runs the options' iteration count: a count whose
// scan exceeds the iterative deconvolutions' bound (4e8 pixel-iterations: 20000 x 21 x 32^2 = 4.3e8)
// is refused before any step, in both searches; 18000 (3.9e8) runs.
TEST_F(FocusSearch, MemScansAreHeldToTheDeconvolutionWorkBound) {
  put_blurred_points(32, 1.0);
  form->edit_options().nmemset = 20000;
  const int images = form->archive.count(), curves = form->profiles.get_count();
  answer({"0", "2000", "1e-3", "0"}, {-1, -1, 1});
  respond_message(ui::mrOk, "too long a deconvolution");
  const std::string focus = run({"Special", "MEM", "ME search focus"});
  answer({"0.5", "3", "1e-3", "0"}, {-1, -1, -1, 1});
  respond_message(ui::mrOk, "too long a deconvolution");
  const std::string blur = run({"Special", "MEM", "search blur"});
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
  EXPECT_EQ(count_of(focus + blur, "entropy at "), 0);
}
