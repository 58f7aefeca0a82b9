// SPDX-License-Identifier: GPL-3.0-or-later
// The scanning dialog: controls, filling from and storing into the parameter table, the step
// read-outs with the scan-size check, and the sampling, cell-count and region aids.
#include "mainwindow/scannings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/axis_units.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "simulation/readout_point.h"

Tscannings* scannings = nullptr;

namespace {

std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// The number a field shows, for the read-outs that follow it as it is typed: NaN while it holds
// no number (what is stored is read by the typed reader on Ok).
double number(const ui::Control* edit) {
  double v = std::nan("");
  parse_decimal(edit->Text(), v);
  return v;
}

// trunc(x) as an int; 0 for a value no int holds.
int whole(double x) { return std::isfinite(x) && std::fabs(x) < 2e9 ? static_cast<int>(x) : 0; }

ui::Label* label(ui::Form* form, ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                 int width = 60) {
  auto* l = ui::make<ui::Label>(form, parent, name, left, top + 3, width, 17);
  l->SetCaption(caption);
  return l;
}

ui::MaskEdit* edit(ui::Form* form, ui::WinControl* parent, const char* name, const char* text, int left, int top) {
  auto* e = ui::make<ui::MaskEdit>(form, parent, name, left, top, 70, 21);
  e->SetText(text);
  return e;
}

ui::SpinEdit* spin(ui::Form* form, ui::WinControl* parent, const char* name, int value, int increment, int left,
                   int top) {
  auto* s = ui::make<ui::SpinEdit>(form, parent, name, left, top, 64, 22);
  s->SetIncrement(increment);
  s->SetValue(value);
  return s;
}

ui::CheckBox* check(ui::Form* form, ui::WinControl* parent, const char* name, const char* caption, bool on, int left,
                    int top, int width) {
  auto* c = ui::make<ui::CheckBox>(form, parent, name, left, top, width, 20);
  c->SetCaption(caption);
  c->SetChecked(on);
  return c;
}

ui::Button* button(ui::Form* form, ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                   int width = 120) {
  auto* b = ui::make<ui::Button>(form, parent, name, left, top, width, 25);
  b->SetCaption(caption);
  return b;
}

}  // namespace

