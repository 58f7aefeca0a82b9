// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers the workbench gives for a straight-line fit and a resampling, against closed forms and
// scipy.
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

// y = 2 x + 1 on x = 1e5 .. 1e5 + 99: the fit is exact.
TEST_F(Workbench, StraightLineFitFarFromTheOriginIsExact) {
  Tprofchooser* w = open();
  put(curve("line", 100, [](int i) { return 1e5 + i; }, [](double x) { return 2 * x + 1; }));
  select(w, {0});
  w->arg1 = 0;
  run(w, &Tprofchooser::linearfit1Click);
  ASSERT_EQ(count(), 2);
  const profili& fit = last();
  ASSERT_EQ(fit.get_len(), 100);
  for (int i : {0, 50, 99}) EXPECT_NEAR(fit.get_y(i), 2 * (1e5 + i) + 1, 1e-6) << i;
  EXPECT_NE(w->notem->Lines().Text().find("p1 =2.000000e+00"), std::string::npos) << w->notem->Lines().Text();
}

// sin on 0 .. 4 in steps of 0.4 resampled to 5 points: x = 0, 1, 2, 3, 4 and the cubic spline with
// the end slopes of the first and last segments, as scipy's CubicSpline with those clamped ends
// gives it (0, 0.84129203, 0.90929743, 0.14171192, -0.75680250).
TEST_F(Workbench, ResamplingSpansTheWholeCurve) {
  Tprofchooser* w = open();
  put(curve("s", 11, [](int i) { return i * 0.4; }, [](double x) { return std::sin(x); }));
  select(w, {0});
  w->arg1 = 0;
  answer({"5"});
  run(w, &Tprofchooser::resample1Click);
  ASSERT_EQ(count(), 2);
  const profili& r = last();
  ASSERT_EQ(r.get_len(), 5);
  const double y[5] = {0.0, 0.8412920307715834, 0.9092974268256816, 0.14171192387175194, -0.7568024953079284};
  for (int j = 0; j < 5; j++) {
    EXPECT_NEAR(r.get_x(j), j, 1e-12) << j;
    EXPECT_NEAR(r.get_y(j), y[j], 1e-9) << j;
  }
}

// A line drawn from (20, 30) to (44, 36) across a vertical edge at column 32: "adjust dir" turns
// it about its start to cross the edge along the row, not away from the edge.
TEST_F(Workbench, AdjustDirectionTurnsTheLineAcrossTheEdge) {
  immagini edge(64, 64, 1);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 64; c++) edge.re[r][c] = c < 32 ? 0.f : 10.f;
  main->archive.add_image(edge);
  Tprofchooser* w = open();
  profili drawn;
  drawn.set_start_point(20, 30);
  drawn.line_profile(main->archive.get_arg(1), 44, 36, 2);
  put(drawn);
  select(w, {0});
  w->arg1 = 0;
  run(w, &Tprofchooser::adjustdir1Click);
  ASSERT_EQ(count(), 2);
  double start[2], end[2];
  int width = 0;
  last().get_line(start, end, width);
  EXPECT_EQ(start[0], 20);
  EXPECT_EQ(start[1], 30);
  EXPECT_GT(end[0], 43);  // 24 pixels along the row
  EXPECT_NEAR(end[1], 30, 1.0);
  // The drawn line's length, hypot(24, 6) = 24.7 pixels, in 25 steps: 26 points, both ends.
  ASSERT_EQ(last().get_len(), 26);
  EXPECT_EQ(last().get_y(0), 0);
  EXPECT_EQ(last().get_y(25), 10);
}

