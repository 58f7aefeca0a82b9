// SPDX-License-Identifier: GPL-3.0-or-later
// Profile lists and images: series of parallel line profiles, the image of a list, and the images
// built from radial profiles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "profile/proflist.h"

namespace {

// Releases the planes and resets the display state; the image becomes real rows x columns, zeroed.
void reset_as_real(immagini& image, int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  float** plane = float2D<float>(rows, columns, "profile image");
  for (int r = 0; r < rows; r++) std::fill(plane[r], plane[r] + columns, 0.0f);
  image.take_planes(plane, nullptr, rows, columns, 1);
  image.set_contrast_mode(0);
  image.log_display = 0;
  image.centred = 0;
  image.component = 0;
  image.overlay_flags[1] = 0;
  image.overlay_flags[2] = 0;
}

bool line_inside(const double s[2], const double e[2], int rows, int columns) {
  // Strictly inside: a sample at column `columns` lies off the image, and the profile would end short.
  auto in = [&](const double p[2]) { return p[0] >= 0 && p[0] < columns && p[1] >= 0 && p[1] < rows; };
  return in(s) && in(e);
}

// Radius index and angle of pixel (r, c) about the centre (n, n).
void polar(int r, int c, int n, int& rho, double& phi) {
  rho = std::min(static_cast<int>(std::sqrt(static_cast<double>((r - n) * (r - n) + (c - n) * (c - n)))), n - 1);
  phi = std::atan2(static_cast<double>(r - n), static_cast<double>(c - n));
}

}  // namespace

int proflist::make_serie(immagini& image, const profili& L, int n, double* row_step) {
  double s[2], e[2];
  int w = 1;
  L.get_line(s, e, w);
  const int len = static_cast<int>(std::sqrt((e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1])));
  if (len <= 0) return 0;  // a line of no length has no perpendicular
  if (w < 1) return 0;     // the step is the line's width: a width of 0 would stack copies of one line
  const double p[2] = {(e[1] - s[1]) / len * w, -(e[0] - s[0]) / len * w};
  // The distance between neighbouring lines in the image's lengths: the shift p across the line,
  // p[0] along the columns (size_y / ny each), p[1] along the rows (size_x / nx each), projected on
  // the line's normal in lengths, so that pixels that are not square count right.
  if (row_step != nullptr && image.nx > 0 && image.ny > 0) {
    const double pc = image.size_y / image.ny, pr = image.size_x / image.nx;
    const double uc = (e[0] - s[0]) * pc, ur = (e[1] - s[1]) * pr, ul = std::hypot(uc, ur);
    *row_step = ul > 0 ? std::fabs(p[0] * pc * ur - p[1] * pr * uc) / ul : 0.0;
  }
  int made = 0;
  auto move = [&](double sign) {
    for (int k = 0; k < 2; k++) {
      s[k] += sign * p[k];
      e[k] += sign * p[k];
    }
  };
  for (int i = 0; i < n / 2; i++) {
    move(-1);
    if (!line_inside(s, e, image.nx, image.ny)) break;
  }
  for (int i = 1; i <= n; i++) {
    move(1);
    if (!line_inside(s, e, image.nx, image.ny)) break;
    profili fresh;
    fresh.set_start_point(s[0], s[1]);
    fresh.line_profile(image, e[0], e[1], w);
    char name[40];
    std::snprintf(name, sizeof name, "serie_prof%d", i);
    fresh.set_name(name);
    add(fresh);
    made++;
  }
  return made;
}

