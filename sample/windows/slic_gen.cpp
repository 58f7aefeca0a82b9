// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator window: controls, the copies between the geometry and the edits, the
// ball-model redraw with its overlays, slicing, Ok, UNDO, check, the limits and the lattice fit.
#include "sample/windows/slic_gen.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "foundation/text_utils.h"
#include "mainwindow/quest_form.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "sample/element_table.h"

Tslic_gen* slic_gen = nullptr;

namespace {

std::string fmt(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* const empty_slice_warning = "One of the slice contains 0 atoms";

// The whole number of slices nearest a ratio of depth to thickness, at least 1.
int whole_slices(double ratio) {
  const double n = std::floor(ratio + 0.5);
  if (!(n >= 1)) return 1;
  return n > 1e6 ? 1000000 : static_cast<int>(n);
}

// The most slices a supercell is cut into, and the thinnest slice (angstrom): beyond them the
// slices cannot be held or the console would take the run.
constexpr int most_slices = 100000;
constexpr double thinnest_slice = 0.01;

// Whether n slices over the depth can be cut; a message says why not.
bool slice_count_usable(double n, double depth) {
  if (n >= 1 && n <= most_slices && (!(depth > 0) || depth / n >= thinnest_slice)) return true;
  char text[200];
  std::snprintf(text, sizeof text,
                "The number of slices must lie between 1 and %d, with slices at least %g A thick: nothing was "
                "sliced",
                most_slices, thinnest_slice);
  ::Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

const char* const size_labels[3] = {"Width", "Height", "Depth"};

}  // namespace

// A size of the geometry: a negative extent holds no atom (0 across the beam is a flat sample,
// which slicing gives a size of 1).
number_field geometry_size_field(int axis) { return real_field(size_labels[axis], 0, 1e7); }

number_field geometry_limit_field(int axis) {
  static const char* const labels[3] = {"Lower Limit x", "Lower Limit y", "Lower Limit z"};
  return real_field(labels[axis], -1e7, 1e7);
}

double text_number(const std::string& text) {
  // Fields the window writes itself and read-outs that follow typing: a text that is not (yet) a
  // number reads as 0 there; the commands read what the user types through take_number.
  double v = 0;
  std::string why;
  return read_number(text, real_field("value"), v, why) ? v : 0.0;
}

Tslic_gen::Tslic_gen(ui::Component* owner) : ui::Form(owner) {
  SetName("slic_gen");
  SetCaption("slic_gen");
  SetBounds(Left(), Top(), 1000, 705);
  build_controls();

  auto picture = std::make_shared<gfx::Bitmap>(480, 480);
  picture->SetPixel(1, 1, clRed);
  modimage->SetPicture(picture);

  // The stored thickness with every digit, also for an empty supercell: Ok stores it back.
  th_set->SetText(value_text(Form1->param_table.get(2)));
  SliceList& sc = Form1->edit_supercell();
  if (sc.n_atoms() == 0) return;
  if (sc.box.nslices == 0) sc.auto_slice(2.0);
  view_list = sc;
  undo_list = view_list;
  geo = sc.get_geom();
  geo_prev = geo;
  co1->SetItemIndex(geo.perm[0]);
  co2->SetItemIndex(geo.perm[1]);
  co3->SetItemIndex(geo.perm[2]);
  const modello& model = Form1->ball_model;
  ui::Edit* lo[3] = {bx0, by0, bz0};
  ui::Edit* hi[3] = {bxf, byf, bzf};
  quiet_edits++;
  for (int k = 0; k < 3; k++) {
    lo[k]->SetText(value_text(model.box_lo[k]));
    hi[k]->SetText(value_text(model.box_hi[k]));
  }
  quiet_edits--;
  box_follows_geometry = true;
  for (int k = 0; k < 3; k++)
    box_follows_geometry = box_follows_geometry && std::fabs(model.box_lo[k] - geo.lim[k]) < 1e-4 &&
                           std::fabs(model.box_hi[k] - geo.lim[k] - geo.size[k]) < 1e-4;
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) tr[r][c]->SetText(fmt("%5.4f", geo.cell.m[r][c]));
  quiet_edits++;
  geometry_to_controls();
  quiet_edits--;
  modname->SetText(sc.name);
  reslice_warn(geo.nslices, empty_slice_warning);
  view_phi = view_theta = view_psi = 0;
  mouse_mode = 0;
  distset->SetValue(6000);
  if (view_list.n_atoms() > 1000) radbar->SetPosition(3);
  naread->SetText(std::to_string(view_list.n_atoms()));
  redraw();
}

void Tslic_gen::build_controls() {
  auto edit = [this](ui::WinControl* parent, const char* name, int left, int top, int width, const char* text) {
    ui::Edit* e = ui::make<ui::Edit>(this, parent, name, left, top, width, 21);
    e->SetText(text);
    return e;
  };
  auto button = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                       int width) {
    ui::Button* b = ui::make<ui::Button>(this, parent, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };
  // A label is 70 wide unless a field follows closer than that.
  auto label = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                      int width = 70) {
    ui::Label* l = ui::make<ui::Label>(this, parent, name, left, top, width, 16);
    l->SetCaption(caption);
    return l;
  };
  auto spin = [this](ui::WinControl* parent, const char* name, int left, int top, int width, int increment) {
    ui::SpinEdit* s = ui::make<ui::SpinEdit>(this, parent, name, left, top, width, 22);
    s->SetIncrement(increment);
    return s;
  };

