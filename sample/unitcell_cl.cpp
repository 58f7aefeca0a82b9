// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal unit cell: construction and release.
#include "sample/unitcell_cl.h"

unitcell_cl::unitcell_cl() = default;
unitcell_cl::~unitcell_cl() = default;
