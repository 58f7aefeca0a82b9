// SPDX-License-Identifier: GPL-3.0-or-later
// The simple sample editor: grid editing, the picture, the strain and lattice commands, and Ok.
#include "sample/windows/sampleedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"
#include "sample/fs_conversion.h"

// Edits a layered sample recipe in three grids: one row per layer with an element on each site
// (sameditor), substitution rules "layer site element old new" (substi1), and strain factors per
// layer (strainedit). The grid handlers keep n_cell_rows, n_rule_rows and n_strain_rows in step
// with the grids, and most of them redraw the picture from those counts. Commands that build from
// the grids first pass every cell through the typed readers and stop with a message on a refusal.
// calc and "create atomic grid" work on a temporary recipe loaded through fs_load_sample. Ok
// writes the grids into the main window's recipe and parameter table.
Tsampleedit1* sampleedit1 = nullptr;

namespace {

// Prints one double with a printf format into a 64-byte buffer; snprintf cuts longer output short
// rather than writing past the buffer.
std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The fields of the editor, by the labels on screen.
number_field thickness_field() { return float_field("Thickness (A)", 1e-3, 1e6); }
number_field temperature_field() { return float_field("Temp (K)", 0, 1e5); }
// The lower bounds keep 0 and negative values out, so a thickness or lattice constant that is
// accepted always gives a cell of some size.
number_field lattice_field() { return float_field("Lattice const (A)", 1e-3, 1000); }
// The columns of a substitution row ("nr nc mat old new"): layer, site, element, occupancies.
number_field layer_field(int row) { return integer_field("substitution row " + std::to_string(row) + " nr", 0, 1e4); }
// The site column is limited to the columns a cell row can hold (cella::max_sites), and the layer
// to 10000.
number_field site_field(int row) {
  return integer_field("substitution row " + std::to_string(row) + " nc", 0, cella::max_sites - 1);
}
// The "old" and "new" occupancies are shares of one site, each from 0 to 1.
number_field occupancy_field(int row, const char* column) {
  return float_field("substitution row " + std::to_string(row) + " " + column, 0, 1);
}

// A cell or edit as the drawing and the helpers read it: its value when the typed reader takes it,
// else fallback (Ok names what is refused).
double real_or(const std::string& text, const number_field& field, double fallback) {
  // The reason for a refusal is thrown away here; the caller only sees the fallback, which it
  // chooses so the row can be skipped (-1) or drawn neutrally (NaN).
  std::string why;
  double v = fallback;
  return read_number(text, field, v, why) ? v : fallback;
}
// Same as real_or for whole numbers: "3" gives 3, and "x" or "2.5" gives the fallback.
int whole_or(const std::string& text, const number_field& field, int fallback) {
  std::string why;
  int v = fallback;
  return read_number(text, field, v, why) ? v : fallback;
}

// Cells of a row split at blanks and commas.
void set_row(ui::StringGrid* g, int row, std::string text) {
  // The text is taken by value, so the caller's string keeps its commas; "1.0,0.98" becomes the
  // two cells "1.0" and "0.98".
  for (char& c : text)
    if (c == ',') c = ' ';
  g->SetRowDelimited(row, text, ' ');
}

}  // namespace

// Builds the controls and then loads the three edits from parameter slots 2 (thickness), 0
// (temperature) and 7 (lattice constant), the same slots that Ok writes back. The site count comes
// from the recipe's lattice until a crystal type is clicked.
Tsampleedit1::Tsampleedit1(ui::Component* owner) : ui::Form(owner) {
  SetName("sampleedit1");
  SetCaption("simple sample editor");
  SetBounds(Left(), Top(), 720, 520);
  build_controls();
  const Param_cl& P = Form1->param_table;
  // Every digit of the stored values, so that Ok without an edit stores them back unchanged.
  samp_th->SetText(value_text(P.get(2)));
  temp_set->SetText(value_text(P.get(0)));
  para_a->SetText(value_text(P.get(7)));
  substi1->SetRowDelimited(0, "nr nc mat old new");
  n_site_columns = Form1->sample_recipe.lattice.n_sites();
}

