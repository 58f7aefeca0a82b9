// SPDX-License-Identifier: GPL-3.0-or-later
// One STEM scan request of the stemslic family ("stem_th" and, for thermal runs, each entry's
// "potKt.sc" and crystal-data file) cut into pieces that can run anywhere: configuration c over
// rows [row0, row1) of its positions. The one-process programs run every piece in turn; the MPI
// worker runs some pieces on each rank and sums the signals on rank 0. Both then write through
// write_results, so the files are the same up to the order of the float sums.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"
#include "suite/common/scan_output.h"
#include "suite/common/stem_answers.h"

namespace suite {

// A piece of work: configuration c over rows [row0, row1).
struct stem_piece {
  int configuration, row0, row1;
};

// The pieces of one rank among `ranks`: the configurations x rows units, configuration-major,
// cut into equal contiguous shares, rank 0 first. With N configurations and R ranks every rank
// runs N / R whole configurations when R divides N; with fewer configurations than ranks each
// configuration's rows are shared by about R / N ranks. Rank 0 always has work. Every piece is
// non-empty, so a rank builds only the potentials of the configurations it scans.
std::vector<stem_piece> pieces_of_rank(int configurations, int rows, int rank, int ranks);

class stem_job {
 public:
  // Reads the answers (exit 1 when malformed) and, with `thermal`, the answer file of every
  // distinct entry (exit 2 when one is missing). No potential is built or read yet. `cube`: an
  // image scan also records at the thickness steps of the answers, for a data cube.
  stem_job(const std::string& program, answers& a, bool thermal, bool cube);
  ~stem_job();
  stem_job(const stem_job&) = delete;
  stem_job& operator=(const stem_job&) = delete;

  const stem_request& request() const { return r_; }
  bool thermal() const { return thermal_; }
  // Seed of the thermal displacements; configuration c of every run with one seed draws the same.
  void set_seed(unsigned seed) { seed_ = seed; }

  // Rows of positions: the raster's rows (nx rows of ny positions) or the line's points (one
  // position each). Position p lies in row p / row_length().
  int rows() const { return r_.nx; }
  int row_length() const { return r_.line_scan ? 1 : r_.ny; }
  int positions() const { return rows() * row_length(); }

  // Builds (thermal) or reads the potentials of configuration c, then adds the ring signals of
  // the positions in rows [row0, row1) to sums[p][k][d]; sums is sized on the first call. Exit 2
  // for a missing or inconsistent potential, ".sc" or crystal-data file. threads: workers of the
  // scan (1: this thread). after_row, when given, is called in this thread after each row.
  void run(int c, int row0, int row1, scan_sums& sums, int threads,
           const std::function<void(int row)>& after_row = nullptr);
  // Every configuration 0 .. configurations - 1 over all rows in turn, as one process does it,
  // with a line "PROGRAM: configuration c of N done" after each when there are several.
  scan_sums run_all(int configurations, int threads);
  // Record count (known once a piece has run: the records follow the potentials' thickness).
  bool has_run() const { return geometry_ != nullptr; }
  size_t record_count() const;
  size_t ring_count() const { return r_.rings.size(); }

  // Writes the results of summed signals over `configurations`: a line scan the named text file;
  // an image scan ring 0 at the end as the T32 image_name and, when cube_name is not empty, every
  // ring and record as that data cube. Needs has_run(). Exit 4 when a file is not written.
  // `line_name`, when not empty, is where a line scan's text goes instead of the named file (a
  // temporary name that a caller publishes).
  void write_results(const scan_sums& sums, int configurations, const std::string& image_name,
                     const std::string& cube_name, const std::string& line_name = "") const;

 private:
  struct geometry;
  std::vector<std::unique_ptr<potenziale>> load(int c) const;

  std::string program_;
  stem_request r_;
  bool thermal_, cube_;
  unsigned seed_ = 0;
  std::vector<std::string> names_;        // distinct entries
  std::vector<pot_request> pot_requests_; // their answers (thermal runs)
  std::vector<int> stack_;                // distinct entry of every slice
  std::unique_ptr<geometry> geometry_;
};

}  // namespace suite
