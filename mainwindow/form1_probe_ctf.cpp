// SPDX-License-Identifier: GPL-3.0-or-later
// Probe, beam and aberration-phase images (Simulate > Beam, Chi->, chi-chiQ), the STEM run at one
// position ("stem at" and its double-click pick), the contrast-transfer displays of Simulate > CTF
// with their tool button, the probe deconvolution of tool button 31, and the two routines that copy
// an image's sampling into the parameter table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <numbers>

#include "foundation/beam_energy.h"
#include "foundation/alloc2d.h"
#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/view_lengths.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"
#include "processing/deconvolution_budget.h"
#include "profiletools/ctf_refine.h"
#include "profiletools/profchooser.h"
#include "sample/fs_conversion.h"
#include "simulation/detector_band.h"
#include "simulation/probe_cl.h"
#include "simulation/readout_point.h"
#include "simulation/sampling.h"

namespace {

void warn(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// The radix-2 transforms take only powers of two: another probe grid is refused with a message
// (the untransformed wave was once appended as if it were the probe).
bool own_transform_refused(const immagini& image) {
  char text[160];
  std::snprintf(text, sizeof text,
                "probe grid %d x %d (slots 54, 55) is not a power of two: the transform cannot take it, nothing "
                "appended",
                image.nx, image.ny);
  warn(text);
  return false;
}

// The real-space probe of a builder's reciprocal-space wave, shown as modulus; false (after the
// message) when the grid cannot be transformed.
bool own_transform_to_real_space(probe_cl& probe) {
  if (probe.fft_own_inplace_minus() != 0) return own_transform_refused(probe);
  probe.set_component(2);
  return true;
}

// The table's beam energy (slot 18) makes a wavelength: otherwise beam_wavelength's message naming
// the command, and false.
bool table_beam_ready(const Param_cl& table, const char* command) {
  double lambda = 0;
  return beam_wavelength(table.get(18), command, lambda);
}

// The probe of the parameter table can be made: a beam energy (slot 18) and extents (slots 52, 53)
// above 0, and the probe's pixels (slots 54 x 55, each at most 65536) with the copies a transform
// takes within the free memory. Otherwise a message naming the command and the slot; nothing made.
bool probe_ready(const Param_cl& table, const char* command) {
  char text[300];
  const double E = table.get(18), ax = table.get(52), ay = table.get(53);
  const double px = std::clamp(std::trunc(static_cast<double>(table.get(54))), 1.0, 65536.0);
  const double py = std::clamp(std::trunc(static_cast<double>(table.get(55))), 1.0, 65536.0);
  double lambda = 0;
  if (!beam_wavelength(E, command, lambda)) return false;
  if (!(ax > 0) || !(ay > 0) || !std::isfinite(ax) || !std::isfinite(ay)) {
    std::snprintf(text, sizeof text, "%s: the probe extent (slots 52, 53) is %g x %g: give one above 0 A", command, ax,
                  ay);
  } else if (!condenser_aperture_ok(table.get(11), table.get(6))) {
    std::snprintf(text, sizeof text,
                  "%s: the condenser aperture (slots 11, 6) runs from %g to %g mrad: give 0 <= inner < outer (or both "
                  "0 for a plane wave)",
                  command, table.get(11), table.get(6));
  } else if (!fits_in_memory(4 * 8.0 * px * py)) {
    std::snprintf(text, sizeof text, "%s: a probe of %.0f x %.0f pixels (slots 54, 55) does not fit in the free memory",
                  command, px, py);
  } else {
    return true;
  }
  warn(text);
  return false;
}

// The transfer images pass the frequencies inside the objective aperture (slot 22): one of 0 or
// below passes none, so it is refused with a message naming the slot.
bool objective_aperture_ready(const Param_cl& table, const char* command) {
  const double a = table.get(22);
  if (a > 0 && std::isfinite(a)) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s: the objective aperture (slot 22) is %g mrad: give one above 0, nothing appended",
                command, a);
  warn(text);
  return false;
}

// The probe is built on an image's grid from its extents in A: an image whose axes are no lengths
// (a transform, an angle map) is refused with a message naming it.
bool lengths_given(const immagini& image, const char* command) {
  double x = 0, y = 0;
  if (extents_in_angstrom(image, x, y)) return true;
  warn(units_refusal(command, image, false).c_str());
  return false;
}

// A diffractogram's frequencies are read in 1/A: one whose axes are neither spatial frequencies nor
// uncalibrated is refused with a message naming it.
bool frequencies_given(const immagini& image, const char* command) {
  double x = 0, y = 0;
  if (frequency_extents(image, x, y)) return true;
  warn(units_refusal(command, image, true).c_str());
  return false;
}

}  // namespace

