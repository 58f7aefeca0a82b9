// SPDX-License-Identifier: GPL-3.0-or-later
// Results in physical units through the user's paths: the geometric phase analysis on pixels that
// are not square (tensor, displacement, frame angle, reference maps), and the commands whose
// result calibration follows the kind of operation that made it.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis/windows/gpa_window.h"
#include "image/result_geometry.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

constexpr int N = 256;
constexpr double kTwoPi = 6.283185307179586;
// Pixels of 0.1 A along the rows and 0.2 A along the columns.
constexpr double kPitch[2] = {0.1, 0.2};

class ResultCalibration : public MenuFixture {
 protected:
  void TearDown() override {
    std::remove("refx.tif");
    std::remove("refy.tif");
    MenuFixture::TearDown();
  }
  // The transform (Operations > Fourier > FFT) of the lattice cos 2 pi 32 i / N + cos 2 pi 32 j / N
  // on pixels of kPitch.
  immagini lattice_transform() {
    put("lattice", N, N, [](int i, int j) { return std::cos(kTwoPi * 32 * i / N) + std::cos(kTwoPi * 32 * j / N); },
        nullptr, N * kPitch[0], N * kPitch[1]);
    run({"Operations", "Fourier", "FFT"});
    return immagini(arg1());
  }
  // T with all but a disc about the centred position (row, column) cleared, and a region around it.
  int masked(const immagini& T, int row, int col, const char* name) {
    immagini m(T);
    for (int i = 0; i < T.nx; i++)
      for (int j = 0; j < T.ny; j++) {
        const int ci = (i + T.nx / 2) % T.nx, cj = (j + T.ny / 2) % T.ny;
        if (std::hypot(ci - row, cj - col) > 4) m.re[i][j] = m.im[i][j] = 0.0f;
      }
    m.set_roi(centred_view_framing::framed(m, image_rect{col - 6, row - 6, col + 6, row + 6}));
    m.set_name(name);
    return form->archive.add_image(m);
  }
  // The GPA window on the two spots of the lattice, with the reference g-vectors (frequency
  // indices) of a lattice that the physical distortion E turned into the one imaged: in 1/A,
  // g = (1 - E^T)^-1 g' with g' the imaged frequencies (32 / (N p_x), 0) and (0, 32 / (N p_y)).
  Th_form* gpa_on(const double E[2][2]) {
    const immagini T = lattice_transform();
    o1 = masked(T, 128 + 32, 128, "s1");
    o2 = masked(T, 128, 128 + 32, "s2");
    set_arg(1, o1);
    set_arg(2, o2);
    run({"Windows", "GPA"});
    Th_form* g = h_form;
    const double a = 1 - E[0][0], b = -E[1][0], c = -E[0][1], d = 1 - E[1][1];
    const double det = a * d - b * c;
    const double extent[2] = {N * kPitch[0], N * kPitch[1]};
    const double gp[2][2] = {{32 / extent[0], 0}, {0, 32 / extent[1]}};
    float* out[2] = {g->gvec1, g->gvec2};
    for (int k = 0; k < 2; k++) {
      out[k][0] = static_cast<float>((d * gp[k][0] - b * gp[k][1]) / det * extent[0]);
      out[k][1] = static_cast<float>((-c * gp[k][0] + a * gp[k][1]) / det * extent[1]);
    }
    g->freeang->SetChecked(true);
    g->rotang->SetText("0");
    g->sum_opt->SetChecked(false);
    return g;
  }
  void only_items(Th_form* g, std::initializer_list<int> items) {
    for (int i = 0; i < 15; i++) g->Variab_set->SetChecked(i, false);
    for (int i : items) g->Variab_set->SetChecked(i, true);
  }
  immagini* named(const char* name) {
    for (int k = form->archive.count() - 1; k >= 1; k--)
      if (std::string(form->archive.get_image(k).name) == name) return &form->archive.get_image(k);
    return nullptr;
  }
  // Largest deviation from v over the central half.
  static double deviation(const immagini& im, double v) {
    double worst = 0;
    for (int i = N / 4; i < 3 * N / 4; i++)
      for (int j = N / 4; j < 3 * N / 4; j++) worst = std::max(worst, std::fabs(im.re[i][j] - v));
    return worst;
  }
  int o1 = 0, o2 = 0;
};

