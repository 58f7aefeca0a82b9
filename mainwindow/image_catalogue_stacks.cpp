// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's series commands: the 3D menu on the main window's first stack, the Special
// stack commands, sums and products over the selected images, statistics and histograms taken
// through the series into curves, and unions of the selected images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/file_patterns.h"
#include "image/gatan_cl.h"
#include "image/image3D.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/image_catalogue_support.h"
#include "platform/ui/application.h"
#include "profiletools/series_eval.h"

using catalogue::ask;
using catalogue::field;
using catalogue::integer_of;
using catalogue::number_of;
using catalogue::selected_images;
using catalogue::warn;

namespace {

// A temporary stack of the selected images in list order.
void local_stack(const Tim_mask& w, image3D& stack, bool print_progress) {
  for (auto& [item, image] : selected_images(w)) {
    stack.add_image(*image);
    if (print_progress && item % 20 == 0) std::printf(" added %d\r", item);
  }
}

bool axis_01(int axis) {
  if (axis == 0 || axis == 1) return true;
  warn("xyz must be 0 or 1");
  return false;
}

// A stack to cut or sum through must hold slices of some size.
bool stack_has_slices(const image3D& stack, const char* command) {
  if (stack.slices() > 0 && stack.slice_rows > 0 && stack.slice_cols > 0) return true;
  warn(std::string(command) + ": the stack has no slice (select the images of the series first): nothing added");
  return false;
}

// A result of rows x columns planes of `type` that must fit in the memory before it is made.
bool result_fits(double rows, double columns, int type, const char* command) {
  const double bytes = rows * columns * 4.0 * (type == 2 ? 2 : 1);
  if (rows >= 1 && columns >= 1 && rows <= 2147483647.0 && columns <= 2147483647.0 && fits_in_memory(bytes))
    return true;
  char text[240];
  std::snprintf(text, sizeof text, "%s: a result of %.0f x %.0f pixels does not fit in the free memory: nothing added",
                command, rows, columns);
  warn(text);
  return false;
}

}  // namespace

std::vector<ui::MenuRow> Tim_mask::stack_menu_rows() {
  return {{"N3D1", "3D", {},
           {{"create1", "create from stack ", ui::bind(this, &Tim_mask::create1Click)},
            {"delete2", "delete", ui::bind(this, &Tim_mask::delete2Click)},
            {"section2", "section", ui::bind(this, &Tim_mask::section2Click)},
            {"project1", "project", ui::bind(this, &Tim_mask::project1Click)},
            {"Printcenters1", "Print centers", ui::bind(this, &Tim_mask::Printcenters1Click)},
            {"export1", "export", ui::bind(this, &Tim_mask::export1Click)},
            {"import1", "import", ui::bind(this, &Tim_mask::import1Click)},
            {"expandimages1", "expand images", ui::bind(this, &Tim_mask::expandimages1Click)},
            {"FT1", "FT", ui::bind(this, &Tim_mask::FT1Click)},
            {"Function1", "Function", {}, {{"tiltedgauss1", "tilted gauss", {}}}}}}};
}

void Tim_mask::set_3d_state(bool loaded) {
  for (const char* name : {"delete2", "section2", "project1", "Printcenters1", "export1", "expandimages1"})
    if (ui::MenuItem* m = MainMenu1->find_item(name)) m->SetEnabled(loaded);
  for (const char* name : {"create1", "import1"})
    if (ui::MenuItem* m = MainMenu1->find_item(name)) m->SetEnabled(!loaded);
  if (ui::MenuItem* m = MainMenu1->find_item("FT1")) m->SetEnabled(true);
}

