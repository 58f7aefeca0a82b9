// SPDX-License-Identifier: GPL-3.0-or-later
// The T32 image file (File > Open / Save ".tif"): preview, float image and header slots 0-63 in one TIFF.
// A complex image travels as one float image twice as wide: real rows, then imaginary rows.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/axis_units.h"
#include "foundation/text_utils.h"
#include "image/immagini.h"
#include "image/tiff_layer.h"
#include "platform/ui/application.h"

namespace {

// Header slots (blank in the label table) that carry the units of the axes.
constexpr int t32_unit_x_slot = 57;
constexpr int t32_unit_y_slot = 58;
// Blank header slots that carry the centre (column, row) in pixels, and the slot that says they do
// (image_record_slot): a whole number whose bit 1 says the centre is recorded and bit 2 that the
// image is in pixel units (no calibration, whatever slots 14 and 15 read); its other bits are the
// image's own (image_record_values_plus_one). Any value without bit 1 (older files, files from
// elsewhere): no record, the centre at the origin.
constexpr int t32_centre_column_slot = 20;
constexpr int t32_centre_row_slot = 23;
constexpr int t32_record_slot = image_record_slot;

// The bits of the record slot: a whole number 0..63, else none.
int record_bits(float v) { return v >= 0 && v < 64 && v == std::floor(v) ? static_cast<int>(v) : 0; }

// Integer part of a header slot, 0 for a value that is not a number or does not fit an int.
int truncated(float v) {
  if (!(std::fabs(v) < 2147483520.0f)) return 0;
  return static_cast<int>(v);
}

// Faults in the freshly allocated rows with one call, before the reader fills them a sample at a
// time across the rows: a page fault per page costs far more than the read itself. Only the span
// the rows occupy is touched, and only when they lie close together; it is a hint and may fail.
void prefault_rows(float** rows, int count, int length) {
#ifdef MADV_POPULATE_WRITE
  if (count < 1 || length < 1) return;
  const std::uintptr_t row_bytes = static_cast<std::uintptr_t>(length) * sizeof(float);
  std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(rows[0]), hi = lo + row_bytes;
  for (int i = 1; i < count; i++) {
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(rows[i]);
    lo = std::min(lo, p);
    hi = std::max(hi, p + row_bytes);
  }
  if (hi - lo > 2 * row_bytes * static_cast<std::uintptr_t>(count)) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = lo & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), hi - start, MADV_POPULATE_WRITE);
#else
  (void)rows, (void)count, (void)length;
#endif
}

// Room for a large image's rows at the top of the heap, mapped before the rows are made: the heap
// grows once by the whole size, in huge pages where the system gives them, and is faulted in with
// one call. Touched page by page, 64 MiB of fresh memory costs several times the read itself (a
// fault and a translation miss per 4 KiB page). glibc only; a hint that may do nothing. Returns true
// when the heap's top padding was raised: restore_heap_pad() is then due once the rows are made.
bool prepare_heap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t huge = std::size_t{2} << 20;
  if (bytes < 4 * huge || bytes > (std::size_t{1} << 30)) return false;
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes + 2 * huge)) != 1) return false;
  // Blocks from the top until it runs out and the heap grows by the padding (the top holds at most a
  // few hundred KiB beyond the padding in force before).
  std::vector<void*> probes;
  probes.reserve(64);
  while (probes.size() < 64 && reinterpret_cast<std::uintptr_t>(sbrk(0)) == before) {
    void* p = std::malloc(64 << 10);
    if (p == nullptr) break;
    probes.push_back(p);
  }
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  for (void* p : probes) std::free(p);  // back into the top; the padding keeps the heap from shrinking
  if (after < before + bytes) return true;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (before + page - 1) & ~(page - 1);
  const std::uintptr_t huge_start = (before + huge - 1) & ~(huge - 1), huge_end = after & ~(huge - 1);
  if (huge_end > huge_start) madvise(reinterpret_cast<void*>(huge_start), huge_end - huge_start, MADV_HUGEPAGE);
  madvise(reinterpret_cast<void*>(start), std::min<std::uintptr_t>(after - start, bytes), MADV_POPULATE_WRITE);
  return true;
#else
  (void)bytes;
  return false;
#endif
}

// The heap's top padding back at glibc's default, so that freed memory goes back to the system again.
void restore_heap_pad() {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
  mallopt(M_TOP_PAD, 128 * 1024);
#endif
}

}  // namespace

