// SPDX-License-Identifier: GPL-3.0-or-later
// Column-to-atom conversion of layered samples: state, materials strain, crystal-data files,
// supercell builders, the ".at" crystal file, the position grid and the Debye-Waller list.
#include "sample/fs_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/random.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "sample/element_table.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "simulation/param_cl.h"

fs_state_t fs_state;

namespace {
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

fs_state_t& S = fs_state;

std::string symbol_of_z(int z) {
  char s[3];
  symbol_from_z(z, s);
  return s;
}

// Closes the file and reports whether everything was written.
int close_checked(file_ptr& f, const char* name) {
  const bool ok = std::ferror(f.get()) == 0;
  const bool closed = std::fclose(f.release()) == 0;
  if (ok && closed) return 0;
  std::printf("cannot write %s\n", name);
  return -1;
}

// Materials and plane heights, done by every builder and writer.
void prepare_heights() {
  fs_assign_materials(S.lattice.hexagonal_flag);
  S.lattice.accumulate_z();
}
}  // namespace

void fs_set_waller(const waller_cl& table) { S.dw.copy(table); }

reticolo& fs_lattice() { return S.lattice; }

double fs_lattice_yscale() { return S.lattice.stack_height; }

void fs_load_sample(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W) {
  S.lattice.copy_from(recipe.lattice);
  S.n = S.lattice.n_sites();
  S.L = recipe.n_cell_types();
  S.default_dw = P.get(26);
  fs_set_waller(W);
  float e[3];
  S.lattice.scale_by_constants(e, P.get(7));
  S.ex = e[0];
  S.ey = e[1];
  S.ez = e[2];
  S.a0 = P.get(7);

  S.Z.assign(static_cast<size_t>(S.L), std::vector<int>(static_cast<size_t>(S.n), 0));
  S.occ.assign(static_cast<size_t>(S.L), std::vector<float>(static_cast<size_t>(S.n), 1.0f));
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < S.n; ++j) {
      char symbol[3];
      recipe.site_element(symbol, i, j);
      std::printf("materiale----->%s<----", symbol);
      S.Z[i][j] = std::strcmp(symbol, "xx") == 0 ? 0 : z_from_symbol(symbol);
      if (S.Z[i][j] <= 0) {
        if (std::strcmp(symbol, "xx") != 0) std::printf("----->problem with %s\n", symbol);
        S.Z[i][j] = 0;
      }
    }

  S.rules.clear();
  for (int r = 0; r < recipe.n_substitutions(); ++r) {
    // The rule as the recipe holds it (its symbol's two characters, a blank first for a one-letter
    // symbol, read as the text form read them: without the blank).
    const subst_cl& given = recipe.rule(r);
    const int layer = given.cell_type, site = given.site;
    float c1 = given.c1, c2 = given.c2;
    char symbol[4] = {};
    given.element.symbol(symbol);
    const char c1ch = symbol[0] == ' ' ? symbol[1] : symbol[0];
    const char c2ch = symbol[0] == ' ' || symbol[1] == '\0' ? ' ' : symbol[1];
    if (c1ch == '\0' || c1ch == ' ') continue;
    resolve_rule_shares(c1, c2, P.get(23), P.get(24));
    if (layer < 0 || layer >= S.L || site < 0 || site >= S.n) {
      // A rule outside the stack would address sites that do not exist.
      std::printf("substitution %d (layer %d, site %d) lies outside the sample: ignored\n", r, layer, site);
      continue;
    }
    const char sym[3] = {c1ch, c2ch, '\0'};
    fs_rule rule;
    rule.layer = layer;
    rule.site = site;
    rule.occ = c2;
    rule.z = z_from_symbol(sym);
    if (rule.z < 0) rule.z = 0;
    S.occ[layer][site] = c1;
    S.rules.push_back(rule);
  }
  fs_count_kinds();
  // Cells along the beam; a thickness beyond the int range counts as the largest int (refused by
  // the column builder), one that is no number as none.
  // The nearest whole number of cells: a thickness typed as 5 cells of 3.99749 A (19.9874 A)
  // is 5 cells, not the 4 that truncation would give.
  const double cells = S.ez > 0 ? P.get(2) / (2 * S.ez) : 0;
  S.ntot = cells >= 0 ? static_cast<int>(std::min(std::floor(cells + 0.5), 2147483647.0)) : 0;
  if (S.ntot >= 1 && S.ntot < 2147483647 && std::fabs(S.ntot - cells) > 1e-4)
    std::printf("thickness %g A built as %d cells of %g A\n", P.get(2), S.ntot, 2 * S.ez);
}

