// SPDX-License-Identifier: GPL-3.0-or-later
// The one aberration convention of this program: every probe builder, the transfer images and the
// aberration vector read the parameter table through it, so one microscope gives one phase.
//
// The wave leaving the lens carries exp(-i chi) with chi = 2 pi / lambda * W, W a path length in
// angstrom at the beam angle theta = lambda k (radian) and azimuth phi = atan2(ky, kx):
//   W = sum over the terms of  C_nm theta^(n+1) / (n+1) cos(m (phi - alpha_nm)).
// The table keeps an amplitude A (angstrom; Cs and C5 in mm) and, for a term with a direction, an
// angle t (degrees). Each term reads them as follows (W written out):
//   defocus      slot 1        -df theta^2 / 2        (df > 0 is underfocus)
//   two-fold     slots 14, 15   A theta^2 / 2 sin 2(phi - t)     C12 = A,      alpha = t + 45 deg
//   coma         slots 27, 28   A theta^3 / 2 cos(phi - t)       C21 = 3A / 2, alpha = t
//   three-fold   slots 16, 17   A theta^3 / 3 sin 3(phi - t)     C23 = A,      alpha = t + 30 deg
//   Cs           slot 8 (mm)    Cs theta^4 / 4
//   star         slots 70, 71   A theta^4 / 4 cos 2(phi - t)
//   four-fold    slots 72, 73   A theta^4 / 4 cos 4(phi - t)
//   coma (4th)   slots 74, 75   A theta^5 / 5 cos(phi - t)
//   three-lobe   slots 76, 77   A theta^5 / 5 cos 3(phi - t)
//   five-fold    slots 78, 79   A theta^5 / 5 cos 5(phi - t)
//   C5           slot 39 (mm)   C5 theta^6 / 6
//   C52, C54, C56 slots 80..85  A theta^6 / 6 cos m(phi - t), m = 2, 4, 6
// The two- and three-fold terms (sine) and the coma (half) keep the form of the probe builders that
// read them first; the other directional terms name the direction of their first maximum.
#pragma once

class Param_cl;

// Terms in order of power: C10 (defocus), C12, C21, C23, C30 (Cs), C32, C34, C41, C43, C45, C50, C52,
// C54, C56.
enum lens_term { C10, C12, C21, C23, C30, C32, C34, C41, C43, C45, C50, C52, C54, C56, lens_term_count };

// n (theta^(n+1)) and m (fold) of each term.
extern const int lens_term_order[lens_term_count];
extern const int lens_term_fold[lens_term_count];

struct lens_aberrations {
  double c[lens_term_count] = {};      // C_nm, angstrom
  double alpha[lens_term_count] = {};  // alpha_nm, radian
  bool operator==(const lens_aberrations&) const = default;

  // Sets a term from the table's form: amplitude in angstrom (Cs and C5 in angstrom too, the
  // defocus as df) and angle in radian, converted as the list above says.
  void set_from_table(lens_term term, double amplitude, double angle);

  // W (angstrom) at the beam angle (thx, thy), radian.
  double path(double thx, double thy) const;
  // The gradient of W with respect to the beam angle (angstrom per radian).
  void path_gradient(double thx, double thy, double& dx, double& dy) const;
  // Cartesian coefficients (angstrom) into the aberration vector: index 11 holds df, 18 Cs, 35 C5,
  // each pair (a, b) = C_nm (cos m alpha, sin m alpha), so that aber_chi gives W.
  void to_vector(float* vector) const;
};

// The lens the table describes.
lens_aberrations lens_from_table(const Param_cl& table);

// W of one lens at many beam angles: only the terms that are not zero, with their direction factors
// worked out once.
class lens_path_evaluator {
 public:
  explicit lens_path_evaluator(const lens_aberrations& lens);
  // W (angstrom) at the beam angle (thx, thy), radian.
  double operator()(double thx, double thy) const;

 private:
  struct active_term {
    int power, fold;      // theta^power, cos/sin of fold phi
    double a, b;          // C / (n+1) times cos and sin of fold alpha
  };
  active_term terms_[lens_term_count];
  int count_ = 0, max_fold_ = 0;
};

// exp(-i chi), chi = to_phase W + extra, of count beam angles (thx, thy[k]) that share thx (radian):
// cos chi into cos_out[k], -sin chi into msin_out[k]. extra may be null. W is taken in its
// polynomial form (powers of thx + i thy), so no square root, division or arc tangent is needed;
// the sine and cosine are evaluated eight samples at a time after a reduction in double precision.
void lens_phase_factors(const lens_aberrations& lens, double to_phase, double thx, const double* thy,
                        const double* extra, int count, float* cos_out, float* msin_out);
