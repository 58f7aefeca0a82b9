// SPDX-License-Identifier: GPL-3.0-or-later
// Cache of FFTW plans: measured once per key, kept until cleared; wisdom shared through the
// user's settings folder.
#include "image/fft_plans.h"

#include <fftw3.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/environment.h"

namespace fft_plans {

namespace {

// dims (unused trailing dims 0), sign, placement, threads, kind (0: 2-D/3-D, 1: rows, 2: strided)
// and the strided plans' distance.
using plan_key = std::array<int, 8>;

planner planner_from_environment() {
  const char* v = std::getenv("MARVITEL_FFT_PLANNER");
  return v != nullptr && std::strcmp(v, "estimate") == 0 ? planner::estimate : planner::measure;
}

struct cache_state {
  std::mutex lock;
  std::map<plan_key, fftwf_plan> plans;
  // When each plan was last handed out (a count of the look-ups), for the eviction.
  std::map<plan_key, unsigned long> last_use;
  unsigned long uses = 0;
  fftwf_complex* buffer = nullptr;
  size_t buffer_size = 0;
  fftwf_complex* scratch = nullptr;
  size_t scratch_size = 0;
  bool threads_ready = false;
  bool wisdom_read = false;
  planner mode = planner_from_environment();
  ~cache_state() {
    for (auto& entry : plans) fftwf_destroy_plan(entry.second);
    if (buffer != nullptr) fftwf_free(buffer);
    if (scratch != nullptr) fftwf_free(scratch);
  }
};

cache_state& cache() {
  static cache_state state;
  return state;
}

// A plan for many sizes is cheap to remake; keep the cache from growing without bound. A full
// cache drops its least recently used half: the plans a command has just taken (a forward and a
// backward one, say) stay valid while it takes the next.
constexpr size_t max_plans = 64;

void drop_least_used_half(cache_state& c) {
  std::vector<std::pair<unsigned long, plan_key>> order;
  for (const auto& entry : c.last_use) order.emplace_back(entry.second, entry.first);
  std::sort(order.begin(), order.end());
  for (size_t k = 0; k < order.size() / 2; k++) {
    auto it = c.plans.find(order[k].second);
    fftwf_destroy_plan(it->second);
    c.plans.erase(it);
    c.last_use.erase(order[k].second);
  }
}
// Measuring an awkward size (large primes) may take long; past this FFTW settles for what it has.
constexpr double measure_time_limit_s = 10.0;

bool import_wisdom_file() {
  const std::filesystem::path file = wisdom_file();
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  return fftwf_import_wisdom_from_filename(file.c_str()) != 0;
}

// Writes FFTW's wisdom through a temporary file and a rename, so a reader never sees half a file.
void export_wisdom_file() {
  const std::filesystem::path file = wisdom_file();
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // A name of this process's own, so that two programs saving at once never share a half file.
  const std::filesystem::path part = file.string() + ".part" + std::to_string(static_cast<long>(getpid()));
  if (fftwf_export_wisdom_to_filename(part.c_str()) == 0) {
    std::filesystem::remove(part, ec);
    return;
  }
  std::filesystem::rename(part, file, ec);
  if (ec) std::filesystem::remove(part, ec);
}

// Whether `bytes` more could be had now (taken and given back at once).
bool room_for(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) return false;
  std::free(p);
  return true;
}

void run_fftw_loop(void* (*work)(char*), char* jobdata, size_t elsize, int njobs, void*) {
  parallel_for(njobs, njobs, [&](int k) { work(jobdata + elsize * static_cast<size_t>(k)); });
}

// howmany > 1: that many transforms of dims, one after the other in memory (rows of an array), or
// for rank 1 with a stride, element m of transform k at k * dist + m * stride.
fftwf_plan find_or_make(const plan_key& key, int rank, const int* dims, int sign, bool in_place, int threads,
                        int howmany = 1, int stride = 1, int dist = 0) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.plans.find(key);
  if (it != c.plans.end()) {
    c.last_use[key] = ++c.uses;
    return it->second;
  }
  if (c.plans.size() >= max_plans) drop_least_used_half(c);
  size_t n = static_cast<size_t>(howmany);
  for (int d = 0; d < rank; d++) n *= static_cast<size_t>(dims[d]);
  if (stride != 1) {
    n = static_cast<size_t>(dims[0] - 1) * static_cast<size_t>(stride) +
        static_cast<size_t>(howmany - 1) * static_cast<size_t>(dist) + 1;
  } else if (dist == 0) {
    dist = static_cast<int>(n / static_cast<size_t>(howmany));
  }
  // FFTW ends the program when an allocation of its own fails (while planning, or in a plan's
  // work space): a plan is made only while the memory of a few more arrays of its size is there.
  if (!room_for(4 * n * sizeof(fftwf_complex) + (size_t{8} << 20))) return nullptr;
  // Planning works on buffers of its own: measuring overwrites them, never the caller's data.
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = in_place ? in : fftwf_alloc_complex(n);
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) fftwf_free(in);
    if (out != nullptr && out != in) fftwf_free(out);
    return nullptr;
  }
  auto make = [&](unsigned flags) {
    return howmany > 1 || stride != 1
               ? fftwf_plan_many_dft(rank, dims, howmany, in, nullptr, stride, dist, out, nullptr, stride, dist, sign,
                                     flags)
               : fftwf_plan_dft(rank, dims, in, out, sign, flags);
  };
  if (!c.threads_ready) {
    fftwf_init_threads();
    // FFTW's threaded loops run on the project's worker pool: a worker that cannot be started
    // (no address space left for its stack) leaves its share to the calling thread, where FFTW's
    // own spawner would wait for it for ever.
    fftwf_threads_set_callback(run_fftw_loop, nullptr);
    c.threads_ready = true;
  }
  const bool measure = c.mode == planner::measure;
  if (measure && !c.wisdom_read) {
    import_wisdom_file();
    c.wisdom_read = true;
  }
  fftwf_plan_with_nthreads(threads < 1 ? 1 : threads);
  fftwf_plan plan = nullptr;
  if (measure) {
    // Known sizes come from the wisdom at once; only a size new to this machine is measured.
    plan = make(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (plan == nullptr) {
      fftwf_set_timelimit(measure_time_limit_s);
      plan = make(FFTW_MEASURE);
      fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
      if (plan != nullptr) export_wisdom_file();
    }
  } else {
    plan = make(FFTW_ESTIMATE);
  }
  fftwf_free(in);
  if (out != in) fftwf_free(out);
  if (plan != nullptr) {
    c.plans.emplace(key, plan);
    c.last_use[key] = ++c.uses;
  }
  return plan;
}

}  // namespace

