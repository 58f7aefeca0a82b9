// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator: a modal editor and slicer of the main window's supercell, shown as the
// ball model. Every editing command first copies the supercell into the one-step undo copy and
// then changes the supercell in place; Ok hands the window's geometry to the supercell.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "sample/slicelist.h"

class Tslic_gen : public ui::Form {
 public:
  explicit Tslic_gen(ui::Component* owner);

  // ---- controls of the core ----
  ui::Image* modimage;
  ui::Edit* naread;
  ui::Edit* modname;
  ui::Edit* th_set;
  ui::SpinEdit* rotset;
  ui::SpinEdit* tiltset;
  ui::SpinEdit* tiltset2;
  ui::Edit* rset1;
  ui::Edit* rset2;
  ui::Edit* rset3;
  ui::Button* Button5;      // "Automatic slice"
  ui::Button* slicebutton;  // "slice"
  ui::Button* Button29;     // "fit to lattice xy"
  ui::Button* Button28;     // "UNDO"
  ui::Button* Button54;     // "check"
  ui::Button* print;        // "print"
  ui::Button* Button40;     // "print slice"
  ui::Button* Button10;     // "Autolimits"
  ui::Button* Button11;     // "Limits to 0"
  ui::Button* Button2;      // "cancel"
  ui::Button* botton_OK;    // "Ok"
  ui::Button* plotnow;      // "plot now"
  ui::Button* Button23;     // "reset" of the view angles
  ui::Button* memo_in;
  ui::Button* memo_out;
  ui::PageControl* pages;
  // geometry tab
  ui::Edit *d1set, *d2set, *d3set, *li0, *li1, *li2, *stset;
  ui::SpinEdit* nsset;
  // directions tab
  ui::RadioGroup *co1, *co2, *co3;
  // view tab
  ui::TrackBar* radbar;
  ui::SpinEdit* distset;
  ui::Button* Button37;  // "parallel"
  // what tab
  ui::RadioGroup* singletot;
  ui::SpinEdit* setnsl;
  // axes tab
  ui::CheckBox* showaxis;
  ui::Edit *d1, *d2, *d3;
  // cell vectors (rows of the geometry's matrix)
  ui::Edit *tr1_x, *tr1_y, *tr1_z, *tr2_x, *tr2_y, *tr2_z, *tr3_x, *tr3_y, *tr3_z;
  // pointer read-out: position, atom index, symbol, position in angstrom
  ui::StatusBar* atom_bar1;

  // ---- group tab: box selection and region commands ----
  ui::Edit *bx0, *by0, *bz0, *bxf, *byf, *bzf;
  ui::Button *Button16, *Button18, *Button19, *Button24, *Button20, *Button21, *Button22, *Button41, *Button42,
      *Button43, *Button56;
  ui::Button *Button14, *Button15, *Button31, *Button33, *Button36, *Button17, *Button46, *Button38, *Button27;
  ui::RadioGroup* selm_set;
  // ---- modify tab ----
  ui::Edit *el_name, *cox, *coy, *coz;
  ui::Button *Button9, *Button1, *Button34;
  ui::Edit *di1, *di2, *di3, *amount;
  ui::Edit *sub_in, *sub_sub, *occset;
  ui::RadioGroup* submethod;
  ui::Button *SostE, *Button60, *Button39, *Button47, *Button49;
  // ---- add tab ----
  ui::Button* Button32;
  ui::CheckBox *fit_sel, *use_md;
  ui::Edit* mdv;
  ui::OpenDialog* open_extra;

  // ---- members ----
  geom_ geo;
  geom_ geo_prev;
  SliceList view_list;
  SliceList undo_list;
  SliceList extra_list;
  Slice view_slice;
  int_list selection;
  int hover_atom = 0;
  int picked_atom = 0;
  int mouse_mode = 0;
  int drag_from[2] = {0, 0}, drag_to[2] = {0, 0};
  int selection_mode = 0;
  double view_phi = 0, view_theta = 0, view_psi = 0;
  double memo_angles[3] = {0, 0, 0};
  double last_rotation[3] = {0, 0, 0};
  int measure_from = 0, measure_to = 0;
  vect3D facet_normals[12];
  int n_facets = 0;

