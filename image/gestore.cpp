// SPDX-License-Identifier: GPL-3.0-or-later
// The image archive: lists, operands, thumbnails, markers, paging, deletion and selections.
#include "image/gestore.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "image/render.h"
#include "foundation/access_record.h"
#include "platform/ui/application.h"
#include "platform/ui/command_guard.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/graphic_controls.h"
#include "platform/ui/ranges.h"

namespace {

// Index (among the shown images) of the image in thumbnail slot 0, per list; shared by every archive
// and by the image catalogue.
int first_visible[2] = {0, 0};

// Blank thumbnails and views show black, as the empty strip does at start and as the band around a
// picture smaller than its thumbnail does.
constexpr TColor placeholder_colour = 0x000000;

int list_number(int list) { return list == 2 ? 2 : 1; }
int operand_slot(int k) { return k == 1 ? 0 : k == 3 ? 2 : 1; }

}  // namespace

int parse_thumb_name(const char* name, int& number, int& list) {
  number = 0;
  list = name != nullptr && name[0] == 'f' ? 2 : 1;
  if (name == nullptr) return 0;
  const char* p = name;
  while (*p != '\0' && std::isalpha(static_cast<unsigned char>(*p))) p++;
  // The digits that follow the letters; a name without them, or with more than an int holds, gives 0.
  long long n = 0;
  const char* digits = p;
  for (; std::isdigit(static_cast<unsigned char>(*p)) && n <= INT_MAX; ++p) n = 10 * n + (*p - '0');
  number = p > digits && n <= INT_MAX ? static_cast<int>(n) : 0;
  return number;
}

gestore::gestore() {
  set_live_images(1);
  list1.push_back(std::make_unique<immagini>());
  list2.push_back(std::make_unique<immagini>());
  placeholder = std::make_unique<gfx::Bitmap>(2, 2);
  placeholder->Fill(placeholder_colour);
}

gestore::~gestore() = default;

// ---------------------------------------------------------------- binding

void gestore::set_thumb_image(int slot, ui::Image* control) {
  if (slot >= 0 && slot < thumb_slots)
    thumbs1[slot] = control;
  else if (slot == -1)
    view1 = control;
  else if (slot == -2)
    view2 = control;
  else
    return;
  bound = 1;
}

void gestore::set_thumb_image2(int slot, ui::Image* control) {
  if (slot < 0 || slot >= thumb_slots) return;
  thumbs2[slot] = control;
  bound = 2;
}

void gestore::set_marker_shape(int k, ui::Shape* shape) {
  if (k >= 0 && k < 3) markers[k] = shape;
}

void gestore::set_scroll_bars(ui::ScrollBar* horizontal, ui::ScrollBar* vertical) {
  scroll1[0] = horizontal;
  scroll1[1] = vertical;
}

void gestore::set_scroll_bars2(ui::ScrollBar* horizontal, ui::ScrollBar* vertical) {
  scroll2[0] = horizontal;
  scroll2[1] = vertical;
}

void gestore::set_view_size(int width, int height) {
  view_w = width < 360 ? 360 : width;
  view_h = height < 360 ? 360 : height;
}

// ---------------------------------------------------------------- operands

// The image operand k (0..2) names, or null when it names none.
immagini* gestore::operand(int k) {
  const int index = arg_index[k];
  if (index < 0) return nullptr;
  const int list = list_number(arg_list[k]);
  if (index + 1 >= count_of(list)) return nullptr;
  return list_of(list)[static_cast<size_t>(index + 1)].get();
}

immagini& gestore::get_arg(int k) {
  immagini* image = operand(operand_slot(k));
  immagini& taken = image != nullptr ? *image : *list1[0];
  access_record::arg(k, &taken);
  return taken;
}

const immagini& gestore::shown_arg(int k) {
  immagini* image = operand(operand_slot(k));
  return image != nullptr ? *image : *list1[0];
}

void gestore::note_read(int element, int list) const {
  for (int k = 0; k < 3; k++)
    if (arg_index[k] >= 0 && arg_index[k] + 1 == element && list_number(arg_list[k]) == list_number(list))
      access_record::arg(k + 1, const_cast<gestore*>(this)->operand(k));
}

bool gestore::has_arg(int k) const { return const_cast<gestore*>(this)->operand(operand_slot(k)) != nullptr; }

void gestore::set_arg1_image(const immagini& image) { get_arg(1).copy_same_size(image); }

void gestore::draw_arg1() { render_view1(get_arg(1)); }

// ---------------------------------------------------------------- drawing helpers

ui::Image* gestore::thumb(int list, int slot) const {
  if (slot < 0 || slot >= thumb_slots) return nullptr;
  return list == 2 ? thumbs2[slot] : thumbs1[slot];
}

