// SPDX-License-Identifier: GPL-3.0-or-later
// Special > MEM and Special > Stem_get_focus: the entropy searches that deconvolve arg1 by a family
// of probes (defocus) or Gaussians (radius) and keep the sharpest result, the estimate of an
// incoherent blur from two diffractogram values, the through-focus series evaluations and the
// "reflexes analysis" pick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/beam_energy.h"
#include "image/axis_units.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_command_dialogs.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"
#include "processing/deconvolution_budget.h"
#include "processing/focus_scan.h"
#include "profiletools/profile_analysis.h"
#include "profiletools/series_eval.h"
#include "simulation/probe_cl.h"
#include "simulation/sampling.h"

using namespace image_commands;
using operations::copy_of;
using operations::operands_ready;

namespace {

// Slots 52 to 55 of the table take arg1's extents in A and pixel counts, so that a probe built from
// the table lies on arg1's grid. The callers checked that the axes are lengths (axes_are_lengths).
void sampling_of_image(Param_cl& table, const immagini& image) {
  double x = image.size_x, y = image.size_y;
  extents_in_angstrom(image, x, y);
  table.set(55, static_cast<float>(image.ny));
  table.set(54, static_cast<float>(image.nx));
  table.set(52, static_cast<float>(x));
  table.set(53, static_cast<float>(y));
}

// With "MEM" checked every one of the 20 scan steps and the final deconvolution runs the options'
// maximum-entropy iterations: the whole scan is held to the iterative deconvolutions' work bound.
bool mem_scan_fits(const entropy_scan_settings& s, int iterations, const immagini& image, const char* command) {
  if (!s.mem) return true;
  // The maximum-entropy iterations work on an intensity.
  if (const std::string data = deconvolution_data_refusal(
          command, "arg1", image.nx, image.ny, [&](int i, int j) { return static_cast<double>(image.re[i][j]); });
      !data.empty()) {
    ::Application.message_box(data, "guarda");
    return false;
  }
  const std::string why = deconvolution_count_refusal(21.0 * iterations, image.nx, image.ny);
  if (why.empty()) return true;
  ::Application.message_box(std::string(command) + ": 21 scan deconvolutions of " + std::to_string(iterations) +
                                " iterations each: " + why + " in all; nothing done",
                            "guarda");
  return false;
}

// The probe intensity of the table on arg1's grid (origin at pixel (0, 0), or centred); false when
// the radix-2 transform refuses the size.
bool probe_kernel(const Param_cl& table, bool centred, immagini& kernel) {
  probe_cl probe(table);
  probe.make_probe(0, 0);
  if (centred) probe.mul_phase_ramp(0.5f, 0.5f);
  if (!centred) probe.invert_size();
  if (probe.fft_own_inplace_minus() != 0) return false;
  if (centred) probe.invert_size();
  probe.set_component(2);
  kernel.square(probe);
  return true;
}

bool read_scan(Tquest_form* q, int mem_box, bool blur, entropy_scan_settings& s) {
  double lambda = 0;
  // The offset is added to |h|^2 in the deconvolution's denominator: below 0 it can bring the
  // denominator to 0 and the entropy curve jumps where it does.
  if (!read_real(q, 1, s.first) || !read_real(q, 2, s.last) || !read_real(q, 3, s.offset, 0.0) ||
      !read_real(q, 4, lambda))
    return false;
  s.automatic = checked(q, 0);
  s.lambda = checked(q, 1) ? -1.0 : lambda;  // "abr. cut": only the strong frequencies inverted
  s.mem = checked(q, mem_box);
  if (!(s.last > s.first)) {
    warn("the maximum of the search must be above its minimum");
    return false;
  }
  if (blur && !(s.first >= 0)) {
    warn("the minimum gauss radius must not be negative: a Gaussian has no negative radius");
    return false;
  }
  return true;
}

}  // namespace

