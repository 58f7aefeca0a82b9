// SPDX-License-Identifier: GPL-3.0-or-later
// Transport-of-intensity phase retrieval (spectral and Green-function inversions of the Laplacian)
// and the path integration, curl and loop integral of gradient fields.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/beam_energy.h"
#include "foundation/fft_radix2.h"
#include "foundation/slice_numerics.h"
#include "image/axis_units.h"
#include "image/fft_plans.h"
#include "image/gestore.h"
#include "image/immagini.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "platform/ui/application.h"
#include "processing/plane_helpers.h"
#include "processing/tie.h"
#include "processing/transform_buffers.h"

using processing::fresh_planes;
using processing::cached_buffer;
using processing::is_complex;

// The row loops are vectorised; element-wise float operations give the same numbers either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

const double two_pi = 6.283185307179586;

// Angular frequencies 2 pi i / L (i <= n/2) and 2 pi (i - n) / L of an axis of n samples.
std::vector<double> angular_frequencies(int n, double L) {
  std::vector<double> k(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) k[i] = two_pi * (i <= n / 2 ? i : i - n) / L;
  return k;
}

// dI/dz from I+ - I-: the two images lie df micrometres (1e4 A) either side of focus, 2 df apart.
double intensity_derivative_factor(double df) { return 1e-4 / (2.0 * df); }

bool pow2_at_least_2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// A complex field held interleaved for the library transform, transformed with the conventions of
// the image class: exp(+) unscaled (F+) or exp(-) divided by the sample count (F-), by the library
// or, when the Options choose it and the sizes allow, by the own radix-2 transform. Slot 0 or 1
// borrows a buffer kept between calls; -1 owns its buffer.
class field {
 public:
  field(int rows, int columns, int slot = -1) : n(rows), m(columns), owned(slot < 0) {
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(m);
    data = owned ? fftwf_alloc_complex(count) : cached_buffer(slot, count);
    if (data == nullptr) alloc_detail::fail("tie: the transform buffer cannot be allocated\n");
  }
  ~field() {
    if (owned) fftwf_free(data);
  }
  field(const field&) = delete;
  field& operator=(const field&) = delete;

  float* row(int i) { return reinterpret_cast<float*>(data + static_cast<size_t>(i) * m); }

  void load_real(const immagini& img) {
    for (int i = 0; i < n; i++) {
      float* b = row(i);
      const float* r = img.re[i];
      for (int j = 0; j < m; j++) {
        b[2 * j] = r[j];
        b[2 * j + 1] = 0.0f;
      }
    }
  }
  // Both planes of a complex image (its real plane alone when it is real).
  void load(const immagini& img) {
    if (!is_complex(img)) return load_real(img);
    for (int i = 0; i < n; i++) {
      float* b = row(i);
      const float* r = img.re[i];
      const float* q = img.im[i];
      for (int j = 0; j < m; j++) {
        b[2 * j] = r[j];
        b[2 * j + 1] = q[j];
      }
    }
  }
  // sign +1: F+, -1: F-.
  void transform(int sign) {
    const float s = transform_unscaled(sign);
    if (s == 1.0f) return;
    float* p = reinterpret_cast<float*>(data);
    const size_t count = 2 * static_cast<size_t>(n) * m;
    for (size_t k = 0; k < count; k++) p[k] *= s;
  }
  // The transform without F-'s division: returns the factor still owed (1 when none is).
  float transform_unscaled(int sign) {
    if (immagini::get_fftw() == 0 && pow2_at_least_2(n) && pow2_at_least_2(m)) {
      transform_own(sign);
      return 1.0f;
    }
    // Thread counts as the image transforms use them: one for F+, two for F-.
    fftwf_plan plan = fft_plans::plan_2d(n, m, sign > 0 ? FFTW_BACKWARD : FFTW_FORWARD, true, sign > 0 ? 1 : 2);
    // No plan: the room to make one cannot be had. Thrown as any failed allocation, so that no
    // retrieval goes on with the data untransformed; the command that asked ends with a message.
    if (plan == nullptr) {
      char line[80];
      std::snprintf(line, sizeof line, "FFTW cannot transform %d x %d", n, m);
      alloc_detail::fail(line);
    }
    fftwf_execute_dft(plan, data, data);
    return sign < 0 ? static_cast<float>(1.0 / (static_cast<double>(n) * m)) : 1.0f;
  }
  // Both parts times f(i, j); at (0, 0) the imaginary part becomes 0 and the real part stays.
  template <class F>
  void multiply_except_origin(F f) {
    for (int i = 0; i < n; i++) {
      float* b = row(i);
      for (int j = 0; j < m; j++) {
        if (i == 0 && j == 0) {
          b[1] = 0.0f;
          continue;
        }
        const float w = f(i, j);
        b[2 * j] *= w;
        b[2 * j + 1] *= w;
      }
    }
  }