int fs_count_kinds() {
  S.kinds.clear();
  auto add = [](int z) {
    if (z > 0 && std::find(S.kinds.begin(), S.kinds.end(), z) == S.kinds.end()) S.kinds.push_back(z);
  };
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < S.n; ++j) add(S.Z[i][j]);
  for (const fs_rule& r : S.rules) add(r.z);
  std::printf("\nthere are %d kinds of atoms\n", static_cast<int>(S.kinds.size()));
  return static_cast<int>(S.kinds.size());
}

int fs_find_rule(int layer, int site) {
  for (size_t r = 0; r < S.rules.size(); ++r)
    if (S.rules[r].layer == layer && S.rules[r].site == site) return static_cast<int>(r);
  return -1;
}

void fs_next_site(int layer, int site, int& next_layer, int& next_site) {
  // The planes along y are sites 0..3; in eight-site types site k + 4 lies on the plane of site k.
  // The next plane after the last one of a layer is the first plane of the next layer (the
  // interface), not the other half of the same layer.
  const int planes = S.n > 4 ? 4 : S.n;
  const int half = planes > 0 ? site / planes : 0;
  const int plane = planes > 0 ? site % planes : 0;
  next_layer = layer;
  next_site = site + 1;
  if (plane + 1 >= planes) {
    next_site = half * planes;
    next_layer = layer + 1;
    if (next_layer >= S.L) next_layer = 0;
  }
}

double dw_of_z(int z) { return S.dw.get_or(z, S.default_dw); }

float b_of_z(int z) {
  const float u = static_cast<float>(dw_of_z(z));
  return static_cast<float>(8 * 3.141592653 * 3.141592653 * u * u);
}

reticolo& fs_prepare_materials(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W) {
  fs_load_sample(recipe, P, W);
  fs_assign_materials(recipe.lattice.hexagonal_flag);
  S.lattice.accumulate_z();
  return S.lattice;
}

int fs_load_and_dump(const Sample_cl1& recipe, const Param_cl& P, const waller_cl& W) {
  fs_load_sample(recipe, P, W);
  return fs_write_cell_files();
}

namespace {
// The compound of the site (p, q) with its neighbour on the next plane: host and substitute of
// each, and their shares.
struct site_compound {
  std::string host[2], sub[2];
  float conc[4];
};
site_compound compound_at(int p, int q) {
  site_compound c;
  int pl[2] = {p, 0}, sl[2] = {q, 0};
  fs_next_site(p, q, pl[1], sl[1]);
  for (int k = 0; k < 2; ++k) {
    c.host[k] = symbol_of_z(S.Z[pl[k]][sl[k]]);
    const int r = fs_find_rule(pl[k], sl[k]);
    if (r >= 0) {
      c.sub[k] = symbol_of_z(S.rules[r].z);
      c.conc[2 * k] = S.occ[pl[k]][sl[k]];
      c.conc[2 * k + 1] = S.rules[r].occ;
    } else {
      c.sub[k] = "xx";
      c.conc[2 * k] = 1;
      c.conc[2 * k + 1] = 0;
    }
  }
  return c;
}
}  // namespace