  // The 1000-wide form has a client area 984 wide: the bars and the pages reach its edge, the button
  // row beneath the pages ends 8 pixels before it.
  ui::Panel* bar = ui::make<ui::Panel>(this, this, "ToolBar1", 0, 0, 984, 32);
  label(bar, "Label_file", "file", 8, 8, 30);
  modname = edit(bar, "modname", 40, 5, 300, "");
  modname->SetReadOnly(true);
  label(bar, "Label_atoms", "atoms", 352, 8, 46);
  naread = edit(bar, "naread", 400, 5, 90, "0");
  naread->SetReadOnly(true);

  modimage = ui::make<ui::Image>(this, this, "modimage", 8, 40, 480, 480);
  modimage->SetStretch(true);

  // Under the picture: thickness, view angles and the commands of the core.
  label(this, "Label_th", "Thickness", 8, 530);
  th_set = edit(this, "th_set", 80, 528, 70, "10");
  label(this, "Label_rot", "Rotate", 160, 530, 48);
  rotset = spin(this, "rotset", 210, 528, 60, 5);
  label(this, "Label_tilt", "Tilt", 280, 530, 28);
  tiltset = spin(this, "tiltset", 310, 528, 60, 5);
  label(this, "Label_tilt2", "Tilt2", 380, 530, 38);
  tiltset2 = spin(this, "tiltset2", 420, 528, 60, 5);
  rset1 = edit(this, "rset1", 210, 556, 60, "");
  rset2 = edit(this, "rset2", 310, 556, 60, "");
  rset3 = edit(this, "rset3", 420, 556, 60, "");
  plotnow = button(this, "plotnow", "plot now", 8, 556, 90);
  Button23 = button(this, "Button23", "reset", 104, 556, 90);
  memo_in = button(this, "memo_in", "memo_in", 8, 586, 90);
  memo_out = button(this, "memo_out", "memo_out", 104, 586, 90);
  Button5 = button(this, "Button5", "Automatic slice", 210, 586, 130);
  slicebutton = button(this, "slicebutton", "slice", 350, 586, 130);
  Button29 = button(this, "Button29", "fit to lattice xy", 8, 616, 130);
  Button28 = button(this, "Button28", "UNDO", 144, 616, 90);
  Button54 = button(this, "Button54", "check", 240, 616, 70);
  print = button(this, "print", "print", 316, 616, 70);
  Button40 = button(this, "Button40", "print slice", 392, 616, 96);
  Button10 = button(this, "Button10", "Autolimits", 496, 608, 100);
  Button11 = button(this, "Button11", "Limits to 0", 602, 608, 100);
  Button2 = button(this, "Button2", "cancel", 790, 608, 90);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);
  botton_OK = button(this, "botton_OK", "Ok", 886, 608, 90);
  botton_OK->SetModalResult(ui::mrOk);
  botton_OK->SetDefault(true);
  botton_OK->SetEnabled(false);
  Button4 = button(this, "Button4", "reset", 706, 608, 80);

  atom_bar1 = ui::make<ui::StatusBar>(this, this, "atom_bar1", 0, 642, 984, 22);
  for (int width : {750, 50, 50, 50, 190}) atom_bar1->AddPanel(width);

  pages = ui::make<ui::PageControl>(this, this, "PageControl1", 492, 40, 492, 560);
  ui::TabSheet* geometry = pages->AddPage(this, "TabGeometry", "geometry");
  ui::TabSheet* directions = pages->AddPage(this, "TabDirections", "directions");
  ui::TabSheet* view = pages->AddPage(this, "TabView", "view");
  ui::TabSheet* what = pages->AddPage(this, "TabWhat", "what");
  ui::TabSheet* axes = pages->AddPage(this, "TabAxes", "axes");
  ui::TabSheet* vectors = pages->AddPage(this, "TabVectors", "vectors");
  ui::TabSheet* group = pages->AddPage(this, "TabGroup", "group");
  ui::TabSheet* modify = pages->AddPage(this, "TabModify", "modify");
  ui::TabSheet* add = pages->AddPage(this, "TabAdd", "add");
  ui::TabSheet* fft = pages->AddPage(this, "TabFFT", "FFT");

  label(geometry, "Label_w", "Width", 8, 40);
  label(geometry, "Label_h", "Height", 8, 70);
  label(geometry, "Label_d", "Depth", 8, 100);
  label(geometry, "Label_lim", "Lower Limit", 200, 16);
  d1set = edit(geometry, "d1set", 80, 38, 100, "0");
  d2set = edit(geometry, "d2set", 80, 68, 100, "0");
  d3set = edit(geometry, "d3set", 80, 98, 100, "0");
  li0 = edit(geometry, "li0", 200, 38, 100, "0");
  li1 = edit(geometry, "li1", 200, 68, 100, "0");
  li2 = edit(geometry, "li2", 200, 98, 100, "0");
  label(geometry, "Label_st", "Slice_th", 8, 140);
  stset = edit(geometry, "stset", 80, 138, 100, "stset");
  nsset = spin(geometry, "nsset", 200, 138, 80, 1);
  nsset->SetValue(1);

  auto axis_group = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int item) {
    ui::RadioGroup* g = ui::make<ui::RadioGroup>(this, parent, name, left, 8, 90, 100);
    g->SetCaption(caption);
    g->Items().Assign({"x", "y", "z"});
    g->SetItemIndex(item);
    return g;
  };
  co1 = axis_group(directions, "co1", "H", 8, 0);
  co2 = axis_group(directions, "co2", "V", 104, 1);
  co3 = axis_group(directions, "co3", "slice", 200, 2);

  label(view, "Label_size", "size", 8, 8);
  radbar = ui::make<ui::TrackBar>(this, view, "radbar", 8, 28, 40, 200);
  radbar->SetOrientation(1);
  radbar->SetRange(1, 10);
  radbar->SetPosition(10);
  label(view, "Label_dist", "distance", 80, 8);
  distset = spin(view, "distset", 80, 28, 100, 200);
  distset->SetValue(100);
  Button37 = button(view, "Button37", "parallel", 80, 60, 100);

  singletot = ui::make<ui::RadioGroup>(this, what, "singletot", 8, 8, 180, 100);
  singletot->SetCaption("show");
  singletot->Items().Assign({"whole sample", "slice N", "inside box"});
  singletot->SetItemIndex(0);
  setnsl = spin(what, "setnsl", 200, 40, 80, 1);

  showaxis = ui::make<ui::CheckBox>(this, axes, "showaxis", 8, 8, 120, 20);
  showaxis->SetCaption("show");
  d1 = edit(axes, "d1", 8, 40, 60, "0");
  d2 = edit(axes, "d2", 76, 40, 60, "0");
  d3 = edit(axes, "d3", 144, 40, 60, "0");
  CheckBox4 = ui::make<ui::CheckBox>(this, axes, "CheckBox4", 8, 72, 120, 20);
  CheckBox4->SetCaption("Direction");

  Image1 = ui::make<ui::Image>(this, fft, "Image1", 8, 8, 256, 256);
  Button55 = button(fft, "Button55", "Draw FT", 8, 272, 100);

  const char* tr_names[3][3] = {{"tr1_x", "tr1_y", "tr1_z"}, {"tr2_x", "tr2_y", "tr2_z"}, {"tr3_x", "tr3_y", "tr3_z"}};
  ui::Edit** tr[3][3] = {{&tr1_x, &tr1_y, &tr1_z}, {&tr2_x, &tr2_y, &tr2_z}, {&tr3_x, &tr3_y, &tr3_z}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) *tr[r][c] = edit(vectors, tr_names[r][c], 8 + 90 * c, 8 + 30 * r, 84, "0");

  build_edit_controls(group, modify, add);
  build_orientation_controls();
  build_distort_controls();
  build_replica_controls();

  Button5->OnClick = ui::bind(this, &Tslic_gen::Button5Click);
  slicebutton->OnClick = ui::bind(this, &Tslic_gen::slicebuttonClick);
  nsset->OnClick = ui::bind(this, &Tslic_gen::nssetClick);
  stset->OnDblClick = ui::bind(this, &Tslic_gen::stsetDblClick);
  botton_OK->OnClick = ui::bind(this, &Tslic_gen::botton_OKClick);
  Button10->OnClick = ui::bind(this, &Tslic_gen::Button10Click);
  Button11->OnClick = ui::bind(this, &Tslic_gen::Button11Click);
  Button28->OnClick = ui::bind(this, &Tslic_gen::Button28Click);
  Button29->OnClick = ui::bind(this, &Tslic_gen::Button29Click);
  Button54->OnClick = ui::bind(this, &Tslic_gen::Button54Click);
  print->OnClick = ui::bind(this, &Tslic_gen::printClick);
  Button40->OnClick = ui::bind(this, &Tslic_gen::Button40Click);
  plotnow->OnClick = ui::bind(this, &Tslic_gen::plotnowClick);
  singletot->OnClick = ui::bind(this, &Tslic_gen::singletotClick);
  distset->OnClick = ui::bind(this, &Tslic_gen::distsetClick);
  radbar->OnChange = ui::bind(this, &Tslic_gen::radbarChange);
  Button37->OnClick = ui::bind(this, &Tslic_gen::Button37Click);
  Button23->OnClick = ui::bind(this, &Tslic_gen::Button23Click);
  memo_in->OnClick = ui::bind(this, &Tslic_gen::memo_inClick);
  memo_out->OnClick = ui::bind(this, &Tslic_gen::memo_outClick);
  for (ui::Edit* e : {d1set, d2set, d3set, li0, li1, li2})
    e->OnChange = ui::bind(this, &Tslic_gen::geometry_edit_changed);
  modimage->OnMouseMove = ui::bind(this, &Tslic_gen::modimageMouseMove);
  modimage->OnClick = ui::bind(this, &Tslic_gen::modimageClick);
}

