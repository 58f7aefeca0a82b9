// SPDX-License-Identifier: GPL-3.0-or-later
// Running programs with posix_spawn and an argument vector.
#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// ---- stop signals while a program runs
// A logout, a session manager or `kill` ends the window with SIGTERM, SIGHUP or SIGINT. A program it
// waits for would go on as an orphan and write its results into the folder long after; so the
// window ends that program first (asks, then forces after a grace time) and only then ends itself
// by the same signal. Everything here runs inside a signal handler: plain system calls only.

volatile sig_atomic_t running_pid = 0;
// "<program>" as the console names it, prepared before the program starts.
char running_name[256] = {0};
std::size_t running_name_length = 0;

void say(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void say(const char* text) { say(text, std::strlen(text)); }

// True once pid has ended (reaped here, or already reaped by the waiting thread).
bool ended_within(pid_t pid, int milliseconds) {
  for (int waited = 0;; waited += 20) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) return true;
    if (waited >= milliseconds) return false;
    const timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// How long a program has to end after SIGTERM before it is killed.
constexpr int stop_grace_ms = 3000;

void end_running_program_and_exit(int signal_number) {
  const int saved_errno = errno;
  const pid_t pid = running_pid;
  if (pid > 0) {
    running_pid = 0;
    say("the workbench is being closed: ending ");
    say(running_name, running_name_length);
    say(" first\n");
    ::kill(pid, SIGTERM);
    if (!ended_within(pid, stop_grace_ms)) {
      ::kill(pid, SIGKILL);
      ended_within(pid, stop_grace_ms);
    }
    say(running_name, running_name_length);
    say(" ended; its results were not written\n");
  }
  errno = saved_errno;
  // Leave by the signal itself, as the default action would have.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs the handler for each stop signal that is not ignored (a caller started under nohup keeps
// ignoring SIGHUP); once per process.
void answer_stop_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (old.sa_handler != SIG_DFL) continue;  // someone else answers it already
    struct sigaction act {};
    act.sa_handler = end_running_program_and_exit;
    sigemptyset(&act.sa_mask);
    for (const int other : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&act.sa_mask, other);
    act.sa_flags = SA_RESTART;
    ::sigaction(number, &act, nullptr);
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
  answer_stop_signals();
  {
    const std::string name = std::filesystem::path(path).filename().string();
    running_name_length = std::min(name.size(), sizeof running_name - 1);
    std::memcpy(running_name, name.data(), running_name_length);
  }
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, path.c_str(), &res.actions, nullptr, argv.data(), environ);
  if (err != 0) {
    std::printf("cannot run %s: %s\n", path.c_str(), std::strerror(err));
    std::fflush(stdout);
    return run_spawn_failed;
  }
  int status = 0;
  pid_t got = -1;
  running_pid = pid;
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
    running_pid = 0;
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

int running_program_pid() { return running_pid; }

namespace {

// Answer files and commands may name a program with ".exe" (in any case, as Windows reads it); the
// programs here are built without it.
std::string without_exe(const std::string& name) {
  if (name.size() <= 4) return name;
  return strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0 ? name.substr(0, name.size() - 4) : name;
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
