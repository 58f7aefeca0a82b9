// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric phase analysis through the GPA window and the Functions menu, headless: g-vectors
// measured on masked spots, strain, shear and rotation of a known homogeneous distortion (in the
// natural and in a turned frame, with either Friedel mate and either transform sign), aliased
// fringes, the reference maps, and side-band holography against a known phase.
#include "analysis/windows/gpa_window.h"

#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

constexpr int N = 256;
constexpr double kTwoPi = 6.283185307179586;

// The distortion: 1 % and -0.5 % strain, shear 0.004, rotation 0.5 degrees.
constexpr double kOmega = 0.5 * M_PI / 180;
const double E[2][2] = {{0.0100, 0.002 - kOmega}, {0.002 + kOmega, -0.0050}};

class GpaWindow : public MenuFixture {
 protected:
  // Transform of a real image through Operations > Fourier > FFT (positive exponent), or the
  // library transform with the negative exponent when minus_sign.
  immagini transform(const std::function<double(int, int)>& f, bool minus_sign = false) {
    put("lattice", N, N, f);
    if (minus_sign) {
      immagini t;
      t.fft_fftw(arg1());
      return t;
    }
    run({"Operations", "Fourier", "FFT"});
    return immagini(arg1());
  }
  // A copy of T with everything but a disc of the given radius about the centred position (row,
  // column) cleared, and a square region of half-size h drawn around it; added to the archive.
  int masked(const immagini& T, int row, int col, double radius, int h, const char* name) {
    immagini m(T);
    for (int i = 0; i < T.nx; i++)
      for (int j = 0; j < T.ny; j++) {
        const int ci = (i + T.nx / 2) % T.nx, cj = (j + T.ny / 2) % T.ny;
        if (std::hypot(ci - row, cj - col) > radius) m.re[i][j] = m.im[i][j] = 0.0f;
      }
    m.set_roi(centred_view_framing::framed(m, image_rect{col - h, row - h, col + h, row + h}));
    m.set_name(name);
    return form->archive.add_image(m);
  }
  Th_form* open_gpa() {
    run({"Windows", "GPA"});
    EXPECT_NE(h_form, nullptr);
    return h_form;
  }
  // The newest archive image of that name (null when there is none).
  immagini* named(const char* name) {
    for (int k = form->archive.count() - 1; k >= 1; k--) {
      immagini& im = form->archive.get_image(k);
      if (std::string(im.name) == name) return &im;
    }
    return nullptr;
  }
  std::vector<std::string> names_after(int first) {
    std::vector<std::string> out;
    for (int k = first; k < form->archive.count(); k++) out.push_back(form->archive.get_image(k).name);
    return out;
  }
  // Largest deviation from v over the central 192 x 192.
  static double deviation(const immagini& im, double v) {
    double worst = 0;
    for (int i = 32; i < N - 32; i++)
      for (int j = 32; j < N - 32; j++) worst = std::max(worst, std::fabs(im.re[i][j] - v));
    return worst;
  }
  void only_items(Th_form* g, std::initializer_list<int> items) {
    for (int i = 0; i < 15; i++) g->Variab_set->SetChecked(i, false);
    for (int i : items) g->Variab_set->SetChecked(i, true);
  }
  // The two masked spots of the reference fringes as operands 1 and 2 (the first's index in o1)
  // and the window open with the reference g-vectors.
  Th_form* open_on_fringes(int& o1);
};

// Fringes cos 2 pi g'.r of the distorted lattice whose undistorted g-vectors are (32, 0) and
// (0, 32) cycles per image after the distortion, i.e. g = (1 - E^T)^-1 g'.
void reference_vectors(double g1[2], double g2[2]) {
  const double a = 1 - E[0][0], b = -E[1][0], c = -E[0][1], d = 1 - E[1][1];  // 1 - E^T
  const double det = a * d - b * c;
  const double gp[2][2] = {{32, 0}, {0, 32}};
  double* out[2] = {g1, g2};
  for (int k = 0; k < 2; k++) {
    out[k][0] = (d * gp[k][0] - b * gp[k][1]) / det;
    out[k][1] = (-c * gp[k][0] + a * gp[k][1]) / det;
  }
}

double fringes(int i, int j) { return std::cos(kTwoPi * 32 * i / N) + std::cos(kTwoPi * 32 * j / N); }

Th_form* GpaWindow::open_on_fringes(int& o1) {
  double g1[2], g2[2];
  reference_vectors(g1, g2);
  const immagini T = transform(fringes);
  o1 = masked(T, 160, 128, 4, 6, "s1");
  const int o2 = masked(T, 128, 160, 4, 6, "s2");
  set_arg(1, o1);
  set_arg(2, o2);
  Th_form* g = open_gpa();
  for (int c = 0; c < 2; c++) g->gvec1[c] = static_cast<float>(g1[c]), g->gvec2[c] = static_cast<float>(g2[c]);
  return g;
}

TEST_F(GpaWindow, UserPathMeasuresVectorsAndHandsOverTheDefaultResults) {
  // An unstrained lattice with spots off the axes, and a little noise.
  unsigned seed = 5;
  auto noise = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffff) / 65536.0 - 0.5;
  };
  const immagini T = transform([&](int i, int j) {
    return std::cos(kTwoPi * (32 * i + 8 * j) / N) + std::cos(kTwoPi * (-6 * i + 30 * j) / N) + 0.05 * noise();
  });
  const int a1 = masked(T, 128 + 32, 128 + 8, 6, 8, "spot 1");
  const int a2 = masked(T, 128 - 6, 128 + 30, 6, 8, "spot 2");
  set_arg(1, a1);
  set_arg(2, a2);
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  ::testing::internal::CaptureStdout();
  g->Button5->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("v1 adj peak pos"), std::string::npos);
  EXPECT_NEAR(g->gvec1[0], 32, 0.3);
  EXPECT_NEAR(g->gvec1[1], 8, 0.3);
  EXPECT_NEAR(g->gvec2[0], -6, 0.3);
  EXPECT_NEAR(g->gvec2[1], 30, 0.3);
  // Both vectors have two nonzero components: a red and a blue arrow.
  const gfx::Bitmap* pic = g->Image1->Picture();
  ASSERT_NE(pic, nullptr);
  bool red = false, blue = false;
  for (int y = 0; y < pic->Height(); y++)
    for (int x = 0; x < pic->Width(); x++) {
      red = red || pic->Pixels(x, y) == gfx::clRed;
      blue = blue || pic->Pixels(x, y) == gfx::clBlue;
    }
  EXPECT_TRUE(red && blue);

  const int before = form->archive.count();
  g->Button12->Click();
  EXPECT_EQ(names_after(before), (std::vector<std::string>{"amp1 + amp2", "rot", "shear", "exx", "eyy"}));
  // "sum +1 for strain" is on: strain images are near 1; rotation is not shifted.
  EXPECT_LT(deviation(*named("exx"), 1.0), 0.02);
  EXPECT_LT(deviation(*named("rot"), 0.0), 1.0);
  EXPECT_EQ(named("exx")->contrast_mode, 1);
  EXPECT_EQ(named("exx")->roi().left, N / 4);
}

