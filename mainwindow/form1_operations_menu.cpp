// SPDX-License-Identifier: GPL-3.0-or-later
// The Operations menu: arithmetic, pointwise, complex, linear-algebra and spin commands on the
// archive's operands arg1 and arg2. Each result is built locally and appended to the first list.
// Only "op x1+x2", "op x1*x2" and "low pass" redraw the histogram; the others leave it as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/beam_tilt.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "image/zero_frequency.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

namespace operations {

void prepare_question(const char* caption1, const char* default1, const char* caption2, const char* default2) {
  quest_form = new Tquest_form(&Application);
  if (caption1) quest_form->question1->SetCaption(caption1);
  if (default1) quest_form->answer1->SetText(default1);
  if (caption2) {
    quest_form->question2->SetCaption(caption2);
  } else {
    // A command that asks nothing in field 2 hides it rather than show the field's placeholder.
    quest_form->question2->Hide();
    quest_form->answer2->Hide();
  }
  if (default2) quest_form->answer2->SetText(default2);
}

bool run_question(answers& out) {
  if (quest_form->ShowModal() != ui::mrOk) return false;
  // Every shown field must hold a finite number: "abc", an empty field, "nan" and "inf" would be
  // read as 0 or fill the whole result with them. A hidden field reads as 0.
  double values[2] = {0.0, 0.0};
  const ui::MaskEdit* fields[2] = {quest_form->answer1, quest_form->answer2};
  const ui::Label* labels[2] = {quest_form->question1, quest_form->question2};
  for (int k = 0; k < 2; k++) {
    if (!fields[k]->Visible()) continue;
    if (!take_number(fields[k]->Text(), real_field(labels[k]->Caption(), -FLT_MAX, FLT_MAX), values[k]))
      return false;
  }
  out.a = values[0];
  out.b = values[1];
  return true;
}

// Two operands of different sizes have no pixel-by-pixel result: refused with a message.
bool same_size_operands(const immagini& x1, const immagini& x2) {
  return operands_agree(x1, "x1", x2, "x2", agree_size);
}

bool same_grid_operands(const immagini& x1, const immagini& x2) {
  return same_size_operands(x1, x2) && operands_agree(x1, "x1", x2, "x2", agree_calibration);
}

bool ask(const char* caption1, const char* default1, const char* caption2, const char* default2, answers& out) {
  prepare_question(caption1, default1, caption2, default2);
  return run_question(out);
}

// The archive hands out its hidden 2 x 2 image for an operand that names no image; a command run
// on it would append a meaningless result, so the commands refuse instead.
bool operands_ready(const gestore& archive, bool two_operands) {
  if (!archive.has_arg(1)) {
    Application.message_box("no image to work on", "guarda", ui::mbOk);
    return false;
  }
  if (two_operands && !archive.has_arg(2)) {
    Application.message_box("no image set as arg2", "guarda", ui::mbOk);
    return false;
  }
  return true;
}

bool has_neighbours(const immagini& image, const std::string& command) {
  if (image.nx > 1 || image.ny > 1) return true;
  char text[240];
  std::snprintf(text, sizeof text, "%s: %.60s is a single pixel (%d x %d), with no neighbours to work on; nothing was changed",
                command.empty() ? "the command" : command.c_str(), image.name, image.nx, image.ny);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool is_complex_image(const immagini& image) {
  int rows = 0, columns = 0, kind = 0;
  image.get_dims(rows, columns, kind);
  return kind == 2;
}

bool transform_failed(const immagini& image) {
  char text[200];
  std::snprintf(text, sizeof text, "the transform of %.60s (%d x %d) failed: nothing done", image.name,
                image.nx, image.ny);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool own_transform_refused(const immagini& image) {
  char text[160];
  std::snprintf(text, sizeof text,
                "the radix-2 transform needs sizes that are powers of two of at least 2 (image of %d x %d)",
                image.nx, image.ny);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

void keep_space_of(immagini& result, const immagini& x1) {
  result_geometry::apply(result, x1, result_geometry::kind::same);
}

}  // namespace operations

using namespace operations;

namespace {

// psi1* psi2 (with factor c on the conjugate) + psi2* psi1 (with factor d): the spin densities.
immagini spin_sum(const immagini& psi1, const immagini& psi2, const double* c, const double* d) {
  immagini c1, c2;
  c1.assign(psi1);
  c2.assign(psi2);
  c1.conjugate();
  c2.conjugate();
  if (c) c1.mul_complex_constant(c);
  if (d) c2.mul_complex_constant(d);
  return c1.mul(psi2).add(c2.mul(psi1));
}

// A scale of 0 on x1 gives the same value on every pixel, whatever x1 holds: refused, naming the
// field.
bool scale_not_zero(double scale, const char* field, const char* command) {
  if (scale != 0) return true;
  Application.message_box(std::string(command) + ": " + field + " of 0 gives the same value on every pixel, whatever x1 " +
                              "holds: nothing added",
                          "guarda", ui::mbOk);
  return false;
}

}  // namespace

std::vector<ui::MenuRow> TForm1::operations_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  // Derivatives, transforms and filters work on neighbouring pixels: a single pixel has none.
  auto area = [this](void (TForm1::*handler)(ui::Component*)) { return with_neighbours(this, archive, handler); };
  return {
      {"Simplemath1", "Simple math", {},
       {{"op1", "op x1+x2", h(&TForm1::op1Click)},
        {"op2", "op x1-x2", h(&TForm1::op2Click)},
        {"op3", "op x1*x2", h(&TForm1::op3Click)},
        {"op4", "op x1/x2", h(&TForm1::op4Click)},
        {"opx1const1", "op x1*const", h(&TForm1::opx1const1Click)},
        {"opx1const3", "op x1/const", h(&TForm1::opx1const3Click)},
        {"opx1const2", "op x1+const", h(&TForm1::opx1const2Click)},
        {"Inverse2", "Inverse", h(&TForm1::Inverse2Click)}}},
      {"Complex1", "Complex", {},
       {{"opRex11", "op Re(x1)", h(&TForm1::opRex11Click)},
        {"opImx11", "op Im(x1)", h(&TForm1::opImx11Click)},
        {"op5", "op ||x1||^2", h(&TForm1::op5Click)},
        {"opx11", "op ||x1||", h(&TForm1::opx11Click)},
        {"opargx11", "op arg(x1)", h(&TForm1::opargx11Click)},
        {"expiRex1", "exp(i*Re(x1))", h(&TForm1::expiRex1Click)},
        {"opconjx11", "op conj(x1)", h(&TForm1::opconjx11Click)},
        {"uw1", "uw", area(&TForm1::uw1Click)},
        {"Composite1", "Composite", {},
         {{"oparg1iarg21", "op arg1 + i arg2", h(&TForm1::oparg1iarg21Click)},
          {"opx12X221", "op |x1|^2+|X2|^2", h(&TForm1::opx12X221Click)},
          {"op6", "op phase inc", h(&TForm1::op6Click)}}},
        {"Move1", "Move", {},
         {{"tilta1", "tilta", h(&TForm1::tilta1Click)},
          {"shift1", "shift", h(&TForm1::shift1Click)},
          {"trasla1", "trasla", h(&TForm1::trasla1Click)}}}}},
      {"Math1", "Math", {},
       {{"exp1", "exp", h(&TForm1::exp1Click)},
        {"log1", "log", h(&TForm1::log1Click)},
        {"sqrt1", "sqrt", h(&TForm1::sqrt1Click)},
        {"cos1", "cos", h(&TForm1::cos1Click)},
        {"sin1", "sin", h(&TForm1::sin1Click)},
        {"mod1", "mod", h(&TForm1::mod1Click)},
        {"sign1", "sign", h(&TForm1::sign1Click)},
        {"signsinx11", "sign(sin(x1))", h(&TForm1::signsinx11Click)},
        {"asin1", "asin", h(&TForm1::asin1Click)},
        {"peakline1", "singleline", h(&TForm1::peakline1Click)},
        {"peak1", "peak", h(&TForm1::peak1Click)}}},
      {"Differential1", "Differential", {},
       {{"Integrate1", "Integrate_x", area(&TForm1::Integrate1Click)},
        {"Diffrentiate1", "Diffrentiate_x", area(&TForm1::Diffrentiate1Click)},
        {"Integratey1", "Integrate_y", area(&TForm1::Integratey1Click)},
        {"Differentiatey1", "Differentiate_y", area(&TForm1::Differentiatey1Click)},
        {"Lz1", "Lz", area(&TForm1::Lz1Click)},
        {"n6", "<n>", area(&TForm1::n6Click)},
        {"curl1", "Curl", area(&TForm1::curl1Click)},
        {"Gradient1", "Gradient", area(&TForm1::Gradient1Click)},
        {"Divergence1", "Divergence", area(&TForm1::Divergence1Click)},
        {"lineintegral1", "Line integral", area(&TForm1::lineintegral1Click)},
        {"Laplacian1", "Laplacian", area(&TForm1::Laplacian1Click)},
        {"Phaseder1", "Phase_der", {},
         {{"Gradientphase1", "Gradient phase", area(&TForm1::Gradientphase1Click)},
          {"Derivaxphase1", "Deriva x phase", area(&TForm1::Derivaxphase1Click)},
          {"derivayphase1", "Deriva y phase", area(&TForm1::derivayphase1Click)},
          {"Laplacianphase1", "Laplacian phase", area(&TForm1::Laplacianphase1Click)}}},
        {"LinAlgebra1", "Lin Algebra", {},
         {{"scalarproduct1", "scalar product", h(&TForm1::scalarproduct1Click)},
          {"projecta1ona21", "project a1 on a2", h(&TForm1::projecta1ona21Click)},
          {"orthoginala1ona21", "orthoginal a1 on a2", h(&TForm1::orthoginala1ona21Click)}}}}},
      {"Fourier1", "Fourier", {},
       {{"dft1", "DFT", area(&TForm1::dft1Click)},
        {"IDFT1", "IDFT", area(&TForm1::IDFT1Click)},
        {"FFT1", "FFT", area(&TForm1::FFT1Click)},
        {"IFFT1", "IFFT", area(&TForm1::IFFT1Click)},
        {"diffractogram1", "diffractogram", area(&TForm1::diffractogram1Click)},
        {"adjFFT1", "adj_FFT", area(&TForm1::adjFFT1Click)},
        {"Freqfilteronimage1", "Freq. filter (on image)", {},
         {{"detectorfilter1", "detector filter", area(&TForm1::detectorfilter1Click)},
          {"probefilter1", "probe filter", area(&TForm1::probefilter1Click)}}},
        {"FreqfilterFT1", "Freq. filter (FT)", {},
         {{"lowpass1", "low pass", area(&TForm1::lowpass1Click)},
          {"highpass1", "high pass", area(&TForm1::highpass1Click)},
          {"singlespot1", "single spot", area(&TForm1::singlespot1Click)},
          {"spotarray1", "spot array"}}},
        {"wienerfilterf1", "wiener filterf", {},
         {{"outerzone1", "type 1", area(&TForm1::outerzone1Click)},
          {"geothereshold1", "type 2", area(&TForm1::geothereshold1Click)},
          {"wienerfilter1", "wien + low pass", area(&TForm1::wienerfilter1Click)}}},
        {"remedges1", "rem edges", area(&TForm1::remedges1Click)},
        {"FFTline1", "FFT_line", area(&TForm1::FFTline1Click)},
        {"IFFTline1", "IFFT_line", area(&TForm1::IFFTline1Click)}}},
      {"Fouriermath1", "Fourier math", {},
       {{"crosscorr1", "cross corr", area(&TForm1::crosscorr1Click)},
        {"convolue1", "convolute", area(&TForm1::convolue1Click)},
        {"deconvolute1", "deconvolute", {},
         {{"deconvarg1arg21", "deconv(arg1,arg2)", area(&TForm1::deconvarg1arg21Click)},
          {"autodeconvarg1arg21", "autodecnv(arg1)", area(&TForm1::autodeconvarg1arg21Click)},
          {"MEMdeconv1", "MEM_deconv", area(&TForm1::MEMdeconv1Click)},
          {"reginvert1", "reg.invert", area(&TForm1::reginvert1Click)},
          {"RLdeconv1", "RLdeconv", area(&TForm1::RLdeconv1Click)}}},
        {"evalnoise1", "eval_noise", area(&TForm1::evalnoise1Click)},
        {"InverseLaplace1", "InverseLaplace", area(&TForm1::InverseLaplace1Click)}}},
      {"MEMfilter1", "MEM_filter", area(&TForm1::MEMfilter1Click)},
      {"Spin1", "Spin", {},
       {{"Spinx1", "Spin_x", h(&TForm1::Spinx1Click)},
        {"Spiny1", "Spin_y", h(&TForm1::Spiny1Click)},
        {"helicity1", "helicity", area(&TForm1::helicity1Click)},
        {"Spinteta1", "Spin_teta"},
        {"Spinmenu1", "Spinmenu", h(&TForm1::Spinmenu1Click)}}},
  };
}

// ---------------------------------------------------------------- Simple math

// Operations > Simple math > op x1+x2
void TForm1::op1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  archive.add_image(archive.get_arg(1).add(archive.get_arg(2)));
  refresh_plot();
}

// Operations > Simple math > op x1-x2
void TForm1::op2Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  archive.add_image(archive.get_arg(1).sub(archive.get_arg(2)));
}

