// SPDX-License-Identifier: GPL-3.0-or-later
// The unit cell: crystal system, d-spacings, bases, reflection lists and structure factors.
// Structure factors use the electron scattering factors of the loaded table; extinction lengths
// are for the beam wavelength the caller sets from the table's energy.
#include "sample/unitcell_cl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/scattering.h"
#include "platform/ui/application.h"
#include "sample/element_table.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
// Index runs stop here at the latest, so a degenerate cell cannot loop for ever.
constexpr int kMaxIndex = 400;
// The most reflections a full list holds, and the most atom terms its structure factors sum.
constexpr double kMaxReflections = 4e6;
constexpr double kMaxReflectionWork = 2e9;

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

using int_matrix = std::array<int, 9>;  // row-major

// One index triple packed into a key (indices within +-2^20).
long long triple_key(int h, int k, int l) {
  return ((static_cast<long long>(h) + (1 << 20)) << 42) | ((static_cast<long long>(k) + (1 << 20)) << 21) |
         (static_cast<long long>(l) + (1 << 20));
}

// The operations that carry the cell's reflections into reflections of the same |F|: the rotations
// R (integer matrices on fractional coordinates, x -> R x + t) that keep the lattice's metric and
// map the atoms onto atoms of the same species and occupancy, given as the matrices R^T acting on
// (h, k, l), with their negatives (Friedel's law holds kinematically). Equal spacings of
// reflections that no such operation relates are different reflections.
std::vector<int_matrix> laue_operations(const unitcell_cl& cell) {
  const vect3D v[3] = {cell.a_vec, cell.b_vec, cell.c_vec};
  double G[3][3], scale = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scale = std::max(scale, std::fabs(G[i][j] = dot(v[i], v[j])));
  struct site {
    double f[3];
    std::string kind;
  };
  std::vector<site> sites;
  const int n = std::min<int>(cell.n_atoms, static_cast<int>(cell.atoms.size()));
  for (int j = 0; j < n; ++j) {
    const atom_& at = cell.atoms[j];
    site s;
    const vect3D r = at.get_pos();
    const vect3D* star[3] = {&cell.a_star, &cell.b_star, &cell.c_star};
    for (int i = 0; i < 3; ++i) {
      const double f = dot(r, *star[i]) / (2 * kPi);
      s.f[i] = f - std::floor(f);
    }
    char occupancy[32];
    std::snprintf(occupancy, sizeof occupancy, "%.3f", at.occupancy);
    s.kind = std::to_string(z_from_symbol(at.symbol)) + "/" + occupancy;
    for (const atom_& alt : at.alternatives) {
      std::snprintf(occupancy, sizeof occupancy, "%.3f", alt.occupancy);
      s.kind += "+" + std::to_string(z_from_symbol(alt.symbol)) + "/" + occupancy;
    }
    sites.push_back(std::move(s));
  }
  // The sites on a grid of cells of 1/cells, for the lookup of an image among them.
  constexpr int cells = 256;
  constexpr double tolerance = 2e-3;
  auto cell_of = [](double f) { return static_cast<int>(std::floor(f * cells)) % cells; };
  auto grid_key = [](int i, int j, int k) {
    auto w = [](int x) { return ((x % cells) + cells) % cells; };
    return (static_cast<long long>(w(i)) * cells + w(j)) * cells + w(k);
  };
  std::unordered_map<long long, std::vector<int>> grid;
  for (int j = 0; j < static_cast<int>(sites.size()); ++j)
    grid[grid_key(cell_of(sites[j].f[0]), cell_of(sites[j].f[1]), cell_of(sites[j].f[2]))].push_back(j);
  auto held = [&](const double p[3], const std::string& kind) {
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = p[i] - std::floor(p[i]);
    const int c[3] = {cell_of(w[0]), cell_of(w[1]), cell_of(w[2])};
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj)
        for (int dk = -1; dk <= 1; ++dk) {
          const auto it = grid.find(grid_key(c[0] + di, c[1] + dj, c[2] + dk));
          if (it == grid.end()) continue;
          for (int j : it->second) {
            bool near = sites[j].kind == kind;
            for (int i = 0; i < 3 && near; ++i) {
              double d = w[i] - sites[j].f[i];
              d -= std::round(d);
              near = std::fabs(d) < tolerance;
            }
            if (near) return true;
          }
        }
    return false;
  };
  // The anchor: a site of the rarest kind, whose images give the candidate translations.
  std::unordered_map<std::string, int> count;
  for (const site& s : sites) ++count[s.kind];
  int anchor = -1;
  for (int j = 0; j < static_cast<int>(sites.size()); ++j)
    if (anchor < 0 || count[sites[j].kind] < count[sites[anchor].kind]) anchor = j;

  std::vector<int_matrix> ops;
  int R[9];
  for (int code = 0; code < 19683; ++code) {
    int c = code;
    for (int& e : R) {
      e = c % 3 - 1;
      c /= 3;
    }
    const int det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                    R[2] * (R[3] * R[7] - R[4] * R[6]);
    if (det != 1 && det != -1) continue;
    // R^T G R = G: lengths and angles kept.
    bool metric = true;
    for (int i = 0; i < 3 && metric; ++i)
      for (int j = 0; j < 3 && metric; ++j) {
        double g = 0;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) g += R[p * 3 + i] * G[p][q] * R[q * 3 + j];
        metric = std::fabs(g - G[i][j]) <= 1e-4 * scale;
      }
    if (!metric) continue;
    bool symmetry = sites.empty();
    if (anchor >= 0) {
      auto image = [&R](const double f[3], double out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = R[i * 3] * f[0] + R[i * 3 + 1] * f[1] + R[i * 3 + 2] * f[2];
      };
      double a0[3];
      image(sites[anchor].f, a0);
      for (int j = 0; j < static_cast<int>(sites.size()) && !symmetry; ++j) {
        if (sites[j].kind != sites[anchor].kind) continue;
        const double t[3] = {sites[j].f[0] - a0[0], sites[j].f[1] - a0[1], sites[j].f[2] - a0[2]};
        bool all = true;
        for (int m = 0; m < static_cast<int>(sites.size()) && all; ++m) {
          double p[3];
          image(sites[m].f, p);
          for (int i = 0; i < 3; ++i) p[i] += t[i];
          all = held(p, sites[m].kind);
        }
        symmetry = all;
      }
    }
    if (!symmetry) continue;
    int_matrix hkl;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) hkl[i * 3 + j] = R[j * 3 + i];
    ops.push_back(hkl);
    for (int& e : hkl) e = -e;
    ops.push_back(hkl);
  }
  std::sort(ops.begin(), ops.end());
  ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
  return ops;
}

