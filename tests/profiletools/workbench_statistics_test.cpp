// SPDX-License-Identifier: GPL-3.0-or-later
// Statistics of curves through the workbench: small and zero curves, the frequency count of a
// long curve, and the perpendicular profile on pixels that are not square.
#include <cmath>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;

namespace {

std::string memo_after(Tprofchooser* w, int from) {
  std::string s;
  for (int i = from; i < w->notem->Lines().Count(); ++i) s += w->notem->Lines()[i] + "\n";
  return s;
}

}  // namespace

// y = 1e-9 x on x = 0..4: the spread of y is sqrt(2) 1e-9 (numpy.std); an all-zero curve has no
// weight, so its centroid is the mean x = 2 and its widths 0.
TEST_F(Workbench, StatisticsOfTinyAndZeroCurves) {
  put(curve("tiny", 5, [](int i) { return static_cast<double>(i); }, [](double x) { return 1e-9 * x; }));
  put(curve("zero", 5, [](int i) { return static_cast<double>(i); }, [](double) { return 0.0; }));
  Tprofchooser* w = open();
  for (int k = 0; k < 2; ++k) {
    w->arg1 = k;
    const int before = w->notem->Lines().Count();
    run(w, &Tprofchooser::statistics1Click);
    const std::string memo = memo_after(w, before);
    if (k == 0)
      EXPECT_NE(memo.find("ysig=1.4142e-09"), std::string::npos) << memo;
    else
      EXPECT_NE(memo.find("xmed =     2 xsig =     0\n ymed=     0 ysig=     0"), std::string::npos) << memo;
    // One line names the area (numpy.trapz: 8e-9 and 0).
    size_t areas = 0;
    for (size_t at = memo.find("area ="); at != std::string::npos; at = memo.find("area =", at + 1)) ++areas;
    EXPECT_EQ(areas, 1u) << memo;
  }
}

// The count of a curve's y values in 100 equal cells over their range: each point of the result
// is a cell's middle y and how many values fall in it, as numpy.histogram(y, bins=100) counts
// them. 1000 points taking the values 0..9 a hundred times: cells 0, 11, 22 ... 99 hold 100 each
// (numpy); y = 0, 0, 1, 1, 4: cells 0, 25 and 99 hold 2, 2 and 1, their middles 0.02, 1.02, 3.98.
TEST_F(Workbench, FreqCountCountsTheValuesInCellsOfY) {
  put(curve("many", 1000, [](int i) { return static_cast<double>(i); }, [](double x) { return std::fmod(x, 10.0); }));
  const double few[5] = {0, 0, 1, 1, 4};
  put(curve("few", 5, [](int i) { return static_cast<double>(i); }, [&](double x) { return few[static_cast<int>(x)]; }));
  Tprofchooser* w = open();
  const struct {
    int arg;
    std::vector<int> cells;
    std::vector<double> counts, middles;
  } cases[] = {
      {0, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99}, std::vector<double>(10, 100.0),
       {0.045, 1.035, 2.025, 3.015, 4.005, 4.995, 5.985, 6.975, 7.965, 8.955}},
      {1, {0, 25, 99}, {2, 2, 1}, {0.02, 1.02, 3.98}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    w->arg1 = c.arg;
    run(w, &Tprofchooser::freqcount1Click);
    const profili& r = last();
    ASSERT_EQ(r.get_len(), 100);
    size_t k = 0;
    for (int i = 0; i < 100; ++i) {
      const bool held = k < c.cells.size() && c.cells[k] == i;
      EXPECT_DOUBLE_EQ(r.get_y(i), held ? c.counts[k] : 0.0) << i;
      if (held) {
        EXPECT_NEAR(r.get_x(i), c.middles[k], 1e-12) << i;
        k++;
      }
    }
  }
}

// Pixels 0.5 A wide and 2 A high; arg2 runs from (50, 50) to (70, 70), physically (10, 40) A. The
// new line through arg1's start must be perpendicular to it in angstroms: dot product 0 (a line
// perpendicular in pixels makes 151.93 degrees with it physically).
TEST_F(Workbench, OrtogonalizeIsPerpendicularInTheSpecimen) {
  immagini image(100, 100, 1);
  image.size_x = 200;  // 100 rows of 2 A
  image.size_y = 50;   // 100 columns of 0.5 A
  main->archive.add_image(image);
  profili a = curve("a", 20, [](int i) { return static_cast<double>(i); }, [](double) { return 0.0; });
  a.set_start_point(50, 50);
  a.set_end_point(70, 50, 1);
  profili b = a;
  b.set_end_point(70, 70, 1);
  put(a);
  put(b);
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::ortgonalizetoarg21Click);
  ASSERT_EQ(count(), 3);
  double start[2], end[2];
  int width = 0;
  last().get_line(start, end, width);
  const double u0 = (end[0] - start[0]) * 0.5, u1 = (end[1] - start[1]) * 2.0;
  ASSERT_GT(std::hypot(u0, u1), 1.0);
  EXPECT_NEAR((u0 * 10 + u1 * 40) / (std::hypot(u0, u1) * std::hypot(10.0, 40.0)), 0.0, 1e-6);
}
