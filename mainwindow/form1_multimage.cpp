// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Multimage: two images of one specimen joined at the peak of their cross-correlation,
// arg1 aligned to arg2 by three reference points each, the reference points marked on the view,
// and arg1 shifted by the correlation peak.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "image/tiff_layer.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"
#include "processing/plane_helpers.h"

using operations::operands_ready;

std::vector<ui::MenuRow> TForm1::multimage_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"Multimage1", "Multimage", {},
           {{"join1", "join arg1& arg2", h(&TForm1::join1Click)},
            {"align1", "align", h(&TForm1::align1Click)},
            {"setref1", "set_ref", h(&TForm1::setref1Click)},
            {"alxcr1", "al xcr", h(&TForm1::alxcr1Click)}}}};
}

namespace {

// Mean squared difference of a and b where b's pixel (i, j) lies on a's pixel (i + s, j + t), both
// planes of complex images; infinity when they do not overlap.
double overlap_mismatch(const immagini& a, const immagini& b, int s, int t) {
  double sum = 0.0;
  long long count = 0;
  const bool both_planes = a.type == 2 && a.im != nullptr && b.type == 2 && b.im != nullptr;
  for (int i = std::max(0, -s); i < b.nx && i + s < a.nx; i++)
    for (int j = std::max(0, -t); j < b.ny && j + t < a.ny; j++) {
      const double d = static_cast<double>(a.re[i + s][j + t]) - b.re[i][j];
      const double e = both_planes ? static_cast<double>(a.im[i + s][j + t]) - b.im[i][j] : 0.0;
      sum += d * d + e * e;
      count++;
    }
  return count > 0 ? sum / static_cast<double>(count) : HUGE_VAL;
}

// The mean squared difference over the overlap relative to the sum of the two variances there:
// 0 where the images agree, about 1 where they are unrelated (1 - their correlation coefficient
// for equal spreads). An overlap that is constant in both counts as agreeing only when equal.
double overlap_disagreement(const immagini& a, const immagini& b, int s, int t) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sd = 0;
  long long count = 0;
  for (int i = std::max(0, -s); i < b.nx && i + s < a.nx; i++)
    for (int j = std::max(0, -t); j < b.ny && j + t < a.ny; j++) {
      const double va = a.re[i + s][j + t], vb = b.re[i][j];
      sa += va;
      sb += vb;
      saa += va * va;
      sbb += vb * vb;
      sd += (va - vb) * (va - vb);
      count++;
    }
  if (count == 0) return HUGE_VAL;
  const double n = static_cast<double>(count);
  const double spread = std::max(saa / n - (sa / n) * (sa / n), 0.0) + std::max(sbb / n - (sb / n) * (sb / n), 0.0);
  if (spread <= 0) return sd == 0 ? 0.0 : HUGE_VAL;
  return sd / n / spread;
}

// The transform (negative exponent) of f(x) on x's pixels, zero-padded to R x C.
immagini padded_transform(const immagini& x, int R, int C, double (*f)(double), double offset) {
  immagini p(R, C, 2);
  for (int i = 0; i < R; i++)
    for (int j = 0; j < C; j++) {
      p.re[i][j] = i < x.nx && j < x.ny ? static_cast<float>(f(x.re[i][j] - offset)) : 0.0f;
      p.im[i][j] = 0.0f;
    }
  p.fft_inplace_minus();
  return p;
}

// sum over u of X(u + (s, t)) Y(u) at (s mod R, t mod C), from the transforms of X and Y.
immagini linear_correlation(const immagini& fx, const immagini& fy) {
  immagini c(fx), g(fy);
  g.conjugate();
  c.mul_inplace(g);
  c.fft_inplace_plus();
  const float n = static_cast<float>(static_cast<double>(c.nx) * c.ny);
  for (int i = 0; i < c.nx; i++)
    for (int j = 0; j < c.ny; j++) c.re[i][j] *= n;
  return c;
}

