// SPDX-License-Identifier: GPL-3.0-or-later
// The elastic-models window: analytic models into the point-list image or the displacement grid.
#include "strain/windows/elastic_control.h"

#include <cstdio>
#include <numbers>

#include "mainwindow/form1.h"
#include "platform/ui/application.h"
#include "strain/windows/form_fields.h"

Tela_win* ela_win = nullptr;


namespace {
// Indices of modelli1's pages in the order the constructor adds them: thinf 0, slab1 1, TabSheet3
// 2, TabSheet1 3, TabSheet2 4, TabSheet4 5. Pages 2 and 5 have no name here, so plot and
// Button5Click fall through to doing nothing on them.
enum page_index { page_thin_foil = 0, page_slab = 1, page_dislocation = 3, page_stacking_fault = 4 };
}

// Builds every control with its default text and binds the handlers. Button2 and Button7 get no
// OnClick, so clicking them does nothing.
Tela_win::Tela_win(ui::Component* owner) : ui::Form(owner) {
  using strain_forms::button;
  using strain_forms::check;
  using strain_forms::labelled;
  SetName("ela_win");
  SetCaption("ela_win");
  SetBounds(Left(), Top(), 592, 470);  // client 576 wide: the pages with an 8-pixel margin each side
  modelli1 = ui::make<ui::PageControl>(this, this, "modelli1", 8, 8, 560, 290);
  thinf = modelli1->AddPage(this, "thinf", "thin_foil");
  slab1 = modelli1->AddPage(this, "slab1", "inclined_slab");
  TabSheet3 = modelli1->AddPage(this, "TabSheet3", "sph inclusion");
  TabSheet1 = modelli1->AddPage(this, "TabSheet1", "dislocation");
  TabSheet2 = modelli1->AddPage(this, "TabSheet2", "stacking fault");
  TabSheet4 = modelli1->AddPage(this, "TabSheet4", "By domain");

  // thin_foil
  misfit_set = labelled(this, thinf, "misfit_set", "misfit", "1", 8, 10, 110);
  foil_th = labelled(this, thinf, "foil_th", "foil_thickness (A)", "100", 8, 36, 110);
  QW_th = labelled(this, thinf, "QW_th", "QW thickness (A)", "50", 8, 62, 110);
  barr_th = labelled(this, thinf, "barr_th", "barrier (A)", "200", 8, 88, 110);
  // plot and Button5Click pass the spin value as the Fourier component count, and set_foil_layers
  // refuses any value outside 0 to 100000.
  Nfursel = labelled<ui::SpinEdit>(this, thinf, "Nfursel", "n fourier comp", "50", 8, 114, 110);
  Nfursel->SetIncrement(10);
  Nfursel->SetValue(50);
  RadioGroup1 = ui::make<ui::RadioGroup>(this, thinf, "RadioGroup1", 250, 10, 140, 70);
  RadioGroup1->SetCaption("profile");
  RadioGroup1->Items().Add("rectangular");
  RadioGroup1->Items().Add("other");
  RadioGroup1->SetItemIndex(0);

  // inclined_slab
  strain_set_slab1 = labelled(this, slab1, "strain_set_slab1", "strain", "0", 8, 10, 100);
  thick_set_slab1 = labelled(this, slab1, "thick_set_slab1", "slab thickness", "10", 8, 36, 100);
  MaskEdit9 = labelled(this, slab1, "MaskEdit9", "slab normal", "1", 8, 62, 100, 40);
  MaskEdit10 = ui::make<ui::Edit>(this, slab1, "MaskEdit10", 152, 62, 40, 21);
  MaskEdit10->SetText("1");
  MaskEdit11 = ui::make<ui::Edit>(this, slab1, "MaskEdit11", 196, 62, 40, 21);
  MaskEdit11->SetText("0");
  period_set_slab1 = labelled(this, slab1, "period_set_slab1", "periodicity", "100", 8, 88, 100, 40);
  MaskEdit12 = ui::make<ui::Edit>(this, slab1, "MaskEdit12", 152, 88, 40, 21);
  MaskEdit12->SetText("-1");
  MaskEdit14 = ui::make<ui::Edit>(this, slab1, "MaskEdit14", 196, 88, 40, 21);
  MaskEdit14->SetText("-1");
  offset_set_slab1 = labelled(this, slab1, "offset_set_slab1", "offest", "100", 8, 114, 100);

  // dislocation
  bset = labelled(this, TabSheet1, "bset", "b (A)", "2.82", 8, 10, 84);
  thk_d = labelled(this, TabSheet1, "thk_d", "thickness (A)", "200", 8, 36, 84);
  ZDset = labelled(this, TabSheet1, "ZDset", "Zd (A)", "100", 8, 62, 84);
  cores = labelled(this, TabSheet1, "cores", "Core (A)", "0.1", 8, 88, 84);
  // The item index becomes the model type passed to the grid fills: 0 and 1 are the two edge
  // orientations and 2 is screw. With end on, types below 2 take the edge fill.
  bdir = ui::make<ui::RadioGroup>(this, TabSheet1, "bdir", 160, 10, 200, 90);
  bdir->SetCaption("b direction");
  bdir->Items().Add("edge x (uz normal to b)");
  bdir->Items().Add("edge z (uz       along b)");
  bdir->Items().Add("screw");
  bdir->SetItemIndex(0);
  // Button5Click tests these boxes in the order EndOnSet, sufon, INC. The first one checked
  // chooses the dislocation model, and the rest are ignored.
  EndOnSet = check(this, TabSheet1, "EndOnSet", "end on", 160, 110);
  sufon = check(this, TabSheet1, "sufon", "parallel surface relaxation", 160, 132, false, 200);
  INC = check(this, TabSheet1, "INC", "inclined ", 160, 154, false, 80);
  INCA = ui::make<ui::Edit>(this, TabSheet1, "INCA", 244, 152, 50, 21);
  INCA->SetText("10");

  // stacking fault
  Edit4 = labelled(this, TabSheet2, "Edit4", "B", "1", 8, 10);
  angset = labelled(this, TabSheet2, "angset", "Inclination (0  for parallel to beam)", "0", 8, 36, 220);
  tk = ui::make<ui::Edit>(this, TabSheet2, "tk", 8, 62, 60, 21);
  tk->SetText("tk");

  // By domain
  StringGrid1 = ui::make<ui::StringGrid>(this, TabSheet4, "StringGrid1", 8, 8, 470, 200);
  StringGrid1->SetColCount(7);

  // Below the pages.
  dimcel1 = labelled(this, this, "dimcel1", "a", "5.65", 8, 306, 20, 50);
  dimcel2 = labelled(this, this, "dimcel2", "b", "4", 88, 306, 20, 50);
  dimcel3 = labelled(this, this, "dimcel3", "c", "4", 168, 306, 20, 50);
  dim1 = ui::make<ui::Edit>(this, this, "dim1", 28, 332, 50, 21);
  dim1->SetText("100");
  dim2 = ui::make<ui::Edit>(this, this, "dim2", 108, 332, 50, 21);
  dim2->SetText("100");
  dim3 = ui::make<ui::Edit>(this, this, "dim3", 188, 332, 50, 21);
  dim3->SetText("100");
  Edit1 = labelled(this, this, "Edit1", "nu", "Edit1", 260, 306, 20, 50);
  Edit3 = ui::make<ui::Edit>(this, this, "Edit3", 280, 332, 50, 21);
  Edit3->SetText("Edit3");

  Button4 = button(this, this, "Button4", "check", 8, 366);
  Button1 = button(this, this, "Button1", "PLOT zz", 104, 366);
  Button6 = button(this, this, "Button6", "PLOT xx", 200, 366);
  Button5 = button(this, this, "Button5", "create evl", 296, 366);
  Button3 = button(this, this, "Button3", "plot sum z", 8, 398);
  Button12 = button(this, this, "Button12", "delete model", 104, 398);
  Button2 = button(this, this, "Button2", "create evl-grid", 200, 398);
  Button7 = button(this, this, "Button7", "close", 296, 398);
  Button4->OnClick = ui::bind(this, &Tela_win::Button4Click);
  Button1->OnClick = ui::bind(this, &Tela_win::Button1Click);
  Button6->OnClick = ui::bind(this, &Tela_win::Button6Click);
  Button5->OnClick = ui::bind(this, &Tela_win::Button5Click);
  Button3->OnClick = ui::bind(this, &Tela_win::Button3Click);
  Button12->OnClick = ui::bind(this, &Tela_win::Button12Click);
  OnClose = ui::bind(this, &Tela_win::FormClose);

  // Opens on the dislocation page, index 3 in page_index.
  modelli1->SetActivePage(TabSheet1);
}

