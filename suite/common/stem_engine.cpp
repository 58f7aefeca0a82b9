// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine: per position a fresh probe, then per slice transform, transmit, transform and
// propagate on the fast stepper, detecting at the records.
#include "suite/common/stem_engine.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "simulation/multislice_kernel.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace suite {

// What one worker owns: its probe, wave and ring table, on cache lines of its own.
struct alignas(64) scan_worker {
  std::unique_ptr<probe_cl> probe;
  std::unique_ptr<multislice::wave> wave;
  std::unique_ptr<multislice::ring_table> rings;
};

struct stem_scan::impl {
  Param_cl table;
  std::vector<multislice::grid> transmissions;
  double dz = 0;
  std::vector<std::unique_ptr<scan_worker>> workers;
  std::unique_ptr<propagatore> prop;
  std::unique_ptr<multislice::kernel> kernel;
  double widths[2] = {0, 0};
};

void make_transmissions(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& potentials) {
  probe_cl probe(table);
  for (auto& p : potentials) p->transmission(probe, 1);
}

stem_scan::stem_scan(const Param_cl& table, std::vector<std::unique_ptr<potenziale>> transmissions, double dz,
                     int workers)
    : p_(std::make_unique<impl>()) {
  p_->table = table;
  for (const auto& t : transmissions) p_->transmissions.push_back(multislice::grid::from(*t));
  p_->dz = dz;
  if (workers < 1) workers = 1;
  for (int w = 0; w < workers; w++) p_->workers.push_back(std::make_unique<scan_worker>());
  // The first worker's probe sets the geometry; the others make their probes and waves in their
  // own threads, at their first position, so that no thread waits for another's.
  p_->workers.front()->probe = std::make_unique<probe_cl>(p_->table);
  probe_cl& first = *p_->workers.front()->probe;
  first.get_size(p_->widths[0], p_->widths[1]);
  // The propagator takes the probe's real-space widths, so it is made before the first build.
  p_->prop = std::make_unique<propagatore>(first, dz);
  p_->prop->make(first);
  p_->kernel = std::make_unique<multislice::kernel>(first, *p_->prop);
  p_->workers.front()->wave = std::make_unique<multislice::wave>(p_->kernel->size());
}

stem_scan::~stem_scan() = default;

int stem_scan::workers() const { return static_cast<int>(p_->workers.size()); }

std::vector<std::vector<double>> stem_scan::run_probe(double x, double y, const std::vector<int>& slices,
                                                      const std::vector<int>& records,
                                                      const std::vector<ring>& rings, int worker) {
  scan_worker& own = *p_->workers[static_cast<size_t>(worker)];
  if (!own.probe) {
    // Image construction counts the live images in a plain global: one probe at a time.
    static std::mutex making;
    std::lock_guard<std::mutex> guard(making);
    own.probe = std::make_unique<probe_cl>(p_->table);
  }
  if (!own.wave) own.wave = std::make_unique<multislice::wave>(p_->kernel->size());
  probe_cl& probe = *own.probe;
  fftwf_complex* w = own.wave->data();
  const multislice::kernel& k = *p_->kernel;
  probe.set_size(p_->widths[0], p_->widths[1]);
  probe.make_probe(x, y);
  k.load(probe, w);
  const double lambda = probe.lambda;
  std::vector<double> k2_in(rings.size()), k2_out(rings.size());
  for (size_t r = 0; r < rings.size(); r++) {
    k2_in[r] = std::pow(rings[r].inner_mrad * 0.001 / lambda, 2);
    k2_out[r] = std::pow(rings[r].outer_mrad * 0.001 / lambda, 2);
  }
  // The ring table is made once per worker and set of rings.
  if (!own.rings || !own.rings->holds(k2_in, k2_out))
    own.rings = std::make_unique<multislice::ring_table>(k, k2_in, k2_out);
  std::vector<std::vector<double>> out;
  out.reserve(records.size());
  size_t next_record = 0;
  for (size_t s = 0; s < slices.size() && next_record < records.size(); s++) {
    // After the first slice the wave is band-limited.
    k.step(w, p_->transmissions[static_cast<size_t>(slices[s])], probe.ix0, probe.iy0, s > 0);
    if (static_cast<int>(s) + 1 != records[next_record]) continue;
    std::vector<double> signal(rings.size(), 0.0);
    const double total = k.detect(w, *own.rings, signal.data());
    if (total < 0.9 || total > 1.1) std::printf("warning: total intensity %g after %zu slices\n", total, s + 1);
    out.push_back(std::move(signal));
    next_record++;
  }
  return out;
}

void for_each_index(int count, int threads, const std::function<void(int index, int worker)>& body) {
  if (threads <= 1 || count <= 1) {
    for (int i = 0; i < count; i++) body(i, 0);
    return;
  }
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      for (int i; (i = next.fetch_add(1)) < count;) body(i, t);
    });
  for (auto& th : pool) th.join();
}

}  // namespace suite
