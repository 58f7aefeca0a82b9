// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the pointwise image functions, complex builders, synthetic images and phase ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "profile/profili.h"

namespace {

// A one-row real image holding the given values.
immagini row_of(const std::vector<float>& values, const char* name = "src") {
  // A real image of one row, so that a value list maps straight onto columns and element j is
  // pixel (0, j).
  immagini img(1, static_cast<int>(values.size()), 1);
  for (size_t j = 0; j < values.size(); j++) img.re[0][j] = values[j];
  // The functions under test build the result's name from this name, as in "sqrt(src)".
  img.set_name(name);
  return img;
}

std::string stop_capture() {
  // Output still held in the stdout buffer is flushed first; otherwise it could miss the capture
  // and the comparison would fail.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(PointwiseFunctions, SquareRootOfNegativeAndComplexValues) {
  immagini r;
  // A negative real value has an imaginary root, so the result is complex (type 2): -9 becomes 0 +
  // 3i.
  r.sqrt_of(row_of({4.0f, -9.0f}));
  ASSERT_EQ(r.type, 2);
  EXPECT_FLOAT_EQ(r.re[0][0], 2.0f);
  EXPECT_FLOAT_EQ(r.im[0][0], 0.0f);
  EXPECT_FLOAT_EQ(r.re[0][1], 0.0f);
  EXPECT_FLOAT_EQ(r.im[0][1], 3.0f);
  EXPECT_STREQ(r.name, "sqrt(src)");

  immagini c(1, 1, 2);
  c.re[0][0] = -4.0f;
  c.im[0][0] = 0.0f;
  r.sqrt_of(c);
  // The root of -4 + 0i is checked with a tolerance on the real part, which need not come out as
  // exactly 0.
  EXPECT_NEAR(r.re[0][0], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(r.im[0][0], 2.0f);

  // The same destination becomes real again when every input value is non-negative, so the result
  // type follows the values and not the previous state.
  r.sqrt_of(row_of({0.0f, 16.0f}));
  EXPECT_EQ(r.type, 1);
  EXPECT_FLOAT_EQ(r.re[0][1], 4.0f);
}

TEST(PointwiseFunctions, RealValuedRulesTable) {
  struct Case {
    const char* what;
    void (*apply)(immagini& dst, const immagini& src);
    float in, out;
  };
  // A peak of width 1 centred at 0.5 is expected to give exp(-1) at 1.5 and to be cut to 0 at 2.
  const float e1 = std::exp(-1.0f);
  const Case cases[] = {
      {"step at 0", [](immagini& d, const immagini& s) { d.step_of(s); }, 0.0f, 1.0f},
      {"step below 0", [](immagini& d, const immagini& s) { d.step_of(s); }, -0.1f, 0.0f},
      {"peak centre", [](immagini& d, const immagini& s) { d.peak_of(s, 1.0); }, 0.5f, 1.0f},
      {"peak at 1.5", [](immagini& d, const immagini& s) { d.peak_of(s, 1.0); }, 1.5f, e1},
      {"peak cut", [](immagini& d, const immagini& s) { d.peak_of(s, 1.0); }, 2.0f, 0.0f},
      {"log clipped", [](immagini& d, const immagini& s) { d.log_clipped(s, 0.5); }, 0.2f, 0.5f},
      {"log above", [](immagini& d, const immagini& s) { d.log_clipped(s, 0.5); }, std::exp(2.0f), 2.0f},
      // numpy: arcsin(-1) = -pi/2 exactly (the clamp to -0.999999 gave -1.56937).
      {"asin at -1", [](immagini& d, const immagini& s) { d.asin_of(s); }, -1.0f, -1.5707963267948966f},
      {"cos", [](immagini& d, const immagini& s) { d.cos_of(s); }, 0.0f, 1.0f},
      {"sin scaled", [](immagini& d, const immagini& s) { d.sin_of(s, 0.5); }, 3.14159265f, 1.0f},
      {"mod 2pi", [](immagini& d, const immagini& s) { d.mod_2pi(s); }, -1.57079625f, 0.75f},
  };
  // In "mod 2pi", -pi/2 wraps to 3pi/2, and 3pi/2 over 2pi gives the expected 0.75.
  for (const Case& c : cases) {
    immagini src = row_of({c.in});
    // A marker in params[5] checks that every function carries the source's parameters over to the
    // result.
    src.params[5] = 42.0f;
    immagini dst;
    c.apply(dst, src);
    ASSERT_EQ(dst.type, 1) << c.what;
    EXPECT_NEAR(dst.re[0][0], c.out, 1e-5) << c.what;
    EXPECT_FLOAT_EQ(dst.params[5], 42.0f) << c.what;
  }
}

TEST(PointwiseFunctions, ExpClampsOverflowAndHandlesComplex) {
  immagini dst;
  testing::internal::CaptureStdout();
  dst.exp_of(row_of({100.0f, 1.0f}));
  // exp(100) exceeds float range, so one "overflow" line is printed and the value is held at
  // exp(88), while exp(1) passes through unchanged.
  EXPECT_EQ(stop_capture(), "overflow\n");
  EXPECT_FLOAT_EQ(dst.re[0][0], std::exp(88.0f));
  EXPECT_FLOAT_EQ(dst.re[0][1], std::exp(1.0f));

  immagini c(1, 1, 2);
  c.re[0][0] = 0.0f;
  // exp(i pi/2) = i, so the complex input gives a complex result close to 0 + 1i.
  c.im[0][0] = 1.5707964f;
  dst.exp_of(c);
  ASSERT_EQ(dst.type, 2);
  EXPECT_NEAR(dst.re[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(dst.im[0][0], 1.0f, 1e-6);
}

TEST(PointwiseFunctions, SquareClampsAndNamesInFull) {
  std::string long_name(115, 'n');
  immagini src = row_of({3.0f, 2e19f}, long_name.c_str());
  immagini dst;
  testing::internal::CaptureStdout();
  dst.square(src);
  // The message has no trailing newline and holds the 115-character name in full, not cut.
  EXPECT_EQ(stop_capture(), "saturated overflow " + long_name + "^2");
  EXPECT_FLOAT_EQ(dst.re[0][0], 9.0f);
  // 2e19 squared is 4e38, beyond float range, so the value saturates at 1e36, while 3 squares to
  // 9.
  EXPECT_FLOAT_EQ(dst.re[0][1], 1e36f);
  // 115 characters plus "^2" make 117: this name is not cut to 114.
  EXPECT_EQ(std::strlen(dst.name), 117u);

  immagini c(1, 1, 2);
  c.re[0][0] = 3.0f;
  c.im[0][0] = 4.0f;
  c.set_name("z");
  // Squaring a complex value gives its squared modulus as a real value: 3 squared plus 4 squared
  // is 25.
  c.square(c);  // the source may be the image itself
  EXPECT_EQ(c.type, 1);
  EXPECT_FLOAT_EQ(c.re[0][0], 25.0f);
  EXPECT_STREQ(c.name, "z^2");
}

TEST(PointwiseFunctions, LongNamesAreCutTo114Characters) {
  const std::string long_name(115, 'q');
  immagini dst;
  dst.sqrt_of(row_of({1.0f}, long_name.c_str()));
  // "sqrt(" plus 115 characters plus ")" would be 121 characters; the name keeps its first 114.
  EXPECT_EQ(std::strlen(dst.name), 114u);
  EXPECT_EQ(std::string(dst.name, 5), "sqrt(");
  dst.real_part(row_of({1.0f}, long_name.c_str()));
  EXPECT_EQ(std::strlen(dst.name), 114u);
}

TEST(PointwiseParts, AtanOnTheAxesAndPartsOfRealImages) {
  // numpy.arctan2([1, 1, 0, 0, -1, 0], [0, 1, 1, -1, 0, 0]) = [pi/2, pi/4, 0, pi, -pi/2, 0]
  immagini num = row_of({1.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f}, "a");
  immagini den = row_of({0.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f}, "b");
  immagini dst;
  // The pair (0, 0) gives 0 and (0, -1) gives pi, matching the numpy values above.
  dst.atan2_of(num, den);
  const float expected[] = {1.5707963f, 0.78539816f, 0.0f, 3.1415927f, -1.5707963f, 0.0f};
  for (int j = 0; j < 6; j++) EXPECT_NEAR(dst.re[0][j], expected[j], 1e-6) << j;
  EXPECT_STREQ(dst.name, "atan(a,b)");

  immagini real = row_of({5.0f, -1.0f}, "r");
  dst.imag_part(real);
  EXPECT_EQ(dst.type, 1);
  EXPECT_FLOAT_EQ(dst.re[0][0], 0.0f);
  EXPECT_STREQ(dst.name, "Im of r");
  dst.phase_of(real);  // arg(5) = 0, arg(-1) = pi
  EXPECT_FLOAT_EQ(dst.re[0][0], 0.0f);
  EXPECT_FLOAT_EQ(dst.re[0][1], static_cast<float>(M_PI));
  EXPECT_STREQ(dst.name, "arg of r");

  immagini c(1, 2, 2);
  c.re[0][0] = 0.0f;
  c.im[0][0] = 2.0f;
  c.re[0][1] = 0.1f;
  c.im[0][1] = 0.1f;
  // 2i has modulus 2, above 0.5, and keeps its phase pi/2; 0.1 + 0.1i has modulus about 0.14,
  // below it, and gives 0.
  dst.phase_thresholded(c, 0.5);
  EXPECT_FLOAT_EQ(dst.re[0][0], 1.5707964f);
  EXPECT_FLOAT_EQ(dst.re[0][1], 0.0f);
  dst.real_part(c);
  EXPECT_EQ(dst.type, 1);
  EXPECT_FLOAT_EQ(dst.re[0][1], 0.1f);
}

TEST(PointwiseParts, ComplexBuildersKeepSignAndPhase) {
  immagini amp = row_of({-2.0f, 3.0f}, "amp");
  immagini ph(1, 2, 2);
  ph.re[0][0] = 1.0f;
  ph.re[0][1] = 0.0f;
  ph.im[0][1] = 5.0f;
  immagini dst;
  // The amplitude keeps its sign: -2 with phase 0 stays -2, and 3 with the phase pi/2 of 5i
  // becomes 3i.
  dst.amp_phase_combine(amp, ph);
  ASSERT_EQ(dst.type, 2);
  EXPECT_FLOAT_EQ(dst.re[0][0], -2.0f);
  EXPECT_FLOAT_EQ(dst.im[0][0], 0.0f);
  EXPECT_NEAR(dst.re[0][1], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(dst.im[0][1], 3.0f);
  EXPECT_STREQ(dst.name, "arg of amp");

  // The real part comes from the first image and the imaginary part from the second.
  dst.complex_from(amp, row_of({7.0f, 8.0f}));
  EXPECT_FLOAT_EQ(dst.re[0][1], 3.0f);
  EXPECT_FLOAT_EQ(dst.im[0][1], 8.0f);
  dst.complex_from(amp, row_of({7.0f}));  // a smaller second image reads as 0 past its end
  EXPECT_FLOAT_EQ(dst.im[0][1], 0.0f);

  // Input 1 with factors 3.1415926 and ln 2 gives -0.5, which is half amplitude turned by half a
  // turn.
  dst.transmission(row_of({1.0f}), 3.1415926, std::log(2.0));
  EXPECT_NEAR(dst.re[0][0], -0.5f, 1e-6);
  EXPECT_NEAR(dst.im[0][0], 0.0f, 1e-6);
  // The phase is the value times the factor, 2 x 0.25 = 0.5, giving cos 0.5 + i sin 0.5.
  dst.exp_i_times(row_of({2.0f}), 0.25);
  EXPECT_FLOAT_EQ(dst.re[0][0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(dst.im[0][0], std::sin(0.5f));
}

TEST(PointwiseParts, ToRealAndImagToReal) {
  immagini c(2, 2, 2);
  c.re[1][1] = 3.0f;
  c.im[1][1] = 4.0f;
  // d is copied while c is still complex, so imag_to_real is tested on its own complex image.
  immagini d(c);
  c.to_real();
  EXPECT_EQ(c.type, 1);
  EXPECT_EQ(c.im, nullptr);
  EXPECT_FLOAT_EQ(c.re[1][1], 3.0f);
  d.imag_to_real();
  EXPECT_EQ(d.type, 1);
  EXPECT_FLOAT_EQ(d.re[1][1], 4.0f);
  d.imag_to_real();  // real: unchanged
  EXPECT_FLOAT_EQ(d.re[1][1], 4.0f);
}

TEST(PointwiseSynthetic, HalfStepPyramidAndPlaneWave) {
  immagini src(3, 7, 1);
  src.size_x = 4.0;
  immagini dst;
  dst.half_step(src);
  // Of 7 columns, columns 0 to 3 read 0 and columns 4 to 6 read 1, and the source's size is kept.
  for (int j = 0; j < 7; j++) EXPECT_FLOAT_EQ(dst.re[2][j], j <= 3 ? 0.0f : 1.0f) << j;
  EXPECT_EQ(dst.size_x, 4.0);

  dst.pyramid(256, 1.0);
  ASSERT_EQ(dst.nx, 256);
  // On 256 pixels the peak of height 1 sits at pixel 128, which is also the stored centre, and the
  // corner falls to 0.
  EXPECT_FLOAT_EQ(dst.re[128][128], 1.0f);
  EXPECT_FLOAT_EQ(dst.re[0][0], 0.0f);
  EXPECT_FLOAT_EQ(dst.centre[0], 128.0f);
  dst.pyramid(1, 2.0);  // no half size to divide by: flat
  EXPECT_FLOAT_EQ(dst.re[0][0], 2.0f);

  const float k[2] = {1.0f, 0.0f};
  immagini four(4, 4, 1);
  // With k = (1, 0) the phase advances a quarter turn per row: row 1 gives i and row 2 gives -1.
  dst.make_plane_wave(four, k);
  EXPECT_NEAR(dst.re[1][3], 0.0f, 1e-6);
  EXPECT_NEAR(dst.im[1][3], 1.0f, 1e-6);
  EXPECT_NEAR(dst.re[2][0], -1.0f, 1e-6);
}

TEST(PointwiseSynthetic, NeighbourSumInteriorAndTinyImages) {
  immagini src(4, 4, 1);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) src.re[i][j] = static_cast<float>(i);
  immagini dst;
  dst.neighbour_sum(src, 0.0, 0.0);
  // Interior mean 1.5; result(0, 0) = (m(2,1) - 1.5) + (m(0,1) - 1.5) = -1.
  EXPECT_FLOAT_EQ(dst.re[0][0], -1.0f);
  EXPECT_FLOAT_EQ(dst.re[1][1], 1.0f);
  EXPECT_FLOAT_EQ(dst.re[2][0], 0.0f);
  EXPECT_FLOAT_EQ(dst.re[3][3], 0.0f);

  immagini tiny(2, 5, 1);
  tiny.re[1][1] = 9.0f;
  // Two rows leave no interior, so with both parameters 0 every pixel of the result is 0.
  dst.neighbour_sum(tiny, 0.0, 0.0);
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(dst.re[0][j], 0.0f);
  dst.neighbour_sum(tiny, 1.0, 2.0);
  // The two parameters change the result even without an interior: the 9 becomes 19.
  EXPECT_FLOAT_EQ(dst.re[1][1], 19.0f);
}

TEST(PointwiseRamps, PhaseRampMakesRealImagesComplex) {
  immagini img(2, 2, 1);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) img.re[i][j] = 2.0f;
  // The ramp turns row 1 by a quarter turn, so 2 becomes 2i, leaves row 0 at 2, and makes the real
  // image complex.
  img.mul_phase_ramp(0.25f, 0.0f);
  ASSERT_EQ(img.type, 2);
  EXPECT_NEAR(img.re[1][0], 0.0f, 1e-4);
  EXPECT_NEAR(img.im[1][0], 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(img.re[0][1], 2.0f);

  immagini t(2, 2, 1);
  t.re[1][1] = 1.0f;
  t.size_x = t.size_y = 2.0;
  t.tilt(12.5, 0.0);  // ka = 0.5 per unit: half a turn per row over two rows of one unit each
  EXPECT_NEAR(t.re[1][1], -1.0f, 1e-4);
  EXPECT_NEAR(t.im[1][1], 0.0f, 1e-4);
}

TEST(PointwiseRamps, FourierShiftMovesByWholePixelsAndBack) {
  immagini img(8, 8, 1);
  img.re[2][3] = 1.0f;
  img.size_x = img.size_y = 8.0;  // one unit per pixel: a shift of 1 is one pixel
  // With 8 units over 8 pixels, a shift of 1 is exactly one pixel, and the shifted real image
  // stays real.
  img.shift_fourier(1.0, 0.0, 0);
  ASSERT_EQ(img.type, 1);  // a real image stays real
  // f(r - 1): the point moves from row 2 to row 3.
  EXPECT_NEAR(img.re[3][3], 1.0f, 1e-4);
  EXPECT_NEAR(img.re[2][3], 0.0f, 1e-4);
  img.shift_fourier(-1.0, 0.0, 0);
  EXPECT_NEAR(img.re[2][3], 1.0f, 1e-4);
  EXPECT_NEAR(img.re[3][3], 0.0f, 1e-4);

  immagini odd(6, 8, 1);
  odd.re[0][0] = 1.0f;
  // A 6 x 8 image is refused with -1 and left real and unchanged.
  EXPECT_EQ(odd.shift_fourier(1.0, 0.0, 0), -1);
  EXPECT_EQ(odd.type, 1);
  EXPECT_FLOAT_EQ(odd.re[0][0], 1.0f);
}

TEST(PointwiseSynthetic, ShowRoiSetsAndInverts) {
  immagini img;
  img.show_roi(1);
  // overlay_flags[4] records the region display: 1 sets it and -1 inverts it, so two inversions in
  // a row come back to 1.
  EXPECT_EQ(img.overlay_flags[4], 1);
  img.show_roi(-1);
  EXPECT_EQ(img.overlay_flags[4], 0);
  img.show_roi(-1);
  EXPECT_EQ(img.overlay_flags[4], 1);
}

TEST(PointwiseSynthetic, HeightMapFromFixedPositionFile) {
  profili p;
  const double xs[4] = {0, 1, 2, 3}, ys[4] = {1, 2, -3, 4};  // L = 4, S = 10
  p.set_data(xs, ys, 4);
  {
    // Each file line gives a row, a column and one or more profile point numbers whose heights are
    // summed.
    std::ofstream f("topbotmap.dat");
    f << " 0 1  0 1\n"   // (0, 1): y0 + y1 = 3
      << " 1 0  3\n"     // (1, 0): 4
      << " 9 9  1\n"     // outside: ignored
      << " x y  1\n";    // unreadable: ignored
  }
  immagini img;
  testing::internal::CaptureStdout();
  ASSERT_EQ(img.from_topbot_map(2, 2, p), 0);
  // Each position read is echoed, including the out-of-range (9, 9); the unreadable line prints
  // nothing.
  EXPECT_EQ(stop_capture(), "0  1\n1  0\n9  9\n");
  ASSERT_EQ(img.nx, 2);
  ASSERT_EQ(img.ny, 2);
  // The height sum 3 is divided by S = 10 and multiplied by L = 4.
  EXPECT_FLOAT_EQ(img.re[0][1], 3.0f / 10.0f * 4.0f);
  EXPECT_FLOAT_EQ(img.re[1][0], 4.0f / 10.0f * 4.0f);
  EXPECT_FLOAT_EQ(img.re[1][1], 0.0f);
  EXPECT_EQ(img.size_x, 1.0);

  // A point the profile does not hold (7 of 4) is refused naming its line, nothing changed (it
  // read as a height of 0).
  {
    std::ofstream f("topbotmap.dat");
    f << " 0 1  0 1\n"
      << " 1 0  7\n";
  }
  immagini kept(3, 3, 1);
  // respond_message supplies the answer to the expected dialog, named by this text, so the refusal
  // runs without a user.
  marvitel::testing::respond_message(ui::mrOk, "topbotmap.dat line 2 names point 7");
  testing::internal::CaptureStdout();
  EXPECT_EQ(kept.from_topbot_map(2, 2, p), -1);
  stop_capture();
  // The refused call leaves the earlier 3 x 3 image in place.
  EXPECT_EQ(kept.nx, 3);
  // No file, or a profile without heights: refused with a message.
  std::remove("topbotmap.dat");
  marvitel::testing::respond_message(ui::mrOk, "topbotmap.dat cannot be opened");
  EXPECT_EQ(kept.from_topbot_map(2, 2, p), -1);
  EXPECT_EQ(kept.nx, 3);
  profili flat;
  const double zero[2] = {0, 0};
  // A profile whose heights are all zero is refused with its own message.
  flat.set_data(xs, zero, 2);
  marvitel::testing::respond_message(ui::mrOk, "holds no heights");
  EXPECT_EQ(kept.from_topbot_map(2, 2, flat), -1);
}
