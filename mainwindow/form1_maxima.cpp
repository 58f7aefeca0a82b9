// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima commands of the main window: lattice grids from picked directions (Tools > Maxima >
// grid1, ToolButton29), manual links by dragging, lattice indexing (Tools > Maxima > Indexing,
// IndBut and its popup), the double-click actions they leave pending, and the peak read-out.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <numbers>

#include "foundation/fft_radix2.h"
#include "foundation/typed_number.h"
#include "foundation/value_text.h"
#include "image/render_values.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/view_lengths.h"
#include "platform/ui/application.h"

namespace {

// Truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
int cut(double v) { return static_cast<int>(v); }

}  // namespace

// One top-level Maxima row with grid1 and Indexing submenus.
std::vector<ui::MenuRow> TForm1::maxima_menu_rows() {
  std::vector<ui::MenuRow> rows = {{"Maxima1",
           "Maxima",
           {},
           {
               {"grid1",
                "grid1",
                {},
                {
                    {"createGriddirect1", "create Grid direct", ui::bind(this, &TForm1::createGriddirect1Click)},
                    {"createGrid3lndirect1", "create Grid 3dir direct",
                     ui::bind(this, &TForm1::createGrid3lndirect1Click)},
                    {"searchneighbour1", "create Grid xcor", ui::bind(this, &TForm1::searchneighbour1Click)},
                    {"clear1", "Clear grid", ui::bind(this, &TForm1::clear1Click)},
                    {"repairgrid1", "Repair grid", ui::bind(this, &TForm1::repairgrid1Click)},
                    {"setsingle1", "set link d1", ui::bind(this, &TForm1::setsingle1Click)},
                    {"setsingled21", "set link d2", ui::bind(this, &TForm1::setsingled21Click)},
                }},
               {"Indexing1",
                "Indexing",
                {},
                {
                    {"index1", "index (2 sb)", ui::bind(this, &TForm1::index1Click)},
                    {"index1sb1", "index (1 sb)", ui::bind(this, &TForm1::index1sb1Click)},
                    {"index3sb1", "index (3 sb)", ui::bind(this, &TForm1::index3sb1Click)},
                    {"Index2x21", "Index(2x2)", ui::bind(this, &TForm1::Index2x21Click)},
                    {"adjustind1", "adjust ind", ui::bind(this, &TForm1::adjustind1Click)},
                    {"reindexsb1", "Reindex sb", ui::bind(this, &TForm1::reindexsb1Click)},
                    {"Clear2", "Clear", ui::bind(this, &TForm1::Clear2Click)},
                    {"freeindex1", "free index", ui::bind(this, &TForm1::freeindex1Click)},
                    {"Neighbour_Type", "Neighbour_Type", ui::bind(this, &TForm1::Neighbour_TypeClick)},
                }},
           }}};
  // rows holds exactly one row at this point, so rows[0] is Maxima. The lattice rows become
  // further entries under it, after Indexing.
  for (ui::MenuRow& r : lattice_maxima_rows()) rows[0].items.push_back(std::move(r));
  return rows;
}

void TForm1::wire_maxima_controls() {
  wire_lattice_controls();
  // Slot 29 may hold no button, in which case the grid button is left unwired.
  ui::ToolButton* grid = tool_buttons[29];
  if (grid != nullptr) {
    grid->SetHint("find links (shift=clear)");
    grid->SetShowHint(true);
    grid->OnClick = ui::bind(this, &TForm1::ToolButton29Click);
    grid->OnMouseUp = ui::bind(this, &TForm1::ToolButton29MouseUp);
    grid->SetEnabled(true);
  }
  // Each entry sets IndBut's image index (26 to 29) before indexing, and IndButClick later chooses
  // its indexing by that index.
  topo1->add_rows({
      {"Index11", "Ind (1) 2 sub", ui::bind(this, &TForm1::Index11Click)},
      {"Index21", "Ind (2) 1 sub", ui::bind(this, &TForm1::Index21Click)},
      {"Index31", "Ind (3) 1sb 3fold", ui::bind(this, &TForm1::Index31Click)},
      {"Index41", "Ind (4) 2sb 3fold", ui::bind(this, &TForm1::Index41Click)},
  });
  // left becomes the largest right edge among the existing tool buttons. For buttons ending at 500
  // and 540 it is 540; with no buttons it stays 0.
  int left = 0;
  for (ui::ToolButton* b : tool_buttons)
    if (b != nullptr && b->Left() + b->Width() > left) left = b->Left() + b->Width();
  IndBut = ui::make<ui::ToolButton>(this, ToolBar1, "IndBut", left, 2, 38, 25);
  IndBut->SetCaption("ind");
  IndBut->SetHint("Index (shift=clear)");
  IndBut->SetShowHint(true);
  // Index 25 matches none of IndButClick's cases, so until a popup entry is chosen a click runs
  // index1Click.
  IndBut->SetImageIndex(25);
  IndBut->SetPopupMenu(topo1);
  IndBut->OnClick = ui::bind(this, &TForm1::IndButClick);
}

