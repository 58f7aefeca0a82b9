// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's per-image commands: alignment of the selected images on a common window,
// barycentre markers, reference-area normalisation, position maps, curves repeated over the series,
// resampling, threshold, crop, blur, mirror symmetrisation, tiling, quadrant swap and the synthetic
// series made from arg1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <numbers>

#include "image/image3D.h"
#include "image/map_inversion.h"
#include "image/operand_check.h"
#include "foundation/beam_energy.h"
#include "foundation/value_text.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/image_catalogue_support.h"
#include "mainwindow/synthesis_bounds.h"
#include "mainwindow/typed_lengths.h"
#include "platform/ui/application.h"
#include "profiletools/profchooser.h"
#include "simulation/probe_cl.h"

using catalogue::ask;
using catalogue::field;
using catalogue::integer_of;
using catalogue::number_of;
using catalogue::selected_images;
using catalogue::warn;

namespace {

// A rectangle clipped to an image; false when nothing of it is left.
bool clip_to(const immagini& image, image_rect& r) {
  r.left = std::clamp(r.left, 0, image.ny);
  r.right = std::clamp(r.right, 0, image.ny);
  r.top = std::clamp(r.top, 0, image.nx);
  r.bottom = std::clamp(r.bottom, 0, image.nx);
  return r.right > r.left && r.bottom > r.top;
}

// Clips one rectangle to every image; false after a message when one of them keeps no pixel.
bool clip_for_all(const std::vector<std::pair<int, immagini*>>& images, const image_rect& wanted,
                  std::vector<image_rect>& out) {
  out.clear();
  for (auto& [item, image] : images) {
    image_rect r = wanted;
    if (!clip_to(*image, r)) {
      warn("the rectangle holds no pixel of " + std::string(image->name));
      return false;
    }
    out.push_back(r);
  }
  return true;
}

void progress(int done, int items) {
  std::printf("now at %f %%\b", items > 0 ? 100.0 * done / items : 0.0);
}

// The first image selected in the list, or nullptr when none is.
const immagini* first_selected(const Tim_mask& window) {
  const auto images = selected_images(window);
  return images.empty() ? nullptr : images.front().second;
}

std::string whole_text(long long v) { return std::to_string(v); }

}  // namespace

std::vector<ui::MenuRow> Tim_mask::union_menu_rows() {
  return {{"Union1", "Union", {},
           {{"images1", "image->line Y", ui::bind(this, &Tim_mask::images1Click)},
            {"imagelineX1", "image->line X", ui::bind(this, &Tim_mask::imagelineX1Click)},
            {"alignscale1", "align/scale",
             {},
             {{"bre", "by rect (stretch ok)", ui::bind(this, &Tim_mask::breClick)},
              {"byrct21", "by rect2 (stretch)", ui::bind(this, &Tim_mask::byrct21Click)},
              {"Byrect3noscale1", "By rect 3 (no scale)", ui::bind(this, &Tim_mask::Byrect3noscale1Click)},
              {"Bybaricenter1", "By baricenter", ui::bind(this, &Tim_mask::Bybaricenter1Click)},
              {"Byrectandmagnfication1", "By rect and magnfication",
               ui::bind(this, &Tim_mask::Byrectandmagnfication1Click)},
              {"Byrect41", "By rect4", ui::bind(this, &Tim_mask::Byrect41Click)},
              {"Extended1", "Extended ", ui::bind(this, &Tim_mask::Extended1Click)},
              {"Byxcorr1", "By x corr", {}}}}}}};
}

// ---- alignment ----

