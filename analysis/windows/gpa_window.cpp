// SPDX-License-Identifier: GPL-3.0-or-later
// The geometric phase analysis window: its controls, the measuring of the two g-vectors, the axis
// vectors, the small drawing of vectors and axes, and the alias reports.
#include "analysis/windows/gpa_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/number_utils.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "processing/region_mask.h"

Th_form* h_form = nullptr;

namespace {

ui::Label* label(Th_form* f, ui::WinControl* parent, const char* name, const char* caption, int x, int y,
                 bool visible = true) {
  ui::Label* l = ui::make<ui::Label>(f, parent, name, x, y, 40, 13);
  l->SetCaption(caption);
  l->SetVisible(visible);
  return l;
}

ui::MaskEdit* mask_edit(Th_form* f, ui::WinControl* parent, const char* name, const char* text, int x, int y,
                        int w, bool visible = true) {
  ui::MaskEdit* e = ui::make<ui::MaskEdit>(f, parent, name, x, y, w, 21);
  e->SetText(text);
  e->SetVisible(visible);
  return e;
}

ui::Button* button(Th_form* f, ui::WinControl* parent, const char* name, const char* caption, int x, int y, int w,
                   bool visible = true) {
  ui::Button* b = ui::make<ui::Button>(f, parent, name, x, y, w, 25);
  b->SetCaption(caption);
  b->SetVisible(visible);
  return b;
}

ui::CheckBox* check(Th_form* f, const char* name, const char* caption, int x, int y, bool on) {
  ui::CheckBox* c = ui::make<ui::CheckBox>(f, f, name, x, y, 150, 17);
  c->SetCaption(caption);
  c->SetChecked(on);
  return c;
}

// A field's text as one finite number (blanks around it allowed); false for anything else.
// A coefficient of the axes ("x= a v1 + b v2", "y= ..."), named by its row and vector.
bool number_of(const ui::Control* c, const std::string& label, double& value) {
  return take_number(c->Text(), real_field(label, -1e6, 1e6), value);
}

// Physical length of the vector (x, y) of the given operand's frequency grid, with whole-period
// offsets (ox, oy) in units of the reciprocal extents sx, sy.
// The first component runs along the rows (the first axis, extent size_x), the second along the
// columns; the components are fractional frequency indices and stay so.
double alias_length(const immagini& image, double sx, double sy, double ox, double oy, const float g[2], double l[2]) {
  const bool sized = image.nx > 0 && image.ny > 0;
  l[0] = sx * ox + (sized ? g[0] * image.size_x / image.nx : 0.0);
  l[1] = sy * oy + (sized ? g[1] * image.size_y / image.ny : 0.0);
  return std::sqrt(l[0] * l[0] + l[1] * l[1]);
}

void print_length(int k, double r) {
  if (r == 0)
    std::printf("v%d --> 1/0      \n", k);
  else
    std::printf("v%d --> 1/r=%4.3g      \n", k, 1.0 / r);
}

// The two operands of the alias reports and the first one's extent, after a blank console line.
struct alias_operands {
  const immagini& op1;
  const immagini& op2;
  double sx = 0, sy = 0;
  explicit alias_operands(gestore& archive) : op1(archive.get_arg(1)), op2(archive.get_arg(2)) {
    std::printf("\n");
    op1.get_size(sx, sy);
  }
};

}  // namespace

