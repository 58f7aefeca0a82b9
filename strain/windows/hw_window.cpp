// SPDX-License-Identifier: GPL-3.0-or-later
// The Howie-Whelan window: image runs, test columns, grid drawings and the domain table.
#include "strain/windows/hw_window.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/least_squares.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "strain/windows/form_fields.h"

THWwin* HWwin = nullptr;


THWwin::THWwin(ui::Component* owner) : ui::Form(owner) {
  using strain_forms::button;
  using strain_forms::check;
  using strain_forms::labelled;
  SetName("HWwin");
  SetCaption("HWwin");
  SetBounds(Left(), Top(), 720, 560);

  // Materials and the channelling settings.
  materials = ui::make<ui::PageControl>(this, this, "materials", 8, 8, 200, 90);
  ui::TabSheet* p1 = materials->AddPage(this, "material1", "material1");
  ui::TabSheet* p2 = materials->AddPage(this, "material2", "material2");
  m11 = labelled(this, p1, "m11", "z", "31", 8, 8, 20, 50);
  m12 = ui::make<ui::Edit>(this, p1, "m12", 84, 8, 50, 21);
  m12->SetText("33");
  m21 = labelled(this, p2, "m21", "z", "49", 8, 8, 20, 50);
  m22 = ui::make<ui::Edit>(this, p2, "m22", 84, 8, 50, 21);
  m22->SetText("33");
  mu_m1 = labelled(this, this, "mu_m1", "u (1/A)", "0.005", 8, 104, 90);
  sig_set = labelled(this, this, "sig_set", "sigma (mrad)", "20", 8, 128, 90);
  MSH = labelled<ui::SpinEdit>(this, this, "MSH", "material shift", "0", 8, 152, 90);
  plushalf = check(this, this, "plushalf", "+1/2", 160, 154, false, 50);
  usecurv = check(this, this, "usecurv", "curvature input", 8, 178);
  set_strain2D = check(this, this, "set_strain2D", "2D strain", 8, 198);
  tiltset = labelled(this, this, "tiltset", "t (mrad)", "0", 8, 220, 90);
  spar = labelled(this, this, "spar", "s", "0", 8, 244, 90);
  mat_set = check(this, this, "mat_set", "material model", 8, 270, true);
  mat_set_b = check(this, this, "mat_set_b", "mat_set_b", 8, 290);
  str_set = check(this, this, "str_set", "elastic model", 8, 310, true);
  zsim_set = check(this, this, "zsim_set", "z simmetry", 8, 330);
  surfon = check(this, this, "surfon", "surf rel on", 8, 350);
  useder = check(this, this, "useder", "der input", 8, 370);
  ver = check(this, this, "ver", "verbose", 8, 390);
  mmode = check(this, this, "mmode", "mode", 8, 410);

  calc_met = ui::make<ui::RadioGroup>(this, this, "calc_met", 220, 8, 150, 60);
  calc_met->SetCaption("calculation method");
  calc_met->Items().Add("Euler");
  calc_met->Items().Add("RungeKutta");
  calc_met->SetItemIndex(0);
  epsi_set = labelled(this, this, "epsi_set", "eps", "0.0001", 220, 74, 90);
  dh = labelled(this, this, "dh", "z step(A)", "0.1", 220, 98, 90);
  setfactor = labelled(this, this, "setfactor", " factor", "1", 220, 122, 90);
  Bset = labelled(this, this, "Bset", "non 1s part", "0", 220, 146, 90);
  dl = labelled(this, this, "dl", "dead layer (A)", "4", 220, 170, 90);
  set_mc = labelled(this, this, "set_mc", "max curv", "0.", 220, 194, 90);
  extrasig = labelled(this, this, "extrasig", "non 1s Xsect", "0", 220, 218, 90);
  hfact = labelled(this, this, "hfact", "huang fact", "0.01", 220, 242, 90);
  // The two boxes share the column's row: "smooth" ends before the domain table at 390.
  zm = check(this, this, "zm", "0 if too large", 220, 268, false, 100);
  smt = check(this, this, "smt", "smooth", 322, 268, false, 64);
  extra_huang_on = check(this, this, "extra_huang_on", "extra Huang", 220, 290, false, 100);
  extraH = ui::make<ui::Edit>(this, this, "extraH", 320, 288, 50, 21);
  extraH->SetText("0");
  shape_set = ui::make<ui::RadioGroup>(this, this, "shape_set", 220, 314, 150, 76);
  shape_set->SetCaption("1s shape");
  shape_set->Items().Add("circular");
  shape_set->Items().Add("rectangular");
  shape_set->Items().Add("star");
  shape_set->SetItemIndex(0);
  g1 = labelled(this, this, "g1", "g", "4", 220, 396, 20, 30);
  g2 = ui::make<ui::Edit>(this, this, "g2", 274, 396, 30, 21);
  g2->SetText("0");
  g3 = ui::make<ui::Edit>(this, this, "g3", 308, 396, 30, 21);
  g3->SetText("0");
  SpinEdit2 = ui::make<ui::SpinEdit>(this, this, "SpinEdit2", 220, 422, 60, 21);

  // Commands.
  Button5 = button(this, this, "Button5", "simulate DF", 390, 8, 110);
  Button11 = button(this, this, "Button11", "test", 504, 8, 50);
  Button13 = button(this, this, "Button13", "simulate ADF", 390, 38, 110);
  Button15 = button(this, this, "Button15", "test", 504, 38, 50);
  Button6 = button(this, this, "Button6", "plot", 390, 68, 80);
  profile = button(this, this, "profile", "profile", 474, 68, 80);
  varsel = ui::make<ui::ComboBox>(this, this, "varsel", 390, 100, 164, 21);
  varsel->SetStyle(ui::csDropDownList);
  for (const char* v : {"displacement 1", "displacement 2", "displacement 3", "domain", "curvature", "dudz", "dvdz"})
    varsel->Items().Add(v);
  Button1 = button(this, this, "Button1", "draw sum along z", 390, 126, 164);
  Button16 = button(this, this, "Button16", "draw average along z", 390, 154, 164);
  Button2 = button(this, this, "Button2", "draw single layer z", 390, 182, 164);
  Button3 = button(this, this, "Button3", "flip x-y", 560, 8, 100);
  Button4 = button(this, this, "Button4", "flip x-z", 560, 38, 100);
  Button7 = button(this, this, "Button7", "flip y-z", 560, 68, 100);
  Button17 = button(this, this, "Button17", "flip updown", 560, 98, 100);
  Button18 = button(this, this, "Button18", "flip leftright", 560, 128, 100);
  Button14 = button(this, this, "Button14", "average smooth", 560, 158, 100);
  Button12 = button(this, this, "Button12", "delete model", 560, 188, 100);
  Button8 = button(this, this, "Button8", "clc", 560, 218, 100);
  domcomp = ui::make<ui::StringGrid>(this, this, "domcomp", 390, 250, 200, 230);
  domcomp->SetColCount(2);
  domcomp->SetRowCount(11);
  domcomp->SetOptions(domcomp->Options() | ui::goEditing);
  Button9 = button(this, this, "Button9", "restart", 600, 250, 80);
  Button10 = button(this, this, "Button10", "confirm", 600, 280, 80);

  Button5->OnClick = ui::bind(this, &THWwin::Button5Click);
  Button13->OnClick = ui::bind(this, &THWwin::Button13Click);
  Button11->OnClick = ui::bind(this, &THWwin::Button11Click);
  Button15->OnClick = ui::bind(this, &THWwin::Button15Click);
  Button6->OnClick = ui::bind(this, &THWwin::Button6Click);
  Button1->OnClick = ui::bind(this, &THWwin::Button1Click);
  Button16->OnClick = ui::bind(this, &THWwin::Button16Click);
  Button3->OnClick = ui::bind(this, &THWwin::Button3Click);
  Button4->OnClick = ui::bind(this, &THWwin::Button4Click);
  Button7->OnClick = ui::bind(this, &THWwin::Button7Click);
  Button17->OnClick = ui::bind(this, &THWwin::Button17Click);
  Button18->OnClick = ui::bind(this, &THWwin::Button18Click);
  Button14->OnClick = ui::bind(this, &THWwin::Button14Click);
  Button12->OnClick = ui::bind(this, &THWwin::Button12Click);
  Button9->OnClick = ui::bind(this, &THWwin::Button9Click);
  Button10->OnClick = ui::bind(this, &THWwin::Button10Click);
  profile->OnClick = ui::bind(this, &THWwin::profileClick);
  OnClose = ui::bind(this, &THWwin::FormClose);
}

