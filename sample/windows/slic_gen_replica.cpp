// SPDX-License-Identifier: GPL-3.0-or-later
// Slice generator commands that build larger or derived supercells: replication by the box or by
// three cell vectors, mirror symmetrization, mosaic tiles written as ".krk" files, vacuum around
// the sample, the facet normals of "delete outside", and the cell vectors as clipboard text.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/text_utils.h"
#include "foundation/typed_number.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/slic_gen.h"

namespace {

std::string fmt(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

void Tslic_gen::build_replica_controls() {
  auto button = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top,
                       int width) {
    ui::Button* b = ui::make<ui::Button>(this, parent, name, left, top, width, 25);
    b->SetCaption(caption);
    return b;
  };
  auto edit = [this](ui::WinControl* parent, const char* name, int left, int top, int width, const char* text) {
    ui::Edit* e = ui::make<ui::Edit>(this, parent, name, left, top, width, 21);
    e->SetText(text);
    return e;
  };
  auto spin = [this](ui::WinControl* parent, const char* name, int left, int top, int value) {
    ui::SpinEdit* s = ui::make<ui::SpinEdit>(this, parent, name, left, top, 60, 22);
    s->SetValue(value);
    return s;
  };
  auto label = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top) {
    ui::Label* l = ui::make<ui::Label>(this, parent, name, left, top, 110, 16);
    l->SetCaption(caption);
  };
  auto radio = [this](ui::WinControl* parent, const char* name, const char* caption, int left, int top, int width,
                      std::initializer_list<std::string> items) {
    ui::RadioGroup* g = ui::make<ui::RadioGroup>(this, parent, name, left, top, width, 110);
    g->SetCaption(caption);
    g->Items().Assign(items);
    g->SetItemIndex(0);
    return g;
  };

  ui::TabSheet* replica = pages->AddPage(this, "TabReplica", "replica");
  ui::GroupBox* rep = ui::make<ui::GroupBox>(this, replica, "GroupBox_replica", 8, 8, 476, 120);
  rep->SetCaption("replica");
  Button8 = button(rep, "Button8", "replica", 8, 22, 90);
  r1 = spin(rep, "r1", 110, 24, 2);
  r2 = spin(rep, "r2", 176, 24, 2);
  r3 = spin(rep, "r3", 242, 24, 2);
  vector_on = ui::make<ui::CheckBox>(this, rep, "vector_on", 8, 56, 140, 20);
  vector_on->SetCaption("use vectors");
  vector_on->SetChecked(true);
  limitREP = ui::make<ui::CheckBox>(this, rep, "limitREP", 160, 56, 160, 20);
  limitREP->SetCaption("limit to selection");
  Button53 = button(rep, "Button53", "from geo", 8, 84, 90);
  Button66 = button(rep, "Button66", "commit", 110, 84, 90);
  ui::GroupBox* sim = ui::make<ui::GroupBox>(this, replica, "GroupBox_sim", 8, 136, 476, 150);
  sim->SetCaption("simmetrize");
  dir_sim = radio(sim, "dir_sim", "dir", 8, 20, 120, {"x", "y", "z", "center"});
  mir_pos = radio(sim, "mir_pos", "mirror at", 136, 20, 120, {"begin", "end"});
  simexe = button(sim, "simexe", "simmetrize", 270, 24, 100);
  sign = button(sim, "sign", "+/-", 270, 56, 50);

  ui::TabSheet* mosaic = pages->AddPage(this, "TabMosaic", "mosaic");
  label(mosaic, "Label_mosn", "mosaic number", 8, 10);
  set_mosx = spin(mosaic, "set_mosx", 130, 8, 2);
  set_mosy = spin(mosaic, "set_mosy", 196, 8, 2);
  for (ui::SpinEdit* s : {set_mosx, set_mosy}) {
    s->SetMinValue(1);
    s->SetMaxValue(100);
  }
  label(mosaic, "Label_moss", "mosaic step", 8, 40);
  shix = edit(mosaic, "shix", 130, 38, 60, "--");
  shiy = edit(mosaic, "shiy", 196, 38, 60, "--");
  label(mosaic, "Label_mosd", "supercell size", 8, 70);
  dim_mx = edit(mosaic, "dim_mx", 130, 68, 60, "30");
  dim_my = edit(mosaic, "dim_my", 196, 68, 60, "30");
  Button44 = button(mosaic, "Button44", "create", 8, 100, 120);
  Button45 = button(mosaic, "Button45", "set scanning region", 136, 100, 150);

  ui::TabSheet* facets = pages->AddPage(this, "TabFacets", "facets");
  fsel = radio(facets, "fsel", "Facets", 8, 8, 200,
               {"{1,1,1} cubic", "{1,1,0} cubic", "{1,1,2} cubic", "{1,1,0} hex", "{1,1,2} hex"});
  fsel->SetHeight(140);
  Button64 = button(facets, "Button64", "set", 220, 12, 80);

