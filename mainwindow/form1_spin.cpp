// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the spin window from the Special and Operations menus.
#include "mainwindow/form1.h"
#include "mainwindow/tool_window.h"
#include "strain/windows/spin_form.h"

// Special > Spinsim
void TForm1::Spinsim1Click(ui::Component*) { open_tool_window(spinform, closed_spin); }

// Operations > Spin > Spinmenu: the same window.
void TForm1::Spinmenu1Click(ui::Component* Sender) { Spinsim1Click(Sender); }
