// SPDX-License-Identifier: GPL-3.0-or-later
// Pointwise image functions: elementary functions, parts and phases, complex builders, synthetic
// images, the beam-tilt ramp and Fourier shift, and the neighbour-difference image.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/number_utils.h"
#include "foundation/text_lines.h"
#include "image/beam_tilt.h"
#include "image/immagini.h"
#include "image/immagini_rebuild.h"
#include "image/result_geometry.h"
#include "platform/ui/application.h"
#include "profile/profili.h"

namespace {

// What a rebuilt image copies from its source besides the pixels.
enum copy_bits : unsigned {
  copy_header = 1,
  sizes_only = 8,  // the grid, not the centred flag
};

float real_at(const immagini& s, int i, int j) { return s.re[i][j]; }
float imag_at(const immagini& s, int i, int j) { return s.im != nullptr ? s.im[i][j] : 0.0f; }
// Real plane of a second operand at a pixel of the first; 0 where the second is smaller.
float other_re(const immagini& s, int i, int j) { return i < s.nx && j < s.ny ? s.re[i][j] : 0.0f; }
float other_im(const immagini& s, int i, int j) {
  return i < s.nx && j < s.ny && s.im != nullptr ? s.im[i][j] : 0.0f;
}

// Builds the result of src's size and type out_type with f(i, j, re, im) writing each pixel, then
// hands it to dst with the copies asked for. src may be dst.
void rebuild(immagini& dst, const immagini& src, int out_type, unsigned copies,
             const std::function<void(int, int, float&, float&)>& f) {
  immagini r(src.nx, src.ny, out_type);
  float dummy = 0.0f;
  for (int i = 0; i < src.nx; i++)
    for (int j = 0; j < src.ny; j++) f(i, j, r.re[i][j], r.im != nullptr ? r.im[i][j] : dummy);
  if ((copies & copy_header) && &dst != &src) std::memcpy(dst.params, src.params, sizeof(float) * image_header_slots);
  // A pixel-by-pixel result lies on its source's grid: extents, units (a function of a transform
  // is still in reciprocal units), axis angle and centre.
  result_geometry::apply(dst, src, result_geometry::kind::same);
  if (!(copies & sizes_only)) dst.centred = src.centred;
  adopt_planes(dst, r);
  keep_roi_inside(dst);
}

// Result name formatted within 115 bytes, terminator included.
void short_name(immagini& dst, const char* format, const char* a, const char* b = nullptr) {
  char text[image_name_max];
  if (b != nullptr)
    std::snprintf(text, sizeof text, format, a, b);
  else
    std::snprintf(text, sizeof text, format, a);
  dst.set_name(text);
}

}  // namespace

// ---------------------------------------------------------------- elementary functions

void immagini::square(const immagini& src) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  if (src.type == 2) {
    rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
      float a = real_at(src, i, j), b = imag_at(src, i, j);
      if (a > 1e18f || b > 1e18f) {
        std::printf("corected overflow %s^2", src_name);
        a = b = 1e18f;
      }
      r = a * a + b * b;
    });
  } else {
    rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
      float v = real_at(src, i, j);
      if (v > 1e19f) {
        std::printf("saturated overflow %s^2", src_name);
        v = 1e18f;
      }
      r = v * v;
    });
  }
  char text[sizeof name + 4];
  std::snprintf(text, sizeof text, "%s^2", src_name);
  std::memcpy(name, text, sizeof name - 1);
  name[sizeof name - 1] = '\0';
}

void immagini::sqrt_of(const immagini& src) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  if (src.type == 2) {
    rebuild(*this, src, 2, copy_header, [&](int i, int j, float& r, float& m) {
      const double a = real_at(src, i, j), b = imag_at(src, i, j);
      const double mod = std::sqrt(std::sqrt(a * a + b * b)), p = atan2_safe(b, a) / 2.0;
      r = static_cast<float>(mod * std::cos(p));
      m = static_cast<float>(mod * std::sin(p));
    });
  } else {
    bool negative = false;
    for (int i = 0; i < src.nx && !negative; i++)
      for (int j = 0; j < src.ny; j++)
        if (src.re[i][j] < 0.0f) {
          negative = true;
          break;
        }
    rebuild(*this, src, negative ? 2 : 1, copy_header, [&](int i, int j, float& r, float& m) {
      const float v = real_at(src, i, j);
      if (v > 0.0f)
        r = std::sqrt(v);
      else if (v < 0.0f)
        m = std::sqrt(-v);
    });
  }
  short_name(*this, "sqrt(%s)", src_name);
}

