// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a 4096 x 4096 real T32 file (64 MiB of floats) in the workbench, each time in a fresh
// process:
//  - memory: the main window built headless with the file on its command line (read, archived,
//    drawn into the thumbnail and the first view), peak resident size (VmHWM) reported by the child,
//    against the same start without a file. Limit: a peak of 2 times the data.
//  - time: the T32 read (immagini::read_t32) timed inside a fresh process, against tifffile
//    reading the same file timed inside a fresh python3 (interpreter start and import excluded on
//    both sides), interleaved round by round. Limit: 1.5 times.
// Arguments: rounds (default 7). Children are this program with "--child" (what: read, open, start, or
// make, which only writes the test file, for profiling a child by hand).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quiet_console.h"
#include "bench/rounds.h"
#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"

extern char** environ;

namespace {

constexpr int kSide = 4096;

// Runs argv, its standard output into out_file; returns the peak resident size in KiB that the
// child's usage gives. For a child started from this program that figure is at least this program's
// own peak (the spawned child shares this program's memory until its exec), so the workbench's
// children report their peak themselves (peak_in).
long run_child(const std::vector<std::string>& args, const std::string& out_file) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::printf("cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%s failed; see %s\n", argv[0], out_file.c_str());
    std::exit(1);
  }
  return usage.ru_maxrss;
}

// The peak resident size of this process in KiB (VmHWM: its own memory since its exec).
long own_peak_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) std::sscanf(line, "VmHWM: %ld kB", &kib);
  if (f != nullptr) std::fclose(f);
  return kib;
}

// The peak a child printed as "peak_kib N", in MiB.
double peak_in(const std::string& out_file) {
  std::FILE* f = std::fopen(out_file.c_str(), "r");
  long kib = -1;
  char line[512];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) std::sscanf(line, "peak_kib %ld", &kib);
  if (f != nullptr) std::fclose(f);
  if (kib < 0) {
    std::printf("no peak in %s\n", out_file.c_str());
    std::exit(1);
  }
  return kib / 1024.0;
}

double seconds_in(const std::string& out_file) {
  std::FILE* f = std::fopen(out_file.c_str(), "r");
  double s = -1;
  char line[512];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) std::sscanf(line, "seconds %lf", &s);
  if (f != nullptr) std::fclose(f);
  if (s < 0) {
    std::printf("no time in %s\n", out_file.c_str());
    std::exit(1);
  }
  return s;
}

void make_file(const std::string& file) {
  immagini image(kSide, kSide, 1);
  for (int i = 0; i < kSide; i++)
    for (int j = 0; j < kSide; j++) image.re[i][j] = static_cast<float>((i * 31 + j * 7) % 1000);
  quiet_console quiet;
  image.write_t32(file.c_str());
}

int child(const std::string& what, const std::string& file) {
  if (what == "make") {  // the test file alone, for profiling a child by hand
    make_file(file);
    return 0;
  }
  if (what == "read") {
    const auto t0 = std::chrono::steady_clock::now();
    immagini image;
    if (image.read_t32(file.c_str()) != 0 || image.nx != kSide) return 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("seconds %.6f\n", s);
    return 0;
  }
  // The workbench's start, with the file on the command line or without one.
  headless::install(false);
  cmdline_image().argc = what == "open" ? 2 : 1;
  cmdline_image().first_argument = what == "open" ? file : "";
  Form1 = new TForm1(&Application);
  if (what == "open" && (Form1->archive.count() != 2 || Form1->archive.get_image(1).nx != kSide)) return 1;
  std::printf("peak_kib %ld\n", own_peak_kib());
  std::fflush(stdout);
  std::_Exit(0);  // the peak is what counts; skip tearing the window down
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvitel-bench-t32-open";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 0);
  setenv("MARVITEL_HEADLESS", "1", 1);
  const std::string file = (folder / "big.tif").string();
  make_file(file);
  const double data_mib = 4.0 * kSide * kSide / (1024.0 * 1024.0);

  std::vector<double> peaks, bases;
  for (int r = 0; r < 3; r++) {
    run_child({self, "--child", "start", file}, "start.out");
    bases.push_back(peak_in("start.out"));
    run_child({self, "--child", "open", file}, "open.out");
    peaks.push_back(peak_in("open.out"));
  }
  const double peak = bench::median(peaks), base = bench::median(bases);
  std::printf("open %d x %d T32 (%.0f MiB of data): peak %.1f MiB = %.2f times the data; start without a file "
              "%.1f MiB; above the start %.1f MiB = %.2f times (limit 2; %s)\n",
              kSide, kSide, data_mib, peak, peak / data_mib, base, peak - base, (peak - base) / data_mib,
              bench::load_text().c_str());

  const std::string script =
      "import sys, time, numpy, tifffile\n"
      "t = time.perf_counter()\n"
      "with tifffile.TiffFile(sys.argv[1]) as f:\n"
      "    a = next(p for p in f.pages if p.dtype == numpy.float32).asarray()\n"
      "print('seconds %.6f' % (time.perf_counter() - t), a.shape, a.dtype)\n";
  auto ours = [&] {
    run_child({self, "--child", "read", file}, "read.out");
    return seconds_in("read.out");
  };
  auto tifffile = [&] {
    run_child({"/usr/bin/python3", "-c", script, file}, "python.out");
    return seconds_in("python.out");
  };
  bench::interleaved("T32 read in a fresh process against tifffile", ours, tifffile, rounds, 1, 1.5);
  std::filesystem::current_path(folder.parent_path());
  std::filesystem::remove_all(folder);
  return 0;
}