void Tsampleedit1::build_controls() {
  auto label = [this](const char* name, const char* caption, int x, int y, int w = 90) {
    auto* l = ui::make<ui::Label>(this, this, name, x, y, w, 13);
    l->SetCaption(caption);
    return l;
  };
  auto edit = [this](const char* name, const char* text, int x, int y, int w) {
    auto* e = ui::make<ui::MaskEdit>(this, this, name, x, y, w, 21);
    e->SetText(text);
    return e;
  };
  // Each caption has the width up to the next one, so "Thickness (A)" and "Temp (K)" stand apart.
  Label1 = label("Label1", "Thickness (A)", 8, 8, 82);
  samp_th = edit("samp_th", "10", 8, 24, 60);
  Label2 = label("Label2", "Temp (K)", 92, 8, 82);
  temp_set = edit("temp_set", "300", 92, 24, 60);
  Label3 = label("Label3", "Lattice const (A)", 176, 8, 140);
  para_a = edit("para_a", "5.653", 176, 24, 60);
  ncelshow = edit("ncelshow", "0", 240, 24, 36);
  nsubread = edit("nsubread", "0", 280, 24, 36);

  // Row 0 is a header that cristaltypeClick fills with the site numbers; the grid starts with four
  // columns until a lattice sets the site count.
  sameditor = ui::make<ui::StringGrid>(this, this, "sameditor", 8, 56, 300, 160);
  sameditor->SetColCount(4);
  sameditor->SetFixedCols(0);
  sameditor->SetFixedRows(1);
  sameditor->SetOptions(ui::goEditing);
  // Columns 0 and 1 (layer and site) are fixed. Partial occupation fills them from the selected
  // sameditor cell, and the user types the element and the occupancies.
  substi1 = ui::make<ui::StringGrid>(this, this, "substi1", 8, 228, 300, 120);
  substi1->SetColCount(5);
  substi1->SetFixedRows(1);
  substi1->SetFixedCols(2);
  substi1->SetOptions(ui::goEditing);
  Label4 = label("Label4", "cell distortion", 8, 356);
  strainedit = ui::make<ui::StringGrid>(this, this, "strainedit", 8, 372, 300, 100);
  strainedit->SetColCount(4);
  strainedit->SetFixedCols(0);
  strainedit->SetFixedRows(1);
  strainedit->SetOptions(ui::goEditing);

  // The item index is what builtin_lattice receives. The match command treats indices 2 and up
  // (the wurtzite entries) as material type 1.
  cristaltype = ui::make<ui::RadioGroup>(this, this, "cristaltype", 320, 8, 160, 100);
  cristaltype->SetCaption("crystal structure");
  cristaltype->Items().Assign({"Zincblend [110]", "Zincblend [100]", "Wurzite [1-100]", "Wurzite [1-210]"});
  Imagine1 = ui::make<ui::Image>(this, this, "Imagine1", 600, 8, 100, 300);
  Imagine1->SetStretch(true);
  calc1 = ui::make<ui::Button>(this, this, "calc1", 320, 120, 75, 25);
  calc1->SetCaption("calc");
  Button2 = ui::make<ui::Button>(this, this, "Button2", 404, 120, 75, 25);
  Button2->SetCaption("match");
  Button4 = ui::make<ui::Button>(this, this, "Button4", 488, 120, 75, 25);
  Button4->SetCaption("extend");
  Button3 = ui::make<ui::Button>(this, this, "Button3", 320, 152, 120, 25);
  Button3->SetCaption("save sample image");
  Button5 = ui::make<ui::Button>(this, this, "Button5", 448, 152, 120, 25);
  Button5->SetCaption("create atomic grid");
  Button6 = ui::make<ui::Button>(this, this, "Button6", 320, 184, 75, 25);
  Button6->SetCaption("print");
  gridx0 = edit("gridx0", "0", 320, 220, 50);
  gridxf = edit("gridxf", "1", 376, 220, 50);
  gridy0 = edit("gridy0", "0", 320, 248, 50);
  gridyf = edit("gridyf", "1", 376, 248, 50);
  gridz0 = edit("gridz0", "0", 320, 276, 50);
  gridzf = edit("gridzf", "1", 376, 276, 50);
  direct_set = ui::make<ui::RadioGroup>(this, this, "direct_set", 432, 216, 120, 84);
  direct_set->Items().Assign({"x", "y", "z"});
  direct_set->SetItemIndex(2);
  setcol = ui::make<ui::Button>(this, this, "setcol", 320, 312, 75, 25);
  setcol->SetCaption("set colors");
  CheckBox1 = ui::make<ui::CheckBox>(this, this, "CheckBox1", 404, 316, 90, 17);
  CheckBox1->SetCaption("auto calc.");
  ComboBox2 = ui::make<ui::ComboBox>(this, this, "ComboBox2", 320, 344, 80, 21);
  ComboBox2->SetText("var");
  ComboBox1 = ui::make<ui::ComboBox>(this, this, "ComboBox1", 408, 344, 80, 21);
  ComboBox1->Items().Assign({"e(xx)", "e(yy)", "e(zz)"});
  // The modal result makes Ok close the window. BitBtn1Click sets mrNone to keep it open when a
  // field is refused or the user cancels.
  BitBtn1 = ui::make<ui::Button>(this, this, "BitBtn1", 320, 440, 75, 25);
  BitBtn1->SetCaption("Ok");
  BitBtn1->SetModalResult(ui::mrOk);
  BitBtn1->SetDefault(true);
  Button1 = ui::make<ui::Button>(this, this, "Button1", 404, 440, 75, 25);
  Button1->SetCaption("Cancel");
  Button1->SetModalResult(ui::mrCancel);
  Button1->SetCancel(true);
  ColorDialog1 = new ui::ColorDialog(this);

  PopupMenu1 = new ui::PopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->add_rows({{"Deleteline1", "Delete line", ui::bind(this, &Tsampleedit1::Deletesub)},
                        {"insertline1", "Insert line", ui::bind(this, &Tsampleedit1::insertline1Click)},
                        {"copycell1", "Copy line", ui::bind(this, &Tsampleedit1::copycell1Click)},
                        {"pastecell1", "Paste line", ui::bind(this, &Tsampleedit1::pastecell1Click)},
                        {"partialoccupation1", "Partial occupation",
                         ui::bind(this, &Tsampleedit1::partialoccupation1Click)},
                        {"Fillline1", "Fill line", ui::bind(this, &Tsampleedit1::Fillline1Click)}});
  sameditor->SetPopupMenu(PopupMenu1);
  PopupMenu2 = new ui::PopupMenu(this);
  PopupMenu2->SetName("PopupMenu2");
  PopupMenu2->add_rows({{"deletesub1", "delete substitution", ui::bind(this, &Tsampleedit1::deletesub1Click)},
                        {"Deleteline2", "Delete line"},
                        {"copyline1", "copy line", ui::bind(this, &Tsampleedit1::copycell1Click)},
                        {"pasteline1", "paste line", ui::bind(this, &Tsampleedit1::pastecell1Click)},
                        {"realocc1", "real occ.", ui::bind(this, &Tsampleedit1::realocc1Click)}});
  substi1->SetPopupMenu(PopupMenu2);
  PopupMenu3 = new ui::PopupMenu(this);
  PopupMenu3->SetName("PopupMenu3");
  PopupMenu3->add_rows({{"uniformline1", "uniform line", ui::bind(this, &Tsampleedit1::uniformline1Click)},
                        {"copy2", "copy", ui::bind(this, &Tsampleedit1::copycell1Click)},
                        {"paste2", "paste", ui::bind(this, &Tsampleedit1::pastecell1Click)},
                        {"resetto11", "reset to 1"},
                        {"resetto12", "reset to -1", ui::bind(this, &Tsampleedit1::resetto12Click)}});
  strainedit->SetPopupMenu(PopupMenu3);

  sameditor->OnKeyUp = ui::bind(this, &Tsampleedit1::sameditorKeyUp);
  substi1->OnKeyUp = ui::bind(this, &Tsampleedit1::substi1KeyUp);
  substi1->OnClick = ui::bind(this, &Tsampleedit1::substi1Click);
  strainedit->OnKeyUp = ui::bind(this, &Tsampleedit1::straineditKeyUp);
  cristaltype->OnClick = ui::bind(this, &Tsampleedit1::cristaltypeClick);
  BitBtn1->OnClick = ui::bind(this, &Tsampleedit1::BitBtn1Click);
  calc1->OnClick = ui::bind(this, &Tsampleedit1::calc1Click);
  Button2->OnClick = ui::bind(this, &Tsampleedit1::Button2Click);
  Button4->OnClick = ui::bind(this, &Tsampleedit1::Button4Click);
  Button3->OnClick = ui::bind(this, &Tsampleedit1::Button3Click);
  Button5->OnClick = ui::bind(this, &Tsampleedit1::Button5Click);
  Button6->OnClick = ui::bind(this, &Tsampleedit1::Button6Click);
  setcol->OnClick = ui::bind(this, &Tsampleedit1::setcolClick);
}

