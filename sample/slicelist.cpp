// SPDX-License-Identifier: GPL-3.0-or-later
// The supercell model: atoms with shared-site alternatives, the box, slices, copies and queries.
#include "sample/slicelist.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "foundation/random.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "sample/element_table.h"
#include "sample/site_grid.h"

// ---- atom_ ----

void atom_::set_symbol(const char* text) {
  std::strncpy(symbol, text, sizeof symbol - 1);
  symbol[sizeof symbol - 1] = '\0';
}

bool atom_::same_site(const atom_& o) const {
  return std::fabs(x - o.x) <= same_site_tolerance && std::fabs(y - o.y) <= same_site_tolerance &&
         std::fabs(z - o.z) <= same_site_tolerance;
}

bool atom_::pick_alternative() {
  if (occupancy == 1.0) return true;
  return pick_alternative(static_cast<float>(rand_uniform(0)));
}

bool atom_::pick_alternative(float r) {
  if (occupancy == 1.0) return true;
  if (r < occupancy) return true;
  double sum = occupancy;
  for (atom_& b : alternatives) {
    if (sum < r && r < sum + b.occupancy) {
      char held[sizeof symbol];
      std::memcpy(held, symbol, sizeof symbol);
      std::memcpy(symbol, b.symbol, sizeof symbol);
      std::memcpy(b.symbol, held, sizeof symbol);
      const float former = static_cast<float>(occupancy);
      occupancy = b.occupancy;
      b.occupancy = former;
      return true;
    }
    sum += b.occupancy;
  }
  // The species together leave the site empty with the remaining probability.
  return r < sum;
}

// ---- geom_ ----

double geom_::set_upper(int i, double x) {
  size[i] = x - lim[i];
  return lim[i] + size[i];
}

// ---- Slice ----

Slice::Slice() { atoms.reserve(64); }

void Slice::copy_from(const Slice& other) {
  atoms = other.atoms;
  capacity = static_cast<int>(atoms.size());
  types.clear();
}

void Slice::add_atom(const atom_& source, double u, double v, double w) {
  if (n_atoms() + 1 >= capacity) {
    // The reported capacity grows in steps of 500; the storage itself grows geometrically.
    capacity += 500;
    std::printf("slice MEMORY REALLOCATION please wait!!!\n");
  }
  atom_& a = atoms.emplace_back();
  std::memcpy(a.symbol, source.symbol, sizeof a.symbol);
  a.x = u;
  a.y = v;
  a.z = w;
  a.dw = source.dw;
  // The slice files weight each atom by its occupancy and list the other species of its site.
  a.occupancy = source.occupancy;
  a.alternatives = source.alternatives;
}

int Slice::print_count() const {
  std::printf(" n=%d\n", n_atoms());
  return n_atoms();
}

// ---- SliceList ----

SliceList& SliceList::operator=(const SliceList& other) {
  if (this == &other) return *this;
  atoms = other.atoms;
  box = other.box;
  partial = other.partial;
  slices.clear();
  if (box.nslices < 2) {
    box.nslices = 1;
    box.th = box.size[box.perm[2]];
    std::printf("correcting ntotsl\n");
    slices.resize(1);
    if (!other.slices.empty()) slices[0].copy_from(other.slices[0]);
  } else {
    slices.resize(other.slices.size());
    for (size_t i = 0; i < slices.size(); i++) slices[i].copy_from(other.slices[i]);
  }
  return *this;
}

void SliceList::set_geom(const geom_& g) {
  const int n = box.nslices;
  box = g;
  box.nslices = n;
}

Slice& SliceList::slice(int i) {
  if (slices.empty()) {
    static Slice none;
    none = Slice();
    return none;
  }
  if (i < 0) i = 0;
  if (i >= static_cast<int>(slices.size())) i = static_cast<int>(slices.size()) - 1;
  return slices[i];
}

void SliceList::set_name(const std::string& file_name) { name = file_name.substr(0, 39); }

int SliceList::distinct_z(std::vector<int>& out) const {
  out.clear();
  std::unordered_map<std::string, int> known;
  for (const atom_& a : atoms) {
    auto it = known.find(a.symbol);
    int z;
    if (it == known.end()) {
      z = z_from_symbol(a.symbol);
      known.emplace(a.symbol, z);
    } else {
      z = it->second;
    }
    bool seen = false;
    for (int v : out) seen = seen || v == z;
    if (!seen) out.push_back(z);
  }
  return static_cast<int>(out.size());
}

