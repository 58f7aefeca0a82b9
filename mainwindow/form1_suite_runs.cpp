// SPDX-License-Identifier: GPL-3.0-or-later
// What every run of the outside suite shares (program generation, loop log, progress display),
// the slice-potential answer files and runs, the in-process slice potentials, the scan autosize
// and the automatic STEM run of the parameter loops.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/whole_count.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "sample/recipe_checks.h"
#include "simulation/potenziale.h"
#include "simulation/suite_run.h"

namespace {
void message(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

std::string numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// The lines of one "pot%dt.sc" after its two file names.
void write_pot_tail(std::FILE* f, const Param_cl& P) {
  const int n = static_cast<int>(P.get(56));
  std::fprintf(f, "%d %d\n%d %d 1\n", n, n, static_cast<int>(P.get(50)), static_cast<int>(P.get(51)));
  if (P.get(132) == 1)
    std::fprintf(f, "y\n%4.2f\n", P.get(0));
  else
    std::fprintf(f, "n\n");
}
}  // namespace

void TForm1::log_run(double value, double index) {
  std::FILE* f = std::fopen("diario.txt", "a");
  if (f == nullptr) return;
  std::fprintf(f, "%lf %lf\n", value, index);
  std::fclose(f);
}

void TForm1::announce_run(double value, int value_index, int values, int run, int runs) {
  std::printf("value %g (%d of %d), run %d of %d\n", value, value_index, values, run, runs);
  std::fflush(stdout);
  Repaint();
}

bool TForm1::column_sample_ready(const char* command) {
  // A new recipe holds one cell type whose sites are all empty ("xx").
  const int sites = std::max(1, std::min(sample_recipe.lattice.n_sites(), 8));
  for (int i = 0; i < sample_recipe.n_cell_types(); i++)
    for (int site = 0; site < sites; site++) {
      char element[16] = {};
      sample_recipe.site_element(element, i, site);
      const std::string name(element);
      if (name.find_first_not_of(' ') != std::string::npos && name != "xx") return true;
    }
  char text[400];
  std::snprintf(text, sizeof text,
                "%s works on the layered column sample, and none is made yet: make it in Sample > simple_gen "
                "or open it with File > OpenSample (a .ste or .sa1 file). A sliced supercell runs with "
                "Sim_driver > TEM > autoslice and Sim_driver > STEM > single_stem_run.",
                command);
  message(text);
  return false;
}

bool TForm1::probe_sampling_ready(const char* command) {
  const Param_cl& P = param_table;
  const float n = P.get(54), wx = P.get(52), wy = P.get(53);
  if (n >= 2 && n <= 16384 && wx > 0 && wy > 0 && wx < 1e6 && wy < 1e6) return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s needs the probe sampling: \"probe pix\" (slot 54) is %g and must be 2 to 16384, \"real dim\" "
                "(slots 52, 53) is %g x %g A and must be positive. Set them in Parameters > beam/det.",
                command, n, wx, wy);
  message(text);
  return false;
}

void TForm1::run_hook() {}

int TForm1::program_generation() const { return options().n_version; }

void TForm1::progress_start() {
  await->SetCaption("Completed 0 %");
  attesa1->SetPosition(0);
  Repaint();
}

void TForm1::progress_step(int k, int N) {
  const int p = static_cast<int>(static_cast<double>(k) / (N + 1) * 99) + 1;
  char text[40];
  std::snprintf(text, sizeof text, "completed %i %%", p);
  await->SetCaption(text);
  attesa1->SetPosition(p);
  Repaint();
  BringToFront();
}

int TForm1::write_pot_answers(int n) {
  for (int i = 1; i <= n; i++) {
    std::FILE* f = std::fopen(numbered("pot%dt.sc", i).c_str(), "w");
    if (f == nullptr) {
      message("problems to open ans pot");
      return -1;
    }
    std::fprintf(f, "cella%d.dat\npot%dt.tif\n", i, i);
    write_pot_tail(f, param_table);
    std::fclose(f);
  }
  return 0;
}

int TForm1::write_cell_answers() {
  std::FILE* f = std::fopen("ans", "w");
  if (f == nullptr) {
    message("problem to open ans cell");
    return -1;
  }
  std::fprintf(f, "%d\n", sample_recipe.n_cell_types());
  std::fprintf(f, "%5.4f\n", param_table.get(7));
  char text[512];
  for (int i = 0; i < sample_recipe.n_cell_types(); i++) {
    text[0] = '\0';
    sample_recipe.cell_text(text, i);
    std::fprintf(f, "%s\n", text);
  }
  std::fprintf(f, "%d\n", sample_recipe.n_substitutions());
  for (int i = 0; i < sample_recipe.n_substitutions(); i++) {
    text[0] = '\0';
    sample_recipe.substitution_text_by_name(text, i);
    std::fprintf(f, "%s\n", text);
  }
  std::fclose(f);
  for (int i = 1; i <= 2; i++) {
    std::FILE* p = std::fopen(numbered("pot%dt.sc", i).c_str(), "w");
    if (p == nullptr) {
      message("problem to open ans pot");
      return -1;
    }
    std::fprintf(p, "cella%d.dat\npot%dt.tif\n", i, i);
    write_pot_tail(p, param_table);
    std::fclose(p);
  }
  return 0;
}

