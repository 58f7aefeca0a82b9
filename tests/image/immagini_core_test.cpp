// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the image class core: construction, copies, header labels, calibration, display state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"

namespace {

// Builds small images and checks what the image class does with them through its public fields and
// methods. The areas covered are the fixed header label table and its printed listings,
// construction, deep copies of planes and pictures, name and shape handling, pixel/length
// calibration, the cross-section correction, the revolution exports and the display-state toggles.
// The helper fills each pixel with i*100+j in the real plane and -i-j in the imaginary plane of a
// complex image, so a copied value tells its origin: 203 is row 2, column 3. Some tests change
// module-wide settings (default zoom, ROI source, colour-scale options, the cross-section hook)
// and set them back before they end, so later tests start from the same defaults.
immagini numbered_image(int rows, int columns, int type) {
  immagini img(rows, columns, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      img.re[i][j] = static_cast<float>(i * 100 + j);
      if (type == 2) img.im[i][j] = static_cast<float>(-i - j);
    }
  return img;
}

}  // namespace

TEST(ImageHeader, LabelTableMatchesTheListedTexts) {
  // Slots not listed here are blank; slots 64 and above are empty.
  const std::map<int, std::string> labelled = {
      {0, "real / complex"},   {1, "maximum refal"},    {2, "maximum imag"},     {3, "minimum real"},
      {4, "minimum imag"},     {5, "x beam tilt"},      {6, "y beam tilt"},      {7, "cell thickness"},
      {8, "POT resolution"},   {9, "x cryst tilt"},     {10, "y cryst tilt"},    {11, "defocus"},
      {12, "astigmatism"},     {13, "astigmatism teta"}, {14, "pix dim x"},      {15, "pix dim y"},
      {16, "E beam"},          {17, "OBJ aperture"},    {18, "Cs"},              {19, "wavelenght"},
      {21, "COND aperture"},   {22, "DEF spread"},      {24, "aperture shift x"}, {25, "aperture shift y"},
      {26, "x-sect. correction"}, {27, "probe pos x"},  {28, "probe pos x"},     {29, "N slices"},
      {30, "dwell time"},      {31, "det min"},         {32, "det max"},         {33, "N TDS"},
      {35, "C5"},              {36, "c21a (coma)"},     {37, "c21b (coma)"},     {38, "C23a (3f astig)"},
      {39, "C23b (3f astif)"}, {40, "C32a (star )"},    {41, "C32b  (star )"},   {42, "C34a (4f astig)"},
      {43, "C34b (4f astig)"}, {44, "C41a"},            {45, "C41b"},            {46, "C43a"},
      {47, "C43b"},            {48, "C45a (5f astig)"}, {49, "C45b (5f astig)"}, {50, "C5"},
      {51, "C52a"},            {52, "C52b"},            {53, "C54a"},            {54, "C54b"},
      {55, "C56a (6f astig)"}, {56, "C56b (6f astig)"}, {60, "rect x0"},         {61, "rect xf"},
      {62, "rect y0"},         {63, "rect yf"}};
  // Every header slot is visited, labelled or not: slots 64 and up must hold empty strings, while
  // lower slots hold labels padded with spaces to 18 characters, so a slot missing from the map
  // must read as 18 blanks.
  for (int slot = 0; slot < image_header_slots; slot++) {
    SCOPED_TRACE(slot);
    if (slot >= 64) {
      EXPECT_STREQ(param_labels[slot], "");
      continue;
    }
    auto it = labelled.find(slot);
    std::string expected = it == labelled.end() ? "" : it->second;
    // The padding matches the bracketed field width of the listings: "maximum refal" has 13
    // characters and gains 5 spaces, as the printed "[maximum refal     ]" below shows.
    expected.resize(18, ' ');
    EXPECT_EQ(std::string(param_labels[slot]), expected);
  }
}

