// SPDX-License-Identifier: GPL-3.0-or-later
// STEM data cubes: the writer, the bounded reader and the three readers of the image classes.
#include "simulation/stem_cube.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "image/image3D.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace stem_cube {

namespace {

constexpr size_t kTag = 6;
constexpr char kTagText[] = "MVCUBE";

void put_tag(std::string& out) { out.append(kTagText, kTag); }

struct layout {
  bool swapped;
  int width;
};

void put_int(std::string& out, long long v, layout l) {
  put_tag(out);
  const uint64_t u = static_cast<uint64_t>(v);
  const int n = l.swapped ? 8 : l.width;
  for (int b = 0; b < n; b++) out.push_back(static_cast<char>((u >> (8 * (l.swapped ? n - 1 - b : b))) & 0xff));
}

void put_floats(std::string& out, const float* v, size_t n, layout l) {
  put_tag(out);
  for (size_t k = 0; k < n; k++) {
    uint32_t u;
    std::memcpy(&u, &v[k], 4);
    for (int b = 0; b < 4; b++) out.push_back(static_cast<char>((u >> (8 * (l.swapped ? 3 - b : b))) & 0xff));
  }
}

}  // namespace

std::string encode(int nx, int ny, const float header[64], const std::vector<record>& records, int ndet, int nsli,
                   const std::vector<float>& counts, bool swapped, int width) {
  const layout l{swapped, width == 4 ? 4 : 8};
  std::string out;
  const size_t pixels = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  out.reserve(5 * 14 + 6 + 256 + 6 + 8 * static_cast<size_t>(ndet) +
              records.size() * (14 + 14 + 10 + 6 + 4 * pixels) + 6 + 4 * pixels);
  put_int(out, nx, l);
  put_int(out, ny, l);
  put_int(out, 0, l);
  put_int(out, ndet, l);
  put_int(out, nsli, l);
  put_floats(out, header, 64, l);
  std::vector<float> table;
  for (int d = 0; d < ndet; d++) {
    const size_t first = static_cast<size_t>(d) * static_cast<size_t>(nsli);
    table.push_back(first < records.size() ? static_cast<float>(records[first].lo) : 0.f);
    table.push_back(first < records.size() ? static_cast<float>(records[first].hi) : 0.f);
  }
  put_floats(out, table.data(), table.size(), l);
  for (const record& r : records) {
    put_int(out, 0, l);
    const float range[2] = {static_cast<float>(r.lo), static_cast<float>(r.hi)};
    put_floats(out, range, 2, l);
    const float t = static_cast<float>(r.t);
    put_floats(out, &t, 1, l);
    std::vector<float> v = r.values;
    v.resize(pixels, 0.f);
    put_floats(out, v.data(), pixels, l);
  }
  std::vector<float> c = counts;
  c.resize(pixels, 0.f);
  put_floats(out, c.data(), pixels, l);
  return out;
}

double window_share(double lo, double hi, double dmin, double dmax, double& lo_clipped, double& hi_clipped) {
  lo_clipped = std::max(dmin, lo);
  hi_clipped = std::min(dmax, hi);
  if (!(hi >= dmin && lo <= dmax)) return 0.0;
  if (hi_clipped > lo_clipped && hi > lo) return (hi_clipped - lo_clipped) / (hi - lo);
  return 0.0;
}

bool reader::open(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // One read of the whole file into place.
  f.seekg(0, std::ios::end);
  const std::streamoff length = f.tellg();
  f.seekg(0, std::ios::beg);
  if (length < 0) return false;
  data_.resize(static_cast<size_t>(length));
  f.read(data_.data(), length);
  data_.resize(static_cast<size_t>(f.gcount()));
  pos_ = 0;
  return true;
}

bool reader::tag() {
  if (left() < kTag) return false;
  pos_ += kTag;
  return true;
}

bool reader::get_int(long long& v) {
  if (!tag() || left() < static_cast<size_t>(width_)) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  uint32_t u = 0;
  if (swapped_)  // big-endian 8 bytes: the low 32 bits are the last four
    u = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | uint32_t(p[7]);
  else
    u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  v = static_cast<int32_t>(u);
  pos_ += static_cast<size_t>(width_);
  return true;
}

bool reader::get_floats(float* out, size_t n) {
  if (!tag() || left() / 4 < n) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  if (!swapped_ && std::endian::native == std::endian::little) {
    std::memcpy(out, p, 4 * n);
    pos_ += 4 * n;
    return true;
  }
  for (size_t k = 0; k < n; k++, p += 4) {
    const uint32_t u = swapped_ ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3])
                                : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    std::memcpy(&out[k], &u, 4);
  }
  pos_ += 4 * n;
  return true;
}

