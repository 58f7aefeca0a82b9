// SPDX-License-Identifier: GPL-3.0-or-later
// The profile workbench window: its controls, chart and menus, the list of the shared profiles,
// the operands arg1 and arg2 and how they are drawn, and its closing.
#include "profiletools/profchooser.h"

#include <cmath>
#include <cstdio>

#include "foundation/access_record.h"
#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"

// The open workbench, or null. FormDestroy clears it only when the window being destroyed is the
// one it names, and hand_profile_to_workbench uses it without a check.
Tprofchooser* profchooser = nullptr;

// The order matters: build_menus hangs its popup menus on elenco and graf1, and wire_chart sets
// handlers on chart, all of them made by build_controls.
Tprofchooser::Tprofchooser(ui::Component* owner) : ui::Form(owner) {
  SetName("profchooser");
  SetCaption("profchooser");
  SetBounds(Left(), Top(), 884, 478);
  build_controls();
  build_edx_tools();
  build_menus();
  wire_chart();
  OnClose = ui::bind(this, &Tprofchooser::FormClose);
  OnCloseQuery = ui::bind(this, &Tprofchooser::FormCloseQuery);
  OnDestroy = ui::bind(this, &Tprofchooser::FormDestroy);
}

Tprofchooser::~Tprofchooser() = default;

