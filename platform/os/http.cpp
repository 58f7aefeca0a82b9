// SPDX-License-Identifier: GPL-3.0-or-later
// The GET of the version text through libcurl.
#include "platform/os/http.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/os/environment.h"

namespace os {

std::string version_url() { return getenv_or("MARVITEL_VERSION_URL", ""); }

namespace {

// cut marks a body stopped at limit, so the write error that stopping causes still counts as
// success.
struct Sink {
  std::string* body;
  std::size_t limit;
  bool cut = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Never underflows: body starts empty and each call appends at most room. Example: limit 100,
  // body 90, chunk 30 appends 10 and returns 0.
  const std::size_t room = sink->limit - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    sink->cut = true;
    return 0;  // stops the transfer: the rest is not wanted
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

bool http_get(const std::string& url, std::size_t max_bytes, long timeout_seconds, std::string& body) {
  body.clear();
  if (url.empty()) return false;
  static std::once_flag init;
  // libcurl's global setup runs once per process, thread-safely, before the first handle.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;

  Sink sink{&body, max_bytes};
  curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Both the first request and any of the at most 3 redirects are kept to http and https.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Status 400 or above makes perform fail, so an error page is never taken as the version text.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  const bool ok = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.cut);
  // A failed transfer's partial body is discarded.
  if (!ok) body.clear();
  return ok;
}

}  // namespace os
