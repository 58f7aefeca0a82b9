// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric phase analysis: each masked Bragg spot is brought back to real space and demodulated
// by the plane wave of its g-vector; the phase gradients of the two fringe sets, through the
// direct vectors dual to the g-vectors, give the distortion tensor, which is turned into the frame
// of the chosen y axis and handed over as strain, shear, rotation and displacement maps.
//
// The phase gradients are taken from the unit phasors exp(i G) of neighbouring pixels,
// Im(conj(u[p-1]) u[p]) = sin(G[p] - G[p-1]): the backward difference of the phase with no 2 pi
// jumps, without forming G when no phase map is asked for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/gpa_window.h"
#include "foundation/number_utils.h"
#include "mainwindow/form1.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

// Single-precision scale constants of the results.
constexpr float two_pi_f = 6.283183f;
constexpr float four_pi_f = 12.566366f;
constexpr float four_pi_deg_f = 0.21932447f;  // 4 pi * pi / 180: rotation in degrees
constexpr double half_pi = 1.57079635;

void message(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

// A real (or complex) image of H's size carrying its calibration and header.
immagini like(const immagini& H, int type, const char* name) {
  immagini r(H.nx, H.ny, type);
  r.copy_calibration(H);
  r.axis_angle = H.axis_angle;
  std::memcpy(r.params, H.params, sizeof(float) * image_header_slots);
  r.set_name(name);
  return r;
}

// One fringe set brought to zero frequency: H holds the unit phasor exp(i G) of the demodulated
// wave (1 where the wave is 0, whose phase counts as 0); G and A are filled when asked.
struct fringe {
  immagini H;
  immagini G, A;
};

// H = (operand transformed with the negative exponent, scaled) times the plane wave of w
// (frequency-index units) on the operand's grid; the amplitude is added into sum when one is
// given (made by the first set). False when the transform cannot be taken.
bool demodulate(const immagini& operand, const float w[2], bool want_phase, bool want_amp, immagini* sum, int k,
                fringe& f) {
  f.H.assign(operand);
  if (f.H.fft_inplace_minus() != 0) return false;
  const int nx = f.H.nx, ny = f.H.ny;
  // exp(i 2 pi (w0 i / nx + w1 j / ny)) as the product of a row and a column phasor.
  std::vector<float> rr(static_cast<size_t>(nx)), ri(static_cast<size_t>(nx));
  std::vector<float> cr(static_cast<size_t>(ny)), ci(static_cast<size_t>(ny));
  const double two_pi = 6.283185307179586;
  for (int i = 0; i < nx; i++) {
    const double t = two_pi * (static_cast<double>(w[0]) * i / nx);
    rr[static_cast<size_t>(i)] = static_cast<float>(std::cos(t));
    ri[static_cast<size_t>(i)] = static_cast<float>(std::sin(t));
  }
  for (int j = 0; j < ny; j++) {
    const double t = two_pi * (static_cast<double>(w[1]) * j / ny);
    cr[static_cast<size_t>(j)] = static_cast<float>(std::cos(t));
    ci[static_cast<size_t>(j)] = static_cast<float>(std::sin(t));
  }
  if (want_phase) f.G = like(f.H, 1, k == 1 ? "geo phase 1" : "geo phase 2");
  if (want_amp) f.A = like(f.H, 1, k == 1 ? "amp1" : "amp2");
  if (sum && k == 1) *sum = like(f.H, 1, "amp1 + amp2");
  if (sum && (sum->nx != nx || sum->ny != ny)) sum = nullptr;
  for (int i = 0; i < nx; i++) {
    float* hr = f.H.re[i];
    float* hi = f.H.im[i];
    const float ar = rr[static_cast<size_t>(i)], ai = ri[static_cast<size_t>(i)];
    const float* pcr = cr.data();
    const float* pci = ci.data();
    if (want_phase || want_amp || sum) {
      float* g = want_phase ? f.G.re[i] : nullptr;
      float* a = want_amp ? f.A.re[i] : nullptr;
      float* t = sum ? sum->re[i] : nullptr;
      for (int j = 0; j < ny; j++) {
        const float pr = ar * pcr[j] - ai * pci[j], pi = ar * pci[j] + ai * pcr[j];
        const float zr = hr[j] * pr - hi[j] * pi, zi = hr[j] * pi + hi[j] * pr;
        if (g) g[j] = static_cast<float>(atan2_safe(zi, zr));
        const float m = std::sqrt(zr * zr + zi * zi);
        if (a) a[j] = m;
        if (t) t[j] = k == 1 ? m : t[j] + m;
        hr[j] = zr;
        hi[j] = zi;
      }
    } else {
      for (int j = 0; j < ny; j++) {
        const float pr = ar * pcr[j] - ai * pci[j], pi = ar * pci[j] + ai * pcr[j];
        const float zr = hr[j] * pr - hi[j] * pi, zi = hr[j] * pi + hi[j] * pr;
        hr[j] = zr;
        hi[j] = zi;
      }
    }
    for (int j = 0; j < ny; j++) {
      const float n2 = hr[j] * hr[j] + hi[j] * hi[j];
      const float inv = n2 > 0.0f ? 1.0f / std::sqrt(n2) : 0.0f;
      hr[j] = n2 > 0.0f ? hr[j] * inv : 1.0f;
      hi[j] = hi[j] * inv;
    }
  }
  return true;
}

// The four derivative images dG1/dx, dG1/dy, dG2/dx, dG2/dy (real, in radians per pixel).
void phase_slopes(const fringe& f, immagini& dx, immagini& dy) {
  const int nx = f.H.nx, ny = f.H.ny;
  dx = like(f.H, 1, "dG/dx");
  dy = like(f.H, 1, "dG/dy");
  for (int i = 0; i < nx; i++) {
    const float* ur = f.H.re[i];
    const float* ui = f.H.im[i];
    const float* vr = f.H.re[i == 0 ? nx - 1 : i - 1];
    const float* vi = f.H.im[i == 0 ? nx - 1 : i - 1];
    float* ox = dx.re[i];
    float* oy = dy.re[i];
    for (int j = 0; j < ny; j++) ox[j] = vr[j] * ui[j] - vi[j] * ur[j];
    oy[0] = ur[ny - 1] * ui[0] - ui[ny - 1] * ur[0];
    for (int j = 1; j < ny; j++) oy[j] = ur[j - 1] * ui[j] - ui[j - 1] * ur[j];
  }
}

// Reference strain maps subtracted from Exx and Eyy; false (message) when they cannot be used.
bool read_reference(immagini& refx, immagini& refy, int nx, int ny) {
  if (refx.read_t32("refx.tif") != 0 || refy.read_t32("refy.tif") != 0) {
    std::printf("no reference subtracted\n");
    return false;
  }
  if (refx.nx != nx || refx.ny != ny || refy.nx != nx || refy.ny != ny) {
    message("refx.tif and refy.tif must have the size of the analysed images: no reference subtracted");
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- "Calculation" and "Unaliased"

void Th_form::Button12Click(ui::Component*) { calculate(false, nullptr, nullptr); }

void Th_form::calc_unaliased(const float o1[2], const float o2[2]) { calculate(true, o1, o2); }

void Th_form::calculate(bool unaliased, const float o1[2], const float o2[2]) {
  gestore& archive = Form1->archive;
  deg_flag = degrot->Checked() ? 1 : 0;
  sum_flag = sum_opt->Checked() ? 1 : 0;
  const immagini& op1 = archive.get_arg(1);
  const immagini& op2 = archive.get_arg(2);
  if (op1.nx != op2.nx || op1.ny != op2.ny) {
    message("operands 1 and 2 must have the same size");
    return;
  }
  const bool want_phase = checked(item_geophase) || (!unaliased && checked(item_displacement));
  const bool want_amp = checked(item_amplitude);

  // 1. geometric phase and amplitude of each fringe set; the sum of the amplitudes is gathered as
  // the second set is demodulated
  fringe f[2];
  immagini amp_sum;
  const float* w[2] = {gvec1, gvec2};
  for (int k = 0; k < 2; k++) {
    immagini* sum = checked(item_sum_amplitude) ? &amp_sum : nullptr;
    if (!demodulate(k == 0 ? op1 : op2, w[k], want_phase, want_amp, sum, k + 1, f[k])) {
      message("the operands cannot be transformed");
      return;
    }
    if (checked(item_geophase)) {
      if (!unaliased && checked(item_displacement))
        archive.add_image(f[k].G);  // read again for the displacement
      else
        archive.add_image(std::move(f[k].G));
    }
    if (checked(item_amplitude)) archive.add_image(std::move(f[k].A));
  }
  if (checked(item_sum_amplitude)) archive.add_image(std::move(amp_sum));

  // 2. direct vectors dual (with a minus sign) to the two g-vectors
  const int nx = f[1].H.nx, ny = f[1].H.ny;
  double g1[2] = {gvec1[0] / static_cast<double>(nx), gvec1[1] / static_cast<double>(ny)};
  double g2[2] = {gvec2[0] / static_cast<double>(nx), gvec2[1] / static_cast<double>(ny)};
  if (unaliased) {
    g1[0] += o1[0], g1[1] += o1[1];
    g2[0] += o2[0], g2[1] += o2[1];
  }
  const double den = g2[0] * g1[1] - g2[1] * g1[0];
  std::printf("den=%f \n", den);
  if (std::fabs(den) < 1e-16) {
    std::printf("error !! the two vectors are coincident\n");
    return;
  }
  const double a1[2] = {g2[1] / den, -g2[0] / den};
  const double a2[2] = {-g1[1] / den, g1[0] / den};
  std::printf("a1x=%f a1y=%f\n", a1[0], a1[1]);
  std::printf("a2x=%f a2y=%f\n", a2[0], a2[1]);

  // 5. reference maps (read before the pixel pass)
  immagini refx, refy;
  const bool use_reference = !unaliased && useref->Checked() && read_reference(refx, refy, nx, ny);

  // 7. frame angle
  double theta;
  if (!unaliased && freeang->Checked()) {
    theta = std::strtod(rotang->Text().c_str(), nullptr) * (1.0 / 180) * 3.1415927;
    std::printf("teta=%f\n", theta);
  } else {
    theta = atan2_safe(yy[1], yy[0]) + half_pi;
    std::printf("teta=%f\n", theta);
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f", theta * 0.3183098814814536685 * 180);
    rotang->SetText(text);
  }

  // 3, 4, 6, 8, 9. phase gradients, distortion tensor, rotation (before the frame turn), frame
  // turn, and the divisions of the results, in one pass; only the images asked for are made.
  // Exx and Eyy stay undivided unless their own items are checked (items 7 to 9 read them so).
  const bool item_xx = checked(item_exx), item_yy = checked(item_eyy);
  const bool later = checked(item_ex2ey2) || (!unaliased && checked(item_expey)) || checked(item_eteta);
  const bool need_xx = item_xx || later, need_yy = item_yy || later;
  const bool need_xy = !unaliased && checked(item_exy_eyx);
  const bool need_shear = checked(item_shear), need_rot = checked(item_rotation);
  immagini Exx, Exy, Eyx, Eyy, R, shear;
  if (need_xx) Exx = like(f[1].H, 1, "exx");
  if (need_yy) Eyy = like(f[1].H, 1, "eyy");
  if (need_xy) Exy = like(f[1].H, 1, "exy"), Eyx = like(f[1].H, 1, "eyx");
  if (need_rot) R = like(f[1].H, 1, "rot");
  if (need_shear) shear = like(f[1].H, 1, "shear");
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  const float b1x = static_cast<float>(a1[0]), b1y = static_cast<float>(a1[1]);
  const float b2x = static_cast<float>(a2[0]), b2y = static_cast<float>(a2[1]);
  const float rot_scale = deg_flag == 1 ? four_pi_deg_f : four_pi_f;
  const float xx_scale = item_xx ? -two_pi_f : 1.0f, yy_scale = item_yy ? -two_pi_f : 1.0f;
  std::vector<float> d1x(static_cast<size_t>(ny)), d1y(static_cast<size_t>(ny)), d2x(static_cast<size_t>(ny)),
      d2y(static_cast<size_t>(ny)), txx(static_cast<size_t>(ny)), txy(static_cast<size_t>(ny)),
      tyx(static_cast<size_t>(ny)), tyy(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) {
    const int ip = i == 0 ? nx - 1 : i - 1;
    for (int k = 0; k < 2; k++) {
      const float* ur = f[k].H.re[i];
      const float* ui = f[k].H.im[i];
      const float* vr = f[k].H.re[ip];
      const float* vi = f[k].H.im[ip];
      float* dx = k == 0 ? d1x.data() : d2x.data();
      float* dy = k == 0 ? d1y.data() : d2y.data();
      for (int j = 0; j < ny; j++) dx[j] = vr[j] * ui[j] - vi[j] * ur[j];
      dy[0] = ur[ny - 1] * ui[0] - ui[ny - 1] * ur[0];
      for (int j = 1; j < ny; j++) dy[j] = ur[j - 1] * ui[j] - ui[j - 1] * ur[j];
    }
    float* rot = need_rot ? R.re[i] : nullptr;
    const float* rx = use_reference ? refx.re[i] : nullptr;
    const float* ry = use_reference ? refy.re[i] : nullptr;
    for (int j = 0; j < ny; j++) {
      float xx_ = b1x * d1x[j] + b2x * d2x[j];
      const float xy_ = b1x * d1y[j] + b2x * d2y[j];
      const float yx_ = b1y * d1x[j] + b2y * d2x[j];
      float yy_ = b1y * d1y[j] + b2y * d2y[j];
      if (rx) {
        xx_ -= rx[j];
        yy_ -= ry[j];
      }
      if (rot) rot[j] = (xy_ - yx_) / rot_scale;
      // M T M^T with M = [[c, s], [-s, c]]
      const float m00 = c * xx_ + s * yx_, m01 = c * xy_ + s * yy_;
      const float m10 = -s * xx_ + c * yx_, m11 = -s * xy_ + c * yy_;
      txx[j] = m00 * c + m01 * s;
      txy[j] = -m00 * s + m01 * c;
      tyx[j] = m10 * c + m11 * s;
      tyy[j] = -m10 * s + m11 * c;
    }
    if (need_shear)
      for (int j = 0; j < ny; j++) shear.re[i][j] = (txy[j] + tyx[j]) / two_pi_f;
    if (need_xy)
      for (int j = 0; j < ny; j++) {
        Exy.re[i][j] = txy[j] / -two_pi_f;
        Eyx.re[i][j] = tyx[j] / -two_pi_f;
      }
    if (need_xx)
      for (int j = 0; j < ny; j++) Exx.re[i][j] = txx[j] / xx_scale;
    if (need_yy)
      for (int j = 0; j < ny; j++) Eyy.re[i][j] = tyy[j] / yy_scale;
  }

  // 9. results
  const int contrast = autoeqs->Checked() ? 1 : 0, colour = colors->Checked() ? 1 : 0;
  auto display = [&](immagini& im) {
    im.roi_centre();
    im.set_contrast_mode(contrast);
    im.set_colour_map(colour);
  };
  // The plus-1 image is made in place unless a later result still reads the image.
  auto hand_over = [&](immagini& im, bool finish, bool read_later) {
    if (finish) display(im);
    if (sum_flag != 1) {
      if (read_later)
        archive.add_image(im);
      else
        archive.add_image(std::move(im));
    } else if (read_later) {
      archive.add_image(im.plus_constant(1.0));
    } else {
      im.add_constant(1.0);
      archive.add_image(std::move(im));
    }
  };
  if (need_rot) {
    if (!unaliased) display(R);
    archive.add_image(std::move(R));
  }
  if (need_shear) {
    if (unaliased)
      archive.add_image(std::move(shear));
    else
      hand_over(shear, true, false);
  }
  if (need_xy) {
    hand_over(Exy, true, false);
    hand_over(Eyx, true, false);
  }
  if (item_xx) hand_over(Exx, !unaliased, later);
  if (item_yy) hand_over(Eyy, !unaliased, later);
  if (checked(item_ex2ey2)) {
    immagini e = like(Exx, 1, unaliased ? "|e|" : "ex2+ey2");
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        const float x = Exx.re[i][j] + 1.0f, y = Eyy.re[i][j] + 1.0f;
        e.re[i][j] = std::sqrt(y * y + x * x);
      }
    if (!unaliased) e.set_contrast_mode(contrast);
    archive.add_image(std::move(e));
  }
  if (!unaliased && checked(item_expey)) {
    immagini e;
    e.sqrt_of(Exx.add(Eyy.plus_constant(1.0)));
    e.set_name("ex+ey");
    archive.add_image(std::move(e));
  }
  if (checked(item_eteta)) {
    immagini e;
    e.atan2_of(Exx, Eyy);
    e.set_name("eteta");
    archive.add_image(e.scaled(57.29577866666166));
  }
  if (!unaliased && checked(item_displacement)) {
    immagini U1, U2;
    U1.unwrap(f[0].G);
    U2.unwrap(f[1].G);
    immagini re = like(U1, 1, "re"), im = like(U1, 1, "im");
    const int rows = std::min(U1.nx, U2.nx), cols = std::min(U1.ny, U2.ny);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) {
        re.re[i][j] = U1.re[i][j] * c + U2.re[i][j] * s;
        im.re[i][j] = -U1.re[i][j] * s + U2.re[i][j] * c;
      }
    immagini d;
    d.complex_from(re, im);
    d.set_name("displacement");
    archive.add_image(std::move(d));
  }
}

// ---------------------------------------------------------------- the variants on hidden buttons

namespace {

// Phases of both fringe sets (no amplitudes) and their four derivative images.
struct phase_pair {
  fringe f[2];
  immagini dx[2], dy[2];
};

bool build_pair(const float g1[2], const float g2[2], phase_pair& p) {
  gestore& archive = Form1->archive;
  const immagini& op1 = archive.get_arg(1);
  const immagini& op2 = archive.get_arg(2);
  if (op1.nx != op2.nx || op1.ny != op2.ny) {
    message("operands 1 and 2 must have the same size");
    return false;
  }
  if (!demodulate(op1, g1, true, false, nullptr, 1, p.f[0]) || !demodulate(op2, g2, true, false, nullptr, 2, p.f[1])) {
    message("the operands cannot be transformed");
    return false;
  }
  for (int k = 0; k < 2; k++) phase_slopes(p.f[k], p.dx[k], p.dy[k]);
  return true;
}

// a * A + b * B over the common size.
immagini combination(double a, const immagini& A, double b, const immagini& B) { return A.scaled(a).add(B.scaled(b)); }

immagini named(immagini im, const char* name) {
  im.set_name(name);
  return im;
}

}  // namespace

// "calc rot": rotation and the two strains without reference, frame turn or display settings.
void Th_form::Button7Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  gestore& archive = Form1->archive;
  if (checked(item_geophase))
    for (auto& f : p.f) archive.add_image(f.G);
  const int nx = p.f[1].G.nx, ny = p.f[1].G.ny;
  const double g1[2] = {gvec1[0] / static_cast<double>(nx), gvec1[1] / static_cast<double>(ny)};
  const double g2[2] = {gvec2[0] / static_cast<double>(nx), gvec2[1] / static_cast<double>(ny)};
  const double den = g2[0] * g1[1] - g2[1] * g1[0];
  std::printf("den=%f \n", den);
  if (std::fabs(den) < 1e-16) {
    std::printf("error !! the two vectors are coincident\n");
    return;
  }
  const double a1[2] = {g2[1] / den, -g2[0] / den}, a2[2] = {-g1[1] / den, g1[0] / den};
  std::printf("a1x=%f a1y=%f\n", a1[0], a1[1]);
  std::printf("a2x=%f a2y=%f\n", a2[0], a2[1]);
  immagini Exx = combination(a1[0], p.dx[0], a2[0], p.dx[1]);
  immagini Exy = combination(a1[0], p.dy[0], a2[0], p.dy[1]);
  immagini Eyx = combination(a1[1], p.dx[0], a2[1], p.dx[1]);
  immagini Eyy = combination(a1[1], p.dy[0], a2[1], p.dy[1]);
  immagini R = named(Exy.sub(Eyx), "rot");
  R.div_constant(four_pi_f);
  archive.add_image(R);
  Exx.set_name("exx");
  Exx.div_constant(-two_pi_f);
  archive.add_image(Exx);
  Eyy.set_name("eyy");
  Eyy.div_constant(-two_pi_f);
  archive.add_image(Eyy);
}

