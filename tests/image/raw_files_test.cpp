// SPDX-License-Identifier: GPL-3.0-or-later
// Raw binary, text-matrix, EM-style and EMS image files: reading, writing, and refusing short files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "tests/image/tiff_builder.h"

namespace {

// Appends the low n bytes of v, least significant first: v = 0x0300 with n = 2 gives the bytes 00
// 03.
void put_le(std::vector<unsigned char>& b, std::uint64_t v, int n) {
  for (int k = 0; k < n; k++) b.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
}
// Same as put_le but most significant byte first, for the big-endian files below.
void put_be(std::vector<unsigned char>& b, std::uint64_t v, int n) {
  for (int k = n - 1; k >= 0; k--) b.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
}
// Copies the float's bit pattern through memcpy, so the stored bytes are exactly the ones a reader
// of IEEE floats decodes.
std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
std::uint64_t double_bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
// Gives back the whole file as one string, so the written text can be compared in one check.
std::string read_text(const std::string& path) {
  const auto b = file_bytes(path);
  return std::string(b.begin(), b.end());
}

// An EMS file of rows x columns with the given kind word; values re = i*10+j, im = -(i*10+j).
std::vector<unsigned char> ems_file(int rows, int columns, int kind, const char* name) {
  // The header is 2048 four-byte words, so the samples start at byte 8192. Word 2 holds the
  // columns, word 3 the rows, and word 4 the kind.
  std::vector<std::uint32_t> words(2048, 0);
  words[2] = static_cast<std::uint32_t>(columns);
  words[3] = static_cast<std::uint32_t>(rows);
  words[4] = static_cast<std::uint32_t>(kind);
  // Each of the 19 title characters takes the low byte of its own word. The reader turns the
  // blanks into underscores, as the name check in EmsFilesWithHeader shows.
  for (int c = 0; c < 19; c++) words[19 + c] = static_cast<unsigned char>(name[c]);
  words[1031] = float_bits(0.4f);   // extent along columns, nm
  words[1032] = float_bits(0.8f);   // extent along rows, nm
  words[1033] = float_bits(2.0f);
  words[1037] = float_bits(50.0f);
  words[1040] = float_bits(200.0f);
  words[1041] = float_bits(0.5f);
  words[1042] = float_bits(0.25f);
  words[1043] = float_bits(60.0f);
  std::vector<unsigned char> b;
  for (auto w : words) put_le(b, w, 4);
  // Samples follow row by row. Kind 0 writes only the real float per pixel; any other kind follows
  // each real float with the imaginary one.
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      put_le(b, float_bits(static_cast<float>(i * 10 + j)), 4);
      if (kind != 0) put_le(b, float_bits(-static_cast<float>(i * 10 + j)), 4);
    }
  return b;
}

}  // namespace