void immagini::write_t32(const char* path) {
  std::printf("saving ...\n");
  if (type == 2) {
    // A complex image carries the extrema of each plane: slots 1 and 3 scale the preview's real
    // half, slots 2 and 4 its imaginary half (the display window belongs to one component only,
    // and a header taken over from another image may hold stale values).
    float re_lo = re[0][0], re_hi = re[0][0], im_lo = im[0][0], im_hi = im[0][0];
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        re_lo = std::min(re_lo, re[i][j]);
        re_hi = std::max(re_hi, re[i][j]);
        im_lo = std::min(im_lo, im[i][j]);
        im_hi = std::max(im_hi, im[i][j]);
      }
    params[1] = re_hi;
    params[2] = im_hi;
    params[3] = re_lo;
    params[4] = im_lo;
  } else {
    if (params[1] == 0.0f) params[1] = window_high;
    if (params[2] == 0.0f) params[2] = window_high;
    if (params[3] == 0.0f) params[3] = window_low;
    if (params[4] == 0.0f) params[4] = window_low;
  }
  if (std::fabs(params[1] - params[3]) < 1e-20) params[1] = params[3] + 1.0f;
  if (std::fabs(params[2] - params[4]) < 1e-20) params[2] = params[4] + 1.0f;
  if (params[7] == 0.0f) params[7] = 1.9f;
  if (params[8] == 0.0f) params[8] = 1.0f;
  params[14] = static_cast<float>(size_x / nx);
  params[15] = static_cast<float>(size_y / ny);
  // The units of the axes as codes (0 angstrom, 1 1/A, then nm, mrad and the others of
  // axis_units). A unit without a code is named on the console: the axis reopens in angstrom.
  const auto unit_code = [path](const char* unit, const char* axis) {
    const int code = axis_units::code_of(unit);
    if (code >= 0) return static_cast<float>(code);
    std::printf("%s: the unit \"%s\" of the %s axis has no place in a T32 file: it reopens in A\n", path, unit, axis);
    return 0.0f;
  };
  params[t32_unit_x_slot] = unit_code(unit_x, "x");
  params[t32_unit_y_slot] = unit_code(unit_y, "y");
  params[60] = static_cast<float>(roi_.left);
  params[61] = static_cast<float>(roi_.right);
  params[62] = static_cast<float>(roi_.top);
  params[63] = static_cast<float>(roi_.bottom);
  params[t32_centre_column_slot] = centre[0];
  params[t32_centre_row_slot] = centre[1];
  params[t32_record_slot] =
      static_cast<float>((record_bits(params[t32_record_slot]) & ~3) | 1 | (in_pixel_units() ? 2 : 0));

  // The stacked rows point into the planes: nothing is copied.
  std::vector<float*> stacked(static_cast<std::size_t>(nx) * static_cast<std::size_t>(type));
  for (int i = 0; i < nx; i++) {
    stacked[static_cast<std::size_t>(i)] = re[i];
    if (type == 2) stacked[static_cast<std::size_t>(nx + i)] = im[i];
  }
  std::printf(" point 1\n");
  const int rc = tcreateFloatPixFile(path, stacked.data(), nx * type, ny, type, params);
  if (rc != 1) {
    char text[64];
    std::snprintf(text, sizeof text, "error %d while writing tif", rc);
    Application.message_box(text, "guarda", ui::mbOk);
  } else if (type == 2) {
    // A T32 file holds both planes of a complex image: the console says so, with their ranges.
    std::printf("%s: complex, both planes written: real plane from %g to %g, imaginary plane from %g to %g\n", path,
                static_cast<double>(params[3]), static_cast<double>(params[1]), static_cast<double>(params[4]),
                static_cast<double>(params[2]));
  }
  std::printf("saved  ...\n");
}