void Tim_mask::create1Click(ui::Component* Sender) {
  (void)Sender;
  image3D& stack = Form1->stacks[0];
  const auto selection = selected_images(*this);
  if (selection.empty()) {
    warn("create from stack: select the images of the series first");
    return;
  }
  // One stack has one pixel size: slices over other pixels would give sections and transforms
  // whose lengths hold for one slice only.
  for (const auto& [item, image] : selection)
    if (!operands_agree(*selection.front().second, selection.front().second->name, *image, image->name,
                        agree_calibration))
      return;
  for (auto& [item, image] : selection) {
    stack.add_image(*image);
    const int index = item + 1;
    if (index < 10 || index % 20 == 0) std::printf("added %d %s\n", index, image->name);
  }
  stack.equalise_sizes();
  set_3d_state(true);
}

void Tim_mask::delete2Click(ui::Component* Sender) {
  (void)Sender;
  Form1->stacks[0].remove();
  set_3d_state(false);
}

void Tim_mask::section2Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"xyz"}, {"N slice"}};
  int axis = 0, offset = 0;
  if (!ask(f) || !integer_of(f[0], axis) || !integer_of(f[1], offset) || !axis_01(axis)) return;
  const image3D& stack = Form1->stacks[0];
  if (!stack_has_slices(stack, "section")) return;
  // The cut is at the centre plus the offset, and must fall inside the slices.
  const int across = axis == 0 ? stack.slice_cols : stack.slice_rows;
  if (across / 2 + static_cast<double>(offset) < 0 || across / 2 + static_cast<double>(offset) >= across) {
    warn("N slice must be from " + std::to_string(-(across / 2)) + " to " + std::to_string(across - 1 - across / 2) +
         " on this stack: nothing added");
    return;
  }
  immagini result;
  Form1->stacks[0].section(result, axis, offset);
  Form1->archive.add_image(result);
}

void Tim_mask::project1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"xyz"}, {"N slice"}};
  int axis = 0;
  if (!ask(f) || !integer_of(f[0], axis) || !axis_01(axis)) return;
  if (!stack_has_slices(Form1->stacks[0], "project")) return;
  // Every value sums a whole line of a slice: a pixel that is no number would make its line none.
  for (int k = 1; k <= Form1->stacks[0].slices(); k++) {
    const std::string name = "slice " + std::to_string(k) + " of the 3D stack";
    if (!operand_finite(Form1->stacks[0].get_slice(k), name.c_str(), "3D project")) return;
  }
  immagini result;
  Form1->stacks[0].projection(result, axis);
  Form1->archive.add_image(result);
}

void Tim_mask::Printcenters1Click(ui::Component* Sender) {
  (void)Sender;
  Form1->stacks[0].print_centres();
}

void Tim_mask::export1Click(ui::Component* Sender) {
  (void)Sender;
  image3D& stack = Form1->stacks[0];
  stack.equalise_sizes();
  Save_bin->SetDefaultExt("*.bin");
  Save_bin->SetFilter("3d  raw |*.bin|3d with header|*.bih|all|*");
  Save_bin->SetTitle("Save");
  if (!Save_bin->Execute()) return;
  const std::string path = Save_bin->FileName();
  if (ending_is(file_ending(path), ".bin"))
    stack.write_bin(path.c_str(), 0, 0);
  else
    stack.write_bin(path.c_str(), 1, 1);
}

