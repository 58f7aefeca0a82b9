// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Sample menu: the sample windows and the conversions of the layered recipe,
// a Mackay cluster or a generated cell into the supercell; and the openers of the spacing and
// diffraction windows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/typed_number.h"
#include "foundation/whole_count.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/tool_window.h"
#include "sample/fs_conversion.h"
#include "sample/mackay.h"
#include "sample/matprop.h"
#include "sample/recipe_checks.h"
#include "sample/windows/cell_generator_result.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/uc_gen.h"

std::vector<ui::MenuRow> TForm1::sample_menu_rows() {
  return {
      {"simplegen1", "simple_gen", ui::bind(this, &TForm1::simplegen1Click)},
      {"slicegen1", "slice_gen", ui::bind(this, &TForm1::slicegen1Click)},
      {"Unitcellgen1", "Unit_cell_gen", ui::bind(this, &TForm1::Unitcellgen1Click)},
      {"MSdirect2", "MS create sam", ui::bind(this, &TForm1::MSdirect2Click)},
      {"FSMS1", "FS->MS", ui::bind(this, &TForm1::FSMS1Click)},
      {"FSMS21", "FS->MS 2", ui::bind(this, &TForm1::FSMS21Click)},
      {"FEMS1", "FE->MS"},
      {"Special2", "Special", {}, {{"icosaedron1", "icosaedron", ui::bind(this, &TForm1::icosaedron1Click)}}},
  };
}

// "slice_gen", "Spacing" and "Diffraction" wait for a cell or sample to be read; "BWcalc" for the
// unit-cell generator.
void TForm1::disable_sample_menu_items() {
  for (const char* name : {"slicegen1", "S2", "Diffraction", "BWcalc1"})
    if (ui::MenuItem* item = MainMenu1->find_item(name)) item->SetEnabled(false);
}

// Sample > simple_gen: the sample editor filled from the recipe, run modally.
void TForm1::simplegen1Click(ui::Component*) {
  sampleedit1 = new Tsampleedit1(&::Application);
  Tsampleedit1& e = *sampleedit1;
  e.n_cell_rows = 0;
  const int n = sample_recipe.n_cell_types();
  const int m = sample_recipe.n_substitutions();
  e.n_rule_rows = m;
  e.ncelshow->SetText(std::to_string(n));
  e.nsubread->SetText(std::to_string(m));
  e.n_cell_rows = n;
  e.sameditor->SetRowCount(n + 2);
  e.strainedit->SetRowCount(n + 2);
  e.substi1->SetRowCount(m + 2);
  e.cristaltype->SetItemIndex(sample_recipe.lattice.lattice_type);
  e.lattice.copy_from(sample_recipe.lattice);
  e.sameditor->SetColCount(e.lattice.n_sites());
  e.strainedit->SetColCount(e.lattice.n_sites());
  char text[512];
  for (int i = 0; i < n; ++i) {
    sample_recipe.cell_text(text, i);
    e.sameditor->SetRowDelimited(i + 1, text);
    sample_recipe.lattice.ezz_row_text(text, i);
    // The strain texts are comma-separated.
    for (char* c = text; *c; ++c)
      if (*c == ',') *c = ' ';
    e.strainedit->SetRowDelimited(i + 1, text);
  }
  for (int i = 0; i < m; ++i) {
    sample_recipe.substitution_text(text, i);
    e.substi1->SetRowDelimited(i + 1, text);
  }
  e.count_cell_rows();
  e.draw_sample(e.n_cell_rows);
  e.ShowModal();
}

// Sample > slice_gen: a new slice generator, run modally; it writes back itself on Ok. Otherwise
// the edits made in it stay, and the slices are cut again from the atoms as they now lie.
void TForm1::slicegen1Click(ui::Component*) {
  slic_gen = new Tslic_gen(&::Application);
  if (slic_gen->ShowModal() != ui::mrOk) slic_gen->slices_follow_atoms();
}

// Sample > Unit_cell_gen: on Ok the supercell counts as a crystal sample and the cell windows open up.
namespace {
bool generator_created = false;
}  // namespace

bool cell_generator_created() { return generator_created; }

void TForm1::Unitcellgen1Click(ui::Component*) {
  generator_created = false;
  // Cancel gives back the cell and the supercell as they were when the generator opened.
  const unitcell_cl cell_before = crystal_cell;
  const std::vector<atom_> atoms_before = supercell().atoms;
  const std::vector<Slice> slices_before = supercell().slices;
  const geom_ box_before = supercell().box;
  const int partial_before = supercell().partial;
  UC_GEN = new TUC_GEN(&::Application);
  if (UC_GEN->ShowModal() != ui::mrOk) {
    crystal_cell = cell_before;
    edit_supercell().atoms = atoms_before;
    edit_supercell().slices = slices_before;
    edit_supercell().box = box_before;
    edit_supercell().partial = partial_before;
    return;
  }
  generator_created = true;
  // The slices follow the cell just created: one slice through the whole cell.
  edit_supercell().selection.clear();
  edit_supercell().reslice(1);
  param_table.set(135, 1.0f);
  enable_cell_windows();
  enable_menu_item("BWcalc1");
}

// Sample > MS create sam: the crystal-data slice files "cella%d.dat" of the supercell.
void TForm1::MSdirect2Click(ui::Component*) {
  fs_set_waller(dw_table);
  if (edit_supercell().write_cella_files() == 0) Application.message_box("Supercell should be sliced first", "guarda", ui::mbOk);
}

