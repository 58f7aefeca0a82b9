// SPDX-License-Identifier: GPL-3.0-or-later
// The two views of the main window: the value read-out under the pointer, region drags, the Ctrl
// drags that refit or realign arg1 in place, zoom and scrolling, the thumbnail strips with their
// paging buttons and popup menu, the read-out units, the keys and the window's resizing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <numbers>

#include "foundation/number_utils.h"
#include "foundation/value_text.h"
#include "foundation/beam_energy.h"
#include "foundation/slice_numerics.h"
#include "image/render.h"
#include "image/render_values.h"
#include "image/view_region.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/view_lengths.h"
#include "mainwindow/quest_form.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/ui/application.h"

namespace {

// The zoom factors of selzoom's items, in item order.
constexpr double zoom_factors[] = {1, 2, 4, 0.5, 0.25, 0.125, 8, 0.0625};
// Largest zoomed picture side.
constexpr double zoom_limit = 5000;
// Designed client size; what the window grows beyond it goes to the first view.
constexpr int design_width = 1180;
constexpr int design_height = 612;

double zoom_of(const immagini& image) { return image.zoom == 0.0 ? 1.0 : image.zoom; }

// Pixel and physical lengths under a view position of an image (lengths relative to its centre).
struct pixel_at {
  int px = 0, py = 0;
  double lx = 0, ly = 0;
};

bool reciprocal_units(const char* unit) { return std::strncmp(unit, "1/", 2) == 0; }

pixel_at locate(const immagini& image, view_point position) {
  const view_pick pick = pick_of_view(image, position.x, position.y);
  pixel_at p;
  p.px = pick.px;
  p.py = pick.py;
  const view_lengths l = picture_lengths(image, p.px, p.py);
  p.lx = l.lx;
  p.ly = l.ly;
  return p;
}

// The unit of the inverse of a length in `unit`: "1/A" for "A", "A" for "1/A".
std::string inverse_unit(const char* unit) {
  if (reciprocal_units(unit)) return unit + 2;
  return std::string("1/") + unit;
}

// The read-out text of a view position, or "" in the maxima mode (which reads the maxima list).
// The pixel and lengths as the read-out names them: x across the screen (the column), y down it,
// unless the image's x runs over its rows (T32 files, the simulation suite's results), where the
// specimen's x is the row and its y the column.
pixel_at specimen_axes(const immagini& image, pixel_at p) {
  if (image.x_along_rows != 1) return p;
  std::swap(p.px, p.py);
  std::swap(p.lx, p.ly);
  return p;
}

std::string readout_text(immagini& image, view_point position, bool centred_value, int mode, bool baseline) {
  const pixel_at p = specimen_axes(image, locate(image, position));
  float v = centred_value ? image.display_value_at_centred(position.y, position.x)
                          : image.display_value_at(position.y, position.x);
  char mark = ' ';
  if (baseline) {
    v -= image.get_background();
    mark = 'b';
  }
  char text[200];
  if (mode == 0) {
    std::snprintf(text, sizeof text, "x=%d y=%d val=%g %c", p.px, p.py, v, mark);
    return text;
  }
  if (mode == 2) return "";
  if (std::fabs(image.size_x) <= 1e-10 || std::fabs(image.size_y) <= 1e-10) {
    std::snprintf(text, sizeof text, "no calibration val=%g %c", v, mark);
    return text;
  }
  if (mode == 1) {
    // Each length with its own axis's unit (unit_x the rows', unit_y the columns'): x is the column
    // unless the image's x runs over its rows.
    const bool rows_first = image.x_along_rows == 1;
    std::snprintf(text, sizeof text, "x=%4.3g %s  y=%4.3g %s  val=%g %c", p.lx, rows_first ? image.unit_x : image.unit_y,
                  p.ly, rows_first ? image.unit_y : image.unit_x, v, mark);
    return text;
  }
  const double r = std::sqrt(p.lx * p.lx + p.ly * p.ly);
  const double theta = p.lx == 0 && p.ly == 0 ? 0.0 : std::atan2(p.ly, p.lx) * (180 / std::numbers::pi);
  if (mode == 3) {
    std::snprintf(text, sizeof text, "r=%4.3g %s teta=%4.3g\xC2\xB0 val=%g %c", r, image.unit_x, theta, v, mark);
    return text;
  }
  if (r == 0) {
    std::snprintf(text, sizeof text, "1/r undefined at r=0 val=%g %c", v, mark);
    return text;
  }
  std::snprintf(text, sizeof text, "1/r=%4.3g %s teta=%4.3g\xC2\xB0 val=%g %c", 1 / r,
                inverse_unit(image.unit_x).c_str(), theta, v, mark);
  return text;
}

// A view position kept on the zoomed picture of the image (a drag may leave the view). The bound is
// the picture's end rounded up, so that at a zoom below 1 a drag past the edge of an image of odd
// size still takes its last column or row in (the region is cut to the image afterwards).
view_point clip_to_picture(const immagini& image, view_point position) {
  const double z = zoom_of(image);
  const int W = static_cast<int>(std::ceil(image.ny * z)), H = static_cast<int>(std::ceil(image.nx * z));
  return {std::clamp(position.x, 0, std::max(W, 0)), std::clamp(position.y, 0, std::max(H, 0))};
}

// The rectangle between two corners, whichever way the drag went.
image_rect drag_rect(view_point a, view_point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

view_pick pick_of_view(const immagini& image, int vx, int vy) {
  const double z = zoom_of(image);
  const bool centred = image.centred == 1;
  view_pick p;
  p.fx = view_to_picture_f(vx, image.ny, z, centred);
  p.fy = view_to_picture_f(vy, image.nx, z, centred);
  p.px = static_cast<int>(std::floor(p.fx));
  p.py = static_cast<int>(std::floor(p.fy));
  if (p.px >= 0 && p.px < image.ny && p.py >= 0 && p.py < image.nx) {
    p.column = picture_to_stored(p.px, image.ny, centred);
    p.row = picture_to_stored(p.py, image.nx, centred);
  }
  return p;
}

namespace {

// A transform in reciprocal units kept in its natural order and shown so: the middle it records
// (see readout_origin) names the zero frequency at stored pixel 0, and stored index s holds
// frequency s or s - n, whichever is nearer zero (numpy.fft.fftfreq).
bool natural_order_transform(const immagini& image) {
  const bool middle = image.centre[0] == static_cast<float>(image.ny / 2 + 0.5) &&
                      image.centre[1] == static_cast<float>(image.nx / 2 + 0.5);
  return middle && image.centred != 1 && (reciprocal_units(image.unit_x) || reciprocal_units(image.unit_y)) &&
         image.nx > 0 && image.ny > 0;
}

// The signed frequency index of picture position p along an axis of n samples in natural order; a
// fraction of a pixel adds its fraction of a step.
double natural_frequency(double p, int n) {
  const double whole = std::floor(p);
  int stored = static_cast<int>(whole) % n;
  if (stored < 0) stored += n;
  return centered_index(n, stored) + (p - whole);
}

}  // namespace

double readout_origin(const immagini& image, int axis) {
  const int n = axis == 0 ? image.ny : image.nx;
  const float c = image.centre[axis];
  const bool centred = image.centred == 1;
  const bool unset = image.centre[0] == 0.0f && image.centre[1] == 0.0f;
  // The middle that a transform records ((columns/2 + 0.5, rows/2 + 0.5)) names its zero frequency:
  // the middle pixel of a centred display, stored pixel 0 of a transform shown as stored (read as
  // signed frequencies by picture_lengths); on an image in lengths it names the middle pixel.
  const bool middle = image.centre[0] == static_cast<float>(image.ny / 2 + 0.5) &&
                      image.centre[1] == static_cast<float>(image.nx / 2 + 0.5);
  if (middle) {
    if (!centred && (reciprocal_units(image.unit_x) || reciprocal_units(image.unit_y))) return 0.0;
    return n / 2;
  }
  // No centre on a centred display: stored pixel 0, drawn in the middle.
  if (unset && centred) return n / 2;
  return c;
}

view_lengths picture_lengths(const immagini& image, double x, double y) {
  // From the image's own centre, x (the column) first, in double precision, so that the centre
  // itself reads 0 rather than a single-precision remainder. (x, y) and the centre are positions of
  // the picture as drawn, as the centre pick sets it.
  view_lengths l;
  if (natural_order_transform(image)) {
    l.lx = natural_frequency(x, image.ny) * image.pixel_size(1);
    l.ly = natural_frequency(y, image.nx) * image.pixel_size(0);
    return l;
  }
  l.lx = (x - readout_origin(image, 0)) * image.pixel_size(1);
  l.ly = (y - readout_origin(image, 1)) * image.pixel_size(0);
  return l;
}

// ---------------------------------------------------------------- wiring

void TForm1::wire_view_controls() {
  immago1->OnMouseMove = ui::bind(this, &TForm1::immago1MouseMove);
  immago1->OnMouseDown = ui::bind(this, &TForm1::immago1MouseDown);
  immago1->OnMouseUp = ui::bind(this, &TForm1::immago1MouseUp);
  immago1->OnDblClick = ui::bind(this, &TForm1::immago1DblClick);
  immago2->OnMouseMove = ui::bind(this, &TForm1::immago2MouseMove);
  immago2->OnMouseDown = ui::bind(this, &TForm1::immago2MouseDown);
  immago2->OnMouseUp = ui::bind(this, &TForm1::immago2MouseUp);
  immago2->OnDblClick = ui::bind(this, &TForm1::immago2DblClick);
  scrollax->OnChange = ui::bind(this, &TForm1::scrollaxChange);
  scrollay->OnChange = ui::bind(this, &TForm1::scrollayChange);
  scrollax2->OnChange = ui::bind(this, &TForm1::scrollax2Change);
  scrollay2->OnChange = ui::bind(this, &TForm1::scrollay2Change);
  // A pick from the list fires OnChange (no OnSelect is set), so one handler serves both.
  selzoom->OnChange = ui::bind(this, &TForm1::selzoomChange);
  archive.view_shown = [this](int view) { view_in_step(view); };
  for (int s = 0; s < 6; s++) {
    arc[s]->OnDblClick = [this, s](ui::Component*) { thumbnail_dbl_click(s, 1); };
    farc[s]->OnDblClick = [this, s](ui::Component*) { thumbnail_dbl_click(s, 2); };
  }
  Button1->OnClick = ui::bind(this, &TForm1::Button1Click);
  Button3->OnClick = ui::bind(this, &TForm1::Button3Click);
  Button6->OnClick = ui::bind(this, &TForm1::Button6Click);
  Button2->OnClick = ui::bind(this, &TForm1::Button2Click);
  Button4->OnClick = ui::bind(this, &TForm1::Button4Click);
  Button5->OnClick = ui::bind(this, &TForm1::Button5Click);
  menuarc->add_rows({
      {"setasarg11", "set as arg1", ui::bind(this, &TForm1::setasarg11Click)},
      {"setasarg21", "set as arg2", ui::bind(this, &TForm1::setasarg21Click)},
      {"setasarg31", "set as arg3", ui::bind(this, &TForm1::setasarg31Click)},
      {"delete1", "delete", ui::bind(this, &TForm1::delete1Click)},
      {"clearline1", "clearall", ui::bind(this, &TForm1::clearline1Click)},
      {"rename1", "rename", ui::bind(this, &TForm1::rename1Click)},
      {"setasGPAimage1", "set as GPA image", ui::bind(this, &TForm1::setasGPAimage1Click)},
  });
  Popup_units->add_rows({
      {"pixels1", "pixels", ui::bind(this, &TForm1::pixels1Click)},
      {"xyrealdim1", "x-y (A)", ui::bind(this, &TForm1::xyrealdim1Click)},
      {"maxima2", "maxima", ui::bind(this, &TForm1::maxima2Click)},
      {"zangA1", "r-teta", ui::bind(this, &TForm1::zangA1Click)},
      {"N1rteta1", "1/r teta", ui::bind(this, &TForm1::N1rteta1Click)},
  });
  StatusBar1->OnClick = ui::bind(this, &TForm1::StatusBar1Click);
  OnKeyPress = ui::bind(this, &TForm1::FormKeyPress);
  OnKeyDown = ui::bind(this, &TForm1::FormKeyDown);
  OnKeyUp = ui::bind(this, &TForm1::FormKeyUp);
  Button7->OnKeyPress = ui::bind(this, &TForm1::Button7KeyPress);
  OnResize = ui::bind(this, &TForm1::FormResize);
}

int TForm1::view_width() const { return Bevel1->Width() - 25; }
int TForm1::view_height() const { return Bevel1->Height() - 25; }

// ---------------------------------------------------------------- first view

void TForm1::immago1MouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  (void)Shift;
  cursor_pos = {X + view1_origin.x, Y + view1_origin.y};
  if (archive.count() < 2) return;
  immagini& image = archive.get_arg(1);
  const std::string text = readout_text(image, cursor_pos, true, options().pix_unit, options().baslineshow != 0);
  if (options().pix_unit != 2) {
    StatusBar1->SetPanelText(1, text);
  } else {
    const pixel_at p = locate(image, cursor_pos);
    StatusBar1->SetPanelText(1, maxima_readout(p.px, p.py));
  }
  char name[120];
  image.get_name(name);
  StatusBar1->SetPanelText(0, name);
}

void TForm1::immago1MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  const view_point position{X + view1_origin.x, Y + view1_origin.y};
  const bool shift = Shift.Contains(ui::ssShift), ctrl = Shift.Contains(ui::ssCtrl);
  if (Button == ui::mbRight || (Button == ui::mbLeft && shift && !ctrl)) {
    sel_start = clip_to_picture(archive.get_arg(1), position);
  } else if (Button == ui::mbLeft && ctrl) {
    const pixel_at p = locate(archive.get_arg(1), position);
    ctrl_pixel = {p.px, p.py};
    ctrl_q2 = static_cast<float>(p.lx * p.lx + p.ly * p.ly);
    std::printf("init at %f 1/A\n", std::sqrt(ctrl_q2));
  } else if (Button == ui::mbLeft && link_mode >= 2 && link_mode <= 4) {
    const pixel_at p = locate(archive.get_arg(1), position);
    link_drag_start(p.px, p.py);
  }
}