std::vector<ui::MenuRow> TForm1::focus_special_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"MEM1", "MEM", {},
       {{"MEsearchfocus1", "ME search focus", h(&TForm1::MEsearchfocus1Click)},
        {"searchblur1", "search blur", h(&TForm1::searchblur1Click)}}},
      {"Stem_get_focus1", "Stem_get_focus", {},
       {{"STEMdefocus1", "STEM_defocus", h(&TForm1::STEMdefocus1Click)},
        {"FFTmethod1", "FFT_method", h(&TForm1::FFTmethod1Click)},
        {"reflexesanalysis1", "reflexes analysis", h(&TForm1::reflexesanalysis1Click)},
        {"evalBLUR1", "eval_BLUR", h(&TForm1::evalBLUR1Click)}}},
  };
}

// Scores one kernel against arg1 by the dialog's boxes (maximum entropy, automatic offset, or the
// given regularisation); keep receives the deconvolved image.
double TForm1::score_kernel(deconvolution_scorer& scorer, const immagini& kernel, const entropy_scan_settings& s,
                            immagini* keep) {
  if (s.mem) {
    // A copy of arg1: the maximum-entropy iteration makes its data real in place.
    immagini y = copy_of(archive.get_arg(1));
    immagini h = copy_of(kernel);
    immagini d = immagini::mem_deconvolve(y, h, options().nmemset, options().set_conv_meth);
    if (keep != nullptr) keep->assign(d);
    return d.entropy();
  }
  if (s.automatic) return scorer.score(kernel, 0.0, s.auto_offset, keep);
  return scorer.score(kernel, s.lambda, s.offset, keep);
}

// The scan shared by both searches: 20 steps of (last - first) / 20 from first; of equal entropies
// the later step wins. Returns the best value, or NaN after a message when the curve has no
// minimum inside the range.
double TForm1::entropy_scan(const entropy_scan_settings& s, const char* console_format, const char* curve_name,
                            const std::function<double(double)>& entropy_at) {
  const double step = (s.last - s.first) * 0.05;
  double best = s.first, best_entropy = 0;
  profili curve;
  for (double v = s.first; v < s.last; v += step) {
    const double e = entropy_at(v);
    curve.add_point(v, e);
    std::printf(console_format, v, e);
    if (v == s.first) best_entropy = e;
    if (best_entropy >= e) {
      best = v;
      best_entropy = e;
    }
  }
  curve.set_name(curve_name);
  // The method decides only where the entropy has a clear minimum inside the range. A curve that
  // does not change, that is smallest at either end, or whose dip below its lower end is within the
  // rounding of the single-precision sums (1e-5 of its value) says nothing about the value sought.
  // Nor does a best entropy above log(pixels), the entropy of a uniform image, which no image of
  // positive values exceeds: such a deconvolution is dominated by negative ringing. A weak object on
  // a strong background gives these curves: its true deconvolution is the nearly uniform image, the
  // highest entropy of the scan, and wrong kernels score lower by the structure they add.
  const int n = curve.get_len();
  double low = n > 0 ? curve.get_y(0) : 0.0, high = low;
  for (int i = 1; i < n; i++) {
    low = std::min(low, curve.get_y(i));
    high = std::max(high, curve.get_y(i));
  }
  const immagini& image = archive.get_arg(1);
  const double uniform = std::log(static_cast<double>(image.nx) * static_cast<double>(image.ny));
  const bool flat = !(high - low > 1e-6 * std::max(std::fabs(low), std::fabs(high)));
  const bool at_end = n < 3 || best == curve.get_x(0) || best == curve.get_x(n - 1);
  const double lower_end = n > 0 ? std::min(curve.get_y(0), curve.get_y(n - 1)) : 0.0;
  const bool shallow = !(lower_end - best_entropy > 1e-5 * std::fabs(best_entropy));
  const bool ringing = best_entropy > uniform;
  if (n == 0 || flat || at_end || shallow || ringing || !std::isfinite(best_entropy)) {
    std::string text = flat     ? "the entropy is the same at every step"
                       : at_end ? "the entropy is smallest at an end of the range"
                       : shallow ? "the entropy has no minimum clearly deeper than the ends of the range"
                                 : "the best deconvolution is dominated by negative ringing (its entropy is above that of a "
                                   "uniform image)";
    text += ": the search cannot decide on this image and range, nothing was kept";
    warn(text.c_str());
    return std::nan("");
  }
  profiles.add(curve);
  return best;
}