TEST_F(ResultCalibration, GpaTensorOnOblongPixelsIsTheSpecimensDistortion) {
  // A pure rotation of 0.5 degrees: exx = eyy = shear = 0, exy = -w, eyx = +w with w = 0.5 pi / 180
  // = 0.0087266 rad (numpy: np.radians(0.5)). The pixel frame would read exy -0.01745, eyx 0.00436
  // and a rotation of 0.625 degrees on these 0.1 x 0.2 A pixels.
  const double w = 0.008726646259971648;
  const double E[2][2] = {{0, -w}, {w, 0}};
  Th_form* g = gpa_on(E);
  only_items(g, {Th_form::item_rotation, Th_form::item_exx, Th_form::item_eyy, Th_form::item_shear,
                 Th_form::item_exy_eyx});
  g->degrot->SetChecked(true);
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(named("rot"), nullptr);
  EXPECT_LT(deviation(*named("rot"), 0.5), 5e-4);
  EXPECT_LT(deviation(*named("exy"), -w), 2e-5);
  EXPECT_LT(deviation(*named("eyx"), w), 2e-5);
  EXPECT_LT(deviation(*named("shear"), 0), 2e-5);
  EXPECT_LT(deviation(*named("exx"), 0), 2e-5);
  EXPECT_LT(deviation(*named("eyy"), 0), 2e-5);
}

// The variants on the window's hidden buttons, each clicked on the same operands: "calc rot" reads
// the tensor along the image axes, "method2" to "method4" the strains along the axes of "set".
struct HiddenVariantReading {
  const char* button;
  double rot, exx, eyy;  // rot NAN: the variant makes no rotation map
};

TEST_F(ResultCalibration, GpaHiddenVariantsReadAPureRotationInTheSpecimensFrame) {
  // A rotation of 0.5 degrees on 0.1 x 0.2 A pixels: rot = np.radians(0.5) = 0.0087266 rad and no
  // strain along any axis; the pixel frame reads 0.625 degrees (0.0109083 rad).
  const double w = 0.008726646259971648;
  const double E[2][2] = {{0, -w}, {w, 0}};
  Th_form* g = gpa_on(E);
  only_items(g, {});
  // Before "set" the axes are zero: the variants that use them refuse and add nothing.
  const int before = form->archive.count();
  respond_message(ui::mrOk, "the axes are not set");
  ::testing::internal::CaptureStdout();
  g->Button11->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.count(), before);
  g->v1_x->SetText("1");
  g->v2_x->SetText("0");
  g->v1_y->SetText("0");
  g->v2_y->SetText("1");
  ::testing::internal::CaptureStdout();
  g->Button8->Click();
  ::testing::internal::GetCapturedStdout();
  const HiddenVariantReading cases[] = {
      {"calc rot", w, 0, 0}, {"method2", w, 0, 0}, {"method3", NAN, 0, 0}, {"method4", w, 0, 0}};
  ui::Button* buttons[] = {g->Button7, g->Button9, g->Button10, g->Button11};
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(cases[k].button);
    ASSERT_EQ(buttons[k]->Caption(), cases[k].button);
    set_arg(1, o1);
    set_arg(2, o2);
    const int count = form->archive.count();
    ::testing::internal::CaptureStdout();
    buttons[k]->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.count(), count + (std::isnan(cases[k].rot) ? 2 : 3));
    if (!std::isnan(cases[k].rot)) {
      EXPECT_LT(deviation(*named("rot"), cases[k].rot), 2e-6);
    }
    EXPECT_LT(deviation(*named("exx"), cases[k].exx), 2e-5);
    EXPECT_LT(deviation(*named("eyy"), cases[k].eyy), 2e-5);
  }
}

