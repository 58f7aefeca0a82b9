// SPDX-License-Identifier: GPL-3.0-or-later
// The autostem run (Sim_driver > STEM > autostem) with its answer file "stem_th2", and the TEM runs
// of Sim_driver > TEM (autoslice, multislice, image, image loop, loop autoslice) with their answer
// files "tem_ms", "probe.ans" and "ima.ans".
//
// Every run removes the results it will read before it starts and checks the program's exit
// status and result; a failed run says so and appends nothing, so no command shows the result of
// an earlier run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fft_radix2.h"
#include "foundation/data_files.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/whole_count.h"
#include "image/axis_units.h"
#include "mainwindow/answer_numbers.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "simulation/aber_vector.h"
#include "simulation/detector_band.h"
#include "simulation/probe_cl.h"
#include "simulation/results.h"
#include "simulation/suite_run.h"

namespace {

void message(const std::string& text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// An answer file opened for writing; null after the message when it cannot be.
std::FILE* open_answer_file(const char* name) {
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) message(std::string("ERROR: Unable to open file ") + name);
  return f;
}

std::string numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// trunc(x) as an int; 0 for a value no int holds (a zero divisor, a huge slot).
int whole(double x) { return std::isfinite(x) && std::fabs(x) < 2e9 ? static_cast<int>(x) : 0; }

// The thickness series of loop variable 4 (from, from + step, ... in A, as the in-process scan
// reads it) as whole units of the given depth: each thickness takes the whole units it holds, as a
// run of that thickness does, so that a record is the exit face of such a run; a thickness below
// one unit has no record, and the exit face (`units`, the whole stack) is recorded anyway.
// Ascending and distinct. A step of 0 or below asks for the first thickness alone. The list stops
// one past `most` entries (a series the caller refuses).
constexpr size_t kMostThicknessRecords = 9999;  // before the exit face: autostem takes 10000 records
std::vector<int> record_units(float from, float step, int units, double depth, size_t most = kMostThicknessRecords) {
  std::vector<int> out;
  if (!(depth > 0) || units < 2 || !std::isfinite(from) || !std::isfinite(step)) return out;
  auto units_in = [&](double t) { return TForm1::whole_repeats(t, depth); };
  auto keep = [&](int n) {
    if (n >= 1 && n < units && (out.empty() || n > out.back())) out.push_back(n);
  };
  if (!(step > 0)) {
    keep(units_in(from));
    return out;
  }
  // The last thickness within the stack (and the slack of the unit count).
  const double n = std::floor((units * depth + 1e-3 * depth - from) / static_cast<double>(step));
  if (!(n >= 0)) return out;
  if (step < depth) {
    // Thicknesses less than a unit apart reach every unit from the first to the last.
    const int last = std::min(units - 1, units_in(from + n * static_cast<double>(step)));
    for (int k = std::max(1, units_in(from)); k <= last && out.size() <= most; k++) out.push_back(k);
    return out;
  }
  for (double r = from < 0 ? std::ceil(-from / static_cast<double>(step)) : 0.0; r <= n && out.size() <= most; r++)
    keep(units_in(from + r * static_cast<double>(step)));
  return out;
}

// The slice thickness a half-cell file gives (the third number of its first line); 0 when the file
// or the number cannot be read.
double cell_file_thickness(const char* name) {
  std::vector<std::string> lines;
  if (!read_text_lines(name, lines) || lines.empty()) return 0;
  double v[3] = {0, 0, 0};
  return scan_finite(lines[0].c_str(), v, 3) == 3 && v[2] > 0 ? v[2] : 0;
}

// The scan window of slots 125 to 128 ("x0 xf y0 yf"), each value with its digits.
std::string scan_window_text(const Param_cl& P) {
  return answer_number(P.get(125)) + " " + answer_number(P.get(126)) + " " + answer_number(P.get(127)) + " " +
         answer_number(P.get(128));
}

// The defocus step of the focal spread: a fifth of the spread (slot 20).
float spread_step(const Param_cl& P) { return static_cast<float>(0.2 * P.get(20)); }

// The answers of the image program ("ima.ans") for the table and the program generation: the exit
// wave, the mode (|slot 21|: 1 partially coherent, with the objective aperture of slot 22, the
// illumination semi-angle of slot 6 (the condenser aperture of the STEM probe) and the focal
// spread of slot 20; 2 probe wave; else plain coherent) and the lens values of the mode.
// The image the program makes depends on these answers and the exit wave alone.
std::string ima_answers(const Param_cl& P, int generation) {
  std::string t = "wav1.tif\n";
  auto one_per_line = [&t](std::initializer_list<float> values) {
    for (float v : values) t += values_text({v});
  };
  const float mode = std::fabs(P.get(21));
  if (mode == 1) {
    t += "1\nTEM1.tif\n";
    // Generations 0 and 1 give no Cs and defocus: the program takes both as 0.
    if (generation == 2)
      one_per_line({P.get(8), P.get(1)});
    else if (generation >= 3)
      one_per_line({P.get(8), P.get(39), P.get(1)});
    one_per_line({P.get(22), P.get(6), P.get(20)});
  } else if (mode == 2) {
    t += "2\nTEM1.tif\ny\n";
    if (P.get(22) > 0) {
      t += "y\n";
      t += values_text({P.get(22)});
      t += values_text({P.get(32), P.get(33)});
    }
    // The defocus of the image step: the probe already carries the table's defocus (slot 1).
    t += "0\n";
  } else {
    t += "0\nTEM1.tif\n";
    one_per_line({P.get(8), P.get(1), P.get(22)});
    t += "0 0\n0 0\n";
    t += values_text({P.get(32), P.get(33)});
  }
  return t;
}

// The largest detector count whose extra pairs (slots 151 + 2k, 152 + 2k) stay inside the table.
constexpr int kMaxTableDetectors = 1 + (Param_cl::n_slots - 1 - 152) / 2 + 1;

// The scan window of Parameters > scanning (slots 125 to 128) must span an area for an image scan
// (slot 131 not above 0) and two distinct points for a line scan; otherwise every position is one
// point or one row. False after a message naming the setting.
bool scan_window_ready(const Param_cl& P, const char* command) {
  const double x0 = P.get(125), xf = P.get(126), y0 = P.get(127), yf = P.get(128);
  const bool line = P.get(131) > 0;
  if (line ? (xf != x0 || yf != y0) : (xf != x0 && yf != y0)) return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s needs a scan window: x from %g to %g A and y from %g to %g A (slots 125 to 128) %s. "
                "Set it in Parameters > scanning.",
                command, x0, xf, y0, yf, line ? "give a line of no length" : "have no width or no height");
  message(text);
  return false;
}

