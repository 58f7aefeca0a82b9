// SPDX-License-Identifier: GPL-3.0-or-later
// DM3 tag trees built here: thumbnail and main image, calibration, microscope values, bit shift, zoom,
// and hostile nesting and counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "image/gatan_cl.h"
#include "platform/headless/answers.h"

namespace {

// A tag of a DM3 tree: a group with children, or data with its info words and little-endian bytes.
struct tag {
  std::string name;
  std::vector<tag> children;
  // Info words follow the codes the reader expects: a single value has just its type code, an
  // array has 20, the element type and the element count, and hand-built tags below spell out
  // struct layouts word by word.
  std::vector<std::uint32_t> info;
  std::vector<unsigned char> data;
  // When true, write_group emits the tag as a group of its children and ignores info and data.
  bool group = false;
};

tag group(const std::string& name, std::vector<tag> children) { return tag{name, std::move(children), {}, {}, true}; }

template <typename T>
tag value(const std::string& name, std::uint32_t type, T v) {
  // The value's bytes are copied in host order after one info word holding the type code; in these
  // tests type 6 is a float32.
  tag t{name, {}, {type}, std::vector<unsigned char>(sizeof(T)), false};
  std::memcpy(t.data.data(), &v, sizeof(T));
  return t;
}

template <typename T>
tag array(const std::string& name, std::uint32_t type, const std::vector<T>& values) {
  // For units("nm") this gives info {20, 4, 2} and 4 data bytes, two 16-bit characters.
  tag t{name, {}, {20, type, static_cast<std::uint32_t>(values.size())}, std::vector<unsigned char>(values.size() * sizeof(T)),
        false};
  // memcpy on an empty vector's data() could receive a null pointer, so empty arrays copy nothing.
  if (!values.empty()) std::memcpy(t.data.data(), values.data(), t.data.size());  // no null pointers
  return t;
}

tag units(const std::string& text) {
  std::vector<std::uint16_t> chars;
  // Each byte of text is widened to one 16-bit character with no encoding step, so only
  // single-byte text comes out as intended.
  for (unsigned char c : text) chars.push_back(c);
  return array("Units", 4, chars);
}

void be32(std::vector<unsigned char>& b, std::uint32_t v) {
  // Most significant byte first: 0x01020304 appends 01 02 03 04.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

void be64(std::vector<unsigned char>& b, std::uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

// Structure words are 32-bit in DM3 and 64-bit in DM4 (which also has 8 bytes before each tag's body).
// `wide` replaces info word k with a 64-bit value (DM4 only).
struct wide_word {
  std::string tag_name;
  std::size_t index;
  std::uint64_t value;
};

// Writes two zero bytes, the child count, then each child: kind byte 20 for a group or 21 for
// data, a two-byte big-endian name length, the name, in DM4 eight zero bytes, then either the
// nested group or "%%%%", the info count, the info words and the data.
void write_group(std::vector<unsigned char>& b, const std::vector<tag>& children, int version,
                 const std::vector<wide_word>& wide = {}) {
  // DM4 words take 8 bytes; DM3 words take 4 and keep only the low 32 bits of v.
  auto word = [&](std::uint64_t v) { version == 4 ? be64(b, v) : be32(b, static_cast<std::uint32_t>(v)); };
  b.push_back(0);
  b.push_back(0);
  word(children.size());
  for (const tag& t : children) {
    b.push_back(t.group ? 20 : 21);
    b.push_back(static_cast<unsigned char>(t.name.size() >> 8));
    b.push_back(static_cast<unsigned char>(t.name.size()));
    b.insert(b.end(), t.name.begin(), t.name.end());
    if (version == 4) be64(b, 0);
    if (t.group) {
      // The same wide list is passed down, so overrides reach tags at any depth.
      write_group(b, t.children, version, wide);
      continue;
    }
    b.insert(b.end(), {'%', '%', '%', '%'});
    word(t.info.size());
    for (std::size_t k = 0; k < t.info.size(); k++) {
      std::uint64_t w = t.info[k];
      // An override matches by name and info index only, so every tag with that name anywhere in
      // the tree gets the 64-bit value.
      for (const wide_word& ww : wide)
        if (ww.tag_name == t.name && ww.index == k) w = ww.value;
      word(w);
    }
    b.insert(b.end(), t.data.begin(), t.data.end());
  }
}

// The header is the version word, a length word written as 0 (64-bit in DM4), and a 32-bit 1,
// followed by the root group and eight zero bytes.
std::vector<unsigned char> dm_file(const std::vector<tag>& root, int version, const std::vector<wide_word>& wide = {}) {
  std::vector<unsigned char> b;
  be32(b, static_cast<std::uint32_t>(version));
  if (version == 4)
    be64(b, 0);
  else
    be32(b, 0);
  be32(b, 1);
  write_group(b, root, version, wide);
  b.insert(b.end(), 8, 0);
  return b;
}

std::vector<unsigned char> dm3_file(const std::vector<tag>& root) { return dm_file(root, 3); }

void spill(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One image-list entry: calibration (origin, scale, unit per dimension), data, dimensions, extras.
tag image_entry(const tag& data, std::int32_t columns, std::int32_t rows, float scale, const std::string& unit,
                float origin0, float origin1, std::vector<tag> extras = {}) {
  // ImageData holds Calibrations, the data tag and Dimensions in that order, which later tests
  // rely on when they edit children[0].children[2] or append to children[0]. The first Dimension
  // group takes origin0 and the first Dimensions value is the column count; extras sit beside
  // ImageData in the entry.
  std::vector<tag> entry = {group(
      "ImageData",
      {group("Calibrations",
             {group("Dimension", {group("", {value("Origin", 6, origin0), value("Scale", 6, scale), units(unit)}),
                                   group("", {value("Origin", 6, origin1), value("Scale", 6, scale), units(unit)})})}),
       data, group("Dimensions", {value("", 5, columns), value("", 5, rows)})})};
  for (tag& t : extras) entry.push_back(std::move(t));
  return group("", entry);
}

// The 192 x 192 thumbnail comes first, so the reader must choose the second entry; its 16 columns
// x 8 rows of float data hold e at element e.
TEST(Dm3Tags, ThumbnailThenMainImageWithCalibrationAndMicroscopeValues) {
  std::vector<std::int32_t> thumb(192 * 192, 9);
  std::vector<float> main_data(16 * 8);
  for (std::size_t e = 0; e < main_data.size(); e++) main_data[e] = static_cast<float>(e);
  tag tags = group("ImageTags",
                   {group("Microscope Info", {value("Cs(mm)", 6, 1.25f), value("Voltage", 6, 300000.0f)}),
                    group("DigiScan", {value("Sample Time", 7, 2.5), value("Bitshift", 2, std::int16_t(2))}),
                    group("ImageScanned", {value("C10", 7, 1e-9), value("C12.a", 7, 2e-9), value("C30", 7, 3e-9)})});
  tag display = group("ImageDisplayInfo", {value("LowLimit", 7, -1.5), value("HighLimit", 6, 9.0f)});
  // The name begins with ImageDisplayInfo, so a prefix match would pick up its LowLimit of 100.
  tag decoy = group("ImageDisplayInfoist", {value("LowLimit", 6, 100.0f)});
  auto file = dm3_file({group("ImageList", {image_entry(array("Data", 3, thumb), 192, 192, 1.0f, "", 1, 2),
                                            image_entry(array("Data", 6, main_data), 16, 8, 0.05f, "nm", 3.5f, 4.5f,
                                                        {tags, display, decoy})})});
  spill("pair.dm3", file);
  gatan_cl g;
  g.verbose = false;
  // The second argument 1 lets the Bitshift tag apply, which float data must ignore.
  ASSERT_EQ(g.read_image("pair.dm3", 1), 0);
  ASSERT_EQ(g.nx, 8);  // rows: dimension 1
  ASSERT_EQ(g.ny, 16);
  // Row 2, column 5 of a 16-column image is element 2 * 16 + 5 = 37.
  EXPECT_FLOAT_EQ(g.re[2][5], 37.0f);  // float data: no bit shift
  // A scale of 0.05 nm is 0.5 A per pixel, so 8 rows give 4 A and 16 columns 8 A.
  EXPECT_NEAR(g.size_x, 8 * 0.5, 1e-5);
  EXPECT_NEAR(g.size_y, 16 * 0.5, 1e-5);
  EXPECT_NEAR(g.params[14], 0.5, 1e-6);
  EXPECT_FLOAT_EQ(g.centre[0], 3.5f);
  EXPECT_FLOAT_EQ(g.centre[1], 4.5f);
  EXPECT_FLOAT_EQ(g.params[18], 1.25f);
  // The Voltage tag of 300000 comes out as 300, and the wavelength below is computed from that 300
  // kV.
  EXPECT_FLOAT_EQ(g.params[16], 300.0f);
  EXPECT_NEAR(g.params[19], 0.0196874890, 1e-8);  // scipy.constants: h / sqrt(2 m e U (1 + e U / (2 m c^2))) at 300 kV
  EXPECT_FLOAT_EQ(g.params[17], 14.0f);
  EXPECT_FLOAT_EQ(g.params[30], 2.5f);
  // 1e-9 from the C10 tag becomes 10 angstrom, and C12.a's 2e-9 becomes 20.
  EXPECT_FLOAT_EQ(g.params[11], 10.0f);  // C10 in angstrom
  EXPECT_FLOAT_EQ(g.params[12], 20.0f);
  EXPECT_FLOAT_EQ(g.params[13], 0.0f);   // C12.b absent: C30 is not taken out of order
  EXPECT_FLOAT_EQ(g.params[3], -1.5f);   // not the decoy's 100
  EXPECT_FLOAT_EQ(g.params[1], 9.0f);
}

TEST(Dm3Tags, BitShiftMultipliesIntegerDataOnly) {
  std::vector<std::int16_t> shorts = {1, -2, 3, 4};
  tag shift = group("ImageTags", {group("DigiScan", {value("Bitshift", 2, std::int16_t(2))})});
  // Scale 0 and an empty unit leave the image uncalibrated.
  spill("short.dm3", dm3_file({group("ImageList", {image_entry(array("Data", 2, shorts), 2, 2, 0, "", 0, 0, {shift})})}));
  gatan_cl on, off;
  on.verbose = off.verbose = false;
  ASSERT_EQ(on.read_image("short.dm3", 1), 0);
  ASSERT_EQ(off.read_image("short.dm3", 0), 0);
  // With bit shift on, the value -2 is multiplied by 4 (2 to the power 2); with it off the value
  // stays -2.
  EXPECT_FLOAT_EQ(on.re[0][1], -8.0f);
  EXPECT_FLOAT_EQ(off.re[0][1], -2.0f);
  EXPECT_DOUBLE_EQ(on.size_x, 1.0);  // no calibration: pixel units
}

TEST(Dm3Tags, LargeImagesAreShownReduced) {
  struct size_case {
    int columns, rows;
    double zoom;
  };
  // The zoom drops in steps of 2 as the image grows: 1023 x 1024 keeps 1, 1024 x 1024 gives 0.5
  // and 2048 x 1025 gives 0.125.
  for (const size_case& s : {size_case{1023, 1024, 1.0}, size_case{1024, 1024, 0.5}, size_case{2048, 1025, 0.125}}) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.columns) * s.rows, 1);
    spill("big.dm3", dm3_file({group("ImageList", {image_entry(array("Data", 10, bytes), s.columns, s.rows, 0, "", 0, 0)})}));
    gatan_cl g;
    g.verbose = false;
    ASSERT_EQ(g.read_image("big.dm3", 0), 0);
    EXPECT_DOUBLE_EQ(g.zoom, s.zoom) << s.columns << " x " << s.rows;
  }
}

TEST(Dm3Tags, HostileTreesAreRefused) {
  // Groups nested far deeper than any real file.
  tag deep = value("leaf", 3, std::int32_t(1));
  // Forty group levels wrap the leaf, with the root group around them.
  for (int d = 0; d < 40; d++) deep = group("g", {deep});
  // Dimensions that claim more pixels than the data holds.
  std::vector<float> four(4, 1.0f);
  // 1000 x 1000 dimensions claim a million pixels while the data holds four.
  tag lying = image_entry(array("Data", 6, four), 1000, 1000, 0, "", 0, 0);
  // An array whose count would need gigabytes.
  tag huge = array("Data", 6, four);
  // Only the count word changes: 0x40000000 float32 elements would be 4 GiB, while the file holds
  // 16 data bytes.
  huge.info[2] = 0x40000000;
  struct hostile {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  for (const hostile& h : {hostile{"deep", dm3_file({deep}), "nested deeper"},
                           hostile{"lying dimensions", dm3_file({group("ImageList", {lying})}), "exceed"},
                           hostile{"huge array", dm3_file({group("ImageList", {image_entry(huge, 2, 2, 0, "", 0, 0)})}),
                                   "beyond the file"}}) {
    SCOPED_TRACE(h.what);
    spill("hostile.dm3", h.bytes);
    gatan_cl g;
    g.verbose = false;
    marvitel::testing::respond_message(ui::mrOk, h.message);
    EXPECT_EQ(g.read_image("hostile.dm3", 0), -1);
    // A refused read keeps the default 2 x 2 image.
    EXPECT_EQ(g.nx, 2);
  }
}

// A diffraction pattern calibrated in 1/nm ends in 1/angstrom; packed complex data are refused.
TEST(Dm3Tags, ReciprocalCalibrationAndPackedComplexData) {
  std::vector<float> values(4 * 2, 1.0f);
  spill("pattern.dm3", dm3_file({group("ImageList", {image_entry(array("Data", 6, values), 4, 2, 0.25f, "1/nm", 0, 0)})}));
  gatan_cl g;
  g.verbose = false;
  ASSERT_EQ(g.read_image("pattern.dm3", 0), 0);
  // 0.25 per nm is 0.025 per angstrom, since 1 nm is 10 A.
  EXPECT_NEAR(g.size_x / g.nx, 0.025, 1e-8);
  EXPECT_NEAR(g.size_y / g.ny, 0.025, 1e-8);
  EXPECT_STREQ(g.unit_x, "1/A");
  EXPECT_STREQ(g.unit_y, "1/A");

  tag packed = image_entry(array("Data", 6, values), 4, 2, 0.25f, "1/nm", 0, 0);
  // children[0] is ImageData; a DataType of 27 beside the float array makes the reader refuse the
  // file.
  packed.children[0].children.push_back(value("DataType", 3, std::int32_t(27)));
  spill("packed.dm3", dm3_file({group("ImageList", {packed})}));
  gatan_cl p;
  p.verbose = false;
  marvitel::testing::respond_message(ui::mrOk, "packed complex data");
  EXPECT_EQ(p.read_image("packed.dm3", 0), -1);
  EXPECT_EQ(p.nx, 2);  // the default image
}

// Counts and values from the file that would overflow a size check or an integer conversion.
TEST(Dm3Tags, OverflowingCountsAndValuesAreRefused) {
  std::vector<float> four(4, 1.0f);
  // A struct of two fields whose 64-bit field count has its top bit set: 5 + 2F and 3 + 2F wrap to the
  // real info length.
  tag pairs{"Pairs", {}, {20, 15, 0, 2, 0, 6, 0, 6, 1}, std::vector<unsigned char>(8, 0), false};
  // A lone struct of two float32 fields; with F = 2^63 + 2, 3 + 2F wraps to 7, the real info
  // length.
  tag one{"One", {}, {15, 0, 2, 0, 6, 0, 6}, std::vector<unsigned char>(8, 0), false};
  tag unit_text = units("nm");
  tag entry = image_entry(array("Data", 6, four), 2, 2, 0.1f, "nm", 0, 0);
  struct hostile {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  const std::uint64_t top = 1ULL << 63;
  const std::vector<hostile> cases = {
      {"array of structs field count", dm_file({pairs}, 4, {{"Pairs", 3, top | 2}}), "malformed array of structs"},
      {"struct field count", dm_file({one}, 4, {{"One", 2, top | 2}}), "malformed struct"},
      {"units count 2^63", dm_file({group("ImageList", {entry})}, 4, {{"Units", 2, top}}), "beyond the file"},
  };
  for (const hostile& h : cases) {
    SCOPED_TRACE(h.what);
    spill("hostile.dm4", h.bytes);
    gatan_cl g;
    g.verbose = false;
    g.version = 4;
    marvitel::testing::respond_message(ui::mrOk, h.message);
    EXPECT_EQ(g.read_image("hostile.dm4", 0), -1);
    EXPECT_EQ(g.nx, 2);
  }

  // Values far outside the integer range where an integer is wanted, and empty pixel arrays.
  tag shift = group("ImageTags", {group("DigiScan", {value("Bitshift", 7, 1e300)})});
  tag nan_dims = image_entry(array("Data", 6, four), 2, 2, 0, "", 0, 0, {shift});
  // Index 2 of ImageData is Dimensions, replaced by a NaN float and a double of -1e300; DataType
  // gets 1e30.
  nan_dims.children[0].children[2] =
      group("Dimensions", {value("", 6, std::numeric_limits<float>::quiet_NaN()), value("", 7, -1e300)});
  nan_dims.children[0].children.push_back(value("DataType", 6, 1e30f));
  // An array of complex structs with count 0 and no data, under dimensions 0 x 0.
  tag empty_complex{"Data", {}, {20, 15, 0, 2, 0, 6, 0, 6, 0}, {}, false};
  // A float array with count 0 under dimensions that claim 2 x 2.
  tag empty_plain{"Data", {}, {20, 6, 0}, {}, false};
  for (const tag& bad : {nan_dims, image_entry(empty_complex, 0, 0, 0, "", 0, 0),
                         image_entry(empty_plain, 2, 2, 0, "", 0, 0)}) {
    spill("odd.dm3", dm3_file({group("ImageList", {bad})}));
    gatan_cl g;
    g.verbose = false;
    marvitel::testing::respond_message(ui::mrOk, "cannot read odd.dm3");
    // Argument 1 makes the reader consult the 1e300 Bitshift as well.
    EXPECT_EQ(g.read_image("odd.dm3", 1), -1);
    EXPECT_EQ(g.nx, 2);
  }
}

}  // namespace