TEST(ImageHeader, ListingsUseLabelsAndValues) {
  immagini img;
  // set_param takes the value first and the slot second.
  img.set_param(2.5f, 1);
  img.set_param(300.0f, 7);
  img.set_param(4.0f, 29);
  // Both listings go to stdout, so one capture holds the output of print_params and print_info
  // together.
  testing::internal::CaptureStdout();
  img.print_params();
  img.print_info();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[1]-[maximum refal     ] 2.500000 \n"), std::string::npos);
  // Slot 127 is printed with an empty label, so the parameter listing reaches past the 64 labelled
  // slots.
  EXPECT_NE(out.find("[127]-[] 0.000000 \n"), std::string::npos);
  // Slot 7 holds 300 and slot 29 holds 4, and the printed thickness is their product, 1200.
  EXPECT_NE(out.find("thickness=1200.00 A\n\n"), std::string::npos);
  EXPECT_NE(out.find("maximum BW limited angle =0.000000 mrad\n"), std::string::npos);
  // The default image is 2 by 2, as the next test asserts.
  EXPECT_NE(out.find("pixels 2 x 2\n"), std::string::npos);

  img.set_param(-50.0f, 11);
  img.set_param(1.5f, 39);
  testing::internal::CaptureStdout();
  // print_optics prints slot 11 alone on its line, pairs slots such as 38 with 39 and 56 with 57,
  // and right-aligns each value in five characters; the unlabelled slot 57 gives an empty 18-wide
  // bracket.
  img.print_optics();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[defocus           ]=  -50 \t\t \n"), std::string::npos);
  EXPECT_NE(out.find("[C23a (3f astig)   ]=    0 \t [C23b (3f astif)   ]=  1.5\n"), std::string::npos);
  EXPECT_NE(out.find("[C56b (6f astig)   ]=    0 \t [                  ]=    0\n"), std::string::npos);
}

TEST(ImageHeader, SlotsOutsideTheAreaAreIgnored) {
  immagini img;
  // Slots 0 to 511 are stored: 511 reads back its value, while 512 and negative slots are dropped
  // on set and read back as 0, and set_param returns the slot it was given in each case.
  EXPECT_EQ(img.set_param(7.0f, 511), 511);
  EXPECT_EQ(img.get_param(511), 7.0f);
  EXPECT_EQ(img.set_param(1.0f, 512), 512);
  EXPECT_EQ(img.set_param(1.0f, -1), -1);
  EXPECT_EQ(img.get_param(512), 0.0f);
  EXPECT_EQ(img.get_param(-3), 0.0f);
}

TEST(ImageCore, DefaultImageIsTheTwoByTwoPattern) {
  immagini img;
  int rows, columns, type;
  img.get_dims(rows, columns, type);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(type, 1);
  // A real image (type 1) has no imaginary plane.
  EXPECT_EQ(img.im, nullptr);
  // rows_stored counts the rows of both planes together: 2 for this real image, twice the rows for
  // a complex one, as the next test shows.
  EXPECT_EQ(img.rows_stored, 2);
  EXPECT_FLOAT_EQ(img.re[0][0], 1);
  EXPECT_FLOAT_EQ(img.re[0][1], 1);
  EXPECT_FLOAT_EQ(img.re[1][0], 0);
  EXPECT_FLOAT_EQ(img.re[1][1], 1);
  EXPECT_STREQ(img.name, "");
  EXPECT_EQ(img.size_x, 1.0);
  EXPECT_EQ(img.size_y, 1.0);
  EXPECT_EQ(img.axis_angle, 90.0);
  EXPECT_STREQ(img.unit_x, "A");
  EXPECT_STREQ(img.unit_y, "A");
  // Unlike the sized images below, the default image starts with renderable set.
  EXPECT_EQ(img.renderable, 1);
  EXPECT_EQ(img.roi().right, 2);  // the whole image: one past the last column and row
  EXPECT_EQ(img.roi().bottom, 2);
  for (int i = 0; i < image_header_slots; i++) EXPECT_EQ(img.params[i], 0.0f);
}

TEST(ImageCore, SizedImageIsClearedAndNotRenderable) {
  immagini img(3, 5, 2);
  // Three rows of a complex image give six stored rows, the real and imaginary rows counted
  // together.
  EXPECT_EQ(img.rows_stored, 6);
  EXPECT_EQ(img.renderable, 0);
  ASSERT_NE(img.im, nullptr);
  // A zero sum on every pixel checks the two cleared planes with one expectation.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 5; j++) EXPECT_EQ(img.re[i][j] + img.im[i][j], 0.0f);
  EXPECT_EQ(img.roi().right, 5);
  EXPECT_EQ(img.roi().bottom, 3);
}

