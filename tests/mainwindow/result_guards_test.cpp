// SPDX-License-Identifier: GPL-3.0-or-later
// Commands check their operands before they compute and append nothing when one does not fit;
// the archive and the profile list refuse a result of no pixel, of no finite pixel, or a profile
// of no point, naming the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "image/image3D.h"
#include "platform/ui/command_guard.h"
#include "tests/mainwindow/catalogue_fixture.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_open_file;
namespace fs = std::filesystem;

namespace {

class ResultGuards : public menu_testing::CatalogueFixture {
 protected:
  int put_constant(const char* name, int rows, int cols, double v) {
    return put(name, rows, cols, [v](int, int) { return v; });
  }
  // The command is refused with a message holding `why`, and appends no image and no profile.
  void refused(const std::vector<std::string>& path, const std::string& why) {
    const int images = form->archive.count(), profiles = form->profiles.get_count();
    respond_message(ui::mrOk, why);
    run(path);
    EXPECT_EQ(form->archive.count(), images) << why;
    EXPECT_EQ(form->profiles.get_count(), profiles) << why;
  }
  void refused_in_catalogue(const char* name, const std::string& why) {
    const int images = form->archive.count(), profiles = form->profiles.get_count();
    respond_message(ui::mrOk, why);
    click(name);
    EXPECT_EQ(form->archive.count(), images) << name;
    EXPECT_EQ(form->profiles.get_count(), profiles) << name;
  }
};

// The last guard: whatever a command computed, an image of no pixel or of no finite pixel and a
// profile of no point stay out, named by the running command.
TEST_F(ResultGuards, ArchiveAndProfileListRefuseMeaninglessResultsNamingTheCommand) {
  put_constant("kept", 4, 4, 1.0);
  const int images = form->archive.count(), arg = form->archive.get_arg1_index();
  const int profiles = form->profiles.get_count();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  immagini empty(0, 0, 1), all_nan(3, 2, 2), mixed(3, 2, 1);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) {
      all_nan.re[i][j] = (i + j) % 2 ? nan : inf;
      all_nan.im[i][j] = 1;
      mixed.re[i][j] = nan;
    }
  mixed.re[2][1] = 5;
  ui::run_command("Test > guarded", [&] {
    respond_message(ui::mrOk, "Test > guarded: the result has no pixel (0 x 0)");
    EXPECT_EQ(form->archive.add_image(empty), -1);
    respond_message(ui::mrOk, "Test > guarded: every pixel of the result is not a finite number");
    EXPECT_EQ(form->archive.add_image(immagini(all_nan)), -1);
    respond_message(ui::mrOk, "Test > guarded: the profile has no point");
    EXPECT_EQ(form->profiles.add(profili()), -1);
  });
  EXPECT_EQ(form->archive.count(), images);
  EXPECT_EQ(form->archive.get_arg1_index(), arg);
  EXPECT_EQ(form->profiles.get_count(), profiles);
  // One finite pixel is a result.
  form->archive.add_image(mixed);
  EXPECT_EQ(form->archive.count(), images + 1);
  // A stack takes any slice.
  image3D stack;
  stack.add_image(empty);
  EXPECT_EQ(stack.slices(), 1);
}

TEST_F(ResultGuards, TieAndPropagateRefuseOperandsOfAnotherSize) {
  form->param_table.set(18, 200.0f);
  const int a = put_constant("I-", 64, 48, 1.0), b = put_constant("I0", 64, 48, 1.0),
            c = put_constant("I+", 128, 96, 1.0);
  form->archive.arg_index[0] = a;
  set_arg(2, b);
  set_arg(3, c);
  answer({"0.02", "0"});
  refused({"Special", "TIE ->", "TIE"}, "I+ (arg3) 128 x 96: they must have one size");
  // Without arg3 the hidden 2 x 2 image stood in for I+.
  form->archive.arg_index[0] = a;
  form->archive.arg_index[2] = -1;
  answer({"0.02", "0"});
  refused({"Special", "TIE ->", "TIE"}, "choose I- (arg1), I0 (arg2) and I+ (arg3) first");

  form->param_table.set(52, 32.0f);
  form->param_table.set(53, 32.0f);
  form->param_table.set(54, 32.0f);
  form->param_table.set(55, 32.0f);
  put("w", 64, 64, [](int, int) { return 2.0; }, [](int, int) { return 0.0; });
  refused({"Special", "Propaga", "propagate"}, "arg1 is 64 x 64 but the probe (slots 54, 55) is 32 x 32");
}