TEST_F(ResultCalibration, GpaHiddenVariantsTakeStrainsAlongTheAxesOfSet) {
  // The distortion E below with "inv cross": X = g1 - g2 and Y = g1 + g2 of the reference lattice
  // (g = (1 - E^T)^-1 g', g' = (1.25, 0) and (0, 0.625) 1/A). numpy: X^ = (0.897449, -0.441119),
  // Y^ = (0.896731, 0.442577), X^.E.X^ = 0.0047059, Y^.E.Y^ = 0.0094431, rotation (E10 - E01) / 2
  // = 0.001. In the pixel frame the axis strains would read -0.000371 and 0.005597, the rotation -0.001.
  const double E[2][2] = {{0.01, 0.002}, {0.004, -0.005}};
  Th_form* g = gpa_on(E);
  only_items(g, {});
  g->Button3->Click();
  ::testing::internal::CaptureStdout();
  g->Button8->Click();
  ::testing::internal::GetCapturedStdout();
  const HiddenVariantReading cases[] = {{"calc rot", 0.001, 0.01, -0.005},
                                        {"method2", 0.001, 0.0047059232, 0.0094431176},
                                        {"method3", NAN, 0.0047059232, 0.0094431176},
                                        {"method4", 0.001, 0.0047059232, 0.0094431176}};
  ui::Button* buttons[] = {g->Button7, g->Button9, g->Button10, g->Button11};
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(cases[k].button);
    set_arg(1, o1);
    set_arg(2, o2);
    ::testing::internal::CaptureStdout();
    buttons[k]->Click();
    ::testing::internal::GetCapturedStdout();
    if (!std::isnan(cases[k].rot)) {
      ASSERT_NE(named("rot"), nullptr);
      EXPECT_LT(deviation(*named("rot"), cases[k].rot), 2e-5);
    }
    ASSERT_NE(named("exx"), nullptr);
    EXPECT_LT(deviation(*named("exx"), cases[k].exx), 2e-5);
    EXPECT_LT(deviation(*named("eyy"), cases[k].eyy), 2e-5);
  }
}

TEST_F(ResultCalibration, GpaDisplacementIsALengthWhoseGradientIsTheStrain) {
  // du/dx = 0.01 along the rows and dv/dy = 0.02 along the columns: the displacement map's real
  // part rises by 0.01 A per A down the rows, its imaginary part by 0.02 A per A along a row.
  const double E[2][2] = {{0.01, 0}, {0, 0.02}};
  Th_form* g = gpa_on(E);
  only_items(g, {Th_form::item_displacement});
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  const immagini* d = named("displacement");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->type, 2);
  for (int i = N / 4; i < 3 * N / 4; i += 16)
    for (int j = N / 4; j < 3 * N / 4; j += 16) {
      EXPECT_NEAR((d->re[i + 1][j] - d->re[i - 1][j]) / (2 * kPitch[0]), 0.01, 2e-4) << i << " " << j;
      EXPECT_NEAR((d->im[i][j + 1] - d->im[i][j - 1]) / (2 * kPitch[1]), 0.02, 2e-4) << i << " " << j;
      EXPECT_NEAR(d->re[i][j + 1] - d->re[i][j - 1], 0, 1e-4);
    }
}

TEST_F(ResultCalibration, GpaReferenceMapsOfTheSameLatticeLeaveNoStrain) {
  // The run's own exx and eyy (in a frame turned by 30 degrees) as references: exx - exx = 0.
  const double E[2][2] = {{0.01, 0.002}, {0.004, -0.005}};
  Th_form* g = gpa_on(E);
  g->rotang->SetText("30");
  only_items(g, {Th_form::item_exx, Th_form::item_eyy});
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(named("exx"), nullptr);
  ASSERT_GT(deviation(*named("exx"), 0), 5e-3);  // a strain to take away
  named("exx")->write_t32("refx.tif");
  named("eyy")->write_t32("refy.tif");
  set_arg(1, o1);
  g->useref->SetChecked(true);
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_LT(deviation(*named("exx"), 0), 2e-5);
  EXPECT_LT(deviation(*named("eyy"), 0), 2e-5);

  // Without refx.tif nothing is calculated, and the message names the file.
  std::remove("refx.tif");
  set_arg(1, o1);
  const int count = form->archive.count();
  respond_message(ui::mrOk, "refx.tif");
  g->Button12->Click();
  EXPECT_EQ(form->archive.count(), count);
}

TEST_F(ResultCalibration, GpaReferenceSavedWithSumPlusOneIsTakenAsTheStrainItHolds) {
  // Maps made with "sum +1" hold 1 + strain. Saved as references and used on the same lattice,
  // the strain left is 0, so the maps of a run with "sum +1" hold 0 + 1 = 1 (and 0 without it).
  const double E[2][2] = {{0.01, 0.002}, {0.004, -0.005}};
  Th_form* g = gpa_on(E);
  only_items(g, {Th_form::item_exx, Th_form::item_eyy});
  g->sum_opt->SetChecked(true);
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(named("exx"), nullptr);
  ASSERT_LT(deviation(*named("exx"), 1.0), 0.05);  // 1 + a strain of about 0.01
  ASSERT_GT(deviation(*named("exx"), 1.0), 5e-3);
  named("exx")->write_t32("refx.tif");
  named("eyy")->write_t32("refy.tif");
  for (const bool plus : {true, false}) {
    SCOPED_TRACE(plus);
    set_arg(1, o1);
    set_arg(2, o2);
    g->useref->SetChecked(true);
    g->sum_opt->SetChecked(plus);
    ::testing::internal::CaptureStdout();
    g->Button12->Click();
    ::testing::internal::GetCapturedStdout();
    EXPECT_LT(deviation(*named("exx"), plus ? 1.0 : 0.0), 2e-5);
    EXPECT_LT(deviation(*named("eyy"), plus ? 1.0 : 0.0), 2e-5);
  }
}