  int n, m;
  fftwf_complex* data;

 private:
  bool owned;
  void transform_own(int sign) {
    float** re = float2D<float>(n, m, "tie");
    float** im = float2D<float>(n, m, "tie");
    for (int i = 0; i < n; i++) {
      const float* b = row(i);
      for (int j = 0; j < m; j++) {
        re[i][j] = b[2 * j];
        im[i][j] = b[2 * j + 1];
      }
    }
    fft2D(re, im, n, m, sign > 0 ? 1 : -1);
    for (int i = 0; i < n; i++) {
      float* b = row(i);
      for (int j = 0; j < m; j++) {
        b[2 * j] = re[i][j];
        b[2 * j + 1] = im[i][j];
      }
    }
    free2D<float>(n, re);
    free2D<float>(n, im);
  }
};

// The 2nx x 2ny mirror extension of a real image, with twice its extents.
immagini mirror_extension(const immagini& a) {
  const int n = a.nx, m = a.ny;
  immagini r(2 * n, 2 * m, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const float v = a.re[i][j];
      r.re[i][j] = v;
      r.re[2 * n - 1 - i][j] = v;
      r.re[i][2 * m - 1 - j] = v;
      r.re[2 * n - 1 - i][2 * m - 1 - j] = v;
    }
  result_geometry::cropped(r, a, 0, 0);
  std::memcpy(r.params, a.params, sizeof(float) * image_header_slots);
  return r;
}

// Divides src's planes by q's real plane where it is not 0 and sets 0 where it is.
void divide_or_zero(immagini& img, const immagini& q) {
  const bool c = is_complex(img);
  for (int i = 0; i < img.nx && i < q.nx; i++)
    for (int j = 0; j < img.ny && j < q.ny; j++) {
      const float d = q.re[i][j];
      img.re[i][j] = d != 0.0f ? img.re[i][j] / d : 0.0f;
      if (c) img.im[i][j] = d != 0.0f ? img.im[i][j] / d : 0.0f;
    }
}

// The first rows x columns samples of src (real plane only).
void take_corner(immagini& out, const immagini& src, int rows, int columns, double scale) {
  fresh_planes(out, rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) out.re[i][j] = static_cast<float>(scale * src.re[i][j]);
}

// Angstrom per unit of the rows' (axis 0) and the columns' (axis 1) length unit; 1 for a unit that
// is no length (the commands refuse such series before they get here).
double angstrom_per_unit(const immagini& a, int axis) {
  const double f = axis_units::length_in_angstrom(axis == 0 ? a.unit_x : a.unit_y);
  return f > 0.0 ? f : 1.0;
}

bool in_angstrom_already(const immagini& a) {
  return angstrom_per_unit(a, 0) == 1.0 && angstrom_per_unit(a, 1) == 1.0;
}

bool in_angstrom_already(const immagini& a, const immagini& b, const immagini& c) {
  return in_angstrom_already(a) && in_angstrom_already(b) && in_angstrom_already(c);
}

// A copy of a with its extents in angstrom: the retrievals meet the wavelength and the defocus,
// which are in angstrom, so their frequencies must be in 1/A as well.
immagini in_angstrom(const immagini& a) {
  immagini c(a);
  c.size_x = a.size_x * angstrom_per_unit(a, 0);
  c.size_y = a.size_y * angstrom_per_unit(a, 1);
  std::strcpy(c.unit_x, "A");
  std::strcpy(c.unit_y, "A");
  return c;
}

}  // namespace

// ---------------------------------------------------------------- spectral inversions

int immagini::inverse_laplacian(const immagini& g_in) {
  const immagini g(g_in);  // g may be this image
  const int n = g.nx, m = g.ny;
  if (n < 1 || m < 1) return 1;
  const std::vector<double> kx = angular_frequencies(n, g.size_x), ky = angular_frequencies(m, g.size_y);
  // The operator is linear: a complex source has both planes solved, each with its own constant.
  const bool complex_source = is_complex(g);
  field t(n, m);
  t.load(g);
  t.transform(+1);
  const float origin_im = t.row(0)[1];
  t.multiply_except_origin([&](int i, int j) { return 1.0f / static_cast<float>(kx[i] * kx[i] + ky[j] * ky[j]); });
  if (complex_source) t.row(0)[1] = origin_im;
  t.transform(-1);
  fresh_planes(*this, n, m, complex_source ? 2 : 1);
  for (int i = 0; i < n; i++) {
    const float* b = t.row(i);
    for (int j = 0; j < m; j++) re[i][j] = -b[2 * j];
    if (complex_source)
      for (int j = 0; j < m; j++) im[i][j] = -b[2 * j + 1];
  }
  result_geometry::apply(*this, g, result_geometry::kind::same);
  return 1;
}

