// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-menu openers of the strain tool windows: one window of each kind, brought to the front
// while open.
#include "mainwindow/form1.h"
#include "mainwindow/tool_window.h"
#include "strain/windows/elastic_control.h"
#include "strain/windows/fe_ms_form.h"
#include "strain/windows/hw_window.h"

void TForm1::elasticityClick(ui::Component*) { open_tool_window(ela_win, closed_elastic); }
void TForm1::HWdriver1Click(ui::Component*) { open_tool_window(HWwin, closed_hw); }
void TForm1::FEMS2Click(ui::Component*) { open_tool_window(FEMS, closed_fems); }
