// SPDX-License-Identifier: GPL-3.0-or-later
// The biprism window: the tent phase exp(i v T) applied to operand 1, then the band-limited Fresnel
// step over the defocus, and the result appended as "def %e".
#include "processing/windows/bip_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/beam_energy.h"
#include "foundation/typed_number.h"
#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "simulation/sampling.h"

Tbip* bip = nullptr;

Tbip::Tbip(ui::Component* owner) : ui::Form(owner) {
  SetName("bip");
  SetCaption("biprism");
  SetClientWidth(260);
  SetClientHeight(150);
  Label1 = ui::make<ui::Label>(this, this, "Label1", 8, 12, 80, 17);
  Label1->SetCaption("biprism volt");
  b1 = ui::make<ui::Edit>(this, this, "b1", 96, 8, 80, 21);
  b1->SetText("10");
  Label2 = ui::make<ui::Label>(this, this, "Label2", 8, 40, 80, 17);
  Label2->SetCaption("Defocus ");
  b2 = ui::make<ui::Edit>(this, this, "b2", 96, 36, 80, 21);
  b2->SetText("1e7");
  prop1 = ui::make<ui::Button>(this, this, "prop1", 184, 20, 68, 28);
  prop1->SetCaption("propagate");
  Label3 = ui::make<ui::Label>(this, this, "Label3", 8, 84, 60, 17);
  Label3->SetCaption("Position");
  UpDown1 = ui::make<ui::UpDown>(this, this, "UpDown1", 72, 76, 17, 33);
  UpDown2 = ui::make<ui::UpDown>(this, this, "UpDown2", 96, 76, 17, 33);
  UpDown3 = ui::make<ui::UpDown>(this, this, "UpDown3", 120, 76, 17, 33);
  for (ui::UpDown* u : {UpDown1, UpDown2, UpDown3}) {
    u->SetMin(-1000);
    u->SetMax(1000);
    u->SetPosition(0);
  }
  prop1->OnClick = ui::bind(this, &Tbip::prop1Click);
}

void Tbip::prop1Click(ui::Component*) {
  // The phase strength multiplies a float image and the defocus is a float step: both are refused
  // beyond what a float holds (an infinite defocus turned the image into NaN), and nothing is
  // appended.
  double v = 0, D = 0;
  if (!take_number(b1->Text(), float_field("biprism volt", -1e6, 1e6), v) ||
      !take_number(b2->Text(), float_field("Defocus", -1e12, 1e12), D))
    return;
  const float kev = Form1->param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(kev, "biprism: propagate", lambda)) return;
  const immagini& wave = Form1->archive.get_arg(1);
  if (!axes_are_lengths(wave, "biprism: propagate")) return;
  immagini T, e;
  T.biprism_phase(wave);
  e.exp_i_times(T, v);
  immagini W = wave.mul(e);
  W.fft_inplace_plus();
  W.fresnel_propagate(static_cast<float>(D), kev);
  W.fft_inplace_minus();
  char name[64];
  std::snprintf(name, sizeof name, "def %e", D);
  W.set_name(name);
  Form1->archive.add_image(W);
}
