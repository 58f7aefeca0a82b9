// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's distort tab (rescaling, shear, elastic field, random, harmonic, atomic and
// bending displacements of the supercell's atoms) and the move group of the modify tab, which
// steps the coordinate boxes of the picked atom along a direction given as indices.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/value_text.h"
#include "foundation/typed_number.h"
#include "foundation/text_utils.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "sample/windows/slic_gen.h"

namespace {

const char* const no_depth_message = "The supercell has no size along z: the distortion needs one";

// An amplitude or factor far beyond the sample's size moves atoms to infinity or to no number at
// all; such a result is taken back at once, so that no later command meets those positions.
bool finite_positions(const SliceList& s) {
  for (int i = 0; i < s.n_atoms(); i++) {
    const atom_& a = s.atom(i);
    // Beyond 100000 A no sample lies (the file readers refuse such positions too).
    if (!(std::fabs(a.x) <= 1e5 && std::fabs(a.y) <= 1e5 && std::fabs(a.z) <= 1e5)) return false;
  }
  return true;
}

}  // namespace

void Tslic_gen::build_distort_controls() {
  auto button = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                       int width) {
    ui::Button* b = ui::make<ui::Button>(this, parent, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };
  auto edit = [this](ui::WinControl* parent, const char* name, int left, int top, int width, const char* text) {
    ui::Edit* e = ui::make<ui::Edit>(this, parent, name, left, top, width, 21);
    e->SetText(text);
    return e;
  };
  auto label = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top) {
    ui::Label* l = ui::make<ui::Label>(this, parent, name, left, top, 60, 16);
    l->SetCaption(caption);
  };

  ui::TabSheet* distort = pages->AddPage(this, "TabDistort", "distort");
  Button51 = button(distort, "Button51", "Rescale", 8, 8, 170);
  Button52 = button(distort, "Button52", "uy = k x", 8, 40, 170);
  Button58 = button(distort, "Button58", "Apply elastic field ", 8, 72, 170);
  factu = edit(distort, "factu", 190, 74, 60, "1");
  Button59 = button(distort, "Button59", "Add random displacement", 8, 104, 170);
  // Beside its field: the factor field above it leaves no room for a label there.
  label(distort, "Label_size", "size (A)", 256, 109);
  SIZEDISP = edit(distort, "SIZEDISP", 190, 106, 60, "0.2");
  Button61 = button(distort, "Button61", "Strain by harmonics", 8, 136, 170);
  Hnum = ui::make<ui::SpinEdit>(this, distort, "Hnum", 190, 138, 60, 22);
  hf = ui::make<ui::CheckBox>(this, distort, "hf", 260, 140, 90, 20);
  hf->SetCaption("1/2 freq");
  sicoset = ui::make<ui::RadioGroup>(this, distort, "sicoset", 350, 126, 130, 44);
  sicoset->SetCaption("-");
  sicoset->SetColumns(2);
  sicoset->Items().Assign({"sin", "cos"});
  sicoset->SetItemIndex(0);
  Button65 = button(distort, "Button65", "Apply C Strain", 8, 176, 170);
  Button62 = button(distort, "Button62", "atomic distort", 8, 208, 170);
  at_dist = edit(distort, "at_dist", 190, 210, 60, "Be");

  auto* move = Find<ui::GroupBox>("GroupBox_move");
  Button6 = button(move, "Button6", "ok", 372, 22, 45);
  Button7 = button(move, "Button7", "back", 422, 22, 45);

  Button51->OnClick = ui::bind(this, &Tslic_gen::Button51Click);
  Button52->OnClick = ui::bind(this, &Tslic_gen::Button52Click);
  Button58->OnClick = ui::bind(this, &Tslic_gen::Button58Click);
  Button59->OnClick = ui::bind(this, &Tslic_gen::Button59Click);
  Button61->OnClick = ui::bind(this, &Tslic_gen::Button61Click);
  Button62->OnClick = ui::bind(this, &Tslic_gen::Button62Click);
  Button65->OnClick = ui::bind(this, &Tslic_gen::Button65Click);
  Button6->OnClick = ui::bind(this, &Tslic_gen::Button6Click);
  Button7->OnClick = ui::bind(this, &Tslic_gen::Button7Click);
}

