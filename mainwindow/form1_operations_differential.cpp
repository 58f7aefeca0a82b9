// SPDX-License-Identifier: GPL-3.0-or-later
// The differential commands of the Operations menu: derivatives and running integrals, gradient,
// curl, divergence and Laplacian of images and of their phase, the line integral of a gradient
// field, the angular-momentum and radial-index expectation values, phase unwrapping, the
// phase-jump line and the helicity densities of a two-component wave.
//
// Axes: "x" derivatives act along the columns (second index), "y" derivatives along the rows,
// both in physical units of the calibration; the running integrals "Integrate_x" and "Integrate_y"
// sum along the same axes with the pixel length as step, so each undoes its derivative up to a
// constant. The phase derivatives take their axis the other way round (phase x along the rows);
// they too are per unit of the calibration's length.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

using namespace operations;

namespace {

// d/dx: along the columns, divided by the column pixel size.
immagini d_x(const immagini& source) {
  immagini r;
  r.derivative(source, 1, 1);
  return r;
}

// d/dy: along the rows, divided by the row pixel size.
immagini d_y(const immagini& source) {
  immagini r;
  r.derivative(source, 0, 1);
  return r;
}

// The pixel pitch along axis a (0: the rows, 1: the columns) in the calibration's length, as
// immagini::derivative divides by it; 1 where the extent gives none.
double pitch(const immagini& source, int a) {
  const int n = a == 0 ? source.nx : source.ny;
  const double h = n > 0 ? (a == 0 ? source.size_x : source.size_y) / n : 0.0;
  return h > 0.0 && std::isfinite(h) ? h : 1.0;
}

// The wrapped phase difference across one pixel along axis a (0: along the rows, 1: along the
// columns), of the argument of a complex wave or of the phase held in a real plane: the difference
// between the two neighbours, centred on the pixel (half the sum of the wrap-free steps before and
// after it, periodic at the edges), per unit of the calibration's length. Centred, the gradient at
// a pixel is that of the phase there, so a circulation summed over pixels closes round a vortex.
immagini phase_gradient_along(const immagini& source, int a) {
  immagini r;
  r.phase_derivative(source, a);  // the step from the previous pixel, per pixel
  const int n = r.nx, m = r.ny;
  const double h = pitch(source, a);
  immagini c = copy_of(r);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const float next = a == 0 ? r.re[i + 1 == n ? 0 : i + 1][j] : r.re[i][j + 1 == m ? 0 : j + 1];
      c.re[i][j] = static_cast<float>(0.5 * (double(r.re[i][j]) + double(next)) / h);
    }
  return c;
}

// Derivatives of the phase: "x" along the rows, "y" along the columns.
immagini phi_x(const immagini& source) { return phase_gradient_along(source, 0); }

immagini phi_y(const immagini& source) { return phase_gradient_along(source, 1); }

immagini conjugated(const immagini& source) {
  immagini c = copy_of(source);
  c.conjugate();
  return c;
}

immagini times(const immagini& source, double re, double im) {
  immagini c = copy_of(source);
  const double k[2] = {re, im};
  c.mul_complex_constant(k);
  return c;
}

}  // namespace

// Operations > Complex > uw
void TForm1::uw1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  if (r.unwrap(archive.get_arg(1)) != 1) {
    Application.message_box("arg1 holds pixels that are not numbers (NaN or infinite): no phase to unwrap", "guarda",
                            ui::mbOk);
    return;
  }
  archive.add_image(r);
}

// Operations > Math > singleline
// The lines where the wrapped phase jumps: the squared gradient of the phase taken modulo 2 pi,
// binarised at half its range.
void TForm1::peakline1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_real(archive.get_arg(1), "arg1", "singleline", "real values only (a real phase)")) return;
  immagini m, g, s;
  m.mod_2pi(archive.get_arg(1));
  g.complex_from(d_x(m), d_y(m));
  s.square(g);
  const float level = (s.maximum() + s.minimum()) / 2;
  s.threshold_cut(level, level, 1, 0);
  archive.add_image(s);
}

// Operations > Differential > Integrate_x
void TForm1::Integrate1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "Integrate_x")) return;
  immagini r;
  r.integrate(archive.get_arg(1), 1);
  archive.add_image(r);
}

// Operations > Differential > Diffrentiate_x
void TForm1::Diffrentiate1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.add_image(d_x(archive.get_arg(1)));
}

