// SPDX-License-Identifier: GPL-3.0-or-later
// autoslic (also autoslic2, autoslic3): the TEM exit wave or image of an atom file sliced here
// ("tem_ms", autoslic form). The atom file is resliced with the answer's thickness and stacked rz
// times; each slice's potential is built as the slice-potential program builds it, on a square
// power-of-two grid over rx x ry boxes. With thermal displacements every slice of every repeat
// gets a fresh draw per configuration, and the images of the configurations are averaged.
// autoslic3 takes the number of cores as its first argument (the lens transforms use them).
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "foundation/large_pages.h"
#include "suite/common/answers.h"
#include "suite/common/krk_slices.h"
#include "suite/common/tem_run.h"

namespace {

int body(int argc, char** argv) {
  // Slice potentials, transmissions and waves of the grid come and go in blocks of megabytes:
  // freed memory stays with the process for the next one instead of being handed back and
  // faulted in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold the allocator takes
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  int threads = name == "autoslic3" ? suite::count_argument(argc, argv, "the number of cores", 1024) : 1;
  threads = suite::thread_count(threads);
  suite::answers a = suite::answers::from_stdin(name);
  const suite::autoslic_request r = suite::read_autoslic_request(a);

  suite::krk_specimen spec = suite::read_krk_specimen(r.krk);
  suite::reslice_specimen(spec, r.dz);

  immagini probe_wave;
  int N = r.nx;
  double kev = r.E;
  const double X = r.rx * spec.width_x, Y = r.ry * spec.width_y;
  if (r.probe_file) {
    suite::read_probe_wave(r.probe, probe_wave);
    if (probe_wave.nx != probe_wave.ny) suite::fail(suite::unsupported, "the probe grid is not square");
    N = probe_wave.nx;
    kev = probe_wave.get_param(16);
    if (std::fabs(probe_wave.size_x - X) > 0.01 * X || std::fabs(probe_wave.size_y - Y) > 0.01 * Y)
      std::printf("warning: probe extents %g x %g differ from the specimen's %g x %g by more than 1 %%\n",
                  probe_wave.size_x.value(), probe_wave.size_y.value(), X, Y);
  }
  if (!suite::power_of_two(N)) suite::fail(suite::unsupported, "grid of " + std::to_string(N) + " samples is not a power of two");
  // The heap holds a real plane per slice potential and a few complex planes of the grid (the
  // probe tables, the result) at once; it is made ready in 2 MiB pages (up to 480 MiB).
  const double potentials = r.thermal ? static_cast<double>(spec.slices) * r.rz : spec.slices;
  heap_in_large_pages(static_cast<size_t>(std::min(480.0 * (1 << 20), (potentials + 4) * 8.0 * N * N)));

  suite::tem_header h;
  h.dz = spec.dz;
  h.kev = kev;
  h.slices = spec.slices * r.rz;
  h.size_x = X;
  h.size_y = Y;
  h.configurations = r.lens ? r.configurations : 1;
  Param_cl P = suite::cleared_table();
  P.set(18, static_cast<float>(kev));
  P.set(54, static_cast<float>(N));
  P.set(55, static_cast<float>(N));
  P.set(52, static_cast<float>(X));
  P.set(53, static_cast<float>(Y));
  P.set(12, static_cast<float>(r.tx));
  P.set(13, static_cast<float>(r.ty));
  P.set(30, static_cast<float>(r.tx));
  P.set(31, static_cast<float>(r.ty));

  suite::tem_lens lens;
  suite::tem_coherence coherence;
  if (r.lens) {
    suite::lens_of(r.l, kev, lens, coherence);
    h.df = r.l.df;
    h.Cs = r.l.Cs;
  }
  const unsigned seed = r.thermal ? suite::run_seed() : 0;
  std::vector<double> sum;
  // The result is made when it is filled, in the memory the potentials have left.
  std::unique_ptr<immagini> out;
  for (int c = 0; c < h.configurations; c++) {
    // The transmissions of this configuration and the slice order through them.
    std::vector<std::unique_ptr<potenziale>> pots;
    std::vector<int> stack;
    if (r.thermal) {
      for (int rep = 0; rep < r.rz; rep++) {
        auto part = suite::slice_potentials(spec, N, r.rx, r.ry, true, r.T, suite::mix(seed ^ suite::mix(static_cast<unsigned>(c) * 7919u + rep)));
        for (auto& p : part) pots.push_back(std::move(p));
      }
      for (int s = 0; s < h.slices; s++) stack.push_back(s);
    } else {
      pots = suite::slice_potentials(spec, N, r.rx, r.ry, false, 0, 0);
      for (int rep = 0; rep < r.rz; rep++)
        for (int s = 0; s < spec.slices; s++) stack.push_back(s);
    }
    const std::vector<multislice::grid> t = suite::transmission_grids(P, pots);
    pots.clear();
    suite::tem_multislice ms(P, spec.dz);
    if (r.probe_file)
      ms.load_real(probe_wave);
    else
      ms.plane_wave();
    ms.run(t, stack);
    if (!r.lens) {
      out = std::make_unique<immagini>(N, N, 2);
      ms.real_wave(*out, false);
      break;
    }
    const std::vector<float> I = suite::lens_image(ms.wave(), N, N, h, lens, coherence, threads);
    if (sum.empty()) sum.assign(I.size(), 0.0);
    for (size_t k = 0; k < I.size(); k++) sum[k] += I[k] / h.configurations;
    if (h.configurations > 1) std::printf("%s: configuration %d of %d done\n", name.c_str(), c + 1, h.configurations);
  }
  if (r.lens) {
    out = std::make_unique<immagini>(N, N, 1);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) out->re[i][j] = static_cast<float>(sum[static_cast<size_t>(i) * N + j]);
  }
  suite::write_tem_result(*out, h, r.output);
  std::printf("%s: %s written (%d slices)\n", name.c_str(), r.output.c_str(), h.slices);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
