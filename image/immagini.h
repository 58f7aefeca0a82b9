// SPDX-License-Identifier: GPL-3.0-or-later
// The image class: real or complex float planes, the parameter header, calibration and display state.
#pragma once

#include <cstddef>

#include "foundation/access_record.h"
#include "image/axis_extent.h"

namespace gfx {
class Bitmap;
}
namespace ui {
class Image;
class ScrollBar;
}
class vect2D;
class profili;

// A rectangle of pixel or view coordinates; left and right run along the columns.
struct image_rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Number of header slots that are printed and copied, and of the whole header area.
constexpr int image_header_slots = 128;
constexpr int image_param_slots = 512;
// The header slot the T32 file keeps its record bits in (centre recorded, pixel units), and the bit
// that says the values are a map plus 1 (a strain map made with "sum +1"), kept with the image.
constexpr int image_record_slot = 59;
constexpr int image_record_values_plus_one = 4;
// Longest image name kept (the name field holds 120 bytes).
constexpr int image_name_max = 115;

// Labels of the 128 header slots, each 18 characters padded with blanks (slots 64 to 127 empty).
extern const char param_labels[image_header_slots][20];

// Radial shape of the Fourier filter: value at frequency radius r for the width w.
using radial_shape_fn = float (*)(float r, float w);

class immagini {
 public:
  // ---- fields (plain data: readers, renderers and derived images use them directly) ----
  float params[image_param_slots];  // the header: slots 0..127 printed and copied, 0..63 kept in T32
  float** re = nullptr;             // real plane, nx rows of ny floats
  float** im = nullptr;             // imaginary plane of a complex image, null for a real one
  int type = 1;                     // 1 real, 2 complex
  int rows_stored = 0;              // nx for a real image, 2 nx for a complex one
  int ny = 0;                       // columns
  int nx = 0;                       // rows
  char name[120];
  axis_extent size_x;               // physical extent along the rows, or pixel units (no calibration)
  axis_extent size_y;               // physical extent along the columns, or pixel units
  double axis_angle = 90.0;         // degrees between the axes
  float** io_plane = nullptr;       // scratch rows of the file readers and writers
  char date_text[100];
  float window_high = 0.0f, window_low = 0.0f;  // manual display window
  int tiff_bits_per_sample = 0;     // of the last integer TIFF read
  int tiff_second_tag = 0;
  unsigned char scale_bar_x = 0, scale_bar_y = 0;
  int colour_scale_on = 0;
  int renderable = 0;
  int contrast_mode = 0;            // 0 full range, 1 automatic, 2 manual window
  int centred = 0;                  // origin drawn at the centre
  int component = 0;                // 0 real, 1 imaginary, 2 modulus, 3 phase, 4 intensity
  unsigned char log_display = 0;
  double view_range[2] = {0.0, 0.0};  // horizontal, vertical scroll ranges
  double zoom = 1.0;
  int overlay_flags[10] = {};       // [1] maxima, [2] lattice, [4] region frame
  int colour_map_on = 0;
  int scale_geometry[6] = {};       // colour scale: left, top, step width, bar height, label height, gap
  float background = 0.0f;
  int image_kind = 0;               // 1 amorphous diffractogram, 2 probe transfer, 3 alignment quotient, 4 linear STEM
  int phase_colour = 0;
  float centre[2] = {0.0f, 0.0f};   // x (column), y (row) in pixels
  // 1 when the specimen's x runs over the rows, as the T32 format and the simulation suite lay out
  // their grids (size_x and slot 14 along the rows): the status bar then reads x from the row and y
  // from the column. 0 (micrographs and other files): x is the column, across the screen.
  int x_along_rows = 0;
  int ref_points[4][2] = {};
  char unit_x[20];
  char unit_y[20];
  gfx::Bitmap* bitmap = nullptr;              // rendered picture, owned (see full_bitmap)
  // A large picture is rendered into a view only as far as the view shows it: `bitmap` then holds the
  // part from picture pixel (x, y) on, of a picture width x height drawn in the contrast window
  // low..high. `stale`: the pixels changed in place since the rendering, so the picture no longer
  // shows them (whether it is a part or whole).
  struct picture_window {
    bool active = false;
    int x = 0, y = 0, width = 0, height = 0;
    float low = 0.0f, high = 0.0f;
    bool stale = false;
  };
  mutable picture_window bitmap_window;
  gfx::Bitmap* overlay_bitmaps[2] = {nullptr, nullptr};  // maxima, lattice; owned
  image_rect bar_boxes[2];          // horizontal and vertical scale-bar boxes in view pixels
  int view_origin[2] = {0, 0};      // scroll offset, horizontal then vertical

