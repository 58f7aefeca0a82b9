// SPDX-License-Identifier: GPL-3.0-or-later
// The Debye-Waller dialog: controls, the per-element edits with their B and <u> read-outs, the
// table commands and the hand-back on Ok.
#include "simulation/windows/waller_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/data_files.h"
#include "mainwindow/form1.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "platform/ui/application.h"
#include "sample/element_table.h"

Twaller_form* waller_form = nullptr;

namespace {

ui::Label* label(ui::Form* form, const char* name, const char* caption, int left, int top) {
  auto* l = ui::make<ui::Label>(form, form, name, left, top, 96, 17);
  l->SetCaption(caption);
  return l;
}

ui::MaskEdit* edit(ui::Form* form, const char* name, const char* text, int left, int top) {
  auto* e = ui::make<ui::MaskEdit>(form, form, name, left, top, 80, 21);
  e->SetText(text);
  return e;
}

ui::Button* button(ui::Form* form, const char* name, const char* caption, int left, int top) {
  auto* b = ui::make<ui::Button>(form, form, name, left, top, 75, 25);
  b->SetCaption(caption);
  return b;
}

std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// The <x> edit: a root-mean-square displacement in A up to 1 (B of 79 A^2), single precision; a
// negative value is the marker that makes the element follow slot 26 ("waller par1"), as a table
// file may hold it.
bool read_displacement(const std::string& text, double& x, std::string& why) {
  double v = 0;
  if (!read_number(text, float_field("DW disp <x> A"), v, why)) return false;
  constexpr double largest = 1.0;  // A, as a table file may give it
  if (v > largest) {
    why = "DW disp <x> A: \"" + text + "\" is above the 1 A a thermal vibration can have (a negative value makes "
          "the element follow slot 26)";
    return false;
  }
  x = v;
  return true;
}
bool take_displacement(const std::string& text, double& x) {
  std::string why;
  if (read_displacement(text, x, why)) return true;
  refuse_number(why);
  return false;
}

std::string working_folder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

}  // namespace

Twaller_form::Twaller_form(ui::Component* owner) : ui::Form(owner) {
  SetName("waller_form");
  SetCaption("waller_form");
  SetClientWidth(360);
  SetClientHeight(264);
  if (Form1 != nullptr) table.copy(Form1->dw_table);

  Label1 = label(this, "Label1", "Z", 16, 16);
  setz = ui::make<ui::SpinEdit>(this, this, "setz", 120, 12, 80, 22);
  Label2 = label(this, "Label2", "material", 16, 46);
  setmat = edit(this, "setmat", "", 120, 42);
  setmat->SetEditMask(">L<l;0;_");
  setmat->SetMaxLength(2);
  Label3 = label(this, "Label3", "DW disp <x> A", 16, 76);
  walset = edit(this, "walset", "0.05", 120, 72);
  Label4 = label(this, "Label4", "DW disp <u> A", 16, 106);
  tredu = edit(this, "tredu", "0.05", 120, 102);
  Label5 = label(this, "Label5", "B (A^2)", 16, 136);
  BVAL = edit(this, "BVAL", "0", 120, 132);

  Button4 = button(this, "Button4", "set", 216, 40);
  Button8 = button(this, "Button8", "reset", 216, 70);
  Button6 = button(this, "Button6", "load", 16, 172);
  Button7 = button(this, "Button7", "save", 100, 172);
  Button9 = button(this, "Button9", "print", 184, 172);
  Button2 = button(this, "Button2", "Default", 216, 100);
  Button5 = button(this, "Button5", "equalize", 216, 130);
  Button1 = button(this, "Button1", "Ok", 100, 216);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button3 = button(this, "Button3", "Cancel", 184, 216);
  Button3->SetModalResult(ui::mrCancel);
  Button3->SetCancel(true);

  OpenDW = new ui::OpenDialog(this);
  OpenDW->SetName("OpenDW");
  OpenDW->SetFilter("Debye Waller file|*.dw");
  SaveDW = new ui::SaveDialog(this);
  SaveDW->SetName("SaveDW");
  SaveDW->SetFilter("Debye Waller file|*.dw");

  setz->OnClick = ui::bind(this, &Twaller_form::setzClick);
  setz->OnChange = ui::bind(this, &Twaller_form::setzClick);  // a Z typed loads its entry as the arrows do
  setmat->OnExit = ui::bind(this, &Twaller_form::setmatExit);
  setmat->OnDblClick = ui::bind(this, &Twaller_form::setmatExit);
  walset->OnChange = ui::bind(this, &Twaller_form::walsetChange);
  tredu->OnChange = ui::bind(this, &Twaller_form::walsetChange);
  Button4->OnClick = ui::bind(this, &Twaller_form::Button4Click);
  Button8->OnClick = ui::bind(this, &Twaller_form::Button8Click);
  Button6->OnClick = ui::bind(this, &Twaller_form::Button6Click);
  Button7->OnClick = ui::bind(this, &Twaller_form::Button7Click);
  Button9->OnClick = ui::bind(this, &Twaller_form::Button9Click);
  Button2->OnClick = ui::bind(this, &Twaller_form::Button2Click);
  Button5->OnClick = ui::bind(this, &Twaller_form::Button5Click);
  Button1->OnClick = ui::bind(this, &Twaller_form::Button1Click);
}