  Button63 = button(Find<ui::TabSheet>("TabGeometry"), "Button63", "add vacuum around", 8, 180, 170);

  PP2 = new ui::PopupMenu(this);
  PP2->SetName("PP2");
  PP2->add_rows({{"Copy1", "copy", ui::bind(this, &Tslic_gen::Copy1Click)},
                 {"paste1", "paste", ui::bind(this, &Tslic_gen::paste1Click)}});
  Copy1 = PP2->find_item("Copy1");
  paste1 = PP2->find_item("paste1");
  tr1_x->SetPopupMenu(PP2);

  Button8->OnClick = ui::bind(this, &Tslic_gen::Button8Click);
  Button53->OnClick = ui::bind(this, &Tslic_gen::Button53Click);
  Button66->OnClick = ui::bind(this, &Tslic_gen::Button66Click);
  simexe->OnClick = ui::bind(this, &Tslic_gen::simexeClick);
  set_mosx->OnChange = ui::bind(this, &Tslic_gen::set_mosxChange);
  set_mosy->OnChange = ui::bind(this, &Tslic_gen::set_mosyChange);
  Button44->OnClick = ui::bind(this, &Tslic_gen::Button44Click);
  Button45->OnClick = ui::bind(this, &Tslic_gen::Button45Click);
  Button64->OnClick = ui::bind(this, &Tslic_gen::Button64Click);
  Button63->OnClick = ui::bind(this, &Tslic_gen::Button63Click);
}

// "replica"
void Tslic_gen::Button8Click(ui::Component*) {
  // Read while the answers are checked; the supercell is written only once the copies are made.
  const SliceList& sc = Form1->supercell();
  const int n[3] = {r1->Value(), r2->Value(), r3->Value()};
  // Counts below 1 would empty the supercell, and the atoms made must fit in memory: both are
  // refused before anything changes ("limit to selection" goes from -n to n - 1, 8 times the cells).
  const double cells = static_cast<double>(n[0]) * n[1] * n[2] *
                       (vector_on->Checked() && limitREP->Checked() ? 8.0 : 1.0);
  if (n[0] < 1 || n[1] < 1 || n[2] < 1 || !(cells * sc.n_atoms() <= 20e6)) {
    ::Application.message_box("The replica counts must be 1 or more, for at most 20 million atoms", "WARNING!",
                              ui::mbOk);
    return;
  }
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  SliceList made;
  if (vector_on->Checked()) {
    mat3D M;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        if (!take_number(tr[r][c]->Text(), float_field("vector " + std::to_string(r + 1) + " " + std::to_string(c + 1),
                                                       -1e6, 1e6), M.m[r][c]))
          return;
    // Vectors that span no volume (all 0 for a sample without a cell, two of them parallel) would
    // stack copies on the same sites.
    double scale = 0;
    for (int r = 0; r < 3; r++) scale = std::max(scale, std::sqrt(M.m[r][0] * M.m[r][0] + M.m[r][1] * M.m[r][1] +
                                                                  M.m[r][2] * M.m[r][2]));
    if (!(std::fabs(M.det()) > 1e-9 * scale * scale * scale) || !(scale > 0)) {
      refuse_number("The replica vectors span no volume (a zero vector, or two of them in one plane)");
      return;
    }
    if (limitREP->Checked()) {
      const modello& model = Form1->ball_model;
      made.replicate_in_box(sc, n[0], n[1], n[2], M, model.box_lo, model.box_hi);
    } else {
      made.replicate_vectors(sc, n[0], n[1], n[2], M);
    }
  } else {
    made.replicate(sc, n[0], n[1], n[2]);
  }
  // The undo copy is taken once the copies are made: a replica that runs out of memory leaves the
  // previous edit's undo copy in place.
  save_undo_and_geometry();
  Form1->edit_supercell() = std::move(made);
  geo = sc.get_geom();
  geometry_to_controls();
  botton_OK->SetEnabled(false);
  redraw();
}

// "from geo": the box sizes on the diagonal of the vector edits.
void Tslic_gen::Button53Click(ui::Component*) {
  tr1_x->SetText(fmt("%g", geo.size[0]));
  tr2_y->SetText(fmt("%g", geo.size[1]));
  tr3_z->SetText(fmt("%g", geo.size[2]));
}

// "commit": vector k of the edits becomes cell vector k, row k of the geometry's matrix (as the
// edits show it).
void Tslic_gen::Button66Click(ui::Component*) {
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  double m[3][3];
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 3; i++)
      if (!take_number(tr[k][i]->Text(), float_field("vector " + std::to_string(k + 1) + " " + std::to_string(i + 1),
                                                     -1e6, 1e6), m[k][i]))
        return;
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 3; i++) geo.cell.m[k][i] = m[k][i];
}