  // ---- construction (core) ----
  // The 2 x 2 real image 1 1 / 0 1; installs the allocation-failure handler.
  immagini();
  // rows x columns, type 1 real or 2 complex; plane values are not cleared.
  immagini(int rows, int columns, int type);
  immagini(const immagini& source);
  ~immagini();
  immagini& operator=(const immagini& source) { return assign(source); }
  immagini& assign(const immagini& source);
  // As assign, but the planes are taken over rather than copied; source is left with none.
  immagini& take(immagini& source);
  // Copies planes, display state and name when nx, ny and type agree; otherwise does nothing.
  void copy_same_size(const immagini& source);

  // ---- naming and header ----
  int set_name(const char* text);
  int get_name(char* buffer) const;  // buffer of at least 120 bytes
  // Slots outside 0..511 are ignored by set_param and read as 0 by get_param.
  int set_param(float value, int slot);
  float get_param(int slot) const;
  void print_params() const;
  void print_info() const;
  void print_optics() const;

  // ---- dimensions ----
  void get_dims(int& rows, int& columns, int& image_type) const;
  int get_type() const { return type; }
  int same_dims(const immagini& other) const;
  // True when nx and ny are both powers of two (1 counts as a power of two).
  bool is_pow2() const;

  // ---- calibration and conversions (index 1 along the rows, other along the columns) ----
  void get_size(double& x, double& y) const;
  void set_size(double x, double y);
  void get_size_angle(double& x, double& y, double& angle) const;
  void set_size_angle(double x, double y, double angle);
  void invert_size();
  double pixel_size(int flag) const;
  // Both axes without calibration (counted in pixels), as a new image, a file without one, or a
  // result of such an image is; an extent of exactly 1 A is a calibration all the same.
  bool in_pixel_units() const { return size_x.in_pixels() && size_y.in_pixels(); }
  void set_pixel_units() {
    size_x.set_pixels();
    size_y.set_pixels();
  }          // 0: size_x / nx, other: size_y / ny
  double centre_to_length(int index) const;   // 0: centre x (column), other: centre y (row)
  // The centre at the middle pixel (columns / 2 + offset, rows / 2 + offset), as transforms and
  // probes keep it.
  void centre_at_middle(double offset = 0.5);
  int length_to_pixel(double length, int index) const;
  double length_to_pixel_f(double length, int index) const;
  float pixel_to_length(int pixel, int index, int centre_flag) const;
  float pixel_to_length_centred(double position, int index, int centre_flag) const;

  // ---- other core operations ----
  // Ratio of thermal-diffuse cross sections for the detector band in the header; 1.0 when unknown.
  double xsect_correction() const;
  // Text exports of the real plane taken as a body of revolution; 0 on success, -1 when the file cannot be made.
  int write_revolution_points(const char* path) const;
  int write_revolution_slices(const char* path) const;
  int get_overlay_flag(int i) const;

  // ---- display-state accessors ----
  int toggle_contrast_auto();
  void set_contrast_mode(int mode) { contrast_mode = mode; }
  void set_contrast_window(float low, float high);
  void set_contrast_centre_width(float centre_value, float width);
  int get_contrast_window(float& low, float& high) const;
  // which 0 contrast mode, 1 log flag, 2 component letter, 3 centring; buffer of at least 8 bytes.
  const char* status_text(char* buffer, int which) const;
  int toggle_scale_bar(int which);
  int toggle_colour_map();
  void set_colour_map(int value) { colour_map_on = value; }
  int toggle_colour_scale();
  void make_ramp(int n);
  int toggle_centred();
  int get_centred() const { return centred; }
  void set_component(int c) { component = c; }

  // Region, zoom and furniture placing used by the accessors above.
  // The region's right and bottom bounds lie one past its last column and row, so the whole
  // image is (0, 0, columns, rows). reset_roi selects the whole image; roi_without_border leaves the
  // last row and column out.
  void reset_roi();
  void roi_without_border();
  // The region as set (not clipped); reading it is noted in the access record, so every command
  // that takes the region is seen to depend on it. set_roi stores a region as given.
  const image_rect& roi() const {
    access_record::region(this);
    return roi_;
  }
  void set_roi(const image_rect& region) { roi_ = region; }
  // Changes the stored region in place (clamping, moving an edge); a write, not noted as a read.
  template <class Edit>
  void edit_roi(Edit edit) {
    edit(roi_);
  }
  // Carries the source's region over, as a copy of the image does; not noted as a read.
  void copy_roi(const immagini& source) { roi_ = source.roi_; }
  // The region clipped to the image; a region with no width or no height (a cleared one) stands
  // for the whole image. Every command that visits the pixels of the region takes them from here.
  image_rect roi_pixels() const;
  void place_scale_bar(int k);
  void place_colour_scale();
  void set_zoom(double z);
  double get_zoom() const { return zoom; }

  // ---- module-level settings kept with the class ----
  static void set_fftw(int value);
  static int get_fftw();
  static void set_roi_source(int value);  // which header slots a T32 read takes the region from
  static int get_roi_source();