// The shifts (s, t), x1's pixel u + (s, t) holding x2's pixel u, whose overlap holds at least
// least_overlap pixels, ordered by the mean squared difference over it as padded transforms give
// it (single precision): the `keep` best.
std::vector<std::pair<int, int>> best_overlaps(const immagini& x1, const immagini& x2, long long least_overlap,
                                               size_t keep) {
  const int rows = x1.nx, columns = x1.ny, R = 2 * rows, C = 2 * columns;
  const double offset = (x1.total() + x2.total()) / (2.0 * rows * columns);
  auto value = [](double v) { return v; };
  auto square = [](double v) { return v * v; };
  auto one = [](double) { return 1.0; };
  const immagini a = padded_transform(x1, R, C, value, offset), b = padded_transform(x2, R, C, value, offset);
  const immagini a2 = padded_transform(x1, R, C, square, offset), b2 = padded_transform(x2, R, C, square, offset);
  const immagini ma = padded_transform(x1, R, C, one, 0), mb = padded_transform(x2, R, C, one, 0);
  const immagini ab = linear_correlation(a, b), a2mb = linear_correlation(a2, mb), mab2 = linear_correlation(ma, b2);
  std::vector<std::pair<double, std::pair<int, int>>> found;
  for (int s = -rows + 1; s < rows; s++)
    for (int t = -columns + 1; t < columns; t++) {
      const long long overlap = static_cast<long long>(rows - std::abs(s)) * (columns - std::abs(t));
      if (overlap < least_overlap) continue;
      const int i = (s + R) % R, j = (t + C) % C;
      const double e = (static_cast<double>(a2mb.re[i][j]) + mab2.re[i][j] - 2.0 * ab.re[i][j]) / overlap;
      found.push_back({e, {s, t}});
    }
  const size_t n = std::min(keep, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end());
  std::vector<std::pair<int, int>> out;
  for (size_t k = 0; k < n; k++) out.push_back(found[k].second);
  return out;
}

// x1's pixel u + (p, q) holds x2's pixel u, by the peak (p, q) of their periodic correlation. The
// images are not periodic, so the peak may lie pixels off the true shift. The shift taken is the
// one under which the two images agree best (the least mean squared difference over their overlap,
// computed exactly) among: the peak's neighbours within 3 pixels, each read both ways round the
// period, and the 16 shifts that an exhaustive comparison of every overlap through padded
// transforms ranks best. Overlaps under an eighth of the image are passed over (a sliver of a few
// pixels can agree by chance) unless no shift gives more; `large` says whether the shift taken has
// that much overlap.
struct shift_choice {
  int s, t;
  bool large;
};
shift_choice best_shift(const immagini& x1, const immagini& x2, int p, int q) {
  const int rows = x1.nx, columns = x1.ny;
  const long long least_overlap = std::max<long long>(16, static_cast<long long>(rows) * columns / 8);
  std::vector<std::pair<int, int>> candidates;
  constexpr int steps[] = {0, -1, 1, -2, 2, -3, 3};
  for (const int dp : steps)
    for (const int dq : steps) {
      const int base_s = ((p + dp) % rows + rows) % rows, base_t = ((q + dq) % columns + columns) % columns;
      for (const int s : {base_s, base_s - rows})
        for (const int t : {base_t, base_t - columns}) candidates.push_back({s, t});
    }
  for (const auto& c : best_overlaps(x1, x2, least_overlap, 16)) candidates.push_back(c);
  shift_choice best{p, q, false};
  double least = HUGE_VAL;
  for (const auto& [s, t] : candidates) {
    const long long overlap = static_cast<long long>(rows - std::abs(s)) * (columns - std::abs(t));
    const bool large = overlap >= least_overlap;
    if (best.large && !large) continue;
    const double e = overlap_mismatch(x1, x2, s, t);
    if (e < least || (large && !best.large && e < HUGE_VAL)) {
      least = e;
      best = {s, t, large};
    }
  }
  return best;
}

}  // namespace

