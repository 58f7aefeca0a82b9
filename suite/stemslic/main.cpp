// SPDX-License-Identifier: GPL-3.0-or-later
// stemslic (also stemslic2): a STEM scan over a stack of slice potentials named by the answer
// file "stem_th". stemslic reads the potentials as written by atompot; stemslic2 rebuilds each
// listed potential from its "potKt.sc" and crystal-data file with thermal displacements of its
// own (one configuration, one seed per entry).
//
// Outputs: an image scan writes the named T32 image of ring 0 at the end of the stack; a line scan
// writes the named text file with one row per repeat block (slices, thickness, the mean of each
// ring over the line), rows joined by line feeds with none after the last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"
#include "suite/common/stem_answers.h"
#include "suite/common/stem_engine.h"

namespace {

int number_in(const std::string& entry) {
  int k = 0;
  if (std::sscanf(std::filesystem::path(entry).filename().string().c_str(), "pot%dt.tif", &k) != 1) return -1;
  return k;
}

int body(int, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const bool thermal = name == "stemslic2";
  suite::answers a = suite::answers::from_stdin(name);
  const suite::stem_request r = suite::read_stem_request(a);
  const int L = static_cast<int>(r.entries.size());
  const std::vector<int> slices = suite::expand_sequence(r.sequence, L);
  if (slices.size() > 1000000) suite::fail(suite::unsupported, "more than a million slices");

  // Distinct entries, loaded once each.
  std::vector<std::unique_ptr<potenziale>> pots;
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
  const unsigned seed = thermal ? suite::run_seed() : 0;
  for (size_t k = 0; k < names.size(); k++) {
    const std::string& entry = names[k];
    if (thermal) {
      const int K = number_in(entry);
      const std::string sc = "pot" + std::to_string(K) + "t.sc";
      std::FILE* f = K > 0 ? std::fopen(sc.c_str(), "rb") : nullptr;
      if (f == nullptr) suite::fail(suite::bad_input, "answer file " + sc + " of " + entry + " missing");
      std::string text;
      char buffer[4096];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
      std::fclose(f);
      suite::answers pa(name + " (" + sc + ")", text);
      suite::pot_request pr = suite::read_pot_request(pa);
      pr.thermal = true;  // each entry gets displacements of its own; T = 0 leaves the atoms in place
      pots.push_back(suite::build_pot(pr, seed * 2654435761u + static_cast<unsigned>(K) * 40503u + 1u));
    } else {
      auto pot = std::make_unique<potenziale>();
      if (!std::filesystem::is_regular_file(entry)) suite::fail(suite::bad_input, "potential " + entry + " missing");
      if (pot->read_t32(entry.c_str()) != 0) suite::fail(suite::bad_input, "potential " + entry + " unreadable");
      pots.push_back(std::move(pot));
    }
    const potenziale& p = *pots.back();
    const potenziale& first = *pots.front();
    if (p.im != nullptr && p.type == 2) suite::fail(suite::bad_input, entry + " is not a real potential");
    if (p.nx != first.nx || p.ny != first.ny || std::fabs(p.get_param(14) - first.get_param(14)) > 1e-6f * std::fabs(first.get_param(14)) ||
        std::fabs(p.get_param(15) - first.get_param(15)) > 1e-6f * std::fabs(first.get_param(15)) ||
        p.get_param(7) != first.get_param(7))
      suite::fail(suite::bad_input, entry + " differs in size, pixel or thickness from " + names.front());
  }
  const potenziale& first = *pots.front();
  if (!suite::power_of_two(first.nx) || !suite::power_of_two(first.ny))
    suite::fail(suite::unsupported, "potential grid " + std::to_string(first.nx) + " x " + std::to_string(first.ny) + " is not a power of two");
  const double px = first.get_param(14), py = first.get_param(15), dz = first.get_param(7);
  if (!(px > 0) || !(py > 0) || !(dz > 0)) suite::fail(suite::bad_input, names.front() + " has no pixel size or slice thickness (words 7, 14, 15)");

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

  suite::make_transmissions(P, pots);
  std::vector<int> stack(slices.size());
  for (size_t s = 0; s < slices.size(); s++) stack[s] = entry_of[static_cast<size_t>(slices[s])];
  suite::stem_scan scan(P, std::move(pots), dz);
  const int total_slices = static_cast<int>(stack.size());

  if (r.line_scan) {
    // A row at every repeat block: the block is the number of distinct potentials listed.
    const int block = std::max(1, static_cast<int>(names.size()));
    std::vector<int> records;
    for (int s = block; s <= total_slices; s += block) records.push_back(s);
    if (records.empty() || records.back() != total_slices) records.push_back(total_slices);
    std::vector<std::vector<double>> mean(records.size(), std::vector<double>(r.rings.size(), 0.0));
    for (int i = 0; i < r.nx; i++) {
      const double t = r.nx > 1 ? static_cast<double>(i) / (r.nx - 1) : 0.0;
      const auto sig = scan.run_probe(r.x0 + t * (r.xf - r.x0), r.y0 + t * (r.yf - r.y0), stack, records, r.rings);
      for (size_t k = 0; k < sig.size(); k++)
        for (size_t d = 0; d < r.rings.size(); d++) mean[k][d] += sig[k][d] / r.nx;
    }
    std::string text = "# rings " + std::to_string(r.rings.size()) + " positions " + std::to_string(r.nx) +
                       "\nslices thickness signal";
    for (size_t k = 0; k < records.size(); k++) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "\n%d %.6g", records[k], records[k] * dz);
      text += cell;
      for (double m : mean[k]) {
        std::snprintf(cell, sizeof cell, " %.8g", m);
        text += cell;
      }
    }
    suite::write_text_result(text, r.output);
  } else {
    immagini image(r.nx, r.ny, 1);
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++) {
        const auto sig = scan.run_probe(r.x0 + i * (r.xf - r.x0) / r.nx, r.y0 + j * (r.yf - r.y0) / r.ny, stack,
                                        {total_slices}, {r.rings.front()});
        image.re[i][j] = static_cast<float>(sig.front().front());
      }
    float hi = image.re[0][0], lo = hi;
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++) hi = std::max(hi, image.re[i][j]), lo = std::min(lo, image.re[i][j]);
    image.set_size(std::fabs(r.xf - r.x0) > 0 ? std::fabs(r.xf - r.x0) : 1.0, std::fabs(r.yf - r.y0) > 0 ? std::fabs(r.yf - r.y0) : 1.0);
    image.set_param(hi, 1);
    image.set_param(lo, 3);
    image.set_param(static_cast<float>(dz), 7);
    image.set_param(static_cast<float>(r.df), 11);
    image.set_param(static_cast<float>(r.E), 16);
    image.set_param(static_cast<float>(r.aout), 17);
    image.set_param(static_cast<float>(r.Cs), 18);
    image.set_param(static_cast<float>(total_slices), 29);
    image.set_param(static_cast<float>(r.rings.front().inner_mrad * 0.001), 31);
    image.set_param(static_cast<float>(r.rings.front().outer_mrad * 0.001), 32);
    image.set_param(1.f, 33);
    image.set_name(r.output.c_str());
    suite::write_t32_result(image, r.output);
  }
  std::printf("%s: %s written (%d slices)\n", name.c_str(), r.output.c_str(), total_slices);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