TEST_F(ResultCalibration, GpaSetTakesTheFrameAngleInPhysicalFrequencies) {
  // A transform of a 135 x 200 image of 1 A pixels (extents 135/135 and 200/200 in 1/A); the
  // y axis along g2 = (10, 20) frequency indices, (10 / 135, 20 / 200) 1/A: 53.47 degrees
  // (numpy: np.degrees(np.arctan2(20 / 200, 10 / 135)) = 53.4711; in indices it would be 63.43).
  immagini t(135, 200, 2);
  for (int i = 0; i < 135; i++)
    for (int j = 0; j < 200; j++) t.re[i][j] = t.im[i][j] = 0.0f;
  t.set_size(1.0, 1.0);
  set_arg(1, form->archive.add_image(t));
  run({"Windows", "GPA"});
  Th_form* g = h_form;
  g->gvec1[0] = 5, g->gvec1[1] = -3;
  g->gvec2[0] = 10, g->gvec2[1] = 20;
  g->v1_x->SetText("1");
  g->v2_x->SetText("0");
  g->v1_y->SetText("0");
  g->v2_y->SetText("1");
  ::testing::internal::CaptureStdout();
  g->Button8->Click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(std::stod(g->rotang->Text()), 53.47, 0.006);
}

TEST_F(ResultCalibration, QuarvDistanceAndRotationOnOblongPixelsAreInLengths) {
  // 256 x 128 pixels over 128 x 128 A (0.5 x 1 A): fringes 1 + cos(2 pi (40 i / 256 + 12 j / 128) +
  // phi) with phi = 0.5 sin(2 pi i / 256). numpy GPA in physical units (np.fft.fft2, a box of
  // +-6 about the carrier, demodulation, backward phase steps over the pitches; spacing ratio
  // 1 - grad(phi).g / (2 pi |g|^2), turn of g + grad(phi) / 2 pi) gives between rows 2 and 128 a
  // change of the spacing ratio of 0.022927 and of the turn of 0.006878 rad (the pixel frame: 0.018375).
  // The change between two rows leaves out a constant slope that a carrier estimated between
  // pixels adds to every pixel.
  put("fringes", 256, 128, [](int i, int j) {
    return 1.0 + std::cos(kTwoPi * (40.0 * i / 256 + 12.0 * j / 128) + 0.5 * std::sin(kTwoPi * i / 256));
  }, nullptr, 128.0, 128.0);
  run({"Operations", "Fourier", "FFT"});
  immagini T(arg1());
  T.set_roi(centred_view_framing::framed(T, image_rect{64 + 12 - 6, 128 + 40 - 6, 64 + 12 + 7, 128 + 40 + 7}));
  const int t = form->archive.add_image(T);
  struct expectation {
    const char* command;
    double change;
  };
  for (const expectation e : {expectation{"Calc dist", 0.022927}, expectation{"Calc rot", 0.006878}}) {
    SCOPED_TRACE(e.command);
    set_arg(1, t);
    run({"Special", "Quarv", e.command});
    const immagini& m = form->archive.get_image(form->archive.count() - 1);
    ASSERT_EQ(m.nx, 256);
    for (int j = 8; j < 128; j += 24) EXPECT_NEAR(m.re[128][j] - m.re[2][j], e.change, 3e-4) << j;
  }

  // A box on the zero frequency is refused, and nothing is added.
  T.set_roi(centred_view_framing::framed(T, image_rect{64 - 6, 128 - 6, 64 + 7, 128 + 7}));
  set_arg(1, form->archive.add_image(T));
  const int count = form->archive.count();
  respond_message(ui::mrOk, "zero frequency");
  run({"Special", "Quarv", "Calc dist"});
  EXPECT_EQ(form->archive.count(), count);
}

// Hologram 2 + 2 cos(2 pi (20 i + 12 j) / 128 - phi) with phi a Gaussian bump of height h.
double hologram(int i, int j, double h) {
  const double phi = h * std::exp(-((i - 60.0) * (i - 60.0) + (j - 70.0) * (j - 70.0)) / (2 * 12.0 * 12.0));
  return 2 + 2 * std::cos(kTwoPi * (20.0 * i + 12.0 * j) / 128 - phi);
}

