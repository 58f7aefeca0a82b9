// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file can be read, and the lookup of data files: the current folder, then DOZERU.
#pragma once

#include <string>

// True when path opens for reading. Otherwise forms "file %s not found" and, when show is 1,
// shows it in a message box with the caption "guarda"; returns false.
bool check_file(const char* path, int show);
// As check_file, but a file that does not open as given is tried in the DOZERU folder.
// The message names the path as given.
bool check_data_file(const char* path, int show);
// The path under which a data file opens: name as given, else DOZERU / name; empty when
// neither opens (or DOZERU is unset).
std::string find_data_file(const std::string& name);
// DOZERU / name (name alone when DOZERU is unset): where the suite's own files are read.
std::string dozeru_path(const std::string& name);
