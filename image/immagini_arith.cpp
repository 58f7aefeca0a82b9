// SPDX-License-Identifier: GPL-3.0-or-later
// Image arithmetic: two-image operations, in-place operations, constants, reductions, inverses.
// Two-image operations work over the common size; a real operand's imaginary part reads as 0. A 2 x 2
// image is an image like any other: callers tell an unset operand apart through the archive.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/vectors.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/immagini_bitmaps.h"
#include "platform/ui/application.h"

namespace {

enum { op_add, op_sub, op_mul, op_div };

void show_size_mismatch(const immagini& a, const immagini& b) {
  if (a.nx != b.nx) Application.message_box("nx dimension mismatch", "guarda", ui::mbOk);
  if (a.ny != b.ny) Application.message_box("ny dimension mismatch", "guarda", ui::mbOk);
}

bool is_complex(const immagini& img) { return img.type == 2 && img.im != nullptr; }

// Keeps a region taken from another image inside this one.
void clip_roi(immagini& img) {
  const int rows = img.nx, columns = img.ny;
  img.edit_roi([rows, columns](image_rect& r) {
    r.left = std::clamp(r.left, 0, std::max(columns - 1, 0));
    r.right = std::clamp(r.right, 0, std::max(columns, 0));
    r.top = std::clamp(r.top, 0, std::max(rows - 1, 0));
    r.bottom = std::clamp(r.bottom, 0, std::max(rows, 0));
  });
}

// a / b for complex a and b, formed in double so that |b|^2 neither overflows nor underflows where
// the quotient fits a float (1 / (1e20 + 1e20i), 1 / 1e-25); only a divisor that is 0 gives 0.
inline void complex_quotient(float are, float aim, float bre, float bim, float& qre, float& qim) {
  if (bre == 0.0f && bim == 0.0f) {
    qre = qim = 0.0f;
    return;
  }
  const double br = bre, bi = bim, d = br * br + bi * bi;
  qre = static_cast<float>((are * br + aim * bi) / d);
  qim = static_cast<float>((aim * br - are * bi) / d);
}

float** zero_plane(int rows, int columns, const char* label) {
  float** p = float2D<float>(rows, columns, label);
  for (int i = 0; i < rows; i++) std::memset(p[i], 0, sizeof(float) * static_cast<size_t>(columns));
  return p;
}

// One row of a two-image operation; ri is null for a real result (both operands real).
template <int Op>
void combine_row(const float* ar, const float* ai, const float* br, const float* bi, float* rr, float* ri,
                 int n) {
  if (ri == nullptr) {
    for (int j = 0; j < n; j++) {
      if constexpr (Op == op_add) rr[j] = ar[j] + br[j];
      if constexpr (Op == op_sub) rr[j] = ar[j] - br[j];
      if constexpr (Op == op_mul) rr[j] = ar[j] * br[j];
      if constexpr (Op == op_div) rr[j] = br[j] == 0.0f ? 0.0f : ar[j] / br[j];
    }
    return;
  }
  for (int j = 0; j < n; j++) {
    const float are = ar[j], aim = ai[j], bre = br[j], bim = bi[j];
    if constexpr (Op == op_add) {
      rr[j] = are + bre;
      ri[j] = aim + bim;
    }
    if constexpr (Op == op_sub) {
      rr[j] = are - bre;
      ri[j] = aim - bim;
    }
    if constexpr (Op == op_mul) {
      rr[j] = are * bre - aim * bim;
      ri[j] = are * bim + aim * bre;
    }
    if constexpr (Op == op_div) {
      complex_quotient(are, aim, bre, bim, rr[j], ri[j]);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- two-image operations

immagini immagini::combine(const immagini& b, int op) const {
  const immagini& a = *this;
  if (op == op_mul || op == op_div) show_size_mismatch(a, b);
  const int rows = std::min(a.nx, b.nx), columns = std::min(a.ny, b.ny);
  const bool complex_a = is_complex(a), complex_b = is_complex(b);
  const bool complex_result = complex_a || complex_b;
  immagini r(rows, columns, complex_result ? 2 : 1);

  // A missing imaginary row reads as this row of zeros.
  std::vector<float> zeros(static_cast<size_t>(columns), 0.0f);
  for (int i = 0; i < rows; i++) {
    const float* ai = complex_a ? a.im[i] : zeros.data();
    const float* bi = complex_b ? b.im[i] : zeros.data();
    float* ri = complex_result ? r.im[i] : nullptr;
    switch (op) {
      case op_add: combine_row<op_add>(a.re[i], ai, b.re[i], bi, r.re[i], ri, columns); break;
      case op_sub: combine_row<op_sub>(a.re[i], ai, b.re[i], bi, r.re[i], ri, columns); break;
      case op_mul: combine_row<op_mul>(a.re[i], ai, b.re[i], bi, r.re[i], ri, columns); break;
      default: combine_row<op_div>(a.re[i], ai, b.re[i], bi, r.re[i], ri, columns); break;
    }
  }

  // The first operand's grid: its extents, units and centre.
  result_geometry::apply(r, a, result_geometry::kind::same);
  r.background = 0.0f;
  r.copy_display_state(a);
  clip_roi(r);
  if (op == op_mul) std::memcpy(r.params, a.params, sizeof(float) * image_header_slots);

  static const char* const formats[] = {"%s + %s", "%s - %s", "%s * %s", "%s / %s"};
  char text[2 * sizeof a.name + 8];
  std::snprintf(text, sizeof text, formats[op], a.name, b.name);
  // The sum's name is formatted within 115 bytes, terminator included: it keeps 114 characters, one
  // fewer than the other results' names.
  if (op == op_add) text[image_name_max - 1] = '\0';
  r.set_name(text);
  return r;
}

immagini immagini::add(const immagini& b) const { return combine(b, op_add); }
immagini immagini::sub(const immagini& b) const { return combine(b, op_sub); }
immagini immagini::mul(const immagini& b) const { return combine(b, op_mul); }
immagini immagini::div(const immagini& b) const { return combine(b, op_div); }

// ---------------------------------------------------------------- in-place operations

namespace {

// A real image (without an imaginary plane) gets a zero one, so that a complex operand can act on it.
void make_complex(immagini& a) {
  if (is_complex(a)) return;
  a.im = zero_plane(a.nx, a.ny, "im_imag");
  a.type = 2;
  a.rows_stored = 2 * a.nx;
}

}  // namespace

void immagini::add_inplace(const immagini& other) {
  if (nx != other.nx) {
    std::printf("nx=%d  %d\n", nx, other.nx);
    Application.message_box("nx dimension mismatch", "guarda", ui::mbOk);
  }
  if (ny != other.ny) {
    Application.message_box("ny dimension mismatch", "guarda", ui::mbOk);
    std::printf("ny=%d  %d\n", ny, other.ny);
  }
  const int rows = std::min(nx, other.nx), columns = std::min(ny, other.ny);
  if (is_complex(other)) make_complex(*this);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) re[i][j] += other.re[i][j];
    if (is_complex(other))
      for (int j = 0; j < columns; j++) im[i][j] += other.im[i][j];
  }
  copy_display_state(other);
  clip_roi(*this);
}

void immagini::subtract_inplace(const immagini& other) {
  show_size_mismatch(*this, other);
  const int rows = std::min(nx, other.nx), columns = std::min(ny, other.ny);
  // A real operand has no imaginary part; a complex one makes the result complex, as for the sum.
  if (is_complex(other)) make_complex(*this);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) re[i][j] -= other.re[i][j];
    if (is_complex(other))
      for (int j = 0; j < columns; j++) im[i][j] -= other.im[i][j];
  }
  copy_display_state(other);
  clip_roi(*this);
}

