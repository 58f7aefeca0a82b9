// SPDX-License-Identifier: GPL-3.0-or-later
// STEM parameter loops: Sim_driver > STEM > loop and loop 2var, Sim_driver > STEM_2 > loop with its
// configurations run (driver or the remote script for thermal runs), and the in-process commands
// of Simulate > old (single STEM old, singleSTEM, loop).
//
// A loop stops at the first run that fails (the program missing, a non-zero exit status or its
// result not written), with a message naming the value and the run, so that no average takes a
// result left by an earlier run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/slice_numerics.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "simulation/loop_cl.h"
#include "simulation/results.h"
#include "simulation/suite_run.h"

namespace {

void message(const std::string& text) { ::Application.message_box(text, "guarda", ui::mbOk); }

std::string numbered(const char* format, int a, int b = 0) {
  char name[64];
  std::snprintf(name, sizeof name, format, a, b);
  return name;
}

void remove_file(const char* name) { suite_run::remove_files({name}); }

// Copies a result under a new name in the current folder; false when it is missing.
bool keep_copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

// Reads a T32 result; false (and the image as it was) when it cannot be read.
bool read_result(immagini& image, const char* name) {
  if (!std::filesystem::is_regular_file(name)) return false;
  immagini read;
  if (read.read_t32(name) != 0) return false;
  image = read;
  return true;
}

// Counted as the console counts them: value k of n, run r of runs (from 1).
void run_failed(double value, int value_index, int values, int run, int runs) {
  char text[200];
  std::snprintf(text, sizeof text, "run %d of %d at the value %g (%d of %d) failed: the loop is stopped", run + 1,
                runs, value, value_index, values);
  message(text);
}

}  // namespace

std::vector<ui::MenuRow> TForm1::stem_loop_rows() {
  return {{"loop3", "loop", ui::bind(this, &TForm1::loop3Click)},
          {"loop2var1", "loop 2var", ui::bind(this, &TForm1::loop2var1Click)}};
}

std::vector<ui::MenuRow> TForm1::stem2_menu_rows() { return {{"loop4", "loop", ui::bind(this, &TForm1::loop4Click)}}; }

std::vector<ui::MenuRow> TForm1::simulate_old_rows() {
  return {{"old1", "old", {},
           {{"singleSTEMold1", "single STEM old", ui::bind(this, &TForm1::singleSTEMold1Click)},
            {"singleSTEM1", "singleSTEM", ui::bind(this, &TForm1::singleSTEM1Click)},
            {"loop2", "loop", ui::bind(this, &TForm1::loop2Click)}}}};
}

bool TForm1::loop_start_checks(bool two_variables, const char* sample_message) {
  // Two variables on one slot: the inner value overwrites the outer one, and runs logged under
  // different values are one simulation.
  if (two_variables && loops[0].get_kind() == loops[1].get_kind()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "loop variables 1 and 2 both sweep slot %d: give the second loop another slot: no run",
                  loops[0].get_kind());
    message(text);
    return false;
  }
  auto sweeps = [&](int slot) {
    return loops[0].get_kind() == slot || (two_variables && loops[1].get_kind() == slot);
  };
  if (sample_recipe.check_substitutions() == 1 && !sweeps(23)) {
    message(sample_message);
    return false;
  }
  if (dw_table.all_non_negative() < 0 && !sweeps(26)) {
    message("You should scan the DW variable");
    return false;
  }
  return true;
}

namespace {
// Seconds of the wall clock: a loop's runs are other programs, whose time is no processor time of
// this one.
double clock_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The values of the slots a loop sweeps, taken before it starts: put back when the loop is refused or
// stops on a failed run, so that no slot keeps the value the loop stopped on. A completed loop leaves
// them at its last values.
class looped_slots {
 public:
  looped_slots(Param_cl& table, std::initializer_list<int> slots) : table_(table) {
    for (int s : slots) saved_.push_back({s, table.get(s)});
  }
  void restore() const {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) table_.set(it->first, it->second);
  }

 private:
  Param_cl& table_;
  std::vector<std::pair<int, float>> saved_;
};

double loop_wall_start = 0;  // the wall clock when the running loop began

// The loop's start on both clocks: processor time in loop_t0 (the console's "init time"), the wall
// clock for the time the loop took.
void mark_loop_start(double& loop_t0) {
  loop_t0 = cpu_time();
  loop_wall_start = clock_seconds();
}
}  // namespace

