// SPDX-License-Identifier: GPL-3.0-or-later
// The filtering and restoration commands of the Operations menu: Wiener filters with the noise
// level estimated from arg1's power spectrum, correlation and convolution of arg1 with arg2, the
// deconvolutions (regularised inverse filter, probe of the parameter table, maximum entropy,
// Richardson-Lucy), the noise estimate, the inverse Laplacian and the maximum-entropy filter.
// Every engine that normalises, transforms or overwrites its inputs gets copies.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/fft_plans.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "processing/deconvolution_budget.h"
#include "processing/regualarisation.h"
#include "processing/transform_buffers.h"
#include "simulation/probe_cl.h"
#include "simulation/sampling.h"

using namespace operations;

namespace {

// How the Wiener filters reach the transform and back.
enum class transform_kind { own, by_option };

int forward_inplace(immagini& x, transform_kind t) {
  return t == transform_kind::own ? x.fft_own_inplace_plus() : x.fft_inplace_plus();
}

int backward_inplace(immagini& x, transform_kind t) {
  return t == transform_kind::own ? x.fft_own_inplace_minus() : x.fft_inplace_minus();
}

// Mean and standard deviation of the displayed values of p over its central half.
void central_statistics(immagini& p, float& mean, float& sigma, int print) {
  p.roi_centre();
  float stats[8];
  p.statistics(stats, print);
  mean = stats[0];
  sigma = stats[1];
}

// The deconvolutions take the blur arg2 with its pixel of zero shift at (0, 0). A point spread
// function is drawn either way: peaked at the middle (n/2, m/2) of its frame (then rolled to (0, 0))
// or at the corner, wrapped around (then it is taken as it is), whichever lies nearer its largest
// value.
immagini kernel_at_origin(const immagini& psf) {
  const int n = psf.nx, m = psf.ny;
  int pi = 0, pj = 0;
  float largest = -1.0f;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const float v = psf.modulus_at(i, j);
      if (v > largest) largest = v, pi = i, pj = j;
    }
  const double ci = std::min(pi, n - pi), cj = std::min(pj, m - pj);
  const double mi = pi - n / 2, mj = pj - m / 2;
  immagini k;
  if (mi * mi + mj * mj < ci * ci + cj * cj) {
    k.unswap_quadrants(psf);
  } else {
    k.assign(psf);
  }
  return k;
}

// A kernel is read pixel by pixel in x1's pixels, so a calibrated kernel must be sampled on x1's
// pixel sizes (on other pixels it would blur by a width scaled by the ratio of the pitches); the
// transform methods also need x1's count (`same_count`). A kernel never calibrated (the extents of
// 1 x 1 that a new image carries) is given in pixels and is read in x1's as it stands. A kernel
// that does not fit is refused with a message naming both operands.
bool kernel_fits(const immagini& x1, const immagini& kernel, bool same_count) {
  const bool in_pixels = kernel.in_pixel_units();
  if (same_count && !same_size_operands(x1, kernel)) return false;
  return in_pixels || operands_agree(x1, "x1", kernel, "x2", agree_calibration);
}

// True when every pixel is finite; otherwise says where the first NaN or infinity lies.
bool all_finite(const immagini& x, const char* command) {
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++) {
      const float v = x.re[i][j], w = x.type == 2 && x.im != nullptr ? x.im[i][j] : 0.0f;
      if (std::isfinite(v) && std::isfinite(w)) continue;
      char text[200];
      std::snprintf(text, sizeof text, "%s: %.60s holds %s at row %d, column %d: nothing done", command, x.name,
                    std::isnan(std::isfinite(v) ? w : v) ? "NaN" : "an infinite value", i, j);
      Application.message_box(text, "guarda", ui::mbOk);
      return false;
    }
  return true;
}

}  // namespace

