// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process STEM scan driver kept by the main window: scan set-up from the parameter table,
// the multislice runs at one position (sliced supercell, column sample, pools of precomputed
// configurations), scans and the parameter loop around them, and the results as image, profile
// and intensity stack. Grids add every run since the last set-up; the results divide by the runs.
#pragma once

#include <memory>
#include <vector>

#include "image/image3D.h"
#include "profile/profili.h"

class immagini;
class potenziale;
class probe_cl;
class propagatore;
class SliceList;
namespace multislice {
class kernel;
class ring_table;
struct grid;
class wave;
}  // namespace multislice

// One detector grid of (nx + 1) x (ny + 1) values, rows by the x index.
class result2D {
 public:
  void set(int nx_in, int ny_in);
  double& at(int i, int j) { return grid[static_cast<size_t>(i) * static_cast<size_t>(ny + 1) + static_cast<size_t>(j)]; }
  double at(int i, int j) const { return grid[static_cast<size_t>(i) * static_cast<size_t>(ny + 1) + static_cast<size_t>(j)]; }
  // Adds v to cell (i, j) when it lies in the grid.
  void add(int i, int j, double v);
  int nx = 0, ny = 0;
  std::vector<double> grid;
};

// The probe of a run at one position, kept apart from its size: the table's probe, a
// Laguerre-Gauss beam of `size` (> 0, in the probe window's units), or arg2 as the probe scaled to
// the table probe's intensity (image_test: only set up and shown, not run).
struct probe_choice {
  enum kind_t { table, laguerre_gauss, image, image_test };
  kind_t kind = table;
  double size = 0;
};

class stem_cl {
 public:
  stem_cl();
  ~stem_cl();
  stem_cl(const stem_cl&) = delete;
  stem_cl& operator=(const stem_cl&) = delete;

  // Scan geometry, runs, slice thickness, thickness records (in periods of two slices) and fresh
  // grids from the table. 0, or -1 when the supercell is narrower than xf, -2 when it is shorter
  // than yf, -3 (with a message, no grids) when a parameter is not a number, the runs (slot 3) are
  // more than loop_runs_fit allows, the beam energy is not positive, or the scan counts or the probe
  // and potential grids are beyond what can be allocated.
  int setup_scan();
  // Single-run scan of the column sample (run_position at every position of every run); false when
  // no scan was made or the runs were refused before they started (after a message).
  bool scan();
  // Result of a run at one position refused before it started, with a message: the probe is not
  // sampled on the potential's grid (its pixel, slots 52 to 55, differs from the potential's).
  static constexpr int refused = -2;
  // Runs at one position into grid cell (current i, current j) with the chosen probe.
  // 0, -1 after a failure during the run, or `refused`.
  int run_probe(double x, double y, SliceList& supercell, const probe_choice& choice, int irun, int nruns);
  int run_position(double x, double y, const probe_choice& choice, int irun, int nruns);
  // One position through the pools; returns the number of records written.
  int run_configurations(double x, double y);
  // Scan of the column sample through pools of precomputed configurations; false (after a message)
  // when no scan was made.
  bool scan_configurations();
  // The probe, its propagators (each half cell by its own thickness) and the two pools of min(slot 41, twice the
  // periods) transmissions each, built from "cella1.dat" and "cella2.dat" with their own thermal
  // displacements; false (no pools) when a potential cannot be built or the probe is not sampled on
  // its grid.
  bool make_pools();
  // Random whole-cell translation of every stored configuration.
  void shift_configurations();
  // Parameter loop of loop variable 1 around scan_configurations; 0, or -1 when it was refused or a
  // scan was not made (with the reason shown).
  int loop_scan();
  // Grid row divided by the runs; image of nx x ny pixels, one per scan position. Rows are the
  // thickness records of a record kind 1, then the exit face; a negative row (or any row of
  // another kind) is the exit face.
  void to_image(immagini& image, int row);
  // ny points of grid row (0, j) divided by the runs, named "stem_res"; rows as to_image.
  void to_profile(profili& profile, int row);
  // Appends the intensity stack to the archive's main list.
  void show_stack();

  // ---- state ----
  std::vector<result2D> grids;
  int nx = 0, ny = 0, runs = 1, dimension_flag = 0;
  double x0 = 0, xf = 0, y0 = 0, yf = 0, step_x = 0, step_y = 0;
  double dz = 0;
  int current_i = 0, current_j = 0;
  int readout_row = 0, readout_column = 0;
  int configurations = 0;
  int cells_x = 1, cells_y = 1;
  // With a record kind of 1, the periods of two slices after which the configurations run takes a
  // record, rising: for each thickness from, from + step, ... of loop variable 4 (in A) up to the
  // thickness of slot 2, the whole periods it holds, counted as the thickness of a run is.
  std::vector<int> record_periods;
  int record_kind = 0, record_count = 0;
  profili profile1;  // wave intensity at the read-out pixel against thickness
  profili profile2;  // detector 0 against thickness
  image3D stack;     // intensities at chosen thicknesses, summed over runs

 private:
  // Periods of two slices in the thickness of slot 2, the same in every run.
  int periods() const;
  // The configurations of each half-cell potential a scan keeps in its pools: slot 41, at most
  // twice the periods of the thickness, at least 1.
  int pool_count() const;
  // The scan of setup_scan can run: at least one period in the thickness, and no more work (runs x
  // positions x periods x probe transforms) than about an hour of one machine. Otherwise a
  // message saying why, and false.
  bool scan_work_fits() const;
  // An axis of several points has an extent (its two ends differ); otherwise a message and false.
  bool scan_has_extent() const;
  // The record periods of loop variable 4's thicknesses in a run of `periods` periods.
  std::vector<int> thickness_record_periods(int periods) const;
  // Slot 61, taken as 1 when it is 0 (or negative) while a profile is asked for.
  int plot_step() const;
  // Detector 0 and the wave intensity at the read-out pixel against the thickness reached.
  void detect_into_profile(probe_cl& probe, double thickness, bool warn);
  void intensity_point(probe_cl& probe, double thickness);
  double half_cell_thickness() const;
  void stack_record(probe_cl& probe, int record, int irun, const char* name);
  void status(double y);
  void refresh_pool_grids();

  std::unique_ptr<probe_cl> probe_;
  std::unique_ptr<propagatore> prop_, prop2_;  // the half cells' own thicknesses
  std::unique_ptr<multislice::kernel> kernel_, kernel2_;  // kernel2_ only when the second differs
  int pool_periods_ = 0;  // periods of the two half cells in the thickness of slot 2
  int exit_periods_ = 0;  // periods the last run reached, for the exit face's header
  int record_base_ = 0;   // stack images before the first record of this command's runs
  std::unique_ptr<multislice::wave> wave_;
  std::unique_ptr<multislice::ring_table> ring_;  // the probe's detector ring over the kernel's window
  double probe_widths_[2] = {0, 0};
  std::vector<std::unique_ptr<potenziale>> pool1_, pool2_;
  std::vector<multislice::grid> grids1_, grids2_;  // the pools as interleaved transmissions
};
