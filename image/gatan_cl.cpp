// SPDX-License-Identifier: GPL-3.0-or-later
// DM3/DM4 tag-tree walker: reads a file held in memory, or copies a template while patching an image in.
// Every read is bounded by the buffer; sizes and counts from the file are checked before use.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/axis_units.h"
#include "image/gatan_cl.h"
#include "image/render.h"

namespace {

constexpr int max_depth = 20;  // deepest group level the walker accepts

struct parse_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes of a simple element type, 0 for a code that is not a simple type.
int type_size(std::uint64_t t) {
  switch (t) {
    case 2: case 4: return 2;
    case 3: case 5: case 6: return 4;
    case 7: case 11: case 12: return 8;
    case 8: case 9: case 10: return 1;
    default: return 0;
  }
}

const char* type_name(std::uint64_t t) {
  switch (t) {
    case 2: return "short";
    case 3: return "long";
    case 4: return "ushort";
    case 5: return "ulong";
    case 6: return "float";
    case 7: return "double";
    case 8: return "boolean";
    case 9: return "char";
    case 10: return "octet";
    case 11: return "long long";
    case 12: return "ulong long";
    case 15: return "struct";
    case 18: return "string";
    case 20: return "array";
    default: return "?";
  }
}

// Aberration tags and the header slots that receive them (value in metres, stored in angstrom).
struct aberration_slot {
  const char* name;
  int slot;
};
constexpr aberration_slot aberration_slots[] = {
    {"C10", 11},   {"C12.a", 12}, {"C12.b", 13}, {"C21.a", 36}, {"C21.b", 37}, {"C23.a", 38}, {"C23.b", 39},
    {"C30", 18},   {"C32.a", 40}, {"C32.b", 41}, {"C34.a", 42}, {"C34.b", 43}, {"C41.a", 44}, {"C41.b", 45},
    {"C43.a", 46}, {"C43.b", 47}, {"C45.a", 48}, {"C45.b", 49}, {"C50", 35},   {"C52.a", 51}, {"C52.b", 52},
    {"C54.a", 53}, {"C54.b", 54}, {"C56.a", 55}, {"C56.b", 56}};
constexpr int aberration_count = sizeof(aberration_slots) / sizeof(aberration_slots[0]);

// A tag value as an integer in [lo, hi]: NaN gives 0, values outside the range the nearer end.
long long clamped(double v, long long lo, long long hi) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<long long>(v);
}

// Values of one image of the file (one group of the image list).
struct image_record {
  int key = 0;  // group number of the image's group at depth 2
  std::vector<float> data;
  bool has_data = false, complex_data = false, integer_data = false;
  int element_type = 0;
  long long element_count = 0;
  long long dims[3] = {0, 0, 0};
  int dim_count = 0;
  float scale[2] = {0.0f, 0.0f};
  char units[2][20] = {{0}, {0}};
  double origin[2] = {0.0, 0.0};
  int origin_count = 0;
  int data_type_tag = 0;
};

class walker {
 public:
  walker(const unsigned char* bytes, std::size_t length, int version, bool verbose)
      : p_(bytes), n_(length), version_(version), verbose_(verbose) {}

