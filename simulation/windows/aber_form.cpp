// SPDX-License-Identifier: GPL-3.0-or-later
// The aberration dialog: layout, the filling from the parameter table, Ok, the two notations of
// the direction-dependent aberrations, take_from_image, clear all, swap xy and the beam tilt.
#include "simulation/windows/aber_form.h"

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "foundation/slice_numerics.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

TAber* Aber = nullptr;

namespace {

std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// Magnitude-angle pairs that the two notations convert, with the factor and angle offset (degrees)
// of each direction.
struct pair_conversion {
  ui::MaskEdit* TAber::*first;
  ui::MaskEdit* TAber::*second;
  double polar_factor, polar_offset;          // Cartesian to polar
  double cartesian_factor, cartesian_offset;  // polar to Cartesian
};

constexpr pair_conversion conversions[] = {
    {&TAber::A2, &TAber::A2teta, 1.0, 90, 1, -90},
    {&TAber::A3, &TAber::A3teta, 1.0, -45, 1, 45},
    {&TAber::Co3, &TAber::Co3teta, 1.0 / 3, -135, 3, 135},
    {&TAber::Q4, &TAber::Q4teta, 1.0 / 4, 90, 4, -90},
    {&TAber::A4, &TAber::A4teta, 1.0, 180, -1, 0},
    {&TAber::Co5, &TAber::Co5teta, 1.0 / 5, -135, 5, 135},
    {&TAber::L5, &TAber::L5teta, 1.0 / 5, -45, 5, 45},
    {&TAber::A5, &TAber::A5teta, 1.0, 48, -1, 132},
};

// The pairs in the order clear all and swap xy visit them.
constexpr ui::MaskEdit* TAber::*pair_firsts[] = {&TAber::A2, &TAber::Co3, &TAber::A3, &TAber::Q4,
                                                 &TAber::A4, &TAber::Co5, &TAber::L5, &TAber::A5};
constexpr ui::MaskEdit* TAber::*pair_seconds[] = {&TAber::A2teta, &TAber::Co3teta, &TAber::A3teta,
                                                  &TAber::Q4teta,  &TAber::A4teta,  &TAber::Co5teta,
                                                  &TAber::L5teta,  &TAber::A5teta};

constexpr double mm_to_angstrom = 1e7;

}  // namespace

