// SPDX-License-Identifier: GPL-3.0-or-later
// Maxima commands of the main window: Tools > Maxima > position (search, edits, the maxima file),
// calc var, var to DALI and create mask; the Tools > Mask commands on binary images and particles;
// ToolButton1; the double-click actions that delete, add and reorder maxima; Windows > max analysis.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/particle_list.h"
#include "analysis/windows/analysis_win.h"
#include "image/operand_check.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/render_values.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/tool_window.h"
#include "platform/ui/application.h"

namespace {

void warn(const char* text) { ::Application.message_box(text, "guarda"); }

}  // namespace

// ---------------------------------------------------------------- menus

std::vector<ui::MenuRow> TForm1::lattice_maxima_rows() {
  return {
      {"position1",
       "position",
       {},
       {
           {"Search1", "Search", ui::bind(this, &TForm1::Search1Click)},
           {"delete2", "Clear", ui::bind(this, &TForm1::delete2Click)},
           {"delsinglemax1", "del. single max", ui::bind(this, &TForm1::delsinglemax1Click)},
           {"delmaxinregion1", "del max in region", ui::bind(this, &TForm1::delmaxinregion1Click)},
           {"addsinglemax1", "add single max", ui::bind(this, &TForm1::addsinglemax1Click)},
           {"load2", "load", ui::bind(this, &TForm1::load2Click)},
           {"save3", "save", ui::bind(this, &TForm1::save3Click)},
       }},
      {"calcvar1",
       "calc var",
       {},
       {
           {"fitmaxval1", "fitting", ui::bind(this, &TForm1::fitmaxval1Click)},
           {"localdist11", "local dist 1", ui::bind(this, &TForm1::localdist11Click)},
           {"interspace2", "interspace", ui::bind(this, &TForm1::interspace2Click)},
       }},
      {"varDALI1",
       "var to DALI",
       {},
       {
           {"variableDALI1", "max val", ui::bind(this, &TForm1::variableDALI1Click)},
           {"fitmaxval2", "fit max val", ui::bind(this, &TForm1::fitmaxval2Click)},
           {"fitpos1", "fit pos", ui::bind(this, &TForm1::fitpos1Click)},
           {"localdist1", "local dist1", ui::bind(this, &TForm1::localdist1Click)},
           {"localdist21", "local dist 2", ui::bind(this, &TForm1::localdist21Click)},
           {"interspace1", "interspace", ui::bind(this, &TForm1::interspace1Click)},
       }},
      {"createmask1", "create mask", ui::bind(this, &TForm1::createmask1Click)},
  };
}

std::vector<ui::MenuRow> TForm1::mask_menu_rows() {
  return {{"Mask1",
           "Mask",
           {},
           {
               {"Erodedilate1",
                "Erode/dilate",
                {},
                {
                    {"Erode1", "Erode", operations::with_neighbours(this, archive, &TForm1::Erode1Click)},
                    {"Dilate1", "Dilate", operations::with_neighbours(this, archive, &TForm1::Dilate1Click)},
                    {"multierode1", "MultiErode", operations::with_neighbours(this, archive, &TForm1::multierode1Click)},
                    {"MultiDilate1", "MultiDilate", operations::with_neighbours(this, archive, &TForm1::MultiDilate1Click)},
                }},
               {"Fill1", "Fill rect", ui::bind(this, &TForm1::Fill1Click)},
               {"Inverse1", "Inverse", ui::bind(this, &TForm1::Inverse1Click)},
               {"findparticles1", "Find particles", ui::bind(this, &TForm1::findparticles1Click)},
               {"maskedaverage1", "Masked average", ui::bind(this, &TForm1::maskedaverage1Click)},
               {"Circularmask1", "Circular mask", ui::bind(this, &TForm1::Circularmask1Click)},
               {"Rectmask1", "Rect mask", ui::bind(this, &TForm1::Rectmask1Click)},
           }}};
}

// ---------------------------------------------------------------- position

namespace {
// The proposed minimal distance between maxima: 1.9 A in pixels of operand 1 (whole A when
// `whole`); on an image without a calibration (extents 1 x 1, pixel units) 1.9 pixels, as a length
// in A would make hundreds of pixels of them.
double default_min_distance(const immagini& op1, bool whole) {
  if (op1.in_pixel_units()) return 1.9;
  return whole ? op1.length_to_pixel(1.9, 2) : op1.length_to_pixel_f(1.9, 2);
}
}  // namespace

// The search with the settings of the dialog or of the tool button's right click.
void TForm1::search_maxima(double min_distance, int radius, float threshold) {
  max_list& maxima = max_lists[0];
  immagini& op1 = archive.get_arg(1);
  maxima.search(op1, radius, threshold);
  maxima.min_distance = static_cast<float>(min_distance);
  maxima.merge_close(min_distance);
  maxima.draw_maxima(op1);
  redraw_arg1();
}

