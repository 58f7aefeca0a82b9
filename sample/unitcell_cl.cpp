// SPDX-License-Identifier: GPL-3.0-or-later
// The unit cell: crystal system, d-spacings, bases, reflection lists and structure factors.
// Structure factors use the electron scattering factors of the loaded table; extinction lengths
// are for the beam wavelength the caller sets from the table's energy.
#include "sample/unitcell_cl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "foundation/scattering.h"
#include "sample/element_table.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
// Index runs stop here at the latest, so a degenerate cell cannot loop for ever.
constexpr int kMaxIndex = 400;

bool refl_d_greater(const refl& first, const refl& second) { return first.d_spacing > second.d_spacing; }

float inv_sqrt_or_neg(double q) { return static_cast<float>(1.0 / std::sqrt(q)); }
}  // namespace

unitcell_cl::unitcell_cl() {
  d_spacing_fn[0] = &unitcell_cl::d_triclinic;
  d_spacing_fn[1] = &unitcell_cl::d_monoclinic;
  d_spacing_fn[2] = &unitcell_cl::d_orthorhombic;
  d_spacing_fn[3] = &unitcell_cl::d_tetragonal;
  d_spacing_fn[4] = &unitcell_cl::d_trigonal;
  d_spacing_fn[5] = &unitcell_cl::d_hexagonal;
  d_spacing_fn[6] = &unitcell_cl::d_cubic;
}

unitcell_cl::~unitcell_cl() = default;

int unitcell_cl::crystal_system() const {
  const int n = space_group;
  if (n < 3) return 0;
  if (n < 16) return 1;
  if (n < 75) return 2;
  if (n < 143) return 3;
  if (n < 168) return 4;
  if (n < 195) return 5;
  return 6;
}

float unitcell_cl::d_triclinic(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  const double ca = std::cos(alpha * kDeg), cb = std::cos(beta * kDeg), cg = std::cos(gamma * kDeg);
  const double sa = std::sin(alpha * kDeg), sb = std::sin(beta * kDeg), sg = std::sin(gamma * kDeg);
  const double A = a, B = b, C = c;
  const double num = h * h * B * B * C * C * sa * sa + k * k * A * A * C * C * sb * sb +
                     l * l * A * A * B * B * sg * sg + 2.0 * h * k * A * B * C * C * (ca * cb - cg) +
                     2.0 * k * l * A * A * B * C * (cb * cg - ca) + 2.0 * h * l * A * B * B * C * (cg * ca - cb);
  const double den = A * A * B * B * C * C * (1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  return inv_sqrt_or_neg(num / den);
}

namespace {
bool right_angle(float degrees) { return std::fabs(degrees - 90.0f) < 1e-4f; }
}  // namespace

float unitcell_cl::d_monoclinic(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  // The formula below is for the unique axis b; the settings with the unique axis c or a take the
  // general metric.
  if (!right_angle(alpha) || !right_angle(gamma)) return d_triclinic(h, k, l);
  const double cb = std::cos(beta * kDeg), sb = std::sin(beta * kDeg);
  const double s2 = sb * sb;
  const double q = h * h / (double(a) * a * s2) + k * k / (double(b) * b) + l * l / (double(c) * c * s2) -
                   2.0 * h * l * cb / (double(a) * c * s2);
  return inv_sqrt_or_neg(q);
}

float unitcell_cl::d_orthorhombic(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  return inv_sqrt_or_neg(h * h / (double(a) * a) + k * k / (double(b) * b) + l * l / (double(c) * c));
}

float unitcell_cl::d_tetragonal(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  return inv_sqrt_or_neg((h * h + k * k) / (double(a) * a) + l * l / (double(c) * c));
}

// Hexagonal axes; a cell given on rhombohedral axes (a = b = c, equal angles) takes the general
// metric.
float unitcell_cl::d_trigonal(int h, int k, int l) {
  if (!right_angle(alpha) || !right_angle(beta) || std::fabs(gamma - 120.0f) > 1e-4f) return d_triclinic(h, k, l);
  return d_hexagonal(h, k, l);
}

float unitcell_cl::d_hexagonal(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  return inv_sqrt_or_neg(4.0 * (h * h + k * k + h * k) / (3.0 * a * a) + l * l / (double(c) * c));
}

float unitcell_cl::d_cubic(int h, int k, int l) {
  if (h == 0 && k == 0 && l == 0) return -1;
  return inv_sqrt_or_neg((h * h + k * k + l * l) / (double(a) * a));
}

void unitcell_cl::set_bases() {
  const double ca = std::cos(alpha * kDeg), cb = std::cos(beta * kDeg);
  const double cg = std::cos(gamma * kDeg), sg = std::sin(gamma * kDeg);
  a_vec = vect3D(a, 0, 0);
  b_vec = vect3D(b * cg, b * sg, 0);
  c_vec = vect3D(c * cb, c * (ca - cb * cg) / sg,
                 c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg) / sg);
  volume = dot(cross(a_vec, b_vec), c_vec);
  a_star = cross(b_vec, c_vec) * (2 * kPi / volume);
  b_star = cross(c_vec, a_vec) * (2 * kPi / volume);
  c_star = cross(a_vec, b_vec) * (2 * kPi / volume);
}

