// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope conditions window: layout, filling from the parameter table, Ok, the field
// adjustments and the tilt, aberration and detector dialogs it opens.
#include "simulation/windows/cond_form.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <cstdlib>
#include <string>
#include <utility>

#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "foundation/beam_energy.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "sample/windows/tiltform.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/detdet_form.h"
#include "simulation/detector_band.h"
#include "simulation/loop_cl.h"
#include "simulation/param_cl.h"

Tcond* cond = nullptr;

namespace {

// Shows each field's slot of the table with the digits it holds, so Ok without an edit keeps it.
void show_slots(const Param_cl& p, std::initializer_list<std::pair<ui::Control*, int>> fields) {
  for (const auto& [field, slot] : fields) field->SetText(value_text(p.get(slot)));
}

std::string integer_text(long long v) { return std::to_string(v); }

// A pixel count as the arrows and the pixel check read it: a whole number, or 0 for a text that is
// none (Ok names it).
long long integer_of(const ui::Edit* e) {
  long v = 0;
  std::string why;
  if (!read_number(e->Text(), integer_field("pixels", -2147483648.0, 2147483647.0), v, why)) return 0;
  return v;
}

}  // namespace

Tcond::Tcond(ui::Component* owner) : ui::Form(owner) {
  SetName("cond");
  SetCaption("microscope conditions");
  SetClientWidth(904);
  SetClientHeight(584);

  auto group = [this](const char* name, const char* caption, int left, int top, int width, int height) {
    auto* g = ui::make<ui::GroupBox>(this, this, name, left, top, width, height);
    g->SetCaption(caption);
    return g;
  };
  int labels = 0;
  auto label = [this, &labels](ui::WinControl* parent, const char* caption, int left, int top, int width = 90) {
    auto* l = ui::make<ui::Label>(this, parent, "Label" + std::to_string(++labels), left, top + 3, width, 17);
    l->SetCaption(caption);
    return l;
  };
  auto edit = [this](ui::WinControl* parent, const char* name, const char* text, int left, int top, int width = 60) {
    auto* e = ui::make<ui::MaskEdit>(this, parent, name, left, top, width, 21);
    e->SetText(text);
    return e;
  };
  auto button = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                       int width = 70, int height = 23) {
    auto* b = ui::make<ui::Button>(this, parent, name, left, top, width, height);
    b->SetCaption(caption);
    return b;
  };
  auto spin = [this](ui::WinControl* parent, const char* name, int value, int left, int top, int width = 60) {
    auto* s = ui::make<ui::SpinEdit>(this, parent, name, left, top, width, 22);
    s->SetValue(value);
    return s;
  };
  auto radio = [this](const char* name, const char* caption, std::initializer_list<const char*> items, int left,
                      int top, int width, int height) {
    auto* r = ui::make<ui::RadioGroup>(this, this, name, left, top, width, height);
    r->SetCaption(caption);
    for (const char* item : items) r->Items().Add(item);
    return r;
  };

  // ---- first column ----
  beam_group = group("GroupBox1", "Beam", 8, 4, 290, 150);
  label(beam_group, "Ebeam (KeV)", 8, 20);
  ebeamset = edit(beam_group, "ebeamset", "200", 100, 20);
  label(beam_group, "Cs (mm)", 8, 46);
  Csset = edit(beam_group, "Csset", "0.5", 100, 46);
  Button21 = button(beam_group, "Button21", "STEM optm", 166, 45);
  label(beam_group, "Defocus (A)", 8, 72);
  df_set = edit(beam_group, "df_set", "400", 100, 72);
  Button7 = button(beam_group, "Button7", "STEM optm", 164, 71, 68);
  Button11 = button(beam_group, "Button11", "Scherzer", 234, 71, 54);  // wide enough for its caption
  label(beam_group, "C aperture", 8, 120);
  ape1 = edit(beam_group, "ape1", "0", 100, 120, 30);
  ape2 = edit(beam_group, "ape2", "11.9", 134, 120, 40);
  Button16 = button(beam_group, "Button16", "STEM optm", 180, 119, 70);

  AberMenu1 = new ui::PopupMenu(this);
  AberMenu1->SetName("AberMenu1");
  AberMenu1->add_rows({{"Noaberration1", "No aberration", ui::bind(this, &Tcond::Noaberration1Click)},
                       {"ScherzerSTEMC31", "Scherzer STEM(C3)", ui::bind(this, &Tcond::ScherzerSTEMC31Click)},
                       {"ScherzerSTEMC51", "Scherzer STEM(C5)", ui::bind(this, &Tcond::ScherzerSTEMC51Click)},
                       {"ScherzerTEMC31", "Scherzer TEM (C3)", ui::bind(this, &Tcond::ScherzerTEMC31Click)}});
  ape2->SetPopupMenu(AberMenu1);

  detector_group = group("GroupBox2", "Detector ", 8, 158, 290, 104);
  label(detector_group, "#1 ", 8, 20, 30);
  d1set = edit(detector_group, "d1set", "84", 40, 20, 50);
  d2set = edit(detector_group, "d2set", "220", 96, 20, 50);
  Button24 = button(detector_group, "Button24", "more ...", 156, 19);
  label(detector_group, "N TDS", 8, 48, 40);
  NTDS_set = spin(detector_group, "NTDS_set", 0, 54, 46);
  useTDS = ui::make<ui::CheckBox>(this, detector_group, "useTDS", 124, 48, 80, 20);
  useTDS->SetCaption("use TDS ");
  useTDS->SetChecked(true);
  label(detector_group, "N det", 8, 76, 40);
  Ndetset = edit(detector_group, "Ndetset", "1", 54, 76, 40);
  Ndetset->SetReadOnly(true);

  aberration_group = group("GroupBox3", "Abberrations", 8, 266, 290, 214);
  label(aberration_group, "2fold", 8, 20);
  stig1 = edit(aberration_group, "stig1", "0", 100, 20);
  stig2 = edit(aberration_group, "stig2", "0", 166, 20);
  label(aberration_group, "3fold", 8, 46);
  stig3 = edit(aberration_group, "stig3", "0", 100, 46);
  stig4 = edit(aberration_group, "stig4", "0", 166, 46);
  label(aberration_group, "coma", 8, 72);
  coma_A = edit(aberration_group, "coma_A", "0", 100, 72);
  coma_ang = edit(aberration_group, "coma_ang", "0", 166, 72);
  label(aberration_group, "C5", 8, 98);
  objC5 = edit(aberration_group, "objC5", "50", 100, 98);
  label(aberration_group, "foc. spread", 8, 124);
  obj_spread = edit(aberration_group, "obj_spread", "0", 100, 124);
  label(aberration_group, "source FWHM", 8, 150);
  sourc = edit(aberration_group, "sourc", "0", 100, 150);
  Button22 = button(aberration_group, "Button22", "more ...", 100, 180);

  // ---- second column ----
  tilt_group = group("GroupBox4", "tilts", 306, 4, 290, 80);
  label(tilt_group, "Sample", 8, 20, 60);
  tilt_sam_x = edit(tilt_group, "tilt_sam_x", "0", 80, 20);
  tilt_sam_y = edit(tilt_group, "tilt_sam_y", "0", 146, 20);
  Button13 = button(tilt_group, "Button13", "clc", 214, 19, 50);
  label(tilt_group, "probe", 8, 48, 60);
  probtilx = edit(tilt_group, "probtilx", "0", 80, 48);
  probtily = edit(tilt_group, "probtily", "0", 146, 48);
  Button14 = button(tilt_group, "Button14", "clc", 214, 47, 50);

  objective_group = group("GroupBox5", "objective", 306, 88, 290, 52);
  label(objective_group, "Obj aperture", 8, 20);
  obj_aperture = edit(objective_group, "obj_aperture", "0", 100, 20);
  obj_def_label = label(objective_group, "defocus", 166, 20, 50);
  obj_def = edit(objective_group, "obj_def", "400", 220, 20);
  obj_def_label->SetVisible(false);
  obj_def->SetVisible(false);

  obj_aberration_group = group("GroupBox6", "Obj abberrations", 306, 144, 290, 18);
  MaskEdit5 = edit(obj_aberration_group, "MaskEdit5", "0", 8, 20);
  MaskEdit8 = edit(obj_aberration_group, "MaskEdit8", "0", 74, 20);
  MaskEdit9 = edit(obj_aberration_group, "MaskEdit9", "0", 140, 20);
  MaskEdit10 = edit(obj_aberration_group, "MaskEdit10", "0", 206, 20);

  obj_shift_group = group("GroupBox7", "obj. aperture shift", 306, 166, 290, 52);
  objaperturex = edit(obj_shift_group, "objaperturex", "0", 80, 20);
  objaperturey = edit(obj_shift_group, "objaperturey", "0", 146, 20);
  Button15 = button(obj_shift_group, "Button15", "clc", 214, 19, 50);

  TEM_method = radio("TEM_method", "TEM method", {"use cross tr. cefficent", "sum over all conditions"}, 306, 222,
                     290, 62);
  TEM_output = radio("TEM_output", "TEM output", {"coherent image", "image", "diffraction"}, 306, 288, 290, 80);
  TEMprobe_set = radio("TEMprobe_set", "TEM probe", {" probe", "quasi parallel illumination", "user's probe"}, 306,
                       372, 290, 80);

  // ---- third column ----
  file_size_group = group("GroupBox8", "file size", 604, 4, 292, 232);
  label(file_size_group, "Beam  image", 8, 18);
  label(file_size_group, "real dim", 8, 40, 60);
  dimxprobe = edit(file_size_group, "dimxprobe", "0", 72, 40);
  dimyprobe = edit(file_size_group, "dimyprobe", "0", 136, 40);
  Button10 = button(file_size_group, "Button10", "STEM", 202, 39, 60);
  label(file_size_group, "Pixel", 8, 66, 60);
  setpixprobe = edit(file_size_group, "setpixprobe", "0", 72, 66);
  setpixprobe_y = edit(file_size_group, "setpixprobe_y", "0", 136, 66);
  UpDown1 = ui::make<ui::UpDown>(this, file_size_group, "UpDown1", 198, 66, 17, 21);
  Button20 = button(file_size_group, "Button20", "stem l.m.", 220, 65, 64);
  label(file_size_group, "Slice image", 8, 96);
  label(file_size_group, "Cells", 8, 118, 60);
  setnrepx = spin(file_size_group, "setnrepx", 1, 72, 118);
  setnrepy = spin(file_size_group, "setnrepy", 1, 136, 118);
  Button8 = button(file_size_group, "Button8", "STEM", 202, 117, 60);
  label(file_size_group, "pixels", 8, 146, 60);
  npixpot = edit(file_size_group, "npixpot", "0", 72, 146);
  UpDown2 = ui::make<ui::UpDown>(this, file_size_group, "UpDown2", 134, 146, 17, 21);
  Button9 = button(file_size_group, "Button9", "STEM", 202, 145, 60);
  label(file_size_group, "diffraction resolution", 8, 174, 130);
  diff_pix = spin(file_size_group, "diff_pix", 10, 146, 172);
  diff_pix->SetIncrement(10);
  Button3 = button(file_size_group, "Button3", "fit to present image", 8, 200, 150);
  for (ui::UpDown* u : {UpDown1, UpDown2}) {
    u->SetMin(-32768);
    u->SetMax(32767);
  }

  stype = radio("stype", "sample type", {"\"flat\" sample", "3D sample", "\"flat\" ->3D"}, 604, 240, 292, 80);
  stype->SetItemIndex(0);
  label(this, "configurations", 612, 326, 90);
  nconf = spin(this, "nconf", 0, 708, 324);
  samexact = radio("samexact", "sampling", {"exact (power2)", "approximate", "exact"}, 604, 352, 292, 64);
  samexact->SetColumns(2);
  samexact->SetItemIndex(0);
  MaskEdit1 = edit(this, "MaskEdit1", "", 604, 424, 100);
  MaskEdit6 = edit(this, "MaskEdit6", "", 712, 424, 60);
  MaskEdit7 = edit(this, "MaskEdit7", "", 780, 424, 60);
  MaskEdit6->SetVisible(false);
  MaskEdit7->SetVisible(false);
  // The counters step within what a run can use; Ok reads their text with the same range.
  for (ui::SpinEdit* s : {NTDS_set, setnrepx, setnrepy, diff_pix, nconf}) {
    const number_field f = field_of(s);
    s->SetMinValue(static_cast<int>(f.least));
    s->SetMaxValue(static_cast<int>(f.most));
    s->SetFieldLabel(f.label);
  }

  // ---- set-ups, check, reset, Ok, Cancel ----
  Button4 = button(this, "Button4", "HREM", 8, 492, 64, 36);
  Button5 = button(this, "Button5", "STEM", 78, 492, 64, 36);
  Button6 = button(this, "Button6", "CBED", 148, 492, 64, 36);
  Button19 = button(this, "Button19", "DP", 218, 492, 64, 36);
  Button23 = button(this, "Button23", "\xCF\x87", 288, 492, 64, 36);  // the Greek chi
  Button12 = button(this, "Button12", "DF", 358, 492, 64, 36);
  Button18 = button(this, "Button18", "check", 440, 498, 70);
  Button17 = button(this, "Button17", "reset", 520, 498, 70);
  Button1 = button(this, "Button1", "Ok", 708, 540, 86, 28);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button2 = button(this, "Button2", "Cancel", 804, 540, 86, 28);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);

  Button1->OnClick = ui::bind(this, &Tcond::k);
  UpDown1->OnClick = [this](ui::Component* s, ui::UDBtnType b) { UpDown1Click(s, b); };
  UpDown2->OnClick = [this](ui::Component* s, ui::UDBtnType b) { UpDown2Click(s, b); };
  Button20->OnClick = ui::bind(this, &Tcond::Button20Click);
  setpixprobe->OnExit = ui::bind(this, &Tcond::setpixprobeExit);
  stype->OnClick = ui::bind(this, &Tcond::stypeClick);
  Button17->OnClick = ui::bind(this, &Tcond::Button17Click);
  Button13->OnClick = ui::bind(this, &Tcond::Button13Click);
  Button14->OnClick = ui::bind(this, &Tcond::Button14Click);
  Button15->OnClick = ui::bind(this, &Tcond::Button15Click);
  Button22->OnClick = ui::bind(this, &Tcond::Button22Click);
  Button24->OnClick = ui::bind(this, &Tcond::Button24Click);
  Button7->OnClick = ui::bind(this, &Tcond::Button7Click);
  Button16->OnClick = ui::bind(this, &Tcond::Button16Click);
  Button21->OnClick = ui::bind(this, &Tcond::Button21Click);
  Button11->OnClick = ui::bind(this, &Tcond::Button11Click);
  Button18->OnClick = ui::bind(this, &Tcond::Button18Click);
  Button4->OnClick = ui::bind(this, &Tcond::Button4Click);
  Button5->OnClick = ui::bind(this, &Tcond::Button5Click);
  Button6->OnClick = ui::bind(this, &Tcond::Button6Click);
  Button19->OnClick = ui::bind(this, &Tcond::Button6Click);
  Button23->OnClick = ui::bind(this, &Tcond::Button23Click);
  Button12->OnClick = ui::bind(this, &Tcond::Button12Click);
  Button8->OnClick = ui::bind(this, &Tcond::Button8Click);
  Button10->OnClick = ui::bind(this, &Tcond::Button10Click);
  Button9->OnClick = ui::bind(this, &Tcond::Button9Click);
  Button3->OnClick = ui::bind(this, &Tcond::Button3Click);

  // Opening: every field from the live table.
  if (Form1 == nullptr) return;
  const Param_cl& p = Form1->param_table;
  show_slots(p, {{ebeamset, 18}, {ape1, 11}, {ape2, 6}, {d1set, 4}, {d2set, 5}});
  // The detector count the table holds (the read-out showed "1" whatever it held).
  Ndetset->SetText(value_text(p.get(150)));
  NTDS_set->SetValue(static_cast<int>(p.get(3)));
  useTDS->SetChecked(p.get(132) > 0);
  show_aberrations(p);
  show_slots(p, {{obj_spread, 20}, {sourc, 68}, {tilt_sam_x, 12}, {tilt_sam_y, 13}, {probtilx, 30},
                 {probtily, 31}, {obj_aperture, 22}, {obj_def, 1}});
  objaperturex->SetText(value_text(p.get(32)));
  objaperturey->SetText(value_text(p.get(33)));
  const float method = p.get(21);
  TEM_method->SetItemIndex(method > 0 ? 1 : 0);
  TEM_output->SetItemIndex(static_cast<int>(std::fabs(method)));
  TEMprobe_set->SetItemIndex(static_cast<int>(p.get(29)));
  dimxprobe->SetText(value_text(p.get(52)));
  dimyprobe->SetText(value_text(p.get(53)));
  setpixprobe->SetText(value_text(p.get(54)));
  setpixprobe_y->SetText(value_text(p.get(55)));
  setnrepx->SetValue(static_cast<int>(p.get(50)));
  setnrepy->SetValue(static_cast<int>(p.get(51)));
  npixpot->SetText(value_text(p.get(56)));
  diff_pix->SetValue(Form1->options().diff_pix);
  stype->SetItemIndex(static_cast<int>(p.get(135)));
  nconf->SetValue(static_cast<int>(p.get(35)));
  opened_output = TEM_output->ItemIndex();
  opened_method = TEM_method->ItemIndex();
  opened_probe = TEMprobe_set->ItemIndex();
  opened_stype = stype->ItemIndex();
  opened_obj_def = obj_def->Text();
  const ui::SpinEdit* counters[5] = {NTDS_set, setnrepx, setnrepy, diff_pix, nconf};
  for (int k = 0; k < 5; k++) opened_counters_[k] = counters[k]->Text();
  opened_tds_ = useTDS->Checked();
}

