// SPDX-License-Identifier: GPL-3.0-or-later
// remotescript N: the remote script of the STEM_2 thermal runs. It does the driver's work (the
// average over N configurations of "stem_th") as one MPI job and leaves "detected.tif" (and
// "detected.cub") in the working folder:
//   - removes a stale "detected.tif" and "detected.cub" (and a line scan's old result file), checks
//     N, that the working folder can be written, and "stem_th" (with the entries' "potKt.sc") as
//     the driver does; an old result that cannot be removed (an immutable file, another user's
//     file in a sticky folder) is refused before any work, as it is not a result of this run;
//   - starts mpirun (no shell, in a process group of its own, standard error read through this
//     program) with the worker "stemworker" of this program's folder on the hosts of the file
//     named by MARVITEL_MPI_HOSTFILE (unset: this machine only), with MARVITEL_MPI_RANKS processes
//     (unset: the host file's slots, or the cores of this machine; without a host file the job
//     stays here even inside a batch scheduler's allocation); the working folder must be the same
//     path on every host (a shared file system). ssh gets a connect timeout
//     (MARVITEL_MPI_CONNECT_TIMEOUT, seconds, default 30) and batch mode, so a dead host ends the
//     start-up; ssh's line about it is turned into one naming the host;
//   - the ranks write their results under temporary names, and only this program publishes them
//     as "detected.tif"/"detected.cub", after mpirun has exited 0, the cube first and the image
//     last (an image that cannot be put in place takes the new cube away again); on any failure the
//     temporary files are removed, so no result can appear after a failure was reported;
//   - SIGINT, SIGTERM and SIGHUP are passed on to mpirun, which ends its ranks; after a bounded
//     wait the rest of the job is killed. This program is the reaper of the job's orphans (a rank
//     whose mpirun died is reparented here), so no process of the job outlives it. An mpirun that
//     has reported the job's failure but does not exit (Open MPI's can hang in its teardown after a
//     rank died) is ended after a bounded wait too, and its report is quoted;
//   - without mpirun (or without the worker) runs the same work in this process and says so; it
//     writes under the temporary names too and publishes the same way, and a stop signal removes
//     them and ends the run with no result.
// mpirun is looked up on PATH only: that is where an Open MPI of the system or of a cluster's
// module sets it, and its remote daemons are found the same way; it is the one program this
// script looks up on PATH.
// Exit statuses are the suite's (1 bad answers or N, 2 a missing or inconsistent input file, 4 no
// result: a failed, interrupted or unreachable job, a folder that cannot be written or an old
// result that cannot be removed); on any failure no result is left, old or new.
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
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/mpi_launch.h"
#include "suite/common/stem_job.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

// How long mpirun has to end its ranks after a forwarded signal before the job is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);
// How long mpirun has to exit once it has reported the job's failure (Open MPI's mpirun can hang
// in its own teardown after a rank died) before the job is killed.
constexpr auto kExitGrace = std::chrono::seconds(5);

// An old result that could not be removed, and why.
struct kept_result {
  std::string name, reason;
};

// Removes the old result `name`, what its writer left on the way (".part") and the temporary ones
// of an earlier job whose script was killed outright ("NAME.job..."); adds `name` to `kept` when
// it is still there. Only the result itself counts: a leftover of another run is never read.
void remove_result(const std::string& name, std::vector<kept_result>& kept) {
  std::error_code ec;
  fs::remove(name, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) kept.push_back({name, ec.message()});
  fs::remove(name + ".part", ec);
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > name.size() + 4 && file.compare(0, name.size() + 4, name + ".job") == 0) stale.push_back(entry.path());
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

// Refuses the run when an old result stayed: whatever the run did, a reader would take it for
// this run's.
void refuse_kept(const std::vector<kept_result>& kept) {
  if (kept.empty()) return;
  std::string names = kept[0].name;
  for (size_t k = 1; k < kept.size(); k++) names += " and " + kept[k].name;
  suite::fail(suite::not_written, "the old " + names + " cannot be removed (" + kept[0].reason + "); " +
                                      (kept.size() == 1 ? "it is not a result of this run" : "they are not results of this run"));
}