  // ---- Fourier transforms ----
  // Out of place: this image becomes the transform of the source (which may be this image).
  int fft_forward(const immagini& source);   // exp(-), scaled 1/(nx ny)
  int fft_backward(const immagini& source);  // exp(+), unscaled
  int fft_inplace_minus();
  int fft_inplace_plus();
  int fft_fftw(const immagini& source);
  int idft_fftw(const immagini& source);
  int fft_fftw_inplace_minus();
  int fft_fftw_inplace_plus();
  // Radix-2 engine: -1 without change when a size is not a power of two of at least 2.
  int fft_own(const immagini& source);
  int ifft_own(const immagini& source);
  int fft_own_inplace_minus();
  int fft_own_inplace_plus();
  // Masks and radial filter in frequency space (centre = row, column).
  void mask_circle(const int centre_rc[2], float radius, int mode);
  void mask_square(const int centre_rc[2], float half_width, int mode);
  void filter_radial(radial_shape_fn f, const float centre_rc[2], float threshold);
  void wrap_2pi(int in_roi);
  void unwrap_rows(const immagini& source, float threshold);

  // ---- arithmetic ----
  immagini add(const immagini& b) const;
  immagini sub(const immagini& b) const;
  immagini mul(const immagini& b) const;
  immagini div(const immagini& b) const;
  void add_inplace(const immagini& other);
  void subtract_inplace(const immagini& other);
  void mul_inplace(const immagini& other);
  void div_inplace(const immagini& other);
  immagini scaled(double x) const;
  immagini plus_constant(double x) const;
  void add_constant(double x);
  void add_complex_constant(const double c[2]);
  void div_constant(float x);
  void scale_inplace_d(double x);
  void mul_complex_constant(const double c[2]);
  void conjugate();
  double total() const;
  double norm2() const;
  double mean_value() const;
  double sum_modulus(double out[2]) const;
  double entropy() const;
  vect2D scalar_product(const immagini& b) const;
  void reciprocal();
  void log_of(const immagini& src);
  void inverse_filter(const immagini& h, double a, double b);
  double regulariser_norm() const;
  void copy_calibration(const immagini& other);
  void copy_display_state(const immagini& other);

  // ---- display values, rendering, colour scale, scale bars, region and scrolling (image/render*.cpp,
  //      image/colour_scale.cpp, image/scale_bars.cpp, image/view_geometry.cpp) ----
  // Pixel accessors; each gives 0 for a position outside the image.
  float value_at(int row, int column) const;            // the displayed component
  float modulus_at(int row, int column) const;          // re of a real image, |re + i im| of a complex one
  float display_value_at(int view_row, int view_column);  // at a pixel of the zoomed picture, with log
  float display_value_at_centred(int view_row, int view_column);
  double pixel_clamped(int row, int column, int which) const;  // which 0 re, other im (0 for real)
  float value_at_position(double x, double y) const;    // at a physical position, interpolated
  void set_pixel_wrap(int row, int column, float value);
  int toggle_log();
  void set_log(int flag) { log_display = static_cast<unsigned char>(flag); }
  // Renders into `bitmap` and draws it into the view (may be null) at most width x height.
  // Returns 1 when drawn, 0 when the image is not renderable.
  int render(ui::Image* view, int width, int height);
  // The whole image at zoom 1 with the automatic window, into `bitmap`.
  void render_preview();
  // `bitmap` holding the whole rendered picture (made now from the image when it held only a view's
  // part); null when the image has not been rendered. Whatever draws on the picture, saves it or
  // copies it takes it from here.
  // A picture that is stale, or a part whose picture no longer fits the image's size and zoom, is
  // rendered anew from the current pixels and display settings, as `render` without a view.
  gfx::Bitmap* full_bitmap() const;
  // The pixels changed in place without a new rendering: the next picture taken is rendered anew.
  void mark_picture_stale() { bitmap_window.stale = true; }
  void draw_colour_scale(float low, float high);
  void draw_scale_bar_x(gfx::Bitmap* target);
  void draw_scale_bar_y(gfx::Bitmap* target);
  // This image becomes the source enlarged downwards by a band that carries the colour scale.
  void extend_for_colour_scale(const immagini& source);
  void set_roi_from_view(const image_rect& selection);
  void roi_full();
  void roi_centre();
  void get_roi(image_rect& out) const { out = roi(); }
  void set_scrollbars(ui::ScrollBar* horizontal, ui::ScrollBar* vertical, int width, int height);
  // Scroll-bar positions to view offsets, for a 360 x 360 view or for width x height.
  void scroll_to_offsets(int& x, int& y) const;
  void clip_scroll(int& x, int& y, int width, int height) const;
  void draw_to_view(ui::Image* view, int x, int y, int width, int height) const;

