// SPDX-License-Identifier: GPL-3.0-or-later
// The loop dialog: the slot lists of the two swept variables, the ranges of the four loop
// variables, the detector step derived from a whole number of steps, "no loop", and Ok.
#include "mainwindow/loopcntr.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "foundation/whole_count.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"

Tloopcntr* loopcntr = nullptr;

namespace {

std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// The number a field shows, for the detector step that follows the count as it is typed: NaN while
// it holds no number (what is stored is read by the typed reader on Ok).
float number(const ui::Control* edit) {
  double v = std::nan("");
  parse_decimal(edit->Text(), v);
  return static_cast<float>(v);
}

ui::Label* label(ui::Form* form, ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                 int width = 60) {
  auto* l = ui::make<ui::Label>(form, parent, name, left, top, width, 17);
  l->SetCaption(caption);
  return l;
}

ui::Edit* edit(ui::Form* form, ui::WinControl* parent, const char* name, const char* text, int left, int top) {
  auto* e = ui::make<ui::Edit>(form, parent, name, left, top, 64, 21);
  e->SetText(text);
  return e;
}

ui::Button* button(ui::Form* form, const char* name, const char* caption, int left, int top) {
  auto* b = ui::make<ui::Button>(form, form, name, left, top, 80, 25);
  b->SetCaption(caption);
  return b;
}

}  // namespace

