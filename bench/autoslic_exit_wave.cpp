// SPDX-License-Identifier: GPL-3.0-or-later
// The TEM exit wave of autoslic at 1024 x 1024 through 50 slices (silicon with a gold column, 8 x 8
// cells, two slices a cell, 25 cells deep, a plane wave at 200 kV), the built program run as the
// workbench runs it, against its transform bound: bare FFTW transforms of the same size planned
// with FFTW_MEASURE on the program's one thread, as many as the run needs (per distinct slice
// potential one to leave reciprocal space and two for the band-limited transmission, per slice the
// two of a multislice step, one at the end), interleaved round by round. Limit: 1.5 times.
// Arguments: rounds (default 5); "thermal" also times a frozen-phonon run (a potential built for
// every slice) against the bound plus the bare structure-factor loop of its atoms; a third
// argument names another autoslic program to time (default: the built one).
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/rounds.h"
#include "platform/os/process.h"

namespace {

constexpr int kSize = 1024;
constexpr int kCells = 8;
constexpr int kDepth = 25;             // cells
constexpr int kSlices = 2 * kDepth;    // two slices a cell
constexpr int kAtomsPerSlice = 4 * kCells * kCells;

void put(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

std::string answers(bool thermal) {
  char text[256];
  std::snprintf(text, sizeof text, "si.krk\n%d %d %d\nwave.tif\nn\nn\n200.0000\n%d %d\n0.0000 0.0000\n2.715000\nn\n%s",
                kCells, kCells, kDepth, kSize, kSize, thermal ? "y\n300\n" : "n\n");
  return text;
}

std::string program = std::string(MARVITEL_SUITE_DIR) + "/autoslic";

int run_autoslic(const std::string& answer_file) {
  std::filesystem::remove("wave.tif");
  const int status = os::run_program(program, {}, answer_file, "autoslic.out");
  if (status != 0 || !std::filesystem::exists("wave.tif")) {
    std::printf("autoslic failed (%d); see autoslic.out\n", status);
    std::exit(1);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  const bool thermal = argc > 2 && std::strcmp(argv[2], "thermal") == 0;
  if (argc > 3) program = std::filesystem::absolute(argv[3]).string();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvitel-bench-autoslic";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  setenv("MARVITEL_SUITE_THREADS", "1", 1);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 0);
  put("si.krk",
      "sl_th= 2.715000  lim= 0.000000 0.000000 0.000000\n    5.430000 5.430000 5.430000\n"
      "  14  0.00000000  0.00000000  0.60000000  1.0  0.0050\n"
      "  14  2.71500000  2.71500000  0.60000000  1.0  0.0050\n"
      "  14  1.35750000  4.07250000  2.00000000  1.0  0.0050\n"
      "  14  4.07250000  1.35750000  2.00000000  1.0  0.0050\n"
      "  79  0.00000000  2.71500000  3.30000000  1.0  0.0050\n"
      "  14  2.71500000  0.00000000  3.30000000  1.0  0.0050\n"
      "  14  1.35750000  1.35750000  4.70000000  1.0  0.0050\n"
      "  14  4.07250000  4.07250000  4.70000000  1.0  0.0050\n"
      "  -1\n");
  put("plain.ans", answers(false));
  put("thermal.ans", answers(true));

  bench::bare_transform forward(kSize, kSize, FFTW_FORWARD, 1);
  bench::bare_transform backward(kSize, kSize, FFTW_BACKWARD, 1);
  fftwf_complex* data = forward.data();
  // The transforms of a run with `potentials` distinct slice potentials; the pair of each step
  // keeps the values bounded by scaling once per pair.
  auto bound = [&](int potentials) {
    forward.reset();
    return bench::seconds_of([&] {
      const float scale = 1.0f / (static_cast<float>(kSize) * kSize);
      for (int p = 0; p < potentials; p++) {
        backward.execute_on(data);
        forward.execute_on(data);
        backward.execute_on(data);
        for (size_t k = 0; k < static_cast<size_t>(kSize) * kSize; k++) data[k][0] *= scale, data[k][1] *= scale;
      }
      for (int s = 0; s < kSlices; s++) {
        forward.execute_on(data);
        backward.execute_on(data);
        for (size_t k = 0; k < static_cast<size_t>(kSize) * kSize; k++) data[k][0] *= scale, data[k][1] *= scale;
      }
      forward.execute_on(data);
    });
  };
  std::printf("autoslic exit wave %d x %d, %d slices, one thread\n", kSize, kSize, kSlices);
  bench::interleaved(
      "autoslic, 2 slice potentials", [&] { return bench::seconds_of([&] { run_autoslic("plain.ans"); }); },
      [&] { return bound(2); }, rounds, 1, 1.5);

  if (thermal) {
    // The bare structure-factor loop of one slice: per-atom tables, then one complex multiply-add
    // per atom and frequency of the half spectrum.
    std::vector<double> ax(kAtomsPerSlice), ay(kAtomsPerSlice);
    for (int a = 0; a < kAtomsPerSlice; a++) ax[a] = std::fmod(a * 0.618034, 1.0), ay[a] = std::fmod(a * 0.414214, 1.0);
    const int half = kSize / 2 + 1, cols = kSize;
    std::vector<double> sr(static_cast<size_t>(half) * cols), si(sr.size()), xr(half), xi(half), yr(cols), yi(cols);
    auto structure_factors = [&] {
      const double two_pi = 8.0 * std::atan(1.0);
      std::fill(sr.begin(), sr.end(), 0.0);
      std::fill(si.begin(), si.end(), 0.0);
      for (int a = 0; a < kAtomsPerSlice; a++) {
        for (int k = 0; k < half; k++) xr[k] = std::cos(two_pi * ax[a] * k), xi[k] = std::sin(two_pi * ax[a] * k);
        for (int j = 0; j < cols; j++) {
          const int f = j < cols / 2 ? j : j - cols;
          yr[j] = std::cos(two_pi * ay[a] * f), yi[j] = std::sin(two_pi * ay[a] * f);
        }
        for (int j = 0; j < cols; j++) {
          const double wr = yr[j], wi = yi[j];
          double* __restrict r = &sr[static_cast<size_t>(j) * half];
          double* __restrict i = &si[static_cast<size_t>(j) * half];
          for (int k = 0; k < half; k++) {
            r[k] += wr * xr[k] - wi * xi[k];
            i[k] += wr * xi[k] + wi * xr[k];
          }
        }
      }
    };
    bench::interleaved(
        "autoslic thermal, 50 slice potentials",
        [&] { return bench::seconds_of([&] { run_autoslic("thermal.ans"); }); },
        [&] { return bound(kSlices) + bench::seconds_of([&] { for (int s = 0; s < kSlices; s++) structure_factors(); }); },
        rounds, 1, 1.5);
  }
  std::filesystem::current_path(folder.parent_path());
  std::filesystem::remove_all(folder);
  return 0;
}