// A vertical edge 10 / (1 + exp(-(c - 32) / 0.5)): a line drawn along the row is as sharp as any
// other and "adjust dir" keeps it where it is (it used to turn it by 0.1 rad); "set angle"
// with its default redraws the line as drawn, and 0 turns it along the column (line angle
// atan2(column step, row step)).
TEST_F(Workbench, AdjustDirectionKeepsABestLineAndSetAngleKeepsItsGeometry) {
  immagini edge(64, 64, 1);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 64; c++) edge.re[r][c] = static_cast<float>(10 / (1 + std::exp(-(c - 32) / 0.5)));
  main->archive.add_image(edge);
  Tprofchooser* w = open();
  profili drawn;
  drawn.set_start_point(20, 30);
  drawn.line_profile(main->archive.get_arg(1), 44, 30, 2);
  put(drawn);
  select(w, {0});
  w->arg1 = 0;
  double start[2], end[2];
  int width = 0;
  run(w, &Tprofchooser::adjustdir1Click);
  last().get_line(start, end, width);
  EXPECT_EQ(end[0], 44);
  EXPECT_EQ(end[1], 30);
  EXPECT_GE(last().abruptness(), drawn.abruptness());

  w->arg1 = 0;
  std::string shown;
  mt::respond_modal<Tquest_form>("", [&](Tquest_form& q) { shown = q.answer1->Text(); });
  run(w, &Tprofchooser::setangle1Click);
  EXPECT_EQ(shown, "90.0000");
  last().get_line(start, end, width);
  EXPECT_NEAR(end[0], 44, 1e-9);
  EXPECT_NEAR(end[1], 30, 1e-9);
  ASSERT_EQ(last().get_len(), 25);
  for (int i = 0; i < 25; ++i) EXPECT_DOUBLE_EQ(last().get_y(i), drawn.get_y(i)) << i;

  w->arg1 = 0;
  answer({"0"});
  run(w, &Tprofchooser::setangle1Click);
  last().get_line(start, end, width);
  EXPECT_NEAR(end[0], 20, 1e-9);
  EXPECT_NEAR(end[1], 54, 1e-9);
}

namespace {

// An edge tanh(u / width) whose normal makes the angle phi (radians) with the columns' axis in the
// specimen: u = (X - X0) cos phi + (Y - Y0) sin phi, X = column x pc and Y = row x pr in A.
immagini tanh_edge(int rows, int columns, double pr, double pc, double phi, double width) {
  immagini e(rows, columns, 1);
  const double X0 = columns * pc / 2, Y0 = rows * pr / 2;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++)
      e.re[r][c] = static_cast<float>(std::tanh(((c * pc - X0) * std::cos(phi) + (r * pr - Y0) * std::sin(phi)) / width));
  e.set_size(rows * pr, columns * pc);
  return e;
}

// The direction of a profile's line in the specimen, from the columns' axis towards the rows'.
double specimen_angle(const profili& p, double pr, double pc) {
  double start[2], end[2];
  int width = 0;
  p.get_line(start, end, width);
  return std::atan2((end[1] - start[1]) * pr, (end[0] - start[0]) * pc);
}

}  // namespace