std::string fs_materials_fault(int flag) {
  matproplist& m = S.lattice.materials;
  const int read = m.read_file("materiali_ext.txt");
  std::string missing;
  for (int p = 0; p < S.L; ++p)
    for (int q = 0; q < S.n; ++q) {
      // Only a site whose strain is to be found (or every site of a hexagonal stack, for its c/a)
      // takes its lattice constant from the file.
      if (!(flag == 1 || S.lattice.ezz_at(p, q) < 0)) continue;
      if (read == -10)
        return "the materials file materiali_ext.txt opens neither in the current folder nor in DOZERU, and layer " +
               std::to_string(p) + " needs it for its strain";
      const site_compound c = compound_at(p, q);
      const std::string* A[2] = {&c.host[0], &c.sub[0]};
      const std::string* B[2] = {&c.host[1], &c.sub[1]};
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          if (!(c.conc[i] * c.conc[2 + j] > 0)) continue;
          if (m.find_pair(A[i]->c_str(), B[j]->c_str(), flag) >= 0) continue;
          const std::string name = *A[i] + " " + *B[j], reversed = *B[j] + " " + *A[i];
          if (missing.find(" " + name + ",") == std::string::npos && missing.find(" " + reversed + ",") == std::string::npos)
            missing += " " + name + ",";
        }
    }
  if (missing.empty()) return "";
  missing.pop_back();
  return std::string("the materials file materiali_ext.txt has no ") + (flag == 1 ? "hexagonal" : "cubic") +
         " entry for" + missing + ", which the strained layers need";
}

void fs_assign_materials(int flag) {
  S.lattice.materials.read_file("materiali_ext.txt");
  for (int p = 0; p < S.L; ++p)
    for (int q = 0; q < S.n; ++q) {
      const site_compound sc = compound_at(p, q);
      const std::string* host = sc.host;
      const std::string* sub = sc.sub;
      const float* conc = sc.conc;
      const matproplist& m = S.lattice.materials;
      double corr = 1.0;
      if (flag == 1) corr = m.mix(host[0].c_str(), sub[0].c_str(), host[1].c_str(), sub[1].c_str(), conc, 1).c_ratio_factor(S.a0);
      S.lattice.set_corrz(corr, p, q);
      if (S.lattice.ezz_at(p, q) < 0)
        S.lattice.set_ezz(m.mix(host[0].c_str(), sub[0].c_str(), host[1].c_str(), sub[1].c_str(), conc, flag)
                              .strained_factor(S.a0),
                          p, q);
    }
}

int fs_write_cell_files() {
  prepare_heights();
  const double H = S.lattice.stack_height;
  file_ptr f1(std::fopen("cella1.dat", "w"));
  if (!f1) {
    std::printf("cannot write cella1.dat\n");
    return -1;
  }
  file_ptr f2(std::fopen("cella2.dat", "w"));
  if (!f2) {
    std::printf("cannot write cella2.dat\n");
    return -1;
  }
  for (std::FILE* f : {f1.get(), f2.get()}) {
    std::fprintf(f, "  %6.4f  %6.4f  %6.4f\n", S.ex, S.ey * H, S.ez);
    std::fprintf(f, " 0\n");
  }
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < 4; ++j) std::printf("------> xx=%d yy=%d val=%5.4f \n", i, j, S.lattice.ezz_at(i, j));
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < 4; ++j) std::printf("+-----> xx=%d yy=%d uz=%5.4f \n", i, j, S.lattice.layer_value(i, j));
  for (int kind : S.kinds) {
    const double dw = dw_of_z(kind);
    for (std::FILE* f : {f1.get(), f2.get()}) std::fprintf(f, "%d\n", kind);
    auto line = [&](int layer, int site, float occ) {
      std::FILE* f = S.lattice.upper_half(layer, site) ? f2.get() : f1.get();
      std::fprintf(f, "  %6.4f  %6.4f  %6.4f  %6.4f\n", occ, S.lattice.site_x(layer, site),
                   S.lattice.layer_fraction(layer, site), dw);
    };
    for (int i = 0; i < S.L; ++i)
      for (int j = 0; j < S.n; ++j)
        if (S.Z[i][j] == kind) line(i, j, S.occ[i][j]);
    for (const fs_rule& r : S.rules)
      if (r.z == kind) line(r.layer, r.site, r.occ);
    for (std::FILE* f : {f1.get(), f2.get()}) std::fprintf(f, "\n");
  }
  for (std::FILE* f : {f1.get(), f2.get()}) std::fprintf(f, "\n\n");
  const int r1 = close_checked(f1, "cella1.dat");
  const int r2 = close_checked(f2, "cella2.dat");
  return r1 == 0 && r2 == 0 ? 0 : -1;
}

