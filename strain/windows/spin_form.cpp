// SPDX-License-Identifier: GPL-3.0-or-later
// The spin window: probe, answer files, tool runs, settings files, spread series and calculators.
#include "strain/windows/spin_form.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "foundation/alloc2d.h"
#include "foundation/beam_energy.h"
#include "foundation/data_files.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "foundation/slice_numerics.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "platform/os/process.h"
#include "platform/ui/application.h"
#include "strain/spin_plates.h"
#include "strain/windows/form_fields.h"
#include "simulation/suite_run.h"

Tspinform* spinform = nullptr;


namespace {

const char* const kPlateTypes[] = {"Bxy",      "Bz",          "FT apert", "fringe1", "fring2 Axy", "Hologram", "Biprism",
                                   "dipole array", "Bz Glaser", "Bz pre2  xy", "Monopole", "M2", "Material1", "13", "14",
                                   "15",       "16",          "17",       "2nd lens"};
const int kPixelCounts[] = {1024, 2048, 4096, 8192, 16384};

// Bytes a run needs per pixel of the grid: the window's probe and its temporaries and the tool's
// spinor, step operator, plate map and fields.
constexpr double kBytesPerPixel = 100.0;

std::string formatted(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A whitespace-separated field reader over a whole file; every read fails once a field is
// missing or is not what was asked for, and the first failure is kept with its line.
class fields {
 public:
  explicit fields(const std::vector<std::string>& lines) {
    int number = 0;
    for (const std::string& line : lines) {
      number++;
      for (std::string& w : line_tokens(line)) words_.push_back({std::move(w), number});
    }
    last_line_ = number;
  }
  bool good() const { return why_.empty(); }
  // Why the file is refused, naming the line; empty while every read succeeded.
  const std::string& why() const { return why_; }
  bool at_end() const { return next_ >= words_.size(); }
  // The next word without taking it; empty at the end.
  std::string peek() const { return at_end() ? std::string() : words_[next_].text; }
  std::string word() {
    if (next_ >= words_.size()) {
      fail("is short or malformed: it ends at line " + std::to_string(last_line_) + " before all its answers");
      return {};
    }
    return words_[next_++].text;
  }
  double real() {
    const std::string w = word();
    double v = 0;
    if (good() && !read_number_token(w, v)) not_a_number(w);
    return v;
  }
  // A word that must read wholly as a finite number, kept as written.
  std::string number_word() {
    const std::string w = word();
    double v = 0;
    if (good() && !read_number_token(w, v)) not_a_number(w);
    return w;
  }
  int integer() {
    const std::string w = word();
    int v = 0;
    if (!good()) return 0;
    if (!read_number_token(w, v) || v < -1000000000 || v > 1000000000) {
      not_a_number(w);
      return 0;
    }
    return v;
  }
  // An item index of one of the window's lists, what naming the list.
  int item(const std::string& what, int least, int most) {
    const int v = integer();
    if (good() && (v < least || v > most))
      fail("line " + std::to_string(words_[next_ - 1].line) + ": " + what + " " + std::to_string(v) +
           " is not one of the window's items (" + std::to_string(least) + " to " + std::to_string(most) + ")");
    return good() ? v : 0;
  }

 private:
  struct located {
    std::string text;
    int line;
  };
  void fail(const std::string& why) {
    if (why_.empty()) why_ = why;
  }
  void not_a_number(const std::string& w) {
    fail("is short or malformed at line " + std::to_string(words_[next_ - 1].line) + " ('" + w.substr(0, 40) +
         "' is no number of the answers)");
  }
  std::vector<located> words_;
  size_t next_ = 0;
  int last_line_ = 0;
  std::string why_;
};

// A real of the answer file in the layout's format when that reads back to the value, otherwise
// in the shortest text that does: a saved file loads back every digit the window held.
std::string answer_text(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  double back = 0;
  if (read_number_token(text, back) && back == v) return text;
  return value_text(v);
}

// The stack text names plate a and the plates in use, and no other (letters a to f, one word): the
// answer file holds a block for plate 1 and for each plate in use, and it is read back, by the tools
// and by load, by the letters of the stack. False (after a message naming the stack) otherwise.
bool stack_matches_plates(const Tspinform& w) {
  const std::string stack = w.stackstring->Text();
  std::string why;
  if (stack.empty() || stack.find_first_not_of("abcdef") != std::string::npos) {
    why = "give the plates as letters a to f in one word";
  } else {
    for (int k = 1; k < 6 && why.empty(); k++) {
      const char letter = static_cast<char>('a' + k);
      const bool named = stack.find(letter) != std::string::npos, used = w.pon[k - 1]->Checked();
      const std::string box = "p" + std::to_string(k + 1) + "on";
      if (named && !used) why = std::string("plate ") + letter + " is named but " + box + " is not checked";
      if (!named && used) why = box + " is checked but plate " + letter + " is not named";
    }
  }
  if (why.empty()) return true;
  Application.message_box("stack \"" + stack + "\": " + why, "guarda", ui::mbOk);
  return false;
}

struct plate_values {
  bool read = false;
  std::string amplitude;
  double thickness = 0;
  int type = 0, order = 0;
};

struct answer_values {
  int px = 0, py = 0, spin = 0;
  double terms[4] = {};
  std::string stack;
  plate_values plates[6];
  double kev = 0, radius = 0, size = 0;
  int pixels = 0, probetype = 0, charge = 0, output = 0, every = 0;
};

}  // namespace

Tspinform::Tspinform(ui::Component* owner) : ui::Form(owner) {
  using strain_forms::button;
  using strain_forms::check;
  using strain_forms::labelled;
  SetName("spinform");
  SetCaption("f5");
  SetBounds(Left(), Top(), 892, 635);

  // Probe and beam.
  spinsel = ui::make<ui::RadioGroup>(this, this, "spinsel", 4, 8, 316, 70);  // up to the plates
  spinsel->SetCaption("spin");
  spinsel->SetColumns(3);
  for (const char* s : {"up+down (x)", "up (z)", "down (-z)", "up+i down (y)", "up-down (-x)", "up-idown (-y)"})
    spinsel->Items().Add(s);
  spinsel->SetItemIndex(1);
  rdim = labelled<ui::MaskEdit>(this, this, "rdim", "size (A)", "1e4", 8, 86, 60, 70);
  pixs = ui::make<ui::ComboBox>(this, this, "pixs", 150, 86, 80, 21);
  pixs->SetText("1024");  // before the items, so that no item is selected
  for (int n : kPixelCounts) pixs->Items().Add(std::to_string(n));
  prosel = ui::make<ui::ComboBox>(this, this, "prosel", 8, 112, 80, 21);
  prosel->SetStyle(ui::csDropDownList);
  for (const char* s : {"Guass", "l=1", "l=2", "l=-1", "l=-2"}) prosel->Items().Add(s);
  prosel->SetItemIndex(0);
  radpro = labelled(this, this, "radpro", "R", "1e3", 96, 112, 16, 60);
  probetype = ui::make<ui::ComboBox>(this, this, "probetype", 180, 112, 120, 21);
  for (const char* s : {"Laguerre Gauss", "Bessel", "Point source", "***", "***", "***", "LG sum", "line"})
    probetype->Items().Add(s);
  probetype->SetText("probetype");
  chargeQ = labelled<ui::SpinEdit>(this, this, "chargeQ", "Q", "0", 8, 138, 20, 50);
  PX = labelled<ui::MaskEdit>(this, this, "PX", "POSITION", "0", 86, 138, 60, 40);
  PY = ui::make<ui::MaskEdit>(this, this, "PY", 190, 138, 40, 21);
  PY->SetText("0");
  Ebb = labelled<ui::MaskEdit>(this, this, "Ebb", "E (KeV)", "100", 8, 164, 60, 60);
  espread = labelled(this, this, "espread", "spread", "0.7", 140, 164, 44, 40);
  auto* ev = ui::make<ui::Label>(this, this, "espread_unit", 228, 167, 20, 17);
  ev->SetCaption("eV");
  espo = labelled(this, this, "espo", "espo", "0", 8, 190, 60, 60);
  test1 = labelled(this, this, "test1", "test1", "0", 140, 190, 44, 60);

  // Terms.
  pron = check(this, this, "pron", "propagation", 8, 220, true, 150);
  lenson = check(this, this, "lenson", "diagnal interaction", 8, 242, true, 150);
  lenson2 = check(this, this, "lenson2", "diagonal term A^2", 8, 264, true, 150);
  spineff = check(this, this, "spineff", "Pauli term", 8, 286, true, 150);
  sc1 = ui::make<ui::Edit>(this, this, "sc1", 164, 218, 50, 21);
  sc2 = ui::make<ui::Edit>(this, this, "sc2", 164, 240, 50, 21);
  sc3 = ui::make<ui::Edit>(this, this, "sc3", 164, 262, 50, 21);
  sc4 = ui::make<ui::Edit>(this, this, "sc4", 164, 284, 50, 21);
  for (ui::Edit* e : {sc1, sc2, sc3, sc4}) e->SetText("1");
  stackstring = labelled(this, this, "stackstring", "stack", "a", 8, 312, 40, 120);

  // Plates: amplitude, thickness, order, type, the four switches and the in-use box.
  const int x0 = 320;
  auto* heading = ui::make<ui::Label>(this, this, "plates_heading", x0 + 400, 8, 130, 17);
  heading->SetCaption("pr  d1 d2  pa");
  const char* amplitudes[6] = {"1e-4", "0", "-1e-4", "-1e-4", "-1e-4", "-1e-4"};
  for (int k = 0; k < 6; k++) {
    const int y = 28 + 30 * k;
    const std::string n = std::to_string(k + 1);
    A[k] = labelled(this, this, "A" + n, k == 0 ? "ampli" : "", amplitudes[k], x0, y, 34, 60);
    dz[k] = labelled<ui::MaskEdit>(this, this, "dz" + n, "dz", "1e6", x0 + 100, y, 20, 60);
    QQ[k] = ui::make<ui::SpinEdit>(this, this, "QQ" + n, x0 + 186, y, 44, 21);
    TY[k] = ui::make<ui::ComboBox>(this, this, "TY" + n, x0 + 236, y, 110, 21);
    TY[k]->SetText("Bxy");  // before the items, so that no item is selected
    if (k == 1) {
      for (int r = 0; r < 2; r++)
        for (int t = 0; t < 17; t++) TY[k]->Items().Add(kPlateTypes[t]);
      TY[k]->Items().Add("17");
      TY[k]->Items().Add("2nd lens");
    } else {
      for (const char* t : kPlateTypes) TY[k]->Items().Add(t);
    }
    if (k < 5)
      for (int b = 0; b < 4; b++)
        AA[k][b] = check(this, this, "AA_" + n + "_" + std::to_string(b + 1), "", x0 + 400 + 24 * b, y + 2, true, 20);
    // The in-use box ends at the client edge.
    if (k > 0) pon[k - 1] = check(this, this, "p" + n + "on", "p" + n + "on", x0 + 500, y + 2, false, 56);
  }
  MaskEdit2 = labelled<ui::MaskEdit>(this, this, "MaskEdit2", "", "0", x0, 214, 0, 50);
  MaskEdit3 = labelled<ui::MaskEdit>(this, this, "MaskEdit3", "", "0", x0 + 56, 214, 0, 50);
  MaskEdit4 = labelled<ui::MaskEdit>(this, this, "MaskEdit4", "", "0", x0 + 112, 214, 0, 50);
  MaskEdit5 = labelled<ui::MaskEdit>(this, this, "MaskEdit5", "", "0", x0 + 168, 214, 0, 50);
  add1 = labelled(this, this, "add1", "add", "0", x0 + 236, 214, 30, 60);
  Bz1 = ui::make<ui::Edit>(this, this, "Bz1", x0, 240, 50, 21);
  Bz2 = ui::make<ui::Edit>(this, this, "Bz2", x0 + 56, 240, 50, 21);
  Bz3 = ui::make<ui::Edit>(this, this, "Bz3", x0 + 112, 240, 50, 21);
  for (ui::Edit* e : {Bz1, Bz2, Bz3}) {
    e->SetText("0");
    e->SetVisible(false);
  }

  output = ui::make<ui::RadioGroup>(this, this, "output", x0, 270, 150, 80);
  output->SetCaption("output");
  for (const char* s : {"Exit wave", "FFT", "FFT (resamp)"}) output->Items().Add(s);
  output->SetItemIndex(0);
  version = ui::make<ui::RadioGroup>(this, this, "version", x0 + 160, 270, 150, 80);
  version->SetCaption("version");
  for (const char* s : {"version2", "version3", "version 4"}) version->Items().Add(s);
  version->SetItemIndex(2);
  PWR = labelled<ui::SpinEdit>(this, this, "PWR", "sample partial every", "0", x0 + 320, 274, 130, 50);

  // Commands.
  Button2 = button(this, this, "Button2", "simula doub", 8, 350, 110);
  Button4 = button(this, this, "Button4", "spread series", 124, 350, 110);
  Button1 = button(this, this, "Button1", "Simula", 240, 350, 80);
  Button1->SetVisible(false);
  Button6 = button(this, this, "Button6", "save", 8, 384, 70);
  Button7 = button(this, this, "Button7", "load", 84, 384, 70);
  Button5 = button(this, this, "Button5", "load last", 160, 384, 80);

  // Calculators.
  auto caption = [this](const std::string& name, const std::string& text, int left, int top, int width) {
    auto* l = ui::make<ui::Label>(this, this, name, left, top, width, 17);
    l->SetCaption(text);
    return l;
  };
  const int y0 = 430;
  Button3 = button(this, this, "Button3", "Button3", 8, y0, 80);
  caption("pixel_req", "pixel  req=", 96, y0 + 4, 70);
  sugg1 = caption("sugg1", "sugg1", 170, y0 + 4, 80);
  ff1 = caption("ff1", "ff1", 256, y0 + 4, 90);
  ff2 = caption("ff2", "ff2", 350, y0 + 4, 90);
  ff1->SetVisible(false);
  ff2->SetVisible(false);
  caption("corr_label", "1-0.5*V^2/c^2=", 8, y0 + 34, 110);
  Corr = caption("Corr", "0", 120, y0 + 34, 70);
  caption("gam2_label", "(1-V^2/c^2)=", 200, y0 + 34, 100);
  gam2 = caption("gam2", "0", 300, y0 + 34, 70);
  caption("rr_label", "Range=", 8, y0 + 58, 60);
  rr = caption("rr", "rr", 70, y0 + 58, 120);
  f1 = caption("f1", "f1", 8, y0 + 86, 150);
  f2 = caption("f2", "f2", 164, y0 + 86, 150);
  f5 = caption("f5", "f5", 320, y0 + 86, 150);
  ntime = labelled(this, this, "ntime", "ntime", "1", 480, y0 + 84, 40, 40);
  Button8 = button(this, this, "Button8", "f", 570, y0 + 82, 30);
  Button9 = button(this, this, "Button9", "f", 606, y0 + 82, 30);

  aprispin = new ui::OpenDialog(this);
  aprispin->SetTitle("Open");
  aprispin->SetDefaultExt(".ans");
  aprispin->SetFilter("ans file|*.ans||*.*");
  aprispin->SetOptions(aprispin->Options() | ui::ofAllowMultiSelect | ui::ofFileMustExist);
  salvaspin = new ui::SaveDialog(this);
  salvaspin->SetTitle("Save");
  salvaspin->SetDefaultExt(".ans");
  salvaspin->SetFilter("|*.ans");
  salvaspin->SetOptions(salvaspin->Options() | ui::ofOverwritePrompt);

  // The runs write probe.tif and the answer files and start a tool, and save writes probe.tif: all
  // are refused while a program runs, before they write anything.
  for (ui::Button* run : {Button2, Button4, Button1, Button6}) run->SetRefusedDuringRuns(true);
  Button2->OnClick = ui::bind(this, &Tspinform::Button2Click);
  Button6->OnClick = ui::bind(this, &Tspinform::Button6Click);
  Button7->OnClick = ui::bind(this, &Tspinform::Button7Click);
  Button5->OnClick = ui::bind(this, &Tspinform::Button5Click);
  Button4->OnClick = ui::bind(this, &Tspinform::Button4Click);
  Button1->OnClick = ui::bind(this, &Tspinform::Button1Click);
  Button3->OnClick = ui::bind(this, &Tspinform::Button3Click);
  Button8->OnClick = ui::bind(this, &Tspinform::Button8Click);
  Button9->OnClick = ui::bind(this, &Tspinform::Button9Click);
  f1->OnClick = ui::bind(this, &Tspinform::f1Click);
  f2->OnClick = ui::bind(this, &Tspinform::f2Click);
  f5->OnClick = ui::bind(this, &Tspinform::f5Click);
  Ebb->OnChange = ui::bind(this, &Tspinform::EbbChange);
  radpro->OnChange = ui::bind(this, &Tspinform::radproChange);
  OnClose = ui::bind(this, &Tspinform::FormClose);
}

void Tspinform::FormClose(ui::Component*, ui::CloseAction&) {
  if (Form1 != nullptr) Form1->closed_spin = 1;
}

int Tspinform::check_mask(int k) const {
  int mask = 0;
  for (int b = 0; b < 4; b++)
    if (AA[k - 1][b]->Checked()) mask += 1 << b;
  return mask;
}

int Tspinform::pixel_count() const {
  const int item = pixs->ItemIndex();
  return item >= 0 && item < 5 ? kPixelCounts[item] : 1024;
}

namespace {

// The typed fields of the window, read together before a command writes or computes anything: a
// field that is refused is named by its label and the command does nothing.
struct spin_values {
  int px = 0, py = 0;
  double scale[4] = {0, 0, 0, 0};
  double amplitude[6] = {0, 0, 0, 0, 0, 0}, thickness[6] = {0, 0, 0, 0, 0, 0};
  double kev = 0, radius = 0, size = 0;
  bool in_use[6] = {true, false, false, false, false, false};  // the plates the stack runs through
};

bool read_spin_values(const Tspinform& w, spin_values& v) {
  using strain_forms::checked;
  if (!checked(w.PX, "POSITION x", -1e6, 1e6, v.px) || !checked(w.PY, "POSITION y", -1e6, 1e6, v.py)) return false;
  // Each factor sits beside its term's box.
  const ui::Control* scales[4] = {w.sc1, w.sc2, w.sc3, w.sc4};
  const char* terms[4] = {"propagation factor", "diagnal interaction factor", "diagonal term A^2 factor",
                          "Pauli term factor"};
  for (int k = 0; k < 4; k++)
    if (!checked(scales[k], terms[k], -1e6, 1e6, v.scale[k])) return false;
  // Plates 1 and 2 are always read (the single-spin run uses both); the others when in use.
  for (int k = 0; k < 6; k++) {
    if (k >= 1) v.in_use[k] = w.pon[k - 1]->Checked();
    if (k >= 2 && !v.in_use[k]) continue;
    const std::string n = std::to_string(k + 1);
    // The tool itself refuses an amplitude whose wave is no longer finite.
    if (!checked(w.A[k], ("ampli " + n).c_str(), -FLT_MAX, FLT_MAX, v.amplitude[k]) ||
        !checked(w.dz[k], ("dz " + n).c_str(), 0, 1e15, v.thickness[k]))
      return false;
  }
  return checked(w.Ebb, "E (KeV)", 1e-3, 1e5, v.kev) && checked(w.radpro, "R", 1e-6, 1e12, v.radius) &&
         checked(w.rdim, "size (A)", 1e-3, 1e12, v.size);
}

// A field read for a read-out beside it: its value, or false (the read-out is left) while it is none.
bool quiet_value(const ui::Control* c, double& value) {
  std::string why;
  return read_number(c->Text(), real_field("value"), value, why);
}

}  // namespace

bool Tspinform::make_probe(immagini& probe, bool check_profile) {
  const int profile = prosel->ItemIndex();
  if (check_profile && profile < 0) {
    Application.message_box("select probe !!!", "caution", ui::mbOk);
    return false;
  }
  spin_values values;
  if (!read_spin_values(*this, values)) return false;
  const int n = pixel_count();
  const double need = kBytesPerPixel * n * static_cast<double>(n), free = available_memory();
  if (free > 0.0 && need > free) {
    char text[200];
    std::snprintf(text, sizeof text, "%d x %d pixels need about %.1f GB, more than the %.1f GB free: choose fewer pixels",
                  n, n, need / 1e9, free / 1e9);
    Application.message_box(text, "caution", ui::mbOk);
    return false;
  }
  const double side = values.size, radius = values.radius;
  immagini grid(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) grid.re[i][j] = grid.im[i][j] = 0.0f;
  grid.set_size(side, side);
  probe = grid;
  switch (profile) {
    case 0: {
      immagini g, centred, zero(grid);
      g.gauss_fourier(grid, radius);
      centred.swap_quadrants(g);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) zero.re[i][j] = 0.0f;
      probe.complex_from(centred, zero);
      break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
      probe.laguerre_gauss(grid, radius, profile == 1 || profile == 3 ? 1.0 : 2.0);
      if (profile >= 3) probe.conjugate();
      break;
    default:
      break;
  }
  probe.set_size(side, side);
  const double norm = probe.norm2();
  // An empty probe (no profile in the single-spin run) stays empty instead of becoming NaN.
  if (norm > 0.0) probe.scale_inplace_d(1.0 / norm);
  probe.set_param(100.0f, 16);
  probe.write_t32("probe.tif");
  return true;
}

bool Tspinform::write_answers(const std::string& name, bool plate6_mask_of_row5) {
  spin_values v;
  if (!read_spin_values(*this, v)) return false;
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr) {
    Application.message_box("cannot write " + name, "guarda", ui::mbOk);
    return false;
  }
  std::fprintf(f, "%d %d\n", v.px, v.py);
  std::fprintf(f, "%d\n", spinsel->ItemIndex());
  const ui::CheckBox* terms[4] = {pron, lenson, lenson2, spineff};
  for (int k = 0; k < 4; k++)
    std::fprintf(f, "%s\n", answer_text("%e", (terms[k]->Checked() ? 1 : 0) * v.scale[k]).c_str());
  std::fprintf(f, "%s\n", stackstring->Text().c_str());
  for (ui::ComboBox* t : TY)
    if (t->ItemIndex() < 0) t->SetItemIndex(0);
  for (int k = 0; k < 6; k++) {
    if (k > 0 && !pon[k - 1]->Checked()) continue;
    const int mask = k < 5 ? check_mask(k + 1) : (plate6_mask_of_row5 ? check_mask(5) : 15);
    std::fprintf(f, "%s\n%s\n%d\n%d\n%d\n", answer_text("%lg", v.amplitude[k]).c_str(),
                 answer_text("%f", v.thickness[k]).c_str(), TY[k]->ItemIndex(), QQ[k]->Value(), mask);
  }
  std::fprintf(f, "out1.tif\n");
  std::fprintf(f, "%s\n", answer_text("%f", v.kev).c_str());
  std::fprintf(f, "%s\n", answer_text("%lg", v.radius).c_str());
  std::fprintf(f, "%s\n", answer_text("%lg", v.size).c_str());
  std::fprintf(f, "%d\n", pixel_count());
  std::fprintf(f, "%d\n", probetype->ItemIndex());
  std::fprintf(f, "%d\n", chargeQ->Value());
  std::fprintf(f, "%d\n", output->ItemIndex());
  std::fprintf(f, "%d\n", PWR->Value());
  const bool good = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !good) {
    Application.message_box("cannot write " + name, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

std::string Tspinform::tool_of_version() const {
  const int v = version->ItemIndex();
  return v == 0 ? "ombrel2" : v == 1 ? "Kandor8" : "Kandor10";
}

bool Tspinform::run_tool(const std::string& program, const std::string& answers) {
  // Asked for while another program runs (from its wait): the results named below may be its own.
  if (!os::running_program().empty()) {
    Application.message_box(program + " was not started: " + os::running_program() + " is still running",
                            "guarda", ui::mbOk);
    return false;
  }
  suite_run::remove_files({"s1_out1.tif", "s2_out1.tif"});
  const std::string path = os::sibling_tool_path(program);
  std::printf("%s<%s\n", path.c_str(), answers.c_str());
  std::fflush(stdout);
  const int status = os::run_program(path, {}, answers);
  std::string failure;
  if (status == os::run_no_program)
    failure = program + " not found in the current folder nor in DOZERU";
  else if (status < 0)
    failure = program + " could not be started";
  else if (status != 0)
    failure = program + " ended with exit status " + std::to_string(status);
  if (!failure.empty()) {
    std::printf("%s\n", failure.c_str());
    Application.message_box(failure, "guarda", ui::mbOk);
    return false;
  }
  return true;
}

namespace {

// "pwd": the current folder on the console.
void print_folder() {
  std::error_code ec;
  std::printf("%s\n", std::filesystem::current_path(ec).string().c_str());
}

// Both result components, or none (after the message of check_file).
bool read_results(immagini& s1, immagini& s2) {
  const char* names[2] = {"s1_out1.tif", "s2_out1.tif"};
  immagini* images[2] = {&s1, &s2};
  for (int k = 0; k < 2; k++) {
    const char* name = names[k];
    if (!check_file(name, 1)) return false;
    if (images[k]->read_t32(name) != 0) {
      Application.message_box(std::string("file ") + name + " cannot be read", "guarda", ui::mbOk);
      return false;
    }
  }
  return true;
}

// The tool steps each plate in slices no thicker than pixel^2 / lambda, each slice two transforms
// there and back of the two spin components: refused up front beyond the work bound, naming the
// plates and the pixels. `runs`: how many times the tool runs with these values.
bool spin_work_fits(const spin_values& v, int n, int runs) {
  double lambda = 0;
  if (!beam_wavelength(v.kev, "spin run", lambda)) return false;
  const double pixel = v.size / n, dz_max = pixel * pixel / lambda;
  double steps = 0;
  std::string plates;
  for (int k = 0; k < 6; k++) {
    if (!v.in_use[k] || !(v.thickness[k] > 0)) continue;
    steps += std::max(1.0, std::ceil(v.thickness[k] / dz_max));
    plates += (plates.empty() ? "dz " : ", dz ") + std::to_string(k + 1) + " = " + value_text(v.thickness[k]) + " A";
  }
  const double grid = static_cast<double>(n) * n;
  char value[400];
  std::snprintf(value, sizeof value, "%s on %d x %d pixels of %.4g A (%.4g steps of at most %.4g A each, %d run%s)",
                plates.c_str(), n, n, pixel, steps, dz_max, runs, runs == 1 ? "" : "s");
  return work_bound::fits(work_bound::family::transform_points, runs * steps * 8.0 * grid * std::log2(std::max(grid, 2.0)),
                          value, "transform points");
}

}  // namespace

void Tspinform::with_progress(bool (Tspinform::*run)()) {
  // Asked for while another program runs: the bar is that run's, and this one is refused before
  // it writes its probe and answer files.
  if (!os::running_program().empty()) {
    Application.message_box("the spin run was not started: " + os::running_program() + " is still running", "guarda",
                            ui::mbOk);
    return;
  }
  Form1->progress_start();
  if ((this->*run)()) {
    if (Form1->attesa1->Position() < 100) Form1->progress_step(1, 0);
  } else {
    Form1->progress_stopped();
  }
}

// "simula doub"
void Tspinform::Button2Click(ui::Component*) { with_progress(&Tspinform::run_double); }

bool Tspinform::run_double() {
  immagini probe;
  if (!stack_matches_plates(*this) || !make_probe(probe)) return false;
  {
    spin_values v;
    if (!read_spin_values(*this, v) || !spin_work_fits(v, pixel_count(), 1)) return false;
  }
  if (!write_answers("anspin2", true)) return false;
  if (!run_tool(tool_of_version(), "anspin2")) return false;
  std::printf("p1 %f\n", probe.norm2());
  print_folder();
  immagini s1, s2;
  if (!read_results(s1, s2)) return false;
  const double S1 = s1.norm2(), S2 = s2.norm2();
  Form1->archive.add_image(s1);
  std::printf("s1 %f (I=%f)\n", S1, S1 * S1);
  Form1->archive.add_image(s2);
  std::printf("s2 %f (I=%f)\n", S2, S2 * S2);
  const double total = S1 * S1 + S2 * S2;
  std::printf(" Total I =%f\n", total);
  std::printf("fractions=%f %f\n", S1 * S1 / total, S2 * S2 / total);
  return true;
}

void Tspinform::save_answers(const std::string& name) {
  immagini probe;
  if (!stack_matches_plates(*this) || !make_probe(probe)) return;
  write_answers(name, false);
}

// "save"
void Tspinform::Button6Click(ui::Component*) {
  if (!salvaspin->Execute()) return;
  save_answers(salvaspin->FileName());
}

// "load": the first of the chosen files.
void Tspinform::Button7Click(ui::Component*) {
  if (!aprispin->Execute()) return;
  const std::vector<std::string>& files = aprispin->Files();
  load_answers(files.empty() ? aprispin->FileName() : files.front());
}

// "load last": the last "anspin2" of the current folder.
void Tspinform::Button5Click(ui::Component*) { load_answers("anspin2"); }

int Tspinform::load_answers(const std::string& name, int last_plate) {
  std::vector<std::string> lines;
  if (!read_text_lines(name, lines)) {
    Application.message_box("file " + name + " not found", "guarda", ui::mbOk);
    return -1;
  }
  fields f(lines);
  answer_values v;
  v.px = f.integer();
  v.py = f.integer();
  v.spin = f.item("the spin state", 0, spinsel->Items().Count() - 1);
  for (double& t : v.terms) t = f.real();
  v.stack = f.word();
  for (int k = 0; k < last_plate && f.good(); k++) {
    if (k > 0 && v.stack.find(static_cast<char>('a' + k)) == std::string::npos) continue;
    plate_values& p = v.plates[k];
    p.amplitude = f.number_word();
    p.thickness = f.real();
    p.type = f.item("the type of plate " + std::to_string(k + 1), 0, TY[k]->Count() - 1);
    p.order = f.integer();
    f.integer();  // the mask is not applied to the switches
    p.read = true;
  }
  f.word();  // the output name
  v.kev = f.real();
  v.radius = f.real();
  v.size = f.real();
  v.pixels = f.integer();
  v.probetype = f.item("the probe type", -1, probetype->Items().Count() - 1);
  v.charge = f.integer();
  v.output = f.item("the output", 0, output->Items().Count() - 1);
  v.every = f.integer();
  if (!f.good()) {
    const std::string& why = f.why();
    Application.message_box("file " + name + (why.rfind("line ", 0) == 0 ? ", " : " ") + why + ": nothing was loaded",
                            "guarda", ui::mbOk);
    return -1;
  }
  // Words after the last answer mean the file is not of this layout (as the tools refuse it).
  if (!f.at_end()) {
    Application.message_box("file " + name + " goes on after its last answer ('" + f.peek().substr(0, 40) +
                                "'): nothing was loaded",
                            "guarda", ui::mbOk);
    return -1;
  }
  PX->SetText(std::to_string(v.px));
  PY->SetText(std::to_string(v.py));
  spinsel->SetItemIndex(v.spin);
  ui::Edit* scales[4] = {sc1, sc2, sc3, sc4};
  for (int k = 0; k < 4; k++) scales[k]->SetText(value_text(v.terms[k]));
  stackstring->SetText(v.stack);
  for (int k = 0; k < 6; k++) {
    const plate_values& p = v.plates[k];
    if (!p.read) continue;
    if (k > 0) pon[k - 1]->SetChecked(true);
    A[k]->SetText(p.amplitude);
    dz[k]->SetText(value_text(p.thickness));
    TY[k]->SetItemIndex(p.type);
    QQ[k]->SetValue(p.order);
  }
  // Every digit the file holds, so that a save after a load writes the same set-up.
  Ebb->SetText(value_text(v.kev));
  radpro->SetText(value_text(v.radius));
  rdim->SetText(value_text(v.size));
  int item = -1;
  for (int k = 0; k < 5; k++)
    if (kPixelCounts[k] == v.pixels) item = k;
  pixs->SetItemIndex(item);
  probetype->SetItemIndex(v.probetype);
  chargeQ->SetValue(v.charge);
  output->SetItemIndex(v.output);
  PWR->SetValue(v.every);
  for (int k = 0; k < 5; k++)
    if (TY[k]->ItemIndex() < 0) TY[k]->SetItemIndex(0);
  return 0;
}

// ---------------------------------------------------------------- spread series

std::string Tspinform::spread_answers(double m) {
  spin_values v;
  if (!read_spin_values(*this, v)) return "";
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = ::open_memstream(&buffer, &size);
  if (f == nullptr) return "";
  std::fprintf(f, "%d\n", spinsel->ItemIndex());
  std::fprintf(f, "%f\n", (pron->Checked() ? 1 : 0) * v.scale[0]);
  // The relative energy offset with every digit: a spread of 0.05 eV at 300 keV is 1.667e-7, which
  // six decimals would write as 0.
  std::fprintf(f, "%s\n", value_text(m).c_str());
  std::fprintf(f, "%f\n", (lenson2->Checked() ? 1 : 0) * v.scale[2]);
  std::fprintf(f, "%f\n", (spineff->Checked() ? 1 : 0) * v.scale[3]);
  std::fprintf(f, "%s\n", stackstring->Text().c_str());
  for (int k = 0; k < 3; k++) {
    if (k > 0 && !pon[k - 1]->Checked()) continue;
    if (TY[k]->ItemIndex() < 0) TY[k]->SetItemIndex(0);
    std::fprintf(f, "%lg\n%f\n%d\n%d\n", v.amplitude[k], v.thickness[k], TY[k]->ItemIndex(), QQ[k]->Value());
  }
  std::fprintf(f, "out1.tif\n");
  std::fprintf(f, "%f\n", v.kev);
  std::fprintf(f, "%lg\n%lg\n", v.radius, v.size);
  std::fprintf(f, "%d\n", pixel_count());
  std::fprintf(f, "%d\n", prosel->ItemIndex());
  // The series sums far-field intensities that it transforms itself: it asks for the exit wave
  // (output 0) whatever "output" shows, as a far field transformed again is the probe in real space.
  std::fprintf(f, "%d\n", 0);
  const bool good = std::ferror(f) == 0;
  const bool closed = std::fclose(f) == 0;
  std::string text = good && closed && buffer != nullptr ? std::string(buffer, size) : std::string();
  std::free(buffer);
  return text;
}

// "spread series": five steps at -2h, -h, 0, h and 2h, intensities averaged with Gaussian weights
// exp(-m^2 / h^2); the set is symmetric about the nominal energy, as the spread it samples. The
// progress bar moves by a fifth at each step.
void Tspinform::Button4Click(ui::Component*) { with_progress(&Tspinform::run_spread_series); }

bool Tspinform::run_spread_series() {
  // The lowest step runs at E (1 - 2h): the spread must leave it a positive energy.
  double E = 0, spread = 0;
  if (!strain_forms::checked(Ebb, "E (KeV)", 1e-3, 1e5, E)) return false;
  if (!strain_forms::checked(espread, "spread", 0, E * 1000.0 * 0.49, spread)) return false;
  const double h = spread / (E * 1000.0);
  // The probe, the tool and the answers of every step are taken from the window before the first
  // run: what is changed in the window while a step runs applies to the next series.
  immagini probe;
  if (!make_probe(probe)) return false;
  {
    spin_values v;
    if (!read_spin_values(*this, v) || !spin_work_fits(v, pixel_count(), 5)) return false;
  }
  const std::string tool = tool_of_version();
  std::vector<std::string> answers;
  for (int k = -2; k <= 2; k++) {
    answers.push_back(spread_answers(k * h));
    if (answers.back().empty()) {
      Application.message_box("cannot write anspin2", "guarda", ui::mbOk);
      return false;
    }
  }
  std::vector<immagini> probes;
  immagini sum1, sum2;
  double weights = 0.0;
  for (int k = -2; k <= 2; k++) {
    const double m = k * h;
    // A failed step ends the series with nothing added: earlier results would be stale.
    std::FILE* f = std::fopen("anspin2", "w");
    const std::string& text = answers[static_cast<size_t>(k + 2)];
    bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr) written = std::fclose(f) == 0 && written;
    if (!written) {
      Application.message_box("cannot write anspin2", "guarda", ui::mbOk);
      return false;
    }
    if (!run_tool(tool, "anspin2")) return false;
    std::printf("p1 %f\n", probe.norm2());
    probes.push_back(probe);
    immagini s1, s2;
    if (!read_results(s1, s2)) return false;
    s1.fft_own_inplace_plus();
    s2.fft_own_inplace_plus();
    immagini i1, i2;
    i1.square(s1);
    i2.square(s2);
    const double w = h != 0.0 ? std::exp(-m * m / (h * h)) : 1.0;
    weights += w;
    if (k == -2) {
      sum1 = i1.scaled(w);
      sum2 = i2.scaled(w);
    } else {
      sum1.add_inplace(i1.scaled(w));
      sum2.add_inplace(i2.scaled(w));
    }
    Form1->progress_step(k + 3, 4);
  }
  sum1.div_constant(static_cast<float>(weights));
  sum2.div_constant(static_cast<float>(weights));
  for (immagini& p : probes) Form1->archive.add_image(p);
  Form1->archive.add_image(sum1);
  Form1->archive.add_image(sum2);
  return true;
}

// ---------------------------------------------------------------- single-spin run

// "Simula" (hidden): plates 1 and 2 as map and field files, then talmour1 with "anspin". The probe,
// the plates and their fields are appended with the spin components once the tool has run: a run
// that fails adds nothing.
void Tspinform::Button1Click(ui::Component*) { with_progress(&Tspinform::run_single_spin); }

bool Tspinform::run_single_spin() {
  spin_values v;
  if (!read_spin_values(*this, v)) return false;
  immagini probe;
  if (!make_probe(probe, false)) return false;
  std::vector<immagini> inputs{probe};
  immagini plate;
  for (int k = 0; k < 2; k++) {
    const int order = QQ[k]->Value();
    if (order >= 0 && order <= 2) spin_plates::plate_map(plate, probe, order, v.radius, v.amplitude[k]);
    plate.set_param(static_cast<float>(v.thickness[k]), 7);
    const std::string name = "pot" + std::to_string(k + 1) + ".tif";
    immagini field;
    spin_plates::field_image(field, plate);
    plate.write_t32(name.c_str());
    field.write_t32(("X_" + name).c_str());
    inputs.push_back(plate);
    inputs.push_back(field);
  }
  std::FILE* f = std::fopen("anspin", "w");
  if (f == nullptr) {
    Application.message_box("cannot write anspin", "guarda", ui::mbOk);
    return false;
  }
  std::fprintf(f, "%d\n%d\n", spinsel->ItemIndex(), pron->Checked() ? 1 : 0);
  std::fprintf(f, "%d\n", spineff->Checked() ? (lenson->Checked() ? 1 : 0) : -1);
  std::fprintf(f, "%s\npot1.tif\n", stackstring->Text().c_str());
  if (pon[0]->Checked()) std::fprintf(f, "pot2.tif\n");
  std::fprintf(f, "out1.tif\nprobe.tif\n0 0\n");
  const bool good = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !good) {
    Application.message_box("cannot write anspin", "guarda", ui::mbOk);
    return false;
  }
  if (!run_tool("talmour1", "anspin")) return false;
  std::printf("p1 %f\n", probe.norm2());
  if (!check_file("s1_out1.tif", 1)) return false;
  immagini s1, s2;
  if (s1.read_t32("s1_out1.tif") != 0) {
    Application.message_box("file s1_out1.tif cannot be read", "guarda", ui::mbOk);
    return false;
  }
  // The second component is optional (a single spin state writes none).
  const bool second = check_file("s2_out1.tif", 1) && s2.read_t32("s2_out1.tif") == 0;
  for (immagini& image : inputs) Form1->archive.add_image(image);
  const double S1 = s1.norm2();
  Form1->archive.add_image(s1);
  std::printf("s1 %f\n", S1);
  double S2 = 0.0;
  if (second) {
    S2 = s2.norm2();
    Form1->archive.add_image(s2);
    std::printf("s2 %f\n", S2);
  }
  std::printf(" norm2 =%f\n", S1 * S1 + S2 * S2);
  return true;
}