namespace {
// The conversion builds its cell from the lattice constant (slot 7) and, for full columns, the
// thickness (slot 2): values that are no positive number would replace the supercell by atoms in
// a box of no size. Said, and the supercell stays.
bool conversion_numbers_usable(const Param_cl& P, bool thickness) {
  const float a = P.get(7), t = P.get(2);
  const char* refusal = nullptr;
  if (!(a > 0 && a <= 1000)) refusal = "The lattice constant (parameter 7) must be a number above 0 and at most 1000 A";
  else if (thickness && !(t > 0 && std::isfinite(t)))
    refusal = "The thickness (parameter 2) must be a number above 0";
  if (refusal == nullptr) return true;
  Application.message_box(std::string(refusal) + ": the supercell was not changed", "guarda", ui::mbOk);
  return false;
}

// The materials file gives the heights of strained layers: lines of it that do not read are named
// (the build takes the other materials).
void report_materials_file() {
  matproplist check;
  if (check.read_file("materiali_ext.txt") == -11)
    Application.message_box(check.problems() + "\nThese lines were passed over: the sample is built from the other materials",
                            "guarda", ui::mbOk);
}

// After fs_load_sample: a layer whose strain is to be found needs its compounds from the materials
// file; without them the stack would be built unstrained. Said, and nothing built.
bool materials_found() {
  const std::string fault = fs_materials_fault(fs_lattice().hexagonal_flag);
  if (fault.empty()) return true;
  Application.message_box("The sample cannot be built: " + fault + "; the supercell was not changed", "guarda",
                          ui::mbOk);
  return false;
}

// A recipe site that names no element would become an empty site: said, and nothing converted.
bool recipe_symbols_known(const Sample_cl1& recipe) {
  const std::string unknown = recipe_unknown_symbol(recipe);
  if (unknown.empty()) return true;
  Application.message_box("The sample recipe's " + unknown + ": the supercell was not changed", "guarda", ui::mbOk);
  return false;
}
}  // namespace

// Sample > FS->MS: the recipe as a supercell one cell deep along the beam.
void TForm1::FSMS1Click(ui::Component*) {
  // Without a recipe the conversion would replace the supercell with nothing.
  if (!column_sample_ready("FS->MS")) return;
  if (!conversion_numbers_usable(param_table, false) || !recipe_symbols_known(sample_recipe)) return;
  report_materials_file();
  fs_load_sample(sample_recipe, param_table, dw_table);
  if (!materials_found()) return;
  fs_build_atoms_cell(sample_recipe, edit_supercell());
}

// Sample > FS->MS 2: the recipe as full columns, sliced by the slice thickness.
void TForm1::FSMS21Click(ui::Component*) {
  if (!column_sample_ready("FS->MS 2")) return;
  if (!conversion_numbers_usable(param_table, true) || !recipe_symbols_known(sample_recipe)) return;
  report_materials_file();
  fs_load_sample(sample_recipe, param_table, dw_table);
  if (!materials_found()) return;
  const int cells_asked = fs_state.ntot;
  if (const int built = fs_build_atoms_columns(sample_recipe, edit_supercell(), options().column_cap); built < 0) {
    Application.message_box(built == fs_too_thin ? column_too_thin_message : column_too_large_message, "guarda",
                            ui::mbOk);
    return;
  }
  // The column limit of the options builds fewer cells than the thickness asks: a thinner sample.
  if (fs_state.ntot < cells_asked)
    Application.message_box("The column limit of the options built " + std::to_string(fs_state.ntot) + " cells, not the " +
                                std::to_string(cells_asked) + " of the thickness (parameter 2)",
                            "guarda", ui::mbOk);
  geom_ g = supercell().get_geom();
  const double depth = g.size[g.perm[2]];
  const int n = g.th > 0 ? whole_count(depth, g.th) : 0;
  if (n <= 0) {
    // A column thinner than one slice cannot be resliced; the atoms stay, unsliced.
    Application.message_box("The sample is thinner than one slice: it was not sliced", "guarda", ui::mbOk);
    return;
  }
  g.th = depth / n;
  edit_supercell().set_geom(g);
  if (edit_supercell().reslice(n) < 0)
    std::printf("ERROR: created with one 0slice\n");
  else
    param_table.set(135, 1.0f);
}

// Sample > Special > icosaedron: a Mackay cluster as the supercell.
void TForm1::icosaedron1Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("n shells");
  quest_form->answer1->SetText("15");
  quest_form->question2->SetCaption("planes distance (A)");
  quest_form->answer2->SetText("3.68");
  if (quest_form->ShowModal() != ui::mrOk) return;
  // A whole number of shells up to 100 (3.4 million atoms), and a distance that is a positive
  // length: anything else is refused before the cluster is built, and the supercell stays.
  int shells_value = 0;
  double distance = 0;
  if (!take_number(quest_form->answer1->Text(), integer_field("n shells", 0, 100), shells_value) ||
      !take_number(quest_form->answer2->Text(), real_field("planes distance (A)", 1e-3, 1e3), distance))
    return;
  const int n = static_cast<int>(shells_value);
  const double d = distance * 2 / 3 * 1.12;
  mackay cluster;
  cluster.build(n, d);
  edit_supercell() = cluster;
  edit_supercell().auto_slice(1.0);
}

// Windows > Spacing
void TForm1::S2Click(ui::Component*) { open_tool_window(spacing_man, closed_spacing); }

// Windows > Diffraction
void TForm1::DiffractionClick(ui::Component*) { open_tool_window(Diff, closed_diffraction); }