bool reader::skip_floats(size_t n) {
  if (!tag() || left() / 4 < n) return false;
  pos_ += 4 * n;
  return true;
}

size_t reader::body_bytes(long long nx, long long ny, long long ndet, long long nsli, bool with_counts) const {
  const unsigned __int128 pixels = static_cast<unsigned __int128>(nx) * static_cast<unsigned __int128>(ny);
  const unsigned __int128 rec = (kTag + width_) + (kTag + 8) + (kTag + 4) + (kTag + 4 * pixels);
  unsigned __int128 total = (kTag + 8 * static_cast<unsigned __int128>(ndet)) +
                            static_cast<unsigned __int128>(ndet) * static_cast<unsigned __int128>(nsli) * rec;
  if (with_counts) total += kTag + 4 * pixels;
  total += kTag + 256;  // the header words
  if (total > static_cast<unsigned __int128>(SIZE_MAX / 2)) return 0;
  return static_cast<size_t>(total);
}

}  // namespace stem_cube

namespace {

// nx, ny, the unused integer, ndet and nsli; false (nothing to read) unless nx and ny are positive,
// the counts are not negative and the file holds everything they announce.
bool read_sizes(stem_cube::reader& r, long long& nx, long long& ny, long long& ndet, long long& nsli, bool counts) {
  long long unused = 0;
  if (!r.get_int(nx) || !r.get_int(ny)) return false;
  if (nx <= 0 || ny <= 0) return false;
  if (!r.get_int(unused) || !r.get_int(ndet) || !r.get_int(nsli)) return false;
  // A cube without records is malformed; with records, their size bounds every allocation.
  if (ndet < 1 || nsli < 1) {
    std::printf("cube with %lld detectors and %lld thicknesses refused\n", ndet, nsli);
    return false;
  }
  const size_t need = r.body_bytes(nx, ny, ndet, nsli, counts);
  if (need == 0 || need > r.left()) {
    std::printf("cube shorter than its sizes announce (%lld x %lld, %lld detectors, %lld thicknesses)\n", nx, ny,
                ndet, nsli);
    return false;
  }
  return true;
}

// Adds one record's values with the collection weight into dst; false on a short record.
struct record_head {
  double lo = 0, hi = 0, t = 0;
};

bool read_record_head(stem_cube::reader& r, record_head& h) {
  long long unused = 0;
  float range[2], t = 0;
  if (!r.get_int(unused) || !r.get_floats(range, 2) || !r.get_floats(&t, 1)) return false;
  h.lo = range[0];
  h.hi = range[1];
  h.t = t;
  return true;
}

// The weight of a record's values in the window; prints the fractional-effect line once.
double record_weight(const record_head& h, double dmin, double dmax, int weighted, const profili& response) {
  double lo2 = 0, hi2 = 0;
  const double f = stem_cube::window_share(h.lo, h.hi, dmin, dmax, lo2, hi2);
  if (f > 0 && f < 1) std::printf("fractional effect at %f %f (%f %f )f=%f\n", h.lo, h.hi, dmin, dmax, f);
  double w = f;
  if (weighted && f > 0) w *= response.interp_y((hi2 + lo2) / 2 * 1000);
  return w;
}

// Adds the weighted values of a record (rows of `cols`) into the rows of an image; values above 5
// are reported (a scan of the row's largest value first keeps the sum free of branches).
void add_values(const std::vector<float>& values, double w, float** rows, int n_rows, int cols) {
  for (int i = 0; i < n_rows; i++) {
    const float* v = values.data() + static_cast<size_t>(i) * cols;
    float* dst = rows[i];
    float largest = 0;
    for (int j = 0; j < cols; j++) largest = std::max(largest, v[j]);
    if (largest > 5)
      for (int j = 0; j < cols; j++)
        if (v[j] > 5) std::printf("error %f\n", v[j]);
    for (int j = 0; j < cols; j++) dst[j] = static_cast<float>(dst[j] + v[j] * w);
  }
}

// A real image of rows x cols with its plane cleared (new planes are not).
std::unique_ptr<immagini> zeroed_image(int rows, int cols) {
  auto image = std::make_unique<immagini>(rows, cols, 1);
  for (int i = 0; i < rows; i++) std::fill(image->re[i], image->re[i] + cols, 0.0f);
  image->x_along_rows = 1;  // the scan's x runs over the rows, as in the suite's T32 results
  return image;
}

void fill_header(immagini& image, const float header[64], int keep) {
  for (int w = 0; w < 64; w++)
    if (w != keep) image.params[w] = header[w];
}

}  // namespace