TEST_F(ResultCalibration, HolographyResultsAreRealSpaceImagesOfTheHologram) {
  // A hologram of 128 x 128 pixels over 12.8 x 10.24 A: holo1, the unwrapped phase and the
  // fringe intensity keep 12.8 x 10.24 "A" (the transform is 10 x 12.5 "1/A").
  auto band = [this](double h) {
    put("hologram", 128, 128, [h](int i, int j) { return hologram(i, j, h); }, nullptr, 12.8, 10.24);
    run({"Operations", "Fourier", "FFT"});
    immagini T(arg1());
    T.set_roi(centred_view_framing::framed(T, image_rect{64 + 12 - 15, 64 + 20 - 15, 64 + 12 + 15, 64 + 20 + 15}));
    return T;
  };
  // Operand 1 is the band alone (as a mask leaves it), operand 2 the whole transform.
  immagini T1 = band(3.0);
  for (int i = 0; i < 128; i++)
    for (int j = 0; j < 128; j++) {
      const image_rect& r = T1.roi();  // stored pixels, run on past the stored edge
      if ((i - r.top + 128) % 128 >= r.bottom - r.top || (j - r.left + 128) % 128 >= r.right - r.left)
        T1.re[i][j] = T1.im[i][j] = 0;
    }
  set_arg(1, form->archive.add_image(T1));
  int count = form->archive.count();
  run({"Functions", "Holo", "FastHOLO"});
  ASSERT_EQ(form->archive.count(), count + 2);
  for (int k = count; k < count + 2; k++) {
    const immagini& r = form->archive.get_image(k);
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(r.size_x, 12.8, 1e-9);
    EXPECT_NEAR(r.size_y, 10.24, 1e-9);
    EXPECT_STREQ(r.unit_x, "A");
    EXPECT_STREQ(r.unit_y, "A");
  }
  set_arg(1, form->archive.add_image(T1));
  count = form->archive.count();
  run({"Functions", "FastAMPmap"});
  ASSERT_EQ(form->archive.count(), count + 2);
  EXPECT_NEAR(form->archive.get_image(count + 1).size_y, 10.24, 1e-9);
  EXPECT_STREQ(form->archive.get_image(count + 1).unit_y, "A");

  // FullHOLO with a region on operand 1 only: operand 2 is read in operand 1's band, so the
  // difference is the phase difference 3 - 1.5 of the bumps (up to a constant).
  immagini T2 = band(1.5);
  T2.set_roi(image_rect{0, 0, 0, 0});
  const int t1 = form->archive.add_image(T1), t2 = form->archive.add_image(T2);
  set_arg(1, t1);
  set_arg(2, t2);
  run({"Functions", "Holo", "FullHOLO"});
  const immagini& d = form->archive.get_image(form->archive.count() - 1);
  auto bump = [](int i, int j) {
    return 1.5 * std::exp(-((i - 60.0) * (i - 60.0) + (j - 70.0) * (j - 70.0)) / (2 * 12.0 * 12.0));
  };
  const double offset = d.re[0][0] - bump(0, 0);
  double worst = 0;
  for (int i = 0; i < 128; i++)
    for (int j = 0; j < 128; j++) worst = std::max(worst, std::fabs(d.re[i][j] - offset - bump(i, j)));
  EXPECT_LT(worst, 0.02);
}

