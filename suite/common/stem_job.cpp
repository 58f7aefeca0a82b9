// SPDX-License-Identifier: GPL-3.0-or-later
// A STEM scan request run piece by piece: the potentials of a configuration, the private optics
// table, the records, the scan of a block of rows and the results.
#include "suite/common/stem_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "simulation/stem_cube.h"
#include "suite/common/answers.h"
#include "suite/common/stem_engine.h"

namespace suite {

namespace {

int number_in(const std::string& entry) {
  // "pot<K>t.tif" with K a whole number of digits; -1 for any other name.
  const std::string name = std::filesystem::path(entry).filename().string();
  const std::string head = "pot", tail = "t.tif";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return -1;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  std::vector<double> v;
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
      !parse_numbers(digits, v, true) || v.size() != 1)
    return -1;
  return static_cast<int>(v[0]);
}

// The displacement seed of entry K in configuration c. The potential builder's generator is
// nearly linear in its seed, so seeds in arithmetic progression would give draws in a regular
// pattern whose average converges faster than independent configurations; mixing makes them
// independent.
unsigned entry_seed(unsigned run_seed, int K, int c) {
  return mix(mix(run_seed) ^ mix(static_cast<unsigned>(K) * 40503u + 1u) ^
             mix(static_cast<unsigned>(c) * 2246822519u + 0x68e31da4u));
}

std::string read_answer_file(const std::string& name) {
  std::string text;
  if (!read_whole_file(name, text)) fail(bad_input, "answer file " + name + " missing in the current folder");
  return text;
}

}  // namespace

struct stem_job::geometry {
  Param_cl table;
  double dz = 0;
  float dmax = 0;
  std::vector<int> records;
};

stem_job::stem_job(const std::string& program, answers& a, bool thermal, bool cube)
    : program_(program), r_(read_stem_request(a)), thermal_(thermal), cube_(cube) {
  const int L = static_cast<int>(r_.entries.size());
  const std::vector<int> slices = expand_sequence(r_.sequence, L);
  if (slices.size() > 1000000) fail(unsupported, "more than a million slices");

  // Distinct entries.
  std::vector<int> entry_of(static_cast<size_t>(L));
  for (int e = 0; e < L; e++) {
    int found = -1;
    for (size_t k = 0; k < names_.size(); k++)
      if (names_[k] == r_.entries[static_cast<size_t>(e)]) found = static_cast<int>(k);
    if (found < 0) {
      found = static_cast<int>(names_.size());
      names_.push_back(r_.entries[static_cast<size_t>(e)]);
    }
    entry_of[static_cast<size_t>(e)] = found;
  }
  stack_.resize(slices.size());
  for (size_t s = 0; s < slices.size(); s++) stack_[s] = entry_of[static_cast<size_t>(slices[s])];

  // Thermal entries: their answers, read once.
  if (thermal_)
    for (const std::string& entry : names_) {
      const int K = number_in(entry);
      const std::string sc = "pot" + std::to_string(K) + "t.sc";
      if (K <= 0 || !std::filesystem::is_regular_file(sc))
        fail(bad_input, "answer file " + sc + " of " + entry + " missing");
      answers pa(program_ + " (" + sc + ")", read_answer_file(sc));
      pot_request pr = read_pot_request(pa);
      pr.thermal = true;  // each entry gets displacements of its own; T = 0 leaves the atoms in place
      pot_requests_.push_back(pr);
    }
}

stem_job::~stem_job() = default;

std::vector<stem_piece> pieces_of_rank(int configurations, int rows, int rank, int ranks) {
  std::vector<stem_piece> out;
  if (configurations < 1 || rows < 1 || ranks < 1 || rank < 0 || rank >= ranks) return out;
  // Share k is units [ceil(k U / R), ceil((k + 1) U / R)): rank 0's share is never empty. With
  // U = q R + m, ceil(k U / R) = k q + ceil(k m / R), which keeps every product in range.
  const long long U = static_cast<long long>(configurations) * rows, q = U / ranks, m = U % ranks;
  auto start = [&](long long k) { return k * q + (k * m + ranks - 1) / ranks; };
  const long long begin = start(rank), end = start(rank + 1LL);
  for (long long u = begin; u < end;) {
    const int c = static_cast<int>(u / rows), row0 = static_cast<int>(u % rows);
    const int row1 = static_cast<int>(std::min<long long>(rows, row0 + (end - u)));
    out.push_back({c, row0, row1});
    u += row1 - row0;
  }
  return out;
}

