// SPDX-License-Identifier: GPL-3.0-or-later
// Finite-element nodes to supercell atoms: every node of a material domain becomes one atom at its
// position plus the scaled displacement, with the element of the recipe chosen for its domain.
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/random.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "strain/evl_object.h"

namespace {

// True when every node column repeats its first layer along z (axis 2): the grid holds a
// two-dimensional model laid over identical layers along the beam (a plane finite-element solution
// read on three-dimensional positions, the thin foil's layers, an image plane, a straight
// dislocation). A single layer says nothing and counts as three-dimensional.
bool repeats_along_z(const evl_object& g) {
  if (g.nodes == nullptr || g.nz < 2) return false;
  for (int i = 0; i < g.nx; i++)
    for (int j = 0; j < g.ny; j++) {
      const campoel* column = g.nodes[i][j];
      for (int k = 1; k < g.nz; k++)
        if (column[k].ux != column[0].ux || column[k].uy != column[0].uy || column[k].uz != column[0].uz ||
            column[k].domain != column[0].domain)
          return false;
    }
  return true;
}

}  // namespace

void evl_object::apply_to_supercell(SliceList& supercell, int n_recipes, const Sample_cl1* recipes,
                                    const int switches[3], float scale, int orientation) const {
  std::vector<atom_> made;
  geom_ box = supercell.get_geom();
  box.lim[0] = 0;
  box.lim[1] = 0;
  box.lim[2] = -0.0001;
  box.size[0] = nx * step[0];
  box.size[1] = ny * step[1];
  box.size[2] = nz * step[2];
  box.th = 2.0;
  box.perm[0] = 0;
  box.perm[1] = 1;
  box.perm[2] = 2;
  const int recipes_used = n_recipes < 0 ? 0 : n_recipes;
  // A grid that repeats along z is a cross-section seen along the beam: z is its dummy axis, along
  // which a plane model has no displacement, and uz holds the in-plane displacement along the growth
  // direction (the one Howie-Whelan reads), which lies along the grid's growth axis (y for a plane
  // solver's "uy" and the analytic fields, x for the thin foil). The other in-plane axis takes its
  // own component; the remaining one lies along the dummy z and moves nothing. A grid that varies
  // along z moves the atoms along the axis of each component.
  const bool cross_section = repeats_along_z(*this);
  const int growth = growth_axis == 0 ? 0 : 1, across = 1 - growth;
  if (cross_section) {
    std::printf("the grid repeats along z: uz moves the atoms along %s\n", growth == 0 ? "x" : "y");
    if (switches[growth]) std::printf("u%s moves nothing: it lies along the dummy z\n", growth == 0 ? "x" : "y");
  }
  for (int i = 0; i < nx && nodes != nullptr; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const campoel& node = nodes[i][j][k];
        // Position among the material domains (0 for the surrounding material, N when not listed),
        // whichever domain the census met first.
        int position = material_position(node.domain);
        if (position < 0 || position > recipes_used) position = recipes_used;
        if (!(position > 0 && position <= recipes_used)) continue;
        const Sample_cl1& recipe = recipes[position - 1];
        const double u[3] = {switches[0] ? static_cast<float>(scale * node.ux) : 0.0,
                             switches[1] ? static_cast<float>(scale * node.uy) : 0.0,
                             switches[2] ? static_cast<float>(scale * node.uz) : 0.0};
        double shift[3] = {u[0], u[1], u[2]};
        if (cross_section) {
          shift[growth] = u[2];
          shift[across] = u[across];
          shift[2] = 0.0;
        }
        const double dx = shift[0], dy = shift[1], dz = shift[2];
        const double x = i * step[0], y = j * step[1], z = k * step[2];
        char site0[8], site1[8], sub0[8] = "xx", sub1[8] = "xx";
        recipe.site_element(site0, 0, 0);
        recipe.site_element(site1, 0, 1);
        float c0 = 0.0f, c1 = 0.0f;
        if (recipe.n_substitutions() > 0) {
          c0 = recipe.find_substitution(0, 0, sub0);
          c1 = recipe.find_substitution(0, 1, sub1);
        }
        const int number = static_cast<int>(made.size());
        std::printf("%d dom=%d atoms=%s %s\n", number, position - 1, site0, site1);
        const int parity = orientation == 0 ? j + k : orientation == 1 ? i + k : i + j;
        const bool even = parity % 2 == 0;
        const char* symbol = even ? site0 : site1;
        // Each site follows its own rule: a rule on site 1 alone substitutes site 1.
        const float c = even ? c0 : c1;
        if (c > 0.0f) {
          const double r = rand_uniform(0.0);
          if (r < c) symbol = even ? sub0 : sub1;
        }
        atom_ a;
        a.set_symbol(symbol);
        std::printf("%d z-> %f\n", number, z);
        std::printf("%d x-> %f\n", number, x);
        std::printf("%d y-> %f\n", number, y);
        a.z = z + dz;
        a.x = x + dx;
        a.y = y + dy;
        std::printf("%d z spost-> %f\n", number, a.z);
        std::printf("%d x spost-> %f\n", number, a.x);
        std::printf("%d y spost-> %f\n", number, a.y);
        made.push_back(a);
      }
  // Along the beam the box holds every atom made: a displacement that moves atoms of the first or
  // last layer beyond the grid would otherwise leave them out of every slice.
  for (const atom_& a : made) {
    if (a.z < box.lim[2]) {
      box.size[2] += box.lim[2] - (a.z - 0.0001);
      box.lim[2] = a.z - 0.0001;
    }
    if (a.z >= box.lim[2] + box.size[2]) box.size[2] = a.z - box.lim[2] + 0.0001;
  }
  supercell.atoms = std::move(made);
  supercell.set_geom(box);
}
