// SPDX-License-Identifier: GPL-3.0-or-later
// The one HTTP request of the program: a GET of a short text (the latest version's label).
#pragma once

#include <cstddef>
#include <string>

namespace os {

// The address of the version text: the setting MARVITEL_VERSION_URL, empty when unset.
std::string version_url();

// GETs url (http or https only) and puts at most max_bytes of the body in body; a longer
// body is cut there. Gives up after timeout_seconds. An empty url makes no request. Returns
// true on a successful answer (status below 400); on failure body is empty.
bool http_get(const std::string& url, std::size_t max_bytes, long timeout_seconds, std::string& body);

}  // namespace os