size_t stem_job::record_count() const { return geometry_ ? geometry_->records.size() : 0; }

// The potentials of configuration c, checked for one size, pixel and thickness.
std::vector<std::unique_ptr<potenziale>> stem_job::load(int c) const {
  std::vector<std::unique_ptr<potenziale>> pots;
  for (size_t k = 0; k < names_.size(); k++) {
    const std::string& entry = names_[k];
    if (thermal_) {
      pots.push_back(build_pot(pot_requests_[k], entry_seed(seed_, number_in(entry), c)));
    } else {
      auto pot = std::make_unique<potenziale>();
      if (!std::filesystem::is_regular_file(entry)) fail(bad_input, "potential " + entry + " missing");
      if (pot->read_t32(entry.c_str()) != 0) fail(bad_input, "potential " + entry + " unreadable");
      pots.push_back(std::move(pot));
    }
    const potenziale& p = *pots.back();
    const potenziale& first = *pots.front();
    if (p.im != nullptr && p.type == 2) fail(bad_input, entry + " is not a real potential");
    if (p.nx != first.nx || p.ny != first.ny ||
        std::fabs(p.get_param(14) - first.get_param(14)) > 1e-6f * std::fabs(first.get_param(14)) ||
        std::fabs(p.get_param(15) - first.get_param(15)) > 1e-6f * std::fabs(first.get_param(15)) ||
        p.get_param(7) != first.get_param(7))
      fail(bad_input, entry + " differs in size, pixel or thickness from " + names_.front());
  }
  const potenziale& first = *pots.front();
  if (!power_of_two(first.nx) || !power_of_two(first.ny))
    fail(unsupported, "potential grid " + std::to_string(first.nx) + " x " + std::to_string(first.ny) +
                          " is not a power of two");
  if (!(first.get_param(14) > 0) || !(first.get_param(15) > 0) || !(first.get_param(7) > 0))
    fail(bad_input, names_.front() + " has no pixel size or slice thickness (words 7, 14, 15)");
  return pots;
}

void stem_job::run(int c, int row0, int row1, scan_sums& sums, int threads,
                   const std::function<void(int row)>& after_row) {
  row0 = std::max(row0, 0);
  row1 = std::min(row1, rows());
  if (row1 <= row0) return;
  std::vector<std::unique_ptr<potenziale>> pots = load(c);

  if (!geometry_) {
    auto g = std::make_unique<geometry>();
    const potenziale& first = *pots.front();
    const double px = first.get_param(14), py = first.get_param(15);
    g->dz = first.get_param(7);
    g->dmax = first.get_param(8);

    // The private table: defaults, the slots the answers do not set cleared, then the answers.
    Param_cl& P = g->table;
    for (int s : {39, 20, 27, 28, 32, 33, 105}) P.set(s, 0);
    for (int s = 70; s <= 85; s++) P.set(s, 0);
    P.set(18, static_cast<float>(r_.E));
    P.set(8, static_cast<float>(r_.Cs));
    P.set(1, static_cast<float>(r_.df));
    P.set(11, static_cast<float>(r_.ain));
    P.set(6, static_cast<float>(r_.aout));
    P.set(14, static_cast<float>(r_.a2));
    P.set(15, static_cast<float>(r_.p2));
    P.set(16, static_cast<float>(r_.a3));
    P.set(17, static_cast<float>(r_.p3));
    if (r_.has_coma) P.set(27, static_cast<float>(r_.coma)), P.set(28, static_cast<float>(r_.coma_angle));
    if (r_.has_shift) P.set(32, static_cast<float>(r_.shx)), P.set(33, static_cast<float>(r_.shy));
    P.set(54, static_cast<float>(r_.n));
    P.set(55, static_cast<float>(r_.n));
    P.set(52, static_cast<float>(r_.n * px));
    P.set(53, static_cast<float>(r_.n * py));
    P.set(12, static_cast<float>(r_.tx));
    P.set(13, static_cast<float>(r_.ty));
    P.set(30, static_cast<float>(r_.tx));
    P.set(31, static_cast<float>(r_.ty));

    // Records: a line scan after every repeat block (a block is the number of distinct potentials
    // listed); an image scan at the end, and with a cube also at the first block boundary past
    // each multiple of the thickness step.
    const int total_slices = static_cast<int>(stack_.size());
    const int block = std::max(1, static_cast<int>(names_.size()));
    std::vector<int>& records = g->records;
    if (r_.line_scan) {
      for (int s = block; s <= total_slices; s += block) records.push_back(s);
    } else if (cube_ && r_.thickness_step > 0) {
      for (double m = 1;; m++) {
        const int s = static_cast<int>(std::ceil(m * r_.thickness_step / (block * g->dz) - 1e-9)) * block;
        if (s >= total_slices || s <= 0) break;
        if (records.empty() || records.back() != s) records.push_back(s);
      }
    }
    if (records.empty() || records.back() != total_slices) records.push_back(total_slices);
    geometry_ = std::move(g);
  }

  const geometry& g = *geometry_;
  const size_t R = g.records.size(), D = r_.rings.size();
  if (sums.empty())
    sums.assign(static_cast<size_t>(positions()), std::vector<std::vector<double>>(R, std::vector<double>(D, 0.0)));

  make_transmissions(g.table, pots);
  stem_scan scan(g.table, std::move(pots), g.dz, threads);
  // Row by row when someone follows the rows, else all positions in one go.
  const int step = after_row ? 1 : row1 - row0;
  for (int row = row0; row < row1; row += step) {
    const int first = row * row_length();
    for_each_index(step * row_length(), threads, [&](int i, int worker) {
      const int p = first + i;
      double x, y;
      scan_position(r_, p, x, y);
      const auto sig = scan.run_probe(x, y, stack_, g.records, r_.rings, worker);
      for (size_t k = 0; k < sig.size(); k++)
        for (size_t d = 0; d < D; d++) sums[static_cast<size_t>(p)][k][d] += sig[k][d];
    });
    if (after_row) after_row(row);
  }
}

