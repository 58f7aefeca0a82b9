// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that combine two images pixel by pixel refuse operands that do not agree in size, type
// or calibration, with a message naming both, and leave the archive as it was; operands that agree
// still give their result.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "processing/windows/dipole_form.h"
#include "tests/mainwindow/catalogue_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::CatalogueFixture;

namespace {

// Every image of the archive, pixels, names and extents, folded into one number.
std::uint64_t archive_print(gestore& archive) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  };
  const int n = archive.count();
  mix(&n, sizeof n);
  for (int k = 0; k < n; k++) {
    const immagini& x = archive.get_image(k);
    mix(&x.nx, sizeof x.nx);
    mix(&x.ny, sizeof x.ny);
    mix(&x.type, sizeof x.type);
    mix(x.name, std::strlen(x.name));
    // The extents' values and pixel-unit states (not their bytes, which hold padding).
    for (const axis_extent* e : {&x.size_x, &x.size_y}) {
      const double v = e->value();
      const bool pixels = e->in_pixels();
      mix(&v, sizeof v);
      mix(&pixels, sizeof pixels);
    }
    for (int i = 0; i < x.nx; i++) {
      mix(x.re[i], sizeof(float) * static_cast<size_t>(x.ny));
      if (x.type == 2 && x.im) mix(x.im[i], sizeof(float) * static_cast<size_t>(x.ny));
    }
  }
  return h;
}