// The band limit of the autostem wave: the probe window takes the potential's pixels, slot 56
// samples over the supercell repeated by slots 50 and 51.
double autostem_band_limit(const Param_cl& P, const geom_& g) {
  const double n = P.get(56);
  if (!(n > 0)) return 0.0;
  return band_limit_mrad(P.get(18), P.get(50) * g.size_along(0) / n, P.get(51) * g.size_along(1) / n);
}

// With the archive's probe as the incident wave (slot 29 = 2), operand 1 must cover the supercell's
// extents: then it is written as "probe1.tif" (with the table's beam energy when its header has
// none) and the answer is true; otherwise a message says why and nothing is written.
bool user_probe_ready(TForm1& form, const char* command) {
  if (form.param_table.get(29) != 2) return true;
  immagini& probe = form.archive.get_arg(1);
  const geom_ g = form.supercell().get_geom();
  const double sx = g.size_along(0), sy = g.size_along(1);
  double px = 0, py = 0;
  probe.get_size(px, py);
  // The probe is a real-space wave: its extents in A through each axis's unit (0 for a unit that is
  // no length, which no supercell matches).
  const double ux = axis_units::length_in_angstrom(probe.unit_x), uy = axis_units::length_in_angstrom(probe.unit_y);
  px *= ux, py *= uy;
  auto same = [](double a, double b) { return b > 0 && std::fabs(a - b) <= 1e-3 * b; };
  if (probe.nx < 4 || probe.ny < 4 || !same(px, sx) || !same(py, sy)) {
    char text[400];
    if (!(ux > 0) || !(uy > 0))
      std::snprintf(text, sizeof text,
                    "%s: the probe (operand 1) has extents in %s x %s, not lengths: give a real-space probe of the "
                    "supercell's extents (%g x %g A), or set the incident wave (slot 29) to 0 or 1.",
                    command, probe.unit_x, probe.unit_y, sx, sy);
    else
      std::snprintf(text, sizeof text,
                    "%s: the probe (operand 1) is %d x %d pixels over %g x %g A; the supercell is %g x %g A. Give a "
                    "probe of the supercell's extents, or set the incident wave (slot 29) to 0 or 1.",
                    command, probe.nx, probe.ny, px, py, sx, sy);
    message(text);
    return false;
  }
  if (probe.get_param(16) == 0) probe.set_param(form.param_table.get(18), 16);
  // The programs read the probe's extents in A.
  immagini written(probe);
  written.set_size(px, py);
  std::strcpy(written.unit_x, "A");
  std::strcpy(written.unit_y, "A");
  written.write_t32("probe1.tif");
  return true;
}

// The thickness (slot 2) of an autoslic run must be a positive length that holds at least one
// whole depth of the supercell: the program repeats whole supercells along the beam, and a thinner
// specimen cannot be made of them. False after the message. An unsliced supercell (no depth) is
// left to the answer writer, which names it.
bool autoslic_thickness_fits(const TForm1& form, double thickness) {
  char text[300];
  if (!(thickness > 0)) {
    std::snprintf(text, sizeof text, "the thickness (slot 2) is %g: it must be a positive length: no run", thickness);
    message(text);
    return false;
  }
  const double depth = form.supercell().get_geom().size_along(2);
  if (depth == 0 || form.supercell().n_slices() <= 0) return true;
  if (whole_count(thickness, depth) >= 1) return true;
  std::snprintf(text, sizeof text,
                "Thickness too low (it must be at least as the SC thickness): %g A is below the supercell's depth "
                "of %g A: no run",
                thickness, depth);
  message(text);
  return false;
}

// The same for the two half-cell potentials of multislice: the thickness must hold one slice.
bool multislice_thickness_fits(int slices, double thickness) {
  if (slices >= 1) return true;
  char text[300];
  std::snprintf(text, sizeof text,
                "Thickness too low (it must be at least as the SC thickness): %g A holds no slice of the half "
                "cells: no run",
                thickness);
  message(text);
  return false;
}

}  // namespace

std::vector<ui::MenuRow> TForm1::autostem_rows() {
  return {{"autostem1", "autostem", ui::bind(this, &TForm1::autostem1Click)}};
}

bool TForm1::append_result(const char* name) {
  if (!check_file(name, 1)) return false;
  immagini image;
  if (image.read_t32(name) != 0) return false;
  archive.add_image(image);
  refresh_plot();  // the histogram of the image now shown
  return true;
}

// ---- autostem ----

