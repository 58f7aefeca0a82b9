// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the Fourier transforms of images, the plan cache and the frequency masks.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/fft_plans.h"
#include "image/immagini.h"

namespace {

// Largest error relative to the largest value, for single precision.
constexpr double kTolerance = 2e-5;

using cplx = std::complex<double>;

// Checks the image Fourier transforms of both engines, chosen with immagini::set_fftw, against
// direct sums, against a plain library 2-D plan and against each other, and checks the names,
// units, extents, centre and display fields each variant sets. Results are compared through
// relative_difference, the worst complex error over the largest expected magnitude, with images
// read row by row into vectors indexed i * ny + j. The forward (minus) direction comes out scaled
// by 1/(rows*columns) and the backward (plus) direction unscaled, as the impulse and direct-sum
// tests show. Further tests drive the fft_plans cache, its wisdom file and its worker pool, the
// circle, square and radial frequency masks, and phase wrapping and unwrapping. The fixture sets
// the engine back to 1 after each test, and measured_planner restores the planner and the settings
// folder.
cplx at(const immagini& img, int i, int j) {
  return {img.re[i][j], img.type == 2 && img.im != nullptr ? img.im[i][j] : 0.0};
}

// Returns INFINITY as soon as any pixel holds NaN, so a NaN result fails every EXPECT_LT; when all
// expected values are zero the absolute worst error is returned unscaled.
double relative_difference(const immagini& a, const std::vector<cplx>& expected) {
  double largest = 0.0, worst = 0.0;
  for (const cplx& v : expected) largest = std::max(largest, std::abs(v));
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      cplx v = at(a, i, j);
      if (std::isnan(v.real()) || std::isnan(v.imag())) return INFINITY;
      worst = std::max(worst, std::abs(v - expected[static_cast<size_t>(i) * a.ny + j]));
    }
  return largest > 0 ? worst / largest : worst;
}

// Flattens an image in the same row-major order that relative_difference reads its expected
// vector.
std::vector<cplx> values(const immagini& img) {
  std::vector<cplx> v;
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) v.push_back(at(img, i, j));
  return v;
}

// A fixed seed gives the same values on every run; a complex image draws its real and imaginary
// parts alternately from one generator.
immagini random_image(int rows, int columns, int type, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  immagini img(rows, columns, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      img.re[i][j] = dist(gen);
      if (type == 2) img.im[i][j] = dist(gen);
    }
  return img;
}

// Restores the engine choice after each test.
class ImageFft : public testing::Test {
 protected:
  void TearDown() override { immagini::set_fftw(1); }
};

struct Shape {
  int rows, columns;
};
// The shapes cover square, tall, wide, non-power-of-two, single-row, single-column, single-pixel
// and larger images.
const Shape kShapes[] = {{8, 8}, {16, 4}, {4, 16}, {12, 10}, {1, 16}, {16, 1}, {1, 1}, {30, 20}};

}  // namespace

TEST_F(ImageFft, ImpulseGivesAConstantForEveryShapeAndEngine) {
  // Engine 1 and then engine 0 are run on every shape.
  for (int engine : {1, 0}) {
    immagini::set_fftw(engine);
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns << " fftw " << engine);
      immagini delta(s.rows, s.columns, 1);
      // A unit impulse at pixel (0, 0) transforms to a constant: 1/n forward, because that
      // direction is scaled, and 1 backward and in place with the plus sign.
      delta.re[0][0] = 1.0f;
      immagini forward;
      ASSERT_EQ(forward.fft_forward(delta), 0);
      EXPECT_EQ(forward.type, 2);
      // The result is complex, so its stored rows double.
      EXPECT_EQ(forward.rows_stored, 2 * s.rows);
      EXPECT_EQ(forward.nx, s.rows);
      EXPECT_EQ(forward.ny, s.columns);
      const double n = static_cast<double>(s.rows) * s.columns;
      EXPECT_LT(relative_difference(forward, std::vector<cplx>(n, cplx(1.0 / n, 0))), kTolerance);

      immagini backward;
      ASSERT_EQ(backward.fft_backward(delta), 0);
      EXPECT_LT(relative_difference(backward, std::vector<cplx>(n, cplx(1.0, 0))), kTolerance);

      // fft_inplace_plus turns the real copy into a complex image in place.
      immagini in_place(delta);
      ASSERT_EQ(in_place.fft_inplace_plus(), 0);
      EXPECT_EQ(in_place.type, 2);
      EXPECT_LT(relative_difference(in_place, std::vector<cplx>(n, cplx(1.0, 0))), kTolerance);
    }
  }
}

TEST_F(ImageFft, ForwardThenBackwardReturnsTheInput) {
  for (int engine : {1, 0}) {
    immagini::set_fftw(engine);
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns << " fftw " << engine);
      // A complex input checks both planes; the seed is the same for every shape.
      immagini input = random_image(s.rows, s.columns, 2, 11);
      immagini spectrum, back;
      ASSERT_EQ(spectrum.fft_forward(input), 0);
      ASSERT_EQ(back.fft_backward(spectrum), 0);
      EXPECT_LT(relative_difference(back, values(input)), kTolerance);

      // In place, minus then plus must also return the input: the 1/n of the minus direction
      // cancels the unscaled sum of the plus direction.
      immagini twice(input);
      ASSERT_EQ(twice.fft_inplace_minus(), 0);
      ASSERT_EQ(twice.fft_inplace_plus(), 0);
      EXPECT_LT(relative_difference(twice, values(input)), kTolerance);
    }
  }
}

