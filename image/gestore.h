// SPDX-License-Identifier: GPL-3.0-or-later
// The image archive: two lists of images with hidden first elements, their thumbnail strips, the two
// views and the operand slots arg1, arg2, arg3 through which commands take their input.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "image/immagini.h"

namespace gfx {
class Bitmap;
}
namespace ui {
class Image;
class Shape;
class ScrollBar;
}
class image3D;

// Slots of a thumbnail strip (slot 6 shares the control of slot 5) and the thumbnail size.
constexpr int thumb_slots = 7;
constexpr int thumb_size = 51;

// Reads the list (1, or 2 for names beginning with "f") and the number after the letters of a
// thumbnail's name: "farc3" gives 3 and list 2. Returns the number (0 when there is none).
int parse_thumb_name(const char* name, int& number, int& list);

class gestore {
 public:
  using selected_op = std::function<void(immagini& result, immagini& source, double a, double b)>;
  using selected_op4 = std::function<void(immagini& result, immagini& source, int a, int b, int c, int d)>;

  gestore();
  ~gestore();
  gestore(const gestore&) = delete;
  gestore& operator=(const gestore&) = delete;

  // ---- binding to the window's controls ----
  // Slot 0..6: thumbnail of the first list; -1 the first view, -2 the second view.
  void set_thumb_image(int slot, ui::Image* control);
  void set_thumb_image2(int slot, ui::Image* control);
  void set_marker_shape(int k, ui::Shape* shape);
  void set_scroll_bars(ui::ScrollBar* horizontal, ui::ScrollBar* vertical);
  void set_scroll_bars2(ui::ScrollBar* horizontal, ui::ScrollBar* vertical);
  // Size of the first view, each at least 360.
  void set_view_size(int width, int height);
  // Told after the first view showed arg1 anew or was blanked (view 1), and after the second view
  // showed arg2 (view 2): the window puts its scroll bars, zoom box and pointer origin in step with
  // the image shown.
  std::function<void(int view)> view_shown;

  // ---- operands ----
  // k 1 arg1, 3 arg3, anything else arg2; the hidden image when the operand names no image.
  immagini& get_arg(int k);
  // The operand as the window's status and views show it: the same image as get_arg, but not
  // noted as taken by the command that runs (an access record sees operands, not the display).
  const immagini& shown_arg(int k);
  bool has_arg(int k) const;
  // A command that takes an image by its place (element `element` of list 1 or 2: a selected
  // catalogue item, a thumbnail) reads the operand that image is, if any: noted like get_arg.
  void note_read(int element, int list) const;
  int get_arg1_index() const { return arg_index[0]; }
  // Overwrites the image of arg1 (pixels, display state, name) when size and type agree.
  void set_arg1_image(const immagini& image);
  void draw_arg1();

  // ---- lists ----
  // Every result enters the lists through append. The archive of the main window refuses an image
  // of no pixel or whose every pixel is not a finite number, with a message naming the running
  // command; nothing changes and the index is -1. Stacks (image3D) take any slice.
  // Appends a deep copy to the first list; it becomes arg1. Returns its operand index.
  int add_image(const immagini& image);
  // Appends the image itself, its planes taken over (no copy); the argument is left without planes.
  int add_image(immagini&& image);
  // The same for the second list (Fourier results).
  int add_image2(const immagini& image);
  // Element i of list 1, or of list 2 when `which` is not 0 (the hidden image when there is none):
  // a command that takes an image by its place reads the operand it is, noted like get_arg.
  immagini& get_image(int i);
  immagini& get_image_in(int i, int which);
  // The name of element i of list 1 as a list of the archive shows it, not noted as read.
  const char* shown_name(int i) const;
  // The operand index of this very image in `list` (1 or 2), -1 when the list no longer holds it.
  int index_of(const immagini* image, int list) const;
  int count() const { return count1; }
  int count_all() const { return count1 + count2; }
  // n: 1-based thumbnail number on the strip of `list` (1 or 2). Returns 1 when an image was removed.
  int delete_image(int n, int list);
  void clear_list();
  void clear_list2();
  // Appends copies of a stack's slices to the first list, keeping their names; the operands stay
  // as they are and the strip is redrawn (defined with the stacks, image/image3D.cpp).
  void append_stack(const image3D& stack);

  // ---- thumbnails and selection by strip slot ----
  // 1 on success; -1 slot > 6, -2 slot < 0, -3 (-4 for arg2, arg3) unbound, 0 empty slot.
  int select_arg1(int slot, int list, int mode);
  int select_arg2(int slot, int list);
  int select_arg3(int slot, int list);
  void place_markers();
  void draw_thumbnails(int list);
  // which 0 the first list, 1 the second.
  int scroll_list(int step, int which);
  int set_first_visible(int value, int which);
  int get_first_visible() const;
  int get_first_visible2() const;

  // ---- work on a selection of the first list ----
  int set_selection(const int* flags);
  int select_all();
  void apply_selected(const selected_op& operation, double a, double b);
  void apply_selected4(const selected_op4& operation, int a, int b, int c, int d);

  // ---- state (the image stack and the catalogue read it) ----
  ui::Image* thumbs1[thumb_slots] = {};
  ui::Image* thumbs2[thumb_slots] = {};
  ui::Image* view1 = nullptr;
  ui::Image* view2 = nullptr;
  ui::Shape* markers[3] = {};
  ui::ScrollBar* scroll1[2] = {};
  ui::ScrollBar* scroll2[2] = {};
  // Element 0 of each list is the hidden 2 x 2 image. Elements are held by pointer so that they
  // keep their whole state while the lists grow and shrink.
  std::vector<std::unique_ptr<immagini>> list1;
  std::vector<std::unique_ptr<immagini>> list2;
  int arg_index[3] = {-1, -1, -1};  // operand k names element arg_index[k] + 1 of its list
  int arg_list[3] = {0, 0, 0};      // 1 first list, 2 second
  int count1 = 1, count2 = 1;
  std::unique_ptr<gfx::Bitmap> placeholder;
  std::vector<unsigned char> sel_mask;
  int view_w = 360, view_h = 360;
  int bound = 0;

 protected:
  bool refuse_meaningless = true;

 private:
  std::vector<std::unique_ptr<immagini>>& list_of(int list) { return list == 2 ? list2 : list1; }
  int& count_of(int list) { return list == 2 ? count2 : count1; }
  ui::Image* thumb(int list, int slot) const;
  immagini* operand(int k);
  int append(int list, const immagini& image);
  int append(int list, std::unique_ptr<immagini> element);
  int select_slot(int slot, int list, int unbound_result, int& element);
  void render_thumb(immagini& image, int list, int slot);
  void render_view1(immagini& image);
  void render_view2(immagini& image);
  void show_ranges(immagini& image, int view);
  void blank(ui::Image* view);
};