TEST(RawFiles, IntegerAndFloatRawReads) {
  // An ".img"-style file: 830 header bytes and 512 x 512 16-bit values.
  std::vector<unsigned char> b(830, 0xAA);
  // Sample k holds k mod 65536. Pixel (200, 7) is sample 200 x 512 + 7 = 102407, which stores
  // 36871.
  for (int i = 0; i < 512 * 512; i++) put_le(b, static_cast<std::uint64_t>(i % 65536), 2);
  // Reading from a subdirectory shows that the image name keeps only the last path component,
  // "a.img".
  std::filesystem::create_directory("dir");
  save_bytes("dir/a.img", b);
  immagini image;
  // The arguments are dim x (columns), dim y (rows), header bytes, bits per sample and swap. A
  // return of 0 means the read worked.
  ASSERT_EQ(image.read_raw_int("dir/a.img", 512, 512, 830, 16, 0), 0);
  EXPECT_EQ(image.nx, 512);
  EXPECT_EQ(image.re[0][3], 3.0f);
  EXPECT_EQ(image.re[200][7], static_cast<float>((200 * 512 + 7) % 65536));
  EXPECT_STREQ(image.name, "a.img");
  EXPECT_DOUBLE_EQ(image.size_y, 512.0);
  // With swap set to 1, sample 3 stored as 03 00 is read as 0x0300 = 768.
  ASSERT_EQ(image.read_raw_int("dir/a.img", 512, 512, 830, 16, 1), 0);
  EXPECT_EQ(image.re[0][3], 0x0300);  // bytes reversed

  // dim x = columns, dim y = rows; 8-bit, floats, doubles (swapped and not).
  std::vector<unsigned char> bytes8 = {9, 1, 2, 3, 4, 5, 6};
  save_bytes("b.raw", bytes8);
  // A 1-byte header skips the leading 9. With 3 columns and 2 rows, nx = 2 and ny = 3, and
  // re[1][0] is the fourth sample, 4.
  ASSERT_EQ(image.read_raw_int("b.raw", 3, 2, 1, 8, 0), 0);
  EXPECT_EQ(image.nx, 2);
  EXPECT_EQ(image.ny, 3);
  EXPECT_EQ(image.re[1][0], 4.0f);
  std::vector<unsigned char> f4, f8, f8s;
  for (int k = 0; k < 6; k++) {
    put_le(f4, float_bits(1.5f * k), 4);
    put_le(f8, double_bits(-2.25 * k), 8);
    put_be(f8s, double_bits(-2.25 * k), 8);
  }
  save_bytes("f4.raw", f4);
  save_bytes("f8.raw", f8);
  save_bytes("f8s.raw", f8s);
  // With 2 columns and 3 rows, re[2][1] is sample 5: 1.5 x 5 = 7.5. In the double files, re[1][1]
  // is sample 3: -2.25 x 3 = -6.75.
  ASSERT_EQ(image.read_raw("f4.raw", 2, 3, 0, 4, 0), 0);
  EXPECT_EQ(image.nx, 3);
  EXPECT_EQ(image.re[2][1], 7.5f);
  ASSERT_EQ(image.read_raw("f8.raw", 2, 3, 0, 8, 0), 0);
  EXPECT_EQ(image.re[1][1], -6.75f);
  // The big-endian copy is read with swap 1 and gives the same value as the little-endian one.
  ASSERT_EQ(image.read_raw("f8s.raw", 2, 3, 0, 8, 1), 0);
  EXPECT_EQ(image.re[1][1], -6.75f);
}

TEST(RawFiles, TextMatrix) {
  save_bytes("m.txt", {'1', ' ', '2', ' ', '3', '\n', '4', '\t', '5', ' ', '6', '\n', '7', '\n'});
  immagini image;
  // Here dim x is 3 and dim y is 2. Blanks and tabs both separate values, and the line holding 7
  // comes after the six needed values, so it is not read.
  ASSERT_EQ(image.read_ascii("m.txt", 3, 2, 0), 0);
  EXPECT_EQ(image.nx, 2);
  EXPECT_EQ(image.ny, 3);
  EXPECT_EQ(image.re[0][2], 3.0f);
  EXPECT_EQ(image.re[1][0], 4.0f);
  // Skipped header tokens may be words.
  save_bytes("h.txt", {'s', 'i', 'z', 'e', ' ', '#', '\n', '1', ' ', '2', '\n', '3', ' ', '4', '\n'});
  // Two header tokens, "size" and "#", are skipped before the 2 x 2 matrix starts.
  ASSERT_EQ(image.read_ascii("h.txt", 2, 2, 2), 0);
  EXPECT_EQ(image.re[1][1], 4.0f);

  immagini small(2, 2, 1);
  small.re[0][0] = 1.5f;
  small.re[0][1] = -2.0f;
  small.re[1][0] = 0.0f;
  small.re[1][1] = 1e3f;
  // Each value is followed by a blank and each row ends its own line, with the shortest form of
  // each number: 1000 rather than 1e3 or 1000.000000.
  small.write_ascii("w.txt");
  EXPECT_EQ(read_text("w.txt"), "1.5 -2 \n0 1000 \n");
  // Small values come back exactly (six decimals made 1.234e-7 a 0).
  immagini tiny(2, 3, 1);
  for (int j = 0; j < 3; j++) tiny.re[0][j] = tiny.re[1][j] = 1.234e-7f * static_cast<float>(j + 1);
  tiny.write_ascii("tiny.txt");
  immagini back;
  // The two rows of three written above are read back as dim x 3 and dim y 2, and must match bit
  // for bit.
  ASSERT_EQ(back.read_ascii("tiny.txt", 3, 2, 0), 0);  // 3 columns, 2 rows
  for (int j = 0; j < 3; j++) EXPECT_EQ(back.re[1][j], tiny.re[1][j]) << j;
}