// Counts rows from row 1 until the first row whose column 3 is empty. Example: rows 1 to 3 filled
// and row 4 blank in column 3 gives 3. A gap therefore ends the recipe at that row.
void Tsampleedit1::count_cell_rows() {
  int r = 1;
  while (r < sameditor->RowCount() && !sameditor->Cells(3, r).empty()) ++r;
  n_cell_rows = r - 1;
}

// Counts strain rows the same way as count_cell_rows; straineditKeyUp fills blank cells with "1"
// so a started row is counted.
void Tsampleedit1::count_strain_rows() {
  int r = 1;
  while (r < strainedit->RowCount() && !strainedit->Cells(3, r).empty()) ++r;
  n_strain_rows = r - 1;
}

void Tsampleedit1::show_cell_count() { ncelshow->SetText(std::to_string(n_cell_rows)); }

// Scales the built-in lattice chosen in the radio group (index 0 when none is chosen) by the
// lattice constant and returns the z component. Callers treat a result that is not positive as a
// column with no atoms.
float Tsampleedit1::cell_ez() {
  const reticolo chosen = builtin_lattice(cristaltype->ItemIndex() < 0 ? 0 : cristaltype->ItemIndex());
  float v[3];
  chosen.scale_by_constants(v, real_or(para_a->Text(), lattice_field(), 0));
  return v[2];
}

// ---- grid editing ----

void Tsampleedit1::sameditorKeyUp(ui::Component*, unsigned short&, ui::ShiftState) {
  // Moves on after two characters, the length of an element symbol. Example: typing "Ga" in column
  // 0 moves to column 1. In the last column it adds a row to both the cell and strain grids and
  // goes to the start of the next row.
  const int col = sameditor->Col(), row = sameditor->Row();
  if (sameditor->Cells(col, row).size() >= 2) {
    if (col < sameditor->ColCount() - 1) {
      sameditor->SetCol(col + 1);
    } else {
      sameditor->SetRowCount(sameditor->RowCount() + 1);
      strainedit->SetRowCount(strainedit->RowCount() + 1);
      sameditor->SetCol(0);
      sameditor->SetRow(row + 1);
      count_cell_rows();
      show_cell_count();
    }
  }
  // The current row is passed as the row count, so the picture grows as rows are typed.
  draw_sample(sameditor->Row());
}

// Removes the cell row and closes the gap: the rows below move up (emptying it in place ended the
// recipe there and lost every layer below), and the substitution rules and strain rows follow their
// layers; the rules of the removed layer go with it.
void Tsampleedit1::Deletesub(ui::Component*) {
  const int row = sameditor->Row();
  // Row 0 is the header, so there is nothing to remove there.
  if (row < 1 || row >= sameditor->RowCount()) return;
  const int last = sameditor->RowCount() - 1;
  for (int r = row; r < last; ++r)
    for (int c = 0; c < sameditor->ColCount(); ++c) sameditor->SetCells(c, r, sameditor->Cells(c, r + 1));
  for (int c = 0; c < sameditor->ColCount(); ++c) sameditor->SetCells(c, last, "");
  // Grid row 1 holds layer 0, so the layer numbers in the rules are one less than the grid rows.
  const int removed_layer = row - 1;
  // deletesub1Click moves the following rules up into row i, so i only advances when no rule was
  // removed. Example: rules for layers 0, 2, 2, 5 with layer 2 removed leave rules for 0 and 4. A
  // layer that is refused reads as -1 and is left untouched.
  for (int i = 1; i <= n_rule_rows;) {
    const int layer = whole_or(substi1->Cells(0, i), layer_field(i), -1);
    if (layer == removed_layer) {
      substi1->SetRow(i);
      deletesub1Click(nullptr);
      continue;
    }
    if (layer > removed_layer) substi1->SetCells(0, i, std::to_string(layer - 1));
    ++i;
  }
  count_strain_rows();
  // The strain rows only move when the strain table reaches the removed layer.
  if (n_strain_rows >= row) {
    for (int r = row; r < n_strain_rows; ++r)
      for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, r, strainedit->Cells(c, r + 1));
    for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, n_strain_rows, "");
    count_strain_rows();
  }
  count_cell_rows();
  show_cell_count();
  draw_sample(n_cell_rows);
}

