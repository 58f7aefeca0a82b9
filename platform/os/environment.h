// SPDX-License-Identifier: GPL-3.0-or-later
// Environment variables, and the user's persistent variables that "setx" stored for later runs.
// The store is $XDG_CONFIG_HOME/marvitel/environment (default ~/.config/...), one NAME=value line each.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace os {

// The value of the environment variable name, or fallback when it is not set.
std::string getenv_or(const char* name, const std::string& fallback);

// The user's settings folder: $XDG_CONFIG_HOME/marvitel when that is an absolute path,
// else $HOME/.config/marvitel; empty when neither is known.
std::filesystem::path user_settings_folder();
// The file of persistent variables inside it.
std::filesystem::path user_environment_file();

// The stored NAME=value pairs in file order (empty when the file does not exist).
std::vector<std::pair<std::string, std::string>> read_user_environment();

// Stores value under name for later runs, replacing an earlier value of name; the running
// environment is not changed. A name that is empty or holds '=', and a name or value holding
// a line end, are refused. Returns 0 on success, else -1 after printing the reason.
int setx(const std::string& name, const std::string& value);

// Exports each stored variable that the environment does not already set; returns how many.
int load_user_environment();

}  // namespace os