// The rough count of reflections with d above 0.5 A: the reciprocal lattice points within
// |1/d| < 2, that is (4/3) pi 2^3 V (V in A^3).
double reflections_above_half_angstrom(double volume) { return 4.0 / 3.0 * kPi * 8 * std::fabs(volume); }

}  // namespace

bool unitcell_cl::make_reflections(bool keep_forbidden) {
  // The list grows with the cell's volume and each entry costs a sum over the atoms: a list beyond
  // the memory or beyond minutes of work is refused before anything is made, and the list shown
  // (shared with the diffraction pattern) stays as it was.
  const double expected = reflections_above_half_angstrom(volume);
  const double atoms_n = std::max(1, std::min<int>(n_atoms, static_cast<int>(atoms.size())));
  if (!(expected <= kMaxReflections) || !(expected * atoms_n <= kMaxReflectionWork)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The cell of %.0f A^3 holds about %.0f reflections above 0.5 A (%d atoms): more than can be "
                  "listed (%.0f, or %.0f atom terms); nothing was listed",
                  volume, expected, static_cast<int>(atoms_n), kMaxReflections, kMaxReflectionWork);
    std::printf("%s\n", text);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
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
        for (int t = 0; t < 4; ++t) {
          // Sign variants of a zero index repeat the triple (or its Friedel mate).
          if ((t == 1 && h == 0) || (t == 2 && k == 0) || (t == 3 && l == 0)) continue;
          const float d = d_spacing(triples[t][0], triples[t][1], triples[t][2]);
          if (d > 0.5f) {
            refl r;
            r.h = triples[t][0];
            r.k = triples[t][1];
            r.l = triples[t][2];
            r.mu = 2;
            r.d_spacing = d;
            list.push_back(r);
          }
        }
      }
  std::stable_sort(list.begin(), list.end(), refl_d_greater);
  std::deque<refl> all(list.begin(), list.end());
  list.clear();
  list.shrink_to_fit();
  refls.swap(all);
  for (int i = 0; i < static_cast<int>(refls.size()); ++i) structure_factor(i);
  refls.swap(all);

  // One entry per family of symmetry-equivalent reflections (equal d and |F| by symmetry, not by
  // chance) in the order of falling d; its multiplicity is the family's size with the Friedel
  // mates. A forbidden family is left out unless asked for.
  const std::vector<int_matrix> ops = laue_operations(*this);
  std::unordered_set<long long> taken;
  std::deque<refl> merged;
  std::vector<long long> family;
  for (const refl& r : all) {
    if (taken.count(triple_key(r.h, r.k, r.l)) != 0) continue;
    family.clear();
    family.push_back(triple_key(r.h, r.k, r.l));
    family.push_back(triple_key(-r.h, -r.k, -r.l));
    for (const int_matrix& m : ops)
      family.push_back(triple_key(m[0] * r.h + m[1] * r.k + m[2] * r.l, m[3] * r.h + m[4] * r.k + m[5] * r.l,
                                  m[6] * r.h + m[7] * r.k + m[8] * r.l));
    std::sort(family.begin(), family.end());
    family.erase(std::unique(family.begin(), family.end()), family.end());
    taken.insert(family.begin(), family.end());
    if (!keep_forbidden && forbidden(r)) continue;
    // Named by the family's largest triple ((2 0 0) for {200}, (1 1 1) for {111}).
    refl kept = r;
    const long long top = family.back(), mask = (1LL << 21) - 1;
    kept.h = static_cast<int>((top >> 42) - (1 << 20));
    kept.k = static_cast<int>(((top >> 21) & mask) - (1 << 20));
    kept.l = static_cast<int>((top & mask) - (1 << 20));
    kept.mu = static_cast<int>(family.size());
    merged.push_back(kept);
  }
  refls.swap(merged);
  return true;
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
  // Built aside and taken over at the end: a failure leaves no half-made list.
  std::deque<refl> made;
  std::unordered_set<long long> present;
  auto append_pair = [&](int h, int k, int l) {
    const float d = d_spacing(h, k, l);
    if (!(d > d_min)) return;
    for (int s : {1, -1}) {
      if (!present.insert(triple_key(s * h, s * k, s * l)).second) continue;
      refl r;
      r.h = s * h;
      r.k = s * k;
      r.l = s * l;
      r.d_spacing = d;
      made.push_back(r);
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
  present.clear();
  refls.swap(made);
  for (int i = 0; i < static_cast<int>(refls.size()); ++i) structure_factor(i);
  refls.erase(std::remove_if(refls.begin(), refls.end(), [](const refl& r) { return r.f_sq < 1e-4; }), refls.end());
  std::stable_sort(refls.begin(), refls.end(), refl_d_greater);
  if (refls.empty()) return vect3D();
  // The normal points along the zone axis u a + v b + w c (the beam's direction of view), so that
  // [u v w] and [-u -v -w] draw mirror images.
  const vect3D axis = a_vec * double(u) + b_vec * double(v) + c_vec * double(w);
  const vect3D g0 = reflection_vector(*this, 0);
  for (int i = 1; i < static_cast<int>(refls.size()); ++i) {
    const vect3D n = cross(g0, reflection_vector(*this, i));
    if (n.norm() != 0) return dot(n, axis) < 0 ? n * -1.0 : n;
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