// Tools > Multimage > join arg1& arg2: the joint image, then the correlation (which ends as arg1).
// The periodic correlation's peak at (p, q) stands for a shift of p or p - rows (and q or q -
// columns); of these the one under which the two images agree best over their overlap is taken,
// which also settles a shift of exactly half the image.
void TForm1::join1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  if (x1.nx != x2.nx || x1.ny != x2.ny) {
    Application.message_box("join needs arg1 and arg2 of one size", "guarda", ui::mbOk);
    return;
  }
  // The images are placed pixel for pixel: both of one type, on one pixel grid.
  if (!operands_agree(x1, "arg1", x2, "arg2", agree_type | agree_calibration)) return;
  immagini k = immagini::correlate(x1, x2);
  if (k.nx != x1.nx || k.ny != x1.ny || k.re == nullptr) {
    Application.message_box("the correlation of arg1 and arg2 failed: nothing joined", "guarda", ui::mbOk);
    return;
  }
  max_list& picks = max_lists[1];
  picks.clear();
  picks.search(k, 1, 0.0f);
  picks.merge_close(5.0);
  if (picks.get_count() == 0) {
    Application.message_box("the correlation of arg1 and arg2 has no maximum: nothing joined", "guarda", ui::mbOk);
    return;
  }
  const vettore peak = picks.get_maximum(picks.brightest());
  std::printf("%f %f\n", peak.x, peak.y);
  const shift_choice best = best_shift(x1, x2, static_cast<int>(peak.x), static_cast<int>(peak.y));
  const int best_s = best.s, best_t = best.t;
  const bool best_large = best.large;
  // Below an eighth of the image the images cannot be placed reliably: when no shift with that
  // much overlap makes them agree (correlation of at least about one half), nothing is joined.
  if (!best_large || !(overlap_disagreement(x1, x2, best_s, best_t) <= 0.5)) {
    Application.message_box("arg1 and arg2 share no overlap of at least an eighth of the image: nothing joined",
                            "guarda", ui::mbOk);
    return;
  }
  immagini joint;
  joint.join(x2, x1, best_s, best_t);
  if (std::strcmp(joint.name, "joint") != 0) {
    Application.message_box("the joint image would be too large: nothing joined", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(joint);
  archive.add_image(k);
}

// Tools > Multimage > align: arg1 stretched and shifted so that its reference points fall on arg2's.
// A reference point is (x, y): column then row, in image pixels. Points 0 and 1 give the scale
// along the columns, points 0 and 2 the scale along the rows; each shift uses its own axis' scale.
void TForm1::align1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  const int(*p)[2] = x1.ref_points;
  const int(*q)[2] = x2.ref_points;
  const int dx = p[0][0] - p[1][0], dy = p[0][1] - p[2][1];
  if (dx == 0 || dy == 0) {
    Application.message_box("align: arg1's reference points 0 and 1 (or 0 and 2) share a coordinate: set them apart",
                            "guarda", ui::mbOk);
    return;
  }
  const double r = static_cast<double>(q[0][0] - q[1][0]) / dx;  // column scale
  const double s = static_cast<double>(q[0][1] - q[2][1]) / dy;  // row scale
  const int rows = static_cast<int>(s * x1.nx), columns = static_cast<int>(r * x1.ny);
  if (rows == 0 || columns == 0) {
    Application.message_box("align: the reference points scale arg1 to nothing", "guarda", ui::mbOk);
    return;
  }
  if (rows < 0 || columns < 0 || static_cast<double>(rows) * columns > 67108864.0) {
    Application.message_box("the reference points give a size that is negative or above 2^26 pixels", "guarda",
                            ui::mbOk);
    return;
  }
  const int t_row = static_cast<int>(p[0][1] * s - q[0][1]);
  const int t_column = static_cast<int>(p[0][0] * r - q[0][0]);
  const int out_rows = rows - t_row, out_columns = columns - t_column;
  if (out_rows < 1 || out_columns < 1) {
    Application.message_box("align: the shift moves arg1 out of its frame: nothing appended", "guarda", ui::mbOk);
    return;
  }
  // The result lies on arg2's pixel grid (its pixel (i, j) is arg2's), and arg1 is resampled by the
  // scales the points give, not corner to corner: arg2's point k falls on arg1's point k. A result
  // pixel reads arg1 bilinearly at q0 + (i - q0) / s (rows) and likewise for the columns; within
  // half a pixel of arg1's edge it takes the edge, and beyond it the frame holds 0.
  const bool complex_source = x1.type == 2 && x1.im != nullptr;
  immagini result(x1);
  processing::fresh_planes(result, out_rows, out_columns, complex_source ? 2 : 1);
  auto inside = [](double v, int n) { return v >= -0.5 && v <= n - 0.5; };
  for (int i = 0; i < out_rows; i++) {
    const double row = p[0][1] + (i - q[0][1]) / s;
    if (!inside(row, x1.nx)) continue;
    const double cr = std::clamp(row, 0.0, x1.nx - 1.0);
    for (int j = 0; j < out_columns; j++) {
      const double column = p[0][0] + (j - q[0][0]) / r;
      if (!inside(column, x1.ny)) continue;
      const double cc = std::clamp(column, 0.0, x1.ny - 1.0);
      result.re[i][j] = interp_bilinear(x1.re, x1.nx, x1.ny, cr, cc);
      if (complex_source) result.im[i][j] = interp_bilinear(x1.im, x1.nx, x1.ny, cr, cc);
    }
  }
  std::memcpy(result.params, x1.params, sizeof result.params);
  result_geometry::cropped(result, x2, 0, 0);
  result.params[14] = static_cast<float>(result.pixel_size(0));
  result.params[15] = static_cast<float>(result.pixel_size(1));
  const std::string stretched = std::string(x1.name) + "xy-stretch";
  char name[image_name_max + 1];
  std::snprintf(name, sizeof name, "trans of %.*s", image_name_max - 9, stretched.c_str());
  result.set_name(name);
  if (!result.has_content()) {
    Application.message_box("align: the shift moves arg1 out of its frame: nothing appended", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(result);
}

// Tools > Multimage > set_ref: the next three double clicks mark reference points 0, 1, 2 of arg1.
void TForm1::setref1Click(ui::Component*) { pick_mode = 15; }

// Tools > Multimage > al xcr: arg1 shifted back by the shift its correlation with arg2 gives. The
// peak of the periodic correlation past half the image stands for a negative shift; as the images
// are not periodic, the peak is only a start: the shift taken is the one under which arg1 and arg2
// agree best over their overlap, as join takes it.
void TForm1::alxcr1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  if (x1.nx != x2.nx || x1.ny != x2.ny) {
    Application.message_box("al xcr needs arg1 and arg2 of one size", "guarda", ui::mbOk);
    return;
  }
  // A shift in pixels is one length only when both images share a pixel grid.
  if (!operands_agree(x1, "arg1", x2, "arg2", agree_calibration)) return;
  // The peak of the correlation's modulus, compared in double precision: scaling and squaring in
  // single precision lost images of small values to 0.
  const immagini s = immagini::correlate(x1, x2);
  const bool complex_result = s.type == 2 && s.im != nullptr;
  int s1 = 0, s2 = 0;
  double largest = -1.0;
  for (int i = 0; i < s.nx; i++)
    for (int j = 0; j < s.ny; j++) {
      const double m = std::hypot(static_cast<double>(s.re[i][j]), complex_result ? static_cast<double>(s.im[i][j]) : 0.0);
      if (m > largest) largest = m, s1 = i, s2 = j;
    }
  const shift_choice best = best_shift(x1, x2, s1, s2);
  s1 = best.s;
  s2 = best.t;
  std::printf("translate by %d %d \n", s1, s2);
  immagini result;
  result.translate_padded(x1, -s1, -s2);
  if (!result.has_content()) {
    Application.message_box("al xcr: the shift leaves nothing of arg1: nothing appended", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(result);
}