// Operations > Simple math > op x1*x2
void TForm1::op3Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  archive.add_image(archive.get_arg(1).mul(archive.get_arg(2)));
  refresh_plot();
}

// Operations > Simple math > op x1/x2
void TForm1::op4Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  // A pixel of x2 at 0 gives 0; an x2 of zeros would give an image of zeros that means nothing.
  if (!operand_not_zero(archive.get_arg(2), "x2", "op x1/x2", "there is nothing to divide by")) return;
  archive.add_image(archive.get_arg(1).div(archive.get_arg(2)));
}

// Operations > Simple math > op x1*const
void TForm1::opx1const1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  // The factor proposed is 1: Ok without an edit gives a copy of x1.
  if (!ask("a (real)", "1", "a (imag)", "0", a)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  // A constant with an imaginary part makes a real image complex.
  if (a.b != 0) {
    const double c[2] = {a.a, a.b};
    copy.mul_complex_constant(c);
  } else {
    copy.scale_inplace_d(a.a);
  }
  archive.add_image(copy);
}

// Operations > Simple math > op x1/const
void TForm1::opx1const3Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  // The divisor proposed is 1, which a refused division by zero would not be.
  if (!ask("a (real)", "1", "a (imag)", "0", a)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  if (a.b != 0) {
    const double d = a.a * a.a + a.b * a.b;
    const double c[2] = {a.a / d, -a.b / d};
    copy.mul_complex_constant(c);
  } else {
    // Dividing by zero would fill the image with infinities: refuse instead.
    if (a.a == 0) {
      Application.message_box("division by zero", "op x1/const", ui::mbOk);
      return;
    }
    copy.scale_inplace_d(1.0 / a.a);
  }
  archive.add_image(copy);
}