// The entry of Z shown with every digit it holds; showing it stores nothing, so that browsing the
// elements and pressing Ok leaves the table as it was.
void Twaller_form::show_entry(int z) {
  showing_ = true;
  walset->SetText(value_text(table.get(z)));
  showing_ = false;
}

// The spin arrows, or a Z typed: symbol and entry of the new Z.
void Twaller_form::setzClick(ui::Component*) {
  const int z = setz->Value();
  if (z < 1 || z >= waller_cl::table_size) return;
  char symbol[4];
  symbol_from_z(z, symbol);
  if (setmat->Text() != symbol) setmat->SetText(symbol);
  show_entry(z);
}

// Leaving (or double-clicking) the symbol: Z from the symbol, and its entry. An empty field or one
// that names no element leaves Z and the fields as they were.
void Twaller_form::setmatExit(ui::Component*) {
  const std::string text = setmat->Text();
  if (text.find_first_not_of(" _") == std::string::npos) return;
  const int z = z_from_symbol(text.c_str());
  if (z < 1 || z >= waller_cl::table_size) return;
  if (setz->Value() != z) setz->SetValue(z);  // its change shows the entry
  show_entry(z);
}

// <x> typed (or <u>, which is recomputed from <x>): B = 8 pi^2 <x>^2, <u> = sqrt(3) <x>, and the
// entry of Z follows at once when the user typed it. A text that is not (yet) a usable
// displacement changes no entry and shows no B or <u> (those of an earlier text would pass for
// its); "set", "equalize" and Ok say why.
void Twaller_form::walsetChange(ui::Component*) {
  double x = 0;
  std::string why;
  if (!read_displacement(walset->Text(), x, why)) {
    BVAL->SetText("");
    tredu->SetText("");
    return;
  }
  if (x < 0) {
    // The marker: the element takes slot 26, so it has no B or <u> of its own.
    BVAL->SetText("slot 26");
    tredu->SetText("slot 26");
    if (!showing_) table.set(x, setz->Value());
    return;
  }
  BVAL->SetText(format("%4.3f", 78.95683754154632 * x * x));
  tredu->SetText(format("%4.3f", std::sqrt(3.0) * x));
  if (!showing_) table.set(x, setz->Value());
}

// "set"
void Twaller_form::Button4Click(ui::Component*) {
  double x = 0;
  if (take_displacement(walset->Text(), x)) table.set(x, setz->Value());
}

// "reset": the main window's entry of Z.
void Twaller_form::Button8Click(ui::Component*) {
  const int z = setz->Value();
  if (z == 0 || Form1 == nullptr) return;
  const double v = Form1->dw_table.get(z);
  table.set(v, z);
  show_entry(z);
}

// "load"
void Twaller_form::Button6Click(ui::Component*) {
  OpenDW->SetInitialDir(working_folder());
  if (!OpenDW->Execute()) return;
  std::string why;
  if (table.read(OpenDW->FileName().c_str(), &why) == 0) {
    ::Application.message_box(why.empty() ? "the file holds no pair of atomic number and displacement" : why, "guarda",
                              ui::mbOk);
    return;
  }
  table.print();
  show_entry(setz->Value());
}

// "save"
void Twaller_form::Button7Click(ui::Component*) {
  SaveDW->SetInitialDir(working_folder());
  if (!SaveDW->Execute()) return;
  table.write(SaveDW->FileName().c_str());
}

// "print"
void Twaller_form::Button9Click(ui::Component*) { table.print(); }

// "Default": the standard table file again.
void Twaller_form::Button2Click(ui::Component*) {
  const std::string found = find_data_file("waller_std.dat");
  if (found.empty()) {
    ::Application.message_box("debye waller std file not found", "guarda", ui::mbOk);
    return;
  }
  // The standard table from the start: the elements it does not list take 0.05, not what an
  // earlier "equalize" or load left.
  waller_cl fresh(false);
  for (int z = 1; z < waller_cl::table_size; z++) fresh.set(waller_cl::default_value, z);
  std::string why;
  if (fresh.read(found.c_str(), &why) == 0) {
    ::Application.message_box(why.empty() ? "the standard table holds no pair" : why, "guarda", ui::mbOk);
    return;
  }
  table.copy(fresh);
  show_entry(setz->Value());
}

// "equalize": one value for every element.
void Twaller_form::Button5Click(ui::Component*) {
  double x = 0;
  if (!take_displacement(walset->Text(), x)) return;
  for (int z = 1; z < waller_cl::table_size; z++) table.set(x, z);
}

// "Ok": the main window takes the working copy. A displacement edit that is refused keeps the
// dialog open with its edits as typed.
void Twaller_form::Button1Click(ui::Component*) {
  double x = 0;
  if (!take_displacement(walset->Text(), x)) {
    SetModalResult(ui::mrNone);
    return;
  }
  if (Form1 != nullptr) Form1->dw_table.copy(table);
}

int run_waller_form() {
  waller_form = new Twaller_form(&::Application);
  return waller_form->ShowModal();
}
