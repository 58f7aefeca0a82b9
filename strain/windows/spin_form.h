// SPDX-License-Identifier: GPL-3.0-or-later
// The spin window: spin-polarised propagation of a probe through up to six field plates with the
// spin tools. It writes the probe "probe.tif" and the answer file "anspin2" (or "anspin" for the
// single-spin run), runs the chosen tool with the answer file on its standard input, and reads
// the two spin components "s1_out1.tif" and "s2_out1.tif" back into the archive. Settings are
// saved to and loaded from ".ans" files of the answer layout. It also runs an energy-spread series
// and carries small calculators for the plates.
#pragma once

#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/ui/controls.h"

class Tspinform : public ui::Form {
 public:
  explicit Tspinform(ui::Component* owner);

  ui::RadioGroup* spinsel;
  ui::MaskEdit* rdim;
  ui::ComboBox* pixs;
  ui::ComboBox* prosel;
  ui::Edit* radpro;
  ui::ComboBox* probetype;
  ui::SpinEdit* chargeQ;
  ui::MaskEdit *PX, *PY;
  ui::MaskEdit* Ebb;
  ui::Edit* stackstring;
  ui::CheckBox *pron, *lenson, *lenson2, *spineff;
  ui::Edit *sc1, *sc2, *sc3, *sc4;
  ui::Edit* A[6];        // A1 .. A6
  ui::MaskEdit* dz[6];   // dz1 .. dz6
  ui::SpinEdit* QQ[6];   // QQ1 .. QQ6
  ui::ComboBox* TY[6];   // TY1 .. TY6
  ui::CheckBox* AA[5][4];  // AA_k_1 .. AA_k_4 of plates 1 to 5
  ui::CheckBox* pon[5];    // p2on .. p6on (index 0 is plate 2)
  ui::RadioGroup* output;
  ui::RadioGroup* version;
  ui::SpinEdit* PWR;
  ui::Button *Button2, *Button6, *Button7, *Button5;
  ui::OpenDialog* aprispin;
  ui::SaveDialog* salvaspin;

  // Energy-spread series, single-spin run and calculators.
  ui::Edit* espread;
  ui::Edit* ntime;
  ui::Button *Button4, *Button1, *Button3, *Button8, *Button9;
  ui::Label *sugg1, *ff1, *ff2, *Corr, *gam2, *rr, *f1, *f2, *f5;

  // Shown; nothing reads them.
  ui::Edit *espo, *test1, *Bz1, *Bz2, *Bz3, *add1;
  ui::MaskEdit *MaskEdit2, *MaskEdit3, *MaskEdit4, *MaskEdit5;

  void Button2Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button7Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button4Click(ui::Component* Sender);
  void Button1Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void f1Click(ui::Component* Sender);
  void f2Click(ui::Component* Sender);
  void f5Click(ui::Component* Sender);
  void EbbChange(ui::Component* Sender);
  void radproChange(ui::Component* Sender);
  void FormClose(ui::Component* Sender, ui::CloseAction& Action);

  // The plate mask of plate k (1 to 5): the four switches as bits 1, 2, 4, 8.
  int check_mask(int k) const;
  // The pixel count of the probe grid and of the answer files: 1024, 2048, ... 16384 by the item
  // of pixs, 1024 when none is selected.
  int pixel_count() const;
  // Builds, normalises and writes "probe.tif"; false (after a message) when no profile is selected
  // (unless check_profile is false) or the grid is too large for this machine.
  bool make_probe(immagini& probe, bool check_profile = true);
  // The probe, then the answer file under name ("anspin2" layout; plate 6's mask 15).
  void save_answers(const std::string& name);
  // Reads an answer file into the controls, plates up to last_plate. A missing, short or
  // malformed file leaves every control as it was, with a message. 0 read; -1 not.
  int load_answers(const std::string& name, int last_plate = 6);

 private:
  // The three runs: "simula doub", the spread series and the single-spin run. Each appends its
  // results only when every tool run worked; false (after a message) when refused or failed.
  bool run_double();
  bool run_spread_series();
  bool run_single_spin();
  // Runs one of them with the main window's progress bar: "completed 100 %" when it worked,
  // "stopped at N %" when it was refused or failed.
  void with_progress(bool (Tspinform::*run)());
  bool write_answers(const std::string& name, bool plate6_mask_of_row5);
  // The answers of one step of the spread series at the relative energy offset m, as the text of
  // "anspin2"; "" when they cannot be made.
  std::string spread_answers(double m);
  // Runs the tool with the answer file on standard input after removing the old results; false
  // (after a message) when it could not run or ended with a non-zero status.
  bool run_tool(const std::string& program, const std::string& answers);
  std::string tool_of_version() const;
  // K2, f and z of plate k over repeats times its dz; false (with a message) when a field it reads
  // is no number it can use.
  void lens_figures(int plate, double repeats, double c, ui::Label* target);
};

extern Tspinform* spinform;
