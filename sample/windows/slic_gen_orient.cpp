// SPDX-License-Identifier: GPL-3.0-or-later
// Orientation tools of the slice generator and the mouse on its picture. The view matrix is
// M = Rz(phi) Rx(theta) Rz(psi); the picture shows every position r at M^T r, so the beam axis is
// M e3 (pointing at the viewer), M e1 runs down the picture's rows and M e2 along its columns, in
// model coordinates. The view tools only change the angles; "actual cell rotation" turns the atoms
// themselves.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "foundation/beam_energy.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/tiltform.h"

namespace {

std::string fmt(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const vect3D e1(1, 0, 0), e2(0, 1, 0), e3(0, 0, 1);

void print3(const char* format, const vect3D& v) { std::printf(format, v.x, v.y, v.z); }

bool near_zero_view(double phi, double theta, double psi) {
  return std::fabs(phi) < 0.05 && std::fabs(theta) < 0.05 && std::fabs(psi) < 0.05;
}

// The second box axis a mouse drag sets besides x: 1 (y) in the view down z, 2 (z) in the views
// along y (theta near +-90 degrees); -1 in any other view.
int box_drag_axis(double phi, double theta, double psi) {
  if (near_zero_view(phi, theta, psi)) return 1;
  if (std::fabs(phi) < 0.05 && std::fabs(psi) < 0.05 &&
      (std::fabs(theta - 1.570795) < 0.05 || std::fabs(theta + 1.570795) < 0.05))
    return 2;
  return -1;
}

const char* const zero_direction_message = "A direction of length 0 cannot set the view";

}  // namespace

void Tslic_gen::build_orientation_controls() {
  auto button = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                       int width) {
    ui::Button* b = ui::make<ui::Button>(this, parent, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };
  auto check = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                      bool checked) {
    ui::CheckBox* c = ui::make<ui::CheckBox>(this, parent, name, left, top, 180, 20);
    c->SetCaption(caption);
    c->SetChecked(checked);
    return c;
  };

  auto* directions = Find<ui::TabSheet>("TabDirections");
  Button12 = button(directions, "Button12", "go index", 300, 8, 100);
  Button35 = button(directions, "Button35", "go angle", 300, 40, 100);
  update_on = check(directions, "update_on", "always update", 300, 72, false);

  ui::TabSheet* tilt = pages->AddPage(this, "TabTilt", "tilt");
  ui::GroupBox* cell = ui::make<ui::GroupBox>(this, tilt, "GroupBox_cell", 8, 8, 300, 110);
  cell->SetCaption(" cell");
  ui::Label* lx = ui::make<ui::Label>(this, cell, "Label_rx", 8, 26, 20, 16);
  lx->SetCaption("X");
  rx = ui::make<ui::Edit>(this, cell, "rx", 30, 24, 80, 21);
  rx->SetText("0");
  ui::Label* ly = ui::make<ui::Label>(this, cell, "Label_ry", 8, 56, 20, 16);
  ly->SetCaption("Y");
  ry = ui::make<ui::Edit>(this, cell, "ry", 30, 54, 80, 21);
  ry->SetText("0");
  ui::Label* unit = ui::make<ui::Label>(this, cell, "Label_mrad", 116, 40, 40, 16);
  unit->SetCaption("mrad");
  mem_tilt = button(cell, "mem_tilt", "mem_tilt", 170, 22, 110);
  Button3 = button(cell, "Button3", "rotate cell", 170, 54, 110);

  Button13 = button(directions, "Button13", "actual cell rotation", 8, 120, 160);
  Button57 = button(directions, "Button57", "UNDO last rotation", 176, 120, 160);
  Button30 = button(directions, "Button30", "refine direction", 8, 152, 160);
  RA = check(directions, "RA", "refit after rotation", 8, 186, true);
  rotaxtoo = check(directions, "rotaxtoo", "rot axis too", 8, 210, true);

