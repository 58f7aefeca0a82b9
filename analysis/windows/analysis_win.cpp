// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice analysis window and its commands on the main window's maxima lists.
#include "analysis/windows/analysis_win.h"

#include "foundation/typed_number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

// The window's single instance pointer, null until something assigns it; the handlers below work
// through `this` and never read it.
Tanalysis_win* analysis_win = nullptr;

namespace {

// Captions in the order the sel_var list shows them, one per maximum parameter (26, as
// maximas::param_count). An item index is not the slot it plots: variable_slot turns it into one.
const char* const variable_captions[26] = {
    "max intensity", "x pos fit",   "y pos fit", "max intensity fit", "local distance 1",
    "local distance 2", "interspace intensity", "///", "total cell intensity", "///",
    "cell min", "cell max", "cell cont", "///", "u1",
    "u2", "///", "///", "///", "(A1)",
    "(x1)", "(s1)", "(A2) ", "(s2)", "(background)",
    " "};

// Every warning of this window is a message box titled "guarda".
void warn(const char* text) { ::Application.message_box(text, "guarda"); }

// Every command works on the main window's first maxima list; only "make ref lat" writes another
// list (max_lists[2]).
max_list& maxima() { return Form1->max_lists[0]; }
// Operand 1 of the archive: the image the maxima are found on, measured on and drawn on.
immagini& operand1() { return Form1->archive.get_arg(1); }

}  // namespace

// Items 0..18 are slots 0..18, items 19..24 move up one to slots 20..25, and item 25 takes slot
// 19, so the 26 items still cover the 26 slots once each. Example: item 22 "(A2) " reads slot 23,
// item 25 " " slot 19. A negative item passes through unchanged, so callers turn "nothing chosen"
// (-1) into 0 first.
int Tanalysis_win::variable_slot(int item) {
  if (item >= 19 && item <= 24) return item + 1;
  if (item == 25) return 19;
  return item;
}

// build_controls must come first: it creates every control the following lines bind and show.
Tanalysis_win::Tanalysis_win(ui::Component* owner) : ui::Form(owner) {
  SetName("analysis_win");
  SetCaption("analysis_win");
  // 576 outer width for a 560 client: the rightmost column ends at 434 + 110 = 544.
  SetBounds(Left(), Top(), 576, 560);  // client 560 wide: the widest row with a margin
  build_controls();
  OnClose = ui::bind(this, &Tanalysis_win::FormClose);
  // latn, the four decoration images and the ring button were hidden by build_controls; here they
  // are shown again.
  latn->SetVisible(true);
  for (ui::Image* i : {Image1, Image2, Image3, Image4}) i->SetVisible(true);
  dumbot->SetVisible(true);
}

Tanalysis_win::~Tanalysis_win() = default;