void Tim_mask::align(align_kind kind) {
  const auto images = selected_images(*this);
  if (images.empty()) return;
  // A pixel that is not a finite number makes the barycentre NaN: the frame would be cut at 0, 0.
  if (kind == align_kind::barycentre)
    for (const auto& [item, image] : images)
      if (!operand_finite(*image, "a selected image", "By baricenter")) return;
  struct anchor {
    float ax, ay, sx, sy;
  };
  std::vector<anchor> anchors;
  std::vector<image_rect> rects;
  float W = 0, H = 0;
  const bool by_rect = kind != align_kind::barycentre;
  for (auto& [item, image] : images) {
    image_rect r = image->roi();
    if (by_rect && !clip_to(*image, r)) {
      warn("the region of " + std::string(image->name) + " holds no pixel: nothing was aligned");
      return;
    }
    rects.push_back(r);
    W = std::max(W, static_cast<float>(r.right - r.left));
    H = std::max(H, static_cast<float>(r.bottom - r.top));
  }
  const double p1 = images.front().second->pixel_size(0);
  for (size_t k = 0; k < images.size(); k++) {
    immagini& image = *images[k].second;
    const image_rect& r = rects[k];
    const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
    anchor a{static_cast<float>(r.left), static_cast<float>(r.top), 1.0f, 1.0f};
    switch (kind) {
      case align_kind::stretch:
        a.sx = a.sy = W / w;
        break;
      case align_kind::stretch2:
        a.sx = W / w;
        a.sy = H / h;
        break;
      case align_kind::magnification: {
        const double p = image.pixel_size(0);
        a.sx = a.sy = p1 != 0 ? static_cast<float>(p / p1) : 1.0f;
        break;
      }
      case align_kind::barycentre: {
        const double row = image.barycentre(0, 0), col = image.barycentre(1, 0);
        std::printf("baricenter %f %f \n", row, col);
        a.ax = static_cast<float>(col);
        a.ay = static_cast<float>(row);
        break;
      }
      case align_kind::no_scale:
        break;
    }
    anchors.push_back(a);
  }
  float mL = 0, mR = 0, mT = 0, mB = 0;
  for (size_t k = 0; k < images.size(); k++) {
    const immagini& image = *images[k].second;
    const anchor& a = anchors[k];
    const float L = a.ax * a.sx, R = (image.ny - a.ax) * a.sx, T = a.ay * a.sy, B = (image.nx - a.ay) * a.sy;
    if (k == 0) {
      mL = L, mR = R, mT = T, mB = B;
    } else {
      mL = std::min(mL, L), mR = std::min(mR, R), mT = std::min(mT, T), mB = std::min(mB, B);
    }
  }
  for (size_t k = 0; k < images.size(); k++) {
    const anchor& a = anchors[k];
    float x0 = a.ax * a.sx - mL, y0 = a.ay * a.sy - mT;
    float x1 = x0 + mL + mR, y1 = y0 + mT + mB;
    const float window[4] = {std::max(x0, 0.f), std::max(x1, 0.f), std::max(y0, 0.f), std::max(y1, 0.f)};
    immagini result;
    result.refit(*images[k].second, a.sx, a.sy, window);
    Form1->archive.add_image(result);
  }
}

void Tim_mask::breClick(ui::Component*) { align(align_kind::stretch); }
void Tim_mask::byrct21Click(ui::Component*) { align(align_kind::stretch2); }
void Tim_mask::Byrect3noscale1Click(ui::Component*) { align(align_kind::no_scale); }
void Tim_mask::Bybaricenter1Click(ui::Component*) { align(align_kind::barycentre); }
void Tim_mask::Byrectandmagnfication1Click(ui::Component*) { align(align_kind::magnification); }
void Tim_mask::Byrect41Click(ui::Component*) { align(align_kind::stretch2); }
void Tim_mask::Extended1Click(ui::Component*) { align(align_kind::stretch2); }

// ---- barycentre marker ----

void Tim_mask::baricenter1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> f = {{"blur (pix) "}};
  double blur = 0;
  if (!ask(f) || !number_of(f[0], blur, 0.0)) return;
  const auto images = selected_images(*this);
  // A blur wider than the image spreads the marker over all of it.
  for (const auto& [item, image] : images)
    if (blur > std::max(image->nx, image->ny)) {
      char text[240];
      std::snprintf(text, sizeof text, "blur (pix) %g is wider than %.60s (%d x %d): nothing added", blur, image->name,
                    image->nx, image->ny);
      warn(text);
      return;
    }
  // A pixel that is not a finite number makes the barycentre NaN (the marker would land on 0, 0);
  // a complex image has no barycentre of its values.
  for (const auto& [item, image] : images)
    if (!operand_finite(*image, "a selected image", "baricenter") ||
        !operand_real(*image, "a selected image", "baricenter", "the values of real images only"))
      return;
  for (auto& [item, image] : images) {
    const double row = image->barycentre(0, 0), col = image->barycentre(1, 0);
    std::printf("x y=%f %f \n", row, col);
    // The marker on the pixel nearest the barycentre.
    immagini marker;
    marker.delta(*image, static_cast<int>(std::lround(row)), static_cast<int>(std::lround(col)));
    if (blur > 0) {
      immagini g;
      g.gauss_pixels(marker, blur);
      const immagini c = marker.is_pow2() ? immagini::convolve(g, marker) : immagini::convolve_fft(g, marker);
      immagini real;
      real.real_part(c);
      Form1->archive.add_image(real);
    } else {
      Form1->archive.add_image(marker);
    }
  }
}

// ---- reference areas ----

bool Tim_mask::ask_region(const char* const captions[4], bool left_top_first, int values[4]) {
  const image_rect r = Form1->archive.get_arg(1).roi();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int defaults[4] = {left_top_first ? r.left : w, left_top_first ? r.top : h, left_top_first ? w : r.left,
                           left_top_first ? h : r.top};
  std::vector<field> f;
  for (int k = 0; k < 4; k++) f.push_back({captions[k], std::to_string(defaults[k])});
  if (!ask(f)) return false;
  for (int k = 0; k < 4; k++)
    if (!integer_of(f[static_cast<size_t>(k)], values[k])) return false;
  return true;
}

