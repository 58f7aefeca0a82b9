// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/series_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/gestore.h"
#include "mainwindow/form1.h"
#include "profile/profili.h"

// Both halves start as copies and share the column mid = left + width / 2, right edges being
// exclusive: left 10, width 7 gives mid 13, so halves of 3 and 4 columns.
void regione::split_x(regione& left_half, regione& right_half) const {
  left_half = *this;
  right_half = *this;
  const int mid = left + width() / 2;
  left_half.right = mid;
  right_half.left = mid;
}

// Leaves the region as the image's own region of interest as a side effect, which later calls on
// the image rely on.
void regione::measure(immagini& image) {
  image.set_roi(static_cast<const image_rect&>(*this));
  image.statistics(stats, 1);
}

// Returns 0 when the means differ by less than tolerance times sqrt(sigma_a^2 + sigma_b^2);
// otherwise 1 when a has the larger sigma, else -1.
int compare_regions(const regione& a, const regione& b, float tolerance) {
  const double spread = std::sqrt(double(a.sigma()) * a.sigma() + double(b.sigma()) * b.sigma());
  if (std::fabs(double(a.mean()) - b.mean()) < tolerance * spread) return 0;
  return a.sigma() > b.sigma() ? 1 : -1;
}

// Halves the image's region in x again and again, following the half with the smaller sigma. It
// keeps the lowest-sigma region met, leaves it as the image's region, and writes its mean and
// sigma to result. With width 160 and min_width 20, regions 160, 80 and 40 are measured; the
// halves of 20 stop the loop.
float region_minimise(immagini& image, int min_width, float result[2]) {
  regione e(image.roi());
  e.measure(image);
  regione best = e;
  for (;;) {
    regione c, d;
    e.split_x(c, d);
    std::printf("suddivido w=%d\n", c.width());
    // A half as wide as the region itself (width 0 or 1) would split for ever.
    if (min_width < c.width() && c.width() < e.width()) {
      c.measure(image);
      d.measure(image);
      // With tolerance 0 the comparison is never 0, so the left half is kept only when its sigma
      // is not the larger.
      e = compare_regions(c, d, 0.0f) <= 0 ? c : d;
      if (e.sigma() < best.sigma()) best = e;
    } else {
      std::printf("minum reached\n");
      break;
    }
  }
  image.set_roi(static_cast<const image_rect&>(best));
  std::printf("minimum %d\n", best.width());
  best.measure(image);
  result[0] = best.mean();
  result[1] = best.sigma();
  return best.sigma();
}

// Each image is transformed, and its power spectrum is Wiener filtered with a threshold taken from
// its quietest region. The result is brought back to real space and measured in the region of
// argument 1, giving one contrast point and one mean point per image.
void stem_defocus_series(gestore& archive, float step, int sigma_factor, profili& contrast, profili& mean) {
  const image_rect roi = archive.get_arg(1).roi();
  // Element 0 of the list is the archive's hidden placeholder; the series is elements 1 on.
  const int n = archive.count() - 1;
  for (int i = 0; i < n; ++i) {
    immagini b(archive.get_image(i + 1));
    if (b.fft_own_inplace_plus() != 0) {
      std::printf("image %d is not a power of two in size: skipped\n", i);
      continue;
    }
    immagini c;
    c.square(b);
    c.set_log(1);
    c.roi_full();
    float r[2];
    region_minimise(c, 20, r);
    float s[8];
    c.statistics(s, 1);
    // The statistics are those of the region region_minimise left on c.
    const double threshold = std::exp(double(sigma_factor) * s[1] + s[0]);
    b.wiener(c, threshold);
    b.fft_own_inplace_minus();
    b.to_real();
    b.set_roi(roi);
    float filtered[2];
    region_minimise(b, 40, filtered);
    // x is step times the image index, so a skipped image leaves a gap: with step 50 and image 1
    // skipped, the points are at 0 and 100.
    contrast.add_point(double(step) * i, filtered[1]);
    mean.add_point(double(step) * i, filtered[0]);
  }
  contrast.set_name("contr vs def");
  mean.set_name("med vs def");
}