// A probe is the convergent beam within the condenser aperture: an outer angle (slot 6) of 0 is a
// plane wave, whose real-space image is flat and whose aberration phase lies on the zero frequency
// alone. The probe and phase images refuse it with a message naming the slot.
bool convergent_probe_ready(const Param_cl& table, const char* command) {
  if (!probe_ready(table, command)) return false;
  const double outer = table.get(6);
  if (outer > 0) return true;
  char text[240];
  std::snprintf(text, sizeof text,
                "%s: the condenser aperture (slot 6) is %g mrad: a probe needs an outer angle above 0, nothing "
                "appended",
                command, outer);
  warn(text);
  return false;
}

// ---------------------------------------------------------------- menu rows and wiring

std::vector<ui::MenuRow> TForm1::probe_ctf_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"Beam1", "Beam", {},
       {{"beamprobe1", "beam_probe1", h(&TForm1::beamprobe1Click)},
        {"beamprobe2dump1", "beam_probe2(dump)", h(&TForm1::beamprobe2dump1Click)},
        {"beammask1", "beam + mask", h(&TForm1::beammask1Click)},
        {"beamprobetry1", "beam_probe_try", h(&TForm1::beamprobetry1Click)},
        {"beamvortex1", "beam+ vortex", h(&TForm1::beamvortex1Click)},
        {"beamcustomchi1", "beam custom chi", h(&TForm1::beamcustomchi1Click)}}},
      {"stemat1", "stem at", h(&TForm1::stemat1Click)},
      {"chichiQ1", "chi-chiQ", h(&TForm1::chichiQ1Click)},
      {"Chi1", "Chi->", {},
       {{"chi1", "chi", h(&TForm1::chi1Click)},
        {"chitry1", "chi try", h(&TForm1::chitry1Click)},
        {"chiunwrap1", "chi unwrap", h(&TForm1::chiunwrap1Click)},
        {"chiunwrap21", "chi unwrap2", h(&TForm1::chiunwrap21Click)}}},
      {"linearstem1", "linear_stem", {},
       {{"linearimageapprox1", "linear image approx", h(&TForm1::linearimageapprox1Click)},
        {"linear3D1", "linear 3D", h(&TForm1::linear3D1Click)},
        {"lineardetectoraware1", "linear (detector aware)", h(&TForm1::lineardetectoraware1Click)},
        {"linearchromatic1", "linear chromatic", h(&TForm1::linearchromatic1Click)},
        {"lineariteractive1", "linear iteractive", h(&TForm1::lineariteractive1Click)}}},
      {"CTF1", "CTF", {},
       {{"amorphousCTF1", "Amorphous CTF", h(&TForm1::amorphousCTF1Click)},
        {"TiledamorphexpCTF1", "Tiled amorph/exp CTF", h(&TForm1::TiledamorphexpCTF1Click)},
        {"refineCTF1", "Refine CTF", h(&TForm1::refineCTF1Click)},
        {"TryCTF1", "Try CTF", h(&TForm1::TryCTF1Click)},
        {"HRTEMctf1", "HRTEM ctf", h(&TForm1::HRTEMctf1Click)}}},
      {"mumodel1", "mu model", {},
       {{"mucalc1", "mu calc", h(&TForm1::mucalc1Click)},
        {"CalcC1", "Calc C", h(&TForm1::CalcC1Click)},
        {"Calcteta1", "Calc teta", h(&TForm1::Calcteta1Click)}}},
  };
}

// Special > Propaga > pro4interact
void TForm1::merge_probe_ctf_special_rows(std::vector<ui::MenuRow>& rows) {
  ui::merge_rows(rows, "Propaga1", "Propaga",
                 {{"pro4interact1", "pro4interact", ui::bind(this, &TForm1::pro4interact1Click)}});
}

void TForm1::wire_probe_ctf_controls() {
  wire_tool_button(25, [](ui::Component*) {});
  if (tool_buttons[25]) tool_buttons[25]->OnMouseUp = ui::bind(this, &TForm1::ToolButton25MouseUp);
  wire_tool_button(31, [](ui::Component*) {});
  if (tool_buttons[31]) tool_buttons[31]->OnMouseDown = ui::bind(this, &TForm1::ToolButton31MouseDown);
}

// After a Ctrl drag changed the table: the tiled displays are rebuilt in place of arg1; the linear
// image is computed again, blurred by the source size, and replaces arg1.
void TForm1::rebuild_display(int kind) {
  if (kind == 1) {
    const immagini shown(archive.get_arg(1));
    tiled_amorph_ctf(shown, 1);
  } else if (kind == 2) {
    immagini shown(archive.get_arg(1));
    tiled_probe_ctf(shown, 1);
  } else if (kind == 4) {
    immagini R;
    if (linear_image_approx(R) != 0) return;
    const double a = param_table.get(14), theta = param_table.get(15) * (std::numbers::pi / 180) + std::numbers::pi / 2;
    char name[120];
    std::snprintf(name, sizeof name, "linear f=%f A=%f %f", param_table.get(1), std::cos(theta) * a,
                  std::sin(theta) * a);
    R.set_name(name);
    const double source = param_table.get(68);
    if (source > 0) {
      // The blur spreads the image without adding to it: the Gaussian (peak 1) is scaled to unit sum.
      // Slot 68 is the source's full width at half maximum: exp(-r^2 / a^2) has the FWHM
      // 2 sqrt(ln 2) a (once a was taken as the FWHM, a blur 1.67 times too wide).
      immagini G;
      G.gauss_fourier(R, source / (2 * std::sqrt(std::log(2.0))));
      G.scale_inplace_d(1.0 / G.total());
      const immagini K = immagini::convolve_fft(R, G);
      R.real_part(K);
      R.set_name(name);
    }
    archive.set_arg1_image(R);
    archive.get_arg(1).image_kind = 4;
    archive.draw_arg1();
  }
}

