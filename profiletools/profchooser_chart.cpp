// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's list popup, chart popup, Edit menu, tool bar, the buttons "clear all" and "x",
// and the chart's mouse, zoom and legend events: the list, the chart scales, the chart markers
// (with their answer file "csi.inp"), translation and point moves.
#include <cmath>
#include <cstdio>
#include <string>

#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

std::vector<ui::MenuRow> Tprofchooser::list_popup_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"setasarg11", "set as arg1", h(&Tprofchooser::setasarg11Click)},
      {"setasarg21", "set as arg2", h(&Tprofchooser::setasarg21Click)},
      {"delete2", "delete", h(&Tprofchooser::delete2Click)},
      {"rename1", "rename", h(&Tprofchooser::rename1Click)},
      {"incrementalplot1", "incremental plot", h(&Tprofchooser::incrementalplot1Click)},
      {"graph1", "graph", {},
       {{"arg31", "plot3", h(&Tprofchooser::arg31Click)},
        {"plot41", "plot4", h(&Tprofchooser::plot41Click)},
        {"plot51", "plot5", h(&Tprofchooser::plot51Click)},
        {"plot61", "plot6", h(&Tprofchooser::plot61Click)}}},
      {"print1", "print", h(&Tprofchooser::print1Click)},
  };
}

std::vector<ui::MenuRow> Tprofchooser::chart_popup_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"scale1", "scale", {},
       {{"sety1", "set y", h(&Tprofchooser::sety1Click)},
        {"setx1", "set x", h(&Tprofchooser::setx1Click)},
        {"autoscale1", "autoscale", h(&Tprofchooser::autoscale1Click)},
        {"setdy1", "set dy", h(&Tprofchooser::setdy1Click)},
        {"logx1", "log x", h(&Tprofchooser::logx1Click)},
        {"logy1", "log y", h(&Tprofchooser::logy1Click)},
        {"ScientificY1", "Scientific Y", h(&Tprofchooser::ScientificY1Click)},
        {"ScientificX1", "Scientific X", h(&Tprofchooser::ScientificX1Click)}}},
      {"hide1", "hide", {},
       {{"this1", "all", h(&Tprofchooser::this1Click)}, {"this2", "this", h(&Tprofchooser::this2Click)}}},
      {"plottype1", "plot_type", {},
       {{"point1", "point", h(&Tprofchooser::point1Click)},
        {"line1", "line", h(&Tprofchooser::line1Click)},
        {"bars1", "bars", h(&Tprofchooser::bars1Click)},
        {"linepoint1", "line+point", h(&Tprofchooser::linepoint1Click)}}},
      {"Operations1", "Operations", {}, {{"Move1", "Move", h(&Tprofchooser::Move1Click)}}},
      {"Text1", "Text", {},
       {{"Edit1", "Add Label", h(&Tprofchooser::Edit1Click)},
        {"Fontinc1", "Font inc", h(&Tprofchooser::Fontinc1Click)},
        {"AxisName1", "Axis Name", h(&Tprofchooser::AxisName1Click)}}},
      {"Linesize1", "Line size", {},
       {{"size11", "size 3", h(&Tprofchooser::size11Click)},
        {"size12", "size 1", h(&Tprofchooser::size12Click)},
        {"size51", "size 5", h(&Tprofchooser::size51Click)}}},
      {"Markers1", "Markers", {},
       {{"Add1", "Add", h(&Tprofchooser::Add1Click)},
        {"clearall1", "Clearall", h(&Tprofchooser::clearall1Click)},
        {"Deletelast1", "Delete last", h(&Tprofchooser::Deletelast1Click)},
        {"Print2", "Print", h(&Tprofchooser::Print2Click)}}},
      {"Traslate1", "Traslate", {},
       {{"Start1", "From", h(&Tprofchooser::Start1Click)},
        {"To1", "To", h(&Tprofchooser::To1Click)},
        {"to01", "to 0", h(&Tprofchooser::to01Click)}}},
  };
}

std::vector<ui::MenuRow> Tprofchooser::edit_menu_rows() {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"Copymetafile1", "Copy (metafile)", h(&Tprofchooser::Copymetafile1Click)},
      {"Copy1", "Copy (bitmap)", h(&Tprofchooser::Copy1Click)},
      {"Delete1", "Delete", h(&Tprofchooser::Delete1Click)},
      {"selectall1", "Select_all", h(&Tprofchooser::selectall1Click)},
  };
}

// ---- list popup ----