void Tslic_gen::reslice_warn(int n, const char* warning) {
  SliceList& sc = Form1->edit_supercell();
  if (sc.reslice(n) == -1) ::Application.message_box(warning, "WARNING!", ui::mbOk);
  // Atoms on the upper face of the last slice or beyond the box along the beam belong to no slice
  // and so to no simulation (a box fitted to the atoms by "refit" ends at its topmost atoms).
  int sliced = 0;
  for (int i = 0; i < sc.n_slices(); i++) sliced += sc.slice(i).n_atoms();
  if (sliced < sc.n_atoms()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d of the %d atoms lie outside the slices along the beam and are left out of the simulation",
                  sc.n_atoms() - sliced, sc.n_atoms());
    ::Application.message_box(text, "WARNING!", ui::mbOk);
  }
}

void Tslic_gen::slices_follow_atoms() {
  SliceList& sc = Form1->edit_supercell();
  if (sc.n_atoms() == 0 || sc.n_slices() < 1) return;
  sc.reslice(sc.n_slices());
  int sliced = 0;
  for (int i = 0; i < sc.n_slices(); i++) sliced += sc.slice(i).n_atoms();
  if (sliced < sc.n_atoms())
    std::printf("%d of the %d atoms lie outside the slices along the beam and are left out of the simulation\n",
                sc.n_atoms() - sliced, sc.n_atoms());
}