void TForm1::Search1Click(ui::Component* Sender) {
  (void)Sender;
  const immagini& op1 = archive.get_arg(1);
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("minimal distance");
  // Every digit of the default: the distance is read as a float, so its float is shown exactly.
  quest_form->answer1->SetText(value_text(static_cast<float>(default_min_distance(op1, false))));
  quest_form->question2->SetCaption("search radius");
  quest_form->answer2->SetText("1");
  quest_form->question3->SetCaption("min allowed intensity");
  quest_form->answer3->SetText("0");
  quest_form->question3->SetVisible(true);
  quest_form->answer3->SetVisible(true);
  if (quest_form->ShowModal() != ui::mrOk) return;
  // The distance also sizes the marks drawn on the image: beyond the image it means nothing.
  const int largest = std::max(op1.nx, op1.ny);
  float d = 0, t = 0;
  int r = 0;
  if (!take_number(quest_form->answer1->Text(), float_field("minimal distance", 0, largest), d) ||
      !take_number(quest_form->answer2->Text(), integer_field("search radius", 0, 10000), r) ||
      !take_number(quest_form->answer3->Text(), float_field("min allowed intensity"), t))
    return;
  search_maxima(d, r, t);
}

void TForm1::delete2Click(ui::Component* Sender) {
  (void)Sender;
  immagini& op1 = archive.get_arg(1);
  max_lists[0].clear();
  op1.clear_flag(1);
  op1.clear_flag(2);
  redraw_arg1();
}

void TForm1::delsinglemax1Click(ui::Component* Sender) {
  (void)Sender;
  pick_mode = 10;
}

void TForm1::delmaxinregion1Click(ui::Component* Sender) {
  (void)Sender;
  immagini& op1 = archive.get_arg(1);
  const image_rect& r = op1.roi();
  max_lists[0].remove_in_rect(r.left, r.top, r.right, r.bottom);
  max_lists[0].draw_maxima(op1);
  redraw_arg1();
}

void TForm1::addsinglemax1Click(ui::Component* Sender) {
  (void)Sender;
  pick_mode = 11;
}

void TForm1::load2Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].load("max.max", archive.get_arg(1));
  redraw_arg1();
}

void TForm1::save3Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].save("max.max");
}

// ToolButton1: Shift clears, the left button searches with the dialog, the right one without.
void TForm1::ToolButton1Click(ui::Component* Sender) { (void)Sender; }

void TForm1::ToolButton1MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)X;
  (void)Y;
  if (Shift.Contains(ui::ssShift)) {
    delete2Click(Sender);
    return;
  }
  if (Button == ui::mbLeft) {
    Search1Click(Sender);
  } else if (Button == ui::mbRight) {
    // The length is taken in whole units here, so 1.9 counts as 1.
    const double d = default_min_distance(archive.get_arg(1), true);
    search_maxima(d, 1, 0.0f);
  }
}

void TForm1::wire_lattice_controls() {
  ui::ToolButton* b = tool_buttons[1];
  if (b == nullptr) return;
  b->SetImageIndex(23);
  b->OnClick = ui::bind(this, &TForm1::ToolButton1Click);
  b->OnMouseUp = ui::bind(this, &TForm1::ToolButton1MouseUp);
  b->SetEnabled(true);
}

// ---------------------------------------------------------------- picks

// (px, py): the picture pixel double clicked, column and row; the maxima are found where the
// picture shows them and added at the stored pixel drawn there.
bool TForm1::lattice_pick(int px, int py) {
  max_list& maxima = max_lists[0];
  immagini& op1 = archive.get_arg(1);
  switch (pick_mode) {
    case 10: {  // stays armed: every double click removes one more maximum
      if (maxima.get_count() == 0) return true;
      // Only a maximum within reach of the click (100 pixels) is removed; a click far from all of
      // them removes nothing.
      const int k = maxima.nearest_shown(op1, py, px, -1);
      if (k < 0) {
        std::printf("no maximum within 100 pixels of %d %d: nothing removed\n", py, px);
        return true;
      }
      maxima.remove(k);
      maxima.draw_maxima(op1);
      redraw_arg1();
      return true;
    }
    case 11: {
      if (px < 0 || py < 0 || px >= op1.ny || py >= op1.nx) {
        ::Application.message_box("the double click is outside the image: no maximum was added", "guarda");
        return true;
      }
      const bool centred = op1.centred == 1;
      const int row = picture_to_stored(py, op1.nx, centred), column = picture_to_stored(px, op1.ny, centred);
      maxima.add(row, column, op1.modulus_at(row, column));
      maxima.draw_maxima(op1);
      redraw_arg1();
      return true;
    }
    case 26:
      pick_mode = -1;
      if (maxima.get_count() == 0) return true;
      maxima.reorder(maxima.nearest_shown(op1, py, px));
      maxima.draw_maxima(op1);
      maxima.draw_links(op1);
      redraw_arg1();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- calc var, var to DALI, mask

void TForm1::fitmaxval1Click(ui::Component* Sender) {
  (void)Sender;
  if (max_lists[0].fit_positions(archive.get_arg(1), options().ertyp) != 0) return;
  redraw_arg1();
}

void TForm1::localdist11Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].local_distance(0);
  max_lists[0].local_distance(1);
}