void Tprofchooser::delete2Click(ui::Component*) {
  proflist& list = shared_list();
  const int n = list.get_count();
  int removed = 0;
  for (int i = 0; i < n; ++i)
    if (elenco->Selected(i)) {
      list.remove(i - removed);
      ++removed;
    }
  // elenco still shows the old lines until it is rebuilt from the shortened list.
  refresh_list();
}

void Tprofchooser::rename1Click(ui::Component*) {
  // need_points is false, so a profile without points can still be renamed.
  profili* p = operand(1, false);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "new name", p->name_text()).row(2, "");
  if (!q.run_for_text()) return;
  p = operand(1, false);  // the list may not change while the dialog runs, but stay safe
  if (p == nullptr) return;
  p->set_name(q.text(1).c_str());
  refresh_list();
}

void Tprofchooser::incrementalplot1Click(ui::Component*) {
  int taken = 0;
  // The loop runs over elenco's lines; the check against the list's count guards the name lookup
  // only.
  for (int i = 0; i < elenco->Count(); ++i) {
    if (!elenco->Selected(i)) continue;
    if (taken == 0) {
      arg2 = i;
      if (i < shared_list().get_count()) searg2->SetText(shared_list().get_item(i).name_text());
    } else if (taken <= 4) {
      extra_plots[taken] = i;
    }
    ++taken;
  }
  replot();
}

namespace {
// "plot3" to "plot6": the focused line is recorded in slot k; arg1's name is written anew.
void record_plot_slot(Tprofchooser& w, int k) {
  // Uses the focused line, not the selection; with no focus (-1) or a line past the list's end,
  // nothing changes.
  const int line = w.elenco->ItemIndex();
  if (line < 0 || line >= w.shared_list().get_count()) return;
  w.extra_plots[k] = line;
  w.searg1->SetText(w.shared_list().get_item(line).name_text());
}
}  // namespace

void Tprofchooser::arg31Click(ui::Component*) { record_plot_slot(*this, 0); }
void Tprofchooser::plot41Click(ui::Component*) { record_plot_slot(*this, 1); }
void Tprofchooser::plot51Click(ui::Component*) { record_plot_slot(*this, 2); }
void Tprofchooser::plot61Click(ui::Component*) { record_plot_slot(*this, 3); }

void Tprofchooser::print1Click(ui::Component*) {
  // Prints arg1 even when it has no points.
  if (profili* p = operand(1, false)) p->print();
}

// ---- scales ----

void Tprofchooser::sety1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "y scale min").row(2, "y scale max");
  double lo = 0, hi = 0;
  // run evaluates the lambda to read both fields within the given bounds; if it fails or is
  // cancelled the scales stay as they were, but the chart is still redrawn below.
  if (q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, lo) && q.real(2, -DBL_MAX, DBL_MAX, hi); })) {
    y_scale[0] = lo;
    y_scale[1] = hi;
    chart->BottomAxis.SetAutomatic(false);
    chart->LeftAxis.SetMinMax(y_scale[0], y_scale[1]);
    // autoscale 0 records that a scale was set by hand; autoscale1Click sets it back to 1.
    autoscale = 0;
  }
  replot();
  show_chart();
}

void Tprofchooser::setx1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "x scale min").row(2, "x scale max");
  double lo = 0, hi = 0;
  if (q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, lo) && q.real(2, -DBL_MAX, DBL_MAX, hi); })) {
    x_scale[0] = lo;
    x_scale[1] = hi;
    chart->LeftAxis.SetAutomatic(false);
    chart->BottomAxis.SetMinMax(x_scale[0], x_scale[1]);
    autoscale = 0;
  }
  replot();
  show_chart();
}

void Tprofchooser::autoscale1Click(ui::Component*) {
  chart->BottomAxis.SetAutomatic(true);
  chart->LeftAxis.SetAutomatic(true);
  autoscale = 1;
  replot();
  show_chart();
}

void Tprofchooser::setdy1Click(ui::Component*) {
  workbench_question q;
  q.row(1, "dx scale").row(2, "dy scale");
  // An increment of 0 leaves the axis its own step.
  double dx = 0, dy = 0;
  // Both increments must be 0 or more.
  if (q.run([&] { return q.real(1, 0, DBL_MAX, dx) && q.real(2, 0, DBL_MAX, dy); })) {
    chart->BottomAxis.SetAutomatic(false);
    chart->LeftAxis.SetAutomatic(false);
    chart->BottomAxis.Increment = dx;
    chart->LeftAxis.Increment = dy;
    autoscale = 0;
  }
  replot();
  show_chart();
}

void Tprofchooser::logx1Click(ui::Component*) {
  // Switches arg1's own x (0) or y (1) log flag; nothing is redrawn here.
  if (profili* p = operand(1, false)) p->toggle_log(0);
}

