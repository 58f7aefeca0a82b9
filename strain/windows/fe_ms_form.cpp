// SPDX-License-Identifier: GPL-3.0-or-later
// The FE converter window: solver position files, result grids, domain recipes and atoms.
#include "strain/windows/fe_ms_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/data_files.h"
#include "foundation/file_patterns.h"
#include "foundation/text_utils.h"
#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "sample/fs_conversion.h"
#include "strain/windows/form_fields.h"

TFEMS* FEMS = nullptr;


namespace {

std::string bare_name(const std::string& path) {
  std::string name = path;
  name.push_back('\0');
  strip_path(name.data());
  return name.c_str();
}

void message(const std::string& text) { ::Application.message_box(text, "guarda"); }

// Positions of a test grid: ten million lines are about 400 MB of text.
constexpr double max_test_positions = 1e7;

}  // namespace

TFEMS::TFEMS(ui::Component* owner) : ui::Form(owner) {
  using strain_forms::button;
  using strain_forms::check;
  using strain_forms::labelled;
  SetName("FEMS");
  SetCaption("Fe converter");
  SetBounds(Left(), Top(), 660, 470);

  // Position files for the solver.
  gridx0 = labelled(this, this, "gridx0", "min", "0", 8, 8, 30, 50);
  gridy0 = ui::make<ui::Edit>(this, this, "gridy0", 92, 8, 50, 21);
  gridy0->SetText("0");
  gridz0 = ui::make<ui::Edit>(this, this, "gridz0", 146, 8, 50, 21);
  gridz0->SetText("0");
  gridxf = labelled(this, this, "gridxf", "max", "100", 8, 34, 30, 50);
  gridyf = ui::make<ui::Edit>(this, this, "gridyf", 92, 34, 50, 21);
  gridyf->SetText("200");
  gridzf = ui::make<ui::Edit>(this, this, "gridzf", 146, 34, 50, 21);
  gridzf->SetText("300");
  dir_set = ui::make<ui::RadioGroup>(this, this, "dir_set", 204, 4, 60, 76);
  dir_set->SetCaption("dir");
  for (const char* d : {"X", "Y", "Z"}) dir_set->Items().Add(d);
  dir_set->SetItemIndex(2);
  steptest = labelled(this, this, "steptest", "step", "500", 8, 60, 30, 50);
  maxdim = labelled(this, this, "maxdim", "max", "500", 92, 60, 30, 50);
  Button9 = button(this, this, "Button9", " test grid", 8, 88, 80);
  Button10 = button(this, this, "Button10", "read test", 92, 88, 80);
  Button6 = button(this, this, "Button6", "create grid", 176, 88, 88);
  BitBtn2 = button(this, this, "BitBtn2", "select lattice", 8, 118, 100);

  // Result files.
  struct Row {
    ui::CheckBox** on;
    const char* check_name;
    const char* check_caption;
    ui::Edit** shown;
    const char* edit_name;
    ui::Button** load;
    const char* load_name;
    const char* load_caption;
  };
  const Row rows[] = {
      {&Dom_on, "Dom_on", "Domain", &DOM_name, "DOM_name", &Button2, "Button2", "D"},
      {&Ux_on, "Ux_on", "Ux", &Ux_name, "Ux_name", &Button3, "Button3", "u"},
      {&Uy_on, "Uy_on", "Uy", &Uy_name, "Uy_name", &Button4, "Button4", "v"},
      {&Uz_on, "Uz_on", "Uz", &Uz_name, "Uz_name", &Button5, "Button5", "w"},
      {nullptr, "", "", &Curv_name, "Curv_name", &Button7, "Button7", "C"},
      {nullptr, "", "", &d1name, "d1name", &Button11, "Button11", "Du/dz"},
      {nullptr, "", "", &d2name, "d2name", &Button12, "Button12", "Dv/dz"},
  };
  int top = 150;
  for (const Row& r : rows) {
    if (r.on) *r.on = check(this, this, r.check_name, r.check_caption, 8, top + 3, false, 70);
    *r.shown = ui::make<ui::Edit>(this, this, r.edit_name, 80, top, 150, 21);
    (*r.shown)->SetText("--");
    *r.load = button(this, this, r.load_name, r.load_caption, 234, top - 2, 50);
    top += 28;
  }
  Dom_on->SetChecked(true);
  Button14 = button(this, this, "Button14", "ima", 288, 148, 40);
  Button15 = button(this, this, "Button15", "ima", 288, 176, 40);
  Button16 = button(this, this, "Button16", "ima", 288, 204, 40);
  Button17 = button(this, this, "Button17", "ima", 288, 232, 40);
  scfact = labelled(this, this, "scfact", "sc_fact", "1", 8, top + 4, 50, 50);

  // Domains, recipes and the supercell.
  domcomp = ui::make<ui::StringGrid>(this, this, "domcomp", 344, 8, 292, 250);  // 8 pixels clear of the edge
  domcomp->SetColCount(3);
  domcomp->SetRowCount(5);
  domcomp->SetOptions(domcomp->Options() | ui::goEditing);
  domcomp->SetCells(1, 1, "##");
  refresh = button(this, this, "refresh", "refresh", 344, 266, 80);
  Button13 = button(this, this, "Button13", "open all files", 428, 266, 110);
  BitBtn3 = button(this, this, "BitBtn3", "set", 542, 266, 60);
  ax_orient = ui::make<ui::RadioGroup>(this, this, "ax_orient", 344, 300, 150, 80);
  ax_orient->SetCaption("axis orientation");
  for (const char* o : {"0", "1", "2"}) ax_orient->Items().Add(o);
  ax_orient->SetItemIndex(0);
  Button1 = button(this, this, "Button1", "create", 504, 300, 70);
  BitBtn1 = button(this, this, "BitBtn1", "Clear", 504, 330, 70);
  Button8 = button(this, this, "Button8", "Ok", 504, 360, 70);

  apriFEL = new ui::OpenDialog(this);
  apriFEL->SetFilter("*.txt|*.txt");
  apriFEL->SetOptions(apriFEL->Options() | ui::ofPathMustExist);
  apriFEL->SetInitialDir(".");
  apri_ste2 = new ui::OpenDialog(this);
  apri_ste2->SetFilter("*.ste|*.ste");
  apri_ste2->SetInitialDir(".");
  salva_pos = new ui::SaveDialog(this);
  salva_pos->SetInitialDir(".");

  Button2->OnClick = ui::bind(this, &TFEMS::Button2Click);
  Button3->OnClick = ui::bind(this, &TFEMS::Button3Click);
  Button4->OnClick = ui::bind(this, &TFEMS::Button4Click);
  Button5->OnClick = ui::bind(this, &TFEMS::Button5Click);
  Button7->OnClick = ui::bind(this, &TFEMS::Button7Click);
  Button11->OnClick = ui::bind(this, &TFEMS::Button11Click);
  Button12->OnClick = ui::bind(this, &TFEMS::Button12Click);
  Button14->OnClick = ui::bind(this, &TFEMS::Button14Click);
  Button15->OnClick = ui::bind(this, &TFEMS::Button15Click);
  Button16->OnClick = ui::bind(this, &TFEMS::Button16Click);
  Button17->OnClick = ui::bind(this, &TFEMS::Button17Click);
  Button13->OnClick = ui::bind(this, &TFEMS::Button13Click);
  refresh->OnClick = ui::bind(this, &TFEMS::refreshClick);
  domcomp->OnDblClick = ui::bind(this, &TFEMS::domcompDblClick);
  BitBtn3->OnClick = ui::bind(this, &TFEMS::BitBtn3Click);
  Button1->OnClick = ui::bind(this, &TFEMS::Button1Click);
  Button8->OnClick = ui::bind(this, &TFEMS::Button8Click);
  BitBtn1->OnClick = ui::bind(this, &TFEMS::BitBtn1Click);
  Button6->OnClick = ui::bind(this, &TFEMS::Button6Click);
  Button9->OnClick = ui::bind(this, &TFEMS::Button9Click);
  Button10->OnClick = ui::bind(this, &TFEMS::Button10Click);
  OnClose = ui::bind(this, &TFEMS::FormClose);
}