// import: a DM3 stack adds its slices to the stack; a volume file replaces it. The menu takes the
// loaded state only when something was read, so Cancel leaves it as it was.
void Tim_mask::import1Click(ui::Component* Sender) {
  (void)Sender;
  image3D& stack = Form1->stacks[0];
  Open3D->SetDefaultExt(".bih");
  Open3D->SetFilter("*bih|*.bih|*bin|*bin|*dm3|*dm3");
  if (!Open3D->Execute()) return;
  const std::string path = Open3D->FileName();
  const std::string kind = file_ending(path);
  if (ending_is(kind, ".dm3")) {
    auto reader = std::make_unique<gatan_cl>();
    reader->verbose = false;
    const int n = reader->read_slice(path.c_str(), 0, 0);
    if (n < 0) return;  // the reader has shown its message
    stack.add_image(*reader);
    set_3d_state(true);
    std::vector<field> f = {{"Min", "0"}, {"Max", std::to_string(n)}};
    int lo = 0, hi = 0;
    if (!ask(f) || !integer_of(f[0], lo) || !integer_of(f[1], hi)) return;
    // Slices Min + 1 .. Max - 1 (slice 0 is in already), within the file.
    for (int k = std::max(lo + 1, 1); k < std::min(hi, n); k++) {
      if (reader->read_slice(path.c_str(), 0, k) < 0) break;
      stack.add_image(*reader);
    }
    stack.equalise_sizes();
    return;
  }
  std::vector<field> f = {{"d x"}, {"d y"}, {"ni"}};
  int dims[3] = {};
  if (!ask(f) || !integer_of(f[0], dims[0]) || !integer_of(f[1], dims[1]) || !integer_of(f[2], dims[2])) return;
  if (stack.read_bin(path.c_str(), dims, ending_is(kind, ".bih") ? 1 : 0) != 0) return;
  stack.equalise_sizes();
  set_3d_state(true);
}

void Tim_mask::expandimages1Click(ui::Component* Sender) {
  (void)Sender;
  Form1->archive.append_stack(Form1->stacks[0]);
}

void Tim_mask::FT1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"max thereshold"}, {"min thereshold"}};
  int states[5] = {};
  if (!ask(f, {{0, "complex", true}, {1, "swap", false}}, states)) return;
  image3D& source = Form1->stacks[0];
  image3D& target = Form1->stacks[1];
  // The stack's slices are its slots 1 .. slices() (slot 0 is scratch).
  for (int k = 1; k <= source.slices(); k++) {
    const std::string name = "slice " + std::to_string(k) + " of the 3D stack";
    if (!operand_finite(source.get_slice(k), name.c_str(), "3D FT")) return;
  }
  const int r = states[0] == 1 ? target.fft3d_complex(source) : target.fft3d_power(source);
  if (r != 0) {
    warn("the 3D stack is empty or its slices differ in size");
    return;
  }
  Form1->archive.append_stack(target);
}

void Tim_mask::export3D1Click(ui::Component* Sender) {
  (void)Sender;
  // The volume file holds one real level per pixel.
  for (const auto& [item, image] : selected_images(*this))
    if (!operand_real(*image, "a selected image", "export3D", "the real values of real images only")) return;
  image3D stack;
  local_stack(*this, stack, true);
  stack.equalise_sizes();
  stack.export_bin();
}

void Tim_mask::section1Click(ui::Component* Sender) {
  (void)Sender;
  image3D stack;
  local_stack(*this, stack, false);
  stack.equalise_sizes();
  if (!stack_has_slices(stack, "section")) return;
  immagini result;
  stack.section(result, 0, 0);
  Form1->archive.add_image(result);
}

namespace {
template <class Selection>
bool selection_of_one_size(const Selection& images);
}  // namespace

void Tim_mask::findsurfacetilt1Click(ui::Component* Sender) {
  (void)Sender;
  // The fit runs pixel by pixel through the stack: the images must share size and pixel size, and
  // a pixel that is no number would give no parabola.
  const auto images = selected_images(*this);
  if (!images.empty()) {
    if (!selection_of_one_size(images)) return;
    for (const auto& [item, image] : images)
      if (!operand_finite(*image, image->name, "find surface tilt")) return;
  }
  image3D stack;
  local_stack(*this, stack, false);
  if (stack.slices() == 0) {
    warn("select the images of the series first");
    return;
  }
  // A parabola through each pixel's values against header slot 10 needs three distinct values of
  // the slot; with fewer every pixel would be 0.
  std::vector<float> values;
  for (const auto& [item, image] : selected_images(*this))
    if (std::find(values.begin(), values.end(), image->get_param(10)) == values.end())
      values.push_back(image->get_param(10));
  if (values.size() < 3) {
    warn("find surface tilt: header slot 10 takes " + std::to_string(values.size()) +
         " value(s) over the selected images; a parabola through each pixel needs 3 distinct ones: nothing added");
    return;
  }
  immagini result;
  stack.find_surface_tilt(result);
  Form1->archive.add_image(result);
}