int immagini::read_t32(const char* path) {
  if (const int rc = topenFloat(path); rc != 1) {
    // Say why: no such file, not a TIFF, or a TIFF without a float image (bits and sample format).
    const std::string why = rc == -5 ? tiff_directory_reason(true)
                            : rc == -1 ? std::string("the file cannot be opened")
                                       : std::string("not a TIFF file or a directory is unreadable");
    tclose();
    Application.message_box("errore apertura file: " + why, "guarda", ui::mbOk);
    return 1;
  }
  std::uint32_t width = 0, length = 0;
  int bits[3], samples = 0;
  tget_info(&width, &length, bits, &samples);
  auto refuse = [&](const char* fallback = "") {
    std::string why = tiff_directory_reason(true);
    if (why.empty()) why = fallback;
    tclose();
    Application.message_box("This is not a T32 special tiff file !!!" + (why.empty() ? "" : " (" + why + ")"),
                            "guarda", ui::mbOk);
    return 1;
  };
  // The float image must be present in the file before room is made for it.
  if (width == 0 || length == 0 || width > 0x7FFFFFFFu || length > 0x7FFFFFFFu ||
      !tiff_image_fits(width, length, 4))
    return refuse();

  const int w = static_cast<int>(width), l = static_cast<int>(length);
  const bool padded = prepare_heap(static_cast<std::size_t>(width) * (static_cast<std::size_t>(length) * 4 + 32));
  float** values = float2D<float>(w, l, "read_t32");
  if (padded) restore_heap_pad();
  prefault_rows(values, w, l);
  float header[image_param_slots];
  std::memcpy(header, params, sizeof header);
  char date[20];
  int npix = 0;
  const int rc = treadFloatPix(values, w, l, &npix, date, header);
  const int file_type = truncated(std::floor(header[0] + 0.5f)) == 1 ? 1 : 2;
  if (rc != 1 || (file_type == 2 && (w < 2 || w % 2 != 0))) {
    free2D<float>(w, values);
    return refuse(
        rc == 3 ? (std::string("a float image without the parameter block; ") + tiff_readers_note()).c_str()
        : rc == 1 ? "a complex image whose real and imaginary halves differ in width"
                  : "");
  }

  // Only now does the image change.
  float** new_re = values;
  float** new_im = nullptr;
  int rows = w;
  if (file_type == 2) {
    rows = w / 2;
    // Row tables in the allocator's form (new[]), so that free2D releases them.
    new_re = new float*[static_cast<std::size_t>(rows)];
    new_im = new float*[static_cast<std::size_t>(rows)];
    for (int i = 0; i < rows; i++) {
      new_re[i] = values[i];
      new_im[i] = values[rows + i];
      values[i] = nullptr;
      values[rows + i] = nullptr;
    }
    free2D<float>(w, values);  // the rows were handed over; an odd last row is released here
  }
  take_planes(new_re, new_im, rows, l, file_type);
  std::memcpy(params, header, sizeof params);
  std::memcpy(date_text, date, 20);
  date_text[19] = '\0';
  renderable = 1;
  tclose();
  centred = 0;
  x_along_rows = 1;  // the file's x direction runs over the image's rows

  std::snprintf(name, image_name_max + 1, "%s", path);
  strip_path(name);
  // A pixel size that is not above 0 (a file from elsewhere without one) leaves that axis in pixels,
  // rather than an extent of 0 that a transform would turn into an infinite one.
  const auto pixel_size = [this](int slot, const char* axis) {
    const double d = params[slot];
    if (d > 0 && std::isfinite(d)) return d;
    std::printf("%s: no pixel size along %s (slot %d = %g): the axis is in pixels\n", name, axis, slot, d);
    return 1.0;
  };
  size_x.set_length(nx * pixel_size(14, "x"));
  size_y.set_length(ny * pixel_size(15, "y"));
  // Only a whole code names a unit; anything else (a file from elsewhere) is angstrom.
  const auto unit_in = [this](int slot) {
    const float code = params[slot];
    return axis_units::unit_of(code == std::floor(code) ? truncated(code) : 0);
  };
  std::strcpy(unit_x, unit_in(t32_unit_x_slot));
  std::strcpy(unit_y, unit_in(t32_unit_y_slot));
  const int record = record_bits(params[t32_record_slot]);
  centre[0] = centre[1] = 0.0f;
  if (record & 1) {
    const float c0 = params[t32_centre_column_slot], c1 = params[t32_centre_row_slot];
    if (std::isfinite(c0) && std::isfinite(c1)) {
      centre[0] = c0;
      centre[1] = c1;
    }
    if (record & 2) set_pixel_units();
  }
  const int source = get_roi_source();
  const int k = source == 1 ? 34 : source == 2 ? 44 : 60;
  roi_.left = truncated(params[k]);
  roi_.right = truncated(params[k + 1]);
  roi_.top = truncated(params[k + 2]);
  roi_.bottom = truncated(params[k + 3]);
  if (params[35] - params[34] > 0 && params[37] - params[36] > 0) overlay_flags[4] = 1;
  return 0;
}
