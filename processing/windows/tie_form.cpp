// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-of-intensity window: controls, preparation and alignment of the triplet, the four
// solvers with their names, and the derived outputs.
#include "processing/windows/tie_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/immagini.h"
#include "image/operand_check.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "processing/tie.h"

TTIEForm* TIEForm = nullptr;

namespace {

void message(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

ui::CheckBox* check(ui::Form* f, ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                    bool on = false) {
  auto* c = ui::make<ui::CheckBox>(f, parent, name, left, top, 130, 17);
  c->SetCaption(caption);
  c->SetChecked(on);
  return c;
}

ui::Label* label(ui::Form* f, const char* name, const char* caption, int left, int top, int width = 70) {
  auto* l = ui::make<ui::Label>(f, f, name, left, top, width, 17);
  l->SetCaption(caption);
  return l;
}

bool same_size(const immagini& a, const immagini& b) { return a.nx == b.nx && a.ny == b.ny; }

bool same_sizes(const immagini& a, const immagini& b, const immagini& c) {
  if (same_size(a, b) && same_size(a, c) && a.nx > 0 && a.ny > 0) return true;
  message("the three images of a series must have the same size");
  return false;
}

// The top-left rows x columns of a result computed on the mirror extension.
void crop_to(immagini& img, int rows, int columns) {
  immagini c;
  if (c.crop(img, rows, columns, 0, 0) == 0) img = c;
}

immagini field_of(const immagini& I1, const immagini& I2, const immagini& I3, float E, float df, int selector) {
  immagini G;
  // Selector 1: the electric field (d/dy + i d/dx); 0: the magnetic one (d/dx - i d/dy).
  tie_teague_gradient(G, I1, I2, I3, E, df, selector == 1 ? 1 : 0);
  return G;
}

// The pixel pitch of P along axis a (rows 0, columns 1); 1 for an uncalibrated axis.
double pitch_of(const immagini& P, int a) {
  const int n = a == 0 ? P.nx : P.ny;
  const double h = n > 0 ? (a == 0 ? P.size_x : P.size_y) / n : 0.0;
  return h != 0.0 && std::isfinite(h) ? h : 1.0;
}

// dP/da on each pixel itself: the centred difference (P[k+1] - P[k-1]) / 2h, periodic at the edges
// as the Fourier solvers' phase is. (A backward difference sits half a pixel before the pixel.)
immagini centred_derivative(const immagini& P, int a) {
  immagini d(P);
  d.to_real();
  const int n = P.nx, m = P.ny;
  const double two_h = 2.0 * pitch_of(P, a);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const double next = a == 0 ? P.re[(i + 1) % n][j] : P.re[i][(j + 1) % m];
      const double prev = a == 0 ? P.re[(i + n - 1) % n][j] : P.re[i][(j + m - 1) % m];
      d.re[i][j] = static_cast<float>((next - prev) / two_h);
    }
  return d;
}

// The Laplacian on each pixel: the second differences (P[k+1] - 2 P[k] + P[k-1]) / h^2 along both
// axes, periodic at the edges. (Two backward differences put it a pixel off along each axis.)
immagini centred_laplacian(const immagini& P) {
  immagini d(P);
  d.to_real();
  const int n = P.nx, m = P.ny;
  const double hx = pitch_of(P, 0), hy = pitch_of(P, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const double c = P.re[i][j];
      const double dxx = (P.re[(i + 1) % n][j] - 2 * c + P.re[(i + n - 1) % n][j]) / (hx * hx);
      const double dyy = (P.re[i][(j + 1) % m] - 2 * c + P.re[i][(j + m - 1) % m]) / (hy * hy);
      d.re[i][j] = static_cast<float>(dxx + dyy);
    }
  return d;
}

}  // namespace

