// SPDX-License-Identifier: GPL-3.0-or-later
// Image stacks: slots, equalising, 3-D transforms against closed forms, sections and projections,
// the surface-tilt fit, volume files byte for byte, and appending a stack to the archive.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "image/image3D.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;

namespace {

// A real rows x columns image with value f(i, j).
template <class F>
immagini make_slice(int rows, int columns, F f) {
  // Type 1 makes a real image, so only the re plane is filled; the slice is marked renderable
  // before it is handed to a stack.
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(f(i, j));
  image.renderable = 1;
  return image;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is read as raw bytes; a path that cannot be opened gives an empty vector, so
  // the size checks that follow fail instead of indexing past the end.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

int word(const std::vector<unsigned char>& b, size_t k) {
  // Reads the k-th little-endian 16-bit word as signed: bytes 0x04 0x00 give 4, and bytes 0xFF
  // 0xFF give -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[2 * k] | (b[2 * k + 1] << 8)));
}

}  // namespace

TEST(ImageStack, EmptyStackHasOnlyItsScratchSlotAndAppendedImagesAreSlices) {
  image3D stack;
  // A new stack already holds slot 0, so count1 is one more than slices(), and slices are
  // addressed from 1.
  EXPECT_EQ(stack.count1, 1);
  EXPECT_EQ(stack.slices(), 0);
  stack.add_image(make_slice(4, 4, [](int, int) { return 7; }));
  EXPECT_EQ(stack.slices(), 1);
  EXPECT_FLOAT_EQ(stack.get_slice(1).re[0][0], 7.f);
  // Out of range: a negative index prints and gives slot 0, a large one the last slot.
  testing::internal::CaptureStdout();
  immagini& first = stack.get_slice(-1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error coll is to small -1\n");
  EXPECT_EQ(&first, &stack.get_slice(0));
  // With one slice the last slot is 1, so index 99 lands on the same image as index 1.
  EXPECT_EQ(&stack.get_slice(99), &stack.get_slice(1));
  stack.remove();
  EXPECT_EQ(stack.count1, 1);
}

TEST(ImageStack, EqualisingCentresSmallerSlicesAndRepeatsTheirEdges) {
  image3D stack;
  stack.add_image(make_slice(64, 64, [](int i, int j) { return i + 1000 * j; }));
  stack.add_image(make_slice(60, 64, [](int i, int j) { return i + 1000 * j; }));
  stack.add_image(make_slice(64, 70, [](int i, int j) { return i + 1000 * j; }));
  testing::internal::CaptureStdout();
  // The target size is the largest row count (64, from slices 1 and 3) and the largest column
  // count (70, from slice 3) in the stack.
  stack.equalise_sizes();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stack.slice_rows, 64);
  EXPECT_EQ(stack.slice_cols, 70);
  const immagini& s2 = stack.get_slice(2);
  ASSERT_EQ(s2.nx, 64);
  ASSERT_EQ(s2.ny, 70);
  // Two rows above and below and three columns each side repeat the edge.
  EXPECT_FLOAT_EQ(s2.re[0][0], 0.f);
  // Slice 2 was 60 x 64, so it gains 4 rows and 6 columns; (1, 3) lies in the padding and repeats
  // source (0, 0), while (2, 3) is that pixel itself.
  EXPECT_FLOAT_EQ(s2.re[1][3], 0.f);
  EXPECT_FLOAT_EQ(s2.re[2][3], 0.f);
  // Shifted by 2 rows and 3 columns, (3, 4) holds source (1, 1).
  EXPECT_FLOAT_EQ(s2.re[3][4], 1.f + 1000.f);
  EXPECT_FLOAT_EQ(s2.re[63][69], 59.f + 63000.f);
  // (61, 66) maps back to source (59, 63), the last row and column, so it equals the repeated
  // corner.
  EXPECT_FLOAT_EQ(s2.re[61][66], 59.f + 63000.f);
  EXPECT_EQ(stack.get_slice(3).ny, 70);
}

TEST(ImageStack, SectionsAndProjectionsCutAndSumTheVolume) {
  image3D stack;
  // Each voxel encodes slice, row and column, so a value read back tells where it came from.
  for (int s = 1; s <= 3; s++) stack.add_image(make_slice(64, 70, [s](int i, int j) { return 100 * s + i + 0.001 * j; }));
  testing::internal::CaptureStdout();
  stack.equalise_sizes();
  immagini cut;
  // Axis 0 lays each slice's rows against the slice index, giving 64 rows by 3 columns.
  stack.section(cut, 0, 0);
  ASSERT_EQ(cut.nx, 64);
  ASSERT_EQ(cut.ny, 3);
  EXPECT_FLOAT_EQ(cut.re[5][1], 205.035f);  // column 70 / 2 = 35 of slice 2
  EXPECT_STREQ(cut.name, "sezione 0");
  // Axis 1 with offset 2 takes row 64 / 2 + 2 = 34 of each slice, so the cut runs along the 70
  // columns; element (10, 2) is column 10 of slice 3.
  stack.section(cut, 1, 2);
  ASSERT_EQ(cut.nx, 70);
  EXPECT_FLOAT_EQ(cut.re[10][2], 300.f + 34.f + 0.010f);
  stack.section(cut, 0, 100);  // outside the slices
  EXPECT_FLOAT_EQ(cut.re[0][0], 0.f);

  immagini sum;
  // Projection along axis 0 sums each row over its 70 columns, one output column per slice; (7, 0)
  // is row 7 of slice 1.
  stack.projection(sum, 0);
  ASSERT_EQ(sum.nx, 64);
  double expect = 0;
  for (int j = 0; j < 70; j++) expect += 100 + 7 + 0.001 * j;
  EXPECT_NEAR(sum.re[7][0], expect, 1e-2);
  // Along axis 2 the three slices are summed: at (3, 4) that is (100 + 200 + 300) + 3 * 3 + 3 *
  // 0.004.
  stack.projection(sum, 2);
  ASSERT_EQ(sum.nx, 64);
  ASSERT_EQ(sum.ny, 70);
  EXPECT_NEAR(sum.re[3][4], 600 + 3 * 3 + 3 * 0.004, 1e-3);
  EXPECT_STREQ(sum.name, "projection 2");
  testing::internal::GetCapturedStdout();
}

TEST(ImageStack, TransformOfAPlaneWaveIsOneVoxel) {
  // The frequencies (a, b, c) = (1, 3, 5) are integers, so the wave is exactly periodic along
  // slices, rows and columns.
  constexpr int S = 4, R = 8, C = 16;
  const int a = 1, b = 3, c = 5;
  image3D source;
  for (int s = 0; s < S; s++) {
    immagini slice(R, C, 2);
    for (int r = 0; r < R; r++)
      for (int q = 0; q < C; q++) {
        const double phase = 2 * M_PI * (a * s / double(S) + b * r / double(R) + c * q / double(C));
        slice.re[r][q] = static_cast<float>(std::cos(phase));
        slice.im[r][q] = static_cast<float>(std::sin(phase));
      }
    source.add_image(slice);
  }
  // The stack was filled without equalise_sizes, so the slice size the transforms read is set by
  // hand.
  source.slice_rows = R;
  source.slice_cols = C;
  const float before = source.get_slice(2).re[3][4];

  image3D complex_ft, power_ft;
  testing::internal::CaptureStdout();
  // A unit-amplitude wave must give 1 at voxel (1, 3, 5) and 0 elsewhere, which holds only if the
  // transform is divided by the 4 * 8 * 16 = 512 voxels and keeps zero frequency at index 0.
  ASSERT_EQ(complex_ft.fft3d_complex(source), 0);
  ASSERT_EQ(power_ft.fft3d_power(source), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("size of 3 is 8\n"), std::string::npos);
  ASSERT_EQ(complex_ft.slices(), S);
  for (int s = 0; s < S; s++)
    for (int r = 0; r < R; r++)
      for (int q = 0; q < C; q++) {
        const bool peak = s == a && r == b && q == c;
        // Transform slices also start at slot 1, so frequency s sits in slot s + 1.
        const immagini& ft = complex_ft.get_slice(s + 1);
        ASSERT_NEAR(ft.re[r][q], peak ? 1.0 : 0.0, 1e-5) << s << " " << r << " " << q;
        ASSERT_NEAR(ft.im[r][q], 0.0, 1e-5);
        ASSERT_NEAR(power_ft.get_slice(s + 1).re[r][q], peak ? 1.0 : 0.0, 1e-5);
      }
  // Transforming again into stacks that hold slices of the same shape (written over) or of the
  // other kind (made anew) gives the same voxels.
  testing::internal::CaptureStdout();
  // power_ft already holds real slices of this shape, which are written over; complex_ft holds
  // complex ones, which are replaced by real slices.
  ASSERT_EQ(power_ft.fft3d_power(source), 0);
  ASSERT_EQ(complex_ft.fft3d_power(source), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(power_ft.get_slice(a + 1).re[b][c], 1.0, 1e-5);
  EXPECT_NEAR(power_ft.get_slice(a + 1).re[b][c + 1], 0.0, 1e-5);
  EXPECT_EQ(complex_ft.get_slice(2).get_type(), 1);
  EXPECT_NEAR(complex_ft.get_slice(a + 1).re[b][c], 1.0, 1e-5);
  EXPECT_EQ(power_ft.get_slice(1).get_type(), 1);
  EXPECT_STREQ(power_ft.get_slice(2).name, "FT");
  // The source keeps its own slices.
  EXPECT_EQ(source.get_slice(2).get_type(), 2);
  EXPECT_FLOAT_EQ(source.get_slice(2).re[3][4], before);
}

TEST(ImageStack, PowerTransformSumsToTheMeanSquare) {
  image3D source;
  unsigned seed = 3;
  double sum_sq = 0;
  for (int s = 0; s < 3; s++) {
    source.add_image(make_slice(8, 8, [&](int, int) {
      // A fixed linear congruential sequence from seed 3 makes the values repeatable; each lies in
      // 0 .. 9.99 in steps of 0.01.
      seed = seed * 1103515245u + 12345u;
      const double v = (seed >> 16) % 1000 / 100.0;
      sum_sq += v * v;
      return v;
    }));
  }
  source.slice_rows = source.slice_cols = 8;
  image3D ft;
  testing::internal::CaptureStdout();
  ASSERT_EQ(ft.fft3d_power(source), 0);
  testing::internal::GetCapturedStdout();
  double total = 0;
  for (int s = 1; s <= 3; s++)
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) total += ft.get_slice(s).re[i][j];
  // With the transform divided by the 3 * 64 = 192 voxels, Parseval makes the power sum equal the
  // sum of squares over 192; the tolerance is relative to the total.
  EXPECT_NEAR(total, sum_sq / (3 * 64), 1e-4 * total);
  // Constant slices: 1 at the first voxel only.
  image3D ones;
  for (int s = 0; s < 2; s++) ones.add_image(make_slice(4, 4, [](int, int) { return 1; }));
  ones.slice_rows = ones.slice_cols = 4;
  testing::internal::CaptureStdout();
  // Constant slices put all power at zero frequency: mean 1 squared is 1, and every other voxel,
  // the first of slice 2 included, is 0.
  ASSERT_EQ(ft.fft3d_power(ones), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(ft.get_slice(1).re[0][0], 1.0, 1e-6);
  EXPECT_NEAR(ft.get_slice(2).re[0][0], 0.0, 1e-6);
  EXPECT_NEAR(ft.get_slice(1).re[1][2], 0.0, 1e-6);
}

TEST(ImageStack, TransformRefusesStacksWithoutSlicesOrOfMixedSizes) {
  image3D empty, target;
  EXPECT_EQ(target.fft3d_power(empty), -1);
  image3D mixed;
  mixed.add_image(make_slice(4, 4, [](int, int) { return 1; }));
  mixed.add_image(make_slice(4, 6, [](int, int) { return 1; }));
  mixed.slice_rows = mixed.slice_cols = 4;
  // The 4 x 4 and 4 x 6 slices disagree with each other although slice_rows and slice_cols are
  // set, so the call returns -1 and the target gains no slices.
  EXPECT_EQ(target.fft3d_complex(mixed), -1);
  EXPECT_EQ(target.slices(), 0);
}

TEST(ImageStack, SurfaceTiltFindsEachPixelsVertexAndZeroWhereFlat) {
  // Moduli (t - t0(i, j))^2 at tilts t; pixel (0, 0) is flat.
  const float tilts[5] = {-2.0f, -0.5f, 0.7f, 1.5f, 3.0f};
  auto t0 = [](int i, int j) { return 0.3 * i - 0.2 * j + 0.05; };
  image3D stack;
  for (float t : tilts) {
    // Each pixel's value is a parabola in the tilt with its vertex at t0(i, j); pixel (0, 0) stays
    // at 2 for all tilts, so it has no vertex.
    immagini slice = make_slice(3, 4, [&](int i, int j) { return (i == 0 && j == 0) ? 2.0 : (t - t0(i, j)) * (t - t0(i, j)); });
    // The tilt of each slice is stored in parameter 10, where find_surface_tilt reads it.
    slice.set_param(t, 10);
    stack.add_image(slice);
  }
  immagini result;
  testing::internal::CaptureStdout();
  stack.find_surface_tilt(result);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" p1="), std::string::npos);
  ASSERT_EQ(result.nx, 3);
  ASSERT_EQ(result.ny, 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      if (i == 0 && j == 0)
        EXPECT_EQ(result.re[0][0], 0.f);
      else
        EXPECT_NEAR(result.re[i][j], t0(i, j), 1e-4) << i << " " << j;
    }
}