namespace {

// The numbers of the window's controls, read and checked before a run changes any setting of the
// grid: a field that is no finite number in its range is refused by name (an "eps" of 0, as a word
// reads, left the Runge-Kutta column halving its step for ever; a "nan" made an image of NaN).
}  // namespace

struct THWwin::numbers {
  double z_step = 0, eps = 0, s = 0, factor = 0, tilt = 0, B = 0;
  int z[4] = {0, 0, 0, 0};  // atomic numbers of the two materials
  double sigma = 0, u = 0, dead = 0, max_curv = 0, huang = 0, xsect = 0, extra = 0;
};

namespace {
using hw_numbers = THWwin::numbers;

bool in_range(const ui::Control* c, const char* label, double least, double most, double& value) {
  return strain_forms::checked(c, label, least, most, value);
}

// The fields of the dark-field run and of both test columns.
bool read_column_numbers(const THWwin& w, hw_numbers& n) {
  return in_range(w.dh, "z step(A)", 0, 1e6, n.z_step) && in_range(w.epsi_set, "eps", 1e-15, 1, n.eps) &&
         in_range(w.spar, "s", -10, 10, n.s) && in_range(w.setfactor, "factor", -1e6, 1e6, n.factor) &&
         in_range(w.tiltset, "t", -1e6, 1e6, n.tilt);
}

// The further fields of the ADF run.
bool read_adf_numbers(const THWwin& w, hw_numbers& n) {
  const ui::Control* zs[4] = {w.m11, w.m12, w.m21, w.m22};
  for (int k = 0; k < 4; k++)
    if (!strain_forms::checked(zs[k], "z", 0, 200, n.z[k])) return false;
  return in_range(w.Bset, "non 1s part", -1e6, 1e6, n.B) && in_range(w.sig_set, "sigma", 1e-9, 1e6, n.sigma) &&
         in_range(w.mu_m1, "u", -1e3, 1e3, n.u) && in_range(w.dl, "dead layer (A)", 0, 1e7, n.dead) &&
         in_range(w.set_mc, "max curv", -1e6, 1e6, n.max_curv) && in_range(w.hfact, "huang fact", -1e6, 1e6, n.huang) &&
         in_range(w.extrasig, "non 1s Xsect", -1e6, 1e6, n.xsect) && in_range(w.extraH, "extra Huang", -1e6, 1e6, n.extra);
}

}  // namespace