// Operand 1 becomes again the image a grid was started on (archive index saved_arg1).
void TForm1::select_saved_arg1() {
  // An index is taken back only if it is at least 0 and below count() - 1. With 5 archive entries,
  // 0 to 3 qualify. Otherwise the current operand 1 stays.
  if (saved_arg1 >= 0 && saved_arg1 < archive.count() - 1) {
    archive.arg_index[0] = saved_arg1;
    archive.arg_list[0] = 1;
  }
  // Operand 1 is drawn and the markers placed even when the saved index was refused.
  archive.draw_arg1();
  archive.place_markers();
}

void TForm1::redraw_arg1() {
  archive.draw_arg1();
  redraw_view1();
}

// ---------------------------------------------------------------- grids

void TForm1::createGriddirect1Click(ui::Component* Sender) {
  (void)Sender;
  ::Application.message_box("doub click center(1), growth direction (2) and 2nd direction (3)", "guarda");
  // Remembers the current operand 1, so that select_saved_arg1 can return to it once the links are
  // searched.
  saved_arg1 = archive.get_arg1_index();
  // The next double click in maxima_pick picks the centre. The modes then go 12, 6, 25 (three
  // directions only), 7, and finally -1.
  pick_mode = 12;
}

void TForm1::createGrid3lndirect1Click(ui::Component* Sender) {
  (void)Sender;
  ::Application.message_box("doub click center(1), growth direction (2) and 2nd direction (3)", "guarda");
  saved_arg1 = archive.get_arg1_index();
  pick_mode = 12;
  // With three_dirs 1, a third direction is picked (mode 25), and check_angles2 runs with three
  // tolerances.
  max_lists[0].three_dirs = 1;
}

// Grid on the autocorrelation of a corner block of operand 1: its maxima go to the pick list,
// and the directions are then picked on them.
void TForm1::searchneighbour1Click(ui::Component* Sender) {
  (void)Sender;
  saved_arg1 = archive.get_arg1_index();
  const immagini& source = archive.get_arg(1);
  const int rows = source.nx, columns = source.ny;
  // e is the larger of rows/4 and next_pow2(12 * cut(merge_distance)); rows 512 gives 128. For
  // each size it exceeds, in turn, e becomes next_pow2(n), or next_pow2(n/2) if that still exceeds
  // n. The columns check sees the e left by the rows check.
  int e = rows / 4;
  const int f = next_pow2(12 * cut(max_lists[0].merge_distance));
  if (f > e) e = f;
  for (const int n : {rows, columns})
    if (e > n) {
      e = next_pow2(n);
      if (e > n) e = next_pow2(n / 2);
    }
  immagini block;
  // An e x e square taken from the origin of the source.
  block.crop(source, e, e, 0, 0);
  block.subtract_minimum();
  const immagini x = immagini::correlate(block, block);
  immagini y;
  // Moves the zero-shift peak to the array's centre, which is why lattice_origin below is (nx/2,
  // ny/2).
  y.swap_quadrants(x);
  y.reset_roi();
  archive.add_image(y);
  immagini& op1 = archive.get_arg(1);
  max_list& picks = max_lists[1];
  // The picks are the maxima of this autocorrelation only: those of an earlier one would catch
  // the clicks.
  picks.clear();
  picks.search(op1, 1, 0.0f);
  // The picks are merged within 0.8 of the grid's merge distance, truncated: 5.0 gives 4.
  picks.merge_close(cut(0.8 * max_lists[0].merge_distance));
  picks.draw_maxima(op1);
  op1.toggle_centred();
  archive.draw_arg1();
  ::Application.message_box("select growth direction (1) and 2nd direction", "guarda");
  lattice_origin = vettore(op1.nx / 2, op1.ny / 2);
  // The brightest pick stands as the centre maximum, and mode 6 skips the centre pick (mode 12),
  // because the origin is already fixed here.
  grid_origin_max = picks.brightest();
  pick_mode = 6;
}