TEST_F(ResultCalibration, RadonSlicesAtThePhysicalAngleAndCentresOddSizes) {
  // exp(-((i - 12)^2 + (j - 10)^2) / 8) on 64 x 128 pixels of 0.5 A, i.e. at (6, 5) A. The exact
  // Fourier slice (numpy: the image summed at frequencies m / L along (cos, sin) in 1/A, L the
  // extent along the projection's axis, then inverted) peaks at 7.5 A with height 4.917741 at 30
  // degrees (centroid 7.696071 = 6 cos 30 + 5 sin 30) and at 7.5 A, 4.941467 at 60 degrees
  // (centroid 7.330220). The values are line integrals in A: the slice's pixel sums times the 0.5 A
  // pixel across, 2.458871 and 2.470734.
  const struct {
    const char* angle;
    int n;
    double peak_x, height, centroid;
  } cases[] = {{"30", 64, 7.5, 0.5 * 4.917741, 7.696071}, {"60", 128, 7.5, 0.5 * 4.941467, 7.330220}};
  const int blob = put("blob", 64, 128,
                       [](int i, int j) { return std::exp(-((i - 12.0) * (i - 12.0) + (j - 10.0) * (j - 10.0)) / 8.0); },
                       nullptr, 32, 64);
  auto radon = [this](int image, const char* angle) -> const profili& {
    form->archive.select_arg1(image, 1, 0);
    answer({angle});
    run({"Special", "tomo", "radon_trasform"});
    return form->profiles.get_item(form->profiles.get_count() - 1);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    const profili& p = radon(blob, c.angle);
    ASSERT_EQ(p.get_len(), c.n);
    int best = 0;
    for (int i = 1; i < p.get_len(); i++)
      if (p.get_y(i) > p.get_y(best)) best = i;
    EXPECT_NEAR(p.get_x(best), c.peak_x, 1e-9);
    EXPECT_NEAR(p.get_y(best), c.height, 1e-3);
    double sum = 0, moment = 0;
    for (int i = std::max(best - 8, 0); i <= std::min(best + 8, c.n - 1); i++)
      sum += p.get_y(i), moment += p.get_x(i) * p.get_y(i);
    EXPECT_NEAR(moment / sum, c.centroid, 1e-3);
  }

  // Odd sizes: a point at row 5, column 3 of 31 x 17 pixels of 0.5 A projects at 0 degrees to
  // 2.5 A and at 180 degrees to -2.5 A, the pixel's value times the 0.5 A it spans across.
  const int point = put("point", 31, 17, [](int i, int j) { return i == 5 && j == 3 ? 1.0 : 0.0; }, nullptr, 15.5, 8.5);
  for (const auto& [angle, where] : {std::pair<const char*, double>{"0", 2.5}, {"180", -2.5}}) {
    SCOPED_TRACE(angle);
    const profili& p = radon(point, angle);
    ASSERT_EQ(p.get_len(), 31);
    int best = 0;
    for (int i = 1; i < p.get_len(); i++)
      if (p.get_y(i) > p.get_y(best)) best = i;
    EXPECT_NEAR(p.get_x(best), where, 1e-9);
    EXPECT_NEAR(p.get_y(best), 0.5, 1e-3);
  }
}