TAber::TAber(ui::Component* owner) : ui::Form(owner) {
  SetName("Aber");
  SetCaption("Aberrations");
  SetClientWidth(560);
  SetClientHeight(520);

  auto edit = [this](const char* name, const char* text, int left, int top) {
    auto* e = ui::make<ui::MaskEdit>(this, this, name, left, top, 90, 21);
    e->SetText(text);
    return e;
  };
  int top = 12, labels = 0;
  auto row = [&](const char* label, const char* first, ui::MaskEdit** a, const char* second, ui::MaskEdit** b) {
    auto* l = ui::make<ui::Label>(this, this, "StaticText" + std::to_string(++labels), 8, top + 3, 130, 17);
    l->SetCaption(label);
    *a = edit(first, "0", 144, top);
    if (second != nullptr) *b = edit(second, "0", 244, top);
    top += 28;
  };
  ui::MaskEdit* unused = nullptr;
  row("defocus", "C2", &C2, nullptr, &unused);
  row("Astigmatism", "A2", &A2, "A2teta", &A2teta);
  row("Axial Coma", "Co3", &Co3, "Co3teta", &Co3teta);
  row("3f Astig", "A3", &A3, "A3teta", &A3teta);
  row("C3", "C4", &C4, nullptr, &unused);
  row("star aberation", "Q4", &Q4, "Q4teta", &Q4teta);
  row("4f astig", "A4", &A4, "A4teta", &A4teta);
  row("4th ord. axial coma", "Co5", &Co5, "Co5teta", &Co5teta);
  row("3 lobe aberration", "L5", &L5, "L5teta", &L5teta);
  row("5fastig", "A5", &A5, "A5teta", &A5teta);
  row("C5", "C6", &C6, nullptr, &unused);
  row("C52", "Q6", &Q6, "Q6teta", &Q6teta);
  row("C54", "S6", &S6, "S6teta", &S6teta);
  row("6fastig", "A6", &A6, "A6teta", &A6teta);
  C2->SetText("400");
  C4->SetText("0.5");

  auto* topo_label = ui::make<ui::Label>(this, this, "Label1", 8, top + 3, 130, 17);
  topo_label->SetCaption("topo charge");
  topo1 = ui::make<ui::SpinEdit>(this, this, "topo1", 144, top, 90, 22);
  top += 28;
  auto* shift_label = ui::make<ui::Label>(this, this, "Label2", 8, top + 3, 130, 17);
  shift_label->SetCaption("shift");
  A0 = edit("A0", "0", 144, top);
  A1 = edit("A1", "0", 244, top);
  A1teta = edit("A1teta", "0", 344, top);
  for (ui::MaskEdit* e : {A0, A1, A1teta}) e->SetEnabled(false);

  cootype = ui::make<ui::RadioGroup>(this, this, "cootype", 350, 12, 190, 70);
  cootype->SetCaption("coordinates");
  cootype->Items().Add("polar (CEOS)");
  cootype->Items().Add("cartesian (Tarnveld)");
  cootype->SetItemIndex(0);

  auto button = [this](const char* name, const char* caption, int left, int t) {
    auto* b = ui::make<ui::Button>(this, this, name, left, t, 110, 25);
    b->SetCaption(caption);
    return b;
  };
  Button3 = button("Button3", "take_from_image", 350, 96);
  Button4 = button("Button4", "clear all", 350, 128);
  Button5 = button("Button5", "swap xy", 350, 160);
  auto* tilt_label = ui::make<ui::Label>(this, this, "Label3", 350, 204, 190, 17);
  tilt_label->SetCaption("tilt (mrad, deg)");
  t_input = edit("t_input", "0", 350, 224);
  t_teta_input = edit("t_teta_input", "0", 450, 224);
  BitBtn1 = ui::make<ui::BitBtn>(this, this, "BitBtn1", 350, 252, 110, 25);
  BitBtn1->SetCaption("tilt");
  Button1 = button("Button1", "OK", 350, 470);
  Button1->SetWidth(80);
  Button1->SetModalResult(ui::mrOk);
  Button1->SetDefault(true);
  Button2 = button("Button2", "Cancel", 440, 470);
  Button2->SetWidth(100);
  Button2->SetModalResult(ui::mrCancel);
  Button2->SetCancel(true);

  // Opening: the fields from the live table.
  if (Form1 != nullptr) {
    const Param_cl& p = Form1->param_table;
    show(C2, "%6.3g", p.get(1));
    show(A2, "%6.3g", p.get(14));
    show(A2teta, "%6.2f", p.get(15));
    show(Co3, "%6.3g", p.get(27));
    show(Co3teta, "%6.3f", p.get(28));
    show(A3, "%7.3f", p.get(16));
    show(A3teta, "%6.3f", p.get(17));
    show(C4, "%6.3g", p.get(8) * mm_to_angstrom);
    show(Q4, "%6.3g", p.get(70));
    show(Q4teta, "%6.2f", p.get(71));
    show(A4, "%6.3g", p.get(72));
    show(A4teta, "%6.3f", p.get(73));
    show(Co5, "%g", p.get(74));
    show(Co5teta, "%6.3f", p.get(75));
    show(L5, "%g", p.get(76));
    show(L5teta, "%6.3f", p.get(77));
    show(A5, "%g", p.get(78));
    show(A5teta, "%6.3f", p.get(79));
    show(C6, "%6.3g", p.get(39) * mm_to_angstrom);
    topo1->SetValue(static_cast<int>(p.get(105)));
  }
  opened_topo_ = topo1->Value();
  for (ui::MaskEdit* e : {C2, A2, A2teta, Co3, Co3teta, A3, A3teta, C4, Q4, Q4teta, A4, A4teta, Co5, Co5teta, L5,
                          L5teta, A5, A5teta, C6, Q6, Q6teta, S6, S6teta, A6, A6teta})
    opened_texts_.push_back({e, e->Text()});

  Button1->OnClick = ui::bind(this, &TAber::Button1Click);
  cootype->OnClick = ui::bind(this, &TAber::cootypeClick);
  Button3->OnClick = ui::bind(this, &TAber::Button3Click);
  Button4->OnClick = ui::bind(this, &TAber::Button4Click);
  Button5->OnClick = ui::bind(this, &TAber::Button5Click);
  BitBtn1->OnClick = ui::bind(this, &TAber::BitBtn1Click);
}