// The temporary results (and the ".part" files their writer makes on the way): the image or the
// line scan's text first, then the cube of an image scan.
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

// Puts the temporary results in place under `published` (the same order): the cube first, so that
// once the image is there everything is; an image that cannot be put in place takes the new cube
// away again, so a failure leaves neither, never a new one beside an old one.
void publish(const temporaries& files, const std::vector<std::string>& published) {
  const std::string& image = published[0];
  if (!fs::is_regular_file(files.names[0])) {
    files.remove();
    suite::fail(suite::not_written, "the job wrote no " + image);
  }
  std::error_code ec;
  const bool cube = files.names.size() > 1 && fs::is_regular_file(files.names[1]);
  if (cube) {
    fs::rename(files.names[1], published[1], ec);
    if (ec) {
      files.remove();
      suite::fail(suite::not_written, "the job's " + published[1] + " cannot be put in place: " + ec.message());
    }
  }
  fs::rename(files.names[0], image, ec);
  if (ec) {
    std::string reason = "the job's " + image + " cannot be put in place: " + ec.message();
    files.remove();
    if (cube) {
      fs::remove(published[1], ec);
      reason += "; its new " + published[1] + (ec ? " cannot be removed (" + ec.message() + ")" : " was removed again");
    }
    suite::fail(suite::not_written, reason);
  }
}

// The worker beside this program.
std::string find_worker() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  const fs::path worker = self.parent_path() / "stemworker";
  if (!fs::is_regular_file(worker, ec) || ::access(worker.c_str(), X_OK) != 0) return "";
  return worker.string();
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

// ---- stop signals

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the stop signals in this thread (and so in every thread it starts) until the run decides
// how to answer them; a signal that comes meanwhile waits.
void block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kStopSignals) sigaddset(&set, number);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The stop signals this program answers: those not ignored when it started (a caller that ignores
// SIGHUP, as nohup does, keeps it ignored).
sigset_t answered_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kStopSignals) {
    struct sigaction old {};
    ::sigaction(number, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaddset(&set, number);
  }
  return set;
}

const char* signal_name(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// ---- the work in this process

// What the thread that waits for a stop signal shares with the run: the temporary results while
// they are not published. Never destroyed: that thread waits to the program's end.
struct in_process_run {
  std::mutex lock;
  const temporaries* files = nullptr;  // null once the run has published or given up
};

in_process_run& running() {
  static in_process_run* run = new in_process_run;
  return *run;
}

// A thread of its own waits for a stop signal (every other thread has them blocked); one that
// comes before the results are published removes the temporary ones and ends the program.
void answer_stop_signals() {
  const sigset_t set = answered_stop_signals();
  if (sigisemptyset(&set)) return;
  std::thread([set] {
    int number = 0;
    if (::sigwait(&set, &number) != 0) return;
    in_process_run& run = running();
    std::lock_guard<std::mutex> hold(run.lock);
    if (run.files == nullptr) return;  // published, or the failure is being reported
    run.files->remove();
    std::fflush(stdout);
    std::fprintf(stderr, "remotescript: interrupted by %s: the run was ended, no result written\n", signal_name(number));
    std::fflush(stderr);
    std::_Exit(suite::not_written);
  }).detach();
}

// The driver's loop in this process, into the temporary results, then published as `published`.
int run_here(suite::stem_job& job, int configurations, const temporaries& files, const std::vector<std::string>& published) {
  int threads = 1;
  threads = suite::thread_count(threads);
  in_process_run& run = running();
  struct watched {
    in_process_run& run;
    ~watched() {
      std::lock_guard<std::mutex> hold(run.lock);
      run.files = nullptr;
    }
  } watch{run};
  {
    std::lock_guard<std::mutex> hold(run.lock);
    run.files = &files;
  }
  answer_stop_signals();
  job.set_seed(suite::run_seed());
  const suite::scan_sums sums = job.run_all(configurations, threads);
  // Writing and publishing hold the lock: a stop signal that comes meanwhile waits for them and
  // then finds the run published (or its failure being reported), never half a result.
  std::lock_guard<std::mutex> hold(run.lock);
  run.files = nullptr;
  try {
    job.write_results(sums, configurations, files.names[0], files.names.size() > 1 ? files.names[1] : "", files.names[0]);
  } catch (...) {
    files.remove();
    throw;
  }
  publish(files, published);
  return 0;
}

// ---- the job's processes

int signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// Catches the answered stop signals and SIGCHLD, which only wakes the wait, and lets the stop
// signals in (one that came while they were blocked arrives now); a closed standard error
// (SIGPIPE) is left to the writes.
void catch_signals() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) suite::fail(suite::not_written, "no pipe for the signals");
  sigset_t caught = answered_stop_signals();
  sigaddset(&caught, SIGCHLD);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    if (!sigismember(&caught, number)) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  for (int number : kStopSignals) sigaddset(&stops, number);
  ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

