// SPDX-License-Identifier: GPL-3.0-or-later
// The spacing window: the full reflection list of the unit cell, its text copy and ring curves.
#include "sample/windows/spacing_man.h"

#include <cstdio>

#include "foundation/beam_energy.h"
#include "foundation/value_text.h"
#include "foundation/scattering.h"
#include "mainwindow/form1.h"
#include "platform/ui/clipboard.h"

Tspacing_man* spacing_man = nullptr;

bool scattering_table_ready() {
  if (ReadfeTable() >= 0) return true;
  Application.message_box("fparams.dat not found: structure factors cannot be computed", "guarda", ui::mbOk);
  return false;
}

Tspacing_man::Tspacing_man(ui::Component* owner) : ui::Form(owner) {
  SetName("spacing_man");
  // The client area holds the table and the button row beneath it with a margin.
  SetClientWidth(420);
  SetClientHeight(395);
  Refl_list = ui::make<ui::StringGrid>(this, this, "Refl_list", 8, 8, 404, 300);
  Refl_list->SetColCount(6);
  Refl_list->SetRowCount(2);
  Refl_list->SetFixedRows(1);
  Refl_list->SetFixedCols(0);
  Refl_list->SetDefaultColWidth(64);
  Refl_list->SetDefaultRowHeight(18);
  forbidden = ui::make<ui::CheckBox>(this, this, "forbidden", 8, 316, 200, 17);
  forbidden->SetCaption("Show kinematically forbidden");
  ext_len = ui::make<ui::CheckBox>(this, this, "ext_len", 8, 336, 200, 17);
  ext_len->SetCaption("Show extintion lenghts");
  BitBtn1 = ui::make<ui::Button>(this, this, "BitBtn1", 8, 360, 75, 25);
  BitBtn1->SetCaption("Show");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 96, 360, 75, 25);
  Button1->SetCaption("Copy");
  Button2 = ui::make<ui::Button>(this, this, "Button2", 184, 360, 110, 25);
  Button2->SetCaption("diff_rings (prof)");
  BitBtn1->OnClick = ui::bind(this, &Tspacing_man::BitBtn1Click);
  Button1->OnClick = ui::bind(this, &Tspacing_man::Button1Click);
  Button2->OnClick = ui::bind(this, &Tspacing_man::Button2Click);
  OnClose = ui::bind(this, &Tspacing_man::FormClose);

  Refl_list->SetRowDelimited(0, "h k l d_spacing F MU");
  SetCaption(Form1->crystal_cell.file_name);
}

namespace {
// A cell without atoms (one read from a file whose generator was cancelled) has no reflections
// to list: said.
bool cell_has_atoms(const unitcell_cl& cell) {
  if (cell.n_atoms > 0 && !cell.atoms.empty()) return true;
  ::Application.message_box("The cell holds no atoms: create it in Sample > Unit_cell_gen first", "guarda", ui::mbOk);
  return false;
}
}  // namespace

void Tspacing_man::BitBtn1Click(ui::Component*) {
  if (!scattering_table_ready()) return;
  unitcell_cl& cell = Form1->crystal_cell;
  if (!cell_has_atoms(cell)) return;
  // Extinction lengths are for the table's beam energy (slot 18).
  if (ext_len->Checked() && !beam_wavelength(Form1->param_table.get(18), "Windows > Spacing", cell.beam_lambda)) return;
  if (!cell.make_reflections(forbidden->Checked())) return;
  fill_table();
}

// The table shows the list just made, row by row under the header.
void Tspacing_man::fill_table() {
  const unitcell_cl& cell = Form1->crystal_cell;
  const int n = static_cast<int>(cell.refls.size());
  // An empty list keeps one blank row under the header.
  Refl_list->SetRowCount(n + 1 > 2 ? n + 1 : 2);
  if (n == 0)
    for (int c = 0; c < 6; ++c) Refl_list->SetCells(c, 1, "");
  const bool show_ext = ext_len->Checked();
  for (int p = 0; p < n; ++p) {
    const refl& r = cell.refls[static_cast<size_t>(p)];
    Refl_list->SetCells(0, p + 1, std::to_string(r.h));
    Refl_list->SetCells(1, p + 1, std::to_string(r.k));
    Refl_list->SetCells(2, p + 1, std::to_string(r.l));
    Refl_list->SetCells(3, p + 1, value_text(r.d_spacing));
    Refl_list->SetCells(4, p + 1, value_text(show_ext ? r.ext_len : r.f_sq));
    Refl_list->SetCells(5, p + 1, std::to_string(r.mu));
  }
  Refl_list->SetRowDelimited(0, show_ext ? "h k l d_spacing ext_len MU" : "h k l d_spacing F MU");
}

// Rows of h, k, l and d ("," "," tab tab after them), joined by " \n", the last without a line end.
void Tspacing_man::Button1Click(ui::Component*) {
  static const char* const sep[4] = {",", ",", "\t", "\t"};
  std::string text;
  for (int r = 0; r < Refl_list->RowCount(); ++r) {
    if (r > 0) text += " \n";
    for (int c = 0; c < 4; ++c) text += Refl_list->Cells(c, r) + sep[c];
  }
  ui::clipboard().set_text(text);
}

void Tspacing_man::Button2Click(ui::Component*) {
  if (!scattering_table_ready()) return;
  unitcell_cl& cell = Form1->crystal_cell;
  if (!cell_has_atoms(cell)) return;
  if (ext_len->Checked() && !beam_wavelength(Form1->param_table.get(18), "Windows > Spacing", cell.beam_lambda)) return;
  if (!cell.make_reflections(forbidden->Checked())) return;
  // The table shows the list the curves are made of (a row count alone left rows blank or stale).
  fill_table();
  profili plain, weighted;
  // Windows of 0.01 1/A every 0.005 1/A, each plotted at its centre: a reflection shows in the two
  // windows that hold it, at points either side of its 1/d.
  for (double s = 0; s < 2; s += 0.005) {
    double y1 = 0, y2 = 0;
    for (const refl& r : cell.refls) {
      const double q = 1.0 / r.d_spacing;
      // Every reflection of the window adds to it.
      if (q > s && q < s + 0.01) {
        y1 += r.f_sq;
        y2 += r.mu * r.f_sq;
      }
    }
    plain.add_point(s + 0.005, y1);
    weighted.add_point(s + 0.005, y2);
  }
  plain.set_axis_names(" spacing (A^-1)", plain.get_y_label());
  weighted.set_axis_names(" spacing (A^-1)", weighted.get_y_label());
  plain.set_name("Diffracion");
  weighted.set_name("Diffracion (mu)");
  Form1->profiles.add(plain);
  Form1->profiles.add(weighted);
}

void Tspacing_man::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_spacing = 1; }
