// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a web page in the user's browser.
#include "platform/os/browser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/environment.h"

extern char** environ;

namespace os {

std::string project_page_url() { return getenv_or("MARVITEL_PROJECT_URL", ""); }

namespace {

// xdg-open from the system's own folders, never through a PATH search.
std::string find_xdg_open() {
  for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return std::string();
}

int reap_and_status(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool open_url_with(const std::string& launcher, const std::string& url, bool wait) {
  if (url.empty()) {
    std::printf("no web address is set\n");
    return false;
  }
  if (launcher.empty() || ::access(launcher.c_str(), X_OK) != 0) {
    std::printf("cannot open %s: xdg-open is not installed\n", url.c_str());
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(launcher.c_str()), const_cast<char*>(url.c_str()), nullptr};
  std::fflush(stdout);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    std::printf("cannot open %s: %s\n", url.c_str(), std::strerror(err));
    return false;
  }
  if (wait) return reap_and_status(pid) == 0;
  // The browser may stay attached for long; reap it in the background so no zombie is left.
  std::thread([pid] { reap_and_status(pid); }).detach();
  return true;
}

bool open_url(const std::string& url) { return open_url_with(find_xdg_open(), url, false); }

}  // namespace os
