// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles taken over areas of an image: means and maxima across the region of interest, radial
// averages about a centre, angular profiles on a circle or ring, and the Radon projection computed
// from the image's Fourier transform.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fft_radix2.h"
#include "image/immagini.h"
#include "image/zero_frequency.h"
#include "image/tiff_layer.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "profile/profili.h"

namespace {

// A small red circle with its box from (x, y) to (x + 3, y + 3) on the image's rendered picture.
void mark(immagini& image, int x, int y) {
  if (image.full_bitmap() == nullptr || image.bitmap->Empty()) return;
  gfx::Canvas& canvas = image.bitmap->Canvas();
  canvas.Pen.Color = 0x0000FF;
  canvas.Pen.Mode = gfx::pmCopy;
  canvas.Brush.Style = gfx::bsClear;
  canvas.Ellipse(x, y, x + 3, y + 3);
  canvas.Brush.Style = gfx::bsSolid;
}

// 0 when the region is usable; -1 empty, -2 reaching outside the image.
// A transform's region may run on past its stored edge (framed over the middle of its centred
// display); the profiles read it round the edge (rows and columns modulo the image's).
bool wraps(const immagini& image) {
  return std::strncmp(image.unit_x, "1/", 2) == 0 || std::strncmp(image.unit_y, "1/", 2) == 0;
}

int check_region(const immagini& image) {
  const image_rect& r = image.roi();
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return -1;
  if (r.left < 0 || r.top < 0) return -2;
  if (wraps(image)) {
    if (r.left >= image.ny || r.top >= image.nx || r.right - r.left > image.ny || r.bottom - r.top > image.nx) return -2;
    return 0;
  }
  if (r.bottom > image.nx || r.right > image.ny) return -2;
  return 0;
}

// Marker of an angular sample at the physical position (a along the rows, b along the columns):
// the marker's x is the column, its y the row.
void mark_position(immagini& image, double a, double b) {
  const double p = image.length_to_pixel_f(a, 1), q = image.length_to_pixel_f(b, 2);
  mark(image, static_cast<int>(q * image.zoom), static_cast<int>(p * image.zoom));
}

// Physical position of the centre of the angular profiles (a along the rows, b along the columns):
// the image's stored centre, or for a centred transform its zero frequency, shown at pixel
// (nx/2, ny/2) where the read-out and the radial profile take it.
void angular_centre(const immagini& image, double& a, double& b) {
  if (image.centred == 1) {
    a = (image.nx / 2) * image.pixel_size(0);
    b = (image.ny / 2) * image.pixel_size(1);
    return;
  }
  // The centre is x (column) then y (row).
  a = image.centre[1] * image.pixel_size(0);
  b = image.centre[0] * image.pixel_size(1);
}

// The x axis of a profile along an image axis: "pos (unit)"; the y label stays.
void label_position_axis(profili& p, const char* unit) {
  char label[40];
  std::snprintf(label, sizeof label, "pos (%s)", unit);
  const std::string y_label = p.get_y_label();
  p.set_axis_names(label, y_label.c_str());
}

// The position of stored row (axis 0) or column (axis 1) k along the profile's x, as the read-out
// names it: on a transform its frequency from the zero frequency (wherever the data keep it), on
// an image in lengths k times the pixel size.
double axis_position(const immagini& image, int k, int axis) {
  const double pitch = axis == 0 ? image.size_x / image.nx : image.size_y / image.ny;
  const bool reciprocal = std::strncmp(image.unit_x, "1/", 2) == 0 || std::strncmp(image.unit_y, "1/", 2) == 0;
  if (!reciprocal) return k * pitch;
  int row = 0, column = 0;
  zero_frequency_pixel(image, row, column);
  return frequency_index(k, axis == 0 ? row : column, axis == 0 ? image.nx : image.ny) * pitch;
}

}  // namespace

int profili::sum_along_x(const immagini& image) {
  const int check = check_region(image);
  if (check != 0) return check;
  const image_rect& r = image.roi();
  make_points(r.bottom - r.top);
  const int columns = r.right - r.left;
  for (int i = 0; i < len; i++) {
    const int t = (r.top + i) % image.nx;
    double sum = 0;
    for (int c = r.left; c < r.right; c++) sum += image.re[t][c % image.ny];
    y[i] = sum / columns;
    x[i] = axis_position(image, t, 0);
  }
  set_name("sum along x");
  label_position_axis(*this, image.unit_x);
  return 0;
}

