// SPDX-License-Identifier: GPL-3.0-or-later
// The Options dialog (Extra > Options): its pages and controls, Ok, and the DOZERU folder buttons.
// Fields are bound to controls by table, so showing and storing cannot drift apart.
#include "mainwindow/optionmask.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "foundation/work_bound.h"
#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/os/environment.h"
#include "profile/profili.h"
#include "profiletools/hankel.h"

Toptionmask* optionmask = nullptr;

namespace {

// The last generation of the outside programs that was in use (stored or shown above 0) this run.
int last_generation = default_options.n_version;

// Returns the record the main window hands out for editing, or one static record that starts from
// the defaults and keeps its edits for the rest of the run.
option_block& main_window_record() {
  // Without a main window (tools run alone) the dialog edits a record of its own.
  static option_block standalone = default_options;
  return Form1 ? Form1->edit_options() : standalone;
}

// Places controls down a column of a page or group.
struct column {
  Toptionmask* form;
  ui::WinControl* parent;
  // The placement cursor: each placing method puts its control at (x, y) and moves y down past it,
  // except label, which leaves y where it is.
  int x, y;

  // Drawn 3 pixels lower so that its text lines up with the 22-pixel control placed to its right
  // on the same row.
  ui::Label* label(const std::string& caption, int width = 160) {
    auto* l = ui::make<ui::Label>(form, parent, "", x, y + 3, width, 17);
    l->SetCaption(caption);
    return l;
  }
  ui::SpinEdit* spin(const char* name, const std::string& caption, int step = 1) {
    label(caption);
    auto* s = ui::make<ui::SpinEdit>(form, parent, name, x + 165, y, 70, 22);
    s->SetIncrement(step);
    y += 28;
    return s;
  }
  ui::CheckBox* check(const char* name, const std::string& caption, int width = 260) {
    auto* c = ui::make<ui::CheckBox>(form, parent, name, x, y, width, 20);
    c->SetCaption(caption);
    y += 24;
    return c;
  }
  ui::RadioGroup* radio(const char* name, const std::string& caption, std::initializer_list<const char*> items,
                        int columns = 1, int width = 240) {
    const int n = static_cast<int>(items.size());
    // Rows round up. For example, 3 items in 3 columns make 1 row and a height of 44, and 4 items
    // in 1 column make 4 rows and a height of 104. The cursor then moves down by the height plus a
    // 6-pixel gap.
    const int rows = (n + columns - 1) / columns;
    auto* r = ui::make<ui::RadioGroup>(form, parent, name, x, y, width, 24 + 20 * rows);
    r->SetCaption(caption);
    r->SetColumns(columns);
    for (const char* item : items) r->Items().Add(item);
    y += 24 + 20 * rows + 6;
    return r;
  }
  ui::Edit* edit(const char* name, const std::string& caption) {
    label(caption, 164);  // up to the field, which is 165 to the right
    auto* e = ui::make<ui::Edit>(form, parent, name, x + 165, y, 80, 22);
    y += 28;
    return e;
  }
  // Only the group itself is placed here. The controls inside it go through a column of their own
  // whose parent is the group, starting at (10, 20).
  ui::GroupBox* group(const char* name, const std::string& caption, int width, int height) {
    auto* g = ui::make<ui::GroupBox>(form, parent, name, x, y, width, height);
    g->SetCaption(caption);
    y += height + 6;
    return g;
  }
};

}  // namespace