  // ---- pictures: BMP and JPEG files in, the rendered view out (image/immagini_pictures.cpp) ----
  // The picture replaces the planes: nx = its rows, ny = its columns, re[i][j] the luminance
  // 0.299 R + 0.587 G + 0.114 B of the pixel at row i, column j (a grey level L reads L), for BMP and
  // JPEG alike. 0 read; -1 (message shown, image unchanged) when the file cannot be opened or decoded.
  int read_bmp(const char* path);
  int read_jpeg(const char* path);
  // Write the last rendering (`bitmap`) as BMP or JPEG, or put it on the clipboard. 0 done; -1 with a
  // message when the image has not been rendered or the file cannot be written.
  int save_bitmap(const char* path) const;
  int save_jpeg(const char* path) const;
  int copy_to_clipboard() const;

  // ---- background levels and region statistics (image/immagini_background.cpp) ----
  // out: mean, sigma, max, min, background, sum, view row and column of the max; prints when print is 1.
  void statistics(float out[8], int print);
  float maximum() const;  // largest real value, or largest modulus of a complex image
  float minimum() const;  // smallest real value
  void roi_average(float& value, float& second) const;
  // Prints "average=..." over the region's pixels where the mask is above 0; prints nothing and
  // returns -1 when no pixel of the region is in the mask (0 otherwise).
  int masked_roi_average(const immagini& mask) const;
  // Weighted mean row (or column when by_column); weights |v| or v^2. 0 when every weight is 0.
  double barycentre(int by_column, int squared) const;
  void set_background(float v) { background = v; }
  float get_background() const { return background; }
  void subtract_background();
  void subtract_minimum();
  void normalise_background(double x);
  // -1 (dst untouched) when a row has no mean on a side or a baseline that reaches 0.
  int norm_rows_at_sides(immagini& dst) const;
  void rect_interp_x_sides(immagini& dst) const;
  // Background removals from src into this image; -1 (nothing changed) on a degenerate region.
  int subtract_corner_plane(const immagini& src);
  int subtract_edge_mean(const immagini& src, int kind);
  int subtract_edge_line(const immagini& src, int kind);

  // ---- pointwise functions (image/immagini_pointwise.cpp); src may be this image ----
  void square(const immagini& src);
  void sqrt_of(const immagini& src);
  void atan2_of(const immagini& src, const immagini& x);
  void asin_of(const immagini& src);
  void cos_of(const immagini& src);
  void sin_of(const immagini& src, double x);
  void mod_2pi(const immagini& src);
  void step_of(const immagini& src);
  void peak_of(const immagini& src, double x);
  void exp_of(const immagini& src);
  void log_clipped(const immagini& src, double t);
  void real_part(const immagini& src);
  void imag_part(const immagini& src);
  void phase_of(const immagini& src);
  void phase_thresholded(const immagini& src, double t);
  void complex_from(const immagini& src, const immagini& isrc);
  void amp_phase_combine(const immagini& src, const immagini& psrc);
  void exp_i_times(const immagini& src, double x);
  void transmission(const immagini& src, double a, double b);
  void make_plane_wave(const immagini& src, const float k[2]);
  void half_step(const immagini& src);
  void neighbour_sum(const immagini& src, double a, double b);
  void to_real();
  void imag_to_real();
  void tilt(double a, double b);  // beam tilt in mrad (spatial frequencies after shift_fourier's scaling)
  int shift_fourier(double a, double b, int given);  // -1, unchanged, when a size is not a power of two
  void mul_phase_ramp(float a, float b);
  void show_roi(int a);
  void pyramid(int size, double x);
  // Height map from "topbotmap.dat"; 0 on success, -1 when the file is missing or S is 0.
  int from_topbot_map(int cols, int rows, const profili& profile);

  // ---- geometric and point transforms (image/immagini_geometry.cpp); src may be this image ----
  void replica(const immagini& src, int a, int b);
  void replica_sim(const immagini& src);
  void swap_quadrants(const immagini& src);    // numpy.fft.fftshift: zero frequency to (nx/2, ny/2)
  void unswap_quadrants(const immagini& src);  // numpy.fft.ifftshift, its inverse (odd sides differ)
  void rotate90(const immagini& src);
  void flip(const immagini& src, int fr, int fc);
  // Pixels outside src read as 0; -1 (nothing changed) for a negative size.
  int crop(const immagini& src, int rows, int cols, int r0, int c0);
  int crop_centre_half(const immagini& src);
  int crop_rect(const immagini& src, const image_rect& rectangle);
  void zero_window(const immagini& src);
  void zero_pad(const immagini& src, int centred_window);
  void translate(const immagini& src, int a, int b);
  void invert_mask(const immagini& src);
  void dither(const immagini& src);
  void erode_dilate(const immagini& src, int count, int a);
  void delta(const immagini& src, int row, int col);
  void threshold_cut(double a, double x, int binarise, int clip);
  void binarise(double f);
  void discrete_levels(int n);
  void swap_axes_units();
  void warp(const immagini& src, const immagini& field, double x);

