// SPDX-License-Identifier: GPL-3.0-or-later
// Ball model of the supercell: construction and release.
#include "sample/modello.h"

modello::modello() = default;
modello::~modello() = default;