  // Read mode: fills `c`.
  // Read mode: fills `c` with the last image that carries data; with prefer_dims 1 (a profile) or 2 (an
  // image) the last one of that many dimensions when the file holds one (a file may hold both).
  void read(dm3_contents& c, int prefer_dims) {
    contents_ = &c;
    header();
    c.byte_order = byte_order_;
    if (verbose_) std::printf("-----Byte ordering =%d-----\n", byte_order_);
    group_number_[0] = 1;
    walk_group(0);
    const image_record* kept = nullptr;
    for (const image_record& r : records_)
      if (r.has_data) kept = &r;
    if (kept) c.main_dim_count = kept->dim_count;
    if (prefer_dims > 0) {
      const image_record* preferred = nullptr;
      for (const image_record& r : records_)
        if (r.has_data && (prefer_dims == 1 ? r.dim_count == 1 : r.dim_count >= 2)) preferred = &r;
      if (preferred) kept = preferred;
    }
    const image_record* first = nullptr;
    int with_data = 0;
    for (const image_record& r : records_)
      if (r.has_data) {
        if (first == nullptr) first = &r;
        with_data++;
      }
    c.kept_first = kept != nullptr && kept == first && with_data > 1;
    if (kept) {
      c.data = kept->data;
      c.has_data = true;
      c.complex_data = kept->complex_data;
      c.integer_data = kept->integer_data;
      c.element_type = kept->element_type;
      c.element_count = kept->element_count;
      for (int k = 0; k < 3; k++) c.dims[k] = kept->dims[k];
      c.dim_count = kept->dim_count;
      for (int k = 0; k < 2; k++) {
        c.scale[k] = kept->scale[k];
        std::memcpy(c.units[k], kept->units[k], sizeof c.units[k]);
        c.origin[k] = kept->origin[k];
      }
      c.origin_count = kept->origin_count;
      c.data_type = kept->data_type_tag;
      // A plain float array whose image says complex holds interleaved pairs.
      if (!c.complex_data && (kept->data_type_tag == 3 || kept->data_type_tag == 13) && c.element_count % 2 == 0 &&
          (c.element_type == 6 || c.element_type == 7)) {
        c.complex_data = true;
        c.element_count /= 2;
      }
    }
  }

  // Copy mode: the template copied into `out` with `image` patched in.
  void copy(const immagini& image, std::vector<unsigned char>& out) {
    out_ = &out;
    image_ = &image;
    header();
    group_number_[0] = 1;
    walk_group(0);
    out.insert(out.end(), 16, 0);
    std::uint32_t size = static_cast<std::uint32_t>(out.size());
    unsigned char* w = out.data() + 4;
    w[0] = size >> 24, w[1] = (size >> 16) & 255, w[2] = (size >> 8) & 255, w[3] = size & 255;
    if (!image_patched_) throw parse_error("the template holds no main image data to replace");
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  int version_;
  bool verbose_;
  bool little_ = true;
  int byte_order_ = 1;
  dm3_contents* contents_ = nullptr;
  std::vector<unsigned char>* out_ = nullptr;
  const immagini* image_ = nullptr;
  bool image_patched_ = false;

  std::string names_[max_depth + 2];
  int group_number_[max_depth + 2] = {};  // current group number per depth
  int groups_seen_[max_depth + 2] = {};   // groups met so far per depth
  int group_tag_index_[max_depth + 2] = {};  // index of the tag that opened the group at each depth
  int aberration_next_ = 0;
  std::vector<image_record> records_;

  // ---- bounded access ----
  std::size_t remaining() const { return n_ - pos_; }
  void need(std::uint64_t k) const {
    if (k > remaining()) throw parse_error("the file ends inside a tag (truncated or corrupt)");
  }
  // Consumes k bytes; in copy mode they also go to the output.
  const unsigned char* take(std::uint64_t k) {
    need(k);
    const unsigned char* q = p_ + pos_;
    if (out_) out_->insert(out_->end(), q, q + k);
    pos_ += static_cast<std::size_t>(k);
    return q;
  }
  // Consumes k bytes without copying them (a replacement is written instead).
  const unsigned char* drop(std::uint64_t k) {
    need(k);
    const unsigned char* q = p_ + pos_;
    pos_ += static_cast<std::size_t>(k);
    return q;
  }
  void emit(const void* bytes, std::size_t k) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    out_->insert(out_->end(), b, b + k);
  }
  static std::uint64_t be(const unsigned char* q, int k) {
    std::uint64_t v = 0;
    for (int i = 0; i < k; i++) v = (v << 8) | q[i];
    return v;
  }
  int word() const { return version_ == 4 ? 8 : 4; }