void Tanalysis_win::build_controls() {
  // Every control is placed at fixed pixel coordinates inside its parent; nothing is laid out
  // automatically.
  lattice_box = ui::make<ui::GroupBox>(this, this, "lattice_box", 4, 4, 544, 112);
  lattice_box->SetCaption("lattice analysis");
  auto* l = ui::make<ui::Label>(this, lattice_box, "Label1", 8, 16, 120, 15);
  l->SetCaption("Max opeations");
  ToolBar1 = ui::make<ui::ToolBar>(this, lattice_box, "ToolBar1", 8, 34, 528, 29);
  ToolBar1->SetShowCaptions(true);
  struct tool {
    ui::ToolButton** button;
    const char* name;
    const char* caption;
    const char* hint;
  };
  // Each entry stores the button it creates through its member pointer, so a tool is added or
  // moved by editing this table alone; the table order is the left-to-right order on the bar.
  const tool tools[] = {
      {&ToolButton15, "ToolButton15", "open", "open a maxima file"},
      {&ToolButton16, "ToolButton16", "save", "save the maxima"},
      {&ToolButton1, "ToolButton1", "+max", "double clicks add maxima"},
      {&ToolButton2, "ToolButton2", "-max", "double clicks remove maxima"},
      {&ToolButton3, "ToolButton3", "-roi", "remove the maxima in the region"},
      {&dumbot, "dumbot", "ring", "ring search"},
      {&ToolButton5, "ToolButton5", "grid", "grid directions (shift=clear)"},
      {&ToolButton9, "ToolButton9", "d1", "link direction 1"},
      {&ToolButton8, "ToolButton8", "d2", "link direction 2"},
      {&ToolButton7, "ToolButton7", "d3", "link direction 3"},
      {&ToolButton6, "ToolButton6", "3>2", "third direction into the second"},
      {&ToolButton13, "ToolButton13", "ind", "index"},
      {&ToolButton18, "ToolButton18", "ext", "extend the indexing"},
      {&ToolButton11, "ToolButton11", "sub", "remove a sublattice"},
  };
  // Buttons sit 37 pixels apart: 14 of them end at 518, inside the 528-pixel bar.
  int left = 0;
  for (const tool& t : tools) {
    *t.button = ui::make<ui::ToolButton>(this, ToolBar1, t.name, left, 2, 37, 25);
    (*t.button)->SetCaption(t.caption);
    (*t.button)->SetHint(t.hint);
    (*t.button)->SetShowHint(true);
    left += 37;
  }
  // latn's item index chooses how "grid" collects directions (items 0 and 1 two, items 2 and 3
  // three) and which indexing "ind" runs; all four items are captioned "-".
  latn = ui::make<ui::RadioGroup>(this, lattice_box, "latn", 8, 66, 200, 40);
  latn->SetColumns(4);
  for (int k = 0; k < 4; k++) latn->Items().Add("-");
  latn->SetItemIndex(0);
  latn->SetVisible(false);
  Button15 = ui::make<ui::Button>(this, lattice_box, "Button15", 216, 74, 80, 25);
  Button15->SetCaption("print_link");
  Button6 = ui::make<ui::Button>(this, lattice_box, "Button6", 302, 74, 80, 25);
  Button6->SetCaption("indexes");
  Button6->SetVisible(false);

  // Variables of the maxima.
  l = ui::make<ui::Label>(this, this, "Label2", 8, 122, 120, 15);
  l->SetCaption("calculate");
  // Four columns 142 pixels apart with 136-pixel buttons leave a 6-pixel gap between them.
  const int col1 = 8, col2 = 150, col3 = 292, col4 = 434, w = 136, h = 25;
  Button3 = ui::make<ui::Button>(this, this, "Button3", col1, 140, w, h);
  Button3->SetCaption("fit maxima");
  Button4 = ui::make<ui::Button>(this, this, "Button4", col2, 140, w, h);
  Button4->SetCaption("local distances");
  Button5 = ui::make<ui::Button>(this, this, "Button5", col3, 140, w, h);
  Button5->SetCaption("interspace intensity");
  Button23 = ui::make<ui::Button>(this, this, "Button23", col4, 140, 110, h);
  Button23->SetCaption("Recalc intensity");
  Button13 = ui::make<ui::Button>(this, this, "Button13", col1, 170, w, h);
  Button13->SetCaption("make ref lat");
  Button17 = ui::make<ui::Button>(this, this, "Button17", col2, 170, w, h);
  Button17->SetCaption("calc u");
  Button18 = ui::make<ui::Button>(this, this, "Button18", col3, 170, w, h);
  Button18->SetCaption("calc shear");
  Button1 = ui::make<ui::Button>(this, this, "Button1", col4, 170, 110, h);
  Button1->SetCaption("Argand plot");

  // Cells.
  l = ui::make<ui::Label>(this, this, "Label3", 8, 204, 120, 15);
  l->SetCaption("Cells operation");
  Button7 = ui::make<ui::Button>(this, this, "Button7", col1, 222, w, h);
  Button7->SetCaption("create cells");
  Button8 = ui::make<ui::Button>(this, this, "Button8", col2, 222, 74, h);
  Button8->SetCaption("local area");
  exagon_on = ui::make<ui::CheckBox>(this, this, "exagon_on", col2 + 78, 226, 62, 17);
  exagon_on->SetCaption("exagon");
  exagon_on->SetChecked(true);
  Button20 = ui::make<ui::Button>(this, this, "Button20", col3, 222, w, h);
  Button20->SetCaption("cell maxmin");
  Button10 = ui::make<ui::Button>(this, this, "Button10", col4, 222, 110, h);
  Button10->SetCaption("average cell in x");
  Button9 = ui::make<ui::Button>(this, this, "Button9", col1, 252, w, h);
  Button9->SetCaption("2 peak fit on profile");
  exagon2_on = ui::make<ui::CheckBox>(this, this, "exagon2_on", col2, 256, 60, 17);
  exagon2_on->SetCaption("exagon");
  exagon2_on->SetChecked(true);
  Button12 = ui::make<ui::Button>(this, this, "Button12", col3, 252, w, h);
  Button12->SetCaption("extr. cell profiles");
  Button12->SetEnabled(false);  // no command behind it
  l = ui::make<ui::Label>(this, this, "Label4", 8, 286, 120, 15);
  l->SetCaption("cells");
  Button2 = ui::make<ui::Button>(this, this, "Button2", col1, 304, w, h);
  Button2->SetCaption("extract_cell");
  sel_cel = ui::make<ui::SpinEdit>(this, this, "sel_cel", col2, 306, 60, 21);
  Button14 = ui::make<ui::Button>(this, this, "Button14", col2 + 66, 304, 100, h);
  Button14->SetCaption("areal exagon");
  Button11 = ui::make<ui::Button>(this, this, "Button11", col3 + 30, 304, 110, h);
  Button11->SetCaption("extract ave cell");
  selcel2 = ui::make<ui::SpinEdit>(this, this, "selcel2", col4 + 10, 306, 60, 21);

  // Plotting.
  l = ui::make<ui::Label>(this, this, "Label5", 8, 340, 120, 15);
  l->SetCaption("Plotting");
  l = ui::make<ui::Label>(this, this, "Label6", 8, 362, 60, 15);
  l->SetCaption("variables");
  sel_var = ui::make<ui::ComboBox>(this, this, "sel_var", 74, 358, 170, 21);
  sel_var->SetStyle(ui::csDropDownList);
  // The list items follow variable_captions one for one, which is what variable_slot relies on.
  for (const char* c : variable_captions) sel_var->Items().Add(c);
  sel_var->SetText("varaible");
  Button16 = ui::make<ui::Button>(this, this, "Button16", 252, 356, 90, h);
  Button16->SetCaption("plot >>");
  Button24 = ui::make<ui::Button>(this, this, "Button24", 348, 356, 110, h);
  Button24->SetCaption("plot (scaled) >>");
  Button22 = ui::make<ui::Button>(this, this, "Button22", 464, 356, 92, h);
  Button22->SetCaption("histogram var");
  // Point size of the scaled map (1..1000, 5 to start); "auto" recomputes it from the list's
  // minimum distance.
  NPS = ui::make<ui::SpinEdit>(this, this, "NPS", 252, 390, 60, 21);
  NPS->SetMinValue(1);
  NPS->SetMaxValue(1000);
  NPS->SetValue(5);
  au = ui::make<ui::Button>(this, this, "au", 318, 388, 50, h);
  au->SetCaption("auto");
  // Item 1 ("circle") draws the scaled map's points as circles, any other choice as rectangles.
  cr = ui::make<ui::RadioGroup>(this, this, "cr", 374, 384, 130, 36);
  cr->SetColumns(2);
  cr->Items().Add("rect");
  cr->Items().Add("circle");
  cr->SetItemIndex(0);
  Button21 = ui::make<ui::Button>(this, this, "Button21", 8, 390, 90, h);
  Button21->SetCaption("print");

  // Decorations.
  Image1 = ui::make<ui::Image>(this, this, "Image1", 8, 430, 60, 60);
  Image2 = ui::make<ui::Image>(this, this, "Image2", 76, 430, 60, 60);
  Image3 = ui::make<ui::Image>(this, this, "Image3", 144, 430, 60, 60);
  Image4 = ui::make<ui::Image>(this, this, "Image4", 212, 430, 60, 60);
  // Hidden while being built; the constructor shows them once every control exists.
  for (ui::Image* i : {Image1, Image2, Image3, Image4}) i->SetVisible(false);
  dumbot->SetVisible(false);

  // Both file dialogs are owned by the window, so they are not deleted here.
  OpenMAX = new ui::OpenDialog(this);
  OpenMAX->SetName("OpenMAX");
  OpenMAX->SetFilter("Max file|*max");
  OpenMAX->SetDefaultExt(".tif");
  SaveMAX = new ui::SaveDialog(this);
  SaveMAX->SetName("SaveMAX");
  SaveMAX->SetFilter("Max file|*.max");
  SaveMAX->SetDefaultExt(".tif");

  ToolButton15->OnClick = ui::bind(this, &Tanalysis_win::ToolButton15Click);
  ToolButton16->OnClick = ui::bind(this, &Tanalysis_win::ToolButton16Click);
  ToolButton1->OnClick = ui::bind(this, &Tanalysis_win::ToolButton1Click);
  ToolButton2->OnClick = ui::bind(this, &Tanalysis_win::ToolButton2Click);
  ToolButton3->OnClick = ui::bind(this, &Tanalysis_win::ToolButton3Click);
  dumbot->OnClick = ui::bind(this, &Tanalysis_win::dumbotClick);
  // The grid button listens to mouse-up rather than click because it needs the shift state: shift
  // clears, a plain press starts picking.
  ToolButton5->OnMouseUp = ui::bind(this, &Tanalysis_win::ToolButton5MouseUp);
  ToolButton9->OnClick = ui::bind(this, &Tanalysis_win::ToolButton9Click);
  ToolButton8->OnClick = ui::bind(this, &Tanalysis_win::ToolButton8Click);
  ToolButton7->OnClick = ui::bind(this, &Tanalysis_win::ToolButton7Click);
  ToolButton6->OnClick = ui::bind(this, &Tanalysis_win::ToolButton6Click);
  ToolButton13->OnClick = ui::bind(this, &Tanalysis_win::ToolButton13Click);
  ToolButton18->OnClick = ui::bind(this, &Tanalysis_win::ToolButton18Click);
  ToolButton11->OnClick = ui::bind(this, &Tanalysis_win::ToolButton11Click);
  Button15->OnClick = ui::bind(this, &Tanalysis_win::Button15Click);
  Button6->OnClick = ui::bind(this, &Tanalysis_win::Button6Click);
  Button3->OnClick = ui::bind(this, &Tanalysis_win::Button3Click);
  Button4->OnClick = ui::bind(this, &Tanalysis_win::Button4Click);
  Button5->OnClick = ui::bind(this, &Tanalysis_win::Button5Click);
  Button13->OnClick = ui::bind(this, &Tanalysis_win::Button13Click);
  Button17->OnClick = ui::bind(this, &Tanalysis_win::Button17Click);
  // "calc shear" is bound to the same handler as "calc u": both run calc_u.
  Button18->OnClick = ui::bind(this, &Tanalysis_win::Button17Click);
  Button23->OnClick = ui::bind(this, &Tanalysis_win::Button23Click);
  Button1->OnClick = ui::bind(this, &Tanalysis_win::Button1Click);
  Button7->OnClick = ui::bind(this, &Tanalysis_win::Button7Click);
  Button8->OnClick = ui::bind(this, &Tanalysis_win::Button8Click);
  Button20->OnClick = ui::bind(this, &Tanalysis_win::Button20Click);
  Button9->OnClick = ui::bind(this, &Tanalysis_win::Button9Click);
  Button10->OnClick = ui::bind(this, &Tanalysis_win::Button10Click);
  Button2->OnClick = ui::bind(this, &Tanalysis_win::Button2Click);
  Button14->OnClick = ui::bind(this, &Tanalysis_win::Button14Click);
  Button11->OnClick = ui::bind(this, &Tanalysis_win::Button11Click);
  sel_cel->OnChange = ui::bind(this, &Tanalysis_win::sel_celChanged);
  // "plot >>" draws the indexed map; "plot (scaled) >>" the map in image positions.
  Button16->OnClick = ui::bind(this, &Tanalysis_win::AUTBUTClick);
  Button24->OnClick = ui::bind(this, &Tanalysis_win::Button24Click);
  au->OnClick = ui::bind(this, &Tanalysis_win::auClick);
  Button22->OnClick = ui::bind(this, &Tanalysis_win::Button22Click);
  Button21->OnClick = ui::bind(this, &Tanalysis_win::Button21Click);
}

