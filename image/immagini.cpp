// SPDX-License-Identifier: GPL-3.0-or-later
// The image class core: construction, copies, naming, calibration, display state, module settings.
#include "foundation/value_text.h"
#include "image/immagini.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "foundation/alloc2d.h"
#include "foundation/access_record.h"
#include "image/immagini_bitmaps.h"
#include "platform/ui/application.h"

namespace {

// Module-level settings of the image class, with their start values.
int use_fftw = 1;
// Only stored and read here, through set_roi_source and get_roi_source.
int t32_old_version = 0;
// set_zoom stores every non-zero zoom here, and init_fields starts each new image at this value
// capped at 1.0. After set_zoom(2.5) new images open at 1.0; after set_zoom(0.5) they open at 0.5.
double default_zoom = 1.0;
// Slot 3 is the number of colour-scale steps n that place_colour_scale divides the region's width
// by (n + 1). Out-of-range slots are ignored by the setter and read as 0 by the getter.
int colour_scale_options[5] = {2, 0, 0, 5, 8};
int os_mode = 0;
// Raised by each constructor only after its planes exist and lowered by the destructor, so an
// image whose allocation threw is never counted; set_live_images may overwrite it.
int live_images = 0;
// Null until set_tds_cross_section_hook is called; xsect_correction then gives 1.
tds_cross_section_fn tds_hook = nullptr;

// Allocation failure: a reserve is released first so that the message the command guard shows
// has memory to work with, then the failure is thrown as std::bad_alloc; the command that asked is
// ended with a message naming it (platform/ui/command_guard.h), the program goes on. The reserve
// is taken again by the next image made.
char* allocation_reserve = nullptr;

// Installed as the new handler. After the first failure the reserve is null, and a second failure
// deletes nullptr, which does nothing, before throwing again.
void allocation_failed() {
  delete[] allocation_reserve;
  allocation_reserve = nullptr;
  throw std::bad_alloc();
}

// The handler is cleared while the reserve is taken, so a failure there leaves the reserve null
// instead of running allocation_failed.
void install_allocation_handler() {
  if (allocation_reserve == nullptr) {
    std::set_new_handler(nullptr);
    allocation_reserve = new (std::nothrow) char[256 * 1024];
  }
  // After the reserve has been taken again, the handler was cleared above, so this falls through
  // and installs it once more, together with the mallopt settings.
  if (std::get_new_handler() == allocation_failed) return;
  // Planes and pictures of megabytes are made and freed all the time: freed memory stays with the
  // process for the next image instead of going back to the system and faulting in again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // 64 << 20 is 64 MiB and 512 << 20 is 512 MiB: blocks below 64 MiB come from the heap, and the
  // heap is trimmed only when 512 MiB lie free at its top.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  std::set_new_handler(allocation_failed);
}

// Copies at most keep characters, stopping at the first NUL, and always terminates, so dst needs
// keep + 1 bytes; a null src gives an empty string. memmove lets dst and src overlap.
void copy_text(char* dst, const char* src, size_t keep) {
  size_t n = 0;
  if (src != nullptr)
    while (n < keep && src[n] != '\0') n++;
  if (n > 0) std::memmove(dst, src, n);
  dst[n] = '\0';
}

// Built before main and released after it (the dipole fits use them as work images).
immagini scratch_images[2];

}  // namespace

// ---------------------------------------------------------------- construction

void install_image_allocation_handler() { install_allocation_handler(); }

// Zeroes every header slot.
void immagini::clear_header() { std::memset(params, 0, sizeof params); }

// Shared start of every constructor: empty name and date, units "A", zoom taken from default_zoom.
void immagini::init_fields() {
  clear_header();
  name[0] = '\0';
  date_text[0] = '\0';
  std::strcpy(unit_x, "A");
  std::strcpy(unit_y, "A");
  zoom = default_zoom < 1.0 ? default_zoom : 1.0;
}