Tscannings::Tscannings(ui::Component* owner) : ui::Form(owner) {
  SetName("scannings");
  SetCaption("scannings");
  SetClientWidth(660);
  SetClientHeight(470);

  scanbox = ui::make<ui::GroupBox>(this, this, "scanbox", 8, 8, 420, 330);
  scanbox->SetCaption("scanning");
  Label1 = label(this, scanbox, "Label1", "X", 10, 20, 20);
  x0set = edit(this, scanbox, "x0set", "0", 34, 20);
  xfset = edit(this, scanbox, "xfset", "0", 110, 20);
  Label3 = label(this, scanbox, "Label3", "pix size x", 196, 20, 70);
  psx = ui::make<ui::Edit>(this, scanbox, "psx", 270, 20, 60, 21);
  psx->SetReadOnly(true);
  Label2 = label(this, scanbox, "Label2", "Y", 10, 48, 20);
  y0set = edit(this, scanbox, "y0set", "0", 34, 48);
  yfset = edit(this, scanbox, "yfset", "5.653", 110, 48);
  Label4 = label(this, scanbox, "Label4", "pix size y", 196, 48, 70);
  psy = ui::make<ui::Edit>(this, scanbox, "psy", 270, 48, 60, 21);
  psy->SetReadOnly(true);
  Label5 = label(this, scanbox, "Label5", "Nx", 10, 78, 22);
  nsc_x = spin(this, scanbox, "nsc_x", 32, 8, 34, 78);
  nsc_x->SetEnabled(false);
  Label6 = label(this, scanbox, "Label6", "Ny", 110, 78, 22);
  nsc_y = spin(this, scanbox, "nsc_y", 32, 8, 134, 78);
  dime1_2 = check(this, scanbox, "dime1_2", "1 dimensional", true, 210, 78, 110);
  autosize = check(this, scanbox, "autosize", "autorefine scansize ", false, 210, 100, 150);
  autosize->SetVisible(false);
  Button5 = button(this, scanbox, "Button5", "set pix res (low)", 10, 110);
  Button7 = button(this, scanbox, "Button7", "set pix res (mid)", 136, 110);
  Button9 = button(this, scanbox, "Button9", "set pix res (high)", 262, 110);
  Button10 = button(this, scanbox, "Button10", "optimum pix res", 10, 140);
  safeon = check(this, scanbox, "safeon", "safe", true, 136, 142, 60);
  defset = button(this, scanbox, "defset", "default 1D", 10, 172, 95);
  Button3 = button(this, scanbox, "Button3", "default 2D", 110, 172, 95);
  Button4 = button(this, scanbox, "Button4", "take from image", 210, 172, 100);
  Button8 = button(this, scanbox, "Button8", "take to image", 314, 172, 100);
  Lax = label(this, scanbox, "Lax", "cells x", 10, 210, 50);
  naplot = spin(this, scanbox, "naplot", 0, 1, 62, 210);
  Label7 = label(this, scanbox, "Label7", "point_x/cell", 140, 210, 80);
  ppcxset = spin(this, scanbox, "ppcxset", 12, 8, 222, 210);
  Lay = label(this, scanbox, "Lay", "cells y", 10, 240, 50);
  ncplot = spin(this, scanbox, "ncplot", 0, 1, 62, 240);
  Label8 = label(this, scanbox, "Label8", "point_y/cell", 140, 240, 80);
  ppcset = spin(this, scanbox, "ppcset", 16, 8, 222, 240);
  xy_swap = check(this, scanbox, "xy_swap", "swap xy", false, 300, 210, 100);
  templeta = check(this, scanbox, "templeta", "use FS as template", false, 10, 280, 160);

  waveplot = ui::make<ui::GroupBox>(this, this, "waveplot", 436, 8, 216, 200);
  waveplot->SetCaption("wave plotting");
  waveplotset = check(this, waveplot, "waveplotset", "plot wavefunction ", true, 10, 20, 160);
  Label9 = label(this, waveplot, "Label9", "every ", 10, 46, 40);
  waveplotstep = spin(this, waveplot, "waveplotstep", 1, 1, 52, 46);
  Label10 = label(this, waveplot, "Label10", "steps", 122, 46, 40);
  save_point = check(this, waveplot, "save_point", "save wave intensity at", false, 10, 80, 180);
  Label11 = label(this, waveplot, "Label11", "X", 10, 106, 16);
  savepointx = edit(this, waveplot, "savepointx", "0", 28, 106);
  Label12 = label(this, waveplot, "Label12", "Y", 104, 106, 16);
  savepointy = edit(this, waveplot, "savepointy", "0", 122, 106);
  saveADFth = check(this, waveplot, "saveADFth", "save detected intensity", false, 10, 140, 180);

  sequebox = ui::make<ui::GroupBox>(this, this, "sequebox", 8, 346, 644, 96);
  sequebox->SetCaption("Stacking sequence and thermal effects");
  seq_opt1 = ui::make<ui::RadioGroup>(this, sequebox, "seq_opt1", 10, 16, 440, 76);  // 3 rows of 18
  seq_opt1->SetCaption("sequence");
  seq_opt1->Items().Add("ordered sequence (no repetitions)  (<52 slices)");
  seq_opt1->Items().Add("random sequence (with repetition <52)");
  seq_opt1->Items().Add("single block possily repeated ");
  seq_opt1->SetItemIndex(2);
  Label13 = label(this, sequebox, "Label13", "N of potentials", 460, 30, 100);
  seq_mem = spin(this, sequebox, "seq_mem", 52, 1, 564, 30);

  Button1 = button(this, this, "Button1", "Ok", 436, 220, 100);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button2 = button(this, this, "Button2", "Cancel", 544, 220, 100);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);
  Button6 = button(this, this, "Button6", "reset", 436, 252, 100);

  Button1->OnClick = ui::bind(this, &Tscannings::Button1Click);
  Button6->OnClick = ui::bind(this, &Tscannings::Button1Click);
  dime1_2->OnClick = ui::bind(this, &Tscannings::dime1_2Click);
  seq_opt1->OnClick = ui::bind(this, &Tscannings::seq_opt1Click);
  templeta->OnClick = ui::bind(this, &Tscannings::templetaClick);
  xfset->OnChange = ui::bind(this, &Tscannings::xfsetChange);
  yfset->OnChange = ui::bind(this, &Tscannings::yfsetChange);
  x0set->OnChange = ui::bind(this, &Tscannings::xfsetChange);  // the start moves the step as well
  y0set->OnChange = ui::bind(this, &Tscannings::yfsetChange);
  nsc_x->OnChange = ui::bind(this, &Tscannings::nsc_xChange);
  nsc_y->OnChange = ui::bind(this, &Tscannings::nsc_yChange);
  naplot->OnChange = ui::bind(this, &Tscannings::naplotChange);
  ncplot->OnChange = ui::bind(this, &Tscannings::ncplotChange);
  Button5->OnClick = ui::bind(this, &Tscannings::Button5Click);
  Button7->OnClick = ui::bind(this, &Tscannings::Button7Click);
  Button9->OnClick = ui::bind(this, &Tscannings::Button9Click);
  Button10->OnClick = ui::bind(this, &Tscannings::Button10Click);
  defset->OnClick = ui::bind(this, &Tscannings::defsetClick);
  Button3->OnClick = ui::bind(this, &Tscannings::Button3Click);
  Button4->OnClick = ui::bind(this, &Tscannings::Button4Click);
  Button8->OnClick = ui::bind(this, &Tscannings::Button8Click);

  if (Form1 == nullptr) return;
  // Filling shows the stored values as they are: the scan-size check runs on edits only.
  filling_ = true;
  const Param_cl& P = Form1->param_table;
  // Every digit of the stored values, so that Ok without an edit stores them back unchanged.
  x0set->SetText(value_text(P.get(125)));
  xfset->SetText(value_text(P.get(126)));
  y0set->SetText(value_text(P.get(127)));
  yfset->SetText(value_text(P.get(128)));
  nsc_x->SetValue(whole(P.get(129)));
  nsc_y->SetValue(whole(P.get(130)));
  dime1_2->SetChecked(P.get(131) > 0);
  waveplotset->SetChecked(P.get(60) > 0);
  waveplotstep->SetValue(whole(P.get(61)));
  save_point->SetChecked(P.get(62) > 0);
  savepointx->SetText(value_text(P.get(63)));
  savepointy->SetText(value_text(P.get(64)));
  saveADFth->SetChecked(P.get(65) > 0);
  seq_opt1->SetItemIndex(whole(P.get(40)));
  seq_mem->SetValue(whole(P.get(41)));
  autosize->SetChecked(P.get(136) > 0);
  // The cell counts open at the scan the table holds: its points over the points per cell.
  naplot->SetValue(ppcxset->Value() > 0 ? nsc_x->Value() / ppcxset->Value() : 0);
  ncplot->SetValue(ppcset->Value() > 0 ? nsc_y->Value() / ppcset->Value() : 0);
  // Enabled by the order the group shows (a slot beyond the three orders shows the last).
  seq_opt1Click(this);
  // The read-outs follow the values now shown, whichever field changed last.
  show_steps();
  const float type = P.get(135);
  show_cell_counts(type == 0 || type == 2);
  filling_ = false;
  opened_ = shown_by_slot();
  // A stored order beyond the three shows the last one: Ok stores the order shown.
  if (seq_opt1->ItemIndex() != whole(P.get(40)))
    for (auto& o : opened_)
      if (o.first == 40) o.second = "not shown";
}