namespace {

// The supercell repeats at which an image scan of autostem records before its exit face: the
// thickness series of loop variable 4 in A over the whole repeats of the supercell in the thickness
// (slot 2), the repeats autostem runs.
std::vector<int> autostem_records(const TForm1& form, int slices, double dz) {
  const double depth = slices * dz;
  const int r = TForm1::whole_repeats(form.param_table.get(2), depth);
  if (form.param_table.get(131) > 0 || form.loops[3].get_kind() != 1 || slices <= 0 || !(dz > 0) || r < 1) return {};
  float from, to, step;
  form.loops[3].get_range(from, to, step);
  return record_units(from, step, r, depth);
}

}  // namespace

// From generation 3 on the program numbers its images by record, the thicknesses first: the first
// ring's exit face is the one after them.
const char* TForm1::autostem_result_name() const {
  if (program_generation() < 3) return "detected.tif";
  static char name[32];
  const std::vector<int> records = autostem_records(*this, supercell().n_slices(), supercell().get_geom().th);
  std::snprintf(name, sizeof name, "detected%06d.tif", static_cast<int>(records.size()));
  return name;
}

int TForm1::write_stem_th2(int n) {
  const geom_ g = supercell().get_geom();
  const int s = supercell().n_slices();
  const double dz = g.th;
  if (s <= 0 || dz == 0 || n == 0) return -1;
  const Param_cl& P = param_table;
  const int r = whole_repeats(P.get(2), s * dz);
  if (r < 1) {
    // autostem takes whole repeats of the supercell along the beam: none fit in the thickness.
    char text[200];
    std::snprintf(text, sizeof text,
                  "change thickness (too low): the thickness %.3f A is below the supercell's depth of %.3f A "
                  "(set it in Sample > slice_gen)",
                  P.get(2), s * dz);
    message(text);
    return -4;
  }
  const int generation = program_generation();

  float from3, to3, step3;
  loops[2].get_range(from3, to3, step3);
  const int kind3 = loops[2].get_kind();
  int d = whole((to3 - from3) / (step3 == 0 ? 1 : step3));
  if (d == 0 || kind3 == 0) d = whole(P.get(150));
  // A count of 0 or below wrote that count and detector #1 all the same, whose image came back.
  if (kind3 == 0 && !(P.get(150) >= 1)) {
    char text[160];
    std::snprintf(text, sizeof text, "N det (slot 150) is %g: give at least 1 detector: stem_th2 not written",
                  P.get(150));
    message(text);
    return -3;
  }
  if (kind3 == 0 && d > kMaxTableDetectors) {
    char text[120];
    std::snprintf(text, sizeof text, "at most %d detectors can be set (N det is %d): stem_th2 not written",
                  kMaxTableDetectors, d);
    message(text);
    return -3;
  }
  if (!scan_window_ready(P, "Sim_driver > STEM > autostem")) return -5;
  // The thickness records of an image scan, at the thicknesses loop variable 4 asks in A.
  float from4, to4, step4;
  loops[3].get_range(from4, to4, step4);
  const std::vector<int> records = autostem_records(*this, s, dz);
  // The program takes at most 10000 records, the exit face among them.
  if (records.size() > kMostThicknessRecords) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the thickness series (loop variable 4: from %g A every %g A) asks more than %zu thicknesses: at "
                  "most %zu can be recorded: stem_th2 not written",
                  from4, step4, kMostThicknessRecords, kMostThicknessRecords);
    message(text);
    return -3;
  }

  std::FILE* f = std::fopen("stem_th2", "w");
  if (f == nullptr) {
    message("problem to open stem_th");
    return -2;
  }
  std::fprintf(f, "sample2.krk\n");
  std::fprintf(f, "%d %d %d\n", whole(P.get(50)), whole(P.get(51)), r);
  values_line(f, {P.get(18), P.get(8), P.get(39), P.get(1), P.get(11), P.get(6)});
  if (generation == 2) {
    values_line(f, {P.get(14), P.get(15)});
    values_line(f, {P.get(16), P.get(17)});
  } else if (generation == 3) {
    for (int e = 1; e <= 24; e++) {
      const float v = P.aber_slot_value(e);
      if (v != 0) std::fprintf(f, "%s %s\n", aber_names[e - 1], answer_number(v).c_str());
    }
    std::fprintf(f, "END\n");
  }
  const int pot = whole(P.get(56)), probe = whole(P.get(54));
  std::fprintf(f, "%d %d\n", pot, pot);
  std::fprintf(f, "%d %d\n", probe, probe);
  values_line(f, {P.get(12), P.get(13)});

  if (P.get(131) > 0) {
    std::fprintf(f, "y\n");
    // Before any results loop there is no detector list yet: the one the loops would build.
    if (sweep_results == nullptr) sweep_results = new results_list(loops[2], P.get(4), P.get(5));
    sweep_results->write_detectors(f);
    std::fprintf(f, "%s %d\n\n\n", scan_window_text(P).c_str(), whole(P.get(130)));
    std::fclose(f);
    if (report_rings_past_band_limit(sweep_results->rings(), autostem_band_limit(P, g)) > 0) return -3;
    return 0;
  }

  // The record count (the exit face included; 0 without a series), then the thicknesses before the
  // exit face, each at the whole supercells it holds.
  const int t = loops[3].get_kind() == 1 ? static_cast<int>(records.size()) + 1 : 0;
  std::fprintf(f, "n\n%d\n", t);
  for (int k : records) std::fprintf(f, "%s ", answer_number(k * (s * dz)).c_str());
  std::fprintf(f, "detected\n");
  std::fprintf(f, "%d\n", kind3 == 1 && d > 1 ? -d : d);
  const char* mark = generation == 2 ? "" : " m";
  std::vector<detector_ring> rings;
  auto detector = [f, &rings](float inner, float outer, const char* suffix) {
    std::fprintf(f, "%s %s%s\n", answer_number(inner).c_str(), answer_number(outer).c_str(), suffix);
    rings.push_back({inner, outer});
  };
  if (d == 1) {
    detector(P.get(4), P.get(5), mark);
  } else if (kind3 == 0) {
    detector(P.get(4), P.get(5), mark);
    for (int k = 0; k <= d - 2; k++) detector(P.get(151 + 2 * k), P.get(152 + 2 * k), " m");
  } else {
    detector(from3, to3, "");
  }
  std::fprintf(f, "%s %d %d\n", scan_window_text(P).c_str(), whole(P.get(129)), whole(P.get(130)));
  std::fprintf(f, "%s\n", answer_number(dz).c_str());
  if (P.get(132) == 1)
    std::fprintf(f, "y\n%s\n%d\n%s\n", answer_number(P.get(0)).c_str(), whole(P.get(3)),
                 answer_number(P.get(68)).c_str());
  else
    std::fprintf(f, "n\n");
  std::fclose(f);
  if (report_rings_past_band_limit(rings, autostem_band_limit(P, g)) > 0) return -3;
  return 0;
}

