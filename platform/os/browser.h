// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a web page in the user's browser (xdg-open, spawned without a shell).
#pragma once

#include <string>

namespace os {

// The address of the project's web page: the setting MARVITEL_PROJECT_URL, empty when unset.
std::string project_page_url();

// Opens url with xdg-open, passed as one argument; does not wait for the browser. Returns false,
// after printing why, when the url is empty or xdg-open is missing or cannot start.
bool open_url(const std::string& url);

// Starts launcher with url as its only argument and standard input from /dev/null; waits for it
// when wait is true (then the result is its exit status being 0). Used by open_url.
bool open_url_with(const std::string& launcher, const std::string& url, bool wait);

}  // namespace os
