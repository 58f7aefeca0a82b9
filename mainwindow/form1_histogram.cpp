// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's histogram chart of arg1 with its display window, the brightness scroll bar and
// up-down that move and widen that window, and the display-state panels of the status bar.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "image/render_values.h"
#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "profile/profili.h"

namespace {

// The x range of the histogram series; false when it has no points.
bool series_x_range(const chart::Series* s, double& xmin, double& xmax) {
  if (s == nullptr || s->Count() == 0) return false;
  xmin = s->XValues.MinValue();
  xmax = s->XValues.MaxValue();
  return true;
}

}  // namespace

void TForm1::wire_histogram_controls() {
  Lon->OnClick = [this](ui::Component* s) { LonClick(s); };
  eq_chart->OnMouseDown = [this](chart::MouseButton b, unsigned shift, int x, int y) {
    eq_grafMouseDown(static_cast<int>(b), shift, x, y);
  };
  eq_chart->OnMouseUp = [this](chart::MouseButton b, unsigned shift, int x, int y) {
    eq_grafMouseUp(static_cast<int>(b), shift, x, y);
  };
  eq_chart->OnZoom = [this] { eq_grafZoom(); };
  eq_chart->OnAfterDraw = [this](gfx::Canvas&) { eq_grafAfterDraw(); };
  // The window system does not report focus changes to the bar, so a user scroll counts as the bar
  // holding the focus for the change that follows it.
  auto scroll_focus = std::make_shared<bool>(false);
  brig->OnScroll = [this, scroll_focus](ui::Component* s, ui::ScrollCode code, int&) {
    brigScroll(s);
    if (brig_active == 0 && code != ui::scEndScroll) {
      *scroll_focus = true;
      brigEnter(s);
    } else if (code == ui::scEndScroll && *scroll_focus) {
      *scroll_focus = false;
      brigExit(s);
    }
  };
  brig->OnChange = [this, scroll_focus](ui::Component* s) {
    brigChange(s);
    if (*scroll_focus) {
      *scroll_focus = false;
      brigExit(s);
    }
  };
  UpDown1->OnClick = [this](ui::Component* s, ui::UDBtnType b) { UpDown1Click(s, b == ui::btNext); };
}

void TForm1::refresh_plot() {
  immagini& image = archive.get_arg(1);
  profili h;
  if (image.log_display == 1 && image.nx > 0 && image.ny > 0) {
    // A logarithmic display sets its window in the logarithm of the values: the chart counts the
    // values shown, so that the window drawn and picked on it is in the same units.
    immagini shown(image.nx, image.ny, 1);
    for (int i = 0; i < image.nx; i++)
      for (int j = 0; j < image.ny; j++) shown.re[i][j] = log_shown(image.value_at(i, j));
    h.histogram2(shown, options().his_bin);
  } else {
    h.histogram2(image, options().his_bin);
  }
  if (Lon->Checked()) h.toggle_log(1);
  h.plot_canvas(Series1.get(), 0);
  float low = 0, high = 0;
  image.get_contrast_window(low, high);
  profili w;
  w.plot_scaled(h, low, high);
  w.plot_canvas(Series2.get(), 1);
  eq_chart->Invalidate();
  eq_graf->chart_changed();
}

void TForm1::update_status() {
  const immagini& image = archive.shown_arg(1);
  char text[16];
  for (int k = 0; k < 4; k++) StatusBar1->SetPanelText(k + 2, image.status_text(text, k));
}

void TForm1::LonClick(ui::Component* Sender) {
  (void)Sender;
  refresh_plot();
}

// Chart picks: right button, or left with Shift (a plain left drag zooms the chart).
static bool is_window_pick(int button, unsigned shift) {
  return button == chart::mbRight || (button == chart::mbLeft && (shift & chart::ssShift) != 0);
}

