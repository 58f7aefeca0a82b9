// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM answer file "stem_th", the single STEM run (Sim_driver > STEM > single_stem_run) and
// the Debye-Waller entry of the Parameters menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/whole_count.h"
#include "mainwindow/answer_numbers.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "simulation/detector_band.h"
#include "simulation/results.h"
#include "simulation/suite_run.h"
#include "simulation/windows/waller_form.h"

namespace {
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kLetterCount = 52;

void message(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// The band limit of the stemslic wave: its window takes the pixels of the slice potentials, slot 56
// samples over the cell of "cella1.dat" (its first line, in angstrom) repeated by slots 50 and 51.
// 0 when the cell file cannot be read.
double stemslic_band_limit(const Param_cl& P) {
  std::vector<std::string> lines;
  if (!read_text_lines("cella1.dat", lines) || lines.empty()) return 0.0;
  double ab[2] = {0, 0};
  const bool read = scan_finite(lines[0].c_str(), ab, 2) == 2;
  const double n = P.get(56);
  if (!read || !(n > 0)) return 0.0;
  return band_limit_mrad(P.get(18), P.get(50) * ab[0] / n, P.get(51) * ab[1] / n);
}
}  // namespace

std::vector<ui::MenuRow> TForm1::waller_menu_rows() {
  return {{"DebyeWaller1", "Debye Waller", ui::bind(this, &TForm1::DebyeWaller1Click)}};
}

// Parameters > Debye Waller
void TForm1::DebyeWaller1Click(ui::Component*) { run_waller_form(); }

std::vector<ui::MenuRow> TForm1::single_stem_rows() {
  return {{"stemrun1", "single_stem_run", ui::bind(this, &TForm1::stemrun1Click)}};
}

// Sim_driver > STEM > single_stem_run. The potentials of the current specimen are made first
// (cell files, answers, atompot when the plain program runs), so the program never works on
// potentials of an earlier specimen; "STEM completed" only when the program ran and wrote its result.
bool TForm1::single_stem_run() {
  run_hook();
  int p;
  if (param_table.get(135) == 0) {
    p = 2;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) {
      message("problem to write cella1.dat and cella2.dat");
      return false;
    }
  } else {
    p = supercell().n_slices();
    fs_set_waller(dw_table);
    if (p <= 0 || edit_supercell().write_cella_files() <= 0) {
      message("Supercell should be sliced first");
      return false;
    }
  }
  if (write_pot_answers(p) != 0) return false;
  if (param_table.get(132) == 0 || param_table.get(40) == 2) {
    if (run_atompot(p) < 0) return false;
  }
  if (run_stem() != 0) return false;
  message("STEM completed");
  return true;
}

// The progress bar shows the run as the loops show theirs: completed when it ran, stopped where it
// was when refused or failed.
void TForm1::stemrun1Click(ui::Component*) {
  progress_start();
  if (single_stem_run())
    progress_step(1, 0);
  else
    progress_stopped();
}

void TForm1::progress_stopped() {
  char text[40];
  std::snprintf(text, sizeof text, "stopped at %d %%", attesa1->Position());
  await->SetCaption(text);
  Repaint();
}

// Same body as single_stem_run; bound to no control.
void TForm1::STEMClick(ui::Component* Sender) { stemrun1Click(Sender); }

const char* TForm1::stem_result_name() const { return param_table.get(131) > 0 ? "detected" : "detected.tif"; }

void TForm1::set_stem_repetitions() {
  if (param_table.get(135) == 0) {
    float v[3];
    sample_recipe.lattice.scale_by_constants(v, param_table.get(7));
    cell_depth = v[2];
  } else {
    cell_depth = static_cast<float>(supercell().get_geom().th);
  }
  repetitions = whole_repeats(param_table.get(2), cell_depth);
}

int TForm1::whole_repeats(double thickness, double depth) {
  if (!(depth > 0) || !std::isfinite(thickness)) return 0;
  const int reps = whole_count(thickness, depth);
  return reps >= 0 && reps < 1000000000 ? reps : 0;
}

int TForm1::run_stem() {
  set_stem_repetitions();
  std::printf("thickness %f = %d repetitions\n", param_table.get(2), repetitions);
  const int written = write_stem_th(repetitions);
  if (written == -1) message("Thickness too low (it must be at least as the SC thickness). ");
  if (written < 0) return written;
  const bool thermal = param_table.get(132) == 1 && param_table.get(40) != 2;
  return suite_run::run({thermal ? "stemslic2" : "stemslic", {}}, "stem_th", {stem_result_name()});
}