void TFEMS::load_text(int component, ui::Edit* shown) {
  if (!apriFEL->Execute()) return;
  const std::string path = apriFEL->FileName();
  if (!ends_with_nocase(path, ".txt")) return;
  if (Form1->fe_grid.read_femlab_txt(path.c_str(), component) != 0) return;
  shown->SetText(bare_name(path));
}

void TFEMS::Button2Click(ui::Component*) { load_text(3, DOM_name); }
void TFEMS::Button3Click(ui::Component*) { load_text(0, Ux_name); }
void TFEMS::Button4Click(ui::Component*) { load_text(1, Uy_name); }
void TFEMS::Button5Click(ui::Component*) { load_text(2, Uz_name); }
void TFEMS::Button7Click(ui::Component*) { load_text(4, Curv_name); }
void TFEMS::Button11Click(ui::Component*) { load_text(5, d1name); }
void TFEMS::Button12Click(ui::Component*) { load_text(6, d2name); }

void TFEMS::load_plane(int component) {
  // A component of the grid holds one real value per node.
  if (!operand_real(Form1->archive.get_arg(1), "arg1", "ima", "the values of real images only")) return;
  Form1->fe_grid.load_image_plane(Form1->archive.get_arg(1), component);
}
void TFEMS::Button14Click(ui::Component*) { load_plane(3); }
void TFEMS::Button15Click(ui::Component*) { load_plane(0); }
void TFEMS::Button16Click(ui::Component*) { load_plane(1); }
void TFEMS::Button17Click(ui::Component*) { load_plane(2); }