// The folder part of a path, split at the last slash or backslash. "a/b/c.txt" gives "a/b",
// "/c.txt" gives "/", and "c.txt", which has no separator, gives ".".
std::string folder_of_chosen_file(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return ".";
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

// Runs after the delegated constructor has built and filled the controls. It marks the record as
// the main window's only when a main window exists, so the standalone record never triggers Form1
// calls.
Toptionmask::Toptionmask(ui::Component* owner) : Toptionmask(owner, main_window_record()) { main_record_ = Form1 != nullptr; }

// rec is bound to the caller's record, not a copy. build must come before show_record, because
// show_record writes into the controls build creates.
Toptionmask::Toptionmask(ui::Component* owner, option_block& record) : ui::Form(owner), rec(record) {
  build();
  show_record();
}

void Toptionmask::build() {
  SetName("optionmask");
  SetCaption("Options");
  SetClientWidth(720);
  SetClientHeight(520);
  OnClose = ui::bind(this, &Toptionmask::FormClose);
  OnDestroy = ui::bind(this, &Toptionmask::FormDestroy);
  pages = ui::make<ui::PageControl>(this, this, "pages", 8, 8, 704, 460);
  // Each page gets a fresh column whose cursor starts at (12, 12) on that page.
  auto page = [&](const char* name, const char* caption) {
    return column{this, pages->AddPage(this, name, caption), 12, 12};
  };
  // The control shows the caption as given, but the label stored for refusal messages has trailing
  // spaces removed, so "width of lineprofile " is named "width of lineprofile".
  auto spin = [&](column& c, const char* name, const char* caption, int option_block::*field, int step = 1) {
    std::string label = caption;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    spins.push_back({c.spin(name, caption, step), field, label});
  };
  // The checks, spins and radios tables pair each control with a pointer to its int member of
  // option_block. show_record and Ok walk the same tables.
  auto check = [&](column& c, const char* name, const char* caption, int option_block::*field) {
    checks.push_back({c.check(name, caption), field});
  };
  auto radio = [&](column& c, const char* name, const char* caption, std::initializer_list<const char*> items,
                   int option_block::*field, int columns = 1) {
    radios.push_back({c.radio(name, caption, items, columns), field});
  };

  column sim = page("simulations", "simulations");
  // Narrow enough to stay left of its script field.
  checks.push_back({sim.check("parallel", "use parallel computing", 190), &option_block::parallel});
  // Undoes the check's 24-pixel advance so that the script field sits on the same row, 200 pixels
  // to the right. The cursor then moves down 30.
  sim.y -= 24;
  script_para = ui::make<ui::Edit>(this, sim.parent, "script_para", sim.x + 200, sim.y, 140, 22);
  sim.y += 30;
  spin(sim, "nr_set", "nr", &option_block::nr_set, 200);
  spin(sim, "nk_set", "nk", &option_block::nk_set, 200);
  spin(sim, "integarea", "integration area", &option_block::integarea, 2);
  // Neither this box nor the n_version spin below is in the tables: the generation is stored as 0
  // when the box is unticked, so Ok handles the two together.
  newversion = sim.check("newversion", "new version", 150);
  sim.y -= 24;
  n_version = ui::make<ui::SpinEdit>(this, sim.parent, "n_version", sim.x + 165, sim.y, 70, 22);
  // Ticking "new version" again brings back the generation that unticking stored as 0.
  newversion->OnClick = [this](ui::Component*) {
    // Ticking with the spin at 0 restores last_generation, which starts at the default generation.
    if (newversion->Checked() && n_version->Value() == 0) n_version->SetValue(last_generation);
  };
  sim.y += 30;
  spin(sim, "ncor", "N cores", &option_block::ncor);
  spin(sim, "convset", "convention", &option_block::convset);
  spin(sim, "abctrl", "Aberration in  par.comp", &option_block::abctrl);
  check(sim, "probeprog", "use probe prog.", &option_block::probeprog);
  check(sim, "squlin", "square potential in linear image", &option_block::squlin);
  {
    ui::GroupBox* g = sim.group("InGaAsN", "InGaAsN(x,y)", 300, 80);
    column in{this, g, 10, 20};
    // The In and N captions are set over the columns of the DFx and DFy fields, at x 90 and 180,
    // before the row moves down.
    in.x = 92;
    in.label("In", 60);
    in.x = 182;
    in.label("N", 60);
    in.x = 10;
    in.y += 22;
    in.label("DF=0 for", 80);
    DFx = ui::make<ui::Edit>(this, g, "DFx", 90, in.y, 70, 22);
    DFy = ui::make<ui::Edit>(this, g, "DFy", 180, in.y, 70, 22);
  }

  column io = page("images_io", "images i/o");
  // The spin steps by 8; on Ok its value must lie from 8 to 32.
  spin(io, "tifbyt", "bits in tif images", &option_block::tifbyt, 8);
  radio(io, "eqmode", "tiff/raw equalisation mode", {"no equaisation", "rescale max", "rescale max and min"},
        &option_block::eqmode);
  {
    ui::GroupBox* g = io.group("gatan_dm3", "gatan dm3", 240, 50);
    column in{this, g, 10, 20};
    // Narrow enough to stay inside its group.
    checks.push_back({in.check("BITSH_dm3", "correct bitshift", 220), &option_block::BITSH_dm3});
  }
  check(io, "swapbitin", "swap bytes in", &option_block::swapbitin);
  radio(io, "raw_format", "raw type", {"short int (2 bytes)", "int           (4 bytes)", "real        (4 bytes)"},
        &option_block::raw_format);
  // t32comp and FFT are not bound to the record. show_record reads them from the image class's
  // settings, and Ok writes them back there.
  t32comp = io.check("t32comp", "t32 old version");
  Button3 = ui::make<ui::Button>(this, io.parent, "Button3", io.x, io.y + 6, 90, 25);
  Button3->SetCaption("TEST ");
  Button3->OnClick = ui::bind(this, &Toptionmask::changepippoClick);

  column img = page("image_options", "image options");
  radio(img, "pix_unit", "position in image", {"pixel", "inner units", "closer maxima"}, &option_block::pix_unit);
  radio(img, "dalirender", "DALI", {"no lateral filling", "x lateral filling", "y lateral filling", "x-y lateral filling"},
        &option_block::dalirender);
  check(img, "set0pad", "0 padding at center", &option_block::set0pad);
  check(img, "baslineshow", "show background", &option_block::baslineshow);
  FFT = img.check("FFT", "use old FFT when possible");

  column prof = page("profiles", "profiles");
  spin(prof, "setwlp", "width of lineprofile ", &option_block::setwlp);
  spin(prof, "setnserie", "N profiles in a serie ", &option_block::setnserie);
  spin(prof, "setsearchw", "width of search", &option_block::setsearchw, 10);
  spin(prof, "his_bin", "histo binning", &option_block::his_bin, 100);

  column filt = page("filters", "filters");
  spin(filt, "swien_set", "sigma in wiener  filter", &option_block::swien_set);
  spin(filt, "nmemset", "N iteartions in MEM", &option_block::nmemset);
  radio(filt, "set_conv_meth", "Convolution methos", {"by direct convolution", "by simple FFT", "by 0_pad + FFT"},
        &option_block::set_conv_meth);
  radio(filt, "filt_type", "filter type", {"exact wiener", "smoothed winer"}, &option_block::filt_type);
  radio(filt, "filterset2", "frequncy seection", {"gaussian filter", "4th order gaussian filter", "rectangle"},
        &option_block::filterset2);
  radio(filt, "cen", "centering", {"by baricenter", "center of rectangle"}, &option_block::cen);

  column fit = page("fitting", "fitting");
  radio(fit, "fit_met_set", "method", {"powel", "simplex"}, &option_block::fit_met_set);
  radio(fit, "pot_set", "minimize", {"chi square", "correlation", "chi sq * correl"}, &option_block::pot_set);
  radio(fit, "ertyp", "error", {"1", "sqrt(y)"}, &option_block::ertyp);
  check(fit, "CTFNRM", "normalize aim function (CTF fit)", &option_block::CTFNRM);
  check(fit, "CTFast", "FIT astigm on", &option_block::CTFast);
  check(fit, "ENVON", "envelope on", &option_block::ENVON);
  tol_set = fit.edit("tol_set", "tollerance");
  CTFA = fit.edit("CTFA", "CTF amplitude consitribuion ");

  column ascii = page("ascii_io", "ascii I/O");
  ascii.label("Ascii");
  ascii.y += 22;
  check(ascii, "setCR1", "mac CR", &option_block::setCR1);
  radio(ascii, "xyzunits", "xyz cell units", {"A", "nm", "um"}, &option_block::xyzunits, 3);
  spin(ascii, "skip_xyz", "skip before  pos", &option_block::skip_xyz);
  spin(ascii, "skipname", "skip before name", &option_block::skipname);
  {
    ui::GroupBox* g = ascii.group("Limits", "Limits", 300, 140);
    column in{this, g, 10, 20};
    check(in, "limon", "limit input cell", &option_block::limon);
    const char* names[6] = {"limx0", "limxf", "limy0", "limyf", "limz0", "limzf"};
    for (int axis = 0; axis < 3; ++axis) {
      // One row per axis, 28 pixels apart, with the "from" field at x 10 and the "to" field at x
      // 140 of the group.
      limits[2 * axis] = ui::make<ui::Edit>(this, g, names[2 * axis], 10, in.y + 28 * axis, 110, 22);
      limits[2 * axis + 1] = ui::make<ui::Edit>(this, g, names[2 * axis + 1], 140, in.y + 28 * axis, 110, 22);
    }
  }

  column fig = page("Figures", "Figures");
  spin(fig, "colorscal", "tabs in colorscale", &option_block::colorscal);
  check(fig, "expnot", "exponential notation", &option_block::expnot);
  check(fig, "percnot", "% notation", &option_block::percnot);
  {
    ui::GroupBox* g = fig.group("colorscale", "colorscale", 300, 86);
    column in{this, g, 10, 20};
    spin(in, "csize", "character size", &option_block::csize);
    spin(in, "ndig", "N digit after .", &option_block::ndig);
  }
  {
    ui::GroupBox* g = fig.group("image_union", "image union", 300, 56);
    column in{this, g, 10, 20};
    spin(in, "spacer", "N spacer", &option_block::spacer);
  }

  column set = page("SETTINGS", "SETTINGS");
  syssel = set.radio("syssel", "Operative system", {"Windows", "Linux (mac) on wine", "linux try2"});
  // Made through the column directly, then added to the radios table so that it is shown and
  // stored like the others.
  radios.push_back({syssel, &option_block::syssel});
  var1_val = ui::make<ui::Edit>(this, set.parent, "var1_val", set.x, set.y, 400, 22);
  set.y += 30;
  pluto = ui::make<ui::Button>(this, set.parent, "pluto", set.x, set.y, 100, 25);
  pluto->SetCaption("Database dir");
  pluto->OnClick = ui::bind(this, &Toptionmask::plutoClick);
  Button2 = ui::make<ui::Button>(this, set.parent, "Button2", set.x + 110, set.y, 75, 25);
  Button2->SetCaption("Set");
  Button2->OnClick = ui::bind(this, &Toptionmask::Button2Click);
  // Owned by the form. Its filter lists only .txt files.
  Openpluto = new ui::OpenDialog(this);
  Openpluto->SetName("Openpluto");
  Openpluto->SetFilter("find  material_ext.txt|*.txt");

  // Placed on the form below the pages, so it is visible whichever page is active, yet it is
  // stored like any other check.
  checks.push_back({ui::make<ui::CheckBox>(this, this, "verb", 16, 480, 100, 20), &option_block::verb});
  checks.back().control->SetCaption("verbose");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 620, 478, 80, 28);
  Button1->SetCaption("Ok");
  // Ok closes the dialog with mrOk unless Button1Click resets the result to mrNone after a
  // refusal.
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button1->OnClick = ui::bind(this, &Toptionmask::Button1Click);

  pages->SetActivePageIndex(0);
}