double proflist::row_step_on(const immagini& image) const {
  if (get_count() < 2 || image.nx < 1 || image.ny < 1) return 0.0;
  const double pc = image.size_y / image.ny, pr = image.size_x / image.nx;  // column and row pitch
  double s0[2], e0[2], s1[2], e1[2];
  int w0 = 0, w1 = 0;
  items[0].get_line(s0, e0, w0);
  items[1].get_line(s1, e1, w1);
  const double dc = e0[0] - s0[0], dr = e0[1] - s0[1];
  const double length = std::hypot(dc * pc, dr * pr);
  const int n = static_cast<int>(std::lround(std::hypot(dc, dr)));
  const profili& p = items[0];
  if (!(length > 0) || n < 1 || p.get_len() < 2) return 0.0;
  // The first entry's x step is the image's length per step along its line: taken on this image.
  const double step = p.get_x(1) - p.get_x(0);
  if (!(std::fabs(step - length / n) <= 1e-4 * step)) return 0.0;
  // Parallel lines: the offset between them across the line, in lengths.
  const double ec = e1[0] - s1[0], er = e1[1] - s1[1];
  if (!(std::fabs(dc * er - dr * ec) <= 1e-6 * (std::hypot(dc, dr) * std::hypot(ec, er)))) return 0.0;
  const double oc = (s1[0] - s0[0]) * pc, orow = (s1[1] - s0[1]) * pr;
  const double uc = dc * pc / length, ur = dr * pr / length;  // unit vector along the line, in lengths
  return std::fabs(oc * ur - orow * uc);
}

std::string proflist::to_image(immagini& image, double row_step) const {
  const int count = get_count();
  if (count == 0) return "no profile to stack";  // the image is left as it was
  // The columns are the first entry's x steps: every entry must have at least two points and that
  // x step, or its values would be laid out under another calibration.
  const double first_step = items[0].get_len() > 1 ? items[0].get_x(1) - items[0].get_x(0) : 0.0;
  for (int i = 0; i < count; ++i) {
    const profili& p = items[static_cast<size_t>(i)];
    const int n = p.get_len();
    char text[300];
    if (n < 2) {
      std::snprintf(text, sizeof text, "profile %d (%.80s) has %d point(s): a row of the image needs at least 2", i + 1,
                    p.name_text(), n);
      return text;
    }
    const double step = (p.get_x(n - 1) - p.get_x(0)) / (n - 1);
    if (!(std::fabs(step - first_step) <= 1e-6 * std::fabs(first_step)) || first_step == 0.0) {
      std::snprintf(text, sizeof text,
                    "profile %d (%.80s) has the x step %g where the first has %g: the rows of one image share one step",
                    i + 1, p.name_text(), step, first_step);
      return text;
    }
    // A column holds one x: every entry starts at the first's x and has as many points.
    if (!(std::fabs(p.get_x(0) - items[0].get_x(0)) <= 1e-6 * std::fabs(first_step)) || n != items[0].get_len()) {
      std::snprintf(text, sizeof text,
                    "profile %d (%.80s) runs over x %g to %g (%d points) where the first runs over %g to %g (%d "
                    "points): the columns of one image share their x",
                    i + 1, p.name_text(), p.get_x(0), p.get_x(n - 1), n, items[0].get_x(0),
                    items[0].get_x(items[0].get_len() - 1), items[0].get_len());
      return text;
    }
  }
  const int columns = items[0].get_len();
  reset_as_real(image, count, columns);
  const profili& first = items[0];
  // Each column is one step of the first entry wide: columns x step, not the span from the first
  // to the last point, which is one step short and would shrink every pixel by 1/(columns - 1).
  const double span = first.get_x(columns - 1) - first.get_x(0);
  image.size_y = columns > 1 ? span / (columns - 1) * columns : span;
  // Rows are the series' step apart: given, or the entry's width in its own x step (the distance
  // of two points, not the second point's x, which holds the line's start offset too).
  const double step = columns > 1 ? first.get_x(1) - first.get_x(0) : 1.0;
  image.size_x = (row_step > 0 ? row_step : first.get_width() * step) * count;
  for (int i = 0; i < count; i++)
    for (int c = 0; c < columns; c++) image.re[i][c] = static_cast<float>(items[static_cast<size_t>(i)].get_y(c));
  image.set_name("profile serie");
  return std::string();
}

void profili::abel_image(immagini& image, const profili& B) const {
  const int n = len;
  if (n < 1) return;
  reset_as_real(image, 2 * n, 2 * n);
  // The extents span the 2n pixels of the profile's step.
  image.size_x = image.size_y = 2 * n * (n > 1 ? get_x(1) - get_x(0) : 1.0);
  // B is taken at this profile's radii (linear between its points, its end values beyond), so
  // curves of different steps or lengths pair by position, not by index.
  std::vector<double> b_at(static_cast<size_t>(n));
  {
    const curve_lookup lookup(B);
    for (int i = 0; i < n; i++) b_at[static_cast<size_t>(i)] = B.get_len() > 0 ? lookup.y_at(x[i]) : 0.0;
  }
  for (int r = 0; r < 2 * n; r++)
    for (int c = 0; c < 2 * n; c++) {
      int rho = 0;
      double phi = 0;
      polar(r, c, n, rho, phi);
      image.re[r][c] = static_cast<float>(y[rho] + std::cos(phi) * b_at[static_cast<size_t>(rho)]);
    }
  image.set_name("abel im");
}