// -2 (stack unchanged): no detector lies in the window with a weight.
int image3D::read_cube(const char* path, double dmin, double dmax, int weighted, const profili& response, int swapped,
                       int width) {
  std::printf("about to open %s\n", path);
  stem_cube::reader r(swapped != 0, width);
  if (!r.open(path)) {
    std::printf("errore FILE non aperto!!\n");
    return -1;
  }
  long long nx = 0, ny = 0, ndet = 0, nsli = 0;
  if (!read_sizes(r, nx, ny, ndet, nsli, true)) return -1;
  const int rows = static_cast<int>(nx), cols = static_cast<int>(ny);
  const size_t pixels = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  float header[64];
  if (!r.get_floats(header, 64) || !r.skip_floats(static_cast<size_t>(2 * ndet))) return -1;
  std::printf("ndet=%lld nsli=%lld nx=%lld ny=%lld\n", ndet, nsli, nx, ny);
  // Thickness images 1 .. nsli and the counts, built aside so that a failed read changes nothing.
  std::vector<std::unique_ptr<immagini>> images;
  for (long long k = 0; k <= nsli; k++) {
    images.push_back(zeroed_image(rows, cols));
    images.back()->set_size(nx * double(header[14]), ny * double(header[15]));
  }
  std::vector<float> values(pixels);
  bool collected = false;  // some detector lies in the band with a weight
  for (long long d = 0; d < ndet; d++)
    for (long long k = 0; k < nsli; k++) {
      record_head h;
      if (!read_record_head(r, h) || !r.get_floats(values.data(), pixels)) return -1;
      std::printf("Read%f %f Nslic=%f (%lld)\n", h.lo, h.hi, h.t, k);
      immagini& im = *images[static_cast<size_t>(k)];
      const double w = record_weight(h, dmin, dmax, weighted, response);
      collected = collected || w != 0;
      add_values(values, w, im.re, rows, cols);
      im.params[29] = static_cast<float>(h.t);
      char name[40];
      std::snprintf(name, sizeof name, "fig_s%lld", k);
      im.set_name(name);
      fill_header(im, header, 29);
    }
  // A band outside every detector would give images of zeros taken for a result.
  if (!collected) {
    std::printf("no detector of %s lies in the band %g to %g mrad with a weight\n", path, dmin * 1000, dmax * 1000);
    return -2;
  }
  immagini& counts = *images.back();
  if (!r.get_floats(values.data(), pixels)) return -1;
  for (int i = 0; i < rows; i++) std::copy(values.data() + static_cast<size_t>(i) * cols, values.data() + static_cast<size_t>(i + 1) * cols, counts.re[i]);
  counts.set_name("counts");
  remove();
  for (auto& im : images) add_image(*im);
  slice_rows = rows;
  slice_cols = cols;
  return 0;
}

// -2 (image unchanged): no detector lies in the window with a weight.
int immagini::read_cube_slice(const char* path, double dmin, double dmax, int index, int weighted,
                              const profili& response) {
  std::printf("about to open %s\n", path);
  stem_cube::reader r(false, 8);
  if (!r.open(path)) {
    std::printf("errore FILE non aperto!!\n");
    return -1;
  }
  long long nx = 0, ny = 0, ndet = 0, nsli = 0;
  if (!read_sizes(r, nx, ny, ndet, nsli, false)) return -1;
  const size_t pixels = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  float header[64];
  if (!r.get_floats(header, 64) || !r.skip_floats(static_cast<size_t>(2 * ndet))) return -1;
  std::printf("ndet=%lld nsli=%lld nx=%lld ny=%lld\n", ndet, nsli, nx, ny);
  // A thickness the cube does not hold would give an image of zeros taken for a result.
  if (index < 0 || index >= nsli) {
    std::printf("%s holds thicknesses 0 to %lld: no thickness %d\n", path, nsli - 1, index);
    return -1;
  }
  immagini result(static_cast<int>(nx), static_cast<int>(ny), 1);
  for (int i = 0; i < result.nx; i++) std::fill(result.re[i], result.re[i] + result.ny, 0.0f);
  std::vector<float> values(pixels);
  float t = 0;
  bool any = false, collected = false;
  for (long long d = 0; d < ndet; d++)
    for (long long k = 0; k < nsli; k++) {
      record_head h;
      if (!read_record_head(r, h) || !r.get_floats(values.data(), pixels)) return -1;
      if (k != index) continue;
      std::printf("Read%f %f Nslic=%f (%lld)\n", h.lo, h.hi, h.t, k);
      const double w = record_weight(h, dmin, dmax, weighted, response);
      collected = collected || w != 0;
      add_values(values, w, result.re, result.nx, result.ny);
      t = static_cast<float>(h.t);
      any = true;
    }
  // A band outside every detector would give an image of zeros taken for a result.
  if (!collected) {
    std::printf("no detector of %s lies in the band %g to %g mrad with a weight\n", path, dmin * 1000, dmax * 1000);
    return -2;
  }
  result.set_size(nx * double(header[14]), ny * double(header[15]));
  if (any) fill_header(result, header, 29);
  result.params[29] = t;
  result.params[31] = static_cast<float>(dmin);
  result.params[32] = static_cast<float>(dmax);
  char name[40];
  std::snprintf(name, sizeof name, "fig_s%d", index);
  result.set_name(name);
  result.x_along_rows = 1;
  *this = result;
  return 0;
}