// "open all files": the chosen "...DOM.txt" names the set; its siblings are loaded when present.
// The solver's second in-plane displacement "uy" fills component 2.
void TFEMS::Button13Click(ui::Component*) {
  if (!apriFEL->Execute()) return;
  const std::string chosen = apriFEL->FileName();
  if (!ends_with_nocase(chosen, "DOM.txt")) {
    message("choose the domain file of the set, a name ending in DOM.txt");
    return;
  }
  const std::string prefix = chosen.substr(0, chosen.size() - 7);
  struct Entry {
    const char* ending;
    int component;
    ui::Edit* shown;
  };
  const Entry entries[] = {{"DOM.txt", 3, DOM_name}, {"ux.txt", 0, Ux_name},  {"uy.txt", 2, Uz_name},
                           {"Dux.txt", 5, d1name},   {"Duy.txt", 6, d2name}, {"curv.txt", 4, Curv_name}};
  bool loaded = false;
  for (const Entry& e : entries) {
    const std::string name = prefix + e.ending;
    if (!check_file(name.c_str(), e.component == 3 ? 0 : 1)) continue;
    if (Form1->fe_grid.read_femlab_txt(name.c_str(), e.component) == 0) {
      e.shown->SetText(bare_name(name));
      loaded = true;
    }
  }
  // The set is a plane solution: ux along x, its second in-plane displacement (in uz) along y, and
  // uy holds none.
  if (loaded && Form1->fe_grid.nodes != nullptr) Form1->fe_grid.set_component_axes(0, -1, 1);
}