TEST(ImageCore, CopiesAreDeep) {
  immagini src = numbered_image(3, 4, 2);
  src.set_name("source");
  src.set_param(9.0f, 100);
  src.image_kind = 4;
  src.size_x = 12.0;
  src.component = 3;
  src.centre[0] = 1.5f;

  // The copy constructor and assignment must both give planes of their own with the same pixel
  // values and the same name, header slots, calibration, component and centre.
  immagini constructed(src);
  immagini assigned;
  assigned.image_kind = 2;
  assigned = src;
  for (immagini* copy : {&constructed, &assigned}) {
    EXPECT_NE(copy->re, src.re);
    EXPECT_NE(copy->im, src.im);
    EXPECT_EQ(copy->re[2][3], 203.0f);
    EXPECT_EQ(copy->im[2][3], -5.0f);
    EXPECT_STREQ(copy->name, "source");
    EXPECT_EQ(copy->params[100], 9.0f);
    EXPECT_EQ(copy->size_x, 12.0);
    EXPECT_EQ(copy->component, 3);
    EXPECT_EQ(copy->centre[0], 1.5f);
  }
  // A constructed copy does not take the source's image_kind of 4; it starts at 0.
  EXPECT_EQ(constructed.image_kind, 0);
  EXPECT_EQ(assigned.image_kind, 2);  // the target keeps its own kind

  // Changing the source after copying must not show through either copy.
  src.re[2][3] = -1.0f;
  src.im[0][0] = 42.0f;
  EXPECT_EQ(constructed.re[2][3], 203.0f);
  EXPECT_EQ(assigned.im[0][0], 0.0f);
}

TEST(ImageCore, PicturesAreCopiedNotShared) {
  immagini src(4, 4, 1);
  src.bitmap = new gfx::Bitmap(6, 3);
  src.bitmap->SetPixel(1, 2, 0x123456);
  src.overlay_bitmaps[0] = new gfx::Bitmap(6, 3);
  src.overlay_flags[1] = 1;        // maxima overlay on: its picture travels with copies
  src.overlay_bitmaps[1] = new gfx::Bitmap(6, 3);  // lattice overlay off: it does not

  // As the expectations show, the main picture and overlay picture 0 are duplicated into new
  // bitmaps of the same size and pixels, while overlay picture 1 is not copied.
  immagini copy(src);
  ASSERT_NE(copy.bitmap, nullptr);
  EXPECT_NE(copy.bitmap, src.bitmap);
  EXPECT_EQ(copy.bitmap->Width(), 6);
  EXPECT_EQ(copy.bitmap->GetPixel(1, 2), 0x123456);
  EXPECT_NE(copy.overlay_bitmaps[0], nullptr);
  EXPECT_NE(copy.overlay_bitmaps[0], src.overlay_bitmaps[0]);
  EXPECT_EQ(copy.overlay_bitmaps[1], nullptr);

  immagini target;
  // The target's own 2x2 picture is replaced by a copy of the source's 6x3 one, which the height
  // of 3 confirms.
  target.bitmap = new gfx::Bitmap(2, 2);
  target = src;
  ASSERT_NE(target.bitmap, nullptr);
  EXPECT_NE(target.bitmap, src.bitmap);
  EXPECT_EQ(target.bitmap->Height(), 3);
  immagini plain(4, 4, 1);
  target = plain;  // a source without a picture leaves none
  EXPECT_EQ(target.bitmap, nullptr);
}

TEST(ImageCore, SelfAssignmentKeepsPlanesAndFields) {
  immagini img = numbered_image(2, 3, 2);
  img.set_name("self");
  // Keeping the plane pointer shows that assigning an image to itself neither reallocates nor
  // loses its planes.
  float** planes = img.re;
  immagini& alias = img;
  img = alias;
  EXPECT_EQ(img.re, planes);
  EXPECT_EQ(img.re[1][2], 102.0f);
  EXPECT_EQ(img.im[1][2], -3.0f);
  EXPECT_STREQ(img.name, "self");
}