TEST(ImageStack, BodyOfRevolutionTakesTheRadiusRow) {
  immagini source = make_slice(3, 2, [](int i, int j) { return 10 * i + j; });
  image3D stack;
  testing::internal::CaptureStdout();
  // Each of the 2 source columns becomes one slice of side 2 * 3 = 6, whose pixels take the source
  // row at their distance from the centre (3, 3).
  stack.from_revolution(source);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(stack.slices(), 2);
  EXPECT_EQ(stack.slice_rows, 6);
  const immagini& s2 = stack.get_slice(2);
  EXPECT_FLOAT_EQ(s2.re[3][3], 1.f);              // radius 0, column 1
  EXPECT_FLOAT_EQ(s2.re[3][4], 11.f);             // radius 1
  EXPECT_FLOAT_EQ(s2.re[0][0], 21.f);             // radius 4.2 limited to row 2
}

TEST(ImageStack, VolumeFileHeaderAndFloatsAreExact) {
  image3D stack;
  stack.add_image(make_slice(3, 5, [](int i, int j) { return 0.1 * i - 7.25 * j; }));
  stack.add_image(make_slice(3, 5, [](int i, int j) { return 1e-7 * i + 3e5 * j; }));
  stack.add_image(make_slice(3, 5, [](int i, int j) { return -i * j; }));
  testing::internal::CaptureStdout();
  stack.equalise_sizes();
  // With these arguments a 19-word header of 16-bit values is followed by each slice as 32-bit
  // floats: 38 + 3 * 15 * 4 bytes.
  ASSERT_EQ(stack.write_bin("v.bih", 1, 1), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dim are 3 3 5\n"), std::string::npos);

  const std::vector<unsigned char> b = file_bytes("v.bih");
  ASSERT_EQ(b.size(), 2u * 19 + 3u * 15 * 4);
  EXPECT_EQ(word(b, 0), 1);
  EXPECT_EQ(word(b, 1), 3);
  EXPECT_EQ(word(b, 2), 5);
  // Only the 3 slices are written although the count names 4 slots.
  EXPECT_EQ(word(b, 3), 4);  // slot count: slices + 1
  for (int k = 4; k < 19; k++) EXPECT_EQ(word(b, k), 0);
  float first;
  // Floats start after the 38-byte header; row 1, column 1 of a 5-column slice is float 1 * 5 + 1
  // = 6.
  std::memcpy(&first, &b[38 + 4 * 6], 4);  // slice 1, row 1, column 1
  EXPECT_EQ(first, stack.get_slice(1).re[1][1]);

  image3D back;
  const int dims[3] = {0, 0, 0};
  testing::internal::CaptureStdout();
  // Zero dims leave the sizes to the header.
  ASSERT_EQ(back.read_bin("v.bih", dims, 1), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(back.slices(), 3);
  EXPECT_EQ(back.slice_rows, 3);
  EXPECT_EQ(back.slice_cols, 5);
  for (int s = 1; s <= 3; s++)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 5; j++) ASSERT_EQ(back.get_slice(s).re[i][j], stack.get_slice(s).re[i][j]);
}

TEST(ImageStack, SixteenBitLevelsComeBackWithinOneStep) {
  image3D stack;
  for (int s = 0; s < 2; s++) stack.add_image(make_slice(4, 6, [s](int i, int j) { return std::sin(1.3 * i + 0.7 * j + s) * 40 + 3; }));
  testing::internal::CaptureStdout();
  stack.equalise_sizes();
  // Mode 0 writes no header and stores each pixel as a 16-bit level: 2 slices of 4 x 6 take 96
  // bytes.
  ASSERT_EQ(stack.write_bin("v.bin", 0, 0), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_bytes("v.bin").size(), 2u * 4 * 6 * 2);
  // Levels run linearly from value_low to value_high over 0 .. 32385, so one level spans (hi - lo)
  // / 32385.
  const double lo = stack.value_low, hi = stack.value_high, step = (hi - lo) / 32385;
  image3D back;
  const int dims[3] = {4, 6, 2};
  testing::internal::CaptureStdout();
  ASSERT_EQ(back.read_bin("v.bin", dims, 0), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(back.slices(), 2);
  for (int s = 1; s <= 2; s++)
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 6; j++) {
        // read_bin returns the raw levels, so they are mapped back through lo and step before
        // comparing.
        const double level = back.get_slice(s).re[i][j];
        ASSERT_GE(level, 0);
        ASSERT_LE(level, 32385);
        EXPECT_NEAR(lo + level * step, stack.get_slice(s).re[i][j], step);
      }
  // The export file: no header, levels 0 .. 255.
  testing::internal::CaptureStdout();
  // export_bin writes the fixed name image3d.bin, again headerless 16-bit words, scaled so the
  // largest level is 255.
  ASSERT_EQ(stack.export_bin(), 0);
  testing::internal::GetCapturedStdout();
  const std::vector<unsigned char> e = file_bytes("image3d.bin");
  ASSERT_EQ(e.size(), 2u * 4 * 6 * 2);
  int top = 0;
  for (size_t k = 0; k < e.size() / 2; k++) top = std::max(top, word(e, k));
  EXPECT_EQ(top, 255);
}

TEST(ImageStack, ShortOrMalformedVolumeFilesAreRefusedAndTheStackKept) {
  image3D stack;
  stack.add_image(make_slice(2, 2, [](int, int) { return 5; }));
  const int dims[3] = {4, 4, 3};
  // Headerless: 3 slices of 4 x 4 levels need 96 bytes.
  std::ofstream("short.bin", std::ios::binary).write(std::string(90, '\1').data(), 90);
  // Header announcing 2 slices (slot count 3) of 4 x 4 floats, holding one.
  std::vector<unsigned char> h(38, 0);
  // Low bytes at even offsets set the first four words to 1, 4, 4, 3.
  h[0] = 1, h[2] = 4, h[4] = 4, h[6] = 3;
  h.resize(38 + 64, 0);
  std::ofstream("short.bih", std::ios::binary).write(reinterpret_cast<const char*>(h.data()), static_cast<long>(h.size()));
  std::vector<unsigned char> neg(38, 0);
  // Bytes 0xFF 0xFF make the row count -1.
  neg[0] = 1, neg[2] = 0xFF, neg[3] = 0xFF, neg[4] = 4, neg[6] = 2;
  std::ofstream("neg.bih", std::ios::binary).write(reinterpret_cast<const char*>(neg.data()), 38);
  // Three bytes are shorter than the 38-byte header, and missing.bih is never written.
  std::ofstream("tiny.bih", std::ios::binary) << "abc";
  for (auto [path, mode] : {std::pair<const char*, int>{"short.bin", 0}, {"short.bih", 1}, {"neg.bih", 1},
                            {"tiny.bih", 1}, {"missing.bih", 1}}) {
    SCOPED_TRACE(path);
    // One OK answer is queued per case; unused_answers being empty shows the refusal took it.
    mt::respond_message(ui::mrOk);
    testing::internal::CaptureStdout();
    EXPECT_EQ(stack.read_bin(path, dims, mode), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
    // A refused read leaves the stack's one slice and its values in place.
    ASSERT_EQ(stack.slices(), 1);
    EXPECT_FLOAT_EQ(stack.get_slice(1).re[1][1], 5.f);
  }
  // A bare header with one slot (no slice) and a 16384 x 16384 size: a volume without slices
  // would leave the sections and projections to allocate by that size; one slot of 4 x 4 without
  // data holds no slices either.
  std::vector<unsigned char> big(38, 0);
  // 0x40 in each high byte makes rows and columns 0x4000 = 16384; slot count 1 means no slices.
  big[0] = 1, big[3] = 0x40, big[5] = 0x40, big[6] = 1;
  std::ofstream("empty.bih", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), 38);
  std::vector<unsigned char> one(38, 0);
  one[0] = 1, one[2] = 4, one[4] = 4, one[6] = 1;
  std::ofstream("noslice.bih", std::ios::binary).write(reinterpret_cast<const char*>(one.data()), 38);
  const int none[3] = {4, 4, 0};
  const int rows_before = stack.slice_rows;
  for (auto [path, mode, text] : {std::tuple<const char*, int, const char*>{"empty.bih", 1, "shorter than one slice of 16384 x 16384"},
                                  {"noslice.bih", 1, "shorter than one slice of 4 x 4"}, {"short.bin", -2, "holds no slices"}}) {
    SCOPED_TRACE(path);
    mt::respond_message(ui::mrOk, text);
    testing::internal::CaptureStdout();
    // The -2 only marks the headerless case in this list: short.bin is read in mode 0 with zero
    // slices asked.
    EXPECT_EQ(stack.read_bin(path, mode == -2 ? none : dims, mode == -2 ? 0 : mode), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
    ASSERT_EQ(stack.slices(), 1);
    // slice_rows is unchanged too, so a refused header leaves none of its 16384 behind.
    EXPECT_EQ(stack.slice_rows, rows_before);
  }
  // A header whose slot count names as many slices as the file holds reads them all.
  h.resize(38 + 2 * 64, 0);
  std::ofstream("full.bih", std::ios::binary).write(reinterpret_cast<const char*>(h.data()), static_cast<long>(h.size()));
  testing::internal::CaptureStdout();
  EXPECT_EQ(stack.read_bin("full.bih", dims, 1), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stack.slices(), 2);
}

TEST(ImageStack, AppendingToTheArchiveKeepsNamesAndOperands) {
  gestore archive;
  immagini named = make_slice(2, 2, [](int, int) { return 1; });
  named.set_name("first");
  archive.add_image(named);
  image3D stack;
  for (const char* n : {"a", "b"}) {
    immagini s = make_slice(3, 3, [](int i, int) { return i; });
    s.set_name(n);
    stack.add_image(s);
  }
  // append_stack puts slices 1 and 2 after the archive's existing image with their names, and the
  // first operand index stays 0.
  archive.append_stack(stack);
  ASSERT_EQ(archive.count(), 4);
  EXPECT_STREQ(archive.get_image(1).name, "first");
  EXPECT_STREQ(archive.get_image(2).name, "a");
  EXPECT_STREQ(archive.get_image(3).name, "b");
  EXPECT_EQ(archive.get_arg1_index(), 0);
  // Copies: changing the stack leaves the archive alone.
  stack.get_slice(1).re[0][0] = 99;
  // The archive holds its own copies, so the write to the stack's slice does not reach it.
  EXPECT_FLOAT_EQ(archive.get_image(2).re[0][0], 0.f);
}

// Slices of 6 x 10 pixels of 2 x 3 A (12 x 30 A): their 3-D transform's slices span 6 / 12 x
// 10 / 30 = 0.5 x 0.3333 "1/A". Equalising a 4 x 8 slice of 2 x 3 A pixels into 6 x 10 keeps the
// pixels: 12 x 30 A, and so do its sections and projections.
TEST(ImageStack, TransformAndEqualisedSlicesKeepPhysicalPixels) {
  image3D stack;
  for (int k = 0; k < 2; k++) {
    immagini s = make_slice(6, 10, [k](int i, int j) { return std::cos(0.3 * i * (k + 1) + 0.2 * j); });
    s.set_size(12.0, 30.0);
    stack.add_image(s);
  }
  immagini small = make_slice(4, 8, [](int i, int j) { return i + j; });
  small.set_size(8.0, 24.0);
  stack.add_image(small);
  testing::internal::CaptureStdout();
  stack.equalise_sizes();
  testing::internal::GetCapturedStdout();
  const immagini& grown = stack.get_slice(3);
  ASSERT_EQ(grown.nx, 6);
  // Padding to 6 x 10 keeps the 2 x 3 A pixel, so the size grows to 12 x 30 A rather than staying
  // 8 x 24.
  EXPECT_NEAR(grown.size_x, 12.0, 1e-9);
  EXPECT_NEAR(grown.size_y, 30.0, 1e-9);

  // A section along the slices' columns spans their 30 A; the sum along the slices lies on
  // their 12 x 30 A grid.
  immagini cut, sum;
  testing::internal::CaptureStdout();
  // Axis 1 cuts along a row of each slice, so its 10 samples span the slices' 30 A.
  stack.section(cut, 1, 0);
  stack.projection(sum, 2);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(cut.nx, 10);
  EXPECT_NEAR(cut.size_x, 30.0, 1e-9);
  EXPECT_STREQ(cut.unit_x, "A");
  EXPECT_NEAR(cut.size_y, 3.0, 1e-9);  // one per slice
  EXPECT_NEAR(sum.size_x, 12.0, 1e-9);
  EXPECT_NEAR(sum.size_y, 30.0, 1e-9);

  image3D ft;
  testing::internal::CaptureStdout();
  // Each transform slice spans pixels over size per axis, 6 / 12 and 10 / 30 in 1/A, the padded
  // slice included.
  ASSERT_EQ(ft.fft3d_complex(stack), 0);
  testing::internal::GetCapturedStdout();
  for (int k = 1; k <= 3; k++) {
    const immagini& f = ft.get_slice(k);
    EXPECT_NEAR(f.size_x, 0.5, 1e-9) << k;
    EXPECT_NEAR(f.size_y, 10.0 / 30.0, 1e-9) << k;
    EXPECT_STREQ(f.unit_x, "1/A") << k;
    EXPECT_STREQ(f.unit_y, "1/A") << k;
  }
}