void Tprofchooser::logy1Click(ui::Component*) {
  if (profili* p = operand(1, false)) p->toggle_log(1);
}

void Tprofchooser::ScientificY1Click(ui::Component*) {
  chart->LeftAxis.LabelFormat = "#.####E+";
  show_chart();
}

void Tprofchooser::ScientificX1Click(ui::Component*) {
  chart->BottomAxis.LabelFormat = "#.####E+";
  show_chart();
}

// ---- hide and plot settings ----

void Tprofchooser::this1Click(ui::Component*) {
  arg1 = arg2 = -1;
  for (int& slot : extra_plots) slot = -1;
  while (chart->SeriesCount() > 1) chart->RemoveSeries(chart->SeriesCount() - 1);
  replot();
  show_chart();
}

void Tprofchooser::this2Click(ui::Component*) {
  // hide_choice becomes 2 only through graf1ClickSeries. Series 1 is then removed and arg2
  // forgotten; otherwise only a redraw happens.
  if (hide_choice == 2) {
    chart->RemoveSeries(1);
    arg2 = -1;
  }
  replot();
  show_chart();
}

// Style numbers follow the plot_type rows: 0 point, 1 line, 2 bars, 3 line+point; the change shows
// at the replot.
void Tprofchooser::set_plot_style_of_arg1(int style) {
  if (profili* p = operand(1, false)) p->set_plot_style(style);
  replot();
}

void Tprofchooser::point1Click(ui::Component*) { set_plot_style_of_arg1(0); }
void Tprofchooser::line1Click(ui::Component*) { set_plot_style_of_arg1(1); }
void Tprofchooser::bars1Click(ui::Component*) { set_plot_style_of_arg1(2); }
void Tprofchooser::linepoint1Click(ui::Component*) { set_plot_style_of_arg1(3); }

// Widths follow the Line size rows: "size 3", "size 1" and "size 5".
void Tprofchooser::set_line_width_of_arg1(int width) {
  if (profili* p = operand(1, false)) p->set_line_width(width);
  replot();
}

void Tprofchooser::size11Click(ui::Component*) { set_line_width_of_arg1(3); }
void Tprofchooser::size12Click(ui::Component*) { set_line_width_of_arg1(1); }
void Tprofchooser::size51Click(ui::Component*) { set_line_width_of_arg1(5); }

void Tprofchooser::Edit1Click(ui::Component*) {
  // The "Add Label" row toggles the legend's visibility.
  chart->Legend.Visible = !chart->Legend.Visible;
  show_chart();
}

void Tprofchooser::Fontinc1Click(ui::Component*) {
  // Titles and labels on both axes grow by 3 with each call, with no upper limit here.
  for (chart::Axis* axis : {&chart->LeftAxis, &chart->BottomAxis}) {
    axis->TitleFontSize += 3;
    axis->LabelFontSize += 3;
  }
  show_chart();
}

void Tprofchooser::AxisName1Click(ui::Component*) {
  profili* p = operand(1, false);
  if (p == nullptr) return;
  workbench_question q;
  q.row(1, "X axis", p->get_x_label()).row(2, "Y axis", p->get_y_label());
  if (!q.run_for_text()) return;
  // The profile is fetched again after the dialog before its labels are written.
  if ((p = operand(1, false)) == nullptr) return;
  p->set_axis_names(q.text(1).c_str(), q.text(2).c_str());
}

// ---- moves and translation ----

namespace {
// The point of p nearest the pointer's x, whichever way p's x runs.
int nearest_point(const profili& p, double v) {
  // Compares the point find_index gives with the next one. With x 0,1,2 and v=1.8, if find_index
  // gives 1, then |2-1.8|=0.2 < |1-1.8|=0.8, so point 2 is taken. A result of -1 is passed on and
  // callers then skip the move.
  int i = p.find_index(v);
  if (i >= 0 && i + 1 < p.get_len() && std::fabs(p.get_x(i + 1) - v) < std::fabs(p.get_x(i) - v)) ++i;
  return i;
}
}  // namespace

// in_place (a double click after ToolButton10) sets arg1's nearest point to the pointer's y.
// Otherwise a copy with that point moved is appended and arg1 is untouched. Both need arg1 to have
// points.
void Tprofchooser::add_moved_copy(bool in_place) {
  profili* p = operand(1);
  if (p == nullptr) return;
  if (in_place) {
    const int i = nearest_point(*p, mouse_x);
    if (i >= 0) p->set_y(i, mouse_y);
    return;
  }
  profili copy(*p);
  const int i = nearest_point(copy, mouse_x);
  if (i >= 0) copy.set_y(i, mouse_y);
  append(copy, true);
}