// The wall-clock time since the loop began: on the console (in the caller's format) and as a message.
void TForm1::report_loop_time(const char* console_format) {
  const double t = clock_seconds() - loop_wall_start;
  char text[80];
  std::snprintf(text, sizeof text, "completed in %f minutes", t / 60);
  std::printf(console_format, t);
  message(text);
}

// Sim_driver > STEM > loop
void TForm1::loop3Click(ui::Component*) {
  progress_start();  // no earlier loop's progress stays shown, whatever happens to this one
  if (!loop_start_checks(false, "You should scan the correct variable")) return progress_stopped();
  mark_loop_start(loop_t0);
  std::printf("****->init time %f\n", loop_t0);
  const looped_slots slots(param_table, {loops[0].get_kind()});
  const bool done = param_table.get(131) == 1 ? stem_loop_results() : stem_loop_images();
  if (!done) {  // refused or stopped, with the reason already shown
    slots.restore();
    return progress_stopped();
  }
  std::printf("****->init time %f\n", loop_t0);
  report_loop_time("****->fin time=%f\n");
}

// Sim_driver > STEM > loop 2var
void TForm1::loop2var1Click(ui::Component*) {
  progress_start();
  if (!loop_start_checks(true, "You should scan the sample variable")) return progress_stopped();
  mark_loop_start(loop_t0);
  std::printf("init time %f\n", loop_t0);
  const looped_slots slots(param_table, {loops[0].get_kind(), loops[1].get_kind()});
  const bool done = param_table.get(131) == 1 ? stem_loop2_results() : stem_loop2_images();
  if (done) {
    report_loop_time("fin time=%f\n");
  } else {
    slots.restore();
    progress_stopped();
  }
}

// Sim_driver > STEM_2 > loop
void TForm1::loop4Click(ui::Component*) {
  progress_start();
  if (!loop_start_checks(false, "You should scan the correct variable")) return progress_stopped();
  mark_loop_start(loop_t0);
  std::printf("****->init time %f\n", loop_t0);
  const looped_slots slots(param_table, {loops[0].get_kind()});
  const bool done = param_table.get(131) == 1 ? stem_loop_results() : stem2_loop();
  if (!done) {
    slots.restore();
    progress_stopped();
  }
}

// Simulate > old > loop
void TForm1::loop2Click(ui::Component*) {
  progress_start();
  if (!column_sample_ready("Simulate > old > loop") ||
      !loop_start_checks(false, "you should scan the correct variable !!!"))
    return progress_stopped();
  const looped_slots slots(param_table, {loops[0].get_kind()});
  if (stem_driver.loop_scan() != 0) {  // refused or stopped, with the reason already shown
    slots.restore();
    progress_stopped();
  }
}

// Unbound: the one-variable results loop.
void TForm1::TempserieClick(ui::Component*) { stem_loop_results(); }

namespace {

// The runs per value of a loop: slot `slot` (N TDS run or N config), or the loop's own values when
// it sweeps that slot. At least one and at most max_runs_per_value; otherwise the message, false.
bool runs_per_value_fit(const Param_cl& P, int slot, const char* what, std::initializer_list<const loop_cl*> sweeps) {
  double least = P.get(slot), most = P.get(slot);
  for (const loop_cl* l : sweeps) {
    if (l->get_kind() != slot) continue;
    float from, to, step;
    l->get_range(from, to, step);
    // Every value the sweep reaches is a run count: whole when its first value and step are.
    if (!loop_runs_fit(from, what) || !loop_runs_fit(step, what)) return false;
    least = from;
    most = loop_value(from, step, std::max(1, loop_value_count(from, to, step)) - 1);  // the sweep sets the slot
  }
  if (!(least >= 1)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s is %g: every value needs at least one run: no run", what, least);
    message(text);
    return false;
  }
  return loop_runs_fit(most, what);
}

}  // namespace