// Ok: the table always takes the polar notation. Only the fields whose text changed since the
// dialog opened are stored (the shown text is rounded); every changed field must hold a finite
// number, else a message names it and nothing is stored.
void TAber::Button1Click(ui::Component*) {
  if (cootype->ItemIndex() == 1) {
    if (!to_polar()) {
      SetModalResult(ui::mrNone);
      return;
    }
    // The fields now hold the polar notation: the choice shows it, should a field be refused below.
    notation_ = 0;
    switching_ = true;
    cootype->SetItemIndex(0);
    switching_ = false;
  }
  if (Form1 == nullptr) return;
  Param_cl& p = Form1->param_table;
  struct target {
    ui::MaskEdit* field;
    int slot;
    double scale;
  };
  std::vector<target> targets = {{C2, 1, 1},      {C4, 8, 1e-7},  {A2, 14, 1},      {A2teta, 15, 1},
                                 {A3, 16, 1},      {A3teta, 17, 1}, {C6, 39, 1e-7},   {Co3, 27, 1},
                                 {Co3teta, 28, 1}};
  ui::MaskEdit* high[] = {Q4, Q4teta, A4, A4teta, Co5, Co5teta, L5, L5teta, A5, A5teta, Q6, Q6teta, S6, S6teta, A6, A6teta};
  for (int k = 0; k < 16; k++) targets.push_back({high[k], 70 + k, 1});
  auto edited = [this](ui::MaskEdit* e) {
    for (const auto& o : opened_texts_)
      if (o.first == e) return o.second != e->Text();
    return true;
  };
  std::vector<std::pair<int, float>> values;
  for (const target& t : targets) {
    if (!edited(t.field)) continue;
    // Stored in single precision after its scale: the field's range is the float range over it.
    double v = 0;
    if (!value_of(t.field, v, -FLT_MAX / t.scale, FLT_MAX / t.scale)) {
      SetModalResult(ui::mrNone);  // the dialog stays open with every edit as typed
      return;
    }
    values.push_back({t.slot, static_cast<float>(v * t.scale)});
  }
  for (const auto& v : values) p.set(v.first, v.second);
  // The spin shows the charge as a whole number: an unchanged spin keeps the stored value.
  if (topo1->Value() != opened_topo_) p.set(105, static_cast<float>(topo1->Value()));
}

std::string TAber::label_of(const ui::MaskEdit* e) const {
  const std::pair<const ui::MaskEdit*, const char*> rows[] = {
      {C2, "defocus"},           {A2, "Astigmatism"},     {Co3, "Axial Coma"},   {A3, "3f Astig"},
      {C4, "C3"},                {Q4, "star aberation"},  {A4, "4f astig"},      {Co5, "4th ord. axial coma"},
      {L5, "3 lobe aberration"}, {A5, "5fastig"},         {C6, "C5"},            {Q6, "C52"},
      {S6, "C54"},               {A6, "6fastig"}};
  const std::pair<const ui::MaskEdit*, const ui::MaskEdit*> angles[] = {
      {A2, A2teta}, {Co3, Co3teta}, {A3, A3teta}, {Q4, Q4teta}, {A4, A4teta}, {Co5, Co5teta},
      {L5, L5teta}, {A5, A5teta},   {Q6, Q6teta}, {S6, S6teta}, {A6, A6teta}};
  for (const auto& r : rows)
    if (r.first == e) return r.second;
  for (const auto& a : angles)
    if (a.second == e)
      for (const auto& r : rows)
        if (r.first == a.first) return std::string(r.second) + " (angle)";
  if (e == t_input) return "tilt (mrad)";
  if (e == t_teta_input) return "tilt (deg)";
  return e->Name();
}