void Toptionmask::show_record() {
  for (const int_field& f : spins) static_cast<ui::SpinEdit*>(f.control)->SetValue(rec.*f.field);
  // Only a stored 1 shows ticked. Any other value shows unticked, and Ok then stores 0.
  for (const int_field& f : checks) static_cast<ui::CheckBox*>(f.control)->SetChecked(rec.*f.field == 1);
  // A value the group has no item for (pix_unit 3 or 4) shows no item, and Ok keeps it.
  for (const int_field& f : radios) {
    auto* group = static_cast<ui::RadioGroup*>(f.control);
    const int value = rec.*f.field;
    // For example, a radio group of three items given a stored 3 shows index -1.
    group->SetItemIndex(value >= 0 && value < group->Count() ? value : -1);
  }
  // Every digit the value holds, so that the text read back on Ok is the value itself.
  tol_set->SetText(value_text(rec.tol_set));
  DFx->SetText(value_text(rec.DFx));
  DFy->SetText(value_text(rec.DFy));
  CTFA->SetText(value_text(rec.CTFA));
  const double lim[6] = {rec.limx0, rec.limxf, rec.limy0, rec.limyf, rec.limz0, rec.limzf};
  for (int i = 0; i < 6; ++i) limits[i]->SetText(value_text(lim[i]));
  // Forces a terminator in the last byte so that the text handed to the field ends within the
  // record's 32 characters.
  rec.script_para[sizeof rec.script_para - 1] = '\0';
  script_para->SetText(rec.script_para);
  // A generation above 0 becomes the one that re-ticking "new version" restores.
  if (rec.n_version > 0) last_generation = rec.n_version;
  newversion->SetChecked(rec.n_version > 0);
  n_version->SetValue(rec.n_version);
  const char* dozeru = std::getenv("DOZERU");
  // The field shows DOZERU as this process sees it, or stays empty when it is unset.
  var1_val->SetText(dozeru ? dozeru : "");
  t32comp->SetChecked(immagini::get_roi_source() != 0);
  // FFT is ticked whenever the setting is anything but 1. Ok writes back 0 when ticked and 1 when
  // not.
  FFT->SetChecked(immagini::get_fftw() != 1);
}