// Operations > Simple math > op x1+const
void TForm1::opx1const2Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  char d1[64], d2[64];
  // The offsets start at zero, whose negative -0.0 "%f" prints as "-0.000000": zero reads 0.
  auto offer = [](char* out, size_t size, double value) {
    if (value == 0)
      std::snprintf(out, size, "0");
    else
      std::snprintf(out, size, "%f", value);
  };
  offer(d1, sizeof d1, -offset_pair[0]);
  offer(d2, sizeof d2, -offset_pair[1]);
  answers a;
  if (!ask("a (real)", d1, "a (imag)", d2, a)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  if (a.b != 0) {
    const double c[2] = {a.a, a.b};
    copy.add_complex_constant(c);
  } else {
    copy.add_constant(a.a);
  }
  archive.add_image(copy);
}

// Operations > Simple math > Inverse
void TForm1::Inverse2Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // 1/x of an image of zeros is nothing but the stand-in for infinity everywhere.
  if (!operand_not_zero(archive.get_arg(1), "x1", "Inverse", "it has no inverse")) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  copy.reciprocal();
  archive.add_image(copy);
}

// ---------------------------------------------------------------- Complex

// Operations > Complex > op Re(x1)
void TForm1::opRex11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.real_part(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Complex > op Im(x1)
void TForm1::opImx11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.imag_part(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Complex > op ||x1||^2
void TForm1::op5Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.square(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Complex > op ||x1||
void TForm1::opx11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini s, r;
  s.square(archive.get_arg(1));
  r.sqrt_of(s);
  archive.add_image(r);
}

// Operations > Complex > op arg(x1)
void TForm1::opargx11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.phase_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Complex > exp(i*Re(x1))
void TForm1::expiRex1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  if (!ask("a ", "6.283185", "absorb", "0.", a)) return;
  if (a.b == 0 && !scale_not_zero(a.a, "a (with absorb 0)", "exp(i*Re(x1))")) return;
  immagini r;
  r.transmission(archive.get_arg(1), a.a, a.b);
  archive.add_image(r);
}

// Operations > Complex > op conj(x1)
void TForm1::opconjx11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  copy.conjugate();
  archive.add_image(copy);
}

