// SPDX-License-Identifier: GPL-3.0-or-later
// Unit cell: crystal systems, d-spacings, bases, reflection lists, centring and ".uce" files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/headless/answers.h"
#include "sample/unitcell_cl.h"
#include "test_helpers.h"

namespace {

void set_lattice(unitcell_cl& cell, int group, float a, float b, float c, float al, float be, float ga) {
  cell.space_group = group;
  cell.a = a;
  cell.b = b;
  cell.c = c;
  cell.alpha = al;
  cell.beta = be;
  cell.gamma = ga;
  cell.set_bases();
}

// A cubic cell whose whole cell is the given fractional sites, without templates.
void cubic_cell(unitcell_cl& cell, float a, std::initializer_list<atom_> fractional) {
  set_lattice(cell, 221, a, a, a, 90, 90, 90);
  cell.atoms.clear();
  for (atom_ at : fractional) {
    at.x *= a;
    at.y *= a;
    at.z *= a;
    cell.atoms.push_back(at);
  }
  cell.n_atoms = static_cast<int>(cell.atoms.size());
}

const refl* find_refl(const unitcell_cl& cell, int h, int k, int l) {
  for (const refl& r : cell.refls)
    if (r.h == h && r.k == k && r.l == l) return &r;
  return nullptr;
}

// Entry of the merged list whose group holds (h, k, l): the one with the same d-spacing and |F|^2.
const refl* entry_with_d(const unitcell_cl& cell, float d) {
  for (const refl& r : cell.refls)
    if (std::fabs(r.d_spacing - d) < 1e-4f) return &r;
  return nullptr;
}

}  // namespace

TEST(UnitCell, CrystalSystemBoundaries) {
  unitcell_cl cell;
  const int last[7] = {2, 15, 74, 142, 167, 194, 230};
  const int first[7] = {1, 3, 16, 75, 143, 168, 195};
  for (int s = 0; s < 7; ++s) {
    cell.space_group = last[s];
    EXPECT_EQ(cell.crystal_system(), s) << last[s];
    cell.space_group = first[s];
    EXPECT_EQ(cell.crystal_system(), s) << first[s];
  }
  cell.space_group = 0;
  EXPECT_EQ(cell.crystal_system(), 0);
}

TEST(UnitCell, DSpacingsAgreeWithTheMetric) {
  unitcell_cl cell;
  set_lattice(cell, 221, 4, 4, 4, 90, 90, 90);
  EXPECT_FLOAT_EQ(cell.d_cubic(1, 0, 0), 4.0f);
  EXPECT_NEAR(cell.d_cubic(1, 1, 0), 4 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(cell.d_cubic(1, 1, 1), 4 / std::sqrt(3.0), 1e-6);
  for (int s = 0; s < 7; ++s) EXPECT_EQ((cell.*cell.d_spacing_fn[s])(0, 0, 0), -1.0f);

  unitcell_cl hex;
  set_lattice(hex, 190, 3.2f, 3.2f, 5.2f, 90, 90, 120);
  unitcell_cl trig = hex;
  trig.space_group = 160;
  EXPECT_EQ(hex.d_spacing(1, 0, 2), trig.d_spacing(1, 0, 2));

  // Every system's formula against d = 2 pi / |g| from the reciprocal basis.
  struct lattice_case {
    int group;
    float a, b, c, al, be, ga;
  } cases[] = {{1, 5.1f, 6.3f, 7.2f, 81, 97, 105}, {14, 5.1f, 6.3f, 7.2f, 90, 103, 90}, {62, 5.1f, 6.3f, 7.2f, 90, 90, 90},
               {136, 4.6f, 4.6f, 2.9f, 90, 90, 90},  {160, 3.3f, 3.3f, 9.1f, 90, 90, 120}, {194, 2.9f, 2.9f, 4.7f, 90, 90, 120}};
  for (const auto& lc : cases) {
    unitcell_cl u;
    set_lattice(u, lc.group, lc.a, lc.b, lc.c, lc.al, lc.be, lc.ga);
    for (auto [h, k, l] : {std::tuple{1, 0, 0}, {0, 1, 1}, {1, -2, 3}, {2, 1, -1}}) {
      const vect3D g = u.a_star * double(h) + u.b_star * double(k) + u.c_star * double(l);
      EXPECT_NEAR(u.d_spacing(h, k, l), 2 * M_PI / g.norm(), 1e-4) << lc.group << " " << h << k << l;
    }
  }
}

TEST(UnitCell, BasesGiveVolumeAndReciprocity) {
  unitcell_cl cell;
  set_lattice(cell, 14, 5, 6, 7, 90, 100, 90);
  EXPECT_NEAR(cell.volume, 5 * 6 * 7 * std::sin(100 * M_PI / 180), 1e-4);
  EXPECT_NEAR(dot(cell.a_vec, cell.a_star), 2 * M_PI, 1e-9);
  EXPECT_NEAR(dot(cell.a_vec, cell.b_star), 0, 1e-9);
  EXPECT_NEAR(dot(cell.c_vec, cell.c_star), 2 * M_PI, 1e-9);
}

TEST(UnitCell, IndexRunsStopWhereDFallsBelowHalfAngstrom) {
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0)});
  cell.make_reflections(true);
  int max_index = 0;
  for (const refl& r : cell.refls) {
    max_index = std::max({max_index, std::abs(r.h), std::abs(r.k), std::abs(r.l)});
    EXPECT_GT(r.d_spacing, 0.5f);
  }
  EXPECT_EQ(max_index, 7);
  for (size_t i = 1; i < cell.refls.size(); ++i) EXPECT_GE(cell.refls[i - 1].d_spacing, cell.refls[i].d_spacing);
}