// Negative sizes become 0, and any type other than 2 becomes 1 (real), so only type 2 gets an
// imaginary plane.
void immagini::allocate_planes(int rows, int columns, int image_type, const char* re_label,
                               const char* im_label) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  image_type = image_type == 2 ? 2 : 1;
  // Both planes are made before anything of the image changes: when one cannot be had the
  // allocator throws and the image keeps its planes and size as they were.
  float** new_re = float2D<float>(rows, columns, re_label);
  float** new_im = nullptr;
  if (image_type == 2) {
    try {
      new_im = float2D<float>(rows, columns, im_label);
    } catch (...) {
      // With a table of 0 rows, free2D does not release the row table itself, so it is deleted
      // here, as release_plane does.
      free2D<float>(rows, new_re);
      if (rows == 0) delete[] new_re;
      throw;
    }
  }
  // The old planes must be released before nx changes, because release_planes frees as many rows
  // as the old nx.
  release_planes();
  nx = rows;
  ny = columns;
  type = image_type;
  // Counts the stored float rows: a complex image of 10 rows stores 20.
  rows_stored = nx * type;
  re = new_re;
  im = new_im;
  // New planes always start at zero.
  for (int i = 0; i < nx; i++) std::memset(re[i], 0, sizeof(float) * static_cast<size_t>(ny));
  if (im != nullptr)
    for (int i = 0; i < nx; i++) std::memset(im[i], 0, sizeof(float) * static_cast<size_t>(ny));
}

namespace {
// Releases a plane of the given rows; a table of 0 rows is released too.
void release_plane(float**& plane, int rows) {
  if (plane == nullptr) return;
  if (rows > 0)
    free2D<float>(rows, plane);
  else
    delete[] plane;
  plane = nullptr;
}
}  // namespace

void immagini::release_planes() {
  release_plane(re, nx);
  release_plane(im, nx);
}

// Leaves the real plane untouched; only the imaginary plane is freed, and the image becomes real.
void immagini::drop_imaginary() {
  release_plane(im, nx);
  type = 1;
  rows_stored = nx;
}

// The default image is 2 x 2 and real, with rows 1 1 and 0 1; it is the only constructor that
// marks the image renderable.
immagini::immagini() {
  // Installed first, so that a failure inside allocate_planes already goes through
  // allocation_failed.
  install_allocation_handler();
  init_fields();
  allocate_planes(2, 2, 1, "immagini", "immagini");
  // Reached only if allocate_planes did not throw; a throwing constructor runs no destructor, so
  // the count stays balanced.
  live_images++;
  re[0][0] = 1.0f;
  re[0][1] = 1.0f;
  re[1][0] = 0.0f;
  re[1][1] = 1.0f;
  renderable = 1;
  reset_roi();
}

// Gives a zero-filled image that is not renderable until something sets the flag.
immagini::immagini(int rows, int columns, int image_type) {
  install_allocation_handler();
  init_fields();
  allocate_planes(rows, columns, image_type, "immagini re", "immagini im");
  live_images++;
  renderable = 0;
  reset_roi();
}

namespace {
// Both tables must have at least rows rows of columns floats.
void copy_plane(float** dst, float* const* src, int rows, int columns) {
  for (int i = 0; i < rows; i++) std::memcpy(dst[i], src[i], sizeof(float) * static_cast<size_t>(columns));
}
}  // namespace

// Starts from init_fields, so whatever is not copied below (for example date_text) keeps its fresh
// value.
immagini::immagini(const immagini& source) {
  install_allocation_handler();
  init_fields();
  allocate_planes(source.nx, source.ny, source.type, "immagini copy", "immagini copy");
  live_images++;
  copy_plane(re, source.re, nx, ny);
  // allocate_planes made an imaginary plane exactly when source.type is 2.
  if (im != nullptr && source.im != nullptr) copy_plane(im, source.im, nx, ny);
  std::memcpy(params, source.params, sizeof(float) * image_header_slots);
  copy_text(name, source.name, image_name_max);
  size_x = source.size_x;
  size_y = source.size_y;
  axis_angle = source.axis_angle;
  copy_display_state(source);
  view_origin[0] = source.view_origin[0];
  view_origin[1] = source.view_origin[1];
  std::memcpy(ref_points, source.ref_points, sizeof ref_points);
  centre[0] = source.centre[0];
  centre[1] = source.centre[1];
  background = source.background;
  renderable = source.renderable;
  // The colour-scale band and where it is drawn go with the pixels that hold it.
  colour_scale_on = source.colour_scale_on;
  std::memcpy(scale_geometry, source.scale_geometry, sizeof scale_geometry);
  copy_bitmaps_from(source, true);
}

