// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's selection box, region and group commands, the editing of single atoms,
// substitution, Debye-Waller values and "add crystal". Commands that change atoms save the
// supercell into the undo copy first.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/file_patterns.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "mainwindow/typed_lengths.h"
#include "foundation/vectors.h"
#include "foundation/value_text.h"
#include "sample/element_table.h"
#include "sample/windows/slic_gen.h"
#include "simulation/windows/waller_form.h"

namespace {

const char* const empty_slice_warning = "One of the slice contains 0 atoms";

// A symbol typed for substitution: at most seven characters; one letter gets a trailing blank.
std::string symbol_field(const std::string& text) {
  std::string s = text.substr(0, 7);
  if (s.size() == 1) s += ' ';
  return s;
}

// Why the region of the selection mode cannot be taken (no image in arg1, no facet set), or null.
const char* region_missing(const Tslic_gen& w) {
  if (w.selection_mode == 4 && (!Form1->archive.has_arg(1) || Form1->archive.get_arg(1).nx <= 0 ||
                                Form1->archive.get_arg(1).ny <= 0))
    return "No image in arg1 to take the region from";
  if (w.selection_mode == 5 && w.n_facets <= 0) return "No facet is set (press \"set\" in facets first)";
  return nullptr;
}

// The six box edits through the typed reader: a text that is no number (typed edits keep the
// corner they had) is refused with a message before a command takes the box.
bool box_typed(const Tslic_gen& w) {
  const ui::Edit* edits[6] = {w.bx0, w.bxf, w.by0, w.byf, w.bz0, w.bzf};
  const char* labels[6] = {"box x from", "box x to", "box y from", "box y to", "box z from", "box z to"};
  double v = 0;
  for (int k = 0; k < 6; k++)
    if (!take_number(edits[k]->Text(), real_field(labels[k]), v)) return false;
  return true;
}

// The supercell's atoms inside the region of the selection mode become its selection: the same
// region "delete" and "delete outside" take (box, sphere, cylinder, hexagonal prism, the nonzero
// pixels of arg1, the facet polyhedron). The shapes that need more than the box find their atoms
// by deleting the outside of an indexed copy.
void select_region(const Tslic_gen& w) {
  SliceList& sc = Form1->edit_supercell();
  sc.clear_selection();
  const modello& m = Form1->ball_model;
  if (w.selection_mode >= 0 && w.selection_mode <= 2) {
    sc.select_shape(m.box_lo, m.box_hi, 0, w.selection_mode);
    return;
  }
  SliceList inside;
  inside.atoms = sc.atoms;
  for (size_t i = 0; i < inside.atoms.size(); ++i) inside.atoms[i].dw = static_cast<double>(i);
  switch (w.selection_mode) {
    case 3: inside.delete_hexagon(m.box_lo, m.box_hi, 1); break;
    case 4: inside.delete_by_mask(Form1->archive.get_arg(1), 1); break;
    case 5: inside.delete_polyhedron(m.box_lo, m.box_hi, w.facet_normals, w.n_facets, 1); break;
    default: return;
  }
  for (const atom_& a : inside.atoms) sc.selection.add(static_cast<int>(a.dw));
}

}  // namespace

