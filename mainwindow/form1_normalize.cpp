// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Normalize and Tools > Background: rows divided by baselines beside the selection, planes
// and lines subtracted, intensities rescaled between two levels, and the background level of arg1
// estimated from two materials, with the gain of an 8-bit counting detector where asked.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/value_text.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/tool_question.h"
#include "platform/ui/application.h"
#include "profiletools/gain_curves.h"

namespace {

std::string formatted(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Mean, deviation, maximum and minimum of the image's selection.
struct selection_stats {
  float mean, sigma, max, min;
};

// The stored values (not the logarithm a view may show): the commands scale the stored pixels.
selection_stats selection_of(immagini& image) {
  const image_rect px = image.roi_pixels();
  double sum = 0, dev = 0;
  float lo = 0, hi = 0;
  long n = 0;
  for (int i = px.top; i < px.bottom; i++)
    for (int j = px.left; j < px.right; j++) {
      const float v = image.value_at(i, j);
      if (n == 0 || v < lo) lo = v;
      if (n == 0 || v > hi) hi = v;
      sum += v;
      n++;
    }
  if (n == 0) return {0, 0, 0, 0};
  const double mean = sum / n;
  for (int i = px.top; i < px.bottom; i++)
    for (int j = px.left; j < px.right; j++) dev += (image.value_at(i, j) - mean) * (image.value_at(i, j) - mean);
  return {static_cast<float>(mean), static_cast<float>(std::sqrt(dev / n)), hi, lo};
}

// A region set on the image but lying wholly off it holds no pixel: the command says so and
// changes nothing. No region set (a click without a drag) means the whole image.
bool selection_on_image(const immagini& image, const char* command) {
  const image_rect& r = image.roi();
  if (r.right <= r.left || r.bottom <= r.top) return true;
  const image_rect px = image.roi_pixels();
  if (px.right > px.left && px.bottom > px.top) return true;
  char text[260];
  std::snprintf(text, sizeof text,
                "%s: the selection (columns %d..%d, rows %d..%d) lies outside the %d x %d image: nothing done", command,
                r.left, r.right, r.top, r.bottom, image.nx, image.ny);
  ::Application.message_box(text, "guarda");
  return false;
}

// The mean of the selection's pixels, each plane on its own (the imaginary part 0 for a real image).
void selection_mean(const immagini& image, double& mean_re, double& mean_im) {
  const image_rect px = image.roi_pixels();
  double sr = 0, si = 0;
  long n = 0;
  const bool cplx = image.type == 2 && image.im != nullptr;
  for (int i = px.top; i < px.bottom; i++)
    for (int j = px.left; j < px.right; j++) {
      sr += image.re[i][j];
      if (cplx) si += image.im[i][j];
      n++;
    }
  mean_re = n > 0 ? sr / n : 0.0;
  mean_im = n > 0 ? si / n : 0.0;
}

// The image less the selection's mean (its stored background kept): for a complex image the complex
// mean, each plane less its own.
immagini less_selection_mean(const immagini& image) {
  double mr = 0, mi = 0;
  selection_mean(image, mr, mi);
  immagini result(image);
  const double c[2] = {-(mr - image.get_background()), -mi};
  result.add_complex_constant(c);
  return result;
}

// Counts per unit k: five times the dwell time in header slot 30.
double counts_per_unit(const immagini& image) { return 5.0 * image.get_param(30); }

// The gain model for gain g, offset b and counts per unit k (saturation at grey level 255). The
// first count recorded is the first whose level g n + b is not below 0: the detector records
// nothing below it, never a negative grey level.
profili gain_model(double g, double b, double k) {
  profili model;
  gain_curve_model(model, static_cast<float>(g), static_cast<float>(b), static_cast<float>(k),
                   static_cast<float>(std::floor((255 - b) / g)), static_cast<float>(std::ceil(-b / g)),
                   static_cast<float>(((255 - b) / g + 1) * 3));
  return model;
}

// A model needs a finite positive gain and counts per unit; otherwise its dose range is empty or
// endless.
bool usable_gain(double g, double k) { return std::isfinite(g) && g > 0 && std::isfinite(k) && k > 0; }

}  // namespace

std::vector<ui::MenuRow> TForm1::normalize_menu_rows() {
  return {
      {"Normalize1",
       "Normalize",
       {},
       {
           {"normsides1",
            "norm sides",
            {},
            {
                {"atsides1", "Norm profiles (x sides)", ui::bind(this, &TForm1::atsides1Click)},
                {"interpolatexsides1", "Rect interp (x sides)", ui::bind(this, &TForm1::interpolatexsides1Click)},
            }},
           {"Gaincurve1",
            "Gain curve",
            {},
            {
                {"getgaincurve1", "get gain curve", ui::bind(this, &TForm1::getgaincurve1Click)},
                {"rescaleusingprofile1", "prompted gain curve", ui::bind(this, &TForm1::rescaleusingprofile1Click)},
                {"checkN1", "check N", ui::bind(this, &TForm1::checkN1Click)},
            }},
           {"Ibdb1", "(I-b)/(d-b)", ui::bind(this, &TForm1::Ibdb1Click)},
           {"torefarea1", "to ref area", ui::bind(this, &TForm1::torefarea1Click)},
           {"toarea1", "to area", ui::bind(this, &TForm1::toarea1Click)},
           {"extract1",
            "extract",
            {},
            {
                {"imagetoprofiles1", "x profile", ui::bind(this, &TForm1::imagetoprofiles1Click)},
                {"extractyprofile1", "y profile", ui::bind(this, &TForm1::extractyprofile1Click)},
            }},
       }},
      {"Background1",
       "Background",
       {},
       {
           {"Explicit1",
            "Explicit ",
            {},
            {
                {"setbackground1", "calc background", ui::bind(this, &TForm1::setbackground1Click)},
                {"calcbackgrxknown1", "calc backgr. (x known)", ui::bind(this, &TForm1::calcbackgrxknown1Click)},
                {"setbackground2", "set background", ui::bind(this, &TForm1::setbackground2Click)},
                {"IIb1", "I=I-b", ui::bind(this, &TForm1::IIb1Click)},
                {"Removeselectedbkgintensity1", "Rem sel bkg intensity",
                 operations::with_neighbours(this, archive, &TForm1::Removeselectedbkgintensity1Click)},
            }},
           {"Subtract1",
            "Subtract",
            {},
            {
                {"Interpolaterect1", "Interpolate rect ", ui::bind(this, &TForm1::Interpolaterect1Click)},
                {"Averagerect1", "Average rect", operations::with_neighbours(this, archive, &TForm1::Averagerect1Click)},
                {"linebyline1", "line_by_line", operations::with_neighbours(this, archive, &TForm1::linebyline1Click)},
                {"linebylineparabolic1", "line by line parabolic",
                 ui::bind(this, &TForm1::linebylineparabolic1Click)},
            }},
       }},
  };
}

// ---------------------------------------------------------------- Normalize

void TForm1::atsides1Click(ui::Component*) {
  const immagini& image = archive.get_arg(1);
  if (!selection_on_image(image, "Norm profiles (x sides)")) return;
  immagini result;
  if (image.norm_rows_at_sides(result) != 0) {
    ::Application.message_box("Norm profiles (x sides): a row has no pixels beside the selection, or its level beside "
                              "it is 0: nothing to divide by, nothing done",
                              "guarda");
    return;
  }
  archive.add_image2(result);
  refresh_plot();
}

void TForm1::interpolatexsides1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  const image_rect& r = image.roi();
  if (r.top == r.bottom || r.left == r.right) {
    ::Application.message_box("select a region first", "guarda");
    return;
  }
  immagini result;
  image.rect_interp_x_sides(result);
  archive.add_image2(result);
  refresh_plot();
}