// Prints the active page's index to standard output, the same number that plot and Button5Click
// switch on.
void Tela_win::Button4Click(ui::Component*) { std::printf("%d\n", modelli1->ActivePageIndex()); }

// Every field a command uses is read, and checked, before the model is touched: a field that is no
// finite number in its range is refused with a message and the grid, the foil and the point list
// keep what they held.
namespace {
constexpr double longest = 1e7;  // A: one millimetre, far beyond any specimen the grid can hold

// A length in Å from 0 to longest. It refuses the field through the shared checker, with that
// checker's message.
bool length(const ui::Control* c, const char* label, double& value) {
  return strain_forms::checked(c, label, 0, longest, value);
}
}  // namespace

bool Tela_win::read_cell(double& step) {
  double a = 0;
  if (!strain_forms::checked(dimcel1, "a", 1e-3, 1e5, a)) return false;  // a step of 0 has no grid
  // With the default a of 5.65 the step is 0.565. It is the same value the header's 0.1 x a
  // describes, and every thin-foil, dislocation and stacking-fault command uses it.
  step = 0.1 * a;
  return true;
}

// Stops at the first bad field and leaves the later entries unset, so callers must not use sizes
// after a false return.
bool Tela_win::read_sizes(int sizes[3]) {
  const ui::Control* fields[3] = {dim1, dim2, dim3};
  const char* labels[3] = {"size 1", "size 2", "size 3"};
  for (int k = 0; k < 3; k++)
    if (!strain_forms::checked(fields[k], labels[k], 1, 2e9, sizes[k])) return false;
  return true;
}