  // ---- symmetrisation, pasting and joining (image/immagini_symmetry.cpp) ----
  void symmetrise(const immagini& src, int mode);
  void copy_right_half(const immagini& src);
  void paste_into_roi(const immagini& src);
  void paste_at(const immagini& src, int row, int col);
  void join(const immagini& first, const immagini& second, int a, int b);
  void paste_rescaled(const immagini& other);
  void paste_annotation(const immagini& other);

  // ---- image files: T32, integer TIFF, raw, text, EM-style, EMS and FIB point lists
  //      (image/t32_format.cpp, image/tiff_int_files.cpp, image/raw_files.cpp, image/em_files.cpp,
  //      image/fib_files.cpp). Readers return 0 on success and leave the image unchanged on failure. ----
  void write_t32(const char* path);
  int read_t32(const char* path);
  // dim_x: columns (ny), dim_y: rows (nx). bytes_per_value 4 reads floats, any other doubles.
  int read_raw(const char* path, int dim_x, int dim_y, int header_bytes, int bytes_per_value, int swap);
  int read_raw_int(const char* path, int dim_x, int dim_y, int header_bytes, int bits, int swap);
  int read_ascii(const char* path, int dim_x, int dim_y, int skip_tokens);
  int read_em(const char* path, int swap);  // 2: sizes above 2200 (wrong byte order)
  int read_ems(const char* path);           // ".fre", ".sli", ".pot"
  int read_ems2(const char* path);          // ".wav", ".ima"
  int read_ems3(const char* path);          // big-endian ".ems"
  void write_ascii(const char* path) const;
  // raw_type 0: 16-bit, 1: 32-bit integers, 2: floats; mode 0 as is, 1 rescale max, 2 rescale max and min.
  void write_raw_int(const char* path, int raw_type, int spare, int mode) const;
  void write_raw_complex(const char* path) const;
  int read_tiff_int(const char* path);  // 1: not a readable TIFF, 2: pixels unreadable
  void write_tiff_int(const char* path, int bits, int mode) const;
  // Number of points written, or -1 when the point limit stops the export.
  int write_fib(const char* path, int step, int limit, int limit_flag, int centre, int max_level,
                int min_level) const;
  int write_fib_simple(const char* path) const;
  int read_fib(const char* path);
  // Replaces the planes with new_re / new_im (rows x columns, owned from now on; new_im null for a real
  // image) and sets nx, ny, type and rows_stored.
  void take_planes(float** new_re, float** new_im, int rows, int columns, int image_type);

  // ---- processing (defined in processing/) ----

  // Resampling and rescaling (processing/immagini_resample.cpp). Each writes its result into this
  // image from the source (which may be this image).
  // 0 done; nothing done and -1 for sizes not above 0 or an angle that is no number, -2 for pixel
  // sides too unequal, -3 for an axis angle that leaves no image (0 or 180 degrees, ...).
  int to_square_pixels(const immagini& source);
  // Columns remapped through the inverse of the profile; columns whose level the profile never
  // crosses are 0. Nothing happens for n < 1.
  void refit_y(const immagini& source, const profili& profile, int n);
  // rect: column start, column end, row start, row end; a = column, b = row magnification.
  void refit(const immagini& source, float a, float b, const float rect[4]);
  // mode 1: block means; other modes: the first pixel of each block. Nothing happens for factors < 1.
  void rebin(const immagini& source, int row_factor, int column_factor, int mode);
  void upsample_zeros(const immagini& source, int row_factor, int column_factor);
  void stretch_xy(const immagini& source, int new_nx, int new_ny);
  void stretch_sinc(const immagini& source, int new_nx, int new_ny);
  void stretch_spline(const immagini& source, int new_nx, int new_ny);

  // Polar layouts (processing/immagini_polar.cpp): rows are radii, columns angles.
  void make_polar(const immagini& source, float span, int divide_by_radius);
  void make_polar2(const immagini& source, float span, int sqrt_flag, int log_flag, float log_scale);
  void make_unpolar(const immagini& source, float mode);
  // With from_roi 1 the source's display centre is first set to the centre of its region.
  void make_unpolar_scaled(immagini& source, float mode, float size_factor, int from_roi);
  void analyse_unpolar(immagini& source, float mode, float size_factor, int from_roi, float exp_scale, int weight);