  void header() {
    const unsigned char* h = take(12);
    int file_version = static_cast<int>(be(h, 4));
    if (file_version != 3 && file_version != 4)
      throw parse_error("not a DM3 or DM4 file (version word " + std::to_string(file_version) + ")");
    version_ = file_version;
    if (version_ == 4) take(4);  // the length word is 64-bit
    byte_order_ = static_cast<int>(be(p_ + (version_ == 4 ? 12 : 8), 4));
    little_ = byte_order_ != 0;
  }

  // Simple value of type t at q, in the file's data byte order.
  double value(const unsigned char* q, std::uint64_t t) const {
    unsigned char b[8];
    int k = type_size(t);
    for (int i = 0; i < k; i++) b[i] = little_ ? q[i] : q[k - 1 - i];
    switch (t) {
      case 2: { std::int16_t v; std::memcpy(&v, b, 2); return v; }
      case 3: { std::int32_t v; std::memcpy(&v, b, 4); return v; }
      case 4: { std::uint16_t v; std::memcpy(&v, b, 2); return v; }
      case 5: { std::uint32_t v; std::memcpy(&v, b, 4); return v; }
      case 6: { float v; std::memcpy(&v, b, 4); return v; }
      case 7: { double v; std::memcpy(&v, b, 8); return v; }
      case 8: return b[0] != 0;
      case 9: return static_cast<signed char>(b[0]);
      case 10: return b[0];
      case 11: { std::int64_t v; std::memcpy(&v, b, 8); return static_cast<double>(v); }
      case 12: { std::uint64_t v; std::memcpy(&v, b, 8); return static_cast<double>(v); }
      default: return 0.0;
    }
  }
  // Writes v as type t (little-endian, the order our files use).
  void emit_value(double v, std::uint64_t t) {
    unsigned char b[8] = {};
    switch (t) {
      case 2: { auto x = static_cast<std::int16_t>(clamped(v, INT16_MIN, INT16_MAX)); std::memcpy(b, &x, 2); break; }
      case 3: { auto x = static_cast<std::int32_t>(clamped(v, INT32_MIN, INT32_MAX)); std::memcpy(b, &x, 4); break; }
      case 4: { auto x = static_cast<std::uint16_t>(clamped(v, 0, UINT16_MAX)); std::memcpy(b, &x, 2); break; }
      case 5: { auto x = static_cast<std::uint32_t>(clamped(v, 0, UINT32_MAX)); std::memcpy(b, &x, 4); break; }
      case 6: {
        float x = std::isfinite(v) && std::fabs(v) > 3.4e38 ? static_cast<float>(v > 0 ? 3.4e38 : -3.4e38)
                                                             : static_cast<float>(v);
        std::memcpy(b, &x, 4);
        break;
      }
      case 7: { std::memcpy(b, &v, 8); break; }
      default: break;
    }
    emit(b, static_cast<std::size_t>(type_size(t)));
  }

  void indent(int depth) const {
    for (int k = 0; k < depth; k++) std::printf("--");
  }

  image_record& record() {
    int key = group_number_[2];
    for (image_record& r : records_)
      if (r.key == key) return r;
    records_.push_back(image_record{});
    records_.back().key = key;
    return records_.back();
  }

  // Level and names of the current path ("x" or an empty pattern matches any name).
  bool match(int depth, int level, std::initializer_list<const char*> pattern) const {
    if (depth != level || static_cast<int>(pattern.size()) != level + 1) return false;
    int k = 0;
    for (const char* want : pattern) {
      if (want[0] != 'x' && names_[k] != want) return false;
      k++;
    }
    return true;
  }

  // A microscope value: at level 4 under any group, or deeper under "Microscope Info" (stacks keep the
  // microscope's values per plane there).
  bool microscope_value(int depth, const char* name) const {
    if (names_[depth] != name || depth < 4) return false;
    return depth == 4 || names_[depth - 1] == "Microscope Info";
  }