int TForm1::run_autostem() {
  const double dz = supercell().get_geom().th;
  cell_depth = static_cast<float>(dz);
  repetitions = whole_repeats(param_table.get(2), dz);
  std::printf("thickness %f = %d repetitions\n", param_table.get(2), repetitions);
  const bool line_scan = param_table.get(131) > 0;
  suite_run::remove_files({"stem_th2", "detected", "detected.tif", "detected000000.tif", autostem_result_name()});
  // The program reads its specimen from this file: a refused write (the refusal says why) stops the run.
  if (supercell().n_slices() > 0 && supercell().write_krk_file("sample2.krk") != 0) return -1;
  const int written = write_stem_th2(repetitions);
  if (written == -1 || written == -2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "change thickness (too low): the thickness (slot 2) of %g A holds no slice of the supercell "
                  "(%g A each)",
                  param_table.get(2), dz);
    message(text);
  }
  if (written < 0) return written;
  const suite_run::command cmd = suite_run::generation_variant("autostem", program_generation(), options().ncor);
  return suite_run::run(cmd, "stem_th2", {line_scan ? "detected" : autostem_result_name()});
}

// Sim_driver > STEM > autostem. A line scan leaves its signals in the text file "detected".
// What the result's reading uses (the scan kind, the result name of the program generation) is
// taken before the run.
void TForm1::autostem1Click(ui::Component*) {
  run_hook();
  const bool line_scan = param_table.get(131) > 0;
  const std::string result = autostem_result_name();
  if (run_autostem() != 0) return;
  if (line_scan) return;
  append_result(result.c_str());
}

// ---- answer files of the TEM programs ----

namespace {

// The lines of "probe.ans" for the table P; echo prints the aberrations on the console.
void probe_ans_lines(std::FILE* f, const Param_cl& P, int generation, bool echo) {
  const int n = whole(P.get(54));
  std::fprintf(f, "probe1.tif\n%d %d\n", n, n);
  values_line(f, {P.get(52), P.get(53)});
  if (generation < 3) {
    for (float v : {P.get(18), P.get(8), P.get(1)}) values_line(f, {v});
  } else {
    for (float v : {P.get(18), P.get(8), P.get(39), P.get(1)}) std::fprintf(f, "%s ", answer_number(v).c_str());
  }
  values_line(f, {P.get(6)});
  std::fprintf(f, "1\n");
  values_line(f, {0.5f * P.get(52), 0.5f * P.get(53)});
  if (generation > 2) {
    for (int k = 0; k < 24; k++) {
      if (k == 6 || P.aber_polar(k, 1) == 0) continue;
      const float v = P.aber_polar(k, -1);
      std::fprintf(f, "%s %s\n", aber_names[k], answer_number(v).c_str());
      if (echo) std::printf("[%d] %s %e\n", k, aber_names[k], v);
    }
    std::fprintf(f, "END\n");
  }
}

}  // namespace

int TForm1::write_probe_ans() {
  std::FILE* f = open_answer_file("probe.ans");
  if (f == nullptr) return -1;
  probe_ans_lines(f, param_table, program_generation(), true);
  std::fclose(f);
  return 0;
}

int TForm1::write_ima_ans() {
  const std::string text = ima_answers(param_table, program_generation());
  std::FILE* f = open_answer_file("ima.ans");
  if (f == nullptr) return -1;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return 0;
}

int TForm1::half_cell_slices(double thickness) {
  double c[2] = {cell_file_thickness("cella1.dat"), cell_file_thickness("cella2.dat")};
  if (!(c[0] > 0 && c[1] > 0)) {
    float v[3];
    sample_recipe.lattice.scale_by_constants(v, param_table.get(7));
    c[0] = c[1] = v[2];
  }
  if (!(c[0] > 0) || !std::isfinite(thickness)) return 0;
  // Whole periods of two slices, then one more slice a when it fits (a thousandth of slack, as the
  // thicknesses are written with four decimals).
  const int periods = whole_repeats(thickness, c[0] + c[1]);
  const int slices = 2 * periods;
  return thickness - periods * (c[0] + c[1]) + 1e-3 * c[0] >= c[0] ? slices + 1 : slices;
}