number_field Tcond::field_of(const ui::Edit* e) const {
  const double angle = 3141.6;  // mrad: no scattering angle is beyond pi
  const double pixels = 32768;  // per axis
  if (e == ape1) return float_field("C aperture (first field)", -angle, angle);
  if (e == ape2) return float_field("C aperture (second field)", -angle, angle);
  if (e == Csset) return float_field("Cs (mm)", -1e6, 1e6);
  if (e == df_set) return float_field("Defocus (A)", -1e9, 1e9);
  if (e == d1set) return float_field("Detector #1 inner", 0, angle);
  if (e == d2set) return float_field("Detector #1 outer", 0, angle);
  if (e == ebeamset) return float_field("Ebeam (KeV)", 1, 1e4);
  if (e == dimxprobe) return float_field("Beam image real dim x", 0, 1e7);
  if (e == dimyprobe) return float_field("Beam image real dim y", 0, 1e7);
  if (e == setpixprobe) return integer_field("Beam image Pixel x", 1, pixels);
  if (e == setpixprobe_y) return integer_field("Beam image Pixel y", 1, pixels);
  if (e == npixpot) return integer_field("Slice image pixels", 1, pixels);
  if (e == obj_def) return float_field("objective defocus", -1e9, 1e9);
  if (e == obj_spread) return float_field("foc. spread", 0, 1e9);
  if (e == obj_aperture) return float_field("Obj aperture", 0, angle);
  if (e == objaperturex) return float_field("obj. aperture shift x", -angle, angle);
  if (e == objaperturey) return float_field("obj. aperture shift y", -angle, angle);
  if (e == probtilx) return float_field("probe tilt x", -angle, angle);
  if (e == probtily) return float_field("probe tilt y", -angle, angle);
  if (e == tilt_sam_x) return float_field("Sample tilt x", -angle, angle);
  if (e == tilt_sam_y) return float_field("Sample tilt y", -angle, angle);
  if (e == stig1) return float_field("2fold (amplitude)", -1e9, 1e9);
  if (e == stig2) return float_field("2fold (angle)", -1e6, 1e6);
  if (e == stig3) return float_field("3fold (amplitude)", -1e9, 1e9);
  if (e == stig4) return float_field("3fold (angle)", -1e6, 1e6);
  if (e == coma_A) return float_field("coma (amplitude)", -1e9, 1e9);
  if (e == coma_ang) return float_field("coma (angle)", -1e6, 1e6);
  if (e == objC5) return float_field("C5", -1e9, 1e9);
  if (e == sourc) return float_field("source FWHM", 0, 1e9);
  return real_field(e->Name());
}