void Tslic_gen::build_edit_controls(ui::TabSheet* group, ui::TabSheet* modify, ui::TabSheet* add) {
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

  ui::GroupBox* box = ui::make<ui::GroupBox>(this, group, "GroupBox_box", 8, 8, 476, 190);
  box->SetCaption("box selct");
  bx0 = edit(box, "bx0", 8, 24, 80, "0");
  by0 = edit(box, "by0", 96, 24, 80, "0");
  bz0 = edit(box, "bz0", 184, 24, 80, "0");
  bxf = edit(box, "bxf", 8, 52, 80, "0");
  byf = edit(box, "byf", 96, 52, 80, "0");
  bzf = edit(box, "bzf", 184, 52, 80, "0");
  Button16 = button(box, "Button16", "confirm", 276, 24, 90);
  Button18 = button(box, "Button18", "auto", 372, 24, 90);
  Button19 = button(box, "Button19", "geo", 276, 52, 90);
  Button24 = button(box, "Button24", "all", 372, 52, 90);
  Button20 = button(box, "Button20", "-", 8, 84, 40);
  Button21 = button(box, "Button21", "+", 54, 84, 40);
  Button22 = button(box, "Button22", "0", 100, 84, 40);
  Button41 = button(box, "Button41", "take from ima", 8, 116, 110);
  Button42 = button(box, "Button42", "take to ima", 124, 116, 110);
  Button43 = button(box, "Button43", "refine to atoms", 240, 116, 110);
  Button56 = button(box, "Button56", "take to scan", 356, 116, 110);
  Button25 = button(box, "Button25", "<", 146, 84, 40);
  Button26 = button(box, "Button26", ">", 192, 84, 40);
  ui::CheckBox** checks[3] = {&CheckBox1, &CheckBox2, &CheckBox3};
  const char* check_names[3] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  for (int k = 0; k < 3; k++) {
    *checks[k] = ui::make<ui::CheckBox>(this, box, check_names[k], 8 + 116 * k, 150, 110, 20);
    (*checks[k])->SetCaption(check_names[k]);
  }

  Button14 = button(group, "Button14", "delete", 8, 208, 110);
  Button15 = button(group, "Button15", "delete outside", 124, 208, 110);
  Button31 = button(group, "Button31", "refit", 240, 208, 110);
  Button33 = button(group, "Button33", "stat", 356, 208, 110);
  Button36 = button(group, "Button36", "group->Geo", 8, 240, 110);
  Button17 = button(group, "Button17", "delete slice 0", 124, 240, 110);
  Button46 = button(group, "Button46", "delete slice n", 240, 240, 110);
  Button38 = button(group, "Button38", "substitute", 8, 272, 110);
  Button27 = button(group, "Button27", "move", 124, 272, 110);
  selm_set = ui::make<ui::RadioGroup>(this, group, "selm_set", 8, 306, 300, 80);
  selm_set->SetCaption("selection mode");
  selm_set->SetColumns(3);
  selm_set->Items().Assign({"rect", "sph", "cyl", "prism", "from im", "facets"});
  selm_set->SetItemIndex(0);

  el_name = edit(modify, "el_name", 8, 8, 60, "**");
  cox = edit(modify, "cox", 76, 8, 80, "0");
  coy = edit(modify, "coy", 164, 8, 80, "0");
  coz = edit(modify, "coz", 252, 8, 80, "0");
  Button9 = button(modify, "Button9", "change", 8, 38, 90);
  Button1 = button(modify, "Button1", "delete", 104, 38, 90);
  ui::GroupBox* move = ui::make<ui::GroupBox>(this, modify, "GroupBox_move", 8, 72, 476, 60);
  move->SetCaption("move");
  di1 = edit(move, "di1", 8, 24, 50, "1");
  di2 = edit(move, "di2", 64, 24, 50, "0");
  di3 = edit(move, "di3", 120, 24, 50, "0");
  amount = edit(move, "amount", 190, 24, 70, "0");
  Button34 = button(move, "Button34", "move", 276, 22, 90);
  ui::GroupBox* sub = ui::make<ui::GroupBox>(this, modify, "GroupBox_sub", 8, 140, 476, 150);
  sub->SetCaption("substitute");
  sub_in = edit(sub, "sub_in", 8, 24, 50, "**");
  ui::Label* arrow = ui::make<ui::Label>(this, sub, "Label_arrow", 64, 26, 20, 16);
  arrow->SetCaption("->");
  sub_sub = edit(sub, "sub_sub", 88, 24, 50, "**");
  ui::Label* occ = ui::make<ui::Label>(this, sub, "Label_occ", 150, 26, 30, 16);
  occ->SetCaption("occ");
  occset = edit(sub, "occset", 184, 24, 60, "1");
  submethod = ui::make<ui::RadioGroup>(this, sub, "submethod", 8, 52, 180, 90);
  submethod->Items().Assign({"fix rate", "ful rand", "const rand"});
  submethod->SetItemIndex(1);
  SostE = button(sub, "SostE", "Use Internal", 200, 56, 120);
  Button60 = button(sub, "Button60", "statistic  occ", 200, 86, 120);
  Button39 = button(sub, "Button39", "substitute", 330, 56, 120);
  ui::GroupBox* dw = ui::make<ui::GroupBox>(this, modify, "GroupBox_dw", 8, 298, 476, 60);
  dw->SetCaption("DW");
  Button47 = button(dw, "Button47", "use  internal", 8, 24, 110);
  Button49 = button(dw, "Button49", "DWmask", 124, 24, 110);
  Button48 = button(dw, "Button48", "stat", 240, 24, 110);

  Button32 = button(add, "Button32", "add crystal", 8, 8, 110);
  fit_sel = ui::make<ui::CheckBox>(this, add, "fit_sel", 8, 42, 200, 20);
  fit_sel->SetCaption("fit in the selection");
  use_md = ui::make<ui::CheckBox>(this, add, "use_md", 8, 68, 200, 20);
  use_md->SetCaption("avoid superposition");
  mdv = edit(add, "mdv", 212, 66, 60, "5");
  ui::Label* a = ui::make<ui::Label>(this, add, "Label_A", 278, 68, 20, 16);
  a->SetCaption("A");
  open_extra = new ui::OpenDialog(this);
  open_extra->SetName("open_extra");
  open_extra->SetFilter("krk|*.krk");

  Button16->OnClick = ui::bind(this, &Tslic_gen::Button16Click);
  Button18->OnClick = ui::bind(this, &Tslic_gen::Button18Click);
  Button19->OnClick = ui::bind(this, &Tslic_gen::Button19Click);
  Button24->OnClick = ui::bind(this, &Tslic_gen::Button24Click);
  Button20->OnClick = ui::bind(this, &Tslic_gen::Button20Click);
  Button21->OnClick = ui::bind(this, &Tslic_gen::Button21Click);
  Button22->OnClick = ui::bind(this, &Tslic_gen::Button22Click);
  Button41->OnClick = ui::bind(this, &Tslic_gen::Button41Click);
  Button42->OnClick = ui::bind(this, &Tslic_gen::Button42Click);
  Button43->OnClick = ui::bind(this, &Tslic_gen::Button43Click);
  Button56->OnClick = ui::bind(this, &Tslic_gen::Button56Click);
  Button14->OnClick = ui::bind(this, &Tslic_gen::Button14Click);
  Button15->OnClick = ui::bind(this, &Tslic_gen::Button15Click);
  for (ui::Edit* e : {bx0, by0, bz0, bxf, byf, bzf}) e->OnChange = ui::bind(this, &Tslic_gen::box_edit_changed);
  Button31->OnClick = ui::bind(this, &Tslic_gen::Button31Click);
  Button33->OnClick = ui::bind(this, &Tslic_gen::Button33Click);
  Button36->OnClick = ui::bind(this, &Tslic_gen::Button36Click);
  Button17->OnClick = ui::bind(this, &Tslic_gen::Button17Click);
  Button46->OnClick = ui::bind(this, &Tslic_gen::Button46Click);
  Button38->OnClick = ui::bind(this, &Tslic_gen::Button39Click);
  Button27->OnClick = ui::bind(this, &Tslic_gen::Button27Click);
  selm_set->OnClick = ui::bind(this, &Tslic_gen::selm_setClick);
  Button9->OnClick = ui::bind(this, &Tslic_gen::Button9Click);
  Button1->OnClick = ui::bind(this, &Tslic_gen::Button1Click);
  Button34->OnClick = ui::bind(this, &Tslic_gen::Button27Click);
  SostE->OnClick = ui::bind(this, &Tslic_gen::SostEClick);
  Button60->OnClick = ui::bind(this, &Tslic_gen::Button60Click);
  Button39->OnClick = ui::bind(this, &Tslic_gen::Button39Click);
  Button47->OnClick = ui::bind(this, &Tslic_gen::Button47Click);
  Button49->OnClick = ui::bind(this, &Tslic_gen::Button49Click);
  Button32->OnClick = ui::bind(this, &Tslic_gen::Button32Click);
}