class OperandAgreement : public CatalogueFixture {
 protected:
  std::string click_main(const char* name) {
    ui::MenuItem* item = form->MainMenu1->find_item(name);
    EXPECT_NE(item, nullptr) << name;
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  int image_of(const char* name, int rows, int columns, bool complex, double extent = 0) {
    return put(name, rows, columns, [](int i, int j) { return 1.0 + 0.01 * i + 0.001 * j; },
               complex ? std::function<double(int, int)>([](int i, int j) { return 0.5 - 0.002 * i * j; }) : nullptr,
               extent, extent);
  }
};

TEST_F(OperandAgreement, PixelByPixelCommandsRefuseOperandsThatDoNotAgreeNamingBoth) {
  struct operand {
    int rows, columns;
    bool complex;
  };
  const struct {
    const char* item;
    operand a, b;
    const char* said;
  } cases[] = {
      // Padded the smaller with 0 before.
      {"oparg1iarg21", {64, 64, false}, {32, 48, false}, "x1 is 64 x 64 real and x2 is 32 x 48 real: the sizes must agree"},
      // Cropped to the smaller before.
      {"opx12X221", {64, 64, false}, {32, 48, true}, "x1 is 64 x 64 real and x2 is 32 x 48 complex: the sizes must agree"},
      // Left 1536 of 2048 pixels at phase 0 before.
      {"amp1phase21", {64, 32, false}, {32, 16, true}, "arg1 is 64 x 32 real and arg2 is 32 x 16 complex: the sizes"},
      {"orthoginala1ona21", {20, 20, false}, {20, 10, false}, "a1 is 20 x 20 real and a2 is 20 x 10 real: the sizes"},
      // The maps are read at one pixel grid: the smaller read 0 outside itself.
      {"findxyfromar1ar21", {40, 30, false}, {20, 15, false}, "map arg1 is 40 x 30 real and map arg2 is 20 x 15 real"},
      // The spin densities appended 5 x 6 results cropped to the overlap after "dimension mismatch".
      {"Spinx1", {8, 6, true}, {5, 9, true}, "x1 is 8 x 6 complex and x2 is 5 x 9 complex: the sizes must agree"},
      {"Spiny1", {8, 6, true}, {5, 9, true}, "x1 is 8 x 6 complex and x2 is 5 x 9 complex: the sizes must agree"},
      {"helicity1", {8, 6, true}, {5, 9, true}, "x1 is 8 x 6 complex and x2 is 5 x 9 complex: the sizes must agree"},
      // The scalar product summed the overlap.
      {"scalarproduct1", {8, 6, false}, {5, 9, false}, "and a2 is 5 x 9 real (in pixel units): the sizes must agree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + ": " + c.said);
    const int b = image_of("second", c.b.rows, c.b.columns, c.b.complex);
    const int a = image_of("first", c.a.rows, c.a.columns, c.a.complex);
    set_arg(1, a);
    set_arg(2, b);
    const std::uint64_t before = archive_print(form->archive);
    respond_message(ui::mrOk, c.said);
    click_main(c.item);
    EXPECT_EQ(archive_print(form->archive), before);
  }
}

TEST_F(OperandAgreement, OperandsThatAgreeAreStillCombined) {
  // arg1 + i arg2 of two real 6 x 5 images: the pixels put in, one in each plane.
  const int b = put("im", 6, 5, [](int i, int j) { return -0.5 * i + j; });
  const int a = put("re", 6, 5, [](int i, int j) { return 2.0 + i * j; });
  set_arg(1, a);
  set_arg(2, b);
  const int before = form->archive.count();
  click_main("oparg1iarg21");
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& z = form->archive.get_image(form->archive.count() - 1);
  ASSERT_EQ(z.type, 2);
  EXPECT_FLOAT_EQ(z.re[3][4], 14.0f);
  EXPECT_FLOAT_EQ(z.im[3][4], 2.5f);

  // amp1+phase2: |arg1| e^(i arg(arg2)); arg2 = 3 e^(i 0.7) everywhere, arg1 = 2: 2 cos 0.7 + 2 i sin 0.7.
  const int p = put("phase", 4, 4, [](int, int) { return 3 * std::cos(0.7); }, [](int, int) { return 3 * std::sin(0.7); });
  const int m = put("amp", 4, 4, [](int, int) { return 2.0; });
  set_arg(1, m);
  set_arg(2, p);
  click_main("amp1phase21");
  const immagini& w = form->archive.get_image(form->archive.count() - 1);
  ASSERT_EQ(w.type, 2);
  EXPECT_NEAR(w.re[1][2], 2 * std::cos(0.7), 1e-6);
  EXPECT_NEAR(w.im[1][2], 2 * std::sin(0.7), 1e-6);
}

// Union > image->line X and images, sum and TDS sum take every selected image at the first one's
// place: 20 x 30 with 25 x 31 is refused naming both, and nothing is appended (the sums appended
// "somma" after "dimension mismatch" before).
TEST_F(OperandAgreement, CatalogueUnionsAndSumsRefuseImagesOfAnotherSize) {
  image_of("small", 20, 30, false);
  image_of("large", 25, 31, false);
  form->archive.get_image(1).set_param(2, 33);
  form->archive.get_image(2).set_param(3, 33);
  w = open_catalogue();
  ASSERT_NE(w, nullptr);
  for (const char* item : {"imagelineX1", "images1", "sum1", "weighted1"}) {
    SCOPED_TRACE(item);
    select({0, 1});
    const std::uint64_t before = archive_print(form->archive);
    respond_message(ui::mrOk, "small is 20 x 30 real and large is 25 x 31 real: the sizes must agree");
    click(item);
    EXPECT_EQ(archive_print(form->archive), before);
  }
  // A real and a complex image of one size do not make one union either.
  image_of("wave", 20, 30, true);
  select({0, 2});
  respond_message(ui::mrOk, "small is 20 x 30 real and wave is 20 x 30 complex: the types must agree");
  const int n = count();
  click("imagelineX1");
  EXPECT_EQ(count(), n);
}

// im(x)*arg2 and im(x)/arg2 take arg2 at every selected image's size, im1/im2 pairs and "through im
// par average" sums the selection: 6 x 8 against 9 x 5 is refused naming both (6 x 5 results were
// appended before), and nothing is appended.
TEST_F(OperandAgreement, CatalogueProductsAndQuotientsRefuseImagesOfAnotherSize) {
  image_of("small", 6, 8, false);
  const int large = image_of("large", 9, 5, false);
  set_arg(2, large);
  w = open_catalogue();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* item;
    const char* said;
  } cases[] = {{"Imxarg21", "small is 6 x 8 real and arg2 is 9 x 5 real: the sizes must agree"},
               {"imxim21", "small is 6 x 8 real and arg2 is 9 x 5 real: the sizes must agree"},
               {"im1im21", "small is 6 x 8 real and large is 9 x 5 real: the sizes must agree"},
               {"throughimagesparamaverage1", "small is 6 x 8 real and large is 9 x 5 real: the sizes must agree"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The commands with arg2 take the small image alone; the others both images.
    const bool against_arg2 = std::string(c.said).find("arg2") != std::string::npos;
    select(against_arg2 ? std::initializer_list<int>{0} : std::initializer_list<int>{0, 1});
    const std::uint64_t before = archive_print(form->archive);
    respond_message(ui::mrOk, c.said);
    click(c.item);
    EXPECT_EQ(archive_print(form->archive), before);
  }
  // Images of arg2's size are still multiplied: 2 x 3 of (1 + 0.01 i + 0.001 j) squared.
  image_of("same", 9, 5, false);
  select({2});
  const int n = count();
  click("Imxarg21");
  ASSERT_EQ(count(), n + 1);
  EXPECT_FLOAT_EQ(last().re[2][3], 1.023f * 1.023f);
}

// TIE takes a focal series of three real intensities on one pixel grid: an I+ with pixels twice as
// large, or a complex one, is refused naming both operands.
TEST_F(OperandAgreement, TieRefusesAnIPlusOfAnotherCalibrationOrAComplexOne) {
  const int im = image_of("I-", 16, 16, false, 16);
  const int i0 = image_of("I0", 16, 16, false, 16);
  const int coarse = image_of("coarse", 16, 16, false, 32);
  const int wave = image_of("wave", 16, 16, true, 16);
  const struct {
    int plus;
    const char* said;
  } cases[] = {{coarse, "I- (arg1) is 16 x 16 real (pixels 1 x 1 A) and I+ (arg3) is 16 x 16 real (pixels 2 x 2 A): "
                        "the calibrations must agree"},
               {wave, "I+ (arg3) is 16 x 16 complex (pixels 1 x 1 A): both must be real"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    set_arg(1, im);
    set_arg(2, i0);
    set_arg(3, c.plus);
    const std::uint64_t before = archive_print(form->archive);
    answer({"1", "0"}, {0, -1, 0, -1, 0});
    respond_message(ui::mrOk, c.said);
    run({"Special", "TIE ->", "TIE"});
    EXPECT_EQ(archive_print(form->archive), before);
  }
}

// The scalar product sums the products of pixels of one grid: a2 of a1's count over pixels twice
// as large is refused naming both grids, and nothing is printed.
TEST_F(OperandAgreement, ScalarProductRefusesOperandsOverOtherPixels) {
  const int coarse = image_of("coarse", 16, 16, false, 32);
  const int fine = image_of("fine", 16, 16, false, 16);
  set_arg(1, fine);
  set_arg(2, coarse);
  respond_message(ui::mrOk, "a1 is 16 x 16 real (pixels 1 x 1 A) and a2 is 16 x 16 real (pixels 2 x 2 A): the "
                            "calibrations must agree");
  EXPECT_EQ(click_main("scalarproduct1").find("scala product"), std::string::npos);
}

// The dipole graph's Button1 lays its chain on operand 2: without one it appended a 2 x 2 "dipole
// chain" at every click.
TEST_F(OperandAgreement, DipoleChainWithoutAnArg2IsRefused) {
  put("target", 32, 32, [](int i, int j) { return 0.01 * (i + j); });
  form->archive.arg_list[1] = 0;
  form->archive.arg_index[1] = -1;
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  ASSERT_NE(dipole, nullptr);
  ASSERT_FALSE(form->archive.has_arg(2));
  const std::uint64_t before = archive_print(form->archive);
  respond_message(ui::mrOk, "choose the reference image as arg2 first: nothing added");
  dipole->Button1->Click();
  EXPECT_EQ(archive_print(form->archive), before);
}

}  // namespace