void Tslic_gen::save_undo() { undo_list = Form1->supercell(); }

void Tslic_gen::geometry_to_controls() {
  quiet_edits++;
  d1set->SetText(fmt("%6.5f", geo.size[0]));
  d2set->SetText(fmt("%6.5f", geo.size[1]));
  d3set->SetText(fmt("%6.5f", geo.size[2]));
  li0->SetText(fmt("%6.5f", geo.lim[0]));
  li1->SetText(fmt("%6.5f", geo.lim[1]));
  li2->SetText(fmt("%6.5f", geo.lim[2]));
  stset->SetText(fmt("%5.4lf", geo.th));
  if (geo.th == 0) geo.th = 1.0;
  // The nearest whole count: a thickness read back from its four decimals gives 3.99997 for 4.
  nsset->SetValue(whole_slices(geo.size_along(2) / geo.th));
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) tr[r][c]->SetText(fmt("%6.5f", geo.cell.m[r][c]));
  quiet_edits--;
}

void Tslic_gen::box_edit_changed(ui::Component*) {
  if (quiet_edits > 0) return;
  box_follows_geometry = false;
  confirm_box();
}

void Tslic_gen::geometry_edit_changed(ui::Component*) {
  if (quiet_edits > 0 || !box_follows_geometry) return;
  // Followed as typed: while a field is not (yet) a number the box stays as it is.
  double lo[3], size[3];
  const ui::Edit* limits[3] = {li0, li1, li2};
  const ui::Edit* sizes[3] = {d1set, d2set, d3set};
  std::string why;
  for (int k = 0; k < 3; k++)
    if (!read_number(limits[k]->Text(), geometry_limit_field(k), lo[k], why) ||
        !read_number(sizes[k]->Text(), geometry_size_field(k), size[k], why))
      return;
  const double hi[3] = {lo[0] + size[0], lo[1] + size[1], lo[2] + size[2]};
  write_box_edits(lo, hi);
  box_follows_geometry = true;
}

bool Tslic_gen::controls_to_geometry() {
  double size[3] = {0, 0, 0}, lim[3] = {0, 0, 0};
  const ui::Edit* sizes[3] = {d1set, d2set, d3set};
  const ui::Edit* limits[3] = {li0, li1, li2};
  for (int k = 0; k < 3; k++)
    if (!take_number(sizes[k]->Text(), geometry_size_field(k), size[k]) ||
        !take_number(limits[k]->Text(), geometry_limit_field(k), lim[k]))
      return false;
  geo_prev = geo;
  geo.perm[0] = co1->ItemIndex();
  geo.perm[1] = co2->ItemIndex();
  geo.perm[2] = co3->ItemIndex();
  for (int& p : geo.perm)
    if (p < 0 || p > 2) p = 0;
  for (int k = 0; k < 3; k++) {
    geo.size[k] = size[k];
    geo.lim[k] = lim[k];
  }
  if (geo.nslices == 0) geo.nslices = 1;
  geo.th = geo.size_along(2) / geo.nslices;
  stset->SetText(fmt("%5.4lf", geo.th));
  return true;
}

// The cell vectors, the rows of the cell, in the vector edits: vector 1 is row 0.
void Tslic_gen::show_vectors() {
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) tr[r][c]->SetText(fmt("%5.4f", geo.cell.m[r][c]));
}

// The view angles in whole degrees, the nearest (2.356 rad is 135, not 134).
void Tslic_gen::show_angles_in_degrees() {
  const double to_degrees = 180 / M_PI;
  rotset->SetValue(static_cast<int>(std::lround(view_phi * to_degrees)));
  tiltset->SetValue(static_cast<int>(std::lround(view_theta * to_degrees)));
  tiltset2->SetValue(static_cast<int>(std::lround(view_psi * to_degrees)));
}

void Tslic_gen::show_model_bitmap() {
  auto picture = std::make_shared<gfx::Bitmap>();
  if (!picture->LoadFromBmpFile("modello.bmp")) {
    std::printf("%s\n", picture->last_error().c_str());
    return;
  }
  modimage->SetPicture(picture);
}

