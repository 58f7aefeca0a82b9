// SPDX-License-Identifier: GPL-3.0-or-later
// Plot menu of the workbench: draws the first curve, relates curves to the archive image they were
// taken from, and turns curves into images (stacked rows, point density, Abel images, supports).
// Image results go to the main archive, where they become its first operand.
#include <cstdio>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "profiletools/abel_reconstruction.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::plot_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"plot2", "plot", h(&Tprofchooser::plot2Click)},
      {"retrace1", "retrace", h(&Tprofchooser::retrace1Click)},
      {"recalculateonthisimage1", "recalculate on this image", h(&Tprofchooser::recalculateonthisimage1Click)},
      {"profilestoimage1", "profiles to image", h(&Tprofchooser::profilestoimage1Click)},
      {"densityofplot1", "density of plot", h(&Tprofchooser::densityofplot1Click)},
      {"rescaleimage1", "rescale image I=x", h(&Tprofchooser::rescaleimage1Click)},
      {"rescaleImageIy1", "rescale Image I=y", h(&Tprofchooser::rescaleImageIy1Click)},
      {"abelima1", "abel ima", h(&Tprofchooser::abelima1Click)},
      {"abelima21", "abel ima2", h(&Tprofchooser::abelima21Click)},
      {"scaleimagewitharg1y1", "scale image  y with arg1(x)", h(&Tprofchooser::scaleimagewitharg1y1Click)},
      {"storeforsparse3D1", "store for sparse3D", h(&Tprofchooser::storeforsparse3D1Click)},
      {"trasfrmtosupp1", "trasfrm to supp", {},
       {{"trasformtosupport1", "trasform to support dup", h(&Tprofchooser::trasformtosupport1Click)},
        {"trasormtosupport1", "trasorm to support ", h(&Tprofchooser::trasormtosupport1Click)}}},
  };
}

namespace {

// The archive's first image operand; null after a message when the archive has none.
immagini* image_operand(Tprofchooser& w) {
  if (!Form1->archive.has_arg(1)) {
    w.warn("no image in the archive");
    return nullptr;
  }
  return &Form1->archive.get_arg(1);
}

// Support images of arg1 alone (a list of one profile) or of every selected profile; the console
// line after every tenth profile ends with a carriage return so that it overwrites itself.
void to_supports(Tprofchooser& w, int size, int mirror, bool normalize_single) {
  proflist& list = w.shared_list();
  if (list.get_count() == 1) {
    profili* p = w.operand(1, false);
    if (p == nullptr) return;
    if (normalize_single) p->normalize_max();
    immagini out;
    p->to_support(out, size, size, 0, mirror);
    Form1->archive.add_image(out);
    return;
  }
  for (int i = 0; i < list.get_count(); ++i) {
    if (!w.elenco->Selected(i)) continue;
    immagini out;
    list.get_item(i).to_support(out, size, size, 0, mirror);
    Form1->archive.add_image(out);
    if (i % 10 == 0) {
      std::printf("done on profile %d\r", i);
      std::fflush(stdout);
    }
  }
}

}  // namespace

void Tprofchooser::plot2Click(ui::Component*) {
  profili* p = operand(1, false);
  if (p == nullptr) return;
  p->plot(chart.get(), 0);
  show_chart();
  replot();
}

void Tprofchooser::retrace1Click(ui::Component*) {
  profili* p = operand(1);
  immagini* im = p ? image_operand(*this) : nullptr;
  if (im == nullptr) return;
  p->draw_line(*im);
  Form1->archive.draw_arg1();
}

void Tprofchooser::recalculateonthisimage1Click(ui::Component*) {
  profili* p = operand(1);
  immagini* im = p ? image_operand(*this) : nullptr;
  if (im == nullptr) return;
  profili copy(*p);
  const int off = copy.recalc_on_image(*im);
  if (!line_on_image("recalculate on this image", copy, off)) return;
  append(copy, false);
}

void Tprofchooser::profilestoimage1Click(ui::Component*) {
  proflist marked;
  std::vector<unsigned char> marks = selection_marks();
  marked.add_marked(shared_list(), marks.data());
  if (marked.get_count() == 0) {
    warn("select the profiles to stack");
    return;
  }
  immagini out;
  // Profiles taken on the archive's arg1 along parallel lines are their lines' distance apart.
  const double row_step = Form1->archive.has_arg(1) ? marked.row_step_on(Form1->archive.get_arg(1)) : 0.0;
  if (const std::string why = marked.to_image(out, row_step); !why.empty()) {
    warn(("profiles to image: " + why + ": nothing added").c_str());
    return;
  }
  Form1->archive.add_image(out);
}