// Pointers are nulled after deletion so nothing keeps the freed pictures.
immagini::~immagini() {
  live_images--;
  release_planes();
  delete_image_bitmap(bitmap);
  delete_image_bitmap(overlay_bitmaps[0]);
  delete_image_bitmap(overlay_bitmaps[1]);
  bitmap = overlay_bitmaps[0] = overlay_bitmaps[1] = nullptr;
  renderable = 0;
}

// Takes the source's picture (or none) and the overlay pictures whose flags are set here.
void immagini::copy_bitmaps_from(const immagini& source, bool include_picture) {
  // On self-copy the picture must not be deleted before it is cloned from itself.
  if (&source == this) return;
  if (include_picture) {
    delete_image_bitmap(bitmap);
    bitmap = clone_image_bitmap(source.bitmap);
    bitmap_window = source.bitmap_window;  // the planes and display state are the source's
  }
  // Overlay picture k goes with overlay_flags[k + 1]; a picture whose flag is not 1 keeps this
  // image's current one.
  for (int k = 0; k < 2; k++) {
    if (overlay_flags[k + 1] != 1) continue;
    delete_image_bitmap(overlay_bitmaps[k]);
    overlay_bitmaps[k] = clone_image_bitmap(source.overlay_bitmaps[k]);
  }
}

// The planes are always made anew, even at the same size; a failed allocation throws from
// allocate_planes before the planes change.
immagini& immagini::assign(const immagini& source) {
  view_origin[0] = source.view_origin[0];
  view_origin[1] = source.view_origin[1];
  if (&source == this) return *this;
  allocate_planes(source.nx, source.ny, source.type, "immagini =", "immagini =");
  copy_plane(re, source.re, nx, ny);
  if (im != nullptr && source.im != nullptr) copy_plane(im, source.im, nx, ny);
  copy_fields_from(source);
  return *this;
}

// Moves the planes without copying: the source is left 0 x 0 with null planes, while its name,
// header and other fields stay and are copied here as well.
immagini& immagini::take(immagini& source) {
  view_origin[0] = source.view_origin[0];
  view_origin[1] = source.view_origin[1];
  if (&source == this) return *this;
  release_planes();
  re = source.re;
  im = source.im;
  nx = source.nx;
  ny = source.ny;
  type = source.type;
  rows_stored = source.rows_stored;
  source.re = source.im = nullptr;
  source.nx = source.ny = source.rows_stored = 0;
  copy_fields_from(source);
  return *this;
}

// What assign copies besides the planes.
void immagini::copy_fields_from(const immagini& source) {
  size_x = source.size_x;
  size_y = source.size_y;
  axis_angle = source.axis_angle;
  copy_display_state(source);
  copy_text(name, source.name, image_name_max);
  std::memcpy(params, source.params, sizeof(float) * image_header_slots);
  std::memcpy(ref_points, source.ref_points, sizeof ref_points);
  copy_bitmaps_from(source, true);
  background = source.background;
  centre[0] = source.centre[0];
  centre[1] = source.centre[1];
}

// A full assign, except that the target keeps its own axis_angle and header slots from 64 upward.
void copy_immagini(immagini& target, const immagini& source) {
  if (&target == &source) return;
  double angle = target.axis_angle;
  // The slots above 64 are saved before assign overwrites the whole header and are put back after
  // it.
  float upper_header[image_header_slots - 64];
  std::memcpy(upper_header, target.params + 64, sizeof upper_header);
  target.assign(source);
  target.axis_angle = angle;
  std::memcpy(target.params + 64, upper_header, sizeof upper_header);
  // assign already copied the name with image_name_max; this copies it again, bounded by the
  // target's buffer.
  copy_text(target.name, source.name, sizeof target.name - 1);
}