void TForm1::interspace2Click(ui::Component* Sender) {
  (void)Sender;
  if (max_lists[0].interspace(archive.get_arg(1)) < 0) warn("wrong image error");
}

void TForm1::variableDALI1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 0);
}

void TForm1::fitmaxval2Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 3);
}

void TForm1::fitpos1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 1);
}

void TForm1::localdist1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 4);
}

void TForm1::localdist21Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 5);
}

void TForm1::interspace1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].to_dali_indexed(point_image, 6);
}

void TForm1::createmask1Click(ui::Component* Sender) {
  (void)Sender;
  // A mask with no disc on the image is all zero: the maxima must have been found on this image.
  const immagini& op1 = archive.get_arg(1);
  bool on_image = false;
  for (int i = 0; i < max_lists[0].get_count() && !on_image; i++) {
    int r = 0, c = 0;
    max_lists[0].at(i).pixel(r, c);
    on_image = r > -3 && c > -3 && r < op1.nx + 3 && c < op1.ny + 3;
  }
  if (!on_image) {
    warn(max_lists[0].get_count() == 0
             ? "create mask: the list of maxima is empty: find the maxima of arg1 first; nothing done"
             : "create mask: no maximum of the list lies on arg1: find the maxima of arg1 first; nothing done");
    return;
  }
  immagini mask(op1);
  max_lists[0].paint_mask(mask, 3.0f);
  archive.add_image(mask);
}

// ---------------------------------------------------------------- Tools > Mask

void TForm1::erode_or_dilate(int foreground, int times) {
  // Erosion and dilation work on a mask: 1 on the object, 0 elsewhere. Any other value would be
  // taken as background, and a grey image would come out all 0 or all 1.
  const immagini& op1 = archive.get_arg(1);
  const bool complex_mask = op1.type == 2 && op1.im != nullptr;
  bool binary = !complex_mask;
  for (int i = 0; i < op1.nx && binary; i++)
    for (int j = 0; j < op1.ny && binary; j++) binary = op1.re[i][j] == 0.0f || op1.re[i][j] == 1.0f;
  if (!binary) {
    warn(complex_mask ? "Erode/dilate: arg1 is complex: it must be a mask of 0 and 1; nothing done"
                      : "Erode/dilate: arg1 is not a mask: it holds values other than 0 and 1 (binarize it first); "
                        "nothing done");
    return;
  }
  immagini result(op1);
  for (int n = 0; n < times; n++) result.erode_dilate(result, 2, foreground);
  archive.add_image(result);
}

void TForm1::Erode1Click(ui::Component* Sender) {
  (void)Sender;
  erode_or_dilate(1, 1);
}

void TForm1::Dilate1Click(ui::Component* Sender) {
  (void)Sender;
  erode_or_dilate(0, 1);
}

namespace {

// Asks how many steps of erosion or dilation to take: a whole number from 0 to the image's longer
// side (after that nothing is left to change: more only keep the window busy). -1 after a message
// or Cancel.
int asked_steps(const immagini& op1, const char* caption) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption(caption);
  if (quest_form->ShowModal() != ui::mrOk) return -1;
  int n = -1;
  if (!take_number(quest_form->answer1->Text(), integer_field(caption, 0, std::max(op1.nx, op1.ny)), n))
    return -1;
  return n;
}

}  // namespace

void TForm1::multierode1Click(ui::Component* Sender) {
  (void)Sender;
  const int n = asked_steps(archive.get_arg(1), "N erosions");
  if (n >= 0) erode_or_dilate(1, n);
}

void TForm1::MultiDilate1Click(ui::Component* Sender) {
  (void)Sender;
  const int n = asked_steps(archive.get_arg(1), "N dilations");
  if (n >= 0) erode_or_dilate(0, n);
}