// Strain, shear and rotation of the known distortion within 2e-5 on the central region, for
// either Friedel mate, either transform sign, and a frame turned by 30 degrees.
TEST_F(GpaWindow, CalculationRecoversTheDistortionTensor) {
  double g1[2], g2[2];
  reference_vectors(g1, g2);
  EXPECT_NEAR(g1[0], 32.32089, 1e-4);
  EXPECT_NEAR(g1[1], -0.21633, 1e-4);
  EXPECT_NEAR(g2[0], 0.34497, 1e-4);
  EXPECT_NEAR(g2[1], 31.83849, 1e-4);
  // The fringes of the distorted lattice lie on Fourier pixels: cos 2 pi g'.r with g' = (32, 0)
  // and (0, 32) per image.
  struct variant {
    int mate1, mate2;
    bool minus_sign;
    double angle;
  };
  for (const variant v : {variant{1, 1, false, 0}, variant{-1, 1, false, 0}, variant{1, -1, true, 0},
                          variant{-1, -1, true, 0}, variant{1, 1, false, 30}}) {
    SCOPED_TRACE(testing::Message() << v.mate1 << " " << v.mate2 << " " << v.minus_sign << " " << v.angle);
    const immagini T = transform(fringes, v.minus_sign);
    const int o1 = masked(T, 128 + 32 * v.mate1, 128, 4, 6, "s1");
    const int o2 = masked(T, 128, 128 + 32 * v.mate2, 4, 6, "s2");
    set_arg(1, o1);
    set_arg(2, o2);
    Th_form* g = open_gpa();
    for (int c = 0; c < 2; c++) {
      g->gvec1[c] = static_cast<float>(v.mate1 * g1[c]);
      g->gvec2[c] = static_cast<float>(v.mate2 * g2[c]);
    }
    only_items(g, {Th_form::item_rotation, Th_form::item_exx, Th_form::item_eyy, Th_form::item_shear,
                   Th_form::item_exy_eyx});
    g->sum_opt->SetChecked(false);
    g->freeang->SetChecked(true);
    g->rotang->SetText(std::to_string(v.angle));
    ::testing::internal::CaptureStdout();
    g->Button12->Click();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("teta="), std::string::npos);
    // M E M^T with M = [[cos t, sin t], [-sin t, cos t]].
    const double t = v.angle * M_PI / 180, c = std::cos(t), s = std::sin(t);
    const double M[2][2] = {{c, s}, {-s, c}};
    double R[2][2] = {};
    for (int p = 0; p < 2; p++)
      for (int q = 0; q < 2; q++)
        for (int u = 0; u < 2; u++)
          for (int w = 0; w < 2; w++) R[p][q] += M[p][u] * E[u][w] * M[q][w];
    EXPECT_LT(deviation(*named("exx"), R[0][0]), 2e-5);
    EXPECT_LT(deviation(*named("eyy"), R[1][1]), 2e-5);
    EXPECT_LT(deviation(*named("exy"), R[0][1]), 2e-5);
    EXPECT_LT(deviation(*named("eyx"), R[1][0]), 2e-5);
    // Shear is exy + eyx, with the sign of the strains it sums.
    EXPECT_LT(deviation(*named("shear"), R[0][1] + R[1][0]), 2e-5);
    // The rotation is taken before the frame turn: 0.5 degrees.
    EXPECT_LT(deviation(*named("rot"), 0.5), 2e-5);
  }
}

// On a 120 x 90 pair of single spots at (15, 1) and (-1, 12) cycles per image against the reference
// g-vectors (16, 0) and (0, 12), the phase steps per pixel are 2 pi (-1/120, 1/90) and
// 2 pi (-1/120, 0); with the direct vectors a1 = (120/16, 0), a2 = (0, 90/12) the tensor
// e_ij = -(1/2 pi) sum_k a_k,i dG_k/dx_j is exx = 1/16, exy = -1/12, eyx = 1/16, eyy = 0 and the
// rotation (eyx - exy) / 2 = 7/96 rad. The steps are large (0.05 and 0.07 rad), so a phase step
// taken as its sine is 5e-4 short; the maps must hold the exact values on every pixel.
TEST_F(GpaWindow, CalculationOnAnOblongImageTakesExactPhaseSteps) {
  constexpr int NX = 120, NY = 90;
  const double a1x = NX / 16.0, a2y = NY / 12.0;
  const double d1x = -kTwoPi / NX, d1y = kTwoPi / NY, d2x = -kTwoPi / NX, d2y = 0;
  const double exx = -(a1x * d1x) / kTwoPi, exy = -(a1x * d1y) / kTwoPi;
  const double eyx = -(a2y * d2x) / kTwoPi, eyy = -(a2y * d2y) / kTwoPi;
  const double rot = (eyx - exy) / 2;
  EXPECT_NEAR(rot, 7.0 / 96, 1e-12);
  auto spot = [&](int row, int col, const char* name) {
    return put(
        name, NX, NY, [&](int i, int j) { return i == (row + NX) % NX && j == (col + NY) % NY ? 1000.0 : 0.0; },
        [](int, int) { return 0.0; });
  };
  auto uniform = [](const immagini& im, double v) {
    double worst = 0;
    for (int i = 0; i < im.nx; i++)
      for (int j = 0; j < im.ny; j++) worst = std::max(worst, std::fabs(im.re[i][j] - v));
    return worst;
  };
  for (const int sign : {1, -1}) {
    const int o1 = spot(sign * 15, sign * 1, "s1");
    const int o2 = spot(-sign * 1, sign * 12, "s2");
    set_arg(1, o1);
    set_arg(2, o2);
    Th_form* g = open_gpa();
    ASSERT_NE(g, nullptr);
    g->gvec1[0] = sign * 16.0f, g->gvec1[1] = 0;
    g->gvec2[0] = 0, g->gvec2[1] = sign * 12.0f;
    only_items(g, {Th_form::item_amplitude, Th_form::item_rotation, Th_form::item_exx, Th_form::item_eyy,
                   Th_form::item_shear, Th_form::item_exy_eyx});
    g->sum_opt->SetChecked(false);
    g->freeang->SetChecked(true);
    g->rotang->SetText("0");
    for (const bool degrees : {false, true}) {
      SCOPED_TRACE(testing::Message() << "sign " << sign << " degrees " << degrees);
      g->degrot->SetChecked(degrees);
      set_arg(1, o1);
      set_arg(2, o2);
      ::testing::internal::CaptureStdout();
      g->Button12->Click();
      ::testing::internal::GetCapturedStdout();
      ASSERT_NE(named("exx"), nullptr);
      EXPECT_EQ(named("exx")->nx, NX);
      EXPECT_EQ(named("exx")->ny, NY);
      EXPECT_LT(uniform(*named("exx"), exx), 1e-5);
      EXPECT_LT(uniform(*named("eyy"), eyy), 1e-5);
      EXPECT_LT(uniform(*named("exy"), exy), 1e-5);
      EXPECT_LT(uniform(*named("eyx"), eyx), 1e-5);
      EXPECT_LT(uniform(*named("shear"), exy + eyx), 1e-5);
      EXPECT_LT(uniform(*named("rot"), degrees ? rot * 180 / M_PI : rot), degrees ? 1e-3 : 1e-5);
    }
  }
}