void immagini::mul_inplace(const immagini& other) {
  show_size_mismatch(*this, other);
  const int rows = std::min(nx, other.nx), columns = std::min(ny, other.ny);
  const bool complex_other = is_complex(other);
  if (complex_other) make_complex(*this);
  const bool complex_this = is_complex(*this);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const float are = re[i][j], bre = other.re[i][j];
      const float aim = complex_this ? im[i][j] : 0.0f, bim = complex_other ? other.im[i][j] : 0.0f;
      re[i][j] = are * bre - aim * bim;
      if (complex_this) im[i][j] = are * bim + aim * bre;
    }
  copy_display_state(other);
  clip_roi(*this);
}

void immagini::div_inplace(const immagini& other) {
  show_size_mismatch(*this, other);
  const int rows = std::min(nx, other.nx), columns = std::min(ny, other.ny);
  // Complex division wherever either side is complex (a real side has no imaginary part); a zero
  // divisor gives 0.
  const bool complex_other = is_complex(other);
  if (complex_other) make_complex(*this);
  const bool complex_this = is_complex(*this);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const float are = re[i][j], aim = complex_this ? im[i][j] : 0.0f;
      const float bre = other.re[i][j], bim = complex_other ? other.im[i][j] : 0.0f;
      float qre = 0.0f, qim = 0.0f;
      complex_quotient(are, aim, bre, bim, qre, qim);
      re[i][j] = qre;
      if (complex_this) im[i][j] = qim;
    }
  copy_display_state(other);
  clip_roi(*this);
}