// "refresh": census; row 1 is the surrounding material (domain 0), rows 2 on the material domains in
// the order the census found them, each with a fresh recipe (whichever domain node (0, 0, 0) holds).
void TFEMS::refreshClick(ui::Component*) {
  evl_object& grid = Form1->fe_grid;
  const int census = grid.domain_census();
  int materials[evl_object::domain_slots];
  const int n = grid.material_domains(materials);
  domcomp->SetRowCount(n + 3);
  for (int r = 1; r <= 10 && r < domcomp->RowCount(); r++) domcomp->SetCells(0, r, "");
  if (n < census) domcomp->SetCells(0, 1, "0");
  for (int q = 0; q < n; q++) domcomp->SetCells(0, q + 2, std::to_string(materials[q]));
  recipes.clear();
  recipes.resize(static_cast<size_t>(n));
}

// Double click: a recipe file for the row's domain. Row 1 is the surrounding material; only rows 2
// to N + 1 have recipes.
void TFEMS::domcompDblClick(ui::Component*) {
  const int column = domcomp->Col(), row = domcomp->Row();
  const int recipe = row - 2;
  if (row < 2 || recipe >= static_cast<int>(recipes.size())) return;
  if (!apri_ste2->Execute()) return;
  const std::string path = apri_ste2->FileName();
  if (!ends_with_nocase(path, ".ste")) return;
  Sample_cl1 read;
  if (read.read_file(path.c_str()) != 0) {
    message("cannot read the recipe " + path);
    return;
  }
  recipes[static_cast<size_t>(recipe)] = read;
  domcomp->SetCells(column, row, bare_name(path));
}

// "set": one quantity of every node of a domain.
void TFEMS::BitBtn3Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("field");
  quest_form->question2->SetCaption("domain");
  quest_form->question3->SetCaption("set value");
  quest_form->question3->SetVisible(true);
  quest_form->answer3->SetVisible(true);
  if (quest_form->ShowModal() != ui::mrOk) return;
  // The quantity (0, 1, 2 displacements, 4 curvature, 5 dudz, 6 dvdz), a domain number 0 to 20 and
  // a finite value; anything else is refused before a node changes.
  int field = 0, domain = 0;
  double value = 0;
  if (!strain_forms::checked(quest_form->answer1, "field", 0, 6, field) ||
      !strain_forms::checked(quest_form->answer2, "domain", 0, evl_object::domain_slots - 1, domain) ||
      !strain_forms::checked(quest_form->answer3, "set value", -1e6, 1e6, value))
    return;
  if (field == 3) {
    message("field is one of 0, 1, 2, 4, 5, 6 (3 is no quantity); nothing was changed");
    return;
  }
  evl_object& grid = Form1->fe_grid;
  if (grid.nodes == nullptr) {
    message("no grid: read the domain file first; nothing was changed");
    return;
  }
  std::printf("0,1,2 ux,y,z\n");
  std::printf("4 curv,5 Dux 6 Duy \n");
  std::printf("N of Dom=%d\n", grid.domain_census());
  if (grid.set_by_domain(domain, field, value) == 0)
    message("no node of the grid has domain " + std::to_string(domain) + ": nothing was changed");
}

namespace {
// A recipe read from a file: the two sites that the atoms take (cell 0, sites 0 and 1) name
// elements, not the "xx" of a recipe never read.
bool names_elements(const Sample_cl1& recipe) {
  char site[8];
  for (int k = 0; k < 2; k++) {
    recipe.site_element(site, 0, k);
    if (std::strcmp(site, "xx") == 0 || site[0] == '\0') return false;
  }
  return true;
}
}  // namespace