// Operations > Differential > Integrate_y
void TForm1::Integratey1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "Integrate_y")) return;
  immagini r;
  r.integrate(archive.get_arg(1), 0);
  archive.add_image(r);
}

// Operations > Differential > Differentiate_y
void TForm1::Differentiatey1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.add_image(d_y(archive.get_arg(1)));
}

// Operations > Differential > Lz: the mean orbital angular momentum of arg1, printed only.
void TForm1::Lz1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "Lz")) return;
  immagini scratch;
  const double v = scratch.angular_momentum(archive.get_arg(1), 0);
  std::printf("Lz=%f \n", v);
}

// Operations > Differential > <n>: the mean radial index of a polar-layout arg1, printed only.
void TForm1::n6Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "<n>")) return;
  answers a;
  // Proposed: the last row four radius units out, where a mode's exp(-r^2) has died away.
  const std::string proposed = value_text(std::max(1, archive.get_arg(1).nx) / 4.0);
  if (!ask("w", proposed.c_str(), "L", "200", a)) return;
  // w is the radius scale in rows per unit: 0 or below puts every row at infinity, and far outside the
  // image's rows the squared radius overflows single precision.
  {
    const double rows = std::max(1, archive.get_arg(1).nx);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", a.a);
    double w = 0;
    std::string why;
    if (!read_number(text, real_field("w", 1e-6 * rows, 1e6 * rows, true), w, why)) {
      refuse_number(why);
      return;
    }
  }
  // L is a whole number that the computation holds as an int.
  if (!(std::fabs(a.b) <= INT_MAX) || a.b != std::trunc(a.b)) {
    char text[160];
    std::snprintf(text, sizeof text, "L must be a whole number from %d to %d: %g is refused", -INT_MAX, INT_MAX, a.b);
    ::Application.message_box(text, "guarda");
    return;
  }
  immagini scratch;
  const double v = scratch.mean_radial_index(archive.get_arg(1), 0, static_cast<int>(a.b), static_cast<float>(a.a));
  std::printf("<n>=%f \n", v);
}

// Operations > Differential > Curl: (d/dy, -d/dx) of arg1 as one complex image.
void TForm1::curl1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_size_at_least(archive.get_arg(1), "x1", "Curl", 2, 2)) return;
  if (!operand_real(archive.get_arg(1), "x1", "Curl", "real images only (the result holds d/dy and -d/dx as its two planes)")) return;
  const immagini& x1 = archive.get_arg(1);
  immagini r;
  r.complex_from(d_y(x1), d_x(x1).scaled(-1));
  archive.add_image(r);
}

// Operations > Differential > Gradient: (d/dx, d/dy) as the real and imaginary planes.
void TForm1::Gradient1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_size_at_least(archive.get_arg(1), "x1", "Gradient", 2, 2)) return;
  // The gradient of a real image fills both planes of the result (d/dx real, d/dy imaginary).
  if (!operand_real(archive.get_arg(1), "x1", "Gradient", "real images only (the result holds d/dx and d/dy as its two planes)")) return;
  const immagini& x1 = archive.get_arg(1);
  immagini r;
  r.complex_from(d_x(x1), d_y(x1));
  archive.add_image(r);
}

// Operations > Differential > Divergence of the field (real plane, imaginary plane).
void TForm1::Divergence1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  immagini re_part, im_part;
  re_part.real_part(x1);
  im_part.imag_part(x1);
  archive.add_image(d_y(im_part).add(d_x(re_part)));
}