void immagini::atan2_of(const immagini& src, const immagini& x) {
  char src_name[sizeof name], x_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  std::memcpy(x_name, x.name, sizeof name);
  const immagini xs(x);  // x may be this image too
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    const float v = real_at(src, i, j), d = other_re(xs, i, j);
    r = std::atan2(v, d);  // on the axes too: atan2(1, 0) = pi/2, atan2(0, -1) = pi
  });
  short_name(*this, "atan(%s,%s)", src_name, x_name);
}

// The functions of a complex image act on its complex values (numpy's arcsin, cos and sin); a real
// image keeps a real result. A real value beyond [-1, 1] has no real arcsine: callers refuse it.
void immagini::asin_of(const immagini& src) {
  const bool cplx = src.type == 2 && src.im != nullptr;
  rebuild(*this, src, cplx ? 2 : 1, copy_header, [&](int i, int j, float& r, float& m) {
    if (cplx) {
      const std::complex<double> z = std::asin(std::complex<double>(real_at(src, i, j), imag_at(src, i, j)));
      r = static_cast<float>(z.real());
      m = static_cast<float>(z.imag());
    } else {
      r = static_cast<float>(std::asin(std::clamp(static_cast<double>(real_at(src, i, j)), -1.0, 1.0)));
    }
  });
}

void immagini::cos_of(const immagini& src) {
  const bool cplx = src.type == 2 && src.im != nullptr;
  rebuild(*this, src, cplx ? 2 : 1, copy_header, [&](int i, int j, float& r, float& m) {
    if (cplx) {
      const std::complex<double> z = std::cos(std::complex<double>(real_at(src, i, j), imag_at(src, i, j)));
      r = static_cast<float>(z.real());
      m = static_cast<float>(z.imag());
    } else {
      r = std::cos(real_at(src, i, j));
    }
  });
}

void immagini::sin_of(const immagini& src, double x) {
  const bool cplx = src.type == 2 && src.im != nullptr;
  rebuild(*this, src, cplx ? 2 : 1, copy_header, [&](int i, int j, float& r, float& m) {
    if (cplx) {
      const std::complex<double> z = std::sin(x * std::complex<double>(real_at(src, i, j), imag_at(src, i, j)));
      r = static_cast<float>(z.real());
      m = static_cast<float>(z.imag());
    } else {
      r = static_cast<float>(std::sin(x * real_at(src, i, j)));
    }
  });
}

void immagini::mod_2pi(const immagini& src) {
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    const float t = real_at(src, i, j) * 0.5f / 3.1415925f;
    r = t - std::floor(t);
  });
}

void immagini::step_of(const immagini& src) {
  rebuild(*this, src, 1, copy_header,
          [&](int i, int j, float& r, float&) { r = real_at(src, i, j) >= 0.0f ? 1.0f : 0.0f; });
}

void immagini::peak_of(const immagini& src, double x) {
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    const double d = real_at(src, i, j) - 0.5;
    const float g = static_cast<float>(std::exp(-d * d / x / x));
    r = g >= 0.35f ? g : 0.0f;
  });
}

void immagini::exp_of(const immagini& src) {
  auto clamp = [](float v) {
    if (v > 89.0f) {
      std::printf("overflow\n");
      return 88.0f;
    }
    return v;
  };
  rebuild(*this, src, src.type, copy_header, [&](int i, int j, float& r, float& m) {
    const float e = std::exp(clamp(real_at(src, i, j)));
    if (src.type == 2) {
      const float p = imag_at(src, i, j);
      r = e * std::cos(p);
      m = e * std::sin(p);
    } else {
      r = e;
    }
  });
}

void immagini::log_clipped(const immagini& src, double t) {
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    const float v = real_at(src, i, j);
    r = v > t ? std::log(v) : static_cast<float>(t);
  });
}

// ---------------------------------------------------------------- parts and phases

void immagini::real_part(const immagini& src) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  const bool self = &src == this;
  rebuild(*this, src, 1, copy_header,
          [&](int i, int j, float& r, float&) { r = real_at(src, i, j); });
  if (!self) copy_display_state(src);
  keep_roi_inside(*this);
  short_name(*this, "Re of %s", src_name);
}