void TForm1::clear1Click(ui::Component* Sender) {
  (void)Sender;
  immagini& op1 = archive.get_arg(1);
  max_lists[0].clear_links(op1);
  max_lists[0].draw_maxima(op1);
  redraw_arg1();
}

void TForm1::repairgrid1Click(ui::Component* Sender) {
  (void)Sender;
  // Repeats until a pass returns 0.
  while (max_lists[0].repair_links() != 0) {
  }
  max_lists[0].draw_links(archive.get_arg(1));
  redraw_arg1();
}

void TForm1::setsingle1Click(ui::Component* Sender) {
  (void)Sender;
  // link_drag_end passes link_mode - 2 as the link kind: 0 here, and 1 for setsingled21Click.
  link_mode = 2;
}

void TForm1::setsingled21Click(ui::Component* Sender) {
  (void)Sender;
  link_mode = 3;
}

// Intentionally empty: the work runs on mouse-up, where the button and Shift are known.
void TForm1::ToolButton29Click(ui::Component* Sender) { (void)Sender; }

void TForm1::ToolButton29MouseUp(ui::Component* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X, int Y) {
  (void)X;
  (void)Y;
  // Shift+release clears the grid, whichever button was used.
  if (Shift.Contains(ui::ssShift)) {
    clear1Click(Sender);
    return;
  }
  // The right button picks three directions. The left button picks two and sets grid_auto_extend,
  // which makes search_links_along_picks run the repair loop afterwards. Any other button does
  // nothing.
  if (Button == ui::mbRight) {
    ::Application.message_box("double click center(1), 1st direction (2) and 2nd direction (3) 3rd direction (4)",
                              "guarda");
    saved_arg1 = archive.get_arg1_index();
    pick_mode = 12;
    max_lists[0].three_dirs = 1;
  } else if (Button == ui::mbLeft) {
    ::Application.message_box("double click center(1), 1st direction (2) 2nd direction (3) ", "guarda");
    saved_arg1 = archive.get_arg1_index();
    pick_mode = 12;
    max_lists[0].three_dirs = 0;
    grid_auto_extend = 1;
  }
}