int immagini::tie_fft(const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E, float df,
                      int pad) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i_plus);
    tie_fft(in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), E, df, pad);
    result_geometry::cropped(*this, frame, 0, 0);
    return 1;
  }
  const double lambda = wavelength(E);
  const double scale = intensity_derivative_factor(df) * two_pi / lambda;
  // The scaled difference (I+ - I-) on the overlap of the two images, with I+'s extents.
  const int rows0 = std::min(i_plus.nx, i_minus.nx), columns0 = std::min(i_plus.ny, i_minus.ny);
  const double p = i_plus.nx > 0 ? i_plus.size_x / i_plus.nx : 0.0;
  if (std::fabs(p) > 1e10 || !(std::fabs(p) >= 1e-10)) std::printf("ERROR wrong calibration|||||\n\n");
  auto difference_row = [&](int i, float* out) {
    const float* a = i_plus.re[i];
    const float* b = i_minus.re[i];
    for (int j = 0; j < columns0; j++) out[j] = static_cast<float>(static_cast<float>(a[j] - b[j]) * scale);
  };
  immagini D, Q;
  const immagini* q_image = &i0;
  // The overlap's extents: I+'s pixels times its counts.
  double extent_x = p * rows0, extent_y = i_plus.ny > 0 ? i_plus.size_y / i_plus.ny * columns0 : 0.0;
  if (pad != 0) {
    immagini t(rows0, columns0, 1);
    for (int i = 0; i < rows0; i++) difference_row(i, t.re[i]);
    result_geometry::cropped(t, i_plus, 0, 0);
    D = mirror_extension(t);
    Q = mirror_extension(i0);
    q_image = &Q;
    extent_x = D.size_x;
    extent_y = D.size_y;
  }
  const int n = pad != 0 ? D.nx : rows0, m = pad != 0 ? D.ny : columns0;
  if (n < 1 || m < 1) return 1;
  const std::vector<double> kx = angular_frequencies(n, extent_x), ky = angular_frequencies(m, extent_y);

  // x holds the spectrum times kx / k^2, y the spectrum times ky / k^2; both go back to real space,
  // are divided by I0, come forward again and are weighted once more, and their sum goes back.
  field x(n, m, 2), y(n, m, 3);
  std::vector<float> difference(pad != 0 ? 0 : static_cast<size_t>(m));
  for (int i = 0; i < n; i++) {
    float* b = y.row(i);
    const float* r = pad != 0 ? D.re[i] : difference.data();
    if (pad == 0) difference_row(i, difference.data());
    for (int j = 0; j < m; j++) {
      b[2 * j] = r[j];
      b[2 * j + 1] = 0.0f;
    }
  }
  y.transform(+1);  // the same first transform serves both axes

  // Weights of row i: kx / k^2 and ky / k^2 with k^2 summed in double and rounded once.
  std::vector<float> fky(static_cast<size_t>(m)), wx(static_cast<size_t>(m)), wy(static_cast<size_t>(m));
  for (int j = 0; j < m; j++) fky[j] = static_cast<float>(ky[j]);
  auto weights = [&](int i) {
    const double kx2 = kx[i] * kx[i];
    const float fkx = static_cast<float>(kx[i]);
    for (int j = 0; j < m; j++) {
      const float k2 = static_cast<float>(kx2 + ky[j] * ky[j]);
      wx[j] = fkx / k2;
      wy[j] = fky[j] / k2;
    }
    if (i == 0) wx[0] = wy[0] = 1.0f;  // the origin's value, fixed below
  };
  for (int i = 0; i < n; i++) {
    weights(i);
    float* a = x.row(i);
    float* b = y.row(i);
    for (int j = 0; j < m; j++) {
      const float re = b[2 * j], im = b[2 * j + 1];
      a[2 * j] = re * wx[j];
      a[2 * j + 1] = im * wx[j];
      b[2 * j] = re * wy[j];
      b[2 * j + 1] = im * wy[j];
    }
    if (i == 0) a[1] = b[1] = 0.0f;
  }
  const float sx = x.transform_unscaled(-1), sy = y.transform_unscaled(-1);
  for (int i = 0; i < n; i++) {
    float* a = x.row(i);
    float* b = y.row(i);
    const float* q = i < q_image->nx ? q_image->re[i] : nullptr;
    const int inside = q != nullptr ? std::min(m, q_image->ny) : 0;
    for (int j = 0; j < inside; j++) {
      const float d = q[j];
      const float ar = (a[2 * j] * sx) / d, ai = (a[2 * j + 1] * sx) / d;
      const float br = (b[2 * j] * sy) / d, bi = (b[2 * j + 1] * sy) / d;
      const bool keep = d != 0.0f;
      a[2 * j] = keep ? ar : 0.0f;
      a[2 * j + 1] = keep ? ai : 0.0f;
      b[2 * j] = keep ? br : 0.0f;
      b[2 * j + 1] = keep ? bi : 0.0f;
    }
    std::memset(a + 2 * inside, 0, sizeof(float) * 2 * static_cast<size_t>(m - inside));
    std::memset(b + 2 * inside, 0, sizeof(float) * 2 * static_cast<size_t>(m - inside));
  }
  x.transform_unscaled(+1);
  y.transform_unscaled(+1);
  for (int i = 0; i < n; i++) {
    weights(i);
    float* a = x.row(i);
    const float* b = y.row(i);
    if (i == 0) {
      // The origin keeps its real parts and loses its imaginary ones.
      a[0] = a[0] + b[0];
      a[1] = 0.0f;
    }
    for (int j = i == 0 ? 1 : 0; j < m; j++) {
      const float pr = a[2 * j] * wx[j], pi = a[2 * j + 1] * wx[j];
      const float qr = b[2 * j] * wy[j], qi = b[2 * j + 1] * wy[j];
      a[2 * j] = pr + qr;
      a[2 * j + 1] = pi + qi;
    }
  }
  const float s = x.transform_unscaled(-1);
  const int rows = pad != 0 ? n / 2 : n, columns = pad != 0 ? m / 2 : m;
  // Every sample is written below: the planes need no clearing first.
  take_planes(float2D<float>(rows, columns, "im_real"), float2D<float>(rows, columns, "im_imag"), rows, columns, 2);
  if (roi_.right >= columns || roi_.bottom >= rows || roi_.left < 0 || roi_.top < 0) reset_roi();
  for (int i = 0; i < rows; i++) {
    const float* b = x.row(i);
    float* r = re[i];
    float* c = im[i];
    for (int j = 0; j < columns; j++) {
      r[j] = b[2 * j] * s;
      c[j] = b[2 * j + 1] * s;
    }
  }
  // The phase lies on I+'s pixels over the overlap of the two images.
  result_geometry::cropped(*this, i_plus, 0, 0);
  return 1;
}

