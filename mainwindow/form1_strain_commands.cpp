// SPDX-License-Identifier: GPL-3.0-or-later
// The Special-menu commands that drive the strain engines without their windows (the point list
// drawn and smoothed, the thin-foil model sampled, the displacement grid filled, reordered and
// integrated), and the File entries that move point lists and displacement grids in and out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/file_patterns.h"
#include "foundation/typed_number.h"
#include "image/axis_units.h"
#include "image/result_geometry.h"
#include "foundation/value_text.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "processing/plane_helpers.h"
#include "strain/windows/form_fields.h"

namespace {

// The last four characters of a file name (all of a shorter one).

}  // namespace

// File rows: "import DALI ", a separator, "import F.E.", "save F.E.".
std::vector<ui::MenuRow> TForm1::strain_file_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"importDALI1", "import DALI ", h(&TForm1::importDALI1Click)},
          {"N2", "-"},
          {"importFE1", "import F.E.", h(&TForm1::importFE1Click)},
          {"saveFE1", "save F.E.", h(&TForm1::saveFE1Click)},
          {"N3", "-"}};
}

// Special rows: DALI, FiniteElements, Analyitic and Spinsim.
std::vector<ui::MenuRow> TForm1::strain_special_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"DALI1", "DALI", {},
           {{"indexedimage1", "indexed_image", h(&TForm1::indexedimage1Click)},
            {"realdimimage1", "realdim_image", h(&TForm1::realdimimage1Click)},
            {"smooth1", "smooth ", h(&TForm1::smooth1Click)}}},
          {"FiniteElements1", "FiniteElements", {},
           {{"sumz1", "sum z", h(&TForm1::sumz1Click)},
            {"calcHW11", "calc HW1", h(&TForm1::calcHW11Click)},
            {"cacHWeuler1", "cac HWeuler", h(&TForm1::cacHWeuler1Click)},
            {"rotxzy1", "rot xzy", h(&TForm1::rotxzy1Click)},
            {"rotxyz1", "rot xyz", h(&TForm1::rotxyz1Click)},
            {"rotyzx1", "rot yzx", h(&TForm1::rotyzx1Click)}}},
          {"Analyitic1", "Analyitic", {},
           {{"createDALI1", "thin foil ->DALI", h(&TForm1::createDALI1Click)},
            {"incplanEVL1", "inc_plan->EVL", h(&TForm1::incplanEVL1Click)}}},
          {"Spinsim1", "Spinsim", h(&TForm1::Spinsim1Click)}};
}

// ---------------------------------------------------------------- File

// File > import DALI : ".ask" values or ".asc" indices into the point list.
void TForm1::importDALI1Click(ui::Component*) {
  if (apriDALI1 == nullptr) {
    apriDALI1 = new ui::OpenDialog(this);
    apriDALI1->SetDefaultExt(".ask");
    apriDALI1->SetFilter("DALI varible output|*.ask|DALI cohordinates|*.asc|all files|*.*");
  }
  if (!apriDALI1->Execute()) return;
  const std::string path = apriDALI1->FileName(), ext = file_ending(path);
  if (ending_is(ext, ".ask"))
    point_image.read_values(path.c_str());
  else if (ending_is(ext, ".asc"))
    point_image.read_indices(path.c_str());
  else
    Application.message_box("cannot read " + path + ": the name must end in .ask or .asc", "guarda", ui::mbOk);
}

// File > import F.E.: a displacement grid from ".evl", ".txt" (with the variable asked) or ".bfe".
void TForm1::importFE1Click(ui::Component*) {
  if (apriFE == nullptr) {
    apriFE = new ui::OpenDialog(this);
    apriFE->SetInitialDir(".");
    apriFE->SetFilter(
        "grid interpolated data [evl]|*.evl|femlab grid txt          [txt]|*.txt|binary file of f.e. grid [bfe]|*.bfe");
  }
  if (!apriFE->Execute()) return;
  const std::string path = apriFE->FileName(), ext = file_ending(path);
  if (ending_is(ext, ".evl")) {
    fe_grid.read_evl(path.c_str());
  } else if (ending_is(ext, ".txt")) {
    beam_question q({{"var (3 -> dom)"}});
    // The quantity number 0 to 6 of the grid's nodes; anything else is refused before the file is read.
    int component = 0;
    if (!q.run([&] { return strain_forms::checked(quest_form->answer1, "var (3 -> dom)", 0, 6, component); })) return;
    fe_grid.read_femlab_txt(path.c_str(), component);
  } else if (ending_is(ext, ".bfe")) {
    fe_grid.read_bfe(path.c_str());
  } else {
    Application.message_box("cannot read " + path + ": the name must end in .evl, .txt or .bfe", "guarda", ui::mbOk);
  }
}