Th_form::Th_form(ui::Component* owner) : ui::Form(owner) {
  SetName("h_form");
  SetCaption("quarv method");
  SetBounds(Left(), Top(), 858, 475);

  Image1 = ui::make<ui::Image>(this, this, "Image1", 8, 8, 169, 161);
  // The short labels are narrowed to their text so that none runs under the field beside it.
  Label2 = label(this, this, "Label2", "x=", 190, 16, false);
  Label2->SetWidth(20);
  v1_x = mask_edit(this, this, "v1_x", "0", 212, 12, 36, false);
  Label4 = label(this, this, "Label4", "v1 +", 252, 16, false);
  Label4->SetWidth(32);
  v2_x = mask_edit(this, this, "v2_x", "1", 286, 12, 36, false);
  Label6 = label(this, this, "Label6", "v2", 326, 16, false);
  Label6->SetWidth(30);
  Label3 = label(this, this, "Label3", "y=", 190, 44);
  Label3->SetWidth(20);
  v1_y = mask_edit(this, this, "v1_y", "1", 212, 40, 36);
  Label5 = label(this, this, "Label5", "v1 +", 252, 44);
  Label5->SetWidth(32);
  v2_y = mask_edit(this, this, "v2_y", "0", 286, 40, 36);
  Label7 = label(this, this, "Label7", "v2", 326, 44);
  Label7->SetWidth(30);

  GroupBox1 = ui::make<ui::GroupBox>(this, this, "GroupBox1", 190, 72, 160, 52);
  GroupBox1->SetCaption("Y axis Angle");
  Label1 = label(this, GroupBox1, "Label1", "degrees", 84, 24);
  Label1->SetWidth(60);
  rotang = mask_edit(this, GroupBox1, "rotang", "0", 10, 20, 66);

  Button5 = button(this, this, "Button5", "set v1 and v2 ", 8, 180, 110);
  Button8 = button(this, this, "Button8", "set", 126, 180, 56);
  Button2 = button(this, this, "Button2", "simple cross", 190, 132, 78);
  Button3 = button(this, this, "Button3", "inv cross", 272, 132, 78);
  Button12 = button(this, this, "Button12", "Calculation", 8, 216, 110);
  Button1 = button(this, this, "Button1", "separate", 126, 216, 70);
  Button6 = button(this, this, "Button6", "calc e", 204, 216, 70, false);
  Button7 = button(this, this, "Button7", "calc rot", 8, 250, 70, false);
  Button9 = button(this, this, "Button9", "method2", 84, 250, 70, false);
  Button10 = button(this, this, "Button10", "method3", 160, 250, 70, false);
  Button11 = button(this, this, "Button11", "method4", 236, 250, 70, false);

  Variab_set = ui::make<ui::CheckListBox>(this, this, "Variab_set", 364, 8, 150, 250);
  for (const char* item : {"geophase", "amplitude", "sum_of_amplitude", "rotation", "exx", "eyy", "shear", "ex^2+ey^2",
                           "ex+ey", "e teta", "displacement field", "e _horiz", "e_vert", "Energy", "exy,eyx"})
    Variab_set->Items().Add(item);
  for (int i = item_sum_amplitude; i <= item_shear; i++) Variab_set->SetChecked(i, true);

  degrot = check(this, "degrot", "rotation in degree", 528, 8, true);
  sum_opt = check(this, "sum_opt", "sum +1 for strain", 528, 30, true);
  CheckBox1 = check(this, "CheckBox1", "arrows", 528, 52, false);
  useref = check(this, "useref", "use reference", 528, 74, false);
  Edit1 = ui::make<ui::Edit>(this, this, "Edit1", 528, 96, 120, 21);
  Edit1->SetText("reference");
  Button15 = button(this, this, "Button15", ">", 652, 94, 25);
  freeang = check(this, "freeang", "free angle", 528, 124, false);
  autoeqs = check(this, "autoeqs", "auto eq. results", 528, 146, true);
  colors = check(this, "colors", "color results", 528, 168, false);

  ualias = ui::make<ui::GroupBox>(this, this, "ualias", 528, 200, 312, 232);
  ualias->SetCaption("unalias");
  Label8 = label(this, ualias, "Label8", "X", 12, 52);
  Label8->SetWidth(20);
  Label9 = label(this, ualias, "Label9", "Y", 12, 80);
  Label9->SetWidth(20);
  StaticText1 = label(this, ualias, "StaticText1", "V1+", 40, 24);
  StaticText2 = label(this, ualias, "StaticText2", "V2+", 110, 24);
  StaticText3 = label(this, ualias, "StaticText3", "Max lowfreq", 180, 24);
  StaticText3->SetWidth(80);
  StaticText4 = label(this, ualias, "StaticText4", "New size", 12, 116);
  StaticText4->SetWidth(60);
  Xv1 = ui::make<ui::SpinEdit>(this, ualias, "Xv1", 40, 48, 60, 22);
  Yv1 = ui::make<ui::SpinEdit>(this, ualias, "Yv1", 40, 76, 60, 22);
  Xv2 = ui::make<ui::SpinEdit>(this, ualias, "Xv2", 110, 48, 60, 22);
  Yv2 = ui::make<ui::SpinEdit>(this, ualias, "Yv2", 110, 76, 60, 22);
  MaskEdit1 = mask_edit(this, ualias, "MaskEdit1", "1", 180, 48, 60);
  nuovasize = mask_edit(this, ualias, "nuovasize", "256", 80, 112, 60);
  Button4 = button(this, ualias, "Button4", "create unalias image", 12, 150, 140);
  Button14 = button(this, ualias, "Button14", "TEST", 160, 150, 60);
  Button13 = button(this, ualias, "Button13", "Unaliased", 12, 186, 140);

  Button5->OnClick = ui::bind(this, &Th_form::Button5Click);
  Button8->OnClick = ui::bind(this, &Th_form::Button8Click);
  Button12->OnClick = ui::bind(this, &Th_form::Button12Click);
  Button13->OnClick = ui::bind(this, &Th_form::Button13Click);
  Button2->OnClick = ui::bind(this, &Th_form::Button2Click);
  Button3->OnClick = ui::bind(this, &Th_form::Button3Click);
  Button4->OnClick = ui::bind(this, &Th_form::Button4Click);
  Button14->OnClick = ui::bind(this, &Th_form::Button14Click);
  Button7->OnClick = ui::bind(this, &Th_form::Button7Click);
  Button9->OnClick = ui::bind(this, &Th_form::Button9Click);
  Button10->OnClick = ui::bind(this, &Th_form::Button10Click);
  Button11->OnClick = ui::bind(this, &Th_form::Button11Click);
  freeang->OnClick = ui::bind(this, &Th_form::freeangClick);
  Xv1->OnChange = ui::bind(this, &Th_form::Xv1Change);
  Yv1->OnChange = ui::bind(this, &Th_form::Yv1Change);
  Xv2->OnChange = ui::bind(this, &Th_form::Xv2Change);
  Yv2->OnChange = ui::bind(this, &Th_form::Yv2Change);
  OnClose = ui::bind(this, &Th_form::FormClose);
  SetActiveControl(rotang);
}