namespace {

// A reflection is kinematically forbidden when its structure factor vanishes against the atoms'
// own scattering: coordinates given to five digits (0.33333 for 1/3) leave F^2 of extinct
// reflections at 1e-8 of the sum of |f|^2 (1e-6 to 1e-5 absolute for zinc), while the weakest
// reflections a crystal really gives stay far above 1e-5 of it. Below 1e-6 absolute counts as
// well, so that a cell without atoms lists nothing.
bool forbidden(const refl& r) { return r.f_sq < 1e-6 || r.f_sq < 1e-5 * r.f_sq_atoms; }

}  // namespace

void unitcell_cl::make_reflections(bool keep_forbidden) {
  refls.clear();
  std::vector<refl> list;
  // Every index triple with d above 0.5 A. Index h is g.a / (2 pi), at most |a| / d, so |h| < 2 |a|
  // (likewise k and l): the search covers those ranges whole. Stopping at the first index that adds
  // nothing would lose reflections of oblique cells, whose d does not fall steadily with an index
  // (hexagonal zinc's 5 -3 0, d = 0.53 A, lies beyond 5 0 0, d = 0.46 A).
  auto bound = [](float length) { return std::isfinite(length) ? std::min(kMaxIndex, static_cast<int>(std::ceil(2 * std::fabs(length)))) : 0; };
  const int hmax = bound(a), kmax = bound(b), lmax = bound(c);
  for (int h = 0; h <= hmax; ++h)
    for (int k = 0; k <= kmax; ++k)
      for (int l = (h == 0 && k == 0) ? 1 : 0; l <= lmax; ++l) {
        const int triples[4][3] = {{h, k, l}, {-h, k, l}, {h, -k, l}, {h, k, -l}};
        for (const auto& t : triples) {
          const float d = d_spacing(t[0], t[1], t[2]);
          if (d > 0.5f) {
            refl r;
            r.h = t[0];
            r.k = t[1];
            r.l = t[2];
            r.mu = 2;
            r.d_spacing = d;
            list.push_back(r);
          }
        }
      }
  std::sort(list.begin(), list.end(), refl_d_greater);
  refls.assign(list.begin(), list.end());
  for (int i = 0; i < static_cast<int>(refls.size()); ++i) structure_factor(i);

  // Merge equal d-spacings with equal structure factors. The list is sorted, so the entries of
  // one d-spacing are adjacent and the pairwise pass can stay inside that run.
  std::vector<refl> merged;
  size_t start = 0;
  std::vector<refl> run;
  while (start < refls.size()) {
    size_t end = start + 1;
    while (end < refls.size() && refls[end].d_spacing == refls[start].d_spacing) ++end;
    run.assign(refls.begin() + start, refls.begin() + end);
    for (size_t i = 0; i < run.size();) {
      // The multiplicity counts the distinct triples of the group together with their Friedel
      // mates: {100} gives 6, {110} 12, {111} 8, whichever sign triples the enumeration met.
      std::vector<std::array<int, 3>> seen;
      auto note = [&seen](int h, int k, int l) {
        for (const std::array<int, 3> t : {std::array<int, 3>{h, k, l}, std::array<int, 3>{-h, -k, -l}})
          if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
      };
      note(run[i].h, run[i].k, run[i].l);
      for (size_t j = i + 1; j < run.size();) {
        if (std::fabs(run[j].f_sq - run[i].f_sq) < 0.1) {
          note(run[j].h, run[j].k, run[j].l);
          run.erase(run.begin() + j);
        } else {
          ++j;
        }
      }
      run[i].mu = static_cast<int>(seen.size());
      if (!keep_forbidden && forbidden(run[i]))
        run.erase(run.begin() + i);
      else
        ++i;
    }
    merged.insert(merged.end(), run.begin(), run.end());
    start = end;
  }
  refls.assign(merged.begin(), merged.end());
}