void Tanalysis_win::FormClose(ui::Component* Sender, ui::CloseAction& Action) {
  (void)Sender;
  (void)Action;  // hidden, kept by the application object
  // Only flags the close to the main window; the form itself is not released here.
  Form1->closed_analysis = 1;
}

// ---------------------------------------------------------------- maxima

void Tanalysis_win::ToolButton15Click(ui::Component* Sender) {
  (void)Sender;
  // The list is loaded and redrawn only when a file was chosen, but the pixel-unit option is set
  // to 2 in either case.
  if (OpenMAX->Execute()) {
    maxima().load(OpenMAX->FileName(), operand1());
    Form1->archive.draw_arg1();
  }
  Form1->edit_options().pix_unit = 2;
}

void Tanalysis_win::ToolButton16Click(ui::Component* Sender) {
  (void)Sender;
  if (SaveMAX->Execute()) maxima().save(SaveMAX->FileName());
}

void Tanalysis_win::ToolButton1Click(ui::Component* Sender) {
  (void)Sender;
  // Pick mode 11 makes later picks on the image add maxima ("+max"); pick mode 10 below removes
  // them.
  Form1->pick_mode = 11;
}

void Tanalysis_win::ToolButton2Click(ui::Component* Sender) {
  (void)Sender;
  Form1->pick_mode = 10;
}