std::vector<std::pair<int, std::string>> Tscannings::shown_by_slot() const {
  auto state = [](const ui::CheckBox* c) { return std::to_string(static_cast<int>(c->State())); };
  return {{125, x0set->Text()},
          {126, xfset->Text()},
          {127, y0set->Text()},
          {128, yfset->Text()},
          {129, nsc_x->Text()},
          {130, nsc_y->Text()},
          {131, dime1_2->Checked() ? "1" : "0"},
          {60, state(waveplotset)},
          {61, waveplotstep->Text()},
          {62, state(save_point)},
          {63, savepointx->Text()},
          {64, savepointy->Text()},
          {65, state(saveADFth)},
          {40, std::to_string(seq_opt1->ItemIndex())},
          {41, seq_mem->Text()}};
}

void Tscannings::show_cell_counts(bool on) {
  for (ui::Control* c : {static_cast<ui::Control*>(naplot), static_cast<ui::Control*>(ncplot),
                         static_cast<ui::Control*>(ppcxset), static_cast<ui::Control*>(ppcset),
                         static_cast<ui::Control*>(Lax), static_cast<ui::Control*>(Lay)})
    c->SetVisible(on);
  xy_swap->SetEnabled(on);
}

// Ok and reset: every enabled field is read by the typed reader before anything is stored. A
// refused field names its label, stores nothing and keeps the window open with the edits as typed.
// A disabled field (Nx of a line scan, the number of potentials of the single-block sequence) is
// not used by the runs: it is stored when it holds a number the field takes, and otherwise left
// as the slot holds it, never refused.
void Tscannings::Button1Click(ui::Component*) {
  if (Form1 == nullptr) return;
  float x0 = 0, xf = 0, y0 = 0, yf = 0, px = 0, py = 0;
  int nx = 0, ny = 0, every = 0, potentials = 0;
  const number_field nx_field = integer_field("Nx (slot 129)", 1, 65536);
  const number_field potentials_field = integer_field("N of potentials (slot 41)", 1, 1000000);
  bool nx_taken = false, potentials_taken = false;
  // An enabled field is taken or refused; a disabled one is taken when it can be, else skipped.
  auto field = [](ui::Control* edit, const number_field& f, int& value, bool& taken) {
    std::string why;
    taken = edit->Enabled() ? take_number(edit->Text(), f, value) : read_number(edit->Text(), f, value, why);
    return taken || !edit->Enabled();
  };
  // The scans take at most 65536 points along each side (their product is checked by the scan).
  // Every 0 steps keeps the waves of the last slice only.
  const bool read = take_number(x0set->Text(), float_field("X from (slot 125)"), x0) &&
                    take_number(xfset->Text(), float_field("X to (slot 126)"), xf) &&
                    take_number(y0set->Text(), float_field("Y from (slot 127)"), y0) &&
                    take_number(yfset->Text(), float_field("Y to (slot 128)"), yf) &&
                    field(nsc_x, nx_field, nx, nx_taken) &&
                    take_number(nsc_y->Text(), integer_field("Ny (slot 130)", 1, 65536), ny) &&
                    take_number(waveplotstep->Text(), integer_field("every (steps) (slot 61)", 0, 1000000), every) &&
                    take_number(savepointx->Text(), float_field("save wave intensity at X (slot 63)"), px) &&
                    take_number(savepointy->Text(), float_field("save wave intensity at Y (slot 64)"), py) &&
                    field(seq_mem, potentials_field, potentials, potentials_taken);
  if (!read) {
    SetModalResult(ui::mrNone);
    return;
  }
  if (seq_opt1->ItemIndex() < 0) {
    refuse_number("sequence: no order is chosen (slot 40)");
    SetModalResult(ui::mrNone);
    return;
  }
  Param_cl& P = Form1->param_table;
  // A read-out point outside the probe window would read no pixel of the wave.
  if (save_point->State() == ui::cbChecked) {
    const std::string why = readout_point_outside(px, py, P.get(52), P.get(53));
    if (!why.empty()) {
      refuse_number("save wave intensity at X, Y (slots 63, 64): " + why);
      SetModalResult(ui::mrNone);
      return;
    }
  }
  const std::vector<std::pair<int, float>> typed = {{125, x0},
                                                    {126, xf},
                                                    {127, y0},
                                                    {128, yf},
                                                    {129, static_cast<float>(nx)},
                                                    {130, static_cast<float>(ny)},
                                                    {131, dime1_2->Checked() ? 1.f : 0.f},
                                                    {60, static_cast<float>(waveplotset->State())},
                                                    {61, static_cast<float>(every)},
                                                    {62, static_cast<float>(save_point->State())},
                                                    {63, px},
                                                    {64, py},
                                                    {65, static_cast<float>(saveADFth->State())},
                                                    {40, static_cast<float>(seq_opt1->ItemIndex())},
                                                    {41, static_cast<float>(potentials)}};
  const auto shown = shown_by_slot();
  for (size_t k = 0; k < typed.size(); k++) {
    const int slot = typed[k].first;
    if ((slot == 129 && !nx_taken) || (slot == 41 && !potentials_taken)) continue;
    if (opened_.size() != shown.size() || shown[k].second != opened_[k].second) P.set(slot, typed[k].second);
  }
}

