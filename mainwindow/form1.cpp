// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life: construction with its defaults, the command-line image, painting, teardown.
// The controls are made in form1_layout.cpp and the menus in form1_menus.cpp.
#include "mainwindow/form1.h"

#include <cstdio>

#include "foundation/file_patterns.h"
#include "platform/chart/series.h"
#include "profiletools/hankel.h"
#include "simulation/results.h"

TForm1* Form1 = nullptr;

command_line_image& cmdline_image() {
  static command_line_image line;
  return line;
}

namespace {

// The six series a profile draws itself into; owned by the application object, so they outlive
// the windows that draw into them and go when the application releases its components.
class profile_series_owner : public ui::Component {
 public:
  explicit profile_series_owner(ui::Component* owner) : ui::Component(owner) {
    SetName("profile_series");
    profile_chart_series set;
    for (int k = 0; k < 2; ++k) {
      lines[k] = std::make_unique<chart::LineSeries>();
      bars[k] = std::make_unique<chart::BarSeries>();
      points[k] = std::make_unique<chart::PointSeries>();
      set.line[k] = lines[k].get();
      set.bar[k] = bars[k].get();
      set.point[k] = points[k].get();
    }
    set_profile_chart_series(set);
  }
  ~profile_series_owner() override {
    if (get_profile_chart_series().line[0] == lines[0].get()) set_profile_chart_series(profile_chart_series{});
  }

  std::unique_ptr<chart::Series> lines[2], bars[2], points[2];
};

}  // namespace

TForm1::TForm1(ui::Component* owner) : ui::Form(owner) {
  // The controls and the members stand built here (declaration order); now the defaults.
  immagini scratch;
  brig_active = 0;
  std::printf("initialize check\n");

  edit_options() = default_options;
  set_colour_scale_option(2, 0);
  set_colour_scale_option(0, 1);
  set_colour_scale_option(0, 2);
  set_colour_scale_option(5, 3);
  set_colour_scale_option(8, 4);
  set_profile_fit_error(options().ertyp);

  offset_pair[0] = offset_pair[1] = 0;
  archive.set_view_size(360, 360);
  view_max = {360, 360};
  grid_auto_extend = 0;

  alloc_hankel_arrays(options().nr_set, options().nk_set, options().integarea);

  loops[3].set(1, 1, 1, 1);
  loops[2].set(0, 33, 200, 5.82f);
  loops[0].set(0, 300, 301, 10);

  closed_profiles = closed_hw = closed_spin = closed_analysis = closed_elastic = closed_catalogue = 1;
  closed_colour_scale = closed_fems = closed_gpa = closed_spacing = closed_diffraction = closed_bloch = 1;

  Show();

  // The archive draws into the thumbnails (slot 6 shares the control of slot 5), the views, the
  // operand markers and the scroll bars.
  for (int s = 0; s < 6; ++s) {
    archive.set_thumb_image(s, arc[s]);
    archive.set_thumb_image2(s, farc[s]);
  }
  archive.set_thumb_image(6, arc[5]);
  archive.set_thumb_image2(6, farc[5]);
  archive.set_thumb_image(-1, immago1);
  archive.set_thumb_image(-2, immago2);
  archive.set_marker_shape(0, fuocored);
  archive.set_marker_shape(1, fuocoblu);
  archive.set_marker_shape(2, fuocogia);
  archive.set_scroll_bars(scrollax, scrollay);
  archive.set_scroll_bars2(scrollax2, scrollay2);
  wire_histogram_controls();
  wire_view_controls();
  wire_maxima_controls();
  wire_edit_controls();
  rebuild_interactive_image = [this](int kind) { rebuild_display(kind); };

  pick_mode = -1;
  link_mode = -1;
  sweep_results = nullptr;

  set_x_interp(1);

  open_command_line_image(scratch);

  new profile_series_owner(&::Application);
}

TForm1::~TForm1() {
  // The controls go with the form, after the members (released in reverse order of building).
  if (Form1 == this) Form1 = nullptr;
  delete sweep_results;
}

void TForm1::open_command_line_image(immagini& scratch) {
  const command_line_image& line = cmdline_image();
  std::printf("%d\n", line.argc);
  if (line.argc < 2) return;
  const std::string& name = line.first_argument;
  const std::string ending = file_ending(name);
  if (ending_is(ending, ".tif")) {
    if (scratch.read_t32(name.c_str()) == 0) {
      archive.add_image(std::move(scratch));  // the planes just read go to the archive, not a copy
      refresh_plot();
    }
  } else if (ending_is(ending, ".dm3")) {
    dm_file = new gatan_cl();
    if (dm_file->read_image(name.c_str(), options().BITSH_dm3) == 0) {
      archive.add_image(*dm_file);
      refresh_plot();
    }
    delete dm_file;
    dm_file = nullptr;
  } else {
    // Only T32 and DM3 files open at start; say so rather than start with an empty archive silently.
    std::printf("%s not opened: only .tif, .tiff (T32) and .dm3 files, in capitals or not, open at start; use the File "
                "menu\n",
                name.c_str());
  }
}

void TForm1::Dispatch(int message) {
  if (message == wm_dropfiles) {
    std::printf("dragged!!!");
    return;
  }
}

void TForm1::FormClose(ui::Component* Sender, ui::CloseAction& Action) {
  (void)Sender;
  (void)Action;
}

void TForm1::FormPaint(ui::Component* Sender) {
  (void)Sender;
  if (options().verb) std::printf("repaint\n");
}