// Operations > Complex > Composite > op arg1 + i arg2
void TForm1::oparg1iarg21Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  immagini r;
  r.complex_from(x1, x2);
  // x1 + i x2 of complex operands: the imaginary plane of x1 adds to the result's, that of x2
  // (times i) is taken from its real plane.
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) {
      if (is_complex_image(x1)) r.im[i][j] += x1.im[i][j];
      if (is_complex_image(x2)) r.re[i][j] -= x2.im[i][j];
    }
  archive.add_image(r);
}

// Operations > Complex > Composite > op |x1|^2+|X2|^2
void TForm1::opx12X221Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  immagini s1, s2;
  s2.square(archive.get_arg(2));
  s1.square(archive.get_arg(1));
  archive.add_image(s2.add(s1));
}

// Operations > Complex > Composite > op phase inc
void TForm1::op6Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  if (!ask("a (real)", nullptr, "a (imag)", nullptr, a)) return;
  const immagini& x1 = archive.get_arg(1);
  immagini m, p, t;
  m.square(x1);
  m.sqrt_of(m);
  p.phase_of(x1);
  t.transmission(p, a.a, a.b);
  archive.add_image(m.mul(t));
}

// Operations > Complex > Move > tilta
void TForm1::tilta1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  if (!ask("tx (mrad)", nullptr, "tt (mrad)", nullptr, a)) return;
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Operations > Complex > Move > tilta", lambda)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  beam_tilt(copy, a.a, a.b, lambda);
  archive.add_image(copy);
}

// Operations > Complex > Move > shift
void TForm1::shift1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  if (!ask("sx ", nullptr, "sy ", nullptr, a)) return;
  immagini copy;
  copy.assign(archive.get_arg(1));
  if (copy.shift_fourier(static_cast<float>(a.a), static_cast<float>(a.b), 1) != 0) {
    own_transform_refused(copy);
    return;
  }
  keep_space_of(copy, archive.get_arg(1));
  archive.add_image(copy);
}