// Does nothing unless rows, columns and type all match. It copies pixels, display state and name;
// header, calibration and pictures stay as they were.
void immagini::copy_same_size(const immagini& source) {
  if (nx != source.nx || ny != source.ny || type != source.type) return;
  if (&source == this) return;
  copy_plane(re, source.re, nx, ny);
  if (im != nullptr && source.im != nullptr) copy_plane(im, source.im, nx, ny);
  copy_display_state(source);
  copy_text(name, source.name, image_name_max);
}

// ---------------------------------------------------------------- naming and header

int immagini::set_name(const char* text) {
  copy_text(name, text, image_name_max);
  return 0;
}

// buffer must hold strlen(name) + 1 bytes.
int immagini::get_name(char* buffer) const {
  std::memcpy(buffer, name, std::strlen(name) + 1);
  return 0;
}

// A slot outside 0 .. image_param_slots - 1 is ignored, yet it is still returned.
int immagini::set_param(float value, int slot) {
  if (slot >= 0 && slot < image_param_slots) params[slot] = value;
  return slot;
}

// Any slot out of range reads as 0.
float immagini::get_param(int slot) const {
  return slot >= 0 && slot < image_param_slots ? params[slot] : 0.0f;
}

// ---------------------------------------------------------------- dimensions

void immagini::get_dims(int& rows, int& columns, int& image_type) const {
  rows = nx;
  columns = ny;
  image_type = type;
}

// Prints only the first mismatch, checking rows, then columns, then type; 1 means all three match.
int immagini::same_dims(const immagini& other) const {
  if (nx != other.nx) {
    std::printf("Nx wrong %d != %d \n", nx, other.nx);
    return 0;
  }
  if (ny != other.ny) {
    std::printf("Ny wrong %d != %d \n", ny, other.ny);
    return 0;
  }
  if (type != other.type) {
    std::printf("Ny wrong %d != %d \n", type, other.type);
    return 0;
  }
  return 1;
}

// n & (n - 1) clears the lowest set bit, so it is 0 only for a single bit: 256 & 255 = 0, 384 &
// 383 = 256. n > 0 excludes 0.
bool immagini::is_pow2() const {
  auto pow2 = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  return pow2(nx) && pow2(ny);
}

// ---------------------------------------------------------------- calibration

void immagini::get_size(double& x, double& y) const {
  x = size_x;
  y = size_y;
}

void immagini::set_size(double x, double y) {
  size_x = x;
  size_y = y;
}

void immagini::get_size_angle(double& x, double& y, double& angle) const {
  x = size_x;
  y = size_y;
  angle = axis_angle;
}

void immagini::set_size_angle(double x, double y, double angle) {
  size_x = x;
  size_y = y;
  axis_angle = angle;
}

// Example: a length of 20 becomes 0.05.
void immagini::invert_size() {
  // Pixel units have no reciprocal length: they stay as they are.
  if (!size_x.in_pixels()) size_x = 1.0 / size_x;
  if (!size_y.in_pixels()) size_y = 1.0 / size_y;
}

// flag 0 gives the length per row (size_x / nx), any other flag the length per column. With size_x
// 10 and nx 512 that is about 0.0195.
double immagini::pixel_size(int flag) const { return flag == 0 ? size_x / nx : size_y / ny; }

// centre[0] is a column position (centre_at_middle sets it from ny), so it scales with size_y /
// ny, and centre[1] with size_x / nx.
double immagini::centre_to_length(int index) const {
  return index == 0 ? centre[0] / ny * size_y : centre[1] / nx * size_x;
}

// Integer halves first: with nx = 5, ny = 8 and offset 0.5, centre[0] = 4.5 and centre[1] = 2.5.
void immagini::centre_at_middle(double offset) {
  centre[0] = static_cast<float>(ny / 2 + offset);
  centre[1] = static_cast<float>(nx / 2 + offset);
}

// Truncates toward zero. Index 1 uses size_x over nx; any other index uses size_y over ny.
int immagini::length_to_pixel(double length, int index) const {
  if (index == 1) return static_cast<int>(length / size_x * nx);
  return static_cast<int>(length / size_y * ny);
}