// The new empty row goes below the selected row at cur + 1, which is layer cur. Rules for layer
// cur and above therefore move down one layer: with cur 2, a rule for layer 2 becomes layer 3.
void Tsampleedit1::insertline1Click(ui::Component*) {
  const int cur = sameditor->Row();
  sameditor->SetRowCount(sameditor->RowCount() + 1);
  // Rows are copied from the bottom up, so each row is read before it is overwritten.
  for (int r = sameditor->RowCount() - 1; r > cur + 1; --r)
    for (int c = 0; c < sameditor->ColCount(); ++c) sameditor->SetCells(c, r, sameditor->Cells(c, r - 1));
  for (int i = 1; i <= n_rule_rows; ++i) {
    const int layer = whole_or(substi1->Cells(0, i), layer_field(i), -1);
    if (layer >= 0 && layer >= cur) substi1->SetCells(0, i, std::to_string(layer + 1));
  }
  // The strain rows belong to the layers as the cell rows do: those below move down with them, and
  // the new layer starts unstrained.
  count_strain_rows();
  if (n_strain_rows > cur) {
    strainedit->SetRowCount(std::max(strainedit->RowCount(), n_strain_rows + 2));
    for (int r = n_strain_rows + 1; r > cur + 1; --r)
      for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, r, strainedit->Cells(c, r - 1));
    // A factor of 1 in every column means the new layer is unstrained.
    for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, cur + 1, "1.0000");
    count_strain_rows();
  }
  for (int c = 0; c < sameditor->ColCount(); ++c) sameditor->SetCells(c, cur + 1, "");
  count_cell_rows();
  show_cell_count();
  draw_sample(n_cell_rows);
}

// Joins the selected row's cells with blanks and parses them into clip_cell. Paste line can then
// write that row into any row.
void Tsampleedit1::copycell1Click(ui::Component*) {
  std::string text;
  const int row = sameditor->Row();
  for (int c = 0; c < sameditor->ColCount(); ++c) text += sameditor->Cells(c, row) + " ";
  clip_cell.parse(text.c_str());
  count_cell_rows();
}

void Tsampleedit1::pastecell1Click(ui::Component*) {
  // Room for three characters per site plus a margin; n is capped at max_sites so the text fits.
  char text[3 * cella::max_sites + 8];
  const int n = std::min(n_site_columns, static_cast<int>(cella::max_sites));
  clip_cell.text(text, n);
  set_row(sameditor, sameditor->Row(), text);
  // One spare row is added after each paste, so a paste in the last row still leaves a row to type
  // in.
  sameditor->SetRowCount(sameditor->RowCount() + 1);
  count_cell_rows();
  show_cell_count();
  draw_sample(n_cell_rows);
}

// Repeats the first two sites along the row: column 2 takes column 0 and column 3 takes column 1.
// Example: "Ga As" becomes "Ga As Ga As" with four sites.
void Tsampleedit1::Fillline1Click(ui::Component*) {
  const int row = sameditor->Row();
  for (int c = 2; c < sameditor->ColCount(); ++c) sameditor->SetCells(c, row, sameditor->Cells(c % 2, row));
}

// Appends a rule for the selected cell: layer (row - 1), site (column), old occupancy 1 and new 0.
// The element is then typed in column 2.
void Tsampleedit1::partialoccupation1Click(ui::Component*) {
  const int r = n_rule_rows + 1;
  // Grows the grid first when row r would fall beyond the last row.
  if (substi1->RowCount() <= r) substi1->SetRowCount(r + 1);
  substi1->SetCells(0, r, std::to_string(sameditor->Row() - 1));
  substi1->SetCells(1, r, std::to_string(sameditor->Col()));
  substi1->SetCells(3, r, "1");
  substi1->SetCells(4, r, "0");
  ++n_rule_rows;
  substi1->SetRowCount(substi1->RowCount() + 1);
  nsubread->SetText(std::to_string(n_rule_rows));
}

// Moves the rules below the selected row up by one and clears the last rule row. Nothing happens
// when there are no rules.
void Tsampleedit1::deletesub1Click(ui::Component*) {
  if (n_rule_rows <= 0) return;
  const int cur = substi1->Row();
  for (int r = cur; r < n_rule_rows; ++r)
    for (int c = 0; c < substi1->ColCount(); ++c) substi1->SetCells(c, r, substi1->Cells(c, r + 1));
  for (int c = 0; c < substi1->ColCount(); ++c) substi1->SetCells(c, n_rule_rows, "");
  --n_rule_rows;
  nsubread->SetText(std::to_string(n_rule_rows));
}

void Tsampleedit1::substi1KeyUp(ui::Component*, unsigned short&, ui::ShiftState) {
  const int col = substi1->Col(), row = substi1->Row();
  // An element symbol of two characters moves the cursor to "old". A readable "old" fills "new"
  // with the rest of the site: 0.3 gives "0.700000".
  if (col == 2 && substi1->Cells(2, row).size() >= 2) {
    substi1->SetCol(3);
  } else if (col == 3) {
    std::string why;
    double old = 0;
    if (read_number(substi1->Cells(3, row), occupancy_field(row, "old"), old, why))
      substi1->SetCells(4, row, fmt("%f", 1 - old));
    substi1->SetRowCount(substi1->RowCount() + 1);
  }
}