// The last direction is picked: tolerances asked, links searched along the picked vectors.
void TForm1::search_links_along_picks() {
  max_list& maxima = max_lists[0];
  double angles[3], lengths[3];
  // All three slots are read, but in the two-direction mode slot 2 holds whatever it held before.
  // Only the used slots enter the shortest-length check below.
  for (int k = 0; k < 3; k++) {
    angles[k] = lattice_vectors[k].angle();
    lengths[k] = lattice_vectors[k].norm();
  }
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("tollerance 1");
  quest_form->question2->SetCaption("tollerance 2");
  // Every digit, so that Ok without an edit uses half the minimal distance itself.
  const std::string text = value_text(0.5 * maxima.min_distance);
  quest_form->answer1->SetText(text);
  quest_form->answer2->SetText(text);
  // If the dialog is left without Ok, all tolerances stay 0 and the search below still runs.
  maxima.set_lattice_vectors(lattice_vectors[0], lattice_vectors[1]);
  double tolerances[3] = {0, 0, 0};
  if (quest_form->ShowModal() == ui::mrOk) {
    double t1 = 0, t2 = 0;
    // An unreadable answer returns before any search. pick_mode is already -1.
    if (!take_number(quest_form->answer1->Text(), real_field("tollerance 1", 0, DBL_MAX), t1) ||
        !take_number(quest_form->answer2->Text(), real_field("tollerance 2", 0, DBL_MAX), t2))
      return;
    // Beyond half the shortest picked vector a tolerance admits neighbours along the other
    // directions (links that are no lattice vectors); below 0 it links nothing.
    const int used = maxima.three_dirs == 1 ? 3 : 2;
    double shortest = lengths[0];
    for (int k = 1; k < used; k++) shortest = std::min(shortest, lengths[k]);
    // With picked lengths 10 and 14, shortest is 10 and both tolerances must lie in [0, 5): 5 is
    // refused. A NaN fails every comparison, so it is refused too.
    if (!(t1 >= 0 && t2 >= 0 && t1 < 0.5 * shortest && t2 < 0.5 * shortest)) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "the tolerances must be at least 0 and below half the shortest picked vector (%.4f): no link "
                    "was searched",
                    0.5 * shortest);
      ::Application.message_box(message, "guarda");
      return;
    }
    tolerances[0] = t1;
    // t1 applies to the first direction; t2 applies to the second and the third.
    tolerances[1] = tolerances[2] = t2;
  }
  // A search refused for its work has said why and linked nothing.
  if (!(maxima.three_dirs == 1 ? maxima.check_angles2(angles, lengths, tolerances)
                               : maxima.check_angles(angles, lengths, tolerances)))
    return;
  // Links are drawn on the image that was operand 1 when the grid command was chosen, even when
  // the directions were picked on the autocorrelation added by searchneighbour1Click.
  select_saved_arg1();
  maxima.draw_links(archive.get_arg(1));
  redraw_arg1();
  // Only a left release sets grid_auto_extend. It is reset here so the extension runs once.
  if (grid_auto_extend == 1 && maxima.three_dirs == 0) {
    grid_auto_extend = 0;
    while (maxima.repair_links() != 0) {
    }
    maxima.draw_links(archive.get_arg(1));
    redraw_arg1();
  }
}

// (px, py): the picture pixel double clicked; the maxima are found where the picture shows them.
bool TForm1::maxima_pick(int px, int py) {
  // Returns true when the current pick_mode takes the double click, and false for any other mode.
  max_list& maxima = max_lists[0];
  max_list& picks = max_lists[1];
  immagini& shown = archive.get_arg(1);
  // The picture's y is the row and its x the column.
  const double row = py, column = px;
  switch (pick_mode) {
    case 12: {  // the grid's centre maximum
      const int h = maxima.nearest_shown(shown, row, column);
      lattice_origin = maxima.get_maximum(h);
      // The directions are then picked among the grid's own maxima, through a copy.
      picks.copy_from(maxima);
      grid_origin_max = h;
      pick_mode = 6;
      return true;
    }
    case 6:
    case 25:
    case 7: {  // first, third and second direction
      const int mode = pick_mode;
      const int h = picks.nearest_shown(shown, row, column);
      immagini& op1 = archive.get_arg(1);
      picks.draw_marks(op1, h, grid_origin_max, 0);
      redraw_arg1();
      // Mode 6 fills slot 0, mode 7 slot 1, and mode 25 slot 2.
      const int slot = mode == 6 ? 0 : mode == 25 ? 2 : 1;
      vettore v = picks.get_maximum(h) - lattice_origin;
      // On a centred display the vector is the one the picture shows: stored positions either side
      // of the array's edge are neighbours there.
      if (op1.centred == 1) {
        // Wraps each component into [-n/2, n/2). With nx 256, 200 gives floor(1.28) = 1, so 200 -
        // 256 = -56; 100 gives floor(0.89) = 0 and stays 100.
        if (op1.nx > 0) v.x -= op1.nx * std::floor(v.x / op1.nx + 0.5);
        if (op1.ny > 0) v.y -= op1.ny * std::floor(v.y / op1.ny + 0.5);
      }
      lattice_vectors[slot] = v;
      if (mode == 6) {
        pick_mode = maxima.three_dirs == 1 ? 25 : 7;
      } else if (mode == 25) {
        pick_mode = 7;
      } else {
        // Reset before the search, so double clicks made while its dialog shows are not taken as
        // picks.
        pick_mode = -1;
        search_links_along_picks();
      }
      return true;
    }
    // Set by adjustind1Click.
    case 8:  // extend the indexing from a maximum of the other sub-lattice
      pick_mode = -1;
      maxima.extend_from(maxima.nearest_shown(shown, row, column));
      return true;
    // Set by reindexsb1Click. The click is taken, and the mode stays 13.
    case 13:
      return true;
    case 19:
      pick_mode = -1;
      // Columns are counted by ny and rows by nx, so px is checked against ny and py against nx.
      if (px >= 0 && py >= 0 && px < shown.ny && py < shown.nx)
        maxima.pick(picture_to_stored(py, shown.nx, shown.centred == 1), picture_to_stored(px, shown.ny, shown.centred == 1));
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- manual links

void TForm1::link_drag_start(int px, int py) {
  std::printf("point at =%d %d\n", px, py);
  // A press far from every maximum starts no link (-1), rather than one from maximum 0.
  link_start = max_lists[0].nearest_shown(archive.get_arg(1), py, px, -1);
  std::printf("initial max=%d \n", link_start);
}

void TForm1::link_drag_end(int px, int py) {
  max_list& maxima = max_lists[0];
  const int g = maxima.nearest_shown(archive.get_arg(1), py, px, -1);
  // A link is made only when both ends found a maximum. The links are redrawn either way.
  if (link_start >= 0 && g >= 0) maxima.link(link_start, g, link_mode - 2);
  maxima.draw_links(archive.get_arg(1));
  redraw_arg1();
  std::printf("final max=%d\n", g);
}

// ---------------------------------------------------------------- indexing

void TForm1::index1Click(ui::Component* Sender) {
  (void)Sender;
  const immagini& op1 = archive.get_arg(1);
  max_lists[0].set_mode(0);
  const image_rect& r = op1.roi();
  // The centre of the ROI, by integer division: top 100 and bottom 301 give row 200.
  max_lists[0].index_lattice(r.top + (r.bottom - r.top) / 2, r.left + (r.right - r.left) / 2);
}

void TForm1::index1sb1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].set_mode(1);
  int row, column;
  // Indexing starts from the maxima's mean position.
  max_lists[0].mean_position(row, column);
  max_lists[0].index_lattice(row, column);
}

