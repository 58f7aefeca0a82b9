// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of geometric phase analysis and side-band holography: Windows > GPA, the
// thumbnail command that shows an image in the GPA window, and the Functions entries that
// demodulate one side band of a Fourier transform (FastHOLO, FullHOLO, FastAMPmap, FastGPA).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "analysis/windows/gpa_window.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "processing/region_mask.h"
#include "mainwindow/tool_window.h"

// Functions > Holo, FastAMPmap, FastGPA
std::vector<ui::MenuRow> TForm1::holo_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"Holo1", "Holo", {},
           {{"FastHOLO1", "FastHOLO", h(&TForm1::FastHOLO1Click)},
            {"FullHOLO1", "FullHOLO", h(&TForm1::FullHOLO1Click)}}},
          {"FastAMPmap1", "FastAMPmap", h(&TForm1::FastAMPmap1Click)},
          {"FastGPA1", "FastGPA", h(&TForm1::FastGPA1Click)}};
}

// Windows > GPA
void TForm1::Quarv1Click(ui::Component*) { open_tool_window(h_form, closed_gpa); }

// Thumbnail menu > set as GPA image: the clicked image drawn into the open GPA window.
void TForm1::setasGPAimage1Click(ui::Component*) {
  if (closed_gpa != 0 || h_form == nullptr) return;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list)) return;
  const int which = list == 2 ? 1 : 0;
  const int element = (which == 1 ? archive.get_first_visible2() : archive.get_first_visible()) + n;
  const int count = which == 1 ? archive.count_all() - archive.count() : archive.count();
  if (element < 1 || element >= count) return;
  archive.get_image_in(element, which).render(h_form->Image1, 200, 200);
}

namespace {

// The carrier refined on the band's wave W (the selected band taken back to real space), from the
// estimate q of its peak; rows r0..nx-r0 and columns c0..ny-c0 are used, inside the margin where
// the truncation of the band rings.
//
// First the mean phase step between neighbours: the carrier that leaves the wave without a mean
// phase ramp. That is exact when the object's phase changes add up to nothing over the image (a
// whole number of fringes, an object inside the field), while the band's spectrum pulls the peak
// (and so any interpolation of it) aside.
//
// An object cut by the image's edge (a specimen edge, a bump beyond the border) adds its own mean
// ramp to that. So the plane that the reference part of the wave follows is fitted next: least
// squares of the wave's phase over the pixels that lie within 1.5 median deviations of the plane,
// repeated until the plane holds. The object's pixels drop out and the ringing of a carrier
// between pixels averages out. The plane is taken when the wave does hold a distinct object (at
// least 2 % of the pixels beyond 8 median deviations): on plain fringes the residual is only the
// ringing, which a trimmed fit would tilt.
//
// Either estimate stays within a pixel of the peak's; otherwise the peak's stays.
void refine_carrier(const immagini& W, int r0, int c0, double q[2]) {
  if (W.type != 2 || W.im == nullptr) return;
  const int nx = W.nx, ny = W.ny;
  const double peak[2] = {q[0], q[1]};
  std::complex<double> sr = 0, sc = 0;
  for (int i = r0; i < nx - r0; i++)
    for (int j = c0; j < ny - c0; j++) {
      const std::complex<double> w(W.re[i][j], W.im[i][j]);
      if (i + 1 < nx - r0) sr += std::complex<double>(W.re[i + 1][j], W.im[i + 1][j]) * std::conj(w);
      if (j + 1 < ny - c0) sc += std::complex<double>(W.re[i][j + 1], W.im[i][j + 1]) * std::conj(w);
    }
  // The wave is exp(-2 pi i q.r / n) times the object, so its phase falls by 2 pi q / n a pixel.
  auto step_carrier = [](std::complex<double> s, int n, double near, double& out) {
    if (!(std::abs(s) > 0) || !std::isfinite(std::abs(s))) return;
    double v = -std::arg(s) * n / (2 * M_PI);
    v += n * std::round((near - v) / n);
    if (std::fabs(v - near) <= 1.0) out = v;
  };
  step_carrier(sr, nx, peak[0], q[0]);
  step_carrier(sc, ny, peak[1], q[1]);

  // The wave's phase and its position from the centre of the grid, on a lattice of at most about
  // 2^18 pixels (a plane needs no more; a large hologram would cost seconds and memory).
  struct sample {
    double theta;
    float x, y;
  };
  const double interior = double(nx - 2 * r0) * double(ny - 2 * c0);
  const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(interior / 262144.0))));
  std::vector<sample> pts;
  for (int i = r0; i < nx - r0; i += stride)
    for (int j = c0; j < ny - c0; j += stride) {
      const std::complex<double> w(W.re[i][j], W.im[i][j]);
      const double a = std::abs(w);
      if (a > 0 && std::isfinite(a)) pts.push_back({std::arg(w), float(i - nx / 2), float(j - ny / 2)});
    }
  if (pts.size() < 16) return;
  double p[2] = {q[0], q[1]};
  auto plane = [&](const sample& s) { return 2 * M_PI * (p[0] * s.x / nx + p[1] * s.y / ny); };
  std::complex<double> sum = 0;
  for (const sample& s : pts) sum += std::polar(1.0, s.theta + plane(s));
  double c = std::arg(sum);
  std::vector<double> rho(pts.size()), mag(pts.size());
  // Residual phases about the plane (c, p), wrapped to [-pi, pi], and their median modulus.
  auto residuals = [&]() {
    for (size_t k = 0; k < pts.size(); k++) {
      rho[k] = std::remainder(pts[k].theta + plane(pts[k]) - c, 2 * M_PI);
      mag[k] = std::fabs(rho[k]);
    }
    auto mid = mag.begin() + static_cast<std::ptrdiff_t>(mag.size() / 2);
    std::nth_element(mag.begin(), mid, mag.end());
    return *mid;
  };
  for (int iteration = 0; iteration < 30; iteration++) {
    const double mad = residuals();
    if (!(mad > 0) || !std::isfinite(mad)) break;
    // Normal equations of rho = a + b x + d y over the pixels near the plane.
    double A[3][3] = {}, B[3] = {};
    for (size_t k = 0; k < pts.size(); k++) {
      if (!(std::fabs(rho[k]) < 1.5 * mad)) continue;
      const double v[3] = {1.0, pts[k].x, pts[k].y};
      for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) A[a][b] += v[a] * v[b];
        B[a] += v[a] * rho[k];
      }
    }
    auto det3 = [](const double m[3][3]) {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(A);
    if (!(std::fabs(d) > 0) || !std::isfinite(d)) return;
    double sol[3];
    for (int col = 0; col < 3; col++) {
      double m[3][3];
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) m[a][b] = b == col ? B[a] : A[a][b];
      sol[col] = det3(m) / d;
    }
    if (!std::isfinite(sol[0]) || !std::isfinite(sol[1]) || !std::isfinite(sol[2])) return;
    p[0] -= sol[1] * nx / (2 * M_PI);
    p[1] -= sol[2] * ny / (2 * M_PI);
    c += sol[0];
    if (std::fabs(sol[1]) * nx + std::fabs(sol[2]) * ny < 1e-9) break;
  }
  const double mad = residuals();
  if (!(mad > 0) || !std::isfinite(mad)) return;
  size_t beyond = 0;
  for (double r : rho) beyond += std::fabs(r) > 8 * mad;
  if (beyond < 0.02 * static_cast<double>(pts.size())) return;
  if (std::fabs(p[0] - peak[0]) <= 1.0 && std::fabs(p[1] - peak[1]) <= 1.0) q[0] = p[0], q[1] = p[1];
}

}  // namespace