// Selects the sameditor cell that the clicked rule names (grid row layer + 1). A rule whose layer
// or site is refused leaves the selection as it was.
void Tsampleedit1::substi1Click(ui::Component*) {
  const int row = substi1->Row();
  const int site = whole_or(substi1->Cells(1, row), site_field(row), -1);
  const int layer = whole_or(substi1->Cells(0, row), layer_field(row), -1);
  if (site >= 0 && layer >= 0) {
    sameditor->SetCol(site);
    sameditor->SetRow(layer + 1);
  }
  draw_sample(n_cell_rows);
}

// Fills the empty cells of the edited row with factor 1, so count_strain_rows counts the row.
void Tsampleedit1::straineditKeyUp(ui::Component*, unsigned short&, ui::ShiftState) {
  const int row = strainedit->Row();
  for (int c = 0; c < strainedit->ColCount(); ++c)
    if (strainedit->Cells(c, row).empty()) strainedit->SetCells(c, row, "1");
  count_strain_rows();
}

// Copies the selected factor into every column of its row.
void Tsampleedit1::uniformline1Click(ui::Component*) {
  const int row = strainedit->Row();
  const std::string v = strainedit->Cells(strainedit->Col(), row);
  for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, row, v);
  count_strain_rows();
}

// A negative factor means the strain is computed from the materials file (see fields_usable and
// calc).
void Tsampleedit1::resetto12Click(ui::Component*) {
  const int row = strainedit->Row();
  for (int c = 0; c < strainedit->ColCount(); ++c) strainedit->SetCells(c, row, "-1");
  count_strain_rows();
}

// The editor's own lattice copy drives the picture and the site count. The header row numbers the
// sites from 0.
void Tsampleedit1::cristaltypeClick(ui::Component*) {
  lattice.copy_from(builtin_lattice(cristaltype->ItemIndex() < 0 ? 0 : cristaltype->ItemIndex()));
  n_site_columns = lattice.n_sites();
  sameditor->SetColCount(n_site_columns);
  strainedit->SetColCount(n_site_columns);
  for (int c = 0; c < n_site_columns; ++c) {
    sameditor->SetCells(c, 0, std::to_string(c));
    strainedit->SetCells(c, 0, std::to_string(c));
  }
  draw_sample(n_cell_rows);
}

// ---- commands ----

bool Tsampleedit1::occupancy_fits(int i) {
  // m is the number of atoms in a column: the thickness divided by twice the cell height, rounded.
  // k is the number of host atoms, m × old rounded. The occupancy fits when old lies within 0.001
  // of k/m. Example: thickness 100 and ez 2.5 give m = 20. old 0.3 gives k = 6, which fits. old
  // 0.33 gives k = 7 and 0.35, which does not fit.
  const float ez = cell_ez();
  const double columns = ez > 0 ? real_or(samp_th->Text(), thickness_field(), 0) / (2 * ez) : 0;
  // The 1e9 bound and the clamp on old keep both rounded values within int range.
  const int m = std::isfinite(columns) && std::fabs(columns) < 1e9 ? static_cast<int>(std::lround(columns)) : 0;
  std::printf("n of atoms per column %d\n", m);
  const double old = real_or(substi1->Cells(3, i + 1), occupancy_field(i + 1, "old"), 0);
  const int k = std::isfinite(old) ? static_cast<int>(std::lround(m * std::clamp(old, -1.0, 2.0))) : 0;
  std::printf("n of atoms old per column %d\n", k);
  // A column of no atom gives no whole-atom occupancy: the user is asked.
  const double whole = m > 0 ? static_cast<double>(k) / m : 0;
  const double distance = std::fabs(old - whole);
  std::printf("occ_old-occ_new ||%f-%f||=%f", old, whole, distance);
  return m > 0 && distance <= 0.001;
}

// Every field, strain cell and substitution cell through the typed reader, by its label: the
// conversion builds its cell from these, and a lattice constant or thickness that is no number, 0 or
// negative would give a box of no size (or of no number) and replace the supercell by it.
bool Tsampleedit1::fields_usable() {
  double a = 0, t = 0, temperature = 0;
  if (!take_number(para_a->Text(), lattice_field(), a) || !take_number(samp_th->Text(), thickness_field(), t) ||
      !take_number(temp_set->Text(), temperature_field(), temperature))
    return false;
  count_cell_rows();
  count_strain_rows();
  // A strain factor multiplies the spacing of two planes: above 0 (at most 2), or negative for a
  // value computed from the materials.
  for (int k = 0; k < n_strain_rows; ++k)
    for (int l = 0; l < strainedit->ColCount(); ++l) {
      const std::string label = "cell distortion row " + std::to_string(k + 1) + " column " + std::to_string(l);
      double e = 0;
      // The range up to -1e6 lets negative factors through; 0 is caught separately because it
      // would collapse the planes.
      if (!take_number(strainedit->Cells(l, k + 1), float_field(label, -1e6, 2), e)) return false;
      if (e == 0) {
        refuse_number(label + ": 0 is no strain factor; give one above 0 and at most 2, or a negative one to compute it");
        return false;
      }
    }
  return rules_usable();
}