TEST(RawFiles, RawWriters) {
  immagini image(2, 2, 1);
  image.re[0][0] = 70000.0f;
  image.re[0][1] = -3.0f;
  image.re[1][0] = 1000.0f;
  image.re[1][1] = 35000.0f;
  // 70000 does not fit 16-bit integers: refused, nothing written (the low 16 bits were). The 16-bit
  // raw reader takes unsigned samples, so -3 (which would come back as 65533) is refused as well,
  // unscaled and scaled to the maximum (where it wrapped).
  marvitel::testing::respond_message(ui::mrOk, "do not fit unsigned 16-bit integers");
  // The third argument picks the scaling: 0 writes the values unscaled. 70000 is above 65535, so
  // the write is refused and no file appears.
  image.write_raw_int("t0.raw", 0, 0, 0);
  EXPECT_FALSE(std::filesystem::exists("t0.raw"));
  image.re[0][0] = 7000.0f;
  image.re[1][1] = 35000.0f;
  marvitel::testing::respond_message(ui::mrOk, "do not fit unsigned 16-bit integers");
  // With 7000 in place of 70000, the -3 still makes the unscaled write fail. Mode 1 scales by the
  // maximum, and -3 stays negative after that, so it fails too.
  image.write_raw_int("t0.raw", 0, 0, 0);
  marvitel::testing::respond_message(ui::mrOk, "cannot be written as unsigned 16-bit integers scaled");
  image.write_raw_int("t0.raw", 0, 0, 1);
  EXPECT_FALSE(std::filesystem::exists("t0.raw"));
  image.re[0][1] = 3.0f;
  // Once every value lies within 0..65535, the four samples take 2 bytes each in row order. Bytes
  // 6-7 hold re[1][1].
  image.write_raw_int("t0.raw", 0, 0, 0);
  auto b = file_bytes("t0.raw");
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(le16(b, 0), 7000);
  EXPECT_EQ(le16(b, 2), 3);
  EXPECT_EQ(le16(b, 6), 35000);  // above 32767: unsigned, as read back
  image.re[0][1] = -3.0f;
  image.re[0][0] = 70000.0f;
  image.re[1][1] = 35000.0f;
  // The first argument 1 gives 4-byte integers, and mode 1 scales so that the maximum becomes
  // 32512. 35000 is half of 70000, so it is written as 16256.
  image.write_raw_int("t1.raw", 1, 0, 1);
  b = file_bytes("t1.raw");
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(le32(b, 0), 32512u);
  EXPECT_EQ(le32(b, 12), 16256u);
  // Mode 2 maps the minimum -3 to 0 and the maximum 70000 to 32512. Everything else scales from
  // the minimum.
  image.write_raw_int("t2.raw", 1, 0, 2);
  b = file_bytes("t2.raw");
  EXPECT_EQ(le32(b, 4), 0u);                                         // the minimum
  EXPECT_EQ(le32(b, 0), 32512u);                                     // the maximum at the top
  // (v - min) / (max - min) x 32512 = 465.83, written as the nearest integer
  EXPECT_EQ(le32(b, 8), static_cast<std::uint32_t>(std::lround(1003.0 / 70003.0 * 32512)));
  // The first argument 2 writes 4-byte floats, which keep -3 as it is.
  image.write_raw_int("t3.raw", 2, 0, 1);
  b = file_bytes("t3.raw");
  EXPECT_EQ(le32(b, 4), float_bits(-3.0f));

  immagini complex(1, 2, 2);
  complex.re[0][0] = 1.0f;
  complex.im[0][0] = 2.0f;
  complex.re[0][1] = 3.0f;
  complex.im[0][1] = 4.0f;
  // For a complex image, each pixel is its real float followed by its imaginary float. Bytes 4 and
  // 8 are im[0][0] and re[0][1].
  complex.write_raw_complex("c.raw");
  b = file_bytes("c.raw");
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(le32(b, 4), float_bits(2.0f));
  EXPECT_EQ(le32(b, 8), float_bits(3.0f));
}

