// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/abel_reconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "profiletools/abel.h"

namespace {

void keep(const profili& p) {
  if (Form1) Form1->profiles.add(p);
}

void keep_image(const immagini& image) {
  if (Form1) Form1->archive.add_image(image);
}

// F minus its smallest y.
profili minus_minimum(const profili& F) {
  double lo = 0, hi = 0;
  F.y_range(lo, hi);
  profili out;
  out.add_const(F, -lo);
  return out;
}

// x' = (x - x_0) / (x_last - x_0), which maps the curve's x onto 0..1 wherever it lies (a profile
// centred on 0 too). False when the first and last x are equal.
bool normalise_x(const profili& F, profili& out) {
  const int n = F.get_len();
  if (n < 1) return false;
  const double x0 = F.get_x(0), xl = F.get_x(n - 1);
  if (!(xl != x0) || !std::isfinite(xl - x0)) return false;
  const double scale = 1.0 / (xl - x0);
  out.rescale_x(F, -x0 * scale, scale);
  return true;
}

// The halves of F about index c with k points: distance from the centre (scaled so the last is 1)
// against the values on the left and on the right; both are appended. False, with nothing
// appended, when the halves do not fit inside F or have fewer than two points.
bool halves(const profili& F, int c, int k, profili& left, profili& right) {
  if (k < 2 || c - (k - 1) < 0 || c + (k - 1) > F.get_len() - 1) return false;
  profili l, r;
  const double xc = F.get_x(c);
  for (int i = 0; i < k; ++i) {
    const double t = std::fabs(F.get_x(c - i) - xc);
    l.add_point(t, F.get_y(c - i));
    r.add_point(t, F.get_y(c + i));
  }
  const double last = l.get_x(k - 1);
  if (last == 0.0) return false;
  left.rescale_x(l, 0.0, 1.0 / last);
  right.rescale_x(r, 0.0, 1.0 / last);
  left.set_name("leftside");
  right.set_name("rightside");
  keep(left);
  keep(right);
  return true;
}

// Point count of the halves about c in a curve of m points: as many as the shorter side holds.
int half_count(int m, int c) {
  const int cc = m < c ? m / 2 : c;
  return std::min({c, m - cc, cc});
}

// n0 = inversion of L + R; n1 = r times the inversion of (L - R) / r. On the axis (L - R) / r takes
// its limit, the slope of L - R there (L - R is odd and 0 at r = 0). Both are appended.
void even_odd_inversions(const profili& L, const profili& R, profili& P0, profili& P1) {
  const profili S = L + R, T = L - R;
  profili Q;
  const int n = T.get_len();
  for (int i = 0; i < n; ++i) {
    const double x = T.get_x(i);
    if (x != 0.0)
      Q.add_point(x, T.get_y(i) / x);
    else if (n > 1 && T.get_x(i + 1 < n ? i + 1 : i - 1) != x)
      Q.add_point(x, (T.get_y(i + 1 < n ? i + 1 : i - 1) - T.get_y(i)) / (T.get_x(i + 1 < n ? i + 1 : i - 1) - x));
    else
      Q.add_point(x, 0.0);
  }
  abel_inverse(P0, S, 0.0);
  profili q;
  abel_inverse(q, Q, 0.0);
  P1 = profili();
  for (int i = 0; i < T.get_len(); ++i) {
    const double x = T.get_x(i);
    P1.add_point(x, q.get_y(i) * x);
  }
  P0.set_name("n0");
  P1.set_name("n1");
  keep(P0);
  keep(P1);
}

// Inverts both halves and matches them into an image for the archive; result gets the matching
// profile.
void match_halves(profili& result, const profili& L, const profili& R) {
  profili A, B;
  abel_inverse(A, L, 0.0);
  abel_inverse(B, R, 0.0);
  immagini image;
  result.abel_image2(A, image, B);
  keep_image(image);
}

}  // namespace

int abel_prepare_sides(const profili& source, int c) {
  const profili F(source);  // the source may live in the list the halves are appended to
  const int m = F.get_len();
  int k = m < c ? m - m / 2 : m - c;
  k = std::min(k, c);
  profili left, right;
  return halves(F, c, k, left, right) ? 0 : -1;
}

void gen_abel(const profili& first, const profili& second) {
  const profili F1(first), F2(second);
  profili P0, P1;
  even_odd_inversions(F1, F2, P0, P1);
}

