// SPDX-License-Identifier: GPL-3.0-or-later
// The Special menu: the phase-map commands of its Quarv submenu. Each reads arg1 (and arg2) from
// the archive and appends one result.
#include <cstdio>

#include "image/operand_check.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"

std::vector<ui::MenuRow> TForm1::special_menu_rows() {
  std::vector<ui::MenuRow> rows = {
      {"Quarv1", "Quarv", {},
       {{"Unwrap2", "Unwrap", operations::with_neighbours(this, archive, &TForm1::Unwrap2Click)},
        {"Invdisp1", "Inv disp", operations::with_neighbours(this, archive, &TForm1::Invdisp1Click)},
        {"Unwrap21", "Unwrap2", operations::with_neighbours(this, archive, &TForm1::Unwrap21Click)},
        {"phasetheresh1", "Phase_theresh", operations::with_neighbours(this, archive, &TForm1::phasetheresh1Click)}}},
  };
  // Geometric-phase maps in Quarv; phase_rec, Propaga, TIE -> and FIB submenus.
  for (auto& r : geophase_menu_rows()) rows[0].items.push_back(r);
  for (auto& r : wave_phase_menu_rows()) rows.push_back(r);
  for (auto& r : fib_menu_rows()) rows.push_back(r);
  for (auto& r : strain_special_rows()) rows.push_back(r);
  merge_phase_measure_rows(rows);
  for (auto& r : focus_special_rows()) ui::merge_rows(rows, r.name, r.caption, r.items);
  merge_probe_ctf_special_rows(rows);
  return rows;
}

// Special > Quarv > Unwrap
void TForm1::Unwrap2Click(ui::Component*) {
  immagini r;
  if (r.unwrap(archive.get_arg(1)) != 1) {
    Application.message_box("arg1 holds pixels that are not numbers (NaN or infinite): no phase to unwrap", "guarda",
                            ui::mbOk);
    return;
  }
  archive.add_image(r);
}

// Special > Quarv > Inv disp
void TForm1::Invdisp1Click(ui::Component*) {
  // The displacements are real lengths, and arg1 a real image; a map of arg1's count lies over
  // arg1's pixel grid (a larger one is read at arg1's pixels from its corner).
  const immagini &a1 = archive.get_arg(1), &a2 = archive.get_arg(2);
  const bool same_count = a1.nx == a2.nx && a1.ny == a2.ny;
  if (!operands_agree(a1, "arg1", a2, "the displacement image (arg2)",
                      agree_real | (same_count ? agree_calibration : 0u)))
    return;
  immagini r;
  const int done = r.inverse_displacement(archive.get_arg(2), archive.get_arg(1));
  if (done == -2) {
    Application.message_box("the displacement image (arg2) holds a value that is no finite number: nothing added",
                            "guarda", ui::mbOk);
    return;
  }
  if (done != 0) {
    Application.message_box("the displacement image (arg2) must be at least as large as arg1", "guarda", ui::mbOk);
    return;
  }
  archive.add_image(r);
}

// Special > Quarv > Unwrap2
void TForm1::Unwrap21Click(ui::Component*) {
  immagini r;
  // A complex image is a wave: its phase is its argument, put in [0, 2 pi) as a real phase is.
  const immagini& a = archive.get_arg(1);
  if (a.type == 2 && a.im != nullptr) {
    r.phase_of(a);
    r.copy_display_state(a);
  } else {
    r.assign(a);
  }
  r.wrap_2pi(0);
  archive.add_image(r);
}

// Special > Quarv > Phase_theresh
void TForm1::phasetheresh1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  // The threshold is a hundredth of the largest intensity, which a pixel that is no number hides.
  if (!operand_finite(a, "arg1", "Phase_theresh")) return;
  immagini s;
  s.square(a);
  s.reset_roi();
  s.set_component(2);
  float stats[8];
  s.statistics(stats, 1);
  immagini r;
  r.phase_thresholded(a, 0.01 * stats[2]);
  archive.add_image(r);
}