TEST(UnitCell, PrimitiveCubicMultiplicities) {
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0)});
  cell.make_reflections(false);
  struct family {
    int n2, mu;
  } families[] = {{1, 6}, {2, 12}, {3, 8}, {4, 6}, {5, 24}};
  for (const auto& f : families) {
    const refl* r = entry_with_d(cell, 4 / std::sqrt(float(f.n2)));
    ASSERT_NE(r, nullptr) << f.n2;
    EXPECT_EQ(r->mu, f.mu) << f.n2;
  }
}

TEST(UnitCell, FaceCentredCellDropsForbiddenReflections) {
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0), make_atom("Cu", 0.5, 0.5, 0), make_atom("Cu", 0.5, 0, 0.5),
                       make_atom("Cu", 0, 0.5, 0.5)});
  cell.make_reflections(false);
  EXPECT_EQ(entry_with_d(cell, 4.0f), nullptr);
  EXPECT_NE(entry_with_d(cell, 4 / std::sqrt(3.0f)), nullptr);
  EXPECT_NE(entry_with_d(cell, 2.0f), nullptr);
  cell.beam_lambda = 0.025079340450548007;  // 200 kV (scipy.constants)
  cell.make_reflections(true);
  const refl* r100 = entry_with_d(cell, 4.0f);
  ASSERT_NE(r100, nullptr);
  EXPECT_LT(r100->f_sq, 1e-6);
  const refl* r111 = entry_with_d(cell, 4 / std::sqrt(3.0f));
  EXPECT_GT(r111->f_sq, 1);
  EXPECT_TRUE(std::isfinite(r111->ext_len));
  EXPECT_GT(r111->ext_len, 0);
}

TEST(UnitCell, EqualSpacingsWithDifferentStructureFactorsStaySeparate) {
  // (300) and (221) share d = a/3 but not |F|^2 with a second atom at (1/4, 0, 0).
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0), make_atom("Cu", 0.25, 0, 0)});
  cell.make_reflections(false);
  int at_third = 0;
  for (const refl& r : cell.refls) at_third += std::fabs(r.d_spacing - 4.0f / 3) < 1e-5f;
  EXPECT_GE(at_third, 2);
}