// The other focal-series procedures combine their three operands pixel by pixel too: an operand of
// another size or a missing one used to give all-zero or garbage results after "nx dimension
// mismatch" (or no message at all); "TIE here" cut a region beyond an operand's edge with zeros.
TEST_F(ResultGuards, FocalSeriesCommandsRefuseOperandsThatDoNotMakeASeries) {
  form->param_table.set(18, 300.0f);
  auto wave = [](int i, int j) { return 1.0 + 0.05 * std::sin(0.2 * i) * std::cos(0.15 * j); };
  const int a = put("I-", 33, 45, wave), b = put_constant("I0", 33, 45, 1.0), c = put("I+", 33, 45, wave),
            small = put("small", 20, 45, wave);
  struct command {
    const char* name;
    std::vector<std::string> fields;
  } commands[] = {{"doubleTIE", {"0.04"}}, {"TIE4", {"0.02"}}, {"TIE5", {"0.02", "0"}}};
  for (const command& k : commands)
    for (int which = 1; which <= 3; which++) {
      SCOPED_TRACE(k.name);
      set_arg(1, a);
      set_arg(2, b);
      set_arg(3, c);
      set_arg(which, small);
      answer(k.fields);
      refused({"Special", "TIE ->", k.name}, "20 x 45");
    }
  for (const command& k : commands) {
    set_arg(1, a);
    set_arg(2, b);
    form->archive.arg_index[2] = -1;
    answer(k.fields);
    refused({"Special", "TIE ->", k.name}, std::string(k.name) + ": choose ");
  }
  set_arg(1, a);
  set_arg(2, b);
  set_arg(3, small);
  refused({"Special", "phase", "extract phaseby interf"}, "beam 2 (arg3) 20 x 45: they must have one size");

  // "TIE here": rows 2 to 29 of every operand, but I+ has 20 rows.
  set_arg(1, a);
  set_arg(2, b);
  set_arg(3, small);
  form->archive.get_arg(1).set_roi(image_rect{3, 2, 40, 30});
  answer({"0.02"});
  refused({"Special", "TIE ->", "TIE here"}, "I+ (arg3) 20 x 45: they must have one size");
  form->archive.get_arg(1).reset_roi();
}

// TIE divides by I0 + background: a background that takes I0 (here 1 everywhere) to 0 or below
// is refused before anything is computed (-1 used to give an all-zero phase and exit wave); one
// that leaves I0 + background = 0.25 retrieves the phase of the series whose I0 is 0.25, to the
// last float bit.
TEST_F(ResultGuards, TieRefusesABackgroundThatEmptiesI0) {
  form->param_table.set(18, 300.0f);
  auto bump = [](double s) {
    return [s](int i, int j) { return 1.0 + s * std::exp(-((i - 16.0) * (i - 16.0) + (j - 20.0) * (j - 20.0)) / 40.0); };
  };
  const int a = put("I-", 32, 40, bump(-0.01)), b = put_constant("I0", 32, 40, 1.0), c = put("I+", 32, 40, bump(0.01)),
            quarter = put_constant("I0 - 0.75", 32, 40, 0.25);
  for (const char* background : {"-1", "-3"}) {
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
    answer({"0.02", background});
    refused({"Special", "TIE ->", "TIE"}, "must be above 0 everywhere");
  }
  std::vector<immagini> phases;
  for (auto [i0, background] : {std::pair{b, "-0.75"}, std::pair{quarter, "0"}}) {
    set_arg(1, a);
    set_arg(2, i0);
    set_arg(3, c);
    const int before = form->archive.count();
    answer({"0.02", background});
    run({"Special", "TIE ->", "TIE"});
    ASSERT_EQ(form->archive.count(), before + 2) << background;
    phases.push_back(form->archive.get_image(before));
  }
  double largest = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 40; j++) {
      EXPECT_FLOAT_EQ(phases[0].re[i][j], phases[1].re[i][j]);
      largest = std::max(largest, std::fabs(static_cast<double>(phases[0].re[i][j])));
    }
  EXPECT_GT(largest, 0.0);
}

