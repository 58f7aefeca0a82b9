// SPDX-License-Identifier: GPL-3.0-or-later
// The polynomial surface of fewer points than its 16 terms: the fit takes a model the points
// determine, so equal values give a flat surface and points on a plane give the plane.
#include <gtest/gtest.h>

#include <vector>

#include "image/immagini.h"

namespace {

struct points {
  std::vector<float> x, y, z;
  void add(float a, float b, float c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  int n() const { return static_cast<int>(x.size()); }
};

// The surface sampled as the fit samples it: pixel (r, c) at x = xmin + r (xmax - xmin) / rows,
// y = ymin + c (ymax - ymin) / columns.
template <class F>
void expect_surface(const immagini& img, double xmin, double xmax, double ymin, double ymax, F f, double tolerance) {
  for (int r = 0; r < img.nx; r += 7)
    for (int c = 0; c < img.ny; c += 5) {
      const double x = xmin + r * (xmax - xmin) / img.nx, y = ymin + c * (ymax - ymin) / img.ny;
      EXPECT_NEAR(img.re[r][c], f(x, y), tolerance) << r << " " << c;
    }
}

}  // namespace

TEST(ScatteredFewPoints, FourEqualValuesGiveAFlatSurface) {
  // Four cubes of 0.04264 gave a surface from 0.01066 to 0.04264 with the 16-term model.
  points p;
  p.add(0, 0, 0.04264f);
  p.add(1, 0, 0.04264f);
  p.add(0.2f, 2, 0.04264f);
  p.add(1.5f, 2.5f, 0.04264f);
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(p.x.data(), p.y.data(), p.z.data(), p.n(), 30, 30);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(img.nx, 30);
  expect_surface(img, 0, 1.5, 0, 2.5, [](double, double) { return 0.04264; }, 1e-7);
}

TEST(ScatteredFewPoints, NinePointsOnAPlaneGiveThePlane) {
  // Nine cubes on a plane missed it by 0.0029 with the 16-term model; the plane z = 0.01 + 0.02 x - 0.005 y
  // is the closed-form answer (it passes through every point).
  auto plane = [](double x, double y) { return 0.01 + 0.02 * x - 0.005 * y; };
  points p;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) p.add(0.5f * i, 0.4f * j, static_cast<float>(plane(0.5 * i, 0.4 * j)));
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(p.x.data(), p.y.data(), p.z.data(), p.n(), 40, 40);
  testing::internal::GetCapturedStdout();
  expect_surface(img, 0, 1, 0, 0.8, plane, 1e-7);
}

TEST(ScatteredFewPoints, TwoPointsGiveTheirMean) {
  // A constant is all two points determine in both directions: its least-squares value is the mean.
  points p;
  p.add(0, 0, 1);
  p.add(2, 1, 3);
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(p.x.data(), p.y.data(), p.z.data(), p.n(), 10, 10);
  testing::internal::GetCapturedStdout();
  expect_surface(img, 0, 2, 0, 1, [](double, double) { return 2.0; }, 1e-6);
}

TEST(ScatteredFewPoints, ThreePointsGiveTheirPlane) {
  // Three points on z = 2x + 3y determine that plane (they gave their mean, 9.333).
  points p;
  p.add(0, 0, 0);
  p.add(2, 0, 4);
  p.add(1, 3, 11);
  immagini img;
  testing::internal::CaptureStdout();
  img.fit_scattered(p.x.data(), p.y.data(), p.z.data(), p.n(), 20, 20);
  testing::internal::GetCapturedStdout();
  expect_surface(img, 0, 2, 0, 3, [](double x, double y) { return 2 * x + 3 * y; }, 1e-4);
}
