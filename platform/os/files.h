// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange files in the current folder: delete, copy, wildcard delete; showing the current folder.
#pragma once

#include <string>

namespace os {

// Removes the named file; folders are never removed. Returns true when it was removed,
// false when it did not exist or could not be removed (nothing printed: deleting a file that
// is not there is the normal case before a run).
bool remove_file(const std::string& name);

// Copies from to to, replacing to. Returns false, after printing the reason, on failure.
bool copy_file(const std::string& from, const std::string& to);

// Removes the regular files of the current folder whose names match pattern ('*' any run,
// '?' one character; letters match regardless of case, as exchange-file names do on the
// platform the names come from). A pattern holding a separator or "..", or naming nothing
// to match, removes nothing and returns -1. Returns the number of files removed.
int remove_matching(const std::string& pattern);

// True when name matches pattern ('*', '?', letters regardless of case).
bool wildcard_match(const std::string& pattern, const std::string& name);

// The current folder, and the same printed on a line of its own.
std::string current_folder();
void print_current_folder();

}  // namespace os