TEST_F(ImageFft, TransformIsLinear) {
  // b is real, so only a contributes to the imaginary plane of mix.
  immagini a = random_image(24, 16, 2, 1), b = random_image(24, 16, 1, 2);
  const float alpha = 0.75f, beta = -2.5f;
  immagini mix(24, 16, 2);
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 16; j++) {
      mix.re[i][j] = alpha * a.re[i][j] + beta * b.re[i][j];
      mix.im[i][j] = alpha * a.im[i][j];
    }
  immagini fa, fb, fmix;
  fa.fft_forward(a);
  fb.fft_forward(b);
  fmix.fft_forward(mix);
  std::vector<cplx> expected;
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 16; j++) expected.push_back(double(alpha) * at(fa, i, j) + double(beta) * at(fb, i, j));
  EXPECT_LT(relative_difference(fmix, expected), kTolerance);
}

TEST_F(ImageFft, ShiftBecomesAPhaseRamp) {
  const int rows = 16, columns = 12, shift_r = 3, shift_c = 5;
  immagini x = random_image(rows, columns, 2, 5);
  immagini shifted(rows, columns, 2);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      // Shifting by 3 rows and 5 columns with wrap-around multiplies frequency (k, l) by exp(-2 pi
      // i (3k/16 + 5l/12)), the phase factor of the minus-sign forward transform.
      shifted.re[(i + shift_r) % rows][(j + shift_c) % columns] = x.re[i][j];
      shifted.im[(i + shift_r) % rows][(j + shift_c) % columns] = x.im[i][j];
    }
  immagini fx, fs;
  fx.fft_forward(x);
  fs.fft_forward(shifted);
  std::vector<cplx> expected;
  for (int k = 0; k < rows; k++)
    for (int l = 0; l < columns; l++) {
      double phase = -2 * M_PI * (double(shift_r) * k / rows + double(shift_c) * l / columns);
      expected.push_back(at(fx, k, l) * std::polar(1.0, phase));
    }
  EXPECT_LT(relative_difference(fs, expected), kTolerance);
}

TEST_F(ImageFft, ResultsMatchADirectSumWithTheStatedSigns) {
  const int rows = 6, columns = 5;
  immagini x = random_image(rows, columns, 2, 9);
  immagini minus, plus;
  // fft_forward must equal the sum over exp(-i angle) divided by rows*columns, and fft_backward
  // the sum over exp(+i angle) unscaled, both checked on a 6x5 image small enough for the
  // quadruple loop.
  minus.fft_forward(x);
  plus.fft_backward(x);
  std::vector<cplx> expect_minus, expect_plus;
  for (int k = 0; k < rows; k++)
    for (int l = 0; l < columns; l++) {
      cplx sm = 0, sp = 0;
      for (int m = 0; m < rows; m++)
        for (int n = 0; n < columns; n++) {
          double angle = 2 * M_PI * (double(m) * k / rows + double(n) * l / columns);
          sm += at(x, m, n) * std::polar(1.0, -angle);
          sp += at(x, m, n) * std::polar(1.0, angle);
        }
      expect_minus.push_back(sm / double(rows * columns));
      expect_plus.push_back(sp);
    }
  EXPECT_LT(relative_difference(minus, expect_minus), kTolerance);
  EXPECT_LT(relative_difference(plus, expect_plus), kTolerance);
}

TEST_F(ImageFft, BothEnginesAgree) {
  for (const Shape& s : {Shape{16, 16}, Shape{32, 8}, Shape{4, 64}, Shape{2, 2}}) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns);
    immagini x = random_image(s.rows, s.columns, 2, 21);
    immagini library_minus, own_minus, library_plus, own_plus;
    // The minus direction is compared as fft_fftw against ifft_own and the plus direction as
    // idft_fftw against fft_own, so the own engine's names run opposite to the library's.
    ASSERT_EQ(library_minus.fft_fftw(x), 0);
    ASSERT_EQ(own_minus.ifft_own(x), 0);
    ASSERT_EQ(library_plus.idft_fftw(x), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(own_plus.fft_own(x), 0);
    // fft_own prints the text old FFT with no newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "old FFT");
    EXPECT_LT(relative_difference(own_minus, values(library_minus)), kTolerance);
    EXPECT_LT(relative_difference(own_plus, values(library_plus)), kTolerance);

    // In place, only the plus direction is compared between the engines.
    immagini in_place_library(x), in_place_own(x);
    in_place_library.fft_fftw_inplace_plus();
    in_place_own.fft_own_inplace_plus();
    EXPECT_LT(relative_difference(in_place_own, values(in_place_library)), kTolerance);
  }
}