void Tanalysis_win::ToolButton3Click(ui::Component* Sender) { Form1->delmaxinregion1Click(Sender); }

void Tanalysis_win::dumbotClick(ui::Component* Sender) {
  (void)Sender;
  // The ring lies in the image only up to half its smaller side; below one pixel it finds the
  // maxima themselves again. Proposed: a tenth of the smaller side, at least one pixel.
  immagini& image = operand1();
  // Example: a 512 x 400 image gives smaller 400, a proposal of 40 pixels and an upper limit of
  // 200.
  const int smaller = image.nx < image.ny ? image.nx : image.ny;
  const int most = smaller / 2;
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("dumbell size");
  quest_form->answer1->SetText(std::to_string(smaller / 10 > 1 ? smaller / 10 : 1));
  quest_form->question2->SetCaption("--");
  // A cancelled dialog, an answer outside 0..most or a non-zero result of ring_search all leave
  // the view undrawn.
  if (quest_form->ShowModal() != ui::mrOk) return;
  double r = 0;
  if (!take_number(quest_form->answer1->Text(), real_field("dumbell size", 0, most), r)) return;
  if (maxima().ring_search(image, static_cast<float>(r)) != 0) return;
  maxima().draw_maxima(operand1());
  Form1->redraw_arg1();
}

