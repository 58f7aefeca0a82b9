// SPDX-License-Identifier: GPL-3.0-or-later
// remotescript N: the remote script of the STEM_2 thermal runs. It does the driver's work (the
// average over N configurations of "stem_th") as one MPI job and leaves "detected.tif" (and
// "detected.cub") in the working folder:
//   - removes a stale "detected.tif" and "detected.cub", checks N, that the working folder can be
//     written, and "stem_th" (with the entries' "potKt.sc") as the driver does;
//   - starts mpirun (no shell, in a process group of its own, standard error read through this
//     program) with the worker "stemworker" of this program's folder on the hosts of the file
//     named by MARVITEL_MPI_HOSTFILE (unset: this machine only), with MARVITEL_MPI_RANKS processes
//     (unset: the host file's slots, or the cores of this machine); the working folder must be the
//     same path on every host (a shared file system). ssh gets a connect timeout
//     (MARVITEL_MPI_CONNECT_TIMEOUT, seconds, default 30) and batch mode, so a dead host ends the
//     start-up; ssh's line about it is turned into one naming the host;
//   - the ranks write their results under temporary names, and only this program publishes them
//     as "detected.tif"/"detected.cub", after mpirun has exited 0; on any failure the temporary
//     files are removed, so no result can appear after a failure was reported;
//   - SIGINT, SIGTERM and SIGHUP are passed on to mpirun, which ends its ranks; after a bounded
//     wait the rest of the job is killed. This program is the reaper of the job's orphans (a rank
//     whose mpirun died is reparented here), so no process of the job outlives it;
//   - without mpirun (or without the worker) runs the same work in this process and says so.
// mpirun is looked up on PATH only: that is where an Open MPI of the system or of a cluster's
// module sets it, and its remote daemons are found the same way; it is the one program this
// script looks up on PATH.
// Exit statuses are the suite's (1 bad answers or N, 2 a missing or inconsistent input file, 4 no
// result: a failed, interrupted or unreachable job, or a folder that cannot be written); on any
// failure no "detected.tif" is left.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "suite/common/answers.h"
#include "suite/common/mpi_launch.h"
#include "suite/common/stem_job.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

const char* const kResults[] = {"detected.tif", "detected.cub", "detected.tif.part", "detected.cub.part"};

// How long mpirun has to end its ranks after a forwarded signal before the job is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);

// Removes the results, and the temporary ones of an earlier job whose script was killed outright.
void remove_results() {
  std::error_code ec;
  for (const char* name : kResults) fs::remove(name, ec);
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("detected.tif.job", 0) == 0 || name.rfind("detected.cub.job", 0) == 0) stale.push_back(entry.path());
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

// The ranks' temporary results (and the ".part" files their writer makes on the way).
struct temporaries {
  std::vector<std::string> names;
  void remove() const {
    std::error_code ec;
    for (const std::string& name : names) {
      fs::remove(name, ec);
      fs::remove(name + ".part", ec);
    }
  }
};

// The worker beside this program.
std::string find_worker() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  const fs::path worker = self.parent_path() / "stemworker";
  if (!fs::is_regular_file(worker, ec) || ::access(worker.c_str(), X_OK) != 0) return "";
  return worker.string();
}

// The driver's loop in this process.
int run_here(suite::stem_job& job, int configurations) {
  int threads = 1;
  if (const char* t = std::getenv("MARVITEL_SUITE_THREADS"); t != nullptr && std::atoi(t) > 0)
    threads = std::min(std::atoi(t), 256);
  job.set_seed(suite::run_seed());
  const suite::scan_sums sums = job.run_all(configurations, threads);
  job.write_results(sums, configurations, "detected.tif", "detected.cub");
  return 0;
}

// Refuses a working folder where the results cannot be written, before any work: `probe` is
// created there and removed.
void check_folder_writable(const std::string& probe) {
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return;
  }
  const int error = errno;
  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  std::string reason = "the working folder " + folder + " cannot be written (" + std::strerror(error) + ")";
  if (fs::exists("detected.tif", ec)) reason += "; its old detected.tif is not a result of this run";
  suite::fail(suite::not_written, reason);
}

// ---- the job's processes

int signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// Catches the stop signals (those not ignored when this program started: a caller that ignores
// SIGHUP, as nohup does, keeps it ignored) and SIGCHLD, which only wakes the wait; a closed
// standard error (SIGPIPE) is left to the writes.
void catch_signals() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) suite::fail(suite::not_written, "no pipe for the signals");
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    struct sigaction old {};
    ::sigaction(number, nullptr, &old);
    if (number != SIGCHLD && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

const char* signal_name(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// Every process whose parent chain leads to `root` (not root itself), from the process table.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t name_end = line.rfind(')');  // the command name may hold blanks and parentheses
      if (name_end == std::string::npos) continue;
      char state = 0;
      long parent = 0;
      if (std::sscanf(line.c_str() + name_end + 1, " %c %ld", &state, &parent) != 2) continue;
      children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> open = {root};
  while (!open.empty()) {
    const pid_t parent = open.back();
    open.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      open.push_back(it->second);
    }
  }
  return found;
}