  // Surfaces from scattered points (processing/immagini_scattered.cpp); this image becomes real
  // nx x ny over the points' bounding box.
  void fit_scattered(const float* x, const float* y, const float* z, int n, int nx, int ny);
  void fit_scattered2(const float* x, const float* y, const float* z, int n, int nx, int ny);
  // Triangles from "tria.txt": 0; -1 when the file cannot be opened; -2 (message, image unchanged)
  // when it is short or names a point that does not exist; -3 (unchanged) for points of no area.
  int interp_scattered(const float* x, const float* y, const float* z, int n, int nx, int ny);
  // Point list "x y z" per line: 0; 1 (message) when the file cannot be opened; 2 (message, image
  // unchanged) when it holds fewer than 3 points, a line that is not three numbers, or no area.
  int read_points_triangulate(const char* path, int nx, int ny);

  // Fresnel propagation (processing/immagini_propagate.cpp). propagate works on the F+ transform
  // of a wave; tilts in radians.
  void propagate(float dz, float kev, double tilt_x, double tilt_y);
  void propagate_untilted(float dz, float kev);
  // This real-space wave becomes its propagated intensity averaged over a disc of tilts.
  void propagate_tilt_average(float dz, float kev, double radius);

  // Band-limited Fresnel step of the phase windows and commands (processing/immagini_fresnel.cpp):
  // a wave in reciprocal space (origin at (0, 0)) times exp(-i pi lambda dz k^2), dz in angstrom,
  // cleared beyond 0.7 of the smaller Nyquist frequency.
  void fresnel_propagate(float dz, float kev);

  // Stitching and geometry (processing/immagini_stitch.cpp).
  int stitch(const immagini& a, const immagini& b);
  immagini& stitch2(const immagini& a, const immagini& b);
  void translate_padded(const immagini& source, int a, int b);
  // Turn by theta radians into the rotated bounding box of the image's extent, in square pixels of
  // the smaller pixel side. 0 done; nothing done (this image untouched) and -1 for an angle that is
  // no number or an empty source, -2 for pixel sides differing by more than rotate_aspect_limit
  // times, -3 for a box beyond rotate_side_limit per side or the free memory.
  static constexpr double rotate_aspect_limit = 16.0, rotate_side_limit = 65536.0;
  int rotate(const immagini& source, float theta);
  void clear_flag(int k);

  // Vector-field arrows drawn in red into the rendered bitmap (processing/immagini_arrows.cpp).
  // They return 0 when drawn, -1 (message) for a real image, an image not rendered yet, or a
  // second image smaller than this one.
  int draw_arrows(float width, float scale, float steps, int sampler);
  int draw_arrows2(const immagini& other, float width, float scale, float steps, int sampler);
  int draw_spin_arrows(const immagini& other, float width, float scale, float steps);
  void phase_gradient_at(int row, int col, float& gr, float& gc) const;
  void phase_gradient_rotated_at(int row, int col, float& gr, float& gc) const;

  // Derivatives, integrals and the cosine edge window (processing/immagini_derivatives.cpp).
  // a: 0 along the row index i, 1 along the column index j; flag 1 divides by the physical step.
  void derivative(const immagini& src, int a, int flag);
  void phase_derivative(const immagini& src, int a);
  double angular_momentum(const immagini& src, int flag);
  double mean_radial_index(const immagini& src, int flag, int L, float w);
  void integrate(const immagini& src, int a);
  void cosine_edges(const immagini& src);
  double blur_factor_polar(double r, double theta) const;
  double cosine_window_correction(int u, int v) const;

  // Convolution, correlation and deconvolution (processing/immagini_deconvolution.cpp). Kernels have
  // their origin at pixel (0, 0). method: 0 direct, 1 FFT, other zero-padded FFT.
  bool has_content() const { return !(nx == 2 && ny == 2); }
  static immagini correlate(const immagini& x, const immagini& y);
  static immagini convolve(const immagini& x, const immagini& y);
  static immagini convolve_fft(const immagini& x, const immagini& y);
  static immagini convolve_padded(const immagini& x, const immagini& y);
  void convolve_direct(const immagini& x, const immagini& k);
  void set_constant(double v);
  // h becomes the deconvolution of g (g is left transformed). 0 done; -1, nothing changed, when a
  // size is not a power of two of at least 2.
  static int deconvolve_regularised(immagini& g, immagini& h, double a, double b);
  static immagini mem_deconvolve(immagini& y, immagini& h, int n, int method);
  static immagini mem_deconvolve2(immagini& y, immagini& h, int n, int method);
  static double mem_step(const immagini& y, const immagini& h, immagini& d, immagini& lambda, int method);
  static double mem_step_fft(const immagini& y, const immagini& h, immagini& d, immagini& lambda);
  static immagini rl_deconvolve(const immagini& y, immagini& h, int n);
  int mem_pixelwise(const immagini& data, double x);
  // Entropy of the deconvolution of g written into h; -1 when the sizes are not powers of two.
  static double search_focus(const immagini& g, immagini& h);

