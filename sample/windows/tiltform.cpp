// SPDX-License-Identifier: GPL-3.0-or-later
// The tilt and zone-axis dialog. Crystal indices are taken as cartesian (cubic lattice of the one
// constant a), so a Laue-circle centre c in indices is the reciprocal vector c / a.
#include "sample/windows/tiltform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"

Ttiltform* tiltform = nullptr;

namespace {

// An axis component as the dialog holds it: 0 while it is no number in range (the axis edits are
// set by the program; okClick refuses what was typed).
double number_of(const ui::Edit* e) {
  double v = 0;
  std::string why;
  return read_number(e->Text(), real_field("axis", -1e6, 1e6), v, why) ? v : 0.0;
}

// The number in an edit, false (after a message naming the field) when the text is none: "abc",
// "-x", "nan" or an empty field would otherwise be read as 0.
// The conversions check their own ranges (a tilt beyond a quarter turn, a centre beyond 1/lambda).
bool typed_number(const ui::Edit* e, const std::string& label, double& value) {
  return take_number(e->Text(), real_field(label), value);
}

vect3D read_vector(const ui::Edit* a, const ui::Edit* b, const ui::Edit* c) {
  return vect3D(number_of(a), number_of(b), number_of(c));
}

// The three components of an axis typed by the user, each named by its row's label.
bool typed_vector(const ui::Edit* a, const ui::Edit* b, const ui::Edit* c, const std::string& row, vect3D& v) {
  double x = 0, y = 0, z = 0;
  if (!typed_number(a, row + " 1", x) || !typed_number(b, row + " 2", y) || !typed_number(c, row + " 3", z))
    return false;
  v = vect3D(x, y, z);
  return true;
}

void show_vector(ui::Edit* a, ui::Edit* b, ui::Edit* c, const vect3D& v) {
  ui::Edit* e[3] = {a, b, c};
  for (int k = 0; k < 3; k++) e[k]->SetText(value_text(v[k] + 0.0));  // + 0.0: no "-0" for a zero component
}

// The direction divided by its length (the factor in single precision); zero stays zero.
vect3D unit(const vect3D& v) {
  const double n = v.norm();
  if (!(n > 0) || !std::isfinite(n)) return vect3D();
  return v * static_cast<float>(1.0 / n);
}

// The zone axis and the X axis are perpendicular directions only when X has a part across the
// zone: false (after a message) when it has none, or when an axis is 0 0 0.
bool axes_across(const vect3D& zone, const vect3D& x) {
  const double nz = zone.norm(), nx = x.norm();
  const double across = nz > 0 && nx > 0 ? cross(zone, x).norm() / (nz * nx) : 0.0;
  if (across > 1e-6 && std::isfinite(across)) return true;
  ::Application.message_box(nz > 0 && nx > 0 ? "X is parallel to the zone axis: no axes across the zone follow from it"
                                             : "The zone axis and X must not be 0 0 0",
                            "guarda");
  return false;
}

// Y must be a direction across both the zone axis and X (cosines below 1e-3): the tilts are the
// beam's components along X and Y. False after a message otherwise.
bool y_across(const vect3D& zone, const vect3D& x, const vect3D& y) {
  const double ny = y.norm();
  const auto cosine = [ny](const vect3D& a, const vect3D& b) { return std::fabs(dot(a, b)) / (a.norm() * ny); };
  if (ny > 0 && std::isfinite(ny) && cosine(y, zone) < 1e-3 && cosine(y, x) < 1e-3) return true;
  ::Application.message_box("Y must be a direction across both the zone axis and X (ok completes it): nothing was "
                            "converted",
                            "guarda");
  return false;
}

// The axes the conversions use are the ones the boxes show now: the zone axis, X and Y as typed,
// each through the typed reader; X across the zone, Y across both.
bool typed_axes(Ttiltform& t) {
  vect3D z, x, y;
  if (!typed_vector(t.zax1, t.zax2, t.zax3, "present zone axis", z) || !typed_vector(t.xax1, t.xax2, t.xax3, "X", x) ||
      !typed_vector(t.yax1, t.yax2, t.yax3, "Y", y) || !axes_across(z, x) || !y_across(z, x, y))
    return false;
  t.zone_unit = unit(z);
  t.x_unit = unit(x);
  t.y_unit = unit(y);
  return true;
}

}  // namespace