TTIEForm::TTIEForm(ui::Component* owner) : ui::Form(owner) {
  SetName("TIEForm");
  SetCaption("TIEForm");
  SetClientWidth(470);
  SetClientHeight(330);
  Label1 = label(this, "Label1", "2\xCE\x94", 8, 12, 20);
  Label2 = label(this, "Label2", "Defocus =", 30, 12);
  dedef = ui::make<ui::Edit>(this, this, "dedef", 100, 8, 70, 21);
  dedef->SetText("100");
  Label3 = label(this, "Label3", "um", 176, 12, 30);

  Met = ui::make<ui::RadioGroup>(this, this, "Met", 8, 40, 150, 100);
  Met->SetCaption("Method");
  for (const char* item : {"FFT Paganin", "FFT Volkov", "Teague", "Teague simpl."}) Met->Items().Add(item);
  Met->SetItemIndex(0);
  Bou = ui::make<ui::RadioGroup>(this, this, "Bou", 166, 40, 130, 100);
  Bou->SetCaption("Boundary");
  for (const char* item : {"plain", "simmetric", "asymmetric", "mixed"}) Bou->Items().Add(item);
  Bou->SetItemIndex(0);

  align = check(this, this, "align", "align", 8, 150);
  magon = check(this, this, "magon", "stretch ", 8, 172);
  Icos = check(this, this, "Icos", "set I(TOT)=const", 8, 194);
  Igt0 = check(this, this, "Igt0", "set I>0", 8, 216, true);
  debon = check(this, this, "debon", "debug", 8, 238);
  Diffon = check(this, this, "Diffon", "differential phase", 8, 260);

  Output = ui::make<ui::GroupBox>(this, this, "Output", 304, 8, 158, 250);
  Output->SetCaption("Output");
  PhOn = check(this, Output, "PhOn", "phase", 8, 20, true);
  ContOn = check(this, Output, "ContOn", "contour lines", 8, 42);
  auto* l4 = ui::make<ui::Label>(this, Output, "Label4", 8, 66, 70, 17);
  l4->SetCaption("scale factor");
  Label4 = l4;
  Sc1 = ui::make<ui::Edit>(this, Output, "Sc1", 84, 62, 60, 21);
  Sc1->SetText("1");
  EwOn = check(this, Output, "EwOn", "exitwave", 8, 90);
  RotOn = check(this, Output, "RotOn", "B", 8, 112);
  GradOn = check(this, Output, "GradOn", "E", 8, 134);
  LapOn = check(this, Output, "LapOn", "Sources", 8, 156);
  MagnetON = check(this, Output, "MagnetON", "Magnetisation", 8, 178);

  set1 = ui::make<ui::Button>(this, this, "set1", 166, 150, 64, 23);
  set1->SetCaption("1st serie");
  set2 = ui::make<ui::Button>(this, this, "set2", 234, 150, 64, 23);
  set2->SetCaption("2nd serie");
  lis1 = ui::make<ui::ListBox>(this, this, "lis1", 166, 178, 64, 80);
  lis2 = ui::make<ui::ListBox>(this, this, "lis2", 234, 178, 64, 80);
  for (ui::ListBox* l : {lis1, lis2}) l->SetMultiSelect(true);
  for (ui::Control* c : {static_cast<ui::Control*>(set1), static_cast<ui::Control*>(set2),
                         static_cast<ui::Control*>(lis1), static_cast<ui::Control*>(lis2)})
    c->SetVisible(false);

  Button1 = ui::make<ui::Button>(this, this, "Button1", 360, 290, 90, 28);
  Button1->SetCaption("Execute");

  forceOn = check(this, this, "forceOn", "force lines", 8, 290);
  VOn = check(this, this, "VOn", "V", 120, 290);
  AzOn = check(this, this, "AzOn", "Az", 170, 290);
  FieldType = ui::make<ui::RadioGroup>(this, this, "FieldType", 220, 282, 120, 40);
  for (const char* item : {"Electric ", "Magnetic", "Mixed"}) FieldType->Items().Add(item);
  FieldType->SetItemIndex(2);
  for (ui::Control* c : {static_cast<ui::Control*>(forceOn), static_cast<ui::Control*>(VOn),
                         static_cast<ui::Control*>(AzOn), static_cast<ui::Control*>(FieldType)})
    c->SetVisible(false);

  Button1->OnClick = ui::bind(this, &TTIEForm::Button1Click);
  set1->OnClick = ui::bind(this, &TTIEForm::set1Click);
  set2->OnClick = ui::bind(this, &TTIEForm::set2Click);
  Diffon->OnClick = ui::bind(this, &TTIEForm::DiffonClick);
}

// The field holds the distance between the outer images (2 delta); the engines take the defocus of
// each outer image from focus, half of it. A field that is no finite number gives NaN, which
// tie_inputs_usable refuses.
float TTIEForm::defocus() const {
  double d = 0.0;
  std::string why;
  if (!read_number(dedef->Text(), float_field("Defocus"), d, why)) return std::nanf("");
  return static_cast<float>(0.5 * d);
}