TEST(UnitCell, SiliconAndGoldFirstReflections) {
  // Whole cells typed in fractional coordinates: the expansion has its own tests.
  unitcell_cl si;
  const double f[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  std::vector<atom_> sites;
  for (const auto& p : f) {
    sites.push_back(make_atom("Si", p[0], p[1], p[2]));
    sites.push_back(make_atom("Si", p[0] + 0.25, p[1] + 0.25, p[2] + 0.25));
  }
  set_lattice(si, 227, 5.4307f, 5.4307f, 5.4307f, 90, 90, 90);
  for (atom_ a : sites) {
    a.x *= si.a;
    a.y *= si.a;
    a.z *= si.a;
    si.atoms.push_back(a);
  }
  si.n_atoms = 8;
  si.make_reflections(false);
  ASSERT_GE(si.refls.size(), 3u);
  EXPECT_NEAR(si.refls[0].d_spacing, 3.1354, 1e-4);
  EXPECT_EQ(si.refls[0].mu, 8);
  EXPECT_NEAR(si.refls[1].d_spacing, 1.9200, 1e-4);  // 200 is forbidden in diamond
  EXPECT_EQ(si.refls[1].mu, 12);
  EXPECT_NEAR(si.refls[2].d_spacing, 1.6374, 1e-4);  // 311
  EXPECT_EQ(si.refls[2].mu, 24);

  unitcell_cl au;
  cubic_cell(au, 4.0782f, {make_atom("Au", 0, 0, 0), make_atom("Au", 0.5, 0.5, 0), make_atom("Au", 0.5, 0, 0.5),
                           make_atom("Au", 0, 0.5, 0.5)});
  au.space_group = 225;
  au.make_reflections(false);
  EXPECT_NEAR(au.refls[0].d_spacing, 2.3546, 1e-4);
  EXPECT_EQ(au.refls[0].mu, 8);
  EXPECT_NEAR(au.refls[1].d_spacing, 2.0391, 1e-4);
  EXPECT_EQ(au.refls[1].mu, 6);
}

TEST(UnitCell, ZoneListHoldsPairsOfTheZoneOnly) {
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0)});
  const vect3D n = cell.zone_reflections(0, 0, 1, 1.0f);
  ASSERT_FALSE(cell.refls.empty());
  std::set<std::tuple<int, int, int>> seen;
  for (const refl& r : cell.refls) {
    EXPECT_EQ(r.l, 0);
    EXPECT_GT(r.d_spacing, 1.0f);
    EXPECT_TRUE(seen.insert({r.h, r.k, r.l}).second) << r.h << r.k << r.l;
    EXPECT_NE(find_refl(cell, -r.h, -r.k, -r.l), nullptr);
  }
  EXPECT_NE(find_refl(cell, 0, 1, 0), nullptr);
  EXPECT_NE(find_refl(cell, 0, -1, 0), nullptr);
  EXPECT_NEAR(n.x, 0, 1e-9);
  EXPECT_NEAR(n.y, 0, 1e-9);
  EXPECT_GT(std::fabs(n.z), 0);
  const vect3D g = unitcell_cl::reflection_vector(cell, 0);
  EXPECT_NEAR(g.norm(), 2 * M_PI / cell.refls[0].d_spacing, 1e-6);

  // No atoms: nothing survives, and the normal is the zero vector rather than garbage.
  unitcell_cl empty;
  set_lattice(empty, 221, 4, 4, 4, 90, 90, 90);
  const vect3D none = empty.zone_reflections(0, 0, 1, 1.0f);
  EXPECT_TRUE(empty.refls.empty());
  EXPECT_EQ(none.norm(), 0);
}

