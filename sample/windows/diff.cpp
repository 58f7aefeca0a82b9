// SPDX-License-Identifier: GPL-3.0-or-later
// The diffraction window: zone list, spot positions and intensities, picks and the beam tilt.
#include "sample/windows/diff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/beam_energy.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/spacing_man.h"

TDiff* Diff = nullptr;

namespace {
constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;
// The highest beam energy (keV) the pattern is drawn for.
constexpr double max_beam_kev = 5000;
constexpr int grey(int level) { return level + 256 * level + 65536 * level; }
double deg(double radians) { return radians * 180 * (1 / pi); }
double acos_clamped(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }
// A pixel coordinate from a position that may be far off the picture (or no number).
int pixel(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6, 1e6)) : -1000000; }
}  // namespace

TDiff::TDiff(ui::Component* owner) : ui::Form(owner) {
  SetName("Diff");
  // The client area holds the whole 400 x 400 pattern with its margin: an outer height of 440
  // left the pattern's bottom rows (and their indices) under the window's edge.
  SetClientWidth(592);
  SetClientHeight(416);
  diff_im = ui::make<ui::Image>(this, this, "diff_im", 8, 8, 400, 400);
  diff_im->SetPicture(std::make_shared<gfx::Bitmap>(400, 400));
  diff_im->SetCursor(ui::crCross);
  auto label = [this](const char* name, const char* caption, int x, int y) {
    auto* l = ui::make<ui::Label>(this, this, name, x, y, 100, 13);
    l->SetCaption(caption);
    return l;
  };
  Label1 = label("Label1", "Zone Axis", 420, 8);
  ZAH = ui::make<ui::Edit>(this, this, "ZAH", 420, 24, 40, 21);
  ZAK = ui::make<ui::Edit>(this, this, "ZAK", 464, 24, 40, 21);
  ZAL = ui::make<ui::Edit>(this, this, "ZAL", 508, 24, 40, 21);
  ZAH->SetText("0");
  ZAK->SetText("0");
  ZAL->SetText("1");
  Label2 = label("Label2", "Camera Length", 420, 52);
  CLEN = ui::make<ui::Edit>(this, this, "CLEN", 420, 68, 60, 21);
  CLEN->SetText("400");
  Label3 = label("Label3", "mm", 484, 70);
  CBar = ui::make<ui::TrackBar>(this, this, "CBar", 420, 92, 160, 25);
  CBar->SetRange(5, 50);
  CBar->SetPosition(20);
  Label4 = label("Label4", "Thickness", 420, 124);
  SaTh = ui::make<ui::Edit>(this, this, "SaTh", 420, 140, 60, 21);
  SaTh->SetText("100");
  Label5 = label("Label5", "A", 484, 142);
  Thi_CBar = ui::make<ui::TrackBar>(this, this, "Thi_CBar", 420, 164, 160, 25);
  Thi_CBar->SetRange(1, 25);
  Thi_CBar->SetPosition(5);
  Chek_Index = ui::make<ui::CheckBox>(this, this, "Chek_Index", 420, 196, 120, 17);
  Chek_Index->SetCaption("Show Index");
  show1 = ui::make<ui::Button>(this, this, "show1", 420, 220, 75, 25);
  show1->SetCaption("Show");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 504, 220, 75, 25);
  Button1->SetCaption("copy");
  ttx = ui::make<ui::Edit>(this, this, "ttx", 420, 256, 75, 21);
  tty = ui::make<ui::Edit>(this, this, "tty", 504, 256, 75, 21);
  ttx->SetText("0");
  tty->SetText("0");
  Button3 = ui::make<ui::Button>(this, this, "Button3", 420, 284, 75, 25);
  Button3->SetCaption("to param");
  pop1 = new ui::PopupMenu(this);
  pop1->SetName("pop1");
  pop1->add_rows({{"ResetCL1", "Reset CLC", ui::bind(this, &TDiff::ResetCL1Click)},
                  {"SetasY1", "Set as Ydir", ui::bind(this, &TDiff::SetasY1Click)}});
  diff_im->SetPopupMenu(pop1);

  show1->OnClick = ui::bind(this, &TDiff::show1Click);
  CBar->OnChange = ui::bind(this, &TDiff::CBarChange);
  Thi_CBar->OnChange = ui::bind(this, &TDiff::Thi_CBarChange);
  diff_im->OnMouseDown = ui::bind(this, &TDiff::diff_imMouseDown);
  diff_im->OnEndDrag = ui::bind(this, &TDiff::diff_imEndDrag);
  Button3->OnClick = ui::bind(this, &TDiff::Button3Click);
  Button1->OnClick = ui::bind(this, &TDiff::Button1Click);
  OnClose = ui::bind(this, &TDiff::FormClose);

  ref_index = 0;
  show1Click(nullptr);
  SetCaption(Form1->crystal_cell.file_name);
  tilt_x = tilt_y = 0;
}

