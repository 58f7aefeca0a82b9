// SPDX-License-Identifier: GPL-3.0-or-later
// The geometric phase analysis window: measures the two g-vectors on masked Bragg spots of
// operands 1 and 2, builds the reference frame, and turns the two geometric phases into strain,
// shear, rotation and displacement maps that it hands to the main image list. A tool window:
// closing it marks it closed.
#pragma once

#include <string>

#include "platform/ui/controls.h"

class immagini;

// The direction (radians, atan2 of the column over the row component) of a vector given in
// frequency indices of the transform T, taken in physical frequencies (index over the real-space
// extent along its axis), so that it is an angle of the specimen whatever the pixels' shape.
double physical_direction(const float v[2], const immagini& T);

class Th_form : public ui::Form {
 public:
  explicit Th_form(ui::Component* owner);

  // Result items of Variab_set, by index.
  enum result_item : int {
    item_geophase = 0,
    item_amplitude = 1,
    item_sum_amplitude = 2,
    item_rotation = 3,
    item_exx = 4,
    item_eyy = 5,
    item_shear = 6,
    item_ex2ey2 = 7,
    item_expey = 8,
    item_eteta = 9,
    item_displacement = 10,
    item_exy_eyx = 14,
  };

  ui::Image* Image1;
  ui::Label *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
  ui::Label *StaticText1, *StaticText2, *StaticText3, *StaticText4;
  ui::MaskEdit *v1_x, *v2_x, *v1_y, *v2_y;
  ui::GroupBox* GroupBox1;
  ui::MaskEdit* rotang;
  ui::Button *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9, *Button10,
      *Button11, *Button12, *Button13, *Button14, *Button15;
  ui::CheckListBox* Variab_set;
  ui::CheckBox *degrot, *sum_opt, *CheckBox1, *useref, *freeang, *autoeqs, *colors;
  ui::Edit* Edit1;
  ui::GroupBox* ualias;
  ui::SpinEdit *Xv1, *Yv1, *Xv2, *Yv2;
  ui::MaskEdit *nuovasize, *MaskEdit1;

  // g-vectors in frequency-index units from the zero frequency (row, column); axis vectors.
  float gvec1[2] = {0, 0}, gvec2[2] = {0, 0};
  float xx[2] = {0, 0}, yy[2] = {0, 0};
  double c_v1x = 0, c_v2x = 0, c_v1y = 0, c_v2y = 0;
  int deg_flag = 0, sum_flag = 0;

  void Button5Click(ui::Component* Sender);   // "set v1 and v2 "
  void Button8Click(ui::Component* Sender);   // "set"
  void Button12Click(ui::Component* Sender);  // "Calculation"
  void Button13Click(ui::Component* Sender);  // "Unaliased"
  void Button2Click(ui::Component* Sender);   // "simple cross"
  void Button3Click(ui::Component* Sender);   // "inv cross"
  void Button4Click(ui::Component* Sender);   // "create unalias image"
  void Button14Click(ui::Component* Sender);  // "TEST"
  void Button7Click(ui::Component* Sender);   // "calc rot" (hidden)
  void Button9Click(ui::Component* Sender);   // "method2" (hidden)
  void Button10Click(ui::Component* Sender);  // "method3" (hidden)
  void Button11Click(ui::Component* Sender);  // "method4" (hidden)
  void freeangClick(ui::Component* Sender);
  void Xv1Change(ui::Component* Sender);
  void Yv1Change(ui::Component* Sender);
  void Xv2Change(ui::Component* Sender);
  void Yv2Change(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

  // The unaliased calculation with the alias offsets o1, o2 (whole periods of the reciprocal grid).
  void calc_unaliased(const float o1[2], const float o2[2]);
  // Arrow from the centre of Image1 at the angle (radians; x on screen follows the column).
  void draw_arrow(double angle, const std::string& label, int colour, double scale);
  void draw_axes(double theta);
  void print_unalias_info();

 private:
  // Image1 filled with the brush over the window's client rectangle.
  void clear_picture();
  // Arrows of the two alias-extended vectors for a grid of nx x ny.
  void draw_vector_arrows(int nx, int ny);
  // The common body of "Calculation" and "Unaliased".
  void calculate(bool unaliased, const float o1[2], const float o2[2]);
  bool checked(int item) const;
};

extern Th_form* h_form;