// "simmetrize": a mirror copy about the lower or upper corner of the selection box.
void Tslic_gen::simexeClick(ui::Component*) {
  SliceList& sc = Form1->edit_supercell();
  save_undo();
  geo_prev = geo;
  const modello& model = Form1->ball_model;
  const int at_end = mir_pos->ItemIndex() == 1;
  const double* corner = at_end ? model.box_hi : model.box_lo;
  const vect3D Q(corner[0], corner[1], corner[2]);
  int k = dir_sim->ItemIndex();
  if (k < 0 || k > 3) k = 0;
  extra_list.mirror(sc, mir_pos->ItemIndex(), k, Q);
  sc = extra_list;
  sc.auto_slice(geo.th);
  redraw();
}

// Mosaic steps: the box edits' width over the tile counts (0 counts as 1).
void Tslic_gen::set_mosxChange(ui::Component*) {
  const int n = set_mosx->Value() == 0 ? 1 : set_mosx->Value();
  shix->SetText(fmt("%4.3f", (text_number(bxf->Text()) - text_number(bx0->Text())) / n));
}

void Tslic_gen::set_mosyChange(ui::Component*) {
  const int n = set_mosy->Value() == 0 ? 1 : set_mosy->Value();
  shiy->SetText(fmt("%4.3f", (text_number(byf->Text()) - text_number(by0->Text())) / n));
}

// Mosaic "create": one ".krk" tile per position that holds atoms; the supercell stays.
void Tslic_gen::Button44Click(ui::Component*) {
  const SliceList& sc = Form1->supercell();
  const int nx = set_mosx->Value(), ny = set_mosy->Value();
  if (nx < 1 || ny < 1) {
    refuse_number("The mosaic needs 1 or more tiles along x and y");
    return;
  }
  double v[6] = {0, 0, 0, 0, 0, 0};
  const ui::Edit* fields[6] = {dim_mx, dim_my, bx0, bxf, by0, byf};
  const char* labels[6] = {"supercell size x", "supercell size y", "box x from", "box x to", "box y from", "box y to"};
  // A tile of no width holds no atom: its sizes are above 0.
  for (int k = 0; k < 6; k++)
    if (!take_number(fields[k]->Text(), float_field(labels[k], k < 2 ? 1e-3 : -1e7, 1e7), v[k])) return;
  const double wx = v[0], wy = v[1], x0 = v[2], x1 = v[3], y0 = v[4], y1 = v[5];
  const double sx = (x1 - x0) / nx, sy = (y1 - y0) / ny;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const float ex = static_cast<float>(x0 + i * sx), ey = static_cast<float>(y0 + j * sy);
      SliceList tile;
      const int n = tile.extract_tile(sc, ex, ex + wx, ey, ey + wy);
      if (n <= 0) continue;
      const std::string name = fmt("x%d_y%d_sample.krk", i, j);
      std::printf("extracted %d %d --> %d\n", i, j, n);
      tile.auto_slice(2.0);
      if (tile.write_krk(name) == 0) std::printf("saved %s\n", name.c_str());
    }
}

// "set scanning region": the scan window around the tile size, one step each way.
void Tslic_gen::Button45Click(ui::Component*) {
  float v[4] = {0, 0, 0, 0};
  const ui::Edit* fields[4] = {dim_mx, dim_my, shix, shiy};
  const char* labels[4] = {"supercell size x", "supercell size y", "mosaic step x", "mosaic step y"};
  for (int k = 0; k < 4; k++)
    if (!take_number(fields[k]->Text(), float_field(labels[k], -1e7, 1e7), v[k])) return;
  const int a = static_cast<int>(v[0]), b = static_cast<int>(v[1]);
  const float s = v[2], t = v[3];
  Param_cl& P = Form1->param_table;
  P.set(125, a - s);
  P.set(126, a + s);
  P.set(127, b - t);
  P.set(128, b + t);
}

// Facets "set": the normals that "delete outside" keeps the atoms inside of. The hexagonal
// items leave the normals as they are.
void Tslic_gen::Button64Click(ui::Component*) {
  static const double cubic111[4][3] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
  static const double cubic110[6][3] = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, -1, 0}, {1, 0, -1}, {0, 1, -1}};
  static const double cubic112[12][3] = {{1, 1, 2},   {2, 1, 1},   {1, 2, 1},  {1, -1, 2},
                                         {1, 2, -1},  {2, 1, -1},  {1, 1, -2}, {-2, 1, 1},
                                         {1, -2, 1},  {1, -1, -2}, {1, -2, -1}, {-2, 1, -1}};
  const double(*normals)[3] = nullptr;
  int count = 0;
  switch (fsel->ItemIndex()) {
    case 0: normals = cubic111; count = 4; break;
    case 1: normals = cubic110; count = 6; break;
    case 2: normals = cubic112; count = 12; break;
    default: return;
  }
  for (int i = 0; i < count; i++) facet_normals[i] = vect3D(normals[i][0], normals[i][1], normals[i][2]);
  n_facets = count;
}

