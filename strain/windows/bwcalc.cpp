// SPDX-License-Identifier: GPL-3.0-or-later
// The Bloch-wave window.
#include "strain/windows/bwcalc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/alloc2d.h"
#include "foundation/data_files.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "platform/ui/menu_guard.h"
#include "profile/profili.h"
#include "sample/windows/spacing_man.h"
#include "strain/bloch_wave.h"
#include "strain/windows/form_fields.h"

TBWcalc* BWcalc = nullptr;

namespace {

void say(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

// The Bloch-wave tool solves at most this many beams; every run holds two N x N tables of doubles,
// so a larger count is refused before anything is allocated.
constexpr int kMaxBeams = 4000;

// The beam count of the "beams" field, or 0 after a message when it is not a whole number from 1
// to kMaxBeams ("1e9" and "1.9" are not read as 1).
int beam_count(const ui::Control* field) {
  int v = 0;
  return strain_forms::checked(field, "beams", 1, kMaxBeams, v) ? v : 0;
}

// The zone axis [u v w] of the three fields, each a whole number; a field that is no number is
// refused (it does not run [0 0 1] for "abc 0 1"), and so is the zone 0 0 0.
bool zone_fields(const TBWcalc& w, int& u, int& v, int& t) {
  int z[3] = {0, 0, 0};
  const ui::Control* fields[3] = {w.ZA1, w.ZA2, w.ZA3};
  for (int k = 0; k < 3; k++)
    if (!strain_forms::checked(fields[k], "Zone Axis", -1000, 1000, z[k])) return false;
  u = z[0];
  v = z[1];
  t = z[2];
  if (u == 0 && v == 0 && t == 0) {
    say("the zone axis 0 0 0 is no direction; nothing was run");
    return false;
  }
  return true;
}

// Three finite numbers of at most limit in magnitude.
bool point_fields(const ui::Control* a, const ui::Control* b, const ui::Control* c, const char* label, double limit,
                  float out[3]) {
  double v[3] = {0, 0, 0};
  if (!strain_forms::checked(a, label, -limit, limit, v[0]) || !strain_forms::checked(b, label, -limit, limit, v[1]) ||
      !strain_forms::checked(c, label, -limit, limit, v[2]))
    return false;
  for (int k = 0; k < 3; k++) out[k] = static_cast<float>(v[k]);
  return true;
}

std::string num6(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%5.6f", v);
  return b;
}

ui::Edit* edit(TBWcalc* f, const char* name, const char* text, int left, int top, int width = 50) {
  ui::Edit* e = ui::make<ui::Edit>(f, f, name, left, top, width, 21);
  e->SetText(text);
  return e;
}

ui::Label* label(TBWcalc* f, const char* name, const char* caption, int left, int top) {
  ui::Label* l = ui::make<ui::Label>(f, f, name, left, top, 64, 16);
  l->SetCaption(caption);
  return l;
}

ui::Button* button(TBWcalc* f, const char* name, const char* caption, int left, int top) {
  ui::Button* b = ui::make<ui::Button>(f, f, name, left, top, 75, 25);
  b->SetCaption(caption);
  return b;
}

const char* kWaveFile = "1xx000.wav";

}  // namespace

TBWcalc::TBWcalc(ui::Component* owner) : ui::Form(owner) {
  SetName("BWcalc");
  SetCaption("BWcalc");
  SetBounds(Left(), Top(), 695, 584);
  Label1 = label(this, "Label1", "Zone Axis", 16, 12);
  ZA1 = edit(this, "ZA1", "1", 16, 30);
  ZA2 = edit(this, "ZA2", "0", 72, 30);
  ZA3 = edit(this, "ZA3", "0", 128, 30);
  Label2 = label(this, "Label2", "CLC", 200, 12);
  CLC1 = edit(this, "CLC1", "0", 200, 30);
  CLC2 = edit(this, "CLC2", "0", 256, 30);
  CLC3 = edit(this, "CLC3", "0", 312, 30);
  Label3 = label(this, "Label3", "beams", 384, 12);
  Nbeams = edit(this, "Nbeams", "100", 384, 30);
  Label4 = label(this, "Label4", "Max h,k,l", 456, 12);
  Mhkl1 = edit(this, "Mhkl1", "9", 456, 30, 40);
  Mhkl2 = edit(this, "Mhkl2", "9", 502, 30, 40);
  Mhkl3 = edit(this, "Mhkl3", "9", 548, 30, 40);
  Button1 = button(this, "Button1", "TEM", 16, 64);
  Button2 = button(this, "Button2", "STEM", 100, 64);
  Button5 = button(this, "Button5", "STEM at", 184, 64);
  co0 = edit(this, "co0", "0.0", 268, 66);
  co1 = edit(this, "co1", "0.0", 324, 66);
  co2 = edit(this, "co2", "0.0", 380, 66);
  Button3 = button(this, "Button3", "Load", 456, 64);
  Button4 = button(this, "Button4", "Save", 540, 64);
  BW_list = ui::make<ui::StringGrid>(this, this, "BW_list", 16, 100, 655, 440);
  BW_list->SetColCount(5);
  BW_list->SetRowCount(2);
  BW_list->SetFixedCols(0);
  BW_list->SetFixedRows(1);
  const int widths[5] = {45, 109, 107, 101, 103};
  for (int c = 0; c < 5; ++c) BW_list->SetColWidths(c, widths[c]);
  BW_list->SetOptions(BW_list->Options() | ui::goRowSelect);
  BW_list->SetRowDelimited(0, "Index Eigenvalue Excitation Excitation(R) Excitation(I)");
  OpenBW = new ui::OpenDialog(this);
  OpenBW->SetFilter("bws|*.bws|all|*.*");
  SaveBW = new ui::SaveDialog(this);
  SaveBW->SetDefaultExt("bws");
  SaveBW->SetFilter("bws|*.bws|all|*.*");

  // The TEM and STEM runs and a wave (double click on the table) write the tools' input files and
  // start them; Load replaces the set a STEM run fills. All are refused while a program runs, before
  // they write anything, and the runs hold the main window's settings they read (run_settings.h).
  for (ui::Button* run : {Button1, Button2, Button3}) run->SetRefusedDuringRuns(true);
  Button1->OnClick = [this](ui::Component* s) {
    run_settings::command hold(Form1->run_state);
    Button1Click(s);
  };
  Button2->OnClick = [this](ui::Component* s) {
    run_settings::command hold(Form1->run_state);
    Button2Click(s);
  };
  Button3->OnClick = ui::bind(this, &TBWcalc::Button3Click);
  Button4->OnClick = ui::bind(this, &TBWcalc::Button4Click);
  Button5->OnClick = ui::bind(this, &TBWcalc::Button5Click);
  BW_list->OnSelectCell = [this](ui::Component* s, int c, int r, bool& can) { BW_listSelectCell(s, c, r, can); };
  BW_list->OnDblClick = [this](ui::Component* s) {
    if (!ui::may_start_now(Caption() + " > " + BW_list->Name() + " (double click)")) return;
    run_settings::command hold(Form1->run_state);
    BW_listDblClick(s);
  };
  OnClose = [this](ui::Component* s, ui::CloseAction& a) { FormClose(s, a); };
  OnDestroy = ui::bind(this, &TBWcalc::FormDestroy);
}

// TEM: zone, Laue-circle centre and beam count checked before anything runs; the table only after
// a good run.
void TBWcalc::Button1Click(ui::Component*) {
  blochw& run = bloch_run();
  int u = 0, v = 0, w = 0;
  float clc[3];
  if (!zone_fields(*this, u, v, w) || !point_fields(CLC1, CLC2, CLC3, "CLC", 100, clc)) return;
  const int beams = beam_count(Nbeams);
  if (beams < 1) return;
  // The Max h,k,l limits are checked but not passed on: nolt1 and nolt2 take the Nbeams shortest
  // reflections, so there are no index limits to set.
  int limits[3] = {0, 0, 0};
  const ui::Control* limit_fields[3] = {Mhkl1, Mhkl2, Mhkl3};
  for (int k = 0; k < 3; k++)
    if (!strain_forms::checked(limit_fields[k], "Max h,k,l", 0, 1000, limits[k])) return;
  run.set_zone(u, v, w);
  run.set_clc(clc[0], clc[1], clc[2]);
  run.reserve_beams(beams);
  if (run.run(Form1->crystal_cell, Form1->param_table) != 0) return;
  const int n = run.get_beams();
  table_is_stem = false;
  BW_list->SetRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    BW_list->SetCells(0, i + 1, std::to_string(i));
    BW_list->SetCells(1, i + 1, num6(run.eigenvalue[k]));
    BW_list->SetCells(2, i + 1, num6(run.excitation[3 * k + 2]));
    BW_list->SetCells(3, i + 1, num6(run.excitation[3 * k]));
    BW_list->SetCells(4, i + 1, num6(run.excitation[3 * k + 1]));
  }
}