bool TDiff::take_beam() {
  // Microscopes reach a few MeV; far beyond, the spots to d = 10 lambda run to indices that no
  // pattern can show.
  const double kev = Form1->param_table.get(18);
  if (kev > max_beam_kev) {
    refuse_number("Windows > Diffraction: the beam energy (parameter 18) is " + value_text(kev) +
                  " keV, above the " + value_text(max_beam_kev) + " keV a pattern is drawn for");
    return false;
  }
  if (!beam_wavelength(kev, "Windows > Diffraction", beam_lambda)) return false;
  Form1->crystal_cell.beam_lambda = beam_lambda;
  return true;
}

double TDiff::pixel_scale() const { return 200 * lambda() * (camera_length_ - 40) / 10; }

void TDiff::build_zone() {
  unitcell_cl& cell = Form1->crystal_cell;
  // Whatever happens next, no spot drawn from the old list stays pickable.
  n_spots = 0;
  spot_x.clear();
  spot_y.clear();
  zone_list.clear();
  zone_g.clear();
  if (!scattering_table_ready()) {
    cell.refls.clear();
    zone_normal = vect3D();
    return;
  }
  zone_normal = cell.zone_reflections(zone_[0], zone_[1], zone_[2], static_cast<float>(10 * lambda()));
  zone_list = cell.refls;
  zone_g.reserve(zone_list.size());
  for (int i = 0; i < static_cast<int>(zone_list.size()); ++i) zone_g.push_back(unitcell_cl::reflection_vector(cell, i));
}

// The zone axis, camera length and thickness as typed: each through the typed reader (whole
// indices; a camera length above 40 mm, since 40 mm or less puts every spot on the centre or turns
// the pattern inside out). A zone of three zeros has no direction. On a refusal nothing changes.
bool TDiff::read_fields() {
  int zone[3] = {0, 0, 0};
  const char* names[3] = {"Zone Axis h", "Zone Axis k", "Zone Axis l"};
  ui::Edit* edits[3] = {ZAH, ZAK, ZAL};
  for (int k = 0; k < 3; k++)
    if (!take_number(edits[k]->Text(), integer_field(names[k], -1000, 1000), zone[k])) return false;
  if (zone[0] == 0 && zone[1] == 0 && zone[2] == 0) {
    refuse_number("Zone Axis: 0 0 0 has no direction");
    return false;
  }
  if (!read_optics()) return false;
  for (int k = 0; k < 3; k++) zone_[k] = zone[k];
  return true;
}

bool TDiff::read_optics() {
  double length = 0, thickness = 0;
  if (!take_number(CLEN->Text(), real_field("Camera Length", 41, 1e5), length) ||
      !take_number(SaTh->Text(), real_field("Thickness", 0, 1e6), thickness))
    return false;
  camera_length_ = length;
  thickness_ = thickness;
  return true;
}