bool Th_form::checked(int item) const { return Variab_set->Checked(item); }

void Th_form::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_gpa = 1; }

// ---------------------------------------------------------------- drawing

void Th_form::clear_picture() {
  gfx::Canvas* c = Image1->Canvas();
  c->FillRect(gfx::TRect{0, 0, ClientWidth(), ClientHeight()});
  Image1->picture_changed();
}

void Th_form::draw_arrow(double angle, const std::string& text, int colour, double scale) {
  gfx::Canvas* c = Image1->Canvas();
  const int x0 = Image1->Width() / 2, y0 = Image1->Height() / 2;
  const int x1 = static_cast<int>(x0 + std::sin(angle) * 30 * scale);
  const int y1 = static_cast<int>(y0 + std::cos(angle) * 30 * scale);
  c->Pen.Color = static_cast<gfx::TColor>(colour);
  c->Pen.Width = 3;
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
  if (!text.empty()) c->TextOut(x1 + 3, y1 + 3, text);
  Image1->picture_changed();
}

void Th_form::draw_axes(double theta) {
  gfx::Canvas* c = Image1->Canvas();
  const int x0 = Image1->Width() / 2, y0 = Image1->Height() / 2;
  c->Pen.Width = 3;
  c->Pen.Color = gfx::clGreen;
  const int gx = static_cast<int>(x0 + std::sin(theta) * 60), gy = static_cast<int>(y0 + std::cos(theta) * 60);
  c->MoveTo(x0, y0);
  c->LineTo(gx, gy);
  c->Pen.Color = gfx::clBlack;
  const double t2 = theta + 1.57079635;
  c->MoveTo(x0, y0);
  c->LineTo(static_cast<int>(x0 + std::sin(t2) * 60), static_cast<int>(y0 + std::cos(t2) * 60));
  c->Ellipse(x0 - 3, y0 - 3, x0 + 3, y0 + 3);
  c->TextOut(gx + 3, gy + 3, "Y");
  Image1->picture_changed();
}