void Tim_mask::reference_area(bool subtract) {
  static const char* const captions[4] = {"X0", "Yf", "Nx", "Ny"};
  int v[4] = {};
  if (!ask_region(captions, true, v)) return;
  const auto images = selected_images(*this);
  std::vector<image_rect> rects;
  if (!clip_for_all(images, image_rect{v[0], v[1], v[0] + v[2], v[1] + v[3]}, rects)) return;
  for (size_t k = 0; k < images.size(); k++) {
    immagini& image = *images[k].second;
    image.set_roi(rects[k]);
    float m = 0, second = 0;
    image.roi_average(m, second);
    immagini copy(image);
    if (subtract && image.type == 2 && image.im != nullptr) {
      // A complex image has the region's complex mean subtracted from both planes (its RMS modulus,
      // the scale of a wave, is no value to subtract from the real plane alone).
      const image_rect px = image.roi_pixels();
      double sum_re = 0, sum_im = 0;
      long count = 0;
      for (int i = px.top; i < px.bottom; i++)
        for (int j = px.left; j < px.right; j++, count++) sum_re += image.re[i][j], sum_im += image.im[i][j];
      const double mean_re = count > 0 ? sum_re / count : 0.0, mean_im = count > 0 ? sum_im / count : 0.0;
      for (int i = 0; i < copy.nx; i++)
        for (int j = 0; j < copy.ny; j++) {
          copy.re[i][j] = static_cast<float>(copy.re[i][j] - mean_re);
          copy.im[i][j] = static_cast<float>(copy.im[i][j] - mean_im);
        }
    } else if (subtract) {
      copy = image.plus_constant(-m);
    } else {
      copy.normalise_background(m);
    }
    char name[40];
    std::snprintf(name, sizeof name, "norm %d", images[k].first);
    copy.set_name(name);
    Form1->archive.add_image(copy);
  }
}

void Tim_mask::Torefarea1Click(ui::Component*) { reference_area(false); }
void Tim_mask::subtractrefarea1Click(ui::Component*) { reference_area(true); }

// ---- position maps ----

void Tim_mask::findxyusingarg341Click(ui::Component* Sender) {
  (void)Sender;
  image3D stack;
  for (auto& [item, image] : selected_images(*this)) stack.add_image(*image);
  if (stack.slices() == 0) {
    warn("select the two measured maps and the two reference maps");
    return;
  }
  immagini& x = stack.get_slice(1);
  immagini& y = stack.get_slice(std::min(2, stack.slices()));
  // The measured maps pair their values pixel by pixel, and so do the reference maps: each pair
  // on one grid. Position maps are real: an imaginary plane would be dropped.
  const immagini& ref_x = stack.get_slice(std::min(3, stack.slices()));
  const immagini& ref_y = stack.get_slice(std::min(4, stack.slices()));
  const unsigned one_grid = agree_size | agree_calibration | agree_real;
  if (!operands_agree(x, "the measured x map", y, "the measured y map", one_grid) ||
      !operands_agree(ref_x, "the reference x map", ref_y, "the reference y map", one_grid))
    return;
  immagini mx(x), my(y);
  if (maps_to_xy(mx, my, ref_x, ref_y) != 0) {
    warn("the reference maps are empty or smaller than the measured ones");
    return;
  }
  Form1->archive.add_image(mx);
  Form1->archive.add_image(my);
}

// ---- curves repeated over the series ----

void Tim_mask::alongy1Click(ui::Component* Sender) {
  (void)Sender;
  static const char* const captions[4] = {"new dim x", "new dim y", "offset x", "offset y"};
  int v[4] = {};
  if (!ask_region(captions, false, v)) return;
  const auto images = selected_images(*this);
  // A curve holds one real value per point: the sums of a complex image have no place in it.
  for (const auto& [item, image] : images)
    if (!operand_real(*image, "a selected image", "along y", "the real values of real images only")) return;
  std::vector<image_rect> rects;
  if (!clip_for_all(images, image_rect{v[2], v[3], v[2] + v[0], v[3] + v[1]}, rects)) return;
  int n = 0;
  for (size_t k = 0; k < images.size(); k++) {
    images[k].second->set_roi(rects[k]);
    profili p;
    p.sum_along_y(*images[k].second);
    p.set_name("p");
    Form1->profiles.add(p);
    std::printf("now at %d\n", ++n);
  }
}

// along x: a confirmation of its own, then each image's sums along x over its own region.
void Tim_mask::alongx1Click(ui::Component* Sender) {
  (void)Sender;
  std::vector<field> none;
  if (!ask(none)) return;
  const auto images = selected_images(*this);
  // A curve holds one real value per point: the sums of a complex image have no place in it.
  for (const auto& [item, image] : images)
    if (!operand_real(*image, "a selected image", "along x", "the real values of real images only")) return;
  // Every region must hold pixels, checked before anything is added.
  for (auto& [item, image] : images) {
    image_rect r = image->roi();
    if (!clip_to(*image, r)) {
      warn("along x: the region of " + std::string(image->name) + " holds no pixel: nothing added");
      return;
    }
  }
  for (auto& [item, image] : images) {
    image_rect r = image->roi();
    clip_to(*image, r);
    image->set_roi(r);
    profili p;
    p.sum_along_x(*image);
    p.set_name("p");
    Form1->profiles.add(p);
  }
}

