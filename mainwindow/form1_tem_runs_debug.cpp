// SPDX-License-Identifier: GPL-3.0-or-later
// Single steps of the outside-suite chain (Sim_driver > debug), the in-process half-cell potentials
// and propagation step of the Simulate menu and its old submenu, and the Iterator of
// Sim_driver > TEM > Special, which feeds the exit wave back as the incident wave.
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/alloc2d.h"
#include "foundation/beam_energy.h"
#include "foundation/data_files.h"
#include "foundation/text_utils.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"
#include "simulation/suite_run.h"

namespace {

void message(const std::string& text) { ::Application.message_box(text, "guarda", ui::mbOk); }

std::string numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// The potential grid (slot 56) and, with_probe, the probe grid (slots 54, 55) of the in-process
// commands, checked before anything is allocated: a count typed in the millions was cut silently
// to the largest grid, many gigabytes, or ended the program at the allocation. The two half-cell
// potentials, their transforms and the probe with a copy must fit in half the free memory.
bool grids_ready(const Param_cl& P, bool with_probe, const char* command) {
  const double pot = P.get(56), px = with_probe ? P.get(54) : 1, py = with_probe ? P.get(55) : 1;
  const double bytes = 4 * 8.0 * std::trunc(pot) * std::trunc(pot) + 2 * 8.0 * std::trunc(px) * std::trunc(py);
  const double memory = available_memory();
  if (pot >= 2 && pot <= 16384 && px >= 1 && px <= 16384 && py >= 1 && py <= 16384 &&
      (memory <= 0 || bytes <= 0.5 * memory))
    return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s: the potential grid %g (slot 56, 2 to 16384)%s needs %.0f MB and %.0f MB are free: nothing "
                "computed",
                command, pot, with_probe ? " and the probe grid (slots 54, 55, 1 to 16384)" : "", bytes / 1048576.0,
                memory / 1048576.0);
  message(text);
  return false;
}

// A potential appended to the archive as a plain image.
void append_potential(gestore& archive, const potenziale& pot) {
  immagini plain;
  copy_immagini(plain, pot);
  archive.add_image(plain);
}

}  // namespace

void TForm1::merge_simulate_rows(std::vector<ui::MenuRow>& rows) {
  rows.insert(rows.begin(), {{"potential1", "potential", ui::bind(this, &TForm1::potential1Click)},
                             {"potential21", "potential2", ui::bind(this, &TForm1::potential21Click)}});
  ui::merge_rows(rows, "old1", "old",
                 {{"translate1", "translate", ui::bind(this, &TForm1::translate1Click)},
                  {"stemstep1", "prop_step", ui::bind(this, &TForm1::stemstep1Click)},
                  {"directcreate11", "direct_create1", ui::bind(this, &TForm1::directcreate11Click)}});
}

// ---- Sim_driver > debug ----

// create_sample: the cell files and potential answers of the current specimen.
void TForm1::createsample1Click(ui::Component*) {
  run_hook();
  if (write_pot_answers(2) != 0) return;
  if (param_table.get(135) == 0) {
    if (write_pot_answers(2) != 0) return;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) message("problem to write cella1.dat and cella2.dat");
    return;
  }
  fs_set_waller(dw_table);
  if (write_pot_answers(supercell().n_slices()) != 0) return;
  if (edit_supercell().write_cella_files() <= 0) message("Supercell should be sliced first");
}

// potential: atompot on the answers create_sample wrote.
void TForm1::potential2Click(ui::Component*) { run_atompot(param_table.get(135) == 0 ? 2 : supercell().n_slices()); }

// write_files: "stem_th" and "stem_th2" without a run.
void TForm1::writefiles1Click(ui::Component*) {
  set_stem_repetitions();
  std::printf("thickness %f = %d repetitions", param_table.get(2), repetitions);
  const int written = write_stem_th(repetitions);
  if (written < 0) {
    if (written == -1) {
      // No whole cell (or slice block) fits: the thickness (slot 2) or, for the layered sample, the
      // lattice constant that scales the cell (slot 7) is named.
      char text[300];
      if (param_table.get(135) == 0)
        std::snprintf(text, sizeof text,
                      "change thickness (too low): the thickness (slot 2) is %g A and the cell, scaled by the "
                      "lattice constant (slot 7) %g, is %g A deep",
                      param_table.get(2), param_table.get(7), cell_depth);
      else
        std::snprintf(text, sizeof text,
                      "change thickness (too low): the thickness (slot 2) is %g A, less than the %d slices of %g A "
                      "of the supercell",
                      param_table.get(2), supercell().n_slices(), cell_depth);
      message(text);
    }
    return;
  }
  if (param_table.get(132) != 1 &&
      ::Application.message_box("TDS deactivated , proceed anyway?", "guarda", ui::mbYesNo) != ui::mrYes)
    return;
  write_stem_th2(repetitions);
}

