// SPDX-License-Identifier: GPL-3.0-or-later
// The EDX line picker. It works on the most recent workbench window (profchooser): its line table
// holds the map from the picker's lines to table rows, which "Del" and "Clear" keep in step.
#include "profiletools/atomform.h"

#include <cstdio>
#include <string>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/ui/application.h"
#include "profiletools/profchooser.h"
#include "sample/element_table.h"

// Places the picker's controls at fixed positions and binds each button to its handler. The symbol
// field starts with "C" and the check list starts empty.
TAtomform::TAtomform(ui::Component* owner) : ui::Form(owner) {
  SetName("Atomform");
  SetCaption("Atomlist");
  SetBounds(Left(), Top(), 302, 429);
  lista1 = ui::make<ui::CheckListBox>(this, this, "lista1", 8, 8, 177, 377);
  atomp = ui::make<ui::Edit>(this, this, "atomp", 196, 8, 89, 21);
  atomp->SetText("C");
  BitBtn1 = ui::make<ui::BitBtn>(this, this, "BitBtn1", 196, 40, 89, 25);
  BitBtn1->SetCaption("Add");
  Button2 = ui::make<ui::Button>(this, this, "Button2", 196, 72, 89, 25);
  Button2->SetCaption("Del");
  Clear = ui::make<ui::Button>(this, this, "Clear", 196, 104, 89, 25);
  Clear->SetCaption("Clear");
  Select = ui::make<ui::Button>(this, this, "Select", 196, 152, 89, 25);
  Select->SetCaption("Select");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 196, 184, 89, 25);
  Button1->SetCaption("fit");
  BitBtn1->OnClick = ui::bind(this, &TAtomform::BitBtn1Click);
  Button2->OnClick = ui::bind(this, &TAtomform::Button2Click);
  Clear->OnClick = ui::bind(this, &TAtomform::ClearClick);
  Select->OnClick = ui::bind(this, &TAtomform::SelectClick);
  Button1->OnClick = ui::bind(this, &TAtomform::Button1Click);
}

void TAtomform::BitBtn1Click(ui::Component*) {
  // A result of 0 means the typed text names no element; nothing is added then.
  const int z = z_from_typed_symbol(atomp->Text());
  if (z == 0) {
    ::Application.message_box("\"" + atomp->Text() + "\" is no element symbol: no line added", "guarda", ui::mbOk);
    return;
  }
  char symbol_text[3];
  symbol_from_z(z, symbol_text);
  const std::string symbol = symbol_text;
  // The count comes from the picker's own table, lines. The rows are recorded in the workbench
  // table.
  const int n = lines.count_lines(z);
  if (n == 0) {
    ::Application.message_box("the EDX line table holds no line of " + symbol + ": no line added", "guarda", ui::mbOk);
    return;
  }
  // A line is listed once: two rows of one table line would each set its selection, and the
  // last listed would win over the one the user checked.
  std::string already;
  for (int k = 0; k < n; ++k) {
    const EDXpk line = lines.get_line(z, k);
    char text[160];
    // The list text is also the key for the duplicate test below, so two lines are equal only when
    // symbol, line letter, row and energy (to one decimal) all match.
    std::snprintf(text, sizeof text, "%s %c (%d %5.1lf)", symbol.c_str(), line.line, line.row, line.energy);
    bool listed = false;
    for (int i = 0; i < lista1->Count() && !listed; ++i) listed = lista1->Items()[i] == text;
    if (listed) {
      already += (already.empty() ? "" : ", ") + std::string(text);
      continue;
    }
    std::printf("%s %c %d\n", symbol.c_str(), line.line, k);
    lista1->Items().Add(text);
    // The map key Count() is read after Add, so it is the new item's 1-based position; SelectClick
    // and Button2Click look rows up with the same i + 1.
    if (profchooser != nullptr) profchooser->edx_lines.set_line_row(z, k, lista1->Count());
  }
  if (!already.empty())
    ::Application.message_box("already listed, not added again: " + already, "guarda", ui::mbOk);
}

void TAtomform::ClearClick(ui::Component*) {
  lista1->Items().Clear();
  if (profchooser == nullptr) return;
  profchooser->edx_lines.clear_map();
  // Series 0 of the workbench chart holds the line markers, so they are cleared along with the
  // list and the map.
  if (chart::Series* markers = profchooser->chart->SeriesAt(0)) markers->Clear();
  profchooser->graf1->chart_changed();
}

void TAtomform::SelectClick(ui::Component*) {
  if (profchooser == nullptr) return;
  Tprofchooser& w = *profchooser;
  chart::Series* markers = w.chart->SeriesAt(0);
  if (markers != nullptr) markers->Clear();
  proflist& list = w.shared_list();
  // The spectrum is the workbench profile at index arg1, used only when that index lies inside the
  // shared list. Otherwise markers are cleared but not placed again.
  const profili* spectrum = w.arg1 >= 0 && w.arg1 < list.get_count() ? &list.get_item(w.arg1) : nullptr;
  for (int i = 0; i < lista1->Count(); ++i) {
    // List item i has map key i + 1. Row 0 is what unmapped keys resolve to.
    const int r = w.edx_lines.mapped_row(i + 1);
    EDXpk& line = w.edx_lines.pk[r];
    // The placeholder row stands for unmapped lines; it never takes part in the composition.
    if (r != 0) line.selected = lista1->Checked(i) ? 1 : 0;
    std::printf("peak %d %g %d\n", i, line.energy, line.selected);
    // A marker sits at the line energy, at the height of the spectrum point that find_index
    // returns for it. Lines with no positive energy, disabled lines, or an empty spectrum get no
    // marker.
    if (line.energy > 0 && line.enabled && markers != nullptr && spectrum != nullptr && spectrum->get_len() > 0) {
      const int at = spectrum->find_index(line.energy);
      markers->AddXY(line.energy, spectrum->get_y(at), "", 1);
    }
  }
  w.graf1->chart_changed();
}

void TAtomform::Button1Click(ui::Component*) {
  if (profchooser != nullptr) profchooser->Button1Click(this);
}

void TAtomform::Button2Click(ui::Component*) {
  const int i = lista1->ItemIndex();
  if (i < 0) return;
  lista1->DeleteItem(i);
  // The map entry goes with the deleted item under the same 1-based key.
  if (profchooser != nullptr) profchooser->edx_lines.remove_mapped(i + 1);
}