void TForm1::immago1MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  const view_point position{X + view1_origin.x, Y + view1_origin.y};
  sel_end = clip_to_picture(archive.get_arg(1), position);
  const bool shift = Shift.Contains(ui::ssShift), ctrl = Shift.Contains(ui::ssCtrl);
  if (Button == ui::mbRight) {
    region_from_drag();
    return;
  }
  if (Button != ui::mbLeft) return;
  if (ctrl) {
    if (!ctrl_release(position, shift)) return;
  } else if (shift) {
    region_from_drag();
  }
  if (!shift && link_mode >= 2 && link_mode <= 4) {
    const pixel_at p = locate(archive.get_arg(1), position);
    link_drag_end(p.px, p.py);
  }
}

namespace {

// A region dragged over the middle of a centred display of an image in lengths covers stored pixels
// of all four corners.
void refuse_region_over_seam() {
  ::Application.message_box(
      "The region runs over the middle of the centred display, where the stored pixels wrap round (only a "
      "transform is read round its edge): the region is left as it was. Frame it on one side of the middle, "
      "or turn centring off.",
      "guarda");
}

}  // namespace

// The region of interest of arg1 from the drag's rectangle, with its frame shown.
void TForm1::region_from_drag() {
  immagini& image = archive.get_arg(1);
  image_rect stored;
  if (!stored_region_of_view(image, drag_rect(sel_start, sel_end), stored)) {
    refuse_region_over_seam();
    return;
  }
  image.set_roi_from_view(drag_rect(sel_start, sel_end));
  archive.draw_arg1();
  refresh_plot();
  redraw_view1();
}