// File > save F.E.: the grid as ".bfe" whatever the name.
void TForm1::saveFE1Click(ui::Component*) {
  if (Savefem == nullptr) {
    Savefem = new ui::SaveDialog(this);
    Savefem->SetTitle("Save");
    Savefem->SetFilter("binary f.e. data [bfe]|*.bfe");
  }
  // An empty grid has nothing to save: said before a file is asked for.
  if (fe_grid.nodes == nullptr || fe_grid.nx < 1 || fe_grid.ny < 1 || fe_grid.nz < 1) {
    ::Application.message_box("the displacement grid is empty: nothing was saved", "guarda", ui::mbOk);
    return;
  }
  if (!Savefem->Execute()) return;
  fe_grid.write_bfe(Savefem->FileName().c_str());
}

// ---------------------------------------------------------------- Special > DALI

// Special > DALI > indexed_image: the point list drawn one pixel per node, filled as the options say.
void TForm1::indexedimage1Click(ui::Component*) {
  if (point_image.indexed_points() <= 0) {
    ::Application.message_box("the point list holds no indexed point: nothing was drawn", "guarda", ui::mbOk);
    return;
  }
  // Coordinates and values read from two files must pair up one by one.
  const size_t pairs = std::min(point_image.index_i.size(), point_image.index_j.size());
  if (pairs != point_image.values.size()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the point list holds %zu coordinate pairs (.asc) and %zu values (.ask): they must be as many; "
                  "nothing was drawn",
                  pairs, point_image.values.size());
    ::Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  point_image.make_indexed_image(options().dalirender);
  archive.add_image(point_image);
  refresh_plot();
}

// Special > DALI > realdim_image: a square of half width 5 around each real position.
void TForm1::realdimimage1Click(ui::Component*) {
  // Without a real size there is nothing to draw: appending would repeat the previous drawing.
  if (point_image.image_nx <= 0 || point_image.image_ny <= 0) {
    ::Application.message_box("the point list has no real size: nothing was drawn", "guarda", ui::mbOk);
    return;
  }
  point_image.make_realdim_image(5, 0);
  archive.add_image(point_image);
  refresh_plot();
}

// Special > DALI > smooth : arg1 convolved with a wrapped gaussian kernel exp(-d^2 / r^2) of arg1's
// own rows and columns (a square kernel of the row count does not fit an oblong image), scaled to
// a sum of 1 so that the smoothed map keeps the values of the map. d is the distance on the image's
// own calibration (the unit of its rows; pixels for an image without one), so that the kernel is
// round on pixels that are not square. A radius that is no positive finite number is refused: 0
// made an image of NaN. A real map gives a real map, calibrated as arg1.
void TForm1::smooth1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  if (a.nx < 1 || a.ny < 1) {
    ::Application.message_box("arg1 holds no image: nothing was smoothed", "guarda", ui::mbOk);
    return;
  }
  // Pixel pitches in the rows' unit; pixels on both axes unless both are calibrated.
  double px = result_geometry::pitch(a, 0), py = result_geometry::pitch(a, 1);
  const bool calibrated = a.size_x != 1.0 && a.size_y != 1.0 && px > 0 && py > 0;
  if (!calibrated) {
    px = py = 1.0;
  } else if (std::strcmp(a.unit_x, a.unit_y) != 0) {
    const double lx = axis_units::length_in_angstrom(a.unit_x), ly = axis_units::length_in_angstrom(a.unit_y);
    if (!(lx > 0 && ly > 0)) {
      const std::string text = std::string("arg1's axes are in ") + a.unit_x + " and " + a.unit_y +
                               ", which are not lengths of one kind: the smoothing radius has no meaning; nothing "
                               "was smoothed";
      ::Application.message_box(text, "guarda", ui::mbOk);
      return;
    }
    py *= ly / lx;
  }
  // Proposed: a tenth of the shorter side of arg1, in the unit the radius is read in.
  const std::string proposal = value_text(0.1 * std::min(a.nx * px, a.ny * py));
  beam_question q({{"smooth radius", proposal.c_str()}});
  double r = 0;
  if (!q.run([&] { return take_number(quest_form->answer1->Text(), real_field("smooth radius", 1e-12, 1e9), r); }))
    return;
  immagini kernel;
  kernel.gauss_pixels(a, 1.0);  // a's shape and calibration; the values follow
  for (int i = 0; i < kernel.nx; i++)
    for (int j = 0; j < kernel.ny; j++) {
      const double di = processing::wrap_offset(i, kernel.nx) * px, dj = processing::wrap_offset(j, kernel.ny) * py;
      kernel.re[i][j] = static_cast<float>(std::exp(-(di * di + dj * dj) / (r * r)));
    }
  kernel.centre[0] = static_cast<float>(a.nx / 2);
  kernel.centre[1] = static_cast<float>(a.ny / 2);
  const double sum = kernel.total();
  if (sum > 0) kernel.scale_inplace_d(1.0 / sum);
  immagini smoothed = immagini::convolve(kernel, a);
  if (smoothed.nx != a.nx || smoothed.ny != a.ny) {
    ::Application.message_box("the smoothing failed: nothing was appended", "guarda", ui::mbOk);
    return;
  }
  immagini result;
  if (a.type == 1)
    result.real_part(smoothed);
  else
    result.assign(smoothed);
  result_geometry::apply(result, a, result_geometry::kind::same);
  result.set_name((std::string("smooth of ") + a.name).c_str());
  archive.add_image(result);
  refresh_plot();
}

