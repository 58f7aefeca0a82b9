// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic isotropic displacement fields of single defects written into the displacement grid:
// a planar fault, straight dislocations along z (with or without the image terms of a free
// surface), an inclined dislocation, and dislocations seen end-on in a foil.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/ui/application.h"
#include "strain/evl_object.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double nu = 0.33;

// Domain rule of every fill: 0 on the plane i = 0 and the row j = 0, else 1.
int defect_domain(int i, int j) { return i != 0 && j != 0 ? 1 : 0; }

void progress(int i, int n, const char* format) {
  if (i != 0 && (100 * i) % (10 * n) == 0) std::printf(format, 100 * i / n);
}

// Integer part of length / step, 0 when not positive; beyond the int range it is held at a count
// that grid_fits refuses.
long long count_of(double length, double step) {
  const double n = length / step;
  if (!(n > 0)) return 0;
  return n < 4e9 ? static_cast<long long>(n) : 4'000'000'000LL;
}

// Displacement pair of the straight edge dislocation: u1 along b, u2 normal to it.
void edge_pair(double b, double theta, double theta_shifted, double r, double& u1, double& u2) {
  u1 = b / (2 * pi) * (theta_shifted + std::sin(2 * theta) / (4 * (1 - nu)));
  u2 = -b / (2 * pi) * ((1 - 2 * nu) / (4 * (1 - nu)) * std::log(r * r) + std::cos(2 * theta) / (4 * (1 - nu)));
}

// theta + pi / 2, wrapped into (-pi, pi].
double shifted(double theta) {
  double t = theta + pi / 2;
  if (t > pi) t -= 2 * pi;
  return t;
}

double angle(double y, double x) { return x == 0.0 && y == 0.0 ? 0.0 : std::atan2(y, x); }

// In-plane displacement (u_x, u_y) of a straight edge dislocation along z at the origin, with b
// along x (type 0) or along y (any other edge type), at angle theta from x and distance r. The
// isotropic field is that of b along x in the frame turned so that its x axis lies along b: the
// angle is measured from b, and the normal component lies along z cross b.
void edge_field(double b, int type, double theta, double r, double& ux, double& uy) {
  if (type == 0) {
    edge_pair(b, theta, shifted(theta), r, ux, uy);
    return;
  }
  const double t = theta - pi / 2;  // measured from b = +y
  double along = 0, normal = 0;
  edge_pair(b, t, shifted(t), r, along, normal);
  uy = along;    // b direction
  ux = -normal;  // z x y = -x
}

// In-plane displacement (u_x, u_y) of an edge dislocation along z, b along x, that leaves the
// crystal (z > 0) through its free surface z = 0, at (x, y, z) from the point where it meets the
// surface: the infinite-medium field plus the relaxation that frees the surface of the stress
// sigma_zz = nu (sigma_xx + sigma_yy) = -mu b nu y / (pi (1 - nu) rho^2). The relaxation is the
// Boussinesq solution for that load, with R = |(x, y, z)| and C = nu b / (4 pi (1 - nu)):
//   u_x = C (-2 x y z / (R (R + z)^2) + (1 - 2 nu) x y / (R + z)^2)
//   u_y = C ((1 - 2 nu) ln(R + z) + (3 - 2 nu) (z / (R + z) + y^2 / (R + z)^2) - 2 y^2 / (R (R + z)))
// (its u_z, -2 C y (2 (1 - nu) R + z) / (R (R + z)), is not kept: the grid holds the in-plane
// pair). Like the infinite field it does not change when every length is scaled, apart from the
// constant of its logarithm. rc keeps the line itself finite.
void end_on_edge_field(double b, double x, double y, double z, double rc, double& ux, double& uy) {
  const double rho = std::sqrt(x * x + y * y) + rc;
  edge_pair(b, angle(y, x), angle(y, x), rho, ux, uy);
  const double R = std::sqrt(x * x + y * y + z * z) + rc, Rz = R + z;
  const double C = nu * b / ((1 - nu) * 4 * pi);
  ux += C * (-2 * x * y * z / (R * Rz * Rz) + (1 - 2 * nu) * x * y / (Rz * Rz));
  uy += C * ((1 - 2 * nu) * std::log(Rz) + (3 - 2 * nu) * (z / Rz + y * y / (Rz * Rz)) - 2 * y * y / (Rz * R));
}

// Stores u1 and u2 by the Burgers-vector type: type 0 puts u1 in component 0, others in component 2.
void store_column(evl_object& g, int i, int j, int type, double u1, double u2) {
  g.set_column(i, j, static_cast<float>(type == 0 ? u1 : u2), 0);
  g.set_column(i, j, 0.0f, 1);
  g.set_column(i, j, static_cast<float>(type == 0 ? u2 : u1), 2);
  g.set_column_domain(i, j, defect_domain(i, j));
}

