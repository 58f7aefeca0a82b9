// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tool bar: one row of short-captioned buttons with their hints. The commands
// behind each button are wired by the part of the program they belong to (wire_tool_button);
// until then a button stays disabled.
#include <cstdio>
#include <utility>

#include "mainwindow/form1.h"

namespace {

struct tool_button_row {
  int number;
  const char* caption;  // null for a separator
  const char* hint;
};

// In bar order; numbers absent from the table are separators.
constexpr tool_button_row tool_button_rows[] = {
    {2, "prof", "line profile|double click the start and the end of the line"},
    {3, "peak", "peak read-out|double click a peak"},
    {1, "max", "find maxima (r=optimum shift=clear)"},
    {5, "fit", "stretch the view"},
    {6, "eq", "eq AUTO/FULL  (r= numerical)"},
    {7, "log", "logarithmic"},
    {4, nullptr, nullptr},
    {9, "re", "real part"},
    {10, "im", "imaginary part"},
    {11, "mod", "modulus"},
    {12, "ph", "phase"},
    {26, "int", "intensity"},
    {30, "m+ph", "modulus coloured by phase"},
    {8, nullptr, nullptr},
    {14, "col", "BW/COL (r= sel scale)  "},
    {21, "cs", "colour scale"},
    {15, "swap", "swap quad (r=real swap)"},
    {16, "bar", "scale bar"},
    {17, "roi", "region frame"},
    {13, nullptr, nullptr},
    {18, "FFT", "FFT (r=diffractogram)"},
    {20, "spot", "spot filter in the region (r=radius from its distance)"},
    {23, "rot", "rotate"},
    {24, "wien", "wien filter (r=optimized)"},
    {25, "ctf", "Fit amorphigrm"},
    {31, "dec", "probe deconvolution"},
    {19, nullptr, nullptr},
    {28, "crop", "crop to the selection"},
    {29, "grid", "lattice grid"},
    {22, nullptr, nullptr},
    {27, nullptr, nullptr},
};

}  // namespace

void TForm1::build_tool_bar() {
  ToolBar1->SetShowCaptions(true);
  for (ui::ToolButton*& b : tool_buttons) b = nullptr;
  int left = 0;
  for (const tool_button_row& row : tool_button_rows) {
    char name[16];
    std::snprintf(name, sizeof name, "ToolButton%d", row.number);
    const int width = row.caption == nullptr ? 8 : 38;
    auto* button = ui::make<ui::ToolButton>(this, ToolBar1, name, left, 2, width, 25);
    left += width;
    tool_buttons[row.number] = button;
    if (row.caption == nullptr) {
      button->SetStyle(ui::tbsSeparator);
      continue;
    }
    button->SetCaption(row.caption);
    if (row.hint[0] != '\0') {
      button->SetHint(row.hint);
      button->SetShowHint(true);
    }
    button->SetEnabled(false);
  }
  wire_tool_button(2, ui::bind(this, &TForm1::ToolButton2Click));
  wire_tool_button(3, ui::bind(this, &TForm1::ToolButton3Click));
  wire_display_buttons();
  wire_fourier_buttons();
  wire_transform_buttons();
  wire_probe_ctf_controls();
}

void TForm1::wire_tool_button(int number, ui::NotifyEvent click) {
  if (number < 1 || number >= tool_button_count || tool_buttons[number] == nullptr) return;
  tool_buttons[number]->OnClick = std::move(click);
  tool_buttons[number]->SetEnabled(true);
}

// Line profile: the next two double clicks on a view give its start and end.
void TForm1::ToolButton2Click(ui::Component* Sender) {
  (void)Sender;
  pick_mode = 0;
}

// Peak read-out at the next double click on the first view.
void TForm1::ToolButton3Click(ui::Component* Sender) {
  (void)Sender;
  pick_mode = 20;
}