TEST_F(ResultGuards, BzDeformTakesOnlyAComplexFieldOfTheImageSizeAndNamesItsResult) {
  const int image = put("src", 40, 70, [](int i, int j) { return i + 100.0 * j; });
  const int small = put("f", 5, 7, [](int, int) { return 1.0; }, [](int, int) { return 0.0; });
  const int real = put_constant("r", 40, 70, 1.0);
  for (int field : {small, real}) {
    form->archive.arg_index[0] = image;
    set_arg(2, field);
    answer({"1"});
    refused({"Special", "Propaga", "Bz_deform"}, "the field (arg2) must be a complex image of 40 x 70");
  }
  // A field of one row down everywhere: pixel (i, j) takes the source's (i + 1, j), the last row
  // clamped.
  const int down = put("down", 40, 70, [](int, int) { return 1.0; }, [](int, int) { return 0.0; });
  form->archive.arg_index[0] = image;
  set_arg(2, down);
  answer({"1"});
  run({"Special", "Propaga", "Bz_deform"});
  const immagini& R = arg1();
  EXPECT_STREQ(R.name, "Bz_deform src");
  EXPECT_FLOAT_EQ(R.re[3][5], 4 + 500.0f);
  EXPECT_FLOAT_EQ(R.re[39][5], 39 + 500.0f);
}

TEST_F(ResultGuards, MaskedAverageNeedsAMaskWithPixelsInTheRegion) {
  const int image = put("v", 4, 4, [](int i, int j) { return i * 4 + j; });
  refused({"Tools", "Mask", "Masked average"}, "choose the mask as arg2 first");
  const int zero = put_constant("zero", 4, 4, 0.0);
  form->archive.arg_index[0] = image;
  set_arg(2, zero);
  respond_message(ui::mrOk, "the mask (arg2) is 0 on every pixel");
  EXPECT_EQ(run({"Tools", "Mask", "Masked average"}).find("average="), std::string::npos);
  // The mask keeps the pixels 1, 6 and 11: their mean is 6.
  const int mask = put("m", 4, 4, [](int i, int j) { return (i * 4 + j) % 5 == 1 ? 1.0 : 0.0; });
  form->archive.arg_index[0] = image;
  set_arg(2, mask);
  EXPECT_NE(run({"Tools", "Mask", "Masked average"}).find("average=6.000000"), std::string::npos);
}

TEST_F(ResultGuards, StackCommandsRefuseEmptyStacksCutsOutsideAndMissingOperands) {
  w = open_catalogue();
  // Nothing selected: no stack is made, and section and project have nothing to cut.
  select({});
  respond_message(ui::mrOk, "select the images of the series first");
  click("create1");
  EXPECT_EQ(form->stacks[0].slices(), 0);
  EXPECT_TRUE(w->MainMenu1->find_item("create1")->Enabled());
  answer({"0", "0"});
  refused_in_catalogue("section2", "the stack has no slice");
  answer({"0", "0"});
  refused_in_catalogue("project1", "the stack has no slice");
  refused_in_catalogue("section1", "the stack has no slice");

  // Four slices of 6 x 4: the cut at column 4 / 2 + offset exists for offsets -2 to 1.
  for (int s = 0; s < 4; s++) put(("s" + std::to_string(s)).c_str(), 6, 4, [s](int i, int j) { return 100 * s + 10 * i + j + 1; });
  select({0, 1, 2, 3});
  click("create1");
  ASSERT_EQ(form->stacks[0].slices(), 4);
  for (const char* offset : {"3", "-4", "2", "-3"}) {
    answer({"0", offset});
    refused_in_catalogue("section2", "N slice must be from -2 to 1");
  }
  answer({"0", "-2"});
  click("section2");
  EXPECT_FLOAT_EQ(last().re[5][3], 300 + 50 + 0 + 1);  // slice 4, row 5, column 0

  // TDS sum: an image without its count of configurations cannot be weighted.
  const int first = form->archive.count() - 1;
  put_constant("t1", 3, 3, 2.0);
  put_constant("t2", 3, 3, 5.0);
  form->archive.get_image(first + 1).set_param(3, 33);
  select({first, first + 1});
  refused_in_catalogue("weighted1", "has no count of TDS configurations (header slot 33)");
  form->archive.get_image(first + 2).set_param(1, 33);
  click("weighted1");
  EXPECT_FLOAT_EQ(last().re[1][1], (3 * 2.0f + 1 * 5.0f) / 4);

  // Through images: a slot that is the same on every image puts every point at one abscissa.
  answer({"1", "1", "200"});
  refused_in_catalogue("troughimagestat1", "header slot 200 is 0 on every selected image");
  answer({"1", "1", "600"});
  refused_in_catalogue("troughimagestat1", "param on x must be a header slot below 512");
  answer({"1", "1", "33"});
  click("troughimagestat1");
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 2);
  ASSERT_EQ(p.get_len(), 2);
  EXPECT_DOUBLE_EQ(std::min(p.get_x(0), p.get_x(1)), 1);
  EXPECT_DOUBLE_EQ(std::max(p.get_x(0), p.get_x(1)), 3);
}