namespace {
void set_column_box(SliceList& supercell, double depth) {
  geom_ g;
  g.lim[0] = 0;
  g.lim[1] = 0;
  g.lim[2] = -0.0001;
  g.size[0] = S.ex;
  g.size[1] = S.ey * S.lattice.stack_height;
  g.size[2] = depth;
  g.th = S.ez;
  g.nslices = 2;
  supercell.box = g;
}

void put_atom(atom_& a, int z, double x, double y, double zc, double dw) {
  symbol_from_z(z, a.symbol);
  a.x = x;
  a.y = y;
  a.z = zc;
  a.dw = dw;
  a.occupancy = 1.0;
  a.alternatives.clear();
}
// One atom of a column: an 8-character symbol, position, Debye-Waller value, full occupancy.
inline void put_column_atom(atom_& a, const char* symbol, double x, double y, double z, double dw) {
  std::memcpy(a.symbol, symbol, sizeof a.symbol);
  a.x = x;
  a.y = y;
  a.z = z;
  a.dw = dw;
  a.occupancy = 1.0;
  if (!a.alternatives.empty()) a.alternatives.clear();
}
}  // namespace

int fs_build_atoms_cell(const Sample_cl1& recipe, SliceList& supercell) {
  (void)recipe;
  std::printf("dim 0,1,2, %f %f %f \n", S.ex, S.ey, S.ez);
  prepare_heights();
  const double Hy = S.ey * S.lattice.stack_height;
  std::vector<atom_> atoms;
  atoms.reserve(static_cast<size_t>(S.n) * static_cast<size_t>(S.L));
  // A site with a substitution holds its host at the host's occupancy with the substitute as the
  // site's alternative (drawn when a configuration is picked); a site without a host holds the
  // substitute alone at its own occupancy.
  for (int kind : S.kinds)
    for (int i = 0; i < S.L; ++i)
      for (int j = 0; j < S.n; ++j) {
        const int r = fs_find_rule(i, j);
        const fs_rule* rule = r >= 0 && S.rules[r].z > 0 ? &S.rules[r] : nullptr;
        const bool host = S.Z[i][j] == kind, lone_substitute = S.Z[i][j] <= 0 && rule && rule->z == kind;
        if (!host && !lone_substitute) continue;
        const double x = S.lattice.site_x(i, j) * S.ex, y = S.lattice.layer_fraction(i, j) * Hy;
        const double z = S.lattice.site_z(i, j) * 2 * S.ez;
        atoms.emplace_back();
        atom_& a = atoms.back();
        put_atom(a, kind, x, y, z, S.dw.get(kind));
        if (lone_substitute) {
          a.occupancy = rule->occ;
        } else if (rule) {
          a.occupancy = S.occ[i][j];
          atom_ alt;
          put_atom(alt, rule->z, x, y, z, S.dw.get(rule->z));
          alt.occupancy = rule->occ;
          a.alternatives.push_back(alt);
        }
      }
  supercell.atoms = std::move(atoms);
  set_column_box(supercell, 2.0 * S.ez);
  supercell.reslice(2);
  return supercell.n_atoms();
}

namespace {
// The host atoms of a column of ntot cells at occupancy occ: the nearest whole count (0.2 of 17
// cells, 3.4, is 3 atoms).
int whole_atoms(int ntot, float occ) {
  const double k = std::floor(static_cast<double>(ntot) * occ + 0.5);
  return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(ntot)));
}
}  // namespace

void fs_round_occupancy(int ntot) {
  // The lines go out in one write: a build prints one per site.
  std::string out = "n of atoms per column " + std::to_string(ntot) + "\n";
  char line[160];
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < S.n; ++j) {
      const int k = whole_atoms(ntot, S.occ[i][j]);
      out += "n of atoms old per column ";
      out += std::to_string(k);
      out += '\n';
      S.occ[i][j] = static_cast<float>(k) / static_cast<float>(ntot);
      const int r = fs_find_rule(i, j);
      if (r >= 0) {
        // The substitute's own share, in whole cells of what the host leaves: the rest of the
        // column stays vacant (Ga 0.5 with In 0.0 is half empty, not half In).
        const int m = std::min(whole_atoms(ntot, S.rules[r].occ), ntot - k);
        S.rules[r].occ = static_cast<float>(m) / static_cast<float>(ntot);
        std::snprintf(line, sizeof line, "n1=%d ,ntot=%d  occ=%f ,subocc=%f  \n\n", k, ntot, S.occ[i][j],
                      S.rules[r].occ);
        out += line;
      }
    }
  std::fputs(out.c_str(), stdout);
}