// What the components of a dislocation's grid mean: an edge dislocation keeps its in-plane pair,
// u_x in component 0 and u_y in component 2 (component 1 holds none); a screw keeps u_z, along its
// line z, in component 2.
void dislocation_axes(evl_object& g, int type) {
  if (type == 2)
    g.set_component_axes(0, 1, 2);
  else
    g.set_component_axes(0, -1, 1);
}

// Screw dislocation along z: u = b theta / 2 pi with the full angle, so one half-plane carries the
// whole step b. Inside the core the angle is taken from the shifted position.
double screw(double b, double dx, double dy, double r0) {
  return b / (2 * pi) * angle(dy, std::fabs(dx) > r0 ? dx : dx + r0);
}

}  // namespace

bool evl_object::fill_stacking_fault(double step, double R, double theta) {
  if (step == 0) step = 0.2;
  // The grid's extent follows the length of the fault vector, whatever its sign.
  const long long n = count_of(100 * std::fabs(R), step);
  if (n < 1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "a fault vector of %g A with a step of %g A gives no grid (100 |R| is less than the step): the grid "
                  "is unchanged",
                  R, step);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  if (!grid_fits(n, n, 8)) return false;
  const int sizes[3] = {static_cast<int>(n), static_cast<int>(n), 8};
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  // The fault vector turns in the x-z plane, theta = 0 along the beam z: R sin(theta) along x in
  // component 0, R cos(theta) along z in component 2.
  set_component_axes(0, -1, 2);
  const double theta_r = theta * pi / 180.0;
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\n");
    for (int j = 0; j < ny; j++) {
      const bool faulted = i * step >= j * step;
      set_column(i, j, faulted ? static_cast<float>(R * std::sin(theta_r)) : 0.0f, 0);
      set_column(i, j, 0.0f, 1);
      set_column(i, j, faulted ? static_cast<float>(R * std::cos(theta_r)) : 0.0f, 2);
      set_column_domain(i, j, defect_domain(i, j));
    }
  }
  return true;
}

bool evl_object::fill_dislocation(double step, double b, int type, double Ly, double y0, float Lx, float r0) {
  if (step == 0) step = 0.2;
  const long long n0 = count_of(Lx, step), n1 = count_of(Ly, step);
  if (!grid_fits(n0, n1, 6)) return false;
  const int sizes[3] = {static_cast<int>(n0), static_cast<int>(n1), 6};
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  dislocation_axes(*this, type);
  const double x0 = nx * step / 2;
  std::printf("\n");
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\r");
    for (int j = 0; j < ny; j++) {
      const double x = i * step + 0.01, y = j * step + 0.01;
      double u1 = 0, u2 = 0;
      if (type < 2) {
        const double theta = angle(y - y0, x - x0 + r0);
        const double r = std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0)) + r0;
        double ux = 0, uy = 0;
        edge_field(b, type, theta, r, ux, uy);
        u1 = type == 0 ? ux : uy;  // along b
        u2 = type == 0 ? uy : ux;
      } else {
        u1 = screw(b, x - x0, y - y0, r0);
      }
      store_column(*this, i, j, type, u1, u2);
    }
  }
  std::printf("done\n");
  return true;
}

namespace {

using cplx = std::complex<double>;

// In-plane displacement u_x + i u_y of an edge dislocation along z with Burgers vector
// bx + i by at z0 = i y0 below the free surface y = 0 (material at y > 0), at z = X + i y,
// X = x - x0. Complex potentials of plane strain (kappa = 3 - 4 nu), in units where mu = 1:
//   2 u = kappa phi(z) - z conj(phi'(z)) - conj(psi(z)).
// The infinite-medium dislocation is phi0 = g log(z - z0), psi0 = conj(g) log(z - z0) -
// g conj(z0) / (z - z0) with g = -i b / (pi (kappa + 1)); the surface is freed by the image at
// w = conj(z0) and the terms that go with it (the half-space solution):
//   phi1 = -g log(z - w) - conj(g) (z - z0) / (z - w),   psi1 = -conj(g) log(z - w) - z phi1'(z),
// which cancel the traction sigma_yy + i sigma_xy of phi0, psi0 on y = 0. Within the core radius
// r0 the distance to the line is held at r0.
cplx edge_half_space(cplx b, double X, double y, double y0, double r0) {
  const double kappa = 3 - 4 * nu;
  const cplx g = cplx(0, -1) * b / (pi * (kappa + 1)), gc = std::conj(g);
  const cplx z(X, y), z0(0, y0), w(0, -y0);
  // The dislocation itself, in closed form: its cut runs from the line towards -x.
  const double r = std::max(std::abs(z - z0), static_cast<double>(r0));
  const double theta = angle(y - y0, X);
  const cplx e2 = std::polar(1.0, 2 * theta);
  cplx u = g * (kappa - 1) * std::log(r) + cplx(0, 1) * g * (kappa + 1) * theta - gc * e2;
  // Image and surface terms, analytic in the material (z - w has a positive imaginary part).
  const cplx d = z - w, lg = std::log(d);
  const cplx phi1 = -g * lg - gc * (z - z0) / d;
  const cplx dphi1 = -g / d - gc * (z0 - w) / (d * d);
  const cplx psi1 = -gc * lg - z * dphi1;
  u += kappa * phi1 - z * std::conj(dphi1) - std::conj(psi1);
  return 0.5 * u;
}

}  // namespace