// A Ctrl release by the interaction kind of arg1; false when the handler ends there.
bool TForm1::ctrl_release(view_point position, bool shift) {
  immagini& image = archive.get_arg(1);
  const pixel_at p = locate(image, position);
  const double q2 = p.lx * p.lx + p.ly * p.ly;
  switch (image.image_kind) {
    case 1:
    case 2: {
      // The ring pressed moves under the release point: keep the aberration phase
      // chi = pi lambda k^2 (Cs lambda^2 k^2 / 2 - df) of the pressed ring at the released k^2.
      // A release at the centre has no ring to move; a press there picked no ring (the defocus
      // would become 0, or the spherical term alone): refused with a message.
      if (q2 == 0) return image.image_kind == 1;
      if (ctrl_q2 == 0) {
        ::Application.message_box("the Ctrl press was at the centre, where there is no ring to move: the defocus is "
                                  "unchanged",
                                  "guarda");
        return image.image_kind == 1;
      }
      const double df = param_table.get(1), c = ctrl_q2;
      double new_df = df * c / q2;
      if (image.image_kind == 1) {
        double lambda = 0;
        if (!beam_wavelength(param_table.get(18), "fitting drag", lambda)) return false;
        const double cs = param_table.get(8) * 1e7;  // mm to A
        new_df = (df * c + cs * lambda * lambda * (q2 * q2 - c * c) / 2) / q2;
      }
      param_table.set(1, static_cast<float>(new_df));
      new_df = param_table.get(1);
      if (rebuild_interactive_image) rebuild_interactive_image(image.image_kind);
      if (image.image_kind == 2) return false;
      immagini& rebuilt = archive.get_arg(1);
      rebuilt.set_name("FITTING");
      archive.draw_arg1();
      update_status();
      refresh_plot();
      immago1->Canvas()->TextOut(12, 12, value_text(new_df));
      immago1->picture_changed();
      std::printf("end at %f 1/A\n", std::sqrt(q2));
      std::printf("new foc at %f A\n", new_df);
      return true;
    }
    case 3: {
      if (!shift) {
        shift_acc.x += static_cast<int>(std::trunc((p.px - ctrl_pixel.x) * 0.2));
        shift_acc.y += static_cast<int>(std::trunc((p.py - ctrl_pixel.y) * 0.2));
      }
      immagini moved;
      moved.translate(archive.get_arg(2), shift_acc.y, shift_acc.x);
      std::printf("translation %d %d\n", shift_acc.y, shift_acc.x);
      immagini back, reference;
      back.fft_backward(moved);
      back.copy_display_state(image);
      reference.fft_backward(archive.get_arg(3));
      immagini quotient = back.div(reference);
      archive.set_arg1_image(quotient);
      archive.get_arg(1).image_kind = 3;
      archive.draw_arg1();
      if (shift) archive.add_image(moved);
      return true;
    }
    case 4: {
      const int dx = p.px - ctrl_pixel.x, dy = p.py - ctrl_pixel.y;
      if (shift) {
        const double a = param_table.get(14), theta = param_table.get(15) * (std::numbers::pi / 180) + std::numbers::pi / 2;
        const double x = std::cos(theta) * a + dx, y = std::sin(theta) * a + dy;
        param_table.set(14, static_cast<float>(std::sqrt(x * x + y * y)));
        param_table.set(15, static_cast<float>((std::atan2(y, x) - std::numbers::pi / 2) * (180 / std::numbers::pi)));
      } else {
        param_table.set(1, static_cast<float>(dx * 3 + param_table.get(1)));
        std::printf("-->%f\n", param_table.get(1));
      }
      if (rebuild_interactive_image) rebuild_interactive_image(4);
      return false;
    }
    default:
      return true;
  }
}