bool TAber::value_of(ui::MaskEdit* e, double& v, double least, double most) {
  for (const auto& h : held_)
    if (h.first == e && h.second.text == e->Text() && h.second.value >= least && h.second.value <= most) {
      v = h.second.value;
      return true;
    }
  return take_number(e->Text(), float_field(label_of(e), least, most), v);
}

bool TAber::values_of(const std::vector<ui::MaskEdit*>& fields, std::vector<double>& values) {
  values.assign(fields.size(), 0.0);
  for (size_t k = 0; k < fields.size(); k++)
    if (!value_of(fields[k], values[k])) return false;
  return true;
}

void TAber::show(ui::MaskEdit* e, const char* f, double v) {
  e->SetText(format(f, v));
  hold(e, {e->Text(), v});
}

void TAber::hold(ui::MaskEdit* e, const held_value& h) {
  e->SetText(h.text);
  for (auto& k : held_)
    if (k.first == e) {
      k.second = h;
      return;
    }
  held_.push_back({e, h});
}

// A switch whose fields do not all hold numbers is refused (the message names the field) and the
// choice goes back to the notation the fields hold.
void TAber::cootypeClick(ui::Component*) {
  if (switching_) return;
  const int wanted = cootype->ItemIndex();
  if (wanted != 0 && wanted != 1) return;
  if (wanted == notation_) return;
  if (wanted == 1 ? to_cartesian() : to_polar()) {
    notation_ = wanted;
    return;
  }
  switching_ = true;
  cootype->SetItemIndex(notation_);
  switching_ = false;
}

bool TAber::to_polar() { return convert(false); }

bool TAber::to_cartesian() { return convert(true); }

bool TAber::convert(bool to_cartesian_notation) {
  std::vector<std::vector<ui::MaskEdit*>> groups = {{C4}, {C2}};
  for (const pair_conversion& c : conversions) groups.push_back({this->*c.first, this->*c.second});
  std::vector<ui::MaskEdit*> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  std::vector<double> read;
  if (!values_of(all, read)) return false;
  size_t at = 0;
  for (size_t g = 0; g < groups.size(); g++) {
    const std::vector<ui::MaskEdit*>& fields = groups[g];
    const std::vector<double> v(read.begin() + at, read.begin() + at + fields.size());
    at += fields.size();
    switch_memo* memo = nullptr;
    for (auto& m : memos_)
      if (m.first == fields[0]) memo = &m.second;
    if (memo == nullptr) {
      memos_.push_back({fields[0], {}});
      memo = &memos_.back().second;
    }
    bool untouched = memo->written.size() == fields.size();
    for (size_t k = 0; untouched && k < fields.size(); k++) untouched = fields[k]->Text() == memo->written[k].text;
    if (untouched) {
      // Back to the notation it came from, nothing edited meanwhile: the fields as they were.
      for (size_t k = 0; k < fields.size(); k++) hold(fields[k], memo->before[k]);
      memo->written.clear();
      memo->before.clear();
      continue;
    }
    memo->before.clear();
    for (size_t k = 0; k < fields.size(); k++) memo->before.push_back({fields[k]->Text(), v[k]});
    if (fields.size() == 1) {
      show(fields[0], "%g", -v[0]);
    } else {
      const pair_conversion& c = conversions[g - 2];
      if (to_cartesian_notation) {
        const double a = (v[1] + c.cartesian_offset) * 3.1415927 / 180;
        show(fields[0], "%5.2f", c.cartesian_factor * v[0] * std::cos(a));
        show(fields[1], "%5.2f", c.cartesian_factor * v[0] * std::sin(a));
      } else {
        const double x = v[0], y = v[1];
        const double m = std::sqrt(x * x + y * y) * c.polar_factor;
        double angle = (x == 0 && y == 0 ? 0.0 : std::atan2(y, x) * 180 / 3.1415927) + c.polar_offset;
        if (m == 0) angle = 0;
        show(fields[0], "%5.2f", m);
        show(fields[1], "%5.2f", angle);
      }
    }
    memo->written.clear();
    for (size_t k = 0; k < fields.size(); k++) memo->written.push_back({fields[k]->Text(), 0});
  }
  return true;
}

