// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope conditions window: beam, aberration, detector, tilt, objective and sampling
// values of the main window's parameter table. Opening fills the fields from the table, Ok stores
// them back, Cancel stores nothing. Its calculation buttons (optima, the sampling check, the
// simulation set-ups and sizing) only rewrite fields; further buttons open the tilt, aberration
// and detector dialogs. Made anew by Parameters > beam/det and run modally.
#pragma once

#include <functional>

#include "foundation/typed_number.h"

#include "platform/ui/controls.h"

class Ttiltform;
class TAber;
class Param_cl;

class Tcond : public ui::Form {
 public:
  explicit Tcond(ui::Component* owner);

  // ---- "Beam" ----
  ui::GroupBox* beam_group;
  ui::MaskEdit *ebeamset, *Csset, *df_set, *ape1, *ape2;
  ui::Button* Button7;   // "STEM optm" beside the defocus
  ui::Button* Button16;  // "STEM optm" beside the condenser aperture
  ui::Button* Button21;  // "STEM optm" beside Cs
  ui::Button* Button11;  // "Scherzer"
  ui::PopupMenu* AberMenu1;  // on ape2
  // ---- "Detector " ----
  ui::GroupBox* detector_group;
  ui::MaskEdit *d1set, *d2set;
  ui::SpinEdit* NTDS_set;
  ui::CheckBox* useTDS;
  ui::MaskEdit* Ndetset;  // read-only detector count
  ui::Button* Button24;   // "more ..." detectors
  // ---- "Abberrations" ----
  ui::GroupBox* aberration_group;
  ui::MaskEdit *stig1, *stig2, *stig3, *stig4, *coma_A, *coma_ang, *objC5, *obj_spread, *sourc;
  ui::Button* Button22;  // "more ..." aberrations
  // ---- "tilts" ----
  ui::GroupBox* tilt_group;
  ui::MaskEdit *tilt_sam_x, *tilt_sam_y, *probtilx, *probtily;
  ui::Button* Button13;  // "clc" sample tilt
  ui::Button* Button14;  // "clc" probe tilt
  // ---- "objective", "Obj abberrations", "obj. aperture shift" ----
  ui::GroupBox* objective_group;
  ui::MaskEdit* obj_aperture;
  ui::Label* obj_def_label;  // hidden "defocus"
  ui::MaskEdit* obj_def;     // hidden: shows slot 1, stores slot 19
  ui::GroupBox* obj_aberration_group;  // collapsed
  ui::MaskEdit *MaskEdit5, *MaskEdit8, *MaskEdit9, *MaskEdit10;
  ui::GroupBox* obj_shift_group;
  ui::MaskEdit *objaperturex, *objaperturey;
  ui::Button* Button15;  // "clc" objective-aperture shift
  // ---- TEM choices ----
  ui::RadioGroup* TEM_method;
  ui::RadioGroup* TEM_output;
  ui::RadioGroup* TEMprobe_set;
  // ---- "file size" ----
  ui::GroupBox* file_size_group;
  ui::MaskEdit *dimxprobe, *dimyprobe, *setpixprobe, *setpixprobe_y;
  ui::UpDown* UpDown1;
  ui::SpinEdit *setnrepx, *setnrepy;
  ui::MaskEdit* npixpot;
  ui::UpDown* UpDown2;
  ui::SpinEdit* diff_pix;
  ui::Button* Button20;  // "stem l.m."
  ui::Button* Button8;   // "STEM" beside "Cells"
  ui::Button* Button10;  // "STEM" beside "real dim"
  ui::Button* Button9;   // "STEM" beside the slice pixels
  ui::Button* Button3;   // "fit to present image"
  // ---- sample ----
  ui::RadioGroup* stype;
  ui::SpinEdit* nconf;
  ui::RadioGroup* samexact;
  // ---- set-ups and the rest ----
  ui::Button* Button4;   // "HREM"
  ui::Button* Button5;   // "STEM"
  ui::Button* Button6;   // "CBED"
  ui::Button* Button19;  // "DP"
  ui::Button* Button23;  // chi
  ui::Button* Button12;  // "DF"
  ui::Button* Button18;  // "check"
  ui::Button* Button17;  // "reset"
  ui::MaskEdit *MaskEdit1, *MaskEdit6, *MaskEdit7;
  ui::Button* Button1;  // "Ok"
  ui::Button* Button2;  // "Cancel"

  // The dialogs opened last by the "clc" and aberration "more ..." buttons (owned by the application).
  Ttiltform* tilt_dialog = nullptr;
  TAber* aber_dialog = nullptr;