void Tim_mask::FFTmethod1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"step (A)"}, {""}};
  int states[5] = {};
  double step = 0;
  if (!ask(f, {{0, "reduced intensity", true}}, states) || !number_of(f[0], step)) return;
  gestore& archive = Form1->archive;
  const image_rect r = archive.get_arg(1).roi();
  if (r.right - r.left < 1) {
    warn("selcted area is too small");
    return;
  }
  std::vector<int> flags(static_cast<size_t>(std::max(archive.count() - 1, 0)), 0);
  for (int item : selected_items())
    if (item < static_cast<int>(flags.size())) {
      flags[static_cast<size_t>(item)] = 1;
      archive.note_read(item + 1, 1);
    }
  archive.set_selection(flags.data());
  profili p1, p2;
  std::string refused;
  const int skipped = fft_method_series(archive, static_cast<float>(step), states[0] == 1 ? 1 : 0, p1, p2, &refused);
  if (skipped < 0) {
    warn(refused.c_str());
    return;
  }
  Form1->profiles.add(p1);
  Form1->profiles.add(p2);
  if (skipped > 0) warn(fft_method_skip_message(skipped));
}

// ---- Image > Operations ----

namespace {

// The sums add pixel by pixel: every selected image must have the first's size and pixel size
// (a real image counts as complex with imaginary part 0).
template <class Selection>
bool selection_of_one_size(const Selection& images) {
  const immagini& first = *images.front().second;
  for (const auto& entry : images)
    if (!operands_agree(first, first.name, *entry.second, entry.second->name, agree_size) ||
        !operands_agree(first, first.name, *entry.second, entry.second->name, agree_calibration))
      return false;
  return true;
}

}  // namespace

void Tim_mask::sum1Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty()) return;
  if (!selection_of_one_size(images)) return;
  immagini sum(*images.front().second);
  for (size_t k = 1; k < images.size(); k++) sum.add_inplace(*images[k].second);
  sum.set_name("somma");
  Form1->archive.add_image(sum);
}

// TDS sum: the mean of the images weighted by their TDS configuration counts (header slot 33).
void Tim_mask::weighted1Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty()) return;
  // Each image is weighted by its count of TDS configurations: one without it cannot be weighted.
  for (const auto& [item, image] : images)
    if (!(image->get_param(33) >= 1)) {
      warn(std::string("TDS sum: ") + image->name +
           " has no count of TDS configurations (header slot 33): nothing added");
      return;
    }
  if (!selection_of_one_size(images)) return;
  const float w0 = images.front().second->get_param(33);
  immagini sum = images.front().second->scaled(w0);
  double total = w0;
  for (size_t k = 1; k < images.size(); k++) {
    const int w = static_cast<int>(images[k].second->get_param(33));
    sum.add_inplace(images[k].second->scaled(w));
    total += w;
  }
  sum.div_constant(total != 0 ? static_cast<float>(total) : 1.0f);
  sum.set_name("somma");
  sum.set_param(static_cast<float>(total), 33);
  Form1->archive.add_image(sum);
}

void Tim_mask::x11Click(ui::Component* Sender) {
  (void)Sender;
  for (auto& [item, image] : selected_images(*this)) {
    immagini r;
    r.square(*image);
    Form1->archive.add_image(r);
  }
}

namespace {

// arg2 exists and every selected image has its size; otherwise a message and false.
template <class Selection>
bool selection_of_arg2_size(const Selection& images) {
  if (!Form1->archive.has_arg(2)) {
    warn("no image set as arg2: nothing done");
    return false;
  }
  const immagini& arg2 = Form1->archive.get_arg(2);
  for (const auto& entry : images)
    if (!operands_agree(*entry.second, entry.second->name, arg2, "arg2", agree_size) ||
        !operands_agree(*entry.second, entry.second->name, arg2, "arg2", agree_calibration))
      return false;
  return true;
}

}  // namespace