void TDiff::show1Click(ui::Component*) {
  if (!read_fields()) return;
  if (!take_beam()) return;
  build_zone();
  draw_pattern(true);
  // The zone search bounds each index by 400 (the cell's index runs): a cell edge longer than 400
  // times the smallest spacing searched (10 wavelengths) has reflections beyond it, which small
  // camera lengths would show. Said, so that a missing spot is not taken for an extinction.
  // An index the zone law forces to 0 (l in [0 0 1]) needs no run.
  constexpr double index_cap = 400;
  const unitcell_cl& cell = Form1->crystal_cell;
  const double d_min = 10 * lambda();
  const double edges[3] = {cell.a, cell.b, cell.c};
  const bool free_index[3] = {zone_[1] != 0 || zone_[2] != 0, zone_[0] != 0 || zone_[2] != 0,
                              zone_[0] != 0 || zone_[1] != 0};
  double longest = 0;
  for (int i = 0; i < 3; i++)
    if (free_index[i]) longest = std::max(longest, edges[i]);
  if (d_min > 0 && longest / d_min >= index_cap) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "The zone lists indices up to %.0f: with a cell edge of %g A, reflections down to %g A need more, "
                  "and those beyond are not drawn",
                  index_cap, longest, d_min);
    ::Application.message_box(text, "guarda", ui::mbOk);
  }
}

void TDiff::clear_view() {
  gfx::Canvas* c = diff_im->Canvas();
  c->Brush.Color = clWhite;
  c->Brush.Style = gfx::bsSolid;
  c->FillRect({0, 0, 400, 400});
  c->Pen.Color = clBlack;
  c->Brush.Color = clBlack;
  c->Ellipse(198, 198, 202, 202);
}

void TDiff::spot_angle(int p, double& cos_phi, double& sin_phi) {
  const auto g_of = [this](int i) {
    return i >= 0 && i < static_cast<int>(zone_g.size()) ? zone_g[static_cast<size_t>(i)] : vect3D();
  };
  const vect3D g_ref = g_of(ref_index);
  const vect3D g_p = g_of(p);
  const double norm = g_ref.norm() * g_p.norm();
  if (norm == 0) {
    cos_phi = 1;
    sin_phi = 0;
    return;
  }
  cos_phi = dot(g_p, g_ref) / norm;
  const vect3D n = cross(g_p, g_ref);
  const double side = dot(n, zone_normal);
  const double sign = side > 0 ? 1 : side < 0 ? -1 : 0;
  sin_phi = sign * n.norm() / norm;
}

double TDiff::tilt_projection(int p) {
  double c, s;
  spot_angle(p, c, s);
  const double d = zone_list[static_cast<size_t>(p)].d_spacing;
  return c / d * tilt_x + s / d * tilt_y;
}