namespace {

// The distortions along z need the supercell's extent along z (the bend its extent along x too),
// checked before the undo copy is taken so that a refusal leaves the previous edit's copy.
bool extents_refused(bool along_x) {
  const double Lx = Form1->supercell().box.size[0], Lz = Form1->supercell().box.size[2];
  const bool z = Lz != 0 && std::isfinite(Lz), x = !along_x || (Lx != 0 && std::isfinite(Lx));
  if (z && x) return false;
  ::Application.message_box(z ? "The supercell has no size along x: the bend needs one" : no_depth_message, "guarda",
                            ui::mbOk);
  return true;
}

}  // namespace

void Tslic_gen::save_undo_and_geometry() {
  save_undo();
  geo_prev = geo;
}

bool Tslic_gen::distortion_kept() {
  if (finite_positions(Form1->supercell())) {
    slices_follow_atoms();
    return true;
  }
  Form1->edit_supercell() = undo_list;
  ::Application.message_box("The distortion moves atoms beyond 100000 A or beyond any number: the supercell was left as it was",
                            "guarda", ui::mbOk);
  return false;
}

// "Rescale"
void Tslic_gen::Button51Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("x enlargement");
  quest_form->answer1->SetText("1");
  quest_form->question2->SetCaption("y enlargement");
  quest_form->answer2->SetText("1");
  quest_form->question3->SetCaption("z enlargement");
  quest_form->answer3->SetText("1");
  quest_form->question3->SetVisible(true);
  quest_form->answer3->SetVisible(true);
  if (quest_form->ShowModal() != ui::mrOk) return;
  double fx = 0, fy = 0, fz = 0;
  if (!take_number(quest_form->answer1->Text(), float_field("x enlargement", -1e6, 1e6), fx) ||
      !take_number(quest_form->answer2->Text(), float_field("y enlargement", -1e6, 1e6), fy) ||
      !take_number(quest_form->answer3->Text(), float_field("z enlargement", -1e6, 1e6), fz))
    return;
  if (fx == 0 || fy == 0 || fz == 0) {
    ::Application.message_box("The enlargements must be numbers other than 0: nothing was changed", "guarda",
                              ui::mbOk);
    return;
  }
  save_undo_and_geometry();
  Form1->edit_supercell().scale_positions(fx, fy, fz);
  if (!distortion_kept()) return;
  botton_OK->SetEnabled(false);
  redraw();
}

// "uy = k x": the undo copy is taken once both answers are read, so Cancel or a refused answer
// leaves the undo copy of the previous edit.
void Tslic_gen::Button52Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("y enlargem/x ");
  quest_form->answer1->SetText("0.01");
  quest_form->question2->SetCaption("x enlargem/y");
  quest_form->answer2->SetText("0.");
  if (quest_form->ShowModal() != ui::mrOk) return;
  double kx = 0, ky = 0;
  if (!take_number(quest_form->answer1->Text(), float_field("y enlargem/x", -1e6, 1e6), kx) ||
      !take_number(quest_form->answer2->Text(), float_field("x enlargem/y", -1e6, 1e6), ky))
    return;
  save_undo_and_geometry();
  Form1->edit_supercell().shear(kx, ky);
  distortion_kept();
}

// "Apply elastic field ": the main window's displacement grid, in-plane components at z = 0.
void Tslic_gen::Button58Click(ui::Component*) {
  float f = 0;
  if (!take_number(factu->Text(), float_field("Apply elastic field factor", -1e6, 1e6), f)) return;
  const evl_object& grid = Form1->fe_grid;
  if (grid.nodes == nullptr) {
    ::Application.message_box("No displacement grid is loaded (File > import F.E.): nothing was changed", "guarda",
                              ui::mbOk);
    return;
  }
  save_undo_and_geometry();
  Form1->edit_supercell().add_displacement_field(
      [&grid](const double p[3], int component) { return grid.value_at(p, component); }, f);
  if (!distortion_kept()) return;
  redraw();
}

// "Add random displacement"
void Tslic_gen::Button59Click(ui::Component*) {
  float s = 0;
  if (!take_number(SIZEDISP->Text(), float_field("size (A)", 0, 1e5), s)) return;
  save_undo_and_geometry();
  const unsigned seed = random_seed_source ? random_seed_source() : static_cast<unsigned>(std::time(nullptr));
  Form1->edit_supercell().random_displacement(s, seed);
  if (!distortion_kept()) return;
  redraw();
}

