// SPDX-License-Identifier: GPL-3.0-or-later
// The display buttons of the tool bar (how arg1 is shown), the colour-scale window opener, and the
// Extra menu's HELP and About.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/build_info.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/render.h"
#include "mainwindow/aboutmask.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/tool_window.h"

// Each listed index gets its click handler; buttons 6 and 14 also get a mouse-down handler, whose
// right-button paths open the manual display window and the colour-scale window.
void TForm1::wire_display_buttons() {
  wire_tool_button(5, ui::bind(this, &TForm1::ToolButton5Click));
  wire_tool_button(6, ui::bind(this, &TForm1::ToolButton6Click));
  wire_tool_button(7, ui::bind(this, &TForm1::ToolButton7Click));
  wire_tool_button(9, ui::bind(this, &TForm1::ToolButton9Click));
  wire_tool_button(10, ui::bind(this, &TForm1::ToolButton10Click));
  wire_tool_button(11, ui::bind(this, &TForm1::ToolButton11Click));
  wire_tool_button(12, ui::bind(this, &TForm1::ToolButton12Click));
  wire_tool_button(26, ui::bind(this, &TForm1::ToolButton26Click));
  wire_tool_button(30, ui::bind(this, &TForm1::ToolButton30Click));
  wire_tool_button(14, ui::bind(this, &TForm1::ToolButton14Click));
  wire_tool_button(15, ui::bind(this, &TForm1::ToolButton15Click));
  wire_tool_button(16, ui::bind(this, &TForm1::ToolButton16Click));
  wire_tool_button(17, ui::bind(this, &TForm1::ToolButton17Click));
  wire_tool_button(21, ui::bind(this, &TForm1::ToolButton21Click));
  tool_buttons[6]->OnMouseDown = ui::bind(this, &TForm1::ToolButton6MouseDown);
  tool_buttons[14]->OnMouseDown = ui::bind(this, &TForm1::ToolButton14MouseDown);
}

void TForm1::ToolButton5Click(ui::Component*) { immago1->SetStretch(!immago1->Stretch()); }

// Toggles automatic contrast on arg1, then redraws it before the status and the plot are
// refreshed, so both show the new display window.
void TForm1::ToolButton6Click(ui::Component*) {
  archive.get_arg(1).toggle_contrast_auto();
  archive.draw_arg1();
  update_status();
  refresh_plot();
}

// Right button: a manual display window, offered from the current one.
void TForm1::ToolButton6MouseDown(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button != ui::mbRight) return;
  immagini& image = archive.get_arg(1);
  // The dialog is also kept in quest_form; it is released at the end on every path, Cancel
  // included.
  auto* dialog = new Tquest_form(&::Application);
  quest_form = dialog;
  dialog->question1->SetCaption("min");
  dialog->question2->SetCaption("max");
  // The fields start at the current display window, so pressing OK unchanged keeps it.
  dialog->answer1->SetText(value_text(image.window_low));
  dialog->answer2->SetText(value_text(image.window_high));
  if (dialog->ShowModal() == ui::mrOk) {
    float low = 0, high = 0;
    // If either field fails to parse, nothing is set. Otherwise low must be strictly below high:
    // min 5 and max 5 are refused, and the negated comparison also refuses a NaN in either field.
    if (!take_number(dialog->answer1->Text(), float_field("min"), low) ||
        !take_number(dialog->answer2->Text(), float_field("max"), high)) {
    } else if (!(low < high))
      Application.message_box("min must be below max: the display window is unchanged", "guarda", ui::mbOk);
    else
      image.set_contrast_window(low, high);
  }
  // The redraw and status update follow on every path, so the display matches the window even when
  // nothing changed.
  dialog->Release();
  archive.draw_arg1();
  update_status();
}

// Toggles the logarithmic display of arg1 and refreshes the status, the picture and the plot.
void TForm1::ToolButton7Click(ui::Component*) {
  archive.get_arg(1).toggle_log();
  update_status();
  archive.draw_arg1();
  refresh_plot();
}

