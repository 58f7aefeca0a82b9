// SPDX-License-Identifier: GPL-3.0-or-later
// Running programs with posix_spawn and an argument vector.
#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os/environment.h"

extern char** environ;

namespace os {

namespace {

std::function<void()>& wait_hook() {
  static std::function<void()> hook;
  return hook;
}

RunWatcher& run_watcher() {
  static RunWatcher watcher;
  return watcher;
}

// The program being waited for on this thread: a hook that asks for another one is refused.
thread_local std::string waited_program;

// Waits for pid; with a wait hook, calls it at least every 40 ms until the program ends. The wait
// between calls ends as soon as the program does (a process descriptor, where the system has one).
pid_t wait_for(pid_t pid, int& status) {
  const std::function<void()> hook = wait_hook();
  const std::function<void()> turned = run_watcher().turned;
  int exit_fd = -1;
#ifdef SYS_pidfd_open
  if (hook) exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, hook ? WNOHANG : 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != 0) {
      if (exit_fd >= 0) ::close(exit_fd);
      return got;
    }
    hook();
    if (turned) turned();
    pollfd ended{exit_fd, POLLIN, 0};
    ::poll(exit_fd >= 0 ? &ended : nullptr, exit_fd >= 0 ? 1 : 0, 40);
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
  if (!waited_program.empty()) {
    std::printf("cannot run %s: %s is still running\n", path.c_str(), waited_program.c_str());
    std::fflush(stdout);
    return run_busy;
  }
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
  pid_t got = -1;
  {
    struct Waiting {
      explicit Waiting(const std::string& program) {
        waited_program = std::filesystem::path(program).filename().string();
      }
      ~Waiting() {
        // The watcher is told while the program still counts as running: a command it restores
        // settings for has not gone on yet.
        const RunWatcher watcher = run_watcher();
        if (watcher.ended) watcher.ended();
        waited_program.clear();
      }
    } waiting(path);
    if (const std::function<void()> started = run_watcher().started) started();
    got = wait_for(pid, status);
  }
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

void set_run_watcher(RunWatcher watcher) { run_watcher() = std::move(watcher); }

const std::string& running_program() { return waited_program; }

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
