// SPDX-License-Identifier: GPL-3.0-or-later
// Three-dimensional displacement grid of a strained specimen, kept by the main window for the
// whole run: its nodes, the settings of the Howie-Whelan and ADF column integrations, and the
// per-domain composition table. Axis 2 (z) is the beam direction; lengths are in angstrom.
#pragma once

#include <complex>

#include "foundation/ode.h"

class dali_im_cl;
class immagini;
class profili;
class Sample_cl1;
class SliceList;

// One node. Component numbers: 0 ux, 1 uy, 2 uz, 3 domain, 4 curvature, 5 dudz, 6 dvdz.
struct campoel {
  double ux = 0.0;
  double uy = 0.0;
  double uz = 0.0;
  double dudz = 0.0;
  double dvdz = 0.0;
  double curvature = 0.0;  // 1/A
  int domain = 0;

  void copy_from(const campoel& other) { *this = other; }
};

// counts[0] x counts[1] x counts[2] nodes, each constructed; indexed [i][j][k].
campoel*** alloc3D_campoel(int n0, int n1, int n2);
void free3D_campoel(int n0, int n1, campoel*** nodes);

class evl_object {
 public:
  static constexpr int domain_slots = 21;  // domain numbers 0..20

  evl_object();
  ~evl_object();
  evl_object(const evl_object&) = delete;
  evl_object& operator=(const evl_object&) = delete;

  // ---- grid ----
  campoel*** nodes = nullptr;  // (nx+1) x (ny+1) x (nz+1), null while empty
  int nx = 0, ny = 0, nz = 0;
  int first_index[3] = {0, 0, 0};
  double step[3] = {0.0, 0.0, 0.0};
  // What each displacement component means: component_axis[c] is the grid axis (0 x, 1 y, 2 z)
  // along which component c displaces the material, or -1 when the component holds no displacement
  // of the model (the dummy axis of a plane solution). The fills that know their field set it and
  // set components_known; any other grid (read from files) has each component along its own axis.
  int component_axis[3] = {0, 1, 2};
  bool components_known = false;
  void set_component_axes(int c0, int c1, int c2) {
    component_axis[0] = c0;
    component_axis[1] = c1;
    component_axis[2] = c2;
    components_known = true;
  }
  // The meaning in force: the one set, or each component along its own axis.
  void component_axes(int out[3]) const;
  // dvdz (and with along_uz dudz and the curvature) from differences of the displacements along z.
  void beam_derivatives_from_displacements(bool along_uz);

  // ---- settings of the column integrations ----
  int material_on = 0;
  int elastic_on = 0;
  int surface_relaxation = 0;
  double deviation = 0.0;  // s, 1/A
  double tilt = 0.0;       // mrad
  double factor = 1.0;
  double eps = 0.001;
  double non1s_part = 0.0;  // B
  int curvature_input = 0;
  int derivative_input = 0;
  int average_x = 0;
  int material_shift = 0;
  float huang_factor = 0.0f;
  int strain_2d = 0;
  int limit_mode = 0;  // 0 clip, 1 zero when too large, 2 smooth
  int shape = 0;       // 0 circular, 1 rectangular, 2 star
  float non1s_xsect = 0.0f;
  float extra_huang = 0.0f;
  int adf_mode = 0;
  double z_step = 0.01;  // A
  double sigma = 0.0;    // probe convergence, rad
  double max_curvature = 0.0;
  int z_symmetry = 0;
  float absorption_u = 0.0f;  // 1/A
  float dead_layer = 0.0f;    // A
  int z_material1[2] = {0, 0};
  int z_material2[2] = {0, 0};
  int verbose = 0;

  // ---- domains ----
  float domain_value[domain_slots] = {};  // composition (fraction of material 2); negative: vacuum
  int domain_list[domain_slots] = {};     // distinct domains of the last census, in order of discovery
  int domain_count = 0;