void stem_defocus_series(float step, int sigma_factor, profili& contrast, profili& mean) {
  stem_defocus_series(Form1->archive, step, sigma_factor, contrast, mean);
}

// Returns the number of skipped images, or -1 with the refusal text. The selection mask is cleared
// on every return after the first loop starts.
int fft_method_series(gestore& archive, float step, int mode, profili& p1, profili& p2, std::string* refused) {
  // Mode 1 divides both curves by 100000; the printed zero-frequency value stays undivided.
  const double divisor = mode == 1 ? 100000.0 : 1.0;
  const int n = archive.count();
  const int marked = std::min(n, static_cast<int>(archive.sel_mask.size()));
  // Each image is measured in its own region (none set: the whole image), as the statistics take
  // it: images of other sizes cannot share one. A selected image whose region holds none of its
  // pixels refuses the series before any point is made.
  for (int i = 1; i < marked; ++i) {
    if (archive.sel_mask[static_cast<size_t>(i)] == 0) continue;
    const immagini& b = archive.get_image(i);
    const image_rect inside = b.roi_pixels();
    if (inside.right <= inside.left || inside.bottom <= inside.top) {
      const image_rect& r = b.roi();
      char text[300];
      std::snprintf(text, sizeof text,
                    "FFT_method: the region of %.60s (rows %d to %d, columns %d to %d) holds none of its %d x %d "
                    "pixels: nothing added",
                    b.name, r.top, r.bottom - 1, r.left, r.right - 1, b.nx, b.ny);
      std::printf("%s\n", text);
      if (refused != nullptr) *refused = text;
      archive.sel_mask.clear();
      return -1;
    }
  }
  const image_rect roi = archive.get_arg(1).roi();
  // Both curves start at the centre of argument 1's region, using integer halves of its width and
  // height.
  const double x0 = roi.left + (roi.right - roi.left) / 2, y0 = roi.top + (roi.bottom - roi.top) / 2;
  profili c1, c2;
  c1.set_start_point(x0, y0);
  c2.set_start_point(x0, y0);
  int k = 0, skipped = 0;
  for (int i = 1; i < marked; ++i) {
    if (archive.sel_mask[static_cast<size_t>(i)] == 0) continue;
    // The k-th selected image was taken at defocus step k, whether or not it can be transformed.
    ++k;
    immagini b(archive.get_image(i));
    const image_rect own = archive.get_image(i).roi();
    std::printf("using  %s\n", b.name);
    if (b.fft_own_inplace_plus() != 0) {
      std::printf("not a power of two in size: skipped\n");
      ++skipped;
      continue;
    }
    immagini c, d;
    c.square(b);
    d.swap_quadrants(c);
    // The region is read on the quadrant-swapped spectrum, in that image's pixel coordinates.
    d.set_roi(own);
    float s[8];
    d.statistics(s, 1);
    // c is not swapped, so pixel (0, 0) is the zero-frequency power.
    const double zero = c.display_value_at(0, 0);
    c1.add_point(double(step) * k, s[5] / divisor);
    c2.add_point(double(step) * k, zero / divisor);
    std::printf("valore %f %f\n", s[5] / divisor, zero);
  }
  archive.sel_mask.clear();
  // Curves without a point are no series: refused, saying why.
  if (k == skipped) {
    const std::string text =
        k == 0 ? std::string("FFT_method: no image is selected: nothing added")
               : "FFT_method: none of the " + std::to_string(k) +
                     " selected image(s) is a power of two in size, so none gives a point: nothing added";
    std::printf("%s\n", text.c_str());
    if (refused != nullptr) *refused = text;
    return -1;
  }
  c1.set_name("fft1 vs def");
  c2.set_name("med vs def");
  // The output curves change only here, so a refusal leaves them as they were.
  p1 = c1;
  p2 = c2;
  return skipped;
}

std::string fft_method_skip_message(int skipped) {
  return "FFT_method: " + std::to_string(skipped) +
         " selected image(s) are not a power of two in size and have no point; the other images keep "
         "their defocus steps";
}

// Uses the main window's archive and asks for no refusal text.
int fft_method_series(float step, int mode, profili& p1, profili& p2) {
  return fft_method_series(Form1->archive, step, mode, p1, p2);
}