// The side band (or reflection) of the transform T inside its region of interest: Q = |T| in
// centred order (|T|^2 when squared) and the carrier q = offset of the band from the centre, in
// frequency pixels. by_centre takes the middle of the region; otherwise the brightest pixel is
// refined to the band's frequency from the complex values beside it, and then on the band's wave
// (refine_carrier). False (message) when the region is too narrow or holds nothing.
bool TForm1::find_side_band(const immagini& T, bool squared, bool by_centre, bool print, immagini& Q, double q[2]) {
  // In the centred view's order (zero frequency at (nx/2, ny/2)), on plain pixel values.
  Q = processing::centred_power(T);
  // The region framed (stored pixels) in the centred view's order.
  const image_rect R = processing::centred_view_region(T, T.roi());
  if (!squared) {
    Q.sqrt_of(Q);
    Q.set_roi(R);
  }
  double row = 0, col = 0;
  if (by_centre) {
    row = (R.top + R.bottom) / 2;
    col = (R.left + R.right) / 2;
    std::printf("max at %f %f \n", row, col);
    std::printf("v peak pos %f %f \n", row, col);
  } else {
    float stats[8];
    Q.statistics(stats, 0);
    if (print) std::printf("max at %f %f \n", stats[6], stats[7]);
    std::printf("v peak pos %f %f \n", stats[6], stats[7]);
    const bool found = R.right - R.left >= 2 &&
                       processing::refine_side_band(T, static_cast<int>(stats[6]), static_cast<int>(stats[7]), row, col);
    if (!found) {
      Application.message_box("select a region around one side band first", "guarda", ui::mbOk);
      return false;
    }
  }
  q[0] = row - Q.nx / 2;
  q[1] = col - Q.ny / 2;
  if (!by_centre) {
    immagini W;
    W.assign(T);
    processing::keep_centred_region(W, R);
    W.fft_inplace_minus();
    // The margin: three quarters of the region's resolution length (n over its half width).
    auto margin = [](int n, int span) {
      return std::min(n / 4, static_cast<int>(std::lround(1.5 * n / std::max(span, 1))));
    };
    refine_carrier(W, margin(W.nx, R.bottom - R.top), margin(W.ny, R.right - R.left), q);
  }
  if (print) std::printf("max adj at %f %f \n", q[0] + Q.nx / 2, q[1] + Q.ny / 2);
  return true;
}