void Tslic_gen::selm_setClick(ui::Component*) { selection_mode = selm_set->ItemIndex(); }

// ---- box buttons ----

void Tslic_gen::Button16Click(ui::Component*) { confirm_box(); }

void Tslic_gen::Button19Click(ui::Component*) {
  const double hi[3] = {geo.lim[0] + geo.size[0], geo.lim[1] + geo.size[1], geo.lim[2] + geo.size[2]};
  write_box_edits(geo.lim, hi);
  box_follows_geometry = true;
}

void Tslic_gen::Button24Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  const double lo[3] = {sc.min_coord(0), sc.min_coord(1), sc.min_coord(2)};
  const double hi[3] = {sc.max_coord(0), sc.max_coord(1), sc.max_coord(2)};
  write_box_edits(lo, hi);
}

void Tslic_gen::Button22Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  const double c[3] = {sc.mean_coord(0), sc.mean_coord(1), sc.mean_coord(2)};
  write_box_edits(c, c);
}

// "-" shrinks the box by a tenth of its width at each side, "+" widens it.
void Tslic_gen::Button20Click(ui::Component*) {
  read_box_edits();
  const modello& m = Form1->ball_model;
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    const double w = m.box_hi[k] - m.box_lo[k];
    lo[k] = m.box_lo[k] + 0.1 * w;
    hi[k] = m.box_hi[k] - 0.1 * w;
  }
  write_box_edits(lo, hi);
  redraw();
}