namespace {

// The range of the counts a command takes from the options: sizes it allocates (histogram bins,
// the spacer between united images, the radial arrays) and counts it loops over. Others take any
// whole number.
struct count_range {
  const char* name;
  double least, most;
};
// Looked up by control name. A spin whose name is absent keeps the full int range.
constexpr count_range count_ranges[] = {
    {"his_bin", 1, 1000000},  {"spacer", 0, 65536},    {"nr_set", 1, 1000000},   {"nk_set", 1, 1000000},
    {"integarea", 1, 65536},  {"ncor", 1, 4096},       {"setwlp", 1, 65536},     {"setnserie", 1, 65536},
    {"setsearchw", 0, 65536}, {"nmemset", 1, 1000000}, {"tifbyt", 8, 32},        {"colorscal", 1, 1000},
    {"csize", 1, 1000},       {"ndig", 0, 20},         {"skip_xyz", 0, 1000000}, {"skipname", 0, 1000000}};

}  // namespace

// Options > Ok: every field typed since the dialog opened is read by the typed reader with its
// kind and range; a refusal names the field by its caption, changes nothing and keeps the window
// open. A field left as shown keeps the value it shows in full.
void Toptionmask::Button1Click(ui::Component* Sender) {
  (void)Sender;
  if (main_record_) Form1->edit_options();  // Ok reads and stores the options
  std::vector<int> counts;
  for (const int_field& f : spins) {
    auto* spin = static_cast<ui::SpinEdit*>(f.control);
    int v = rec.*f.field;
    // A spin is parsed only when its text differs from the stored value written as a whole number.
    // For a stored 100 showing "100", v keeps 100 and nothing is read.
    if (spin->Text() != std::to_string(v)) {
      number_field field = integer_field(f.caption, INT_MIN, INT_MAX);
      // A matching name narrows the range but keeps the caption-derived label for the message.
      for (const count_range& r : count_ranges)
        if (spin->Name() == r.name) field = integer_field(field.label, r.least, r.most);
      if (!take_number(spin->Text(), field, v)) {
        // mrNone keeps the window open. Nothing has been written to the record yet, because every
        // store comes after all the reads.
        SetModalResult(ui::mrNone);
        return;
      }
    }
    // counts runs parallel to spins by index; both the Bessel check and the store loop rely on
    // that order.
    counts.push_back(v);
  }
  int generation = rec.n_version;
  // The generation is read from 0 upward only when its text differs from the stored value;
  // otherwise the stored one stands.
  if (n_version->Text() != std::to_string(rec.n_version) &&
      !take_number(n_version->Text(), integer_field("new version", 0, INT_MAX), generation)) {
    SetModalResult(ui::mrNone);
    return;
  }
  double* lim[6] = {&rec.limx0, &rec.limxf, &rec.limy0, &rec.limyf, &rec.limz0, &rec.limzf};
  static const char* limit_labels[6] = {"Limits x from", "Limits x to",   "Limits y from",
                                        "Limits y to",   "Limits z from", "Limits z to"};
  struct decimal {
    ui::Edit* edit;
    const char* label;
    double* value;
    bool single = false;  // read in single precision by its users: a finite float
  } decimals[10] = {{tol_set, "tollerance", &rec.tol_set},
                    {DFx, "DF=0 for In", &rec.DFx, true},
                    {DFy, "DF=0 for N", &rec.DFy, true},
                    {CTFA, "CTF amplitude consitribuion", &rec.CTFA}};
  // The last six entries are the cell limits, read in double precision.
  for (int i = 0; i < 6; ++i) decimals[4 + i] = {limits[i], limit_labels[i], lim[i]};
  double values[10];
  // Each field holds every digit of its value (show_record), so the text is read as it stands:
  // typed or not, what it says is what is stored.
  for (int i = 0; i < 10; ++i) {
    const decimal& d = decimals[i];
    values[i] = *d.value;
    // values[i] is preset to the stored value before the read. DFx and DFy must also fit a float.
    if (!take_number(d.edit->Text(), d.single ? float_field(d.label) : real_field(d.label), values[i])) {
      SetModalResult(ui::mrNone);
      return;
    }
  }
  // The stored sizes are captured before anything is written, so the changes can be detected
  // afterwards.
  const int nr = rec.nr_set, nk = rec.nk_set, area = rec.integarea;
  // A probe profile sums nk Bessel terms at each of nr radii.
  {
    int new_nr = nr, new_nk = nk;
    for (size_t i = 0; i < spins.size(); ++i) {
      if (spins[i].field == &option_block::nr_set) new_nr = counts[i];
      if (spins[i].field == &option_block::nk_set) new_nk = counts[i];
    }
    // The work check runs only when nr or nk changed. The product is taken in double, so 1000000 x
    // 1000000 gives 1e12 without int overflow.
    if ((new_nr != nr || new_nk != nk) &&
        !work_bound::fits(work_bound::family::bessel_terms, static_cast<double>(new_nr) * new_nk,
                          "nr " + std::to_string(new_nr) + " x nk " + std::to_string(new_nk),
                          "Bessel terms for each probe profile")) {
      SetModalResult(ui::mrNone);
      return;
    }
  }
  // The spin values are stored only now that every read and the work check have passed.
  for (size_t i = 0; i < spins.size(); ++i) rec.*spins[i].field = counts[i];
  // The work arrays of the radial probe and MTF sums follow the stored sizes; a dialog left
  // any other way keeps them as they are.
  if (rec.nr_set != nr || rec.nk_set != nk || rec.integarea != area)
    alloc_hankel_arrays(rec.nr_set, rec.nk_set, rec.integarea);
  // Each check stores exactly 1 or 0.
  for (const int_field& f : checks) rec.*f.field = static_cast<ui::CheckBox*>(f.control)->Checked() ? 1 : 0;
  for (const int_field& f : radios) {
    const int index = static_cast<ui::RadioGroup*>(f.control)->ItemIndex();
    // A group showing no item (-1) keeps the stored value, such as an out-of-range pix_unit.
    if (index >= 0) rec.*f.field = index;
  }
  for (int i = 0; i < 10; ++i) *decimals[i].value = values[i];
  // The command text is cut to the record's 31 characters.
  std::snprintf(rec.script_para, sizeof rec.script_para, "%s", script_para->Text().c_str());
  // Unticked stores 0 whatever the spin holds. Ticked stores the typed generation, so ticked with
  // 0 typed also stores 0.
  rec.n_version = generation * (newversion->Checked() ? 1 : 0);
  if (rec.n_version > 0) last_generation = rec.n_version;
  immagini::set_roi_source(t32comp->Checked() ? 1 : 0);
  // The stored system choice and error model are passed on at once, after the record holds them.
  set_os_mode(rec.syssel);
  set_profile_fit_error(rec.ertyp);
  immagini::set_fftw(1 - (FFT->Checked() ? 1 : 0));
}