// take_from_image: the header of operand 1 holds the polar notation, as the table does; the fields
// are filled in that notation and then switched to the Cartesian one, so that Ok converts them back
// to exactly the header's values. The header keeps C3 and C5 in millimetres (words 18 and 35) while
// the fields hold angstrom, so they are converted. The probe and CTF builders write the axial coma
// to words 40 (angstrom) and 41 (radian), the higher terms to words 42 to 49 and the star
// aberration to 57 and 58, and mark them recorded in word 59 (probe_cl::record_aberrations). An
// image without that mark records only the defocus and Cs: the other fields keep what they show
// (once they were all set to 0, the beam's star, 4-fold and 4th-order coma lost).
void TAber::Button3Click(ui::Component*) {
  if (Form1 == nullptr) return;
  const immagini& image = Form1->archive.get_arg(1);
  const bool recorded = image.get_param(probe_cl::aberrations_recorded_word) == 1;
  // The take ends by converting every field: a field that holds no number refuses it (said) before
  // any field changes.
  {
    std::vector<ui::MaskEdit*> all = {C4, C2};
    for (const pair_conversion& c : conversions) {
      all.push_back(this->*c.first);
      all.push_back(this->*c.second);
    }
    std::vector<double> read;
    if (!values_of(all, read)) return;
  }
  if (recorded) {
    // The fields are all overwritten from the header: the switch to polar converts nothing.
    switching_ = true;
    cootype->SetItemIndex(0);
    switching_ = false;
    notation_ = 0;
  } else {
    // The fields the header does not record keep their values, turned into the polar notation
    // (a field that holds no number refuses the switch, said, and nothing is taken).
    cootype->SetItemIndex(0);
    if (notation_ != 0) return;
  }
  memos_.clear();
  show(C2, "%5.2f", image.get_param(11));
  show(C4, "%5.2f", image.get_param(18) * mm_to_angstrom);
  if (recorded) {
    struct { ui::MaskEdit* field; int word; } fixed[] = {{A2, 12}, {A2teta, 13}, {Co3, 40}, {A3, 38}, {A3teta, 39}};
    for (const auto& f : fixed) show(f.field, "%5.2f", image.get_param(f.word));
    // The inverse of the builders' degree-to-radian factor, so that a table angle comes back as typed.
    constexpr double radian_to_degree = 180 / 3.1415927;
    show(Co3teta, "%5.2f", image.get_param(41) * radian_to_degree);
    show(Q4, "%g", image.get_param(57));
    show(Q4teta, "%g", image.get_param(58));
    ui::MaskEdit* general[] = {A4, A4teta, Co5, Co5teta, L5, L5teta, A5, A5teta};
    for (int k = 0; k < 8; k++) show(general[k], "%g", image.get_param(42 + k));
    show(C6, "%g", image.get_param(35) * mm_to_angstrom);
  }
  // Now the Cartesian notation the button shows (the header's numbers are all finite).
  cootype->SetItemIndex(1);
}

// clear all
void TAber::Button4Click(ui::Component*) {
  memos_.clear();
  C2->SetText("0");
  for (int k = 0; k < 8; k++) {
    (this->*pair_firsts[k])->SetText("0");
    (this->*pair_seconds[k])->SetText("0");
  }
  C4->SetText("0");
  C6->SetText("0");
}

