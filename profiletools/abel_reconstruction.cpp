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

// The halves of F about index c with k points: distance from the centre, in F's x units, against
// the values on the left and on the right; both are appended. False, with nothing appended, when the
// halves do not fit inside F or have fewer than two points.
bool halves(const profili& F, int c, int k, profili& left, profili& right) {
  if (k < 2 || c - (k - 1) < 0 || c + (k - 1) > F.get_len() - 1) return false;
  profili l, r;
  const double xc = F.get_x(c);
  for (int i = 0; i < k; ++i) {
    const double t = std::fabs(F.get_x(c - i) - xc);
    l.add_point(t, F.get_y(c - i));
    r.add_point(t, F.get_y(c + i));
  }
  if (l.get_x(k - 1) == 0.0) return false;
  left = l;
  right = r;
  left.set_name("leftside");
  right.set_name("rightside");
  keep(left);
  keep(right);
  return true;
}

// Point count of the halves about c in a curve of m points: the centre and every point of the
// shorter side.
int half_count(int m, int c) { return std::min(c, m - 1 - c) + 1; }

// x back from 0..1 onto first..last.
profili denormalised_x(const profili& unit, double first, double last) {
  profili out;
  out.rescale_x(unit, first, last - first);
  return out;
}

// n0 = inversion of the even part (L + R) / 2; n1 = r times the inversion of the odd part
// (L - R) / 2 over r, the amplitude of the cos term. For a density n0(r) + n1(r) cos(theta) the
// halves are the projections on either side, so n0 is the density itself. On the axis (L - R) / r
// takes its limit, the slope of L - R there (L - R is odd and 0 at r = 0). Both are appended.
void even_odd_inversions(const profili& L, const profili& R, profili& P0, profili& P1) {
  profili S = L + R, T = L - R;
  for (int i = 0; i < S.get_len(); ++i) S.set_y(i, 0.5 * S.get_y(i));
  for (int i = 0; i < T.get_len(); ++i) T.set_y(i, 0.5 * T.get_y(i));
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
  profili left, right;
  return halves(F, c, half_count(F.get_len(), c), left, right) ? 0 : -1;
}

void gen_abel(const profili& first, const profili& second) {
  const profili F1(first), F2(second);
  profili P0, P1;
  even_odd_inversions(F1, F2, P0, P1);
}

profili& gen_auto_fit(profili& result, const profili& source, int c, const double w[3], int n_par) {
  const profili T = minus_minimum(source);
  profili L, R, Ln, Rn;
  if (!halves(T, c, half_count(T.get_len(), c), L, R) || !normalise_x(L, Ln) || !normalise_x(R, Rn)) {
    result = profili();
    return result;
  }
  // The fit runs on radii mapped onto 0..1, where the start radii lie; the fitted halves go back to
  // the profile's x units before they are inverted, so the densities are in the profile's units.
  const double r_last = L.get_x(L.get_len() - 1);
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
  Ln = denormalised_x(Ln, 0.0, r_last);
  keep(Ln);
  Rn.fit_multi_sqrt(p, n_par);
  Rn.sqrt_curve(p, n_par);
  Rn = denormalised_x(Rn, 0.0, r_last);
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
  // Back to the profile's x units for the halves and their inversion.
  const profili base = minus_minimum(source);
  V = denormalised_x(V, base.get_x(0), base.get_x(m - 1));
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
  // x stays in the profile's units, so the inversions are densities in those units.
  profili U(shifted);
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

bool same_x_grid(const profili& a, const profili& b) {
  const int n = a.get_len();
  if (n != b.get_len()) return false;
  if (n == 0) return true;
  const double span = std::fabs(a.get_x(n - 1) - a.get_x(0));
  const double tolerance = 1e-9 * (span > 0 ? span : 1.0);
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(a.get_x(i) - b.get_x(i)) <= tolerance)) return false;
  return true;
}