scan_sums stem_job::run_all(int configurations, int threads) {
  scan_sums sums;
  for (int c = 0; c < configurations; c++) {
    run(c, 0, rows(), sums, threads);
    if (configurations > 1) std::printf("%s: configuration %d of %d done\n", program_.c_str(), c + 1, configurations);
  }
  return sums;
}

void stem_job::write_results(const scan_sums& sums, int configurations, const std::string& image_name,
                             const std::string& cube_name, const std::string& line_name) const {
  if (!geometry_) fail(not_written, "no position was scanned");
  const geometry& g = *geometry_;
  const int total_slices = static_cast<int>(stack_.size());
  const size_t R = g.records.size(), D = r_.rings.size();
  const int positions = this->positions();

  if (r_.line_scan) {
    const std::string text = line_scan_text(sums, g.records, D, g.dz, r_.nx, configurations);
    write_text_result(text, line_name.empty() ? r_.output : line_name);
    std::printf("%s: %s written (%d slices)\n", program_.c_str(), r_.output.c_str(), total_slices);
    return;
  }

  const double X = std::fabs(r_.xf - r_.x0) > 0 ? std::fabs(r_.xf - r_.x0) : 1.0;
  const double Y = std::fabs(r_.yf - r_.y0) > 0 ? std::fabs(r_.yf - r_.y0) : 1.0;
  float header[64];
  scan_header(r_, g.dz, g.dmax, total_slices, configurations, header);

  immagini image(r_.nx, r_.ny, 1);
  for (int p = 0; p < positions; p++)
    image.re[p / r_.ny][p % r_.ny] = static_cast<float>(sums[static_cast<size_t>(p)][R - 1][0] / configurations);
  float hi = image.re[0][0], lo = hi;
  for (int i = 0; i < r_.nx; i++)
    for (int j = 0; j < r_.ny; j++) hi = std::max(hi, image.re[i][j]), lo = std::min(lo, image.re[i][j]);
  image.set_size(X, Y);
  for (int w = 0; w < 64; w++) image.set_param(header[w], w);
  image.set_param(hi, 1);
  image.set_param(lo, 3);
  image.set_name(image_name.c_str());
  write_t32_result(image, image_name);

  if (!cube_name.empty()) {
    const auto recs = cube_records(r_.rings, g.records, positions, [&](int p, size_t k, size_t d) {
      return sums[static_cast<size_t>(p)][k][d] / configurations;
    });
    const std::vector<float> counts(static_cast<size_t>(positions), static_cast<float>(configurations));
    write_text_result(stem_cube::encode(r_.nx, r_.ny, header, recs, static_cast<int>(D), static_cast<int>(R), counts),
                      cube_name);
  }
  std::printf("%s: %s written (%d slices)\n", program_.c_str(), image_name.c_str(), total_slices);
}

}  // namespace suite