// The dialog of both searches; false on Cancel or bad input.
bool TForm1::ask_scan(bool blur, entropy_scan_settings& s) {
  Tquest_form* q =
      blur ? make_dialog({{"minimum gauss radius"}, {"maximum gauss radius"}, {"regularisation offset", "1e-3"},
                          {"regularisation lamda", "0"}},
                         {{0, "auto"}, {1, "abr. cut"}, {3, "MEM"}})
           : make_dialog({{"minimum search focus", "0"}, {"maximum search focus", "0"},
                          {"regularisation offset", "0"}, {"regularisation lamda", "0"}},
                         {{0, "auto"}, {1, "abr. cut"}, {2, "use MEM"}});
  return q->ask([&] { return read_scan(q, blur ? 3 : 2, blur, s); });
}

// Special > MEM > ME search focus
void TForm1::MEsearchfocus1Click(ui::Component*) {
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "ME search focus", lambda)) return;
  if (!operands_ready(archive, false)) return;
  if (!archive.get_arg(1).is_pow2()) {
    operations::own_transform_refused(archive.get_arg(1));
    return;
  }
  if (!axes_are_lengths(archive.get_arg(1), "ME search focus")) return;
  entropy_scan_settings s;
  if (!ask_scan(false, s) || !mem_scan_fits(s, options().nmemset, archive.get_arg(1), "ME search focus")) return;
  // The sampling goes into the table only once the search runs; a search that cannot decide
  // leaves the table as it was.
  const Param_cl table_before = param_table;
  sampling_of_image(param_table, archive.get_arg(1));
  deconvolution_scorer scorer(archive.get_arg(1));
  if (s.automatic) s.auto_offset = scorer.noise_offset();
  auto entropy_at = [&](double v) {
    param_table.set(1, static_cast<float>(v));
    sampling_of_image(param_table, archive.get_arg(1));
    immagini k;
    probe_kernel(param_table, false, k);  // the size was checked above
    return score_kernel(scorer, k, s, nullptr);
  };
  const double best = entropy_scan(s, "entropy at foc %f is %f\n", "entropy plot", entropy_at);
  if (std::isnan(best)) {
    param_table = table_before;
    return;
  }
  param_table.set(1, static_cast<float>(best));
  sampling_of_image(param_table, archive.get_arg(1));
  immagini kernel;
  if (!probe_kernel(param_table, true, kernel)) return;
  immagini deconvolved;
  score_kernel(scorer, kernel, s, &deconvolved);
  // The probe lies on arg1's grid (slots 52 to 55 were taken from it): it has arg1's extents and
  // units, not those its transform left.
  const immagini& grid = archive.get_arg(1);
  kernel.copy_calibration(grid);
  std::memcpy(kernel.unit_x, grid.unit_x, sizeof kernel.unit_x);
  std::memcpy(kernel.unit_y, grid.unit_y, sizeof kernel.unit_y);
  deconvolved.set_name(format("best deconvolution for def=%4.3f", best).c_str());
  archive.add_image(deconvolved);
  kernel.set_name(format("best probe with def=%4.3f", best).c_str());
  archive.add_image(kernel);
}