void Tprofchooser::Move1Click(ui::Component*) { add_moved_copy(false); }

// "From" only stores the pointer's x; "To" and "to 0" use the difference to it.
void Tprofchooser::Start1Click(ui::Component*) { translate_from = mouse_x; }

void Tprofchooser::translate_to_mouse() {
  // Both "To" and "to 0" run this. For example, From at x=2 and To at x=5 gives a copy shifted by
  // +3 in x and 0 in y, appended to the list.
  translate_to = mouse_x;
  profili* p = operand(1, false);
  if (p == nullptr) return;
  profili moved;
  moved.translate(*p, translate_to - translate_from, 0.0);
  append(moved, true);
}

void Tprofchooser::To1Click(ui::Component*) { translate_to_mouse(); }
void Tprofchooser::to01Click(ui::Component*) { translate_to_mouse(); }

// ---- markers ----

void Tprofchooser::Add1Click(ui::Component*) {
  // Series 0 holds the markers; marker_points reads them from there.
  chart::Series* markers = chart->SeriesAt(0);
  profili* p = operand(1);
  if (markers == nullptr || p == nullptr) return;
  // The marker stands on the curve: its y read between the points at the pointer's x.
  markers->AddXY(mouse_x, static_cast<float>(p->interp_y(mouse_x)), "", 1);
  // marker_count goes up by one per Add, goes down in Delete last, and is zeroed by Clearall and
  // "clear all".
  ++marker_count;
  show_chart();
}

void Tprofchooser::clearall1Click(ui::Component*) {
  if (chart::Series* markers = chart->SeriesAt(0)) markers->Clear();
  marker_count = 0;
  show_chart();
}

void Tprofchooser::Deletelast1Click(ui::Component*) {
  chart::Series* markers = chart->SeriesAt(0);
  // With no marker, marker_count stays as it is.
  if (markers == nullptr || markers->Count() == 0) return;
  markers->Delete(markers->Count() - 1);
  --marker_count;
  show_chart();
}

void Tprofchooser::Print2Click(ui::Component*) {
  std::vector<double> xs, ys;
  // The markers are also echoed to standard output with their index.
  const int n = marker_points(xs, ys);
  for (int i = 0; i < n; ++i) std::printf("[%d] point at %f %f\n", i, xs[i], ys[i]);
  std::FILE* f = std::fopen("csi.inp", "w");
  if (f == nullptr) {
    warn("cannot create the marker file csi.inp");
    return;
  }
  // Two fixed header lines, then one line per marker, then two "*" lines.
  std::fprintf(f, "1\n1\n");
  std::fprintf(f, "200,10\n");
  // Markers pair up: marker i gives pair i/2+1 and 0 or 1 for first or second of the pair, with
  // only x written. For example, 5 markers give 1,0 1,1 2,0 2,1 3,0.
  for (int i = 0; i < n; ++i) std::fprintf(f, "%d,%d,%f\n", i / 2 + 1, i % 2, xs[i]);
  std::fprintf(f, "*\n*\n");
  // A failed close is reported with the same message, since the file may be incomplete.
  if (std::fclose(f) != 0) warn("cannot create the marker file csi.inp");
}

// ---- Edit menu ----

void Tprofchooser::Copymetafile1Click(ui::Component*) {
  // The metafile rectangle is twice the chart's width and height.
  chart->CopyToClipboardMetafile(gfx::TRect{0, 0, 2 * chart->Width, 2 * chart->Height});
}

void Tprofchooser::Copy1Click(ui::Component*) { chart->CopyToClipboardBitmap(); }

void Tprofchooser::Delete1Click(ui::Component* Sender) { delete2Click(Sender); }

void Tprofchooser::selectall1Click(ui::Component*) {
  // The list is rebuilt first so that every profile has a line to select.
  refresh_list();
  for (int i = 0; i < elenco->Count(); ++i) elenco->SetSelected(i, true);
}

// ---- tool bar and buttons ----

void Tprofchooser::ToolButton4Click(ui::Component*) {
  chart->ZoomPercent(80);
  show_chart();
}

void Tprofchooser::ToolButton5Click(ui::Component*) {
  chart->GradientVisible = !chart->GradientVisible;
  show_chart();
}