// Radius rho lands on row (ln(rho / 2N) / f + 1) 1.2 N of the N = 40 rows; with f = 4 a constant
// source fills exactly the disc rho < 80 exp(-2/3) = 41.07.
TEST_F(ResultGuards, MakePolarRefusesALogFactorThatPutsNoRadiusOnARow) {
  const int source = put_constant("c", 40, 40, 1.0);
  const std::vector<std::string> path = {"Tools", "Trasform", "Polar", "make polar"};
  for (const char* f : {"0", "-4", "1e9", "27"}) {
    form->archive.arg_index[0] = source;
    answer({f}, {-1, -1, 0, 1, 0});
    refused(path, "the log factor must be above 0 and below 26.29");
  }
  form->archive.arg_index[0] = source;
  answer({"4"}, {-1, -1, 0, 1, 0});
  run(path);
  const immagini& R = arg1();
  ASSERT_EQ(R.nx, 80);
  EXPECT_FLOAT_EQ(R.re[40][60], 1.0f);  // rho 20
  EXPECT_FLOAT_EQ(R.re[40][80 - 1], 1.0f);  // rho 39
  EXPECT_FLOAT_EQ(R.re[70][70], 0.0f);  // rho 42.4
}

TEST_F(ResultGuards, BeamProbeAndStemAtRefuseATableThatGivesNoResult) {
  form->param_table.set(52, 32.0f);
  form->param_table.set(53, 32.0f);
  form->param_table.set(54, 32.0f);
  form->param_table.set(55, 32.0f);
  for (float E : {0.0f, -200.0f}) {
    form->param_table.set(18, E);
    refused({"Simulate", "Beam", "beam_probe1"}, "the beam energy (parameter 18)");
  }
  form->param_table.set(18, 200.0f);
  form->param_table.set(52, 0.0f);
  refused({"Simulate", "Beam", "beam_probe1"}, "the probe extent (slots 52, 53)");
  form->param_table.set(52, 32.0f);
  run({"Simulate", "Beam", "beam_probe1"});
  EXPECT_EQ(arg1().nx, 32);

  form->param_table.set(3, 0.0f);
  answer({"1", "1"});
  refused({"Simulate", "stem at"}, "N TDS (slot 3) is 0");
}

TEST_F(ResultGuards, ImpFibComparesTheHeaderCountWithThePoints) {
  const fs::path folder = fs::temp_directory_path() / ("fib_guard_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto file = [&](const char* name, const std::string& text) {
    const std::string path = (folder / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  };
  std::string forty;
  for (int k = 0; k < 40; k++) forty += std::to_string(k + 1) + "\t" + std::to_string(k) + "\t" + std::to_string(2 * k) + "\t\n";
  const struct {
    std::string path, why;
  } cases[] = {
      {file("empty.txt", ""), "not a FIB file"},
      {file("short.txt", "s\n100\n83\n" + forty), "the header gives 83 points on line 3 but the file holds 40"},
      // A last line cut before its third number (a last line without its line end is read).
      {file("cut.txt", "s\n100\n2\n7\t3\t4\t\n9\t10"), "line 5 is not"},
      {file("none.txt", "s\n100\n0\n"), "holds no point"},
  };
  const std::vector<std::string> path = {"Special", "FIB", "impFIB"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    respond_open_file(c.path);
    refused(path, c.why);
  }
  respond_open_file(file("whole.txt", "s\n100\n40\n" + forty));
  const std::string out = run(path);
  EXPECT_NE(out.find("read 40"), std::string::npos);
  EXPECT_FLOAT_EQ(arg1().re[39][78], 40.0f);
  fs::remove_all(folder);
}

}  // namespace

