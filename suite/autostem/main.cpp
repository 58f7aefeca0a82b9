// SPDX-License-Identifier: GPL-3.0-or-later
// autostem (also autostem2, autostem3): a STEM scan of an atom file sliced here ("stem_th2").
// The atom file is resliced with the answer's thickness (a line scan keeps the file's own), each
// slice's potential is built as the slice-potential program builds it, and the stack repeats r
// times; the probe is scanned with the suite's STEM engine.
//   autostem   writes "<name>.tif": the first ring at the end of the stack;
//   autostem2  writes "<name>%06d.tif", index k + t * ring for record k of t (the listed
//              thicknesses, then the end), and the data cube "<name>.cub";
//   autostem3  both sets (its callers read either name), on the cores of its first argument.
// Thermal runs average configurations with fresh displacements per slice and repeat, then blur
// every image with a Gaussian of the source size (full width at half maximum).
// A line scan writes the named text file: one row per repeat block (slices, thickness, the mean of
// each ring over the line), rows joined by line feeds with none after the last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "image/immagini.h"
#include "simulation/stem_cube.h"
#include "suite/common/answers.h"
#include "suite/common/krk_slices.h"
#include "suite/common/scan_output.h"
#include "suite/common/stem_engine.h"
#include "suite/common/tem_answers.h"
#include "suite/common/tem_engine.h"

