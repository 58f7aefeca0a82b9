// SPDX-License-Identifier: GPL-3.0-or-later
// The build label shown in the about box.
#include "foundation/build_info.h"

#include <cstdio>

int debug_build_flag() {
  std::printf("try");
  std::printf("Debug version");
  return 0;
}