// Every substitution row through the typed reader, then as a rule: "Ok", "calc" and "create atomic
// grid" build their recipes from these rows.
bool Tsampleedit1::rules_usable() {
  count_cell_rows();
  for (int r = 1; r <= n_rule_rows; ++r) {
    int layer = 0, site = 0;
    float old = 0, now = 0;
    // Any cell that is refused stops the check; take_number states the reason under the field's
    // label.
    if (!take_number(substi1->Cells(0, r), layer_field(r), layer) ||
        !take_number(substi1->Cells(1, r), site_field(r), site) ||
        !take_number(substi1->Cells(3, r), occupancy_field(r, "old"), old) ||
        !take_number(substi1->Cells(4, r), occupancy_field(r, "new"), now))
      return false;
    // The substitute must be an element, on a site of the stack, with no more than one atom per site:
    // a rule without one would be stored broken and its recipe file could not be read back.
    const std::string fault =
        substitution_fault(substi1->Cells(2, r), layer, site, old, now, n_cell_rows, n_site_columns);
    if (!fault.empty()) {
      refuse_number("substitution row " + std::to_string(r) + ": " + fault);
      return false;
    }
  }
  return true;
}

void Tsampleedit1::BitBtn1Click(ui::Component*) {
  if (!fields_usable()) {
    // mrNone cancels the close that the Ok button's modal result would make, so every edit stays.
    SetModalResult(ui::mrNone);
    return;
  }
  // Cancel keeps the window open with every edit, as a refused field does.
  for (int i = 0; i < n_rule_rows; ++i)
    if (!occupancy_fits(i) &&
        Application.message_box("not allowed partial occupation. Continue anyway?", "guarda", ui::mbOkCancel) ==
            ui::mrCancel) {
      SetModalResult(ui::mrNone);
      return;
    }
  Sample_cl1& recipe = Form1->sample_recipe;
  count_cell_rows();
  for (int j = 0; j < n_cell_rows; ++j) {
    for (int k = 0; k < sameditor->ColCount(); ++k) {
      const std::string s = sameditor->Cells(k, j + 1);
      // An empty site is stored as "xx".
      recipe.set_site_element(s.empty() ? "xx" : s.c_str(), j, k);
    }
    std::printf("------> numero totale cell=%d\n\n", n_cell_rows);
  }
  recipe.truncate_cell_types(n_cell_rows);
  Param_cl& P = Form1->param_table;
  // The edits' texts are stored as typed, after fields_usable has accepted each of them.
  P.set_text(2, samp_th->Text().c_str());
  P.set_text(0, temp_set->Text().c_str());
  P.set_text(7, para_a->Text().c_str());
  count_strain_rows();
  recipe.set_n_substitutions(n_rule_rows);
  for (int k = 0; k < n_rule_rows; ++k) recipe.set_substitution_text(substi1->RowDelimited(k + 1, ',').c_str(), k);
  // The lattice is rebuilt from the built-in type. It gets one strain layer per strain row, and
  // extend_layers then brings the layer count up to the cell rows.
  recipe.lattice.copy_from(builtin_lattice(cristaltype->ItemIndex() < 0 ? 0 : cristaltype->ItemIndex()));
  recipe.lattice.reset_layers(n_strain_rows);
  for (int k = 0; k < n_strain_rows; ++k)
    for (int l = 0; l < strainedit->ColCount(); ++l)
      recipe.lattice.set_ezz(real_or(strainedit->Cells(l, k + 1), real_field("strain"), 1), k, l);  // read above
  recipe.lattice.extend_layers(n_cell_rows);
  for (int k = 0; k < n_strain_rows; ++k)
    for (int l = 0; l < strainedit->ColCount(); ++l)
      std::printf("------> xx=%d yy=%d val=%5.4f \n", k, l, recipe.lattice.ezz_at(k, l));
}

bool Tsampleedit1::prepare_temporary_recipe() {
  // Builds a copy of the edited recipe without touching the main window's recipe. The parameters
  // are copied too, with only the lattice constant taken from the edit.
  Sample_cl1 tmp;
  count_cell_rows();
  for (int j = 0; j < n_cell_rows; ++j)
    for (int k = 0; k < sameditor->ColCount(); ++k) {
      const std::string s = sameditor->Cells(k, j + 1);
      tmp.set_site_element(s.empty() ? "xx" : s.c_str(), j, k);
    }
  tmp.truncate_cell_types(n_cell_rows);
  Param_cl P;
  P.copy_values(Form1->param_table);
  P.set_text(7, para_a->Text().c_str());
  count_strain_rows();
  tmp.set_n_substitutions(n_rule_rows);
  for (int k = 0; k < n_rule_rows; ++k) tmp.set_substitution_text(substi1->RowDelimited(k + 1, ',').c_str(), k);
  tmp.lattice.copy_from(builtin_lattice(cristaltype->ItemIndex() < 0 ? 0 : cristaltype->ItemIndex()));
  tmp.lattice.reset_layers(n_strain_rows);
  for (int k = 0; k < n_strain_rows; ++k)
    for (int l = 0; l < tmp.lattice.n_sites(); ++l) tmp.lattice.set_ezz(-1, k, l);
  tmp.lattice.extend_layers(n_cell_rows);
  fs_load_sample(tmp, P, Form1->dw_table);
  // A layer whose strain is to be found needs its compounds from the materials file: without them
  // it would be shown (and built) unstrained.
  if (const std::string fault = fs_materials_fault(tmp.lattice.hexagonal_flag); !fault.empty()) {
    Application.message_box("The strain cannot be found: " + fault, "guarda", ui::mbOk);
    return false;
  }
  fs_prepare_materials(tmp, P, Form1->dw_table);
  return true;
}

void Tsampleedit1::calc1Click(ui::Component*) {
  // The rules are checked before building, because prepare_temporary_recipe stores them as they
  // are.
  if (!rules_usable()) return;
  if (!prepare_temporary_recipe()) return;
  const reticolo& fl = fs_lattice();
  for (int k = 0; k < n_strain_rows; ++k)
    for (int l = 0; l < strainedit->ColCount(); ++l) {
      std::printf("------> xx=%d yy=%d val=%5.4f \n", k, l, fl.ezz_at(k, l));
      // The computed factors replace the grid's factors, with four decimals.
      strainedit->SetCells(l, k + 1, fmt("%5.4f", fl.ezz_at(k, l)));
    }
}