// -2 (image unchanged): the region holds no pixel of the scan.
int immagini::read_stem_result(const char* path, int left, int top, int right, int bottom, int swapped,
                               int full_region, int width) {
  std::printf("about to open %s\n", path);
  stem_cube::reader r(swapped != 0, width);
  if (!r.open(path)) {
    std::printf("errore FILE non aperto!!\n");
    return -1;
  }
  long long nx = 0, ny = 0, ndet = 0, nsli = 0;
  if (!read_sizes(r, nx, ny, ndet, nsli, false)) return -1;
  const size_t pixels = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  std::printf("nx=%lld ny=%lld\n", ndet, nsli);
  float header[64];
  std::vector<float> table(static_cast<size_t>(2 * ndet));
  if (!r.get_floats(header, 64) || !r.get_floats(table.data(), table.size())) return -1;
  // A region holding no scan pixel would give a map of zeros taken for a result.
  if (!full_region && (std::max(top, 0) >= std::min<long long>(bottom, nx) || std::max(left, 0) >= std::min<long long>(right, ny))) {
    std::printf("the region (rows %d to %d, columns %d to %d) holds no pixel of the %lld x %lld scan of %s\n", top,
                bottom - 1, left, right - 1, nx, ny, path);
    return -2;
  }
  const double first = table.front(), last = table.back();
  immagini result(static_cast<int>(ndet), static_cast<int>(nsli), 1);
  std::printf("ndet=%lld nsli=%lld nx=%lld ny=%lld\n", ndet, nsli, nx, ny);
  std::vector<float> values(pixels);
  double tmax = 0;
  for (long long d = 0; d < ndet; d++) {
    for (long long k = 0; k < nsli; k++) {
      record_head h;
      if (!read_record_head(r, h) || !r.get_floats(values.data(), pixels)) return -1;
      std::printf("Read%f %f Nslic=%f (%lld)\n", h.lo, h.hi, h.t, k);
      tmax = std::max(tmax, h.t);
      double sum = 0;
      long long n = 0;
      for (long long i = 0; i < nx; i++)
        for (long long j = 0; j < ny; j++) {
          if (!full_region && !(i >= top && i < bottom && j >= left && j < right)) continue;
          const float v = values[static_cast<size_t>(i * ny + j)];
          if (v > 5) std::printf("error %f\n", v);
          sum += v;
          n++;
        }
      // A region holding no scan pixel gives 0.
      result.re[d][k] = n > 0 ? static_cast<float>(sum / n) : 0.f;
    }
    fill_header(result, header, 30);
  }
  result.set_name("det vs th");
  // The records count slices; the thickness is that count times the slice thickness (word 7).
  // Rows are detectors, their extent an angle; columns are thicknesses, a length. A cube without a
  // slice thickness gives the columns in slices; an axis without any extent is in pixel units.
  const double thickness = static_cast<double>(header[7]);
  const bool in_angstrom = thickness > 0 && std::isfinite(thickness);
  if (!in_angstrom)
    std::printf("%s has no slice thickness (word 7 = %g): the thicknesses are in slices\n", path, thickness);
  const double columns_extent = in_angstrom ? tmax * thickness : tmax;
  if (last - first > 0 && std::isfinite(last - first))
    result.size_x.set_length(last - first);
  else
    result.size_x.set_pixels();
  if (columns_extent > 0 && std::isfinite(columns_extent))
    result.size_y.set_length(columns_extent);
  else
    result.size_y.set_pixels();
  std::snprintf(result.unit_x, sizeof result.unit_x, "rad");
  std::snprintf(result.unit_y, sizeof result.unit_y, "%s", in_angstrom ? "A" : "slice");
  *this = result;
  return 0;
}
