// SPDX-License-Identifier: GPL-3.0-or-later
// Data-cube heads and the position list of the catalogue's position series.
#include "simulation/cube_files.h"

#include "foundation/text_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/text_utils.h"

namespace cube_files {

namespace {

// Every record of a cube starts with a six-byte tag, which the reader skips without looking at it.
constexpr size_t kTag = 6;

// Reads tagged integer and float records from the front of a byte buffer in one byte order, moving
// pos_ past each record. A read that would run past the buffer returns false.
class byte_reader {
 public:
  byte_reader(const std::string& b, bool big, int width) : b_(b), big_(big), width_(width) {}
  bool tag() {
    if (b_.size() - pos_ < kTag) return false;
    pos_ += kTag;
    return true;
  }
  // An integer field after its tag: the low 32 bits, signed.
  bool get_int(long long& v) {
    if (!tag() || b_.size() - pos_ < static_cast<size_t>(width_)) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
    // A big-endian field keeps its low 32 bits in its last four bytes, a little-endian field in
    // its first four. For example, an 8-byte big-endian 256 (00 00 00 00 00 00 01 00) is read from
    // bytes 4 to 7 as 0x00000100.
    const unsigned char* q = big_ ? p + width_ - 4 : p;
    const uint32_t u = big_ ? (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]
                            : uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16) | (uint32_t(q[3]) << 24);
    // The cast keeps the sign, so bytes FF FF FF FF read as -1, which parse_head then refuses as a
    // detector or slice count.
    v = static_cast<int32_t>(u);
    pos_ += static_cast<size_t>(width_);
    return true;
  }
  // pos_ is compared with the size first, so the subtraction cannot wrap.
  bool has_floats(size_t n) const { return pos_ <= b_.size() && (b_.size() - pos_) / 4 >= n; }
  // n floats after a tag (no tag when with_tag is false).
  bool get_floats(float* out, size_t n, bool with_tag = true) {
    if (with_tag && !tag()) return false;
    if (!has_floats(n)) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
    for (size_t k = 0; k < n; k++, p += 4) {
      const uint32_t u = big_ ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                              : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
      // The float takes the file's bit pattern, put into host order, without any numeric
      // conversion.
      std::memcpy(&out[k], &u, 4);
    }
    pos_ += 4 * n;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  const std::string& b_;
  bool big_;
  int width_;
  size_t pos_ = 0;
};

// Bytes of records 1 to 6 and of the detector table's tag.
size_t head_bytes(int width) { return 5 * (kTag + static_cast<size_t>(width)) + kTag + 256 + kTag; }

}  // namespace

bool big_endian(const unsigned char* bytes, size_t n, bool& big) {
  if (n < kTag + 4) return false;
  const unsigned char* p = bytes + kTag;
  // A little-endian first integer has its low bytes here. With 8-byte big-endian integers these
  // four bytes are the high half, which is zero for any count below 2^32.
  big = (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)) == 0;
  return true;
}

head_result parse_head(const std::string& bytes, int width, cube_head& head) {
  cube_head h;
  if (!big_endian(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), h.big_endian)) return head_short;
  // Any width other than 4 is read as 8.
  width = width == 4 ? 4 : 8;
  // This check comes before any field is read, so a 4-byte big-endian cube is refused even when
  // its bytes would be enough.
  if (h.big_endian && width == 4) return head_narrow_big_endian;
  byte_reader r(bytes, h.big_endian, width);
  long long unused = 0;
  // The five integer records are rows, columns, one field that is kept nowhere, then the detector
  // and slice counts.
  if (!r.get_int(h.rows) || !r.get_int(h.columns) || !r.get_int(unused) || !r.get_int(h.ndet) ||
      !r.get_int(h.nsli))
    return head_short;
  if (h.ndet < 0 || h.nsli < 0) return head_short;
  // A stored zero becomes 1 and the flag records this, so callers can tell a stored 1 from a
  // stored 0.
  if (h.ndet == 0) {
    h.ndet_was_zero = true;
    h.ndet = 1;
  }
  if (h.nsli == 0) {
    h.nsli_was_zero = true;
    h.nsli = 1;
  }
  if (!r.get_floats(h.params, 64) || !r.tag()) return head_short;
  // The table's size is checked against the bytes there before it is read.
  const size_t n = 2 * static_cast<size_t>(h.ndet);
  if (!r.has_floats(n)) return head_short;
  float first = 0, last = 0;
  if (!r.get_floats(&first, 1, false)) return head_short;
  last = first;
  if (n > 1) {
    // first was read from the table start, which leaves pos 4 bytes in, so the table's last float
    // (index n-1) lies 4*(n-2) past pos. With 3 detectors, n is 6 and that float is 16 bytes on.
    const size_t at = r.pos() + 4 * (n - 2);
    if (at + 4 > bytes.size()) return head_short;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint32_t u = h.big_endian
                           ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                           : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    std::memcpy(&last, &u, 4);
  }
  h.det_lo = first;
  h.det_hi = last;
  // head is written only here, so every failure leaves the caller's head as it was.
  head = h;
  return head_ok;
}