int TForm1::write_tem_ms_multislice() {
  const Param_cl& P = param_table;
  const int slices = half_cell_slices(P.get(2));
  if (!multislice_thickness_fits(slices, P.get(2))) return -1;
  std::FILE* f = open_answer_file("tem_ms");
  if (f == nullptr) return -1;
  // The number of half-cell slices in the thickness, cycling the two potentials: as many as the
  // thickness holds of the slices the half-cell files give (a, b, a, ...).
  std::fprintf(f, "%d(ab)\npot1t.tif\npot2t.tif\n", slices);
  const bool lens = P.get(21) >= 0;
  std::fprintf(f, lens ? "TEM1.tif\n" : "wav1.tif\n");
  if (lens) {
    std::fprintf(f, "y\n");
    values_line(f, {P.get(11), P.get(6)});
    values_line(f, {P.get(8)});
    values_line(f, {P.get(1), P.get(20), spread_step(P)});
    values_line(f, {P.get(22)});
    std::fprintf(f, "0 0\n0 0\n");
    // The beam energy of the lens is the table's (slot 18), as for the specimen.
    values_line(f, {P.get(18)});
    values_line(f, {P.get(12), P.get(13)});
    std::fclose(f);
    return 0;
  }
  std::fprintf(f, "n\n");
  if (P.get(29) == 1) {
    std::fprintf(f, "n\n");
    values_line(f, {P.get(18)});
  } else {
    std::fprintf(f, "y\nprobe1.tif\n");
  }
  values_line(f, {P.get(12), P.get(13)});
  values_line(f, {P.get(30), P.get(31)});
  std::fprintf(f, "n\n");
  std::fclose(f);
  if (write_ima_ans() != 0) return -1;
  if (std::fabs(P.get(21)) == 2 && write_probe_ans() != 0) return -1;
  return 0;
}

namespace {

// The lines of autoslic's "tem_ms" for the table P on a supercell of that depth and slice
// thickness; echo prints the aberrations on the console. -1 when an incident wave needs a slice
// thickness and dz is 0 (the lines written so far stay), 0 otherwise.
int tem_ms_autoslic_lines(std::FILE* f, const Param_cl& P, int generation, double depth, double dz, bool echo) {
  std::fprintf(f, "sample2.krk\n");
  std::fprintf(f, "%d %d %d\n", whole(P.get(50)), whole(P.get(51)), whole_count(P.get(2), depth));
  const int n = whole(P.get(54));
  if (P.get(21) > 0) {
    std::fprintf(f, "TEM1.tif\ny\n");
    values_line(f, {P.get(11), P.get(6)});
    if (generation == 2)
      values_line(f, {P.get(8)});
    else
      values_line(f, {P.get(8), P.get(39)});
    values_line(f, {P.get(1), P.get(20), spread_step(P)});
    values_line(f, {P.get(22)});
    if (generation == 2) {
      std::fprintf(f, "0 0\n0 0\n");
    } else {
      for (int k = 0; k < 24; k++) {
        const float v = P.aber_cartesian(k);
        if (v == 0) continue;
        std::fprintf(f, "%s %s\n", aber_names[k], answer_number(v).c_str());
        if (echo) std::printf("[%d] %s %f\n", k, aber_names[k], v);
      }
      std::fprintf(f, "END\n");
    }
    values_line(f, {P.get(18)});
    std::fprintf(f, "%d %d\n", n, n);
    values_line(f, {P.get(12), P.get(13)});
    std::fprintf(f, "%s\n", answer_number(dz).c_str());
    std::fprintf(f, P.get(132) == 1 ? "y\n300\n" : "n\n");
    if (generation > 3) std::fprintf(f, "1\n");
    return 0;
  }
  std::fprintf(f, "wav1.tif\nn\n");
  if (P.get(29) == 1) {
    std::fprintf(f, "n\n");
    values_line(f, {P.get(18)});
    std::fprintf(f, "%d %d\n", n, n);
  } else {
    std::fprintf(f, "y\nprobe1.tif\n");
  }
  values_line(f, {P.get(12), P.get(13)});
  if (dz == 0) return -1;
  std::fprintf(f, "%s\nn\n", answer_number(dz).c_str());
  std::fprintf(f, P.get(132) == 1 ? "y\n300" : "n\n");
  return 0;
}

}  // namespace

int TForm1::write_tem_ms_autoslic() {
  const Param_cl& P = param_table;
  const geom_ g = supercell().get_geom();
  const double depth = g.size_along(2);
  if (depth == 0 || supercell().n_slices() <= 0) {
    message("sample has not been sliced");
    return -2;
  }
  const double dz = g.th;
  if (!autoslic_thickness_fits(*this, P.get(2))) return -2;
  std::FILE* f = open_answer_file("tem_ms");
  if (f == nullptr) return -1;
  const int written = tem_ms_autoslic_lines(f, P, program_generation(), depth, dz, true);
  std::fclose(f);
  if (written != 0) {
    message("Error in slicing");
    return -1;
  }
  if (P.get(21) > 0) return 0;
  if (write_ima_ans() != 0) return -1;
  if (P.get(29) == 0 && write_probe_ans() != 0) return -1;
  return 0;
}

// ---- runs ----