// The Wiener filter W = P / (P + nu) (or its exact form) of arg1's power spectrum P, applied by
// the convolution method of the options: 1 multiplies the transform (one real image appended);
// any other brings W to image space and convolves arg1 with it periodically (the kernel shown
// centred, then the result).
// which: 1 "type 1" (noise from the mean power of the highest frequencies), 2 "type 2" (the
// lower level of the power spectrum), 24 the tool button (noise from the mean logarithm of the
// central half).
static void wiener_filter_command(TForm1& form, int which) {
  gestore& archive = form.archive;
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  const transform_kind t = which == 24 ? transform_kind::by_option : transform_kind::own;
  immagini F = copy_of(x1);
  if (forward_inplace(F, t) != 0) {
    own_transform_refused(x1);
    return;
  }
  immagini P;
  P.square(F);
  double nu = 0;
  int kind = form.options().filt_type;
  if (which == 1) {
    nu = P.central_mean();
  } else if (which == 2) {
    // The noise is the level of the weak class of the spectrum, the strong class being the signal's
    // spots. The second level (the strong class's mean) is no noise level: on an image with an
    // offset its class holds little but the spots, and a filter at that level damps the spots
    // themselves (the result then lies further from the clean image than the noisy input).
    double lo = 0, hi = 0;
    P.noise_level(lo, hi);
    nu = lo;
  } else {
    // A power spectrum shown linearly: toggling the logarithm makes the statistics those of the
    // logarithmic values, whose mean sits exp(-gamma) below the noise power.
    immagini Q = copy_of(P);
    Q.toggle_log();
    float mu = 0, sigma = 0;
    central_statistics(Q, mu, sigma, 0);
    nu = std::exp(form.options().swien_set * sigma * 0.5 + mu);
    kind = 0;
  }
  immagini W = copy_of(P);
  W.wiener2(P, nu, kind);
  if (form.options().set_conv_meth == 1) {
    immagini R = W.mul(F);
    if (backward_inplace(R, t) != 0) {
      transform_failed(R);
      return;
    }
    R.to_real();
    keep_space_of(R, x1);
    archive.add_image(R);
    return;
  }
  immagini k;
  if (t == transform_kind::own) {
    if (k.ifft_own(W) != 0) {
      transform_failed(W);
      return;
    }
  } else if (k.fft_forward(W) != 0) {
    transform_failed(W);
    return;
  }
  // The kernel is in x1's space with its zero shift at pixel (0, 0), where the convolution takes
  // it; it is shown with the zero shift moved to the middle.
  keep_space_of(k, x1);
  k.centre[0] = k.centre[1] = 0.0f;
  immagini K;
  K.swap_quadrants(k);
  // W is the filter of the whole periodic frame: its kernel acts by the periodic convolution (zero
  // padding would darken the edges and let the wrapped kernel's tails fall on empty pixels).
  immagini C = immagini::convolve(copy_of(x1), k);
  C.to_real();
  keep_space_of(C, x1);
  archive.add_image(K);
  archive.add_image(C);
}

// Operations > Fourier > wiener filterf > type 1
void TForm1::outerzone1Click(ui::Component*) { wiener_filter_command(*this, 1); }

// Operations > Fourier > wiener filterf > type 2
void TForm1::geothereshold1Click(ui::Component*) { wiener_filter_command(*this, 2); }

// Tool button 24: the Wiener filter with the noise level from the spectrum's logarithm.
void TForm1::ToolButton24Click(ui::Component*) { wiener_filter_command(*this, 24); }