int TForm1::write_stem_th(int n) {
  const int p = param_table.get(135) == 0 ? 2 : supercell().n_slices();
  const int m = static_cast<int>(param_table.get(41));
  const float mode_value = param_table.get(40);
  if (p <= 0) return -1;
  n = n / p * p;
  if (n <= 0) return -1;
  if (mode_value != 0 && mode_value != 1 && mode_value != 2) {
    message("stacking mode (slot 40) must be 0, 1 or 2: no STEM answer written");
    return -3;
  }
  int mode = static_cast<int>(mode_value);
  std::string sequence;
  int listed_blocks = 1;  // blocks of p potential lines
  if (mode == 0) {
    if (n > m) {
      message("too many slices for this method ... using repetition instead");
      mode = 2;
    } else if (n > kLetterCount) {
      message("more than 52 slices in the sequence (slot 41): no STEM answer written");
      return -3;
    } else {
      sequence.assign(kLetters, static_cast<size_t>(n));
      sequence += '\n';
      listed_blocks = n / p;
    }
  }
  if (mode == 1) {
    // The listed slices are whole blocks of p, so that the random blocks after them keep the
    // slice types in turn (a pot1 slice never follows a pot1 slice).
    const int mm = std::min(m, n) / p * p;
    listed_blocks = mm / p;
    if (mm > kLetterCount || listed_blocks < 1) {
      message("random sequence needs 1 to 52 letters holding whole blocks (slot 41): no STEM answer written");
      return -3;
    }
    sequence.assign(kLetters, static_cast<size_t>(std::max(mm, 0)));
    for (int start = mm; start < n; start += p)
      for (int g = 0; g < p && start + g < n; g++) {
        const int r = rand_int(listed_blocks);
        sequence += kLetters[r * p + g];
      }
    sequence += '\n';
  }
  if (mode == 2) {
    char line[64];
    if (n == p)
      std::snprintf(line, sizeof line, "[%d]\n", n);
    else
      std::snprintf(line, sizeof line, "%d[%d]\n", n / p, p);
    sequence = line;
    listed_blocks = 1;
  }

  // An image scan of several points along an axis without an extent there scans one point over
  // and over, under a pixel size made up for it.
  if (param_table.get(131) <= 0) {
    const Param_cl& T = param_table;
    const bool flat_x = T.get(125) == T.get(126) && T.get(129) > 1, flat_y = T.get(127) == T.get(128) && T.get(130) > 1;
    if (flat_x || flat_y) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "the image scan has no extent along %s (slots %s are both %g) over %g points: set it in Parameters > "
                    "scanning: no STEM answer written",
                    flat_x ? "x" : "y", flat_x ? "125, 126" : "127, 128", flat_x ? T.get(125) : T.get(127),
                    flat_x ? T.get(129) : T.get(130));
      message(text);
      return -3;
    }
  }
  std::FILE* f = std::fopen("stem_th", "w");
  if (f == nullptr) {
    message("problem to open stem_th");
    return -2;
  }
  std::fputs(sequence.c_str(), f);
  std::printf("%s\n", sequence.c_str());
  for (int b = 0; b < listed_blocks; b++)
    for (int i = 1; i <= p; i++) std::fprintf(f, "pot%dt.tif\n", i);

  const Param_cl& P = param_table;
  const int generation = program_generation();
  values_line(f, {P.get(18), P.get(8), P.get(1), P.get(11), P.get(6)});
  values_line(f, {P.get(14), P.get(15)});
  values_line(f, {P.get(16), P.get(17)});
  // The reader takes one optional pair as the aperture shift and two as coma then shift: coma is
  // always followed by a shift (none before the generation that has one).
  if (options().abctrl == 2) {
    values_line(f, {P.get(27), P.get(28)});
    values_line(f, {generation > 0 ? P.get(32) : 0.f, generation > 0 ? P.get(33) : 0.f});
  } else if (generation > 0) {
    values_line(f, {P.get(32), P.get(33)});
  }
  const int probe_pixels = static_cast<int>(P.get(54));
  std::fprintf(f, "%d %d\n", probe_pixels, probe_pixels);
  values_line(f, {P.get(12), P.get(13)});

  std::vector<detector_ring> rings;
  if (P.get(131) > 0) {
    std::fprintf(f, "y\n");
    if (sweep_results == nullptr) sweep_results = new results_list(loops[2], P.get(4), P.get(5));
    sweep_results->write_detectors(f);
    std::fprintf(f, "%s %s %s %s %d\n\n\n", answer_number(P.get(125)).c_str(), answer_number(P.get(126)).c_str(),
                 answer_number(P.get(127)).c_str(), answer_number(P.get(128)).c_str(), static_cast<int>(P.get(130)));
    rings = sweep_results->rings();
  } else {
    int d = 1;
    if (generation > 1) {
      float from, to, step;
      loops[3].get_range(from, to, step);
      // The thickness step in A, every digit of it (stemslic records every this many A); 0 without
      // a series.
      const std::string t = loops[3].get_kind() == 1 && step > 0 && std::isfinite(step) ? value_text(step) : "0";
      loops[2].get_range(from, to, step);
      if (step == 0) step = 1;
      const double span = std::trunc(to - from) / step;
      d = std::isfinite(span) && std::fabs(span) < 1e6 ? static_cast<int>(span) : 1;
      if (d == 0 || loops[2].get_kind() == 0) d = 1;
      if (d > 1) d = -d;
      std::fprintf(f, "n\n%s\n%d\n", t.c_str(), d);
    } else {
      std::fprintf(f, "n\n%d\n", 1);
    }
    if (d == 1) {
      values_line(f, {P.get(4), P.get(5)});
      rings.push_back({P.get(4), P.get(5)});
    } else {
      float from, to, step;
      loops[2].get_range(from, to, step);
      values_line(f, {from, to});
      rings.push_back({from, to});
    }
    std::fprintf(f, "detected.tif\n");
    std::fprintf(f, "%s %s %s %s %d %d\n\n\n", answer_number(P.get(125)).c_str(), answer_number(P.get(126)).c_str(),
                 answer_number(P.get(127)).c_str(), answer_number(P.get(128)).c_str(), static_cast<int>(P.get(129)),
                 static_cast<int>(P.get(130)));
  }
  std::fclose(f);
  if (report_rings_past_band_limit(rings, stemslic_band_limit(P)) > 0) return -3;
  return 0;
}