// Operations > Complex > Move > trasla
void TForm1::trasla1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  const std::string d1 = std::to_string(x1.nx / 2 - x1.roi().top);
  const std::string d2 = std::to_string(x1.ny / 2 - x1.roi().left);
  prepare_question("sx ", d1.c_str(), "sy ", d2.c_str());
  quest_form->show_check(0, "take rect to the center");
  answers a;
  if (!run_question(a)) return;
  // Whole pixels: the shift wraps around the image, so only its remainder matters.
  if (a.a != std::trunc(a.a) || a.b != std::trunc(a.b) || std::fabs(a.a) > 2147483647.0 ||
      std::fabs(a.b) > 2147483647.0) {
    Application.message_box("sx and sy must be whole numbers of pixels", "guarda", ui::mbOk);
    return;
  }
  const int sx = static_cast<int>(a.a), sy = static_cast<int>(a.b);
  immagini r;
  r.translate(archive.get_arg(1), sx, sy);
  archive.add_image(r);
}

// ---------------------------------------------------------------- Math

// Operations > Math > exp
void TForm1::exp1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.exp_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > log
void TForm1::log1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  // The logarithm of |x| + 1e-20: an image of zeros would become the constant log(1e-20).
  if (!operand_not_zero(archive.get_arg(1), "x1", "log", "its logarithm is undefined", true)) return;
  immagini r;
  r.log_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > sqrt
void TForm1::sqrt1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.sqrt_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > cos
void TForm1::cos1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  r.cos_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > sin
void TForm1::sin1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  answers a;
  if (!ask("a ", "3.14", nullptr, nullptr, a)) return;
  if (!scale_not_zero(a.a, "a", "sin")) return;
  immagini r;
  r.sin_of(archive.get_arg(1), a.a);
  archive.add_image(r);
}

// Operations > Math > mod
void TForm1::mod1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_real(archive.get_arg(1), "arg1", "mod", "real values only (the real plane taken modulo 2 pi)")) return;
  immagini r;
  r.mod_2pi(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > sign
void TForm1::sign1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_real(archive.get_arg(1), "arg1", "sign", "real values only (the sign of a real value)")) return;
  immagini r;
  r.step_of(archive.get_arg(1));
  archive.add_image(r);
}

// Operations > Math > sign(sin(x1))
void TForm1::signsinx11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_real(archive.get_arg(1), "arg1", "sign(sin(x1))", "real values only (the sign of the sine of a real value)")) return;
  answers a;
  if (!ask(" phase scale ", "1", nullptr, nullptr, a)) return;
  if (!scale_not_zero(a.a, "phase scale", "sign(sin(x1))")) return;
  // The sign of the sine of the real plane.
  immagini x, s, r;
  x.real_part(archive.get_arg(1));
  s.sin_of(x, a.a);
  r.step_of(s);
  archive.add_image(r);
}

// Operations > Math > asin
void TForm1::asin1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& x1 = archive.get_arg(1);
  // A real value beyond [-1, 1] has no real arcsine (a complex image takes the complex one).
  if (!is_complex_image(x1)) {
    long outside = 0;
    for (int i = 0; i < x1.nx; i++)
      for (int j = 0; j < x1.ny; j++) outside += !(std::fabs(x1.re[i][j]) <= 1.0f);
    if (outside > 0) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "asin: %ld pixels of %.60s lie outside [-1, 1], where the arcsine has no real value: nothing done",
                    outside, x1.name);
      Application.message_box(text, "guarda", ui::mbOk);
      return;
    }
  }
  immagini r;
  r.asin_of(x1);
  archive.add_image(r);
}

// Operations > Math > peak
void TForm1::peak1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!operand_real(archive.get_arg(1), "arg1", "peak", "real values only (a real phase)")) return;
  answers a;
  if (!ask("sigma ", "6.283185", "absorb", "0.", a)) return;
  if (!scale_not_zero(a.a, "sigma", "peak")) return;
  std::printf("hallo3\n");
  immagini m, r;
  m.mod_2pi(archive.get_arg(1));
  r.peak_of(m, a.a);
  archive.add_image(r);
}

// ---------------------------------------------------------------- Differential > Lin Algebra

// Operations > Differential > Lin Algebra > scalar product
void TForm1::scalarproduct1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  // A sum over pixels pairs the pixels of one grid: operands over other pixels are refused.
  if (!operands_agree(archive.get_arg(1), "a1", archive.get_arg(2), "a2", agree_size | agree_calibration)) return;
  if (!operand_finite(archive.get_arg(1), "a1", "scalar product") ||
      !operand_finite(archive.get_arg(2), "a2", "scalar product"))
    return;
  archive.get_arg(1).scalar_product(archive.get_arg(2));
}

