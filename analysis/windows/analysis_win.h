// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice analysis window: the operations on the main window's maxima list that a lattice
// analysis needs (picking, linking, indexing, fitting, local distances and intensities, cell
// images, the ideal reference lattice) and the maps, histograms and Argand plots of any variable
// of the maxima. A modeless tool window; it keeps no data of its own.
#pragma once

#include "platform/ui/controls.h"

class Tanalysis_win : public ui::Form {
 public:
  explicit Tanalysis_win(ui::Component* owner);
  ~Tanalysis_win() override;

  // Parameter number plotted for item k of sel_var. Items 19 to 24 name the six values of the cell
  // profile fit, which are stored one slot further on (20 to 25); item 25 plots slot 19.
  static int variable_slot(int item);

  // ---- controls ----
  ui::GroupBox* lattice_box;  // "lattice analysis"
  ui::ToolBar* ToolBar1;
  ui::ToolButton* ToolButton15;  // open a maxima file
  ui::ToolButton* ToolButton16;  // save the maxima list
  ui::ToolButton* ToolButton1;   // add maxima by double clicks
  ui::ToolButton* ToolButton2;   // remove maxima by double clicks
  ui::ToolButton* ToolButton3;   // remove the maxima in the region of interest
  ui::ToolButton* dumbot;        // ring search
  ui::ToolButton* ToolButton5;   // grid directions (shift: clear grid)
  ui::ToolButton* ToolButton9;   // manual links, direction 1
  ui::ToolButton* ToolButton8;   // direction 2
  ui::ToolButton* ToolButton7;   // direction 3
  ui::ToolButton* ToolButton6;   // third-direction links into the second
  ui::ToolButton* ToolButton13;  // indexing by latn
  ui::ToolButton* ToolButton18;  // extend the indexing from a picked maximum
  ui::ToolButton* ToolButton11;  // keep the other sub-lattice
  ui::RadioGroup* latn;
  ui::Button* Button15;  // "print_link"
  ui::Button* Button6;   // "indexes" (hidden)
  ui::Button* Button3;   // "fit maxima"
  ui::Button* Button4;   // "local distances"
  ui::Button* Button5;   // "interspace intensity"
  ui::Button* Button13;  // "make ref lat"
  ui::Button* Button17;  // "calc u"
  ui::Button* Button18;  // "calc shear"
  ui::Button* Button23;  // "Recalc intensity"
  ui::Button* Button1;   // "Argand plot"
  ui::Button* Button7;   // "create cells"
  ui::Button* Button8;   // "local area"
  ui::CheckBox* exagon_on;
  ui::Button* Button20;  // "cell maxmin"
  ui::Button* Button9;   // "2 peak fit on profile"
  ui::CheckBox* exagon2_on;
  ui::Button* Button10;  // "average cell in x"
  ui::Button* Button2;   // "extract_cell"
  ui::Button* Button14;  // "areal exagon"
  ui::Button* Button11;  // "extract ave cell"
  ui::Button* Button12;  // "extr. cell profiles": no command
  ui::SpinEdit* sel_cel;
  ui::SpinEdit* selcel2;
  ui::ComboBox* sel_var;
  ui::Button* Button16;  // "plot >>"
  ui::Button* Button24;  // "plot (scaled) >>"
  ui::SpinEdit* NPS;
  ui::Button* au;        // "auto"
  ui::RadioGroup* cr;
  ui::Button* Button22;  // "histogram var"
  ui::Button* Button21;  // "print"
  ui::Image* Image1;
  ui::Image* Image2;
  ui::Image* Image3;
  ui::Image* Image4;
  ui::OpenDialog* OpenMAX;
  ui::SaveDialog* SaveMAX;

  // ---- handlers ----
  void ToolButton15Click(ui::Component* Sender);
  void ToolButton16Click(ui::Component* Sender);
  void ToolButton1Click(ui::Component* Sender);
  void ToolButton2Click(ui::Component* Sender);
  void ToolButton3Click(ui::Component* Sender);
  void dumbotClick(ui::Component* Sender);
  void ToolButton5MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void ToolButton9Click(ui::Component* Sender);
  void ToolButton8Click(ui::Component* Sender);
  void ToolButton7Click(ui::Component* Sender);
  void ToolButton6Click(ui::Component* Sender);
  void ToolButton13Click(ui::Component* Sender);
  void ToolButton18Click(ui::Component* Sender);
  void ToolButton11Click(ui::Component* Sender);
  void Button15Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button13Click(ui::Component* Sender);
  void Button17Click(ui::Component* Sender);
  void Button23Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  void Button20Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void Button2Click(ui::Component* Sender);
  void Button14Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void sel_celChanged(ui::Component* Sender);
  void AUTBUTClick(ui::Component* Sender);
  void Button24Click(ui::Component* Sender);
  void auClick(ui::Component* Sender);
  void Button22Click(ui::Component* Sender);
  void Button21Click(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

 private:
  void build_controls();
  // Hands a cell image to the archive; "cell is not defined" when there is none.
  void extract(bool average, int k);
};

// The most recent analysis window (see TForm1::maxanalysis1Click).
extern Tanalysis_win* analysis_win;
