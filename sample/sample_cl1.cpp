// SPDX-License-Identifier: GPL-3.0-or-later
// Layered strained sample recipe: construction and release.
#include "sample/sample_cl1.h"

Sample_cl1::Sample_cl1() = default;
Sample_cl1::~Sample_cl1() = default;