TEST(RawFiles, EmStyleFile) {
  // The header is 256 bytes when the flag is 0 and 512 otherwise. The flag sits at byte 1 and the
  // kind at byte 3; rows take bytes 5-6 and columns bytes 9-10, both little-endian. Kind 1 stores
  // single bytes and kind 2 stores 16-bit samples.
  auto em = [](int header_flag, int kind, int rows, int columns) {
    std::vector<unsigned char> b(header_flag == 0 ? 256 : 512, 0);
    b[1] = static_cast<unsigned char>(header_flag);
    b[3] = static_cast<unsigned char>(kind);
    b[5] = static_cast<unsigned char>(rows & 0xFF);
    b[6] = static_cast<unsigned char>(rows >> 8);
    b[9] = static_cast<unsigned char>(columns & 0xFF);
    b[10] = static_cast<unsigned char>(columns >> 8);
    for (int k = 0; k < rows * columns; k++) {
      if (kind == 1) b.push_back(static_cast<unsigned char>(k));
      if (kind == 2) put_le(b, static_cast<std::uint64_t>(k * 300), 2);
    }
    return b;
  };
  save_bytes("a.em", em(0, 1, 3, 4));
  immagini image;
  ASSERT_EQ(image.read_em("a.em", 0), 0);
  EXPECT_EQ(image.nx, 3);
  EXPECT_EQ(image.ny, 4);
  // Three rows of four columns: re[2][1] is sample 2 x 4 + 1 = 9.
  EXPECT_EQ(image.re[2][1], 9.0f);
  save_bytes("b.em", em(6, 2, 2, 2));
  ASSERT_EQ(image.read_em("b.em", 0), 0);
  EXPECT_EQ(image.re[1][1], 900.0f);
  // Swapping turns 900 = 0x0384 into 0x8403 = 33795.
  ASSERT_EQ(image.read_em("b.em", 1), 0);
  EXPECT_EQ(image.re[1][1], static_cast<float>(((900 & 0xFF) << 8) | (900 >> 8)));

  save_bytes("c.em", em(0, 1, 4096, 2));
  marvitel::testing::respond_message(ui::mrOk, "errore byte order possibly wrong");
  // With 4096 rows, the reader returns 2 instead of 0 and raises the byte-order message. It also
  // ends with nx = 2.
  EXPECT_EQ(image.read_em("c.em", 0), 2);
  EXPECT_EQ(image.nx, 2);
}