// A 240 x 180 lattice of periods 8 and 6 pixels displaced by u = 0.8 sin(2 pi i / 240) along the
// rows and v = 0.6 sin(2 pi j / 180) along the columns: exx = du/di = 0.8 (2 pi / 240) cos(2 pi i /
// 240) and eyy = 0.6 (2 pi / 180) cos(2 pi j / 180) at every pixel, exy = eyx = 0. Slopes taken
// between a pixel and the one before refer to the half pixel between them: 2.7e-4 off where the
// strain crosses 0 (rows 60 and 180).
TEST_F(GpaWindow, StrainMapsReferToThePixelsThemselves) {
  constexpr int NX = 240, NY = 180;
  const double A = 0.8, B = 0.6;
  put("modulated lattice", NX, NY, [&](int i, int j) {
    return std::cos(kTwoPi * (i - A * std::sin(kTwoPi * i / NX)) / 8) +
           std::cos(kTwoPi * (j - B * std::sin(kTwoPi * j / NY)) / 6);
  });
  immagini T;
  T.fft_fftw(arg1());
  const int o1 = masked(T, NX / 2 + 30, NY / 2, 7, 9, "s1");
  const int o2 = masked(T, NX / 2, NY / 2 + 30, 7, 9, "s2");
  set_arg(1, o1);
  set_arg(2, o2);
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  ::testing::internal::CaptureStdout();
  g->Button5->Click();  // "set v1 and v2 "
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(g->gvec1[0], 30, 0.01);
  EXPECT_NEAR(g->gvec2[1], 30, 0.01);
  only_items(g, {Th_form::item_exx, Th_form::item_eyy, Th_form::item_exy_eyx});
  g->sum_opt->SetChecked(false);
  g->freeang->SetChecked(true);
  g->rotang->SetText("0");
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  ::testing::internal::GetCapturedStdout();
  const immagini *exx = named("exx"), *eyy = named("eyy"), *exy = named("exy"), *eyx = named("eyx");
  ASSERT_TRUE(exx && eyy && exy && eyx);
  double worst[4] = {};
  for (int i = 0; i < NX; i++)
    for (int j = 0; j < NY; j++) {
      const double xx = A * kTwoPi / NX * std::cos(kTwoPi * i / NX), yy = B * kTwoPi / NY * std::cos(kTwoPi * j / NY);
      worst[0] = std::max(worst[0], std::fabs(exx->re[i][j] - xx));
      worst[1] = std::max(worst[1], std::fabs(eyy->re[i][j] - yy));
      worst[2] = std::max(worst[2], std::fabs(static_cast<double>(exy->re[i][j])));
      worst[3] = std::max(worst[3], std::fabs(static_cast<double>(eyx->re[i][j])));
    }
  for (int k = 0; k < 4; k++) EXPECT_LT(worst[k], 1e-5) << k;
  EXPECT_NEAR(exx->re[60][90], 0.0, 1e-5);
  EXPECT_NEAR(exx->re[180][90], 0.0, 1e-5);
  EXPECT_NEAR(eyy->re[120][45], 0.0, 1e-5);
}

// Fringes of 288/256 cycles per pixel are seen at index 32; the alias offset Xv1 = 1 restores the
// true vector, while the plain calculation takes the aliased one.
TEST_F(GpaWindow, UnaliasedCalculationUsesTheWholePeriodOffsets) {
  const immagini T = transform([](int i, int j) {
    return std::cos(kTwoPi * 288.0 * i / N) + std::cos(kTwoPi * 32.0 * j / N);
  });
  const int o1 = masked(T, 128 + 32, 128, 4, 6, "s1");
  const int o2 = masked(T, 128, 128 + 32, 4, 6, "s2");
  set_arg(1, o1);
  set_arg(2, o2);
  Th_form* g = open_gpa();
  // Reference lattice 1 % larger along x: g1 = 288 / 0.99 per image, 256 of it aliased away.
  g->gvec1[0] = static_cast<float>(288 / 0.99 - 256);
  g->gvec2[1] = 32;
  g->Xv1->SetValue(1);
  // The y axis along v2 keeps the frame (theta = 180 degrees).
  g->v1_y->SetText("0");
  g->v2_y->SetText("1");
  g->Button8->Click();
  EXPECT_EQ(g->rotang->Text(), "90");
  only_items(g, {Th_form::item_exx, Th_form::item_eyy, Th_form::item_ex2ey2});
  g->sum_opt->SetChecked(false);
  g->Button13->Click();
  EXPECT_EQ(g->rotang->Text(), "180");
  EXPECT_LT(deviation(*named("exx"), 0.0100), 2e-5);
  EXPECT_LT(deviation(*named("eyy"), 0.0), 2e-5);
  EXPECT_LT(deviation(*named("|e|"), 0.0100), 2e-5);
  // Every result became operand 1: the operands are chosen again.
  set_arg(1, o1);
  set_arg(2, o2);
  g->Button12->Click();
  // The aliased vector reads the 2.9 periods of phase slope as strain of the 34.9-period vector:
  // 0.083 (the sine of the 0.071 rad step per pixel takes 1e-3 of it).
  EXPECT_NEAR(named("exx")->re[128][128], (288 / 0.99 - 256 - 32) / (288 / 0.99 - 256), 1.5e-4);
}