// ---------------------------------------------------------------- calculators

namespace {
// Physical constants (SI), and the electron's rest energy in keV as the wavelength takes it.
constexpr double kCharge = 1.602176634e-19, kMass = 9.1093837015e-31, kHbar = 1.054571817e-34,
                 kLight = 299792458.0, kRestEnergy = 510.99906;
// Lorentz factor of an electron of kinetic energy E keV.
double lorentz(double kev) { return 1.0 + kev / kRestEnergy; }
// Its momentum gamma m v in kg m/s, with v = c sqrt(1 - 1 / gamma^2).
double momentum(double kev) {
  const double g = lorentz(kev);
  return g * kMass * kLight * std::sqrt(std::max(0.0, 1.0 - 1.0 / (g * g)));
}
}  // namespace

// The energy factors and the range follow the energy and the radius typed; a field that is no
// number (or an energy that is not positive) shows "-" where its read-outs stand.
void Tspinform::EbbChange(ui::Component*) {
  double E = 0;
  if (!quiet_value(Ebb, E) || !(E > 0)) {
    Corr->SetCaption("-");
    gam2->SetCaption("-");
  } else {
    // 1 / gamma^2 = 1 - V^2 / c^2.
    const double x = lorentz(E);
    Corr->SetCaption(formatted("%5.4f", 0.5 / (x * x) + 0.5));
    gam2->SetCaption(formatted("%5.4f", 1.0 / (x * x)));
  }
  radproChange(nullptr);
}