double immagini::length_to_pixel_f(double length, int index) const {
  return index == 1 ? length / size_x * nx : length / size_y * ny;
}

// An empty image or a size below 1e-20 gives 1.0. The centre is subtracted only when centre_flag
// is 1 and the image is centred, and the difference is truncated. With nx 512, size_x 10,
// centre[1] 256 and pixel 300, p = 44, giving 44 / 512 * 10 = 0.859.
float immagini::pixel_to_length(int pixel, int index, int centre_flag) const {
  if (nx == 0 || ny == 0 || std::fabs(size_x) < 1e-20 || std::fabs(size_y) < 1e-20) return 1.0f;
  if (index == 1) {
    int p = centre_flag == 1 && centred ? static_cast<int>(pixel - centre[1]) : pixel;
    return static_cast<float>(static_cast<double>(p) / nx * size_x);
  }
  int p = centre_flag == 1 && centred ? static_cast<int>(pixel - centre[0]) : pixel;
  return static_cast<float>(static_cast<double>(p) / ny * size_y);
}

// Like pixel_to_length, but the position keeps its fraction and the sizes are not checked.
float immagini::pixel_to_length_centred(double position, int index, int centre_flag) const {
  if (nx == 0 || ny == 0) return 1.0f;
  if (index == 1) {
    double p = centre_flag == 1 && centred ? position - centre[1] : position;
    return static_cast<float>(p / nx * size_x);
  }
  double p = centre_flag == 1 && centred ? position - centre[0] : position;
  return static_cast<float>(p / ny * size_y);
}

// ---------------------------------------------------------------- other core operations

void set_tds_cross_section_hook(tds_cross_section_fn f) { tds_hook = f; }

// Returns 1 when slot 8 or 19 is zero or when no hook is set. Otherwise it returns b / a, where b
// and a come from two hook calls whose triples differ only in their last entry: slot 32 for b, the
// band limit lambda * 2 / (3 * slot 8) for a.
double immagini::xsect_correction() const {
  if (params[8] == 0.0f || params[19] == 0.0f) return 1.0;
  if (tds_hook == nullptr) {
    std::printf("no cross-section routine: correction factor 1\n");
    return 1.0;
  }
  double lambda = params[19];
  double band_limit = (1.0 / params[8]) * lambda * 2.0 / 3.0;
  double total = 0.0;
  double a = 0.0, b = 0.0;
  // Slots 31 and 32 and the band limit are angles in radians; the cross section takes mrad.
  const double band_a[3] = {0.0, params[31] * 1000.0, band_limit * 1000.0};
  const double band_b[3] = {0.0, params[31] * 1000.0, params[32] * 1000.0};
  tds_hook(31, a, total, band_a);
  tds_hook(31, b, total, band_b);
  // A band limit beyond slot 32 makes a equal to b, so the factor is 1.
  if (band_limit > params[32]) a = b;
  if (a == 0.0) {
    std::printf("correction factor undefined (empty band): 1\n");
    return 1.0;
  }
  std::printf("correction factor= %f\n", b / a);
  return b / a;
}

namespace {
// Radius row of the body of revolution for the in-plane offsets i, j.
int revolution_row(int i, int j, int nx) {
  // The distance, truncated and clamped to the last row: (3, 4) gives 5, and (-nx, -nx) gives nx *
  // sqrt 2, clamped to nx - 1.
  int r = static_cast<int>(std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j));
  return r >= nx ? nx - 1 : r;
}
}  // namespace

// Writes one line "i j k value" for every i, j in [-nx, nx) and each column k, so (2 nx)^2 * ny
// lines in all; -1 if the file cannot be created.
int immagini::write_revolution_points(const char* path) const {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::printf("cannot create %s\n", path);
    return -1;
  }
  for (int i = -nx; i < nx; i++)
    for (int j = -nx; j < nx; j++)
      for (int k = 0; k < ny; k++) {
        // The value as it is (cut to an integer, values below 1 were all 0).
        std::fprintf(f, "%d %d %d %s\n", i, j, k, value_text(re[revolution_row(i, j, nx)][k]).c_str());
      }
  std::fclose(f);
  return 0;
}