  // Noise, Wiener filters, random images (processing/immagini_noise.cpp).
  double noise_level(double& lo, double& hi) const;
  double central_mean() const;
  int wiener(const immagini& S, double n);
  immagini& wiener2(const immagini& S, double n, int flag);
  void add_noise(double v, float b);
  int fill_random(double a, double b);
  // 0 done; -1 (image left at 0) when P has no positive value; -2 when n needs too many draws;
  // -3 (image left at 0) when n is below 1.
  int single_electron(const immagini& P, int n);
  void normalise_if_large();

  // Masks, supports and wrap-around kernels (processing/immagini_masks.cpp).
  void fill_roi(float value);
  void support_rect(const immagini& src, double inside, double outside);
  void support_circle(const immagini& src, double inside, double outside);
  void support_disc(const immagini& src, double ci, double cj, double r);
  void polygon_support(const immagini& src, double R, int N, double p);
  void smooth(int size, double w);
  void gauss_pixels(const immagini& src, double w);
  void gauss_fourier(const immagini& src, double a);
  void gaussian_beam(const immagini& src, double a, double b);
  void radial_gauss(const immagini& src, double a);
  void log_radius(const immagini& src, double a);
  void inverse_power(const immagini& src, double a, int n);
  void pinhole_ring(const immagini& src, int N, double b, double c);
  void sector_mask(const immagini& src, int N, double b, double c);
  void spiral_mask(const immagini& src, double a, double b, int c);
  void spiral_mask_long(const immagini& src, double a, double b, int c);

  // Phase unwrapping and inverse displacement (processing/immagini_unwrap.cpp).
  int unwrap(const immagini& src);
  // d: displacement along the first axis in length units. 0 done; -1 (nothing changed) when d is
  // smaller than src along an axis.
  int inverse_displacement(const immagini& d, const immagini& src);

  // Transport-of-intensity phase retrieval and gradient fields (processing/immagini_tie.cpp).
  // Gradient field: imaginary plane d/d(axis 1), real plane d/d(axis 2). E in keV, df in micrometres.
  int inverse_laplacian(const immagini& g);
  int tie_fft(const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E, float df, int pad);
  int tie_old(const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E, float df);
  void integrate_gradient(const immagini& G);
  void integrate_gradient_guarded(const immagini& G, const immagini& M);
  void curl_of(const immagini& G);
  void loop_integral(const immagini& G);

  // Phase plates, gratings and the log-polar sorter elements (processing/phase_plates.cpp). Each
  // becomes a real image of src's size and extents; src is read for its size (and, for the blazed
  // grating, its values). Lengths are fractions of the image size unless said.
  void biprism_phase(const immagini& src);
  void axicon_phase(const immagini& src);
  void phase_ramp(const immagini& src, const int centre[2], double a, double b, double c);
  void parabolic_phase(const immagini& src, double a, double b);
  void bessel_beam(const immagini& src, double a, double b, int c);
  void myproj_phase(const immagini& src, double a, double b, int c);
  void blazed_grating(const immagini& src, float x, int mode);
  void sorter1_phase(const immagini& src, double a, double b, float f, float lam);
  void sorter2_phase(const immagini& src, double a, double b, float f, float lam, double e);
  void sorter2_mask(const immagini& src, double a, double b, float f, float lam, double e, int n);

  // Vortex and mode beams, cubic phase, analytic fields (processing/beams.cpp). Each becomes a
  // complex wave of src's size and extents; w is a length in the units of the extents.
  void laguerre_gauss(const immagini& src, double w, double l);
  void shifted_vortex_beam(const immagini& src, double w, double Kp, double q, float x0);
  // 0 done; -1 (message, image unchanged) for a radial order of 300 or more. w = 0 does nothing.
  int laguerre_gauss_n(const immagini& src, double w, double l, double n, double norm);
  int laguerre_gauss_rec(const immagini& src, double w, double l, double n, double norm);
  void hermite_gauss(const immagini& src, double w, double n1, double n2);
  void c_beam(const immagini& src, double w, double q);
  void bessel_mode(const immagini& src, double w, double q);  // real when q = 0
  void airy_phase(const immagini& src, double a, double b);
  void vortex_row(const immagini& src, double s, int c);
  void flat_vortex(const immagini& src, double R, double Rmin, double q, int type);  // radii in pixels
  void fringing_field(const immagini& src);
  void rotation_field(const immagini& src);