  // ---- operations ----
  void redraw();
  void geometry_to_controls();
  void controls_to_geometry();
  void confirm_box();
  void show_vectors_transposed();

  // ---- core handlers ----
  void Button5Click(ui::Component* Sender);
  void slicebuttonClick(ui::Component* Sender);
  void nssetClick(ui::Component* Sender);
  void stsetDblClick(ui::Component* Sender);
  void botton_OKClick(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void Button28Click(ui::Component* Sender);
  void Button29Click(ui::Component* Sender);
  void Button54Click(ui::Component* Sender);
  void printClick(ui::Component* Sender);
  void Button40Click(ui::Component* Sender);
  void plotnowClick(ui::Component* Sender);
  void singletotClick(ui::Component* Sender);
  void distsetClick(ui::Component* Sender);
  void radbarChange(ui::Component* Sender);
  void Button37Click(ui::Component* Sender);
  void Button23Click(ui::Component* Sender);
  void memo_inClick(ui::Component* Sender);
  void memo_outClick(ui::Component* Sender);
  // Pointer read-out and the click that picks an atom for the modify tab.
  void modimageMouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y);
  void modimageClick(ui::Component* Sender);

  // ---- box, region and editing handlers ----
  void Button16Click(ui::Component* Sender);  // confirm
  void Button18Click(ui::Component* Sender);  // auto
  void Button19Click(ui::Component* Sender);  // geo
  void Button24Click(ui::Component* Sender);  // all
  void Button20Click(ui::Component* Sender);  // -
  void Button21Click(ui::Component* Sender);  // +
  void Button22Click(ui::Component* Sender);  // 0
  void Button41Click(ui::Component* Sender);  // take from ima
  void Button42Click(ui::Component* Sender);  // take to ima
  void Button43Click(ui::Component* Sender);  // refine to atoms
  void Button56Click(ui::Component* Sender);  // take to scan
  void Button14Click(ui::Component* Sender);  // delete
  void Button15Click(ui::Component* Sender);  // delete outside
  void Button31Click(ui::Component* Sender);  // refit
  void Button33Click(ui::Component* Sender);  // stat
  void Button60Click(ui::Component* Sender);  // statistic occ
  void Button36Click(ui::Component* Sender);  // group->Geo
  void Button17Click(ui::Component* Sender);  // delete slice 0
  void Button46Click(ui::Component* Sender);  // delete slice n
  void Button9Click(ui::Component* Sender);   // change
  void Button1Click(ui::Component* Sender);   // delete the picked atom
  void Button27Click(ui::Component* Sender);  // move
  void Button39Click(ui::Component* Sender);  // substitute
  void SostEClick(ui::Component* Sender);     // Use Internal
  void Button47Click(ui::Component* Sender);  // use internal Debye-Waller values
  void Button49Click(ui::Component* Sender);  // DWmask
  void Button32Click(ui::Component* Sender);  // add crystal
  void selm_setClick(ui::Component* Sender);

 private:
  void build_controls();
  void build_edit_controls(ui::TabSheet* group, ui::TabSheet* modify, ui::TabSheet* add);
  // Reslices the supercell into n slices; on an empty slice shows `warning` ("WARNING!").
  void reslice_warn(int n, const char* warning);
  // The six box edits as numbers into the ball model's box.
  void read_box_edits();
  // The ball model's box into the six edits ("%5.4f"), then confirm_box.
  void write_box_edits(const double lo[3], const double hi[3]);
  // Draws the axes, the direction and the box over the loaded picture.
  void draw_axes();
  void draw_direction();
  void draw_box();
  // Loads "modello.bmp" into the picture control.
  void show_model_bitmap();
  void save_undo();
  void delete_region(int outside);
};

// The last slice generator built by the Sample menu.
extern Tslic_gen* slic_gen;

// Number of a text as the window reads its edits: not a number reads as 0.
double text_number(const std::string& text);