// An edge whose normal lies at 30 degrees in the specimen, on pixels of 0.2 A (rows) by 0.5 A
// (columns): "adjust dir" from a line drawn 10 degrees off ends on the normal in the specimen
// (0.5236 rad), not in pixel space. A line already on the normal stays there at a search width
// of 2 as at the default 100 (a sharp edge of 0.7 pixels on square pixels).
TEST_F(Workbench, AdjustDirectionEndsOnTheEdgesNormalInTheSpecimen) {
  const double phi = 30 * M_PI / 180;
  const struct {
    double pr, pc, width;
    int rows, columns, search;
    double drawn;
  } cases[] = {
      {0.2, 0.5, 1.0, 128, 64, 100, phi - 10 * M_PI / 180},
      {1.0, 1.0, 0.7, 64, 64, 2, phi},
      {1.0, 1.0, 0.7, 64, 64, 100, phi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    const int at = main->archive.add_image(tanh_edge(c.rows, c.columns, c.pr, c.pc, phi, c.width));
    main->archive.arg_index[0] = at;
    main->edit_options().setsearchw = c.search;
    Tprofchooser* w = open();
    // A line of 12 A through the middle, starting 6 A before the edge along the drawn direction.
    const double X0 = c.columns * c.pc / 2, Y0 = c.rows * c.pr / 2;
    const double sc = (X0 - 6 * std::cos(c.drawn)) / c.pc, sr = (Y0 - 6 * std::sin(c.drawn)) / c.pr;
    const double ec = (X0 + 6 * std::cos(c.drawn)) / c.pc, er = (Y0 + 6 * std::sin(c.drawn)) / c.pr;
    profili drawn;
    drawn.set_start_point(sc, sr);
    drawn.line_profile(main->archive.get_arg(1), ec, er, 2);
    const int k = put(drawn);
    select(w, {k});
    w->arg1 = k;
    run(w, &Tprofchooser::adjustdir1Click);
    EXPECT_NEAR(specimen_angle(last(), c.pr, c.pc), phi, 2e-3);
  }
}

// "set angle" takes its angle in the specimen (from the rows' axis towards the columns', as the
// line's angle is measured): 45 degrees on pixels of 0.2 A by 0.5 A runs 2.5 rows for every
// column, equal lengths along both axes; the dialog proposes the drawn line's angle in the
// specimen (a line along the columns: 90).
TEST_F(Workbench, SetAngleIsAnAngleInTheSpecimen) {
  immagini image(100, 100, 1);
  for (int r = 0; r < 100; r++)
    for (int c = 0; c < 100; c++) image.re[r][c] = static_cast<float>(r + c);
  image.set_size(100 * 0.2, 100 * 0.5);
  main->archive.add_image(image);
  Tprofchooser* w = open();
  profili drawn;
  drawn.set_start_point(10, 10);
  drawn.line_profile(main->archive.get_arg(1), 40, 10, 1);
  put(drawn);
  select(w, {0});
  w->arg1 = 0;
  std::string shown;
  mt::respond_modal<Tquest_form>("", [&](Tquest_form& q) {
    shown = q.answer1->Text();
    q.answer1->user_set_text("45");
  });
  run(w, &Tprofchooser::setangle1Click);
  EXPECT_EQ(shown, "90.0000");
  double start[2], end[2];
  int width = 0;
  last().get_line(start, end, width);
  const double dX = (end[0] - start[0]) * 0.5, dY = (end[1] - start[1]) * 0.2;
  EXPECT_NEAR(std::atan2(dX, dY), M_PI / 4, 1e-9);
  EXPECT_NEAR(std::hypot(end[0] - start[0], end[1] - start[1]), 30, 1e-9);  // the drawn line's pixels
}

// Four profiles taken on pixels of 0.2 A (rows) by 0.5 A (columns) along the columns, 2 rows
// apart: the image of them has rows 0.4 A apart (1.6 A for 4) and columns of the profiles' step.
TEST_F(Workbench, ProfilesToImageSpacesRowsAsTheirLinesLieInTheSpecimen) {
  immagini image(40, 40, 1);
  for (int r = 0; r < 40; r++)
    for (int c = 0; c < 40; c++) image.re[r][c] = static_cast<float>(r * 0.1 + c);
  image.set_size(40 * 0.2, 40 * 0.5);
  main->archive.add_image(image);
  Tprofchooser* w = open();
  for (int k = 0; k < 4; k++) {
    profili p;
    p.set_start_point(5, 10 + 2 * k);
    p.line_profile(main->archive.get_arg(1), 25, 10 + 2 * k, 1);
    put(p);
  }
  select(w, {0, 1, 2, 3});
  run(w, &Tprofchooser::profilestoimage1Click);
  ASSERT_EQ(main->archive.count(), 3);
  const immagini& stacked = main->archive.get_image(2);
  ASSERT_EQ(stacked.nx, 4);
  EXPECT_NEAR(stacked.size_x, 1.6, 1e-9);
  EXPECT_NEAR(stacked.pixel_size(1), 0.5, 1e-9);
}

// 0.5 + 4 / (1 + ((x - 4.7) / 0.6)^2) on 0 .. 10: values of a few units, which the fit must not
// take for converged after one step.
TEST_F(Workbench, LorentzFitOfSmallValuesReachesTheCurve) {
  Tprofchooser* w = open();
  put(curve("l", 101, [](int i) { return i * 0.1; },
            [](double x) { return 0.5 + 4 / (1 + (x - 4.7) * (x - 4.7) / 0.36); }));
  select(w, {0});
  w->arg1 = 0;
  run(w, &Tprofchooser::lorentz11Click);
  ASSERT_EQ(count(), 2);
  const profili& fit = last();
  for (int i = 0; i <= 100; i += 5)
    EXPECT_NEAR(fit.get_y(i), 0.5 + 4 / (1 + (fit.get_x(i) - 4.7) * (fit.get_x(i) - 4.7) / 0.36), 1e-4) << fit.get_x(i);
}

// Counts typed into the workbench that no curve or support image could hold are refused before
// anything is allocated; before, a billion points ended the program in the allocator.
TEST_F(Workbench, CountsBeyondWhatACurveHoldsAreRefused) {
  Tprofchooser* w = open();
  put(curve("s", 11, [](int i) { return i * 0.4; }, [](double x) { return std::sin(x); }));
  select(w, {0});
  w->arg1 = 0;
  answer({"1000000000"});
  marvitel::testing::respond_message(ui::mrOk, "new nPix: \"1000000000\" is out of range; give a whole number from 1 to 10000000");
  run(w, &Tprofchooser::resample1Click);
  answer({"1", "1000000000"});
  marvitel::testing::respond_message(ui::mrOk, "n: \"1000000000\" is out of range; give a whole number from 1 to 10000000");
  run(w, &Tprofchooser::uniform1Click);
  answer({"1", "0"});
  marvitel::testing::respond_message(ui::mrOk, "n: \"0\" is out of range; give a whole number from 1 to 10000000");
  run(w, &Tprofchooser::uniform1Click);
  answer({"100000"});
  marvitel::testing::respond_message(ui::mrOk, "size: \"100000\" is out of range; give a whole number from 3 to 8192");
  run(w, &Tprofchooser::trasformtosupport1Click);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(main->archive.count(), 1);
}

// Three line profiles of 10 points 0.5 A apart stacked into an image: its columns are 0.5 A.
TEST_F(Workbench, ProfilesToImageKeepsTheStepOfTheProfiles) {
  Tprofchooser* w = open();
  for (const char* name : {"a", "b", "c"}) put(curve(name, 10, [](int i) { return 0.5 * i; }, [](double x) { return x; }));
  select(w, {0, 1, 2});
  run(w, &Tprofchooser::profilestoimage1Click);
  ASSERT_EQ(main->archive.count(), 2);
  const immagini& image = main->archive.get_arg(1);
  ASSERT_EQ(image.ny, 10);
  EXPECT_DOUBLE_EQ(image.pixel_size(1), 0.5);
}

// arg1 / arg2 of two curves of values near 1e-20 (cross sections in m^2): the ratio is 2.
TEST_F(Workbench, RatioOfCurvesOfSmallValues) {
  Tprofchooser* w = open();
  put(curve("a", 5, [](int i) { return 1.0 * i; }, [](double x) { return 2e-20 * (x + 1); }));
  put(curve("b", 5, [](int i) { return 1.0 * i; }, [](double x) { return 1e-20 * (x + 1); }));
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::arg1ag21Click);
  ASSERT_EQ(count(), 3);
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(last().get_y(i), 2) << i;
}