  // Multipoles, dipoles and segment maps (processing/dipoles.cpp). Pixel lengths unless said.
  // Functions returning int give 0, or -1 (message, image unchanged) for input outside their limits.
  int lorentzian(const immagini& src, double w);  // w a length; returns the row count
  int quadrupole(const immagini& src, double R, double G);
  int hexapole(const immagini& src, double R, double G);
  void vector_potential_z(const immagini& src, double a, int swap);
  void vector_potential_bz(const immagini& src, double a, int swap);
  void dipole_potential(const immagini& src, double a, int p);
  int dipole_square(const immagini& src, double L, double s, int type);
  void multipole(const immagini& src, int n, double amplitude);
  void dipole_pair_phase(const immagini& src, double d);
  void dipole_pair_field(const immagini& src, double d, double m);
  // Segment k runs from point k to point k + 1 (X along the columns, Y along the rows).
  void segment_chain(const immagini& src, const double* X, const double* Y, const double* strengths,
                     const double* angles, int count);
  int segment_row_model(const immagini& src, const double* strengths, const double* angles, int count);
  // Fits of a row of segments to the target outside its region of interest; V and A receive the
  // strengths and angles of len / 2 segments (at most 15). X and Y are not read.
  int dipole_fit(const immagini& target, const double* X, const double* Y, double* V, double* A, int len);
  int dipole_rfit(const immagini& target, const double* X, const double* Y, double* V, double* A, int len);
  int dipole_refit_one(const immagini& target, const double* X, const double* Y, double* V, double* A, int len,
                       int q);
  void dipole_ring(const immagini& src, double R, double N);
  void antiferro(const immagini& src);
  int gauss_grid(const immagini& src, double w, double step);

  // ---- STEM data cubes (defined in simulation/stem_cube.cpp) ----
  // The image of record `index`: the records of every detector weighted by their share of the
  // collection window [dmin, dmax] (rad). 0, or -1 (image unchanged) for a file that cannot be
  // opened or is malformed, or an index that is no thickness of the cube; -2 (image unchanged) when
  // no detector lies in the window with a weight.
  int read_cube_slice(const char* path, double dmin, double dmax, int index, int weighted, const profili& response);
  // Mean signal per detector (rows) and record (columns) over scan rows top..bottom-1 and
  // columns left..right-1 (every pixel with full_region). 0, or -1 (image unchanged).
  int read_stem_result(const char* path, int left, int top, int right, int bottom, int swapped, int full_region,
                       int width);

  // ---- analysis (defined in analysis/) ----

  // Calibration after a transform: extents nx / size_x and ny / size_y, and with set_units the
  // units (as given) turned, "A" to "1/A" and "1/A" to "A", with the centre at the middle for a
  // transform and at (0, 0) for an image brought back from "1/A". An axis in pixel units stays so.
  void set_fourier_calibration(axis_extent in_size_x, axis_extent in_size_y, const char* in_unit_x,
                               const char* in_unit_y, bool set_units);

 private:
  image_rect roi_;  // region of interest in image pixels
  void release_planes();
  void drop_imaginary();  // releases the imaginary plane; the image becomes real
  void allocate_planes(int rows, int columns, int image_type, const char* re_label, const char* im_label);
  void clear_header();
  void init_fields();
  void copy_bitmaps_from(const immagini& source, bool include_picture);
  void copy_fields_from(const immagini& source);
  int transform_fftw(const immagini& source, int sign, int threads);
  int transform_own(const immagini* source, int direction);
  immagini combine(const immagini& b, int op) const;
};

// The whole copy used to load an image into a DM3 writer: keeps the target's axis angle,
// copies the name whole and only header slots 0 to 63.
void copy_immagini(immagini& target, const immagini& source);

// Colour-scale options: 0 digits, 1 exponential labels, 2 percent, 3 number of labels, 4 font size.
void set_colour_scale_option(int value, int slot);
int get_colour_scale_option(int slot);
// Bitmap path of the renderer: 0 through an 8-bit file, 1 pixel by pixel, 2 through a 16-bit file.
void set_os_mode(int mode);
int get_os_mode();
// Zoom given to new images when below 1; every set_zoom stores it.
double get_default_zoom();
// Count of live images (kept for information; planes are always released).
int get_live_images();
void set_live_images(int count);
// The two scratch images that live for the whole run.
immagini& scratch_image(int i);

// Installs the process-wide allocation-failure handler (it frees a small reserve and throws
// std::bad_alloc, which the command guard reports); the constructors and the T32 reader call it.
// Calling it again only takes the reserve again when a failure used it.
void install_image_allocation_handler();

// Cross-section routine of the profile analysis; set at start so that xsect_correction can use it.
// band[1], band[2]: inner and outer limit in mrad; returns the band and total cross sections.
using tds_cross_section_fn = void (*)(int z, double& band_result, double& total_result, const double band[3]);
void set_tds_cross_section_hook(tds_cross_section_fn f);

// ---- processing helpers (defined in processing/) ----
// sin(p x) / (p x) with p = 3.14156; 1 at x = 0.
float sinc(float x);
// Every pixel's tensor [[t11, t12], [t21, t22]] becomes A T A^T (A row by row) in place, over t11's size.
void tensor_transform(immagini& t11, immagini& t12, immagini& t21, immagini& t22, const double A[4]);