void Tscannings::dime1_2Click(ui::Component*) {
  nsc_x->SetEnabled(!dime1_2->Checked());
  show_steps();
}

void Tscannings::seq_opt1Click(ui::Component*) { seq_mem->SetEnabled(seq_opt1->ItemIndex() != 2); }

void Tscannings::templetaClick(ui::Component*) { show_cell_counts(templeta->Checked()); }

// The step along one axis as the scans take it: a line scan puts n points on the line with both
// ends, n - 1 steps; an image scan puts n points per axis without the far edge, n steps. Empty
// while a field holds no number or there is no step.
static std::string scan_step_text(double from, double to, int n, bool line) {
  const int steps = line ? n - 1 : n;
  const double step = steps > 0 ? std::fabs(to - from) / steps : 0.0;
  return std::isfinite(step) ? format("%5.3f", step) : std::string();
}

void Tscannings::show_steps() {
  const bool line = dime1_2->Checked();
  // A line scan takes its points from Ny along both axes.
  psx->SetText(scan_step_text(number(x0set), number(xfset), line ? nsc_y->Value() : nsc_x->Value(), line));
  psy->SetText(scan_step_text(number(y0set), number(yfset), nsc_y->Value(), line));
}

void Tscannings::xfsetChange(ui::Component*) { show_steps(); }