void immagini::imag_part(const immagini& src) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  rebuild(*this, src, 1, copy_header,
          [&](int i, int j, float& r, float&) { r = imag_at(src, i, j); });
  short_name(*this, "Im of %s", src_name);
}

void immagini::phase_of(const immagini& src) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  // A real pixel has the phase of a real number: 0, or pi when negative.
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    r = static_cast<float>(atan2_safe(imag_at(src, i, j), real_at(src, i, j)));
  });
  short_name(*this, "arg of %s", src_name);
}

void immagini::phase_thresholded(const immagini& src, double t) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  rebuild(*this, src, 1, copy_header, [&](int i, int j, float& r, float&) {
    const float a = real_at(src, i, j), b = imag_at(src, i, j);
    r = a * a + b * b > t ? static_cast<float>(atan2_safe(b, a)) : 0.0f;
  });
  short_name(*this, "arg of %s", src_name);
}

// ---------------------------------------------------------------- complex builders

void immagini::complex_from(const immagini& src, const immagini& isrc) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  const immagini is(isrc);
  rebuild(*this, src, 2, copy_header, [&](int i, int j, float& r, float& m) {
    r = real_at(src, i, j);
    m = other_re(is, i, j);
  });
  short_name(*this, "arg of %s", src_name);
}

void immagini::amp_phase_combine(const immagini& src, const immagini& psrc) {
  char src_name[sizeof name];
  std::memcpy(src_name, src.name, sizeof name);
  const immagini ps(psrc);
  const bool cplx = src.type == 2;
  rebuild(*this, src, 2, copy_header, [&](int i, int j, float& r, float& m) {
    const float a = real_at(src, i, j), b = imag_at(src, i, j);
    const float amp = cplx ? std::sqrt(a * a + b * b) : a;
    const float pr = other_re(ps, i, j), pi = other_im(ps, i, j);
    const float p = pr != 0.0f || pi != 0.0f ? std::atan2(pi, pr) : 0.0f;
    r = amp * std::cos(p);
    m = amp * std::sin(p);
  });
  short_name(*this, "arg of %s", src_name);
}

void immagini::exp_i_times(const immagini& src, double x) {
  rebuild(*this, src, 2, sizes_only, [&](int i, int j, float& r, float& m) {
    const double w = x * real_at(src, i, j);
    r = static_cast<float>(std::cos(w));
    m = static_cast<float>(std::sin(w));
  });
}

void immagini::transmission(const immagini& src, double a, double b) {
  rebuild(*this, src, 2, sizes_only, [&](int i, int j, float& r, float& m) {
    const double v = real_at(src, i, j);
    const float c = static_cast<float>(std::exp(-b * v));
    r = static_cast<float>(c * std::cos(a * v));
    m = static_cast<float>(c * std::sin(a * v));
  });
}

void immagini::make_plane_wave(const immagini& src, const float k[2]) {
  const int n = src.nx, m_cols = src.ny;
  rebuild(*this, src, 2, sizes_only, [&](int i, int j, float& r, float& m) {
    const float w = 6.2831855f * (k[0] * i / n + k[1] * j / m_cols);
    r = std::cos(w);
    m = std::sin(w);
  });
}

void immagini::half_step(const immagini& src) {
  const int half = src.ny / 2;
  rebuild(*this, src, 1, sizes_only, [&](int, int j, float& r, float&) { r = j <= half ? 0.0f : 1.0f; });
}

void immagini::neighbour_sum(const immagini& src, double a, double b) {
  const immagini s(src);
  const int n = s.nx, m_cols = s.ny;
  auto modulus = [&](int i, int j) -> double {
    if (i < 0 || i >= n || j < 0 || j >= m_cols) return 0.0;
    return s.type == 2 ? std::hypot(s.re[i][j], imag_at(s, i, j)) : s.re[i][j];
  };
  if (b != 0.0) {
    rebuild(*this, s, 1, sizes_only,
            [&](int i, int j, float& r, float&) { r = static_cast<float>(b * modulus(i, j) + a); });
    return;
  }
  // The interior (rows and columns 1 .. size - 2) is empty below three rows or columns: all 0.
  double mean = 0.0;
  if (n >= 3 && m_cols >= 3) {
    for (int i = 1; i <= n - 2; i++)
      for (int j = 1; j <= m_cols - 2; j++) mean += modulus(i, j);
    mean /= static_cast<double>(n - 2) * (m_cols - 2);
  }
  rebuild(*this, s, 1, sizes_only, [&](int i, int j, float& r, float&) {
    // result(i, j) comes from the interior pixel (i + 1, j + 1).
    if (i + 1 > n - 2 || j + 1 > m_cols - 2) return;
    r = static_cast<float>((modulus(i + 2, j + 1) - mean) + (modulus(i, j + 1) - mean));
  });
}