// "simulate DF"
void THWwin::Button5Click(ui::Component*) {
  hw_numbers n;
  if (!read_column_numbers(*this, n)) return;
  evl_object& grid = Form1->fe_grid;
  grid.verbose = 0;
  grid.z_step = n.z_step;
  grid.z_symmetry = zsim_set->Checked() ? 1 : 0;
  grid.set_eps(n.eps);
  grid.set_deviation(n.s);
  grid.set_factor(n.factor);
  grid.set_derivative_input(useder->Checked() ? 1 : 0);
  grid.set_tilt(n.tilt);
  // A refused image has shown why and left the point list as it was.
  if (!grid.hw_dark_field(Form1->point_image, calc_met->ItemIndex() == 1 ? 1 : 0, mat_set->Checked() ? 1 : 0,
                          str_set->Checked() ? 1 : 0))
    std::printf("simulate DF: no image\n");
}

// The settings both test columns and the ADF run read: materials, depth, shifts and factors; the
// numbers were checked by read_column_numbers and read_adf_numbers.
void THWwin::set_column_settings(const numbers& n) {
  evl_object& grid = Form1->fe_grid;
  grid.z_step = n.z_step;
  grid.z_material1[0] = n.z[0];
  grid.z_material1[1] = n.z[1];
  grid.z_material2[0] = n.z[2];
  grid.z_material2[1] = n.z[3];
  grid.z_symmetry = zsim_set->Checked() ? 1 : 0;
  grid.set_eps(n.eps);
  grid.set_deviation(n.s);
  grid.set_tilt(n.tilt);
  grid.set_material_shift(MSH->Value(), plushalf->Checked() ? 1 : 0);
  grid.set_factor(n.factor);
  grid.set_non1s_part(n.B);
}

