// SPDX-License-Identifier: GPL-3.0-or-later
// The 1-D curve of the system: points (x, y) with a name, plot settings and the image line it came from.
// Arithmetic, files, transforms and extraction from images are defined in the other files of profile/.
#pragma once

#include <string>

#include <vector>

class immagini;
class profili;

namespace chart {
class Chart;
class Series;
}  // namespace chart

// The most points a command builds a curve of from a count the user types: 160 MB of x and y,
// far beyond any profile, while a count in the billions would end the program in the allocator.
constexpr int profile_point_limit = 10000000;

// Repeated lookups on one curve: finds out once whether x ascends or descends, then finds each
// segment by bisection (a scan when x is not monotonic). profili::interp_y and every lookup
// between curve points go through it. The curve must outlive it and stay unchanged.
class curve_lookup {
 public:
  explicit curve_lookup(const profili& p);
  // Segment (i, i+1) whose x range holds v, -1 when none.
  int segment(double v) const;
  // As profili::interp_y.
  double y_at(double v) const;
  // As profili::interp_inside.
  bool y_inside(double v, double& out) const;
  double x_min() const { return lo_; }
  double x_max() const { return hi_; }

 private:
  double on_segment(int i, double v) const;
  const double* x_;
  const double* y_;
  int n_;
  int order_ = 0;  // 1 ascending, -1 descending, 0 neither
  mutable int hint_ = 0;  // the last segment found on an ascending curve
  double lo_ = 0, hi_ = 0;
};

// A second curve read at positions of a first one (its x, or values of it that are positions on
// the second curve's x): the one interpolation (numpy.interp), kept only where the position lies
// within the second curve's x range. Positions outside it have no partner and are dropped, never
// given an end value or a point of the same index.
struct shared_range {
  std::vector<double> at;     // the positions kept
  std::vector<double> value;  // the second curve there
  std::vector<int> index;     // each kept position's index among the positions asked
  int asked = 0;
  int dropped() const { return asked - static_cast<int>(at.size()); }
};
shared_range read_over_shared_range(const profili& second, const double* positions, int n);
// At the first curve's x.
shared_range read_at_x_of(const profili& second, const profili& first);
// Prints "<command>: <dropped> of <asked> points of arg1 have their x outside arg2's x range (a .. b)
// and were dropped" when any were; returns the refusal text (naming both ranges) when none was
// kept, an empty string otherwise. `positions` says which of the first curve's values were the
// positions ("x" or "y"); the labels name the two curves.
std::string report_shared_range(const char* command, const shared_range& r, const profili& first,
                                const profili& second, const char* positions = "x",
                                const char* first_label = "arg1", const char* second_label = "arg2");
