// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-made TIFF files for the reader tests: any byte order, any directory, with or without faults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds a TIFF in the public bytes vector. The constructor writes the 8-byte header, each add_
// call appends a block and returns its offset, each add_directory links itself into the directory
// chain, and save writes the bytes as they stand.
class tiff_builder {
 public:
  // One 12-byte directory entry. value fills the entry's 4-byte field, as either the data itself
  // or an offset to it.
  struct entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;  // SHORT values with count <= 2 go in the first half of the field
  };

  // Byte order mark 'II' or 'MM' and 42 in that order, then a first-directory offset of 0 that
  // add_directory patches at byte 4.
  explicit tiff_builder(bool big_endian) : big_(big_endian) {
    bytes.push_back(big_ ? 'M' : 'I');
    bytes.push_back(big_ ? 'M' : 'I');
    put16(42);
    put32(0);
  }

  // Each add_ method first pads to an even size, so the returned start offset is always even.
  std::uint32_t add_bytes(const std::vector<unsigned char>& data) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
  std::uint32_t add_u16s(const std::vector<std::uint16_t>& values) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes.size());
    for (auto v : values) put16(v);
    return at;
  }
  std::uint32_t add_u32s(const std::vector<std::uint32_t>& values) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes.size());
    for (auto v : values) put32(v);
    return at;
  }
  // Floats go in as their bit patterns, so they take the file's byte order like any 32-bit value.
  std::uint32_t add_floats(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (float f : values) {
      std::uint32_t b;
      static_assert(sizeof b == sizeof f);
      std::memcpy(&b, &f, 4);
      bits.push_back(b);
    }
    return add_u32s(bits);
  }
  // Appends a directory (next offset 0) and returns its offset; the first one becomes the file's first.
  std::uint32_t add_directory(const std::vector<entry>& entries) {
    align();
    const auto at = static_cast<std::uint32_t>(bytes.size());
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      // Type 3 (SHORT) values with count 1 or 2 sit left-justified in the field. Big-endian value
      // 16 is written as 00 10 00 00, where put32 would give 00 00 00 10.
      if (e.type == 3 && e.count <= 2) {
        put16(e.value);
        put16(0);
      } else {
        put32(e.value);
      }
    }
    const auto next_at = static_cast<std::uint32_t>(bytes.size());
    put32(0);
    // last_next_ 0 means no directory yet, so the header's offset at byte 4 gets this one;
    // otherwise the previous directory's next field does, keeping the order added.
    if (last_next_ == 0)
      patch32(4, at);
    else
      patch32(last_next_, at);
    last_next_ = next_at;
    return at;
  }
  // Overwrites four bytes already written, in the file's byte order; at + 3 must lie inside bytes,
  // as this indexing is unchecked.
  void patch32(std::uint32_t at, std::uint32_t v) {
    for (int k = 0; k < 4; k++) bytes[at + k] = byte_of(v, k, 4);
  }
  void save(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty vector's data() may be null
    std::fclose(f);
  }

  std::vector<unsigned char> bytes;

 private:
  // Byte k of the n-byte value v as it lies in the file. For v = 42, n = 2, k = 0: big-endian
  // shifts by 8 and gives 0, little-endian shifts by 0 and gives 42.
  unsigned char byte_of(std::uint32_t v, int k, int n) const {
    const int shift = big_ ? 8 * (n - 1 - k) : 8 * k;
    return static_cast<unsigned char>((v >> shift) & 0xFF);
  }
  void put16(std::uint32_t v) {
    for (int k = 0; k < 2; k++) bytes.push_back(byte_of(v, k, 2));
  }
  void put32(std::uint32_t v) {
    for (int k = 0; k < 4; k++) bytes.push_back(byte_of(v, k, 4));
  }
  void align() {
    if (bytes.size() % 2 != 0) bytes.push_back(0);
  }
  bool big_;
  // Offset of the last directory's next field; 0 before the first, which no real field can have
  // since the header fills bytes 0..7.
  std::uint32_t last_next_ = 0;
};

// Little-endian fields of a written file.
inline std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  // Reads little-endian whatever the builder's order; at() throws on reads past the end.
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(at + 2)) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<unsigned char> file_bytes(const std::string& path) {
  std::vector<unsigned char> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return out;
}
inline void save_bytes(const std::string& path, const std::vector<unsigned char>& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);  // an empty vector's data() may be null
  std::fclose(f);
}
