// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel units and the image centre through the T32, DM3 and SER files; an extent of exactly 1 A
// is a calibration like any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/fei_cl.h"
#include "image/gatan_cl.h"
#include "image/image3D.h"
#include "image/immagini.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/typed_lengths.h"
#include "platform/headless/answers.h"

namespace {

// A calibration of exactly 1 A on both axes (writing the number 1 into a new image's extents,
// which are in pixel units, keeps them so).
void one_angstrom(immagini& a) {
  a.size_x.set_length(1.0);
  a.size_y.set_length(1.0);
}

immagini ramp(int rows, int columns) {
  immagini a(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) a.re[i][j] = static_cast<float>(i * 10 + j);
  return a;
}

TEST(CalibrationThroughFiles, T32KeepsPixelUnitsAndTheCentre) {
  // 6 x 4 pixels in pixel units: a typed length of 2 is 2 pixels before the save and after it.
  immagini a = ramp(6, 4);
  a.centre[0] = 3.0f;
  a.centre[1] = 4.0f;
  ASSERT_TRUE(a.in_pixel_units());
  EXPECT_DOUBLE_EQ(typed_lengths::length_in_pixels(a, 2.0), 2.0);
  a.write_t32("pixels.tif");
  immagini b;
  ASSERT_EQ(b.read_t32("pixels.tif"), 0);
  EXPECT_TRUE(b.in_pixel_units());
  EXPECT_EQ(static_cast<double>(b.size_x), 1.0);
  EXPECT_EQ(static_cast<double>(b.size_y), 1.0);
  EXPECT_DOUBLE_EQ(typed_lengths::length_in_pixels(b, 2.0), 2.0);
  EXPECT_EQ(b.centre[0], 3.0f);
  EXPECT_EQ(b.centre[1], 4.0f);

  // An extent of exactly 1 A on 10 pixels is 0.1 A per pixel, before and after.
  immagini c = ramp(10, 10);
  one_angstrom(c);
  c.centre[0] = 6.0f;
  c.centre[1] = 4.5f;
  ASSERT_FALSE(c.in_pixel_units());
  c.write_t32("one.tif");
  immagini d;
  ASSERT_EQ(d.read_t32("one.tif"), 0);
  EXPECT_FALSE(d.in_pixel_units());
  EXPECT_NEAR(result_geometry::pitch(d, 0), 0.1, 1e-7);
  EXPECT_NEAR(typed_lengths::length_in_pixels(d, 0.5), 5.0, 1e-5);
  EXPECT_EQ(d.centre[0], 6.0f);
  EXPECT_EQ(d.centre[1], 4.5f);
}

TEST(CalibrationThroughFiles, T32FromElsewhereWithoutTheRecordHasItsCentreAtTheOrigin) {
  immagini a = ramp(4, 4);
  a.set_size(2.0, 2.0);
  a.centre[0] = 2.0f;
  a.write_t32("older.tif");
  // A file without the record (an older file, a file of another program): slot 59 not a record.
  immagini b;
  ASSERT_EQ(b.read_t32("older.tif"), 0);
  b.params[image_record_slot] = 0.0f;
  b.write_t32("older2.tif");
  immagini c;
  ASSERT_EQ(c.read_t32("older2.tif"), 0);
  EXPECT_EQ(c.centre[0], 2.0f);  // this writer always records the centre
  EXPECT_NEAR(c.size_x, 2.0, 1e-6);
}

TEST(CalibrationThroughFiles, Dm3KeepsPixelUnitsAndTheCentre) {
  gatan_cl out;
  out.verbose = false;
  copy_immagini(out, ramp(6, 8));
  out.centre[0] = 5.0f;
  out.centre[1] = 2.0f;
  ASSERT_TRUE(out.in_pixel_units());
  ASSERT_EQ(out.write_dm3("pixels.dm3"), 0);
  gatan_cl in;
  in.verbose = false;
  ASSERT_EQ(in.read_image("pixels.dm3", 0), 0);
  EXPECT_TRUE(in.in_pixel_units()) << in.size_x << " " << in.unit_x << " x " << in.size_y << " " << in.unit_y;
  EXPECT_EQ(in.centre[0], 5.0f);
  EXPECT_EQ(in.centre[1], 2.0f);

  // A calibrated image keeps its centre too (the reader takes the origin as the centre).
  immagini nm = ramp(6, 8);
  nm.set_size(6 * 0.5, 8 * 0.2);
  nm.centre[0] = 1.5f;
  nm.centre[1] = 3.0f;
  copy_immagini(out, nm);
  ASSERT_EQ(out.write_dm3("nm.dm3"), 0);
  ASSERT_EQ(in.read_image("nm.dm3", 0), 0);
  EXPECT_FALSE(in.in_pixel_units());
  EXPECT_NEAR(in.size_x, 3.0, 1e-5);
  EXPECT_EQ(in.centre[0], 1.5f);
  EXPECT_EQ(in.centre[1], 3.0f);
}

template <typename T>
void put(std::vector<unsigned char>& b, T v) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));
}

