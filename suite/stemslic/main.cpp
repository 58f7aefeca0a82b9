// SPDX-License-Identifier: GPL-3.0-or-later
// The stemslic family: a STEM scan over a stack of slice potentials named by the answer file
// "stem_th".
//   stemslic     the potentials as written by atompot;
//   stemslic2    each listed potential rebuilt from its "potKt.sc" and crystal-data file with
//                thermal displacements of its own (one configuration);
//   stemslic3    as stemslic on the number of cores given as its first argument; an image scan
//                also writes the data cube "detected.cub";
//   driver       thermal averaging over the number of configurations given as its first argument,
//                answers read from "stem_th" in the current folder; writes "config.tif" and
//                "config.cub";
//   remotescript the driver writing "detected.tif" and "detected.cub".
//
// An image scan writes ring 0 at the end of the stack as a T32 image; a cube holds every ring at
// every record (the end, and the first block boundary past each multiple of the thickness step).
// A line scan writes the named text file with one row per repeat block (slices, thickness, the
// mean of each ring over the line), rows joined by line feeds with none after the last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "simulation/stem_cube.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"
#include "suite/common/scan_output.h"
#include "suite/common/stem_answers.h"
#include "suite/common/stem_engine.h"

namespace {

int number_in(const std::string& entry) {
  int k = 0;
  if (std::sscanf(std::filesystem::path(entry).filename().string().c_str(), "pot%dt.tif", &k) != 1) return -1;
  return k;
}

// The displacement seed of entry K in configuration c. The potential builder's generator is
// nearly linear in its seed, so seeds in arithmetic progression would give draws in a regular
// pattern whose average converges faster than independent configurations; mixing makes them
// independent.
unsigned entry_seed(unsigned run_seed, int K, int c) {
  using suite::mix;
  return mix(mix(run_seed) ^ mix(static_cast<unsigned>(K) * 40503u + 1u) ^
             mix(static_cast<unsigned>(c) * 2246822519u + 0x68e31da4u));
}

std::string read_answer_file(const char* name) {
  std::string text;
  if (!suite::read_whole_file(name, text))
    suite::fail(suite::bad_input, std::string("answer file ") + name + " missing in the current folder");
  return text;
}

int body(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const bool driver = name == "driver" || name == "remotescript";
  const bool thermal = name == "stemslic2" || driver;
  const bool cube = name == "stemslic3" || driver;
  int configurations = 1, threads = 1;
  if (name == "stemslic3") threads = suite::count_argument(argc, argv, "the number of cores");
  if (driver) configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  if (const char* t = std::getenv("MARVITEL_SUITE_THREADS"); t != nullptr && std::atoi(t) > 0) threads = std::atoi(t);
  threads = std::min(threads, 256);

  suite::answers a = driver ? suite::answers(name + " (stem_th)", read_answer_file("stem_th"))
                            : suite::answers::from_stdin(name);
  const suite::stem_request r = suite::read_stem_request(a);
  const int L = static_cast<int>(r.entries.size());
  const std::vector<int> slices = suite::expand_sequence(r.sequence, L);
  if (slices.size() > 1000000) suite::fail(suite::unsupported, "more than a million slices");

  // Distinct entries.
  std::vector<int> entry_of(static_cast<size_t>(L));
  std::vector<std::string> names;
  for (int e = 0; e < L; e++) {
    int found = -1;
    for (size_t k = 0; k < names.size(); k++)
      if (names[k] == r.entries[static_cast<size_t>(e)]) found = static_cast<int>(k);
    if (found < 0) {
      found = static_cast<int>(names.size());
      names.push_back(r.entries[static_cast<size_t>(e)]);
    }
    entry_of[static_cast<size_t>(e)] = found;
  }
  // Thermal entries: their answers, read once.
  std::vector<suite::pot_request> requests;
  if (thermal)
    for (const std::string& entry : names) {
      const int K = number_in(entry);
      const std::string sc = "pot" + std::to_string(K) + "t.sc";
      if (K <= 0 || !std::filesystem::is_regular_file(sc))
        suite::fail(suite::bad_input, "answer file " + sc + " of " + entry + " missing");
      suite::answers pa(name + " (" + sc + ")", read_answer_file(sc.c_str()));
      suite::pot_request pr = suite::read_pot_request(pa);
      pr.thermal = true;  // each entry gets displacements of its own; T = 0 leaves the atoms in place
      requests.push_back(pr);
    }
  const unsigned seed = thermal ? suite::run_seed() : 0;

  // The potentials of configuration c, checked for one size, pixel and thickness.
  auto load = [&](int c) {
    std::vector<std::unique_ptr<potenziale>> pots;
    for (size_t k = 0; k < names.size(); k++) {
      const std::string& entry = names[k];
      if (thermal) {
        pots.push_back(suite::build_pot(requests[k], entry_seed(seed, number_in(entry), c)));
      } else {
        auto pot = std::make_unique<potenziale>();
        if (!std::filesystem::is_regular_file(entry)) suite::fail(suite::bad_input, "potential " + entry + " missing");
        if (pot->read_t32(entry.c_str()) != 0) suite::fail(suite::bad_input, "potential " + entry + " unreadable");
        pots.push_back(std::move(pot));
      }
      const potenziale& p = *pots.back();
      const potenziale& first = *pots.front();
      if (p.im != nullptr && p.type == 2) suite::fail(suite::bad_input, entry + " is not a real potential");
      if (p.nx != first.nx || p.ny != first.ny ||
          std::fabs(p.get_param(14) - first.get_param(14)) > 1e-6f * std::fabs(first.get_param(14)) ||
          std::fabs(p.get_param(15) - first.get_param(15)) > 1e-6f * std::fabs(first.get_param(15)) ||
          p.get_param(7) != first.get_param(7))
        suite::fail(suite::bad_input, entry + " differs in size, pixel or thickness from " + names.front());
    }
    const potenziale& first = *pots.front();
    if (!suite::power_of_two(first.nx) || !suite::power_of_two(first.ny))
      suite::fail(suite::unsupported, "potential grid " + std::to_string(first.nx) + " x " + std::to_string(first.ny) +
                                          " is not a power of two");
    if (!(first.get_param(14) > 0) || !(first.get_param(15) > 0) || !(first.get_param(7) > 0))
      suite::fail(suite::bad_input, names.front() + " has no pixel size or slice thickness (words 7, 14, 15)");
    return pots;
  };

  std::vector<std::unique_ptr<potenziale>> pots = load(0);
  const double px = pots.front()->get_param(14), py = pots.front()->get_param(15), dz = pots.front()->get_param(7);
  const float dmax = pots.front()->get_param(8);

  // The private table: defaults, the slots the answers do not set cleared, then the answers.
  Param_cl P;
  for (int s : {39, 20, 27, 28, 32, 33, 105}) P.set(s, 0);
  for (int s = 70; s <= 85; s++) P.set(s, 0);
  P.set(18, static_cast<float>(r.E));
  P.set(8, static_cast<float>(r.Cs));
  P.set(1, static_cast<float>(r.df));
  P.set(11, static_cast<float>(r.ain));
  P.set(6, static_cast<float>(r.aout));
  P.set(14, static_cast<float>(r.a2));
  P.set(15, static_cast<float>(r.p2));
  P.set(16, static_cast<float>(r.a3));
  P.set(17, static_cast<float>(r.p3));
  if (r.has_coma) P.set(27, static_cast<float>(r.coma)), P.set(28, static_cast<float>(r.coma_angle));
  if (r.has_shift) P.set(32, static_cast<float>(r.shx)), P.set(33, static_cast<float>(r.shy));
  P.set(54, static_cast<float>(r.n));
  P.set(55, static_cast<float>(r.n));
  P.set(52, static_cast<float>(r.n * px));
  P.set(53, static_cast<float>(r.n * py));
  P.set(12, static_cast<float>(r.tx));
  P.set(13, static_cast<float>(r.ty));
  P.set(30, static_cast<float>(r.tx));
  P.set(31, static_cast<float>(r.ty));

  std::vector<int> stack(slices.size());
  for (size_t s = 0; s < slices.size(); s++) stack[s] = entry_of[static_cast<size_t>(slices[s])];
  const int total_slices = static_cast<int>(stack.size());
  // A repeat block is the number of distinct potentials listed.
  const int block = std::max(1, static_cast<int>(names.size()));

  std::vector<int> records;
  int positions = 0;
  if (r.line_scan) {
    for (int s = block; s <= total_slices; s += block) records.push_back(s);
    positions = r.nx;
  } else {
    if (cube && r.thickness_step > 0)
      for (double m = 1;; m++) {
        const int s = static_cast<int>(std::ceil(m * r.thickness_step / (block * dz) - 1e-9)) * block;
        if (s >= total_slices || s <= 0) break;
        if (records.empty() || records.back() != s) records.push_back(s);
      }
    positions = r.nx * r.ny;
  }
  if (records.empty() || records.back() != total_slices) records.push_back(total_slices);
  const size_t R = records.size(), D = r.rings.size();
  // sums[p][k][d]: ring d after record k at position p, summed over the configurations.
  std::vector<std::vector<std::vector<double>>> sums(static_cast<size_t>(positions),
                                                     std::vector<std::vector<double>>(R, std::vector<double>(D, 0.0)));
  for (int c = 0; c < configurations; c++) {
    if (c > 0) pots = load(c);
    suite::make_transmissions(P, pots);
    suite::stem_scan scan(P, std::move(pots), dz, threads);
    suite::for_each_index(positions, threads, [&](int p, int worker) {
      double x, y;
      suite::scan_position(r, p, x, y);
      const auto sig = scan.run_probe(x, y, stack, records, r.rings, worker);
      for (size_t k = 0; k < sig.size(); k++)
        for (size_t d = 0; d < D; d++) sums[static_cast<size_t>(p)][k][d] += sig[k][d];
    });
    if (configurations > 1) std::printf("%s: configuration %d of %d done\n", name.c_str(), c + 1, configurations);
  }

  if (r.line_scan) {
    const std::string text = suite::line_scan_text(sums, records, D, dz, r.nx, configurations);
    suite::write_text_result(text, r.output);
    std::printf("%s: %s written (%d slices)\n", name.c_str(), r.output.c_str(), total_slices);
    return 0;
  }

  const double X = std::fabs(r.xf - r.x0) > 0 ? std::fabs(r.xf - r.x0) : 1.0;
  const double Y = std::fabs(r.yf - r.y0) > 0 ? std::fabs(r.yf - r.y0) : 1.0;
  float header[64];
  suite::scan_header(r, dz, dmax, total_slices, configurations, header);

  immagini image(r.nx, r.ny, 1);
  for (int p = 0; p < positions; p++)
    image.re[p / r.ny][p % r.ny] = static_cast<float>(sums[static_cast<size_t>(p)][R - 1][0] / configurations);
  float hi = image.re[0][0], lo = hi;
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) hi = std::max(hi, image.re[i][j]), lo = std::min(lo, image.re[i][j]);
  image.set_size(X, Y);
  for (int w = 0; w < 64; w++) image.set_param(header[w], w);
  image.set_param(hi, 1);
  image.set_param(lo, 3);
  const std::string image_name = name == "driver" ? "config.tif" : name == "remotescript" ? "detected.tif" : r.output;
  image.set_name(image_name.c_str());
  suite::write_t32_result(image, image_name);

  if (cube) {
    const auto recs = suite::cube_records(r.rings, records, positions, [&](int p, size_t k, size_t d) {
      return sums[static_cast<size_t>(p)][k][d] / configurations;
    });
    const std::vector<float> counts(static_cast<size_t>(positions), static_cast<float>(configurations));
    const std::string cube_name = name == "driver" ? "config.cub" : "detected.cub";
    suite::write_text_result(stem_cube::encode(r.nx, r.ny, header, recs, static_cast<int>(D), static_cast<int>(R), counts),
                             cube_name);
  }
  std::printf("%s: %s written (%d slices)\n", name.c_str(), image_name.c_str(), total_slices);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