// ---------------------------------------------------------------- in place

void immagini::to_real() {
  if (type == 2) drop_imaginary();
}

void immagini::imag_to_real() {
  if (type != 2 || im == nullptr) return;
  for (int i = 0; i < nx; i++) std::memcpy(re[i], im[i], sizeof(float) * static_cast<size_t>(ny));
  drop_imaginary();
}

namespace {

// Multiplies the image by exp(i w(i, j)); a real image first gains an imaginary plane of zeros.
template <class Phase>
void multiply_by_phase(immagini& img, Phase w) {
  if (img.type != 2 || img.im == nullptr) img.mul_complex_constant(std::array<double, 2>{1.0, 0.0}.data());
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) {
      const float p = w(i, j), c = std::cos(p), s = std::sin(p);
      const float a = img.re[i][j], b = img.im[i][j];
      img.re[i][j] = c * a - s * b;
      img.im[i][j] = c * b + s * a;
    }
}

}  // namespace

void beam_tilt(immagini& img, double a, double b, double lambda) {
  const float ka = static_cast<float>(a * 0.001 / lambda), kb = static_cast<float>(b * 0.001 / lambda);
  const double sx = img.size_x, sy = img.size_y;
  const int n = img.nx, m = img.ny;
  multiply_by_phase(img, [&](int i, int j) {
    return static_cast<float>(2 * std::numbers::pi * (ka * i * sx / n + kb * j * sy / m));
  });
}

// The tilt for a wavelength of 0.025 A; commands take the wavelength of the table's beam energy
// through beam_tilt.
void immagini::tilt(double a, double b) { beam_tilt(*this, a, b, 0.025); }

namespace {

// exp(i 2 pi k d / n) for the signed frequency k of each index (k = i below n / 2, i - n above);
// at the Nyquist index, which stands for +n/2 and -n/2 alike, the mean of the two: cos(pi d), so
// that a real image stays real.
void shift_factors(int n, double d, std::vector<double>& c, std::vector<double>& s) {
  c.assign(static_cast<size_t>(n), 1.0);
  s.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; i++) {
    const int k = i < (n + 1) / 2 ? i : i - n;
    if (n % 2 == 0 && i == n / 2) {
      c[static_cast<size_t>(i)] = std::cos(std::numbers::pi * d);
      continue;
    }
    const double t = 2 * std::numbers::pi * k * d / n;
    c[static_cast<size_t>(i)] = std::cos(t);
    s[static_cast<size_t>(i)] = std::sin(t);
  }
}

}  // namespace

int immagini::shift_fourier(double a, double b, int given) {
  if (nx < 2 || ny < 2 || !is_pow2()) return -1;
  // given 0: lengths in the image's units; otherwise pixels (rows, columns).
  const double dr = given == 0 ? a / result_geometry::pitch(*this, 0) : a;
  const double dc = given == 0 ? b / result_geometry::pitch(*this, 1) : b;
  if (!std::isfinite(dr) || !std::isfinite(dc)) return -1;
  const bool was_real = type != 2 || im == nullptr;
  if (fft_own_inplace_plus() != 0) return -1;
  // The plus transform, times exp(i 2 pi (k_r dr / nx + k_c dc / ny)), and the minus transform
  // give f(r - d): the content moves by +d.
  std::vector<double> rc, rs, cc, cs;
  shift_factors(nx, dr, rc, rs);
  shift_factors(ny, dc, cc, cs);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double pr = rc[i] * cc[j] - rs[i] * cs[j], pi = rc[i] * cs[j] + rs[i] * cc[j];
      const double x = re[i][j], y = im[i][j];
      re[i][j] = static_cast<float>(x * pr - y * pi);
      im[i][j] = static_cast<float>(x * pi + y * pr);
    }
  if (fft_own_inplace_minus() != 0) return -1;
  if (was_real) drop_imaginary();
  return 0;
}

