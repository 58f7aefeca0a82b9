// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the point-list and grid readers: a whole file read at once, and the refusal message.
#pragma once

#include <string>

namespace strain_files {

// The whole file into text; false when it cannot be opened or is longer than max_bytes.
bool read_text(const char* path, std::string& text, long long max_bytes);
// Shows "cannot read <path>: <reason>" (caption "guarda") and returns -1.
int refuse(const char* path, const std::string& reason);

}  // namespace strain_files