void Tprofchooser::build_controls() {
  // The 884-wide form has a client area 868 wide: the bars span it, the chart and the radio group
  // end 8 pixels before its edge.
  ToolBar1 = ui::make<ui::ToolBar>(this, this, "ToolBar1", 0, 0, 868, 29);
  // Each tool button is 56 wide on a 58-pixel pitch (lefts 4, 62, 120, ...), with its hint shown.
  auto tool = [this](const char* name, const char* caption, const char* hint, int left) {
    ui::ToolButton* b = ui::make<ui::ToolButton>(this, ToolBar1, name, left, 2, 56, 24);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
  };
  ToolButton1 = tool("ToolButton1", "mode 0", "mode 0", 4);
  ToolButton3 = tool("ToolButton3", "mode 1", "mode 1", 62);
  ToolButton4 = tool("ToolButton4", "80%", "zoom to 80 %", 120);
  ToolButton5 = tool("ToolButton5", "grad", "background gradient on/off", 178);
  ae = tool("ae", "1:1", "equal aspect", 236);
  // Check style keeps the button down while equal aspect is on.
  ae->SetStyle(ui::tbsCheck);
  ToolButton10 = tool("ToolButton10", "move", "move a point (double click on the chart)", 294);

  // Several lines can be selected at once; selection_marks and selected_count read that selection.
  elenco = ui::make<ui::ListBox>(this, this, "elenco", 8, 36, 200, 262);
  elenco->SetMultiSelect(true);

  Shape1 = ui::make<ui::Shape>(this, this, "Shape1", 8, 306, 16, 16);
  Shape2 = ui::make<ui::Shape>(this, this, "Shape2", 8, 332, 16, 16);
  Shape1->SetKind(ui::stCircle);
  Shape2->SetKind(ui::stCircle);
  Shape1->SetBrushColor(0x0000FF);  // red
  Shape2->SetBrushColor(0xFF0000);  // blue
  // Read-only, so the operand names change only through show_operand_name or a double click. Each
  // change fires the searg change handlers, which draw.
  searg1 = ui::make<ui::Edit>(this, this, "searg1", 28, 304, 150, 21);
  searg2 = ui::make<ui::Edit>(this, this, "searg2", 28, 330, 124, 21);
  for (ui::Edit* e : {searg1, searg2}) {
    e->SetReadOnly(true);
    e->SetText("//");
  }
  setarg1 = ui::make<ui::Button>(this, this, "setarg1", 182, 304, 26, 21);
  setarg1->SetCaption(">");
  // Hidden: arg1 is set by a double click on the list or through setasarg11Click.
  setarg1->Hide();
  setarg2 = ui::make<ui::Button>(this, this, "setarg2", 156, 330, 24, 21);
  setarg2->SetCaption(">");
  Button4 = ui::make<ui::Button>(this, this, "Button4", 184, 330, 24, 21);
  Button4->SetCaption("x");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 8, 358, 98, 25);
  Button1->SetCaption("refresh");
  Button3 = ui::make<ui::Button>(this, this, "Button3", 110, 358, 98, 25);
  Button3->SetCaption("clear all");

  graf1 = ui::make<ui::ChartView>(this, this, "graf1", 216, 36, 644, 300);
  chart = std::make_shared<chart::Chart>();
  chart->Name = "graf1";
  chart->Width = 644;
  chart->Height = 300;
  chart->Title.clear();
  chart->BackWallColor = clWhite;
  chart->GradientVisible = true;
  chart->Legend.Visible = false;
  chart->BottomAxis.Title = "position um";
  chart->BottomAxis.Increment = 0.1;
  chart->LeftAxis.Title = "y";
  // Three decimals: whole-number labels gave one label (26) for every gridline of a curve
  // spanning 25.1 to 25.8.
  chart->LeftAxis.LabelFormat = "#,##0.###";
  // Series1 is the first series added, so it is series 0, the markers that marker_points reads.
  Series1 = std::make_unique<chart::PointSeries>();
  Series1->SeriesColor = clRed;
  Series1->Title = "marchi";
  Series1->Pointer.Style = chart::psRectangle;
  Series1->ShowInLegend = false;
  chart->AddSeries(Series1.get());
  graf1->SetChart(chart);

  notem = ui::make<ui::Memo>(this, this, "notem", 216, 342, 470, 66);
  notem->SetScrollBars(ui::ssVertical);
  notem->Lines().Assign({"...", "...", "..."});
  RadioGroup1 = ui::make<ui::RadioGroup>(this, this, "RadioGroup1", 694, 342, 166, 66);
  RadioGroup1->SetCaption("operation alignment");
  RadioGroup1->Items().Assign({"pixel-wise", "by x"});
  // Item 1, alignment by x, is the default.
  RadioGroup1->SetItemIndex(1);

  // Spans the 868-wide client area at its foot, with three panels of 420, 170 and 10 pixels.
  StatusBar1 = ui::make<ui::StatusBar>(this, this, "StatusBar1", 0, 417, 868, 22);
  StatusBar1->AddPanel(420);
  StatusBar1->AddPanel(170);
  StatusBar1->AddPanel(10);

  // The export dialog belongs to the form and proposes .dat as the extension.
  exportprofi = new ui::SaveDialog(this);
  exportprofi->SetName("exportprofi");
  exportprofi->SetDefaultExt(".dat");

  searg1->OnChange = ui::bind(this, &Tprofchooser::searg1Change);
  searg2->OnChange = ui::bind(this, &Tprofchooser::searg2Change);
  setarg1->OnClick = ui::bind(this, &Tprofchooser::setarg1Click);
  setarg2->OnClick = ui::bind(this, &Tprofchooser::setarg2Click);
  elenco->OnDblClick = ui::bind(this, &Tprofchooser::elencoDblClick);
  Button1->OnClick = ui::bind(this, &Tprofchooser::Button1Click);
  Button3->OnClick = ui::bind(this, &Tprofchooser::Button3Click);
  Button4->OnClick = ui::bind(this, &Tprofchooser::Button4Click);
  ToolButton1->OnClick = ui::bind(this, &Tprofchooser::ToolButton1Click);
  ToolButton3->OnClick = ui::bind(this, &Tprofchooser::ToolButton3Click);
  ToolButton4->OnClick = ui::bind(this, &Tprofchooser::ToolButton4Click);
  ToolButton5->OnClick = ui::bind(this, &Tprofchooser::ToolButton5Click);
  ae->OnClick = ui::bind(this, &Tprofchooser::aeClick);
  ToolButton10->OnClick = ui::bind(this, &Tprofchooser::ToolButton10Click);
}