TEST(ImageCore, CopyForWriterKeepsAngleAndUpperHeader) {
  immagini src = numbered_image(2, 2, 1);
  src.axis_angle = 60.0;
  src.set_param(1.0f, 10);
  src.set_param(2.0f, 70);
  immagini target;
  target.set_param(5.0f, 70);
  // copy_immagini brings over the pixels and slot 10 but leaves the target's axis_angle (90 by
  // default) and its slot 70, so the source's 60 and 2.0 do not appear.
  copy_immagini(target, src);
  EXPECT_EQ(target.axis_angle, 90.0);
  EXPECT_EQ(target.params[10], 1.0f);
  EXPECT_EQ(target.params[70], 5.0f);
  EXPECT_EQ(target.re[1][1], 101.0f);
}

TEST(ImageCore, CopySameSizeOnlyWhenShapesAgree) {
  immagini src = numbered_image(2, 2, 1);
  src.set_name("new");
  immagini same(2, 2, 1);
  // copy_same_size copies pixels and name only when rows, columns and type all match; the complex
  // target below differs in type and keeps its name and zero pixels.
  same.copy_same_size(src);
  EXPECT_EQ(same.re[1][0], 100.0f);
  EXPECT_STREQ(same.name, "new");

  immagini other(2, 2, 2);
  other.set_name("kept");
  other.copy_same_size(src);
  EXPECT_STREQ(other.name, "kept");
  EXPECT_EQ(other.re[1][0], 0.0f);
}

TEST(ImageCore, NameKeepsAtMost115Characters) {
  immagini img;
  std::string long_name(200, 'x');
  img.set_name(long_name.c_str());
  // A name longer than 115 characters is cut to 115 rather than refused.
  EXPECT_EQ(std::strlen(img.name), 115u);
  // 120 bytes hold the 115 copied characters plus the terminator.
  char buffer[120];
  img.get_name(buffer);
  EXPECT_EQ(std::string(buffer), std::string(115, 'x'));
}

TEST(ImageCore, SameDimsReportsTheFirstDifference) {
  struct Case {
    int rows, columns, type;
    const char* line;
  };
  // Each case gives the one line expected on stdout: the base image's value is printed first (4 !=
  // 3 for a 3-row image), rows are reported before columns and type, and only a full match prints
  // nothing.
  const Case cases[] = {{3, 4, 1, "Nx wrong 4 != 3 \n"},
                        {4, 5, 1, "Ny wrong 4 != 5 \n"},
                        {4, 4, 2, "Ny wrong 1 != 2 \n"},
                        {4, 4, 1, ""}};
  immagini base(4, 4, 1);
  for (const Case& c : cases) {
    immagini other(c.rows, c.columns, c.type);
    testing::internal::CaptureStdout();
    int result = base.same_dims(other);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    // same_dims returns 1 on a match and 0 on any difference.
    EXPECT_EQ(result, c.line[0] == '\0' ? 1 : 0);
  }
}