void TDiff::draw_pattern(bool clear) {
  if (!read_optics()) return;
  pick_count = 0;
  const double t = thickness_;
  const double lam = lambda();
  if (!(lam > 0)) return;  // no pattern was shown at a usable beam energy
  const double d_lim = lam * (camera_length_ - 40) / 10;
  const double scale = 200 * d_lim;
  // A reference beyond a shorter list falls back to the first reflection.
  if (ref_index < 0 || ref_index >= static_cast<int>(zone_list.size())) ref_index = 0;
  n_spots = 0;
  while (n_spots < static_cast<int>(zone_list.size()) && zone_list[static_cast<size_t>(n_spots)].d_spacing > d_lim) ++n_spots;
  std::vector<double> intensity(static_cast<size_t>(n_spots));
  double i_max = 0;
  for (int p = 0; p < n_spots; ++p) {
    const refl& r = zone_list[static_cast<size_t>(p)];
    const double xi = r.ext_len;
    const double s = (1 - std::cos(lam / r.d_spacing) - lam * lam * tilt_projection(p)) / lam;
    const double s_eff = std::sqrt(s * s + 1 / (xi * xi));
    const double arg = pi * t * s_eff;
    const double sn = std::sin(arg);
    // sin^2(x)/x^2 tends to 1 at x = 0 (a thickness of 0).
    double v = pi2 / (xi * xi) * (arg == 0 ? 1.0 : sn * sn / (arg * arg));
    if (!std::isfinite(v)) v = 0;  // a camera length or thickness that is no number draws white spots
    intensity[static_cast<size_t>(p)] = v;
    i_max = std::max(i_max, v);
  }
  if (clear) clear_view();
  gfx::Canvas* c = diff_im->Canvas();
  spot_x.assign(static_cast<size_t>(n_spots), 0);
  spot_y.assign(static_cast<size_t>(n_spots), 0);
  for (int p = 0; p < n_spots; ++p) {
    const refl& r = zone_list[static_cast<size_t>(p)];
    double cp, sp;
    spot_angle(p, cp, sp);
    const double x = 200 + scale * cp / r.d_spacing, y = 200 + scale * sp / r.d_spacing;
    spot_x[static_cast<size_t>(p)] = x;
    spot_y[static_cast<size_t>(p)] = y;
    const int xi = pixel(x), yi = pixel(y);
    if (Chek_Index->Checked() && xi >= 0 && xi < 400 && yi >= 0 && yi < 400) {
      char text[64];
      std::snprintf(text, sizeof text, "%i %i %i", r.h, r.k, r.l);
      c->Brush.Style = gfx::bsSolid;
      c->Brush.Color = clWhite;
      c->Font.Color = clRed;
      // Beside the spot, kept inside the picture so that the indices of spots near its edge are
      // read whole.
      const int tx = std::clamp(xi - 12, 0, std::max(0, 400 - c->TextWidth(text)));
      const int ty = std::clamp(yi + 4, 0, std::max(0, 400 - c->TextHeight(text)));
      c->TextOut(tx, ty, text);
    }
    const int level = i_max > 0 ? static_cast<int>(255 - intensity[static_cast<size_t>(p)] / i_max * 255) : 255;
    c->Brush.Style = gfx::bsSolid;
    c->Brush.Color = grey(level);
    c->Pen.Color = clBlack;
    c->Pie(xi - 4, yi - 4, xi + 4, yi + 4, xi + 4, yi, xi + 4, yi);
  }
  diff_im->picture_changed();
}

void TDiff::set_tilt(int dx, int dy) {
  if (!read_fields() || !take_beam()) return;
  build_zone();
  const double scale = pixel_scale();
  // A camera length of 40 mm maps every spot onto the centre: no tilt can be read from a pixel.
  tilt_x = scale != 0 && std::isfinite(scale) ? dx / scale : 0;
  tilt_y = scale != 0 && std::isfinite(scale) ? dy / scale : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", lambda() * tilt_x * 1000);
  ttx->SetText(text);
  std::snprintf(text, sizeof text, "%.15g", lambda() * tilt_y * 1000);
  tty->SetText(text);
  clear_view();
  gfx::Canvas* c = diff_im->Canvas();
  const int r = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  const int cx = 200 + dx, cy = 200 + dy;
  c->Pen.Color = clBlack;
  c->Brush.Style = gfx::bsSolid;
  c->Brush.Color = clWhite;
  c->Ellipse(cx - r, cy - r, cx + r, cy + r);
  draw_pattern(false);
  c->Brush.Color = clRed;
  c->Ellipse(cx - 4, cy - 4, cx + 4, cy + 4);
  diff_im->picture_changed();
}

int TDiff::spot_near(int x, int y, bool last) const {
  int found = -1;
  const int drawn = std::min({n_spots, static_cast<int>(spot_x.size()), static_cast<int>(zone_list.size())});
  for (int p = 0; p < drawn; ++p) {
    const double dx = spot_x[static_cast<size_t>(p)] - x, dy = spot_y[static_cast<size_t>(p)] - y;
    if (std::sqrt(dx * dx + dy * dy) < 10) {
      found = p;
      if (!last) break;
    }
  }
  return found;
}