int TForm1::run_atompot(int n) {
  const suite_run::command cmd = suite_run::generation_variant("atompot", program_generation(), options().ncor);
  for (int i = 1; i <= n; i++) {
    const int rc = suite_run::run(cmd, numbered("pot%dt.sc", i), {numbered("pot%dt.tif", i)});
    if (rc != 0) return rc;
  }
  return n + 1;
}

int TForm1::make_slice_potentials(int n) {
  for (int i = 1; i <= n; i++) {
    const std::string out = numbered("pot%dt.tif", i);
    suite_run::remove_files({out});
    potenziale pot(param_table);
    std::printf("ok1\n");
    const std::string cell = numbered("cella%d.dat", i);
    if (const int rc = pot.build_reciprocal(cell.c_str(), 1); rc != 0) {
      // A failed build writes no potential: a stale or half-made one must not be taken for it.
      char text[160];
      std::snprintf(text, sizeof text, "slice potential %d not made from %s (code %d, see the console): nothing was run",
                    i, cell.c_str(), rc);
      message(text);
      return rc;
    }
    immagini plain;
    copy_immagini(plain, pot);
    plain.write_t32(out.c_str());
  }
  std::printf("ok2\n");
  return 0;
}

int TForm1::autosize_scan() {
  // The layer values come from the conversion's lattice, with its materials and plane heights:
  // made here from the recipe, so that a loop's first run does not size from an empty lattice (a
  // window of 0).
  fs_prepare_materials(sample_recipe, param_table, dw_table);
  float v[3];
  sample_recipe.lattice.scale_by_constants(v, param_table.get(7));
  const double a = v[1];
  if (!(a > 0)) return 0;
  // The sizes asked for are the slot values the user set; a value this sizing stored is its own
  // output, not a request: sizing from it again grew the windows on every run.
  for (int k = 0; k < 2; k++) {
    const float now = param_table.get(k == 0 ? 128 : 53);
    if (!(now == autosize_made_[k])) autosize_asked_[k] = now;
  }
  const int c = std::max(1, static_cast<int>(std::floor(autosize_asked_[0] * 1.2 / a)));
  double yf = fs_lattice().layer_value(c, 4) * a * c;
  const int c2 = std::max(1, static_cast<int>(std::floor(autosize_asked_[1] * 1.3 / a)));
  const double w = a * c2 * fs_lattice().layer_value(c2, 4);
  if (yf >= w) yf = 0.999 * w;
  if (!(yf > 0 && w > 0 && std::isfinite(yf) && std::isfinite(w))) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "autosize sc (slot 136): the sample's lattice gives a scan end of %g A and a probe window of %g A "
                  "(slots 128, 53): nothing was run",
                  yf, w);
    message(text);
    return -1;
  }
  param_table.set(128, static_cast<float>(yf));
  param_table.set(53, static_cast<float>(w));
  autosize_made_[0] = param_table.get(128);
  autosize_made_[1] = param_table.get(53);
  return 0;
}

// The column sample of the layered recipe, built and cut into slices of the supercell's slice
// thickness (rounded to a whole count); -1 with the message when a slice would hold no atom.
int TForm1::slice_column_sample(const char* empty_slice_message) {
  if (const std::string unknown = recipe_unknown_symbol(sample_recipe); !unknown.empty()) {
    message(("The sample recipe's " + unknown + ": nothing was built").c_str());
    return -1;
  }
  fs_load_sample(sample_recipe, param_table, dw_table);
  if (const std::string fault = fs_materials_fault(fs_lattice().hexagonal_flag); !fault.empty()) {
    message(("The sample cannot be built: " + fault).c_str());
    return -1;
  }
  if (const int built = fs_build_atoms_columns(sample_recipe, edit_supercell(), options().column_cap); built < 0) {
    message(built == fs_too_thin ? column_too_thin_message : column_too_large_message);
    return -1;
  }
  enable_menu_item("slicegen1");
  std::printf("automatic slicing ");
  geom_ g = supercell().get_geom();
  const double size = g.size[g.perm[2]];
  const int k = g.th > 0 ? whole_count(size, g.th) : 0;
  if (k < 1) {
    message(empty_slice_message);
    return -1;
  }
  g.th = size / k;
  edit_supercell().set_geom(g);
  if (edit_supercell().reslice(k) < 0) {
    message(empty_slice_message);
    return -1;
  }
  return k;
}

int TForm1::prepare_and_run_stem() {
  int p;
  if (param_table.get(135) == 0) {
    p = 2;
    if (param_table.get(136) == 1 && autosize_scan() != 0) return -1;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) return -1;
    if (write_pot_answers(2) != 0) return -1;
  } else {
    if (param_table.get(135) == 2) {
      if (slice_column_sample("Warning: one slice contains 0 atoms") < 0) return -1;
      std::printf("obtained %d slices\n", supercell().n_slices());
      std::printf("slice thickness %f\n\n", supercell().get_geom().th);
    }
    if (param_table.get(136) == 1 && autosize_scan() != 0) return -1;
    p = supercell().n_slices();
    fs_set_waller(dw_table);
    if (write_pot_answers(p) != 0) return -1;
    if (edit_supercell().write_cella_files() <= 0) {
      message("Supercell should be sliced first");
      return -1;
    }
  }
  // The plain program (no thermal run, or a repeated single block) reads potentials made here.
  if (param_table.get(132) == 0 || param_table.get(40) == 2) {
    if (run_atompot(p) < 0) return -1;
  }
  return run_stem();
}
