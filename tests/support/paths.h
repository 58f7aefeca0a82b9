// SPDX-License-Identifier: GPL-3.0-or-later
// Folders the tests read from: our fixtures, the built suite, and the shared real files.
#pragma once

#include <string>

namespace testpaths {
inline std::string fixtures(const std::string& name) { return std::string(MARVITEL_FIXTURES_DIR) + "/" + name; }
inline std::string suite(const std::string& name) { return std::string(MARVITEL_SUITE_DIR) + "/" + name; }
inline std::string shared(const std::string& name) { return std::string(MARVITEL_SHARED_DIR) + "/" + name; }
}  // namespace testpaths