fftwf_plan plan_2d(int nx, int ny, int sign, bool in_place, int threads) {
  if (nx < 1 || ny < 1) return nullptr;
  const int dims[2] = {nx, ny};
  return find_or_make(plan_key{nx, ny, 0, sign, in_place ? 1 : 0, threads, 0, 0}, 2, dims, sign, in_place, threads);
}

fftwf_plan plan_3d(int n0, int n1, int n2, int sign, bool in_place, int threads) {
  if (n0 < 1 || n1 < 1 || n2 < 1) return nullptr;
  const int dims[3] = {n0, n1, n2};
  return find_or_make(plan_key{n0, n1, n2, sign, in_place ? 1 : 0, threads, 0, 0}, 3, dims, sign, in_place, threads);
}

fftwf_plan plan_rows(int rows, int columns, int sign, int threads) {
  if (rows < 1 || columns < 1) return nullptr;
  const int dims[1] = {columns};
  return find_or_make(plan_key{rows, columns, 0, sign, 1, threads, 1, 0}, 1, dims, sign, true, threads, rows);
}

fftwf_plan plan_strided(int n, int howmany, int stride, int dist, int sign) {
  if (n < 1 || howmany < 1 || stride < 1 || dist < 0) return nullptr;
  const int dims[1] = {n};
  return find_or_make(plan_key{n, howmany, stride, sign, 1, 1, 2, dist}, 1, dims, sign, true, 1, howmany, stride,
                      dist);
}

int machine_threads() {
  // The processors this process may run on (a narrower set than the machine's when the process
  // is pinned or confined), else the machine's count.
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : static_cast<int>(n);
  }();
  return count;
}