// Both steps for arg2 read at arg1's x: the console line of what is dropped, and the refusal text
// (empty when some x is shared).
std::string shared_x_refusal(const char* command, const profili& first, const profili& second);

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
  // The point at or before v along the curve's x: on a rising or falling curve the first point i
  // of the segment (i, i+1) that holds v, and outside the x range the end point nearest in x.
  // On a curve whose x neither rises nor falls, the first i with x[i] <= v < x[i+1], else len-1.
  int find_index(double v) const;
  // The one linear interpolation of a curve, as numpy.interp: the straight line through the two
  // points of the segment whose x range holds v (the first such segment when x is not monotonic).
  // Outside the x range it gives the y of the end point nearest in x (the curve clamped); a NaN v
  // gives NaN and an empty curve 0.
  double interp_y(double v) const;
  // The same inside the x range and 0 outside it (a shifted copy of a reference curve vanishes
  // beyond its ends).
  double interp_y2(double v) const;
  // The same inside the x range; false, out untouched, outside it.
  bool interp_inside(double v, double& out) const;
  // First crossing of level v, scanning points in order: point j when y[j] = v, or segment (j, j+1)
  // when v lies strictly between y[j] and y[j+1]; -1 when the curve never reaches v.
  int first_crossing(double v, int from = 0) const;
  // x of the crossing j found by first_crossing.
  double crossing_x(int j, double v) const;

  // Console output.
  void print() const;
  double print_size() const;

  // Text files: "%g %g" per point, and the readers of one or two columns, a table column and a row.
  void save_as(const char* path) const;
  void save() const;
  // n - 1 when the first row has n - 1 separators s (with a blank or tab, the runs of blanks and
  // tabs between its values), else minus the number of rows; blank lines are no rows. A file
  // without rows is refused (profile_file_malformed, the reason kept).
  int import_ascii(const char* path, int n, char s);
  // As import_ascii with blanks as column separators and e as a line end besides the usual ones.
  int import_ascii_alt(const char* path, int n, char e);
  // Token count of the first data line; -20 unreadable, -lines when column n is missing,
  // profile_file_malformed (the reason kept) for a bad row or a file without data lines.
  int import_column(const char* path, int n);
  // The first non-blank line's values as y, x = 0, 1, 2, ...; named "rows". Returns the point count;
  // a file without such a line is refused (profile_file_malformed).
  int import_row(const char* path);

  // Profiles taken from images along lines (x is the column, y the row, in pixels). The line
  // operations mark their samples with small red circles on the image's rendered bitmap.
  // line_profile, line_at_angle and recalc_on_image keep the points that sample the image and
  // return how many of the line's points lay off it (all of them: no profile).
  int line_profile(immagini& image, double x1, double y1, int w);
  int line_profile_sum(const immagini& image, double x1, double y1, int w);
  int line_at_angle(immagini& image, double theta, double length, int w);
  double line_angle() const;
  // The length of the line the profile was taken along (0 for a curve that is no line on an image).
  double line_length() const;
  void adjust_direction(immagini& image, double search_width);
  double abruptness() const;
  void draw_line(immagini& image) const;
  int recalc_on_image(immagini& image);
  void image_x_line(const immagini& image, int r);
  void image_y_line(const immagini& image, int c);

  // Profiles over areas of an image (profili_regions.cpp). The region operations work on the
  // image's region of interest and return 0, -1 for an empty region or -2 for one reaching outside
  // the image (the profile is then unchanged). Angles are in radians.
  int sum_along_x(const immagini& image);
  int sum_along_y(const immagini& image);
  int sum_along_x_masked(const immagini& image, const immagini& mask);
  int sum_comp_along_y(const immagini& image);
  int max_along_y(const immagini& image);
  // Radial mean about the stored centre; -1 (nothing made) for a centre off the image.
  int radial_profile(const immagini& image);
  void radial_profile_sector(const immagini& image, double a0, double a1);
  void theta_profile(immagini& image, int n, double radius);
  void sector_theta_profile(immagini& image, int n, double r0, double r1, double a0, double a1);
  // transform: the Fourier transform of the image to project.
  void radon(const immagini& transform, double theta);

  // Drawing into chart series (the main window's six series, or any series).
  void plot(chart::Chart* target, int which);
  void plot_canvas(chart::Series* series, int colour) const;
  void plot_scaled(const profili& src, double lo, double hi);

  // Fits (profili_fit.cpp). Parameter vectors are 1-based, a[1..na]; the fitted values are left
  // in a. Each Levenberg-Marquardt driver prints one line per step. The drivers that return an
  // int give 0 when their convergence test ended the fit, else the steps made before it stopped
  // on its step limit or stalled.
  int fit_custom(double* a, int na) const;
  int fit_lorentz(double* a, int na) const;
  int fit_atan(double* a, int na) const;
  // na is always 4; a4 is fitted when fit_exponent is not 0, else held.
  void fit_rational(double* a, int na, int fit_exponent) const;
  int fit_erf(double* a, int na) const;
  void fit_exp(double* a, int na) const;
  void fit_sqrt_gblur(double* a, int na) const;
  void fit_multi_sqrt(double* a, int na) const;
  void fit_multi_sqrt2(double* a, int na) const;
  void fit_multi_sqrt_deg4(double* a, int na) const;
  void fit_sqrt_poly(double* a, int na) const;
  // Fits only the amplitudes a[i], i mod 3 = 2; background, centres and widths are held.
  void fit_gauss_spect(double* a, int na) const;
  void fit_gauss(double* a, int na) const;
  // hold_widths = 1 holds a4, a7, ...; hold_centres = 1 holds a3, a6, ...
  void fit_edx(double* a, int na, int hold_widths, int hold_centres) const;
  // Two gaussians 9.5 apart from fixed guesses; out[0..5] = a1..a6. Needs 21 points; a shorter
  // profile leaves out unchanged.
  void bigauss_fit(double out[6]) const;
  // Curve builders: y at every x becomes the model value; the name tells the model.
  void gauss_curve(double* a, int na);
  void lorentz_curve(double* a, int na);
  void atan_curve(double* a, int na);
  void rational_curve(double* a, int na);
  void erf_curve(double* a, int na);
  void exp_curve(double* a, int na);
  void sqrt_curve(double* a, int na);
  void bilateral_sqrt_curve(double* a, int na);
  void bilateral_sqrt_quad_curve(double* a, int na);
  void poly_sqrt_curve(double* a, int na);
  void exp_sqrt_curve(double* a, int na);
  void gauss_back_curve(double* a, int na);
  void gauss_back_curve2(double* a, int na);
  void bifit_curve(const double p[6], int k);
  void custom_curve(double* a, int m);
  void poly_curve(double* a, int m);
  // Algebraic least-squares circle: out = (centre x, centre y, radius).
  void circle_fit(double out[3]) const;
  // Half circle of 40 points (half 0 upper, 1 lower) of the circle c = (centre x, centre y, radius).
  void circle_curve(const double c[3], int half);
  // Straight line: out[1] intercept, out[2] slope; out[0] is untouched.
  void linear_fit(double out[3]) const;
  // Least squares by SVD, a[1..m]; error_model 0: sig = 1, else sig = sqrt(|y|).
  void poly_fit(double* a, int m, int error_model) const;
  void custom_linear_fit(double* a, int m, int error_model) const;
  // Makes this profile the reference of the shifted-reference models.
  void store_global() const;
  void cos_of(const profili& s);
  void sin_of(const profili& s);

  // Arithmetic and statistics (profili_arith.cpp). The second operand is interpolated at the first
  // operand's x (read_at_x_of); the result covers only the first operand's points within the
  // second's x range (empty when the x ranges do not overlap).
  profili operator+(const profili& b) const;
  profili operator-(const profili& b) const;
  profili operator*(const profili& b) const;
  profili operator/(const profili& b) const;
  void const_minus(const profili& a, double c);
  void add_const(const profili& a, double c);
  void scale(const profili& a, double c);
  void divide_by(double c);
  void weighted_average(double c);
  void rescale_x(const profili& s, double c, double m);
  void translate(const profili& s, double dx, double dy);
  // Points (p at q's x, q's y) over the x range both share; -1 (empty) when they share none.
  int arg1_vs_arg2(const profili& p, const profili& q);
  void sqrt_of(const profili& s);
  void power(const profili& s, double n);
  void log_of(const profili& s);
  int unwrap(const profili& s);
  void threshold(double lo, double hi);
  void sort_x();
  // y[i] = sum_j M[i][j] s.y[j] (0-based rows); this profile already has s's number of points.
  void matrix_times(double** M, const profili& s);
  void copy_with_values(const profili& s, const double* v);
  void normalize(double a, double b);
  bool normalize_max();
  bool normalize_first();
  bool normalize_last();
  void y_range(double& min, double& max) const;
  void find_min(double& xm, double& ym) const;
  void find_max(double& xm, double& ym) const;
  double mean_y() const;
  void moments(double& width_out, double& centroid, double& sum, double& mean, double& deviation) const;
  double entropy() const;
  double area() const;
  // Pearson coefficient over the x range both curves share; NaN when they share none.
  double cross_correlation(const profili& b) const;
  // Index drawn with probability proportional to y; -1 for an empty profile, a uniform draw
  // when no y is positive.
  int random_index_by_weight() const;

  // Transforms (profili_transform.cpp).
  void derivative(const profili& s);
  void integral(const profili& s);
  void v_so(const profili& s);
  void sine_transform();
  void spline_setup();
  double spline_at(double xv) const;
  // Empty on success, else why the curve cannot be resampled (it is then unchanged).
  std::string resample(const profili& s, int n);
  void reverse();
  void reverse_points();
  // The mirror image of the curve: the point (x, y) goes to (sum - x, y), in reversed order so that
  // a rising curve stays rising.
  void mirror_x(double sum);
  void swap_xy();
  void tile_sym_x(const profili& s);
  void smooth(const profili& s, int h);
  // The rebins give an empty text when done, else why they refused (this profile then unchanged).
  std::string rebin(const profili& s, int n, int m, int offset);
  std::string rebin_var(const profili& s, int n, int m, int offset, int start);
  std::string rebin_real_space(const profili& s, double step);
  std::string rebin_int(const profili& s, double step);
  void trapezium(double h, double B, double b, double offset);
  void aperture_profile(int n);
  void divide_by_line(int i, int j);
  void side_side_line(int m);
  // False (y unchanged) when a side has no points or the baseline reaches 0.
  bool divide_by_end_means(int i, int j);
  void divide_by_two_points(const int idx[2], const double w[2]);
  // This profile gets the points of d that fit f; returns the number removed.
  int reject_outliers(const profili& d, const profili& f);
  // y divided by a robust parabola or straight line fitted to it; false, nothing changed, when
  // the fitted background is 0 or not a number at some point.
  bool flatten_quadratic();
  bool flatten_linear();

  // Inversion and composition (profili_inverse.cpp); this profile is the one converted.
  int find_crossings(float v, double* o, int k) const;
  // first_crossing of P at v (the direction is not used); -1 when there is none.
  static int crossing_index(int direction, const profili& P, double v);
  // y -> P at y, for the points whose y lies within P's x range (the others are dropped).
  void map_through(const profili& P);
  int fast_invert_to_x(const profili& P);
  // Each level y becomes the x where P reaches it (of two crossings, the one continuing the
  // curve); points whose level P never reaches are dropped.
  void multi_invert_to_x(const profili& P);
  // Returns how many points were dropped (levels P never reaches).
  int multi_invert2(const profili& P, const int* s, int n);
  // Empty on success; a level outside P's range refuses the curve (left unchanged) with the reason.
  std::string x_from_y(profili& P);
  void compose(const profili& P, const profili& Q);

  // Histograms, density maps and grey-level remapping (profili_histogram.cpp). The output images
  // of freq_count and to_support become real images of the given size, zeroed first.
  void histogram(const immagini& image, int n, int whole);
  void histogram2(const immagini& image, int n);
  // Empty on success; a region with too many pixel pairs is refused (nothing changed) with the reason.
  std::string diff_histogram(const immagini& image, int n, double range);
  // Points per block: -1 rows differ, -2 columns differ, -3 empty block, -4 no block in the region.
  int f1_vs_f2(const immagini& image1, const immagini& image2, int block_rows, int block_columns);
  void freq_count(immagini& out, int rows, int columns) const;
  void to_support(immagini& out, int rows, int columns, int mode, int mirror) const;
  void map_image_y(immagini& image) const;
  void map_image_x(immagini& image) const;

  // Images from radial profiles (proflist_images.cpp), both 2n x 2n for this profile's n points
  // and named "abel im": abel_image gives A(rho) + cos(phi) B(rho); abel_image2 matches the values
  // of P against Q and leaves the matching profile in this profile.
  void abel_image(immagini& image, const profili& B) const;
  void abel_image2(const profili& P, immagini& image, const profili& Q);

  // Dip levels of a profile across an interface (profiletools/profili_valley_levels.cpp): a Gaussian
  // plus a constant fitted to mean - y gives the bottom and the top level of the dip.
  void valley_levels(double& bottom, double& top) const;
  // Raw access for the numerical routines of this folder and the profile workbench.
  double* x_data() { return x; }
  double* y_data() { return y; }
  const double* x_data() const { return x; }
  const double* y_data() const { return y; }

  // Cubic-spline second derivatives, made by spline_setup and read by spline_at.
  double* second_derivatives = nullptr;

 private:
  friend class profili_access;
  int take_columns(const char* path, int n, int result, std::vector<double>& xs, const std::vector<double>& ys);
  void release();
  void copy_from(const profili& other);
  // Replaces the points by n new zeroed ones.
  void make_points(int n);
  // Keeps the first `kept` points.
  void keep_first_points(int kept);
  bool flatten_polynomial(int m);
  void append_to_name(const char* suffix);
  template <class F>
  void combine_with(const profili& b, F f);

  double* y = nullptr;
  double* x = nullptr;
  int len = 0;
  // Room in x and y made by add_point, which doubles it when full so that a curve grown point by
  // point costs amortised constant time per point; 0 when the arrays were made to size by any
  // other operation (every one of them releases the arrays first).
  int capacity = 0;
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

