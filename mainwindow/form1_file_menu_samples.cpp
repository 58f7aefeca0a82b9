// SPDX-License-Identifier: GPL-3.0-or-later
// File menu of the main window, specimen half: unit cells, supercells, layered sample recipes, and
// the three EMS batch files written next to ".cel" cells. A file that cannot be read or written is
// reported in a message and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/beam_energy.h"
#include "foundation/fft_radix2.h"
#include "foundation/file_patterns.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "foundation/whole_count.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "sample/recipe_checks.h"
#include "sample/sample_file_commands.h"
#include "sample/windows/cell_generator_result.h"

namespace {

void cannot_read(const std::string& path) { Application.message_box("cannot read " + path, "guarda", ui::mbOk); }
void cannot_write(const std::string& path) { Application.message_box("cannot write " + path, "guarda", ui::mbOk); }

}  // namespace

std::vector<ui::MenuRow> TForm1::file_menu_sample_rows() {
  return {
      {"CELLS1", "---CELLS----"},
      {"OpenCells1", "OpenCells", ui::bind(this, &TForm1::OpenCells1Click)},
      {"Savecells1", "Save Cells", ui::bind(this, &TForm1::Savecells1Click)},
      {"supercells1", "---supercells"},
      {"Open1", "OpenSample", ui::bind(this, &TForm1::Open1Click)},
      {"save1", "SaveSample", ui::bind(this, &TForm1::save1Click)},
  };
}

void TForm1::make_sample_dialogs() {
  if (apricell) return;
  apricell = new ui::OpenDialog(this);
  apricell->SetName("apricell");
  apricell->SetTitle("Open");
  apricell->SetOptions(ui::ofFileMustExist | ui::ofPathMustExist | ui::ofHideReadOnly);
  apricell->SetFilter("Unit cell|*.uce|cif Unit cell|*.cif|jems cell|*.txt|MS at MacTempas|*.at|all files|*.*");
  Savemulticells = new ui::SaveDialog(this);
  Savemulticells->SetName("Savemulticells");
  Savemulticells->SetTitle("Save");
  Savemulticells->SetDefaultExt(".uce");
  Savemulticells->SetOptions(ui::ofOverwritePrompt | ui::ofHideReadOnly);
  Savemulticells->SetFilter("Unit cell|*.uce|MS jems cells|*.txt|MS ems  cells|*.cel|all files|*.*");
  aprifile = new ui::OpenDialog(this);
  aprifile->SetName("aprifile");
  aprifile->SetTitle("Open");
  aprifile->SetOptions(ui::ofFileMustExist | ui::ofPathMustExist | ui::ofHideReadOnly);
  aprifile->SetFilter(
      "MS krk-cohordidates|*.krk|FS stem sample file|*.ste|MS xyz-cohordinates|*.xyz|FS stem file type1|*.sa1|"
      "MS jems cell|*.txt|MS at MacTempas|*.at|vff coordinates|*.vf0|all files|*.*");
  salvafile = new ui::SaveDialog(this);
  salvafile->SetName("salvafile");
  salvafile->SetTitle("Save");
  salvafile->SetOptions(ui::ofOverwritePrompt | ui::ofHideReadOnly);
  salvafile->SetFilter(
      "krk coordinates|*.krk|FS sample 1|*.s1|FS ems supercell|*.cel|FS jems supercell|*.txt|FS stem file |*.ste|"
      "MS xmol format xyz|*.xyz|FS MacTempas|*.at");
}

void TForm1::enable_menu_item(const char* name) {
  if (ui::MenuItem* item = MainMenu1->find_item(name)) item->SetEnabled(true);
}