namespace {

// The forward difference (s[k + 1] - s[k]) / h along axis 0 (rows) or 1 (columns), periodic at the
// last index, with h the pixel size (1 when it is 0). After a backward difference it makes the
// second difference centred on the pixel itself.
immagini forward_difference(const immagini& s, int axis) {
  immagini d;
  d.derivative(s, axis, 1);  // the result's frame, name and header, and its planes
  const int n = s.nx, m = s.ny;
  double h = axis == 1 ? (m > 0 ? s.size_y / m : 0.0) : (n > 0 ? s.size_x / n : 0.0);
  if (h == 0.0) h = 1.0;
  const bool c = is_complex(s) && is_complex(d);
  auto plane = [&](float* const* f, float** out) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < m; j++) {
        const float next = axis == 1 ? f[i][j + 1 == m ? 0 : j + 1] : f[i + 1 == n ? 0 : i + 1][j];
        out[i][j] = static_cast<float>((next - f[i][j]) / h);
      }
  };
  plane(s.re, d.re);
  if (c) plane(s.im, d.im);
  return d;
}

}  // namespace

int immagini::tie_old(const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E, float df) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i_plus);
    tie_old(in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), E, df);
    result_geometry::cropped(*this, frame, 0, 0);
    return 1;
  }
  const double lambda = wavelength(E);
  immagini t = i_plus.sub(i_minus);
  t.scale_inplace_d(intensity_derivative_factor(df));
  const immagini D = mirror_extension(t), Q = mirror_extension(i0);
  immagini h, gx, gy;
  h.inverse_laplacian(D);
  gy.derivative(h, 1, 1);
  gx.derivative(h, 0, 1);
  divide_or_zero(gy, Q);
  divide_or_zero(gx, Q);
  // A backward difference followed by a forward one: the divergence lies on the pixels of h. Two
  // backward differences would centre it half a pixel off each time, shifting the phase by one
  // pixel along both axes.
  const immagini sy = forward_difference(gy, 1), sx = forward_difference(gx, 0);
  immagini phi;
  phi.inverse_laplacian(sy.add(sx));
  take_corner(*this, phi, phi.nx / 2, phi.ny / 2, two_pi / lambda);
  result_geometry::cropped(*this, phi, 0, 0);
  return 1;
}

// ---------------------------------------------------------------- Green-function inversions