// ---------------------------------------------------------------- constants

immagini immagini::scaled(double x) const {
  immagini r(*this);
  delete_image_bitmap(r.bitmap);
  r.bitmap = nullptr;
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) {
      r.re[i][j] = static_cast<float>(r.re[i][j] * x);
      if (is_complex(r)) r.im[i][j] = static_cast<float>(r.im[i][j] * x);
    }
  return r;
}

immagini immagini::plus_constant(double x) const {
  immagini r(*this);
  delete_image_bitmap(r.bitmap);
  r.bitmap = nullptr;
  r.add_constant(x);
  return r;
}

void immagini::add_constant(double x) {
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] = static_cast<float>(re[i][j] + x);
}

void immagini::add_complex_constant(const double c[2]) {
  // An imaginary part makes a real image complex.
  if (c[1] != 0.0) make_complex(*this);
  const bool complex_image = is_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>(re[i][j] + c[0]);
      if (complex_image) im[i][j] = static_cast<float>(im[i][j] + c[1]);
    }
}

void immagini::div_constant(float x) {
  if (x == 0.0f) x = 1.0f;
  const bool complex_image = is_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] /= x;
      if (complex_image) im[i][j] /= x;
    }
}

void immagini::scale_inplace_d(double x) {
  const bool complex_image = is_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>(re[i][j] * x);
      if (complex_image) im[i][j] = static_cast<float>(im[i][j] * x);
    }
}

void immagini::mul_complex_constant(const double c[2]) {
  if (!is_complex(*this)) drop_imaginary();
  make_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double r = re[i][j], m = im[i][j];
      re[i][j] = static_cast<float>(c[0] * r - c[1] * m);
      im[i][j] = static_cast<float>(c[0] * m + c[1] * r);
    }
}

void immagini::conjugate() {
  if (!is_complex(*this)) return;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) im[i][j] = -im[i][j];
}

// ---------------------------------------------------------------- reductions

double immagini::total() const {
  double sum = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      sum += is_complex(*this) ? std::hypot(static_cast<double>(re[i][j]), static_cast<double>(im[i][j])) : re[i][j];
  return sum;
}

double immagini::norm2() const {
  double sum = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double r = re[i][j], m = is_complex(*this) ? im[i][j] : 0.0;
      sum += r * r + m * m;
    }
  return std::sqrt(sum);
}

double immagini::mean_value() const {
  if (nx <= 0 || ny <= 0) return 0.0;
  return total() / (static_cast<double>(nx) * ny);
}

double immagini::sum_modulus(double out[2]) const {
  out[0] = out[1] = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      out[0] += re[i][j];
      if (is_complex(*this)) out[1] += im[i][j];
    }
  return std::hypot(out[0], out[1]);
}

double immagini::entropy() const {
  double s = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) s += re[i][j];
  if (s == 0.0) return 0.0;  // no distribution to measure
  double e = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double p = re[i][j] / s;
      if (p > 0.0) e -= p * std::log(p);
    }
  return e;
}

vect2D immagini::scalar_product(const immagini& b) const {
  show_size_mismatch(*this, b);
  const int rows = std::min(nx, b.nx), columns = std::min(ny, b.ny);
  const bool complex_a = is_complex(*this), complex_b = is_complex(b);
  // Summed in double precision: a float sum of millions of products drifts by percents.
  double sum_re = 0.0, sum_im = 0.0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double are = re[i][j], bre = b.re[i][j];
      if (!complex_a && !complex_b) {
        sum_re += are * bre;
        continue;
      }
      const double aim = complex_a ? im[i][j] : 0.0, bim = complex_b ? b.im[i][j] : 0.0;
      sum_re += are * bre + aim * bim;
      sum_im += are * bim - aim * bre;
    }
  std::printf("scala product %f + i %f =%f \n", sum_re, sum_im, std::hypot(sum_re, sum_im));
  return vect2D(sum_re, sum_im);
}

