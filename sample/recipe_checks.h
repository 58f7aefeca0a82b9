// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of a layered sample recipe before it is converted, and why the last recipe file was refused.
#pragma once

#include <string>

class Sample_cl1;

// The first site of the recipe whose symbol names no element ("xx" is an empty site), as
// "cell type i, site j: \"Qq\" is not an element symbol"; empty when every site is known.
std::string recipe_unknown_symbol(const Sample_cl1& recipe);

// Why the last Sample_cl1::read_file refused its file (empty after a read that succeeded).
const std::string& recipe_read_failure();
