// SPDX-License-Identifier: GPL-3.0-or-later
// Slicing an atom file and building its slice potentials through crystal-data files.
#include "suite/common/krk_slices.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/whole_count.h"
#include "simulation/param_cl.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"

namespace suite {

namespace {

// A private folder for the crystal-data files of the slices, removed with its contents.
class scratch_folder {
 public:
  // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
  // buffer.
  scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marvitel-slices-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail(not_written, "no scratch folder for the slice files");
    path_ = pattern;
  }
  // The error_code overload keeps removal failures from throwing in the destructor, and such
  // failures are ignored.
  ~scratch_folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

// Forwards to the global whole_count so callers inside suite can reach it.
long whole_count(double x) { return ::whole_count(x); }

krk_specimen read_krk_specimen(const std::string& path) {
  krk_specimen s;
  if (!std::filesystem::is_regular_file(path)) fail(bad_input, "atom file " + path + " missing");
  if (s.cell.read_krk(path) != 0) fail(bad_input, "atom file " + path + " unreadable or short");
  geom_ g = s.cell.get_geom();
  // Forces the identity axis order before the box sizes and slice thickness are read from the
  // geometry.
  g.perm[0] = 0, g.perm[1] = 1, g.perm[2] = 2;
  s.cell.set_geom(g);
  s.width_x = g.size[0], s.width_y = g.size[1], s.depth = g.size[2];
  s.dz = g.th;
  if (s.cell.n_atoms() == 0) fail(bad_input, "atom file " + path + " holds no atoms");
  // isfinite on the product catches an infinite or NaN extent that the positivity tests would let
  // through.
  if (!(s.width_x > 0 && s.width_y > 0 && s.depth > 0) || !std::isfinite(s.width_x * s.width_y * s.depth))
    fail(bad_input, "atom file " + path + " has no box");
  return s;
}

void reslice_specimen(krk_specimen& s, double dz) {
  if (!(dz > 0)) fail(bad_answer, "slice thickness of 0");
  // Example: a depth of 20 with dz 5.0001 gives 3.99992, which is within 1e-3 of 4, so k is 4; dz
  // 3 gives 6.67, which is truncated to 6.
  long k = whole_count(s.depth / dz);
  if (k < 1) k = 1;
  if (k > 100000) fail(unsupported, "more than 100000 slices");
  geom_ g = s.cell.get_geom();
  // Recomputing the thickness as depth / k makes the k slices tile the depth exactly. With depth
  // 20 and k = 6, th becomes 3.333.
  g.th = s.depth / static_cast<double>(k);
  s.cell.set_geom(g);
  s.cell.reslice(static_cast<int>(k));
  s.slices = s.cell.n_slices();
  // Both the slice count and dz are read back from the cell, so they match what reslice produced.
  s.dz = s.cell.get_geom().th;
}

std::vector<std::unique_ptr<potenziale>> slice_potentials(const krk_specimen& s, int N, int rx, int ry, bool thermal,
                                                          double T, unsigned seed) {
  // The folder and its files are removed when this function returns.
  scratch_folder folder;
  krk_specimen copy = s;  // write_cella collects the type table of its slice
  std::vector<std::unique_ptr<potenziale>> pots;
  const geom_ box = copy.cell.get_geom();
  for (int i = 0; i < copy.slices; i++) {
    // Slice files are numbered from 1: cella1.dat, cella2.dat, and so on.
    const std::string file = (folder.path() / ("cella" + std::to_string(i + 1) + ".dat")).string();
    if (copy.cell.slice(i).write_cella(file, box) != 0) fail(not_written, "slice file " + file + " not written");
    pot_request r;
    r.cell_file = file;
    r.n = N;
    r.rx = rx;
    r.ry = ry;
    r.thermal = thermal;
    r.temperature = T;
    // Each slice gets the seed plus i times 2654435761, wrapping in unsigned arithmetic. With seed
    // 7, slice 0 uses 7 and slice 1 uses 2654435768.
    pots.push_back(build_pot(r, seed + static_cast<unsigned>(i) * 2654435761u));
  }
  return pots;
}

}  // namespace suite
