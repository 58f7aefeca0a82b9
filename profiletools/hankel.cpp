// SPDX-License-Identifier: GPL-3.0-or-later
// Work arrays of the Hankel transforms of the profile analysis.
#include "profiletools/hankel.h"

#include <cstddef>
#include <vector>

namespace {

struct hankel_arrays {
  int nr = 0, nk = 0, area = 0;
  std::vector<double> k_values, k_work, r_values;
  std::vector<hankel_pair> r_pairs;
};

hankel_arrays& arrays() {
  static hankel_arrays a;
  return a;
}

}  // namespace

void alloc_hankel_arrays(int nr, int nk, int area) {
  if (nr < 0) nr = 0;
  if (nk < 0) nk = 0;
  hankel_arrays& a = arrays();
  a.nr = nr;
  a.nk = nk;
  a.area = area;
  a.k_values.assign(static_cast<std::size_t>(nk) + 2, 0.0);
  a.k_work.assign(static_cast<std::size_t>(nk) + 2, 0.0);
  a.r_values.assign(static_cast<std::size_t>(nr) + 2, 0.0);
  a.r_pairs.assign(static_cast<std::size_t>(nr) + 2, hankel_pair{});
}

int hankel_nr() { return arrays().nr; }
int hankel_nk() { return arrays().nk; }
int hankel_area() { return arrays().area; }

double* hankel_k_values() { return arrays().k_values.empty() ? nullptr : arrays().k_values.data(); }
double* hankel_k_work() { return arrays().k_work.empty() ? nullptr : arrays().k_work.data(); }
double* hankel_r_values() { return arrays().r_values.empty() ? nullptr : arrays().r_values.data(); }
hankel_pair* hankel_r_pairs() { return arrays().r_pairs.empty() ? nullptr : arrays().r_pairs.data(); }