int fs_build_atoms_columns(const Sample_cl1& recipe, SliceList& supercell, int limit) {
  (void)recipe;
  std::printf("dim 0,1,2, %f %f %f \n", S.ex, S.ey, S.ez);
  if (limit != 0 && S.ntot > 25) {
    std::printf("the column limit of the options builds 26 cells, not %d\n", S.ntot);
    S.ntot = 26;
  }
  if (S.ntot < 1) {
    // A sample thinner than half a cell holds no whole cell: nothing is built.
    std::printf("sample thinner than half a cell: no column built\n");
    return fs_too_thin;
  }
  const int ntot = S.ntot;
  // The atoms of every column must fit in memory: a thickness of a millimetre is refused before
  // anything is allocated, and the supercell stays as it was.
  if (static_cast<double>(S.n) * S.L * ntot > max_column_atoms) {
    std::printf("%d cells of %d sites in %d layers: more than %.0f atoms\n", ntot, S.n, S.L, max_column_atoms);
    return -1;
  }
  fs_round_occupancy(ntot);
  prepare_heights();
  const double Hy = S.ey * S.lattice.stack_height, dz = 2.0 * S.ez;

  // Host cells per site: k of the ntot cells; the substitute of a rule takes m of the others, its
  // own share, and what neither takes stays vacant. The counts size the atom array once.
  auto host_cells = [ntot](float occ) { return whole_atoms(ntot, occ); };
  auto sub_cells = [ntot](int r, int k) { return r >= 0 ? std::min(whole_atoms(ntot, S.rules[r].occ), ntot - k) : 0; };
  size_t total = 0;
  for (int l = 0; l < S.L; ++l)
    for (int s = 0; s < S.n; ++s) {
      const int k = host_cells(S.occ[l][s]), r = fs_find_rule(l, s);
      if (S.Z[l][s] > 0) total += static_cast<size_t>(k);
      if (r >= 0 && S.rules[r].z > 0) total += static_cast<size_t>(sub_cells(r, k));
    }
  std::vector<atom_>& atoms = supercell.atoms;
  atoms.resize(total);
  // species[c]: 1 the host, 0 the substitute, -1 vacant.
  std::vector<int> marks(static_cast<size_t>(ntot)), rest(static_cast<size_t>(ntot)), species(static_cast<size_t>(ntot));
  size_t at = 0;
  for (int l = 0; l < S.L; ++l)
    for (int s = 0; s < S.n; ++s) {
      const int k = host_cells(S.occ[l][s]), r = fs_find_rule(l, s), m = sub_cells(r, k);
      // A full or an empty column needs no draw: every cell is marked, or none.
      if (k > 0 && k < ntot) random_pick(marks.data(), ntot, k);
      else std::fill(marks.begin(), marks.end(), k > 0 ? 1 : 0);
      const int free_cells = ntot - k;
      if (m > 0 && m < free_cells) random_pick(rest.data(), free_cells, m);
      else std::fill(rest.begin(), rest.begin() + free_cells, m > 0 ? 1 : 0);
      for (int c = 0, f = 0; c < ntot; ++c)
        species[static_cast<size_t>(c)] = marks[static_cast<size_t>(c)] ? 1 : (rest[static_cast<size_t>(f++)] ? 0 : -1);
      if (r >= 0) {
        // "n1=k ,ntot=n  pos l s sub->." and the cells that take the substitute.
        std::string line = "n1=" + std::to_string(k) + " ,ntot=" + std::to_string(ntot) + "  pos " +
                           std::to_string(l) + " " + std::to_string(s) + " sub->.";
        line.reserve(line.size() + 6 * static_cast<size_t>(ntot));
        char number[16];
        number[0] = ' ';
        for (int c = 0; c < ntot; ++c)
          if (species[static_cast<size_t>(c)] == 0) {
            const auto end = std::to_chars(number + 1, number + sizeof number, c).ptr;
            line.append(number, end);
          }
        std::puts(line.c_str());
      }
      const int own = S.Z[l][s], sub = r >= 0 ? S.rules[r].z : 0;
      if (!(own > 0 && k > 0) && !(sub > 0 && m > 0)) continue;
      const double x = S.lattice.site_x(l, s) * S.ex, y = S.lattice.layer_fraction(l, s) * Hy;
      const double zs = S.lattice.site_z(l, s);
      char own_symbol[8] = {}, sub_symbol[8] = {};
      symbol_from_z(own, own_symbol);
      symbol_from_z(sub, sub_symbol);
      const char* const symbols[2] = {sub_symbol, own_symbol};
      const double dws[2] = {S.dw.get(sub), S.dw.get(own)};
      const bool present[2] = {sub > 0, own > 0};
      atom_* out = atoms.data() + at;
      for (int c = 0; c < ntot; ++c) {
        const int sp = species[static_cast<size_t>(c)];
        if (sp >= 0 && present[sp]) put_column_atom(*out++, symbols[sp], x, y, (c + zs) * dz, dws[sp]);
      }
      at = static_cast<size_t>(out - atoms.data());
    }
  atoms.resize(at);
  set_column_box(supercell, dz * ntot);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) supercell.box.cell.m[i][j] = i == j ? supercell.box.size[i] : 0.0;
  supercell.slices.assign(2, Slice());  // the callers reslice the columns
  return supercell.n_atoms();
}

