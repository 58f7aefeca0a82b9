// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > gen abel and gen auto of the workbench, checked on line profiles across discs whose
// density is known: a density 1 + g s (s the lateral coordinate) inside radius R projects to
// 2 sqrt(R^2 - s^2) (1 + g s), so the even part of the halves inverts to the density 1 and the
// odd part (left less right) to -g r.
#include <algorithm>
#include <cmath>
#include <string>

#include "image/immagini.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

double chord(double R, double s) { return std::fabs(s) < R ? 2 * std::sqrt(R * R - s * s) : 0.0; }

// A line across a disc of radius R with density 1 + g s on a background: pixel x = 0 .. 2 h, centre h,
// s = (x - h) / (h - 1), so that the halves the routines cut (h points a side) reach s = 1.
profili across_disc(int h, double R, double g, double background) {
  return curve("disc", 2 * h + 1, [](int i) { return i; },
               [=](double x) {
                 const double s = (x - h) / (h - 1.0);
                 return background + chord(R, s) * (1 + g * s);
               });
}

// Index of the first curve named so, searching from index `from`.
int find_named(proflist& list, const char* name, int from) {
  for (int i = from; i < list.get_count(); ++i)
    if (std::string(list.get_item(i).name_text()) == name) return i;
  return -1;
}

// Two discs on a background (100 points a side): every half is exactly a sum of two square-root
// terms. Kept small: matching the halves into an image takes a search per pixel.
profili two_discs() {
  return curve("two discs", 201, [](int i) { return i; },
               [](double x) {
                 const double s = (x - 100) / 99.0;
                 return 3 + chord(0.3, s) + 0.5 * chord(0.8, s);
               });
}

}  // namespace