int profili::sum_along_x_masked(const immagini& image, const immagini& mask) {
  const int check = check_region(image);
  if (check != 0) return check;
  const image_rect& r = image.roi();
  make_points(r.bottom - r.top);
  for (int i = 0; i < len; i++) {
    const int t = (r.top + i) % image.nx;
    double sum = 0;
    int count = 0;
    for (int k = r.left; k < r.right; k++) {
      const int c = k % image.ny;
      if (t >= mask.nx || c >= mask.ny || mask.re[t][c] < 1.0f) continue;
      sum += image.re[t][c];
      count++;
    }
    y[i] = count == 0 ? 0.0 : sum / count;
    x[i] = axis_position(image, t, 0);
  }
  set_name("sum along x");
  label_position_axis(*this, image.unit_x);
  return 0;
}

int profili::sum_along_y(const immagini& image) {
  const int check = check_region(image);
  if (check != 0) return check;
  const image_rect& r = image.roi();
  make_points(r.right - r.left);
  const int rows = r.bottom - r.top;
  for (int i = 0; i < len; i++) {
    const int c = (r.left + i) % image.ny;
    double sum = 0;
    for (int t = r.top; t < r.bottom; t++) sum += image.re[t % image.nx][c];
    y[i] = sum / rows;
    x[i] = axis_position(image, c, 1);
  }
  set_name("sum along y");
  label_position_axis(*this, image.unit_y);
  return 0;
}

int profili::sum_comp_along_y(const immagini& image) {
  const bool complex_image = image.type == 2 && image.im != nullptr;
  if (!complex_image) {
    return sum_along_y(image);
  }
  const int check = check_region(image);
  if (check != 0) return check;
  const image_rect& r = image.roi();
  make_points(r.right - r.left);
  const int rows = r.bottom - r.top;
  for (int i = 0; i < len; i++) {
    const int c = (r.left + i) % image.ny;
    double sr = 0, si = 0;
    for (int t = r.top; t < r.bottom; t++) {
      sr += image.re[t % image.nx][c];
      si += image.im[t % image.nx][c];
    }
    y[i] = std::sqrt(sr * sr + si * si) / rows;
    x[i] = axis_position(image, c, 1);
  }
  set_name("sum abs along y");
  label_position_axis(*this, image.unit_y);
  return 0;
}

int profili::max_along_y(const immagini& image) {
  const int check = check_region(image);
  if (check != 0) return check;
  const image_rect& r = image.roi();
  make_points(r.right - r.left);
  for (int i = 0; i < len; i++) {
    const int c = (r.left + i) % image.ny;
    // The largest value of the column, negative ones included (the largest modulus of a complex
    // image); x in the image's unit, as the label says.
    double top = image.modulus_at(r.top % image.nx, c);
    for (int t = r.top; t < r.bottom; t++)
      if (image.modulus_at(t % image.nx, c) > top) top = image.modulus_at(t % image.nx, c);
    y[i] = top;
    x[i] = axis_position(image, c, 1);
  }
  set_name("max along y");
  label_position_axis(*this, image.unit_y);
  return 0;
}

// The modulus of the pixel shown at (r, c): a centred transform (stored k shown at (k + n/2) mod n)
// shows stored pixel ((r - nx/2) mod nx, (c - ny/2) mod ny) there, and its centre is given in the
// shown layout.
static double shown_modulus(const immagini& image, int r, int c) {
  if (image.centred != 1) return image.modulus_at(r, c);
  if (r < 0 || c < 0 || r >= image.nx || c >= image.ny) return 0.0;
  return image.modulus_at((r + image.nx - image.nx / 2) % image.nx, (c + image.ny - image.ny / 2) % image.ny);
}