void unitcell_cl::structure_factor(int i) {
  if (i < 0 || i >= static_cast<int>(refls.size())) return;
  refl& r = refls[i];
  const vect3D g = a_star * double(r.h) + b_star * double(r.k) + c_star * double(r.l);
  const double d = r.d_spacing;
  const double s2 = 1.0 / (d * d);
  double re = 0, im = 0, atoms_sq = 0;
  const int n = std::min<int>(n_atoms, static_cast<int>(atoms.size()));
  for (int j = 0; j < n; ++j) {
    const atom_& at = atoms[j];
    const double phase = dot(g, at.get_pos());
    const double damping = std::exp(-2 * kPi * kPi * at.dw * at.dw / (d * d));
    const double cp = std::cos(phase), sp = std::sin(phase);
    const double f = fe_of_q2(z_from_symbol(at.symbol), s2) * damping * at.occupancy;
    re += f * cp;
    im += f * sp;
    atoms_sq += f * f;
    for (const atom_& alt : at.alternatives) {
      const double fa = fe_of_q2(z_from_symbol(alt.symbol), s2) * damping * alt.occupancy;
      re += fa * cp;
      im += fa * sp;
      atoms_sq += fa * fa;
    }
  }
  r.f_sq = re * re + im * im;
  r.f_sq_atoms = atoms_sq;
  // xi_g = pi V cos(theta) / (lambda gamma |F_g|) at the beam's wavelength: the scattering factors
  // are those of an electron at rest, so the relativistic mass factor gamma enters with the
  // wavelength (gamma = sqrt(1 + (h / (m0 c lambda))^2), h / (m0 c) = 0.0242631 A).
  r.ext_len = 0;
  if (!(beam_lambda > 0)) return;
  const double lambda = beam_lambda, compton = 0.024263102;
  const double gamma = std::sqrt(1.0 + (compton / lambda) * (compton / lambda));
  const double theta = 0.5 * lambda / d;
  // A forbidden reflection is never excited: its extinction length is infinite (its F^2 is the
  // rounding of the coordinates, not a length).
  r.ext_len = forbidden(r) ? HUGE_VAL : kPi * volume * std::cos(theta) / (std::sqrt(r.f_sq) * lambda * gamma);
}