// Every process whose parent chain leads to `root` (not root itself), from the process table.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      int pid = 0;
      if (!read_number_token(entry->d_name, pid) || pid <= 0) continue;
      std::vector<std::string> lines;
      if (!read_text_lines("/proc/" + std::string(entry->d_name) + "/stat", lines) || lines.empty()) continue;
      const std::string& line = lines[0];
      const size_t name_end = line.rfind(')');  // the command name may hold blanks and parentheses
      if (name_end == std::string::npos) continue;
      // After the name: the state letter, then the parent's id.
      std::istringstream fields(line.substr(name_end + 1));
      std::string state, parent_text;
      int parent = 0;
      if (!(fields >> state >> parent_text) || !read_number_token(parent_text, parent)) continue;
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
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

// Passes mpirun's standard error on line by line, noting the first host that ssh could not reach
// and mpirun's first report of the job's failure.
struct error_relay {
  std::string pending, host, failure;
  int failure_detail = 0;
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
    std::string reason;
    const int detail = suite::job_failure_line(text, reason);
    if (detail > failure_detail) failure = reason, failure_detail = detail;  // the line naming the process wins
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
  int status = 0;       // mpirun's exit status (it reports a rank killed by signal S as 128 + S)
  int signal = 0;       // the signal that ended mpirun itself, 0 for none
  int interrupted = 0;  // the stop signal this program received, 0 for none
  std::string host;     // a host ssh could not reach
  bool timed_out = false;
  std::string failure;  // mpirun's report of the job's failure, when it did not exit after it
};