// ---------------------------------------------------------------- second view

void TForm1::immago2MouseMove(ui::Component* Sender, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  (void)Shift;
  cursor_pos = {X + view2_origin.x, Y + view2_origin.y};
  if (archive.count() < 2) return;
  const std::string text =
      readout_text(archive.get_arg(2), cursor_pos, true, options().pix_unit, options().baslineshow != 0);
  if (options().pix_unit != 2) StatusBar1->SetPanelText(1, text);
}

void TForm1::immago2MouseDown(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  (void)Shift;
  if (Button == ui::mbRight) sel2_start = clip_to_picture(archive.get_arg(2), {X + view2_origin.x, Y + view2_origin.y});
}

void TForm1::immago2MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)Sender;
  (void)Shift;
  immagini& image = archive.get_arg(2);
  sel2_end = clip_to_picture(image, {X + view2_origin.x, Y + view2_origin.y});
  if (Button != ui::mbRight) return;
  image_rect stored;
  if (!stored_region_of_view(image, drag_rect(sel2_start, sel2_end), stored)) {
    refuse_region_over_seam();
    return;
  }
  image.set_roi_from_view(drag_rect(sel2_start, sel2_end));
  image.render(immago2, 360, 360);
  redraw_view1();
}

// ---------------------------------------------------------------- zoom and scrolling