void Tim_mask::repeatprofileonimages1Click(ui::Component* Sender) {
  (void)Sender;
  Form1->pick_mode = 22;
}

int catalogue_repeat_profile(double fx, double fy, int width) {
  if (im_mask == nullptr) return 0;
  proflist& list = Form1->profiles;
  int first = -1, made = 0;
  for (auto& [item, image] : selected_images(*im_mask)) {
    profili p;
    double start[2], end[2];
    int w = 0;
    Form1->line_profile.get_line(start, end, w);
    p.set_start_point(start[0], start[1]);
    p.line_profile(*image, fx, fy, width);
    const int count = list.add(p);
    if (count < 1) continue;  // refused: the list said why
    if (first < 0) first = count - 1;
    made++;
  }
  Form1->redraw_view1();
  Form1->show_profiles();
  if (first >= 0 && profchooser) {
    profchooser->arg1 = first;
    profchooser->searg1->SetText(list.get_item(first).name_text());
  }
  if (profchooser) profchooser->refresh_list();
  return made;
}

// ---- resampling, threshold, crop, blur ----

namespace {
// Rows and columns of the result of a counts command on one source image (a the first count, b
// the second).
using result_shape = void (*)(const immagini& source, double a, double b, double& rows, double& columns);

// Asks two whole counts of at least 1 and applies op to the images selected in the list (a the
// first count, b the second). Every result must fit (each side up to 65536 pixels, the whole in
// half the free memory) before any is made.
void counts_on_selection(Tim_mask& window, field first, field second, const char* refusal,
                         const gestore::selected_op& op, result_shape shape) {
  std::vector<field> f = {std::move(first), std::move(second)};
  int nx = 0, ny = 0;
  if (ask(f) && integer_of(f[0], nx) && integer_of(f[1], ny)) {
    bool fits = true;
    if (nx >= 1 && ny >= 1)
      for (auto& [item, image] : selected_images(window)) {
        double rows = 0, columns = 0;
        shape(*image, nx, ny, rows, columns);
        if (!(fits = synthesis_bounds::new_image_fits(rows, columns, "the result"))) break;
      }
    if (nx < 1 || ny < 1) {
      warn(refusal);
    } else if (!fits) {
      // refused above, with the size
    } else {
      gestore& archive = Form1->archive;
      std::vector<int> flags(static_cast<size_t>(std::max(archive.count() - 1, 0)), 0);
      for (int item : window.selected_items())
        if (item < static_cast<int>(flags.size())) flags[static_cast<size_t>(item)] = 1;
      archive.set_selection(flags.data());
      archive.apply_selected(op, nx, ny);
    }
  }
  window.refresh_list();
}
}  // namespace

void Tim_mask::spline1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed: twice the columns and rows of the first selected image.
  const immagini* first = first_selected(*this);
  const std::string columns = first ? whole_text(2LL * std::max(first->ny, 1)) : "1";
  const std::string rows = first ? whole_text(2LL * std::max(first->nx, 1)) : "1";
  counts_on_selection(*this, {"new_x", columns}, {"new_y", rows}, "new_x and new_y must be at least 1",
                      [](immagini& result, immagini& source, double a, double b) {
                        result.stretch_spline(source, static_cast<int>(b), static_cast<int>(a));
                      },
                      [](const immagini&, double a, double b, double& rows, double& columns) {
                        rows = b;
                        columns = a;
                      });
}

void Tim_mask::rebin1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed: blocks of 2 x 2, or of what the smallest selected image holds.
  int most_x = 2, most_y = 2;
  for (auto& [item, image] : selected_images(*this)) {
    most_x = std::clamp(image->nx, 1, most_x);
    most_y = std::clamp(image->ny, 1, most_y);
  }
  std::vector<field> f = {{"rebin x", whole_text(most_x)}, {"rebin y", whole_text(most_y)}};
  int fx = 0, fy = 0;
  if (ask(f) && integer_of(f[0], fx) && integer_of(f[1], fy)) {
    // Every selected image must hold at least one block: checked before anything is added.
    bool fits = true;
    for (auto& [item, image] : selected_images(*this)) fits = fits && fx <= image->nx && fy <= image->ny;
    if (fx < 1 || fy < 1) {
      warn("the rebin factors must be at least 1");
    } else if (!fits) {
      warn("the rebin factors must not exceed the rows and columns of the selected images: nothing was added");
    } else {
      const int items = im_lista->Count();
      int done = 0;
      for (auto& [item, image] : selected_images(*this)) {
        // Both planes of a complex image are averaged: the rebin of a complex image is complex.
        immagini r;
        r.rebin(*image, fx, fy, 1);
        Form1->archive.add_image(r);
        progress(done++, items);
      }
    }
  }
  refresh_list();
}