bool Tela_win::set_foil_layers(double& step, double& misfit) {
  double t = 0, well = 0, barrier = 0;
  // Every field is validated before set_layers runs, so a refusal part way through leaves the foil
  // as it was.
  if (!read_cell(step) || !strain_forms::checked(misfit_set, "misfit", 0.1, 10, misfit) ||
      !length(foil_th, "foil_thickness", t) || !length(QW_th, "QW thickness", well) ||
      !length(barr_th, "barrier", barrier))
    return false;
  // The spin edit is tested directly rather than through the checker, so its message is written
  // here.
  if (Nfursel->Value() < 0 || Nfursel->Value() > 100000) {
    ::Application.message_box("n fourier comp must be from 0 to 100000; nothing was changed", "guarda", ui::mbOk);
    return false;
  }
  // Lengths are typed in Å and stored scaled by 0.1. The defaults 100, 50 and 200 become 10, 5 and
  // 20.
  Form1->foil.set_layers(0.1 * t, 0.1 * well, 0.1 * barrier, misfit);
  return true;
}

// The three plane values are packed in order: plane[0] is the slab thickness, plane[1] the period
// and plane[2] the offset. The period alone must be at least 1.
void Tela_win::fill_slab() {
  int sizes[3], plane[3];
  double cells[3], strain = 0;
  const ui::Control* cell_fields[3] = {dimcel1, dimcel2, dimcel3};
  const char* cell_labels[3] = {"a", "b", "c"};
  // The cell edges are the grid's steps: an edge of 0 gives a grid of no size and no displacement.
  for (int k = 0; k < 3; k++)
    if (!strain_forms::checked(cell_fields[k], cell_labels[k], 1e-3, 1e5, cells[k])) return;
  // The planes repeat every period nodes: a period of 0 repeats nothing.
  if (!read_sizes(sizes) || !strain_forms::checked(strain_set_slab1, "strain", -10, 10, strain) ||
      !strain_forms::checked(thick_set_slab1, "slab thickness", -2e9, 2e9, plane[0]) ||
      !strain_forms::checked(period_set_slab1, "periodicity", 1, 2e9, plane[1]) ||
      !strain_forms::checked(offset_set_slab1, "offest", -2e9, 2e9, plane[2]))
    return;
  // The cell edges are validated as doubles and narrowed to float only after every field has
  // passed.
  const float steps[3] = {static_cast<float>(cells[0]), static_cast<float>(cells[1]), static_cast<float>(cells[2])};
  Form1->fe_grid.fill_inclined_planes(sizes, steps, strain, plane);
}

// On the slab page both plot buttons fill the grid and ignore which. Pages other than slab and
// thin foil do nothing.
void Tela_win::plot(int which) {
  const int page = modelli1->ActivePageIndex();
  if (page == page_slab) {
    fill_slab();
    return;
  }
  if (page != page_thin_foil) return;
  double step = 0, m = 0;
  if (!set_foil_layers(step, m)) return;
  dali_im_cl& image = Form1->point_image;
  // A nonzero return from the map fill stops here, so no image is made, named or archived.
  if (Form1->foil.fill_dali_map(image, step, Nfursel->Value(), which) != 0) return;
  image.make_indexed_image(Form1->options().dalirender);
  char name[64];
  // The width 4 pads short values: m = 1 gives "elastic zz (m=   1)".
  std::snprintf(name, sizeof name, which == 0 ? "elastic zz (m=%4.3g)" : "elastic xx (m=%4.3g)", m);
  image.set_name(name);
  Form1->archive.add_image(image);
}