TEST_F(ImageFft, SizesThatAreNotPowersOfTwoGoToTheLibrary) {
  // 300 and 200 are not powers of two, which the own engine refuses, yet both calls succeed with
  // engine 0 selected, so they go to the library.
  immagini::set_fftw(0);
  immagini x = random_image(300, 200, 1, 2);
  x.set_name("x");
  immagini forward, backward;
  testing::internal::CaptureStdout();
  ASSERT_EQ(forward.fft_forward(x), 0);
  ASSERT_EQ(backward.fft_backward(x), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the own engine never started
  // Both directions name their result fft of x on this path, while a direct idft_fftw call uses
  // the idft prefix, as the long-name test shows.
  EXPECT_STREQ(forward.name, "fft of x");
  EXPECT_STREQ(backward.name, "fft of x");
  // 600 stored rows: 300 real and 300 imaginary.
  EXPECT_EQ(forward.rows_stored, 600);
}

TEST_F(ImageFft, CachedPlanGivesTheNumbersOfAFreshPlan) {
  const int rows = 48, columns = 40;
  immagini x = random_image(rows, columns, 2, 3);
  immagini first, second;
  first.fft_fftw(x);
  // The count after the first call includes the plan it made; an equal count after the second
  // shows the plan was reused rather than made again.
  const size_t plans = fft_plans::cached_plan_count();
  second.fft_fftw(x);
  EXPECT_EQ(fft_plans::cached_plan_count(), plans);  // the second call reused the plan

  const size_t n = size_t(rows) * columns;
  fftwf_complex* data = fftwf_alloc_complex(n);
  fftwf_complex* scratch = fftwf_alloc_complex(n);
  // The thread count follows the same 128x128 rule, so the fresh plan is built with the thread
  // setting the exact comparison below relies on.
  fftwf_plan_with_nthreads(rows * columns < 128 * 128 ? 1 : fft_plans::machine_threads());
  // The plan is made on scratch and run on data through fftwf_execute_dft, which needs both arrays
  // allocated alike, as fftwf_alloc_complex gives.
  fftwf_plan fresh = fftwf_plan_dft_2d(rows, columns, scratch, scratch, FFTW_FORWARD, FFTW_ESTIMATE);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      data[i * columns + j][0] = x.re[i][j];
      data[i * columns + j][1] = x.im[i][j];
    }
  fftwf_execute_dft(fresh, data, data);
  // Each value is scaled by the float 1/n and compared with !=, so the cached path must match bit
  // for bit.
  const float scale = static_cast<float>(1.0 / n);
  int differing = 0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      differing += second.re[i][j] != data[i * columns + j][0] * scale;
      differing += second.im[i][j] != data[i * columns + j][1] * scale;
    }
  EXPECT_EQ(differing, 0);
  fftwf_destroy_plan(fresh);
  fftwf_free(data);
  fftwf_free(scratch);
}

// A command takes a backward and a forward plan and then runs both: the second taken from a full
// cache must not free the first (a full cache used to drop every plan, so GS ran a freed plan).
TEST_F(ImageFft, FullPlanCacheKeepsThePlansJustTaken) {
  fft_plans::clear();
  // 63 distinct forward plans of 2 x 2 up to 2 x 64 fill the cache to one short of 64.
  for (int k = 0; k < 63; k++) ASSERT_NE(fft_plans::plan_2d(2, 2 + k, FFTW_FORWARD, true, 1), nullptr);
  ASSERT_EQ(fft_plans::cached_plan_count(), 63u);
  fftwf_plan backward = fft_plans::plan_2d(3, 5, FFTW_BACKWARD, true, 1);  // the 64th
  fftwf_plan forward = fft_plans::plan_2d(3, 5, FFTW_FORWARD, true, 1);    // finds the cache full
  ASSERT_NE(forward, nullptr);
  const size_t after = fft_plans::cached_plan_count();
  // Making room drops plans, fewer than 64 remain, and the backward plan just taken is still among
  // them.
  EXPECT_LT(after, 64u);
  // Asking again for the backward plan returns the same pointer and adds no entry.
  EXPECT_EQ(fft_plans::plan_2d(3, 5, FFTW_BACKWARD, true, 1), backward);
  EXPECT_EQ(fft_plans::cached_plan_count(), after);  // still cached: the pointer is the live plan
  // Both run: an impulse gives ones, and back gives the impulse times the size.
  fftwf_complex* data = fftwf_alloc_complex(15);
  // Forward then backward, both unscaled, multiply the impulse by 15 = 3 x 5, and every other
  // point returns to 0.
  for (int k = 0; k < 15; k++) data[k][0] = data[k][1] = 0;
  data[0][0] = 1;
  fftwf_execute_dft(forward, data, data);
  fftwf_execute_dft(backward, data, data);
  EXPECT_FLOAT_EQ(data[0][0], 15.0f);
  EXPECT_FLOAT_EQ(data[7][0], 0.0f);
  fftwf_free(data);
  fft_plans::clear();
}