void Tim_mask::Thereshold1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed: the mean of the first selected image as the max (a binarised result shows where the
  // image lies above it) and its smallest value as the min, both over its finite pixels.
  std::vector<field> f = {{"max thereshold"}, {"min thereshold"}};
  if (const immagini* first = first_selected(*this)) {
    double sum = 0;
    long long n = 0;
    float least = 0;
    for (int i = 0; i < first->nx; i++)
      for (int j = 0; j < first->ny; j++)
        if (const float v = first->re[i][j]; std::isfinite(v)) {
          least = n == 0 ? v : std::min(least, v);
          sum += v;
          n++;
        }
    const float mean = n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
    if (n > 0 && std::isfinite(mean)) {
      f[0].value = value_text(mean);
      f[1].value = value_text(std::min(least, mean));
    }
  }
  int states[5] = {};
  double hi = 0, lo = 0;
  if (!ask(f, {{0, "binarize", true}, {1, "limit dynamic", false}}, states) || !number_of(f[0], hi) ||
      !number_of(f[1], lo))
    return;
  if (hi < lo) {
    catalogue::warn("the max thereshold is below the min thereshold: nothing made");
    return;
  }
  const int items = im_lista->Count();
  int done = 0;
  for (auto& [item, image] : selected_images(*this)) {
    immagini copy(*image);
    copy.threshold_cut(hi, lo, states[0] == 1 ? 1 : 0, states[1] == 1 ? 1 : 0);
    copy.set_name("thereshold ");
    Form1->archive.add_image(copy);
    progress(done++, items);
  }
}

void Tim_mask::Crop1Click(ui::Component* Sender) {
  (void)Sender;
  static const char* const captions[4] = {"new dim x", "new dim y", "offset x", "offset y"};
  int v[4] = {};
  if (ask_region(captions, false, v)) {
    const auto images = selected_images(*this);
    std::vector<image_rect> rects;
    if (clip_for_all(images, image_rect{v[2], v[3], v[2] + v[0], v[3] + v[1]}, rects)) {
      for (size_t k = 0; k < images.size(); k++) {
        const image_rect& r = rects[k];
        immagini result;
        result.crop(*images[k].second, r.bottom - r.top, r.right - r.left, r.top, r.left);
        std::printf("executed for n=%d\n", images[k].first + 1);
        Form1->archive.add_image(result);
      }
    }
  }
  refresh_list();
}

void Tim_mask::blur1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed: two pixels of the first selected image (along its rows, in its own length unit).
  std::vector<field> f = {{"blur radius", "1"}, {""}};
  if (const immagini* first = first_selected(*this); first != nullptr && first->nx > 0) {
    const double pitch = std::fabs(first->size_x) / first->nx;
    if (pitch > 0 && std::isfinite(pitch)) f[0].value = value_text(2 * pitch);
  }
  double r = 0;
  if (ask(f) && number_of(f[0], r)) {
    const auto images = selected_images(*this);
    if (r <= 0) {
      warn("the blur radius must be above 0");
    } else if (!images.empty()) {
      // A pixel that is not a finite number spreads over the whole blurred image.
      for (const auto& [item, image] : images)
        if (!operand_finite(*image, image->name, "Image > Blur")) {
          refresh_list();
          return;
        }
      // A blur averages: the kernel sums to 1, so the mean of every image stays. Each image gets
      // the kernel of its own size and calibration; the first one's is handed over.
      auto kernel_for = [r](const immagini& image) {
        immagini kernel;
        kernel.gauss_fourier(image, r);
        const double sum = kernel.total();
        if (sum > 0 && std::isfinite(sum))
          for (int i = 0; i < kernel.nx; i++)
            for (int j = 0; j < kernel.ny; j++) kernel.re[i][j] = static_cast<float>(kernel.re[i][j] / sum);
        return kernel;
      };
      const immagini kernel = kernel_for(*images.front().second);
      Form1->archive.add_image(kernel);
      // The kernel has its peak at the origin pixel (0, 0), where the padded convolution takes it.
      const int items = im_lista->Count();
      int done = 0;
      for (auto& [item, image] : images) {
        const immagini& first = *images.front().second;
        const bool own = image->nx != first.nx || image->ny != first.ny || image->size_x != first.size_x ||
                         image->size_y != first.size_y;
        // The kernel is real: a real image blurs to a real one, a complex image to a complex one.
        immagini c = immagini::convolve_padded(*image, own ? kernel_for(*image) : kernel);
        if (image->type != 2) c.to_real();
        char name[60];
        std::snprintf(name, sizeof name, "Blur %4.3lf of %d", r, item);
        c.set_name(name);
        Form1->archive.add_image(c);
        progress(done++, items);
      }
    }
  }
  refresh_list();
}

// ---- mirrors, tiles, quadrants ----