bool evl_object::fill_dislocation_surface(double step, double b, int type, double Ly, double y0, float Lx,
                                          float r0) {
  if (step == 0) step = 0.2;
  const long long n0 = count_of(Lx, step), n1 = count_of(Ly, step);
  if (!grid_fits(n0, n1, 6)) return false;
  const int sizes[3] = {static_cast<int>(n0), static_cast<int>(n1), 6};
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  dislocation_axes(*this, type);
  const double x0 = nx * step / 2;
  std::printf("\n");
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\r");
    for (int j = 0; j < ny; j++) {
      const double x = i * step, y = j * step;
      const double X = x - x0;
      double u1 = 0, u2 = 0;
      if (type < 2) {
        // Type 0: b along x, parallel to the surface (u1 = u_x, u2 = u_y). Type 1, and an edge
        // dislocation with no direction chosen: b along the depth y (u1 = u_y, u2 = u_x). Either
        // way the grid gets u_x in component 0 and u_y in component 2.
        const cplx u = edge_half_space(type == 0 ? cplx(b, 0) : cplx(0, b), X, y, y0, r0);
        u1 = type == 0 ? u.real() : u.imag();
        u2 = type == 0 ? u.imag() : u.real();
      } else {
        // Screw: the image of opposite sign at -y0 frees the surface of sigma_yz.
        u1 = b / (2 * pi) * (angle(y - y0, X) - angle(y + y0, X));
      }
      store_column(*this, i, j, type, u1, u2);
    }
  }
  std::printf("done\n");
  return true;
}

bool evl_object::fill_dislocation_inclined(double step, double b, int type, double Ly, double y0, float Lx,
                                           float layers, float r0, double alpha) {
  if (step == 0) step = 0.2;
  const long long n0 = count_of(Lx, step), n1 = count_of(Ly, step), n2 = count_of(layers, 1.0);
  if (!grid_fits(n0, n1, n2)) return false;
  const int sizes[3] = {static_cast<int>(n0), static_cast<int>(n1), static_cast<int>(n2)};
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  // The displacement turns with the line, so it has parts along x, y and z. As for the straight
  // line, an edge dislocation keeps u_x in component 0 and u_y in component 2, and its u_z goes to
  // component 1; a screw keeps u_z in component 2 and its u_y goes to component 1.
  if (type == 2)
    set_component_axes(0, 1, 2);
  else
    set_component_axes(0, 2, 1);
  const double x0 = nx * step / 2;
  // Unit vectors with components in the order (z, x, y): e1 along the line.
  const double e1[3] = {std::cos(alpha), 0, std::sin(alpha)}, e2[3] = {-std::sin(alpha), 0, std::cos(alpha)};
  std::printf("\n");
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\r");
    for (int j = 0; j < ny; j++) {
      for (int k = 0; k < nz; k++) {
        const double p[3] = {k * step, i * step + 0.01 - x0, j * step + 0.01 - y0};
        const double along = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
        const double q[3] = {p[0] - along * e1[0], p[1] - along * e1[1], p[2] - along * e1[2]};
        // In-plane coordinates of the line's cross-section: s2 along x, s1 along the tilted y; the
        // angle runs from x toward y as for the straight dislocation (alpha = 0 gives that one).
        const double s1 = q[0] * e2[0] + q[1] * e2[1] + q[2] * e2[2], s2 = q[1];
        const double theta = angle(s1, s2);
        const double r = std::sqrt(s1 * s1 + s2 * s2) + r0;
        // The field in the line's frame: along x, along e2 and along the line e1.
        double along_x = 0, along_e2 = 0, along_line = 0;
        if (type < 2)
          edge_field(b, type, theta, r, along_x, along_e2);
        else
          along_line = b / (2 * pi) * theta;
        // Turned back into the grid's axes (e1 and e2 in the order z, x, y).
        const double u_y = along_e2 * e2[2] + along_line * e1[2];
        const double u_z = along_e2 * e2[0] + along_line * e1[0];
        set_node(i, j, k, static_cast<float>(along_x), 0);
        set_node(i, j, k, static_cast<float>(type == 2 ? u_y : u_z), 1);
        set_node(i, j, k, static_cast<float>(type == 2 ? u_z : u_y), 2);
        set_node(i, j, k, static_cast<float>(defect_domain(i, j)), 3);
      }
    }
  }
  std::printf("done\n");
  return true;
}