void TForm1::index3sb1Click(ui::Component* Sender) {
  (void)Sender;
  const immagini& op1 = archive.get_arg(1);
  max_lists[0].set_mode(3);
  // Indexing starts from the array's centre, as row nx/2 and column ny/2.
  max_lists[0].index_lattice(op1.nx / 2, op1.ny / 2);
}

void TForm1::Index2x21Click(ui::Component* Sender) {
  (void)Sender;
  const immagini& op1 = archive.get_arg(1);
  max_lists[0].set_mode(4);
  max_lists[0].index_lattice(op1.nx / 2, op1.ny / 2);
}

void TForm1::adjustind1Click(ui::Component* Sender) {
  (void)Sender;
  ::Application.message_box("Indicate a max of the faoulted sublattice", "guarda");
  pick_mode = 8;
}

void TForm1::reindexsb1Click(ui::Component* Sender) {
  (void)Sender;
  ::Application.message_box("select 1 point of the faulted lattice", "guarda");
  saved_arg1 = archive.get_arg1_index();
  pick_mode = 13;
}

void TForm1::Clear2Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].clear_indices();
}

void TForm1::freeindex1Click(ui::Component* Sender) {
  (void)Sender;
  max_lists[0].free_index();
}

void TForm1::Neighbour_TypeClick(ui::Component* Sender) { (void)Sender; }

// IndBut runs the indexing its image shows, then the status bar reads out indices.
void TForm1::IndButClick(ui::Component* Sender) {
  // Indices 27 to 29 come from Index21, Index31 and Index41. Index11's 26 and the initial 25 both
  // fall to the default, index1Click.
  switch (IndBut->ImageIndex()) {
    case 27:
      index1sb1Click(Sender);
      break;
    case 28:
      index3sb1Click(Sender);
      break;
    case 29:
      Index2x21Click(Sender);
      break;
    default:
      index1Click(Sender);
      break;
  }
  edit_options().pix_unit = 2;
}

void TForm1::Index11Click(ui::Component* Sender) {
  IndBut->SetImageIndex(26);
  index1Click(Sender);
}

void TForm1::Index21Click(ui::Component* Sender) {
  IndBut->SetImageIndex(27);
  index1sb1Click(Sender);
}