void Tanalysis_win::ToolButton5MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                                       int Y) {
  (void)Button;
  (void)X;
  (void)Y;
  // Shift+release clears through the main window instead of starting a pick.
  if (Shift.Contains(ui::ssShift)) {
    Form1->clear1Click(Sender);
    return;
  }
  // Two directions: three picks, and the grid is set to extend itself. Three directions: four
  // picks with three_dirs set; that branch leaves grid_auto_extend as it was.
  if (latn->ItemIndex() <= 1) {
    warn("doub click center(1), 1st direction (2) and 2nd direction (3)");
    // Operand 1's archive index is remembered before picking starts.
    Form1->saved_arg1 = Form1->archive.get_arg1_index();
    Form1->pick_mode = 12;
    maxima().three_dirs = 0;
    Form1->grid_auto_extend = 1;
  } else {
    warn("doub click center(1), 1st direction (2)  2nd direction (3) 3rd direction (4)");
    Form1->saved_arg1 = Form1->archive.get_arg1_index();
    Form1->pick_mode = 12;
    maxima().three_dirs = 1;
  }
}

void Tanalysis_win::ToolButton9Click(ui::Component* Sender) {
  (void)Sender;
  // Link modes 2, 3 and 4 correspond to the buttons d1, d2 and d3.
  Form1->link_mode = 2;
}

void Tanalysis_win::ToolButton8Click(ui::Component* Sender) {
  (void)Sender;
  Form1->link_mode = 3;
}

void Tanalysis_win::ToolButton7Click(ui::Component* Sender) {
  (void)Sender;
  Form1->link_mode = 4;
}

void Tanalysis_win::ToolButton6Click(ui::Component* Sender) {
  (void)Sender;
  // After the third-direction links are merged into the second, three_dirs goes back to 0 and only
  // the links are redrawn.
  maxima().merge_third_links();
  std::printf(" DEBUG1");
  maxima().three_dirs = 0;
  maxima().draw_links(operand1());
  Form1->redraw_arg1();
}

void Tanalysis_win::ToolButton13Click(ui::Component* Sender) {
  // latn item 1, 2 or 3 selects one of three special indexings; item 0 or no selection runs the
  // plain one.
  switch (latn->ItemIndex()) {
    case 1:
      Form1->index1sb1Click(Sender);
      break;
    case 2:
      Form1->index3sb1Click(Sender);
      break;
    case 3:
      Form1->Index2x21Click(Sender);
      break;
    default:
      Form1->index1Click(Sender);
      break;
  }
  // Indexing always leaves the pixel-unit option at 2, as loading does.
  Form1->edit_options().pix_unit = 2;
}

