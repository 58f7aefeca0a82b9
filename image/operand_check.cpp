// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/operand_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/application.h"

namespace {

// A complex image needs both type 2 and an imaginary plane; a type-2 image whose im is null is
// treated as real by every check below.
bool is_complex(const immagini& x) { return x.type == 2 && x.im != nullptr; }

// Two pixel sizes agree to single precision (extents are stored as floats in the file headers).
bool same_length(double p, double q) { return std::fabs(p - q) <= 1e-6 * std::max(std::fabs(p), std::fabs(q)); }

// Per axis: both in pixel units, or both calibrated with the same pixel length.
bool same_pitch(const axis_extent& ea, int na, const axis_extent& eb, int nb) {
  // An axis in pixel units on one side only never agrees; when both are in pixel units, no lengths
  // are compared.
  if (ea.in_pixels() || eb.in_pixels()) return ea.in_pixels() == eb.in_pixels();
  // The comparison is of length per pixel, not of extent: a 100-pixel axis of extent 10 matches a
  // 50-pixel axis of extent 5, since both give 0.1.
  return same_length(ea / na, eb / nb);
}

bool same_calibration(const immagini& a, const immagini& b) {
  // Empty images never agree in calibration, and this test also keeps the divisions in same_pitch
  // away from zero. Units are compared only when a is not in pixel units.
  return a.nx > 0 && a.ny > 0 && b.nx > 0 && b.ny > 0 && same_pitch(a.size_x, a.nx, b.size_x, b.nx) &&
         same_pitch(a.size_y, a.ny, b.size_y, b.ny) &&
         (a.in_pixel_units() || (std::strcmp(a.unit_x, b.unit_x) == 0 && std::strcmp(a.unit_y, b.unit_y) == 0));
}

// Builds text such as "a is 64 x 64 real". Pixel sizes are added only for a calibration check, and
// the unit_x string stands for both pitches.
std::string describe(const immagini& x, const char* name, bool calibration) {
  char text[200];
  std::snprintf(text, sizeof text, "%s is %d x %d %s", name, x.nx, x.ny, is_complex(x) ? "complex" : "real");
  std::string s = text;
  if (calibration && x.in_pixel_units()) {
    s += " (in pixel units)";
  } else if (calibration && x.nx > 0 && x.ny > 0) {
    std::snprintf(text, sizeof text, " (pixels %g x %g %s)", x.size_x / x.nx, x.size_y / x.ny, x.unit_x);
    s += text;
  }
  return s;
}

}  // namespace

// Each bit of needs is tested on its own, so a needs of 0 always matches.
bool operands_match(const immagini& a, const immagini& b, unsigned needs) {
  if ((needs & agree_size) && (a.nx != b.nx || a.ny != b.ny)) return false;
  if ((needs & agree_type) && is_complex(a) != is_complex(b)) return false;
  if ((needs & agree_real) && (is_complex(a) || is_complex(b))) return false;
  if ((needs & agree_calibration) && !same_calibration(a, b)) return false;
  return true;
}

bool operands_agree(const immagini& a, const char* name_a, const immagini& b, const char* name_b, unsigned needs) {
  if (operands_match(a, b, needs)) return true;
  const bool calibration = (needs & agree_calibration) != 0;
  // The first failing test in this order names the reason. agree_real comes before agree_type, so
  // operands failing both are told they must be real. The last else stands for calibration, since
  // that is the only test left that can have failed.
  const char* what = "the sizes must agree";
  if ((needs & agree_size) && (a.nx != b.nx || a.ny != b.ny))
    what = "the sizes must agree";
  else if ((needs & agree_real) && (is_complex(a) || is_complex(b)))
    what = "both must be real";
  else if ((needs & agree_type) && is_complex(a) != is_complex(b))
    what = "the types must agree";
  else
    what = "the calibrations must agree";
  const std::string text = describe(a, name_a, calibration) + " and " + describe(b, name_b, calibration) + ": " +
                           what + ", nothing done";
  Application.message_box(text.c_str(), "guarda", ui::mbOk);
  return false;
}

bool operand_not_zero(const immagini& x, const char* name, const char* command, const char* why,
                      bool real_plane_only) {
  // With real_plane_only, a complex image whose real plane is all zero counts as zero even if its
  // imaginary plane is not.
  const bool planes2 = is_complex(x) && !real_plane_only;
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (x.re[i][j] != 0.0f || (planes2 && x.im[i][j] != 0.0f)) return true;
  char text[320];
  std::snprintf(text, sizeof text, "%s: %s (%.60s, %d x %d) is zero everywhere: %s, nothing done", command, name,
                x.name, x.nx, x.ny, why);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool operand_real(const immagini& x, const char* name, const char* command, const char* reads) {
  if (!is_complex(x)) return true;
  char text[360];
  std::snprintf(text, sizeof text,
                "%s: %s (%.60s) is complex: it reads %s; take its real part, modulus or phase first, nothing done",
                command, name, x.name, reads);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// Returns at the first non-finite value. An image with no pixels counts as finite.
bool pixels_finite(const immagini& x) {
  const bool planes2 = is_complex(x);
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (!std::isfinite(x.re[i][j]) || (planes2 && !std::isfinite(x.im[i][j]))) return false;
  return true;
}

std::string not_finite_values(const immagini& x) {
  const bool planes2 = is_complex(x);
  // These count values, not pixels: a complex pixel with NaN in both planes adds 2 to nan.
  long long nan = 0, infinite = 0;
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++) {
      nan += std::isnan(x.re[i][j]);
      infinite += std::isinf(x.re[i][j]);
      if (planes2) {
        nan += std::isnan(x.im[i][j]);
        infinite += std::isinf(x.im[i][j]);
      }
    }
  // For example, 3 NaN values and 1 infinity give "3 values are NaN and 1 infinite".
  if (nan > 0 && infinite > 0) return std::to_string(nan) + " values are NaN and " + std::to_string(infinite) + " infinite";
  if (nan > 0) return std::to_string(nan) + " values are NaN";
  if (infinite > 0) return std::to_string(infinite) + " values are infinite";
  return "";
}

bool operand_finite(const immagini& x, const char* name, const char* command) {
  const bool planes2 = is_complex(x);
  long bad = 0;
  int first_i = -1, first_j = -1;
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (!std::isfinite(x.re[i][j]) || (planes2 && !std::isfinite(x.im[i][j]))) {
        // Only the first bad pixel's position is kept, and the message reports its row and column
        // from 0 as the loop indices give them.
        if (bad++ == 0) first_i = i, first_j = j;
      }
  if (bad == 0) return true;
  char text[360];
  // The image name is capped at 60 characters by %.60s, and the count picks "pixel is" or "pixels
  // are".
  std::snprintf(text, sizeof text,
                "%s: %s (%.60s) holds %ld pixel%s that %s not a finite number (the first at row %d, column %d): it "
                "would spread over the result, nothing done",
                command, name, x.name, bad, bad == 1 ? "" : "s", bad == 1 ? "is" : "are", first_i, first_j);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool operand_size_at_least(const immagini& x, const char* name, const char* command, int rows, int columns) {
  // Rows are checked against nx and columns against ny. A demand of 0 x 0 always passes, even for
  // an empty image.
  if (x.nx >= rows && x.ny >= columns) return true;
  char text[320];
  std::snprintf(text, sizeof text, "%s: %s is %d x %d: it needs at least %d x %d pixels, nothing done", command, name,
                x.nx, x.ny, rows, columns);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}