void gestore::render_thumb(immagini& image, int list, int slot) {
  if (ui::Image* view = thumb(list, slot)) image.render(view, thumb_size, thumb_size);
}

void gestore::render_view1(immagini& image) {
  if (view1 == nullptr) return;
  image.render(view1, view_w, view_h);
  show_ranges(image, 1);
}

void gestore::render_view2(immagini& image) {
  if (view2 == nullptr) return;
  image.render(view2, 360, 360);
  show_ranges(image, 2);
}

// The view's scroll bars take the image's ranges. With a window bound, it sets them itself, and
// their positions with them: a bar pulled into a shorter range must not hand the position it had
// for the previous image to this one.
void gestore::show_ranges(immagini& image, int view) {
  if (view_shown) {
    view_shown(view);
  } else if (view == 2) {
    image.set_scrollbars(scroll2[0], scroll2[1], 360, 360);
  } else {
    image.set_scrollbars(scroll1[0], scroll1[1], view_w, view_h);
  }
}

void gestore::blank(ui::Image* view) {
  if (view == nullptr) return;
  gfx::Bitmap& picture = view_picture(view);
  picture.Canvas().StretchDraw(gfx::TRect{0, 0, picture.Width(), picture.Height()}, *placeholder);
  view_picture_changed(view);
  if (view_shown && view == view1) view_shown(1);
  if (view_shown && view == view2) view_shown(2);
}

// ---------------------------------------------------------------- lists

namespace {

// Why an image means nothing as a result ("" when it does): no pixel, or no finite pixel.
std::string meaningless(const immagini& image) {
  if (image.nx <= 0 || image.ny <= 0 || image.re == nullptr)
    return "the result has no pixel (" + std::to_string(image.nx) + " x " + std::to_string(image.ny) + ")";
  for (int i = 0; i < image.nx; i++) {
    const float* r = image.re[i];
    const float* m = image.type == 2 && image.im != nullptr ? image.im[i] : nullptr;
    for (int j = 0; j < image.ny; j++)
      if (std::isfinite(r[j]) && (m == nullptr || std::isfinite(m[j]))) return "";
  }
  return "every pixel of the result is not a finite number";
}

bool refused_result(const immagini& image) {
  const std::string why = meaningless(image);
  if (why.empty()) return false;
  const std::string& command = ui::current_command();
  Application.message_box((command.empty() ? std::string("the image") : command) + ": " + why + ": nothing was added",
                          "guarda", ui::mbOk);
  return true;
}

}  // namespace

int gestore::append(int list, const immagini& image) {
  if (refuse_meaningless && refused_result(image)) return -1;
  auto element = std::make_unique<immagini>();
  element->assign(image);
  // The colour-scale band an image holds is drawn with it in the archive too.
  element->colour_scale_on = image.colour_scale_on;
  std::memcpy(element->scale_geometry, image.scale_geometry, sizeof element->scale_geometry);
  return append(list, std::move(element));
}

int gestore::append(int list, std::unique_ptr<immagini> element) {
  auto& images = list_of(list);
  int& count = count_of(list);
  // Both lists keep every result; the strips scroll to show the later ones.
  images.push_back(std::move(element));
  count++;
  const int index = count - 2;
  arg_index[0] = index;
  arg_list[0] = list;
  // The new image is arg1 and is always drawn in the first view; its thumbnail only when its
  // place is on the visible strip. The first view then takes the picture just made for the
  // thumbnail.
  const int slot = index - first_visible[list - 1];
  if (bound != 0) {
    immagini& added = *images[static_cast<size_t>(index + 1)];
    ui::Image* strip = slot >= 0 && slot < thumb_slots ? thumb(list, slot) : nullptr;
    if (strip != nullptr) added.render(strip, thumb_size, thumb_size);
    if (view1 != nullptr) {
      if (strip != nullptr)
        render_again(added, view1, view_w, view_h);
      else
        added.render(view1, view_w, view_h);
      show_ranges(added, 1);
    }
  }
  place_markers();
  return index;
}

int gestore::add_image(const immagini& image) { return append(1, image); }

int gestore::add_image(immagini&& image) {
  // A refused image keeps its planes.
  if (refuse_meaningless && refused_result(image)) return -1;
  auto element = std::make_unique<immagini>();
  const int scale_on = image.colour_scale_on;
  int geometry[6];
  std::memcpy(geometry, image.scale_geometry, sizeof geometry);
  element->take(image);
  element->colour_scale_on = scale_on;
  std::memcpy(element->scale_geometry, geometry, sizeof geometry);
  return append(1, std::move(element));
}