namespace {

// (plane wave of q on grid's size) times the band of the transform T inside the region `band`
// (T's own region unless given) taken back to real space.
immagini demodulated(const immagini& T, const immagini& grid, const double q[2], const char* wave_name,
                     const char* back_name, immagini* wave_out = nullptr, const image_rect* band = nullptr) {
  const float k[2] = {static_cast<float>(q[0]), static_cast<float>(q[1])};
  immagini P;
  P.make_plane_wave(grid, k);
  P.set_name(wave_name);
  immagini W;
  W.assign(T);
  // Only the selected side band goes back to real space (as the spot filter leaves it): the
  // centre band and the other side band would add the carrier ramp and their own fringes.
  processing::keep_centred_region(W, processing::centred_view_region(T, band != nullptr ? *band : T.roi()));
  W.fft_inplace_minus();
  W.set_name(back_name);
  // The wave and the demodulated band are real-space images: the hologram's lengths and units.
  result_geometry::apply(P, W, result_geometry::kind::same);
  if (wave_out) *wave_out = P;
  immagini H = P.mul(W);
  result_geometry::apply(H, W, result_geometry::kind::same);
  // The demodulated wave is stored in normal order, as the real image it is: drawn as such.
  H.centred = 0;
  return H;
}

immagini unwrapped_phase(const immagini& H) {
  immagini p, u;
  p.phase_of(H);
  u.unwrap(p);
  return u;
}

// Less than one fringe over the image is the centre band, not a side band: it carries no phase
// and no fringe amplitude.
bool carries_fringes(const double q[2]) {
  if (std::hypot(q[0], q[1]) >= 1.0) return true;
  Application.message_box("the selected side band is at zero frequency: it carries no fringes", "guarda", ui::mbOk);
  return false;
}

}  // namespace

// Functions > Holo > FastHOLO
void TForm1::FastHOLO1Click(ui::Component*) {
  const immagini& T = archive.get_arg(1);
  if (!processing::selects_part(T)) {
    Application.message_box("select a region around one side band first", "guarda", ui::mbOk);
    return;
  }
  immagini Q;
  double q[2];
  if (!find_side_band(T, false, options().cen == 1, true, Q, q)) return;
  if (!carries_fringes(q)) return;
  immagini H = demodulated(T, Q, q, "A", "B");
  H.set_name("holo1");
  archive.add_image(H);
  immagini U = unwrapped_phase(H);
  U.set_name("unwrapped phase");
  archive.add_image(U);
}

// Functions > Holo > FullHOLO: both holograms demodulated with the carrier of the first.
void TForm1::FullHOLO1Click(ui::Component*) {
  const immagini& T1 = archive.get_arg(1);
  const immagini& T2 = archive.get_arg(2);
  // The phases are subtracted pixel by pixel: both transforms must be of one grid, in one unit.
  if (!operands_agree(T1, "operand 1", T2, "operand 2", agree_size | agree_calibration)) return;
  if (!processing::selects_part(T1)) {
    Application.message_box("select a region around one side band of operand 1 first", "guarda", ui::mbOk);
    return;
  }
  immagini Q;
  double q[2];
  if (!find_side_band(T1, false, false, true, Q, q) || !carries_fringes(q)) return;
  immagini H1 = demodulated(T1, Q, q, "A", "B");
  H1.set_name("holo1");
  archive.add_image(H1);
  const immagini U1 = unwrapped_phase(H1);
  archive.add_image(U1);
  const immagini Q2 = processing::centred_power(T2);
  // The second hologram's band is the first's: the same carrier and the same region, whatever
  // region (or none) operand 2 carries.
  immagini H2 = demodulated(T2, Q2, q, "A", "B", nullptr, &T1.roi());
  H2.set_name("holo2");
  archive.add_image(H2);
  const immagini U2 = unwrapped_phase(H2);
  archive.add_image(U2);
  archive.add_image(U1.sub(U2));
}

// Functions > FastAMPmap: the squared amplitude of one lattice fringe.
void TForm1::FastAMPmap1Click(ui::Component*) {
  const immagini& T = archive.get_arg(1);
  if (!processing::selects_part(T)) {
    Application.message_box("select a region around one fringe's reflection first", "guarda", ui::mbOk);
    return;
  }
  immagini Q;
  double q[2];
  if (!find_side_band(T, true, false, false, Q, q) || !carries_fringes(q)) return;
  immagini P;
  immagini H = demodulated(T, Q, q, "exp i", "geo phase", &P);
  archive.add_image(P);
  immagini A;
  A.square(H);
  A.centred = 0;
  archive.add_image(A);
}

// Functions > FastGPA: the geometric phase of one fringe and its gradient, as Special > Quarv >
// Calc dist makes them.
void TForm1::FastGPA1Click(ui::Component* Sender) { Calcdist1Click(Sender); }