namespace {


// factor times dI/dz times 2 pi / lambda, after printing the wavelength.
immagini scaled_difference(const immagini& i_minus, const immagini& i_plus, float E, float df, double factor) {
  const double lambda = wavelength(E);
  immagini o = i_plus.sub(i_minus);
  std::printf("wavelen_=%f", lambda);
  o.scale_inplace_d(factor * intensity_derivative_factor(df) * two_pi / lambda);
  return o;
}

// The inverse Laplacian of the real plane of o on the image's periodic grid, without offset: the
// convolution with the Green function of that grid, ln(r) / 2 pi plus the terms its periodic
// images add. The plane's Green function alone, wrapped on the grid, leaves a dome and shrinks
// the phase of objects that fill a fair part of the frame.
immagini green_convolution(const immagini& o) {
  immagini d;
  d.inverse_laplacian(o);
  double mean = 0.0;
  for (int i = 0; i < o.nx; i++)
    for (int j = 0; j < o.ny; j++) mean += o.re[i][j];
  if (o.nx > 0 && o.ny > 0) mean /= static_cast<double>(o.nx) * o.ny;
  for (int i = 0; i < d.nx; i++)
    for (int j = 0; j < d.ny; j++) d.re[i][j] = static_cast<float>(d.re[i][j] + mean);
  d.to_real();
  return d;
}

// Gradient field of e (real plane: derivative along axis 2; imaginary: along axis 1).
immagini gradient_field(const immagini& e) {
  immagini gx, gy, f;
  gx.derivative(e, 0, 1);
  gy.derivative(e, 1, 1);
  f.complex_from(gy, gx);
  return f;
}

// Angular frequencies of an axis for a first derivative: the Nyquist term of an even axis is
// dropped, since its derivative has no real value on the grid.
std::vector<double> derivative_frequencies(int n, double L) {
  std::vector<double> k = angular_frequencies(n, L);
  if (n % 2 == 0 && n > 0) k[n / 2] = 0.0;
  return k;
}

// The spectral gradient of f's real plane on its periodic grid, in units of f's extents.
void spectral_gradient(const immagini& f, immagini& gx, immagini& gy) {
  const int n = f.nx, m = f.ny;
  const std::vector<double> kx = derivative_frequencies(n, f.size_x), ky = derivative_frequencies(m, f.size_y);
  field x(n, m), y(n, m);
  x.load_real(f);
  x.transform(-1);
  for (int i = 0; i < n; i++) {
    float* a = x.row(i);
    float* b = y.row(i);
    for (int j = 0; j < m; j++) {
      // i k times the spectrum, for each axis.
      const float re = a[2 * j], im = a[2 * j + 1];
      a[2 * j] = static_cast<float>(-kx[i] * im);
      a[2 * j + 1] = static_cast<float>(kx[i] * re);
      b[2 * j] = static_cast<float>(-ky[j] * im);
      b[2 * j + 1] = static_cast<float>(ky[j] * re);
    }
  }
  x.transform(+1);
  y.transform(+1);
  for (immagini* g : {&gx, &gy}) {
    fresh_planes(*g, n, m, 1);
    result_geometry::apply(*g, f, result_geometry::kind::same);
  }
  for (int i = 0; i < n; i++) {
    const float* a = x.row(i);
    const float* b = y.row(i);
    for (int j = 0; j < m; j++) {
      gx.re[i][j] = a[2 * j];
      gy.re[i][j] = b[2 * j];
    }
  }
}

// The inverse Laplacian of the divergence of (gx, gy) on the periodic grid, without offset.
void inverse_laplacian_of_divergence(immagini& out, const immagini& gx, const immagini& gy) {
  const int n = gx.nx, m = gx.ny;
  const std::vector<double> kx = derivative_frequencies(n, gx.size_x), ky = derivative_frequencies(m, gx.size_y);
  const std::vector<double> lx = angular_frequencies(n, gx.size_x), ly = angular_frequencies(m, gx.size_y);
  field x(n, m), y(n, m);
  x.load_real(gx);
  y.load_real(gy);
  x.transform(-1);
  y.transform(-1);
  for (int i = 0; i < n; i++) {
    float* a = x.row(i);
    const float* b = y.row(i);
    for (int j = 0; j < m; j++) {
      const double k2 = lx[i] * lx[i] + ly[j] * ly[j];
      if (k2 == 0.0) {
        a[2 * j] = a[2 * j + 1] = 0.0f;
        continue;
      }
      // div = i (kx Gx + ky Gy); the inverse Laplacian divides by -k^2.
      const double dr = -(kx[i] * a[2 * j + 1] + ky[j] * b[2 * j + 1]);
      const double di = kx[i] * a[2 * j] + ky[j] * b[2 * j];
      a[2 * j] = static_cast<float>(-dr / k2);
      a[2 * j + 1] = static_cast<float>(-di / k2);
    }
  }
  x.transform(+1);
  fresh_planes(out, n, m, 1);
  result_geometry::apply(out, gx, result_geometry::kind::same);
  for (int i = 0; i < n; i++) {
    const float* a = x.row(i);
    for (int j = 0; j < m; j++) out.re[i][j] = a[2 * j];
  }
}

}  // namespace

