// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls: two views side by side, the thumbnail strips beneath them, the
// histogram and display controls at the side, tool bar on top and status bar at the bottom.
#include <cstdio>

#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/gfx/colors.h"

namespace {

// The client area's size: the tool bar spans its whole width, and the status bar sits at
// client_height - 22, so its bottom edge meets the client area's.
constexpr int client_width = 1180;
constexpr int client_height = 612;
// Both views are square. Each view's vertical bar starts 2 px past its right edge and its
// horizontal bar 2 px below it, so view 1's vertical bar spans x 370 to 386.
constexpr int view_size = 360;
constexpr int view_top = 36;
// View 2 starts at 400, just past view 1's vertical bar (ends at 386). View 2's own vertical bar
// ends at 400 + 362 + 16 = 778.
constexpr int view2_left = 400;
// The side column starts at 790, past view 2's vertical bar (ends at 778).
constexpr int side_left = 790;
// Below view 1's horizontal bar (36 + 362 + 16 = 414) and its frame (32 + 385 = 417).
constexpr int strip_top = 426;

// Every paging button is 32x25. The buttons are placed 34 px apart, which leaves a 2 px gap
// between them.
ui::Button* button(TForm1* form, ui::WinControl* parent, const char* name, const char* caption, int left, int top) {
  auto* b = ui::make<ui::Button>(form, parent, name, left, top, 32, 25);
  b->SetCaption(caption);
  return b;
}

// A 10x10 circle in the given colour. It starts hidden at (11, 7) inside its parent.
ui::Shape* marker(TForm1* form, ui::WinControl* parent, const char* name, int colour) {
  auto* s = ui::make<ui::Shape>(form, parent, name, 11, 7, 10, 10);
  s->SetKind(ui::stCircle);
  s->SetBrushColor(colour);
  s->SetVisible(false);
  return s;
}

}  // namespace