bool Tscannings::pull_back_scan_y() {
  if (Form1 == nullptr || filling_) return false;
  const double probe_y = Form1->param_table.get(53);
  if (!(probe_y > 5.653 && probe_y <= number(yfset))) return false;
  ::Application.message_box("scan size is too large", "guarda", ui::mbOk);
  yfset->SetText(format("%5.3f", probe_y * 0.999));
  return true;
}

void Tscannings::yfsetChange(ui::Component*) {
  // Pulling yf back runs this reaction again with the new value, which writes the read-outs.
  if (pull_back_scan_y()) return;
  show_steps();
}

void Tscannings::nsc_xChange(ui::Component*) { show_steps(); }

void Tscannings::nsc_yChange(ui::Component*) {
  if (pull_back_scan_y()) return;
  show_steps();
}

void Tscannings::preset(double step) {
  // The whole steps in the extent, a quotient just below a whole number taken as that number: 4 A
  // in steps of 0.16 A is 25 points, though the quotient of the two doubles falls just below 25.
  auto points = [step](double extent) {
    const double q = extent / step;
    const double n = std::floor(q + 1e-9 * std::max(1.0, std::fabs(q)));
    return n > -2e9 && n < 2e9 ? static_cast<int>(n) : 0;
  };
  nsc_x->SetValue(points(number(xfset) - number(x0set)));
  nsc_y->SetValue(points(number(yfset) - number(y0set)));
}

void Tscannings::Button5Click(ui::Component*) { preset(0.32); }
void Tscannings::Button7Click(ui::Component*) { preset(0.28); }
void Tscannings::Button9Click(ui::Component*) { preset(0.16); }