// mpirun with its standard error on a pipe to this program.
struct launcher {
  pid_t pid = -1;
  int error_fd = -1;  // read end; -1 once closed
};

launcher start_mpirun(const std::string& mpirun, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) suite::fail(suite::not_written, "no pipe for mpirun's messages");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: the whole job can be ended at once, and a terminal's Ctrl-C reaches it
  // only through this program.
  // SIGPIPE is ignored here (a closed standard error must not end this program before the job),
  // but not in the job.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(mpirun.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  launcher job;
  const int error = ::posix_spawn(&job.pid, mpirun.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    suite::fail(suite::not_written, "cannot start " + mpirun + ": " + std::strerror(error));
  }
  job.error_fd = pipe_fds[0];
  ::fcntl(job.error_fd, F_SETFL, O_NONBLOCK);
  return job;
}

// Passes mpirun's standard error on line by line, noting the first host that ssh could not reach.
struct error_relay {
  std::string pending, host;
  bool timed_out = false;

  void line(const std::string& text) {
    const std::string out = text + "\n";
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(STDERR_FILENO, out.data() + at, out.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    std::string name;
    bool late = false;
    if (host.empty() && suite::unreachable_host(text, name, late)) host = name, timed_out = late;
  }
  // Reads what is there; false at the end of the stream.
  bool read(int fd) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (n == 0) {
        flush();
        return false;
      }
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        line(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }
  void flush() {
    if (!pending.empty()) line(pending);
    pending.clear();
  }
};

// Kills whatever is left of the job (mpirun's group, and every process below this program: the
// orphans of a dead mpirun are reparented here) and reaps it all.
void end_job(pid_t group) {
  const auto deadline = clock_type::now() + std::chrono::seconds(5);
  for (;;) {
    ::kill(-group, SIGKILL);
    for (pid_t pid : descendants(::getpid())) ::kill(pid, SIGKILL);
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(-1, &status, WNOHANG)) > 0) {
    }
    if (got < 0 && errno == ECHILD) return;
    if (clock_type::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct job_outcome {
  int status = 0;       // mpirun's exit status, 128 + signal when a signal ended it
  int interrupted = 0;  // the stop signal this program received, 0 for none
  std::string host;     // a host ssh could not reach
  bool timed_out = false;
};

// Runs mpirun to its end, forwarding the stop signals; leaves no process of the job behind.
job_outcome run_job(const std::string& mpirun, const std::vector<std::string>& args) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  catch_signals();
  launcher job = start_mpirun(mpirun, args);
  error_relay relay;
  job_outcome outcome;
  bool killed = false;
  clock_type::time_point stop_by{};
  for (;;) {
    pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {job.error_fd, POLLIN, 0}};
    ::poll(fds, job.error_fd >= 0 ? 2 : 1, 50);
    unsigned char numbers[16];
    ssize_t n;
    while ((n = ::read(signal_pipe[0], numbers, sizeof numbers)) > 0)
      for (ssize_t k = 0; k < n; k++) {
        if (numbers[k] == SIGCHLD) continue;
        if (outcome.interrupted == 0) {
          // mpirun ends its ranks on these signals; it has kStopGrace to do so.
          outcome.interrupted = numbers[k];
          ::kill(job.pid, numbers[k]);
          stop_by = clock_type::now() + kStopGrace;
        } else if (!killed) {
          killed = true;  // asked twice: no more waiting
          end_job(job.pid);
        }
      }
    if (job.error_fd >= 0 && !relay.read(job.error_fd)) {
      ::close(job.error_fd);
      job.error_fd = -1;
    }
    int status = 0;
    const pid_t got = ::waitpid(job.pid, &status, WNOHANG);
    if (got == job.pid) {
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (got < 0 && errno != EINTR) {
      outcome.status = suite::not_written;
      break;
    }
    if (outcome.interrupted != 0 && !killed && clock_type::now() > stop_by) {
      killed = true;
      end_job(job.pid);
    }
  }
  end_job(job.pid);
  if (job.error_fd >= 0) {
    relay.read(job.error_fd);
    relay.flush();
    ::close(job.error_fd);
  }
  // A signal that came with mpirun's end still counts: the job did not run to its end unasked.
  unsigned char numbers[16];
  ssize_t n;
  while ((n = ::read(signal_pipe[0], numbers, sizeof numbers)) > 0)
    for (ssize_t k = 0; k < n && outcome.interrupted == 0; k++)
      if (numbers[k] != SIGCHLD) outcome.interrupted = numbers[k];
  outcome.host = relay.host;
  outcome.timed_out = relay.timed_out;
  return outcome;
}

// Renames a temporary result to its published name.
void publish(const std::string& from, const std::string& to, const temporaries& files) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    files.remove();
    suite::fail(suite::not_written, "the MPI job's " + to + " cannot be put in place: " + ec.message());
  }
}