namespace {
void symmetrised(const Tim_mask& w, int first_mode, int second_mode, const char* pattern) {
  for (auto& [item, image] : selected_images(w)) {
    immagini r;
    r.symmetrise(*image, first_mode);
    if (second_mode >= 0) r.symmetrise(r, second_mode);
    char name[40];
    std::snprintf(name, sizeof name, pattern, item);
    r.set_name(name);
    Form1->archive.add_image(r);
  }
}
}  // namespace

void Tim_mask::simx1Click(ui::Component*) { symmetrised(*this, 1, -1, "simx of %d"); }
void Tim_mask::simy1Click(ui::Component*) { symmetrised(*this, 0, -1, "simy of %d"); }
void Tim_mask::simxy1Click(ui::Component*) { symmetrised(*this, 0, 1, "sim xy of %d"); }

void Tim_mask::replicate1Click(ui::Component* Sender) {
  (void)Sender;
  counts_on_selection(*this, {"N replica in x", "2"}, {"N replica in y", "2"}, "the replica counts must be at least 1",
                      [](immagini& result, immagini& source, double a, double b) {
                        result.replica(source, static_cast<int>(b), static_cast<int>(a));
                      },
                      [](const immagini& source, double a, double b, double& rows, double& columns) {
                        rows = b * source.nx;
                        columns = a * source.ny;
                      });
}

void Tim_mask::Swap1Click(ui::Component* Sender) {
  (void)Sender;
  for (auto& [item, image] : selected_images(*this)) {
    immagini r;
    r.swap_quadrants(*image);
    char name[160];
    std::snprintf(name, sizeof name, "swap of %.100s", image->name);
    r.set_name(name);
    Form1->archive.add_image(r);
  }
}

// ---- series made from arg1 ----

namespace {

// A series appends n images of arg1's size: from 1 to what fits in half the free memory, and at
// most 4096.
// True when some pixel of x (either plane) is not 0.
bool pixels_nonzero(const immagini& x) {
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (x.re[i][j] != 0.0f || (x.type == 2 && x.im != nullptr && x.im[i][j] != 0.0f)) return true;
  return false;
}

bool series_count_fits(const immagini& base, int n) {
  const double bytes = 4.0 * std::max(1, base.nx) * std::max(1, base.ny) * (base.type == 2 ? 2 : 1);
  return synthesis_bounds::count_within(n, 1, std::min(4096.0, synthesis_bounds::images_that_fit(bytes)), "N");
}

// A tenth of arg1's smaller side in angstrom: the proposed width of a series' gaussian ("1" on an
// image whose axes are no lengths, which the series refuse).
double tenth_of_side_in_angstrom(const immagini& base) {
  const double side = typed_lengths::shorter_side_in_angstrom(base) / 10;
  return side > 0 && std::isfinite(side) ? side : 1.0;
}

}  // namespace

void Tim_mask::gaiussseries1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed on arg1: one gaussian a tenth of the smaller side wide (in A) along both axes, and a
  // step of one pixel.
  const immagini base(Form1->archive.get_arg(1));
  const double side = tenth_of_side_in_angstrom(base);
  std::vector<field> f = {{" radius in A", value_text(side)},
                          {" N", "1"},
                          {" step", "1"},
                          {" radius 2", whole_text(std::max(1LL, std::llround(side)))}};
  double radius = 0;
  int n = 0, step = 0, radius2 = 0;
  if (!ask(f) || !number_of(f[0], radius) || !integer_of(f[1], n) || !integer_of(f[2], step) ||
      !integer_of(f[3], radius2))
    return;
  if (!series_count_fits(base, n) || !synthesis_bounds::count_within(step, -65536, 65536, "step")) return;
  // The widths are typed in angstrom, whatever length unit arg1's axes are in.
  immagini g;
  if (!typed_lengths::made_in_angstrom(base, "gaiuss series", g, [&](const immagini& grid) {
        g.gaussian_beam(grid, radius, radius2);
        return true;
      }))
    return;
  for (int k = 0; k < n; k++) {
    immagini t;
    const long long shift = static_cast<long long>(step) * k - static_cast<long long>(n) * step / 2;
    t.translate(g, base.nx / 2, static_cast<int>(base.ny / 2 + shift % std::max(1, base.ny)));
    // The beams lie on arg1's grid: each image keeps arg1's calibration and origin.
    typed_lengths::recalibrate(t, base);
    Form1->archive.add_image(t);
  }
}

