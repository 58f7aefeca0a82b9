// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu: copy and paste of images, annotations and selections, crop, selection setting and
// resampling; the crop tool button (ToolButton28) and the thumbnails' "unite" > "on right of arg1".
#include <algorithm>
#include <cstdio>

#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_command_dialogs.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"

using namespace image_commands;
using operations::copy_of;
using operations::operands_ready;

namespace {

// Largest result the resampling commands make: 2^26 pixels (256 MB per float plane).
constexpr double max_result_pixels = 67108864.0;

bool result_size_ok(double rows, double columns) {
  if (rows >= 1 && columns >= 1 && rows * columns <= max_result_pixels) return true;
  warn("the new size must be at least 1 x 1 and at most 2^26 pixels");
  return false;
}

int roi_width(const immagini& a) { return a.roi().right - a.roi().left; }
int roi_height(const immagini& a) { return a.roi().bottom - a.roi().top; }

// The dialog of "crop" and "numerical": size and offset, defaults from arg1's selection.
Tquest_form* rectangle_dialog(const immagini& a) {
  return make_dialog({{"new dim x", format_int(roi_width(a))},
                      {"new dim y", format_int(roi_height(a))},
                      {"offset x", format_int(a.roi().left)},
                      {"offset y", format_int(a.roi().top)}});
}

// Reads width, height, left, top of the rectangle dialog.
bool read_rectangle(Tquest_form* q, int& width, int& height, int& left, int& top) {
  return read_int(q, 1, width) && read_int(q, 2, height) && read_int(q, 3, left) && read_int(q, 4, top);
}

}  // namespace

std::vector<ui::MenuRow> TForm1::edit_command_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"copyannotation1", "copy image", h(&TForm1::copyannotation1Click)},
      {"pasteinto1", "paste into", h(&TForm1::pasteinto1Click)},
      {"pasteannotation1", "paste annotation", h(&TForm1::pasteannotation1Click)},
      {"cropa2narea1", "crop", h(&TForm1::cropa2narea1Click)},
      {"select1", "select ", {},
       {{"all1", "all (no bord)", h(&TForm1::all1Click)},
        {"reallyall1", "really all", h(&TForm1::reallyall1Click)},
        {"center1", "center", h(&TForm1::center1Click)},
        {"copy3", "copy", h(&TForm1::copy3Click)},
        {"paste2", "paste", h(&TForm1::paste2Click)},
        {"numerical1", "numerical", h(&TForm1::numerical1Click)},
        {"special1", "special", {},
         {{"cutaroundbaric1", "cut_around_baric", h(&TForm1::cutaroundbaric1Click)},
          {"cutaroundcen1", "cut_around_cen", h(&TForm1::cutaroundcen1Click)}}}}},
      {"resample1", "resample", {},
       {{"tox1", "Actual aspct xy", h(&TForm1::tox1Click)},
        {"newdim1", "New dim", h(&TForm1::newdim1Click)},
        {"splinenewdim1", "Spline new dim", h(&TForm1::splinenewdim1Click)},
        {"rebin1", "Rebin", h(&TForm1::rebin1Click)},
        {"sincspline1", "Sinc interpol", h(&TForm1::sincspline1Click)},
        {"Sincinterpol1", "Sinc_interpol2", h(&TForm1::Sincinterpol1Click)}}},
  };
}

// Edit > copy image: the frame flag toggled, a copy kept in clip_image, the picture on the clipboard.
void TForm1::copyannotation1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini& a = archive.get_arg(1);
  a.show_roi(-1);
  clip_image.assign(a);
  a.copy_to_clipboard();
}