// Teague's solution of div(I grad phi) = -k dI/dz: I grad phi = grad psi with psi the inverse
// Laplacian of the right-hand side, then phi = the inverse Laplacian of div(grad psi / I). With
// flag 1 psi alone (the phase times I for a uniform intensity).
void tie_teague(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E,
                float df, int flag) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i0);
    tie_teague(result, in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), E, df, flag);
    result_geometry::apply(result, frame, result_geometry::kind::same);
    return;
  }
  const immagini o = scaled_difference(i_minus, i_plus, E, df, -1.0);
  const double dx = i0.pixel_size(0);
  const immagini d = green_convolution(o);
  std::printf("dx=%f df=A\n", dx);
  if (flag == 1) {
    result.assign(d);
    return;
  }
  immagini gx, gy;
  spectral_gradient(d, gx, gy);
  divide_or_zero(gx, i0);
  divide_or_zero(gy, i0);
  inverse_laplacian_of_divergence(result, gx, gy);
}

void tie_teague_gradient(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         float E, float df, int mode) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i0);
    tie_teague_gradient(result, in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), E, df, mode);
    result_geometry::apply(result, frame, result_geometry::kind::same);
    // The field per angstrom becomes per unit of the series' axes.
    const double per_row = angstrom_per_unit(frame, 0), per_column = angstrom_per_unit(frame, 1);
    const double re_factor = mode == 1 ? per_column : per_row, im_factor = mode == 1 ? per_row : per_column;
    for (int i = 0; i < result.nx; i++)
      for (int j = 0; j < result.ny; j++) {
        result.re[i][j] = static_cast<float>(result.re[i][j] * re_factor);
        if (is_complex(result)) result.im[i][j] = static_cast<float>(result.im[i][j] * im_factor);
      }
    return;
  }
  const immagini o = scaled_difference(i_minus, i_plus, E, df, -1.0);
  const double dx = i0.pixel_size(0);
  const immagini e = green_convolution(o);
  std::printf("dx=%f df=A\n", dx);
  immagini gx, gy, f;
  gx.derivative(e, 0, 1);
  gy.derivative(e, 1, 1);
  if (mode == 1) {
    f.complex_from(gy, gx);
  } else {
    gy.scale_inplace_d(-1.0);
    f.complex_from(gx, gy);
  }
  result.assign(f.div(i0));
}

void tie_teague_iterated(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         float E, float df, int flag) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i0);
    tie_teague_iterated(result, in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), E, df, flag);
    result_geometry::apply(result, frame, result_geometry::kind::same);
    return;
  }
  immagini d = scaled_difference(i_minus, i_plus, E, df, -1.0);
  immagini c = green_convolution(d);
  c.div_inplace(i0);
  if (flag == 0) {
    // One step of I0 lap(phi) = d - grad I0 . grad phi with the first estimate on the right.
    immagini cx, cy, ix, iy;
    cx.derivative(c, 0, 1);
    cy.derivative(c, 1, 1);
    ix.derivative(i0, 0, 1);
    iy.derivative(i0, 1, 1);
    immagini a = cy.mul(iy).add(cx.mul(ix));
    a.scale_inplace_d(-1.0);
    d.add_inplace(a);
    c = green_convolution(d.div(i0));
  }
  result.assign(c);
}

void tie_teague_weighted(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         const immagini& W, float E, float df, int flag) {
  if (!in_angstrom_already(i_minus, i0, i_plus)) {
    const immagini frame(i0);
    tie_teague_weighted(result, in_angstrom(i_minus), in_angstrom(i0), in_angstrom(i_plus), W, E, df, flag);
    result_geometry::apply(result, frame, result_geometry::kind::same);
    return;
  }
  // The same sign and pixel-area factor as the other Green-function retrievals.
  immagini r = scaled_difference(i_minus, i_plus, E, df, -1.0);
  r.mul_inplace(W);
  const immagini e = green_convolution(r);
  if (flag == 1) {
    result.assign(e);
    return;
  }
  const immagini g = gradient_field(e).div(i0);
  immagini mask(i0);
  const double total = mask.total();
  if (total != 0.0) mask.scale_inplace_d(1.0 / total);
  result.integrate_gradient_guarded(g, mask);
}