bool evl_object::fill_end_on_edge(double step, double b, int type, int n0, int n1, int n2) {
  if (step == 0) step = 0.2;
  const int sizes[3] = {std::max(n0, 0), std::max(n1, 0), std::max(n2, 0)};
  if (!grid_fits(sizes[0], sizes[1], sizes[2])) return false;
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  dislocation_axes(*this, 0);  // the end-on edge field of either b: u_x, u_y
  const double x0 = nx * step / 2, y0 = ny * step / 2, rc = b * 0.00001;
  std::printf("\n");
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\r");
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const double x = (i + 0.5) * step - x0, y = (j + 0.5) * step - y0, z = (k + 0.5) * step;
        double ux = 0, uy = 0;
        if (type == 0) {
          end_on_edge_field(b, x, y, z, rc, ux, uy);
        } else {
          // b along y: the field of b along x in the frame turned so that its x axis lies along b
          // (x' = y, y' = z x y = -x).
          double along = 0, normal = 0;
          end_on_edge_field(b, y, -x, z, rc, along, normal);
          uy = along;
          ux = -normal;
        }
        // As the straight dislocation: u_x in component 0, u_y in component 2.
        set_node(i, j, k, static_cast<float>(ux), 0);
        set_node(i, j, k, 0.0f, 1);
        set_node(i, j, k, static_cast<float>(uy), 2);
        set_node(i, j, k, static_cast<float>(defect_domain(i, j)), 3);
      }
  }
  std::printf("done\n");
  return true;
}

bool evl_object::fill_end_on_screw(double step, double b, int type, int n0, int n1, int n2, double rc) {
  (void)type;  // the screw field is stored the same way whatever the type
  if (step == 0) step = 0.2;
  const int sizes[3] = {std::max(n0, 0), std::max(n1, 0), std::max(n2, 0)};
  if (!grid_fits(sizes[0], sizes[1], sizes[2])) return false;
  const double steps[3] = {step, step, step};
  init_grid(sizes, steps);
  set_component_axes(0, 1, 2);
  const double x0 = nx * step / 2, y0 = ny * step / 2, L = nz * step;
  // Half-space twist of a screw leaving the surface s = 0 at distance rho: (R - s) / rho.
  const auto g = [](double s, double rho) { return rho / (std::sqrt(s * s + rho * rho) + s); };
  std::printf("\n");
  for (int i = 0; i < nx; i++) {
    progress(i, nx, "%d %%\r");
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const double x = (i + 0.5) * step - x0, y = (j + 0.5) * step - y0, z = (k + 0.5) * step;
        const double rho = std::sqrt(x * x + y * y) + rc, phi = angle(y, x);
        // The screw runs along z: u_z = b phi / (2 pi), with the cut along -x. The free surfaces
        // z = 0 and z = L relax its stress sigma_theta_z by the Eshelby twist, an azimuthal
        // displacement u_theta = b / (2 pi) sum_m (-1)^m (g(z + m L) - g((m + 1) L - z)), whose z
        // derivative telescopes to the one that cancels b / (2 pi rho) on both faces. The sum of
        // this alternating series is taken as the mean of its last two partial sums.
        double twist = 0, previous = 0;
        for (int m = 0; m < 40; m++) {
          previous = twist;
          const double term = g(m * L + z, rho) - g((m + 1) * L - z, rho);
          twist += m % 2 == 0 ? term : -term;
        }
        const double u_theta = b / (2 * pi) * 0.5 * (twist + previous);
        set_node(i, j, k, static_cast<float>(-std::sin(phi) * u_theta), 0);
        set_node(i, j, k, static_cast<float>(std::cos(phi) * u_theta), 1);
        set_node(i, j, k, static_cast<float>(b / (2 * pi) * phi), 2);
        set_node(i, j, k, static_cast<float>(defect_domain(i, j)), 3);
      }
  }
  std::printf("done\n");
  return true;
}