// The counters: TDS runs and configurations are runs per value of the loops (0 TDS runs: none), the
// cell repetitions are never more than the pixels of a side (32768), the diffraction resolution
// is pixels per disc.
number_field Tcond::field_of(const ui::SpinEdit* s) const {
  if (s == setnrepx) return integer_field("Cells Nx", 1, 32768);
  if (s == setnrepy) return integer_field("Cells Ny", 1, 32768);
  if (s == NTDS_set) return integer_field("N TDS", 0, max_runs_per_value);
  if (s == nconf) return integer_field("configurations", 1, max_runs_per_value);
  if (s == diff_pix) return integer_field("diffraction resolution", 1, 1000);
  return integer_field(s->Name(), INT_MIN, INT_MAX);
}

bool Tcond::take_field(const ui::Edit* e, double& v) const { return take_number(e->Text(), field_of(e), v); }

// Ok: the fields into the table, in this order (slot 20 twice, as the table's users expect no
// other effect of it).
void Tcond::k(ui::Component*) {
  if (Form1 == nullptr) return;
  Param_cl& p = Form1->param_table;
  // Every number field through the typed reader first, by the label it has on screen: one that is
  // refused is named in a message, nothing is stored and the window stays open with every edit as
  // typed.
  for (const ui::Edit* e : {ape1, ape2, Csset, df_set, d1set, d2set, ebeamset, dimxprobe, dimyprobe, setpixprobe, setpixprobe_y, npixpot, obj_def, obj_spread, obj_aperture, objaperturex, objaperturey, probtilx, probtily, tilt_sam_x, tilt_sam_y, stig1, stig2, stig3, stig4, coma_A, coma_ang, objC5, sourc}) {
    double v = 0;
    if (!take_field(e, v)) {
      SetModalResult(ui::mrNone);
      return;
    }
  }
  // Pairs that only mean something in order: the condenser aperture from inner to outer, the
  // detector ring from inner to outer, and a probe window with an extent.
  {
    double inner = 0, outer = 0, d_in = 0, d_out = 0, ex = 0, ey = 0;
    take_field(ape1, inner), take_field(ape2, outer), take_field(d1set, d_in), take_field(d2set, d_out);
    take_field(dimxprobe, ex), take_field(dimyprobe, ey);
    std::string why;
    char text[200];
    if (inner < 0) {
      std::snprintf(text, sizeof text, "C aperture (first field): the inner angle %g mrad is below 0", inner);
      why = text;
    } else if (!condenser_aperture_ok(inner, outer)) {
      std::snprintf(text, sizeof text,
                    "C aperture (second field): the outer angle %g mrad must be above the inner %g (or both 0 for a "
                    "plane wave)",
                    outer, inner);
      why = text;
    } else if (!(d_out > d_in)) {
      std::snprintf(text, sizeof text, "Detector #1 outer: %g mrad must be above the inner %g", d_out, d_in);
      why = text;
    } else if (!(ex > 0) || !(ey > 0)) {
      std::snprintf(text, sizeof text, "Beam image real dim %s: the probe window needs an extent above 0 A",
                    ex > 0 ? "y" : "x");
      why = text;
    }
    if (!why.empty()) {
      refuse_number(why);
      SetModalResult(ui::mrNone);
      return;
    }
  }
  // The counters as typed (a spin edit keeps the typed text), each within its range; one not
  // edited since the dialog opened is not read and keeps its slot.
  int counts[5] = {0, 0, 0, 0, 0};
  bool edited[5] = {false, false, false, false, false};
  const ui::SpinEdit* counters[5] = {NTDS_set, setnrepx, setnrepy, diff_pix, nconf};
  for (int k = 0; k < 5; k++) {
    edited[k] = counters[k]->Text() != opened_counters_[k];
    if (edited[k] && !take_number(counters[k]->Text(), field_of(counters[k]), counts[k])) {
      SetModalResult(ui::mrNone);
      return;
    }
  }
  auto text = [&p](int slot, const ui::Edit* e) { p.set_text(slot, e->Text().c_str()); };
  auto value = [&p](int slot, int v) { p.set(slot, static_cast<float>(v)); };
  text(11, ape1);
  text(6, ape2);
  text(8, Csset);
  text(1, df_set);
  text(4, d1set);
  text(5, d2set);
  text(18, ebeamset);
  if (edited[0]) value(3, counts[0]);
  if (useTDS->Checked() != opened_tds_) value(132, useTDS->Checked() ? 1 : 0);
  if (edited[1]) value(50, counts[1]);
  if (edited[2]) value(51, counts[2]);
  text(52, dimxprobe);
  text(53, dimyprobe);
  text(54, setpixprobe);
  text(55, setpixprobe_y);
  text(56, npixpot);
  if (obj_def->Text() != opened_obj_def) text(19, obj_def);
  text(20, obj_spread);
  // Slot 21 packs both TEM choices: the output item, negative for the first method.
  if (TEM_output->ItemIndex() != opened_output || TEM_method->ItemIndex() != opened_method)
    value(21, TEM_output->ItemIndex() * (TEM_method->ItemIndex() == 1 ? 1 : -1));
  if (TEMprobe_set->ItemIndex() != opened_probe) value(29, TEMprobe_set->ItemIndex());
  text(20, obj_spread);
  text(22, obj_aperture);
  text(32, objaperturex);
  text(33, objaperturey);
  text(30, probtilx);
  text(31, probtily);
  text(12, tilt_sam_x);
  text(13, tilt_sam_y);
  text(14, stig1);
  text(15, stig2);
  text(16, stig3);
  text(17, stig4);
  text(27, coma_A);
  text(28, coma_ang);
  if (stype->ItemIndex() != opened_stype) value(135, stype->ItemIndex());
  if (edited[4]) value(35, counts[4]);
  text(39, objC5);
  if (edited[3]) Form1->edit_options().diff_pix = counts[3];
  text(68, sourc);
}