void Tspinform::radproChange(ui::Component*) {
  double r = 0, E = 0;
  if (!quiet_value(radpro, r) || !quiet_value(Ebb, E) || !(E > 0)) {
    rr->SetCaption("-");
    return;
  }
  rr->SetCaption(formatted("%5.4e", r * r / wavelength(E)));
}

// "Button3": suggested pixel count and the plate figures.
void Tspinform::Button3Click(ui::Component*) {
  spin_values v;
  if (!read_spin_values(*this, v)) return;
  const double R = v.size * 0.5 * 1e-10, r = v.radius * 0.5 * 1e-10, a = v.amplitude[0];
  const double L = v.thickness[0] * 1e-10;
  const double Bmax = a / r * R;
  const double limit = R * L * Bmax * kCharge / kHbar * (1.0 / std::numbers::pi);
  std::printf("Bmax=%f limit=%f\n", Bmax, limit);
  sugg1->SetCaption(std::to_string(static_cast<long long>(std::trunc(limit))));
  // The electron's momentum at the energy typed (its mass times its speed, relativistic).
  const double p = momentum(v.kev);
  const double P1 = a * a * kCharge / (8.0 * p) * L;
  ff1->SetCaption(P1 != 0.0 ? formatted("%5.4e", 1.0 / P1) : "0");
  const double a2 = v.amplitude[1], L2 = v.thickness[1] * 1e-10;
  const double P2 = a2 * a2 * kCharge / (8.0 * p) * L2;
  ff2->SetCaption(P2 != 0.0 ? formatted("%5.4e", 1.0 / P2) : "0");
}