// Operations > Differential > Lin Algebra > orthoginal a1 on a2
// Operations > Differential > Lin Algebra > project a1 on a2: the part of a1 along a2,
// (<a2, a1> / |a2|^2) a2, the piece that "orthoginal a1 on a2" takes away.
namespace {
// The projection of arg1 on arg2, (<a2, a1> / |a2|^2) a2, into `projection` (arg1 into `a1`), after
// the checks both projection commands share; false after the refusal's message. On one pixel the
// projection is arg1 itself, which `single_pixel` says.
bool project_a1_on_a2(gestore& archive, const char* command, const char* single_pixel, immagini& a1,
                      immagini& projection) {
  if (!operands_ready(archive, true)) return false;
  if (!operands_agree(archive.get_arg(1), "a1", archive.get_arg(2), "a2", agree_size)) return false;
  if (!operands_agree(archive.get_arg(1), "a1", archive.get_arg(2), "a2", agree_calibration)) return false;
  if (!operand_finite(archive.get_arg(1), "a1", command) || !operand_finite(archive.get_arg(2), "a2", command))
    return false;
  if (!operand_not_zero(archive.get_arg(2), "a2", command, "there is no direction to project on")) return false;
  if (archive.get_arg(1).nx * archive.get_arg(1).ny < 2) {
    Application.message_box(std::string(command) + ": a1 and a2 are single pixels (1 x 1): " + single_pixel +
                                ", nothing done",
                            "guarda", ui::mbOk);
    return false;
  }
  a1.assign(archive.get_arg(1));
  projection.assign(archive.get_arg(2));
  const double n = projection.norm2();
  const vect2D s = projection.scalar_product(a1);
  projection.div_constant(static_cast<float>(n * n));
  const double c[2] = {s.x, s.y};
  projection.mul_complex_constant(c);
  return true;
}
}  // namespace

void TForm1::projecta1ona21Click(ui::Component*) {
  immagini c1, c2;
  if (!project_a1_on_a2(archive, "project a1 on a2", "a1 is its own projection there", c1, c2)) return;
  char name[120];
  std::snprintf(name, sizeof name, "proj %.50s on %.50s", c1.name, archive.get_arg(2).name);
  c2.set_name(name);
  archive.add_image(c2);
}

void TForm1::orthoginala1ona21Click(ui::Component*) {
  immagini c1, c2;
  if (!project_a1_on_a2(archive, "orthoginal a1 on a2", "nothing is orthogonal to a2 there", c1, c2)) return;
  archive.add_image(c1.sub(c2));
}

// ---------------------------------------------------------------- Spin

// Operations > Spin > Spin_x
void TForm1::Spinx1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  immagini r = spin_sum(archive.get_arg(1), archive.get_arg(2), nullptr, nullptr);
  r.to_real();
  archive.add_image(r);
}

// Operations > Spin > Spin_y
void TForm1::Spiny1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  if (!same_grid_operands(archive.get_arg(1), archive.get_arg(2))) return;
  const double plus_i[2] = {0, 1}, minus_i[2] = {0, -1};
  archive.add_image(spin_sum(archive.get_arg(1), archive.get_arg(2), plus_i, minus_i));
}

// ---------------------------------------------------------------- Fourier

// Operations > Fourier > DFT
void TForm1::dft1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  if (r.idft_fftw(archive.get_arg(1)) == 0)
    archive.add_image2(r);
  else
    transform_failed(archive.get_arg(1));
}

// Operations > Fourier > IDFT
void TForm1::IDFT1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  if (r.fft_fftw(archive.get_arg(1)) == 0)
    archive.add_image(r);
  else
    transform_failed(archive.get_arg(1));
}

// Operations > Fourier > FFT
void TForm1::FFT1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  const immagini& x1 = archive.get_arg(1);
  char text[200];
  std::snprintf(text, sizeof text,
                "FFT works only on sizes that are powers of two of at least 2 (image of %d x %d): use DFT for this "
                "image",
                x1.nx, x1.ny);
  const int done = r.fft_own(x1);
  std::printf("---controlloFFT1--\n");
  if (done == 0)
    archive.add_image2(r);
  else
    Application.message_box(text, "guarda", ui::mbOk);
}

// Operations > Fourier > IFFT
void TForm1::IFFT1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r;
  const immagini& x1 = archive.get_arg(1);
  char text[200];
  std::snprintf(text, sizeof text,
                "IFFT works only on sizes that are powers of two of at least 2 (image of %d x %d): use IDFT for "
                "this image",
                x1.nx, x1.ny);
  if (r.ifft_own(x1) == 0) {
    archive.add_image(r);
  } else
    Application.message_box(text, "guarda", ui::mbOk);
}

namespace {

// Largest power of two not above n (n >= 1).
int power_of_two_below(int n) {
  int p = 1;
  while (p * 2 <= n) p *= 2;
  return p;
}

}  // namespace