TEST_F(GpaWindow, SetVectorsFollowsTheSpotsAndSkipsArrowsOnAxes) {
  // A blurred spot in a complex transform at the centred position (r, c), region around it.
  auto spot = [this](double r, double c, const char* name) {
    immagini t(N, N, 2);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        const int ci = (i + N / 2) % N, cj = (j + N / 2) % N;
        const double d2 = (ci - r) * (ci - r) + (cj - c) * (cj - c);
        t.re[i][j] = static_cast<float>(std::exp(-d2 / 4.0) + 1e-3);
        t.im[i][j] = 0;
      }
    t.set_roi(centred_view_framing::framed(t, image_rect{static_cast<int>(c) - 7, static_cast<int>(r) - 7, static_cast<int>(c) + 7,
                         static_cast<int>(r) + 7}));
    t.set_name(name);
    return form->archive.add_image(t);
  };
  // One bright pixel at the zero frequency, nothing else.
  auto centre_spot = [this](const char* name) {
    immagini t(N, N, 2);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) t.re[i][j] = t.im[i][j] = 0;
    t.re[0][0] = 0.5f;
    t.set_roi(centred_view_framing::framed(t, image_rect{120, 120, 136, 136}));
    t.set_name(name);
    return form->archive.add_image(t);
  };
  Th_form* g = open_gpa();
  float before[2][2] = {};
  for (int shift = 0; shift < 2; shift++) {
    const int o1 = spot(150.3 + 3 * shift, 121.6 + 5 * shift, "a");
    const int o2 = spot(110.2 + 3 * shift, 140.7 + 5 * shift, "b");
    set_arg(1, o1);
    set_arg(2, o2);
    g->Button5->Click();
    if (shift == 0) {
      before[0][0] = g->gvec1[0], before[0][1] = g->gvec1[1];
      before[1][0] = g->gvec2[0], before[1][1] = g->gvec2[1];
    }
  }
  EXPECT_NEAR(g->gvec1[0] - before[0][0], 3, 1e-4);
  EXPECT_NEAR(g->gvec1[1] - before[0][1], 5, 1e-4);
  EXPECT_NEAR(g->gvec2[0] - before[1][0], 3, 1e-4);
  EXPECT_NEAR(g->gvec2[1] - before[1][1], 5, 1e-4);

  // Both spots at the centre: (0, 0), printed, and the picture holds no arrow.
  const int c1 = centre_spot("c1");
  const int c2 = centre_spot("c2");
  set_arg(1, c1);
  set_arg(2, c2);
  ::testing::internal::CaptureStdout();
  g->Button5->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("v1=0.000000 0.000000"), std::string::npos) << out;
  const gfx::Bitmap* pic = g->Image1->Picture();
  for (int y = 0; y < pic->Height(); y++)
    for (int x = 0; x < pic->Width(); x++) ASSERT_EQ(pic->Pixels(x, y), gfx::clWhite);
  // Parallel vectors: only the phases, then the coincidence line.
  only_items(g, {Th_form::item_geophase, Th_form::item_exx});
  const int count = form->archive.count();
  ::testing::internal::CaptureStdout();
  g->Button12->Click();
  const std::string calc = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(calc.find("error !! the two vectors are coincident"), std::string::npos);
  EXPECT_EQ(names_after(count), (std::vector<std::string>{"geo phase 1", "geo phase 2"}));
}

TEST_F(GpaWindow, ResultsFollowTheOptionsAndRefusals) {
  int o1 = 0;
  Th_form* g = open_on_fringes(o1);
  g->freeang->SetChecked(true);
  g->sum_opt->SetChecked(false);
  g->rotang->SetText("0");
  // Items 7, 8, 9 from the strains exx = 0.01 and eyy = -0.005 whichever items are ticked beside
  // them: |e| = hypot(0.01, 0.005), exx + eyy, and the direction atan2(exx, eyy) in degrees; items
  // 11 to 13 make nothing.
  const double exx = E[0][0], eyy = E[1][1];
  for (const bool with_strains : {false, true}) {
    SCOPED_TRACE(with_strains);
    only_items(g, {Th_form::item_ex2ey2, Th_form::item_expey, Th_form::item_eteta, 11, 12, 13});
    if (with_strains) {
      g->Variab_set->SetChecked(Th_form::item_exx, true);
      g->Variab_set->SetChecked(Th_form::item_eyy, true);
      g->sum_opt->SetChecked(true);
    }
    set_arg(1, o1);
    int count = form->archive.count();
    g->Button12->Click();
    const std::vector<std::string> names = with_strains
        ? std::vector<std::string>{"exx", "eyy", "ex2+ey2", "ex+ey", "eteta"}
        : std::vector<std::string>{"ex2+ey2", "ex+ey", "eteta"};
    EXPECT_EQ(names_after(count), names);
    EXPECT_LT(deviation(*named("ex+ey"), exx + eyy), 2e-5);
    EXPECT_LT(deviation(*named("ex2+ey2"), std::hypot(exx, eyy)), 2e-5);
    EXPECT_LT(deviation(*named("eteta"), std::atan2(exx, eyy) * 180 / M_PI), 0.2);
    if (with_strains) {
      EXPECT_LT(deviation(*named("exx"), 1 + exx), 2e-5);
    }
  }
  g->sum_opt->SetChecked(false);

  // A second run straight after the first would analyse the last result (operand 1 now): refused.
  int count = form->archive.count();
  respond_message(ui::mrOk, "masked transforms");
  g->Button12->Click();
  EXPECT_EQ(form->archive.count(), count);

  // "use reference": a missing or mismatched file is named and nothing is made; reference maps
  // (strains, as the calculation hands them over) of the right size are subtracted.
  only_items(g, {Th_form::item_exx});
  g->useref->SetChecked(true);
  std::remove("refx.tif");
  std::remove("refy.tif");
  respond_message(ui::mrOk, "refx.tif");
  count = form->archive.count();
  set_arg(1, o1);
  g->Button12->Click();
  EXPECT_EQ(names_after(count), std::vector<std::string>{});
  immagini ref(N, N, 1), small(8, 8, 1);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) ref.re[i][j] = static_cast<float>(E[0][0]);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) small.re[i][j] = 0;
  ref.write_t32("refx.tif");
  small.write_t32("refy.tif");
  respond_message(ui::mrOk, "refy.tif must have the size");
  set_arg(1, o1);
  g->Button12->Click();
  EXPECT_EQ(names_after(count), std::vector<std::string>{});
  ref.write_t32("refy.tif");
  set_arg(1, o1);
  g->Button12->Click();
  EXPECT_LT(deviation(*named("exx"), 0.0), 2e-5);
  std::remove("refx.tif");
  std::remove("refy.tif");

  // Operands of different sizes are refused.
  set_arg(2, put("small", 8, 8, [](int, int) { return 1.0; }));
  set_arg(1, o1);
  count = form->archive.count();
  respond_message(ui::mrOk, "same size");
  g->Button12->Click();
  EXPECT_EQ(form->archive.count(), count);
}