// swap xy; refused, with a message naming the field, when a first field holds no number.
void TAber::Button5Click(ui::Component*) {
  std::vector<ui::MaskEdit*> firsts;
  for (int k = 0; k < 8; k++) firsts.push_back(this->*pair_firsts[k]);
  std::vector<double> first;
  if (!values_of(firsts, first)) return;
  memos_.clear();
  for (int k = 0; k < 8; k++) {
    ui::MaskEdit* a = this->*pair_firsts[k];
    ui::MaskEdit* b = this->*pair_seconds[k];
    // The second field's text moves with the value behind it, when the dialog wrote it.
    held_value moved{b->Text(), 0};
    bool known = false;
    for (const auto& h : held_)
      if (h.first == b && h.second.text == b->Text()) moved = h.second, known = true;
    if (known)
      hold(a, moved);
    else
      a->SetText(moved.text);
    show(b, "%g", first[static_cast<size_t>(k)]);
  }
}

// tilt: the defocus, two-fold astigmatism and axial coma of the beam tilted by tau, in the polar
// notation. They are the second- and third-order terms of the path W(theta + tau) of the probe's
// own convention (lens_aberrations.h) with the defocus, two-fold astigmatism, axial coma,
// three-fold astigmatism and C3 (the C4 field, in angstrom) of the fields; C3 and the three-fold
// astigmatism themselves do not change. Refused, with a message naming the field, when a field
// it reads holds no number.
//
// With the complex angle z = theta e^(i phi), each term is a real part:
//   defocus     -df |z|^2 / 2
//   two-fold    A z^2 / 2 sin 2(phi - t)       = Re(a z^2) / 2,        a = A e^(-i(2t + pi/2))
//   coma        A |z|^2 |z| / 2 cos(phi - t)   = |z|^2 Re(b z) / 2,    b = A e^(-it)
//   three-fold  A |z|^3 / 3 sin 3(phi - t)     = Re(c z^3) / 3,        c = A e^(-i(3t + pi/2))
//   C3          C3 |z|^4 / 4
// and z -> z + tau gives, besides a shift and a constant:
//   df' = df - 2 C3 |tau|^2 - 2 Re(b tau)
//   a'  = a + C3 conj(tau)^2 + b conj(tau) + 2 c tau
//   b'  = b + 2 C3 conj(tau)
void TAber::BitBtn1Click(ui::Component*) {
  std::vector<double> f;
  if (!values_of({t_input, t_teta_input}, f)) return;
  if (notation_ == 1) {
    // The fields show the Cartesian notation: the tilt works on the polar one, which they then keep
    // (and the choice shows).
    if (!to_polar()) return;
    notation_ = 0;
    switching_ = true;
    cootype->SetItemIndex(0);
    switching_ = false;
  }
  if (!values_of({t_input, t_teta_input, C4, C2, A2, A2teta, A3, A3teta, Co3, Co3teta}, f)) return;
  memos_.clear();
  using complex = std::complex<double>;
  constexpr double pi = std::numbers::pi, rad = pi / 180;
  // The tilt as a beam angle in radian (t_input in mrad): no wavelength enters.
  const complex tau = std::polar(f[0] * 0.001, f[1] * rad);
  const double c3 = f[2], df = f[3];
  const complex a = std::polar(f[4], -(2 * f[5] * rad + pi / 2));
  const complex c = std::polar(f[6], -(3 * f[7] * rad + pi / 2));
  const complex b = std::polar(f[8], -f[9] * rad);
  const complex tau_c = std::conj(tau);
  show(C2, "%5.4f", df - 2 * c3 * std::norm(tau) - 2 * (b * tau).real());
  const complex a2 = a + c3 * tau_c * tau_c + b * tau_c + 2.0 * c * tau;
  const complex b2 = b + 2 * c3 * tau_c;
  // a2 = A e^(-i(2t + pi/2)): t = -(arg a2 + pi/2) / 2, taken in (-90, 90] degrees.
  double t2 = -(std::arg(a2) + pi / 2) / 2 / rad;
  if (t2 <= -90) t2 += 180;
  show(A2, "%5.4f", std::abs(a2));
  show(A2teta, "%5.4f", std::abs(a2) == 0 ? 0.0 : t2);
  show(Co3, "%5.4f", std::abs(b2));
  show(Co3teta, "%5.4f", std::abs(b2) == 0 ? 0.0 : -std::arg(b2) / rad);
}