void Tim_mask::Imxarg21Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty() || !selection_of_arg2_size(images)) return;
  const immagini arg2(Form1->archive.get_arg(2));
  for (auto& [item, image] : images) Form1->archive.add_image(image->mul(arg2));
}

void Tim_mask::imxim21Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty() || !selection_of_arg2_size(images)) return;
  const immagini arg2(Form1->archive.get_arg(2));
  for (auto& [item, image] : images) Form1->archive.add_image(image->div(arg2));
}

// im1/im2: the selected images in pairs, the first of each pair divided by the second; an odd last
// image has no partner and is left out.
void Tim_mask::im1im21Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.size() < 2 || !selection_of_one_size(images)) return;
  for (size_t k = 0; k + 1 < images.size(); k += 2)
    Form1->archive.add_image(images[k].second->div(*images[k + 1].second));
}

void Tim_mask::Lz1Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  for (auto& [item, image] : images)
    if (!operand_finite(*image, "a selected image", "Lz")) return;
  profili curve;
  int n = 0;
  for (auto& [item, image] : images) {
    immagini work;
    curve.add_point(n++, work.angular_momentum(*image, 0));
  }
  curve.set_name("Lz ");
  Form1->profiles.add(curve);
}

// ---- statistics through the series ----

void Tim_mask::statistic1Click(ui::Component* Sender) {
  (void)Sender;
  const image_rect r = Form1->archive.get_arg(1).roi();
  std::vector<field> f = {{"X0", std::to_string(r.left)},
                          {"Yf", std::to_string(r.top)},
                          {"Nx", std::to_string(r.right - r.left)},
                          {"Ny", std::to_string(r.bottom - r.top)}};
  int states[5] = {};
  if (!ask(f, {{0, "select all", true}, {1, "thickness on x", true}}, states)) return;
  const bool whole = states[0] == 1, thickness = states[1] == 1;
  int v[4] = {};
  if (!whole)
    for (int k = 0; k < 4; k++)
      if (!integer_of(f[static_cast<size_t>(k)], v[k])) return;
  const auto images = selected_images(*this);
  // The curves hold one real value per image: a complex image is refused.
  for (const auto& [item, image] : images)
    if (!operand_real(*image, "a selected image", "statistic", "the stored values of real images only")) return;
  // The typed rectangle clipped to each image; an empty one stops before anything changes.
  std::vector<image_rect> rects;
  for (auto& [item, image] : images) {
    image_rect c{0, 0, image->ny, image->nx};
    if (!whole) {
      c.left = std::clamp(v[0], 0, image->ny);
      c.top = std::clamp(v[1], 0, image->nx);
      c.right = std::clamp(v[0] + v[2], 0, image->ny);
      c.bottom = std::clamp(v[1] + v[3], 0, image->nx);
      if (c.right <= c.left || c.bottom <= c.top) {
        warn("the rectangle holds no pixel of " + std::string(image->name));
        return;
      }
    }
    // A pixel that is not a finite number inside the rectangle would turn the curve points NaN.
    const bool planes2 = image->type == 2 && image->im != nullptr;
    for (int i = c.top; i < c.bottom; i++)
      for (int j = c.left; j < c.right; j++)
        if (!std::isfinite(image->re[i][j]) || (planes2 && !std::isfinite(image->im[i][j]))) {
          warn("statistic: the pixel at row " + std::to_string(i) + ", column " + std::to_string(j) + " of " +
               std::string(image->name) + " is not a finite number: nothing added");
          return;
        }
    rects.push_back(c);
  }
  profili med, sig, max, min;
  int handled = 0;
  for (size_t k = 0; k < images.size(); k++) {
    immagini& image = *images[k].second;
    if (whole)
      image.reset_roi();
    else
      image.set_roi(rects[k]);
    image.show_roi(1);
    // Statistics of the stored values, whatever the display: a logarithmic view changes no pixel.
    float st[8] = {};
    const unsigned char log_display = image.log_display;
    image.log_display = 0;
    image.statistics(st, 1);
    image.log_display = log_display;
    const double x = thickness ? double(image.get_param(7)) * image.get_param(29) : handled;
    med.add_point(x, st[0]);
    sig.add_point(x, st[1]);
    max.add_point(x, st[2]);
    min.add_point(x, st[3]);
    handled++;
  }
  if (handled == 0) return;
  med.set_name("med list");
  sig.set_name("sig list");
  max.set_name("max list");
  min.set_name("min list");
  for (profili* p : {&med, &sig, &max, &min}) Form1->profiles.add(*p);
}

