// SPDX-License-Identifier: GPL-3.0-or-later
// List of intensity maxima with their lattice links: construction and release.
#include "analysis/max_list.h"

max_list::max_list() = default;
max_list::~max_list() = default;