TEST_F(Workbench, GenAbelPrepareCutsTheHalvesAboutTheCentre) {
  put(curve("tilted", 101, [](int i) { return 0.5 * i; }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  answer({"50"});
  run(w, &Tprofchooser::prepare2Click);
  ASSERT_EQ(count(), 3);
  const profili& left = at(1);
  const profili& right = at(2);
  EXPECT_STREQ(left.name_text(), "leftside");
  EXPECT_STREQ(right.name_text(), "rightside");
  // Every point: the centre and the 50 a side, the distance in the profile's x units.
  ASSERT_EQ(left.get_len(), 51);
  ASSERT_EQ(right.get_len(), 51);
  EXPECT_DOUBLE_EQ(left.get_x(50), 25.0);
  EXPECT_DOUBLE_EQ(right.get_x(0), 0.0);
  for (int i : {0, 17, 50}) {
    EXPECT_DOUBLE_EQ(left.get_y(i), at(0).get_y(50 - i));
    EXPECT_DOUBLE_EQ(right.get_y(i), at(0).get_y(50 + i));
    EXPECT_NEAR(right.get_x(i), 0.5 * i, 1e-12);
  }
  // Off-centre: the centre and every point of the shorter side.
  answer({"80"});
  run(w, &Tprofchooser::prepare2Click);
  EXPECT_EQ(last().get_len(), 21);
  EXPECT_DOUBLE_EQ(last().get_y(20), at(0).get_y(100));
}

// A disc of density 0.7 and radius 25 A filling a profile over -25..25 A: prepare then gen1 give
// n0 = 0.7 (the inverse Abel transform of the chord 2 * 0.7 sqrt(R^2 - x^2) is 0.7 inside R).
TEST_F(Workbench, GenAbelGivesTheDensityOfADiscFillingTheProfile) {
  const double R = 25, density = 0.7;
  put(curve("disc", 101, [](int i) { return -25.0 + 0.5 * i; }, [=](double x) { return density * chord(R, x); }));
  Tprofchooser* w = open();
  answer({"50"});
  run(w, &Tprofchooser::prepare2Click);
  ASSERT_EQ(count(), 3);
  w->arg1 = 1;
  w->arg2 = 2;
  run(w, &Tprofchooser::gen11Click);
  ASSERT_EQ(count(), 5);
  const profili& n0 = at(3);
  ASSERT_STREQ(n0.name_text(), "n0");
  ASSERT_EQ(n0.get_len(), 51);
  EXPECT_DOUBLE_EQ(n0.get_x(50), 25.0);
  for (int i = 2; i <= 40; ++i) EXPECT_NEAR(n0.get_y(i), density, 0.03 * density) << i;
  const profili& n1 = at(4);
  for (int i = 0; i <= 40; ++i) EXPECT_NEAR(n1.get_y(i), 0.0, 1e-9) << i;
}

// gen1 reads its halves point for point: halves on other radii, or falling ones, are refused.
TEST_F(Workbench, GenOneRefusesHalvesOnOtherRadii) {
  put(curve("left", 11, [](int i) { return i; }, [](double t) { return chord(10, t); }));
  put(curve("right", 21, [](int i) { return 0.5 * i; }, [](double t) { return chord(10, t); }));
  put(curve("falling", 11, [](int i) { return 10.0 - i; }, [](double t) { return chord(10, t); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  mt::respond_message(ui::mrOk, "gen abel gen1: arg2 (right) is not on the x grid of arg1 (left)");
  run(w, &Tprofchooser::gen11Click);
  EXPECT_EQ(count(), 3);
  w->arg1 = 2;
  w->arg2 = 0;
  mt::respond_message(ui::mrOk, "gen abel gen1: arg1 (falling) must hold at least 2 points whose x, the radius, rises");
  run(w, &Tprofchooser::gen11Click);
  EXPECT_EQ(count(), 3);
}

TEST_F(Workbench, GenOneSplitsEvenAndOddDensities) {
  const double g = 0.5;
  put(curve("left", 201, [](int i) { return i / 200.0; }, [=](double t) { return chord(1, t) * (1 - g * t); }));
  put(curve("right", 201, [](int i) { return i / 200.0; }, [=](double t) { return chord(1, t) * (1 + g * t); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::gen11Click);
  ASSERT_EQ(count(), 4);
  const profili& n0 = at(2);
  const profili& n1 = at(3);
  EXPECT_STREQ(n0.name_text(), "n0");
  EXPECT_STREQ(n1.name_text(), "n1");
  ASSERT_EQ(n1.get_len(), 201);
  for (int i = 10; i <= 180; ++i) {
    EXPECT_NEAR(n0.get_y(i), 1.0, 0.05) << i;
    EXPECT_NEAR(n1.get_x(i), i / 200.0, 1e-12);
    EXPECT_NEAR(n1.get_y(i), -g * n1.get_x(i), 0.025) << i;
  }
  // On the axis the odd density is 0 (r times a finite limit).
  EXPECT_EQ(n1.get_x(0), 0.0);
  EXPECT_NEAR(n1.get_y(0), 0.0, 1e-12);
}

TEST_F(Workbench, NoFitReconstructsTheDiscAndMakesItsImage) {
  const double g = 0.5, R = 0.8;
  put(across_disc(200, R, g, 3.0));
  put(curve("low", 3, [](int i) { return i; }, [](double) { return -2.0; }));
  Tprofchooser* w = open();
  select(w, {0});
  const int images = main->archive.count();
  // "fit" unchecked: the order typed is not used; "common bg." checked: the list's lowest y (-2).
  answer({"200", "5"});
  run(w, &Tprofchooser::nofit1Click);
  ASSERT_EQ(count(), 2 + 5);  // U, leftside, rightside, n0, n1
  double lo, hi;
  at(2).y_range(lo, hi);
  EXPECT_DOUBLE_EQ(lo, 5.0);
  EXPECT_DOUBLE_EQ(at(2).get_x(400), 400.0);  // x kept in its units
  EXPECT_STREQ(at(3).name_text(), "leftside");
  EXPECT_EQ(at(3).get_len(), 201);
  const profili& n0 = at(5);
  const profili& n1 = at(6);
  ASSERT_STREQ(n1.name_text(), "n1");
  // In pixel units the disc has radius 0.8 x 199 and density (1 + g s) / 199, s = r / 199.
  for (int i = 10; i <= 140; ++i) {  // r up to 0.7 of the radius
    EXPECT_NEAR(n0.get_y(i) * 199, 1.0, 0.06) << i;
    EXPECT_NEAR(n1.get_y(i) * 199, -g * n1.get_x(i) / 199, 0.03) << i;
  }
  ASSERT_EQ(main->archive.count(), images + 1);
  immagini& im = main->archive.get_arg(1);
  EXPECT_EQ(im.nx, 402);
  // The image turns the halves about pixel (201, 201): its centre, x and y, where the rows mirror.
  EXPECT_FLOAT_EQ(im.centre[0], 201.0f);
  EXPECT_FLOAT_EQ(im.centre[1], 201.0f);
  for (int d : {1, 50, 150})
    for (int j : {30, 201, 371}) EXPECT_FLOAT_EQ(im.re[201 + d][j], im.re[201 - d][j]) << d << "," << j;

  // A centre index past the middle (300 of 401 points) leaves halves of 101 points: the image of
  // 202 x 202 is centred on its pixel (101, 101), not on column 300 outside it.
  answer({"300", "5"});
  run(w, &Tprofchooser::nofit1Click);
  immagini& off = main->archive.get_arg(1);
  ASSERT_EQ(off.nx, 202);
  EXPECT_FLOAT_EQ(off.centre[0], 101.0f);
  EXPECT_FLOAT_EQ(off.centre[1], 101.0f);
  for (int d : {1, 60})
    for (int j : {10, 101, 190}) EXPECT_FLOAT_EQ(off.re[101 + d][j], off.re[101 - d][j]) << d << "," << j;

  // "fit" checked: the halves come from a polynomial fit, appended after U; own background.
  answer({"200", "6"}, {1, -1, 0});
  run(w, &Tprofchooser::nofit1Click);
  ASSERT_EQ(count(), 12 + 6);
  at(12).y_range(lo, hi);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_NE(std::string(at(13).name_text()).find("polyfit of order 6"), std::string::npos);
  EXPECT_STREQ(at(14).name_text(), "leftside");
}

TEST_F(Workbench, WithFitMatchesSquareRootTermsOnBothHalves) {
  put(two_discs());
  Tprofchooser* w = open();
  select(w, {0});
  const int images = main->archive.count();
  // Two terms. Amplitudes started at 0 would leave the radii without effect (a singular fit): they
  // start from the centre value of the half.
  answer({"100"}, {0});
  run(w, &Tprofchooser::withfit1Click);
  ASSERT_EQ(count(), 1 + 4);  // leftside, rightside, the two fitted halves
  EXPECT_STREQ(at(1).name_text(), "leftside");
  EXPECT_EQ(main->archive.count(), images + 1);
  for (int half : {3, 4}) {
    const profili& fitted = at(half);
    const profili& data = at(half - 2);
    ASSERT_EQ(fitted.get_len(), 101);
    EXPECT_DOUBLE_EQ(fitted.get_x(100), 100.0);  // back in the profile's x units
    double worst = 0;
    for (int i = 0; i < 101; ++i) worst = std::max(worst, std::fabs(fitted.get_y(i) - data.get_y(i)));
    EXPECT_LT(worst, 0.01) << half;  // of a centre value 1.4
  }
}

TEST_F(Workbench, WithBifitCutsTheFitAboutTheGivenCentre) {
  put(two_discs());
  Tprofchooser* w = open();
  select(w, {0});
  const int images = main->archive.count();
  answer({"100"}, {0});
  run(w, &Tprofchooser::withbifit1Click);
  // V, the fit of V, leftside, rightside and the matching profile.
  ASSERT_EQ(count(), 1 + 5);
  const profili& data = at(1);
  const profili& fitted = at(2);
  double worst = 0;
  for (int i = 0; i < 201; ++i) worst = std::max(worst, std::fabs(fitted.get_y(i) - data.get_y(i)));
  EXPECT_LT(worst, 0.02);
  EXPECT_EQ(at(3).get_len(), 101);
  EXPECT_EQ(main->archive.count(), images + 1);

  // A centre away from the fit's maximum: the halves take both their size and their place from it.
  answer({"50"}, {0});
  run(w, &Tprofchooser::withbifit1Click);
  const int left = find_named(list(), "leftside", 6);
  ASSERT_GE(left, 0);
  const profili& fit2 = at(left - 1);
  ASSERT_EQ(at(left).get_len(), 51);
  for (int i : {0, 25, 50}) {
    EXPECT_DOUBLE_EQ(at(left).get_y(i), fit2.get_y(50 - i));
    EXPECT_DOUBLE_EQ(at(left + 1).get_y(i), fit2.get_y(50 + i));
  }
}