  // Mouse modes and view turns, beside the file name.
  // 16 buttons of 30, inside the bar beneath it.
  ToolBar2 = ui::make<ui::ToolBar>(this, Find<ui::Panel>("ToolBar1"), "ToolBar2", 496, 2, 486, 28);
  ToolBar2->SetShowCaptions(true);
  int left = 0;
  auto tool = [this, &left](const char* name, const char* caption, const char* hint, int style) {
    auto* b = ui::make<ui::ToolButton>(this, ToolBar2, name, left, 0, 30, 26);
    left += 30;
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetStyle(style);
    return b;
  };
  Bmodo1 = tool("Bmodo1", "pk", "pick|click picks an atom for the modify tab", ui::tbsCheck);
  Bmodo2 = tool("Bmodo2", "rt", "rotate|drag turns the view", ui::tbsCheck);
  Bmodo3 = tool("Bmodo3", "sl", "select|drag selects the atoms in a rectangle", ui::tbsCheck);
  Bmodo4 = tool("Bmodo4", "ds", "distance|press on one atom, release on another", ui::tbsCheck);
  Bmodo5 = tool("Bmodo5", "bx", "box|press and release give the corners of the selection box", ui::tbsButton);
  Bmodo3->SetVisible(false);
  Bmodo1->SetDown(true);
  ToolButton5 = tool("ToolButton5", "z+", "turn about the beam, x toward y", ui::tbsButton);
  ToolButton6 = tool("ToolButton6", "z-", "turn about the beam, y toward x", ui::tbsButton);
  ToolButton7 = tool("ToolButton7", "=", "derive the angles anew", ui::tbsButton);
  ToolButton9 = tool("ToolButton9", "y+", "rot90", ui::tbsButton);
  ToolButton11 = tool("ToolButton11", "y-", "turn -90 degrees about y", ui::tbsButton);
  ToolButton10 = tool("ToolButton10", "x+", "turn 90 degrees about x", ui::tbsButton);
  ToolButton12 = tool("ToolButton12", "x-", "turn -90 degrees about x", ui::tbsButton);
  ToolButton13 = tool("ToolButton13", "Z+", "turn 90 degrees about the beam", ui::tbsButton);
  ToolButton14 = tool("ToolButton14", "Z-", "turn -90 degrees about the beam", ui::tbsButton);
  ToolButton2 = tool("ToolButton2", "cp", "copy the picture", ui::tbsButton);
  ToolButton8 = tool("ToolButton8", "sv", "save the picture", ui::tbsButton);
  savebmp = new ui::SaveDialog(this);
  savebmp->SetName("savebmp");

  Button12->OnClick = ui::bind(this, &Tslic_gen::Button12Click);
  Button35->OnClick = ui::bind(this, &Tslic_gen::Button35Click);
  rotset->OnClick = ui::bind(this, &Tslic_gen::rotsetClick);
  rotset->OnExit = ui::bind(this, &Tslic_gen::rotsetExit);
  tiltset->OnClick = ui::bind(this, &Tslic_gen::tiltsetClick);
  tiltset->OnExit = ui::bind(this, &Tslic_gen::tiltsetExit);
  tiltset2->OnClick = ui::bind(this, &Tslic_gen::tiltset2Click);
  tiltset2->OnExit = ui::bind(this, &Tslic_gen::tiltset2Exit);
  Button13->OnClick = ui::bind(this, &Tslic_gen::Button13Click);
  Button57->OnClick = ui::bind(this, &Tslic_gen::Button57Click);
  mem_tilt->OnClick = ui::bind(this, &Tslic_gen::mem_tiltClick);
  Button3->OnClick = ui::bind(this, &Tslic_gen::Button3Click);
  co1->OnClick = ui::bind(this, &Tslic_gen::co1Click);
  co2->OnClick = ui::bind(this, &Tslic_gen::co2Click);
  co3->OnClick = ui::bind(this, &Tslic_gen::co3Click);
  Bmodo1->OnClick = ui::bind(this, &Tslic_gen::Bmodo1Click);
  Bmodo2->OnClick = ui::bind(this, &Tslic_gen::Bmodo2Click);
  Bmodo3->OnClick = ui::bind(this, &Tslic_gen::Bmodo3Click);
  Bmodo4->OnClick = ui::bind(this, &Tslic_gen::Bmodo4Click);
  Bmodo5->OnClick = ui::bind(this, &Tslic_gen::Bmodo5Click);
  ToolButton2->OnClick = ui::bind(this, &Tslic_gen::ToolButton2Click);
  ToolButton5->OnClick = ui::bind(this, &Tslic_gen::ToolButton5Click);
  ToolButton6->OnClick = ui::bind(this, &Tslic_gen::ToolButton6Click);
  ToolButton7->OnClick = ui::bind(this, &Tslic_gen::ToolButton7Click);
  ToolButton8->OnClick = ui::bind(this, &Tslic_gen::ToolButton8Click);
  ToolButton9->OnClick = ui::bind(this, &Tslic_gen::ToolButton9Click);
  ToolButton10->OnClick = ui::bind(this, &Tslic_gen::ToolButton10Click);
  ToolButton11->OnClick = ui::bind(this, &Tslic_gen::ToolButton11Click);
  ToolButton12->OnClick = ui::bind(this, &Tslic_gen::ToolButton12Click);
  ToolButton13->OnClick = ui::bind(this, &Tslic_gen::ToolButton13Click);
  ToolButton14->OnClick = ui::bind(this, &Tslic_gen::ToolButton14Click);
  modimage->OnMouseDown = ui::bind(this, &Tslic_gen::modimageMouseDown);
  modimage->OnMouseUp = ui::bind(this, &Tslic_gen::modimageMouseUp);
}