void Tscannings::Button10Click(ui::Component*) {
  if (Form1 == nullptr) return;
  const double alpha = Form1->param_table.get(6) * 0.001;
  double lambda = 0;
  if (!beam_wavelength(Form1->param_table.get(18), "scanning: optimum pix res", lambda)) return;
  const int extra = safeon->Checked() ? 2 : 1;
  nsc_x->SetValue(whole(std::ceil((number(xfset) - number(x0set)) * 4 * alpha / lambda)) + extra);
  nsc_y->SetValue(whole(std::ceil((number(yfset) - number(y0set)) * 4 * alpha / lambda)) + extra);
}

void Tscannings::cell_lengths(double& lx, double& ly) const {
  if (Form1->param_table.get(135) == 1 && !templeta->Checked()) {
    const geom_ g = Form1->supercell().get_geom();
    lx = g.size_along(0);
    ly = g.size_along(1);
    return;
  }
  reticolo& lattice = Form1->sample_recipe.lattice;
  lattice.accumulate_z();
  float v[3];
  lattice.scale_by_constants(v, Form1->param_table.get(7));
  lx = v[0];
  lattice.scale_by_constants_y(v, Form1->param_table.get(7));
  ly = v[1];
}

Tscannings::cell_scan Tscannings::cell_reading(bool along_x) const {
  cell_scan c;
  c.count = (along_x ? naplot : ncplot)->Value();
  c.start = (along_x ? x0set : y0set)->Text();
  c.per_cell = (along_x ? ppcxset : ppcset)->Value();
  c.swap = xy_swap->Checked();
  c.template_cells = templeta->Checked();
  c.end = (along_x ? xfset : yfset)->Text();
  c.points = (along_x ? nsc_x : nsc_y)->Value();
  return c;
}

// The end of the scan follows its start as typed and the cell count, every time the count
// changes; a start that holds no number is refused and nothing changes.
void Tscannings::cells_changed(bool along_x) {
  if (Form1 == nullptr || filling_ || setting_cells_) return;
  ui::MaskEdit* start_field = along_x ? x0set : y0set;
  ui::MaskEdit* end_field = along_x ? xfset : yfset;
  ui::SpinEdit* points = along_x ? nsc_x : nsc_y;
  const cell_scan now = cell_reading(along_x);
  double start = 0;
  if (!take_number(start_field->Text(), float_field(along_x ? "X from (slot 125)" : "Y from (slot 127)"), start))
    return;
  double lx, ly;
  cell_lengths(lx, ly);
  // Swapped, x takes the cell's y length and y its x length.
  const double length = along_x != now.swap ? lx : ly;
  end_field->SetText(format("%6.4f", start + now.count * length));
  points->SetValue(now.count * now.per_cell);
}

void Tscannings::set_cells(bool along_x, int count) {
  setting_cells_ = true;
  (along_x ? naplot : ncplot)->SetValue(count);
  setting_cells_ = false;
  cells_changed(along_x);
}

void Tscannings::naplotChange(ui::Component*) { cells_changed(true); }

void Tscannings::ncplotChange(ui::Component*) { cells_changed(false); }

// The defaults start the scan at 0 before its end is taken from the cells: the end follows the
// start it is shown with, not the one typed before. The end is made from the count even when the
// count already stood there.
void Tscannings::defsetClick(ui::Component*) {
  if (Form1 == nullptr) return;
  y0set->SetText("0");
  x0set->SetText("0");
  set_cells(false, Form1->sample_recipe.n_cell_types());
  xfset->SetText("0");
  dime1_2->SetChecked(true);
}

void Tscannings::Button3Click(ui::Component*) {
  if (Form1 == nullptr) return;
  y0set->SetText("0");
  x0set->SetText("0");
  set_cells(false, Form1->sample_recipe.n_cell_types());
  set_cells(true, 1);
  dime1_2->SetChecked(false);
}