void TForm1::getgaincurve1Click(ui::Component*) {
  profili curve;
  gain_curve(curve, archive.get_arg(1));
  // A region or image that gives no model has said so; an empty curve is not listed.
  if (curve.get_len() > 0) profiles.add(curve);
}

void TForm1::rescaleusingprofile1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  if (!operand_finite(image, "arg1", "prompted gain curve")) return;
  // The counts per grey level come from the dwell time: without it no count and no gain follow.
  const double k = counts_per_unit(image), b = image.get_background();
  if (!(std::isfinite(k) && k > 0)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "prompted gain curve: arg1 carries no dwell time (header value 30 is %g), so no electron count "
                  "follows: nothing added",
                  image.get_param(30));
    ::Application.message_box(text, "guarda");
    return;
  }
  const selection_stats s = selection_of(image);
  // Every digit of the measured sigma: Ok without an edit takes the sigma measured.
  tool_question q({{"SIG", value_text(static_cast<double>(s.sigma))}});
  double S = 0;
  if (!q.run([&] { return q.real(0, DBL_MIN, FLT_MAX, S); })) return;
  // The background level is that of the whole summed signal, k units of the offset b / k each (as
  // "get gain curve" takes it): the mean above it is k g N and the variance k g^2 N.
  const double nexp = std::pow((s.mean - b) / S, 2) / k;
  const double g = (s.mean - b) / k / nexp;
  if (!(std::isfinite(nexp) && nexp > 0) || !usable_gain(g, k)) {
    char text[260];
    std::snprintf(text, sizeof text,
                  "prompted gain curve: the selection's mean %g does not lie above the background %g (or SIG is too "
                  "small to count it): no gain follows, nothing added",
                  s.mean, b);
    ::Application.message_box(text, "guarda");
    return;
  }
  std::printf("nexp =%f\n", nexp);
  profili model = gain_model(g, b / k, k);
  model.set_name(formatted("cal%f", b).c_str());
  profiles.add(model);
}