bool TForm1::stem_loop_results() {
  run_hook();
  float from, to, step;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return false;
  if (!runs_per_value_fit(param_table, 3, "N TDS run (slot 3)", {&loops[0]})) return false;
  delete sweep_results;
  sweep_results = new results_list(loops[2], param_table.get(4), param_table.get(5));
  const int values = loop_value_count(from, to, step);
  const int N = values - 1;
  progress_start();
  remove_file("diario.txt");
  param_table.append_file("diario.txt", 65);
  for (int r = 1; r <= values; r++) {
    const float v = loop_value(from, step, r - 1);
    param_table.set(kind, v);
    const float per_value = param_table.get(3);  // the runs per value, taken before they start
    for (int i = 0; i < per_value; i++) {
      log_run(v, i);
      announce_run(v, r, N + 1, i + 1, static_cast<int>(std::ceil(per_value)));
      if (prepare_and_run_stem() != 0 || !sweep_results->accumulate(r, i, N, v)) {
        run_failed(v, r, N + 1, i, static_cast<int>(std::ceil(per_value)));
        return false;
      }
    }
    sweep_results->write();
    const int runs = static_cast<int>(std::trunc(per_value));
    if (runs != 0) sweep_results->divide(r, runs);
    progress_step(r, N);
  }
  sweep_results->write();
  return true;
}

// Averages `runs` runs (slot 3, taken by the caller before the first) of the automatic STEM run
// into `sum`; false after a failed run.
bool TForm1::average_stem_runs(immagini& sum, float runs, double logged_value, int value_index, int values) {
  for (int i = 0; i < runs; i++) {
    log_run(logged_value, i);
    announce_run(logged_value, value_index, values, i + 1, static_cast<int>(std::ceil(runs)));
    immagini image;
    if (prepare_and_run_stem() != 0 || !read_result(image, "detected.tif")) {
      run_failed(logged_value, value_index, values, i, static_cast<int>(std::ceil(runs)));
      return false;
    }
    if (i == 0)
      sum = image;
    else
      sum.add_inplace(image);
  }
  return true;
}

bool TForm1::stem_loop_images() {
  run_hook();
  float from, to, step;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return false;
  if (!runs_per_value_fit(param_table, 3, "N TDS run (slot 3)", {&loops[0]})) return false;
  const int values = loop_value_count(from, to, step);
  const int N = values - 1;
  progress_start();
  remove_file("diario.txt");
  for (int k = 1; k <= values; k++) {
    const float v = loop_value(from, step, k - 1);
    param_table.set(kind, v);
    const float per_value = param_table.get(3);
    const int c = static_cast<int>(std::trunc(per_value));
    immagini sum;
    if (!average_stem_runs(sum, per_value, v, k, N + 1)) return false;
    std::printf("end of kk loop\n");
    sum.div_constant(static_cast<float>(std::max(c, 1)));
    sum.set_param(static_cast<float>(c), 33);
    sum.write_t32(numbered("scanim%d.tif", k).c_str());
    progress_step(k, N);
  }
  return true;
}

bool TForm1::stem_loop2_results() {
  run_hook();
  float from1, to1, step1, from2, to2, step2;
  loops[0].get_range(from1, to1, step1);
  loops[1].get_range(from2, to2, step2);
  const int kind1 = loops[0].get_kind(), kind2 = loops[1].get_kind();
  if (!loop_range_ends(from1, to1, step1, "loop variable 1") || !loop_range_ends(from2, to2, step2, "loop variable 2"))
    return false;
  if (!runs_per_value_fit(param_table, 3, "N TDS run (slot 3)", {&loops[0], &loops[1]})) return false;
  delete sweep_results;
  sweep_results = new results_list(loops[2], param_table.get(4), param_table.get(5));
  result scratch;
  const int n1 = loop_value_count(from1, to1, step1);
  const int n2 = loop_value_count(from2, to2, step2);
  result sweep(n1, n2);
  std::vector<std::vector<double>> average(static_cast<size_t>(n1), std::vector<double>(static_cast<size_t>(n2), 0.0));
  progress_start();
  remove_file("diario.txt");
  param_table.append_file("diario.txt", 65);
  int q = 1;
  for (int i = 0; i < n1; i++) {
    const float v1 = loop_value(from1, step1, i);
    sweep.set_column_value(i + 1, v1);
    for (int j = 0; j < n2; j++) {
      const float v2 = loop_value(from2, step2, j);
      double& avg = average[static_cast<size_t>(i)][static_cast<size_t>(j)];
      avg = 0;
      sweep.set_row_value(j + 1, v2);
      param_table.set(kind1, v1);
      param_table.set(kind2, v2);
      const float per_value = param_table.get(3);  // the runs per value, taken before they start
      for (int k = 0; k < per_value; k++) {
        log_run(v1, k);
        const int runs = static_cast<int>(std::ceil(per_value));
        if (prepare_and_run_stem() != 0) {
          run_failed(v1, q, n1 * n2, k, runs);
          return false;
        }
        if (q == 1 && k == 0) scratch.read_header("detected", 2);
        if (!scratch.read_column("detected", 1)) {
          run_failed(v1, q, n1 * n2, k, runs);
          return false;
        }
        scratch.write("partial.dat");
        // The record of the thickness this run was asked for (the run records every block).
        avg += scratch.at_thickness(param_table.get(2));
      }
      if (per_value != 0) avg /= per_value;
      progress_step(q, n1 * n2 - 1);
      q++;
    }
  }
  sweep.fill(average);
  sweep.write("uscita_2.dat");
  return true;
}