void Tslic_gen::redraw() {
  // The direction drawn with the axes, read before the view changes: a text that is no number is refused.
  float direction[3] = {0, 0, 0};
  ui::Edit* direction_edits[3] = {d1, d2, d3};
  for (int k = 0; k < 3; k++) {
    const std::string label = "Direction " + std::to_string(k + 1);
    if (!take_number(direction_edits[k]->Text(), float_field(label), direction[k])) return;
  }
  SliceList& sc = Form1->edit_supercell();
  modello& model = Form1->ball_model;
  model.inside_only = 0;
  show_angles_in_degrees();
  if (singletot->ItemIndex() == 1) {
    const int n = setnsl->Value();
    if (n >= geo.nslices) return;
    // The slice's atoms as they lie in the supercell (in angstrom, like the box and the axes),
    // each with its index there so that a pick names the supercell's atom.
    view_list.from_slice(sc, n, geo, view_source);
    naread->SetText(std::to_string(view_list.n_atoms()));
    if (view_list.n_atoms() == 0) return;
  } else {
    view_list = sc;
    view_source.clear();
    naread->SetText(std::to_string(view_list.n_atoms()));
    if (singletot->ItemIndex() == 2) model.inside_only = 1;
  }
  model.load(view_list, geo);
  model.set_axes(geo, direction);
  model.set_radius(static_cast<float>(radbar->Position() * 0.005), view_list);
  model.set_distance(static_cast<float>(distset->Value()), view_list);
  model.set_angles(view_phi, view_theta, view_psi, view_list);
  rset1->SetText(fmt("%5.3f", view_phi));
  rset2->SetText(fmt("%5.3f", view_theta));
  rset3->SetText(fmt("%5.3f", view_psi));
  if (!model.render()) {
    refuse_distance();
    return;
  }
  model.save_bitmap();
  show_model_bitmap();
  if (showaxis->Checked()) {
    draw_axes();
    draw_direction();
  }
  draw_box();
}

namespace {

void line_between(gfx::Canvas& canvas, const int a[2], const int b[2]) {
  canvas.MoveTo(a[0], a[1]);
  canvas.LineTo(b[0], b[1]);
}

void overlay_pen(gfx::Canvas& canvas, gfx::TColor colour) {
  canvas.Pen.Color = colour;
  canvas.Pen.Width = 2;
  canvas.Font.Color = colour;
  canvas.Brush.Style = gfx::bsClear;
}

}  // namespace

void Tslic_gen::draw_axes() {
  gfx::Bitmap* picture = modimage->Picture();
  if (picture == nullptr) return;
  picture->SetPixel(1, 1, clRed);
  gfx::Canvas& canvas = picture->Canvas();
  overlay_pen(canvas, clRed);
  const modello& model = Form1->ball_model;
  int origin[2], end[2];
  if (model.aux_pixel(9, origin) < 0) return;
  const struct {
    int code;
    const char* text;
  } axes[3] = {{12, "[1,0,0]"}, {11, "[0,1,0]"}, {10, "[0,0,1]"}};
  for (const auto& axis : axes) {
    if (model.aux_pixel(axis.code, end) < 0) continue;
    line_between(canvas, origin, end);
    canvas.TextOut(end[0], end[1], axis.text);
  }
  modimage->picture_changed();
}

void Tslic_gen::draw_direction() {
  gfx::Bitmap* picture = modimage->Picture();
  if (picture == nullptr) return;
  gfx::Canvas& canvas = picture->Canvas();
  overlay_pen(canvas, clYellow);
  const modello& model = Form1->ball_model;
  int origin[2], end[2];
  if (model.aux_pixel(9, origin) < 0 || model.aux_pixel(7, end) < 0) return;
  line_between(canvas, origin, end);
  canvas.TextOut(end[0], end[1], "[" + d1->Text() + "," + d2->Text() + "," + d3->Text() + "]");
  modimage->picture_changed();
}

void Tslic_gen::draw_box() {
  gfx::Bitmap* picture = modimage->Picture();
  if (picture == nullptr) return;
  picture->SetPixel(1, 1, clRed);
  gfx::Canvas& canvas = picture->Canvas();
  overlay_pen(canvas, clBlue);
  const modello& model = Form1->ball_model;
  int p[8][2];
  for (int k = 0; k < 8; k++)
    if (model.aux_pixel(13 + k, p[k]) < 0) return;
  for (int k = 0; k < 4; k++) {
    line_between(canvas, p[k], p[(k + 1) % 4]);
    line_between(canvas, p[4 + k], p[4 + (k + 1) % 4]);
    line_between(canvas, p[k], p[k + 4]);
  }
  modimage->picture_changed();
}

void Tslic_gen::confirm_box() {
  read_box_edits();
  redraw();
}

void Tslic_gen::read_box_edits() {
  modello& model = Form1->ball_model;
  // Read as the edits are typed: a text that is not (yet) a number leaves that corner as it was.
  const ui::Edit* low[3] = {bx0, by0, bz0};
  const ui::Edit* high[3] = {bxf, byf, bzf};
  for (int k = 0; k < 3; k++) {
    std::string why;
    read_number(low[k]->Text(), real_field("box"), model.box_lo[k], why);
    read_number(high[k]->Text(), real_field("box"), model.box_hi[k], why);
  }
}

void Tslic_gen::write_box_edits(const double lo[3], const double hi[3]) {
  ui::Edit* l[3] = {bx0, by0, bz0};
  ui::Edit* h[3] = {bxf, byf, bzf};
  // The box is kept at full precision, and the edits show it with every digit: the commands that
  // set it (all, geo, auto, refit, take from ima) test atoms against the true extremes.
  modello& model = Form1->ball_model;
  double new_lo[3], new_hi[3];
  for (int k = 0; k < 3; k++) new_lo[k] = lo[k], new_hi[k] = hi[k];
  quiet_edits++;
  for (int k = 0; k < 3; k++) {
    l[k]->SetText(value_text(new_lo[k]));
    h[k]->SetText(value_text(new_hi[k]));
    model.box_lo[k] = new_lo[k];
    model.box_hi[k] = new_hi[k];
  }
  quiet_edits--;
  box_follows_geometry = false;
  confirm_box();
}