// For each column k, a "#k" block of 2 nx lines (j), each with 2 nx values (i), taken from the
// same radius rows as write_revolution_points.
int immagini::write_revolution_slices(const char* path) const {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::printf("cannot create %s\n", path);
    return -1;
  }
  for (int k = 0; k < ny; k++) {
    std::fprintf(f, "#%d\n", k);
    for (int j = -nx; j < nx; j++) {
      for (int i = -nx; i < nx; i++) {
        std::fprintf(f, "%s ", value_text(re[revolution_row(i, j, nx)][k]).c_str());
      }
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
  return 0;
}

// Slots 0 to 4; anything else gives -1.
int immagini::get_overlay_flag(int i) const { return i >= 0 && i < 5 ? overlay_flags[i] : -1; }

// ---------------------------------------------------------------- display state

int immagini::toggle_contrast_auto() {
  // Switches between AUTO (1) and FULL (0); from MAN (2) it goes to AUTO.
  contrast_mode = contrast_mode == 1 ? 0 : 1;
  return contrast_mode;
}

void immagini::set_contrast_window(float low, float high) {
  contrast_mode = 2;
  window_low = low;
  window_high = high;
}

// Centre 100 and width 40 give the window 80 to 120.
void immagini::set_contrast_centre_width(float centre_value, float width) {
  contrast_mode = 2;
  window_low = centre_value - width / 2;
  window_high = centre_value + width / 2;
}

int immagini::get_contrast_window(float& low, float& high) const {
  low = window_low;
  high = window_high;
  return contrast_mode;
}

// buffer needs at least 5 bytes ("AUTO", "swap"); an unknown which gives an empty string. The
// component letter shows only for a complex image with a component from 0 to 4.
const char* immagini::status_text(char* buffer, int which) const {
  const char* text = "";
  switch (which) {
    case 0: text = contrast_mode == 0 ? "FULL" : contrast_mode == 1 ? "AUTO" : "MAN"; break;
    case 1: text = log_display == 1 ? "l" : " "; break;
    case 2: {
      static const char* const letters[5] = {"r", "i", "m", "p", "I"};
      text = type == 2 && component >= 0 && component < 5 ? letters[component] : " ";
      break;
    }
    case 3: text = centred == 1 ? "swap" : "    "; break;
    default: break;
  }
  std::strcpy(buffer, text);
  return buffer;
}

// which 0 is the x bar, any other value the y bar; the bar box is placed only when the bar is
// switched on.
int immagini::toggle_scale_bar(int which) {
  unsigned char& flag = which == 0 ? scale_bar_x : scale_bar_y;
  flag = flag ? 0 : 1;
  if (flag) place_scale_bar(which == 0 ? 0 : 1);
  return flag;
}

int immagini::toggle_colour_map() {
  colour_map_on = colour_map_on ? 0 : 1;
  return colour_map_on;
}

int immagini::toggle_colour_scale() {
  colour_scale_on = colour_scale_on ? 0 : 1;
  if (colour_scale_on) place_colour_scale();
  return colour_scale_on;
}

// 20 rows of n columns whose pixel value is its column index, 0 to n - 1; a negative n gives 0
// columns. zoom is set directly, so default_zoom is kept.
void immagini::make_ramp(int n) {
  allocate_planes(20, n, 1, "ramp", "ramp");
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] = static_cast<float>(j);
  zoom = 1.0;
  colour_map_on = 1;
  reset_roi();
}

// Any value other than 1 switches to 1.
int immagini::toggle_centred() {
  centred = centred == 1 ? 0 : 1;
  return centred;
}

// The whole image: all ny columns across and all nx rows down.
void immagini::reset_roi() { roi_ = image_rect{0, 0, std::max(ny, 0), std::max(nx, 0)}; }

void immagini::roi_without_border() { roi_ = image_rect{0, 0, std::max(ny - 1, 0), std::max(nx - 1, 0)}; }