// A free angle or an axis coefficient that is no number is refused before anything is made: a word
// used to read as 0 (maps in the unturned frame, without a word) and "nan" made every map NaN.
TEST_F(GpaWindow, AnglesAndCoefficientsThatAreNoNumbersAreRefused) {
  int o1 = 0;
  Th_form* g = open_on_fringes(o1);
  g->freeang->SetChecked(true);
  only_items(g, {Th_form::item_exx, Th_form::item_rotation});
  for (const char* angle : {"abc", "nan", "", "1e999"}) {
    g->rotang->SetText(angle);
    const int count = form->archive.count();
    respond_message(ui::mrOk, "Y axis Angle (degrees): ");
    g->Button12->Click();
    EXPECT_EQ(form->archive.count(), count) << angle;
  }
  g->freeang->SetChecked(false);
  g->Button8->Click();
  const float yy[2] = {g->yy[0], g->yy[1]};
  const std::string angle = g->rotang->Text();
  g->v2_y->SetText("nan");
  respond_message(ui::mrOk, "y= v2 coefficient: \"nan\" is not a finite number");
  g->Button8->Click();
  EXPECT_EQ(g->yy[0], yy[0]);
  EXPECT_EQ(g->yy[1], yy[1]);
  EXPECT_EQ(g->rotang->Text(), angle);
}

// The maps are made in one pass over the rows, or after the reference maps are read: with zero
// reference maps both give the same maps to the last bit, edge rows included.
TEST_F(GpaWindow, MapsAreTheSameWhenMadeAfterAZeroReference) {
  int o1 = 0;
  Th_form* g = open_on_fringes(o1);
  g->freeang->SetChecked(true);
  g->rotang->SetText("30");
  g->sum_opt->SetChecked(true);
  only_items(g, {Th_form::item_geophase, Th_form::item_amplitude, Th_form::item_sum_amplitude,
                 Th_form::item_rotation, Th_form::item_exx, Th_form::item_eyy, Th_form::item_shear,
                 Th_form::item_exy_eyx});
  immagini zero(N, N, 1);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) zero.re[i][j] = 0.0f;
  zero.write_t32("refx.tif");
  zero.write_t32("refy.tif");
  std::vector<std::vector<float>> runs[2];
  std::vector<std::string> names[2];
  for (int run = 0; run < 2; run++) {
    g->useref->SetChecked(run == 1);
    set_arg(1, o1);
    const int count = form->archive.count();
    ::testing::internal::CaptureStdout();
    g->Button12->Click();
    ::testing::internal::GetCapturedStdout();
    names[run] = names_after(count);
    for (int k = count; k < form->archive.count(); k++) {
      const immagini& im = form->archive.get_image(k);
      std::vector<float> pixels;
      for (int i = 0; i < im.nx; i++) pixels.insert(pixels.end(), im.re[i], im.re[i] + im.ny);
      runs[run].push_back(pixels);
    }
  }
  EXPECT_EQ(names[0], (std::vector<std::string>{"geo phase 1", "amp1", "geo phase 2", "amp2", "amp1 + amp2",
                                                "rot", "shear", "exy", "eyx", "exx", "eyy"}));
  ASSERT_EQ(names[1], names[0]);
  for (size_t k = 0; k < runs[0].size(); k++) {
    ASSERT_EQ(runs[0][k].size(), static_cast<size_t>(N * N)) << names[0][k];
    EXPECT_EQ(std::memcmp(runs[0][k].data(), runs[1][k].data(), sizeof(float) * N * N), 0) << names[0][k];
  }
  std::remove("refx.tif");
  std::remove("refy.tif");
}

// Hologram 2 + 2 cos(2 pi q.r / N - phi) with phi two Gaussian bumps.
double bumps(int i, int j, double s) {
  auto b = [](double x, double y, double a, double sigma) { return a * std::exp(-(x * x + y * y) / (2 * sigma * sigma)); };
  return s * (b(i - 100.0, j - 90.0, 6.0, 22.0) + b(i - 170.0, j - 160.0, 2.0, 15.0));
}

TEST_F(GpaWindow, FastHoloRecoversTheObjectPhase) {
  form->edit_options().cen = 1;
  struct band {
    int sign;
    double expected_sign;
  };
  for (const band b : {band{1, 1.0}, band{-1, -1.0}}) {
    const immagini T = transform([](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (40 * i + 24 * j) / N - bumps(i, j, 1)); });
    set_arg(1, masked(T, 128 + 40 * b.sign, 128 + 24 * b.sign, 30, 30, "band"));
    run({"Functions", "Holo", "FastHOLO"});
    const immagini* u = named("unwrapped phase");
    ASSERT_NE(u, nullptr);
    ASSERT_NE(named("holo1"), nullptr);
    // The demodulated wave and its phase are stored in normal order and drawn as stored.
    EXPECT_EQ(named("holo1")->get_centred(), 0);
    EXPECT_EQ(u->get_centred(), 0);
    const double offset = u->re[0][0] - b.expected_sign * bumps(0, 0, 1);
    double worst = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++)
        worst = std::max(worst, std::fabs(u->re[i][j] - offset - b.expected_sign * bumps(i, j, 1)));
    EXPECT_LT(worst, 1e-3);
  }
}