// File > OpenCells
void TForm1::OpenCells1Click(ui::Component* Sender) {
  (void)Sender;
  make_sample_dialogs();
  apricell->SetDefaultExt(".txt");
  const char* dozeru = std::getenv("DOZERU");
  apricell->SetInitialDir(dozeru ? dozeru : "");
  if (!apricell->Execute()) return;
  const std::string path = apricell->Files().empty() ? apricell->FileName() : apricell->Files().front();
  const std::string ending = file_ending(path);
  if (ending_is(ending, ".uce")) {
    // A file without a CELL line, with fewer atoms than it announces, or empty leaves the cell as
    // it was; the generator is not shown as if it had been read.
    if (crystal_cell.read_cell_file(path) != 0) {
      cannot_read(path);
      return;
    }
    std::string bare = path;
    strip_path(bare.data());
    std::snprintf(crystal_cell.file_name, sizeof crystal_cell.file_name, "%s", bare.c_str());
  } else if (ending_is(ending, ".txt")) {
    const int r = edit_supercell().read_txt_cell(path, crystal_cell);
    if (r == -1) {
      cannot_read(path);
      return;
    }
    edit_supercell().reslice(1);
    enable_cell_windows();
  } else if (ending_is(ending, ".cif")) {
    const int r = edit_supercell().read_cif(path, crystal_cell);
    std::string bare = path;
    strip_path(bare.data());
    std::snprintf(crystal_cell.file_name, sizeof crystal_cell.file_name, "%s", bare.c_str());
    if (r == 1)
      Application.message_box("Warning, The space group was not read.... please select it manually", "caution",
                              ui::mbOk);
    else if (r == -1)
      Application.message_box("Warning, This kind of cif file is not supported \n(try to update the software)",
                              "caution", ui::mbOk);
    // The expanded cell is the unit cell and the supercell.
    if (r >= 0 && crystal_cell.n_atoms > 0 && supercell().n_atoms() > 0) {
      edit_supercell().reslice(1);
      enable_cell_windows();
    }
  } else {
    Application.message_box("cannot read " + path + ": OpenCells reads .uce, .cif and .txt cells", "guarda", ui::mbOk);
    return;
  }
  // Whatever was read, the unit-cell generator shows the cell.
  Unitcellgen1Click(nullptr);
  // A ".uce" file gives the lattice and the asymmetric atoms; the generator makes the cell's atoms
  // from them. When it is cancelled the file's lattice stays, and the atoms of the cell before are
  // not taken for its atoms: the cell has none until the generator creates them.
  if (ending_is(ending, ".uce") && !cell_generator_created()) {
    crystal_cell.atoms.clear();
    crystal_cell.n_atoms = 0;
    crystal_cell.refls.clear();
    crystal_cell.set_bases();
    std::printf("the cell of %s was not generated: it holds no atoms yet\n", path.c_str());
  }
}

void TForm1::enable_cell_windows() {
  enable_menu_item("slicegen1");
  enable_menu_item("S2");
  enable_menu_item("Diffraction");
}

// File > Save Cells
void TForm1::Savecells1Click(ui::Component* Sender) {
  (void)Sender;
  make_sample_dialogs();
  if (!Savemulticells->Execute()) return;
  std::string name = Savemulticells->FileName();
  const std::string ending = file_ending(name);
  if (ending_is(ending, ".cel")) {
    // Without a sample of some thickness there are no cells, and the batch files would hold
    // slice counts divided by 0: nothing is written, the earlier command files stay.
    if (supercell().n_atoms() == 0 || supercell().get_geom().nslices <= 0 || !(supercell().get_geom().size_along(2) > 0)) {
      Application.message_box("no sample to save as cells: open or build a sample first", "guarda", ui::mbOk);
      return;
    }
    // The cells and the batch files go to the current folder under the bare name.
    // Cells that could not be written (said where it failed) leave the batch files as they were.
    double lambda = 0;
    if (!beam_wavelength(param_table.get(18), "File > SaveSample", lambda)) return;
    if (save_cel_files(edit_supercell(), name) < 0) return;
    write_command1(name, supercell().get_geom());
    write_command2(name, supercell().get_geom());
    write_command3(name, supercell().get_geom());
  } else if (ending_is(ending, ".txt")) {
    if (crystal_cell.write_txt(name) != 0) cannot_write(name);
  } else {
    if (crystal_cell.write_cell_file(name) != 0) cannot_write(name);
  }
}