// A filled copy goes to the archive on Ok with a number; Cancel, or a value refused with its
// message, adds nothing (an unfilled copy would pass for the result).
void TForm1::Fill1Click(ui::Component* Sender) {
  (void)Sender;
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("value inside");
  quest_form->answer1->SetText("1");
  if (quest_form->ShowModal() != ui::mrOk) return;
  float v = 0;
  if (!take_number(quest_form->answer1->Text(), float_field("value inside"), v)) return;
  immagini result(archive.get_arg(1));
  result.fill_roi(v);
  archive.add_image(result);
}

void TForm1::Inverse1Click(ui::Component* Sender) {
  (void)Sender;
  // A mask marks its pixels with 1; an image with none would invert to 1 everywhere.
  const immagini& mask = archive.get_arg(1);
  if (!operand_real(mask, "arg1", "Inverse", "a real mask of 0 and 1")) return;
  bool marked = false;
  for (int i = 0; i < mask.nx && !marked; i++)
    for (int j = 0; j < mask.ny && !marked; j++) marked = mask.re[i][j] == 1.0f;
  if (!marked) {
    char text[200];
    std::snprintf(text, sizeof text, "Inverse: %.60s has no pixel at 1, so it is no mask: nothing added", mask.name);
    ::Application.message_box(text, "guarda", ui::mbOk);
    return;
  }
  immagini result;
  result.invert_mask(archive.get_arg(1));
  archive.add_image(result);
}

void TForm1::findparticles1Click(ui::Component* Sender) {
  (void)Sender;
  if (!archive.has_arg(2)) {
    warn("Arg 2 should be set as the binar image");
    return;
  }
  // Every pixel of the mask needs its intensity: a mask larger than the image would lose particles.
  // The particles are measured on real values, pixel for pixel on one grid: a complex operand or
  // one over other pixels is refused.
  if (!operands_agree(archive.get_arg(2), "the mask (arg 2)", archive.get_arg(1), "the intensity (arg 1)",
                      agree_size | agree_real | agree_calibration) ||
      !operand_finite(archive.get_arg(1), "the intensity (arg 1)", "Find particles"))
    return;
  particle_list found;
  found.find(archive.get_arg(2), archive.get_arg(1));
  const char* names[3] = {"area", "area scaled", "volume"};
  for (int k = 1; k <= 3; k++) {
    profili histogram;
    found.histogram(k, histogram);
    histogram.set_name(names[k - 1]);
    profiles.add(histogram);
  }
  found.clear();
}

void TForm1::maskedaverage1Click(ui::Component* Sender) {
  (void)Sender;
  if (!archive.has_arg(2)) {
    ::Application.message_box("Masked average: choose the mask as arg2 first", "guarda", ui::mbOk);
    return;
  }
  // The mask selects pixels of the image on one grid: a mask of another size or over other pixels,
  // or a complex mask, is refused. A complex image averages to a complex value (both planes printed).
  if (!operands_agree(archive.get_arg(2), "the mask (arg 2)", archive.get_arg(1), "the image (arg 1)",
                      agree_size | agree_calibration))
    return;
  if (!operand_real(archive.get_arg(2), "the mask (arg 2)", "Masked average", "a real mask of 0 and 1")) return;
  if (!operand_finite(archive.get_arg(1), "the image (arg 1)", "Masked average")) return;
  if (archive.get_arg(1).masked_roi_average(archive.get_arg(2)) != 0)
    ::Application.message_box("Masked average: the mask (arg2) is 0 on every pixel of the selected region", "guarda",
                              ui::mbOk);
}

// The half width of the region of interest (the whole image when none is drawn), as a length, is
// the radius (kept as the mask's radius in pixels); the mask is centred on the image's middle.
void TForm1::centred_mask(bool circle) {
  const immagini& op1 = archive.get_arg(1);
  const image_rect region = op1.roi_pixels();
  const float r = op1.pixel_to_length(static_cast<int>(0.5 * (region.right - region.left)), 2, 0);
  // The middle pixel (nx/2, ny/2) goes to (0, 0), where the mask is drawn, and back afterwards.
  immagini a;
  a.unswap_quadrants(op1);
  const int centre[2] = {0, 0};
  if (circle)
    a.mask_circle(centre, r, 1);
  else
    a.mask_square(centre, r, 1);
  immagini b;
  b.swap_quadrants(a);
  archive.add_image(b);
}

void TForm1::Circularmask1Click(ui::Component* Sender) {
  (void)Sender;
  centred_mask(true);
}

void TForm1::Rectmask1Click(ui::Component* Sender) {
  (void)Sender;
  centred_mask(false);
}

// ---------------------------------------------------------------- Windows > max analysis

void TForm1::maxanalysis1Click(ui::Component* Sender) {
  (void)Sender;
  open_tool_window(analysis_win, closed_analysis);
}