// An imported curve (no line on the image) has no direction to adjust: "adjust dir" refuses it
// and adds nothing. A line across a flat image prints a flat profile at every angle, never an
// inverse sharpness of 1 / 0.
TEST_F(Workbench, AdjustDirectionRefusesACurveThatIsNoLineAndPrintsNoInfinity) {
  immagini flat(32, 32, 1);
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 32; c++) flat.re[r][c] = 2.f;
  main->archive.add_image(flat);
  Tprofchooser* w = open();
  put(curve("imported", 20, [](int i) { return i * 0.5; }, [](double x) { return x * x; }));
  select(w, {0});
  w->arg1 = 0;
  mt::respond_message(ui::mrOk, "no line on the image");
  run(w, &Tprofchooser::adjustdir1Click);
  EXPECT_EQ(count(), 1);

  profili drawn;
  drawn.set_start_point(10, 10);
  drawn.line_profile(main->archive.get_arg(1), 20, 14, 1);
  put(drawn);
  w->arg1 = 1;
  const std::string out = run(w, &Tprofchooser::adjustdir1Click);
  EXPECT_EQ(out.find("inf"), std::string::npos) << out;
  EXPECT_NE(out.find("flat profile"), std::string::npos) << out;
}

// A curve point that is no number reaches every value these commands print and append: each
// refuses it naming the point and the command, and adds nothing and prints "nan" only in the
// refusal that quotes the point. A level of arg1 that
// shares its x with the one before has no bend for "multi invert to x" to follow.
TEST_F(Workbench, PointsThatAreNoNumberOrShareAnXAreRefused) {
  const std::vector<std::string> commands[] = {
      {"Macros", "strain-d->In & N"},
      {"Macros", "extract xy"},
      {"Analysis", "operations", "multi invert to x"},
  };
  main->archive.add_image(immagini(4, 4, 1));
  main->archive.add_image(immagini(4, 4, 1));
  main->archive.arg_index[1] = 0;
  main->archive.arg_list[1] = 1;
  Tprofchooser* w = open();
  put(curve("with nan", 12, [](int i) { return 0.5 * i; }, [](double x) { return x == 2.5 ? std::nan("") : x * x; }));
  put(curve("reference", 12, [](int i) { return 0.5 * i; }, [](double x) { return 3 * x; }));
  for (const std::vector<std::string>& path : commands) {
    SCOPED_TRACE(path.back());
    w->refresh_list();
    w->arg1 = 0;
    w->arg2 = 1;
    const int curves = count();
    mt::respond_message(ui::mrOk, "point 5 of arg1");
    ::testing::internal::CaptureStdout();
    ui::MenuItem* item = item_by_captions(*w->MainMenu1, path);
    ASSERT_NE(item, nullptr);
    item->Click();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(), curves);
    // The refusal quotes the point; nothing else shows a "nan".
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("nan") != std::string::npos) {
        EXPECT_NE(line.find("is not a finite number"), std::string::npos) << line;
      }
  }
  // Levels 1, 4, 4, 9 at x = 0, 1, 1, 2 on the reference y = 3 x.
  profili repeated;
  for (const auto& [x, y] : {std::pair{0.0, 1.0}, {1.0, 4.0}, {1.0, 4.0}, {2.0, 9.0}}) repeated.add_point(x, y);
  repeated.set_name("repeated x");
  w->arg1 = put(repeated);
  w->arg2 = 1;
  const int curves = count();
  mt::respond_message(ui::mrOk, "points 1 and 2 of arg1 share x = 1");
  ::testing::internal::CaptureStdout();
  item_by_captions(*w->MainMenu1, {"Analysis", "operations", "multi invert to x"})->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(), curves);
  EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}

