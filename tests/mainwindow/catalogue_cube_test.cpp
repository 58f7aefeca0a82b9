// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's data-cube group: byte order and track bars of Preload, the weights file, the
// thickness, detector and position series, and cubes or exchange files that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "image/image3D.h"
#include "platform/os/process.h"
#include "simulation/stem_cube.h"
#include "tests/support/paths.h"
#include "tests/mainwindow/catalogue_fixture.h"
#include "../support/file_text.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

// A cube of 3 x 5 maps: detectors 50-100, 100-150, 150-200, 200-250 mrad (or `ndet` of them), two
// thickness steps (5 and 10 slices); detector d's maps hold value(d) (plus k for step k).
std::string cube_bytes(int ndet, bool swapped, const std::vector<float>& value, int rows = 3, int cols = 5,
                       float configurations = 1, int steps = 2, float slice_thickness = 0) {
  float header[64] = {};
  header[7] = slice_thickness;
  header[14] = 0.5f;
  header[15] = 0.25f;
  header[33] = configurations;
  std::vector<stem_cube::record> records;
  for (int d = 0; d < ndet; d++)
    for (int k = 0; k < steps; k++) {
      stem_cube::record r;
      r.lo = 0.05 + 0.05 * d;
      r.hi = 0.10 + 0.05 * d;
      r.t = 5 * (k + 1);
      r.values.assign(static_cast<size_t>(rows * cols), value[static_cast<size_t>(d)] + 0.0f * k);
      records.push_back(r);
    }
  std::vector<float> counts(static_cast<size_t>(rows * cols), configurations);
  return stem_cube::encode(rows, cols, header, records, ndet, steps, counts, swapped, 8);
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using testfiles::slurp;

class CubeGroup : public menu_testing::CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    w = open_catalogue();
  }
  std::string preload(const std::string& path, const std::string& message = "") {
    mt::respond_open_file(path);
    if (!message.empty()) mt::respond_message(ui::mrOk, message);
    ::testing::internal::CaptureStdout();
    w->Button7Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string make_images(int choice) {
    w->var_set->SetItemIndex(choice);
    ::testing::internal::CaptureStdout();
    w->BitBtn2Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(CubeGroup, PreloadReadsTheByteOrderAndTheTrackBarsGiveTheBandEdges) {
  write("le.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  write("be.cub", cube_bytes(4, true, {1, 2, 3, 4}));
  w->SW->SetChecked(true);
  w->autoup->SetChecked(true);
  const std::string out = preload("le.cub");
  EXPECT_NE(out.find("det= 0.050000 0.250000 [ndet=4]"), std::string::npos) << out;
  EXPECT_FALSE(w->SW->Checked());
  EXPECT_EQ(w->ndet, 4);
  EXPECT_EQ(w->nsli, 2);
  EXPECT_EQ(w->cube_name, "le.cub");
  EXPECT_EQ(w->Dmin->Text(), "50.00");
  EXPECT_EQ(w->Dmax->Text(), "250.00");
  EXPECT_EQ(w->dmaxtrack->Max(), 4);
  w->dmintrack->SetPosition(1);
  EXPECT_EQ(w->Dmin->Text(), "100.00");
  w->dmaxtrack->SetPosition(3);
  w->dmaxtrack->SetPosition(4);
  EXPECT_EQ(w->Dmax->Text(), "250.00");

  preload("be.cub");
  EXPECT_TRUE(w->SW->Checked());
  EXPECT_EQ(w->ndet, 4);
  EXPECT_FLOAT_EQ(w->det_hi, 0.25f);

  // Cancel clears the box and reads nothing.
  mt::respond_cancel_file();
  w->Button7Click(nullptr);
  EXPECT_FALSE(w->SW->Checked());
  EXPECT_EQ(w->cube_name, "be.cub");
}

// A refused Preload lets the cube chosen before go as well and says so: "make images" then makes
// nothing rather than reading the earlier file.
TEST_F(CubeGroup, PreloadRefusesShortAndNarrowBigEndianCubesLeavingNoCubeLoaded) {
  write("good.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  put("before", 2, 2, [](int, int) { return 0.0; });
  const int before = count();
  // The head announces a billion detectors: the table is checked against the file first.
  std::string huge = cube_bytes(4, false, {1, 2, 3, 4}).substr(0, 400);
  huge[3 * 14 + 6] = 0;
  huge[3 * 14 + 6 + 3] = 0x40;
  write("huge.cub", huge);
  write("cut.cub", cube_bytes(4, false, {1, 2, 3, 4}).substr(0, 60));
  write("be.cub", cube_bytes(4, true, {1, 2, 3, 4}));
  for (const char* bad : {"huge.cub", "cut.cub", "missing.cub"}) {
    SCOPED_TRACE(bad);
    preload("good.cub");
    ASSERT_EQ(w->cube_name, "good.cub");
    preload(bad, std::string(bad) == "missing.cub" ? "does not open: no cube is loaded now"
                                                   : "shorter than its header says: no cube is loaded now");
    EXPECT_EQ(w->cube_name, "");
    for (int series : {1, 2}) {
      w->selsec->SetChecked(true);
      mt::respond_message(ui::mrOk, "no cube is loaded: choose one with Preload");
      const std::string out = make_images(series);
      EXPECT_EQ(out.find("about to open"), std::string::npos) << out;
      EXPECT_EQ(count(), before);
    }
  }
  preload("good.cub");
  w->b32->SetChecked(true);
  preload("be.cub", "32-bit");
  EXPECT_EQ(w->cube_name, "");
}

TEST_F(CubeGroup, ThicknessSeriesWeighsEachDetectorByItsShareOfTheBand) {
  write("c.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  preload("c.cub");
  w->Dmin->SetText("75");
  w->Dmax->SetText("175");
  put("before", 2, 2, [](int, int) { return 0.0; });
  const int before = count();
  const std::string out = make_images(1);
  EXPECT_NE(out.find("fractional effect"), std::string::npos);
  ASSERT_EQ(count(), before + 3);
  for (int k = 0; k < 2; k++) {
    immagini& s = image(before + k);
    EXPECT_EQ(std::string(s.name), "fig_s" + std::to_string(k));
    ASSERT_EQ(s.nx, 3);
    ASSERT_EQ(s.ny, 5);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 5; j++) EXPECT_NEAR(s.re[i][j], 0.5 * 1 + 2 + 0.5 * 3, 1e-6);
    EXPECT_FLOAT_EQ(s.params[29], 5.0f * (k + 1));
    EXPECT_NEAR(s.size_x, 3 * 0.5, 1e-9);
  }
  EXPECT_STREQ(last().name, "counts");
  EXPECT_EQ(w->im_lista->Count(), count() - 1);
  EXPECT_EQ(form->stacks[0].slices(), 3);

  // "all" makes nothing; a cube cut short appends nothing and keeps the stack.
  make_images(0);
  EXPECT_EQ(count(), before + 3);
  // A reversed band holds no detector.
  w->Dmin->SetText("130");
  w->Dmax->SetText("85");
  mt::respond_message(ui::mrOk, "Dmin must be below Dmax");
  make_images(1);
  EXPECT_EQ(count(), before + 3);
  EXPECT_EQ(form->stacks[0].slices(), 3);
  w->Dmin->SetText("75");
  w->Dmax->SetText("175");
  write("c.cub", cube_bytes(4, false, {1, 2, 3, 4}).substr(0, 700));
  mt::respond_message(ui::mrOk, "was not read");
  make_images(1);
  EXPECT_EQ(count(), before + 3);
  EXPECT_EQ(form->stacks[0].slices(), 3);
  w->cube_name = "nowhere.cub";
  mt::respond_message(ui::mrOk, "was not read");
  const std::string missing = make_images(1);
  EXPECT_NE(missing.find("errore FILE non aperto!!"), std::string::npos);
  EXPECT_EQ(count(), before + 3);
}

TEST_F(CubeGroup, WeightedSeriesUsesTheResponseFileAndABadFileKeepsTheOldResponse) {
  write("c.cub", cube_bytes(4, false, {1, 1, 1, 1}));
  preload("c.cub");
  {
    std::ofstream f("resp.txt");
    f << "40\t1\n300\t27\n";  // tabs: the blank-separated reading fails first
  }
  mt::respond_open_file("resp.txt");
  const int profiles = form->profiles.get_count();
  w->Button8Click(nullptr);
  EXPECT_TRUE(w->Won->Checked());
  EXPECT_EQ(w->wname->Text(), "resp.txt");
  EXPECT_EQ(w->Dmin->Text(), "40");
  EXPECT_EQ(w->Dmax->Text(), "300");
  EXPECT_EQ(form->profiles.get_count(), profiles + 1);
  // Band 50-100 mrad: one detector, response at its middle, 75 mrad: 1 + 26 (35 / 260).
  w->Dmin->SetText("50");
  w->Dmax->SetText("100");
  const int before = count();
  make_images(1);
  EXPECT_NEAR(image(before).re[1][1], 1 + 26.0 * 35 / 260, 1e-4);

  std::ofstream("junk.txt") << "no numbers here\n";
  mt::respond_open_file("junk.txt");
  mt::respond_message(ui::mrOk, "does not read");
  w->Button8Click(nullptr);
  EXPECT_EQ(w->weight_profile->get_len(), 2);
  EXPECT_EQ(w->wname->Text(), "resp.txt");
}

TEST_F(CubeGroup, DetectorSeriesNeedsARegionUnlessFullRegion) {
  write("c.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  preload("c.cub");
  put("arg", 3, 5, [](int, int) { return 0.0; });
  arg1().set_roi({});
  const int before = count();
  mt::respond_message(ui::mrOk, "region");
  make_images(2);
  EXPECT_EQ(count(), before);
  w->selsec->SetChecked(true);
  make_images(2);
  ASSERT_EQ(count(), before + 1);
  EXPECT_STREQ(last().name, "det vs th");
  ASSERT_EQ(last().nx, 4);
  ASSERT_EQ(last().ny, 2);
  for (int d = 0; d < 4; d++) EXPECT_FLOAT_EQ(last().re[d][1], d + 1.0f);
}

// The detector series' columns are thicknesses: the records' slice counts 5 and 10 times the
// cube's slice thickness (2 A: 20 A over the 2 columns), or in slices where the cube has none
// (10 slices, not an extent of 0); its rows span the detectors' band, 0.05 .. 0.25 rad.
TEST_F(CubeGroup, DetectorSeriesColumnsSpanTheThicknesses) {
  const struct {
    float thickness;
    double extent;
    const char* unit;
  } cases[] = {{2.0f, 20.0, "A"}, {0.0f, 10.0, "slice"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    write("t.cub", cube_bytes(4, false, {1, 2, 3, 4}, 3, 5, 1, 2, c.thickness));
    preload("t.cub");
    put("arg", 3, 5, [](int, int) { return 0.0; });
    w->selsec->SetChecked(true);
    make_images(2);
    EXPECT_STREQ(last().name, "det vs th");
    EXPECT_FALSE(last().size_y.in_pixels());
    EXPECT_NEAR(last().size_y, c.extent, 1e-6);
    EXPECT_STREQ(last().unit_y, c.unit);
    EXPECT_NEAR(last().size_x, 0.2, 1e-6);
    EXPECT_STREQ(last().unit_x, "rad");
  }
}

// Each preload writes the loaded cube's band edges into Dmin and Dmax, autoupdate or not: edges left
// from the form's start (33 .. 200) or an earlier cube would sum detectors the bars do not show.
// Over the whole band 50 .. 250 the thickness series sums all four detectors, 1 + 2 + 3 + 4 = 10
// (closed form), not the 6 of the stale 33 .. 200. A cube of one thickness step gets step 0.
TEST_F(CubeGroup, PreloadsWriteTheLoadedCubesBandEdges) {
  write("four.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  write("one.cub", cube_bytes(2, false, {1, 2}, 3, 5, 1, 1));
  w->autoup->SetChecked(false);
  preload("four.cub");
  EXPECT_EQ(w->Dmin->Text(), "50.00");
  EXPECT_EQ(w->Dmax->Text(), "250.00");
  EXPECT_EQ(w->dmaxtrack->Position(), 4);
  const int before = count();
  make_images(1);
  ASSERT_GT(count(), before);
  EXPECT_NEAR(image(before).re[0][0], 10.0, 1e-5);
  w->Dmin->SetText("60");
  w->Dmax->SetText("140");
  mt::respond_open_files({"one.cub"});
  ::testing::internal::CaptureStdout();
  w->Button10Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(w->nsli, 1);
  EXPECT_EQ(w->Tval->Value(), 0);
  EXPECT_EQ(w->Dmin->Text(), "50.00");
  EXPECT_EQ(w->Dmax->Text(), "150.00");
  // The bars still write their edge when the user moves them.
  w->dmaxtrack->SetPosition(1);
  EXPECT_EQ(w->Dmax->Text(), "100.00");
}

TEST_F(CubeGroup, MultiplePreloadListsTheCubesAndSumSelectedLeavesTheLastCurrent) {
  for (int k = 0; k < 3; k++) write("m" + std::to_string(k) + ".cub", cube_bytes(4, false, {1, 2, 3, 4}, 3, 5, k + 2.f));
  w->autoup->SetChecked(true);
  mt::respond_open_files({"m0.cub", "m1.cub", "m2.cub"});
  ::testing::internal::CaptureStdout();
  w->Button10Click(nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("0 NTDS=2\n1 NTDS=3\n2 NTDS=4\n"), std::string::npos) << out;
  EXPECT_EQ(w->cube_count, 3);
  EXPECT_EQ(w->cube_name, "m0.cub");
  EXPECT_EQ(w->Tval->Value(), 0);
  EXPECT_EQ(w->var_set->ItemIndex(), 3);
  EXPECT_EQ(w->Dmax->Text(), "250.00");
  w->Button11Click(nullptr);
  EXPECT_EQ(w->cube_name, "m2.cub");
}

class PositionSeries : public CubeGroup {
 protected:
  // Cubes whose single detector holds the plane m = 2 + 0.5 x - 0.25 y of their position.
  void SetUp() override {
    CubeGroup::SetUp();
    std::ofstream xy("xyin.dat");
    std::vector<std::string> names;
    for (int k = 0; k < 25; k++) {
      const int i = k % 5, j = k / 5;
      const float x = 0.4f * i + 0.06f * ((j * 7) % 3), y = 0.25f * j + 0.05f * ((i * 5) % 3);
      xmin = std::min(xmin, double(x)), xmax = std::max(xmax, double(x));
      ymin = std::min(ymin, double(y)), ymax = std::max(ymax, double(y));
      const std::string name = "p" + std::to_string(k) + ".cub";
      write(name, cube_bytes(1, false, {2 + 0.5f * x - 0.25f * y}));
      names.push_back(name);
      xy << "pt" << k << " " << x << " " << y << "\n";
    }
    xy.close();
    // The interpolated surface takes its triangles from tria.txt: the squares of the 5 x 5 grid of
    // positions, two triangles each (the first 28 are read).
    std::ofstream tria("tria.txt");
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) {
        const int k = i + 5 * j;
        tria << k << " " << k + 1 << " " << k + 5 << "\n" << k + 1 << " " << k + 6 << " " << k + 5 << "\n";
      }
    tria.close();
    mt::respond_open_files(names);
    ::testing::internal::CaptureStdout();
    w->Button10Click(nullptr);
    ::testing::internal::GetCapturedStdout();
    w->Dmin->SetText("0");
    w->Dmax->SetText("300");
  }
  double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
};

TEST_F(PositionSeries, SurfacesGoThroughThePlaneOfTheCubeMeansAtThePoints) {
  const int before = count();
  make_images(3);
  ASSERT_EQ(count(), before + 3);
  const std::string out = slurp("out_.dat");
  EXPECT_EQ(out.substr(0, out.find('\n')), "pt0 0.000000 0.000000 2.000000");
  // The surfaces span the points' bounding box: pixel (r, c) stands at x = xmin + r (xmax - xmin) / 100
  // down the rows, y = ymin + c (ymax - ymin) / 100 along the columns. The polynomial surface holds
  // the plane, so it goes through the points and stays on the plane; the separable fit only comes near.
  const immagini& fit = image(before + 2);
  ASSERT_EQ(fit.nx, 100);
  ASSERT_EQ(fit.ny, 100);
  for (int r : {0, 25, 50, 99})
    for (int c : {0, 33, 50, 99}) {
      const double x = xmin + r * (xmax - xmin) / 100, y = ymin + c * (ymax - ymin) / 100;
      EXPECT_NEAR(fit.re[r][c], 2 + 0.5 * x - 0.25 * y, 1e-3) << r << " " << c;
    }
  const immagini& separable = image(before);
  ASSERT_EQ(separable.nx, 100);
  EXPECT_NEAR(separable.re[50][50], 2 + 0.5 * (xmin + xmax) / 2 - 0.25 * (ymin + ymax) / 2, 0.5);
}

// The cubes hold two thicknesses (records 0 and 1): a thickness step of 2 names the thickness and
// adds nothing (it once gave images of zeros, wrote them to out_.dat and fitted surfaces to them);
// the last one, 1, is read.
TEST_F(PositionSeries, AThicknessTheCubesDoNotHoldAddsNothing) {
  const int before = count();
  w->Tval->SetValue(2);
  mt::respond_message(ui::mrOk, "the cube p0.cub was not read or holds no thickness 2");
  const std::string out = make_images(3);
  EXPECT_NE(out.find("p0.cub holds thicknesses 0 to 1: no thickness 2"), std::string::npos) << out;
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(fs::exists("out_.dat"));
  w->Tval->SetValue(1);
  make_images(3);
  EXPECT_EQ(count(), before + 3);
  const std::string written = slurp("out_.dat");
  EXPECT_EQ(written.substr(0, written.find('\n')), "pt0 0.000000 0.000000 2.000000");
}

// The cubes' one ring spans 50 to 100 mrad: a band of 300 to 400 (or 10 to 20) mrad holds no
// detector, and the series refuses it as the thickness series does (it once fitted surfaces to
// images of zeros and wrote means of 0 to out_.dat).
TEST_F(PositionSeries, ABandOutsideEveryDetectorAddsNothing) {
  const int before = count();
  w->Tval->SetValue(1);
  for (auto [lo, hi] : {std::pair{"300", "400"}, std::pair{"10", "20"}}) {
    w->Dmin->SetText(lo);
    w->Dmax->SetText(hi);
    mt::respond_message(ui::mrOk, std::string("no detector of the cube p0.cub lies between Dmin ") + lo + " and Dmax " + hi);
    make_images(3);
    EXPECT_EQ(count(), before) << lo;
    EXPECT_FALSE(fs::exists("out_.dat")) << lo;
  }
}

TEST_F(PositionSeries, MissingShortOrUnwritableExchangeFilesAddNothing) {
  const int before = count();
  fs::rename("xyin.dat", "xyin.keep");
  mt::respond_message(ui::mrOk, "file not found");
  make_images(3);
  {
    std::ofstream short_list("xyin.dat");
    short_list << "a 0 0\nb 1 1\n";
  }
  mt::respond_message(ui::mrOk, "xyin.dat holds 2 positions for 25 cubes");
  make_images(3);
  // A coordinate that is no finite number is named, whatever follows it.
  for (const char* value : {"nan", "inf", "1e39"}) {
    std::string list = slurp("xyin.keep");
    list.replace(list.find("pt1 ") + 4, list.find(' ', list.find("pt1 ") + 4) - list.find("pt1 ") - 4, value);
    std::ofstream("xyin.dat") << list;
    mt::respond_message(ui::mrOk, std::string("xyin.dat: position 2 (pt1): '") + value + "' is not a finite number");
    make_images(3);
  }
  fs::rename("xyin.keep", "xyin.dat");
  fs::create_directory("out_.dat");
  mt::respond_message(ui::mrOk, "out_.dat");
  make_images(3);
  EXPECT_EQ(count(), before);
}

// The separable surface has 5 parameters: 3 cubes cannot determine it (on constant data of 0.346525
// it gave 0.350957); the series is refused, nothing added, no out_.dat written.
TEST_F(PositionSeries, FewerCubesThanTheSurfaceHasParametersAddNothing) {
  mt::respond_open_files({"p0.cub", "p1.cub", "p2.cub"});
  ::testing::internal::CaptureStdout();
  w->Button10Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  const int before = count();
  mt::respond_message(ui::mrOk, "it needs at least 5 cubes, 3 are listed");
  make_images(3);
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(fs::exists("out_.dat"));
}

}  // namespace

namespace {

// A vacuum scan by the cube-writing scan program: a flat zero potential of 64 x 64 samples over 8 A,
// 2 A slices, a 20 mrad probe aperture, rings 0-40 and 40-80 mrad; the catalogue's thickness series
// of the cube it writes.
TEST_F(CubeGroup, VacuumScanGivesTheWholeBeamInsideTheApertureAndNothingOutside) {
  const std::string program = testpaths::suite("stemslic3");
  if (!fs::exists(program)) GTEST_SKIP() << "scan program not built";
  immagini pot(64, 64, 1);
  pot.set_constant(0);
  pot.set_size(8, 8);
  pot.set_param(2, 7);
  pot.set_param(0.125f, 14);
  pot.set_param(0.125f, 15);
  pot.set_param(0.125f, 8);
  pot.set_name("vacuum");
  pot.write_t32("pot1t.tif");
  std::ofstream("answers.txt") << "2[1]\npot1t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n64 64\n"
                                  "0.000 0.000\nn\n4\n-2\n0.000000 80.000000\ndetected.tif\n0 8 0 8 3 3\n\n\n";
  std::fflush(stdout);
  ASSERT_EQ(os::run_program(program, {"1"}, "answers.txt"), 0);
  ASSERT_TRUE(fs::exists("detected.cub"));
  preload("detected.cub");
  EXPECT_EQ(w->ndet, 2);
  const int before = count();
  w->Dmin->SetText("0");
  w->Dmax->SetText("40");
  make_images(1);
  ASSERT_GT(count(), before + 1);
  const immagini& inside = image(before);
  for (int i = 0; i < inside.nx; i++)
    for (int j = 0; j < inside.ny; j++) EXPECT_NEAR(inside.re[i][j], 1.0, 1e-3);
  w->Dmin->SetText("40");
  w->Dmax->SetText("80");
  const int middle = count();
  make_images(1);
  const immagini& outside = image(middle);
  for (int i = 0; i < outside.nx; i++)
    for (int j = 0; j < outside.ny; j++) EXPECT_NEAR(outside.re[i][j], 0.0, 1e-5);
}

}  // namespace

namespace {

TEST_F(CubeGroup, ExtrapolationPrintsTheCrossSectionRatioAndCancelsChangeNothing) {
  write("c.cub", cube_bytes(4, false, {1, 2, 3, 4}));
  preload("c.cub");
  w->extr->SetChecked(true);
  w->Dmin->SetText("50");
  w->Dmax->SetText("250");
  const std::string same = make_images(1);
  EXPECT_NE(same.find("correction factor= 1.000000"), std::string::npos) << same;
  w->Dmax->SetText("150");
  const std::string less = make_images(1);
  const size_t at = less.find("correction factor= ");
  ASSERT_NE(at, std::string::npos);
  const double f = std::atof(less.c_str() + at + 19);
  EXPECT_GT(f, 0.0);
  EXPECT_LT(f, 1.0);
  // Cancel in the weights and cube choosers: nothing read, nothing listed.
  const int images = count(), curves = form->profiles.get_count();
  mt::respond_cancel_file();
  w->Button8Click(nullptr);
  mt::respond_cancel_file();
  w->Button10Click(nullptr);
  EXPECT_EQ(w->cube_count, 0);
  EXPECT_EQ(w->cube_name, "c.cub");
  EXPECT_EQ(w->weight_profile->get_len(), 2);
  EXPECT_EQ(count(), images);
  EXPECT_EQ(form->profiles.get_count(), curves);
  w->Dmin->SetText("x1");
  mt::respond_message(ui::mrOk, "not a number");
  make_images(1);
  EXPECT_EQ(count(), images);
}

}  // namespace