void Tprofchooser::densityofplot1Click(ui::Component*) {
  profili* p = operand(1);
  if (p == nullptr) return;
  immagini out;
  p->freq_count(out, 100, 100);
  Form1->archive.add_image(out);
}

void Tprofchooser::rescaleimage1Click(ui::Component*) {
  profili* p = operand(1);
  immagini* im = p ? image_operand(*this) : nullptr;
  if (im == nullptr) return;
  immagini copy(*im);
  const profili lookup(*p);
  lookup.map_image_y(copy);  // "I=x": the intensity is read as x and replaced by the curve's y there
  Form1->archive.add_image(copy);
}

void Tprofchooser::rescaleImageIy1Click(ui::Component*) {
  profili* p = operand(1);
  immagini* im = p ? image_operand(*this) : nullptr;
  if (im == nullptr) return;
  // A level of the curve names one x only where y runs one way: otherwise the first crossing
  // would be taken for a level the curve meets more than once.
  bool rising = true, falling = true;
  for (int i = 1; i < p->get_len(); ++i) {
    rising = rising && p->get_y(i) > p->get_y(i - 1);
    falling = falling && p->get_y(i) < p->get_y(i - 1);
  }
  if (!rising && !falling) {
    warn("rescale Image I=y: arg1's y does not rise or fall steadily, so a level can lie at more than one x: no "
         "image added");
    return;
  }
  immagini copy(*im);
  const profili lookup(*p);
  lookup.map_image_x(copy);  // "I=y": the intensity is a level of the curve, replaced by its x
  Form1->archive.add_image(copy);
}

void Tprofchooser::abelima1Click(ui::Component*) {
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  // The image is n0(r) + cos(phi) n1(r): arg2's n1 is read at arg1's radii, point for point.
  if (!same_x_grid(*a, *b)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "abel ima: arg2 (%.80s) is not on the x grid of arg1 (%.80s): n0 and n1 must be given at the same "
                  "radii; nothing was added",
                  b->name_text(), a->name_text());
    warn(text);
    return;
  }
  immagini out;
  a->abel_image(out, *b);
  Form1->archive.add_image(out);
}

void Tprofchooser::abelima21Click(ui::Component*) {
  profili* a = operand(1);
  profili* b = a ? operand(2) : nullptr;
  if (b == nullptr) return;
  // The two inversions are matched point for point: they must share their radii.
  if (!same_x_grid(*a, *b)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "abel ima2: arg2 (%.80s) is not on the x grid of arg1 (%.80s): the two inversions must be given at "
                  "the same radii; nothing was added",
                  b->name_text(), a->name_text());
    warn(text);
    return;
  }
  const profili left(*a), right(*b);
  profili result;
  immagini out;
  result.abel_image2(left, out, right);
  // The image and its profile stand together: a profile with no point (inversions of one point)
  // is refused by append, and the image is then not added either.
  if (result.get_len() == 0) {
    append(result, false);
    return;
  }
  Form1->archive.add_image(out);
  append(result, false);
}

void Tprofchooser::scaleimagewitharg1y1Click(ui::Component*) {
  profili* p = operand(1);
  immagini* im = p ? image_operand(*this) : nullptr;
  if (im == nullptr) return;
  const profili curve(*p);
  immagini out;
  out.refit_y(*im, curve, im->ny);
  Form1->archive.add_image(out);
}

void Tprofchooser::storeforsparse3D1Click(ui::Component*) {
  profili* p = operand(1, false);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "X", "0").row(2, "Y", "0");
  if (!q.run()) return;
  own_list.add(*p);
}

void Tprofchooser::trasformtosupport1Click(ui::Component*) {
  profili* p = operand(1, false);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "size", std::to_string(p->get_len())).check(0, "Normalize", 1);
  q.q->question2->Hide();
  q.q->answer2->Hide();
  // The support is an image of size x size pixels.
  int size = 0;
  if (!q.run([&] { return q.whole(1, 3, 8192, size); })) return;
  to_supports(*this, size, 1, q.checked(0));
}

void Tprofchooser::trasormtosupport1Click(ui::Component*) { to_supports(*this, 200, 0, false); }