void TForm1::selzoomChange(ui::Component* Sender) {
  (void)Sender;
  const int item = selzoom->ItemIndex();
  double factor = item >= 0 && item < 8 ? zoom_factors[item] : 1;
  immagini& image = archive.get_arg(1);
  // Columns count as well as rows: a wide image must not make a picture beyond the limit either.
  if (image.nx * factor > zoom_limit || image.ny * factor > zoom_limit) {
    std::printf("attention autolimit of zoom\n");
    factor = 1;
  }
  selzoom->SetColor(ui::clDefaultColor);
  image.set_zoom(factor);
  if (image.overlay_flags[1] == 1) max_lists[0].draw_maxima(image);
  if (image.overlay_flags[2] == 1) max_lists[0].draw_links(image);
  archive.draw_arg1();
  image.set_scrollbars(scrollax, scrollay, view_width(), view_height());
  sync_scrollbars1();
}

// Each bar moves its own axis: a bar pulled into a shorter range while the other still shows the
// previous image must not carry that image's position over.
void TForm1::scrollaxChange(ui::Component* Sender) {
  (void)Sender;
  if (view_syncing_) return;
  archive.get_arg(1).view_origin[0] = scrollax->Position();
  redraw_view1();
}

void TForm1::scrollayChange(ui::Component* Sender) {
  (void)Sender;
  if (view_syncing_) return;
  archive.get_arg(1).view_origin[1] = scrollay->Position();
  redraw_view1();
}

