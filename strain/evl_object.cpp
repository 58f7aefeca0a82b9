// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement grid of a finite-element model: construction and release.
#include "strain/evl_object.h"

evl_object::evl_object() = default;
evl_object::~evl_object() = default;
