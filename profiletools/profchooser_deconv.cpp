// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > deconv: deconvolves arg1 by the kernel arg2 with the image deconvolutions, each curve
// turned into an image of 16 identical rows at a power-of-two width.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "processing/deconvolution_budget.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

namespace {

// A power of two: the image transforms misplace an odd number of rows (17 gave a peak 11 % below
// the Richardson-Lucy estimate of the same curves).
constexpr int kRows = 16;

// Smallest power of two strictly above n, as the zero padding of images.
int padded_width(int n) {
  int w = 1;
  while (w <= n && w < (1 << 20)) w <<= 1;
  return w;
}

// kRows copies of the curve's y from column 0, zeros beyond, at the padded width. The padding
// keeps every point of the curve (padding an image clears its border rows and columns, which
// would drop the curve's end points and bias the averaged result).
immagini rows_image(const profili& p, int width) {
  immagini image(kRows, width, 1);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < width; ++c) image.re[r][c] = c < p.get_len() ? static_cast<float>(p.get_y(c)) : 0.0f;
  image.reset_roi();
  return image;
}

// The mean of the rows 0..4 of the image: one point per column, at x = x0 + column x step (the
// signal's own positions, and their continuation across the padding).
profili first_rows_mean(immagini& image, double x0) {
  image.set_roi({0, 0, image.ny, 4});
  profili p;
  p.sum_along_y(image);
  double* x = p.x_data();
  for (int i = 0; i < p.get_len(); ++i) x[i] += x0;
  return p;
}

// The signal's x step, so that the images and the result curves keep its positions; 1 when the
// signal has no step (fewer than two points, or equal first and last x).
double x_step(const profili& p) {
  const int n = p.get_len();
  const double step = n >= 2 ? (p.get_x(n - 1) - p.get_x(0)) / (n - 1) : 0.0;
  return std::isfinite(step) && step != 0.0 ? step : 1.0;
}

// The kernel at the signal's x step: the kernel read (numpy.interp) at the multiples of dx within
// its x range, so that a kernel sampled at another step is read at the signal's positions (x = 0
// on a point). Empty when no multiple of dx lies in the kernel's range.
profili kernel_at_step(const profili& kernel, double dx) {
  const curve_lookup lookup(kernel);
  const double lo = std::ceil(lookup.x_min() / dx - 1e-9), hi = std::floor(lookup.x_max() / dx + 1e-9);
  profili out;
  if (!(hi >= lo) || hi - lo > 1 << 20) return out;
  std::vector<double> positions;
  for (double k = lo; k <= hi; k += 1.0) positions.push_back(k * dx);
  // A multiple a rounding past an end is that end.
  positions.front() = std::max(positions.front(), lookup.x_min());
  positions.back() = std::min(positions.back(), lookup.x_max());
  const shared_range r = read_over_shared_range(kernel, positions.data(), static_cast<int>(positions.size()));
  std::vector<double> xs;
  for (int i : r.index) xs.push_back((lo + i) * dx);
  out.set_data(xs.data(), r.value.data(), static_cast<int>(xs.size()));
  return out;
}

// Why the signal's x cannot carry the columns of the images (empty when it can): the columns are
// one even step apart in rising x, so x must run one way in steps that differ by at most 1e-3 of
// the step.
std::string signal_x_refusal(const profili& p) {
  const int n = p.get_len();
  if (n < 2) return std::string();
  const double step = (p.get_x(n - 1) - p.get_x(0)) / (n - 1);
  char text[300];
  for (int i = 1; i < n; ++i) {
    const double d = p.get_x(i) - p.get_x(i - 1);
    if (!(d * step > 0)) {
      std::snprintf(text, sizeof text,
                    "deconv: arg1's x does not run one way (x[%d] = %g, x[%d] = %g): sort it first; nothing added",
                    i - 1, p.get_x(i - 1), i, p.get_x(i));
      return text;
    }
  }
  for (int i = 1; i < n; ++i)
    if (std::fabs(p.get_x(i) - (p.get_x(0) + i * step)) > 1e-3 * std::fabs(step)) {
      std::snprintf(text, sizeof text,
                    "deconv: arg1's x is not evenly spaced (x[%d] = %g where an even step of %g puts %g): resample it "
                    "first; nothing added",
                    i, p.get_x(i), step, p.get_x(0) + i * step);
      return text;
    }
  return std::string();
}

}  // namespace