void TForm1::scrollax2Change(ui::Component* Sender) {
  (void)Sender;
  if (view_syncing_) return;
  archive.get_arg(2).view_origin[0] = scrollax2->Position();
  redraw_view2();
}

void TForm1::scrollay2Change(ui::Component* Sender) {
  (void)Sender;
  if (view_syncing_) return;
  archive.get_arg(2).view_origin[1] = scrollay2->Position();
  redraw_view2();
}

void TForm1::redraw_view1() {
  immagini& image = archive.get_arg(1);
  image.view_origin[0] = scrollax->Position();
  image.view_origin[1] = scrollay->Position();
  view1_origin = {scrollax->Position(), scrollay->Position()};
  image.clip_scroll(view1_origin.x, view1_origin.y, view_width(), view_height());
  if (image.bitmap != nullptr) image.draw_to_view(immago1, image.view_origin[0], image.view_origin[1], view_width(), view_height());
}

void TForm1::redraw_view2() {
  immagini& image = archive.get_arg(2);
  image.view_origin[0] = scrollax2->Position();
  image.view_origin[1] = scrollay2->Position();
  view2_origin = {scrollax2->Position(), scrollay2->Position()};
  image.scroll_to_offsets(view2_origin.x, view2_origin.y);
  if (image.bitmap != nullptr) image.draw_to_view(immago2, image.view_origin[0], image.view_origin[1], 360, 360);
}

void TForm1::sync_scrollbars1() { view_in_step(1); }

void TForm1::sync_scrollbars2() { view_in_step(2); }

void TForm1::view_in_step(int view) {
  const bool first = view != 2;
  immagini& image = archive.get_arg(first ? 1 : 2);
  ui::ScrollBar* bar_x = first ? scrollax : scrollax2;
  ui::ScrollBar* bar_y = first ? scrollay : scrollay2;
  const int width = first ? view_width() : 360, height = first ? view_height() : 360;
  // The bars take the image's ranges and positions without redrawing on the way; a position the
  // range no longer holds comes back clamped into the image.
  view_syncing_ = true;
  image.set_scrollbars(bar_x, bar_y, width, height);
  bar_x->SetPosition(image.view_origin[0]);
  bar_y->SetPosition(image.view_origin[1]);
  view_syncing_ = false;
  const bool moved = bar_x->Position() != image.view_origin[0] || bar_y->Position() != image.view_origin[1];
  image.view_origin[0] = bar_x->Position();
  image.view_origin[1] = bar_y->Position();
  view_point& origin = first ? view1_origin : view2_origin;
  origin = {image.view_origin[0], image.view_origin[1]};
  image.clip_scroll(origin.x, origin.y, width, height);
  if (moved && image.bitmap != nullptr)
    image.draw_to_view(first ? immago1 : immago2, image.view_origin[0], image.view_origin[1], width, height);
  if (!first) return;
  // The zoom box shows the zoom of the image in the view (none when it is not one of its items).
  int item = -1;
  for (int k = 0; k < 8; k++)
    if (std::fabs(zoom_of(image) - zoom_factors[k]) < 1e-9) item = k;
  selzoom->SetItemIndex(item);
}

