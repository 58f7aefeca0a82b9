// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell generator: template lookups, the atom grid's editing rules, the space-group tree,
// "create" and "volume".
#include "sample/windows/uc_gen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/data_files.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "sample/element_table.h"
#include "sample/space_group_symbols.h"
#include "sample/spacegroup.h"

TUC_GEN* UC_GEN = nullptr;

namespace {

// Fields of a template line split at "|" (runs count as one).
std::vector<std::string> bar_fields(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == '|') ++i;
    if (i >= s.size()) break;
    size_t end = s.find('|', i);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// Text from field n to the end of the line.
std::string fields_from(const std::string& s, int n) {
  size_t i = 0;
  for (int f = 0; f < n && i < s.size(); ++f) {
    while (i < s.size() && s[i] == '|') ++i;
    i = s.find('|', i);
    if (i == std::string::npos) return {};
  }
  while (i < s.size() && s[i] == '|') ++i;
  return i < s.size() ? s.substr(i) : std::string();
}

// The lattice edits by their labels: lengths in A, angles in degrees.
const char* const lattice_labels[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
// A cell is made of lengths of at least 1e-3 A; the volume read-out also takes 0 (an empty cell).
number_field lattice_field(int i, double least_length = 1e-3) {
  return i < 3 ? float_field(lattice_labels[i], least_length, 1e4) : float_field(lattice_labels[i], 0, 180);
}

// What a failed expansion means for the user.
std::string expansion_failure(int code, const unitcell_cl& cell) {
  switch (code) {
    case -1: return "The space-group templates (templato.txt) were not found: nothing was created";
    case -2: return "templato.txt ends before the operators of this group: nothing was created";
    case -3:
      return "Space group " + std::to_string(cell.space_group) + " setting " + std::to_string(cell.setting) +
             " is not in templato.txt: nothing was created";
    default: return "The centring of this group in templato.txt is not known: nothing was created";
  }
}

}  // namespace

TUC_GEN::TUC_GEN(ui::Component* owner) : ui::Form(owner) {
  SetName("UC_GEN");
  SetCaption("UC_GEN");
  SetBounds(Left(), Top(), 640, 480);
  build_controls();
  build_tree();

  unitcell_cl& cell = Form1->crystal_cell;
  // 1. Group and setting: each change looks the template up.
  sg_index2->SetValue(cell.space_group);
  setting_index->SetValue(cell.setting);
  // 2. Symbol and lattice.
  Simbolo->SetText(cell.hm_symbol);
  lat_a->SetText(value_text(cell.a));
  lat_b->SetText(value_text(cell.b));
  lat_c->SetText(value_text(cell.c));
  ang_a->SetText(value_text(cell.alpha));
  ang_b->SetText(value_text(cell.beta));
  ang_c->SetText(value_text(cell.gamma));
  ui::MaskEdit* lattice_edits[6] = {lat_a, lat_b, lat_c, ang_a, ang_b, ang_c};
  const float values[6] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
  for (int i = 0; i < 6; ++i) {
    shown_lattice[i] = lattice_edits[i]->Text();
    exact_lattice[i] = values[i];
  }
  // 3. The asymmetric unit (every digit, so that Ok without an edit keeps each value), alternatives of a shared site on the rows below their atom.
  const int n = std::min<int>(cell.n_asym, static_cast<int>(cell.asym_atoms.size()));
  atomlist->SetRowCount(n > 0 ? n + 1 : 2);
  int row = 1;
  for (int i = 0; i < n; ++i) {
    const atom_& a = cell.asym_atoms[static_cast<size_t>(i)];
    atomlist->SetCells(0, row, a.symbol);
    atomlist->SetCells(1, row, value_text(a.x));
    atomlist->SetCells(2, row, value_text(a.y));
    atomlist->SetCells(3, row, value_text(a.z));
    atomlist->SetCells(4, row, value_text(a.occupancy));
    atomlist->SetCells(5, row, value_text(a.dw));
    ++row;
    if (a.occupancy != 1) {
      atomlist->SetRowCount(atomlist->RowCount() + a.n_alternatives());
      for (const atom_& alt : a.alternatives) {
        atomlist->SetCells(0, row, alt.symbol);
        atomlist->SetCells(4, row, value_text(alt.occupancy));
        atomlist->SetCells(5, row, value_text(alt.dw));
        ++row;
      }
    }
  }
  // 4. Headers, then the symbols tidied.
  atomlist->SetRowDelimited(0, "atom x y z occ DW[A]");
  normalise_symbols();
}

void TUC_GEN::build_controls() {
  auto label = [this](const char* name, const char* caption, int x, int y) {
    auto* l = ui::make<ui::Label>(this, this, name, x, y, 70, 13);
    l->SetCaption(caption);
    return l;
  };
  Label1 = label("Label1", "Space group", 8, 8);
  Label1->SetWidth(72);  // up to "Setting"
  sg_index2 = ui::make<ui::SpinEdit>(this, this, "sg_index2", 8, 24, 60, 22);
  sg_index2->SetMinValue(1);
  sg_index2->SetMaxValue(230);
  sg_index2->SetValue(129);
  Label2 = label("Label2", "Setting", 80, 8);
  setting_index = ui::make<ui::SpinEdit>(this, this, "setting_index", 80, 24, 50, 22);
  setting_index->SetMinValue(1);
  setting_index->SetMaxValue(1);
  setting_index->SetValue(1);
  Simbolo = ui::make<ui::MaskEdit>(this, this, "Simbolo", 140, 24, 150, 21);
  Simbolo->SetText("P4/m m m");
  Label3 = label("Label3", "a", 8, 56);
  Label4 = label("Label4", "b", 98, 56);
  Label5 = label("Label5", "c", 188, 56);
  lat_a = ui::make<ui::MaskEdit>(this, this, "lat_a", 8, 72, 80, 21);
  lat_b = ui::make<ui::MaskEdit>(this, this, "lat_b", 98, 72, 80, 21);
  lat_c = ui::make<ui::MaskEdit>(this, this, "lat_c", 188, 72, 80, 21);
  lat_a->SetText("3.974");
  lat_b->SetText("3.974");
  lat_c->SetText("5.021");
  ang_a = ui::make<ui::MaskEdit>(this, this, "ang_a", 8, 100, 80, 21);
  ang_b = ui::make<ui::MaskEdit>(this, this, "ang_b", 98, 100, 80, 21);
  ang_c = ui::make<ui::MaskEdit>(this, this, "ang_c", 188, 100, 80, 21);
  ang_a->SetText("90");
  ang_b->SetText("90");
  ang_c->SetText("90");
  atomlist = ui::make<ui::StringGrid>(this, this, "atomlist", 8, 132, 400, 250);
  atomlist->SetColCount(6);
  atomlist->SetRowCount(2);
  atomlist->SetFixedCols(0);
  atomlist->SetFixedRows(1);
  atomlist->SetOptions(ui::goEditing);
  Tree1 = ui::make<ui::TreeView>(this, this, "Tree1", 420, 8, 200, 374);
  Tree1->SetReadOnly(true);
  Button1 = ui::make<ui::Button>(this, this, "Button1", 8, 400, 75, 25);
  Button1->SetCaption("create");
  Button2 = ui::make<ui::Button>(this, this, "Button2", 96, 400, 75, 25);
  Button2->SetCaption("OK");
  Button2->SetModalResult(ui::mrOk);
  Button2->SetDefault(true);
  Button2->SetEnabled(false);
  Button3 = ui::make<ui::Button>(this, this, "Button3", 184, 400, 75, 25);
  Button3->SetCaption("Cancel");
  Button3->SetModalResult(ui::mrCancel);
  Button3->SetCancel(true);
  Button4 = ui::make<ui::Button>(this, this, "Button4", 300, 400, 75, 25);
  Button4->SetCaption("volume");
  volume = ui::make<ui::Edit>(this, this, "volume", 384, 402, 90, 21);
  volume->SetText("volume");
  Popcorn1 = new ui::PopupMenu(this);
  Popcorn1->SetName("Popcorn1");
  Popcorn1->add_rows({{"Delete1", "Insert", ui::bind(this, &TUC_GEN::Delete1Click)},
                      {"Delete2", "Delete", ui::bind(this, &TUC_GEN::Delete2Click)}});
  atomlist->SetPopupMenu(Popcorn1);

  sg_index2->OnChange = ui::bind(this, &TUC_GEN::sg_index2Change);
  setting_index->OnChange = ui::bind(this, &TUC_GEN::setting_indexChange);
  lat_a->OnChange = ui::bind(this, &TUC_GEN::lat_aChange);
  atomlist->OnGetEditText = ui::bind(this, &TUC_GEN::atomlistGetEditText);
  atomlist->OnSetEditText = ui::bind(this, &TUC_GEN::atomlistSetEditText);
  atomlist->OnSelectCell = ui::bind(this, &TUC_GEN::atomlistSelectCell);
  Tree1->OnDblClick = ui::bind(this, &TUC_GEN::Tree1DblClick);
  Button1->OnClick = ui::bind(this, &TUC_GEN::Button1Click);
  Button4->OnClick = ui::bind(this, &TUC_GEN::Button4Click);
}

void TUC_GEN::build_tree() {
  struct top_node {
    const char* caption;
    const char* lattices;  // letters of the lattice nodes; "" puts the leaves under the top node
    int first, last;       // space-group numbers of the crystal system
  };
  static const top_node tops[] = {
      {"Cubic", "PIF", 195, 230},        {"Hex", "", 168, 194},       {"Rombohed./trig", "PR", 143, 167},
      {"Tetragonal", "PI", 75, 142},     {"Orthorombic", "PCIFA", 16, 74}, {"Monoclinic", "PC", 3, 15},
      {"Triclinic", "", 1, 2},
  };
  for (const top_node& t : tops) {
    ui::TreeNode* top = Tree1->AddChild(nullptr, t.caption);
    if (!*t.lattices) {
      for (int g = t.first; g <= t.last; ++g) Tree1->AddChild(top, space_group_short_symbols[g]);
      continue;
    }
    for (const char* letter = t.lattices; *letter; ++letter) {
      ui::TreeNode* lattice = Tree1->AddChild(top, std::string(1, *letter));
      for (int g = t.first; g <= t.last; ++g) {
        if (g == 22) continue;  // F222 closes the orthorhombic F node
        const char* sym = space_group_short_symbols[g];
        if ((sym[0] == '*' ? sym[1] : sym[0]) == *letter) Tree1->AddChild(lattice, sym);
      }
      if (t.first == 16 && *letter == 'F') Tree1->AddChild(lattice, space_group_short_symbols[22]);
    }
  }
}

void TUC_GEN::lookup(int group, int setting, bool set_settings) {
  std::vector<std::string> lines;
  if (!read_text_lines(dozeru_path("templato.txt"), lines)) {
    std::printf("file not found...\n");
    return;
  }
  // The first line after line index `after` (all lines for -1) that begins with key; -1 for none.
  const auto find = [&lines](long after, const std::string& key) {
    for (size_t k = static_cast<size_t>(after + 1); k < lines.size(); ++k)
      if (lines[k].compare(0, key.size(), key) == 0) return static_cast<long>(k);
    return -1L;
  };
  long pos = find(-1, "HMSymbol|" + std::to_string(group));
  if (pos < 0) return;
  std::string key = lines[static_cast<size_t>(pos)];
  if (set_settings) {
    const std::vector<std::string> fields = bar_fields(key);
    // The number of settings of the group; a field that is no count leaves one.
    int n = 1;
    std::string why;
    if (fields.size() > 4 && !read_number(fields[4], integer_field("settings", 1, 100), n, why)) n = 1;
    setting_index->SetMaxValue(n < 1 ? 1 : n);
    setting_index->SetEnabled(n > 1);
    setting_index->SetValue(1);
  }
  for (int s = 1; s < setting; ++s) {
    const long p = find(pos, "HMSymbol|");
    if (p < 0) break;
    pos = p;
    key = lines[static_cast<size_t>(p)];
    std::printf("check aux=%s \n", key.c_str());
  }
  template_pos = pos;
  Simbolo->SetText(fields_from(key, 6));
  const long p = find(template_pos, "lat|");
  if (p < 0) return;
  lat_line = lines[static_cast<size_t>(p)].substr(0, 140);
  std::printf("check aux=%s \n", lat_line.c_str());
  template_pos = p;
  apply_lat_line();
}

void TUC_GEN::apply_lat_line() {
  const std::vector<std::string> f = bar_fields(lat_line);
  auto code = [&f](size_t i) { return i < f.size() && !f[i].empty() ? f[i][0] : '\0'; };
  ui::MaskEdit* len[3] = {lat_a, lat_b, lat_c};
  for (int i = 0; i < 3; ++i) {
    const char c = code(static_cast<size_t>(i) + 1);
    if (c == 'q') {
      len[i]->SetEnabled(true);
    } else if (c >= 'a' && c <= 'c' && c - 'a' != i) {
      len[i]->SetEnabled(false);
      len[i]->SetText(len[c - 'a']->Text());
    }
  }
  ui::MaskEdit* ang[3] = {ang_a, ang_b, ang_c};
  for (int i = 0; i < 3; ++i) {
    const char c = code(static_cast<size_t>(i) + 4);
    if (c == 'q') {
      ang[i]->SetEnabled(true);
    } else if (c == 'n') {
      ang[i]->SetEnabled(false);
      ang[i]->SetText("90");
    } else if (c == 'c') {
      ang[i]->SetEnabled(false);
      ang[i]->SetText("120");
    }
  }
}

void TUC_GEN::sg_index2Change(ui::Component*) { lookup(sg_index2->Value(), 1, true); }

void TUC_GEN::setting_indexChange(ui::Component*) { lookup(sg_index2->Value(), setting_index->Value(), false); }

void TUC_GEN::lat_aChange(ui::Component*) { apply_lat_line(); }

int TUC_GEN::filled_rows() const {
  int r = 1;
  while (r < atomlist->RowCount() && !atomlist->Cells(0, r).empty()) ++r;
  return r - 1;
}

void TUC_GEN::normalise_symbols() {
  const int n = filled_rows();
  for (int r = 1; r <= n; ++r) {
    const std::string s = atomlist->Cells(0, r);
    char c0 = s[0];
    char c1 = s.size() > 1 ? s[1] : '\0';
    if (c0 >= 'a' && c0 <= 'z') c0 = static_cast<char>(c0 - 'a' + 'A');
    if (!(c0 >= 'A' && c0 <= 'Z')) c0 = 'A';
    if (c1 >= 'A' && c1 <= 'Z') c1 = static_cast<char>(c1 - 'A' + 'a');
    if (!(c1 >= 'a' && c1 <= 'z')) c1 = ' ';
    atomlist->SetCells(0, r, std::string{c0, c1});
  }
}

void TUC_GEN::wrap_coordinates() {
  const int n = filled_rows();
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= 3; ++c) {
      // A cell that is no coordinate is left as typed: "create" names it.
      float v = 0;
      std::string why;
      if (read_number(atomlist->Cells(c, r), float_field("coordinate"), v, why) && v < 0)
        atomlist->SetCells(c, r, value_text(v + 1));
    }
}