TEST(UnitCell, CentringAddsTheLatticeTranslations) {
  std::vector<atom_> atoms = {make_atom("Cu", 0.75, 0, 0, 0.07, 0.5)};
  int count = 1;
  std::vector<atom_>* out = add_centr("F m -3 m", &atoms, count);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(count, 4);
  const double expected[4][3] = {{0.75, 0, 0}, {0.25, 0.5, 0}, {0.25, 0, 0.5}, {0.75, 0.5, 0.5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR((*out)[i].x, expected[i][0], 1e-12);
    EXPECT_NEAR((*out)[i].y, expected[i][1], 1e-12);
    EXPECT_NEAR((*out)[i].z, expected[i][2], 1e-12);
    EXPECT_EQ((*out)[i].occupancy, 0.5);
  }

  std::vector<atom_> r = {make_atom("O", 0, 0, 0)};
  count = 1;
  ASSERT_NE(add_centr("R -3 c", &r, count), nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(r[1].x, 0.666667);
  EXPECT_DOUBLE_EQ(r[1].y, 0.333333);
  EXPECT_DOUBLE_EQ(r[2].z, 0.666667);

  struct letter_case {
    const char* letter;
    int factor;
  } cases[] = {{"P", 1}, {"I", 2}, {"A", 2}, {"B", 2}, {"C", 2}};
  for (const auto& c : cases) {
    std::vector<atom_> v = {make_atom("O", 0.1, 0.2, 0.3), make_atom("N", 0.6, 0.7, 0.8)};
    count = 2;
    ASSERT_NE(add_centr(c.letter, &v, count), nullptr);
    EXPECT_EQ(count, 2 * c.factor) << c.letter;
    for (const atom_& a : v) EXPECT_TRUE(a.x >= 0 && a.x < 1 && a.y >= 0 && a.y < 1 && a.z >= 0 && a.z < 1);
  }
  std::vector<atom_> v = {make_atom("O", 0.1, 0.2, 0.3)};
  count = 1;
  EXPECT_EQ(add_centr("Q", &v, count), nullptr);
  EXPECT_EQ(count, 1);
}

TEST(UnitCell, CellFileRoundTrip) {
  unitcell_cl cell;
  set_lattice(cell, 141, 3.7845f, 3.7845f, 9.5143f, 90, 90, 90);
  cell.setting = 2;
  atom_ ti = make_atom("Ti", 0, 0.75, 0.125, 0.08, 0.9);
  atom_ zr = make_atom("Zr", 0, 0, 0, 0.09, 0.1);
  ti.alternatives.push_back(zr);
  cell.asym_atoms = {ti, make_atom("O", 0, 0.25, 0.0833, 0.1, 1)};
  cell.n_asym = 2;
  ASSERT_EQ(cell.write_cell_file("a.uce"), 0);

  unitcell_cl back;
  ASSERT_EQ(back.read_cell_file("a.uce"), 0);
  EXPECT_EQ(back.n_asym, 2);
  EXPECT_EQ(back.space_group, 141);
  EXPECT_EQ(back.setting, 2);
  EXPECT_FLOAT_EQ(back.c, 9.5143f);
  EXPECT_FLOAT_EQ(back.gamma, 90);
  ASSERT_EQ(back.asym_atoms.size(), 2u);
  EXPECT_STREQ(back.asym_atoms[0].symbol, "Ti");
  EXPECT_STREQ(back.asym_atoms[1].symbol, "O");
  EXPECT_NEAR(back.asym_atoms[0].z, 0.125, 1e-6);
  EXPECT_NEAR(back.asym_atoms[0].occupancy, 0.9, 1e-6);
  EXPECT_NEAR(back.asym_atoms[0].dw, 0.08, 1e-6);
  ASSERT_EQ(back.asym_atoms[0].n_alternatives(), 1);
  EXPECT_STREQ(back.asym_atoms[0].alternatives[0].symbol, "Zr");
  EXPECT_NEAR(back.asym_atoms[0].alternatives[0].occupancy, 0.1, 1e-6);
}

// A field of a .uce file that is not one number (atof read "abc" as 0 and "5abc" as 5) refuses the
// file, naming its line; the cell stays.
TEST(UnitCell, CellFileNumbersAreReadWhole) {
  const std::string good = "NATOM   1\nCELL   4 4 4 90 90 90\nSi   14   0   0   0   1   0   0\nRGNR   227\nSTN   1";
  struct bad_case {
    const char* from;
    const char* to;
    const char* said;
  } cases[] = {{"CELL   4 4", "CELL   abc 4", "line 2: field 2 \"abc\" is no number"},
               {"14   0   0", "14   5abc   0", "line 3: field 3 \"5abc\" is no number"},
               {"0   1   0   0", "0   nan   0   0", "line 3: field 6 \"nan\" is no number"},
               {"0   1   0   0", "0   1   1e40   0", "line 3: field 7 \"1e40\" is no number"},
               {"1   0   0\n", "1   0   2.5\n", "line 3: field 8 \"2.5\" is no whole number"},
               {"RGNR   227", "RGNR   0x10", "line 4: field 2 \"0x10\" is no"},
               // A lattice that spans no cell, and occupancies that are no fraction of a site or
               // that fill one site more than once.
               {"CELL   4 4 4", "CELL   0 -4 4", "line 2: the lattice 0 -4 4 90 90 90 is no cell"},
               {"0   1   0   0", "0   7   0   0", "line 3: occupancy 7 is not above 0 and at most 1"},
               {"0   1   0   0\n", "0   0.5   0   1\nGe   32   0.7   0\n", "line 3: the occupancies of atom 1 add up to 1.2"},
               {"0   1   0   0\n", "0   0.5   0   1\nGe   32   -0.2   0\n", "line 4: occupancy -0.2 is not above 0"}};
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = good;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    write_text("bad.uce", text);
    unitcell_cl cell;
    cell.a = 3;
    cell.space_group = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cell.read_cell_file("bad.uce"), -2);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("bad.uce: ") + c.said), std::string::npos) << said;
    EXPECT_EQ(cell.a, 3);
    EXPECT_EQ(cell.space_group, 5);
  }
  write_text("good.uce", good);
  unitcell_cl cell;
  testing::internal::CaptureStdout();
  EXPECT_EQ(cell.read_cell_file("good.uce"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cell.space_group, 227);
}