int body(int argc, char** argv) {
  remove_results();  // whatever happens next, no stale result is left to be read
  const int configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  const std::string tag = ".job" + std::to_string(::getpid());  // the ranks' temporary results
  check_folder_writable("detected.tif" + tag);
  std::string text;
  if (!suite::read_whole_file("stem_th", text))
    suite::fail(suite::bad_input, "answer file stem_th missing in the current folder");
  suite::answers a("remotescript (stem_th)", text);
  suite::stem_job job("remotescript", a, true, true);

  const int asked = suite::process_count(std::getenv("MARVITEL_MPI_RANKS"), "MARVITEL_MPI_RANKS");
  const int timeout = suite::connect_timeout(std::getenv("MARVITEL_MPI_CONNECT_TIMEOUT"));
  const char* hostfile = std::getenv("MARVITEL_MPI_HOSTFILE");
  const bool hosts = hostfile != nullptr && *hostfile != '\0';
  if (hosts && !fs::is_regular_file(hostfile)) suite::fail(suite::bad_input, std::string("host file ") + hostfile + " missing");

  const std::string mpirun = suite::find_on_path(std::getenv("PATH"), "mpirun"), worker = find_worker();
  if (mpirun.empty() || worker.empty()) {
    std::printf("remotescript: %s, running the %d configurations in this process\n",
                mpirun.empty() ? "no mpirun on the PATH" : "no MPI worker (stemworker) beside this program", configurations);
    return run_here(job, configurations);
  }

  // Ranks beyond the configurations x rows would have nothing to do.
  const long long units = static_cast<long long>(configurations) * job.rows();
  int ranks = asked;
  if (ranks == 0 && !hosts) ranks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (ranks > units) ranks = static_cast<int>(units);

  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  if (ec) suite::fail(suite::bad_input, "the working folder cannot be named");
  const bool line_scan = job.request().line_scan;
  const std::string result = line_scan ? job.request().output : "detected.tif";
  temporaries files;
  files.names = {result + tag};
  if (!line_scan) files.names.push_back("detected.cub" + tag);

  suite::mpi_job mpi;
  if (hosts) {
    mpi.hostfile = hostfile;
    mpi.rsh_args = suite::rsh_arguments(std::getenv("OMPI_MCA_plm_rsh_args"), std::getenv("OMPI_MCA_plm_rsh_agent"), timeout);
  }
  mpi.ranks = ranks;
  mpi.folder = folder;
  mpi.worker = worker;
  mpi.configurations = configurations;
  mpi.forwarded = suite::worker_variables();
  mpi.outputs = files.names;

  const std::string where = hosts ? std::string("the hosts of ") + hostfile : "this machine";
  const std::string count = ranks > 0 ? std::to_string(ranks) : "the host file's";
  std::printf("remotescript: %d configurations on %s ranks on %s\n", configurations, count.c_str(), where.c_str());
  const job_outcome outcome = run_job(mpirun, suite::mpirun_arguments(mpi));
  std::fflush(stdout);
  if (outcome.interrupted != 0 || outcome.status != 0) files.remove();
  if (outcome.interrupted != 0)
    suite::fail(suite::not_written, std::string("interrupted by ") + signal_name(outcome.interrupted) +
                                        ": the MPI job was ended, no result written");
  if (outcome.status != 0) {
    const std::string how = outcome.status > 128 && outcome.status < 128 + 65
                                ? "mpirun ended by signal " + std::to_string(outcome.status - 128)
                                : "mpirun exit status " + std::to_string(outcome.status);
    if (!outcome.host.empty())
      suite::fail(suite::not_written, "host " + outcome.host +
                                          (outcome.timed_out ? " did not answer within " + std::to_string(timeout) + " s"
                                                             : " cannot be reached by ssh") +
                                          ": the MPI job did not start (" + how + ")");
    // The worker's statuses for files and results pass through. The answers were checked here, so
    // a 1 is mpirun's own failure (no hosts, refused to start), as is any other status or a rank
    // killed: a result not written.
    const int code = outcome.status >= suite::bad_input && outcome.status <= suite::not_written ? outcome.status
                                                                                                : suite::not_written;
    suite::fail(code, "the MPI job failed (" + how + ")");
  }
  if (!fs::is_regular_file(files.names[0])) {
    files.remove();
    suite::fail(suite::not_written, "the MPI job wrote no " + result);
  }
  // The cube first: once "detected.tif" is there, everything is.
  if (!line_scan && fs::is_regular_file(files.names[1])) publish(files.names[1], "detected.cub", files);
  publish(files.names[0], result, files);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return suite::run_main("remotescript", body, argc, argv); }