  void walk_group(int depth) {
    const unsigned char* h = take(2 + word());
    std::uint64_t count = be(h + 2, word());
    // Each tag takes at least 3 bytes: a count beyond that is refused before looping.
    if (count > remaining() / 3) throw parse_error("tag count " + std::to_string(count) + " beyond the file");
    for (std::uint64_t i = 0; i < count; i++) {
      int kind = *take(1);
      int name_length = static_cast<int>(be(take(2), 2));
      const unsigned char* nm = take(static_cast<std::uint64_t>(name_length));
      std::string name(reinterpret_cast<const char*>(nm), static_cast<std::size_t>(name_length));
      if (kind == 20) {
        if (depth + 1 > max_depth) throw parse_error("tag groups nested deeper than " + std::to_string(max_depth));
        if (version_ == 4) take(8);
        int d = depth + 1;
        group_number_[d] = ++groups_seen_[d];
        group_tag_index_[d] = static_cast<int>(i);
        names_[depth] = name;
        if (verbose_) {
          indent(depth);
          std::printf("gr %d # %d group %s ::\n", group_number_[depth], static_cast<int>(i), name.c_str());
        }
        walk_group(d);
      } else if (kind == 21) {
        if (version_ == 4) take(8);
        names_[depth] = name;
        if (verbose_) {
          indent(depth);
          std::printf("gr %d # %d -> %s\n", group_number_[depth], static_cast<int>(i), name.c_str());
        }
        data_tag(depth, static_cast<int>(i));
      } else {
        if (verbose_)
          std::printf("errore at lev %d group %d tag %d\n", depth, group_number_[depth], static_cast<int>(i));
        throw parse_error("errore at lev " + std::to_string(depth) + ": unknown tag kind " + std::to_string(kind));
      }
    }
  }

  void delimiter() {
    const unsigned char* d = take(4);
    if (d[0] == '%') return;
    // Out of step: search for "%%" and take the two bytes after it.
    bool previous = d[3] == '%';
    for (;;) {
      bool now = *take(1) == '%';
      if (previous && now) break;
      previous = now;
    }
    take(2);
  }