void Th_form::draw_vector_arrows(int nx, int ny) {
  const float* g[2] = {gvec1, gvec2};
  const int offsets[2][2] = {{Xv1->Value(), Yv1->Value()}, {Xv2->Value(), Yv2->Value()}};
  const gfx::TColor colour[2] = {gfx::clRed, gfx::clBlue};
  for (int k = 0; k < 2; k++) {
    const double w0 = offsets[k][0] * static_cast<double>(nx) + g[k][0];
    const double w1 = offsets[k][1] * static_cast<double>(ny) + g[k][1];
    // A vector with a zero component is stored but gets no arrow.
    if (w0 != 0 && w1 != 0) draw_arrow(atan2_safe(w1, w0), "", static_cast<int>(colour[k]), 1.0);
  }
}

// ---------------------------------------------------------------- "set v1 and v2 " and "set"

double physical_direction(const float v[2], const immagini& T) {
  // Index w along an axis of n pixels of pitch p is the frequency w / (n p).
  const double fx = v[0] / (std::max(T.nx, 1) * result_geometry::real_pitch_of_transform(T, 0));
  const double fy = v[1] / (std::max(T.ny, 1) * result_geometry::real_pitch_of_transform(T, 1));
  return atan2_safe(fy, fx);
}

namespace {

// The centre of one masked spot of the intensity Q: the centroid of log intensity over a square
// window of half-size h about the brightest pixel (row, column), both edges included and clipped
// to Q's region of interest when it has one. Each pixel weighs the log of its ratio to a floor of
// a hundredth of the peak; pixels under the floor (the filter's tails, the transform's rounding
// noise, the edges of other reflections) weigh nothing. A plain |log| gives the faintest pixels
// the largest weights and pulls the centre towards the middle of the window. False, with the
// outputs untouched, when nothing in the window weighs.
bool spot_centroid(const immagini& Q, int row, int column, int h, double& out_row, double& out_column) {
  const image_rect& R = Q.roi();
  const bool clip = R.right > R.left && R.bottom > R.top;
  const float peak = Q.modulus_at(row, column);
  if (!(peak > 0) || h < 0) return false;
  const double floor_value = peak * 1e-2;
  double s_row = 0, s_column = 0, total = 0;
  for (int i = row - h; i <= row + h; i++)
    for (int j = column - h; j <= column + h; j++) {
      if (i < 0 || j < 0 || i >= Q.nx || j >= Q.ny) continue;
      if (clip && (i < R.top || i >= R.bottom || j < R.left || j >= R.right)) continue;
      const double v = Q.modulus_at(i, j);
      if (!(v > floor_value)) continue;
      const double w = std::log(v / floor_value);
      s_row += w * i;
      s_column += w * j;
      total += w;
    }
  if (!(total > 0)) return false;
  out_row = s_row / total;
  out_column = s_column / total;
  return true;
}

// Why operand k cannot serve "set v1 and v2 ", naming what to set; empty when it can. The
// spot is searched on the operand's pixels inside its region, so the region must hold pixels of
// the image; the operands' zooms do not matter.
std::string operand_problem(gestore& archive, int k) {
  const std::string name = k == 1 ? "arg1" : "arg2";
  const char* spot = k == 1 ? "first" : "second";
  if (!archive.has_arg(k))
    return name + " is not set: set it to the transform masked around the " + spot + " spot";
  const immagini& op = archive.get_arg(k);
  const image_rect& r = op.roi();
  if (r.right <= r.left || r.bottom <= r.top) return name + " has no region: drag a region around its spot";
  if (r.right <= 0 || r.bottom <= 0 || r.left >= op.ny || r.top >= op.nx)
    return name + "'s region lies outside the image: drag a region around its spot";
  return "";
}

}  // namespace