void Tprofchooser::aeClick(ui::Component*) {
  if (equal_aspect == 0) {
    // The button stays down while equal aspect is on. The bottom axis takes the left axis's step,
    // and graf1Zoom keeps their spans in ratio after each zoom.
    ae->SetDown(true);
    equal_aspect = 1;
    chart->BottomAxis.SetAutomatic(false);
    chart->LeftAxis.SetAutomatic(false);
    chart->BottomAxis.Increment = chart->LeftAxis.Increment;
  } else {
    ae->SetDown(false);
    equal_aspect = 0;
    chart->BottomAxis.SetAutomatic(true);
    chart->LeftAxis.SetAutomatic(true);
  }
  show_chart();
}

// ToolButton1 and ToolButton3 only set tool_mode; ToolButton10 arms the point move done by the
// next double click.
void Tprofchooser::ToolButton1Click(ui::Component*) { tool_mode = 0; }
void Tprofchooser::ToolButton3Click(ui::Component*) { tool_mode = 1; }
void Tprofchooser::ToolButton10Click(ui::Component*) { move_flag = 1; }

void Tprofchooser::Button3Click(ui::Component*) {
  // Cancel changes nothing (it emptied the chart and dropped the operands, keeping the profiles).
  if (::Application.message_box("remove all profiles. Continue anyway?", "guarda", ui::mbOkCancel) != ui::mrOk) return;
  shared_list().clear();
  arg1 = arg2 = -1;
  refresh_list();
  chart->RemoveAllSeries();
  // The marker series comes back empty at position 0, so that later markers are markers again and
  // not points of the next curve drawn.
  Series1->Clear();
  chart->AddSeries(Series1.get());
  marker_count = 0;
  show_chart();
}

void Tprofchooser::Button4Click(ui::Component*) {
  // arg2's curve goes from the chart: the series of the second set (line, bars, points).
  const profile_chart_series& six = get_profile_chart_series();
  for (chart::Series* s : {six.line[1], six.bar[1], six.point[1]})
    if (s != nullptr) s->Clear();
  arg2 = -1;
  // "//" is the text searg2 shows when there is no arg2.
  searg2->SetText("//");
  show_chart();
}

// ---- chart events ----

void Tprofchooser::graf1MouseMove(unsigned, int X, int Y) {
  // Pixel coordinates are kept when no conversion is possible: no arg1, an empty list, or a
  // missing or inactive series 0. Otherwise they are replaced by axis values through series 0.
  mouse_x = X;
  mouse_y = Y;
  chart::Series* first = chart->SeriesAt(0);
  if (arg1 < 0 || shared_list().get_count() == 0 || first == nullptr || !first->Active) return;
  mouse_x = first->XScreenToValue(X);
  mouse_y = first->YScreenToValue(Y);
  char text[96];
  std::snprintf(text, sizeof text, "x=%5.4f y=%5.4f ", mouse_x, mouse_y);
  StatusBar1->SetPanelText(0, text);
  // The "n=" panel shows arg1's index for the pointer's x, and only while arg1 names a profile.
  if (arg1 < shared_list().get_count()) {
    std::snprintf(text, sizeof text, "n=%d", shared_list().get_item(arg1).find_index(mouse_x));
    StatusBar1->SetPanelText(1, text);
  }
}

void Tprofchooser::graf1Click() { std::printf("click\n"); }

// Clicking any series arms "hide > this" to remove series 1.
void Tprofchooser::graf1ClickSeries(chart::Series*, int) { hide_choice = 2; }

void Tprofchooser::graf1DblClick() {
  // move_flag is cleared whether or not a move happened, so each ToolButton10 arms a single move.
  if (move_flag == 1) add_moved_copy(true);
  move_flag = 0;
  replot();
}

void Tprofchooser::graf1Zoom() {
  if (equal_aspect == 0) return;
  chart::Axis& bottom = chart->BottomAxis;
  const chart::Axis& left = chart->LeftAxis;
  bottom.Increment = left.Increment;
  // The axes span the plot area, not the whole chart: its pixels give both axes one scale.
  const gfx::TRect plot = chart->ChartRect();
  if (plot.Width() <= 0 || plot.Height() <= 0) return;
  // r is y units per pixel of plot height. For example, left 0..10 over 200 px gives r=0.05, so
  // 400 px of width make the bottom axis span 20 from its minimum.
  const double r = (left.Maximum - left.Minimum) / plot.Height();
  bottom.SetMinMax(bottom.Minimum, bottom.Minimum + plot.Width() * r);
}

void Tprofchooser::graf1GetLegendText(int index, std::string& text) {
  proflist& list = shared_list();
  const int which = index == 0 ? arg1 : index == 1 ? arg2 : -1;
  // When the operand names no profile, text is left as the chart passed it.
  if (index > 1)
    text = "-\n";
  else if (which >= 0 && which < list.get_count())
    text = list.get_item(which).name_text();
}