void Tim_mask::roundgaussseries1Click(ui::Component* Sender) {
  (void)Sender;
  // Proposed on arg1: one gaussian a tenth of the smaller side wide (in A), a phase step of 1 and
  // an arc of a quarter of the smaller side (in pixels).
  const immagini base(Form1->archive.get_arg(1));
  std::vector<field> f = {{" radius G in A", value_text(tenth_of_side_in_angstrom(base))},
                          {" N", "1"},
                          {" step", "1"},
                          {" radius arc", whole_text(std::max(1, std::min(base.nx, base.ny) / 4))}};
  double radius = 0, step = 0, arc = 0;
  int n = 0;
  if (!ask(f) || !number_of(f[0], radius) || !integer_of(f[1], n) || !number_of(f[2], step) ||
      !number_of(f[3], arc, -1e9, 1e9))
    return;
  if (!series_count_fits(base, n)) return;
  // The width is typed in angstrom, whatever length unit arg1's axes are in.
  immagini g;
  if (!typed_lengths::made_in_angstrom(base, "round gauss series", g, [&](const immagini& grid) {
        g.gauss_fourier(grid, radius);
        return true;
      }))
    return;
  for (int k = 0; k < n; k++) {
    const double t = 2 * std::numbers::pi * k / n;
    immagini shifted;
    shifted.translate(g, static_cast<int>(arc * std::cos(t)) + base.nx / 2,
                      static_cast<int>(arc * std::sin(t)) + base.ny / 2);
    typed_lengths::recalibrate(shifted, base);  // on arg1's grid, as above
    Form1->archive.add_image(shifted);
    immagini phase;
    phase.bessel_beam(base, 0, std::numbers::pi * step * k, 0);
    phase.transmission(phase, 1, 0);
    g.mul_inplace(phase);
  }
}

void Tim_mask::vortexseries1Click(ui::Component* Sender) { roundgaussseries1Click(Sender); }

void Tim_mask::addcromaticfoc1Click(ui::Component* Sender) {
  (void)Sender;
  const auto images = selected_images(*this);
  if (images.empty()) return;
  const char* command = "add cromatic foc";
  const Param_cl& table = Form1->param_table;
  // Each image is multiplied pixel by pixel with a probe made on its own grid: its pixel counts and
  // its extents in A (a pixel of an image left in pixel units counts as one angstrom, as the
  // syntheses take it) stand for slots 54, 55, 52 and 53, which keep their values; the optics are
  // the table's. Every image is checked before anything is made.
  std::vector<std::pair<double, double>> extents;
  for (auto& [item, image] : images) {
    if (!typed_lengths::lengths_on_both_axes(*image, command)) return;
    const double x = image->nx * typed_lengths::pitch_in_angstrom(*image, 0);
    const double y = image->ny * typed_lengths::pitch_in_angstrom(*image, 1);
    char text[300] = "";
    if (image->nx > 65536 || image->ny > 65536)
      std::snprintf(text, sizeof text, "%s: %.120s is %d x %d pixels, a probe at most 65536 along each axis",
                    command, image->name, image->nx, image->ny);
    else if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y))
      std::snprintf(text, sizeof text, "%s: %.120s spans %g x %g A, a probe needs extents above 0", command,
                    image->name, x, y);
    if (text[0] != '\0') {
      warn(std::string(text) + ": nothing was added");
      return;
    }
    extents.emplace_back(x, y);
  }
  double lambda = 0;
  if (!beam_wavelength(table.get(18), command, lambda)) return;
  // An aperture ring whose inner angle passes its outer one lets no beam through.
  if (table.get(11) > table.get(6)) {
    char text[240];
    std::snprintf(text, sizeof text, "%s: the aperture inner angle %g (slot 11) is above its outer angle %g (slot 6): "
                  "nothing was added", command, static_cast<double>(table.get(11)), static_cast<double>(table.get(6)));
    warn(text);
    return;
  }
  // Every product is made before the first is appended: a transform or an allocation that fails
  // on a later image ends the command with nothing added.
  std::vector<immagini> products;
  products.reserve(images.size());
  for (size_t k = 0; k < images.size(); k++) {
    const auto& [item, image] = images[k];
    probe_cl probe(table, image->nx, image->ny, extents[k].first, extents[k].second);
    probe.defocus_spread = 0;
    probe.set_defocus(1000.0 + 20.0 * item);
    probe.make_probe_polar(probe.x0, probe.y0);
    // An aperture shifted (slots 32, 33) past the band limit of the grid passes no beam: the
    // product would be zero everywhere.
    if (!pixels_nonzero(probe)) {
      char text[360];
      std::snprintf(text, sizeof text,
                    "%s: the probe on %.100s is zero everywhere: the aperture (slots 11 and 6, %g to %g mrad) shifted "
                    "by %g, %g (slots 32, 33) lies outside the grid's band limit: nothing was added",
                    command, image->name, static_cast<double>(table.get(11)), static_cast<double>(table.get(6)),
                    static_cast<double>(table.get(32)), static_cast<double>(table.get(33)));
      warn(text);
      return;
    }
    immagini work;
    bool transformed = probe.fft_inplace_minus() == 0;
    if (transformed) {
      work.swap_quadrants(probe);
      transformed = work.fft_inplace_plus() == 0;
    }
    if (!transformed) {
      warn(std::string(command) + ": the probe cannot be transformed: nothing was added");
      return;
    }
    products.push_back(image->mul(work));
  }
  for (const immagini& p : products)
    if (Form1->archive.add_image(p) < 0) return;  // refused: the archive said why
}