// tot_potential: the slice potentials through atompot, summed (squared first with squlin).
void TForm1::totpotential1Click(ui::Component*) {
  // The sample kind (slot 135): 0 the layered column sample, 1 the supercell, 2 the supercell sliced
  // by columns. Without atoms every potential is 0.
  const float kind = param_table.get(135);
  if (kind != 0 && kind != 1 && kind != 2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "tot_potential: the sample kind (slot 135) is %g: 0 (layered sample), 1 or 2 (supercell): nothing "
                  "computed",
                  kind);
    message(text);
    return;
  }
  if (kind == 0 && !column_sample_ready("Sim_driver > debug > tot_potential")) return;
  if (kind != 0 && supercell().n_atoms() == 0) {
    message("tot_potential: the supercell (slot 135 = 1 or 2) holds no atom: nothing computed");
    return;
  }
  if (!check_data_file("fparams.dat", 1)) return;
  int p;
  if (param_table.get(135) == 0) {
    p = 2;
    if (param_table.get(136) == 1 && autosize_scan() != 0) return;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) {
      message("problem to write cella1.dat and cella2.dat");
      return;
    }
    if (write_pot_answers(2) != 0) return;
  } else {
    if (param_table.get(135) == 2) {
      slice_column_sample("Warning: one slice contains 0 atoms");
      std::printf("obtained %d slices", supercell().n_slices());
    }
    p = supercell().n_slices();
    fs_set_waller(dw_table);
    if (write_pot_answers(p) != 0) return;
    if (edit_supercell().write_cella_files() <= 0) {
      message("Supercell should be sliced first");
      return;
    }
  }
  if (run_atompot(p) < 0) return;
  if (!check_file("pot1t.tif", 1)) return;
  immagini total;
  for (int i = 1; i <= p; i++) {
    immagini slice;
    if (slice.read_t32(numbered("pot%dt.tif", i).c_str()) != 0) return;
    if (options().squlin) slice.square(slice);
    if (i == 1)
      total = slice;
    else
      total.add_inplace(slice);
  }
  archive.add_image(total);
}

// probe: the probe program on "probe.ans".
void TForm1::probe1Click(ui::Component*) {
  if (!probe_sampling_ready("Sim_driver > debug > probe")) return;
  // The probe program transforms its square grid with the radix-2 transform and makes the probe
  // within the condenser aperture: both are checked here, naming the slot, before it runs.
  const float n = param_table.get(54), outer = param_table.get(6);
  const int whole = static_cast<int>(n);
  if (whole != n || (whole & (whole - 1)) != 0) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Sim_driver > debug > probe: the probe grid \"probe pix\" (slot 54) is %g: the probe program takes a "
                  "power of two: nothing run",
                  n);
    message(text);
    return;
  }
  if (!(outer > 0) || !std::isfinite(outer)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Sim_driver > debug > probe: the condenser aperture (slot 6) is %g mrad: a probe needs an outer "
                  "angle above 0: nothing run",
                  outer);
    message(text);
    return;
  }
  if (write_probe_ans() != 0) return;
  if (suite_run::run({"probe3", {}}, "probe.ans", {"probe1.tif"}) != 0) return;
  append_result("probe1.tif");
}

// ---- Simulate ----

// potential: the two half-cell potentials in process (reciprocal-space builder).
void TForm1::potential1Click(ui::Component*) {
  if (!column_sample_ready("Simulate > potential")) return;
  if (!grids_ready(param_table, false, "Simulate > potential")) return;
  run_hook();
  if (write_cell_answers() != 0 || make_half_cells() != 0) return;
  potenziale first(param_table), second(param_table);
  if (first.build_reciprocal("cella1.dat", 1) != 0 || second.build_reciprocal("cella2.dat", 1) != 0) {
    message("the half-cell potentials could not be built from cella1.dat and cella2.dat");
    return;
  }
  append_potential(archive, first);
  append_potential(archive, second);
}

// potential2: the real-space builder, scaled by the interaction constant of the table's beam
// energy (slot 18) and band-limited.
void TForm1::potential21Click(ui::Component*) {
  double lambda = 0;
  const double kev = param_table.get(18);
  if (!beam_wavelength(kev, "Simulate > potential2", lambda)) return;
  if (!column_sample_ready("Simulate > potential2")) return;
  if (!grids_ready(param_table, false, "Simulate > potential2")) return;
  run_hook();
  if (write_cell_answers() != 0 || make_half_cells() != 0) return;
  potenziale first(param_table), second(param_table);
  if (first.build_real("cella1.dat", 2) != 0 || second.build_real("cella2.dat", 2) != 0) {
    message("the half-cell potentials could not be built from cella1.dat and cella2.dat");
    return;
  }
  first.scale_sigma(kev);
  append_potential(archive, first);
  first.band_limit(1.0f);
  append_potential(archive, first);
  second.scale_sigma(kev);
  second.band_limit(1.0f);
  append_potential(archive, second);
}