TEST(UnitCell, CellFileFailuresLeaveTheCellAlone) {
  unitcell_cl cell;
  cell.a = 3;
  cell.space_group = 5;
  EXPECT_EQ(cell.read_cell_file("missing.uce"), -1);
  write_text("nocell.uce", "NATOM   1\nSi   14   0   0   0   1   0   0\n");
  EXPECT_NE(cell.read_cell_file("nocell.uce"), 0);
  write_text("short.uce", "NATOM   3\nCELL   4 4 4 90 90 90\nSi   14   0   0   0   1   0   0\n");
  EXPECT_NE(cell.read_cell_file("short.uce"), 0);
  EXPECT_EQ(cell.a, 3);
  EXPECT_EQ(cell.space_group, 5);
  EXPECT_EQ(cell.write_cell_file("no/such/folder/x.uce"), -1);

  // No group and no setting line: group 0, setting 1; the atomic number field is not read.
  write_text("bare.uce", "NATOM   1\nCELL   4 4 4 90 90 90\nO    99   0.5   0   0   1   0   0\n");
  ASSERT_EQ(cell.read_cell_file("bare.uce"), 0);
  EXPECT_EQ(cell.space_group, 0);
  EXPECT_EQ(cell.setting, 1);
  EXPECT_STREQ(cell.asym_atoms[0].symbol, "O");
  EXPECT_NEAR(cell.asym_atoms[0].x, 0.5, 1e-9);
}

TEST(UnitCell, ExtinctionLengthCarriesTheRelativisticFactor) {
  // Silicon (diamond, a = 5.431 A), reflection 220 at 200 kV: pi V cos(theta) / (lambda gamma |F|).
  unitcell_cl cell;
  std::vector<atom_> sites;
  for (const auto& f : {std::array<float, 3>{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}})
    for (float shift : {0.f, 0.25f}) sites.push_back(make_atom("Si", f[0] + shift, f[1] + shift, f[2] + shift));
  set_lattice(cell, 221, 5.431f, 5.431f, 5.431f, 90, 90, 90);
  cell.atoms.clear();
  for (atom_ at : sites) {
    at.x *= 5.431f, at.y *= 5.431f, at.z *= 5.431f;
    cell.atoms.push_back(at);
  }
  cell.n_atoms = static_cast<int>(cell.atoms.size());
  cell.beam_lambda = 0.025079340450548007;  // 200 kV (scipy.constants)
  cell.make_reflections(true);
  const refl* r220 = entry_with_d(cell, 5.431f / std::sqrt(8.0f));
  ASSERT_NE(r220, nullptr);
  EXPECT_NEAR(r220->ext_len, 968.0, 9.7);
}