namespace operations {

namespace {

// The same filtering step by step through the image operations: for the radix-2 transform, and
// wherever the library's buffer or plans cannot be had.
int wien_low_pass_steps(const immagini& x1, immagini& out) {
  out.assign(x1);
  if (out.fft_inplace_plus() != 0) return -1;
  immagini P;
  P.square(out);
  double lo = 0, hi = 0;
  P.noise_level(lo, hi);
  out.wiener(P, hi);
  if (out.fft_inplace_minus() != 0) return -1;
  out.to_real();
  keep_space_of(out, x1);
  return 0;
}

// |F|^2 as the squared modulus of the image operations computes it, overflow guard included.
inline float power_of(float a, float b) {
  if (a > 1e18f || b > 1e18f) a = b = 1e18f;
  return a * a + b * b;
}

}  // namespace

// The library path keeps the transform in one cached interleaved buffer: the power spectrum is
// never stored (it is recomputed in each pass, bit for bit as the image operations give it), and
// only the result's plane is allocated. Numbers, name, calibration and display state are those
// of the step-by-step path.
int wien_low_pass(const immagini& x1, immagini& out) {
  const int rows = x1.nx, columns = x1.ny;
  auto pow2 = [](int n) { return n >= 2 && (n & (n - 1)) == 0; };
  if (rows < 1 || columns < 1 || x1.re == nullptr || (immagini::get_fftw() == 0 && pow2(rows) && pow2(columns)))
    return wien_low_pass_steps(x1, out);
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  fftwf_complex* buffer = processing::cached_buffer(0, n);
  fftwf_plan plus = fft_plans::plan_2d(rows, columns, FFTW_BACKWARD, true, 2);
  fftwf_plan minus = fft_plans::plan_2d(rows, columns, FFTW_FORWARD, true, 2);
  if (buffer == nullptr || plus == nullptr || minus == nullptr) return wien_low_pass_steps(x1, out);

  const bool complex_source = x1.type == 2 && x1.im != nullptr;
  for (int i = 0; i < rows; i++) {
    float* b = reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns);
    const float* r = x1.re[i];
    const float* m = complex_source ? x1.im[i] : nullptr;
    for (int j = 0; j < columns; j++) {
      b[2 * j] = r[j];
      b[2 * j + 1] = m != nullptr ? m[j] : 0.0f;
    }
  }
  fftwf_execute_dft(plus, buffer, buffer);
  const float* data = reinterpret_cast<const float*>(buffer);
  for (size_t k = 0; k < n; k++)
    if (data[2 * k] > 1e18f || data[2 * k + 1] > 1e18f) {
      std::printf("corected overflow %s^2", x1.name);
      break;
    }

  // Noise level: the threshold sqrt|smallest positive x largest| splits the power values (the
  // first one left out of the two means).
  float big = power_of(data[0], data[1]), smallest = big;
  for (size_t k = 0; k < n; k++) {
    const float v = power_of(data[2 * k], data[2 * k + 1]);
    if (v > big) big = v;
    if (v > 0.0f && v < smallest) smallest = v;
  }
  const double t = std::sqrt(std::fabs(static_cast<double>(smallest) * big));
  // Only the mean above the threshold is used.
  double sum_hi = 0;
  long n_hi = 0;
  for (size_t k = 1; k < n; k++) {
    const float v = power_of(data[2 * k], data[2 * k + 1]);
    const bool low = v < t;
    sum_hi += low ? 0.0f : v;
    n_hi += !low;
  }
  const double hi = n_hi > 0 ? sum_hi / n_hi : 0.0;

  // Wiener weights P / (P + nu) on both parts, then back.
  std::printf("thereshold of noise is %f\n", hi);
  float* w = reinterpret_cast<float*>(buffer);
  for (size_t k = 0; k < n; k++) {
    const double s = power_of(w[2 * k], w[2 * k + 1]);
    const double f = s + hi != 0.0 ? s / (s + hi) : 1.0;
    w[2 * k] = static_cast<float>(w[2 * k] * f);
    w[2 * k + 1] = static_cast<float>(w[2 * k + 1] * f);
  }
  fftwf_execute_dft(minus, buffer, buffer);

  out.assign(x1);
  out.to_real();
  const float scale = static_cast<float>(1.0 / static_cast<double>(n));
  for (int i = 0; i < rows; i++) {
    const float* b = reinterpret_cast<const float*>(buffer + static_cast<size_t>(i) * columns);
    float* r = out.re[i];
    for (int j = 0; j < columns; j++) r[j] = b[2 * j] * scale;
  }
  // What the two in-place transforms leave: the modulus shown linearly, full range; the filtered
  // image is in x1's space and calibration.
  out.log_display = 0;
  out.component = 2;
  out.contrast_mode = 0;
  keep_space_of(out, x1);
  return 0;
}

}  // namespace operations