int write_mactempas_at(const char* path, const Param_cl& P, int mac_line_end) {
  prepare_heights();
  file_ptr f(std::fopen(path, "wb"));
  if (!f) {
    std::printf("cannot write %s\n", path);
    return -1;
  }
  const char* E = mac_line_end ? "\r" : "\n";
  std::FILE* o = f.get();
  std::fprintf(o, "file %s%s", path, E);
  std::fprintf(o, "1%s", E);
  std::fprintf(o, "%7.6f %7.6f %7.6f 90.000000 90.000000 90.000000%s", S.ex, S.ey * S.lattice.stack_height,
               2 * S.ez, E);
  std::fprintf(o, "1.97%s", E);
  std::fprintf(o, "0 0 1%s", E);
  std::fprintf(o, "1 1%s", E);
  // The count is of the lines written: a vacant site (a kind of none) has no line.
  const auto is_kind = [](int z) { return std::find(S.kinds.begin(), S.kinds.end(), z) != S.kinds.end(); };
  int lines = 0;
  for (int i = 0; i < S.L; ++i)
    for (int j = 0; j < S.n; ++j) lines += is_kind(S.Z[i][j]) ? 1 : 0;
  for (const fs_rule& r : S.rules) lines += is_kind(r.z) ? 1 : 0;
  std::fprintf(o, "%d %d%s", lines, static_cast<int>(S.kinds.size()), E);
  for (size_t k = 0; k < S.kinds.size(); ++k) {
    const int kind = S.kinds[k];
    const std::string sym = symbol_of_z(kind);
    auto line = [&](int layer, int site, float occ) {
      std::fprintf(o, "%d %s ", static_cast<int>(k) + 1, sym.c_str());
      std::fprintf(o, "%7.6f %7.6f %7.6f ", S.lattice.site_x(layer, site), S.lattice.layer_fraction(layer, site),
                   S.lattice.site_z(layer, site));
      std::fprintf(o, "%7.6f %7.6f%s", b_of_z(kind), occ, E);
    };
    for (int i = 0; i < S.L; ++i)
      for (int j = 0; j < S.n; ++j)
        if (S.Z[i][j] == kind) line(i, j, S.occ[i][j]);
    for (const fs_rule& r : S.rules)
      if (r.z == kind) line(r.layer, r.site, r.occ);
  }
  write_at_microscope(o, P, E);
  return close_checked(f, path);
}