void tie_check(immagini& result, const immagini& i_minus, const immagini& phi, const immagini& i_plus, float E,
               float df) {
  if (!in_angstrom_already(i_minus, phi, i_plus)) {
    const immagini frame(phi);
    tie_check(result, in_angstrom(i_minus), in_angstrom(phi), in_angstrom(i_plus), E, df);
    result_geometry::apply(result, frame, result_geometry::kind::same);
    return;
  }
  const immagini ibar = i_plus.add(i_minus).scaled(0.5);
  // The divergence term over the same -dI/dz 2 pi / lambda the retrievals invert: 1 where the phase
  // satisfies the transport equation, so that the ratio weights a reload without turning its sign.
  const immagini u = scaled_difference(i_minus, i_plus, E, df, -1.0);
  immagini ax, ay, sx, sy;
  ax.derivative(phi, 0, 1);
  ay.derivative(phi, 1, 1);
  sx.derivative(ax.mul(ibar), 0, 1);
  sy.derivative(ay.mul(ibar), 1, 1);
  result.assign(sx.add(sy).div(u));
}

// ---------------------------------------------------------------- gradient fields

namespace {

float imag_or_zero(const immagini& g, int i, int j) { return is_complex(g) ? g.im[i][j] : 0.0f; }

// The common start of both path integrations: G's sizes and extents, R[i][0] summed down column 0.
void integrate_first_column(immagini& out, const immagini& g, float px) {
  fresh_planes(out, g.nx, g.ny, 1);
  result_geometry::apply(out, g, result_geometry::kind::same);
  if (g.ny < 1) return;
  for (int i = 1; i < g.nx; i++) out.re[i][0] = out.re[i - 1][0] + imag_or_zero(g, i, 0) * px;
}

}  // namespace

void immagini::integrate_gradient(const immagini& G_in) {
  const immagini G(G_in);
  const float px = static_cast<float>(G.pixel_size(0)), py = static_cast<float>(G.pixel_size(1));
  integrate_first_column(*this, G, px);
  for (int i = 0; i < nx; i++)
    for (int j = 1; j < ny; j++) re[i][j] = re[i][j - 1] + G.re[i][j] * py;
}

void immagini::integrate_gradient_guarded(const immagini& G_in, const immagini& M_in) {
  const immagini G(G_in), M(M_in);
  const float px = static_cast<float>(G.pixel_size(0)), py = static_cast<float>(G.pixel_size(1));
  integrate_first_column(*this, G, px);
  immagini a;
  a.curl_of(G);
  const double total = G.total();
  if (total != 0.0) a.scale_inplace_d(1.0 / total);
  auto stop = [&](int i, int j) {
    const float mask = i < M.nx && j < M.ny ? M.re[i][j] : 0.0f;
    return std::fabs(a.re[i][j]) >= 1e20f || mask <= -1000.0f;
  };
  bool ended = false;
  for (int i = 0; i < nx && !ended; i++)
    for (int j = 1; j < ny; j++) {
      if (stop(i, j)) {
        if (i >= nx - 1) {
          std::printf("break!\n");
          ended = true;
        } else {
          std::printf("skip!\n");
        }
        break;
      }
      re[i][j] = re[i][j - 1] + G.re[i][j] * py;
    }
  ended = false;
  for (int j = 1; j <= ny - 2 && !ended; j++)
    for (int i = 1; i <= nx - 2; i++) {
      if (stop(i, j)) {
        if (j >= ny - 1) {
          std::printf("break!\n");
          ended = true;
          break;
        }
        std::printf("skip2!\n");
        j++;  // the following rows continue in the next column
        continue;
      }
      if (re[i][j] == 0.0f) re[i][j] = re[i][j - 1] + G.re[i][j] * py;
    }
}

void immagini::curl_of(const immagini& G_in) {
  const immagini G(G_in);
  const double px = G.pixel_size(0), py = G.pixel_size(1);
  const int n = G.nx, m = G.ny;
  if (is_complex(G)) {
    fresh_planes(*this, n, m, 1);
    for (int i = 1; i < n; i++)
      for (int j = 1; j < m; j++)
        re[i][j] = static_cast<float>((G.im[i][j] - G.im[i][j - 1]) / px - (G.re[i][j] - G.re[i - 1][j]) / py);
  } else {
    fresh_planes(*this, n, m, 2);
    for (int i = 1; i < n; i++)
      for (int j = 1; j < m; j++) {
        re[i][j] = static_cast<float>((G.re[i][j] - G.re[i][j - 1]) / px);
        im[i][j] = static_cast<float>(-(G.re[i][j] - G.re[i - 1][j]) / py);
      }
  }
  result_geometry::apply(*this, G, result_geometry::kind::same);
}