// Bi (R-3m, hexagonal axes a 4.546, c 11.862, 6c at z = 0.2341): only symmetry-equivalent
// reflections merge. numpy, listing every (h k l) with d > 0.5 A, the Laue group -3m1 written out
// ((h k l), (k i l), (i h l), (k h -l), (h i -l), (i k -l) and their negatives) and |S|^2 of the
// six sites: 249 families with |S|^2 / 6 >= 0.0046 (the others below 1e-9), 2354 reflections in
// them. (1 0 16) at 0.72857 A (|S|^2 = 0.0275) is its own family of 6, not merged into the extinct
// (0 1 16); (4 0 16) has 6, not 12.
TEST(UnitCell, EqualSpacingsMergeOnlySymmetryEquivalentReflections) {
  unitcell_cl bi;
  set_lattice(bi, 166, 4.546f, 4.546f, 11.862f, 90, 90, 120);
  const double z = 0.2341, centring[3][3] = {{0, 0, 0}, {2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
  for (const auto& t : centring)
    for (double zz : {z, -z}) {
      const double f[3] = {t[0], t[1], t[2] + zz};
      atom_ at = make_atom("Bi", 0, 0, 0);
      at.set_pos(bi.a_vec * f[0] + bi.b_vec * f[1] + bi.c_vec * f[2]);
      bi.atoms.push_back(at);
    }
  bi.n_atoms = 6;
  ASSERT_TRUE(bi.make_reflections(false));
  EXPECT_EQ(bi.refls.size(), 249u);
  int reflections = 0;
  for (const refl& r : bi.refls) reflections += r.mu;
  EXPECT_EQ(reflections, 2354);
  const refl* weak = entry_with_d(bi, 0.72857f);
  ASSERT_NE(weak, nullptr);
  EXPECT_EQ(weak->mu, 6);
  EXPECT_EQ(std::abs(weak->h) + std::abs(weak->k), 1);
  EXPECT_EQ(std::abs(weak->l), 16);
  const refl* far = entry_with_d(bi, 0.59218f);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->mu, 6);
}

// A cell whose list would not fit (a 150 A cube: about 1e8 reflections above 0.5 A) is refused
// with a message, and the list shared with the diffraction pattern stays.
TEST(UnitCell, ListsBeyondTheMemoryAreRefusedAndTheListStays) {
  unitcell_cl cell;
  cubic_cell(cell, 4, {make_atom("Cu", 0, 0, 0)});
  ASSERT_TRUE(cell.make_reflections(false));
  const size_t before = cell.refls.size();
  cubic_cell(cell, 150, {make_atom("Cu", 0, 0, 0)});
  marvitel::testing::respond_message(ui::mrOk, "more than can be listed");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(cell.make_reflections(false));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cell.refls.size(), before);
}

// A 60 A primitive cube's [001] zone to d > 0.2501 A: every (h k 0) with 0 < h^2 + k^2 <
// (60 / 0.2501)^2, 180792 of them (python), listed at once (each append looked through the whole
// list before).
TEST(UnitCell, LargeZoneListIsComplete) {
  unitcell_cl cell;
  cubic_cell(cell, 60, {make_atom("Cu", 0, 0, 0)});
  cell.zone_reflections(0, 0, 1, 0.2501f);
  EXPECT_EQ(cell.refls.size(), 180792u);
}

// The zone normal points along the zone axis u a + v b + w c, so that opposite axes draw mirror
// images (P-1 cell 5 6 7 80 95 105).
TEST(UnitCell, ZoneNormalPointsAlongTheAxis) {
  unitcell_cl cell;
  set_lattice(cell, 1, 5, 6, 7, 80, 95, 105);
  cell.atoms = {make_atom("Cu", 0.3, 0.2, 0.1), make_atom("O", 1.1, 2.3, 0.7)};
  cell.n_atoms = 2;
  const int axes[][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {1, 1, 0}, {1, 2, 3}, {1, 0, 0}, {-1, 0, 0}};
  for (const auto& z : axes) {
    const vect3D n = cell.zone_reflections(z[0], z[1], z[2], 0.8f);
    const vect3D axis = cell.a_vec * double(z[0]) + cell.b_vec * double(z[1]) + cell.c_vec * double(z[2]);
    EXPECT_GT(dot(n, axis), 0.999 * n.norm() * axis.norm()) << z[0] << z[1] << z[2];
  }
}