void immagini::mul_phase_ramp(float a, float b) {
  multiply_by_phase(*this, [&](int i, int j) { return static_cast<float>(6.28312 * (i * a + j * b)); });
}

void immagini::show_roi(int a) { overlay_flags[4] = a == -1 ? (overlay_flags[4] == 0 ? 1 : 0) : a; }

// ---------------------------------------------------------------- built from scratch

void immagini::pyramid(int size, double x) {
  if (size < 1) return;
  immagini r(size, size, 1);
  // Built about the pixel (h, h) it marks as its centre: x there, 0 at the far corners, symmetric for
  // an odd side too.
  const int h = size / 2;
  const double c = h;
  const double s = h > 0 ? x / h : 0.0;
  for (int i = 0; i < size; i++)
    for (int j = 0; j < size; j++)
      r.re[i][j] = static_cast<float>(x - s * (std::fabs(i - c) + std::fabs(j - c)) / 2.0);
  adopt_planes(*this, r);
  keep_roi_inside(*this);
  centre[0] = centre[1] = static_cast<float>(h);
}

int immagini::from_topbot_map(int cols, int rows, const profili& profile) {
  if (cols < 1 || rows < 1) return -1;
  auto refuse = [](const std::string& text) {
    Application.message_box(text, "guarda", ui::mbOk);
    return -1;
  };
  const int L = profile.get_len();
  double S = 0.0;
  for (int k = 0; k < L; k++) S += std::fabs(profile.get_y(k));
  if (!(S > 0.0) || !std::isfinite(S))
    return refuse("quelm2: the last profile holds no heights (all 0 or not finite): nothing to scale the map by");
  std::vector<std::string> lines;
  if (!read_text_lines("topbotmap.dat", lines))
    return refuse("quelm2: topbotmap.dat cannot be opened in the working folder: nothing added");
  immagini r(rows, cols, 1);
  for (int i = 0; i < rows; i++) std::fill(r.re[i], r.re[i] + cols, 0.0f);  // a pixel no line names is 0
  // One-digit fields at fixed positions: the row at 1, the column at 3, the points at 6, 8, ...
  // up to the first place that holds no digit. A blank line takes no pixel's place.
  auto digit_at = [](const std::string& line, size_t pos, int& v) {
    if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
    v = line[pos] - '0';
    return true;
  };
  // A file without any line names no pixel: an all-zero map would pass for a result.
  if (std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return line_tokens(l).empty(); }))
    return refuse("quelm2: topbotmap.dat holds no line: nothing added");
  long taken = 0;
  for (size_t k = 0; k < lines.size() && taken < static_cast<long>(rows) * cols; k++) {
    const std::string& line = lines[k];
    if (line_tokens(line).empty()) continue;
    taken++;
    // A line without a row and a column digit names no pixel; it takes its line's place. A line
    // that gives a row and ends before its column is a cut one: the map would miss a pixel.
    int row = 0, col = 0;
    if (!digit_at(line, 1, row)) continue;
    if (!digit_at(line, 3, col)) {
      if (line.find_first_not_of(" \t", 2) != std::string::npos) continue;
      return refuse("quelm2: topbotmap.dat line " + std::to_string(k + 1) +
                    " gives a row but ends before its column (the file is cut): nothing added");
    }
    std::printf("%d  %d\n", row, col);
    double sum = 0.0;
    int point = 0;
    for (size_t pos = 6; digit_at(line, pos, point); pos += 2) {
      // A point the profile does not hold has no height (it read as 0): the map is refused.
      if (point >= L)
        return refuse("quelm2: topbotmap.dat line " + std::to_string(k + 1) + " names point " +
                      std::to_string(point) + ", but the last profile holds " + std::to_string(L) +
                      " points: nothing added");
      sum += profile.get_y(point);
    }
    if (row >= 0 && row < rows && col >= 0 && col < cols) r.re[row][col] = static_cast<float>(sum / S * L);
  }
  adopt_planes(*this, r);
  keep_roi_inside(*this);
  set_pixel_units();
  return 0;
}