// "create": the grid's domains become atoms of their recipes, displaced by the switched components.
void TFEMS::Button1Click(ui::Component*) {
  double scale_read = 0;
  if (!strain_forms::checked(scfact, "sc_fact", -1e6, 1e6, scale_read)) return;
  const float scale = static_cast<float>(scale_read);
  const int switches[3] = {Ux_on->Checked() ? 1 : 0, Uy_on->Checked() ? 1 : 0, Uz_on->Checked() ? 1 : 0};
  const int n = static_cast<int>(recipes.size());
  std::printf("nss=%d\n", n);
  const int orientation = ax_orient->ItemIndex() < 0 ? 0 : ax_orient->ItemIndex();
  if (Form1->fe_grid.nodes == nullptr) {
    message("no grid: read the domain file first; the supercell is unchanged");
    return;
  }
  // Every material domain of the census needs a recipe read for its row: one without would make
  // atoms of no element ("xx").
  {
    int materials[evl_object::domain_slots];
    const int count = Form1->fe_grid.material_domains(materials);
    for (int q = 0; q < count && n > 0; q++)
      if (q >= n || !names_elements(recipes[static_cast<size_t>(q)])) {
        message("domain " + std::to_string(materials[q]) +
                " has no recipe: double click its row to choose one; the supercell is unchanged");
        return;
      }
  }
  // Built into a copy: a conversion that makes no atom (no recipe given to any domain of the grid)
  // leaves the supercell as it was.
  SliceList made = Form1->supercell();
  Form1->fe_grid.apply_to_supercell(made, n, recipes.data(), switches, scale, orientation);
  if (made.n_atoms() == 0) {
    message("no atoms made: give a recipe to a domain of the grid (double click its row); the supercell is unchanged");
    return;
  }
  // Slices of the conversion's slice thickness over the box's whole depth, so that every atom lies
  // in one (the assignment takes the thickness of a supercell of one slice as it comes).
  const double th = made.get_geom().th;
  Form1->edit_supercell() = std::move(made);
  geom_ box = Form1->supercell().get_geom();
  box.th = th;
  Form1->edit_supercell().set_geom(box);
  const double slices = box.th > 0 ? std::ceil(box.size[2] / box.th - 1e-9) : 1.0;
  Form1->edit_supercell().reslice(slices >= 1 && slices < 100000 ? static_cast<int>(slices) : 1);
  Form1->enable_menu_item("slicegen1");
}

// "Ok": the supercell into "prova.krk" in the current folder.
void TFEMS::Button8Click(ui::Component*) {
  if (Form1->edit_supercell().write_krk("prova.krk") < 0) message("cannot write prova.krk");
}

// "Clear": the grid, its names and the table's domains with their recipes (a recipe kept unseen
// would go to the next grid's domains).
void TFEMS::BitBtn1Click(ui::Component*) {
  Form1->fe_grid.clear();
  recipes.clear();
  for (ui::Edit* e : {DOM_name, Ux_name, Uy_name, Uz_name, Curv_name}) e->SetText("--");
  domcomp->SetRowCount(4);
  for (int r = 1; r <= 10 && r < domcomp->RowCount(); r++) {
    domcomp->SetCells(0, r, "");
    domcomp->SetCells(1, r, "");
  }
}

// "create grid": the current lattice's positions over the box, in the chosen axis order.
void TFEMS::Button6Click(ui::Component*) {
  // The corners first, each through the typed reader: nothing is asked or written for one refused.
  double corner[6] = {0, 0, 0, 0, 0, 0};
  const ui::Control* fields[6] = {gridx0, gridy0, gridz0, gridxf, gridyf, gridzf};
  const char* labels[6] = {"min x", "min y", "min z", "max x", "max y", "max z"};
  for (int k = 0; k < 6; k++)
    if (!strain_forms::checked(fields[k], labels[k], -1e6, 1e6, corner[k])) return;
  if (!salva_pos->Execute()) return;
  const float lo[3] = {static_cast<float>(corner[0]), static_cast<float>(corner[1]), static_cast<float>(corner[2])};
  const float hi[3] = {static_cast<float>(corner[3]), static_cast<float>(corner[4]), static_cast<float>(corner[5])};
  static const int orders[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};  // "X", "Y", "Z"
  const int d = dir_set->ItemIndex() < 0 ? 2 : dir_set->ItemIndex();
  if (write_position_grid(salva_pos->FileName().c_str(), lo, hi, orders[d]) < 0)
    message("no positions written to " + salva_pos->FileName());
}