void Tanalysis_win::ToolButton18Click(ui::Component* Sender) {
  (void)Sender;
  warn("select 1 point of the faulted lattice");
  Form1->saved_arg1 = Form1->archive.get_arg1_index();
  // Pick mode 8 waits for the one point of the faulted lattice the message asks for.
  Form1->pick_mode = 8;
}

void Tanalysis_win::ToolButton11Click(ui::Component* Sender) {
  (void)Sender;
  warn("select one of the maxima of the sublattice to be removed");
  // Pick mode 26: the next pick chooses the sublattice to remove.
  Form1->pick_mode = 26;
}

void Tanalysis_win::Button15Click(ui::Component* Sender) {
  (void)Sender;
  maxima().print_links();
}

void Tanalysis_win::Button6Click(ui::Component* Sender) {
  (void)Sender;
  const immagini& op1 = operand1();
  // Indexing starts from the centre of operand 1 by integer halves; example: 512 x 400 gives (256,
  // 200).
  maxima().index_lattice(op1.nx / 2, op1.ny / 2);
}

// ---------------------------------------------------------------- variables

void Tanalysis_win::Button3Click(ui::Component* Sender) {
  (void)Sender;
  // The error-weighting option is passed to fit_positions; a non-zero result skips the redraw.
  if (maxima().fit_positions(operand1(), Form1->options().ertyp) != 0) return;
  maxima().draw_maxima(operand1());
  Form1->redraw_arg1();
}

void Tanalysis_win::Button4Click(ui::Component* Sender) {
  (void)Sender;
  // Both distance passes run in turn, 0 before 1.
  maxima().local_distance(0, &operand1());
  maxima().local_distance(1, &operand1());
}

void Tanalysis_win::Button5Click(ui::Component* Sender) {
  (void)Sender;
  // Only a negative result is reported; any other value passes silently.
  if (maxima().interspace(operand1()) < 0) warn("wrong image error");
}

void Tanalysis_win::Button13Click(ui::Component* Sender) {
  (void)Sender;
  // Fitted on a copy: a refused fit leaves the reference list as it was.
  max_list fitted;
  // The reference lattice is fitted on a full copy of the working list, within the bounds of
  // operand 1's region of interest.
  fitted.copy_from(maxima());
  const image_rect& r = operand1().roi();
  if (fitted.make_reference_lattice(r.left, r.top, r.right, r.bottom) != 0) {
    warn("no reference lattice: it needs at least three indexed maxima inside the selection, not all on one "
         "line; nothing was changed");
    return;
  }
  // Only after a successful fit is the reference list (max_lists[2]) replaced and drawn.
  max_list& reference = Form1->max_lists[2];
  reference.copy_from(fitted);
  reference.draw_maxima(operand1());
  Form1->redraw_arg1();
}

// "calc u" and "calc shear" alike.
void Tanalysis_win::Button17Click(ui::Component* Sender) {
  (void)Sender;
  maxima().calc_u();
}

void Tanalysis_win::Button23Click(ui::Component* Sender) {
  (void)Sender;
  // Resamples the maxima's values on operand 1 without redrawing anything.
  maxima().sample_values(operand1());
}

void Tanalysis_win::Button1Click(ui::Component* Sender) {
  (void)Sender;
  profili profile;
  // The Argand profile is built into a local profile and then added to the main window's profiles.
  maxima().argand_profile(operand1(), profile);
  Form1->profiles.add(profile);
}

// ---------------------------------------------------------------- cells

void Tanalysis_win::Button7Click(ui::Component* Sender) {
  (void)Sender;
  // The cells hold real samples of the image.
  if (!operand_real(operand1(), "arg1", "create cells", "the values of real images only")) return;
  // make_cells must run before fill_cells, which samples operand 1 into the cells it made and
  // returns the count printed.
  maxima().make_cells();
  std::printf("%d cells found\n", maxima().fill_cells(operand1()));
}

void Tanalysis_win::Button8Click(ui::Component* Sender) {
  (void)Sender;
  // The hexagon check box chooses the cell shape for the local means.
  maxima().cell_means(exagon_on->Checked());
}

void Tanalysis_win::Button20Click(ui::Component* Sender) {
  (void)Sender;
  maxima().cell_extremes(0);
}

void Tanalysis_win::Button9Click(ui::Component* Sender) {
  (void)Sender;
  proflist fitted;
  // Each cell fit becomes a profile; the whole list is appended to the main window's profiles.
  maxima().fit_cells(fitted, exagon2_on->Checked());
  Form1->profiles.append_list(fitted);
}