TEST_F(GpaWindow, FastHoloMasksTheSelectedSideBandOfAnUnfilteredTransform) {
  // The whole transform (centre band and both side bands) with a region drawn around +q only: the
  // unwrapped phase is the object's (the whole transform used to leave the carrier ramp in it).
  form->edit_options().cen = 1;
  immagini T = transform([](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (40 * i + 24 * j) / N - bumps(i, j, 1)); });
  T.set_roi(centred_view_framing::framed(T, image_rect{152 - 30, 168 - 30, 152 + 30, 168 + 30}));
  T.set_name("whole");
  set_arg(1, form->archive.add_image(T));
  run({"Functions", "Holo", "FastHOLO"});
  const immagini* u = named("unwrapped phase");
  ASSERT_NE(u, nullptr);
  const double offset = u->re[0][0] - bumps(0, 0, 1);
  double worst = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) worst = std::max(worst, std::fabs(u->re[i][j] - offset - bumps(i, j, 1)));
  EXPECT_LT(worst, 1e-2);
  // Without a region drawn nothing is appended.
  T.reset_roi();
  set_arg(1, form->archive.add_image(T));
  const int before = form->archive.count();
  respond_message(ui::mrOk, "select a region around one side band");
  run({"Functions", "Holo", "FastHOLO"});
  EXPECT_EQ(form->archive.count(), before);
}

// Pure fringes 2 + 2 cos(2 pi (qr i / rows + qc j / columns) + 0.4) through Operations > Fourier >
// DFT, a region of 12 x 12 pixels about the nearest pixel of the side band: the carrier is found at
// (rows / 2 + qr, columns / 2 + qc) also between pixels, and the unwrapped phase has no ramp. (The
// centroid of the log intensity put 12.5 at 12.76, a ramp of 0.025 rad per row.) The flatness
// bound is what the 12 x 12 window itself leaves with the exact carrier (numpy: 0.14 and 0.25 rad
// over the central half, slopes below 5e-4 rad per pixel). FastGPA's spacing map is then 1.
TEST_F(GpaWindow, FastHoloFindsACarrierBetweenPixels) {
  form->edit_options().cen = 0;
  struct fringe {
    int rows, cols;
    double qr, qc, flat;
  };
  for (const fringe f : {fringe{64, 64, 12.5, 0, 0.2}, fringe{64, 80, 10.3, -7.6, 0.3}, fringe{75, 96, 12, 20, 1e-3}}) {
    SCOPED_TRACE(f.qr);
    put("fringes", f.rows, f.cols,
        [&](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (f.qr * i / f.rows + f.qc * j / f.cols) + 0.4); });
    run({"Operations", "Fourier", "DFT"});
    immagini T(arg1());
    const int row = f.rows / 2 + static_cast<int>(std::lround(f.qr)), col = f.cols / 2 + static_cast<int>(std::lround(f.qc));
    T.set_roi(centred_view_framing::framed(T, image_rect{col - 6, row - 6, col + 6, row + 6}));
    const int band = form->archive.add_image(T);
    set_arg(1, band);
    const std::string out = run({"Functions", "Holo", "FastHOLO"});
    double r = 0, c = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("max adj at"), "max adj at %lf %lf", &r, &c), 2) << out;
    // The carrier is the mean phase step of the band's wave over its interior: numpy on the same
    // fringes and regions gives 12.490 for 12.5 and (10.294, -7.605) for (10.3, -7.6), the ringing
    // of the 12 x 12 region's edges; a ramp of 0.01 pixel is 1e-3 rad per row.
    EXPECT_NEAR(r, f.rows / 2 + f.qr, 0.02);
    EXPECT_NEAR(c, f.cols / 2 + f.qc, 0.02);
    const immagini* u = named("unwrapped phase");
    ASSERT_NE(u, nullptr);
    // Least-squares plane over the central half: no slope, and flat to the window's ripple.
    double s[3][3] = {}, b[3] = {}, lo = 1e30, hi = -1e30;
    for (int i = f.rows / 4; i < 3 * f.rows / 4; i++)
      for (int j = f.cols / 4; j < 3 * f.cols / 4; j++) {
        const double x[3] = {1.0, double(i), double(j)}, p = u->re[i][j];
        for (int a = 0; a < 3; a++) {
          for (int e = 0; e < 3; e++) s[a][e] += x[a] * x[e];
          b[a] += x[a] * p;
        }
        lo = std::min(lo, p), hi = std::max(hi, p);
      }
    // Cramer's rule for the slopes.
    auto det = [](const double m[3][3]) {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double slope[2];
    for (int k = 1; k <= 2; k++) {
      double m[3][3];
      for (int a = 0; a < 3; a++)
        for (int e = 0; e < 3; e++) m[a][e] = e == k ? b[a] : s[a][e];
      slope[k - 1] = det(m) / det(s);
    }
    EXPECT_LT(std::fabs(slope[0]), 2e-3);
    EXPECT_LT(std::fabs(slope[1]), 2e-3);
    EXPECT_LT(hi - lo, f.flat);
    // FastGPA refines the reflection from the moduli beside it (so that a periodic strain does not
    // move it): uniform fringes have the reference spacing everywhere, so the spacing map is 1 over
    // the central half, within 0.3 % where the fringe lies half a pixel from the nearest one and
    // the mirror reflection's leakage weighs most (12.535 for 12.5 on 64 rows).
    set_arg(1, band);
    run({"Functions", "FastGPA"});
    const immagini& dist = form->archive.get_image(form->archive.count() - 1);
    double sum = 0;
    int n = 0;
    for (int i = f.rows / 4; i < 3 * f.rows / 4; i++)
      for (int j = f.cols / 4; j < 3 * f.cols / 4; j++) sum += dist.re[i][j], n++;
    EXPECT_NEAR(sum / n, 1.0, 3e-3);
  }
}

// A specimen edge: a 1.5 rad step along the columns, slightly slanted, cut by the image's border.
double specimen_edge(int i, int j, int rows, int cols) {
  return 0.75 * (1 + std::tanh((j - 0.75 * cols + 0.1 * (i - rows / 2.0)) / 6));
}