Tslic_gen::~Tslic_gen() {
  for (ui::SpinEdit* s : {rotset, tiltset, tiltset2}) s->OnExit = nullptr;
}

bool Tslic_gen::view_from_axes(vect3D b, vect3D x, vect3D y) {
  const double lx = x.norm(), ly = y.norm(), lb = b.norm();
  for (double l : {lx, ly, lb})
    if (!(l > 0) || !std::isfinite(l)) {
      std::printf("%s\n", zero_direction_message);
      return false;
    }
  x = x / lx;
  y = y / ly;
  b = b / lb;
  mat3D F;
  F.set_row(0, b);
  F.set_row(1, x);
  F.set_row(2, y);
  const double d = F.det();
  std::printf("det=%f\n", d);
  if (std::fabs(d - 1) > 0.0001) {
    std::printf("DET almost 0 potential error in rotation!!!");
    print3("%f %f %f \n", b);
    print3("%f %f %f \n", x);
    print3("%f %f %f \n", y);
  }
  double phi, theta, psi;
  // A beam axis off z by no more than rounding (a cell computed in single precision) is along z:
  // its tilt direction, and so phi and psi apart, would come from the rounding alone.
  if (std::hypot(b.x, b.y) > 1e-6) {
    phi = std::atan2(b.x, -b.y);
    const double s = std::sin(phi);
    theta = std::fabs(s) > 0.00001 ? std::atan2(b.x / s, b.z) : std::acos(b.z);
    psi = std::atan2(x.z, y.z);
  } else if (b.z < 0) {
    // Looking along -z: M = Rx(pi) Rz(psi), whose first column is (cos psi, -sin psi, 0).
    phi = 0;
    theta = M_PI;
    psi = std::atan2(-x.y, x.x);
  } else {
    phi = 0;
    theta = 0;
    psi = std::atan2(x.y, x.x);
  }
  view_phi = phi;
  view_theta = theta;
  view_psi = psi;
  std::printf("--->angles %f %f %f \n", phi, theta, psi);
  show_angles_in_degrees();
  return true;
}

void Tslic_gen::view_frame(vect3D& b, vect3D& X, vect3D& Y) const {
  mat3D M;
  euler_matrix(M, view_phi, view_theta, view_psi);
  std::printf("R=%f\n", M.det());
  b = M * e3;
  X = M * e1;
  Y = M * e2;
}

void Tslic_gen::angles_from_spin_edits() {
  view_phi = rotset->Value() * 0.01745329277777778;
  view_theta = tiltset->Value() * 0.01745329277777778;
  view_psi = tiltset2->Value() * 0.01745329277777778;
}