void Tanalysis_win::Button10Click(ui::Component* Sender) {
  (void)Sender;
  maxima().average_cells_in_x();
}

namespace {

// The cell image in the lengths of the grid its cell was sampled on: imcella::side samples a step
// apart along each edge, the steps as the cells are filled (the first index along the edge from
// corner 0 to 3 and the second from 1 to 0 with the corners around the cell, index mode 0; else
// from 0 to 1 and from 0 to 2), in the grid's pixel sizes and units, and the axis angle the angle
// between the edges in the specimen. A grid in pixel units (extents of 1 x 1) leaves the cell so.
void calibrate_cell(immagini& cell, const imcella& c, bool around, const immagini& grid) {
  // Both extents exactly 1.0 count as a pixel-unit grid, and the cell keeps its 1 x 1 size.
  if (grid.size_x == 1.0 && grid.size_y == 1.0) return;
  constexpr int N = imcella::side;
  // One sample step along each edge: the edge vector divided by the side's sample count.
  const vettore r = (around ? c.corner[3] - c.corner[0] : c.corner[1] - c.corner[0]) / N;
  const vettore q = (around ? c.corner[0] - c.corner[1] : c.corner[2] - c.corner[0]) / N;
  const double px = result_geometry::pitch(grid, 0), py = result_geometry::pitch(grid, 1);
  // Steps are scaled per axis: x (rows) by the grid's pitch on axis 0, y by axis 1. Example: r =
  // (2, 0) with px = 0.5 gives R = (1, 0), so the cell is N units long on that side.
  const vettore R(r.x * px, r.y * py), Q(q.x * px, q.y * py);
  // A zero, infinite or NaN step leaves the cell uncalibrated instead of giving it a meaningless
  // size.
  if (!(R.norm() > 0 && Q.norm() > 0 && std::isfinite(R.norm()) && std::isfinite(Q.norm()))) return;
  cell.set_size(N * R.norm(), N * Q.norm());
  // The unit strings are copied byte for byte, whole arrays, terminators included.
  std::memcpy(cell.unit_x, grid.unit_x, sizeof cell.unit_x);
  std::memcpy(cell.unit_y, grid.unit_y, sizeof cell.unit_y);
  // The cosine is clamped because rounding can push it just past +-1, where acos gives NaN; R =
  // (1, 0) and Q = (0, 1) give 90 degrees.
  const double cosine = std::clamp((R.x * Q.x + R.y * Q.y) / (R.norm() * Q.norm()), -1.0, 1.0);
  cell.axis_angle = std::acos(cosine) * 180.0 / std::numbers::pi;
}

}  // namespace

void Tanalysis_win::extract(bool average, int k) {
  immagini cell;
  // A non-zero result from either cell builder means the cell k does not exist, and nothing is
  // added.
  const int result = average ? maxima().ave_cell_image(k, cell) : maxima().cell_image(k, cell);
  if (result != 0) {
    warn("cell is not defined");
    return;
  }
  // The cells were sampled on operand 1: the cell image takes its lengths (it was 1 x 1 whatever
  // the cell's size).
  const std::vector<imcella>& list = average ? maxima().ave_cells : maxima().cells;
  // Index mode 0 selects the edges taken around the cell; any other mode the edges from corner 0.
  calibrate_cell(cell, list[static_cast<size_t>(k)], maxima().index_mode == 0, operand1());
  Form1->archive.add_image(cell);
}

void Tanalysis_win::Button2Click(ui::Component* Sender) {
  (void)Sender;
  extract(false, sel_cel->Value());
}

void Tanalysis_win::Button14Click(ui::Component* Sender) {
  (void)Sender;
  const int k = sel_cel->Value();
  const auto& cells = maxima().cells;
  // The check happens here because clear_hexagon runs before extract: only a valid cell (valid ==
  // 1) is cleared and extracted.
  if (k < 0 || k >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(k)].valid != 1) {
    warn("cell is not defined");
    return;
  }
  maxima().clear_hexagon(k);
  extract(false, k);
}

void Tanalysis_win::Button11Click(ui::Component* Sender) {
  (void)Sender;
  extract(true, selcel2->Value());
}