std::vector<ui::MenuRow> Tim_mask::image_menu_rows() {
  return {{"Image1", "Image", {},
           {{"Operations1", "Operations",
             {},
             {{"sum1", "sum", ui::bind(this, &Tim_mask::sum1Click)},
              {"weighted1", "TDS sum", ui::bind(this, &Tim_mask::weighted1Click)},
              {"x11", "||x1||^2", ui::bind(this, &Tim_mask::x11Click)},
              {"Imxarg21", "im(x)*arg2", ui::bind(this, &Tim_mask::Imxarg21Click)},
              {"imxim21", "im(x)/arg2", ui::bind(this, &Tim_mask::imxim21Click)},
              {"im1im21", "im1/im2", ui::bind(this, &Tim_mask::im1im21Click)},
              {"Lz1", "Lz", ui::bind(this, &Tim_mask::Lz1Click)}}},
            {"statistic1", "statistic ", ui::bind(this, &Tim_mask::statistic1Click)},
            {"troughimagestat1", "trough image profil", ui::bind(this, &Tim_mask::troughimagestat1Click)},
            {"throughimagesparamaverage1", "through im par average",
             ui::bind(this, &Tim_mask::throughimagesparamaverage1Click)},
            {"histogs1", "histogs", ui::bind(this, &Tim_mask::histogs1Click)},
            {"baricenter1", "baricenter", ui::bind(this, &Tim_mask::baricenter1Click)},
            {"Normalize1", "Normalize", {}, {{"Torefarea1", "To ref area", ui::bind(this, &Tim_mask::Torefarea1Click)}}},
            {"Background1",
             "Background",
             {},
             {{"subtractrefarea1", "subtract ref area", ui::bind(this, &Tim_mask::subtractrefarea1Click)}}},
            {"repeataverage1",
             "repeat average",
             {},
             {{"alongy1", "along y", ui::bind(this, &Tim_mask::alongy1Click)},
              {"alongx1", "along x", ui::bind(this, &Tim_mask::alongx1Click)}}},
            {"repeatprofileonimages1", "repeat profile on images",
             ui::bind(this, &Tim_mask::repeatprofileonimages1Click)},
            {"Resize1",
             "Resize",
             {},
             {{"spline1", "spline", ui::bind(this, &Tim_mask::spline1Click)},
              {"rebin1", "rebin", ui::bind(this, &Tim_mask::rebin1Click)}}},
            {"Thereshold1", "Thereshold", ui::bind(this, &Tim_mask::Thereshold1Click)},
            {"Crop1", "Crop", ui::bind(this, &Tim_mask::Crop1Click)},
            {"blur1", "Blur", ui::bind(this, &Tim_mask::blur1Click)},
            {"Simmetrize1",
             "Simmetrize",
             {},
             {{"simx1", "sim x ", ui::bind(this, &Tim_mask::simx1Click)},
              {"simy1", "sim y", ui::bind(this, &Tim_mask::simy1Click)},
              {"simxy1", "sim x-y", ui::bind(this, &Tim_mask::simxy1Click)}}},
            {"replicate1", "Replicate", ui::bind(this, &Tim_mask::replicate1Click)},
            {"Swap1", "Swap", ui::bind(this, &Tim_mask::Swap1Click)},
            {"Custom1",
             "Custom",
             {},
             {{"gaiussseries1", "gaiuss series", ui::bind(this, &Tim_mask::gaiussseries1Click)},
              {"roundgaussseries1", "round gauss series", ui::bind(this, &Tim_mask::roundgaussseries1Click)},
              {"vortexseries1", "vortex series", ui::bind(this, &Tim_mask::vortexseries1Click)},
              {"addcromaticfoc1", "add cromatic foc", ui::bind(this, &Tim_mask::addcromaticfoc1Click)}}},
            {"FFT1", "FFT", {}, {{"wienfilter1", "wien_filter", {}}}}}}};
}

std::vector<ui::MenuRow> Tim_mask::special_menu_rows() {
  return {{"Special1", "Special", {},
           {{"export3D1", "export3D", ui::bind(this, &Tim_mask::export3D1Click)},
            {"section1", "section", ui::bind(this, &Tim_mask::section1Click)},
            {"findsurfacetilt1", "find surface tilt", ui::bind(this, &Tim_mask::findsurfacetilt1Click)},
            {"findxyusingarg341", "find x y using arg3 4", ui::bind(this, &Tim_mask::findxyusingarg341Click)},
            {"Focalserie1", "Focal serie", {}, {{"FFTmethod1", "FFT method", ui::bind(this, &Tim_mask::FFTmethod1Click)}}}}}};
}

std::vector<ui::MenuRow> Tim_mask::cube_menu_rows() {
  return {{"Image_cube1", "Image_cube", {},
           {{"preload1", "preload", {}}, {"loadsumdet1", "load (sum det) ", {}}, {"loadvsdet1", "load vs det", {}}}}};
}
