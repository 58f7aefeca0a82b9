// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the DM3 templates "temp.dm3" (float image) and "tempc.dm3" (complex image) into <outdir>.
// Usage: gen_dm3_templates <outdir> <data-source-dir>. The tree holds every tag the DM3 writer patches.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A small DM3 tag writer: structure words big-endian, values little-endian.
class tag_writer {
 public:
  // The whole file is built up here in write order. make_template later patches bytes 4 to 7 in
  // place, so nothing may ever be inserted before them.
  std::vector<unsigned char> bytes;

  // Appends v with the most significant byte first, so 0x01020304 becomes 01 02 03 04. It is used
  // for the header, the group counts and the info words.
  void be32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>((v >> s) & 255));
  }
  // Copies the n bytes at p in the host's own byte order, so the values come out little-endian
  // only on a little-endian host.
  void le(const void* p, std::size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // A tag header is the kind byte, the name length as two big-endian bytes, then the name with no
  // terminator. "Scale" gives kind, 0, 5 and five letters.
  void name(unsigned char kind, const std::string& text) {
    bytes.push_back(kind);
    bytes.push_back(static_cast<unsigned char>(text.size() >> 8));
    bytes.push_back(static_cast<unsigned char>(text.size() & 255));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  // Opens a group tag (or the root when root is true) of `count` tags.
  void group(const std::string& text, std::uint32_t count, bool root = false) {
    // The root has no kind byte and no name, only the two flag bytes and the count. Nested unnamed
    // entries pass an empty text.
    if (!root) name(20, text);
    bytes.push_back(0);  // sorted
    bytes.push_back(0);  // open
    // The count must equal the number of tags the caller then writes inside the group; nothing
    // here checks it.
    be32(count);
  }
  // The caller appends the value bytes right after the info words.
  void info(const std::string& text, std::initializer_list<std::uint32_t> words) {
    name(21, text);
    bytes.insert(bytes.end(), {'%', '%', '%', '%'});
    be32(static_cast<std::uint32_t>(words.size()));
    for (std::uint32_t w : words) be32(w);
  }
  void float_tag(const std::string& text, float v) {
    info(text, {6});
    le(&v, 4);
  }
  void long_tag(const std::string& text, std::int32_t v) {
    info(text, {3});
    le(&v, 4);
  }
  void ulong_tag(const std::string& text, std::uint32_t v) {
    info(text, {5});
    le(&v, 4);
  }
  // The tag name is always "Units"; text is its value, with each character widened to two bytes.
  // "nm" gives 4 bytes, and "" gives a count of 0 and no bytes.
  void units_tag(const std::string& text) {
    info("Units", {20, 4, static_cast<std::uint32_t>(text.size())});
    for (char c : text) {
      std::uint16_t u = static_cast<unsigned char>(c);
      le(&u, 2);
    }
  }
};

// One image list entry of a 2 x 2 image; the writer replaces its data, sizes and values.
std::vector<unsigned char> make_template(bool complex_image) {
  tag_writer w;
  w.be32(3);
  w.be32(0);  // length, set below
  w.be32(1);  // little-endian data
  // The root holds two tags: DocumentObjectList and ImageList.
  w.group("", 2, true);
  // The display of the image: its limits and colour table.
  w.group("DocumentObjectList", 1);
  w.group("", 1);
  w.group("ImageDisplayInfo", 3);
  w.float_tag("LowLimit", 0.0f);
  w.float_tag("HighLimit", 1.0f);
  // The table follows as 256 levels of three two-byte values each.
  w.info("CLUT", {20, 15, 0, 3, 0, 2, 0, 2, 0, 2, 256});
  for (int level = 0; level < 256; level++)
    for (int k = 0; k < 3; k++) {
      // The same value goes to all three components, so level 1 gives 257 and level 255 gives
      // 65535.
      std::int16_t v = static_cast<std::int16_t>(level * 257);
      w.le(&v, 2);
    }
  w.group("ImageList", 1);
  // This entry holds ImageData, Name and ImageTags. ImageData in turn holds Calibrations, Data,
  // DataType, Dimensions and PixelDepth.
  w.group("", 3);
  w.group("ImageData", 5);
  w.group("Calibrations", 3);
  w.group("Brightness", 3);
  w.float_tag("Origin", 0.0f);
  w.float_tag("Scale", 1.0f);
  w.units_tag("");
  w.group("Dimension", 2);
  for (int k = 0; k < 2; k++) {
    w.group("", 3);
    w.float_tag("Origin", 0.0f);
    w.float_tag("Scale", 0.1f);
    w.units_tag("nm");
  }
  w.info("DisplayCalibratedUnits", {8});
  w.bytes.push_back(1);
  // A complex pixel stores two floats, so the complex template writes 8 values (0 to 7) and the
  // float template writes 4.
  const std::uint32_t pixels = 4;
  if (complex_image)
    w.info("Data", {20, 15, 0, 2, 0, 6, 0, 6, pixels});
  else
    w.info("Data", {20, 6, pixels});
  for (std::uint32_t i = 0; i < pixels * (complex_image ? 2 : 1); i++) {
    float v = static_cast<float>(i);
    w.le(&v, 4);
  }
  // DataType and PixelDepth must match the Data layout: 4 bytes per float pixel, 8 per complex
  // one.
  w.long_tag("DataType", complex_image ? 3 : 2);
  w.group("Dimensions", 2);
  w.ulong_tag("", 2);
  w.ulong_tag("", 2);
  w.long_tag("PixelDepth", complex_image ? 8 : 4);
  // This is written by hand because units_tag fixes the tag name. The 5 is the length of "image".
  w.info("Name", {20, 4, 5});
  for (char c : std::string("image")) {
    std::uint16_t u = static_cast<unsigned char>(c);
    w.le(&u, 2);
  }
  w.group("ImageTags", 1);
  w.group("Microscope Info", 2);
  w.float_tag("Cs(mm)", 1.0f);
  w.float_tag("Voltage", 200000.0f);
  w.bytes.insert(w.bytes.end(), 8, 0);
  // The length word written as 0 at offset 4 is patched big-endian, like be32. It counts the whole
  // file, header included.
  std::uint32_t size = static_cast<std::uint32_t>(w.bytes.size());
  for (int k = 0; k < 4; k++) w.bytes[4 + k] = static_cast<unsigned char>((size >> (24 - 8 * k)) & 255);
  return w.bytes;
}

// Returns false if the open, the full write or the close fails; a partly written file may stay on
// disk.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Only argv[1] is read; the data-source directory named in the usage line is not used.
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_dm3_templates <outdir> <data-source-dir>\n");
    return 2;
  }
  std::string dir = argv[1];
  // The complex template is tried only after the float one is written. The exit codes are 1 for a
  // write failure and 2 for usage.
  if (!write_file(dir + "/temp.dm3", make_template(false)) || !write_file(dir + "/tempc.dm3", make_template(true))) {
    std::fprintf(stderr, "gen_dm3_templates: cannot write the templates into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
