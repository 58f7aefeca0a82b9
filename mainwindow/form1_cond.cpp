// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > beam/det: the microscope conditions window.
#include "mainwindow/form1.h"
#include "simulation/windows/cond_form.h"

std::vector<ui::MenuRow> TForm1::cond_menu_rows() {
  return {{"beamdet", "beam/det", ui::bind(this, &TForm1::beamdetClick)}};
}

// A new window each time, kept in `cond` and owned by the application object.
void TForm1::beamdetClick(ui::Component*) {
  cond = new Tcond(&::Application);
  cond->ShowModal();
}