// Edit > paste into: the copied image pasted into arg1's selection of a copy of arg1.
void TForm1::pasteinto1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  if (!clip_image.has_content()) {
    warn("copy an image first (Edit > copy image)");
    return;
  }
  Tquest_form* q = make_dialog({{"radius min"}, {"radius max"}},
                               {{0, "stretch"}, {2, "take from scan"}, {4, "equalize host"}});
  if (q->ShowModal() != ui::mrOk) return;
  const immagini& a = archive.get_arg(1);
  immagini b = copy_of(a);
  if (checked(q, 4)) b.paste_rescaled(clip_image);
  if (checked(q, 0)) {
    if (roi_height(a) < 1 || roi_width(a) < 1) {
      warn("the selection of arg1 is empty");
      return;
    }
    immagini stretched;
    stretched.stretch_xy(clip_image, roi_height(a), roi_width(a));
    b.paste_into_roi(stretched);
  } else {
    b.paste_into_roi(clip_image);
  }
  archive.add_image(b);
}

// Edit > paste annotation: the overlays of the copied image given to arg1.
void TForm1::pasteannotation1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  archive.get_arg(1).paste_annotation(clip_image);
  archive.draw_arg1();
}

// A crop of arg1; a rectangle that is empty or reaches outside arg1 is refused.
void TForm1::crop_arg1(int width, int height, int left, int top) {
  const immagini& a = archive.get_arg(1);
  // Compared as differences: a sum of two large typed values would overflow.
  if (width < 1 || height < 1 || left < 0 || top < 0 || width > a.ny - left || height > a.nx - top) {
    char text[160];
    std::snprintf(text, sizeof text, "the rectangle %d x %d at %d, %d does not lie inside arg1 (%d x %d)", width,
                  height, left, top, a.ny, a.nx);
    warn(text);
    return;
  }
  immagini r;
  r.crop(a, height, width, top, left);
  archive.add_image(r);
}

// Edit > crop
void TForm1::cropa2narea1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  Tquest_form* q = rectangle_dialog(archive.get_arg(1));
  int width = 0, height = 0, left = 0, top = 0;
  if (!q->ask([&] { return read_rectangle(q, width, height, left, top); })) return;
  crop_arg1(width, height, left, top);
}

// Tool bar: crop to the selection.
void TForm1::ToolButton28Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& a = archive.get_arg(1);
  std::printf("ofx %d xxf %d ofy %d yyf %d \n", roi_width(a), roi_height(a), a.roi().top, a.roi().left);
  crop_arg1(roi_width(a), roi_height(a), a.roi().left, a.roi().top);
}

// Edit > select > all (no bord)
void TForm1::all1Click(ui::Component*) {
  archive.get_arg(1).roi_without_border();
  archive.draw_arg1();
}

// Edit > select > really all
void TForm1::reallyall1Click(ui::Component*) {
  archive.get_arg(1).roi_full();
  archive.draw_arg1();
}

// Edit > select > center
void TForm1::center1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  a.roi_centre();
  a.show_roi(1);
  archive.draw_arg1();
}

// Edit > select > copy
void TForm1::copy3Click(ui::Component*) {
  const image_rect& r = archive.get_arg(1).roi();
  sel_clip = {r.left, r.top, r.right, r.bottom};
}

// Edit > select > paste
void TForm1::paste2Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  a.set_roi(image_rect{sel_clip.left, sel_clip.top, sel_clip.right, sel_clip.bottom});
  a.show_roi(1);
  archive.draw_arg1();
}

// Edit > select > numerical
void TForm1::numerical1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  Tquest_form* q = rectangle_dialog(archive.get_arg(1));
  int width = 0, height = 0, left = 0, top = 0;
  if (q->ask([&] { return read_rectangle(q, width, height, left, top); })) {
    immagini& a = archive.get_arg(1);
    if (width < 1 || height < 1 || left < 0 || top < 0 || width > a.ny - left || height > a.nx - top) {
      char text[160];
      std::snprintf(text, sizeof text, "the rectangle %d x %d at %d, %d does not lie inside arg1 (%d x %d)", width,
                    height, left, top, a.ny, a.nx);
      warn(text);
      q->Release();
      if (quest_form == q) quest_form = nullptr;
      return;
    }
    a.set_roi(image_rect{left, top, left + width, top + height});
    archive.draw_arg1();
    a.show_roi(1);
  }
  q->Release();
  if (quest_form == q) quest_form = nullptr;
}