void Tprofchooser::build_menus() {
  // The list's popup is PopupMenu1; PopupMenu2 serves both the form and the chart.
  PopupMenu1 = new ui::PopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->add_rows(list_popup_rows());
  elenco->SetPopupMenu(PopupMenu1);

  PopupMenu2 = new ui::PopupMenu(this);
  PopupMenu2->SetName("PopupMenu2");
  PopupMenu2->add_rows(chart_popup_rows());
  SetPopupMenu(PopupMenu2);
  graf1->SetPopupMenu(PopupMenu2);

  MainMenu1 = new ui::MainMenu(this);
  MainMenu1->SetName("MainMenu1");
  MainMenu1->add_rows({
      {"File1", "File", {}, file_menu_rows()},
      {"Edit2", "Edit", {}, edit_menu_rows()},
      {"list1", "Analysis", {},
       {{"operations1", "operations", {}, operations_rows()},
        {"normalizeto1", "normalize to", {}, normalize_rows()},
        {"simplemath1", "simple math.", {}, simple_math_rows()},
        {"math1", "math", {}, math_rows()},
        {"fit2", "fitting curves", {}, fitting_rows()},
        {"utils1", "utils", {}, utils_rows()},
        {"fft1", "fft", {}, fft_rows()},
        {"smoothing1", "smoothing", {}, smoothing_rows()},
        {"doconv1", "deconv", ui::bind(this, &Tprofchooser::doconv1Click)}}},
      {"tools1", "Tools", {}, tools_menu_rows()},
      {"special1", "Macros", {}, macros_menu_rows()},
      {"Plot1", "Plot", {}, plot_menu_rows()},
      {"Simulation1", "Simulation", {}, simulation_rows()},
      {"QW1", "QW_energy", {}, qw_menu_rows()},
  });
  SetMenu(MainMenu1);
}

void Tprofchooser::wire_chart() {
  chart->OnMouseMove = [this](unsigned shift, int x, int y) { graf1MouseMove(shift, x, y); };
  chart->OnClick = [this] { graf1Click(); };
  chart->OnDblClick = [this] { graf1DblClick(); };
  // Only the series and point index reach graf1ClickSeries; the button, shift state and position
  // are dropped.
  chart->OnClickSeries = [this](chart::Series* s, int index, chart::MouseButton, unsigned, int, int) {
    graf1ClickSeries(s, index);
  };
  chart->OnZoom = [this] { graf1Zoom(); };
  chart->OnGetLegendText = [this](int index, std::string& text) { graf1GetLegendText(index, text); };
}

// ---- helpers ----

proflist& Tprofchooser::shared_list() { return Form1->profiles; }

// Every warning of the workbench goes through one message box titled guarda.
void Tprofchooser::warn(const char* text) { ::Application.message_box(text, "guarda"); }

// Only an empty result is refused; a clipped line is kept after a warning. For example, off 5 with
// 95 points left gives "5 of the line's 100 points lie off the image".
bool Tprofchooser::line_on_image(const char* command, const profili& result, int off) {
  char text[300];
  if (result.get_len() == 0) {
    std::snprintf(text, sizeof text, "%s: the line lies wholly off the image: nothing added", command);
    warn(text);
    return false;
  }
  if (off > 0) {
    std::snprintf(text, sizeof text,
                  "%s: %d of the line's %d points lie off the image; the curve ends at the image's edge (%d points, "
                  "x %g to %g)",
                  command, off, off + result.get_len(), result.get_len(), result.get_x(0),
                  result.get_x(result.get_len() - 1));
    warn(text);
  }
  return true;
}