// The modulus at the real pixel position (fr, fc), interpolated between the four pixels about it;
// false for a position off the image (outside the rows 0 .. nx - 1 and the columns 0 .. ny - 1).
static bool modulus_between(const immagini& image, double fr, double fc, double& value) {
  if (!(fr >= 0 && fc >= 0 && fr <= image.nx - 1 && fc <= image.ny - 1)) return false;
  const double br = std::floor(fr), bc = std::floor(fc);
  const double tr = fr - br, tc = fc - bc;
  const int r = static_cast<int>(br), c = static_cast<int>(bc);
  // A weight of 0 never reads past the last row or column.
  auto at = [&](int i, int j, double w) { return w == 0 ? 0.0 : w * shown_modulus(image, i, j); };
  value = at(r, c, (1 - tr) * (1 - tc)) + at(r, c + 1, (1 - tr) * tc) + at(r + 1, c, tr * (1 - tc)) +
          at(r + 1, c + 1, tr * tc);
  return true;
}

// Radial mean of the moduli on the rings about (r0, c0), a real pixel position: ring i (radius i
// times the smaller pixel) is sampled at 8 i angles round the circle, or, in a sector from a0
// through a1 - a0 radians, at as many angles spread evenly over the sector itself (at least one), so
// that a narrow sector leaves no ring empty. Each ring is the mean of its samples on the image:
// samples off the image are not taken, and a ring with none is left out. Point 0 is the centre.
// Returns the number of points kept.
static int radial_rings(profili& p, const immagini& image, double r0, double c0, bool sector, double a0, double a1) {
  const int n = p.get_len();
  double* x = p.x_data();
  double* y = p.y_data();
  const double pr = image.size_x / image.nx, pc = image.size_y / image.ny;
  const double step = pr < pc ? pr : pc;
  const double two_pi = 8.0 * std::atan(1.0);
  const bool whole = !sector || !(a1 - a0 < two_pi);
  int kept = 0;
  double centre = 0;
  if (modulus_between(image, r0, c0, centre)) {
    x[kept] = 0;
    y[kept++] = centre;
  }
  for (int i = 1; i < n; i++) {
    const double rho = i * step;
    const int samples = whole ? 8 * i : std::max(1, static_cast<int>(std::ceil(8 * i * (a1 - a0) / two_pi)));
    double sum = 0, value = 0;
    int taken = 0;
    for (int k = 0; k < samples; k++) {
      const double alpha = whole ? k * two_pi / samples : a0 + (k + 0.5) * (a1 - a0) / samples;
      if (!modulus_between(image, r0 + rho * std::sin(alpha) / pr, c0 + rho * std::cos(alpha) / pc, value)) continue;
      sum += value;
      taken++;
    }
    if (taken == 0) continue;
    x[kept] = rho;
    y[kept++] = sum / taken;
  }
  return kept;
}

void profili::keep_first_points(int kept) {
  if (kept == len) return;
  std::vector<double> xs(x, x + kept), ys(y, y + kept);
  make_points(kept);
  std::copy(xs.begin(), xs.end(), x);
  std::copy(ys.begin(), ys.end(), y);
}

int profili::radial_profile(const immagini& image) {
  const int n = image.ny < image.nx ? image.ny / 2 : image.nx / 2;
  make_points(n);
  set_name("radial profile");
  if (n <= 0) return 0;
  // The stored centre (column, row) with its fraction: a centre between pixels is the middle of the
  // rings. A centred transform's rings are about its zero frequency, shown at (nx/2, ny/2).
  const double r0 = image.centred == 1 ? image.nx / 2 : image.centre[1];
  const double c0 = image.centred == 1 ? image.ny / 2 : image.centre[0];
  if (!(r0 >= 0 && c0 >= 0 && r0 <= image.nx - 1 && c0 <= image.ny - 1)) return -1;
  keep_first_points(radial_rings(*this, image, r0, c0, false, 0, 0));
  return 0;
}

void profili::radial_profile_sector(const immagini& image, double a0, double a1) {
  const int n = image.ny < image.nx ? image.ny / 2 : image.nx / 2;
  make_points(n);
  set_name("radial profile");
  if (n <= 0) return;
  keep_first_points(radial_rings(*this, image, image.nx / 2, image.ny / 2, true, a0, a1));
}