void immagini::loop_integral(const immagini& G_in) {
  const immagini G(G_in);
  const float px = static_cast<float>(G.pixel_size(0)), py = static_cast<float>(G.pixel_size(1));
  fresh_planes(*this, G.nx, G.ny, 1);
  result_geometry::apply(*this, G, result_geometry::kind::same);
  auto gi = [&](int i, int j) { return imag_or_zero(G, i, j); };
  // Every centre whose loop, three pixels out on each side, lies on the image: 3 .. n - 4.
  for (int i = 3; i <= nx - 4; i++)
    for (int j = 3; j <= ny - 4; j++) {
      const bool trace = i == 50 && j == 50;
      float sum = 0.0f;
      for (int k = -3; k <= 2; k++) {
        const float s = gi(i + k, j - 3) * px;
        if (trace) std::printf("dy=%f \n", s);
        sum += s;
      }
      for (int k = -3; k <= 2; k++) {
        const float s = G.re[i + 3][j + k] * py;
        if (trace) std::printf("dx=%f\n", s);
        sum += s;
      }
      for (int k = 3; k >= -2; k--) {
        const float s = gi(i + k, j + 3) * px;
        if (trace) std::printf("dy=%f\n", s);
        sum -= s;
      }
      for (int k = 3; k >= -2; k--) {
        const float s = G.re[i - 3][j + k] * py;
        if (trace) std::printf("dx=%f\n", s);
        sum -= s;
      }
      if (trace) std::printf("lin=%f\n", sum);
      re[i][j] = sum;  // the loop's centre: the square of corners (i - 3, j - 3) and (i + 3, j + 3)
    }
}

namespace {
const double max_tie_defocus_um = 1e5;
}  // namespace

bool tie_inputs_usable(double df, double kev) {
  const char* why = nullptr;
  if (!std::isfinite(df) || df == 0.0)
    why = "the defocus must be a number other than 0";
  else if (std::fabs(df) > max_tie_defocus_um)
    // Far beyond any focus range the intensity difference is no derivative of the intensity and
    // the retrieved phase shrinks toward 0.
    why = "the defocus must lie within +-1e5 um";
  if (why != nullptr) {
    Application.message_box(why, "guarda", ui::mbOk);
    return false;
  }
  double lambda = 0;
  return beam_wavelength(kev, "TIE", lambda);
}

bool calibrated_in_lengths(const immagini& img, const char* role, const char* command) {
  if (axis_units::length_in_angstrom(img.unit_x) > 0.0 && axis_units::length_in_angstrom(img.unit_y) > 0.0) return true;
  char text[320];
  std::snprintf(text, sizeof text,
                "%s: %s is calibrated in %.19s x %.19s: the retrieval needs pixel sizes that are lengths (A, nm or "
                "um): nothing added",
                command, role, img.unit_x, img.unit_y);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool focal_series_ready(gestore& archive, const char* command, const char* const roles[3]) {
  char text[320];
  if (!archive.has_arg(1) || !archive.has_arg(2) || !archive.has_arg(3)) {
    std::snprintf(text, sizeof text, "%s: choose %s, %s and %s first: nothing added", command, roles[0], roles[1],
                  roles[2]);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  const immagini &a1 = archive.get_arg(1), &a2 = archive.get_arg(2), &a3 = archive.get_arg(3);
  if (a1.nx == a2.nx && a1.ny == a2.ny && a1.nx == a3.nx && a1.ny == a3.ny && a1.nx > 0 && a1.ny > 0) {
    // A focal series is three real intensities on one pixel grid.
    const unsigned needs = agree_size | agree_real | agree_calibration;
    return operands_agree(a1, roles[0], a2, roles[1], needs) && operands_agree(a1, roles[0], a3, roles[2], needs) &&
           calibrated_in_lengths(a1, roles[0], command) && calibrated_in_lengths(a2, roles[1], command) &&
           calibrated_in_lengths(a3, roles[2], command);
  }
  std::snprintf(text, sizeof text, "%s: %s is %d x %d, %s %d x %d and %s %d x %d: they must have one size: nothing added",
                command, roles[0], a1.nx, a1.ny, roles[1], a2.nx, a2.ny, roles[2], a3.nx, a3.ny);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool in_focus_intensity_positive(const immagini& i0, const char* command) {
  for (int i = 0; i < i0.nx; i++)
    for (int j = 0; j < i0.ny; j++)
      if (!(i0.re[i][j] > 0.0f)) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s: the in-focus intensity I0 (with the background) is %g at row %d, column %d: the retrieval "
                      "divides by it, so it must be above 0 everywhere: nothing added",
                      command, static_cast<double>(i0.re[i][j]), i, j);
        Application.message_box(text, "guarda", ui::mbOk);
        return false;
      }
  return true;
}