bool TForm1::stem_loop2_images() {
  run_hook();
  float from1, to1, step1, from2, to2, step2;
  loops[0].get_range(from1, to1, step1);
  loops[1].get_range(from2, to2, step2);
  const int kind1 = loops[0].get_kind(), kind2 = loops[1].get_kind();
  if (!loop_range_ends(from1, to1, step1, "loop variable 1") || !loop_range_ends(from2, to2, step2, "loop variable 2"))
    return false;
  if (!runs_per_value_fit(param_table, 3, "N TDS run (slot 3)", {&loops[0], &loops[1]})) return false;
  const int n1 = loop_value_count(from1, to1, step1);
  const int n2 = loop_value_count(from2, to2, step2);
  progress_start();
  remove_file("diario.txt");
  param_table.append_file("diario.txt", 65);
  for (int k1 = 1; k1 <= n1; k1++) {
    const float v1 = loop_value(from1, step1, k1 - 1);
    for (int k2 = 1; k2 <= n2; k2++) {
      const float v2 = loop_value(from2, step2, k2 - 1);
      param_table.set(kind1, v1);
      param_table.set(kind2, v2);
      immagini sum;
      const float c = param_table.get(3);
      if (!average_stem_runs(sum, c, v1, k1, n1)) return false;
      sum.div_constant(static_cast<float>(std::max(1.0f, std::trunc(c))));
      sum.write_t32(numbered("scanim%d_%d.tif", k1, k2).c_str());
    }
    progress_step(k1, n1 - 1);
  }
  return true;
}

bool TForm1::stem2_loop() {
  run_hook();
  float from, to, step;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  if (!loop_range_ends(from, to, step, "loop variable 1")) return false;
  if (param_table.get(135) == 2 && !runs_per_value_fit(param_table, 35, "N config (slot 35)", {&loops[0]}))
    return false;
  const int values = loop_value_count(from, to, step);
  const int N = values - 1;
  progress_start();
  remove_file("diario.txt");
  immagini& run_image = scratch_image(0);
  immagini& sum = scratch_image(1);
  for (int k = 1; k <= values; k++) {
    const float v = loop_value(from, step, k - 1);
    param_table.set(kind, v);
    // What the averaging uses, taken before the runs: their count and the header's runs value.
    const bool thermal_sample = param_table.get(135) == 2;
    const float header_runs = param_table.get(3);
    const bool keep_samples = options().parallel != 0;
    int c = thermal_sample ? static_cast<int>(std::trunc(param_table.get(35))) : 1;
    for (int i = 0; i < c; i++) {
      log_run(v, i);
      announce_run(v, k, N + 1, i + 1, c);
      remove_file("detected.tif");
      remove_file("config.tif");
      const char* produced = stem2_result_name();  // taken before the run
      if (stem2_prepare() < 0 || !read_result(run_image, produced)) {
        std::printf("exiting loop\n");
        run_failed(v, k, N + 1, i, c);
        return false;
      }
      keep_copy(produced, numbered("conf%d_l%d.tif", i, k));
      if (i == 0)
        sum = run_image;
      else
        sum.add_inplace(run_image);
      if (keep_samples) keep_copy("sample.krk", numbered("conf%d_l%d.krk", i, k));
      std::printf("--------eseguito--------\n");
    }
    if (c == 0) c = 1;
    sum.div_constant(static_cast<float>(c));
    if (thermal_sample) sum.set_param(header_runs, 33);
    sum.write_t32(numbered("scanim%d.tif", k).c_str());
    progress_step(k, N);
  }
  return true;
}