void TUC_GEN::atomlistGetEditText(ui::Component*, int, int, std::string&) {
  if (filled_rows() == atomlist->RowCount() - 1) atomlist->SetRowCount(atomlist->RowCount() + 1);
}

void TUC_GEN::atomlistSetEditText(ui::Component*, int ACol, int, const std::string&) {
  if (ACol != 0) normalise_symbols();
}

void TUC_GEN::atomlistSelectCell(ui::Component*, int, int, bool&) {
  normalise_symbols();
  wrap_coordinates();
}

// "Insert": an empty row at the current one, the rows below one lower.
void TUC_GEN::Delete1Click(ui::Component*) {
  const int cur = atomlist->Row();
  if (cur < 1) return;
  atomlist->SetRowCount(atomlist->RowCount() + 1);
  for (int r = atomlist->RowCount() - 1; r > cur; --r)
    for (int c = 0; c < atomlist->ColCount(); ++c) atomlist->SetCells(c, r, atomlist->Cells(c, r - 1));
  for (int c = 0; c < atomlist->ColCount(); ++c) atomlist->SetCells(c, cur, "");
}

// "Delete": the current row goes, the rows below move up. The header and one row always stay.
void TUC_GEN::Delete2Click(ui::Component*) {
  const int cur = atomlist->Row();
  if (cur < 1) return;
  for (int r = cur; r < atomlist->RowCount() - 1; ++r)
    for (int c = 0; c < atomlist->ColCount(); ++c) atomlist->SetCells(c, r, atomlist->Cells(c, r + 1));
  if (atomlist->RowCount() > 2)
    atomlist->SetRowCount(atomlist->RowCount() - 1);
  else
    for (int c = 0; c < atomlist->ColCount(); ++c) atomlist->SetCells(c, 1, "");
}