bool TTIEForm::solve(immagini& P, const immagini& I1, const immagini& I2, const immagini& I3, int mirror_flag) {
  const float E = Form1->param_table.get(18), df = defocus();
  const bool sym = symmetric();
  switch (Met->ItemIndex()) {
    case 0:
      P.tie_fft(I1, I2, I3, E, df, mirror_flag);
      P.set_name(sym ? "TIE_phase(sym)" : "TIE_phase");
      break;
    case 1:
      P.tie_old(I1, I2, I3, E, df);
      // This solver gives the phase with the opposite sign of the others, in both modes: the
      // differential phases subtract and add like those of the other methods.
      P.scale_inplace_d(-1.0);
      P.set_name(sym ? "TIE_phase(sym old)" : "TIE_phase(old)");
      break;
    case 2:
      tie_teague(P, I1, I2, I3, E, df, 0);
      P.set_name("TIE3 phase");
      break;
    case 3:
      tie_teague(P, I1, I2, I3, E, df, 1);
      // The convolution term is I0 times the phase: divided by I0 as the full method does.
      P = P.div(I2);
      P.set_name("TIE phase");
      break;
    default:
      message("choose a method");
      return false;
  }
  P.to_real();
  return true;
}

bool TTIEForm::align_series(immagini w[3]) {
  // Each image is moved so that its region lands on the others': an image without a region (none
  // set, or the whole image) has no feature to align on.
  static const char* const roles[3] = {"I- (arg1)", "I0 (arg2)", "I+ (arg3)"};
  std::string missing;
  for (int k = 0; k < 3; k++) {
    const image_rect r = w[k].roi_pixels();
    const bool whole = r.left == 0 && r.top == 0 && r.right == w[k].ny && r.bottom == w[k].nx;
    if (whole || r.right <= r.left || r.bottom <= r.top) missing += std::string(missing.empty() ? "" : ", ") + roles[k];
  }
  if (!missing.empty()) {
    message(("align moves each image by its region on the same feature: " + missing +
             " has no region (set one on the feature in each of the three images); nothing was added")
                .c_str());
    return false;
  }
  int W = 0;
  for (int k = 0; k < 3; k++) W = std::max(W, w[k].roi().right - w[k].roi().left);
  float m[3], x0[3], x1[3], y0[3], y1[3];
  for (int k = 0; k < 3; k++) {
    const int width = w[k].roi().right - w[k].roi().left;
    if (magon->Checked() && width <= 0) {
      message("select the same feature in each of the three images first");
      return false;
    }
    m[k] = magon->Checked() ? static_cast<float>(W) / width : 1.0f;
    x0[k] = m[k] * w[k].roi().left;
    x1[k] = m[k] * w[k].ny - x0[k];
    y0[k] = m[k] * w[k].roi().top;
    y1[k] = m[k] * w[k].nx - y0[k];
  }
  const float cx0 = std::min({x0[0], x0[1], x0[2]}), cx1 = std::min({x1[0], x1[1], x1[2]});
  const float cy0 = std::min({y0[0], y0[1], y0[2]}), cy1 = std::min({y1[0], y1[1], y1[2]});
  for (int k = 0; k < 3; k++) {
    const float sx = m[k] * w[k].roi().left - cx0, sy = m[k] * w[k].roi().top - cy0;
    float rect[4] = {sx, sx + cx0 + cx1, sy, sy + cy0 + cy1};
    for (float& v : rect) v = std::max(v, 0.0f);
    immagini r;
    r.refit(w[k], m[k], m[k], rect);
    w[k] = r;
  }
  const int rows = std::min({w[0].nx, w[1].nx, w[2].nx}), columns = std::min({w[0].ny, w[1].ny, w[2].ny});
  for (int k = 0; k < 3; k++) crop_to(w[k], rows, columns);
  return true;
}