void Tslic_gen::rotsetClick(ui::Component*) { angles_from_spin_edits(); }
void Tslic_gen::rotsetExit(ui::Component*) { angles_from_spin_edits(); }
void Tslic_gen::tiltsetClick(ui::Component*) { angles_from_spin_edits(); }
void Tslic_gen::tiltsetExit(ui::Component*) { angles_from_spin_edits(); }
void Tslic_gen::tiltset2Click(ui::Component*) { angles_from_spin_edits(); }
void Tslic_gen::tiltset2Exit(ui::Component*) { angles_from_spin_edits(); }

void Tslic_gen::rotsetChanged(ui::Component*) {
  if (!update_on->Checked()) return;
  angles_from_spin_edits();
  redraw();
}
void Tslic_gen::tiltsetChanged(ui::Component* Sender) { rotsetChanged(Sender); }
void Tslic_gen::tiltset2Changed(ui::Component* Sender) { rotsetChanged(Sender); }
void Tslic_gen::rotsetOnKeyDown(ui::Component*, unsigned short&, ui::ShiftState) { std::printf("ora\n"); }

// "go angle"
void Tslic_gen::Button35Click(ui::Component*) {
  angles_from_spin_edits();
  redraw();
}

// "go index": the view from a zone axis and the screen axes typed as indices.
void Tslic_gen::Button12Click(ui::Component*) {
  // The dialog takes the table's beam energy (slot 18).
  const double kev = Form1->param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(kev, "slice generator: go index", lambda)) return;
  tilt_dialog = new Ttiltform(&::Application);
  tiltform = tilt_dialog;
  tilt_dialog->show_laue_centre(false);
  tilt_dialog->show_tilt_angles(false);
  mat3D M;
  euler_matrix(M, view_phi, view_theta, view_psi);
  std::printf("R=%f\n", M.det());
  vect3D z = M * e3, x = M * e1, y = M * e2;
  print3("%f %f %f\n", z);
  nearest_indices(z, 10);
  nearest_indices(x, 10);
  nearest_indices(y, 10);
  print3("%f %f %f\n", z);
  Ttiltform& t = *tilt_dialog;
  ui::Edit* boxes[3][3] = {{t.zax1, t.zax2, t.zax3}, {t.xax1, t.xax2, t.xax3}, {t.yax1, t.yax2, t.yax3}};
  const vect3D* shown[3] = {&z, &x, &y};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) boxes[r][c]->SetText(fmt("%1.0f", (*shown[r])[c]));
  if (!t.read_axes(kev, "slice generator: go index")) return;
  if (t.ShowModal() != ui::mrOk) return;
  const char* rows[3] = {"present zone axis", "X", "Y"};
  for (int r = 0; r < 3; r++) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
      if (!take_number(boxes[r][k]->Text(), float_field(std::string(rows[r]) + " " + std::to_string(k + 1), -1e6, 1e6),
                       c[k]))
        return;
    vect3D v(c[0], c[1], c[2]);
    if (r == 0) z = v;
    if (r == 1) x = v;
    if (r == 2) y = v;
  }
  if (t.useUC->Checked()) {
    const mat3D& G = geo.cell;
    if (G.det() == 0) {
      ::Application.message_box(
          "Your unit cell matrix is 0. I don't khow what cell I should use. If your cell is sliced along [001], "
          "close slicemask and load a unit cell ! For cubic along [001] also try removing the UC Coordinates "
          "check ! if you are slicing in a different axis , this function cannot be used for the moment  ",
          "WARNING!", ui::mbOk);
      return;
    }
    // Indices of a direction are its components along the cell vectors, the rows of G: the
    // direction is u a + v b + w c, the transpose of G times the indices.
    mat3D T;
    T.transpose_from(G);
    z = T * z;
    x = T * x;
    y = T * y;
  }
  if (!view_from_axes(z, x, y)) {
    ::Application.message_box(zero_direction_message, "guarda", ui::mbOk);
    return;
  }
  redraw();
}

// ---- view turns of the tool bar ----

void Tslic_gen::ToolButton5Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  print3("before zone axis %f %f %f \n", b);
  print3("before x axis %f %f %f \n", X);
  print3("before y axis %f %f %f \n", Y);
  const vect3D dum = Y * 0.1;
  print3("dum %f %f %f \n", dum);
  vect3D x = X + dum;
  x = x / x.norm();
  const vect3D y = cross(b, x);
  print3("zone axis %f %f %f \n", b);
  print3("x axis %f %f %f \n", x);
  print3("y axis %f %f %f \n", y);
  view_from_axes(b, x, y);
  redraw();
}