namespace {

// Values of a loop over slot `kind` whose runs would be given the same inputs (the text inputs_of
// makes for the table at each value) give the same images: false after a message naming the slot,
// its two values and why. A table whose inputs cannot be made is left to the run to refuse.
template <typename Inputs>
bool loop_values_differ(const Param_cl& P, int kind, float from, float step, int count, const char* command,
                        const char* same, int generation, Inputs inputs_of) {
  Param_cl trial = P;
  std::map<std::string, float> given;
  for (int k = 0; k < count; k++) {
    const float v = loop_value(from, step, k);
    trial.set(kind, v);
    std::string inputs;
    if (!inputs_of(trial, inputs)) return true;
    const auto [earlier, fresh] = given.emplace(inputs, v);
    if (fresh) continue;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: slot %d at %g and at %g gives %s in this mode (slot 21 = %g) and generation (%d): the images "
                  "would be the same: no run",
                  command, kind, earlier->second, v, same, P.get(21), generation);
    message(text);
    return false;
  }
  return true;
}

// The image program makes its image from the exit wave and its answers alone: two values of an
// image loop that give the same answers give the same image. That is the case for a slot the
// answers of the mode and generation do not carry (the defocus in the probe-wave mode, every lens
// value of generations 0 and 1) or carry only at some values (the aperture of the probe-wave mode,
// left out when not above 0). False after a message naming the slot, its two values and why.
bool image_loop_values_differ(const Param_cl& P, int generation, int kind, float from, float step, int count) {
  return loop_values_differ(P, kind, from, step, count, "Sim_driver > TEM > image loop", "the image program the same answers",
                            generation, [generation](const Param_cl& trial, std::string& inputs) {
                              inputs = ima_answers(trial, generation);
                              return true;
                            });
}
// The text a lines writer puts into a file; false when no memory stream can be had.
template <class Lines>
bool text_of(Lines lines, std::string& text) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  if (f == nullptr) return false;
  lines(f);
  std::fclose(f);
  text.assign(buffer, size);
  std::free(buffer);
  return true;
}

// What the programs of one loop autoslice run are given with the table P: autoslic's answers;
// without the lens step the image program's answers and the incident probe the run makes (the probe
// program's answers, or the probe made here, by its hash); with thermal runs their count, which the
// average depends on. False when it cannot be told.
bool autoslice_inputs(const Param_cl& P, int generation, bool probe_program, double depth, double dz,
                      std::string& out) {
  if (!text_of([&](std::FILE* f) { tem_ms_autoslic_lines(f, P, generation, depth, dz, false); }, out)) return false;
  if (P.get(132) == 1) out += "\nthermal runs " + value_text(P.get(3));
  if (P.get(21) > 0) return true;  // the lens step makes the image from the exit wave and these answers
  out += "\n" + ima_answers(P, generation);
  if (!(std::fabs(P.get(21)) == 2 && P.get(29) != 2)) return true;  // the incident wave is no probe made here
  if (probe_program) {
    std::string answers;
    if (!text_of([&](std::FILE* f) { probe_ans_lines(f, P, generation, false); }, answers)) return false;
    out += "\n" + answers;
    return true;
  }
  probe_cl probe(P);
  probe.make_probe_polar(0, 0);
  // A digest of the probe's rows, hashed where they lie.
  size_t digest = 0;
  auto mix = [&digest, &probe](const float* row) {
    const std::string_view bytes(reinterpret_cast<const char*>(row), sizeof(float) * static_cast<size_t>(probe.ny));
    digest = digest * 1000003u ^ std::hash<std::string_view>{}(bytes);
  };
  for (int i = 0; i < probe.nx; i++) {
    mix(probe.re[i]);
    if (probe.im != nullptr) mix(probe.im[i]);
  }
  out += "\nprobe " + std::to_string(digest);
  return true;
}

// Two values of a loop autoslice that give the programs the same inputs give the same image (a slot
// the answers of the mode and generation do not carry, thicknesses of the same whole supercells, the
// temperature, which the thermal runs do not take). False after a message naming the slot, its two
// values and why.
bool autoslice_loop_values_differ(const Param_cl& P, int generation, bool probe_program, double depth, double dz,
                                  int kind, float from, float step, int count) {
  return loop_values_differ(P, kind, from, step, count, "Sim_driver > TEM > loop autoslice",
                            "the programs the same input", generation,
                            [&](const Param_cl& trial, std::string& inputs) {
                              return autoslice_inputs(trial, generation, probe_program, depth, dz, inputs);
                            });
}
}  // namespace

namespace {

// What the programs take of the table, checked before anything is written or run: autoslic's
// grid (slot 54) is a power of two, the image program's objective aperture (slot 22) lies in
// 0 .. 1000 mrad. False after a message naming the slot.
bool program_slots_ready(const Param_cl& P, bool grid, bool image) {
  char text[300];
  const float n = P.get(54), aperture = P.get(22);
  if (grid && !whole_power_of_two(n, 2, 16384)) {
    std::snprintf(text, sizeof text,
                  "autoslic needs a grid of a power of two samples: \"probe pix\" (slot 54) is %g. Set it in "
                  "Parameters > beam/det.",
                  n);
    message(text);
    return false;
  }
  if (grid) {
    // The incident wave is one of the three the conditions window offers; the specimen is repeated
    // a whole number of times across the beam.
    const float incident = P.get(29), rx = P.get(50), ry = P.get(51);
    if (incident != 0 && incident != 1 && incident != 2) {
      std::snprintf(text, sizeof text, "autoslic: the incident wave (slot 29) must be 0, 1 or 2: it is %g", incident);
      message(text);
      return false;
    }
    if (!(rx >= 1 && ry >= 1 && rx <= 65536 && ry <= 65536 && rx == std::floor(rx) && ry == std::floor(ry))) {
      std::snprintf(text, sizeof text,
                    "autoslic: the cell repetitions (slots 50, 51) must be whole numbers from 1 to 65536: they are "
                    "%g and %g",
                    rx, ry);
      message(text);
      return false;
    }
  }
  if (image && !(aperture >= 0 && aperture < 1000)) {
    std::snprintf(text, sizeof text,
                  "the image program needs an objective aperture (slot 22) of 0 (none) up to 1000 mrad: it is %g",
                  aperture);
    message(text);
    return false;
  }
  return true;
}

}  // namespace

