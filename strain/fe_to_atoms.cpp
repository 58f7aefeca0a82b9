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
  // Each component moves the atoms along the axis the grid says it lies along (component_axes):
  // a plane solution's growth displacement uz along its growth axis, a screw dislocation's uz
  // along z; a component that holds no displacement of the model moves nothing.
  int meaning[3];
  component_axes(meaning);
  static const char* const component_names[3] = {"ux", "uy", "uz"};
  static const char* const axis_names[3] = {"x", "y", "z"};
  for (int c = 0; c < 3; c++) {
    if (!switches[c]) continue;
    if (meaning[c] < 0)
      std::printf("%s moves nothing: it holds no displacement of this grid's model\n", component_names[c]);
    else if (meaning[c] != c)
      std::printf("%s moves the atoms along %s\n", component_names[c], axis_names[meaning[c]]);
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
        double shift[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < 3; c++)
          if (meaning[c] >= 0) shift[meaning[c]] += u[c];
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