// Arrows beside the probe pixels: up doubles both counts, down halves them.
// A count the fields take (at most 32768 per axis) is never doubled past it.
void Tcond::UpDown1Click(ui::Component*, ui::UDBtnType b) {
  for (ui::MaskEdit* e : {setpixprobe, setpixprobe_y}) {
    const long long v = integer_of(e);
    if (b == ui::btNext && v * 2 > 32768) continue;
    e->SetText(integer_text(b == ui::btNext ? v * 2 : v / 2));
  }
}

// Arrows beside the slice pixels.
void Tcond::UpDown2Click(ui::Component*, ui::UDBtnType b) {
  const long long v = integer_of(npixpot);
  if (b == ui::btNext && v * 2 > 32768) return;
  npixpot->SetText(integer_text(b == ui::btNext ? v * 2 : v / 2));
}

// "stem l.m.": a quarter of each pixel count, at least 256.
void Tcond::Button20Click(ui::Component*) {
  for (ui::MaskEdit* e : {setpixprobe, setpixprobe_y, npixpot}) {
    const long long v = integer_of(e) / 4;
    e->SetText(integer_text(v > 256 ? v : 256));
  }
}

void Tcond::setpixprobeExit(ui::Component*) { check_pixel_counts(); }

// The probe may not have more pixels than the potential; the check only warns.
void Tcond::check_pixel_counts() {
  const long long a = integer_of(setpixprobe), b = integer_of(setpixprobe_y), c = integer_of(npixpot);
  if (c < a) ::Application.message_box("pixel in probe more than in the potential:\n error", "guarda", ui::mbOk);
  if (c < b) ::Application.message_box("pixel y in probe more than in the potential:\n error", "guarda", ui::mbOk);
}