// Runs mpirun to its end, forwarding the stop signals; leaves no process of the job behind.
job_outcome run_job(const std::string& mpirun, const std::vector<std::string>& args) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  catch_signals();
  launcher job = start_mpirun(mpirun, args);
  error_relay relay;
  job_outcome outcome;
  bool killed = false;
  clock_type::time_point stop_by{}, exit_by = clock_type::time_point::max();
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
      if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
      else
        outcome.signal = WTERMSIG(status), outcome.status = suite::not_written;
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
    if (!relay.failure.empty() && exit_by == clock_type::time_point::max()) exit_by = clock_type::now() + kExitGrace;
    if (outcome.interrupted == 0 && !killed && clock_type::now() > exit_by) {
      killed = true;
      outcome.failure = relay.failure;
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

// Whether `name` is a file the job reads (the answers, the slice potentials and their ".sc"
// answers): a line scan's result of that name is not removed before the run.
bool read_by_the_job(const std::string& name, const suite::stem_request& r) {
  std::vector<std::string> inputs = {"stem_th"};
  for (const std::string& entry : r.entries) {
    inputs.push_back(entry);
    inputs.push_back(fs::path(entry).replace_extension(".sc").string());
  }
  std::error_code ec;
  for (const std::string& input : inputs)
    if (fs::path(input).lexically_normal() == fs::path(name).lexically_normal() || fs::equivalent(input, name, ec))
      return true;
  return false;
}

int body(int argc, char** argv) {
  block_stop_signals();  // until this run has results of its own to take away
  std::vector<kept_result> kept;
  for (const char* name : {"detected.tif", "detected.cub"}) remove_result(name, kept);  // no stale result to be read
  const int configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  const std::string tag = ".job" + std::to_string(::getpid());  // the temporary results
  check_folder_writable("detected.tif" + tag);
  refuse_kept(kept);
  std::string text;
  if (!suite::read_whole_file("stem_th", text))
    suite::fail(suite::bad_input, "answer file stem_th missing in the current folder");
  suite::answers a("remotescript (stem_th)", text);
  suite::stem_job job("remotescript", a, true, true);

  const bool line_scan = job.request().line_scan;
  const std::string result = line_scan ? job.request().output : "detected.tif";
  if (line_scan && !read_by_the_job(result, job.request())) remove_result(result, kept);
  refuse_kept(kept);
  temporaries files;
  files.names = {result + tag};
  std::vector<std::string> published = {result};
  if (!line_scan) {
    files.names.push_back("detected.cub" + tag);
    published.push_back("detected.cub");
  }

  const int asked = suite::process_count(std::getenv("MARVITEL_MPI_RANKS"), "MARVITEL_MPI_RANKS");
  const int timeout = suite::connect_timeout(std::getenv("MARVITEL_MPI_CONNECT_TIMEOUT"));
  const char* hostfile = std::getenv("MARVITEL_MPI_HOSTFILE");
  const bool hosts = hostfile != nullptr && *hostfile != '\0';
  if (hosts && !fs::is_regular_file(hostfile)) suite::fail(suite::bad_input, std::string("host file ") + hostfile + " missing");

  const std::string mpirun = suite::find_on_path(std::getenv("PATH"), "mpirun"), worker = find_worker();
  if (mpirun.empty() || worker.empty()) {
    std::printf("remotescript: %s, running the %d configurations in this process\n",
                mpirun.empty() ? "no mpirun on the PATH" : "no MPI worker (stemworker) beside this program", configurations);
    return run_here(job, configurations, files, published);
  }

  // Ranks beyond the configurations x rows would have nothing to do.
  const long long units = static_cast<long long>(configurations) * job.rows();
  int ranks = asked;
  if (ranks == 0 && !hosts) ranks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (ranks > units) ranks = static_cast<int>(units);

  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  if (ec) suite::fail(suite::bad_input, "the working folder cannot be named");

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
    // What mpirun reported: its exit status (a rank killed by signal S gives 128 + S), or the
    // signal that ended mpirun itself.
    std::string how = outcome.signal != 0 ? "mpirun ended by signal " + std::to_string(outcome.signal)
                                          : "mpirun exit status " + std::to_string(outcome.status);
    if (!outcome.failure.empty())
      how = outcome.failure + "; mpirun did not exit within " + std::to_string(kExitGrace.count()) + " s and was ended";
    if (!outcome.host.empty())
      suite::fail(suite::not_written, "host " + outcome.host +
                                          (outcome.timed_out ? " did not answer within " + std::to_string(timeout) + " s"
                                                             : " cannot be reached by ssh") +
                                          ": the MPI job did not start (" + how + ")");
    // The worker's statuses for files and results pass through. The answers were checked here, so
    // a 1 is mpirun's own failure (no hosts, refused to start), as is any other status or a rank
    // killed: a result not written.
    const int code = outcome.signal == 0 && outcome.status >= suite::bad_input && outcome.status <= suite::not_written
                         ? outcome.status
                         : suite::not_written;
    suite::fail(code, "the MPI job failed (" + how + ")");
  }
  publish(files, published);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return suite::run_main("remotescript", body, argc, argv); }
