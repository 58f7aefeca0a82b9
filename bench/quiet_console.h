// SPDX-License-Identifier: GPL-3.0-or-later
// Sends the console to /dev/null while it lives, so engines that print progress do not time their
// output in a benchmark.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class quiet_console {
 public:
  quiet_console() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~quiet_console() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  quiet_console(const quiet_console&) = delete;
  quiet_console& operator=(const quiet_console&) = delete;

 private:
  int saved_;
};