// FastHOLO on the hologram 2 + 2 cos(2 pi (qr i / rows + qc j / cols) - phi) through Operations >
// Fourier > FFT (DFT on the 200 x 120 grid), a square region of half-size h about the side band's nearest pixel: the carrier
// leaves the object's phase as the exact carrier does, for a whole or a fractional number of
// fringes, on square and oblong grids, and for an object that the image's border cuts (the second
// bump beyond column 127, the edge). Largest deviation of the wrapped phase from phi (less its
// mean) over the central half, numpy with the exact carrier on the same float hologram and band
// (numpy.fft.ifft2 for the transform, the band kept, numpy.fft.fft2 back). The mean phase step
// alone gave 0.0011, 0.0511, 0.1709, 0.3899, 0.4487 and 0.5008 rad on these.
TEST_F(GpaWindow, FastHoloCarrierLeavesTheObjectPhaseOfTheExactCarrier) {
  form->edit_options().cen = 0;
  struct Case {
    int rows, cols;
    double qr, qc;
    int h;
    bool edge;
    double exact;
  };
  const Case cases[] = {{256, 256, 40, 24, 20, false, 0.0007},       {256, 256, 30.4, 20.3, 15, false, 0.0458},
                        {256, 128, 30.4, 20.3, 15, false, 0.0498},   {200, 120, 25.7, -14.45, 12, false, 0.0598},
                        {256, 256, 40, 24, 20, true, 0.0316},        {256, 128, 30.4, 20.3, 15, true, 0.0301}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols << " at " << c.qr << ", " << c.qc
                                      << (c.edge ? " edge" : " bumps"));
    auto phi = [&](int i, int j) { return c.edge ? specimen_edge(i, j, c.rows, c.cols) : bumps(i, j, 1); };
    put("hologram", c.rows, c.cols,
        [&](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (c.qr * i / c.rows + c.qc * j / c.cols) - phi(i, j)); });
    const bool powers_of_two = (c.rows & (c.rows - 1)) == 0 && (c.cols & (c.cols - 1)) == 0;
    run({"Operations", "Fourier", powers_of_two ? "FFT" : "DFT"});
    immagini T(arg1());
    const int row = c.rows / 2 + static_cast<int>(std::lround(c.qr)), col = c.cols / 2 + static_cast<int>(std::lround(c.qc));
    T.set_roi(centred_view_framing::framed(T, image_rect{col - c.h, row - c.h, col + c.h, row + c.h}));
    T.set_name("band");
    set_arg(1, form->archive.add_image(T));
    run({"Functions", "Holo", "FastHOLO"});
    const immagini* u = named("unwrapped phase");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nx, c.rows);
    ASSERT_EQ(u->ny, c.cols);
    double worst = 1e30;
    for (double sign : {1.0, -1.0}) {
      std::complex<double> mean = 0;
      for (int i = c.rows / 4; i < 3 * c.rows / 4; i++)
        for (int j = c.cols / 4; j < 3 * c.cols / 4; j++) mean += std::polar(1.0, u->re[i][j] - sign * phi(i, j));
      double w = 0;
      for (int i = c.rows / 4; i < 3 * c.rows / 4; i++)
        for (int j = c.cols / 4; j < 3 * c.cols / 4; j++)
          w = std::max(w, std::fabs(std::arg(std::polar(1.0, u->re[i][j] - sign * phi(i, j)) / mean * std::abs(mean))));
      worst = std::min(worst, w);
    }
    EXPECT_LT(worst, 1.1 * c.exact + 0.002);
  }
}

TEST_F(GpaWindow, FullHoloGivesThePhaseDifferenceAndFastGpaEqualsCalcDist) {
  const immagini T1 = transform([](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (40 * i + 24 * j) / N - bumps(i, j, 1)); });
  const int o1 = masked(T1, 168, 152, 30, 30, "band 1");
  const immagini T2 = transform([](int i, int j) { return 2 + 2 * std::cos(kTwoPi * (40 * i + 24 * j) / N - bumps(i, j, 0.5)); });
  const int o2 = masked(T2, 168, 152, 30, 30, "band 2");
  set_arg(1, o1);
  set_arg(2, o2);
  const int count = form->archive.count();
  run({"Functions", "Holo", "FullHOLO"});
  const std::vector<std::string> names = names_after(count);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "holo1");
  EXPECT_EQ(names[2], "holo2");
  const immagini& d = form->archive.get_image(form->archive.count() - 1);
  const double offset = d.re[0][0] - bumps(0, 0, 0.5);
  double worst = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) worst = std::max(worst, std::fabs(d.re[i][j] - offset - bumps(i, j, 0.5)));
  EXPECT_LT(worst, 2e-3);

  // Operand 2 of another pixel size, or in another unit (a real-space image), is refused with
  // nothing appended: the phase difference of two grids was labelled with operand 1's extents.
  for (int variant = 0; variant < 2; variant++) {
    immagini other(form->archive.get_image(o2 + 1));
    if (variant == 0) other.size_x *= 2.1;
    else {
      std::strcpy(other.unit_x, "A"), std::strcpy(other.unit_y, "A");
      other.size_x.set_length(other.size_x.value());  // a calibrated extent in another unit
    }
    const int o3 = form->archive.add_image(other);
    set_arg(1, o1);
    set_arg(2, o3);
    const int before = form->archive.count();
    marvitel::testing::respond_message(ui::mrOk, "the calibrations must agree, nothing done");
    run({"Functions", "Holo", "FullHOLO"});
    EXPECT_EQ(form->archive.count(), before) << variant;
  }

  // FastGPA and Special > Quarv > Calc dist make the same images from the same operand.
  set_arg(1, o1);
  int first = form->archive.count();
  const std::string a = run({"Functions", "FastGPA"});
  const int middle = form->archive.count();
  set_arg(1, o1);
  const std::string b = run({"Special", "Quarv", "Calc dist"});
  const int last = form->archive.count();
  EXPECT_EQ(a, b);
  ASSERT_EQ(middle - first, last - middle);
  ASSERT_GT(middle - first, 0);
  for (int k = 0; k < middle - first; k++) {
    const immagini &x = form->archive.get_image(first + k), &y = form->archive.get_image(middle + k);
    EXPECT_STREQ(x.name, y.name);
    for (int i = 0; i < N; i += 7)
      for (int j = 0; j < N; j += 5) ASSERT_EQ(x.re[i][j], y.re[i][j]);
  }
}