// Operations > Fourier > adj_FFT
// A size that is not a power of two is tiled to at least 256 and cut to the largest power of two
// that fits; that cut is appended, and its transform with the quadrants swapped goes to the
// second list.
void TForm1::adjFFT1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "adj_FFT")) return;
  const immagini& x1 = archive.get_arg(1);
  immagini transform;
  if (x1.is_pow2()) {
    if (transform.fft_backward(x1) != 0) {
      transform_failed(x1);
      return;
    }
  } else {
    const int n = x1.nx, m = x1.ny;
    if (n < 1 || m < 1) return;  // nothing to tile
    const int g = n >= 256 ? 2 : 255 / n + 1, h = m >= 256 ? 2 : 255 / m + 1;
    immagini tiled, cut;
    tiled.replica(x1, g, h);
    if (cut.crop(tiled, power_of_two_below(g * n), power_of_two_below(h * m), 0, 0) != 0) {
      transform_failed(x1);
      return;
    }
    archive.add_image(cut);
    transform.assign(cut);
    if (transform.fft_inplace_plus() != 0) {
      transform_failed(transform);
      return;
    }
    as_transform_of(transform, cut);
  }
  immagini swapped;
  swapped.swap_quadrants(transform);
  // The swap itself puts the zero frequency in the middle: shown as it lies, whichever engine ran.
  swapped.centred = 0;
  archive.add_image2(swapped);
}

// Operations > Fourier > Freq. filter (on image) > detector filter
// Removes the frequencies inside the inner detector angle (slot 4, mrad) at the beam energy (slot 18):
// an angle beta scatters to the spatial frequency beta / lambda.
void TForm1::detectorfilter1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Operations > Fourier > Freq. filter (on image) > detector filter", lambda))
    return;
  const immagini& source = archive.get_arg(1);
  // The angle becomes a frequency in 1/A: an image without a pixel size has none to compare.
  if (source.size_x.in_pixels() || source.size_y.in_pixels()) {
    Application.message_box("detector filter: arg1 is in pixel units: a detector angle needs its pixel size in A, "
                            "nothing was added",
                            "guarda", ui::mbOk);
    return;
  }
  // An inner angle of 0 or less removes no frequency.
  if (!(param_table.get(4) > 0)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "detector filter: the inner detector angle (slot 4) is %g mrad: it must be above 0, nothing was added",
                  param_table.get(4));
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  const double rad = param_table.get(4) * 0.001 / lambda;
  // The highest frequency the image holds is in its corner; a radius past it removes everything.
  const double corner = std::hypot(0.5 * source.nx / source.size_x, 0.5 * source.ny / source.size_y);
  if (!(rad < corner)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "detector filter: the inner angle of %g mrad is %g 1/A, past every frequency of the image "
                  "(at most %g 1/A); nothing was added",
                  param_table.get(4), rad, corner);
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  immagini copy;
  copy.assign(source);
  if (copy.fft_inplace_plus() != 0) {
    transform_failed(copy);
    return;
  }
  const int centre[2] = {0, 0};
  std::printf("rad=%f A-1\n", rad);
  copy.mask_circle(centre, static_cast<float>(rad), 0);
  if (copy.fft_inplace_minus() != 0) {
    transform_failed(copy);
    return;
  }
  keep_space_of(copy, archive.get_arg(1));
  archive.add_image(copy);
}

// Operations > Fourier > Freq. filter (on image) > probe filter
// Keeps only the frequencies inside the probe aperture (slot 6, mrad) at the beam energy (slot 18).
void TForm1::probefilter1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Operations > Fourier > Freq. filter (on image) > probe filter", lambda))
    return;
  // An aperture of 0 or less passes no frequency: the result would be zero everywhere.
  if (!(param_table.get(6) > 0)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "probe filter: the probe aperture (slot 6) is %g mrad: it must be above 0, nothing was added",
                  param_table.get(6));
    Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  immagini copy;
  copy.assign(archive.get_arg(1));
  if (copy.fft_fftw_inplace_plus() != 0) {
    transform_failed(copy);
    return;
  }
  const double rad = param_table.get(6) * 2 * 0.001 / lambda;
  std::printf("rad=%f A-1\n", rad);
  const int centre[2] = {0, 0};
  copy.mask_circle(centre, static_cast<float>(rad), 1);
  if (copy.fft_fftw_inplace_minus() != 0) {
    transform_failed(copy);
    return;
  }
  keep_space_of(copy, archive.get_arg(1));
  archive.add_image(copy);
}