void Tslic_gen::ToolButton6Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  const vect3D dum = Y * 0.1;
  vect3D x = X - dum;
  x = x / x.norm();
  const vect3D y = cross(b, x);
  print3("zone axis %f %f %f \n", b);
  print3("x axis %f %f %f \n", x);
  print3("y axis %f %f %f \n", y);
  print3("dum %f %f %f \n", dum);
  view_from_axes(b, x, y);
  redraw();
}

void Tslic_gen::ToolButton7Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  print3("zone axis \t%f %f %f \n", b);
  print3("x axis \t%f %f %f \n", X);
  print3("y axis \t%f %f %f \n", Y);
  view_from_axes(b, X, Y);
  redraw();
}

void Tslic_gen::ToolButton9Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(cross(Y, b), b * -1.0, Y);
  redraw();
}

void Tslic_gen::ToolButton11Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(X * -1.0, b, Y);
  redraw();
}

void Tslic_gen::ToolButton10Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(cross(X, b), X, b);
  redraw();
}

void Tslic_gen::ToolButton12Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(cross(X, b * -1.0), X, b * -1.0);
  redraw();
}

void Tslic_gen::ToolButton13Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(b, cross(b, X), cross(b, Y));
  redraw();
}

void Tslic_gen::ToolButton14Click(ui::Component*) {
  vect3D b, X, Y;
  view_frame(b, X, Y);
  view_from_axes(b, cross(b, X) * -1.0, cross(b, Y) * -1.0);
  redraw();
}

// ---- cell rotation ----

// "actual cell rotation": the atoms turn so that the viewing direction becomes z.
void Tslic_gen::Button13Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  save_undo();
  geo_prev = geo;
  last_rotation[0] = view_phi;
  last_rotation[1] = view_theta;
  last_rotation[2] = view_psi;
  // What the rotation changes besides the atoms, so that its undo can give it back.
  rotation_record& r = rotation_undo;
  r.made = true;
  r.geometry = geo;
  for (int k = 0; k < 3; k++) {
    r.supercell_lim[k] = sc.box.lim[k];
    r.box_lo[k] = Form1->ball_model.box_lo[k];
    r.box_hi[k] = Form1->ball_model.box_hi[k];
  }
  mat3D M;
  euler_matrix(M, view_phi, view_theta, view_psi);
  std::printf("R=%f\n", M.det());
  print3("%f %f %f\n", M * e3);
  sc.rotate_euler(view_phi, view_theta, view_psi);
  // The cell vectors (the rows of the cell) turn like the atoms: row i becomes M^T times row i.
  mat3D T, G;
  T.transpose_from(M);
  for (int i = 0; i < 3; i++)
    G.set_row(i, T * vect3D(geo.cell.m[i][0], geo.cell.m[i][1], geo.cell.m[i][2]));
  r.turned_cell = rotaxtoo->Checked();
  if (r.turned_cell) {
    geo.cell = G;
    show_vectors();
  }
  view_phi = view_theta = view_psi = 0;
  r.refit = RA->Checked();
  r.shift = vect3D(0, 0, 0);
  if (r.refit) {
    // The refit moves the turned atoms by minus their smallest coordinates. It belongs to this
    // command: the undo copy stays the supercell before the rotation.
    r.shift = vect3D(sc.min_coord(0), sc.min_coord(1), sc.min_coord(2));
    refit_to_atoms();
  } else {
    redraw();
  }
}