void TForm1::checkN1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  const selection_stats s = selection_of(image);
  const double k = counts_per_unit(image), b = image.get_background();
  // As "get gain curve": the level is the background of the whole summed signal.
  const double n = std::pow((s.mean - b) / s.sigma, 2) / k;
  if (!std::isfinite(n)) {
    ::Application.message_box("no N follows: the dwell time (header 30) and the spread of the selection must not be 0",
                              "guarda");
    return;
  }
  std::printf("N=%5.4f\n", n);
}

void TForm1::Ibdb1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  const selection_stats s = selection_of(image);
  // The selection's extremes with every digit: Ok without an edit maps the maximum to 0 exactly.
  tool_question q({{"b= ", value_text(s.max)}, {"d= ", value_text(s.min)}});
  double b = 0, d = 0;
  const bool ok = q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, b) && q.real(1, -FLT_MAX, FLT_MAX, d); });
  // The levels of a single-precision image: "1170.34" is the pixel value 1170.3399658 it shows.
  b = static_cast<float>(b);
  d = static_cast<float>(d);
  if (ok) {
    if (d == b) {
      ::Application.message_box("b and d must differ", "guarda");
    } else {
      immagini shifted = image.plus_constant(-b);
      archive.add_image(shifted.scaled(1.0 / (d - b)));
      refresh_plot();
    }
  }
  q.dialog()->Release();
}

// Both normalisations change arg1's values in place: its view, histogram and status follow.
void TForm1::torefarea1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  if (!selection_on_image(image, "to ref area")) return;
  float a = 1, unused = 0;
  image.roi_average(a, unused);
  if (!(a != 0.0f) || !std::isfinite(a)) {
    ::Application.message_box("to ref area: the selection's mean less the background is 0: nothing to normalise by, "
                              "nothing done",
                              "guarda");
    return;
  }
  image.normalise_background(a);
  image.mark_picture_stale();
  archive.draw_arg1();
  refresh_plot();
  update_status();
}

void TForm1::toarea1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  image.normalise_background(image.norm2());
  image.mark_picture_stale();
  archive.draw_arg1();
  refresh_plot();
  update_status();
}

// ---------------------------------------------------------------- Background