Ttiltform::Ttiltform(ui::Component* owner) : ui::Form(owner) {
  SetName("tiltform");
  SetCaption("ok");
  SetBounds(Left(), Top(), 400, 300);
  auto mask = [this](const char* name, int left, int top, const char* text) {
    ui::MaskEdit* e = ui::make<ui::MaskEdit>(this, this, name, left, top, 50, 21);
    e->SetText(text);
    return e;
  };
  auto label = [this](const char* name, const char* caption, int left, int top, int width) {
    ui::Label* l = ui::make<ui::Label>(this, this, name, left, top, width, 16);
    l->SetCaption(caption);
    return l;
  };
  auto button = [this](const char* name, const char* caption, int left, int top, int width) {
    ui::Button* b = ui::make<ui::Button>(this, this, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };

  label("Label1", "present zone axis", 8, 14, 120);
  zax1 = mask("zax1", 136, 12, "1");
  zax2 = mask("zax2", 192, 12, "1");
  zax3 = mask("zax3", 248, 12, "0");
  label("Label2", "X", 8, 44, 120);
  xax1 = mask("xax1", 136, 42, "1");
  xax2 = mask("xax2", 192, 42, "-1");
  xax3 = mask("xax3", 248, 42, "0");
  label("Label3", "Y", 8, 74, 120);
  yax1 = mask("yax1", 136, 72, "0");
  yax2 = mask("yax2", 192, 72, "0");
  yax3 = mask("yax3", 248, 72, "1");
  ok = button("ok", "ok", 308, 40, 60);
  useUC = ui::make<ui::CheckBox>(this, this, "useUC", 136, 100, 140, 20);
  useUC->SetCaption("UC coordinates");
  useUC->SetChecked(true);

  laue_label = label("Label4", "Center of laue zone", 8, 134, 120);
  clc_i = mask("clc_i", 136, 132, "0");
  clc_j = mask("clc_j", 192, 132, "0");
  clc_k = mask("clc_k", 248, 132, "0");
  Button3 = button("Button3", "ok", 308, 130, 60);
  tilt_label = label("Label5", "Tilt angles", 8, 164, 120);
  tiltx = mask("tiltx", 136, 162, "0");
  tilty = mask("tilty", 192, 162, "0");
  Button4 = button("Button4", "ok", 308, 160, 60);
  show_laue_centre(false);
  show_tilt_angles(false);

  Button1 = button("Button1", "OK", 200, 220, 80);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button2 = button("Button2", "Cancel", 290, 220, 80);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);

  ok->OnClick = ui::bind(this, &Ttiltform::okClick);
  Button3->OnClick = ui::bind(this, &Ttiltform::Button3Click);
  Button4->OnClick = ui::bind(this, &Ttiltform::Button4Click);
}

void Ttiltform::show_laue_centre(bool on) {
  for (ui::Control* c : {static_cast<ui::Control*>(laue_label), static_cast<ui::Control*>(clc_i),
                         static_cast<ui::Control*>(clc_j), static_cast<ui::Control*>(clc_k),
                         static_cast<ui::Control*>(Button3)})
    c->SetVisible(on);
}

void Ttiltform::show_tilt_angles(bool on) {
  for (ui::Control* c : {static_cast<ui::Control*>(tilt_label), static_cast<ui::Control*>(tiltx),
                         static_cast<ui::Control*>(tilty), static_cast<ui::Control*>(Button4)})
    c->SetVisible(on);
}

bool Ttiltform::read_axes(double kev, const char* command) {
  double l = 0;
  if (!beam_wavelength(kev, command, l)) return false;
  beam_energy = kev;
  lambda = l;
  inv_lambda = 1.0f / static_cast<float>(lambda);
  zone_unit = unit(read_vector(zax1, zax2, zax3));
  x_unit = unit(read_vector(xax1, xax2, xax3));
  y_unit = unit(read_vector(yax1, yax2, yax3));
  inv_lattice_const = 1.0 / Form1->param_table.get(7);
  return true;
}