namespace {

// Gaussian blur of an nx x ny image (row i, column j at v[i * ny + j]) with a full width at half
// maximum of fwhm_x, fwhm_y pixels; the edges are continued by their last value.
void blur(std::vector<double>& v, int nx, int ny, double fwhm_x, double fwhm_y) {
  auto pass = [&](int n, int m, double fwhm, bool along_rows) {
    const double sigma = fwhm / 2.3548200450309493;
    if (!(sigma > 1e-3)) return;
    const int R = std::min(4 * n, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> w(static_cast<size_t>(2 * R + 1));
    double total = 0;
    for (int k = -R; k <= R; k++) total += w[static_cast<size_t>(k + R)] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& x : w) x /= total;
    std::vector<double> line(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    for (int b = 0; b < m; b++) {
      for (int a = 0; a < n; a++) line[static_cast<size_t>(a)] = along_rows ? v[static_cast<size_t>(a) * ny + b] : v[static_cast<size_t>(b) * ny + a];
      for (int a = 0; a < n; a++) {
        double s = 0;
        for (int k = -R; k <= R; k++) s += w[static_cast<size_t>(k + R)] * line[static_cast<size_t>(std::clamp(a + k, 0, n - 1))];
        out[static_cast<size_t>(a)] = s;
      }
      for (int a = 0; a < n; a++) (along_rows ? v[static_cast<size_t>(a) * ny + b] : v[static_cast<size_t>(b) * ny + a]) = out[static_cast<size_t>(a)];
    }
  };
  pass(nx, ny, fwhm_x, true);
  pass(ny, nx, fwhm_y, false);
}

int body(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  int threads = name == "autostem3" ? suite::count_argument(argc, argv, "the number of cores", 1024) : 1;
  threads = suite::thread_count(threads);
  suite::answers a = suite::answers::from_stdin(name);
  const suite::autostem_request r = suite::read_autostem_request(a);
  if (!suite::power_of_two(r.N)) suite::fail(suite::unsupported, "potential grid of " + std::to_string(r.N) + " samples is not a power of two");
  if (!suite::power_of_two(r.n)) suite::fail(suite::unsupported, "probe grid of " + std::to_string(r.n) + " samples is not a power of two");

  suite::krk_specimen spec = suite::read_krk_specimen(r.krk);
  suite::reslice_specimen(spec, r.line_scan ? spec.dz : r.dz);
  const int S = spec.slices, total = S * r.r;
  const double dz = spec.dz;
  const double px = r.rx * spec.width_x / r.N, py = r.ry * spec.width_y / r.N;

  Param_cl P = suite::cleared_table();
  P.set(18, static_cast<float>(r.E));
  P.set(8, static_cast<float>(r.Cs));
  P.set(39, static_cast<float>(r.C5));
  P.set(1, static_cast<float>(r.df));
  P.set(11, static_cast<float>(r.ain));
  P.set(6, static_cast<float>(r.aout));
  for (int s : {14, 15, 16, 17}) P.set(s, 0);
  if (r.pairs) {
    P.set(14, static_cast<float>(r.a2));
    P.set(15, static_cast<float>(r.p2));
    P.set(16, static_cast<float>(r.a3));
    P.set(17, static_cast<float>(r.p3));
  }
  suite::set_raw_aberrations(P, r.named);
  P.set(54, static_cast<float>(r.n));
  P.set(55, static_cast<float>(r.n));
  P.set(52, static_cast<float>(r.n * px));
  P.set(53, static_cast<float>(r.n * py));
  P.set(12, static_cast<float>(r.tx));
  P.set(13, static_cast<float>(r.ty));
  P.set(30, static_cast<float>(r.tx));
  P.set(31, static_cast<float>(r.ty));

  // Records: slice counts (ascending, distinct) and, for each requested record, its index there.
  std::vector<int> records, wanted;
  if (r.line_scan) {
    for (int s = S; s <= total; s += S) records.push_back(s);
    for (size_t k = 0; k < records.size(); k++) wanted.push_back(static_cast<int>(k));
  } else {
    std::vector<int> counts;
    for (double th : r.thicknesses) {
      long s = suite::whole_count(th / dz);
      if (s * dz < th - 1e-3 * dz) s++;
      counts.push_back(static_cast<int>(std::clamp<long>(s, 1, total)));
    }
    counts.push_back(total);
    records = counts;
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (int c : counts)
      wanted.push_back(static_cast<int>(std::lower_bound(records.begin(), records.end(), c) - records.begin()));
  }
  const int positions = r.line_scan ? r.nx : r.nx * r.ny;
  const size_t R = records.size(), D = r.rings.size();
  std::vector<std::vector<std::vector<double>>> sums(static_cast<size_t>(positions),
                                                     std::vector<std::vector<double>>(R, std::vector<double>(D, 0.0)));
  const unsigned seed = r.thermal ? suite::run_seed() : 0;
  float dmax = 0;
  for (int c = 0; c < r.configurations; c++) {
    std::vector<std::unique_ptr<potenziale>> pots;
    std::vector<int> stack;
    if (r.thermal) {
      for (int rep = 0; rep < r.r; rep++) {
        auto part = suite::slice_potentials(spec, r.N, r.rx, r.ry, true, r.T, suite::mix(seed ^ suite::mix(static_cast<unsigned>(c) * 7919u + rep)));
        for (auto& p : part) pots.push_back(std::move(p));
      }
      for (int s = 0; s < total; s++) stack.push_back(s);
    } else {
      pots = suite::slice_potentials(spec, r.N, r.rx, r.ry, false, 0, 0);
      for (int rep = 0; rep < r.r; rep++)
        for (int s = 0; s < S; s++) stack.push_back(s);
    }
    dmax = pots.front()->get_param(8);
    suite::make_transmissions(P, pots);
    suite::stem_scan scan(P, std::move(pots), dz, threads);
    suite::for_each_index(positions, threads, [&](int p, int worker) {
      double x, y;
      suite::scan_position(r, p, x, y);
      const auto sig = scan.run_probe(x, y, stack, records, r.rings, worker);
      for (size_t k = 0; k < sig.size(); k++)
        for (size_t d = 0; d < D; d++) sums[static_cast<size_t>(p)][k][d] += sig[k][d] / r.configurations;
    });
    if (r.configurations > 1) std::printf("%s: configuration %d of %d done\n", name.c_str(), c + 1, r.configurations);
  }

  if (r.line_scan) {
    const std::string text = suite::line_scan_text(sums, records, D, dz, r.nx, 1.0);
    suite::write_text_result(text, r.output);
    std::printf("%s: %s written (%d slices)\n", name.c_str(), r.output.c_str(), total);
    return 0;
  }

  const double X = std::fabs(r.xf - r.x0) > 0 ? std::fabs(r.xf - r.x0) : 1.0;
  const double Y = std::fabs(r.yf - r.y0) > 0 ? std::fabs(r.yf - r.y0) : 1.0;
  // Images by record and ring, blurred by the source size in thermal runs.
  std::vector<std::vector<std::vector<double>>> img(R, std::vector<std::vector<double>>(D));
  for (size_t k = 0; k < R; k++)
    for (size_t d = 0; d < D; d++) {
      std::vector<double>& v = img[k][d];
      v.resize(static_cast<size_t>(positions));
      for (int p = 0; p < positions; p++) v[static_cast<size_t>(p)] = sums[static_cast<size_t>(p)][k][d];
      if (r.thermal && r.source > 0) blur(v, r.nx, r.ny, r.source / (X / r.nx), r.source / (Y / r.ny));
    }
  float header[64];
  suite::scan_header(r, dz, dmax, total, r.configurations, header);
  auto write_image = [&](size_t k, size_t d, const std::string& file) {
    immagini image(r.nx, r.ny, 1);
    const std::vector<double>& v = img[k][d];
    float hi = static_cast<float>(v.front()), lo = hi;
    for (int p = 0; p < positions; p++) {
      const float x = static_cast<float>(v[static_cast<size_t>(p)]);
      image.re[p / r.ny][p % r.ny] = x;
      hi = std::max(hi, x), lo = std::min(lo, x);
    }
    image.set_size(X, Y);
    for (int w = 0; w < 64; w++) image.set_param(header[w], w);
    image.set_param(static_cast<float>(records[k]), 29);
    image.set_param(static_cast<float>(r.rings[d].inner_mrad * 0.001), 31);
    image.set_param(static_cast<float>(r.rings[d].outer_mrad * 0.001), 32);
    image.set_param(hi, 1);
    image.set_param(lo, 3);
    image.set_name(file.c_str());
    suite::write_t32_result(image, file);
  };
  const bool single = name == "autostem" || name == "autostem3";
  const bool series = name != "autostem";
  if (single) write_image(R - 1, 0, r.output + ".tif");
  if (series) {
    const size_t t = wanted.size();
    for (size_t d = 0; d < D; d++)
      for (size_t k = 0; k < t; k++) {
        char file[300];
        std::snprintf(file, sizeof file, "%s%06zu.tif", r.output.c_str(), k + t * d);
        write_image(static_cast<size_t>(wanted[k]), d, file);
      }
    const auto recs = suite::cube_records(r.rings, records, positions,
                                          [&](int p, size_t k, size_t d) { return img[k][d][static_cast<size_t>(p)]; });
    const std::vector<float> counts(static_cast<size_t>(positions), static_cast<float>(r.configurations));
    suite::write_text_result(stem_cube::encode(r.nx, r.ny, header, recs, static_cast<int>(D), static_cast<int>(R), counts),
                             r.output + ".cub");
  }
  std::printf("%s: %s written (%d slices)\n", name.c_str(), r.output.c_str(), total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