TEST(RawFiles, EmsFilesWithHeader) {
  // Kind -1 gives a complex image (type 2) with centred set. Three rows of two columns make
  // re[2][1] = 21.
  save_bytes("w.wav", ems_file(3, 2, -1, "my wave  function  "));
  immagini image;
  ASSERT_EQ(image.read_ems2("w.wav"), 0);
  EXPECT_EQ(image.type, 2);
  EXPECT_EQ(image.nx, 3);
  EXPECT_EQ(image.ny, 2);
  EXPECT_EQ(image.centred, 1);
  EXPECT_STREQ(image.name, "my_wave__function__");
  EXPECT_EQ(image.re[2][1], 21.0f);
  EXPECT_EQ(image.im[2][1], -21.0f);
  // Words 1042 and 1041 hold the field along the rows and the columns in nm: 0.25 and 0.5 nm.
  EXPECT_NEAR(image.size_x, 2.5, 1e-6);
  EXPECT_NEAR(image.size_y, 5.0, 1e-6);
  EXPECT_FLOAT_EQ(image.params[7], 2.0f);
  EXPECT_FLOAT_EQ(image.params[29], 25.0f);
  EXPECT_FLOAT_EQ(image.params[16], 200.0f);
  EXPECT_NEAR(image.axis_angle, 60.0, 1e-6);

  save_bytes("p.pot", ems_file(2, 3, 0, "potential          "));
  // Kind 0 gives a real image with no imaginary plane. Here the extents come from words 1031 and
  // 1032 times ten: 0.8 nm along the rows becomes size_x 8.0, and 0.4 nm becomes size_y 4.0.
  ASSERT_EQ(image.read_ems("p.pot"), 0);
  EXPECT_EQ(image.type, 1);
  EXPECT_EQ(image.im, nullptr);
  EXPECT_EQ(image.centred, 0);
  EXPECT_EQ(image.re[1][2], 12.0f);
  EXPECT_NEAR(image.size_x, 8.0, 1e-5);
  EXPECT_NEAR(image.size_y, 4.0, 1e-5);

  // This headerless big-endian form has two words, 2 and 3, which become nx and ny. Then come the
  // floats: re[1][0] is sample 3, 0.5 x 3 = 1.5.
  std::vector<unsigned char> be;
  put_be(be, 2, 4);
  put_be(be, 3, 4);
  for (int k = 0; k < 6; k++) put_be(be, float_bits(0.5f * k), 4);
  save_bytes("b.ems", be);
  image.set_name("unchanged");
  ASSERT_EQ(image.read_ems3("b.ems"), 0);
  EXPECT_EQ(image.nx, 2);
  EXPECT_EQ(image.ny, 3);
  EXPECT_EQ(image.re[1][0], 1.5f);
  EXPECT_NEAR(image.size_y, 7.2, 1e-9);
  EXPECT_STREQ(image.name, "b.ems");  // the file holds no title: the image takes the file's name
}