bool SliceList::dw_check(int mode) const {
  for (const atom_& a : atoms) {
    if (mode == 0 && a.dw == 0) return true;
    if (mode == 1 && a.dw > 1) return true;
  }
  return false;
}

int SliceList::set_dw_from_table(const std::function<double(int)>& table) {
  std::unordered_map<std::string, int> known;
  for (atom_& a : atoms) {
    auto it = known.find(a.symbol);
    if (it == known.end()) it = known.emplace(a.symbol, z_from_symbol(a.symbol)).first;
    a.dw = table(it->second);
  }
  return n_atoms();
}

int SliceList::pick_configuration() {
  const int before = n_atoms();
  std::erase_if(atoms, [](atom_& a) { return !a.pick_alternative(); });
  if (n_atoms() != before) {
    // The indices of the selection no longer name the same atoms.
    selection.clear();
    std::printf("%d sites drawn vacant\n", before - n_atoms());
  }
  return n_atoms();
}

int SliceList::group_partial_sites() {
  if (partial == 0) return -1;
  const int n = n_atoms();

  // Atoms that share their site with a later atom.
  site_grid all;
  for (int i = 0; i < n; i++) all.insert(atoms[i], i);
  int u = 0;
  for (int i = 0; i < n; i++) {
    bool later = false;
    all.for_neighbours(atoms[i], [&](int j) {
      if (j > i && atoms[i].same_site(atoms[j])) later = true;
    });
    if (!later) u++;
  }
  if (u == n) return 0;

  // A partial atom that meets an atom already kept at its site becomes its alternative, with the
  // occupancy it was read with: what the species leave of the site stays vacant. The species of a
  // site fill it at most once: a full atom that shares its site, or partial ones adding up to more
  // than 1, refuse the whole list (a full host kept its partial neighbour as a second atom on the
  // site, and the draw of a 0.7 + 0.7 site took the second species with probability 0.3).
  std::vector<atom_> kept;
  kept.reserve(u);
  site_grid kept_sites;
  auto over_full = [](const atom_& site, const atom_& extra) {
    double sum = site.occupancy + extra.occupancy;
    std::string names = std::string(site.symbol) + " " + value_text(site.occupancy);
    for (const atom_& b : site.alternatives) {
      sum += b.occupancy;
      names += " + " + std::string(b.symbol) + " " + value_text(b.occupancy);
    }
    names += " + " + std::string(extra.symbol) + " " + value_text(extra.occupancy);
    std::printf("the site at (%g, %g, %g) holds %s: its occupancies add up to %g, above 1; nothing was read\n", site.x,
                site.y, site.z, names.c_str(), sum);
    return -2;
  };
  for (int i = 0; i < n; i++) {
    const atom_& a = atoms[i];
    int host = -1;
    kept_sites.for_neighbours(a, [&](int k) {
      if (host < 0 && kept[k].same_site(a)) host = k;
    });
    if (host < 0) {
      kept_sites.insert(a, static_cast<int>(kept.size()));
      kept.push_back(a);
      continue;
    }
    atom_& site = kept[static_cast<size_t>(host)];
    double sum = site.occupancy + a.occupancy;
    for (const atom_& b : site.alternatives) sum += b.occupancy;
    if (sum > 1 + 1e-6) return over_full(site, a);
    atom_ alt = a;
    alt.alternatives.clear();
    site.alternatives.push_back(alt);
  }
  atoms.swap(kept);
  return n_atoms();
}

int SliceList::print_atoms() const {
  for (const atom_& a : atoms) std::printf("%s %f %f %f  (%f)\n", a.symbol, a.x, a.y, a.z, a.dw);
  return n_atoms();
}

int SliceList::print_slices() const {
  for (size_t i = 0; i < slices.size(); i++) {
    std::printf("slice %d ", static_cast<int>(i));
    slices[i].print_count();
  }
  return static_cast<int>(slices.size());
}

std::string file_name_part(const std::string& path) {
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  strip_path(buffer.data());
  return std::string(buffer.data());
}