// ---------------------------------------------------------------- thumbnails

void TForm1::thumbnail_dbl_click(int slot, int list) {
  if (archive.select_arg1(slot, list, 0) != 1) return;
  sync_scrollbars1();
  update_status();
  refresh_plot();
}

void TForm1::show_first_visible() {
  off_set->SetText(std::to_string(archive.get_first_visible()));
  archive.place_markers();
  archive.draw_thumbnails(1);
}

void TForm1::Button1Click(ui::Component* Sender) {
  (void)Sender;
  archive.scroll_list(-1, 0);
  show_first_visible();
}

void TForm1::Button3Click(ui::Component* Sender) {
  (void)Sender;
  archive.scroll_list(1, 0);
  show_first_visible();
}

void TForm1::Button6Click(ui::Component* Sender) {
  (void)Sender;
  archive.set_first_visible(0, 0);
  show_first_visible();
}

void TForm1::Button2Click(ui::Component* Sender) {
  (void)Sender;
  archive.set_first_visible(archive.count() - 2, 0);
  show_first_visible();
}

void TForm1::Button4Click(ui::Component* Sender) {
  (void)Sender;
  archive.scroll_list(-1, 1);
  off_set2->SetText(std::to_string(archive.get_first_visible2()));
  archive.draw_thumbnails(2);
}

void TForm1::Button5Click(ui::Component* Sender) {
  (void)Sender;
  archive.scroll_list(1, 1);
  off_set2->SetText(std::to_string(archive.get_first_visible2()));
  archive.draw_thumbnails(2);
}

// The thumbnail the popup was opened on: its 1-based number and list; false when there is none.
bool TForm1::popup_thumbnail(int& number, int& list) const {
  const ui::Control* thumb = menuarc->PopupComponent();
  if (thumb == nullptr) return false;
  parse_thumb_name(thumb->Name().c_str(), number, list);
  return number > 0;
}

void TForm1::setasarg11Click(ui::Component* Sender) {
  (void)Sender;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list) || archive.select_arg1(n - 1, list, 0) != 1) return;
  sync_scrollbars1();
  refresh_plot();
}

void TForm1::setasarg21Click(ui::Component* Sender) {
  (void)Sender;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list) || archive.select_arg2(n - 1, list) != 1) return;
  sync_scrollbars2();
}

void TForm1::setasarg31Click(ui::Component* Sender) {
  (void)Sender;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list) || archive.select_arg3(n - 1, list) != 1) return;
  sync_scrollbars2();
}

void TForm1::delete1Click(ui::Component* Sender) {
  (void)Sender;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list)) return;
  std::printf("i,j=%d %d\n", n, list);
  archive.delete_image(n, list);
  archive.draw_thumbnails(list);
  refresh_open_catalogue();
}

// The open image catalogue lists the first list as it now stands: an item left for a deleted image
// would hand its commands the image behind it.
void TForm1::refresh_open_catalogue() {
  if (closed_catalogue == 0 && im_mask != nullptr) im_mask->refresh_list();
}

void TForm1::clearline1Click(ui::Component* Sender) {
  (void)Sender;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list)) return;
  std::printf("i,j=%d %d\n", n, list);
  if (list == 2) {
    archive.clear_list2();
    off_set2->SetText("0");
  } else {
    archive.clear_list();
    off_set->SetText("0");
    refresh_open_catalogue();
  }
}

void TForm1::rename1Click(ui::Component* Sender) {
  (void)Sender;
  immagini& image = archive.get_arg(1);
  char name[120];
  image.get_name(name);
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("name");
  quest_form->answer1->SetText(name);
  if (quest_form->ShowModal() != ui::mrOk) return;
  image.set_name(quest_form->answer1->Text().substr(0, image_name_max).c_str());
}

// ---------------------------------------------------------------- read-out units

void TForm1::pixels1Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = 0;
}

void TForm1::xyrealdim1Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = 1;
}

void TForm1::maxima2Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = 2;
}

