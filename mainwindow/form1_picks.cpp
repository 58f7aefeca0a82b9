// SPDX-License-Identifier: GPL-3.0-or-later
// Double clicks on the views. Commands that need points of the first view set pick_mode and
// return; each double click then carries out one step of that command here and sets the mode that
// follows. A double click on the second view takes a line profile of arg2.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "image/render_values.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/view_lengths.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/ui/application.h"
#include "profiletools/profchooser.h"

namespace {

// The picture position under the cursor by the one view mapping the drawing and the read-out use,
// so a pick on a centred display lands on the pixel drawn (and read out) there.
view_pick pick_at(const immagini& image, view_point cursor) { return pick_of_view(image, cursor.x, cursor.y); }

}  // namespace

void TForm1::immago1DblClick(ui::Component* Sender) {
  (void)Sender;
  gfx::Canvas* canvas = immago1->Canvas();
  canvas->Pen.Width = 3;
  canvas->Pen.Color = gfx::clBlue;
  immagini& image = archive.get_arg(1);
  const view_pick p = pick_at(image, cursor_pos);
  dbl_pixel = {p.px, p.py};
  switch (pick_mode) {
    case 0:  // line profile: its start
      line_profile.set_start_point(p.fx, p.fy);
      pick_mode = 1;
      break;
    case 1:  // line profile: its end
      pick_mode = -1;
      line_profile.line_profile(image, p.fx, p.fy, options().setwlp);
      redraw_view1();
      hand_profile_to_workbench(line_profile);
      break;
    case 3:  // the STEM run at the point
      stem_at_pick();
      break;
    case 4:  // calibration line: its start
      calib_profile.set_start_point(p.fx, p.fy);
      pick_mode = 5;
      break;
    case 5:  // calibration line: its end, then the known distance
      pick_mode = -1;
      calibrate_along_line(image, p.fx, p.fy);
      break;
    case 15:
    case 16:
    case 17: {  // reference points 0, 1, 2: the stored pixels (x, y) shown under the click, whatever
                // the zoom and centring they were picked at
      const int k = pick_mode - 15;
      if (p.column < 0 || p.row < 0) {
        ::Application.message_box("the point lies off the image: pick it again", "guarda");
        break;
      }
      image.ref_points[k][0] = p.column;
      image.ref_points[k][1] = p.row;
      std::printf("point %d cohhordinates %d %d \n", k, p.column, p.row);
      pick_mode = pick_mode == 17 ? -1 : pick_mode + 1;
      break;
    }
    case 30: {  // the image's centre
      char text[120];
      std::snprintf(text, sizeof text, "Center set at  %f %f", p.fx, p.fy);
      ::Application.message_box(text, "guarda");
      image.centre[0] = static_cast<float>(p.fx);  // x (column) first, as the read-out takes it
      image.centre[1] = static_cast<float>(p.fy);
      pick_mode = -1;
      break;
    }
    case 22:  // catalogue profiles: the start
      line_profile.set_start_point(p.fx, p.fy);
      pick_mode = 23;
      break;
    case 23:  // catalogue profiles: the end, one profile per selected image
      pick_mode = -1;
      catalogue_repeat_profile(p.fx, p.fy, options().setwlp);
      break;
    case 9:  // Fourier calibration: the spot near the click
      fourier_calibration_pick(p.px, p.py);
      break;
    case 20:  // peak read-out
      peak_readout(p.px, p.py);
      break;
    case 6:
    case 7:
    case 8:
    case 12:
    case 13:
    case 19:
    case 25:  // lattice grids and indexing
      maxima_pick(p.px, p.py);
      break;
    case 10:
    case 11:
    case 26:  // delete, add and reorder maxima
      lattice_pick(p.px, p.py);
      break;
    default:  // nothing pending, or a mode whose command has not set up its points
      break;
  }
}

void TForm1::immago2DblClick(ui::Component* Sender) {
  (void)Sender;
  immagini& image = archive.get_arg(2);
  const view_pick p = pick_at(image, cursor_pos);
  if (pick_mode == 0) {
    line_profile.set_start_point(p.fx, p.fy);
    pick_mode = 1;
  } else if (pick_mode == 1) {
    pick_mode = -1;
    line_profile.line_profile(image, p.fx, p.fy, options().setwlp);
    redraw_view1();
    hand_profile_to_workbench(line_profile);
  }
}

// Calibration from a line of known length: the line's length in pixels and the distance asked give
// the image's extents.
void TForm1::calibrate_along_line(immagini& image, double fx, double fy) {
  calib_profile.line_profile(image, fx, fy, 2);
  redraw_view1();
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("Calibrated distance in A");
  quest_form->question2->SetCaption("Energy (for angle calib) ");
  char energy_text[40];
  std::snprintf(energy_text, sizeof energy_text, "%g", param_table.get(18));
  quest_form->answer2->SetText(energy_text);
  quest_form->show_check(0, "um");
  quest_form->show_check(2, "angle (mrad)");
  if (quest_form->ShowModal() != ui::mrOk) return;
  int checks[5] = {};
  quest_form->get_checks(checks);
  const bool micrometres = checks[0] == 1, angle = checks[2] == 1;
  // The distance and, for an angle, the energy go through the finite reader; anything that gives
  // no positive, finite pixel size leaves the earlier calibration as it was.
  double d = 0, energy = 0;
  if (!take_number(quest_form->answer1->Text(), real_field("Calibrated distance in A", DBL_MIN, FLT_MAX), d))
    return;
  if (micrometres) {
    d = d * 10000;
  } else if (angle) {
    if (!take_number(quest_form->answer2->Text(), real_field("Energy (for angle calib)", DBL_MIN, FLT_MAX),
                     energy))
      return;
    double lambda = 0;
    if (!beam_wavelength(energy, "calibration by angle", lambda)) return;
    d = d / (lambda * 1000);
  }
  // The distance is that of the line's two ends, in pixels of the image (the profile's point count
  // is that length cut to an integer). A line shorter than one pixel gives no measure.
  double start[2], end[2];
  int width = 0;
  calib_profile.get_line(start, end, width);
  const double n = std::hypot(end[0] - start[0], end[1] - start[1]);
  if (!(n >= 1)) {
    ::Application.message_box("the calibration line is shorter than one pixel", "guarda");
    return;
  }
  const double extent_x = image.nx / n * d, extent_y = d * image.ny / n;
  if (!(extent_x < FLT_MAX && extent_y < FLT_MAX && static_cast<float>(extent_x) > 0 &&
        static_cast<float>(extent_y) > 0)) {
    ::Application.message_box("the calibrated distance gives no finite pixel size: the calibration is unchanged",
                              "guarda");
    return;
  }
  image.size_x = extent_x;
  image.size_y = extent_y;
  // The extents are in A (an angle gives 1/A): the units say so, whatever they were before.
  const char* unit = angle ? "1/A" : "A";
  std::strcpy(image.unit_x, unit);
  std::strcpy(image.unit_y, unit);
  // A camera picture of a diffraction pattern is no transform kept in its natural order: its
  // angles are read from the direct beam, at the middle pixel unless a centre was picked. The
  // middle a transform records would read it from stored pixel 0.
  const bool middle = image.centre[0] == static_cast<float>(image.ny / 2 + 0.5) &&
                      image.centre[1] == static_cast<float>(image.nx / 2 + 0.5);
  const bool unset = image.centre[0] == 0.0f && image.centre[1] == 0.0f;
  if (angle && image.centred != 1 && (middle || unset)) {
    image.centre[0] = static_cast<float>(image.ny / 2);
    image.centre[1] = static_cast<float>(image.nx / 2);
  }
}