void Tslic_gen::Button21Click(ui::Component*) {
  read_box_edits();
  const modello& m = Form1->ball_model;
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    const double w = m.box_hi[k] - m.box_lo[k];
    lo[k] = m.box_lo[k] - 0.1 * w;
    hi[k] = m.box_hi[k] + 0.1 * w;
  }
  write_box_edits(lo, hi);
}

// "auto": the largest box about the mean position that the rotated axes of the stored view allow.
void Tslic_gen::Button18Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  mat3D R;
  euler_matrix(R, memo_angles[0], memo_angles[1], memo_angles[2]);
  std::printf("R=%f\n", R.det());
  std::printf("g1 g2 g3  %f %f %f \n", memo_angles[0], memo_angles[1], memo_angles[2]);
  vect3D axes[3] = {vect3D(0, 0, 1), vect3D(0, 1, 0), vect3D(1, 0, 0)};
  for (vect3D& v : axes) {
    v = R * v;
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (n > 0) v = vect3D(v.x / n, v.y / n, v.z / n);
  }
  double mean[3], low[3];
  for (int i = 0; i < 3; i++) {
    mean[i] = sc.mean_coord(i);
    low[i] = sc.min_coord(i);
    std::printf("%d origine %f centro %f\n", i, mean[i], low[i]);
  }
  const vect3D d(mean[0] - low[0], mean[1] - low[1], mean[2] - low[2]);
  double rmin = 0;
  for (int k = 0; k < 3; k++) {
    const double r = std::fabs(axes[k].x * d.x + axes[k].y * d.y + axes[k].z * d.z);
    if (k == 0 || r < rmin) rmin = r;
  }
  std::printf("rmin=%f \n", rmin);
  const double lo[3] = {mean[0] - rmin, mean[1] - rmin, mean[2] - rmin};
  const double hi[3] = {mean[0] + rmin, mean[1] + rmin, mean[2] + rmin};
  write_box_edits(lo, hi);
}

// "take from ima": x and y of the box from the region of interest of arg1, z from the atoms.
void Tslic_gen::Button41Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  immagini& image = Form1->archive.get_arg(1);
  int rows = 0, columns = 0, type = 0;
  image.get_dims(rows, columns, type);
  double lo[3] = {0, 0, sc.min_coord(2)}, hi[3] = {0, 0, sc.max_coord(2)};
  if (rows > 0 && columns > 0) {
    // The box is in angstrom, as the atoms are: the image's pixels in angstrom, whatever its unit.
    if (!typed_lengths::lengths_on_both_axes(image, "take from ima")) return;
    const double px = typed_lengths::pitch_in_angstrom(image, 0), py = typed_lengths::pitch_in_angstrom(image, 1);
    lo[0] = image.roi().top * px;
    hi[0] = image.roi().bottom * px;
    lo[1] = image.roi().left * py;
    hi[1] = image.roi().right * py;
  }
  write_box_edits(lo, hi);
}