  void data_tag(int depth, int tag_index) {
    delimiter();
    std::size_t info_pos = out_ ? out_->size() : 0;
    std::uint64_t n = be(take(word()), word());
    if (n == 0 || n > remaining() / static_cast<std::uint64_t>(word()))
      throw parse_error("tag info count " + std::to_string(n) + " beyond the file");
    info_pos += static_cast<std::size_t>(word());
    std::vector<std::uint64_t> info(static_cast<std::size_t>(n));
    for (auto& w : info) w = be(take(word()), word());

    const bool simple = n == 1 && type_size(info[0]) > 0;
    const std::uint64_t t = info[0];
    if (match(depth, 6, {"x", "x", "x", "Calibrations", "Dimension", "x", "Origin"}) && simple) {
      if (verbose_) std::printf("image tag:Origin\n");
      int k0 = group_tag_index_[6];
      if (out_ && k0 < 2) {
        // The image's centre, in pixels, as the reader takes the origin back: dimension 0 (the
        // columns) holds the centre's column, dimension 1 its row.
        drop(type_size(t));
        emit_value(image_->centre[k0 == 0 ? 0 : 1], t);
        return;
      }
      const unsigned char* q = take(type_size(t));
      double v = value(q, t);
      if (verbose_) std::printf("origine=%f (type%d)\n", v, static_cast<int>(t));
      int k = group_tag_index_[6];
      if (contents_ && k < 2) {
        image_record& r = record();
        r.origin[k] = v;
        r.origin_count++;
      }
    } else if (match(depth, 6, {"x", "x", "x", "Calibrations", "Dimension", "x", "Units"})) {
      units_tag(info);
    } else if (match(depth, 6, {"x", "x", "x", "Calibrations", "Dimension", "x", "Scale"}) && simple) {
      int k = group_tag_index_[6];
      if (out_ && k < 2) {
        drop(type_size(t));
        emit_value(scale_to_write(k), t);
      } else {
        double v = value(take(type_size(t)), t);
        if (contents_ && k < 2) record().scale[k] = static_cast<float>(v);
      }
    } else if (match(depth, 3, {"x", "x", "ImageData", "Data"})) {
      pixel_data(info, info_pos);
    } else if (match(depth, 4, {"x", "x", "ImageData", "Dimensions", "x"}) && simple) {
      const unsigned char* q = out_ ? drop(type_size(t)) : take(type_size(t));
      // Dimensions beyond 2^40 are nonsense either way; the readers refuse them against the data count.
      long long v = clamped(value(q, t), -1, 1LL << 40);
      if (out_) {
        bool thumbnail = v == 192 || v == 384;
        if (!thumbnail && tag_index < 2)
          emit_value(tag_index == 0 ? image_->ny : image_->nx, t);
        else
          emit(q, static_cast<std::size_t>(type_size(t)));
      } else if (tag_index < 3) {
        image_record& r = record();
        r.dims[tag_index] = v;
        if (tag_index + 1 > r.dim_count) r.dim_count = tag_index + 1;
        if (verbose_) std::printf("<<<<<<dimx=%d dimy=%d>>>>>>>>\n", static_cast<int>(r.dims[0]),
                                  static_cast<int>(r.dims[1]));
      }
    } else if (match(depth, 3, {"x", "x", "ImageData", "DataType"}) && simple) {
      double v = value(take(type_size(t)), t);
      if (contents_) record().data_type_tag = static_cast<int>(clamped(v, -1, 1 << 20));
    } else if (match(depth, 4, {"x", "x", "x", "DigiScan", "Sample Time"}) && simple) {
      double v = value(take(type_size(t)), t);
      if (verbose_) std::printf("dwell time %f  ### max val %f\n", v, v * 1280);
      if (contents_) contents_->dwell_time = v;
    } else if (match(depth, 4, {"x", "x", "x", "DigiScan", "Bitshift"}) && simple) {
      double v = value(take(type_size(t)), t);
      int shift = static_cast<int>(clamped(v, -1000, 1000));
      if (verbose_) std::printf("bitshift =%d\n", shift);
      if (contents_) contents_->bit_shift = shift;
    } else if (microscope_value(depth, "Cs(mm)") && simple) {
      limit_like(t, 18, "Cs=%f (type%d)\n", contents_ ? &contents_->cs : nullptr, nullptr);
    } else if (microscope_value(depth, "Voltage") && simple) {
      if (out_) {  // our files carry the image's voltage (kV in slot 16, volts in the file)
        drop(type_size(t));
        emit_value(image_->params[16] * 1000.0, t);
        return;
      }
      double v = value(take(type_size(t)), t);
      if (verbose_) std::printf("Eb=%f (type%d)\n", v, static_cast<int>(t));
      if (contents_) contents_->voltage = v;
    } else if (aberration_next_ < aberration_count && depth == 4 && names_[3] == "ImageScanned" &&
               names_[4] == aberration_slots[aberration_next_].name && simple) {
      const aberration_slot& a = aberration_slots[aberration_next_];
      double v = value(take(type_size(t)), t) * 1e10;
      if (verbose_) std::printf("%s=%e (type%d)\n", a.name, v, static_cast<int>(t));
      if (contents_) {
        contents_->aberrations[a.slot] = static_cast<float>(v);
        contents_->aberration_set[a.slot] = true;
      }
      aberration_next_++;
    } else if (match(depth, 3, {"x", "x", "ImageDisplayInfo", "LowLimit"}) && simple) {
      limit_like(t, 3, "LowLim=%f (type%d)\n", contents_ ? &contents_->low_limit : nullptr,
                 contents_ ? &contents_->has_low : nullptr);
    } else if (match(depth, 3, {"x", "x", "ImageDisplayInfo", "HighLimit"}) && simple) {
      limit_like(t, 1, "HighLim=%f (type%d)\n", contents_ ? &contents_->high_limit : nullptr,
                 contents_ ? &contents_->has_high : nullptr);
    } else if (match(depth, 3, {"x", "x", "ImageDisplayInfo", "CLUT"})) {
      if (verbose_) std::printf("CLUT\n");
      colour_table(info);
    } else {
      skip(info);
    }
  }

