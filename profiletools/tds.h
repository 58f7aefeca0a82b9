// SPDX-License-Identifier: GPL-3.0-or-later
// Thermal-diffuse-scattering cross sections of one element for an annular detector, from the
// electron scattering factors and the element's Debye-Waller displacement, at the high tension of
// the parameter table (slot 18, "acc. volt.").
#pragma once

#include <cmath>

// The share of an atom's scattering that its thermal vibration moves out of the Bragg beams, at the
// scattering vector q = 1/d (q2 = q^2 in 1/A^2, the argument of fe_of_q2): 1 - exp(-2M) with
// M = B s^2 = B q^2 / 4 (s = q / 2), B = 8 pi^2 u^2 the Debye-Waller exponent of the displacement u.
inline double tds_share(double B, double q2) { return 1.0 - std::exp(-0.5 * B * q2); }

// Integral of fe(q^2)^2 times that share over the reciprocal plane between |q| = q0 and q1 (1/A;
// q1 may be infinite), with B the Debye-Waller exponent: radial Gauss-Legendre panels up to 8 1/A
// and, beyond, the same in t = 1/q, where fe ~ 1/q^2 makes the integrand vanish smoothly at t = 0.
// The detector's annulus and the whole scattering are so taken in full, wherever the angles lie.
double tds_ring_integral(int z, double B, double q0, double q1);

// Cross-section (A^2) from that integral: dsigma/dOmega = (gamma fe)^2 and dOmega = lambda^2 d^2q
// (theta = lambda q).
inline double tds_sigma(double gamma, double lambda, double integral) {
  return gamma * gamma * lambda * lambda * integral;
}

// Cross sections (A^2) into the annulus between det[1] and det[2] mrad (sa) and over the whole
// scattering (st). Returns 0, or -1 with sa = st = 0 and a console line when z is no element
// (1 to 103), its scattering factors are not available (no "fparams.dat", or no row for z) or the
// table's high tension is not a positive number.
int tds_cross_section(int z, double& sa, double& st, const double det[3]);

// The same with the angles from slots 4 ("detect inner") and 5 ("detect outer") of the main table.
int tds_cross_section_detector(int z, double& sa, double& st);

// (1 - exp(-a b)) / a: the fraction absorbed over a length b with attenuation a, per unit a.
float absorbed_fraction(float a, float b);

// Makes the image model's cross-section correction use tds_cross_section; called at start.
void install_tds_cross_section_hook();