int write_position_grid(const char* path, const float lo[3], const float hi[3], const int axes[3]) {
  const double edges[3] = {S.ex, S.ey, 2.0 * S.ez};
  double step[3];
  for (int k = 0; k < 3; ++k) {
    if (axes[k] < 0 || axes[k] > 2) return -1;
    step[k] = edges[axes[k]];
  }
  std::printf("comin %f %f %f\n", lo[axes[0]], lo[axes[1]], lo[axes[2]]);
  std::printf("comax %f %f %f\n", hi[axes[0]], hi[axes[1]], hi[axes[2]]);
  std::printf("nbas=%d\n", S.n);
  if (!(step[0] > 0 && step[1] > 0 && step[2] > 0)) {
    std::printf("the cell has no extent: no positions written\n");
    return -1;
  }
  // The corners come from edits: a grid of more positions than a solver takes, or one whose steps
  // are lost in the size of its coordinates (the loop would never end), is refused unwritten.
  // The cells that fit between the corners, a cell ending on the upper corner included (a hair of
  // tolerance for the steps' rounding); corners that hold no whole cell write nothing.
  double planned = S.n;
  long cells[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const double from = lo[k], span = static_cast<double>(hi[k]) - from;
    if (!(std::isfinite(span)) || (span > 0 && (from + step[k]) - from < 0.5 * step[k])) planned = HUGE_VAL;
    const double whole = span > 0 ? std::floor(span / step[k] + 1e-6) : 0;
    planned *= whole;
    cells[k] = whole >= 0 && whole <= max_grid_positions ? static_cast<long>(whole) : 0;
  }
  if (!(planned <= max_grid_positions)) {
    std::printf("the grid corners give more than %.0f positions: no grid written\n", max_grid_positions);
    return -1;
  }
  if (cells[0] == 0 || cells[1] == 0 || cells[2] == 0) {
    std::printf("the grid corners hold no whole cell: no grid written\n");
    return -1;
  }
  file_ptr f(std::fopen(path, "w"));
  if (!f) {
    std::printf("cannot write %s\n", path);
    return -1;
  }
  int count = 0;
  for (long i = 0; i < cells[0]; ++i)
    for (long j = 0; j < cells[1]; ++j)
      for (long m = 0; m < cells[2]; ++m)
        for (int s = 0; s < S.n; ++s) {
          const double X = lo[0] + i * step[0], Y = lo[1] + j * step[1], Z = lo[2] + m * step[2];
          std::fprintf(f.get(), "%e\t%e\t%e\n", (X + S.lattice.site_coord(axes[0], s) * step[0]) * 1e-10,
                       (Y + S.lattice.site_coord(axes[1], s) * step[1]) * 1e-10,
                       (Z + S.lattice.site_coord(axes[2], s) * step[2]) * 1e-10);
          ++count;
        }
  if (close_checked(f, path) != 0) return -1;
  std::printf("[%d] positions written to file %s\n", count, path);
  return count;
}

int fs_read_waller_list() {
  std::vector<std::string> lines;
  if (!read_text_lines("waller.dat", lines)) {
    std::printf(" waller.dat file not found\n");
    S.waller_list = {{14, 0.076f}, {31, 0.05f}, {33, 0.05f}, {30, 0.05f}, {34, 0.05f}, {25, 0.05f}};
    return 6;
  }
  // One "Z value" pair a line (blank lines aside), at most 1000 pairs. A line that is no such pair
  // refuses the file, naming it: the list stays as it was.
  std::vector<std::pair<int, float>> list;
  for (size_t k = 0; k < lines.size() && list.size() < 1000; ++k) {
    const std::vector<std::string> t = line_tokens(lines[k]);
    if (t.empty()) continue;
    int z = 0;
    float v = 0;
    if (t.size() != 2 || !read_number_token(t[0], z) || !read_number_token(t[1], v)) {
      std::printf("waller.dat: line %d is no pair of an atomic number and a value: the list was not changed\n",
                  static_cast<int>(k) + 1);
      return -1;
    }
    list.emplace_back(z, v);
  }
  // An empty file is no list of its own (a missing one gives the defaults): refused, as a bad line.
  if (list.empty()) {
    std::printf("waller.dat: its %zu lines hold no pair of an atomic number and a value: the list was not changed\n",
                lines.size());
    return -1;
  }
  S.waller_list = std::move(list);
  return static_cast<int>(S.waller_list.size());
}