// STEM: the zone and beam count checked first; one run per point of the probe arg1. The set is
// made apart and replaces the one held only when every point ran: a refused or failed run leaves
// the set held, and the table showing it, as they were.
void TBWcalc::Button2Click(ui::Component*) {
  int u = 0, v = 0, w = 0;
  if (!zone_fields(*this, u, v, w)) return;
  const int n = beam_count(Nbeams);
  if (n < 1) return;
  // The zone's reflections are sorted and the forbidden ones dropped by their structure factors:
  // without the scattering table every factor would be -1 and every list alike.
  if (!scattering_table_ready()) return;
  blochstem made;
  immagini probe_copy;
  copy_immagini(probe_copy, Form1->archive.get_arg(1));
  made.set_probe(probe_copy);
  if (made.set_zone(u, v, w, Form1->crystal_cell) != 0) {
    say("the zone has fewer than two independent reflections: no Bloch-wave STEM set; the set held is kept");
    return;
  }
  // Each point holds two n x n tables of doubles: the set must fit in half the free memory.
  const double bytes = static_cast<double>(made.point_count) * (16.0 * n * n + 100.0 * n);
  if (const double free = available_memory(); free > 0 && bytes > 0.5 * free) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "%d probe points of %d beams need %.0f MB: more than the memory free; use fewer beams or a "
                  "smaller probe", made.point_count, n, bytes / 1048576.0);
    say(message);
    return;
  }
  // Each point solves the eigenproblem of the beams (no fewer than 9 beams' worth of work).
  {
    const double beams = std::max(n, 9);
    char value[160];
    std::snprintf(value, sizeof value, "%d probe points (pixels of arg1, %d x %d) of %d beams", made.point_count,
                  probe_copy.nx, probe_copy.ny, n);
    if (!work_bound::fits(work_bound::family::bloch_beams, made.point_count * beams * beams * beams, value,
                          "beam-cubes of Bloch-wave solutions"))
      return;
  }
  made.set_beams(n);
  if (made.point_count < 1) {
    say("no Bloch-wave STEM set: the probe has no point above 1e-6 of its peak; the set held is kept");
    return;
  }
  if (made.run_points(Form1->crystal_cell, Form1->param_table) != 0) return;
  made.sum_excitations();
  bloch_stem() = std::move(made);
  fill_stem_table();
}