// ---------------------------------------------------------------- sampling

// The probe window is the image's field in A; an image whose axes are no lengths leaves the table
// as it was, with a message.
bool TForm1::sampling_from_image(const immagini& image) {
  double x = 0, y = 0;
  if (!extents_in_angstrom(image, x, y)) {
    warn(units_refusal("probe sampling", image, false).c_str());
    return false;
  }
  param_table.set(55, static_cast<float>(image.ny));
  param_table.set(54, static_cast<float>(image.nx));
  param_table.set(52, static_cast<float>(x));
  param_table.set(53, static_cast<float>(y));
  return true;
}

// The probe window whose transform has the diffractogram's frequency grid: pixel count over the
// frequency extent in 1/A along each axis. A diffractogram whose axes are no spatial frequencies
// leaves the table as it was, with a message.
void TForm1::sampling_from_spectrum(const immagini& image) {
  double ax = 0, by = 0;
  if (!frequency_extents(image, ax, by)) {
    warn(units_refusal("probe sampling", image, true).c_str());
    return;
  }
  std::printf("----> nx=%d ny=%d \n", image.nx, image.ny);
  std::printf("----> ax=%e by=%e \n\n", ax, by);
  if (std::fabs(ax) < 1e-10) ax = 1;
  if (std::fabs(by) < 1e-10) by = 1;
  param_table.set(55, static_cast<float>(image.ny));
  param_table.set(54, static_cast<float>(image.nx));
  param_table.set(52, static_cast<float>(image.nx / ax));
  param_table.set(53, static_cast<float>(image.ny / by));
}

// ---------------------------------------------------------------- Beam

// Simulate > Beam > beam_probe1
void TForm1::beamprobe1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "beam_probe1")) return;
  param_table.set(105, 0);
  probe_cl probe(param_table);
  probe.defocus_spread = 0;
  probe.make_probe_polar(0, 0);
  if (!own_transform_to_real_space(probe)) return;
  archive.add_image(probe);
  refresh_plot();
}

// Simulate > Beam > beam_probe2(dump): with the defocus-spread envelope and the sample tilt.
void TForm1::beamprobe2dump1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "beam_probe2(dump)")) return;
  probe_cl probe(param_table);
  probe.make_probe_full(0, 0);
  probe.fft_inplace_minus();
  probe.set_component(2);
  probe.tilt_ramp();
  archive.add_image(probe);
}

// Simulate > Beam > beam + mask: only the frequencies where arg1 is not 0 pass.
void TForm1::beammask1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "beam + mask")) return;
  probe_cl probe(param_table);
  // The mask is read sample for sample on the probe's frequency grid.
  const immagini& mask = archive.get_arg(1);
  if (mask.nx != probe.npx || mask.ny != probe.npy) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "beam + mask: the mask (arg1) is %d x %d pixels, the probe grid (slots 54, 55) %d x %d: nothing "
                  "appended",
                  mask.nx, mask.ny, probe.npx, probe.npy);
    warn(text);
    return;
  }
  probe.make_probe_mask(mask, 0, 0);
  if (!own_transform_to_real_space(probe)) return;
  probe.tilt_ramp();
  archive.add_image(probe);
}

// Simulate > Beam > beam_probe_try
void TForm1::beamprobetry1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "beam_probe_try")) return;
  probe_cl probe(param_table);
  probe.defocus_spread = 0;
  probe.make_probe_vector(0, 0);
  if (!own_transform_to_real_space(probe)) return;
  archive.add_image(probe);
}

// Simulate > Beam > beam+ vortex
void TForm1::beamvortex1Click(ui::Component*) {
  if (!table_beam_ready(param_table, "beam+ vortex")) return;
  beam_question q({{"charge"}});
  // The vortex phase q theta takes a whole charge; beyond a thousand turns no grid samples it.
  int charge = 0;
  if (!q.run_finite([&] { return q.whole(0, -1000, 1000, charge); })) return;
  if (!convergent_probe_ready(param_table, "beam+ vortex")) return;
  param_table.set(105, static_cast<float>(charge));
  probe_cl probe(param_table);
  probe.defocus_spread = 0;
  probe.make_probe_polar(0, 0);
  if (!own_transform_to_real_space(probe)) return;
  archive.add_image(probe);
}

