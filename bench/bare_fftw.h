// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks compare against: bare single-precision FFTW transforms planned with
// FFTW_MEASURE at the size, placement and thread count of the code measured, and a reporter that
// prints each measured time as a ratio to its reference at the end of the run.
#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "image/fft_plans.h"

namespace bench {

// An in-place complex 2-D transform of rows x columns on an aligned buffer of random values, with a
// pristine copy so that each timed run starts from the same data.
class bare_transform {
 public:
  bare_transform(int rows, int columns, int sign, int threads)
      : n_(static_cast<size_t>(rows) * columns) {
    static const bool ready = [] {
      fftwf_init_threads();
      fft_plans::load_wisdom();  // the measuring was done once already when the file has it
      return true;
    }();
    (void)ready;
    data_ = fftwf_alloc_complex(n_);
    pristine_ = fftwf_alloc_complex(n_);
    fftwf_plan_with_nthreads(threads);
    plan_ = fftwf_plan_dft_2d(rows, columns, data_, data_, sign, FFTW_MEASURE);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-1.f, 1.f);
    for (size_t k = 0; k < n_; k++) pristine_[k][0] = dist(gen), pristine_[k][1] = dist(gen);
    reset();
  }
  ~bare_transform() {
    fftwf_destroy_plan(plan_);
    fftwf_free(data_);
    fftwf_free(pristine_);
  }
  bare_transform(const bare_transform&) = delete;
  bare_transform& operator=(const bare_transform&) = delete;

  void reset() { std::memcpy(data_, pristine_, sizeof(fftwf_complex) * n_); }
  void execute() { fftwf_execute(plan_); }
  // Runs the plan on another aligned array of the same size (in place).
  void execute_on(fftwf_complex* data) { fftwf_execute_dft(plan_, data, data); }
  fftwf_complex* data() { return data_; }

 private:
  size_t n_;
  fftwf_complex* data_;
  fftwf_complex* pristine_;
  fftwf_plan plan_;
};

// Keeps the real time per iteration of each run; after the run, prints measured / reference for
// every pair given to add_ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions the median of each benchmark counts, else its one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Keyed by name and arguments ("BM_Name/512"), without the time settings.
      const std::string args = r.run_name.args;
      const std::string key = r.run_name.function_name + (args.empty() ? "" : "/" + args);
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if ((r.run_type == Run::RT_Iteration && medians_.count(key) == 0) || median) {
        times_[key] = r.GetAdjustedRealTime();
        cpu_times_[key] = r.GetAdjustedCPUTime();
        if (median) medians_.insert(key);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void add_ratio(std::string measured, std::string reference, double limit) {
    ratios_.push_back({std::move(measured), std::move(reference), limit});
  }
  void print_ratios() const {
    for (const auto& r : ratios_) {
      auto m = times_.find(r.measured), ref = times_.find(r.reference);
      if (m == times_.end() || ref == times_.end() || ref->second <= 0) continue;
      // CPU time too: on a loaded machine the real time of a threaded transform stretches most.
      std::printf("%s / %s = %.2f real, %.2f CPU (limit %.1f)\n", r.measured.c_str(), r.reference.c_str(),
                  m->second / ref->second, cpu_times_.at(r.measured) / cpu_times_.at(r.reference), r.limit);
    }
  }

 private:
  struct ratio {
    std::string measured, reference;
    double limit;
  };
  std::map<std::string, double> times_, cpu_times_;
  std::set<std::string> medians_;
  std::vector<ratio> ratios_;
};

// Runs the registered benchmarks with a ratio reporter that the caller has filled.
inline int run(int argc, char** argv, ratio_reporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