// The largest selection centred on (row r, column c) that fits in arg1, one pixel in from each side.
void TForm1::select_around(immagini& a, int r, int c) {
  const int e = std::min(a.nx - r, r), f = std::min(a.ny - c, c);
  if (e < 1 || f < 1) {
    warn("no selection fits around that point: the selection is the whole image");
    archive.draw_arg1();
    return;
  }
  // Columns c - f + 1 .. c + f - 1 and rows r - e + 1 .. r + e - 1: centred on the point, one pixel
  // in from each side; right and bottom are one past the last, as every region is.
  a.set_roi(image_rect{c - f + 1, r - e + 1, c + f, r + e});
  archive.draw_arg1();
}

// Edit > select > special > cut_around_baric
void TForm1::cutaroundbaric1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini& a = archive.get_arg(1);
  a.reset_roi();
  bool weight = false;
  for (int i = 0; i < a.nx && !weight; i++)
    for (int j = 0; j < a.ny && !weight; j++) weight = a.re[i][j] != 0.0f;
  if (!weight) {
    warn("arg1 is 0 everywhere: it has no barycentre to select around");
    archive.draw_arg1();
    return;
  }
  select_around(a, static_cast<int>(a.barycentre(0, 0)), static_cast<int>(a.barycentre(1, 0)));
}

// Edit > select > special > cut_around_cen
void TForm1::cutaroundcen1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini& a = archive.get_arg(1);
  a.reset_roi();
  select_around(a, static_cast<int>(a.centre[1]), static_cast<int>(a.centre[0]));  // row, column
}

// Edit > resample > Actual aspct xy
void TForm1::tox1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  immagini r = copy_of(archive.get_arg(1));  // the result keeps the name, "-stretch" added
  const int done = r.to_square_pixels(r);
  if (done == -1) {
    warn("Actual aspct xy: arg1 needs sizes above 0 and an axis angle that is a number");
    return;
  }
  if (done == -2) {
    warn("Actual aspct xy: the pixel sides of arg1 are too unequal (more than 1e7 pixels a side)");
    return;
  }
  if (done != 0) {
    warn("Actual aspct xy: an axis angle of " + format("%g", archive.get_arg(1).axis_angle) +
         " degrees leaves no image; the axes must open an angle between 0 and 180 degrees");
    return;
  }
  archive.add_image(r);
}

// The "new dim x", "new dim y" dialog with the selection's size as defaults (the whole image's when
// none is drawn; released by the caller).
static Tquest_form* new_size_dialog(const immagini& a, std::initializer_list<check> checks = {}) {
  const image_rect region = a.roi_pixels();
  return make_dialog({{"new dim x", format_int(region.right - region.left)},
                      {"new dim y", format_int(region.bottom - region.top)}},
                     checks);
}

static void release_dialog(Tquest_form* q) {
  q->Release();
  if (quest_form == q) quest_form = nullptr;
}

// Edit > resample > New dim
void TForm1::newdim1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  Tquest_form* q = new_size_dialog(archive.get_arg(1));
  int width = 0, height = 0;
  if (q->ask([&] {
        return read_int(q, 1, width, 1, 65536) && read_int(q, 2, height, 1, 65536) && result_size_ok(height, width);
      })) {
    immagini r = copy_of(archive.get_arg(1));  // the result keeps the name, "xy-stretch" added
    r.stretch_xy(r, height, width);
    archive.add_image(r);
  }
  release_dialog(q);
}

// Edit > resample > Spline new dim
void TForm1::splinenewdim1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  std::printf("controllo new\n");
  const immagini& a = archive.get_arg(1);
  Tquest_form* q = new_size_dialog(a, {{0, "just x 2"}});
  int width = 0, height = 0;
  if (q->ask([&] {
        width = 2 * a.ny, height = 2 * a.nx;  // "just x 2"
        return checked(q, 0) || (read_int(q, 1, width, 1, 65536) && read_int(q, 2, height, 1, 65536));
      })) {
    if (a.nx < 2 || a.ny < 2)
      warn("a spline needs at least 2 rows and 2 columns");
    else if (result_size_ok(height, width)) {
      immagini r;
      r.stretch_spline(a, height, width);
      archive.add_image(r);
    }
  }
  release_dialog(q);
}