// The 3D sample type needs atoms in the supercell.
void Tcond::stypeClick(ui::Component*) {
  if (stype->ItemIndex() == 1 && Form1 != nullptr && Form1->supercell().n_atoms() < 1) stype->SetItemIndex(0);
}

void Tcond::Noaberration1Click(ui::Component*) {
  Csset->SetText("0");
  df_set->SetText("0");
  objC5->SetText("0");
}

// The other popup entries set the matching optima: with C3 the STEM defocus and aperture, with C5
// first the Cs that balances it, for the TEM the Scherzer defocus.
void Tcond::ScherzerSTEMC31Click(ui::Component*) {
  Button7Click(nullptr);
  Button16Click(nullptr);
}

void Tcond::ScherzerSTEMC51Click(ui::Component*) {
  Button21Click(nullptr);
  Button7Click(nullptr);
  Button16Click(nullptr);
}

void Tcond::ScherzerTEMC31Click(ui::Component*) { Button11Click(nullptr); }

// "reset"
void Tcond::Button17Click(ui::Component*) {
  NTDS_set->SetValue(0);
  ape2->SetText("0");
  obj_aperture->SetText("0");
  for (ui::Control* c : {static_cast<ui::Control*>(d1set), static_cast<ui::Control*>(d2set),
                         static_cast<ui::Control*>(objective_group), static_cast<ui::Control*>(obj_aberration_group),
                         static_cast<ui::Control*>(obj_shift_group), static_cast<ui::Control*>(TEM_method),
                         static_cast<ui::Control*>(TEM_output), static_cast<ui::Control*>(TEMprobe_set)})
    c->SetEnabled(true);
  diff_pix->SetEnabled(false);
}