TEST_F(ImageFft, PlanCacheKeepsOnePlanPerKey) {
  // The dimensions, the direction and the boolean argument each separate plans: the repeat returns
  // a, and the three variants add entries, 4 in all.
  fft_plans::clear();
  fftwf_plan a = fft_plans::plan_3d(4, 6, 8, FFTW_FORWARD, true, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(fft_plans::plan_3d(4, 6, 8, FFTW_FORWARD, true, 2), a);
  EXPECT_NE(fft_plans::plan_3d(4, 6, 8, FFTW_BACKWARD, true, 2), a);
  EXPECT_NE(fft_plans::plan_3d(4, 6, 8, FFTW_FORWARD, false, 2), a);
  EXPECT_NE(fft_plans::plan_2d(4, 48, FFTW_FORWARD, true, 2), a);
  EXPECT_EQ(fft_plans::cached_plan_count(), 4u);
  // A zero dimension gives no plan.
  EXPECT_EQ(fft_plans::plan_2d(0, 8, FFTW_FORWARD, true, 1), nullptr);

  // An impulse through the cached 3-D plan gives ones everywhere (unscaled).
  const size_t n = 4 * 6 * 8;
  // work_buffer hands out a buffer for n complex values to run the cached plan on.
  fftwf_complex* data = fft_plans::work_buffer(n);
  ASSERT_NE(data, nullptr);
  for (size_t k = 0; k < n; k++) data[k][0] = data[k][1] = 0.0f;
  data[0][0] = 1.0f;
  fftwf_execute_dft(a, data, data);
  for (size_t k = 0; k < n; k++) {
    EXPECT_FLOAT_EQ(data[k][0], 1.0f);
    EXPECT_FLOAT_EQ(data[k][1], 0.0f);
  }
}

TEST_F(ImageFft, MeasuredPlansKeepTheirWisdomInTheSettingsFolder) {
  // The test's own folder stands in for the user's settings folder.
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied first, since the pointer getenv returned may not survive the setenv
  // below.
  const std::string saved = old_config != nullptr ? old_config : "";
  setenv("XDG_CONFIG_HOME", std::filesystem::current_path().c_str(), 1);
  // wisdom_file lies in a fixed subfolder of XDG_CONFIG_HOME, here the current folder.
  const std::filesystem::path file = std::filesystem::current_path() / "marvitel" / "fftwf_wisdom";
  ASSERT_EQ(fft_plans::wisdom_file(), file);

  const int rows = 24, columns = 20;
  immagini x = random_image(rows, columns, 2, 5);
  immagini estimated, measured;
  fft_plans::clear();
  ASSERT_EQ(estimated.fft_fftw(x), 0);
  EXPECT_FALSE(std::filesystem::exists(file));  // the estimate planner neither reads nor writes wisdom

  fft_plans::clear();
  // The library's wisdom in memory is forgotten, so the plan is really measured and its wisdom
  // then written to the file.
  fftwf_forget_wisdom();
  fft_plans::set_planner(fft_plans::planner::measure);
  ASSERT_EQ(measured.fft_fftw(x), 0);
  // Another algorithm may round differently, in the last bits only.
  EXPECT_LT(relative_difference(measured, values(estimated)), 1e-6);
  // Measuring writes the wisdom file.
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_GT(std::filesystem::file_size(file), 0u);

  // A later run plans the size from the file alone, without measuring.
  fft_plans::clear();
  fftwf_forget_wisdom();
  // Measured transforms go by rows and columns: the row transform is one of the plans kept.
  fftwf_complex* scratch = fftwf_alloc_complex(size_t(rows) * columns);
  fftwf_plan_with_nthreads(1);
  // With FFTW_WISDOM_ONLY the library plans only from wisdom it already holds: null before
  // loading, a plan once load_wisdom has read the file.
  EXPECT_EQ(fftwf_plan_dft_1d(columns, scratch, scratch, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY), nullptr);
  EXPECT_TRUE(fft_plans::load_wisdom());
  fftwf_plan known = fftwf_plan_dft_1d(columns, scratch, scratch, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  EXPECT_NE(known, nullptr);
  if (known != nullptr) fftwf_destroy_plan(known);
  fftwf_free(scratch);

  // Planner, cache, wisdom and the settings variable are reset so later tests start with the
  // estimate planner.
  fft_plans::set_planner(fft_plans::planner::estimate);
  fft_plans::clear();
  fftwf_forget_wisdom();
  if (old_config != nullptr)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ImageFft, EmptyImageIsRefused) {
  // An image with zero rows is refused with -1 by both the forward and the in-place transform, and
  // the target keeps its default 2 rows.
  immagini empty(0, 4, 1), result;
  testing::internal::CaptureStdout();
  EXPECT_EQ(result.fft_forward(empty), -1);
  EXPECT_EQ(empty.fft_inplace_minus(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot transform an empty image"), std::string::npos);
  EXPECT_EQ(result.nx, 2);
}

TEST_F(ImageFft, VariantsSetNamesDisplayStateAndCalibration) {
  immagini src = random_image(256, 128, 1, 4);
  src.set_name("src");
  src.set_size(10.0, 20.0);
  std::strcpy(src.unit_y, "nm");
  src.set_param(3.0f, 11);
  src.contrast_mode = 2;

  struct Case {
    const char* label;
    int fftw;
    int (immagini::*op)(const immagini&);
    const char* name;
    int centred, log_display, component, contrast_mode;
    bool centre_set;
  };
  // Only forward own keeps the target's contrast mode 7, shows component 0 instead of 2 and is
  // named ifft; the backward variants set centred and log_display.
  const Case cases[] = {
      {"forward fftw", 1, &immagini::fft_forward, "fft of src", 0, 0, 2, 0, true},
      {"backward fftw", 1, &immagini::fft_backward, "fft of src", 1, 1, 2, 0, true},
      {"forward own", 0, &immagini::fft_forward, "ifft of src", 0, 0, 0, 7, true},
      {"backward own", 0, &immagini::fft_backward, "fft of src", 1, 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    immagini::set_fftw(c.fftw);
    immagini result;
    // The target starts with contrast_mode 7 and centred 5, so each case shows whether a variant
    // sets or keeps them.
    result.contrast_mode = 7;
    result.centred = 5;
    testing::internal::CaptureStdout();
    int status = (result.*c.op)(src);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    // Only the backward transform on the own engine, the fft_own path, prints old FFT.
    EXPECT_EQ(out == "old FFT", std::string(c.name) == "fft of src" && c.fftw == 0);
    EXPECT_STREQ(result.name, c.name);
    EXPECT_EQ(result.centred, c.centred);
    EXPECT_EQ(result.log_display, c.log_display);
    EXPECT_EQ(result.component, c.component);
    EXPECT_EQ(result.contrast_mode, c.contrast_mode);
    EXPECT_EQ(result.params[11], 3.0f);
    // Each extent becomes pixels over length: 256/10 = 25.6 and 128/20 = 6.4.
    EXPECT_DOUBLE_EQ(result.size_x, 25.6);
    EXPECT_DOUBLE_EQ(result.size_y, 6.4);
    if (c.centre_set) {
      EXPECT_EQ(result.centre[0], 64.5f);  // x (column) first
      // 128.5 is 256/2 + 0.5 for the rows, as 64.5 is 128/2 + 0.5 for the columns.
      EXPECT_EQ(result.centre[1], 128.5f);
      EXPECT_STREQ(result.unit_x, "1/A");
      EXPECT_STREQ(result.unit_y, "1/nm");  // every length unit turns into its reciprocal
    } else {
      EXPECT_EQ(result.centre[0], 0.0f);
      EXPECT_STREQ(result.unit_x, "A");
    }
  }
}

// Lengths become frequencies and back: a transform of an image in "1/A" is in "A" again, with the
// extent it started from (8 x 4 pixels over 16 x 2 A: 0.5 and 2 1/A, then 16 and 2 A).
TEST_F(ImageFft, TransformBackFromReciprocalUnitsIsInAngstrom) {
  immagini src(8, 4, 1);
  src.set_size(16, 2);
  std::strcpy(src.unit_x, "A");
  std::strcpy(src.unit_y, "A");
  immagini forward, back;
  ASSERT_EQ(forward.fft_fftw(src), 0);
  EXPECT_STREQ(forward.unit_x, "1/A");
  EXPECT_STREQ(forward.unit_y, "1/A");
  // 0.5 = 8/16 and 2 = 4/2, pixels over extent.
  EXPECT_DOUBLE_EQ(forward.size_x, 0.5);
  EXPECT_DOUBLE_EQ(forward.size_y, 2);
  // The inverse divides back: 8/0.5 = 16 and 4/2 = 2.
  ASSERT_EQ(back.idft_fftw(forward), 0);
  EXPECT_STREQ(back.unit_x, "A");
  EXPECT_STREQ(back.unit_y, "A");
  EXPECT_DOUBLE_EQ(back.size_x, 16);
  EXPECT_DOUBLE_EQ(back.size_y, 2);
}

TEST_F(ImageFft, InPlaceVariantsSetTheirDisplayState) {
  struct Case {
    const char* label;
    int (immagini::*op)();
    int log_display, contrast_mode;
    bool centre_set;
  };
  // The in-place variants differ in display state: only own plus sets log_display, and only fftw
  // plus and own minus set contrast mode 1.
  const Case cases[] = {
      {"fftw minus", &immagini::fft_fftw_inplace_minus, 0, 0, true},
      {"fftw plus", &immagini::fft_fftw_inplace_plus, 0, 1, true},
      {"own minus", &immagini::fft_own_inplace_minus, 0, 1, true},
      {"own plus", &immagini::fft_own_inplace_plus, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    immagini img = random_image(8, 16, 1, 8);
    img.set_name("kept");
    img.set_param(4.0f, 20);
    img.centred = 1;
    img.contrast_mode = 2;
    ASSERT_EQ((img.*c.op)(), 0);
    EXPECT_EQ(img.type, 2);
    // 8 rows become 16 stored rows once the imaginary plane is added.
    EXPECT_EQ(img.rows_stored, 16);
    EXPECT_STREQ(img.name, "kept");
    EXPECT_EQ(img.centred, 1);
    // Every in-place variant shows component 2, and none renames the image or changes centred.
    EXPECT_EQ(img.component, 2);
    EXPECT_EQ(img.log_display, c.log_display);
    EXPECT_EQ(img.contrast_mode, c.contrast_mode);
    EXPECT_EQ(img.params[20], 4.0f);
    EXPECT_TRUE(img.size_x.in_pixels());  // an image in pixel units has its transform in pixel units
    EXPECT_EQ(img.centre[0], c.centre_set ? 8.5f : 0.0f);  // x: the middle of the 16 columns
  }
}

// A transform and its inverse in place, on either engine and in either order, bring an image in
// "A" back to "A" with its extent and its origin at pixel (0, 0); the transform between reads in
// "1/A" from the middle.
TEST_F(ImageFft, InPlacePairsBringUnitsAndOriginBack) {
  for (const int fftw : {0, 1})
    for (const bool plus_first : {true, false}) {
      SCOPED_TRACE(std::to_string(fftw) + (plus_first ? " plus first" : " minus first"));
      immagini::set_fftw(fftw);
      immagini img = random_image(8, 16, 1, 3);
      img.set_size(12.0, 7.5);
      testing::internal::CaptureStdout();
      ASSERT_EQ(plus_first ? img.fft_inplace_plus() : img.fft_inplace_minus(), 0);
      EXPECT_STREQ(img.unit_x, "1/A");
      EXPECT_STREQ(img.unit_y, "1/A");
      // 8.5 is 16/2 + 0.5 columns, the centre of the transformed image.
      EXPECT_EQ(img.centre[0], 8.5f);
      ASSERT_EQ(plus_first ? img.fft_inplace_minus() : img.fft_inplace_plus(), 0);
      testing::internal::GetCapturedStdout();
      EXPECT_STREQ(img.unit_x, "A");
      EXPECT_STREQ(img.unit_y, "A");
      // NEAR rather than EQ, since each extent goes through a reciprocal and back.
      EXPECT_NEAR(img.size_x, 12.0, 1e-9);
      EXPECT_NEAR(img.size_y, 7.5, 1e-9);
      EXPECT_EQ(img.centre[0], 0.0f);
      EXPECT_EQ(img.centre[1], 0.0f);
    }
}

TEST_F(ImageFft, LongNamesAreCutBeforeFormatting) {
  immagini src(4, 4, 1);
  std::string long_name(115, 'n');
  src.set_name(long_name.c_str());
  immagini forward, backward;
  forward.fft_fftw(src);
  backward.idft_fftw(src);
  // The longest kept name leaves room only for the prefix: 7 characters of "fft of " plus 108 make
  // 115, as do 8 of "idft of " plus 107.
  EXPECT_EQ(std::string(forward.name), "fft of " + std::string(108, 'n'));
  EXPECT_EQ(std::string(backward.name), "idft of " + std::string(107, 'n'));
}

TEST_F(ImageFft, OwnEngineRefusesSizesItCannotDoWithoutChange) {
  immagini::set_fftw(0);
  for (const Shape& s : {Shape{12, 8}, Shape{1, 16}, Shape{16, 1}}) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns);
    immagini img = random_image(s.rows, s.columns, 1, 6);
    const float first = img.re[0][0];
    immagini target;
    testing::internal::CaptureStdout();
    // 12 rows and single-row or single-column images are refused with -1 by every own-engine call,
    // and neither the image nor the target changes.
    EXPECT_EQ(target.fft_own(img), -1);
    EXPECT_EQ(target.ifft_own(img), -1);
    EXPECT_EQ(img.fft_own_inplace_minus(), -1);
    EXPECT_EQ(img.fft_own_inplace_plus(), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(img.type, 1);
    EXPECT_EQ(img.re[0][0], first);
    EXPECT_EQ(target.nx, 2);
    EXPECT_STREQ(target.name, "");
  }
}

TEST_F(ImageFft, TransformIntoItselfUsesTheSourceValues) {
  immagini img = random_image(8, 8, 2, 12);
  immagini copy(img);
  immagini expected;
  expected.fft_forward(copy);
  // img is both source and target, so the result must match the transform of a copy taken
  // beforehand.
  img.fft_forward(img);
  EXPECT_LT(relative_difference(img, values(expected)), 1e-7);
}

TEST(ImageFrequencyMasks, CircleAndSquareMasks) {
  immagini img(8, 8, 2);
  auto fill = [&img] {
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) img.re[i][j] = img.im[i][j] = 1.0f;
  };
  auto count = [&img] {
    int n = 0;
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) n += img.re[i][j] != 0.0f || img.im[i][j] != 0.0f;
    return n;
  };
  const int origin[2] = {0, 0};
  fill();
  // Radius 1 with the third argument 2 zeroes nothing.
  img.mask_circle(origin, 1.0f, 2);
  EXPECT_EQ(count(), 64);
  // Radius 0 with the third argument 1 keeps only the origin pixel.
  img.mask_circle(origin, 0.0f, 1);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(img.re[0][0], 1.0f);

  // Pixel units of 1/8: radius 2.5/8 keeps the 21 points within 2.5 pixels of the origin, which
  // wraps around the edges (centred frequencies).
  fill();
  img.mask_circle(origin, 2.5f / 8, 1);
  EXPECT_EQ(count(), 21);
  // re[7][7] lies one row and one column before the origin once the edges wrap: (-1, -1).
  EXPECT_EQ(img.re[7][7], 1.0f);
  fill();
  // The third argument 0 keeps the complement, zeroing the 21 points inside.
  img.mask_circle(origin, 2.5f / 8, 0);
  EXPECT_EQ(count(), 64 - 21);

  fill();
  const int corner[2] = {7, 1};
  // Half-width 1/8 is one pixel, so the 3x3 block around row 7, column 1 is kept, its rows
  // wrapping to 0: (6, 0) and (0, 2) are two of its corners.
  img.mask_square(corner, 1.0f / 8, 1);
  EXPECT_EQ(count(), 9);
  EXPECT_EQ(img.re[6][0], 1.0f);
  EXPECT_EQ(img.re[0][2], 1.0f);
}

TEST(ImageFrequencyMasks, RadialFilterSparesTheThreshold) {
  immagini img(8, 8, 1);
  img.set_size(8.0, 8.0);  // one length unit per pixel
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) img.re[i][j] = 1.0f;
  const float centre[2] = {0.9f, 0.2f};  // cut to the origin
  // Pixels farther than the threshold 2 from the origin take w/r, 2/3 at row 3 and 2/sqrt(32) at
  // (4, 4); pixels at or inside it stay 1.
  img.filter_radial([](float r, float w) { return w / r; }, centre, 2.0f);
  EXPECT_EQ(img.re[0][0], 1.0f);
  EXPECT_EQ(img.re[2][0], 1.0f);   // exactly at the threshold
  EXPECT_EQ(img.re[0][6], 1.0f);   // column 6 is -2
  EXPECT_FLOAT_EQ(img.re[3][0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(img.re[4][4], 2.0f / std::sqrt(32.0f));
}

TEST(ImagePhase, WrapAddsTwoPiToNegativeValues) {
  immagini img(3, 3, 1);
  img.re[0][0] = -1.0f;
  img.re[0][1] = 0.0f;
  img.re[1][1] = NAN;
  img.re[2][2] = -0.5f;
  // A 2x2 region at the origin; pixel (2, 2) lies outside it.
  img.set_roi(image_rect{0, 0, 2, 2});
  // wrap_2pi(1) adds 2 pi to negative values inside the region only, leaves 0 and NaN as they are
  // and sets the name checked below; wrap_2pi(0) reaches the rest of the image.
  img.wrap_2pi(1);
  EXPECT_EQ(img.re[0][0], static_cast<float>(6.28318530717958 - 1));
  EXPECT_EQ(img.re[0][1], 0.0f);
  EXPECT_TRUE(std::isnan(img.re[1][1]));
  EXPECT_EQ(img.re[2][2], -0.5f);  // outside the region
  EXPECT_STREQ(img.name, "unwtwopi");
  img.wrap_2pi(0);
  EXPECT_FLOAT_EQ(img.re[2][2], 6.28318530717958f - 0.5f);
}

TEST(ImagePhase, UnwrapRowsRemovesJumpsAlongAndAcross) {
  // A linear phase ramp wrapped into (-pi, pi].
  const int rows = 6, columns = 10;
  immagini wrapped(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      // Steps of 0.9 per row and 0.7 per column are both below pi, so each jump above the
      // threshold comes from wrapping alone.
      double v = 0.9 * i + 0.7 * j - 2.0;
      // std::remainder brings each value into [-pi, pi].
      wrapped.re[i][j] = static_cast<float>(std::remainder(v, 2 * M_PI));
    }
  immagini result(wrapped);
  testing::internal::CaptureStdout();
  // unwrap_rows writes the unwrapped phase of wrapped into result with pi as the jump threshold,
  // printing values such as w[0]= along the way.
  result.unwrap_rows(wrapped, static_cast<float>(M_PI));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("w[0]="), std::string::npos);
  // Unwrapping holds only up to a constant, so each pixel is compared relative to re[0][0].
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++)
      EXPECT_NEAR(result.re[i][j] - result.re[0][0], 0.9 * i + 0.7 * j, 1e-4) << i << "," << j;
}

namespace {

// Measured plans for one test, their wisdom kept in the test's folder; the estimate planner and
// the settings folder are restored afterwards.
class measured_planner {
 public:
  // The old XDG_CONFIG_HOME is saved before setenv, and the cache is cleared so every plan in the
  // test is made by the measure planner.
  measured_planner() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("XDG_CONFIG_HOME", std::filesystem::current_path().c_str(), 1);
    fft_plans::clear();
    fft_plans::set_planner(fft_plans::planner::measure);
  }
  // Undoes the constructor: estimate planner, empty cache, no wisdom in memory, then the old
  // XDG_CONFIG_HOME or none.
  ~measured_planner() {
    fft_plans::set_planner(fft_plans::planner::estimate);
    fft_plans::clear();
    fftwf_forget_wisdom();
    if (had_)
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

// A plane wave exp(+-2 pi i (k m / rows + l n / columns)).
immagini plane_wave(int rows, int columns, int k, int l, double sign) {
  immagini w(rows, columns, 2);
  for (int m = 0; m < rows; m++)
    for (int n = 0; n < columns; n++) {
      // k and l pick the frequency; sign +1 puts all the weight in bin (k, l) of the forward
      // transform.
      const double a = sign * 2 * M_PI * (double(k) * m / rows + double(l) * n / columns);
      w.re[m][n] = static_cast<float>(std::cos(a));
      w.im[m][n] = static_cast<float>(std::sin(a));
    }
  return w;
}

}  // namespace

// Measured plans transform rows and blocks of columns on the machine's threads (odd column counts
// take a 2-D plan); every shape, source kind and placement must give the direct sum's numbers.
TEST_F(ImageFft, MeasuredTransformsMatchADirectSum) {
  measured_planner measured;
  // 12 x 9 has the odd column count that takes the 2-D plan; 16 x 2 and 2 x 34 are thin shapes.
  const Shape shapes[] = {{24, 40}, {6, 10}, {16, 2}, {12, 9}, {2, 34}};
  for (const Shape& s : shapes)
    for (int type : {1, 2}) {
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns << " type " << type);
      immagini x = random_image(s.rows, s.columns, type, 31);
      std::vector<cplx> expect_minus, expect_plus;
      for (int k = 0; k < s.rows; k++)
        for (int l = 0; l < s.columns; l++) {
          cplx sm = 0, sp = 0;
          for (int m = 0; m < s.rows; m++)
            for (int n = 0; n < s.columns; n++) {
              const double angle = 2 * M_PI * (double(m) * k / s.rows + double(n) * l / s.columns);
              sm += at(x, m, n) * std::polar(1.0, -angle);
              sp += at(x, m, n) * std::polar(1.0, angle);
            }
          // Same kernels and scaling as the direct-sum test above.
          expect_minus.push_back(sm / double(s.rows * s.columns));
          expect_plus.push_back(sp);
        }
      immagini minus, plus;
      ASSERT_EQ(minus.fft_fftw(x), 0);
      ASSERT_EQ(plus.idft_fftw(x), 0);
      EXPECT_LT(relative_difference(minus, expect_minus), kTolerance);
      EXPECT_LT(relative_difference(plus, expect_plus), kTolerance);
      // The in-place variants must give the same numbers as the out-of-place ones.
      immagini in_place_minus(x), in_place_plus(x);
      ASSERT_EQ(in_place_minus.fft_fftw_inplace_minus(), 0);
      ASSERT_EQ(in_place_plus.fft_fftw_inplace_plus(), 0);
      EXPECT_LT(relative_difference(in_place_minus, expect_minus), kTolerance);
      EXPECT_LT(relative_difference(in_place_plus, expect_plus), kTolerance);
    }
}

// Large enough to be shared among threads: a plane wave goes to one frequency of value 1 (forward,
// scaled) or rows x columns (backward), and a random image agrees with a 2-D plan of the library.
TEST_F(ImageFft, MeasuredThreadedTransformsKeepMagnitudes) {
  measured_planner measured;
  const int rows = 256, columns = 200;
  // k and l lie inside 256 and 200, so the wave's single bin is 37 * 200 + 151 = 7551 in row-major
  // order.
  const int k = 37, l = 151;
  immagini wave = plane_wave(rows, columns, k, l, 1.0);
  immagini spectrum;
  ASSERT_EQ(spectrum.fft_fftw(wave), 0);
  std::vector<cplx> expected(size_t(rows) * columns, 0.0);
  expected[size_t(k) * columns + l] = 1.0;
  EXPECT_LT(relative_difference(spectrum, expected), 1e-5);
  // The conjugate wave goes to the same bin under the unscaled plus transform, with value 256 *
  // 200 = 51200.
  immagini down = plane_wave(rows, columns, k, l, -1.0);
  ASSERT_EQ(down.fft_fftw_inplace_plus(), 0);
  expected[size_t(k) * columns + l] = double(rows) * columns;
  EXPECT_LT(relative_difference(down, expected), 1e-5);

  immagini x = random_image(rows, columns, 2, 8);
  immagini ours;
  ASSERT_EQ(ours.fft_fftw(x), 0);
  const size_t n = size_t(rows) * columns;
  fftwf_complex* data = fftwf_alloc_complex(n);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) data[i * columns + j][0] = x.re[i][j], data[i * columns + j][1] = x.im[i][j];
  fftwf_plan plan = fftwf_plan_dft_2d(rows, columns, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  fftwf_execute(plan);
  std::vector<cplx> library;
  // Dividing by n applies the forward scaling that fft_fftw gives its result.
  for (size_t p = 0; p < n; p++) library.emplace_back(data[p][0] / double(n), data[p][1] / double(n));
  fftwf_destroy_plan(plan);
  fftwf_free(data);
  // 1e-6 allows the two plans to round apart in the last bits.
  EXPECT_LT(relative_difference(ours, library), 1e-6);
}

// Every index in [0, tasks) must run exactly once, for any thread count from 1 to 8, with zero
// tasks and with more tasks than threads.
TEST(FftWorkers, EveryTaskRunsOnceAndNestedCallsRunInline) {
  for (int threads : {1, 2, 3, 8}) {
    for (int tasks : {0, 1, 5, 64}) {
      // Atomic counters, since tasks may run on several threads at once.
      std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
      fft_plans::parallel_for(tasks, threads, [&](int k) { runs[static_cast<size_t>(k)]++; });
      for (int k = 0; k < tasks; k++) EXPECT_EQ(runs[static_cast<size_t>(k)].load(), 1) << threads << " " << tasks;
    }
  }
  // A task that starts another batch gets it done on its own thread, with no wait for the workers.
  std::atomic<int> inner{0};
  // 4 outer tasks each run 3 inner ones, 12 runs in all.
  fft_plans::parallel_for(4, 4, [&](int) { fft_plans::parallel_for(3, 4, [&](int) { inner++; }); });
  EXPECT_EQ(inner.load(), 12);
  // machine_threads reports at least one thread.
  EXPECT_GE(fft_plans::machine_threads(), 1);
}