// Special > MEM > search blur: the radii asked, scanned, plotted and named are in A whatever the
// length unit of each of arg1's axes.
void TForm1::searchblur1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& a = archive.get_arg(1);
  if (!a.is_pow2()) {
    operations::own_transform_refused(a);
    return;
  }
  if (!axes_are_lengths(a, "search blur")) return;
  entropy_scan_settings s;
  if (!ask_scan(true, s) || !mem_scan_fits(s, options().nmemset, a, "search blur")) return;
  // A radius in A in the units of each axis.
  const double ux = axis_units::length_in_angstrom(a.unit_x), uy = axis_units::length_in_angstrom(a.unit_y);
  // The blur kernel has a sum of 1, as a blur keeps the image's level: the deconvolution then
  // keeps it too.
  auto gaussian = [&](double radius) {
    immagini g;
    g.gaussian_beam(a, radius / ux, radius / uy);
    const double total = g.total();
    if (total > 0.0 && std::isfinite(total)) g.scale_inplace_d(1.0 / total);
    return g;
  };
  const Param_cl table_before = param_table;
  sampling_of_image(param_table, a);
  deconvolution_scorer scorer(a);
  if (s.automatic) s.auto_offset = scorer.noise_offset();
  auto entropy_at = [&](double v) {
    if (s.mem) return score_kernel(scorer, gaussian(v), s, nullptr);
    // The Gaussian goes straight into the transform buffer.
    return s.automatic ? scorer.score_gaussian(v / ux, v / uy, 0.0, s.auto_offset, nullptr)
                       : scorer.score_gaussian(v / ux, v / uy, s.lambda, s.offset, nullptr);
  };
  const double best = entropy_scan(s, "entropy at rad %f is %f\n", "entropy rad plot", entropy_at);
  if (std::isnan(best)) {
    param_table = table_before;
    return;
  }
  immagini g = gaussian(best);
  immagini deconvolved;
  score_kernel(scorer, g, s, &deconvolved);
  if (!s.mem && !s.automatic) deconvolved.to_real();
  deconvolved.set_name(format("best deconvolution for radius=%4.3f", best).c_str());
  archive.add_image(deconvolved);
  g.set_name(format("best gaussian with rad=%4.3f", best).c_str());
  archive.add_image(g);
}

// Special > Stem_get_focus > STEM_defocus
void TForm1::STEMdefocus1Click(ui::Component*) {
  const immagini& a = archive.get_arg(1);
  if (a.roi().right - a.roi().left < 20) {
    warn("The selected area is too small");
    return;
  }
  // The region of arg1 is measured on every image of the series: an image that does not hold it
  // would be measured on a sliver (a 1-pixel half gave a contrast of 0).
  const image_rect r = a.roi();
  for (int i = 1; i < archive.count(); ++i) {
    const immagini& b = archive.get_image(i);
    if (r.left < 0 || r.top < 0 || r.right > b.ny || r.bottom > b.nx || r.bottom <= r.top) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "STEM_defocus: %.60s is %d x %d and does not hold the region of arg1 (rows %d to %d, columns %d "
                    "to %d): nothing added",
                    b.name, b.nx, b.ny, r.top, r.bottom - 1, r.left, r.right - 1);
      warn(text);
      return;
    }
  }
  profili contrast, mean;
  stem_defocus_series(archive, 100.0f, options().swien_set, contrast, mean);
  profiles.add(contrast);
  profiles.add(mean);
}

// Special > Stem_get_focus > FFT_method: each image of the series is measured in its own region
// (none drawn: the whole image); a region that holds no pixel of its image refuses the series.
void TForm1::FFTmethod1Click(ui::Component*) {
  // 100 A, a usual step of a through-focus series: the curves' x must not collapse to 0.
  Tquest_form* q = make_dialog({{"defocus step (A)", "100"}});
  double step = 0;
  // The curves' x is the step times the image's place in the series: a step of 0 puts every point
  // at one x.
  if (!q->ask([&] {
        if (!read_real(q, 1, step)) return false;
        if (step != 0) return true;
        warn("FFT_method: the defocus step must not be 0 (every point would lie at x = 0)");
        return false;
      }))
    return;
  archive.select_all();
  profili p1, p2;
  std::string refused;
  const int skipped = fft_method_series(archive, static_cast<float>(step), options().swien_set, p1, p2, &refused);
  if (skipped < 0) {
    warn(refused.c_str());
    return;
  }
  profiles.add(p1);
  profiles.add(p2);
  if (skipped > 0) warn(fft_method_skip_message(skipped));
}

// Special > Stem_get_focus > reflexes analysis: each double click adds a maximum at the pixel.
void TForm1::reflexesanalysis1Click(ui::Component*) { pick_mode = 11; }