TEST(ImageCalibration, ConversionsBetweenPixelsAndLengths) {
  immagini img(512, 256, 1);
  // set_size gives the full extent: 10 along the 512 rows (axis 1) and 20 along the 256 columns
  // (axis 2).
  img.set_size(10.0, 20.0);
  // 2.7 A of 10 A over 512 rows is 138.24 pixels (the length is not cut to 2 A first).
  EXPECT_EQ(img.length_to_pixel(2.7, 1), 138);
  // The float variant keeps the fraction that length_to_pixel truncates: 138.24 against 138.
  EXPECT_NEAR(img.length_to_pixel_f(2.7, 1), 138.24, 1e-9);
  EXPECT_EQ(img.length_to_pixel(2.7, 2), 34);  // 2.7 / 20 * 256 = 34.56
  // pixel_size counts axes from 0 while the conversions count from 1: index 0 is the row extent,
  // 10/512 per pixel.
  EXPECT_DOUBLE_EQ(img.pixel_size(0), 10.0 / 512);
  EXPECT_DOUBLE_EQ(img.pixel_size(1), 20.0 / 256);
  // A last argument of 0 measures from pixel 0: 256 rows of 10/512 is 5, and 64 columns of 20/256
  // is also 5.
  EXPECT_FLOAT_EQ(img.pixel_to_length(256, 1, 0), 5.0f);
  EXPECT_FLOAT_EQ(img.pixel_to_length(64, 2, 0), 5.0f);

  // The centre is x (column) then y (row): rows measure from centre[1], columns from centre[0].
  img.centred = 1;
  img.centre[0] = 128.5f;
  img.centre[1] = 256.5f;
  // With centred set and a last argument of 1, lengths are measured from the centre instead of
  // from pixel 0.
  EXPECT_FLOAT_EQ(img.pixel_to_length(0, 1, 1), -256.0f / 512 * 10);  // offset cut to a whole pixel
  // The centred variant keeps the half pixel: row 0 lies 256.5 rows before the centre,
  // -256.5/512*10 = -5.009765625.
  EXPECT_FLOAT_EQ(img.pixel_to_length_centred(0.0, 1, 1), -256.5f / 512 * 10);
  EXPECT_FLOAT_EQ(img.pixel_to_length_centred(0.0, 2, 1), -128.5f / 256 * 20);
  // centre_to_length reads the centre in x-then-y order: index 0 is the column centre over the
  // 20-unit extent, 10.0390625, and index 1 the row centre over 10, 5.009765625.
  EXPECT_DOUBLE_EQ(img.centre_to_length(0), 128.5 / 256 * 20);
  EXPECT_DOUBLE_EQ(img.centre_to_length(1), 256.5 / 512 * 10);

  img.size_x = 0.0;
  // With a zero row extent, pixel_to_length returns 1 for pixel 5 instead of a length.
  EXPECT_EQ(img.pixel_to_length(5, 1, 0), 1.0f);
  img.set_size(4.0, 0.5);
  // invert_size replaces each extent by its reciprocal: 4 becomes 0.25 and 0.5 becomes 2.
  img.invert_size();
  EXPECT_DOUBLE_EQ(img.size_x, 0.25);
  EXPECT_DOUBLE_EQ(img.size_y, 2.0);
}

TEST(ImageCore, CrossSectionCorrectionUsesTheBandRatio) {
  immagini img;
  EXPECT_EQ(img.xsect_correction(), 1.0);  // no resolution or wavelength in the header
  // By the header labels, slot 8 is the resolution, 19 the wavelength, and 31 and 32 the
  // detector's minimum and maximum.
  img.set_param(0.5f, 8);
  img.set_param(0.025f, 19);
  img.set_param(0.04f, 31);
  img.set_param(0.1f, 32);
  // A band result equal to the band's width makes the ratio easy to predict.
  // Slots 31, 32 and the band limit are radians; the cross section is asked in mrad: the inner
  // edge 0.04 rad is 40 mrad, the outer edges 100 mrad (slot 32) and 1000 x 2/3 x 0.025/0.5.
  set_tds_cross_section_hook([](int z, double& band, double& total, const double limits[3]) {
    EXPECT_EQ(z, 31);
    EXPECT_NEAR(limits[1], 40.0, 1e-4);
    // The outer edge is either the 100 mrad of slot 32, the computed limit of about 33.33 mrad, or
    // 1 mrad once slot 32 is set to 0.001.
    EXPECT_TRUE(std::fabs(limits[2] - 100.0) < 1e-4 || std::fabs(limits[2] - 33.3333333) < 1e-4 ||
                std::fabs(limits[2] - 1.0) < 1e-4)
        << limits[2];
    // Returning the band's width with a total of 1 turns the correction into the ratio of the two
    // band widths.
    band = limits[2] - limits[1];
    total = 1.0;
  });
  double lambda = 0.025f;
  // The limit is 1/0.5 * 0.025 * 2/3, about 0.0333 rad, below slot 32's 0.1, so the ratio is (0.1
  // - 0.04) / (0.0333 - 0.04), about -9.
  double limit = 1.0 / 0.5 * lambda * 2.0 / 3.0;  // below slot 32: two different bands
  double expected = (0.1f - 0.04f) / (limit - 0.04f);
  testing::internal::CaptureStdout();
  EXPECT_NEAR(img.xsect_correction(), expected, 1e-6);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("correction factor= "), std::string::npos);
  img.set_param(0.001f, 32);  // limit above slot 32: both bands are the same
  testing::internal::CaptureStdout();
  // With the limit above slot 32 both calls see the same band, so the ratio is 1.
  EXPECT_NEAR(img.xsect_correction(), 1.0, 1e-9);
  testing::internal::GetCapturedStdout();
  // The hook is cleared so that no later test calls this lambda.
  set_tds_cross_section_hook(nullptr);
}

