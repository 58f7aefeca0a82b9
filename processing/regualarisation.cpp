// SPDX-License-Identifier: GPL-3.0-or-later
// The regularisation dialog: controls, the estimates from a data and a blur transform, and the
// modal run that hands the inverse filter its parameters.
#include "processing/regualarisation.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "image/immagini.h"
#include "platform/ui/application.h"

Tregualarisation* regualarisation = nullptr;

namespace {

ui::Label* label(ui::Form* form, ui::WinControl* parent, const char* name, const char* caption, int left, int top) {
  auto* l = ui::make<ui::Label>(form, parent, name, left, top, 40, 17);
  l->SetCaption(caption);
  return l;
}

ui::MaskEdit* edit(ui::Form* form, ui::WinControl* parent, const char* name, const char* text, int left, int top) {
  auto* e = ui::make<ui::MaskEdit>(form, parent, name, left, top, 100, 21);
  e->SetText(text);
  return e;
}

std::string number_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%6.5g", v);
  return text;
}

}  // namespace

Tregualarisation::Tregualarisation(ui::Component* owner) : ui::Form(owner) {
  SetName("regualarisation");
  SetCaption("regualarisation");
  SetClientWidth(364);
  SetClientHeight(300);
  GroupBox1 = ui::make<ui::GroupBox>(this, this, "GroupBox1", 8, 8, 348, 112);
  GroupBox1->SetCaption("powers spectral extimations");
  Label1 = label(this, GroupBox1, "Label1", "S+N ", 12, 26);
  SNest = edit(this, GroupBox1, "SNest", "0", 56, 22);
  Label2 = label(this, GroupBox1, "Label2", "N", 12, 54);
  NNest = edit(this, GroupBox1, "NNest", "0", 56, 50);
  Label3 = label(this, GroupBox1, "Label3", "S/N", 12, 82);
  SNratio = edit(this, GroupBox1, "SNratio", "SNratio", 56, 78);
  Label4 = label(this, this, "Label4", "lamda", 20, 134);
  setlam = edit(this, this, "setlam", "0.001", 64, 130);
  Label5 = label(this, this, "Label5", "offset", 20, 162);
  setoff = edit(this, this, "setoff", "1e-7", 64, 158);
  metodo = ui::make<ui::RadioGroup>(this, this, "metodo", 172, 126, 184, 90);
  metodo->SetCaption("regularisation scheme");
  for (const char* item : {"laplacian", "thereshold (watanabe)", "max entropy"}) metodo->Items().Add(item);
  metodo->SetItemIndex(0);
  Ok = ui::make<ui::Button>(this, this, "Ok", 96, 256, 75, 25);
  Ok->SetCaption("Ok");
  Ok->SetModalResult(ui::mrOk);
  Ok->SetDefault(true);
  cancel = ui::make<ui::Button>(this, this, "cancel", 192, 256, 75, 25);
  cancel->SetCaption("cancel");
  cancel->SetModalResult(ui::mrCancel);
  cancel->SetCancel(true);
}

void Tregualarisation::fill_estimates(const immagini& G, const immagini& H) {
  immagini power;
  power.square(G);
  double lo = 0.0, hi = 0.0;
  power.noise_level(lo, hi);
  SNest->SetText(number_text(lo + hi));
  NNest->SetText(number_text(lo));
  const double norm = H.regulariser_norm();
  setlam->SetText(number_text(norm != 0.0 ? H.mul(H).total() / norm : 0.0));
  SNratio->SetText(number_text(lo != 0.0 ? hi / lo : 0.0));
  setoff->SetText(number_text(hi != 0.0 ? lo / hi : 0.0));
}

bool Tregualarisation::read_parameters(double& a, double& b) const {
  // Both through the typed reader: "abc", an empty field, trailing text, nan and infinities are
  // refused rather than read as 0.
  // The Laplacian weight lamda is 0 or above: a negative one would select the threshold form of
  // the filter, which the method box chooses. The offset is 0 or above in every scheme: a negative
  // one makes the denominator |H|^2 + b cross 0 (the result blows up where |H|^2 is near -b) and
  // lets the threshold form divide by |H|^2 = 0.
  double lamda = 0.0, offset = 0.0;
  const double least = metodo->ItemIndex() == 1 ? -FLT_MAX : 0.0;
  if (!take_number(setlam->Text(), float_field("lamda", least), lamda) ||
      !take_number(setoff->Text(), float_field("offset", 0.0), offset))
    return false;
  a = lamda;
  b = offset;
  if (metodo->ItemIndex() == 1) a = -1.0;  // the threshold form of the inverse filter
  return true;
}

bool ask_regularisation(double& a, double& b, const immagini* G, const immagini* H) {
  regualarisation = new Tregualarisation(&Application);
  if (G != nullptr && H != nullptr) regualarisation->fill_estimates(*G, *H);
  if (regualarisation->ShowModal() != ui::mrOk) return false;
  return regualarisation->read_parameters(a, b);
}