static void wiener_low_pass(TForm1& form) {
  // Every weight depends on the noise level taken over the whole transform.
  if (!operand_finite(form.archive.get_arg(1), "arg1", "wien + low pass")) return;
  immagini r;
  if (wien_low_pass(form.archive.get_arg(1), r) == 0)
    form.archive.add_image(r);
  else
    transform_failed(form.archive.get_arg(1));
}

// Operations > Fourier > wiener filterf > wien + low pass
void TForm1::wienerfilter1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  wiener_low_pass(*this);
  refresh_plot();
}

// Tool button 24, right button: "wien + low pass" without redrawing the histogram.
void TForm1::ToolButton24MouseUp(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button != ui::mbRight) return;
  if (!operands_ready(archive, false)) return;
  wiener_low_pass(*this);
}

// Operations > Fourier math > cross corr: centred, so that no shift sits in the middle.
void TForm1::crosscorr1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  immagini r;
  r.swap_quadrants(immagini::correlate(archive.get_arg(1), archive.get_arg(2)));
  // The swap has put the zero shift in the middle of the data: shown as it lies, not swapped again.
  r.centred = 0;
  archive.add_image(r);
  refresh_plot();
}

// Operations > Fourier math > convolute, by the method of the options; the direct sum takes a
// kernel of any count.
void TForm1::convolue1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  immagini r;
  if (options().set_conv_meth == 1) {
    if (!kernel_fits(x1, x2, true)) return;
    r = immagini::convolve_fft(x1, x2);
  } else if (options().set_conv_meth == 0) {
    if (!kernel_fits(x1, x2, false)) return;
    // Every pixel of x1 meets every pixel of the kernel: bounded so that the window stays live.
    const double work = static_cast<double>(x1.nx) * x1.ny * std::min(x2.nx, x1.nx) * std::min(x2.ny, x1.ny);
    if (work > 4.0e9) {
      Application.message_box("the direct convolution of these images takes too long: choose a transform method",
                              "guarda", ui::mbOk);
      return;
    }
    r.convolve_direct(x1, x2);
  } else {
    if (!kernel_fits(x1, x2, true)) return;
    r = immagini::convolve_padded(x1, x2);
    keep_space_of(r, x1);
  }
  archive.add_image(r);
}

// Operations > Fourier math > deconvolute > deconv(arg1,arg2)
// The regularised inverse filter of arg2's transform applied to arg1; the dialog offers the
// noise and signal levels of arg1's power spectrum and the weight that balances the blur.
void TForm1::deconvarg1arg21Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  if (!kernel_fits(x1, archive.get_arg(2), true)) return;
  immagini H = kernel_at_origin(archive.get_arg(2));
  immagini G = copy_of(x1);
  if (H.fft_own_inplace_plus() != 0) {
    own_transform_refused(archive.get_arg(2));
    return;
  }
  if (G.fft_own_inplace_plus() != 0) {
    own_transform_refused(x1);
    return;
  }
  regualarisation = new Tregualarisation(&Application);
  regualarisation->fill_estimates(G, H);
  if (regualarisation->ShowModal() != ui::mrOk) return;
  double lambda = 0, offset = 0;
  if (!regualarisation->read_parameters(lambda, offset)) return;
  immagini V;
  V.inverse_filter(H, lambda, offset);
  immagini R = G.mul(V);
  if (R.fft_own_inplace_minus() != 0) {
    transform_failed(R);
    return;
  }
  keep_space_of(R, x1);
  archive.add_image(R);
}

// Operations > Fourier math > deconvolute > reg.invert: arg1 taken as a transfer function.
void TForm1::reginvert1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  double lambda = 0, offset = 0;
  if (!ask_regularisation(lambda, offset)) return;
  immagini r;
  r.inverse_filter(archive.get_arg(1), lambda, offset);
  archive.add_image(r);
  refresh_plot();
}