void TDiff::diff_imMouseDown(ui::Component*, ui::MouseButton, ui::ShiftState Shift, int X, int Y) {
  click_x = X;
  click_y = Y;
  if (Shift.Contains(ui::ssShift)) {
    set_tilt(X - 200, Y - 200);
    return;
  }
  const int p = spot_near(X, Y, false);
  if (p < 0) return;
  const refl& r = zone_list[static_cast<size_t>(p)];
  const double sx = spot_x[static_cast<size_t>(p)], sy = spot_y[static_cast<size_t>(p)];
  gfx::Canvas* c = diff_im->Canvas();
  char label[32];
  if (pick_count == 0) {
    first_pick_dx = pixel(sx - 200);
    first_pick_dy = pixel(sy - 200);
    const double len = std::sqrt(static_cast<double>(first_pick_dx) * first_pick_dx +
                                 static_cast<double>(first_pick_dy) * first_pick_dy);
    const double to_x = len > 0 ? deg(acos_clamped(first_pick_dx / len)) : 0;
    pick_count = 1;
    std::printf("\n\nSpot#\tIndex\td-spacing (A)\tDegree to Spot1\tDegree to x axis\t  F  \n");
    std::printf("%d\t%d%d%d\t%f\t%f\t%f\t%f\n", pick_count, r.h, r.k, r.l, r.d_spacing, 0.0, to_x, r.f_sq);
  } else {
    const double dx = sx - 200, dy = sy - 200;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double first_len = std::sqrt(static_cast<double>(first_pick_dx) * first_pick_dx +
                                       static_cast<double>(first_pick_dy) * first_pick_dy);
    const double to_first =
        len > 0 && first_len > 0 ? deg(acos_clamped((dx * first_pick_dx + dy * first_pick_dy) / (len * first_len))) : 0;
    const double to_x = len > 0 ? deg(acos_clamped(dx / len)) : 0;
    ++pick_count;
    std::printf("%d\t%d%d%d\t%f\t%f\t%f\n", pick_count, r.h, r.k, r.l, r.d_spacing, to_first, to_x);
  }
  std::snprintf(label, sizeof label, "%i", pick_count);
  c->Brush.Style = gfx::bsSolid;
  c->Brush.Color = clWhite;
  c->Font.Color = clBlue;
  c->TextOut(std::clamp(pixel(sx) + 4, 0, std::max(0, 400 - c->TextWidth(label))),
             std::clamp(pixel(sy) - 14, 0, std::max(0, 400 - c->TextHeight(label))), label);
  diff_im->picture_changed();
}

void TDiff::SetasY1Click(ui::Component*) {
  const int p = spot_near(click_x, click_y, true);
  if (p >= 0) ref_index = p;
  draw_pattern(true);
}

void TDiff::ResetCL1Click(ui::Component*) {
  click_x = click_y = 200;
  set_tilt(0, 0);
}

void TDiff::Button3Click(ui::Component*) {
  // Both tilts read before either is stored; no tilt is beyond pi radians.
  float x = 0, y = 0;
  if (!take_number(ttx->Text(), float_field("tilt x (mrad)", -3141.6, 3141.6), x) ||
      !take_number(tty->Text(), float_field("tilt y (mrad)", -3141.6, 3141.6), y))
    return;
  Form1->param_table.set(12, x);
  Form1->param_table.set(13, y);
}

void TDiff::Button1Click(ui::Component*) {
  if (diff_im->Picture()) ui::clipboard().Assign(*diff_im->Picture());
}

void TDiff::CBarChange(ui::Component*) {
  CLEN->SetText(std::to_string(20 * CBar->Position()));
  draw_pattern(true);
}

void TDiff::Thi_CBarChange(ui::Component*) {
  SaTh->SetText(std::to_string(20 * Thi_CBar->Position()));
  draw_pattern(true);
}

void TDiff::diff_imEndDrag(ui::Component*, ui::Component*, int X, int Y) {
  std::printf("  x%d %d ", X, Y);
  ttx->SetText(std::to_string(X));
  tty->SetText(std::to_string(Y));
}

void TDiff::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_diffraction = 1; }