// Places every control by absolute pixel position, derived from the constants above. Returns 1 on
// every path.
int TForm1::build_controls() {
  SetName("Form1");
  SetCaption("Marvitel");
  SetClientWidth(client_width);
  SetClientHeight(client_height);
  OnClose = ui::bind(this, &TForm1::FormClose);
  OnPaint = ui::bind(this, &TForm1::FormPaint);

  ToolBar1 = ui::make<ui::ToolBar>(this, this, "ToolBar1", 0, 0, client_width, 29);
  build_tool_bar();

  // First view in its frame; the frame's size less 25 gives the view size.
  Bevel1 = ui::make<ui::Bevel>(this, this, "Bevel1", 4, view_top - 4, view_size + 25, view_size + 25);
  // The frame at (4, 32) is 385 wide, so its right edge at 389 also encloses the vertical bar,
  // which ends at 386.
  immago1 = ui::make<ui::Image>(this, this, "immago1", 8, view_top, view_size, view_size);
  scrollay = ui::make<ui::ScrollBar>(this, this, "scrollay", 8 + view_size + 2, view_top, 16, view_size);
  scrollay->SetKind(ui::sbVertical);
  scrollax = ui::make<ui::ScrollBar>(this, this, "scrollax", 8, view_top + view_size + 2, view_size, 16);

  immago2 = ui::make<ui::Image>(this, this, "immago2", view2_left, view_top, view_size, view_size);
  scrollay2 = ui::make<ui::ScrollBar>(this, this, "scrollay2", view2_left + view_size + 2, view_top, 16, view_size);
  scrollay2->SetKind(ui::sbVertical);
  scrollax2 = ui::make<ui::ScrollBar>(this, this, "scrollax2", view2_left, view_top + view_size + 2, view_size, 16);
  for (ui::Image* view : {immago1, immago2}) view->SetCursor(ui::crCross);

  // Thumbnail strips: first list on top, Fourier results beneath; the markers move over them.
  thumb_panel = ui::make<ui::Panel>(this, this, "thumb_panel", 4, strip_top, 6 * 64 + 20, 134);
  // Wide enough for six thumbnails at a 64 px pitch, plus 20 px of margin: 6 * 64 + 20 = 404.
  thumb_panel->SetBevelOuter(ui::bvLowered);
  menuarc = new ui::PopupMenu(this);
  menuarc->SetName("menuarc");
  // Slot s sits at x = 16 + 64 * s, so slot 5 is at 336. Its list image is at y 12 and its Fourier
  // image 64 px lower, at y 76.
  for (int s = 0; s < 6; ++s) {
    // 8 chars hold the longest name, "farc6", plus its terminator. snprintf would cut a longer
    // name rather than overrun.
    char name[8];
    std::snprintf(name, sizeof name, "arc%d", s + 1);
    arc[s] = ui::make<ui::Image>(this, thumb_panel, name, 64 * s + 16, 12, thumb_size, thumb_size);
    std::snprintf(name, sizeof name, "farc%d", s + 1);
    farc[s] = ui::make<ui::Image>(this, thumb_panel, name, 64 * s + 16, 76, thumb_size, thumb_size);
    // Both rows share one popup menu.
    arc[s]->SetPopupMenu(menuarc);
    farc[s]->SetPopupMenu(menuarc);
  }
  // Empty views and thumbnails show black until an image is drawn into them.
  for (ui::Image* view : {immago1, immago2}) view->Canvas();
  for (int s = 0; s < 6; ++s) {
    arc[s]->Canvas();
    farc[s]->Canvas();
  }
  fuocored = marker(this, thumb_panel, "fuocored", gfx::clRed);
  fuocoblu = marker(this, thumb_panel, "fuocoblu", gfx::clBlue);
  fuocogia = marker(this, thumb_panel, "fuocogia", gfx::clYellow);

  // The paging controls start 8 px right of the strip panel's edge: 4 + 384 + 28 = 416, against
  // the panel's right edge at 408.
  const int paging_left = 4 + 6 * 64 + 28;
  // The upper row lines up with the arc thumbnails: << at 416, < at 450, > at 484, >> at 518, and
  // the offset edit at 556.
  Button6 = button(this, this, "Button6", "<<", paging_left, strip_top + 24);
  Button1 = button(this, this, "Button1", "<", paging_left + 34, strip_top + 24);
  Button3 = button(this, this, "Button3", ">", paging_left + 68, strip_top + 24);
  Button2 = button(this, this, "Button2", ">>", paging_left + 102, strip_top + 24);
  off_set = ui::make<ui::Edit>(this, this, "off_set", paging_left + 140, strip_top + 26, 48, 21);
  off_set->SetText("0");
  // The lower row lines up with the farc thumbnails and has only < and >, with no << or >>.
  Button4 = button(this, this, "Button4", "<", paging_left + 34, strip_top + 88);
  Button5 = button(this, this, "Button5", ">", paging_left + 68, strip_top + 88);
  off_set2 = ui::make<ui::Edit>(this, this, "off_set2", paging_left + 140, strip_top + 90, 48, 21);
  off_set2->SetText("0");

  // Beside the views: zoom, histogram with its display window, brightness, progress.
  selzoom = ui::make<ui::ComboBox>(this, this, "selzoom", side_left, view_top, 90, 24);
  selzoom->SetStyle(ui::csDropDownList);
  // The order here fixes each entry's index, not the zoom's size. Index 0, selected below, is
  // 100%; index 7 is 6%. Reordering the list would change which zoom any index read from selzoom
  // means.
  for (const char* item : {"100%", "200%", "400%", "50%", "25%", "12%", "800%", "6%"}) selzoom->Items().Add(item);
  selzoom->SetItemIndex(0);
  Lon = ui::make<ui::CheckBox>(this, this, "Lon", side_left + 100, view_top + 2, 60, 20);
  Lon->SetCaption("log");

  // The form keeps the chart through a shared pointer. The chart gets only raw pointers to the two
  // series, which the form owns through unique_ptr, so the form must keep both series alive while
  // the chart uses them.
  eq_chart = std::make_shared<chart::Chart>();
  eq_chart->Name = "eq_graf";
  eq_chart->Width = 380;
  eq_chart->Height = 250;
  eq_chart->Legend.Visible = false;
  // Image values span any magnitude: the value labels take the decimals their step needs.
  eq_chart->BottomAxis.LabelFormat = "";
  Series1 = std::make_unique<chart::LineSeries>();
  Series2 = std::make_unique<chart::LineSeries>();
  eq_chart->AddSeries(Series1.get());
  eq_chart->AddSeries(Series2.get());
  // The view has the chart's own 380x250 size, 30 px below the zoom row.
  eq_graf = ui::make<ui::ChartView>(this, this, "eq_graf", side_left, view_top + 30, 380, 250);
  eq_graf->SetChart(eq_chart);

  // Brightness runs from 0 to 100. UpDown1 sits 4 px right of the 350 px bar.
  brig = ui::make<ui::ScrollBar>(this, this, "brig", side_left, view_top + 288, 350, 18);
  brig->SetRange(0, 100);
  UpDown1 = ui::make<ui::UpDown>(this, this, "UpDown1", side_left + 354, view_top + 286, 24, 22);
  await = ui::make<ui::Label>(this, this, "await", side_left, view_top + 318, 380, 18);
  attesa1 = ui::make<ui::ProgressBar>(this, this, "attesa1", side_left, view_top + 340, 380, 16);

  // A 1x1 button. It is made the active control at the end, so focus starts on it.
  Button7 = ui::make<ui::Button>(this, this, "Button7", side_left, strip_top + 110, 1, 1);

  StatusBar1 = ui::make<ui::StatusBar>(this, this, "StatusBar1", 0, client_height - 22, client_width, 22);
  // The six panel widths add up to 1180, the client width.
  for (int width : {260, 260, 160, 160, 160, 180}) StatusBar1->AddPanel(width);
  Popup_units = new ui::PopupMenu(this);
  Popup_units->SetName("Popup_units");
  StatusBar1->SetPopupMenu(Popup_units);
  // topo1 gets no rows or owner control here; wire_maxima_controls fills it and hangs it on
  // IndBut.
  topo1 = new ui::PopupMenu(this);
  topo1->SetName("topo1");

  // File dialogs of the File menu.
  aprisim = new ui::OpenDialog(this);
  aprisim->SetName("aprisim");
  aprisim->SetTitle("Open");
  // Several files can be chosen at once, and only existing ones are accepted.
  aprisim->SetOptions(ui::ofAllowMultiSelect | ui::ofFileMustExist | ui::ofHideReadOnly);
  aprisim->SetFilter("tiff file|*.tif|old ems files|*.pot;*.wav;*.ima;*.fre;*.sli;*.blo|ems files|*.ems|all files|*.*");
  Openexp1 = new ui::OpenDialog(this);
  Openexp1->SetName("Openexp1");
  Openexp1->SetTitle("Open");
  Openexp1->SetOptions(ui::ofAllowMultiSelect | ui::ofFileMustExist | ui::ofHideReadOnly);
  Openexp1->SetFilter(
      "digital micrograph|*.dm3;*.dm4|SER  file (FEI)|*.ser|Tietz file|*.dat|8/16 bit tiff (no compression)|*.tif;*.TIF|"
      "BMP file|*.BMP;*.bmp|JPG file|*.JPG;*.jpg;*.jpeg;*.JPEG|STM images|*.img|raw|*.*");
  Savetiffloat = new ui::SaveDialog(this);
  Savetiffloat->SetName("Savetiffloat");
  Savetiffloat->SetTitle("Save");
  Savetiffloat->SetInitialDir(".");
  Savetiffloat->SetOptions(ui::ofOverwritePrompt | ui::ofHideReadOnly);
  Savetiffloat->SetFilter("tif 32 bit|*tif");
  Savenormal1 = new ui::SaveDialog(this);
  Savenormal1->SetName("Savenormal1");
  Savenormal1->SetTitle("Save");
  Savenormal1->SetInitialDir(".");
  Savenormal1->SetOptions(ui::ofOverwritePrompt | ui::ofHideReadOnly);
  Savenormal1->SetFilter(
      "tiff 8/16 bits|*.tif|export to bitmap|*.bmp|raw data file|*.raw|jpeg|*.jpg;*.jpeg|ascii file |*.dat|dm3|*.dm3");

  // The menus are built last, after every dialog and popup they could refer to exists, and focus
  // is set only after that.
  build_menus();
  SetActiveControl(Button7);
  return 1;
}