// Operations > Fourier math > deconvolute > autodecnv(arg1)
// Deconvolution by the intensity of the probe of the parameter table on arg1's grid: appends the
// deconvolved image, then the probe intensity.
void TForm1::autodeconvarg1arg21Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  if (!x1.is_pow2() || x1.nx < 2 || x1.ny < 2) {
    own_transform_refused(x1);
    return;
  }
  // The probe's grid: arg1's pixel counts over its extents in A (checked with the table's optics
  // first, so that a refusal leaves the table as it was). Axes that are not lengths have no probe grid.
  double ex = 0, ey = 0;
  if (!extents_in_angstrom(x1, ex, ey)) {
    ::Application.message_box(units_refusal("autodecnv(arg1)", x1, false), "guarda", ui::mbOk);
    return;
  }
  Param_cl trial = param_table;
  trial.set(54, static_cast<float>(x1.nx));
  trial.set(55, static_cast<float>(x1.ny));
  trial.set(52, static_cast<float>(ex));
  trial.set(53, static_cast<float>(ey));
  if (!convergent_probe_ready(trial, "autodecnv(arg1)")) return;
  sampling_from_image(x1);
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  probe.mul_phase_ramp(0.5f, 0.5f);
  if (probe.fft_own_inplace_minus() != 0) {
    own_transform_refused(probe);
    return;
  }
  probe.set_component(2);
  immagini k;
  k.square(probe);
  immagini::search_focus(x1, k);
  // Both images lie on arg1's grid: its extents, units and centre.
  keep_space_of(k, x1);
  archive.add_image(k);
  immagini intensity;
  intensity.square(probe);
  keep_space_of(intensity, x1);
  archive.add_image(intensity);
}

// The iteration count of the Options for an iterative deconvolution of data: at least one (no
// iteration has no estimate), and no more than the shared work bound allows on its pixels.
static bool iterations_fit(const char* command, const immagini& data, int iterations) {
  std::string why;
  if (iterations < 1) {
    why = std::string(command) + ": needs at least one iteration (Options: N iteartions in MEM is " +
          std::to_string(iterations) + "): nothing done";
  } else {
    why = deconvolution_count_refusal(iterations, data.nx, data.ny);
    if (!why.empty()) why = std::string(command) + ": " + why + " (Options: N iteartions in MEM)";
  }
  if (why.empty()) return true;
  ::Application.message_box(why, "guarda", ui::mbOk);
  return false;
}

// Data of no negative value, as the iterative deconvolutions need; otherwise a message naming the
// first other value.
static bool intensities(const char* command, const immagini& data) {
  const std::string why = deconvolution_data_refusal(command, "arg1", data.nx, data.ny,
                                                     [&](int i, int j) { return static_cast<double>(data.re[i][j]); });
  if (why.empty()) return true;
  ::Application.message_box(why, "guarda", ui::mbOk);
  return false;
}

// Operations > Fourier math > deconvolute > MEM_deconv
void TForm1::MEMdeconv1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!kernel_fits(archive.get_arg(1), archive.get_arg(2), true)) return;
  // The entropy is that of a real, positive image and kernel.
  if (!operands_agree(archive.get_arg(1), "x1", archive.get_arg(2), "x2", agree_real)) return;
  if (!all_finite(archive.get_arg(1), "MEM_deconv") || !all_finite(archive.get_arg(2), "MEM_deconv")) return;
  if (!iterations_fit("MEM_deconv", archive.get_arg(1), options().nmemset) ||
      !intensities("MEM_deconv", archive.get_arg(1)))
    return;
  immagini y = copy_of(archive.get_arg(1));
  immagini h = kernel_at_origin(archive.get_arg(2));
  if (const std::string why = deconvolution_kernel_refusal(h.total(), "MEM_deconv"); !why.empty()) {
    Application.message_box(why, "guarda", ui::mbOk);
    return;
  }
  const bool pow2 = y.is_pow2();
  immagini r = pow2 ? immagini::mem_deconvolve(y, h, options().nmemset, options().set_conv_meth)
                    : immagini::mem_deconvolve2(y, h, options().nmemset, options().set_conv_meth);
  keep_space_of(r, archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Fourier math > deconvolute > RLdeconv: real images only; a complex arg1 is refused.
void TForm1::RLdeconv1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  if (is_complex_image(x1)) {
    Application.message_box("RLdeconv works on a real image: arg1 is complex, nothing done", "guarda", ui::mbOk);
    return;
  }
  if (!kernel_fits(x1, archive.get_arg(2), true)) return;
  // The kernel is a real intensity.
  if (!operands_agree(x1, "x1", archive.get_arg(2), "x2", agree_real)) return;
  if (!all_finite(x1, "RLdeconv") || !all_finite(archive.get_arg(2), "RLdeconv")) return;
  if (!iterations_fit("RLdeconv", x1, options().nmemset) || !intensities("RLdeconv", x1)) return;
  immagini h = kernel_at_origin(archive.get_arg(2));
  if (const std::string why = deconvolution_kernel_refusal(h.total(), "RLdeconv"); !why.empty()) {
    Application.message_box(why, "guarda", ui::mbOk);
    return;
  }
  immagini r = immagini::rl_deconvolve(x1, h, options().nmemset);
  keep_space_of(r, x1);
  archive.add_image(r);
}