vect3D unitcell_cl::zone_reflections(int u, int v, int w, float d_min) {
  refls.clear();
  auto present = [this](int h, int k, int l) {
    for (const refl& r : refls)
      if (r.h == h && r.k == k && r.l == l) return true;
    return false;
  };
  auto append_pair = [&](int h, int k, int l) {
    const float d = d_spacing(h, k, l);
    if (!(d > d_min)) return;
    for (int s : {1, -1}) {
      if (present(s * h, s * k, s * l)) continue;
      refl r;
      r.h = s * h;
      r.k = s * k;
      r.l = s * l;
      r.d_spacing = d;
      refls.push_back(r);
    }
  };
  // Every reflection with d > d_min has |h| = |g . a| <= |a| / d_min (and so for k, l): the
  // bounds hold them all, where stopping at the first d(h + 1, 0, 0) below d_min lost those whose
  // other indices make the spacing larger again (oblique cells). The zone test is exact in 64 bits.
  auto bound = [d_min](float length) {
    const double n = std::floor(std::fabs(length) / d_min);
    return n >= 0 && n < kMaxIndex ? static_cast<int>(n) : kMaxIndex;
  };
  const int hmax = bound(a), kmax = bound(b), lmax = bound(c);
  const long long U = u, V = v, W = w;
  for (long long h = 0; h <= hmax; ++h)
    for (long long k = 0; k <= kmax; ++k)
      for (long long l = (h == 0 && k == 0) ? 1 : 0; l <= lmax; ++l) {
        const int H = static_cast<int>(h), K = static_cast<int>(k), L = static_cast<int>(l);
        if (h * U + k * V + l * W == 0) append_pair(H, K, L);
        if (h * U + k * V - l * W == 0 && l != 0) append_pair(H, K, -L);
        if (h * U - k * V - l * W == 0 && l != 0 && k != 0) append_pair(H, -K, -L);
        if (h * U - k * V + l * W == 0 && k != 0) append_pair(H, -K, L);
      }
  for (int i = 0; i < static_cast<int>(refls.size());) {
    structure_factor(i);
    if (refls[i].f_sq < 1e-4)
      refls.erase(refls.begin() + i);
    else
      ++i;
  }
  std::sort(refls.begin(), refls.end(), refl_d_greater);
  if (refls.empty()) return vect3D();
  const vect3D g0 = reflection_vector(*this, 0);
  for (int i = 1; i < static_cast<int>(refls.size()); ++i) {
    const vect3D n = cross(g0, reflection_vector(*this, i));
    if (n.norm() != 0) return n;
  }
  return vect3D();
}

vect3D unitcell_cl::reflection_vector(const unitcell_cl& cell, int i) {
  if (i < 0 || i >= static_cast<int>(cell.refls.size())) return vect3D();
  const refl& r = cell.refls[i];
  return cell.a_star * double(r.h) + cell.b_star * double(r.k) + cell.c_star * double(r.l);
}

std::vector<atom_>* add_centr(const char* letter, std::vector<atom_>* atoms, int& count) {
  if (!letter || !atoms) return nullptr;
  static const double F[3][3] = {{0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  static const double I[1][3] = {{0.5, 0.5, 0.5}};
  static const double A[1][3] = {{0, 0.5, 0.5}};
  static const double B[1][3] = {{0.5, 0, 0.5}};
  static const double C[1][3] = {{0.5, 0.5, 0}};
  static const double R[2][3] = {{0.666667, 0.333333, 0.333333}, {0.333333, 0.666667, 0.666667}};
  const double(*shifts)[3] = nullptr;
  int n_shifts = 0;
  switch (letter[0]) {
    case 'P': return atoms;
    case 'F': shifts = F; n_shifts = 3; break;
    case 'I': shifts = I; n_shifts = 1; break;
    case 'A': shifts = A; n_shifts = 1; break;
    case 'B': shifts = B; n_shifts = 1; break;
    case 'C': shifts = C; n_shifts = 1; break;
    case 'R': shifts = R; n_shifts = 2; break;
    default: return nullptr;
  }
  const int n = std::min<int>(count, static_cast<int>(atoms->size()));
  atoms->resize(n);
  atoms->reserve(static_cast<size_t>(n) * (n_shifts + 1));
  for (int s = 0; s < n_shifts; ++s) {
    for (int i = 0; i < n; ++i) {
      atom_ copy = (*atoms)[i];
      for (int c = 0; c < 3; ++c) {
        double v = copy.coord(c) + shifts[s][c];
        if (v < 0) v += 1;
        if (v >= 1) v -= 1;
        copy.coord(c) = v;
      }
      atoms->push_back(std::move(copy));
    }
  }
  count = static_cast<int>(atoms->size());
  return atoms;
}