  // ---- grid operations ----
  // -1 when already empty; otherwise frees the nodes and zeroes sizes, steps and the census.
  int clear();
  void init_grid(const int sizes[3], const double steps[3]);
  // At most this many nodes ((nx+1)(ny+1)(nz+1)) in a grid made from sizes the user types.
  static constexpr long long max_grid_nodes = 1LL << 25;
  // True when a grid of n0 x n1 x n2 cells has at least one cell on each axis and fits within
  // max_grid_nodes and half the free memory; otherwise says so ("the grid is unchanged") and returns
  // false. Checked before init_grid.
  static bool grid_fits(long long n0, long long n1, long long n2);
  void set_column(int i, int j, float value, int component);
  void set_column_domain(int i, int j, int domain);
  void set_node(int i, int j, int k, float value, int component);
  int domain_at(int i, int j, int k) const;
  double extent(int axis) const;
  // Depth the column integrations run through: the span of the nodes along z, (nz - 1) dz (the
  // nodes sit at k dz, k = 0 .. nz - 1); 0 for fewer than two nodes.
  double thickness() const { return nz >= 2 ? (nz - 1) * step[2] : 0.0; }
  // Displacement component 0..2 of the node holding position (x, y, z); 0 outside the grid.
  double value_at(const double position[3], int component) const;
  // Sum (or average over nz) along z of component 0..6 into the point list of the image; false, with
  // a message and the point list unchanged, when the grid is empty.
  bool sum_along_z(dali_im_cl& image, int component, int average) const;
  void permute_axes(const int perm[3]);
  void flip_z();
  void flip_x();
  void smooth_along(int window, int component, int axis);
  // The number of nodes changed.
  long set_by_domain(int domain, int component, double value);
  // The census's material domains (1 and above) in the order it found them; their count.
  int material_domains(int out[domain_slots]) const;
  // 1-based position of a domain among the material domains; 0 for domains below 1 (the surrounding
  // material); -1 when the census did not find it.
  int material_position(int domain) const;
  int domain_census();
  void set_domain_value(int index, float value);
  bool fill_inclined_planes(const int sizes[3], const float steps[3], double strain, const int plane[3]);

  // ---- analytic defect fields (isotropic, Poisson ratio 0.33); a step of 0 becomes 0.2 ----
  // Each returns false, with the grid unchanged, when the grid it needs does not fit (grid_fits).
  // type 0 edge x, 1 edge z, 2 screw (-1: none chosen, stored like 1).
  bool fill_stacking_fault(double step, double magnitude, double theta_degrees);
  bool fill_dislocation(double step, double b, int type, double thickness, double depth, float width, float core);
  bool fill_dislocation_surface(double step, double b, int type, double thickness, double depth, float width,
                                float core);
  bool fill_dislocation_inclined(double step, double b, int type, double thickness, double depth, float width,
                                 float layers, float core, double alpha);
  bool fill_end_on_edge(double step, double b, int type, int n0, int n1, int n2);
  bool fill_end_on_screw(double step, double b, int type, int n0, int n1, int n2, double core);

  // ---- finite-element files (0 on success; -1 with a message, grid unchanged, on bad input) ----
  int read_evl(const char* path);
  int read_femlab_txt(const char* path, int component);
  int write_bfe(const char* path) const;
  int read_bfe(const char* path);
  int load_image_plane(const immagini& image, int component);

  // ---- nodes to supercell atoms ----
  void apply_to_supercell(SliceList& supercell, int n_recipes, const Sample_cl1* recipes, const int switches[3],
                          float scale, int orientation) const;

  // ---- setters ----
  void set_deviation(double v) { deviation = v; }
  void set_tilt(double v) { tilt = v; }
  void set_material_shift(int shift, int average) {
    material_shift = shift;
    average_x = average;
  }
  void set_factor(double v) { factor = v; }
  void set_non1s_part(double v) { non1s_part = v; }
  void set_eps(double v) { eps = v; }
  void set_huang_factor(float v) { huang_factor = v; }
  void set_curvature_input(int v) { curvature_input = v; }
  void set_surface_relaxation(int v) { surface_relaxation = v; }
  void set_derivative_input(int v) { derivative_input = v; }