// ---------------------------------------------------------------- Special > FiniteElements

// Special > FiniteElements > sum z: component 2 summed along z into the point list.
void TForm1::sumz1Click(ui::Component*) { fe_grid.sum_along_z(point_image, 2, 0); }

// Special > FiniteElements > calc HW1 (Runge-Kutta) and cac HWeuler (Euler): two-beam dark field of
// every column into the point list. A refused image has shown why and left the list as it was.
void TForm1::calcHW11Click(ui::Component*) {
  if (!fe_grid.hw_dark_field(point_image, 1, 1, 1)) std::printf("calc HW1: no image\n");
}
void TForm1::cacHWeuler1Click(ui::Component*) {
  if (!fe_grid.hw_dark_field(point_image, 0, 1, 1)) std::printf("cac HWeuler: no image\n");
}

// Special > FiniteElements > rot xzy, rot xyz, rot yzx: the grid's axes reordered.
void TForm1::rotxzy1Click(ui::Component*) {
  const int order[3] = {0, 2, 1};
  fe_grid.permute_axes(order);
}
void TForm1::rotxyz1Click(ui::Component*) {
  const int order[3] = {0, 1, 2};
  fe_grid.permute_axes(order);
}
void TForm1::rotyzx1Click(ui::Component*) {
  const int order[3] = {1, 2, 0};
  fe_grid.permute_axes(order);
}

// ---------------------------------------------------------------- Special > Analyitic

// Special > Analyitic > thin foil ->DALI: the zz displacement of the thin-foil model (thicknesses in
// nanometres) sampled into the point list. The third answer is shown but not read.
void TForm1::createDALI1Click(ui::Component*) {
  // Proposed: a 5 nm foil holding a 2 nm quantum well (barrier 25 nm, period 27 nm), a model with a
  // strain field to show; a foil of 0 holds no sample.
  beam_question q({{"foil thickness", "5"}, {"QW width", "2"}, {"distance to bondary"}});
  double t = 0, well = 0;
  if (!q.run([&] {
        return take_number(quest_form->answer1->Text(), real_field("foil thickness", 0, 1e6), t) &&
               take_number(quest_form->answer2->Text(), real_field("QW width", 0, 1e6), well);
      }))
    return;
  // A refused sampling (with its message) leaves the model's geometry as it was.
  const double kept[9] = {foil.foil_thickness, foil.qw_width, foil.barrier_width, foil.period, foil.a_barrier,
                          foil.a_qw, foil.coef_a, foil.coef_b, static_cast<double>(foil.n_terms)};
  foil.set_geometry(t, well);
  if (foil.fill_dali_map(point_image, 0.2, 0, 0) != 0) {
    foil.foil_thickness = kept[0];
    foil.qw_width = kept[1];
    foil.barrier_width = kept[2];
    foil.period = kept[3];
    foil.a_barrier = kept[4];
    foil.a_qw = kept[5];
    foil.coef_a = kept[6];
    foil.coef_b = kept[7];
    foil.n_terms = static_cast<int>(kept[8]);
  }
}

// Special > Analyitic > inc_plan->EVL: inclined strained planes in a fresh grid.
void TForm1::incplanEVL1Click(ui::Component*) {
  const int sizes[3] = {800, 400, 5}, plane[3] = {40, 500, 360};
  const float steps[3] = {6.0f, 6.0f, 6.0f};
  fe_grid.fill_inclined_planes(sizes, steps, 0.01, plane);
}