// A new tilt dialog for the beam energy of the window; after its Ok the two tilt texts come back.
void Tcond::open_tilt_dialog(ui::MaskEdit* x, ui::MaskEdit* y, bool show_fields, bool copy_in, bool hide_dialog) {
  double lambda = 0, kev = 0;
  if (!beam_energy(kev) || !beam_wavelength(kev, "beam/det: tilt", lambda)) return;
  tilt_dialog = new Ttiltform(&::Application);
  if (!tilt_dialog->read_axes(kev, "beam/det: tilt")) return;
  if (show_fields) {
    tilt_dialog->show_laue_centre(true);
    tilt_dialog->show_tilt_angles(true);
  }
  if (copy_in) {
    tilt_dialog->tiltx->SetText(x->Text());
    tilt_dialog->tilty->SetText(y->Text());
  }
  if (hide_dialog) tilt_dialog->SetVisible(false);
  if (tilt_dialog->ShowModal() != ui::mrOk) return;
  // Tilts that are refused come back as a message naming them; the window keeps its texts.
  double tx = 0, ty = 0;
  if (!take_number(tilt_dialog->tiltx->Text(), float_field("tilt x", -3141.6, 3141.6), tx) ||
      !take_number(tilt_dialog->tilty->Text(), float_field("tilt y", -3141.6, 3141.6), ty))
    return;
  x->SetText(tilt_dialog->tiltx->Text());
  y->SetText(tilt_dialog->tilty->Text());
}