// "Automatic slice"
void Tslic_gen::Button5Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  if (sc.n_atoms() == 0) {
    ::Application.message_box("The supercell holds no atoms: there is nothing to slice", "WARNING!", ui::mbOk);
    return;
  }
  // The period typed is read first: the controls rewrite the thickness field from the count.
  double period = 0, depth = 0;
  if (!take_number(stset->Text(), float_field("Slice_th", 0, 1e6), period) ||
      !take_number(d3set->Text(), float_field("Depth", -1e7, 1e7), depth))
    return;
  if (!(period > 0) || (depth > 0 && depth / period > most_slices)) {
    ::Application.message_box("The period must be a number above 0 angstrom, at most the depth in " +
                                  std::to_string(most_slices) + " slices: nothing was sliced",
                              "guarda", ui::mbOk);
    return;
  }
  // Slicing a crystal may rebuild its atoms as its lattice repeat: UNDO takes that back.
  if (!controls_to_geometry()) return;
  save_undo();
  sc.set_geom(geo);
  const int axis_before = geo.perm[2];
  sc.auto_slice(period);
  geo = sc.get_geom();
  // Automatic slicing cuts along z: the directions tab shows the axes it used, and a slicing axis
  // that changed is said (the radios kept showing the old one, and Ok kept the new one).
  const bool axes_changed = co1->ItemIndex() != geo.perm[0] || co2->ItemIndex() != geo.perm[1] ||
                            co3->ItemIndex() != geo.perm[2];
  if (axes_changed) {
    co1->SetItemIndex(geo.perm[0]);
    co2->SetItemIndex(geo.perm[1]);
    co3->SetItemIndex(geo.perm[2]);
  }
  const auto axis_name = [](int k) { return std::string(1, k >= 0 && k < 3 ? "xyz"[k] : '?'); };
  if (axis_before != geo.perm[2])
    ::Application.message_box("Automatic slice cuts along " + axis_name(geo.perm[2]) + ", not along " +
                                  axis_name(axis_before) + ": the directions tab now shows H " + axis_name(geo.perm[0]) +
                                  ", V " + axis_name(geo.perm[1]) + " and slice " + axis_name(geo.perm[2]),
                              "guarda", ui::mbOk);
  quiet_edits++;
  d1set->SetText(fmt("%6.5f", geo.size[0]));
  d2set->SetText(fmt("%6.5f", geo.size[1]));
  d3set->SetText(fmt("%6.5f", geo.size[2]));
  li0->SetText(fmt("%6.5f", geo.lim[0]));
  li1->SetText(fmt("%6.5f", geo.lim[1]));
  li2->SetText(fmt("%6.5f", geo.lim[2]));
  stset->SetText(fmt("%5.4lf", geo.th));
  quiet_edits--;
  const int n = geo.th > 0 ? whole_slices(geo.size_along(2) / geo.th) : 1;
  nsset->SetValue(n);
  reslice_warn(n, empty_slice_warning);
  botton_OK->SetEnabled(true);
  sliced_here = true;
}

bool Tslic_gen::typed_depth_usable() {
  // The slicing axis as the directions tab shows it; its size must hold a slice.
  const int axis = co3->ItemIndex() >= 0 && co3->ItemIndex() <= 2 ? co3->ItemIndex() : 2;
  const ui::Edit* sizes[3] = {d1set, d2set, d3set};
  double depth = 0;
  return take_number(sizes[axis]->Text(), real_field(size_labels[axis], DBL_MIN, 1e7), depth);
}

// "slice"
void Tslic_gen::slicebuttonClick(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  if (!slice_count_usable(nsset->Value(), geo.size_along(2))) return;
  if (!typed_depth_usable()) return;
  // The count shown is the count cut: the thickness follows from it (a count typed without a
  // click on the spin edit would otherwise leave the thickness of the previous count).
  const int kept_count = geo.nslices;
  if (nsset->Value() >= 1) geo.nslices = nsset->Value();
  if (!controls_to_geometry()) {
    geo.nslices = kept_count;
    return;
  }
  geo.nslices = nsset->Value();
  sc.set_geom(geo);
  reslice_warn(geo.nslices,
               "One of the slice contains 0 atoms. Try to set a different number of slice. Alternatively try "
               "Autoslice Button");
  auto dw_of = [](int z) { return Form1->dw_table.get(z); };
  if (sc.dw_check(0) &&
      ::Application.message_box("Webye waller factor =0. This will cause troubles in simulations with TDS. Do you "
                                "want me to set the debye waller to default ?",
                                "WARNING!", ui::mbYesNo) == ui::mrYes)
    sc.set_dw_from_table(dw_of);
  if (sc.dw_check(1) &&
      ::Application.message_box("Webye waller factor too big (>1). This will cause trouble in simulations with TDS. "
                                "Do you want me to set the debye waller to default ?",
                                "WARNING!", ui::mbYesNo) == ui::mrYes)
    sc.set_dw_from_table(dw_of);
  sliced_here = true;
  botton_OK->SetEnabled(true);
  if (text_number(th_set->Text()) < geo.size[2])
    th_set->SetText(fmt("%5.4f", static_cast<float>(geo.size[2]) * 1.0001f));
}