// File > OpenSample
void TForm1::Open1Click(ui::Component* Sender) {
  (void)Sender;
  make_sample_dialogs();
  aprifile->SetDefaultExt(".ste");
  aprifile->SetInitialDir(".");
  if (!aprifile->Execute()) return;
  const std::string path = aprifile->Files().empty() ? aprifile->FileName() : aprifile->Files().front();
  const sample_file_kind kind = open_sample_kind(path);
  switch (kind) {
    case sample_file_kind::recipe:
      if (sample_recipe.read_file(path.c_str()) != 0) {
        // The box says why: the reason begins with the file's name, said once.
        std::string why = recipe_read_failure();
        if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
        Application.message_box("cannot read " + path + (why.empty() ? "" : ": " + why), "guarda", ui::mbOk);
      }
      return;
    case sample_file_kind::txt_cell:
      if (edit_supercell().read_txt_cell(path, crystal_cell) == -1) {
        cannot_read(path);
        return;
      }
      edit_supercell().reslice(1);
      enable_cell_windows();
      return;
    case sample_file_kind::mactempas_at:
      if (edit_supercell().read_at(path) != 0) {
        cannot_read(path);
        return;
      }
      edit_supercell().reslice(0);
      enable_menu_item("slicegen1");
      return;
    case sample_file_kind::vff: {
      const int r = edit_supercell().read_vff(path);
      if (r != 0) {
        // A short type file or a pair without atoms leaves the supercell as it was.
        Application.message_box("cannot read all of " + path, "guarda", ui::mbOk);
        return;
      }
      edit_supercell().auto_slice(2.0);
      enable_menu_item("slicegen1");
      return;
    }
    default:
      break;
  }
  sample_open_options open_options;
  open_options.xyzunits = options().xyzunits;
  open_options.skip_xyz = options().skip_xyz;
  open_options.skipname = options().skipname;
  int atoms_read = -1;
  if (options().limon) {
    const double low[3] = {options().limx0, options().limy0, options().limz0};
    const double high[3] = {options().limxf, options().limyf, options().limzf};
    open_options.limit_box = [low, high, &atoms_read](SliceList& cell) {
      atoms_read = cell.n_atoms();
      cell.delete_box(low, high, 1);
    };
  }
  // A file that leaves no atom (all outside the input limits) replaces nothing: the sample in
  // memory stays, and so does the state of the slice generator.
  const SliceList kept = supercell();
  if (read_sample(edit_supercell(), path, kind, open_options) != 0) {
    edit_supercell() = kept;
    return;
  }
  if (supercell().n_atoms() == 0) {
    edit_supercell() = kept;
    const std::string why = atoms_read > 0 ? "\"limit input cell\" leaves none of its " + std::to_string(atoms_read) +
                                                 " atoms inside the limits"
                                           : "it holds no atom";
    Application.message_box("cannot open " + path + ": " + why + "; the sample is unchanged", "guarda", ui::mbOk);
    return;
  }
  if (kind == sample_file_kind::krk) param_table.set(135, 1.0f);  // the supercell is the sample
  enable_menu_item("slicegen1");
}

// File > SaveSample
void TForm1::save1Click(ui::Component* Sender) {
  (void)Sender;
  make_sample_dialogs();
  salvafile->SetDefaultExt(".ste");
  salvafile->SetInitialDir(".");
  if (!salvafile->Execute()) return;
  const std::string path = salvafile->FileName();
  const sample_file_kind kind = save_sample_kind(path);
  if (kind == sample_file_kind::xyz)
    write_sample(edit_supercell(), path, kind);
  else if (kind == sample_file_kind::recipe) {
    if (sample_recipe.write_file(path.c_str()) != 0) cannot_write(path);
  } else if (kind == sample_file_kind::mactempas_at) {
    // The file's microscope block holds the beam energy and the aperture at its wavelength.
    double lambda = 0;
    if (!beam_wavelength(param_table.get(18), "File > SaveSample", lambda)) return;
    int r;
    if (param_table.get(135) != 1.0f) {
      // The layered recipe is the sample.
      fs_load_sample(sample_recipe, param_table, dw_table);
      Param_cl copy;
      copy.copy_values(param_table);
      r = write_mactempas_at(path.c_str(), copy, options().setCR1);
    } else {
      r = edit_supercell().write_at(path, options().setCR1, param_table);
    }
    if (r != 0) cannot_write(path);
  } else {
    write_sample(edit_supercell(), path, sample_file_kind::krk);
  }
}