void Tcond::Button13Click(ui::Component*) { open_tilt_dialog(tilt_sam_x, tilt_sam_y, true, true, false); }
// The probe tilt goes into the dialog and its fields are shown, so that Ok gives back what was
// there (a hidden, empty dialog once turned a tilt of 3, 4 mrad into 0, 0).
void Tcond::Button14Click(ui::Component*) { open_tilt_dialog(probtilx, probtily, true, true, false); }
void Tcond::Button15Click(ui::Component*) { open_tilt_dialog(objaperturex, objaperturey, false, true, false); }

// Aberrations "more ...": the aberration dialog opens with the values of this window's fields as
// they stand (typed or not) and stores into the table itself; after its Ok the fields it changed
// show what it stored, and every other field keeps its text. A field that holds no number is named
// in a message and no dialog opens.
void Tcond::Button22Click(ui::Component*) {
  if (Form1 == nullptr) return;
  Param_cl& p = Form1->param_table;
  const std::pair<ui::MaskEdit*, int> shared[] = {{df_set, 1}, {Csset, 8},    {stig1, 14},  {stig2, 15}, {stig3, 16},
                                                  {stig4, 17}, {coma_A, 27}, {coma_ang, 28}, {objC5, 39}};
  float typed[std::size(shared)], stored[std::size(shared)];
  for (size_t k = 0; k < std::size(shared); k++) {
    double v = 0;
    if (!take_field(shared[k].first, v)) return;
    typed[k] = static_cast<float>(v);
  }
  // The dialog fills itself from the table: it is built on the typed values, and the table gets
  // its own back at once, so that only the dialog's Ok stores (what was edited in it).
  for (size_t k = 0; k < std::size(shared); k++) {
    stored[k] = p.get(shared[k].second);
    p.set(shared[k].second, typed[k]);
  }
  aber_dialog = new TAber(&::Application);
  for (size_t k = 0; k < std::size(shared); k++) p.set(shared[k].second, stored[k]);
  TAber& d = *aber_dialog;
  ui::MaskEdit* in_dialog[std::size(shared)] = {d.C2, d.C4, d.A2, d.A2teta, d.A3, d.A3teta, d.Co3, d.Co3teta, d.C6};
  std::string opened[std::size(shared)];
  for (size_t k = 0; k < std::size(shared); k++) opened[k] = in_dialog[k]->Text();
  if (d.ShowModal() != ui::mrOk) return;
  // The dialog stores the fields whose text changed; it leaves them in the polar notation.
  for (size_t k = 0; k < std::size(shared); k++)
    if (in_dialog[k]->Text() != opened[k]) shared[k].first->SetText(value_text(p.get(shared[k].second)));
}