// Simulate > Beam > beam custom chi: the phase is the first selected curve of the profile workbench.
void TForm1::beamcustomchi1Click(ui::Component*) {
  if (closed_profiles != 0 || profchooser == nullptr) {
    warn("Open the profile window and select the phase curve first");
    return;
  }
  const int index = profchooser->arg1;
  if (index < 0 || index >= profiles.get_count()) {
    warn("Select the phase curve in the profile window first");
    return;
  }
  if (profiles.get_item(index).get_len() < 1) {
    warn("beam custom chi: the selected phase curve holds no point");
    return;
  }
  if (!convergent_probe_ready(param_table, "beam custom chi")) return;
  param_table.set(105, 0);
  probe_cl probe(param_table);
  probe.defocus_spread = 0;
  probe.make_probe_profile(profiles.get_item(index), 0, 0);
  if (!own_transform_to_real_space(probe)) return;
  archive.add_image(probe);
  refresh_plot();
}

// ---------------------------------------------------------------- aberration phase

// Simulate > chi-chiQ
void TForm1::chichiQ1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "chi-chiQ")) return;
  beam_question q({{"Q (A-1)", "0.306"}, {"angle", "0"}});
  double Q = 0, angle = 0;
  if (!q.run_finite([&] { return q.real(0, 0, 100, Q) && q.real(1, -360, 360, angle); })) return;
  probe_cl probe(param_table);
  probe.make_joint_chi(Q, angle);
  probe.to_real();
  immagini centred;
  centred.swap_quadrants(probe);
  archive.add_image(centred);
}

// The aberration phase inside the aperture from the probe: the real-space probe is centred and
// transformed back, so the phase ramp of its position is gone. own: radix-2 transforms; otherwise
// as the Options choose. vector: the vector builder instead of the polar one.
namespace {

bool centred_probe_spectrum(const Param_cl& table, bool own, bool vector, immagini& W) {
  probe_cl probe(table);
  probe.defocus_spread = 0;
  if (vector)
    probe.make_probe_vector(0, 0);
  else
    probe.make_probe_polar(0, 0);
  if (own) {
    if (probe.fft_own_inplace_minus() != 0) return own_transform_refused(probe);
  } else {
    probe.fft_inplace_minus();
  }
  // The probe sits at the window's middle pixel (n/2 along each axis): the inverse shift brings it
  // to pixel 0 on odd sides too, where the forward shift would leave it one pixel short and put a
  // phase ramp on the spectrum.
  W.unswap_quadrants(probe);
  if (own) {
    if (W.fft_own_inplace_plus() != 0) return own_transform_refused(W);
  } else {
    W.fft_inplace_plus();
  }
  return true;
}

// 1 where the wave has intensity (at least 1e-10), 0 elsewhere.
immagini aperture_of(const immagini& W) {
  immagini B;
  B.square(W);
  B.threshold_cut(1e-10, 0, 1, 0);
  return B;
}

}  // namespace

// The wave carries exp(-i chi): the aberration phase chi is minus its phase, the sign that
// "chi unwrap2" shows too.
void TForm1::chi_command(bool own, bool vector, const char* name) {
  if (!convergent_probe_ready(param_table, vector ? "chi try" : "chi")) return;
  immagini W;
  if (!centred_probe_spectrum(param_table, own, vector, W)) return;
  immagini A;
  A.phase_of(W);
  A.scale_inplace_d(-1.0);
  const immagini B = aperture_of(W);
  const immagini M = B.mul(A);
  immagini R;
  R.swap_quadrants(M);
  R.set_name(name);
  archive.add_image(R);
}

// Simulate > Chi-> > chi
void TForm1::chi1Click(ui::Component*) { chi_command(false, false, "chi "); }

// Simulate > Chi-> > chi try
void TForm1::chitry1Click(ui::Component*) { chi_command(true, true, "chi try"); }

// Simulate > Chi-> > chi unwrap: the phase unwrapped in the centred frame.
void TForm1::chiunwrap1Click(ui::Component*) {
  if (!convergent_probe_ready(param_table, "chi unwrap")) return;
  immagini W;
  if (!centred_probe_spectrum(param_table, true, false, W)) return;
  immagini A, wrapped;
  A.phase_of(W);
  A.scale_inplace_d(-1.0);  // chi, as "chi" shows it
  wrapped.swap_quadrants(A);
  A.unwrap(wrapped);
  // The unwrapping fixes the phase up to whole turns: the zero frequency (the middle) keeps its
  // own value, chi(0) = 0, so the map carries no constant turn.
  if (A.nx > 0 && A.ny > 0 && wrapped.nx == A.nx && wrapped.ny == A.ny) {
    const int ci = A.nx / 2, cj = A.ny / 2;
    const double turns = std::round((A.re[ci][cj] - wrapped.re[ci][cj]) / (2 * M_PI));
    if (turns != 0) A.add_constant(-turns * 2 * M_PI);
  }
  const immagini B = aperture_of(W);
  immagini Bc;
  Bc.swap_quadrants(B);
  immagini M = Bc.mul(A);
  M.set_name("chi unw");
  archive.add_image(M);
}