TEST(ImageCore, RevolutionExportsWriteEveryVoxel) {
  // The two values of this one-column image are what the exports revolve: 7.9 at radius 0 and 3 at
  // radius 1.
  immagini img(2, 1, 1);
  img.re[0][0] = 7.9f;
  img.re[1][0] = 3.0f;
  testing::internal::CaptureStdout();
  // Both exports return 0 once the file is written; their stdout is captured only to keep the test
  // output quiet.
  ASSERT_EQ(img.write_revolution_points("points.txt"), 0);
  ASSERT_EQ(img.write_revolution_slices("slices.txt"), 0);
  testing::internal::GetCapturedStdout();
  std::ifstream points("points.txt");
  std::string all((std::istreambuf_iterator<char>(points)), std::istreambuf_iterator<char>());
  // i, j from -2 to 1, one column: 16 lines; radius 0 gives 7.9, radius 1 and beyond give 3
  // (values as they are: cut to integers, values below 1 were lost).
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 16);
  EXPECT_NE(all.find("0 0 0 7.9\n"), std::string::npos);
  EXPECT_NE(all.find("-2 -2 0 3\n"), std::string::npos);
  std::ifstream slices("slices.txt");
  std::string text((std::istreambuf_iterator<char>(slices)), std::istreambuf_iterator<char>());
  // The slices file has one block per slice, headed by # and its index, holding the 4x4 grid with
  // 7.9 only at row 2, column 2, which is i = j = 0.
  EXPECT_EQ(text, "#0\n3 3 3 3 \n3 3 3 3 \n3 3 7.9 3 \n3 3 3 3 \n");

  testing::internal::CaptureStdout();
  // A path inside a folder that does not exist makes both exports return -1.
  EXPECT_EQ(img.write_revolution_points("no_such_folder/points.txt"), -1);
  EXPECT_EQ(img.write_revolution_slices("no_such_folder/slices.txt"), -1);
  testing::internal::GetCapturedStdout();
}

TEST(ImageDisplayState, AccessorsAndStatusTexts) {
  immagini img(4, 4, 2);
  char buffer[8];
  // status_text fills the caller's buffer for the field asked for; field 0 is the contrast mode,
  // FULL before any change.
  EXPECT_STREQ(img.status_text(buffer, 0), "FULL");
  // toggle_contrast_auto returns the new mode, 1 for automatic.
  EXPECT_EQ(img.toggle_contrast_auto(), 1);
  EXPECT_STREQ(img.status_text(buffer, 0), "AUTO");
  // A centre of 10 and a width of 4 give the window 8 to 12 and switch to mode 2, shown as MAN.
  img.set_contrast_centre_width(10.0f, 4.0f);
  float low, high;
  EXPECT_EQ(img.get_contrast_window(low, high), 2);
  EXPECT_EQ(low, 8.0f);
  EXPECT_EQ(high, 12.0f);
  EXPECT_STREQ(img.status_text(buffer, 0), "MAN");
  EXPECT_EQ(img.toggle_contrast_auto(), 1);  // any mode but 1 goes to automatic

  // Field 2 shows the displayed component of a complex image as one letter per component 0 to 4; a
  // real image shows a blank for component 3.
  const char* letters[] = {"r", "i", "m", "p", "I"};
  for (int c = 0; c < 5; c++) {
    img.set_component(c);
    EXPECT_STREQ(img.status_text(buffer, 2), letters[c]);
  }
  immagini real_img(4, 4, 1);
  real_img.set_component(3);
  EXPECT_STREQ(real_img.status_text(buffer, 2), " ");
  // Field 3 is four blanks until toggle_centred, then swap.
  EXPECT_STREQ(img.status_text(buffer, 3), "    ");
  img.toggle_centred();
  EXPECT_STREQ(img.status_text(buffer, 3), "swap");
  // Field 1 shows l while log_display is set.
  img.log_display = 1;
  EXPECT_STREQ(img.status_text(buffer, 1), "l");

  // Overlay index 5 is out of range and gives -1, while index 4 reads its flag.
  EXPECT_EQ(img.get_overlay_flag(5), -1);
  img.overlay_flags[4] = 1;
  EXPECT_EQ(img.get_overlay_flag(4), 1);
}