// ---------------------------------------------------------------- inverses and logarithm

void immagini::reciprocal() {
  const bool complex_image = is_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (!complex_image) {
        // 1/x for every x; a magnitude below 1e-10 (0 included) is taken as 1e-10 with its sign,
        // so that the result stays finite (+1e10 for 0).
        float v = re[i][j];
        if (std::fabs(v) < 1e-10f) v = std::signbit(v) ? -1e-10f : 1e-10f;
        re[i][j] = 1.0f / v;
      } else {
        float d = re[i][j] * re[i][j] + im[i][j] * im[i][j];
        if (!(d >= 1e-10f)) d = 1e-10f;
        re[i][j] = re[i][j] / d;
        im[i][j] = -im[i][j] / d;
      }
    }
}

void immagini::log_of(const immagini& src) {
  const int rows = src.nx, columns = src.ny;
  float** plane = float2D<float>(rows, columns, "log");
  // ln|z| of a complex pixel (its modulus), ln|x| of a real one.
  const bool complex_src = is_complex(src);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double m = complex_src ? std::hypot(static_cast<double>(src.re[i][j]), static_cast<double>(src.im[i][j]))
                                   : std::fabs(static_cast<double>(src.re[i][j]));
      plane[i][j] = static_cast<float>(std::log(m + 1e-20));
    }
  release_planes();
  re = plane;
  nx = rows;
  ny = columns;
  type = 1;
  rows_stored = nx;
  // The logarithm of a transform is read in its frequencies: the grid, units and centre stay.
  result_geometry::apply(*this, src, result_geometry::kind::same);
  clear_header();
  name[0] = '\0';
  reset_roi();
}

void immagini::inverse_filter(const immagini& h, double a, double b) {
  const int rows = h.nx, columns = h.ny;
  const bool complex_h = is_complex(h);
  float** out_re = zero_plane(rows, columns, "im");
  float** out_im = complex_h ? zero_plane(rows, columns, "im") : nullptr;
  auto h_im = [&](int i, int j) { return complex_h ? h.im[i][j] : 0.0f; };
  if (a >= 0) {
    // The smoothness term is |L|^2 of the 5-point Laplacian, whose transfer function is
    // -4 (sin^2(pi i / rows) + sin^2(pi j / columns)): zero only at the zero frequency.
    const float pi = 3.14159265f;
    for (int i = 0; i < rows; i++) {
      const float si = std::sin(pi * i / rows);
      for (int j = 0; j < columns; j++) {
        const float sj = std::sin(pi * j / columns);
        const float s = si * si + sj * sj;
        const float m = h.re[i][j] * h.re[i][j] + h_im(i, j) * h_im(i, j);
        const double d = a * s * s + m + b;
        if (d == 0.0) continue;  // nothing to invert: 0 rather than a division by zero
        out_re[i][j] = static_cast<float>(h.re[i][j] / d);
        if (out_im) out_im[i][j] = static_cast<float>(-h_im(i, j) / d);
      }
    }
  } else {
    const float m0 = rows > 0 && columns > 0 ? h.re[0][0] * h.re[0][0] + h_im(0, 0) * h_im(0, 0) : 0.0f;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        const float m = h.re[i][j] * h.re[i][j] + h_im(i, j) * h_im(i, j);
        if (b * m0 >= m || m == 0.0f) continue;
        out_re[i][j] = h.re[i][j] / m;
        if (out_im) out_im[i][j] = -h_im(i, j) / m;
      }
  }
  const int h_centred = h.centred;
  release_planes();
  re = out_re;
  im = out_im;
  nx = rows;
  ny = columns;
  type = complex_h ? 2 : 1;
  rows_stored = nx * type;
  centred = h_centred;
  // The filter lies on h's grid (only its planes were released when h is this image).
  result_geometry::apply(*this, h, result_geometry::kind::same);
  clip_roi(*this);
}

double immagini::regulariser_norm() const {
  const double pi = 3.14159265358979;
  double sum = 0.0;
  for (int i = 0; i < nx; i++) {
    const double si = std::sin(pi * i / nx);
    for (int j = 0; j < ny; j++) {
      const double sj = std::sin(pi * j / ny);
      const double w = si * si + sj * sj;  // the Laplacian's transfer function, as inverse_filter
      sum += w * w;
    }
  }
  return sum;
}