// A curve the list refuses is handed to nobody: r_profile of a 1 x 1 image (a radial profile of
// no point) says why and leaves the workbench's arg1 and the list as they were, whether the list
// is empty (the index would be -2) or not (the previous curve would become arg1).
TEST_F(ResultGuards, ARefusedProfileIsNotHandedToTheWorkbench) {
  put_constant("dot", 1, 1, 3.0);
  for (bool list_empty : {true, false}) {
    if (!list_empty) {
      profili kept;
      kept.add_point(0, 5);
      kept.add_point(1, 6);
      form->profiles.add(kept);
    }
    refused({"Tools", "Profiles", "r_profile"}, "r_profile: the profile has no point");
    EXPECT_EQ(form->profiles.get_count(), list_empty ? 0 : 1);
  }
}

// Commands that work on neighbouring pixels refuse a single pixel before they ask anything (no
// dialog comes), naming the command and the image, and append nothing.
TEST_F(ResultGuards, NeighbourCommandsRefuseASinglePixel) {
  put_constant("dot", 1, 1, 3.0);
  const std::vector<std::vector<std::string>> paths = {
      {"Operations", "Fourier", "FFT"},
      {"Operations", "Differential", "Integrate_x"},
      {"Operations", "Fourier math", "cross corr"},
      {"Operations", "MEM_filter"},
      {"Tools", "Mask", "Erode/dilate", "Erode"},
      {"Tools", "Background", "Subtract", "line_by_line"},
      {"Tools", "Trasform", "Unwrap"},
      {"Special", "Quarv", "Unwrap"},
  };
  for (const auto& path : paths) refused(path, path.back() + ": dot is a single pixel (1 x 1)");
}

// A pixel that is not a number reaches every value of a transform, a running integral or a
// particle's volume: those commands refuse the operand, naming the first such pixel, and append
// nothing (the particle search used to index its histogram with the NaN volume and crash).
TEST_F(ResultGuards, CommandsWhoseEveryValueDependsOnAPixelRefuseANaNPixel) {
  const int image = put("holes", 16, 8, [](int i, int j) { return i == 5 && j == 3 ? std::nan("") : 0.1 * i + j; },
                        nullptr, 8, 4);
  const std::vector<std::vector<std::string>> paths = {
      {"Operations", "Differential", "Integrate_x"}, {"Operations", "Differential", "Integrate_y"},
      {"Operations", "Fourier", "FFT_line"},         {"Operations", "Fourier", "IFFT_line"},
      {"Operations", "Fourier", "adj_FFT"},          {"Operations", "Differential", "Lz"},
      {"Operations", "Differential", "<n>"},         {"Operations", "MEM_filter"},
  };
  for (const auto& path : paths)
    refused(path, path.back() + ": arg1 (holes) holds 1 pixel that is not a finite number (the first at row 5, column 3)");
  const int mask = put("mask", 16, 8, [](int i, int j) { return i >= 4 && i < 7 && j >= 2 && j < 5 ? 1.0 : 0.0; },
                       nullptr, 8, 4);
  form->archive.arg_index[0] = image;
  form->archive.arg_list[0] = 1;
  set_arg(2, mask);
  refused({"Tools", "Mask", "Find particles"}, "Find particles: the intensity (arg 1) (holes) holds 1 pixel");
}

// The probe of autodecnv(arg1) lies on arg1's grid in A: a 32 x 32 transform in 1/nm has none, and
// is refused before anything (the table and the archive stay as they were). <n>'s radius scale w
// must be a positive length: 0, -40 and 1e-30 are refused, not replaced.
TEST_F(ResultGuards, AutodeconvolutionNeedsLengthsAndRadialIndexAPositiveScale) {
  const int spectrum = put("t", 32, 32, [](int i, int j) { return 1.0 + 0.01 * i * j; }, nullptr, 3.2, 3.2);
  std::strcpy(form->archive.get_image(spectrum + 1).unit_x, "1/nm");
  std::strcpy(form->archive.get_image(spectrum + 1).unit_y, "1/nm");
  const Param_cl before = form->param_table;
  refused({"Operations", "Fourier math", "deconvolute", "autodecnv(arg1)"}, "t has axes in 1/nm x 1/nm, not lengths");
  for (int k = 0; k < 171; k++) EXPECT_EQ(form->param_table.get(k), before.get(k)) << k;
  put("polar", 40, 16, [](int i, int) { return std::exp(-0.01 * i * i); }, nullptr, 40, 16);
  for (const char* w : {"0", "-40", "1e-30"}) {
    SCOPED_TRACE(w);
    answer({w, "0"});
    refused({"Operations", "Differential", "<n>"}, "w");
  }
}
