// SPDX-License-Identifier: GPL-3.0-or-later
// The elastic-models window: the active page chooses an analytic model (thin foil, inclined slab,
// dislocation, stacking fault); its commands plot a thin-foil strain map as an image or write the
// chosen model's displacements into the main window's grid. It keeps no model state itself.
#pragma once

#include "platform/ui/controls.h"

class Tela_win : public ui::Form {
 public:
  explicit Tela_win(ui::Component* owner);

  ui::PageControl* modelli1;
  ui::TabSheet *thinf, *slab1, *TabSheet3, *TabSheet1, *TabSheet2, *TabSheet4;
  // Below the pages.
  ui::Edit *dimcel1, *dimcel2, *dimcel3, *dim1, *dim2, *dim3, *Edit1, *Edit3;
  // thin_foil
  ui::Edit *misfit_set, *foil_th, *QW_th, *barr_th;
  ui::SpinEdit* Nfursel;
  ui::RadioGroup* RadioGroup1;
  // inclined_slab
  ui::Edit *strain_set_slab1, *thick_set_slab1, *MaskEdit9, *MaskEdit10, *MaskEdit11, *period_set_slab1,
      *MaskEdit12, *MaskEdit14, *offset_set_slab1;
  // dislocation
  ui::Edit *bset, *thk_d, *ZDset, *cores, *INCA;
  ui::RadioGroup* bdir;
  ui::CheckBox *EndOnSet, *sufon, *INC;
  // stacking fault
  ui::Edit *Edit4, *angset, *tk;
  // By domain
  ui::StringGrid* StringGrid1;

  ui::Button* Button4;   // "check"
  ui::Button* Button1;   // "PLOT zz"
  ui::Button* Button6;   // "PLOT xx"
  ui::Button* Button5;   // "create evl"
  ui::Button* Button3;   // "plot sum z"
  ui::Button* Button12;  // "delete model"
  ui::Button* Button2;   // "create evl-grid": no action
  ui::Button* Button7;   // "close": no action

  void Button4Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button12Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

 private:
  // "PLOT zz" (which 0) and "PLOT xx" (1).
  void plot(int which);
  // The thin-foil geometry from the thin_foil page (lengths to nanometres), with the grid step
  // (0.1 x a) and the misfit ratio; false, with a message and the foil unchanged, on a bad field.
  bool set_foil_layers(double& step, double& misfit);
  // step = 0.1 x the cell edge "a"; the three sizes; false with a message on a bad field.
  bool read_cell(double& step);
  bool read_sizes(int sizes[3]);
  // The inclined-slab planes into the grid.
  void fill_slab();
};

extern Tela_win* ela_win;