int gestore::add_image2(const immagini& image) { return append(2, image); }

// An image taken by its place is noted as a read of the operand it is, as get_arg notes it.
immagini& gestore::get_image(int i) {
  if (i < 0 || i >= count1) return *list1[0];
  note_read(i, 1);
  return *list1[static_cast<size_t>(i)];
}

const char* gestore::shown_name(int i) const {
  return i >= 0 && i < count1 ? list1[static_cast<size_t>(i)]->name : list1[0]->name;
}

int gestore::index_of(const immagini* image, int list) const {
  const auto& held = list == 2 ? list2 : list1;
  const int n = list == 2 ? count2 : count1;
  for (int i = 1; i < n && i < static_cast<int>(held.size()); i++)
    if (held[static_cast<size_t>(i)].get() == image) return i - 1;  // element 0 is the hidden image
  return -1;
}

immagini& gestore::get_image_in(int i, int which) {
  if (i >= 0 && which == 0 && i < count1) {
    note_read(i, 1);
    return *list1[static_cast<size_t>(i)];
  }
  if (i >= 0 && which != 0 && i < count2) {
    note_read(i, 2);
    return *list2[static_cast<size_t>(i)];
  }
  return *list1[0];
}

namespace {

// The planes of an image, in bytes.
std::size_t plane_bytes(const immagini& image) {
  if (image.nx <= 0 || image.ny <= 0) return 0;
  return static_cast<std::size_t>(image.nx) * static_cast<std::size_t>(image.ny) * sizeof(float) *
         (image.type == 2 ? 2 : 1);
}

// Freed memory stays with the process up to the allocator's trim threshold (set high so that the
// planes of the next image need no fresh pages): after an image of 8 MiB or more leaves the archive
// (or a cleared list of that much) it goes back to the system, with the grey picture the renderings
// keep at the size of the last one, so a closed large image does not keep the workbench's size up.
void give_back_memory(std::size_t freed_bytes) {
  if (freed_bytes < (std::size_t{8} << 20)) return;
  release_render_picture();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

int gestore::delete_image(int n, int list) {
  list = list_number(list);
  const int e = n + first_visible[list - 1];
  int& count = count_of(list);
  if (e < 1 || e >= count) return 0;
  auto& images = list_of(list);
  const std::size_t freed = plane_bytes(*images[static_cast<std::size_t>(e)]);
  images.erase(images.begin() + e);
  count--;
  for (int k = 0; k < 3; k++) {
    if (arg_index[k] < 0 || list_number(arg_list[k]) != list) continue;
    if (arg_index[k] + 1 == e) {
      arg_index[k] = -1;
      if (k == 0) blank(view1);
      if (k == 1) blank(view2);
    } else if (arg_index[k] + 1 > e) {
      arg_index[k]--;
    }
  }
  if (immagini* a1 = operand(0)) render_view1(*a1);
  if (immagini* a2 = operand(1)) render_view2(*a2);
  place_markers();
  give_back_memory(freed);
  return 1;
}

void gestore::clear_list() {
  std::size_t freed = 0;
  for (std::size_t k = 1; k < list1.size(); k++)
    if (list1[k]) freed += plane_bytes(*list1[k]);
  list1.resize(1);
  count1 = 1;
  first_visible[0] = 0;
  for (int s = 0; s < thumb_slots - 1; s++) blank(thumbs1[s]);
  for (int k = 0; k < 3; k++) {
    if (arg_index[k] < 0 || list_number(arg_list[k]) != 1) continue;
    arg_index[k] = -1;
    if (k == 0) blank(view1);
    if (k == 1) blank(view2);
  }
  place_markers();
  give_back_memory(freed);
}

void gestore::clear_list2() {
  std::size_t freed = 0;
  for (std::size_t k = 1; k < list2.size(); k++)
    if (list2[k]) freed += plane_bytes(*list2[k]);
  list2.resize(1);
  count2 = 1;
  first_visible[1] = 0;
  for (int s = 0; s < thumb_slots - 1; s++) blank(thumbs2[s]);
  for (int k = 0; k < 3; k++) {
    if (arg_index[k] < 0 || list_number(arg_list[k]) != 2) continue;
    arg_index[k] = -1;
    if (k == 0) blank(view1);
    if (k == 1) blank(view2);
  }
  place_markers();
  give_back_memory(freed);
}

// ---------------------------------------------------------------- strip slots

int gestore::select_slot(int slot, int list, int unbound_result, int& element) {
  if (slot > 6) return -1;
  if (slot < 0) return -2;
  if (bound == 0) return unbound_result;
  element = first_visible[list - 1] + slot;
  if (element >= count_of(list) - 1) return 0;
  return 1;
}

int gestore::select_arg1(int slot, int list, int /*mode*/) {
  list = list_number(list);
  int e = 0;
  const int result = select_slot(slot, list, -3, e);
  if (result != 1) return result;
  arg_index[0] = e;
  arg_list[0] = list;
  immagini& image = *list_of(list)[static_cast<size_t>(e + 1)];
  render_thumb(image, list, slot);
  render_view1(image);
  place_markers();
  return 1;
}

int gestore::select_arg2(int slot, int list) {
  list = list_number(list);
  int e = 0;
  const int result = select_slot(slot, list, -4, e);
  if (result != 1) return result;
  arg_index[1] = e;
  arg_list[1] = list;
  immagini& image = *list_of(list)[static_cast<size_t>(e + 1)];
  render_thumb(image, list, slot);
  render_view2(image);
  place_markers();
  return 1;
}

int gestore::select_arg3(int slot, int list) {
  list = list_number(list);
  int e = 0;
  const int result = select_slot(slot, list, -4, e);
  if (result != 1) return result;
  arg_index[2] = e;
  arg_list[2] = list;
  place_markers();
  return 1;
}

void gestore::place_markers() {
  for (int k = 0; k < 3; k++) {
    ui::Shape* marker = markers[k];
    if (marker == nullptr) continue;
    if (k == 2 && arg_index[k] < 0) {
      // An unset arg3 shows no marker rather than a stale one.
      marker->SetVisible(false);
      continue;
    }
    const int list = arg_list[k] < 1 ? 1 : arg_list[k] > 2 ? 2 : arg_list[k];
    const int p = arg_index[k] - first_visible[list - 1];
    const bool shown = arg_index[k] >= 0 && p >= 0 && p <= 5;
    marker->SetBounds(64 * p + 11, 64 * (list - 1) + 7, marker->Width(), marker->Height());
    marker->SetVisible(shown);
  }
}

void gestore::draw_thumbnails(int list) {
  if (bound == 0) return;
  list = list_number(list);
  const auto& images = list_of(list);
  const int count = count_of(list);
  for (int s = 0; s < thumb_slots - 1; s++) {
    const int e = first_visible[list - 1] + s + 1;
    if (e < count)
      render_thumb(*images[static_cast<size_t>(e)], list, s);
    else
      blank(thumb(list, s));
  }
}

int gestore::scroll_list(int step, int which) {
  const int list = which == 0 ? 1 : 2;
  if (count_of(list) == 1) return 0;
  return set_first_visible(first_visible[list - 1] + step, which);
}

int gestore::set_first_visible(int value, int which) {
  const int list = which == 0 ? 1 : 2;
  const int count = count_of(list);
  if (value < 0) value = 0;
  if (value > count) value = count;
  first_visible[list - 1] = value;
  return value;
}

int gestore::get_first_visible() const { return first_visible[0]; }
int gestore::get_first_visible2() const { return first_visible[1]; }

// ---------------------------------------------------------------- selections of the first list

int gestore::set_selection(const int* flags) {
  sel_mask.assign(static_cast<size_t>(count1 + 1), 0);
  int selected = 0;
  for (int i = 0; flags != nullptr && i < count1 - 1; i++) {
    sel_mask[static_cast<size_t>(i + 1)] = flags[i] != 0 ? 1 : 0;
    if (sel_mask[static_cast<size_t>(i + 1)] != 0) selected++;
  }
  return selected;
}

int gestore::select_all() {
  sel_mask.assign(static_cast<size_t>(count1 + 1), 0);
  for (int i = 1; i < count1; i++) sel_mask[static_cast<size_t>(i)] = 1;
  return count1 - 1;
}

void gestore::apply_selected(const selected_op& operation, double a, double b) {
  const int start_count = count1;
  for (int i = 0; i < start_count && i < static_cast<int>(sel_mask.size()); i++) {
    if (sel_mask[static_cast<size_t>(i)] == 0) continue;
    immagini result;
    operation(result, *list1[static_cast<size_t>(i)], a, b);
    std::printf("executed for n=%d\n", i);
    add_image(result);
  }
  sel_mask.clear();
}

void gestore::apply_selected4(const selected_op4& operation, int a, int b, int c, int d) {
  const int start_count = count1;
  for (int i = 0; i < start_count && i < static_cast<int>(sel_mask.size()); i++) {
    if (sel_mask[static_cast<size_t>(i)] == 0) continue;
    immagini result;
    operation(result, *list1[static_cast<size_t>(i)], a, b, c, d);
    std::printf("executed for n=%d\n", i);
    add_image(result);
  }
  sel_mask.clear();
}