// The reason the last profile file reader refused a file, as printed on the console (without the
// line end); empty when the reader refused nothing or gave no reason. Callers show it to the user.
const std::string& profile_file_problem();
// Prints the reason on the console and keeps it for profile_file_problem.
void report_profile_file_problem(const std::string& text);

// Palette of the profile drawings, platform colour values (index 0 red, 1 blue, ...).
extern const int profile_palette[8];

// Kept for callers that set it; two-curve operations always interpolate the second operand at the
// first one's x and never pair points by index.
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

// Error model of the polynomial and custom linear fits made for the profile statistics
// (0 constant, 1 sqrt(|y|)); the main window sets it from its option record.
void set_profile_fit_error(int ertyp);
int profile_fit_error();

// Models of the fits: value y at x and the exact partial derivatives dyda[1..na] for the
// parameters a[1..na] (profili_fit.cpp). Group sizes fix which na a caller may pass.
void bigauss_model(double x, double* a, double& y, double* dyda, int na);
void lorentz_model(double x, double* a, double& y, double* dyda, int na);
void atan_model(double x, double* a, double& y, double* dyda, int na);
void erf_model(double x, double* a, double& y, double* dyda, int na);
void exp_model(double x, double* a, double& y, double* dyda, int na);
void rational_model(double x, double* a, double& y, double* dyda, int na);
void sqrt_model(double x, double* a, double& y, double* dyda, int na);
void bilateral_sqrt_model(double x, double* a, double& y, double* dyda, int na);
void bilateral_sqrt_quad_model(double x, double* a, double& y, double* dyda, int na);
// Prints "x=%f y=%f" for every evaluation.
void blurred_sqrt_model(double x, double* a, double& y, double* dyda, int na);
void gauss_back_model(double x, double* a, double& y, double* dyda, int na);
void edx_model(double x, double* a, double& y, double* dyda, int na);
// Reads the reference profile kept by profili::store_global.
void shifted_ref_model(double x, double* a, double& y, double* dyda, int na);
void poly_sqrt_model(double x, double* a, double& y, double* dyda, int na);