int TForm1::run_image_program() {
  if (!program_slots_ready(param_table, false, true)) return -1;
  const suite_run::command cmd = suite_run::generation_variant("image", program_generation(), options().ncor);
  return suite_run::run(cmd, "ima.ans", {"TEM1.tif"});
}

int TForm1::run_autoslic(int with_image) {
  const Param_cl& P = param_table;
  const bool lens = P.get(21) > 0;
  // A probe taken from the archive (slot 29 = 2) is the caller's "probe1.tif" and stays.
  const bool make_probe = !lens && std::fabs(P.get(21)) == 2 && P.get(29) != 2;
  suite_run::remove_files({"pot1t.tif", "wav1.tif", "tem_ms", "TEM1.tif", "TEM2.tif"});
  if (make_probe) suite_run::remove_files({"probe1.tif"});
  if (!program_slots_ready(P, true, with_image == 1)) return -1;
  if (write_tem_ms_autoslic() != 0) return -1;
  if (!check_file("tem_ms", 1)) return -4;
  if (supercell().write_krk_file("sample2.krk") != 0) return -1;  // the program's specimen; the refusal says why
  const suite_run::command autoslic = suite_run::generation_variant("autoslic", program_generation(), options().ncor);
  if (lens) return suite_run::run(autoslic, "tem_ms", {"TEM1.tif"}) == 0 ? 0 : -3;

  if (make_probe) {
    if (options().probeprog) {
      if (suite_run::run({"probe", {}}, "probe.ans", {"probe1.tif"}) != 0) return -2;
    } else {
      probe_cl probe(P);
      probe.make_probe_polar(0, 0);
      probe.fft_own_inplace_minus();
      immagini plain;
      plain.swap_quadrants(probe);
      plain.write_t32("probe1.tif");
    }
  }
  if (P.get(29) != 1 && !check_file("probe1.tif", 1)) return -2;
  std::printf("-->\"%s\"<tem_ms\n", autoslic.program.c_str());
  if (suite_run::run(autoslic, "tem_ms", {"wav1.tif"}) != 0) return -3;
  if (with_image == 1 && run_image_program() != 0) return -3;
  return 0;
}

// ---- commands ----

std::vector<ui::MenuRow> TForm1::tem_driver_rows() {
  return {{"TEM1", "TEM", {},
           {{"autoslice1", "autoslice", ui::bind(this, &TForm1::autoslice1Click)},
            {"multislice1", "multislice", ui::bind(this, &TForm1::multislice1Click)},
            {"image3", "image", ui::bind(this, &TForm1::image3Click)},
            {"imageloop1", "image loop", ui::bind(this, &TForm1::imageloop1Click)},
            {"loopautoslice1", "loop autoslice", ui::bind(this, &TForm1::loopautoslice1Click)},
            {"Special2", "Special", {}, {{"Iterator1", "Iterator", ui::bind(this, &TForm1::Iterator1Click)}}}}},
          {"debug1", "debug", {},
           {{"createsample1", "create_sample", ui::bind(this, &TForm1::createsample1Click)},
            {"potential2", "potential", ui::bind(this, &TForm1::potential2Click)},
            {"writefiles1", "write_files", ui::bind(this, &TForm1::writefiles1Click)},
            {"totpotential1", "tot_potential", ui::bind(this, &TForm1::totpotential1Click)},
            {"probe1", "probe", ui::bind(this, &TForm1::probe1Click)}}}};
}

// Sim_driver > TEM > autoslice
void TForm1::autoslice1Click(ui::Component*) {
  if (!probe_sampling_ready("Sim_driver > TEM > autoslice")) return;
  if (!user_probe_ready(*this, "Sim_driver > TEM > autoslice")) return;
  if (run_autoslic(1) != 0) return;
  append_result("TEM1.tif");
}

int TForm1::make_half_cells() {
  if (options().cell_builder_mode == 1) {
    if (write_cell_answers() != 0) return -1;
    return suite_run::run_tool({"vostrek3", {}}, "ans", {"cella1.dat", "cella2.dat"});
  }
  if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) {
    message("problem to write cella1.dat and cella2.dat");
    return -1;
  }
  return 0;
}

// Sim_driver > TEM > multislice: the two half-cell potentials of the column sample.
void TForm1::multislice1Click(ui::Component*) {
  if (!column_sample_ready("Sim_driver > TEM > multislice")) return;
  if (write_cell_answers() != 0) return;
  if (make_half_cells() != 0) return;
  if (!multislice_thickness_fits(half_cell_slices(param_table.get(2)), param_table.get(2))) return;
  suite_run::remove_files({"pot1t.tif", "pot2t.tif", "wav1.tif", "TEM1.tif"});
  const suite_run::command atompot{"atompot", {}};
  for (int i = 1; i <= 2; i++)
    if (suite_run::run(atompot, numbered("pot%dt.sc", i), {numbered("pot%dt.tif", i)}) != 0) return;
  // The bare program name: a copy in the current folder, else the suite's.
  for (int i = 1; i <= 2; i++)
    if (suite_run::run_tool(atompot, numbered("pot%dt.sc", i), {numbered("pot%dt.tif", i)}) != 0) return;
  if (write_tem_ms_multislice() != 0) return;
  const suite_run::command multislice{"multislice", {}};
  if (param_table.get(21) >= 0) {
    if (suite_run::run(multislice, "tem_ms", {"TEM1.tif"}) != 0) return;
  } else {
    if (std::fabs(param_table.get(21)) == 2 && suite_run::run({"probe", {}}, "probe.ans", {"probe1.tif"}) != 0)
      return;
    if (suite_run::run(multislice, "tem_ms", {"wav1.tif"}) != 0) return;
    if (suite_run::run({"image", {}}, "ima.ans", {"TEM1.tif"}) != 0) return;
  }
  append_result("TEM1.tif");
}