bool TTIEForm::prepare_series(immagini w[3]) {
  // The series is arg1, arg2 and arg3: without them the archive's placeholder would be combined.
  static const char* const roles[3] = {"I- (arg1)", "I0 (arg2)", "I+ (arg3)"};
  for (int k = 0; k < 3; k++)
    if (!Form1->archive.has_arg(k + 1)) {
      ::Application.message_box(std::string("TIE: choose ") + roles[k] + " first: nothing added", "guarda", ui::mbOk);
      return false;
    }
  // A focal series is three real intensities; images of one count lie on one pixel grid unless the
  // alignment scales them by magnification (other counts are refused below or aligned).
  const bool scaled = align->Checked() && magon->Checked();
  for (int k = 1; k < 3; k++) {
    const immagini &first = Form1->archive.get_arg(1), &other = Form1->archive.get_arg(k + 1);
    const bool same_count = first.nx == other.nx && first.ny == other.ny;
    if (!operands_agree(first, roles[0], other, roles[k], agree_real | (same_count && !scaled ? agree_calibration : 0u)))
      return false;
  }
  for (int k = 0; k < 3; k++)
    if (!calibrated_in_lengths(Form1->archive.get_arg(k + 1), roles[k], "TIE")) return false;
  for (int k = 0; k < 3; k++) {
    const immagini& a = Form1->archive.get_arg(k + 1);
    if (Igt0->Checked()) {
      // The modulus, raised to a small floor where it is (nearly) 0 so that no division by I0
      // fails. Adding a constant instead would scale the phase by I / (I + constant).
      immagini s;
      s.square(a);
      w[k].sqrt_of(s);
      w[k].to_real();
      double mean = 0.0;
      for (int i = 0; i < w[k].nx; i++)
        for (int j = 0; j < w[k].ny; j++) mean += w[k].re[i][j];
      if (w[k].nx > 0 && w[k].ny > 0) mean /= static_cast<double>(w[k].nx) * w[k].ny;
      const float floor_value = static_cast<float>(1e-3 * mean > 0.0 ? 1e-3 * mean : 1e-6);
      for (int i = 0; i < w[k].nx; i++)
        for (int j = 0; j < w[k].ny; j++) w[k].re[i][j] = std::max(w[k].re[i][j], floor_value);
    } else {
      w[k].assign(a);
      char path[16];
      std::snprintf(path, sizeof path, "prova%d.tif", k + 1);
      w[k].write_t32(path);
    }
    // The working image keeps the operand's region: the alignment reads it.
    w[k].set_roi(a.roi());
  }
  if (Icos->Checked())
    for (int k = 0; k < 3; k++) {
      const double total = w[k].total();
      if (total != 0.0) w[k].div_constant(static_cast<float>(total));
    }
  if (align->Checked()) {
    if (!align_series(w)) return false;
    if (debon->Checked())
      for (int k = 0; k < 3; k++) Form1->archive.add_image(w[k]);
  }
  return same_sizes(w[0], w[1], w[2]);
}

void TTIEForm::run_series(const immagini& I1_in, const immagini& I2_in, const immagini& I3_in) {
  const float E = Form1->param_table.get(18), df = defocus();
  const int method = Met->ItemIndex();
  const bool sym = symmetric();
  const int rows = I1_in.nx, columns = I1_in.ny;
  immagini e1, e2, e3;
  if (sym) {
    e1.replica_sim(I1_in);
    e2.replica_sim(I2_in);
    e3.replica_sim(I3_in);
  }
  const immagini& I1 = sym ? e1 : I1_in;
  const immagini& I2 = sym ? e2 : I2_in;
  const immagini& I3 = sym ? e3 : I3_in;
  immagini P;
  if (!solve(P, I1, I2, I3, 0)) return;
  if (sym) {
    char name[sizeof P.name];
    std::snprintf(name, sizeof name, "%s", P.name);
    crop_to(P, rows, columns);
    P.set_name(name);
  }
  gestore& archive = Form1->archive;
  if (PhOn->Checked()) archive.add_image(P);
  if (ContOn->Checked()) {
    double f = 1.0;
    std::string why;
    if (!read_number(Sc1->Text(), float_field("scale factor"), f, why)) f = 1.0;  // checked before the run
    if (f == 0.0) f = 1.0;
    // The contour lines are named after the phase they come from.
    char name[sizeof P.name];
    std::snprintf(name, sizeof name, "sin(%.100s)", P.name);
    P.scale_inplace_d(f);
    immagini s;
    s.sin_of(P, 1.0);
    s.set_name(name);
    archive.add_image(s);
  }
  immagini dx, dy;
  const bool fft_method = method == 0 || method == 1;
  if (fft_method && (RotOn->Checked() || GradOn->Checked())) {
    dx = centred_derivative(P, 0);
    dy = centred_derivative(P, 1);
  }
  if (RotOn->Checked()) {
    immagini G;
    if (fft_method) {
      G.complex_from(dx, dy.scaled(-1.0));
    } else {
      G = field_of(I1, I2, I3, E, df, 0);
      if (sym) crop_to(G, rows, columns);
    }
    G.set_name("Magnetic Field");
    immagini R, J, B;
    R.real_part(G);
    J.imag_part(G);
    R.set_name(G.name);
    J.set_name(G.name);
    B.complex_from(J, R.scaled(-1.0));
    // The rotated field is named after the field it comes from.
    B.set_name("arg of Magnetic Field");
    archive.add_image(B);
  }
  if (GradOn->Checked()) {
    immagini G;
    if (fft_method) {
      G.complex_from(dy, dx);
    } else {
      G = field_of(I1, I2, I3, E, df, 1);
      if (sym) crop_to(G, rows, columns);
    }
    G.set_name("Electric Field");
    archive.add_image(G);
  }
  if (EwOn->Checked()) {
    immagini e, s;
    e.exp_i_times(P, 1.0);
    s.sqrt_of(I2_in);
    immagini w = e.mul(s);
    w.set_name("TIE_EW");
    archive.add_image(w);
  }
  if (LapOn->Checked()) {
    immagini S = centred_laplacian(P);
    S.set_name("sources");
    archive.add_image(S);
    if (MagnetON->Checked()) {
      immagini K;
      const immagini Bx = centred_derivative(S, 0), By = centred_derivative(S, 1);
      K.inverse_power(Bx, 1.0, 1);
      const double total = K.total();
      if (total != 0.0) K.scale_inplace_d(1.0 / total);
      immagini mx = immagini::convolve_fft(K, Bx), my = immagini::convolve_fft(K, By);
      mx.to_real();
      my.to_real();
      immagini M;
      M.complex_from(mx, my.scaled(-1.0));
      M.set_name("magnetization");
      archive.add_image(M);
    }
  }
}

