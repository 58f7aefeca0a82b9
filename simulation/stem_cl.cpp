// SPDX-License-Identifier: GPL-3.0-or-later
// STEM scan driver: construction and release.
#include "simulation/stem_cl.h"

stem_cl::stem_cl() = default;
stem_cl::~stem_cl() = default;