namespace {

// The first three characters of the bare name: the prefix of every cell file.
std::string cell_prefix(const std::string& name) {
  std::string bare = name;
  strip_path(bare.data());
  bare.resize(std::char_traits<char>::length(bare.c_str()));
  return bare.substr(0, 3);
}

}  // namespace

int TForm1::write_command1(const std::string& name, const geom_& geometry) {
  const std::string p = cell_prefix(name);
  const double a = geometry.size_along(0), b = geometry.size_along(1);
  double lambda = 0;
  const double kev = param_table.get(18);
  if (!beam_wavelength(kev, "write command1", lambda)) return -1;
  double t[3] = {0, 0, 0};
  if (param_table.get(30) != 0 || param_table.get(31) != 0) {
    const double k = 1.0 / lambda;
    t[1] = std::sin(param_table.get(30) * 0.001) * k * a;
    t[2] = std::sin(param_table.get(31) * 0.001) * k * b;
  }
  const double tilt = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  std::FILE* file = std::fopen("command1", "w");
  if (file == nullptr) return -1;
  std::fprintf(file, "%s\n", tilt >= 0.00001 ? "t" : "");
  for (int n = 1; n <= geometry.nslices; ++n) {
    char cell[160];
    std::snprintf(cell, sizeof cell, n < 10 ? "%s00%d.cel" : n < 100 ? "%s0%d.cel" : "%s%d.cel", p.c_str(), n);
    std::fprintf(file, "%s\n", cell);
    std::fprintf(file, "%5.2f\n", kev);
    if (tilt > 0.00001) std::fprintf(file, "%4.2f,%4.2f,%4.2f\n", t[0], t[1], t[2]);
    std::fprintf(file, "%d,%d\n", next_pow2(static_cast<int>(10 * a)), next_pow2(static_cast<int>(10 * b)));
  }
  return std::fclose(file);
}

int TForm1::write_command2(const std::string& name, const geom_& geometry) {
  const std::string p = cell_prefix(name);
  const double d = geometry.size_along(2);
  std::FILE* file = std::fopen("command2", "w");
  if (file == nullptr) return -1;
  int n = 0, m = 1;
  if (loops[0].get_kind() == 2) {
    float from, to, step;
    loops[0].get_range(from, to, step);
    // Whole cells of depth d in the step and the final thickness.
    m = std::max(1, whole_count(step, d));
    n = whole_count(to, d);
  } else {
    n = whole_count(param_table.get(2), d);
  }
  std::fprintf(file, "\n%d\n%d\n%d\n%s001\n%s001\n", n, geometry.nslices, m, p.c_str(), p.c_str());
  return std::fclose(file);
}

int TForm1::write_command3(const std::string& name, const geom_& geometry) {
  const std::string p = cell_prefix(name);
  const double d = geometry.size_along(2);
  std::FILE* file = std::fopen("command3", "w");
  if (file == nullptr) return -1;
  std::fprintf(file, "\n");
  float from = 0, to = 0, step = 0;
  loops[0].get_range(from, to, step);
  const int kind = loops[0].get_kind();
  double f0 = param_table.get(1), f1 = f0;
  int nf = 1;
  if (kind == 1) {
    f0 = from;
    f1 = to;
    nf = step != 0 ? static_cast<int>((to - from) / step) : 0;
  }
  const int count = kind == 2 ? whole_count(to - from, d) : whole_count(param_table.get(2), d);
  const char c0 = p.size() > 0 ? p[0] : ' ', c1 = p.size() > 1 ? p[1] : ' ';
  for (int i = 1; i <= count; ++i) {
    std::fprintf(file, "%s00%d\n\n\n\n", p.c_str(), i);
    std::fprintf(file, "%5.2f\n", param_table.get(8));
    std::fprintf(file, "%3.2f,%3.2f,%d\n", f0, f1, nf);
    std::fprintf(file, "%3.2f,%3.2f\n", param_table.get(20), param_table.get(6));
    std::fprintf(file, "%c%c%d001\n", c0, c1, i);
  }
  return std::fclose(file);
}