void Tim_mask::troughimagestat1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"pix x ", std::to_string(Form1->dbl_pixel.x)},
                          {"pix y ", std::to_string(Form1->dbl_pixel.y)},
                          {"param on x ", "-1"}};
  int px = 0, py = 0, param = 0;
  if (!ask(f) || !integer_of(f[0], px) || !integer_of(f[1], py) || !integer_of(f[2], param)) return;
  const auto chosen = selected_images(*this);
  if (chosen.empty()) {
    warn("trough image profil: select the images first");
    return;
  }
  // The abscissa is a header slot (a negative slot: the image's number): one that holds the same
  // value on every image puts every point at one abscissa.
  // Header slot 0 holds the image's type (1 real, 2 complex), set when it is drawn: no value of a
  // series, and one that would part a complex image from the real image of the same values.
  if (param == 0) {
    warn("param on x: header slot 0 holds the image's type (1 real, 2 complex), not a value of the series: give "
         "another slot, or -1 for the image number: nothing added");
    return;
  }
  if (param >= image_param_slots) {
    warn("param on x must be a header slot below " + std::to_string(image_param_slots) + ", or -1: nothing added");
    return;
  }
  if (param >= 0 && chosen.size() > 1) {
    const float first = chosen.front().second->get_param(param);
    bool varies = false;
    for (const auto& [item, image] : chosen) varies = varies || image->get_param(param) != first;
    if (!varies) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "param on x: header slot %d is %g on every selected image: give a slot that varies, or -1 "
                    "for the image number",
                    param, first);
      warn(text);
      return;
    }
  }
  profili real, imag;
  int n = 0;
  for (auto& [item, image] : selected_images(*this)) {
    image->set_contrast_mode(0);
    image->set_log(0);
    n++;
    const double x = param < 0 ? n : image->get_param(param);
    real.add_point(x, image->pixel_clamped(py, px, 0));
    imag.add_point(x, image->pixel_clamped(py, px, 1));
  }
  real.set_name("through images real");
  imag.set_name("through images imag");
  Form1->profiles.add(real);
  Form1->profiles.add(imag);
}

// The intensity-weighted mean of header slot 10 per pixel: sum(I p10) / sum(I).
void Tim_mask::throughimagesparamaverage1Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty() || !selection_of_one_size(images)) return;
  immagini total(*images.front().second);
  immagini weighted = images.front().second->scaled(images.front().second->get_param(10));
  for (size_t k = 1; k < images.size(); k++) {
    total.add_inplace(*images[k].second);
    weighted.add_inplace(images[k].second->scaled(images[k].second->get_param(10)));
  }
  Form1->archive.add_image(weighted.div(total));
}