// The fringe a cos(2 pi q.r / 256) with a = 1 + 0.5 exp(-r^2 / 800) about the centre, its reflection
// kept on a disc of radius 20: the map is the intensity of one of the two exponentials, (a / 2)^2 for
// a whole number of fringes; for q = (20.4, 12.3) numpy's |W|^2 of the same band (numpy.fft.ifft2,
// the disc and the region kept, numpy.fft.fft2 back) is 0.5983 at the centre and 0.3989 at (10, 10),
// the leakage of a fringe that does not close over the image. "exp i" is the plane wave of the carrier.
TEST_F(GpaWindow, FastAmpMapGivesTheFringeIntensity) {
  struct Case {
    double qr, qc, centre, corner;
  };
  for (const Case c : {Case{20, 12, 0.75 * 0.75, 0.25}, Case{20.4, 12.3, 0.5983, 0.3989}}) {
    SCOPED_TRACE(c.qr);
    const immagini T = transform([&](int i, int j) {
      const double a = 1 + 0.5 * std::exp(-((i - 128.0) * (i - 128.0) + (j - 128.0) * (j - 128.0)) / 800.0);
      return a * std::cos(kTwoPi * (c.qr * i + c.qc * j) / N);
    });
    set_arg(1, masked(T, 128 + static_cast<int>(std::lround(c.qr)), 128 + static_cast<int>(std::lround(c.qc)), 20, 12,
                      "reflection"));
    const int count = form->archive.count();
    run({"Functions", "FastAMPmap"});
    const std::vector<std::string> names = names_after(count);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "exp i");
    const immagini& P = form->archive.get_image(count);
    const std::complex<double> p00(P.re[0][0], P.im[0][0]), p10(P.re[1][0], P.im[1][0]), p01(P.re[0][1], P.im[0][1]);
    EXPECT_NEAR(std::arg(p10 * std::conj(p00)) * N / kTwoPi, c.qr, 2e-3);
    EXPECT_NEAR(std::arg(p01 * std::conj(p00)) * N / kTwoPi, c.qc, 2e-3);
    const immagini& A = form->archive.get_image(form->archive.count() - 1);
    EXPECT_EQ(A.get_centred(), 0);
    EXPECT_NEAR(A.re[128][128], c.centre, 0.01);
    EXPECT_NEAR(A.re[10][10], c.corner, 0.01);
  }
}

TEST_F(GpaWindow, WindowOpensOnceShowsThumbnailsAndPresetsCoefficients) {
  Th_form* g = open_gpa();
  run({"Windows", "GPA"});
  EXPECT_EQ(h_form, g);
  EXPECT_EQ(g->Caption(), "quarv method");
  EXPECT_EQ(g->ActiveControl(), g->rotang);
  for (int i = 0; i < 15; i++) EXPECT_EQ(g->Variab_set->Checked(i), i >= 2 && i <= 6) << i;
  g->Button2->Click();
  EXPECT_EQ(g->v2_y->Text(), "-1");
  g->Button3->Click();
  EXPECT_EQ(g->v2_x->Text(), "-1");
  EXPECT_EQ(g->v2_y->Text(), "1");
  g->freeang->SetChecked(true);
  EXPECT_FALSE(g->rotang->ReadOnly());
  g->freeang->SetChecked(false);
  EXPECT_TRUE(g->rotang->ReadOnly());

  // "simple cross" then "set" with (a, 0) and (0, b): yy = (a, -b).
  g->gvec1[0] = 10, g->gvec2[1] = 4;
  g->Button2->Click();
  put("op", 64, 64, [](int, int) { return 0.0; });
  ::testing::internal::CaptureStdout();
  g->Button8->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("yy=10.000000 -4.000000"), std::string::npos) << out;
  // The angle with every digit, so that "free angle" afterwards keeps the frame (python:
  // math.degrees(math.atan2(-4, 10)) = -21.801409486351812; "%5.2f" showed -21.80).
  EXPECT_NEAR(std::stod(g->rotang->Text()), -21.801409486351812, 1e-12);
  EXPECT_GT(g->rotang->Text().size(), 10u);

  // "set as GPA image" draws the clicked thumbnail's image into the window's picture.
  put("bright", 64, 64, [](int i, int j) { return i + j; });
  const gfx::Bitmap* cleared = g->Image1->Picture();
  form->menuarc->Popup(form->arc[0], 5, 5);
  ui::MenuItem* entry = form->menuarc->find_item("setasGPAimage1");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->Caption(), "set as GPA image");
  ASSERT_TRUE(entry->user_click());
  const gfx::Bitmap* shown = g->Image1->Picture();
  ASSERT_NE(shown, nullptr);
  bool dark = false;
  for (int y = 0; y < shown->Height(); y++)
    for (int x = 0; x < shown->Width(); x++) dark = dark || shown->Pixels(x, y) != gfx::clWhite;
  EXPECT_TRUE(shown != cleared || dark);
  EXPECT_TRUE(dark);

  // Closing marks the window closed; the next request builds a new one.
  g->Close();
  EXPECT_EQ(form->closed_gpa, 1);
  run({"Windows", "GPA"});
  EXPECT_NE(h_form, g);
  EXPECT_EQ(h_form->gvec1[0], 0.0f);
}

}  // namespace

// On a 256 x 128 lattice of 1 A pixels, fringes of 4 A along the rows (index 64 of 256) and of
// 2.65 A along the columns (index 128 / 2.65 = 48.3 of 128): "TEST" reads each period with its
// own axis's calibration and the fractional index.
TEST_F(GpaWindow, TestReadsThePeriodsOfBothVectors) {
  put("lattice", 256, 128, [](int i, int j) { return std::cos(kTwoPi * i / 4.0) + std::cos(kTwoPi * j / 2.65); },
      nullptr, 256, 128);
  run({"Operations", "Fourier", "FFT"});
  ASSERT_EQ(arg1().type, 2);
  const int t = form->archive.add_image(immagini(arg1()));
  set_arg(1, t);
  set_arg(2, t);
  Th_form* g = open_gpa();
  g->gvec1[0] = 64;
  g->gvec1[1] = 0;
  g->gvec2[0] = 0;
  g->gvec2[1] = static_cast<float>(128 / 2.65);
  ::testing::internal::CaptureStdout();
  g->Button14->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("v1 --> 1/r=   4 "), std::string::npos) << out;
  EXPECT_NE(out.find("v2 --> 1/r=2.65 "), std::string::npos) << out;
}

// The angle between v1 and v2 follows the alias offsets as they change: a vector of length 0 makes
// no angle and none is printed as a number; offsets (1, 0) and (0, 1) with no measured vectors lie
// along the two axes, 90 degrees apart.
TEST_F(GpaWindow, AZeroVectorHasNoAngleAndTheAxesAreNinetyApart) {
  set_arg(1, put("a", 8, 8, [](int, int) { return 1.0; }, nullptr, 8, 8));
  set_arg(2, put("b", 8, 8, [](int, int) { return 1.0; }, nullptr, 8, 8));
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  ::testing::internal::CaptureStdout();
  g->Yv1->SetValue(-1);
  const std::string zero = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(zero.find("no angle, v2 has length 0"), std::string::npos) << zero;
  EXPECT_EQ(zero.find("nan"), std::string::npos) << zero;
  g->Yv1->SetValue(0);
  g->Xv1->SetValue(1);
  ::testing::internal::CaptureStdout();
  g->Yv2->SetValue(1);
  const std::string right = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(right.find(" < v1 v2 =  90"), std::string::npos) << right;
}