// Operations > Fourier math > eval_noise: white-noise variance from the high frequencies of the
// power spectrum, signal variance as the rest of the image's variance.
void TForm1::evalnoise1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  // One NaN or infinite pixel spreads over the whole spectrum and every estimate reads nan.
  for (int i = 0; i < x1.nx; i++)
    for (int j = 0; j < x1.ny; j++) {
      const float v = x1.re[i][j], w = x1.type == 2 && x1.im != nullptr ? x1.im[i][j] : 0.0f;
      if (std::isfinite(v) && std::isfinite(w)) continue;
      const float bad = std::isfinite(v) ? w : v;
      char text[200];
      std::snprintf(text, sizeof text, "eval_noise: %.60s holds %s at row %d, column %d: no noise estimate",
                    x1.name, std::isnan(bad) ? "NaN" : "an infinite value", i, j);
      Application.message_box(text, "guarda", ui::mbOk);
      return;
    }
  immagini F = copy_of(x1);
  if (F.fft_own_inplace_plus() != 0) {
    own_transform_refused(x1);
    return;
  }
  immagini P;
  P.square(F);
  float mean_power = 0, unused = 0;
  central_statistics(P, mean_power, unused, 1);
  const double v = mean_power / (static_cast<double>(F.nx) * F.ny);
  immagini whole = copy_of(x1);
  whole.reset_roi();
  float stats[8];
  whole.statistics(stats, 1);
  const double sigma = stats[1];
  const double s = sigma * sigma - v;
  std::printf("noise variance=%e\n", v);
  std::printf("noise s=%e\n", std::sqrt(v));
  std::printf("signal variance=%e\n", s);
  if (s >= 0) {
    std::printf("signal s=%e\n", std::sqrt(s));
    std::printf("noise/signal %e\n", v / s);
  }
}

// Operations > Fourier math > InverseLaplace
void TForm1::InverseLaplace1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.inverse_laplacian(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > MEM_filter: the per-pixel maximum-entropy estimate weighted by the inverse of the
// high-frequency power.
void TForm1::MEMfilter1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  if (!operand_finite(x1, "arg1", "MEM_filter")) return;
  immagini F = copy_of(x1);
  if (F.fft_inplace_plus() != 0) {
    transform_failed(F);
    return;
  }
  immagini P;
  P.square(F);
  float v0 = 0, unused = 0;
  central_statistics(P, v0, unused, 1);
  // Without power in the high frequencies the weight would be infinite.
  if (!(v0 > 0)) {
    Application.message_box("MEM_filter: the image has no power at high frequencies", "guarda", ui::mbOk);
    return;
  }
  const double lambda = 2 * 1000 / static_cast<double>(v0);
  std::printf("lamda=%e vv0=%e\n", lambda, static_cast<double>(v0));
  immagini r;
  r.mem_pixelwise(x1, lambda);
  archive.add_image(r);
}