void TForm1::Index31Click(ui::Component* Sender) {
  IndBut->SetImageIndex(28);
  index3sb1Click(Sender);
}

void TForm1::Index41Click(ui::Component* Sender) {
  IndBut->SetImageIndex(29);
  Index2x21Click(Sender);
}

// ---------------------------------------------------------------- read-outs

std::string TForm1::maxima_readout(int px, int py) {
  const max_list& maxima = max_lists[0];
  // An empty list returns this text before any nearest search.
  if (maxima.get_count() <= 0) return "no maxima: search them first";
  const int k = maxima.nearest_shown(archive.get_arg(1), py, px);
  char text[80];
  // indices[1] is shown as x and indices[0] as y. snprintf cuts the text at 80 chars.
  std::snprintf(text, sizeof text, "x=%d  y=%d (%d)", maxima.at(k).indices[1], maxima.at(k).indices[0], k);
  return text;
}

void TForm1::peak_readout(int px, int py) {
  // Reset first, so the mode ends even on the early returns below.
  pick_mode = -1;
  // With fewer than 2 archive entries it returns without any message.
  if (archive.count() < 2) return;
  immagini& image = archive.get_arg(1);
  if (px < 0 || py < 0 || px >= image.ny || py >= image.nx) {
    ::Application.message_box("the double click is outside the image: no peak was read", "guarda");
    return;
  }
  // The centroid of the values as the picture shows them, about the picture pixel clicked.
  maximas peak;
  peak.set(py, px, 0, 0);
  peak.centroid(image, 5.0f);
  // Lengths of the centroid itself, not of its pixel, mapped as the read-out under the pointer maps
  // its pixel (from the image's centre), with x and y named as it names them.
  const view_lengths at = picture_lengths(image, peak.get_param(2), peak.get_param(1));
  const bool swapped = image.x_along_rows == 1;
  const double lx = swapped ? at.ly : at.lx, ly = swapped ? at.lx : at.ly;
  // If either pixel size is below 1e-10 in magnitude, the image counts as uncalibrated and no
  // lengths are printed.
  if (!(std::fabs(image.size_x) > 1e-10 && std::fabs(image.size_y) > 1e-10)) {
    std::printf("no calibration val=%g %c", 0.0, ' ');
    return;
  }
  const double r = std::sqrt(lx * lx + ly * ly);
  // Degrees in (-180, 180], and 0 at the origin.
  const double theta = lx == 0 && ly == 0 ? 0.0 : std::atan2(ly, lx) * (180 / std::numbers::pi);
  const std::string u = image.unit_x;
  // A prefix test: "nm" gives "1/nm", and "1/nm" gives "nm".
  const std::string inverse = u.rfind("1/", 0) == 0 ? u.substr(2) : "1/" + u;
  std::printf("r=%4.3g %s     1/r=%4.3g %s     teta=%4.3g\xb0 val=%g %c\n\n", r, u.c_str(), 1 / r, inverse.c_str(),
              theta, 0.0, ' ');
  // The column's period is size_y, the row's size_x.
  const double X = swapped ? image.size_x : image.size_y, Y = swapped ? image.size_y : image.size_x;
  struct alias {
    const char* label;
    double x, y;
  };
  // Shifts by one or two periods, and their reflections: with X 10 and lx 3, alias 1,0 has x 13
  // and inv alias 1,0 has x 7.
  const alias aliases[] = {
      {"alias 1,0", lx + X, ly},         {"alias 0,1", lx, ly + Y},         {"alias -1,0", lx - X, ly},
      {"alias 0,-1", lx, ly - Y},        {"inv alias 1,0", X - lx, ly},     {"inv alias 0,1", lx, Y - ly},
      {"alias 2,0", lx + 2 * X, ly},     {"alias 0,2", lx, ly + 2 * Y},     {"inv alias 2,0", 2 * X - lx, ly},
      {"inv alias 0,2", lx, 2 * Y - ly},
  };
  for (const alias& a : aliases) {
    const double length = std::sqrt(a.x * a.x + a.y * a.y);
    std::printf("%s r=%4.3g %s     1/r=%4.3g %s     \n", a.label, length, u.c_str(), 1 / length, inverse.c_str());
  }
}