void profili::abel_image2(const profili& P, immagini& image, const profili& Q) {
  const int n = P.len;
  if (n < 2 || Q.len < 1) return;
  double qmin = 0, qmax = 0;
  Q.y_range(qmin, qmax);
  if (qmin == 0) qmin = 0.001;

  // Matching profile M: for each value of P, where Q first reaches it.
  profili M;
  M.make_points(n);
  double cross[1];
  for (int i = 0; i < n; i++) {
    const double v = P.y[i];
    double m = 0;
    if (Q.find_crossings(static_cast<float>(v), cross, 1) > 0) {
      m = cross[0];
    } else if (v >= qmax) {
      std::printf("using maximum\n");
      Q.find_crossings(static_cast<float>(qmax * 0.9999), cross, 1);
      m = cross[0];
    } else if (qmin < v && v < qmax) {
      std::printf("strange\n");
      m = P.x[i];
    } else {
      std::printf("using minimum\n");
      Q.find_crossings(static_cast<float>(qmin * 1.0001), cross, 1);
      m = cross[0];
    }
    if (i > 0 && m < M.y[i - 1]) m = M.y[i - 1];
    M.x[i] = P.x[i];
    M.y[i] = m;
    std::printf("ii=%d x1=%f x2=%f \n", i, m, P.x[i]);
  }
  M.x[0] = M.y[0] = -1e-5;
  M.x[n - 1] = P.x[n - 1] * 1.0001;
  M.y[n - 1] = Q.get_x(n - 1) * 1.0001;

  reset_as_real(image, 2 * n, 2 * n);
  image.size_x = image.size_y = 2 * n * (P.x[1] - P.x[0]);
  profili W(Q), D;
  double zeros[8];
  for (int r = 0; r < 2 * n; r++)
    for (int c = 0; c < 2 * n; c++) {
      int rho = 0;
      double phi = 0;
      polar(r, c, n, rho, phi);
      double t = (std::cos(phi) + 1) * 0.5;
      if (std::fabs(t) < 1e-7) t = 1e-7;

      int kbest = n - 1;
      bool found = false;
      double dbest = 0;
      for (int k = 0; k < n; k++) {
        const int F = Q.find_index(M.y[k] * 0.9999);
        const double d = std::fabs((rho - k) / t + k - F);
        if (k == 0) dbest = d;
        if (d <= dbest && ((rho < k && F < rho) || (k < rho && rho < F))) {
          kbest = k;
          dbest = d;
          found = true;
        }
      }
      if (!found) {
        if (rho < n - 1) std::printf("error: match not found ir=%d\n", rho);
        kbest = rho;
      }

      for (int k = 0; k < W.len && k < n; k++) W.y[k] = std::fabs(P.x[k] + (P.x[rho] - P.x[k]) / t - M.y[k]);
      D.derivative(W);
      const int nz = D.find_crossings(0.0f, zeros, 8);
      double value = P.y[kbest], chosen = 0;
      if (nz > 0) {
        int best = 0;
        for (int j = 1; j < nz; j++)
          if (std::abs(P.find_index(zeros[j]) - kbest) < std::abs(P.find_index(zeros[best]) - kbest)) best = j;
        chosen = zeros[best];
        value = P.interp_y(chosen);
      } else if (r == n) {
        std::printf("no match again\n");
      }
      const bool faint = P.y[rho] < 0.001 && Q.get_y(rho) < 0.001;
      if (faint) value = 0;
      if (!found) {
        if (!faint)
          std::printf("ir=%d  vv=%f xmin=%f\n", rho, value, chosen);
        else
          value = 0;
      }
      if (r == n) std::printf("ir=%d  %f\n", rho, value);
      image.re[r][c] = static_cast<float>(value);
    }
  image.set_name("abel im");
  *this = M;
}