// Special > Stem_get_focus > eval_BLUR: the incoherent blur radius from the ratio of a reflection's
// amplitude to the centre's, corrected by the probe transfer at that frequency.
void TForm1::evalBLUR1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "eval_BLUR") ||
      !operand_not_zero(archive.get_arg(1), "arg1", "eval_BLUR", "it has no reflection and no centre to compare"))
    return;
  immagini& a = archive.get_arg(1);
  immagini p;
  p.swap_quadrants(a);
  p.square(p);
  p.set_roi(a.roi());
  float stats[8];
  p.statistics(stats, 1);
  double v220 = std::sqrt(stats[2]);
  double v000 = std::sqrt(p.value_at(p.nx / 2, p.ny / 2));
  Tquest_form* q = make_dialog({{"frequncy  A-1", "0.5"}, {"def", format("%f", a.get_param(11))},
                                {"teo ratio c/c0", "1"}},
                               {{0, "correct cos filter"}});
  auto done = [q] {
    q->Release();
    if (quest_form == q) quest_form = nullptr;
  };
  double f = 0, def = 0, c = 0;
  // The ratio divides the measured contrast: it is positive (G = 0 or below has no blur radius).
  // The frequency is a positive spatial frequency: the blur radius is f / sqrt(-ln G).
  if (!q->ask([&] { return read_real(q, 1, f, DBL_MIN) && read_real(q, 2, def) && read_real(q, 3, c, DBL_MIN); })) {
    done();
    return;
  }
  if (checked(q, 0)) {
    const double angle = std::atan2(stats[6] - p.nx / 2, stats[7] - p.ny / 2);
    std::printf("ang=%f \n", angle);
    const double c220 = p.blur_factor_polar(f, angle), c000 = p.blur_factor_polar(0, 0);
    std::printf("corezione 220=%f\n", c220);
    std::printf("corezione 000=%f\n", c000);
    v220 *= c220;
    v000 *= c000;
  }
  double energy = a.get_param(16), cs = a.get_param(18), aperture = a.get_param(17);
  // An image that carries no beam energy takes the one of the parameter table.
  if (energy == 0) {
    std::printf("Eb=0 ... default used instead\n");
    energy = param_table.get(18);
  }
  double lambda = 0;
  if (!beam_wavelength(energy, "Special > Stem_get_focus > eval_BLUR", lambda)) {
    done();
    return;
  }
  if (cs == 0) {
    std::printf("Cs=0 ... default used instead\n");
    cs = 0.5;
  }
  if (aperture == 0) {
    std::printf("alfa=0 ... default used instead\n");
    aperture = 14.0;
  }
  const double record[6] = {cs, def, energy, aperture, 0, 0};
  profili t;
  t.init_uniform(4, f / 3, 1.0);
  if (mtf_old(t, record) < 0) {
    done();
    return;
  }
  t.set_name("probe mtf");
  const double v220t = t.get_y(3), v000t = t.get_y(0);
  // The ratio needs a centre of the measured transform and a probe transfer at the frequency.
  if (!(v000 > 0) || v220t == 0 || !std::isfinite(v220t)) {
    std::printf("error vt220=0\n");
    ::Application.message_box(v000 > 0 ? "eval_BLUR: the probe transfers nothing at this frequency: no ratio, nothing done"
                                       : "eval_BLUR: the transform of arg1 is 0 at its centre: no ratio, nothing done",
                              "guarda", ui::mbOk);
    done();
    return;
  }
  std::printf("v220=%5.3g v000=%5.3g v220t=%f v000=%f \n", v220, v000, v220t, v000t);
  std::printf("v/v000=%5.3g\n", v220 / v000);
  const double g = v000t / v220t / c * v220 / v000;
  std::printf("G=%g\n", g);
  if (!(g > 0 && g < 1)) {
    std::printf("G out of range !!\n");
    ::Application.message_box("eval_BLUR: the contrast ratio G = " + std::to_string(g) +
                                  " lies outside 0 to 1: it gives no blur radius",
                              "guarda", ui::mbOk);
  } else {
    profiles.add(t);
    const double r = f / std::sqrt(-std::log(g));
    std::printf("Blur radis=%f A-1 -> %f A\n", r, 1 / (r * 3.1415927));
  }
  done();
}