// A choice of an invalid cell moves on to the next valid one by setting the value again, which
// runs this check once more; past the last valid cell it stays at the last, and below 0 at 0.
void Tanalysis_win::sel_celChanged(ui::Component* Sender) {
  (void)Sender;
  const auto& cells = maxima().cells;
  const int n = static_cast<int>(cells.size());
  const int v = sel_cel->Value();
  if (v < 0) {
    sel_cel->SetValue(0);
    return;
  }
  auto valid = [&](int k) { return k >= 0 && k < n && cells[static_cast<size_t>(k)].valid == 1; };
  if (valid(v)) return;
  // Example: valid cells 2 and 5 of 8. v = 3 searches upward and settles on 5; v = 6 finds nothing
  // above, falls back to 6 and steps down to 5.
  int k = v + 1;
  while (k < n && !valid(k)) k++;
  if (k >= n) {
    // With no cells at all (n = 0) and v >= 0, k starts at -1, skips the loop and becomes 0.
    k = v < n ? v : n - 1;
    while (k > 0 && !valid(k)) k--;
    if (k < 0) k = 0;
  }
  // The value is set only when it changes, so the change event this fires finds a valid or equal
  // value and stops.
  if (k != v) sel_cel->SetValue(k);
}

// ---------------------------------------------------------------- plotting

namespace {

// The maps are drawn from the maxima: the indexed map from indexed maxima, the scaled map from
// maxima on the image; with none there is nothing to draw.
// The maxima lie on `image` (arg1, the image the window works on and draws them on).
bool maxima_to_plot(const max_list& list, bool indexed, const immagini& image) {
  const char* why = "the maxima list is empty: nothing was added";
  // The scan stops at the first usable maximum: for the indexed map both first indices must be set
  // (unset is -1000), for the scaled map the position must lie in [0, nx) x [0, ny).
  bool any = false;
  for (int i = 0; i < list.get_count() && !any; i++) {
    const maximas& m = list.at(i);
    any = indexed ? m.indices[0] >= 0 && m.indices[1] >= 0
                  : m.pos.x >= 0 && m.pos.y >= 0 && m.pos.x < image.nx && m.pos.y < image.ny;
  }
  // Of the three messages, the generic "empty" one is kept only for a list with no maxima at all.
  if (list.get_count() > 0 && !any)
    why = indexed ? "no maximum is indexed: nothing was added" : "no maximum lies on the image: nothing was added";
  if (any) return true;
  ::Application.message_box(why, "guarda", ui::mbOk);
  return false;
}

}  // namespace

void Tanalysis_win::AUTBUTClick(ui::Component* Sender) {
  (void)Sender;
  if (!maxima_to_plot(maxima(), true, operand1())) return;
  // No selection (-1) plots item 0, that is slot 0, the maximum intensity.
  const int k = variable_slot(sel_var->ItemIndex() < 0 ? 0 : sel_var->ItemIndex());
  dali_im_cl& points = Form1->point_image;
  maxima().to_dali_indexed(points, k);
  const int mode = maxima().index_mode;
  // Index modes 0 and 4 use render mode 2 when the dalirender option is on; everything else uses
  // mode 0.
  points.make_indexed_image((mode == 0 || mode == 4) && Form1->options().dalirender != 0 ? 2 : 0);
  Form1->archive.add_image(points);
  // The pixel-unit option becomes 0 after the indexed map and 1 after the scaled map.
  Form1->edit_options().pix_unit = 0;
}

void Tanalysis_win::Button24Click(ui::Component* Sender) {
  (void)Sender;
  if (!maxima_to_plot(maxima(), false, operand1())) return;
  const int k = variable_slot(sel_var->ItemIndex() < 0 ? 0 : sel_var->ItemIndex());
  dali_im_cl& points = Form1->point_image;
  maxima().to_dali_points(points, k, &operand1());
  points.make_realdim_image(NPS->Value(), cr->ItemIndex() == 1 ? 1 : 0);
  Form1->archive.add_image(points);
  Form1->edit_options().pix_unit = 1;
}

void Tanalysis_win::auClick(ui::Component* Sender) {
  (void)Sender;
  // Three quarters of the minimum distance, truncated. Example: 20 gives 15.
  NPS->SetValue(static_cast<int>(maxima().min_distance * 0.25 * 3));
}

void Tanalysis_win::Button22Click(ui::Component* Sender) {
  (void)Sender;
  const int k = variable_slot(sel_var->ItemIndex() < 0 ? 0 : sel_var->ItemIndex());
  profili profile;
  // The histogram uses the same item-to-slot mapping as the two maps.
  maxima().param_profile(profile, k);
  Form1->profiles.add(profile);
}

void Tanalysis_win::Button21Click(ui::Component* Sender) {
  (void)Sender;
  maxima().print();
}