void Tela_win::Button1Click(ui::Component*) { plot(0); }
void Tela_win::Button6Click(ui::Component*) { plot(1); }

void Tela_win::Button5Click(ui::Component*) {
  // The switch takes the page index at click time. The sphere-inclusion and By-domain pages reach
  // default and leave the grid unchanged.
  evl_object& grid = Form1->fe_grid;
  double step = 0;
  switch (modelli1->ActivePageIndex()) {
    case page_slab:
      fill_slab();
      break;
    case page_thin_foil: {
      double m = 0;
      if (!set_foil_layers(step, m)) return;
      // Only the step is passed on; set_foil_layers has already stored the geometry in the foil
      // before this fill.
      Form1->foil.fill_grid(grid, step, Nfursel->Value());
      break;
    }
    case page_dislocation: {
      double b = 0, thickness = 0, depth = 0, core_value = 0;
      int sizes[3];
      if (!read_cell(step) || !read_sizes(sizes) || !strain_forms::checked(bset, "b", -1e4, 1e4, b) ||
          !length(thk_d, "thickness", thickness) || !strain_forms::checked(ZDset, "Zd", -longest, longest, depth) ||
          !strain_forms::checked(cores, "Core", 0, 1e4, core_value))
        return;
      const float core = static_cast<float>(core_value);
      const int type = bdir->ItemIndex();
      // ItemIndex can be -1 when nothing is chosen, so types outside 0 to 2 are refused before the
      // grid changes.
      if (type < 0 || type > 2) {
        ::Application.message_box("choose a b direction: the grid is unchanged", "guarda");
        return;
      }
      // The first grid size, as a float, serves as the width for the dislocation fills other than
      // end on.
      const float width = static_cast<float>(sizes[0]);
      if (EndOnSet->Checked()) {
        if (type < 2)
          grid.fill_end_on_edge(step, b, type, sizes[0], sizes[1], sizes[2]);
        else
          grid.fill_end_on_screw(step, b, type, sizes[0], sizes[1], sizes[2], core_value);
      } else if (sufon->Checked()) {
        // The half-space field holds the distance to the line at the core radius; without one the
        // nodes on the line would get infinite displacements.
        if (!(core > 0)) {
          ::Application.message_box("the core radius must be positive for a dislocation near the surface: the grid is unchanged",
                                    "guarda");
          return;
        }
        grid.fill_dislocation_surface(step, b, type, thickness, depth, width, core);
      } else if (INC->Checked()) {
        double degrees = 0;
        // The angle is read only when this branch is taken, so a bad INCA field blocks only the
        // inclined model.
        if (!strain_forms::checked(INCA, "inclined", -360, 360, degrees)) return;
        // Degrees to radians: the default 10 becomes about 0.1745.
        const double alpha = degrees * std::numbers::pi / 180.0;
        grid.fill_dislocation_inclined(step, b, type, thickness, depth, width, static_cast<float>(sizes[2]), core,
                                       alpha);
      } else {
        grid.fill_dislocation(step, b, type, thickness, depth, width, core);
      }
      break;
    }
    case page_stacking_fault: {
      double b = 0, degrees = 0;
      // b is read from the dislocation page's bset field. The stacking-fault page's own B field
      // (Edit4) is not read here.
      if (!read_cell(step) || !strain_forms::checked(bset, "b", -1e4, 1e4, b) ||
          !strain_forms::checked(angset, "Inclination", -360, 360, degrees))
        return;
      grid.fill_stacking_fault(step, b, degrees);
      break;
    }
    default:
      break;
  }
}

void Tela_win::Button3Click(ui::Component*) {
  dali_im_cl& image = Form1->point_image;
  // A false return from the sum leaves the image unindexed and adds nothing to the archive.
  if (!Form1->fe_grid.sum_along_z(image, 2, 0)) return;
  image.make_indexed_image(Form1->options().dalirender);
  Form1->archive.add_image(image);
}

// Clears the shared grid that both this window and the FE converter fill.
void Tela_win::Button12Click(ui::Component*) { Form1->fe_grid.clear(); }

// Only raises the main window's closed_elastic flag and leaves Action untouched, so the default
// close action applies.
void Tela_win::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_elastic = 1; }