  // A float or double value read into `target`, or in copy mode replaced by header slot `slot`.
  void limit_like(std::uint64_t t, int slot, const char* format, double* target, bool* found) {
    if (out_) {
      drop(type_size(t));
      emit_value(image_->params[slot], t);
      return;
    }
    double v = value(take(type_size(t)), t);
    if (verbose_) std::printf(format, v, static_cast<int>(t));
    if (target) *target = v;
    if (found) *found = true;
  }

  // The unit text a dimension is written in and the factor from the image's unit to it: lengths
  // in nm, reciprocal lengths in 1/nm, any other unit (mrad, eV) as it stands.
  // Dimension 0 runs along the columns (ny, unit_y), dimension 1 along the rows (nx, unit_x).
  // An axis in pixel units is written with a scale of 1 and no unit, which the reader takes as
  // uncalibrated.
  const char* unit_to_write(int k, double* factor) const {
    if ((k == 0 ? image_->size_y : image_->size_x).in_pixels()) {
      *factor = 1.0;
      return "";
    }
    const char* unit = k == 0 ? image_->unit_y : image_->unit_x;
    if (const double a = axis_units::length_in_angstrom(unit); a > 0) {
      *factor = a / 10.0;
      return "nm";
    }
    if (const double r = axis_units::reciprocal_in_angstrom(unit); r > 0) {
      *factor = r * 10.0;
      return "1/nm";
    }
    *factor = 1.0;
    return unit;
  }

  float scale_to_write(int k) const {
    double f = 1.0;
    unit_to_write(k, &f);
    if ((k == 0 ? image_->size_y : image_->size_x).in_pixels()) return 1.0f;
    if (k == 0) return image_->ny ? static_cast<float>(image_->size_y * f / image_->ny) : 0.0f;
    return image_->nx ? static_cast<float>(image_->size_x * f / image_->nx) : 0.0f;
  }

  void units_tag(const std::vector<std::uint64_t>& info) {
    int k = group_tag_index_[6];
    bool ushort_array = info.size() == 3 && info[0] == 20 && info[1] == 4;
    if (!ushort_array || k >= 2) {
      skip(info);
      return;
    }
    std::uint64_t count = info[2];
    need(checked_product(count, 2));
    if (out_) {
      // Each dimension's own unit (nm, 1/nm or the image's unit); the count word is rewritten.
      drop(count * 2);
      double unused = 1.0;
      const char* text = unit_to_write(k, &unused);
      std::size_t len = std::strlen(text);
      for (std::size_t j = 0; j < len; j++) {
        unsigned char c[2] = {static_cast<unsigned char>(text[j]), 0};
        emit(c, 2);
      }
      patch_word(out_->size() - len * 2 - static_cast<std::size_t>(word()), len);
      return;
    }
    const unsigned char* q = take(count * 2);
    if (contents_) {
      image_record& r = record();
      std::size_t keep = count < 19 ? static_cast<std::size_t>(count) : 19;
      for (std::size_t j = 0; j < keep; j++) r.units[k][j] = static_cast<char>(q[2 * j + (little_ ? 0 : 1)]);
      r.units[k][keep] = 0;
    }
  }

  // Overwrites the big-endian info word at output offset `at`.
  void patch_word(std::size_t at, std::uint64_t v) {
    int w = word();
    for (int i = w - 1; i >= 0; i--, v >>= 8) (*out_)[at + static_cast<std::size_t>(i)] = v & 255;
  }