void TForm1::eq_grafMouseDown(int button, unsigned shift, int X, int Y) {
  (void)Y;
  if (archive.count() < 2 || !is_window_pick(button, shift)) return;
  hist_window[0] = static_cast<float>(Series1->XScreenToValue(X));
  std::printf("vale min is %5.4f\n", hist_window[0]);
}

void TForm1::eq_grafMouseUp(int button, unsigned shift, int X, int Y) {
  (void)Y;
  if (archive.count() < 2 || !is_window_pick(button, shift)) return;
  hist_window[1] = static_cast<float>(Series1->XScreenToValue(X));
  std::printf("vale max is %5.4f\n", hist_window[1]);
  // A drag to the left picks the same window as one to the right.
  archive.get_arg(1).set_contrast_window(std::min(hist_window[0], hist_window[1]),
                                         std::max(hist_window[0], hist_window[1]));
  refresh_plot();
  archive.draw_arg1();
  update_status();
}

void TForm1::eq_grafZoom() {
  std::printf("adjusting\n");
  // The count axis is refitted; the value axis keeps the zoomed range.
  eq_chart->AdjustMaxMin(eq_chart->LeftAxis);
  eq_chart->LeftAxis.AutomaticMaximum = true;
  eq_chart->LeftAxis.AutomaticMinimum = false;
  eq_chart->LeftAxis.Minimum = 0;
}

void TForm1::eq_grafAfterDraw() {
  if (archive.count() < 2 || brig_active != 0 || brig->Focused()) return;
  double xmin = 0, xmax = 0;
  if (!series_x_range(Series1.get(), xmin, xmax)) return;
  float low = 0, high = 0;
  archive.get_arg(1).get_contrast_window(low, high);
  const double c = (static_cast<double>(low) + high) / 2;
  // A centre off the histogram's range (a constant image's window lies past its one value) puts
  // the bar at that end; the position is bounded before it becomes an integer.
  // Rounded: a centre at 49.9999 of the range is the bar's 50, and the bar does not creep.
  double position = xmax == xmin ? 50 : std::round((c - xmin) * 100 / (xmax - xmin));
  if (std::isnan(position)) position = 50;
  brig->SetPosition(static_cast<int>(std::clamp(position, 0.0, 100.0)));
}

void TForm1::brigChange(ui::Component* Sender) {
  (void)Sender;
  if (archive.count() < 2 || (brig_active == 0 && !brig->Focused())) return;
  double xmin = 0, xmax = 0;
  if (!series_x_range(Series1.get(), xmin, xmax)) return;
  immagini& image = archive.get_arg(1);
  float low = 0, high = 0;
  image.get_contrast_window(low, high);
  const double centre = xmin + brig->Position() * 0.01 * (xmax - xmin);
  image.set_contrast_centre_width(static_cast<float>(centre), high - low);
  refresh_plot();
  archive.draw_arg1();
  update_status();
}

void TForm1::brigEnter(ui::Component* Sender) {
  (void)Sender;
  brig_active = 1;
}

void TForm1::brigExit(ui::Component* Sender) {
  (void)Sender;
  brig_active = 0;
}

void TForm1::brigScroll(ui::Component* Sender) { (void)Sender; }

void TForm1::UpDown1Click(ui::Component* Sender, bool up) {
  (void)Sender;
  if (archive.count() < 2) return;
  std::printf("vale max is %5.4f\n", hist_window[1]);
  double xmin = 0, xmax = 0;
  if (!series_x_range(Series1.get(), xmin, xmax)) return;
  immagini& image = archive.get_arg(1);
  float low = 0, high = 0;
  image.get_contrast_window(low, high);
  const double centre = xmin + brig->Position() * 0.01 * (xmax - xmin);
  const double width = (static_cast<double>(high) - low) * (up ? 0.8 : 1.2);
  image.set_contrast_centre_width(static_cast<float>(centre), static_cast<float>(width));
  refresh_plot();
  archive.draw_arg1();
  update_status();
}