// Edit > resample > Rebin
void TForm1::rebin1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  const immagini& a = archive.get_arg(1);
  Tquest_form* q = make_dialog({{"rebin x by ", "2"}, {"rebin y by", "2"}}, {{0, "resample instead of rebin"}});
  int bx = 0, by = 0;
  if (q->ask([&] { return read_int(q, 1, bx, 1, std::max(1, a.ny)) && read_int(q, 2, by, 1, std::max(1, a.nx)); })) {
    if (bx < 1 || by < 1 || a.nx / by < 1 || a.ny / bx < 1) {
      warn("the rebin factors must be at least 1 and at most the image size");
    } else {
      immagini r;
      r.rebin(a, by, bx, checked(q, 0) ? 0 : 1);
      archive.add_image(r);
    }
  }
  release_dialog(q);
}

// Edit > resample > Sinc interpol
void TForm1::sincspline1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  std::printf("controllo new\n");
  Tquest_form* q = new_size_dialog(archive.get_arg(1));
  int width = 0, height = 0;
  if (q->ask([&] {
        return read_int(q, 1, width, 1, 65536) && read_int(q, 2, height, 1, 65536) && result_size_ok(height, width);
      })) {
    immagini r;
    r.stretch_sinc(archive.get_arg(1), height, width);
    archive.add_image(r);
  }
  release_dialog(q);
}

// Edit > resample > Sinc_interpol2: enlargement by zero insertion, the factors proposed as 2 and 2.
void TForm1::Sincinterpol1Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  std::printf("controllo new\n");
  const immagini& a = archive.get_arg(1);
  Tquest_form* q = make_dialog({{"new dim x", "2"}, {"new dim y", "2"}});
  int fx = 0, fy = 0;
  if (q->ask([&] { return read_int(q, 1, fx, 1, 65536) && read_int(q, 2, fy, 1, 65536); })) {
    if (fx < 1 || fy < 1)
      warn("the enlargement factors must be at least 1");
    else if (result_size_ok(static_cast<double>(fy) * a.nx, static_cast<double>(fx) * a.ny)) {
      immagini r;
      r.upsample_zeros(a, fy, fx);
      archive.add_image(r);
    }
  }
  release_dialog(q);
}

// menuarc > unite > on right of arg1: arg1 and the thumbnail's image side by side on a field of 1.
// The thumbnail names the image it shows on its strip (scrolled or not); both must share one pixel
// size, and the field holds the whole of each.
void TForm1::onrightofarg11Click(ui::Component*) {
  if (!operands_ready(archive, false)) return;
  int n = 0, list = 1;
  if (!popup_thumbnail(n, list)) return;
  const int which = list == 2 ? 1 : 0;
  const int element = (which == 1 ? archive.get_first_visible2() : archive.get_first_visible()) + n;
  const int count = which == 1 ? archive.count_all() - archive.count() : archive.count();
  if (element < 1 || element >= count) return;
  const immagini& a = archive.get_arg(1);
  archive.note_read(element, which + 1);
  const immagini& b = archive.get_image_in(element, which);
  if (!operands_agree(a, "arg1", b, b.name, agree_calibration)) return;
  const int rows = std::max(a.nx, b.nx);
  if (!result_size_ok(static_cast<double>(rows), static_cast<double>(a.ny) + b.ny)) return;
  immagini r(rows, a.ny + b.ny, a.type == 2 || b.type == 2 ? 2 : 1);
  r.set_constant(1.0);
  r.paste_at(b, 0, a.ny);
  r.paste_at(a, 0, 0);
  // arg1's pixel size and units over the joint field.
  result_geometry::cropped(r, a, 0, 0);
  r.set_name("union x");
  archive.add_image(r);
}