  // Size in bytes of the data an info list describes; throws for forms the walker does not know.
  std::uint64_t data_size(const std::vector<std::uint64_t>& info) const {
    std::size_t n = info.size();
    if (n == 1 && type_size(info[0])) return static_cast<std::uint64_t>(type_size(info[0]));
    if (n == 2 && info[0] == 18) return checked_product(info[1], 2);
    if (n == 3 && info[0] == 20 && type_size(info[1])) return checked_product(info[2], type_size(info[1]));
    if (n >= 5 && info[0] == 20 && info[1] == 15) {
      // Field count f from the file: n = 5 + 2f is checked without forming 2f, which can wrap.
      std::uint64_t f = info[3];
      if ((n - 5) % 2 != 0 || f != (n - 5) / 2) throw parse_error("malformed array of structs");
      std::uint64_t element = 0;
      for (std::uint64_t j = 0; j < f; j++) {
        int s = type_size(info[5 + 2 * j]);
        if (!s) throw parse_error("struct field of unknown type");
        element += static_cast<std::uint64_t>(s);
      }
      return checked_product(info[n - 1], element);
    }
    if (n >= 3 && info[0] == 15) {
      std::uint64_t f = info[2];
      if ((n - 3) % 2 != 0 || f != (n - 3) / 2) throw parse_error("malformed struct");
      std::uint64_t total = 0;
      for (std::uint64_t j = 0; j < f; j++) {
        int s = type_size(info[4 + 2 * j]);
        if (!s) throw parse_error("struct field of unknown type");
        total += static_cast<std::uint64_t>(s);
      }
      return total;
    }
    if (verbose_) std::printf("errore2....ec=%d ///////", static_cast<int>(n));
    throw parse_error("tag data of an unknown form (info count " + std::to_string(n) + ")");
  }
  std::uint64_t checked_product(std::uint64_t count, std::uint64_t size) const {
    if (size && count > remaining() / size) throw parse_error("tag data of " + std::to_string(count) +
                                                              " elements beyond the file");
    return count * size;
  }

  void skip(const std::vector<std::uint64_t>& info) { take(data_size(info)); }

  void pixel_data(const std::vector<std::uint64_t>& info, std::size_t info_pos) {
    std::uint64_t bytes = data_size(info);
    std::size_t n = info.size();
    bool plain = n == 3 && info[0] == 20;
    bool complex_struct = n == 9 && info[0] == 20 && info[1] == 15 && info[3] == 2 && info[5] == info[7] &&
                          (info[5] == 6 || info[5] == 7);
    if (out_) {
      std::uint64_t k = info[n - 1];
      if (plain && info[1] == 3 && (k == 36864 || k == 147456)) {  // thumbnail: copied
        take(bytes);
        return;
      }
      bool want_complex = image_->type == 2;
      bool fits = want_complex ? (complex_struct && info[5] == 6) : (plain && info[1] == 6);
      if (!fits) throw parse_error("the template's image data type does not fit the image");
      drop(bytes);
      write_pixels();
      std::uint64_t count = static_cast<std::uint64_t>(image_->nx) * static_cast<std::uint64_t>(image_->ny);
      patch_word(info_pos + static_cast<std::size_t>(word()) * (n - 1), count);
      image_patched_ = true;
      return;
    }
    const unsigned char* q = take(bytes);
    if (!contents_) return;
    image_record& r = record();
    if (plain && type_size(info[1])) {
      std::uint64_t t = info[1];
      std::uint64_t k = info[2];
      int s = type_size(t);
      r.data.assign(static_cast<std::size_t>(k), 0.0f);
      convert(q, t, s, k, r.data.data());
      r.has_data = true;
      r.complex_data = false;
      r.integer_data = t != 6 && t != 7;
      r.element_type = static_cast<int>(t);
      r.element_count = static_cast<long long>(k);
      if (verbose_ && t == 3) std::printf("letto vettore\n");
      if (verbose_ && t == 5) std::printf("data have been trasformed to int\n");
    } else if (complex_struct) {
      std::uint64_t t = info[5];
      std::uint64_t k = info[8];
      int s = type_size(t);
      r.data.assign(static_cast<std::size_t>(2 * k), 0.0f);
      convert(q, t, s, 2 * k, r.data.data());
      if (verbose_) {
        for (std::uint64_t i = 0; i < 2 * k && i < 10; i++) std::printf("-read %f\n", r.data[i]);
        for (std::uint64_t i = 2 * k > 29 ? 2 * k - 29 : 0; i < 2 * k; i++) std::printf("+read %f\n", r.data[i]);
        std::printf("complex data !!!!\n");
      }
      r.has_data = true;
      r.complex_data = true;
      r.integer_data = false;
      r.element_type = 15;
      r.element_count = static_cast<long long>(k);
    } else if (verbose_) {
      std::uint64_t t = n >= 2 ? info[1] : info[0];
      std::printf("!!!!  unread type =%d (%s)\n", static_cast<int>(t), type_name(t));
    }
  }