bool TBWcalc::fill_stem_table() {
  blochstem& set = bloch_stem();
  if (!set.usable()) return false;
  const blochw& first = set.points[0];
  const int n = first.beams;
  table_is_stem = true;
  BW_list->SetRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double re = k < set.sums.size() / 2 ? set.sums[2 * k] : 0, im = k < set.sums.size() / 2 ? set.sums[2 * k + 1] : 0;
    BW_list->SetCells(0, i + 1, std::to_string(i));
    BW_list->SetCells(1, i + 1, num6(first.eigenvalue[k]));
    // The mean over the probe points, as its real and imaginary parts.
    BW_list->SetCells(2, i + 1, num6(std::sqrt(re * re + im * im) / set.point_count));
    BW_list->SetCells(3, i + 1, num6(re / set.point_count));
    BW_list->SetCells(4, i + 1, num6(im / set.point_count));
  }
  return true;
}

void TBWcalc::Button3Click(ui::Component*) {
  if (!OpenBW->Execute()) return;
  const std::string path = OpenBW->Files().empty() ? OpenBW->FileName() : OpenBW->Files().front();
  blochstem& set = bloch_stem();
  if (set.load(path.c_str()) != 0) return;
  set.sum_excitations();
  fill_stem_table();
}

void TBWcalc::Button4Click(ui::Component*) {
  if (!bloch_stem().usable()) return;
  if (!SaveBW->Execute()) return;
  const std::string path = SaveBW->Files().empty() ? SaveBW->FileName() : SaveBW->Files().front();
  bloch_stem().save(path.c_str());
}