// Completes the axes from the texts as they stand: Y = zone x X, then X = Y x zone.
void Ttiltform::okClick(ui::Component*) {
  vect3D z, x;
  if (!typed_vector(zax1, zax2, zax3, "present zone axis", z) || !typed_vector(xax1, xax2, xax3, "X", x)) return;
  if (!axes_across(z, x)) return;
  const vect3D y = cross(z, x);
  const vect3D x2 = cross(y, z);
  // With every digit: fractional axes give fractional products, which whole numbers would round
  // to 0 -0 0.
  ui::Edit* xe[3] = {xax1, xax2, xax3};
  ui::Edit* ye[3] = {yax1, yax2, yax3};
  for (int k = 0; k < 3; k++) {
    xe[k]->SetText(value_text(x2[k] + 0.0));  // + 0.0: no "-0" for a zero component
    ye[k]->SetText(value_text(y[k] + 0.0));
  }
}

namespace {
// 1/a must be a finite positive number for any conversion between indices and angles.
bool lattice_usable(double inv_a) {
  if (inv_a > 0 && std::isfinite(inv_a)) return true;
  ::Application.message_box("The lattice constant (parameter 7) is 0: indices cannot be converted into angles",
                            "guarda");
  return false;
}
}  // namespace

// Laue-circle centre to tilt angles.
void Ttiltform::Button3Click(ui::Component*) {
  if (!lattice_usable(inv_lattice_const) || !typed_axes(*this)) return;
  double ci = 0, cj = 0, ck = 0;
  if (!typed_number(clc_i, "Center of laue zone 1", ci) || !typed_number(clc_j, "Center of laue zone 2", cj) ||
      !typed_number(clc_k, "Center of laue zone 3", ck))
    return;
  const vect3D c(ci, cj, ck);
  const vect3D q = cross(zone_unit, cross(c, zone_unit));
  // The beam's component along the zone axis; a centre farther than 1/lambda has none.
  const double t2 = inv_lambda * inv_lambda - inv_lattice_const * inv_lattice_const * dot(q, q);
  if (!(t2 >= 0)) {
    ::Application.message_box("The centre of the Laue zone lies farther than 1/lambda from the zone axis: no beam "
                              "tilt reaches it",
                              "guarda");
    return;
  }
  laue_centre = c;
  show_vector(clc_i, clc_j, clc_k, q);
  const double t = std::sqrt(t2) / inv_lattice_const;
  beam_vector = x_unit * dot(q, x_unit) + y_unit * dot(q, y_unit) + zone_unit * t;
  const double len = beam_vector.norm();
  const double ax = len > 0 ? std::asin(dot(beam_vector, x_unit) / len) : 0.0;
  const double ay = len > 0 ? std::asin(dot(beam_vector, y_unit) / len) : 0.0;
  tiltx->SetText(value_text(ax * 1000));
  tilty->SetText(value_text(ay * 1000));
}

// Tilt angles to Laue-circle centre.
void Ttiltform::Button4Click(ui::Component*) {
  if (!lattice_usable(inv_lattice_const) || !typed_axes(*this)) return;
  double mx = 0, my = 0;
  if (!typed_number(tiltx, "Tilt angles x", mx) || !typed_number(tilty, "Tilt angles y", my)) return;
  const double tx = mx * 0.001, ty = my * 0.001;
  // A beam tilted by tx and ty has the direction components sin tx and sin ty across the zone
  // axis: beyond a quarter turn (or with sin^2 tx + sin^2 ty above 1) the centre found would be
  // that of another tilt, and converting it back would not give the tilt typed.
  const double sx = std::sin(tx), sy = std::sin(ty);
  if (!(std::fabs(tx) < M_PI / 2 && std::fabs(ty) < M_PI / 2 && sx * sx + sy * sy < 1)) {
    ::Application.message_box("The tilts must lie within a quarter turn (1570.8 mrad), with sin^2 x + sin^2 y below 1",
                              "guarda");
    return;
  }
  const vect3D v = x_unit * (sx * inv_lambda / inv_lattice_const) + y_unit * (sy * inv_lambda / inv_lattice_const);
  std::printf("pre %f %f %f\n", v.x, v.y, v.z);
  std::printf("%f %f %f\n", v.x, v.y, v.z);
  show_vector(clc_i, clc_j, clc_k, v);
}