profili& gen_auto_fit(profili& result, const profili& source, int c, const double w[3], int n_par) {
  const profili T = minus_minimum(source);
  const int m = T.get_len();
  const int cc = m < c ? m / 2 : c;
  const int k = std::min(c, m - cc);
  profili L, R, Ln, Rn;
  if (!halves(T, c, k, L, R) || !normalise_x(L, Ln) || !normalise_x(R, Rn)) {
    result = profili();
    return result;
  }
  // Radii from the caller; amplitudes so that the terms start near the centre value of the half.
  double p[7] = {0, 0, w[0], 0, w[1], 0, w[2]};
  const double y0 = Ln.get_y(0);
  p[1] = 0.5 * y0 / p[2];
  p[3] = 0.5 * y0 / p[4];
  p[5] = 0.25 * y0 / p[6];
  for (int i = 1; i <= 5; i += 2)
    if (!std::isfinite(p[i])) p[i] = 0.0;  // a radius of 0 starts its term at 0
  Ln.fit_multi_sqrt(p, n_par);
  Ln.sqrt_curve(p, n_par);
  keep(Ln);
  Rn.fit_multi_sqrt(p, n_par);
  Rn.sqrt_curve(p, n_par);
  keep(Rn);
  profili out;
  match_halves(out, Ln, Rn);
  result = out;
  return result;
}

profili& gen_auto_bifit(profili& result, const profili& source, int c, const double w[3], int n_par) {
  (void)w;
  profili V;
  if (!normalise_x(minus_minimum(source), V)) {
    result = profili();
    return result;
  }
  keep(V);
  const int m = V.get_len();
  double p[10] = {0};
  double spread = 0, centroid = 0, sum = 0, mean = 0, deviation = 0;
  V.moments(spread, centroid, sum, mean, deviation);
  p[3] = p[6] = p[9] = centroid;
  profili S, D;
  S.smooth(V, 4);
  D.derivative(S);
  double s = 0, dmin = 0;
  D.find_min(s, dmin);
  p[2] = s > centroid ? s - centroid : s;
  double L = V.get_x(m - 1) / 12.0;
  if (L == 0.0) {
    L = 1.0;
    std::printf("error\n");
  }
  if (p[2] == 0.0) p[2] = L;  // a first radius of 0 would give an infinite start amplitude
  p[5] = 2.0 * L;
  p[8] = 5.0 * L;
  double xmax = 0, ymax = 0;
  V.find_max(xmax, ymax);
  p[1] = 0.5 * ymax / p[2];
  p[4] = 0.5 * ymax / p[5];
  p[7] = ymax / 6.0 / p[8];
  for (int i = 1; i <= 9; ++i) std::printf("[%d] init %f\n", i, p[i]);
  V.fit_multi_sqrt2(p, n_par);
  V.bilateral_sqrt_curve(p, n_par);
  keep(V);
  // One centre, the caller's, for both the size and the position of the halves.
  profili Lh, Rh;
  if (!halves(V, c, half_count(m, c), Lh, Rh)) {
    result = profili();
    return result;
  }
  profili out;
  match_halves(out, Lh, Rh);
  keep(out);
  result = out;
  return result;
}

profili& gen_auto_nofit(profili& result, const profili& source, int c, int n_poly, double x0) {
  profili shifted;
  if (x0 != -1.0)
    shifted.add_const(source, -x0);
  else
    shifted = minus_minimum(source);
  profili U;
  if (!normalise_x(shifted, U)) {
    result = profili();
    return result;
  }
  keep(U);
  if (n_poly > 0) {
    std::vector<double> a(static_cast<size_t>(n_poly) + 2, 0.0);
    U.poly_fit(a.data(), n_poly + 1, 0);
    U.poly_curve(a.data(), n_poly + 1);
    keep(U);
  }
  const int m = U.get_len();
  if (c <= 0) {
    double xm = 0, ym = 0;
    U.find_max(xm, ym);
    c = U.find_index(xm);
  }
  const int k = half_count(m, c);
  profili L, R;
  if (!halves(U, c, k, L, R)) {
    std::printf("errore\n");
    result = profili();
    return result;
  }
  profili P0, P1;
  even_odd_inversions(L, R, P0, P1);
  immagini image;
  P0.abel_image(image, P1);
  // The image of 2n x 2n pixels turns the halves about its pixel (n, n): that is its centre, x
  // (column) and y (row). It is column c whenever the left half is the shorter (n = k = c).
  image.centre_at_middle(0.0);
  keep_image(image);
  result = P1;
  return result;
}
