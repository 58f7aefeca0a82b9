// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator: a modal editor and slicer of the main window's supercell, shown as the
// ball model. Every editing command first copies the supercell into the one-step undo copy and
// then changes the supercell in place; Ok hands the window's geometry to the supercell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "platform/ui/controls.h"
#include "sample/slicelist.h"

class Ttiltform;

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
  ui::Button* Button4;      // "reset" beside cancel and Ok: no action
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
  ui::CheckBox* CheckBox4;  // "Direction": no effect
  // FFT tab: a picture and "Draw FT", neither with an effect
  ui::Image* Image1;
  ui::Button* Button55;
  // cell vectors (rows of the geometry's matrix)
  ui::Edit *tr1_x, *tr1_y, *tr1_z, *tr2_x, *tr2_y, *tr2_z, *tr3_x, *tr3_y, *tr3_z;
  // pointer read-out: position, atom index, symbol, position in angstrom
  ui::StatusBar* atom_bar1;

  // ---- group tab: box selection and region commands ----
  ui::Edit *bx0, *by0, *bz0, *bxf, *byf, *bzf;
  ui::Button *Button16, *Button18, *Button19, *Button24, *Button20, *Button21, *Button22, *Button41, *Button42,
      *Button43, *Button56;
  ui::Button *Button25, *Button26;                // "<" and ">": no effect
  ui::CheckBox *CheckBox1, *CheckBox2, *CheckBox3;  // no effect
  ui::Button *Button14, *Button15, *Button31, *Button33, *Button36, *Button17, *Button46, *Button38, *Button27;
  ui::RadioGroup* selm_set;
  // ---- modify tab ----
  ui::Edit *el_name, *cox, *coy, *coz;
  ui::Button *Button9, *Button1, *Button34;
  ui::Edit *di1, *di2, *di3, *amount;
  ui::Edit *sub_in, *sub_sub, *occset;
  ui::RadioGroup* submethod;
  ui::Button *SostE, *Button60, *Button39, *Button47, *Button49;
  ui::Button* Button48;  // "stat" of the DW group: no effect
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
  // The supercell index of each atom of view_list when it shows one slice; empty when it shows
  // the whole supercell (the indices are the same).
  std::vector<int> view_source;
  int_list selection;
  int hover_atom = 0;
  int picked_atom = 0;
  int mouse_mode = 0;
  int drag_from[2] = {0, 0}, drag_to[2] = {0, 0};
  int selection_mode = 0;
  double view_phi = 0, view_theta = 0, view_psi = 0;
  double memo_angles[3] = {0, 0, 0};
  double last_rotation[3] = {0, 0, 0};
  // What the last "actual cell rotation" changed besides turning the atoms: the refit's shift of
  // the turned atoms, the geometry, the supercell's lower limits and the selection box before it.
  struct rotation_record {
    bool made = false;
    bool refit = false;
    bool turned_cell = false;
    vect3D shift;
    geom_ geometry;
    double supercell_lim[3] = {0, 0, 0};
    double box_lo[3] = {0, 0, 0}, box_hi[3] = {0, 0, 0};
  } rotation_undo;
  int measure_from = 0, measure_to = 0;
  vect3D facet_normals[12];
  int n_facets = 0;

  // ---- operations ----
  void redraw();
  void geometry_to_controls();
  // The geometry from the controls: Width, Height, Depth and Lower Limit through the typed reader;
  // false (after a message naming the field, the geometry unchanged) when one is refused.
  bool controls_to_geometry();
  // The size typed along the slicing axis is above 0, so slices can be cut by count; false after
  // a message naming the field.
  bool typed_depth_usable();
  void confirm_box();
  void show_vectors();
  void show_angles_in_degrees();
  // Typing in the box edits redraws the box; typing a size or lower limit moves the box with it
  // while the box is the geometry's box (after "geo" or a fit with "box=geo").
  void box_edit_changed(ui::Component* Sender);
  void geometry_edit_changed(ui::Component* Sender);
  int quiet_edits = 0;  // above 0 while the window itself writes the edits
  bool sliced_here = false;  // sliced in this window: Ok makes the supercell the simulated sample
  bool box_follows_geometry = false;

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
  // Message for a viewing distance that does not clear the model.
  void refuse_distance();
  void radbarChange(ui::Component* Sender);
  void Button37Click(ui::Component* Sender);
  void Button23Click(ui::Component* Sender);
  void memo_inClick(ui::Component* Sender);
  void memo_outClick(ui::Component* Sender);
  // Pointer read-out and the click that picks an atom for the modify tab.
  void modimageMouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y);
  void modimageClick(ui::Component* Sender);
  // The supercell index of atom `shown` of view_list; -1 when it names no atom of the supercell.
  int supercell_atom(int shown) const;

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

  // ---- orientation, tilt tab and mouse (slic_gen_orient.cpp) ----
  // Unbinds the spin edits' leave events, which the controls' own destruction would fire.
  ~Tslic_gen() override;
  ui::Button *Button12, *Button35;  // "go index", "go angle"
  ui::CheckBox* update_on;          // "always update" (no effect)
  ui::Edit *rx, *ry;                // tilt of the cell, mrad
  ui::Button *mem_tilt, *Button3;   // "mem_tilt", "rotate cell"
  ui::Button *Button13, *Button57, *Button30;  // "actual cell rotation", "UNDO last rotation", "refine direction"
  ui::CheckBox *RA, *rotaxtoo;      // "refit after rotation", "rot axis too"
  ui::ToolBar* ToolBar2;
  ui::ToolButton *Bmodo1, *Bmodo2, *Bmodo3, *Bmodo4, *Bmodo5;
  ui::ToolButton *ToolButton2, *ToolButton5, *ToolButton6, *ToolButton7, *ToolButton8, *ToolButton9, *ToolButton10,
      *ToolButton11, *ToolButton12, *ToolButton13, *ToolButton14;
  ui::SaveDialog* savebmp;
  Ttiltform* tilt_dialog = nullptr;

  // Sets the view angles from the beam axis b and the screen axes x and y (model directions),
  // prints and shows them; no redraw. False (angles unchanged) when a direction has length 0.
  bool view_from_axes(vect3D b, vect3D x, vect3D y);

  void Button12Click(ui::Component* Sender);
  void Button35Click(ui::Component* Sender);
  void rotsetClick(ui::Component* Sender);
  void rotsetExit(ui::Component* Sender);
  void tiltsetClick(ui::Component* Sender);
  void tiltsetExit(ui::Component* Sender);
  void tiltset2Click(ui::Component* Sender);
  void tiltset2Exit(ui::Component* Sender);
  // Would take the spin edits as view angles with "always update"; bound to no event.
  void rotsetChanged(ui::Component* Sender);
  void tiltsetChanged(ui::Component* Sender);
  void tiltset2Changed(ui::Component* Sender);
  void rotsetOnKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift);
  void Button13Click(ui::Component* Sender);
  void Button57Click(ui::Component* Sender);
  void mem_tiltClick(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void co1Click(ui::Component* Sender);
  void co2Click(ui::Component* Sender);
  void co3Click(ui::Component* Sender);
  void Bmodo1Click(ui::Component* Sender);
  void Bmodo2Click(ui::Component* Sender);
  void Bmodo3Click(ui::Component* Sender);
  void Bmodo4Click(ui::Component* Sender);
  void Bmodo5Click(ui::Component* Sender);
  void ToolButton2Click(ui::Component* Sender);
  void ToolButton5Click(ui::Component* Sender);
  void ToolButton6Click(ui::Component* Sender);
  void ToolButton7Click(ui::Component* Sender);
  void ToolButton8Click(ui::Component* Sender);
  void ToolButton9Click(ui::Component* Sender);
  void ToolButton10Click(ui::Component* Sender);
  void ToolButton11Click(ui::Component* Sender);
  void ToolButton12Click(ui::Component* Sender);
  void ToolButton13Click(ui::Component* Sender);
  void ToolButton14Click(ui::Component* Sender);
  void modimageMouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);
  void modimageMouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y);

  // ---- distort tab and move group (slic_gen_distort.cpp) ----
  ui::Button *Button51, *Button52, *Button58, *Button59, *Button61, *Button62, *Button65;
  ui::Edit *factu, *SIZEDISP, *at_dist;
  ui::SpinEdit* Hnum;
  ui::CheckBox* hf;
  ui::RadioGroup* sicoset;
  ui::Button *Button6, *Button7;  // move group "ok", "back"
  // Seed of "Add random displacement": the time in seconds unless a caller sets another source.
  std::function<unsigned()> random_seed_source;

  void Button51Click(ui::Component* Sender);  // Rescale
  void Button52Click(ui::Component* Sender);  // uy = k x
  void Button58Click(ui::Component* Sender);  // Apply elastic field
  void Button59Click(ui::Component* Sender);  // Add random displacement
  void Button61Click(ui::Component* Sender);  // Strain by harmonics
  void Button62Click(ui::Component* Sender);  // atomic distort
  void Button65Click(ui::Component* Sender);  // Apply C Strain
  void Button6Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);

  // ---- replica, simmetrize, mosaic, facets, vacuum, vector copy and paste (slic_gen_replica.cpp) ----
  ui::Button *Button8, *Button53, *Button66;  // "replica", "from geo", "commit"
  ui::SpinEdit *r1, *r2, *r3;
  ui::CheckBox *vector_on, *limitREP;
  ui::RadioGroup *dir_sim, *mir_pos;
  ui::Button *simexe, *sign;
  ui::SpinEdit *set_mosx, *set_mosy;
  ui::Edit *shix, *shiy, *dim_mx, *dim_my;
  ui::Button *Button44, *Button45;  // mosaic "create", "set scanning region"
  ui::RadioGroup* fsel;
  ui::Button* Button64;  // facets "set"
  ui::Button* Button63;  // "add vacuum around"
  ui::PopupMenu* PP2;
  ui::MenuItem *Copy1, *paste1;

  void Button8Click(ui::Component* Sender);
  void Button53Click(ui::Component* Sender);
  void Button66Click(ui::Component* Sender);
  void simexeClick(ui::Component* Sender);
  void set_mosxChange(ui::Component* Sender);
  void set_mosyChange(ui::Component* Sender);
  void Button44Click(ui::Component* Sender);
  void Button45Click(ui::Component* Sender);
  void Button64Click(ui::Component* Sender);
  void Button63Click(ui::Component* Sender);
  void Copy1Click(ui::Component* Sender);
  void paste1Click(ui::Component* Sender);
  // Reads up to nine numbers, three per line, from the text into the vector edits; prints each.
  // Numbers missing from the text leave their edits as they are.
  void parse_vectors(const std::string& text);
  // The supercell's slices cut again from its atoms, with its own box and slice count, so that the
  // slices hold the atoms where they are now; atoms outside the slices along the beam are counted
  // on the console.
  void slices_follow_atoms();
  // "refit" without its undo copy: the atoms shifted to start at 0, the box and the geometry
  // fitted to them.
  void refit_to_atoms();

 private:
  void build_controls();
  void build_edit_controls(ui::TabSheet* group, ui::TabSheet* modify, ui::TabSheet* add);
  // Reslices the supercell into n slices; on an empty slice shows `warning` ("WARNING!").
  void reslice_warn(int n, const char* warning);
  // Removes the first or the last slice of the supercell and sets the geometry to what is left;
  // refused (nothing changed) when no atom would be left.
  void delete_end_slice(bool last);
  // After a distortion: true when every position is a finite number; otherwise the supercell is
  // taken back from the undo copy and the user told so.
  bool distortion_kept();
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
  void build_orientation_controls();
  void build_distort_controls();
  void build_replica_controls();
  // The view frame in model coordinates ("R=%f" printed): beam axis (at the viewer), X down the
  // picture's rows, Y along its columns.
  void view_frame(vect3D& b, vect3D& X, vect3D& Y) const;
  // The three spin edits as view angles.
  void angles_from_spin_edits();
  void set_mouse_mode(int mode, ui::ToolButton* button, int cursor);
  // The undo copy and the previous geometry, as every distortion saves them.
  void save_undo_and_geometry();
};

// The last slice generator built by the Sample menu.
extern Tslic_gen* slic_gen;

// The typed sizes (Width, Height, Depth: 0 or more) and lower limits of the geometry, by axis.
number_field geometry_size_field(int axis);
number_field geometry_limit_field(int axis);

// Number of a text as the window reads its edits: not a number reads as 0.
double text_number(const std::string& text);