TEST(ImageDisplayState, FurnitureIsPlacedWhenSwitchedOn) {
  immagini img(100, 200, 1);
  // set_zoom also sets the module-wide default zoom that new images start from.
  img.set_zoom(2.0);
  EXPECT_EQ(get_default_zoom(), 2.0);
  // toggle_scale_bar returns the new state; switching on places bar box 1 at the image size times
  // the zoom: 200 columns x 2 = 400 and 100 rows x 2 = 200.
  EXPECT_EQ(img.toggle_scale_bar(1), 1);
  EXPECT_EQ(img.bar_boxes[1].right, 400);
  EXPECT_EQ(img.bar_boxes[1].bottom, 200);
  EXPECT_EQ(img.toggle_scale_bar(1), 0);
  EXPECT_EQ(img.toggle_colour_scale(), 1);
  // five labels: step 199 * 2 / 6 * 0.8, gap * 0.2, bar height 99 * 2 * 5 / 11
  EXPECT_EQ(img.scale_geometry[2], 53);
  // The values are truncated: 53.07 becomes 53 and 13.27 becomes 13, while the bar height is
  // exactly 90.
  EXPECT_EQ(img.scale_geometry[5], 13);
  EXPECT_EQ(img.scale_geometry[3], 90);
  // A zoom of 0 is taken as 1, for the image and for the default alike.
  img.set_zoom(0.0);
  EXPECT_EQ(img.zoom, 1.0);
  EXPECT_EQ(get_default_zoom(), 1.0);
}

TEST(ImageDisplayState, NewImagesTakeAReducedDefaultZoom) {
  immagini img;
  // A default of 0.5 is taken by a new image as it is, while a default of 3 gives a new 4x4 image
  // a zoom of 1.
  img.set_zoom(0.5);
  immagini small(4, 4, 1);
  EXPECT_EQ(small.zoom, 0.5);
  img.set_zoom(3.0);
  immagini big(4, 4, 1);
  EXPECT_EQ(big.zoom, 1.0);
  // The default is set back to 1 for the other tests.
  img.set_zoom(1.0);
}

TEST(ImageDisplayState, RampIsTheColourStrip) {
  immagini img;
  // make_ramp(16) reshapes the image into 20 rows by 16 columns, puts 15 in the last pixel and
  // switches the colour map on.
  img.make_ramp(16);
  EXPECT_EQ(img.nx, 20);
  EXPECT_EQ(img.ny, 16);
  EXPECT_EQ(img.re[19][15], 15.0f);
  EXPECT_EQ(img.colour_map_on, 1);
}

TEST(ImageModule, SettingsKeepTheirValues) {
  // get_fftw starts at 1, the value the Fourier tests restore after each test.
  EXPECT_EQ(immagini::get_fftw(), 1);
  // The ROI source is a static setting, so it is set back to 0 after the check.
  immagini::set_roi_source(2);
  EXPECT_EQ(immagini::get_roi_source(), 2);
  immagini::set_roi_source(0);
  EXPECT_EQ(get_colour_scale_option(3), 5);
  set_colour_scale_option(7, 3);
  set_colour_scale_option(9, 5);  // outside the five slots: ignored
  EXPECT_EQ(get_colour_scale_option(3), 7);
  // Option 3 is set back to its starting value of 5.
  set_colour_scale_option(5, 3);
  // scratch_image hands out module-held images that start with 2 rows, a separate object for each
  // index.
  EXPECT_EQ(scratch_image(0).nx, 2);
  EXPECT_NE(&scratch_image(0), &scratch_image(1));
}

// What operator new calls when it cannot allocate throws, for the command guard to catch; the next
// image takes the released reserve again and the handler stays.
TEST(ImageModule, AllocationFailureHandlerThrowsAndIsKept) {
  // An image is built first, so that the handler checked below is in place.
  immagini img;
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  // Called directly, the handler throws std::bad_alloc instead of returning.
  EXPECT_THROW(handler(), std::bad_alloc);
  // Building another image must leave the same handler installed.
  immagini next;
  EXPECT_EQ(std::get_new_handler(), handler);
}