// histogs: the histogram of every pixel of each image, over the range of its values.
void Tim_mask::histogs1Click(ui::Component* Sender) {
  (void)Sender;
  const int bins = std::max(Form1->options().his_bin, 1);
  // The bins' abscissae and counts, and the profile made of them.
  if (!fits_in_memory(bins * 32.0)) {
    warn("histogs: " + std::to_string(bins) + " bins (Options > histo binning) do not fit in the free memory: nothing added");
    return;
  }
  // A histogram counts real values: a complex image is refused before anything is added.
  for (const auto& [item, image] : selected_images(*this))
    if (!operand_real(*image, "a selected image", "histogs", "the values of real images only")) return;
  for (auto& [item, image] : selected_images(*this)) {
    image->reset_roi();
    double lo = 0, hi = 0;
    bool first = true;
    for (int i = 0; i < image->nx; i++)
      for (int j = 0; j < image->ny; j++) {
        const double v = image->value_at(i, j);
        if (first || v < lo) lo = v;
        if (first || v > hi) hi = v;
        first = false;
      }
    const double b = hi > lo ? (hi - lo) / bins : 1.0;
    std::vector<double> xs(static_cast<size_t>(bins)), ys(static_cast<size_t>(bins), 0.0);
    for (int k = 0; k < bins; k++) xs[static_cast<size_t>(k)] = lo + k * b;
    for (int i = 0; i < image->nx; i++)
      for (int j = 0; j < image->ny; j++) {
        const int k = std::clamp(static_cast<int>((image->value_at(i, j) - lo) / b), 0, bins - 1);
        ys[static_cast<size_t>(k)] += 1;
      }
    profili h;
    h.set_data(xs.data(), ys.data(), bins);
    char name[160];
    std::snprintf(name, sizeof name, "histog %.115s", image->name);
    h.set_name(name);
    std::printf("h%d\n", item);
    Form1->profiles.add(h);
  }
}

// ---- unions ----

namespace {

// The selected images joined down the rows (vertical) or along the columns, `gap` pixels of 1.0
// between them.
bool make_union(const Tim_mask& w, bool vertical, immagini& out) {
  const auto images = selected_images(w);
  if (images.empty()) return false;
  const immagini& first = *images.front().second;
  // Each image takes the first's place in the union: another size would be cut or leave a hole,
  // and another pixel size would put two scales on one field.
  for (const auto& entry : images)
    if (!operands_agree(first, first.name, *entry.second, entry.second->name, agree_size | agree_type) ||
        !operands_agree(first, first.name, *entry.second, entry.second->name, agree_calibration))
      return false;
  const int gap = std::max(Form1->options().spacer, 0);
  const int n = static_cast<int>(images.size());
  // The size is checked in doubles before it is made: a wide spacer overflows an int.
  const double rows_asked = vertical ? (first.nx + static_cast<double>(gap)) * n : first.nx;
  const double cols_asked = vertical ? first.ny : (first.ny + static_cast<double>(gap)) * n;
  if (!result_fits(rows_asked, cols_asked, first.type, vertical ? "Union > images" : "Union > image->line X"))
    return false;
  const int rows = static_cast<int>(rows_asked), cols = static_cast<int>(cols_asked);
  out = immagini(rows, cols, first.type);
  out.set_constant(1.0);
  if (out.im)
    for (int i = 0; i < rows; i++) std::fill(out.im[i], out.im[i] + cols, 0.0f);
  for (int k = 0; k < n; k++)
    out.paste_at(*images[static_cast<size_t>(k)].second, vertical ? (first.nx + gap) * k : 0,
                 vertical ? 0 : (first.ny + gap) * k);
  // The first image's pixels, units and centre over the whole field.
  result_geometry::cropped(out, first, 0, 0);
  out.set_name(vertical ? "union y" : "union x");
  return true;
}

}  // namespace

void Tim_mask::images1Click(ui::Component* Sender) {
  (void)Sender;
  immagini u;
  if (make_union(*this, true, u)) Form1->archive.add_image(u);
}

void Tim_mask::imagelineX1Click(ui::Component* Sender) {
  (void)Sender;
  immagini u;
  if (make_union(*this, false, u)) Form1->archive.add_image(u);
  refresh_list();
}