namespace {
// Sets arg1's phase_colour before choosing the component, then redraws. Buttons 9, 10, 11, 12 and
// 26 pick components 0 to 4 with phase colour 0; button 30 picks component 2 with phase colour 1.
void show_component(TForm1& form, int phase_colour, int component) {
  immagini& image = form.archive.get_arg(1);
  image.phase_colour = phase_colour;
  image.set_component(component);
  form.archive.draw_arg1();
  form.update_status();
  form.refresh_plot();
}
}  // namespace

void TForm1::ToolButton9Click(ui::Component*) { show_component(*this, 0, 0); }
void TForm1::ToolButton10Click(ui::Component*) { show_component(*this, 0, 1); }
void TForm1::ToolButton11Click(ui::Component*) { show_component(*this, 0, 2); }
void TForm1::ToolButton12Click(ui::Component*) { show_component(*this, 0, 3); }
void TForm1::ToolButton26Click(ui::Component*) { show_component(*this, 0, 4); }
void TForm1::ToolButton30Click(ui::Component*) { show_component(*this, 1, 2); }

// The colour map is rebuilt from the palette options after the toggle, so the redraw uses the map
// just chosen.
void TForm1::ToolButton14Click(ui::Component*) {
  archive.get_arg(1).toggle_colour_map();
  build_colour_map(options().palette_variant, options().colour_palette);
  archive.draw_arg1();
}

// Right button: the colour-scale window.
void TForm1::ToolButton14MouseDown(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  // Other buttons do nothing here; the right button opens the scale at 256 x 256.
  if (Button == ui::mbRight) show_colour_scale(256, 256);
}

void TForm1::show_colour_scale(int width, int height) {
  // The factory captures the size and renders the strip into imasc when it builds a window; Show
  // is then called each time, so an open window is brought up.
  open_tool_window(colosc, closed_colour_scale, [width, height] {
    auto* window = new Tcolosc(&::Application);
    window->strip.render(window->imasc, width, height);
    return window;
  });
  colosc->Show();
}

void TForm1::ToolButton15Click(ui::Component*) {
  archive.get_arg(1).toggle_centred();
  archive.draw_arg1();
  update_status();
}

// Toggles the scale bar, forces the region frame on and redraws through redraw_view1 rather than
// the status path.
void TForm1::ToolButton16Click(ui::Component*) {
  immagini& image = archive.get_arg(1);
  image.toggle_scale_bar(0);
  image.show_roi(1);
  archive.draw_arg1();
  redraw_view1();
}

void TForm1::ToolButton17Click(ui::Component*) {
  // -1 toggles the frame flag, as Edit > copy image also uses it.
  archive.get_arg(1).show_roi(-1);
  archive.draw_arg1();
  update_status();
  refresh_plot();
}

void TForm1::ToolButton21Click(ui::Component*) {
  // The options first: the scale is placed with the label count and size it is drawn with (placed
  // with the start-up count, the power of ten fell outside the picture).
  set_colour_scale_option(options().colorscal, 3);
  set_colour_scale_option(options().ndig, 0);
  set_colour_scale_option(options().expnot, 1);
  set_colour_scale_option(options().percnot, 2);
  set_colour_scale_option(options().csize, 4);
  // The toggle comes after the five options are set, so a scale turned on is placed with them.
  archive.get_arg(1).toggle_colour_scale();
  archive.draw_arg1();
}

// ---------------------------------------------------------------- Extra > HELP, About

std::vector<ui::MenuRow> TForm1::help_about_rows() {
  return {{"HELP1", "HELP", ui::bind(this, &TForm1::HELP1Click)},
          {"About1", "About", ui::bind(this, &TForm1::About1Click)}};
}

void TForm1::HELP1Click(ui::Component*) { open_project_page(); }

// debug_build_flag runs before the modal show; after Release the pointer is cleared so no stale
// window is left in aboutmask.
void TForm1::About1Click(ui::Component*) {
  aboutmask = new Taboutmask(&::Application);
  debug_build_flag();
  aboutmask->ShowModal();
  aboutmask->Release();
  aboutmask = nullptr;
}