// Simulate > Chi-> > chi unwrap2: the aberration phase itself, origin at the corner.
void TForm1::chiunwrap21Click(ui::Component*) {
  // The phase is shown within the objective aperture (slot 22).
  if (!probe_ready(param_table, "chi unwrap2") || !objective_aperture_ready(param_table, "chi unwrap2")) return;
  probe_cl probe(param_table);
  probe.defocus_spread = 0;
  // On the image's own frequencies, as every other transfer image (the half-step grid put every
  // pixel half a step off: -0.004 rad at zero frequency, 14 rad at the corner).
  probe.make_ctf_on_grid(0, -1, 0);
  archive.add_image(probe);
}

// ---------------------------------------------------------------- STEM at one position

// The detector ring of the table (slots 4, 5) runs from inner to outer; otherwise a message naming
// the slots, and false.
static bool detector_ring_ready(const Param_cl& table, const char* command) {
  if (table.get(4) >= 0 && table.get(5) > table.get(4)) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s: the detector (slots 4, 5) runs from %g to %g mrad: give 0 <= inner < outer",
                command, table.get(4), table.get(5));
  warn(text);
  return false;
}

// The runs over TDS configurations (slot 3): at least one, or the result profiles stay empty.
static bool tds_runs_given(const Param_cl& table, const char* command) {
  const float runs = table.get(3);
  if (runs >= 1) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s: N TDS (slot 3) is %g: give at least 1 run: nothing run", command, runs);
  warn(text);
  return false;
}

// Simulate > stem at. Cancel arms the double-click pick with the dialog's choices; Ok runs at the
// typed position.
void TForm1::stemat1Click(ui::Component*) {
  if (!probe_ready(param_table, "stem at") || !detector_ring_ready(param_table, "stem at")) return;
  stem_probe = probe_choice{};
  quest_form = new Tquest_form(&::Application);
  Tquest_form* q = quest_form;
  q->question1->SetCaption("probe pos. x");
  q->question2->SetCaption("probe pos. y");
  q->question3->SetCaption("probe size (LGvortex)");
  q->question4->SetCaption("q-charge");
  q->question3->Show();
  q->answer3->Show();
  q->question4->Show();
  q->answer4->Show();
  q->show_check(0, "LG");
  q->show_check(1, "test");
  q->show_check(2, "use vortex phase");
  q->show_check(4, "use Image as probe");
  const int cleared[5] = {0, 0, 0, 0, 0};
  q->set_checks(cleared);
  const bool ok = q->ShowModal() == ui::mrOk;
  int checks[5];
  q->get_checks(checks);
  const bool lg = checks[0] == 1, test = checks[1] == 1, vortex = checks[2] == 1, image = checks[4] == 1;
  // The fields a choice uses go through the typed reader: one that is no number is named in a
  // message and nothing is armed or run.
  auto field = [](ui::MaskEdit* e, const char* caption, double& v) {
    return take_number(e->Text(), real_field(caption, -FLT_MAX, FLT_MAX), v);
  };
  double size = 0, x = 0, y = 0;
  int charge = 0;
  // A Laguerre-Gauss beam has a positive size (once -1 or -2 was taken for the image probe).
  if (lg && !image) {
    if (!field(q->answer3, "probe size (LGvortex)", size)) return;
    if (!(size > 0)) {
      refuse_number("probe size (LGvortex): \"" + q->answer3->Text() + "\" must be above 0");
      return;
    }
  }
  // The vortex phase q theta takes a whole charge, as "beam+ vortex" does; the typed charge is the
  // one the run uses, after Ok as after Cancel.
  if (vortex && !take_number(q->answer4->Text(), integer_field("q-charge", -1000, 1000), charge)) return;
  auto probe_mode = [&] {
    if (image) return probe_choice{test ? probe_choice::image_test : probe_choice::image, 0.0};
    return lg ? probe_choice{probe_choice::laguerre_gauss, size} : probe_choice{};
  };
  if (!ok) {
    pick_mode = 3;
    stem_probe = probe_mode();
    param_table.set(105, vortex ? static_cast<float>(charge) : 0.0f);
    return;
  }
  if (!field(q->answer1, "probe pos. x", x) || !field(q->answer2, "probe pos. y", y)) return;
  // Nothing is set before the run is known to go ahead.
  if (!readout_point_ok(param_table)) return;
  if (!tds_runs_given(param_table, "stem at")) return;
  if (stem_driver.setup_scan() == -3) return;  // grids beyond the memory, already said
  // probe_pos holds the column coordinate (y) first, as a pick on the view leaves it.
  probe_pos[0] = y;
  probe_pos[1] = x;
  stem_probe = probe_mode();
  if (param_table.get(135) == 0) fs_load_and_dump(sample_recipe, param_table, dw_table);
  param_table.set(105, vortex ? static_cast<float>(charge) : 0.0f);
  const int runs = static_cast<int>(param_table.get(3));
  for (int irun = 0; irun < runs; irun++) {
    const int r =
        param_table.get(135) != 0
            ? stem_driver.run_probe(probe_pos[1], probe_pos[0], edit_supercell(), stem_probe, irun, runs)
            : stem_driver.run_position(probe_pos[1], probe_pos[0], stem_probe, irun, runs);
    if (r == stem_cl::refused) return;  // said why; every run would be refused alike
  }
  // The detector curves hold points only when the run records thicknesses.
  if (stem_driver.profile1.get_len() > 0) profiles.add(stem_driver.profile1);
  if (stem_driver.profile2.get_len() > 0) profiles.add(stem_driver.profile2);
  stem_driver.show_stack();
  archive.draw_thumbnails(1);
  stem_driver.stack.remove();
}