// "simulate ADF"
void THWwin::Button13Click(ui::Component*) {
  hw_numbers n;
  if (!read_column_numbers(*this, n) || !read_adf_numbers(*this, n)) return;
  evl_object& grid = Form1->fe_grid;
  grid.verbose = ver->Checked() ? 1 : 0;
  grid.sigma = n.sigma * 0.001;
  grid.set_surface_relaxation(surfon->Checked() ? 1 : 0);
  grid.set_curvature_input(usecurv->Checked() ? 1 : 0);
  grid.set_derivative_input(useder->Checked() ? 1 : 0);
  grid.strain_2d = set_strain2D->Checked() ? 1 : 0;
  grid.limit_mode = zm->Checked() ? (smt->Checked() ? 2 : 1) : 0;
  grid.absorption_u = static_cast<float>(n.u);
  grid.dead_layer = static_cast<float>(n.dead);
  grid.max_curvature = n.max_curv;
  set_column_settings(n);
  grid.set_huang_factor(static_cast<float>(n.huang));
  grid.shape = shape_set->ItemIndex() < 0 ? 0 : shape_set->ItemIndex();
  grid.non1s_xsect = static_cast<float>(n.xsect);
  grid.extra_huang = static_cast<float>(n.extra);
  // A refused image has shown why and left the point list as it was; "mode" acts from the next run
  // on either way.
  if (!grid.hw_adf(Form1->point_image, calc_met->ItemIndex() == 1 ? 1 : 0, mat_set->Checked() ? 1 : 0,
                   str_set->Checked() ? 1 : 0))
    std::printf("simulate ADF: no image\n");
  grid.adf_mode = mmode->Checked() ? 1 : 0;
}

// "test" beside "simulate DF": one column at the origin; the column routine prints its checks.
void THWwin::Button11Click(ui::Component*) {
  hw_numbers n;
  if (!read_column_numbers(*this, n)) return;
  evl_object& grid = Form1->fe_grid;
  grid.z_step = n.z_step;
  grid.verbose = 1;
  grid.set_eps(n.eps);
  grid.set_deviation(n.s);
  numerical_error_counter errors;
  if (calc_met->ItemIndex() == 1)
    grid.hw_column_rk(0.0, 0.0);
  else
    grid.hw_column_euler(0.0, 0.0);
  if (errors.count() > 0) {
    std::printf("the integration of the column failed (%d errors of the integrator)\n", errors.count());
    Application.message_box("the integration of the column failed", "guarda", ui::mbOk);
  }
}

// "test" beside "simulate ADF": the curvature profile and one ADF column at an asked position.
void THWwin::Button15Click(ui::Component*) {
  hw_numbers n;
  if (!read_column_numbers(*this, n) || !read_adf_numbers(*this, n)) return;
  evl_object& grid = Form1->fe_grid;
  grid.z_step = n.z_step;
  grid.verbose = 1;
  grid.set_eps(n.eps);
  grid.set_deviation(n.s);
  grid.sigma = n.sigma * 0.001;
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("X of test");
  quest_form->question2->SetCaption("Y of test");
  quest_form->answer1->SetText(value_text(0.5 * grid.extent(0)));
  quest_form->answer2->SetText(value_text(0.5 * grid.extent(1)));
  if (quest_form->ShowModal() != ui::mrOk) return;
  // The column must lie on the grid: a position beyond it would read another column's nodes.
  double x = 0, y = 0;
  const double last_x = std::max(0.0, grid.extent(0) - grid.step[0]);
  const double last_y = std::max(0.0, grid.extent(1) - grid.step[1]);
  if (!in_range(quest_form->answer1, "X of test", 0, last_x, x) || !in_range(quest_form->answer2, "Y of test", 0, last_y, y))
    return;
  grid.verbose = ver->Checked() ? 1 : 0;
  set_column_settings(n);
  profili drr;
  grid.curvature_profile(x, y, drr);
  drr.set_name("drr");
  Form1->profiles.add(drr);
  // The integrator's complaints are counted and reported once, not one box per step.
  numerical_error_counter errors;
  const double intensity = calc_met->ItemIndex() == 1 ? grid.adf_column_rk(x, y) : grid.adf_column_euler(x, y);
  if (errors.count() > 0) {
    std::printf("the integration of the column failed (%d errors of the integrator)\n", errors.count());
    Application.message_box("the integration of the column failed: no intensity", "guarda", ui::mbOk);
    return;
  }
  std::printf("I= %f\n", intensity);
}

