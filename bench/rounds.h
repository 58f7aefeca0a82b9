// SPDX-License-Identifier: GPL-3.0-or-later
// Plain benchmark rounds: the code measured and its reference run alternately, round by round, in
// one process, so that a change of the machine's load touches both alike. Each round times `calls`
// calls of each contender; the figure is the median over the rounds of the per-round ratio, printed
// with the median times and the machine's load average.
#pragma once

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// One call; returns the seconds that count (a contender may reset its data outside the timing).
using timed_call = std::function<double()>;

// The processors this process may run on (the machine's, unless pinned or confined).
inline int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 1) return 1;
  return CPU_COUNT(&set);
}

inline double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs worker(t) for t = 0 .. threads - 1, each on a thread of its own; on the calling thread when
// there is one.
template <class Worker>
void run_on_threads(int threads, Worker&& worker) {
  if (threads == 1) {
    worker(0);
    return;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back(worker, t);
  for (auto& th : pool) th.join();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

inline std::string load_text() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) != 3) return "load unknown";
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f %.1f %.1f", l[0], l[1], l[2]);
  return text;
}

struct round_figures {
  double ratio = 0, ours = 0, reference = 0;  // median ratio, median seconds per call
};

// Runs `rounds` rounds of `calls` calls of ours, then of the reference; one warm-up call of each
// first. Prints one line per round and the summary line "<label>: ours / reference = ratio".
inline round_figures interleaved(const std::string& label, const timed_call& ours, const timed_call& reference,
                                 int rounds = 7, int calls = 5, double limit = 0) {
  ours();
  reference();
  std::vector<double> ratios, t_ours, t_ref;
  for (int r = 0; r < rounds; r++) {
    double a = 0, b = 0;
    for (int c = 0; c < calls; c++) a += ours();
    for (int c = 0; c < calls; c++) b += reference();
    a /= calls, b /= calls;
    t_ours.push_back(a), t_ref.push_back(b), ratios.push_back(a / b);
    std::printf("  %s round %d: ours %.3f ms, reference %.3f ms, ratio %.2f\n", label.c_str(), r + 1, a * 1e3,
                b * 1e3, a / b);
  }
  round_figures f{median(ratios), median(t_ours), median(t_ref)};
  std::printf("%s: ours / reference = %.2f (median of %d rounds; ours %.3f ms, reference %.3f ms", label.c_str(),
              f.ratio, rounds, f.ours * 1e3, f.reference * 1e3);
  if (limit > 0) std::printf("; limit %.2f", limit);
  std::printf("; %s)\n", load_text().c_str());
  std::fflush(stdout);
  return f;
}

}  // namespace bench