head_result read_head(const char* path, int width, cube_head& head) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return head_not_open;
  f.seekg(0, std::ios::end);
  const std::streamoff length = f.tellg();
  f.seekg(0, std::ios::beg);
  if (length < 0) return head_not_open;
  // The first read takes at most the head with 8-byte integers (338 bytes), which is enough for
  // the five counts at either width.
  std::string bytes(std::min<size_t>(static_cast<size_t>(length), head_bytes(8)), '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The head with the counts, then as much of the table as the file holds (never more than announced).
  bool big = false;
  if (!big_endian(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), big)) return head_short;
  // Big-endian cubes are read with 8-byte integers whatever width asks, so their counts can still
  // be found; parse_head below refuses width 4 for them.
  const int w = big ? 8 : (width == 4 ? 4 : 8);
  byte_reader r(bytes, big, w);
  long long v[5];
  for (long long& x : v)
    if (!r.get_int(x)) return big && width == 4 ? head_narrow_big_endian : head_short;
  const long long ndet = v[3] <= 0 ? 1 : v[3];
  // Each detector takes two floats, and a count of 0 or less reads one detector, as in parse_head.
  // The cap keeps 8*ndet in range. A little-endian cube with 8-byte integers and 4 detectors asks
  // for 338 + 32 = 370 bytes.
  const size_t want = head_bytes(w) + 8 * static_cast<size_t>(std::min<long long>(ndet, 1LL << 40));
  const size_t take = std::min<size_t>(static_cast<size_t>(length), want);
  bytes.assign(take, '\0');
  f.seekg(0, std::ios::beg);
  f.read(bytes.data(), static_cast<std::streamsize>(take));
  // A file that holds fewer bytes than tellg reported ends here as a short head.
  if (static_cast<size_t>(f.gcount()) != take) return head_short;
  return parse_head(bytes, width, head);
}

bool read_configurations(const char* path, bool big, float& value) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // Five tagged 8-byte integers, the parameter record's tag and its first 34 floats make 212
  // bytes; the width stays 8 whatever the byte order.
  std::string bytes(5 * (kTag + 8) + kTag + 34 * 4, '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<size_t>(f.gcount()) != bytes.size()) return false;
  byte_reader r(bytes, big, 8);
  long long skip = 0;
  for (int k = 0; k < 5; k++)
    if (!r.get_int(skip)) return false;
  float p[34];
  if (!r.get_floats(p, 34)) return false;
  value = p[33];
  return true;
}

std::vector<position> parse_positions(const std::string& text, std::string& fault) {
  fault.clear();
  std::vector<position> out;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (blank_or_comment(lines[k])) continue;
    const std::vector<std::string> fields = line_tokens(lines[k]);
    // Lines are counted over the whole text, blank and comment lines included, so the number
    // matches the line's place in the file.
    const std::string line = "line " + std::to_string(k + 1);
    // A "label x y" line: a line with another count of fields would shift every later position.
    if (fields.size() != 3) {
      fault = line + ": '" + lines[k].substr(0, 40) + "' is no \"label x y\" line";
      return {};
    }
    float v[2] = {0, 0};
    // Each coordinate must read whole as a finite number: "abc", "5abc" or "nan" refuses the list,
    // naming the line.
    for (int c = 0; c < 2; ++c) {
      if (!read_number_token(fields[static_cast<size_t>(c) + 1], v[c])) {
        // Positions are counted from those accepted so far: after one good line, a bad coordinate
        // is reported as position 2, with its label and line.
        fault = "position " + std::to_string(out.size() + 1) + " (" + fields[0].substr(0, 40) + "): '" +
                fields[static_cast<size_t>(c) + 1].substr(0, 40) + "' is not a finite number (" + line + ")";
        return {};
      }
    }
    position p;
    p.label = fields[0].substr(0, 119);
    p.x = v[0];
    p.y = v[1];
    out.push_back(std::move(p));
  }
  // A list without a position (an empty file, comments alone) positions nothing.
  if (out.empty()) fault = "its " + std::to_string(lines.size()) + " lines hold no \"label x y\" line";
  // For an empty list the fault is set and an empty vector returned, so callers see both.
  return out;
}

bool read_positions(const char* path, std::vector<position>& out, std::string& fault) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = parse_positions(s.str(), fault);
  // true only means the file opened. A bad or empty list still returns true with out empty and
  // fault set, so callers must check fault.
  return true;
}

}  // namespace cube_files