void Tsampleedit1::Button5Click(ui::Component*) {
  // The corners of the grid, in cells.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ui::Edit* low[3] = {gridx0, gridy0, gridz0};
  ui::Edit* high[3] = {gridxf, gridyf, gridzf};
  const char* axes[3] = {"x", "y", "z"};
  // The six corners are read first; any value that is refused stops the command before a recipe is
  // built.
  for (int k = 0; k < 3; k++)
    if (!take_number(low[k]->Text(), float_field(std::string("grid ") + axes[k] + " from", -1e6, 1e6), lo[k]) ||
        !take_number(high[k]->Text(), float_field(std::string("grid ") + axes[k] + " to", -1e6, 1e6), hi[k]))
      return;
  if (!rules_usable()) return;
  if (!prepare_temporary_recipe()) return;
  // Each row is the axis order for one beam direction. With no direction selected, z (index 2)
  // gives the order 0, 1, 2.
  static const int by_direction[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};  // x, y, z
  const int d = direct_set->ItemIndex() < 0 ? 2 : direct_set->ItemIndex();
  if (write_position_grid("grid.txt", lo, hi, by_direction[d]) < 0)
    Application.message_box("grid.txt was not written: the corners give no cell or more than 10 million positions",
                            "guarda", ui::mbOk);
}

void Tsampleedit1::Button2Click(ui::Component*) {
  // Lines of the materials file that do not read are named; the others are used.
  if (materials.read_file("materiali_ext.txt") == -11)
    Application.message_box(materials.problems() + "\nThese lines were passed over", "guarda", ui::mbOk);
  // Only layer 0 is matched: the host A1 and the partner B1 are its first two sites.
  const std::string A1 = sameditor->Cells(0, 1), B1 = sameditor->Cells(1, 1);
  std::string A2, B2;
  // The concentrations are {A1 share, A2 share, B1 share, B2 share}. Without a rule they stay pure
  // A1 and B1.
  float conc[4] = {1, 0, 1, 0};
  for (int i = 1; i <= n_rule_rows; ++i) {
    int layer = 0, site = 0;
    float old = 0, now = 0;
    if (!take_number(substi1->Cells(0, i), layer_field(i), layer) ||
        !take_number(substi1->Cells(1, i), site_field(i), site))
      return;
    // Only rules for layer 0 on site 0 (host) or site 1 (partner) enter the mix.
    if (layer != 0 || site > 1) continue;
    if (!take_number(substi1->Cells(3, i), occupancy_field(i, "old"), old) ||
        !take_number(substi1->Cells(4, i), occupancy_field(i, "new"), now))
      return;
    (site == 0 ? A2 : B2) = substi1->Cells(2, i);
    conc[2 * site] = old;
    conc[2 * site + 1] = now;
  }
  const int type = cristaltype->ItemIndex() >= 2 ? 1 : 0;
  // Every compound that takes part in the mix must be in the materials file: one left out would
  // give a lattice constant of the others alone (or of none).
  const std::string hosts[2] = {A1, A2}, partners[2] = {B1, B2};
  // Each compound's weight is its host share times its partner share. Example: a site 0 rule "In
  // 0.8 0.2" over GaAs weighs GaAs 0.8 and InAs 0.2, so both compounds must be in the file.
  const double weight[2][2] = {{conc[2] * conc[0], conc[3] * conc[0]}, {conc[2] * conc[1], conc[3] * conc[1]}};
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      if (weight[a][b] != 0 && materials.find_pair(hosts[a].c_str(), partners[b].c_str(), type) < 0) {
        Application.message_box("match: the compound " + hosts[a] + partners[b] +
                                    " is not in the materials file; the lattice constant was not changed",
                                "guarda", ui::mbOk);
        return;
      }
  const matprop m = materials.mix(A1.c_str(), A2.c_str(), B1.c_str(), B2.c_str(), conc, type);
  para_a->SetText(fmt("%5.4f", m.lattice_a()));
}

// Extends the main window's recipe lattice to one layer per cell row and shows each layer's strain
// row. The grid grows to the layer count plus the header.
void Tsampleedit1::Button4Click(ui::Component*) {
  reticolo& L = Form1->sample_recipe.lattice;
  L.extend_layers(n_cell_rows);
  if (strainedit->RowCount() < L.n_layers() + 1) strainedit->SetRowCount(L.n_layers() + 1);
  char text[512];
  for (int layer = 0; layer < L.n_layers(); ++layer) {
    L.ezz_row_text(text, layer);
    set_row(strainedit, layer + 1, text);
  }
}

void Tsampleedit1::realocc1Click(ui::Component*) {
  const float ez = cell_ez();
  double thickness = 0;
  if (!take_number(samp_th->Text(), thickness_field(), thickness)) return;
  // The whole counts the build takes: the nearest whole number of cells, and of host atoms in them.
  const double cells = ez > 0 ? thickness / (2 * ez) : 0;
  const int m = std::isfinite(cells) && std::fabs(cells) < 1e9 ? static_cast<int>(std::lround(cells)) : 0;
  std::printf("n of atoms per column %d\n", m);
  if (m <= 0) {
    Application.message_box("The sample is too thin: no atom per column", "guarda", ui::mbOk);
    return;
  }
  const int row = substi1->Row();
  double old = 0;
  if (!take_number(substi1->Cells(3, row), occupancy_field(row, "old"), old)) return;
  // old is clamped to 0..1 here, so k stays between 0 and m and "new" never goes negative.
  const int k = static_cast<int>(std::lround(m * std::clamp(old, 0.0, 1.0)));
  std::printf("n of atoms old per column %d\n", k);
  const double f = static_cast<double>(k) / m;
  substi1->SetCells(3, row, value_text(f));
  substi1->SetCells(4, row, value_text(static_cast<double>(m - k) / m));
}