// The image of arg1 and its pixel sizes along rows (px) and columns (py); false after a message
// when the archive has no image there or the image has no extent to scan.
bool Tscannings::region_image(immagini*& image, double& px, double& py) {
  if (Form1 == nullptr) return false;
  if (!Form1->archive.has_arg(1)) {
    ::Application.message_box("no image to work on", "guarda", ui::mbOk);
    return false;
  }
  image = &Form1->archive.get_arg(1);
  // The scan is set in A: each axis's length unit converted; a transform has no positions to scan.
  const double ux = axis_units::length_in_angstrom(image->unit_x), uy = axis_units::length_in_angstrom(image->unit_y);
  if (!(ux > 0) || !(uy > 0)) {
    ::Application.message_box(std::string("the image is not in real space (units ") + image->unit_x + " x " +
                                  image->unit_y + "): no scan region to take",
                              "guarda", ui::mbOk);
    return false;
  }
  px = image->size_x * ux / image->nx;
  py = image->size_y * uy / image->ny;
  if (!(std::isfinite(px) && px > 0 && std::isfinite(py) && py > 0)) {
    ::Application.message_box("the image has no extent to scan", "guarda", ui::mbOk);
    return false;
  }
  return true;
}

void Tscannings::Button4Click(ui::Component*) {
  immagini* a = nullptr;
  double px = 0, py = 0;
  if (!region_image(a, px, py)) return;
  // Every digit of each edge's length (extent x index / count: 27 x 11 / 90 is the double of 3.3),
  // so that "take to image" gives back the same rows and columns.
  const double ex = px * a->nx, ey = py * a->ny;  // the extents in A
  x0set->SetText(value_text(ex * a->roi().top / a->nx));
  xfset->SetText(value_text(ex * a->roi().bottom / a->nx));
  y0set->SetText(value_text(ey * a->roi().left / a->ny));
  yfset->SetText(value_text(ey * a->roi().right / a->ny));
}

// The scan region becomes the image's region: it must lie on the image (from 0 to its extent, with
// a rounding allowance of 0.0005 A) and have a length along
// both axes; otherwise a message names the field and the region stays as it was.
void Tscannings::Button8Click(ui::Component*) {
  immagini* a = nullptr;
  double px = 0, py = 0;
  if (!region_image(a, px, py)) return;
  const double rounding = 0.0005;
  const double x_most = px * a->nx + rounding, y_most = py * a->ny + rounding;
  double x0 = 0, xf = 0, y0 = 0, yf = 0;
  if (!take_number(x0set->Text(), real_field("X from", 0, x_most), x0) ||
      !take_number(xfset->Text(), real_field("X to", 0, x_most), xf) ||
      !take_number(y0set->Text(), real_field("Y from", 0, y_most), y0) ||
      !take_number(yfset->Text(), real_field("Y to", 0, y_most), yf))
    return;
  if (xf < x0) {
    refuse_number("X to: " + format("%g", xf) + " lies before X from " + format("%g", x0));
    return;
  }
  if (yf < y0) {
    refuse_number("Y to: " + format("%g", yf) + " lies before Y from " + format("%g", y0));
    return;
  }
  // Rows and columns as the region counts them (its bottom and right one past the last). A scan
  // that stays within one row or column (a line scan has X to = X from) takes that row or column.
  // Each edge at the pixel that holds the length typed, a length on a pixel's edge taking that
  // pixel: 0.3 A over pixels of 0.1 A is pixel 3, though the quotient in binary is
  // 2.9999999999999996 (a billionth of a pixel is taken as binary noise).
  auto edge = [](double v) { return whole(std::floor(v + 1e-9)); };
  int top = std::min(edge(x0 / px), a->nx), bottom = std::min(edge(xf / px), a->nx);
  int left = std::min(edge(y0 / py), a->ny), right = std::min(edge(yf / py), a->ny);
  if (bottom <= top) {
    top = std::max(std::min(top, a->nx - 1), 0);
    bottom = top + 1;
  }
  if (right <= left) {
    left = std::max(std::min(left, a->ny - 1), 0);
    right = left + 1;
  }
  a->set_roi({left, top, right, bottom});
  Form1->archive.draw_arg1();
  a->show_roi(1);
}