// Operations > Differential > Line integral: the map whose gradient arg1 holds.
void TForm1::lineintegral1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // A real image holds one component of a gradient: the other is unknown, not 0.
  if (!is_complex_image(archive.get_arg(1))) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Line integral: %.60s is real: it needs a gradient field (d/dx in the real plane, d/dy in the "
                  "imaginary plane), nothing done",
                  archive.get_arg(1).name);
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  immagini r;
  r.integrate_gradient(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Differential > Laplacian
void TForm1::Laplacian1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_size_at_least(archive.get_arg(1), "x1", "Laplacian", 2, 2)) return;
  const immagini& x1 = archive.get_arg(1);
  // The 5-point Laplacian (f(j+1) - 2 f(j) + f(j-1)) / hx^2 + (f(i+1) - 2 f(i) + f(i-1)) / hy^2 with
  // periodic neighbours: the second differences are centred on the pixel itself.
  immagini r = d_x(x1);  // x1's frame, units, centre and kind
  const int n = x1.nx, m = x1.ny;
  double hx = m > 0 ? x1.size_y / m : 1.0, hy = n > 0 ? x1.size_x / n : 1.0;
  if (!(hx > 0.0)) hx = 1.0;
  if (!(hy > 0.0)) hy = 1.0;
  auto plane = [&](float* const* f, float** d) {
    for (int i = 0; i < n; i++) {
      const float* up = f[i == 0 ? n - 1 : i - 1];
      const float* down = f[i + 1 == n ? 0 : i + 1];
      for (int j = 0; j < m; j++) {
        const double left = f[i][j == 0 ? m - 1 : j - 1], right = f[i][j + 1 == m ? 0 : j + 1];
        d[i][j] = static_cast<float>((left - 2.0 * f[i][j] + right) / (hx * hx) +
                                     (up[j] - 2.0 * f[i][j] + down[j]) / (hy * hy));
      }
    }
  };
  plane(x1.re, r.re);
  if (is_complex_image(x1) && r.im != nullptr) plane(x1.im, r.im);
  r.set_name("Laplacian");
  archive.add_image(r);
}

// Operations > Differential > Phase_der > Gradient phase: the gradient of the phase of arg1 (the
// argument of a complex wave, or the phase in radians held in a real image) per unit length, in
// the layout of Gradient: d/dx along the columns in the real plane, d/dy along the rows in the
// imaginary plane.
void TForm1::Gradientphase1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  immagini r;
  r.complex_from(phi_y(x1), phi_x(x1));
  archive.add_image(r);
}

// Operations > Differential > Phase_der > Deriva x phase
void TForm1::Derivaxphase1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.add_image(phi_x(archive.get_arg(1)));
}

// Operations > Differential > Phase_der > Deriva y phase
void TForm1::derivayphase1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.add_image(phi_y(archive.get_arg(1)));
}

// Operations > Differential > Phase_der > Laplacian phase
void TForm1::Laplacianphase1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  // The 5-point Laplacian of the phase (the argument of a complex wave, or the phase held in a real
  // plane) per unit length squared: per axis (s(j+1) - s(j)) / h^2, s(j) being the step from the
  // previous pixel brought into [-pi, pi], so that a wrapped phase gives the Laplacian of the smooth
  // one. Periodic neighbours.
  immagini down_rows, along_columns;
  down_rows.phase_derivative(x1, 0);
  along_columns.phase_derivative(x1, 1);
  immagini r = copy_of(down_rows);  // x1's frame, units and header, one real plane
  const int n = x1.nx, m = x1.ny;
  const double hy = pitch(x1, 0), hx = pitch(x1, 1);
  for (int i = 0; i < n; i++) {
    const int down = i + 1 == n ? 0 : i + 1;
    for (int j = 0; j < m; j++) {
      const int right = j + 1 == m ? 0 : j + 1;
      r.re[i][j] = static_cast<float>((double(along_columns.re[i][right]) - along_columns.re[i][j]) / (hx * hx) +
                                      (double(down_rows.re[down][j]) - down_rows.re[i][j]) / (hy * hy));
    }
  }
  r.set_name("Laplacian Ph");
  archive.add_image(r);
}

// Operations > Spin > helicity: the two helicity densities of the spinor (arg1, arg2),
//   H1 = p1* dx p2 + p2* dx p1 + i p1* dy p2 - i p2* dy p1,
//   H2 = p1* dx p1 + p2* dx p2 + i p1* dy p2 + p1* dy p1 + p2* dy p2,
// appended in that order.
void TForm1::helicity1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  const immagini& p1 = archive.get_arg(1);
  const immagini& p2 = archive.get_arg(2);
  const immagini c1 = conjugated(p1), c2 = conjugated(p2);
  const immagini dx1 = d_x(p1), dx2 = d_x(p2), dy1 = d_y(p1), dy2 = d_y(p2);
  const immagini i_c1 = times(c1, 0, 1), minus_i_c2 = times(c2, 0, -1);

  immagini h1 = c1.mul(dx2).add(c2.mul(dx1));
  h1.add_inplace(i_c1.mul(dy2));
  h1.add_inplace(minus_i_c2.mul(dy1));

  immagini h2 = c1.mul(dx1).add(c2.mul(dx2));
  h2.add_inplace(i_c1.mul(dy2));
  h2.add_inplace(c1.mul(dy1));
  h2.add_inplace(c2.mul(dy2));

  archive.add_image(h1);
  archive.add_image(h2);
}