  // k values of type t (s bytes each) at q into floats; the common little-endian types without a switch.
  void convert(const unsigned char* q, std::uint64_t t, int s, std::uint64_t k, float* to) const {
    if (k == 0) return;  // an empty array: `to` may be null
    if (little_ && t == 6) {
      std::memcpy(to, q, static_cast<std::size_t>(k) * 4);
    } else if (little_ && (t == 2 || t == 4)) {
      for (std::uint64_t i = 0; i < k; i++) {
        std::uint16_t u;
        std::memcpy(&u, q + 2 * i, 2);
        to[i] = t == 2 ? static_cast<float>(static_cast<std::int16_t>(u)) : static_cast<float>(u);
      }
    } else if (t == 10) {
      for (std::uint64_t i = 0; i < k; i++) to[i] = q[i];
    } else {
      for (std::uint64_t i = 0; i < k; i++) to[i] = static_cast<float>(value(q + i * s, t));
    }
  }

  void write_pixels() {
    const immagini& img = *image_;
    std::vector<float> row;
    for (int i = 0; i < img.nx; i++) {
      row.clear();
      for (int j = 0; j < img.ny; j++) {
        row.push_back(finite_or_zero(img.re[i][j]));
        if (img.type == 2) row.push_back(finite_or_zero(img.im[i][j]));
      }
      emit(row.data(), row.size() * sizeof(float));
    }
  }
  static float finite_or_zero(float v) {
    if (std::isnan(v)) {
      std::printf("NAN2 found !!!!!!!!!!!!!!\n");
      return 0.0f;
    }
    if (!std::isfinite(v)) {
      std::printf("NAN3 found !!!!!!!!!!!!!!\n");
      return 0.0f;
    }
    return v;
  }

  void colour_table(const std::vector<std::uint64_t>& info) {
    std::uint64_t bytes = data_size(info);
    bool table = info.size() == 11 && info[0] == 20 && info[1] == 15 && info[3] == 3 && type_size(info[5]) == 2 &&
                 type_size(info[7]) == 2 && type_size(info[9]) == 2;
    if (!out_ || !table) {
      take(bytes);
      return;
    }
    drop(bytes);
    std::uint64_t k = info[10];
    for (std::uint64_t j = 0; j < k; j++)
      for (int m = 0; m < 3; m++) {
        int level = j < 256 ? static_cast<int>(j) : 255;
        unsigned char b = static_cast<unsigned char>(colour_component(*image_, level, m) & 255);
        unsigned char two[2] = {b, b};
        emit(two, 2);
      }
  }
};

}  // namespace

gatan_cl::gatan_cl() : immagini() {}

gatan_cl::~gatan_cl() = default;

bool gatan_cl::parse_buffer(const unsigned char* bytes, std::size_t length, dm3_contents& out, std::string& error,
                            int prefer_dims) const {
  try {
    walker w(bytes, length, version, verbose);
    dm3_contents c;
    w.read(c, prefer_dims);
    out = std::move(c);
    return true;
  } catch (const parse_error& e) {
    error = e.what();
    return false;
  }
}

bool gatan_cl::patch_template(const unsigned char* template_bytes, std::size_t length,
                              std::vector<unsigned char>& out, std::string& error) const {
  try {
    walker w(template_bytes, length, 3, verbose);
    std::vector<unsigned char> result;
    result.reserve(length + static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * 8);
    w.copy(*this, result);
    out = std::move(result);
    return true;
  } catch (const parse_error& e) {
    error = e.what();
    return false;
  }
}