void THWwin::draw_points() { Form1->point_image.make_indexed_image(Form1->options().dalirender); }

// "plot"
void THWwin::Button6Click(ui::Component*) {
  // An empty point list draws a blank plane of the smallest size, which holds nothing to look at.
  if (Form1->point_image.indexed_points() == 0) {
    Application.message_box("plot: the point list holds no point (draw along z first): nothing appended", "guarda",
                            ui::mbOk);
    return;
  }
  draw_points();
  Form1->archive.add_image(Form1->point_image);
}

void THWwin::draw_along_z(int average) {
  const int component = varsel->ItemIndex();
  if (component < 0) return;
  Form1->fe_grid.sum_along_z(Form1->point_image, component, average);
}

void THWwin::Button1Click(ui::Component*) { draw_along_z(0); }
void THWwin::Button16Click(ui::Component*) { draw_along_z(1); }

void THWwin::Button3Click(ui::Component*) {
  const int perm[3] = {1, 0, 2};
  Form1->fe_grid.permute_axes(perm);
}
void THWwin::Button4Click(ui::Component*) {
  const int perm[3] = {2, 1, 0};
  Form1->fe_grid.permute_axes(perm);
}
void THWwin::Button7Click(ui::Component*) {
  const int perm[3] = {0, 2, 1};
  Form1->fe_grid.permute_axes(perm);
}
void THWwin::Button17Click(ui::Component*) { Form1->fe_grid.flip_z(); }
void THWwin::Button18Click(ui::Component*) { Form1->fe_grid.flip_x(); }
void THWwin::Button14Click(ui::Component*) { Form1->fe_grid.smooth_along(6, 2, 2); }
void THWwin::Button12Click(ui::Component*) { Form1->fe_grid.clear(); }

// "restart": the census's domain numbers in column 0 (row q + 1 shows the q-th domain found), the
// first composition -1.
void THWwin::Button9Click(ui::Component*) {
  evl_object& grid = Form1->fe_grid;
  const int n = grid.domain_census();
  if (n > 8) domcomp->SetRowCount(n + 4);
  for (int r = 1; r <= n; r++) domcomp->SetCells(0, r, "");
  domcomp->SetCells(1, 1, "-1");
  for (int q = 0; q < n; q++) domcomp->SetCells(0, q + 1, std::to_string(grid.domain_list[q]));
}

// "confirm": the composition of row q + 1 is stored for the domain number that row shows; an
// empty cell stores 0.
void THWwin::Button10Click(ui::Component*) {
  evl_object& grid = Form1->fe_grid;
  const int n = grid.domain_census();
  if (domcomp->RowCount() < n + 1) domcomp->SetRowCount(n + 1);
  for (int r = 1; r <= 10 && r < domcomp->RowCount(); r++) domcomp->SetCells(0, r, "");
  for (int q = 0; q < n; q++) domcomp->SetCells(0, q + 1, std::to_string(grid.domain_list[q]));
  // Every composition is read before one is stored: a cell that is no number refuses the table.
  std::vector<float> values(static_cast<size_t>(n), 0.0f);
  for (int q = 0; q < n; q++) {
    const std::string text = domcomp->Cells(1, q + 1);
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    float v = 0;
    if (!take_number(text, float_field("composition of domain " + std::to_string(grid.domain_list[q])), v)) return;
    values[static_cast<size_t>(q)] = v;
  }
  for (int q = 0; q < n; q++) grid.set_domain_value(grid.domain_list[q], values[static_cast<size_t>(q)]);
}

// "profile": rows 1 to 2 of the drawn point list summed along x.
void THWwin::profileClick(ui::Component*) {
  draw_points();
  immagini copy(Form1->point_image);
  // Rows 1 and 2 both: the region's bottom row is the first one left out.
  copy.set_roi(image_rect{0, 1, copy.ny, std::min(3, copy.nx)});
  profili p;
  p.sum_along_x(copy);
  Form1->profiles.add(p);
}

void THWwin::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_hw = 1; }