// Click on the number of slices.
void Tslic_gen::nssetClick(ui::Component*) {
  // Fewer than one slice cannot be cut: refused with the reason, the count kept.
  if (nsset->Value() != 1 && !slice_count_usable(nsset->Value(), geo.size_along(2))) return;
  // One slice needs no recomputation.
  if (nsset->Value() == 1) {
    geo.nslices = 1;
    return;
  }
  // The sizes as typed, through the typed reader, before anything changes.
  if (!typed_depth_usable()) return;
  double size[3] = {0, 0, 0}, th = 0;
  const ui::Edit* sizes[3] = {d1set, d2set, d3set};
  for (int k = 0; k < 3; k++)
    if (!take_number(sizes[k]->Text(), geometry_size_field(k), size[k])) return;
  geo.nslices = nsset->Value();
  geo.th = geo.size_along(2) / geo.nslices;
  stset->SetText(fmt("%5.4lf", geo.th));
  // The thickness read back as shown, to four decimals.
  if (!take_number(stset->Text(), real_field("Slice_th", 0, 1e6), th)) return;
  for (int k = 0; k < 3; k++) geo.size[k] = size[k];
  geo.th = th;
  Form1->edit_supercell().set_geom(geo);
  reslice_warn(geo.nslices, empty_slice_warning);
  botton_OK->SetEnabled(true);
}

void Tslic_gen::stsetDblClick(ui::Component*) {
  double th = 0;
  if (!take_number(stset->Text(), float_field("Slice_th", 0, 1e6), th)) return;
  if (th <= 0) return;  // no slice count follows from a thickness of 0
  const double n = std::floor(geo.size_along(2) / th + 0.5);
  if (!slice_count_usable(n, geo.size_along(2))) return;
  geo.th = th;
  geo.nslices = static_cast<int>(n);
  nsset->SetValue(geo.nslices);
}

// "Ok"
void Tslic_gen::botton_OKClick(ui::Component*) {
  // The thickness through the typed reader: a refused one keeps the window open as typed.
  float thickness = 0;
  if (!take_number(th_set->Text(), float_field("Thickness", 0, 1e7), thickness)) {
    SetModalResult(ui::mrNone);
    return;
  }
  Form1->param_table.set(2, thickness);
  // The sample kind (slot 135) follows the slicing only when Ok confirms it.
  if (sliced_here) Form1->param_table.set(135, 1.0f);
  Form1->edit_supercell().set_geom(geo);
  Form1->edit_supercell().reslice(geo.nslices);
  SetModalResult(ui::mrOk);
}

// "Autolimits"
void Tslic_gen::Button10Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  // The lowest coordinates with every digit, so that no atom lies below the limits Ok stores.
  li0->SetText(value_text(sc.min_coord(0)));
  li1->SetText(value_text(sc.min_coord(1)));
  li2->SetText(value_text(sc.min_coord(2)));
}

// "Limits to 0"
void Tslic_gen::Button11Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  if (!controls_to_geometry()) return;  // it keeps the geometry before as geo_prev
  save_undo();
  sc.shift_to_zero(geo);
  // The window's geometry moves with the atoms: Ok applies it, and it would put the box back at
  // the old limits. The limit edits show the new limits, 0.
  for (double& l : geo.lim) l = 0;
  geometry_to_controls();
  redraw();
}

// "UNDO": the supercell and the undo copy trade places, and so do the two geometries.
void Tslic_gen::Button28Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  sc.atoms.swap(undo_list.atoms);
  sc.slices.swap(undo_list.slices);
  std::swap(sc.box, undo_list.box);
  std::swap(sc.partial, undo_list.partial);
  std::swap(geo, geo_prev);
  geometry_to_controls();
  redraw();
}

// "check"
void Tslic_gen::Button54Click(ui::Component*) {
  save_undo();
  Form1->edit_supercell().remove_duplicates();
  Form1->edit_supercell().remove_marked();
  redraw();
}

void Tslic_gen::printClick(ui::Component*) { Form1->supercell().print_atoms(); }
void Tslic_gen::Button40Click(ui::Component*) { Form1->supercell().print_slices(); }