void TForm1::zangA1Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = 3;
}

void TForm1::N1rteta1Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = 4;
}

void TForm1::StatusBar1Click(ui::Component* Sender) {
  (void)Sender;
  edit_options().pix_unit = options().pix_unit + 1 > 2 ? 0 : options().pix_unit + 1;
}

// ---------------------------------------------------------------- keys

// Keys reaching the form do nothing; they are not echoed on the console, which would fill it with
// a line for every key typed anywhere in the window.
void TForm1::FormKeyPress(ui::Component* Sender, char& Key) {
  (void)Sender;
  (void)Key;
}

void TForm1::FormKeyDown(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift) {
  (void)Sender;
  (void)Key;
  (void)Shift;
}

void TForm1::FormKeyUp(ui::Component* Sender, unsigned short& Key, ui::ShiftState Shift) {
  (void)Sender;
  (void)Key;
  (void)Shift;
}

void TForm1::Button7KeyPress(ui::Component* Sender, char& Key) {
  (void)Sender;
  immagini& image = archive.get_arg(1);
  image_rect r = image.roi();
  // Two pixels at most: the region stops at the image's edge.
  int dx = 0, dy = 0;
  switch (Key) {
    case '8': dy = -std::min(2, std::max(r.top, 0)); break;
    case '2': dy = std::min(2, std::max(image.nx - r.bottom, 0)); break;
    case '4': dx = -std::min(2, std::max(r.left, 0)); break;
    case '6': dx = std::min(2, std::max(image.ny - r.right, 0)); break;
    default: return;
  }
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  image.set_roi(r);
  archive.draw_arg1();
}

// ---------------------------------------------------------------- resizing

void TForm1::FormResize(ui::Component* Sender) {
  (void)Sender;
  follow_window_size();
  const int width = view_width(), height = view_height();
  archive.set_view_size(width, height);
  if (width > view_max.x || height > view_max.y) {
    if (options().verb) std::printf("--> resizing\n");
    std::printf("sizenow=%d\n", width);
    view_max = {std::max(view_max.x, width), std::max(view_max.y, height)};
    // The view's own bitmap grows to the new size and is cleared.
    immago1->SetBounds(immago1->Left(), immago1->Top(), width, height);
    gfx::Bitmap& picture = view_picture(immago1);
    picture.Canvas().FillRect(gfx::TRect{0, 0, width, height});
    immago1->picture_changed();
  }
  if (archive.count() >= 2) {
    archive.get_arg(1).set_scrollbars(scrollax, scrollay, width, height);
    archive.draw_arg1();
  }
}

// The first view's frame takes what the window has beyond its designed size; the controls right
// of it move right, the thumbnail strips and their buttons beneath it move down.
void TForm1::follow_window_size() {
  if (design_bounds.empty()) {
    for (int i = 0; i < ControlCount(); i++) {
      ui::Control* c = Controls(i);
      design_bounds.push_back({c, c->Left(), c->Top(), c->Width(), c->Height()});
    }
  }
  const int dx = std::max(ClientWidth() - design_width, 0);
  const int dy = std::max(ClientHeight() - design_height, 0);
  const int right_of_view = Bevel1->Left() + 360 + 25;
  const int below_view = Bevel1->Top() + 360 + 25;
  for (const auto& b : design_bounds) {
    ui::Control* c = b.control;
    if (c == Bevel1) {
      c->SetBounds(b.left, b.top, b.width + dx, b.height + dy);
    } else if (c == immago1) {
      continue;  // sized by the pictures drawn into it
    } else if (c == scrollax) {
      c->SetBounds(b.left, b.top + dy, b.width + dx, b.height);
    } else if (c == scrollay) {
      c->SetBounds(b.left + dx, b.top, b.width, b.height + dy);
    } else if (c == ToolBar1) {
      c->SetBounds(b.left, b.top, b.width + dx, b.height);
    } else if (c == StatusBar1) {
      c->SetBounds(b.left, b.top + dy, b.width + dx, b.height);
    } else if (b.top >= below_view) {
      c->SetBounds(b.left, b.top + dy, b.width, b.height);  // the strips and their buttons
    } else {
      c->SetBounds(b.left + (b.left >= right_of_view ? dx : 0), b.top, b.width, b.height);
    }
  }
}
