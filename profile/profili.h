// SPDX-License-Identifier: GPL-3.0-or-later
// The 1-D curve of the system: points (x, y) with a name, plot settings and the image line it came from.
// Arithmetic, files, transforms and extraction from images are defined in the other files of profile/.
#pragma once

namespace chart {
class Chart;
class Series;
}  // namespace chart

class profili {
 public:
  profili();
  profili(const profili& other);
  profili& operator=(const profili& other);
  ~profili();

  // Points.
  void set_data(const double* xs, const double* ys, int n);
  void init_uniform(int n, double dx, double y0);
  void add_point(double xv, double yv);
  void clear();
  void remove_point(int i);
  int get_len() const { return len; }
  double get_x(int i) const { return i >= 0 && i < len ? x[i] : 0.0; }
  double get_y(int i) const { return i >= 0 && i < len ? y[i] : 0.0; }
  void set_y(int i, double v) {
    if (i >= 0 && i < len) y[i] = v;
  }

  // Name, labels and plot settings.
  void set_name(const char* s);
  void get_name(char* dst) const;
  const char* name_text() const { return name; }
  void set_axis_names(const char* xl, const char* yl);
  const char* get_x_label() const { return x_label; }
  const char* get_y_label() const { return y_label; }
  void set_line_width(int w);
  int get_line_width() const { return line_width; }
  void set_plot_style(int s);
  int get_plot_style() const { return plot_style; }
  int get_point_size() const { return point_size; }
  void toggle_log(int which);
  bool get_log_x() const { return log_x != 0; }
  bool get_log_y() const { return log_y != 0; }
  void set_start_point(double x0, double y0);
  void set_end_point(double x1, double y1, int w);
  void get_line(double start[2], double end[2], int& w) const;
  int get_width() const { return width; }

  // Lookup and interpolation.
  // First i with x[i] <= v < x[i+1] and i < len-1; len-1 when there is none.
  int find_index(double v) const;
  // Straight line through points i-1 and i (i = find_index(v)) carried on to v.
  double interp_y(double v) const;
  // As interp_y inside the curve, 0 at the ends.
  double interp_y2(double v) const;

  // Console output.
  void print() const;
  double print_size() const;

  // Text files: "%g %g" per point, and the readers of one or two columns, a table column and a row.
  void save_as(const char* path) const;
  void save() const;
  // n - 1 when the first line has n - 1 separators s, else minus the number of lines.
  int import_ascii(const char* path, int n, char s);
  // As import_ascii with blanks as column separators and e as the line end; at most 10001 points.
  int import_ascii_alt(const char* path, int n, char e);
  // Token count of the first data line; -20 unreadable, -10 empty, -lines when column n is missing.
  int import_column(const char* path, int n);
  // The first line's values as y, x = 0, 1, 2, ...; named "rows". Returns the point count.
  int import_row(const char* path);

  // Drawing into chart series (the main window's six series, or any series).
  void plot(chart::Chart* target, int which);
  void plot_canvas(chart::Series* series, int colour) const;
  void plot_scaled(const profili& src, double lo, double hi);

  // Raw access for the numerical routines of this folder and the profile workbench.
  double* x_data() { return x; }
  double* y_data() { return y; }
  const double* x_data() const { return x; }
  const double* y_data() const { return y; }

  // Cubic-spline second derivatives, made by spline_setup and read by spline_at.
  double* second_derivatives = nullptr;

 private:
  friend class profili_access;
  void release();
  void copy_from(const profili& other);

  double* y = nullptr;
  double* x = nullptr;
  int len = 0;
  char name[120];
  int width = 1;
  int plot_style = 1;
  int point_size = 1;
  int line_width = 1;
  unsigned char log_x = 0, log_y = 0;
  double line_start[2] = {0, 0};
  double line_end[2] = {0, 0};
  char x_label[20];
  char y_label[20];
};

// Results of the profile readers that no point count can be confused with.
constexpr int profile_file_unreadable = -2000000000;
constexpr int profile_file_malformed = -2000000001;

// Palette of the profile drawings, platform colour values (index 0 red, 1 blue, ...).
extern const int profile_palette[8];

// When not 0, two-operand operations evaluate the second operand at the first's x by interpolation.
void set_x_interp(int flag);
int get_x_interp();

// The six chart series a profile draws itself into (owned by the main window, set at its start).
struct profile_chart_series {
  chart::Series* line[2] = {nullptr, nullptr};
  chart::Series* bar[2] = {nullptr, nullptr};
  chart::Series* point[2] = {nullptr, nullptr};
};
void set_profile_chart_series(const profile_chart_series& series);
const profile_chart_series& get_profile_chart_series();

// The module-level profile the fits keep a copy in.
profili& global_profile();