// "take to ima": the box's x and y become the region of interest of arg1.
void Tslic_gen::Button42Click(ui::Component*) {
  read_box_edits();
  const modello& m = Form1->ball_model;
  immagini& image = Form1->archive.get_arg(1);
  int rows = 0, columns = 0, type = 0;
  image.get_dims(rows, columns, type);
  if (rows <= 0 || columns <= 0 || image.size_x == 0 || image.size_y == 0) return;
  if (!typed_lengths::lengths_on_both_axes(image, "take to ima")) return;
  const double px = typed_lengths::pitch_in_angstrom(image, 0), py = typed_lengths::pitch_in_angstrom(image, 1);
  // The nearest pixel edge, so that a box taken from the region gives the region back (a box edge
  // of 2.9 A on 0.1 A pixels is 28.999...). A box beyond the image gives the image's edge: pixel
  // numbers far outside it do not fit an int.
  auto pixel = [](double v, int n) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, static_cast<double>(n))));
  };
  image.set_roi({pixel(m.box_lo[1] / py, columns), pixel(m.box_lo[0] / px, rows),
                 pixel(m.box_hi[1] / py, columns), pixel(m.box_hi[0] / px, rows)});
  Form1->archive.draw_arg1();
  image.show_roi(1);
}

// "refine to atoms": each corner's x and y move to the mean of the atoms near it.
void Tslic_gen::Button43Click(ui::Component*) {
  read_box_edits();
  modello& m = Form1->ball_model;
  double lo[2] = {m.box_lo[0], m.box_lo[1]}, hi[2] = {m.box_hi[0], m.box_hi[1]};
  Form1->supercell().refine_to_atoms(lo, 0.5);
  Form1->supercell().refine_to_atoms(hi, 0.5);
  m.box_lo[0] = lo[0];
  m.box_lo[1] = lo[1];
  m.box_hi[0] = hi[0];
  m.box_hi[1] = hi[1];
  // Every digit: the box is read back from the edits.
  bx0->SetText(value_text(lo[0]));
  by0->SetText(value_text(lo[1]));
  bxf->SetText(value_text(hi[0]));
  byf->SetText(value_text(hi[1]));
  confirm_box();
}

// "take to scan"
void Tslic_gen::Button56Click(ui::Component*) {
  Param_cl& p = Form1->param_table;
  float v[4] = {0, 0, 0, 0};
  const ui::Edit* box[4] = {bx0, bxf, by0, byf};
  const char* labels[4] = {"box x from", "box x to", "box y from", "box y to"};
  for (int k = 0; k < 4; k++)
    if (!take_number(box[k]->Text(), float_field(labels[k], -1e7, 1e7), v[k])) return;
  for (int k = 0; k < 4; k++) p.set(125 + k, v[k]);
}

// ---- region deletions ----

// Both buttons take the region the selection mode names: "prism" the hexagonal prism of the box,
// "from im" the nonzero pixels of arg1, "facets" the facet polyhedron of the box.
void Tslic_gen::delete_region(int outside) {
  SliceList& sc = Form1->edit_supercell();
  if (!box_typed(*this)) return;
  read_box_edits();
  // Without an image there is no region: deleting outside it would take every atom. Without a
  // facet the polyhedron is every point: "delete" would take all atoms, "delete outside" none.
  if (const char* missing = region_missing(*this)) {
    ::Application.message_box(std::string(missing) + ": nothing was deleted", "guarda", ui::mbOk);
    return;
  }
  // "from im": the atoms' angstrom against the image's pixels, which need lengths on both axes.
  if (selection_mode == 4 && !typed_lengths::lengths_on_both_axes(Form1->archive.get_arg(1), "delete from im")) return;
  save_undo();
  const modello& m = Form1->ball_model;
  const double* L = m.box_lo;
  const double* U = m.box_hi;
  const int mode = outside;
  switch (selection_mode) {
    case 0:
      sc.delete_box(L, U, mode);
      break;
    case 1:
      sc.delete_sphere(L, U, mode);
      break;
    case 2:
      sc.delete_cylinder(L, U, mode);
      break;
    case 3:
      sc.delete_hexagon(L, U, mode);
      break;
    case 4:
      sc.delete_by_mask(Form1->archive.get_arg(1), mode);
      break;
    case 5:
      sc.delete_polyhedron(L, U, facet_normals, n_facets, mode);
      break;
    default:
      break;
  }
  redraw();
}