void Toptionmask::store_dozeru(const std::string& folder) {
  const std::string command = "setx DOZERU \"" + folder + "\"";
  // The setx command line is echoed to standard output and flushed before os::setx is called with
  // the same name and folder.
  std::printf("CMD>%s\n", command.c_str());
  std::fflush(stdout);
  os::setx("DOZERU", folder);
}

// Options > SETTINGS > Database dir
void Toptionmask::plutoClick(ui::Component* Sender) {
  (void)Sender;
  Application.message_box("Select the file material_ext.txt file in the database dir.", "guarda", ui::mbOk);
  Openpluto->SetDefaultExt(".txt");
  Openpluto->SetInitialDir(".");
  // Adds the path-must-exist option to those already set on the dialog.
  Openpluto->SetOptions(Openpluto->Options() | ui::ofPathMustExist);
  // A cancelled file dialog returns without changing anything.
  if (!Openpluto->Execute()) return;
  const std::string folder = folder_of_chosen_file(Openpluto->FileName());
  std::printf("the dyrectory is %s\n", folder.c_str());
  if (Application.message_box("About to change the env variable DOZERU.\n (You will have to restart the program "
                              "to take effect).\n change variable?",
                              "guarda", ui::mbYesNo) != ui::mrYes)
    return;
  // The field and the variable change only after the Yes answer.
  var1_val->SetText(folder);
  store_dozeru(folder);
}

