// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch waves from the main window: Windows > BWcalc, and Sim_driver > Bloch, whose two commands
// run the Bloch-wave tools on a fixed gallium arsenide crystal along [0 0 1].
#include <cmath>
#include <cstdio>

#include "foundation/data_files.h"
#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/tool_window.h"
#include "strain/bloch_wave.h"
#include "strain/windows/bwcalc.h"

namespace {
// Writes text as a file of the current folder; false (after a message) when that fails.
bool write_answers(const char* name, const std::string& text) {
  std::FILE* f = std::fopen(name, "w");
  bool good = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr) good = std::fclose(f) == 0 && good;
  if (!good) Application.message_box(std::string(name) + " cannot be written", "guarda", ui::mbOk);
  return good;
}
}  // namespace

std::vector<ui::MenuRow> TForm1::bloch_menu_rows() {
  return {{"Read11", "Read1", ui::bind(this, &TForm1::Read11Click)},
          {"plotwave1", "plot BW", ui::bind(this, &TForm1::plotwave1Click)}};
}

// Windows > BWcalc
void TForm1::BWcalc1Click(ui::Component*) { open_tool_window(BWcalc, closed_bloch); }

bool TForm1::write_gaas_input() {
  return write_answers("input.inp", "proj\nGaAs\n7\n0.565\n216\nGa,0,0,0,0.005,1\nAs,0.25,0.25,0.25,0.005,1\n*\n300\n7,7,7\n");
}

bool TForm1::write_gaas_run_input() { return write_answers("input2.inp", "proj\nGaAs\n300,0\n0,0,1\n0,0,0\n54\n*\n"); }

bool TForm1::write_gaas_wave_input(int a, int b) {
  char text[200];
  std::snprintf(text, sizeof text, "proj/w\nGaAs\n300,0\n0,0,1\n5,1,0\n500\ny\n128,128\n10\n%d\n%d\n*\n*\n*\n", a, b);
  return write_answers("input2.inp", text);
}

// Sim_driver > Bloch > Read1: the tools' files of the fixed crystal; nothing is read back.
void TForm1::Read11Click(ui::Component*) {
  remove_tool_file("nolt2000.blo");
  if (!write_gaas_input() || !run_bloch_tool("nolt1", "input.inp", nullptr)) return;
  if (!write_gaas_run_input()) return;
  run_bloch_tool("nolt2", "input2.inp", nullptr);
}

// Sim_driver > Bloch > plot BW: the wave of one Bloch wave (0: the total wave) at a depth.
void TForm1::plotwave1Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption(" K polar ");
  quest_form->answer1->SetText("1");
  quest_form->answer2->SetText("0");
  if (quest_form->ShowModal() != ui::mrOk) return;
  // The fixed run asks the tool for 500 beams: the wave is 0 (the total wave) to 500, and the
  // depth a whole number of nanometres the tool accepts.
  int a = 0, b = 0;
  if (!take_number(quest_form->answer1->Text(), integer_field("K polar", 0, 500), a) ||
      !take_number(quest_form->answer2->Text(), integer_field("depth (nm)", 0, 1000000), b))
    return;
  const std::string name = bloch_wave_file_name(a);
  remove_tool_file("nolt2000.blo");
  remove_tool_file(name);
  if (!write_gaas_input() || !run_bloch_tool("nolt1", "input.inp", nullptr)) return;
  if (!write_gaas_wave_input(a, b) || !run_bloch_tool("nolt2", "input2.inp", nullptr)) return;
  if (!check_file(name.c_str(), 1)) return;
  // The tool writes this wave in real space (its beams summed at the depth): it is shown as read.
  immagini wave;
  if (wave.read_ems(name.c_str()) != 0) return;
  archive.add_image(wave);
  refresh_plot();
}