// "method2": unit direct vectors from the "set" coefficients.
void Th_form::Button9Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  const double n1 = std::hypot(c_v1x, c_v2x), n2 = std::hypot(c_v1y, c_v2y);
  const double a1[2] = {c_v1x / n1, c_v2x / n1}, a2[2] = {c_v1y / n2, c_v2y / n2};
  std::printf("a1x=%f a1y=%f", a1[0], a1[1]);
  std::printf("a2x=%f a2y=%f", a2[0], a2[1]);
  immagini Exx = combination(a1[0], p.dx[0], a2[0], p.dx[1]);
  immagini Exy = combination(a1[0], p.dy[0], a2[0], p.dy[1]);
  immagini Eyx = combination(a1[1], p.dx[0], a2[1], p.dx[1]);
  immagini Eyy = combination(a1[1], p.dy[0], a2[1], p.dy[1]);
  gestore& archive = Form1->archive;
  immagini R = named(Exy.sub(Eyx), "rot");
  R.div_constant(four_pi_f);
  archive.add_image(R);
  Exx.set_name("exx");
  Exx.div_constant(-two_pi_f);
  archive.add_image(Exx);
  Eyy.set_name("eyy");
  Eyy.div_constant(-two_pi_f);
  archive.add_image(Eyy);
}