// Sim_driver > TEM > image: a new image of the existing exit wave.
void TForm1::image3Click(ui::Component*) {
  if (write_ima_ans() != 0) return;
  if (!check_file("wav1.tif", 1)) return;
  if (run_image_program() != 0) return;
  append_result("TEM1.tif");
}

// Sim_driver > TEM > image loop: appends the images this loop made, in order.
void TForm1::imageloop1Click(ui::Component*) {
  const int made = image_loop();
  for (int k = 1; k <= made; k++)
    if (!append_result(numbered("tem_im%d.tif", k).c_str())) break;
}

// A fresh loop log: the parameter table, then the loop's range; the progress bar restarts.
void TForm1::start_tem_loop_log() {
  progress_start();
  suite_run::remove_files({"diario.txt"});
  param_table.append_file("diario.txt", 65);
  loops[0].write("diario.txt");
}

int TForm1::image_loop() {
  float from, to, step;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return -1;
  const int N = loop_value_count(from, to, step) - 1;
  // Every image is one of the exit wave's grid, appended by the command: the series must fit in
  // time and memory, and each value must change the image.
  if (!check_file("wav1.tif", 1)) return -3;
  immagini wave;
  if (wave.read_t32("wav1.tif") != 0) return -3;
  const std::string refusal = image_series_refusal(N + 1, wave.nx, wave.ny, "Sim_driver > TEM > image loop");
  if (!refusal.empty()) {
    message(refusal);
    return -1;
  }
  if (!image_loop_values_differ(param_table, program_generation(), kind, from, step, N + 1)) return -1;
  start_tem_loop_log();
  int k = 0;
  for (int value = 0; value <= N; value++) {
    const float v = loop_value(from, step, value);
    param_table.set(kind, v);
    log_run(v, 0);
    announce_run(v, k + 1, N + 1, 1, 1);
    if (write_ima_ans() != 0) return k;
    if (!check_file("wav1.tif", 1)) return k > 0 ? k : -3;
    if (run_image_program() != 0) return k > 0 ? k : -3;
    immagini image;
    if (image.read_t32("TEM1.tif") != 0) return k > 0 ? k : -3;
    k++;
    image.write_t32(numbered("tem_im%d.tif", k).c_str());
    progress_step(k, N);
  }
  return k;
}

// Sim_driver > TEM > loop autoslice
void TForm1::loopautoslice1Click(ui::Component*) {
  if (!loop_start_checks(false, "You should scan the correct variable")) return;
  autoslic_loop();
}

int TForm1::autoslic_loop() {
  float from, to, step;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return -1;
  if (kind == 3 ? !loop_runs_fit(from, "N TDS run (slot 3)") || !loop_runs_fit(step, "N TDS run (slot 3)") ||
                      !loop_runs_fit(loop_value(from, step, std::max(1, loop_value_count(from, to, step)) - 1),
                                     "N TDS run (slot 3)")
                : !loop_runs_fit(param_table.get(3), "N TDS run (slot 3)"))
    return -1;
  if (!((kind == 3 ? from : param_table.get(3)) >= 1)) {
    message("N TDS run (slot 3) is below 1: every value needs at least one run: no run");
    return -1;
  }
  const int N = loop_value_count(from, to, step) - 1;
  // Every thickness the loop runs holds a supercell, checked before the loop appends any result.
  if (kind == 2) {
    for (int value = 0; value <= N; value++)
      if (!autoslic_thickness_fits(*this, loop_value(from, step, value))) return -1;
  } else if (!autoslic_thickness_fits(*this, param_table.get(2))) {
    return -1;
  }
  // Each value must change what the programs are given.
  const geom_ g = supercell().get_geom();
  if (!autoslice_loop_values_differ(param_table, program_generation(), options().probeprog, g.size_along(2), g.th, kind,
                                    from, step, N + 1))
    return -1;
  // The archive's probe is checked and written once, before the loop appends any result.
  if (!user_probe_ready(*this, "Sim_driver > TEM > loop autoslice")) return -1;
  start_tem_loop_log();
  int k = 0;
  for (int value = 0; value <= N; value++) {
    const float v = loop_value(from, step, value);
    param_table.set(kind, v);
    immagini sum;
    const float per_value = param_table.get(3);  // the runs per value, taken before they start
    const int runs = whole(std::ceil(per_value));
    for (int i = 0; i < per_value; i++) {
      log_run(v, i);
      announce_run(v, k + 1, N + 1, i + 1, runs);
      immagini image;
      if (run_autoslic(1) != 0 || image.read_t32("TEM1.tif") != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "run %d of %d at the value %g (%d of %d) failed: the loop is stopped",
                      i + 1, runs, v, k + 1, N + 1);
        message(text);
        return -3;
      }
      if (i == 0)
        sum = image;
      else
        sum.add_inplace(image);
    }
    sum.div_constant(per_value);
    sum.set_param(per_value, 33);
    archive.add_image(sum);
    k++;
    sum.write_t32(numbered("tem_im%d.tif", k).c_str());
    progress_step(k, N);
  }
  return k;
}
