// SPDX-License-Identifier: GPL-3.0-or-later
// One intensity maximum with its position and fit parameters: construction and release.
#include "analysis/maximas.h"

maximas::maximas() = default;
maximas::~maximas() = default;