// "fit to lattice xy"
void Tslic_gen::Button29Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("a (A)");
  quest_form->answer1->SetText("2");
  quest_form->question2->SetCaption("b (A)");
  quest_form->answer2->SetText("2");
  quest_form->show_check(0, "chemical sensitive");
  quest_form->show_check(2, "box=geo");
  const int states[5] = {0, 0, 1, 0, 0};
  quest_form->set_checks(states);
  if (quest_form->ShowModal() != ui::mrOk) return;
  double asked[2] = {0, 0};
  if (!take_number(quest_form->answer1->Text(), float_field("a (A)", -1e5, 1e5), asked[0]) ||
      !take_number(quest_form->answer2->Text(), float_field("b (A)", -1e5, 1e5), asked[1]))
    return;
  const bool chemical = quest_form->CheckBox1->Checked();
  const bool box_is_geo = quest_form->CheckBox3->Checked();
  std::printf("call 1\n");
  // A period is found when the structure factor peaks inside the window searched about the one
  // asked for; none (no atoms, a period of 0 or less asked, a maximum on the window's edge) is a
  // failure, and that size stays.
  // A structure-factor maximum is a period only when shifting the atoms' coordinates by it lands
  // them on atoms again (a side lobe of a finite crystal does not).
  const SliceList& sc = Form1->supercell();
  double period[2];
  for (int axis = 0; axis < 2; axis++) {
    bool inside = false;
    const double k = asked[axis] > 0 ? sc.fit_period(6.2831854 / asked[axis], axis, chemical, 20, &inside) : 0;
    period[axis] = inside && k > 0 ? 6.2831854 / k : 0;
    if (period[axis] > 0 && !sc.is_period_along(axis, period[axis])) period[axis] = 0;
  }
  std::printf("call 1.5 %f %f \n", period[0], period[1]);
  std::printf("call #2 --> %f %f\n", period[0], period[1]);
  for (int axis = 0; axis < 2; axis++) {
    std::printf("%d %f\n", axis, period[axis]);
    // The atoms span a whole number of periods (which gives the period to the precision of the
    // coordinates); the box holds one more, so that the first atom's periodic image lies on the
    // box's far side.
    if (period[axis] > 0 && std::isfinite(period[axis])) {
      const double span = sc.max_coord(axis) - sc.min_coord(axis);
      const double count = std::floor(span / period[axis] + 0.5);
      if (count >= 1) period[axis] = span / count;
      geo.size[axis] = (count + 1) * period[axis];
    }
    else
      ::Application.message_box("Failure", "WARNING!", ui::mbOk);
  }
  geometry_to_controls();
  std::printf("call 3\n");
  if (box_is_geo) {
    const double hi[3] = {geo.lim[0] + geo.size[0], geo.lim[1] + geo.size[1], geo.lim[2] + geo.size[2]};
    write_box_edits(geo.lim, hi);
    box_follows_geometry = true;
  }
}

void Tslic_gen::plotnowClick(ui::Component*) { redraw(); }
void Tslic_gen::singletotClick(ui::Component*) { redraw(); }
void Tslic_gen::radbarChange(ui::Component*) {}
void Tslic_gen::Button37Click(ui::Component*) { distset->SetValue(10000); }

// Click on the distance: a quick view with the two single-angle setters.
void Tslic_gen::distsetClick(ui::Component*) {
  modello& model = Form1->ball_model;
  model.load(view_list, geo);
  const float direction[3] = {1, 0, 1};
  model.set_axes(geo, direction);
  model.set_distance(static_cast<float>(distset->Value()), view_list);
  model.set_angle(1, rotset->Value(), view_list);
  model.set_angle(2, tiltset->Value(), view_list);
  model.set_radius(static_cast<float>(radbar->Position() * 0.005), view_list);
  if (!model.render()) {
    refuse_distance();
    return;
  }
  model.save_bitmap();
  show_model_bitmap();
  if (showaxis->Checked()) draw_axes();
}

// The eye inside the model sees nothing: says so instead of showing an empty picture.
void Tslic_gen::refuse_distance() {
  ::Application.message_box("the viewing distance " + std::to_string(distset->Value()) +
                                " A lies inside the model: choose a larger distance (the picture was not drawn)",
                            "guarda", ui::mbOk);
}

void Tslic_gen::Button23Click(ui::Component*) {
  view_phi = view_theta = view_psi = 0;
  redraw();
}

void Tslic_gen::memo_inClick(ui::Component*) {
  memo_angles[0] = view_phi;
  memo_angles[1] = view_theta;
  memo_angles[2] = view_psi;
}

void Tslic_gen::memo_outClick(ui::Component*) {
  view_phi = memo_angles[0];
  view_theta = memo_angles[1];
  view_psi = memo_angles[2];
  redraw();
}

void Tslic_gen::modimageMouseMove(ui::Component*, ui::ShiftState, int X, int Y) {
  modello& model = Form1->ball_model;
  atom_bar1->SetPanelText(1, fmt("%d %d", X, Y));
  const int a = supercell_atom(model.pick(X, Y));
  if (std::fabs(view_phi) < 0.05 && std::fabs(view_theta) < 0.05 && std::fabs(view_psi) < 0.05)
    atom_bar1->SetPanelText(4, fmt("%5.3f %5.3f", model.pixel_to_length(0, static_cast<float>(X), static_cast<float>(Y)),
                                   model.pixel_to_length(1, static_cast<float>(X), static_cast<float>(Y))));
  if (a < 0) {
    atom_bar1->SetPanelText(2, "");
    atom_bar1->SetPanelText(3, "");
    return;
  }
  atom_bar1->SetPanelText(2, fmt("%d", a));
  atom_bar1->SetPanelText(3, std::string(Form1->supercell().atom(a).symbol).substr(0, 4));
  hover_atom = a;
}

int Tslic_gen::supercell_atom(int shown) const {
  const int index = view_source.empty() ? shown
                    : shown >= 0 && shown < static_cast<int>(view_source.size()) ? view_source[shown]
                                                                                    : -1;
  // Only an atom of the supercell is taken (the picture may be older than the last edit).
  return index >= 0 && index < Form1->supercell().n_atoms() ? index : -1;
}

void Tslic_gen::modimageClick(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  if (mouse_mode != 0 || hover_atom < 0 || hover_atom >= sc.n_atoms()) return;
  const atom_& a = sc.atom(hover_atom);
  el_name->SetText(a.symbol);
  cox->SetText(fmt("%5.4f", a.x));
  coy->SetText(fmt("%5.4f", a.y));
  coz->SetText(fmt("%5.4f", a.z));
  picked_atom = hover_atom;
}