// Two materials at two points share one background: the level bg for which
// (a - bg) / (b - bg) = (c - bg) / (d - bg).
void TForm1::setbackground1Click(ui::Component*) {
  // Proposed: two materials of intensity ratio 2 and 2.5 measured as m, 2m and 2m, 5m, with m the
  // mean of arg1's region (its finite pixels), so that Ok without an edit gives a level (m / 2) on
  // the scale of the image at hand. Without such a mean the scale is 10.
  double m = 0;
  {
    const immagini& image = archive.get_arg(1);
    const image_rect r = image.roi_pixels();
    double sum = 0;
    long n = 0;
    for (int i = r.top; i < r.bottom; i++)
      for (int j = r.left; j < r.right; j++)
        if (std::isfinite(image.re[i][j])) {
          sum += image.re[i][j];
          n++;
        }
    m = n > 0 ? sum / n : 0.0;
    if (!(std::isfinite(m) && m != 0 && std::fabs(m) < FLT_MAX / 8)) m = 10;
  }
  tool_question q({{"mat 1 point 1", formatted("%.6g", m)}, {"mat 2 point 1", formatted("%.6g", 2 * m)},
                   {"mat 1 point 2", formatted("%.6g", 2 * m)}, {"mat 2 point 2", formatted("%.6g", 5 * m)}});
  double a = 0, b = 0, c = 0, d = 0;
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, a) && q.real(1, -FLT_MAX, FLT_MAX, b) &&
      q.real(2, -FLT_MAX, FLT_MAX, c) && q.real(3, -FLT_MAX, FLT_MAX, d); }))
    return;
  const double num = a * d - b * c, den = a + d - b - c;
  std::printf("num=%f\n", num);
  std::printf("den=%f\n", den);
  if (den == 0) {
    ::Application.message_box("the four intensities give no background (a + d - b - c is 0)", "guarda");
    return;
  }
  const double bg = num / den;
  const double A = 100.0;
  // bg (A^2 S / num^2 + 4 A^2 / den^2)^(1/2) with bg = num / den, written without dividing by num
  // (0 when the background is 0).
  // The error of bg = (a d - b c) / (a + d - b - c) from an error A on each intensity: the partial
  // derivatives are (d - bg) / den, -(c - bg) / den, -(b - bg) / den and (a - bg) / den.
  const double err = A / std::fabs(den) *
                     std::sqrt((a - bg) * (a - bg) + (b - bg) * (b - bg) + (c - bg) * (c - bg) + (d - bg) * (d - bg));
  std::printf("b=%f +  %f \n", bg, err);
  archive.get_arg(1).set_background(static_cast<float>(bg));
}

void TForm1::calcbackgrxknown1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  // The reference offered is the selection's mean, and its spread sets the gains tried.
  if (!operand_finite(image, "arg1", "calc backgr. (x known)")) return;
  const selection_stats s = selection_of(image);
  tool_question q({{"I mat 1(ref)", formatted("%g", s.mean)}, {"I mat 2"}, {"expected ratio I2/I1"}},
                  {{0, "adjust g and b"}});
  double I1 = 0, I2 = 0, R = 0;
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, I1) && q.real(1, -FLT_MAX, FLT_MAX, I2) &&
      q.real(2, -FLT_MAX, FLT_MAX, R); }))
    return;
  if (R == 1) {
    ::Application.message_box("an expected ratio of 1 gives no background", "guarda");
    return;
  }
  const double b0 = I1 - (I2 - I1) / (R - 1);
  double level = b0;
  if (q.checked(0)) {
    if (b0 > 0) {
      ::Application.message_box("B>0 error", "guarda");
      return;
    }
    const double k = counts_per_unit(image);
    if (b0 == 0 || k <= 0 || s.sigma <= 0) {
      ::Application.message_box(b0 == 0 ? "a background of 0 leaves no levels to try"
                                        : "no gain follows: the selection has no noise or the image no dwell time",
                                "guarda");
      return;
    }
    // Trial levels from b0 / 2 down to just above 20 b0 (b0 is negative), each with the gain and
    // electron count that the reference's mean and spread give above it; the ratio of the two
    // intensities mapped back to doses through that level's model. The list reaches one
    // smoothing half-width further at each end, so that the running mean shown spans every level
    // tried.
    const int half_width = 10;
    const double step = b0 / 10;
    profili ratio;  // every trial, for the curve shown
    profili tried;  // the trials from b0 / 2 to 20 b0, where the level is sought
    ratio.set_name("R vs b");
    int outside = 0, too_fine = 0;
    for (int i = -half_width;; ++i) {
      const double H = b0 / 2 + i * step;
      if (!(H > 20 * b0 + half_width * step)) break;
      const double offset = H / k;
      const double n = (I1 - H) / s.sigma;
      const double N = n * n / k;
      const double g = (I1 - H) / k / N;
      if (!usable_gain(g, k)) continue;
      // A gain so fine that more than a thousand electrons fit below saturation describes no
      // counting detector, and its model would take minutes per level.
      if (255 / g > 1000) {
        ++too_fine;
        continue;
      }
      profili M = gain_model(g, offset, k);
      M.set_name(formatted("cal%f", H).c_str());
      if (M.get_len() < 2) continue;
      // An intensity beyond what the model records has no dose: the ratio would come from the
      // end of the curve, so the level is not tried.
      double lo = 0, hi = 0;
      M.y_range(lo, hi);
      if (!(I1 >= lo && I1 <= hi && I2 >= lo && I2 <= hi)) {
        ++outside;
        continue;
      }
      profili Q;
      Q.add_point(0, I1);
      Q.add_point(1, I2);
      Q.fast_invert_to_x(M);
      ratio.add_point(H, Q.get_y(1) / Q.get_y(0));
      if (i >= 0 && H > 20 * b0) tried.add_point(H, Q.get_y(1) / Q.get_y(0));
    }
    if (outside > 0) std::printf("%d trial levels skipped: I1 or I2 lies beyond their gain model\n", outside);
    if (too_fine > 0)
      std::printf("%d trial levels skipped: their gain puts saturation beyond 1000 electrons\n", too_fine);
    if (tried.get_len() < 2) {
      ::Application.message_box("too few trial levels for the ratio curve", "guarda");
      return;
    }
    profili smoothed;
    smoothed.smooth(ratio, half_width);
    if (smoothed.get_len() > 0) profiles.add(smoothed);
    // The level comes from the trials themselves: a running mean over 20 trials (twice the
    // straight-line level wide) moves a curved ratio curve by a good fraction of a grey level.
    double r_lo = 0, r_hi = 0;
    tried.y_range(r_lo, r_hi);
    profili P;
    P.add_point(0, R);
    P.fast_invert_to_x(tried);
    level = P.get_y(0);
    if (!(R >= r_lo && R <= r_hi))
      std::printf("ratio %g lies outside the ratios %g .. %g of the levels %g .. %g tried: the level is clamped to %g\n",
                  R, r_lo, r_hi, tried.get_x(0), tried.get_x(tried.get_len() - 1), level);
    const double offset = level / k;
    const double n = (I1 - level) / s.sigma;
    const double N = n * n / k;
    const double g = (I1 - level) / k / N;
    if (usable_gain(g, k)) profiles.add(gain_model(g, offset, k));
    std::printf("g=%f nem=%f \n", g, N);
  }
  std::printf("background is set to %g\n", level);
  image.set_background(static_cast<float>(level));
}