void TBWcalc::Button5Click(ui::Component*) {
  profili spectrum;
  float at[3];
  if (!point_fields(co0, co1, co2, "position", 1e6, at)) return;
  if (bloch_stem().spectrum_at(spectrum, at[0], at[1], at[2], Form1->crystal_cell) != 0) return;
  Form1->profiles.add(spectrum);
}

void TBWcalc::BW_listSelectCell(ui::Component*, int, int ARow, bool&) { selected_row = ARow; }

bool TBWcalc::write_wave_input() { return write_bloch_wave_input(selected_row); }

// The wave of the selected Bloch wave, from the last result file; the heading row does nothing.
void TBWcalc::BW_listDblClick(ui::Component*) {
  if (selected_row < 1 || selected_row >= BW_list->RowCount()) return;
  // The excitation the list shows (written there by a run or a load); one that is no number is none.
  float shown = 0;
  std::string why;
  if (!read_number(BW_list->Cells(2, selected_row), float_field("Excitation"), shown, why)) shown = 0;
  // The tool draws the wave of the last run's listing. A row of the STEM set is a Bloch wave of its
  // point 0: that point is run again, so that the listing is its own and not the last probe
  // point's or a TEM run's, and the wave is excited when it is excited at that point.
  if (table_is_stem) {
    const blochstem& set = bloch_stem();
    if (!set.usable()) {
      say("no Bloch-wave STEM set: nothing was drawn");
      return;
    }
    blochw point = set.points[0];
    if (point.run(Form1->crystal_cell, Form1->param_table) != 0) return;
    const size_t k = static_cast<size_t>(selected_row - 1);
    shown = 3 * k + 2 < point.excitation.size() ? static_cast<float>(std::fabs(point.excitation[3 * k + 2])) : 0.0f;
  }
  remove_tool_file(kWaveFile);
  if (!write_wave_input()) {
    say("input3.inp cannot be written");
    return;
  }
  if (!run_bloch_tool("nolt2", "input3.inp", nullptr)) return;
  if (!(shown > 1e-7f)) {
    say("Bloch Wave not excited");
    return;
  }
  if (!check_file(kWaveFile, 1)) return;
  immagini wave;
  if (wave.read_ems2(kWaveFile) != 0) return;
  // The file holds the wave's beam amplitudes (reciprocal space) and the real-space field the reader
  // took as the extent: the beams are 1 / field apart, and the transform is the real-space wave.
  wave.size_x = wave.nx / wave.size_x;
  wave.size_y = wave.ny / wave.size_y;
  std::snprintf(wave.unit_x, sizeof wave.unit_x, "1/A");
  std::snprintf(wave.unit_y, sizeof wave.unit_y, "1/A");
  wave.fft_own_inplace_plus();
  wave.toggle_log();
  Form1->archive.add_image(wave);
  remove_tool_file(kWaveFile);
}

void TBWcalc::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_bloch = 1; }

// The files of the tools that a run leaves: the listing and the crystal file.
void TBWcalc::FormDestroy(ui::Component*) {
  remove_tool_file("proj.lst");
  remove_tool_file("BWCcel.ug");
}