  // Ok: stores every field into the parameter table.
  void k(ui::Component* Sender);
  // Field adjustments.
  void UpDown1Click(ui::Component* Sender, ui::UDBtnType Button);
  void UpDown2Click(ui::Component* Sender, ui::UDBtnType Button);
  void Button20Click(ui::Component* Sender);
  void setpixprobeExit(ui::Component* Sender);
  void check_pixel_counts();
  void stypeClick(ui::Component* Sender);
  void Noaberration1Click(ui::Component* Sender);
  void ScherzerSTEMC31Click(ui::Component* Sender);
  void ScherzerSTEMC51Click(ui::Component* Sender);
  void ScherzerTEMC31Click(ui::Component* Sender);
  void Button17Click(ui::Component* Sender);
  void Button13Click(ui::Component* Sender);
  void Button14Click(ui::Component* Sender);
  void Button15Click(ui::Component* Sender);
  void Button22Click(ui::Component* Sender);
  void show_aberrations(const Param_cl& p);
  void Button24Click(ui::Component* Sender);
  // Optima and the sampling check.
  void Button7Click(ui::Component* Sender);
  void Button16Click(ui::Component* Sender);
  void Button21Click(ui::Component* Sender);
  void Button11Click(ui::Component* Sender);
  void Button18Click(ui::Component* Sender);
  // Simulation set-ups and sizing.
  void Button4Click(ui::Component* Sender);
  void Button5Click(ui::Component* Sender);
  void Button6Click(ui::Component* Sender);
  void Button23Click(ui::Component* Sender);
  void Button12Click(ui::Component* Sender);
  void Button8Click(ui::Component* Sender);
  void Button10Click(ui::Component* Sender);
  void Button9Click(ui::Component* Sender);
  void Button3Click(ui::Component* Sender);
  // Whether the two-fold or three-fold astigmatism or the coma field is not zero; false after a
  // refusal of one of them.
  bool has_nonround_aberrations(bool& has) const;

  // The typed-reader description of a number field of the window (label as on screen, kind,
  // range), the one Ok and the calculation buttons read it with.
  number_field field_of(const ui::Edit* e) const;
  // Reads a number field through the typed reader: false after the message that names it.
  bool take_field(const ui::Edit* e, double& v) const;
  // The same for a counter (spin edit): label as on screen, whole numbers within what a run uses.
  number_field field_of(const ui::SpinEdit* s) const;

  // Quantities shared by the calculation buttons, read afresh at each press.
  // The beam energy field (keV) through the typed reader: false after the message naming it.
  bool beam_energy(double& kev) const;
  // The wavelength (angstrom) of the window's beam energy through beam_wavelength: false after
  // the refusal that names the field or the command.
  bool beam_lambda(const char* command, double& l) const;
  double lattice_constant() const;  // slot 7
  int cell_type_count() const;      // recipe cell types, at least 1
  // The recipe cell (after its layer heights are refreshed) for lattice constant a.
  void recipe_cell(double& vx, double& vy) const;
  // Extent of the sample by the chosen sample type (the supercell's for the 3D type).
  // False, with a message naming slot 7, when the recipe's lattice constant sizes no sample.
  bool sample_extent(double& lx, double& ly, const char* command) const;

 private:
  // The choices shown at opening: Ok stores a choice's slot only when it was changed, so that a
  // value the group cannot show (slot 21 = 5) is kept rather than replaced by the item shown.
  int opened_output = -1, opened_method = -1, opened_probe = -1, opened_stype = -1;
  // The hidden defocus field shows slot 1 but belongs to slot 19: Ok stores it only when edited.
  std::string opened_obj_def;
  // The counters (runs, cells, resolution, configurations) and the thermal box as they opened: a
  // counter shows its slot as a whole number within its range, so Ok stores one only when edited
  // (2.7 runs became 2, 1e6 became 10000, 0 cells 1, thermal 2 became 1).
  std::string opened_counters_[5];
  bool opened_tds_ = false;
  void open_tilt_dialog(ui::MaskEdit* x, ui::MaskEdit* y, bool show_fields, bool copy_in, bool hide_dialog);
  void set_pixel_counts(int n);
  void set_real_dims(double x, double y, bool set_x = true);
  // Repetitions, sampling and extent of a diffraction set-up on cells lx by ly (ly per cell type,
  // n types) for wavelength l, objective aperture to, condenser aperture ap (mrad), outer detector
  // angle td, Bragg angle tb and m pixels per disc. A set-up that fits runs `settings` (the fields the
  // set-up chooses), then writes the sizes and enables the TEM groups; one that does not fit is
  // refused with a message and changes no field.
  void size_diffraction(double l, double lx, double ly, double n, double to, double ap, double td, double tb,
                        double m, const std::function<void()>& settings);
};

// The conditions window opened last (owned by the application object).
extern Tcond* cond;