namespace {

// Workers that wait for a batch of tasks, take them one by one and sleep again. A batch is done
// when its tasks are: a worker that wakes late (the machine busy) finds none left and holds no
// one up.
class worker_pool {
 public:
  ~worker_pool() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void run(int tasks, int threads, const std::function<void(int)>& body) {
    const int helpers = std::min(threads, tasks) - 1;
    if (helpers < 1 || busy_.exchange(true)) {
      for (int k = 0; k < tasks; k++) body(k);
      return;
    }
    std::shared_ptr<batch> b;
    try {
      b = std::make_shared<batch>();
    } catch (const std::bad_alloc&) {
      // No memory for the batch: the caller's thread does the work alone.
      busy_.store(false);
      for (int k = 0; k < tasks; k++) body(k);
      return;
    }
    b->body = &body;
    b->tasks = tasks;
    {
      std::lock_guard<std::mutex> g(lock_);
      // A worker that cannot be started (no memory for its stack) leaves the batch to those there are.
      try {
        while (static_cast<int>(workers_.size()) < helpers) {
          const int index = static_cast<int>(workers_.size());
          workers_.emplace_back([this, index] { work(index); });
        }
      } catch (const std::exception&) {
      }
      current_ = b;
      helpers_ = std::min(helpers, static_cast<int>(workers_.size()));
      generation_++;
    }
    wake_.notify_all();
    take_tasks(*b);
    {
      std::unique_lock<std::mutex> g(lock_);
      done_.wait(g, [&] { return b->done.load() == b->tasks; });
      current_.reset();
    }
    busy_.store(false);
  }

 private:
  struct batch {
    const std::function<void(int)>* body = nullptr;
    int tasks = 0;
    std::atomic<int> next{0}, done{0};
  };

  void take_tasks(batch& b) {
    for (int k = b.next.fetch_add(1); k < b.tasks; k = b.next.fetch_add(1)) {
      (*b.body)(k);
      if (b.done.fetch_add(1) + 1 == b.tasks) {
        std::lock_guard<std::mutex> g(lock_);
        done_.notify_all();
      }
    }
  }

  void work(int index) {
    unsigned seen = 0;
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      wake_.wait(g, [&] { return stop_ || (generation_ != seen && index < helpers_ && current_ != nullptr); });
      if (stop_) return;
      seen = generation_;
      std::shared_ptr<batch> b = current_;
      g.unlock();
      take_tasks(*b);
      g.lock();
    }
  }

  std::atomic<bool> busy_{false};  // one batch at a time
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  std::shared_ptr<batch> current_;
  int helpers_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

}  // namespace

void parallel_for(int tasks, int threads, const std::function<void(int)>& body) {
  static worker_pool pool;
  pool.run(tasks, threads, body);
}

void parallel_rows(int rows, int columns, int threads, const std::function<void(int, int)>& body) {
  if (rows < 1) return;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(std::max(columns, 1));
  const int chunk = std::max(1, std::min(rows, 32768 / std::max(columns, 1)));
  const int tasks = (rows + chunk - 1) / chunk;
  if (n < 128 * 128 || threads <= 1 || tasks == 1) {
    body(0, rows);
    return;
  }
  parallel_for(tasks, threads, [&](int t) { body(t * chunk, std::min(rows, (t + 1) * chunk)); });
}

void set_planner(planner p) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.mode = p;
}

planner current_planner() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.mode;
}

std::filesystem::path wisdom_file() {
  const std::filesystem::path folder = os::user_settings_folder();
  return folder.empty() ? folder : folder / "fftwf_wisdom";
}

bool load_wisdom() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.wisdom_read = true;
  return import_wisdom_file();
}

namespace {
fftwf_complex* grow(fftwf_complex*& p, size_t& size, size_t n) {
  if (n <= size && p != nullptr) return p;
  if (p != nullptr) fftwf_free(p);
  p = fftwf_alloc_complex(n);
  size = p != nullptr ? n : 0;
  return p;
}
}  // namespace

void save_wisdom() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.mode == planner::measure) export_wisdom_file();
}

fftwf_complex* work_buffer(size_t n) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return grow(c.buffer, c.buffer_size, n);
}

fftwf_complex* scratch_buffer(size_t n) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return grow(c.scratch, c.scratch_size, n);
}

size_t cached_plan_count() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.plans.size();
}

void clear() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto& entry : c.plans) fftwf_destroy_plan(entry.second);
  c.plans.clear();
  c.last_use.clear();
  if (c.buffer != nullptr) fftwf_free(c.buffer);
  c.buffer = nullptr;
  c.buffer_size = 0;
  if (c.scratch != nullptr) fftwf_free(c.scratch);
  c.scratch = nullptr;
  c.scratch_size = 0;
  c.wisdom_read = false;
}

}  // namespace fft_plans