void Tsampleedit1::Button3Click(ui::Component*) {
  // Saves only when a picture exists; draw_sample sets one each time it runs.
  if (Imagine1->Picture()) Imagine1->Picture()->SaveToFile("sample.bmp");
}

void Tsampleedit1::Button6Click(ui::Component*) {
  std::printf("\n\n");
  materials.print();
}

void Tsampleedit1::setcolClick(ui::Component*) { ColorDialog1->Execute(); }

// ---- picture ----

void Tsampleedit1::set_element_colour(const std::string& s) {
  // The colour goes by the first two letters of the symbol. A symbol starting with N that matches
  // none of the pairs gets its own colour, and every other symbol is black.
  gfx::Canvas* c = Imagine1->Canvas();
  const std::string two = s.substr(0, 2);
  int colour = clBlack;
  if (two == "Ga") colour = clGreen;
  else if (two == "As") colour = clBlue;
  else if (two == "Si") colour = clRed;
  else if (two == "Zn") colour = clAqua;
  else if (two == "Se") colour = clYellow;
  else if (two == "In") colour = clLime;
  else if (two == "Al") colour = clGray;
  else if (!s.empty() && s[0] == 'N') colour = 255 + 65536 * 255;
  c->Brush.Color = colour;
}

// Draws the part of the 10-pixel disc at (x, y) from f1 to f2, given as fractions of a full turn.
void Tsampleedit1::sector(int x, int y, double f1, double f2) {
  const double two_pi = 2 * 3.141592653589793;
  // The ends are points 10 pixels out from the centre, which only give the direction. f = 0 gives
  // (x + 15, y + 5).
  if (!std::isfinite(f1) || !std::isfinite(f2)) return;  // an occupancy that is no number
  // The pie's ends are given as directions from the disc's centre (x + 5, y + 5).
  Imagine1->Canvas()->Pie(x, y, x + 10, y + 10, x + 5 + static_cast<int>(std::lround(10 * std::cos(two_pi * f1))),
                          y + 5 + static_cast<int>(std::lround(10 * std::sin(two_pi * f1))),
                          x + 5 + static_cast<int>(std::lround(10 * std::cos(two_pi * f2))),
                          y + 5 + static_cast<int>(std::lround(10 * std::sin(two_pi * f2))));
}

void Tsampleedit1::draw_sample(int rows) {
  // 50 pixels per row above three rows; otherwise a fixed 200.
  const int height = rows > 3 ? 50 * rows : 200;
  Imagine1->SetPicture(std::make_shared<gfx::Bitmap>(100, height));
  gfx::Canvas* c = Imagine1->Canvas();
  c->Brush.Style = gfx::bsSolid;
  c->Brush.Color = clWhite;
  c->FillRect({0, 0, 100, 200});
  c->Pen.Color = clBlack;
  // The z positions are accumulated before site_y reads them.
  lattice.accumulate_z();
  const int offset = static_cast<int>(disc_offset);
  // Each site is drawn at disc_offset times its cell position. site_top also adds disc_offset per
  // layer, so the layers stack downwards.
  auto site_left = [this](int j, int i) { return static_cast<int>(disc_offset * lattice.site_x(i, j)); };
  auto site_top = [this](int j, int i) {
    return static_cast<int>(disc_offset * lattice.site_y(i, j)) + static_cast<int>(disc_offset * i);
  };
  for (int i = 0; i < n_cell_rows; ++i)
    for (int j = 0; j < sameditor->ColCount() && j < lattice.n_sites(); ++j) {
      set_element_colour(sameditor->Cells(j, i + 1));
      const int x = site_left(j, i), y = site_top(j, i);
      c->Ellipse(x, y, x + 10, y + 10);
      // Each site is drawn twice, the second disc disc_offset to the right.
      c->Ellipse(x + offset, y, x + offset + 10, y + 10);
    }
  for (int r = 1; r <= n_rule_rows; ++r) {
    // A row with a cell that is refused is not drawn (Ok names it).
    const int layer = whole_or(substi1->Cells(0, r), layer_field(r), -1);
    const int site = whole_or(substi1->Cells(1, r), site_field(r), -1);
    // NaN makes the tests below false, so an occupancy that is refused draws no sector.
    const double old = real_or(substi1->Cells(3, r), occupancy_field(r, "old"), NAN);
    const double now = real_or(substi1->Cells(4, r), occupancy_field(r, "new"), NAN);
    if (layer < 0 || site < 0) continue;
    const int x = site_left(site, layer), y = site_top(site, layer);
    // The substitute's share from angle 0, the empty share (1 - old - new) white up to the full turn;
    // a share of 0 draws nothing (a pie whose ends meet is the whole disc).
    set_element_colour(substi1->Cells(2, r));
    if (now > 0) {
      sector(x, y, 0, now);
      sector(x + offset, y, 0, now);
    }
    // Example: old 0.5 and new 0.3 leave 0.2 empty, drawn white from 0.8 of the turn to the full
    // turn.
    const double v = 1 - old - now;
    if (v > 1e-6) {
      c->Brush.Color = clWhite;
      sector(x, y, 1 - v, 1);
      sector(x + offset, y, 1 - v, 1);
    }
  }
  // Tells the image that its canvas was drawn on.
  Imagine1->picture_changed();
}