void Tslic_gen::Button14Click(ui::Component*) { delete_region(0); }
void Tslic_gen::Button15Click(ui::Component*) { delete_region(1); }

// "refit": the atoms move so that their smallest coordinates become 0; box and geometry follow.
void Tslic_gen::Button31Click(ui::Component*) {
  save_undo();
  geo_prev = geo;
  refit_to_atoms();
}

void Tslic_gen::refit_to_atoms() {
  SliceList& sc = Form1->edit_supercell();
  for (int k = 0; k < 3; k++) geo.lim[k] = sc.min_coord(k);
  sc.shift_to_zero(geo);
  const double lo[3] = {sc.min_coord(0), sc.min_coord(1), sc.min_coord(2)};
  const double hi[3] = {sc.max_coord(0), sc.max_coord(1), sc.max_coord(2)};
  write_box_edits(lo, hi);
  for (int k = 0; k < 3; k++) {
    geo.size[k] = hi[k] - lo[k];
    geo.lim[k] = lo[k];
  }
  geometry_to_controls();
}

// "group->Geo": the box becomes the geometry, so it must be one: each corner a typed number, each
// upper edge above its lower edge.
void Tslic_gen::Button36Click(ui::Component*) {
  const ui::Edit* low[3] = {bx0, by0, bz0};
  const ui::Edit* high[3] = {bxf, byf, bzf};
  const char* const axis[3] = {"x", "y", "z"};
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++)
    if (!take_number(low[k]->Text(), real_field(std::string("box lower ") + axis[k], -1e7, 1e7), lo[k]) ||
        !take_number(high[k]->Text(), real_field(std::string("box upper ") + axis[k], -1e7, 1e7), hi[k]))
      return;
  for (int k = 0; k < 3; k++)
    if (!(hi[k] - lo[k] > 0)) {
      refuse_number(std::string("group->Geo: the box's upper ") + axis[k] + " must lie above its lower " + axis[k]);
      return;
    }
  read_box_edits();
  const modello& m = Form1->ball_model;
  for (int k = 0; k < 3; k++) {
    geo.size[k] = m.box_hi[k] - m.box_lo[k];
    geo.lim[k] = m.box_lo[k];
  }
  geometry_to_controls();
}

void Tslic_gen::Button33Click(ui::Component*) {
  read_box_edits();
  Form1->supercell().box_statistics(Form1->ball_model.box_lo, Form1->ball_model.box_hi);
}

void Tslic_gen::Button60Click(ui::Component*) {
  read_box_edits();
  Form1->supercell().occupancy_statistics(Form1->ball_model.box_lo, Form1->ball_model.box_hi);
}

// ---- slices ----