bool TFEMS::test_grid_sizes(double& step, int& per_axis) {
  double s = 0, m = 0;
  if (!strain_forms::checked(steptest, "step", 0, 1e9, s) || !strain_forms::checked(maxdim, "extent", 0, 1e9, m))
    return false;
  if (!(s > 0)) {
    message("the test step must be positive");
    return false;
  }
  // Positions i s for i = 0, 1, ... while i s + s < m: ceil(m / s) - 1 of them. The quotient of
  // the typed decimals is taken as the whole number it lies within rounding of, so that 3 / 0.3 and
  // 1 / 0.1 are 10 and give 9 positions, as 500 / 100 gives 4.
  double q = m / s;
  if (std::fabs(q - std::round(q)) <= 1e-9 * std::max(1.0, q)) q = std::round(q);
  const double n = std::max(std::ceil(q) - 1, 0.0);
  if (n * n * n > max_test_positions) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "a test grid of %.0f positions on each axis is more than %.0f positions: choose a larger step", n,
                  max_test_positions);
    message(text);
    return false;
  }
  step = s;
  per_axis = static_cast<int>(n);
  return true;
}

// " test grid": cubic positions from 0 while below the extent, in metres.
void TFEMS::Button9Click(ui::Component*) {
  double s = 0;
  int n = 0;
  if (!test_grid_sizes(s, n)) return;
  if (!salva_pos->Execute()) return;
  const std::string path = salva_pos->FileName();
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    message("cannot write " + path);
    return;
  }
  // Each coordinate is its index times the step: the count does not hang on a running sum's rounding.
  int count = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) {
        std::fprintf(f, "%e\t%e\t%e\n", i * s * 1e-10, j * s * 1e-10, k * s * 1e-10);
        count++;
      }
  const bool written = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !written) {
    message("cannot write " + path);
    return;
  }
  std::printf("[%d] positions written to file \n", count);
}

// "read test": the box of the nodes with a positive domain in a domain file of the test grid, over
// every position " test grid" writes.
void TFEMS::Button10Click(ui::Component*) {
  double s = 0;
  int n = 0;
  if (!test_grid_sizes(s, n)) return;
  if (!apriFEL->Execute()) return;
  evl_object test;
  if (test.read_femlab_txt(apriFEL->FileName().c_str(), 3) != 0) return;
  int lo[3] = {test.nx, test.ny, test.nz}, hi[3] = {-1, -1, -1};
  for (int i = 0; i < test.nx; i++)
    for (int j = 0; j < test.ny; j++)
      for (int k = 0; k < test.nz; k++) {
        if (test.nodes[i][j][k].domain <= 0) continue;
        const int at[3] = {i, j, k};
        for (int a = 0; a < 3; a++) {
          if (at[a] < lo[a]) lo[a] = at[a];
          if (at[a] > hi[a]) hi[a] = at[a];
        }
      }
  if (hi[0] < 0) {
    message("no test position of " + apriFEL->FileName() + " has a positive domain: the corners are unchanged");
    return;
  }
  ui::Edit* low[3] = {gridx0, gridy0, gridz0};
  ui::Edit* high[3] = {gridxf, gridyf, gridzf};
  // The corners are the file's own coordinates: node index from the file's first one, times the
  // file's spacing (the grid's step), whatever step is typed.
  for (int a = 0; a < 3; a++) {
    const double spacing = test.step[a];
    char text[40];
    std::snprintf(text, sizeof text, "%g", (test.first_index[a] + lo[a]) * spacing);
    low[a]->SetText(text);
    std::snprintf(text, sizeof text, "%g", (test.first_index[a] + hi[a]) * spacing);
    high[a]->SetText(text);
  }
}

void TFEMS::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_fems = 1; }