// "add vacuum around": the box across the beam is refitted to the atoms and widened by twice the
// enlargements, the atoms moved in by them; along the beam the box and the slices stay.
void Tslic_gen::Button63Click(ui::Component*) {
  quest_form = new Tquest_form(&::Application);
  quest_form->question1->SetCaption("x enlargement");
  quest_form->answer1->SetText("2");
  quest_form->question2->SetCaption("y enlargement");
  quest_form->answer2->SetText("2");
  if (quest_form->ShowModal() != ui::mrOk) return;
  double e[2];
  if (!take_number(quest_form->answer1->Text(), float_field("x enlargement", 0, 1e5), e[0]) ||
      !take_number(quest_form->answer2->Text(), float_field("y enlargement", 0, 1e5), e[1]))
    return;
  SliceList& sc = Form1->edit_supercell();
  if (sc.n_atoms() == 0) return;
  save_undo();
  geo_prev = geo;
  const double low[2] = {sc.min_coord(0), sc.min_coord(1)};
  const double high[2] = {sc.max_coord(0), sc.max_coord(1)};
  for (atom_& at : sc.atoms) {
    at.x += e[0] - low[0];
    at.y += e[1] - low[1];
  }
  // The supercell's own box follows the shifted atoms at once, so that Cancel leaves the atoms in
  // their box as well.
  for (int k = 0; k < 2; k++) {
    geo.lim[k] = 0;
    sc.box.lim[k] = 0;
    geo.size[k] = high[k] - low[k] + 2 * e[k];
    sc.box.size[k] = geo.size[k];
  }
  slices_follow_atoms();
  const double hi[3] = {geo.lim[0] + geo.size[0], geo.lim[1] + geo.size[1], geo.lim[2] + geo.size[2]};
  write_box_edits(geo.lim, hi);
  geometry_to_controls();
}

// "copy": three lines of "%5.4f" numbers, each followed by two blanks; CR LF line ends, as the
// clipboard text of other programs has them.
void Tslic_gen::Copy1Click(ui::Component*) {
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  std::string text;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) text += fmt("%5.4f", text_number(tr[r][c]->Text())) + "  ";
    text += "\r\n";
  }
  ui::clipboard().set_text(text);
}

void Tslic_gen::paste1Click(ui::Component*) {
  const std::string text = ui::clipboard().AsText();
  std::printf("text=%s \n", text.c_str());
  parse_vectors(text);
}

void Tslic_gen::parse_vectors(const std::string& text) {
  // A work copy of at most 299 characters; parsing never reads past its end.
  char buffer[300];
  const size_t n = std::min(text.size(), sizeof buffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  std::printf("\n\n");
  ui::Edit* tr[3][3] = {{tr1_x, tr1_y, tr1_z}, {tr2_x, tr2_y, tr2_z}, {tr3_x, tr3_y, tr3_z}};
  // All nine numbers are read before any edit changes: a clipboard that holds fewer, or a token
  // that is no number, changes nothing and says so.
  float values[3][3] = {};
  int read = 0;
  std::string why;
  const char* p = buffer;
  auto skip_blanks = [&p] {
    while (*p == ' ' || *p == '\t') p++;
  };
  for (int line = 0; line < 3 && why.empty(); line++) {
    for (int k = 0; k < 3; k++) {
      skip_blanks();
      if (*p == '\0' || *p == '\r' || *p == '\n') break;  // the line holds no further number
      const char* end = p;
      while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') end++;
      if (!read_number(std::string(p, end), float_field("vector"), values[line][k], why)) break;
      p = end;
      std::printf("[%d]->%f \n", k, values[line][k]);
      ++read;
    }
    if (read < 3 * (line + 1)) break;
    skip_blanks();
    // The line end: CR LF, or a lone LF or CR.
    for (int e = 0; e < 2 && (*p == '\r' || *p == '\n'); e++) p++;
  }
  if (read < 9) {
    ::Application.message_box("paste: the clipboard holds " + std::to_string(read) +
                                  " of the 9 numbers of the three vectors (three lines of three)" +
                                  (why.empty() ? std::string() : "; " + why) + ": the vectors were not changed",
                              "guarda", ui::mbOk);
    return;
  }
  for (int line = 0; line < 3; line++)
    for (int k = 0; k < 3; k++) tr[line][k]->SetText(fmt("%g", values[line][k]));
}
