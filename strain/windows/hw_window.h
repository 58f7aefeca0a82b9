// SPDX-License-Identifier: GPL-3.0-or-later
// The Howie-Whelan window: dark-field and ADF channelling images of the main window's displacement
// grid, single test columns, drawings of grid quantities as point-list images, reordering and
// smoothing of the grid, and the per-domain composition table. Every command copies its controls
// into the grid's settings just before it runs.
#pragma once

#include "platform/ui/controls.h"

class THWwin : public ui::Form {
 public:
  explicit THWwin(ui::Component* owner);

  ui::PageControl* materials;
  ui::Edit *m11, *m12, *m21, *m22;
  ui::Edit *mu_m1, *sig_set, *tiltset, *spar, *epsi_set, *dh, *setfactor, *Bset, *dl, *set_mc, *extrasig, *hfact,
      *extraH;
  ui::Edit *g1, *g2, *g3;  // "g": no action
  ui::SpinEdit* MSH;
  ui::SpinEdit* SpinEdit2;  // no action
  ui::CheckBox *plushalf, *usecurv, *set_strain2D, *mat_set, *mat_set_b, *str_set, *zsim_set, *surfon, *useder, *zm,
      *smt, *extra_huang_on, *ver, *mmode;
  ui::RadioGroup* calc_met;
  ui::RadioGroup* shape_set;
  ui::ComboBox* varsel;
  // Column 0: the domain numbers of the census; column 1: their compositions.
  ui::StringGrid* domcomp;

  ui::Button* Button5;   // "simulate DF"
  ui::Button* Button13;  // "simulate ADF"
  ui::Button* Button11;  // "test" (dark field)
  ui::Button* Button15;  // "test" (ADF)
  ui::Button* Button6;   // "plot"
  ui::Button* Button1;   // "draw sum along z"
  ui::Button* Button16;  // "draw average along z"
  ui::Button* Button3;   // "flip x-y"
  ui::Button* Button4;   // "flip x-z"
  ui::Button* Button7;   // "flip y-z"
  ui::Button* Button17;  // "flip updown"
  ui::Button* Button18;  // "flip leftright"
  ui::Button* Button14;  // "average smooth"
  ui::Button* Button12;  // "delete model"
  ui::Button* Button9;   // "restart"
  ui::Button* Button10;  // "confirm"
  ui::Button* profile;   // "profile"
  ui::Button* Button2;   // "draw single layer z": no action
  ui::Button* Button8;   // "clc": no action

  void Button5Click(ui::Component* Sender);
  void Button13Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void Button15Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button16Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button17Click(ui::Component* Sender);
  void Button18Click(ui::Component* Sender);
  void Button14Click(ui::Component* Sender);
  void Button12Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void profileClick(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

  // The numbers of the controls, checked before a run (hw_window.cpp).
  struct numbers;

 private:
  // The point list drawn as an image with the DALI rendering mode of the options.
  void draw_points();
  void draw_along_z(int average);
  void set_test_settings();
  void set_column_settings(const numbers& n);
};

extern THWwin* HWwin;
