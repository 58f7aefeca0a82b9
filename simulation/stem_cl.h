// SPDX-License-Identifier: GPL-3.0-or-later
// STEM scan driver kept by the main window; holds the two profiles of the last scan.
// The scan itself is added with the STEM commands.
#pragma once

#include "profile/profili.h"

class stem_cl {
 public:
  stem_cl();
  ~stem_cl();
  stem_cl(const stem_cl&) = delete;
  stem_cl& operator=(const stem_cl&) = delete;

  profili profile1, profile2;
};