// "UNDO last rotation": the inverse of the last cell rotation, with the refit that followed it:
// the atoms move back by the refit's shift and turn back, and the box, the selection box and the
// cell vectors that the rotation changed are those from before it.
void Tslic_gen::Button57Click(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  save_undo();
  geo_prev = geo;
  const rotation_record& r = rotation_undo;
  if (r.made && r.refit)
    for (atom_& a : sc.atoms) a.set_pos(a.get_pos() + r.shift);
  view_phi = -last_rotation[2];
  view_theta = -last_rotation[1];
  view_psi = -last_rotation[0];
  mat3D M, Q;
  euler_matrix(M, view_phi, view_theta, view_psi);
  Q.cofactor_matrix(M);
  std::printf("R=%f\n", M.det());
  print3("%f %f %f\n", Q * e3);
  sc.rotate_euler(view_phi, view_theta, view_psi);
  view_phi = view_theta = view_psi = 0;
  if (r.made && (r.refit || r.turned_cell)) {
    if (r.refit) {
      for (int k = 0; k < 3; k++) {
        geo.lim[k] = r.geometry.lim[k];
        geo.size[k] = r.geometry.size[k];
        sc.box.lim[k] = r.supercell_lim[k];
      }
    }
    if (r.turned_cell) geo.cell = r.geometry.cell;
    geometry_to_controls();
    if (r.refit) {
      write_box_edits(r.box_lo, r.box_hi);  // redraws
      return;
    }
  }
  redraw();
}

// ---- tilt tab ----

void Tslic_gen::mem_tiltClick(ui::Component*) {
  rx->SetText(fmt("%5.4f", Form1->param_table.get(12)));
  ry->SetText(fmt("%5.4f", Form1->param_table.get(13)));
}

// "rotate cell": tilts the atoms by rx about y, then by ry about x (mrad).
void Tslic_gen::Button3Click(ui::Component*) {
  double tx = 0, ty = 0;
  if (!take_number(rx->Text(), float_field("X (mrad)", -1e5, 1e5), tx) ||
      !take_number(ry->Text(), float_field("Y (mrad)", -1e5, 1e5), ty))
    return;
  tx *= 0.001;
  ty *= 0.001;
  save_undo();
  Form1->edit_supercell().tilt(tx, ty);
  redraw();
}

// ---- directions tab: H, V and slice stay a permutation of x, y, z ----

void Tslic_gen::co1Click(ui::Component*) {
  const int h = co1->ItemIndex(), v = co2->ItemIndex(), s = co3->ItemIndex();
  if (h == v)
    co2->SetItemIndex(3 - s - h);
  else if (h == s)
    co3->SetItemIndex(3 - v - h);
}

void Tslic_gen::co2Click(ui::Component*) {
  const int h = co1->ItemIndex(), v = co2->ItemIndex(), s = co3->ItemIndex();
  if (h == v)
    co1->SetItemIndex(3 - s - v);
  else if (v == s)
    co3->SetItemIndex(3 - v - h);
}

void Tslic_gen::co3Click(ui::Component*) {
  const int h = co1->ItemIndex(), v = co2->ItemIndex(), s = co3->ItemIndex();
  if (h == s)
    co1->SetItemIndex(3 - s - v);
  else if (v == s)
    co2->SetItemIndex(3 - s - h);
}

// ---- mouse modes ----

void Tslic_gen::set_mouse_mode(int mode, ui::ToolButton* button, int cursor) {
  mouse_mode = mode;
  modimage->SetCursor(cursor);
  for (ui::ToolButton* b : {Bmodo1, Bmodo2, Bmodo3, Bmodo4, Bmodo5}) b->SetDown(b == button);
}

void Tslic_gen::Bmodo1Click(ui::Component*) { set_mouse_mode(0, Bmodo1, ui::crCross); }
void Tslic_gen::Bmodo2Click(ui::Component*) { set_mouse_mode(1, Bmodo2, ui::crHandPoint); }
void Tslic_gen::Bmodo3Click(ui::Component*) { set_mouse_mode(2, Bmodo3, ui::crCross); }
void Tslic_gen::Bmodo4Click(ui::Component*) { set_mouse_mode(3, Bmodo4, ui::crDrag); }
void Tslic_gen::Bmodo5Click(ui::Component*) { set_mouse_mode(4, Bmodo5, ui::crDrag); }

// ---- picture copy and save ----

void Tslic_gen::ToolButton2Click(ui::Component*) {
  if (const gfx::Bitmap* picture = modimage->Picture()) ui::clipboard().Assign(*picture);
}