// "delete slice 0" and "delete slice n": the supercell loses one slice of depth and of count, and
// the geometry follows it; slicing into the former count again would bring the removed slice back
// as an empty one (and Ok would hand the former depth back to the supercell). The slice is one of
// the supercell's own slicing, the one the window shows. A delete that would leave no atom (a
// supercell of one slice, or every atom in the slice) is refused before anything changes, the
// undo copy included.
void Tslic_gen::delete_end_slice(bool last) {
  SliceList& sc = Form1->edit_supercell();
  const int n = sc.box.nslices;
  if (sc.n_atoms() == 0) {
    refuse_number("The supercell holds no atoms: there is no slice to delete");
    return;
  }
  if (n < 2) {
    refuse_number("The supercell is one slice: deleting it would leave no atom");
    return;
  }
  const int which = last ? n - 1 : 0;
  // The atoms the slice's interval along the beam leaves, as SliceList::delete_end_slice takes it.
  const int a2 = sc.box.perm[2];
  const double lo = sc.box.lim[a2] + which * sc.box.th, hi = sc.box.lim[a2] + (which + 1) * sc.box.th;
  int left = 0;
  for (const atom_& a : sc.atoms) left += !(a.coord(a2) >= lo && a.coord(a2) < hi);
  if (left == 0) {
    refuse_number("Every atom lies in slice " + std::to_string(which) + ": deleting it would leave no atom");
    return;
  }
  save_undo();
  geo_prev = geo;
  sc.delete_end_slice(which);
  geo.size[a2] = sc.box.size[a2];
  geo.th = sc.box.th;
  geo.nslices = sc.n_slices();
  reslice_warn(geo.nslices, empty_slice_warning);
  geometry_to_controls();
  redraw();
}

void Tslic_gen::Button17Click(ui::Component*) { delete_end_slice(false); }

void Tslic_gen::Button46Click(ui::Component*) { delete_end_slice(true); }

// ---- single atoms ----

// "change": the picked atom is replaced by the typed one, with the table's Debye-Waller value.
void Tslic_gen::Button9Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  float at[3] = {0, 0, 0};
  const ui::Edit* position[3] = {cox, coy, coz};
  const char* labels[3] = {"position x", "position y", "position z"};
  for (int k = 0; k < 3; k++)
    if (!take_number(position[k]->Text(), float_field(labels[k], -1e7, 1e7), at[k])) return;
  // A symbol that names no element ("Qq", nothing) would leave an atom that no file or simulation
  // can take: refused before anything changes.
  const std::string symbol = el_name->Text().substr(0, 7);
  if (z_from_symbol(symbol.c_str()) <= 0) {
    ::Application.message_box("\"" + symbol + "\" names no element: nothing was changed", "guarda", ui::mbOk);
    return;
  }
  save_undo();
  if (picked_atom >= 0 && picked_atom < sc.n_atoms()) {
    atom_ a;
    a.set_symbol(symbol.c_str());
    a.x = at[0];
    a.y = at[1];
    a.z = at[2];
    a.occupancy = 1.0;
    a.dw = Form1->dw_table.get(z_from_symbol(a.symbol));
    sc.set_atom(picked_atom, a);
  }
  redraw();
  botton_OK->SetEnabled(false);
}

void Tslic_gen::Button1Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  save_undo();
  if (picked_atom >= 0 && picked_atom < sc.n_atoms()) sc.take_atom(picked_atom);
  redraw();
  botton_OK->SetEnabled(false);
}

// "move": the atoms of the region move along the typed direction by the typed amount.
void Tslic_gen::Button27Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  double d[3] = {0, 0, 0}, a = 0;
  const ui::Edit* direction[3] = {di1, di2, di3};
  const char* labels[3] = {"move direction x", "move direction y", "move direction z"};
  for (int k = 0; k < 3; k++)
    if (!take_number(direction[k]->Text(), float_field(labels[k], -1e6, 1e6), d[k])) return;
  if (!take_number(amount->Text(), float_field("move amount", -1e7, 1e7), a)) return;
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (n == 0) {
    ::Application.message_box("The direction of the move is 0 0 0", "guarda", ui::mbOk);
    return;
  }
  if (!box_typed(*this)) return;
  read_box_edits();
  if (const char* missing = region_missing(*this)) {
    ::Application.message_box(std::string(missing) + ": nothing was moved", "guarda", ui::mbOk);
    return;
  }
  save_undo();
  geo_prev = geo;
  const vect3D v(d[0] / n * a, d[1] / n * a, d[2] / n * a);
  select_region(*this);
  sc.move_selection(v);
  redraw();
}