TEST_F(ResultCalibration, ResampledImagesSpanWhatTheirContentSpans) {
  // New dim from 101 x 75 pixels of 0.3 A to 202 rows: corner to corner, a row spans 0.3 * 100 /
  // 201 = 0.149254 A, so 202 rows span 30.1493 A; a ramp holding each row's length reads it back.
  put("ramp", 101, 75, [](int i, int) { return 0.3 * i; }, nullptr, 30.3, 22.5);
  answer({"75", "202"});
  run({"Edit", "resample", "New dim"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 202);
  EXPECT_NEAR(r.size_x, 202 * 0.3 * 100 / 201, 1e-9);
  EXPECT_NEAR(r.size_y, 22.5, 1e-9);
  for (int k = 0; k < 202; k += 13) EXPECT_NEAR(r.re[k][5], k * r.size_x / r.nx, 1e-4) << k;

  // Actual aspct xy of 40 x 20 pixels of 0.2 x 0.1 A: 80 rows of 0.1 A; the last lies at 7.9 A,
  // within the last source pixel, and reads the ramp there.
  put("rows", 40, 20, [](int i, int) { return 0.2 * i; }, nullptr, 8.0, 2.0);
  run({"Edit", "resample", "Actual aspct xy"});
  ASSERT_EQ(arg1().nx, 80);
  EXPECT_NEAR(arg1().re[79][3], 7.9, 1e-4);
}

TEST_F(ResultCalibration, ResamplingCommandsKeepTheUnitsAndGiveThePitchOfTheirSampling) {
  // 16 x 12 pixels of 0.5 x 1 nm. Rebin by 2: 1 x 2 nm; Sinc interpol and Spline new dim to
  // 32 x 24 (n / n' of a source pixel each): 0.25 x 0.5 nm; New dim to 31 x 23 corner to corner
  // (0.5 * 15 / 30 and 1 * 11 / 22): 0.25 x 0.5 nm; Sinc_interpol2 by 2 (zero insertion): 0.25 x 0.5 nm.
  const struct {
    std::vector<std::string> path;
    std::vector<std::string> fields;
    double pitch_rows, pitch_columns;
  } cases[] = {{{"Edit", "resample", "Rebin"}, {"2", "2"}, 1.0, 2.0},
               {{"Edit", "resample", "Sinc interpol"}, {"24", "32"}, 0.25, 0.5},
               {{"Edit", "resample", "Spline new dim"}, {"24", "32"}, 0.25, 0.5},
               {{"Edit", "resample", "New dim"}, {"23", "31"}, 0.25, 0.5},
               {{"Edit", "resample", "Sinc_interpol2"}, {"2", "2"}, 0.25, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    put("nm image", 16, 12, [](int i, int j) { return std::sin(0.3 * i) + std::cos(0.2 * j); }, nullptr, 8.0, 12.0);
    std::snprintf(arg1().unit_x, sizeof arg1().unit_x, "nm");
    std::snprintf(arg1().unit_y, sizeof arg1().unit_y, "nm");
    const int count = form->archive.count();
    if (c.path.back() == "Rebin" || c.path.back() == "Spline new dim")
      answer(c.fields, {0});
    else
      answer(c.fields);
    run(c.path);
    ASSERT_EQ(form->archive.count(), count + 1);
    const immagini& r = arg1();
    EXPECT_NEAR(r.size_x / r.nx, c.pitch_rows, 1e-9);
    EXPECT_NEAR(r.size_y / r.ny, c.pitch_columns, 1e-9);
    EXPECT_STREQ(r.unit_x, "nm");
    EXPECT_STREQ(r.unit_y, "nm");
  }
}

TEST_F(ResultCalibration, TwoImageArithmeticKeepsTheFirstOperandsGrid) {
  // x1 + x2, x1 - x2, x1 * x2 and x1 / x2 of two 8 x 6 images of 4 x 3 nm: 4 x 3 "nm".
  for (const char* op : {"op x1+x2", "op x1-x2", "op x1*x2", "op x1/x2"}) {
    SCOPED_TRACE(op);
    const int a = put("a", 8, 6, [](int i, int j) { return 1.0 + i + j; }, nullptr, 4.0, 3.0);
    const int b = put("b", 8, 6, [](int i, int j) { return 2.0 + i * j; }, nullptr, 4.0, 3.0);
    set_arg(1, a);
    set_arg(2, b);
    form->archive.select_arg1(a, 1, 0);
    // Both operands in nm, on one grid.
    for (immagini* k : {&arg1(), &form->archive.get_arg(2)}) {
      std::snprintf(k->unit_x, sizeof k->unit_x, "nm");
      std::snprintf(k->unit_y, sizeof k->unit_y, "nm");
    }
    const int count = form->archive.count();
    run({"Operations", "Simple math", op});
    ASSERT_EQ(form->archive.count(), count + 1);
    const immagini& r = form->archive.get_image(count);
    EXPECT_NEAR(r.size_x, 4.0, 1e-12);
    EXPECT_NEAR(r.size_y, 3.0, 1e-12);
    EXPECT_STREQ(r.unit_x, "nm");
    EXPECT_STREQ(r.unit_y, "nm");
  }
}

TEST_F(ResultCalibration, AlignedImageKeepsItsPixelSize) {
  // Tools > Multimage > al xcr of 59 x 99 pixels of 0.5 x 0.8 A, arg1 the pattern moved by (3, -4)
  // pixels: the result keeps pixels of 0.5 x 0.8 A over its own counts.
  auto pattern = [](int i, int j) { return std::sin(0.37 * i + 0.11 * j) * std::cos(0.23 * j - 0.05 * i * i / 59.0); };
  const int moved = put("moved", 59, 99, [&](int i, int j) { return pattern(i - 3, j + 4); }, nullptr, 29.5, 79.2);
  const int still = put("still", 59, 99, pattern, nullptr, 29.5, 79.2);
  set_arg(1, moved);
  set_arg(2, still);
  form->archive.select_arg1(moved, 1, 0);
  const int count = form->archive.count();
  run({"Tools", "Multimage", "al xcr"});
  ASSERT_EQ(form->archive.count(), count + 1);
  const immagini& r = form->archive.get_image(count);
  EXPECT_STREQ(r.name, "trans of moved");
  EXPECT_NEAR(r.size_x / r.nx, 0.5, 1e-9);
  EXPECT_NEAR(r.size_y / r.ny, 0.8, 1e-9);
}

TEST_F(ResultCalibration, UnpolarReadsPhysicalRingsAndNoFrequencyBeyondTheBand) {
  // An uncentred transform of 64 x 16 pixels of 0.01 x 0.02 1/A holding the frequency's length
  // |k| = hypot(k_r 0.01, k_c 0.02) (k signed): row 10 of the layout is the ring of 0.1 1/A at
  // every angle (column 8 of 32 is 90 degrees: 5 column pitches). Row 20 (0.2 1/A) at 90 degrees
  // would be column 10, beyond the middle column 8: no such frequency, so 0, not |k| of column -6.
  put("cone", 64, 16, [](int i, int j) {
    const int kr = i < 32 ? i : i - 64, kc = j < 8 ? j : j - 16;
    return std::hypot(kr * 0.01, kc * 0.02);
  }, nullptr, 0.64, 0.32);
  std::snprintf(arg1().unit_x, sizeof arg1().unit_x, "1/A");
  std::snprintf(arg1().unit_y, sizeof arg1().unit_y, "1/A");
  run({"Tools", "Trasform", "Polar", "make unpolar"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 32);
  for (int j = 0; j < 32; j += 4) EXPECT_NEAR(r.re[10][j], 0.1, 2e-3) << j;
  EXPECT_EQ(r.re[20][8], 0.0f);
  EXPECT_NEAR(r.re[20][0], 0.2, 1e-6);
  // Rows are radii of 0.01 1/A, columns span the turn.
  EXPECT_NEAR(r.size_x / r.nx, 0.01, 1e-12);
  EXPECT_STREQ(r.unit_x, "1/A");
  EXPECT_NEAR(r.size_y, 360.0, 1e-12);
}

TEST_F(ResultCalibration, UnpolarAboutACentreFollowsPhysicalRings) {
  // A ring (exp(-(r - 8)^2 / 18)) of radius 8 A about row 32, column 16 of 64 x 32 pixels of 0.5 x 1 A: make unpolar2
  // (linear radius, rows of 0.5 A) finds it on row 16 at every angle.
  put("ring", 64, 32, [](int i, int j) {
    const double r = std::hypot((i - 32) * 0.5, (j - 16) * 1.0);
    return std::exp(-(r - 8) * (r - 8) / 18);
  }, nullptr, 32.0, 32.0);
  arg1().set_roi(image_rect{6, 22, 26, 42});  // centre at column 16, row 32
  answer({"1", "4"}, {0, 0, 0, 0});
  run({"Tools", "Trasform", "Polar", "make unpolar2"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 32);
  for (int j = 0; j < 32; j += 3) EXPECT_NEAR(r.re[16][j], 1.0, 0.03) << j;  // bilinear reading of the ring
  EXPECT_NEAR(r.size_x / r.nx, 0.5, 1e-12);
}

TEST_F(ResultCalibration, ShiftByAFractionOfAPixelMovesForwardAndKeepsARealImageReal) {
  // A Gaussian (sigma 1.5) at row 8, column 16 of 32 x 32, shifted by +0.5 rows: numpy with
  // signed frequencies (np.fft.fftfreq, the Nyquist row multiplied by cos(pi d)) puts the
  // centroid at 8.49999 and leaves no imaginary part.
  put("spot", 32, 32, [](int i, int j) { return std::exp(-((i - 8.0) * (i - 8.0) + (j - 16.0) * (j - 16.0)) / 4.5); });
  answer({"0.5", "0"});
  run({"Operations", "Complex", "Move", "shift"});
  const immagini& r = arg1();
  EXPECT_EQ(r.type, 1);
  double sum = 0, moment = 0, column = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) sum += r.re[i][j], moment += i * r.re[i][j], column += j * r.re[i][j];
  EXPECT_NEAR(moment / sum, 8.49999, 1e-3);
  EXPECT_NEAR(column / sum, 16.0, 1e-3);
}

TEST_F(ResultCalibration, TiltaTakesTheWavelengthOfTheTablesBeamEnergy) {
  // 300 keV: lambda = 0.0196875 A (h / sqrt(2 m E (1 + E / 2 m c^2)) with CODATA constants). A
  // tilt of 3 and 1 mrad over 1 A pixels turns the phase by 2 pi 0.003 / lambda = 0.957438 rad
  // per row and 2 pi 0.001 / lambda = 0.319146 rad per column.
  form->param_table.set(18, 300.0f);
  put("wave", 8, 8, [](int, int) { return 1.0; }, nullptr, 8.0, 8.0);
  answer({"3", "1"});
  run({"Operations", "Complex", "Move", "tilta"});
  const immagini& r = arg1();
  ASSERT_EQ(r.type, 2);
  EXPECT_NEAR(std::atan2(r.im[1][0], r.re[1][0]), 0.957438, 2e-5);
  EXPECT_NEAR(std::atan2(r.im[0][1], r.re[0][1]), 0.319146, 2e-5);
}

}  // namespace