profili* Tprofchooser::operand(int which, bool need_points) {
  // access_record::curve runs before the index check, so it runs even for an operand that is then
  // refused.
  access_record::curve(which);
  const int index = which == 1 ? arg1 : arg2;
  proflist& list = shared_list();
  // An index outside the shared list, whatever its cause, gives a warning and null.
  if (index < 0 || index >= list.get_count()) {
    warn(which == 1 ? "arg1 names no profile of the list" : "arg2 names no profile of the list");
    return nullptr;
  }
  profili& p = list.get_item(index);
  if (need_points && p.get_len() < 1) {
    warn(which == 1 ? "arg1 is an empty profile" : "arg2 is an empty profile");
    return nullptr;
  }
  return &p;
}

profili* Tprofchooser::fit_operand(int which) {
  profili* p = operand(which);
  if (p == nullptr) return nullptr;
  const char* name = which == 1 ? "arg1" : "arg2";
  char text[200];
  // Non-finite values are refused first, naming the first bad point.
  for (int i = 0; i < p->get_len(); ++i)
    if (!std::isfinite(p->get_x(i)) || !std::isfinite(p->get_y(i))) {
      std::snprintf(text, sizeof text, "%s: point %d (x=%g, y=%g) is not a finite number; a fit needs finite values",
                    name, i, p->get_x(i), p->get_y(i));
      warn(text);
      return nullptr;
    }
  // With fewer than two points, spread starts true and the test is skipped. Otherwise one x that
  // differs from the first is enough, so points at x 2, 2, 2 are refused.
  bool spread = p->get_len() < 2;
  for (int i = 1; i < p->get_len() && !spread; ++i) spread = p->get_x(i) != p->get_x(0);
  if (!spread) {
    std::snprintf(text, sizeof text, "%s: every point has the same x (%g); no curve can be fitted to it", name,
                  p->get_x(0));
    warn(text);
    return nullptr;
  }
  return p;
}

// Works like fit_operand's finite test, but puts the command's name in the message and skips the
// spread test; need_points is passed on to operand.
profili* Tprofchooser::finite_operand(int which, const char* command, bool need_points) {
  profili* p = operand(which, need_points);
  if (p == nullptr) return nullptr;
  for (int i = 0; i < p->get_len(); ++i)
    if (!std::isfinite(p->get_x(i)) || !std::isfinite(p->get_y(i))) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "%s: point %d of arg%d (x=%g, y=%g) is not a finite number: it would spread over the result, "
                    "nothing done",
                    command, i, which, p->get_x(i), p->get_y(i));
      warn(text);
      return nullptr;
    }
  return p;
}

std::vector<unsigned char> Tprofchooser::selection_marks() {
  const int n = shared_list().get_count();
  // One mark per line, plus one trailing 0 entry after the last.
  std::vector<unsigned char> marks(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) marks[static_cast<size_t>(i)] = elenco->Selected(i) ? 1 : 0;
  return marks;
}

int Tprofchooser::selected_count() { return elenco->SelCount(); }

// Copies series 0 point by point. When the chart has no series it returns 0 with both vectors
// cleared.
int Tprofchooser::marker_points(std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  chart::Series* markers = chart->SeriesAt(0);
  if (markers == nullptr) return 0;
  for (int i = 0; i < markers->Count(); ++i) {
    xs.push_back(markers->XValues[i]);
    ys.push_back(markers->YValues[i]);
  }
  return markers->Count();
}

// refresh false lets a caller add several curves and rebuild the list once.
void Tprofchooser::append(const profili& result, bool refresh) {
  shared_list().add(result);
  if (refresh) refresh_list();
}

// Callers treat a value below 0 as no focused line.
int Tprofchooser::focused_line() { return elenco->ItemIndex(); }

// Invalidating the chart and then telling the view it changed makes it redraw.
void Tprofchooser::show_chart() {
  chart->Invalidate();
  graf1->chart_changed();
}

// An index outside the list is ignored without a warning. replot uses group 0 for arg1 and group 1
// for arg2.
void Tprofchooser::draw(int index, int group) {
  proflist& list = shared_list();
  if (index < 0 || index >= list.get_count()) return;
  list.get_item(index).plot(chart.get(), group);
  show_chart();
}

// ---- filling and operands ----

