// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process STEM scan driver.
#include "simulation/stem_cl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/alloc2d.h"
#include "foundation/data_files.h"
#include "foundation/random.h"
#include "foundation/work_bound.h"
#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "sample/slicelist.h"
#include "simulation/detector_band.h"
#include "simulation/multislice_kernel.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"
#include "simulation/readout_point.h"

namespace {

const Param_cl& table() { return Form1->param_table; }
float slot(int k) { return Form1->param_table.get(k); }

// A Laguerre-Gauss beam centred in the probe's window (where the table's probe stands), handed to
// the probe as its transform: the runs take the probe in reciprocal space and transform it back
// before the first slice. (Copied as it is, the centred beam stood at the highest frequencies and
// almost none of it reached the detectors.) The probe holds the table's probe when this is called:
// the spectrum takes its intensity (the transform's scaling included), so that both give the same
// whole-plane signal.
void vortex_probe(probe_cl& probe, double size, int charge) {
  immagini spectrum;
  spectrum.laguerre_gauss(probe, size, charge);
  spectrum.fft_inplace_plus();
  const double table_probe = probe.norm2(), beam = spectrum.norm2();
  if (!(table_probe > 0 && beam > 0)) return;
  spectrum.scale_inplace_d(table_probe / beam);
  probe.load_wave(spectrum);
}

// arg2 as the probe's reciprocal-space wave, scaled to the intensity of the table's probe (the
// detectors take their fractions of that intensity): an image of any scale gave fractions
// beyond 1.
void load_image_probe(probe_cl& probe, const immagini& wave, double x, double y) {
  // The table's probe is made aside: making it here would move this probe's window.
  probe_cl reference(Form1->param_table);
  reference.make_probe(x, y);
  const double table_probe = reference.norm2();
  probe.load_wave(wave);
  const double own = probe.norm2();
  if (table_probe > 0 && own > 0 && std::isfinite(own)) probe.scale_inplace_d(table_probe / own);
}

// |psi|^2 of the probe as a real image.
immagini intensity_of(const probe_cl& probe) {
  immagini i;
  i.square(probe);
  return i;
}

// The per-slice transforms are radix-2: a probe grid of another size is refused with a message.
bool probe_grid_ok(const probe_cl& probe) {
  if (probe.is_pow2() && probe.nx >= 2 && probe.ny >= 2) return true;
  char text[120];
  std::snprintf(text, sizeof text, "probe grid %d x %d (slots 54, 55) is not a power of two: no STEM run", probe.nx,
                probe.ny);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The propagator keeps the wave inside the probe's band limit: a ring past it detects only up to
// there (said on the console), and a ring wholly past it would detect nothing (refused with a
// message). False when the ring of the scans, detector 0, detects nothing.
bool ring_within_band_limit(const probe_cl& probe) {
  return report_rings_past_band_limit({{probe.ring_inner[0], probe.ring_outer[0]}},
                                      probe.lambda * std::sqrt(probe.k2max) * 1000.0) == 0;
}

// The wave is multiplied by the potential sample by sample from the probe's window origin, which
// the probe counts in its own samples: both grids must have one pixel size, or the probe meets the
// specimen away from its position, by a shift that grows across the grid. A tenth of a pixel over
// the samples a window reaches is allowed, for widths typed to fewer decimals than the cell's.
// Shows both pixel sizes and returns false when they differ.
bool probe_on_potential_grid(double probe_wx, double probe_wy, int probe_nx, int probe_ny, const potenziale& pot) {
  double wx = 0, wy = 0;
  pot.get_size(wx, wy);
  if (probe_nx <= 0 || probe_ny <= 0 || pot.nx <= 0 || pot.ny <= 0) return false;
  const double px = probe_wx / probe_nx, py = probe_wy / probe_ny, vx = wx / pot.nx, vy = wy / pot.ny;
  const double slack_x = 0.1 / (pot.nx + probe_nx), slack_y = 0.1 / (pot.ny + probe_ny);
  if (std::fabs(px - vx) <= slack_x * std::fabs(vx) && std::fabs(py - vy) <= slack_y * std::fabs(vy)) return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "probe pixel %.6g x %.6g A (window %.6g x %.6g A, slots 52, 53, over %d x %d samples) differs from "
                "the potential pixel %.6g x %.6g A (%.6g x %.6g A over %d x %d samples): set the probe window to "
                "%.6g x %.6g A: no STEM run",
                px, py, probe_wx, probe_wy, probe_nx, probe_ny, vx, vy, wx, wy, pot.nx, pot.ny, vx * probe_nx,
                vy * probe_ny);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The parameters (numbers), the runs, the beam energy, the scan counts and the probe and potential
// grids of the table, checked before anything of a scan is allocated: a count typed in the millions reaches
// the allocator, whose failure ends the program with every image in it. Shows why and returns
// false when they do not fit.
bool scan_fits(const Param_cl& t, int records, int pool_configurations) {
  char text[300];
  // Without a beam energy the probe has no wavelength: its aperture admits nothing and every scan
  // point would read 0.
  // "nan" or "inf" typed into a dialog field makes every scan point NaN.
  for (int k = 0; k < 150; k++)
    if (!std::isfinite(t.get(k))) {
      char label[16];
      t.get_label(k, label);
      std::snprintf(text, sizeof text, "parameter %d (\"%s\") is %g, not a number: no scan", k, label, t.get(k));
      ::Application.message_box(text, "guarda", ui::mbOk);
      return false;
    }
  if (!loop_runs_fit(t.get(3), "N TDS run (slot 3)")) return false;
  const double kv = t.get(18);
  if (!(kv > 0 && kv < 1e5)) {
    std::snprintf(text, sizeof text, "beam energy %g kV (slot 18, Parameters > beam/det) must be positive: no scan",
                  kv);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  // A one-dimensional scan (slot 131 > 0) has no points along x.
  const double nx = t.get(131) > 0 ? 0.0 : t.get(129), ny = t.get(130), px = t.get(54), py = t.get(55), pot = t.get(56);
  if (!(nx >= 0 && nx <= 65536 && ny >= 0 && ny <= 65536)) {
    std::snprintf(text, sizeof text, "scan points %g x %g (slots 129, 130) must be from 0 to 65536: no scan", nx, ny);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  if (!(px >= 1 && px <= 65536 && py >= 1 && py <= 65536 && pot >= 1 && pot <= 16384)) {
    std::snprintf(text, sizeof text,
                  "probe grid %g x %g (slots 54, 55) must be from 1 to 65536 and the potential grid %g (slot 56) "
                  "from 1 to 16384: no scan",
                  px, py, pot);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  // The detector grids, the probe with its working copy, and the two slice potentials with the
  // pools of the configurations the scan builds (make_pools: slot 41, at most twice the periods).
  const double configurations = std::max(1, pool_configurations);
  const double bytes = 8.0 * (std::trunc(nx) + 1) * (std::trunc(ny) + 1) * std::max(records, 1) +
                       2 * 8.0 * std::trunc(px) * std::trunc(py) +
                       8.0 * std::trunc(pot) * std::trunc(pot) * (2 + 2 * configurations);
  const double memory = available_memory();
  if (memory > 0 && bytes > 0.5 * memory) {
    std::snprintf(text, sizeof text,
                  "this scan needs %.0f MB (scan points, probe and potential grids, slots 129, 130, 54 to 56, "
                  "41) and %.0f MB are free: no scan",
                  bytes / 1048576.0, memory / 1048576.0);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

// "use Image as probe": arg2 holds the probe's reciprocal-space wave sample for sample, so it must
// have the probe grid's pixels (slots 54, 55). Otherwise a message and false.
bool image_probe_fits(const immagini& a2, const probe_cl& probe) {
  if (a2.re != nullptr && a2.nx == probe.nx && a2.ny == probe.ny) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "use Image as probe: arg2 is %d x %d pixels, the probe grid (slots 54, 55) %d x %d: give arg2 the "
                "probe grid's pixels: no STEM run",
                a2.nx, a2.ny, probe.nx, probe.ny);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The real-space image probe moved to (x, y) A in whole pixels of the probe window (wx x wy A over
// its grid), counted from the centre of the grid, and labelled with the window's extents.
void place_image_probe(probe_cl& probe, double x, double y, double wx, double wy) {
  const int Pr = probe.nx, Pc = probe.ny;
  auto pixels = [](double length, double extent, int count) {
    const double p = extent != 0 ? length * count / extent : 0.0;
    return std::isfinite(p) && std::fabs(p) < 1e9 ? static_cast<long>(std::lround(p)) : 0L;
  };
  const int row_shift = Pr > 0 ? static_cast<int>(((pixels(x, wx, Pr) + Pr / 2) % Pr + Pr) % Pr) : 0;
  const int col_shift = Pc > 0 ? static_cast<int>(((pixels(y, wy, Pc) + Pc / 2) % Pc + Pc) % Pc) : 0;
  std::printf("\n position %f %f %d %d \n ", x, y, row_shift, col_shift);
  immagini copy(probe);
  probe.translate(copy, row_shift, col_shift);
  probe.set_size(wx, wy);
  std::strcpy(probe.unit_x, "A");
  std::strcpy(probe.unit_y, "A");
}

// A slice potential that could not be built from a crystal-data file: says so (the code names the
// cause on the console, where the build printed it).
void potentials_not_made(const char* cell, int code) {
  char text[200];
  std::snprintf(text, sizeof text, "slice potential not made from %s (code %d, see the console): no scan", cell, code);
  ::Application.message_box(text, "guarda", ui::mbOk);
}

// True when i is a multiple of s (s >= 1).
bool multiple(int i, int s) { return s > 0 && i % s == 0; }

// The whole periods of two half cells (period c A) in thickness t; below one, says so and gives 0.
int half_cell_periods(double t, double c) {
  const int periods = TForm1::whole_repeats(t, c);
  if (periods >= 1) return periods;
  char text[200];
  std::snprintf(text, sizeof text, "the thickness %.3f A is below one period of the half cells (%.3f A): nothing was run",
                t, c);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return 0;
}

}  // namespace

void result2D::set(int nx_in, int ny_in) {
  nx = std::max(0, nx_in);
  ny = std::max(0, ny_in);
  grid.assign(static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1), 0.0);
}

void result2D::add(int i, int j, double v) {
  if (i >= 0 && j >= 0 && i <= nx && j <= ny) at(i, j) += v;
}

stem_cl::stem_cl() = default;
stem_cl::~stem_cl() = default;

// A thickness within a thousandth of a whole number of periods counts as that number, as in the
// TEM runs (a thickness typed as 20 * 2 dz is rarely exactly that in floating point).
int stem_cl::periods() const { return TForm1::whole_repeats(slot(2), 2 * dz); }

int stem_cl::pool_count() const {
  const double wanted = std::trunc(static_cast<double>(slot(41)));
  const double most = 2.0 * periods();
  const double n = std::min(std::isfinite(wanted) ? wanted : 1.0, most);
  return n < 1 ? 1 : static_cast<int>(std::min(n, 2147483647.0));
}

// The thickness of one half-cell slice of the column sample: what the cell files "cella1.dat" and
// "cella2.dat" carry (the recipe's lattice scaled by slot 7), so that runs propagate what the
// potentials hold; a/(2 sqrt 2) of a [110] cubic cell when the recipe gives none.
double stem_cl::half_cell_thickness() const {
  float e[3] = {0, 0, 0};
  Form1->sample_recipe.lattice.scale_by_constants(e, slot(7));
  if (e[2] > 0 && std::isfinite(e[2])) return e[2];
  return slot(7) / std::sqrt(2.0) * 0.5;
}

// Stack image of record `record` (0 the first of a run): run 0 appends it, later runs add their
// intensity into the image that run 0 made for the same record, so every image sums one thickness
// over the runs. With a single run the complex wave goes to the archive instead.
void stem_cl::stack_record(probe_cl& probe, int record, int irun, const char* name) {
  if (irun == 0 || record_base_ + 1 + record > stack.slices()) {
    stack.add_image(intensity_of(probe));
    if (name != nullptr) stack.get_slice(stack.slices()).set_name(name);
    return;
  }
  std::printf("adding %d to %d images", record_base_ + 1 + record, stack.count());
  immagini& target = stack.get_slice(record_base_ + 1 + record);
  target.add_inplace(intensity_of(probe));
}

std::vector<int> stem_cl::thickness_record_periods(int periods) const {
  std::vector<int> out;
  float from = 0, to = 0, step = 0;
  Form1->loops[3].get_range(from, to, step);
  const double period = 2 * dz;
  if (!(period > 0) || periods < 1 || !std::isfinite(from) || !std::isfinite(step)) return out;
  // A thickness holds the whole periods a run of that thickness (slot 2) simulates, so a record
  // equals the exit face of a run as thick as the record asks; below one period there is none.
  // The series ends at the thickness of slot 2 (within the slack of the period count).
  auto periods_in = [&](double t) { return TForm1::whole_repeats(t, period); };
  const double last = slot(2) + 1e-3 * period;
  if (!(step > 0)) {
    const int p = periods_in(from);
    if (from <= last && p >= 1 && p <= periods) out.push_back(p);
    return out;
  }
  const double n = std::floor((last - from) / static_cast<double>(step));  // the last thickness's index
  if (!(n >= 0)) return out;
  if (step < 0.5 * period) {
    // Thicknesses less than half a period apart reach every period from the first to the last.
    const int last_period = std::min(periods, periods_in(from + n * static_cast<double>(step)));
    for (int p = std::max(1, periods_in(from)); p <= last_period; p++) out.push_back(p);
    return out;
  }
  // From the first thickness that is not negative, each half a period or more beyond the one
  // before: at most twice the periods and two more.
  for (double r = from < 0 ? std::ceil(-from / static_cast<double>(step)) : 0.0; r <= n; r++) {
    const int p = periods_in(from + r * static_cast<double>(step));
    if (p > periods) break;
    if (p >= 1 && (out.empty() || p > out.back())) out.push_back(p);
  }
  return out;
}

int stem_cl::plot_step() const {
  const int s = static_cast<int>(slot(61));
  return s > 0 ? s : 1;
}

int stem_cl::setup_scan() {
  if (!scan_fits(table(), 1, 1)) {
    grids.clear();
    return -3;
  }
  nx = static_cast<int>(slot(129));
  if (slot(131) > 0) nx = 0;
  ny = static_cast<int>(slot(130));
  x0 = slot(125), xf = slot(126), y0 = slot(127), yf = slot(128);
  // An image scan puts n points per axis from the start without the far end (extent / n, as the
  // scanning window shows and the outside scans step); a line scan puts its points on the line
  // with both ends (n - 1 steps). A single point along an axis has no step.
  const bool line = slot(131) > 0;
  step_x = nx > 0 ? (xf - x0) / nx : 0.0;
  step_y = line ? (ny - 1 != 0 ? (yf - y0) / (ny - 1) : 0.0) : (ny > 0 ? (yf - y0) / ny : 0.0);
  runs = static_cast<int>(slot(3));
  if (runs == 0) runs = 1;
  dimension_flag = static_cast<int>(slot(131));
  cells_x = static_cast<int>(slot(50));
  cells_y = static_cast<int>(slot(51));
  int types = Form1->sample_recipe.n_cell_types();
  if (types <= 0) types = 1;
  const double a = slot(7);
  dz = half_cell_thickness();
  record_kind = Form1->loops[3].get_kind();
  record_periods.clear();
  if (record_kind == 1) record_periods = thickness_record_periods(periods());
  // The records, then the exit face: what a scan hands over is the whole thickness.
  const int count = record_kind == 1 ? static_cast<int>(record_periods.size()) + 1 : 1;
  if (!scan_fits(table(), count, pool_count())) {
    grids.clear();
    return -3;
  }
  grids.assign(static_cast<size_t>(count), result2D());
  exit_periods_ = 0;
  for (auto& g : grids) g.set(nx, ny);
  if (cells_x * a / std::sqrt(2.0) < xf) return -1;
  if (cells_y * types * a < yf) return -2;
  return 0;
}

bool stem_cl::scan_has_extent() const {
  const bool flat_x = nx > 1 && x0 == xf, flat_y = ny > 1 && y0 == yf;
  if (!flat_x && !flat_y) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "the scan has no extent along %s (slots %s are both %g) over %d points: set it in Parameters > "
                "scanning: no scan",
                flat_x ? "x" : "y", flat_x ? "125, 126" : "127, 128", flat_x ? x0 : y0, flat_x ? nx : ny);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool stem_cl::scan_work_fits() const {
  char text[400];
  const int P = periods();
  if (P < 1) {
    std::snprintf(text, sizeof text,
                  "the thickness %.3f A (slot 2) is below one period of the half cells (%.3f A): nothing was run",
                  slot(2), 2 * dz);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  // Each period takes two slices of two transforms of the probe grid, at every position of every
  // run: beyond about 2e13 operations (an hour and more of one machine) the scan is refused.
  const double n = std::max(1.0, std::trunc(static_cast<double>(slot(54)))) *
                   std::max(1.0, std::trunc(static_cast<double>(slot(55))));
  const double steps = static_cast<double>(std::max(runs, 1)) * std::max(nx, 1) * std::max(ny, 1) * P * 2.0;
  const double work = steps * 2.0 * 5.0 * n * std::log2(std::max(n, 2.0));
  constexpr double kMostWork = 2e13;
  if (work > kMostWork) {
    std::snprintf(text, sizeof text,
                  "this scan takes %.3g slice steps (%d runs x %d positions x %d periods of the thickness %.6g A, "
                  "slots 3, 129, 130, 2) on a %.0f-pixel probe: about %.0f times the work of an hour: no scan",
                  steps, std::max(runs, 1), std::max(nx, 1) * std::max(ny, 1), P, slot(2), n, work / kMostWork);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

void stem_cl::status(double y) {
  char text[64];
  const double span = yf - y0;
  std::snprintf(text, sizeof text, "completed=%2.0lf %%          ", span != 0 ? 100 * (y - y0) / span : 100.0);
  Form1->StatusBar1->SetPanelText(1, text);
  Form1->StatusBar1->Repaint();
}

bool stem_cl::scan() {
  current_i = current_j = 0;
  if (grids.empty() && setup_scan() == -3) return false;
  if (!scan_has_extent() || !scan_work_fits()) return false;
  {
    const probe_cl check(table());
    if (!probe_grid_ok(check) || !ring_within_band_limit(check) || !readout_point_ok(table())) return false;
  }
  // The half-cell files by the option's cell builder; no scan of files an earlier run left.
  if (Form1->make_half_cells() != 0) return false;
  // nx x ny positions from (x0, y0) to (xf, yf), both ends included; a count of 0 scans the start.
  // The progress bar follows the rows of every run.
  const int rows_to_scan = runs * std::max(ny, 1);
  Form1->progress_start();
  for (int irun = 0; irun < runs; irun++)
    for (int j = 0; j < std::max(ny, 1); j++) {
      const double y = y0 + j * step_y;
      for (int i = 0; i < std::max(nx, 1); i++) {
        const double x = x0 + i * step_x;
        current_i = i;
        current_j = j;
        // A run refused (the grids do not fit, a potential cannot be built) is refused at every
        // position: the scan stops, said why.
        if (run_position(x, y, probe_choice{}, irun, runs) != 0) return false;
        std::printf("****>scan %d %d %3.2lf %3.2lf %lf\n", i, j, x, y, grids.back().at(i, j));
      }
      status(y);
      Form1->progress_step(irun * std::max(ny, 1) + j + 1, rows_to_scan - 1);
    }
  return true;
}

void stem_cl::detect_into_profile(probe_cl& probe, double thickness, bool warn) {
  const int r = probe.detect();
  if (warn && r != 0) std::printf("***attenzione unitarieta' violata!!!!!!!!!\n\n");
  profile2.add_point(thickness, probe.get_signal(0));
  profile2.set_name("ADF vs th. profile");
}

std::string readout_point_outside(double x, double y, double window_x, double window_y) {
  auto inside = [](double v, double extent) { return v >= 0 && v < extent; };
  if (inside(x, window_x) && inside(y, window_y)) return {};
  char text[300];
  std::snprintf(text, sizeof text,
                "the wave intensity read-out point (%g, %g) A lies outside the probe window, from 0 up to %g A "
                "along x and %g A along y (slots 52, 53)",
                x, y, window_x, window_y);
  return text;
}

bool readout_point_ok(const Param_cl& table) {
  if (table.get(62) != 1) return true;
  const std::string why = readout_point_outside(table.get(63), table.get(64), table.get(52), table.get(53));
  if (why.empty()) return true;
  ::Application.message_box(why + ": no STEM run", "guarda", ui::mbOk);
  return false;
}

void stem_cl::intensity_point(probe_cl& probe, double thickness) {
  // The read-out is a point of the specimen (A); the probe window's pixel r stands at the
  // specimen's sample ix0 + r (the window moves with the probe, wrapping as the potential does),
  // sampled on the window's pixels of slots 52 and 53 (the wave's own extents are frequencies
  // once it was built in reciprocal space). Once the point was taken in the window's own frame.
  auto window_pixel = [](double at, double extent, int n, int origin) {
    if (!(extent > 0) || n <= 0) return 0;
    long s = static_cast<long>(std::floor(at / extent * n)) - origin;
    s %= n;
    return static_cast<int>(s < 0 ? s + n : s);
  };
  // x ("save at x", slot 63) runs along the rows, y (slot 64) along the columns.
  readout_row = window_pixel(slot(63), slot(52), probe.nx, probe.ix0);
  readout_column = window_pixel(slot(64), slot(53), probe.ny, probe.iy0);
  probe.set_component(2);
  const double v = probe.value_at(readout_row, readout_column);
  profile1.add_point(thickness, v * v);
  profile1.set_name("Wav int vs th. profile");
}

int stem_cl::run_probe(double x, double y, SliceList& supercell, const probe_choice& choice, int irun, int nruns) {
  if (!readout_point_ok(table())) return refused;
  const int n = supercell.get_geom().nslices;
  const int s = plot_step();
  profile1 = profili();
  profile2 = profili();
  potenziale pot(table());
  probe_cl probe(table());
  if (!probe_grid_ok(probe)) return -1;
  double probe_wx = 0, probe_wy = 0;
  probe.get_size(probe_wx, probe_wy);
  const bool image = choice.kind == probe_choice::image || choice.kind == probe_choice::image_test;
  if (!image) {
    probe.make_probe(x, y);
    if (choice.kind == probe_choice::laguerre_gauss) vortex_probe(probe, choice.size, static_cast<int>(slot(105)));
  } else {
    if (!image_probe_fits(Form1->archive.get_arg(2), probe)) return refused;
    load_image_probe(probe, Form1->archive.get_arg(2), x, y);
    probe.write_t32("testFT.tif");
  }
  propagatore prop(probe, dz);
  prop.make(probe);
  probe.fft_inplace_minus();
  probe.write_t32("test.tif");
  if (image) place_image_probe(probe, x, y, probe_wx, probe_wy);
  const bool keep_incident = slot(60) == 1 && irun == 0;
  if (choice.kind == probe_choice::image_test) {
    if (keep_incident) Form1->archive.add_image(probe);
    return 0;
  }
  // Every slice is propagated by its own thickness: the one its potential file carries (word 7),
  // else the supercell's slice thickness.
  const double slice_th = supercell.get_geom().th > 0 ? supercell.get_geom().th : dz;
  probe.set_param(static_cast<float>(slice_th), 7);
  // No slice: say so; an unwritable file or an unknown element was said where it was found. Either
  // way the run stops instead of going on with the cella files of an earlier run.
  const int cells = supercell.write_cella_files();
  if (cells == 0) ::Application.message_box("Supercell should be sliced first", "guarda", ui::mbOk);
  if (cells <= 0) return -1;
  // A potential that cannot be made (said with its code) fails alike at every position.
  if (Form1->write_pot_answers(n) != 0 || Form1->make_slice_potentials(n) != 0) return refused;
  // The slices share the supercell's grid: the first tells whether the probe is sampled on it,
  // before anything of the run is kept.
  if (std::filesystem::exists("pot1t.tif")) {
    potenziale first;
    if (first.read_t32("pot1t.tif") == 0 && !probe_on_potential_grid(probe_wx, probe_wy, probe.nx, probe.ny, first))
      return refused;
  }
  if (keep_incident) Form1->archive.add_image(probe);
  std::printf("pot generated");
  std::printf("ntsli=%d \n\n", n);
  if (irun == 0) record_base_ = stack.slices();
  int record = 0;
  stack_record(probe, record++, irun, "INIT");
  bool have_transmission = false;
  double thickness = 0, pot_th = slice_th;
  for (int i = 0; i < n; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "pot%dt.tif", i + 1);
    std::printf("reading %d\n", i + 1);
    if (check_file(name, 1)) {
      std::printf("existing %d\n", i + 1);
      pot.read_t32(name);
      pot.transmission(probe, 1);
      have_transmission = true;
      pot_th = pot.get_param(7) > 0 ? pot.get_param(7) : slice_th;
    } else if (!have_transmission) {
      // Nothing read yet: the zero potential, whose transmission is 1.
      pot.transmission(probe, 1);
      have_transmission = true;
    }
    // A missing file keeps the previous slice's transmission and thickness as they are.
    if (pot_th != prop.dz) {
      prop.dz = pot_th;
      prop.make(probe);
    }
    thickness += pot_th;
    potenziale::transmit(pot, probe);
    probe.fft_own_inplace_plus();
    prop.apply(probe);
    // Detected after the propagator's band limit, as the exit face is: the curve at a thickness is
    // the signal a run ending there gives (propagation changes only phases inside the limit).
    if (slot(65) == 1 && multiple(i, s)) detect_into_profile(probe, thickness, true);
    probe.fft_own_inplace_minus();
    probe.set_param(static_cast<float>(pot_th), 7);
    probe.set_param(static_cast<float>(i + 1), 29);
    if (slot(60) == 1) {
      const int every = static_cast<int>(slot(61));
      const bool at_step = every != 0 && multiple(i, s);
      if (at_step || i == n - 1) {
        if (at_step) std::printf("read irun=%d %d\n", irun, i / s);
        std::printf("stack has %d images", stack.count());
        if (nruns == 1) {
          Form1->archive.add_image(probe);
          std::printf("phase stack !!!!!!!!\n");
        } else {
          char label[40];
          std::snprintf(label, sizeof label, at_step ? "P at %d" : "F at %d", i);
          stack_record(probe, record++, irun, label);
        }
        std::printf("stack has %d images", stack.count());
      }
    }
    if (slot(62) == 1 && multiple(i, s)) intensity_point(probe, thickness);
  }
  probe.fft_own_inplace_plus();
  if (probe.detect() != 0) std::printf("***attenzione unitarieta' violata!!!!!!!!!\n\n");
  if (grids.empty()) grids.assign(1, result2D());
  grids.back().add(current_i, current_j, probe.get_signal(0));
  return 0;
}

int stem_cl::run_position(double x, double y, const probe_choice& choice, int irun, int nruns) {
  if (!readout_point_ok(table())) return refused;
  const int s = plot_step();
  Form1->write_cell_answers();
  profile1 = profili();
  profile2 = profili();
  potenziale pot1(table()), pot2(table());
  probe_cl probe(table());
  if (!probe_grid_ok(probe)) return refused;
  double probe_wx = 0, probe_wy = 0;
  probe.get_size(probe_wx, probe_wy);
  const bool image = choice.kind == probe_choice::image || choice.kind == probe_choice::image_test;
  if (image) {
    // The wave of arg2, as run_probe takes it.
    if (!image_probe_fits(Form1->archive.get_arg(2), probe)) return refused;
    load_image_probe(probe, Form1->archive.get_arg(2), x, y);
  } else {
    probe.make_probe(x, y);
    // The vortex takes the table's charge, as in run_probe ("stem at" puts the typed one there).
    if (choice.kind == probe_choice::laguerre_gauss) vortex_probe(probe, choice.size, static_cast<int>(slot(105)));
  }
  // The two half cells are built once here to learn their thicknesses (each propagates by its
  // own), and again with fresh displacements in every later period.
  auto build = [&](int period) {
    const int rc1 = pot1.build_reciprocal("cella1.dat", 1);
    const int rc2 = pot2.build_reciprocal("cella2.dat", 1);
    if (rc1 != 0 || rc2 != 0) {
      potentials_not_made(rc1 != 0 ? "cella1.dat" : "cella2.dat", rc1 != 0 ? rc1 : rc2);
      return false;
    }
    if (period == 0 && !(pot1.c > 0 && pot2.c > 0)) {
      ::Application.message_box("cella1.dat and cella2.dat give no slice thickness: no scan", "guarda", ui::mbOk);
      return false;
    }
    pot1.transmission(probe, 1);
    pot2.transmission(probe, 1);
    return true;
  };
  // A potential that cannot be built fails alike at every position and in every run.
  if (!build(0)) return refused;
  if (!probe_on_potential_grid(probe_wx, probe_wy, probe.nx, probe.ny, pot1)) return refused;
  const double c1 = pot1.c, c2 = pot2.c;
  const int periods = half_cell_periods(slot(2), c1 + c2);
  if (periods < 1) return refused;
  // Each period of each run rebuilds the two half-cell potentials and takes the probe through them:
  // about six transforms of the larger of the probe and potential grids.
  if (irun == 0) {
    const double grid = std::max(static_cast<double>(probe.nx) * probe.ny, static_cast<double>(pot1.nx) * pot1.ny);
    const double units = static_cast<double>(std::max(nruns, 1)) * periods * 6.0 * grid * std::log2(std::max(grid, 2.0));
    char value[200];
    std::snprintf(value, sizeof value, "the thickness %.6g A (slot 2), %d periods of %.4g A, in %d runs (slot 3),",
                  slot(2), periods, c1 + c2, std::max(nruns, 1));
    if (!work_bound::fits(work_bound::family::transform_points, units, value, "transform points")) return refused;
  }
  exit_periods_ = periods;
  propagatore prop1(probe, c1), prop2(probe, c2);
  prop1.make(probe);
  prop2.make(probe);
  probe.fft_own_inplace_minus();
  if (image) place_image_probe(probe, x, y, probe_wx, probe_wy);
  if (choice.kind == probe_choice::image_test) {
    if (slot(60) == 1 && irun == 0) Form1->archive.add_image(probe);
    return 0;
  }
  if (slot(60) == 1 && irun == 0) Form1->archive.add_image(probe);
  probe.set_param(static_cast<float>(c1), 7);
  if (irun == 0) record_base_ = stack.slices();
  int record = 0;
  for (int i = 0; i < periods; i++) {
    if (i > 0 && !build(i)) return refused;
    potenziale::transmit(pot1, probe);
    probe.fft_own_inplace_plus();
    prop1.apply(probe);
    // The band-limited wave, as in run_probe.
    if (slot(65) == 1 && multiple(i, s)) detect_into_profile(probe, (c1 + c2) * i + c1, true);
    probe.fft_own_inplace_minus();
    potenziale::transmit(pot2, probe);
    probe.fft_own_inplace_plus();
    prop2.apply(probe);
    probe.fft_own_inplace_minus();
    probe.set_param(static_cast<float>(2 * (i + 1)), 29);
    if (slot(60) == 1) {
      const int every = static_cast<int>(slot(61));
      const bool at_step = every != 0 && multiple(i, s);
      if (at_step || i == periods - 1) {
        if (at_step) std::printf("read irun=%d %d\n", irun, i / s);
        std::printf("stack has %d images", stack.count());
        if (nruns == 1) {
          Form1->archive.add_image(probe);
          std::printf("phase stack !!!!!!!!\n");
        }
        if (nruns != 1 || !at_step) stack_record(probe, record++, irun, nullptr);
        std::printf("stack has %d images", stack.count());
      }
    }
    if (slot(62) == 1 && multiple(i, s)) intensity_point(probe, (c1 + c2) * (i + 1));
  }
  probe.fft_own_inplace_plus();
  if (probe.detect() != 0) std::printf("***attenzione unitarieta' violata!!!!!!!!!\n\n");
  if (grids.empty()) grids.assign(1, result2D());
  grids.back().add(current_i, current_j, probe.get_signal(0));
  return 0;
}

int stem_cl::run_configurations(double x, double y) {
  if (!probe_ || !kernel_ || !ring_ || configurations < 1) return 0;
  const int count = pool_periods_;
  probe_cl& probe = *probe_;
  const multislice::kernel& k = *kernel_;
  const multislice::kernel& k2 = kernel2_ ? *kernel2_ : *kernel_;
  fftwf_complex* w = wave_->data();
  probe.set_size(probe_widths_[0], probe_widths_[1]);
  probe.make_probe(x, y);
  k.load(probe, w);
  double signal = 0;
  int r = 0;
  for (int j = 0; j < count; j++) {
    const int g = rand_int(configurations);
    const int h = rand_int(configurations);
    // After the first slice the wave is band-limited.
    k.step(w, grids1_[static_cast<size_t>(g)], probe.ix0, probe.iy0, j > 0);
    k2.step(w, grids2_[static_cast<size_t>(h)], probe.ix0, probe.iy0, true);
    // A record once the wave has passed the periods it asks for.
    if (record_kind == 1 && static_cast<size_t>(r) < record_periods.size() &&
        record_periods[static_cast<size_t>(r)] == j + 1) {
      k.detect(w, *ring_, &signal);
      if (r + 1 < static_cast<int>(grids.size())) grids[static_cast<size_t>(r)].add(current_i, current_j, signal);
      r++;
    }
  }
  k.detect(w, *ring_, &signal);
  if (!grids.empty()) grids.back().add(current_i, current_j, signal);
  return r;
}

bool stem_cl::scan_configurations() {
  current_i = current_j = 0;
  if (grids.empty() && setup_scan() == -3) return false;
  if (!scan_has_extent() || !scan_work_fits()) return false;
  if (fs_load_and_dump(Form1->sample_recipe, Form1->param_table, Form1->dw_table) != 0) {
    std::printf("cella1.dat and cella2.dat not written: no scan\n");
    return false;
  }
  Form1->write_cell_answers();
  if (!make_pools()) return false;
  if (!ring_within_band_limit(*probe_)) return false;
  double y = y0;
  for (int irun = 0; irun < runs; irun++) {
    if (irun % 4 == 3) shift_configurations();
    for (int j = 0; j < std::max(ny, 1); j++) {
      y = y0 + j * step_y;
      for (int i = 0; i < std::max(nx, 1); i++) {
        const double x = x0 + i * step_x;
        current_i = i;
        current_j = j;
        record_count = run_configurations(x, y);
      }
      if (j % 5 == 0) std::printf("****>scan %d %3.2lf config %d val %lf\n", j, y, irun, grids.back().at(current_i, j));
    }
  }
  status(y);
  return true;
}

bool stem_cl::make_pools() {
  // At most twice the periods of the nominal half-cell thickness: the count is known before any
  // potential is built.
  configurations = pool_count();
  probe_ = std::make_unique<probe_cl>(table());
  kernel2_.reset();
  if (!probe_grid_ok(*probe_)) {
    probe_.reset();
    configurations = 0;
    return false;
  }
  probe_->get_size(probe_widths_[0], probe_widths_[1]);
  pool1_.clear();
  pool2_.clear();
  for (int k = 0; k < configurations; k++) {
    for (int which = 1; which <= 2; which++) {
      auto pot = std::make_unique<potenziale>();
      pot->setup(table());
      const char* cell = which == 1 ? "cella1.dat" : "cella2.dat";
      if (const int rc = pot->build_reciprocal(cell, 1); rc != 0) {
        potentials_not_made(cell, rc);
        configurations = 0;
        return false;
      }
      if (!(pot->c > 0)) {
        ::Application.message_box(std::string(cell) + " gives no slice thickness: no scan", "guarda", ui::mbOk);
        configurations = 0;
        return false;
      }
      if (k == 0 && !probe_on_potential_grid(probe_widths_[0], probe_widths_[1], probe_->nx, probe_->ny, *pot)) {
        configurations = 0;
        return false;
      }
      pot->transmission(*probe_, 1);
      (which == 1 ? pool1_ : pool2_).push_back(std::move(pot));
    }
  }
  // Each half cell is propagated by the thickness its file gives; the periods follow from them.
  const double c1 = pool1_[0]->c, c2 = pool2_[0]->c;
  pool_periods_ = half_cell_periods(slot(2), c1 + c2);
  exit_periods_ = pool_periods_;
  if (pool_periods_ < 1) {
    configurations = 0;
    return false;
  }
  prop_ = std::make_unique<propagatore>(*probe_, c1);
  prop_->make(*probe_);
  kernel_ = std::make_unique<multislice::kernel>(*probe_, *prop_);
  if (c2 != c1) {
    prop2_ = std::make_unique<propagatore>(*probe_, c2);
    prop2_->make(*probe_);
    kernel2_ = std::make_unique<multislice::kernel>(*probe_, *prop2_);
  }
  wave_ = std::make_unique<multislice::wave>(kernel_->size());
  const double lambda = probe_->lambda;
  ring_ = std::make_unique<multislice::ring_table>(*kernel_,
                                                   std::vector<double>{std::pow(probe_->ring_inner[0] * 0.001 / lambda, 2)},
                                                   std::vector<double>{std::pow(probe_->ring_outer[0] * 0.001 / lambda, 2)});
  refresh_pool_grids();
  return true;
}

void stem_cl::refresh_pool_grids() {
  grids1_.clear();
  grids2_.clear();
  for (auto& p : pool1_) grids1_.push_back(multislice::grid::from(*p));
  for (auto& p : pool2_) grids2_.push_back(multislice::grid::from(*p));
}

void stem_cl::shift_configurations() {
  if (!probe_) return;
  for (int k = 0; k < configurations && k < static_cast<int>(pool1_.size()); k++) {
    potenziale& a = *pool1_[static_cast<size_t>(k)];
    potenziale& b = *pool2_[static_cast<size_t>(k)];
    a.fft_own_inplace_plus();
    b.fft_own_inplace_plus();
    const int t1x = rand_int(cells_x), t1y = rand_int(cells_y), t2x = rand_int(cells_x), t2y = rand_int(cells_y);
    std::printf("translation by %d %d\n", t1x, t1y);
    std::printf("translation by %d %d\n", t2x, t2y);
    potenziale::shift(a, a, *probe_, t1x, t1y);
    potenziale::shift(b, b, *probe_, t2x, t2y);
    a.fft_own_inplace_minus();
    b.fft_own_inplace_minus();
  }
  refresh_pool_grids();
}

int stem_cl::loop_scan() {
  float from = 0, to = 0, step = 0;
  Form1->loops[0].get_range(from, to, step);
  const int kind = Form1->loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return -1;
  const int values = loop_value_count(from, to, step);
  const int n = values - 1;
  Form1->progress_start();
  std::error_code ec;
  std::filesystem::remove("diario.txt", ec);
  if (const int r = setup_scan(); r < 0) {
    if (r != -3) ::Application.message_box("scan dimension too large !", "guarda", ui::mbOk);  // -3 has said why
    return -1;
  }
  // The loop keeps a profile per value: only a line scan makes one.
  if (slot(131) != 1) {
    ::Application.message_box(
        "old > loop keeps the profile of a line scan: check 1-D in Parameters > scanning (slot 131): no run", "guarda",
        ui::mbOk);
    return -1;
  }
  if (!scan_has_extent()) return -1;
  for (int c = 1; c <= values; c++) {
    const float v = loop_value(from, step, c - 1);
    Form1->param_table.set(kind, v);
    Form1->log_run(v, c - 1);
    Form1->announce_run(v, c, n + 1, c, n + 1);
    // Each value starts from empty grids, so its profile holds only its own runs.
    for (auto& g : grids) g.set(g.nx, g.ny);
    if (!scan_configurations()) {
      std::printf("the loop stops at value %d of %d\n", c, values);
      return -1;
    }
    profili work;
    if (slot(131) == 1) to_profile(work, -1);
    Form1->profiles.add(work);
    const int p = static_cast<int>(static_cast<double>(c) / (n + 1) * 99) + 1;
    char text[40];
    std::snprintf(text, sizeof text, "completed %i %%", p);
    Form1->await->SetCaption(text);
    Form1->attesa1->SetPosition(p);
    Form1->Repaint();
    Form1->BringToFront();
  }
  return 0;
}

void stem_cl::to_image(immagini& image, int row) {
  if (grids.empty()) grids.assign(1, result2D());
  const int last = static_cast<int>(grids.size()) - 1;
  if (record_kind != 1 || row < 0) row = last;
  row = std::clamp(row, 0, last);
  const result2D& g = grids[static_cast<size_t>(row)];
  // One pixel per scan position, the scan step as the pixel size.
  const int rows = std::max(1, nx), cols = std::max(1, ny);
  immagini im(rows, cols, 1);
  for (int i = 0; i < rows && i <= g.nx; i++)
    for (int j = 0; j < cols && j <= g.ny; j++) im.re[i][j] = static_cast<float>(g.at(i, j) / runs);
  // A scan from the larger to the smaller end has a negative step: the extent is its size.
  im.set_size(step_x != 0 ? rows * std::fabs(step_x) : 1.0, step_y != 0 ? cols * std::fabs(step_y) : 1.0);
  im.set_param(0, 2);
  im.set_param(0, 4);
  im.set_param(static_cast<float>(dz), 7);
  im.set_param(slot(12), 9);
  im.set_param(slot(13), 10);
  im.set_param(slot(1), 11);
  im.set_param(slot(18), 16);
  im.set_param(slot(6), 17);
  im.set_param(slot(8), 18);
  // The slices simulated up to the record: two per period.
  const int whole = exit_periods_ > 0 ? exit_periods_ : periods();
  const bool record = row < last && static_cast<size_t>(row) < record_periods.size();
  im.set_param(static_cast<float>(2 * (record ? record_periods[static_cast<size_t>(row)] : whole)), 29);
  image = im;
}

void stem_cl::to_profile(profili& profile, int row) {
  if (grids.empty()) grids.assign(1, result2D());
  const int last = static_cast<int>(grids.size()) - 1;
  if (record_kind != 1 || row < 0) row = last;
  row = std::clamp(row, 0, last);
  const result2D& g = grids[static_cast<size_t>(row)];
  profili p;
  for (int j = 0; j < ny && j <= g.ny; j++) p.add_point(y0 + j * step_y, g.at(0, j));
  p.divide_by(runs);
  p.set_name("stem_res");
  profile = p;
}

void stem_cl::show_stack() { Form1->archive.append_stack(stack); }