const char* TForm1::stem2_result_name() const {
  if (param_table.get(132) == 1) return options().parallel ? "detected.tif" : "config.tif";
  return "detected.tif";
}

int TForm1::stem2_prepare() {
  std::printf("exec all  \n");
  int p;
  if (param_table.get(135) == 0) {
    p = 2;
    if (param_table.get(136) == 1 && autosize_scan() != 0) return -1;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) return -1;
    if (write_pot_answers(2) != 0) return -1;
  } else {
    if (param_table.get(135) == 2) {
      if (slice_column_sample("WARNING : one slice contains zero atoms") < 0) return -1;
      std::printf("obtained %d slices", supercell().n_slices());
      if (supercell().write_krk_file("sample.krk") != 0) return -1;  // the refusal says why
    }
    if (param_table.get(136) == 1 && autosize_scan() != 0) return -1;
    p = supercell().n_slices();
    fs_set_waller(dw_table);
    if (write_pot_answers(p) != 0) return -1;
    if (p <= 0 || edit_supercell().write_cella_files() <= 0) {
      message("Supercell shall be sliced first");
      return -2;
    }
  }
  if (param_table.get(132) == 0 || param_table.get(40) == 2) {
    if (run_atompot(p) < 0) return -1;
  }
  return run_stem2() == -1 ? -1 : 0;
}

int TForm1::run_stem2() {
  set_stem_repetitions();
  std::printf("thickness %f = %d repetitions\n", param_table.get(2), repetitions);
  const int written = write_stem_th(repetitions);
  if (written < 0) {
    if (written == -1) message("change thickness (too low9");
    return -1;
  }
  if (param_table.get(132) == 1) {
    // The thermal runs: the program gets the number of runs as one argument, never a shell line.
    const int n = static_cast<int>(std::trunc(param_table.get(3)));
    suite_run::command cmd;
    char count[32];
    if (options().parallel == 0) {
      std::snprintf(count, sizeof count, "%3.0f", param_table.get(3));
      cmd.program = "driver";
      std::string trimmed = count;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      cmd.args = {trimmed};
    } else {
      cmd.program = options().script_para;
      cmd.args = {std::to_string(n)};
    }
    std::printf("command string is \n%s %s", cmd.program.c_str(), cmd.args.front().c_str());
    std::printf("\n");
    if (suite_run::run_tool(cmd, {stem2_result_name()}) != 0) return -1;
    return 0;
  }
  suite_run::command cmd{"stemslic", {}};
  if (program_generation() > 3) cmd = {"stemslic3", {std::to_string(options().ncor)}};
  return suite_run::run(cmd, "stem_th", {"detected.tif"}) == 0 ? 0 : -1;
}

namespace {

// The first detector's result at the exit face of a finished scan: a profile for a line scan (slot 131), else an
// image appended to the archive (and the plot refreshed when asked).
void hand_over_scan(TForm1& f, bool refresh) {
  if (f.param_table.get(131) != 0) {
    profili p;
    f.stem_driver.to_profile(p, -1);
    f.profiles.add(p);
  } else {
    immagini image;
    f.stem_driver.to_image(image, -1);
    f.archive.add_image(image);
    if (refresh) f.refresh_plot();
  }
}

}  // namespace

// Simulate > old > single STEM old
// The scan moves the progress bar row by row; a refused or stopped scan says where it stopped.
void TForm1::singleSTEMold1Click(ui::Component*) {
  progress_start();
  if (!column_sample_ready("Simulate > old > single STEM old")) return progress_stopped();
  if (const int r = stem_driver.setup_scan(); r < 0) {
    if (r != -3) message("scan dimension exceeded");  // -3 has said why
    return progress_stopped();
  }
  if (!stem_driver.scan()) return progress_stopped();  // refused, with the reason already shown
  hand_over_scan(*this, false);
}

// Simulate > old > singleSTEM
// One run of the configurations: the bar is complete when it ran, stopped when refused or failed.
void TForm1::singleSTEM1Click(ui::Component*) {
  progress_start();
  if (!column_sample_ready("Simulate > old > singleSTEM")) return progress_stopped();
  if (const int r = stem_driver.setup_scan(); r < 0) {
    if (r != -3) message("scan dimension too large !");  // -3 has said why
    return progress_stopped();
  }
  if (!stem_driver.scan_configurations()) return progress_stopped();
  hand_over_scan(*this, true);
  progress_step(1, 0);
}