void Tprofchooser::doconv1Click(ui::Component*) {
  profili* signal_operand = finite_operand(1, "deconv");
  profili* kernel_operand = signal_operand ? finite_operand(2, "deconv") : nullptr;
  if (kernel_operand == nullptr) return;
  if (const std::string why = signal_x_refusal(*signal_operand); !why.empty()) {
    warn(why.c_str());
    return;
  }
  // The images' columns run in rising x: a signal listed with falling x is taken reversed, and its
  // results are given back in its own order.
  const int n_signal = signal_operand->get_len();
  const bool falling = n_signal >= 2 && signal_operand->get_x(n_signal - 1) < signal_operand->get_x(0);
  profili rising(*signal_operand);
  if (falling) rising.reverse_points();
  const profili* signal = &rising;
  const double dx = x_step(*signal), x0 = signal->get_len() > 0 ? signal->get_x(0) : 0.0;
  const profili resampled = kernel_at_step(*kernel_operand, std::fabs(dx));
  if (resampled.get_len() == 0) {
    warn("deconv: the kernel arg2 holds no point at the signal's x step");
    return;
  }
  if (const double kernel_step = x_step(*kernel_operand); std::fabs(std::fabs(kernel_step) - std::fabs(dx)) > 1e-9 * std::fabs(dx))
    std::printf("deconv: the kernel arg2 (x step %g) is read at the signal's x step %g: %d points\n", std::fabs(kernel_step),
                std::fabs(dx), resampled.get_len());
  const profili* kernel = &resampled;
  double kernel_sum = 0;
  for (int i = 0; i < kernel->get_len(); ++i) kernel_sum += kernel->get_y(i);
  if (!(kernel_sum != 0) || !std::isfinite(kernel_sum)) {
    warn("deconv: the kernel arg2 sums to 0 (or is not finite), so it cannot be normalised");
    return;
  }
  // Both iterations work on intensities: a negative or missing value of the signal ends in NaN.
  if (const std::string why = deconvolution_data_refusal("deconv", "arg1", 1, signal->get_len(),
                                                         [&](int, int j) { return signal->get_y(j); });
      !why.empty()) {
    warn(why.c_str());
    return;
  }
  workbench_question q;
  q.row(1, "N iteration", "100").check(0, "use RL", 0);
  const int width = padded_width(signal->get_len() > kernel->get_len() ? signal->get_len() : kernel->get_len());
  // The count is bounded by the work the run may take on these images, before any image is made.
  const long long most = deconvolution_max_iterations(static_cast<double>(kRows) * width);
  int n = 0;
  if (!q.run([&] { return q.whole(1, 1, static_cast<int>(most < INT_MAX ? most : INT_MAX), n); })) return;
  const bool rl = q.checked(0);

  immagini y = rows_image(*signal, width);
  y.size_y = width * dx;
  y.set_name("deconv signal");
  Form1->archive.add_image(y);

  immagini h0 = rows_image(*kernel, width);
  const int itrans = kernel->find_index(0.0);
  std::printf("itrans %d \n", itrans);
  h0.size_y = width * dx;
  immagini h;
  h.translate(h0, 0, -itrans);
  std::printf("n-itrans %d \n", -itrans);
  h.set_name("deconv kernel");
  Form1->archive.add_image(h);

  immagini result = rl ? immagini::rl_deconvolve(y, h, n) : immagini::mem_deconvolve(y, h, n, Form1->options().set_conv_meth);
  Form1->archive.add_image(result);

  result.size_y = width * dx;
  // The kernel stands with its x = 0 on column 0, so both routines return the estimate lined up
  // with the signal. The first curve is the estimate at the signal's positions, the second its
  // swapped copy: column c holds the estimate's column c - width/2 (wrapped), so its x starts
  // half the padded width lower.
  immagini swapped;
  swapped.swap_quadrants(result);
  swapped.size_y = width * dx;
  profili estimate = first_rows_mean(result, x0);
  profili shifted = first_rows_mean(swapped, x0 - (width / 2) * dx);
  if (falling) {
    estimate.reverse_points();
    shifted.reverse_points();
  }
  append(estimate, false);
  append(shifted, false);
}