// "substitute": the old element in the region takes the new name; "xx" removes the atoms.
void Tslic_gen::Button39Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  double rate = 0;
  if (!take_number(occset->Text(), float_field("occ", 0, 1), rate)) return;
  if (!box_typed(*this)) return;
  read_box_edits();
  if (const char* missing = region_missing(*this)) {
    ::Application.message_box(std::string(missing) + ": nothing was substituted", "guarda", ui::mbOk);
    return;
  }
  save_undo();
  geo_prev = geo;
  const std::string old_symbol = symbol_field(sub_in->Text());
  const std::string new_symbol = symbol_field(sub_sub->Text());
  select_region(*this);
  if (submethod->ItemIndex() == 1)
    sc.substitute_random(old_symbol.c_str(), new_symbol.c_str(), rate);
  else
    sc.substitute_regular(old_symbol.c_str(), new_symbol.c_str(), rate);
  sc.remove_marked();
  redraw();
}

void Tslic_gen::SostEClick(ui::Component*) {
  save_undo();
  geo_prev = geo;
  Form1->edit_supercell().pick_configuration();
  redraw();
}

void Tslic_gen::Button47Click(ui::Component*) {
  save_undo();
  Form1->edit_supercell().set_dw_from_table([](int z) { return Form1->dw_table.get(z); });
}

// "DWmask": a new Debye-Waller dialog, run modally.
void Tslic_gen::Button49Click(ui::Component*) { run_waller_form(); }

// "add crystal": the atoms of a ".krk" file join the supercell at the box's lower corner.
void Tslic_gen::Button32Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  // The least distance between atoms (A) when superposition is avoided, read before anything.
  double least_distance = 0;
  if (use_md->Checked() && !take_number(mdv->Text(), float_field("avoid superposition (A)", 0, 1e4), least_distance))
    return;
  open_extra->SetDefaultExt(".krk");
  open_extra->SetOptions(open_extra->Options() | ui::ofPathMustExist);
  open_extra->SetInitialDir(".");
  if (!open_extra->Execute()) return;
  const std::string path = open_extra->Files().empty() ? open_extra->FileName() : open_extra->Files().front();
  if (!ends_with_nocase(path, ".krk")) {
    std::printf("false extension\n");
    return;
  }
  std::printf("adding SLICE2\n");
  extra_list = SliceList();
  // A file that cannot be read has said so and adds nothing.
  if (extra_list.read_krk(path) != 0) return;
  std::printf("added SLICE2\n");
  const geom_ geo_before = geo;
  read_box_edits();
  const modello& m = Form1->ball_model;
  if (fit_sel->Checked()) {
    const double zero[3] = {0, 0, 0};
    const double size[3] = {m.box_hi[0] - m.box_lo[0], m.box_hi[1] - m.box_lo[1], m.box_hi[2] - m.box_lo[2]};
    if (selection_mode == 0)
      extra_list.delete_box(zero, size, 1);
    else if (selection_mode == 1)
      extra_list.delete_sphere(zero, size, 1);
    else
      extra_list.delete_cylinder(zero, size, 1);
  }
  const vect3D shift(m.box_lo[0], m.box_lo[1], m.box_lo[2]);
  // The undo keeps the previous edit until atoms are really added (a cancelled dialog, a wrong
  // extension or a file that cannot be read change nothing).
  save_undo();
  geo_prev = geo_before;
  if (use_md->Checked())
    sc.add_crystal_checked(extra_list, shift, least_distance);
  else
    sc.add_crystal(extra_list, shift);
  redraw();
  // Added atoms beyond the box along the beam belong to no slice: said, so that the box is widened.
  const int a2 = sc.box.perm[2];
  const double lo = sc.box.lim[a2], hi = lo + sc.n_slices() * sc.box.th;
  int outside = 0;
  for (const atom_& a : sc.atoms) outside += !(a.coord(a2) >= lo && a.coord(a2) < hi);
  if (sc.n_slices() > 0 && outside > 0)
    ::Application.message_box(std::to_string(outside) + " of the " + std::to_string(sc.n_atoms()) +
                                  " atoms lie outside the slices along the beam and are left out of the simulation: "
                                  "widen the box (or refit it) and slice again",
                              "WARNING!", ui::mbOk);
}