// "Strain by harmonics"
void Tslic_gen::Button61Click(ui::Component*) {
  double size = 0;
  if (!take_number(SIZEDISP->Text(), float_field("size (A)", -1e5, 1e5), size) || extents_refused(false)) return;
  save_undo_and_geometry();
  const float A = static_cast<float>(size);
  const int half = hf->Checked() ? 1 : 0;
  if (Form1->edit_supercell().harmonic_displacement(A, Hnum->Value(), sicoset->ItemIndex() == 1, half) < 0) {
    ::Application.message_box(no_depth_message, "guarda", ui::mbOk);
    return;
  }
  if (!distortion_kept()) return;
  redraw();
}

// "atomic distort": symbols compared exactly, at most 11 characters of the edit.
void Tslic_gen::Button62Click(ui::Component*) {
  float s = 0;
  if (!take_number(SIZEDISP->Text(), float_field("size (A)", -1e5, 1e5), s)) return;
  const std::string name = at_dist->Text().substr(0, 11);
  // Every atom of the element pushes every atom of the supercell.
  const SliceList& cell = Form1->supercell();
  double pushers = 0;
  for (const atom_& a : cell.atoms) pushers += std::strcmp(a.symbol, name.c_str()) == 0 ? 1 : 0;
  const double pairs = pushers * cell.n_atoms();
  if (!work_bound::fits(work_bound::family::pair_distances, pairs,
                        "atomic distort of " + std::to_string(static_cast<long long>(pushers)) + " atoms of " + name +
                            " against " + std::to_string(cell.n_atoms()) + " atoms",
                        "atom pairs"))
    return;
  save_undo_and_geometry();
  Form1->edit_supercell().push_from_atoms(s, name.c_str());
  if (!distortion_kept()) return;
  redraw();
}

// "Apply C Strain"
void Tslic_gen::Button65Click(ui::Component*) {
  // The slab is bent about an axis at x = -R, R = Lx A: a size of 0 puts the axis at x = 0 and
  // curls the slab through half a turn about it, which is no bend of a sample.
  double size = 0;
  if (!take_number(SIZEDISP->Text(), float_field("size (A)", -1e5, 1e5), size)) return;
  if (size == 0) {
    refuse_number("size (A): 0 puts the bending axis in the slab; give a size other than 0");
    return;
  }
  if (extents_refused(true)) return;
  save_undo_and_geometry();
  const float A = static_cast<float>(size);
  if (Form1->edit_supercell().bend(A) < 0) {
    ::Application.message_box(no_depth_message, "guarda", ui::mbOk);
    return;
  }
  if (!distortion_kept()) return;
  redraw();
}

namespace {

// The move group's step: the direction of the indices times the amount; false for 0 0 0.
bool move_step(const Tslic_gen& w, double sign) {
  double d[3] = {0, 0, 0}, a = 0, at[3] = {0, 0, 0};
  const ui::Edit* direction[3] = {w.di1, w.di2, w.di3};
  ui::Edit* boxes[3] = {w.cox, w.coy, w.coz};
  const char* axes[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; k++)
    if (!take_number(direction[k]->Text(), float_field(std::string("move direction ") + axes[k], -1e6, 1e6), d[k]) ||
        !take_number(boxes[k]->Text(), float_field(std::string("position ") + axes[k], -1e7, 1e7), at[k]))
      return false;
  if (!take_number(w.amount->Text(), float_field("move amount", -1e7, 1e7), a)) return false;
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len > 0) || !std::isfinite(len)) {
    ::Application.message_box("The direction 0 0 0 has no length: nothing to move along", "guarda", ui::mbOk);
    return false;
  }
  for (int k = 0; k < 3; k++) {
    boxes[k]->SetText(value_text(at[k] + sign * d[k] / len * a));
  }
  return true;
}

}  // namespace

void Tslic_gen::Button6Click(ui::Component*) { move_step(*this, 1); }
void Tslic_gen::Button7Click(ui::Component*) { move_step(*this, -1); }