// Options > SETTINGS > Set
void Toptionmask::Button2Click(ui::Component* Sender) {
  (void)Sender;
  if (Application.message_box("About to change the env variable DOZERU.\n (You will have to restart the program "
                              "to take effect).\n change variable?",
                              "guarda", ui::mbYesNo) != ui::mrYes)
    return;
  // Stores the field's text as it stands, after the same confirmation as Database dir.
  store_dozeru(var1_val->Text());
}

// Options > images i/o > TEST
void Toptionmask::changepippoClick(ui::Component* Sender) {
  (void)Sender;
  // Each line prints the size in bytes of a type, followed by a bracketed figure.
  std::printf("size of   long int=%d [4]\n", static_cast<int>(sizeof(long int)));
  std::printf("size of ushort int=%d [2]\n", static_cast<int>(sizeof(unsigned short int)));
  std::printf("size of  ulong int=%d [4]\n", static_cast<int>(sizeof(unsigned long int)));
  std::printf("size of      float=%d [4]\n", static_cast<int>(sizeof(float)));
  std::printf("size of     double=%d [8]\n", static_cast<int>(sizeof(double)));
  std::printf("size of longdouble=%d [10]\n", static_cast<int>(sizeof(long double)));
  std::printf("\nsize of int=%d \n", static_cast<int>(sizeof(int)));
  std::printf("size of char=%d \n", static_cast<int>(sizeof(char)));
  std::printf("size of uchar=%d \n", static_cast<int>(sizeof(unsigned char)));
}

// Closing needs no work here: Action is left as the framework set it.
void Toptionmask::FormClose(ui::Component* Sender, ui::CloseAction& Action) {
  (void)Sender;
  (void)Action;
}

// Destruction needs no work here.
void Toptionmask::FormDestroy(ui::Component* Sender) { (void)Sender; }
