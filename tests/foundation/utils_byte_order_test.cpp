// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the byte-order helpers on known byte patterns.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/byte_order.h"

// With an odd length, reverse_bytes leaves the middle byte in place. The bytes {0,0,1,0} read
// big-endian give 256 and read little-endian give 0x00010000 = 65536. The signed readers return
// negatives: 0xFFFFFFFE is -2.
TEST(ByteOrder, ReadsKnownPatterns) {
  unsigned char b[] = {1, 2, 3, 4};
  reverse_bytes(b, 4);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[3], 1);
  unsigned char odd[] = {1, 2, 3};
  reverse_bytes(odd, 3);
  EXPECT_EQ(odd[0], 3);
  EXPECT_EQ(odd[1], 2);

  const unsigned char be256[] = {0, 0, 1, 0};
  EXPECT_EQ(get_int32_be(be256), 256);
  EXPECT_EQ(get_int32_le(be256), 65536);
  const unsigned char neg[] = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(get_int32_be(neg), -2);

  const unsigned char s[] = {0x12, 0x34};
  EXPECT_EQ(get_int16_be(s), 0x1234);
  EXPECT_EQ(get_int16_le(s), 0x3412);
  const unsigned char sneg[] = {0xFF, 0xFE};
  EXPECT_EQ(get_int16_be(sneg), -2);
  EXPECT_EQ(swap16(0x1234), 0x3412);

  // A big-endian 64-bit 0x00000001_00000005: the low word is 5.
  const unsigned char i64[] = {0, 0, 0, 1, 0, 0, 0, 5};
  // Only the low 32 bits come back, so the high word's 1 is dropped.
  EXPECT_EQ(get_int64_be_low(i64), 5);

  const unsigned char one_be[] = {0x3F, 0x80, 0, 0};  // 1.0f
  EXPECT_FLOAT_EQ(get_float_be(one_be), 1.0f);
  const unsigned char minus_two_be[] = {0xC0, 0, 0, 0, 0, 0, 0, 0};  // -2.0
  EXPECT_DOUBLE_EQ(get_double_be(minus_two_be), -2.0);
}

// The put_* writers store native order, which these checks show to be little-endian. Reversing the
// bytes must then give the same value through the big-endian reader.
TEST(ByteOrder, WritersRoundTripThroughBothOrders) {
  unsigned char b[8];
  put_int32(-123456789, b);
  EXPECT_EQ(get_int32_le(b), -123456789);
  reverse_bytes(b, 4);
  EXPECT_EQ(get_int32_be(b), -123456789);

  put_float32(3.25f, b);
  EXPECT_FLOAT_EQ(get_float_le(b), 3.25f);
  reverse_bytes(b, 4);
  EXPECT_FLOAT_EQ(get_float_be(b), 3.25f);

  put_double(-6.02214076e23, b);
  EXPECT_DOUBLE_EQ(get_double_le(b), -6.02214076e23);
  reverse_bytes(b, 8);
  EXPECT_DOUBLE_EQ(get_double_be(b), -6.02214076e23);
}

TEST(ByteOrder, SwappedWordsAsReadFromAFile) {
  // The bytes of a big-endian value, loaded raw into native words as fread would.
  const unsigned char f_bytes[] = {0x3F, 0x80, 0, 0};  // 1.0f big-endian
  std::uint32_t fw;
  std::memcpy(&fw, f_bytes, 4);
  // The word holds big-endian bytes in native order. float_from_swapped_int swaps them back before
  // reinterpreting them, and 0x3F800000 gives 1.0f.
  EXPECT_FLOAT_EQ(float_from_swapped_int(fw), 1.0f);

  const unsigned char d_bytes[] = {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};  // pi big-endian
  std::uint32_t w[2];
  std::memcpy(w, d_bytes, 8);
  // w[0] holds the first four file bytes, the high half of the big-endian double, and w[1] holds
  // the low half.
  EXPECT_DOUBLE_EQ(double_from_swapped_words(w[0], w[1]), 3.141592653589793);
}
