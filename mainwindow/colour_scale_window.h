// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-scale window: the palette and order of the false-colour map, the colouring of phases,
// white for pixels of modulus 0, and a strip of every grey level in the chosen palette that can be
// put on the clipboard. Palette and order are kept in the main window's option record, the rest in
// the renderer's settings; views show a new choice at their next redraw.
#pragma once

#include "image/immagini.h"
#include "platform/ui/controls.h"

class Tcolosc : public ui::Form {
 public:
  explicit Tcolosc(ui::Component* owner);
  ~Tcolosc() override;

  // The strip: 20 rows of 255 columns, column i holding i, in false colour with the full window,
  // so that column i shows the palette entry of level trunc(i 255 / 254).
  immagini strip;

  ui::Image* imasc;
  ui::Button* Button3;  // "plot"
  ui::Button* Button1;  // palettes 0 to 9: RGB, Fire/Ice, Discrete, Red-green, Temp, grey,
  ui::Button* Button2;  // HotRust, Violet, Rainbow, orangeblu
  ui::BitBtn* BitBtn1;
  ui::Button* Button6;
  ui::Button* Button9;
  ui::Button* Button10;
  ui::Button* Button11;
  ui::Button* Button12;
  ui::Button* Button13;
  ui::Button* Button14;
  ui::Button* Button4;  // "<": the order of every variant but 1
  ui::Button* Button5;  // ">": order 1
  ui::Button* Button7;  // "I": the strip to the clipboard
  ui::Button* Button8;  // "_": the same
  ui::CheckBox* setmaskcol;  // "White on"
  ui::Label* Label1;         // "Complex"
  ui::Button* Button16;      // phase schemes 0 to 4: edgy, smooth, smooth turned by 1/4, 1/2, 3/4
  ui::Button* Button15;
  ui::Button* Button17;
  ui::Button* Button18;
  ui::Button* Button19;
  ui::MaskEdit* MaskEdit1;
  ui::SpinEdit* CSpinEdit1;
  ui::CheckBox* CheckBox1;  // "discretize"

  // plot: the colour table from the option record's palette and order, then the strip into imasc.
  void Button3Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void BitBtn1Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void Button12Click(ui::Component* Sender);
  void Button13Click(ui::Component* Sender);
  void Button14Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  // "White on"
  void CheckBox1Click(ui::Component* Sender);
  void Button16Click(ui::Component* Sender);
  void Button15Click(ui::Component* Sender);
  void Button17Click(ui::Component* Sender);
  void Button18Click(ui::Component* Sender);
  void Button19Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);
  void FormCloseQuery(ui::Component* Sender, bool& CanClose);

 private:
  void choose_palette(int palette);
};

// The most recent colour-scale window (see TForm1::show_colour_scale).
extern Tcolosc* colosc;
