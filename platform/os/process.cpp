// SPDX-License-Identifier: GPL-3.0-or-later
// Running programs with posix_spawn and an argument vector.
#include "platform/os/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/environment.h"

extern char** environ;

namespace os {

namespace {

std::function<void()>& wait_hook() {
  static std::function<void()> hook;
  return hook;
}

// Waits for pid; with a wait hook, polls every 30 ms and calls the hook between polls.
pid_t wait_for(pid_t pid, int& status) {
  const std::function<void()> hook = wait_hook();
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, hook ? WNOHANG : 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != 0) return got;
    hook();
    ::poll(nullptr, 0, 30);
  }
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Closes a descriptor and frees spawn attributes however run_program leaves.
struct SpawnResources {
  posix_spawn_file_actions_t actions;
  int input_fd = -1;
  int output_fd = -1;
  SpawnResources() { posix_spawn_file_actions_init(&actions); }
  ~SpawnResources() {
    posix_spawn_file_actions_destroy(&actions);
    if (input_fd >= 0) ::close(input_fd);
    if (output_fd >= 0) ::close(output_fd);
  }
};

}  // namespace

int run_program(const std::string& path, const std::vector<std::string>& args, const std::string& stdin_file,
                const std::string& stdout_file) {
  if (!is_executable_file(path)) {
    std::printf("cannot run %s: no such program\n", path.c_str());
    std::fflush(stdout);
    return run_no_program;
  }
  SpawnResources res;
  if (!stdin_file.empty()) {
    struct stat st {};
    res.input_fd = ::open(stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (res.input_fd < 0 || ::fstat(res.input_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      std::printf("cannot run %s: cannot read its input file %s\n", path.c_str(), stdin_file.c_str());
      std::fflush(stdout);
      return run_no_input;
    }
    posix_spawn_file_actions_adddup2(&res.actions, res.input_fd, STDIN_FILENO);
  }
  if (!stdout_file.empty()) {
    struct stat st {};
    res.output_fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (res.output_fd < 0 || ::fstat(res.output_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::printf("cannot run %s: cannot write its output file %s\n", path.c_str(), stdout_file.c_str());
      std::fflush(stdout);
      return run_no_output;
    }
    posix_spawn_file_actions_adddup2(&res.actions, res.output_fd, STDOUT_FILENO);
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child writes to the same console: what we printed so far must come first.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, path.c_str(), &res.actions, nullptr, argv.data(), environ);
  if (err != 0) {
    std::printf("cannot run %s: %s\n", path.c_str(), std::strerror(err));
    std::fflush(stdout);
    return run_spawn_failed;
  }
  int status = 0;
  const pid_t got = wait_for(pid, status);
  if (got != pid) {
    std::printf("cannot wait for %s: %s\n", path.c_str(), std::strerror(errno));
    std::fflush(stdout);
    return run_wait_failed;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    std::printf("%s ended by signal %d\n", path.c_str(), WTERMSIG(status));
    std::fflush(stdout);
    return 128 + WTERMSIG(status);
  }
  return run_wait_failed;
}

void set_wait_hook(std::function<void()> hook) { wait_hook() = std::move(hook); }

namespace {

// Answer files and commands may name a program with ".exe"; the programs here are built without it.
std::string without_exe(const std::string& name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) return name.substr(0, name.size() - 4);
  return name;
}

std::string in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return (std::filesystem::path(folder) / name).string();
}

// name in folder, or the same without ".exe" when only that one exists.
std::string locate(const std::string& folder, const std::string& name) {
  const std::string as_given = in_folder(folder, name);
  if (is_executable_file(as_given)) return as_given;
  const std::string bare = in_folder(folder, without_exe(name));
  if (bare != as_given && is_executable_file(bare)) return bare;
  return as_given;
}

}  // namespace

std::string suite_program_path(const std::string& name) { return locate(getenv_or("DOZERU", ""), name); }

std::string sibling_tool_path(const std::string& name) {
  const std::string local = locate(".", name);
  if (is_executable_file(local)) return local;
  return suite_program_path(name);
}

}  // namespace os