// Double-click pick 3: the STEM run at the clicked point of the first view, with the probe mode and
// vortex charge that "stem at" left.
void TForm1::stem_at_pick() {
  pick_mode = -1;
  if (!probe_ready(param_table, "stem at") || !detector_ring_ready(param_table, "stem at")) return;
  if (!readout_point_ok(param_table)) return;
  const immagini& image = archive.get_arg(1);
  const bool tds = param_table.get(3) * param_table.get(132) >= 2;
  // The stored pixel shown under the click (zoom and centring through the one view mapping), at
  // arg1's pixel size: the position the run takes is the one the read-out names there.
  const view_pick p = pick_of_view(image, cursor_pos.x, cursor_pos.y);
  const double column_pitch = image.pixel_size(1), row_pitch = image.pixel_size(0);
  if (!(std::isfinite(column_pitch) && column_pitch > 0 && std::isfinite(row_pitch) && row_pitch > 0)) {
    warn("stem at: arg1 has no pixel size, so the clicked point has no position in A: nothing run");
    return;
  }
  if (p.column < 0 || p.row < 0) {
    warn("stem at: the point lies off the image: nothing run");
    return;
  }
  probe_pos[0] = p.column * column_pitch;
  probe_pos[1] = p.row * row_pitch;
  if (archive.get_arg(2).nx != static_cast<int>(param_table.get(56))) {
    warn("arg2 must have the sampling of the parameter table (pot pix  x rows)");
    return;
  }
  if (!tds_runs_given(param_table, "stem at")) return;
  if (stem_driver.setup_scan() == -3) return;  // grids beyond the memory, already said
  const int runs = static_cast<int>(param_table.get(3));
  for (int irun = 0; irun < runs; irun++) {
    const int r =
        param_table.get(135) != 0
            ? stem_driver.run_probe(probe_pos[1], probe_pos[0], edit_supercell(), stem_probe, irun, runs)
            : stem_driver.run_position(probe_pos[1], probe_pos[0], stem_probe, irun, runs);
    if (r == stem_cl::refused) return;  // said why; every run would be refused alike
  }
  if (stem_probe.kind == probe_choice::image_test) return;
  if (param_table.get(62) == 1) profiles.add(stem_driver.profile1);
  if (param_table.get(65) == 1) profiles.add(stem_driver.profile2);
  if (tds) stem_driver.show_stack();
  archive.draw_thumbnails(1);
  stem_driver.stack.remove();
}

// ---------------------------------------------------------------- contrast transfer

// Simulate > CTF > Amorphous CTF: the squared transfer function, zero frequency central.
void TForm1::amorphousCTF1Click(ui::Component*) {
  if (!probe_ready(param_table, "Amorphous CTF") || !objective_aperture_ready(param_table, "Amorphous CTF")) return;
  probe_cl probe(param_table);
  probe.make_ctf_on_grid(static_cast<float>(options().CTFA), options().ENVON, 1);
  probe.to_real();
  immagini R;
  R.swap_quadrants(probe);
  archive.add_image(R);
}

// Simulate > CTF > HRTEM ctf: the signed transfer function with both envelopes.
void TForm1::HRTEMctf1Click(ui::Component*) {
  if (!probe_ready(param_table, "HRTEM ctf") || !objective_aperture_ready(param_table, "HRTEM ctf")) return;
  probe_cl probe(param_table);
  probe.make_ctf_on_grid(0, 1, 0);
  probe.to_real();
  immagini R;
  R.swap_quadrants(probe);
  archive.add_image(R);
}

// Simulate > CTF > Tiled amorph/exp CTF
void TForm1::TiledamorphexpCTF1Click(ui::Component*) {
  const immagini image(archive.get_arg(1));
  tiled_amorph_ctf(image, 0);
}