void Tslic_gen::ToolButton8Click(ui::Component*) {
  if (!savebmp->Execute()) return;
  const gfx::Bitmap* picture = modimage->Picture();
  if (picture == nullptr) return;
  // Bitmap format whatever the extension; any length of name.
  if (!picture->SaveToFile(savebmp->FileName()))
    ::Application.message_box("The picture could not be saved as " + savebmp->FileName(), "guarda", ui::mbOk);
}

// ---- mouse on the picture ----

void Tslic_gen::modimageMouseDown(ui::Component*, ui::MouseButton, ui::ShiftState, int X, int Y) {
  modello& model = Form1->ball_model;
  switch (mouse_mode) {
    case 1:
    case 2:
      drag_from[0] = X;
      drag_from[1] = Y;
      break;
    case 3:
      measure_from = hover_atom;
      break;
    case 4:
      // The lower corner from the point drawn at the pointer: x and y in the view down z, x and z
      // in the views along y.
      if (const int axis = box_drag_axis(view_phi, view_theta, view_psi); axis > 0) {
        ui::Edit* low[3] = {bx0, by0, bz0};
        for (int k : {0, axis})
          low[k]->SetText(fmt("%6.4f", model.pixel_to_length(k, static_cast<float>(X), static_cast<float>(Y))));
      }
      break;
    default:
      break;
  }
}

void Tslic_gen::modimageMouseUp(ui::Component*, ui::MouseButton, ui::ShiftState, int X, int Y) {
  modello& model = Form1->ball_model;
  vect3D b, XA, YA;
  view_frame(b, XA, YA);
  switch (mouse_mode) {
    case 1: {
      drag_to[0] = X;
      drag_to[1] = Y;
      const double dx = X - drag_from[0], dy = Y - drag_from[1];
      const double r = std::sqrt(dx * dx + dy * dy);
      const double alpha = std::atan2(dy, dx);
      // The frame turns about drag x beam, so the model turns about beam x drag: its near side
      // (the beam axis points at the viewer) follows the pointer.
      vect3D a = cross(modello::picture_direction(XA, YA, std::cos(alpha), std::sin(alpha)), b);
      a = a * (1.0 / a.norm());
      a = a * (0.04 * r / (0.02 * r + 2));
      print3("rotax=\t %f %f %f \n", a);
      const char* lines[3] = {"dx=\t %f %f %f \n", "dy=\t %f %f %f \n", "dz=\t %f %f %f \n"};
      vect3D* frame[3] = {&XA, &YA, &b};
      for (int k = 0; k < 3; k++) {
        const vect3D d = cross(a, *frame[k]) * 0.1;
        *frame[k] = *frame[k] + d;
        print3(lines[k], d);
      }
      XA = XA / XA.norm();
      YA = YA / YA.norm();
      b = b / b.norm();
      view_from_axes(b, XA, YA);
      redraw();
      break;
    }
    case 2:
      drag_to[0] = X;
      drag_to[1] = Y;
      {
        // The picture's atoms named by their supercell indices.
        int_list shown;
        model.select_rect(shown, drag_from[0], drag_from[1], X, Y);
        selection.clear();
        for (int i = 0; i < shown.count; i++)
          if (const int a = supercell_atom(shown[i]); a >= 0) selection.add(a);
      }
      break;
    case 3: {
      measure_to = hover_atom;
      const SliceList& sc = Form1->supercell();
      // The atoms may have gone since the pointer passed over them.
      if (measure_from < 0 || measure_from >= sc.n_atoms() || measure_to < 0 || measure_to >= sc.n_atoms()) break;
      const atom_& A = sc.atom(measure_from);
      const atom_& B = sc.atom(measure_to);
      std::printf("dx=%f dy=%f  dxy=%f\n", std::fabs(B.x - A.x), std::fabs(B.y - A.y),
                  std::sqrt((B.x - A.x) * (B.x - A.x) + (B.y - A.y) * (B.y - A.y)));
      break;
    }
    case 4: {
      if (const int axis = box_drag_axis(view_phi, view_theta, view_psi); axis > 0) {
        ui::Edit* high[3] = {bxf, byf, bzf};
        for (int k : {0, axis})
          high[k]->SetText(fmt("%6.4f", model.pixel_to_length(k, static_cast<float>(X), static_cast<float>(Y))));
      }
      confirm_box();
      break;
    }
    default:
      break;
  }
}
