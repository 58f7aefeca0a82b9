// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine: per position a fresh probe, then per slice transmit (real space), transform,
// propagate and detect (reciprocal space).
#include "suite/common/stem_engine.h"

#include <cmath>
#include <cstdio>

#include "foundation/fft_radix2.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace suite {

struct stem_scan::impl {
  Param_cl table;
  std::vector<std::unique_ptr<potenziale>> transmissions;
  double dz = 0;
  std::unique_ptr<probe_cl> probe;
  std::unique_ptr<propagatore> prop;
  double widths[2] = {0, 0};
};

void make_transmissions(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& potentials) {
  probe_cl probe(table);
  for (auto& p : potentials) p->transmission(probe, 1);
}

stem_scan::stem_scan(const Param_cl& table, std::vector<std::unique_ptr<potenziale>> transmissions, double dz)
    : p_(std::make_unique<impl>()) {
  p_->table = table;
  p_->transmissions = std::move(transmissions);
  p_->dz = dz;
  p_->probe = std::make_unique<probe_cl>(p_->table);
  p_->probe->get_size(p_->widths[0], p_->widths[1]);
  // The propagator takes the probe's real-space widths, so it is made before the first build.
  p_->prop = std::make_unique<propagatore>(*p_->probe, dz);
  p_->prop->make(*p_->probe);
}

stem_scan::~stem_scan() = default;

std::vector<std::vector<double>> stem_scan::run_probe(double x, double y, const std::vector<int>& slices,
                                                      const std::vector<int>& records,
                                                      const std::vector<ring>& rings) {
  probe_cl& probe = *p_->probe;
  probe.set_size(p_->widths[0], p_->widths[1]);
  probe.make_probe(x, y);
  const int n = probe.npx, m = probe.npy;
  const double lambda = probe.lambda;
  std::vector<double> k2_in(rings.size()), k2_out(rings.size());
  for (size_t r = 0; r < rings.size(); r++) {
    k2_in[r] = std::pow(rings[r].inner_mrad * 0.001 / lambda, 2);
    k2_out[r] = std::pow(rings[r].outer_mrad * 0.001 / lambda, 2);
  }
  std::vector<std::vector<double>> out;
  size_t next_record = 0;
  for (size_t s = 0; s < slices.size() && next_record < records.size(); s++) {
    fft2D(probe.re, probe.im, n, m, -1);
    potenziale::transmit(*p_->transmissions[static_cast<size_t>(slices[s])], probe);
    fft2D(probe.re, probe.im, n, m, 1);
    p_->prop->apply(probe);
    if (static_cast<int>(s) + 1 != records[next_record]) continue;
    std::vector<double> signal(rings.size(), 0.0);
    double total = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < m; j++) {
        const double v = double(probe.re[i][j]) * probe.re[i][j] + double(probe.im[i][j]) * probe.im[i][j];
        total += v;
        const double k2 = double(probe.kx2[i]) + probe.ky2[j];
        for (size_t r = 0; r < rings.size(); r++)
          if (k2_in[r] <= k2 && k2 <= k2_out[r]) signal[r] += v;
      }
    if (total < 0.9 || total > 1.1) std::printf("warning: total intensity %g after %zu slices\n", total, s + 1);
    out.push_back(std::move(signal));
    next_record++;
  }
  return out;
}

}  // namespace suite
