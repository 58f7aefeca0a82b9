// SPDX-License-Identifier: GPL-3.0-or-later
// The dipole window: twenty edits with their arrows, the chain pattern and the one-dipole fits.
#include "processing/windows/dipole_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "foundation/random.h"
#include "foundation/typed_number.h"
#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"

Tdipole* dipole = nullptr;

namespace {

// Angles pass between the edits (degrees) and the arrays (radians): 180 degrees is a half turn.
constexpr double to_radians = std::numbers::pi / 180.0, to_degrees = 180.0 / std::numbers::pi;

std::string shortest(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

Tdipole::Tdipole(ui::Component* owner) : ui::Form(owner) {
  SetName("dipole");
  SetCaption("dipole");
  SetClientWidth(560);
  SetClientHeight(200);
  static const char* strengths[10] = {"0", "4", "3", "4", "2", "2", "3", "2", "2", "1"};
  for (int k = 1; k <= 20; k++) {
    const int column = (k - 1) % 10, row = (k - 1) / 10;
    const int left = 8 + 54 * column, top = 8 + 60 * row;
    Edit[k] = ui::make<ui::Edit>(this, this, "Edit" + std::to_string(k), left, top, 36, 21);
    Edit[k]->SetText(k <= 10 ? strengths[k - 1] : "0");
    UpDown[k] = ui::make<ui::UpDown>(this, this, "UpDown" + std::to_string(k), left + 36, top, 15, 21);
    UpDown[k]->SetMin(0);
    UpDown[k]->SetMax(k <= 10 ? 100 : 50);
    UpDown[k]->SetPosition(0);
  }
  UpDown[1]->OnChanging = ui::bind(this, &Tdipole::UpDown1Changing);
  UpDown[2]->OnChanging = ui::bind(this, &Tdipole::UpDown2Changing);
  UpDown[3]->OnChanging = ui::bind(this, &Tdipole::UpDown3Changing);
  for (int k = 4; k <= 20; k++) UpDown[k]->OnClick = [this, k](ui::Component*, ui::UDBtnType) { updown_clicked(k); };

  Button1 = ui::make<ui::Button>(this, this, "Button1", 8, 140, 75, 25);
  Button1->SetCaption("Button1");
  son = ui::make<ui::CheckBox>(this, this, "son", 96, 144, 50, 17);
  son->SetCaption("sin");
  chi = ui::make<ui::CheckBox>(this, this, "chi", 150, 144, 50, 17);
  chi->SetCaption("chi");
  ui::Button** buttons[4] = {&Button2, &Button3, &Button4, &Button5};
  for (int k = 0; k < 4; k++) {
    *buttons[k] = ui::make<ui::Button>(this, this, "Button" + std::to_string(k + 2), 220 + 44 * k, 140, 40, 25);
    (*buttons[k])->SetCaption(std::to_string(k + 1));
  }
  Button1->OnClick = ui::bind(this, &Tdipole::Button1Click);
  Button2->OnClick = ui::bind(this, &Tdipole::Button2Click);
  Button3->OnClick = ui::bind(this, &Tdipole::Button3Click);
  Button4->OnClick = ui::bind(this, &Tdipole::Button4Click);
  Button5->OnClick = ui::bind(this, &Tdipole::Button5Click);
}

void Tdipole::write_from_position(int k) {
  const int p = UpDown[k]->Position();
  Edit[k]->SetText(shortest(k <= 10 ? p * 0.08 : p * 7.2));
}

void Tdipole::UpDown1Changing(ui::Component*, bool&) { write_from_position(1); }
void Tdipole::UpDown2Changing(ui::Component*, bool&) { write_from_position(2); }
void Tdipole::UpDown3Changing(ui::Component*, bool&) { write_from_position(3); }
void Tdipole::updown_clicked(int k) { write_from_position(k); }

bool Tdipole::read_edits() {
  double v[10], a[10];
  for (int k = 0; k < 10; k++) {
    // The upper row holds the strengths, the lower one the angles in degrees.
    const std::string n = std::to_string(k + 1);
    if (!take_number(Edit[k + 1]->Text(), float_field("strength of dipole " + n, -1e4, 1e4), v[k]) ||
        !take_number(Edit[k + 11]->Text(), float_field("angle of dipole " + n + " (degrees)", -3600, 3600), a[k]))
      return false;
    a[k] *= to_radians;
  }
  for (int k = 0; k < 10; k++) {
    V[k] = v[k];
    A[k] = a[k];
  }
  return true;
}

void Tdipole::write_edits() {
  for (int k = 0; k < 10; k++) {
    const double degrees = A[k] * to_degrees;
    // Every value with the digits that read back to it: Ok without an edit keeps it.
    Edit[k + 1]->SetText(shortest(V[k]));
    Edit[k + 11]->SetText(shortest(degrees));
  }
}

void Tdipole::Button1Click(ui::Component*) {
  gestore& archive = Form1->archive;
  // The chain is laid on operand 2's region: without an operand 2 there is no grid to draw on.
  if (!archive.has_arg(2)) {
    ::Application.message_box("Button1: choose the reference image as arg2 first: nothing added", "guarda", ui::mbOk);
    return;
  }
  const immagini& reference = archive.get_arg(2);
  // A bad edit would replace operand 1 by an image of non-numbers: checked before anything.
  if (!read_edits()) return;
  count = 10;
  // The region cut to the image; no region drawn stands for the whole image.
  const image_rect r = reference.roi_pixels();
  lay_dipole_chain(r.left, r.top, r.right, r.bottom, count, X, Y);
  for (int k = 0; k <= count; k++) {
    V[k] = 2.0 * rand_uniform(0);
    A[k] = 2.0 * std::numbers::pi * rand_uniform(0);
  }
  read_edits();  // checked above
  immagini P;
  P.segment_chain(reference, X, Y, V, A, count);
  immagini shown;
  const char* name = "dipole chain";
  if (son->Checked()) {
    shown.sin_of(P, 1.0);
    name = "sin dipole chain";
  } else if (chi->Checked()) {
    // The support is 0 on that same region (the whole image when none is drawn).
    immagini framed(reference);
    framed.set_roi(r);
    immagini support;
    support.support_rect(framed, 0.0, 1.0);
    shown = P.sub(reference).mul(support);
    name = "chi dipole chain";
  } else {
    shown = P;
  }
  // Appended as a new operand 1: writing it over operand 1 lost that image (and did nothing when
  // the sizes differed).
  shown.set_name(name);
  archive.add_image(shown);
}

void Tdipole::fit_dipole(int j) {
  if (!read_edits()) return;
  immagini fitted;
  fitted.dipole_refit_one(Form1->archive.get_arg(1), X, Y, V, A, 20, j);
  write_edits();
}