void TForm1::setbackground2Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  // Every digit of the level held: Ok without an edit keeps it.
  tool_question q({{"background", value_text(image.get_background())}});
  float background = 0;
  if (!q.run([&] { return q.real(0, -FLT_MAX, FLT_MAX, background); })) return;
  image.set_background(background);
}

void TForm1::IIb1Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  image.subtract_background();
  image.mark_picture_stale();
  archive.draw_arg1();
  refresh_plot();
  update_status();
}

void TForm1::Removeselectedbkgintensity1Click(ui::Component*) {
  const immagini& image = archive.get_arg(1);
  if (!selection_on_image(image, "Rem sel bkg intensity")) return;
  archive.add_image(less_selection_mean(image));
  refresh_plot();
}

namespace {

// Adds the result of a background removal from arg1, or says that the selection cannot serve.
void add_background_removal(TForm1& form, int (immagini::*removal)(const immagini&)) {
  immagini result;
  if ((result.*removal)(form.archive.get_arg(1)) != 0) {
    ::Application.message_box("the selection is too small for this background", "guarda");
    return;
  }
  form.archive.add_image(result);
  form.refresh_plot();
}

int edge_mean(immagini& dst, const immagini& src) { return dst.subtract_edge_mean(src, 1); }
int edge_line(immagini& dst, const immagini& src) { return dst.subtract_edge_line(src, 1); }

}  // namespace

void TForm1::Interpolaterect1Click(ui::Component*) { add_background_removal(*this, &immagini::subtract_corner_plane); }

void TForm1::Averagerect1Click(ui::Component*) {
  const immagini& image = archive.get_arg(1);
  if (!selection_on_image(image, "Average rect")) return;
  archive.add_image(less_selection_mean(image));
  refresh_plot();
}

void TForm1::linebyline1Click(ui::Component*) {
  immagini result;
  if (edge_mean(result, archive.get_arg(1)) != 0) {
    ::Application.message_box("the selection is too small for this background", "guarda");
    return;
  }
  archive.add_image(result);
  refresh_plot();
}

void TForm1::linebylineparabolic1Click(ui::Component*) {
  immagini result;
  if (edge_line(result, archive.get_arg(1)) != 0) {
    ::Application.message_box("the selection is too small for this background", "guarda");
    return;
  }
  archive.add_image(result);
  refresh_plot();
}