void Th_form::Button5Click(ui::Component*) {
  gestore& archive = Form1->archive;
  for (int k = 1; k <= 2; k++) {
    const std::string problem = operand_problem(archive, k);
    if (!problem.empty()) {
      Application.message_box(problem + "; v1 and v2 are unchanged", "guarda", ui::mbOk);
      return;
    }
  }
  // The two spots are positions on one transform grid: two masked copies of one transform, of
  // one size, type and pixel size.
  if (!operands_agree(archive.get_arg(1), "arg1", archive.get_arg(2), "arg2", agree_size | agree_type | agree_calibration))
    return;
  int nx = 0, ny = 0;
  for (int k = 1; k <= 2; k++) {
    const immagini& op = archive.get_arg(k);
    // In the centred view's order (zero frequency at (nx/2, ny/2)), on plain pixel values, so
    // the positions found are pixel coordinates of the view the region was drawn on.
    immagini Q = processing::centred_power(op);
    float stats[8];
    Q.statistics(stats, 0);
    const float px = stats[6], py = stats[7];
    std::printf(k == 1 ? "v1 peak pos %f %f \n" : "v2 peak pos %f %f \n", px, py);
    const int h = (op.roi().right - op.roi().left) / 2;
    double ax = static_cast<int>(px), ay = static_cast<int>(py);
    // A region with no weight around the maximum has no centroid: the maximum itself stands.
    spot_centroid(Q, static_cast<int>(px), static_cast<int>(py), h, ax, ay);
    std::printf(k == 1 ? "v1 adj peak pos %f %f \n" : "v2 adj peak pos %f %f \n", ax, ay);
    nx = Q.nx;
    ny = Q.ny;
    float* g = k == 1 ? gvec1 : gvec2;
    g[0] = static_cast<float>(ax - nx / 2);
    g[1] = static_cast<float>(ay - ny / 2);
  }
  std::printf("v1=%f %f\n", gvec1[0], gvec1[1]);
  std::printf("v2=%f %f\n", gvec2[0], gvec2[1]);
  clear_picture();
  draw_vector_arrows(nx, ny);
}

void Th_form::Button8Click(ui::Component*) {
  double c[4];
  const ui::Control* fields[4] = {v1_x, v2_x, v1_y, v2_y};
  const char* labels[4] = {"x= v1 coefficient", "x= v2 coefficient", "y= v1 coefficient", "y= v2 coefficient"};
  for (int k = 0; k < 4; k++)
    if (!number_of(fields[k], labels[k], c[k])) return;
  c_v1x = c[0];
  c_v2x = c[1];
  c_v1y = c[2];
  c_v2y = c[3];
  const immagini& op = Form1->archive.get_arg(1);
  const int nx = op.nx, ny = op.ny;
  const double w1[2] = {Xv1->Value() * static_cast<double>(nx) + gvec1[0], Yv1->Value() * static_cast<double>(ny) + gvec1[1]};
  const double w2[2] = {Xv2->Value() * static_cast<double>(nx) + gvec2[0], Yv2->Value() * static_cast<double>(ny) + gvec2[1]};
  for (int c = 0; c < 2; c++) {
    xx[c] = static_cast<float>(c_v1x * w1[c] + c_v2x * w2[c]);
    yy[c] = static_cast<float>(c_v1y * w1[c] + c_v2y * w2[c]);
  }
  std::printf("xx=%f %f \n", xx[0], xx[1]);
  std::printf("yy=%f %f \n", yy[0], yy[1]);
  const double theta = physical_direction(yy, op);
  std::printf("teta=%f\n", theta);
  // Every digit of the angle, so that checking "free angle" afterwards keeps this frame.
  rotang->SetText(value_text(theta * (180 / M_PI)));
  clear_picture();
  draw_axes(theta);
  draw_vector_arrows(nx, ny);
}