// old > translate: the first half-cell potential and its copy shifted by one step.
void TForm1::translate1Click(ui::Component*) {
  if (!grids_ready(param_table, true, "Simulate > old > translate")) return;
  run_hook();
  if (write_cell_answers() != 0) return;
  if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) {
    message("problem to write cella1.dat and cella2.dat");
    return;
  }
  potenziale first(param_table), second(param_table);
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  probe.fft_own_inplace_minus();
  pick_mode = -1;
  if (first.build_reciprocal("cella1.dat", 1) != 0) {
    message("the potential could not be built from cella1.dat");
    return;
  }
  append_potential(archive, first);
  first.fft_own_inplace_plus();
  potenziale::shift(second, first, probe, 1, 0);
  append_potential(archive, second);
}

// old > prop_step: one propagation step of the probe through both half cells. The half cells are
// those of the recipe, made by the chosen cell builder as for potential: the answer file of the
// outside builder carries no lattice type, so run unasked it gave a cubic cell of another
// orientation and its own Debye-Waller factor.
void TForm1::stemstep1Click(ui::Component*) {
  if (!grids_ready(param_table, true, "Simulate > old > prop_step")) return;
  run_hook();
  if (write_cell_answers() != 0 || make_half_cells() != 0) return;
  potenziale cells[2] = {potenziale(param_table), potenziale(param_table)};
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  for (int c = 0; c < 2; c++) {
    if (cells[c].build_reciprocal(numbered("cella%d.dat", c + 1).c_str(), 1) != 0) {
      message("the half-cell potentials could not be built from cella1.dat and cella2.dat");
      return;
    }
    append_potential(archive, cells[c]);
  }
  for (potenziale& cell : cells) cell.transmission(probe, 1);
  probe.fft_own_inplace_minus();
  archive.add_image(probe);
  // Each half cell is propagated by the thickness its file gives.
  for (potenziale& cell : cells) {
    if (!(cell.c > 0)) {
      message("cella1.dat and cella2.dat give no slice thickness");
      return;
    }
    propagatore step(probe, cell.c);
    step.make(probe);
    probe.mul_inplace(cell);
    probe.fft_own_inplace_plus();
    step.apply(probe);
    probe.fft_own_inplace_minus();
  }
  archive.add_image(probe);
}

// old > direct_create1: the two half-cell files in process.
void TForm1::directcreate11Click(ui::Component*) {
  if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) message("problem to write cella1.dat and cella2.dat");
}

// Unbound: the cell builder on the answers of the current recipe.
void TForm1::thcutClick(ui::Component*) {
  run_hook();
  if (write_cell_answers() != 0) return;
  suite_run::run_tool({"vostrek3", {}}, "ans", {"cella1.dat", "cella2.dat"});
}

// ---- Sim_driver > TEM > Special > Iterator ----

// Runs autoslic, then Niter times takes the exit wave refocused by -refocus as the incident wave
// and runs it again; the last run makes the image.
void TForm1::Iterator1Click(ui::Component*) {
  if (!probe_sampling_ready("Sim_driver > TEM > Special > Iterator")) return;
  beam_question q({{"Niter", "0"}, {"refocus", "0"}});
  // Each iteration is a whole autoslic run: a count in the millions would repeat them for years.
  constexpr long most_iterations = 1000;
  long n = 0;
  double d = 0;
  if (!q.run([&] { return q.whole(0, 0, most_iterations, n) && q.real(1, -FLT_MAX, FLT_MAX, d); })) return;
  const float E = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(E, "Sim_driver > TEM > Special > Iterator", lambda)) return;
  if (run_autoslic(0) != 0) return;
  // The iterations take "probe1.tif" as the incident wave (slot 29 = 2); the slot goes back to
  // what it held when the Iterator ends, however it ends, so that a later run does not take a
  // file of this one (or any image the user saved there) as its incident wave.
  struct restore_slot {
    Param_cl& table;
    float held;
    ~restore_slot() { table.set(29, held); }
  } incident{param_table, param_table.get(29)};
  for (long i = 0; i < n; i++) {
    immagini wave;
    if (wave.read_t32("wav1.tif") != 0) return;
    param_table.set(29, 2);
    if (wave.get_param(16) == 0) wave.set_param(E, 16);
    wave.fft_inplace_plus();
    wave.propagate(static_cast<float>(-d), E, 0, 0);
    wave.fft_inplace_minus();
    wave.write_t32("probe1.tif");
    if (run_autoslic(0) != 0) return;
  }
  if (run_autoslic(1) != 0) return;
  append_result("TEM1.tif");
}
