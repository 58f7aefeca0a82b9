// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-scale window: palette, order, phase scheme and mask buttons, and the strip of levels.
#include "mainwindow/colour_scale_window.h"

#include <initializer_list>

#include "image/render.h"
#include "mainwindow/form1.h"

Tcolosc* colosc = nullptr;

Tcolosc::Tcolosc(ui::Component* owner) : ui::Form(owner) {
  SetName("colosc");
  SetCaption("colosc");
  SetBounds(Left(), Top(), 408, 250);
  // Fills the strip once here; Button3Click only recolours and draws it.
  strip.make_ramp(255);

  // The strip is drawn at this control's size on every plot.
  imasc = ui::make<ui::Image>(this, this, "imasc", 8, 8, 256, 33);
  auto button = [this](const char* name, const char* caption, int left, int top, int width) {
    auto* b = ui::make<ui::Button>(this, this, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };
  Button3 = button("Button3", "plot", 272, 8, 50);
  Button4 = button("Button4", "<", 326, 8, 25);
  Button5 = button("Button5", ">", 355, 8, 25);
  Button1 = button("Button1", "RGB", 8, 48, 72);
  Button2 = button("Button2", "Fire/Ice", 84, 48, 72);
  BitBtn1 = ui::make<ui::BitBtn>(this, this, "BitBtn1", 160, 48, 72, 25);
  BitBtn1->SetCaption("Discrete");
  Button6 = button("Button6", "Red-green", 236, 48, 72);
  Button9 = button("Button9", "Temp", 312, 48, 72);
  Button10 = button("Button10", "grey", 8, 78, 72);
  Button11 = button("Button11", "HotRust", 84, 78, 72);
  Button12 = button("Button12", "Violet", 160, 78, 72);
  Button13 = button("Button13", "Rainbow", 236, 78, 72);
  Button14 = button("Button14", "orangeblu", 312, 78, 72);
  Button7 = button("Button7", "I", 272, 108, 25);
  Button8 = button("Button8", "_", 301, 108, 25);
  setmaskcol = ui::make<ui::CheckBox>(this, this, "setmaskcol", 8, 112, 80, 17);
  setmaskcol->SetCaption("White on");
  // Shows whether white is on now (set before the click handler is bound, so showing stores nothing).
  setmaskcol->SetChecked(get_mask_white() == 1);
  CheckBox1 = ui::make<ui::CheckBox>(this, this, "CheckBox1", 92, 112, 84, 17);
  CheckBox1->SetCaption("discretize");
  MaskEdit1 = ui::make<ui::MaskEdit>(this, this, "MaskEdit1", 180, 110, 40, 21);
  MaskEdit1->SetText("0");
  CSpinEdit1 = ui::make<ui::SpinEdit>(this, this, "CSpinEdit1", 224, 110, 44, 22);
  // Nothing responds to these three: shown greyed.
  for (ui::Control* c : std::initializer_list<ui::Control*>{CheckBox1, MaskEdit1, CSpinEdit1}) c->SetEnabled(false);
  Label1 = ui::make<ui::Label>(this, this, "Label1", 8, 144, 60, 17);
  Label1->SetCaption("Complex");
  // The phase buttons below only pass their scheme number to the renderer; no redraw follows here.
  Button16 = button("Button16", "edgy", 8, 164, 72);
  Button15 = button("Button15", "smooth", 84, 164, 72);
  Button17 = button("Button17", "smooth_rot", 160, 164, 72);
  Button18 = button("Button18", "smooth_rot", 236, 164, 72);
  Button19 = button("Button19", "smooth_rot", 312, 164, 72);

  // Every palette button and ">" end in Button3Click, so they redraw the strip at once; "<" does
  // not.
  Button3->OnClick = ui::bind(this, &Tcolosc::Button3Click);
  Button1->OnClick = ui::bind(this, &Tcolosc::Button1Click);
  Button2->OnClick = ui::bind(this, &Tcolosc::Button2Click);
  BitBtn1->OnClick = ui::bind(this, &Tcolosc::BitBtn1Click);
  Button6->OnClick = ui::bind(this, &Tcolosc::Button6Click);
  Button9->OnClick = ui::bind(this, &Tcolosc::Button9Click);
  Button10->OnClick = ui::bind(this, &Tcolosc::Button10Click);
  Button11->OnClick = ui::bind(this, &Tcolosc::Button11Click);
  Button12->OnClick = ui::bind(this, &Tcolosc::Button12Click);
  Button13->OnClick = ui::bind(this, &Tcolosc::Button13Click);
  Button14->OnClick = ui::bind(this, &Tcolosc::Button14Click);
  Button4->OnClick = ui::bind(this, &Tcolosc::Button4Click);
  Button5->OnClick = ui::bind(this, &Tcolosc::Button5Click);
  Button7->OnClick = ui::bind(this, &Tcolosc::Button7Click);
  Button8->OnClick = ui::bind(this, &Tcolosc::Button8Click);
  // The "White on" box is wired to CheckBox1Click; the disabled "discretize" box named CheckBox1
  // has no handler.
  setmaskcol->OnClick = ui::bind(this, &Tcolosc::CheckBox1Click);
  Button16->OnClick = ui::bind(this, &Tcolosc::Button16Click);
  Button15->OnClick = ui::bind(this, &Tcolosc::Button15Click);
  Button17->OnClick = ui::bind(this, &Tcolosc::Button17Click);
  Button18->OnClick = ui::bind(this, &Tcolosc::Button18Click);
  Button19->OnClick = ui::bind(this, &Tcolosc::Button19Click);
  // Both close handlers set the main window's closed_colour_scale flag.
  OnClose = ui::bind(this, &Tcolosc::FormClose);
  OnCloseQuery = ui::bind(this, &Tcolosc::FormCloseQuery);
}

Tcolosc::~Tcolosc() = default;

// Reads palette_variant and colour_palette from the main window's option record, builds the colour
// table from them, then draws the strip into imasc at its current width and height.
void Tcolosc::Button3Click(ui::Component*) {
  build_colour_map(Form1->options().palette_variant, Form1->options().colour_palette);
  strip.render(imasc, imasc->Width(), imasc->Height());
}

// Stores the palette number (0 to 9, in button order) in the option record before plotting, so
// Button3Click reads the new value.
void Tcolosc::choose_palette(int palette) {
  Form1->edit_options().colour_palette = palette;
  Button3Click(nullptr);
}

void Tcolosc::Button1Click(ui::Component*) { choose_palette(0); }
void Tcolosc::Button2Click(ui::Component*) { choose_palette(1); }
void Tcolosc::BitBtn1Click(ui::Component*) { choose_palette(2); }
void Tcolosc::Button6Click(ui::Component*) { choose_palette(3); }
void Tcolosc::Button9Click(ui::Component*) { choose_palette(4); }
void Tcolosc::Button10Click(ui::Component*) { choose_palette(5); }
void Tcolosc::Button11Click(ui::Component*) { choose_palette(6); }
void Tcolosc::Button12Click(ui::Component*) { choose_palette(7); }
void Tcolosc::Button13Click(ui::Component*) { choose_palette(8); }
void Tcolosc::Button14Click(ui::Component*) { choose_palette(9); }

// "<" only stores the order; it shows at the next plot, palette button or false-colour switch.
void Tcolosc::Button4Click(ui::Component*) { Form1->edit_options().palette_variant = -1; }

// Unlike "<", stores order 1 and redraws the strip straight away.
void Tcolosc::Button5Click(ui::Component*) {
  Form1->edit_options().palette_variant = 1;
  Button3Click(nullptr);
}

// "I" and "_" do the same thing: the strip as last built goes to the clipboard.
void Tcolosc::Button7Click(ui::Component*) { strip.copy_to_clipboard(); }
void Tcolosc::Button8Click(ui::Component*) { strip.copy_to_clipboard(); }

// Stores 1 or 0 in the option record, then hands that stored value to the renderer, so both always
// agree.
void Tcolosc::CheckBox1Click(ui::Component*) {
  Form1->edit_options().setmaskcol = setmaskcol->Checked() ? 1 : 0;
  set_mask_white(Form1->options().setmaskcol);
}

// Schemes 0 to 4 in the order edgy, smooth, then smooth turned by 1/4, 1/2 and 3/4.
void Tcolosc::Button16Click(ui::Component*) { set_phase_colour_scheme(0); }
void Tcolosc::Button15Click(ui::Component*) { set_phase_colour_scheme(1); }
void Tcolosc::Button17Click(ui::Component*) { set_phase_colour_scheme(2); }
void Tcolosc::Button18Click(ui::Component*) { set_phase_colour_scheme(3); }
void Tcolosc::Button19Click(ui::Component*) { set_phase_colour_scheme(4); }

// Marks the window as closed so the main window knows it is no longer open.
void Tcolosc::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_colour_scale = 1; }

// Closing is always allowed; the flag is set here as well as in FormClose.
void Tcolosc::FormCloseQuery(ui::Component*, bool& CanClose) {
  CanClose = true;
  Form1->closed_colour_scale = 1;
}
