// SPDX-License-Identifier: GPL-3.0-or-later
// Work arrays of the Hankel sums; they live in the profile-analysis state.
#include "profiletools/hankel.h"

#include <algorithm>
#include <cstddef>

#include "foundation/access_record.h"
#include "profiletools/profile_analysis.h"

namespace {
// Beyond any useful sampling (a probe sum of a million Bessel terms); keeps a typed size from
// asking for gigabytes.
constexpr int kMaxSamples = 1 << 20;
}  // namespace

hankel_work_arrays& hankel_arrays() { return profile_analysis_state().hankel; }

int alloc_hankel_arrays(int nr, int nk, int area) {
  nr = std::clamp(nr, 3, kMaxSamples);
  nk = std::clamp(nk, 3, kMaxSamples);
  hankel_work_arrays& a = hankel_arrays();
  a.rcount = nr;
  a.kcount = nk;
  a.area = area;
  const auto kn = static_cast<std::size_t>(nk) + 2, rn = static_cast<std::size_t>(nr) + 2;
  a.k.assign(kn, 0.0);
  a.wave.assign(kn, std::complex<double>(0.0, 0.0));
  a.radius.assign(rn, 0.0);
  a.value.assign(rn, 0.0);
  profile_analysis_state().bessel_cache.clear();
  return area;
}

// The sizes come from the main window's options (alloc_hankel_arrays at start and on Options >
// Ok): reading them reads the options.
int hankel_nr() {
  access_record::options(false);
  return hankel_arrays().rcount;
}
int hankel_nk() {
  access_record::options(false);
  return hankel_arrays().kcount;
}
int hankel_area() {
  access_record::options(false);
  return hankel_arrays().area;
}
