// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Multimage: two images of one specimen joined at the peak of their cross-correlation,
// arg1 aligned to arg2 by three reference points each, the reference points marked on the view,
// and arg1 shifted by the correlation peak.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"

using operations::operands_ready;

std::vector<ui::MenuRow> TForm1::multimage_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"Multimage1", "Multimage", {},
           {{"join1", "join arg1& arg2", h(&TForm1::join1Click)},
            {"align1", "align", h(&TForm1::align1Click)},
            {"setref1", "set_ref", h(&TForm1::setref1Click)},
            {"alxcr1", "al xcr", h(&TForm1::alxcr1Click)}}}};
}

namespace {

// Mean squared difference of a and b where b's pixel (i, j) lies on a's pixel (i + s, j + t);
// infinity when they do not overlap.
double overlap_mismatch(const immagini& a, const immagini& b, int s, int t) {
  double sum = 0.0;
  long long count = 0;
  for (int i = std::max(0, -s); i < b.nx && i + s < a.nx; i++)
    for (int j = std::max(0, -t); j < b.ny && j + t < a.ny; j++) {
      const double d = static_cast<double>(a.re[i + s][j + t]) - b.re[i][j];
      sum += d * d;
      count++;
    }
  return count > 0 ? sum / static_cast<double>(count) : HUGE_VAL;
}

}  // namespace

// Tools > Multimage > join arg1& arg2: the joint image, then the correlation (which ends as arg1).
// The periodic correlation's peak at (p, q) stands for a shift of p or p - rows (and q or q -
// columns); of these the one under which the two images agree best over their overlap is taken,
// which also settles a shift of exactly half the image.
void TForm1::join1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  if (x1.nx != x2.nx || x1.ny != x2.ny) {
    Application.message_box("join needs arg1 and arg2 of one size", "guarda", ui::mbOk);
    return;
  }
  immagini k = immagini::correlate(x1, x2);
  if (k.nx != x1.nx || k.ny != x1.ny || k.re == nullptr) {
    Application.message_box("the correlation of arg1 and arg2 failed: nothing joined", "guarda", ui::mbOk);
    return;
  }
  max_list& picks = max_lists[1];
  picks.clear();
  picks.search(k, 1, 0.0f);
  picks.merge_close(5.0);
  if (picks.get_count() == 0) {
    Application.message_box("the correlation of arg1 and arg2 has no maximum: nothing joined", "guarda", ui::mbOk);
    return;
  }
  const vettore peak = picks.get_maximum(picks.brightest());
  std::printf("%f %f\n", peak.x, peak.y);
  const int p = static_cast<int>(peak.x), q = static_cast<int>(peak.y);
  // x1's pixel u + (p, q) holds x2's pixel u.
  int best_s = p, best_t = q;
  double best = HUGE_VAL;
  for (const int s : {p, p - k.nx})
    for (const int t : {q, q - k.ny}) {
      const double e = overlap_mismatch(x1, x2, s, t);
      if (e < best) best = e, best_s = s, best_t = t;
    }
  immagini joint;
  joint.join(x2, x1, best_s, best_t);
  if (std::strcmp(joint.name, "joint") != 0) {
    Application.message_box("the joint image would be too large: nothing joined", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(joint);
  archive.add_image(k);
}

// Tools > Multimage > align: arg1 stretched and shifted so that its reference points fall on arg2's.
// A reference point is (x, y): column then row, in image pixels. Points 0 and 1 give the scale
// along the columns, points 0 and 2 the scale along the rows; each shift uses its own axis' scale.
void TForm1::align1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  const immagini& x2 = archive.get_arg(2);
  const int(*p)[2] = x1.ref_points;
  const int(*q)[2] = x2.ref_points;
  const int dx = p[0][0] - p[1][0], dy = p[0][1] - p[2][1];
  if (dx == 0 || dy == 0) {
    Application.message_box("align: arg1's reference points 0 and 1 (or 0 and 2) share a coordinate: set them apart",
                            "guarda", ui::mbOk);
    return;
  }
  const float r = static_cast<float>(q[0][0] - q[1][0]) / dx;  // column scale
  const float s = static_cast<float>(q[0][1] - q[2][1]) / dy;  // row scale
  const int rows = static_cast<int>(s * x1.nx), columns = static_cast<int>(r * x1.ny);
  if (rows == 0 || columns == 0) {
    Application.message_box("align: the reference points scale arg1 to nothing", "guarda", ui::mbOk);
    return;
  }
  if (rows < 0 || columns < 0 || static_cast<double>(rows) * columns > 67108864.0) {
    Application.message_box("the reference points give a size that is negative or above 2^26 pixels", "guarda",
                            ui::mbOk);
    return;
  }
  const int t_row = static_cast<int>(p[0][1] * s - q[0][1]);
  const int t_column = static_cast<int>(p[0][0] * r - q[0][0]);
  immagini b(x1);  // named after operand 1, "xy-stretch" added
  b.stretch_xy(b, rows, columns);
  immagini result;
  result.translate_padded(b, -t_row, -t_column);
  if (!result.has_content()) {
    Application.message_box("align: the shift moves arg1 out of its frame: nothing appended", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(result);
}

// Tools > Multimage > set_ref: the next three double clicks mark reference points 0, 1, 2 of arg1.
void TForm1::setref1Click(ui::Component*) { pick_mode = 15; }

// Tools > Multimage > al xcr: arg1 shifted back by the peak of its correlation with arg2. The peak
// of the periodic correlation past half the image stands for a negative shift.
void TForm1::alxcr1Click(ui::Component*) {
  if (!operands_ready(archive, true)) return;
  const immagini& x1 = archive.get_arg(1);
  if (x1.nx != archive.get_arg(2).nx || x1.ny != archive.get_arg(2).ny) {
    Application.message_box("al xcr needs arg1 and arg2 of one size", "guarda", ui::mbOk);
    return;
  }
  immagini k = immagini::correlate(x1, archive.get_arg(2));
  k.div_constant(1e15f);
  immagini s;
  s.square(k);
  s.to_real();
  int s1 = 0, s2 = 0;
  float largest = -1.0f;
  for (int i = 0; i < s.nx; i++)
    for (int j = 0; j < s.ny; j++)
      if (s.re[i][j] > largest) largest = s.re[i][j], s1 = i, s2 = j;
  if (s1 > s.nx / 2) s1 -= s.nx;
  if (s2 > s.ny / 2) s2 -= s.ny;
  std::printf("translate by %d %d \n", s1, s2);
  immagini result;
  result.translate_padded(x1, -s1, -s2);
  if (!result.has_content()) {
    Application.message_box("al xcr: the shift leaves nothing of arg1: nothing appended", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(result);
}