namespace {

// V1 = X / |X|, V2 = Y / |Y| with their angles to the vertical.
void print_axis_directions(const float X[2], const float Y[2], double V1[2], double V2[2]) {
  const double nX = std::hypot(X[0], X[1]), nY = std::hypot(Y[0], Y[1]);
  V1[0] = X[0] / nX, V1[1] = X[1] / nX;
  V2[0] = Y[0] / nY, V2[1] = Y[1] / nY;
  std::printf("V1x=%f V1y=%f\n", V1[0], V1[1]);
  std::printf("V2x=%f V2y=%f\n", V2[0], V2[1]);
  std::printf("V1 angle to vertical=%f\n", 180 - atan2_safe(V1[1], V1[0]) * 57.29637504933854);
  std::printf("V2 angle to vertical=%f\n", 180 - atan2_safe(V2[1], V2[0]) * 57.29637504933854);
}

}  // namespace

// "method3": derivatives along the axis vectors through the inverse of the coefficient matrix.
void Th_form::Button10Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  gestore& archive = Form1->archive;
  if (checked(item_geophase))
    for (auto& f : p.f) archive.add_image(f.G);
  std::printf("*******\n");
  const double den = c_v1x * c_v2y - c_v2x * c_v1y;
  if (den == 0) {
    std::printf("den==0\n");
    return;
  }
  const double b11 = c_v2y / den, b12 = -c_v2x / den, b21 = -c_v1y / den, b22 = c_v1x / den;
  std::printf("a1x=%f a1y=%f\n", b11, b21);
  std::printf("a2x=%f a2y=%f\n", b12, b22);
  const int nx = p.f[1].G.nx, ny = p.f[1].G.ny;
  std::printf("nx=%d ny=%d \n", nx, ny);
  const double aa = 2 * nx / std::hypot(xx[0], xx[1]), cc = 2 * ny / std::hypot(yy[0], yy[1]);
  std::printf("aa=%f cc=%f\n", aa, cc);
  double V1[2], V2[2];
  print_axis_directions(xx, yy, V1, V2);
  const char* names[4] = {"dp1_dx", "dp1_dy", "dp2_dx", "dp2_dy"};
  immagini* d[4] = {&p.dx[0], &p.dy[0], &p.dx[1], &p.dy[1]};
  for (int k = 0; k < 4; k++) d[k]->set_name(names[k]);
  if (checked(item_geophase))
    for (immagini* im : d) archive.add_image(*im);
  immagini p1X = named(combination(V1[0], p.dx[0], V1[1], p.dy[0]), "dp1_dX");
  immagini p1Y = named(combination(V2[0], p.dx[0], V2[1], p.dy[0]), "dp1_dY");
  immagini p2X = named(combination(V1[0], p.dx[1], V1[1], p.dy[1]), "dp2_dX");
  immagini p2Y = named(combination(V2[0], p.dx[1], V2[1], p.dy[1]), "dp2_dY");
  if (checked(item_geophase))
    for (immagini* im : {&p1X, &p1Y, &p2X, &p2Y}) archive.add_image(*im);
  immagini exx = named(combination(b11, p1X, b12, p2X), "exx");
  exx.div_constant(-two_pi_f);
  archive.add_image(exx);
  immagini eyy = named(combination(b21, p1Y, b22, p2Y), "eyy");
  eyy.div_constant(-two_pi_f);
  archive.add_image(eyy);
}

// "method4": strains and rotation straight from the axis vectors.
void Th_form::Button11Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  const double n1 = std::hypot(c_v1x, c_v2x), n2 = std::hypot(c_v1y, c_v2y);
  std::printf("a1x=%f a1y=%f\n", c_v1x / n1, c_v2x / n1);
  std::printf("a2x=%f a2y=%f\n", c_v1y / n2, c_v2y / n2);
  double V1[2], V2[2];
  print_axis_directions(xx, yy, V1, V2);
  gestore& archive = Form1->archive;
  immagini rot = named(combination(V2[0], p.dx[0], V2[1], p.dy[0]).sub(combination(V1[0], p.dx[1], V1[1], p.dy[1])),
                       "rot");
  rot.div_constant(four_pi_f);
  archive.add_image(rot);
  immagini exx = named(combination(xx[0], p.dx[0], xx[1], p.dy[1]), "exx");
  exx.div_constant(-two_pi_f);
  archive.add_image(exx);
  immagini eyy = named(combination(yy[0], p.dx[0], yy[1], p.dy[1]), "eyy");
  eyy.div_constant(-two_pi_f);
  archive.add_image(eyy);
}