void Th_form::Button2Click(ui::Component*) {
  v1_x->SetText("1");
  v2_x->SetText("1");
  v1_y->SetText("1");
  v2_y->SetText("-1");
}

void Th_form::Button3Click(ui::Component*) {
  v1_x->SetText("1");
  v2_x->SetText("-1");
  v1_y->SetText("1");
  v2_y->SetText("1");
}

void Th_form::freeangClick(ui::Component*) { rotang->SetReadOnly(!freeang->Checked()); }

// ---------------------------------------------------------------- alias reports

void Th_form::print_unalias_info() {
  const alias_operands o(Form1->archive);
  double l1[2], l2[2];
  const double r1 = alias_length(o.op1, o.sx, o.sy, Xv1->Value(), Yv1->Value(), gvec1, l1);
  print_length(1, r1);
  const double r2 = alias_length(o.op2, o.sx, o.sy, Xv2->Value(), Yv2->Value(), gvec2, l2);
  print_length(2, r2);
  // A vector of length 0 makes no angle with the other.
  if (!(r1 > 0 && r2 > 0)) {
    std::printf(" < v1 v2: no angle, v%d has length 0      \n", r1 > 0 ? 2 : 1);
    return;
  }
  // Rounding may take the cosine of parallel vectors a hair past 1.
  const double cosine = std::clamp((l1[0] * l2[0] + l1[1] * l2[1]) / (r1 * r2), -1.0, 1.0);
  double a = std::acos(cosine) * 0.3183098814814536685 * 180;
  if (a > 180) a = 360 - a;
  if (a > 90) a = 180 - a;
  std::printf(" < v1 v2 =%4.3g      \n", a);
}

void Th_form::Xv1Change(ui::Component*) { print_unalias_info(); }
void Th_form::Yv1Change(ui::Component*) { print_unalias_info(); }
void Th_form::Xv2Change(ui::Component*) { print_unalias_info(); }
void Th_form::Yv2Change(ui::Component*) { print_unalias_info(); }

void Th_form::Button14Click(ui::Component*) {
  // Both lengths are taken on arg1's grid and extent: arg2 must share them.
  if (!operands_agree(Form1->archive.get_arg(1), "arg1", Form1->archive.get_arg(2), "arg2",
                      agree_size | agree_type | agree_calibration))
    return;
  const alias_operands o(Form1->archive);
  std::printf("G1=%4.3g   G2=%4.3g   \n", o.sx, o.sy);
  double l[2];
  print_length(1, alias_length(o.op1, o.sx, o.sy, 0, 0, gvec1, l));
  print_length(2, alias_length(o.op2, o.sx, o.sy, 0, 0, gvec2, l));
}

void Th_form::Button4Click(ui::Component*) {
  std::printf("v1=%f %f\n", gvec1[0], gvec1[1]);
  std::printf("v2=%f %f\n", gvec2[0], gvec2[1]);
}

void Th_form::Button13Click(ui::Component*) {
  const float o1[2] = {static_cast<float>(Xv1->Value()), static_cast<float>(Yv1->Value())};
  const float o2[2] = {static_cast<float>(Xv2->Value()), static_cast<float>(Yv2->Value())};
  calc_unaliased(o1, o2);
}