// A line that leaves the image ends at the image's edge, with a message, instead of reading 0 for
// the pixels that are not there. Columns 10 to 40 of row 5 (pitch 0.25 along the columns)
// recalculated on a 20 x 20 image of 5s: columns 10..19 are on it, 10 points up to x = 2.25.
// "set angle" 45 on (10,25) -> (50,25) of a 50 x 80 image runs to row 25 + 40 sin 45 = 53.3: the
// points i = 0..35 (row 25 + 0.7071 i < 50) are on it and read 100 + column = 110 + 0.7071 i.
TEST_F(Workbench, LinesLeavingTheImageEndAtItsEdge) {
  immagini wide(40, 60, 1);
  wide.size_x = 4.0;
  wide.size_y = 15.0;
  main->archive.add_image(wide);
  profili drawn;
  drawn.set_start_point(10, 5);
  ASSERT_EQ(drawn.line_profile(main->archive.get_arg(1), 40, 5, 0), 0);
  ASSERT_EQ(drawn.get_len(), 31);
  immagini small(20, 20, 1);
  small.size_x = 2.0;
  small.size_y = 5.0;
  for (int r = 0; r < 20; r++)
    for (int c = 0; c < 20; c++) small.re[r][c] = 5.f;
  main->archive.add_image(small);
  Tprofchooser* w = open();
  w->arg1 = put(drawn);
  mt::respond_message(ui::mrOk, "21 of the line's 31 points lie off the image");
  run(w, &Tprofchooser::recalculateonthisimage1Click);
  ASSERT_EQ(count(), 2);
  ASSERT_EQ(last().get_len(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(last().get_x(i), 0.25 * i, 1e-12) << i;
    EXPECT_FLOAT_EQ(last().get_y(i), 5.f) << i;
  }

  immagini ramp(50, 80, 1);
  ramp.size_x = 50.0;
  ramp.size_y = 80.0;
  for (int r = 0; r < 50; r++)
    for (int c = 0; c < 80; c++) ramp.re[r][c] = static_cast<float>(100 + c);
  main->archive.add_image(ramp);
  profili along;
  along.set_start_point(10, 25);
  along.line_profile(main->archive.get_arg(1), 50, 25, 0);
  w->arg1 = put(along);
  answer({"45"});
  mt::respond_message(ui::mrOk, "5 of the line's 41 points lie off the image");
  run(w, &Tprofchooser::setangle1Click);
  ASSERT_EQ(last().get_len(), 36);
  for (int i = 0; i < 36; ++i) {
    EXPECT_NEAR(last().get_x(i), i, 1e-9) << i;
    EXPECT_NEAR(last().get_y(i), 110 + i * std::sqrt(0.5), 1e-4) << i;
  }
}

// make serie steps by the line's width: a line of width 0 gave 100 copies of itself. It is
// refused and nothing is added; width 1 on rows of value r steps one row per profile.
TEST_F(Workbench, MakeSerieRefusesALineOfWidthZero) {
  immagini rows(40, 40, 1);
  for (int r = 0; r < 40; r++)
    for (int c = 0; c < 40; c++) rows.re[r][c] = static_cast<float>(r);
  main->archive.add_image(rows);
  Tprofchooser* w = open();
  profili thin;
  thin.set_start_point(10, 20);
  thin.line_profile(main->archive.get_arg(1), 30, 20, 0);
  w->arg1 = put(thin);
  mt::respond_message(ui::mrOk, "width of 0");
  run(w, &Tprofchooser::makeserie1Click);
  EXPECT_EQ(count(), 1);

  profili one;
  one.set_start_point(10, 20);
  one.line_profile(main->archive.get_arg(1), 30, 20, 1);
  w->arg1 = put(one);
  run(w, &Tprofchooser::makeserie1Click);
  ASSERT_GT(count(), 4);
  // Away from the image's top and bottom rows (where half the band is off the image).
  for (int i = 2; i + 1 < count(); ++i)
    if (at(i + 1).get_y(5) > 2 && at(i).get_y(5) < 37) {
      EXPECT_NEAR(at(i + 1).get_y(5) - at(i).get_y(5), -1.0, 1e-4) << i;
    }
}