immagini TTIEForm::phase_only(const immagini& I1, const immagini& I2, const immagini& I3) {
  immagini P;
  solve(P, I1, I2, I3, symmetric() ? 1 : 0);
  return P;
}

void TTIEForm::Button1Click(ui::Component*) {
  // The fields through the typed reader first, named as on screen; then the defocus's own range.
  double typed = 0.0, scale = 0.0;
  if (!take_number(dedef->Text(), float_field("Defocus"), typed)) return;
  if (!tie_inputs_usable(defocus(), Form1->param_table.get(18))) return;
  if (ContOn->Checked() && !take_number(Sc1->Text(), float_field("scale factor"), scale)) return;
  if (!Diffon->Checked()) {
    gestore& operands = Form1->archive;
    if (operands.arg_index[0] == result_arg_[0] && operands.arg_list[0] == result_arg_[1] && result_arg_[0] >= 0) {
      // Operand 1 is this window's last result, not an image chosen since: the series it came from.
      for (int k = 0; k < 3; k++) operands.arg_index[k] = series_index_[k], operands.arg_list[k] = series_list_[k];
    } else {
      for (int k = 0; k < 3; k++) series_index_[k] = operands.arg_index[k], series_list_[k] = operands.arg_list[k];
    }
    immagini w[3];
    if (!prepare_series(w)) return;
    run_series(w[0], w[1], w[2]);
    // The result appended becomes operand 1: while it still is, Execute again works on this series.
    gestore& archive = Form1->archive;
    result_arg_[0] = archive.arg_index[0];
    result_arg_[1] = archive.arg_list[0];
    return;
  }
  gestore& archive = Form1->archive;
  const immagini &a1 = archive.get_image(1), &a2 = archive.get_image(2), &a3 = archive.get_image(3);
  const immagini &b1 = archive.get_image(4), &b2 = archive.get_image(5), &b3 = archive.get_image(6);
  if (archive.count() < 7) {
    message("the differential phase needs two series: images 1 to 3 and 4 to 6 of the archive");
    return;
  }
  if (!same_sizes(a1, a2, a3) || !same_sizes(b1, b2, b3)) return;
  // The series are real intensities, as in the plain mode: a complex image would lose a plane.
  const char* const names[6] = {"image 1", "image 2", "image 3", "image 4", "image 5", "image 6"};
  const immagini* const series[6] = {&a1, &a2, &a3, &b1, &b2, &b3};
  for (int k = 0; k < 6; k++)
    if (!operand_real(*series[k], names[k], "TIE differential phase", "real intensities only")) return;
  if (!same_size(a1, b1)) {
    message("the two series must have the same size");
    return;
  }
  const immagini p1 = phase_only(a1, a2, a3), p2 = phase_only(b1, b2, b3);
  if (!PhOn->Checked()) return;
  archive.add_image(p1.sub(p2));
  archive.add_image(p1.add(p2));
}

void TTIEForm::set1Click(ui::Component*) {
  lis1->Items().Clear();
  for (int k = 1; k <= 3; k++) lis1->Items().Add(Form1->archive.get_arg(k).name);
}

void TTIEForm::set2Click(ui::Component*) {
  lis2->Items().Clear();
  for (int k = 1; k <= 3; k++) lis2->Items().Add(Form1->archive.get_arg(k).name);
}

void TTIEForm::DiffonClick(ui::Component*) {
  const bool on = Diffon->Checked();
  for (ui::Control* c : {static_cast<ui::Control*>(set1), static_cast<ui::Control*>(set2),
                         static_cast<ui::Control*>(lis1), static_cast<ui::Control*>(lis2)})
    c->SetVisible(on);
}