void Tspinform::lens_figures(int plate, double repeats, double c, ui::Label* target) {
  // In double precision: L^2 A^2 e^2 is about 1e-62 and underflows single precision to 0.
  double E = 0, amplitude = 0, thickness = 0;
  if (!strain_forms::checked(Ebb, "E (KeV)", 1e-3, 1e5, E) ||
      !strain_forms::checked(A[plate], ("ampli " + std::to_string(plate + 1)).c_str(), -1e12, 1e12, amplitude) ||
      !strain_forms::checked(dz[plate], ("dz " + std::to_string(plate + 1)).c_str(), 0, 1e15, thickness))
    return;
  const double length = thickness * repeats * 1e-10;
  const double e = kCharge, m = kMass;
  const double g = 1.0 + E * 0.5 / kRestEnergy;
  const double U = E * 1000.0 * e;
  const double K2 = length * length * amplitude * amplitude * e * e * 0.125 / m / U / g;
  const double d = std::sqrt(K2 + 1.0);
  const double f = length / std::sin(std::numbers::pi / d), z = length / std::tan(c / d);
  char text[64];
  std::snprintf(text, sizeof text, "K2=%5.4g ", K2);
  target->SetCaption(text);
  std::printf("K2=%5.4g f=%5.4g z=%5.4g\n", K2, f, z);
}

void Tspinform::f1Click(ui::Component*) { lens_figures(0, 1.0, std::numbers::pi / 2, f1); }
void Tspinform::f2Click(ui::Component*) { lens_figures(1, 1.0, std::numbers::pi, f2); }
void Tspinform::f5Click(ui::Component*) { lens_figures(4, 1.0, std::numbers::pi, f5); }

// The plate repeated ntime times, a quarter or a half of it by the plate's QQ.
void Tspinform::Button8Click(ui::Component*) {
  double repeats = 0;
  if (!strain_forms::checked(ntime, "ntime", 0, 1e9, repeats)) return;
  lens_figures(1, repeats * (QQ[1]->Value() == -1 ? 0.25 : 0.5), std::numbers::pi, f2);
}

void Tspinform::Button9Click(ui::Component*) {
  double repeats = 0;
  if (!strain_forms::checked(ntime, "ntime", 0, 1e9, repeats)) return;
  lens_figures(4, repeats * (QQ[4]->Value() == -1 ? 0.25 : 0.5), std::numbers::pi, f5);
}