// The aberration fields (Cs, defocus, astigmatism, coma, C5) from the table.
void Tcond::show_aberrations(const Param_cl& p) {
  show_slots(p, {{Csset, 8}, {df_set, 1}, {stig1, 14}, {stig2, 15}, {stig3, 16}, {stig4, 17}, {coma_A, 27},
                 {coma_ang, 28}, {objC5, 39}});
}

// Detectors "more ...": detector 1 as typed here, the others from the table; the count comes back.
void Tcond::Button24Click(ui::Component*) {
  if (Form1 == nullptr) return;
  // Detector 1's angles go to the dialog as numbers this window can take back.
  double inner_1 = 0, outer_1 = 0;
  if (!take_field(d1set, inner_1) || !take_field(d2set, outer_1)) return;
  auto* dialog = new Tdetdet(&::Application);
  const Param_cl& p = Form1->param_table;
  dialog->det_i0->SetText(d1set->Text());
  dialog->det_f0->SetText(d2set->Text());
  const float count = p.get(150);
  ui::MaskEdit* inner[3] = {dialog->det_i1, dialog->det_i2, dialog->det_i3};
  ui::MaskEdit* outer[3] = {dialog->det_f1, dialog->det_f2, dialog->det_f3};
  ui::CheckBox* boxes[3] = {dialog->allow2, dialog->allow3, dialog->allow4};
  for (int k = 0; k < 3 && count > k + 1; k++) {
    inner[k]->SetText(value_text(p.get(151 + 2 * k)));
    outer[k]->SetText(value_text(p.get(152 + 2 * k)));
    boxes[k]->SetChecked(true);
    inner[k]->SetEnabled(true);
    outer[k]->SetEnabled(true);
  }
  // Row #1 is detector 1 of this window: after Ok it comes back into its fields.
  if (dialog->ShowModal() == ui::mrOk) {
    d1set->SetText(dialog->det_i0->Text());
    d2set->SetText(dialog->det_f0->Text());
  }
  Ndetset->SetText(value_text(p.get(150)));
}