void profili::theta_profile(immagini& image, int n, double radius) {
  make_points(n > 0 ? n : 0);
  set_name("teta profile");
  const double two_pi = 8.0 * std::atan(1.0);
  // a runs along the rows, b along the columns.
  double a0 = 0, b0 = 0;
  angular_centre(image, a0, b0);
  for (int i = 0; i < len; i++) {
    const double theta = (i + 1) * two_pi / n;
    x[i] = theta / two_pi * 360.0;
    const double a = a0 + radius * std::sin(theta), b = b0 + radius * std::cos(theta);
    y[i] = image.value_at_position(a, b);
    mark_position(image, a, b);
    std::printf("%f \n", y[i]);
  }
}

void profili::sector_theta_profile(immagini& image, int n, double r0, double r1, double a0, double a1) {
  make_points(n > 0 ? n : 0);
  set_name("teta profile");
  const double two_pi = 8.0 * std::atan(1.0);
  double ca = 0, cb = 0;
  angular_centre(image, ca, cb);
  const double dr = (r1 - r0) / 20;
  for (int i = 0; i < len; i++) {
    const double theta = a0 + (i + 1) * (a1 - a0) / n;
    x[i] = theta / two_pi * 360.0;
    double sum = 0;
    int taken = 0;
    // Twenty radii across the ring, each in the middle of its twentieth (a mean over the whole band,
    // its outer edge as much as its inner); a ring of no width is its one radius.
    const int radii = dr > 0 ? 20 : 1;
    for (int k = 0; k < radii; k++) {
      const double rho = dr > 0 ? r0 + (k + 0.5) * dr : r0;
      const double a = ca + rho * std::sin(theta), b = cb + rho * std::cos(theta);
      sum += image.value_at_position(a, b);
      taken++;
    }
    y[i] = taken > 0 ? sum / taken : 0.0;
    mark_position(image, ca + r0 * std::sin(theta), cb + r0 * std::cos(theta));
    std::printf("%f \n", y[i]);
  }
}