void TForm1::tiled_amorph_ctf(const immagini& image, int replace) {
  // The diffractogram first: one that is none is refused whatever the table holds.
  if (!frequencies_given(image, "Tiled amorph/exp CTF")) return;
  if (!table_beam_ready(param_table, "Tiled amorph/exp CTF")) return;
  // Checked before the sampling of the spectrum goes into the table.
  if (param_table.get(6) > 3) {
    warn("set parameters first");
    return;
  }
  sampling_from_spectrum(image);
  probe_cl probe(param_table);
  probe.make_ctf_on_grid(static_cast<float>(options().CTFA), options().ENVON, 1);
  probe.to_real();
  immagini E;
  E.square(image);
  E.sqrt_of(E);
  E.to_real();
  if (E.total() > 1e9) E.scale_inplace_d(0.001);
  // The central disc of radius 0.017 1/A, the frequency pixel converted from the diffractogram's
  // unit; an uncalibrated (zero) extent counts in pixels.
  E.re[0][0] = 0;
  double kx = 0, ky = 0;
  frequency_extents(image, kx, ky);
  double pixel = kx / image.nx;
  if (std::fabs(kx) < 1e-10) pixel = 1;
  const int r = static_cast<int>(0.017 / pixel);
  for (int i = -r; i < r; i++)
    for (int j = -r; j < r; j++) E.re[((i % E.nx) + E.nx) % E.nx][((j % E.ny) + E.ny) % E.ny] = 0;
  probe.paste_rescaled(E);
  E.scale_inplace_d(5);
  E.copy_right_half(probe);
  copy_params_to_image(E);
  E.set_zoom(image.zoom);
  E.image_kind = 1;
  if (replace == 0) {
    if (archive.add_image(E) < 0) return;  // refused: the archive said why
  } else {
    archive.set_arg1_image(E);
  }
  archive.get_arg(1).image_kind = 1;
}

// The probe's spectrum through operand 2, tiled with the image. The illumination limit is lifted
// for the display and given back afterwards.
void TForm1::tiled_probe_ctf(immagini& image, int replace) {
  if (!table_beam_ready(param_table, "pro4interact")) return;
  const immagini operand2(archive.get_arg(2));
  if (!lengths_given(operand2, "pro4interact (arg2)")) return;
  // The simulation is made on arg2's grid and the image's columns are tiled into it pixel for
  // pixel: the two must have one size. Either may be real or complex: a real one reads as complex
  // with imaginary part 0, and both halves show intensities.
  if (!operands_agree(image, "pro4interact: arg1", operand2, "arg2", agree_size)) return;
  const float aperture = param_table.get(6);
  param_table.set(6, 1e8f);
  sampling_from_image(operand2);
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  immagini B;
  B.swap_quadrants(probe);
  immagini A = B.mul(operand2);
  A.fft_inplace_plus();
  // Back from the probe's reciprocal grid: operand 2's grid, in its units.
  result_geometry::apply(A, operand2, result_geometry::kind::same);
  if (A.type == 2) A.square(A);
  if (image.type == 2) image.square(image);
  A.paste_rescaled(image);
  A.copy_right_half(image);
  A.copy_display_state(archive.get_arg(1));
  copy_params_to_image(A);
  A.set_zoom(image.zoom);
  A.image_kind = 2;
  param_table.set(6, aperture);
  if (replace == 0) {
    if (archive.add_image(A) < 0) return;  // refused: the archive said why
  } else {
    archive.set_arg1_image(A);
  }
  archive.get_arg(1).image_kind = 2;
}

// Special > Propaga > pro4interact
void TForm1::pro4interact1Click(ui::Component*) {
  immagini image(archive.get_arg(1));
  tiled_probe_ctf(image, 0);
}

// The refit of "Refine CTF" and of tool button 25's other buttons.
void TForm1::refine_ctf_display() {
  if (!frequencies_given(archive.get_arg(1), "Refine CTF")) return;
  // A semi-angle above 8 mrad is a STEM probe's, not the near-parallel illumination of an HRTEM
  // diffractogram: the fit is refused, and says so rather than doing nothing.
  if (param_table.get(6) > 8) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "Refine CTF: the illumination semi-angle (slot 6, aperture ext) is %g mrad, above the 8 mrad a "
                  "diffractogram fit takes (3 for its tiled display): set it in Parameters > beam/det. Nothing was "
                  "fitted",
                  param_table.get(6));
    warn(text);
    return;
  }
  immagini D(archive.get_arg(1));
  if (D.total() > 1e9) D.scale_inplace_d(0.001);
  if (refine_ctf(D, options().CTFNRM, options().CTFast) != 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Refine CTF: the diffractogram of %.60s shows no rings (the fit error is the same for every "
                  "defocus): nothing to fit, the table is unchanged",
                  D.name);
    warn(text);
    return;
  }
  tiled_amorph_ctf(D, 0);
}

// Simulate > CTF > Refine CTF
void TForm1::refineCTF1Click(ui::Component*) { refine_ctf_display(); }

// Simulate > CTF > Try CTF: the fit error for defoci within 100 A of the table's, both ends
// included, in steps of 10 A.
void TForm1::TryCTF1Click(ui::Component*) {
  // The transfer needs a wavelength: a beam energy (slot 18) of 0 or below gives none.
  if (!table_beam_ready(param_table, "Try CTF")) return;
  // The fit compares the diffractogram with the transfer inside the objective aperture: none passes
  // no frequency and every defocus would fit alike.
  if (!objective_aperture_ready(param_table, "Try CTF")) return;
  if (!frequencies_given(archive.get_arg(1), "Try CTF")) return;
  // Every fit error sums over the whole diffractogram.
  if (!operand_finite(archive.get_arg(1), "arg1", "Try CTF")) return;
  const float df = param_table.get(1);
  const float range[3] = {df - 100, df + 100, 10};
  try_ctf(archive.get_arg(1), options().CTFNRM, range);
}

