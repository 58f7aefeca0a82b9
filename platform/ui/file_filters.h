// SPDX-License-Identifier: GPL-3.0-or-later
// The extension a file dialog's filter entry names, which a saved name without one receives
// (OpenDialog::with_default_ext uses it before DefaultExt).
#pragma once

#include <string>

namespace ui {

// The extension named by the first pattern of entry `index` (1-based) of a "text|pattern|..."
// filter: "tif" for "*.tif;*.TIF"; "" for "*.*", "*", a pattern with wildcards in its extension,
// or an index outside the filter.
std::string filter_extension(const std::string& filter, int index);

}  // namespace ui