void TUC_GEN::Tree1DblClick(ui::Component*) {
  ui::TreeNode* node = Tree1->Selected();
  if (!node) return;
  std::printf("seelected is %s", node->Text().c_str());
  for (int g = 1; g <= 230; ++g)
    if (node->Text() == space_group_short_symbols[g]) {
      sg_index2->SetValue(g);
      return;
    }
}

void TUC_GEN::Button1Click(ui::Component*) {
  // The lattice first: lengths that are not positive, or angles that close no cell, would make a
  // cell of no volume (every atom on one point) or of negative volume; refused, nothing changes.
  ui::MaskEdit* lattice_edits[6] = {lat_a, lat_b, lat_c, ang_a, ang_b, ang_c};
  float lattice[6];
  for (int i = 0; i < 6; ++i) {
    const std::string& text = lattice_edits[i]->Text();
    if (text == shown_lattice[i])
      lattice[i] = exact_lattice[i];  // not edited: the value it shows, to the digit
    else if (!take_number(text, lattice_field(i), lattice[i]))
      return;
  }
  double cosines[3];
  for (int i = 0; i < 3; ++i) cosines[i] = std::cos(lattice[3 + i] * M_PI / 180);
  const double radicand = 1 - cosines[0] * cosines[0] - cosines[1] * cosines[1] - cosines[2] * cosines[2] +
                          2 * cosines[0] * cosines[1] * cosines[2];
  bool lengths_ok = true;
  for (int i = 0; i < 3; ++i) lengths_ok = lengths_ok && lattice[i] > 0 && std::isfinite(lattice[i]);
  bool angles_ok = radicand > 1e-12;
  for (int i = 3; i < 6; ++i) angles_ok = angles_ok && lattice[i] > 0 && lattice[i] < 180;
  if (!lengths_ok || !angles_ok) {
    ::Application.message_box(!lengths_ok ? "The lattice lengths must be positive numbers in angstrom"
                                          : "These three angles give no cell",
                              "guarda", ui::mbOk);
    return;
  }
  unitcell_cl& cell = Form1->crystal_cell;
  const int rows = filled_rows();
  // Every number of the list is read before anything changes: a coordinate that is no number is
  // refused, a finite one is taken modulo 1 (the same site in the cell); an occupancy lies in
  // (0, 1] and a Debye-Waller value is a finite number of 0 or more (empty: 0).
  std::vector<atom_> atoms;
  // Each cell is named by its row and the column's header ("atom x y z occ DW[A]").
  auto label = [](int r, const char* column) { return "Row " + std::to_string(r) + " " + column; };
  auto read_site = [&](int r, atom_& a, bool position) {
    double v[5] = {0, 0, 0, 0, 0};
    const char* columns[3] = {"x", "y", "z"};
    if (position)
      for (int c = 0; c < 3; ++c)
        if (!take_number(atomlist->Cells(1 + c, r), real_field(label(r, columns[c]), -1e10, 1e10), v[c]))
          return false;
    if (!take_number(atomlist->Cells(4, r), float_field(label(r, "occ"), 0, 1), v[3])) return false;
    if (v[3] == 0) {
      refuse_number(label(r, "occ") + ": an occupancy of 0 holds no atom; give a number above 0 and at most 1");
      return false;
    }
    // An empty Debye-Waller cell is 0, the value "not set" that slicing offers to fill from the table.
    const std::string dw_text = atomlist->Cells(5, r);
    if (dw_text.find_first_not_of(" \t") == std::string::npos)
      v[4] = 0;
    else if (!take_number(dw_text, float_field(label(r, "DW[A]"), 0, 10), v[4]))
      return false;
    if (position) {
      a.x = v[0] - std::floor(v[0]);
      a.y = v[1] - std::floor(v[1]);
      a.z = v[2] - std::floor(v[2]);
    }
    a.occupancy = v[3];
    a.dw = v[4];
    return true;
  };
  // A symbol the element table does not hold scatters nothing: the cell would have no reflections.
  auto read_symbol = [&](int r, atom_& a) {
    a.set_symbol(atomlist->Cells(0, r).c_str());
    if (z_from_symbol(a.symbol) > 0) return true;
    refuse_number(label(r, "atom") + ": \"" + atomlist->Cells(0, r) + "\" is no element");
    return false;
  };
  for (int r = 1; r <= rows; ++r) {
    // Rows without x share the site of the atom above them; the first row has none above it.
    if (atomlist->Cells(1, r).empty()) {
      refuse_number(label(r, "x") + ": empty, and no atom above shares its site; give x, y and z");
      return;
    }
    atom_ a;
    const int first_row = r;
    if (!read_symbol(r, a) || !read_site(r, a, true)) return;
    double site = a.occupancy;
    while (r + 1 <= rows && atomlist->Cells(1, r + 1).empty()) {
      ++r;
      atom_ alt;
      if (!read_symbol(r, alt) || !read_site(r, alt, false)) return;
      site += alt.occupancy;
      a.alternatives.push_back(alt);
    }
    // The species of one site share it: together they fill it at most once.
    if (site > 1 + 1e-6) {
      char sum[32];
      std::snprintf(sum, sizeof sum, "%g", site);
      refuse_number("Rows " + std::to_string(first_row) + " to " + std::to_string(r) +
                    " occ: the occupancies of one site add up to " + sum + ", above 1");
      return;
    }
    atoms.push_back(a);
  }
  if (atoms.empty()) {
    ::Application.message_box("The atom list is empty: nothing was created", "guarda", ui::mbOk);
    return;
  }
  // The expansion replaces the supercell only when it succeeds; the cell is restored otherwise.
  const unitcell_cl before = cell;
  cell.asym_atoms = std::move(atoms);
  cell.n_asym = static_cast<int>(cell.asym_atoms.size());
  cell.space_group = sg_index2->Value();
  cell.setting = setting_index->Value();
  float* values[6] = {&cell.a, &cell.b, &cell.c, &cell.alpha, &cell.beta, &cell.gamma};
  for (int i = 0; i < 6; ++i) *values[i] = lattice[i];
  const int expanded = Form1->edit_supercell().expand_space_group(cell);
  if (expanded != 0) {
    const unitcell_cl attempted = cell;
    cell = before;
    ::Application.message_box(expansion_failure(expanded, attempted), "guarda", ui::mbOk);
    return;
  }
  cell.set_bases();
  Button2->SetEnabled(true);
}

void TUC_GEN::Button4Click(ui::Component*) {
  ui::MaskEdit* lattice_edits[6] = {lat_a, lat_b, lat_c, ang_a, ang_b, ang_c};
  double l[6];
  for (int i = 0; i < 6; ++i)
    if (!take_number(lattice_edits[i]->Text(), lattice_field(i, 0), l[i])) return;
  const double a = l[0], b = l[1], c = l[2];
  // Degrees to radians with pi to full precision (3.14 made a 10 A cube 999.999 A^3).
  const double k = M_PI / 180;
  const double ca = std::cos(l[3] * k), cb = std::cos(l[4] * k), cg = std::cos(l[5] * k);
  const double radicand = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(radicand >= 0)) {
    ::Application.message_box("These three angles give no cell", "guarda", ui::mbOk);
    return;
  }
  const double v = a * b * c * std::sqrt(radicand);
  volume->SetText(value_text(static_cast<float>(v)));
}