Tloopcntr::Tloopcntr(ui::Component* owner) : ui::Form(owner) {
  SetName("loopcntr");
  SetCaption("loop control");
  SetClientWidth(560);
  SetClientHeight(330);

  GroupBox1 = ui::make<ui::GroupBox>(this, this, "GroupBox1", 8, 8, 400, 200);
  GroupBox1->SetCaption("loop");
  Label1 = label(this, GroupBox1, "Label1", "property", 10, 20);
  Label2 = label(this, GroupBox1, "Label2", "initial", 170, 20);
  Label3 = label(this, GroupBox1, "Label3", "final", 240, 20);
  Label4 = label(this, GroupBox1, "Label4", "step", 310, 20);
  scanv_set = ui::make<ui::ComboBox>(this, GroupBox1, "scanv_set", 10, 40, 150, 21);
  v0 = edit(this, GroupBox1, "v0", "1", 170, 40);
  v1 = edit(this, GroupBox1, "v1", "1000", 240, 40);
  v2 = edit(this, GroupBox1, "v2", "200", 310, 40);
  scanv_set2 = ui::make<ui::ComboBox>(this, GroupBox1, "scanv_set2", 10, 70, 150, 21);
  w0 = edit(this, GroupBox1, "w0", "1", 170, 70);
  w1 = edit(this, GroupBox1, "w1", "1000", 240, 70);
  w2 = edit(this, GroupBox1, "w2", "200", 310, 70);
  det_en = ui::make<ui::CheckBox>(this, GroupBox1, "det_en", 10, 104, 150, 20);
  det_en->SetCaption("detector angle in");
  det0 = edit(this, GroupBox1, "det0", "44", 170, 104);
  det1 = edit(this, GroupBox1, "det1", "84", 240, 104);
  det2 = edit(this, GroupBox1, "det2", "40", 310, 104);
  Label5 = label(this, GroupBox1, "Label5", "n step", 240, 132, 50);
  ndetset2 = edit(this, GroupBox1, "ndetset2", "0", 310, 130);
  th_en = ui::make<ui::CheckBox>(this, GroupBox1, "th_en", 10, 164, 150, 20);
  th_en->SetCaption("thickness serie");
  th0 = edit(this, GroupBox1, "th0", "10", 170, 164);
  th0->SetVisible(false);
  th1 = edit(this, GroupBox1, "th1", "200", 240, 164);
  th1->SetVisible(false);
  // The thickness series is in A (the in-process records and the outside programs' thickness step
  // alike); the step is written to the outside programs as a whole number.
  Label6 = label(this, GroupBox1, "Label6", "step (A)", 240, 166, 64);
  th2 = edit(this, GroupBox1, "th2", "20", 310, 164);

  detrmode = ui::make<ui::RadioGroup>(this, this, "detrmode", 416, 8, 136, 96);
  detrmode->SetCaption("in/out");
  detrmode->Items().Add("vary only inner");
  detrmode->Items().Add("scale in/out");
  detrmode->Items().Add("save ringwise");
  detrmode->SetItemIndex(0);
  RadioGroup1 = ui::make<ui::RadioGroup>(this, this, "RadioGroup1", 416, 112, 136, 72);
  RadioGroup1->Items().Add("autostem format");
  RadioGroup1->Items().Add("slyx_stem format");
  RadioGroup1->SetItemIndex(0);
  GroupBox2 = ui::make<ui::GroupBox>(this, this, "GroupBox2", 8, 216, 400, 60);
  GroupBox2->SetCaption("operation");
  ComboBox1 = ui::make<ui::ComboBox>(this, GroupBox2, "ComboBox1", 10, 24, 100, 21);
  ComboBox2 = ui::make<ui::ComboBox>(this, GroupBox2, "ComboBox2", 120, 24, 100, 21);
  Edit1 = edit(this, GroupBox2, "Edit1", "", 230, 24);
  Edit2 = edit(this, GroupBox2, "Edit2", "", 300, 24);

  Button1 = button(this, "Button1", "Ok", 416, 200);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button2 = button(this, "Button2", "Cancel", 416, 232);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);
  Button3 = button(this, "Button3", "no loop", 416, 264);

  Button1->OnClick = ui::bind(this, &Tloopcntr::Button1Click);
  Button3->OnClick = ui::bind(this, &Tloopcntr::Button3Click);
  ndetset2->OnChange = ui::bind(this, &Tloopcntr::ndetset2Change);
  det0->OnChange = ui::bind(this, &Tloopcntr::detector_span_change);
  det1->OnChange = ui::bind(this, &Tloopcntr::detector_span_change);

  if (Form1 == nullptr) return;
  scanv_set->Items().Clear();
  scanv_set2->Items().Clear();
  for (int slot = 0; slot < 42; slot++) {
    char name[16];
    Form1->param_table.get_label(slot, name);
    scanv_set->Items().Add(std::string(name) + "\n");
    scanv_set2->Items().Add(std::string(name) + "\n");
  }
  const loop_cl* loops = Form1->loops;
  scanv_set->SetItemIndex(loops[0].get_kind());
  scanv_set2->SetItemIndex(loops[1].get_kind());
  ui::Edit* fields[4][3] = {{v0, v1, v2}, {w0, w1, w2}, {det0, det1, det2}, {th0, th1, th2}};
  for (int k = 0; k < 4; k++) {
    float range[3];
    loops[k].get_range(range[0], range[1], range[2]);
    for (int c = 0; c < 3; c++) {
      fields[k][c]->SetText(format("%g", range[c]));
      opened_values_[k][c] = range[c];
      opened_texts_.push_back({fields[k][c], fields[k][c]->Text()});
    }
  }
  // The count of detector steps: its change handler keeps the step, which already gives it.
  float from, to, step;
  loops[2].get_range(from, to, step);
  ndetset2->SetText(std::to_string(whole_count(to - from, step)));
  opened_steps_ = ndetset2->Text();
  steps_typed_ = false;
  det_en->SetChecked(loops[2].get_kind() != 0);
  th_en->SetChecked(loops[3].get_kind() != 0);
}

bool Tloopcntr::step_from_count(bool keep_matching_step) {
  // Only a whole count the detector series can hold sets the step; other text leaves it.
  int n = 0;
  std::string why;
  if (!read_number(ndetset2->Text(), integer_field("n step", 1, 4096), n, why)) return false;
  const double span = number(det1) - number(det0);
  double step = 0;
  if (keep_matching_step && read_number(det2->Text(), real_field("detector angle step"), step, why) &&
      whole_count(span, step) == n)
    return true;
  det2->SetText(value_text(static_cast<float>(span / n)));
  return true;
}

void Tloopcntr::ndetset2Change(ui::Component*) {
  // A count the step already gives leaves it (opening the dialog shows the count of the stored
  // step).
  if (step_from_count(true)) steps_typed_ = true;
}

void Tloopcntr::detector_span_change(ui::Component*) {
  // The typed count holds: the step follows the span (once det2 kept the step of the old span,
  // so "n step" 4 stored 33 .. 100 in steps of 41.75, two detectors).
  if (steps_typed_) step_from_count(false);
}