// Tool button 25 ("Fit amorphigrm"): left button the tiled display of arg1, others the refit.
void TForm1::ToolButton25MouseUp(ui::Component*, ui::MouseButton Button, ui::ShiftState, int, int) {
  if (Button == ui::mbLeft) {
    const immagini image(archive.get_arg(1));
    tiled_amorph_ctf(image, 0);
  } else {
    refine_ctf_display();
  }
}

// ---------------------------------------------------------------- probe deconvolution

// Tool button 31: arg1 deconvolved by the probe intensity of the table on arg1's grid, optionally
// widened by the source size, by maximum entropy or Richardson-Lucy.
void TForm1::ToolButton31MouseDown(ui::Component*, ui::MouseButton, ui::ShiftState, int, int) {
  if (!table_beam_ready(param_table, "probe deconvolution")) return;
  immagini y(archive.get_arg(1));
  // The estimate is an intensity: a complex image (a wave, a transform) has no intensity to
  // deconvolve until its modulus or intensity is taken.
  if (y.type == 2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "probe deconvolution: %.60s is complex; deconvolve its intensity or modulus (a real image). "
                  "Nothing done",
                  y.name);
    warn(text);
    return;
  }
  // The probe is built on arg1's field in A.
  double field_x = 0, field_y = 0;
  if (!lengths_given(y, "probe deconvolution")) return;
  extents_in_angstrom(y, field_x, field_y);
  quest_f2 = new Tquest_f2(&::Application);
  Tquest_f2* q = quest_f2;
  q->Hide();
  q->question1->SetCaption(" iterations");
  char text[64];
  std::snprintf(text, sizeof text, "%d", options().nmemset);
  q->answer1->SetText(text);
  q->question2->SetCaption(" source size (A)");
  std::snprintf(text, sizeof text, "%g", param_table.get(68));
  q->answer2->SetText(text);
  q->sel1->Items().Add("MEM");
  q->sel1->Items().Add("Richardon Lucy");
  q->sel1->SetItemIndex(0);
  q->ch1->SetCaption("Show the probe");
  q->ch1->SetChecked(false);
  q->ch1->Show();
  if (q->ShowModal() != ui::mrOk) {
    sampling_from_image(y);  // Cancel leaves the probe sampling on arg1's grid
    return;
  }
  const int method = q->sel1->ItemIndex();
  const bool show_probe = q->ch1->Checked();
  // Both fields through the finite reader: the iterations a whole number from 1, the source size
  // from 0 to the image's extent in A; anything else is refused before any work.
  long typed = 0;
  double s = 0;
  const double widest = std::max(std::fabs(field_x), std::fabs(field_y));
  if (!take_number(q->answer1->Text(), integer_field("iterations", 1, INT_MAX), typed) ||
      !take_number(q->answer2->Text(), real_field("source size (A)", 0, widest), s))
    return;
  const std::string refusal = deconvolution_count_refusal(typed, y.nx, y.ny);
  if (!refusal.empty()) {
    Application.message_box(refusal.c_str(), "guarda", ui::mbOk);
    return;
  }
  const int n = static_cast<int>(typed);
  // One NaN, infinite or negative pixel would spread over the whole estimate.
  if (const std::string why = deconvolution_data_refusal(method == 1 ? "Richardon Lucy" : "MEM", "arg1", y.nx, y.ny,
                                                         [&](int i, int j) { return static_cast<double>(y.re[i][j]); });
      !why.empty()) {
    Application.message_box(why.c_str(), "guarda", ui::mbOk);
    return;
  }

  sampling_from_image(y);
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  const bool pow2 = y.is_pow2();
  if (pow2)
    probe.fft_own_inplace_minus();
  else
    probe.fft_fftw_inplace_minus();
  probe.set_component(2);
  immagini P;
  P.square(probe);
  if (s != 0) {
    std::printf("Probe source rad= %f\n", s);
    // The source blur spreads the probe's intensity without adding any: the Gaussian kernel (peak
    // 1) is scaled to unit sum.
    immagini G;
    G.gauss_fourier(P, s);
    G.scale_inplace_d(1.0 / G.total());
    const immagini K = P.is_pow2() ? immagini::convolve(P, G) : immagini::convolve_fft(P, G);
    P.real_part(K);
    P.set_name("probe^2 blur");
  }
  // P is centred on the grid (as shown); the deconvolutions take a kernel with its origin at pixel
  // (0, 0), so that both estimates come back in place.
  immagini kernel;
  kernel.unswap_quadrants(P);
  if (method == 1) {
    archive.add_image(immagini::rl_deconvolve(y, kernel, n));
  } else {
    archive.add_image(pow2 ? immagini::mem_deconvolve(y, kernel, n, options().set_conv_meth)
                           : immagini::mem_deconvolve2(y, kernel, n, options().set_conv_meth));
  }
  if (show_probe) archive.add_image(P);
}
