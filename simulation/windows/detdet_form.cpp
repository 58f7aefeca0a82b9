// SPDX-License-Identifier: GPL-3.0-or-later
// The detector dialog: rows, allow boxes and the storing of the detector count and angles.
#include "simulation/windows/detdet_form.h"

#include <string>

#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "simulation/param_cl.h"

Tdetdet* detdet = nullptr;

Tdetdet::Tdetdet(ui::Component* owner) : ui::Form(owner) {
  SetName("detdet");
  SetCaption("detdet");
  SetClientWidth(300);
  SetClientHeight(190);
  const char* captions[4] = {"#1", "#2", "#3", "#4"};
  ui::MaskEdit** inner[4] = {&det_i0, &det_i1, &det_i2, &det_i3};
  ui::MaskEdit** outer[4] = {&det_f0, &det_f1, &det_f2, &det_f3};
  const char* inner_names[4] = {"det_i0", "det_i1", "det_i2", "det_i3"};
  const char* outer_names[4] = {"det_f0", "det_f1", "det_f2", "det_f3"};
  for (int k = 0; k < 4; k++) {
    const int top = 16 + 32 * k;
    row_label[k] = ui::make<ui::Label>(this, this, "Label" + std::to_string(k + 1), 12, top + 3, 30, 17);
    row_label[k]->SetCaption(captions[k]);
    *inner[k] = ui::make<ui::MaskEdit>(this, this, inner_names[k], 48, top, 80, 21);
    *outer[k] = ui::make<ui::MaskEdit>(this, this, outer_names[k], 136, top, 80, 21);
    (*inner[k])->SetText(k == 0 ? "det_i0" : "0");
    (*outer[k])->SetText(k == 0 ? "Edit1" : "0");
    if (k > 0) {
      (*inner[k])->SetEnabled(false);
      (*outer[k])->SetEnabled(false);
    }
  }
  ui::CheckBox** boxes[3] = {&allow2, &allow3, &allow4};
  const char* box_names[3] = {"allow2", "allow3", "allow4"};
  for (int k = 0; k < 3; k++) {
    *boxes[k] = ui::make<ui::CheckBox>(this, this, box_names[k], 228, 16 + 32 * (k + 1), 64, 20);
    (*boxes[k])->SetCaption("allow");
  }
  Button1 = ui::make<ui::Button>(this, this, "Button1", 48, 152, 80, 25);
  Button1->SetCaption("Ok");
  Button1->SetModalResult(ui::mrOk);
  Button2 = ui::make<ui::Button>(this, this, "Button2", 136, 152, 80, 25);
  Button2->SetCaption("Fixed ratio");
  Button2->SetVisible(false);

  Button1->OnClick = ui::bind(this, &Tdetdet::Button1Click);
  allow2->OnClick = ui::bind(this, &Tdetdet::allow2Click);
  allow3->OnClick = ui::bind(this, &Tdetdet::allow3Click);
  allow4->OnClick = ui::bind(this, &Tdetdet::allow4Click);
}

void Tdetdet::allow2Click(ui::Component*) {
  const bool on = allow2->Checked();
  det_i1->SetEnabled(on);
  det_f1->SetEnabled(on);
  if (on) return;
  for (ui::MaskEdit* e : {det_i2, det_f2, det_i3, det_f3}) e->SetEnabled(false);
  allow3->SetChecked(false);
  allow4->SetChecked(false);
}

void Tdetdet::allow3Click(ui::Component*) {
  const bool on = allow3->Checked();
  det_i2->SetEnabled(on);
  det_f2->SetEnabled(on);
  if (on) return;
  det_i3->SetEnabled(false);
  det_f3->SetEnabled(false);
  allow4->SetChecked(false);
}

void Tdetdet::allow4Click(ui::Component*) {
  det_i3->SetEnabled(allow4->Checked());
  det_f3->SetEnabled(allow4->Checked());
}

// Ok: every row in use is read first (its inner and outer angle in mrad, inner not above outer); a
// refused row is named, nothing is stored and the dialog stays open as typed. Then the count and
// the angles of rows #2 to #4 go to the table; row #1 is the caller's detector 1.
void Tdetdet::Button1Click(ui::Component*) {
  const ui::CheckBox* boxes[4] = {nullptr, allow2, allow3, allow4};
  const ui::MaskEdit* inner[4] = {det_i0, det_i1, det_i2, det_i3};
  const ui::MaskEdit* outer[4] = {det_f0, det_f1, det_f2, det_f3};
  float angles[4][2] = {};
  int rows = 1;
  // The rows are counted from #1: a ticked row after an unticked one would be left out unsaid.
  for (int k = 1; k + 1 < 4; k++)
    for (int later = k + 1; later < 4; later++)
      if (!boxes[k]->Checked() && boxes[later]->Checked()) {
        refuse_number("row #" + std::to_string(later + 1) + " is ticked but row #" + std::to_string(k + 1) +
                      " is not: tick the rows in order");
        SetModalResult(ui::mrNone);
        return;
      }
  for (int k = 0; k < 4; k++) {
    if (k > 0 && !boxes[k]->Checked()) break;
    const std::string row = "#" + std::to_string(k + 1);
    if (!take_number(inner[k]->Text(), float_field(row + " inner (mrad)", 0, 3141.6), angles[k][0]) ||
        !take_number(outer[k]->Text(), float_field(row + " outer (mrad)", 0, 3141.6), angles[k][1])) {
      SetModalResult(ui::mrNone);
      return;
    }
    if (angles[k][0] > angles[k][1]) {
      refuse_number(row + ": the inner angle " + inner[k]->Text() + " is above the outer " + outer[k]->Text());
      SetModalResult(ui::mrNone);
      return;
    }
    // A ring of zero width collects nothing: the simulation refuses it.
    if (angles[k][0] == angles[k][1]) {
      refuse_number(row + ": the inner angle " + inner[k]->Text() + " equals the outer " + outer[k]->Text() +
                    ": a ring of zero width collects nothing");
      SetModalResult(ui::mrNone);
      return;
    }
    rows = k + 1;
  }
  if (Form1 == nullptr) return;
  Param_cl& p = Form1->param_table;
  p.set(150, static_cast<float>(rows));
  for (int k = 1; k < rows; k++) {
    p.set(149 + 2 * k, angles[k][0]);
    p.set(150 + 2 * k, angles[k][1]);
  }
}