TEST(RawFiles, ShortOrMissingFilesLeaveTheImageUnchanged) {
  auto ems = ems_file(4, 4, 1, "x                  ");
  // Dropping the last 4 bytes leaves the 4 x 4 complex file one float short.
  ems.resize(ems.size() - 4);
  save_bytes("short.sli", ems);
  auto huge = ems_file(1, 1, 0, "x                  ");
  // Bytes 8-11 are word 2, the column count, now 0x7FFFFFFF.
  huge[8] = huge[9] = huge[10] = 0xFF;
  huge[11] = 0x7F;  // 2^31 - 1 columns
  save_bytes("huge.fre", huge);
  std::vector<unsigned char> be;
  // This big-endian header claims 100000 x 100000 but holds no samples, and the read is refused.
  put_be(be, 100000, 4);
  put_be(be, 100000, 4);
  save_bytes("huge.ems", be);
  // 99 bytes: 5 x 5 floats need 100 bytes, and 10 x 10 single bytes need 100.
  save_bytes("short.raw", std::vector<unsigned char>(99, 1));
  save_bytes("short.txt", {'1', ' ', '2', '\n'});
  const std::string comma = "1 2\n3 4,5\n";
  save_bytes("comma.txt", std::vector<unsigned char>(comma.begin(), comma.end()));
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"nan.txt", "1 2\n3 nan\n"},
                                   {"inf.txt", "1 2\n\n-inf 4\n"},
                                   {"float.txt", "1 2\n3 1e39\n"},
                                   {"word.txt", "1 2\n3 4\n5 x\n"},
                                   {"hash.txt", "1 #\n3 4\n"},
                                   {"four.txt", "1 2 3 4\n5 6 7 8\n"},
                                   {"two.txt", "1 2\n3 4 5 6\n"},
                                   {"m.txt", "1 2 3\n4\t5 6\n7\n"},
                                   {"tail.txt", "1 2\n3 4 5\n"},
                                   {"long.txt", "1 2\n3 " + std::string(1 << 20, '7') + "\n"}})
    save_bytes(name, std::vector<unsigned char>(text.begin(), text.end()));
  // The header declares kind 1 and 3 x 3, so it needs 9 bytes after the 256, but only 5 follow.
  std::vector<unsigned char> em(256 + 5, 0);
  em[3] = 1;
  em[5] = 3;
  em[9] = 3;
  save_bytes("short.em", em);

  struct Case {
    const char* what;
    std::function<int(immagini&)> read;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing raw", [](immagini& m) { return m.read_raw("none.raw", 2, 2, 0, 4, 0); }, "errore apertura dm3 file"},
      {"short raw", [](immagini& m) { return m.read_raw("short.raw", 5, 5, 0, 4, 0); }, "file too short"},
      {"short raw int", [](immagini& m) { return m.read_raw_int("short.raw", 10, 10, 0, 8, 0); }, "file too short"},
      {"negative size", [](immagini& m) { return m.read_raw_int("short.raw", -1, 10, 0, 8, 0); }, "not accepted"},
      {"missing text", [](immagini& m) { return m.read_ascii("none.txt", 2, 2, 0); }, "errore apertura ascii file"},
      {"short text", [](immagini& m) { return m.read_ascii("short.txt", 1, 2, 1); }, "file too short"},
      // Lines of 4 values read as 3 x 2, lines of 2 and 3 as 3 x 2, and a header token that
      // shifts every row across its line (rows (2 3 4) / (5 6 7) before).
      {"long line", [](immagini& m) { return m.read_ascii("four.txt", 3, 2, 0); },
       "line 1 holds more than 3 values (dim x): nothing read"},
      {"short line", [](immagini& m) { return m.read_ascii("two.txt", 3, 2, 0); },
       "line 1 holds 2 values where dim x is 3: nothing read"},
      {"shifted rows", [](immagini& m) { return m.read_ascii("m.txt", 3, 2, 1); },
       "line 1 holds 2 values where dim x is 3: nothing read"},
      {"long last line", [](immagini& m) { return m.read_ascii("tail.txt", 2, 2, 0); },
       "line 2 holds more than 2 values (dim x): nothing read"},
      {"decimal comma", [](immagini& m) { return m.read_ascii("comma.txt", 2, 2, 0); }, "line 2 holds \"4,5\""},
      {"nan in text", [](immagini& m) { return m.read_ascii("nan.txt", 2, 2, 0); },
       "line 2 holds \"nan\", which is not a finite number (matrix row 2, column 2)"},
      {"word in text", [](immagini& m) { return m.read_ascii("word.txt", 2, 3, 0); }, "line 3 holds \"x\", which is not a finite number (matrix row 3, column 2)"},
      {"hash in text", [](immagini& m) { return m.read_ascii("hash.txt", 2, 2, 0); }, "line 1 holds \"#\", which is not a finite number (matrix row 1, column 2)"},
      {"inf in text", [](immagini& m) { return m.read_ascii("inf.txt", 2, 2, 0); }, "line 3 holds \"-inf\""},
      {"beyond float", [](immagini& m) { return m.read_ascii("float.txt", 2, 2, 0); }, "line 2 holds \"1e39\""},
      {"megabyte token", [](immagini& m) { return m.read_ascii("long.txt", 2, 2, 0); }, "line 2 holds \"7777"},
      {"short em", [](immagini& m) { return m.read_em("short.em", 0); }, "file too short"},
      {"short ems", [](immagini& m) { return m.read_ems("short.sli"); }, "file too short"},
      {"huge ems", [](immagini& m) { return m.read_ems2("huge.fre"); }, "not accepted"},
      {"huge big-endian ems", [](immagini& m) { return m.read_ems3("huge.ems"); }, "not accepted"},
      {"missing ems", [](immagini& m) { return m.read_ems3("none.ems"); }, "errore apertura ems file"},
  };
  // Every case starts from the same complex 2 x 3 target, with one marked pixel and the name
  // "kept". A failing read must return 1 and leave the size, type, pixels and name exactly as they
  // were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    immagini target(2, 3, 2);
    target.re[1][2] = 5.0f;
    target.im[1][2] = -5.0f;
    target.set_name("kept");
    marvitel::testing::respond_message(ui::mrOk, c.message);
    EXPECT_EQ(c.read(target), 1);
    EXPECT_EQ(target.nx, 2);
    EXPECT_EQ(target.ny, 3);
    EXPECT_EQ(target.type, 2);
    EXPECT_EQ(target.re[1][2], 5.0f);
    EXPECT_EQ(target.im[1][2], -5.0f);
    EXPECT_STREQ(target.name, "kept");
  }
}
