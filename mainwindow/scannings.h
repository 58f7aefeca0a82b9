// SPDX-License-Identifier: GPL-3.0-or-later
// The scanning dialog of Parameters > scanning: the STEM scan region and sampling, the wave output
// along the thickness and the stacking sequence, all slots of the main window's parameter table.
// Aids derive the scan points from a sampling preset, the optimum for the objective aperture or a
// number of unit cells, and exchange the region with arg1's region of interest. Made anew for each
// use; Ok and "reset" store, Cancel stores nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"

class immagini;

class Tscannings : public ui::Form {
 public:
  // Builds the controls and fills them from the parameter table.
  explicit Tscannings(ui::Component* owner);

  ui::GroupBox* scanbox;  // "scanning"
  ui::Label* Label1;      // "X"
  ui::Label* Label2;      // "Y"
  ui::MaskEdit* x0set;
  ui::MaskEdit* xfset;
  ui::MaskEdit* y0set;
  ui::MaskEdit* yfset;
  ui::Label* Label3;  // "pix size x"
  ui::Label* Label4;  // "pix size y"
  ui::Edit* psx;
  ui::Edit* psy;
  ui::Label* Label5;  // "Nx"
  ui::Label* Label6;  // "Ny"
  ui::SpinEdit* nsc_x;
  ui::SpinEdit* nsc_y;
  ui::CheckBox* dime1_2;
  ui::CheckBox* autosize;
  ui::Button* Button5;   // "set pix res (low)"
  ui::Button* Button7;   // "set pix res (mid)"
  ui::Button* Button9;   // "set pix res (high)"
  ui::Button* Button10;  // "optimum pix res"
  ui::CheckBox* safeon;
  ui::Button* defset;   // "default 1D"
  ui::Button* Button3;  // "default 2D"
  ui::Button* Button4;  // "take from image"
  ui::Button* Button8;  // "take to image"
  ui::Label* Lax;
  ui::Label* Lay;
  ui::SpinEdit* naplot;
  ui::SpinEdit* ncplot;
  ui::Label* Label7;  // "point_x/cell"
  ui::Label* Label8;  // "point_y/cell"
  ui::SpinEdit* ppcxset;
  ui::SpinEdit* ppcset;
  ui::CheckBox* xy_swap;
  ui::CheckBox* templeta;

  ui::GroupBox* waveplot;  // "wave plotting"
  ui::CheckBox* waveplotset;
  ui::Label* Label9;   // "every "
  ui::SpinEdit* waveplotstep;
  ui::Label* Label10;  // "steps"
  ui::CheckBox* save_point;
  ui::Label* Label11;  // "X"
  ui::Label* Label12;  // "Y"
  ui::MaskEdit* savepointx;
  ui::MaskEdit* savepointy;
  ui::CheckBox* saveADFth;

  ui::GroupBox* sequebox;  // "Stacking sequence and thermal effects"
  ui::RadioGroup* seq_opt1;
  ui::Label* Label13;  // "N of potentials"
  ui::SpinEdit* seq_mem;

  ui::Button* Button1;  // "Ok"
  ui::Button* Button2;  // "Cancel"
  ui::Button* Button6;  // "reset"

  void Button1Click(ui::Component* Sender);  // Ok and reset: store
  void dime1_2Click(ui::Component* Sender);
  void seq_opt1Click(ui::Component* Sender);
  void templetaClick(ui::Component* Sender);
  void xfsetChange(ui::Component* Sender);
  void yfsetChange(ui::Component* Sender);
  void nsc_xChange(ui::Component* Sender);
  void nsc_yChange(ui::Component* Sender);
  void naplotChange(ui::Component* Sender);
  void ncplotChange(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void defsetClick(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);

 private:
  // Scan points along x and y: the whole steps of `step` A in each extent (a quotient within
  // rounding below a whole number counts as that number).
  void preset(double step);
  // True when slot 53 is above 5.653 and not above yf: says so and pulls yf back.
  bool pull_back_scan_y();
  // The step read-outs of the values now shown.
  void show_steps();
  bool filling_ = false;  // while the constructor shows the stored values
  // What each field showed when the window opened, by slot: Ok stores only the fields that differ,
  // so that values the fields round (a whole count, a check box) are kept as stored.
  std::vector<std::pair<int, std::string>> opened_;
  std::vector<std::pair<int, std::string>> shown_by_slot() const;
  void show_cell_counts(bool on);
  // Cell lengths along x and y of the layered sample or of the supercell.
  void cell_lengths(double& lx, double& ly) const;
  // What the cell-count aid of one axis reads (the count, the start as typed, the points per cell,
  // the swap and template boxes) and what it showed for them (the end as typed, the points).
  struct cell_scan {
    int count = 0;
    std::string start;
    int per_cell = 0;
    bool swap = false;
    bool template_cells = false;
    std::string end;
    int points = 0;
  };
  cell_scan cell_reading(bool along_x) const;
  // The end and points of one axis from its start and cell count.
  void cells_changed(bool along_x);
  // Sets a cell count without its change reaction, then makes the axis from it.
  void set_cells(bool along_x, int count);
  bool setting_cells_ = false;
  // The image of arg1 and its pixel sizes along rows and columns; false after a message when there
  // is no image or it has no extent.
  bool region_image(immagini*& image, double& px, double& py);
};

// The most recent scanning dialog (owned by the application object).
extern Tscannings* scannings;