namespace {

// A negative mask radius selects no frequency (or every one): refused with a message.
bool radius_refused() {
  Application.message_box("the radius must be 0 or more: nothing done", "guarda", ui::mbOk);
  return false;
}

// Asks the radius of a circular frequency mask, offering half the width of arg1's region in
// reciprocal length; false on Cancel.
bool ask_mask_radius(const immagini& x1, double& radius) {
  // Every digit of the default radius (half the region's width, the whole image's when none is
  // drawn), read back as the double the mask uses.
  const image_rect region = x1.roi_pixels();
  const std::string text = value_text(static_cast<double>(x1.pixel_to_length((region.right - region.left) / 2, 0, 0)));
  answers a;
  if (!ask(" radius in A-1", text.c_str(), nullptr, nullptr, a)) return false;
  if (a.a < 0) return radius_refused();
  radius = a.a;
  return true;
}

// A circular frequency mask of `radius` about the transform's own zero frequency: the zero
// frequency is rolled to pixel (0, 0), where the mask is drawn, and the pixels are rolled back.
immagini masked_about_zero_frequency(const immagini& x1, double radius, int mode) {
  int row = 0, column = 0;
  zero_frequency_pixel(x1, row, column);
  immagini copy;
  copy.assign(x1);
  const int origin[2] = {0, 0};
  if (row == 0 && column == 0) {
    copy.mask_circle(origin, static_cast<float>(radius), mode);
    return copy;
  }
  immagini at_origin;
  at_origin.translate(x1, -row, -column);
  at_origin.mask_circle(origin, static_cast<float>(radius), mode);
  for (int i = 0; i < x1.nx; i++)
    for (int j = 0; j < x1.ny; j++) {
      const int si = (i - row + x1.nx) % x1.nx, sj = (j - column + x1.ny) % x1.ny;
      copy.re[i][j] = at_origin.re[si][sj];
      if (copy.type == 2 && copy.im != nullptr && at_origin.im != nullptr) copy.im[i][j] = at_origin.im[si][sj];
    }
  return copy;
}

}  // namespace

// Operations > Fourier > Freq. filter (FT) > low pass
void TForm1::lowpass1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  double radius = 0;
  if (!ask_mask_radius(archive.get_arg(1), radius)) return;
  archive.add_image(masked_about_zero_frequency(archive.get_arg(1), radius, 1));
  refresh_plot();
}

// Operations > Fourier > Freq. filter (FT) > high pass
void TForm1::highpass1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  double radius = 0;
  if (!ask_mask_radius(archive.get_arg(1), radius)) return;
  archive.add_image(masked_about_zero_frequency(archive.get_arg(1), radius, 0));
}

namespace {

// Transforms every row of x1 on its own: forward then quadrant swap (zero frequency to column
// ny/2), or the inverse swap (column ny/2 back to 0) then backward.
immagini row_transforms(const immagini& x1, bool forward) {
  immagini r, s;
  r.assign(x1);
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) {
      r.re[i][j] = 0;
      if (r.type == 2 && r.im) r.im[i][j] = 0;
    }
  s.assign(x1);
  if (forward && s.type == 2) {
    s.fft_fftw_inplace_plus();
    s.fft_fftw_inplace_minus();
  }
  for (int i = 0; i < s.nx; i++) {
    immagini row, swapped;
    row.crop(s, 1, s.ny, i, 0);
    if (forward) {
      row.fft_fftw_inplace_plus();
      swapped.swap_quadrants(row);
    } else {
      swapped.unswap_quadrants(row);
      swapped.fft_fftw_inplace_minus();
    }
    r.paste_at(swapped, i, 0);
  }
  // Only the columns change space: their extent becomes the reciprocal ny / L (pixel 1 / (ny d)),
  // their unit (unit_y) is turned, "A" to "1/A" and back, and the zero frequency sits at the middle
  // column after the swap (at column 0 once back in real space). The rows keep x1's extent and
  // unit: each row is transformed on its own, nothing changes along them.
  r.size_x = x1.size_x;
  r.size_y = x1.size_y != 0 ? r.ny / x1.size_y : x1.size_y;
  std::memcpy(r.unit_x, x1.unit_x, sizeof r.unit_x);
  const size_t n = strnlen(x1.unit_y, sizeof x1.unit_y);
  char turned[sizeof r.unit_y] = {};
  if (n >= 2 && std::strncmp(x1.unit_y, "1/", 2) == 0)
    std::memcpy(turned, x1.unit_y + 2, n - 2);
  else if (n > 0 && n + 2 < sizeof turned)
    std::snprintf(turned, sizeof turned, "1/%.*s", static_cast<int>(n), x1.unit_y);
  else
    std::memcpy(turned, x1.unit_y, std::min(n, sizeof turned - 1));
  std::memcpy(r.unit_y, turned, sizeof r.unit_y);
  r.centre[0] = forward ? static_cast<float>(r.ny / 2) : 0.0f;
  return r;
}

}  // namespace

// Operations > Fourier > FFT_line
void TForm1::FFTline1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "FFT_line")) return;
  archive.add_image(row_transforms(archive.get_arg(1), true));
}

// Operations > Fourier > IFFT_line
void TForm1::IFFTline1Click(ui::Component*) {
  if (!operands_ready(archive, false) || !operand_finite(archive.get_arg(1), "arg1", "IFFT_line")) return;
  archive.add_image(row_transforms(archive.get_arg(1), false));
}
