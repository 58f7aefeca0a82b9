// SPDX-License-Identifier: GPL-3.0-or-later
// 8- and 16-bit TIFF images (File > OpenExpImage and Save Image ".tif"): camera files in, scaled export out.
// TIFF scanlines are image rows; a complex image is exported as its real rows followed by its imaginary rows.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/text_utils.h"
#include "image/axis_units.h"
#include "image/immagini.h"
#include "image/operand_check.h"
#include "image/tiff_layer.h"
#include "image/tiff_state.h"
#include "platform/ui/application.h"

namespace {
// Largest pixel, in angstrom, taken as a calibration from a resolution in pixels per centimetre
// (10 um): coarser ones are printing resolutions (600 dpi is 4.2e5 A per pixel, 72 dpi 3.5e6).
constexpr double tiff_largest_calibrated_pixel = 1e5;
// Values of the image (both planes) that are NaN or infinite.
}  // namespace

int immagini::read_tiff_int(const char* path) {
  if (const int rc = topen(path); rc != 1) {
    tclose();
    char text[120];
    std::snprintf(text, sizeof text, "errore apertura file: %s",
                  rc == -1 ? "the file cannot be opened" : "not a TIFF file or its directory is unreadable");
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  std::uint32_t width = 0, length = 0;
  int bits[3], samples = 0;
  tget_info(&width, &length, bits, &samples);
  const int bytes = bits[0] == 16 ? 2 : 1;
  // The code of the failing step, and why when the file's layout says it (bits, compression, format).
  auto fail = [&](int code) {
    std::string why = tiff_directory_reason(false);
    if (why.empty()) why = tiff_layout_reason(bytes);
    tclose();
    char text[512];
    std::snprintf(text, sizeof text, "error %d in reading damned file%s%s", code, why.empty() ? "" : ": ",
                  why.c_str());
    Application.message_box(text, "guarda", ui::mbOk);
    return 2;
  };
  // The pixels must be in the file before room is made for them.
  if (width == 0 || length == 0 || width > 0x7FFFFFFFu || length > 0x7FFFFFFFu ||
      !tiff_image_fits(width, length, bytes))
    return fail(-5);
  const int w = static_cast<int>(width), l = static_cast<int>(length);
  int** work = float2D<int>(l, w, "read_tiff_int");
  const int rc = treadPix(work);
  if (rc != 1) {
    free2D<int>(l, work);
    return fail(rc);
  }
  float** plane = float2D<float>(l, w, "read_tiff_int re");
  for (int i = 0; i < l; i++)
    for (int j = 0; j < w; j++) plane[i][j] = static_cast<float>(work[i][j]);
  free2D<int>(l, work);
  // Only the first page is read: a file of several says so.
  if (const int pages = tiff_page_count(); pages > 1)
    std::printf("%s holds %d pages: page 1 of %d (%d x %d) read\n", path, pages, pages, w, l);
  // The resolutions (pixels per unit along the width, the columns, and the length, the rows).
  const auto ratio = [](const std::uint32_t r[2]) { return r[1] != 0 ? static_cast<double>(r[0]) / r[1] : 0.0; };
  const double per_column = ratio(tiff_detail::tiff_state.x_resolution), per_row = ratio(tiff_detail::tiff_state.y_resolution);
  const int unit = tiff_detail::tiff_state.resolution_unit;
  tclose();
  take_planes(plane, nullptr, l, w, 1);
  tiff_bits_per_sample = bits[0];
  std::snprintf(name, image_name_max + 1, "%s", path);
  strip_path(name);
  size_x = nx;
  size_y = ny;
  if (per_column > 0 && per_row > 0 && std::isfinite(per_column) && std::isfinite(per_row)) {
    const double column_pixel = 1e8 / per_column, row_pixel = 1e8 / per_row;  // angstrom, for centimetres
    if (unit == 3 && column_pixel <= tiff_largest_calibrated_pixel && row_pixel <= tiff_largest_calibrated_pixel) {
      // A microscope calibration in pixels per centimetre.
      size_x = nx * row_pixel;
      size_y = ny * column_pixel;
    } else {
      // Any other resolution (a printing resolution) gives only the shape of the pixels: the
      // columns keep pixel units.
      size_x = nx * (per_column / per_row);
    }
  }
  return 0;
}

void immagini::write_tiff_int(const char* path, int bits, int mode) const {
  // The rescaling modes divide by the display window: a window that gives no positive scale would
  // write every pixel at one clipped level.
  if (mode == 1 && !(window_high > 0.0f)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "\"rescale max\" needs a display window whose maximum is above 0 (it is %g): nothing written",
                  static_cast<double>(window_high));
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  if (mode == 2 && !(window_high > window_low)) {
    Application.message_box("\"rescale max and min\" needs a display window whose maximum is above its minimum: "
                            "nothing written",
                            "guarda", ui::mbOk);
    return;
  }
  // A value that is not a finite number has no integer level: refused before anything is written.
  if (const std::string what = not_finite_values(*this); !what.empty()) {
    char text[300];
    std::snprintf(text, sizeof text, "%s: %s, which an integer TIFF file cannot hold: nothing written", path,
                  what.c_str());
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  double scale = 1.0, offset = 0.0;
  const double full = std::ldexp(1.0, bits);
  if (mode == 1) scale = full / window_high;
  if (mode == 2) {
    scale = full / (static_cast<double>(window_high) - window_low);
    offset = window_low;
  }
  const int rows = nx * type;
  int** work = float2D<int>(rows, ny, "write_tiff_int");
  // Nearest integer, held within the int range (the writer clips to the sample range anyway).
  auto to_int = [](double v) {
    v = std::round(v);
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
  };
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (type == 1) {
        work[i][j] = to_int((re[i][j] - offset) * scale);
      } else {
        work[i][j] = to_int(re[i][j] * scale);
        work[nx + i][j] = to_int(im[i][j] * scale);
      }
    }
  // Levels outside the sample range are clipped by the writer, in every mode: they are counted and
  // the user is told. The top of a rescaling window maps to 2^bits, one level past the range, by
  // the scale's own rounding: only values above the window count there.
  const int top_level = bits == 8 ? 255 : 65535;
  long long below = 0, above = 0;
  for (int r = 0; r < rows; r++)
    for (int j = 0; j < ny; j++) {
      const float value = r < nx ? re[r][j] : im[r - nx][j];
      below += work[r][j] < 0;
      above += work[r][j] > top_level && (mode == 0 || value > window_high);
    }
  // The pixel sizes go into the resolutions: pixels per centimetre for an image in angstrom, else
  // their ratio alone (YResolution / XResolution = column pixel / row pixel).
  // Extents of 1 x 1 are the pixel units of an uncalibrated image: square pixels, no calibration.
  const bool uncalibrated = in_pixel_units();
  const double column_pixel = size_y / ny, row_pixel = size_x / nx;
  const double aspect = !uncalibrated && column_pixel > 0 && row_pixel > 0 ? column_pixel / row_pixel : 1.0;
  tiff_calibration calibration;
  // Lengths in any unit (nm, um) are written in centimetres; a TIFF file has no place for other
  // units (1/A, mrad): those axes keep only the pixels' shape, and the console says so.
  const double row_unit = axis_units::length_in_angstrom(unit_x), column_unit = axis_units::length_in_angstrom(unit_y);
  const bool in_angstrom = !uncalibrated && row_unit > 0 && column_unit > 0;
  if (in_angstrom && column_pixel > 0 && row_pixel > 0) {
    calibration.x_per_cm = 1e8 / (column_pixel * column_unit);
    calibration.y_per_cm = 1e8 / (row_pixel * row_unit);
    // Coarser pixels read back as a printing resolution: the file keeps their shape only.
    if (column_pixel * column_unit > tiff_largest_calibrated_pixel || row_pixel * row_unit > tiff_largest_calibrated_pixel)
      std::printf("%s: pixels above 10 um read back as a printing resolution: the calibration is not kept (pixel "
                  "shape only)\n", path);
  }
  if (!uncalibrated && !in_angstrom)
    std::printf("%s: a TIFF file holds lengths only: the calibration in \"%s\" x \"%s\" is not kept (pixel shape "
                "only)\n", path, unit_x, unit_y);
  const int rc = tcreatePixFile(path, work, ny, rows, 0, 0, bits, 0, 0, 1.0, aspect, in_angstrom ? &calibration : nullptr);
  if (rc != 1) {
    char text[64];
    std::snprintf(text, sizeof text, "error %d while writing tif", rc);
    Application.message_box(text, "guarda", ui::mbOk);
  } else if (below > 0 || above > 0) {
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%s:", path);
    std::string said(text, static_cast<std::size_t>(n));
    if (below > 0) {
      if (mode == 2)
        std::snprintf(text, sizeof text, " %lld values below the window's minimum %g were written as 0", below,
                      static_cast<double>(window_low));
      else
        std::snprintf(text, sizeof text, " %lld values below 0 were written as 0%s", below,
                      mode == 1 ? " (\"rescale max\" writes levels from 0: \"rescale max and min\" keeps them)" : "");
      said += text;
    }
    if (above > 0) {
      if (mode == 0)
        std::snprintf(text, sizeof text, "%s %lld values above %d were written as %d", below > 0 ? ";" : "", above,
                      top_level, top_level);
      else
        std::snprintf(text, sizeof text, "%s %lld values above the window's maximum %g were written as %d",
                      below > 0 ? ";" : "", above, static_cast<double>(window_high), top_level);
      said += text;
    }
    Application.message_box(said.c_str(), "guarda", ui::mbOk);
  }
  free2D<int>(rows, work);
}