  // ---- Howie-Whelan two-beam dark field (position = (x, y, z) in A) ----
  // method 0 Euler, other Runge-Kutta; fills the point list with nx * ny column intensities |phi_g|^2.
  // False, with a message and the point list kept, when a column fails or is no finite number.
  [[nodiscard]] bool hw_dark_field(dali_im_cl& image, int method, int material, int elastic);
  double hw_column_euler(double x, double y);
  double hw_column_rk(double x, double y);
  // The same columns at the column selected (select_column or select_node_column).
  double hw_euler_selected();
  double hw_rk_selected();
  void hw_derivs(double z, const double* state, double* derivatives) const;
  // The column (x, y) that the derivative routines read until the next column routine runs.
  void select_column(double x, double y);
  // The node column (i, j) itself, at (i dx, j dy): an image indexes its columns by number, never by
  // a position divided back by the step (15 dy / dy truncates to 14).
  void select_node_column(int i, int j);
  double composition_at(const double position[3]) const;
  double extinction_distance(const double position[3]) const;
  double lateral_strain(const double position[3]) const;
  double duz_dz(const double position[3]) const;
  double dux_dz(const double position[3]) const;
  double mean_absorption_length(const double*) const { return 1e5; }
  double anomalous_absorption_length(const double*) const { return 1e5; }

  // ---- ADF channelling model ----
  [[nodiscard]] bool hw_adf(dali_im_cl& image, int method, int material, int elastic);
  double adf_column_euler(double x, double y);
  double adf_column_rk(double x, double y);
  double adf_euler_selected();
  double adf_rk_selected();
  void adf_derivs(double z, double* state, double* derivatives) const;
  double curvature_at(const double position[3], int limited) const;
  void curvature_profile(double x, double y, profili& profile) const;

 private:
  // The column (x, y) being integrated; the derivative routines read it.
  double column_x = 0.0, column_y = 0.0;
  int column_i = 0, column_j = 0;  // node indices of the column, located once per column
  // Evaluations whose total intensity departed from 1 during the run in progress; an image reports
  // them once at its end, a single column at its own.
  mutable long intensity_departures = 0;
  bool in_image = false;
  void report_intensity_departures();
  // The two-beam system d(phi_0, phi_g)/dz = [[-a0, coupling], [coupling, -a0 + i phase]] (phi_0, phi_g)
  // at a depth of the selected column (mirrored beyond the exit surface), with the gradient beta.
  struct hw_system {
    double depth, beta, a0, phase;
    std::complex<double> coupling;
  };
  hw_system hw_system_at(double z) const;
  void hw_trace(double depth, double beta) const;
  void hw_check_intensity(const double* state, double depth) const;
  // Integrates the 4 variables of state from depth 0 to end, one layer of the grid at a time.
  void integrate_by_layers(double* state, double start, double end, double smallest, const ode_derivs& derivs) const;

  // Node indices of a position (truncated toward zero) and the depth fraction t between k and k + 1:
  // the derivative routines locate a position once and make every lookup from it.
  struct node_point {
    int i, j, k;
    double t;
  };
  node_point locate(const double position[3]) const;
  // The node point at depth z of node column (i, j).
  node_point at_depth(int i, int j, double z) const;
  // at_depth() of the selected column.
  node_point locate_in_column(double z) const { return at_depth(column_i, column_j, z); }
  bool beyond(const node_point& p) const;
  double composition_of(const node_point& p) const;
  double extinction_of(const node_point& p) const;
  double lateral_of(const node_point& p) const;
  double gradient_of(const node_point& p, int component) const;
  double curvature_of(const node_point& p, int limited) const;
  // Composition of a domain; a domain outside 0..20 counts as 1, as the census rewrites it.
  double domain_table_value(int domain) const {
    return domain_value[domain >= 0 && domain < domain_slots ? domain : 1];
  }
  double column_step() const;
  // The first depth, from the entrance surface down in steps h, of node column (i, j) that is not vacuum.
  double entrance_depth(int i, int j, double h) const;
  // At a depth of the selected column.
  double adf_entrance_w(double depth) const;
  double entrance_damping(double depth) const;
  // False, with a message, when the grid holds no column to integrate.
  bool can_integrate() const;
  // Runs the column routine over every node column (selected by its indices) into the point list; a failed or non-finite
  // column refuses the whole image with a message and leaves the point list as it was.
  template <class Column>
  bool fill_columns(dali_im_cl& image, Column column);
};

// Curvature statistics of the ADF image run in progress (module-level; single-column runs add to them).
struct adf_tilt_statistics {
  double largest = 0.0;
  double sum = 0.0;
  double sum_squares = 0.0;
  long count = 0;
};
adf_tilt_statistics& adf_tilt_stats();