// An empty or inverted region gives the whole image; otherwise every edge is clamped into it. On
// 512 x 512, {-5, 10, 600, 300} becomes {0, 10, 512, 300}.
image_rect immagini::roi_pixels() const {
  access_record::region(this);
  const int columns = std::max(ny, 0), rows = std::max(nx, 0);
  if (roi_.right <= roi_.left || roi_.bottom <= roi_.top) return image_rect{0, 0, columns, rows};
  image_rect r;
  r.left = std::clamp(roi_.left, 0, columns);
  r.top = std::clamp(roi_.top, 0, rows);
  r.right = std::clamp(roi_.right, r.left, columns);
  r.bottom = std::clamp(roi_.bottom, r.top, rows);
  return r;
}

// The region scaled by zoom and truncated; any k other than 0 or 1 is ignored.
void immagini::place_scale_bar(int k) {
  if (k < 0 || k > 1) return;
  bar_boxes[k] = image_rect{static_cast<int>(roi().left * zoom), static_cast<int>(roi().top * zoom),
                            static_cast<int>(roi().right * zoom), static_cast<int>(roi().bottom * zoom)};
}

// With a 512 x 512 region, zoom 1 and n = 5: entry 2 = 512 / 6 * 0.8 = 68, entry 5 = 17, entries 3
// and 4 = 512 * 5 / 11 = 232.
void immagini::place_colour_scale() {
  int n = colour_scale_options[3];
  double w = roi().right - roi().left;
  double h = roi().bottom - roi().top;
  scale_geometry[0] = static_cast<int>(roi().left * zoom);
  scale_geometry[1] = static_cast<int>(zoom * roi().top);
  scale_geometry[2] = static_cast<int>(w * zoom / (n + 1) * 0.8);
  scale_geometry[3] = static_cast<int>(h * zoom * 5.0 / 11.0);
  scale_geometry[4] = scale_geometry[3];
  scale_geometry[5] = static_cast<int>(w * zoom / (n + 1) * 0.2);
}

// Zero means 1; every call also sets default_zoom, which new images take capped at 1.
void immagini::set_zoom(double z) {
  zoom = z == 0.0 ? 1.0 : z;
  default_zoom = zoom;
}

void immagini::copy_calibration(const immagini& other) {
  size_x = other.size_x;
  size_y = other.size_y;
}

// Self-copy is skipped; calibration, pixels and the contrast window limits stay as they are.
void immagini::copy_display_state(const immagini& other) {
  if (&other == this) return;
  roi_ = other.roi_;
  contrast_mode = other.contrast_mode;
  centred = other.centred;
  x_along_rows = other.x_along_rows;
  component = other.component;
  log_display = other.log_display;
  colour_map_on = other.colour_map_on;
  zoom = other.zoom;
  std::memcpy(unit_x, other.unit_x, sizeof unit_x);
  std::memcpy(unit_y, other.unit_y, sizeof unit_y);
  std::memcpy(overlay_flags, other.overlay_flags, sizeof overlay_flags);
}

// ---------------------------------------------------------------- module settings

void immagini::set_fftw(int value) { use_fftw = value; }
int immagini::get_fftw() { return use_fftw; }
void immagini::set_roi_source(int value) { t32_old_version = value; }
int immagini::get_roi_source() { return t32_old_version; }

// Slots outside 0 to 4 are ignored.
void set_colour_scale_option(int value, int slot) {
  if (slot >= 0 && slot < 5) colour_scale_options[slot] = value;
}
int get_colour_scale_option(int slot) { return slot >= 0 && slot < 5 ? colour_scale_options[slot] : 0; }
void set_os_mode(int mode) { os_mode = mode; }
// The main window's option, copied here by set_os_mode: a read of the options.
int get_os_mode() {
  access_record::options(false);
  return os_mode;
}
double get_default_zoom() { return default_zoom; }
int get_live_images() { return live_images; }
// Overwrites the count kept by the constructors and destructor.
void set_live_images(int count) { live_images = count; }
// Index 0 gives the first work image; any other index gives the second.
immagini& scratch_image(int i) { return scratch_images[i == 0 ? 0 : 1]; }