void Tprofchooser::refresh_list() {
  // The list box is rebuilt from the shared list, so afterwards line i names profile i. Names pass
  // through a 128-byte buffer.
  elenco->Items().Clear();
  proflist& list = shared_list();
  for (int i = 0; i < list.get_count(); ++i) {
    char name[128];
    list.get_item(i).get_name(name);
    elenco->Items().Add(name);
  }
}

// A negative operand is not drawn; arg1 goes first, then arg2.
void Tprofchooser::replot() {
  if (arg1 >= 0) draw(arg1, 0);
  if (arg2 >= 0) draw(arg2, 1);
}

void Tprofchooser::searg1Change(ui::Component*) { draw(arg1, 0); }

// replot draws both operands, so an arg2 of 0 is drawn there as well.
void Tprofchooser::searg2Change(ui::Component*) {
  if (arg2 > 0) draw(arg2, 1);
  replot();
}

void Tprofchooser::show_operand_name(int which) {
  // The index must lie in the list; the callers check it before setting arg1 or arg2.
  const int index = which == 1 ? arg1 : arg2;
  ui::Edit* field = which == 1 ? searg1 : searg2;
  const std::string name = shared_list().get_item(index).name_text();
  // The field's change event draws the operand; a curve whose name equals the one shown fires
  // none, so it is drawn here.
  if (field->Text() == name)
    which == 1 ? searg1Change(field) : searg2Change(field);
  else
    field->SetText(name);
}

void Tprofchooser::setarg1Click(ui::Component*) {
  // Nothing happens when no line, or a line beyond the list, has the focus.
  const int line = focused_line();
  if (line < 0 || line >= shared_list().get_count()) return;
  arg1 = line;
  show_operand_name(1);
}

void Tprofchooser::setarg2Click(ui::Component*) {
  const int line = focused_line();
  if (line < 0 || line >= shared_list().get_count()) return;
  arg2 = line;
  show_operand_name(2);
}

void Tprofchooser::setasarg11Click(ui::Component* Sender) { setarg1Click(Sender); }
void Tprofchooser::setasarg21Click(ui::Component* Sender) { setarg2Click(Sender); }

// Sets arg1, redraws both operands, then shows the name. A changed name fires searg1Change, which
// draws arg1 once more.
void Tprofchooser::elencoDblClick(ui::Component*) {
  const int line = focused_line();
  if (line < 0 || line >= shared_list().get_count()) return;
  arg1 = line;
  replot();
  const profili& p = shared_list().get_item(line);
  searg1->SetText(p.name_text());
  std::printf("%s \n", p.get_x_label());
}

void Tprofchooser::Button1Click(ui::Component*) { refresh_list(); }

// ---- closing: every way out marks the window closed, so the next request builds a new one ----

void Tprofchooser::FormClose(ui::Component*, ui::CloseAction&) { Form1->closed_profiles = 1; }

// The can-close flag is left alone, so closing is never refused.
void Tprofchooser::FormCloseQuery(ui::Component*, bool&) { Form1->closed_profiles = 1; }

void Tprofchooser::FormDestroy(ui::Component*) {
  // Only this handler checks Form1 before writing to it.
  if (Form1) Form1->closed_profiles = 1;
  // profchooser is cleared only when it names this window, so a newer window built after closing
  // keeps its pointer.
  if (profchooser == this) profchooser = nullptr;
}

int hand_profile_to_workbench(const profili& curve) {
  Form1->show_profiles();
  // add returns the new count: with 4 curves before, count is 5, and the new curve at index 4
  // becomes arg1.
  const int count = Form1->profiles.add(curve);
  // A refused curve (the list said why) leaves arg1 and the list as they were.
  if (count < 1) return -1;
  profchooser->arg1 = count - 1;
  // Showing the name draws the curve; the list box is rebuilt afterwards so that the new line
  // appears.
  profchooser->show_operand_name(1);
  profchooser->refresh_list();
  return count - 1;
}