void Tloopcntr::Button3Click(ui::Component*) {
  scanv_set->SetItemIndex(0);
  v0->SetText("300");
  v1->SetText("301");
  v2->SetText("100");
}

std::string Tloopcntr::field_label(int k, int c) const {
  static const char* columns[3] = {"initial", "final", "step"};
  if (k == 3) return std::string("thickness serie ") + columns[c] + " (A)";
  if (k == 2) return std::string("detector angle ") + columns[c];
  // A swept variable is named by the slot chosen for it.
  const ui::ComboBox* set = k == 0 ? scanv_set : scanv_set2;
  std::string name =
      set->ItemIndex() >= 0 && set->ItemIndex() < set->Items().Count() ? set->Items()[set->ItemIndex()] : "";
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  return (name.empty() ? "loop " + std::to_string(k + 1) : name) + " " + columns[c];
}

// Ok: every field edited since the dialog opened goes through the typed reader; one that is no
// number, a swept variable without a positive step or with more than 4096 values, a thickness
// step that is no whole number of A from 1 to 100000, or a detector series without a positive step or of
// more than 4096 detectors, is refused with a message naming the field: no loop changes and the
// window stays open with the edits as typed.
void Tloopcntr::Button1Click(ui::Component*) {
  if (Form1 == nullptr) return;
  if (!read_loops()) SetModalResult(ui::mrNone);
}

bool Tloopcntr::read_loops() {
  ui::Edit* fields[4][3] = {{v0, v1, v2}, {w0, w1, w2}, {det0, det1, det2}, {th0, th1, th2}};
  float values[4][3];
  for (int k = 0; k < 4; k++)
    for (int c = 0; c < 3; c++) {
      ui::Edit* e = fields[k][c];
      bool edited = true;
      for (const auto& o : opened_texts_)
        if (o.first == e) edited = o.second != e->Text();
      if (!edited && !opened_texts_.empty()) {
        values[k][c] = opened_values_[k][c];
        continue;
      }
      float v = 0;
      const number_field field =
          k == 3 && c == 2 ? integer_field(field_label(k, c), 1, 100000) : float_field(field_label(k, c));
      if (!take_number(e->Text(), field, v)) return false;
      values[k][c] = v;
    }
  // Both swept variables run from initial to final in positive steps, at most 4096 values, whichever
  // slot they sweep (slot 0, the temperature, included).
  const bool on[2] = {scanv_set->ItemIndex() >= 0, scanv_set2->ItemIndex() >= 0};
  for (int k = 0; k < 2; k++) {
    if (!on[k]) continue;
    const double from = values[k][0], to = values[k][1], step = values[k][2];
    if (!(step > 0) || std::fabs(to - from) / step + 1 > 4096.5) {
      refuse_number(field_label(k, 2) + ": " + format("%g", step) +
                    " must be above 0 and give at most 4096 values from " + format("%g", from) + " to " +
                    format("%g", to));
      return false;
    }
  }
  // A count of detector steps typed since the dialog opened must be whole, from 1 to 4096.
  if (ndetset2->Text() != opened_steps_) {
    int n = 0;
    if (!take_number(ndetset2->Text(), integer_field("n step", 1, 4096), n)) return false;
  }
  if (det_en->Checked()) {
    const double from = values[2][0], to = values[2][1], step = values[2][2];
    if (!(step > 0) || !(to >= from) || (to - from) / step + 1 > 4096.5) {
      char text[240];
      std::snprintf(
          text, sizeof text,
          "detector series from %g to %g in steps of %g: the last angle must not lie below the first, and the "
          "step must be positive and give at most 4096 detectors",
          from, to, step);
      refuse_number(text);
      return false;
    }
  }
  loop_cl* loops = Form1->loops;
  loops[0].set(scanv_set->ItemIndex(), values[0][0], values[0][1], values[0][2]);
  loops[1].set(scanv_set2->ItemIndex(), values[1][0], values[1][1], values[1][2]);
  loops[2].set(det_en->Checked() ? 1 : 0, values[2][0], values[2][1], values[2][2]);
  loops[3].set(th_en->Checked() ? 1 : 0, values[3][0], values[3][1], values[3][2]);
  return true;
}
