// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Sample menu: the rows of the sample windows and their handlers.
#include "mainwindow/form1.h"
#include "sample/windows/slic_gen.h"

std::vector<ui::MenuRow> TForm1::sample_menu_rows() {
  return {{"slicegen1", "slice_gen", ui::bind(this, &TForm1::slicegen1Click)}};
}

// "slice_gen" waits for a cell or sample to be read.
void TForm1::disable_sample_menu_items() {
  if (ui::MenuItem* item = MainMenu1->find_item("slicegen1")) item->SetEnabled(false);
}

// Sample > slice_gen: a new slice generator, run modally; it writes back itself on Ok.
void TForm1::slicegen1Click(ui::Component*) {
  slic_gen = new Tslic_gen(&::Application);
  slic_gen->ShowModal();
}