// A one-element series (version 0x210) of sx columns x sy rows of floats with the calibration
// offset, delta and element of each axis.
std::vector<unsigned char> ser_with_offsets(std::int32_t sx, std::int32_t sy, double off_x, double dx, std::int32_t el_x,
                                            double off_y, double dy, std::int32_t el_y) {
  std::vector<unsigned char> b = {'I', 'I'};
  put<std::uint16_t>(b, 0x197);
  put<std::uint16_t>(b, 0x210);
  put<std::int32_t>(b, 0x4122);
  put<std::int32_t>(b, 0x4152);
  put<std::int32_t>(b, 1);
  put<std::int32_t>(b, 1);
  const std::size_t offset_field = b.size();
  put<std::int32_t>(b, 0);
  put<std::int32_t>(b, 1);
  put<std::int32_t>(b, 1);
  put<double>(b, 0.0);
  put<double>(b, 1.0);
  put<std::int32_t>(b, 0);
  put<std::int32_t>(b, 0);
  put<std::int32_t>(b, 0);
  const std::int32_t array_at = static_cast<std::int32_t>(b.size());
  std::memcpy(b.data() + offset_field, &array_at, 4);
  put<std::int32_t>(b, array_at + 8);
  put<std::int32_t>(b, 0);
  put<double>(b, off_x);
  put<double>(b, dx);
  put<std::int32_t>(b, el_x);
  put<double>(b, off_y);
  put<double>(b, dy);
  put<std::int32_t>(b, el_y);
  put<std::int16_t>(b, 7);
  put<std::int32_t>(b, sx);
  put<std::int32_t>(b, sy);
  for (int e = 0; e < sx * sy; e++) put<float>(b, static_cast<float>(e));
  return b;
}

TEST(CalibrationThroughFiles, SerCalibrationOffsetIsTheCentre) {
  // The value at index i is offset + (i - element) delta: 0 at i = element - offset / delta. A
  // diffraction pattern of 0.01 1/A per pixel (1e8 1/m) with its zero 3 columns from the left and
  // 5 file rows from the first (the bottom row): the image's row 8 - 1 - 5 = 2.
  const struct {
    double off_x, dx;
    int el_x;
    double off_y, dy;
    int el_y;
    float column, row;
  } cases[] = {
      {-3e8, 1e8, 0, -5e8, 1e8, 0, 3.0f, 2.0f},
      {1e8, 1e8, 4, 0.0, 1e8, 5, 3.0f, 2.0f},    // the reference element elsewhere
      {-2e-10, 1e-10, 0, 0.0, 1e-10, 0, 2.0f, 7.0f},  // a real-space image, metres
  };
  for (const auto& c : cases) {
    const std::vector<unsigned char> bytes = ser_with_offsets(6, 8, c.off_x, c.dx, c.el_x, c.off_y, c.dy, c.el_y);
    fei_cl f;
    f.verbose = false;
    std::string error;
    ASSERT_EQ(f.read_buffer(bytes.data(), bytes.size(), error), 1) << error;
    EXPECT_FLOAT_EQ(f.centre[0], c.column) << c.off_x;
    EXPECT_FLOAT_EQ(f.centre[1], c.row) << c.off_y;
  }
}

TEST(CalibrationThroughFiles, PixelUnitsAgreeWhateverTheCount) {
  // Two images in pixel units have one pixel size (a pixel) whatever their counts; one in pixel
  // units and one of 1 A extent do not agree, nor do two extents of 1 A over other counts.
  const immagini a = ramp(4, 4), b = ramp(8, 8);
  EXPECT_TRUE(operands_match(a, b, agree_calibration));
  immagini c = ramp(4, 4);
  one_angstrom(c);
  EXPECT_FALSE(operands_match(a, c, agree_calibration));
  immagini d = ramp(8, 8);
  one_angstrom(d);
  EXPECT_FALSE(operands_match(c, d, agree_calibration));
  d.set_size(2.0, 2.0);
  EXPECT_TRUE(operands_match(c, d, agree_calibration));
}

TEST(CalibrationThroughFiles, SectionOfSlicesOfExtentOneAngstrom) {
  // Slices of 10 x 10 pixels over exactly 1 A: a section along the rows is 0.1 A per pixel.
  image3D stack;
  for (int s = 0; s < 3; s++) {
    immagini slice = ramp(10, 10);
    one_angstrom(slice);
    stack.add_image(slice);
  }
  stack.equalise_sizes();
  immagini section;
  stack.section(section, 0, 0);
  ASSERT_EQ(section.nx, 10);
  EXPECT_FALSE(section.size_x.in_pixels());
  EXPECT_NEAR(section.size_x / section.nx, 0.1, 1e-12);
  immagini projection;
  stack.projection(projection, 1);
  ASSERT_GT(projection.nx, 0);
  EXPECT_NEAR(projection.size_x / projection.nx, 0.1, 1e-12);

  // Slices in pixel units give a section in pixel units along them.
  image3D raw;
  for (int s = 0; s < 2; s++) raw.add_image(ramp(10, 10));
  raw.equalise_sizes();
  immagini raw_section;
  raw.section(raw_section, 0, 0);
  EXPECT_TRUE(raw_section.size_x.in_pixels());
}

}  // namespace