void profili::radon(const immagini& transform, double theta) {
  // The projection runs along the rows (nx samples) for directions nearer the row axis and along
  // the columns (ny samples) for those nearer the column axis: at 90 degrees an oblong image
  // projects onto all of its columns.
  const bool along_columns = std::fabs(std::sin(theta)) > std::fabs(std::cos(theta));
  const int n = along_columns ? transform.ny : transform.nx;
  make_points(n > 0 ? n : 0);
  set_name("radon");
  if (n <= 0 || transform.ny <= 0) return;
  std::vector<float> a(static_cast<size_t>(n), 0.0f), b(static_cast<size_t>(n), 0.0f);
  const bool complex_image = transform.type == 2 && transform.im != nullptr;
  // The transform between its samples, exactly: F[m][l] = sum f[r][c] exp(+2 pi i (m r / nx + l c / ny))
  // of an image of nx x ny pixels is, at any (u, v), sum_m sum_l F[m][l] K_nx(u - m) K_ny(v - l)
  // with K_n(t) = 1/n sum_r exp(2 pi i t r / n) (the Fourier-slice theorem then holds for the
  // sampled image; a bilinear reading of the transform blurs and moves the projection).
  auto kernel = [](double t, int size, std::vector<std::complex<double>>& k) {
    const double two_pi = 8.0 * std::atan(1.0);
    for (int m = 0; m < size; m++) {
      const double d = t - m;
      const double wrapped = d - size * std::round(d / size);
      if (std::fabs(wrapped) < 1e-12) {
        k[static_cast<size_t>(m)] = 1.0;
        continue;
      }
      const std::complex<double> num = std::polar(1.0, two_pi * d) - 1.0, den = std::polar(1.0, two_pi * d / size) - 1.0;
      k[static_cast<size_t>(m)] = num / (den * static_cast<double>(size));
    }
  };
  std::vector<std::complex<double>> ku(static_cast<size_t>(transform.nx)), kv(static_cast<size_t>(transform.ny));
  auto sample = [&](double u, double v, float& re, float& im) {
    kernel(u, transform.nx, ku);
    kernel(v, transform.ny, kv);
    std::complex<double> sum = 0.0;
    for (int m = 0; m < transform.nx; m++) {
      const float* row_re = transform.re[m];
      const float* row_im = complex_image ? transform.im[m] : nullptr;
      std::complex<double> row = 0.0;
      for (int l = 0; l < transform.ny; l++)
        row += std::complex<double>(row_re[l], row_im ? row_im[l] : 0.0f) * kv[static_cast<size_t>(l)];
      sum += row * ku[static_cast<size_t>(m)];
    }
    re = static_cast<float>(sum.real());
    im = static_cast<float>(sum.imag());
  };
  // The real pixel along each axis: the inverse of the transform's extent, or extent over count
  // for a transform not marked reciprocal. The slice runs at the physical angle theta: its
  // frequency i / L (L the real extent along the projection's axis) has the indices
  // u = i cos(theta) Lx / L and v = i sin(theta) Ly / L, which on unequal extents are not
  // i cos(theta) and i sin(theta).
  const bool reciprocal = std::strncmp(transform.unit_x, "1/", 2) == 0 && transform.size_x > 0;
  const double pitch_rows = reciprocal ? 1.0 / transform.size_x : transform.size_x / transform.nx;
  const double pitch_columns = reciprocal ? 1.0 / transform.size_y : transform.size_y / transform.ny;
  const double extent_rows = pitch_rows * transform.nx, extent_columns = pitch_columns * transform.ny;
  const double extent_along = along_columns ? extent_columns : extent_rows;
  const double scale_u = extent_rows / extent_along, scale_v = extent_columns / extent_along;
  a[0] = transform.re[0][0];
  b[0] = complex_image ? -transform.im[0][0] : 0.0f;
  // Every frequency up to n / 2 included: for an even n the middle one, n / 2, is shared by +k
  // and -k and takes the mean of the two samples.
  for (int i = 1; i <= n / 2; i++) {
    double u = i * std::cos(theta) * scale_u, v = i * std::sin(theta) * scale_v;
    if (u < 0) u += transform.nx;
    if (v < 0) v += transform.ny;
    float re = 0, im = 0, re2 = 0, im2 = 0;
    sample(u, v, re, im);
    sample(transform.nx - u, transform.ny - v, re2, im2);
    if (n - i == i) {
      a[static_cast<size_t>(i)] = 0.5f * (re + re2);
      b[static_cast<size_t>(i)] = -0.5f * (im + im2);
      continue;
    }
    a[static_cast<size_t>(i)] = re;
    b[static_cast<size_t>(i)] = -im;
    a[static_cast<size_t>(n - i)] = re2;
    b[static_cast<size_t>(n - i)] = -im2;
  }
  if ((n & (n - 1)) == 0 && n >= 2) {
    fft1D_plain(a.data(), b.data(), n);
  } else {
    // Lengths that are not powers of two: the same sum taken directly.
    std::vector<float> ra(a.size()), rb(b.size());
    const double two_pi = 8.0 * std::atan(1.0);
    for (int k = 0; k < n; k++) {
      double sr = 0, si = 0;
      for (int j = 0; j < n; j++) {
        const double w = two_pi * static_cast<double>(j) * k / n;
        sr += a[static_cast<size_t>(j)] * std::cos(w) - b[static_cast<size_t>(j)] * std::sin(w);
        si += a[static_cast<size_t>(j)] * std::sin(w) + b[static_cast<size_t>(j)] * std::cos(w);
      }
      ra[static_cast<size_t>(k)] = static_cast<float>(sr);
      rb[static_cast<size_t>(k)] = static_cast<float>(si);
    }
    a.swap(ra);
  }
  // The projection is in real space: its step is the image's pixel, the inverse of the
  // transform's extent (a step of the transform's own pixel read 1/n of the right length).
  const double step = along_columns ? pitch_columns : pitch_rows;
  // The inverse transform of the slice over n gives sums of pixel values whose total is the image's
  // sum whichever axis is sampled; times the pixel area over the step they are line integrals in A,
  // whose integral over the projection is the image's integral at every angle.
  const double line_integral = pitch_rows * pitch_columns / step;
  // Sample k is the position k steps from the origin, wrapped to -(n / 2) .. n - 1 - n / 2: point i
  // at (i - n / 2) steps reads sample (i - n / 2) mod n, for odd n as for even.
  for (int i = 0; i < n; i++) {
    y[i] = a[static_cast<size_t>((i + n - n / 2) % n)] / n * line_integral;
    x[i] = (i - n / 2) * step;
  }
}
